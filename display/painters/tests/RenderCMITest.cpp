#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "display/painters/QControlerRenderCMI.h"
#include "display/painters/tests/support/CMIFileBuilder.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"

using namespace platform;
using cmitest::CMIFixture;

namespace {

using R = TQControlerRenderCMI;

// ---- the choices, as tables --------------------------------------------------

TEST(RenderCMIChoices, CompositeOrTiles) {
    const std::vector<TQCMIComposite> comps{{512, 0, 1, 0}, {256, 0, 1, 0}, {128, 0, 1, 0}};
    const struct { int d, want; } cases[] = {{400, 0}, {600, -1}, {512, 0}, {513, -1}, {200, 1}, {100, 2}, {0, 2}};
    for (const auto& c : cases) EXPECT_EQ(R::ChooseComposite(comps, c.d), c.want) << "d " << c.d;
    EXPECT_EQ(R::ChooseComposite({}, 0), -1);
}

TEST(RenderCMIChoices, LevelForTheAreaOnScreen) {
    std::vector<TQCMILevel> levels(4);
    const int widths[] = {4096, 2048, 1024, 512};
    for (int i = 0; i < 4; ++i) levels[size_t(i)].Width = widths[i];
    const struct { int areaWidth, want; } cases[] = {{1500, 1}, {5000, 0}, {2048, 0}, {2047, 1}, {600, 2}, {100, 3}};
    for (const auto& c : cases) EXPECT_EQ(R::ChooseLevel(levels, c.areaWidth), c.want) << c.areaWidth;
}

TEST(RenderCMIChoices, DecodeScaleFromTheShownWidth) {
    const struct { int shown, stored, want; } cases[] = {
        {30, 256, 8}, {33, 256, 4}, {62, 256, 4}, {63, 256, 2}, {126, 256, 2}, {127, 256, 1}, {12, 100, 8},
        {13, 100, 4}, {25, 100, 2}, {50, 100, 1}, {400, 100, 1}, {10, 0, 1}};
    for (const auto& c : cases) EXPECT_EQ(R::DecodeScaleFor(c.shown, c.stored), c.want) << c.shown << "/" << c.stored;
}

TEST(RenderCMIChoices, PieceRectangleTruncatesAndRoundsUp) {
    // 10 dm per pixel at scale 0.1; the size adds round(size x scale + 0.5).
    const TRect view{1000, 2000, 3000, 0}, pixels{5, 7, 205, 207};
    EXPECT_EQ(R::PiecePixelRect({1000, 2000, 1100, 1900}, view, pixels, 0.1), (TRect{5, 7, 15, 17})); // 10.5 to even
    EXPECT_EQ(R::PiecePixelRect({1015, 1985, 1030, 1970}, view, pixels, 0.1), (TRect{6, 8, 8, 10}));
    EXPECT_EQ(R::PiecePixelRect({995, 2000, 1000, 1990}, view, pixels, 0.1), (TRect{5, 7, 6, 9}));
}

TEST(RenderCMIChoices, SeamsCloseOnlyAgainstDifferentExtents) {
    const struct {
        TRect listed, added, want;
    } cases[] = {
        // Left edge one pixel right of a taller rectangle: widened onto its right.
        {{0, 0, 100, 100}, {101, 10, 150, 90}, {100, 10, 150, 90}},
        // Equal top and bottom: the gap stays.
        {{0, 0, 100, 100}, {101, 0, 150, 100}, {101, 0, 150, 100}},
        // Right edge one pixel left of a taller rectangle.
        {{200, 0, 300, 100}, {150, 10, 199, 90}, {150, 10, 200, 90}},
        // Top one pixel below a wider rectangle.
        {{0, 0, 100, 50}, {10, 51, 90, 80}, {10, 50, 90, 80}},
        // A corner strictly inside: both gaps checked.
        {{0, 0, 100, 100}, {50, 101, 150, 150}, {50, 101, 150, 150}},
        // Touching edges only: nothing moves.
        {{0, 0, 100, 100}, {100, 0, 200, 100}, {100, 0, 200, 100}},
    };
    for (const auto& c : cases) {
        R r;
        r.BeginPass();
        r.JoinDrawnTile(c.listed);
        EXPECT_EQ(r.JoinDrawnTile(c.added), c.want);
        EXPECT_EQ(r.GetDrawnTileCount(), 2);
        r.BeginPass();
        EXPECT_EQ(r.GetDrawnTileCount(), 0);
    }
}

TEST(RenderCMIChoices, TheDrawnListStopsAtTenThousand) {
    R r;
    for (int i = 0; i < R::kMaxDrawnTiles + 5; ++i) r.JoinDrawnTile({i * 3, 0, i * 3 + 1, 1});
    EXPECT_EQ(r.GetDrawnTileCount(), R::kMaxDrawnTiles);
}

// Draws between Begin and End share one painter; each sets everything it
// uses, so a run of mixed draws gives the pixels of one painter per draw,
// and a draw into another target meanwhile paints there.
TEST(PaintImage32, OnePainterForManyDrawsGivesTheSamePixels) {
    TBitmap32 pic(40, 30), keyed(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const TColor32 c = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | uint32_t((x * y) & 0xFF);
            pic.SetPixel(x, y, c);
            keyed.SetPixel(x, y, (x + y) % 5 == 0 ? 0xFF102030u : c);
        }
    struct Draw { const TBitmap32* Picture; bool Transparent; uint8_t Opacity; int Resampling; TRect Target, Source; };
    const Draw draws[] = {
        {&pic, false, 255, TQPaintImage32::rsNearest, {3, 4, 83, 64}, {0, 0, 40, 30}},    // enlarged, opaque
        {&pic, false, 255, TQPaintImage32::rsLinear, {50, 10, 70, 25}, {5, 5, 40, 30}},   // shrunk, smooth
        {&keyed, true, 255, TQPaintImage32::rsNearest, {10, 40, 50, 70}, {0, 0, 40, 30}}, // key colour out
        {&pic, false, 128, TQPaintImage32::rsLinear, {20, 20, 77, 61}, {0, 0, 40, 30}},   // blended
        {&pic, false, 255, TQPaintImage32::rsDraft, {0, 60, 25, 80}, {0, 0, 40, 30}},     // box average
        {&pic, false, 255, TQPaintImage32::rsNearest, {60, 50, 100, 80}, {0, 0, 40, 30}}, // plain copy size
        {&keyed, true, 90, TQPaintImage32::rsDraft, {30, 0, 110, 60}, {2, 3, 38, 27}},    // draft enlarging
        {&pic, false, 255, TQPaintImage32::rsLinear, {1, 1, 41, 31}, {0, 0, 40, 30}},
    };
    const uint32_t key = 0x302010u; // the key as TColor (BGR): RGB 10 20 30
    auto run = [&](bool batched, TBitmap32& target, TBitmap32& other) {
        target.Clear(0xFF808080u);
        other.Clear(0xFF808080u);
        TQPaintImage32 painter;
        if (batched) painter.Begin(target);
        for (const Draw& d : draws) {
            painter.SetResampling(d.Resampling);
            painter.DrawGraphic(*d.Picture, target, d.Transparent, key, d.Opacity, d.Target, d.Source);
            painter.DrawGraphic(*d.Picture, other, d.Transparent, key, d.Opacity, d.Source, d.Source);
        }
        painter.End();
    };
    TBitmap32 single(120, 90), singleOther(40, 30), batched(120, 90), batchedOther(40, 30);
    run(false, single, singleOther);
    run(true, batched, batchedOther);
    EXPECT_TRUE(single.Image() == batched.Image());
    EXPECT_TRUE(singleOther.Image() == batchedOther.Image());
    EXPECT_FALSE(single.Image() == TBitmap32(120, 90).Image()); // something was drawn
}

// ---- drawing a fixture ---------------------------------------------------------

// 1200 x 900 pixels at 10 dm per pixel in two areas of 600 x 900, tiles of
// at most 200 x 200: level 1 is 3 columns by 4 rows, level 2 (75 x 112) one tile.
class RenderCMI : public ::testing::Test {
protected:
    static constexpr int32_t X0 = 1000000, Y0 = 5000000;
    void SetUp() override {
        cmitest::NumberedSquares(source_, 1200, 900, 100);
        for (int y = 300; y < 400; ++y)
            for (int x = 700; x < 800; ++x) source_.SetPixel(x, y, 0xFFFF00FFu); // the transparent colour
        Build(true);
    }
    void Build(bool composites) {
        fix_ = CMIFixture{};
        fix_.Source = &source_;
        fix_.World = {X0, Y0, X0 + 12000, Y0 - 9000};
        fix_.Areas = {{0, 0, 600, 900}, {600, 0, 1200, 900}};
        fix_.MaxWidth = fix_.MaxHeight = 200;
        fix_.MinWidth = 40, fix_.MinHeight = 30;
        fix_.Composites = composites;
        bytes_ = cmitest::BuildCMI(fix_);
        Write(bytes_);
    }
    void Write(const std::string& bytes) {
        testsupport::WriteFile(path_, bytes);
        item_ = NewItem<TQMOGeoImageProxy>();
        item_->SetSourceFile(path_);
    }
    // The view: its world top-left, scale and pixel size.
    double Draw(TBitmap32& target, double scale, int px, int py, int vw, int vh, uint8_t opacity = 255,
                TQImageStretchResampling rs = isrLinear, bool* composite = nullptr) {
        const TRect world{X0 + px * 10, Y0 - py * 10, X0 + px * 10 + int32_t(vw / scale),
                          Y0 - py * 10 - int32_t(vh / scale)};
        bool c = false;
        r_.BeginPass();
        const double f = r_.DrawGeoImage(item_.get(), true, false, c, scale, world, {0, 0, vw, vh}, rs, opacity, target);
        r_.EndPass();
        if (composite) *composite = c;
        return f;
    }
    static bool HaveImageMagick() { return std::system("command -v compare > /dev/null 2>&1") == 0; }
    // PSNR of the drawn view against the source part resized by ImageMagick.
    double Psnr(const TBitmap32& drawn, int sx, int sy, int sw, int sh) {
        SaveBitmapFile(drawn, dir_ / "drawn.bmp");
        SaveBitmapFile(source_, dir_ / "source.bmp");
        const std::string geometry = std::to_string(sw) + "x" + std::to_string(sh) + "+" + std::to_string(sx) + "+" +
                                     std::to_string(sy);
        const std::string size = std::to_string(drawn.Width()) + "x" + std::to_string(drawn.Height()) + "!";
        std::string cmd = "convert '" + (dir_ / "source.bmp") + "' -crop " + geometry + " +repage -filter Triangle -resize " +
                          size + " '" + (dir_ / "ref.bmp") + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        cmd = "compare -metric PSNR '" + (dir_ / "drawn.bmp") + "' '" + (dir_ / "ref.bmp") + "' null: 2>&1";
        std::string out;
        if (FILE* p = ::popen(cmd.c_str(), "r")) {
            char buf[256];
            while (std::fgets(buf, sizeof buf, p)) out += buf;
            ::pclose(p);
        }
        if (out.rfind("inf", 0) == 0) return 99;
        return std::atof(out.c_str());
    }

