// Loading the registry stand-in's file: one key of 20,000, 100,000 and
// 200,000 values, read on the first query after the file is named (the
// store of the size before dropped first), beside reading the same bytes
// with one read call. Setting many values: one at a time (a safe rewrite each)
// beside one batch (one rewrite), as a settings tree saves them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Registry.h"

namespace {

std::string WriteManyValues(int values)
{
    char pattern[] = "/tmp/brakon-bench-registry-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0)
        close(fd);
    std::ofstream out(pattern);
    out << "[HKEY_CURRENT_USER\\\\Many]\n";
    for (int i = 0; i < values; ++i)
        out << "\"value " << i << "\"=dword:" << std::hex << i << std::dec << "\n";
    return pattern;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Each iteration loads the key, then reads the file's bytes; the iteration
// time is the load's. Goal: the same cost per value at every size (within
// 1.5 times).
void BM_RegistryLoadKeyOfManyValues(benchmark::State& state)
{
    const std::string file = WriteManyValues(static_cast<int>(state.range(0)));
    double load = 0, read = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        platform::SetRegistryFile(file);
        platform::RegKey key;
        uint32_t kind = 0;
        std::string data;
        if (platform::RegOpenKey(platform::RegRoot::CurrentUser, "Many", false, key) != platform::kRegOk ||
            platform::RegQueryValue(key, "value 7", kind, data) != platform::kRegOk)
            state.SkipWithError("the key did not load");
        const double ours = Seconds(start);
        start = std::chrono::steady_clock::now();
        {
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            benchmark::DoNotOptimize(text.str().size());
        }
        read += Seconds(start);
        load += ours;
        state.SetIterationTime(ours);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["values"] = static_cast<double>(state.range(0));
    state.counters["ours_ms"] = 1000 * load / n;
    state.counters["read_ms"] = 1000 * read / n;
    state.counters["ratio"] = read > 0 ? load / read : 0;
    state.counters["ns_per_value"] = 1e9 * load / n / static_cast<double>(state.range(0));
    platform::SetRegistryFile(file + ".unused");
    std::remove(file.c_str());
}
BENCHMARK(BM_RegistryLoadKeyOfManyValues)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The program loads the file once, at start, into a process that has not
// held it before: each iteration loads it in a child forked for it (the
// child times its own load and hands the time over a pipe), so that the
// load meets fresh memory as the program's does, and not the blocks the
// loads before it freed. Goal as above: the same cost per value at every
// size, within 1.5 times.
void BM_RegistryColdLoadKeyOfManyValues(benchmark::State& state)
{
    const std::string file = WriteManyValues(static_cast<int>(state.range(0)));
    platform::SetRegistryFile(file + ".unused");
    double load = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0) {
            state.SkipWithError("no pipe");
            break;
        }
        const pid_t child = fork();
        if (child == 0) {
            close(fds[0]);
            const auto start = std::chrono::steady_clock::now();
            platform::SetRegistryFile(file);
            platform::RegKey key;
            uint32_t kind = 0;
            std::string data;
            const bool ok = platform::RegOpenKey(platform::RegRoot::CurrentUser, "Many", false, key) ==
                                platform::kRegOk &&
                            platform::RegQueryValue(key, "value 7", kind, data) == platform::kRegOk;
            const double seconds = ok ? Seconds(start) : -1;
            const ssize_t written = write(fds[1], &seconds, sizeof seconds);
            _exit(written == sizeof seconds ? 0 : 1);
        }
        close(fds[1]);
        double seconds = -1;
        const ssize_t got = child > 0 ? read(fds[0], &seconds, sizeof seconds) : 0;
        close(fds[0]);
        if (child > 0) waitpid(child, nullptr, 0);
        if (got != sizeof seconds || seconds < 0) {
            state.SkipWithError("the key did not load");
            break;
        }
        load += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["values"] = static_cast<double>(state.range(0));
    state.counters["ours_ms"] = 1000 * load / n;
    state.counters["ns_per_value"] = 1e9 * load / n / static_cast<double>(state.range(0));
    std::remove(file.c_str());
}
BENCHMARK(BM_RegistryColdLoadKeyOfManyValues)
    ->Arg(20000)
    ->Arg(100000)
    ->Arg(200000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Sets n values in a file that already holds 2,000 others; with the batch
// the file is rewritten once.
void SetManyValues(benchmark::State& state, bool batch)
{
    const std::string file = WriteManyValues(2000);
    platform::SetRegistryFile(file);
    platform::RegKey key;
    if (platform::RegCreateKey(platform::RegRoot::CurrentUser, "Settings", key) != platform::kRegOk)
        state.SkipWithError("no key");
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<platform::RegBatch> scope(batch ? new platform::RegBatch : nullptr);
        for (int i = 0; i < n; ++i)
            platform::RegSetValue(key, std::to_string(351400 + i), platform::REG_DWORD, std::string("\1\0\0\0", 4));
    }
    state.counters["values"] = n;
    platform::SetRegistryFile(file + ".unused");
    std::remove(file.c_str());
}

void BM_RegistrySetValuesOneByOne(benchmark::State& state) { SetManyValues(state, false); }
BENCHMARK(BM_RegistrySetValuesOneByOne)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_RegistrySetValuesInOneBatch(benchmark::State& state) { SetManyValues(state, true); }
BENCHMARK(BM_RegistrySetValuesInOneBatch)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
