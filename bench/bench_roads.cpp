// The road network renderer, in one run:
// - 50,000 road parts in a 1920 x 1080 view: a full pass (collection from
//   the cells' blocks, casing, inner line) beside plain QPainter drawing the
//   same pixel polylines with the same two pens (goal: within 1.3x);
// - a quick pass of the same roads (collection, 1-pixel casing lines; goal:
//   under a fifth of the full pass);
// - 1000 road labels beside QPainter writing the same characters with the
//   same transforms (goal: within 1.5x).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "display/painters/QControlerRenderVector.h"
#include "display/painters/QControlerRoadNetwork.h"
#include "display/painters/QPaintUtils.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/QCGDIPlusClasses.h"

using namespace QPaintUtils;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kRoads = 50000;

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    // Has to come before QApplication is constructed, which reads the variable to choose its
    // platform plugin; a value already set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The roads: short polylines of 4 points (the bits of a street grid), one
// pixel per 10 dm, in six classes' worth of blocks.
struct Roads {
    std::vector<TQMOBlock> Blocks;
    Roads() {
        // The fixed seed gives the same roads on each run, so that timings can be compared.
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), step(-30, 30);
        std::vector<std::vector<TPoint>> lines;
        for (int i = 0; i < kRoads; ++i) {
            std::vector<TPoint> l;
            // Turns a pixel into map units at 10 per pixel, with y flipped because map y points
            // up: pixel row 0 becomes 10800, the top of the view's map rectangle, and row 1079
            // becomes 10.
            TPoint p{x(rng) * 10, (kHeight - y(rng)) * 10};
            for (int j = 0; j < 4; ++j) {
                l.push_back(p);
                // Each step moves up to 300 units, or 30 pixels, along each axis and is not held
                // inside the view, so a road near the edge can run out of it and needs clipping.
                p.X += step(rng) * 10;
                p.Y += step(rng) * 10;
            }
            lines.push_back(std::move(l));
            // A block is packed at every 10,000 roads, which makes five. kRoads must stay a
            // multiple of 5: a remainder would never fill a block and would be dropped.
            if (lines.size() == kRoads / 5) {
                Blocks.push_back(BuildPackedPointBlock(mokPolyline, lines, 1));
                lines.clear();
            }
        }
    }
};

const Roads& TheRoads() {
    static const Roads r;
    return r;
}

// Ps holds pointers to this object's bitmap, canvas and buffer, so a View must not be copied or
// moved, nor Buffer resized, while Ps is in use. The benchmarks call EnsureApp before they make
// one.
struct View {
    platform::TBitmap32 Bmp{kWidth, kHeight};
    std::vector<TPoint> Buffer = std::vector<TPoint>(65535);
    TQMOPaintStruc Ps;
    View() {
        InitMapObjectPaintStruct(Ps, &Bmp.Canvas(), TRect{0, 0, kWidth, kHeight},
                                 TRect{0, kHeight * 10, kWidth * 10, 0}, 0.1, false, &Bmp);
        Ps.PointBuffer = Buffer.data();
        // Must match the size of Buffer, as it is the limit given for writing through PointBuffer.
        Ps.PointBufferCapacity = 65535;
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New)->Resolution = 72;
    }
};

int32_t Collect(TQControlerRoadNetwork& roads, TQMOPaintStruc& ps) {
    // Without this the parts of earlier iterations would stay, and each pass would have more to
    // draw than the last.
    roads.ClearRoads();
    int k = 1;
    for (const TQMOBlock& b : TheRoads().Blocks) roads.CollectBlock(ps, b.data(), b.size(), 1, k++);
    return roads.PartCount();
}

TQControlerRoadNetwork& Network() {
    TQControlerRoadNetwork* roads = TQControlerRoadNetwork::Instance();
    for (int k = 1; k <= 6; ++k) {
        // Integer division gives widths of 2, 3, 3, 4, 4 and 5 for classes 1 to 6. The network is
        // one shared instance, so the benchmarks all set it up through here to draw with the same
        // widths and colors.
        roads->Class(k).Thickness = static_cast<int8_t>(2 + k / 2);
        roads->Class(k).Color = roads->GetClassDefaultColor(k);
    }
    return *roads;
}

