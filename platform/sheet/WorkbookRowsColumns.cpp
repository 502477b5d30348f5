// Rows and columns put in and taken out: cells, styles and merges move,
// formulas on every sheet follow the cells they name, and an insert that
// would push a cell holding something past the sheet's end is refused.
// Each is one step of the history, recorded as the sheet it replaced.
#include "platform/sheet/WorkbookImpl.h"
#include "platform/core/CodePage.h"
#include "platform/sheet/files/FormulaDialects.h"
#include "platform/sheet/formula/FormulaCollation.h"
#include "platform/sheet/formula/FormulaEval.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string_view>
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

namespace {

// How many cells an insert gives formats at most: past that the new rows
// (columns) stay plain, the work bounded by what the sheet holds.
constexpr size_t kMostFormattedInserts = size_t(1) << 20;

// Inserted rows (columns) take the formats of the row above (the column to
// the left), as a spreadsheet gives them: an amount typed into a new row of
// a budget shows as its neighbours do. Merges are not copied.
void FormatInserted(Workbook::Impl& p, int sheet, bool rows, int32_t first, int32_t count) {
    if (first <= 0 || count <= 0) return;
    const SheetData& s = p.S(sheet);
    std::vector<std::pair<int32_t, uint32_t>> styled;  // (the other coordinate, style)
    if (rows) {
        if (auto row = s.Rows.find(first - 1); row != s.Rows.end())
            for (const auto& [c, d] : row->second)
                if (d.Style != 0) styled.emplace_back(c, d.Style);
    } else {
        for (const auto& [r, cells] : s.Rows)
            if (const CellData* d = s.Find(first - 1, r); d && d->Style != 0) styled.emplace_back(r, d->Style);
    }
    if (styled.empty() || styled.size() * size_t(count) > kMostFormattedInserts) return;
    for (int32_t k = first; k < first + count; ++k)
        for (const auto& [other, style] : styled) {
            CellData d;
            d.Style = style;
            p.WriteCell(sheet, rows ? other : k, rows ? k : other, d, false);
        }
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
    MoveSizes(s.RowHeights, first, count, kSheetRows);
    s.View.Move(true, first, count);
    MoveComments(s.Comments, true, first, count);
    MoveComments(s.CommentAuthors, true, first, count);
    MoveConditions(s.Conditions, true, first, count);
    MoveTables(s.Tables, true, first, count);
    MoveValidations(s.Validations, true, first, count);
    DropPastEnd(s, true);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, true, first, count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsInserted, sheet, r}, {WorkbookChange::RowsDeleted, sheet, r}, true);
    if (auto names = P->Names.FollowShift({sheet, true, first, count})) P->SetNames(std::move(*names));
    P->FollowRulesElsewhere({sheet, true, first, count});
    P->WriteRewrites(elsewhere);
    FormatInserted(*P, sheet, true, first, count);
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
    MoveSizes(s.RowHeights, first, -count, kSheetRows);
    s.View.Move(true, first, -count);
    MoveComments(s.Comments, true, first, -count);
    MoveComments(s.CommentAuthors, true, first, -count);
    MoveConditions(s.Conditions, true, first, -count);
    MoveTables(s.Tables, true, first, -count);
    MoveValidations(s.Validations, true, first, -count);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, true, first, -count}, s);
    CellRange r{0, first, 16383, first + count - 1};
    P->EndSheetChange({WorkbookChange::RowsDeleted, sheet, r}, {WorkbookChange::RowsInserted, sheet, r}, true);
    if (auto names = P->Names.FollowShift({sheet, true, first, -count})) P->SetNames(std::move(*names));
    P->FollowRulesElsewhere({sheet, true, first, -count});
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
    MoveSizes(s.ColumnWidths, first, count, kSheetColumns);
    s.View.Move(false, first, count);
    MoveComments(s.Comments, false, first, count);
    MoveComments(s.CommentAuthors, false, first, count);
    MoveConditions(s.Conditions, false, first, count);
    MoveTables(s.Tables, false, first, count);
    // Columns put in inside a table show the names it gave them in its
    // header row, as its columns are named by their header cells.
    for (const SheetTable& t : s.Tables.List)
        if (t.HeaderRows > 0 && t.Range.Left < first && first + count - 1 <= t.Range.Right)
            for (int32_t c = first; c < first + count; ++c) {
                CellData& d = s.Get(c, t.Range.Top);
                d.Kind = CellKind::Text;
                d.SetInput(t.Columns[size_t(c - t.Range.Left)].Name);
            }
    MoveValidations(s.Validations, false, first, count);
    DropPastEnd(s, false);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, false, first, count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsInserted, sheet, r}, {WorkbookChange::ColumnsDeleted, sheet, r}, true);
    if (auto names = P->Names.FollowShift({sheet, false, first, count})) P->SetNames(std::move(*names));
    P->FollowRulesElsewhere({sheet, false, first, count});
    P->WriteRewrites(elsewhere);
    FormatInserted(*P, sheet, false, first, count);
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
    MoveSizes(s.ColumnWidths, first, -count, kSheetColumns);
    s.View.Move(false, first, -count);
    MoveComments(s.Comments, false, first, -count);
    MoveComments(s.CommentAuthors, false, first, -count);
    MoveConditions(s.Conditions, false, first, -count);
    MoveTables(s.Tables, false, first, -count);
    MoveValidations(s.Validations, false, first, -count);
    auto elsewhere = FollowReferences(P->Sheets, {sheet, false, first, -count}, s);
    CellRange r{first, 0, first + count - 1, 1048575};
    P->EndSheetChange({WorkbookChange::ColumnsDeleted, sheet, r}, {WorkbookChange::ColumnsInserted, sheet, r}, true);
    if (auto names = P->Names.FollowShift({sheet, false, first, -count})) P->SetNames(std::move(*names));
    P->FollowRulesElsewhere({sheet, false, first, -count});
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

