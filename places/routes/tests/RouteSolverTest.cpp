#include "places/routes/QRouteFinding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <queue>

#include "places/routes/tests/support/RoadNetworkBuilder.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::ClassByte;
using testsupport::RoadNetwork;

namespace {

std::vector<TPoint> Pts(std::initializer_list<TPoint> list) { return list; }

// A plain Dijkstra over the candidates of the solver's last search and its
// edge times; UINT64_MAX when the finish cannot be reached.
uint64_t PlainDijkstra(const RoadNetwork& net, const TQRouteSolver& solver, int32_t start, int32_t finish)
{
    std::vector<uint64_t> dist(net.Nodes.size() + 1, UINT64_MAX);
    using Entry = std::pair<uint64_t, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
    dist[start] = 0;
    queue.push({0, start});
    while (!queue.empty()) {
        const auto [d, n] = queue.top();
        queue.pop();
        if (d != dist[n])
            continue;
        if (n == finish)
            return d;
        for (const auto& e : net.Nodes[n - 1].Edges) {
            if (e.Length < 0 || !solver.IsCandidate(e.Target))
                continue;
            const uint16_t t = solver.EdgeTime(e.Length, e.Class);
            if (t == TQRouteSolver::kImpassable)
                continue;
            if (d + t < dist[e.Target]) {
                dist[e.Target] = d + t;
                queue.push({d + t, e.Target});
            }
        }
    }
    return UINT64_MAX;
}

struct Loaded {
    testsupport::TempDir dir;
    TQRouteSolver solver;
    std::string file;
    explicit Loaded(const RoadNetwork& net, const std::string& name = "net")
    {
        file = testsupport::WriteNetwork(net, dir / name);
        EXPECT_TRUE(solver.LoadNetwork(file));
    }
};

// Main Street 1-2-3-5 along y = 0, an unnamed road 3-4 north, and Bay Road
// whose one segment holds nodes 6 and 7.
RoadNetwork StreetNetwork()
{
    RoadNetwork net;
    for (TPoint p : Pts({{0, 0}, {10000, 0}, {20000, 0}, {20000, 10000}, {30000, 0}, {40000, 0}, {45000, 0}}))
        net.AddNode(p);
    net.AddStreet("Main Street", {1, 2, 3, 5});
    net.AddStreet("", {3, 4});
    const int32_t bay = net.AddRoad("Bay Road", Pts({{35000, 0}, {50000, 0}}));
    net.AddEdge(5, 6, net.AddRoad("Link", Pts({{30000, 0}, {40000, 0}})));
    net.AddEdge(6, 7, bay);
    return net;
}

} // namespace

TEST(RouteSolver, NetworkFileForPoint)
{
    struct Row {
        TPoint p;
        const char* file;
    } rows[] = {
        {{9658791, 55592646}, "TMSIAllRoads.rdn"},  // first rectangle's corners, edges included
        {{17276485, 53088471}, "TMSIAllRoads.rdn"},
        {{17642378, 46845643}, "TMSIAllRoads.rdn"}, // second rectangle's corner
        {{17276486, 54000000}, "TMNIAllRoads.rdn"}, // just east of the first
        {{12000000, 55592647}, "TMNIAllRoads.rdn"}, // just north
        {{17487000, 54280000}, "TMNIAllRoads.rdn"}, // Wellington
        {{15700000, 51800000}, "TMSIAllRoads.rdn"}, // Christchurch
    };
    for (const Row& r : rows)
        EXPECT_EQ(RoadNetworkFileFor(r.p), r.file) << r.p.X << "," << r.p.Y;
}

TEST(RouteSolver, EdgeTimes)
{
    // 10 + 40 + 22 km/h = 72 km/h = 20 m/s.
    const uint8_t c72 = ClassByte(1, 3, 12);
    struct Row {
        int32_t length;
        uint8_t cls;
        bool allowC, allowA1, allowB3;
        uint16_t time;
    } rows[] = {
        {1000, testsupport::kLocalClass, true, true, true, 90}, // speeds added: 40 km/h
        {-1000, testsupport::kLocalClass, true, true, true, 90},
        {0, testsupport::kLocalClass, true, true, true, 1},     // never below 1
        {50, c72, true, true, true, 2},                          // 2.5 to even
        {70, c72, true, true, true, 4},                          // 3.5 to even
        {50, c72, false, true, true, 0xFFFF},                    // C above 0 refused
        {1000, testsupport::kLocalClass, false, true, true, 90}, // C = 0 ignores AllowC
        {1000, testsupport::kLocalClass, true, false, true, 0xFFFF},
        {50, c72, true, true, false, 0xFFFF},
        {2000000000, ClassByte(0, 0, 0), true, true, true, 65534}, // capped below impassable
        {-2147483647 - 1, ClassByte(0, 0, 0), true, true, true, 65534},
    };
    for (const Row& r : rows) {
        TQRouteSolver s;
        s.AllowC = r.allowC;
        s.AllowA[1] = r.allowA1;
        s.AllowB[3] = r.allowB3;
        EXPECT_EQ(s.EdgeTime(r.length, r.cls), r.time) << r.length << " class " << int(r.cls);
    }
}

// The search reads its edges' times from what the load or an option change
// worked out: they must be EdgeTime's for every class byte, under the
// options set before the load and under options changed after it.
TEST(RouteSolver, SearchTimesAreEdgeTimesForEveryClassByte)
{
    const int32_t lengths[] = {0, 1, 50, 70, 1234, 99999};
    RoadNetwork net;
    const int32_t road = net.AddRoad("Test Road", {{0, 0}, {100, 0}});
    struct Pair {
        int32_t from, to, length;
        uint8_t cls;
    };
    std::vector<Pair> pairs;
    for (int c = 0; c < 256; ++c)
        for (const int32_t length : lengths) {
            const int32_t k = int32_t(pairs.size());
            const TPoint p{(k % 40) * 1000000, (k / 40) * 1000000};
            const int32_t a = net.AddNode(p), b = net.AddNode({p.X + 100, p.Y});
            net.AddEdge(a, b, road, uint8_t(c), length);
            pairs.push_back({a, b, length, uint8_t(c)});
        }
    testsupport::TempDir dir;
    const std::string file = testsupport::WriteNetwork(net, dir / "classes");
    struct Options {
        const char* name;
        bool other, fast, medium, slow, b3, b2, b1, b0, reverse;
    } options[] = {
        {"all", true, true, true, true, true, true, true, true, false},
        {"no other", false, true, true, true, true, true, true, true, false},
        {"reverse, no fast, no B1", true, false, true, true, true, true, false, true, true},
        {"no slow, no B3, no other", false, true, true, false, false, true, true, true, false},
    };
    for (const Options& o : options)
        for (const bool beforeLoad : {true, false}) {
            TQRouteSolver s;
            auto set = [&] { s.SetOptions(o.other, o.fast, o.medium, o.slow, o.b3, o.b2, o.b1, o.b0, o.reverse); };
            if (beforeLoad)
                set();
            ASSERT_TRUE(s.LoadNetwork(file));
            if (!beforeLoad)
                set();
            int impassable = 0;
            for (const Pair& p : pairs) {
                const uint16_t want = s.EdgeTime(p.length, p.cls);
                impassable += want == TQRouteSolver::kImpassable;
                std::vector<int32_t> path;
                s.FindPath(p.from, p.to, nullptr, path);
                const uint32_t got = s.TimeOf(p.to);
                if (want == TQRouteSolver::kImpassable)
                    ASSERT_EQ(got, TQRouteSolver::kNotReached) << o.name << " class " << int(p.cls);
                else
                    ASSERT_EQ(got, want) << o.name << " class " << int(p.cls) << " length " << p.length;
            }
            EXPECT_EQ(impassable > 0, &o != &options[0]) << o.name; // all allowed: none refused
        }
}

