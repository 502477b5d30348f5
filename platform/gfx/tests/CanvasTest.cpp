/*
 * Draws on small sheets, each pairing a bitmap with a canvas, and reads the bitmap back to pin
 * down which pixels a call covers. Pen and brush are set on the canvas first and stay in force for
 * later calls, so a test that needs clean state starts a new sheet. Small results are compared as
 * a whole with a picture of characters plus a colour key, which also catches stray pixels; larger
 * shapes are probed at telling points just inside and just outside their edges.
 */
#include "platform/gfx/Canvas.h"

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/tests/support/Picture.h"

using namespace platform;

TEST(Bitmap32, SizeAndPixels) {
    TBitmap32 b;
    EXPECT_TRUE(b.Empty());
    b.SetSize(3, 2);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Pixel(2, 1), 0u);
    // The raw value is alpha, red, green, blue from the top byte down; PixelColor drops the alpha,
    // so 0xFF123456 reads back as red 0x12, green 0x34, blue 0x56.
    b.SetPixel(2, 1, 0xFF123456u);
    EXPECT_EQ(b.Pixel(2, 1), 0xFF123456u);
    EXPECT_EQ(b.PixelColor(2, 1), RGBColor(0x12, 0x34, 0x56));
    b.SetPixel(3, 0, 1); // outside: ignored
    EXPECT_EQ(b.Pixel(3, 0), 0u);
    EXPECT_EQ(b.Pixel(-1, 0), 0u);
}

TEST(Canvas, LineLeavesOutItsLastPixel) {
    Sheet s(6, 5);
    s.c.Pen.Color = clWhite;
    s.c.MoveTo(0, 0);
    s.c.LineTo(3, 3);
    // Drawn from right to left to show that the pixel left out is the end point and not the
    // rightmost one: columns 5, 4, 3 and 2 are painted and 1 stays background. The pen position
    // still moves to (1, 4).
    s.c.MoveTo(5, 4);
    s.c.LineTo(1, 4);
    EXPECT_EQ(s.c.PenPos(), (TPoint{1, 4}));
    DrawPixel(s.c, {5, 0});
    EXPECT_TRUE(MatchesPicture(s.bmp, {"#....#",
                                       ".#....",
                                       "..#...",
                                       "......",
                                       "..####"},
                               {{'.', kBg}, {'#', clWhite}}));
}

TEST(Canvas, NotAndMergePixelModes) {
    Sheet s(4, 1);
    // pmNot ignores the pen's red and complements what lies below: the background (10, 20, 30)
    // becomes (245, 235, 225).
    SetupCanvasPen(s.c, kRed, 1, psSolid, pmNot);
    DrawLine(s.c, {0, 0}, {2, 0});
    EXPECT_EQ(s.bmp.PixelColor(0, 0), RGBColor(245, 235, 225));
    EXPECT_EQ(s.bmp.PixelColor(2, 0), kBg);
    DrawLine(s.c, {0, 0}, {2, 0});
    EXPECT_EQ(s.bmp.PixelColor(0, 0), kBg); // drawing twice restores

    // pmMerge ORs pen and picture channel by channel. It needs the background back under the line,
    // which the second inverting line above has seen to; blue gives 30 | 0xC0 = 222.
    SetupCanvasPen(s.c, RGBColor(0x01, 0x02, 0xC0), 1, psSolid, pmMerge);
    DrawLine(s.c, {0, 0}, {1, 0});
    EXPECT_EQ(s.bmp.PixelColor(0, 0), RGBColor(10 | 1, 20 | 2, 30 | 0xC0));
}

