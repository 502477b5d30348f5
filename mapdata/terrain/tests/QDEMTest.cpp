#include "mapdata/terrain/QOptimizedDEM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <unistd.h>

#include "foundation/base/QMath.h"
#include "mapdata/terrain/tests/support/GdalTools.h"
#include "mapdata/terrain/tests/support/QdemBuilder.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"

using namespace qdemtest;

namespace {

struct DemFile {
    ScratchFolder dir;
    std::string path;
    explicit DemFile(const std::vector<uint8_t>& bytes, const std::string& name = "model.qdem")
        : path(dir.File(name)) {
        EXPECT_TRUE(WriteBytes(path, bytes));
    }
};

// Random points inside a rectangle that lie on no cell boundary of the grid
// (there GDAL and the model may take different sides).
std::vector<TPoint> InnerPoints(const QdemGrid& g, int count, uint32_t seed) {
    std::mt19937 gen(seed);
    const TRect e = g.Extent();
    std::uniform_int_distribution<int32_t> xs(e.Left + 1, e.Right - 1), ys(e.Bottom + 1, e.Top - 1);
    std::vector<TPoint> points;
    while (static_cast<int>(points.size()) < count) {
        const TPoint p{xs(gen), ys(gen)};
        if ((p.X - g.OriginX) % g.CellSize == 0 || (p.Y - g.OriginY) % g.CellSize == 0) continue;
        points.push_back(p);
    }
    return points;
}

std::vector<std::pair<double, double>> AsPairs(const std::vector<TPoint>& points) {
    std::vector<std::pair<double, double>> out;
    for (const TPoint& p : points) out.emplace_back(p.X, p.Y);
    return out;
}

// The height a grid gives by the textbook rule: outside or on the far edges
// no data; the bilinear blend of the square's corners when all four have
// data and interpolation is asked; else the truncated mean of those that do.
int32_t PlainGridHeight(const QdemGrid& g, TPoint p, bool interpolate) {
    const int64_t dx = int64_t(p.X) - g.OriginX, dy = int64_t(p.Y) - g.OriginY;
    const int64_t c = dx / g.CellSize, r = dy / g.CellSize;
    if (c < 0 || r < 0 || c >= g.Columns || r >= g.Rows) return g.NoData;
    int32_t v[4];
    const int64_t cs[4] = {c, c + 1, c, c + 1}, rs[4] = {r, r, r + 1, r + 1};
    int n = 0, sum = 0;
    for (int i = 0; i < 4; ++i) {
        v[i] = cs[i] < g.Columns && rs[i] < g.Rows ? g.At(int32_t(cs[i]), int32_t(rs[i])) : g.NoData;
        if (v[i] != g.NoData) {
            ++n;
            sum += v[i];
        }
    }
    if (n == 0) return g.NoData;
    if (interpolate && n == 4) {
        const double fx = double(dx) / g.CellSize - double(c), fy = double(dy) / g.CellSize - double(r);
        const double bottom = v[0] + (v[1] - v[0]) * fx, top = v[2] + (v[3] - v[2]) * fx;
        return static_cast<int32_t>(std::nearbyint(bottom + (top - bottom) * fy));
    }
    return sum / n;
}

void Put32(std::vector<uint8_t>& b, int64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[static_cast<size_t>(at + i)] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const std::vector<uint8_t>& b, int64_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(b[static_cast<size_t>(at + i)]) << (8 * i);
    return v;
}

} // namespace

TEST(DEMFixture, BuilderWritesEveryBlockKind) {
    QdemLayout layout;
    BuildQdem(MakeTerrain().Model, &layout);
    EXPECT_GT(layout.BlockKinds[0], 0) << "constant blocks";
    EXPECT_GT(layout.BlockKinds[1], 0) << "one-byte blocks";
    EXPECT_GT(layout.BlockKinds[2], 0) << "two-byte blocks";
}

TEST(DEMHeights, CellHeightsMatchGdalOnBothLayers) {
    const Terrain t = MakeTerrain();
    DemFile f(BuildQdem(t.Model));
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    ASSERT_TRUE(dem.IsLoaded());
    ASSERT_EQ(dem.GetLayerCount(), 2);

    struct Case {
        int32_t size;
        const QdemGrid* grid;
        const char* name;
    } cases[] = {{100, &t.FineWhole, "fine.asc"}, {250, &t.Coarse, "coarse.asc"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string asc = f.dir.File(c.name);
        ASSERT_TRUE(WriteBytes(asc, AsciiGrid(*c.grid)));
        const std::vector<TPoint> points = InnerPoints(*c.grid, 1200, 11 + c.size);
        const auto gdal = GdalLocationValues(asc, AsPairs(points), true);
        ASSERT_EQ(gdal.size(), points.size());
        ASSERT_TRUE(dem.SelectDEMLayerByCellSize(c.size));
        int noData = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            ASSERT_TRUE(gdal[i].has_value()) << points[i].X << " " << points[i].Y;
            const int32_t ours = dem.GetHeight(points[i], false);
            EXPECT_EQ(ours, static_cast<int32_t>(*gdal[i])) << "at " << points[i].X << ", " << points[i].Y;
            noData += ours == -9999;
        }
        // Some points fall on no-data cells, which both report as -9999.
        EXPECT_GT(noData, 0);
    }
}

