// The installed demo map of New Zealand, in one run:
// - a full 1920 x 1080 pass over the demo module (its five layers, cells
//   loaded) at the whole-country scale and at a city scale (Wellington,
//   20 km across), in NZTM and in Web Mercator, beside plain QPainter
//   drawing of the very polygons and lines the pass drew (its recorded
//   parts, already in pixel coordinates; both sides' point counts are
//   printed) (goals: the full pass within 1.5x the plain drawing at the
//   city scale, and faster than it at the whole-country scale);
// - a quick pass (what a drag draws) at both scales;
// - start-up to the first drawn frame: the services, the modules tree, the
//   queue and a 1024 x 768 map view, then its first full pass (goal: under
//   a second).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/B8RenderSurface.h"
#include "display/render/QRenderElements.h"
#include "display/render/QRenderRecorder.h"
#include "display/render/QRenderSurface.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/B8DemoMap.h"
#include "bench/BenchDemoMaps.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
const std::string kData = std::string(BRAKON_SOURCE_DIR) + "/data/";

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

TPoint Grid(int projection, double latitude, double longitude) {
    TQDoublePoint g;
    if (projection == mpNZTM)
        LatLongToTM(latitude, longitude, g.X, g.Y);
    else
        g = {LongitudeToMercatorX(longitude), LatitudeToMercatorY(latitude)};
    TPoint p;
    MetresToDecimetres(g.X, p.X);
    MetresToDecimetres(g.Y, p.Y);
    return p;
}

// The demo in one projection, drawn into a 1920 x 1080 bitmap.
struct Demo {
    TB8DemoMap* Map;
    platform::TBitmap32 Bitmap{kWidth, kHeight};
    std::vector<TPoint> Buffer = std::vector<TPoint>(32767);
    int Projection;

    Demo(int projection, TB8DemoMap& map) : Map(&map), Projection(projection) {}

    // 0 the whole country (the country rectangle fitted), 1 a city (Wellington, 20 km across).
    TRect View(int scale) const {
        const TRect client{0, 0, kWidth, kHeight};
        TRect fitted;
        double s = 0;
        const TRect wanted = scale == 0 ? Map->GetCountryRect()
                                        : WorldRectAround(Grid(Projection, -41.2865, 174.7762), 200000, 112500);
        FitViewRect(wanted, client, kEmptyRect, true, 1, 100000000, fitted, s);
        return fitted;
    }
    TQMOPaintStruc Context(const TRect& view, bool full) {
        TQMOPaintStruc ps;
        InitMapObjectPaintStruct(ps, &Bitmap.Canvas(), TRect{0, 0, kWidth, kHeight}, view,
                                 double(kWidth) / WorldRectWidth(view), false, &Bitmap);
        ps.PointBuffer = Buffer.data();
        ps.PointBufferCapacity = 32767;
        ps.FullPass = full ? 1 : 0;
        ps.WrapHalfWidth = -1; // neither view reaches the wrap line
        return ps;
    }
    void Pass(const TRect& view, bool full) {
        TQMOPaintStruc ps = Context(view, full);
        PrepareSubViews(ps);
        Map->GetSurface()->Render(ps, true);
    }
};

Demo& TheDemo(int projection) {
    EnsureApp();
    // One demo map at a time: the services are singletons.
    TB8DemoMap& map = BenchDemoMap(kData, projection);
    static std::unique_ptr<Demo> demo;
    if (!demo || demo->Projection != projection || demo->Map != &map) demo = std::make_unique<Demo>(projection, map);
    return *demo;
}

int ProjectionOf(int64_t arg) { return arg == 0 ? mpNZTM : mpEPSG3857; }

void Label(benchmark::State& state) {
    state.SetLabel(std::string(state.range(0) == 0 ? "NZTM" : "Web Mercator") +
                   (state.range(1) == 0 ? ", whole country" : ", city"));
}

void BM_DemoFullPass(benchmark::State& state) {
    Demo& d = TheDemo(ProjectionOf(state.range(0)));
    const TRect view = d.View(int(state.range(1)));
    d.Pass(view, true); // loads the cells in view
    for (auto _ : state) d.Pass(view, true);
    Label(state);
}
BENCHMARK(BM_DemoFullPass)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_DemoQuickPass(benchmark::State& state) {
    Demo& d = TheDemo(ProjectionOf(state.range(0)));
    const TRect view = d.View(int(state.range(1)));
    d.Pass(view, true);
    for (auto _ : state) d.Pass(view, false);
    Label(state);
}
BENCHMARK(BM_DemoQuickPass)->ArgsProduct({{0}, {0, 1}})->Unit(benchmark::kMillisecond);

// ---- plain QPainter drawing of the same polygons and lines --------------------

// What a full pass drew, as its elements recorded it for hit testing: every
// polygon and line part with the pixel points the pass put on the bitmap,
// so that the plain drawing takes the same objects at the same detail.
struct PixelShapes {
    struct Layer {
        std::vector<QPolygon> Areas, Lines;
    };
    std::vector<Layer> Layers;
    int64_t Points = 0; // what the pass drew
};

PixelShapes ShapesOf(Demo& d, const TRect& view) {
    d.Pass(view, true);
    PixelShapes out;
    TQRenderSurface* surface = d.Map->GetSurface();
    for (int32_t e = 0; e < surface->GetDrawnCount(); ++e) {
        const TQBaseRenderElementRecorder& recorder = surface->GetDrawnElements()[e]->GetRecorder();
        PixelShapes::Layer layer;
        for (int32_t n = 0; n < recorder.GetCount(); ++n) {
            const TQRecordHead head = recorder.ReadHead(recorder.GetRecord(n));
            if (head.Kind < rkPolyline || head.Kind > rkPolygonFilledOutlined) continue;
            const int32_t count = ReadBlockInt32(head.Payload);
            QPolygon poly(count);
            for (int32_t j = 0; j < count; ++j)
                poly[j] = QPoint(ReadBlockInt32(head.Payload + 5 + 8 * j), ReadBlockInt32(head.Payload + 9 + 8 * j));
            out.Points += count;
            const bool filled = head.Kind == rkPolygonFilled || head.Kind == rkPolygonFilledOutlined;
            (filled ? layer.Areas : layer.Lines).push_back(std::move(poly));
            if (head.Kind == rkPolygonFilledOutlined) layer.Lines.push_back(layer.Areas.back());
        }
        out.Layers.push_back(std::move(layer));
    }
    return out;
}

void BM_DemoPlainQPainter(benchmark::State& state) {
    Demo& d = TheDemo(ProjectionOf(state.range(0)));
    const TRect view = d.View(int(state.range(1)));
    d.Pass(view, true); // the layers load their cells
    const PixelShapes s = ShapesOf(d, view);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QColor sea(170, 211, 223), land(242, 239, 233), line(110, 160, 200);
    int64_t drawn = 0;
    for (auto _ : state) {
        drawn = 0;
        image.fill(sea);
        QPainter p(&image);
        int layer = 0;
        for (const PixelShapes::Layer& l : s.Layers) {
            // As the map draws them: areas filled without smoothing, lines smoothed.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::NoPen);
            p.setBrush(layer++ % 2 == 0 ? land : sea);
            for (const QPolygon& poly : l.Areas) {
                p.drawPolygon(poly, Qt::OddEvenFill);
                drawn += poly.size();
            }
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(line, 1));
            for (const QPolygon& poly : l.Lines) {
                p.drawPolyline(poly);
                drawn += poly.size();
            }
        }
    }
    // Both sides' point counts: the pass's own (each outlined area once)
    // and the plain drawing's (an outlined area as fill and outline).
    state.counters["pass_points"] = double(s.Points);
    state.counters["plain_points"] = double(drawn);
    Label(state);
}
BENCHMARK(BM_DemoPlainQPainter)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// ---- start-up to the first drawn frame ------------------------------------------

void BM_DemoStartToFirstFrame(benchmark::State& state) {
    EnsureApp();
    ReleaseBenchDemoMap(); // this bench starts its own
    for (auto _ : state) {
        auto map = std::make_unique<TB8DemoMap>(kData, mpNZTM);
        auto view = std::make_unique<TQMOBaseMapper>();
        view->SetSize(1024, 768);
        map->AttachView(*view);
        benchmark::DoNotOptimize(view->Widget()->grab()); // the first full pass
        state.PauseTiming();
        map->DetachView(*view);
        view.reset();
        map.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DemoStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