TEST(Canvas, RectangleOutlineFillAndClearPen) {
    Sheet s(7, 6);
    // Right and bottom are exclusive: the outline takes columns and rows 1 to 4 and leaves a 2 by
    // 2 inside for the brush.
    DrawFilledRect(s.c, {1, 1, 5, 5}, kRed, psSolid, 1, bsSolid, clWhite);
    EXPECT_TRUE(MatchesPicture(s.bmp, {".......",
                                       ".####..",
                                       ".#oo#..",
                                       ".#oo#..",
                                       ".####..",
                                       "......."},
                               {{'.', kBg}, {'#', kRed}, {'o', clWhite}}));
    Sheet t(5, 4);
    t.c.Pen.Style = psClear;
    SetupCanvasBrush(t.c, clWhite, bsSolid);
    t.c.Rectangle(0, 0, 4, 3); // without a pen: one short on the right and bottom
    EXPECT_TRUE(MatchesPicture(t.bmp, {"ooo..", "ooo..", ".....", "....."}, {{'.', kBg}, {'o', clWhite}}));
    // Unlike Rectangle without a pen, this fill reaches the last column and row before the right
    // and bottom edge: columns 3 and 4, rows 2 and 3.
    FillRectColor(t.c, {3, 2, 5, 4}, kRed);
    EXPECT_TRUE(MatchesPicture(t.bmp, {"ooo..", "ooo..", "...##", "...##"},
                               {{'.', kBg}, {'o', clWhite}, {'#', kRed}}));
}

TEST(Canvas, DottedRectanglesAndInvertingTwice) {
    Sheet s(9, 3);
    // The border has 2 * (9 + 3) - 4 = 20 pixels, walked clockwise from the top left. Steps 6 to 8
    // end the top row, 9 to 11 are the gap round the right side, 12 to 14 are columns 6 to 4 of
    // the bottom row, and 18 and 19 climb the left side.
    DrawDotRect(s.c, clWhite, {0, 0, 9, 3});
    EXPECT_TRUE(MatchesPicture(s.bmp, {"###...###", "#........", "#...###.."},
                               {{'.', kBg}, {'#', clWhite}}))
        << "three on, three off, running on round the corners";
    Sheet t(20, 12);
    t.c.Pen.Color = kRed;
    // The red line crosses the frame, so the second inversion has to bring back two different
    // colours.
    DrawLine(t.c, {0, 5}, {20, 5});
    DrawInvertedDotRect(t.c, clWhite, {2, 2, 15, 10});
    // Without this check a call that draws nothing would pass the comparison below.
    EXPECT_NE(t.bmp.PixelColor(2, 2), kBg);
    DrawInvertedDotRect(t.c, clWhite, {2, 2, 15, 10});
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(t.bmp.PixelColor(x, y), y == 5 ? kRed : kBg) << x << "," << y;
}

TEST(Canvas, PatternBrushTilesFromTheOrigin) {
    TBitmap32 pattern(2, 2);
    pattern.SetPixel(0, 0, Color32(kRed));
    pattern.SetPixel(1, 1, Color32(kRed));
    pattern.SetPixel(1, 0, Color32(clWhite));
    pattern.SetPixel(0, 1, Color32(clWhite));
    Sheet s(5, 2);
    s.c.Brush.Bitmap = &pattern;
    // The fill starts at x = 1 and its first pixel is white, pattern column 1 % 2 = 1. Tiling from
    // the rectangle's own corner would start with red.
    s.c.FillRect({1, 0, 4, 2});
    EXPECT_TRUE(MatchesPicture(s.bmp, {".o#o.", ".#o#."}, {{'.', kBg}, {'o', clWhite}, {'#', kRed}}));
}