TEST(DEMHeights, InterpolationMatchesPlainBilinearPerGrid) {
    const Terrain t = MakeTerrain();
    DemFile f(BuildQdem(t.Model));
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    ASSERT_TRUE(dem.SelectDEMLayerByCellSize(100));
    const QdemGrid& left = t.Model.Layers[0].Grids[0];
    const QdemGrid& right = t.Model.Layers[0].Grids[1];
    int blended = 0;
    for (const TPoint& p : InnerPoints(t.FineWhole, 3000, 5)) {
        // The left area answers up to and including the shared edge.
        const QdemGrid& g = p.X <= left.Extent().Right ? left : right;
        int32_t want = PlainGridHeight(g, p, true);
        if (want == g.NoData) want = -9999;
        ASSERT_EQ(dem.GetHeight(p, true), want) << p.X << ", " << p.Y;
        blended += want != -9999 && want != g.At(int32_t((p.X - g.OriginX) / 100), int32_t((p.Y - g.OriginY) / 100));
    }
    EXPECT_GT(blended, 1000);
    // The grid's own answer without interpolation is the corner mean.
    TQOptimizedDEMFileProxy* grid = dem.GetLayer(0)->GetGrid(0);
    ASSERT_NE(grid, nullptr);
    for (const TPoint& p : InnerPoints(left, 500, 6)) ASSERT_EQ(grid->GetHeight(p, false), PlainGridHeight(left, p, false));
}

TEST(DEMHeights, EdgesOfTheGridAsTheRulesSay) {
    const Terrain t = MakeTerrain();
    DemFile f(BuildQdem(t.Model));
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    ASSERT_TRUE(dem.SelectDEMLayerByCellSize(100));
    const QdemGrid& left = t.Model.Layers[0].Grids[0];
    const QdemGrid& right = t.Model.Layers[0].Grids[1];
    const TRect e = right.Extent();
    TQOptimizedDEMFileProxy* grid = dem.GetLayer(0)->GetGrid(1);
    ASSERT_NE(grid, nullptr);
    const int32_t last = right.Columns - 1, top = right.Rows - 1;
    // The cells these rows read hold data in the fixture.
    for (int16_t v : {right.At(1, top), right.At(last, 40), right.At(last, 41), right.At(20, top),
                      right.At(21, top), left.At(left.Columns - 1, 0)})
        ASSERT_NE(v, -9999);
    struct Row {
        const char* what;
        TPoint p;
        bool interpolate;
        int32_t want;
    } rows[] = {
        // On the top or right edge the row or column equals the count: no data.
        {"top edge", {e.Left + 150, e.Top}, true, -9999},
        {"right edge", {e.Right, e.Bottom + 4050}, true, -9999},
        {"top right corner", {e.Right, e.Top}, true, -9999},
        // Reading the cell directly limits the row and column to the grid.
        {"top edge, cell read", {e.Left + 150, e.Top}, false, right.At(1, top)},
        {"right edge, cell read", {e.Right, e.Bottom + 4050}, false, right.At(last, 40)},
        // The last column has no right neighbours: the mean of the two left
        // corners, with or without interpolation.
        {"last column", {e.Right - 30, e.Bottom + 4030}, true, (right.At(last, 40) + right.At(last, 41)) / 2},
        {"last row", {e.Left + 2030, e.Top - 30}, true, (right.At(20, top) + right.At(21, top)) / 2},
        // The first area whose bounds hold the point answers, also on the
        // edge it shares with the next one.
        {"shared edge, cell read", {e.Left, e.Bottom + 50}, false, left.At(left.Columns - 1, 0)},
        {"shared edge, interpolated", {e.Left, e.Bottom + 50}, true, -9999},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(dem.GetHeight(r.p, r.interpolate), r.want);
    }
    // The grid itself, asked directly at its top edge, gives its own no-data.
    EXPECT_EQ(grid->GetHeight({e.Left + 150, e.Top}, false), -9999);
    // Outside the root's bounds: the model's no-data.
    EXPECT_EQ(dem.GetHeight({e.Right + 5000, e.Top}, false), -9999);
}

// A row read at once gives what the points give one by one, and reads as
// many cells: both layers, blocks of a power of two and not, rows and
// columns on every edge and outside, points out of order.
TEST(DEMHeights, RowsReadAtOnceEqualPointByPoint) {
    for (int32_t perBlock : {16, 12}) {
        const Terrain t = MakeTerrain(96, 80, perBlock);
        DemFile f(BuildQdem(t.Model));
        TQOptimizedAreasLayersDEM dem;
        ASSERT_TRUE(dem.Open(f.path));
        TRect root;
        dem.GetBounds(root);
        const TRect seam = t.Model.Layers[0].Grids[1].Extent();
        std::vector<int32_t> xs = {root.Left - 1, root.Left, root.Left + 1, seam.Left - 1, seam.Left, seam.Left + 1,
                                   root.Right - 1, root.Right, root.Right + 1, INT32_MIN, INT32_MAX};
        std::mt19937 gen(static_cast<uint32_t>(perBlock));
        std::uniform_int_distribution<int32_t> anyX(root.Left - 300, root.Right + 300);
        for (int i = 0; i < 300; ++i) xs.push_back(anyX(gen));
        std::vector<int32_t> ys = {root.Bottom - 1, root.Bottom, root.Top - 1, root.Top, root.Top + 1, INT32_MIN};
        for (int32_t y = root.Bottom - 150; y <= root.Top + 150; y += 37) ys.push_back(y);
        for (int32_t size : {100, 250}) {
            SCOPED_TRACE("blocks of " + std::to_string(perBlock) + ", cells of " + std::to_string(size));
            ASSERT_TRUE(dem.SelectDEMLayerByCellSize(size));
            for (int32_t y : ys) {
                std::vector<int32_t> row(xs.size(), 12345);
                const uint64_t before = dem.GetCellReadCount();
                dem.GetHeightsAlongRow(xs.data(), xs.size(), y, row.data());
                const uint64_t rowReads = dem.GetCellReadCount() - before;
                for (size_t i = 0; i < xs.size(); ++i)
                    ASSERT_EQ(row[i], dem.GetHeight(TPoint{xs[i], y}, false)) << xs[i] << ", " << y;
                EXPECT_EQ(rowReads, dem.GetCellReadCount() - before - rowReads) << y;
            }
        }
    }
}