void Workbook::Impl::PutSectionSize(int sheet, bool column, int32_t index, int32_t pixels) {
    SheetData& s = S(sheet);
    PutSize(column ? s.ColumnWidths : s.RowHeights, index, pixels, column ? kMaxColumnWidth : kMaxRowHeight);
    // The grid reads the sizes again when told the format of their cells changed.
    Note({WorkbookChange::FormatChanged, sheet,
          column ? CellRange{index, 0, index, 0} : CellRange{0, index, 0, index}});
}

void Workbook::Impl::WriteSize(int sheet, bool column, int32_t index, int32_t pixels) {
    const SheetData& s = S(sheet);
    const int32_t before = SizeAt(column ? s.ColumnWidths : s.RowHeights, index);
    const int32_t after = pixels <= 0 ? 0 : std::min(pixels, column ? kMaxColumnWidth : kMaxRowHeight);
    if (before == after) return;
    UpdateScope u(*this);
    PutSectionSize(sheet, column, index, after);
    if (Loading) return;
    BookHistory::SideRecord side;
    side.Sheet = sheet;
    (column ? side.Col : side.Row) = index;
    side.Column = column;
    side.SizeBefore = before;
    side.SizeAfter = after;
    History.Add(BookHistory::OfSize(std::move(side)));
}

void Workbook::Impl::PutComment(int sheet, int32_t col, int32_t row, const std::string& text, const std::string& author) {
    auto& comments = S(sheet).Comments;
    auto& authors = S(sheet).CommentAuthors;
    if (text.empty())
        comments.erase({row, col}), authors.erase({row, col});
    else
        comments[{row, col}] = text;
    if (!text.empty() && !author.empty())
        authors[{row, col}] = author;
    else
        authors.erase({row, col});
    Note(WorkbookChange{WorkbookChange::FormatChanged, sheet, CellRange{col, row, col, row}});
}

void Workbook::Impl::WriteComment(int sheet, int32_t col, int32_t row, const std::string& text, const std::string& author) {
    const auto& comments = S(sheet).Comments;
    const auto& authors = S(sheet).CommentAuthors;
    const auto it = comments.find({row, col});
    const auto by = authors.find({row, col});
    std::string before = it == comments.end() ? std::string() : it->second;
    std::string authorBefore = by == authors.end() ? std::string() : by->second;
    const std::string authorAfter = text.empty() ? std::string() : author;
    if (before == text && authorBefore == authorAfter) return;
    PutComment(sheet, col, row, text, authorAfter);
    if (Loading) return;
    BookHistory::SideRecord side;
    side.Sheet = sheet;
    side.Col = col;
    side.Row = row;
    side.Before = std::move(before);
    side.After = text;
    side.AuthorBefore = std::move(authorBefore);
    side.AuthorAfter = authorAfter;
    History.Add(BookHistory::OfComment(std::move(side)));
}

