#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "output/profile/ProfileChart.h"
#include "output/profile/QLineGeoProfile.h"
#include "platform/core/Locale.h"
#include "platform/gfx/Bitmap32.h"

namespace {

constexpr int kW = 592, kHt = 343, kH = kHt - kProfileChartBottom;

// A straight line east of the given length, its heights from a function of
// the distance in metres.
void Profile(TQLineGeoProfile& p, int metres, std::function<int16_t(double)> height, int samples = kW) {
    p.OnPrepareDEM = [](int32_t) { return true; };
    p.OnHeightAt = [height](const TProfileSample& s) { return height(s.X / 10.0); };
    p.NoDataValue = -9999;
    const TPoint line[] = {{0, 0}, {metres * 10, 0}};
    std::string error;
    p.Calculate(line, 2, error, samples, false);
    ASSERT_EQ(error, "");
}

uint32_t Blue(uint32_t p) { return p & 0xFF; }
bool Ground(uint32_t p) { return Blue(p) < 60; }

// The highest chart row of unbroken ground above the chart's bottom in a column.
int GroundTop(const platform::TBitmap32& b, int x) {
    int y = kH - 1;
    while (y >= 0 && Ground(b.Pixel(x, y))) --y;
    return y + 1;
}

// Where the environment asks for it, the chart goes to a PNG to be looked at.
void Keep(const platform::TBitmap32& b, const char* name) {
    if (const char* dir = std::getenv("BRAKON_PROFILE_PNG_DIR"))
        b.Image().save(QString::fromStdString(std::string(dir) + "/" + name + ".png"));
}

struct TPinnedSeparator {
    char saved = platform::DecimalSeparator();
    TPinnedSeparator() { platform::SetDecimalSeparator('.'); }
    ~TPinnedSeparator() { platform::SetDecimalSeparator(saved); }
};

} // namespace

TEST(ProfileChart, EmptyPanelAsksForASource) {
    platform::TBitmap32 b(kW, kHt);
    TQLineGeoProfile none;
    const TProfileChartScales s = PaintProfileChart(b, none, false);
    EXPECT_EQ(s.X, 0);
    EXPECT_EQ(b.Pixel(10, 100), 0xFFF0F0F0u) << "no margins without a profile";
    EXPECT_EQ(Blue(b.Pixel(300, 1)), 0xFFu) << "the sky";
    EXPECT_GT((b.Pixel(300, 1) >> 16) & 0xFF, 0xD0u) << "the sky's light top";
    EXPECT_LT((b.Pixel(300, kH - 2) >> 16) & 0xFF, 0x08u) << "the sky's deep bottom";
    int dark = 0;
    for (int y = kHt / 2 - 8; y < kHt / 2 + 8; ++y)
        for (int x = 150; x < 450; ++x) dark += (b.Pixel(x, y) & 0xFF) < 100;
    EXPECT_GT(dark, 50) << "the request text";
    Keep(b, "empty");
}

// Without fitting, 10 km with 100 m of relief is nearly flat; fitted, the
// relief spans the chart's height.
TEST(ProfileChart, ExaggerationOnlyWhenFitted) {
    TQLineGeoProfile p;
    Profile(p, 10000, [](double m) { return int16_t(1050 + 50 * std::sin(m / 700)); });
    struct Row { bool fit; int minSpread, maxSpread; };
    const Row rows[] = {{false, 3, 8}, {true, kH - 6, kH}};
    for (const Row& r : rows) {
        platform::TBitmap32 b(kW, kHt);
        const TProfileChartScales s = PaintProfileChart(b, p, r.fit);
        int top = kH, bottom = 0;
        for (int x = kProfileChartLeft + 3; x < kW - 3; x += 3) {
            top = std::min(top, GroundTop(b, x));
            bottom = std::max(bottom, GroundTop(b, x));
        }
        EXPECT_GE(bottom - top, r.minSpread) << "fit " << r.fit;
        EXPECT_LE(bottom - top, r.maxSpread) << "fit " << r.fit;
        EXPECT_NEAR(s.X, 10000.0 / (kW - kProfileChartLeft), 1e-9);
        if (!r.fit) { EXPECT_EQ(s.Y, s.X); }
        Keep(b, r.fit ? "fitted" : "unfitted");
    }
}

