// Marks of a text point grid and GPS data on a 1920 x 1080 map.
// Grid: 1,000,000 points in 10,000 cells, a full pass over a view holding
// about 100,000 of them as 4-pixel marks, beside a plain loop over the same
// cells' bytes that fills the same squares with QPainter::fillRect (goal:
// the element within 1.5x of the loop).
// GPS: a 100,000-point track and 1,000 waypoints drawn by the GPS element,
// beside QPainter drawing the same polyline, the same 9-pixel track squares
// and the same waypoint icons (goal: within 1.5x). The element draws each
// square and icon as a raised button (a translucent shadow below and to
// the right, a three-colour bevel); a second reference draws those too,
// with QPainter::fillRect, so that the two sides draw the same pixels.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementTextPointGrid.h"
#include "display/layers/tests/support/GpsBlockBuilder.h"
#include "display/layers/tests/support/TextPointGridWriter.h"
#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/gfx/Bitmap32.h"

namespace {

// Times two map drawing elements against hand-written QPainter code that works on the same input.
// The scenes are function statics, because Google Benchmark may enter a function several times
// while it settles the iteration count. The grid scene goes through a file in the scratch folder,
// while the GPS scene holds a node tree for the element and plain copies of the same points for
// the references. Files and elements are set up before the timed loops; clearing the picture is
// inside them on both sides.
constexpr int kWidth = 1920, kHeight = 1080;

void EnsureApp()
{
    if (QCoreApplication::instance())
        return;
    // An empty variable counts as unset, and a platform already chosen is kept. This has to come
    // before QApplication is constructed, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication refers to argc and argv for its whole life, so they are statics; locals would
    // dangle once this function returned.
    static int argc = 1;
    static char name[] = "brakon_bench";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

std::filesystem::path Scratch()
{
    // The lambda runs on the first call only. The process id in the name keeps two runs at the
    // same time from overwriting each other's files.
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("brakon-bench-marks-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// ---- the grid -------------------------------------------------------------------------

constexpr int kCells = 100;      // 100 x 100 cells
constexpr int kPerCell = 100;    // points per cell
constexpr int32_t kCellSize = 1000;
constexpr double kGridScale = double(kWidth) / (42 * kCellSize); // 42 cells across the view

struct GridScene {
    std::string Path;
    TRect World;
    GridScene()
    {
        testsupport::TextPointGridLayout s;
        s.Columns = kCells;
        s.Rows = kCells;
        s.CellSize = kCellSize;
        s.Compact = true;
        s.LengthWidth = 1;
        s.Cells.resize(size_t(kCells) * kCells);
        for (int r = 0; r < kCells; ++r)
            for (int c = 0; c < kCells; ++c) {
                auto& cell = s.Cells[size_t(r) * kCells + size_t(c)];
                // k counts through a 10 x 10 lattice with offsets 50 to 950, so that no point
                // falls on a cell border: k = 37 sits at 750, 350 from the cell's lower-left
                // corner.
                for (int k = 0; k < kPerCell; ++k)
                    cell.push_back({{c * kCellSize + 50 + (k % 10) * 100, r * kCellSize + 50 + (k / 10) * 100}, "M"});
            }
        Path = (Scratch() / "marks.tpg").string();
        testsupport::WriteBytes(Path, testsupport::BuildTextPointGrid(s));
        const int32_t left = 20 * kCellSize, bottom = 30 * kCellSize;
        // World y grows upwards, so Top is the larger value. The view runs from x 20,000 to 62,000
        // and from y 30,000 to 53,625, which cuts the top row of cells. That takes in 420 point
        // columns by 236 point rows, or 99,120 marks.
        World = TRect{left, bottom + int32_t(kHeight / kGridScale), left + int32_t(kWidth / kGridScale), bottom};
    }
};

const GridScene& Grid()
{
    static const GridScene scene;
    return scene;
}

void BM_MarksGridFullPass(benchmark::State& state)
{
    EnsureApp();
    const GridScene& g = Grid();
    auto element = NewItem<TB8RenderElementTextPointGrid>();
    element->SetSourceFile(g.Path);
    element->SetMarkSize(80); // 80 dm at 0.0457 px/dm: 4-pixel marks
    element->SetLineColor(RGBColor(200, 0, 0));
    element->SetFillColor(RGBColor(200, 0, 0));
    platform::TBitmap32 bmp(kWidth, kHeight);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), {0, 0, kWidth, kHeight}, g.World, kGridScale, false, &bmp);
    ps.FullPass = 1;
    element->EnsurePrepared(false);
    element->GetRecorder().Recording = false;
    element->Render(ps); // the cells read once, as a first pass does
    for (auto _ : state) {
        bmp.Clear(0xFFFFFFFFu);
        benchmark::DoNotOptimize(element->Render(ps));
    }
}
BENCHMARK(BM_MarksGridFullPass)->Unit(benchmark::kMillisecond);

// The reference: the same cells' bytes walked by hand, each point in view
// filled as the same square through QPainter.
void BM_MarksGridPlainLoopFillRect(benchmark::State& state)
{
    EnsureApp();
    const GridScene& g = Grid();
    TQTextPointGridFileReader reader;
    std::string error;
    reader.Open(g.Path, error);
    TRect range;
    reader.GetCellRange(g.World, range, true);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    const QColor colour(200, 0, 0);
    int64_t marks = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        // Reset per pass, so that the counter reports the marks of one pass and not the sum over
        // the iterations.
        marks = 0;
        for (int32_t row = range.Bottom; row <= range.Top; ++row)
            for (int32_t col = range.Left; col <= range.Right; ++col) {
                uint32_t count = 0, size = 0;
                const uint8_t* d = reader.GetCellData(col, row, count, size);
                if (!d)
                    continue;
                const TRect cell = reader.GetCellRect(col, row);
                const uint8_t* end = d + size;
                for (uint32_t k = 0; k < count && d + 6 <= end; ++k) {
                    // A record holds its own length in byte 0, then x and y as 16-bit
                    // little-endian offsets from the cell's lower-left corner: bytes 0xEE, 0x02
                    // give 750.
                    const int32_t x = cell.Left + (d[1] | d[2] << 8), y = cell.Bottom + (d[3] | d[4] << 8);
                    d += d[0];
                    if (x < g.World.Left || x > g.World.Right || y < g.World.Bottom || y > g.World.Top)
                        continue;
                    const int px = int(std::lround((x - g.World.Left) * kGridScale));
                    // Image y grows downwards, so it is measured from World.Top: a point at y
                    // 53,550 is 75 dm below the top, 3.43 pixels, and lands on row 3.
                    const int py = int(std::lround((g.World.Top - y) * kGridScale));
                    p.fillRect(px - 2, py - 2, 4, 4, colour);
                    ++marks;
                }
            }
    }
    state.counters["marks"] = double(marks);
}
BENCHMARK(BM_MarksGridPlainLoopFillRect)->Unit(benchmark::kMillisecond);

// ---- GPS --------------------------------------------------------------------------------

constexpr int kTrackPoints = 100000, kWaypoints = 1000;
constexpr double kGpsScale = 0.01; // 1920 px = 192,000 dm

using testsupport::GpsBlock;

struct GpsScene {
    std::unique_ptr<TB8GpsQMORoot> Root = NewItem<TB8GpsQMORoot>();
    // The same points as the records under Root, kept as plain world coordinates for the QPainter
    // references.
    std::vector<TPoint> Track, Waypoints;
    TRect World{0, int32_t(kHeight / kGpsScale), int32_t(kWidth / kGpsScale), 0};
    GpsScene()
    {
        std::vector<TB8GpsPointRecord> track, waypoints;
        for (int i = 0; i < kTrackPoints; ++i) {
            // The sine and cosine keep X within 16,000 to 176,000 and Y within 9,000 to 99,000, so
            // the whole track stays in view, at pixels 160 to 1760 across and 90 to 990 down.
            const double t = i * 0.0005;
            TB8GpsPointRecord r;
            r.X = int32_t(96000 + 80000 * std::sin(t * 1.3));
            r.Y = int32_t(54000 + 45000 * std::cos(t * 0.7));
            r.Latitude = -41;
            r.Longitude = 174;
            track.push_back(r);
            Track.push_back({r.X, r.Y});
        }
        for (int i = 0; i < kWaypoints; ++i) {
            TB8GpsPointRecord r;
            // Forty waypoints to a row and 25 rows, 45 x 40 pixels apart, which leaves room for
            // 20-pixel buttons. Waypoint 41 is at 9,500, 9,000.
            r.X = 5000 + (i % 40) * 4500;
            r.Y = 5000 + (i / 40) * 4000;
            r.Latitude = -41;
            r.Longitude = 174;
            r.Icon = 1 + i % 2;
            waypoints.push_back(r);
            Waypoints.push_back({r.X, r.Y});
        }
        auto add = [&](int kind, const std::vector<TB8GpsPointRecord>& pts) {
            auto* node = static_cast<TB8GpsQMOProxy*>(Root->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
            const std::vector<uint8_t> block = GpsBlock(kind, pts);
            node->SetGpsData(int32_t(block.size()), block.data());
            node->SetLineStyle(0);
            node->SetLineWidth(7);
            node->SetLineColor(RGBColor(255, 0, 0));
            node->SetFillColor(RGBColor(255, 255, 0));
        };
        add(gdkTrack, track);
        add(gdkWaypoints, waypoints);
        // The icon sheet: two 16 x 16 icons.
        TQBitMapImageGrid32 sheet;
        sheet.SetCellWidth(16);
        sheet.SetCellHeight(16);
        // Green and blue, equal to QColor(0, 160, 0) and QColor(0, 0, 192) in the references; a
        // change on one side has to be made on the other.
        for (platform::TColor32 c : {0xFF00A000u, 0xFF0000C0u}) {
            platform::TBitmap32 icon(16, 16);
            icon.Clear(c);
            sheet.AddImage(icon, 0xFF00FF);
        }
        // The scratch locator below answers a request for this file name with this path, so the
        // sheet has to be written before the element looks for it.
        sheet.SaveToFile((Scratch() / "BrakonIconsGPS16.imi").string());
    }
};

// Sends FindInKindFolder lookups to the scratch folder. filename() drops any folder in the
// requested name and the other arguments are ignored, so "icons/a.imi" becomes a.imi in the
// scratch folder, whether or not that file exists.
class TScratchLocator : public TQControlerIO {
public:
    std::string FindInKindFolder(const std::string& name, bool, const std::string&, int) override
    {
        return (Scratch() / std::filesystem::path(name).filename()).string();
    }
};

void BM_GpsTrackAndWaypoints(benchmark::State& state)
{
    EnsureApp();
    static GpsScene scene;
    // The present instance goes first, then the factory supplies the scratch locator. This comes
    // before the element is created, so that its file lookups reach the scratch folder.
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TScratchLocator()); });
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New);
    TB8ControlerRenderData::Instance()->GpsRoot = scene.Root.get();
    auto element = NewItem<TB8RenderElementGpsUMD>();
    element->EnsurePrepared(false);
    element->GetRecorder().Recording = false;
    platform::TBitmap32 bmp(kWidth, kHeight);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bmp.Canvas(), {0, 0, kWidth, kHeight}, scene.World, kGpsScale, false, &bmp);
    for (auto _ : state) {
        bmp.Clear(0xFFFFFFFFu);
        benchmark::DoNotOptimize(element->Render(ps));
    }
    // Takes the borrowed pointer back, so that the shared render data is not left pointing into
    // this scene once the benchmark is over.
    TB8ControlerRenderData::Instance()->GpsRoot = nullptr;
}
BENCHMARK(BM_GpsTrackAndWaypoints)->Unit(benchmark::kMillisecond);