void Workbook::SetColumnWidth(int sheet, int32_t col, int32_t pixels) {
    if (col < 0 || col >= kSheetColumns || !P->CS(sheet)) return;
    P->WriteSize(sheet, true, col, pixels);
}

void Workbook::SetRowHeight(int sheet, int32_t row, int32_t pixels) {
    if (row < 0 || row >= kSheetRows || !P->CS(sheet)) return;
    P->WriteSize(sheet, false, row, pixels);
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
        comments.erase({row, col}), P->S(sheet).CommentAuthors.erase({row, col});
    else
        comments[{row, col}] = text;
    if (!P->Loading) P->Modified = true;
    P->Note(WorkbookChange{WorkbookChange::FormatChanged, sheet, CellRange{col, row, col, row}});
}

namespace {

// The value of attribute `name` in a tag of kept XML (no entities).
std::string KeptAttr(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const size_t at = tag.find(key);
    if (at == std::string_view::npos) return {};
    const size_t from = at + key.size(), to = tag.find('"', from);
    return to == std::string_view::npos ? std::string() : std::string(tag.substr(from, to - from));
}

// "FFRRGGBB" as 0xRRGGBB; -1 for anything else.
int32_t KeptColour(const std::string& argb) {
    if (argb.size() != 8) return -1;
    char* end = nullptr;
    const unsigned long v = std::strtoul(argb.c_str(), &end, 16);
    return end == argb.c_str() + 8 ? int32_t(v & 0xFFFFFF) : -1;
}

// A rule's formula as the formulas read it (without the prefixes files
// give newer functions).
std::string RuleFormulaText(const std::string& text) { return files::FormulaAsTyped(text); }

// A cell's value as the rules read it.
formula::Value RuleCellValue(const CellData& d) {
    switch (d.Kind) {
    case CellKind::Number: return formula::Value::Number(d.Value());
    case CellKind::Boolean: return formula::Value::Boolean(d.Value() != 0);
    case CellKind::Text: return formula::Value::Str(std::string(d.OwnInput().View()));
    case CellKind::Formula:
        switch (d.ResultType) {
        case ResultKind::Number: return formula::Value::Number(d.Value());
        case ResultKind::Boolean: return formula::Value::Boolean(d.Value() != 0);
        case ResultKind::Text: return formula::Value::Str(std::string(d.Result().View()));
        case ResultKind::Error: {
            formula::Error e = formula::Error::Value;
            formula::ParseErrorText(d.Result().View(), e);
            return formula::Value::Fail(e);
        }
        }
        break;
    default: break;
    }
    return formula::Value();
}

// A cell's value against a rule's: negative, 0 or positive, or kApart where
// they do not compare (a number and a text, an error).
constexpr int kApart = 2;
int RuleCompare(const formula::Value& a, const formula::Value& b) {
    const bool na = a.IsNumber() || a.IsBoolean(), nb = b.IsNumber() || b.IsBoolean();
    if (na && nb) return a.Num < b.Num ? -1 : a.Num > b.Num ? 1 : 0;
    if (a.IsText() && b.IsText()) {
        if (formula::SheetNameKey(a.Text) == formula::SheetNameKey(b.Text)) return 0;
        const int c = formula::CompareTexts(a.Text, b.Text);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return kApart;
}

// What a rule's formula reads: the cells as last computed, within a budget
// of its own for each cell it is worked out for, so that a rule over a
// long range keeps painting quick.
class RuleContext final : public formula::Context {
public:
    RuleContext(const std::vector<std::shared_ptr<SheetData>>& sheets, const formula::SheetNames& names)
        : Book(sheets), Names(names) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        NowSerial = 25569.0 + double(timegm(&local)) / 86400.0;
    }
    int S = 0;
    int32_t C = 0, R = 0;
    uint64_t Left = 0;
    bool Out = false;
    int Sheet() const override { return S; }
    int32_t Col() const override { return C; }
    int32_t Row() const override { return R; }
    formula::Value CellValue(int sheet, int32_t col, int32_t row) override {
        if (!Charge(1)) return formula::Value::Fail(formula::Error::Calc);
        if (sheet < 0 || sheet >= int(Book.size())) return formula::Value::Fail(formula::Error::Ref);
        const CellData* d = Book[size_t(sheet)]->Find(col, row);
        formula::Value v;
        if (d) Load(*d, v);
        return v;
    }
    void ForEachStored(const formula::Ref& r,
                       const std::function<bool(int32_t col, int32_t row, const formula::Value& v)>& visit) override {
        if (r.Sheet < 0 || r.Sheet >= int(Book.size())) return;
        const SheetData& s = *Book[size_t(r.Sheet)];
        formula::Value v;
        for (auto it = s.Rows.lower_bound(r.Top); it != s.Rows.end() && it->first <= r.Bottom; ++it) {
            if (!Charge(1)) return;
            const auto& cells = it->second;
            auto c = std::lower_bound(cells.begin(), cells.end(), r.Left, [](const auto& p, int32_t x) { return p.first < x; });
            for (; c != cells.end() && c->first <= r.Right; ++c) {
                if (!Charge(1)) return;
                Load(c->second, v);
                if (!v.IsBlank() && !visit(c->first, it->first, v)) return;
            }
        }
    }
    bool Charge(uint64_t units) override {
        if (units > Left) Out = true, Left = 0;
        else Left -= units;
        return !Out;
    }
    bool Exhausted() const override { return Out; }
    double Now() const override { return NowSerial; }
    int SheetNamed(std::string_view name) override { return formula::FindSheet(Names, name); }
    int32_t LastStoredRow(int sheet) override {
        return sheet < 0 || sheet >= int(Book.size()) || Book[size_t(sheet)]->Rows.empty() ? -1
                                                                                          : Book[size_t(sheet)]->Rows.rbegin()->first;
    }
    int SheetCount() override { return int(Book.size()); }

private:
    static void Load(const CellData& d, formula::Value& v) { v = RuleCellValue(d); }
    const std::vector<std::shared_ptr<SheetData>>& Book;
    const formula::SheetNames& Names;
    double NowSerial = 0;
};

// Whether the tree reads the same wherever it is worked out: no reference
// that moves with the cell, nothing that reads the cell's place or changes
// by itself.
bool FixedTree(const formula::Node& n) {
    if (n.K == formula::Node::Kind::Ref && n.Moves) return false;
    if (n.K == formula::Node::Kind::Call) {
        if (!n.Fn() || n.Fn()->Volatile) return false;
        const std::string_view name = n.Fn()->Name;
        if (name == "ROW" || name == "COLUMN" || name == "INDIRECT" || name == "OFFSET" || name == "CELL" ||
            name == "FORMULATEXT" || name == "ISFORMULA" || name == "ADDRESS")
            return false;
    }
    for (const formula::Node& k : n.Kids())
        if (!FixedTree(k)) return false;
    return true;
}

// How much one rule's formula may read for one cell.
constexpr uint64_t kRuleBudget = uint64_t(1) << 22;
// How many cells' answers are kept between changes of the book.
constexpr size_t kRuleAnswersKept = size_t(1) << 16;

// The totals of fixed ranges in the tree (calls that answer one value from
// whatever ranges they are given) replaced by their values.
void FoldFixedTotals(formula::Node& n, RuleContext& cx) {
    static const char* const kTotals[] = {"SUM",     "AVERAGE",  "AVERAGEA", "MIN",      "MAX",       "MINA",
                                          "MAXA",    "COUNT",    "COUNTA",   "COUNTBLANK", "MEDIAN",  "STDEV",
                                          "STDEVP",  "STDEV.S",  "STDEV.P",  "VAR",      "VARP",      "VAR.S",
                                          "VAR.P",   "SUMIF",    "SUMIFS",   "COUNTIF",  "COUNTIFS",  "AVERAGEIF",
                                          "AVERAGEIFS", "LARGE", "SMALL",    "PERCENTILE", "QUARTILE", "SUMPRODUCT",
                                          "PRODUCT", "MODE"};
    if (n.K == formula::Node::Kind::Call && n.Fn() &&
        std::any_of(std::begin(kTotals), std::end(kTotals), [&](const char* t) { return n.Fn()->Name == std::string_view(t); }) &&
        FixedTree(n)) {
        cx.Left = kRuleBudget, cx.Out = false;
        const formula::Value v = formula::EvaluateFormula(n, cx);
        if (cx.Out || v.IsArray() || v.IsRef()) return;
        // The operator before it in a chain is kept in the node itself.
        const formula::Op before = n.Before;
        n = formula::Node();
        n.Before = before;
        n.K = formula::Node::Kind::Literal;
        n.Lit = v;
        return;
    }
    for (formula::Node& k : n.Kids()) FoldFixedTotals(k, cx);
}

} // namespace

