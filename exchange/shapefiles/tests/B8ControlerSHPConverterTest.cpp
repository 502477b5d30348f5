// The shapefile converter against files written by ogr2ogr (points, lines,
// polygons, their Z and M forms, multipoints) and byte-built files for the
// cases the tools never write: the checks and their messages, the objects
// and record pairs it reads, the view and pixel rules of quick reads, the
// object limit, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "exchange/shapefiles/SHPHeader.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "exchange/shapefiles/tests/support/SHPBuilder.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/base/QGeom.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/tests/support/NativeNames.h"

using testsupport::BlockObjects;
using testsupport::SHPBuilder;
using testsupport::ShapeObject;
using testsupport::ScratchFolder;
using testsupport::XY;

namespace {

// The tests pick systems by index: 0 is the metre grid, 2 the latitude and longitude one. The
// refusal messages expected in the first test carry the names of these two records, so a reordered
// projection table shows up there.
const TB8ProjectionInfo* NZTM() { return GetProjectionRecord(0); }
const TB8ProjectionInfo* WGS84() { return GetProjectionRecord(2); }

// A view that holds the whole of New Zealand.
constexpr TRect kCountry{10000000, 63000000, 21000000, 47000000};

// Each test takes the shared converter in SetUp and releases it in TearDown, so a result block or
// load error left by one test is not seen by the next. The scratch folder belongs to the fixture
// object and is likewise new for each test.
class Converter : public ::testing::Test {
protected:
    void SetUp() override { C = TB8ControlerSHPConverter::Instance(); }
    void TearDown() override { TB8ControlerSHPConverter::ReleaseInstance(); }

    // Decodes the block the converter holds at the moment of the call, so it has to follow the
    // LoadShapes it is meant to examine, and be called again after the next one.
    std::vector<ShapeObject> Objects() const { return BlockObjects(C->GetResultBlock(), C->GetResultSize()); }
    // For tests that need just the result and the message; the header and the bounds are dropped
    // here.
    int Verify(const std::string& file, const TB8ProjectionInfo* record, std::string& error) {
        std::vector<uint8_t> header;
        TRect bounds;
        return C->VerifySHPFile(file, record, header, error, bounds);
    }
    // The country serves as both the layer box and the view, and the fourth argument is true where
    // the quick-read test passes false, so neither the view nor the pixel size thins out what
    // comes back. The default of -1 reads every record.
    int LoadAll(const std::string& file, int32_t recordNumber = -1) {
        return C->LoadShapes(file, kCountry, recordNumber, true, NZTM(), 1, kCountry);
    }

    TB8ControlerSHPConverter* C = nullptr;
    ScratchFolder Dir;
};

} // namespace

