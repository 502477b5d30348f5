// Arbitrary texts as a workbook's cells, formulas among them: the book is
// loaded and computed, takes one edit and one insertion or deletion of
// rows, and its history walks back and forth over them. Nothing may crash;
// undoing gives back what was typed, redoing what the changes made; the
// whole input costs under 100 MB of heap, and the formula engine's work
// stays within the budgets its calculations had plus a little for each
// byte of input (work counted, not the clock: a loaded machine does not
// make an input slow).
//
// The first byte chooses the layout (bits, lowest first):
//   0     a column of numbers 1, 2, 3... in A, the lines beside it from B
//   1     the lines are UTF-8 (as a file brings them), else the program's
//         own 8-bit text
//   2-3   the edit: 7 into the first cell; the first cell emptied; the
//         first line's first cell typed again below the last row; -2.5
//         into A1
//   4-5   the rows: one inserted at the top; the top one deleted; three
//         inserted at row 3; rows 2 and 3 deleted
//   6     the edit and the rows change as one step of the history
//   7     the cells typed one by one (each computed as it comes) rather
//         than loaded at once
// The rest is lines; a line is a row, tabs part its cells. A line
// "@B7<tab>text" puts the text into that cell instead (up to XFD1048576),
// and "@!name" adds a sheet that the following lines fill.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

using platform::sheet::Workbook;

void Check(bool ok) {
    if (!ok) std::abort();
}

// ---- the heap the input takes, counted by the allocator's hooks ----

std::atomic<bool> Watching{false};
std::atomic<int64_t> Live{0}, Peak{0};

void OnMalloc(const volatile void*, size_t size) {
    if (!Watching.load(std::memory_order_relaxed)) return;
    const int64_t now = Live.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    int64_t peak = Peak.load(std::memory_order_relaxed);
    while (now > peak && !Peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void OnFree(const volatile void* p) {
    if (!Watching.load(std::memory_order_relaxed) || !p) return;
    Live.fetch_sub(int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(p))), std::memory_order_relaxed);
}

constexpr int64_t kHeapLimit = 100LL * 1024 * 1024;

// The engine's work outside its budgets (formulas read anew, index entries
// looked at, cells walked) may come to this much per byte of input: each
// row change and its undo read the book again.
constexpr uint64_t kUnbudgetedWorkPerByte = 4096;

// ---- the input as cells ----

struct Cell {
    int Sheet;
    int32_t Col, Row;
    std::string Text;
};

struct Input {
    uint8_t Layout = 0;
    std::vector<std::string> SheetNames;  // of the sheets after the first
    std::vector<Cell> Cells;
    int32_t RowsOfFirstSheet = 0;
};

// "B7" -> column 1, row 6; false unless the whole text names a cell.
bool ParseCellName(std::string_view name, int32_t& col, int32_t& row) {
    size_t i = 0;
    int64_t c = 0, r = 0;
    for (; i < name.size() && i < 3 && ((name[i] | 0x20) >= 'a' && (name[i] | 0x20) <= 'z'); ++i)
        c = c * 26 + ((name[i] | 0x20) - 'a' + 1);
    if (i == 0 || i == name.size()) return false;
    for (size_t d = i; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || i - d >= 7) return false;
        r = r * 10 + (name[i] - '0');
    }
    if (c > platform::sheet::kSheetColumns || r < 1 || r > platform::sheet::kSheetRows) return false;
    col = int32_t(c - 1);
    row = int32_t(r - 1);
    return true;
}

Input Split(const uint8_t* data, size_t size) {
    Input in;
    in.Layout = data[0];
    const bool numbers = in.Layout & 1, utf8 = in.Layout & 2;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto text = [&](std::string_view t) { return utf8 ? platform::Utf8ToCp1252(t) : std::string(t); };
    int sheet = 0;
    int32_t row = 0;
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find('\n', at);
        if (end == std::string_view::npos) end = rest.size();
        std::string_view line = rest.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 2) == "@!" && in.SheetNames.size() < 7) {
            in.SheetNames.push_back(text(line.substr(2)));
            sheet = int(in.SheetNames.size());
            row = 0;
            continue;
        }
        int32_t col = 0, placedRow = 0;
        const size_t tab = line.find('\t');
        if (line.substr(0, 1) == "@" && tab != std::string_view::npos &&
            ParseCellName(line.substr(1, tab - 1), col, placedRow)) {
            in.Cells.push_back({sheet, col, placedRow, text(line.substr(tab + 1))});
            continue;
        }
        col = numbers && sheet == 0 ? 1 : 0;
        for (size_t from = 0; from <= line.size() && col < 64; ++col) {
            size_t stop = line.find('\t', from);
            if (stop == std::string_view::npos) stop = line.size();
            if (stop > from) in.Cells.push_back({sheet, col, row, text(line.substr(from, stop - from))});
            from = stop + 1;
        }
        if (sheet == 0) in.RowsOfFirstSheet = row + 1;
        ++row;
    }
    if (numbers)
        for (int32_t r = 0; r < std::max(in.RowsOfFirstSheet, 8); ++r) in.Cells.push_back({0, 0, r, std::to_string(r + 1)});
    return in;
}

