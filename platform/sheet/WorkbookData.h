#pragma once
// The workbook's storage, shared by the book and its file readers and
// writers inside this library only.
#include "platform/sheet/RowVector.h"
#include "platform/sheet/SheetRows.h"
#include "platform/sheet/WorkbookConditions.h"
#include "platform/sheet/WorkbookSheetView.h"
#include "platform/sheet/WorkbookTables.h"
#include "platform/sheet/WorkbookValidations.h"
#include "platform/sheet/WorkbookTypes.h"
#include "platform/sheet/formula/FormulaValue.h"

#include <map>
#include <memory>
#include <new>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::sheet {

class Workbook;

// What a formula computed, for the formulas that read it.
enum class ResultKind : uint8_t { Number, Boolean, Text, Error };

struct CellData {
private:
    // Text, or a formula with its "=". Copies share it (a pasted column, the
    // steps of the history). A formula read from a file in a column of its
    // copies holds their shared form instead (see SharesForm).
    formula::StoredText Input_;

    // A cell never needs a number and a result text at once: a number or a
    // numeric formula holds the number, a formula showing a text or an error
    // the text. The slot says itself which it holds (HoldsText_), whatever
    // the kind fields are set to meanwhile, so copies and the history count
    // the text right.
    union {
        double Number_ = 0;
        formula::StoredText Text_;
    };

public:
    // The style and the kinds share one word, and the row keeps the cell's
    // column in the word left after it (ColumnCell).
    static constexpr uint32_t kStyles = 1u << 23;  // eight million: more than any book makes
    uint32_t Style : 23 = 0;  // index into the book's styles; 0 is the default
    // A formula's result as the book's file stored it, not computed here
    // since: shown at once on opening, and kept when a calculation stops
    // before reaching it. (Beside the style, so that the kinds after it
    // start on a byte.)
    bool StoredResult : 1 = false;
    CellKind Kind : 3 = CellKind::Empty;
    bool ResultIsNumber : 1 = false;  // a number or a truth value
    ResultKind ResultType : 2 = ResultKind::Number;

private:
    bool HoldsText_ : 1 = false;
    bool SharedForm_ : 1 = false;

public:
    CellData() {}
    CellData(const CellData& o)
        : Input_(o.Input_), Style(o.Style), StoredResult(o.StoredResult), Kind(o.Kind), ResultIsNumber(o.ResultIsNumber),
          ResultType(o.ResultType), SharedForm_(o.SharedForm_) {
        CopySlot(o);
    }
    CellData(CellData&& o) noexcept
        : Input_(std::move(o.Input_)), Style(o.Style), StoredResult(o.StoredResult), Kind(o.Kind),
          ResultIsNumber(o.ResultIsNumber), ResultType(o.ResultType), SharedForm_(o.SharedForm_) {
        if (o.HoldsText_) {
            new (&Text_) formula::StoredText(std::move(o.Text_));
            HoldsText_ = true;
        } else {
            Number_ = o.Number_;
        }
    }
    CellData& operator=(const CellData& o) {
        if (this != &o) CellData(o).swap(*this);
        return *this;
    }
    CellData& operator=(CellData&& o) noexcept {
        CellData(std::move(o)).swap(*this);
        return *this;
    }
    ~CellData() { DropText(); }

    // A number, a truth value's 1 or 0, or a formula's numeric result (1 or
    // 0 for a truth value);
    // 0 while the cell holds a result text.
    double Value() const { return HoldsText_ ? 0 : Number_; }
    void SetValue(double v) {
        DropText();
        Number_ = v;
    }
    // A formula's text or error result; a number or truth value shows from
    // Value (ResultText), and there is none beside a number.
    const formula::StoredText& Result() const { return HoldsText_ ? Text_ : NoText; }
    void SetResult(std::string_view text) {
        formula::StoredText t(text);
        if (!HoldsText_) {
            new (&Text_) formula::StoredText();
            HoldsText_ = true;
        }
        Text_.swap(t);
    }
    // The result text is dropped (a number stays).
    void ClearResult() {
        if (HoldsText_) Text_.clear();
    }

