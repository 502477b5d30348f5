// The shapefile and dBASE writers byte for byte against the published
// layout (the records as the byte-level builder lays them out), and the
// export read back by GDAL in every coordinate system.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <algorithm>
#include <map>
#include <memory>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "exchange/shapefiles/QSHPFileWriter.h"
#include "exchange/shapefiles/SHPHeader.h"
#include "exchange/shapefiles/SHPTempFile.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "exchange/shapefiles/tests/support/PolygonLayer.h"
#include "exchange/shapefiles/tests/support/SHPBuilder.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/base/QCaptions.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOAttributeFields.h"
#include "mapdata/trees/B8UserQMO.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::ObjectsBlock;
using testsupport::ScratchFolder;
using testsupport::SHPBuilder;
using testsupport::XY;

using testsupport::ReadBytes;

namespace {

// The index that belongs to a main file: its header with the index length,
// then (offset, length) of each record.
std::vector<uint8_t> IndexOf(const std::vector<uint8_t>& shp) {
    std::vector<uint8_t> shx(shp.begin(), shp.begin() + 100);
    std::vector<uint8_t> entries;
    for (size_t at = 100; at + 8 <= shp.size();) {
        const int32_t words = ReadSHPBigInt32(&shp[at + 4]);
        SHPBuilder::BigInt(entries, int32_t(at / 2));
        SHPBuilder::BigInt(entries, words);
        at += 8 + size_t(words) * 2;
    }
    std::vector<uint8_t> length;
    SHPBuilder::BigInt(length, int32_t((100 + entries.size()) / 2));
    std::copy(length.begin(), length.end(), shx.begin() + 24);
    shx.insert(shx.end(), entries.begin(), entries.end());
    return shx;
}

std::vector<XY> Metres(const std::vector<TPoint>& points) {
    std::vector<XY> out;
    for (const TPoint& p : points) out.push_back({p.X / 10.0, p.Y / 10.0});
    return out;
}

// A clockwise square (y up) and the same square counter-clockwise.
const std::vector<TPoint> kClockwise{{17480000, 54280000}, {17480000, 54290000}, {17490000, 54290000},
                                     {17490000, 54280000}};
const std::vector<TPoint> kCounterClockwise{{17480000, 54280000}, {17490000, 54280000}, {17490000, 54290000},
                                            {17480000, 54290000}};

} // namespace

TEST(SHPWriter, WritesTheRecordsTheFormatDescribes) {
    ScratchFolder dir;
    auto closed = kClockwise;
    closed.push_back(closed.front());
    auto closedReversed = std::vector<TPoint>{kClockwise[0], kClockwise[1], kClockwise[2], kClockwise[3], kClockwise[0]};
    const auto block = ObjectsBlock({{mokPolygon, kCounterClockwise},
                                     {mokPolygon, {{17500000, 54300000}, {17510000, 54300000}}}, // two points: skipped
                                     {mokPolyline, {{17520000, 54320000}}},
                                     {mokPolygon, kClockwise}});
    const auto lineBlock = ObjectsBlock({{mokPolygon, kClockwise},
                                         {mokPolyline, {{17520000, 54320000}}}, // one point: a part of one
                                         {mokPolypoint, {{17530000, 54330000}, {17540000, 54340000}}}});
    struct Row {
        const char* name;
        std::function<void(TQSHPFileWriter&)> write;
        SHPBuilder expected;
    };
    const std::vector<Row> rows = {
        {"closed ring keeps its points", [&](TQSHPFileWriter& w) { EXPECT_TRUE(w.WritePolygon(closed.data(), 5)); },
         SHPBuilder(5).Shape({Metres(closed)})},
        {"open ring is closed", [&](TQSHPFileWriter& w) { EXPECT_TRUE(w.WritePolygon(kClockwise.data(), 4)); },
         SHPBuilder(5).Shape({Metres(closed)})},
        {"counter-clockwise ring is reversed",
         [&](TQSHPFileWriter& w) { EXPECT_TRUE(w.WritePolygon(kCounterClockwise.data(), 4)); },
         SHPBuilder(5).Shape({Metres({kCounterClockwise[0], kCounterClockwise[3], kCounterClockwise[2],
                                      kCounterClockwise[1], kCounterClockwise[0]})})},
        {"first polyline fixes the kind",
         [&](TQSHPFileWriter& w) {
             EXPECT_TRUE(w.WritePolyline(kCounterClockwise.data(), 4));
             EXPECT_FALSE(w.WritePolygon(kClockwise.data(), 4));
             EXPECT_FALSE(w.WritePoint(kClockwise[0]));
             EXPECT_FALSE(w.WriteBlockPolygons(block.data()));
             EXPECT_FALSE(w.WritePolyline(kClockwise.data(), 0));
             EXPECT_TRUE(w.WritePolyline(kClockwise.data(), 1));
         },
         SHPBuilder(3).Shape({Metres(kCounterClockwise)}).Shape({Metres({kClockwise[0]})})},
        {"points", [&](TQSHPFileWriter& w) {
             EXPECT_TRUE(w.WritePoint({17480000, 54280000}));
             EXPECT_FALSE(w.WritePolyline(kClockwise.data(), 4));
             EXPECT_TRUE(w.WritePoint({17490005, 54290005}));
         },
         SHPBuilder(1).Point(1748000, 5428000).Point(1749000.5, 5429000.5)},
        {"block polygons: two-point object skipped, rings clockwise",
         [&](TQSHPFileWriter& w) { EXPECT_TRUE(w.WriteBlockPolygons(block.data())); },
         SHPBuilder(5).Shape({Metres({kCounterClockwise[0], kCounterClockwise[3], kCounterClockwise[2],
                                      kCounterClockwise[1], kCounterClockwise[0]}),
                              Metres(closedReversed)})},
        {"block polylines: one-point part",
         [&](TQSHPFileWriter& w) {
             EXPECT_TRUE(w.WriteBlockPolylines(lineBlock.data()));
             EXPECT_FALSE(w.WriteBlockPolygons(lineBlock.data()));
         },
         SHPBuilder(3).Shape({Metres({{17520000, 54320000}}), Metres({{17530000, 54330000}, {17540000, 54340000}})})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TQSHPFileWriter w;
        std::string error = "x";
        ASSERT_TRUE(w.Open(dir / "out.shp", true, error));
        EXPECT_EQ(error, "");
        row.write(w);
        EXPECT_TRUE(w.Close());
        const auto expected = row.expected.Bytes();
        EXPECT_EQ(ReadBytes(dir / "out.shp"), expected);
        EXPECT_EQ(ReadBytes(dir / "out.shx"), IndexOf(expected));
        EXPECT_EQ(w.GetShapeKind(), 0); // reset after closing
    }
}

TEST(SHPWriter, EmptyExportAndRefusedOpens) {
    ScratchFolder dir;
    TQSHPFileWriter w;
    std::string error;
    EXPECT_FALSE(w.WritePoint({1, 1})); // closed
    ASSERT_TRUE(w.Open(dir / "empty.dbf", false, error)); // the extension is replaced
    EXPECT_FALSE(w.WriteBlockPolygons(ObjectsBlock({{mokPolygon, {{1, 1}, {2, 2}}}}).data()));
    EXPECT_TRUE(w.Close());
    for (const char* name : {"empty.shp", "empty.shx"}) {
        const auto bytes = ReadBytes(dir / name);
        ASSERT_EQ(bytes.size(), 100u) << name;
        EXPECT_TRUE(CheckSHPHeader(bytes.data(), 1000, 100)) << name;
        EXPECT_EQ(ReadSHPInt32(&bytes[32]), 0);
        EXPECT_EQ(ReadSHPDouble(&bytes[36]), 1e101);
        EXPECT_EQ(ReadSHPDouble(&bytes[44]), 1e101);
        EXPECT_EQ(ReadSHPDouble(&bytes[52]), -1e101);
        EXPECT_EQ(ReadSHPDouble(&bytes[60]), -1e101);
    }
    EXPECT_FALSE(w.Open(dir / "empty.shp", false, error));
    EXPECT_EQ(error, "File(s) already exists");
    EXPECT_EQ(ReadBytes(dir / "empty.shp").size(), 100u);
    // A file that cannot be made is named, with the reason.
    std::filesystem::create_directories(dir / "taken.shx");
    const struct {
        std::string target, expected;
    } failures[] = {
        {dir / "missing/folder.shp",
         "Unable to create/open SHP/SHX files (" + dir / "missing/folder.shp" + "): the folder " + dir / "missing/" +
             " does not exist"},
        {dir / "taken.shp", "Unable to create/open SHP/SHX files (" + dir / "taken.shx" + "): a folder has that name"},
    };
    for (const auto& f : failures) {
        EXPECT_FALSE(w.Open(f.target, true, error));
        EXPECT_EQ(error, f.expected);
        EXPECT_FALSE(w.IsOpen());
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "taken.shp"));
}

