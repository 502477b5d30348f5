// Place names and road addresses, in one run:
// - NearestName on a generated place file of 100,000 places (the grid of
//   cells searched ring by ring) beside three searches of the same window
//   (the cells the rings reach) giving the same answers, checked before the
//   timing: the places in a sorted array by x, the window's columns found
//   by binary search and scanned; a sqlite3 R*Tree file of the places asked
//   for the window's box; and a brute-force look at every place (goal:
//   under half the brute force);
// - the road-address range search on a generated index of 200,000 roads
//   (both ends by binary search in the file) for a prefix of a few hundred
//   roads and for one letter, beside the same search over a sorted array in
//   memory, a sqlite3 file of the same keys with an index asked for both
//   ends, and a plain scan reading every name.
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

#ifdef BRAKON_HAVE_SQLITE3
#include "bench/BenchSqlite.h"
#endif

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

// The baselines' part of NearestName: the window its rings reach, the
// nearest place of each kind in it, and the answer made from those.
using TNames = TB8ControlerLocationNames;

struct PlaceWindow {
    int32_t Column0 = 0, Column1 = -1, Row0 = 0, Row1 = -1; // cells, inclusive; empty when the point lies outside
};

PlaceWindow WindowOf(const TNames& names, TPoint p)
{
    PlaceWindow w;
    int32_t column = 0, row = 0;
    const int32_t cell = names.CellSize();
    if (cell <= 0 || !names.CellOf(p, column, row)) return w;
    const int32_t rings = int32_t(std::max<int64_t>(2, int64_t(std::nearbyint(double(kReach) / cell)))) - 1;
    w.Column0 = std::max(0, column - rings), w.Column1 = std::min(names.GetColumns() - 1, column + rings);
    w.Row0 = std::max(0, row - rings), w.Row1 = std::min(names.GetRows() - 1, row + rings);
    return w;
}

struct KindBest {
    std::array<int32_t, TNames::kKinds> Place;
    std::array<double, TNames::kKinds> Distance{};
    KindBest() { Place.fill(-1); }
    void Offer(TPoint p, int32_t x, int32_t y, int kind, int32_t place)
    {
        const double dx = double(x) - double(p.X), dy = double(y) - double(p.Y);
        const double d = std::sqrt(dx * dx + dy * dy);
        if (Place[size_t(kind)] < 0 || Distance[size_t(kind)] > d) {
            Place[size_t(kind)] = place;
            Distance[size_t(kind)] = d;
        }
    }
};

// The nearest kind's name, and for a place of kind 2 or more the larger
// place of most weight for its distance within that kind's reach.
void AnswerOf(const TNames& names, const KindBest& best, std::string& name)
{
    name.clear();
    int answer = -1;
    for (int k = 0; k < TNames::kKinds; ++k)
        if (best.Place[size_t(k)] >= 0 && (answer < 0 || best.Distance[size_t(k)] < best.Distance[size_t(answer)]))
            answer = k;
    if (answer < 0) return;
    const auto& places = names.GetPlaces();
    const auto& place = places[size_t(best.Place[size_t(answer)])];
    name = names.NameText(place.NameOffset, place.NameLength);
    if (answer < 2) return;
    int larger = -1;
    double score = 0;
    for (int k = 0; k < answer; ++k) {
        if (best.Place[size_t(k)] < 0 || !(best.Distance[size_t(k)] < names.Reach(k))) continue;
        const double s = names.Weight(k) / std::max(best.Distance[size_t(k)], 0.001);
        if (larger < 0 || s > score) {
            larger = k;
            score = s;
        }
    }
    if (larger >= 0) {
        const auto& big = places[size_t(best.Place[size_t(larger)])];
        name += ", " + names.NameText(big.NameOffset, big.NameLength);
    }
}

// NearestName's answers for the query points, for the baselines to match.
const std::vector<std::string>& OurNames()
{
    static const std::vector<std::string> answers = [] {
        TNames names;
        if (!names.LoadLocationNames(PlaceFile(), true)) std::abort();
        std::vector<std::string> a;
        for (const TPoint& p : QueryPoints()) {
            a.emplace_back();
            names.NearestName(p, kReach, a.back(), false);
        }
        return a;
    }();
    return answers;
}