    testsupport::TempDir dir_;
    std::string path_ = dir_ / "fixture.cmi";
    TBitmap32 source_;
    CMIFixture fix_;
    std::string bytes_;
    std::unique_ptr<TQMOGeoImageProxy> item_;
    R r_;
};

TEST_F(RenderCMI, FourScalesMatchTheResizedSource) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
    const struct {
        double scale;
        int px, py, vw, vh;
        bool composite;
    } cases[] = {
        {0.1, 200, 150, 800, 600, false},  // level 1 at full size, across the area seam
        {0.05, 0, 0, 600, 450, false},     // the whole image from tiles
        {0.03, 0, 0, 360, 270, true},      // the 400-pixel composite
        {0.2, 500, 300, 800, 600, false},  // enlarged two times
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        TBitmap32 target(c.vw, c.vh);
        target.Clear(0xFFFF00FFu); // what the transparent colour shows
        bool composite = false;
        EXPECT_GT(Draw(target, c.scale, c.px, c.py, c.vw, c.vh, 255, isrLinear, &composite), 0.99);
        EXPECT_EQ(composite, c.composite);
        EXPECT_GE(Psnr(target, c.px, c.py, int(c.vw * 0.1 / c.scale), int(c.vh * 0.1 / c.scale)), 30.0);
        if (c.scale == 0.1) { // the measure sees a picture one tile off
            EXPECT_LT(Psnr(target, c.px + 200, c.py, 800, 600), 20.0);
        }
    }
}

