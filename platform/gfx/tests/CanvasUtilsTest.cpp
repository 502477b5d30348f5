/*
 * Checks the drawing helpers built on the canvas: setup of pen, brush and font, bevels, gradients,
 * arrows and the parts of controls. The helpers take a canvas and leave their pen and brush
 * settings on it unless they restore them, so some tests look at the canvas state after the call
 * as well as at the pixels. Frames and the slider thumb are compared whole through one shared
 * colour key, while the other shapes are probed at corners, tips and the pixels next to them.
 */
#include "platform/gfx/CanvasUtils.h"

#include <gtest/gtest.h>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/tests/support/Picture.h"

using namespace platform;

namespace {

// One letter for each system colour a bevel can use. A dot stands for the sheet's background, so
// it also proves that a pixel was left alone.
const std::map<char, TColor> kBevelKey{{'.', kBg}, {'h', clBtnHighlight}, {'s', clBtnShadow},
                                       {'t', clBtnText}, {'f', clBtnFace}, {'#', kRed}};

} // namespace

TEST(CanvasSetup, PenBrushAndFont) {
    Sheet s(1, 1);
    SetupCanvasPen(s.c, kRed, 3, psDash, pmNot);
    EXPECT_EQ(s.c.Pen.Color, kRed);
    EXPECT_EQ(s.c.Pen.Width, 3);
    EXPECT_EQ(s.c.Pen.Style, psDash);
    EXPECT_EQ(s.c.Pen.Mode, pmNot);
    SetupCanvasBrush(s.c, kRed, bsClear);
    EXPECT_EQ(s.c.Brush.Style, bsClear);
    SetupCanvasFont(s.c, "Liberation Sans", 10, kRed, true, false);
    // The second call replaces size, bold and italic outright; nothing is combined with the first
    // call's flags.
    SetupCanvasFont(s.c, "", 12, clBlack, false, true);
    EXPECT_EQ(s.c.Font.Name, "Liberation Sans"); // an empty name keeps the font
    EXPECT_EQ(s.c.Font.Size, 12);
    EXPECT_FALSE(s.c.Font.Bold);
    EXPECT_TRUE(s.c.Font.Italic);
    // The helper also changes the brush: a dotted line leaves it clear, a solid one leaves it
    // solid. Code that fills after such a line has to set its brush again.
    DrawStyledLine(s.c, kRed, psDot, {0, 0}, {0, 0}, 1, pmCopy);
    EXPECT_EQ(s.c.Brush.Style, bsClear);
    DrawStyledLine(s.c, kRed, psSolid, {0, 0}, {0, 0}, 1, pmCopy);
    EXPECT_EQ(s.c.Brush.Style, bsSolid);
}

TEST(CanvasBevel, FramesPixelByPixel) {
    Sheet s(6, 5);
    // The light side goes on the top and left, the shadow on the right and bottom, and the shadow
    // owns both shared corners, (4, 0) and (0, 3). The frame ends one pixel before the right and
    // bottom coordinates.
    DrawBevelFrame(s.c, {0, 0, 5, 4}, true, false);
    EXPECT_TRUE(MatchesPicture(s.bmp, {"hhhhs.", "h...s.", "h...s.", "sssss.", "......"}, kBevelKey));
    Sheet d(6, 5);
    // The last flag doubles the dark side: the text colour moves to the outer edge and the shadow
    // to the line inside it. The light side stays one pixel wide.
    DrawBevelFrame(d.c, {0, 0, 5, 4}, true, true);
    EXPECT_TRUE(MatchesPicture(d.bmp, {"hhhht.", "h..st.", "hssst.", "ttttt.", "......"}, kBevelKey));
    Sheet k(6, 5);
    // With the first flag off the two colours change places, which makes the frame look sunken;
    // the corners still go with the right and bottom sides.
    DrawFilledBevelRect(k.c, {0, 0, 5, 4}, clBtnFace, false, false);
    EXPECT_TRUE(MatchesPicture(k.bmp, {"ssssh.", "sfffh.", "sfffh.", "hhhhh.", "......"}, kBevelKey));
}

