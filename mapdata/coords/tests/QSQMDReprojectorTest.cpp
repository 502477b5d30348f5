/*
 * Tests that check the conversion of packed map-object blocks between NZTM, NZMG and Web Mercator,
 * in which coordinates are whole decimetres. Blocks are built in memory, converted in place by
 * ReprojectBlock and read back through the block accessors. The expected places come either from
 * PROJ's cs2cs, which measures accuracy, or from ReprojectPointCopy, which shows that each object
 * kind carries its points and bounds along. Other tests damage a block or ask for a conversion
 * that must be refused, and compare its bytes with a copy taken before the call. The last one
 * drives the same reprojector through the shared TB8ControlerDataConversion instance.
 */
#include "mapdata/coords/QSQMDReprojector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundation/base/QSError.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/coords/tests/support/NZPoints.h"
#include "mapdata/coords/tests/support/NzGrid.h"

using testsupport::MOBlockBuilder;
using Points = std::vector<std::pair<double, double>>;

using testsupport::RealGrid;

namespace {

// NZTM decimetres of a spread of mainland points (through our own forward).
std::vector<TPoint> NZTMPoints(int n) {
    std::vector<TPoint> pts;
    for (auto [lat, lon] : testsupport::MainlandPoints(n)) {
        // Points outside this box are dropped, so the result can hold fewer than n points and
        // callers must go by its size.
        if (lon < 166.5 || lon > 178.5 || lat < -47.2 || lat > -34.5) continue;
        double e, no;
        LatLongToTM(lat, lon, e, no);
        // X is the easting and Y the northing, in decimetres: 1748996.0 m E becomes 17489960.
        pts.push_back({static_cast<int32_t>(std::lround(e * 10)), static_cast<int32_t>(std::lround(no * 10))});
    }
    return pts;
}

// Packs the points two by two into polylines, so point i ends up in object i / 2 + 1, counted from
// 1: points 4 and 5 are object 3. A last point without a partner is left out, and an empty list
// gives a block without objects because the test adds to i instead of subtracting from size().
TQMOBlock PolylineBlock(const std::vector<TPoint>& pts) {
    MOBlockBuilder b;
    for (size_t i = 0; i + 1 < pts.size(); i += 2) b.Points(mokPolyline, {pts[i], pts[i + 1]});
    return b.Build();
}

struct Route {
    int from, to;              // reprojector codes
    const char* crsFrom;       // cs2cs names; grids in metres
    const char* crsTo;
    bool northFirstIn, northFirstOut;
    double bound;              // metres per axis
};

} // namespace

