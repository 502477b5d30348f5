// The printed coordinate grid: spacing, labels and their placement, the
// footer, the graticule through a transform's hooks, and when nothing is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "display/painters/tests/support/ProjTools.h"

#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "output/print/B8MapPrintDecorations.h"
#include "platform/core/Locale.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"
#include "foundation/base/tests/support/DecimalSeparator.h"

namespace {

// A graticule transform: 1 degree = 100,000 native units, origin at 170 E, 45 S.
TQMOMapTransform Graticule(int32_t viewValue)
{
    TQMOMapTransform t;
    t.Mode = 1;
    t.ViewHook = [viewValue](TRect& bounds, TRect& view, int32_t& value) { value = viewValue; };
    t.NativeToGeographic = [](double x, double y, double& lon, double& lat) {
        lon = 170 + x / 100000;
        lat = -45 + y / 100000;
        return true;
    };
    t.GeographicToNative = [](double lon, double lat, double& x, double& y) {
        x = (lon - 170) * 100000;
        y = (lat + 45) * 100000;
        return true;
    };
    return t;
}

} // namespace

TEST(PrintGrid, SpacingFollowsTheMapWidth)
{
    TQMOMapTransform native;
    struct Case {
        int32_t width;
        double spacing;
    } cases[] = {
        {200000, 10000},  // 20 km: f = 2000, lines every 1 km, 20 of them
        {10000, 1000},    // 1 km: the minimum spacing, 100 m
        {1000, 1000},     // narrower: still the minimum
        {400000, 100000}, // 40 km: 40 lines of 1 km are too many
        {3000000, 100000},  // 30 lines of 10 km are allowed
        {3100000, 1000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseGridSpacing({0, c.width, c.width, 0}, native, 10, 1000, 30), c.spacing) << c.width;
    // The map width's share decides where the minimum and the line count do not.
    EXPECT_EQ(ChooseGridSpacing({0, 200000, 200000, 0}, native, 10, 100, 1000), 10000);
    EXPECT_EQ(ChooseGridSpacing({0, 200000, 200000, 0}, native, 100, 100, 1000), 1000);
    // Steps below 2: nothing.
    EXPECT_EQ(ChooseGridSpacing({0, 1000, 1000, 0}, native, 1, 1000, 30), 0);

    // Graticule kinds against the view hook's value: h = 10 f.
    const TQMOMapTransform geo = Graticule(4800);
    struct Kind {
        int32_t width;
        int kind;
    } kinds[] = {{1300000, gsOneDegree}, {12100, gsOneDegree}, {12000, gsFiveMinutes}, {1100, gsFiveMinutes},
                    {1000, gsThirtySeconds}, {900, gsThirtySeconds}};
    for (const Kind& k : kinds)
        EXPECT_EQ(ChooseGridSpacing({0, k.width, k.width, 0}, geo, 10, 1000, 30), k.kind) << k.width;
}

TEST(PrintGrid, LabelTexts)
{
    PinnedSeparator pinned;
    struct Case {
        bool abbreviated;
        double spacing, value;
        const char* text;
    } cases[] = {
        {false, 10000, 57000000, "5700x1000"}, {true, 10000, 57010000, "1"},   {true, 10000, 57020000, "2"},
        {true, 10000, 57990000, "99"},         {true, 10000, 58000000, "0"},   {false, 1000, 1000, "1x100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatGridLabel(c.abbreviated, c.spacing, c.value), c.text) << c.text;

    struct Angle {
        bool abbreviated;
        int kind;
        double degrees;
        const char* text;
    } angles[] = {
        {false, gsOneDegree, 172.5, "172 30 00"},
        {false, gsThirtySeconds, 41.0 + 17.0 / 60 + 5.0 / 3600, "41 17 05"},
        {true, gsOneDegree, 173, "173"},
        {true, gsFiveMinutes, 172 + 25.0 / 60, "25'"},
        {true, gsFiveMinutes, 173, "173"}, // a whole degree: never 0'
        {true, gsFiveMinutes, 180, "180"},
        {true, gsThirtySeconds, 172 + 30.0 / 3600, "30\""},
        {true, gsThirtySeconds, 172 + 1.0 / 60, "1'"}, // a whole minute: never 0"
        {true, gsThirtySeconds, 174 + 47.0 / 60, "47'"},
        {true, gsThirtySeconds, 174, "174"},
    };
    for (const Angle& a : angles)
        EXPECT_EQ(FormatGraticuleLabel(a.abbreviated, a.kind, a.degrees), a.text) << a.text;

    // Two decimals of metres, the scale with separators.
    EXPECT_EQ(FormatGridFooter({17500005, 59200000, 17700000, 59180000}, 25000),
              "Map By Brakon.   5920000.00, 1750000.50 - 5918000.00, 1770000.00  Scale 1:25,000");
}

TEST(PrintGrid, NativeGridLinesLabelsAndFooter)
{
    PinnedSeparator pinned;
    TQMOMapTransform native;
    platform::TBitmap32 bitmap(2000, 600);
    bitmap.Clear(0xFF000000);
    TGridDecorations g;
    g.PixelRect = {0, 0, 2000, 600};
    g.Color = 0x0000FF;
    g.Transform = &native;
    // 20 km across 2000 pixels: lines every 1 km = 100 pixels.
    g.WorldRect = {57000000 - 5000, 59000000 + 12000, 57000000 + 195000, 59000000};
    g.MapScale = 2000.0 / 200000;
    g.PrintScale = 50000;
    const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
    ASSERT_GE(labels.size(), 4u);
    EXPECT_EQ(labels[0].Text, "5700x1000");
    EXPECT_TRUE(labels[0].Bold);
    EXPECT_EQ(labels[0].X, 50 + 2);
    EXPECT_EQ(labels[1].Text, "1");
    EXPECT_EQ(labels[1].X, 150 + 2);
    EXPECT_FALSE(labels[1].Bold);
    EXPECT_EQ(labels[2].Text, "2");
    // The footer comes last, upwards along the right edge.
    EXPECT_EQ(labels.back().Text, "Map By Brakon.   5901200.00, 5699500.00 - 5900000.00, 5719500.00  Scale 1:50,000");
    EXPECT_TRUE(labels.back().Vertical);
    // A grid line: the colour at alpha 100 over black, not on the bands.
    const platform::TColor32 line = bitmap.Pixel(150, 300);
    EXPECT_EQ(line & 0xFF, 0u);
    EXPECT_EQ((line >> 16) & 0xFF, 100u);
    // The left band: white at alpha 180 over black.
    EXPECT_EQ((bitmap.Pixel(2, 300) >> 8) & 0xFF, 180u);
    EXPECT_EQ(bitmap.Pixel(500, 301), 0xFF000000u);
}

TEST(PrintGrid, LabelsNeverOverlapNorRunPastTheRightEdge)
{
    TQMOMapTransform native;
    platform::TBitmap32 bitmap(300, 200);
    TGridDecorations g;
    g.PixelRect = {0, 0, 300, 200};
    g.Transform = &native;
    g.Bands = false;
    // Lines 1000 apart at 20 pixels each: labels crowd, some are passed over.
    g.WorldRect = {100, 5000, 15100, 0};
    g.MapScale = 0.02;
    const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
    platform::TFont font;
    font.Size = 8;
    platform::TLogFont record = platform::LogFontOf(font);
    platform::TFontHandle* regular = platform::CreateFontHandle(record);
    record.Weight = 700;
    platform::TFontHandle* bold = platform::CreateFontHandle(record);
    int lastEnd = 0;
    size_t top = 0;
    for (const TGridLabel& l : labels) {
        if (l.Vertical)
            continue;
        ++top;
        EXPECT_GT(l.X - 2 + 1, lastEnd) << l.Text;
        lastEnd = l.X + platform::FontTextWidth(l.Bold ? bold : regular, l.Text);
        EXPECT_LT(lastEnd, 300) << l.Text;
    }
    EXPECT_GE(top, 3u);
    EXPECT_LT(top, 14u); // fewer labels than lines
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0].Text, "1x100");
    platform::FreeFontHandle(regular);
    platform::FreeFontHandle(bold);
}

// A grid as a Normal print draws it (300 dpi against a 96 dpi screen, so
// labels of 25 points): no two labels' boxes meet, the long first label of
// each edge included, whatever the spacing of the lines against the label
// size. Top labels run right from their point; left labels and the footer
// read upwards from theirs.
TEST(PrintGrid, NoTwoLabelsMeetOnAPrintedPage)
{
    PinnedSeparator pinned;
    TQMOMapTransform native;
    platform::TFont font;
    font.Name = "Arial";
    font.Size = 25;
    platform::TLogFont record = platform::LogFontOf(font);
    record.Weight = 400;
    platform::TFontHandle* regular = platform::CreateFontHandle(record);
    record.Weight = 700;
    platform::TFontHandle* bold = platform::CreateFontHandle(record);
    const int textHeight = platform::FontTextHeight(regular);
    struct Case {
        const char* what;
        int width, height;
        TRect world;
    } cases[] = {
        // 20 km over 3000 pixels: lines 150 pixels apart, shorter than "5700x1000".
        {"20 km on A4", 3000, 2000, {57000000 - 5000, 59000000 + 132000, 57000000 + 195000, 59000000}},
        // 30 km: lines 100 pixels apart.
        {"30 km on A4", 3000, 2000, {57000000 - 5000, 59000000 + 198000, 57000000 + 295000, 59000000}},
        // A tall map: many left labels.
        {"tall", 1200, 3000, {57000000 + 500, 59000000 + 290000, 57000000 + 120500, 59000000}},
    };
    for (const Case& c : cases) {
        platform::TBitmap32 bitmap(c.width, c.height);
        TGridDecorations g;
        g.PixelRect = {0, 0, c.width, c.height};
        g.Transform = &native;
        g.WorldRect = c.world;
        g.MapScale = c.width / (static_cast<double>(c.world.Right) - c.world.Left);
        g.PrintScale = 50000;
        g.RenderDpi = 300;
        g.ScreenDpi = 96;
        const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
        std::vector<TRect> boxes;
        size_t left = 0;
        for (const TGridLabel& l : labels) {
            const int w = platform::FontTextWidth(l.Bold ? bold : regular, l.Text);
            if (l.Vertical) {
                boxes.push_back({l.X, l.Y - w, l.X + textHeight, l.Y});
                left += l.Text.rfind("Map By", 0) != 0;
            } else {
                boxes.push_back({l.X, l.Y, l.X + w, l.Y + textHeight});
            }
            EXPECT_GE(boxes.back().Top, 0) << c.what << ": " << l.Text;
        }
        EXPECT_GE(left, 3u) << c.what;
        for (size_t i = 0; i < boxes.size(); ++i)
            for (size_t j = i + 1; j < boxes.size(); ++j) {
                const TRect& a = boxes[i];
                const TRect& b = boxes[j];
                const bool meet = a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
                EXPECT_FALSE(meet) << c.what << ": \"" << labels[i].Text << "\" at " << a.Left << "," << a.Top
                                   << " and \"" << labels[j].Text << "\" at " << b.Left << "," << b.Top;
            }
    }
    platform::FreeFontHandle(regular);
    platform::FreeFontHandle(bold);
}

TEST(PrintGrid, NothingWithoutTransformOrSteps)
{
    TQMOMapTransform native;
    TQMOMapTransform brokenGeo = Graticule(4800);
    brokenGeo.GeographicToNative = nullptr;
    platform::TBitmap32 bitmap(100, 100);
    struct Case {
        const char* what;
        const TQMOMapTransform* transform;
        int steps;
        TRect world;
    } cases[] = {
        {"no transform", nullptr, 10, {0, 1000, 1000, 0}},
        {"steps below 2", &native, 1, {0, 1000, 1000, 0}},
        {"empty world", &native, 10, {0, 0, 0, 0}},
        {"graticule without a hook", &brokenGeo, 10, {0, 1000, 1000, 0}},
    };
    for (const Case& c : cases) {
        bitmap.Clear(0xFF123456);
        TGridDecorations g;
        g.PixelRect = {0, 0, 100, 100};
        g.Transform = c.transform;
        g.Steps = c.steps;
        g.WorldRect = c.world;
        g.MapScale = 0.1;
        EXPECT_TRUE(DrawMapDecorations(bitmap, g).empty()) << c.what;
        EXPECT_EQ(bitmap.Pixel(50, 50), 0xFF123456u) << c.what;
        EXPECT_EQ(bitmap.Pixel(1, 1), 0xFF123456u) << c.what;
    }
}

TEST(PrintGrid, GraticuleThroughTheHooks)
{
    const TQMOMapTransform geo = Graticule(48000);
    platform::TBitmap32 bitmap(800, 800);
    bitmap.Clear(0xFF000000);
    TGridDecorations g;
    g.PixelRect = {0, 0, 800, 800};
    g.Transform = &geo;
    // 2.5 degrees square from 172.25 E, 43.75 S: meridians at 173 and 174.
    g.WorldRect = {225000, 375000, 475000, 125000};
    g.MapScale = 800.0 / 250000;
    g.PrintScale = 1000000;
    const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
    std::vector<std::string> top, left;
    for (const TGridLabel& l : labels)
        (l.Vertical ? left : top).push_back(l.Text);
    ASSERT_GE(top.size(), 2u);
    EXPECT_EQ(top[0], "173 00 00");
    EXPECT_EQ(top[1], "174");
    ASSERT_GE(left.size(), 2u);
    EXPECT_EQ(left[0], "43 00 00"); // unsigned
    EXPECT_EQ(left.back().substr(0, 17), "Map by Brakon.   ");
    // The 173 E meridian at x = (100000 - 225000 + 300000) ... 75000 native = 240 pixels.
    const platform::TColor32 onLine = bitmap.Pixel(240, 400);
    EXPECT_NE(onLine, 0xFF000000u);
    EXPECT_EQ(bitmap.Pixel(300, 400), 0xFF000000u);
}

// The main map's own transform while latitude and longitude are shown: the
// graticule of the real projection, each meridian labelled where it meets
// the top of the map.
TEST(PrintGrid, GraticuleOfTheDisplayedLatitudeAndLongitude)
{
    TB8ControlerProjection* projection = ProductProjection();
    struct Restore {
        TB8ControlerProjection* p;
        ~Restore() { delete p; }
    } restore{projection};
    projection->CurrentProjection = mpNZTM;
    projection->DisplaySystem = GetProjectionRecord(2); // WGS84
    TQMOMapTransform t;
    projection->FillMapTransform(t);
    ASSERT_EQ(t.Mode, 1);

    platform::TBitmap32 bitmap(1500, 1000);
    bitmap.Clear(0xFF000000);
    TGridDecorations g;
    g.PixelRect = {0, 0, 1500, 1000};
    g.Transform = &t;
    // 300 km by 200 km round Wellington: whole degrees (h = 300,000 > 950,000 / 4).
    g.WorldRect = {16000000, 55000000, 19000000, 53000000};
    g.MapScale = 1500.0 / 3000000;
    g.PrintScale = 1000000;
    const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
    std::vector<TGridLabel> top, left;
    for (const TGridLabel& l : labels)
        (l.Vertical ? left : top).push_back(l);
    ASSERT_GE(top.size(), 2u);
    ASSERT_EQ(top[0].Text.size(), 9u);
    EXPECT_EQ(top[0].Text.substr(3), " 00 00");
    const int firstDegree = std::stoi(top[0].Text.substr(0, 3));
    EXPECT_GE(firstDegree, 172);
    EXPECT_LE(firstDegree, 176);
    EXPECT_EQ(top[1].Text, std::to_string(firstDegree + 1));
    for (size_t i = 0; i < 2; ++i) {
        // Back through the hook: the label's column lies on its meridian.
        const double x = g.WorldRect.Left + (top[i].X - 2) / g.MapScale;
        const double y = g.WorldRect.Top - 2 / g.MapScale;
        double lon = 0, lat = 0;
        ASSERT_TRUE(t.NativeToGeographic(x, y, lon, lat));
        EXPECT_NEAR(lon, firstDegree + static_cast<int>(i), 0.02) << top[i].Text;
    }
    ASSERT_GE(left.size(), 2u);
    EXPECT_TRUE(left[0].Text == "41 00 00" || left[0].Text == "42 00 00") << left[0].Text; // unsigned
    EXPECT_EQ(left.back().Text.substr(0, 17), "Map by Brakon.   ");
}

// Printed from the Web map east of 180 degrees, the graticule's meridians
// and the footer's corners are written as the world writes them (176 48 00 W
// for 176.8 W), not in the Web map's running numbers (183 12 00).
TEST(PrintGrid, WebMapLongitudesPast180AreWrittenAsWest)
{
    TB8ControlerProjection* projection = ProductProjection();
    struct Restore {
        TB8ControlerProjection* p;
        ~Restore() { delete p; }
    } restore{projection};
    projection->CurrentProjection = mpEPSG3857;
    projection->DisplaySystem = GetProjectionRecord(2); // WGS84
    TQMOMapTransform t;
    projection->FillMapTransform(t);
    ASSERT_EQ(t.Mode, 1);
    // 176.8 W to 176.2 W, 43.7 S to 44.1 S, in the Web map's numbers.
    auto x = [](double lon) { return int32_t(std::lround((lon + 360) / 180 * MercatorHalfWidth * 10)); };
    auto y = [](double lat) { return int32_t(std::lround(LatitudeToMercatorY(lat) * 10)); };
    platform::TBitmap32 bitmap(1500, 1000);
    bitmap.Clear(0xFF000000);
    TGridDecorations g;
    g.PixelRect = {0, 0, 1500, 1000};
    g.Transform = &t;
    g.WorldRect = {x(-176.8), y(-43.7), x(-176.2), y(-44.1)};
    g.MapScale = 1500.0 / (g.WorldRect.Right - g.WorldRect.Left);
    g.PrintScale = 291000;
    const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
    std::vector<std::string> top, left;
    for (const TGridLabel& l : labels)
        (l.Vertical ? left : top).push_back(l.Text);
    ASSERT_FALSE(top.empty());
    EXPECT_EQ(top[0].substr(0, 4), "176 ") << top[0];
    ASSERT_FALSE(left.empty());
    EXPECT_NE(left.back().find(", 176 48 00 W - "), std::string::npos) << left.back();
    EXPECT_NE(left.back().find(", 176 12 00 W  Scale 1:291,000"), std::string::npos) << left.back();
}

// A page across 180 degrees from the Web map, 179 54 23 E to 179 54 23 W:
// the footer's edges and the meridians' full labels say their side, the
// first meridian past 180 is written in full again, 180 itself as a whole
// degree; a page at the Chathams says W; a mainland page stays unsigned.
TEST(PrintGrid, EdgesAndMeridiansAcross180SayTheirSide)
{
    TB8ControlerProjection* projection = ProductProjection();
    struct Restore {
        TB8ControlerProjection* p;
        ~Restore() { delete p; }
    } restore{projection};
    projection->CurrentProjection = mpEPSG3857;
    projection->DisplaySystem = GetProjectionRecord(2); // WGS84
    TQMOMapTransform t;
    projection->FillMapTransform(t);
    ASSERT_EQ(t.Mode, 1);
    auto x = [](double lon) { return int32_t(std::lround((lon < 0 ? lon + 360 : lon) / 180 * MercatorHalfWidth * 10)); };
    auto y = [](double lat) { return int32_t(std::lround(LatitudeToMercatorY(lat) * 10)); };
    const double edge = 179 + 54.0 / 60 + 23.0 / 3600;
    struct Row {
        const char* name;
        double west, east, north, south;
        std::vector<std::string> top;  // the meridians' labels, left to right
        std::string footer;            // its corners
    } rows[] = {
        {"across 180", edge, -edge, -43.95, -44.05,
         {"179 55 00 E", "180", "179 55 00 W"},
         "43 57 00, 179 54 23 E - 44 03 00, 179 54 23 W"},
        {"Chathams", -176.8, -176.2, -43.7, -44.1, {"176 45 00 W", "40'", "35'"}, ""},
        {"Wellington", 174.7, 174.9, -41.25, -41.35, {"174 45 00", "50'"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        platform::TBitmap32 bitmap(1500, 1000);
        bitmap.Clear(0xFF000000);
        TGridDecorations g;
        g.PixelRect = {0, 0, 1500, 1000};
        g.Transform = &t;
        g.WorldRect = {x(row.west), y(row.north), x(row.east), y(row.south)};
        g.MapScale = 1500.0 / (g.WorldRect.Right - g.WorldRect.Left);
        g.PrintScale = 50000;
        const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
        std::vector<std::string> top, left;
        for (const TGridLabel& l : labels)
            (l.Vertical ? left : top).push_back(l.Text);
        ASSERT_GE(top.size(), row.top.size());
        EXPECT_EQ(std::vector<std::string>(top.begin(), top.begin() + std::ptrdiff_t(row.top.size())), row.top);
        for (const std::string& label : top) {
            EXPECT_NE(label, "0'");
            EXPECT_NE(label, "0\"");
        }
        ASSERT_FALSE(left.empty());
        if (!row.footer.empty())
            EXPECT_NE(left.back().find(row.footer), std::string::npos) << left.back();
        const bool west = row.east < 0;
        EXPECT_EQ(left.back().find(" W  Scale") != std::string::npos, west) << left.back();
        EXPECT_EQ(left.back().find(" E") != std::string::npos, std::string(row.name) == "across 180") << left.back();
    }
}

// Printed from the Web map with NZTM numbers chosen, the grid is NZTM's,
// bent as the Web map bends it, at the Chathams east of 180 degrees: the
// first top label (bold, with its spacing) stands where PROJ puts its
// easting's line at the top of the map, and the footer gives the corners
// in NZTM numbers as PROJ converts them.
TEST(PrintGrid, NZTMNumbersOverTheWebMapAtTheChathams)
{
    constexpr double turn = 2 * 20037508.342789244;
    auto x = [](double lon) { return int32_t(std::lround((lon + 360) / 180 * MercatorHalfWidth * 10)); };
    auto y = [](double lat) { return int32_t(std::lround(LatitudeToMercatorY(lat) * 10)); };
    TQMOMapTransform t; // no hooks: the numbers chosen are a grid's
    platform::TBitmap32 bitmap(1500, 1000);
    bitmap.Clear(0xFF000000);
    TGridDecorations g;
    g.PixelRect = {0, 0, 1500, 1000};
    g.Transform = &t;
    g.CurvedGridSystem = GetProjectionRecord(0);
    g.WorldRect = {x(-176.8), y(-43.7), x(-176.2), 0};
    g.MapScale = 1500.0 / (g.WorldRect.Right - g.WorldRect.Left);
    g.WorldRect.Bottom = int32_t(std::lround(g.WorldRect.Top - 1000 / g.MapScale)); // the page's shape
    g.PrintScale = 291000;
    const std::vector<TGridLabel> labels = DrawMapDecorations(bitmap, g);
    std::vector<TGridLabel> top, left;
    for (const TGridLabel& l : labels)
        (l.Vertical ? left : top).push_back(l);
    ASSERT_GE(top.size(), 3u);
    ASSERT_TRUE(top[0].Bold);
    const size_t cross = top[0].Text.find('x');
    ASSERT_NE(cross, std::string::npos) << top[0].Text;
    const double easting = std::stod(top[0].Text.substr(0, cross)) * std::stod(top[0].Text.substr(cross + 1));
    EXPECT_EQ(top[1].Text.size(), 2u) << top[1].Text;
    // The easting's line through PROJ, and where it meets the label row.
    const double row = g.WorldRect.Top - 2 / g.MapScale;
    std::vector<std::string> in;
    for (int i = 0; i <= 400; ++i) in.push_back(std::to_string(4900000 + 1000 * i) + " " + std::to_string(easting));
    const auto line = testsupport::RunCs2cs("EPSG:2193", "EPSG:3857", in);
    ASSERT_EQ(line.size(), in.size());
    double expected = -1;
    for (size_t i = 1; i < line.size() && expected < 0; ++i) {
        const double y1 = line[i - 1][1] * 10, y2 = line[i][1] * 10;
        if ((y1 - row) * (y2 - row) > 0) continue;
        const double f = (row - y1) / (y2 - y1);
        const double x1 = line[i - 1][0] + turn, x2 = line[i][0] + turn;
        expected = ((x1 + (x2 - x1) * f) * 10 - g.WorldRect.Left) * g.MapScale;
    }
    ASSERT_GE(expected, 0) << "the line meets the top";
    EXPECT_NEAR(top[0].X - 2, expected, 1.5) << top[0].Text;
    // The footer: NZTM numbers of the corners.
    ASSERT_FALSE(left.empty());
    std::string footer = left.back().Text;
    ASSERT_EQ(footer.substr(0, 17), "Map By Brakon.   ") << footer;
    std::replace(footer.begin(), footer.end(), platform::DecimalSeparator(), '.');
    double n1 = 0, e1 = 0, n2 = 0, e2 = 0;
    ASSERT_EQ(std::sscanf(footer.c_str() + 17, "%lf, %lf - %lf, %lf", &n1, &e1, &n2, &e2), 4) << footer;
    const auto corners = testsupport::RunCs2cs(
        "EPSG:3857", "EPSG:2193",
        {std::to_string((g.WorldRect.Left + 1) / 10.0 - turn) + " " + std::to_string((g.WorldRect.Top - 1) / 10.0),
         std::to_string((g.WorldRect.Right - 1) / 10.0 - turn) + " " + std::to_string((g.WorldRect.Bottom + 1) / 10.0)});
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_NEAR(n1, corners[0][0], 0.2);
    EXPECT_NEAR(e1, corners[0][1], 0.2);
    EXPECT_NEAR(n2, corners[1][0], 0.2);
    EXPECT_NEAR(e2, corners[1][1], 0.2);
    EXPECT_NE(footer.find("Scale 1:291,000"), std::string::npos) << footer;
}
