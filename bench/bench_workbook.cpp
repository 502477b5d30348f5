// Opening a 50,000-row .xlsx (a name, two coordinates, a colour and a
// yes/no column per row, a styled header) into the data-link window's
// workbook, beside liborcus's own command-line loader `orcus-xlsx` reading
// the same file into orcus's own document (-f none: no output), timed as a
// process. The fixture is written by our own exporter at the start.
//
// Structural changes and their Undo cost the rows a sheet stores, not how
// far its last cell is: BM_WorkbookInsertRowsUndo inserts a row at the top
// and takes it back on sheets of 2 to 100,000 stored rows, each with a cell
// in the sheet's last row (the 2-row sheet costs next to nothing).
// BM_WorkbookClearColumnUndo clears a column of 10,000 and 100,000 numbers
// from the top down and undoes it (the cells written back from the bottom
// up): ten times the rows should take about ten times the time.
//
// BM_WorkbookOpenXlsxTenSheets opens ten sheets of 20,000 rows, each
// reading the one before, on one thread and on the machine's cores.
//
// A paste costs what it holds: BM_WorkbookPasteFormulaColumn pastes one
// formula down 100,000 rows and down a whole column (1,048,576) and undoes
// it, BM_WorkbookPasteLongText a 32,767-letter text into 20,000 cells (held
// once by every cell and the history) and undoes it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaEngine.h"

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

// Ten sheets of 20,000 rows, each a number and a formula adding the sheet
// before's (='Sheet 1'!B1+A1), opened on one thread (1) and on the
// machine's cores (0): the sheets' parts are unpacked and their cells read
// side by side.
const std::string& TenSheets() {
    static const std::string file = [] {
        using namespace platform::sheet;
        Workbook book;
        book.BeginLoad();
        for (int s = 0; s < 10; ++s) {
            if (s > 0) book.AddSheet("Sheet " + std::to_string(s + 1));
            else book.RenameSheet(0, "Sheet 1");
            for (int r = 0; r < 20000; ++r) {
                book.SetCellNumber(s, 0, r, (r * 7 + s) % 23 * 0.5);
                const std::string row = std::to_string(r + 1);
                book.SetCellText(s, 1, r, s == 0 ? "=A" + row + "*2" : "='Sheet " + std::to_string(s) + "'!B" + row + "+A" + row);
            }
        }
        book.EndLoad();
        std::string path = std::filesystem::path(Fixture()).parent_path().string() + "/ten.xlsx";
        std::string error;
        if (!ExportWorkbookXlsx(book, path, error)) std::abort();
        return path;
    }();
    return file;
}

void BM_WorkbookOpenXlsxTenSheets(benchmark::State& state) {
    const std::string& file = TenSheets();
    platform::sheet::formula::Engine::SetThreads(unsigned(state.range(0)));
    for (auto _ : state) {
        platform::sheet::Workbook book;
        std::string error;
        if (!platform::sheet::ImportWorkbookFile(book, file, error) || book.SheetCount() != 10) {
            state.SkipWithError(error.empty() ? "sheets missing" : error.c_str());
            break;
        }
        benchmark::DoNotOptimize(book.LastRow(9));
    }
    platform::sheet::formula::Engine::SetThreads(0);
}
BENCHMARK(BM_WorkbookOpenXlsxTenSheets)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows 1..n-1 hold a number in column A; the sheet's last row holds one at
// XFD1048576.
void FillRowsAndLast(platform::sheet::Workbook& book, int n) {
    using namespace platform::sheet;
    book.BeginLoad();
    for (int r = 0; r + 1 < n; ++r) book.SetCellNumber(0, 0, r, r);
    book.SetCellNumber(0, kSheetColumns - 1, kSheetRows - 1, 1);
    book.EndLoad();
}

void BM_WorkbookInsertRowsUndo(benchmark::State& state) {
    platform::sheet::Workbook book;
    FillRowsAndLast(book, int(state.range(0)));
    for (auto _ : state) {
        book.InsertRows(0, 0, 1);
        book.Undo();
    }
    if (book.LastRow(0) != platform::sheet::kSheetRows - 1) state.SkipWithError("the last cell moved");
}
BENCHMARK(BM_WorkbookInsertRowsUndo)->Arg(2)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WorkbookClearColumnUndo(benchmark::State& state) {
    const int n = int(state.range(0));
    platform::sheet::Workbook book;
    book.BeginLoad();
    for (int r = 0; r < n; ++r) book.SetCellNumber(0, 0, r, r);
    book.EndLoad();
    for (auto _ : state) {
        book.ClearCells(0, {0, 0, 0, n - 1});
        book.Undo();
    }
    double last = 0;
    if (!book.GetCellNumber(0, 0, n - 1, last) || last != n - 1) state.SkipWithError("a value was lost");
}
BENCHMARK(BM_WorkbookClearColumnUndo)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WorkbookPasteFormulaColumn(benchmark::State& state) {
    const int32_t n = int32_t(state.range(0));
    platform::sheet::Workbook book;
    book.SetCellText(0, 0, 0, "=B1*2");
    for (auto _ : state) {
        book.CopyCells(0, {0, 0, 0, 0});
        if (!book.PasteCells(0, {2, 0, 2, n - 1})) state.SkipWithError("refused");
        book.Undo();
    }
}
BENCHMARK(BM_WorkbookPasteFormulaColumn)->Arg(100000)->Arg(platform::sheet::kSheetRows)->Unit(benchmark::kMillisecond);

void BM_WorkbookPasteLongText(benchmark::State& state) {
    platform::sheet::Workbook book;
    book.SetCellText(0, 0, 0, std::string(32767, 'a'));
    for (auto _ : state) {
        book.CopyCells(0, {0, 0, 0, 0});
        if (!book.PasteCells(0, {1, 0, 1, 19999})) state.SkipWithError("refused");
        book.Undo();
    }
}
BENCHMARK(BM_WorkbookPasteLongText)->Unit(benchmark::kMillisecond);

} // namespace
