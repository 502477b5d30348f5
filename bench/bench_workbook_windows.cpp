// Three shapes of book whose formulas read long ranges at every row, each
// loaded with its whole calculation at 10,000 and 100,000 rows, beside a
// plain loop that works the same answers out reading each row once (the
// PlainLoop rows, in the same run: the baseline). Ten times the rows should
// cost at most fifteen times the time.
//
//   Windows    F,G,H = STDEV.S($E$1:E<k>), VAR.S($E$1:E<k>),
//              CORREL($D$1:D<k>,$E$1:E<k>) on every row, E about 1e9;
//              I = FORECAST(D<k>,$E$1:$E$n,$D$1:$D$n), the line through
//              every row, at each row's reading
//   ArrayKeys  96 lines (12 places × 8 kinds) of
//              {MEDIAN(IF((Data!$A$2:$A$n=$A<k>)*(Data!$B$2:$B$n=$B<k>),Data!$E$2:$E$n))}
//              and the same in PERCENTILE(...,0.9) and QUARTILE(...,1)
//   Database   96 criteria blocks (place, kind) × DSUM, DCOUNT, DAVERAGE,
//              DMAX, DMIN over the same records
//
// Every load row checks each formula against the plain loop's answer
// first, so a side that stops ("#CALC!") or miscomputes fails its row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

