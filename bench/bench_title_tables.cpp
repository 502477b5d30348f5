// The binary title tables, in one run, on a generated names table of
// 1,000,000 records (a mixed-case name, indexed, and a number):
// - a 3-letter prefix search with its first page of 200 records walked in
//   the name index (goal: within the time sqlite3 takes for the same page),
//   the same prefix each time and 64 prefixes in turn,
// - beside it, the same records in a sqlite3 table with an index on the
//   name, written to a file and asked for the same page by a range on the
//   name (ordered by it, at most 200 rows, both columns read),
// - a sorted in-memory array of the records searched by bisection (the
//   floor any reader of a file can reach),
// - a plain scan of the same field over every record.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#ifdef BRAKON_HAVE_SQLITE3
#include "bench/BenchSqlite.h"
#endif

#include "places/tables/QCrsBinReader.h"
#include "places/tables/tests/support/QdbBuilder.h"

namespace {

constexpr int kRecords = 1000000;
constexpr int kPage = 200;
const char* const kPrefix = "Wel";

// The searches' prefixes: argument 0 asks for kPrefix every time (what a
// reader keeps of the file serves again), argument 1 for one of 64 prefixes
// in turn (each search reaches places the last few did not).
std::string PrefixOf(const benchmark::State& state, int64_t round)
{
    if (state.range(0) == 0) return kPrefix;
    static const std::string upper = "ABCDEFGHIKLMNOPRSTUW", lower = "aeioulnrstkmhwgp";
    const size_t i = static_cast<size_t>(round % 64);
    return {upper[i % upper.size()], lower[(i * 7) % lower.size()], lower[(i * 3 + 1) % lower.size()]};
}

using NameRecords = std::vector<std::pair<std::string, int32_t>>;

// The same records for every row, in natural order.
const NameRecords& Records()
{
    static const NameRecords records = [] {
        NameRecords r;
        r.reserve(kRecords);
        std::mt19937 rng(49);
        const std::string upper = "ABCDEFGHIKLMNOPRSTUW", lower = "aeioulnrstkmhwgp";
        for (int i = 0; i < kRecords; ++i) {
            std::string name(1, upper[rng() % upper.size()]);
            for (int n = 3 + static_cast<int>(rng() % 9); n > 0; --n) name += lower[rng() % lower.size()];
            r.emplace_back(std::move(name), static_cast<int32_t>(rng() % 100000));
        }
        return r;
    }();
    return records;
}

// A folder of its own per run.
const std::string& BenchFolder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/brakon-bench-XXXXXX";
        if (!mkdtemp(f.data())) std::abort();
        return f;
    }();
    return folder;
}

// Written once per run.
const std::string& TablePath()
{
    static const std::string path = [] {
        qdbtest::Table t;
        t.Fields = {{"NAME", 3, true}, {"NUM", 1, true}};
        t.Records.reserve(kRecords);
        for (const auto& [name, num] : Records())
            t.Records.push_back({qdbtest::Cell::T(name), qdbtest::Cell::I(num)});
        const std::string file = BenchFolder() + "/names.qdb";
        if (!qdbtest::WriteQdb(file, t)) std::abort();
        return file;
    }();
    return path;
}

// Our first page's names for a prefix, for the baselines to match (names
// only: records of the same name may come in another order).
std::vector<std::string> OurFirstPageNames(const std::string& prefix)
{
    TQCrsBinReader reader;
    if (!reader.Open(TablePath())) return {};
    TQCrsBinReaderField* name = reader.FieldByName("NAME");
    name->KeyText = prefix;
    name->PrefixMatch = true;
    int32_t first = 0, last = 0;
    if (!name->FindRange(first, last)) return {};
    reader.SetIndexName("NAME");
    std::vector<std::string> page;
    if (!reader.GoTo(first)) return {};
    page.push_back(name->TextValue);
    while (int(page.size()) < kPage && reader.RecNo() < last && reader.Next()) page.push_back(name->TextValue);
    return page;
}

// Whether a baseline's first pages hold our names for every prefix the row
// asks for.
template <class Page>
bool SamePagesAsOurs(const benchmark::State& state, Page&& pageOf)
{
    for (int64_t round = 0; round < (state.range(0) == 0 ? 1 : 64); ++round) {
        const std::string prefix = PrefixOf(state, round);
        if (pageOf(prefix) != OurFirstPageNames(prefix)) return false;
    }
    return true;
}

void BM_TitleTablePrefixSearchAndFirstPage(benchmark::State& state)
{
    TQCrsBinReader reader;
    reader.KeepOpen = true;
    if (!reader.Open(TablePath())) state.SkipWithError("table did not open");
    TQCrsBinReaderField* name = reader.FieldByName("NAME");
    int64_t found = 0, round = 0;
    for (auto _ : state) {
        name->KeyText = PrefixOf(state, round++);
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
BENCHMARK(BM_TitleTablePrefixSearchAndFirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

#ifdef BRAKON_HAVE_SQLITE3
// The baseline a user would pick: the same records in a sqlite3 file with an
// index on the name, the same page asked for by a range on the name (binary
// collation orders as the title index does).
void BM_TitleTablePrefixSearchAndFirstPageSqlite3(benchmark::State& state)
{
    static const std::string path = [] {
        const std::string file = BenchFolder() + "/names.sqlite";
        sqlite3_stmt* insert = nullptr;
        sqlite3* db = benchsqlite::BeginFile(file, "CREATE TABLE names(name TEXT, num INTEGER);",
                                             "INSERT INTO names VALUES(?1, ?2)", insert);
        for (const auto& [name, num] : Records()) {
            sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 2, num);
            benchsqlite::StepRow(insert);
        }
        benchsqlite::EndFile(db, insert, "CREATE INDEX names_name ON names(name);");
        return file;
    }();
    sqlite3* db = benchsqlite::OpenForSearches(path, state);
    if (!db) return;
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, num FROM names WHERE name >= ?1 AND name < ?2 ORDER BY name LIMIT ?3", -1,
                       &query, nullptr);
    const auto sqlitePage = [&](const std::string& prefix) {
        std::string upTo = prefix;
        ++upTo.back();
        sqlite3_bind_text(query, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(query, 2, upTo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(query, 3, kPage);
        std::vector<std::string> page;
        while (sqlite3_step(query) == SQLITE_ROW)
            page.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        sqlite3_reset(query);
        return page;
    };
    if (!SamePagesAsOurs(state, sqlitePage)) state.SkipWithError("sqlite3's first page differs from ours");
    int64_t found = 0, round = 0;
    for (auto _ : state) {
        const std::string prefix = PrefixOf(state, round++);
        std::string upTo = prefix;
        ++upTo.back();
        sqlite3_bind_text(query, 1, prefix.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(query, 2, upTo.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(query, 3, kPage);
        int n = 0;
        int64_t sum = 0;
        while (sqlite3_step(query) == SQLITE_ROW) {
            sum += sqlite3_column_bytes(query, 0) + sqlite3_column_int(query, 1);
            benchmark::DoNotOptimize(sqlite3_column_text(query, 0));
            ++n;
        }
        sqlite3_reset(query);
        found = n;
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    state.counters["page"] = static_cast<double>(found);
}
BENCHMARK(BM_TitleTablePrefixSearchAndFirstPageSqlite3)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

// The floor: the records sorted by name in memory, the range found by
// bisection and its first page copied out.
void BM_TitleTablePrefixSearchAndFirstPageSortedArray(benchmark::State& state)
{
    static const NameRecords sorted = [] {
        NameRecords r = Records();
        std::stable_sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return r;
    }();
    const auto byName = [](const auto& record, const std::string& key) { return record.first < key; };
    const auto arrayPage = [&](const std::string& prefix) {
        std::string upTo = prefix;
        ++upTo.back();
        const auto first = std::lower_bound(sorted.begin(), sorted.end(), prefix, byName);
        const auto last = std::lower_bound(first, sorted.end(), upTo, byName);
        std::vector<std::string> page;
        for (auto at = first; at != last && int(page.size()) < kPage; ++at) page.push_back(at->first);
        return page;
    };
    if (!SamePagesAsOurs(state, arrayPage)) state.SkipWithError("the sorted array's first page differs from ours");
    int64_t found = 0, round = 0;
    for (auto _ : state) {
        const std::string prefix = PrefixOf(state, round++);
        std::string upTo = prefix;
        ++upTo.back();
        const auto first = std::lower_bound(sorted.begin(), sorted.end(), prefix, byName);
        const auto last = std::lower_bound(first, sorted.end(), upTo, byName);
        NameRecords page(first, first + std::min<std::ptrdiff_t>(kPage, last - first));
        found = last - first;
        benchmark::DoNotOptimize(page.data());
    }
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_TitleTablePrefixSearchAndFirstPageSortedArray)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
