// The render core's hot paths, each beside its reference:
// - hit testing 100,000 recorded primitives beside a plain loop over their
//   extents (goal: the recorder within 2x of the loop);
// - 10,000 turned labels through the text cache beside TextOutRotated, which
//   makes a font for each (goal: the cache at least 5x faster);
// - one render pass over 1,000 elements in 50 folders.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>

#include <memory>
#include <string>
#include <vector>

#include "display/render/QRenderElements.h"
#include "display/render/QRenderRecorder.h"
#include "display/render/QRenderSurface.h"
#include "display/render/QTextCache.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

namespace {

// Fonts need an application; widgets too, should another benchmark show one.
void EnsureQtApp()
{
    // A second call finds the application and returns, so a benchmark may call this however often
    // it likes. The platform name is set only if the environment has none, and before QApplication
    // is made, because its constructor picks the platform plugin; "offscreen" lets the run do
    // without a display.
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps a reference to argc and the argv pointer, so these must live as long as
    // it does, hence static.
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

// ---- hit testing --------------------------------------------------------------

constexpr int kRecords = 100000;

// Rectangles and width-3 polylines spread over a 4000 x 4000 map.
TRect ExtentOf(int i) { return TRect{(i * 37) % 4000, (i * 91) % 4000, (i * 37) % 4000 + 12, (i * 91) % 4000 + 12}; }

void BM_RecorderHitTest100k(benchmark::State& state)
{
    TQBaseRenderElementRecorder r;
    r.SetGrowBy(2500000);
    for (int i = 0; i < kRecords; ++i) {
        const TRect e = ExtentOf(i);
        // Odd records are rectangles and even ones polylines along the diagonal of the same kind
        // of extent: i = 1 gives the rectangle (37, 91)-(49, 103), i = 2 a line from (74, 182) to
        // (86, 194).
        if (i % 2) {
            r.AddRect(nullptr, i, e);
        } else {
            const TPoint pts[2] = {{e.Left, e.Top}, {e.Right, e.Bottom}};
            r.AddPoints(rkPolyline, nullptr, 3, 2, pts, i);
        }
    }
    // A point that no record covers: the walk visits all of them.
    int32_t found = 0;
    // Extents start at 0 or above, so (-100, -100) stays clear of them even with the width of 3
    // added. The sum keeps each result in use, so that the call cannot be optimized away.
    for (auto _ : state) found += r.HitTest(TPoint{-100, -100}, true, nullptr);
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecorderHitTest100k)->Unit(benchmark::kMicrosecond);

// The first test after a pass walks the chain of records once to make its
// table of extents; the later ones (above) use the table.
void BM_RecorderFirstHitTest100k(benchmark::State& state)
{
    TQBaseRenderElementRecorder r;
    r.SetGrowBy(2500000);
    int32_t found = 0;
    for (auto _ : state) {
        // Emptying and refilling the recorder stay out of the timing. Exactly one hit test follows
        // each refill; a second one in the same iteration would find the table already made.
        state.PauseTiming();
        r.Clear(false);
        for (int i = 0; i < kRecords; ++i) {
            const TRect e = ExtentOf(i);
            if (i % 2) {
                r.AddRect(nullptr, i, e);
            } else {
                const TPoint pts[2] = {{e.Left, e.Top}, {e.Right, e.Bottom}};
                r.AddPoints(rkPolyline, nullptr, 3, 2, pts, i);
            }
        }
        state.ResumeTiming();
        found += r.HitTest(TPoint{-100, -100}, true, nullptr);
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RecorderFirstHitTest100k)->Unit(benchmark::kMicrosecond);

void BM_PlainExtentLoop100k(benchmark::State& state)
{
    std::vector<TRect> extents;
    for (int i = 0; i < kRecords; ++i) extents.push_back(ExtentOf(i));
    const TPoint p{-100, -100};
    int32_t found = 0;
    for (auto _ : state) {
        int32_t hit = -1;
        // Runs from the last extent to the first and stops at a hit, so a later extent wins over
        // an earlier one, with all four edges counted as inside. The point here fails at the first
        // comparison each time, so the loop runs to its end and hit stays -1.
        for (int i = kRecords - 1; i >= 0; --i) {
            const TRect& e = extents[static_cast<size_t>(i)];
            if (p.X >= e.Left && p.X <= e.Right && p.Y >= e.Top && p.Y <= e.Bottom) {
                hit = i;
                break;
            }
        }
        found += hit;
        // Makes the compiler treat memory as changed after each pass, which hinders it from
        // scanning once and reusing the result.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(found);
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PlainExtentLoop100k)->Unit(benchmark::kMicrosecond);

// ---- turned labels ------------------------------------------------------------

constexpr int kLabels = 10000;

// The bitmap and the cache are constructed before the constructor's body runs, so before
// EnsureQtApp; whatever needs an application, such as the font, has to be set up in the body,
// after that call.
struct LabelPage {
    platform::TBitmap32 Bitmap{1024, 1024};
    TQTextCache Cache;
    LabelPage()
    {
        EnsureQtApp();
        platform::TCanvas& c = Bitmap.Canvas();
        c.Font.Name = "Verdana";
        c.Font.Size = 12;
        c.Font.Bold = true;
        BuildTextCache(Cache, 5, 1, 7, c, 5, 15);
        c.Brush.Style = platform::bsClear;
        // Must stay equal to the size that BM_LabelsThroughTheCache10k looks up, or the two label
        // benchmarks no longer write text of the same size.
        c.Font.Size = 10; // the table of 10 points
    }
};

LabelPage& Labels()
{
    // Built on first use and shared by both label benchmarks, whichever runs first; each asks for
    // it before its timed loop, so making the cache is not measured.
    static LabelPage page;
    return page;
}

void BM_LabelsThroughTheCache10k(benchmark::State& state)
{
    LabelPage& page = Labels();
    // The size index counts from 1, hence the - 1, and must not be 0 here. The pointer stays good
    // because the page is static and its tables are not built again.
    const RotatedFontSet* set = &page.Cache.Tables[TextCacheSizeIndex(page.Cache, 10) - 1].Rotated;
    for (auto _ : state)
        for (int i = 0; i < kLabels; ++i)
            TextOutRotatedCached(page.Bitmap.Canvas(), 100 + (i * 53) % 800, 100 + (i * 97) % 800, set,
                                 (i * 7) % 360, "Wellington");
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelsThroughTheCache10k)->Unit(benchmark::kMillisecond);

// Uses the same positions and text as the cached run. The angle is rounded down to a multiple of 5
// by integer division: i = 9 gives 63, then 63 / 5 * 5 = 60.
void BM_LabelsTextOutRotated10k(benchmark::State& state)
{
    LabelPage& page = Labels();
    for (auto _ : state)
        for (int i = 0; i < kLabels; ++i)
            TextOutRotated(page.Bitmap.Canvas(), 100 + (i * 53) % 800, 100 + (i * 97) % 800, false,
                           (i * 7) % 360 / 5 * 5, "Wellington");
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LabelsTextOutRotated10k)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- a render pass ------------------------------------------------------------

class TBenchElement : public TQCBaseRenderElement {
    QC_DECLARE_CLASS(TBenchElement)
public:
    using TQCBaseRenderElement::TQCBaseRenderElement;
    bool Prepare() override { return true; }
    bool Render(TQMOPaintStruc& ps) override
    {
        // A small mark and its record, as a point symbol would leave.
        const int x = (GetRenderElementID() * 13) % 500, y = (GetRenderElementID() * 29) % 500;
        for (int dy = 0; dy < 3; ++dy)
            for (int dx = 0; dx < 3; ++dx) ps.TargetBitmap->SetPixel(x + dx, y + dy, 0xFF204080);
        // The right and bottom edges are one past the last pixel drawn. Recorder is used without a
        // test for null, so it has to be set before the pass reaches the element.
        Recorder->AddHitRect(this, 0, {x, y, x + 3, y + 3});
        return true;
    }
};

class TBenchFolder : public TB8BaseRenderElementFolder {
    QC_DECLARE_CLASS(TBenchFolder)
public:
    using TB8BaseRenderElementFolder::TB8BaseRenderElementFolder;
};

class TBenchQueue : public TB8RenderQueueBase {
    QC_DECLARE_CLASS(TBenchQueue)
public:
    using TB8RenderQueueBase::TB8RenderQueueBase;
};

QC_DEFINE_CLASS(TBenchElement, {.Name = "TBenchElement", .Parent = &TQCBaseRenderElement::StaticClass, .Code = 30901})
QC_DEFINE_CLASS(TBenchFolder, {
    .Name = "TBenchFolder",
    .Parent = &TB8BaseRenderElementFolder::StaticClass,
    .Code = 30902,
    .ChildClasses = std::vector<TQCClassRef>{&TBenchFolder::StaticClass, &TBenchElement::StaticClass},
})
QC_DEFINE_CLASS(TBenchQueue, {
    .Name = "TBenchQueue",
    .Parent = &TB8RenderQueueBase::StaticClass,
    .Code = 30903,
    .ChildClasses = std::vector<TQCClassRef>{&TBenchFolder::StaticClass},
})

void BM_RenderPass1000Elements(benchmark::State& state)
{
    auto queue = NewItem<TBenchQueue>(nullptr, -1, "Queue");
    queue->SetSuspended(false);
    int id = 0;
    for (int f = 0; f < 50; ++f) {
        auto* folder = static_cast<TBenchFolder*>(queue->AddChildOfClass(&TBenchFolder::StaticClass()));
        for (int e = 0; e < 20; ++e) {
            auto* element = static_cast<TBenchElement*>(folder->AddChildOfClass(&TBenchElement::StaticClass()));
            // IDs run from 0 to 999 across the folders, and Render derives the mark's position
            // from them.
            element->SetRenderElementID(id++);
            element->SetQuickDraw(e % 2 == 0);
        }
    }
    TQRenderSurfaceBase surface;
    surface.Queue = queue.get();
    platform::TBitmap32 bitmap(512, 512);
    TQMOPaintStruc ps;
    // 5120 map units over 512 pixels is the scale of 0.1. The map's top is greater than its
    // bottom, as its y axis points up. The canvas is null, since the elements draw straight into
    // the bitmap.
    InitMapObjectPaintStruct(ps, nullptr, {0, 0, 512, 512}, {0, 5120, 5120, 0}, 0.1, false, &bitmap);
    for (auto _ : state) {
        surface.Render(ps, false);
        benchmark::DoNotOptimize(surface.GetDrawnCount());
    }
    // 50 folders of 20 elements make 1000. The test looks at the count after the last pass, so it
    // relies on the count starting afresh with each pass.
    if (surface.GetDrawnCount() != 1000) state.SkipWithError("not every element drew");
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_RenderPass1000Elements)->Unit(benchmark::kMicrosecond);

} // namespace