void BM_RoadsFullPass(benchmark::State& state) {
    EnsureApp();
    View v;
    TQControlerRoadNetwork& roads = Network();
    for (auto _ : state) {
        v.Bmp.Clear(0xFFFFFFFFu);
        Collect(roads, v.Ps);
        benchmark::DoNotOptimize(roads.DrawRoads(v.Ps, 0, nullptr, 255, false));
    }
    // Counts the parts left after clipping, which need not equal the number of roads.
    state.counters["parts"] = roads.PartCount();
}
BENCHMARK(BM_RoadsFullPass)->Unit(benchmark::kMillisecond);

// The collection alone (the walk into clipped pixel parts).
void BM_RoadsCollect(benchmark::State& state) {
    EnsureApp();
    View v;
    TQControlerRoadNetwork& roads = Network();
    for (auto _ : state) benchmark::DoNotOptimize(Collect(roads, v.Ps));
}
BENCHMARK(BM_RoadsCollect)->Unit(benchmark::kMillisecond);

void BM_RoadsQuickPass(benchmark::State& state) {
    EnsureApp();
    View v;
    // Set after the View is built, because its constructor fills in Ps. This is the one setting in
    // which the quick pass differs from BM_RoadsFullPass.
    v.Ps.FullPass = 0;
    TQControlerRoadNetwork& roads = Network();
    for (auto _ : state) {
        v.Bmp.Clear(0xFFFFFFFFu);
        Collect(roads, v.Ps);
        benchmark::DoNotOptimize(roads.DrawRoads(v.Ps, 0, nullptr, 255, false));
    }
}
BENCHMARK(BM_RoadsQuickPass)->Unit(benchmark::kMillisecond);

// The same pixel polylines with the same two pens, straight through QPainter.
void BM_RoadsQPainter(benchmark::State& state) {
    EnsureApp();
    View v;
    TQControlerRoadNetwork& roads = Network();
    Collect(roads, v.Ps);
    std::vector<std::vector<QPoint>> lines;
    // The parts are copied into Qt's point type before timing starts, so the loop below measures
    // drawing without collection. lines[i] belongs to Part(i), so the network must not be
    // collected again while they are in use.
    for (int32_t i = 0; i < roads.PartCount(); ++i) {
        const TPoint* p = roads.PartPoints(i);
        std::vector<QPoint> l;
        for (int j = 0; j < roads.Part(i).PointCount; ++j) l.emplace_back(p[j].X, p[j].Y);
        lines.push_back(std::move(l));
    }
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        img.fill(0xFFFFFFFFu);
        QPainter painter(&img);
        // All casings are drawn before the first inner line. Drawing each road whole would let a
        // later road's casing cut across the inner line of one it crosses.
        for (int pass = 1; pass <= 2; ++pass) {
            // Starts over in each pass so that the first part always sets a pen; otherwise the
            // second pass could begin with the casing pen still in place. After that the pen
            // changes only when the class does.
            int last = -1;
            for (int32_t i = 0; i < roads.PartCount(); ++i) {
                const int k = roads.Part(i).Class;
                if (k != last) {
                    last = k;
                    const TColor c = pass == 1 ? TQControlerRoadNetwork::CasingColor(roads.Class(k).Color)
                                               : TQControlerRoadNetwork::InnerColor(roads.Class(k).Color);
                    // The casing is 2 pixels wider than the inner line, which leaves 1 pixel
                    // showing on each side: a class 4 road gets 6, then 4.
                    QPen pen(QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)),
                             roads.Class(k).Thickness + (pass == 1 ? 2 : 0));
                    pen.setCapStyle(Qt::RoundCap);
                    pen.setJoinStyle(Qt::RoundJoin);
                    painter.setPen(pen);
                }
                painter.drawPolyline(lines[size_t(i)].data(), int(lines[size_t(i)].size()));
            }
        }
    }
}
BENCHMARK(BM_RoadsQPainter)->Unit(benchmark::kMillisecond);

