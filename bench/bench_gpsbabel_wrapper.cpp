// The GPSBabel wrapper delivering 10 MB of output as lines, beside the same
// output read from `cat` through a pipe (popen) and split into lines the
// plain way, in the same run. Both run /bin/cat on the same file; the
// wrapper also turns UTF-8 into the program's text and polls every 10 ms.
// Goal: within 1.5 times the pipe.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "exchange/gpsbabel/QSGPSBabelWrapper.h"

namespace {

constexpr size_t kBytes = 10u << 20;

// The scratch folder outlives every static (removed at exit).
const std::string* gFolder = nullptr;

const std::string& OutputFile() {
    static const std::string file = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        gFolder = new std::string(pattern);
        std::atexit([] { std::filesystem::remove_all(*gFolder); });
        const std::string path = pattern + "/output.txt";
        std::ofstream out(path, std::ios::binary);
        const std::string line = "Waypoint 00000 -41.2865 174.7762 Caf\xC3\xA9 on the quay, 12 m\n";
        for (size_t n = 0; n < kBytes; n += line.size()) out << line;
        return path;
    }();
    return file;
}

void BM_GPSBabelWrapperDelivers10MB(benchmark::State& state) {
    const std::string file = OutputFile();
    TQSGPSBabelWrapper w;
    w.ExePath = "/bin/cat";
    w.ProcessMessages = nullptr;
    for (auto _ : state) {
        TQStringList lines;
        if (w.Execute({file}, lines, 0) != 0) state.SkipWithError("cat failed");
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_GPSBabelWrapperDelivers10MB)->Unit(benchmark::kMillisecond);

void BM_CatThroughAPipe10MB(benchmark::State& state) {
    const std::string file = OutputFile();
    std::string buffer(131072, '\0');
    for (auto _ : state) {
        FILE* pipe = ::popen(("/bin/cat '" + file + "'").c_str(), "r");
        std::string text;
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer, 0, n);
        ::pclose(pipe);
        TQStringList lines;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.emplace_back(text, start, end - start);
            start = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_CatThroughAPipe10MB)->Unit(benchmark::kMillisecond);

} // namespace
