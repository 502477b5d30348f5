// The road network renderer over the fixture road module: class colours,
// widths, quick passes, labels per name, and the road walk's clipped parts
// against GDAL's intersection lengths.
#include <gtest/gtest.h>

#include <QColor>

#include <cmath>
#include <random>
#include <sstream>

#include "display/painters/B8ControlerRoadNetwork.h"
#include "display/painters/tests/support/GdalSql.h"
#include "display/painters/tests/support/RoadModuleFixture.h"
#include "mapdata/modules/DMXStream.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using namespace testsupport;

namespace {

// Drives the shared road renderer and checks what it collects and draws. A RoadScene installs the
// fixture's layers, binds a paint structure to a white bitmap and takes a fresh renderer with its
// classes switched off; a test turns classes on with Style, calls Draw, which collects parts and
// then paints them, and counts pixels by colour. The later tests need no scene: they feed
// hand-made points or blocks to the renderer and compare the parts with expected points, GDAL
// lengths or counts. As the renderer is one shared instance, tests release it before and after
// use.
struct RoadScene {
    VectorModuleFixture F;
    platform::TBitmap32 Bmp{400, 300};
    // The paint structure holds a bare pointer into this vector, so it must not be resized while
    // Ps is in use. Its size must match PointBufferCapacity.
    std::vector<TPoint> Buffer = std::vector<TPoint>(65535);
    TQMOPaintStruc Ps;
    // Not owned: it is valid until ReleaseInstance.
    TQControlerRoadNetwork* Roads = nullptr;

    RoadScene() {
        auto layers = RoadModule::Layers();
        F.Install(layers);
        Bmp.Clear(0xFFFFFFFFu);
        InitMapObjectPaintStruct(Ps, &Bmp.Canvas(), TRect{0, 0, 400, 300}, RoadModule::Area(), RoadModule::Scale,
                                 false, &Bmp);
        Ps.PointBuffer = Buffer.data();
        Ps.PointBufferCapacity = 65535;
        Bmp.Canvas().Font.Name = "Arial";
        // Drops an instance left by an earlier test, so that its class settings and parts do not
        // carry over.
        TQControlerRoadNetwork::ReleaseInstance();
        Roads = TQControlerRoadNetwork::Instance(&TB8ControlerRoadNetwork::New);
        // EXPECT rather than ASSERT, because gtest's fatal assertions return from the function and
        // do not compile in a constructor.
        EXPECT_TRUE(Roads->PrepareClasses());
        // A negative thickness keeps a class from being drawn, so road pixels come only from the
        // classes a test styles.
        for (int k = 1; k <= 6; ++k) Roads->Class(k).Thickness = -1;
        auto* r = TQControlerRenderVectorBase::Instance();
        // These settings belong to another shared instance, which the destructor does not reset,
        // so every scene sets them again.
        r->Resolution = 72;
        r->LineWidth = 1;
    }
    ~RoadScene() { TQControlerRoadNetwork::ReleaseInstance(); }

    void Style(int k, int8_t thickness, TColor color, bool names = false) {
        Roads->Class(k).Thickness = thickness;
        Roads->Class(k).Color = color;
        Roads->Class(k).ShowNames = names;
    }
    // Collecting must come first: DrawRoads paints the parts that CollectRoads stored.
    int32_t Draw() {
        Roads->CollectRoads(Ps);
        return Roads->DrawRoads(Ps, 0x808080, nullptr, 255, false);
    }
    // Pixels of the colour along a row or a column span.
    int CountRow(int y, int x0, int x1, TColor c) const {
        int n = 0;
        for (int x = x0; x <= x1; ++x) n += Bmp.PixelColor(x, y) == c;
        return n;
    }
    // Both ends count, as in CountRow: rows 15 to 45 are 31 pixels.
    int CountColumn(int x, int y0, int y1, TColor c) const {
        int n = 0;
        for (int y = y0; y <= y1; ++y) n += Bmp.PixelColor(x, y) == c;
        return n;
    }
};

TColor Rgb(const QColor& c) { return RGBColor(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())); }

