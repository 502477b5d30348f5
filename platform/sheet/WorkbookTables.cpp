#include "platform/sheet/WorkbookTables.h"
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaStructuredRefs.h"

#include <algorithm>
#include <strings.h>
#include <utility>

namespace platform::sheet {

bool ValidTableName(std::string_view name) {
    if (name.empty() || name.size() > 255) return false;
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
    };
    if (!letter(name[0]) && name[0] != '_' && name[0] != '\\') return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.' && c != '\\') return false;
    if (name.size() == 1 && (name[0] == 'R' || name[0] == 'r' || name[0] == 'C' || name[0] == 'c')) return false;
    // A cell's name ("AB12") or R1C1 ("R2C3") would read as that cell.
    formula::RefToken t;
    return !formula::ReadReferenceText(name, true, 0, 0, t) && !formula::ReadReferenceText(name, false, 0, 0, t);
}

namespace {

// A name for a column put in, not taken by another of the table's.
std::string FreeColumnName(const SheetTable& t) {
    for (size_t n = 1;; ++n) {
        std::string name = "Column" + std::to_string(n);
        if (TableColumnIndex(t, name) < 0) return name;
    }
}

} // namespace

void MoveTables(SheetTables& tables, bool rows, int32_t first, int32_t count) {
    if (count == 0) return;
    std::vector<SheetTable> kept;
    for (SheetTable& t : tables.List) {
        int32_t& lo = rows ? t.Range.Top : t.Range.Left;
        int32_t& hi = rows ? t.Range.Bottom : t.Range.Right;
        const int32_t end = rows ? kSheetRows : kSheetColumns;
        if (count > 0) {
            if (first <= lo) {
                lo += count, hi += count;
            } else if (first <= hi) {
                // Inside: the table widens; new columns stand at their place.
                if (!rows)
                    for (int32_t k = 0; k < count; ++k) {
                        TableColumn c;
                        c.Name = FreeColumnName(t);
                        t.Columns.insert(t.Columns.begin() + (first - lo) + k, std::move(c));
                    }
                hi += count;
            }
            // Pushed past the sheet's end: the table goes with its cells.
            if (hi >= end) continue;
            kept.push_back(std::move(t));
            continue;
        }
        const int32_t last = first - count - 1;
        if (last < lo) {
            lo += count, hi += count;
        } else if (first <= hi) {
            const int32_t cut = std::min(last, hi) - std::max(first, lo) + 1;
            const int32_t size = hi - lo + 1;
            if (cut >= size) continue;
            if (rows) {
                // Its header row gone, what is left is no table.
                if (t.HeaderRows > 0 && first <= lo) continue;
                if (t.TotalsRows > 0 && last >= hi) t.TotalsRows = 0;
            } else {
                const int32_t from = std::max(first, lo) - lo;
                t.Columns.erase(t.Columns.begin() + std::min<size_t>(size_t(from), t.Columns.size()),
                                t.Columns.begin() + std::min<size_t>(size_t(from + cut), t.Columns.size()));
            }
            lo = std::min(lo, first);
            hi = lo + size - cut - 1;
            // Every data row gone: the row under what is left joins it as
            // one empty row of data.
            if (rows && t.DataBottom() < t.DataTop()) hi = lo + t.HeaderRows + t.TotalsRows;
        }
        kept.push_back(std::move(t));
    }
    tables.List = std::move(kept);
}

namespace {

bool Ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

} // namespace

bool SameTableName(std::string_view a, std::string_view b) {
    // Plain letters compare as they stand, in any case: a reference costs
    // the letters of the names it passes, not a key made of each.
    if (Ascii(a) && Ascii(b)) return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
    return formula::SheetNameKey(a) == formula::SheetNameKey(b);
}

int TableColumnIndex(const SheetTable& table, std::string_view name) {
    for (size_t i = 0; i < table.Columns.size(); ++i)
        if (SameTableName(table.Columns[i].Name, name)) return int(i);
    return -1;
}

std::string TableReferenceText(const SheetTable& table, const formula::StructuredRef& ref, const std::string& sheetName,
                               int32_t row, bool& perCell) {
    using R = formula::StructuredRef;
    perCell = false;
    int32_t left = table.Range.Left, right = table.Range.Right;
    if (!ref.FirstColumn.empty()) {
        const int a = TableColumnIndex(table, ref.FirstColumn), b = TableColumnIndex(table, ref.LastColumn);
        if (a < 0 || b < 0) return "#REF!";
        left = table.Range.Left + std::min(a, b);
        right = table.Range.Left + std::max(a, b);
    }
    int32_t top = 0, bottom = -1;
    const uint8_t areas = ref.Areas == 0 ? R::kData : ref.Areas;
    if (areas & R::kThisRow) {
        // The formula's own row of the table, alone.
        if (areas != R::kThisRow) return "#REF!";
        perCell = true;
        if (row < table.Range.Top || row > table.Range.Bottom) return "#VALUE!";
        top = bottom = row;
    } else if (areas & R::kAll) {
        top = table.Range.Top, bottom = table.Range.Bottom;
    } else {
        // Headers, data and totals side by side: the span of those named,
        // which must touch (headers with totals leave the data between).
        if ((areas & R::kHeaders) && (areas & R::kTotals) && !(areas & R::kData)) return "#REF!";
        const int32_t dataTop = table.DataTop(), dataBottom = table.DataBottom();
        top = areas & R::kHeaders ? table.Range.Top : areas & R::kData ? dataTop : dataBottom + 1;
        bottom = areas & R::kTotals ? table.Range.Bottom : areas & R::kData ? dataBottom : table.Range.Top;
        if ((areas & R::kHeaders) && table.HeaderRows == 0) {
            if (areas == R::kHeaders) return "#REF!";
            top = dataTop;
        }
        if ((areas & R::kTotals) && table.TotalsRows == 0) {
            if (areas == R::kTotals) return "#REF!";
            bottom = dataBottom;
        }
    }
    if (bottom < top) return "#REF!";
    std::string quoted = "'";
    for (char c : sheetName) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    quoted += "'!";
    const auto corner = [](int32_t c, int32_t r) { return "$" + ColumnName(c) + "$" + std::to_string(r + 1); };
    std::string out = quoted + corner(left, top);
    if (left != right || top != bottom) out += ":" + corner(right, bottom);
    return out;
}

} // namespace platform::sheet
