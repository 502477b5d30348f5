// Vector drawing of an installed module, in one run:
// - full render passes over a three-level synthetic module (1,600 km square,
//   a 4 x 4 grid of cells, each with a 4 x 4 grid, each with a 4 x 4 grid;
//   long detailed lines at the top level, shorter ones below) at four
//   scales, in NZTM, in Web Mercator and in a split view across the wrap
//   line, each reading its cells again (counter: bytes read per pass). The
//   queue draws the module as five layers of which one is marked for quick
//   drawing, as the product's styles mark the main roads;
// - 50 quick passes panning across a view; a quick pass beside a full pass
//   at the same scale and beside a full pass over its quick layer alone,
//   the bitmap's clear timed apart (goal: the quick pass no dearer than
//   the full pass over the quick layer alone);
// - the vector renderer drawing the loaded shapes into a 1920 x 1080 bitmap
//   beside plain QPainter drawing of the same, unthinned shapes (objects per
//   second; goals: the renderer at least 0.8x QPainter at street scale and
//   faster at the whole-country scale through thinning).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "display/layers/tests/support/VectorModuleFixture.h"
#include "display/render/B8RenderSurface.h"
#include "mapdata/modules/DMXStream.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"

using testsupport::World;

namespace {

using namespace testsupport;

constexpr int32_t kWrap = 200375083;
constexpr int kWidth = 1920, kHeight = 1080;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The module: 1,600 km square; three levels of 4 x 4 cells whose cells come
// into view below 1,600 km, 160 km and 16 km of view width. Each data set
// holds lines across its bounds: the top level 40 lines with a point every
// 100 m (detail far below a pixel at the whole-country scale), the levels
// below 20, 20 and 10 lines of 200, 80 and 40 points.
constexpr int32_t kModuleSize = 16000000;

TQMOBlock CellLines(int level, const TRect& r) {
    static const int lines[4] = {40, 20, 20, 10}, points[4] = {16000, 200, 80, 40};
    const int n = lines[level], m = points[level];
    const int64_t w = int64_t(r.Right) - r.Left, h = int64_t(r.Top) - r.Bottom;
    std::vector<std::vector<TPoint>> objects;
    for (int i = 0; i < n; ++i) {
        std::vector<TPoint> line;
        const int64_t y0 = r.Bottom + h * (2 * i + 1) / (2 * n);
        const int64_t amplitude = std::min<int64_t>(h / (4 * n), 4000);
        for (int j = 0; j < m; ++j) {
            const int64_t x = r.Left + w * j / (m - 1);
            const int64_t y = y0 + int64_t(amplitude * std::sin(j * 0.7 + i));
            line.push_back({int32_t(x), int32_t(y)});
        }
        objects.push_back(std::move(line));
    }
    return BuildPackedPointBlock(mokPolyline, objects, 1);
}

std::unique_ptr<TDMOProxyRoot> Module(int32_t left, int32_t bottom) {
    return BuildGridDataSet(World(left, bottom, kModuleSize, kModuleSize),
                            {{4, 4, 16000000, 16000000}, {4, 4, 1600000, 1600000}, {4, 4, 160000, 160000}}, 1,
                            CellLines);
}

constexpr int kLayers = 5;

struct Bench {
    VectorModuleFixture F;
    std::vector<TB8RenderElementDMOVectorLayer*> Nztm, Mercator;
    TQRenderSurface Surface;
    platform::TBitmap32 Bitmap{kWidth, kHeight};
    std::vector<TPoint> Buffer = std::vector<TPoint>(32767);