TEST(DbfWriter, WritesHeaderDescriptorsAndValueTexts) {
    ScratchFolder dir;
    TQDbfIIIWriter table;
    EXPECT_EQ(table.AddField("Memo", dfkMemo, 0, 10), nullptr);
    EXPECT_EQ(table.AddField("Bin", dfkBinary, 0, 10), nullptr);
    struct Row {
        const char* name;
        TQDbfFieldKind kind;
        int decimals, width;
        std::function<void(TQDbfWriterField&)> set;
        std::string text;
    };
    const std::vector<Row> rows = {
        {"WhenDone", dfkDate, 0, 3, [](TQDbfWriterField& f) { f.SetNumber(EncodeDate(2024, 3, 7)); }, "20240307"},
        {"NoDate", dfkDate, 0, 0, [](TQDbfWriterField&) {}, "        "},
        {"Count", dfkNumber, 0, 5, [](TQDbfWriterField& f) { f.SetNumber(123.7); }, "  124"},
        {"Neg", dfkNumber, 0, 5, [](TQDbfWriterField& f) { f.SetNumber(-2.5); }, "   -3"},
        {"Wide", dfkNumber, 0, 99, [](TQDbfWriterField& f) { f.SetNumber(7); }, std::string(17, ' ') + "7"},
        {"Ratio", dfkFloat, 3, 8, [](TQDbfWriterField& f) { f.SetNumber(2.0 / 3); }, "   0.667"},
        {"Cut", dfkFloat, 2, 3, [](TQDbfWriterField& f) { f.SetNumber(1234.5); }, "123"},
        {"Name", dfkText, 0, 4, [](TQDbfWriterField& f) { f.SetText("Caf\xE9 Bar"); }, "Caf\xE9"},
        {"Short", dfkText, 0, 0, [](TQDbfWriterField& f) { f.SetText("ab"); }, "a"},
        {"Yes", dfkLogical, 0, 5, [](TQDbfWriterField& f) { f.SetBoolean(true); }, "T"},
        {"Unset", dfkLogical, 0, 1, [](TQDbfWriterField&) {}, " "},
        {"ALongFieldName", dfkText, 0, 300, [](TQDbfWriterField& f) { f.SetText("x"); }, "x" + std::string(253, ' ')},
    };
    std::string record = " ";
    for (const Row& row : rows) {
        TQDbfWriterField* f = table.AddField(row.name, row.kind, row.decimals, row.width);
        ASSERT_NE(f, nullptr);
        row.set(*f);
        EXPECT_EQ(f->GetValueText(), row.text) << row.name;
        record += row.text;
    }
    ASSERT_TRUE(table.Open(dir / "t.dbf"));
    EXPECT_TRUE(table.WriteRecord());
    table.GetField(2)->SetNumber(5); // a value stays until replaced
    EXPECT_TRUE(table.WriteRecord());
    EXPECT_TRUE(table.Close());
    const auto bytes = ReadBytes(dir / "t.dbf");
    const size_t headerLength = 32 + 32 * rows.size() + 1;
    ASSERT_EQ(bytes.size(), headerLength + 2 * record.size() + 1);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(ReadSHPInt32(&bytes[4]), 2);
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), int(headerLength));
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), int(record.size()));
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 43), std::string("WhenDone\0\0\0", 11));
    EXPECT_EQ(std::string(bytes.begin() + 32 * 12, bytes.begin() + 32 * 12 + 11), std::string("ALongField\0", 11));
    EXPECT_EQ(bytes[32 * 3 + 11], 'N');
    EXPECT_EQ(bytes[32 * 3 + 16], 5);
    EXPECT_EQ(bytes[32 * 6 + 17], 3);
    EXPECT_EQ(bytes[headerLength - 1], 0x0D);
    EXPECT_EQ(std::string(bytes.begin() + long(headerLength), bytes.begin() + long(headerLength + record.size())),
              record);
    EXPECT_EQ(bytes.back(), 0x1A);

    TQDbfIIIWriter missing;
    EXPECT_FALSE(missing.Open(dir / "no/such/t.dbf"));
    EXPECT_FALSE(missing.WriteRecord());
}

// A table without fields still holds one record per WriteRecord: its
// deletion flag, which the header's record length counts.
TEST(DbfWriter, RecordsOfATableWithoutFieldsAreWritten) {
    ScratchFolder dir;
    TQDbfIIIWriter table;
    ASSERT_TRUE(table.Open(dir / "t.dbf"));
    EXPECT_TRUE(table.WriteRecord());
    EXPECT_TRUE(table.WriteRecord());
    EXPECT_TRUE(table.Close());
    const auto bytes = ReadBytes(dir / "t.dbf");
    ASSERT_EQ(bytes.size(), 32u + 1 + 2 + 1);
    EXPECT_EQ(ReadSHPInt32(&bytes[4]), 2);
    EXPECT_EQ(bytes[10] | (bytes[11] << 8), 1);
    EXPECT_EQ(std::string(bytes.begin() + 32, bytes.end()), "\x0D  \x1A");
}