TEST_F(Converter, VerificationReportsTheFirstFailingCheck) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    const std::string polygons = testsupport::MakeShapefile(
        Dir, "polygons", {"POLYGON ((1748000 5428000,1749000 5428000,1749000 5429000,1748000 5428000))"},
        "POLYGON");
    const std::string multipoints = testsupport::MakeShapefile(
        Dir, "multipoints", {"MULTIPOINT ((1748000 5428000),(1749000 5429000))"}, "MULTIPOINT");
    // Code 4167 is NZGD2000 in degrees, so all four header values lie within 360 and the box looks
    // geographic to CheckSHPProjection.
    const std::string degrees = testsupport::MakeShapefile(
        Dir, "degrees", {"POLYGON ((174.7 -41.3,174.8 -41.3,174.8 -41.2,174.7 -41.3))"}, "POLYGON", 4167);
    // Metres far south of the map area.
    const std::string away = testsupport::MakeShapefile(
        Dir, "away", {"POLYGON ((1748000 1000,1749000 1000,1749000 2000,1748000 1000))"}, "POLYGON");
    // Cut to exactly the header's 100 bytes, so the file ends where its first record would begin.
    auto headerOnly = SHPBuilder(5).Bytes();
    headerOnly.resize(100);
    SHPBuilder::WriteBytes(Dir / "header_only.shp", headerOnly);
    // Three points make a 96-byte content, so the whole file is 100 + 8 + 96 = 204 bytes and its
    // header says 102 words. The two bytes added below make it 206 while the header still stands
    // for 204.
    auto wrongLength = SHPBuilder(5).Shape({{{1748000, 5428000}, {1749000, 5428000}, {1748000, 5428000}}}).Bytes();
    wrongLength.push_back(0), wrongLength.push_back(0);
    SHPBuilder::WriteBytes(Dir / "wrong_length.shp", wrongLength);
    // Code 31 is a known shape type, but it belongs to none of the point, line and polygon
    // families, so the refusal has to come from the kind and not from an unknown code.
    SHPBuilder(31).Content(std::vector<uint8_t>(8, 0)).Write(Dir / "multipatch.shp");
    // A folder that carries the extension shows that a name which merely exists is not enough.
    std::filesystem::create_directory(Dir / "folder.shp");

    struct Row {
        std::string file;
        const TB8ProjectionInfo* record;
        int result;
        std::string error;
    };
    // Result 2 accepts a file and 1 refuses it. Each refused file is meant to pass the checks
    // before the one it fails: the file far south has coordinates well beyond 360, so it passes as
    // a grid file and is stopped by the bounds. The degree and metre files are each tried with
    // both systems, once accepted and once refused.
    const Row rows[] = {
        {polygons, NZTM(), 2, ""},
        {Dir / "missing.shp", NZTM(), 1, "Unable to locate source file"},
        {Dir / "folder.shp", NZTM(), 1, "Unable to locate source file"},
        {Dir / "header_only.shp", NZTM(), 1, "The SHP file holds no shapes"}, // a whole header, no record
        {Dir / "wrong_length.shp", NZTM(), 1, "Incorrect SHP file format"},
        {multipoints, NZTM(), 1, "SHP object type not supported"},
        {Dir / "multipatch.shp", NZTM(), 1, "SHP object type not supported"},
        // A refusal for the projection names the file's own, from its .prj.
        {degrees, NZTM(), 1,
         "Incorrect SHP projection: the file is in GCS_NZGD_2000 (latitude and longitude); NZTM Easting, Northing was "
         "chosen"},
        {degrees, WGS84(), 2, ""},
        {polygons, WGS84(), 1,
         "Incorrect SHP projection: the file is in NZGD_2000_New_Zealand_Transverse_Mercator (grid coordinates); "
         "WGS84/NZGD2000 Lat/Long was chosen"},
        {away, NZTM(), 1, "SHP violates bounds (possibly incorrect projection)."},
    };
    for (const Row& r : rows) {
        // Starts with text so that an accepted file has to clear the message, not just leave it
        // alone.
        std::string error = "stale";
        EXPECT_EQ(Verify(r.file, r.record, error), r.result) << r.file;
        EXPECT_EQ(error, r.error) << r.file;
    }
    // The header comes back to the caller, and with it the native bounds.
    std::vector<uint8_t> header;
    std::string error;
    TRect bounds;
    ASSERT_EQ(C->VerifySHPFile(polygons, NZTM(), header, error, bounds), 2);
    EXPECT_EQ(header.size(), 100u);
    EXPECT_EQ(GetSHPShapeKind(header.data()), skPolygon);
    // Metres times ten, with y upwards: Ymax 5429000 gives Top 54290000, which is larger than
    // Bottom 54280000.
    EXPECT_EQ(bounds, (TRect{17480000, 54290000, 17490000, 54280000}));
    // The same bounds variable still holds the box of the accepted file, so this proves that a
    // refusal empties it.
    EXPECT_EQ(C->VerifySHPFile(Dir / "missing.shp", NZTM(), header, error, bounds), 1);
    EXPECT_EQ(bounds, kEmptyRect);
}