// The reprojector's routes against PROJ, with the real NTv2 grid where
// NZMG is involved: results are whole decimetres, so within 0.05 m plus the
// route's own error (Web Mercator's rounded half-width: up to 3 mm).
// Measured worst per axis: 0.050 m on the grid routes, 0.053 m with Web
// Mercator.
TEST(ReprojectorVsProj, BlockRoutes) {
    ASSERT_TRUE(std::filesystem::exists(RealGrid)) << RealGrid << " (Debian package proj-data) is missing";
    TQSQMDReprojector r;
    r.SetGridFile(RealGrid);
    r.Prepare();
    // Checked before any route runs, so that a grid that did not load is reported here and not as
    // a puzzling error on the NZMG routes.
    ASSERT_TRUE(r.HasGridShift());

    const std::vector<TPoint> tm = NZTMPoints(600);
    // Start points in each source grid, taken from PROJ so that every route
    // starts from the same places.
    Points tmIn;
    // cs2cs takes EPSG:2193 as northing, easting in metres, hence Y before X and the division by
    // ten.
    for (auto p : tm) tmIn.emplace_back(p.Y / 10.0, p.X / 10.0);
    const Points mg = testsupport::RunCs2cs("EPSG:2193", "EPSG:27200", tmIn);  // E, N
    const Points wm = testsupport::RunCs2cs("EPSG:2193", "EPSG:3857", tmIn);   // X, Y
    ASSERT_EQ(mg.size(), tm.size());
    ASSERT_EQ(wm.size(), tm.size());
    std::vector<TPoint> mgPts, wmPts;
    // Rounding the start points adds nothing to the measured error, because the reference for each
    // route is computed later from these rounded values and not from mg.
    for (auto [e, n] : mg) mgPts.push_back({static_cast<int32_t>(std::lround(e * 10)), static_cast<int32_t>(std::lround(n * 10))});
    for (auto [x, y] : wm) wmPts.push_back({static_cast<int32_t>(std::lround(x * 10)), static_cast<int32_t>(std::lround(y * 10))});

    // The two flags say on which side cs2cs puts the northing first, which here is the NZTM side.
    // The bound is the 0.05 m that rounding to a decimetre can cost, plus 2 mm on the grid routes
    // and 5 mm where Web Mercator takes part.
    struct Case {
        const char* name;
        int from, to;
        const std::vector<TPoint>* pts;
        const char *crsFrom, *crsTo;
        bool northFirstIn, northFirstOut;
        double bound;
    } cases[] = {
        {"NZTM->NZMG", rpNZTM, rpNZMG, &tm, "EPSG:2193", "EPSG:27200", true, false, 0.052},
        {"NZTM->WebMercator", rpNZTM, rpWebMercator, &tm, "EPSG:2193", "EPSG:3857", true, false, 0.055},
        {"NZMG->NZTM", rpNZMG, rpNZTM, &mgPts, "EPSG:27200", "EPSG:2193", false, true, 0.052},
        {"NZMG->WebMercator", rpNZMG, rpWebMercator, &mgPts, "EPSG:27200", "EPSG:3857", false, false, 0.055},
        {"WebMercator->NZTM", rpWebMercator, rpNZTM, &wmPts, "EPSG:3857", "EPSG:2193", false, true, 0.055},
        {"WebMercator->NZMG", rpWebMercator, rpNZMG, &wmPts, "EPSG:3857", "EPSG:27200", false, false, 0.055},
    };
    for (const auto& c : cases) {
        Points in;
        for (auto p : *c.pts) {
            if (c.northFirstIn) in.emplace_back(p.Y / 10.0, p.X / 10.0);
            else in.emplace_back(p.X / 10.0, p.Y / 10.0);
        }
        const Points ref = testsupport::RunCs2cs(c.crsFrom, c.crsTo, in);
        ASSERT_EQ(ref.size(), in.size()) << c.name;
        // Conversion overwrites the block, so every route needs a new one built from its own start
        // points.
        TQMOBlock blk = PolylineBlock(*c.pts);
        ASSERT_TRUE(r.ReprojectBlock(blk.data(), blk.size(), true, TQToProjection{c.to},
                                     TQFromProjection{c.from}))
            << c.name << ": " << r.GetLastError();
        double worst = 0;
        for (size_t i = 0; i + 1 < c.pts->size(); i += 2) {
            // The same numbering as in PolylineBlock: i steps by two, and i / 2 + 1 is the object
            // holding points i and i + 1.
            const auto got = GetMapObjectPointList(blk.data(), static_cast<int32_t>(i / 2 + 1));
            for (int k = 0; k < 2; ++k) {
                const auto& rp = ref[i + k];
                const double x = c.northFirstOut ? rp.second : rp.first;
                const double y = c.northFirstOut ? rp.first : rp.second;
                // The axes are judged separately because each is rounded separately. A
                // straight-line distance could reach 0.05 x 1.414 = 0.071 m from rounding alone
                // and break the bound.
                worst = std::max({worst, std::fabs(got[k].X / 10.0 - x), std::fabs(got[k].Y / 10.0 - y)});
            }
        }
        std::printf("reprojector %s worst per axis (m): %.4f\n", c.name, worst);
        EXPECT_LT(worst, c.bound) << c.name;
    }
}