// A rule's formula read once, with the sheet names it was read with; and
// the same tree with its totals over fixed ranges worked out, for as long
// as the book stays as it is.
struct Workbook::Impl::RuleTree {
    formula::SheetNames Names;
    formula::Parsed Tree;
    formula::Node Folded;
    uint64_t FoldedAt = ~uint64_t(0);
};

// The conditional formats of the other sheets whose formulas read the
// shifted sheet follow it, each sheet changed as a step of the history.
void Workbook::Impl::FollowRulesElsewhere(const AxisShift& shift) {
    formula::SheetNames names;
    for (const auto& sh : Sheets) names.push_back(sh->Name);
    for (size_t i = 0; i < Sheets.size(); ++i) {
        if (int(i) == shift.Sheet || (Sheets[i]->Conditions.Empty() && Sheets[i]->Validations.Empty())) continue;
        SheetConditions rules = Sheets[i]->Conditions;
        SheetValidations validations = Sheets[i]->Validations;
        const bool followed = FollowShiftInRules(rules, int(i), names, shift);
        if (!FollowShiftInValidations(validations, int(i), names, shift) && !followed) continue;
        SheetData& s = BeginSheetChange(int(i));
        s.Conditions = std::move(rules);
        s.Validations = std::move(validations);
        const WorkbookChange whole{WorkbookChange::FormatChanged, int(i), CellRange{0, 0, kSheetColumns - 1, kSheetRows - 1}};
        EndSheetChange(whole, whole, false);
    }
}

