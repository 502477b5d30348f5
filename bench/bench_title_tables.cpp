// The binary title tables, in one run, on a generated names table of
// 1,000,000 records (a mixed-case name, indexed, and a number):
// - a 3-letter prefix search with its first page of 200 records walked in
//   the name index, beside a plain scan of the same field over every record
//   (goal: under a hundredth of the scan).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

#include "places/tables/QCrsBinReader.h"
#include "places/tables/tests/support/QdbBuilder.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kPage = 200;
const char* const kPrefix = "Wel";

// Written once per run into a folder of its own.
const std::string& TablePath()
{
    static const std::string path = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/brakon-bench-XXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        qdbtest::Table t;
        t.Fields = {{"NAME", 3, true}, {"NUM", 1, true}};
        t.Records.reserve(kRecords);
        std::mt19937 rng(49);
        const std::string upper = "ABCDEFGHIKLMNOPRSTUW", lower = "aeioulnrstkmhwgp";
        for (int i = 0; i < kRecords; ++i) {
            std::string name(1, upper[rng() % upper.size()]);
            for (int n = 3 + static_cast<int>(rng() % 9); n > 0; --n) name += lower[rng() % lower.size()];
            t.Records.push_back({qdbtest::Cell::T(name), qdbtest::Cell::I(static_cast<int32_t>(rng() % 100000))});
        }
        const std::string file = folder + "/names.qdb";
        if (!qdbtest::WriteQdb(file, t)) std::abort();
        return file;
    }();
    return path;
}

void BM_TitleTablePrefixSearchAndFirstPage(benchmark::State& state)
{
    TQCrsBinReader reader;
    reader.KeepOpen = true;
    if (!reader.Open(TablePath())) state.SkipWithError("table did not open");
    TQCrsBinReaderField* name = reader.FieldByName("NAME");
    int64_t found = 0;
    for (auto _ : state) {
        name->KeyText = kPrefix;
        name->PrefixMatch = true;
        int32_t first = 0, last = 0;
        if (!name->FindRange(first, last)) state.SkipWithError("nothing found");
        reader.SetIndexName("NAME");
        reader.GoTo(first);
        int n = 1;
        while (n < kPage && reader.RecNo() < last && reader.Next()) ++n;
        found = last - first + 1;
        benchmark::DoNotOptimize(n);
        reader.SetIndexName("");
    }
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_TitleTablePrefixSearchAndFirstPage)->Unit(benchmark::kMicrosecond);

// The reference: every record's name read in file order and compared.
void BM_TitleTablePlainScanOfTheField(benchmark::State& state)
{
    TQCrsBinReader reader;
    reader.KeepOpen = true;
    if (!reader.Open(TablePath())) state.SkipWithError("table did not open");
    TQCrsBinReaderField* name = reader.FieldByName("NAME");
    int64_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (int32_t p = 1; p <= reader.RecordCount(); ++p)
            if (reader.ReadRecord(p, name) && name->TextValue.compare(0, 3, kPrefix) == 0) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_TitleTablePlainScanOfTheField)->Unit(benchmark::kMicrosecond);

} // namespace