// The expected colours by the standard hue, saturation and lightness.
void ExpectedColours(TColor colour, TColor& casing, TColor& inner) {
    const QColor c(ColorRed(colour), ColorGreen(colour), ColorBlue(colour));
    // White has no hue to keep, so it gets a fixed grey casing and stays white inside.
    if (colour == clWhite) {
        casing = 0x808080;
        inner = clWhite;
        return;
    }
    // Qt reports hue -1 for greys, which is raised to 0 because fromHslF needs a hue from 0 to 1.
    const double h = std::max(0.0, double(c.hslHueF())), s = c.hslSaturationF();
    // Greys stay grey; other colours get at least 0.78431 saturation. Pure red has saturation 1,
    // so at lightness 0.3627 its red is 2 * 0.3627 * 255 = 185 and the rest 0.
    casing = Rgb(QColor::fromHslF(float(h), float(s == 0 ? 0 : std::max(s, 0.78431)), 0.3627f));
    // The inner saturation is fixed unless the colour is grey. For red the channels lie (1 -
    // 0.7254) * 0.3922 / 2 = 0.054 either side of 0.8627, which gives 234 and 206.
    inner = Rgb(QColor::fromHslF(float(h), float(s == 0 ? 0 : 0.3922), 0.8627f));
}

// Allows one step per channel for rounding, since the expected colour is computed through Qt.
bool Near(TColor a, TColor b) {
    return std::abs(ColorRed(a) - ColorRed(b)) <= 1 && std::abs(ColorGreen(a) - ColorGreen(b)) <= 1 &&
           std::abs(ColorBlue(a) - ColorBlue(b)) <= 1;
}

TEST(RoadNetwork, CasingAndInnerColours) {
    EXPECT_EQ(TQControlerRoadNetwork::CasingColor(clWhite), 0x808080);
    EXPECT_EQ(TQControlerRoadNetwork::InnerColor(clWhite), clWhite);
    // TColor keeps red in the low byte, so 0x0000FF is pure red.
    EXPECT_EQ(TQControlerRoadNetwork::CasingColor(0x0000FF), RGBColor(185, 0, 0));
    EXPECT_EQ(TQControlerRoadNetwork::InnerColor(0x0000FF), RGBColor(234, 206, 206));
    // 0x808080 and 0x202020 have no saturation and exercise the grey branch.
    for (TColor c : {TColor(0x808080), TColor(0x3DBC98), TColor(0x45CED4), TColor(0x45AFD4), TColor(0x0000FF),
                     TColor(0x202020), TColor(0x00FF00)}) {
        TColor casing = 0, inner = 0;
        ExpectedColours(c, casing, inner);
        EXPECT_TRUE(Near(TQControlerRoadNetwork::CasingColor(c), casing)) << std::hex << c;
        EXPECT_TRUE(Near(TQControlerRoadNetwork::InnerColor(c), inner)) << std::hex << c;
    }
}

TEST(RoadNetwork, ClassRecordsOfTheProduct) {
    RoadScene s;
    for (int k = 1; k <= 6; ++k) {
        // Classes count from 1, the table of layer IDs from 0.
        EXPECT_EQ(s.Roads->Class(k).LayerID, RoadModule::kLayerIDs[k - 1]);
        ASSERT_NE(s.Roads->Class(k).Layer, nullptr) << k;
    }
    EXPECT_EQ(s.Roads->GetClassDefaultColor(6), 0x0000FF);
    // One past the last class: the answer is 0, not an exception.
    EXPECT_EQ(s.Roads->GetClassDefaultColor(7), 0);
    EXPECT_THROW(TQControlerRoadNetwork::AccessInstance(3), EQSError);
}

