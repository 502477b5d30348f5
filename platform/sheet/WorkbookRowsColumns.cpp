// Rows and columns put in and taken out: cells, styles and merges move,
// formulas on every sheet follow the cells they name, and an insert that
// would push a cell holding something past the sheet's end is refused.
// Each is one step of the history, recorded as the sheet it replaced.
#include "platform/sheet/WorkbookImpl.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet {

namespace {

// Why inserting `count` rows (columns) at `first` must be refused: a cell
// holding something would be pushed past the sheet's end. Empty when it may
// go ahead (styles of empty cells pushed off are dropped, as a spreadsheet
// drops them).
std::string InsertRefusal(const SheetData& s, bool rows, int32_t first, int32_t count) {
    const int32_t size = rows ? kSheetRows : kSheetColumns;
    const char* what = rows ? "row" : "column";
    if (first >= size) return std::string("There is no ") + what + " " + (rows ? std::to_string(first + 1) : ColumnName(first)) +
                              ": the sheet ends at " + (rows ? std::to_string(size) : ColumnName(size - 1)) + ".";
    // Everything from here on is pushed off.
    const int32_t from = std::max<int64_t>(first, int64_t(size) - count);
    int32_t col = -1, row = -1;
    for (auto it = rows ? s.Rows.lower_bound(from) : s.Rows.begin(); it != s.Rows.end() && col < 0; ++it)
        for (const auto& [c, d] : it->second)
            if (d.Kind != CellKind::Empty && (rows || c >= from)) {
                col = c, row = it->first;
                break;
            }
    if (col < 0) return {};
    const std::string n = std::to_string(count);
    return "Inserting " + n + (rows ? (count == 1 ? " row" : " rows") : (count == 1 ? " column" : " columns")) +
           " would push " + CellName(col, row) + " and what follows it past the sheet's last " + what + " (" +
           (rows ? std::to_string(size) : ColumnName(size - 1)) +
           "). Nothing was inserted: clear or delete the cells at the sheet's end first.";
}

// After an insert: styles of empty cells pushed past the end are dropped,
// merges cut at it.
void DropPastEnd(SheetData& s, bool rows) {
    if (rows) {
        s.Rows.erase(s.Rows.lower_bound(kSheetRows), s.Rows.end());
    } else {
        s.Rows.EraseIf([](auto& r) {
            auto& row = r.second;
            while (!row.empty() && row.back().first >= kSheetColumns) row.pop_back();
            return row.empty();
        });
    }
    std::vector<CellRange> kept;
    for (CellRange m : s.Merges) {
        int32_t& hi = rows ? m.Bottom : m.Right;
        int32_t lo = rows ? m.Top : m.Left;
        const int32_t last = (rows ? kSheetRows : kSheetColumns) - 1;
        if (lo > last) continue;
        hi = std::min(hi, last);
        if (m.Left == m.Right && m.Top == m.Bottom) continue;
        kept.push_back(m);
    }
    s.Merges = std::move(kept);
}

// Sizes from `first` on move by `count`; those of deleted rows or columns,
// and those pushed past the sheet's end, are dropped.
void MoveSizes(std::map<int32_t, int32_t>& sizes, int32_t first, int32_t count, int32_t end) {
    std::map<int32_t, int32_t> moved;
    for (const auto& [i, px] : sizes) {
        if (i < first) {
            moved.emplace(i, px);
        } else if (count > 0 || i >= first - count) {
            const int64_t to = int64_t(i) + count;
            if (to < end) moved.emplace(int32_t(to), px);
        }
    }
    sizes = std::move(moved);
}

// Comments move with their cells; those of deleted cells, and those pushed
// past the sheet's end, are dropped.
void MoveComments(std::map<std::pair<int32_t, int32_t>, std::string>& comments, bool rows, int32_t first, int32_t count) {
    std::map<std::pair<int32_t, int32_t>, std::string> moved;
    for (auto& [at, text] : comments) {
        const int32_t i = rows ? at.first : at.second;
        int64_t to = i;
        if (i >= first) {
            if (count < 0 && i < first - count) continue;
            to = int64_t(i) + count;
        }
        if (to >= (rows ? kSheetRows : kSheetColumns)) continue;
        moved.emplace(rows ? std::make_pair(int32_t(to), at.second) : std::make_pair(at.first, int32_t(to)), std::move(text));
    }
    comments = std::move(moved);
}

void MoveMerges(std::vector<CellRange>& merges, bool rows, int32_t first, int32_t count) {
    std::vector<CellRange> out;
    for (CellRange m : merges) {
        int32_t& lo = rows ? m.Top : m.Left;
        int32_t& hi = rows ? m.Bottom : m.Right;
        if (count > 0) {
            if (lo >= first) lo += count;
            if (hi >= first) hi += count;
        } else {
            int32_t last = first - count - 1;
            auto map = [&](int32_t v) { return v < first ? v : v > last ? v + count : first; };
            int32_t nlo = map(lo), nhi = hi > last ? hi + count : (hi >= first ? first - 1 : hi);
            if (lo >= first && lo <= last) nlo = first;
            lo = nlo;
            hi = nhi;
            if (hi < lo) continue;
        }
        if (m.Left == m.Right && m.Top == m.Bottom) continue;
        out.push_back(m);
    }
    merges = std::move(out);
}

// Before a sheet's cells move (rows or columns put in or taken out), its
// formulas sharing a form take their own letters: a form is written out
// for the place its cell stands at.
void WriteOutForms(SheetData& s) {
    for (auto& [r, cells] : s.Rows)
        for (auto& [c, d] : cells)
            if (d.SharesForm()) d.SetInput(d.InputAt(c, r));
}

} // namespace

