// The route solver, in one run, on a generated grid network of about
// 500,000 nodes (arterials every 50 rows and columns, a few edges dropped,
// a few one-way):
// - random point-to-point searches (FindPath) beside a plain binary-heap
//   Dijkstra that stops at the finish, on the same graph and edge times
//   (goal: at most half its time);
// - LoadNetwork beside a raw read of the same node file into a buffer kept
//   from one read to the next (goal: within 2x; the solver too keeps its
//   tables' memory from one load to the next); a read into fresh memory
//   each time and a load into a new solver each time, for scale only:
//   their page faults are most of their cost;
// - for scale: a load followed by four searches, each time into the same
//   solver, so that the slots the searches build after each load count;
// - a search over two junctions of 3000 connector nodes each whose roads
//   between them have no back edges, each junction walked once (goal: well
//   under a second; the edges its walks look at per node, as a counter);
// - the peak memory per node after loading, and the heap the loaded solver
//   holds per node, as counters.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <random>
#include <vector>

#include "places/routes/QRouteFinding.h"
#include "places/routes/tests/support/RoadNetworkBuilder.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

constexpr int32_t kSide = 708; // 501,264 nodes

// Heap bytes in use (what the allocator handed out and has not got back).
int64_t HeapBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return int64_t(m.uordblks + m.hblkhd);
}

struct Network {
    testsupport::TempDir Dir;
    std::string File;
    TQRouteSolver Solver;
    std::vector<std::pair<int32_t, int32_t>> Pairs;
    // The reference's graph: the node records as the file holds them, in
    // one array of its own (the solver keeps them split by use).
    std::vector<TQRouteSolver::Node> Records;
    long PeakKiB = 0;
    int64_t SolverBytes = 0; // heap the loaded solver and its first search hold
    Network()
    {
        testsupport::GridOptions o;
        o.Columns = o.Rows = kSide;
        o.Spacing = 1500;
        o.Seed = 11;
        File = testsupport::WriteNetwork(testsupport::GenerateGrid(o), Dir / "grid");
        const int64_t before = HeapBytes();
        Solver.LoadNetwork(File);
        std::mt19937 rng(5);
        std::uniform_int_distribution<int32_t> pick(1, Solver.NodeCount());
        while (Pairs.size() < 64) {
            const int32_t s = pick(rng), f = pick(rng);
            std::vector<int32_t> path;
            if (s != f && Solver.FindPath(s, f, nullptr, path))
                Pairs.push_back({s, f});
            if (Pairs.size() == 1)
                SolverBytes = HeapBytes() - before;
        }
        Records.reserve(size_t(Solver.NodeCount()));
        for (int32_t k = 1; k <= Solver.NodeCount(); ++k)
            Records.push_back(Solver.GetNode(k));
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        PeakKiB = u.ru_maxrss;
    }
};

Network& Net()
{
    static Network n;
    return n;
}

// The reference: Dijkstra with a binary heap over every node, stopping
// when the finish leaves the heap.
uint64_t PlainDijkstra(const TQRouteSolver& s, const std::vector<TQRouteSolver::Node>& records, int32_t start,
                       int32_t finish, std::vector<uint64_t>& dist)
{
    dist.assign(records.size() + 1, UINT64_MAX);
    using Entry = std::pair<uint64_t, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
    dist[size_t(start)] = 0;
    heap.push({0, start});
    while (!heap.empty()) {
        const auto [d, n] = heap.top();
        heap.pop();
        if (d != dist[size_t(n)])
            continue;
        if (n == finish)
            return d;
        const TQRouteSolver::Node& node = records[size_t(n - 1)];
        for (int e = 0; e < node.EdgeCount; ++e) {
            const TQRouteSolver::Edge& edge = node.Edges[e];
            if (edge.Length < 0 || edge.Target == 0)
                continue;
            const uint16_t t = s.EdgeTime(edge.Length, edge.Class);
            if (t == TQRouteSolver::kImpassable)
                continue;
            if (d + t < dist[size_t(edge.Target)]) {
                dist[size_t(edge.Target)] = d + t;
                heap.push({d + t, edge.Target});
            }
        }
    }
    return UINT64_MAX;
}