TEST(RoadNetwork, WidthsWithAndWithoutNames) {
    RoadScene s;
    const TColor c2 = RGBColor(200, 120, 40), c5 = RGBColor(40, 160, 200);
    s.Style(2, 4, c2);
    s.Style(5, 4, c5, true);
    // A renderer font size at which "Hy" is 12 pixels high.
    platform::TCanvas& canvas = s.Bmp.Canvas();
    // Text height depends on the installed font, so the size is searched for instead of fixed; the
    // expected widths below rest on exactly 12 pixels. If nothing matches, size ends at 40 and the
    // assertion stops the test.
    int size = 4;
    for (; size < 40; ++size) {
        canvas.Font.Size = size;
        if (platform::CanvasTextHeight(canvas, "Hy") == 12) break;
    }
    ASSERT_LT(size, 40) << "no font size gives a 12-pixel text";
    // Must be set before Draw, as the width of a class with names follows this font's height.
    TQControlerRenderVectorBase::Instance()->FontSize = size;
    ASSERT_GT(s.Draw(), 0);
    TColor casing = 0, inner = 0;
    // Row 30 (class 2, no names): 6 wide, 4 inside.
    casing = TQControlerRoadNetwork::CasingColor(c2);
    inner = TQControlerRoadNetwork::InnerColor(c2);
    EXPECT_EQ(s.CountColumn(200, 15, 45, inner), 4);
    // The thickness is the inner width, and the casing shows one pixel on either side: 4 + 2 = 6.
    EXPECT_EQ(s.CountColumn(200, 15, 45, casing) + s.CountColumn(200, 15, 45, inner), 6);
    // Column 100 (class 5, names): raised to the text height, 14 and 12.
    casing = TQControlerRoadNetwork::CasingColor(c5);
    inner = TQControlerRoadNetwork::InnerColor(c5);
    // The thickness of 4 gives way to the 12-pixel text height, so that a name fits inside the
    // road; the casing again adds 2.
    EXPECT_EQ(s.CountRow(190, 80, 120, inner), 12);
    EXPECT_EQ(s.CountRow(190, 80, 120, casing) + s.CountRow(190, 80, 120, inner), 14);
}

TEST(RoadNetwork, NegativeThicknessDrawsNothingAndZeroDrawsOnceInTheClassColour) {
    {
        // Has its own block because the destructor releases the shared renderer; were this scene
        // still alive when the next one is built, its end would pull the renderer away from that
        // one.
        RoadScene s;
        s.Style(2, -1, RGBColor(200, 120, 40));
        EXPECT_EQ(s.Draw(), 0);
        for (int y = 0; y < 300; ++y) ASSERT_EQ(s.CountRow(y, 0, 399, clWhite), 400);
    }
    RoadScene s;
    const TColor c = RGBColor(200, 120, 40);
    s.Style(2, 0, c);
    ASSERT_GT(s.Draw(), 0);
    // One pixel in the class colour itself, with no casing: 1 + 30 white make up the 31 rows.
    EXPECT_EQ(s.CountColumn(200, 15, 45, c), 1);
    EXPECT_EQ(s.CountColumn(200, 15, 45, clWhite), 30);
}

TEST(RoadNetwork, QuickPassLoadsNoCellsAndDrawsThinCasings) {
    RoadScene s;
    const TColor c = RGBColor(200, 120, 40);
    s.Style(2, 4, c);
    s.Ps.FullPass = 0;
    // The first pass attaches the layers' data sets; no pass before a full
    // one reads a cell.
    EXPECT_EQ(s.Roads->CollectRoads(s.Ps), 0);
    // Taken after the first pass, so that bytes read while attaching the data sets are not counted
    // against the second.
    const int64_t before = GetDataStreamBytesRequested();
    EXPECT_EQ(s.Roads->CollectRoads(s.Ps), 0);
    EXPECT_EQ(GetDataStreamBytesRequested(), before);
    // The full pass reads the cells. The quick pass after it then finds roads in what is already
    // loaded, without a further byte.
    s.Ps.FullPass = 1;
    EXPECT_GT(s.Roads->CollectRoads(s.Ps), 0);
    EXPECT_GT(GetDataStreamBytesRequested(), before);
    s.Ps.FullPass = 0;
    const int64_t loaded = GetDataStreamBytesRequested();
    ASSERT_GT(s.Roads->CollectRoads(s.Ps), 0);
    EXPECT_EQ(GetDataStreamBytesRequested(), loaded);
    int events = 0;
    // Takes any arguments, as only the number of calls matters: one per collected part.
    s.Roads->DrawRoads(s.Ps, 0, [&](auto&&...) { ++events; return true; }, 255, false);
    EXPECT_EQ(events, s.Roads->PartCount());
    // A quick pass ignores the thickness of 4 and draws a single casing line with nothing inside.
    EXPECT_EQ(s.CountColumn(200, 15, 45, TQControlerRoadNetwork::CasingColor(c)), 1);
    EXPECT_EQ(s.CountColumn(200, 15, 45, TQControlerRoadNetwork::InnerColor(c)), 0);
}