void BM_GpsQPainterReference(benchmark::State& state)
{
    EnsureApp();
    static GpsScene scene;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    QImage icons[2] = {QImage(16, 16, QImage::Format_ARGB32), QImage(16, 16, QImage::Format_ARGB32)};
    icons[0].fill(QColor(0, 160, 0));
    icons[1].fill(QColor(0, 0, 192));
    auto px = [&](TPoint p) {
        return QPoint(int(std::lround((p.X - scene.World.Left) * kGpsScale)),
                      int(std::lround((scene.World.Top - p.Y) * kGpsScale)));
    };
    std::vector<QPoint> line;
    for (TPoint p : scene.Track)
        line.push_back(px(p));
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.drawPolyline(line.data(), int(line.size()));
        // Drawn after the line, so the squares cover it; nine pixels from q - 4 put q at the
        // centre.
        for (const QPoint& q : line)
            p.fillRect(q.x() - 4, q.y() - 4, 9, 9, QColor(255, 255, 0));
        for (size_t i = 0; i < scene.Waypoints.size(); ++i) {
            const QPoint q = px(scene.Waypoints[i]);
            p.drawImage(q.x() - 8, q.y() - 8, icons[i % 2]);
        }
    }
}
BENCHMARK(BM_GpsQPainterReference)->Unit(benchmark::kMillisecond);