    // What was typed into the cell: a text, or a formula with its "=" (a
    // number's own text is not kept). A formula holding a shared form is
    // written out for its place (col, row), as the file had it there.
    std::string InputAt(int32_t col, int32_t row) const;
    // The letters held, for a cell that holds no shared form (a text, a
    // formula of its own); a form's letters are not the cell's text.
    const formula::StoredText& OwnInput() const { return Input_; }
    // A formula's text for what its functions and constants say (a date
    // function's result shown as a date): a shared form's first text
    // serves, as its copies differ only in their references.
    std::string_view FormulaShape() const;
    void SetInput(formula::StoredText input) {
        Input_ = std::move(input);
        SharedForm_ = false;
    }
    void SetInput(std::string_view input) { SetInput(formula::StoredText(input)); }
    void SetInput(const std::string& input) { SetInput(std::string_view(input)); }
    void SetInput(const char* input) { SetInput(std::string_view(input)); }
    void ClearInput() { SetInput(formula::StoredText()); }
    bool HasInput() const { return !Input_.empty(); }
    // A formula written as one of a column's copies: `form` is shared by
    // them all (detail::MakeForm).
    void ShareForm(const formula::StoredText& form) {
        Input_ = form;
        SharedForm_ = true;
    }
    bool SharesForm() const { return SharedForm_; }
    // A copy holding its own letters, for a cell that leaves its place
    // (copied, cut, moved by rows or columns put in or taken out): a form
    // is written out where the cell stood.
    CellData OwnedAt(int32_t col, int32_t row) const {
        CellData d(*this);
        if (SharedForm_) d.SetInput(InputAt(col, row));
        return d;
    }
    // The same input held the same way (a form at the same place is the
    // same text; one form against its text written out is not found alike).
    bool SameInput(const CellData& o) const { return SharedForm_ == o.SharedForm_ && Input_ == o.Input_; }

    bool SameValue(const CellData& o) const {
        return Kind == o.Kind && SameInput(o) && ((Kind != CellKind::Number && Kind != CellKind::Boolean) || Value() == o.Value());
    }
    bool SameContent(const CellData& o) const { return SameValue(o) && Style == o.Style; }
    // What a formula shows without a number format.
    std::string ResultText() const {
        if (ResultType == ResultKind::Number && ResultIsNumber) return formula::GeneralNumberText(Value());
        if (ResultType == ResultKind::Boolean) return Value() != 0 ? "TRUE" : "FALSE";
        return Result();
    }

    void swap(CellData& o) noexcept {
        Input_.swap(o.Input_);
        const bool form = SharedForm_;
        SharedForm_ = o.SharedForm_;
        o.SharedForm_ = form;
        const uint32_t style = Style;
        const CellKind kind = Kind;
        const bool isNumber = ResultIsNumber;
        const ResultKind type = ResultType;
        const bool stored = StoredResult;
        StoredResult = o.StoredResult;
        o.StoredResult = stored;
        Style = o.Style;
        Kind = o.Kind;
        ResultIsNumber = o.ResultIsNumber;
        ResultType = o.ResultType;
        o.Style = style;
        o.Kind = kind;
        o.ResultIsNumber = isNumber;
        o.ResultType = type;
        if (HoldsText_ && o.HoldsText_) return Text_.swap(o.Text_);
        if (!HoldsText_ && !o.HoldsText_) return std::swap(Number_, o.Number_);
        CellData& text = HoldsText_ ? *this : o;
        CellData& number = HoldsText_ ? o : *this;
        const double n = number.Number_;
        new (&number.Text_) formula::StoredText(std::move(text.Text_));
        number.HoldsText_ = true;
        text.Text_.~StoredText();
        text.Number_ = n;
        text.HoldsText_ = false;
    }

private:
    static inline const formula::StoredText NoText{};
    void CopySlot(const CellData& o) {
        if (o.HoldsText_) {
            new (&Text_) formula::StoredText(o.Text_);
            HoldsText_ = true;
        } else {
            Number_ = o.Number_;
        }
    }
    void DropText() {
        if (!HoldsText_) return;
        Text_.~StoredText();
        HoldsText_ = false;
    }
};
static_assert(sizeof(CellData) == 24, "a cell is three words: a sheet holds millions");

// A cell and its column in a row: the column takes the word the cell
// leaves after its kinds, so that the pair is still three words.
struct ColumnCell {
    [[no_unique_address]] CellData second;
    int32_t first = 0;

    ColumnCell() = default;
    ColumnCell(int32_t col, CellData cell) : second(std::move(cell)), first(col) {}
};
static_assert(sizeof(ColumnCell) == 24, "a row's cell is three words with its column");

// Bound as [column, cell], as the pair it stands for.
template <size_t I>
decltype(auto) get(ColumnCell& c) {
    if constexpr (I == 0) return (c.first);
    else return (c.second);
}
template <size_t I>
decltype(auto) get(const ColumnCell& c) {
    if constexpr (I == 0) return (c.first);
    else return (c.second);
}

// One row's cells, sorted by column (a sparse row stays small).
using RowCells = RowVector<ColumnCell>;

// One sheet: only the rows that hold cells, by row number, so that a far
// last row costs nothing in between; a row left without cells is removed.
// A new sheet's own number (never reused in the process).
uint64_t NewSheetId();

