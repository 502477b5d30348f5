// The elevation model and the hill shading beside plain references in the
// same run:
// - a 1920 x 1080 shading fill (new samples and a new picture) at the three
//   qualities, the redraw from kept samples and the cache-hit path, each
//   with x_horn = its time / the time of a plain Horn hill shade loop over
//   an in-memory grid of the same size (goals: high quality below 3, cache
//   hit below 0.1);
// - GetHeight calls per second without interpolation along sample rows and
//   at random points, with x_plain = its time / a plain array lookup of the
//   same points (goal: below 3 along rows).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"
#include "mapdata/terrain/tests/support/QdemBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kX = 17000000, kY = 58000000;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kSpacing = 120.0; // decimetres per pixel: high quality samples every cell of 100
const TPoint kOrigin{kX + 2000, kY + 2000};
const TRect kView{kOrigin.X, kOrigin.Y + int32_t(kHeight * kSpacing), kOrigin.X + int32_t(kWidth * kSpacing),
                  kOrigin.Y};

double Terrain(double x, double y) { // metres at a point in decimetres from the model's corner
    return 600 + 450 * std::sin(x / 9000.0) * std::cos(y / 7000.0) + 120 * std::sin((x + 2 * y) / 2300.0) +
           35 * std::cos(x / 700.0);
}

qdemtest::QdemGrid Grid(int32_t cellSize, int32_t columns, int32_t rows) {
    qdemtest::QdemGrid g;
    g.OriginX = kX;
    g.OriginY = kY;
    g.CellSize = cellSize;
    g.RowsPerBlock = g.ColumnsPerBlock = 64;
    g.Resize(rows, columns);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c)
            g.At(c, r) = static_cast<int16_t>(std::lround(Terrain((c + 0.5) * cellSize, (r + 0.5) * cellSize)));
    return g;
}

struct Model {
    std::string file;
    qdemtest::QdemGrid fine;
    Model() : file("/tmp/brakon-bench-" + std::to_string(getpid()) + ".qdem") {
        // Cells of 100 over the whole view and its margins, and of 250.
        fine = Grid(100, 2400, 1400);
        qdemtest::QdemModel m;
        m.Layers.resize(2);
        m.Layers[0].Grids.push_back(fine);
        m.Layers[1].Grids.push_back(Grid(250, 960, 560));
        qdemtest::WriteBytes(file, qdemtest::BuildQdem(m));
    }
    ~Model() { unlink(file.c_str()); }
};

const Model& TheModel() {
    static const Model m;
    return m;
}

class Shading : public TQRenderShadingManager {
public:
    std::string GetDEMFileName() override { return TheModel().file; }
};

// A plain Horn hill shade (light from the north-west, 45 degrees up) of a
// grid in memory into ARGB alpha; the reference of the shading benchmarks.
double HornSeconds() {
    static const double seconds = [] {
        const int w = kWidth + 2, h = kHeight + 2;
        std::vector<int16_t> z(static_cast<size_t>(w) * h);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) z[size_t(r) * w + c] = static_cast<int16_t>(Terrain(c * 120.0, r * 120.0));
        std::vector<uint32_t> out(static_cast<size_t>(kWidth) * kHeight);
        // gdaldem's algebraic form: no trigonometry per pixel.
        const double res = 12.0, altitude = M_PI / 4, azimuth = 7 * M_PI / 4;
        const double sinAlt = std::sin(altitude), cosAltSinAz = std::cos(altitude) * std::sin(azimuth),
                     cosAltCosAz = std::cos(altitude) * std::cos(azimuth);
        double best = 1e9;
        for (int run = 0; run < 7; ++run) {
            const auto t0 = Clock::now();
            for (int r = 1; r <= kHeight; ++r) {
                const int16_t* up = &z[size_t(r - 1) * w];
                const int16_t* mid = &z[size_t(r) * w];
                const int16_t* down = &z[size_t(r + 1) * w];
                uint32_t* px = &out[size_t(r - 1) * kWidth];
                for (int c = 1; c <= kWidth; ++c) {
                    const double a = up[c - 1], b = up[c], cc = up[c + 1], d = mid[c - 1], f = mid[c + 1],
                                 g = down[c - 1], hh = down[c], i = down[c + 1];
                    const double dx = ((cc + 2 * f + i) - (a + 2 * d + g)) / (8 * res);
                    const double dy = ((g + 2 * hh + i) - (a + 2 * b + cc)) / (8 * res);
                    double shade = (sinAlt - (dy * cosAltSinAz - dx * cosAltCosAz)) / std::sqrt(1 + dx * dx + dy * dy);
                    shade = shade < 0 ? 0 : shade;
                    px[c - 1] = uint32_t(255 - static_cast<int>(shade * 255)) << 24;
                }
            }
            benchmark::DoNotOptimize(out.data());
            best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
        }
        return best;
    }();
    return seconds;
}