// The same, each square and icon with the button's shadow and bevel.
void BM_GpsQPainterSameButtons(benchmark::State& state)
{
    EnsureApp();
    static GpsScene scene;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    QImage icons[2] = {QImage(16, 16, QImage::Format_ARGB32), QImage(16, 16, QImage::Format_ARGB32)};
    icons[0].fill(QColor(0, 160, 0));
    icons[1].fill(QColor(0, 0, 192));
    auto px = [&](TPoint p) {
        return QPoint(int(std::lround((p.X - scene.World.Left) * kGpsScale)),
                      int(std::lround((scene.World.Top - p.Y) * kGpsScale)));
    };
    std::vector<QPoint> line;
    for (TPoint p : scene.Track)
        line.push_back(px(p));
    // Alpha 0x33 is 51 of 255, a fifth: over white the shadow becomes a grey of 204.
    const QColor shadow(0, 0, 0, 0x33), light(255, 255, 255), dark(128, 128, 128), text(0, 0, 0);
    // A button over [l, r) x [t, b): shadow, face (when given), bevel.
    auto button = [&](QPainter& p, int l, int t, int r, int b, const QColor* face) {
        // With l = t = 96 and r = b = 105 this strip covers x 105 to 107 and y 99 to 108, and the
        // next one x 99 to 104 and y 103 to 108. They meet without overlapping, since a
        // translucent colour painted twice would come out darker.
        p.fillRect(r, t + 3, 3, b + 1 - t, shadow);
        // This strip starts two rows inside the button. The face or, without one, the bevel's two
        // bottom rows paint over that part, so the shadow has to be drawn first.
        p.fillRect(l + 3, b - 2, r - l - 3, 6, shadow);
        if (face)
            p.fillRect(l, t, r - l, b - t, *face);
        p.fillRect(l, t, 1, b - t, light);
        p.fillRect(l, t, r - l - 1, 1, light);
        p.fillRect(r - 1, t, 1, b - t, text);
        p.fillRect(l, b - 1, r - l, 1, text);
        p.fillRect(r - 2, t + 1, 1, b - t - 2, dark);
        p.fillRect(l + 1, b - 2, r - l - 2, 1, dark);
    };
    const QColor yellow(255, 255, 0);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(QPen(QColor(255, 0, 0), 2));
        p.drawPolyline(line.data(), int(line.size()));
        for (const QPoint& q : line)
            button(p, q.x() - 4, q.y() - 4, q.x() + 5, q.y() + 5, &yellow);
        for (size_t i = 0; i < scene.Waypoints.size(); ++i) {
            const QPoint q = px(scene.Waypoints[i]);
            p.drawImage(q.x() - 8, q.y() - 8, icons[i % 2]);
            // The 20-pixel frame leaves two pixels around the 16-pixel icon and the bevel is at
            // most two wide, so it does not touch the image. A face would cover the icon, hence
            // nullptr.
            button(p, q.x() - 10, q.y() - 10, q.x() + 10, q.y() + 10, nullptr);
        }
    }
}
BENCHMARK(BM_GpsQPainterSameButtons)->Unit(benchmark::kMillisecond);

} // namespace