// A field name is the user's text: a control character in it (a carriage
// return first ends the header for every reader) is written as '_', in a
// 1252 table and in a UTF-8 one.
TEST(DbfWriter, ControlCharactersInFieldNamesLeaveATableEveryReaderOpens) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    ScratchFolder dir;
    struct Row {
        const char* name;
        std::string written;  // UTF-8, as read back
    };
    const Row plain[] = {{"\rPE\xFF", "_PE\u00FF"}, {"A\x01" "B", "A_B"}, {"\x1A", "_"}, {"Name", "Name"}};
    const Row held[] = {{"\r\x81\xC4\x81", "_\u0101"}, {"W\x81\xC4\x81hi", "W\u0101hi"}};
    for (const auto& rows : {std::vector<Row>(std::begin(plain), std::end(plain)),
                             std::vector<Row>(std::begin(held), std::end(held))}) {
        const std::string path = dir / (rows.size() == 4 ? "plain.dbf" : "held.dbf");
        TQDbfIIIWriter table;
        for (const Row& row : rows) ASSERT_NE(table.AddField(row.name, dfkText, 0, 8), nullptr);
        ASSERT_TRUE(table.Open(path));
        EXPECT_TRUE(table.WriteRecord());
        ASSERT_TRUE(table.Close());
        TQDbfTable read;
        std::string error;
        ASSERT_TRUE(read.Open(path, error)) << error;
        ASSERT_EQ(read.GetFields().size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(read.GetFields()[i].Name, rows[i].written) << i;  // UTF-8
        // GDAL reads the same fields.
        const std::string info = testsupport::RunTool("ogrinfo -ro -al '" + path + "'");
        EXPECT_NE(info.find(rows.back().written + ": String (8.0)"), std::string::npos) << info;
    }
}

namespace {

// A user collection of two polygons (one counter-clockwise) and a polyline
// with five attribute fields and their values.
std::unique_ptr<TB8UserQMO> SampleLayer() {
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Sample");
    const auto block = ObjectsBlock({{mokPolygon, kCounterClockwise},
                                     {mokPolyline, {{17500000, 54300000}, {17510000, 54310000}}},
                                     {mokPolygon, {{17600000, 54400000}, {17600000, 54410000}, {17620000, 54400000}}}});
    layer->SetMapData(int32_t(block.size()), block.data());
    std::string spec;
    int32_t count = 0;
    BuildFieldSpec({"Name", "Count", "When", "Ok", "Ratio"}, {"Name", "Count", "When", "Ok", "Ratio"},
                   {"C", "N", "D", "L", "F"}, {"20", "8", "8", "1", "12"}, count, spec);
    layer->SetUserFieldDefs(spec);
    layer->SetUserFieldValues("Caf\xE9 & <b>|12|2024-03-07|yes|2.5");
    return layer;
}

// The record's own conversion of a native point, as the writer must give it.
std::pair<double, double> Converted(const TB8ProjectionInfo* r, TPoint p) {
    if (r->Kind == 1) {
        double lat = 0, lon = 0;
        EXPECT_TRUE(r->LatLongFromNative(p, lat, lon));
        return {lon, lat};
    }
    if (r->Kind == 2) {
        TPoint g;
        EXPECT_TRUE(r->GridFromNative(p, g));
        return {g.X / 10.0, g.Y / 10.0};
    }
    return {p.X / 10.0, p.Y / 10.0};
}

} // namespace

