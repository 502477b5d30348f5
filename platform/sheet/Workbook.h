#pragma once
// The workbook behind the data-link window: sheets of cells holding text,
// numbers or formulas, with fonts, alignment, fill, edges and merges, one
// undo history, and change notifications for a listener. No widgets here:
// the view and the files are separate, and the formula engine
// (platform/sheet/formula) stays inside the library.
//
// Cell texts are Windows-1252 like every string of the program; the files
// convert at their edges. Columns and rows count from 0. The plain values
// the book speaks in (sizes, styles, ranges, cell names) are in
// WorkbookTypes.h.
#include "platform/sheet/WorkbookSheetView.h"
#include "platform/sheet/WorkbookTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet {

// What changed. The ranges are those of the sheet named.
struct WorkbookChange {
    enum Kind {
        CellsChanged,     // values (also formula results) in Range
        FormatChanged,    // styles or merges in Range; values unchanged
        RowsInserted,     // Range.Top .. Range.Bottom are the new rows
        RowsDeleted,      // the rows that were Range.Top .. Range.Bottom
        ColumnsInserted,  // Range.Left .. Range.Right are the new columns
        ColumnsDeleted,   // the columns that were Range.Left .. Range.Right
        SheetSwitched,    // another sheet became active
        SheetsChanged,    // a sheet was added, deleted or renamed
        BookReplaced      // everything (loading, importing, clearing)
    };
    Kind What = CellsChanged;
    int Sheet = 0;
    CellRange Range;
};

// Columns (rows) by their index, with their size in pixels.
using SectionSizes = std::vector<std::pair<int32_t, int32_t>>;

class WorkbookListener {
public:
    virtual ~WorkbookListener() = default;
    virtual void WorkbookChanged(const WorkbookChange& change) = 0;
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // --- sheets ---
    int SheetCount() const;
    std::string SheetName(int sheet) const;
    // Answers the new sheet's index; an empty or taken name becomes the
    // next free "SheetN".
    int AddSheet(const std::string& name = {});
    // The only sheet cannot be deleted; answers whether it was.
    bool DeleteSheet(int sheet);
    // Refused as a spreadsheet refuses a sheet name: empty, more than 31
    // letters, one of [ ] : * ? / \ in it, or the name of another sheet in
    // any case. The reason (a sentence the window can show) goes to *reason.
    // One step of the history; formulas naming the sheet follow the name.
    bool RenameSheet(int sheet, const std::string& name, std::string* reason = nullptr);
    // Why RenameSheet would refuse the name; empty when it would not.
    std::string SheetNameRefusal(int sheet, const std::string& name) const;
    int ActiveSheet() const;
    void SetActiveSheet(int sheet);
    // Every sheet removed, one empty "Sheet1" added, history cleared.
    void Clear();

