#pragma once
// What a formula computes: a number, a text, a truth value, an error, or
// (between the steps of one formula) a reference to cells or an array.
// Texts are in the program's 8-bit form (platform/core/Letters.h).
#include "platform/sheet/formats/GeneralNumbers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::sheet::formula {

enum class Error : uint8_t {
    Div0,      // "#DIV/0!"
    Value,     // "#VALUE!"
    Ref,       // "#REF!"
    Name,      // "#NAME?"
    Num,       // "#NUM!"
    NA,        // "#N/A"
    Circular,  // "Err:522": the cell is on (or reads) a loop of references
    Calc,      // "#CALC!": past the book's budget, nesting too deep, an array too large
    Null,      // "#NULL!": references that do not meet (A1:B2 C3:D4)
};

using formats::GeneralNumberText;

// The error's text as the cell shows it.
const char* ErrorText(Error e);
// An error literal as typed ("#div/0!" too); false for any other text.
bool ParseErrorText(std::string_view text, Error& e);

// Cells of one sheet, inclusive on all four sides, Left <= Right and
// Top <= Bottom, within the sheet.
struct Ref {
    int Sheet = 0;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool IsCell() const { return Left == Right && Top == Bottom; }
    int64_t Width() const { return int64_t(Right) - Left + 1; }
    int64_t Height() const { return int64_t(Bottom) - Top + 1; }
    bool operator==(const Ref&) const = default;
};

struct Array;

// A value's text. A short one is held in place; a long one lives in one
// buffer that every copy shares, so that an array of a thousand copies of a
// long text (IF over a range choosing it) holds it once. Reads as the
// std::string it holds.
class SharedText {
public:
    // From this many bytes on a text is shared rather than copied.
    static constexpr size_t kSharedBytes = 64;

    SharedText() = default;
    explicit SharedText(std::string s) { Set(std::move(s)); }
    SharedText& operator=(std::string s) {
        Set(std::move(s));
        return *this;
    }
    SharedText& operator=(const char* s) { return *this = std::string(s); }
    // Holds that buffer itself, without a copy.
    void Share(std::shared_ptr<const std::string> s) {
        Short_.clear();
        Long_ = std::move(s);
    }
    void assign(std::string_view s) {
        if (s.size() >= kSharedBytes) return Set(std::string(s));
        Long_.reset();
        Short_.assign(s);
    }
    void clear() {
        Short_.clear();
        Long_.reset();
    }

    const std::string& Str() const { return Long_ ? *Long_ : Short_; }
    operator const std::string&() const { return Str(); }
    operator std::string_view() const { return Str(); }
    size_t size() const { return Str().size(); }
    bool empty() const { return Str().empty(); }
    const char* c_str() const { return Str().c_str(); }
    const char* data() const { return Str().data(); }
    std::string substr(size_t pos, size_t n = std::string::npos) const { return Str().substr(pos, n); }
    // Whether this copy shares its buffer (for checks).
    const std::string* SharedBuffer() const { return Long_.get(); }

    friend bool operator==(const SharedText& a, const SharedText& b) { return a.Str() == b.Str(); }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.Str() == b; }

private:
    void Set(std::string s) {
        if (s.size() >= kSharedBytes) {
            Short_.clear();
            Long_ = std::make_shared<const std::string>(std::move(s));
        } else {
            Long_.reset();
            Short_ = std::move(s);
        }
    }
    std::string Short_;
    std::shared_ptr<const std::string> Long_;
};

