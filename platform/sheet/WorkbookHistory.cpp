// The book's history: every change between the outermost BeginUpdate and
// EndUpdate is one step; a cell is recorded as it was and became, a
// structural change as the sheet (or the book's list of sheets) it
// replaced. Undo and redo apply a step backwards or forwards.
#include "platform/sheet/WorkbookImpl.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::sheet {

void Workbook::Impl::End() {
    if (--UpdateDepth > 0) return;
    // A cut waits for its paste only while nothing else changes, as a
    // spreadsheet forgets a cut on the next edit.
    if (!Open.empty() && Copied.Cut) Copied = {};
    if (!Open.empty()) {
        if (!Loading) {
            Undo.push_back(std::move(Open));
            Redo.clear();
        }
        Open.clear();
        Modified = true;
    }
    if (Loading) return;
    Recalculate();
    Flush();
}

void Workbook::Impl::WriteCell(int sheet, int32_t col, int32_t row, const CellData& after, bool value) {
    SheetData& s = S(sheet);
    const CellData* cur = s.Find(col, row);
    CellData before = cur ? *cur : CellData{};
    if (before.SameContent(after)) return;
    s.Put(col, row, after);
    if (!Loading) {
        Record r{RecordKind::Cell, {sheet, col, row, std::move(before), after}, {}, {}};
        Open.push_back(std::move(r));
    }
    if (value) Engine.CellChanged(sheet, col, row);
    Note({value ? WorkbookChange::CellsChanged : WorkbookChange::FormatChanged, sheet, {col, row, col, row}});
}

SheetData& Workbook::Impl::BeginSheetChange(int sheet) {
    S(sheet);
    auto before = Sheets[size_t(sheet)];
    Sheets[size_t(sheet)] = std::make_shared<SheetData>(*before);
    if (!Loading) {
        Record r{RecordKind::Sheet, {}, {sheet, before, Sheets[size_t(sheet)], {}, {}}, {}};
        Open.push_back(std::move(r));
    }
    return *Sheets[size_t(sheet)];
}

void Workbook::Impl::EndSheetChange(const WorkbookChange& redo, const WorkbookChange& undo, bool values) {
    if (!Loading && !Open.empty() && Open.back().Kind == RecordKind::Sheet) {
        Open.back().Sheet.RedoNote = redo;
        Open.back().Sheet.UndoNote = undo;
    }
    // Rows and columns moved: every formula is read and computed anew.
    if (values) Engine.Invalidate();
    Note(redo);
}

void Workbook::Impl::BookChange(const std::function<void()>& change) {
    BookRecord b{Sheets, {}, Active, 0};
    change();
    b.After = Sheets;
    b.ActiveAfter = Active;
    if (!Loading) Open.push_back(Record{RecordKind::Book, {}, {}, std::move(b)});
    Engine.Invalidate();
}

void Workbook::Impl::ApplyStep(Step& step, bool undo) {
    Begin();
    auto apply = [&](Record& r) {
        if (r.Kind == RecordKind::Cell) {
            auto& c = r.Cell;
            if (c.Sheet >= int(Sheets.size())) return;
            const CellData& d = undo ? c.Before : c.After;
            S(c.Sheet).Put(c.Col, c.Row, d);
            Engine.CellChanged(c.Sheet, c.Col, c.Row);
            bool value = !(c.Before.SameValue(c.After));
            Note({value ? WorkbookChange::CellsChanged : WorkbookChange::FormatChanged, c.Sheet,
                  {c.Col, c.Row, c.Col, c.Row}});
        } else if (r.Kind == RecordKind::Arrays) {
            auto& s = r.Sheet;
            if (s.Sheet >= int(Sheets.size())) return;
            SheetData& sheet = S(s.Sheet);
            sheet.Arrays = (undo ? s.Before : s.After)->Arrays;
            for (const auto* side : {&s.Before->Arrays, &s.After->Arrays})
                for (const CellRange& a : *side)
                    for (int32_t row = a.Top; row <= a.Bottom; ++row)
                        for (int32_t col = a.Left; col <= a.Right; ++col) Engine.CellChanged(s.Sheet, col, row);
        } else if (r.Kind == RecordKind::Sheet) {
            auto& s = r.Sheet;
            const auto& target = undo ? s.Before : s.After;
            Sheets[size_t(s.Sheet)] = target;
            Engine.Invalidate();
            Note(undo ? s.UndoNote : s.RedoNote);
        } else if (r.Kind == RecordKind::Comment || r.Kind == RecordKind::Size) {
            const SideRecord& side = *r.Side;
            if (side.Sheet >= int(Sheets.size())) return;
            if (r.Kind == RecordKind::Comment)
                PutComment(side.Sheet, side.Col, side.Row, undo ? side.Before : side.After);
            else
                PutSectionSize(side.Sheet, side.Column, side.Column ? side.Col : side.Row,
                               undo ? side.SizeBefore : side.SizeAfter);
        } else if (r.Kind == RecordKind::Names) {
            Names.Replace(undo ? r.NamesBefore : r.NamesAfter);
            Engine.Invalidate();
        } else {  // RecordKind::Book
            auto& b = r.Book;
            int oldActive = Active;
            Sheets = undo ? b.Before : b.After;
            Active = undo ? b.ActiveBefore : b.ActiveAfter;
            Engine.Invalidate();
            Note({WorkbookChange::SheetsChanged, Active, {}});
            if (Active != oldActive) Note({WorkbookChange::SheetSwitched, Active, {}});
        }
    };
    if (undo)
        for (auto it = step.rbegin(); it != step.rend(); ++it) apply(*it);
    else
        for (auto& r : step) apply(r);
    Modified = true;
    --UpdateDepth;
    if (UpdateDepth == 0) {
        Recalculate();
        Flush();
    }
}

void Workbook::Impl::WriteRewrites(const FormulaRewrites& rewrites) {
    for (const auto& [sheet, col, row, d] : rewrites) WriteCell(sheet, col, row, d, true);
}

void Workbook::BeginUpdate() { P->Begin(); }
void Workbook::EndUpdate() {
    if (P->UpdateDepth > 0) P->End();
}
bool Workbook::CanUndo() const { return !P->Undo.empty(); }
bool Workbook::CanRedo() const { return !P->Redo.empty(); }

bool Workbook::Undo() {
    if (P->Undo.empty() || P->UpdateDepth > 0) return false;
    Impl::Step step = std::move(P->Undo.back());
    P->Undo.pop_back();
    P->ApplyStep(step, true);
    P->Redo.push_back(std::move(step));
    return true;
}

bool Workbook::Redo() {
    if (P->Redo.empty() || P->UpdateDepth > 0) return false;
    Impl::Step step = std::move(P->Redo.back());
    P->Redo.pop_back();
    P->ApplyStep(step, false);
    P->Undo.push_back(std::move(step));
    return true;
}

void Workbook::ClearHistory() {
    P->Undo.clear();
    P->Redo.clear();
}

} // namespace platform::sheet