// The point reader answers every point as GetHeight(point, false) does,
// whatever came before it: on and beside every cell, area and model edge,
// where an earlier area overlaps a later one on any side, where the root's
// bounds cut a layer (the root's no-data there, the layer's inside), in
// rows, columns, shuffled and in small random steps, on both layers.
TEST(DEMHeights, PointReaderAnswersAsPointByPoint) {
    const Terrain t = MakeTerrain(96, 80, 12);
    QdemModel overlapped;
    {
        // An earlier area (a window of a fine grid) inside a later coarse
        // one; the root bounds cut the layer.
        QdemLayer layer;
        layer.Grids = {t.Model.Layers[0].Grids[0], t.Coarse};
        const TRect w{kTerrainX + 1250, kTerrainY + 5130, kTerrainX + 3370, kTerrainY + 2510};
        layer.EntryBounds = {w, std::nullopt};
        layer.NoData = -500;
        overlapped.Layers = {layer};
        overlapped.Bounds = TRect{kTerrainX - 1000, kTerrainY + 7000, kTerrainX + 8888, kTerrainY + 100};
    }
    const QdemModel* models[] = {&t.Model, &overlapped};
    for (const QdemModel* model : models) {
        DemFile f(BuildQdem(*model));
        TQOptimizedAreasLayersDEM dem;
        ASSERT_TRUE(dem.Open(f.path));
        // Coordinates on, before and after every edge the model knows.
        std::vector<int32_t> xs = {INT32_MIN, INT32_MAX}, ys = {INT32_MIN, INT32_MAX};
        auto around = [](std::vector<int32_t>& v, int64_t edge) {
            for (int64_t d = -1; d <= 1; ++d)
                if (edge + d >= INT32_MIN && edge + d <= INT32_MAX) v.push_back(int32_t(edge + d));
        };
        auto rect = [&](const TRect& r) {
            around(xs, r.Left), around(xs, r.Right), around(ys, r.Bottom), around(ys, r.Top);
        };
        TRect root;
        dem.GetBounds(root);
        rect(root);
        for (const QdemLayer& l : model->Layers)
            for (size_t g = 0; g < l.Grids.size(); ++g) {
                const QdemGrid& grid = l.Grids[g];
                rect(g < l.EntryBounds.size() && l.EntryBounds[g] ? *l.EntryBounds[g] : grid.Extent());
                for (int32_t c = 0; c <= grid.Columns; c += 7) around(xs, grid.OriginX + int64_t(c) * grid.CellSize);
                for (int32_t r = 0; r <= grid.Rows; r += 5) around(ys, grid.OriginY + int64_t(r) * grid.CellSize);
            }
        std::vector<TPoint> grid;
        for (int32_t y : ys)
            for (int32_t x : xs) grid.push_back({x, y});
        std::vector<TPoint> columns;
        for (int32_t x : xs)
            for (int32_t y : ys) columns.push_back({x, y});
        std::mt19937 gen(7);
        std::vector<TPoint> shuffled = grid;
        std::shuffle(shuffled.begin(), shuffled.end(), gen);
        std::vector<TPoint> steps;
        std::uniform_int_distribution<int32_t> step(-60, 60);
        std::uniform_int_distribution<int32_t> startX(root.Left - 300, root.Right + 300),
            startY(root.Bottom - 300, root.Top + 300);
        for (int walk = 0; walk < 40; ++walk) {
            TPoint at{startX(gen), startY(gen)};
            for (int i = 0; i < 500; ++i) {
                at.X += step(gen);
                at.Y += step(gen);
                steps.push_back(at);
            }
        }
        const std::vector<TPoint>* walks[] = {&grid, &columns, &shuffled, &steps};
        for (int32_t size : {100, 250}) {
            ASSERT_TRUE(dem.SelectDEMLayerByCellSize(size));
            for (const std::vector<TPoint>* walk : walks) {
                SCOPED_TRACE("cells of " + std::to_string(size) + ", walk of " + std::to_string(walk->size()));
                TQDEMPointReader reader(dem);
                int heights = 0;
                for (const TPoint& p : *walk) {
                    const int32_t want = dem.GetHeight(p, false);
                    ASSERT_EQ(reader.Height(p), want) << p.X << ", " << p.Y;
                    heights += want != -9999 && want != -500;
                }
                EXPECT_GT(heights, int(walk->size() / 10));
            }
        }
    }
}

