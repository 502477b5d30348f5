#pragma once
// Formula texts read into trees, and the references in a text found by
// their byte spans (so that inserted and deleted rows rewrite only those).
// Texts are in the program's 8-bit form, without the leading "=".
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaValue.h"
#include "platform/sheet/formats/NumberFormatCodes.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sheet::formula {

// How deep parentheses, calls and signs may nest (a spreadsheet's own
// limit); deeper is "#CALC!".
inline constexpr int kMaxNesting = 64;

enum class Op : uint8_t {
    Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge,
};

// A literal as a tree keeps it: a number, truth value or error in place, a
// text or an array constant held once beside. Nodes are most of what a
// formula of its own costs, and most literals are numbers.
class Literal {
public:
    Literal() = default;
    // A held value is the literal's own (a copy of the tree copies it); the
    // kind and error of one in place share the word of its pointer (a
    // Value's address is never odd): 16 bytes a literal. All zero bytes
    // are a blank, as a node's other parts read their zero bytes as empty.
    Literal(const Literal& o) : Num_(o.Num_), Bits_(o.Held() ? uintptr_t(new Value(*o.Held())) : o.Bits_) {}
    Literal(Literal&& o) noexcept : Num_(o.Num_), Bits_(o.Bits_) { o.Num_ = 0, o.Bits_ = 0; }
    Literal& operator=(const Literal& o) {
        if (this != &o) Swap(Literal(o));
        return *this;
    }
    Literal& operator=(Literal&& o) noexcept {
        if (this != &o) Swap(Literal(std::move(o)));
        return *this;
    }
    ~Literal() { delete Held(); }
    Literal& operator=(Value v) {
        Literal now;
        if (v.IsText() || v.IsArray() || v.IsRef())
            now.Bits_ = uintptr_t(new Value(std::move(v)));
        else
            now.Num_ = v.Num, now.Bits_ = 1 | uintptr_t(uint8_t(v.K)) << 8 | uintptr_t(uint8_t(v.Err)) << 16;
        Swap(std::move(now));
        return *this;
    }
    Value Get() const {
        if (const Value* h = Held()) return *h;
        Value v;
        if (Bits_ == 0) return v;
        v.K = Value::Kind(uint8_t(Bits_ >> 8)), v.Err = Error(uint8_t(Bits_ >> 16)), v.Num = Num_;
        return v;
    }
    operator Value() const { return Get(); }
    bool IsArray() const { return Held() && Held()->K == Value::Kind::Array; }
    // The array constant's cells (an array literal only).
    size_t ArrayCells() const { return Held() && Held()->Arr ? Held()->Arr->Cells.size() : 0; }
    // The bytes of a text literal.
    size_t TextSize() const { return Held() && Held()->K == Value::Kind::Text ? Held()->Text.size() : 0; }

private:
    double Num_ = 0;
    uintptr_t Bits_ = 0;  // a held value's address, or odd: kind and error; 0: blank
    const Value* Held() const { return Bits_ & 1 ? nullptr : reinterpret_cast<const Value*>(Bits_); }
    void Swap(Literal&& o) noexcept {
        std::swap(Num_, o.Num_);
        std::swap(Bits_, o.Bits_);
    }
};
static_assert(sizeof(Literal) == 16);

