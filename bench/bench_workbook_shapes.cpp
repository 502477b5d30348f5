// The shapes of ordinary books, each at 10,000 and 100,000 rows: loaded
// with the whole calculation, then one cell edited and its readers computed
// again. The two sizes of a shape are the row's own baseline: ten times the
// rows should cost at most fifteen times the time. (scripts/workbook-vs-calc.py
// times the same books beside LibreOffice Calc.)
//
//   Running   B = SUM($A$1:A<k>)                running totals
//   Shares    B = A<k>/SUM(A:A)
//   CountIf   B = COUNTIF(A:A,A<k>)             place names with macrons
//   SumIf     B = SUMIF(A:A,A<k>,C:C)
//   Match     B = MATCH(A<k>,D:D,0)             over a table as long as the book
//   VLookup   B = VLOOKUP(A<k>,D:E,2,FALSE)
//   Sorted    B = VLOOKUP(A<k>+0.5,D:E,2,TRUE)  approximate, over sorted keys
//   RunningComputed  A = ROW(), B = SUM($A$1:A<k>)          running totals over computed cells
//   ColumnComputed   A = ROW(), B = SUM($A$1:$A$1048576)    whole-column readers of a formula column
//   IfChain   B = IF(A<k>>90,"A",IF(A<k>>80,"B",IF(A<k>>70,"C","D")))   one tree for the column
//   Balance   B1 = A1, B = B<k-1>+A<k>           a running balance: its head edited, every link computed again
//   IndexMatch     B = INDEX(E:E,MATCH(A<k>,D:D,0))   an answer (E) edited
//   IndexMatchKey  the same, a key (D) edited
//   Own       B = A<k>*<k%97+1.5>+<k>-ROUND(A<k>/<k%13+2>,2)   a formula of its own on every row
//
// The two shapes over computed cells also time an edit of a cell no formula
// reads (Quiet rows).
//
// FirstEdit rows time the first edit after the load alone (the book loaded
// again before each), of a cell the formulas read, beside the first edit of a
// cell nothing reads in the same book: work put off from the load to the
// first edit shows in the gap between the two, and in how it grows with the
// rows.
//
// Every row checks each formula's value against the bench's own arithmetic
// first, so a side that stops ("#CALC!") or miscomputes fails its row rather
// than running fast.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