TEST(RouteSolver, SetOptions)
{
    struct Row {
        bool flags[8];
        bool reverse;
        int32_t speedA[4];
        bool allowA[4], allowB[4], allowC;
    } rows[] = {
        {{true, true, true, true, true, true, true, true}, false, {5, 10, 30, 60}, {true, true, true, true},
         {true, true, true, true}, true},
        {{false, true, false, false, true, false, false, true}, false, {5, 10, 30, 60}, {true, false, false, true},
         {true, false, false, true}, false},
        // Fast always goes with the class of speed 60, slow with that of 10.
        {{true, true, false, false, false, true, true, false}, true, {5, 60, 30, 10}, {true, true, false, false},
         {false, true, true, false}, true},
        {{true, false, false, true, true, true, true, true}, true, {5, 60, 30, 10}, {true, false, false, true},
         {true, true, true, true}, true},
    };
    for (const Row& r : rows) {
        TQRouteSolver s;
        s.AllowA[0] = false;
        s.SpeedA[0] = 7; // class 0 keeps its values
        s.SetOptions(r.flags[0], r.flags[1], r.flags[2], r.flags[3], r.flags[4], r.flags[5], r.flags[6],
                     r.flags[7], r.reverse);
        EXPECT_EQ(s.AllowC, r.allowC);
        EXPECT_EQ(s.SpeedA[0], 7);
        EXPECT_FALSE(s.AllowA[0]);
        for (int i = 1; i < 4; ++i) {
            EXPECT_EQ(s.SpeedA[i], r.speedA[i]) << i;
            EXPECT_EQ(s.AllowA[i], r.allowA[i]) << i;
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.AllowB[i], r.allowB[i]) << i;
    }
}

TEST(RouteSolver, LoadsAndRefusesNodeFiles)
{
    testsupport::TempDir dir;
    const std::string good = testsupport::WriteNetwork(StreetNetwork(), dir / "good");
    TQRouteSolver s;
    EXPECT_EQ(s.NearestNode({0, 0}), -1); // nothing loaded
    ASSERT_TRUE(s.LoadNetwork(good));
    EXPECT_EQ(s.NodeCount(), 7);
    EXPECT_EQ(s.GetBaseName(), dir / "good");
    EXPECT_EQ(s.NearestNode(kEmptyPoint), -1);
    EXPECT_EQ(s.NearestNode({4999, 3}), 1);    // nearer to node 1
    EXPECT_EQ(s.NearestNode({5000, 0}), 1);    // a tie: the first wins
    EXPECT_EQ(s.NearestNode({44000, 900}), 7);

    auto bytes = testsupport::EncodeNetwork(StreetNetwork());
    struct Row {
        const char* name;
        size_t at;
        int32_t value;
        size_t cut; // bytes kept (0: all)
    } rows[] = {
        {"magic", 0, 0x02B4A548, 0},
        {"negative count", 8, -1, 0},
        {"huge count", 8, 0x7FFFFFFF, 0},
        {"one more node than stored", 8, 8, 0},
        {"truncated record", 8, 7, 12 + 6 * 80 + 40},
        {"header only", 8, 7, 10},
    };
    for (const Row& r : rows) {
        auto f = bytes;
        testsupport::PutI32(f.Rdn, r.at, r.value);
        if (r.cut)
            f.Rdn.resize(r.cut);
        const std::string file = testsupport::WriteFiles(f, dir / "bad");
        EXPECT_FALSE(s.LoadNetwork(file)) << r.name;
        EXPECT_FALSE(s.IsLoaded()) << r.name;
        EXPECT_EQ(s.NodeCount(), 0) << r.name;
        EXPECT_EQ(s.GetBaseName(), "") << r.name;
    }
    EXPECT_FALSE(s.LoadNetwork(dir / "missing.rdn"));
    // An empty network loads and finds nothing.
    ASSERT_TRUE(s.LoadNetwork(testsupport::WriteNetwork(RoadNetwork{}, dir / "empty")));
    EXPECT_EQ(s.NearestNode({0, 0}), -1);
}

TEST(RouteSolver, SearchArea)
{
    // Two nodes 100 apart: the ellipse's sum limit is 10000 and the box is
    // grown by 50000, so the limit decides.
    RoadNetwork net;
    for (TPoint p : Pts({{0, 0}, {100, 0}, {4950, 0}, {5050, 0}, {0, 4999}, {0, 5001}, {-50001, 0}}))
        net.AddNode(p);
    Loaded l(net);
    int32_t count = 0;
    l.solver.MarkCandidates(1, 2, count);
    const bool expected[] = {true, true, true, false, true, false, false};
    EXPECT_EQ(count, 4);
    for (int32_t n = 1; n <= 7; ++n)
        EXPECT_EQ(l.solver.IsCandidate(n), expected[n - 1]) << n;
    // A wider ellipse takes in the ring; the box grown by 50000 still
    // leaves out x = -50001.
    l.solver.SearchFactor = 200;
    l.solver.MarkCandidates(1, 2, count);
    EXPECT_EQ(count, 6);
    EXPECT_FALSE(l.solver.IsCandidate(7));
}