struct Node;
class NodeList;
// A tree kept long (a formula's) with the nodes below its root moved into
// one allocation, held by the root's list: a list of each node a few bytes
// of the allocator's besides its nodes.
void PackTree(Node& root);
// A node's operands: a pointer and two counts, 16 bytes where a vector
// takes 24 (a tree holds one a node). A packed tree's lists borrow their
// nodes from the root's allocation; any of them grown takes its own.
class NodeList {
public:
    NodeList() = default;
    NodeList(const NodeList& o);
    NodeList(NodeList&& o) noexcept : Data_(o.Data_), Size_(o.Size_), Cap_(o.Cap_) {
        o.Data_ = nullptr;
        o.Size_ = o.Cap_ = 0;
    }
    NodeList& operator=(const NodeList& o) {
        if (this != &o) Swap(NodeList(o));
        return *this;
    }
    NodeList& operator=(NodeList&& o) noexcept {
        if (this != &o) Swap(NodeList(std::move(o)));
        return *this;
    }
    ~NodeList();
    size_t size() const { return Size_; }
    bool empty() const { return Size_ == 0; }
    Node& operator[](size_t i);
    const Node& operator[](size_t i) const;
    Node* begin() { return Data_; }
    Node* end();
    const Node* begin() const { return Data_; }
    const Node* end() const;
    Node& back();
    const Node& back() const;
    void push_back(Node&& n);
    void reserve(size_t n);
    void shrink_to_fit();

private:
    friend void PackTree(Node& root);
    // Cap_ for a list whose nodes lie in a packed tree's allocation, and
    // for the root's list that holds that allocation.
    static constexpr uint32_t kBorrowed = UINT32_MAX, kPacked = UINT32_MAX - 1;
    Node* Data_ = nullptr;
    uint32_t Size_ = 0, Cap_ = 0;
    uint32_t Room() const { return Cap_ >= kPacked ? Size_ : Cap_; }
    void Swap(NodeList&& o) noexcept {
        std::swap(Data_, o.Data_);
        std::swap(Size_, o.Size_);
        std::swap(Cap_, o.Cap_);
    }
    void Regrow(size_t cap);
};

struct Node {
    enum class Kind : uint8_t {
        Literal,  // Lit: a number, text, truth value or error
        Ref,      // R
        Empty,    // an argument left out
        Call,     // Fn() (null: unknown name, "#NAME?"); Kids() the arguments
        Neg,      // Kids()[0]
        Plus,     // Kids()[0]
        Percent,  // Kids()[0]
        Chain,    // Kids()[0] OpAt(0) Kids()[1] OpAt(1) ... of one precedence, left to right
        Union,    // (A1,B2): its areas become arguments of the call it stands in
        Range,    // Kids()[0]:Kids()[1] between expressions that answer references
        Intersect,  // Kids()[0] Kids()[1] ...: the cells every reference names
    };
    // Moves of an intersection that is one part of a union (an operand of
    // several areas spread over the others): left out of a call where it
    // meets nowhere; kMeetFirst marks the first part of its union.
    static constexpr uint8_t kMeetOfAreas = 1, kMeetFirst = 2;
    // A node holds the parts of its kind only, in shared bytes: a literal,
    // a reference, or operands with a function. All zero bytes read as an
    // empty part of each kind, so a node made blank takes any kind by
    // setting K before its parts are written.
    Kind K = Kind::Literal;
    // Which edges of R move with the formula's cell (kMoves* bits): a tree
    // shared by formulas equal in relative form reads R moved to its cell.
    uint8_t Moves = 0;
    // In a chain, the operator before this operand (after the first); kept
    // in the operand's own spare bytes rather than a list beside.
    Op Before = Op::Add;
    struct Inner {
        NodeList Kids;
        const FunctionInfo* Fn;
    };
    union {
        Ref R;        // Ref only
        Literal Lit;  // Literal only
        Inner In;     // the other kinds
        alignas(8) unsigned char Raw_[24];
    };

    Node() { std::memset(Raw_, 0, sizeof Raw_); }
    Node(const Node& o) : K(o.K), Moves(o.Moves), Before(o.Before) {
        if (K == Kind::Literal) new (&Lit) Literal(o.Lit);
        else if (Leaf()) std::memcpy(Raw_, o.Raw_, sizeof Raw_);
        else new (&In) Inner{o.In.Kids, o.In.Fn};
    }
    // Every part moves as its bytes; the node left is blank.
    Node(Node&& o) noexcept : K(o.K), Moves(o.Moves), Before(o.Before) {
        std::memcpy(Raw_, o.Raw_, sizeof Raw_);
        std::memset(o.Raw_, 0, sizeof o.Raw_);
    }
    // Through a copy first: the node given may lie inside this one's tree.
    Node& operator=(const Node& o) {
        if (this != &o) Take(Node(o));
        return *this;
    }
    Node& operator=(Node&& o) noexcept {
        if (this != &o) Take(Node(std::move(o)));
        return *this;
    }
    ~Node() { Drop(); }

    bool Leaf() const { return K == Kind::Literal || K == Kind::Ref || K == Kind::Empty; }
    // The operands (none for a literal, a reference or an empty argument).
    const NodeList& Kids() const { return Leaf() ? NoKids() : In.Kids; }
    NodeList& Kids() { return Leaf() ? NoKidsToWrite() : In.Kids; }
    const FunctionInfo* Fn() const { return K == Kind::Call ? In.Fn : nullptr; }
    void SetFn(const FunctionInfo* f) { In.Fn = f; }  // a call only
    // A chain's i-th operator, between Kids()[i] and Kids()[i + 1].
    Op OpAt(size_t i) const;

private:
    static const NodeList& NoKids();
    static NodeList& NoKidsToWrite();
    void Drop() noexcept {
        if (K == Kind::Literal) Lit.~Literal();
        else if (!Leaf()) In.Kids.~NodeList();
    }
    void Take(Node&& o) noexcept {
        Drop();
        K = o.K, Moves = o.Moves, Before = o.Before;
        std::memcpy(Raw_, o.Raw_, sizeof Raw_);
        std::memset(o.Raw_, 0, sizeof o.Raw_);
    }
};
// Nodes are most of what a formula of its own costs.
static_assert(sizeof(Node) == 32);

inline Op Node::OpAt(size_t i) const { return Kids()[i + 1].Before; }
inline const NodeList& Node::NoKids() {
    static const NodeList none;
    return none;
}
// Read only: a leaf's operands are empty, and nothing is added to them.
inline NodeList& Node::NoKidsToWrite() {
    static NodeList none;
    return none;
}
inline Node& NodeList::operator[](size_t i) { return Data_[i]; }
inline const Node& NodeList::operator[](size_t i) const { return Data_[i]; }
inline Node* NodeList::end() { return Data_ + Size_; }
inline const Node* NodeList::end() const { return Data_ + Size_; }
inline Node& NodeList::back() { return Data_[Size_ - 1]; }
inline const Node& NodeList::back() const { return Data_[Size_ - 1]; }
inline NodeList::NodeList(const NodeList& o) {
    reserve(o.Size_);
    for (const Node& n : o) new (Data_ + Size_++) Node(n);
}
inline NodeList::~NodeList() {
    // A packed root's nodes end their lists' nodes before the allocation
    // goes.
    for (uint32_t i = 0; i < Size_; ++i) Data_[i].~Node();
    if (Cap_ != kBorrowed) ::operator delete(Data_);
}
inline void NodeList::Regrow(size_t cap) {
    Node* d = cap ? static_cast<Node*>(::operator new(cap * sizeof(Node))) : nullptr;
    // The root's list of a packed tree copies its nodes whole (their
    // lists borrow from the allocation it gives back); others move theirs.
    const bool packed = Cap_ == kPacked;
    for (uint32_t i = 0; i < Size_; ++i) {
        if (packed) new (d + i) Node(Data_[i]);
        else new (d + i) Node(std::move(Data_[i]));
    }
    for (uint32_t i = 0; i < Size_; ++i) Data_[i].~Node();
    if (Cap_ != kBorrowed) ::operator delete(Data_);
    Data_ = d;
    Cap_ = uint32_t(cap);
}
inline void NodeList::push_back(Node&& n) {
    // Taken first: n may be one of this list's own.
    Node taken(std::move(n));
    if (Size_ == Room()) Regrow(Size_ ? 2 * size_t(Size_) : 1);
    new (Data_ + Size_) Node(std::move(taken));
    ++Size_;
}
inline void NodeList::reserve(size_t n) {
    if (n > Room()) Regrow(n);
}
inline void NodeList::shrink_to_fit() {
    if (Cap_ < kPacked && Cap_ > Size_) Regrow(Size_);
}

// The names formulas use for sheets, index by index: "Sheet2!A1" is found by
// its letters in any case, a macron typed as its own mark (O and U+0304) the
// same as the letter that has it (Ō), as the book tells its sheets apart.
using SheetNames = std::vector<std::string>;
int FindSheet(const SheetNames& names, std::string_view name);
// A sheet's name as names are compared: macrons composed, in capitals.
std::string SheetNameKey(std::string_view name);

