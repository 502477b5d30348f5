// Opens spreadsheet files as the data-link window opens them (read, then
// every formula computed) and prints, a line a file, tab-separated: the
// file, the seconds it took by the clock and the CPU seconds of the whole
// process over it (all threads, so more than the clock's when the
// calculation runs on several cores), the formula cells, how many show
// "#CALC!", whether the calculation stopped, the peak memory in MB above
// what the process held before the file, then for each edit given for that
// file (the number written, its readers computed again) its clock seconds
// and its CPU seconds. scripts/workbook-vs-calc.py times the same files in
// LibreOffice.
//
//   brakon_workbook_calc [--threads N] [--edit CELL=NUMBER | --values OUT | --save OUT]... FILE [...]...
//
// --threads N works the calculation out on N threads (1: the calling one
// alone); without it, on the machine's cores (at most eight).
// The --edit options before a file are made to that file (on its first
// sheet), in order. --values writes every formula's result after the load,
// a line a cell: sheet, column, row (from 0) and the number (%.17g) or the
// text shown, in UTF-8. --save FILE writes the book, loaded, computed
// and edited, to FILE as .xlsx and adds its clock and CPU seconds to the
// file's line (after the edits').
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaEngine.h"

namespace {

struct Edit {
    int32_t Col = 0, Row = 0;
    double Value = 0;
};

bool ParseEdit(const std::string& text, Edit& edit) {
    size_t i = 0;
    int32_t col = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && col < 20000)
        col = col * 26 + (std::toupper(static_cast<unsigned char>(text[i++])) - 'A' + 1);
    const size_t eq = text.find('=', i);
    if (col == 0 || eq == std::string::npos || eq == i) return false;
    char* end = nullptr;
    const long row = std::strtol(text.c_str() + i, &end, 10);
    if (end != text.c_str() + eq || row < 1 || row > platform::sheet::kSheetRows || col > platform::sheet::kSheetColumns)
        return false;
    edit.Value = std::strtod(text.c_str() + eq + 1, &end);
    if (*end != '\0' || end == text.c_str() + eq + 1) return false;
    edit.Col = col - 1;
    edit.Row = int32_t(row - 1);
    return true;
}

// A field of /proc/self/status in kB (0 where there is none).
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return 0;
}

// The peak resident size starts again from the present one, with what the
// last file's book left free given back first, so that each file's peak
// counts its own memory.
void ResetPeak() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// User and system seconds of every thread of the process so far.
double CpuSeconds() {
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
           double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

bool WriteValues(const platform::sheet::Workbook& book, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return false;
    for (int s = 0; s < book.SheetCount(); ++s) {
        const int32_t lastRow = book.LastRow(s), lastColumn = book.LastColumn(s);
        for (int32_t r = 0; r <= lastRow; ++r)
            for (int32_t c = 0; c <= lastColumn; ++c) {
                if (book.GetCellKind(s, c, r) != platform::sheet::CellKind::Formula) continue;
                double number = 0;
                if (book.GetCellNumber(s, c, r, number))
                    std::fprintf(out, "%d\t%d\t%d\t%.17g\n", s, c, r, number);
                else
                    std::fprintf(out, "%d\t%d\t%d\t%s\n", s, c, r,
                                 platform::Cp1252ToUtf8(book.GetCellText(s, c, r)).c_str());
            }
    }
    return std::fclose(out) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s [--threads N] [--edit CELL=NUMBER | --values OUT | --save OUT]... FILE...\n",
                     argv[0]);
        return 2;
    }
    int failed = 0;
    std::vector<Edit> edits;
    std::string valuesPath, savePath;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--threads") {
            char* end = nullptr;
            const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || *end != '\0' || n < 1 || n > 64) {
                std::fprintf(stderr, "--threads wants a count from 1 to 64\n");
                return 2;
            }
            platform::sheet::formula::Engine::SetThreads(unsigned(n));
            ++i;
            continue;
        }
        if (std::string(argv[i]) == "--values") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--values wants a file to write\n");
                return 2;
            }
            valuesPath = argv[++i];
            continue;
        }
        if (std::string(argv[i]) == "--save") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "--save wants a file to write\n");
                return 2;
            }
            savePath = argv[++i];
            continue;
        }
        if (std::string(argv[i]) == "--edit") {
            Edit edit;
            if (i + 1 >= argc || !ParseEdit(argv[i + 1], edit)) {
                std::fprintf(stderr, "--edit wants CELL=NUMBER, such as C12=4.5\n");
                return 2;
            }
            edits.push_back(edit);
            ++i;
            continue;
        }
        ResetPeak();
        const long before = StatusKb("VmRSS");
        platform::sheet::Workbook book;
        std::string error;
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // The program's file names are its own 8-bit text, the command line's UTF-8.
        const bool ok = platform::sheet::ImportWorkbookFile(book, platform::Utf8ToCp1252(argv[i]), error);
        const double seconds = SecondsSince(start);
        const double cpu = CpuSeconds() - cpuStart;
        if (!ok) {
            std::fprintf(stderr, "%s: %s\n", argv[i], platform::Cp1252ToUtf8(error).c_str());
            ++failed;
            edits.clear();
            valuesPath.clear();
            savePath.clear();
            continue;
        }
        long formulas = 0, stopped = 0;
        for (int s = 0; s < book.SheetCount(); ++s) {
            const int32_t lastRow = book.LastRow(s), lastColumn = book.LastColumn(s);
            for (int32_t r = 0; r <= lastRow; ++r)
                for (int32_t c = 0; c <= lastColumn; ++c) {
                    if (book.GetCellKind(s, c, r) != platform::sheet::CellKind::Formula) continue;
                    ++formulas;
                    stopped += book.GetCellText(s, c, r) == "#CALC!";
                }
        }
        const bool whole = !book.CalculationStopped();
        if (!valuesPath.empty() && !WriteValues(book, valuesPath)) {
            std::fprintf(stderr, "%s: cannot write\n", valuesPath.c_str());
            ++failed;
        }
        valuesPath.clear();
        std::string editSeconds;
        for (const Edit& e : edits) {
            const double c = CpuSeconds();
            const auto t = std::chrono::steady_clock::now();
            book.SetCellNumber(0, e.Col, e.Row, e.Value);
            const double wall = SecondsSince(t);
            char field[48];
            std::snprintf(field, sizeof field, "\t%.5f\t%.5f", wall, CpuSeconds() - c);
            editSeconds += field;
        }
        edits.clear();
        if (!savePath.empty()) {
            const double c = CpuSeconds();
            const auto t = std::chrono::steady_clock::now();
            std::string saveError;
            const bool saved = platform::sheet::ExportWorkbookXlsx(book, platform::Utf8ToCp1252(savePath), saveError);
            const double wall = SecondsSince(t);
            if (!saved) {
                std::fprintf(stderr, "%s: %s\n", savePath.c_str(), platform::Cp1252ToUtf8(saveError).c_str());
                ++failed;
            } else {
                char field[48];
                std::snprintf(field, sizeof field, "\t%.5f\t%.5f", wall, CpuSeconds() - c);
                editSeconds += field;
            }
        }
        savePath.clear();
        const double peakMb = double(std::max(0L, StatusKb("VmHWM") - before)) / 1024.0;
        std::printf("%s\t%.4f\t%.4f\t%ld\t%ld\t%s\t%.0f%s\n", argv[i], seconds, cpu, formulas, stopped,
                    whole ? "whole" : "stopped", peakMb, editSeconds.c_str());
    }
    return failed ? 1 : 0;
}
