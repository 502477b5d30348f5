// Live tracking: the tracking window's overlay painting a current track of
// 100,000 points at 1920 x 1080, beside plain QPainter drawing the same
// pixel polyline (and its shadow) with the same pen; and the tracker
// handling 10,000 queued GPSBabel lines, beside a plain loop that splits
// and parses each line. Goals: within 1.5 times and 2 times.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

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

std::vector<std::string> QueuedLines() {
    std::vector<std::string> lines;
    char text[96];
    for (int i = 0; i < kLines; ++i) {
        std::snprintf(text, sizeof text, "BNNMEA_POS,%.6f,%.6f,%.1f,%.1f,%.1f,0", -41.2865 + i * 1e-5,
                      174.7762 + i * 1e-5, 12.5 + i % 7, 40.0 + i % 11, double(i % 360));
        lines.push_back(text);
    }
    return lines;
}

void BM_TrackerHandles10kLines(benchmark::State& state) {
    const std::vector<std::string> lines = QueuedLines();
    TQSGPSBabelNMEATracker tracker;
    tracker.ListSerialPorts = nullptr;
    for (auto _ : state) {
        tracker.Lines = lines;
        tracker.ProcessLines();
        benchmark::DoNotOptimize(tracker.GetLatitude());
    }
}
BENCHMARK(BM_TrackerHandles10kLines)->Unit(benchmark::kMicrosecond);

void BM_PlainSplitAndParse10kLines(benchmark::State& state) {
    const std::vector<std::string> lines = QueuedLines();
    for (auto _ : state) {
        std::vector<std::string> queue = lines; // the tracker gets a copy too
        double sum = 0;
        for (const std::string& line : queue) {
            const char* p = line.c_str();
            if (line.compare(0, 10, "BNNMEA_POS") != 0) continue;
            p = std::strchr(p, ',');
            for (int field = 0; field < 5 && p; ++field) {
                char* end = nullptr;
                sum += std::strtod(p + 1, &end);
                p = std::strchr(end, ',');
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PlainSplitAndParse10kLines)->Unit(benchmark::kMicrosecond);

} // namespace
