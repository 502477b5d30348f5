// The GPX writer: its lines for each kind of source as golden files, the
// files read back by gpsbabel, ogrinfo and xmllint, and numbers written with
// "." under both decimal separators.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <regex>
#include <sstream>

#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "exchange/gpx/B8GPXReader.h"
#include "exchange/gpx/B8GPXWriter.h"
#include "exchange/gpx/tests/support/GpxFixtures.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/base/tests/support/DecimalSeparator.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "exchange/tests/support/WebMapPlaces.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/modules/QMOProxy.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "platform/core/tests/support/NativeNames.h"

using namespace testsupport;

using testsupport::ReadText;

namespace {

// The three positions that the shapes and GPS cases of this file share, held in the program's
// native units. CasesMatchTheirGoldenFilesAndTheToolsReadThem repeats the latitudes and longitudes
// as plain numbers, so a place changed here must be changed there and in the golden files too.
const TPoint kA = Native(-41.2865, 174.7762);
const TPoint kB = Native(-41.29, 174.78);
const TPoint kC = Native(-41.30, 174.79);

// A user layer with closed, open and point objects plus a full set of styles. With default
// settings kind 1 becomes a track of 3 points, kind 2 a route of 2, and kind 3 a waypoint for each
// of its 2 points; one of the two kind 5 objects adds the third waypoint that the first golden
// case counts.
std::unique_ptr<TB8UserQMO> StyledCollection()
{
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Shapes");
    const TQMOBlock block = UserBlock({
        {1, {kA, kB, kC}, "", 0},
        {2, {kA, kB}, "", 0},
        {3, {kB, kC}, "", 0},
        {5, {kC}, "Hut & <Camp> \xE9", 3},
        {5, {kA}, "plain text", 0},
    });
    layer->SetMapData(int32_t(block.size()), block.data());
    // The style values are picked so that their written form can be told apart: colours have the
    // low byte first, so 0x0000FF is red and comes out as FF0000, and opacity 128 is 128 / 255 =
    // 0.502, written 0.50.
    layer->SetLineColor(0x0000FF);
    layer->SetLineWidth(3);
    layer->SetLineStyleIndex(3);
    layer->SetOpacity(128);
    layer->SetFillColor(0x00FF00);
    layer->SetFillStyle(4);
    return layer;
}

// Builds a GPS record whose elevation and time count as absent unless given. Time is a day number
// in local time, as DayNumber makes it. Altitude is narrowed to float, so the cases use values a
// float holds exactly, such as 12.5 and -3.25, to keep rounding noise out of the golden files.
TB8GpsPointRecord GpxPoint(double latitude, double longitude, double elevation = kGpsNoValue, double time = kGpsNoValue,
                      int32_t icon = 1)
{
    TB8GpsPointRecord r;
    r.Latitude = latitude;
    r.Longitude = longitude;
    r.Altitude = float(elevation);
    r.Time = time;
    r.Icon = icon;
    return r;
}

// Puts the lines into one string for searching. The line ends keep a search from matching across
// two neighbouring lines.
std::string Joined(const TQStringList& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// One source with its settings and the counts the tools should report. Make builds a new item at
// each call, so no case sees changes made by another test. The entries are filled by position, so
// the order of the fields matters.
struct GoldenCase {
    const char* Name;
    std::function<std::unique_ptr<TQCItem>()> Make;
    std::function<void(TB8GPXExportSettings&)> Settings;
    // gpsbabel's counts of waypoints, route points and track points, and
    // ogrinfo's features of the waypoints, routes and tracks layers.
    int Waypoints, RoutePoints, TrackPoints;
    int OgrWaypoints, OgrRoutes, OgrTracks;
};

// Symbol names handed to the converter by pointer; being at namespace scope, the list outlives
// every converter the tests create.
const TQStringList kSymbols = {"Flag", "Camp", "Hut"};

// The order is part of the contract: other tests take the track as entry 2 and the GPS folder as
// entry 3, so new cases belong at the end.
std::vector<GoldenCase> GoldenCases()
{
    return {
        {"collection_defaults", [] { return std::unique_ptr<TQCItem>(StyledCollection()); },
         [](TB8GPXExportSettings&) {}, 3, 2, 3, 3, 1, 1},
        {"collection_extensions", [] { return std::unique_ptr<TQCItem>(StyledCollection()); },
         [](TB8GPXExportSettings& s) {
             // Polygons and polylines are invisible to gpsbabel and ogrinfo as routes or tracks,
             // which is why this case expects just the 2 track points of the kind 3 object, and no
             // waypoints once kind 5 is switched off.
             s.SetExportType(1, getPolygons);
             s.SetExportType(2, getPolylines);
             s.SetExportType(3, getTracks);
             s.SetExportType(5, getNotExported);
         },
         0, 0, 2, 0, 0, 1},
        {"gps_track",
         [] {
             auto node = NewItem<TB8GpsQMOProxy>(nullptr, -1, "Track");
             node->AddPoint(GpxPoint(-41.2865, 174.7762), "", false);
             node->AddPoint(GpxPoint(-41.29, 174.78), "", false);
             node->AddPoint(GpxPoint(-41.30, 174.79), "", false);
             node->SetDataKind(gdkTrack);
             return std::unique_ptr<TQCItem>(std::move(node));
         },
         [](TB8GPXExportSettings&) {}, 0, 0, 3, 0, 0, 1},
        {"gps_folder",
         [] {
             auto folder = NewItem<TB8GpsQMOProxyFolder>(nullptr, -1, "GPS");
             // The folder makes the child itself and hands back a general pointer. The unchecked
             // cast holds because the class asked for is the class cast to.
             auto* wpts = static_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
             // This waypoint carries markup characters, a non-ASCII letter, an elevation and a
             // time together. 22:30:05 on 14 December is summer time, 13 hours ahead, so the file
             // must say 09:30:05Z.
             wpts->AddPoint(GpxPoint(-41.2865, 174.7762, 12.5, DayNumber(2026, 12, 14, 22, 30, 5), 2), "A & B < \xE9",
                            false);
             // The bare counterpart: no name, elevation or time, and icon 9, which lies beyond the
             // three names in kSymbols.
             wpts->AddPoint(GpxPoint(-41.29, 174.78, kGpsNoValue, kGpsNoValue, 9), "", false);
             wpts->SetDataKind(gdkWaypoints);
             auto* route = static_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
             // Winter (+12:00) and summer (+13:00) local times.
             route->AddPoint(GpxPoint(-41.29, 174.78, -3.25, DayNumber(2026, 7, 1, 12, 0, 0.5)), "", false);
             // Noon on 1 December in summer time is 23:00 UTC on 30 November, so this point also
             // crosses a month boundary. The July point before it, at +12:00, stays on its own
             // date at midnight UTC.
             route->AddPoint(GpxPoint(-41.30, 174.79, 1000, DayNumber(2026, 12, 1, 12, 0, 0)), "", false);
             route->SetDataKind(gdkRoute);
             return std::unique_ptr<TQCItem>(std::move(folder));
         },
         [](TB8GPXExportSettings&) {}, 2, 2, 0, 2, 1, 0},
    };
}

// Gives the tests New Zealand time and a scratch folder. Both are in place before the test body
// starts, which matters because the time zone decides the UTC times that the golden files hold.
class GPXWriter : public ::testing::Test {
protected:
    // Items made in a test body are already destroyed when this runs, while the zone and the
    // folder still exist. The shared instances are released so that settings such as SymbolNames
    // do not carry over to the next test.
    void TearDown() override
    {
        TB8ControlerGPXConverter::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    NewZealandTime Zone;
    ScratchFolder Dir;
};

// The lines of each case equal its golden file (BRAKON_UPDATE_GOLDEN=1
// writes them anew), and the tools read the file: xmllint finds it
// well-formed, gpsbabel and ogrinfo count its points and features, and
// gpsbabel's positions are those written.
TEST_F(GPXWriter, CasesMatchTheirGoldenFilesAndTheToolsReadThem)
{
    // A missing tool fails the test instead of skipping it, so a machine without the tools cannot
    // report success.
    ASSERT_TRUE(ToolFound("gpsbabel") && ToolFound("ogrinfo") && ToolFound("xmllint"))
        << "install gpsbabel, gdal-bin and libxml2-utils";
    auto* converter = TB8ControlerGPXConverter::Instance();
    converter->SymbolNames = &kSymbols;
    for (const GoldenCase& c : GoldenCases()) {
        SCOPED_TRACE(c.Name);
        auto item = c.Make();
        TB8GPXExportSettings settings;
        c.Settings(settings);
        settings.FileName = Dir / (std::string(c.Name) + ".gpx");
        std::string errorText;
        ASSERT_TRUE(converter->WriteGPXFile(item.get(), settings, errorText)) << errorText;
        const std::string written = ReadText(settings.FileName);
        const std::string golden = std::string(BRAKON_SOURCE_DIR) + "/exchange/gpx/tests/golden/" + c.Name + ".gpx";
        // In update mode the file is rewritten before the comparison, which then has nothing left
        // to catch; the changed golden files must be read by eye. The temporary stream closes at
        // the end of this statement, so ReadText below sees the complete text. Binary mode keeps
        // the line ends as written.
        if (std::getenv("BRAKON_UPDATE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << written;
        EXPECT_EQ(written, ReadText(golden));

        int status = -1;
        RunTool("xmllint --noout '" + settings.FileName + "'", &status);
        EXPECT_EQ(status, 0);
        // Runs gpsbabel for one sort of data and returns its CSV rows. Data rows start with a
        // running number, so testing for a leading digit drops the header. EXPECT is used because
        // ASSERT returns without a value and cannot stand in a lambda that returns rows.
        auto babel = [&](const char* what) {
            int rc = -1;
            const std::string out =
                RunTool(std::string("gpsbabel ") + what + " -i gpx -f '" + settings.FileName + "' -o unicsv -F -", &rc);
            EXPECT_EQ(rc, 0) << what;
            std::vector<std::string> rows;
            std::istringstream in(out);
            for (std::string line; std::getline(in, line);)
                if (!line.empty() && line[0] >= '0' && line[0] <= '9')
                    rows.push_back(line);
            return rows;
        };
        const auto waypoints = babel("-w");
        const auto routes = babel("-r");
        const auto tracks = babel("-t");
        EXPECT_EQ(int(waypoints.size()), c.Waypoints);
        EXPECT_EQ(int(routes.size()), c.RoutePoints);
        EXPECT_EQ(int(tracks.size()), c.TrackPoints);
        // The first point of every source lies at A, B or C.
        for (const auto* rows : {&waypoints, &routes, &tracks}) {
            for (const std::string& row : *rows) {
                double lat = 0, lon = 0;
                ASSERT_EQ(std::sscanf(row.c_str(), "%*d,%lf,%lf", &lat, &lon), 2) << row;
                // The slack of 2e-6 degrees, about 0.2 m north to south, absorbs rounding to
                // native units and in the printed numbers. A row may match whichever of the three
                // places it likes; which point goes where is settled by the golden comparison
                // above.
                const bool known = (std::abs(lat + 41.2865) < 2e-6 && std::abs(lon - 174.7762) < 2e-6) ||
                                   (std::abs(lat + 41.29) < 2e-6 && std::abs(lon - 174.78) < 2e-6) ||
                                   (std::abs(lat + 41.30) < 2e-6 && std::abs(lon - 174.79) < 2e-6);
                EXPECT_TRUE(known) << row;
            }
        }
        const std::string ogr = RunTool("ogrinfo -ro -so -al '" + settings.FileName + "'", &status);
        EXPECT_EQ(status, 0);
        auto features = [&ogr](const std::string& layer) {
            // The newline after the name keeps a longer layer name from matching. The skip over
            // whole lines is lazy so that it stops at this layer's own count; a greedy one would
            // run on to the last layer's. A layer that is not listed gives -1, so an expected 0
            // still requires the layer to be there.
            const std::regex pattern("Layer name: " + layer + "\\n(?:[^\\n]*\\n)*?Feature Count: (\\d+)");
            std::smatch m;
            return std::regex_search(ogr, m, pattern) ? std::stoi(m[1]) : -1;
        };
        EXPECT_EQ(features("waypoints"), c.OgrWaypoints);
        EXPECT_EQ(features("routes"), c.OgrRoutes);
        EXPECT_EQ(features("tracks"), c.OgrTracks);
    }
}

// Names with markup characters and a non-ASCII letter come out of gpsbabel
// as they went in (as UTF-8), with the elevation and the UTC time.
TEST_F(GPXWriter, GpsbabelReadsEscapedNamesElevationAndTime)
{
    auto folder = GoldenCases()[3].Make();
    auto* converter = TB8ControlerGPXConverter::Instance();
    TB8GPXExportSettings settings;
    settings.FileName = Dir / "names.gpx";
    ASSERT_TRUE(converter->WriteGPXFile(folder.get(), settings));
    int rc = -1;
    const std::string out = RunTool("gpsbabel -w -i gpx -f '" + settings.FileName + "' -o unicsv -F -", &rc);
    ASSERT_EQ(rc, 0);
    // The elevation is searched together with the name, which ties 12.5 to this waypoint and not
    // to some other row.
    EXPECT_NE(out.find("\"A & B < \xC3\xA9\",12.5"), std::string::npos) << out;
    // gpsbabel runs as a child process and inherits the TZ value the fixture set, so its local
    // time is the 22:30:05 that went in.
    EXPECT_NE(out.find("2026/12/14,22:30:05"), std::string::npos) << out; // gpsbabel shows local time
    EXPECT_NE(ReadText(settings.FileName).find("<time>2026-12-14T09:30:05Z</time>"), std::string::npos);
}

// A failed save is reported; an unsupported source writes nothing.
TEST_F(GPXWriter, FailuresAreReported)
{
    auto* converter = TB8ControlerGPXConverter::Instance();
    auto layer = StyledCollection();
    TB8GPXExportSettings settings;
    // The scratch folder has no subfolder of this name, so the save must fail on the path.
    settings.FileName = Dir / "missing/folder.gpx";
    std::string errorText;
    EXPECT_FALSE(converter->WriteGPXFile(layer.get(), settings, errorText));
    EXPECT_NE(errorText.find("Specified file path does not exist"), std::string::npos) << errorText;
    auto other = NewItem<TB8UserQMOFolder>();
    // This path can be written to, so the failure comes from the kind of source alone. The check
    // below makes sure that no empty file is left behind.
    settings.FileName = Dir / "other.gpx";
    EXPECT_FALSE(converter->WriteGPXFile(other.get(), settings, errorText));
    EXPECT_FALSE(std::filesystem::exists(settings.FileName));
}

// Waypoint, route and folder names holding U+FFFE and U+FFFF make a file
// that xmllint accepts and the program reads back, each such character a
// blank and the letters around it whole.
TEST_F(GPXWriter, NonCharactersInNamesStayWellFormed)
{
    ASSERT_TRUE(ToolFound("xmllint")) << "install libxml2-utils";
    // In the program's text a byte 0x81 introduces a character given as UTF-8. All three strings
    // have that form, so the test shows that the two non-characters are replaced while a real
    // letter held the same way survives.
    const std::string fffe = "\x81\xEF\xBF\xBE", ffff = "\x81\xEF\xBF\xBF", macron = "\x81\xC4\x81";
    auto folder = NewItem<TB8GpsQMOProxyFolder>(nullptr, -1, "GPS" + ffff);
    auto* wpts = static_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    wpts->AddPoint(GpxPoint(-41.2865, 174.7762), "Hut" + fffe + "Whang" + macron + "rei" + ffff, false);
    // A name made of nothing but such characters. No particular reading is asked of it, just that
    // it does not spoil the file.
    wpts->AddPoint(GpxPoint(-41.29, 174.78), ffff + fffe, false);
    wpts->SetDataKind(gdkWaypoints);
    auto* route = static_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    route->SetDisplayName("Route" + fffe + "A");
    route->AddPoint(GpxPoint(-41.29, 174.78), "", false);
    route->AddPoint(GpxPoint(-41.30, 174.79), "", false);
    route->SetDataKind(gdkRoute);

    TB8GPXExportSettings settings;
    settings.FileName = Dir / "noncharacters.gpx";
    std::string errorText;
    auto* converter = TB8ControlerGPXConverter::Instance();
    converter->SymbolNames = nullptr;
    ASSERT_TRUE(converter->WriteGPXFile(folder.get(), settings, errorText)) << errorText;
    int status = -1;
    // The error output is joined in so that a failed check can show what xmllint complained about.
    const std::string lint = RunTool("xmllint --noout '" + settings.FileName + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << lint;

    auto again = NewItem<TB8GpsQMOProxyFolder>();
    ASSERT_TRUE(converter->ReadGPXFile(again.get(), settings.FileName, errorText)) << errorText;
    std::vector<std::string> names;
    // Gathers the display names of the nodes and the names of their points into one list, since
    // the checks ask whether a name came back and not where. A negative NameIndex marks a point
    // without a name.
    for (int i = 0; i < again->GetChildCount(); ++i)
        if (auto* node = dynamic_cast<TB8GpsQMOProxy*>(again->GetChild(i))) {
            names.push_back(node->GetDisplayName());
            for (int p = 0; p < node->GetPointCount(); ++p) {
                TB8GpsPointRecord r;
                if (node->GetPoint(p, r) && r.NameIndex >= 0)
                    names.push_back(node->GetWaypointName(r.NameIndex));
            }
        }
    // The trailing blank stands for the U+FFFF at the end of the name: the replaced character must
    // not be trimmed away in writing or reading.
    EXPECT_NE(std::find(names.begin(), names.end(), "Hut Whang" + macron + "rei "), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Route A"), names.end()) << ::testing::PrintToString(names);
}

// A layer is read in the projection it is kept in: the same places kept in
// NZTM and, after an edit in the Web map, in Web Mercator (the Chathams past
// the wrap line) come out of gpsbabel at their latitude and longitude, on
// either side of 180 degrees, within 0.2 m.
TEST_F(GPXWriter, ALayerKeptInEitherProjectionGoesOutAtItsPlaces)
{
    ASSERT_TRUE(ToolFound("gpsbabel")) << "install gpsbabel";
    const auto& at = WebMapPlaces();
    const WebMapPlace &chathams = at[0], &east = at[1], &whangarei = at[2], &otaki = at[3];
    // The same places go through both projections against one set of expected rows, so a writer
    // that took the layer's numbers for the wrong projection would miss by far more than 0.2 m.
    for (const int kept : {int(mpNZTM), int(mpEPSG3857)}) {
        SCOPED_TRACE(kept == mpNZTM ? "NZTM" : "Web Mercator");
        auto point = [kept](const WebMapPlace& p) { return KeptPoint(kept, p); };
        auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Wharekauri");
        const TQMOBlock block = UserBlock({
            {1, {point(chathams), point(east), point(whangarei)}, "", 0},
            {2, {point(otaki), point(chathams)}, "", 0},
            {3, {point(east), point(otaki)}, "", 0},
            {5, {point(chathams)}, "Waitangi", 2},
        });
        layer->SetMapData(int32_t(block.size()), block.data());
        // Tells the layer which projection the numbers just set are in; the points were already
        // made in it by KeptPoint.
        layer->SetProjection(uint8_t(kept), false);
        TB8GPXExportSettings settings;
        settings.FileName = Dir / (kept == mpNZTM ? "nztm.gpx" : "webmap.gpx");
        std::string errorText;
        ASSERT_TRUE(TB8ControlerGPXConverter::Instance()->WriteGPXFile(layer.get(), settings, errorText))
            << errorText;
        // Rows are compared by index, so order counts: the waypoints list the points of the kind 3
        // object first and the text point after them, as they stand in the block.
        const struct {
            const char* what;
            std::vector<WebMapPlace> places;
        } rows[] = {
            {"-w", {east, otaki, chathams}},
            {"-r", {otaki, chathams}},
            {"-t", {chathams, east, whangarei}},
        };
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            int rc = -1;
            const std::string out = RunTool(std::string("gpsbabel ") + row.what + " -i gpx -f '" + settings.FileName +
                                                "' -o unicsv -F -",
                                            &rc);
            ASSERT_EQ(rc, 0);
            std::vector<std::pair<double, double>> read;
            std::istringstream in(out);
            for (std::string line; std::getline(in, line);) {
                double lat = 0, lon = 0;
                // The header line has no leading number, so the scan fails on it and it is left
                // out without a separate test.
                if (std::sscanf(line.c_str(), "%*d,%lf,%lf", &lat, &lon) == 2) read.push_back({lat, lon});
            }
            ASSERT_EQ(read.size(), row.places.size()) << out;
            for (size_t i = 0; i < read.size(); ++i) {
                SCOPED_TRACE(row.places[i].Name);
                EXPECT_LT(MetresFrom(row.places[i], read[i].first, read[i].second), 0.2) << out;
                // The Chathams lie near 176.5 degrees west but are kept past the wrap line in Web
                // Mercator. A longitude of 183.5 would name the same place, yet it must be folded
                // back to -176.5 before it is written.
                EXPECT_LE(std::abs(read[i].second), 180.0);
            }
        }
    }
}

// A GPX file imported into a layer kept in Web Mercator (edited in the Web
// map) adds its waypoints and track at their places in the layer's numbers,
// on both sides of 180 degrees; the layer's own object stays where it was.
TEST_F(GPXWriter, ImportIntoALayerKeptInWebMercatorLandsAtThePlaces)
{
    ProductProjection();
    const auto& places = WebMapPlaces();
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"test\" "
                       "xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    // Nine decimals of a degree are about a tenth of a millimetre, so the text adds nothing
    // noticeable to the 0.2 m allowed below.
    for (const auto& p : places)
        text += "<wpt lat=\"" + FormatGPXNumber(p.Latitude, 9) + "\" lon=\"" + FormatGPXNumber(p.Longitude, 9) +
                "\"><name>" + p.Name + "</name></wpt>\n";
    text += "<trk><trkseg>\n";
    for (const auto& p : places)
        text += "<trkpt lat=\"" + FormatGPXNumber(p.Latitude, 9) + "\" lon=\"" + FormatGPXNumber(p.Longitude, 9) +
                "\"/>\n";
    text += "</trkseg></trk></gpx>\n";
    auto layer = NewItem<TB8UserQMO>(nullptr, -1, "Wharekauri");
    const TPoint own = KeptPoint(mpEPSG3857, places[3]);
    const TQMOBlock block = UserBlock({{3, {own}, "", 0}});
    layer->SetMapData(int32_t(block.size()), block.data());
    layer->SetProjection(mpEPSG3857, false);
    TB8GPXImportState state;
    state.Target = layer.get();
    state.TargetMode = GetGPXTargetMode(layer.get());
    state.TrackKind = 2;
    std::string errorText;
    ASSERT_TRUE(ReadGPXData(state, text.data(), text.size(), errorText)) << errorText;
    // The import must convert the new points to the layer's projection, not move the layer to
    // another one.
    EXPECT_EQ(KeptProjectionOf(layer.get()), mpEPSG3857);
    int32_t size = 0;
    const uint8_t* b = layer->GetMapData(size);
    const auto objects = BlockObjects(b, b ? GetMapDataBlockSize(b) : 0);
    ASSERT_GE(objects.size(), 3u);
    // The layer's own object is compared exactly: it must still come first and must not have been
    // converted there and back.
    EXPECT_EQ(objects[0].Points, std::vector<TPoint>{own});
    // Counts points, not objects, so the result does not depend on how the import groups them.
    // Each place was written once as a waypoint and once as a track point, hence twice the number
    // of places.
    size_t found = 0;
    for (size_t i = 1; i < objects.size(); ++i)
        for (TPoint p : objects[i].Points) {
            double lat = 0, lon = 0;
            ASSERT_TRUE(NativeToLatLong(mpEPSG3857, p, lat, lon));
            // Looks for the closest of the known places, starting from a distance larger than any
            // on Earth.
            double nearest = 1e9;
            for (const auto& place : places) nearest = std::min(nearest, MetresFrom(place, lat, lon));
            EXPECT_LT(nearest, 0.2) << i;
            ++found;
        }
    EXPECT_EQ(found, 2 * places.size());
    delete TQControlerMapDataProjection::AccessInstance(0);
}

// The second argument matters for kind 5: with true it reads its own entry, with false the entry
// of kind 6. That is why setting kind 6 to 0 shows up below as the false answer for kind 5, while
// 128 + 5 = 133 lands on 5 and changes the true answer to 4.
TEST(GPXExportSettings, DefaultsAndKindFive)
{
    TB8GPXExportSettings s;
    const uint8_t expected[12] = {5, 2, 1, 0, 5, 2, 5, 5, 5, 5, 5, 5};
    for (int kind = 0; kind < 12; ++kind)
        EXPECT_EQ(s.GetExportType(kind, true), expected[kind]) << kind;
    s.SetExportType(6, 0);
    s.SetExportType(128 + 5, 4); // kinds are taken modulo 128
    EXPECT_EQ(s.GetExportType(5, true), 4);
    EXPECT_EQ(s.GetExportType(5, false), 0);
}

TEST(GPXTexts, EscapingColoursAndNumbers)
{
    // Pairs of program text and escaped UTF-8. Single bytes follow the Windows code page, so 0x80
    // is the euro sign, and a control character becomes a blank. The literal split before "b" is
    // needed, because a hex escape would otherwise take that letter as another digit.
    const std::pair<std::string, std::string> texts[] = {
        {"A & B", "A &amp; B"}, {"<x>", "&lt;x&gt;"}, {"\"'", "&quot;&apos;"}, {"caf\xE9", "caf\xC3\xA9"},
        {"\x80", "\xE2\x82\xAC"}, {"a\x01z", "a z"}, {"", ""},
        // U+FFFE and U+FFFF are held like letters but are no XML; U+FFFD is
        {"a\x81\xEF\xBF\xBE" "b\x81\xEF\xBF\xBF", "a b "}, {"\x81\xEF\xBF\xBD\x81\xC4\x81", "\xEF\xBF\xBD\xC4\x81"},
    };
    for (const auto& [in, out] : texts)
        EXPECT_EQ(EscapeGPXText(in), out) << in;
    // The colour value holds red in its lowest byte, so 0x123456 is written from the low end up:
    // 56, 34, 12.
    EXPECT_EQ(FormatGPXColor(0x00123456), "563412");
    EXPECT_EQ(FormatGPXColor(0x000000FF), "FF0000");
    EXPECT_EQ(FormatGPXNumber(-41.2865, 9), "-41.286500000");
    // 0.125 is exact in binary, so this is a true tie and not a value that was already slightly
    // low.
    EXPECT_EQ(FormatGPXNumber(0.125, 2), "0.12"); // a tie rounds to even
    EXPECT_EQ(FormatGPXNumber(255 / 255.0, 2), "1.00");
}

TEST(GPXTexts, LineStylesAndFillPatterns)
{
    // Line style and number of dashes expected. -1 means no dasharray element at all, while 0 for
    // style 9 means one that is present but holds no dash.
    const std::pair<int, int> dashes[] = {{0, -1}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, -1}, {8, -1}, {9, 0}};
    for (const auto& [style, count] : dashes) {
        TB8GPXStyle s;
        s.LineStyle = style;
        TQStringList lines;
        WriteGPXLineStyle(lines, s, false);
        const std::string text = Joined(lines);
        EXPECT_EQ(text.find("<dasharray>") != std::string::npos, count >= 0) << style;
        size_t n = 0;
        // The blank after "dash" keeps the search from counting the dasharray element itself.
        for (size_t at = text.find("<dash "); at != std::string::npos; at = text.find("<dash ", at + 1))
            ++n;
        EXPECT_EQ(int(n), std::max(count, 0)) << style;
    }
    const std::pair<int, const char*> patterns[] = {{0, "Solid"},     {1, "Clear"}, {4, "FDiagonal"},
                                                    {7, "DiagCross"}, {8, "Solid"}, {-1, "Solid"}};
    for (const auto& [style, name] : patterns) {
        TB8GPXStyle s;
        s.FillStyle = style;
        TQStringList lines;
        WriteGPXFillStyle(lines, s);
        // The check relies on the pattern being the fourth line written. Styles 8 and -1 lie
        // outside the known patterns and fall back to Solid.
        EXPECT_EQ(lines[3], std::string("<pattern>") + name + "</pattern>") << style;
    }
}

// Coordinates, widths, opacities and elevations use "." whatever the
// regional separator.
class GPXWriterSeparator : public DecimalSeparatorTest {};

TEST_P(GPXWriterSeparator, NumbersAlwaysUseAFullStop)
{
    // This fixture does not derive from GPXWriter, so the test sets the time zone for itself.
    NewZealandTime zone;
    auto folder = GoldenCases()[3].Make();
    auto layer = StyledCollection();
    TB8GPXExportSettings settings;
    settings.SetExportType(1, getPolygons);
    for (TQCItem* item : {static_cast<TQCItem*>(folder.get()), static_cast<TQCItem*>(layer.get())}) {
        TQStringList lines;
        ASSERT_TRUE(BuildGPXLines(item, settings, nullptr, lines));
        const std::string text = Joined(lines);
        // Forbids commas in the whole output, which works because no name or fixed text in these
        // two sources contains one. A comma added to a name in the cases would make this fail for
        // the wrong reason.
        EXPECT_EQ(text.find(','), std::string::npos);
        EXPECT_NE(text.find("lat=\"-41.2"), std::string::npos);
    }
    TQStringList lines;
    BuildGPXLines(layer.get(), settings, nullptr, lines);
    // 128 / 255 has more digits than are written, so this also shows the rounding to two decimals
    // under both separators.
    EXPECT_NE(Joined(lines).find("<opacity>0.50</opacity>"), std::string::npos);
    EXPECT_NE(Joined(lines).find("<width>3.00</width>"), std::string::npos);
}

INSTANTIATE_DECIMAL_SEPARATORS(GPXWriterSeparator);

// A GPX file under a name beyond ASCII is made under the name's UTF-8
// spelling and reads again under the program's name.
TEST_F(GPXWriter, AnAccentedFileNameIsWrittenInUtf8AndReadsAgain)
{
    auto track = GoldenCases()[2].Make();
    TB8GPXExportSettings settings;
    settings.FileName = Dir / (kAccentedName + ".gpx");
    std::string errorText;
    ASSERT_TRUE(TB8ControlerGPXConverter::Instance()->WriteGPXFile(track.get(), settings, errorText)) << errorText;
    // Compares the whole listing of the scratch folder, so it proves both the spelling on disk and
    // that no second file was left beside it.
    EXPECT_EQ(NativeNames(Dir.Path), std::set<std::string>{kAccentedNative + ".gpx"});
    auto layer = NewItem<TB8UserQMO>();
    TB8GPXImportState state;
    state.Target = layer.get();
    state.TargetMode = GetGPXTargetMode(layer.get());
    state.TrackKind = 2;
    ASSERT_TRUE(ReadGPXDataFile(state, settings.FileName, errorText)) << errorText;
    int32_t size = 0;
    const uint8_t* block = layer->GetMapData(size);
    const auto objects = BlockObjects(block, block ? GetMapDataBlockSize(block) : 0);
    // The three fixes must come back as a single object with its points together, not as one
    // object per point.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0].Points.size(), 3u);
}

} // namespace
