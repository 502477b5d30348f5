// The memory a dBASE table export of 200,000 records takes at its peak,
// beside the size of the table it writes: a table of 1252 text, and one that
// turns to UTF-8 at its last record (every record before it read back).
// Each export runs in a child forked for it, which reports its peak resident
// memory before writing (the baseline: the bench process as it stands) and
// after. Goal: the export adds a few MiB, however large the table.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "platform/core/CodePage.h"

namespace {

constexpr int kRecords = 200000;

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

// Four text fields of 254 letters and a number: about 1 KB a record.
bool ExportTable(const std::string& name, bool lastBeyond1252) {
    TQDbfIIIWriter w;
    TQDbfWriterField* texts[4];
    for (int i = 0; i < 4; ++i)
        texts[i] = w.AddField("TEXT" + std::to_string(i), dfkText, 0, 254);
    TQDbfWriterField* n = w.AddField("N", dfkNumber, 0, 10);
    if (!w.Open(name)) return false;
    const std::string text(250, 'x');
    for (int r = 0; r < kRecords; ++r) {
        for (TQDbfWriterField* t : texts)
            t->SetText(lastBeyond1252 && r == kRecords - 1
                           ? platform::Utf8ToCp1252("Whang\xC4\x81rei")
                           : text);
        n->SetNumber(r);
        w.WriteRecord();
    }
    return w.Close();
}

void BM_DbfExportPeakMemory(benchmark::State& state) {
    const bool utf8 = state.range(0) != 0;
    char folder[] = "/tmp/brakon_bench_dbfmem_XXXXXX";
    if (!::mkdtemp(folder)) return state.SkipWithError("no scratch folder");
    const std::string table = std::string(folder) + "/table.dbf";
    double baseline = 0, peak = 0, size = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) return state.SkipWithError("pipe");
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            double report[2] = {PeakMiB(), 0};
            const bool ok = ExportTable(table, utf8);
            report[1] = ok ? PeakMiB() : -1;
            const ssize_t written = write(fds[1], report, sizeof report);
            _exit(written == ssize_t(sizeof report) ? 0 : 1);
        }
        close(fds[1]);
        double report[2] = {0, -1};
        const ssize_t got = read(fds[0], report, sizeof report);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (got != ssize_t(sizeof report) || report[1] < 0)
            return state.SkipWithError("the export failed");
        baseline = report[0], peak = report[1];
        size = double(std::filesystem::file_size(table)) / (1024.0 * 1024.0);
    }
    state.counters["records"] = kRecords;
    state.counters["table_MiB"] = size;
    state.counters["baseline_peak_MiB"] = baseline;
    state.counters["export_peak_MiB"] = peak;
    state.counters["added_MiB"] = peak - baseline;
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DbfExportPeakMemory)
    ->ArgName("utf8")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