// What the rule's formula `text` (as seen from the cell (left, top))
// gives at the cell; "#CALC!" past its budget.
formula::Value Workbook::Impl::RuleValue(int sheet, const std::string& text, int32_t left, int32_t top, int32_t col,
                                         int32_t row) {
    if (double n = 0; ParseNumberText(text, n)) return formula::Value::Number(n);
    formula::SheetNames names;
    for (const auto& sh : Sheets) names.push_back(sh->Name);
    std::shared_ptr<RuleTree>& tree = RuleTrees[std::to_string(sheet) + "|" + CellName(left, top) + "|" + text];
    if (!tree || tree->Names != names) {
        if (RuleTrees.size() > 4096) RuleTrees.clear();
        tree = std::make_shared<RuleTree>();
        tree->Names = names;
        tree->Tree = formula::ParseFormula(text, sheet, names, &Tables);
    }
    if (tree->Tree.Failed) return formula::Value::Fail(tree->Tree.Err);
    RuleContext cx(Sheets, tree->Names);
    if (tree->FoldedAt != LookChanges) {
        // "$B2>AVERAGE($B$2:$B$100001)" reads its average once, not once a cell.
        tree->Folded = tree->Tree.Root;
        cx.S = sheet, cx.C = left, cx.R = top;
        FoldFixedTotals(tree->Folded, cx);
        tree->FoldedAt = LookChanges;
    }
    cx.S = sheet, cx.C = col, cx.R = row, cx.Left = kRuleBudget, cx.Out = false;
    const formula::Value v = formula::EvaluateFormula(tree->Folded, cx, col - left, row - top);
    return cx.Out ? formula::Value::Fail(formula::Error::Calc) : v;
}

// A formula rule holds where its formula gives a number other than 0, or TRUE.
bool Workbook::Impl::RuleHolds(int sheet, const std::string& text, int32_t left, int32_t top, int32_t col, int32_t row) {
    const formula::Value v = RuleValue(sheet, text, left, top, col, row);
    return (v.IsNumber() || v.IsBoolean()) && v.Num != 0;
}

