// The user map data layer: 10,000 filled polygons with holes (each an outer
// ring and a hole ring, 20,000 polygon objects in one collection) on a
// 1000 x 1000 bitmap, drawn normally, through triangle strips and through
// the keyed buffer, beside plain QPainter drawing of the same polygons,
// each with its hole, under the odd-even fill rule (goal: the normal method
// within 1.5x of QPainter).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <memory>
#include <vector>

#include "display/layers/B8RenderElementUMD.h"
#include "display/painters/QPolygonClipper.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"

namespace {

constexpr int kGrid = 100;     // 100 x 100 polygons
constexpr int kCell = 1000;    // decimetres
constexpr int kPixels = 1000;  // the bitmap's side
// Pixels per world unit: 1000 / (100 * 1000) = 0.01, so a cell is 10 pixels wide, an outer ring 9
// across and a hole 4.
constexpr double kScale = double(kPixels) / (kGrid * kCell);
constexpr int kOuterPoints = 16, kHolePoints = 8;

// Places n points at equal angles from the east point on; the sign of the angle sets the
// direction. The first point is not repeated at the end. For centre (500, 500) and radius 450 the
// 16-point ring starts at (950, 500) and reaches (500, 950) at k = 4.
std::vector<TPoint> Ring(double cx, double cy, double radius, int n, bool clockwise)
{
    std::vector<TPoint> ring;
    for (int k = 0; k < n; ++k) {
        const double a = (clockwise ? -1 : 1) * 2 * M_PI * k / n;
        ring.push_back({int32_t(std::lround(cx + radius * std::cos(a))), int32_t(std::lround(cy + radius * std::sin(a)))});
    }
    return ring;
}

// Every polygon: an outer ring counter-clockwise and its hole clockwise.
std::vector<std::vector<TPoint>> Rings()
{
    // Each outer ring is directly followed by its hole, an order the QPainter benchmark relies on
    // to pair them.
    std::vector<std::vector<TPoint>> rings;
    for (int i = 0; i < kGrid; ++i)
        for (int j = 0; j < kGrid; ++j) {
            const double cx = (i + 0.5) * kCell, cy = (j + 0.5) * kCell;
            rings.push_back(Ring(cx, cy, 0.45 * kCell, kOuterPoints, false));
            // The hole sits 50 units off centre and reaches 250 from it, well inside the outer
            // radius of 450, which in turn stays clear of the cell's edge at 500.
            rings.push_back(Ring(cx + 0.05 * kCell, cy, 0.2 * kCell, kHolePoints, true));
        }
    return rings;
}

// Sums the sizes first, since the block is allocated whole, then writes entries and points. A
// polygon with its hole takes (16 + 8) * 8 = 192 bytes, 1,920,000 in total.
TQMOBlock BlockOf(const std::vector<std::vector<TPoint>>& rings)
{
    int32_t data = 0;
    for (const auto& r : rings)
        data += int32_t(r.size()) * 8;
    TQMOBlock block(CalcMapDataBlockSize(int32_t(rings.size()), data));
    InitMapDataBlockForObjects(block.data(), kEmptyRect, int32_t(rings.size()), data, 0);
    uint8_t* area = GetMapDataArea(block.data());
    uint32_t offset = 0;
    for (size_t i = 0; i < rings.size(); ++i) {
        const auto& r = rings[i];
        // Outer rings and holes get the same kind, so the block tells them apart only by winding
        // and order. Entries count from 1: odd ones are outer rings, even ones holes.
        InitMapObjectEntry(GetMapObjectEntry(block.data(), int32_t(i + 1)), mokPolygon,
                           PointsWorldBounds(r.data(), int32_t(r.size())), int32_t(r.size() * 8), offset, 0);
        for (size_t k = 0; k < r.size(); ++k)
            WriteBlockPoint(area + offset, int32_t(k), r[k]);
        offset += uint32_t(r.size() * 8);
    }
    UpdateMapDataBlockBounds(block.data());
    return block;
}

// Members are built in declaration order, so the root, element and bitmap exist before the
// constructor body links them. Folder is borrowed from the tree under Root.
struct Scene {
    std::unique_ptr<TB8UserQMORoot> Root = NewItem<TB8UserQMORoot>();
    TB8UserQMOFolder* Folder = nullptr;
    std::unique_ptr<TB8RenderElementUMD> Element = NewItem<TB8RenderElementUMD>();
    platform::TBitmap32 Bitmap{kPixels, kPixels};
    TQMOPaintStruc PS;
    Scene()
    {
        // Supplies the function that creates the vector renderer before anything here draws.
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        TB8ControlerRenderData::Instance()->UserObjectsRoot = Root.get();
        // Both casts are unchecked, so the number given to AddChild must be one that yields the
        // type named in the cast.
        Folder = static_cast<TB8UserQMOFolder*>(Root->AddChild(9062));
        auto* shapes = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
        const TQMOBlock block = BlockOf(Rings());
        shapes->SetMapData(int32_t(block.size()), block.data());
        shapes->SetProjection(2, false);
        shapes->SetFillColor(0x3060C0);
        shapes->SetFillStyle(0);
        shapes->SetLineStyle(5);
        // The pixel rectangle has its top at 0, but the world rectangle has its top at 100,000 and
        // bottom at 0, because world y grows upwards.
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, kPixels, kPixels}, {0, kGrid * kCell, kGrid * kCell, 0},
                                 kScale, false, &Bitmap);
        // Has to match the number given to SetProjection above, so that view and shapes share one
        // projection.
        PS.ViewProjection = 2;
        Element->EnsurePrepared(true);
    }
    // The controller is shared and outlives the scene; clearing the pointer first keeps it from
    // referring to a root about to be destroyed.
    ~Scene() { TB8ControlerRenderData::Instance()->UserObjectsRoot = nullptr; }
};

