// The data-link workbook's formulas beside libixion 0.17 (ixion::document)
// on the same book in the same run: a book of 100,000 numbers (A:D) and
// 10,000 formulas (F:I: sums over 20-row windows, arithmetic, IF over
// both, a sum of those), loaded and computed whole; then one input cell
// edited and its few dependents computed again, at that size and (ours
// only) at ten times it. The edit's rows should cost the same at both sizes: the work
// follows the cells that read the edited one, not the book.
//
// Rows come in pairs, the same name but the suffix (_Ours, _Ixion): "within
// 1x libixion" reads off their times, and items_per_second counts formulas
// computed. The lookups (VLOOKUP, INDEX/MATCH, approximate MATCH), which
// libixion 0.17 lacks, have a row of their own.
//
// Every row checks what it computed against the values worked out here, so
// a side that skips or miscomputes a formula fails its row rather than
// running fast.
#include <benchmark/benchmark.h>

#include <ixion/address.hpp>
#include <ixion/document.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sheet/Workbook.h"

namespace {

// Per unit of scale: the numbers fill A:D, the formulas F:I.
constexpr int32_t kNumbers = 100000;
constexpr int32_t kFormulas = 10000;
constexpr int32_t kInputColumns = 4;
constexpr int32_t kFormulaColumns = 4;
constexpr int32_t kFirstFormulaColumn = 5;  // F
// Input rows per formula row: each formula row reads its own stretch of the
// numbers, so an input cell is read by a few formulas at any scale.
constexpr int32_t kStride = (kNumbers / kInputColumns) / (kFormulas / kFormulaColumns);
constexpr int32_t kWindow = 20;

// The inputs as binary fractions: sums and products come out exact, and
// both sides must agree to the last bit. Column A counts up (sorted, for
// the lookups); k is the 1-based row.
double Input(int32_t col, int32_t row) {
    const int64_t k = row;
    switch (col) {
    case 0: return k;
    case 1: return double((k * 7919) % 1000) / 64.0;
    case 2: return double((k * 104729) % 997) / 128.0;
    default: return double(k % 13) / 16.0;
    }
}

// The first input row that formula row r (1-based) reads.
int32_t FirstRead(int32_t r) { return kStride * (r - 1) + 1; }

// Formula row r's texts, without the "=", in the syntax both sides read.
std::string Formula(int32_t kind, int32_t r) {
    const int32_t k = FirstRead(r);
    const auto at = [](const char* col, int32_t row) { return std::string(col) + std::to_string(row); };
    switch (kind) {
    case 0: return "SUM(" + at("A", k) + ":" + at("D", k + kWindow - 1) + ")";
    case 1: return "(" + at("A", k) + "+" + at("B", k + 1) + ")*" + at("C", k + 2) + "-" + at("D", k + 3) + "/4";
    case 2: return "IF(" + at("B", k) + ">" + at("C", k) + "," + at("F", r) + "," + at("G", r) + "*2)";
    default: return "SUM(" + at("F", r) + ":" + at("H", r) + ")+IF(" + at("D", k) + ">0.5,1,0)";
    }
}

std::string LookupFormula(int32_t kind, int32_t r) {
    const int32_t k = FirstRead(r), last = k + kWindow - 1;
    const auto at = [](const char* col, int32_t row) { return std::string(col) + std::to_string(row); };
    switch (kind) {
    case 0: return "VLOOKUP(" + at("A", k + 3) + "," + at("A", k) + ":" + at("D", last) + ",3,FALSE)";
    case 1:
        return "INDEX(" + at("B", k) + ":" + at("B", last) + ",MATCH(" + at("A", k + 7) + "," + at("A", k) + ":" +
               at("A", last) + ",0))";
    case 2: return "MATCH(" + at("A", k) + "+5.5," + at("A", k) + ":" + at("A", last) + ",1)";
    default: return "VLOOKUP(" + at("A", k) + "+12.5," + at("A", k) + ":" + at("D", last) + ",4,TRUE)";
    }
}

struct Book {
    int32_t InputRows = 0, FormulaRows = 0;
};

Book Shape(int scale) { return {scale * kNumbers / kInputColumns, scale * kFormulas / kFormulaColumns}; }

// What formula row r of each kind computes, the edited input (if any) in
// place: the checks' own arithmetic.
struct Edit {
    int32_t Col = -1, Row = 0;
    double Value = 0;
};
double Expected(const Book& b, int32_t kind, int32_t r, const Edit& edit) {
    // The last formula rows' windows reach past the numbers, into blanks.
    const auto in = [&](int32_t col, int32_t row) {
        return col == edit.Col && row == edit.Row ? edit.Value : row > b.InputRows ? 0 : Input(col, row);
    };
    const int32_t k = FirstRead(r);
    double sum = 0;
    for (int32_t row = k; row < k + kWindow; ++row)
        for (int32_t c = 0; c < kInputColumns; ++c) sum += in(c, row);
    const double arith = (in(0, k) + in(1, k + 1)) * in(2, k + 2) - in(3, k + 3) / 4;
    const double branch = in(1, k) > in(2, k) ? sum : arith * 2;
    switch (kind) {
    case 0: return sum;
    case 1: return arith;
    case 2: return branch;
    default: return sum + arith + branch + (in(3, k) > 0.5 ? 1 : 0);
    }
}
double ExpectedLookup(const Book& b, int32_t kind, int32_t r) {
    const int32_t k = FirstRead(r);
    switch (kind) {
    case 0: return Input(2, k + 3);
    case 1: return Input(1, k + 7);
    case 2: return 6;
    // The last rows' windows run past the numbers: the largest key not
    // above the one sought is then the last number.
    default: return Input(3, std::min(k + 12, b.InputRows));
    }
}

// The edited cell: B of the first row a formula row in the middle reads.
// Two sums read it, the IF of its row tests it (and the IF before reads
// the earlier sum), and the two outer sums read those.
constexpr int kDependents = 6;
int32_t EditedRow(const Book& b) { return b.FormulaRows / 2; }
Edit EditOf(const Book& b, int64_t turn) {
    // Above or below every C: the IF takes the other branch each time.
    return {1, FirstRead(EditedRow(b)), turn % 2 ? 999.5 : 0};
}

// The formula texts, made once per scale outside the timed loops.
struct Texts {
    std::vector<std::string> Ours, Ixion;  // with and without the "="
};
const Texts& FormulaTexts(int scale, bool lookups) {
    static Texts made[2][11];
    Texts& t = made[lookups][scale];
    if (t.Ours.empty()) {
        const Book b = Shape(scale);
        for (int32_t r = 1; r <= b.FormulaRows; ++r)
            for (int32_t kind = 0; kind < kFormulaColumns; ++kind) {
                t.Ixion.push_back(lookups ? LookupFormula(kind, r) : Formula(kind, r));
                t.Ours.push_back("=" + t.Ixion.back());
            }
    }
    return t;
}

// ---- our workbook ----

std::unique_ptr<platform::sheet::Workbook> LoadOurs(int scale, bool lookups) {
    const Book b = Shape(scale);
    const Texts& texts = FormulaTexts(scale, lookups);
    auto book = std::make_unique<platform::sheet::Workbook>();
    book->BeginLoad();
    for (int32_t k = 1; k <= b.InputRows; ++k)
        for (int32_t c = 0; c < kInputColumns; ++c) book->SetCellNumber(0, c, k - 1, Input(c, k));
    size_t i = 0;
    for (int32_t r = 1; r <= b.FormulaRows; ++r)
        for (int32_t kind = 0; kind < kFormulaColumns; ++kind)
            book->SetCellText(0, kFirstFormulaColumn + kind, r - 1, texts.Ours[i++]);
    book->EndLoad();
    return book;
}

double OurValue(const platform::sheet::Workbook& book, int32_t kind, int32_t r) {
    double v = NAN;
    if (!book.GetCellNumber(0, kFirstFormulaColumn + kind, r - 1, v)) return NAN;
    return v;
}

// ---- libixion ----

ixion::abs_address_t IxionAt(int32_t col, int32_t row0) { return ixion::abs_address_t(0, row0, col); }

std::unique_ptr<ixion::document> LoadIxion(int scale) {
    const Book b = Shape(scale);
    const Texts& texts = FormulaTexts(scale, false);
    auto doc = std::make_unique<ixion::document>();
    doc->append_sheet("Sheet1");
    for (int32_t k = 1; k <= b.InputRows; ++k)
        for (int32_t c = 0; c < kInputColumns; ++c) doc->set_numeric_cell(IxionAt(c, k - 1), Input(c, k));
    size_t i = 0;
    for (int32_t r = 1; r <= b.FormulaRows; ++r)
        for (int32_t kind = 0; kind < kFormulaColumns; ++kind)
            doc->set_formula_cell(IxionAt(kFirstFormulaColumn + kind, r - 1), texts.Ixion[i++]);
    doc->calculate(0);
    return doc;
}

double IxionValue(const ixion::document& doc, int32_t kind, int32_t r) {
    try {
        return doc.get_numeric_value(IxionAt(kFirstFormulaColumn + kind, r - 1));
    } catch (const std::exception&) {
        return NAN;
    }
}

// ---- checks ----

// The first formula that shows other than worked out here, as "F12: 3, not
// 4"; empty when all agree.
template <class ValueOf>
std::string Mismatch(const Book& b, const ValueOf& value, const Edit& edit, bool lookups) {
    // The first, the last and the edited rows, and every 97th between.
    std::vector<int32_t> rows{1, b.FormulaRows, EditedRow(b) - 1, EditedRow(b)};
    for (int32_t r = 1; r <= b.FormulaRows; r += 97) rows.push_back(r);
    for (int32_t r : rows)
        for (int32_t kind = 0; kind < kFormulaColumns; ++kind) {
            const double shown = value(kind, r);
            const double expected = lookups ? ExpectedLookup(b, kind, r) : Expected(b, kind, r, edit);
            if (shown != expected)
                return platform::sheet::CellName(kFirstFormulaColumn + kind, r - 1) + ": " +
                       (std::isnan(shown) ? std::string("no number") : std::to_string(shown)) + ", not " +
                       std::to_string(expected);
        }
    return {};
}

void CheckValues(benchmark::State& state, const std::string& mismatch) {
    if (!mismatch.empty()) state.SkipWithError(mismatch.c_str());
}

void Count(benchmark::State& state, int scale, int64_t computedPerIteration) {
    state.SetItemsProcessed(state.iterations() * computedPerIteration);
    state.counters["numbers"] = double(scale) * kNumbers;
    state.counters["formulas"] = double(scale) * kFormulas;
}

// ---- the rows ----

// Loading the book and computing every formula: the cells set and the
// formulas read are part of the load on both sides (each parses where it
// likes).
void BM_FormulaBookCalculate_Ours(benchmark::State& state) {
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = LoadOurs(1, false);
        benchmark::DoNotOptimize(OurValue(*book, 3, 1));
    }
    const auto value = [&](int32_t kind, int32_t r) { return OurValue(*book, kind, r); };
    CheckValues(state, Mismatch(Shape(1), value, Edit{}, false));
    Count(state, 1, kFormulas);
}
BENCHMARK(BM_FormulaBookCalculate_Ours)->Unit(benchmark::kMillisecond);