TEST_F(RenderCMI, ReducedDecodingWithoutComposites) {
    if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
    Build(false);
    const struct { double scale; int vw, vh, atScale; } cases[] = {
        {0.015, 180, 135, 2},  // tiles shown 30 of 200 pixels: p = 15, one quarter
        {0.03, 360, 270, 1},   // p = 30: one half
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale);
        TBitmap32 target(c.vw, c.vh);
        target.Clear(0xFFFF00FFu);
        r_.ResetStats();
        Draw(target, c.scale, 0, 0, c.vw, c.vh, 255, isrDraft);
        EXPECT_EQ(r_.GetStats().TilesDecoded, 24);
        EXPECT_EQ(r_.GetStats().DecodedAtScale[size_t(c.atScale)], 24);
        EXPECT_GE(Psnr(target, 0, 0, 1200, 900), 30.0);
    }
}

// The renderer keeps the last parsed index between passes: a file rewritten
// under the same name (new item, new index) is drawn from its own index.
TEST_F(RenderCMI, TheKeptIndexFollowsARewrittenFile) {
    TBitmap32 first(360, 270), second(360, 270), fresh(360, 270);
    bool composite = false;
    Draw(first, 0.03, 0, 0, 360, 270, 255, isrNearest, &composite);
    EXPECT_TRUE(composite);
    Build(false);
    r_.ResetStats();
    Draw(second, 0.03, 0, 0, 360, 270, 255, isrNearest, &composite);
    EXPECT_FALSE(composite);
    EXPECT_EQ(r_.GetStats().TilesDecoded, 24);
    R other;
    bool c = false;
    const TRect world{X0, Y0, X0 + int32_t(360 / 0.03), Y0 - int32_t(270 / 0.03)};
    other.BeginPass();
    other.DrawGeoImage(item_.get(), true, false, c, 0.03, world, {0, 0, 360, 270}, isrNearest, 255, fresh);
    other.EndPass();
    EXPECT_TRUE(second.Image() == fresh.Image());
    // Drawn again from the kept index: the same pixels.
    TBitmap32 again(360, 270);
    Draw(again, 0.03, 0, 0, 360, 270, 255, isrNearest);
    EXPECT_TRUE(again.Image() == fresh.Image());
}

TEST_F(RenderCMI, AViewOverTheRightPartReadsOnlyItsColumns) {
    TBitmap32 target(190, 900);
    // Pixels 1010..1200 of the source: the third column of the right area only.
    Draw(target, 0.1, 1010, 0, 190, 900);
    const auto& s = r_.GetStats();
    EXPECT_EQ(s.TilesDecoded, 4);
    const std::vector<int64_t>& offsets = fix_.Layout[1].Levels[0].TileOffsets;
    EXPECT_EQ(s.BytesRead, offsets[12] - offsets[8]);
    EXPECT_EQ(s.Seeks, 1) << "a column is read without seeking";
    EXPECT_EQ(r_.GetDrawnTileCount(), 4);
    EXPECT_FALSE(r_.HasDecodeObjects()) << "the pass's decoders are freed at its end";
}

// Tiles wider than tall (400 x 100: 3 columns, 9 rows): the rows met by a
// view over the bottom follow the tile height, and each lands where the
// source has it.
TEST_F(RenderCMI, WideTilesDrawTheRowsTheViewMeets) {
    fix_ = CMIFixture{};
    fix_.Source = &source_;
    fix_.World = {X0, Y0, X0 + 12000, Y0 - 9000};
    fix_.Areas = {{0, 0, 1200, 900}};
    fix_.MaxWidth = 400, fix_.MaxHeight = 100;
    fix_.MinWidth = 40, fix_.MinHeight = 30;
    fix_.Composites = false;
    Write(cmitest::BuildCMI(fix_));
    ASSERT_EQ(fix_.Layout[0].Levels[0].Columns, 3);
    ASSERT_EQ(fix_.Layout[0].Levels[0].Rows, 9);
    const struct { int px, py, vw, vh, tiles; } views[] = {
        {410, 750, 390, 150, 2}, // column 2, rows 8 and 9
        {0, 0, 400, 100, 1},     // the first tile
        {850, 820, 350, 80, 1},  // the last tile
    };
    for (const auto& v : views) {
        SCOPED_TRACE(testing::Message() << v.px << "," << v.py);
        TBitmap32 target(v.vw, v.vh);
        target.Clear(0xFF000000u);
        r_.ResetStats();
        EXPECT_GT(Draw(target, 0.1, v.px, v.py, v.vw, v.vh, 255, isrNearest), 0.99);
        EXPECT_EQ(r_.GetStats().TilesDecoded, v.tiles);
        int off = 0;
        for (int y = 0; y < v.vh; ++y)
            for (int x = 0; x < v.vw; ++x) {
                const uint32_t a = target.Pixel(x, y), b = source_.Pixel(v.px + x, v.py + y);
                for (int shift : {0, 8, 16})
                    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 40) {
                        ++off;
                        break;
                    }
            }
        EXPECT_LT(off, v.vw * v.vh / 50) << "pixels unlike the source";
    }
}

