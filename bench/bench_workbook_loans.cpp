// A book of loans, one a row, at 10,000 and 100,000 rows: each loan's
// margin over a base rate (A), its months (B), amount (C) and the month it
// is at (D), and at that month
//
//   E  =PMT(($K$1+A<k>)/12,B<k>,C<k>)
//   F  =IPMT(($K$1+A<k>)/12,D<k>,B<k>,C<k>)
//   G  =PPMT(($K$1+A<k>)/12,D<k>,B<k>,C<k>)
//   H  =CUMIPMT(($K$1+A<k>)/12,B<k>,C<k>,1,D<k>,0)   paid so far
//   I  =CUMPRINC(($K$1+A<k>)/12,B<k>,C<k>,1,D<k>,0)
//
// loaded with its whole calculation (Load), and the base rate K1 changed,
// every formula worked again (Edit), beside a plain loop that works the
// same answers out from the textbook forms (PlainLoop, in the same run:
// the baseline). Every row checks each formula against the plain loop
// first, so a side that stops or miscomputes fails its row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sheet/Workbook.h"

namespace {

using platform::sheet::Workbook;

constexpr int kLoanParts = 5;
constexpr int32_t kBaseRateCol = 10;

double MarginOf(int64_t k) { return double((k * 7919) % 400) / 10000.0; }
double MonthsOf(int64_t k) { return double(12 * (5 + (k * 104729) % 26)); }
double AmountOf(int64_t k) { return 20000.0 + double((k * 7907) % 9973) * 50.0; }
double MonthAtOf(int64_t k) { return double(1 + (k * 2654435761LL >> 7) % int64_t(MonthsOf(k))); }
std::string N(int64_t i) { return std::to_string(i); }

std::unique_ptr<Workbook> LoadLoans(int32_t rows, double base) {
    auto book = std::make_unique<Workbook>();
    book->BeginLoad();
    book->SetCellNumber(0, kBaseRateCol, 0, base);
    for (int32_t k = 1; k <= rows; ++k) {
        const int32_t row = k - 1;
        book->SetCellNumber(0, 0, row, MarginOf(k));
        book->SetCellNumber(0, 1, row, MonthsOf(k));
        book->SetCellNumber(0, 2, row, AmountOf(k));
        book->SetCellNumber(0, 3, row, MonthAtOf(k));
        const std::string r = N(k), rate = "($K$1+A" + r + ")/12";
        book->SetCellText(0, 4, row, "=PMT(" + rate + ",B" + r + ",C" + r + ")");
        book->SetCellText(0, 5, row, "=IPMT(" + rate + ",D" + r + ",B" + r + ",C" + r + ")");
        book->SetCellText(0, 6, row, "=PPMT(" + rate + ",D" + r + ",B" + r + ",C" + r + ")");
        book->SetCellText(0, 7, row, "=CUMIPMT(" + rate + ",B" + r + ",C" + r + ",1,D" + r + ",0)");
        book->SetCellText(0, 8, row, "=CUMPRINC(" + rate + ",B" + r + ",C" + r + ",1,D" + r + ",0)");
    }
    book->EndLoad();
    return book;
}

// The plain loop: each loan's payment, the balance before its month and
// after it, in the textbook forms with pow.
std::vector<double> PlainLoans(int32_t rows, double base) {
    std::vector<double> out;
    out.reserve(size_t(rows) * kLoanParts);
    for (int32_t k = 1; k <= rows; ++k) {
        const double r = (base + MarginOf(k)) / 12, n = MonthsOf(k), pv = AmountOf(k), m = MonthAtOf(k);
        const double grown = std::pow(1 + r, n);
        const double pmt = -pv * r * grown / (grown - 1);
        const auto owed = [&](double j) {
            const double g = std::pow(1 + r, j);
            return pv * g + pmt * (g - 1) / r;
        };
        const double before = owed(m - 1), after = owed(m);
        out.push_back(pmt);
        out.push_back(-r * before);
        out.push_back(after - before);
        out.push_back(m * pmt - (after - pv));
        out.push_back(after - pv);
    }
    return out;
}

std::string CheckLoans(const Workbook& book, int32_t rows, double base) {
    const std::vector<double> want = PlainLoans(rows, base);
    for (int32_t k = 1; k <= rows; ++k)
        for (int f = 0; f < kLoanParts; ++f) {
            const double w = want[size_t(k - 1) * kLoanParts + size_t(f)];
            double got = NAN;
            if (!book.GetCellNumber(0, 4 + f, k - 1, got) || !(std::fabs(got - w) <= 1e-9 * std::max(1.0, std::fabs(w))))
                return "row " + N(k) + " column " + N(4 + f) + ": " + book.GetCellText(0, 4 + f, k - 1) + ", not " +
                       std::to_string(w);
        }
    return {};
}

constexpr double kBaseRate = 0.055;

void BM_WorkbookLoansLoad(benchmark::State& state) {
    const auto rows = int32_t(state.range(0));
    std::unique_ptr<Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = LoadLoans(rows, kBaseRate);
    }
    const std::string m = CheckLoans(*book, rows, kBaseRate);
    if (!m.empty()) state.SkipWithError(m.c_str());
    state.counters["rows"] = rows;
}

// The base rate changed in turn between two values: every formula again.
void BM_WorkbookLoansEdit(benchmark::State& state) {
    const auto rows = int32_t(state.range(0));
    const auto book = LoadLoans(rows, kBaseRate);
    double base = kBaseRate;
    int64_t turn = 0;
    for (auto _ : state) {
        base = ++turn % 2 ? 0.0425 : kBaseRate;
        book->SetCellNumber(0, kBaseRateCol, 0, base);
    }
    const std::string m = CheckLoans(*book, rows, base);
    if (!m.empty()) state.SkipWithError(m.c_str());
    state.counters["rows"] = rows;
}

void BM_WorkbookLoansPlainLoop(benchmark::State& state) {
    const auto rows = int32_t(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(PlainLoans(rows, kBaseRate));
    state.counters["rows"] = rows;
}

BENCHMARK(BM_WorkbookLoansLoad)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkbookLoansEdit)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WorkbookLoansPlainLoop)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