// A formula read: its tree, or an error the whole formula shows ("#NAME?"
// for a text that cannot be read, "#CALC!" for nesting too deep).
// The edges of a reference that move with the formula's cell (its relative
// parts); ordered again once moved ("$B$2:B2" one row up from row 2).
inline constexpr uint8_t kMovesLeft = 1, kMovesTop = 2, kMovesRight = 4, kMovesBottom = 8;
inline Ref MovedRef(Ref r, uint8_t moves, int32_t dc, int32_t dr) {
    if (moves == 0) return r;
    if (moves & kMovesLeft) r.Left += dc;
    if (moves & kMovesRight) r.Right += dc;
    if (moves & kMovesTop) r.Top += dr;
    if (moves & kMovesBottom) r.Bottom += dr;
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    return r;
}

struct Parsed {
    Node Root;
    bool Failed = false;
    Error Err = Error::Name;
    bool Volatile = false;
    // Whether the tree read at another cell, its references moved by the
    // offset, is what that cell's own copy of the text reads. Not so where a
    // reference made from others does not move as they do (a range of
    // ranges whose parts move differently, SUMIF's summed cells cut at the
    // sheet's edge or growing unlike its judged range). Beside the other
    // flags: a group a formula of its own holds one.
    bool Shareable = true;
    // Every cell and range the formula names (a spreadsheet's functions read
    // only what their arguments name).
    std::vector<Ref> Refs;
    std::vector<uint8_t> RefMoves;  // each reference's moving edges
};
// The book's defined names as formulas read them. FindName answers the text
// a name stands for (a formula without "=": "Costs!$B$2:$B$5", "0.15") and
// the sheet that text is read on, for a formula on `sheet`: that sheet's
// own name before the book's. False for a name the book does not define.
class NameLookup {
public:
    virtual ~NameLookup() = default;
    virtual bool FindName(std::string_view name, int sheet, std::string& text, int& readOn) const = 0;
    // The same for a formula at (col, row) of `sheet`; `perCell` set where
    // the text depends on that cell (a table's "this row"), so that the
    // formula's tree is read for its cell alone.
    virtual bool FindNameAt(std::string_view name, int sheet, int32_t col, int32_t row, std::string& text, int& readOn,
                            bool& perCell) const {
        (void)col, (void)row;
        perCell = false;
        return FindName(name, sheet, text, readOn);
    }
};
// How many names one formula may read, names inside names counted too;
// more is "#CALC!" (a book's names each twice the one before: eleven such
// levels read). A name nests one level as a bracket does, within
// kMaxNesting; a name read within itself is "Err:522", a loop.
inline constexpr size_t kMaxNamesRead = 4096;
// A defined name reads as what it stands for, its references fixed (they
// do not move with the formula's cell); a name the book does not define,
// or any name without `defined`, is "#NAME?". A name's relative parts are
// kept as seen from A1 (as .xlsx keeps them): read for the formula's cell
// (col, row), they count from it ("B1" one column right of that cell).
Parsed ParseFormula(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined = nullptr,
                    int32_t col = 0, int32_t row = 0);
// A name's text of several areas ("A1:A3,B1:B3") as the formula that reads
// them as one argument: "(A1:A3,B1:B3)".
inline std::string AreasText(std::string_view text) { return "(" + std::string(text) + ")"; }
// A text that is one defined name ("Budget", "Costs!Rate"), as INDIRECT
// reads it from the cell (col, row) on `sheet`: the cells the name stands
// for. False for any other text, or a name that stands for no cells.
bool ReadNameText(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined, int32_t col,
                  int32_t row, Ref& out);
// The formula's relative form on the sheet, written into `key`: the text
// with each reference's relative parts written as offsets from (col, row).
// Texts with equal keys read into the same tree, references moved by the
// cells' offset (when that tree is Shareable).
void RelativeFormKey(std::string_view text, int sheet, int32_t col, int32_t row, std::string& key);

// A name's text given relative to the cell (col, row) (an .ods name's base
// cell) written relative to A1, as formulas read names: each relative part
// moved back by the base, round the sheet's edge ("A1" from C2 is
// "XFC1048576", one column left and one row up).
std::string NameTextFromBase(std::string_view text, int32_t col, int32_t row);