// The cell a direct read gives by the grid rule: the truncated quotient,
// limited to the grid (so a point on the top or right edge reads the last
// row or column); the model's no-data for the grid's.
int32_t RowWalkCellRead(const QdemGrid& g, TPoint p) {
    const int64_t c = std::clamp<int64_t>((int64_t(p.X) - g.OriginX) / g.CellSize, 0, g.Columns - 1);
    const int64_t r = std::clamp<int64_t>((int64_t(p.Y) - g.OriginY) / g.CellSize, 0, g.Rows - 1);
    const int16_t v = g.At(int32_t(c), int32_t(r));
    return v == g.NoData ? -9999 : v;
}

// Direct reads walked along rows, as a fill or a profile asks them, give
// the cell under each point: across block edges, the seam of the two fine
// areas (the left one answers on it), the last row and column, no-data
// cells, past the fine layer's end and outside the model; and the same
// rows again after the layer changes and after the file is closed.
TEST(DEMHeights, RowWalksAnswerTheCellUnderEachPoint) {
    const Terrain t = MakeTerrain();
    DemFile f(BuildQdem(t.Model));
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    TRect root;
    dem.GetBounds(root);
    const QdemGrid& left = t.Model.Layers[0].Grids[0];
    const QdemGrid& right = t.Model.Layers[0].Grids[1];
    auto inside = [](const TRect& r, TPoint p) {
        return r.Left <= p.X && p.X <= r.Right && r.Bottom <= p.Y && p.Y <= r.Top;
    };
    auto want = [&](int32_t size, TPoint p) -> int32_t {
        if (!inside(root, p)) return -9999;
        if (size == 250) return RowWalkCellRead(t.Coarse, p);
        if (inside(left.Extent(), p)) return RowWalkCellRead(left, p);
        return inside(right.Extent(), p) ? RowWalkCellRead(right, p) : -9999;
    };
    // Rows below, on and above the model's edges, on both sides of a block
    // edge (16 fine cells), through the sea and the no-data blocks, the
    // hills and the holes of the mountains, and on the last fine row.
    const int32_t ys[] = {root.Bottom - 1, root.Bottom, root.Bottom + 50, root.Bottom + 1599, root.Bottom + 1600,
                          root.Bottom + 3350, root.Bottom + 5555, root.Top - 1, root.Top, root.Top + 1};
    int kinds[4] = {}; // sea, no data, hills, mountains
    for (int32_t y : ys)
        for (int32_t size : {100, 250, 100}) {
            ASSERT_TRUE(dem.SelectDEMLayerByCellSize(size));
            for (int32_t x = root.Left - 100; x <= root.Right + 100; x += 25) {
                const TPoint p{x, y};
                const int32_t w = want(size, p);
                ASSERT_EQ(dem.GetHeight(p, false), w) << "cells of " << size << " at " << x << ", " << y;
                if (size == 100 && inside(root, p))
                    ++kinds[w == 0 ? 0 : w == -9999 ? 1 : w < 400 ? 2 : 3];
            }
        }
    for (int k : kinds) EXPECT_GT(k, 10);
    // A point on a constant block, read again after closing: the grid reads
    // nothing from a closed file, so the model has no height there.
    const TPoint sea{root.Left + 50, root.Bottom + 50};
    ASSERT_EQ(dem.GetHeight(sea, false), 0);
    ASSERT_EQ(dem.GetHeight({sea.X + 100, sea.Y}, false), 0);
    dem.Close();
    EXPECT_EQ(dem.GetHeight(sea, false), -9999);
}

TEST(DEMHeights, ConstantBlockAnswersWithoutReadingTheFile) {
    QdemGrid g;
    g.OriginX = 1000;
    g.OriginY = 2000;
    g.RowsPerBlock = g.ColumnsPerBlock = 8;
    g.Resize(16, 16, 250);
    for (int32_t r = 8; r < 16; ++r)
        for (int32_t c = 0; c < 16; ++c) g.At(c, r) = static_cast<int16_t>(300 + c + r);
    QdemModel m;
    QdemLayer layer;
    layer.Grids.push_back(g);
    m.Layers.push_back(layer);
    QdemLayout layout;
    DemFile f(BuildQdem(m, &layout));
    ASSERT_EQ(layout.BlockKinds[0], 2);
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    const uint64_t before = dem.GetCellReadCount();
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 16; ++c) ASSERT_EQ(dem.GetHeight({1000 + c * 100 + 50, 2000 + r * 100 + 50}, false), 250);
    EXPECT_EQ(dem.GetCellReadCount(), before);
    EXPECT_EQ(dem.GetHeight({1000 + 350, 2000 + 950}, false), 312);
    EXPECT_EQ(dem.GetCellReadCount(), before + 1);
}