bool Workbook::InsertRows(int sheet, int32_t first, int32_t count, std::string* reason) {
    if (reason) reason->clear();
    if (first < 0 || count <= 0) return false;
    if (std::string why = InsertRefusal(P->S(sheet), true, first, count); !why.empty()) {
        if (reason) *reason = why;
        return false;
    }
    count = std::min(count, kSheetRows - first);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    WriteOutForms(s);
    s.ShiftRows(first, count);
    MoveMerges(s.Merges, true, first, count);
    MoveSizes(s.RowHeights, first, count, kSheetRows);
    MoveComments(s.Comments, true, first, count);
    DropPastEnd(s, true);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, true, first, count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsInserted, sheet, r}, {WorkbookChange::RowsDeleted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
    return true;
}

void Workbook::DeleteRows(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0) return;
    P->S(sheet);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    WriteOutForms(s);
    s.ShiftRows(first, -count);
    MoveMerges(s.Merges, true, first, -count);
    MoveSizes(s.RowHeights, first, -count, kSheetRows);
    MoveComments(s.Comments, true, first, -count);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, true, first, -count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsDeleted, sheet, r}, {WorkbookChange::RowsInserted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
}

bool Workbook::InsertColumns(int sheet, int32_t first, int32_t count, std::string* reason) {
    if (reason) reason->clear();
    if (first < 0 || count <= 0) return false;
    if (std::string why = InsertRefusal(P->S(sheet), false, first, count); !why.empty()) {
        if (reason) *reason = why;
        return false;
    }
    count = std::min(count, kSheetColumns - first);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    WriteOutForms(s);
    for (auto& [r, cells] : s.Rows)
        for (auto& c : cells)
            if (c.first >= first) c.first += count;
    MoveMerges(s.Merges, false, first, count);
    MoveSizes(s.ColumnWidths, first, count, kSheetColumns);
    MoveComments(s.Comments, false, first, count);
    DropPastEnd(s, false);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, false, first, count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsInserted, sheet, r}, {WorkbookChange::ColumnsDeleted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
    return true;
}

void Workbook::DeleteColumns(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0) return;
    P->S(sheet);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    WriteOutForms(s);
    s.Rows.EraseIf([&](auto& r) {
        auto& row = r.second;
        row.erase(std::remove_if(row.begin(), row.end(),
                                 [&](const auto& c) { return c.first >= first && c.first - first < count; }),
                  row.end());
        for (auto& c : row)
            if (c.first >= first) c.first -= count;
        return row.empty();
    });
    MoveMerges(s.Merges, false, first, -count);
    MoveSizes(s.ColumnWidths, first, -count, kSheetColumns);
    MoveComments(s.Comments, false, first, -count);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, false, first, -count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsDeleted, sheet, r}, {WorkbookChange::ColumnsInserted, sheet, r}, true);
    P->WriteRewrites(elsewhere);
}

namespace {

int32_t SizeAt(const std::map<int32_t, int32_t>& sizes, int32_t i) {
    const auto it = sizes.find(i);
    return it == sizes.end() ? 0 : it->second;
}

void PutSize(std::map<int32_t, int32_t>& sizes, int32_t i, int32_t pixels, int32_t most) {
    if (pixels <= 0)
        sizes.erase(i);
    else
        sizes[i] = std::min(pixels, most);
}

} // namespace

int32_t Workbook::ColumnWidth(int sheet, int32_t col) const {
    const SheetData* s = P->CS(sheet);
    return s ? SizeAt(s->ColumnWidths, col) : 0;
}

int32_t Workbook::RowHeight(int sheet, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    return s ? SizeAt(s->RowHeights, row) : 0;
}

void Workbook::SetColumnWidth(int sheet, int32_t col, int32_t pixels) {
    if (col < 0 || col >= kSheetColumns || !P->CS(sheet) || ColumnWidth(sheet, col) == std::max(0, pixels)) return;
    PutSize(P->S(sheet).ColumnWidths, col, pixels, kMaxColumnWidth);
    if (!P->Loading) P->Modified = true;
}

void Workbook::SetRowHeight(int sheet, int32_t row, int32_t pixels) {
    if (row < 0 || row >= kSheetRows || !P->CS(sheet) || RowHeight(sheet, row) == std::max(0, pixels)) return;
    PutSize(P->S(sheet).RowHeights, row, pixels, kMaxRowHeight);
    if (!P->Loading) P->Modified = true;
}

SectionSizes Workbook::ColumnWidths(int sheet) const {
    const SheetData* s = P->CS(sheet);
    return s ? SectionSizes(s->ColumnWidths.begin(), s->ColumnWidths.end()) : SectionSizes();
}

SectionSizes Workbook::RowHeights(int sheet) const {
    const SheetData* s = P->CS(sheet);
    return s ? SectionSizes(s->RowHeights.begin(), s->RowHeights.end()) : SectionSizes();
}

std::string Workbook::GetCellComment(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    if (!s) return {};
    const auto it = s->Comments.find({row, col});
    return it == s->Comments.end() ? std::string() : it->second;
}

bool Workbook::HasCellComment(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    return s && !s->Comments.empty() && s->Comments.count({row, col});
}

void Workbook::SetCellComment(int sheet, int32_t col, int32_t row, const std::string& text) {
    if (!OnSheet(col, row) || !P->CS(sheet) || GetCellComment(sheet, col, row) == text) return;
    UpdateScope update(*P);
    auto& comments = P->S(sheet).Comments;
    if (text.empty())
        comments.erase({row, col});
    else
        comments[{row, col}] = text;
    if (!P->Loading) P->Modified = true;
    P->Note(WorkbookChange{WorkbookChange::FormatChanged, sheet, CellRange{col, row, col, row}});
}

} // namespace platform::sheet
