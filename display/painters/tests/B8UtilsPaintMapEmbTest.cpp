// The scale bar's arithmetic and pixels, the straight grid's spacing,
// labels and lines, and the graticule against PROJ.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>
#include <sstream>

#include "display/painters/B8UtilsPaintMapEmb.h"
#include "display/painters/tests/support/ProjTools.h"
#include "display/layers/tests/support/SavePicture.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Pixels32.h"

using platform::TBitmap32;
using platform::TColor32;

namespace {

constexpr TColor32 kGrey = 0xFF808080;

struct LayoutRow {
    int32_t available;
    double scale;
    int64_t decade, step, length;
    const char* unit;
};

TEST(ScaleBar, LayoutTable) {
    const LayoutRow rows[] = {
        {768, 0.01, 100000, 10000, 70000, "km"}, // the 1000-pixel map: a 7 km bar
        {768, 1.0, 1000, 100, 700, "m"},
        {400, 0.0004, 1000000, 100000, 900000, "km"},
        {50, 10.0, 10, 1, 4, "cm"}, // decade 10 dm: no ticks
        {50, 100.0, 1, 0, 0, "cm"},
        {50, 0.0, 1, 0, 0, "cm"}, // no scale
        {768, 1e-12, 1000000000000000, 100000000000000, 700000000000000, "km"}, // printing: 64 bits
        {768, 1e-300, 1000000000000000000, 100000000000000000, 900000000000000000, "km"}, // no overflow, no hang
    };
    for (const auto& r : rows) {
        const TB8ScaleBarLayout l = CalcScaleBarLayout(r.available, r.scale);
        EXPECT_EQ(l.Decade, r.decade) << r.available << " @ " << r.scale;
        EXPECT_EQ(l.Step, r.step) << r.available << " @ " << r.scale;
        EXPECT_EQ(l.Length, r.length) << r.available << " @ " << r.scale;
        EXPECT_EQ(l.Unit, r.unit) << r.available << " @ " << r.scale;
    }
}

TEST(ScaleBar, UnitRule) {
    const std::pair<int64_t, const char*> rows[] = {{9, "cm"}, {10, "m"}, {9999, "m"}, {10000, "km"}};
    for (const auto& [m, unit] : rows) {
        std::string u;
        double d;
        ScaleBarUnit(m, u, d);
        EXPECT_EQ(u, unit) << m;
    }
}

TEST(ScaleBar, SevenKilometresOnAThousandPixelMap) {
    TBitmap32 bmp(1000, 300);
    bmp.Clear(kGrey);
    TRect bar;
    std::vector<std::string> labels;
    DrawScaleBar(bmp, {0, 0, 1000, 300}, 8, bar, 1, 0.01, &labels);
    EXPECT_EQ(labels, (std::vector<std::string>{"0 km", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(bar.Bottom, 298);
    EXPECT_NEAR((bar.Left + bar.Right) / 2, 500, 1);
    // The fill: white at alpha 0x99 over grey, well inside the box.
    const TColor32 fill = platform::BlendPixel(0x99FFFFFF, kGrey, 255);
    EXPECT_EQ(bmp.Pixel(bar.Left + 3, bar.Bottom - 2) & 0xFFFFFF, fill & 0xFFFFFF);
    // The sunken frame: black (alpha 89) above and left, white (179) below and right.
    EXPECT_EQ(bmp.Pixel(bar.Left + 40, bar.Top) & 0xFFFFFF,
              platform::BlendPixel(0x59000000, fill, 255) & 0xFFFFFF);
    EXPECT_EQ(bmp.Pixel(bar.Left, bar.Bottom - 3) & 0xFFFFFF, platform::BlendPixel(0x59000000, fill, 255) & 0xFFFFFF);
    EXPECT_EQ(bmp.Pixel(bar.Left + 40, bar.Bottom - 1) & 0xFFFFFF,
              platform::BlendPixel(0xB3FFFFFF, fill, 255) & 0xFFFFFF);
    EXPECT_EQ(bmp.Pixel(bar.Right - 1, bar.Bottom - 3) & 0xFFFFFF,
              platform::BlendPixel(0xB3FFFFFF, fill, 255) & 0xFFFFFF);
    // Outside the box nothing changed.
    EXPECT_EQ(bmp.Pixel(bar.Left - 1, bar.Bottom - 3), kGrey);
    EXPECT_EQ(bmp.Pixel(bar.Left + 5, bar.Top - 1), kGrey);
}

TEST(ScaleBar, NoTicksAtADecadeOfTenDecimetres) {
    TBitmap32 bmp(100, 60);
    bmp.Clear(kGrey);
    TRect bar;
    std::vector<std::string> labels;
    DrawScaleBar(bmp, {0, 0, 100, 60}, 8, bar, 1, 10.0, &labels);
    EXPECT_TRUE(labels.empty());
    EXPECT_LT(bar.Left, bar.Right);
}

TEST(ScaleBar, WhollyInsideTheMapWithDigitsClearOfTheTicks) {
    // Maps of windows from 640 x 480 up, at a map origin of 0 and beside it,
    // at both ends of the scales (the whole country, a street), with the
    // screen's pen and a printer's wider one.
    struct Row {
        TRect map;
        double scale;
        int32_t lineWidth;
        const char* unit;
    };
    const Row rows[] = {
        {{0, 0, 380, 330}, 2e-5, 1, "km"},     // 640 x 480 window, New Zealand in view
        {{0, 0, 380, 330}, 2.0, 1, "m"},       // the same, a street
        {{0, 0, 380, 330}, 5.0, 1, "m"},       // the closest zoom
        {{0, 0, 1000, 760}, 1e-5, 1, "km"},
        {{0, 0, 1664, 1000}, 0.5, 1, "m"},
        {{30, 50, 430, 350}, 3e-5, 1, "km"},   // a map rectangle away from the origin
        {{0, 0, 800, 600}, 1e-3, 3, "km"},     // a printer's pen
    };
    constexpr TColor32 kTick = 0xFF666666;
    for (const Row& r : rows) {
        const std::string name = std::to_string(r.map.Right - r.map.Left) + " @ " + std::to_string(r.scale);
        TBitmap32 bmp(r.map.Right + 10, r.map.Bottom + 10);
        bmp.Clear(kGrey);
        TRect bar;
        std::vector<std::string> labels;
        DrawScaleBar(bmp, r.map, 8, bar, r.lineWidth, r.scale, &labels);
        ASSERT_GE(labels.size(), 2u) << name;
        EXPECT_NE(labels.front().find(r.unit), std::string::npos) << name;
        // The box lies wholly inside the map, and nothing is drawn beside it.
        EXPECT_GE(bar.Left, r.map.Left) << name;
        EXPECT_LE(bar.Right, r.map.Right) << name;
        EXPECT_GE(bar.Top, r.map.Top) << name;
        EXPECT_LE(bar.Bottom, r.map.Bottom) << name;
        int outside = 0;
        for (int y = 0; y < bmp.Height(); ++y)
            for (int x = 0; x < bmp.Width(); ++x)
                if ((x < bar.Left || x >= bar.Right || y < bar.Top || y >= bar.Bottom) && bmp.Pixel(x, y) != kGrey)
                    ++outside;
        EXPECT_EQ(outside, 0) << name;
        // The ticks hang from the top; every digit's ink starts below them
        // with a clear row between, and stays inside the frame.
        int tickBottom = -1, ticks = 0;
        for (int x = bar.Left; x < bar.Right; ++x) {
            if (bmp.Pixel(x, bar.Top + 1) != kTick) continue;
            ++ticks;
            int y = bar.Top + 1;
            while (y + 1 < bar.Bottom && bmp.Pixel(x, y + 1) == kTick) ++y;
            tickBottom = std::max(tickBottom, y);
        }
        ASSERT_GT(ticks, 0) << name;
        int inkTop = INT32_MAX, inkBottom = -1, inkLeft = INT32_MAX, inkRight = -1;
        for (int y = bar.Top; y < bar.Bottom; ++y)
            for (int x = bar.Left; x < bar.Right; ++x)
                if (((bmp.Pixel(x, y) >> 16) & 0xFF) < 0x50) {
                    inkTop = std::min(inkTop, y);
                    inkBottom = std::max(inkBottom, y);
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
        ASSERT_GE(inkBottom, 0) << name;
        EXPECT_GE(inkTop, tickBottom + 2) << name << ": box top " << bar.Top;
        EXPECT_LT(inkBottom, bar.Bottom - 1) << name;
        EXPECT_GT(inkLeft, bar.Left) << name;
        EXPECT_LT(inkRight, bar.Right - 1) << name;
    }
}

struct GridRecord {
    std::vector<std::string> labels;
    std::vector<bool> bold;
    std::vector<TPoint> labelAt;
    std::vector<std::pair<TPoint, TPoint>> lines;
};

GridRecord PaintNZTM(TBitmap32& bmp, const TRect& map, const TRect& view, double scale, int kind = 0) {
    GridRecord g;
    TPoint buffer[2];
    PaintCoordGrid(
        bmp, map, view,
        [&](TPoint p, int32_t, const std::string& text, const std::string& font, bool bold) {
            EXPECT_EQ(font, "Arial");
            g.labels.push_back(text);
            g.bold.push_back(bold);
            g.labelAt.push_back(p);
        },
        [&](const TPoint* pts, int32_t n) {
            ASSERT_EQ(n, 2);
            g.lines.push_back({pts[0], pts[1]});
        },
        buffer, 1000, 30, 10, true, 0x808080, GetProjectionRecord(kind == 0 ? 0 : 3), scale);
    return g;
}

TEST(StraightGrid, TwoHundredFiftyKilometreView) {
    TBitmap32 bmp(2500, 800);
    bmp.Clear(0xFFFFFFFF);
    const TRect map{0, 0, 2500, 800};
    const double scale = 2500.0 / 2500000.0;
    const TRect view{15790000, 54000000, 15790000 + 2500000, 54000000 - 800000};
    const GridRecord g = PaintNZTM(bmp, map, view, scale);
    ASSERT_GE(g.labels.size(), 4u);
    EXPECT_EQ(g.labels[0], "158x10000");
    EXPECT_EQ(g.labels[1], "59");
    EXPECT_EQ(g.labels[2], "60");
    EXPECT_TRUE(g.bold[0]);
    EXPECT_FALSE(g.bold[1]);
    // 25 spacings across: 25 vertical lines past the left edge, the first
    // 10000 dm in (10 pixels).
    int vertical = 0;
    for (const auto& [a, b] : g.lines)
        if (a.X == b.X) ++vertical;
    EXPECT_EQ(vertical, 25);
    EXPECT_EQ(g.lines[0].first, (TPoint{10, 0}));
    EXPECT_EQ(g.lines[0].second, (TPoint{10, 800}));
    // The band under the top holds no horizontal line.
    for (const auto& [a, b] : g.lines) {
        if (a.Y == b.Y) {
            EXPECT_GT(a.Y, 14);
        }
    }
    // A horizontal line's first label is the long form, bold.
    bool sawLong = false;
    for (size_t i = 0; i < g.labels.size(); ++i)
        if (g.labelAt[i].X == 3) {
            EXPECT_NE(g.labels[i].find('x'), std::string::npos);
            EXPECT_TRUE(g.bold[i]);
            sawLong = true;
            break;
        }
    EXPECT_TRUE(sawLong);
    // The lines are the grid colour at alpha 100 over white.
    const TColor32 line = platform::BlendPixel(0x64808080, 0xFFFFFFFF, 255);
    EXPECT_EQ(bmp.Pixel(10, 450), line);
}

TEST(StraightGrid, NothingWithoutSystemOrView) {
    TBitmap32 bmp(100, 100);
    bmp.Clear(0xFFFFFFFF);
    EXPECT_FALSE(PaintCoordGrid(bmp, {0, 0, 100, 100}, {0, 100, 100, 0}, {}, {}, nullptr, 1000, 30, 10, true,
                                0x808080, nullptr, 1.0));
    EXPECT_FALSE(PaintCoordGrid(bmp, {0, 0, 100, 100}, {0, 0, 0, 0}, {}, {}, nullptr, 1000, 30, 10, true, 0x808080,
                                GetProjectionRecord(0), 1.0));
    EXPECT_EQ(bmp.Pixel(50, 50), 0xFFFFFFFFu);
}

TEST(StraightGrid, NZMGCornersAgreeWithProj) {
    const TRect view{17000000, 55000000, 17500000, 54600000};
    const TB8ProjectionInfo& mg = *GetProjectionRecord(3);
    const TPoint corners[] = {{view.Left, view.Top}, {view.Right, view.Top}, {view.Right, view.Bottom},
                              {view.Left, view.Bottom}};
    std::vector<std::string> in;
    for (TPoint p : corners) {
        std::ostringstream s;
        s << p.Y / 10.0 << ' ' << p.X / 10.0; // northing, easting
        in.push_back(s.str());
    }
    const auto out = testsupport::RunCs2cs("EPSG:2193", "EPSG:27200", in);
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        TPoint g;
        ASSERT_TRUE(mg.GridFromNative(corners[i], g));
        ASSERT_GE(out[i].size(), 2u);
        EXPECT_NEAR(g.X / 10.0, out[i][0], 5.0) << i; // within 5 m: far below a pixel at grid scales
        EXPECT_NEAR(g.Y / 10.0, out[i][1], 5.0) << i;
    }
    // And the grid draws over that view, with its own first label.
    TBitmap32 bmp(500, 400);
    bmp.Clear(0xFFFFFFFF);
    const GridRecord r = PaintNZTM(bmp, {0, 0, 500, 400}, view, 0.001, 2);
    ASSERT_FALSE(r.labels.empty());
    EXPECT_NE(r.labels[0].find('x'), std::string::npos);
}

TEST(Graticule, StepTable) {
    const std::tuple<double, int32_t, int32_t> rows[] = {
        {10, 1000, 3600}, {3, 1000, 1800}, {1, 1000, 480}, {0.1, 1000, 60}, {0.01, 1000, 4},
        {0.001, 1000, 1}, {10, 3000, 1800},
    };
    for (const auto& [span, px, step] : rows) EXPECT_EQ(GraticuleStepSeconds(span, px), step) << span << ' ' << px;
}

TEST(Graticule, NotDrawnAtOnePointFivePixelsPerDecimetre) {
    TBitmap32 bmp(100, 100);
    bmp.Clear(0xFFFFFFFF);
    const TRect view{17500000, 54000100, 17500100, 54000000};
    EXPECT_FALSE(PaintCoordGrid(bmp, {0, 0, 100, 100}, view, {}, {}, nullptr, 1000, 30, 10, true, 0x808080,
                                GetProjectionRecord(2), 1.5));
    EXPECT_FALSE(PaintCoordGrid(bmp, {0, 0, 100, 100}, view, {}, {}, nullptr, 1000, 30, 10, true, 0x808080,
                                GetProjectionRecord(2), 2.0));
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 7) ASSERT_EQ(bmp.Pixel(x, y), 0xFFFFFFFFu);
}

// Every graticule point, from its latitude and longitude through PROJ
// (NZGD2000 to NZTM), lands within a pixel of where it was drawn.
void CheckAgainstProj(const TRect& map, const TRect& view, double scale, bool chathams) {
    const TB8Graticule g = CalcGraticule(map, view, *GetProjectionRecord(2), scale);
    ASSERT_GT(g.MeridianCount, 0);
    ASSERT_GT(g.Lines.size(), size_t(g.MeridianCount));
    std::vector<std::string> in;
    for (size_t k = 0; k < g.Lines.size(); ++k) {
        const bool meridian = int(k) < g.MeridianCount;
        for (int i = 0; i <= 30; ++i) {
            const double f = i / 30.0;
            const double lat = meridian ? g.North + (g.South - g.North) * f : g.Values[k];
            double lon = meridian ? g.Values[k] : g.West + (g.East - g.West) * f;
            if (lon > 180) lon -= 360;
            std::ostringstream s;
            s.precision(12);
            s << -lat << ' ' << lon;
            in.push_back(s.str());
        }
    }
    const auto out = testsupport::RunCs2cs("EPSG:4167", "EPSG:2193", in);
    ASSERT_EQ(out.size(), in.size());
    size_t n = 0;
    for (const auto& line : g.Lines)
        for (const TPoint& p : line) {
            const auto& o = out[n++];
            ASSERT_GE(o.size(), 2u);
            const double x = map.Left + (o[1] * 10 - view.Left) * scale;
            const double y = map.Bottom - (o[0] * 10 - view.Bottom) * scale;
            EXPECT_NEAR(p.X, x, 1.0) << n << (chathams ? " chathams" : "");
            EXPECT_NEAR(p.Y, y, 1.0) << n << (chathams ? " chathams" : "");
        }
}

TEST(Graticule, MeridiansAndParallelsAgreeWithProj) {
    // About 60 km over Wellington at 0.002 pixels per decimetre.
    CheckAgainstProj({0, 0, 1200, 800}, {17300000, 54500000, 17900000, 54100000}, 0.002, false);
}

TEST(Graticule, ChathamIslandsDrawTheirMeridians) {
    // Around 44 S 176.5 W, east of the date line in NZTM.
    const TRect view{24000000, 51000000, 24800000, 50500000};
    CheckAgainstProj({0, 0, 800, 500}, view, 0.001, true);
    TBitmap32 bmp(800, 500);
    bmp.Clear(0xFFFFFFFF);
    EXPECT_TRUE(PaintCoordGrid(bmp, {0, 0, 800, 500}, view, {}, {}, nullptr, 1000, 30, 10, true, 0x808080,
                               GetProjectionRecord(2), 0.001));
}

} // namespace

// In the Web map the graticule is drawn in its numbers: each point, from
// its latitude and longitude through PROJ (WGS84 to Web Mercator, a turn of
// the world east past 180 degrees as the map's numbers run), lands within
// a pixel of where it was drawn; across 180 degrees at the Chathams'
// latitude and at Wellington.
TEST(Graticule, InTheWebMapAcross180AndAtWellington) {
    constexpr double turn = 2 * 20037508.342789244;
    struct Row {
        const char* place;
        double west, east, north, south; // degrees, east past 180
    };
    for (const Row& row : {Row{"across 180", 179.3, 181.2, -43.6, -44.4}, Row{"Wellington", 174.6, 175.0, -41.2, -41.4}}) {
        SCOPED_TRACE(row.place);
        const auto corners = testsupport::RunCs2cs(
            "EPSG:4326", "EPSG:3857",
            {std::to_string(row.north) + " " + std::to_string(row.west > 180 ? row.west - 360 : row.west),
             std::to_string(row.south) + " " + std::to_string(row.east > 180 ? row.east - 360 : row.east)});
        ASSERT_EQ(corners.size(), 2u);
        auto east = [&](double x, double lon) { return lon > 180 ? x + turn : x; };
        const TRect view{int32_t(std::lround(east(corners[0][0], row.west) * 10)), int32_t(std::lround(corners[0][1] * 10)),
                         int32_t(std::lround(east(corners[1][0], row.east) * 10)), int32_t(std::lround(corners[1][1] * 10))};
        const TRect map{0, 0, 1200, 800};
        const double scale = 1200.0 / (double(view.Right) - view.Left);
        const TB8Graticule g = CalcGraticule(map, view, *GetProjectionRecord(2), scale, mpEPSG3857);
        ASSERT_GT(g.MeridianCount, 0);
        ASSERT_GT(g.Lines.size(), size_t(g.MeridianCount));
        std::vector<std::string> in;
        std::vector<double> lons;
        for (size_t k = 0; k < g.Lines.size(); ++k) {
            const bool meridian = int(k) < g.MeridianCount;
            for (int i = 0; i <= 30; ++i) {
                const double f = i / 30.0;
                const double lat = meridian ? g.North + (g.South - g.North) * f : g.Values[k];
                const double lon = meridian ? g.Values[k] : g.West + (g.East - g.West) * f;
                std::ostringstream s;
                s.precision(12);
                s << -lat << ' ' << (lon > 180 ? lon - 360 : lon);
                in.push_back(s.str());
                lons.push_back(lon);
            }
        }
        const auto out = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857", in);
        ASSERT_EQ(out.size(), in.size());
        size_t n = 0;
        for (const auto& line : g.Lines)
            for (const TPoint& p : line) {
                const auto& o = out[n];
                ASSERT_GE(o.size(), 2u);
                const double x = map.Left + (east(o[0], lons[n]) * 10 - view.Left) * scale;
                const double y = map.Bottom - (o[1] * 10 - view.Bottom) * scale;
                ++n;
                EXPECT_NEAR(p.X, x, 1.0) << n;
                EXPECT_NEAR(p.Y, y, 1.0) << n;
            }
        // The 180th meridian is one of them, across the view.
        if (row.west < 180 && row.east > 180) {
            bool found = false;
            for (int k = 0; k < g.MeridianCount; ++k) found = found || std::fabs(g.Values[size_t(k)] - 180) < 1e-9;
            EXPECT_TRUE(found);
        }
    }
}

// The Web map's graticule is labelled on screen: each meridian where it
// meets the map's top, at the column of its line there, the first in full;
// across 180 degrees the full labels say their side, 180 is a whole degree
// and the first meridian past it is written in full again; the parallels
// along the left edge; never 0' for a whole degree.
TEST(Graticule, LabelledInTheWebMap) {
    constexpr double turn = 2 * 20037508.342789244;
    struct Row {
        const char* place;
        double west, east, north, south; // degrees, east past 180
        std::vector<std::string> top;    // the first meridian labels
        const char* firstLeft;
    };
    const Row rows[] = {
        {"across 180", 179.3, 181.2, -43.6, -44.4, {"179 30 00 E", "45'", "180", "179 45 00 W"}, "43 45 00"},
        {"Chathams", 183.2, 183.8, -43.8, -44.1, {"176 48 00 W", "44'", "40'"}, "43 52 00"},
        {"Wellington", 174.6, 175.0, -41.2, -41.4, {"174 36 00", "40'", "44'"}, "41 16 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.place);
        const auto x = [&](double lon) { return lon / 180 * turn / 2 * 10; };
        const TRect view{int32_t(std::lround(x(row.west))), int32_t(std::lround(LatitudeToMercatorY(row.north) * 10)),
                         int32_t(std::lround(x(row.east))), int32_t(std::lround(LatitudeToMercatorY(row.south) * 10))};
        const TRect map{0, 0, 1200, 800};
        const double scale = 1200.0 / (double(view.Right) - view.Left);
        TBitmap32 bmp(1200, 800);
        bmp.Clear(0xFFFFFFFF);
        std::vector<std::pair<TPoint, std::string>> labels;
        PaintCoordGrid(
            bmp, map, view,
            [&](TPoint at, int32_t, const std::string& text, const std::string&, bool) { labels.push_back({at, text}); },
            {}, nullptr, 1000, 30, 10, true, 0x808080, GetProjectionRecord(2), scale, mpEPSG3857);
        SaveTestPicture(bmp, std::string("web_map_graticule_") + row.place);
        std::vector<std::string> top;
        std::string left;
        for (const auto& [at, text] : labels) {
            if (at.Y == map.Top + 2) top.push_back(text);
            else if (left.empty()) left = text;
            EXPECT_NE(text, "0'");
            EXPECT_NE(text, "0\"");
        }
        ASSERT_GE(top.size(), row.top.size());
        EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + std::ptrdiff_t(row.top.size())), row.top);
        EXPECT_EQ(left, row.firstLeft);
    }
}

// With NZTM or NZMG numbers chosen, the Web map draws their grid bent as the
// projection bends it: every line point, taken from its easting and
// northing through PROJ (NZTM or NZMG to Web Mercator, a turn of the world
// east past 180 degrees as the map's numbers run), lies within a pixel of
// where it was computed; at a few grid crossings the drawn pixels are the
// grid's and a cell's middle is not; the easting lines are labelled along
// the top by their kilometres, the first with its spacing, as the NZTM
// view labels them. At Wellington, at the Chathams east of 180 degrees and
// in NZMG.
TEST(CurvedGrid, InTheWebMapItsLinesLieWherePROJPutsThem) {
    constexpr double turn = 2 * 20037508.342789244;
    struct Row {
        const char* place;
        int system;       // the record's index
        const char* epsg; // of its grid, easting and northing in that order
        double lat, lon;  // the view's centre
    };
    const Row rows[] = {
        {"Wellington in NZTM", 0, "EPSG:2193", -41.29, 174.78},
        {"the Chathams in NZTM", 0, "EPSG:2193", -43.95, -176.56},
        {"Whangārei in NZMG", 3, "EPSG:27200", -35.72, 174.32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.place);
        const TB8ProjectionInfo& system = *GetProjectionRecord(row.system);
        const auto centre = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857",
                                                  {std::to_string(row.lat) + " " + std::to_string(row.lon)});
        ASSERT_EQ(centre.size(), 1u);
        const double cx = (centre[0][0] < 0 ? centre[0][0] + turn : centre[0][0]) * 10, cy = centre[0][1] * 10;
        // 30 km of Web Mercator across 1000 pixels.
        const TRect map{0, 0, 1000, 800};
        const TRect view{int32_t(cx - 150000), int32_t(cy + 120000), int32_t(cx + 150000), int32_t(cy - 120000)};
        const double scale = 1000.0 / 300000;
        const TB8CurvedGrid g = CalcCurvedGrid(map, view, system, scale, 1000, 30, 10);
        EXPECT_EQ(g.Spacing, 10000) << "lines a kilometre apart";
        ASSERT_GT(g.EastingCount, 10);
        ASSERT_GT(g.Lines.size(), size_t(g.EastingCount) + 10);
        // Every point of every line, from its grid numbers through PROJ.
        std::vector<std::string> in;
        std::vector<TQDoublePoint> drawn;
        for (size_t k = 0; k < g.Lines.size(); ++k) {
            const bool easting = int(k) < g.EastingCount;
            const auto& pts = g.Lines[k];
            for (size_t i = 0; i < pts.size(); i += 4) {
                // The other number back from the drawn point (the line's
                // own is exact): the pixel's grid numbers by the program.
                TQDoublePoint grid;
                ASSERT_TRUE(WebMapToGrid(system, {view.Left + (pts[i].X - map.Left) / scale,
                                                  view.Bottom + (map.Bottom - pts[i].Y) / scale}, grid));
                const double e = easting ? g.Values[k] : grid.X, n = easting ? grid.Y : g.Values[k];
                std::ostringstream s;
                s.precision(12);
                if (row.system == 0) s << n / 10 << ' ' << e / 10; // NZTM: northing, easting
                else s << e / 10 << ' ' << n / 10;
                in.push_back(s.str());
                drawn.push_back(pts[i]);
                // The line's own number stays within a pixel's ground of the line.
                EXPECT_NEAR(easting ? grid.X : grid.Y, g.Values[k], 1.5 / scale);
            }
        }
        const auto out = testsupport::RunCs2cs(row.epsg, "EPSG:3857", in);
        ASSERT_EQ(out.size(), in.size());
        for (size_t n = 0; n < out.size(); ++n) {
            ASSERT_GE(out[n].size(), 2u);
            const double x = map.Left + ((out[n][0] < 0 ? out[n][0] + turn : out[n][0]) * 10 - view.Left) * scale;
            const double y = map.Bottom - (out[n][1] * 10 - view.Bottom) * scale;
            EXPECT_NEAR(drawn[n].X, x, 1.0) << in[n];
            EXPECT_NEAR(drawn[n].Y, y, 1.0) << in[n];
        }

        // Drawn: at three crossings near the centre, the grid's pixels; in
        // the middle of a cell, none.
        TBitmap32 bmp(1000, 800);
        bmp.Clear(0xFFFFFFFF);
        std::vector<std::string> labels;
        int lines = 0;
        EXPECT_FALSE(PaintCoordGrid(
            bmp, map, view, [&](TPoint, int32_t, const std::string& text, const std::string&, bool) { labels.push_back(text); },
            [&](const TPoint*, int32_t count) { lines += count > 2; }, nullptr, 1000, 30, 10, true, 0x808080, &system,
            scale, mpEPSG3857));
        // Every line reported with its curve, but for a northing that meets
        // the left edge in the band of the top labels.
        EXPECT_GE(lines, int(g.Lines.size()) - 1);
        EXPECT_LE(lines, int(g.Lines.size()));
        const size_t middle = size_t(g.EastingCount) / 2;
        const double e0 = g.Values[middle];
        const double n0 = g.Values[size_t(g.EastingCount) + (g.Lines.size() - size_t(g.EastingCount)) / 2];
        std::vector<std::string> crossings;
        for (const auto& [de, dn] : {std::pair{0, 0}, std::pair{20000, -10000}, std::pair{-10000, 30000}}) {
            std::ostringstream s;
            s.precision(12);
            if (row.system == 0) s << (n0 + dn) / 10 << ' ' << (e0 + de) / 10;
            else s << (e0 + de) / 10 << ' ' << (n0 + dn) / 10;
            crossings.push_back(s.str());
        }
        std::ostringstream cell;
        cell.precision(12);
        if (row.system == 0) cell << (n0 + 5000) / 10 << ' ' << (e0 + 5000) / 10;
        else cell << (e0 + 5000) / 10 << ' ' << (n0 + 5000) / 10;
        crossings.push_back(cell.str());
        const auto at = testsupport::RunCs2cs(row.epsg, "EPSG:3857", crossings);
        ASSERT_EQ(at.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const int px = int(std::lround(map.Left + ((at[i][0] < 0 ? at[i][0] + turn : at[i][0]) * 10 - view.Left) * scale));
            const int py = int(std::lround(map.Bottom - (at[i][1] * 10 - view.Bottom) * scale));
            int touched = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) touched += bmp.Pixel(px + dx, py + dy) != 0xFFFFFFFFu;
            if (i < 3)
                EXPECT_GE(touched, 3) << "crossing " << crossings[i] << " at " << px << ", " << py;
            else
                EXPECT_EQ(touched, 0) << "a cell's middle";
        }
        // The labels: the first easting written with its spacing, the
        // middle one by its kilometres' last two digits.
        ASSERT_FALSE(labels.empty());
        EXPECT_NE(labels[0].find("x1000"), std::string::npos) << labels[0];
        const std::string middleLabel = std::to_string(int64_t(e0) / 10000 % 100);
        EXPECT_NE(std::find(labels.begin(), labels.end(), middleLabel), labels.end()) << middleLabel;
    }
}

// Off the New Zealand region (here the Atlantic) no grid is drawn.
TEST(CurvedGrid, NothingOffTheRegion) {
    TBitmap32 bmp(200, 100);
    bmp.Clear(0xFFFFFFFF);
    const TRect view{-300000000 / 10, 100000000 / 10, -290000000 / 10, 95000000 / 10};
    EXPECT_TRUE(CalcCurvedGrid({0, 0, 200, 100}, view, *GetProjectionRecord(0), 0.0002, 1000, 30, 10).Lines.empty());
    PaintCoordGrid(bmp, {0, 0, 200, 100}, view, {}, {}, nullptr, 1000, 30, 10, true, 0x808080, GetProjectionRecord(0),
                   0.0002, mpEPSG3857);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) ASSERT_EQ(bmp.Pixel(x, y), 0xFFFFFFFFu);
}
