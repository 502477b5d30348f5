// Printing the demo map, in one run:
// - a whole Normal-quality print of the demo map (Wellington, 20 km across)
//   to a 600-dpi A4 landscape PDF: the render at 300 dpi, the furniture
//   (border, scale bar, north symbol, title), the tiles and the PDF writing;
//   beside rendering the same queue copy into a bitmap of the same size at
//   the same resolution (goal: the job within 1.5x the render alone); the
//   render also into a new bitmap each time (a print makes one per job, and
//   fresh memory costs a page fault per page on first touch) and with the
//   pixels sent to the same PDF printer in one drawImage;
// - sending that bitmap to the PDF printer in tiles of 256 x 256 beside one
//   drawImage of the whole bitmap, each a one-page PDF (goal: within 1.2x).
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "display/render/QTextCache.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "output/print/B8ManagerMapPrint.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/B8RenderSurfacePrint.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gui/Printer.h"
#include "shell/B8DemoMap.h"
#include "bench/BenchDemoMaps.h"
#include "display/render/B8RenderQueue.h"

namespace {

const std::string kData = std::string(BRAKON_SOURCE_DIR) + "/data/";

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The demo map, a PDF printer at 600 dpi and a print manager set for Normal.
struct PrintJob {
    struct App {
        App() { EnsureApp(); } // before the printer: Qt's printer needs the application
    } AppFirst;
    TB8DemoMap* Map; // the bench program's demo map, shared with the other drawing benches
    int64_t Generation;
    std::filesystem::path Folder;
    platform::TQtPrinter Printer;
    std::unique_ptr<TB8ManagerMapPrint> Manager;
    TB8RenderSurfacePrint Surface;
    TQMOMapTransform Transform;
    TRect View{};

