#pragma once
// The book's state behind Workbook: its sheets and styles, its history, the
// changes waiting for its listeners, the formula engine and the cells last
// copied. Only the files that define the book's parts include it; the file
// readers and writers reach the storage through WorkbookData.h.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookClipboard.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookDefinedNames.h"
#include "platform/sheet/WorkbookHistory.h"
#include "platform/sheet/WorkbookReferenceMoves.h"
#include "platform/sheet/WorkbookTableLookup.h"
#include "platform/sheet/formula/FormulaEngine.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace platform::sheet {

struct Workbook::Impl {
    Workbook* Self = nullptr;
    std::vector<std::shared_ptr<SheetData>> Sheets;
    int Active = 0;
    std::vector<CellStyle> Styles{CellStyle{}};
    std::map<std::string, uint32_t> StyleIndex;
    std::vector<WorkbookListener*> Listeners;
    bool Modified = false;
    int Loading = 0;
    bool KeepStored = false;  // the load under way trusts its file's results

    // The steps recorded, to undo and redo, and the one open.
    BookHistory History;

    // Changes told at the end of the outermost update.
    std::vector<WorkbookChange> Pending;
    // Formula trees, who reads what, and the values computed.
    formula::Engine Engine{Sheets};

    // ---- defined names (WorkbookDefinedNames.cpp) ----

    // The engine finds them through the table.
    DefinedNameTable Names{Sheets};
    // Tables' structured references before them.
    TableLookup Tables{Sheets, Names};
    // Replaces the names, recorded in the history; formulas read anew.
    void SetNames(NameList after);

    // The cells last copied or cut inside the book.
    Clipboard Copied;

    // The file last opened or saved; saving (which leaves the book as it
    // is) sets it, so it is kept beside the book's state rather than in it.
    mutable std::string FilePath;
    // What CELL and INFO read of the book beyond its values (the engine
    // holds it).
    struct Looks final : formula::BookLook {
        const Impl* Book = nullptr;
        std::string FilePath() const override;
        void CellShown(int sheet, int32_t col, int32_t row, std::string& format, int& align) const override;
        int ColumnCharacters(int sheet, int32_t col) const override;
        bool CaseSensitive() const override { return Book->CaseSensitive; }
    } LookFinder;
    bool CaseSensitive = false;

    // ---- the book itself (Workbook.cpp) ----

    uint32_t StyleId(const CellStyle& s);

    SheetData& S(int sheet) {
        if (sheet < 0 || sheet >= int(Sheets.size())) throw std::out_of_range("no such sheet");
        return *Sheets[size_t(sheet)];
    }
    const SheetData* CS(int sheet) const {
        if (sheet < 0 || sheet >= int(Sheets.size())) return nullptr;
        return Sheets[size_t(sheet)].get();
    }

    // Whether `c` widens `last` into one rectangle (next to it, below or to
    // its right), and widens it.
    static bool Widen(WorkbookChange& last, const WorkbookChange& c);
    void Note(WorkbookChange c);
    void Flush();

    // Computes what the edits since the last calculation touched; a note
    // for each formula whose shown value changed.
    // With slices set, a slice that ends unfinished asks the window for
    // another one.
    bool Recalculate();
    int SliceMs = 0;
    std::function<void()> Schedule;
    std::function<void(const std::string&)> EntryNotice;

    // ---- the history (WorkbookHistory.cpp) ----

    void Begin() { History.Begin(); }
    void End();

    // Writes a cell and records it.
    // A cell's text as the book reads a formula, number or text, written
    // (inside an update, the cell's array formula already released).
    void PutCellText(int sheet, int32_t col, int32_t row, const std::string& text);
    void WriteCell(int sheet, int32_t col, int32_t row, const CellData& after, bool value);
    // Formulas of other sheets with their new texts, each written as a
    // recorded cell change.
    void WriteRewrites(const FormulaRewrites& rewrites);

    // A structural change of one sheet: the change is made on a copy that
    // replaces the sheet, the old one kept for undo.
    SheetData& BeginSheetChange(int sheet);
    void EndSheetChange(const WorkbookChange& redo, const WorkbookChange& undo, bool values);
    void BookChange(const std::function<void()>& change);
    void ApplyStep(BookHistory::Step& step, bool undo);

    // ---- comments and sizes (WorkbookRowsColumns.cpp) ----

    // Gives the cell its comment (empty for none), recorded.
    void WriteComment(int sheet, int32_t col, int32_t row, const std::string& text, const std::string& author = {});
    // Gives the column (row) its size (0 for the default), recorded.
    void WriteSize(int sheet, bool column, int32_t index, int32_t pixels);
    // The same without recording, for the history's steps.
    void PutComment(int sheet, int32_t col, int32_t row, const std::string& text, const std::string& author);
    void PutSectionSize(int sheet, bool column, int32_t index, int32_t pixels);

    // ---- array formulas (WorkbookArrays.cpp) ----

    // The sheet's array formulas become `after`, recorded; the cells of
    // those that came or went are computed again.
    void SetArrays(int sheet, std::vector<CellRange> after);
    // Before cells of `range` are written one by one: false when that
    // would change part of an array; else the arrays wholly inside it go.
    bool ReleaseArrays(int sheet, const CellRange& range);

    // ---- conditional formats (WorkbookRowsColumns.cpp) ----

    // Bumped by every change of the book: the rules' answers kept for the
    // cells painted hold until then.
    uint64_t LookChanges = 0;
    uint64_t RuleAnswersAt = ~uint64_t(0);
    std::tuple<const SheetData*, size_t, size_t, size_t> RuleAnswersOf{};
    std::unordered_map<uint64_t, long> RuleAnswers;
    // The rules' formulas read once each.
    struct RuleTree;
    std::unordered_map<std::string, std::shared_ptr<RuleTree>> RuleTrees;
    // What the rule's formula `text`, written as seen from the cell
    // (left, top), gives at the cell (col, row), and whether that holds.
    formula::Value RuleValue(int sheet, const std::string& text, int32_t left, int32_t top, int32_t col, int32_t row);
    bool RuleHolds(int sheet, const std::string& text, int32_t left, int32_t top, int32_t col, int32_t row);
    long BestRule(int sheet, int32_t col, int32_t row);
    // Rules on other sheets follow rows or columns shifted on one.
    void FollowRulesElsewhere(const AxisShift& shift);

    // ---- names and sheets (WorkbookSheets.cpp) ----

    std::string FreeName() const;
    bool NameTaken(const std::string& name, int except) const;
};

// Why a change of part of an array formula is refused.
extern const char kArrayPartRefusal[];

// One update of the book, one step of its history, for the scope's life.
struct UpdateScope {
    Workbook::Impl& I;
    explicit UpdateScope(Workbook::Impl& i) : I(i) { I.Begin(); }
    ~UpdateScope() { I.End(); }
};

// Whether the cell is inside the sheet's size: none past it is written.
inline bool OnSheet(int32_t col, int32_t row) {
    return col >= 0 && row >= 0 && col < kSheetColumns && row < kSheetRows;
}

} // namespace platform::sheet