TEST_F(RenderCMI, TransparentColourAndOpacity) {
    const uint32_t green = 0xFF00FF00u;
    for (uint8_t opacity : {uint8_t(255), uint8_t(128)}) {
        TBitmap32 target(360, 270);
        target.Clear(green);
        bool composite = false;
        Draw(target, 0.03, 0, 0, 360, 270, opacity, isrNearest, &composite);
        ASSERT_TRUE(composite);
        // The magenta square (source 700..800, 300..400) shows the map below.
        EXPECT_EQ(target.Pixel(225, 105), green);
        const uint32_t src = source_.Pixel(110, 110), got = target.Pixel(33, 33);
        const int want = opacity == 255 ? int((src >> 8) & 0xFF) : (int((src >> 8) & 0xFF) * 128 + 255 * 127) / 255;
        EXPECT_NEAR(int((got >> 8) & 0xFF), want, 3) << int(opacity);
        const int wantRed = opacity == 255 ? int((src >> 16) & 0xFF) : int((src >> 16) & 0xFF) * 128 / 255;
        EXPECT_NEAR(int((got >> 16) & 0xFF), wantRed, 3) << int(opacity);
    }
}

TEST_F(RenderCMI, GreyItemsDecodeGrey) {
    item_->SetGrayscale(true);
    TBitmap32 target(600, 450);
    Draw(target, 0.05, 0, 0, 600, 450);
    const uint32_t p = target.Pixel(150, 150);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
}

