// Opening a 50,000-row .xlsx (a name, two coordinates, a colour and a
// yes/no column per row, a styled header) into the data-link window's
// workbook, beside liborcus's own command-line loader `orcus-xlsx` reading
// the same file into orcus's own document (-f none: no output), timed as a
// process. The fixture is written by our own exporter at the start.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sheet/Workbook.h"

namespace {

constexpr int kRows = 50000;

std::string FixtureDir;
void RemoveFixture() { std::filesystem::remove_all(FixtureDir); }

const std::string& Fixture() {
    static const std::string file = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "benchsheetXXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        FixtureDir = dir;
        std::atexit(RemoveFixture);
        using namespace platform::sheet;
        Workbook book;
        const char* head[] = {"Name", "Easting", "Northing", "Colour", "Visible"};
        for (int c = 0; c < 5; ++c) book.SetCellText(0, c, 0, head[c]);
        book.ModifyStyle(0, {0, 0, 4, 0}, [](CellStyle& s) {
            s.Bold = true;
            s.Edges[edBottom] = esThick;
        });
        book.BeginLoad();  // no history for the fixture's rows
        for (int r = 1; r <= kRows; ++r) {
            book.SetCellText(0, 0, r, "Point " + std::to_string(r));
            book.SetCellNumber(0, 1, r, 1700000 + r * 1.5);
            book.SetCellNumber(0, 2, r, 5900000 - r * 2.25);
            book.SetCellText(0, 3, r, r % 2 ? "#FF8000" : "#00A0FF");
            book.SetCellText(0, 4, r, r % 3 ? "Yes" : "No");
        }
        book.EndLoad();
        std::string path = dir + "/rows.xlsx";
        std::string error;
        if (!ExportWorkbookXlsx(book, path, error)) std::abort();
        return path;
    }();
    return file;
}

void BM_WorkbookOpenXlsx50k(benchmark::State& state) {
    const std::string& file = Fixture();
    for (auto _ : state) {
        platform::sheet::Workbook book;
        std::string error;
        if (!platform::sheet::ImportWorkbookFile(book, file, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(book.LastRow(0));
        if (book.LastRow(0) != kRows) {
            state.SkipWithError("rows missing");
            return;
        }
    }
}
BENCHMARK(BM_WorkbookOpenXlsx50k)->Unit(benchmark::kMillisecond);

void BM_WorkbookOpenXlsx50k_OrcusXlsxTool(benchmark::State& state) {
    if (std::system("command -v orcus-xlsx > /dev/null 2>&1") != 0) {
        state.SkipWithError("orcus-xlsx (liborcus-bin) is not installed");
        return;
    }
    const std::string command = "orcus-xlsx -f none '" + Fixture() + "' > /dev/null 2>&1";
    // orcus-xlsx 0.17 ends with status 1 also after a good load; only a
    // crash or a missing program fails the row.
    for (auto _ : state) {
        int status = std::system(command.c_str());
        if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) > 1) {
            state.SkipWithError("orcus-xlsx failed");
            return;
        }
    }
}
BENCHMARK(BM_WorkbookOpenXlsx50k_OrcusXlsxTool)->Unit(benchmark::kMillisecond);

} // namespace
