#pragma once
// The workbook behind the data-link window: sheets of cells holding text,
// numbers or formulas, with fonts, alignment, fill, edges and merges, one
// undo history, and change notifications for a listener. No widgets here:
// the view and the files are separate, and the formula engine
// (platform/sheet/formula) stays inside the library.
//
// Cell texts are Windows-1252 like every string of the program; the files
// convert at their edges. Columns and rows count from 0.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::sheet {

// The largest sheet a file or a paste may fill: the rows and columns a
// spreadsheet file can name, and the cells one read or paste may bring
// (more than a data-link workbook can sensibly hold).
inline constexpr int32_t kSheetRows = 1048576;
inline constexpr int32_t kSheetColumns = 16384;
inline constexpr size_t kMaxCellsRead = 5'000'000;

// Edge line styles, numbered as the data-link window's border presets name
// them.
enum EdgeStyle : uint8_t { esNone = 0, esThin = 1, esThick = 5, esDouble = 6 };
enum Edge : int { edLeft = 0, edTop = 1, edRight = 2, edBottom = 3 };
enum class HAlign : uint8_t { General, Left, Center, Right, Fill, Justify };

struct CellStyle {
    std::string FontName = "Arial";
    double FontSize = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    HAlign Align = HAlign::General;
    // 0xRRGGBB, or -1 for no fill.
    int32_t Fill = -1;
    uint8_t Edges[4] = {esNone, esNone, esNone, esNone};
    bool operator==(const CellStyle&) const;
};

enum class CellKind : uint8_t { Empty, Text, Number, Formula };

// Inclusive on all four sides.
struct CellRange {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    bool Contains(int32_t col, int32_t row) const {
        return col >= Left && col <= Right && row >= Top && row <= Bottom;
    }
    bool operator==(const CellRange&) const = default;
};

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
    // A name that is empty or taken by another sheet is refused.
    bool RenameSheet(int sheet, const std::string& name);
    int ActiveSheet() const;
    void SetActiveSheet(int sheet);
    // Every sheet removed, one empty "Sheet1" added, history cleared.
    void Clear();

    // --- cells (of the given sheet) ---
    CellKind GetCellKind(int sheet, int32_t col, int32_t row) const;
    // What the cell shows: text, a number's shortest text, a formula's
    // computed value (or its error such as "#DIV/0!").
    std::string GetCellText(int sheet, int32_t col, int32_t row) const;
    // What was typed: the formula with its "=" for a formula cell.
    std::string GetCellInput(int sheet, int32_t col, int32_t row) const;
    // A number cell's value, a formula's numeric result; else false.
    bool GetCellNumber(int sheet, int32_t col, int32_t row, double& value) const;
    // As if typed: "=..." is a formula, a whole number text a number, an
    // empty text clears the value (keeping the style), anything else text.
    void SetCellText(int sheet, int32_t col, int32_t row, const std::string& text);
    void SetCellNumber(int sheet, int32_t col, int32_t row, double value);
    // Values only; styles and merges stay.
    void ClearCells(int sheet, const CellRange& range);
    // -1 for an empty sheet; a styled empty cell counts.
    int32_t LastRow(int sheet) const;
    int32_t LastColumn(int sheet) const;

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

    // --- rows and columns (cells, styles and merges move; formulas on any
    // sheet follow the cells they name: a range grows or shrinks with rows
    // inserted or deleted inside it, a reference to deleted cells becomes
    // "#REF!"; the history restores their texts exactly) ---
    void InsertRows(int sheet, int32_t first, int32_t count);
    void DeleteRows(int sheet, int32_t first, int32_t count);
    void InsertColumns(int sheet, int32_t first, int32_t count);
    void DeleteColumns(int sheet, int32_t first, int32_t count);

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
    // Whether formulas show "#CALC!" because the last calculation reached
    // the book's limit of work (a hostile or runaway book).
    bool CalculationStopped() const;
    // How many formulas show "#CALC!" for that reason. The next calculation
    // (after any edit) computes them again.
    size_t StoppedFormulas() const;
    // The formula engine's work since the book was made, and the budgets
    // of work its calculations had (for checks that judge a book by its
    // work rather than by the clock).
    void FormulaWork(uint64_t& done, uint64_t& budgeted) const;

    // Listeners are not owned; remove one before it dies.
    void AddListener(WorkbookListener* listener);
    void RemoveListener(WorkbookListener* listener);

    struct Impl;

private:
    std::unique_ptr<Impl> P;
    friend struct Impl;
    friend class WorkbookAccess;
};

// "A1" style name of a cell; column letters "A".."Z","AA"...
std::string ColumnName(int32_t col);
std::string CellName(int32_t col, int32_t row);

// --- files ---
// Reads .xlsx, .ods, .csv (by content, else by extension) and legacy .xls
// (values only) into the book, replacing it. On failure answers false with
// the reason in `error`; the book then holds what was read before it.
bool ImportWorkbookFile(Workbook& book, const std::string& fileName, std::string& error);
enum class ImportFormat { Xlsx, Ods, Csv };
// The same from memory (for checks that feed bytes).
bool ImportWorkbookBytes(Workbook& book, const std::string& bytes, ImportFormat format, std::string& error);
// Writes the book as .xlsx (values, formulas, fonts, alignment, fill,
// edges, merges) through a temporary file beside the target.
bool ExportWorkbookXlsx(const Workbook& book, const std::string& fileName, std::string& error);

} // namespace platform::sheet
