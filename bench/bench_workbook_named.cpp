// Formulas side by side on every row that read no formula beside them (a
// rate in one cell, a small table of rates looked up by VLOOKUP and by
// INDEX/MATCH, a share of the column), and one that reads them, as the
// books whose every row reads defined rates are (scripts/workbook-vs-calc.py
// "named rates" times the .xlsx beside LibreOffice Calc). Loaded with the
// whole calculation on the machine's threads (Arg 0), beside the same book
// on one thread (Arg 1) in the same run: the threads work the columns out
// in blocks that wait side by side until their turn, and should cost no
// more than the one thread does.
//
// Every row checks the values against the bench's own arithmetic first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaEngine.h"

namespace {

constexpr int32_t kRates = 8;
const char* const kCategories[kRates] = {"Kai", "Rongoā", "Pukapuka", "Taonga", "Waka", "Whare", "Kākahu", "Mahi"};

double Amount(int32_t k) { return double((int64_t(k) * 7907) % 1009) / 4.0; }
int32_t CategoryOf(int32_t k) { return int32_t((int64_t(k) * 7919) % kRates); }
double RateOf(int32_t c) { return 0.02 + 0.0125 * c; }

// Rows 1..rows: A amount, B category, C amount times the rate in H1, D the
// category's rate by VLOOKUP, E the commission by INDEX/MATCH, F the share
// of the column, G what C, D and E make together. The rates in J1:K8.
std::unique_ptr<platform::sheet::Workbook> Load(int32_t rows) {
    auto book = std::make_unique<platform::sheet::Workbook>();
    book->BeginLoad();
    book->SetCellNumber(0, 7, 0, 0.15);
    for (int32_t c = 0; c < kRates; ++c) {
        book->SetCellText(0, 9, c, platform::Utf8ToCp1252(kCategories[c]));
        book->SetCellNumber(0, 10, c, RateOf(c));
    }
    const std::string last = std::to_string(rows);
    for (int32_t k = 1; k <= rows; ++k) {
        const std::string r = std::to_string(k);
        book->SetCellNumber(0, 0, k - 1, Amount(k));
        book->SetCellText(0, 1, k - 1, platform::Utf8ToCp1252(kCategories[CategoryOf(k)]));
        book->SetCellText(0, 2, k - 1, "=A" + r + "*$H$1");
        book->SetCellText(0, 3, k - 1, "=VLOOKUP(B" + r + ",$J$1:$K$8,2,FALSE)");
        book->SetCellText(0, 4, k - 1, "=A" + r + "*INDEX($K$1:$K$8,MATCH(B" + r + ",$J$1:$J$8,0))");
        book->SetCellText(0, 5, k - 1, "=A" + r + "/SUM($A$1:$A$" + last + ")");
        book->SetCellText(0, 6, k - 1, "=A" + r + "+C" + r + "-E" + r + "+D" + r);
    }
    book->EndLoad();
    return book;
}

// The first row whose formulas disagree with the bench's arithmetic, or "".
std::string Mismatch(const platform::sheet::Workbook& book, int32_t rows) {
    double total = 0;
    for (int32_t k = 1; k <= rows; ++k) total += Amount(k);
    for (int32_t k = 1; k <= rows; ++k) {
        const double a = Amount(k), rate = RateOf(CategoryOf(k));
        const double want[] = {a * 0.15, rate, a * rate, a / total, a + a * 0.15 - a * rate + rate};
        for (int32_t c = 0; c < 5; ++c) {
            double got = NAN;
            if (!book.GetCellNumber(0, 2 + c, k - 1, got) || std::fabs(got - want[c]) > 1e-9 * std::fmax(1, std::fabs(want[c])))
                return std::string(1, char('C' + c)) + std::to_string(k) + ": " + book.GetCellText(0, 2 + c, k - 1);
        }
    }
    return {};
}

// Arg 0: rows; Arg 1: threads (1 the baseline, 0 the machine's).
void BM_WorkbookSideBySideColumns(benchmark::State& state) {
    const auto rows = int32_t(state.range(0));
    platform::sheet::formula::Engine::SetThreads(unsigned(state.range(1)));
    {
        auto book = Load(rows);
        const std::string wrong = Mismatch(*book, rows);
        if (!wrong.empty()) {
            platform::sheet::formula::Engine::SetThreads(0);
            state.SkipWithError(("wrong value at " + wrong).c_str());
            return;
        }
    }
    for (auto _ : state) {
        auto book = Load(rows);
        benchmark::DoNotOptimize(book.get());
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    platform::sheet::formula::Engine::SetThreads(0);
    state.counters["formulas"] = double(rows) * 5;
}
BENCHMARK(BM_WorkbookSideBySideColumns)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
