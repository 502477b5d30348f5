// Opening an .ods as Calc writes it (a row of two numbers and six formulas,
// their results stored, each row ending in the empty cell that stands for
// the columns to the sheet's edge) of 20,000 and 100,000 rows, beside the
// same book saved as .xlsx by our exporter: the two readers hold the same
// cells and formulas, so the .ods's time and memory over the .xlsx's is what
// its reader costs besides. Each row also gives the peak memory of the open
// above what the process held before it (peak_MB; Linux: the high-water
// mark reset through /proc/self/clear_refs). The baseline: the same .ods
// with its cells read by liborcus, as before our own reader of them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/sheet/Workbook.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/OdsCells.h"

namespace {

std::string OdsDir;
void RemoveOdsDir() { std::filesystem::remove_all(OdsDir); }

const std::string& Dir() {
    static const std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / "benchodsXXXXXX").string();
        if (!mkdtemp(d.data())) std::abort();
        OdsDir = d;
        std::atexit(RemoveOdsDir);
        return d;
    }();
    return dir;
}

std::string Cell(const std::string& formula, const std::string& type, const std::string& value) {
    std::string c = "<table:table-cell";
    if (!formula.empty()) c += " table:formula=\"of:=" + formula + "\"";
    c += " office:value-type=\"" + type + "\"";
    c += type == "string" ? " office:string-value=\"" + value + "\"" : " office:value=\"" + value + "\"";
    c += " calcext:value-type=\"" + type + "\"><text:p>" + value + "</text:p></table:table-cell>";
    return c;
}

std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// The .ods of `rows` rows, and the same book as .xlsx: written once a size.
const std::pair<std::string, std::string>& Books(int rows) {
    static std::map<int, std::pair<std::string, std::string>> made;
    auto& books = made[rows];
    if (!books.first.empty()) return books;
    std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.3\"><office:body><office:spreadsheet><table:table table:name=\"Sheet1\">"
        "<table:table-column table:number-columns-repeated=\"16384\"/>";
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        const double a = r * 0.5, b = double((r * 7907) % 1009) / 8.0, d = b + a * 2;
        content += "<table:table-row>" + Cell("", "float", Number(a)) + Cell("", "float", Number(b)) +
                   Cell("[.A" + n + "]*2", "float", Number(a * 2)) +
                   Cell("[.B" + n + "]+[.C" + n + "]", "float", Number(d)) +
                   Cell("IF([.D" + n + "]&gt;100;&quot;big&quot;;&quot;small&quot;)", "string", d > 100 ? "big" : "small") +
                   Cell("ROUND([.D" + n + "]/3;2)", "float", Number(d / 3)) +
                   Cell("[.C" + n + "]-[.A" + n + "]", "float", Number(a)) +
                   Cell("LEN([.E" + n + "])", "float", d > 100 ? "3" : "5") +
                   "<table:table-cell table:number-columns-repeated=\"16376\"/></table:table-row>";
    }
    content += "</table:table></office:spreadsheet></office:body></office:document-content>";
    std::vector<std::pair<std::string, std::string>> entries = {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"META-INF/manifest.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
         "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
         "<manifest:file-entry manifest:full-path=\"/\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
         "</manifest:manifest>"},
        {"content.xml", std::move(content)}};
    const std::vector<bool> pack = {false, true, true};
    const std::string zip = platform::sheet::files::PlainZip(entries, nullptr, nullptr, nullptr, &pack);
    const std::string ods = Dir() + "/rows" + std::to_string(rows) + ".ods";
    std::ofstream(ods, std::ios::binary) << zip;
    platform::sheet::Workbook book;
    std::string error;
    const std::string xlsx = Dir() + "/rows" + std::to_string(rows) + ".xlsx";
    if (!platform::sheet::ImportWorkbookFile(book, ods, error) || !platform::sheet::ExportWorkbookXlsx(book, xlsx, error))
        std::abort();
    books = {ods, xlsx};
    return books;
}

// VmHWM of this process in kB.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

void Open(benchmark::State& state, bool ods, bool cellsThroughOrcus = false) {
    platform::sheet::files::SetOdsCellsThroughOrcus(cellsThroughOrcus);
    const int rows = int(state.range(0));
    const auto& [odsFile, xlsxFile] = Books(rows);
    const std::string& file = ods ? odsFile : xlsxFile;
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream("/proc/self/clear_refs") << "5";
        long base = 0;
        {
            std::ifstream status("/proc/self/status");
            std::string line;
            while (std::getline(status, line))
                if (line.rfind("VmRSS:", 0) == 0) base = std::atol(line.c_str() + 6);
        }
        state.ResumeTiming();
        platform::sheet::Workbook book;
        std::string error;
        if (!platform::sheet::ImportWorkbookFile(book, file, error) || book.LastRow(0) != rows - 1) {
            state.SkipWithError(error.empty() ? "rows missing" : error.c_str());
            return;
        }
        benchmark::DoNotOptimize(book.LastRow(0));
        state.PauseTiming();
        peak = std::max(peak, double(PeakKb() - base) / 1024);
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    platform::sheet::files::SetOdsCellsThroughOrcus(false);
}

void BM_WorkbookOpenOds(benchmark::State& state) { Open(state, true); }
void BM_WorkbookOpenOds_SameBookAsXlsx(benchmark::State& state) { Open(state, false); }
void BM_WorkbookOpenOds_CellsThroughLiborcus(benchmark::State& state) { Open(state, true, true); }
BENCHMARK(BM_WorkbookOpenOds)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WorkbookOpenOds_SameBookAsXlsx)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WorkbookOpenOds_CellsThroughLiborcus)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
