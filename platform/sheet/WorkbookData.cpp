// The sheet's storage: a cell found, made or emptied in its row, rows moved
// by rows put in or taken out, a sheet's own number, and the texts of the
// numbers cells hold.
#include "platform/sheet/WorkbookData.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

namespace platform::sheet {

// As a formula joins it to a text: the cell and `=A1&""` show the same.
std::string NumberText(double v) { return formula::GeneralNumberText(v); }

bool ParseNumberText(const std::string& text, double& value) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return false;
    size_t e = text.find_last_not_of(" \t");
    std::string t = text.substr(b, e - b + 1);
    // Only plain decimal numbers: no hexadecimal, infinities or NaN texts.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    char* end = nullptr;
    value = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(value);
}

bool ParseTruthText(std::string_view text, bool& value) {
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return false;
    const std::string_view t = text.substr(b, text.find_last_not_of(" \t") - b + 1);
    const auto is = [&](std::string_view word) {
        return t.size() == word.size() && std::equal(t.begin(), t.end(), word.begin(), [](char a, char w) {
                   return std::toupper(static_cast<unsigned char>(a)) == w;
               });
    };
    if (is("TRUE")) return value = true, true;
    if (is("FALSE")) return value = false, true;
    return false;
}

uint64_t NewSheetId() {
    static std::atomic<uint64_t> next{1};
    return next++;
}

// Books are mostly filled and read row after row: the last row is looked at
// before the tree is searched.
CellData* SheetData::Find(int32_t col, int32_t row) {
    if (Rows.empty() || row > Rows.rbegin()->first) return nullptr;
    auto found = row == Rows.rbegin()->first ? std::prev(Rows.end()) : Rows.find(row);
    if (found == Rows.end()) return nullptr;
    auto& r = found->second;
    auto it = std::lower_bound(r.begin(), r.end(), col, [](const auto& p, int32_t c) { return p.first < c; });
    return it != r.end() && it->first == col ? &it->second : nullptr;
}

const CellData* SheetData::Find(int32_t col, int32_t row) const { return const_cast<SheetData*>(this)->Find(col, row); }

CellData& SheetData::Get(int32_t col, int32_t row) {
    RowCells* r = nullptr;
    if (Rows.empty() || row > Rows.rbegin()->first) {
        // A new row is most often as wide as the one before it: room for
        // that many at once, not grown cell by cell.
        const size_t width = Rows.empty() ? 1 : std::max<size_t>(1, Rows.rbegin()->second.size());
        r = &Rows.emplace_hint(Rows.end(), row, RowCells{})->second;
        r->reserve(width);
    } else {
        r = row == Rows.rbegin()->first ? &Rows.rbegin()->second : &Rows[row];
    }
    // A row grows by little at a time: doubled, a row of five cells would
    // hold room for eight.
    if (r->size() == r->capacity()) r->reserve(r->size() + 1 + r->size() / 8);
    if (r->empty() || r->back().first < col) return r->emplace_back(col, CellData{}).second;
    auto it = std::lower_bound(r->begin(), r->end(), col, [](const auto& p, int32_t c) { return p.first < c; });
    if (it != r->end() && it->first == col) return it->second;
    return r->emplace(it, col, CellData{})->second;
}

void SheetData::Put(int32_t col, int32_t row, const CellData& cell) {
    if (cell.Kind == CellKind::Empty && cell.Style == 0) {
        auto found = Rows.find(row);
        if (found == Rows.end()) return;
        auto& r = found->second;
        auto it = std::lower_bound(r.begin(), r.end(), col, [](const auto& p, int32_t c) { return p.first < c; });
        if (it != r.end() && it->first == col) r.erase(it);
        if (r.empty()) Rows.erase(found);
        return;
    }
    Get(col, row) = cell;
}

void SheetData::ShiftRows(int32_t first, int32_t count) {
    if (count == 0) return;
    if (count < 0) {
        const int64_t end = int64_t(first) - count;
        Rows.erase(Rows.lower_bound(first), end > INT32_MAX ? Rows.end() : Rows.lower_bound(int32_t(end)));
    } else {
        // A row moved past what a row number holds is gone.
        Rows.erase(Rows.lower_bound(std::max(first, int32_t(INT32_MAX - count + 1))), Rows.end());
    }
    // The rows below keep their order and their places: only their numbers
    // change.
    for (auto it = Rows.lower_bound(first); it != Rows.end(); ++it) it->first += count;
}

} // namespace platform::sheet
