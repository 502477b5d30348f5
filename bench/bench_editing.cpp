// Editing and the shape functions:
// - a one-object write-back whose object grows (then shrinks) by 800 bytes at
//   the front of a 10 MB collection, beside a memmove of the same tail (goal:
//   within 1.5x);
// - Thin, Smooth and Build Thick Line on one line of 100,000 points, each
//   beside a plain loop over a std::vector doing the same arithmetic (goal:
//   within 2x; Thin Lines and its loop in one row).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8MOBlockManipulator.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QMath.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOBlock.h"

namespace {

// Each benchmark of the editor's code has a hand-written counterpart that does the same kind of
// work on plain memory, and the two times are meant to be read side by side. Two inputs feed them:
// a collection of equal polylines for the write-back, and one long wave for the line functions.
// The thinning row holds its own counterpart inside the same loop; the other pairs are separate
// rows, so they must keep the same sizes, angles and widths to stay comparable.
constexpr int kObjects = 2500;
constexpr int kPointsPerObject = 500; // 4000 bytes each: 10 MB in all
constexpr int kLinePoints = 100000;

// Builds a block holding a single polyline, in the order the layout needs: a zeroed allocation of
// the computed size, the block header, the entry of object 1 (entries count from 1), then the
// points at 8 bytes each. The seed shifts X, so blocks built with different seeds differ in
// content as well as length.
TQMOBlock OneObject(int points, int32_t seed)
{
    const uint32_t length = 8u * points;
    TQMOBlock b(CalcMapDataBlockSize(1, length), 0);
    InitMapDataBlockForObjects(b.data(), {0, 1000, 1000, 0}, 1, length, 0);
    InitMapObjectEntry(GetMapObjectEntry(b.data(), 1), mokPolyline, {0, 1000, 1000, 0}, length, 0, 0);
    for (int i = 0; i < points; ++i) WriteBlockPoint(GetMapObjectData(b.data(), 1), i, {seed + i, i % 1000});
    return b;
}

TQMOBlock Collection()
{
    const uint32_t length = 8u * kPointsPerObject;
    TQMOBlock b(CalcMapDataBlockSize(kObjects, int32_t(length) * kObjects), 0);
    InitMapDataBlockForObjects(b.data(), {0, 1000, 1000, 0}, kObjects, int32_t(length) * kObjects, 0);
    for (int k = 1; k <= kObjects; ++k) {
        // Data offsets are relative to the data area and objects lie back to back, so object 3
        // starts at 2 * 4000 = 8000.
        InitMapObjectEntry(GetMapObjectEntry(b.data(), k), mokPolyline, {0, 1000, 1000, 0}, length,
                           uint32_t(k - 1) * length, 0);
        for (int i = 0; i < kPointsPerObject; ++i) WriteBlockPoint(GetMapObjectData(b.data(), k), i, {i, k});
    }
    return b;
}

void BM_WriteBackGrowth(benchmark::State& state)
{
    const TQMOBlock source = Collection();
    auto collection = NewItem<TQCBaseMO>();
    collection->SetMapData(static_cast<int32_t>(source.size()), source.data());
    TB8ControlerEditing editing;
    // Object 1 is edited because its data comes first, leaving the data of the other 2,499
    // objects, nearly 10 MB, behind it.
    editing.StartEdit(collection.get(), 1, true);
    const TQMOBlock grown = OneObject(kPointsPerObject + 100, 1);
    const TQMOBlock shrunk = OneObject(kPointsPerObject, 2);
    bool grow = true;
    for (auto _ : state) {
        // Alternating 600 points (4800 bytes) with 500 (4000 bytes) makes the size change on each
        // write-back without the collection growing from iteration to iteration. The copy into
        // Buffer is part of the measured time.
        editing.Buffer = grow ? grown : shrunk;
        editing.WriteBack(collection.get(), 1);
        grow = !grow;
    }
    benchmark::DoNotOptimize(collection->GetBlock());
    editing.EndEdit();
}

void BM_WriteBackReferenceMemmove(benchmark::State& state)
{
    // The 1000 spare bytes give the tail room to move up by 800: it then ends 200 bytes before the
    // end of the vector.
    std::vector<uint8_t> block(CalcMapDataBlockSize(kObjects, 8 * kPointsPerObject * kObjects) + 1000, 1);
    const size_t tail = block.size() - 1000 - 4000;
    bool grow = true;
    for (auto _ : state) {
        if (grow)
            std::memmove(block.data() + 4800, block.data() + 4000, tail);
        else
            std::memmove(block.data() + 4000, block.data() + 4800, tail);
        // Makes the compiler treat the moved bytes as observed, so the memmove cannot be dropped.
        benchmark::ClobberMemory();
        grow = !grow;
    }
}

// Neighbouring points are 15 apart in X and up to about 275 in Y, with a crest or trough roughly
// every 4.5 points. The line thus turns sharply often enough to give smoothing work, while
// thinning drops only a few points near the extremes.
std::vector<TPoint> Wiggly()
{
    std::vector<TPoint> p(kLinePoints);
    for (int i = 0; i < kLinePoints; ++i)
        p[i] = {i * 15, int32_t(std::lround(400 * std::sin(i * 0.7)))};
    return p;
}

TQMOBlock LineBlock(const std::vector<TPoint>& p)
{
    const uint32_t length = 8u * uint32_t(p.size());
    TQMOBlock b(CalcMapDataBlockSize(1, length), 0);
    InitMapDataBlockForObjects(b.data(), PointsBoundsRect(p.data(), int32_t(p.size())), 1, length, 0);
    InitMapObjectEntry(GetMapObjectEntry(b.data(), 1), mokPolyline, PointsBoundsRect(p.data(), int32_t(p.size())),
                       length, 0, 0);
    for (size_t i = 0; i < p.size(); ++i) WriteBlockPoint(GetMapObjectData(b.data(), 1), int32_t(i), p[i]);
    return b;
}

void RunFunction(benchmark::State& state, const char* caption)
{
    const TQMOBlock block = LineBlock(Wiggly());
    TB8MOBlockManipulator m;
    // The result is dereferenced unchecked, so the caption must match a registered function
    // exactly, trailing dots included.
    TB8MOBlockManipulatorFunction& f = *m.FindFunction(caption);
    // Nothing here selects the line, so the function must not be limited to selected objects.
    f.FindValue("SelectedOnly")->BoolValue = false;
    m.SetBlock(block.data());
    if (f.OnBefore) f.OnBefore(f);
    for (auto _ : state) {
        state.PauseTiming();
        // Each run starts again from the untouched source; otherwise the function would work on
        // its own previous result. The reset is kept out of the timing.
        m.SetBlock(block.data());
        state.ResumeTiming();
        m.Execute(f);
        benchmark::DoNotOptimize(m.GetBlock());
    }
}

void BM_SmoothLines(benchmark::State& state) { RunFunction(state, "Smooth Lines..."); }
void BM_BuildThickLine(benchmark::State& state) { RunFunction(state, "Build Thick Line Polygons"); }

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Thin Lines beside the plain loop, each from a fresh copy of the line, in
// the same iterations; the iteration time is the function's.
void BM_ThinLines(benchmark::State& state)
{
    const std::vector<TPoint> source = Wiggly();
    const TQMOBlock block = LineBlock(source);
    TB8MOBlockManipulator m;
    TB8MOBlockManipulatorFunction& f = *m.FindFunction("Thin Lines...");
    f.FindValue("SelectedOnly")->BoolValue = false;
    std::vector<TPoint> p;
    double ours = 0, plain = 0;
    size_t keptPlain = 0;
    for (auto _ : state) {
        m.SetBlock(block.data());
        auto start = std::chrono::steady_clock::now();
        m.Execute(f);
        benchmark::DoNotOptimize(m.GetBlock());
        const double one = Seconds(start);
        p = source;
        start = std::chrono::steady_clock::now();
        size_t kept = 1;
        TPoint last = p[0];
        // Compacts in place: kept never overtakes k, so no unread point is overwritten. The
        // distance is taken from the last point kept, not from the direct neighbour. Points 78 and
        // 79, at (1170, -372) and (1185, -379), are about 16.6 apart, so 79 is dropped.
        for (size_t k = 1; k + 1 < p.size(); ++k)
            if (PointDistance(last, p[k]) >= 20) last = p[kept++] = p[k];
        // The end point is kept whatever its distance, so the line keeps its full extent.
        p[kept++] = p.back();
        p.resize(kept);
        benchmark::DoNotOptimize(p.data());
        plain += Seconds(start);
        keptPlain = kept;
        ours += one;
        state.SetIterationTime(one);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_us"] = 1e6 * ours / n;
    state.counters["plain_loop_us"] = 1e6 * plain / n;
    state.counters["ratio"] = plain > 0 ? ours / plain : 0;
    // Reads the result of the last iteration; close counts on both sides show that both loops did
    // comparable work.
    state.counters["kept_ours"] = double(m.GetBlock() ? GetMapObjectPointCount(m.GetBlock(), 1, 0) : 0);
    state.counters["kept_plain"] = double(keptPlain);
}

void BM_SmoothReference(benchmark::State& state)
{
    const std::vector<TPoint> source = Wiggly();
    std::vector<TPoint> p;
    const double mr = 15 * std::numbers::pi / 180;
    for (auto _ : state) {
        state.PauseTiming();
        p = source;
        state.ResumeTiming();
        // Each step uses points already moved by earlier steps, so a correction carries on down
        // the line and the order matters. The first two points and the last one stay where they
        // are.
        for (size_t k = 1; k + 2 < p.size(); ++k) {
            const double ux = double(p[k].X) - p[k - 1].X, uy = double(p[k].Y) - p[k - 1].Y;
            const double wx = double(p[k + 1].X) - p[k].X, wy = double(p[k + 1].Y) - p[k].Y;
            if (AngleBetweenVectors(ux, uy, wx, wy) <= mr) continue;
            const double g = TurnToward(VectorAngle(ux, uy), VectorAngle(wx, wy), mr);
            // The length comes from the source, so a turned segment keeps its original length
            // apart from rounding. With the 15 degree limit, a turn of 40 degrees is cut to 15.
            const double l = PointDistance(source[k], source[k + 1]);
            p[k + 1] = {int32_t(std::nearbyint(p[k].X + l * std::cos(g))), int32_t(std::nearbyint(p[k].Y + l * std::sin(g)))};
        }
        benchmark::DoNotOptimize(p.data());
    }
}

void BM_ThickReference(benchmark::State& state)
{
    const std::vector<TPoint> p = Wiggly();
    const size_t n = p.size();
    std::vector<TPoint> outline(2 * n);
    const double h = 50;
    for (auto _ : state) {
        for (size_t k = 0; k < n; ++k) {
            double d;
            auto dir = [](TPoint a, TPoint b) { return VectorAngle(double(b.X) - a.X, double(b.Y) - a.Y); };
            if (k == 0) d = dir(p[0], p[1]);
            else if (k == n - 1) d = dir(p[n - 2], p[n - 1]);
            else {
                const double a = AngleBetweenVectors(double(p[k].X) - p[k - 1].X, double(p[k].Y) - p[k - 1].Y,
                                                     double(p[k + 1].X) - p[k].X, double(p[k + 1].Y) - p[k].Y);
                // Half the turn gives the direction midway between both segments: headings of 0
                // and 90 degrees give 45.
                d = TurnToward(dir(p[k - 1], p[k]), dir(p[k], p[k + 1]), a / 2);
            }
            const double nx = std::cos(d - std::numbers::pi / 2), ny = std::sin(d - std::numbers::pi / 2);
            outline[k] = {int32_t(std::nearbyint(p[k].X - h * nx)), int32_t(std::nearbyint(p[k].Y - h * ny))};
            // The second side is stored backwards so that the outline runs round as one ring: with
            // 3 points, point 0 fills slots 0 and 5, point 2 slots 2 and 3.
            outline[2 * n - 1 - k] = {int32_t(std::nearbyint(p[k].X + h * nx)), int32_t(std::nearbyint(p[k].Y + h * ny))};
        }
        benchmark::DoNotOptimize(outline.data());
    }
}

} // namespace

BENCHMARK(BM_WriteBackGrowth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteBackReferenceMemmove)->Unit(benchmark::kMicrosecond);
// Manual time is needed because each iteration also runs the plain loop, which must not count
// towards the function's time.
BENCHMARK(BM_ThinLines)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmoothReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildThickLine)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThickReference)->Unit(benchmark::kMicrosecond);