TEST_F(Converter, ReadsEveryKindOgr2ogrWrites) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    // Each ring is a triangle of three corners and the closing point, and the three rings stand 2
    // km apart, so they do not touch and remain separate parts. All corners lie on whole
    // kilometres, which the modulo check further down depends on.
    const std::string square = "(1748000 5428000,1749000 5428000,1749000 5429000,1748000 5428000)";
    const std::string square2 = "(1750000 5428000,1751000 5428000,1751000 5429000,1750000 5428000)";
    const std::string square3 = "(1752000 5428000,1753000 5428000,1753000 5429000,1752000 5428000)";
    struct Row {
        std::string type;
        std::vector<std::string> wkts;
        TSHPShapeKind kind;
        uint8_t objectKind;
        // (record, part) of each object; none for point files.
        std::vector<std::pair<int32_t, int32_t>> pairs;
    };
    // Puts a third value before each comma and closing bracket, so "(1748000 5428000,1749000
    // 5428000)" with "3" becomes "(1748000 5428000 3,1749000 5428000 3)". It fits a single ring;
    // nested brackets would get extra values.
    const auto z = [](std::string s, const char* third) {
        std::string out;
        for (char ch : s) {
            if (ch == ',' || ch == ')') out += std::string(" ") + third;
            out += ch;
        }
        return out;
    };
    // Records and parts both count from 1: the second line feature has two parts and gives (2, 1)
    // and (2, 2). The object kind is the map's own, 1 for polygons, 2 for polylines and 3 for
    // polypoints, and stays the same whether the file has Z, M or neither.
    const Row rows[] = {
        {"POINT", {"POINT (1748000 5428000)", "POINT (1748500 5428500)", "POINT (1749000 5429000)"}, skPoint, 3, {}},
        {"POINTZ", {"POINT Z (1748000 5428000 5)", "POINT Z (1749000 5429000 7)"}, skPointZ, 3, {}},
        {"POINTM", {"POINT M (1748000 5428000 5)", "POINT M (1749000 5429000 7)"}, skPointM, 3, {}},
        {"MULTILINESTRING",
         {"LINESTRING (1748000 5428000,1749000 5429000)",
          "MULTILINESTRING ((1750000 5428000,1751000 5429000,1752000 5428000),(1753000 5428000,1754000 5429000))"},
         skPolyLine, 2, {{1, 1}, {2, 1}, {2, 2}}},
        {"MULTILINESTRINGZ", {"LINESTRING Z (1748000 5428000 1,1749000 5429000 2)"}, skPolyLineZ, 2, {{1, 1}}},
        {"MULTILINESTRINGM", {"LINESTRING M (1748000 5428000 1,1749000 5429000 2)"}, skPolyLineM, 2, {{1, 1}}},
        {"MULTIPOLYGON",
         {"POLYGON (" + square + ")", "MULTIPOLYGON ((" + square + "),(" + square2 + "),(" + square3 + "))"},
         skPolygon, 1, {{1, 1}, {2, 1}, {2, 2}, {2, 3}}},
        {"MULTIPOLYGONZ", {"POLYGON Z (" + z(square, "3").substr(0) + ")", "POLYGON Z (" + z(square2, "4") + ")"},
         skPolygonZ, 1, {{1, 1}, {2, 1}}},
        {"MULTIPOLYGONM", {"POLYGON M (" + z(square, "3") + ")"}, skPolygonM, 1, {{1, 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const std::string file = testsupport::MakeShapefile(Dir, r.type, r.wkts, r.type);
        std::string error;
        ASSERT_EQ(Verify(file, NZTM(), error), 2) << error;
        ASSERT_EQ(LoadAll(file), 2) << C->GetLoadError();
        const auto objects = Objects();
        if (r.pairs.empty()) {
            // The records of a point file are gathered into one object, so no single record number
            // could describe it and it carries no pair. The first and last points checked below
            // show that file order is kept.
            ASSERT_EQ(objects.size(), 1u) << "a point file gives one Polypoint";
            EXPECT_EQ(objects[0].Kind, 3);
            EXPECT_FALSE(objects[0].HasPair);
            EXPECT_EQ(objects[0].Points.size(), r.wkts.size());
            EXPECT_EQ(objects[0].Points.front(), (TPoint{17480000, 54280000}));
            EXPECT_EQ(objects[0].Points.back(), (TPoint{17490000, 54290000}));
            continue;
        }
        ASSERT_EQ(objects.size(), r.pairs.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i].Kind, r.objectKind);
            EXPECT_TRUE(objects[i].HasPair);
            EXPECT_EQ(objects[i].Record, r.pairs[i].first) << "object " << i;
            EXPECT_EQ(objects[i].Part, r.pairs[i].second) << "object " << i;
            for (const TPoint& p : objects[i].Points) {
                // Every coordinate is a whole kilometre of the input: Z and M never leak in.
                EXPECT_EQ(p.X % 10000, 0) << p.X;
                EXPECT_EQ(p.Y % 10000, 0) << p.Y;
            }
        }
        // This holds for polygons even if the writer turned the ring round, because a closed ring
        // starts and ends at the same point.
        EXPECT_EQ(objects[0].Points.front(), (TPoint{17480000, 54280000}));
        // The bounds stored with the object have to equal those worked out afresh from its points.
        EXPECT_EQ(objects[0].Bounds, PointsWorldBounds(objects[0].Points.data(), int32_t(objects[0].Points.size())));
    }
}