// All the objects are built from the same two places, so two converted points are enough to
// predict the coordinates and boxes of the different kinds.
TEST(Reprojector, KindsAndBounds) {
    TQSQMDReprojector r; // no grid file: NZTM <-> Web Mercator needs none
    const TPoint a{17489960, 54276240}, b{17500000, 54300000};
    TQMOBlock blk = MOBlockBuilder()
                        .TextPoint(a, "icon", 3, 0, {a.X - 50, a.Y + 50, a.X + 50, a.Y - 50})
                        .TextPoint(b, "plain")
                        .StretchedText(a, "road", 400)
                        .Multipart({3}, {a, b, a})
                        .NamedLine("SH1", {a, b})
                        .TextPoints(5, {{a, "one"}, {b, "two"}})
                        .Ellipse({a.X, b.Y, b.X, a.Y})
                        .Build();
    const TQMOBlock before = blk;
    ASSERT_TRUE(r.ReprojectBlock(blk.data(), blk.size(), true, TQToProjection{rpWebMercator},
                                 TQFromProjection{rpNZTM}))
        << r.GetLastError();
    TPoint wa, wb;
    // The argument order differs from the block call: here the source comes before the target,
    // while ReprojectBlock takes the target first and marks the two with wrapper types.
    ASSERT_TRUE(r.ReprojectPointCopy(a, wa, rpNZTM, rpWebMercator));
    ASSERT_TRUE(r.ReprojectPointCopy(b, wb, rpNZTM, rpWebMercator));
    const uint8_t* p = blk.data();
    EXPECT_EQ(ReadBlockPoint(GetMapObjectData(p, 1), 0), wa); // icon: centre of its box
    // The icon's box moves with its point but keeps its size. It is 100 decimetres wide before and
    // after, although the Web Mercator scale differs from that of NZTM.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(p, 1)), (TRect{wa.X - 50, wa.Y + 50, wa.X + 50, wa.Y - 50}));
    // Text added without a box has bounds that shrink to its point.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(p, 2)), (TRect{wb.X, wb.Y, wb.X, wb.Y}));
    // The 400 given for the stretched text stays unscaled too: half of it lies above the point and
    // half below, with no width.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(p, 3)), (TRect{wa.X, wa.Y + 200, wa.X, wa.Y - 200}));
    EXPECT_EQ(GetMapObjectPointList(p, 4), (std::vector<TPoint>{wa, wb, wa}));
    EXPECT_EQ(GetMapObjectPointList(p, 5), (std::vector<TPoint>{wa, wb}));
    EXPECT_EQ(GetMapObjectText(p, 5), "SH1");
    // The first item starts 8 bytes into the data. Each item takes 13 bytes, 8 for the point and 5
    // for the text field, so the second point is at 8 + 13 and the first text at 8 + 8 = 16.
    const uint8_t* tp = GetMapObjectData(p, 6);
    EXPECT_EQ(ReadBlockPoint(tp + 8, 0), wa);
    EXPECT_EQ(ReadBlockPoint(tp + 8 + 13, 0), wb);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(tp + 16), 3), "one");
    EXPECT_EQ(GetMapObjectText(p, 2), "plain");
    EXPECT_EQ(GetMapObjectPointList(p, 4).size(), 3u);
    // The header's bounds follow the objects.
    TRect all = kEmptyRect;
    for (int i = 1; i <= GetMapObjectCount(p); ++i) all = UnionWorldRects(all, GetMapObjectBounds(GetMapObjectEntry(p, i)));
    EXPECT_EQ(GetMapDataBlockBounds(p), all);
    EXPECT_LE(all.Left, wa.X - 50);
    EXPECT_NE(blk, before);
}