TEST(SHPExport, GdalReadsEveryCoordinateSystem) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    REQUIRE_TOOL("cs2cs", "proj-bin");
    ScratchFolder dir;
    auto layer = SampleLayer();
    // Clockwise rings, closed, as the writer lays them out.
    const std::vector<std::vector<TPoint>> rings{
        {kCounterClockwise[0], kCounterClockwise[3], kCounterClockwise[2], kCounterClockwise[1], kCounterClockwise[0]},
        {{17600000, 54400000}, {17600000, 54410000}, {17620000, 54400000}, {17600000, 54400000}}};
    struct Row {
        int index;
        std::string epsg;      // of the ".prj"; empty: none written
        std::string cs2csTo;   // the same system for cs2cs
        double tolerance;      // against cs2cs
        bool swapped;          // cs2cs answers latitude first
    };
    // NZMG and NZGD49 go through the record's own datum shift, which PROJ's
    // grid shift meets to some metres.
    const std::vector<Row> rows = {{0, "EPSG:2193", "EPSG:2193", 1e-6, true},
                                   {3, "EPSG:27200", "EPSG:27200", 10.0, false},
                                   {2, "EPSG:4326", "EPSG:4167", 1e-7, true},
                                   {1, "", "EPSG:4272", 1e-4, true}};
    for (const Row& row : rows) {
        const TB8ProjectionInfo* record = GetProjectionRecord(row.index);
        SCOPED_TRACE(record->ShortName);
        TB8SHPExportChoice choice;
        choice.Target = dir / (std::string("out") + std::to_string(row.index) + ".shp");
        choice.ProjectionIndex = row.index;
        choice.FieldNames = {"NAME", "Count", "When", "Ok", "Ratio", "Other", "Bad"};
        choice.FieldTypes = {"C", "N", "D", "L", "F", "C", "X"};
        choice.FieldLengths = {"10", "3", "0", "0", "0", "5", "5"};
        std::vector<std::string> errors;
        EXPECT_EQ(WriteSHPExport(layer.get(), choice, errors), 2);
        EXPECT_EQ(errors, std::vector<std::string>{"1 object was left out: 1 line. The shapefile holds polygons, the "
                                                   "Export Type chosen, and a shapefile holds one kind of shape."});

        const auto ogr = testsupport::OgrReadAll(choice.Target);
        EXPECT_EQ(ogr.GeometryType, "Polygon");
        EXPECT_EQ(ogr.FeatureCount, 2);
        // GDAL shows a date field as 10 wide and a logical one as text.
        EXPECT_EQ(ogr.Fields, (std::vector<std::string>{"NAME: String (10.0)", "Count: Integer64 (18.0)",
                                                        "When: Date (10.0)", "Ok: String (1.0)",
                                                        "Ratio: Real (20.0)", "Other: String (5.0)"}));
        ASSERT_EQ(ogr.Features.size(), 2u);
        for (size_t f = 0; f < 2; ++f) {
            // The code page file makes GDAL read the 1252 text as such.
            EXPECT_EQ(ogr.Features[f].Values,
                      (std::vector<std::string>{"Caf\xC3\xA9 & <b>", "12", "2024/03/07", "T", "3", "(null)"}));
            const auto numbers = testsupport::NumbersIn(ogr.Features[f].Geometry);
            ASSERT_EQ(numbers.size(), rings[f].size() * 2) << ogr.Features[f].Geometry;
            std::vector<std::pair<double, double>> metres;
            for (size_t p = 0; p < rings[f].size(); ++p) {
                const auto [x, y] = Converted(record, rings[f][p]);
                const double eps = record->Kind == 1 ? 1e-9 : 1e-6;
                EXPECT_NEAR(numbers[2 * p], x, eps);
                EXPECT_NEAR(numbers[2 * p + 1], y, eps);
                metres.push_back({rings[f][p].Y / 10.0, rings[f][p].X / 10.0});
            }
            const auto tool = testsupport::Cs2cs("EPSG:2193", row.cs2csTo, metres);
            ASSERT_EQ(tool.size(), rings[f].size());
            for (size_t p = 0; p < tool.size(); ++p) {
                const double x = row.swapped ? tool[p].second : tool[p].first;
                const double y = row.swapped ? tool[p].first : tool[p].second;
                EXPECT_NEAR(numbers[2 * p], x, row.tolerance);
                EXPECT_NEAR(numbers[2 * p + 1], y, row.tolerance);
            }
        }
        const std::string prj = dir / (std::string("out") + std::to_string(row.index) + ".prj");
        if (row.epsg.empty()) {
            EXPECT_FALSE(std::filesystem::exists(prj));
        } else {
            std::istringstream lines(testsupport::RunTool("gdalsrsinfo -o epsg '" + prj + "'"));
            std::string line, codes;
            while (std::getline(lines, line))
                if (!line.empty()) codes += line + ";";
            EXPECT_EQ(codes, row.epsg + ";");
        }
    }
}

