#include "mapdata/terrain/QRenderShading.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/tests/support/GdalTools.h"
#include "mapdata/terrain/tests/support/QdemBuilder.h"
#include "mapdata/coords/tests/support/ProductProjection.h"

using namespace qdemtest;

namespace {

constexpr int32_t kOX = 16000000, kOY = 58000000;

// A manager that reads a file of the test's choosing.
class TestShading : public TQRenderShadingManager {
public:
    explicit TestShading(std::string file) : File(std::move(file)) {}
    std::string GetDEMFileName() override { return File; }
    std::string File;
};

// A 40 x 40 grid of cell size 100 whose heights come from f(column, row).
QdemGrid Grid(const std::function<int(int, int)>& f, int32_t cellSize = 100, int32_t cells = 40) {
    QdemGrid g;
    g.OriginX = kOX;
    g.OriginY = kOY;
    g.CellSize = cellSize;
    g.RowsPerBlock = g.ColumnsPerBlock = 8;
    g.Resize(cells, cells);
    for (int32_t r = 0; r < cells; ++r)
        for (int32_t c = 0; c < cells; ++c) g.At(c, r) = static_cast<int16_t>(f(c, r));
    return g;
}

QdemModel Model(std::vector<QdemGrid> layers) {
    QdemModel m;
    for (auto& g : layers) {
        QdemLayer l;
        l.Grids.push_back(std::move(g));
        m.Layers.push_back(std::move(l));
    }
    return m;
}

// The view the shading cases draw: 24 x 24 pixels of 100 dm, its lower left
// corner five cells in from the grid's; pixel (x, y) samples cell
// (5 + x, 29 - y).
const TRect kView{kOX + 500, kOY + 2900, kOX + 2900, kOY + 500};
const TPoint kOrigin{kOX + 500, kOY + 500};
constexpr int32_t kPixels = 24;

struct Scene {
    ScratchFolder dir;
    std::string file;
    TestShading shading;
    explicit Scene(const QdemModel& m) : file(dir.File("TMBrakon.qdem")), shading(file) {
        EXPECT_TRUE(WriteBytes(file, BuildQdem(m)));
    }
    bool Shadow(TQShadingDirection d, uint8_t intensity) {
        return shading.RenderLinearShadow(kView, kPixels, sqHigh, intensity, d, 100.0, kOrigin, kPixels);
    }
    bool Colours(uint8_t opacity) {
        return shading.RenderHeightColors(kView, kPixels, sqHigh, opacity, 100.0, kOrigin, kPixels);
    }
};

uint8_t Alpha(uint32_t p) { return static_cast<uint8_t>(p >> 24); }
bool Black(uint32_t p) { return (p & 0xFFFFFF) == 0; }

} // namespace

TEST(Shading, FlatGroundAndNoDirectionAreTransparent) {
    {
        Scene s(Model({Grid([](int, int) { return 420; })}));
        ASSERT_TRUE(s.Shadow(sdTopLeft, 255));
        const TQShadingPicture& pic = s.shading.GetPicture();
        ASSERT_EQ(pic.Width, kPixels);
        ASSERT_EQ(pic.Height, kPixels);
        for (uint32_t p : pic.Pixels) ASSERT_EQ(Alpha(p), 0);
    }
    Scene s(Model({Grid([](int c, int r) { return 100 + 13 * c + 7 * r; })}));
    ASSERT_TRUE(s.Shadow(sdNone, 255));
    for (uint32_t p : s.shading.GetPicture().Pixels) ASSERT_EQ(Alpha(p), 0);
    ASSERT_TRUE(s.Shadow(sdTop, 255));
    EXPECT_GT(Alpha(s.shading.GetPicture().Pixel(3, 3)), 0);
}