// A cell's own text as stored: one pointer, nothing for a cell without
// one (a number), the letters in one counted block that every copy of the
// cell shares (a pasted column, the history's steps), so a sheet's cells
// stay small.
class StoredText {
public:
    StoredText() = default;
    StoredText(std::string_view s) { Set(s); }
    StoredText(const std::string& s) { Set(s); }
    StoredText(const char* s) { Set(s); }
    StoredText(const StoredText& o) : B_(o.B_) {
        if (B_) B_->Refs.fetch_add(1, std::memory_order_relaxed);
    }
    StoredText(StoredText&& o) noexcept : B_(o.B_) { o.B_ = nullptr; }
    StoredText& operator=(const StoredText& o) {
        StoredText(o).swap(*this);
        return *this;
    }
    StoredText& operator=(StoredText&& o) noexcept {
        StoredText(std::move(o)).swap(*this);
        return *this;
    }
    StoredText& operator=(std::string_view s) {
        Set(s);
        return *this;
    }
    StoredText& operator=(const std::string& s) { return *this = std::string_view(s); }
    StoredText& operator=(const char* s) { return *this = std::string_view(s); }
    ~StoredText() { Release(); }

    void assign(std::string_view s) { Set(s); }
    void clear() {
        Release();
        B_ = nullptr;
    }
    void swap(StoredText& o) noexcept { std::swap(B_, o.B_); }

    std::string_view View() const { return B_ ? std::string_view(B_->Data, B_->Size) : std::string_view(); }
    operator std::string_view() const { return View(); }
    operator std::string() const { return std::string(View()); }
    std::string Str() const { return std::string(View()); }
    size_t size() const { return B_ ? B_->Size : 0; }
    bool empty() const { return !B_; }
    const char* data() const { return B_ ? B_->Data : ""; }
    std::string substr(size_t pos, size_t n = std::string::npos) const { return std::string(View().substr(pos, n)); }
    // Who holds the letters: equal for copies of one text (for checks and
    // for caches of what was made of it).
    const void* Block() const { return B_; }
    // How many texts hold these letters (for checks); 0 for the empty text.
    uint32_t Holders() const { return B_ ? B_->Refs.load(std::memory_order_relaxed) : 0; }

    friend bool operator==(const StoredText& a, const StoredText& b) { return a.B_ == b.B_ || a.View() == b.View(); }
    friend bool operator==(const StoredText& a, std::string_view b) { return a.View() == b; }
    friend bool operator==(const StoredText& a, const std::string& b) { return a.View() == b; }
    friend bool operator==(const StoredText& a, const char* b) { return a.View() == b; }

private:
    struct Letters {
        std::atomic<uint32_t> Refs;
        uint32_t Size;
        char Data[1];
    };
    void Set(std::string_view s);
    void Release() {
        if (B_ && B_->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) ::operator delete(B_);
    }
    Letters* B_ = nullptr;
};

struct Value {
    enum class Kind : uint8_t { Blank, Number, Boolean, Text, Error, Ref, Array };
    Kind K = Kind::Blank;
    Error Err = Error::Value;
    double Num = 0;      // Number; Boolean as 0 or 1
    SharedText Text;     // Text
    Ref R;               // Ref
    std::shared_ptr<const Array> Arr;  // Array

    static Value Blank() { return {}; }
    static Value Number(double n);  // a result that is no finite number is "#NUM!"
    static Value Boolean(bool b) {
        Value v;
        v.K = Kind::Boolean;
        v.Num = b ? 1 : 0;
        return v;
    }
    static Value Str(std::string t) {
        Value v;
        v.K = Kind::Text;
        v.Text = std::move(t);
        return v;
    }
    static Value Str(SharedText t) {
        Value v;
        v.K = Kind::Text;
        v.Text = std::move(t);
        return v;
    }
    static Value Fail(Error e) {
        Value v;
        v.K = Kind::Error;
        v.Err = e;
        return v;
    }
    static Value Reference(const Ref& r) {
        Value v;
        v.K = Kind::Ref;
        v.R = r;
        return v;
    }
    static Value Of(std::shared_ptr<const Array> a) {
        Value v;
        v.K = Kind::Array;
        v.Arr = std::move(a);
        return v;
    }
    bool IsBlank() const { return K == Kind::Blank; }
    bool IsNumber() const { return K == Kind::Number; }
    bool IsBoolean() const { return K == Kind::Boolean; }
    bool IsText() const { return K == Kind::Text; }
    bool IsError() const { return K == Kind::Error; }
    bool IsRef() const { return K == Kind::Ref; }
    bool IsArray() const { return K == Kind::Array; }
};