TEST_F(Converter, BoundsMatchOgrinfoExtentsThroughCs2cs) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    REQUIRE_TOOL("cs2cs", "proj-bin");
    // The second line reaches further in every direction, so it alone sets the extent: longitude
    // 174.60 to 174.95, latitude -41.40 to -41.10.
    const std::string lines = testsupport::MakeShapefile(
        Dir, "lines", {"LINESTRING (174.70 -41.32,174.83 -41.30)", "LINESTRING (174.60 -41.10,174.95 -41.40)"},
        "MULTILINESTRING", 4167);
    const auto extent = testsupport::OgrExtent(lines);
    ASSERT_TRUE(extent.Found);
    // Left and Top from (Xmin, Ymax), Right and Bottom from (Xmax, Ymin).
    const auto corners = testsupport::Cs2cs("EPSG:4167", "EPSG:2193",
                                            {{extent.MaxY, extent.MinX}, {extent.MinY, extent.MaxX}});
    ASSERT_EQ(corners.size(), 2u);
    std::vector<uint8_t> header;
    std::string error;
    TRect bounds;
    ASSERT_EQ(C->VerifySHPFile(lines, WGS84(), header, error, bounds), 2) << error;
    // cs2cs answers in metres and native units are decimetres, hence the factor of ten. The
    // tolerance of 1 is one decimetre, which leaves room for rounding and small differences
    // between the two conversions.
    EXPECT_NEAR(bounds.Left, corners[0].second * 10, 1);
    EXPECT_NEAR(bounds.Top, corners[0].first * 10, 1);
    EXPECT_NEAR(bounds.Right, corners[1].second * 10, 1);
    EXPECT_NEAR(bounds.Bottom, corners[1].first * 10, 1);
    // Every point read converts as cs2cs does.
    ASSERT_EQ(C->LoadShapes(lines, bounds, -1, true, WGS84(), 1, bounds), 2);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    // These are the two ends of the second line, which makes them objects[1] in file order.
    const auto ends = testsupport::Cs2cs("EPSG:4167", "EPSG:2193", {{-41.10, 174.60}, {-41.40, 174.95}});
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(objects[1].Points[0].X, ends[0].second * 10, 1);
    EXPECT_NEAR(objects[1].Points[0].Y, ends[0].first * 10, 1);
    EXPECT_NEAR(objects[1].Points[1].X, ends[1].second * 10, 1);
    EXPECT_NEAR(objects[1].Points[1].Y, ends[1].first * 10, 1);

    // In NZTM the block's bounds are ogrinfo's extent in decimetres.
    const std::string tm = testsupport::MakeShapefile(
        Dir, "tm", {"LINESTRING (1748000.4 5428000.6,1749000 5431000)", "LINESTRING (1747000 5429000,1748000 5429500)"},
        "MULTILINESTRING");
    // The lowest y is 5428000.6, so Bottom must come out as 54280006; a reader that cut metres to
    // whole numbers before scaling would give 54280000.
    const auto tmExtent = testsupport::OgrExtent(tm);
    ASSERT_TRUE(tmExtent.Found);
    ASSERT_EQ(LoadAll(tm), 2);
    const TRect blockBounds = GetMapDataBlockBounds(C->GetResultBlock());
    EXPECT_EQ(blockBounds.Left, std::lround(tmExtent.MinX * 10));
    EXPECT_EQ(blockBounds.Right, std::lround(tmExtent.MaxX * 10));
    EXPECT_EQ(blockBounds.Top, std::lround(tmExtent.MaxY * 10));
    EXPECT_EQ(blockBounds.Bottom, std::lround(tmExtent.MinY * 10));
}