namespace {

enum class Shape {
    Running,
    Shares,
    CountIf,
    SumIf,
    Match,
    VLookup,
    Sorted,
    RunningComputed,
    ColumnComputed,
    IfChain,
    Balance,
    IndexMatch,
    IndexMatchKey,
    Own
};

const char* const kPlaces[] = {"Whangārei", "Ōtaki",  "Tāmaki",   "Pōneke", "Rotorua", "Kirikiriroa",
                               "Ōtautahi",  "Ōamaru", "Whakatāne", "Tūranga", "Taupō",   "Ōpōtiki"};
constexpr int kPlaceCount = int(sizeof(kPlaces) / sizeof(kPlaces[0]));

// Program text of the k-th site name (k from 1): a place and a number, so
// that a column of n rows holds about n/8 different names.
std::string Site(int32_t k, int32_t rows) {
    static std::vector<std::string> places;
    if (places.empty())
        for (const char* p : kPlaces) places.push_back(platform::Utf8ToCp1252(p));
    const int32_t groups = std::max<int32_t>(1, rows / 8);
    const int32_t g = (k * 7919) % groups;
    return places[size_t(g % kPlaceCount)] + " " + std::to_string(g);
}

// Numbers as binary fractions: sums come out exact whatever the order.
double Number(int32_t k) { return double((int64_t(k) * 104729) % 997) / 8.0; }
// The lookup table's keys (D) and values (E): D counts up in steps of 2.
double Key(int32_t k) { return 2.0 * k; }
double TableValue(int32_t k) { return double(k % 101) / 4.0; }
// What column A holds for the lookups: keys found in D, every 5th not.
double Sought(int32_t k, int32_t rows) {
    const int32_t j = int32_t((int64_t(k) * 7919) % rows) + 1;
    return k % 5 == 0 ? Key(j) + 1 : Key(j);
}

std::string FormulaOf(Shape s, int32_t k) {
    const std::string a = "A" + std::to_string(k);
    switch (s) {
    case Shape::Running: return "=SUM($A$1:" + a + ")";
    case Shape::Shares: return "=" + a + "/SUM(A:A)";
    case Shape::CountIf: return "=COUNTIF(A:A," + a + ")";
    case Shape::SumIf: return "=SUMIF(A:A," + a + ",C:C)";
    case Shape::Match: return "=MATCH(" + a + ",D:D,0)";
    case Shape::VLookup: return "=VLOOKUP(" + a + ",D:E,2,FALSE)";
    case Shape::Sorted: return "=VLOOKUP(" + a + "+0.5,D:E,2,TRUE)";
    case Shape::RunningComputed: return "=SUM($A$1:" + a + ")";
    case Shape::ColumnComputed: return "=SUM($A$1:$A$1048576)";
    case Shape::IfChain: return "=IF(" + a + ">90,\"A\",IF(" + a + ">80,\"B\",IF(" + a + ">70,\"C\",\"D\")))";
    case Shape::Balance: return k == 1 ? "=A1" : "=B" + std::to_string(k - 1) + "+" + a;
    case Shape::IndexMatch:
    case Shape::IndexMatchKey: return "=INDEX(E:E,MATCH(" + a + ",D:D,0))";
    case Shape::Own:
        return "=" + a + "*" + std::to_string(k % 97 + 1) + ".5+" + std::to_string(k) + "-ROUND(" + a + "/" +
               std::to_string(k % 13 + 2) + ",2)";
    }
    return {};
}

bool Texts(Shape s) { return s == Shape::CountIf || s == Shape::SumIf; }
bool Table(Shape s) {
    return s == Shape::Match || s == Shape::VLookup || s == Shape::Sorted || s == Shape::IndexMatch ||
           s == Shape::IndexMatchKey;
}
bool Computed(Shape s) { return s == Shape::RunningComputed || s == Shape::ColumnComputed; }

std::unique_ptr<platform::sheet::Workbook> Load(Shape s, int32_t rows) {
    auto book = std::make_unique<platform::sheet::Workbook>();
    book->BeginLoad();
    for (int32_t k = 1; k <= rows; ++k) {
        if (Texts(s)) {
            book->SetCellText(0, 0, k - 1, Site(k, rows));
            book->SetCellNumber(0, 2, k - 1, Number(k));
        } else if (Table(s)) {
            book->SetCellNumber(0, 0, k - 1, Sought(k, rows));
            book->SetCellNumber(0, 3, k - 1, Key(k));
            book->SetCellNumber(0, 4, k - 1, TableValue(k));
        } else if (Computed(s)) {
            book->SetCellText(0, 0, k - 1, "=ROW()");
        } else {
            book->SetCellNumber(0, 0, k - 1, Number(k));
        }
        book->SetCellText(0, 1, k - 1, FormulaOf(s, k));
    }
    book->EndLoad();
    return book;
}

// The edit each shape's edit row makes: the first input cell, or for the
// lookups a key of the table (a value a formula finds changes).
struct Edit {
    int32_t Col = 0, Row = 0;  // 0-based
    double Number = 0;
    std::string Text;
};
Edit EditOf(Shape s, int32_t rows, int64_t turn) {
    if (Texts(s)) return {0, 0, 0, Site(turn % 2 ? 2 : 1, rows)};
    // A key no row seeks, and back.
    if (s == Shape::IndexMatchKey) return {3, rows / 2 - 1, turn % 2 ? 1000.25 : Key(rows / 2), {}};
    if (Table(s)) return {4, rows / 2 - 1, turn % 2 ? 1000.25 : TableValue(rows / 2), {}};
    if (Computed(s)) return turn % 2 ? Edit{0, 0, 1000.5, {}} : Edit{0, 0, 0, "=ROW()"};
    return {0, 0, turn % 2 ? 1000.5 : Number(1), {}};
}
void Apply(platform::sheet::Workbook& book, const Edit& e) {
    if (e.Text.empty())
        book.SetCellNumber(0, e.Col, e.Row, e.Number);
    else
        book.SetCellText(0, e.Col, e.Row, e.Text);
}

// The bench's own arithmetic for every formula, read from the book's
// inputs as they stand; the first formula that disagrees, as "B12: 3, not 4".
std::string Mismatch(const platform::sheet::Workbook& book, Shape s, int32_t rows) {
    std::vector<double> a(size_t(rows) + 1), c(size_t(rows) + 1), d(size_t(rows) + 1), e(size_t(rows) + 1);
    std::vector<std::string> names(size_t(rows) + 1);
    for (int32_t k = 1; k <= rows; ++k) {
        if (Texts(s)) {
            names[size_t(k)] = book.GetCellText(0, 0, k - 1);
            book.GetCellNumber(0, 2, k - 1, c[size_t(k)]);
        } else {
            book.GetCellNumber(0, 0, k - 1, a[size_t(k)]);
            book.GetCellNumber(0, 3, k - 1, d[size_t(k)]);
            book.GetCellNumber(0, 4, k - 1, e[size_t(k)]);
        }
    }
    double total = 0;
    for (int32_t k = 1; k <= rows; ++k) total += a[size_t(k)];
    std::unordered_map<std::string, std::pair<double, double>> groups;  // count, sum
    for (int32_t k = 1; k <= rows; ++k) {
        auto& g = groups[names[size_t(k)]];
        g.first += 1;
        g.second += c[size_t(k)];
    }
    std::unordered_map<double, int32_t> keyRow;
    for (int32_t k = rows; k >= 1; --k) keyRow[d[size_t(k)]] = k;
    double running = 0;
    for (int32_t k = 1; k <= rows; ++k) {
        running += a[size_t(k)];
        double expected = NAN;  // NAN: "#N/A"
        if (s == Shape::IfChain) {
            const double x = a[size_t(k)];
            const char* grade = x > 90 ? "A" : x > 80 ? "B" : x > 70 ? "C" : "D";
            if (book.GetCellText(0, 1, k - 1) != grade)
                return "B" + std::to_string(k) + ": " + book.GetCellText(0, 1, k - 1) + ", not " + grade;
            continue;
        }
        switch (s) {
        case Shape::Running:
        case Shape::Balance:
        case Shape::RunningComputed: expected = running; break;
        case Shape::ColumnComputed: expected = total; break;
        case Shape::IfChain: break;
        case Shape::Own: {
            // Within a cent: a tie in the rounding may fall either way.
            const double x = a[size_t(k)];
            expected = x * (k % 97 + 1.5) + k - std::round(x / (k % 13 + 2) * 100) / 100;
            double shown = NAN;
            if (!book.GetCellNumber(0, 1, k - 1, shown) || !(std::fabs(shown - expected) <= 0.0101))
                return "B" + std::to_string(k) + ": " + book.GetCellText(0, 1, k - 1) + ", not " + std::to_string(expected);
            continue;
        }
        case Shape::Shares: expected = a[size_t(k)] / total; break;
        case Shape::CountIf: expected = groups[names[size_t(k)]].first; break;
        case Shape::SumIf: expected = groups[names[size_t(k)]].second; break;
        case Shape::Match:
        case Shape::VLookup:
        case Shape::IndexMatch:
        case Shape::IndexMatchKey: {
            auto it = keyRow.find(a[size_t(k)]);
            if (it != keyRow.end()) expected = s == Shape::Match ? double(it->second) : e[size_t(it->second)];
            break;
        }
        case Shape::Sorted: {
            // The last key not above the one sought: keys are 2, 4, ... 2n.
            const int32_t j = std::min<int32_t>(rows, int32_t(std::floor((a[size_t(k)] + 0.5) / 2.0)));
            if (j >= 1) expected = e[size_t(j)];
            break;
        }
        }
        double shown = NAN;
        const bool number = book.GetCellNumber(0, 1, k - 1, shown);
        const bool agree = std::isnan(expected) ? !number && book.GetCellText(0, 1, k - 1) == "#N/A"
                                                : number && shown == expected;
        if (!agree)
            return "B" + std::to_string(k) + ": " + book.GetCellText(0, 1, k - 1) + ", not " +
                   (std::isnan(expected) ? std::string("#N/A") : std::to_string(expected));
    }
    return {};
}

void Check(benchmark::State& state, const platform::sheet::Workbook& book, Shape s, int32_t rows) {
    if (book.CalculationStopped()) {
        state.SkipWithError("the calculation stopped (#CALC!)");
        return;
    }
    const std::string m = Mismatch(book, s, rows);
    if (!m.empty()) state.SkipWithError(m.c_str());
}

void BM_WorkbookShapeLoad(benchmark::State& state, Shape s) {
    const auto rows = int32_t(state.range(0));
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = Load(s, rows);
    }
    Check(state, *book, s, rows);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows"] = rows;
}