TEST(DEMLayers, LayerChoiceTable) {
    // Layers are tiny grids whose cell sizes give the wanted means.
    auto model = [](std::vector<std::vector<int32_t>> layers) {
        QdemModel m;
        for (const auto& sizes : layers) {
            QdemLayer l;
            for (int32_t s : sizes) {
                QdemGrid g;
                g.CellSize = s;
                g.OriginX = 0;
                g.OriginY = 0;
                g.RowsPerBlock = g.ColumnsPerBlock = 2;
                g.Resize(2, 2, static_cast<int16_t>(s));
                l.Grids.push_back(g);
            }
            m.Layers.push_back(l);
        }
        return m;
    };
    struct Row {
        const char* what;
        std::vector<std::vector<int32_t>> layers;
        int32_t request;
        double wantMean;
        int wantIndex;
    } rows[] = {
        {"finer below", {{100}, {250}}, 200, 100, 0},
        {"all coarser", {{100}, {250}}, 50, 100, 0},
        {"coarse fits", {{100}, {250}}, 300, 250, 1},
        {"exact fine", {{100}, {250}}, 100, 100, 0},
        {"exact coarse", {{100}, {250}}, 250, 250, 1},
        {"far above", {{100}, {250}}, 5000, 250, 1},
        {"order reversed, 200", {{250}, {100}}, 200, 100, 1},
        {"order reversed, 50", {{250}, {100}}, 50, 100, 1},
        {"order reversed, 300", {{250}, {100}}, 300, 250, 0},
        {"closest above of two", {{500}, {250}, {1000}}, 200, 250, 1},
        {"first of equals", {{100}, {250}, {100}}, 150, 100, 0},
        {"mean of grids", {{100, 300}, {150}}, 190, 150, 1},
        {"mean rounds", {{100, 301}}, 200, 200.5, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DemFile f(BuildQdem(model(r.layers)));
        TQOptimizedAreasLayersDEM dem;
        ASSERT_TRUE(dem.Open(f.path));
        ASSERT_TRUE(dem.SelectDEMLayerByCellSize(r.request));
        EXPECT_EQ(dem.GetCurrentLayer(), dem.GetLayer(r.wantIndex));
        EXPECT_DOUBLE_EQ(dem.GetCurrentLayer()->GetMeanCellSize(), r.wantMean);
    }
    DemFile f(BuildQdem(model({{100}, {250}})));
    TQOptimizedAreasLayersDEM dem;
    EXPECT_FALSE(dem.SelectDEMLayerByCellSize(100)) << "no layers before opening";
    EXPECT_EQ(dem.GetCoarsestCellSize(), 1000);
    ASSERT_TRUE(dem.Open(f.path));
    EXPECT_EQ(dem.GetCoarsestCellSize(), 250);
    // The chosen layer answers; Clear forgets it.
    ASSERT_TRUE(dem.SelectDEMLayerByCellSize(300));
    EXPECT_EQ(dem.GetHeight({50, 50}, false), 250);
    dem.Clear();
    EXPECT_EQ(dem.GetCurrentLayer(), nullptr);
}

TEST(DEMOpen, OpenCloseAndSummaries) {
    const Terrain t = MakeTerrain();
    DemFile f(BuildQdem(t.Model));
    TQOptimizedAreasLayersDEM dem;
    EXPECT_FALSE(dem.IsLoaded());
    EXPECT_FALSE(dem.Open(f.dir.File("missing.qdem")));
    ASSERT_TRUE(dem.Open(f.path));
    EXPECT_TRUE(dem.Open(f.dir.File("missing.qdem"))) << "already attached";
    const TPoint p{kTerrainX + 5050, kTerrainY + 5050};
    const int32_t h = dem.GetHeight(p, false);
    EXPECT_NE(h, -9999);
    dem.Close();
    EXPECT_FALSE(dem.IsLoaded());
    EXPECT_EQ(dem.GetHeight(p, false), -9999) << "no file, no cells";
    ASSERT_TRUE(dem.Open(f.path));
    EXPECT_EQ(dem.GetHeight(p, false), h);

    TQStringList root;
    dem.DEMSummary(root);
    EXPECT_EQ(root, TQStringList{"TQOptimizedAreasLayersDEM.DEMSummary not implemented"});
    TQStringList lines;
    dem.GetLayer(0)->GetGrid(0)->DEMSummary(lines);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "DEM Projection Code: 2");
    EXPECT_EQ(lines[1], "DEM No Data Value: -9999");
    EXPECT_EQ(lines[4].substr(0, 7), "Width: ");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 5), "480km") << lines[4];
    EXPECT_EQ(lines[5].substr(lines[5].size() - 5), "800km") << lines[5];
    int32_t lo = 0, hi = 0, holes = 0;
    ASSERT_TRUE(dem.GetLayer(0)->GetGrid(0)->GetStatistics(lo, hi, holes));
    EXPECT_EQ(lines[6], "Lowest Value: " + std::to_string(lo));
    EXPECT_EQ(lines[8], "No Values: " + std::to_string(holes));
    EXPECT_EQ(lo, 0);
    EXPECT_GT(holes, 16 * 16 - 1);
    EXPECT_EQ(lines[9], "Cell Size: 100");
    EXPECT_EQ(lines[10], "Columns: 48");
    EXPECT_EQ(lines[11], "Rows: 80");
}

