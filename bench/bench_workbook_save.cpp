// Saving a book as .xlsx: 20,000 and 100,000 rows of a number, a place name,
// a date and a formula filled down the column (=C2+ROUND(D2,0), whose
// results show as dates, the format it implies), its sheet's default width
// given as a book read from a file has it; beside it in the same run the
// same book with the formula column's results typed in as dates (the save
// less what its formulas cost: their texts, implied formats and results).
// scripts/workbook-vs-calc.py --save times the same shape beside Calc.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

namespace {

const char* const kPlaces[] = {"Whangārei", "Ōtaki", "Tāmaki", "Pōneke", "Rotorua", "Kirikiriroa",
                               "Ōtautahi", "Ōamaru", "Whakatāne", "Tūranga", "Taupō", "Ōpōtiki"};

std::string SaveDir;
void RemoveSaveDir() { std::filesystem::remove_all(SaveDir); }

const std::string& Dir() {
    static const std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "benchsaveXXXXXX").string();
        if (!mkdtemp(d.data())) std::abort();
        SaveDir = d;
        std::atexit(RemoveSaveDir);
        return d;
    }();
    return dir;
}

// The book of `rows` rows under a header, made once a size and shape.
const platform::sheet::Workbook& Book(int rows, bool formulas) {
    static std::map<std::pair<int, bool>, std::unique_ptr<platform::sheet::Workbook>> made;
    auto& book = made[{rows, formulas}];
    if (book) return *book;
    auto typed = std::make_unique<platform::sheet::Workbook>();
    platform::sheet::Workbook& b = *typed;
    b.BeginUpdate();
    const char* const header[] = {"Site", "Result", "Date", "Reading", "Amount"};
    for (int32_t c = 0; c < 5; ++c) b.SetCellText(0, c, 0, header[c]);
    for (int32_t r = 1; r <= rows; ++r) {
        const int64_t k = r + 1, g = (k * 7919) % std::max<int64_t>(1, rows / 8);
        b.SetCellText(0, 0, r, platform::Utf8ToCp1252(std::string(kPlaces[g % 12]) + " " + std::to_string(g)));
        const double day = 44927 + double((k * 37) % 730), reading = double((k * 104729) % 997) / 8.0;
        b.SetCellNumber(0, 2, r, day);
        b.SetCellNumber(0, 3, r, reading);
        b.SetCellNumber(0, 4, r, double((k * 7907) % 1009) / 4.0);
        if (!formulas) b.SetCellNumber(0, 1, r, day + std::round(reading));
    }
    if (formulas) b.SetCellText(0, 1, 1, "=C2+ROUND(D2,0)");
    b.ModifyStyle(0, {2, 1, 2, rows}, [](platform::sheet::CellStyle& s) { s.NumberFormat = "dd/mm/yyyy"; });
    if (!formulas) b.ModifyStyle(0, {1, 1, 1, rows}, [](platform::sheet::CellStyle& s) { s.NumberFormat = "dd/mm/yyyy"; });
    b.EndUpdate();
    if (formulas && !b.FillCells(0, {1, 1, 1, rows}, true)) std::abort();
    b.SetDefaultColumnWidth(0, 80);
    // Saved and read again, as a book opened from a file holds it: the
    // formula column one form its cells share.
    const std::string file = Dir() + "/made" + std::to_string(rows) + (formulas ? "f" : "v") + ".xlsx";
    std::string error;
    book = std::make_unique<platform::sheet::Workbook>();
    if (!platform::sheet::ExportWorkbookXlsx(b, file, error) || !platform::sheet::ImportWorkbookFile(*book, file, error))
        std::abort();
    return *book;
}

void Save(benchmark::State& state, bool formulas) {
    const int rows = int(state.range(0));
    const platform::sheet::Workbook& book = Book(rows, formulas);
    const std::string file = Dir() + "/saved" + std::to_string(rows) + (formulas ? "f" : "v") + ".xlsx";
    for (auto _ : state) {
        std::string error;
        if (!platform::sheet::ExportWorkbookXlsx(book, file, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["MB"] = double(std::filesystem::file_size(file)) / 1e6;
}

void BM_WorkbookSaveXlsx(benchmark::State& state) { Save(state, true); }
void BM_WorkbookSaveXlsx_ResultsTypedIn(benchmark::State& state) { Save(state, false); }
BENCHMARK(BM_WorkbookSaveXlsx)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WorkbookSaveXlsx_ResultsTypedIn)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