void BM_WorkbookShapeEdit(benchmark::State& state, Shape s) {
    const auto rows = int32_t(state.range(0));
    auto book = Load(s, rows);
    int64_t turn = 0;
    for (auto _ : state) {
        Apply(*book, EditOf(s, rows, ++turn));
        benchmark::DoNotOptimize(book->GetCellText(0, 1, rows - 1));
        // The history would otherwise grow by a step an edit.
        if (turn % 1024 == 0) book->ClearHistory();
    }
    Check(state, *book, s, rows);
    state.counters["rows"] = rows;
}

// An edit of a cell that no formula reads, beside the book.
void BM_WorkbookShapeQuiet(benchmark::State& state, Shape s) {
    const auto rows = int32_t(state.range(0));
    auto book = Load(s, rows);
    int64_t turn = 0;
    for (auto _ : state) {
        book->SetCellNumber(0, 7, rows / 2, double(++turn % 7));
        benchmark::DoNotOptimize(book->GetCellText(0, 1, rows - 1));
        if (turn % 1024 == 0) book->ClearHistory();
    }
    Check(state, *book, s, rows);
    state.counters["rows"] = rows;
}

// The first edit after the load: a cell the formulas read (the middle
// row's input), or with `quiet` a cell nothing reads.
void BM_WorkbookShapeFirstEdit(benchmark::State& state, Shape s, bool quiet) {
    const auto rows = int32_t(state.range(0));
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        book = Load(s, rows);
        state.ResumeTiming();
        book->SetCellNumber(0, quiet ? 7 : 0, rows / 2, 1000.5);
    }
    Check(state, *book, s, rows);
    state.counters["rows"] = rows;
}