TEST(DEMOpen, StoredCellsBaseDefaultsAndAssign) {
    TQStoredCellsDEM empty;
    EXPECT_EQ(empty.GetCellSize(), 0);
    EXPECT_EQ(empty.GetRows(), 0);
    EXPECT_EQ(empty.GetProjectionCode(), -1);
    EXPECT_EQ(empty.GetNoDataValue(), -32768);
    EXPECT_EQ(empty.GetCell(0, 0), -32768);
    EXPECT_EQ(empty.GetHeight({0, 0}, true), -32768);
    int32_t a, b, c;
    EXPECT_FALSE(empty.GetStatistics(a, b, c));

    const Terrain t = MakeTerrain();
    DemFile f(BuildQdem(t.Model));
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    TQStoredCellsDEM copy;
    copy.AssignFrom(*dem.GetLayer(1)->GetGrid(0));
    TRect bounds;
    copy.GetBounds(bounds);
    EXPECT_EQ(bounds, t.Coarse.Extent());
    EXPECT_EQ(copy.GetCellSize(), 250);
    EXPECT_EQ(copy.GetColumns(), t.Coarse.Columns);
    EXPECT_EQ(copy.GetNoDataValue(), -9999);
    EXPECT_EQ(copy.GetProjectionCode(), 2);
}

// --- Damaged files ------------------------------------------------------------

namespace {

// A small two-layer model: every prefix of it is opened in the tests below.
// It holds sea, no data, hills and mountains in both layers.
Terrain SmallTerrain() { return MakeTerrain(40, 36, 8); }

std::vector<TPoint> ProbePoints() {
    std::vector<TPoint> points;
    for (int32_t y = kTerrainY + 37; y < kTerrainY + 3600; y += 437)
        for (int32_t x = kTerrainX + 41; x < kTerrainX + 4000; x += 451) points.push_back({x, y});
    return points;
}

} // namespace

TEST(DEMDamaged, EveryTruncatedPrefixIsRefusedOrAnswersTruly) {
    const Terrain t = SmallTerrain();
    const std::vector<uint8_t> full = BuildQdem(t.Model);
    ScratchFolder dir;
    const std::string whole = dir.File("whole.qdem");
    ASSERT_TRUE(WriteBytes(whole, full));
    TQOptimizedAreasLayersDEM reference;
    ASSERT_TRUE(reference.Open(whole));
    const std::vector<TPoint> probes = ProbePoints();

    const std::string path = dir.File("cut.qdem");
    int opened = 0;
    ASSERT_TRUE(WriteBytes(path, full));
    // Shortest last: each step cuts the same file one byte shorter.
    for (size_t n = full.size(); n-- > 0;) {
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(n)), 0);
        TQOptimizedAreasLayersDEM dem;
        const bool ok = dem.Open(path);
        ASSERT_EQ(ok, dem.IsLoaded()) << n;
        if (!ok) {
            for (const TPoint& p : probes) ASSERT_EQ(dem.GetHeight(p, true), -9999);
            continue;
        }
        ++opened;
        for (int32_t size : {100, 250}) {
            ASSERT_TRUE(dem.SelectDEMLayerByCellSize(size));
            ASSERT_TRUE(reference.SelectDEMLayerByCellSize(RoundNearest(dem.GetCurrentLayer()->GetMeanCellSize())));
            for (const TPoint& p : probes)
                for (bool interpolate : {false, true}) {
                    const int32_t got = dem.GetHeight(p, interpolate);
                    if (got != -9999) {
                        ASSERT_EQ(got, reference.GetHeight(p, interpolate)) << n;
                    }
                }
        }
    }
    // Prefixes that hold the whole first layer open with it alone.
    EXPECT_GT(opened, 0);
}