// 1000 labels on 300-pixel roads at all angles.
std::vector<std::vector<TPoint>> LabelLines() {
    std::vector<std::vector<TPoint>> lines;
    std::mt19937 rng(11);
    // Centers keep 200 pixels from the edges and a line reaches 150 from its center, so both ends
    // stay inside the image.
    std::uniform_int_distribution<int> x(200, kWidth - 200), y(200, kHeight - 200), a(0, 359);
    for (int i = 0; i < 1000; ++i) {
        const double angle = a(rng) * std::numbers::pi / 180;
        const TPoint c{x(rng), y(rng)};
        // The sine is added at the first end and subtracted at the second because pixel y points
        // down. For a center of (500, 500) and 90 degrees the line runs from (500, 650) up to
        // (500, 350).
        lines.push_back({TPoint{int(c.X - 150 * std::cos(angle)), int(c.Y + 150 * std::sin(angle))},
                         TPoint{int(c.X + 150 * std::cos(angle)), int(c.Y - 150 * std::sin(angle))}});
    }
    return lines;
}

const char* const kNames[] = {"QUEEN STREET", "VICTORIA AVENUE", "GREAT NORTH ROAD", "KING STREET"};

void BM_RoadLabels(benchmark::State& state) {
    EnsureApp();
    View v;
    const auto lines = LabelLines();
    // Lives across the iterations, while the graphics for the bitmap are taken and released within
    // each one.
    platform::TQCGDIPContext ctx;
    for (auto _ : state) {
        v.Bmp.Clear(0xFFFFFFFFu);
        ctx.GetGraphics(v.Bmp, false)->SetTextAntiAlias(true);
        // 8 points at 96 pixels per inch, about 10.67 pixels; the QPainter version asks for the
        // same 8 points.
        ctx.SetFont("Arial", platform::gfsRegular, platform::guPixel, 8 / 72.0 * 96);
        const platform::TGDIPBrush* brush = ctx.GetTextBrush(platform::gbcSolid, 0xFF000000, false, 0);
        int written = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            written += DrawRoadLabelGDIPlus(ctx, v.Bmp.Canvas(), v.Ps.PixelRect, brush, nullptr, kNames[i % 4], 2,
                                            lines[i].data());
        ctx.ReleaseGraphics();
        benchmark::DoNotOptimize(written);
    }
}
BENCHMARK(BM_RoadLabels)->Unit(benchmark::kMillisecond);

// The same characters, each with its own turned transform, straight through QPainter.
void BM_RoadLabelsQPainter(benchmark::State& state) {
    EnsureApp();
    const auto lines = LabelLines();
    QImage img(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    QFont font("Liberation Sans");
    font.setPointSizeF(8);
    for (auto _ : state) {
        img.fill(0xFFFFFFFFu);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetricsF m(font, &img);
        for (size_t i = 0; i < lines.size(); ++i) {
            const QString s = QString::fromLatin1(kNames[i % 4]);
            const TPoint a = lines[i][0], b = lines[i][1];
            // Recovers the angle LabelLines used, with y negated since pixel rows count downward:
            // (500, 650) to (500, 350) gives 90. QTransform turns clockwise on screen for positive
            // angles, hence rotate(-angle) below.
            const double angle = std::atan2(-(b.Y - a.Y), double(b.X - a.X)) * 180 / std::numbers::pi;
            double at = 0;
            for (QChar ch : s) {
                // The calls apply to a point in reverse order: the character's start moves to the
                // origin, is turned there and moves back, so each character turns about its own
                // start on the baseline. setWorldTransform replaces the previous transform, so the
                // turns do not add up.
                QTransform t;
                t.translate(a.X + at, a.Y);
                t.rotate(-angle);
                t.translate(-(a.X + at), -a.Y);
                painter.setWorldTransform(t);
                painter.drawText(QPointF(a.X + at, a.Y), QString(ch));
                // Spaces the characters at 1.2 times their advance: one 10 wide moves the next on
                // by 12.
                at += m.horizontalAdvance(ch) * 1.2;
            }
        }
    }
}
BENCHMARK(BM_RoadLabelsQPainter)->Unit(benchmark::kMillisecond);

} // namespace