    Bench() {
        std::vector<FixtureLayer> layers(2 * kLayers);
        for (int i = 0; i < 2 * kLayers; ++i) {
            const bool nztm = i < kLayers;
            layers[size_t(i)].Member = nztm ? "TMNI_Synthetic.dme" : "WMNI_Synthetic.dme";
            layers[size_t(i)].UniqueID = i + 1;
            if (i == 0) layers[0].Root = Module(10000000, 47000000 - kModuleSize / 2);
            else if (i == kLayers) layers[size_t(i)].Root = Module(kWrap - kModuleSize, -kModuleSize / 2);
        }
        // The members are written once each; the layers share them by name.
        std::vector<FixtureLayer> written;
        written.push_back(std::move(layers[0]));
        written.push_back(std::move(layers[kLayers]));
        F.Install(written);
        for (int i = 0; i < 2 * kLayers; ++i) {
            if (i == 0 || i == kLayers) continue;
            auto layer = NewItem<TDMOLayerProxy>(nullptr, -1, "Layer");
            layer->SetFileNames({i < kLayers ? "TMNI_Synthetic.dme" : "WMNI_Synthetic.dme"});
            layer->SetUniqueLayerID(i + 1);
            F.Module->AdoptChild(std::move(layer));
        }
        TB8RenderElementFolder* folder = F.AddFolder("Synthetic");
        for (int i = 0; i < 2 * kLayers; ++i) {
            auto* e = VectorModuleFixture::AddLayerElement(folder, i + 1, "Layer");
            e->SetLineColor(RGBColor(200, 0, 0));
            e->SetQuickDraw(i % kLayers == 0);
            (i < kLayers ? Nztm : Mercator).push_back(e);
        }
        Surface.Queue = F.Queue.get();
    }
    void Show(bool nztm) {
        for (auto* e : Nztm) e->SetShow(nztm);
        for (auto* e : Mercator) e->SetShow(!nztm);
    }
    TDMOProxyRoot* Root(int layer) {
        auto* l = static_cast<TQC*>(F.Module->GetChild(layer));
        return l->GetChildCount() > 0 ? static_cast<TDMOProxyRoot*>(l->GetChild(0)) : nullptr;
    }
    // Counts the releases: what keeps data sets between benchmarks reads
    // them again after one.
    int64_t Releases = 0;
    void ReleaseAll() {
        ++Releases;
        for (int l = 0; l < F.Module->GetChildCount(); ++l)
            if (TDMOProxyRoot* root = Root(l)) root->ReleaseCellsOutsideViews(nullptr, true, 1.0);
    }
    // One pass over the view (two sub-views when it crosses the wrap line).
    void Pass(const TRect& world, bool full, bool split) {
        TQMOPaintStruc ps;
        const double scale = double(kWidth) / WorldRectWidth(world);
        InitMapObjectPaintStruct(ps, &Bitmap.Canvas(), TRect{0, 0, kWidth, kHeight}, world, scale, false, &Bitmap);
        ps.PointBuffer = Buffer.data();
        ps.PointBufferCapacity = 32767;
        ps.FullPass = full ? 1 : 0;
        ps.WrapHalfWidth = split ? kWrap : -1;
        PrepareSubViews(ps);
        for (int i = 0; i < ps.SubViewCount; ++i) {
            ps.PixelRect = ps.SubViews[i].PixelRect;
            ps.WorldRect = ps.SubViews[i].WorldRect;
            Surface.Render(ps, i == 0);
        }
    }
};

// Whether the shared services are still the ones this bench installed:
// other benchmarks in the same run install their own application, module
// controller, renderer and render data over them.
bool Owns(Bench& b) { return b.F.StillInstalled(); }

Bench& TheBench() {
    EnsureApp();
    static Bench* b = nullptr;
    // The bench is never ended (its services may be another's by then), but
    // its files go when the program ends.
    static struct Files {
        ~Files() {
            if (b) platform::DeleteTree(b->F.Dir.Path());
        }
    } files;
    if (b && !Owns(*b)) {
        // Its services were replaced: it is set up again. The old one is
        // left as it is (ending it would end the services now installed),
        // but its files go.
        platform::DeleteTree(b->F.Dir.Path());
        b = nullptr;
    }
    if (!b) b = new Bench();
    return *b;
}

// View widths in dm: the whole country, a region, a city, a street.
const int32_t kScaleWidths[4] = {16000000, 1000000, 100000, 10000};

TRect ViewOf(int projection, int scale) {
    const int32_t w = kScaleWidths[scale], h = int32_t(int64_t(w) * kHeight / kWidth);
    switch (projection) {
    case 0: return World(10000000 + kModuleSize / 2 - w / 2 + 3333, 47000000 - h / 2 + 777, w, h);
    case 1: return World(kWrap - kModuleSize / 2 - w / 2 + 3333, -h / 2 + 777, w, h);
    default: return World(kWrap - w / 2, -h / 2 + 777, w, h); // across the wrap line
    }
}

void BM_VectorFullPass(benchmark::State& state) {
    Bench& b = TheBench();
    const int projection = int(state.range(0)), scale = int(state.range(1));
    b.Show(projection == 0);
    const TRect view = ViewOf(projection, scale);
    int64_t bytes = 0, passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        b.ReleaseAll();
        const int64_t before = GetDataStreamBytesRead();
        state.ResumeTiming();
        b.Pass(view, true, projection == 2);
        state.PauseTiming();
        bytes += GetDataStreamBytesRead() - before;
        ++passes;
        state.ResumeTiming();
    }
    state.counters["bytes_read"] = benchmark::Counter(double(bytes) / double(std::max<int64_t>(passes, 1)));
    state.SetLabel(std::string(projection == 0 ? "NZTM" : projection == 1 ? "WebMercator" : "split") + " " +
                   std::to_string(kScaleWidths[scale] / 10000) + " km");
}
BENCHMARK(BM_VectorFullPass)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond);