bool Workbook::ConditionalStyle(int sheet, int32_t col, int32_t row, CellStyle& style) const {
    const SheetData* s = P->CS(sheet);
    if (!s || s->Conditions.Empty()) return false;
    // Painting asks each cell several times (fill, font, colour): the
    // answer is kept until the book changes.
    // (A sheet whose formats a reader replaced is another sheet.)
    size_t rules = 0;
    for (const ConditionalFormat& f : s->Conditions.Formats) rules += f.Rules.size();
    const std::tuple<const SheetData*, size_t, size_t, size_t> of{s, s->Conditions.Formats.size(), rules,
                                                                  s->Conditions.Styles.size()};
    if (P->RuleAnswersAt != P->LookChanges || P->RuleAnswersOf != of || P->RuleAnswers.size() > kRuleAnswersKept) {
        P->RuleAnswers.clear();
        P->RuleAnswersAt = P->LookChanges;
        P->RuleAnswersOf = of;
    }
    const uint64_t key = (uint64_t(uint32_t(sheet)) << 40) ^ (uint64_t(uint32_t(row)) << 14) ^ uint64_t(uint32_t(col));
    auto [answer, fresh] = P->RuleAnswers.emplace(key, -1);
    if (fresh) answer->second = P->BestRule(sheet, col, row);
    const long best = answer->second;
    if (best < 0 || size_t(best) >= s->Conditions.Styles.size()) return false;
    const std::string& dxf = s->Conditions.Styles[size_t(best)];
    const size_t fill = dxf.find("<fill>"), font = dxf.find("<font>");
    if (fill != std::string::npos) {
        const size_t bg = dxf.find("<bgColor", fill);
        if (bg != std::string::npos)
            if (const int32_t c = KeptColour(KeptAttr(std::string_view(dxf).substr(bg, dxf.find('>', bg) - bg), "rgb")); c >= 0)
                style.Fill = c;
    }
    if (font != std::string::npos) {
        const size_t fontEnd = dxf.find("</font>", font);
        const size_t colour = dxf.find("<color", font);
        if (colour < fontEnd)
            if (const int32_t c = KeptColour(KeptAttr(std::string_view(dxf).substr(colour, dxf.find('>', colour) - colour), "rgb")); c >= 0)
                style.FontColour = c;
        const size_t bold = dxf.find("<b", font);
        if (bold < fontEnd && (dxf[bold + 2] == '/' || dxf[bold + 2] == ' '))
            style.Bold = KeptAttr(std::string_view(dxf).substr(bold, dxf.find('>', bold) - bold), "val") != "0";
    }
    return true;
}

// The style (its place in the sheet's condition Styles) of the rule of highest
// priority that holds at the cell; -1 for none. Rules comparing the cell
// with numbers are judged directly; those comparing it with texts or
// formulas, and formula rules, through the formula engine.
long Workbook::Impl::BestRule(int sheet, int32_t col, int32_t row) {
    const SheetData* s = CS(sheet);
    double value = 0;
    const bool number = Self->GetCellNumber(sheet, col, row, value);
    const CellData* cell = s->Find(col, row);
    const bool filled = cell && cell->Kind != CellKind::Empty;
    long best = -1, bestPriority = 0;
    for (const ConditionalFormat& format : s->Conditions.Formats) {
        if (format.Ranges.empty()) continue;
        bool inside = false;
        for (const CellRange& r : format.Ranges) inside = inside || r.Contains(col, row);
        if (!inside) continue;
        // The cell the rules' formulas are written as seen from.
        const int32_t left = format.Ranges[0].Left, top = format.Ranges[0].Top;
        for (const ConditionRule& rule : format.Rules) {
            const std::string& type = rule.Kind;
            if ((type != "cellIs" && type != "expression") || rule.Style == ConditionRule::kNoStyle) continue;
            const long priority = rule.Priority;
            if (best >= 0 && priority >= bestPriority) continue;
            if (rule.Formulas.empty() || rule.Formulas.size() > 2) continue;
            std::vector<std::string> formulas;
            for (const std::string& f : rule.Formulas) formulas.push_back(RuleFormulaText(f));
            bool holds = false;
            const std::string& op = rule.Operator;
            std::vector<double> bounds;
            for (const std::string& f : formulas)
                if (double v = 0; ParseNumberText(f, v)) bounds.push_back(v);
            if (type == "expression") {
                holds = RuleHolds(sheet, formulas[0], left, top, col, row);
            } else if (bounds.size() == formulas.size()) {
                // The cell against numbers: only a number compares.
                const double a = bounds[0], b = bounds.size() > 1 ? bounds[1] : bounds[0];
                holds = number && (op == "greaterThan"          ? value > a
                                   : op == "lessThan"           ? value < a
                                   : op == "greaterThanOrEqual" ? value >= a
                                   : op == "lessThanOrEqual"    ? value <= a
                                   : op == "equal"              ? value == a
                                   : op == "notEqual"           ? value != a
                                   : op == "between"            ? value >= std::min(a, b) && value <= std::max(a, b)
                                   : op == "notBetween"         ? value < std::min(a, b) || value > std::max(a, b)
                                                                : false);
            } else if (filled) {
                // The cell against texts or formulas: texts compare as the
                // spreadsheet's rules compare them (letters in any case, a
                // macron typed as its own mark the same as the letter that
                // has it), and a number never stands beside a text.
                const formula::Value self = RuleCellValue(*cell);
                const formula::Value a = RuleValue(sheet, formulas[0], left, top, col, row);
                const formula::Value b = RuleValue(sheet, formulas.back(), left, top, col, row);
                const int ca = RuleCompare(self, a), cb = RuleCompare(self, b);
                const bool apart = ca == kApart || cb == kApart;
                const bool within = !apart && ((ca >= 0 && cb <= 0) || (ca <= 0 && cb >= 0));
                holds = op == "notEqual" ? apart || ca != 0
                        : apart          ? false
                        : op == "greaterThan"          ? ca > 0
                        : op == "lessThan"             ? ca < 0
                        : op == "greaterThanOrEqual"   ? ca >= 0
                        : op == "lessThanOrEqual"      ? ca <= 0
                        : op == "equal"                ? ca == 0
                        : op == "between"              ? within
                        : op == "notBetween"           ? !within
                                                       : false;
            }
            if (holds) {
                best = rule.Style;
                bestPriority = priority;
            }
        }
    }
    return best;
}



// ---- the sheet's view ----

SheetView Workbook::View(int sheet) const {
    const SheetData* s = P->CS(sheet);
    return s ? s->View : SheetView();
}

bool Workbook::RowHidden(int sheet, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    return s && s->View.HiddenRows.Contains(row);
}
bool Workbook::ColumnHidden(int sheet, int32_t col) const {
    const SheetData* s = P->CS(sheet);
    return s && s->View.HiddenColumns.Contains(col);
}

void Workbook::SetView(int sheet, const SheetView& view) {
    const SheetData* now = P->CS(sheet);
    if (!now) return;
    SheetView v = view;
    v.FrozenColumns = std::clamp(v.FrozenColumns, 0, kSheetColumns - 1);
    v.FrozenRows = std::clamp(v.FrozenRows, 0, kSheetRows - 1);
    v.DefaultColumnWidth = std::clamp(v.DefaultColumnWidth, 0, kMaxColumnWidth);
    if (now->View.HiddenRows == v.HiddenRows && now->View.HiddenColumns == v.HiddenColumns &&
        now->View.FrozenColumns == v.FrozenColumns && now->View.FrozenRows == v.FrozenRows &&
        now->View.DefaultColumnWidth == v.DefaultColumnWidth)
        return;
    // SUBTOTAL and AGGREGATE read which rows are hidden: computed again
    // when they change.
    const bool rows = !(now->View.HiddenRows == v.HiddenRows);
    UpdateScope u(*P);
    SheetData& s = P->BeginSheetChange(sheet);
    s.View = std::move(v);
    const WorkbookChange change{WorkbookChange::FormatChanged, sheet, {0, 0, kSheetColumns - 1, kSheetRows - 1}};
    P->EndSheetChange(change, change, rows);
}

void Workbook::SetRowsHidden(int sheet, int32_t first, int32_t last, bool hidden) {
    first = std::max(first, 0), last = std::min(last, kSheetRows - 1);
    SheetView v = View(sheet);
    v.HiddenRows.Set(first, last, hidden);
    SetView(sheet, v);
}

void Workbook::SetColumnsHidden(int sheet, int32_t first, int32_t last, bool hidden) {
    first = std::max(first, 0), last = std::min(last, kSheetColumns - 1);
    SheetView v = View(sheet);
    v.HiddenColumns.Set(first, last, hidden);
    SetView(sheet, v);
}

void Workbook::FreezePanes(int sheet, int32_t cols, int32_t rows) {
    SheetView v = View(sheet);
    v.FrozenColumns = cols, v.FrozenRows = rows;
    SetView(sheet, v);
}

void Workbook::SetDefaultColumnWidth(int sheet, int32_t pixels) {
    SheetView v = View(sheet);
    v.DefaultColumnWidth = pixels;
    SetView(sheet, v);
}

} // namespace platform::sheet