struct SheetData {
    std::string Name;
    // Who the sheet is, whatever it is called or where it stands: a copy
    // made for the history keeps it, a new sheet has its own.
    uint64_t Id = NewSheetId();
    // Adding or removing a row moves its neighbours (see SheetRows): hold
    // no row or place in Rows across a Get, Put or ShiftRows.
    SheetRows<RowCells> Rows;
    std::vector<CellRange> Merges;
    // Array formulas: each range's cells hold the same formula, computed
    // once as an array; a cell shows its element of the result.
    std::vector<CellRange> Arrays;
    // The widths and heights of the columns and rows the book sizes, in
    // pixels at 96 dpi; the others have the grid's default. They move with
    // inserted and deleted rows and columns.
    std::map<int32_t, int32_t> ColumnWidths, RowHeights;
    // Comments on cells by (row, column): they move with their cells when
    // rows or columns are put in or taken out.
    std::map<std::pair<int32_t, int32_t>, std::string> Comments;
    // Who wrote each comment, where the file said (by (row, column), as
    // the comments; they move with them).
    std::map<std::pair<int32_t, int32_t>, std::string> CommentAuthors;
    // Conditional formats: their ranges move with their cells.
    SheetConditions Conditions;
    SheetView View;
    // Tables: their ranges move with their cells.
    SheetTables Tables;
    // Data validations: their ranges move with their cells.
    SheetValidations Validations;

    CellData* Find(int32_t col, int32_t row);
    const CellData* Find(int32_t col, int32_t row) const;
    // Creates the cell when missing.
    CellData& Get(int32_t col, int32_t row);
    // An empty unstyled cell is removed.
    void Put(int32_t col, int32_t row, const CellData& cell);
    // Rows from `first` on move by `count` (deleted ones dropped when it is
    // negative): costs the rows stored, however far they are.
    void ShiftRows(int32_t first, int32_t count);
};

std::string NumberText(double v);
bool ParseNumberText(const std::string& text, double& value);
// "TRUE" or "FALSE" in any case, spaces and tabs around it allowed: the
// texts a spreadsheet takes as a truth value.
bool ParseTruthText(std::string_view text, bool& value);
inline const char* TruthText(bool value) { return value ? "TRUE" : "FALSE"; }

// For the file readers (inside BeginLoad/EndLoad) and writers.
namespace detail {
SheetData& Sheet(Workbook& book, int sheet);
const SheetData& Sheet(const Workbook& book, int sheet);
uint32_t InternStyle(Workbook& book, const CellStyle& style);
const CellStyle& StyleAt(const Workbook& book, uint32_t index);
// The code a formula cell's numeric result shows in when the cell has no
// format of its own, as what the formula reads implies; empty for General.
std::string ImpliedFormatAt(const Workbook& book, int sheet, int32_t col, int32_t row);
// ImpliedFormatAt for many cells in turn (a save): a form filled down a
// column is read once, at its first cell asked, and its tree's references
// moved to each other cell sharing it (and to the formulas they read),
// instead of its text made and read again cell by cell. The answers are
// ImpliedFormatAt's.
class ImpliedFormats {
public:
    explicit ImpliedFormats(const Workbook& book);
    ~ImpliedFormats();
    std::string At(int sheet, int32_t col, int32_t row);
    struct Kept;

private:
    const Workbook& Book;
    std::unique_ptr<Kept> K;
};
// Appends a sheet while loading: the name made unique, no history.
int LoadSheet(Workbook& book, const std::string& name);
// Loading starts from a book of no sheets (and no names).
void LoadClear(Workbook& book);
// The file being loaded is the program's own: the results it stored stand,
// and only what needs it is computed when the load ends.
void LoadKeepingStored(Workbook& book);
// A defined name read (its sheet one loaded already).
void LoadName(Workbook& book, const DefinedName& name);
// The file the book was last opened from or saved to, as CELL("filename")
// names it: set by the readers and the writer when they succeed.
void SetFilePath(const Workbook& book, const std::string& path);
std::string FilePath(const Workbook& book);

// An array formula read from a file: every cell of the range takes the
// formula ("=..."), the range one array. One that overlaps an array read
// before, or is too large for one, is left out.
void LoadArray(Workbook& book, int sheet, const CellRange& range, const std::string& input);

// A form of formulas: the first one's place and text, which its copies
// share.
formula::StoredText MakeForm(int32_t col, int32_t row, std::string_view input);

// Formulas read from a file: one that is the copy of the formula first met
// above it in its column (as a fill down writes it, letter for letter)
// holds their shared form, and no letters of its own.
class FormulaForms {
public:
    FormulaForms();
    ~FormulaForms();
    // The formula cell at (col, row) of `sheet` takes `input` ("=...").
    void Put(SheetData& sheet, CellData& cell, int32_t col, int32_t row, std::string_view input);
    // Every column's form forgotten (the sheet's cells read again).
    void Clear();

private:
    struct Column;
    std::unordered_map<int32_t, std::unique_ptr<Column>> Columns_;
};
} // namespace detail

} // namespace platform::sheet

template <>
struct std::tuple_size<platform::sheet::ColumnCell> : std::integral_constant<size_t, 2> {};
template <>
struct std::tuple_element<0, platform::sheet::ColumnCell> {
    using type = int32_t;
};
template <>
struct std::tuple_element<1, platform::sheet::ColumnCell> {
    using type = platform::sheet::CellData;
};