void BM_FormulaBookCalculate_Ixion(benchmark::State& state) {
    std::unique_ptr<ixion::document> doc;
    for (auto _ : state) {
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
        doc = LoadIxion(1);
        benchmark::DoNotOptimize(IxionValue(*doc, 3, 1));
    }
    const auto value = [&](int32_t kind, int32_t r) { return IxionValue(*doc, kind, r); };
    CheckValues(state, Mismatch(Shape(1), value, Edit{}, false));
    Count(state, 1, kFormulas);
}
BENCHMARK(BM_FormulaBookCalculate_Ixion)->Unit(benchmark::kMillisecond);

void BM_FormulaBookLookups_Ours(benchmark::State& state) {
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = LoadOurs(1, true);
        benchmark::DoNotOptimize(OurValue(*book, 3, 1));
    }
    const auto value = [&](int32_t kind, int32_t r) { return OurValue(*book, kind, r); };
    CheckValues(state, Mismatch(Shape(1), value, Edit{}, true));
    Count(state, 1, kFormulas);
}
BENCHMARK(BM_FormulaBookLookups_Ours)->Unit(benchmark::kMillisecond);

// One input cell set (as typed: our side records it for undo) and its
// dependents' results read back; the argument is the book's scale.
void BM_FormulaBookEdit_Ours(benchmark::State& state) {
    const int scale = int(state.range(0));
    const Book b = Shape(scale);
    auto book = LoadOurs(scale, false);
    const int32_t r = EditedRow(b);
    int64_t turn = 0;
    Edit edit;
    for (auto _ : state) {
        edit = EditOf(b, ++turn);
        book->SetCellNumber(0, edit.Col, edit.Row - 1, edit.Value);
        benchmark::DoNotOptimize(OurValue(*book, 3, r));
        benchmark::DoNotOptimize(OurValue(*book, 3, r - 1));
        // The history would otherwise grow by a step an edit.
        if (turn % 4096 == 0) book->ClearHistory();
    }
    const auto value = [&](int32_t kind, int32_t row) { return OurValue(*book, kind, row); };
    CheckValues(state, Mismatch(b, value, edit, false));
    Count(state, scale, kDependents);
    state.counters["dependents"] = kDependents;
}
BENCHMARK(BM_FormulaBookEdit_Ours)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_FormulaBookEdit_Ixion(benchmark::State& state) {
    const int scale = int(state.range(0));
    const Book b = Shape(scale);
    auto doc = LoadIxion(scale);
    const int32_t r = EditedRow(b);
    int64_t turn = 0;
    Edit edit;
    for (auto _ : state) {
        edit = EditOf(b, ++turn);
        doc->set_numeric_cell(IxionAt(edit.Col, edit.Row - 1), edit.Value);
        doc->calculate(0);
        benchmark::DoNotOptimize(IxionValue(*doc, 3, r));
        benchmark::DoNotOptimize(IxionValue(*doc, 3, r - 1));
    }
    const auto value = [&](int32_t kind, int32_t row) { return IxionValue(*doc, kind, row); };
    CheckValues(state, Mismatch(b, value, edit, false));
    Count(state, scale, kDependents);
    state.counters["dependents"] = kDependents;
}
// At one size only: libixion 0.17 takes over ten minutes to load the book
// ten times as large (its load grows faster than the book).
BENCHMARK(BM_FormulaBookEdit_Ixion)->Arg(1)->Unit(benchmark::kMicrosecond);