TEST(RoadNetwork, OneLabelPerNameWhateverItsLetterCase) {
    RoadScene s;
    s.Style(4, 4, RGBColor(240, 240, 200), true);
    ASSERT_GT(s.Draw(), 0);
    ASSERT_EQ(s.Roads->PartCount(), 5);
    // Five parts but two names: three "High Street" parts and "HIGH STREET" share one label,
    // "WESTWARD ROAD" has the other. The same call with the second switch off, at the end of the
    // test, labels all five.
    EXPECT_EQ(s.Roads->DrawRoadLabels(s.Ps, clBlack, 255, true, true, 8, "Arial"), 2);
    // Counts label ink by the green byte. This road's casing has green near 165 by the formula in
    // ExpectedColours and its inside is lighter, so neither falls below 64.
    auto black = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += ((s.Bmp.Pixel(x, y) >> 8) & 0xFF) < 64;
        return n;
    };
    EXPECT_GT(black(20, 120, 212, 228), 0);  // the first "High Street" part keeps the label
    EXPECT_EQ(black(125, 380, 212, 228), 0); // the other two do not
    EXPECT_EQ(black(200, 390, 272, 288), 0); // nor "HIGH STREET"
    EXPECT_GT(black(20, 380, 242, 258), 0);  // "WESTWARD ROAD"
    EXPECT_EQ(s.Roads->DrawRoadLabels(s.Ps, clBlack, 255, true, false, 8, "Arial"), 5);
}

TEST(RoadNetwork, LongNamesAreCutToTheRecordsLength) {
    RoadScene s;
    s.Style(1, 2, RGBColor(100, 100, 100), true);
    ASSERT_EQ(s.Draw(), 1);
    EXPECT_EQ(s.Roads->PartName(0), RoadModule::LongName().substr(0, 255));
    s.Roads->Class(1).ShowNames = false;
    // Names are stored with the parts while collecting, so switching them off shows only after
    // another pass.
    s.Roads->CollectRoads(s.Ps);
    EXPECT_EQ(s.Roads->Part(0).NameLength, 0);
}

// Small roads: nothing below half a pixel unless a minimum size is asked,
// their bounds' corners below one and a half pixels, every point with the
// exact-geometry switch; the suppress switch keeps no part.
TEST(RoadNetwork, SmallRoadsAndTheContextSwitches) {
    TQControlerRoadNetwork::ReleaseInstance();
    TQControlerRoadNetwork* roads = TQControlerRoadNetwork::Instance();
    std::vector<TPoint> buffer(100);
    struct Case {
        // X becomes 0.1 * X and Y becomes 100 - 0.1 * Y, then both are rounded: (100, 100) gives
        // (10, 90). (106, 107) and (112, 110) both give (11, 89), which is why the exact case
        // keeps two of its three points.
        std::vector<TPoint> Points; // native, at 0.1 pixel per unit
        uint8_t Exact;
        int32_t MinSize;
        uint8_t Suppress;
        std::vector<TPoint> Part; // pixels; empty: no part
    } cases[] = {
        {{{100, 100}, {103, 100}}, 0, 1, 0, {}},                                 // 0.3 x 0 pixels
        {{{100, 100}, {103, 100}}, 0, 3, 0, {{10, 90}, {13, 93}}},               // grown to the minimum size
        {{{100, 100}, {106, 107}, {112, 110}}, 0, 1, 0, {{10, 89}, {11, 90}}},   // 1.2 x 1.0: its corners
        {{{100, 100}, {106, 107}, {112, 110}}, 1, 1, 0, {{10, 90}, {11, 89}}},   // exact: the points (one drops)
        {{{100, 100}, {300, 100}, {300, 300}}, 0, 1, 0, {{10, 90}, {30, 90}, {30, 70}}},
        {{{100, 100}, {300, 100}, {300, 300}}, 0, 1, 1, {}},                     // suppressed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Points.size() << " points, exact " << int(c.Exact) << ", min "
                                        << c.MinSize << ", suppress " << int(c.Suppress));
        TQMOPaintStruc ps;
        // No canvas or bitmap is given: WalkRoad stores parts and paints nothing. The world's Top
        // is greater than its Bottom because map Y grows upwards.
        InitMapObjectPaintStruct(ps, nullptr, TRect{0, 0, 100, 100}, TRect{0, 1000, 1000, 0}, 0.1, false, nullptr);
        ps.PointBuffer = buffer.data();
        ps.PointBufferCapacity = 100;
        ps.ExactGeometry = c.Exact;
        ps.MinObjectSize = c.MinSize;
        ps.Suppress = c.Suppress;
        TRect bounds{c.Points[0].X, c.Points[0].Y, c.Points[0].X, c.Points[0].Y};
        for (TPoint p : c.Points) {
            // Bottom takes the smallest Y and Top the largest, again for Y upwards.
            bounds.Left = std::min(bounds.Left, p.X), bounds.Right = std::max(bounds.Right, p.X);
            bounds.Bottom = std::min(bounds.Bottom, p.Y), bounds.Top = std::max(bounds.Top, p.Y);
        }
        const std::vector<uint8_t> data = PointBytes(c.Points);
        // Parts pile up from one walk to the next, so each case starts from an empty list.
        roads->ClearRoads();
        roads->WalkRoad(ps, data.data(), int32_t(c.Points.size()), 0, bounds);
        if (c.Part.empty()) {
            EXPECT_EQ(roads->PartCount(), 0);
            continue;
        }
        ASSERT_EQ(roads->PartCount(), 1);
        const std::vector<TPoint> got(roads->PartPoints(0), roads->PartPoints(0) + roads->Part(0).PointCount);
        EXPECT_EQ(got, c.Part);
    }
    TQControlerRoadNetwork::ReleaseInstance();
}

