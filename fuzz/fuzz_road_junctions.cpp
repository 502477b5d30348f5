// Road networks with large junctions, grown from a few bytes: two chains of
// connectors (up to 4096 nodes each) with roads between them, every node
// twisted by a byte of the input (back edge left out or moved to a junction
// partner, edges in another order, connectors stored at one end only or
// skipping a node; every road under one number when the input says so),
// then a search and a solve between two of its nodes.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    testsupport::TwistedJunctions twisted;
    if (!testsupport::GenerateTwistedJunctions(data, size, twisted))
        return 0;
    const testsupport::RoadNetwork& net = twisted.Net;
    TQRouteSolver solver;
    const std::string file = testsupport::WriteNetwork(net, fuzzsupport::ScratchFolder() + "/junctions");
    if (file.empty() || !solver.LoadNetwork(file))
        return 0;
    const int32_t start = twisted.Start, finish = twisted.Finish;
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