void BM_RouteSolverFindPath(benchmark::State& state)
{
    Network& n = Net();
    std::vector<int32_t> path;
    for (auto _ : state)
        for (const auto& [s, f] : n.Pairs)
            benchmark::DoNotOptimize(n.Solver.FindPath(s, f, nullptr, path));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n.Pairs.size()));
    state.counters["nodes"] = n.Solver.NodeCount();
    // The process's peak includes the generator's own network; the
    // solver's part is the heap that loading and the first search added.
    state.counters["peak_bytes_per_node"] = double(n.PeakKiB) * 1024 / n.Solver.NodeCount();
    state.counters["solver_bytes_per_node"] = double(n.SolverBytes) / n.Solver.NodeCount();
}
BENCHMARK(BM_RouteSolverFindPath)->Unit(benchmark::kMillisecond);

void BM_RouteSolverReferenceDijkstra(benchmark::State& state)
{
    Network& n = Net();
    std::vector<uint64_t> dist;
    for (auto _ : state)
        for (const auto& [s, f] : n.Pairs)
            benchmark::DoNotOptimize(PlainDijkstra(n.Solver, n.Records, s, f, dist));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n.Pairs.size()));
}
BENCHMARK(BM_RouteSolverReferenceDijkstra)->Unit(benchmark::kMillisecond);

void BM_RouteSolverLoadNetwork(benchmark::State& state)
{
    Network& n = Net();
    TQRouteSolver s;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.LoadNetwork(n.File));
    state.SetBytesProcessed(int64_t(state.iterations()) * platform::FileSize(n.File));
}
BENCHMARK(BM_RouteSolverLoadNetwork)->Unit(benchmark::kMillisecond);

// For scale, not against the baseline: a first load, into fresh memory.
void BM_RouteSolverLoadNetworkNewSolver(benchmark::State& state)
{
    Network& n = Net();
    for (auto _ : state) {
        TQRouteSolver s;
        benchmark::DoNotOptimize(s.LoadNetwork(n.File));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * platform::FileSize(n.File));
}
BENCHMARK(BM_RouteSolverLoadNetworkNewSolver)->Unit(benchmark::kMillisecond);

// For scale: a load and the first searches after it (the searches build
// the slots of the nodes they take).
void BM_RouteSolverLoadThenSearch(benchmark::State& state)
{
    Network& n = Net();
    TQRouteSolver s;
    std::vector<int32_t> path;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.LoadNetwork(n.File));
        for (size_t k = 0; k < 4; ++k)
            benchmark::DoNotOptimize(s.FindPath(n.Pairs[k].first, n.Pairs[k].second, nullptr, path));
    }
}
BENCHMARK(BM_RouteSolverLoadThenSearch)->Unit(benchmark::kMillisecond);

// The baseline: the whole node file read into one buffer that stays from
// one read to the next, so that only the read itself is measured.
void BM_RouteSolverReferenceRawRead(benchmark::State& state)
{
    Network& n = Net();
    const size_t size = size_t(platform::FileSize(n.File));
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
    std::memset(bytes.get(), 0, size); // faulted in before timing
    for (auto _ : state) {
        platform::File f;
        f.Open(n.File, platform::File::ForRead);
        benchmark::DoNotOptimize(f.ReadAt(0, bytes.get(), size));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_RouteSolverReferenceRawRead)->Unit(benchmark::kMillisecond);

// For scale, not a baseline: the same read into fresh memory each time.
void BM_RouteSolverRawReadFreshMemory(benchmark::State& state)
{
    Network& n = Net();
    for (auto _ : state) {
        platform::File f;
        f.Open(n.File, platform::File::ForRead);
        const size_t size = size_t(f.SizeAtOpen());
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
        benchmark::DoNotOptimize(f.ReadAt(0, bytes.get(), size));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * platform::FileSize(n.File));
}
BENCHMARK(BM_RouteSolverRawReadFreshMemory)->Unit(benchmark::kMillisecond);

void BM_RouteSolverJunctionClusters(benchmark::State& state)
{
    constexpr int32_t kJunction = 3000;
    static testsupport::TempDir dir;
    static const std::string file =
        testsupport::WriteNetwork(testsupport::GenerateJunctionClusters(kJunction), dir / "junctions");
    TQRouteSolver s;
    s.LoadNetwork(file);
    std::vector<int32_t> path;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.FindPath(1, 2 * kJunction, nullptr, path));
    state.counters["walk_steps_per_node"] = double(s.ConnectorWalkSteps()) / s.NodeCount();
}
BENCHMARK(BM_RouteSolverJunctionClusters)->Unit(benchmark::kMillisecond);

} // namespace