// A full street pass with the cells already read: the cost a quick pass is measured against.
void BM_VectorFullPassWarm(benchmark::State& state) {
    Bench& b = TheBench();
    b.Show(true);
    const TRect view = ViewOf(0, int(state.range(0)));
    b.Pass(view, true, false);
    for (auto _ : state) b.Pass(view, true, false);
}
BENCHMARK(BM_VectorFullPassWarm)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// 50 quick passes panning across a view, after one full pass.
void BM_VectorQuickPan50(benchmark::State& state) {
    Bench& b = TheBench();
    b.Show(true);
    const TRect view = ViewOf(0, int(state.range(0)));
    b.Pass(view, true, false);
    const int32_t step = WorldRectWidth(view) / 50;
    for (auto _ : state)
        for (int i = 0; i < 50; ++i) b.Pass(OffsetWorldRect(view, (i % 10) * step, 0), false, false);
    state.counters["per_pass_ms"] =
        benchmark::Counter(50, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VectorQuickPan50)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

// A quick pass beside a full pass at the same scale, the cells read, in the
// same iterations, with the clear of the 1920 x 1080 bitmap (which both
// passes begin with and which no drawing can make cheaper) timed on its
// own. The iteration time is the quick pass's.
// What a quick pass is for: while the view moves, only the elements marked
// for quick drawing are drawn (here one of five identical layers), from the
// cells already read, and nothing is recorded for hit tests. Its drawing
// can therefore not fall below a fifth of the full pass's (ratio_drawing,
// 0.2 by construction, plus the walk of the queue past the four others).
// Its own floor is a full pass over the quick layer alone (the other four
// hidden, in the same iterations): quick_vs_alone is the quick pass over
// that, the clear taken off both (goal: at most 1, since the quick pass
// leaves out the recording and the reading).
void BM_VectorQuickPassShare(benchmark::State& state) {
    Bench& b = TheBench();
    b.Show(true);
    const TRect view = ViewOf(0, int(state.range(0)));
    b.Pass(view, true, false);
    const auto time = [](auto&& f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto showOthers = [&b](bool show) {
        for (auto* e : b.Nztm)
            if (!e->GetQuickDraw()) e->SetShow(show);
    };
    const platform::TColor32 background = platform::Color32(platform::ColorToRGB(b.Surface.GetBackgroundColor()));
    double clear = 0, full = 0, quick = 0, alone = 0;
    for (auto _ : state) {
        clear += time([&] {
            b.Bitmap.Clear(background);
            benchmark::ClobberMemory();
        });
        full += time([&] { b.Pass(view, true, false); });
        const double one = time([&] { b.Pass(view, false, false); });
        quick += one;
        state.SetIterationTime(one);
        showOthers(false);
        alone += time([&] { b.Pass(view, true, false); });
        showOthers(true);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["clear_ms"] = 1000 * clear / n;
    state.counters["full_ms"] = 1000 * full / n;
    state.counters["quick_ms"] = 1000 * quick / n;
    state.counters["alone_ms"] = 1000 * alone / n;
    state.counters["ratio"] = full > 0 ? quick / full : 0;
    state.counters["ratio_drawing"] = full > clear ? std::max(0.0, quick - clear) / (full - clear) : 0;
    state.counters["quick_vs_alone"] = alone > clear ? std::max(0.0, quick - clear) / (alone - clear) : 0;
    state.SetLabel(std::to_string(kScaleWidths[state.range(0)] / 10000) + " km");
}
BENCHMARK(BM_VectorQuickPassShare)->Arg(0)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the renderer beside plain QPainter drawing of the same shapes

struct Shapes {
    std::vector<TQCBaseMO*> Sets;                 // what the renderer draws
    std::vector<std::vector<QPointF>> Polylines;  // the same objects in pixels, unthinned
    TQMOPaintStruc Ps;
    int64_t Objects = 0;      // objects the renderer drew, and QPainter draws
    int64_t Points = 0;       // their points, as QPainter is given them
    int64_t DrawnPoints = 0;  // the points the renderer gave its line drawing (clipped and thinned)
    int64_t SetObjects = 0;   // all objects of the sets, most outside the view at street scale
    const void* Owner = nullptr; // the bench they were collected from
    int64_t Releases = -1;       // and its release count then
    uint64_t DataReleases = 0;   // the render data's count of cell releases then
};

Shapes& ShapesAt(int scale) {
    static Shapes shapes[4];
    Shapes& s = shapes[scale];
    Bench& b = TheBench();
    // The data sets are the cells of a pass: a release since frees them
    // (the full-pass benchmarks release before each pass, in any order; the
    // render data frees cells outside the views when the program is idle).
    const uint64_t dataReleases = TB8ControlerRenderData::Instance()->CellReleases;
    if (!s.Sets.empty() && s.Owner == &b && s.Releases == b.Releases && s.DataReleases == dataReleases) return s;
    s = Shapes{};
    const TRect view = ViewOf(0, scale);
    b.Show(true);
    b.ReleaseAll();
    b.Pass(view, true, false); // reads the cells in view
    s.Owner = &b;
    s.Releases = b.Releases;
    s.DataReleases = TB8ControlerRenderData::Instance()->CellReleases;
    std::vector<TDMOProxy*> sets;
    int32_t count = 0;
    TDMOProxyRoot* root = b.Root(0);
    if (!root) return s; // not loaded: the benchmarks skip
    root->CollectDrawSets(view, &sets, 1.0, count);
    count = std::min<int32_t>(count, int32_t(sets.size()));
    const double scaleF = double(kWidth) / WorldRectWidth(view);
    InitMapObjectPaintStruct(s.Ps, &b.Bitmap.Canvas(), TRect{0, 0, kWidth, kHeight}, view, scaleF, false, &b.Bitmap);
    s.Ps.PointBuffer = b.Buffer.data();
    s.Ps.PointBufferCapacity = 32767;
    for (int32_t i = 0; i < count; ++i) s.Sets.push_back(sets[size_t(i)]);
    // The objects the renderer draws: those it hands on to the line drawing,
    // found by drawing once with a hook that notes them. QPainter is given
    // the same objects (each whole, unthinned: its own clipping takes off
    // what lies outside), not those of the sets that lie outside the view,
    // which the renderer passes over on their bounds.
    std::set<std::pair<const void*, int32_t>> drawn;
    auto* r = TQControlerRenderVectorBase::Instance();
    r->LineColor = RGBColor(200, 0, 0);
    r->LineWidth = 1;
    r->LineStyle = 0;
    r->Opacity = 255;
    r->AntiAlias = false;
    r->RecordPointsHook = [&](TQControlerRenderVectorBase&, void* object, int32_t, int32_t n, const TPoint*, uint8_t,
                              int32_t tag) {
        drawn.emplace(object, tag);
        s.DrawnPoints += n;
        return true;
    };
    r->DrawCollections(s.Ps, s.Sets.data(), int32_t(s.Sets.size()));
    r->RecordPointsHook = nullptr;
    for (TQCBaseMO* base : s.Sets) {
        auto* set = static_cast<TDMOProxy*>(base);
        int32_t size = 0;
        const uint8_t* block = set->GetMapData(size);
        const int32_t n = GetMapObjectCount(block);
        s.SetObjects += n;
        for (int32_t k = 1; k <= n; ++k) {
            if (!drawn.count({static_cast<const void*>(base), k})) continue;
            const uint8_t* entry = GetMapObjectEntry(block, k);
            const int32_t np = GetPackedPointCount(std::abs(GetMapObjectDataLength(entry)), set->GetRelativeMOData());
            const uint8_t* list = GetMapObjectData(block, k);
            std::vector<QPointF> line;
            TPoint p{};
            for (int32_t j = 1; j <= np; ++j) {
                p = DecodePackedPoint(list, np, set->GetRelativeMOData(), j, p);
                line.emplace_back(scaleF * (p.X - view.Left), kHeight - scaleF * (p.Y - view.Bottom));
            }
            s.Points += np;
            s.Polylines.push_back(std::move(line));
            ++s.Objects;
        }
    }
    return s;
}

void ShapeCounters(benchmark::State& state, const Shapes& s) {
    state.counters["objects"] = double(s.Objects);
    state.counters["points"] = double(s.Points);
    state.counters["renderer_points"] = double(s.DrawnPoints);
    state.counters["objects_of_sets"] = double(s.SetObjects);
}

void BM_RendererObjects(benchmark::State& state) {
    Shapes& s = ShapesAt(int(state.range(0)));
    if (s.Sets.empty()) {
        state.SkipWithError("the module's data set is not loaded");
        return;
    }
    auto* r = TQControlerRenderVectorBase::Instance();
    r->LineColor = RGBColor(200, 0, 0);
    r->LineWidth = 1;
    r->LineStyle = 0;
    r->Opacity = 255;
    r->AntiAlias = false;
    for (auto _ : state) benchmark::DoNotOptimize(r->DrawCollections(s.Ps, s.Sets.data(), int32_t(s.Sets.size())));
    state.SetItemsProcessed(state.iterations() * s.Objects);
    ShapeCounters(state, s);
}
BENCHMARK(BM_RendererObjects)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_QPainterObjects(benchmark::State& state) {
    Shapes& s = ShapesAt(int(state.range(0)));
    if (s.Sets.empty()) {
        state.SkipWithError("the module's data set is not loaded");
        return;
    }
    // Premultiplied, as Qt advises for drawing: into Format_ARGB32 (the
    // format of the renderer's bitmap) QPainter takes a slow path that costs
    // about 1 ms a polyline of 40 points across the image, 60 times the
    // premultiplied one, so the baseline would measure that path, not the
    // drawing.
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(200, 0, 0), 1));
        for (const auto& line : s.Polylines) p.drawPolyline(line.data(), int(line.size()));
    }
    state.SetItemsProcessed(state.iterations() * s.Objects);
    ShapeCounters(state, s);
}
BENCHMARK(BM_QPainterObjects)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace
