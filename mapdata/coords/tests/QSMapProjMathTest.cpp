#include "mapdata/coords/QSMapProjMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/NZPoints.h"

using testsupport::ChathamPoints;
using testsupport::MainlandPoints;
using testsupport::RunCs2cs;
using Points = std::vector<std::pair<double, double>>;

namespace {

constexpr double MetresPerDegree = 111320.0;

// Distance in metres between two (lat, lon) degree pairs, small differences.
double GeoGapMetres(double lat1, double lon1, double lat2, double lon2) {
    double dlon = std::remainder(lon1 - lon2, 360.0);
    const double dy = (lat1 - lat2) * MetresPerDegree;
    const double dx = dlon * MetresPerDegree * std::cos(lat1 * M_PI / 180);
    return std::hypot(dx, dy);
}

Points Concat(Points a, const Points& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Worst {
    double mainland = 0, chatham = 0;
};

} // namespace

// NZTM forward and inverse against EPSG:4167 <-> EPSG:2193, on the mainland,
// at the Chatham Islands and over everything the map shows in NZTM (1,300 km
// either side of the central meridian, 30 to 52 S, where a series in the
// latitude loses metres). Both are exact to well below a millimetre.
TEST(GridArithmeticVsProj, NZTMForwardAndInverse) {
    const Points main = MainlandPoints();
    // The far points: the Chathams, and a grid over the map's reach.
    Points chat = ChathamPoints();
    {
        Points reach;
        for (double n = 4222916; n <= 6655286; n += 121000)
            for (double e = 310888; e <= 2825500; e += 125000) reach.emplace_back(n, e);
        reach.emplace_back(4222916.7, 310888.7);
        reach.emplace_back(6655285.5, 2825499.5);
        for (const auto& [lat, lon] : RunCs2cs("EPSG:2193", "EPSG:4167", reach)) chat.emplace_back(lat, lon);
    }
    const Points geo = Concat(main, chat);
    const Points proj = RunCs2cs("EPSG:4167", "EPSG:2193", geo); // out: N, E
    ASSERT_EQ(proj.size(), geo.size());
    Worst fwd, inv;
    Points grid;
    for (size_t i = 0; i < geo.size(); ++i) {
        double e, n;
        ASSERT_TRUE(LatLongToTM(geo[i].first, geo[i].second, e, n)) << i;
        const double gap = std::hypot(e - proj[i].second, n - proj[i].first);
        (i < main.size() ? fwd.mainland : fwd.chatham) = std::max(i < main.size() ? fwd.mainland : fwd.chatham, gap);
        grid.emplace_back(proj[i].first, proj[i].second);
    }
    const Points back = RunCs2cs("EPSG:2193", "EPSG:4167", grid); // out: lat, lon
    ASSERT_EQ(back.size(), grid.size());
    for (size_t i = 0; i < grid.size(); ++i) {
        double lat, lon;
        ASSERT_TRUE(TMToLatLong(grid[i].first, grid[i].second, lat, lon)) << i;
        EXPECT_TRUE(lon > -180 && lon <= 180);
        const double gap = GeoGapMetres(lat, lon, back[i].first, back[i].second);
        double& w = i < main.size() ? inv.mainland : inv.chatham;
        w = std::max(w, gap);
    }
    RecordProperty("NZTMForwardWorstMainlandMm", std::to_string(fwd.mainland * 1000));
    RecordProperty("NZTMForwardWorstChathamMm", std::to_string(fwd.chatham * 1000));
    std::printf("NZTM worst (mm): forward mainland %.3f chatham %.3f; inverse mainland %.3f chatham %.3f\n",
                fwd.mainland * 1000, fwd.chatham * 1000, inv.mainland * 1000, inv.chatham * 1000);
    EXPECT_LT(fwd.mainland, 0.0001);
    EXPECT_LT(inv.mainland, 0.0001);
    EXPECT_LT(fwd.chatham, 0.0001);
    EXPECT_LT(inv.chatham, 0.0001);
}

// NZMG (on NZGD49) against EPSG:4272 <-> EPSG:27200: the published
// polynomials on both sides; two Newton steps are enough for 1 mm.
// The forward gate ends at 183.5 E (176.5 W), the inverse at easting
// 3280000 m, so the eastern Chathams are refused, not mis-placed.
TEST(GridArithmeticVsProj, NZMGForwardAndInverse) {
    const Points geo = Concat(MainlandPoints(), ChathamPoints());
    const Points proj = RunCs2cs("EPSG:4272", "EPSG:27200", geo); // out: E, N
    ASSERT_EQ(proj.size(), geo.size());
    double worstFwd = 0, worstInv = 0;
    int chathamsTaken = 0;
    for (size_t i = 0; i < geo.size(); ++i) {
        double e, n;
        const bool inGate = geo[i].second > 0 || geo[i].second <= -176.5;
        ASSERT_EQ(NZGD49ToNZMG(geo[i].first, geo[i].second, e, n), inGate) << i;
        if (!inGate) continue;
        if (geo[i].second < 0) ++chathamsTaken;
        worstFwd = std::max(worstFwd, std::hypot(e - proj[i].first, n - proj[i].second));
    }
    EXPECT_GT(chathamsTaken, 50);
    const Points back = RunCs2cs("EPSG:27200", "EPSG:4272", proj);
    ASSERT_EQ(back.size(), proj.size());
    for (size_t i = 0; i < proj.size(); ++i) {
        double lat, lon;
        const bool inExtent = proj[i].first <= 3280000;
        ASSERT_EQ(NZMGToNZGD49(proj[i].second, proj[i].first, lat, lon), inExtent) << i;
        if (inExtent)
            worstInv = std::max(worstInv, GeoGapMetres(lat, lon, back[i].first, back[i].second));
    }
    std::printf("NZMG worst (mm): forward %.4f inverse %.4f\n", worstFwd * 1000, worstInv * 1000);
    EXPECT_LT(worstFwd, 0.001);
    EXPECT_LT(worstInv, 0.001);
}

// Web Mercator against EPSG:4326 <-> EPSG:3857. The world half-width is the
// rounded 20037508.34 m where PROJ has a x pi = 20037508.3428 m: a scale
// difference of 1.4e-10, measured worst 2.9 mm forward and 2.3 mm inverse
// over New Zealand (largest near the antimeridian).
TEST(GridArithmeticVsProj, WebMercatorForwardAndInverse) {
    const Points geo = Concat(MainlandPoints(), ChathamPoints());
    const Points proj = RunCs2cs("EPSG:4326", "EPSG:3857", geo); // out: X, Y
    ASSERT_EQ(proj.size(), geo.size());
    double worstFwd = 0, worstInv = 0;
    for (size_t i = 0; i < geo.size(); ++i) {
        TQDoublePoint r;
        ASSERT_EQ(ConvertProjectionPoint(mpWGS84, mpEPSG3857, {geo[i].second, geo[i].first}, r), 0);
        worstFwd = std::max(worstFwd, std::hypot(r.X - proj[i].first, r.Y - proj[i].second));
    }
    const Points back = RunCs2cs("EPSG:3857", "EPSG:4326", proj);
    ASSERT_EQ(back.size(), proj.size());
    for (size_t i = 0; i < proj.size(); ++i) {
        const double lon = MercatorXToLongitude(proj[i].first);
        const double lat = MercatorYToLatitude(proj[i].second);
        worstInv = std::max(worstInv, GeoGapMetres(lat, lon, back[i].first, back[i].second));
    }
    std::printf("Web Mercator worst (mm): forward %.3f inverse %.3f\n", worstFwd * 1000, worstInv * 1000);
    EXPECT_LT(worstFwd, 0.0035);
    EXPECT_LT(worstInv, 0.0035);
}

// The seven-parameter shift against the same published transformation as a
// PROJ towgs84 datum, both directions. Measured: 0.09 mm forward; 0.57 mm
// back, where the reversed parameters are not the exact inverse.
TEST(GridArithmeticVsProj, SevenParameterDatumShift) {
    const Points geo = MainlandPoints(400);
    const std::string gd49 = "+proj=longlat +ellps=intl +towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993";
    const std::string gd2000 = "+proj=longlat +ellps=GRS80 +towgs84=0,0,0";
    Points lonlat;
    for (auto [lat, lon] : geo) lonlat.emplace_back(lon, lat);
    const Points fwd = RunCs2cs(gd49, "+to " + gd2000, lonlat); // out: lon, lat
    const Points inv = RunCs2cs(gd2000, "+to " + gd49, lonlat);
    ASSERT_EQ(fwd.size(), geo.size());
    ASSERT_EQ(inv.size(), geo.size());
    double worstFwd = 0, worstInv = 0;
    for (size_t i = 0; i < geo.size(); ++i) {
        double lat, lon, h;
        ASSERT_TRUE(NZGD49ToWGS84(geo[i].first, geo[i].second, 0, false, lat, lon, h));
        worstFwd = std::max(worstFwd, GeoGapMetres(lat, lon, fwd[i].second, fwd[i].first));
        if (WGS84ToNZGD49(geo[i].first, geo[i].second, 0, false, lat, lon, h))
            worstInv = std::max(worstInv, GeoGapMetres(lat, lon, inv[i].second, inv[i].first));
    }
    std::printf("7-parameter shift worst (mm): forward %.4f inverse %.4f\n", worstFwd * 1000, worstInv * 1000);
    EXPECT_LT(worstFwd, 0.001);
    EXPECT_LT(worstInv, 0.001);
}

// The dispatcher's route from Web Mercator to NZTM goes through NZMG with
// the datum shifted twice and decimetres rounded twice: within 0.15 m of
// PROJ's direct EPSG:3857 -> EPSG:2193.
TEST(GridArithmeticVsProj, DispatcherWebMercatorToNZTMThroughNZMG) {
    Points merc;
    for (auto [lat, lon] : MainlandPoints(500))
        if (lon > 163 && lon < 180 && lat < -32 && lat > -49)
            merc.emplace_back(LongitudeToMercatorX(lon), LatitudeToMercatorY(lat));
    const Points proj = RunCs2cs("EPSG:3857", "EPSG:2193", merc); // out: N, E
    ASSERT_EQ(proj.size(), merc.size());
    double worst = 0;
    for (size_t i = 0; i < merc.size(); ++i) {
        TQDoublePoint r;
        ASSERT_EQ(ConvertProjectionPoint(mpEPSG3857, mpNZTM, {merc[i].first, merc[i].second}, r), 0);
        EXPECT_EQ(r.X * 10, std::nearbyint(r.X * 10)); // whole decimetres
        worst = std::max({worst, std::fabs(r.X - proj[i].second), std::fabs(r.Y - proj[i].first)});
    }
    std::printf("Web Mercator -> NZTM via NZMG worst per axis (m): %.4f\n", worst);
    EXPECT_LT(worst, 0.15);
}

TEST(GridArithmetic, NZMGOriginAndRoundTrip) {
    double e, n, lat, lon;
    ASSERT_TRUE(NZGD49ToNZMG(-41, 173, e, n));
    EXPECT_NEAR(e, 2510000, 1e-6);
    EXPECT_NEAR(n, 6023150, 1e-6);
    ASSERT_TRUE(NZMGToNZGD49(n, e, lat, lon));
    EXPECT_NEAR(lat, -41, 1e-9);
    EXPECT_NEAR(lon, 173, 1e-9);
}

TEST(GridArithmetic, TMOnCentralMeridianIsFalseEasting) {
    double e, n;
    ASSERT_TRUE(LatLongToTM(-41, 173, e, n));
    EXPECT_EQ(e, 1600000.0);
}

// Signs are kept: the Chatham Islands (43.95 S, 176.56 W) land where PROJ
// puts them, a northern latitude is not folded south, and a longitude west
// of the NZ area is refused instead of being mirrored east.
TEST(GridArithmetic, ChathamIslandsKeepTheirSigns) {
    double e, n;
    ASSERT_TRUE(LatLongToTM(-43.95, -176.56, e, n));
    EXPECT_NEAR(e, 2437875.6258, 0.005); // cs2cs EPSG:4167 EPSG:2193
    EXPECT_NEAR(n, 5080399.1447, 0.005);
    double lat, lon;
    ASSERT_TRUE(TMToLatLong(n, e, lat, lon));
    EXPECT_NEAR(lon, -176.56, 1e-9);
    EXPECT_NEAR(lat, -43.95, 1e-9);

    double h;
    ASSERT_TRUE(NZGD49ToWGS84(-43.95, -176.56, 0, false, lat, lon, h));
    EXPECT_NEAR(lon, -176.5597, 0.001); // a few metres east, not at 176.56 E
    ASSERT_TRUE(NZGD49ToNZMG(-43.95, -176.6, e, n));
    EXPECT_NEAR(e, 3345814.6234, 0.001); // cs2cs EPSG:4272 EPSG:27200
    EXPECT_NEAR(n, 5644019.8918, 0.001);
    EXPECT_FALSE(NZMGToNZGD49(n, e, lat, lon)); // east of the grid's 3280000 m extent

    struct Refused { double lat, lon; } refused[] = {{41, 173}, {-41, -173}, {-41, 150}, {-20, 173}};
    for (const auto& r : refused) {
        EXPECT_FALSE(NZGD49ToNZMG(r.lat, r.lon, e, n)) << r.lat << " " << r.lon;
        EXPECT_FALSE(NZGD49ToWGS84(r.lat, r.lon, 0, false, lat, lon, h)) << r.lat << " " << r.lon;
    }
    // A northern point is the other hemisphere of the grid, as PROJ has it.
    ASSERT_TRUE(LatLongToTM(41, 173, e, n));
    EXPECT_GT(n, 10000000);
    EXPECT_FALSE(LatLongToTM(-41, 173 + 95, e, n)); // beyond the band of the series
    EXPECT_FALSE(LatLongToTM(std::nan(""), 173, e, n));
}

TEST(GridArithmetic, RangeGates) {
    double lat, lon, h, e, n;
    EXPECT_TRUE(NZGD49ToWGS84(-41, 183, 0, false, lat, lon, h));
    EXPECT_FALSE(WGS84ToNZGD49(-41, 180.5, 0, false, lat, lon, h));
    EXPECT_TRUE(WGS84ToNZGD49(-41, 180, 0, false, lat, lon, h));
    EXPECT_FALSE(NZMGToNZGD49(6023150, 1549999, lat, lon));
    EXPECT_TRUE(NZMGToNZGD49(6023150, 1550000, lat, lon));
    EXPECT_TRUE(NZGD49ToNZMG(-41, 183.5, e, n));
    EXPECT_FALSE(NZGD49ToNZMG(-41, 183.6, e, n));
}

TEST(GridArithmetic, DecimetresRoundHalfToEven) {
    struct Row { double metres; int32_t dm; } rows[] = {
        {0.25, 2}, {0.35, 4}, {-0.25, -2}, {1.05, 10}, {1.06, 11}, {214748364.7, 2147483647}};
    for (const auto& r : rows) {
        int32_t d = 0;
        ASSERT_TRUE(MetresToDecimetres(r.metres, d)) << r.metres;
        EXPECT_EQ(d, r.dm) << r.metres;
    }
    int32_t d;
    EXPECT_FALSE(MetresToDecimetres(214748364.8, d));
    EXPECT_FALSE(MetresToDecimetres(INFINITY, d));
}

TEST(GridArithmetic, WebMercatorHelpers) {
    EXPECT_DOUBLE_EQ(NormalizeLongitude(190), -170);
    EXPECT_DOUBLE_EQ(NormalizeLongitude(-190), 170);
    EXPECT_DOUBLE_EQ(NormalizeLongitude(540), -180);
    EXPECT_DOUBLE_EQ(ClampMercatorLatitude(89), MercatorLatitudeLimit);
    EXPECT_DOUBLE_EQ(LongitudeToMercatorX(180), MercatorHalfWidth);
    EXPECT_NEAR(MercatorYToLatitude(LatitudeToMercatorY(-41.5)), -41.5, 1e-12);
    EXPECT_DOUBLE_EQ(MercatorXToLongitude(2 * MercatorHalfWidth), 360); // not wrapped
}

TEST(ConvertProjectionPoint, ResultCodes) {
    TQDoublePoint r;
    struct Row { int from, to; TQDoublePoint in; int code; } rows[] = {
        {2, 2, {1, 2}, 0},
        {0, 0, {1, 2}, 0},
        {0, 2, {1, 2}, -1},
        {2, 0, {1, 2}, -1},
        {2, 6, {1, 2}, -1},
        {0x82, 2, {1, 2}, -1},
        {3, 5, {173, 89}, 0},
        {3, 2, {183.5, -44}, -3},
        {3, 2, {-176.5, -44}, -3},
        {3, 2, {173, -41}, 0},
        {2, 3, {NAN, 5000000}, -2},
        {1, 3, {2510000, 6023150}, 0},
        {0x81, 3, {2510000, 6023150}, 0},
        {1, 5, {1549999, 6023150}, -3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ConvertProjectionPoint(row.from, row.to, row.in, r), row.code)
            << row.from << "->" << row.to;
    }
    ASSERT_EQ(ConvertProjectionPoint(3, 5, {173, 89}, r), 0);
    EXPECT_DOUBLE_EQ(r.Y, LatitudeToMercatorY(MercatorLatitudeLimit));
    ASSERT_EQ(ConvertProjectionPoint(2, 2, {1.5, 2.5}, r), 0);
    EXPECT_EQ(r.X, 1.5);
}

// Every pair the dispatcher supports, out and back, for a point near
// Wellington: each route lands within its rounding of the start.
TEST(ConvertProjectionPoint, RoundTripsEveryPair) {
    const TQDoublePoint start{174.78, -41.29}; // WGS84
    TQDoublePoint in[6];
    in[3] = start;
    ASSERT_EQ(ConvertProjectionPoint(3, 1, start, in[1]), 0);
    ASSERT_EQ(ConvertProjectionPoint(3, 2, start, in[2]), 0);
    ASSERT_EQ(ConvertProjectionPoint(3, 4, start, in[4]), 0);
    ASSERT_EQ(ConvertProjectionPoint(3, 5, start, in[5]), 0);
    for (int from = 1; from <= 5; ++from)
        for (int to = 1; to <= 5; ++to) {
            if (from == to) continue;
            TQDoublePoint r;
            ASSERT_EQ(ConvertProjectionPoint(from, to, in[from], r), 0) << from << "->" << to;
            const bool geo = to == 3 || to == 4;
            const double tol = geo ? 3e-6 : 0.25;
            EXPECT_NEAR(r.X, in[to].X, tol) << from << "->" << to;
            EXPECT_NEAR(r.Y, in[to].Y, tol) << from << "->" << to;
        }
}