TEST(DEMDamaged, DamagedHeadersClearTheirLevel) {
    const Terrain t = SmallTerrain();
    QdemLayout layout;
    const std::vector<uint8_t> good = BuildQdem(t.Model, &layout);
    const int64_t root = 0, layer0 = layout.LayerOffsets[0], grid0 = layout.GridOffsets[0][0];
    const int64_t fileSize = static_cast<int64_t>(good.size());
    using Edit = std::function<void(std::vector<uint8_t>&)>;
    auto set = [](int64_t at, uint32_t v) -> Edit { return [=](std::vector<uint8_t>& b) { Put32(b, at, v); }; };
    // What survives: the whole model, one layer, the first layer's other grid only, nothing.
    enum Survives { None, CoarseOnly, RightGridOnly };
    struct Row {
        const char* what;
        Edit edit;
        Survives survives;
    } rows[] = {
        {"root magic of an area layer", set(root, kDEMAreaLayerMagic), None},
        {"root version 1", set(root + 4, 1), None},
        {"root without entries", set(root + 28, 0), None},
        {"root entry count past the file", set(root + 28, 0x7FFFFFFF), None},
        {"root entry count negative", set(root + 28, 0x80000000u), None},
        {"layer offset past the file", set(root + 40 + 16, uint32_t(fileSize + 10)), CoarseOnly},
        {"layer magic of a grid", set(layer0, kDEMGridMagic), CoarseOnly},
        {"layer version 1", set(layer0 + 4, 1), CoarseOnly},
        {"layer entry count past the file", set(layer0 + 28, 0x10000000), CoarseOnly},
        {"grid offset past the file", set(layer0 + 40 + 16, uint32_t(fileSize)), RightGridOnly},
        {"grid magic", set(grid0, kDEMRootMagic), RightGridOnly},
        {"grid version 1", set(grid0 + 4, 1), RightGridOnly},
        {"rows 0", set(grid0 + 36, 0), RightGridOnly},
        {"columns negative", set(grid0 + 40, uint32_t(-8)), RightGridOnly},
        {"cell size 0", set(grid0 + 44, 0), RightGridOnly},
        {"cell size negative", set(grid0 + 44, uint32_t(-100)), RightGridOnly},
        {"block rows 0", set(grid0 + 52, 0), RightGridOnly},
        {"block columns 0", set(grid0 + 56, 0), RightGridOnly},
        {"rows per block 0", set(grid0 + 60, 0), RightGridOnly},
        {"columns per block 0", set(grid0 + 64, 0), RightGridOnly},
        {"blocks short of the rows", set(grid0 + 36, Get32(good, grid0 + 52) * Get32(good, grid0 + 60) + 1),
         RightGridOnly},
        {"blocks short of the columns", set(grid0 + 40, Get32(good, grid0 + 56) * Get32(good, grid0 + 64) + 1),
         RightGridOnly},
        {"cell index past the file", set(grid0 + 52, 0x40000000), RightGridOnly},
        {"block offset past the file",
         [&](std::vector<uint8_t>& b) {
             // The last block of the grid, which has cells.
             const int64_t blocks = int64_t(b[size_t(grid0 + 52)]) * b[size_t(grid0 + 56)];
             const int64_t e = grid0 + 72 + 12 * (blocks - 1);
             ASSERT_NE(b[size_t(e)], 0);
             Put32(b, e + 4, uint32_t(fileSize));
         },
         RightGridOnly},
        {"unknown block kind",
         [&](std::vector<uint8_t>& b) { b[size_t(grid0 + 72)] = 7; }, RightGridOnly},
    };
    ScratchFolder dir;
    TQOptimizedAreasLayersDEM reference;
    const std::string whole = dir.File("whole.qdem");
    ASSERT_TRUE(WriteBytes(whole, good));
    ASSERT_TRUE(reference.Open(whole));
    EXPECT_FALSE(reference.IsPartlyRead());
    const QdemGrid& left = t.Model.Layers[0].Grids[0];
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> bytes = good;
        r.edit(bytes);
        const std::string path = dir.File("damaged.qdem");
        ASSERT_TRUE(WriteBytes(path, bytes));
        TQOptimizedAreasLayersDEM dem;
        const bool ok = dem.Open(path);
        EXPECT_EQ(ok, r.survives != None);
        EXPECT_EQ(ok, dem.IsLoaded());
        // A model that opens without a part knows it, and where.
        EXPECT_EQ(dem.IsPartlyRead(), r.survives != None);
        if (r.survives == RightGridOnly) ASSERT_TRUE(dem.SelectDEMLayerByCellSize(100));
        for (const TPoint& p : ProbePoints())
            ASSERT_EQ(dem.UnreadAt(p), r.survives == RightGridOnly && p.X < left.Extent().Right);
        for (const TPoint& p : ProbePoints())
            for (bool interpolate : {false, true}) {
                const int32_t got = dem.GetHeight(p, interpolate);
                if (r.survives == None) {
                    ASSERT_EQ(got, -9999);
                } else if (r.survives == CoarseOnly) {
                    ASSERT_EQ(dem.GetLayerCount(), 1);
                    ASSERT_DOUBLE_EQ(dem.GetLayer(0)->GetMeanCellSize(), 250);
                } else {
                    ASSERT_EQ(dem.GetLayerCount(), 2);
                    ASSERT_TRUE(reference.SelectDEMLayerByCellSize(100));
                    ASSERT_TRUE(dem.SelectDEMLayerByCellSize(100));
                    EXPECT_EQ(dem.GetLayer(0)->GetEntries()[0].Valid, 0);
                    // The damaged area answers nothing; the other answers truly.
                    if (p.X < left.Extent().Right)
                        ASSERT_EQ(got, -9999);
                    else
                        ASSERT_EQ(got, reference.GetHeight(p, interpolate));
                }
            }
    }
}

// Every root line names one layer and every layer line one grid: the layer
// and the grid are opened once and shared, so the opening is as small as
// the file, and every line answers the grid's heights.
TEST(DEMDamaged, LinesNamingOneOffsetShareWhatTheyName) {
    using namespace qdem_detail;
    QdemGrid g;
    g.Resize(32, 32);
    for (int32_t r = 0; r < 32; ++r)
        for (int32_t c = 0; c < 32; ++c) g.At(c, r) = static_cast<int16_t>(r * 40 + c);
    constexpr int32_t kLines = 400;
    const TRect e = g.Extent();
    std::vector<uint8_t> b(40 + 32 * kLines);
    LevelHeader(b, 0, kDEMRootMagic, 2, e, kLines, -9999);
    const size_t layer = b.size();
    b.resize(layer + 40 + 32 * kLines);
    LevelHeader(b, layer, kDEMAreaLayerMagic, 2, e, kLines, -9999);
    const size_t grid = b.size();
    AppendGrid(b, g, nullptr);
    for (int32_t i = 0; i < kLines; ++i) {
        TableEntry(b, 40 + 32 * size_t(i), e, static_cast<uint32_t>(layer));
        TableEntry(b, layer + 40 + 32 * size_t(i), e, static_cast<uint32_t>(grid - layer));
    }
    DemFile f(b);
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    ASSERT_EQ(dem.GetLayerCount(), kLines);
    TQOptimizedAreasLayerDEM* first = dem.GetLayer(0);
    TQOptimizedDEMFileProxy* shared = first->GetGrid(0);
    ASSERT_NE(shared, nullptr);
    for (int i = 0; i < kLines; ++i) {
        ASSERT_EQ(dem.GetLayer(i), first);
        ASSERT_EQ(first->GetGrid(size_t(i)), shared);
    }
    EXPECT_EQ(dem.GetHeight(TPoint{g.OriginX + 5 * 100 + 50, g.OriginY + 7 * 100 + 50}, false), 7 * 40 + 5);
}