// Each object is found through its own entry, not by walking lengths: a
// block whose data lie in another order than its entries converts right.
TEST(Reprojector, FollowsEachObjectsOwnOffset) {
    TQSQMDReprojector r;
    const TPoint a{17489960, 54276240}, b{17500000, 54300000};
    TQMOBlock blk = MOBlockBuilder().Points(mokPolyline, {a, b, a}).TextPoint(b, "x").Build();
    // Swap the data of the two objects: text (13 bytes) first, line after.
    const uint32_t lineLen = 24, textLen = 13;
    // The data area starts at 96: a 32-byte header and two 32-byte entries. The line fills the
    // first 24 bytes of it, three points of 8 bytes.
    std::vector<uint8_t> area(blk.begin() + 96, blk.end());
    std::vector<uint8_t> swapped(area.begin() + lineLen, area.end());
    swapped.insert(swapped.end(), area.begin(), area.begin() + lineLen);
    std::copy(swapped.begin(), swapped.end(), blk.begin() + 96);
    // Offsets in an entry count from the start of the data area, not of the block. The line now
    // follows the 13 bytes of text and the text starts at 0.
    WriteBlockUInt32(GetMapObjectEntry(blk.data(), 1) + 24, textLen);
    WriteBlockUInt32(GetMapObjectEntry(blk.data(), 2) + 24, 0);
    // Shows that the hand-made order is still a valid block, so a failure further down belongs to
    // the conversion and not to this setup.
    ASSERT_EQ(CheckMapDataBlock(blk.data(), blk.size()), "");
    ASSERT_TRUE(r.ReprojectBlock(blk.data(), blk.size(), true, TQToProjection{rpWebMercator},
                                 TQFromProjection{rpNZTM}));
    TPoint wa, wb;
    r.ReprojectPointCopy(a, wa, rpNZTM, rpWebMercator);
    r.ReprojectPointCopy(b, wb, rpNZTM, rpWebMercator);
    // Code that walked the data in entry order would have read the text's bytes as the line's
    // points, and this comparison would fail.
    EXPECT_EQ(GetMapObjectPointList(blk.data(), 1), (std::vector<TPoint>{wa, wb, wa}));
    EXPECT_EQ(ReadBlockPoint(GetMapObjectData(blk.data(), 2), 0), wb);
    EXPECT_EQ(GetMapObjectText(blk.data(), 2), "x");
}

// Each case puts an ordinary line ahead of the object that must fail. A conversion that wrote its
// results as it went would already have changed that line, which the byte comparison would show.
TEST(Reprojector, FailurePartWayLeavesTheBlockUnchanged) {
    TQSQMDReprojector r;
    const TPoint nz{17489960, 54276240};
    // 60000000 decimetres is 6,000 km, and the sum still fits the 32-bit coordinate.
    const TPoint farEast{17489960 + 60000000, 54276240}; // no place on NZMG
    struct Case {
        TQMOBlock block;
        const char* error;
    } cases[] = {
        {MOBlockBuilder().Points(mokPolyline, {nz, nz}).Points(mokPolyline, {nz, farEast}).Build(),
         "Point conversion error"},
        {MOBlockBuilder().Points(mokPolyline, {nz, nz}).Raw(0, {}).Build(),
         "Map data object type not supported for reprojection"},
        {MOBlockBuilder().Points(mokPolyline, {nz, nz}).Raw(12, {}).Build(),
         "Map data object type not supported for reprojection"},
    };
    for (auto& c : cases) {
        const TQMOBlock before = c.block;
        EXPECT_FALSE(r.ReprojectBlock(c.block.data(), c.block.size(), true, TQToProjection{rpNZMG},
                                      TQFromProjection{rpNZTM}));
        EXPECT_EQ(r.GetLastError(), c.error);
        EXPECT_EQ(c.block, before);
    }
    TQMOBlock blk = MOBlockBuilder().Points(mokPolyline, {nz, nz}).Build();
    const TQMOBlock before = blk;
    EXPECT_FALSE(r.ReprojectBlock(blk.data(), blk.size() - 1, true, TQToProjection{rpWebMercator},
                                  TQFromProjection{rpNZTM}));
    EXPECT_EQ(r.GetLastError(), "Incorrect QMD header format");
    // An offset outside the block is refused, not followed.
    WriteBlockUInt32(GetMapObjectEntry(blk.data(), 1) + 24, 1000);
    // Copied after the offset was overwritten, since the refused call must leave the block as it
    // received it, damage included.
    const TQMOBlock damaged = blk;
    EXPECT_FALSE(r.ReprojectBlock(blk.data(), blk.size(), true, TQToProjection{rpWebMercator},
                                  TQFromProjection{rpNZTM}));
    EXPECT_EQ(blk, damaged);
    (void)before;
}

