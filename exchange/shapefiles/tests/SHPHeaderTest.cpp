// The header helpers: the shape kinds both ways, the header check, the
// projection guess from the box, and file coordinates to native points
// checked against cs2cs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "exchange/shapefiles/SHPHeader.h"
#include "exchange/shapefiles/tests/support/SHPBuilder.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "mapdata/coords/B8ProjectionInfo.h"

using testsupport::SHPBuilder;

namespace {

// Builds a bare 100-byte main file header whose box runs from (xmin, ymin) to (xmax, ymax). Two
// points at opposite corners make the builder span that box, then the resize cuts their records
// off. So the shape type, 5 by default, need not match the points.
std::vector<uint8_t> HeaderWithBox(double xmin, double ymin, double xmax, double ymax, int32_t type = 5) {
    SHPBuilder b(type);
    b.Point(xmin, ymin).Point(xmax, ymax);
    auto bytes = b.Bytes();
    bytes.resize(100);
    return bytes;
}

} // namespace

// The index in codes is the shape kind and the value is the code in the file, so kind 3 stands for
// code 5 and back. The gaps between the codes are why the translation needs a table.
TEST(SHPHeader, ShapeKindsTranslateBothWays) {
    const int32_t codes[] = {0, 1, 3, 5, 8, 11, 13, 15, 18, 21, 23, 25, 28, 31};
    for (int kind = 0; kind < 14; ++kind) {
        EXPECT_EQ(SHPTypeToShapeKind(codes[kind]), kind);
        EXPECT_EQ(ShapeKindToSHPType(kind), codes[kind]);
        EXPECT_EQ(ShapeKindToSHPType(kind + 128), codes[kind]) << "taken modulo 128";
    }
    for (int32_t unknown : {-1, 2, 4, 7, 9, 32, 1000}) EXPECT_EQ(SHPTypeToShapeKind(unknown), skUnknown);
    // 14 is the first kind past the table. It and 100 are below 128, so the modulo leaves them as
    // they are and they have no code.
    EXPECT_EQ(ShapeKindToSHPType(14), -1);
    EXPECT_EQ(ShapeKindToSHPType(100), -1);
    // What the map draws: the point, line and polygon families.
    int drawable = 0;
    for (int kind = 0; kind <= 14; ++kind) drawable += IsDrawableShapeKind(TSHPShapeKind(kind));
    // Three families, each in a plain, a Z and an M form: codes 1, 3, 5, then 11, 13, 15, then 21,
    // 23, 25.
    EXPECT_EQ(drawable, 9);
    EXPECT_FALSE(IsDrawableShapeKind(skMultiPoint));
    EXPECT_FALSE(IsDrawableShapeKind(skMultiPatch));
}

TEST(SHPHeader, CheckComparesCodeVersionAndWordLength) {
    SHPBuilder b(5);
    b.Shape({{{0, 0}, {10, 0}, {10, 10}, {0, 0}}});
    const auto bytes = b.Bytes();
    const int64_t size = int64_t(bytes.size());
    EXPECT_TRUE(CheckSHPHeader(bytes.data(), 1000, size));
    // The header counts its length in 16-bit words, so two bytes more is the smallest mismatch:
    // 220 bytes are 110 words, 222 would be 111.
    EXPECT_FALSE(CheckSHPHeader(bytes.data(), 1000, size + 2)) << "length does not match the size";
    EXPECT_TRUE(CheckSHPHeader(bytes.data(), 1000, -1)) << "any size when none is expected";
    EXPECT_FALSE(CheckSHPHeader(bytes.data(), 999, size));
    EXPECT_TRUE(CheckSHPHeader(bytes.data(), -1, size));
    auto other = bytes;
    // The file code 9994 is stored big-endian, 00 00 27 0A, so byte 3 is its lowest. With version
    // and size both passed as -1, only the code can make the next check fail.
    other[3] = 0; // file code
    EXPECT_FALSE(CheckSHPHeader(other.data(), -1, -1));
    EXPECT_EQ(GetSHPShapeKind(bytes.data()), skPolygon);
}