// Runs a baseline's search over the query points, first checking its
// answers against NearestName's.
template <class Search>
void RunPlaceBaseline(benchmark::State& state, Search&& search)
{
    const std::vector<TPoint> points = QueryPoints();
    std::string name;
    for (size_t i = 0; i < points.size(); ++i) {
        search(points[i], name);
        if (name != OurNames()[i]) {
            state.SkipWithError("the baseline names a query point otherwise than NearestName");
            return;
        }
    }
    int64_t named = 0;
    for (auto _ : state) {
        named = 0;
        for (const TPoint& p : points) {
            search(p, name);
            named += name.empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(name);
    }
    state.counters["named"] = double(named);
    state.SetItemsProcessed(state.iterations() * kQueries);
}

// Each place's cell, worked out once as the grid does.
struct CelledPlace {
    int32_t X, Y, Column, Row, Place;
    int Kind;
};

std::vector<CelledPlace> CelledPlaces(const TNames& names)
{
    std::vector<CelledPlace> out;
    const auto& places = names.GetPlaces();
    for (size_t i = 0; i < places.size(); ++i) {
        int32_t column = 0, row = 0;
        if (places[i].Kind >= TNames::kKinds || !names.CellOf({places[i].X, places[i].Y}, column, row)) continue;
        out.push_back({places[i].X, places[i].Y, column, row, int32_t(i), places[i].Kind});
    }
    return out;
}

// The reference: every place looked at, those in the window measured.
void BM_NearestNameBruteForce(benchmark::State& state)
{
    TNames names;
    if (!names.LoadLocationNames(PlaceFile(), false)) state.SkipWithError("place file did not load");
    const std::vector<CelledPlace> places = CelledPlaces(names);
    RunPlaceBaseline(state, [&](TPoint p, std::string& name) {
        const PlaceWindow w = WindowOf(names, p);
        KindBest best;
        for (const CelledPlace& c : places)
            if (c.Column >= w.Column0 && c.Column <= w.Column1 && c.Row >= w.Row0 && c.Row <= w.Row1)
                best.Offer(p, c.X, c.Y, c.Kind, c.Place);
        AnswerOf(names, best, name);
    });
}
BENCHMARK(BM_NearestNameBruteForce)->Unit(benchmark::kMicrosecond);

// A baseline a user would write: the places sorted by x (and so by column),
// the window's first and last column found by binary search, the places
// between them scanned and those in the window's rows measured.
void BM_NearestNameSortedByX(benchmark::State& state)
{
    TNames names;
    if (!names.LoadLocationNames(PlaceFile(), false)) state.SkipWithError("place file did not load");
    std::vector<CelledPlace> places = CelledPlaces(names);
    std::stable_sort(places.begin(), places.end(),
                     [](const CelledPlace& a, const CelledPlace& b) { return a.X < b.X; });
    RunPlaceBaseline(state, [&](TPoint p, std::string& name) {
        const PlaceWindow w = WindowOf(names, p);
        KindBest best;
        auto at = std::partition_point(places.begin(), places.end(),
                                       [&](const CelledPlace& c) { return c.Column < w.Column0; });
        const auto end = std::partition_point(at, places.end(),
                                              [&](const CelledPlace& c) { return c.Column <= w.Column1; });
        for (; at != end; ++at)
            if (at->Row >= w.Row0 && at->Row <= w.Row1) best.Offer(p, at->X, at->Y, at->Kind, at->Place);
        AnswerOf(names, best, name);
    });
}
BENCHMARK(BM_NearestNameSortedByX)->Unit(benchmark::kMicrosecond);

#ifdef BRAKON_HAVE_SQLITE3
// A baseline a user would pick: the places in a sqlite3 file as an R*Tree
// of integer points (with kind, column and row beside them), asked for the
// window's box a unit wider on each side, the rows then held to the
// window's cells and the nearest of each kind chosen.
void BM_NearestNameSqliteRtree(benchmark::State& state)
{
    TNames names;
    if (!names.LoadLocationNames(PlaceFile(), false)) state.SkipWithError("place file did not load");
    if (!sqlite3_compileoption_used("ENABLE_RTREE")) {
        state.SkipWithError("this sqlite3 has no R*Tree");
        return;
    }
    static const std::string path = [&] {
        const std::string file = Folder() + "/places.sqlite";
        sqlite3_stmt* insert = nullptr;
        sqlite3* db = benchsqlite::BeginFile(
            file, "CREATE VIRTUAL TABLE places USING rtree_i32(id, x0, x1, y0, y1, +kind, +col, +row);",
            "INSERT INTO places VALUES(?1, ?2, ?2, ?3, ?3, ?4, ?5, ?6)", insert);
        for (const CelledPlace& c : CelledPlaces(names)) {
            sqlite3_bind_int(insert, 1, c.Place);
            sqlite3_bind_int(insert, 2, c.X);
            sqlite3_bind_int(insert, 3, c.Y);
            sqlite3_bind_int(insert, 4, c.Kind);
            sqlite3_bind_int(insert, 5, c.Column);
            sqlite3_bind_int(insert, 6, c.Row);
            benchsqlite::StepRow(insert);
        }
        benchsqlite::EndFile(db, insert, "");
        return file;
    }();
    sqlite3* db = benchsqlite::OpenForSearches(path, state);
    if (!db) return;
    // The whole file fits the page cache: repeated searches read no file.
    sqlite3_exec(db, "PRAGMA cache_size=-65536;", nullptr, nullptr, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, x0, y0, kind, col, row FROM places"
                       " WHERE x0 <= ?2 AND x1 >= ?1 AND y0 <= ?4 AND y1 >= ?3",
                       -1, &query, nullptr);
    const TRect& grid = names.GetGridRect();
    const double cellWidth = (double(grid.Right) - grid.Left) / names.GetColumns();
    const double cellHeight = (double(grid.Top) - grid.Bottom) / names.GetRows();
    RunPlaceBaseline(state, [&](TPoint p, std::string& name) {
        const PlaceWindow w = WindowOf(names, p);
        KindBest best;
        if (w.Column1 >= w.Column0) {
            sqlite3_bind_int64(query, 1, int64_t(std::floor(grid.Left + w.Column0 * cellWidth)) - 1);
            sqlite3_bind_int64(query, 2, int64_t(std::ceil(grid.Left + (w.Column1 + 1) * cellWidth)) + 1);
            sqlite3_bind_int64(query, 3, int64_t(std::floor(grid.Bottom + w.Row0 * cellHeight)) - 1);
            sqlite3_bind_int64(query, 4, int64_t(std::ceil(grid.Bottom + (w.Row1 + 1) * cellHeight)) + 1);
            while (sqlite3_step(query) == SQLITE_ROW) {
                const int32_t column = sqlite3_column_int(query, 4), row = sqlite3_column_int(query, 5);
                if (column < w.Column0 || column > w.Column1 || row < w.Row0 || row > w.Row1) continue;
                best.Offer(p, sqlite3_column_int(query, 1), sqlite3_column_int(query, 2),
                           sqlite3_column_int(query, 3), sqlite3_column_int(query, 0));
            }
            sqlite3_reset(query);
        }
        AnswerOf(names, best, name);
    });
    sqlite3_finalize(query);
    sqlite3_close(db);
}
BENCHMARK(BM_NearestNameSqliteRtree)->Unit(benchmark::kMicrosecond);
#endif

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

#ifdef BRAKON_HAVE_SQLITE3
// A baseline a user would pick: the same keys in file order in a sqlite3
// file, with an index on (key, position); both ends of the range asked for
// as the first and the last position of the keys from the prefix up to the
// prefix with its last letter raised.
void BM_AddressRangeSqlite3(benchmark::State& state)
{
    TQAddressIndexHeader header;
    if (!ReadAddressIndexHeader(AddressFile(), header)) state.SkipWithError("index did not open");
    static const std::string path = [&] {
        const std::string file = Folder() + "/roads.sqlite";
        sqlite3_stmt* insert = nullptr;
        sqlite3* db = benchsqlite::BeginFile(file, "CREATE TABLE roads(key TEXT, pos INTEGER);",
                                             "INSERT INTO roads VALUES(?1, ?2)", insert);
        platform::File stream;
        if (!stream.Open(AddressFile(), platform::File::ForRead)) std::abort();
        TQAddressIndexEntry entry;
        for (int32_t i = 0; i < header.Count; ++i) {
            const std::string key = AddressIndexKey(ReadAddressIndexName(stream, header, i, entry));
            sqlite3_bind_text(insert, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 2, i);
            benchsqlite::StepRow(insert);
        }
        benchsqlite::EndFile(db, insert, "CREATE INDEX roads_key ON roads(key, pos);");
        return file;
    }();
    sqlite3* db = benchsqlite::OpenForSearches(path, state);
    if (!db) return;
    // The whole file fits the page cache: repeated searches read no file.
    sqlite3_exec(db, "PRAGMA cache_size=-65536;", nullptr, nullptr, nullptr);
    sqlite3_stmt *first = nullptr, *last = nullptr;
    sqlite3_prepare_v2(db, "SELECT pos FROM roads WHERE key >= ?1 AND key < ?2 ORDER BY key, pos LIMIT 1", -1,
                       &first, nullptr);
    sqlite3_prepare_v2(db, "SELECT pos FROM roads WHERE key >= ?1 AND key < ?2 ORDER BY key DESC, pos DESC LIMIT 1",
                       -1, &last, nullptr);
    const std::string prefix = AddressIndexKey(kRangePrefixes[state.range(0)]);
    std::string upTo = prefix;
    ++upTo.back();
    auto ends = [&](int32_t& from, int32_t& to) {
        from = to = -1;
        for (sqlite3_stmt* q : {first, last}) {
            sqlite3_bind_text(q, 1, prefix.c_str(), int(prefix.size()), SQLITE_STATIC);
            sqlite3_bind_text(q, 2, upTo.c_str(), int(upTo.size()), SQLITE_STATIC);
            if (sqlite3_step(q) == SQLITE_ROW) (q == first ? from : to) = sqlite3_column_int(q, 0);
            sqlite3_reset(q);
        }
    };
    int32_t ourFirst = -1, ourLast = -1, from = -1, to = -1;
    FindAddressIndexRange(AddressFile(), header, kRangePrefixes[state.range(0)], ourLast, ourFirst);
    ends(from, to);
    if (from != ourFirst || to != ourLast) state.SkipWithError("sqlite3 finds another range than ours");
    for (auto _ : state) {
        ends(from, to);
        benchmark::DoNotOptimize(from);
        benchmark::DoNotOptimize(to);
    }
    sqlite3_finalize(first);
    sqlite3_finalize(last);
    sqlite3_close(db);
    state.counters["matches"] = double(to - from + 1);
}
BENCHMARK(BM_AddressRangeSqlite3)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
#endif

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