TEST(Canvas, WidePenAndShapes) {
    Sheet s(20, 20);
    SetupCanvasPen(s.c, clWhite, 3, psSolid, pmCopy);
    // A width of 3 puts one row on either side of the line's own row 10.
    DrawLine(s.c, {2, 10}, {17, 10});
    for (int y : {9, 10, 11}) EXPECT_EQ(s.bmp.PixelColor(10, y), clWhite) << y;
    EXPECT_EQ(s.bmp.PixelColor(10, 13), kBg);

    Sheet e(20, 20);
    // The box's right edge is exclusive, so the outline's extreme columns are 2 and 17. Pixel (3,
    // 3) lies in the box but about 9.2 from its centre, beyond the radius of 8.
    DrawEllipseShape(e.c, {2, 2, 18, 18}, kRed, true, bsSolid, clWhite);
    EXPECT_EQ(e.bmp.PixelColor(10, 10), kRed);
    EXPECT_EQ(e.bmp.PixelColor(2, 10), clWhite);
    EXPECT_EQ(e.bmp.PixelColor(17, 10), clWhite);
    EXPECT_EQ(e.bmp.PixelColor(18, 10), kBg);
    EXPECT_EQ(e.bmp.PixelColor(3, 3), kBg);
    // After a shape without outline, an outline asked for is still drawn.
    DrawEllipseShape(e.c, {2, 2, 18, 18}, kRed, false, bsSolid, clWhite);
    // With no outline the fill itself reaches the edge pixel.
    EXPECT_EQ(e.bmp.PixelColor(2, 10), kRed);
    DrawEllipseShape(e.c, {2, 2, 18, 18}, kRed, true, bsClear, clWhite);
    EXPECT_EQ(e.bmp.PixelColor(2, 10), clWhite);

    Sheet t(11, 11);
    // Corners lie on the right and bottom coordinates themselves, unlike the ellipse's, hence a
    // sheet of 11 for a box ending at 10. In row 2 the left side is at x = 4, so (1, 2) is
    // outside.
    DrawTriangleShape(t.c, {0, 0, 10, 10}, kRed, true, bsSolid, clWhite);
    EXPECT_EQ(t.bmp.PixelColor(5, 0), clWhite);  // apex
    EXPECT_EQ(t.bmp.PixelColor(0, 10), clWhite); // base corners
    EXPECT_EQ(t.bmp.PixelColor(10, 10), clWhite);
    EXPECT_EQ(t.bmp.PixelColor(5, 7), kRed);
    EXPECT_EQ(t.bmp.PixelColor(1, 2), kBg);
    Sheet d(11, 11);
    DrawDiamondShape(d.c, {0, 0, 10, 10}, kRed, false, bsSolid, clWhite);
    EXPECT_EQ(d.bmp.PixelColor(5, 5), kRed);
    EXPECT_EQ(d.bmp.PixelColor(1, 1), kBg);
}

// The last shape walks an outer square and then an inner one in the same direction, so the
// even-odd rule leaves the inner square open where a winding rule would fill it.
TEST(Canvas, SolidPolygonFillsTheSamePixelsAsAPatternOfItsColour) {
    // The plain fill is painted straight into the bitmap; a one-pixel
    // pattern of the same colour goes through the coverage mask. Both must
    // cover the same pixels, concave, self-crossing and clipped shapes alike.
    const std::vector<std::vector<TPoint>> shapes{
        {{2, 2}, {30, 4}, {25, 28}, {14, 12}, {3, 26}},
        {{0, 0}, {31, 31}, {31, 0}, {0, 31}},        // a bow tie: even-odd
        {{-10, 5}, {40, 8}, {20, 45}},               // beyond the edges
        {{5, 5}, {26, 5}, {26, 26}, {5, 26}, {5, 5}, {10, 10}, {21, 10}, {21, 21}, {10, 21}, {10, 10}},
    };
    TBitmap32 one(1, 1);
    one.SetPixel(0, 0, Color32(kRed));
    for (const auto& shape : shapes) {
        Sheet solid(32, 32), masked(32, 32);
        for (Sheet* s : {&solid, &masked}) {
            s->c.Pen.Style = psClear;
            s->c.Brush.Style = bsSolid;
            s->c.Brush.Color = kRed;
        }
        // Both sheets share pen, style and colour; the pattern alone sets them apart and selects
        // the other way of filling.
        masked.c.Brush.Bitmap = &one;
        solid.c.Polygon(shape);
        masked.c.Polygon(shape);
        int filled = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                EXPECT_EQ(solid.bmp.Pixel(x, y), masked.bmp.Pixel(x, y)) << x << "," << y;
                filled += solid.bmp.PixelColor(x, y) == kRed;
            }
        // Two blank sheets would agree as well, so a minimum of filled pixels is asked for.
        EXPECT_GT(filled, 50);
    }
}