TEST(SHPHeader, ABoxWithinDegreesPassesOnlyForTheGeographicSystems) {
    const auto degrees = HeaderWithBox(174.5, -41.5, 175.0, -41.0);
    const auto metres = HeaderWithBox(1748000, 5428000, 1750000, 5430000);
    // Exactly 360 either way still counts as degrees: the limits are inclusive.
    const auto edge = HeaderWithBox(-360, -360, 360, 360);
    // One coordinate just past the limit is enough to make the box count as metres, though the
    // other three would pass as degrees.
    const auto beyond = HeaderWithBox(-360.001, 0, 10, 10);
    for (int index = 0; index < GetProjectionCount(); ++index) {
        const TB8ProjectionInfo* record = GetProjectionRecord(index);
        const bool geographic = record->Kind == 1;
        EXPECT_EQ(CheckSHPProjection(degrees.data(), record), geographic) << record->ShortName;
        EXPECT_EQ(CheckSHPProjection(edge.data(), record), geographic) << record->ShortName;
        EXPECT_EQ(CheckSHPProjection(metres.data(), record), !geographic) << record->ShortName;
        EXPECT_EQ(CheckSHPProjection(beyond.data(), record), !geographic) << record->ShortName;
    }
    // Pins the order of the table, since other tests pick systems by index: record 2 converts the
    // degrees below.
    EXPECT_EQ(std::string(GetProjectionRecord(1)->ShortName), "NZGD49");
    EXPECT_EQ(std::string(GetProjectionRecord(2)->ShortName), "WGS84");
}

TEST(SHPHeader, PointsBecomeNativeAsCs2csConvertsThem) {
    REQUIRE_TOOL("cs2cs", "proj-bin");
    // Without a record, and in NZTM, metres become decimetres (halves to even).
    EXPECT_EQ(ShapePointToNative(nullptr, 1748000.05, 5428000.15), (TPoint{17480000, 54280002}));
    // Both values are exact halves in decimetres: 17480002.5 goes down to 17480002 and -2.5 up to
    // -2, the even neighbour each time.
    EXPECT_EQ(ShapePointToNative(GetProjectionRecord(0), 1748000.25, -0.25), (TPoint{17480002, -2}));
    // Values the 32-bit range cannot hold stay at its ends.
    EXPECT_EQ(ShapePointToNative(nullptr, 1e300, -1e300), (TPoint{INT32_MAX, INT32_MIN}));
    // Not a number has no nearer end of the range, so it becomes 0.
    EXPECT_EQ(ShapePointToNative(nullptr, std::numeric_limits<double>::quiet_NaN(), 0), (TPoint{0, 0}));

    // Longitude x, latitude y in NZGD2000 degrees.
    const std::vector<std::pair<double, double>> latLong{{-41.2865, 174.7762}, {-36.8485, 174.7633}, {-45.8788, 170.5028}};
    // EPSG:4167 and EPSG:2193 both put the north axis first, so the pairs go in as latitude,
    // longitude and come back as northing, easting.
    const auto tm = testsupport::Cs2cs("EPSG:4167", "EPSG:2193", latLong);
    ASSERT_EQ(tm.size(), latLong.size());
    for (size_t i = 0; i < latLong.size(); ++i) {
        // A shapefile point is x then y, so the pair is swapped here: longitude first.
        const TPoint p = ShapePointToNative(GetProjectionRecord(2), latLong[i].second, latLong[i].first);
        // cs2cs answers in metres and native units are decimetres, hence the factor 10. The
        // tolerance of 1.0 is 10 cm.
        EXPECT_NEAR(p.X, tm[i].second * 10, 1.0) << i;
        EXPECT_NEAR(p.Y, tm[i].first * 10, 1.0) << i;
    }
    // NZMG metres, through NZGD49 to NZTM: the record's own datum shift
    // (not the NTv2 grid that PROJ takes) agrees to some metres.
    const std::vector<std::pair<double, double>> nzmg{{2659000, 5989000}, {2485000, 5430000}};
    const auto fromMG = testsupport::Cs2cs("EPSG:27200", "EPSG:2193", nzmg);
    ASSERT_EQ(fromMG.size(), nzmg.size());
    for (size_t i = 0; i < nzmg.size(); ++i) {
        // No swap this time: EPSG:27200 takes easting first, as the file does. Only the result has
        // northing first.
        const TPoint p = ShapePointToNative(GetProjectionRecord(3), nzmg[i].first, nzmg[i].second);
        // 100 native units are 10 m, room for the difference between the two datum shifts.
        EXPECT_NEAR(p.X, fromMG[i].second * 10, 100.0) << i;
        EXPECT_NEAR(p.Y, fromMG[i].first * 10, 100.0) << i;
    }
}

TEST(SHPHeader, HeaderBoundsTakeTheCornersAsNativeRectangle) {
    const auto metres = HeaderWithBox(1748000, 5428000, 1750000, 5431000);
    // The rectangle is left, top, right, bottom, with the larger northing as top. The box is 2 km
    // wide and 3 km high, so swapped axes would show.
    EXPECT_EQ(GetSHPHeaderBounds(metres.data(), GetProjectionRecord(0)), (TRect{17480000, 54310000, 17500000, 54280000}));
    const auto degrees = HeaderWithBox(174.7, -41.3, 174.8, -41.2);
    const TRect r = GetSHPHeaderBounds(degrees.data(), GetProjectionRecord(2));
    EXPECT_LT(r.Left, r.Right);
    EXPECT_GT(r.Top, r.Bottom) << "native rectangles have y up";
}