// Damaged files: each damage loses what it touches and nothing else.
TEST_F(RenderCMI, DamagedFilesDrawWhatIsSound) {
    const size_t D = 8, I = 96; // descriptor and index positions in the file
    const int64_t level1Left = 20 * 2 + 2 + 12 * 2; // area 0: level records end
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        double scale;
        bool drawsLeft, drawsRight;
    } cases[] = {
        {"five composites", [&](std::string& b) { cmitest::Put32(b, D + 28, 5); }, 0.03, false, false},
        {"composite beyond the file", [&](std::string& b) { cmitest::Put32(b, D + 36 + 8, 0x7FFFFF00); }, 0.03, true,
         true},
        {"area table far away", [&](std::string& b) { cmitest::Put32(b, I + 16, 0x7FFFFFF0); }, 0.1, false, true},
        {"negative area table", [&](std::string& b) { cmitest::Put32(b, I + 16, -30); }, 0.1, false, true},
        {"huge area count", [&](std::string& b) { cmitest::Put32(b, D + 24, 0x7FFFFFFF); }, 0.1, false, false},
        {"tile offsets descending",
         [&](std::string& b) { cmitest::Put32(b, size_t(I + level1Left + 4 * 3), 1); }, 0.1, false, true},
        {"zero columns", [&](std::string& b) { cmitest::Put16(b, I + 40 + 2 + 6, 0); }, 0.1, false, true},
        {"file cut short", [&](std::string& b) { b.resize(size_t(fix_.DataStart + fix_.Layout[1].Levels[0].TileOffsets[2])); },
         0.1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string b = bytes_;
        c.damage(b);
        Write(b);
        TBitmap32 target(1200, 900);
        target.Clear(0xFF000000u);
        Draw(target, c.scale * 1.0, 0, 0, int(1200 * c.scale / 0.1), int(900 * c.scale / 0.1));
        const int w = int(1200 * c.scale / 0.1);
        EXPECT_EQ(target.Pixel(w / 4, 10) != 0xFF000000u, c.drawsLeft);
        EXPECT_EQ(target.Pixel(w * 3 / 4, 10) != 0xFF000000u, c.drawsRight);
    }
}

TEST_F(RenderCMI, DamagedAndOversizedTilesAreSkipped) {
    const std::vector<int64_t>& offsets = fix_.Layout[0].Levels[0].TileOffsets;
    std::string b = bytes_;
    // Tile (1, 1): garbage from its start. Tile (2, 1): declares 60000 x 60000.
    for (int i = 0; i < 64; ++i) b[size_t(fix_.DataStart + offsets[0] + i)] = char(0x5A);
    const size_t t = size_t(fix_.DataStart + offsets[4]);
    const size_t sof = b.find("\xFF\xC0", t);
    ASSERT_LT(sof, size_t(fix_.DataStart + offsets[5]));
    cmitest::Put16(b, sof + 5, 0x60EA), cmitest::Put16(b, sof + 7, 0x60EA);
    Write(b);
    TBitmap32 target(1200, 900);
    target.Clear(0xFF000000u);
    r_.ResetStats();
    EXPECT_GT(Draw(target, 0.1, 0, 0, 1200, 900), 0.9);
    EXPECT_EQ(r_.GetStats().PiecesRefused, 2);
    EXPECT_EQ(r_.GetStats().TilesDecoded, 22);
    EXPECT_EQ(target.Pixel(100, 100), 0xFF000000u);
    EXPECT_EQ(target.Pixel(300, 100), 0xFF000000u);
    EXPECT_NE(target.Pixel(100, 300), 0xFF000000u);
}

TEST_F(RenderCMI, ViewsAndItemsThatDrawNothing) {
    TBitmap32 target(100, 100);
    bool composite = true;
    const TRect away{X0 + 50000, Y0, X0 + 51000, Y0 - 1000};
    EXPECT_EQ(r_.DrawGeoImage(item_.get(), true, false, composite, 0.1, away, {0, 0, 100, 100}, isrDraft, 255, target),
              0);
    EXPECT_FALSE(composite);
    auto missing = NewItem<TQMOGeoImageProxy>();
    missing->SetSourceFile(dir_ / "none.cmi");
    EXPECT_EQ(r_.DrawGeoImage(missing.get(), true, false, composite, 0.1, away, {0, 0, 100, 100}, isrDraft, 255,
                              target),
              0);
    TQControlerRenderCMIBase base;
    EXPECT_EQ(base.DrawGeoImage(item_.get(), true, false, composite, 0.1, away, {0, 0, 100, 100}, isrDraft, 255,
                                target),
              0);
    EXPECT_EQ(base.GetDrawnTileCount(), 0);
}

TEST_F(RenderCMI, BordersOutlineTilesAndTheImage) {
    TBitmap32 target(600, 450);
    target.Clear(0xFF000000u);
    bool composite = false;
    const TRect world{X0, Y0, X0 + 12000, Y0 - 9000};
    r_.DrawGeoImage(item_.get(), true, true, composite, 0.05, world, {0, 0, 600, 450}, isrDraft, 255, target);
    EXPECT_EQ(target.Pixel(50, 0) & 0xFFFFFF, 0xFF0000u) << "tile frames red";
    EXPECT_EQ(target.Pixel(0, 60) & 0xFFFFFF, 0xFF0000u);
}

} // namespace

