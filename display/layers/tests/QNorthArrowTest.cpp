#include "display/layers/QNorthArrow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

#include <QImage>

namespace {

using platform::TBitmap32;
using platform::TCanvas;

bool Dark(const TBitmap32& b, int x, int y) {
    const TColor c = b.PixelColor(x, y);
    return (c & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128 && ((c >> 16) & 0xFF) < 128;
}

int DarkCount(const TBitmap32& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += Dark(b, x, y);
    return n;
}

// Dark pixels with no dark pixel within one pixel of their mirror image
// across the vertical line x = axis (the ellipse's pixel grid is centred half
// a pixel off the triangle's).
int MirrorMismatches(const TBitmap32& b, int axis) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const int mx = 2 * axis - x;
            if (!Dark(b, x, y) || mx < 1 || mx + 1 >= b.Width()) continue;
            n += !Dark(b, mx - 1, y) && !Dark(b, mx, y) && !Dark(b, mx + 1, y);
        }
    return n;
}

struct Extent {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

Extent DarkExtent(const TBitmap32& b) {
    Extent e;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            if (Dark(b, x, y)) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
    return e;
}

void White(TBitmap32& b, int w, int h) {
    b.SetSize(w, h);
    b.Clear(platform::Color32(clWhite));
}

void Keep(const TBitmap32& b, const std::string& name) {
    // Set BRAKON_TEST_PNG_DIR to look at what was drawn.
    const char* dir = std::getenv("BRAKON_TEST_PNG_DIR");
    if (!dir) return;
    QImage image(b.Width(), b.Height(), QImage::Format_RGB32);
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) image.setPixel(x, y, b.Pixel(x, y));
    image.save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

TEST(NorthArrow, OtherStylesDrawNothing) {
    for (int style : {1, 2, 4, -1}) {
        TBitmap32 b;
        White(b, 120, 120);
        TCanvas c(b);
        DrawNorthArrow(c, MakeRect(10, 10, 110, 110), style, true);
        EXPECT_EQ(DarkCount(b), 0) << style;
    }
}

TEST(NorthArrow, CircleDesignIsSymmetricInASquare) {
    for (bool showN : {false, true}) {
        TBitmap32 b;
        White(b, 140, 140);
        TCanvas c(b);
        c.Brush.Style = platform::bsClear;
        const TRect r = MakeRect(20, 20, 120, 120);
        DrawNorthArrow(c, r, 0, showN);
        Keep(b, showN ? "circle_n" : "circle");
        const Extent e = DarkExtent(b);
        EXPECT_NEAR(e.left, 20, 1);
        EXPECT_NEAR(e.right, 119, 1);
        EXPECT_NEAR(e.top, 20, 1);
        EXPECT_NEAR(e.bottom, 119, 1);
        // Circle and triangle mirror across the vertical through the centre;
        // the letter is the one thing allowed to differ.
        const int dark = DarkCount(b);
        EXPECT_LT(MirrorMismatches(b, 70), showN ? dark / 4 : dark / 50 + 4) << showN;
        // The triangle's apex touches the top and its base lies a quarter
        // width below the centre.
        EXPECT_TRUE(Dark(b, 70, 20));
        EXPECT_TRUE(Dark(b, 70, 95) || Dark(b, 70, 94) || Dark(b, 70, 96));
        // The letter sits in the centre only when asked for.
        int centreDark = 0;
        for (int y = 63; y <= 77; ++y)
            for (int x = 65; x <= 75; ++x) centreDark += Dark(b, x, y);
        if (showN) EXPECT_GT(centreDark, 5);
        else EXPECT_EQ(centreDark, 0);
    }
}

TEST(NorthArrow, RoseArmsFollowTheRectangle) {
    TBitmap32 b;
    White(b, 200, 200);
    TCanvas c(b);
    DrawNorthArrow(c, MakeRect(40, 40, 160, 160), 3, false);
    Keep(b, "rose");
    const Extent e = DarkExtent(b);
    // Four main arms of one length from the centre (100, 100).
    EXPECT_NEAR(100 - e.top, 60, 1);
    EXPECT_NEAR(e.bottom - 100, 60, 1);
    EXPECT_NEAR(100 - e.left, 60, 1);
    EXPECT_NEAR(e.right - 100, 60, 1);
    // Each arm is solid on one half: the north arm's west half.
    EXPECT_TRUE(Dark(b, 97, 70));
    EXPECT_FALSE(Dark(b, 103, 70));
    // The south arm's east half.
    EXPECT_TRUE(Dark(b, 103, 130));
    EXPECT_FALSE(Dark(b, 97, 130));

    TBitmap32 wide;
    White(wide, 300, 200);
    TCanvas cw(wide);
    DrawCompassRose(cw, MakeRect(20, 60, 280, 140), 0, 10, false, 20);
    Keep(wide, "rose_wide");
    const Extent ew = DarkExtent(wide);
    EXPECT_NEAR(ew.right - ew.left, 260, 2);
    // The diagonals reach 0.65 of the half width, here beyond the half height.
    EXPECT_NEAR(ew.bottom - ew.top, 2 * 0.65 * 130 * std::sqrt(0.5), 2);
    EXPECT_TRUE(Dark(wide, 150, 60 + 1) || Dark(wide, 150, 60 + 2)); // north tip at F
}

TEST(NorthArrow, RoseTurnedNinetyPointsWestWithAnUprightN) {
    TBitmap32 b;
    White(b, 240, 240);
    TCanvas c(b);
    const TRect r = MakeRect(70, 70, 170, 170); // centre (120, 120), F = 50
    DrawCompassRose(c, r, 90, 10, true, 20);
    Keep(b, "rose_90");
    // The north arm now lies west with its solid half to the south.
    EXPECT_TRUE(Dark(b, 95, 123));
    EXPECT_FALSE(Dark(b, 95, 117));
    // The marker centre is 70 px west: (50, 120), strokes 10 px either side.
    int westDark = 0, northDark = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 240; ++x) {
            if (x < 65 && Dark(b, x, y)) ++westDark;
            if (y < 65 && Dark(b, x, y)) ++northDark;
        }
    EXPECT_GT(westDark, 30);
    EXPECT_EQ(northDark, 0);
    // Upright: two vertical strokes at x = 40 and x = 60 from y = 110 to 130,
    // joined by the diagonal from top left to bottom right.
    for (int y = 112; y <= 128; y += 4) {
        EXPECT_TRUE(Dark(b, 40, y) || Dark(b, 41, y)) << y;
        EXPECT_TRUE(Dark(b, 60, y) || Dark(b, 59, y)) << y;
    }
    EXPECT_TRUE(Dark(b, 50, 120) || Dark(b, 50, 119) || Dark(b, 50, 121));
    EXPECT_TRUE(Dark(b, 45, 115) || Dark(b, 45, 114) || Dark(b, 45, 116));
    EXPECT_FALSE(Dark(b, 45, 125));
}

} // namespace