// Without field rows: one "Idx" field with the object index; polylines
// take polypoints too; a table that cannot be made is an error, and no file
// is put in place.
TEST(SHPExport, IndexFieldPolylinesAndAMissingTable) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    ScratchFolder dir;
    auto layer = SampleLayer();
    TB8SHPExportChoice choice;
    choice.Target = dir / "lines.shp";
    choice.Polygons = false;
    std::vector<std::string> errors;
    EXPECT_EQ(WriteSHPExport(layer.get(), choice, errors), 1);
    EXPECT_EQ(errors, std::vector<std::string>{"2 objects were left out: 2 polygons. The shapefile holds lines, the "
                                               "Export Type chosen, and a shapefile holds one kind of shape."});
    auto ogr = testsupport::OgrReadAll(choice.Target);
    EXPECT_EQ(ogr.GeometryType, "Line String");
    EXPECT_EQ(ogr.Fields, std::vector<std::string>{"Idx: Integer64 (18.0)"});
    ASSERT_EQ(ogr.Features.size(), 1u);
    EXPECT_EQ(ogr.Features[0].Values, std::vector<std::string>{"2"});

    // The three files go in place together or not at all.
    std::filesystem::create_directory(dir / "blocked.dbf");
    choice.Target = dir / "blocked.shp";
    errors.clear();
    EXPECT_EQ(WriteSHPExport(layer.get(), choice, errors), 0);
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to create the attribute table " + dir / "blocked.dbf"});
    for (const char* name : {"blocked.shp", "blocked.shx", "blocked.prj"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
}

// A folder: each collection one multi-part record whose area is the sum of
// its parts; "Idx" 0.
TEST(SHPExport, ContainerGivesOneMultiPartRecordPerCollection) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    ScratchFolder dir;
    auto folder = NewItem<TB8UserQMOFolder>(nullptr, -1, "Folder");
    auto* first = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
    auto* second = static_cast<TB8UserQMO*>(folder->AddChildOfClass(&TB8UserQMO::StaticClass()));
    ASSERT_TRUE(first && second);
    // 100 m x 100 m counter-clockwise, 200 m x 100 m clockwise.
    const auto a = ObjectsBlock({{mokPolygon, kCounterClockwise},
                                 {mokPolygon, {{17600000, 54400000}, {17600000, 54401000}, {17602000, 54401000},
                                               {17602000, 54400000}}}});
    first->SetMapData(int32_t(a.size()), a.data());
    const auto b = ObjectsBlock({{mokPolyline, {{17500000, 54300000}, {17510000, 54310000}}}});
    second->SetMapData(int32_t(b.size()), b.data());
    TB8SHPExportChoice choice;
    choice.Target = dir / "folder.shp";
    std::vector<std::string> errors;
    EXPECT_EQ(WriteSHPExport(folder.get(), choice, errors), 1);
    const auto area = testsupport::OgrReadAll(choice.Target, "-dialect SQLite -sql 'SELECT Idx, ST_Area(geometry) AS a, "
                                                            "ST_NumGeometries(geometry) AS n FROM folder'");
    ASSERT_EQ(area.Features.size(), 1u);
    EXPECT_EQ(area.Features[0].Values, (std::vector<std::string>{"0", "1020000", "2"}));
}

namespace {

// Every file of this process stops growing at the given size, as on a full
// disk: a write past it fails (the signal the system would send is ignored
// meanwhile). Files already larger are not touched.
class SHPFileSizeLimit {
public:
    explicit SHPFileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &Saved);
        Handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = Saved;
        limit.rlim_cur = bytes;
        Set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~SHPFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &Saved);
        std::signal(SIGXFSZ, Handler);
    }
    bool Set = false;

private:
    rlimit Saved{};
    void (*Handler)(int) = SIG_DFL;
};

} // namespace

// "Overwrite? Yes", then a write fails on the way (the disk fills) in the
// shapes or only in the table: the files of the earlier export keep every
// byte, and no work file is left beside them.
TEST(SHPExport, AFailedWriteKeepsTheEarlierFiles) {
    struct Row {
        const char* what;
        int polygons, points;
        std::string textWidth; // of the one text field; empty: "Idx" only
        rlim_t limit;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"the shapes fail", 200, 40, "", 64 * 1024, "Unable to write SHP/SHX files (the files already there were kept)"},
        {"only the table fails", 20, 3, "254", 4096, "Unable to write the attribute table "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder dir;
        TB8SHPExportChoice choice;
        choice.Target = dir / "out.shp";
        if (!row.textWidth.empty()) {
            choice.FieldNames = {"NAME"};
            choice.FieldTypes = {"C"};
            choice.FieldLengths = {row.textWidth};
        }
        std::vector<std::string> errors;
        ASSERT_EQ(WriteSHPExport(testsupport::PolygonLayer(1, 3).get(), choice, errors), 1);
        ASSERT_TRUE(errors.empty());
        std::map<std::string, std::vector<uint8_t>> before;
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".prj"}) before[ext] = ReadBytes(dir / (std::string("out") + ext));

        auto layer = testsupport::PolygonLayer(row.polygons, row.points);
        int written = -1;
        {
            SHPFileSizeLimit full(row.limit);
            ASSERT_TRUE(full.Set);
            written = WriteSHPExport(layer.get(), choice, errors);
        }
        EXPECT_EQ(written, 0);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().rfind(row.error, 0), 0u) << errors.back();
        for (const auto& [ext, bytes] : before) EXPECT_EQ(ReadBytes(dir / ("out" + ext)), bytes) << ext;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"out.cpg", "out.dbf", "out.prj", "out.shp", "out.shx"}));

        // Without the limit the same export replaces all four.
        errors.clear();
        EXPECT_EQ(WriteSHPExport(layer.get(), choice, errors), row.polygons);
        EXPECT_TRUE(errors.empty());
        EXPECT_NE(ReadBytes(dir / "out.shp"), before[".shp"]);
    }
}

