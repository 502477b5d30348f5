// Array formulas: one formula over a range, computed once as an array, each
// cell showing its element. Every cell of the range holds the formula's
// text (so that references follow rows and columns moved as everywhere
// else); the sheet's list of ranges says which cells make one array. A part
// of one is never changed alone.
#include "platform/sheet/WorkbookImpl.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace platform::sheet {

namespace {

// Keeps each sheet's list of array ranges in step with the formula cells under them.
// EnterArrayFormula checks the request, writes the same formula into each cell of the range and
// then passes the new list to SetArrays, which records history and has the cells of added or
// removed arrays recomputed. ReleaseArrays drops the arrays a range wholly covers and refuses when
// it cuts through one. LoadArray fills cells and list directly, without history or notices. Both
// ways of adding a range keep the list free of overlaps, which the lookups rely on.
bool ArrayOverlaps(const CellRange& a, const CellRange& b) {
    return !(a.Right < b.Left || a.Left > b.Right || a.Bottom < b.Top || a.Top > b.Bottom);
}

// Edges are inclusive and equal ranges count as inside, so an array may be replaced over exactly
// its own range.
bool ArrayInside(const CellRange& inner, const CellRange& outer) {
    return inner.Left >= outer.Left && inner.Right <= outer.Right && inner.Top >= outer.Top &&
           inner.Bottom <= outer.Bottom;
}

} // namespace

// Without extern a const at namespace scope would be visible in this source file only.
extern const char kArrayPartRefusal[] = "You cannot change only part of an array.";

// The comparison includes order: the same ranges listed differently add a history entry but touch
// no cells.
void Workbook::Impl::SetArrays(int sheet, std::vector<CellRange> after) {
    SheetData& s = S(sheet);
    if (s.Arrays == after) return;
    if (!Loading) {
        auto before = std::make_shared<SheetData>();
        before->Arrays = s.Arrays;
        auto now = std::make_shared<SheetData>();
        // Copied, not moved, because the list is still needed below.
        now->Arrays = after;
        History.Add(BookHistory::OfArrays(sheet, std::move(before), std::move(now)));
    }
    // The cells of arrays that came or went compute anew (their texts may
    // be the same as before).
    std::vector<CellRange> touched;
    for (const CellRange& a : s.Arrays)
        if (std::find(after.begin(), after.end(), a) == after.end()) touched.push_back(a);
    for (const CellRange& a : after)
        if (std::find(s.Arrays.begin(), s.Arrays.end(), a) == s.Arrays.end()) touched.push_back(a);
    // Replaced only after both comparisons, which need the old list, and before the engine hears
    // of the cells.
    s.Arrays = std::move(after);
    for (const CellRange& a : touched) {
        for (int32_t row = a.Top; row <= a.Bottom; ++row)
            for (int32_t col = a.Left; col <= a.Right; ++col) Engine.CellChanged(sheet, col, row);
        Note({WorkbookChange::CellsChanged, sheet, a});
    }
}

// False means nothing was changed. Only the list is altered; the formulas stay in the cells for
// the caller to overwrite.
bool Workbook::Impl::ReleaseArrays(int sheet, const CellRange& range) {
    const SheetData& s = S(sheet);
    if (s.Arrays.empty()) return true;
    std::vector<CellRange> kept;
    for (const CellRange& a : s.Arrays) {
        if (!ArrayOverlaps(a, range)) {
            kept.push_back(a);
            continue;
        }
        // With an array over columns 0 to 1, a range covering only column 0 overlaps it without
        // containing it, so the whole release is refused before SetArrays runs.
        if (!ArrayInside(a, range)) return false;
    }
    SetArrays(sheet, std::move(kept));
    return true;
}

std::string Workbook::ArrayRefusal(int sheet, const CellRange& range) const {
    const SheetData* s = P->CS(sheet);
    if (!s) return {};
    for (const CellRange& a : s->Arrays)
        if (ArrayOverlaps(a, range) && !ArrayInside(a, range)) return kArrayPartRefusal;
    return {};
}