TEST(Shading, HeightColourBands) {
    // Each cell of a row of blocks holds one of the heights below.
    const int heights[] = {600, 0, -40, 1, 300, 599, 1199, 1200, 1799, 1800, 2399, 2400, 3100};
    auto blend = [](int r1, int g1, int b1, int r2, int g2, int b2, double f) {
        auto ch = [f](int x, int y) { return x + static_cast<int>(std::trunc((y - x) * f)); };
        return std::array<int, 3>{ch(r1, r2), ch(g1, g2), ch(b1, b2)};
    };
    auto want = [&](int h) -> std::array<int, 3> {
        if (h < 600) return blend(186, 227, 89, 54, 66, 26, h / 600.0);
        if (h < 1200) return blend(54, 66, 26, 245, 198, 96, (h - 600) / 600.0);
        if (h < 1800) return blend(245, 198, 96, 82, 66, 32, (h - 1200) / 600.0);
        if (h < 2400) return blend(82, 66, 32, 255, 255, 255, (h - 1800) / 600.0);
        return {255, 255, 255};
    };
    Scene s(Model({Grid([&](int c, int) { return heights[c % 13]; })}));
    ASSERT_TRUE(s.Colours(170));
    const TQShadingPicture& pic = s.shading.GetPicture();
    for (int x = 0; x < kPixels; ++x) {
        const int h = heights[(5 + x) % 13];
        const uint32_t p = pic.Pixel(x, 4);
        SCOPED_TRACE(h);
        if (h <= 0) {
            EXPECT_EQ(p, 0u);
            continue;
        }
        const auto rgb = want(h);
        EXPECT_EQ(p, 170u << 24 | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]));
    }
    // 600 is exactly the second band's start colour.
    Scene flat(Model({Grid([](int, int) { return 600; })}));
    ASSERT_TRUE(flat.Colours(99));
    for (uint32_t p : flat.shading.GetPicture().Pixels) ASSERT_EQ(p, 99u << 24 | 54u << 16 | 66u << 8 | 26u);
}

TEST(Shading, SamplesComeFromTheGridPointsOfTheView) {
    // Heights say where they were read: 1000 + column + 50 x row.
    Scene s(Model({Grid([](int c, int r) { return 1000 + c + 50 * r; })}));
    ASSERT_TRUE(s.Colours(255));
    const int32_t w = s.shading.GetSampleWidth(), h = s.shading.GetSampleHeight();
    ASSERT_EQ(w, kPixels + 2);
    ASSERT_EQ(h, kPixels + 2);
    EXPECT_EQ(s.shading.GetSampleSpacing(), 100.0);
    const int16_t* samples = s.shading.GetSamples();
    // Sample (i, j), 1-based, lies at (left + (i - 2) S, top - (j - 2) S).
    for (int32_t j = 1; j <= h; ++j)
        for (int32_t i = 1; i <= w; ++i) {
            const int column = 5 + (i - 2), row = 29 - (j - 2);
            ASSERT_EQ(samples[(j - 1) * w + (i - 1)], 1000 + column + 50 * row) << i << "," << j;
        }
    EXPECT_EQ(s.shading.GetLowestSample(), 1000 + 4 + 50 * 5);
    EXPECT_EQ(s.shading.GetHighestSample(), 1000 + 29 + 50 * 30);
    // The model is open only while it is read.
    EXPECT_FALSE(s.shading.GetDEM()->IsOpen());

    // Beyond the model the samples are sea level.
    ASSERT_TRUE(s.shading.RenderHeightColors(kView, kPixels, sqHigh, 255, 100.0, {kOX + 3000, kOY + 500}, kPixels));
    const int16_t* moved = s.shading.GetSamples();
    EXPECT_EQ(moved[5 * w + (w - 1)], 0);
    EXPECT_EQ(s.shading.GetPicture().Pixel(kPixels - 1, 5), 0u);
}

TEST(Shading, NewIntensityRedrawsWithoutReadingCells) {
    Scene s(Model({Grid([](int c, int r) { return 100 + 9 * c + 4 * r; })}));
    ASSERT_TRUE(s.Shadow(sdTopRight, 25));
    const TQShadingSampleKey key = s.shading.GetSampleKey();
    EXPECT_EQ(key.Width, kPixels);
    EXPECT_EQ(key.Origin, kOrigin);
    const uint64_t reads = s.shading.GetDEM()->GetCellReadCount();
    EXPECT_GT(reads, 0u);
    const uint8_t a25 = Alpha(s.shading.GetPicture().Pixel(7, 7));
    ASSERT_TRUE(s.Shadow(sdTopRight, 50));
    EXPECT_EQ(s.shading.GetDEM()->GetCellReadCount(), reads) << "the samples are kept";
    EXPECT_EQ(Alpha(s.shading.GetPicture().Pixel(7, 7)), 2 * a25) << "the picture is redrawn";
    EXPECT_EQ(s.shading.GetPictureKey(), (TQShadingPictureKey{sdTopRight, 50, 1}));
    ASSERT_TRUE(s.Colours(50));
    EXPECT_EQ(s.shading.GetPictureKey(), (TQShadingPictureKey{0, 50, 2}));
    EXPECT_EQ(s.shading.GetDEM()->GetCellReadCount(), reads);
    // Another origin needs new samples.
    ASSERT_TRUE(s.shading.RenderHeightColors(kView, kPixels, sqHigh, 50, 100.0, {kOX + 600, kOY + 500}, kPixels));
    EXPECT_GT(s.shading.GetDEM()->GetCellReadCount(), reads);
}

