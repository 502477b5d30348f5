// Map furniture over a kept 1920 x 1080 picture, in one run:
// - one overlay pass with the scale bar, the NZTM grid, a 200-point ruler
//   with its leg labels and 1000 map markers, beside plain QPainter drawing
//   of the same lines, rectangles, images and texts (goal: within 1.5x);
// - 10,000 polygons labelled by the polygon text painter, beside QPainter's
//   drawText of the texts it placed (goal: within 3x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "display/painters/QPolygonTextPainter.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ControlerRuler.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageList.h"

namespace {

// Times the overlay pass and the polygon text painter against QPainter code working on the same
// positions. Scene and Parcels use random generators with fixed seeds, so that the separate
// objects each benchmark builds hold the same input. The overlay reference draws from the pixel
// positions that Scene keeps beside the world points it gives to the ruler and the markers. The
// label reference first runs the painter once, untimed, and then replays its texts, places and
// sizes.
constexpr int kWidth = 1920, kHeight = 1080;
constexpr int32_t kLeft = 17000000, kBottom = 54000000;
constexpr double kScale = 0.01; // a 192 km view

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Inverse of the map scale with y turned over, as world y grows upwards: pixel (100, 100) becomes
// (17,010,000, 54,098,000).
TPoint World(int x, int y) { return {kLeft + int32_t(x / kScale), kBottom + int32_t((kHeight - y) / kScale)}; }

struct Scene {
    platform::TBitmap32 kept{kWidth, kHeight}, target{kWidth, kHeight};
    TQMOPaintStruc ps;
    TPoint buffer[16];
    TB8ControlerRenderOverlay overlay;
    TB8MapMarkerRoot markers{nullptr, 0, "Markers"};
    platform::TImageList images{24, 24};
    std::vector<TPoint> rulerPixels, markerPixels;
    Scene() {
        EnsureApp();
        kept.Clear(0xFFE9EFF2);
        InitMapObjectPaintStruct(ps, &target.Canvas(), {0, 0, kWidth, kHeight},
                                 {kLeft, kBottom + int32_t(kHeight / kScale), kLeft + int32_t(kWidth / kScale), kBottom},
                                 kScale, false, &target);
        ps.ViewProjection = 2;
        ps.CoordSystem = GetProjectionRecord(0);
        // The paint structure points into this Scene, so the Scene has to stay where it is, and
        // the capacity has to match the size of buffer.
        ps.PointBuffer = buffer;
        ps.PointBufferCapacity = 16;
        overlay.SetShowCoordGrid(true);
        std::mt19937 rng(7);
        // The margins keep a 24-pixel icon drawn at x - 15, y - 27 inside the picture: the
        // smallest y, 30, puts its top edge at 3.
        std::uniform_int_distribution<int> xs(20, kWidth - 20), ys(30, kHeight - 20);
        TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
        ruler->Clear();
        ruler->SetActive(true);
        // Ten rows of 20 points. Within a row a leg goes 85 across and 40 up or down, about 94
        // pixels; the nine legs that change rows run back about 1616 pixels.
        for (int i = 0; i < 200; ++i) {
            // A zig-zag walk, legs of 60 to 100 pixels, so that most get labels.
            const int x = 100 + (i % 20) * 85, y = 100 + (i / 20) * 90 + (i % 2) * 40;
            rulerPixels.push_back({x, y});
            ruler->AddPoint(World(x, y));
        }
        platform::TBitmap32 icon(24, 24);
        icon.Clear(0xFFD03030);
        images.AddMasked(icon, 0xFF00FF);
        for (int i = 0; i < 1000; ++i) {
            const TPoint p{xs(rng), ys(rng)};
            markerPixels.push_back(p);
            TB8MapMarker* m = AddMapMarker(&markers, World(p.X, p.Y), mpNZTM);
            m->SetText(std::to_string(i % 100));
        }
        overlay.MapMarkers = &markers;
        overlay.MarkerImages = &images;
    }
    // The ruler is a shared instance, so it is released with the scene; the next Scene then starts
    // without this one's points.
    ~Scene() { TB8ControlerRuler::ReleaseInstance(); }
};

void BM_OverlayPass(benchmark::State& state) {
    Scene s;
    std::vector<TQCBaseRenderElement*> drawn;
    for (auto _ : state) {
        // A fresh deep copy of the kept picture restores the background, so that translucent parts
        // do not pile up from pass to pass. The reference makes the same copy inside its loop.
        s.target.Image() = s.kept.Image().copy();
        int32_t n = 0;
        s.overlay.Paint(s.ps, &drawn, true, n);
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_OverlayPass)->Unit(benchmark::kMillisecond);

// The same primitives with QPainter: about 40 grid lines and their labels,
// the bar's box and eight labels, the ruler's shadow and line with 199 leg
// labels and its panel, and 1000 images with their labels.
void BM_OverlayQPainterReference(benchmark::State& state) {
    Scene s;
    QImage icon(24, 24, QImage::Format_ARGB32);
    icon.fill(0xFFD03030);
    QFont font("Liberation Sans");
    font.setPixelSize(13);
    for (auto _ : state) {
        QImage img = s.kept.Image().copy();
        QPainter p(&img);
        p.setFont(font);
        p.setPen(QColor(128, 128, 128, 100));
        for (int x = 100; x < kWidth; x += 100) p.drawLine(x, 0, x, kHeight);
        for (int y = 100; y < kHeight; y += 100) p.drawLine(0, y, kWidth, y);
        for (int x = 100; x < kWidth; x += 100) p.drawText(x + 2, 14, QString::number(x / 100));
        p.fillRect(QRect(860, 1060, 200, 18), QColor(255, 255, 255, 153));
        for (int i = 0; i < 8; ++i) p.drawText(880 + 20 * i, 1075, QString::number(i));
        p.fillRect(QRect(90, 90, 1720, 1000), QColor(0, 0, 0, 85));
        QPolygon shadow, line;
        for (const TPoint& q : s.rulerPixels) {
            shadow << QPoint(q.X + 2, q.Y + 2);
            line << QPoint(q.X, q.Y);
        }
        p.setPen(QColor(0, 0, 0, 0x55));
        p.drawPolyline(shadow);
        p.setPen(QColor(255, 255, 255));
        p.drawPolyline(line);
        p.setPen(QColor(255, 255, 0));
        for (size_t i = 1; i < s.rulerPixels.size(); ++i) {
            const TPoint a = s.rulerPixels[i - 1], b = s.rulerPixels[i];
            // Translations and rotations add up, so the state is restored after each leg;
            // otherwise the next label would start from this leg's turned axes.
            p.save();
            p.translate(a.X, a.Y);
            // a.Y - b.Y gives the angle with y upwards, and the minus sign turns it into
            // QPainter's clockwise degrees: the first leg, (100, 100) to (185, 140), yields +25.2
            // and slopes down to the right.
            p.rotate(-std::atan2(double(a.Y - b.Y), double(b.X - a.X)) * 180 / M_PI);
            // One fixed text serves the 199 legs, so the reference leaves out working out and
            // formatting lengths and bearings.
            p.drawText(10, 0, QStringLiteral("4.123 km [123.45\u00B0]"));
            p.restore();
        }
        p.setPen(Qt::black);
        for (size_t i = 0; i < s.markerPixels.size(); ++i) {
            const TPoint q = s.markerPixels[i];
            p.drawImage(q.X - 15, q.Y - 27, icon);
            p.drawText(q.X - 9, q.Y - 8, QString::number(int(i % 100)));
        }
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_OverlayQPainterReference)->Unit(benchmark::kMillisecond);

// 10,000 parcels: quadrilaterals of 40 to 120 pixels with two lines each.
struct Parcels {
    std::vector<std::vector<TPoint>> polys;
    std::vector<std::vector<TQPolygonTextLine>> texts;
    Parcels() {
        std::mt19937 rng(11);
        // The position limits leave 130 pixels for a parcel of at most 120, so it stays in the
        // picture. The jitter of up to 15 leaves even a 40-pixel side at least 25 long.
        std::uniform_int_distribution<int> xs(0, kWidth - 130), ys(0, kHeight - 130), size(40, 120), jig(0, 15);
        for (int i = 0; i < 10000; ++i) {
            const int x = xs(rng), y = ys(rng), w = size(rng), h = size(rng);
            polys.push_back({{x + jig(rng), y}, {x + w, y + jig(rng)}, {x + w - jig(rng), y + h}, {x, y + h - jig(rng)}});
            texts.push_back({{"Lot " + std::to_string(i % 500), nullptr}, {"DP " + std::to_string(10000 + i), nullptr}});
        }
    }
};

struct Placed {
    std::string text;
    TRect rect;
    int size;
};

void BM_PolygonLabels(benchmark::State& state) {
    EnsureApp();
    Parcels parcels;
    platform::TBitmap32 bmp(kWidth, kHeight);
    TQPolygonTextPainter painter;
    int64_t drawn = 0;
    for (auto _ : state) {
        bmp.Clear(0xFFFFFFFF);
        drawn = 0;
        for (size_t i = 0; i < parcels.polys.size(); ++i)
            drawn += painter.DrawPolygonLabel(bmp.Canvas(), {0, 0, kWidth, kHeight}, false, parcels.texts[i],
                                              int32_t(parcels.polys[i].size()), parcels.polys[i].data(), 1.0, true);
    }
    state.counters["labelled"] = double(drawn);
}
BENCHMARK(BM_PolygonLabels)->Unit(benchmark::kMillisecond);

// drawText of the final texts: each parcel's two lines at the size and
// place the painter chose (measured once, before the timing).
void BM_PolygonLabelsDrawTextReference(benchmark::State& state) {
    EnsureApp();
    Parcels parcels;
    platform::TBitmap32 bmp(kWidth, kHeight);
    TQPolygonTextPainter painter;
    std::vector<Placed> placed;
    for (size_t i = 0; i < parcels.polys.size(); ++i)
        if (painter.DrawPolygonLabel(bmp.Canvas(), {0, 0, kWidth, kHeight}, false, parcels.texts[i],
                                     int32_t(parcels.polys[i].size()), parcels.polys[i].data(), 1.0, true)) {
            // Read straight after the call that drew this label, because the same painter goes on
            // to the next parcel.
            const TRect r = painter.LastDrawn;
            placed.push_back({parcels.texts[i][1].Text, r, painter.LastSize});
            // The drawn box is taken for the second line; the first line gets a box of the same
            // height right above it: 100 to 112 gives 88 to 100.
            placed.push_back({parcels.texts[i][0].Text, {r.Left, r.Top - (r.Bottom - r.Top), r.Right, r.Top}, painter.LastSize});
        }
    QImage img(kWidth, kHeight, QImage::Format_ARGB32);
    for (auto _ : state) {
        img.fill(0xFFFFFFFF);
        QPainter p(&img);
        QFont font("Liberation Sans");
        font.setBold(true);
        font.setItalic(true);
        int current = -1;
        for (const Placed& t : placed) {
            // The font is changed only when the size differs from the text before, which saves
            // needless font set-up; -1 matches no size, so the first text sets it.
            if (t.size != current) {
                current = t.size;
                // Points to pixels at 96 dpi: size 9 gives 12. The lower limit of 1 is there
                // because Qt rejects a pixel size of zero or less.
                font.setPixelSize(std::max(1, int(std::lround(t.size * 96.0 / 72.0))));
                p.setFont(font);
            }
            p.drawText(t.rect.Left, t.rect.Bottom, QString::fromLatin1(t.text.c_str()));
        }
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.counters["texts"] = double(placed.size());
}
BENCHMARK(BM_PolygonLabelsDrawTextReference)->Unit(benchmark::kMillisecond);

} // namespace
