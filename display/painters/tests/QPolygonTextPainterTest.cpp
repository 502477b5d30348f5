// Text inside polygons: the size and rows chosen, the marker when nothing
// fits, line order and the edge dots.
#include <gtest/gtest.h>

#include <vector>

#include "display/painters/QPolygonTextPainter.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using platform::TBitmap32;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFF;

std::vector<TPoint> Box(int l, int t, int r, int b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

std::vector<TQPolygonTextLine> Lines(std::initializer_list<const char*> texts) {
    std::vector<TQPolygonTextLine> v;
    for (const char* t : texts) v.push_back({t, nullptr});
    return v;
}

// A white bitmap with its own painter. Draw passes the whole bitmap as the clip, and the painter's
// LastSize and LastDrawn can be read afterwards.
struct Surface {
    TBitmap32 bmp{400, 300};
    TQPolygonTextPainter painter;
    Surface() { bmp.Clear(kWhite); }
    bool Draw(const std::vector<TPoint>& poly, const std::vector<TQPolygonTextLine>& lines, bool shrink = true) {
        return painter.DrawPolygonLabel(bmp.Canvas(), {0, 0, 400, 300}, false, lines, int32_t(poly.size()),
                                        poly.data(), 1.0, shrink);
    }
    // Text widths depend on the fonts installed, so they are measured instead of written down as
    // numbers. The font set here stays on the canvas.
    int WidthAt(int size, const std::string& text) {
        bmp.Canvas().Font = platform::TFont{"Arial", size, clBlack, true, true};
        return platform::CanvasTextWidth(bmp.Canvas(), text);
    }
};

TEST(PolygonText, TrivialInputs) {
    Surface s;
    EXPECT_TRUE(s.Draw(Box(10, 10, 100, 100), {}));
    const std::vector<TPoint> two{{0, 0}, {50, 50}};
    EXPECT_TRUE(s.Draw(two, Lines({"A"})));
    EXPECT_FALSE(s.Draw(Box(500, 500, 600, 600), Lines({"A"}))); // outside the clip
}

TEST(PolygonText, NarrowPolygonGetsTheMarkerNoText) {
    Surface s;
    // 30 pixels wide, a line needing more than 10 at size 4: no room with the margins.
    const auto poly = Box(100, 50, 130, 250);
    // Guards the premise: with a font so narrow that the text took 10 pixels or less, the refusal
    // below would prove nothing.
    ASSERT_GT(s.WidthAt(4, "WWWW"), 10);
    EXPECT_FALSE(s.Draw(poly, Lines({"WWWW"})));
    // Size 0 means no size was taken; LastDrawn then holds the marker's rectangle.
    EXPECT_EQ(s.painter.LastSize, 0);
    const TRect m = s.painter.LastDrawn;
    EXPECT_EQ(m.Right - m.Left, 6);
    // The most central wide row: the marker sits near the middle height.
    EXPECT_NEAR((m.Top + m.Bottom) / 2, 150, 12);
    // TColor keeps red in its low byte, so 0x00FFFF is yellow.
    EXPECT_EQ(s.bmp.PixelColor((m.Left + m.Right) / 2, (m.Top + m.Bottom) / 2), TColor(0x00FFFF));
}

// The expected size comes from trying 12 down to 4 one at a time with TrySize, so the first to fit
// is the largest. Draw may search in another way but must end at the same size, or at 0 when none
// fits.
TEST(PolygonText, ShrinkingFindsWhatAPlainLoopFinds) {
    const std::vector<std::vector<TPoint>> polys = {
        Box(50, 50, 140, 90),
        {{20, 20}, {300, 20}, {160, 200}},
        {{20, 20}, {200, 20}, {200, 60}, {80, 60}, {80, 200}, {20, 200}},
        Box(10, 10, 75, 45),
    };
    int between = 0; // cases where 12 fails and a middle size is taken
    for (size_t k = 0; k < polys.size(); ++k) {
        Surface s;
        const auto lines = Lines({"Lot 12", "DP 34567"});
        const auto& p = polys[k];
        int expected = 0;
        for (int size = 12; size >= 4 && !expected; --size)
            if (s.painter.TrySize(s.bmp.Canvas(), lines, int32_t(p.size()), p.data(), size)) expected = size;
        const bool drawn = s.Draw(p, lines);
        EXPECT_EQ(drawn, expected > 0) << k;
        EXPECT_EQ(s.painter.LastSize, expected) << k;
        between += expected > 4 && expected < 12;
    }
    // Without a size strictly between 4 and 12, a search that tried only the two ends would pass
    // as well.
    EXPECT_GE(between, 1);
}

TEST(PolygonText, NoShrinkingDrawsOnlyTheMarker) {
    Surface s;
    const auto poly = Box(50, 50, 140, 90);
    const auto lines = Lines({"Lot 12", "DP 34567"});
    // Size 12 must fail first, or the draw would place the text and never come to the marker.
    ASSERT_FALSE(s.painter.TrySize(s.bmp.Canvas(), lines, 4, poly.data(), 12));
    EXPECT_FALSE(s.Draw(poly, lines, false));
    EXPECT_EQ(s.painter.LastSize, 0);
    EXPECT_EQ(s.painter.LastDrawn.Right - s.painter.LastDrawn.Left, 6);
}

TEST(PolygonText, FirstLineAboveSecondAndAtMost25Lines) {
    Surface s;
    const TQPolygonTextLineObj red(0x0000FF, true, false), blue(0xFF0000, true, false);
    std::vector<TQPolygonTextLine> lines{{"AAAA", &red}, {"BBBB", &blue}};
    ASSERT_TRUE(s.Draw(Box(20, 20, 380, 280), lines));
    int redBottom = -1, blueTop = 1000;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint32_t p = s.bmp.Pixel(x, y);
            // Pixel has red in bits 16 to 23, the other way round from TColor. Smoothed edges
            // blend towards white and raise the other channels, so the limits below keep only
            // strong colour.
            const int r = (p >> 16) & 255, b = p & 255, g = (p >> 8) & 255;
            if (r > 150 && b < 100 && g < 100) redBottom = std::max(redBottom, y);
            if (b > 150 && r < 100 && g < 100) blueTop = std::min(blueTop, y);
        }
    ASSERT_GE(redBottom, 0);
    EXPECT_LT(redBottom, blueTop);
    EXPECT_GE(s.painter.LastDrawn.Top, redBottom - 2); // the lowest line's rectangle is kept

    Surface t;
    // The red line comes 26th, after 25 uncoloured ones, so a strong red pixel can only be its
    // text.
    std::vector<TQPolygonTextLine> many(25, TQPolygonTextLine{"x", nullptr});
    many.push_back({"ZZZ", &red});
    // At most size 6, as 25 lines in a height of 300 have 12 pixels each.
    t.painter.LargestSize = 6;
    ASSERT_TRUE(t.Draw(Box(0, 0, 400, 300), many));
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const uint32_t p = t.bmp.Pixel(x, y);
            ASSERT_FALSE(((p >> 16) & 255) > 150 && (p & 255) < 100) << "line 26 was drawn";
        }
}