// The sea covers the ground below the zero line, from there to the bottom.
TEST(ProfileChart, SeaBandBelowTheZeroLine) {
    TQLineGeoProfile p;
    Profile(p, 2000, [](double m) { return int16_t(-40 + m * 80 / 2000); }); // -40 .. 40 m
    platform::TBitmap32 b(kW, kHt);
    const TProfileChartScales s = PaintProfileChart(b, p, true);
    const int zero = kH / 2 - int(std::nearbyint((0 - 0) / s.Y)); // mid is 0
    for (int x : {kProfileChartLeft + 5, 300, kW - 5}) {
        EXPECT_EQ(b.Pixel(x, zero + 2), 0xFF4682B4u) << x;
        EXPECT_EQ(b.Pixel(x, kH - 1), 0xFF4682B4u) << x;
    }
    // Above the zero line on the rising half: ground, not sea.
    EXPECT_TRUE(Ground(b.Pixel(kW - 10, zero - 10)));
    EXPECT_TRUE(Ground(b.Pixel(kW - 10, kH / 4)));
    Keep(b, "sea");
}

// A flat or nearly flat line fitted to the viewer: a height range of at
// least a metre, labels a metre or more apart, and the chart drawn.
TEST(ProfileChart, FlatAndNearlyFlatLinesEnd) {
    struct Row { int32_t min, max; int32_t first, step; };
    const Row rows[] = {{100, 101, 100, 1}, {57, 57, 60, 1}, {-3, 2, -3, 1}, {120, 980, 100, 90}, {1000, 1100, 1000, 10}};
    for (const Row& r : rows) {
        const double y = (r.max > r.min ? r.max - r.min : 1.0) / kH;
        int32_t first = 0, step = 0;
        const int n = ProfileHeightLabelCount(r.min, r.max, y, kH, 15, &first, &step);
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 10);
        EXPECT_EQ(first, r.first) << r.min << ".." << r.max;
        EXPECT_EQ(step, r.step) << r.min << ".." << r.max;
    }
    for (int16_t top : {int16_t(57), int16_t(58)}) {
        TQLineGeoProfile p;
        Profile(p, 300, [top](double m) { return m < 150 ? int16_t(57) : top; });
        platform::TBitmap32 b(kW, kHt);
        const TProfileChartScales s = PaintProfileChart(b, p, true);
        EXPECT_GT(s.Y, 0);
        EXPECT_TRUE(Ground(b.Pixel(300, kH - 2)));
        Keep(b, top == 57 ? "flat" : "nearlyflat");
    }
}