#define WORKBOOK_SHAPE(name)                                                                                       \
    BENCHMARK_CAPTURE(BM_WorkbookShapeLoad, name, Shape::name)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_WorkbookShapeEdit, name, Shape::name)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond)

WORKBOOK_SHAPE(Running);
WORKBOOK_SHAPE(Shares);
WORKBOOK_SHAPE(CountIf);
WORKBOOK_SHAPE(SumIf);
WORKBOOK_SHAPE(Match);
WORKBOOK_SHAPE(VLookup);
WORKBOOK_SHAPE(Sorted);
WORKBOOK_SHAPE(RunningComputed);
WORKBOOK_SHAPE(ColumnComputed);
WORKBOOK_SHAPE(IfChain);
WORKBOOK_SHAPE(Balance);
WORKBOOK_SHAPE(IndexMatch);
BENCHMARK_CAPTURE(BM_WorkbookShapeEdit, IndexMatchKey, Shape::IndexMatchKey)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
WORKBOOK_SHAPE(Own);
BENCHMARK_CAPTURE(BM_WorkbookShapeFirstEdit, Own, Shape::Own, false)
    ->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorkbookShapeFirstEdit, OwnQuiet, Shape::Own, true)
    ->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorkbookShapeQuiet, RunningComputed, Shape::RunningComputed)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WorkbookShapeQuiet, ColumnComputed, Shape::ColumnComputed)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace

// Criteria that change from row to row, answers the same in every row,
// ranks and first occurrences, each at 10,000, 30,000 and 100,000 rows over
// place names (A), days (C), tenths (D) and amounts (E):
//
//   SumIfsOrder      B = SUMIFS(E:E,A:A,A<k>,C:C,">="&C<k>)
//   CountIfsWindow   B = COUNTIFS(C:C,">="&C<k>,C:C,"<"&C<k>+30)
//   MaxIfs           B = MAXIFS(E:E,A:A,A<k>)
//   CountIfConstant  B = COUNTIF(D:D,">50")
//   Rank             B = RANK(E<k>,E$1:E$<n>)
//   Percentile       B = PERCENTILE(E$1:E$<n>,ROW()/<n+1>)
//   SumProduct       B = SUMPRODUCT((A$1:A$<n>=A<k>)*E$1:E$<n>)
//   FirstOccurrence  B = COUNTIF($A$1:A<k>,A<k>)
//   RollingWindow    B = SUMIFS(E:E,A:A,A<k>,C:C,">="&C<k>-30,C:C,"<="&C<k>)
//   Large            B = LARGE(E$1:E$<n>,ROW())
//
// The load row times the whole calculation, the edit row one amount or
// name changed and its readers computed again. A row whose book stops or
// shows "#CALC!" anywhere fails.
namespace {

enum class Criteria {
    SumIfsOrder,
    CountIfsWindow,
    MaxIfs,
    CountIfConstant,
    Rank,
    Percentile,
    SumProduct,
    FirstOccurrence,
    RollingWindow,
    Large
};

std::string CriteriaFormula(Criteria s, int32_t k, int32_t rows) {
    const std::string r = std::to_string(k), n = std::to_string(rows);
    switch (s) {
    case Criteria::SumIfsOrder: return "=SUMIFS(E:E,A:A,A" + r + ",C:C,\">=\"&C" + r + ")";
    case Criteria::CountIfsWindow: return "=COUNTIFS(C:C,\">=\"&C" + r + ",C:C,\"<\"&C" + r + "+30)";
    case Criteria::MaxIfs: return "=MAXIFS(E:E,A:A,A" + r + ")";
    case Criteria::CountIfConstant: return "=COUNTIF(D:D,\">50\")";
    case Criteria::Rank: return "=RANK(E" + r + ",E$1:E$" + n + ")";
    case Criteria::Percentile: return "=PERCENTILE(E$1:E$" + n + ",ROW()/" + std::to_string(rows + 1) + ")";
    case Criteria::SumProduct: return "=SUMPRODUCT((A$1:A$" + n + "=A" + r + ")*E$1:E$" + n + ")";
    case Criteria::FirstOccurrence: return "=COUNTIF($A$1:A" + r + ",A" + r + ")";
    case Criteria::RollingWindow:
        return "=SUMIFS(E:E,A:A,A" + r + ",C:C,\">=\"&C" + r + "-30,C:C,\"<=\"&C" + r + ")";
    case Criteria::Large: return "=LARGE(E$1:E$" + n + ",ROW())";
    }
    return {};
}

std::unique_ptr<platform::sheet::Workbook> LoadCriteria(Criteria s, int32_t rows) {
    auto book = std::make_unique<platform::sheet::Workbook>();
    book->BeginLoad();
    for (int32_t k = 1; k <= rows; ++k) {
        book->SetCellText(0, 0, k - 1, Site(k, std::min<int32_t>(rows, 800)));
        book->SetCellNumber(0, 2, k - 1, 45000 + double((int64_t(k) * 37) % 400));
        book->SetCellNumber(0, 3, k - 1, double((int64_t(k) * 7919) % 1001) / 10);
        book->SetCellNumber(0, 4, k - 1, Number(k));
        book->SetCellText(0, 1, k - 1, CriteriaFormula(s, k, rows));
    }
    book->EndLoad();
    return book;
}

void CheckCriteria(benchmark::State& state, const platform::sheet::Workbook& book, int32_t rows) {
    if (book.CalculationStopped()) {
        state.SkipWithError("the calculation stopped (#CALC!)");
        return;
    }
    for (int32_t k = 0; k < rows; ++k)
        if (book.GetCellText(0, 1, k) == "#CALC!") {
            state.SkipWithError(("B" + std::to_string(k + 1) + " shows #CALC!").c_str());
            return;
        }
}

void BM_WorkbookCriteriaLoad(benchmark::State& state, Criteria s) {
    const auto rows = int32_t(state.range(0));
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = LoadCriteria(s, rows);
    }
    CheckCriteria(state, *book, rows);
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows"] = rows;
}