namespace {

using platform::sheet::Workbook;

const char* const kPlaces[] = {"Whangārei", "Ōtaki",  "Tāmaki",   "Pōneke", "Rotorua", "Kirikiriroa",
                               "Ōtautahi",  "Ōamaru", "Whakatāne", "Tūranga", "Taupō",   "Ōpōtiki"};
const char* const kKinds[] = {"rates", "water", "roads", "parks", "waste", "library", "pools", "halls"};
constexpr int kPlaceCount = 12, kKindCount = 8;

// Record k (from 1): its place (every third in capitals), kind and amount.
int PlaceOf(int64_t k) { return int((k * 7919) % kPlaceCount); }
int KindOf(int64_t k) { return int(((k * 2654435761LL) >> 9) % kKindCount); }
double AmountOf(int64_t k) { return double((k * 7919) % 9973) / 8.0; }
// In capitals the plain letters only (the text as typed, before the code
// page): equal in any case all the same.
std::string PlaceText(int p, bool upper) {
    std::string t = kPlaces[p];
    if (upper)
        for (char& c : t)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return platform::Utf8ToCp1252(t);
}
std::string N(int64_t i) { return std::to_string(i); }

// Windows from the top: readings (D) and amounts about 1e9 (E).
double ReadingOf(int64_t k) { return double((k * 7919) % 1000) / 10.0; }
double WindowAmountOf(int64_t k) { return 1e9 + double((k * 104729) % 997) / 8.0 + 0.3 * double(k % 7); }

std::unique_ptr<Workbook> LoadWindows(int32_t rows) {
    auto book = std::make_unique<Workbook>();
    book->BeginLoad();
    for (int32_t k = 1; k <= rows; ++k) {
        book->SetCellNumber(0, 3, k - 1, ReadingOf(k));
        book->SetCellNumber(0, 4, k - 1, WindowAmountOf(k));
        const std::string r = N(k);
        book->SetCellText(0, 5, k - 1, "=STDEV.S($E$1:E" + r + ")");
        book->SetCellText(0, 6, k - 1, "=VAR.S($E$1:E" + r + ")");
        book->SetCellText(0, 7, k - 1, "=CORREL($D$1:D" + r + ",$E$1:E" + r + ")");
        book->SetCellText(0, 8, k - 1, "=FORECAST(D" + r + ",$E$1:$E$" + N(rows) + ",$D$1:$D$" + N(rows) + ")");
    }
    book->EndLoad();
    return book;
}

// The plain loop: each row's sample spread and correlation from running
// sums of deviations (long double), reading each row once; the line
// through all rows from the sums at the end.
std::vector<double> PlainWindows(int32_t rows) {
    std::vector<double> out;
    out.reserve(size_t(rows) * 4);
    long double n = 0, mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0;
    for (int32_t k = 1; k <= rows; ++k) {
        const long double x = ReadingOf(k), y = WindowAmountOf(k);
        n += 1;
        const long double dx = x - mx, dy = y - my;
        mx += dx / n;
        my += dy / n;
        sxx += dx * (x - mx);
        syy += dy * (y - my);
        sxy += dx * (y - my);
        const double var = n < 2 ? NAN : double(syy / (n - 1));
        out.push_back(std::sqrt(var));
        out.push_back(var);
        out.push_back(n < 2 ? NAN : double(sxy / std::sqrt(sxx * syy)));
        out.push_back(NAN);
    }
    const long double slope = sxy / sxx, intercept = my - slope * mx;
    for (int32_t k = 1; k <= rows; ++k) out[size_t(k - 1) * 4 + 3] = double(intercept + slope * ReadingOf(k));
    return out;
}

std::string CheckWindows(const Workbook& book, int32_t rows) {
    const std::vector<double> want = PlainWindows(rows);
    for (int32_t k = 2; k <= rows; ++k)
        for (int f = 0; f < 4; ++f) {
            const double w = want[size_t(k - 1) * 4 + size_t(f)];
            double got = NAN;
            const bool number = book.GetCellNumber(0, 5 + f, k - 1, got);
            if (!number || !(std::fabs(got - w) <= 1e-9 * std::max(1.0, std::fabs(w))))
                return "row " + N(k) + " column " + N(5 + f) + ": " + book.GetCellText(0, 5 + f, k - 1) + ", not " +
                       std::to_string(w);
        }
    return {};
}

// Records on sheet Data (A place, B kind, E amount, a header row), and on
// the first sheet 96 lines of place and kind.
int AddRecords(Workbook& book, int32_t rows) {
    const int data = book.AddSheet("Data");
    book.SetCellText(data, 0, 0, "Place");
    book.SetCellText(data, 1, 0, "Kind");
    book.SetCellText(data, 4, 0, "Amount");
    for (int32_t k = 2; k <= rows + 1; ++k) {
        book.SetCellText(data, 0, k - 1, PlaceText(PlaceOf(k), k % 3 == 0));
        book.SetCellText(data, 1, k - 1, kKinds[KindOf(k)]);
        book.SetCellNumber(data, 4, k - 1, AmountOf(k));
    }
    return data;
}

std::unique_ptr<Workbook> LoadArrayKeys(int32_t rows) {
    auto book = std::make_unique<Workbook>();
    book->BeginLoad();
    AddRecords(*book, rows);
    const std::string last = N(rows + 1);
    const std::string amounts = "Data!$E$2:$E$" + last;
    for (int line = 0; line < kPlaceCount * kKindCount; ++line) {
        const int32_t r = line + 1;
        book->SetCellText(0, 0, r, PlaceText(line / kKindCount, false));
        book->SetCellText(0, 1, r, kKinds[line % kKindCount]);
        const std::string cond = "(Data!$A$2:$A$" + last + "=$A" + N(r + 1) + ")*(Data!$B$2:$B$" + last + "=$B" +
                                 N(r + 1) + ")";
        const std::string texts[] = {"=MEDIAN(IF(" + cond + "," + amounts + "))",
                                     "=PERCENTILE(IF(" + cond + "," + amounts + "),0.9)",
                                     "=QUARTILE(IF(" + cond + "," + amounts + "),1)"};
        for (int32_t c = 0; c < 3; ++c)
            platform::sheet::detail::LoadArray(*book, 0, {2 + c, r, 2 + c, r}, texts[c]);
    }
    book->EndLoad();
    return book;
}

// The plain loop: each line's amounts, sorted, and the three quantiles
// (as PERCENTILE interpolates: MEDIAN 0.5, QUARTILE 1 is 0.25).
std::vector<double> PlainArrayKeys(int32_t rows) {
    std::vector<std::vector<double>> lines(kPlaceCount * kKindCount);
    for (int32_t k = 2; k <= rows + 1; ++k) lines[size_t(PlaceOf(k) * kKindCount + KindOf(k))].push_back(AmountOf(k));
    std::vector<double> out;
    for (auto& xs : lines) {
        std::sort(xs.begin(), xs.end());
        for (const double p : {0.5, 0.9, 0.25}) {
            if (xs.empty()) {
                out.push_back(NAN);
                continue;
            }
            const double at = p * double(xs.size() - 1);
            const size_t i = size_t(at);
            out.push_back(i + 1 < xs.size() ? xs[i] + (at - double(i)) * (xs[i + 1] - xs[i]) : xs[i]);
        }
    }
    return out;
}

std::string CheckArrayKeys(const Workbook& book, int32_t rows) {
    const std::vector<double> want = PlainArrayKeys(rows);
    for (int line = 0; line < kPlaceCount * kKindCount; ++line)
        for (int c = 0; c < 3; ++c) {
            const double w = want[size_t(line) * 3 + size_t(c)];
            double got = NAN;
            if (!book.GetCellNumber(0, 2 + c, line + 1, got) || !(std::fabs(got - w) <= 1e-9 * std::fabs(w)))
                return "line " + N(line) + " column " + N(2 + c) + ": " + book.GetCellText(0, 2 + c, line + 1) +
                       ", not " + std::to_string(w);
        }
    return {};
}

std::unique_ptr<Workbook> LoadDatabase(int32_t rows) {
    auto book = std::make_unique<Workbook>();
    book->BeginLoad();
    AddRecords(*book, rows);
    const int crit = book->AddSheet("Criteria");
    const std::string db = "Data!$A$1:$E$" + N(rows + 1);
    const char* const fns[] = {"DSUM", "DCOUNT", "DAVERAGE", "DMAX", "DMIN"};
    for (int line = 0; line < kPlaceCount * kKindCount; ++line) {
        const int32_t top = 3 * line;
        book->SetCellText(crit, 0, top, "Place");
        book->SetCellText(crit, 1, top, "Kind");
        book->SetCellText(crit, 0, top + 1, PlaceText(line / kKindCount, false));
        book->SetCellText(crit, 1, top + 1, kKinds[line % kKindCount]);
        const std::string block = "Criteria!$A$" + N(top + 1) + ":$B$" + N(top + 2);
        for (int32_t c = 0; c < 5; ++c)
            book->SetCellText(0, c, line, "=" + std::string(fns[c]) + "(" + db + ",\"Amount\"," + block + ")");
    }
    book->EndLoad();
    return book;
}

// The plain loop: each block's sum, count, mean, largest and least.
std::vector<double> PlainDatabase(int32_t rows) {
    struct Line {
        double Sum = 0, Count = 0, Hi = -HUGE_VAL, Lo = HUGE_VAL;
    };
    std::vector<Line> lines(kPlaceCount * kKindCount);
    for (int32_t k = 2; k <= rows + 1; ++k) {
        Line& l = lines[size_t(PlaceOf(k) * kKindCount + KindOf(k))];
        const double x = AmountOf(k);
        l.Sum += x;
        l.Count += 1;
        l.Hi = std::max(l.Hi, x);
        l.Lo = std::min(l.Lo, x);
    }
    std::vector<double> out;
    for (const Line& l : lines)
        for (const double v : {l.Sum, l.Count, l.Sum / l.Count, l.Hi, l.Lo}) out.push_back(v);
    return out;
}

std::string CheckDatabase(const Workbook& book, int32_t rows) {
    const std::vector<double> want = PlainDatabase(rows);
    for (int line = 0; line < kPlaceCount * kKindCount; ++line)
        for (int c = 0; c < 5; ++c) {
            const double w = want[size_t(line) * 5 + size_t(c)];
            double got = NAN;
            if (!book.GetCellNumber(0, c, line, got) || !(std::fabs(got - w) <= 1e-9 * std::fabs(w)))
                return "line " + N(line) + " column " + N(c) + ": " + book.GetCellText(0, c, line) + ", not " +
                       std::to_string(w);
        }
    return {};
}

enum class Shape { Windows, ArrayKeys, Database };

std::unique_ptr<Workbook> Load(Shape s, int32_t rows) {
    switch (s) {
    case Shape::Windows: return LoadWindows(rows);
    case Shape::ArrayKeys: return LoadArrayKeys(rows);
    case Shape::Database: return LoadDatabase(rows);
    }
    return nullptr;
}

void BM_WorkbookWindowsLoad(benchmark::State& state, Shape s) {
    const auto rows = int32_t(state.range(0));
    std::unique_ptr<Workbook> book;
    for (auto _ : state) {
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
        book = Load(s, rows);
    }
    if (book->CalculationStopped()) {
        state.SkipWithError("the calculation stopped (#CALC!)");
        return;
    }
    const std::string m = s == Shape::Windows     ? CheckWindows(*book, rows)
                          : s == Shape::ArrayKeys ? CheckArrayKeys(*book, rows)
                                                  : CheckDatabase(*book, rows);
    if (!m.empty()) state.SkipWithError(m.c_str());
    state.counters["rows"] = rows;
}

void BM_WorkbookWindowsPlainLoop(benchmark::State& state, Shape s) {
    const auto rows = int32_t(state.range(0));
    for (auto _ : state) {
        switch (s) {
        case Shape::Windows: benchmark::DoNotOptimize(PlainWindows(rows)); break;
        case Shape::ArrayKeys: benchmark::DoNotOptimize(PlainArrayKeys(rows)); break;
        case Shape::Database: benchmark::DoNotOptimize(PlainDatabase(rows)); break;
        }
    }
    state.counters["rows"] = rows;
}

#define WORKBOOK_WINDOWS(name)                                                                  \
    BENCHMARK_CAPTURE(BM_WorkbookWindowsLoad, name, Shape::name)                                \
        ->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);                \
    BENCHMARK_CAPTURE(BM_WorkbookWindowsPlainLoop, name, Shape::name)                           \
        ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)

WORKBOOK_WINDOWS(Windows);
WORKBOOK_WINDOWS(ArrayKeys);
WORKBOOK_WINDOWS(Database);

} // namespace
