// Loading the registry stand-in's file: one key of 100,000 values, read on
// the first query after the file is named, beside reading the same bytes with
// one read call.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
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

void BM_RegistryLoadKeyOfManyValues(benchmark::State& state)
{
    const std::string file = WriteManyValues(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        platform::SetRegistryFile(file);
        platform::RegKey key;
        uint32_t kind = 0;
        std::string data;
        if (platform::RegOpenKey(platform::RegRoot::CurrentUser, "Many", false, key) != platform::kRegOk ||
            platform::RegQueryValue(key, "value 7", kind, data) != platform::kRegOk)
            state.SkipWithError("the key did not load");
    }
    state.counters["values"] = static_cast<double>(state.range(0));
    platform::SetRegistryFile(file + ".unused");
    std::remove(file.c_str());
}
BENCHMARK(BM_RegistryLoadKeyOfManyValues)->Arg(20000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ReadRegistryFileBytes(benchmark::State& state)
{
    const std::string file = WriteManyValues(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        benchmark::DoNotOptimize(text.str().size());
    }
    std::remove(file.c_str());
}
BENCHMARK(BM_ReadRegistryFileBytes)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
