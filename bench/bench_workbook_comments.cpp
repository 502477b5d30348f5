// Saving a book with comments costs what the book holds: BM_WorkbookSave
// saves a sheet of 100,000 rows (a number and a text a row, every tenth row
// of a height of its own) as .xlsx, with no comments (0), 1,000 comments on
// its last rows (1000) and 20,000 on its first rows (20000); the comments
// cost their own writing, not the rows above each note.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sheet/Workbook.h"

namespace {

constexpr int kRows = 100000;

void BM_WorkbookSave(benchmark::State& state) {
    using namespace platform::sheet;
    const int comments = int(state.range(0));
    Workbook book;
    for (int r = 0; r < kRows; ++r) {
        book.SetCellNumber(0, 0, r, r * 0.5);
        book.SetCellText(0, 1, r, "Whangarei " + std::to_string(r % 97));
        if (r % 10 == 0) book.SetRowHeight(0, r, 24);
    }
    // A thousand at the bottom, or many from the top.
    const int first = comments <= 1000 ? kRows - comments : 0;
    for (int k = 0; k < comments; ++k) book.SetCellComment(0, 2, first + k, "Checked " + std::to_string(k));
    std::string dir = (std::filesystem::temp_directory_path() / "benchcommentsXXXXXX").string();
    if (!mkdtemp(dir.data())) std::abort();
    const std::string file = dir + "/book.xlsx";
    for (auto _ : state) {
        std::string error;
        if (!ExportWorkbookXlsx(book, file, error)) state.SkipWithError(error.c_str());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WorkbookSave)->Arg(0)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
