/*
 * Draws the pixel-effect element and the terrain-shading element into small in-memory bitmaps and
 * compares the pixels with expected values. Effect tests mostly go through one helper that fills a
 * paint structure, prepares the element and renders it, so a test only sets properties and reads
 * the bitmap afterwards. Shading tests write a small terrain file and hang a manager for it on the
 * render data singleton, where the element looks for it while drawing. That singleton and the file
 * locator outlive a single test, so what a test installs there has to be taken away again at its
 * end.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "display/layers/B8RenderElementShadingFX.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/terrain/QRenderShading.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"

using platform::TBitmap32;

namespace {

// Each channel must be 0 to 255, because nothing is masked and a larger value would spill into its
// neighbour. The conversion to unsigned comes before the shift, since 255 << 24 does not fit a
// signed int. Argb(1, 2, 3) gives 0xFF010203.
uint32_t Argb(int r, int g, int b, int a = 255) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

// Draws the element over the whole bitmap (or the given part of it).
bool RenderOver(TQCBaseRenderElement& e, TBitmap32& b, TRect r = kEmptyRect) {
    if (r == kEmptyRect) r = {0, 0, b.Width(), b.Height()};
    TQMOPaintStruc ps;
    // World rectangles have their top above their bottom, so {0, 1000, 1000, 0} runs upward from 0
    // to 1000 while the pixel rectangle runs downward.
    InitMapObjectPaintStruct(ps, &b.Canvas(), r, {0, 1000, 1000, 0}, 1.0, false, &b);
    // The result of the preparation is dropped; callers judge only by what RenderWith returns.
    e.EnsurePrepared(false);
    return e.RenderWith(ps, true);
}

// ---- effects ---------------------------------------------------------------------

TEST(EffectsElement, SchemaDefaultsAndSetters) {
    auto e = NewItem<TB8RenderElementFX>();
    EXPECT_EQ(e->GetPropertyCount(), 19);
    EXPECT_EQ(e->IndexOfPropertyTag("FXT"), 9);
    EXPECT_EQ(e->IndexOfPropertyTag("TXF"), 18);
    EXPECT_EQ(e->GetType(), seGrayScale);
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementFX::piType), "Gray Scale");
    e->SetPropertyNumber(TB8RenderElementFX::piType, 5);
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementFX::piType), "Change HSL");
    // The type list has nine entries, 0 to 8, so 9 is refused and the 5 written before stays.
    e->SetPropertyNumber(TB8RenderElementFX::piType, 9);
    EXPECT_EQ(e->GetType(), seChangeHSL);
    TQStringList items;
    e->GetPropertyListItems(TB8RenderElementFX::piType, items);
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[7], "Fixed Color");
    // Unlike the type, an effect strength beyond its range is not refused but pulled to the limit:
    // 9 becomes 7 here, and a hue of -500 becomes -180.
    e->SetPropertyNumber(TB8RenderElementFX::piPosterize, 9);
    EXPECT_EQ(e->GetPosterize(), 7);
    e->SetPropertyNumber(TB8RenderElementFX::piContrast, 150);
    EXPECT_EQ(e->GetContrast(), 40);
    e->SetPropertyNumber(TB8RenderElementFX::piHue, -500);
    EXPECT_EQ(e->GetHue(), -180);
    e->SetPropertyNumber(TB8RenderElementFX::piSaturation, 101);
    EXPECT_EQ(e->GetSaturation(), 100);
    // Fill colours keep red in the lowest byte, the reverse of the bitmap's pixels: 0x0000FF is
    // drawn as Argb(255, 0, 0), so 0x800000 is a dark blue.
    EXPECT_EQ(e->GetFillColor(), 0x800000);
    EXPECT_EQ(e->GetTextureIndex(), -1);
    EXPECT_EQ(B8RenderElementFactoryClass(3), &TB8RenderElementShading::StaticClass());
    EXPECT_EQ(B8RenderElementFactoryClass(4), &TB8RenderElementFX::StaticClass());
}

TEST(EffectsElement, PixelValuesPerEffect) {
    // Some expected values by hand: grey of (10, 20, 30) is 18, not the average 20, as weights of
    // 0.299, 0.587 and 0.114 give 18.15. Lightening by 30 stops 240 at 255 and leaves alpha 77
    // alone. Posterize 7 leaves two levels, 64 below 128 and 192 from there on. Sepia keeps green
    // and moves red up and blue down by an amount that depends on brightness: 6 each at 62, 15
    // each at 100.
    const struct {
        const char* name;
        std::function<void(TB8RenderElementFX&)> set;
        uint32_t in, out;
    } cases[] = {
        {"new: grey", [](TB8RenderElementFX&) {}, Argb(10, 20, 30), Argb(18, 18, 18)},
        {"lighten 30", [](auto& e) { e.SetType(seLighten), e.SetLighten(30); }, Argb(100, 150, 240, 77),
         Argb(130, 180, 255, 77)},
        {"darken 30", [](auto& e) { e.SetType(seLighten), e.SetLighten(-30); }, Argb(100, 150, 20), Argb(70, 120, 0)},
        {"posterize 9 as 7", [](auto& e) { e.SetType(sePosterize), e.SetPosterize(9); }, Argb(100, 150, 127),
         Argb(64, 192, 64)},
        {"HSL zero", [](auto& e) { e.SetType(seChangeHSL); }, Argb(255, 0, 0), Argb(255, 0, 0)},
        {"HSL lighter grey", [](auto& e) { e.SetType(seChangeHSL), e.SetLightness(100); }, Argb(100, 100, 100),
         Argb(200, 200, 200)},
        {"contrast 0", [](auto& e) { e.SetType(seContrast), e.SetContrast(0); }, Argb(100, 150, 200),
         Argb(100, 150, 200)},
        {"contrast -100", [](auto& e) { e.SetType(seContrast), e.SetContrast(-100); }, Argb(10, 150, 250),
         Argb(128, 128, 128)},
        {"sepia at 62", [](auto& e) { e.SetType(seSepia); }, Argb(62, 62, 62), Argb(68, 62, 56)},
        {"sepia at 192", [](auto& e) { e.SetType(seSepia); }, Argb(192, 192, 192), Argb(207, 192, 179)},
        {"sepia between", [](auto& e) { e.SetType(seSepia); }, Argb(100, 100, 100), Argb(115, 100, 85)},
        {"none", [](auto& e) { e.SetType(seNone); }, Argb(1, 2, 3), Argb(1, 2, 3)},
        {"fixed colour at 255", [](auto& e) { e.SetType(seFixedColor), e.SetFillColor(0x0000FF); }, Argb(1, 2, 3),
         Argb(255, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new element for each case, so no setting carries over; the first row relies on this to
        // test the defaults.
        auto e = NewItem<TB8RenderElementFX>();
        c.set(*e);
        TBitmap32 b(6, 4);
        b.Clear(c.in);
        EXPECT_TRUE(RenderOver(*e, b));
        // The bitmap has one uniform colour, so a single inner pixel stands for the whole result.
        EXPECT_EQ(b.Pixel(3, 2), c.out);
    }
}

TEST(EffectsElement, OnlyInsideTheViewAndTheFixedColourBlends) {
    auto e = NewItem<TB8RenderElementFX>();
    e->SetType(seFixedColor);
    e->SetFillColor(0x0000FF);
    e->SetOpacity(128);
    TBitmap32 b(10, 10);
    b.Clear(Argb(0, 0, 255));
    EXPECT_TRUE(RenderOver(*e, b, {2, 2, 6, 6}));
    EXPECT_EQ(b.Pixel(0, 0), Argb(0, 0, 255));
    const uint32_t p = b.Pixel(3, 3);
    // Opacity 128 of 255 leaves 128 of the red fill and 127 of the blue ground; the tolerance of 1
    // allows for either way of rounding.
    EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(p & 0xFF), 127, 1);
    ASSERT_EQ(e->GetRecorder().GetCount(), 1) << "the washed rectangle is recorded";
}

// A 4 x 4 texture of distinct opaque pixels.
void Texture(TBitmap32& t) {
    t.SetSize(4, 4);
    // Red steps by 60 with x and green by 60 with y, so every pixel names its own position and a
    // shifted tile cannot pass unnoticed.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) t.SetPixel(x, y, Argb(x * 60, y * 60, 100));
}

TEST(EffectsElement, TextureTilesFromTheBitmapOriginInEverySubView) {
    TBitmap32 tex;
    Texture(tex);
    // One view: as before, tiles from the top-left.
    TBitmap32 one(18, 10);
    TB8RenderElementFX::TileTexture(one, {0, 0, 18, 10}, tex, 255);
    // Two sub-views side by side: the second is covered whole, tiles still
    // anchored at the bitmap's origin, and neither spills into the other.
    TBitmap32 two(18, 10);
    two.Clear(Argb(1, 1, 1));
    // The edge at 9 is no multiple of the tile size 4. Anchored at the bitmap, pixel (9, 0) shows
    // texture pixel (1, 0); tiles restarted at the sub-view would show (0, 0) there.
    TB8RenderElementFX::TileTexture(two, {9, 0, 18, 10}, tex, 255);
    // Has to be read before the left half is drawn, which covers this pixel.
    EXPECT_EQ(two.Pixel(8, 5), Argb(1, 1, 1));
    TB8RenderElementFX::TileTexture(two, {0, 0, 9, 10}, tex, 255);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 18; ++x) {
            ASSERT_EQ(one.Pixel(x, y), tex.Pixel(x % 4, y % 4)) << x << "," << y;
            ASSERT_EQ(two.Pixel(x, y), tex.Pixel(x % 4, y % 4)) << x << "," << y;
        }
    // The master alpha halves.
    TBitmap32 half(4, 4);
    half.Clear(Argb(0, 0, 0));
    TB8RenderElementFX::TileTexture(half, {0, 0, 4, 4}, tex, 128);
    // Texture pixel (3, 0) has red 180, and 180 * 128 / 255 over black is about 90.
    EXPECT_NEAR(int((half.Pixel(3, 0) >> 16) & 0xFF), 90, 1);
}

TEST(EffectsElement, AFailedTextureWaitsForANewFileName) {
    testsupport::TempDir dir;
    testsupport::ModulesTestLocator::Install(dir / "user/", dir / "app/");
    auto e = NewItem<TB8RenderElementFX>();
    e->SetType(seTexture);
    TBitmap32 b(8, 8);
    EXPECT_FALSE(RenderOver(*e, b)) << "index -1: no texture";
    // Index -2 selects the element's own texture file, while -1 means no texture at all.
    e->SetTextureIndex(-2);
    e->SetTextureFile(dir / "missing.bmp");
    EXPECT_FALSE(RenderOver(*e, b));
    EXPECT_FALSE(RenderOver(*e, b));
    // Two renders but one load: the failure is remembered, so a missing file is not looked for
    // again on each redraw.
    EXPECT_EQ(e->GetTextureLoads(), 1);
    EXPECT_TRUE(e->GetTextureFailed());
    TBitmap32 tex;
    Texture(tex);
    ASSERT_TRUE(platform::SaveBitmapFile(tex, dir / "tex.bmp"));
    e->SetTextureFile(dir / "tex.bmp");
    // Setting another name clears the failure at once, before any new load is tried.
    EXPECT_FALSE(e->GetTextureFailed());
    EXPECT_TRUE(RenderOver(*e, b));
    EXPECT_EQ(e->GetTextureLoads(), 2);
    // Pixel (5, 6) falls on texture pixel (5 % 4, 6 % 4) = (1, 2).
    EXPECT_EQ(b.Pixel(5, 6), tex.Pixel(1, 2));
    // A view split in two: each sub-view is covered whole from the bitmap's
    // origin, and each records its own rectangle.
    TBitmap32 split(18, 8);
    split.Clear(Argb(1, 1, 1));
    EXPECT_TRUE(RenderOver(*e, split, {11, 0, 18, 8}));
    EXPECT_EQ(split.Pixel(10, 3), Argb(1, 1, 1));
    EXPECT_EQ(split.Pixel(17, 7), tex.Pixel(1, 3));
    EXPECT_TRUE(RenderOver(*e, split, {0, 0, 11, 8}));
    EXPECT_EQ(split.Pixel(10, 3), tex.Pixel(2, 3));
    // Still one record after several renders, so each pass replaces the record of the pass before
    // it.
    EXPECT_EQ(e->GetRecorder().GetCount(), 1);
    // The locator is shared by the process and points into this test's folder, so it must not
    // remain for the next test.
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(2);
}

// ---- shading ------------------------------------------------------------------

class FixtureShading : public TQRenderShadingManager {
public:
    // Only the file name is replaced; sampling and picture building stay those of the base
    // manager.
    explicit FixtureShading(std::string file) : File(std::move(file)) {}
    std::string GetDEMFileName() override { return File; }
    std::string File;
};

class ShadingElement : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qdemtest::WriteBytes(qdem_, qdemtest::BuildQdem(qdemtest::MakeTerrain().Model)));
        // Dropping the instance first gives each test new render data, with no manager or cached
        // picture from the test before.
        TB8ControlerRenderData::ReleaseInstance();
        TB8ControlerRenderData::Instance()->ShadingManager = std::make_unique<FixtureShading>(qdem_);
    }
    void TearDown() override { TB8ControlerRenderData::ReleaseInstance(); }
    testsupport::TempDir dir_;
    // Must stay declared after dir_, whose path its initialiser uses.
    std::string qdem_ = dir_ / "t.qdem";
};

TEST_F(ShadingElement, DefaultsAndIgnoredWrites) {
    auto e = NewItem<TB8RenderElementShading>();
    EXPECT_EQ(e->GetOpacity(), 100);
    EXPECT_EQ(e->GetPropertyCount(), 13);
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementShading::piDirection), "Top Left");
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementShading::piType), "Linear Shadow");
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementShading::piQuality), "Medium");
    // Choices outside their list are ignored, not clamped, so both properties keep their default
    // of 1.
    e->SetPropertyNumber(TB8RenderElementShading::piDirection, 9);
    e->SetPropertyNumber(TB8RenderElementShading::piQuality, 3);
    EXPECT_EQ(e->GetDirection(), 1);
    EXPECT_EQ(e->GetQuality(), 1);
    TQStringList items;
    e->GetPropertyListItems(TB8RenderElementShading::piType, items);
    EXPECT_EQ(items, (TQStringList{"None", "Linear Shadow", "Height Colors"}));
}

// The manager gets the view's world rectangle, its pixel width, the world
// units per pixel, the lower-left origin and the rounded pixel height; its
// picture lands stretched exactly as QPainter stretches it.
TEST_F(ShadingElement, ViewArgumentsAndThePictureStretched) {
    // World units per pixel are equal on both axes in each case: 9600 / 96 = 8000 / 80 = 100, then
    // 5000 / 50 = 100 with an offset target, then 9600 / 48 = 200 for the height colours.
    const struct { TRect world; TRect pixels; uint8_t type; } cases[] = {
        {{0, 8000, 9600, 0}, {0, 0, 96, 80}, 1},
        {{1000, 7000, 6000, 2000}, {10, 5, 60, 55}, 1},
        {{0, 8000, 9600, 0}, {0, 0, 48, 40}, 2},
    };
    for (const auto& c : cases) {
        auto e = NewItem<TB8RenderElementShading>();
        e->SetPropertyNumber(TB8RenderElementShading::piType, c.type);
        TBitmap32 b(100, 90), expected(100, 90);
        b.Clear(Argb(200, 200, 200));
        expected.Clear(Argb(200, 200, 200));
        TQMOPaintStruc ps;
        InitMapObjectPaintStruct(ps, &b.Canvas(), c.pixels, c.world, 0, false, &b);
        e->EnsurePrepared(false);
        ASSERT_TRUE(e->RenderWith(ps, true));
        TQRenderShadingManager* m = TB8ControlerRenderData::Instance()->ShadingManager.get();
        EXPECT_EQ(m->GetSampleKey().ViewRect, c.world);
        // World y grows upward, so the lower-left origin is Left and Bottom: (1000, 2000) in the
        // second case.
        EXPECT_EQ(m->GetSampleKey().Origin, (TPoint{c.world.Left, c.world.Bottom}));
        EXPECT_EQ(m->GetPictureKey().Value, 100) << "the element's opacity";
        EXPECT_EQ(m->GetPictureKey().Kind, c.type);
        const TQShadingPicture& pic = m->GetPicture();
        // The image only wraps the manager's pixels without copying them, so the picture must not
        // be rebuilt until it has been drawn. Rows are packed, hence the stride of Width * 4.
        const QImage image(reinterpret_cast<const uchar*>(pic.Pixels.data()), pic.Width, pic.Height, pic.Width * 4,
                           QImage::Format_ARGB32);
        QPainter p(&expected.Image());
        p.drawImage(QRect(c.pixels.Left, c.pixels.Top, RectWidth(c.pixels), RectHeight(c.pixels)), image);
        p.end();
        // Comparing whole images also proves that the ground outside the target rectangle stayed
        // untouched.
        EXPECT_TRUE(b.Image() == expected.Image());
    }
}

TEST_F(ShadingElement, NothingWithoutTypeModelOrManager) {
    auto e = NewItem<TB8RenderElementShading>();
    TBitmap32 b(20, 20);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &b.Canvas(), {0, 0, 20, 20}, {0, 2000, 2000, 0}, 0.01, false, &b);
    e->SetPropertyNumber(TB8RenderElementShading::piType, 0);
    e->EnsurePrepared(false);
    EXPECT_FALSE(e->RenderWith(ps, true));
    e->SetPropertyNumber(TB8RenderElementShading::piType, 1);
    // A manager whose terrain file does not exist: the element has to report that nothing was
    // drawn.
    TB8ControlerRenderData::Instance()->ShadingManager = std::make_unique<FixtureShading>(dir_ / "none.qdem");
    EXPECT_FALSE(e->RenderWith(ps, true));
    TB8ControlerRenderData::Instance()->ShadingManager.reset();
    EXPECT_FALSE(e->RenderWith(ps, true));
    ps.PixelRect = {0, 0, 0, 20}; // no width: no division by zero
    EXPECT_FALSE(e->RenderWith(ps, true));
}

} // namespace