// One input of every formula changed: an amount for the sums, extremes,
// ranks, percentiles and products, a day for the window, a tenth for the constant, a
// name for the first occurrences.
void BM_WorkbookCriteriaEdit(benchmark::State& state, Criteria s) {
    const auto rows = int32_t(state.range(0));
    auto book = LoadCriteria(s, rows);
    int64_t turn = 0;
    const int32_t row = rows / 2;
    for (auto _ : state) {
        ++turn;
        switch (s) {
        case Criteria::CountIfsWindow: book->SetCellNumber(0, 2, row, turn % 2 ? 45123 : 45000); break;
        case Criteria::CountIfConstant: book->SetCellNumber(0, 3, row, turn % 2 ? 77.7 : 12.5); break;
        case Criteria::FirstOccurrence: book->SetCellText(0, 0, row, Site(turn % 2 ? 1 : 2, std::min<int32_t>(rows, 800))); break;
        default: book->SetCellNumber(0, 4, row, turn % 2 ? 1000.5 : Number(row + 1)); break;
        }
        benchmark::DoNotOptimize(book->GetCellText(0, 1, rows - 1));
        if (turn % 1024 == 0) book->ClearHistory();
    }
    CheckCriteria(state, *book, rows);
    state.counters["rows"] = rows;
}

#define WORKBOOK_CRITERIA(name)                                                                                    \
    BENCHMARK_CAPTURE(BM_WorkbookCriteriaLoad, name, Criteria::name)                                               \
        ->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);                       \
    BENCHMARK_CAPTURE(BM_WorkbookCriteriaEdit, name, Criteria::name)                                               \
        ->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMicrosecond)

WORKBOOK_CRITERIA(SumIfsOrder);
WORKBOOK_CRITERIA(CountIfsWindow);
WORKBOOK_CRITERIA(MaxIfs);
WORKBOOK_CRITERIA(CountIfConstant);
WORKBOOK_CRITERIA(Rank);
WORKBOOK_CRITERIA(Percentile);
WORKBOOK_CRITERIA(SumProduct);
WORKBOOK_CRITERIA(FirstOccurrence);
WORKBOOK_CRITERIA(RollingWindow);
WORKBOOK_CRITERIA(Large);

} // namespace

// The distinct count over a column of site names (about one in eight rows a
// new name), the best-known array idiom: one formula,
//   B1 = SUMPRODUCT(1/COUNTIF(A1:A<n>,A1:A<n>))
// beside its baseline, the same column read once as an array,
//   B1 = SUMPRODUCT(--(A1:A<n><>""))
// Each loads the book with the whole calculation; the row fails where the
// count is not the names' own.
namespace {

std::unique_ptr<platform::sheet::Workbook> LoadDistinct(int32_t rows, bool baseline) {
    auto book = std::make_unique<platform::sheet::Workbook>();
    const std::string r = "A1:A" + std::to_string(rows);
    book->BeginLoad();
    for (int32_t k = 1; k <= rows; ++k) book->SetCellText(0, 0, k - 1, Site(k, rows));
    book->SetCellText(0, 1, 0, baseline ? "=SUMPRODUCT(--(" + r + "<>\"\"))" : "=SUMPRODUCT(1/COUNTIF(" + r + "," + r + "))");
    book->EndLoad();
    return book;
}

void BM_WorkbookDistinctCount(benchmark::State& state, bool baseline) {
    const auto rows = int32_t(state.range(0));
    std::unique_ptr<platform::sheet::Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = LoadDistinct(rows, baseline);
    }
    std::unordered_map<std::string, int> names;
    for (int32_t k = 1; k <= rows; ++k) names[Site(k, rows)] = 1;
    double shown = 0;
    const double want = baseline ? double(rows) : double(names.size());
    if (!book->GetCellNumber(0, 1, 0, shown) || std::fabs(shown - want) > 1e-6 * want)
        state.SkipWithError(("B1 shows " + book->GetCellText(0, 1, 0) + ", not " + std::to_string(want)).c_str());
    state.counters["rows"] = rows;
}

BENCHMARK_CAPTURE(BM_WorkbookDistinctCount, Baseline, true)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_WorkbookDistinctCount, CountIf, false)
    ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