TEST_F(Converter, ARecordNumberReadsOnlyThatRecord) {
    // Line i starts at x = 1748000 + 1000 * i, so the start point tells which record was read.
    SHPBuilder b(3);
    for (int i = 0; i < 5; ++i) b.Shape({{{1748000.0 + 1000 * i, 5428000}, {1748500.0 + 1000 * i, 5428500}}});
    b.Write(Dir / "five.shp");
    // Both -1 and 0 ask for all the records, since record numbers start at 1.
    for (int32_t n : {-1, 0}) {
        ASSERT_EQ(LoadAll(Dir / "five.shp", n), 2);
        EXPECT_EQ(Objects().size(), 5u) << n;
    }
    ASSERT_EQ(LoadAll(Dir / "five.shp", 3), 2);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].Record, 3);
    // Record 3 is i = 2, which starts at 1750000 m, or 17500000 decimetres.
    EXPECT_EQ(objects[0].Points[0], (TPoint{17500000, 54280000}));
    // A number past the last record is no error: the load succeeds with an empty block.
    ASSERT_EQ(LoadAll(Dir / "five.shp", 6), 2);
    EXPECT_TRUE(Objects().empty());
    // Without a coordinate system nothing is read.
    EXPECT_EQ(C->LoadShapes(Dir / "five.shp", kCountry, -1, true, nullptr, 1, kCountry), 1);
}

TEST_F(Converter, RecordBoundsCountFromZero) {
    SHPBuilder b(5);
    // The null shape stands between two polygons, so an index or record number that skipped it
    // would land on the wrong neighbour.
    b.Shape({{{1748000, 5428000}, {1749000, 5428000}, {1749000, 5430000}, {1748000, 5428000}}}).Null();
    b.Shape({{{1760000, 5440000}, {1761000, 5440000}, {1761000, 5441000}, {1760000, 5440000}}});
    b.Write(Dir / "three.shp");
    TRect r;
    ASSERT_TRUE(C->GetShapeBounds(Dir / "three.shp", 0, r, NZTM()));
    EXPECT_EQ(r, (TRect{17480000, 54300000, 17490000, 54280000}));
    EXPECT_FALSE(C->GetShapeBounds(Dir / "three.shp", 1, r, NZTM())) << "a null shape has no extent";
    // The box of the successful call before must not survive a failed one.
    EXPECT_EQ(r, kEmptyRect);
    ASSERT_TRUE(C->GetShapeBounds(Dir / "three.shp", 2, r, NZTM()));
    EXPECT_EQ(r, (TRect{17600000, 54410000, 17610000, 54400000}));
    // Here -1 is simply out of range, unlike in LoadShapes, where it asks for every record. The
    // file has indexes 0 to 2, so 3 is the first one past the end.
    for (int32_t outside : {-1, 3, 1000}) {
        EXPECT_FALSE(C->GetShapeBounds(Dir / "three.shp", outside, r, NZTM()));
        EXPECT_EQ(r, kEmptyRect);
    }
    // The null shape keeps its number: the third record is record 3.
    ASSERT_EQ(LoadAll(Dir / "three.shp"), 2);
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1].Record, 3);
}

TEST_F(Converter, AtMost65535ObjectsAreRead) {
    SHPBuilder b(5);
    // The triangles are 50 m wide on a grid of 300 columns 100 m apart, so none overlap. Integer
    // division gives the row: i = 70000 - 1 falls in row 233, and the whole grid stays inside
    // kCountry.
    for (int i = 0; i < 70000; ++i) {
        const double x = 1600000 + (i % 300) * 100, y = 5400000 + (i / 300) * 100;
        b.Shape({{{x, y}, {x + 50, y}, {x + 50, y + 50}, {x, y}}});
    }
    b.Write(Dir / "many.shp");
    ASSERT_EQ(LoadAll(Dir / "many.shp"), 2);
    const uint8_t* block = C->GetResultBlock();
    // The first 65535 records are kept and the last 4465 left out, and the load still reports
    // success.
    ASSERT_EQ(GetMapObjectCount(block), 65535);
    // The size written in the block must agree with the size the converter reports, also when
    // reading stopped at the limit. The last object is then checked for its own record number and
    // all four points, to show it was not cut short.
    EXPECT_EQ(GetMapDataBlockSize(block), C->GetResultSize());
    const auto objects = Objects();
    EXPECT_EQ(objects.back().Record, 65535);
    EXPECT_EQ(objects.back().Points.size(), 4u);
}