// Random polylines and views: the walk's parts add up to the length of the
// line's intersection with the view (GDAL), within a pixel per part.
TEST(RoadNetwork, WalkPartsMatchGdalIntersectionLengths) {
    TQControlerRoadNetwork::ReleaseInstance();
    TQControlerRoadNetwork* roads = TQControlerRoadNetwork::Instance();
    // A fixed seed repeats the same cases on each run; the distributions may give other numbers
    // under another standard library.
    std::mt19937 rng(20261214);
    // Reaches below zero and often past the view, so lines can cross it, miss it or lie inside.
    std::uniform_int_distribution<int32_t> coord(-5000, 15000);
    std::vector<std::string> exprs;
    std::vector<double> ours, slack;
    std::vector<TPoint> buffer(65535);
    for (int c = 0; c < 40; ++c) {
        TQMOPaintStruc ps;
        const int32_t w = 100 + int32_t(rng() % 300), h = 100 + int32_t(rng() % 300);
        const double scale = 0.02 + (rng() % 100) / 1000.0;
        const TRect pixel{0, 0, w, h};
        const TRect world{0, int32_t(h / scale), int32_t(w / scale), 0};
        InitMapObjectPaintStruct(ps, nullptr, pixel, world, scale, false, nullptr);
        ps.PointBuffer = buffer.data();
        // Every fourth case a line inside the view and a tiny buffer: it is
        // cut into many parts, which must not lose the segments between them.
        const bool tiny = c % 4 == 0;
        // With three points a part holds at most two segments, so a line of eight distinct points,
        // seven segments, needs at least four parts.
        ps.PointBufferCapacity = tiny ? 3 : 65535;
        std::vector<TPoint> pts(tiny ? 8 + rng() % 5 : 2 + rng() % 7);
        std::uniform_int_distribution<int32_t> insideX(0, int32_t(w / scale)), insideY(0, int32_t(h / scale));
        // Braces evaluate left to right, so X is drawn before Y and the sequence stays repeatable.
        for (TPoint& p : pts) p = tiny ? TPoint{insideX(rng), insideY(rng)} : TPoint{coord(rng), coord(rng)};
        TRect bounds{pts[0].X, pts[0].Y, pts[0].X, pts[0].Y};
        for (TPoint p : pts) {
            bounds.Left = std::min(bounds.Left, p.X), bounds.Right = std::max(bounds.Right, p.X);
            bounds.Bottom = std::min(bounds.Bottom, p.Y), bounds.Top = std::max(bounds.Top, p.Y);
        }
        const std::vector<uint8_t> data = PointBytes(pts);
        roads->ClearRoads();
        roads->WalkRoad(ps, data.data(), int32_t(pts.size()), 0, bounds);
        double length = 0;
        for (int32_t i = 0; i < roads->PartCount(); ++i) {
            const TPoint* p = roads->PartPoints(i);
            ASSERT_LE(roads->Part(i).PointCount, ps.PointBufferCapacity);
            // Adds lengths inside a part, not from one part to the next. If a cut did not repeat
            // its vertex in the following part, the segment between them would be missing from the
            // sum.
            for (int j = 1; j < roads->Part(i).PointCount; ++j)
                length += std::hypot(double(p[j].X) - p[j - 1].X, double(p[j].Y) - p[j - 1].Y);
        }
        // The line in pixels as the walk rounds its vertices.
        std::ostringstream line;
        line << "LINESTRING(";
        for (size_t i = 0; i < pts.size(); ++i) {
            const double x = std::nearbyint(scale * pts[i].X), y = std::nearbyint(h - scale * pts[i].Y);
            line << (i ? "," : "") << x << " " << y;
        }
        line << ")";
        std::ostringstream view;
        view << "POLYGON((0 0," << w << " 0," << w << " " << h << ",0 " << h << ",0 0))";
        // Expressions are gathered and evaluated together after the loop; exprs, ours and slack
        // therefore stay in step by index.
        exprs.push_back("ST_Length(ST_Intersection(ST_GeomFromText('" + line.str() + "'),ST_GeomFromText('" +
                        view.str() + "')))");
        ours.push_back(length);
        // Clipped ends are rounded to whole pixels, so each part may be off by a pixel. A line
        // without parts still gets one pixel, for one that barely touches the view.
        slack.push_back(1.0 * std::max<int32_t>(1, roads->PartCount()) + 0.01);
    }
    const std::vector<double> want = GdalSqlNumbers(exprs);
    ASSERT_EQ(want.size(), ours.size());
    // A NaN from GDAL counts as length 0, which the walk must match with no parts or next to no
    // length.
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(ours[i], std::isnan(want[i]) ? 0.0 : want[i], slack[i]) << "case " << i << ": " << exprs[i];
    TQControlerRoadNetwork::ReleaseInstance();
}

} // namespace