// The axis title "(m)" keeps its cell: whatever the scale, no height
// label is written into the top text row, and the labels that are left stay
// below it in order.
TEST(ProfileChart, HeightLabelsKeepClearOfTheAxisTitle) {
    const int th = 15;
    int checked = 0;
    for (const int32_t top : {400, 401, 950, 2300}) {
        for (double stretch = 1.0; stretch < 3.0; stretch += 0.01) {
            const double y = top / double(kH) * stretch;
            const std::vector<TProfileHeightLabel> labels = ProfileHeightLabels(0, top, y, kH, th);
            ASSERT_FALSE(labels.empty()) << top << " " << stretch;
            for (size_t k = 0; k < labels.size(); ++k) {
                EXPECT_GE(labels[k].Y - th / 2, th) << top << " " << stretch << " " << labels[k].Value;
                EXPECT_LT(labels[k].Y, kH);
                if (k > 0) EXPECT_LT(labels[k].Y, labels[k - 1].Y);
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

// The height labels never overlap, whatever the line's length and with or
// without fitting: a 30 km line rising 40 m to 240 m has its heights only a
// few pixels apart at the shared scale. Painted charts of some lengths, then
// every scale from the fitted one to a 240 km line's.
TEST(ProfileChart, HeightLabelsNeverOverlapAtAnyLength) {
    const int th = ProfileChartTextHeight();
    ASSERT_GT(th, 5);
    struct Range { int16_t low, high; };
    const Range ranges[] = {{40, 240}, {0, 2300}, {-5, 12}, {100, 101}, {-30, 1800}};
    const auto apart = [&](int32_t low, int32_t high, double yScale, const std::string& row) {
        const std::vector<TProfileHeightLabel> labels = ProfileHeightLabels(low, high, yScale, kH, th);
        EXPECT_FALSE(labels.empty()) << row;
        for (size_t k = 1; k < labels.size(); ++k)
            if (labels[k - 1].Y - labels[k].Y < th) {
                ADD_FAILURE() << row << ": " << labels[k - 1].Value << " at " << labels[k - 1].Y << ", "
                              << labels[k].Value << " at " << labels[k].Y;
                return false;
            }
        return true;
    };
    for (const Range& r : ranges) {
        const std::string range = std::to_string(r.low) + ".." + std::to_string(r.high) + " m";
        for (const int metres : {500, 7250, 26000, 29000, 32000, 60000, 120000})
            for (const bool fit : {false, true}) {
                TQLineGeoProfile p;
                Profile(p, metres, [&](double m) { return int16_t(r.low + (r.high - r.low) * m / metres); }, 200);
                platform::TBitmap32 b(kW, kHt);
                const TProfileChartScales s = PaintProfileChart(b, p, fit);
                int32_t low = 0, high = 0;
                ASSERT_TRUE(p.HeightRange(low, high));
                ASSERT_TRUE(apart(low, high, s.Y, std::to_string(metres) + " m long, " + range +
                                                      (fit ? ", fitted" : "")));
            }
        // The chart's scale is never finer than its height range over its height.
        for (double yScale = std::max(1, r.high - r.low) / double(kH); yScale < 240.0; yScale *= 1.005)
            ASSERT_TRUE(apart(r.low, r.high, yScale, range + " at " + std::to_string(yScale) + " m a pixel"));
    }
}

TEST(ProfileChart, GapsAreNotDrawn) {
    TQLineGeoProfile p;
    Profile(p, 1000, [](double m) { return m > 400 && m < 600 ? int16_t(-9999) : int16_t(2000); });
    platform::TBitmap32 b(kW, kHt);
    PaintProfileChart(b, p, false);
    const int mid = kProfileChartLeft + (kW - kProfileChartLeft) / 2 + 7; // beside the 500 m grid line
    EXPECT_FALSE(Ground(b.Pixel(mid, kH - 2))) << "the gap";
    EXPECT_TRUE(Ground(b.Pixel(kProfileChartLeft + 20, kH - 2)));
    EXPECT_TRUE(Ground(b.Pixel(kW - 20, kH - 2)));
    Keep(b, "gap");
}

TEST(ProfileChart, StatusTextAndClipboardLines) {
    TPinnedSeparator pin;
    TQLineGeoProfile p;
    p.OnPrepareDEM = [](int32_t) { return true; };
    p.OnHeightAt = [](const TProfileSample& s) { return s.X > 16000 ? int16_t(-9999) : int16_t(10 + s.X / 1000); };
    p.NoDataValue = -9999;
    const TPoint line[] = {{10005, 20000}, {30005, 20000}}; // 2 km, samples every 500 m
    std::string error;
    p.Calculate(line, 2, error, 5, false);
    ASSERT_EQ(error, "");
    struct Row { double metres; const char* text; };
    const Row rows[] = {
        {0, "Span: 2.000 km,   Length: 500.02 m,   HAS: 20m,   Distance: 0 m"},
        {240, "Span: 2.000 km,   Length: 500.02 m,   HAS: 20m,   Distance: 240.00 m"},
        {260, "Span: 2.000 km,   Length: 500.02 m,   HAS: 25m,   Distance: 260.00 m"},
        {1499, "Span: 2.000 km,   Length: 500.02 m,   HAS: -m,   Distance: 1.499 km"},
    };
    for (const Row& r : rows) { EXPECT_EQ(ProfileStatusText(p, r.metres), r.text); }
    EXPECT_EQ(ProfileClipboardText(p),
              "Height (m)\tDistance (m)\tX\tY\r\n"
              "20\t0\t1000.5\t2000.0\r\n"
              "25\t500\t1500.5\t2000.0\r\n"
              "\t1000\t2000.5\t2000.0\r\n"
              "\t1500\t2500.5\t2000.0\r\n"
              "\t2000\t3000.5\t2000.0\r\n");
}

// The distance axis: labels with a gap between them, each wholly inside the
// picture, for lines short and long in windows narrow and wide; fewer
// labels where they would not fit.
TEST(ProfileChart, DistanceLabelsNeverTouchNorLeaveThePicture) {
    TPinnedSeparator pin;
    struct Row { int width; double metres; };
    const Row rows[] = {{592, 460}, {400, 460}, {400, 123456}, {592, 9999.5}, {1000, 0.75},
                        {1500, 87654}, {421, 1234567}, {1919, 460}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + " px, " + std::to_string(r.metres) + " m");
        const std::vector<TProfileAxisLabel> labels =
            ProfileDistanceLabels(r.width, kHt, r.metres / (r.width - kProfileChartLeft));
        ASSERT_GE(labels.size(), 2u);
        for (size_t k = 0; k < labels.size(); ++k) {
            const TProfileAxisLabel& l = labels[k];
            EXPECT_GE(l.Left, 1) << l.Text;
            EXPECT_LE(l.Right, r.width - 2) << l.Text;
            EXPECT_GT(l.Right - l.Left, 0) << l.Text;
            EXPECT_LE(l.Bottom, kHt) << l.Text;
            if (k > 0) EXPECT_GE(l.Left - labels[k - 1].Right, 8) << labels[k - 1].Text << " | " << l.Text;
        }
        EXPECT_EQ(labels.back().TickX, r.width) << "the last label marks the line's end";
    }
}

// The same on the painted chart of a 460 m line in the window's own width:
// every label is a run of ink of its own in the bottom margin, and the last
// ends inside the frame.
TEST(ProfileChart, DistanceLabelsPaintedApart) {
    TPinnedSeparator pin;
    TQLineGeoProfile p;
    Profile(p, 460, [](double m) { return int16_t(100 + m / 10); });
    platform::TBitmap32 b(kW, kHt);
    const TProfileChartScales s = PaintProfileChart(b, p, false);
    const std::vector<TProfileAxisLabel> labels = ProfileDistanceLabels(kW, kHt, s.X);
    ASSERT_GE(labels.size(), 3u);
    std::vector<bool> ink(kW, false);
    for (int x = 1; x < kW - 1; ++x)
        for (int y = kH + 6; y < kHt - 1; ++y) ink[size_t(x)] = ink[size_t(x)] || Blue(b.Pixel(x, y)) < 128;
    // Runs of inked columns, a run broken only by at least eight clear ones
    // (a blank inside a label is narrower).
    std::vector<std::pair<int, int>> runs;
    for (int x = 1; x < kW - 1; ++x) {
        if (!ink[size_t(x)]) continue;
        if (!runs.empty() && x - runs.back().second <= 8) runs.back().second = x;
        else runs.push_back({x, x});
    }
    ASSERT_EQ(runs.size(), labels.size());
    for (size_t k = 0; k < runs.size(); ++k) {
        EXPECT_GE(runs[k].first, labels[k].Left - 1) << labels[k].Text;
        EXPECT_LE(runs[k].second, labels[k].Right) << labels[k].Text;
    }
    EXPECT_LT(runs.back().second, kW - 2);
    Keep(b, "distance-labels");
}

// A long note in place of a profile (no model, or the line outside it)
// wraps inside the chart, right of the height axis's margin and above the
// distance axis's, in windows wide and narrow.
TEST(ProfileChart, ALongNoteWrapsInsideTheChart) {
    const std::string note = "No elevation data is installed. The height profile reads TMBrakon.qdem from the data "
                             "folder \"DEM\" (/home/someone/.local/share/Qorvel Software/Brakon/DEM/).";
    TQLineGeoProfile none;
    for (int width : {592, 400, 250}) {
        platform::TBitmap32 b(width, kHt);
        PaintProfileChart(b, none, false, note);
        int inkLeft = width, inkRight = -1, inkBottom = -1, inkRows = 0;
        for (int y = 2; y < kHt - 2; ++y) {
            bool row = false;
            for (int x = 2; x < width - 2; ++x) {
                const uint32_t p = b.Pixel(x, y);
                if ((p & 0xFF) >= 100 || ((p >> 8) & 0xFF) >= 100) continue;
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkBottom = y;
                row = true;
            }
            inkRows += row;
        }
        EXPECT_GT(inkRows, 15) << width << ": the note over more than one line";
        EXPECT_GE(inkLeft, kProfileChartLeft) << width;
        EXPECT_LT(inkRight, width - 2) << width;
        EXPECT_LT(inkBottom, kH) << width;
        Keep(b, ("note" + std::to_string(width)).c_str());
    }
}