// ---- what the book holds ----

// The cells compared before and after: the first rows and columns of each
// sheet (a few rows further, for those the changes move) and every cell the
// input placed.
using Spot = std::tuple<int, int32_t, int32_t>;
std::vector<Spot> Spots(const Workbook& book, const Input& in) {
    std::vector<Spot> spots;
    for (int s = 0; s < book.SheetCount(); ++s) {
        const int32_t rows = std::min(book.LastRow(s), int32_t(40)) + 4;
        const int32_t cols = std::min(book.LastColumn(s), int32_t(24));
        for (int32_t r = 0; r <= rows; ++r)
            for (int32_t c = 0; c <= cols; ++c) spots.emplace_back(s, c, r);
    }
    for (const Cell& cell : in.Cells)
        for (int32_t dr : {-3, -2, -1, 0, 1, 2, 3})
            if (cell.Row + dr >= 0 && cell.Row + dr < platform::sheet::kSheetRows)
                spots.emplace_back(cell.Sheet, cell.Col, cell.Row + dr);
    std::sort(spots.begin(), spots.end());
    spots.erase(std::unique(spots.begin(), spots.end()), spots.end());
    return spots;
}

// What was typed at each spot; every spot's shown text is computed too.
std::vector<std::string> Typed(const Workbook& book, const std::vector<Spot>& spots) {
    std::vector<std::string> typed;
    typed.reserve(spots.size());
    for (const auto& [s, c, r] : spots) {
        (void)book.GetCellText(s, c, r);
        typed.push_back(book.GetCellInput(s, c, r));
    }
    return typed;
}

// Answers the work the book's formulas did beyond their budgets.
uint64_t Run(const Input& in) {
    const uint8_t layout = in.Layout;
    Workbook book;
    const bool typedOneByOne = layout & 0x80;
    if (!typedOneByOne) book.BeginLoad();
    for (const std::string& name : in.SheetNames) book.AddSheet(name);
    for (const Cell& cell : in.Cells) book.SetCellText(cell.Sheet, cell.Col, cell.Row, cell.Text);
    if (typedOneByOne)
        book.ClearHistory();
    else
        book.EndLoad();
    Check(!book.CanUndo() && !book.CanRedo());

    const std::vector<Spot> spots = Spots(book, in);
    const std::vector<std::string> loaded = Typed(book, spots);

    const bool oneStep = layout & 0x40;
    if (oneStep) book.BeginUpdate();
    const bool numbers = layout & 1;
    const int32_t firstCol = numbers ? 1 : 0;
    switch ((layout >> 2) & 3) {
    case 0:
        book.SetCellNumber(0, firstCol, 0, 7);
        break;
    case 1:
        book.SetCellText(0, firstCol, 0, "");
        Check(book.GetCellInput(0, firstCol, 0).empty());
        break;
    case 2: {
        const auto first = std::find_if(in.Cells.begin(), in.Cells.end(), [](const Cell& c) { return c.Sheet == 0; });
        book.SetCellText(0, firstCol, in.RowsOfFirstSheet, first == in.Cells.end() ? "=1" : first->Text);
        break;
    }
    default:
        book.SetCellNumber(0, 0, 0, -2.5);
        break;
    }
    switch ((layout >> 4) & 3) {
    case 0: book.InsertRows(0, 0, 1); break;
    case 1: book.DeleteRows(0, 0, 1); break;
    case 2: book.InsertRows(0, 2, 3); break;
    default: book.DeleteRows(0, 1, 2); break;
    }
    if (oneStep) book.EndUpdate();
    const std::vector<std::string> changed = Typed(book, spots);

    // A change that changes nothing (an empty cell emptied, rows deleted
    // below the last) leaves no step.
    const int steps = oneStep ? 1 : 2;
    int undone = 0;
    while (book.CanUndo()) {
        Check(book.Undo() && ++undone <= steps);
    }
    Check(Typed(book, spots) == loaded);
    for (int i = 0; i < undone; ++i) Check(book.Redo());
    Check(!book.CanRedo());
    Check(Typed(book, spots) == changed);
    uint64_t done = 0, budgeted = 0;
    book.FormulaWork(done, budgeted);
    return done > budgeted ? done - budgeted : 0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Check(__sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Input in = Split(data, size);
    Live = 0;
    Peak = 0;
    Watching = true;
    const uint64_t beyond = Run(in);
    Watching = false;
    if (Peak.load() >= kHeapLimit) {
        std::fprintf(stderr, "the input took %lld MB of heap\n", static_cast<long long>(Peak.load() >> 20));
        std::abort();
    }
    if (beyond > kUnbudgetedWorkPerByte * (size + 64)) {
        std::fprintf(stderr, "the formulas worked %llu units beyond their budgets\n",
                     static_cast<unsigned long long>(beyond));
        std::abort();
    }
    return 0;
}
