// The updater's heavy work beside the command-line tools, in one run, on a
// 50 MB file: the download in 100,000-byte ranges over loopback TLS beside
// `curl` fetching it whole (goal: within 1.5 times), the SHA-256 of the file
// beside `sha256sum`, and unpacking a listed zip entry beside `unzip`
// (goals: within 1.2 times each).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "extensions/update/B8UpdateDownloader.h"
#include "extensions/update/B8UpdateSignature.h"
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

} // namespace