// A tile whose declared height is beyond what its level and its area's shape
// give (a 600 x 900 area in 3 x 4 tiles: 225 rows a tile) is refused; up to
// twice that and a little more it is drawn.
TEST_F(RenderCMI, TilesTallerThanTheirLevelHoldsAreRefused) {
    const std::vector<int64_t>& offsets = fix_.Layout[0].Levels[0].TileOffsets;
    const struct {
        int height;
        bool drawn;
    } rows[] = {{225, true}, {2 * 225 + 16, true}, {2 * 225 + 17, false}, {16384, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.height);
        std::string b = bytes_;
        const size_t sof = b.find("\xFF\xC0", size_t(fix_.DataStart + offsets[0]));
        ASSERT_LT(sof, size_t(fix_.DataStart + offsets[1]));
        b[sof + 5] = char(r.height >> 8), b[sof + 6] = char(r.height & 0xFF);
        Write(b);
        TBitmap32 target(1200, 900);
        r_.ResetStats();
        Draw(target, 0.1, 0, 0, 1200, 900);
        EXPECT_EQ(r_.GetStats().PiecesRefused, r.drawn ? 0 : 1);
        EXPECT_EQ(r_.GetStats().TilesDecoded, r.drawn ? 24 : 23);
    }
}

// A small view over the corner of four tiles decodes only what it shows
// (with the blocks around it), and shows what a view of the whole image
// shows there.
TEST_F(RenderCMI, APartlyShownTileDecodesOnlyWhatTheViewShows) {
    Build(false);
    TBitmap32 whole(1200, 900);
    Draw(whole, 0.1, 0, 0, 1200, 900);
    const struct {
        int px, py, vw, vh, tiles;
    } rows[] = {{170, 200, 50, 40, 4}, {0, 0, 7, 5, 1}, {1195, 895, 5, 5, 1}, {590, 440, 20, 30, 4}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.px << "," << r.py);
        TBitmap32 part(r.vw, r.vh);
        r_.ResetStats();
        Draw(part, 0.1, r.px, r.py, r.vw, r.vh);
        EXPECT_EQ(r_.GetStats().TilesDecoded, r.tiles);
        // Each tile's window: what it shows, two pixels and a 16-pixel block
        // group each side, and whole groups across (a whole tile: 45000).
        EXPECT_LE(r_.GetStats().PixelsDecoded, int64_t(r.vw + 2 * 66) * (r.vh + 2 * 36));
        // The same picture as the whole view shows there: a piece cut to the
        // view is resampled on its own, so a pixel may differ a little.
        int far = 0;
        for (int y = 0; y < r.vh; ++y)
            for (int x = 0; x < r.vw; ++x) {
                const TColor a = part.PixelColor(x, y), b = whole.PixelColor(r.px + x, r.py + y);
                far += std::abs(ColorRed(a) - ColorRed(b)) > 24 || std::abs(ColorGreen(a) - ColorGreen(b)) > 24 ||
                       std::abs(ColorBlue(a) - ColorBlue(b)) > 24;
            }
        EXPECT_LE(far, r.vw * r.vh / 20);
    }
}

// Both areas name the first area's level table: each of its tiles is decoded
// once in a pass, the second area's draws of it are left out.
TEST_F(RenderCMI, ATileNamedByManyAreasIsDecodedOncePerPass) {
    std::string b = bytes_;
    for (int k = 0; k < 4; ++k) b[size_t(96 + 20 + 16 + k)] = b[size_t(96 + 16 + k)];
    Write(b);
    for (int pass = 0; pass < 2; ++pass) {
        TBitmap32 target(1200, 900);
        r_.ResetStats();
        Draw(target, 0.1, 0, 0, 1200, 900);
        EXPECT_EQ(r_.GetStats().TilesDecoded, 12);
        EXPECT_EQ(r_.GetStats().PiecesShared, 12);
    }
}