    PrintJob() {
        Map = &BenchDemoMap(kData, mpNZTM);
        Generation = BenchDemoMapGeneration();
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon-bench-print-XXXXXX").string();
        Folder = ::mkdtemp(pattern.data());
        platform::SetPrinter(&Printer);
        const auto names = Printer.Printers();
        Printer.SetPrinterIndex(static_cast<int>(names.size()) - 1); // "Print to PDF"
        Printer.SetOutputFileName((Folder / "map.pdf").string());
        Printer.SetResolution(600);
        Printer.SetMargins(10, 10, 10, 10);
        Printer.SetLandscape(true);
        Manager = std::make_unique<TB8ManagerMapPrint>();
        TQDoublePoint g;
        LatLongToTM(-41.2865, 174.7762, g.X, g.Y);
        TPoint centre;
        MetresToDecimetres(g.X, centre.X);
        MetresToDecimetres(g.Y, centre.Y);
        View = WorldRectAround(centre, 200000, 140000);
        Manager->PreparePrint(View);
        TB8ManagerMapPrintSettings& page = Manager->Settings();
        page.SetPrintScaleBar(true);
        page.SetMapTitle("Wellington");
        page.SetAreaPercent(90);
        Surface.ScaleRatio = 1000.0 / WorldRectWidth(View); // as a 1000-pixel screen shows it
        Surface.PaintOverlays = nullptr;
        Surface.CloneRenderQueue(Map->GetQueue());
    }
    ~PrintJob() {
        Manager.reset();
        platform::SetPrinter(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(Folder, ec);
    }
    bool Print() { return Manager->PrintMap(nullptr, 1, false, "Brakon Map", &Transform, &Surface); }
};

PrintJob& TheJob() {
    // The maps' slot is made before the job, so that at the program's end
    // the job ends before the map.
    BenchDemoMapGeneration();
    static std::unique_ptr<PrintJob> job;
    // Other benches install their own services over the demo map's: the
    // map is then made again, and the job with it, so that every run
    // prints the demo map. The job (its copy of the queue names the map's
    // layers) ends before the map does.
    static const bool hooked = (AtBenchDemoMapEnd([] { job.reset(); }), true);
    (void)hooked;
    EnsureApp();
    BenchDemoMap(kData, mpNZTM);
    if (job && job->Generation != BenchDemoMapGeneration()) job.reset();
    if (!job) {
        job = std::make_unique<PrintJob>();
        job->Print(); // loads the cells and sizes the job
    }
    return *job;
}

void BM_PrintNormalA4Pdf(benchmark::State& state) {
    PrintJob& job = TheJob();
    for (auto _ : state)
        if (!job.Print()) state.SkipWithError("the print failed");
    const auto& j = job.Manager->LastJob();
    state.SetLabel(std::to_string(j.BitmapWidth) + " x " + std::to_string(j.BitmapHeight) + " at " +
                   std::to_string(j.RenderDpi) + " dpi, " +
                   std::to_string(std::filesystem::file_size(job.Folder / "map.pdf") / 1024) + " KB PDF");
}
BENCHMARK(BM_PrintNormalA4Pdf)->Unit(benchmark::kMillisecond)->MinTime(3);

// The reference: the same queue copy into a bitmap of the print's size, at
// its scale and resolution, as the engine prepares it (no furniture, no PDF).
void RenderInto(PrintJob& job, platform::TBitmap32& bitmap, std::vector<TPoint>& points)
{
    const auto& j = job.Manager->LastJob();
    bitmap.Canvas().PixelsPerInch = j.RenderDpi;
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bitmap.Canvas(), TRect{0, 0, j.BitmapWidth, j.BitmapHeight}, job.View,
                             j.MapScale, true, &bitmap);
    ps.Flags1[0] = 1;
    TQTextCache cache;
    bitmap.Canvas().Font.Name = "Verdana";
    bitmap.Canvas().Font.Size = 12;
    bitmap.Canvas().Font.Bold = true;
    BuildTextCache(cache, 5, 1, 7, bitmap.Canvas(), 5, 15);
    ps.TextCache = &cache;
    ps.PointBuffer = points.data();
    ps.PointBufferCapacity = static_cast<uint16_t>(points.size());
    ps.PaintValue = 1;
    ps.PaintLevel = 5;
    PrepareSubViews(ps);
    for (int32_t i = 0; i < ps.SubViewCount; ++i) {
        ps.PixelRect = ps.SubViews[i].PixelRect;
        ps.WorldRect = ps.SubViews[i].WorldRect;
        job.Surface.Render(ps, false);
    }
    FreeTextCache(cache);
}

// Range 0: into one bitmap made before the loop (its memory warm after the
// first pass). Range 1: into a new bitmap each time, as every print makes
// one. Range 2: a new bitmap sent to the same PDF printer in one drawImage,
// the least a print can do with the pixels (no furniture, no tiles).
void BM_RenderSameSizeOnly(benchmark::State& state) {
    PrintJob& job = TheJob();
    const auto& j = job.Manager->LastJob();
    const int mode = static_cast<int>(state.range(0));
    std::vector<TPoint> points(32767);
    TQControlerRenderVectorBase* renderer = TQControlerRenderVectorBase::Instance();
    const int32_t kept = renderer->Resolution;
    renderer->Resolution = j.RenderDpi;
    platform::TBitmap32 warm(j.BitmapWidth, j.BitmapHeight);
    for (auto _ : state) {
        std::optional<platform::TBitmap32> fresh;
        if (mode != 0) fresh.emplace(j.BitmapWidth, j.BitmapHeight);
        platform::TBitmap32& bitmap = mode == 0 ? warm : *fresh;
        RenderInto(job, bitmap, points);
        if (mode == 2) {
            const TRect page = j.PageMapRect;
            job.Printer.BeginDoc();
            job.Printer.DrawImage(page, bitmap, {0, 0, j.BitmapWidth, j.BitmapHeight});
            if (!job.Printer.EndDoc()) state.SkipWithError("the PDF was not written");
        }
        benchmark::DoNotOptimize(bitmap.Pixel(1, 1));
    }
    renderer->Resolution = kept;
    static const char* const kinds[] = {"warm bitmap", "new bitmap", "new bitmap + one drawImage to the PDF"};
    state.SetLabel(std::to_string(j.BitmapWidth) + " x " + std::to_string(j.BitmapHeight) + ", " + kinds[mode]);
}
BENCHMARK(BM_RenderSameSizeOnly)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(3);

// One page holding the print's bitmap: in 256 x 256 tiles (range 1) or in
// one drawImage (range 0), stretched 2x to the 600-dpi page.
void BM_SendBitmapToPdf(benchmark::State& state) {
    PrintJob& job = TheJob();
    const auto& j = job.Manager->LastJob();
    platform::TBitmap32 bitmap(j.BitmapWidth, j.BitmapHeight);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            bitmap.SetPixel(x, y, 0xFF000000u | uint32_t((x * 7) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 |
                                      uint32_t(((x + y) / 16) & 0xFF));
    const bool tiles = state.range(0) == 1;
    const int w = bitmap.Width(), h = bitmap.Height();
    for (auto _ : state) {
        job.Printer.BeginDoc();
        if (tiles) {
            for (int top = 0; top < h; top += 256)
                for (int left = 0; left < w; left += 256) {
                    const int n = std::min(256, w - left), m = std::min(256, h - top);
                    job.Printer.DrawImage({2 * left, 2 * top, 2 * (left + n), 2 * (top + m)}, bitmap,
                                          {left, top, left + n, top + m});
                }
        } else {
            job.Printer.DrawImage({0, 0, 2 * w, 2 * h}, bitmap, {0, 0, w, h});
        }
        if (!job.Printer.EndDoc()) state.SkipWithError("the PDF was not written");
    }
    state.SetLabel(std::string(tiles ? "tiles of 256" : "one drawImage") + ", " + std::to_string(w) + " x " +
                   std::to_string(h));
}
BENCHMARK(BM_SendBitmapToPdf)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace
