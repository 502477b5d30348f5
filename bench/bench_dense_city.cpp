// A dense town (tools/demodata/DenseCity.h: 20 x 20 km around Wellington,
// about 70,000 named road parts in five classes, 20,000 buildings, 30,000
// parcels, contour lines and 500 labels), written at the start of the run
// into a temporary data folder and drawn through the demo's layers:
// 1920 x 1080 frames 20, 5 and 1 km across (on the ground) in NZTM and Web
// Mercator, full and quick passes, each iteration beside plain QPainter
// drawing of exactly the parts and labels the full pass drew (read from the
// elements' records) with the same pens, brushes and fonts.
//
// The row's time is our pass, its clear included. Counters: clear_ms (our
// bitmap's clear, timed alone), plain_ms and plain_clear_ms (QPainter's
// drawing and its fill), ratio (our pass over the plain fill and drawing),
// draw_ratio (both without their clears), and the points and labels of
// both sides (pass_* what the records hold, plain_* what QPainter drew).
// Goals: a full pass within 1.2x the plain drawing, a quick pass no slower
// than it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchDemoMaps.h"
#include "display/layers/B8RenderElementVectorLayer.h"
#include "display/render/QRenderElements.h"
#include "display/render/QRenderRecorder.h"
#include "display/render/B8RenderSurface.h"
#include "display/render/QRenderSurface.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/B8DemoMap.h"
#include "tools/demodata/DenseCity.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kLatitude = -41.2865, kLongitude = 174.7762;
const int32_t kGroundWidths[3] = {200000, 50000, 10000}; // 20, 5 and 1 km in decimetres

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The town's data folder, written once per run and removed at its end.
struct TownFolder {
    std::string Path;
    TDenseCityCounts Counts;
    double BuildSeconds = 0;
    TownFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon-bench-city-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        Path = pattern;
        const auto t0 = std::chrono::steady_clock::now();
        std::string error;
        if (!InstallDenseCity(Path, 1, error, &Counts)) {
            std::fprintf(stderr, "The dense town could not be written: %s\n", error.c_str());
            std::abort();
        }
        BuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    ~TownFolder() { std::filesystem::remove_all(Path); }
};

TownFolder& Town() {
    static TownFolder town;
    return town;
}

QColor ToQColor(TColor c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// What a full pass drew, by element, as its records hold it (pixels).
struct Drawn {
    struct Text {
        QPoint At;
        int Height = 0;
        QString Font, Text;
        int Angle = 0;
    };
    struct Layer {
        QBrush Fill = Qt::NoBrush;
        QColor Line, TextColor;
        bool Outlined = false;
        std::vector<QPolygon> Areas;
        std::vector<std::pair<QPolygon, int>> Lines; // with their width
        std::vector<Text> Texts;
    };
    std::vector<Layer> Layers;
    int64_t Points = 0, Labels = 0;
};

int32_t I32(const uint8_t* p) { return ReadBlockInt32(p); }
int I16(const uint8_t* p) { return int(int16_t(uint16_t(p[0] | (p[1] << 8)))); }
int U16(const uint8_t* p) { return int(p[0] | (p[1] << 8)); }

Drawn ReadDrawn(TQRenderSurface& surface) {
    Drawn out;
    for (int32_t e = 0; e < surface.GetDrawnCount(); ++e) {
        TQCBaseRenderElement* element = surface.GetDrawnElements()[e];
        Drawn::Layer layer;
        if (auto* v = dynamic_cast<TB8RenderElementVectorLayer*>(element)) {
            if (v->GetFill()) layer.Fill = QBrush(ToQColor(v->GetFillColor()));
            layer.Outlined = v->GetLineStyle() != 5;
            layer.Line = ToQColor(v->GetLineColor());
            layer.TextColor = ToQColor(v->GetTextColor());
        }
        const TQBaseRenderElementRecorder& recorder = element->GetRecorder();
        for (int32_t n = 0; n < recorder.GetCount(); ++n) {
            const TQRecordHead head = recorder.ReadHead(recorder.GetRecord(n));
            const uint8_t* p = head.Payload;
            if (head.Kind >= rkPolyline && head.Kind <= rkPolygonFilledOutlined) {
                const int32_t count = I32(p);
                QPolygon poly(count);
                for (int32_t j = 0; j < count; ++j) poly[j] = QPoint(I32(p + 5 + 8 * j), I32(p + 9 + 8 * j));
                out.Points += count;
                const int width = p[4];
                if (head.Kind == rkPolygonFilled || head.Kind == rkPolygonFilledOutlined) layer.Areas.push_back(poly);
                if (head.Kind != rkPolygonFilled) layer.Lines.emplace_back(std::move(poly), width);
            } else if (head.Kind >= rkTextCanvas && head.Kind <= rkTextStretched) {
                const int nameLength = p[12], textLength = U16(p + 14);
                Drawn::Text t;
                t.At = QPoint(I32(p), I32(p + 4));
                t.Height = std::max(1, std::abs(I16(p + 8)));
                t.Angle = U16(p + 10);
                t.Font = QString::fromLatin1(reinterpret_cast<const char*>(p + 16), nameLength);
                t.Text = QString::fromLatin1(reinterpret_cast<const char*>(p + 16 + nameLength), textLength);
                layer.Texts.push_back(std::move(t));
                ++out.Labels;
            }
        }
        out.Layers.push_back(std::move(layer));
    }
    return out;
}

// Plain QPainter drawing of the same: areas filled without smoothing, lines
// and texts smoothed, as the map draws them. Counts what it drew.
void DrawPlain(QImage& image, const Drawn& d, int64_t& points, int64_t& labels) {
    QPainter p(&image);
    for (const Drawn::Layer& l : d.Layers) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(Qt::NoPen);
        p.setBrush(l.Fill);
        for (const QPolygon& poly : l.Areas) {
            p.drawPolygon(poly, Qt::OddEvenFill);
            points += poly.size();
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setBrush(Qt::NoBrush);
        int width = -1;
        for (const auto& [poly, w] : l.Lines) {
            if (w != width) {
                width = w;
                p.setPen(QPen(l.Line, std::max(1, w), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            }
            p.drawPolyline(poly);
            points += poly.size();
        }
        if (!l.Texts.empty()) p.setPen(l.TextColor);
        QFont font;
        for (const Drawn::Text& t : l.Texts) {
            if (font.family() != t.Font || font.pixelSize() != t.Height) {
                font = QFont(t.Font);
                font.setPixelSize(t.Height);
                p.setFont(font);
            }
            if (t.Angle) {
                p.save();
                p.translate(t.At);
                p.rotate(-t.Angle);
                p.drawText(QPoint(0, t.Height), t.Text);
                p.restore();
            } else {
                p.drawText(t.At + QPoint(0, t.Height), t.Text);
            }
            ++labels;
        }
    }
}

// The town in one projection, drawn into a 1920 x 1080 bitmap.
struct City {
    TB8DemoMap* Map;
    int Projection;
    platform::TBitmap32 Bitmap{kWidth, kHeight};
    std::vector<TPoint> Buffer = std::vector<TPoint>(32767);

    City(TB8DemoMap& map, int projection) : Map(&map), Projection(projection) {}

    TRect View(int scale) const {
        TQDoublePoint g;
        double stretch = 1; // Web Mercator's units per metre on the ground here
        if (Projection == mpNZTM) {
            LatLongToTM(kLatitude, kLongitude, g.X, g.Y);
        } else {
            g = {LongitudeToMercatorX(kLongitude), LatitudeToMercatorY(kLatitude)};
            stretch = 1 / std::cos(kLatitude * M_PI / 180);
        }
        TPoint c;
        MetresToDecimetres(g.X, c.X);
        MetresToDecimetres(g.Y, c.Y);
        const int32_t w = int32_t(std::lround(kGroundWidths[scale] * stretch));
        return WorldRectAround(c, w, int32_t(int64_t(w) * kHeight / kWidth));
    }
    void Pass(const TRect& view, bool full) {
        TQMOPaintStruc ps;
        InitMapObjectPaintStruct(ps, &Bitmap.Canvas(), TRect{0, 0, kWidth, kHeight}, view,
                                 double(kWidth) / WorldRectWidth(view), false, &Bitmap);
        ps.PointBuffer = Buffer.data();
        ps.PointBufferCapacity = 32767;
        ps.FullPass = full ? 1 : 0;
        ps.WrapHalfWidth = -1; // the town lies far from the wrap line
        PrepareSubViews(ps);
        Map->GetSurface()->Render(ps, true);
    }
};

City& TheCity(int projection) {
    EnsureApp();
    TB8DemoMap& map = BenchDemoMap(Town().Path, projection);
    static std::unique_ptr<City> city;
    if (!city || city->Projection != projection || city->Map != &map) city = std::make_unique<City>(map, projection);
    return *city;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Arguments: projection (0 NZTM, 1 Web Mercator), frame (0 20 km, 1 5 km,
// 2 1 km), pass (1 full, 0 quick).
void BM_CityFrame(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const int projection = state.range(0) == 0 ? mpNZTM : mpEPSG3857;
    const bool full = state.range(2) != 0;
    City& c = TheCity(projection);
    const TRect view = c.View(int(state.range(1)));
    c.Pass(view, true); // the layers load their cells and record what they drew
    const Drawn drawn = ReadDrawn(*c.Map->GetSurface());
    if (drawn.Points == 0) state.SkipWithError("the pass drew nothing");
    const QColor background = ToQColor(TB8DemoColors::Sea);
    const uint32_t clearColor = platform::Color32(platform::ColorToRGB(TB8DemoColors::Sea));
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    double clear = 0, plain = 0, plainClear = 0, ours = 0;
    int64_t plainPoints = 0, plainLabels = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        c.Pass(view, full);
        const auto t1 = Clock::now();
        c.Bitmap.Clear(clearColor);
        const auto t2 = Clock::now();
        image.fill(background);
        const auto t3 = Clock::now();
        plainPoints = plainLabels = 0;
        DrawPlain(image, drawn, plainPoints, plainLabels);
        const auto t4 = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ours += Ms(t1 - t0);
        clear += Ms(t2 - t1);
        plainClear += Ms(t3 - t2);
        plain += Ms(t4 - t3);
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["clear_ms"] = clear / n;
    state.counters["plain_clear_ms"] = plainClear / n;
    state.counters["plain_ms"] = plain / n;
    state.counters["ratio"] = ours / std::max(1e-9, plain + plainClear);
    state.counters["draw_ratio"] = (ours - clear) / std::max(1e-9, plain);
    state.counters["pass_points"] = double(drawn.Points);
    state.counters["pass_labels"] = double(drawn.Labels);
    state.counters["plain_points"] = double(plainPoints);
    state.counters["plain_labels"] = double(plainLabels);
    static const char* const frames[] = {"20 km", "5 km", "1 km"};
    state.SetLabel(std::string(projection == mpNZTM ? "NZTM " : "Web Mercator ") + frames[state.range(1)] +
                   (full ? ", full pass" : ", quick pass"));
}
BENCHMARK(BM_CityFrame)
    ->ArgNames({"proj", "frame", "full"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Writing the town (both projections' containers): seconds at most.
void BM_CityBuild(benchmark::State& state) {
    for (auto _ : state) {
        TDenseCityCounts counts;
        benchmark::DoNotOptimize(BuildDenseCityContainer(mpNZTM, 1, counts));
    }
    const TDenseCityCounts& c = Town().Counts;
    state.counters["road_parts"] = double(c.RoadTotal());
    state.counters["buildings"] = double(c.Buildings);
    state.counters["parcels"] = double(c.Parcels);
    state.counters["contours"] = double(c.Contours);
    state.counters["labels"] = double(c.Labels);
}
BENCHMARK(BM_CityBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
