// Place names and road addresses, in one run:
// - NearestName on a generated place file of 100,000 places (the grid of
//   cells searched ring by ring) beside a brute-force nearest over every
//   place with the same choice of kinds (goal: under half the brute force);
// - the road-address range search on a generated index of 200,000 roads
//   (both ends by binary search in the file) for a prefix of a few hundred
//   roads and for one letter, beside the same search over a sorted array in
//   memory and a plain scan reading every name.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "places/search/B8ControlerLocationNames.h"
#include "places/search/QIOFileAddressSearchLib.h"
#include "places/search/tests/support/SearchFileBuilders.h"
#include "platform/core/Files.h"

namespace {

constexpr int kPlaces = 100000;
constexpr int kRoads = 200000;
constexpr int kQueries = 256;
// New Zealand's native extent in decimetres, roughly.
constexpr int32_t kLeft = 10000000, kBottom = 47000000, kRight = 21000000, kTop = 62000000;
constexpr int32_t kReach = 100000; // 10 km

const std::string& Folder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/brakon-bench-XXXXXX";
        if (!mkdtemp(f.data())) std::abort();
        return f;
    }();
    return folder;
}

std::string RandomName(std::mt19937& rng)
{
    static const std::string upper = "ABCDEFGHIKLMNOPRSTUW", lower = "aeioulnrstkmhwgp";
    std::string name(1, upper[rng() % upper.size()]);
    for (int n = 3 + int(rng() % 9); n > 0; --n) name += lower[rng() % lower.size()];
    return name;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) std::abort();
}

const std::string& PlaceFile()
{
    static const std::string path = [] {
        searchfiles::LocFile loc;
        loc.Left = kLeft;
        loc.Top = kTop;
        loc.Right = kRight;
        loc.Bottom = kBottom;
        loc.Columns = 550; // 2 km cells
        loc.Rows = 750;
        std::mt19937 rng(52);
        loc.Places.reserve(kPlaces);
        for (int i = 0; i < kPlaces; ++i) {
            searchfiles::LocPlace p;
            p.X = kLeft + int32_t(rng() % uint32_t(kRight - kLeft));
            p.Y = kBottom + int32_t(rng() % uint32_t(kTop - kBottom));
            // Few large places, many small ones.
            const uint32_t r = rng() % 1000;
            p.Kind = r < 2 ? 1 : r < 10 ? 2 : r < 40 ? 3 : r < 100 ? 4 : r < 300 ? 5 : r < 600 ? 6 : 7;
            p.Name = RandomName(rng);
            loc.Places.push_back(p);
        }
        const std::string file = Folder() + "/places.loc";
        WriteFile(file, loc.Bytes());
        return file;
    }();
    return path;
}

std::vector<TPoint> QueryPoints()
{
    std::mt19937 rng(7);
    std::vector<TPoint> points;
    for (int i = 0; i < kQueries; ++i)
        points.push_back({kLeft + int32_t(rng() % uint32_t(kRight - kLeft)),
                          kBottom + int32_t(rng() % uint32_t(kTop - kBottom))});
    return points;
}

