// The drawing context: graphics reuse per device, the font-family cache's
// most-recently-used order and its fallback, texture brushes with their
// colour key, and the brush and pen switches.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/QCGDIPlusClasses.h"

using namespace platform;
using testsupport::TempDir;

namespace {

TEST(GDIPContext, GraphicsFollowTheDevice) {
    // The images are declared before the context and so outlive it; Qt needs a paint device to
    // live longer than a painter working on it.
    QImage a(8, 8, QImage::Format_ARGB32), b(8, 8, QImage::Format_ARGB32);
    TQCGDIPContext ctx;
    TGDIPGraphics* g = ctx.GetGraphics(&a, false);
    ASSERT_NE(g, nullptr);
    // Asking again for the same device gives the same object, so drawing calls can fetch it each
    // time without starting over.
    EXPECT_EQ(ctx.GetGraphics(&a, false), g);
    TGDIPGraphics* h = ctx.GetGraphics(&b, false);
    EXPECT_EQ(h->Device(), &b);
    ctx.Locked = true;
    EXPECT_EQ(ctx.GetGraphics(&a, false), h); // locked: the present one whatever is asked
    ctx.Locked = false;
    // Qt allows one active painter per device. Without this release the painter below could not
    // start on b, the device the context used last.
    ctx.ReleaseGraphics();
    EXPECT_EQ(ctx.Graphics(), nullptr);
    QPainter again(&b); // released: others may paint on the device
    EXPECT_TRUE(again.isActive());
}

// Twelve different names: ten to fill the cache and two more to push entries out of it.
const char* const kFamilies[] = {"Helvetica", "Verdana", "Tahoma",  "MS Sans Serif", "Microsoft Sans Serif", "Segoe UI",
                                 "Times New Roman", "Times", "Georgia", "MS Serif", "Courier New", "Courier"};

TEST(GDIPContext, EleventhFamilyReplacesTheLastEntryAndStaysLast) {
    TGDIPFontFamilyCache cache;
    for (int i = 0; i < 10; ++i) ASSERT_NE(cache.GetFont(kFamilies[i], gfsRegular, guPixel, 12), nullptr);
    ASSERT_EQ(cache.Count(), 10);
    // While there is room a new family goes to the front, so the first one asked for has sunk to
    // the last place.
    EXPECT_EQ(cache.NameAt(0), kFamilies[9]);
    EXPECT_EQ(cache.NameAt(9), kFamilies[0]);
    // A full cache overwrites its last entry in place: kFamilies[0] goes and the newcomer takes
    // place 9 without moving up. A family asked for just once is therefore the next to be
    // replaced.
    ASSERT_NE(cache.GetFont(kFamilies[10], gfsRegular, guPixel, 12), nullptr);
    EXPECT_EQ(cache.Count(), 10);
    EXPECT_EQ(cache.NameAt(9), kFamilies[10]);
    EXPECT_EQ(cache.NameAt(0), kFamilies[9]);
    // Asked again, it moves to the front; a twelfth then replaces the new last.
    cache.GetFont(kFamilies[10], gfsRegular, guPixel, 12);
    // The second request moved kFamilies[10] from place 9 to the front, which leaves kFamilies[1]
    // last; that is the entry the twelfth family replaces.
    EXPECT_EQ(cache.NameAt(0), kFamilies[10]);
    cache.GetFont(kFamilies[11], gfsRegular, guPixel, 12);
    EXPECT_EQ(cache.NameAt(9), kFamilies[11]);
    EXPECT_EQ(cache.NameAt(0), kFamilies[10]);
    // Lowering the capacity drops the surplus entries at once, not at the next request.
    cache.SetCapacity(3);
    EXPECT_EQ(cache.Count(), 3);
}

TEST(GDIPContext, FamilyInOtherLetterCaseIsTheSameFamily) {
    TGDIPFontFamilyCache cache;
    ASSERT_NE(cache.GetFont("Arial", gfsRegular, guPixel, 12), nullptr);
    cache.GetFont("Verdana", gfsRegular, guPixel, 12);
    auto f = cache.GetFont("arial", gfsRegular, guPixel, 12);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(cache.Count(), 2);
    // The entry keeps the spelling it was first stored under, and the hit moves it in front of
    // Verdana.
    EXPECT_EQ(cache.NameAt(0), "Arial");
    EXPECT_EQ(f->FamilyName(), "Arial");
}

TEST(GDIPContext, UnknownFamilyFallsBackToArial) {
    TQCGDIPContext ctx;
    // The fallback replaces the family alone; the size asked for is kept.
    ctx.SetFont("No Such Family Here", gfsRegular, guPixel, 14);
    ASSERT_NE(ctx.Font(), nullptr);
    EXPECT_EQ(ctx.Font()->FamilyName(), "Arial");
    EXPECT_EQ(ctx.Font()->Size(), 14);
}

TEST(GDIPContext, TextureKeyRemovesTheToleranceRange) {
    TempDir dir;
    // One row of greys 0, 10, 29, 30, 31, 200 and a red.
    const int greys[] = {0, 10, 29, 30, 31, 200};
    QImage src(7, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 6; ++x) src.setPixel(x, 0, qRgb(greys[x], greys[x], greys[x]));
    src.setPixel(6, 0, qRgb(255, 0, 0));
    // PNG is lossless, so the greys reach the brush exactly; a step of one, from 30 to 31, decides
    // the result here.
    ASSERT_TRUE(src.save(QString::fromStdString(dir / "tile.png")));

    TQCGDIPContext ctx;
    ctx.Images().Folder = dir.Path();
    // The tile lies directly in the folder, yet it is found under another path: the file name
    // alone counts. Key 10 with tolerance 20 takes out channel values up to and including 30.
    TGDIPBrush* brush = ctx.GetTextureBrush("elsewhere/tile.png", 255, 20, RGBColor(10, 10, 10));
    ASSERT_NE(brush, nullptr);
    // Full opacity still needs blending here, because the keyed pixels have become transparent.
    EXPECT_TRUE(ctx.FillNeedsBlending);
    EXPECT_EQ(brush->Bounds, (TRect{0, 0, 7, 1}));
    QImage target(7, 1, QImage::Format_ARGB32);
    target.fill(qRgb(0, 0, 255));
    {
        // The inner scope ends the painter before the target's pixels are read.
        QPainter p(&target);
        p.fillRect(0, 0, 7, 1, brush->ToQBrush());
    }
    for (int x = 0; x < 7; ++x) {
        // Greys 0, 10, 29 and 30 let the blue below show through. The red pixel stays although its
        // green and blue are in range: one channel outside the range is enough to keep it.
        const bool keyed = x < 4;
        SCOPED_TRACE(x);
        if (keyed) EXPECT_EQ(target.pixel(x, 0), qRgb(0, 0, 255));
        else EXPECT_EQ(target.pixel(x, 0), src.pixel(x, 0));
    }
    // Same making: the same brush; opacity halves alpha.
    EXPECT_EQ(ctx.GetTextureBrush("elsewhere/tile.png", 255, 20, RGBColor(10, 10, 10)), brush);
    TGDIPBrush* half = ctx.GetTextureBrush("tile.png", 128, 20, RGBColor(10, 10, 10));
    ASSERT_NE(half, nullptr);
    // The last pixel is outside the key, so its alpha is the opacity alone.
    EXPECT_EQ(qAlpha(half->Texture->pixel(6, 0)), 128);
    EXPECT_EQ(ctx.GetTextureBrush("missing.png", 255, 0, 0), nullptr);
}

// One row of the switch table: the first four fields go into the calls, the last two are the
// answers expected for brush and pen.
struct SwitchCase {
    TGDIPColor Color;
    bool Clear;
    TGDIPDashStyle Dash;
    double Width;
    bool FillBlends;
    bool PenNeedsPlus;
};

TEST(GDIPContext, BrushAndPenSwitches) {
    const SwitchCase cases[] = {
        {0xFF102030, false, gdsSolid, 1, false, false}, {0x80102030, false, gdsSolid, 1, true, true},
        {0x80102030, true, gdsSolid, 1, false, false},  {0xFF102030, false, gdsDash, 1, false, false},
        {0xFF102030, false, gdsDash, 2, false, true},   {0xFF102030, true, gdsDash, 2, false, false},
    };
    // One context serves all rows, so a switch turned on by one row has to be turned off again by
    // the next: the translucent row sets both, the clear row after it expects neither.
    TQCGDIPContext ctx;
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Color << " clear " << c.Clear << " dash " << int(c.Dash)
                                        << " width " << c.Width);
        TGDIPBrush* b = ctx.GetFillBrush(gbcSolid, c.Color, c.Clear, 0);
        EXPECT_EQ(ctx.FillNeedsBlending, c.FillBlends);
        // Clear wins over the colour and stores 0, so a translucent colour no longer asks for
        // blending.
        EXPECT_EQ(b->Color, c.Clear ? 0u : c.Color);
        TGDIPPen* p = ctx.GetPen(c.Color, c.Dash, c.Clear, c.Width);
        // The pen asks for it when the colour is translucent or when a dashed line is wider than
        // 1; a dashed line of width 1 does without.
        EXPECT_EQ(ctx.PenNeedsGDIPlus, c.PenNeedsPlus);
        EXPECT_EQ(p->Width, c.Width);
    }
    // A solid brush is kept and recoloured; a hatch of another style is new.
    TGDIPBrush* solid = ctx.GetFillBrush(gbcSolid, 0xFF000000, false, 0);
    EXPECT_EQ(ctx.GetFillBrush(gbcSolid, 0xFFFFFFFF, false, 0), solid);
    // The change shows through the pointer fetched earlier: a caller that holds on to a solid
    // brush sees it take the next colour asked for.
    EXPECT_EQ(solid->Color, 0xFFFFFFFFu);
    TGDIPBrush* hatch = ctx.GetFillBrush(gbcHatch, 0xFF000000, false, ghsCross);
    EXPECT_EQ(hatch->Class, gbcHatch);
    TGDIPBrush* other = ctx.GetFillBrush(gbcHatch, 0xFF000000, false, ghsVertical);
    EXPECT_EQ(other->Hatch, ghsVertical);
}

} // namespace