// A record holds at most 65,535 bytes (its length is 16 bits in the
// header): 258 text fields of 254 characters fit (65,533 bytes), one more
// is refused with a message before any file is touched.
TEST(SHPExport, ATableTooWideForItsRecordLengthIsRefused) {
    struct Row {
        int fields;
        int written;     // shapes; 0 refused
        int32_t recordLength;
    };
    for (const Row& row : std::vector<Row>{{258, 1, 65533}, {259, 0, 0}}) {
        SCOPED_TRACE(row.fields);
        ScratchFolder dir;
        TB8SHPExportChoice choice;
        choice.Target = dir / "wide.shp";
        for (int f = 0; f < row.fields; ++f) {
            choice.FieldNames.push_back("F" + std::to_string(f));
            choice.FieldTypes.push_back("C");
            choice.FieldLengths.push_back("254");
        }
        std::vector<std::string> errors;
        EXPECT_EQ(WriteSHPExport(testsupport::PolygonLayer(1, 3).get(), choice, errors), row.written);
        if (row.written) {
            EXPECT_TRUE(errors.empty());
            const auto table = ReadBytes(dir / "wide.dbf");
            ASSERT_GE(table.size(), 12u);
            EXPECT_EQ(int32_t(table[10] | table[11] << 8), row.recordLength);
            EXPECT_EQ(table.size(), 32u + 32u * size_t(row.fields) + 1 + size_t(row.recordLength) + 1);
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{
                                  "The attribute fields are too wide for a dBASE table: a record would take 65787 "
                                  "bytes, at most 65535 are possible. Remove or shorten some fields."});
            for (const char* name : {"wide.shp", "wide.shx", "wide.dbf", "wide.prj"})
                EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
        }
    }
    // The writer itself never takes the field that would overflow.
    TQDbfIIIWriter table;
    for (int f = 0; f < 258; ++f) ASSERT_NE(table.AddField("F", dfkText, 0, 254), nullptr);
    EXPECT_EQ(table.AddField("G", dfkText, 0, 3), nullptr);
    EXPECT_NE(table.AddField("G", dfkText, 0, 2), nullptr);
}

// One file of the earlier export belongs to another user, in a shared folder
// where only a file's owner may replace it (the sticky bit): that file cannot
// be put in place, so none of the new ones are. The earlier .shp, .shx and
// .dbf stay a whole set, byte for byte, no work file is left, and the message
// that says so is true.
TEST(SHPExport, AFileThatCannotBeReplacedKeepsTheWholeEarlierSet) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a second user: the tests run as the super-user";
    for (const char* others : {".shp", ".shx", ".dbf"}) {
        SCOPED_TRACE(others);
        ScratchFolder dir;
        ASSERT_EQ(::chmod(dir.Path.c_str(), 01777), 0);
        TB8SHPExportChoice choice;
        choice.Target = dir / "out.shp";
        std::vector<std::string> errors;
        {
            testsupport::Unprivileged user;
            ASSERT_EQ(WriteSHPExport(testsupport::PolygonLayer(1, 3).get(), choice, errors), 1);
        }
        ASSERT_TRUE(errors.empty());
        // The one file made again by the super-user, with the same bytes.
        const std::string theirs = dir / (std::string("out") + others);
        const auto bytes = ReadBytes(theirs);
        ASSERT_TRUE(std::filesystem::remove(theirs));
        std::ofstream(theirs, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::map<std::string, std::vector<uint8_t>> before;
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg", ".prj"}) before[ext] = ReadBytes(dir / (std::string("out") + ext));

        int written = -1;
        {
            testsupport::Unprivileged user;
            written = WriteSHPExport(testsupport::PolygonLayer(3, 5).get(), choice, errors);
        }
        EXPECT_EQ(written, 0);
        EXPECT_EQ(errors, std::vector<std::string>{"Unable to put the exported files in place beside " + choice.Target +
                                                   " (the files already there were kept)"});
        for (const auto& [ext, old] : before) EXPECT_EQ(ReadBytes(dir / ("out" + ext)), old) << ext;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"out.cpg", "out.dbf", "out.prj", "out.shp", "out.shx"}));
    }
}

