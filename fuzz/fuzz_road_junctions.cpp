// Road networks with large junctions, grown from a few bytes: two chains of
// connectors (up to 4096 nodes each) with roads between them, every node
// twisted by a byte of the input (back edge left out or moved to a junction
// partner, edges in another order, connectors stored at one end only or
// skipping a node), then a search and a solve between two of its nodes.
// Raw network files of this size are out of a fuzzer's reach; the walks
// through such junctions are not: a search that walks them over and over
// shows as a slow input (run with -timeout).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "places/routes/QRouteFinding.h"
#include "places/routes/tests/support/RoadNetworkBuilder.h"

namespace {

int32_t JunctionFuzzU16(const uint8_t* p) { return int32_t(p[0] | p[1] << 8); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    const int32_t sizeA = JunctionFuzzU16(data) % 4096 + 1, sizeB = JunctionFuzzU16(data + 2) % 4096 + 1;
    const uint8_t* twists = data + 8;
    const size_t twistCount = size - 8;
    testsupport::RoadNetwork net;
    net.Nodes.reserve(size_t(sizeA + sizeB));
    for (int32_t junction = 0; junction < 2; ++junction) {
        const int32_t count = junction == 0 ? sizeA : sizeB;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t n = net.AddNode({junction * 1000 + i % 100, i / 100});
            if (i == 0)
                continue;
            if (twists[size_t(n) % twistCount] & 0x10)
                net.Nodes[n - 2].Edges.push_back({n, -1, testsupport::kLocalClass, 0}); // one end only
            else
                net.AddConnector(n - 1, n);
        }
    }
    const auto full = [&](int32_t n) { return net.Nodes[n - 1].Edges.size() >= 4; };
    // Roads from the first junction into the second: Ai to B(i mod sizeB).
    for (int32_t a = 1; a <= sizeA; ++a) {
        const uint8_t t = twists[size_t(a) % twistCount];
        const int32_t b = sizeA + 1 + (a - 1 + t / 64) % sizeB;
        if (full(a) || full(b))
            continue;
        const int32_t road = net.AddRoad("", {net.Nodes[a - 1].Pos, net.Nodes[b - 1].Pos});
        net.Nodes[a - 1].Edges.push_back({b, road, testsupport::kLocalClass, 100});
        if (t & 0x01)
            continue; // no back edge
        // The back edge at B, or at the node after A in its chain.
        const int32_t back = (t & 0x02) && a < sizeA ? a + 1 : a;
        net.Nodes[b - 1].Edges.push_back({back, road, testsupport::kLocalClass, 100});
    }
    for (int32_t n = 1; n <= int32_t(net.Nodes.size()); ++n) {
        const uint8_t t = twists[size_t(n) % twistCount];
        auto& edges = net.Nodes[n - 1].Edges;
        if ((t & 0x20) && n + 2 <= int32_t(net.Nodes.size()) && !full(n) && !full(n + 2))
            net.AddConnector(n, n + 2);
        if (!edges.empty())
            std::rotate(edges.begin(), edges.begin() + long((t >> 2) & 3) % long(edges.size()), edges.end());
    }
    TQRouteSolver solver;
    const std::string file = testsupport::WriteNetwork(net, fuzzsupport::ScratchFolder() + "/junctions");
    if (file.empty() || !solver.LoadNetwork(file))
        return 0;
    const int32_t count = solver.NodeCount();
    const int32_t start = JunctionFuzzU16(data + 4) % count + 1, finish = JunctionFuzzU16(data + 6) % count + 1;
    std::vector<int32_t> path;
    if (solver.FindPath(start, finish, nullptr, path)) {
        if (path.front() != start || path.back() != finish)
            __builtin_trap();
        // Each step back along a real edge of the node it reaches.
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            const TQRouteSolver::Node to = solver.GetNode(path[k + 1]);
            const int p = solver.PredecessorOf(path[k + 1]);
            if (p < 1 || p > to.EdgeCount || to.Edges[p - 1].Target != path[k])
                __builtin_trap();
        }
    }
    std::vector<std::string> names;
    std::vector<int32_t> counts;
    std::vector<std::vector<TPoint>> arrays;
    const TQRouteSolver::Node a = solver.GetNode(start), b = solver.GetNode(finish);
    try {
        solver.Solve({a.X, a.Y}, {b.X, b.Y}, nullptr, names, counts, arrays, path);
    } catch (const std::exception&) {
        return 0;
    }
    if (names.size() != counts.size() || counts.size() != arrays.size())
        __builtin_trap();
    return 0;
}