TEST_F(Converter, QuickReadsKeepWhatMeetsTheViewDownToThePixel) {
    SHPBuilder b(3);
    // Record 1: a line of 101 points one decimetre apart; record 2 far east.
    std::vector<XY> line;
    // In native units the line runs from x = 17480000 to 17480100 at one y, so neighbours are
    // exactly 1 apart and the line has no height.
    for (int i = 0; i <= 100; ++i) line.push_back({1748000 + 0.1 * i, 5428000});
    b.Shape({line});
    b.Shape({{{1800000, 5428000}, {1800100, 5428100}}});
    b.Write(Dir / "lines.shp");
    // The layer box is handed in by the caller. It is 520000 decimetres wide and 1000 high,
    // figures that decide below when the whole layer shrinks to a single polygon.
    const TRect layer{17480000, 54281000, 18000000, 54280000};
    const TRect west{17470000, 54290000, 17500000, 54270000};

    // At one pixel per decimetre every point stays; only record 1 is in view.
    ASSERT_EQ(C->LoadShapes(Dir / "lines.shp", layer, -1, false, NZTM(), 1.0, west), 2);
    auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].Points.size(), 101u);
    // At a pixel per 2.5 decimetres points closer than that to the last kept go.
    ASSERT_EQ(C->LoadShapes(Dir / "lines.shp", layer, -1, false, NZTM(), 0.4, west), 2);
    objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    // A pixel is 2.5 decimetres, so a step of 2 is dropped and one of 3 kept: points 0, 3, 6 up to
    // 99 make 34. Point 100 is just 1 from the last kept but stays as the end of the line, giving
    // 35.
    EXPECT_EQ(objects[0].Points.size(), 35u);
    EXPECT_EQ(objects[0].Points.front(), (TPoint{17480000, 54280000})) << "the first point stays";
    EXPECT_EQ(objects[0].Points.back(), (TPoint{17480100, 54280000})) << "the last point stays";
    // A record no bigger than 2 pixels becomes its box, record pair (n, 0).
    ASSERT_EQ(C->LoadShapes(Dir / "lines.shp", layer, -1, false, NZTM(), 0.01, west), 2);
    objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    // The box runs left top, right top, right bottom, left bottom. The line has no height, so top
    // and bottom coincide and the corners pair up.
    EXPECT_EQ(objects[0].Points, (std::vector<TPoint>{{17480000, 54280000}, {17480100, 54280000},
                                                       {17480100, 54280000}, {17480000, 54280000}}));
    EXPECT_TRUE(objects[0].HasPair);
    EXPECT_EQ(objects[0].Record, 1);
    EXPECT_EQ(objects[0].Part, 0);
    // A whole layer no bigger than 2 pixels is one polygon of its corners, no pair.
    ASSERT_EQ(C->LoadShapes(Dir / "lines.shp", layer, -1, false, NZTM(), 1e-6, west), 2);
    objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].Kind, 1);
    EXPECT_EQ(objects[0].Points, (std::vector<TPoint>{{17480000, 54281000}, {18000000, 54281000},
                                                       {18000000, 54280000}, {17480000, 54280000}}));
    EXPECT_FALSE(objects[0].HasPair);
    // A layer outside the view: an empty block of 32 bytes.
    ASSERT_EQ(C->LoadShapes(Dir / "lines.shp", layer, -1, false, NZTM(), 1.0, {0, 100, 100, 0}), 2);
    // An empty result is still a readable block, so callers can ask it for its object count
    // without a special case.
    EXPECT_EQ(C->GetResultSize(), 32u);
    EXPECT_EQ(GetMapObjectCount(C->GetResultBlock()), 0);
    // Points: inside the view, edges included.
    SHPBuilder p(1);
    // The second point lies exactly on the view's right top corner (17500000, 54290000) and has to
    // be kept; the third, at x = 17600000, is outside.
    p.Point(1748000, 5428000).Point(1750000, 5429000).Point(1760000, 5428000);
    p.Write(Dir / "points.shp");
    ASSERT_EQ(C->LoadShapes(Dir / "points.shp", layer, -1, false, NZTM(), 1.0, west), 2);
    objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].Points, (std::vector<TPoint>{{17480000, 54280000}, {17500000, 54290000}}));
}