void RunMethod(benchmark::State& state, uint8_t method)
{
    Scene s;
    // The method is set on the folder, not on the shapes object that holds the polygons.
    s.Folder->SetRenderMethod(method);
    for (auto _ : state) {
        // Clearing is part of the timed work, as the fill is in the QPainter benchmark, so the two
        // stay comparable.
        s.Bitmap.Clear(0xFFFFFFFF);
        benchmark::DoNotOptimize(s.Element->RenderWith(s.PS, true));
    }
    // Counts polygons with their holes, 10,000 a pass, rather than the 20,000 rings; the other
    // benchmarks count the same way.
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}

void BM_UserLayer10kHoles_Normal(benchmark::State& state) { RunMethod(state, drmNormal); }
void BM_UserLayer10kHoles_TriangleStrips(benchmark::State& state) { RunMethod(state, drmTriangulateHoles); }
void BM_UserLayer10kHoles_KeyedBuffer(benchmark::State& state) { RunMethod(state, drmBufferedPolygonHoles); }

// The clipper alone: the 20,000 rings of the view into triangle strips.
void BM_UserLayer10kHoles_StripsOnly(benchmark::State& state)
{
    // All rings become contours of one polygon, built once ahead of the loop. They stay in world
    // units, since nothing is drawn.
    TQClipPolygon polygon;
    for (const auto& ring : Rings()) {
        std::vector<TQClipVertex> contour;
        for (const TPoint& p : ring)
            contour.push_back({double(p.X), double(p.Y)});
        polygon.AddContour(std::move(contour), false);
    }
    TQTriangleStrips strips;
    for (auto _ : state) {
        PolygonToTriangleStrips(polygon, strips);
        benchmark::DoNotOptimize(strips.Strip.data());
    }
    // Read after the loop, from the strips of the last run.
    state.counters["triangles"] = double(TriangleStripsTriangleCount(strips));
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}

// The reference: each polygon with its hole as one path, odd-even fill,
// on the same kind of image, points already in pixels.
void BM_UserLayer10kHoles_QPainterOddEven(benchmark::State& state)
{
    const auto rings = Rings();
    std::vector<QPainterPath> paths;
    // Steps over outer ring and hole together; the paths are prepared here, so the loop times only
    // filling and drawing.
    for (size_t i = 0; i + 1 < rings.size(); i += 2) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (size_t r = i; r <= i + 1; ++r) {
            QPolygonF poly;
            // Flips y, since image rows grow downwards: the world point (950, 500) lands at (9.5,
            // 995).
            for (const TPoint& p : rings[r])
                poly << QPointF(p.X * kScale, kPixels - p.Y * kScale);
            path.addPolygon(poly);
            path.closeSubpath();
        }
        paths.push_back(path);
    }
    QImage image(kPixels, kPixels, QImage::Format_ARGB32);
    for (auto _ : state) {
        image.fill(0xFFFFFFFF);
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        // The same three bytes as the layer's fill colour 0x3060C0, in reverse order.
        painter.setBrush(QColor(0xC0, 0x60, 0x30));
        for (const QPainterPath& path : paths)
            painter.drawPath(path);
        // Ends painting before the pixels are accessed, so the drawing is complete by then.
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}

BENCHMARK(BM_UserLayer10kHoles_Normal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserLayer10kHoles_TriangleStrips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserLayer10kHoles_KeyedBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserLayer10kHoles_StripsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UserLayer10kHoles_QPainterOddEven)->Unit(benchmark::kMillisecond);

} // namespace
