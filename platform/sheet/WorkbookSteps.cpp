// The book recording its changes in its history (BookHistory) and applying
// a step of it backwards or forwards.
#include "platform/sheet/WorkbookImpl.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform::sheet {

// Nothing below the first line runs until Leave reports the outermost update closed, so nested
// updates make one undo step and one recalculation.
void Workbook::Impl::End() {
    if (!History.Leave()) return;
    // A cut waits for its paste only while nothing else changes, as a
    // spreadsheet forgets a cut on the next edit.
    if (History.Recorded() && Copied.Cut) Copied = {};
    if (History.Recorded()) {
        if (Loading)
            History.Drop();
        else
            History.Close();
        Modified = true;
    }
    if (Loading) return;
    // Values are computed before the flush, so that whoever is told of the change reads finished
    // results.
    Recalculate();
    Flush();
}

void Workbook::Impl::WriteCell(int sheet, int32_t col, int32_t row, const CellData& after, bool value) {
    SheetData& s = S(sheet);
    const CellData* cur = s.Find(col, row);
    // Copied out because Put may overwrite the cell `cur` points at, and the history needs the old
    // content. A cell not yet stored counts as an empty CellData.
    CellData before = cur ? *cur : CellData{};
    // Writing what is already there leaves no undo record and sends no notice.
    if (before.SameContent(after)) return;
    s.Put(col, row, after);
    if (!Loading) History.Add(BookHistory::OfCell(sheet, col, row, std::move(before), after));
    // `value` is the caller's word that more than the format changed; without it the engine is not
    // told and the notice is FormatChanged.
    if (value) Engine.CellChanged(sheet, col, row);
    Note({value ? WorkbookChange::CellsChanged : WorkbookChange::FormatChanged, sheet, {col, row, col, row}});
}

SheetData& Workbook::Impl::BeginSheetChange(int sheet) {
    S(sheet);
    auto before = Sheets[size_t(sheet)];
    // The list gets a copy to edit while the old object stays as the state for undo. The record
    // holds the same pointer as the list, so what the caller then writes through the returned
    // reference becomes part of the redo state.
    Sheets[size_t(sheet)] = std::make_shared<SheetData>(*before);
    if (!Loading) History.Add(BookHistory::OfSheet(sheet, before, Sheets[size_t(sheet)]));
    return *Sheets[size_t(sheet)];
}

void Workbook::Impl::EndSheetChange(const WorkbookChange& redo, const WorkbookChange& undo, bool values) {
    BookHistory::Record* last = Loading ? nullptr : History.Last();
    // The notices belong to the record BeginSheetChange added, so that record must still be the
    // last one when this runs.
    if (last && last->Kind == BookHistory::RecordKind::Sheet) {
        last->Sheet.RedoNote = redo;
        last->Sheet.UndoNote = undo;
    }
    // Rows and columns moved: every formula is read and computed anew.
    if (values) Engine.Invalidate();
    Note(redo);
}

void Workbook::Impl::BookChange(const std::function<void()>& change) {
    // This copies the list of pointers, not the sheets. `change` has to replace a sheet's object
    // instead of editing it, or the edit would show in the Before state too.
    BookHistory::BookRecord b{Sheets, {}, Active, 0};
    change();
    b.After = Sheets;
    b.ActiveAfter = Active;
    if (!Loading) History.Add(BookHistory::OfBook(std::move(b)));
    Engine.Invalidate();
}

void Workbook::Impl::ApplyStep(BookHistory::Step& step, bool undo) {
    using RecordKind = BookHistory::RecordKind;
    Begin();
    auto apply = [&](BookHistory::Record& r) {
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
            // Cells of both the old and the new ranges are marked, since a cell that leaves an
            // array needs computing again just as one that joins it.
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
            const BookHistory::SideRecord& side = *r.Side;
            if (side.Sheet >= int(Sheets.size())) return;
            if (r.Kind == RecordKind::Comment)
                PutComment(side.Sheet, side.Col, side.Row, undo ? side.Before : side.After,
                           undo ? side.AuthorBefore : side.AuthorAfter);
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
    // Later records rest on earlier ones, so undo runs backwards: a cell written from 1 to 2 and
    // then from 2 to 3 is put back to 2, then to 1. Running forwards would end at 2.
    if (undo)
        for (auto it = step.rbegin(); it != step.rend(); ++it) apply(*it);
    else
        for (auto& r : step) apply(r);
    Modified = true;
    // Leave is called directly instead of End, so replaying a step neither closes a new one in the
    // history nor drops a cut waiting for its paste.
    if (History.Leave()) {
        Recalculate();
        Flush();
    }
}

void Workbook::Impl::WriteRewrites(const FormulaRewrites& rewrites) {
    // Going through WriteCell records the rewritten formulas for undo and, with `value` set, has
    // the engine take them up.
    for (const auto& [sheet, col, row, d] : rewrites) WriteCell(sheet, col, row, d, true);
}

void Workbook::BeginUpdate() { P->Begin(); }
void Workbook::EndUpdate() {
    // An EndUpdate with no update open is ignored.
    if (P->History.Updating()) P->End();
}
bool Workbook::CanUndo() const { return P->History.CanUndo(); }
bool Workbook::CanRedo() const { return P->History.CanRedo(); }

bool Workbook::Undo() {
    // The history chooses the step and ApplyStep plays it with the old states; Redo takes the same
    // path with the new ones.
    return P->History.Undo([this](BookHistory::Step& step) { P->ApplyStep(step, true); });
}

bool Workbook::Redo() {
    return P->History.Redo([this](BookHistory::Step& step) { P->ApplyStep(step, false); });
}

void Workbook::ClearHistory() { P->History.Clear(); }

} // namespace platform::sheet
