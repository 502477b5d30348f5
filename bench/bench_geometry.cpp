// Hit testing walks every object near the mouse: point in polygon and the
// distance to a polyline over a 1000-vertex shape, each beside a plain loop
// doing the bare arithmetic as the floor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/base/QGeom.h"

namespace {

// Even vertices lie 100,000 from the origin and odd ones 40,000, so the outline zigzags. The first
// point is not repeated at the end.
std::vector<TPoint> Star(int n) {
    std::vector<TPoint> pts;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, r = i % 2 ? 40000 : 100000;
        pts.push_back(TPoint{static_cast<int32_t>(r * std::cos(a)), static_cast<int32_t>(r * std::sin(a))});
    }
    return pts;
}

void BM_PointInPolygon(benchmark::State& state) {
    const std::vector<TPoint> pts = Star(1000);
    int inside = 0;
    // The point is about 5,811 from the centre, well within the inner radius of 40,000, so it is
    // inside and a bounding box cannot rule it out.
    for (auto _ : state) inside += PointInPolygon(pts.data(), 1000, TPoint{1234, 5678});
    benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_PointInPolygon);

void BM_PlainCrossingLoop(benchmark::State& state) {
    const std::vector<TPoint> pts = Star(1000);
    const double px = 1234, py = 5678;
    int inside = 0;
    for (auto _ : state) {
        bool in = false;
        // j trails i and starts at the last vertex, so the first pass tests the closing edge.
        for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
            const double yi = pts[i].Y, yj = pts[j].Y;
            // An edge with both ends on the same side of py, as a horizontal one has, stops at the
            // first test, so yj - yi is never zero in the division.
            if ((yi > py) != (yj > py) && px < (pts[j].X - pts[i].X) * (py - yi) / (yj - yi) + pts[i].X) in = !in;
        }
        inside += in;
    }
    benchmark::DoNotOptimize(inside);
}
BENCHMARK(BM_PlainCrossingLoop);

void BM_PointToPolylineDistance(benchmark::State& state) {
    const std::vector<TPoint> pts = Star(1000);
    double sum = 0;
    for (auto _ : state) sum += PointToPolylineDistance(pts.data(), 1000, TPoint{1234, 5678}, 0);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PointToPolylineDistance);

void BM_PlainSegmentDistanceLoop(benchmark::State& state) {
    const std::vector<TPoint> pts = Star(1000);
    const double px = 1234, py = 5678;
    double sum = 0;
    for (auto _ : state) {
        double best = 1e300;
        // No edge joins vertex 999 to vertex 0: the line is open here, unlike the polygon above.
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const double ax = pts[i - 1].X, ay = pts[i - 1].Y, dx = pts[i].X - ax, dy = pts[i].Y - ay;
            double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
            // Beyond the segment's ends the nearest point is a vertex: t = 1.3 becomes 1.
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            best = std::min(best, std::hypot(ax + t * dx - px, ay + t * dy - py));
        }
        sum += best;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PlainSegmentDistanceLoop);

} // namespace
