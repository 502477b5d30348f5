// The text painter and the text helpers.
#include <gtest/gtest.h>

#include "display/painters/QPaintText32.h"
#include "display/painters/QTextHelpers.h"
#include "foundation/base/QGeom.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using namespace platform;

namespace {
struct Page {
    // Must stay ahead of c, which is bound to this bitmap's canvas when the members are
    // initialised in order of declaration.
    TBitmap32 bmp{200, 100};
    TCanvas& c = bmp.Canvas();
    Page(TColor32 bg = 0xFFFFFFFFu) {
        bmp.Clear(bg);
        c.Font.Name = "Arial";
        c.Font.Size = 12;
        c.Font.Color = clBlack;
    }
};
} // namespace

TEST(PaintText32, TextPointAlignment) {
    Page p;
    TQPaintText32 t;
    const int w = CanvasTextWidth(p.c, "Nelson"), h = CanvasTextHeight(p.c, "Nelson");
    TRect r;
    t.DrawTextPoint(p.bmp, "Nelson", r, 0, 3, 0, {50, 50});
    // The distance 3 and one more pixel are added to the point: 50 + 3 + 1 = 54.
    EXPECT_EQ(r, (TRect{54, 54, 54 + w, 54 + h}));
    t.DrawTextPoint(p.bmp, "Nelson", r, 0, 0, 4, {100, 50});
    // Adding the whole w after subtracting the truncated half keeps odd sizes right: a width of 41
    // runs from 80 to 121.
    EXPECT_EQ(r, (TRect{100 - w / 2, 50 - h / 2, 100 - w / 2 + w, 50 - h / 2 + h}));
    t.DrawTextPoint(p.bmp, "Nelson", r, 0, 0, 8, {150, 60});
    EXPECT_EQ(r.Right, 149);
    EXPECT_EQ(r.Bottom, 59);
    t.DrawTextPoint(p.bmp, "Nelson", r, 0, 0, 9, {10, 10});
    EXPECT_EQ(r.Left, 10);
    EXPECT_EQ(r.Top, 10);
    t.DrawTextPoint(p.bmp, "   ", r, 0, 0, 4, {100, 50});
    EXPECT_EQ(r, kEmptyRect);
}

TEST(PaintText32, StretchedTextSizesAndAnchors) {
    Page p;
    TQPaintText32 t;
    TRect r;
    // Size 2 draws nothing and leaves the rectangle empty; 3 is accepted.
    t.DrawStretchedText(p.bmp, "Lake", r, 255, false, 0, 2, {100, 50});
    EXPECT_EQ(r, kEmptyRect);
    t.DrawStretchedText(p.bmp, "Lake", r, 255, false, 0, 3, {100, 50});
    EXPECT_NE(r, kEmptyRect);
    t.DrawStretchedText(p.bmp, "Lake", r, 255, false, 30, 14, {40, 60});
    // At 30 the point is the rectangle's top left corner, whereas at 0 it is the centre.
    EXPECT_EQ(r.Left, 40);
    EXPECT_EQ(r.Top, 60);
    t.DrawStretchedText(p.bmp, "Lake", r, 255, false, 0, 14, {100, 50});
    EXPECT_NEAR((r.Left + r.Right) / 2.0, 100, 1);
    EXPECT_NEAR((r.Top + r.Bottom) / 2.0, 50, 1);
}

TEST(PaintText32, TranslucentTextBlendsByCoverage) {
    Page p(0xFF000000u);
    TQPaintText32 t;
    t.TextColor = clWhite;
    TRect r;
    t.DrawStretchedText(p.bmp, "HHH", r, 128, false, 0, 20, {100, 50});
    ASSERT_NE(r, kEmptyRect);
    int full = 0, partial = 0, untouched = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            // White over black keeps the three colour channels equal, so the lowest byte speaks
            // for all of them. Full coverage at 128 gives about 128; a pixel blended twice would
            // come to about 192 and fail.
            const int v = int(p.bmp.Pixel(x, y) & 0xFF);
            if (v == 0) ++untouched;
            else if (v >= 126 && v <= 130) ++full; // half strength of white over black
            else if (v < 126) ++partial;
            else ADD_FAILURE() << "stronger than half at " << x << "," << y << ": " << v;
        }
    EXPECT_GT(full, 20);
    EXPECT_GT(untouched, 20);
    EXPECT_EQ(p.bmp.Pixel(5, 5), 0xFF000000u);
}

TEST(TextHelpers, AlignedAndCentredText) {
    Page p;
    const TRect rect{10, 10, 110, 40};
    // Page sets size 12, so the size must be changed to 10 before measuring to match the text
    // drawn below.
    const int w = [&] {
        p.c.Font.Size = 10;
        return CanvasTextWidth(p.c, "Taupo");
    }();
    // The result is measured from the rectangle's left edge. With w = 30 it is 100 - 30 - 4 = 66
    // here, and 35 when centred, where the margin 4 plays no part.
    EXPECT_EQ(DrawAlignedText(p.c, rect, "Taupo", 1, clBlack, 10, 4, "Arial", false, false), 100 - w - 4);
    EXPECT_EQ(DrawAlignedText(p.c, rect, "Taupo", 0, clBlack, 10, 4, "Arial", false, false), 4);
    EXPECT_EQ(DrawAlignedText(p.c, rect, "Taupo", 2, clBlack, 10, 4, "Arial", false, false), (100 - w) / 2);
    const TPoint c = CenterTextPos(p.c, rect, "Taupo", 1, 2);
    // Unlike the offsets above, this position includes the rectangle's left edge 10, plus the
    // shift of 1.
    EXPECT_EQ(c.X, (100 - w) / 2 + 10 + 1);
}

TEST(TextHelpers, SegmentLabelIsUprightAndCentred) {
    // A segment drawn right to left: the text still reads left to right.
    Page a, b;
    // Set beforehand so that the last check can tell whether the call puts the style back.
    a.c.Brush.Style = bsSolid;
    DrawTextAlongSegment(a.c, {20, 50}, {180, 50}, 1, true, 0, "Rakaia");
    DrawTextAlongSegment(b.c, {180, 50}, {20, 50}, 1, true, 0, "Rakaia");
    int differ = 0, inked = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) {
            differ += a.bmp.Pixel(x, y) != b.bmp.Pixel(x, y);
            inked += a.bmp.Pixel(x, y) != 0xFFFFFFFFu;
        }
    // Without this, two blank pages would pass as equal.
    EXPECT_GT(inked, 20);
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(a.c.Brush.Style, bsSolid); // restored
}