// A file whose root lines all name one layer and whose layer lines all name
// one grid over one area: a layer choice looks at each distinct layer once
// and a height looks at the one distinct area, however many lines repeat them;
// a point outside every area looks at none.
TEST(DEMDamaged, RepeatedLinesCostOneLookEach) {
    using namespace qdem_detail;
    QdemGrid g;
    g.Resize(8, 8);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c) g.At(c, r) = static_cast<int16_t>(r * 10 + c);
    constexpr int32_t kLines = 2000;
    const TRect e = g.Extent();
    // The root bounds reach far beyond the one area.
    const TRect wide{e.Left - 100000, e.Top + 100000, e.Right + 100000, e.Bottom - 100000};
    std::vector<uint8_t> b(40 + 32 * kLines);
    LevelHeader(b, 0, kDEMRootMagic, 2, wide, kLines, -9999);
    const size_t layer = b.size();
    b.resize(layer + 40 + 32 * kLines);
    LevelHeader(b, layer, kDEMAreaLayerMagic, 2, wide, kLines, -9999);
    const size_t grid = b.size();
    AppendGrid(b, g, nullptr);
    for (int32_t i = 0; i < kLines; ++i) {
        TableEntry(b, 40 + 32 * size_t(i), e, static_cast<uint32_t>(layer));
        TableEntry(b, layer + 40 + 32 * size_t(i), e, static_cast<uint32_t>(grid - layer));
    }
    DemFile f(b);
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(f.path));
    constexpr int kCalls = 100;
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_TRUE(dem.SelectDEMLayerByCellSize(50 + i));
        ASSERT_EQ(dem.GetCoarsestCellSize(), 100);
    }
    EXPECT_EQ(dem.GetLayerVisitCount(), uint64_t(2 * kCalls));
    const TQOptimizedAreasLayerDEM* l = dem.GetCurrentLayer();
    struct Probe {
        TPoint point;
        int32_t height;
        uint64_t visits; // table entries looked at
    };
    const Probe probes[] = {
        {{e.Left + 250, e.Bottom + 350}, 32, 1},
        {{e.Left, e.Bottom}, 0, 1},
        {{e.Right - 1, e.Top - 1}, 77, 1},
        {{e.Left - 1, e.Bottom + 50}, -9999, 0},
        {{e.Right + 50000, e.Top + 50000}, -9999, 0},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(testing::Message() << p.point.X << "," << p.point.Y);
        const uint64_t before = l->GetEntryVisitCount();
        EXPECT_EQ(dem.GetHeight(p.point, false), p.height);
        EXPECT_EQ(l->GetEntryVisitCount() - before, p.visits);
    }
    // A row across the whole model: one area begun, not one per line.
    std::vector<int32_t> xs, heights(64);
    for (int i = 0; i < 64; ++i) xs.push_back(wide.Left + i * ((wide.Right - wide.Left) / 63));
    const uint64_t before = l->GetEntryVisitCount();
    dem.GetHeightsAlongRow(xs.data(), xs.size(), e.Bottom + 50, heights.data());
    EXPECT_EQ(l->GetEntryVisitCount() - before, 1u);
    const uint64_t outside = l->GetEntryVisitCount();
    dem.GetHeightsAlongRow(xs.data(), xs.size(), e.Top + 5000, heights.data());
    EXPECT_EQ(l->GetEntryVisitCount(), outside);
    EXPECT_EQ(heights.front(), -9999);
}

// Each header, table and index read while opening is taken from a budget
// as large as the file: a grid the budget does not cover is not opened.
TEST(DEMDamaged, OpeningReadsNoMoreThanTheBudget) {
    QdemGrid g;
    g.Resize(32, 32, 7);
    QdemModel m;
    m.Layers.push_back(QdemLayer{{g}, {}, {}, -9999});
    QdemLayout layout;
    DemFile f(BuildQdem(m, &layout));
    TQDEMFile file;
    ASSERT_TRUE(file.Open(f.path));
    const int64_t need = kDEMGridHeaderSize + 4 * kDEMIndexEntrySize; // 2 x 2 blocks
    for (int64_t budget : {int64_t(0), int64_t(kDEMGridHeaderSize), need - 1, need}) {
        SCOPED_TRACE(budget);
        TQDEMOpenShare share;
        share.Budget = budget;
        TQOptimizedDEMFileProxy grid;
        EXPECT_EQ(grid.OpenAt(&file, layout.GridOffsets[0][0], &share), budget == need);
        if (budget == need) {
            EXPECT_EQ(share.Budget, 0);
        }
    }
}
