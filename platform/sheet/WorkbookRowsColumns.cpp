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

// Whether putting in `count` rows (columns) at `first` (taking them out
// when negative) would split an array formula: an insert inside one, a
// delete of part of one.
bool SplitsArray(const SheetData& s, bool rows, int32_t first, int32_t count) {
    const int32_t last = first - count - 1;
    for (const CellRange& a : s.Arrays) {
        const int32_t lo = rows ? a.Top : a.Left, hi = rows ? a.Bottom : a.Right;
        if (count > 0 && first > lo && first <= hi) return true;
        if (count < 0 && !(hi < first || lo > last) && !(lo >= first && hi <= last)) return true;
    }
    return false;
}

// Arrays move whole with their cells; those deleted whole go.
void MoveArrays(std::vector<CellRange>& arrays, bool rows, int32_t first, int32_t count) {
    std::vector<CellRange> out;
    const int32_t last = first - count - 1;
    for (CellRange a : arrays) {
        int32_t& lo = rows ? a.Top : a.Left;
        int32_t& hi = rows ? a.Bottom : a.Right;
        if (count < 0 && lo >= first && hi <= last) continue;
        if ((count > 0 && lo >= first) || (count < 0 && lo > last)) lo += count, hi += count;
        if (hi >= (rows ? kSheetRows : kSheetColumns)) continue;
        out.push_back(a);
    }
    arrays = std::move(out);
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
    if (SplitsArray(P->S(sheet), true, first, count)) {
        if (reason) *reason = kArrayPartRefusal;
        return false;
    }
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
    MoveArrays(s.Arrays, true, first, count);
    DropPastEnd(s, true);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, true, first, count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsInserted, sheet, r}, {WorkbookChange::RowsDeleted, sheet, r}, true);
    P->FollowNamesShift({sheet, true, first, count});
    P->WriteRewrites(elsewhere);
    return true;
}

void Workbook::DeleteRows(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0 || SplitsArray(P->S(sheet), true, first, -count)) return;
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    WriteOutForms(s);
    s.ShiftRows(first, -count);
    MoveMerges(s.Merges, true, first, -count);
    MoveArrays(s.Arrays, true, first, -count);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, true, first, -count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsDeleted, sheet, r}, {WorkbookChange::RowsInserted, sheet, r}, true);
    P->FollowNamesShift({sheet, true, first, -count});
    P->WriteRewrites(elsewhere);
}

bool Workbook::InsertColumns(int sheet, int32_t first, int32_t count, std::string* reason) {
    if (reason) reason->clear();
    if (first < 0 || count <= 0) return false;
    if (SplitsArray(P->S(sheet), false, first, count)) {
        if (reason) *reason = kArrayPartRefusal;
        return false;
    }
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
    MoveArrays(s.Arrays, false, first, count);
    DropPastEnd(s, false);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, false, first, count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsInserted, sheet, r}, {WorkbookChange::ColumnsDeleted, sheet, r}, true);
    P->FollowNamesShift({sheet, false, first, count});
    P->WriteRewrites(elsewhere);
    return true;
}

void Workbook::DeleteColumns(int sheet, int32_t first, int32_t count) {
    if (first < 0 || count <= 0 || SplitsArray(P->S(sheet), false, first, -count)) return;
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
    MoveArrays(s.Arrays, false, first, -count);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, false, first, -count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsDeleted, sheet, r}, {WorkbookChange::ColumnsInserted, sheet, r}, true);
    P->FollowNamesShift({sheet, false, first, -count});
    P->WriteRewrites(elsewhere);
}

} // namespace platform::sheet