    // --- cells (of the given sheet) ---
    CellKind GetCellKind(int sheet, int32_t col, int32_t row) const;
    // What the cell shows: text, a number's shortest text, a formula's
    // computed value (or its error such as "#DIV/0!"). A number (or numeric
    // result) shows in the cell's number format; without one, a formula's
    // number shows in the format what it reads implies (a date plus days
    // as a date, a sum of money as money).
    std::string GetCellText(int sheet, int32_t col, int32_t row) const;
    // The same with only the cell's own format: a formula's number without
    // one in its general form. What a linked column reads of the cell (the
    // implied format is for the eye; "$250,001.00" would read as no number).
    std::string GetCellTextOwnFormat(int sheet, int32_t col, int32_t row) const;
    // The colour the cell's number format paints its number in ("[Red]"):
    // 0xRRGGBB, or -1 for the text's own.
    int32_t GetCellColour(int sheet, int32_t col, int32_t row) const;
    // What was typed: the formula with its "=" for a formula cell.
    std::string GetCellInput(int sheet, int32_t col, int32_t row) const;
    // A number cell's value, a formula's numeric result (a truth value,
    // stored or computed, as 1 or 0); else false.
    bool GetCellNumber(int sheet, int32_t col, int32_t row, double& value) const;
    // A truth value cell's value, or a formula's truth result; else false.
    bool GetCellTruth(int sheet, int32_t col, int32_t row, bool& value) const;
    // As if typed: "=..." is a formula, a whole number text a number, an
    // empty text clears the value (keeping the style), anything else text
    // (TRUE and FALSE too: the data link writes its texts through here, and
    // they keep their letters).
    // A formula's function names and references are stored in capitals.
    // Cells past the sheet's end are not written.
    void SetCellText(int sheet, int32_t col, int32_t row, const std::string& text);
    void SetCellNumber(int sheet, int32_t col, int32_t row, double value);
    void SetCellTruth(int sheet, int32_t col, int32_t row, bool value);
    // What a user types into a cell, read as a spreadsheet in New Zealand
    // reads it: besides formulas and plain numbers, amounts ("$1,234.50",
    // "(1,234)"), percentages, exponents, dates day first, ISO dates, times
    // and dates with times become numbers, and TRUE and FALSE in any case
    // truth values. A number's cell takes the format the
    // entry implies ("DD/MM/YY", "0.00%", "HH:MM:SS") unless its own format
    // already suits the entry or is one the user chose; a leading
    // apostrophe keeps the rest a text. One step of the history.
    void EnterCellText(int sheet, int32_t col, int32_t row, const std::string& text);
    // The text the cell's editor starts with: a date as "16/12/2026" (ISO
    // dates as "2026-12-16"), a time as "12:30:00", a percentage as "25%",
    // other numbers as their shortest text, a formula with its "=", and a
    // text that would be read as a number behind an apostrophe. Entered
    // again unchanged it gives the same value and format.
    std::string GetCellEditText(int sheet, int32_t col, int32_t row) const;
    // A formula entered with brackets left open (outside its texts and
    // quoted sheet names) has them closed at its end, as a spreadsheet
    // closes them; `notice` hears a sentence saying what the entry became.
    void SetEntryNotice(std::function<void(const std::string&)> notice);
    // What keeps a typed entry from being entered, in words for the user,
    // with the formula as it would be entered; empty when nothing does. A
    // formula that cannot be read (a bracket closed that was not opened, an
    // operator without its operand) or that gives a function too few or too
    // many arguments is refused, as a spreadsheet refuses it, so that the
    // user can mend it.
    std::string EntryFault(int sheet, int32_t col, int32_t row, const std::string& text) const;
    // Values only; styles and merges stay.
    void ClearCells(int sheet, const CellRange& range);
    // -1 for an empty sheet; a styled empty cell counts.
    int32_t LastRow(int sheet) const;
    int32_t LastColumn(int sheet) const;
    // Where Ctrl with an arrow key goes from the cell, moving by (dc, dr)
    // (one of them 1 or -1), as a spreadsheet goes: from a filled cell whose
    // neighbour is filled, to the last filled cell before a gap; else to the
    // next filled cell, or the sheet's edge when there is none. Styled empty
    // cells count as empty. Reads only the cells stored.
    void DataEdge(int sheet, int32_t& col, int32_t& row, int dc, int dr) const;

    // --- styles ---
    CellStyle GetCellStyle(int sheet, int32_t col, int32_t row) const;
    // Applies `change` to the style of every cell of the range.
    void ModifyStyle(int sheet, const CellRange& range, const std::function<void(CellStyle&)>& change);
    void SetCellStyle(int sheet, int32_t col, int32_t row, const CellStyle& style);

    // --- merges ---
    // Refused (false) for a single cell or a range overlapping a merge.
    bool Merge(int sheet, const CellRange& range);
    // Splits every merge that overlaps the range; answers whether any.
    bool Split(int sheet, const CellRange& range);
    std::vector<CellRange> Merges(int sheet) const;
    // The merge holding the cell, or false.
    bool MergeAt(int sheet, int32_t col, int32_t row, CellRange& merge) const;