void BM_PlainHornHillshade(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(HornSeconds());
    state.counters["px_s"] = benchmark::Counter(double(kWidth) * kHeight / HornSeconds());
}
BENCHMARK(BM_PlainHornHillshade)->UseManualTime()->Iterations(1);

// New samples and a new picture every iteration (the origin moves by a
// decimetre back and forth, so the kept samples never fit).
void BM_ShadingFill(benchmark::State& state) {
    const auto quality = static_cast<TQShadingQuality>(state.range(0));
    TheModel();
    Shading shading;
    int flip = 0;
    double total = 0;
    for (auto _ : state) {
        const TPoint origin{kOrigin.X + (flip ^= 1), kOrigin.Y};
        const auto t0 = Clock::now();
        if (!shading.RenderLinearShadow(kView, kWidth, quality, 200, sdTopLeft, kSpacing, origin, kHeight))
            state.SkipWithError("no picture");
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["samples"] = double(shading.GetSampleWidth()) * shading.GetSampleHeight();
    state.counters["x_horn"] = total / static_cast<double>(state.iterations()) / HornSeconds();
}
BENCHMARK(BM_ShadingFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(sqHigh)->Arg(sqMedium)->Arg(sqLow);

// A new intensity: the picture is redrawn from the kept samples.
void BM_ShadingRedraw(benchmark::State& state) {
    Shading shading;
    shading.RenderLinearShadow(kView, kWidth, sqHigh, 200, sdTopLeft, kSpacing, kOrigin, kHeight);
    uint8_t intensity = 100;
    double total = 0;
    for (auto _ : state) {
        intensity = intensity == 100 ? 101 : 100;
        const auto t0 = Clock::now();
        shading.RenderLinearShadow(kView, kWidth, sqHigh, intensity, sdTopLeft, kSpacing, kOrigin, kHeight);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["x_horn"] = total / static_cast<double>(state.iterations()) / HornSeconds();
}
BENCHMARK(BM_ShadingRedraw)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same view again: both caches answer.
void BM_ShadingCacheHit(benchmark::State& state) {
    Shading shading;
    shading.RenderLinearShadow(kView, kWidth, sqHigh, 200, sdTopLeft, kSpacing, kOrigin, kHeight);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(
            shading.RenderLinearShadow(kView, kWidth, sqHigh, 200, sdTopLeft, kSpacing, kOrigin, kHeight));
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(s);
        total += s;
    }
    state.counters["x_horn"] = total / static_cast<double>(state.iterations()) / HornSeconds();
}
BENCHMARK(BM_ShadingCacheHit)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Points along rows one cell apart, as a fill or a profile reads them (0),
// or at random over the fine layer (1).
std::vector<TPoint> Points(int kind) {
    std::vector<TPoint> points;
    if (kind == 0) {
        for (int r = 0; r < 40; ++r)
            for (int c = 0; c < 2300; ++c) points.push_back({kX + 50 + c * 100 + 7, kY + 4000 + r * 100 + 13});
    } else {
        std::mt19937 gen(3);
        std::uniform_int_distribution<int32_t> xs(kX + 1, kX + 239999), ys(kY + 1, kY + 139999);
        for (int i = 0; i < 92000; ++i) points.push_back({xs(gen), ys(gen)});
    }
    return points;
}

void BM_GetHeight(benchmark::State& state) {
    const Model& m = TheModel();
    const std::vector<TPoint> points = Points(static_cast<int>(state.range(0)));
    TQOptimizedAreasLayersDEM dem;
    if (!dem.Open(m.file) || !dem.SelectDEMLayerByCellSize(100)) {
        state.SkipWithError("model does not open");
        return;
    }
    // The plain lookup of the same points in the same heights in memory.
    double plain = 1e9;
    for (int run = 0; run < 5; ++run) {
        int64_t sum = 0;
        const auto t0 = Clock::now();
        for (const TPoint& p : points) {
            const int32_t c = (p.X - m.fine.OriginX) / m.fine.CellSize, r = (p.Y - m.fine.OriginY) / m.fine.CellSize;
            sum += m.fine.Heights[size_t(r) * m.fine.Columns + c];
        }
        benchmark::DoNotOptimize(sum);
        plain = std::min(plain, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    double total = 0;
    for (auto _ : state) {
        int64_t sum = 0;
        const auto t0 = Clock::now();
        for (const TPoint& p : points) sum += dem.GetHeight(p, false);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(sum);
        state.SetIterationTime(s);
        total += s;
    }
    const double per = total / static_cast<double>(state.iterations());
    state.counters["calls_s"] = benchmark::Counter(double(points.size()) / per);
    state.counters["plain_s"] = benchmark::Counter(double(points.size()) / plain);
    state.counters["x_plain"] = per / plain;
}
BENCHMARK(BM_GetHeight)->UseManualTime()->Unit(benchmark::kMillisecond)->Arg(0)->Arg(1);

} // namespace