// A reference as written in a formula's text.
struct RefToken {
    size_t Begin = 0, End = 0;   // bytes of the whole token, sheet included
    size_t CoordsAt = 0;         // where the coordinates start (after "!")
    bool HasSheet = false;
    std::string SheetName;       // as named (quotes removed)
    enum class Shape : uint8_t { Cell, Area, Columns, Rows } S = Shape::Cell;
    // First and second corner as written (0-based); for Columns only the
    // columns count, for Rows only the rows.
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
    bool AbsCol1 = false, AbsRow1 = false, AbsCol2 = false, AbsRow2 = false;
    std::string Joint = ":";     // between the corners as written (" : ")
};
// A reference written as a text (INDIRECT's), the whole text: "B2",
// "$A$1:C3", "A:C", "2:5", "Sheet2!A1", "'Ōtaki Data'!A1:B2"; with a1 false
// the R1C1 form ("R2C3", "R[1]C[-1]" counted from the cell (col, row),
// "R1C1:R2C4", a sheet before "!" as in A1). False for any other text and
// for a place off the sheet.
bool ReadReferenceText(std::string_view text, bool a1, int32_t col, int32_t row, RefToken& out);
// Calls visit for every reference in the text; false when the text cannot
// be read into tokens (an open string).
// A sheet's defined name read from another sheet ("Costs!Rate") goes to
// visitSheetsName when given: the token's bytes, its sheet, and where the
// name starts (CoordsAt); no coordinates.
bool ForEachRefToken(std::string_view text, const std::function<void(const RefToken&)>& visit,
                     const std::function<void(const RefToken&)>& visitSheetsName = {});
// The formula as a spreadsheet stores what was typed: the names of known
// functions, references, truth values and error literals in capitals; texts,
// sheet names and unknown names as typed. A text that cannot be read stays
// as it is.
std::string FormulaInCapitals(std::string_view text);
// How a spreadsheet shows a formula's numeric result when its cell has no
// number format of its own: as a date for DATE and TODAY, a time for TIME,
// a date and time for NOW; also such a result plus or minus a number
// ("=TODAY()+7"). Keyed on the names, so that it holds for each function as
// it is added. (EDATE, EOMONTH and DATEVALUE show their serial numbers, as
// in Calc and Excel.)
enum class ShownAs : uint8_t { Number, Date, Time, DateTime };
ShownAs FormulaShownAs(std::string_view text);
// How a formula's numeric result shows when its cell has no format of its
// own, told from what it reads as a spreadsheet tells it: a reference alone,
// and SUM, AVERAGE, MIN and MAX, show in the format of the (first) cell
// they read; a date plus or minus days stays a date, a date minus a date is
// days, times added are an elapsed time; an amount of money added to,
// multiplied or divided by a number stays money in its cell's format;
// percentages added stay percentages; other operators and functions give a
// plain number. `cellFormat` answers the code a referenced cell shows its
// number in (a range: its first number's), empty for General.
struct ImpliedFormat {
    formats::CodeKind Kind = formats::CodeKind::Number;
    std::string Code;  // a cell's own code carried whole; empty: the kind's usual one
};
ImpliedFormat FormulaImpliedFormat(std::string_view text, int sheet, const SheetNames& names,
                                   const std::function<std::string(const Ref&)>& cellFormat);
// The same of a formula already read (its tree asked for each cell that
// shares it, `cellFormat` moving its references to that cell).
ImpliedFormat FormulaImpliedFormat(const Parsed& parsed, const std::function<std::string(const Ref&)>& cellFormat);
// A formula copied (dc, dr) cells away, as a spreadsheet pastes it:
// relative parts of references move, "$" parts stay, and a reference moved
// off the sheet becomes "#REF!". A text that cannot be read stays as it is.
std::string FormulaCopiedBy(std::string_view text, int32_t dc, int32_t dr);
// One formula read once for many copies of it (a paste filling a column):
// At(dc, dr) gives what FormulaCopiedBy gives, without reading it again.
class FormulaCopies {
public:
    explicit FormulaCopies(std::string_view text);
    std::string At(int32_t dc, int32_t dr) const;
    // Whether any copy differs from the text (a relative part to move).
    bool Moves() const { return Moves_; }

private:
    std::string Text_;
    std::vector<RefToken> Refs_;
    bool Read_ = false, Moves_ = false;
};
// The token's coordinates as written back ("$A$1:B2", "A:C", "2:5").
std::string RefCoordsText(const RefToken& t);

} // namespace platform::sheet::formula