TEST(Reprojector, ExtendedObjectCount) {
    TQSQMDReprojector r;
    const TPoint a{17489960, 54276240};
    TQMOBlock blk = MOBlockBuilder().Points(mokPolyline, {a, a}).Build();
    // Count word 65535 with the 32-bit count behind it.
    WriteBlockUInt16(blk.data() + 24, 0xFFFF);
    // The 32-bit count lies inside the 32-byte header, so the single entry stays at 32 and its
    // data at 32 + 32 = 64, where the point is read below.
    WriteBlockUInt32(blk.data() + 28, 1);
    ASSERT_TRUE(r.ReprojectBlock(blk.data(), blk.size(), true, TQToProjection{rpWebMercator},
                                 TQFromProjection{rpNZTM}));
    TPoint wa;
    r.ReprojectPointCopy(a, wa, rpNZTM, rpWebMercator);
    EXPECT_EQ(ReadBlockPoint(blk.data() + 64, 0), wa);
    // Two entries would reach to 32 + 2 x 32 = 96, while this block has 64 bytes ahead of two
    // 8-byte points.
    WriteBlockUInt32(blk.data() + 28, 2); // two entries cannot fit
    EXPECT_FALSE(r.ReprojectBlock(blk.data(), blk.size(), true, TQToProjection{rpWebMercator},
                                  TQFromProjection{rpNZTM}));
}

TEST(DataConversion, ReprojectMapData) {
    TB8ControlerDataConversion* dc = TB8ControlerDataConversion::Instance();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(TB8ControlerDataConversion::AccessInstance(0), dc);
    // The locator names the installed grid file; none is installed here.
    EXPECT_NE(dc->GetReprojector().GetGridFile().find("BrakonGD2kToGD49.gsb"), std::string::npos);
    // Has to come before the first conversion that involves NZMG, which needs the grid shift.
    dc->GetReprojector().SetGridFile(RealGrid);
    const TPoint a{17489960, 54276240};
    TQMOBlock blk = MOBlockBuilder().Points(mokPolyline, {a, a}).Build();
    const TQMOBlock before = blk;
    // Equal projections and latitude/longitude systems on the source side are refused with false
    // and not thrown, and the block keeps its bytes.
    EXPECT_FALSE(dc->ReprojectMapData(blk, mpNZTM, mpNZTM));
    EXPECT_FALSE(dc->ReprojectMapData(blk, mpWGS84, mpNZTM));
    EXPECT_FALSE(dc->ReprojectMapData(blk, mpNZGD49, mpNZTM));
    EXPECT_EQ(blk, before);
    ASSERT_TRUE(dc->ReprojectMapData(blk, mpNZTM, mpNZMG));
    // The conversion must not put the installed file's name back over the one set above. It also
    // loads the grid itself, as Prepare is not called here.
    EXPECT_EQ(dc->GetReprojector().GetGridFile(), RealGrid);
    EXPECT_TRUE(dc->GetReprojector().HasGridShift());
    ASSERT_TRUE(dc->ReprojectMapData(blk, mpNZMG, mpNZTM));
    const auto back = GetMapObjectPointList(blk.data(), 1);
    // Both legs round to whole decimetres, so the way back can miss the start by one unit.
    EXPECT_LE(std::abs(back[0].X - a.X), 1);
    EXPECT_LE(std::abs(back[0].Y - a.Y), 1);
    EXPECT_THROW(TB8ControlerDataConversion::AccessInstance(3), EQSError);
    // Must stay last, as dc is used up to this point. Afterwards AccessInstance(0) returns null
    // and does not create a new instance.
    TB8ControlerDataConversion::ReleaseInstance();
    EXPECT_EQ(TB8ControlerDataConversion::AccessInstance(0), nullptr);
}