TEST_F(Converter, DamagedFilesGiveAReadErrorAndNoCrash) {
    const std::vector<XY> ring{{1748000, 5428000}, {1749000, 5428000}, {1749000, 5429000}, {1748000, 5428000}};
    // Each record has 8 bytes of header and 112 of content, so the file is 340 bytes long. Every
    // row below damages a fresh copy of these bytes, which keeps the cases independent.
    const auto good = SHPBuilder(5).Shape({ring}).Shape({ring}).Bytes();
    // Offsets inside the first record's content (record header at 100).
    const size_t content = 108, numParts = content + 36, numPoints = content + 40, part0 = content + 44;
    struct Row {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Fields within the content are little-endian and the length in a record header is big-endian,
    // hence two setters. Using the wrong one would store a different number and test another kind
    // of damage.
    const auto setInt = [](std::vector<uint8_t>& b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    };
    const auto setBig = [](std::vector<uint8_t>& b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * (3 - i)));
    };
    // Offset 104 holds the first record's content length, counted in 16-bit words: a length of 2
    // is 4 bytes, room for the shape type and nothing more. The point count of 0x7FFFFFFF also
    // tries the size arithmetic, since 16 bytes for each point go far beyond 32 bits.
    const Row rows[] = {
        {"cut in the middle of the second record", [](auto& b) { b.resize(b.size() - 30); }},
        {"content length beyond the file", [&](auto& b) { setBig(b, 104, 1000000); }},
        {"negative content length", [&](auto& b) { setBig(b, 104, -4); }},
        {"content too short for a polygon", [&](auto& b) { setBig(b, 104, 2); }},
        {"negative part count", [&](auto& b) { setInt(b, numParts, -1); }},
        {"point count beyond the record", [&](auto& b) { setInt(b, numPoints, 0x7FFFFFFF); }},
        {"part start beyond the points", [&](auto& b) { setInt(b, part0, 99); }},
        {"part start negative", [&](auto& b) { setInt(b, part0, -5); }},
        {"a record of another shape type", [&](auto& b) { setInt(b, content, 3); }},
    };
    for (const Row& r : rows) {
        auto bytes = good;
        r.damage(bytes);
        SHPBuilder::WriteBytes(Dir / "damaged.shp", bytes);
        EXPECT_EQ(LoadAll(Dir / "damaged.shp"), 0) << r.what;
        EXPECT_NE(C->GetLoadError(), "") << r.what;
        // Damage throws away the whole result, not just the bad record: in the first row record 1
        // is intact, yet no object is returned. The block itself must still be readable after the
        // failure.
        EXPECT_EQ(GetMapObjectCount(C->GetResultBlock()), 0) << r.what;
        TRect bounds;
        C->GetShapeBounds(Dir / "damaged.shp", 1, bounds, NZTM()); // answers, never crashes
    }
    // A file that ends cleanly after a whole record is no damage.
    SHPBuilder::WriteBytes(Dir / "good.shp", good);
    // The undamaged bytes load, so the failures above come from the damage and not from the way
    // the file was built. The empty message also shows that a good load clears the error of the
    // one before.
    EXPECT_EQ(LoadAll(Dir / "good.shp"), 2);
    EXPECT_EQ(C->GetLoadError(), "");
    // A missing file gives 0 here, the same result as damage, so the message is what tells the two
    // apart. VerifySHPFile answers 1 for it.
    EXPECT_EQ(LoadAll(Dir / "nothing_here.shp"), 0);
    EXPECT_EQ(C->GetLoadError(), "Unable to open source file");
}