// ---- a column of one function ----

// 100,000 rows each computing NORM.DIST of its row's three numbers (x, the
// mean, a standard deviation of 1 to 1.75), loaded and computed whole; beside
// it the same rows' plain arithmetic on the same cells, the baseline of a
// formula reading its row (libixion 0.17 computes no distributions).
constexpr int32_t kColumnRows = 100000;

const std::vector<std::string>& ColumnTexts(bool normDist) {
    static std::vector<std::string> made[2];
    std::vector<std::string>& t = made[normDist];
    if (t.empty())
        for (int32_t r = 1; r <= kColumnRows; ++r) {
            const std::string k = std::to_string(r);
            t.push_back(normDist ? "=NORM.DIST(A" + k + ",B" + k + ",C" + k + "+1,TRUE)"
                                 : "=(A" + k + "-B" + k + ")/(C" + k + "+1)");
        }
    return t;
}

// Row k's x, mean and standard deviation less 1: x and the mean both
// spread over 0 to 8, so that the values spread over the whole curve.
double ColumnInput(int32_t c, int32_t k) { return c == 0 ? Input(1, k) / 2 : Input(c + 1, k); }

std::unique_ptr<platform::sheet::Workbook> LoadColumn(bool normDist) {
    const std::vector<std::string>& texts = ColumnTexts(normDist);
    auto book = std::make_unique<platform::sheet::Workbook>();
    book->BeginLoad();
    for (int32_t k = 1; k <= kColumnRows; ++k) {
        for (int32_t c = 0; c < 3; ++c) book->SetCellNumber(0, c, k - 1, ColumnInput(c, k));
        book->SetCellText(0, 4, k - 1, texts[size_t(k - 1)]);
    }
    book->EndLoad();
    return book;
}

