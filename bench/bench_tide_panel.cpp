// The tide calendar's full paint of 60 days at 1920 x 600 (the model of
// days, sun and moon times, tide events, feeding periods and the curve, then
// every band), beside plain QPainter filling the same bands, day and night
// rectangles and the curve polygon. A drag repaints on every move: goal,
// within three times the plain drawing. At 60 days the feeding periods are
// built but too narrow to be drawn.
#include <benchmark/benchmark.h>

#include "places/tides/tests/support/TideBlockBuilder.h"

#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygon>

#include "foundation/base/QCaptions.h"
#include "places/tides/B8QCTideData.h"
#include "places/tides/QCMoonTidePanel.h"
#include "platform/gfx/Bitmap32.h"

namespace {

constexpr int kWidth = 1920, kHeight = 600;

void EnsureTideApp()
{
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the run
}

struct TideRig {
    std::unique_ptr<TB8TideDataPortsRoot> Root;
    std::unique_ptr<TQCMoonTidePanel> Panel;
    platform::TBitmap32 Target;
    TideRig()
    {
        EnsureTideApp();
        Root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
        auto* port = dynamic_cast<TQCStandardPort*>(Root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
        port->SetDisplayName("Wellington");
        port->SetValue(TQCAbsPort::piLatitude, -41.2865);
        port->SetValue(TQCAbsPort::piLongitude, 174.7762);
        // Two waters of each kind every day, drifting through the day as real ones do.
        std::vector<testsupport::TideSlot> days;
        for (int m = 1; m <= 3; ++m)
            for (int d = 1; d <= 31; ++d) {
                const auto t = static_cast<uint8_t>((d * 5 + m * 3) % 60);
                days.push_back({m, d, {t, 120, static_cast<uint8_t>(t + 120), 118, static_cast<uint8_t>(t + 60), 150,
                                       static_cast<uint8_t>(t + 180), 148}});
            }
        const auto block = testsupport::BuildTideBlock({2026}, days);
        port->SetTideData(static_cast<int32_t>(block.size()), block.data());
        Panel = std::make_unique<TQCMoonTidePanel>();
        Panel->SetSize(kWidth + 2, kHeight + 2 + Panel->ScrollBarThickness());
        Panel->SetBandHeights({40, 25, 35, 20, 10, 25, 10, 30});
        Panel->SetPort(port);
        Panel->SetView(false, true, false, 60, EncodeDate(2026, 1, 10));
        Target.SetSize(kWidth + 2, kHeight + 2 + Panel->ScrollBarThickness());
    }
};

void BM_TidePanelPaint60Days(benchmark::State& state)
{
    TideRig rig;
    for (auto _ : state) {
        rig.Panel->PaintPicture(rig.Target, false);
        benchmark::DoNotOptimize(rig.Target.ConstBits());
    }
    state.counters["events"] = static_cast<double>(rig.Panel->Model().Tides.size() + rig.Panel->Model().Moons.size());
    state.counters["curve_points"] = static_cast<double>(rig.Panel->Model().Curve.size());
}
BENCHMARK(BM_TidePanelPaint60Days)->Unit(benchmark::kMillisecond);

// The same bands, day rectangles and curve with QPainter alone.
void BM_TidePlainQPainter60Days(benchmark::State& state)
{
    TideRig rig;
    rig.Panel->PaintPicture(rig.Target, false);
    const TQCTideViewModel& model = rig.Panel->Model();
    QPolygon curve;
    for (const TPoint& p : model.Curve) curve << QPoint(p.X, p.Y);
    int tideTop, tideBottom;
    rig.Panel->BandRows(tbTide, tideTop, tideBottom);
    QImage image(kWidth + 2, kHeight + 2, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::black);
        for (int band = tbHeading; band <= tbMonth; ++band) {
            int t, b;
            rig.Panel->BandRows(static_cast<TQCTideBand>(band), t, b);
            p.fillRect(QRect(1, t, kWidth, b - t), QColor(0x31 + band, 0, 0));
        }
        for (const TQCTideViewDay& d : model.Days) {
            if (d.SunriseX >= 0 && d.SunsetX >= 0)
                p.fillRect(QRect(d.SunriseX, tideTop, d.SunsetX - d.SunriseX, tideBottom - tideTop), Qt::white);
            p.fillRect(QRect(d.X[0], tideBottom, d.X[1] - d.X[0], 10), Qt::darkBlue);
            p.fillRect(QRect(d.X[2], tideBottom, d.X[3] - d.X[2], 10), Qt::darkBlue);
        }
        p.setPen(QColor(0x80, 0x60, 0x40));
        p.setBrush(QColor(0x47, 0x63, 0xCE));
        p.drawPolygon(curve);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TidePlainQPainter60Days)->Unit(benchmark::kMillisecond);

} // namespace
