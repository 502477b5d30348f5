// Live tracking: the tracking window's overlay painting a current track of
// 100,000 points at 1920 x 1080, beside plain QPainter drawing the same
// pixel polyline (and its shadow), with Qt's DotLine and with the overlay's
// own dot pen; and the tracker handling 10,000 queued GPSBabel lines, all
// of them parsed, beside a plain loop that splits and parses each line.
// Goals: within 1.5 times and 2 times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QPolygonF>

#include <algorithm>
#include <charconv>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/painters/QControlerRenderVector.h"
#include "exchange/gps/B8GuiGPSLiveTrackingForm.h"
#include "exchange/gps/QSGPSBabelNMEATracker.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kPoints = 100000, kLines = 10000;

void EnsureApp() {
    if (QApplication::instance()) return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

// A zigzag drive over the whole view, in world decimetres (one per pixel).
struct TrackSetup {
    std::unique_ptr<TB8GuiGPSLiveTrackingForm> form;
    platform::TBitmap32 bitmap{kWidth, kHeight};
    TQMOPaintStruc ps;
    std::vector<QPoint> pixels;
    TrackSetup() {
        EnsureApp();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        form = std::make_unique<TB8GuiGPSLiveTrackingForm>();
        const int32_t x0 = 17480000, y0 = 54280000;
        ps.TargetBitmap = &bitmap;
        ps.PixelRect = TRect{0, 0, kWidth, kHeight};
        ps.WorldRect = TRect{x0, y0 + kHeight, x0 + kWidth, y0};
        ps.Scale = 1.0;
        for (int i = 0; i < kPoints; ++i) {
            TB8GpsPointRecord r;
            const int row = i / 1000, col = i % 1000;
            r.X = x0 + 10 + (row % 2 ? 999 - col : col) * (kWidth - 20) / 1000;
            r.Y = y0 + 10 + row * (kHeight - 20) / (kPoints / 1000);
            // The node keeps the native point made from the position.
            if (!BNNativeToWGS84(TPoint{r.X, r.Y}, r.Latitude, r.Longitude)) std::abort();
            form->Track->AddPoint(r, "", false);
            TB8GpsPointRecord stored;
            form->Track->GetPoint(form->Track->GetPointCount() - 1, stored);
            const TPoint p = WorldToPixel(TPoint{stored.X, stored.Y}, ps.PixelRect, ps.WorldRect, ps.Scale);
            pixels.emplace_back(p.X, p.Y);
        }
    }
};

TrackSetup& Track() {
    static TrackSetup setup;
    return setup;
}

void BM_LiveTrackingOverlay100kPoints(benchmark::State& state) {
    TrackSetup& s = Track();
    for (auto _ : state) {
        s.bitmap.Clear(0xFFFFFFFFu);
        if (!s.form->PaintOverlay(s.ps)) state.SkipWithError("the overlay drew nothing");
    }
}
BENCHMARK(BM_LiveTrackingOverlay100kPoints)->Unit(benchmark::kMillisecond);

void BM_PlainQPainterPolyline100kPoints(benchmark::State& state) {
    TrackSetup& s = Track();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const QPolygon line(QList<QPoint>(s.pixels.begin(), s.pixels.end()));
    const QPolygon shadow = line.translated(2, 2);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(QColor(0, 0, 0, 65), 4, Qt::DotLine));
        p.drawPolyline(shadow);
        p.setPen(QPen(QColor(0, 0, 255), 4, Qt::DotLine));
        p.drawPolyline(line);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainQPainterPolyline100kPoints)->Unit(benchmark::kMillisecond);

// The same polyline with the pen the overlay's line style 2 really is (the
// vector renderer's path pen): dots one width long with gaps one width long,
// flat dash ends, round joins, pixel centres. Qt's DotLine above has gaps
// twice as long and draws a third fewer dashes.
void BM_PlainQPainterOverlayPen100kPoints(benchmark::State& state) {
    TrackSetup& s = Track();
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QPolygonF line;
    for (const QPoint& p : s.pixels) line << QPointF(p.x() + 0.5, p.y() + 0.5);
    const QPolygonF shadow = line.translated(2, 2);
    auto pen = [](const QColor& colour) {
        QPen pen(colour, 4);
        pen.setDashPattern({1, 1});
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    };
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(pen(QColor(0, 0, 0, 65)));
        p.drawPolyline(shadow);
        p.setPen(pen(QColor(0, 0, 255)));
        p.drawPolyline(line);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PlainQPainterOverlayPen100kPoints)->Unit(benchmark::kMillisecond);

// A receiver standing still: GPSBabel repeats the fix the tracker holds
// (only the spare last field changes), so the tracker reads every queued
// line, newest first, for one that differs, and takes none; the plain loop
// splits and parses every line and compares it with the held fix too.
// Both sides parse all 10,000 lines.
constexpr double kFix[5] = {-41.2865, 174.7762, 12.5, 40.0, 271.0};

std::vector<std::string> QueuedLines() {
    std::vector<std::string> lines;
    char text[96];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(text, sizeof text, "BNNMEA_POS,%.6f,%.6f,%.1f,%.1f,%.1f,%d", kFix[0], kFix[1], kFix[2], kFix[3],
                      kFix[4], i);
        lines.push_back(text);
    }
    return lines;
}

void BM_TrackerHandles10kLines(benchmark::State& state) {
    const std::vector<std::string> lines = QueuedLines();
    TQSGPSBabelNMEATracker tracker;
    tracker.ListSerialPorts = nullptr;
    tracker.Lines = {lines.back()};
    tracker.ProcessLines(); // holds the fix from now on
    if (tracker.GetLatitude() != kFix[0]) state.SkipWithError("the tracker did not take the fix");
    int taken = 0;
    tracker.OnPosition = [&taken](TQSGPSBabelNMEATracker*) { ++taken; };
    for (auto _ : state) {
        tracker.Lines = lines;
        tracker.ProcessLines();
        benchmark::DoNotOptimize(tracker.GetLatitude());
    }
    if (taken != 0) state.SkipWithError("a repeated fix was taken");
}
BENCHMARK(BM_TrackerHandles10kLines)->Unit(benchmark::kMicrosecond);

void BM_PlainSplitAndParse10kLines(benchmark::State& state) {
    const std::vector<std::string> lines = QueuedLines();
    int taken = 0;
    for (auto _ : state) {
        std::vector<std::string> queue = lines; // the tracker gets a copy too
        for (size_t i = queue.size(); i-- > 0;) {
            const std::string& line = queue[i];
            if (line.compare(0, 10, "BNNMEA_POS") != 0) continue;
            const char* p = std::strchr(line.c_str(), ',');
            const char* const last = line.c_str() + line.size();
            double v[5] = {};
            for (int field = 0; field < 5 && p; ++field) {
                const auto [end, error] = std::from_chars(p + 1, last, v[field]);
                p = error == std::errc() ? std::strchr(end, ',') : nullptr;
            }
            if (!std::equal(v, v + 5, kFix)) {
                ++taken;
                break;
            }
        }
        benchmark::DoNotOptimize(taken);
    }
    if (taken != 0) state.SkipWithError("a repeated fix was taken");
}
BENCHMARK(BM_PlainSplitAndParse10kLines)->Unit(benchmark::kMicrosecond);

} // namespace