    // --- array formulas ---
    // One formula over a range, computed once as an array: each cell shows
    // its element (#N/A past the result's size; a single value, a row or a
    // column fills the range as far as it reaches). Every cell's input is
    // the formula. A part of one is never changed alone: typing, clearing
    // or pasting into part of it changes nothing (ArrayRefusal says why);
    // the whole range can be cleared or overwritten.
    // Refused (false, reason in *reason) for a range that cuts an array,
    // a text that is no formula, or more cells than an array holds. Arrays
    // wholly inside the range are replaced. One step of the history.
    bool EnterArrayFormula(int sheet, const CellRange& range, const std::string& formula,
                           std::string* reason = nullptr);
    // The array holding the cell, or false.
    bool ArrayAt(int sheet, int32_t col, int32_t row, CellRange& range) const;
    std::vector<CellRange> ArrayFormulas(int sheet) const;
    // "You cannot change only part of an array." when the range holds part
    // of an array but not all of it; empty otherwise.
    std::string ArrayRefusal(int sheet, const CellRange& range) const;

    // --- rows and columns (cells, styles and merges move; formulas on any
    // sheet follow the cells they name: a range grows or shrinks with rows
    // inserted or deleted inside it, a reference to deleted cells becomes
    // "#REF!"; the history restores their texts exactly) ---
    // An insert that would push a cell holding something past the sheet's
    // last row (column), or split an array formula, is refused: nothing
    // changes, false, and the reason (a sentence the window can show) goes
    // to *reason. A delete that would take part of an array changes nothing.
    bool InsertRows(int sheet, int32_t first, int32_t count, std::string* reason = nullptr);
    void DeleteRows(int sheet, int32_t first, int32_t count);
    bool InsertColumns(int sheet, int32_t first, int32_t count, std::string* reason = nullptr);
    void DeleteColumns(int sheet, int32_t first, int32_t count);

    // --- defined names ---
    // The book's names in the order defined (hidden ones too), each with
    // what it stands for as it reads now: a name's references follow rows
    // and columns put in or taken out and sheets renamed, as a formula's do
    // ("#REF!" for cells deleted whole); a sheet's own names go with it.
    // Formulas read a name as what it stands for ("=SUM(Budget)"); a name
    // not defined is "#NAME?".
    std::vector<DefinedName> Names() const;
    // Defines a name for the book (sheet -1) or one sheet, or changes what
    // it stands for (a formula without "=", "Costs!$B$2:$B$5"). Refused
    // (false, the reason in *reason) for a name ValidDefinedName refuses,
    // a sheet that is not there, or a text that reads as no formula. One
    // step of the history.
    bool DefineName(const std::string& name, int sheet, const std::string& formula, std::string* reason = nullptr);
    // Removes a name of the book (sheet -1) or of one sheet; whether it was there.
    bool DeleteName(const std::string& name, int sheet);
    // The cells a name stands for, seen from `sheet` (its own names before
    // the book's): their sheet and range. False for a name not defined or
    // one that stands for no single range.
    bool NameRange(int sheet, const std::string& name, int& target, CellRange& range) const;
    // --- column widths and row heights, in pixels at 96 dpi ---
    // 0 for a column (row) of the grid's default size. Setting 0 gives it
    // back its default; other sizes are kept within kMaxColumnWidth
    // (kMaxRowHeight). A size set is a step of the history (several set
    // between BeginUpdate and EndUpdate, one). Each sheet has its own; a new
    // book has none.
    int32_t ColumnWidth(int sheet, int32_t col) const;
    int32_t RowHeight(int sheet, int32_t row) const;
    void SetColumnWidth(int sheet, int32_t col, int32_t pixels);
    void SetRowHeight(int sheet, int32_t row, int32_t pixels);
    // Every column (row) of the sheet with a size of its own, in order.
    SectionSizes ColumnWidths(int sheet) const;
    SectionSizes RowHeights(int sheet) const;

    // --- the sheet's view: rows and columns hidden, panes frozen, the width
    // of a column without its own (SheetView). Each change is a step of the
    // history; rows put in or taken out move what is hidden with the cells.
    // SUBTOTAL 101-111 and AGGREGATE's options 1, 3, 5 and 7 leave hidden
    // rows out. ---
    SheetView View(int sheet) const;
    void SetView(int sheet, const SheetView& view);
    bool RowHidden(int sheet, int32_t row) const;
    bool ColumnHidden(int sheet, int32_t col) const;
    void SetRowsHidden(int sheet, int32_t first, int32_t last, bool hidden);
    void SetColumnsHidden(int sheet, int32_t first, int32_t last, bool hidden);
    // The columns left of the panes and the rows above them (0, 0: none).
    void FreezePanes(int sheet, int32_t cols, int32_t rows);
    // Pixels at 96 dpi; 0 gives the grid's default back.
    void SetDefaultColumnWidth(int sheet, int32_t pixels);

    // --- comments: a note on a cell, shown when the pointer rests on it ---
    // Empty for none. Setting an empty text removes it. No step of the
    // history; the book counts as changed. Clearing a cell's value keeps it.
    std::string GetCellComment(int sheet, int32_t col, int32_t row) const;
    bool HasCellComment(int sheet, int32_t col, int32_t row) const;
    void SetCellComment(int sheet, int32_t col, int32_t row, const std::string& text);

    // --- conditional formats (kept as a file held them) ---
    // Applies to `style` what the sheet's conditional formats give the cell
    // now: the fill, font colour and bold of its first rule that holds. The
    // rules applied compare the cell's number with constants (greater,
    // less, equal, between and their opposites); the others are kept and
    // written back only. False when none applies.
    bool ConditionalStyle(int sheet, int32_t col, int32_t row, CellStyle& style) const;

    // --- copy, cut and paste inside the book ---
    // Remembers the range's cells (values, formulas, styles, comments, the
    // merges inside it) as they are now, for PasteCells. A cut is a copy
    // whose paste moves the cells instead: the source is cleared (its
    // comments go along), and formulas anywhere in the book that read the
    // moved cells follow them. A paste replaces the comments of the cells
    // it covers with those pasted, none where a pasted cell had none.
    void CopyCells(int sheet, const CellRange& range, bool cut = false);
    // Whether cells are remembered, and which (for the window's paste and
    // its marking of the copied range).
    bool CopiedCells(int& sheet, CellRange& range, bool& cut) const;
    void ForgetCopiedCells();
    // Pastes the remembered cells with their top-left corner at the
    // target's: relative references move by the offset, $ parts stay, a
    // reference moved off the sheet becomes #REF!. A target that is a
    // multiple of the copied block in both directions is filled with copies
    // of it. One step of the history. Refused (false, reason in *reason,
    // nothing changed) when the cells would reach past the sheet's end, when
    // the paste would take more memory than kMaxPasteBytes, or nothing is
    // remembered; a cut is pasted once and then forgotten.
    bool PasteCells(int sheet, const CellRange& target, std::string* reason = nullptr);
    // Fill down (right), as Ctrl+D (Ctrl+R) fills in a spreadsheet: the
    // range's first row (column) copied into the rest of it, relative
    // references moved as a paste moves them; a range of one row (column)
    // takes the row above (the column to the left). The cells remembered
    // for a paste stay as they were. One step of the history; refused as
    // PasteCells refuses, or with nothing above (to the left).
    bool FillCells(int sheet, const CellRange& range, bool down, std::string* reason = nullptr);

    // --- history ---
    // Every change between the outermost BeginUpdate and EndUpdate is one
    // step of the history.
    void BeginUpdate();
    void EndUpdate();
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();
    void ClearHistory();

    // --- state ---
    bool IsModified() const;
    void SetModified(bool modified);
    // While loading, changes are not recorded in the history and listeners
    // hear only the final BookReplaced.
    void BeginLoad();
    void EndLoad();
    bool IsLoading() const;
    // Whether formulas show "#CALC!" because a calculation reached the
    // book's limit of work (a hostile or runaway book) or was stopped.
    bool CalculationStopped() const;
    // How many formulas show "#CALC!" for that reason (or because the user
    // stopped the calculation). Each is computed again when a cell it reads
    // changes, or by CalculateNow.
    size_t StoppedFormulas() const;
    // Long calculations in slices for a window: with slices set, a
    // calculation that is not finished after sliceMs milliseconds returns,
    // and `schedule` is called so that the window calls
    // ContinueCalculation() later (from its own event loop); it is called
    // again after each slice that ends unfinished. In slices a calculation
    // has no limit of work: it runs to its end unless the user stops it.
    // Without (the default: tools, fuzz targets, tests) every calculation
    // runs to its end or to the book's limit of work.
    // Edits while a calculation is busy join what is left of it.
    void SetCalculationSlices(int sliceMs, std::function<void()> schedule);
    bool CalculationBusy() const;
    // Formulas computed so far of those the calculation under way computes.
    void CalculationProgress(size_t& done, size_t& total) const;
    // One more slice; true when finished (listeners hear the changed cells
    // as now). True at once when no calculation is busy.
    bool ContinueCalculation();
    // The user stops the calculation: formulas not yet computed show
    // "#CALC!" and count as stopped; listeners hear the cells.
    void StopCalculation();
    // Calculate Now (F9): every formula of the book is computed again (in
    // slices when they are set, with its progress; a stop still stops it).
    void CalculateNow();
    // Whether formulas compare texts with their case ("Ōtaki" = "ŌTAKI" is
    // then FALSE), as a book Calc saved says it does; a new book, and one
    // read from .xlsx, compares without (as Excel). Every formula is
    // computed again.
    void SetCaseSensitive(bool on);
    bool CaseSensitive() const;
    // The formula engine's work since the book was made, and the budgets
    // of work its calculations had (for checks that judge a book by its
    // work rather than by the clock).
    void FormulaWork(uint64_t& done, uint64_t& budgeted) const;
    // Another limit of work, in the engine's units, for every calculation
    // without slices from now on: fixed, however large the book, or
    // (`grows`) a base that grows with the book as the default does. By
    // default it is some tens of seconds of work, more for a bigger book.
    // For checks of hostile books and tools that want them stopped sooner.
    void SetWorkBudget(uint64_t units, bool grows = false);

    // Listeners are not owned; remove one before it dies.
    void AddListener(WorkbookListener* listener);
    void RemoveListener(WorkbookListener* listener);

    struct Impl;

private:
    std::unique_ptr<Impl> P;
    friend struct Impl;
    friend class WorkbookAccess;
};

// --- files ---
// Reads .xlsx, .ods, .csv (by content, else by extension) and legacy .xls
// (values only) into the book, replacing it. On failure answers false with
// the reason in `error`; the book then holds what was read before it.
// What the file holds past the sheet's last row or column is left out and
// said in *leftOut (empty when nothing was).
bool ImportWorkbookFile(Workbook& book, const std::string& fileName, std::string& error,
                        std::string* leftOut = nullptr);
enum class ImportFormat { Xlsx, Ods, Csv };
// The same from memory (for checks that feed bytes).
bool ImportWorkbookBytes(Workbook& book, const std::string& bytes, ImportFormat format, std::string& error,
                         std::string* leftOut = nullptr);
// Writes the book as .xlsx (values, formulas, fonts and their colours,
// alignment, wrap, fill, edges, merges, number formats, column widths, row
// heights, comments, conditional formats, tables, data validations)
// through a temporary file beside the target. Cells the format cannot hold
// (past its last row or column) are left out, and a table it cannot hold
// as one (a name a table cannot take, or one another table has) is written
// as its plain cells; these, a sheet name the file must change and a case
// sensitivity it cannot hold are said in *leftOut (how many, and where;
// empty when none).
bool ExportWorkbookXlsx(const Workbook& book, const std::string& fileName, std::string& error,
                        std::string* leftOut = nullptr);
// What ExportWorkbookXlsx would not keep of the book as it is now, a
// sentence a line, as it then says in *leftOut; empty when the file keeps
// all the book holds. For callers that ask before they write.
std::string WorkbookXlsxLosses(const Workbook& book);

} // namespace platform::sheet
