// Twenty sheets of districts (a place, a date, an amount, a quantity,
// =C2*D2 and =IF(E2>=1000,"large","small") on every row) under a summary
// sheet reading each by whole columns (SUM, AVERAGE, COUNTIF, SUMIF,
// COUNTIFS and MAX-MIN of 'Ōtaki'!E:E and the like, and each place summed
// over all twenty sheets), as scripts/workbook-vs-calc.py's "20 sheets"
// book. Opened from its .xlsx with the whole calculation on the machine's
// threads (Arg 1: 0), beside the same file on one thread (Arg 1: 1) in the
// same run; Arg 0 is the rows of each sheet.
//
// Every row checks each district's total, its count of large totals and
// the summary's last place against the bench's own arithmetic first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaEngine.h"

namespace {

const char* const kDistricts[] = {"Whangārei", "Ōtaki",  "Tāmaki",   "Pōneke",   "Rotorua",  "Kirikiriroa", "Ōtautahi",
                                  "Ōamaru",    "Whakatāne", "Tūranga", "Taupō",   "Ōpōtiki",  "Heretaunga", "Te Awamutu",
                                  "Murihiku",  "Whanganui", "Kaikōura", "Māpua",  "Ōhope",    "Nelson"};
constexpr int kDistrictCount = 20;
const char* const kPlaces[] = {"Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "Rotorua", "Kirikiriroa"};
constexpr int kPlaceCount = 6;

std::string B(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string R(int32_t row) { return std::to_string(row + 1); }
double Amount(int d, int32_t k) { return double((int64_t(k) * 7907 + d * 31) % 4001) / 2.0; }
double Quantity(int d, int32_t k) { return double((k + d) % 5 + 1); }
int PlaceOf(int d, int32_t k) { return int((int64_t(k) * 7919 + d) % kPlaceCount); }

// The book written once a size, beside the bench's own process.
std::string BookFile(int32_t rows) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench-districts-" + std::to_string(getpid()) + "-" + std::to_string(rows) + ".xlsx"))
                                 .string();
    if (std::filesystem::exists(path)) return path;
    platform::sheet::Workbook book;
    book.BeginLoad();
    book.RenameSheet(0, B(kDistricts[0]));
    for (int d = 1; d < kDistrictCount; ++d) book.AddSheet(B(kDistricts[d]));
    const int summary = book.AddSheet("Summary");
    for (int d = 0; d < kDistrictCount; ++d)
        for (int32_t k = 1; k <= rows; ++k) {
            book.SetCellText(d, 0, k, B(kPlaces[PlaceOf(d, k)]) + " " + std::to_string(k % 97));
            book.SetCellNumber(d, 1, k, 45000 + (k * 13 + d) % 1000);
            book.SetCellNumber(d, 2, k, Amount(d, k));
            book.SetCellNumber(d, 3, k, Quantity(d, k));
            book.SetCellText(d, 4, k, "=C" + R(k) + "*D" + R(k));
            book.SetCellText(d, 5, k, "=IF(E" + R(k) + ">=1000,\"large\",\"small\")");
        }
    for (int d = 0; d < kDistrictCount; ++d) {
        const std::string q = "'" + B(kDistricts[d]) + "'";
        const std::string row[] = {"=SUM(" + q + "!E:E)",
                                   "=AVERAGE(" + q + "!C:C)",
                                   "=COUNTIF(" + q + "!F:F,\"large\")",
                                   "=SUMIF(" + q + "!A:A," + B("\"Ōtaki 5\",") + q + "!E:E)",
                                   "=COUNTIFS(" + q + "!B:B,\">=45500\"," + q + "!A:A," + B("\"Ō*\")"),
                                   "=MAX(" + q + "!E:E)-MIN(" + q + "!E:E)"};
        book.SetCellText(summary, 0, d + 1, B(kDistricts[d]));
        for (int32_t c = 0; c < 6; ++c) book.SetCellText(summary, c + 1, d + 1, row[c]);
    }
    // A place summed over every district.
    const int32_t last = kDistrictCount + 1;
    book.SetCellText(summary, 0, last, B(kPlaces[1]) + " 5");
    std::string sum = "=";
    for (int d = 0; d < kDistrictCount; ++d) {
        const std::string q = "'" + B(kDistricts[d]) + "'";
        sum += std::string(d ? "+" : "") + "SUMIF(" + q + "!A:A,A" + R(last) + "," + q + "!E:E)";
    }
    book.SetCellText(summary, 1, last, sum);
    book.EndLoad();
    std::string error;
    if (!platform::sheet::ExportWorkbookXlsx(book, path, error)) return {};
    return path;
}

// The first value that disagrees with the bench's arithmetic, or "".
std::string Mismatch(const platform::sheet::Workbook& book, int32_t rows) {
    double all = 0;
    for (int d = 0; d < kDistrictCount; ++d) {
        double total = 0, large = 0;
        for (int32_t k = 1; k <= rows; ++k) {
            const double e = Amount(d, k) * Quantity(d, k);
            total += e;
            large += e >= 1000;
            if (PlaceOf(d, k) == 1 && k % 97 == 5) all += e;
        }
        double got = NAN, count = NAN;
        if (!book.GetCellNumber(kDistrictCount, 1, d + 1, got) || got != total ||
            !book.GetCellNumber(kDistrictCount, 3, d + 1, count) || count != large)
            return "district " + std::to_string(d);
    }
    double got = NAN;
    if (!book.GetCellNumber(kDistrictCount, 1, kDistrictCount + 1, got) || std::fabs(got - all) > 1e-9 * all)
        return "the place over every district";
    return {};
}

// Arg 0: rows a sheet; Arg 1: threads (1 the baseline, 0 the machine's).
void BM_WorkbookDistrictSheets(benchmark::State& state) {
    const auto rows = int32_t(state.range(0));
    const std::string path = BookFile(rows);
    if (path.empty()) {
        state.SkipWithError("the book could not be written");
        return;
    }
    platform::sheet::formula::Engine::SetThreads(unsigned(state.range(1)));
    const auto open = [&] {
        auto book = std::make_unique<platform::sheet::Workbook>();
        std::string error;
        return platform::sheet::ImportWorkbookFile(*book, path, error) ? std::move(book) : nullptr;
    };
    {
        auto book = open();
        const std::string wrong = book ? Mismatch(*book, rows) : "the file did not open";
        if (!wrong.empty()) {
            platform::sheet::formula::Engine::SetThreads(0);
            state.SkipWithError(("wrong value at " + wrong).c_str());
            return;
        }
    }
    for (auto _ : state) {
        auto book = open();
        benchmark::DoNotOptimize(book.get());
        state.PauseTiming();
        book.reset();
        state.ResumeTiming();
    }
    platform::sheet::formula::Engine::SetThreads(0);
    state.counters["formulas"] = double(rows) * 2 * kDistrictCount;
}
BENCHMARK(BM_WorkbookDistrictSheets)
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({100000, 1})
    ->Args({100000, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// The files written go with the process.
struct RemoveBooks {
    ~RemoveBooks() {
        for (int32_t rows : {10000, 100000}) {
            std::error_code ec;
            std::filesystem::remove(std::filesystem::temp_directory_path() /
                                        ("bench-districts-" + std::to_string(getpid()) + "-" + std::to_string(rows) +
                                         ".xlsx"),
                                    ec);
        }
    }
} removeBooks;

} // namespace
