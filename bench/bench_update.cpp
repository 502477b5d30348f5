// The updater's heavy work beside the command-line tools, in one run, on a
// 50 MB file: the download in 100,000-byte ranges over loopback TLS beside
// `curl` fetching it whole (goal: within 1.5 times), the SHA-256 of the file
// beside `sha256sum`, and unpacking a listed zip entry beside `unzip`
// (goals: within 1.2 times each). And the update state file of 5,000 and
// 25,000 keys whose names differ only at their ends, beside a plain loop
// over the same lines (goal: the time grows with the keys, not with their
// square: 25,000 within ten times 5,000; comparing every pair took minutes).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "extensions/update/B8UpdateDownloader.h"
#include "extensions/update/B8UpdateSignature.h"
#include "extensions/update/B8UpdateState.h"
#include "foundation/net/QHTTPQuery.h"
#include "foundation/net/tests/support/HttpTestServers.h"
#include "platform/core/Files.h"

namespace {

constexpr size_t kBytes = 50u << 20;

struct Fixture {
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        Folder = pattern + "/";
        // Mixed data: part random, part repeated, so that zip has work to do.
        std::string data(kBytes, '\0');
        std::mt19937 gen(1);
        for (size_t i = 0; i < data.size(); ++i) data[i] = (i / 4096) % 2 ? static_cast<char>(gen()) : 'a' + i % 7;
        Server.WriteFile("big.bin", data);
        std::ofstream(Folder + "big.bin", std::ios::binary) << data;
        testsupport::RunProgram({"zip", "-j", "-q", Folder + "big.zip", Folder + "big.bin"});
    }
    ~Fixture() { std::filesystem::remove_all(Folder); }
    testsupport::Lighttpd Server{true};
    std::string Folder;
};

Fixture& Shared() {
    static Fixture* f = new Fixture();
    static const bool cleanup = [] {
        std::atexit([] { delete f; });
        return true;
    }();
    (void)cleanup;
    return *f;
}

void BM_UpdateDownload50MBInRangesOverTls(benchmark::State& state) {
    Fixture& f = Shared();
    TQHTTPQuery q;
    q.SetTls(true, f.Server.CaFile());
    for (auto _ : state) {
        std::string error;
        if (q.DownloadResumable("", 0, f.Server.BaseUrl() + "big.bin", f.Folder + "~dl", f.Folder + "dl", true, 100000,
                                24000, "", "", error) != 0)
            state.SkipWithError(error.c_str());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_UpdateDownload50MBInRangesOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlWhole50MBOverTls(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        if (testsupport::RunProgram({"curl", "-s", "--cacert", f.Server.CaFile(), "-o", f.Folder + "curl",
                                     f.Server.BaseUrl() + "big.bin"}) != 0)
            state.SkipWithError("curl failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_CurlWhole50MBOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateSha256Of50MB(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(Sha256OfFile(f.Folder + "big.bin"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_UpdateSha256Of50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumOf50MB(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        if (testsupport::RunProgram({"sha256sum", f.Folder + "big.bin"}) != 0) state.SkipWithError("sha256sum failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_Sha256sumOf50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdateUnzip50MB(benchmark::State& state) {
    Fixture& f = Shared();
    platform::ForceDirectories(f.Folder + "out");
    for (auto _ : state) {
        bool oversize = false;
        if (!ExtractZipEntries(f.Folder + "big.zip", f.Folder + "out/", {"big.bin"}, -1, oversize, nullptr))
            state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_UpdateUnzip50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipToolOf50MB(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state)
        if (testsupport::RunProgram({"unzip", "-o", "-q", f.Folder + "big.zip", "big.bin", "-d", f.Folder + "tool"}) != 0)
            state.SkipWithError("unzip failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_UnzipToolOf50MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A state file of n keys whose names differ only at their ends.
std::string StateFileText(int64_t n) {
    std::string text = "[Files]\n";
    for (int64_t i = 0; i < n; ++i) text += std::string(32, 'F') + std::to_string(1000000 + i) + "=842\n";
    return text;
}

void BM_UpdateStateFileParse(benchmark::State& state) {
    const std::string text = StateFileText(state.range(0));
    for (auto _ : state) {
        TB8MemIniFile ini;
        ini.Parse(text);
        benchmark::DoNotOptimize(ini);
    }
}
BENCHMARK(BM_UpdateStateFileParse)->Arg(5000)->Arg(25000)->Unit(benchmark::kMillisecond);

// The reference: the same lines split at their equals signs.
void BM_PlainLoopOverStateFileLines(benchmark::State& state) {
    const std::string text = StateFileText(state.range(0));
    for (auto _ : state) {
        size_t keys = 0;
        for (size_t pos = 0; pos < text.size();) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            keys += line.find('=') != std::string::npos;
            pos = end + 1;
        }
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_PlainLoopOverStateFileLines)->Arg(5000)->Arg(25000)->Unit(benchmark::kMillisecond);

} // namespace