TEST(RouteSolver, EdgeCases)
{
    Loaded l(StreetNetwork());
    std::vector<std::string> names;
    std::vector<int32_t> counts, path;
    std::vector<std::vector<TPoint>> arrays;
    struct Row {
        const char* name;
        TPoint from, to;
        bool solved;
        std::vector<int32_t> path;
        std::vector<std::string> names;
        std::vector<std::vector<TPoint>> pieces;
    } rows[] = {
        {"same node", {10, 10}, {-10, 0}, false, {}, {}, {}},
        {"null start", kEmptyPoint, {20000, 10000}, false, {}, {}, {}},
        {"null finish", {0, 0}, kEmptyPoint, false, {}, {}, {}},
        {"named, then unnamed",
         {0, 0},
         {20000, 10000},
         true,
         {1, 2, 3, 4},
         {"Main Street", ""},
         {Pts({{0, 0}, {10000, 0}, {20000, 0}}), Pts({{20000, 0}, {20000, 10000}})}},
        {"backwards along a road",
         {30000, 0},
         {10000, 0},
         true,
         {5, 3, 2},
         {"Main Street"},
         {Pts({{30000, 0}, {20000, 0}, {10000, 0}})}},
        {"both ends after one vertex", {40000, 0}, {45000, 0}, true, {6, 7}, {"Bay Road"}, {Pts({{40000, 0}, {45000, 0}})}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(l.solver.Solve(r.from, r.to, nullptr, names, counts, arrays, path), r.solved) << r.name;
        EXPECT_EQ(path, r.path) << r.name;
        EXPECT_EQ(names, r.names) << r.name;
        EXPECT_EQ(arrays, r.pieces) << r.name;
        ASSERT_EQ(counts.size(), arrays.size()) << r.name;
        for (size_t i = 0; i < counts.size(); ++i)
            EXPECT_EQ(counts[i], int32_t(arrays[i].size())) << r.name;
    }
    // FindPath's own refusals.
    for (auto [s, f] : {std::pair{1, 1}, {0, 2}, {1, 8}, {-1, 3}})
        EXPECT_FALSE(l.solver.FindPath(s, f, nullptr, path)) << s << "," << f;

    // Nothing loaded.
    TQRouteSolver empty;
    EXPECT_FALSE(empty.Solve({0, 0}, {20000, 10000}, nullptr, names, counts, arrays, path));
    EXPECT_FALSE(empty.FindPath(1, 2, nullptr, path));

    // Without the names file nothing is searched.
    ASSERT_TRUE(platform::DeleteFile(l.dir / "net.rnn"));
    ASSERT_TRUE(l.solver.LoadNetwork(l.file));
    EXPECT_FALSE(l.solver.Solve({0, 0}, {20000, 10000}, nullptr, names, counts, arrays, path));
    EXPECT_EQ(l.solver.TimeOf(1), TQRouteSolver::kNotReached);
    EXPECT_TRUE(names.empty() && counts.empty() && arrays.empty() && path.empty());
}

TEST(RouteSolver, OneWayAndUnreachable)
{
    // 1 -> 2 only one way (200 m); back from 2 goes round by 3 (two 1 km edges).
    RoadNetwork net;
    for (TPoint p : Pts({{0, 0}, {2000, 0}, {1000, 3000}, {60000, 0}}))
        net.AddNode(p);
    net.AddEdge(1, 2, net.AddRoad("One Way", Pts({{0, 0}, {2000, 0}})), testsupport::kLocalClass, -1, true);
    net.AddEdge(2, 3, net.AddRoad("Loop", Pts({{2000, 0}, {1000, 3000}})), testsupport::kLocalClass, 1000);
    net.AddEdge(3, 1, net.AddRoad("Loop Back", Pts({{1000, 3000}, {0, 0}})), testsupport::kLocalClass, 1000);
    Loaded l(net);
    std::vector<int32_t> path;
    ASSERT_TRUE(l.solver.FindPath(1, 2, nullptr, path));
    EXPECT_EQ(path, (std::vector<int32_t>{1, 2})); // the back edge at 2 records the predecessor
    EXPECT_EQ(l.solver.TimeOf(2), 18u);
    ASSERT_TRUE(l.solver.FindPath(2, 1, nullptr, path));
    EXPECT_EQ(path, (std::vector<int32_t>{2, 3, 1}));
    EXPECT_EQ(l.solver.TimeOf(1), 180u);
    // Node 4 has no edge: never reached, so no path at all.
    EXPECT_FALSE(l.solver.FindPath(1, 4, nullptr, path));
    EXPECT_TRUE(path.empty());
}

TEST(RouteSolver, LongRoutesKeepTheirTime)
{
    // 40 edges of 65534 s each: far beyond what 16 bits could count.
    RoadNetwork net;
    int32_t prev = net.AddNode({0, 0});
    for (int i = 1; i <= 40; ++i) {
        const int32_t n = net.AddNode({i * 100, 0});
        net.AddEdge(prev, n, net.AddRoad("Slow", Pts({{(i - 1) * 100, 0}, {i * 100, 0}})), ClassByte(0, 0, 0),
                    2000000000);
        prev = n;
    }
    Loaded l(net);
    std::vector<int32_t> path;
    ASSERT_TRUE(l.solver.FindPath(1, 41, nullptr, path));
    EXPECT_EQ(path.size(), 41u);
    EXPECT_EQ(l.solver.TimeOf(41), 40u * 65534u);
}

TEST(RouteSolver, MatchesPlainDijkstraOnGeneratedNetworks)
{
    // The last network splits every crossing into two nodes joined by a
    // connector (stored at both ends, so every back edge is found directly).
    for (uint32_t seed : {1u, 2u, 3u}) {
        testsupport::GridOptions o;
        o.Columns = 30, o.Rows = 24, o.Seed = seed, o.ArterialEvery = 7, o.Spacing = 3000;
        o.DropShare = 0.1, o.OneWayShare = 0.15, o.Junctions = seed == 3;
        const RoadNetwork net = testsupport::GenerateGrid(o);
        Loaded l(net);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int32_t> pick(1, l.solver.NodeCount());
        int solved = 0;
        for (int i = 0; i < 150; ++i) {
            const int32_t s = pick(rng), f = pick(rng);
            if (s == f)
                continue;
            std::vector<int32_t> path;
            const bool found = l.solver.FindPath(s, f, nullptr, path);
            const uint64_t best = PlainDijkstra(net, l.solver, s, f);
            ASSERT_EQ(found, best != UINT64_MAX) << s << "->" << f;
            if (!found)
                continue;
            ++solved;
            ASSERT_EQ(path.front(), s);
            ASSERT_EQ(path.back(), f);
            uint64_t sum = 0;
            for (size_t k = 0; k + 1 < path.size(); ++k) {
                // The edge taken: stored at the node it leaves, travelled the
                // way it allows.
                const auto& to = net.Nodes[path[k + 1] - 1];
                const int p = l.solver.PredecessorOf(path[k + 1]);
                ASSERT_GE(p, 1);
                ASSERT_EQ(to.Edges[p - 1].Target, path[k]);
                const int32_t road = to.Edges[p - 1].Road;
                auto it = std::find_if(net.Nodes[path[k] - 1].Edges.begin(), net.Nodes[path[k] - 1].Edges.end(),
                                       [&](const auto& e) { return e.Target == path[k + 1] && e.Road == road; });
                ASSERT_NE(it, net.Nodes[path[k] - 1].Edges.end());
                ASSERT_GE(it->Length, 0) << "against a one-way";
                sum += l.solver.EdgeTime(it->Length, it->Class);
            }
            EXPECT_EQ(sum, best) << s << "->" << f;
            EXPECT_EQ(l.solver.TimeOf(f), best);
        }
        EXPECT_GT(solved, 100);
    }
}

TEST(RouteSolver, RecordsReadBackAsStored)
{
    testsupport::GridOptions o;
    o.Columns = 9, o.Rows = 7, o.Seed = 4, o.ArterialEvery = 3, o.OneWayShare = 0.3, o.Junctions = true;
    RoadNetwork net = testsupport::GenerateGrid(o);
    net.Nodes[5].Edges.push_back({int32_t(net.Nodes.size()) + 5, 77, ClassByte(2, 1, 9), -4321}); // outside
    Loaded l(net);
    ASSERT_EQ(l.solver.NodeCount(), int32_t(net.Nodes.size()));
    for (int32_t n = 1; n <= l.solver.NodeCount(); ++n) {
        const TQRouteSolver::Node node = l.solver.GetNode(n);
        const testsupport::NetNode& want = net.Nodes[n - 1];
        ASSERT_EQ(node.X, want.Pos.X) << n;
        ASSERT_EQ(node.Y, want.Pos.Y) << n;
        ASSERT_EQ(node.EdgeCount, int32_t(want.Edges.size())) << n;
        for (int e = 0; e < node.EdgeCount; ++e) {
            const testsupport::NetEdge& edge = want.Edges[size_t(e)];
            EXPECT_EQ(node.Edges[e].Target, n == 6 && e == node.EdgeCount - 1 ? 0 : edge.Target) << n;
            EXPECT_EQ(node.Edges[e].Road, edge.Road) << n;
            EXPECT_EQ(node.Edges[e].Length, edge.Length) << n;
            EXPECT_EQ(node.Edges[e].Class, edge.Class) << n;
        }
    }
}

TEST(RouteSolver, RepeatedSearchesMatchAFreshSolver)
{
    // One solver kept through many searches, with option changes and full
    // area marks between them, against a solver loaded for each search:
    // nothing of one search may leak into the next.
    testsupport::GridOptions o;
    o.Columns = 22, o.Rows = 18, o.Seed = 9, o.ArterialEvery = 6, o.Spacing = 3000;
    o.DropShare = 0.1, o.OneWayShare = 0.2, o.Junctions = true;
    const RoadNetwork net = testsupport::GenerateGrid(o);
    testsupport::TempDir dir;
    const std::string file = testsupport::WriteNetwork(net, dir / "net");
    TQRouteSolver kept;
    ASSERT_TRUE(kept.LoadNetwork(file));
    const int32_t count = kept.NodeCount();
    struct Step {
        int32_t start, finish;
        enum { None, Mark, NoFast, Reverse, Wide } before;
    } steps[] = {
        {1, count, Step::None},       {count / 2, 3, Step::None},  {40, count - 7, Step::Mark},
        {count - 7, 40, Step::None},  {17, count / 3, Step::NoFast}, {count / 3, 17, Step::None},
        {5, count - 30, Step::Reverse}, {count - 30, 5, Step::Wide}, {2, count - 1, Step::Mark},
        {count - 1, 2, Step::None},
    };
    bool allowFast = true, reverse = false;
    double factor = 1.5;
    int solved = 0;
    for (const Step& step : steps) {
        if (step.before == Step::Mark) {
            int32_t marked = 0;
            kept.MarkCandidates(step.finish, 1, marked);
        }
        allowFast = allowFast && step.before != Step::NoFast;
        reverse = reverse || step.before == Step::Reverse;
        if (step.before == Step::Wide)
            factor = 2.5;
        kept.SetOptions(true, allowFast, true, true, true, true, true, true, reverse);
        kept.SearchFactor = factor;
        TQRouteSolver fresh;
        ASSERT_TRUE(fresh.LoadNetwork(file));
        fresh.SetOptions(true, allowFast, true, true, true, true, true, true, reverse);
        fresh.SearchFactor = factor;
        std::vector<int32_t> keptPath, freshPath;
        std::vector<int> keptReports, freshReports;
        const bool found = kept.FindPath(step.start, step.finish,
                                         [&](TQRouteSolver*, int p) { keptReports.push_back(p); }, keptPath);
        ASSERT_EQ(found, fresh.FindPath(step.start, step.finish,
                                        [&](TQRouteSolver*, int p) { freshReports.push_back(p); }, freshPath))
            << step.start << "->" << step.finish;
        solved += found;
        // And against the times of the options now set, edge by edge.
        const uint64_t best = PlainDijkstra(net, kept, step.start, step.finish);
        EXPECT_EQ(found, best != UINT64_MAX) << step.start << "->" << step.finish;
        if (found) {
            EXPECT_EQ(kept.TimeOf(step.finish), best) << step.start << "->" << step.finish;
        }
        EXPECT_EQ(keptPath, freshPath) << step.start << "->" << step.finish;
        EXPECT_EQ(keptReports, freshReports) << step.start << "->" << step.finish;
        for (int32_t n = 1; n <= count; ++n) {
            ASSERT_EQ(kept.TimeOf(n), fresh.TimeOf(n)) << step.start << "->" << step.finish << " node " << n;
            ASSERT_EQ(kept.PredecessorOf(n), fresh.PredecessorOf(n))
                << step.start << "->" << step.finish << " node " << n;
            ASSERT_EQ(kept.IsCandidate(n), fresh.IsCandidate(n)) << step.start << "->" << step.finish << " " << n;
        }
    }
    EXPECT_GE(solved, 6);
}

TEST(RouteSolver, OptionChangesOnAPartlyBuiltTable)
{
    // A short search builds the slots of a few nodes only; later searches
    // under other options take those nodes and many never taken before:
    // each as a fresh solver under the same options finds it, node by node.
    testsupport::GridOptions o;
    o.Columns = 26, o.Rows = 22, o.Seed = 13, o.ArterialEvery = 4, o.Spacing = 10000;
    o.DropShare = 0.1, o.OneWayShare = 0.2, o.Junctions = true;
    const RoadNetwork net = testsupport::GenerateGrid(o);
    testsupport::TempDir dir;
    const std::string file = testsupport::WriteNetwork(net, dir / "net");
    const auto rowNode = [&](int32_t r, int32_t c) { return 2 * (r * o.Columns + c) + 1; };
    struct Step {
        int32_t start, finish;
        bool allowOther, allowFast, allowSlow, allowB0, reverse;
    } steps[] = {
        {rowNode(10, 10), rowNode(11, 12), true, true, true, true, false},
        {rowNode(1, 1), rowNode(20, 24), true, true, true, true, true},
        {rowNode(20, 2), rowNode(9, 11), false, true, true, false, false},
        {rowNode(11, 12), rowNode(2, 23), true, false, true, true, false},
        {rowNode(10, 10), rowNode(11, 12), true, true, true, true, true},
    };
    TQRouteSolver kept;
    ASSERT_TRUE(kept.LoadNetwork(file));
    int solved = 0;
    for (const Step& step : steps) {
        const auto options = [&](TQRouteSolver& s) {
            s.SetOptions(step.allowOther, step.allowFast, true, step.allowSlow, true, true, true, step.allowB0,
                         step.reverse);
        };
        options(kept);
        kept.SearchFactor = 3;
        TQRouteSolver fresh;
        ASSERT_TRUE(fresh.LoadNetwork(file));
        options(fresh);
        fresh.SearchFactor = 3;
        std::vector<int32_t> keptPath, freshPath;
        const bool found = kept.FindPath(step.start, step.finish, nullptr, keptPath);
        ASSERT_EQ(found, fresh.FindPath(step.start, step.finish, nullptr, freshPath)) << step.start << "->" << step.finish;
        solved += found;
        const uint64_t best = PlainDijkstra(net, kept, step.start, step.finish);
        EXPECT_EQ(found, best != UINT64_MAX) << step.start << "->" << step.finish;
        if (found) {
            EXPECT_EQ(kept.TimeOf(step.finish), best) << step.start << "->" << step.finish;
        }
        EXPECT_EQ(keptPath, freshPath) << step.start << "->" << step.finish;
        for (int32_t n = 1; n <= kept.NodeCount(); ++n) {
            ASSERT_EQ(kept.TimeOf(n), fresh.TimeOf(n)) << step.start << "->" << step.finish << " node " << n;
            ASSERT_EQ(kept.PredecessorOf(n), fresh.PredecessorOf(n)) << step.start << "->" << step.finish << " node " << n;
        }
    }
    EXPECT_EQ(solved, int(std::size(steps)));
}

TEST(RouteSolver, ReloadedNetworksMatchAFreshSolver)
{
    // One solver loading a network, another, then the first again (a load
    // keeps the tables' memory, times and flags; the search builds a node's
    // slots when it first takes the node): each search as a solver that
    // loaded only that network finds it, node by node. Two of the networks have the same
    // node count and other edges, so that slots built for one lie where
    // the other's nodes are read.
    testsupport::TempDir dir;
    std::vector<std::string> files;
    for (uint32_t seed : {3u, 8u}) {
        testsupport::GridOptions o;
        o.Columns = seed == 3 ? 24 : 11, o.Rows = seed == 3 ? 20 : 9, o.Seed = seed, o.ArterialEvery = 5;
        o.Spacing = 3000, o.DropShare = 0.1, o.OneWayShare = 0.2, o.Junctions = true;
        files.push_back(testsupport::WriteNetwork(testsupport::GenerateGrid(o), dir / ("net" + std::to_string(seed))));
    }
    // A junction walked in the first search of a network must not stay
    // walked for the next network's.
    testsupport::TwistedJunctions twisted;
    const uint8_t bytes[] = {0x2F, 0x00, 0x3A, 0x00, 0x05, 0x00, 0x40, 0x00, 0x00, 0x01, 0x02, 0x13, 0x24, 0x36, 0x41, 0x82};
    ASSERT_TRUE(testsupport::GenerateTwistedJunctions(bytes, sizeof bytes, twisted));
    files.push_back(testsupport::WriteNetwork(twisted.Net, dir / "twisted"));
    {
        testsupport::GridOptions o;
        o.Columns = 24, o.Rows = 20, o.Seed = 5, o.ArterialEvery = 4;
        o.Spacing = 3000, o.DropShare = 0.15, o.OneWayShare = 0.3, o.Junctions = true;
        files.push_back(testsupport::WriteNetwork(testsupport::GenerateGrid(o), dir / "net5"));
    }
    TQRouteSolver kept;
    int solved = 0;
    int32_t lastCount = 0;
    bool sameCountReloaded = false;
    for (size_t k : {2u, 1u, 0u, 3u, 0u, 2u, 3u, 1u}) {
        ASSERT_TRUE(kept.LoadNetwork(files[k]));
        TQRouteSolver fresh;
        ASSERT_TRUE(fresh.LoadNetwork(files[k]));
        const int32_t count = kept.NodeCount();
        ASSERT_EQ(count, fresh.NodeCount());
        sameCountReloaded = sameCountReloaded || count == lastCount;
        lastCount = count;
        for (const auto& [start, finish] : {std::pair{count / 2, 3}, std::pair{1, count}, std::pair{count - 5, count / 3}}) {
            std::vector<int32_t> keptPath, freshPath;
            const bool found = kept.FindPath(start, finish, nullptr, keptPath);
            ASSERT_EQ(found, fresh.FindPath(start, finish, nullptr, freshPath)) << k << ": " << start << "->" << finish;
            solved += found;
            EXPECT_EQ(keptPath, freshPath) << k << ": " << start << "->" << finish;
            for (int32_t n = 1; n <= count; ++n) {
                ASSERT_EQ(kept.TimeOf(n), fresh.TimeOf(n)) << k << ": " << start << "->" << finish << " node " << n;
                ASSERT_EQ(kept.PredecessorOf(n), fresh.PredecessorOf(n)) << k << ": " << start << "->" << finish << " node " << n;
            }
        }
        // The next load after an area marked over the whole table, wider
        // than the next network's searches.
        if (k == 0) {
            int32_t marked = 0;
            kept.SearchFactor = 4;
            kept.MarkCandidates(count / 2, 1, marked);
            kept.SearchFactor = 1.5;
            ASSERT_EQ(marked, count);
        }
    }
    EXPECT_TRUE(sameCountReloaded);
    EXPECT_GE(solved, 12);
}

TEST(RouteSolver, ConnectorBeforeTheBackEdge)
{
    // 1 -> 2 on road R. Node 2 stores its connector to 3 before its own edge
    // back to 1, and 3 stores R back to 1 as well: the back-edge search
    // walks the connector first and links 2 through 3.
    RoadNetwork net;
    for (TPoint p : Pts({{0, 0}, {10000, 0}, {10000, 0}}))
        net.AddNode(p);
    net.AddConnector(2, 3);
    const int32_t road = net.AddRoad("R", Pts({{0, 0}, {10000, 0}}));
    net.AddEdge(1, 2, road, testsupport::kLocalClass, 1000);
    net.Nodes[2].Edges.push_back({1, road, testsupport::kLocalClass, 1000});
    Loaded l(net);
    std::vector<int32_t> path;
    ASSERT_TRUE(l.solver.FindPath(1, 2, nullptr, path));
    EXPECT_EQ(path, (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(l.solver.TimeOf(2), 90u);
    EXPECT_EQ(l.solver.TimeOf(3), 90u);
    EXPECT_EQ(l.solver.PredecessorOf(2), 1); // the connector
    EXPECT_EQ(l.solver.PredecessorOf(3), 2); // road R back to 1
}

TEST(RouteSolver, JunctionConnectors)
{
    // Node 1 west of a junction of nodes 2 and 3 (joined by a connector),
    // node 4 north of it.
    struct Row {
        const char* name;
        void (*build)(RoadNetwork&);
        int32_t start, finish;
        std::vector<int32_t> path;
        std::vector<std::string> names;
    } rows[] = {
        {"through a junction",
         [](RoadNetwork& n) {
             n.AddStreet("West", {1, 2});
             n.AddConnector(2, 3);
             n.AddStreet("North", {3, 4});
         },
         1, 4, {1, 2, 3, 4}, {"West", "North"}},
        {"the back edge stored at the junction's other node",
         [](RoadNetwork& n) {
             // 1 -> 4 on road 1, but 4 stores that road back to 2, which
             // shares a junction with 1.
             const int32_t road = n.AddRoad("Skew", Pts({{10000, 0}, {10000, 5000}}));
             n.Nodes[0].Edges.push_back({4, road, testsupport::kLocalClass, 1200});
             n.Nodes[3].Edges.push_back({2, road, testsupport::kLocalClass, 1200});
             n.AddConnector(1, 2);
         },
         1, 4, {1, 2, 4}, {"Skew"}},
        {"the back edge beyond the target's connector",
         [](RoadNetwork& n) {
             // 1 -> 4 on road 1, stored back at 3, which 4 reaches by a connector.
             const int32_t road = n.AddRoad("Skew", Pts({{0, 0}, {10000, 0}}));
             n.Nodes[0].Edges.push_back({4, road, testsupport::kLocalClass, 1200});
             n.Nodes[2].Edges.push_back({1, road, testsupport::kLocalClass, 1200});
             n.AddConnector(4, 3);
         },
         1, 4, {1, 3, 4}, {"Skew"}},
    };
    for (const Row& r : rows) {
        RoadNetwork net;
        for (TPoint p : Pts({{0, 0}, {10000, 0}, {10000, 0}, {10000, 5000}}))
            net.AddNode(p);
        r.build(net);
        Loaded l(net);
        std::vector<int32_t> path;
        ASSERT_TRUE(l.solver.FindPath(r.start, r.finish, nullptr, path)) << r.name;
        EXPECT_EQ(path, r.path) << r.name;
        std::vector<std::string> names;
        std::vector<int32_t> counts;
        std::vector<std::vector<TPoint>> arrays;
        const TQRouteSolver::Node& a = l.solver.GetNode(r.start);
        const TQRouteSolver::Node& b = l.solver.GetNode(r.finish);
        ASSERT_TRUE(l.solver.Solve({a.X, a.Y}, {b.X, b.Y}, nullptr, names, counts, arrays, path)) << r.name;
        EXPECT_EQ(names, r.names) << r.name;
    }
}

TEST(RouteSolver, LongConnectorChainsDoNotRecurse)
{
    // 1 -> 2 on road 1 with the back edge at the far end of a chain of
    // 100,000 connectors from 2; and the same with the chain at the start.
    constexpr int32_t kChain = 100000;
    for (bool atStart : {false, true}) {
        RoadNetwork net;
        net.Nodes.reserve(kChain + 3);
        const int32_t start = net.AddNode({0, 0});
        const int32_t finish = net.AddNode({1000, 0});
        int32_t prev = atStart ? start : finish;
        for (int32_t i = 0; i < kChain; ++i) {
            const int32_t n = net.AddNode({500, 10 + i % 1000});
            net.AddConnector(prev, n);
            prev = n;
        }
        const int32_t road = net.AddRoad("Chain", Pts({{0, 0}, {1000, 0}}));
        net.Nodes[start - 1].Edges.push_back({finish, road, testsupport::kLocalClass, 100});
        if (atStart)
            net.Nodes[finish - 1].Edges.push_back({prev, road, testsupport::kLocalClass, 100});
        else
            net.Nodes[prev - 1].Edges.push_back({start, road, testsupport::kLocalClass, 100});
        Loaded l(net);
        std::vector<int32_t> path;
        ASSERT_TRUE(l.solver.FindPath(start, finish, nullptr, path)) << atStart;
        EXPECT_EQ(path.size(), size_t(kChain + 2));
        EXPECT_EQ(path.front(), start);
        EXPECT_EQ(path.back(), finish);
    }
}

TEST(RouteSolver, EachJunctionWalkedOnceWhenNoBackEdgeIsThere)
{
    // Every node of one junction relaxes a road into the other whose back
    // edge is nowhere: each junction is walked whole once for the search,
    // not once per node of the other for every relaxation. A bound on the
    // edges the walks look at, in steps per node of the network.
    for (int32_t size : {150, 3000}) {
        const RoadNetwork net = testsupport::GenerateJunctionClusters(size);
        Loaded l(net);
        const int32_t start = 1, finish = 2 * size;
        std::vector<int32_t> path;
        ASSERT_TRUE(l.solver.FindPath(start, finish, nullptr, path)) << size;
        EXPECT_LE(l.solver.ConnectorWalkSteps(), 8 * int64_t(l.solver.NodeCount())) << size;
        // Down the first chain, across, down the second.
        ASSERT_EQ(path.size(), size_t(2 * size)) << size;
        for (int32_t i = 0; i < 2 * size; ++i)
            ASSERT_EQ(path[size_t(i)], i + 1) << size;
        std::vector<std::string> names;
        std::vector<int32_t> counts;
        std::vector<std::vector<TPoint>> arrays;
        const TPoint from = net.Nodes[start - 1].Pos, to = net.Nodes[finish - 1].Pos;
        ASSERT_TRUE(l.solver.Solve(from, to, nullptr, names, counts, arrays, path)) << size;
        EXPECT_EQ(names, (std::vector<std::string>{"Across"})) << size;
        EXPECT_LE(l.solver.ConnectorWalkSteps(), 8 * int64_t(l.solver.NodeCount())) << size;
    }
}

TEST(RouteSolver, TwistedJunctionsAreWalkedOncePerSearch)
{
    // Junctions grown as the junctions fuzz target grows them. With
    // connectors stored at one end only, a walk from one node of a junction
    // does not reach all of it: walks that could find no link (through the
    // other junction, once per node of this one) must still not be made,
    // nor one that found nothing be made again, and the walks that link
    // stay within their budget. A bound on the edges the walks look at
    // (splitting the junctions looks at each edge once), and a route whose
    // every step goes back along a real edge.
    struct Row {
        const char* name;
        std::vector<uint8_t> bytes;
        bool routed = false; // every edge stored at both ends: the quickest route is found
    } rows[] = {
        {"100 and 4043 nodes, one-sided connectors",
         {0x63, 0x00, 0xCA, 0xFF, 0x05, 0x00, 0x90, 0x00, 0x00, 0x01, 0x02, 0x13, 0x24, 0x36, 0x41, 0x82, 0x24}},
        {"3000 and 3000 nodes, one-sided connectors",
         {0xB7, 0x0B, 0xB7, 0x0B, 0x05, 0x00, 0x90, 0x0B, 0x00, 0x01, 0x02, 0x13, 0x24, 0x36, 0x41, 0x82, 0x24}},
        {"3000 and 3000 nodes, every connector one-sided",
         {0xB7, 0x0B, 0xB7, 0x0B, 0x00, 0x00, 0x6F, 0x17, 0x10, 0x12, 0x31, 0x14, 0x3C}},
        {"3000 and 3000 nodes, no back edges", {0xB7, 0x0B, 0xB7, 0x0B, 0x00, 0x00, 0x6F, 0x17, 0x01}},
        // Every node's edges turned by one: its connector onwards comes
        // before the one back, so each walk that links a connector runs to
        // the chain's end and back first (a search would cost the square
        // of the junction's size): walks stop at their budget.
        {"3000 and 3000 nodes, edges turned", {0xB7, 0x0B, 0xB7, 0x0B, 0x00, 0x00, 0x6F, 0x17, 0x04}, true},
        {"4096 and 4096 nodes, edges turned", {0xFF, 0x0F, 0xFF, 0x0F, 0x00, 0x00, 0xFF, 0x1F, 0x04}, true},
        // Every road under one number and stored at one end: each link
        // through the first junction would weigh the road's every edge.
        {"4000 and 4000 nodes, one road number, no back edges",
         {0x9F, 0x8F, 0x9F, 0x0F, 0x00, 0x00, 0x3F, 0x1F, 0x01}},
        {"4000 and 4000 nodes, one road number, one-sided connectors",
         {0x9F, 0x8F, 0x9F, 0x0F, 0x00, 0x00, 0x3F, 0x1F, 0x11, 0x01, 0x13}},
        {"4000 and 4000 nodes, one road number, back edges at the partner",
         {0x9F, 0x8F, 0x9F, 0x0F, 0x00, 0x00, 0x3F, 0x1F, 0x03, 0x01}},
    };
    for (const Row& r : rows) {
        testsupport::TwistedJunctions twisted;
        ASSERT_TRUE(testsupport::GenerateTwistedJunctions(r.bytes.data(), r.bytes.size(), twisted)) << r.name;
        Loaded l(twisted.Net);
        const int64_t bound = TQRouteSolver::kWalkBase + (TQRouteSolver::kWalkPerNode + 8) * l.solver.NodeCount();
        std::vector<int32_t> path;
        const bool found = l.solver.FindPath(twisted.Start, twisted.Finish, nullptr, path);
        EXPECT_LE(l.solver.ConnectorWalkSteps(), bound) << r.name;
        if (r.routed) {
            ASSERT_TRUE(found) << r.name;
            EXPECT_EQ(l.solver.TimeOf(twisted.Finish), PlainDijkstra(twisted.Net, l.solver, twisted.Start, twisted.Finish))
                << r.name;
        }
        if (found) {
            ASSERT_GE(path.size(), 2u) << r.name;
            EXPECT_EQ(path.front(), twisted.Start) << r.name;
            EXPECT_EQ(path.back(), twisted.Finish) << r.name;
            for (size_t k = 0; k + 1 < path.size(); ++k) {
                const TQRouteSolver::Node to = l.solver.GetNode(path[k + 1]);
                const int p = l.solver.PredecessorOf(path[k + 1]);
                ASSERT_TRUE(p >= 1 && p <= to.EdgeCount && to.Edges[p - 1].Target == path[k]) << r.name << " " << k;
            }
        }
        // The solve searches again, as bounded.
        std::vector<std::string> names;
        std::vector<int32_t> counts;
        std::vector<std::vector<TPoint>> arrays;
        std::vector<int32_t> solved;
        const TQRouteSolver::Node a = l.solver.GetNode(twisted.Start), b = l.solver.GetNode(twisted.Finish);
        l.solver.Solve({a.X, a.Y}, {b.X, b.Y}, nullptr, names, counts, arrays, solved);
        EXPECT_LE(l.solver.ConnectorWalkSteps(), bound) << r.name;
    }
}

TEST(RouteSolver, JunctionWalksKeepTheirRoutes)
{
    // A junction of nodes 2 and 3 (joined by a connector), node 1 west of
    // it, node 4 north. Each row's search needs walks through the junction
    // that find nothing first and then, in the same search, one that finds
    // the link: what the first walks learnt must not hide it.
    struct Row {
        const char* name;
        void (*build)(RoadNetwork&);
        int32_t start, finish;
        std::vector<int32_t> path;
        uint32_t time;
    } rows[] = {
        {"a road with no back edge, then one stored beyond the connector",
         [](RoadNetwork& n) {
             // 1 -> 2 on "Dead" has no back edge anywhere; 1 -> 3 on "Live"
             // is stored back at 2 only.
             n.AddConnector(2, 3);
             const int32_t dead = n.AddRoad("Dead", Pts({{0, 0}, {10000, 0}}));
             const int32_t live = n.AddRoad("Live", Pts({{0, 0}, {10000, 0}}));
             n.Nodes[0].Edges.push_back({2, dead, testsupport::kLocalClass, 500});
             n.Nodes[0].Edges.push_back({3, live, testsupport::kLocalClass, 1000});
             n.Nodes[1].Edges.push_back({1, live, testsupport::kLocalClass, 1000});
             n.AddStreet("North", {3, 4});
         },
         1, 4, {1, 2, 3, 4}, 90 + 45}, // the far end of the link takes the near end's time
        {"the back edge at the start's other junction node",
         [](RoadNetwork& n) {
             // 2 -> 4 on "Skew" is stored back at 4 towards 3 (2's junction
             // partner); 2 -> 1 on "Dead" has none.
             n.AddConnector(2, 3);
             const int32_t skew = n.AddRoad("Skew", Pts({{10000, 0}, {10000, 5000}}));
             const int32_t dead = n.AddRoad("Dead", Pts({{10000, 0}, {0, 0}}));
             n.Nodes[1].Edges.push_back({1, dead, testsupport::kLocalClass, 100});
             n.Nodes[1].Edges.push_back({4, skew, testsupport::kLocalClass, 1000});
             n.Nodes[3].Edges.push_back({3, skew, testsupport::kLocalClass, 1000});
         },
         2, 4, {2, 3, 4}, 90},
        {"no link anywhere",
         [](RoadNetwork& n) {
             n.AddConnector(2, 3);
             const int32_t dead = n.AddRoad("Dead", Pts({{0, 0}, {10000, 0}}));
             n.Nodes[0].Edges.push_back({2, dead, testsupport::kLocalClass, 500});
             n.Nodes[0].Edges.push_back({3, dead, testsupport::kLocalClass, 500});
             n.AddStreet("North", {3, 4});
         },
         1, 4, {}, TQRouteSolver::kNotReached},
    };
    for (const Row& r : rows) {
        RoadNetwork net;
        for (TPoint p : Pts({{0, 0}, {10000, 0}, {10000, 0}, {10000, 5000}}))
            net.AddNode(p);
        r.build(net);
        Loaded l(net);
        std::vector<int32_t> path;
        EXPECT_EQ(l.solver.FindPath(r.start, r.finish, nullptr, path), !r.path.empty()) << r.name;
        EXPECT_EQ(path, r.path) << r.name;
        EXPECT_EQ(l.solver.TimeOf(r.finish), r.time) << r.name;
    }
}

TEST(RouteSolver, CutsRoadPieces)
{
    const std::vector<TPoint> road = Pts({{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}});
    struct Row {
        const char* name;
        TPoint s, e;
        std::vector<TPoint> piece;
    } rows[] = {
        {"same segment, both after", {1100, 0}, {1300, 0}, Pts({{1100, 0}, {1300, 0}})},
        {"same segment, both before", {800, 0}, {900, 0}, Pts({{800, 0}, {900, 0}})},
        {"same vertex, opposite sides", {900, 0}, {1200, 0}, Pts({{900, 0}, {1000, 0}, {1200, 0}})},
        {"at the vertex", {1000, 0}, {1300, 0}, Pts({{1000, 0}, {1000, 0}, {1300, 0}})},
        {"start replaces its vertex, extra slot at the end", {1100, 0}, {2300, 0},
         Pts({{1100, 0}, {2000, 0}, {2300, 0}})},
        {"start before its vertex keeps it", {900, 0}, {2300, 0}, Pts({{900, 0}, {1000, 0}, {2000, 0}, {2300, 0}})},
        {"end before its vertex replaces it", {100, 0}, {1900, 0}, Pts({{100, 0}, {1000, 0}, {1900, 0}})},
        {"whole road", {0, 0}, {3000, 0}, Pts({{0, 0}, {1000, 0}, {2000, 0}, {3000, 0}})},
        {"against the drawing order", {2300, 0}, {1100, 0}, Pts({{2300, 0}, {2000, 0}, {1100, 0}})},
        {"off the road", {500, 500}, {2000, 0}, {}},
        {"end off the road", {500, 0}, {2000, 51}, {}},
    };
    for (const Row& r : rows) {
        std::vector<TPoint> p = road, out(road.size() + 2);
        const int32_t u = CutRoadPiece(p.data(), int32_t(p.size()), r.s, r.e, out.data());
        out.resize(size_t(std::max(u, 0)));
        EXPECT_EQ(out, r.piece) << r.name;
    }
}

TEST(RouteSolver, HostileFilesAreBounded)
{
    const auto good = testsupport::EncodeNetwork(StreetNetwork());
    // Route 1 -> 4 takes Main Street (road 1) then the unnamed road 2.
    struct Row {
        const char* name;
        void (*spoil)(testsupport::NetworkFiles&);
        std::vector<std::string> names; // of the pieces left
    } rows[] = {
        {"sound", [](testsupport::NetworkFiles&) {}, {"Main Street", ""}},
        {"road index cut short", [](testsupport::NetworkFiles& f) { f.Rdx.resize(12 + 36 + 20); }, {"Main Street"}},
        {"points beyond their file",
         [](testsupport::NetworkFiles& f) { testsupport::PutI32(f.Rdx, 12 + 28, 1 << 30); }, {""}},
        {"negative point offset",
         [](testsupport::NetworkFiles& f) { testsupport::PutI32(f.Rdx, 12 + 28, -8); }, {""}},
        {"huge point count",
         [](testsupport::NetworkFiles& f) { testsupport::PutI32(f.Rdx, 12 + 32, 0x7FFFFFFF); }, {""}},
        {"name record beyond its file",
         [](testsupport::NetworkFiles& f) { testsupport::PutI32(f.Rdx, 12 + 20, 1000000); }, {"", ""}},
        {"name text beyond its file",
         [](testsupport::NetworkFiles& f) { testsupport::PutI32(f.Rnx, 12, 1 << 30); }, {"", ""}},
        {"name longer than its file", [](testsupport::NetworkFiles& f) { f.Rnx[16] = 255; }, {"", ""}},
        {"edge count above 4 and targets outside the network",
         [](testsupport::NetworkFiles& f) {
             // Node 1: count 9; its slots 2 to 4 point nowhere.
             testsupport::PutI32(f.Rdn, 12 + 12, 9);
             testsupport::PutI32(f.Rdn, 12 + 16 + 16, 0);
             testsupport::PutI32(f.Rdn, 12 + 16 + 32, 8);
             testsupport::PutI32(f.Rdn, 12 + 16 + 48, -5);
         },
         {"Main Street", ""}},
        // Nothing of the route left: no route, not an empty one.
        {"every road record beyond its file", [](testsupport::NetworkFiles& f) { f.Rdx.resize(12); }, {}},
        {"every road's points beyond their file",
         [](testsupport::NetworkFiles& f) {
             testsupport::PutI32(f.Rdx, 12 + 28, 1 << 30);
             testsupport::PutI32(f.Rdx, 12 + 36 + 28, -8);
         },
         {}},
        {"no points at all", [](testsupport::NetworkFiles& f) { f.Rdp.clear(); }, {}},
    };
    testsupport::TempDir dir;
    for (const Row& r : rows) {
        auto f = good;
        r.spoil(f);
        TQRouteSolver s;
        ASSERT_TRUE(s.LoadNetwork(testsupport::WriteFiles(f, dir / "net"))) << r.name;
        std::vector<std::string> names;
        std::vector<int32_t> counts, path;
        std::vector<std::vector<TPoint>> arrays;
        EXPECT_EQ(s.Solve({0, 0}, {20000, 10000}, nullptr, names, counts, arrays, path), !r.names.empty())
            << r.name;
        EXPECT_EQ(names, r.names) << r.name;
        EXPECT_EQ(path.empty(), r.names.empty()) << r.name;
        EXPECT_EQ(counts.size(), names.size()) << r.name;
        EXPECT_EQ(arrays.size(), names.size()) << r.name;
    }
}

TEST(RouteSolver, ReportsProgressInSteps)
{
    testsupport::GridOptions o;
    o.Columns = 20, o.Rows = 20, o.DropShare = 0, o.OneWayShare = 0;
    Loaded l(testsupport::GenerateGrid(o));
    std::vector<int> reports;
    std::vector<int32_t> path;
    ASSERT_TRUE(l.solver.FindPath(1, 400, [&](TQRouteSolver* sender, int percent) {
        EXPECT_EQ(sender, &l.solver);
        reports.push_back(percent);
    }, path));
    ASSERT_FALSE(reports.empty());
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i] - reports[i - 1], 5);
    EXPECT_LE(reports.back(), 100);
}

// The solver's tables keep their type's alignment small or large (the search
// slots are cache-line aligned; ordinary new gave 16 bytes).
TEST(RouteTables, KeepTheirTypesAlignment)
{
    struct alignas(64) Line {
        int32_t Values[16];
    };
    for (size_t count : {size_t(1), size_t(3), size_t(1000), size_t(40000)}) {
        TRouteTable<Line> table(count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table.data()) % alignof(Line), 0u) << count;
        table.back().Values[15] = 7;
        EXPECT_EQ(table.back().Values[15], 7);
    }
}
