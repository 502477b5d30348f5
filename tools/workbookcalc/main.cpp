// Opens spreadsheet files as the data-link window opens them (read, then
// every formula computed) and prints, a line a file: the seconds it took,
// the formula cells, how many show "#CALC!", and whether the calculation
// stopped. scripts/workbook-vs-calc.py times the same files in LibreOffice.
//
//   brakon_workbook_calc FILE...
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/sheet/Workbook.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    int failed = 0;
    for (int i = 1; i < argc; ++i) {
        platform::sheet::Workbook book;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool ok = platform::sheet::ImportWorkbookFile(book, argv[i], error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            ++failed;
            continue;
        }
        long formulas = 0, stopped = 0;
        for (int s = 0; s < book.SheetCount(); ++s)
            for (int32_t r = 0; r <= book.LastRow(s); ++r)
                for (int32_t c = 0; c <= book.LastColumn(s); ++c) {
                    if (book.GetCellKind(s, c, r) != platform::sheet::CellKind::Formula) continue;
                    ++formulas;
                    stopped += book.GetCellText(s, c, r) == "#CALC!";
                }
        std::printf("%s\t%.4f\t%ld\t%ld\t%s\n", argv[i], seconds, formulas, stopped,
                    book.CalculationStopped() ? "stopped" : "whole");
    }
    return failed ? 1 : 0;
}
