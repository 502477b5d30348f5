#pragma once
// Formula texts read into trees, and the references in a text found by
// their byte spans (so that inserted and deleted rows rewrite only those).
// Texts are in the program's 8-bit form, without the leading "=".
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaValue.h"

#include <cstdint>
#include <functional>
#include <memory>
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
    // A held value is the literal's own (a copy of the tree copies it):
    // one pointer rather than a shared count's two.
    Literal(const Literal& o) : K_(o.K_), Err_(o.Err_), Num_(o.Num_), Held_(o.Held_ ? new Value(*o.Held_) : nullptr) {}
    Literal(Literal&& o) noexcept : K_(o.K_), Err_(o.Err_), Num_(o.Num_), Held_(std::move(o.Held_)) {}
    Literal& operator=(const Literal& o) {
        if (this != &o) *this = Literal(o);
        return *this;
    }
    Literal& operator=(Literal&& o) noexcept {
        K_ = o.K_, Err_ = o.Err_, Num_ = o.Num_;
        Held_ = std::move(o.Held_);
        return *this;
    }
    Literal& operator=(Value v) {
        K_ = v.K, Err_ = v.Err, Num_ = v.Num;
        Held_.reset();
        if (v.IsText() || v.IsArray() || v.IsRef()) Held_ = std::make_unique<const Value>(std::move(v));
        return *this;
    }
    Value Get() const {
        if (Held_) return *Held_;
        Value v;
        v.K = K_, v.Err = Err_, v.Num = Num_;
        return v;
    }
    operator Value() const { return Get(); }
    bool IsArray() const { return K_ == Value::Kind::Array; }
    // The array constant's cells (an array literal only).
    size_t ArrayCells() const { return Held_ && Held_->Arr ? Held_->Arr->Cells.size() : 0; }
    // The bytes of a text literal.
    size_t TextSize() const { return Held_ && K_ == Value::Kind::Text ? Held_->Text.size() : 0; }

private:
    Value::Kind K_ = Value::Kind::Blank;
    Error Err_ = Error::Value;
    double Num_ = 0;
    std::unique_ptr<const Value> Held_;
};

struct Node {
    enum class Kind : uint8_t {
        Literal,  // Lit: a number, text, truth value or error
        Ref,      // R
        Empty,    // an argument left out
        Call,     // Fn (null: unknown name, "#NAME?"); Kids the arguments
        Neg,      // Kids[0]
        Plus,     // Kids[0]
        Percent,  // Kids[0]
        Chain,    // Kids[0] OpAt(0) Kids[1] OpAt(1) ... of one precedence, left to right
        Union,    // (A1,B2): its areas become arguments of the call it stands in
        Range,    // Kids[0]:Kids[1] between expressions that answer references
    };
    Kind K = Kind::Literal;
    // Which edges of R move with the formula's cell (kMoves* bits): a tree
    // shared by formulas equal in relative form reads R moved to its cell.
    uint8_t Moves = 0;
    // In a chain, the operator before this operand (after the first); kept
    // in the operand's own spare bytes rather than a list beside.
    Op Before = Op::Add;
    Ref R;
    const FunctionInfo* Fn = nullptr;
    std::vector<Node> Kids;
    Literal Lit;
    // A chain's i-th operator, between Kids[i] and Kids[i + 1].
    Op OpAt(size_t i) const { return Kids[i + 1].Before; }
};
// Nodes are most of what a formula of its own costs.
static_assert(sizeof(Node) <= 80);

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
    // Every cell and range the formula names (a spreadsheet's functions read
    // only what their arguments name).
    std::vector<Ref> Refs;
    std::vector<uint8_t> RefMoves;  // each reference's moving edges
    // Whether the tree read at another cell, its references moved by the
    // offset, is what that cell's own copy of the text reads. Not so where a
    // reference made from others does not move as they do (a range of
    // ranges whose parts move differently, SUMIF's summed cells cut at the
    // sheet's edge or growing unlike its judged range).
    bool Shareable = true;
};
// The book's defined names as formulas read them. FindName answers the text
// a name stands for (a formula without "=": "Costs!$B$2:$B$5", "0.15") and
// the sheet that text is read on, for a formula on `sheet`: that sheet's
// own name before the book's. False for a name the book does not define.
class NameLookup {
public:
    virtual ~NameLookup() = default;
    virtual bool FindName(std::string_view name, int sheet, std::string& text, int& readOn) const = 0;
};
// How deep names may stand for names; deeper (or a name standing for
// itself) is "#NAME?".
inline constexpr int kMaxNameDepth = 16;
// How many names one formula may read, names inside names counted too;
// more is "#CALC!" (a book's names each twice the one before).
inline constexpr size_t kMaxNamesRead = 1024;
// A defined name reads as what it stands for, its references fixed (they
// do not move with the formula's cell); a name the book does not define,
// or any name without `defined`, is "#NAME?".
Parsed ParseFormula(std::string_view text, int sheet, const SheetNames& names, const NameLookup* defined = nullptr);
// The formula's relative form on the sheet, written into `key`: the text
// with each reference's relative parts written as offsets from (col, row).
// Texts with equal keys read into the same tree, references moved by the
// cells' offset (when that tree is Shareable).
void RelativeFormKey(std::string_view text, int sheet, int32_t col, int32_t row, std::string& key);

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