// The first row that shows other than worked out here (the normal
// distribution through erfc, to 1e-12 of its size); empty when all agree.
std::string ColumnMismatch(const platform::sheet::Workbook& book, bool normDist) {
    for (int32_t r = 1; r <= kColumnRows; r += 97) {
        const double x = ColumnInput(0, r), mean = ColumnInput(1, r), sd = ColumnInput(2, r) + 1;
        const double expected = normDist ? 0.5 * std::erfc(-(x - mean) / (sd * std::sqrt(2.0))) : (x - mean) / sd;
        double shown = NAN;
        if (!book.GetCellNumber(0, 4, r - 1, shown) || !(std::fabs(shown - expected) <= 1e-12 * std::fabs(expected)))
            return platform::sheet::CellName(4, r - 1) + ": " + std::to_string(shown) + ", not " + std::to_string(expected);
    }
    return {};
}

void ColumnOfOneFunction(benchmark::State& state, bool normDist) {
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = LoadColumn(normDist);
        benchmark::DoNotOptimize(book.get());
    }
    CheckValues(state, ColumnMismatch(*book, normDist));
    state.SetItemsProcessed(state.iterations() * kColumnRows);
    state.counters["formulas"] = kColumnRows;
}

void BM_FormulaColumnNormDist_Ours(benchmark::State& state) { ColumnOfOneFunction(state, true); }
BENCHMARK(BM_FormulaColumnNormDist_Ours)->Unit(benchmark::kMillisecond);

void BM_FormulaColumnArithmetic_Ours(benchmark::State& state) { ColumnOfOneFunction(state, false); }
BENCHMARK(BM_FormulaColumnArithmetic_Ours)->Unit(benchmark::kMillisecond);

} // namespace