TEST(CanvasBevel, BlendedInsideMergesWithThePicture) {
    Sheet s(8, 8, RGBColor(0x10, 0, 0));
    // Set explicitly so that the check after the call has a known mode to find again.
    s.c.Pen.Mode = pmCopy;
    // The second flag merges the fill with the picture: red 0x10 below and green 0x20 on top give
    // (0x10, 0x20, 0).
    DrawBevelRect(s.c, {1, 1, 6, 6}, RGBColor(0, 0x20, 0), true, true, false, bsSolid);
    EXPECT_EQ(s.bmp.PixelColor(3, 3), RGBColor(0x10, 0x20, 0));
    EXPECT_EQ(s.bmp.PixelColor(1, 1), clBtnHighlight);
    EXPECT_EQ(s.c.Pen.Mode, pmCopy); // the previous mode comes back
    Sheet p(8, 8, RGBColor(0x10, 0, 0));
    // The same call with that flag off replaces the picture, so the red below is gone.
    DrawBevelRect(p.c, {1, 1, 6, 6}, RGBColor(0, 0x20, 0), true, false, false, bsSolid);
    EXPECT_EQ(p.bmp.PixelColor(3, 3), RGBColor(0, 0x20, 0));
}

TEST(CanvasGradient, ElevenLinesOverTenPixels) {
    const TColor a = RGBColor(0, 0, 0), b = RGBColor(200, 100, 50);
    Sheet s(12, 4);
    // Line i takes a + (b - a) * i / 10 for i from 0 to 10, so column 5 is exactly half way, (100,
    // 50, 25), and column 10, the right coordinate itself, is painted too.
    DrawGradientRect(0, s.c, {0, 0, 10, 3}, a, b);
    EXPECT_EQ(s.bmp.PixelColor(0, 0), a);
    EXPECT_EQ(s.bmp.PixelColor(5, 2), RGBColor(100, 50, 25));
    EXPECT_EQ(s.bmp.PixelColor(10, 0), b); // the last line in exactly the end colour
    EXPECT_EQ(s.bmp.PixelColor(11, 0), kBg);
    EXPECT_EQ(s.bmp.PixelColor(5, 3), kBg); // lines leave out their bottom pixel
    Sheet k1(12, 4);
    // Kind 1 runs across like kind 0 but starts from the second colour.
    DrawGradientRect(1, k1.c, {0, 0, 10, 3}, a, b);
    EXPECT_EQ(k1.bmp.PixelColor(0, 0), b);
    Sheet v(4, 12);
    // Kinds 2 and 3 run downwards, 2 from the second colour and 3 from the first. Here the
    // eleventh line is row 10, and the lines leave out their right pixel, so column 3 stays
    // background.
    DrawGradientRect(2, v.c, {0, 0, 3, 10}, a, b);
    EXPECT_EQ(v.bmp.PixelColor(0, 0), b);
    EXPECT_EQ(v.bmp.PixelColor(2, 10), a);
    EXPECT_EQ(v.bmp.PixelColor(3, 10), kBg);
    Sheet v3(4, 12);
    DrawGradientRect(3, v3.c, {0, 0, 3, 10}, a, b);
    EXPECT_EQ(v3.bmp.PixelColor(0, 0), a);
    Sheet none(4, 4);
    // Left equals right: with no width to spread the colours over, nothing is drawn, not even the
    // one extra line.
    DrawGradientRect(0, none.c, {3, 0, 3, 3}, a, b);
    EXPECT_TRUE(none.Untouched());
}

TEST(CanvasArrows, CenteredArrowGeometry) {
    Sheet none(12, 12);
    // A margin as large as the box leaves no room for an arrow, and 4 is not a direction; both
    // calls leave the sheet as it was.
    DrawCenteredArrow(none.c, {0, 0, 10, 10}, 3, true, kRed, 10, 3);
    DrawCenteredArrow(none.c, {0, 0, 10, 10}, 4, true, kRed, 0, 3);
    EXPECT_TRUE(none.Untouched());

    // 20x20, margin 1, at most 3: the arrow's box is (7, 9, 13, 12), tip (10, 12).
    Sheet s(20, 20);
    DrawCenteredArrow(s.c, {0, 0, 20, 20}, 3, true, kRed, 1, 3);
    // The tip, both ends of the base, its middle and one inner pixel are filled. The second list
    // holds the direct neighbours outside, which fixes the size to the pixel.
    for (TPoint p : {TPoint{10, 12}, {7, 9}, {13, 9}, {10, 9}, {10, 11}})
        EXPECT_EQ(s.bmp.PixelColor(p.X, p.Y), kRed) << p.X << "," << p.Y;
    for (TPoint p : {TPoint{6, 9}, {14, 9}, {10, 13}, {10, 8}})
        EXPECT_EQ(s.bmp.PixelColor(p.X, p.Y), kBg) << p.X << "," << p.Y;

    // Direction 2 is one pixel taller; an outline arrow leaves its inside.
    Sheet up(20, 20);
    DrawCenteredArrow(up.c, {0, 0, 20, 20}, 2, false, kRed, 1, 3);
    EXPECT_EQ(up.bmp.PixelColor(10, 8), kRed); // tip at Top - 1
    EXPECT_EQ(up.bmp.PixelColor(7, 12), kRed);
    EXPECT_EQ(up.bmp.PixelColor(10, 11), kBg);

    Sheet left(20, 20);
    // Direction 0 points left, with its base on the right coordinate from top to bottom. The first
    // colour fills the inside, the second draws the outline.
    DrawArrowTriangle(left.c, {2, 2, 8, 9}, 0, true, clWhite, kRed);
    EXPECT_EQ(left.bmp.PixelColor(2, 6), kRed); // tip (Left, RectCenterY = 2 + nearest(3.5) = 6)
    EXPECT_EQ(left.bmp.PixelColor(8, 2), kRed);
    EXPECT_EQ(left.bmp.PixelColor(8, 9), kRed);
    EXPECT_EQ(left.bmp.PixelColor(6, 6), clWhite);
}