TEST(Shading, DiagonalLightMatchesGdalSlope) {
    struct Row {
        TQShadingDirection direction;
        int k;       // metres per cell along the rising axes
        bool rising; // the plane rises towards the light: the pixel is black
    } rows[] = {
        {sdTopRight, 3, true},     {sdTopRight, 20, true}, {sdTopRight, 60, true},
        {sdBottomLeft, 8, false},  {sdTopLeft, 5, true},   {sdBottomRight, 12, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.direction) + " k=" + std::to_string(r.k));
        // Steepest along the north-east diagonal for those directions,
        // along the north-west diagonal for the others.
        const bool northEast = r.direction == sdTopRight || r.direction == sdBottomLeft;
        const QdemGrid g = Grid([&](int c, int row) { return 3000 + r.k * (row + (northEast ? c : -c)); });
        Scene s(Model({g}));
        ASSERT_TRUE(s.Shadow(r.direction, 25)); // intensity 25: alpha is the angle
        const std::string asc = s.dir.File("plane.asc"), tif = s.dir.File("slope.tif");
        ASSERT_TRUE(WriteBytes(asc, AsciiGrid(g, 0.1))); // metres both ways
        ASSERT_TRUE(GdalDemSlope(asc, tif, 1.0));
        std::vector<std::pair<double, double>> pixels;
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x) pixels.emplace_back(5 + x, 39 - (29 - y)); // GDAL column, line
        const auto slope = GdalLocationValues(tif, pixels, false);
        ASSERT_EQ(slope.size(), pixels.size());
        const TQShadingPicture& pic = s.shading.GetPicture();
        for (int y = 0; y < kPixels; ++y)
            for (int x = 0; x < kPixels; ++x) {
                const auto& gdal = slope[static_cast<size_t>(y * kPixels + x)];
                ASSERT_TRUE(gdal.has_value());
                const uint32_t p = pic.Pixel(x, y);
                ASSERT_NEAR(Alpha(p), *gdal, 1.0) << x << "," << y;
                ASSERT_EQ(Black(p), r.rising);
            }
    }
}

TEST(Shading, AxisLightTakesTheDiagonalRun) {
    // On the plane rising k per cell north and east, an axis neighbour is k
    // higher or lower over a run of S' x sqrt(2): the angle is
    // atan(k / 14.142) for 100 dm samples, flatter than the true slope.
    struct Row {
        TQShadingDirection direction;
        int k;
        uint8_t intensity;
        int alpha;
        bool black;
    } rows[] = {
        {sdTop, 3, 25, 12, true},     {sdRight, 3, 25, 12, true},    {sdBottom, 3, 25, 12, false},
        {sdLeft, 3, 25, 12, false},   {sdTop, 10, 25, 35, true},     {sdTop, 20, 25, 55, true},
        {sdTop, 10, 100, 140, true},  {sdTop, 10, 200, 255, true},   {sdLeft, 1, 25, 4, false},
        {sdLeft, 200, 25, 86, false}, {sdRight, 300, 50, 174, true},  {sdTop, 10, 0, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.direction) + " k=" + std::to_string(r.k));
        Scene s(Model({Grid([&](int c, int row) { return -8000 + r.k * (row + c); })}));
        ASSERT_TRUE(s.Shadow(r.direction, r.intensity));
        const uint32_t p = s.shading.GetPicture().Pixel(10, 10);
        EXPECT_EQ(Alpha(p), r.alpha);
        if (r.alpha) {
            EXPECT_EQ(Black(p), r.black);
        }
    }
}

TEST(Shading, MissingModelGivesNoPictureAndResetCaches) {
    ScratchFolder dir;
    TestShading shading(dir.File("TMBrakon.qdem"));
    EXPECT_FALSE(shading.RenderLinearShadow(kView, kPixels, sqHigh, 100, sdTopLeft, 100.0, kOrigin, kPixels));
    EXPECT_FALSE(shading.RenderHeightColors(kView, kPixels, sqLow, 100, 100.0, kOrigin, kPixels));
    EXPECT_EQ(shading.GetSampleKey(), TQShadingSampleKey{});
    EXPECT_EQ(shading.GetPictureKey(), TQShadingPictureKey{});
    EXPECT_EQ(shading.GetSampleWidth(), 0);
    EXPECT_FALSE(shading.OpenDEM());
    // A file that is no model behaves the same.
    ASSERT_TRUE(WriteBytes(shading.File, std::string("not a model at all, just some text")));
    EXPECT_FALSE(shading.RenderLinearShadow(kView, kPixels, sqHigh, 100, sdTopLeft, 100.0, kOrigin, kPixels));
    EXPECT_EQ(shading.GetSampleKey(), TQShadingSampleKey{});
    EXPECT_EQ(shading.GetPictureKey(), TQShadingPictureKey{});
}