// Rows of values, row by row; never more than kMaxArrayCells (a whole
// column of a sheet).
struct Array {
    int32_t Cols = 0, Rows = 0;
    std::vector<Value> Cells;
    const Value& At(int32_t col, int32_t row) const { return Cells[size_t(row) * size_t(Cols) + size_t(col)]; }
};
inline constexpr int64_t kMaxArrayCells = 1 << 20;
// The bytes of text an array being made may hold in buffers of its own:
// past them the array is "#CALC!" as one of too many cells is (texts made
// element by element, REPT of thousands of letters down a column). A text
// the element before shares counts once: a long text chosen into every
// element is held once.
inline constexpr uint64_t kMaxArrayTextBytes = uint64_t(128) << 20;
class ArrayTexts {
public:
    // False once the array's texts pass the limit.
    bool Add(const Value& v) {
        if (!v.IsText()) return true;
        const std::string* shared = v.Text.SharedBuffer();
        if (shared && shared == Last_) return true;
        Last_ = shared;
        Bytes_ += v.Text.size();
        return Bytes_ <= kMaxArrayTextBytes;
    }

private:
    uint64_t Bytes_ = 0;
    const std::string* Last_ = nullptr;
};
// A unit of work is about what a step of a formula's tree costs (a node
// evaluated, a cell read: tens of nanoseconds); what is cheaper is charged
// by the handful. An array made costs a unit for this many of its cells
// (each a value made, held and freed, a few nanoseconds).
inline constexpr uint64_t kArrayCellsPerUnit = 4;
inline constexpr uint64_t ArrayUnits(uint64_t cells) { return cells / kArrayCellsPerUnit + 1; }

// A text costs the budget its bytes wherever a formula reads, copies or
// compares it: one unit for this many bytes, beside the unit of the step.
inline constexpr size_t kTextBytesPerUnit = 64;
inline constexpr uint64_t TextUnits(size_t bytes) { return bytes / kTextBytesPerUnit; }
// Measured against a step's cost, each beside the units of its bytes and
// wherever it happens (a walk of thousands of them is charged what it
// takes): two texts compared in the spreadsheet's order beyond plain
// letters (both lowered, then the collator: half a microsecond or more);
// a text folded to its letters for a criterion or an exact lookup
// (decoded, lowered and copied, a pattern made of it); a value found
// through a kept index (hashed or halved to its group, the group judged);
// a text made (joined, or kept as a formula's result).
inline constexpr uint64_t kCollatedCompareUnits = 20;
inline constexpr uint64_t kFoldedTextUnits = 12;
inline constexpr uint64_t kIndexProbeUnits = 8;
inline constexpr uint64_t kTextMadeUnits = 4;

// The longest text a formula makes (as a spreadsheet's cell holds), in
// letters; a longer one is "#VALUE!".
inline constexpr size_t kMaxTextLetters = 32767;

// The spreadsheet's own conversions of a scalar.
// A number from a scalar: Blank is 0, TRUE 1, a text the number a cell
// takes it for when it is typed in (formats::ReadTypedEntry: "1E3",
// " 50% ", "$1,000", "(42)", "12/05/2026" day first, "12 May 2026",
// "12:30"), any other text "#VALUE!"; errors pass through. False with
// `err` set where there is none. VALUE, the operators, every number
// parameter and the criteria read texts through it.
bool ToNumber(const Value& scalar, double& out, Error& err);
// A text alone read so; false where a cell would keep it as a text.
bool TypedNumber(std::string_view text, double& out);
// A text from a scalar: a number's general form ("0.333333333333333"),
// TRUE and FALSE, Blank ""; errors pass through.
bool ToText(const Value& scalar, std::string& out, Error& err);
// A truth value: numbers by zero or not, "TRUE"/"FALSE" texts, Blank FALSE.
bool ToBoolean(const Value& scalar, bool& out, Error& err);

} // namespace platform::sheet::formula