TEST(CanvasControls, SliderThumbPointingDown) {
    // 9 wide, 12 high: C = 4 + ... centre x 4 (4.5 to even), D = 4.
    Sheet s(10, 13);
    // The body takes rows 0 to 7; then both sides move in by one pixel a row for D = 4 rows,
    // ending in the single pixel (4, 11). That tip belongs to the shadow side.
    DrawSliderThumb(s.c, {0, 0, 9, 12}, kRed, true);
    EXPECT_TRUE(MatchesPicture(s.bmp, {"hhhhhhhhs.",
                                       "h#######s.",
                                       "h#######s.",
                                       "h#######s.",
                                       "h#######s.",
                                       "h#######s.",
                                       "h#######s.",
                                       "h#######s.",
                                       ".h#####s..",
                                       "..h###s...",
                                       "...h#s....",
                                       "....s.....",
                                       ".........."},
                               kBevelKey));
}

TEST(CanvasControls, RadioButtonAndCheckBox) {
    Sheet r(14, 14);
    // The 13 pixel box ends at 12 and has its middle at 6. The probes on row 6 pass from the rim
    // at 0 through the fill at 2 to the dot at 6.
    DrawRadioButton(r.c, {0, 0, 13, 13}, true, kRed);
    EXPECT_EQ(r.bmp.PixelColor(0, 6), clBtnShadow); // upper-left half in shadow
    EXPECT_EQ(r.bmp.PixelColor(12, 6), clWindow);   // lower-right half lit
    EXPECT_EQ(r.bmp.PixelColor(6, 12), clWindow);
    EXPECT_EQ(r.bmp.PixelColor(6, 6), clWindowText); // the dot
    EXPECT_EQ(r.bmp.PixelColor(2, 6), kRed);
    Sheet u(14, 14);
    // Unchecked, the middle shows the fill colour instead of the dot.
    DrawRadioButton(u.c, {0, 0, 13, 13}, false, kRed);
    EXPECT_EQ(u.bmp.PixelColor(6, 6), kRed);

    // Tick on the window colour: window text; on a dark fill: white.
    Sheet c(14, 14);
    // The tick goes from (3, 5) down to about (5, 7) and up to (9, 3). Its colour follows from the
    // fill, so the red passed in does not show.
    DrawCheckBox(c.c, {0, 0, 13, 13}, true, true, kRed, clWindow);
    EXPECT_EQ(c.bmp.PixelColor(0, 0), clBtnShadow); // sunken frame
    EXPECT_EQ(c.bmp.PixelColor(12, 12), clBtnHighlight);
    EXPECT_EQ(c.bmp.PixelColor(3, 5), clWindowText); // C = (6, 6): first stroke starts at (3, 5)
    EXPECT_EQ(c.bmp.PixelColor(5, 7), clWindowText);
    EXPECT_EQ(c.bmp.PixelColor(9, 3), clWindowText);
    Sheet dark(14, 14);
    DrawCheckBox(dark.c, {0, 0, 13, 13}, true, true, kRed, RGBColor(0, 0, 90));
    EXPECT_EQ(dark.bmp.PixelColor(3, 5), clWhite);
    Sheet cross(14, 14);
    // The cross, unlike the tick, is drawn in the colour passed in.
    DrawCheckBox(cross.c, {0, 0, 13, 13}, true, false, kRed, clWindow);
    EXPECT_EQ(cross.bmp.PixelColor(2, 4), kRed); // (C.X - 4, C.Y - 2)
    EXPECT_EQ(cross.bmp.PixelColor(5, 7), kRed);
    EXPECT_EQ(cross.bmp.PixelColor(8, 2), kRed);
    Sheet off(14, 14);
    // The sunken box is filled, but where the tick would start the fill stays visible.
    DrawCheckBox(off.c, {0, 0, 13, 13}, false, true, kRed, clWindow);
    EXPECT_EQ(off.bmp.PixelColor(3, 5), clWindow);
}