// The set goes in place file by file; when a later one cannot (its work
// file is gone), the ones already placed are taken back and the earlier
// files stand again, each with its bytes, and nothing else is left.
TEST(SHPExport, ASetThatFailsHalfWayInPlaceIsTakenBack) {
    for (int gone = 0; gone < 3; ++gone) {
        SCOPED_TRACE(gone);
        ScratchFolder dir;
        const std::vector<std::string> names = {"out.dbf", "out.shx", "out.shp"};
        for (const std::string& name : names) std::ofstream(dir / name, std::ios::binary) << "old " << name;
        TSHPTempFile files[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(files[i].Create(dir / names[size_t(i)]));
            std::fputs("new", files[i].Stream());
            ASSERT_TRUE(files[i].Finish());
        }
        std::filesystem::remove(files[gone].GetTempName());
        EXPECT_FALSE(TSHPTempFile::CommitAll({&files[0], &files[1], &files[2]}));
        for (TSHPTempFile& f : files) f.Discard();
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"out.dbf", "out.shp", "out.shx"}));
        for (const std::string& name : names) {
            const auto bytes = ReadBytes(dir / name);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old " + name);
        }
    }
}

namespace {
// What each name of the set held after each step of putting it in place.
struct SetWatch {
    std::string Folder;
    std::vector<std::string> Names;
    std::map<std::string, bool> HadOld;
    std::vector<std::string> Faults;
    int Steps = 0;
    static inline SetWatch* Current = nullptr;
    static void Look() {
        SetWatch& w = *Current;
        ++w.Steps;
        for (const std::string& name : w.Names) {
            const std::string path = w.Folder + "/" + name;
            if (!std::filesystem::exists(path)) {
                if (w.HadOld[name]) w.Faults.push_back(name + " missing after step " + std::to_string(w.Steps));
                continue;
            }
            const auto bytes = ReadBytes(path);
            const std::string text(bytes.begin(), bytes.end());
            if (text != "old " + name && text != "new " + name)
                w.Faults.push_back(name + " holds \"" + text + "\" after step " + std::to_string(w.Steps));
        }
    }
};
} // namespace

// Putting a set in place, each name of it holds at every step its earlier
// file or its new one, whole: a crash between two steps never leaves the
// user's file only under a temporary name. Placed whole, and taken back
// when a later file cannot go in place.
TEST(SHPExport, EachNameHoldsItsEarlierOrItsNewFileAtEveryStep) {
    struct Row {
        const char* Case;
        int Gone;       // the work file that vanishes before its turn; -1 none
        bool ShxBefore; // an earlier .shx stands
    };
    for (const Row row : {Row{"placed", -1, true}, Row{"placed, no earlier .shx", -1, false},
                          Row{"taken back at the last", 2, true}, Row{"taken back at the second", 1, false}}) {
        SCOPED_TRACE(row.Case);
        ScratchFolder dir;
        SetWatch watch;
        watch.Folder = dir.Path;
        watch.Names = {"out.dbf", "out.shx", "out.shp"};
        for (const std::string& name : watch.Names) {
            watch.HadOld[name] = row.ShxBefore || name != "out.shx";
            if (watch.HadOld[name]) std::ofstream(dir / name, std::ios::binary) << "old " << name;
        }
        TSHPTempFile files[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(files[i].Create(dir / watch.Names[size_t(i)]));
            std::fputs(("new " + watch.Names[size_t(i)]).c_str(), files[i].Stream());
            ASSERT_TRUE(files[i].Finish());
        }
        if (row.Gone >= 0) std::filesystem::remove(files[row.Gone].GetTempName());
        SetWatch::Current = &watch;
        TSHPTempFile::AfterEachStep = &SetWatch::Look;
        const bool placed = TSHPTempFile::CommitAll({&files[0], &files[1], &files[2]});
        TSHPTempFile::AfterEachStep = nullptr;
        SetWatch::Current = nullptr;
        for (TSHPTempFile& f : files) f.Discard();
        EXPECT_EQ(placed, row.Gone < 0);
        EXPECT_GT(watch.Steps, 2);
        EXPECT_EQ(watch.Faults, std::vector<std::string>{});
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path))
            left.push_back(entry.path().filename().string());
        std::sort(left.begin(), left.end());
        std::vector<std::string> want;
        for (const std::string& name : watch.Names)
            if (placed || watch.HadOld[name]) want.push_back(name);
        std::sort(want.begin(), want.end());
        EXPECT_EQ(left, want);
        for (const std::string& name : want) {
            const auto bytes = ReadBytes(dir / name);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), (placed ? "new " : "old ") + name);
        }
    }
}
