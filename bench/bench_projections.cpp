// Points per second of the NZTM forward and inverse and of the NTv2 shift,
// each measured beside PROJ's proj_trans on the same points in the same run.
// Counters: ours_pts_s, proj_pts_s and ratio (ours / PROJ; above 1 is faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <vector>

#include "mapdata/coords/QGridShiftNTv2.h"
#include "mapdata/coords/QSMapProjMath.h"

#ifdef BRAKON_HAVE_PROJ
#include <proj.h>
#endif

namespace {

// Both the number of points made and the divisor of every rate, so each timed pass has to cover
// exactly this many points.
constexpr int PointCount = 10000;
const char* const GridFile = "/usr/share/proj/nzgd2kgrid0005.gsb";

struct Geo {
    std::vector<double> lat, lon;
};

// Built on the first call and then shared, so all three benchmarks work on the same points. The
// fixed seed repeats the same sequence from run to run, with latitudes and longitudes spread
// evenly over the box below.
const Geo& Points() {
    static const Geo g = [] {
        Geo p;
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> lat(-47.0, -34.5), lon(166.5, 178.5);
        for (int i = 0; i < PointCount; ++i) {
            p.lat.push_back(lat(gen));
            p.lon.push_back(lon(gen));
        }
        return p;
    }();
    return g;
}

using Clock = std::chrono::steady_clock;

template <class F>
double Seconds(F&& f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Takes mean seconds per pass over all the points. With ours at 0.001 and proj at 0.002, the
// counters read 10,000,000 and 5,000,000 points a second and a ratio of 2. A proj of 0 means
// nothing was timed beside ours, and the last two counters are left out.
void Report(benchmark::State& state, double ours, double proj) {
    state.counters["ours_pts_s"] = benchmark::Counter(PointCount / ours);
    if (proj > 0) {
        state.counters["proj_pts_s"] = benchmark::Counter(PointCount / proj);
        state.counters["ratio"] = benchmark::Counter(proj / ours);
    }
}

#ifdef BRAKON_HAVE_PROJ
// A PROJ transformation with longitude/latitude and easting/northing order.
struct ProjOp {
    PJ_CONTEXT* ctx = proj_context_create();
    PJ* op = nullptr;
    ProjOp(const char* from, const char* to) {
        PJ* raw = proj_create_crs_to_crs(ctx, from, to, nullptr);
        if (raw) {
            // Returns a new object rather than changing raw, so raw is destroyed here and op by
            // the destructor.
            op = proj_normalize_for_visualization(ctx, raw);
            proj_destroy(raw);
        }
    }
    ~ProjOp() {
        // The operation goes before the context it was created in.
        proj_destroy(op);
        proj_context_destroy(ctx);
    }
    // In place over x/y arrays.
    void Run(std::vector<double>& x, std::vector<double>& y) const {
        proj_trans_generic(op, PJ_FWD, x.data(), sizeof(double), x.size(), y.data(), sizeof(double),
                           y.size(), nullptr, 0, 0, nullptr, 0, 0);
    }
};
#endif

// Times `ours` over the points each iteration and, when PROJ is there, the
// same points through `from` -> `to` (x, y given in PROJ's normalised order).
template <class Ours>
void RunBeside(benchmark::State& state, Ours&& ours, const char* from, const char* to,
               const std::vector<double>& x0, const std::vector<double>& y0) {
#ifdef BRAKON_HAVE_PROJ
    ProjOp proj(from, to);
#else
    (void)from, (void)to, (void)x0, (void)y0;
#endif
    // Without PROJ theirs stays 0, which Report takes as no comparison.
    double mine = 0, theirs = 0;
    for (auto _ : state) {
        const double t = Seconds(ours);
        mine += t;
        // Only our time is handed to the benchmark, so the PROJ pass below doesn't count towards
        // the reported time. This relies on each registration using UseManualTime.
        state.SetIterationTime(t);
#ifdef BRAKON_HAVE_PROJ
        // Run overwrites its input, so each iteration starts from fresh copies, made outside the
        // timed call.
        std::vector<double> x = x0, y = y0;
        theirs += Seconds([&] { proj.Run(x, y); });
        benchmark::DoNotOptimize(x.data());
#endif
    }
    const double iters = static_cast<double>(state.iterations());
    Report(state, mine / iters, theirs / iters);
    state.SetItemsProcessed(state.iterations() * PointCount);
}

void BM_NZTMForward(benchmark::State& state) {
    const Geo& g = Points();
    std::vector<double> e(PointCount), n(PointCount);
    RunBeside(
        state,
        [&] {
            for (int i = 0; i < PointCount; ++i) LatLongToTM(g.lat[i], g.lon[i], e[i], n[i]);
            benchmark::DoNotOptimize(e.data());
        },
        "EPSG:4167", "EPSG:2193", g.lon, g.lat);
}
BENCHMARK(BM_NZTMForward)->UseManualTime();

void BM_NZTMInverse(benchmark::State& state) {
    const Geo& g = Points();
    std::vector<double> e(PointCount), n(PointCount), lat(PointCount), lon(PointCount);
    // The eastings and northings come from our own forward projection, before any timing, and both
    // sides then invert the same values.
    for (int i = 0; i < PointCount; ++i) LatLongToTM(g.lat[i], g.lon[i], e[i], n[i]);
    RunBeside(
        state,
        [&] {
            // Northing goes in first here, while LatLongToTM gives easting first.
            for (int i = 0; i < PointCount; ++i) TMToLatLong(n[i], e[i], lat[i], lon[i]);
            benchmark::DoNotOptimize(lat.data());
        },
        "EPSG:2193", "EPSG:4167", e, n);
}
BENCHMARK(BM_NZTMInverse)->UseManualTime();

void BM_NTv2Shift(benchmark::State& state) {
    const Geo& g = Points();
    TQNZGD49to2000GridShiftNTv2 grid;
    if (LoadGridFile(grid, GridFile, false) != gsOK) {
        // Leaves before the timing loop, since there is no grid to shift with.
        state.SkipWithError("the NTv2 grid /usr/share/proj/nzgd2kgrid0005.gsb (proj-data) is missing");
        return;
    }
    std::vector<double> lat(PointCount), lon(PointCount);
    RunBeside(
        state,
        [&] {
            for (int i = 0; i < PointCount; ++i) grid.ForwardDegrees(g.lat[i], g.lon[i], lat[i], lon[i]);
            benchmark::DoNotOptimize(lat.data());
        },
        "EPSG:4272", "EPSG:4167", g.lon, g.lat);
}
BENCHMARK(BM_NTv2Shift)->UseManualTime();

} // namespace