TEST(Shading, SampleGridFollowsLayerAndQuality) {
    // Layers of cell sizes 100 and 250.
    Scene s(Model({Grid([](int, int) { return 1; }, 100), Grid([](int, int) { return 1; }, 250)}));
    struct Row {
        double spacing;
        TQShadingQuality quality;
        double wantSpacing;
        int32_t wantWidth; // for a view 1000 pixels wide
    } rows[] = {
        {150, sqHigh, 200, 750},   // finer layer: whole cells per sample
        {150, sqMedium, 400, 375}, // coarsest x 1.5 above the spacing: quality counts
        {150, sqLow, 800, 188},    // 187.5 to the even
        {120, sqHigh, 100, 1200},
        {120, sqLow, 400, 300},
        {400, sqHigh, 500, 800},   // layer 250, 1.6 cells to 2
        {400, sqLow, 500, 800},    // 375 is not above 400: no quality factor
        {100, sqLow, 100, 1000},   // layer as fine as a pixel, spacing not above 300
        {50, sqMedium, 100, 500},  // every layer coarser: the closest
        {250, sqLow, 250, 1000},
        {260, sqMedium, 500, 520}, // layer 250 and the quality factor
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.spacing) + " q" + std::to_string(r.quality));
        TQShadingGrid g;
        ASSERT_TRUE(s.shading.AdjustGrid(r.quality, 1000, r.spacing, 500, g));
        EXPECT_DOUBLE_EQ(g.Spacing, r.wantSpacing);
        EXPECT_EQ(g.Width, r.wantWidth);
        EXPECT_EQ(g.Height, static_cast<int32_t>(std::nearbyint(r.spacing * 500 / r.wantSpacing)));
    }
    // The tables were read once and the file closed again.
    EXPECT_FALSE(s.shading.GetDEM()->IsOpen());
    TQShadingGrid g;
    EXPECT_FALSE(s.shading.AdjustGrid(sqHigh, 1000, 0, 500, g));

    // A coarse model only: spacing above 300 takes the quality factor.
    Scene coarse(Model({Grid([](int, int) { return 1; }, 1000, 8)}));
    ASSERT_TRUE(coarse.shading.AdjustGrid(sqMedium, 100, 350, 100, g));
    EXPECT_DOUBLE_EQ(g.Spacing, 2000);
    ASSERT_TRUE(coarse.shading.AdjustGrid(sqMedium, 100, 250, 100, g));
    EXPECT_DOUBLE_EQ(g.Spacing, 1000);
    // Without a model the layer cell size is 1000.
    ScratchFolder none;
    TestShading missing(none.File("x.qdem"));
    EXPECT_DOUBLE_EQ(missing.SelectLayerForSpacing(150), 1000);
}

TEST(Shading, ProductManagerNamesTheProjectionsModel) {
    TB8ManagerRenderShading shading;
    auto ends = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    ASSERT_EQ(TQControlerMapDataProjection::AccessInstance(0), nullptr);
    EXPECT_TRUE(ends(shading.GetDEMFileName(), "/TMBrakon.qdem")) << shading.GetDEMFileName();
    auto* projection = ProductProjection();
    projection->CurrentProjection = mpEPSG3857;
    EXPECT_TRUE(ends(shading.GetDEMFileName(), "/WMBrakon.qdem")) << shading.GetDEMFileName();
    projection->CurrentProjection = mpNZTM;
    EXPECT_TRUE(ends(shading.GetDEMFileName(), "/TMBrakon.qdem"));
    delete projection;
}

TEST(Shading, ViewTooLargeToSampleFailsCleanly) {
    Scene s(Model({Grid([](int c, int r) { return 100 + c + r; })}));
    ASSERT_TRUE(s.Shadow(sdTop, 100));
    EXPECT_FALSE(s.shading.RenderLinearShadow(kView, INT32_MAX, sqHigh, 100, sdTop, 100.0, kOrigin, 10));
    EXPECT_EQ(s.shading.GetSampleKey(), TQShadingSampleKey{});
    EXPECT_EQ(s.shading.GetSampleWidth(), 0);
    EXPECT_FALSE(s.shading.GetDEM()->IsOpen());
    // The next sound view draws again.
    EXPECT_TRUE(s.Shadow(sdTop, 100));
}