// The import's record count (what it tells of the shapes left out past
// the object limit) walks the record headers: a length that would stand
// still or walk back, or run past the end, ends the count there.
TEST_F(Converter, CountingRecordsEndsAtALengthThatDoesNotMoveOn) {
    const std::vector<XY> ring{{1748000, 5428000}, {1749000, 5428000}, {1749000, 5429000}, {1748000, 5428000}};
    // The records start at 100, 220 and 340 and the file ends at 460.
    const auto good = SHPBuilder(5).Shape({ring}).Shape({ring}).Shape({ring}).Bytes();
    // Each record: 8 bytes of header, 112 of content; the second's length at 224.
    const auto setBig = [](std::vector<uint8_t>& b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(uint32_t(v) >> (8 * (3 - i)));
    };
    struct Row {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int64_t count;
    };
    // The step to the next record is 8 bytes plus twice the length, so -4 gives a step of 0 and
    // would loop for ever. A length of 0 does move on by 8 bytes, but a record without content is
    // not counted either. The largest length doubles to 4294967294, which needs 64-bit arithmetic.
    // The last row leaves 430 bytes, which cuts the third record and keeps the first two.
    const Row rows[] = {
        {"whole", [](auto&) {}, 3},
        {"the second's length -4", [&](auto& b) { setBig(b, 224, -4); }, 1},
        {"the second's length -8 (a step of none)", [&](auto& b) { setBig(b, 224, -8); }, 1},
        {"the second's length 0", [&](auto& b) { setBig(b, 224, 0); }, 1},
        {"the second's length past the end", [&](auto& b) { setBig(b, 224, 1000000); }, 1},
        {"the largest length", [&](auto& b) { setBig(b, 224, 0x7FFFFFFF); }, 1},
        {"the first's length -4", [&](auto& b) { setBig(b, 104, -4); }, 0},
        {"cut inside the third", [](auto& b) { b.resize(b.size() - 30); }, 2},
    };
    for (const Row& r : rows) {
        auto bytes = good;
        r.damage(bytes);
        SHPBuilder::WriteBytes(Dir / "count.shp", bytes);
        EXPECT_EQ(CountSHPRecords(Dir / "count.shp"), r.count) << r.what;
    }
    // A file that cannot be opened counts as having no records; the count alone does not tell it
    // from an empty one.
    EXPECT_EQ(CountSHPRecords(Dir / "nothing_here.shp"), 0);
}

// Request 0 only asks for an existing instance and gives null when there is none, 1 makes one, and
// 3 is refused with an exception. The release at the start is needed for the null check, and the
// one at the end leaves no instance to later tests.
TEST(ConverterInstance, AccessRequests) {
    TB8ControlerSHPConverter::ReleaseInstance();
    EXPECT_EQ(TB8ControlerSHPConverter::AccessInstance(0), nullptr);
    TB8ControlerSHPConverter* c = TB8ControlerSHPConverter::AccessInstance(1);
    EXPECT_EQ(TB8ControlerSHPConverter::Instance(), c);
    EXPECT_THROW(TB8ControlerSHPConverter::AccessInstance(3), std::exception);
    TB8ControlerSHPConverter::ReleaseInstance();
}

// A shapefile exported under a name beyond ASCII: its four files are made
// under the name's UTF-8 spelling, and the shapes and the table read again
// under the program's name.
TEST_F(Converter, AnAccentedNameIsExportedInUtf8AndReadsAgain) {
    // Both points are whole metres in decimetre units, so they pass through the file's metre
    // values and back without rounding and can be compared exactly at the end.
    const std::vector<TPoint> line{{17500000, 54300000}, {17510000, 54310000}};
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Lines");
    const TQMOBlock block = testsupport::ObjectsBlock({{mokPolyline, line}});
    layer->SetMapData(int32_t(block.size()), block.data());
    TB8SHPExportChoice choice;
    choice.Target = Dir / (testsupport::kAccentedName + ".shp");
    // The layer holds just a polyline, so the export is set to lines.
    choice.Polygons = false;
    std::vector<std::string> errors;
    EXPECT_EQ(WriteSHPExport(layer.get(), choice, errors), 1);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
    std::set<std::string> expected;
    for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".prj"}) expected.insert(testsupport::kAccentedNative + ext);
    // The folder's names are compared as a complete set, so a work file, second name or record
    // left behind by the export would fail the test as surely as a missing file.
    EXPECT_EQ(testsupport::NativeNames(Dir.Path), expected);
    std::string error;
    // The reading side gets the name as the program spells it, not the native spelling checked
    // above, so opening has to make the same conversion as the export did.
    ASSERT_EQ(Verify(choice.Target, NZTM(), error), 2) << error;
    ASSERT_EQ(LoadAll(choice.Target), 2) << C->GetLoadError();
    const auto objects = Objects();
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].Points, line);
    TQDbfTable table;
    ASSERT_TRUE(table.Open(Dir / (testsupport::kAccentedName + ".dbf"), error)) << error;
    // One row for the one exported polyline keeps table and shapes in step.
    EXPECT_EQ(table.GetRecordCount(), 1);
}