// The range is written only when an array is found. Since listed arrays don't overlap, the first
// match is the only one.
bool Workbook::ArrayAt(int sheet, int32_t col, int32_t row, CellRange& range) const {
    const SheetData* s = P->CS(sheet);
    if (!s) return false;
    for (const CellRange& a : s->Arrays)
        if (a.Contains(col, row)) {
            range = a;
            return true;
        }
    return false;
}

std::vector<CellRange> Workbook::ArrayFormulas(int sheet) const {
    const SheetData* s = P->CS(sheet);
    return s ? s->Arrays : std::vector<CellRange>{};
}

bool Workbook::EnterArrayFormula(int sheet, const CellRange& range, const std::string& text, std::string* reason) {
    if (reason) reason->clear();
    const auto refuse = [&](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    if (!P->CS(sheet) || range.Left < 0 || range.Top < 0 || range.Right < range.Left || range.Bottom < range.Top ||
        range.Right >= kSheetColumns || range.Bottom >= kSheetRows)
        return refuse("There is no such range on the sheet.");
    if (text.size() < 2 || text[0] != '=') return refuse("An array formula starts with \"=\".");
    // The bounds were checked first, so both sides are positive here; the product is taken in 64
    // bits so that it can't overflow. Columns 2 to 4 and rows 0 to 1 give 3 * 2 = 6 cells.
    if (int64_t(range.Right - range.Left + 1) * int64_t(range.Bottom - range.Top + 1) > formula::kMaxArrayCells)
        return refuse("An array formula covers at most " + std::to_string(formula::kMaxArrayCells) + " cells.");
    if (std::string why = ArrayRefusal(sheet, range); !why.empty()) return refuse(why);
    // Opened after the last refusal, so a refused entry starts no update.
    UpdateScope u(*P);
    std::vector<CellRange> arrays;
    // ArrayRefusal has passed, so an array that still overlaps lies wholly inside the new range
    // and is replaced by it.
    for (const CellRange& a : P->S(sheet).Arrays)
        if (!ArrayOverlaps(a, range)) arrays.push_back(a);
    arrays.push_back(range);
    const std::string input = "=" + formula::FormulaInCapitals(std::string_view(text).substr(1));
    const formula::StoredText stored(input);
    for (int32_t row = range.Top; row <= range.Bottom; ++row)
        for (int32_t col = range.Left; col <= range.Right; ++col) {
            const CellData* cur = P->S(sheet).Find(col, row);
            CellData d;
            // The cell keeps its style; a cell not there yet takes style 0.
            d.Style = cur ? cur->Style : 0;
            d.Kind = CellKind::Formula;
            d.SetInput(stored);
            P->WriteCell(sheet, col, row, d, true);
        }
    // Entering anew over the range listed last leaves the list equal, so SetArrays returns at once
    // and the cell writes alone carry the change.
    P->SetArrays(sheet, std::move(arrays));
    return true;
}

namespace detail {
// An unfit range or text is dropped silently. The text is stored as given, not put in capitals,
// and the cells' styles are left alone.
void LoadArray(Workbook& book, int sheet, const CellRange& range, const std::string& input) {
    SheetData& s = Sheet(book, sheet);
    if (range.Left < 0 || range.Top < 0 || range.Right < range.Left || range.Bottom < range.Top ||
        range.Right >= kSheetColumns || range.Bottom >= kSheetRows || input.size() < 2 || input[0] != '=' ||
        int64_t(range.Right - range.Left + 1) * int64_t(range.Bottom - range.Top + 1) > formula::kMaxArrayCells)
        return;
    // Checked before any cell is written: of two overlapping arrays the one loaded first stays
    // whole.
    for (const CellRange& a : s.Arrays)
        if (ArrayOverlaps(a, range)) return;
    const formula::StoredText stored(input);
    for (int32_t row = range.Top; row <= range.Bottom; ++row)
        for (int32_t col = range.Left; col <= range.Right; ++col) {
            CellData& d = s.Get(col, row);
            d.Kind = CellKind::Formula;
            d.SetInput(stored);
        }
    s.Arrays.push_back(range);
}
} // namespace detail

} // namespace platform::sheet