TEST(PolygonText, EdgeDots) {
    Surface s;
    const std::vector<TPoint> short1{{50, 50}, {150, 50}};
    EXPECT_FALSE(s.painter.DrawEdgeTexts(s.bmp.Canvas(), {0, 0, 400, 300}, false, 2, short1.data(), nullptr, 1.0));
    const std::vector<TPoint> long1{{50, 50}, {200, 50}};
    EXPECT_TRUE(s.painter.DrawEdgeTexts(s.bmp.Canvas(), {0, 0, 400, 300}, false, 2, long1.data(), nullptr, 1.0));
    EXPECT_EQ(s.bmp.PixelColor(50, 50), TColor(0x0000FF));
    EXPECT_EQ(s.bmp.PixelColor(200, 50), TColor(0x0000FF));
    // No texts were passed, so the stretch between the two end dots stays white.
    EXPECT_EQ(s.bmp.Pixel(120, 50), kWhite);
    // An end on the clip's border is not inside.
    const std::vector<TPoint> border{{0, 80}, {200, 80}};
    // At 200 pixels this edge is longer than the 150 accepted above, so its length is not what
    // refuses it.
    EXPECT_FALSE(s.painter.DrawEdgeTexts(s.bmp.Canvas(), {0, 0, 400, 300}, false, 2, border.data(), nullptr, 1.0));
}

} // namespace
