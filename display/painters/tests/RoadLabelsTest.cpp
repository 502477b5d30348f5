// Road labels: the shield text rule, points along a polyline, and labels
// measured on the picture (placement, compression, flipping, bends, shields).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

#include "display/painters/QPaintUtils.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/QCGDIPlusClasses.h"

using namespace platform;
using namespace QPaintUtils;

namespace {

// Checks road label drawing partly through helpers that return values and partly by reading back
// the pixels a drawn label leaves. A Sheet couples a white bitmap with a context set to black
// Arial text; its Label draws and then lets go of the graphics, after which the ink queries scan
// the bitmap. Measure works out widths, advances and caret positions with the same font and
// kFontPixels, so tests can predict where glyphs and the shield land. The last test uses the
// canvas function and the canvas's own font instead.
constexpr double kFontPixels = 30;

TEST(RoadLabels, ShieldTexts) {
    struct Case {
        const char* Name;
        const char* Shield;
        // Index of the "(" that opens the shield text, or npos for no shield. 0 is a real
        // position, as "(7)" shows, so it cannot mean "none". With two pairs the last one counts:
        // in "A (1) (22)" that "(" is at 6.
        size_t Start;
    } cases[] = {
        {"MAIN ROAD (12)", "12", 10}, {"(ABCD)", "", std::string::npos}, {"A (1) (22)", "22", 6},
        {"X ()", "", std::string::npos}, {"PLAIN", "", std::string::npos}, {"(7)", "7", 0},
        {"ROAD (123)", "123", 5},
    };
    for (const Case& c : cases) {
        // Preset to 0 so that the npos cases also prove the output is written when no shield is
        // found.
        size_t start = 0;
        EXPECT_EQ(RoadShieldText(c.Name, start), c.Shield) << c.Name;
        EXPECT_EQ(start, c.Start) << c.Name;
    }
}

TEST(RoadLabels, PointAtDistance) {
    const TPoint line[] = {{0, 0}, {10, 0}, {10, 20}};
    struct Case {
        double Distance;
        double X, Y;
        // The end vertex of the segment holding the point. The legs are 10 and 20 long: 10 falls
        // on the corner and still belongs to segment 1, 15 lies 5 into segment 2, and from the
        // full length of 30 on the last point comes back with -1.
        int32_t Index;
    } cases[] = {
        {0, 0, 0, 1}, {4, 4, 0, 1}, {10, 10, 0, 1}, {15, 10, 5, 2}, {30, 10, 20, -1}, {45, 10, 20, -1},
    };
    for (const Case& c : cases) {
        int32_t index = 0;
        const TQPointD p = PointAtDistance(line, 3, c.Distance, index);
        EXPECT_EQ(p.X, c.X) << c.Distance;
        EXPECT_EQ(p.Y, c.Y) << c.Distance;
        EXPECT_EQ(index, c.Index) << c.Distance;
    }
    // A single point has no segment: the distance of 5 is ignored and the index is 1, not the -1
    // of a distance past the end.
    int32_t index = 0;
    const TQPointD one = PointAtDistance(line, 1, 5, index);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(one.X, 0);
    EXPECT_DOUBLE_EQ(QPaintUtils::PolylineLength(line, 3, false), 30);
    // The closed form adds the way back from (10, 20) to (0, 0), about 22.36.
    EXPECT_NEAR(QPaintUtils::PolylineLength(line, 3, true), 30 + std::hypot(10, 20), 1e-9);
}

// A white sheet with a drawing context bound to it.
struct Sheet {
    // Declared before the context, so it is destroyed after it and the context does not outlive
    // the bitmap it is bound to.
    TBitmap32 Bmp;
    TQCGDIPContext Ctx;
    Sheet(int w, int h) : Bmp(w, h) {
        Bmp.Clear(0xFFFFFFFFu);
        Ctx.GetGraphics(Bmp, false);
        Ctx.SetFont("Arial", gfsRegular, guPixel, kFontPixels);
        Ctx.GetTextBrush(gbcSolid, 0xFF000000, false, 0);
        Ctx.Graphics()->SetTextAntiAlias(true);
    }
    // Releases the graphics before returning, so pixels are read after drawing has ended. The
    // tests take a new Sheet for each label.
    bool Label(const std::string& text, const std::vector<TPoint>& pts) {
        const bool written = DrawRoadLabelGDIPlus(Ctx, Bmp.Canvas(), TRect{0, 0, Bmp.Width(), Bmp.Height()}, nullptr,
                                                  nullptr, text, int32_t(pts.size()), pts.data());
        Ctx.ReleaseGraphics();
        return written;
    }
    // Tests the green byte alone. The shield colour has green 0x1E = 30, so shield pixels count as
    // dark too, and tests that want text ink must leave the shield's area out.
    bool Dark(int x, int y) const { return ((Bmp.Pixel(x, y) >> 8) & 0xFF) < 128; }
    // An exact match with the alpha byte masked off; blended pixels at the shield's edge do not
    // count.
    bool Shield(int x, int y) const { return (Bmp.Pixel(x, y) & 0xFFFFFF) == 0xC01E1E; }
    // Ink bounds of pixels passing the test, or Left > Right for none.
    template <class F> TRect Ink(F test) const {
        // Starts inside out, so that the first hit sets all four sides. Without a hit Left stays
        // at the bitmap's width, which the "> 699" checks on 700-pixel sheets rely on. Right and
        // Bottom are inclusive, hence the + 1 in heights.
        TRect r{Bmp.Width(), Bmp.Height(), -1, -1};
        for (int y = 0; y < Bmp.Height(); ++y)
            for (int x = 0; x < Bmp.Width(); ++x)
                if (test(x, y)) {
                    r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
                    r.Right = std::max(r.Right, x), r.Bottom = std::max(r.Bottom, y);
                }
        return r;
    }
    TRect DarkInk() const { return Ink([&](int x, int y) { return Dark(x, y); }); }
    // The left edges of the runs of columns holding dark pixels.
    std::vector<int> GlyphLefts() const {
        std::vector<int> lefts;
        bool inside = false;
        for (int x = 0; x < Bmp.Width(); ++x) {
            bool any = false;
            for (int y = 0; y < Bmp.Height() && !any; ++y) any = Dark(x, y);
            // A glyph is recorded where a light column turns dark. Glyphs that touched would merge
            // into one run, so the count relies on the spacing between letters.
            if (any && !inside) lefts.push_back(x);
            inside = any;
        }
        return lefts;
    }
};

// The label's measures as the placement takes them.
struct Measures {
    // T is the text's width plus one spacing per character, the last included.
    double T = 0, Spacing = 0;
    std::vector<double> Advances, Carets;
};
Measures Measure(const std::string& text) {
    Measures m;
    TGDIPFontFamilyCache cache;
    auto font = cache.GetFont("Arial", gfsRegular, guPixel, kFontPixels);
    double w = 0, h = 0;
    MeasureText(*font, "H", 96, w, h);
    // Half the width of "H"; taken here because the next call overwrites w.
    m.Spacing = w / 2;
    MeasureText(*font, text, 96, w, h);
    m.T = w + double(text.size()) * m.Spacing;
    GetCharacterPlacement(*font, text, 96, m.Advances, m.Carets);
    return m;
}

TEST(RoadLabels, GlyphsStartAtTheCentredOffsetAndAdvanceWithSpacing) {
    // One letter repeated: its side bearing is the same each time and cancels out in the distances
    // between left edges.
    const std::string text = "HHHH";
    const Measures m = Measure(text);
    Sheet s(600, 100);
    const double L = 500;
    ASSERT_TRUE(s.Label(text, {{50, 50}, {550, 50}}));
    const std::vector<int> lefts = s.GlyphLefts();
    ASSERT_EQ(lefts.size(), text.size());
    // The middle of the line is 50 + 250 = 300, and the label begins half its length before it.
    const double start = 50 + L / 2 - m.T / 2;
    EXPECT_GE(lefts[0] - start, -1);
    EXPECT_LE(lefts[0] - start, 4); // the H's left side bearing
    for (size_t i = 1; i < lefts.size(); ++i)
        EXPECT_NEAR(lefts[i] - lefts[i - 1], m.Advances[i - 1] + m.Spacing, 1.0) << i;
    // Centred on the line across: the glyphs straddle row 50.
    const TRect ink = s.DarkInk();
    EXPECT_LT(ink.Top, 50);
    EXPECT_GT(ink.Bottom, 50);
}

TEST(RoadLabels, ShortLinesCompressTheLabel) {
    const std::string text = "HHHH";
    const Measures m = Measure(text);
    // The reference height comes from a line twice the label's length, the same factor as the last
    // case, which must give full size.
    Sheet full(800, 120);
    ASSERT_TRUE(full.Label(text, {{20, 60}, {20 + int(std::lround(2 * m.T)), 60}}));
    const TRect fullInk = full.DarkInk();
    const double fullHeight = fullInk.Bottom - fullInk.Top + 1;
    struct Case {
        double Factor;
        double Expected; // of the full height; 0: nothing written
    } cases[] = {{0.6, 0}, {0.7, 0.6}, {1.0, 0.9}, {2.0, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Factor);
        Sheet s(800, 120);
        // Rounded down, so at factor 1.0 the line is no longer than the label, and the glyphs
        // still shrink to 0.9.
        const int length = int(std::floor(c.Factor * m.T));
        const bool written = s.Label(text, {{20, 60}, {20 + length, 60}});
        if (c.Expected == 0) {
            EXPECT_FALSE(written);
            EXPECT_GT(s.DarkInk().Left, s.DarkInk().Right);
            continue;
        }
        ASSERT_TRUE(written);
        const TRect ink = s.DarkInk();
        EXPECT_NEAR(ink.Bottom - ink.Top + 1, c.Expected * fullHeight, 1.5);
    }
}

TEST(RoadLabels, EastToWestRoadIsLabelledOnTheReversedLine) {
    Sheet forward(500, 100), backward(500, 100);
    ASSERT_TRUE(forward.Label("WESTWARD ROAD", {{20, 50}, {480, 50}}));
    ASSERT_TRUE(backward.Label("Westward Road", {{480, 50}, {20, 50}}));
    // The pictures must be identical although one text is in mixed case, so this also pins that
    // the label is written in capitals.
    EXPECT_EQ(forward.Bmp.Image(), backward.Bmp.Image());
    // Upright: most of the ink above the middle of the glyphs' band is the
    // same as in the forward picture, which reads left to right.
    EXPECT_EQ(forward.GlyphLefts().size(), backward.GlyphLefts().size());
}

TEST(RoadLabels, GlyphsTurnWithTheirSegmentAtABend) {
    Sheet s(400, 400);
    // A right angle: east along row 50, then south down column 250.
    ASSERT_TRUE(s.Label("ABCDEFGHIJKLMNOP", {{0, 50}, {250, 50}, {250, 400}}));
    // Ink along the horizontal leg near row 50 and along the vertical leg near column 250.
    const TRect top = s.Ink([&](int x, int y) { return y < 80 && x < 230 && s.Dark(x, y); });
    const TRect down = s.Ink([&](int x, int y) { return y > 80 && s.Dark(x, y); });
    // Needed before the shape checks: empty bounds on this sheet measure -401 both ways, and -401
    // > 2 * -401 would pass.
    ASSERT_LE(top.Left, top.Right);
    ASSERT_LE(down.Left, down.Right);
    EXPECT_GT(top.Right - top.Left, 2 * (top.Bottom - top.Top)); // a row of glyphs
    EXPECT_GT(down.Bottom - down.Top, 2 * (down.Right - down.Left)); // a column of glyphs
    EXPECT_NEAR((down.Left + down.Right) / 2.0, 250, 12);
}

TEST(RoadLabels, ShieldStandsForTheNumberInParentheses) {
    const std::string text = "MAIN ROAD (12)";
    const Measures m = Measure(text);
    Sheet s(700, 100);
    ASSERT_TRUE(s.Label(text, {{20, 50}, {680, 50}}));
    const TRect shield = s.Ink([&](int x, int y) { return s.Shield(x, y); });
    ASSERT_LE(shield.Left, shield.Right) << "no shield drawn";
    const double start = 20 + 660 / 2.0 - m.T / 2;
    // Character i begins at start + Carets[i] + i * Spacing, as each character before it adds one
    // spacing. "(" is character 10 and ")" character 13, and the shield sits midway between their
    // starts.
    const double open = start + m.Carets[10] + 10 * m.Spacing, close = start + m.Carets[13] + 13 * m.Spacing;
    EXPECT_NEAR((shield.Left + shield.Right) / 2.0, (open + close) / 2, 1.5);
    EXPECT_NEAR((shield.Top + shield.Bottom) / 2.0, 50, 1.5);
    // The words are written before the "(", nothing dark after the shield.
    const TRect words = s.Ink([&](int x, int y) { return x < shield.Left - 2 && s.Dark(x, y); });
    EXPECT_LT(words.Right, int(open));
    EXPECT_GT(s.Ink([&](int x, int y) { return x > shield.Right + 2 && s.Dark(x, y); }).Left, 699);

    Sheet whole(700, 100);
    ASSERT_TRUE(whole.Label("(ABCD)", {{20, 50}, {680, 50}}));
    EXPECT_GT(whole.Ink([&](int x, int y) { return whole.Shield(x, y); }).Left, 699);
    // Four characters are too many for a shield, so the parentheses are written as text: six
    // glyphs.
    EXPECT_EQ(whole.GlyphLefts().size(), 6u);
}

TEST(RoadLabels, CanvasPathWritesLabelsAndNothingForBlanks) {
    TBitmap32 bmp(500, 100);
    bmp.Clear(0xFFFFFFFFu);
    TCanvas& canvas = bmp.Canvas();
    canvas.Font.Name = "Arial";
    canvas.Font.Size = 14;
    canvas.Font.Color = clBlack;
    const TPoint line[] = {{20, 50}, {480, 50}};
    // Runs before the real label, while the bitmap is still untouched, so the scan below can
    // demand white everywhere.
    EXPECT_FALSE(DrawRoadLabel(canvas, TRect{0, 0, 500, 100}, line, "    ", 2));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 500; ++x) ASSERT_EQ(bmp.Pixel(x, y), 0xFFFFFFFFu);
    EXPECT_TRUE(DrawRoadLabel(canvas, TRect{0, 0, 500, 100}, line, "Main Road (12)", 2));
    int shieldPixels = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 500; ++x) shieldPixels += (bmp.Pixel(x, y) & 0xFFFFFF) == 0xC01E1E;
    EXPECT_GT(shieldPixels, 100);
}

} // namespace