void BM_NearestNameInTheGrid(benchmark::State& state)
{
    TB8ControlerLocationNames names;
    if (!names.LoadLocationNames(PlaceFile(), true)) state.SkipWithError("place file did not load");
    const std::vector<TPoint> points = QueryPoints();
    std::string name;
    int64_t named = 0;
    for (auto _ : state) {
        named = 0;
        for (const TPoint& p : points) {
            names.NearestName(p, kReach, name, false);
            named += name.empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(name);
    }
    state.counters["named"] = double(named);
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_NearestNameInTheGrid)->Unit(benchmark::kMicrosecond);

// The reference: every place measured, the nearest of each kind kept, the
// same choice of answer and larger place made.
void BM_NearestNameBruteForce(benchmark::State& state)
{
    TB8ControlerLocationNames names;
    if (!names.LoadLocationNames(PlaceFile(), false)) state.SkipWithError("place file did not load");
    const std::vector<TPoint> points = QueryPoints();
    const auto& places = names.GetPlaces();
    std::string name;
    int64_t named = 0;
    for (auto _ : state) {
        named = 0;
        for (const TPoint& p : points) {
            std::array<int32_t, TB8ControlerLocationNames::kKinds> best;
            std::array<double, TB8ControlerLocationNames::kKinds> dist{};
            best.fill(-1);
            for (size_t i = 0; i < places.size(); ++i) {
                const double d = std::hypot(double(places[i].X) - p.X, double(places[i].Y) - p.Y);
                if (d > kReach) continue;
                const int k = places[i].Kind;
                if (best[k] < 0 || dist[k] > d) {
                    best[k] = int32_t(i);
                    dist[k] = d;
                }
            }
            int answer = -1;
            for (int k = 0; k < TB8ControlerLocationNames::kKinds; ++k)
                if (best[k] >= 0 && (answer < 0 || dist[k] < dist[answer])) answer = k;
            name.clear();
            if (answer >= 0) {
                const auto& place = places[size_t(best[answer])];
                name = names.NameText(place.NameOffset, place.NameLength);
                int larger = -1;
                double score = 0;
                for (int k = 0; k < answer; ++k) {
                    if (best[k] < 0 || !(dist[k] < names.Reach(k))) continue;
                    const double s = names.Weight(k) / std::max(dist[k], 0.001);
                    if (larger < 0 || s > score) {
                        larger = k;
                        score = s;
                    }
                }
                if (larger >= 0) {
                    const auto& big = places[size_t(best[larger])];
                    name += ", " + names.NameText(big.NameOffset, big.NameLength);
                }
            }
            named += name.empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(name);
    }
    state.counters["named"] = double(named);
    state.SetItemsProcessed(state.iterations() * kQueries);
}
BENCHMARK(BM_NearestNameBruteForce)->Unit(benchmark::kMicrosecond);

const std::string& AddressFile()
{
    static const std::string path = [] {
        searchfiles::AddressFile index;
        std::mt19937 rng(53);
        index.Roads.reserve(kRoads);
        for (int i = 0; i < kRoads; ++i) {
            searchfiles::Road r;
            r.Name = RandomName(rng) + (rng() % 2 ? " Street" : " Road");
            r.Left = kLeft + int32_t(rng() % 1000000);
            r.Bottom = kBottom + int32_t(rng() % 1000000);
            r.Right = r.Left + 5000;
            r.Top = r.Bottom + 5000;
            r.X = r.Left;
            r.Y = r.Bottom;
            index.Roads.push_back(std::move(r));
        }
        searchfiles::SortRoads(index.Roads);
        const std::string file = Folder() + "/roads.dat";
        WriteFile(file, index.Bytes());
        return file;
    }();
    return path;
}

const char* const kStreetPrefix = "Kel";
// Argument 0: a prefix of a few hundred roads; 1: one letter, about 10,000
// roads. The range search reads about 2 log2 N entries for either.
const char* const kRangePrefixes[] = {kStreetPrefix, "K"};

void BM_AddressRangeSearch(benchmark::State& state)
{
    TQAddressIndexHeader header;
    if (!ReadAddressIndexHeader(AddressFile(), header)) state.SkipWithError("index did not open");
    const char* prefix = kRangePrefixes[state.range(0)];
    int32_t first = -1, last = -1;
    for (auto _ : state) {
        if (!FindAddressIndexRange(AddressFile(), header, prefix, last, first))
            state.SkipWithError("nothing found");
        benchmark::DoNotOptimize(first);
    }
    state.counters["matches"] = double(last - first + 1);
}
BENCHMARK(BM_AddressRangeSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reference for the range: the same keys in a sorted array in memory,
// both ends found by std::equal_range on the prefix.
void BM_AddressRangeSortedArray(benchmark::State& state)
{
    TQAddressIndexHeader header;
    if (!ReadAddressIndexHeader(AddressFile(), header)) state.SkipWithError("index did not open");
    std::vector<std::string> keys;
    {
        platform::File stream;
        if (!stream.Open(AddressFile(), platform::File::ForRead)) state.SkipWithError("index did not open");
        TQAddressIndexEntry entry;
        for (int32_t i = 0; i < header.Count; ++i)
            keys.push_back(AddressIndexKey(ReadAddressIndexName(stream, header, i, entry)));
    }
    const std::string key = AddressIndexKey(kRangePrefixes[state.range(0)]);
    struct PrefixLess {
        size_t n;
        bool operator()(const std::string& a, const std::string& b) const
        {
            return a.compare(0, n, b, 0, n) < 0;
        }
    };
    size_t matches = 0;
    for (auto _ : state) {
        const auto range = std::equal_range(keys.begin(), keys.end(), key, PrefixLess{key.size()});
        matches = size_t(range.second - range.first);
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_AddressRangeSortedArray)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The reference: the file opened once per search, every entry's name read
// and compared with the prefix.
void BM_AddressPlainScan(benchmark::State& state)
{
    TQAddressIndexHeader header;
    if (!ReadAddressIndexHeader(AddressFile(), header)) state.SkipWithError("index did not open");
    const std::string key = AddressIndexKey(kStreetPrefix);
    int64_t matches = 0;
    for (auto _ : state) {
        platform::File stream;
        if (!stream.Open(AddressFile(), platform::File::ForRead)) state.SkipWithError("index did not open");
        matches = 0;
        TQAddressIndexEntry entry;
        for (int32_t i = 0; i < header.Count; ++i) {
            const std::string name = AddressIndexKey(ReadAddressIndexName(stream, header, i, entry));
            if (name.compare(0, key.size(), key) == 0) ++matches;
        }
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = double(matches);
}
BENCHMARK(BM_AddressPlainScan)->Unit(benchmark::kMicrosecond);

} // namespace