// Thirty lines naming one run of points (each line's data is the first's):
// the block gives no more points than its data area holds, so the first
// line is collected whole and the repeats are left out; lines of their own
// data are all collected.
TEST(RoadNetwork, LinesSharingTheirPointsAreCollectedOnce) {
    TQControlerRoadNetwork::ReleaseInstance();
    TQControlerRoadNetwork* roads = TQControlerRoadNetwork::Instance();
    std::vector<TPoint> zigzag;
    // X swings between 100 and 900, 80 pixels at this scale, so no two neighbours round to the
    // same pixel and all 200 points survive. Y ends at 100 + 4 * 199 = 896, the top of the bounds
    // below.
    for (int i = 0; i < 200; ++i) zigzag.push_back({i % 2 ? 900 : 100, 100 + 4 * i});
    std::vector<TPoint> buffer(65535);
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "own data");
        MOBlockBuilder b;
        b.Points(mokPolyline, zigzag);
        const TRect bounds{100, 896, 900, 100};
        for (int i = 1; i < 30; ++i) {
            if (shared)
                b.Raw(mokPolyline, {}, 0, bounds);
            else
                b.Points(mokPolyline, zigzag);
        }
        TQMOBlock block = b.Build();
        if (shared)
            for (int i = 2; i <= 30; ++i) {
                // Line i's entry begins at i entry sizes, counting from 1. Starting at 2 leaves
                // the first line, which owns the data, as built.
                uint8_t* e = block.data() + MapObjectEntrySize * i;
                // Eight bytes per point, 1600 in all, read from position 0 of the data area.
                WriteBlockInt32(e + 20, int32_t(8 * zigzag.size())); // the first line's data
                WriteBlockUInt32(e + 24, 0);
            }
        // Entries that share data still pass the validity check, so it is the collecting that has
        // to limit the repeats.
        ASSERT_TRUE(IsMapDataBlockValid(block.data(), block.size()));
        TQMOPaintStruc ps;
        InitMapObjectPaintStruct(ps, nullptr, TRect{0, 0, 100, 100}, TRect{0, 1000, 1000, 0}, 0.1, false, nullptr);
        ps.PointBuffer = buffer.data();
        ps.PointBufferCapacity = 65535;
        roads->ClearRoads();
        roads->CollectBlock(ps, block.data(), block.size(), 0, 1);
        int64_t points = 0;
        for (int32_t i = 0; i < roads->PartCount(); ++i) points += roads->Part(i).PointCount;
        // With their own data the lines bring 30 * 200 = 6000 points and the area holds as many.
        // Shared, it holds 200, and the first line uses them up.
        EXPECT_EQ(roads->PartCount(), shared ? 1 : 30);
        EXPECT_EQ(points, shared ? 200 : 30 * 200);
    }
    TQControlerRoadNetwork::ReleaseInstance();
}
