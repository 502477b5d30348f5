// The GPX reader: waypoints, routes and tracks into user layers and GPS
// folders by the import choices, damaged files, our own files read back,
// and GPX 1.0 and 1.1 files that gpsbabel made from NMEA logs.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "exchange/gpx/B8GPXReader.h"
#include "exchange/gpx/tests/support/GpxFixtures.h"
#include "exchange/shapefiles/tests/support/BlockObjects.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/base/tests/support/DecimalSeparator.h"
#include "foundation/objects/QCItem.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

using namespace testsupport;

namespace {

// Gives n waypoints on one meridian, the latitude built as text: i = 0 gives -41.100 and i = 9
// gives -41.109. The 100 keeps three decimals up to i = 899, so a test can work the latitude out
// as 41 + (100 + i) / 1000, negated. The names count from W0.
std::string Waypoints(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "<wpt lat=\"-41." + std::to_string(100 + i) + "\" lon=\"174.5\"><name>W" + std::to_string(i) +
             "</name><sym>Camp</sym></wpt>\n";
    return s;
}

// Writes the segment and point numbers as decimals of the latitude, so segment 1, point 2 lies at
// -41.212. The points differ as long as both numbers stay below 10. With points = 0 the segments
// are written empty, which is how a test gets segments that must make no object.
std::string Track(int segments, int points)
{
    std::string s = "<trk><name>ignored</name>";
    for (int g = 0; g < segments; ++g) {
        s += "<trkseg>";
        for (int i = 0; i < points; ++i)
            s += "<trkpt lat=\"-41.2" + std::to_string(g) + std::to_string(i) + "\" lon=\"174.7\"/>";
        s += "</trkseg>";
    }
    return s + "</trk>\n";
}

std::string Gpx(const std::string& body) { return "<?xml version=\"1.0\"?>\n<gpx>\n" + body + "</gpx>\n"; }

// Each call starts from a fresh import state, so two reads into one target share nothing but the
// target itself. The three numbers are the import choices for waypoints, routes and tracks, in
// that order, which is not the order the elements have in most of the texts here.
bool Read(TQCItem* target, const std::string& text, uint8_t waypoints, uint8_t routes, uint8_t tracks,
          std::string* error = nullptr, const TQStringList* symbols = nullptr)
{
    TB8GPXImportState state;
    state.Target = target;
    // The mode is taken from the target's own class, so the same helper serves shape layers, icon
    // layers, GPS folders and single GPS nodes.
    state.TargetMode = GetGPXTargetMode(target);
    state.WaypointKind = waypoints;
    state.RouteKind = routes;
    state.TrackKind = tracks;
    state.SymbolNames = symbols;
    std::string e;
    const bool ok = ReadGPXData(state, text.data(), text.size(), e);
    // The message is copied whether the read succeeded or not, so a caller's string does not keep
    // the reason of an earlier read.
    if (error)
        *error = e;
    return ok;
}

// Lists the map objects of a layer in block order. The length comes from the block itself, not
// from the size that GetMapData hands out, and a layer without a block counts as length 0, since
// there is no header to read then.
std::vector<ShapeObject> Objects(TQCBaseMO& layer)
{
    int32_t size = 0;
    const uint8_t* b = layer.GetMapData(size);
    return BlockObjects(b, b ? GetMapDataBlockSize(b) : 0);
}

// Keeps one entry for each child, with null where the child is not a GPS node, so the index here
// is the child index and a wrong child shows up as a null entry instead of a shorter list.
std::vector<TB8GpsQMOProxy*> Nodes(TQC& folder)
{
    std::vector<TB8GpsQMOProxy*> out;
    for (int i = 0; i < folder.GetChildCount(); ++i)
        out.push_back(dynamic_cast<TB8GpsQMOProxy*>(folder.GetChild(i)));
    return out;
}

// Waypoints with and without elevation, a named route with named points
// and a named track, as another program writes them (GPX 1.1).
std::string GpxRoundTripInput()
{
    // Points without an elevation follow points that have one: Spring comes after 12.5, Stream
    // after -3, and the second track point after 5. An elevation carried forward by mistake would
    // therefore appear as an extra <ele> in the output. The file holds five of them: 12.5, -3,
    // 100, 5 and 7.25.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
           "<wpt lat=\"-41.1\" lon=\"174.1\"><ele>12.5</ele><name>Hut</name></wpt>\n"
           "<wpt lat=\"-41.2\" lon=\"174.2\"><name>Spring</name></wpt>\n"
           "<wpt lat=\"-41.3\" lon=\"174.3\"><ele>-3</ele><time>2026-12-14T09:30:05Z</time>"
           "<name>Camp &amp; caf\xC3\xA9</name></wpt>\n"
           "<wpt lat=\"-41.35\" lon=\"174.35\"><name>Stream</name></wpt>\n"
           "<rte><name>Ridge route</name><rtept lat=\"-41.4\" lon=\"174.4\"><name>Start</name></rtept>"
           "<rtept lat=\"-41.41\" lon=\"174.41\"><ele>100</ele><name>Saddle</name></rtept>"
           "<rtept lat=\"-41.42\" lon=\"174.42\"><name>Top</name></rtept></rte>\n"
           "<trk><name>Morning walk</name><trkseg><trkpt lat=\"-41.5\" lon=\"174.5\"><ele>5</ele></trkpt>"
           "<trkpt lat=\"-41.51\" lon=\"174.51\"/><trkpt lat=\"-41.52\" lon=\"174.52\"><ele>7.25</ele>"
           "<time>2026-12-14T09:31:00Z</time></trkpt></trkseg></trk>\n"
           "</gpx>\n";
}

// What gpsbabel reads from a GPX file, written as GPX 1.1 without the
// metadata (its own time and the bounds) and without extension elements
// (our line style, which gpsbabel carries along).
std::string GpsbabelGpx(const std::string& file)
{
    int rc = -1;
    std::string out = RunTool("gpsbabel -i gpx -f '" + file + "' -o gpx,gpxver=1.1 -F -", &rc);
    // A failed run is recorded with EXPECT because the ASSERT macros return without a value and so
    // cannot stand in a function that returns a string.
    EXPECT_EQ(rc, 0) << file;
    for (const std::string tag : {"metadata", "extensions"}) {
        // Each round searches from the start again, as the erase has shifted the text. It ends
        // because a round either removes an opening tag or breaks out when the closing one is
        // absent.
        for (size_t from = out.find("<" + tag + ">"); from != std::string::npos; from = out.find("<" + tag + ">")) {
            const size_t to = out.find("</" + tag + ">", from);
            if (to == std::string::npos)
                break;
            // The 3 stands for the characters "</" and ">" around the tag name: for "metadata" the
            // closing tag is 8 + 3 = 11 characters long, so end is the first position after it.
            size_t end = to + tag.size() + 3;
            // The cut is widened over the indent before the element and the line end after it.
            // Otherwise a blank line would stay where the element was, and two outputs that differ
            // only in having the element would not compare equal.
            while (from > 0 && out[from - 1] == ' ')
                --from;
            if (end < out.size() && out[end] == '\n')
                ++end;
            out.erase(from, end - from);
        }
    }
    return out;
}

class GPXReader : public ::testing::Test {
protected:
    // Both singletons are dropped after each test, so a setting such as the converter's
    // SymbolNames does not reach the next one. The items a test made are locals of its body and
    // are gone by the time this runs, so they still had the ID manager when they were destroyed.
    void TearDown() override
    {
        TB8ControlerGPXConverter::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    // The expected times are written as New Zealand local time, 13 hours ahead of UTC in December
    // and 12 in July, so the zone has to be in force for the whole of each test.
    NewZealandTime Zone;
};

// What the import choices make of ten waypoints, two tracks of three
// segments and a route, in a user map-object layer and an icon layer.
TEST_F(GPXReader, ChoicesDecideTheObjectsMade)
{
    // The first Track call gives two empty segments, the others two and one segments of three
    // points. That leaves three segments that can make an object, with nine points in all.
    const std::string file = Gpx(Waypoints(10) + Track(2, 0) + Track(2, 3) + Track(1, 3) +
                                 "<rte><name>x</name><rtept lat=\"-41.3\" lon=\"174.6\"/>"
                                 "<rtept lat=\"-41.31\" lon=\"174.61\"/></rte>\n");
    // One set of choices and what it must make. In the shape layer the kind of the objects equals
    // the choice number, and 0 makes nothing of that sort of element.
    struct Row {
        bool Icons;
        uint8_t W, R, T;
        std::vector<std::pair<uint8_t, size_t>> Made; // kind and point count, in order
    };
    // With choice 5 for everything, each point becomes an icon of its own: 10 waypoints, 9 track
    // points and 2 route points give the 21. The last row is the reverse of the third: shape
    // choices make nothing in an icon layer. Neither case is an error, as the read must still
    // answer true.
    const std::vector<Row> rows = {
        // Points line of the waypoints; tracks' segments as polylines (the
        // empty segments make nothing); the route as a polygon.
        {false, 3, 1, 2, {{3, 10}, {2, 3}, {2, 3}, {2, 3}, {1, 2}}},
        {false, 0, 0, 1, {{1, 3}, {1, 3}, {1, 3}}},
        {false, 5, 0, 0, {}}, // icons do not go into a shape layer
        {true, 5, 0, 0, std::vector<std::pair<uint8_t, size_t>>(10, {5, 1})},
        {true, 5, 5, 5, std::vector<std::pair<uint8_t, size_t>>(21, {5, 1})},
        {true, 3, 2, 1, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << int(row.W) << int(row.R) << int(row.T) << row.Icons);
        std::unique_ptr<TQCBaseMO> layer;
        if (row.Icons)
            layer = NewItem<TB8UserIcon>();
        else
            layer = NewItem<TB8UserQMO>();
        ASSERT_TRUE(Read(layer.get(), file, row.W, row.R, row.T));
        const auto objects = Objects(*layer);
        // The counts must agree before the loop, which uses the index of an object to look into
        // the expected list.
        ASSERT_EQ(objects.size(), row.Made.size());
        for (size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i].Kind, row.Made[i].first) << i;
            // Only shapes have their points counted; for icons the 1 in the rows is there to fill
            // the pair and is not compared.
            if (objects[i].Kind != 5) {
                EXPECT_EQ(objects[i].Points.size(), row.Made[i].second) << i;
            }
        }
    }
}

// Ten waypoints become ten icons named by their waypoints, at their places,
// with the icon number and a 1000 x 1000 box.
TEST_F(GPXReader, WaypointsBecomeNamedIcons)
{
    auto icons = NewItem<TB8UserIcon>();
    ASSERT_TRUE(Read(icons.get(), Gpx(Waypoints(10)), 5, 0, 0));
    int32_t size = 0;
    const uint8_t* b = icons->GetMapData(size);
    ASSERT_EQ(GetMapObjectCount(b), 10);
    // Map objects are numbered from 1 while the waypoint names count from 0, so object 1 is W0 at
    // -41.100 and object 10 is W9 at -41.109.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(GetMapObjectText(b, i), "W" + std::to_string(i - 1));
        // No symbol list was passed to Read, and every icon has number 1 although the waypoints
        // carry a <sym>.
        EXPECT_EQ(GetMapObjectIconNumber(GetMapObjectEntry(b, i)), 1);
        const TPoint p = ReadBlockPoint(GetMapObjectData(b, i), 0);
        EXPECT_EQ(p, Native(-(41 + (100 + i - 1) / 1000.0), 174.5));
        const TRect r = GetMapObjectBounds(GetMapObjectEntry(b, i));
        EXPECT_EQ(r.Right - r.Left, 1000);
    }
    EXPECT_EQ(CheckMapDataBlock(b, GetMapDataBlockSize(b)), "");
}

// Points without a usable "lat" or "lon" are skipped, the rest read;
// numbers are read with "." under both separators.
class GPXReaderSeparator : public DecimalSeparatorTest {};

// Four of the seven points are unusable: one has no "lon", one an empty "lat", one decimal commas
// and one a letter. The commas must be refused even when the comma is the program's own separator,
// since GPX numbers are written with a full stop. Blanks around a number do no harm.
TEST_P(GPXReaderSeparator, BadPointsAreSkippedAndFullStopsRead)
{
    const std::string file = Gpx("<trk><trkseg>"
                                 "<trkpt lat=\"-41.2\" lon=\"174.7\"/>"
                                 "<trkpt lat=\"-41.3\"/>"
                                 "<trkpt lat=\"\" lon=\"174.7\"/>"
                                 "<trkpt lat=\"-41,3\" lon=\"174,7\"/>"
                                 "<trkpt lat=\"x\" lon=\"174.7\"/>"
                                 "<trkpt lat=\" -41.4 \" lon=\"174.9\"/>"
                                 "<trkpt lat=\"-41.5\" lon=\"174.8\"></trkpt>"
                                 "</trkseg></trk>");
    auto layer = NewItem<TB8UserQMO>();
    // Skipped points are not a failure, so the answer is still true. They do not split the segment
    // either: the three good points form one line, although four bad ones lie between the first
    // and the second.
    ASSERT_TRUE(Read(layer.get(), file, 3, 2, 2));
    const auto objects = Objects(*layer);
    ASSERT_EQ(objects.size(), 1u);
    ASSERT_EQ(objects[0].Points.size(), 3u);
    EXPECT_EQ(objects[0].Points[0], Native(-41.2, 174.7));
    EXPECT_EQ(objects[0].Points[1], Native(-41.4, 174.9));
    EXPECT_EQ(objects[0].Points[2], Native(-41.5, 174.8));
}

// A TEST_P body runs only for the values it is instantiated with, so without this line the test
// above would not run at all.
INSTANTIATE_DECIMAL_SEPARATORS(GPXReaderSeparator);

// A damaged file answers false with a reason; what was read before stays.
// An unreadable file says "Failed to load XML source.".
TEST_F(GPXReader, DamagedFilesReportWhyAndKeepWhatWasRead)
{
    auto layer = NewItem<TB8UserQMO>();
    std::string error;
    // The document itself is complete and only the text after its root is broken, so the whole
    // track of three points has been read when the error comes up.
    EXPECT_FALSE(Read(layer.get(), Gpx(Track(1, 3)) + "<<", 3, 2, 2, &error));
    EXPECT_NE(error.find("not well-formed"), std::string::npos) << error;
    EXPECT_FALSE(Read(layer.get(), "<gpx>" + Track(1, 2) + "<wpt lat=\"-41\" lon=\"174\"><name>a & b</name>", 3, 2,
                      2, &error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    const auto objects = Objects(*layer);
    // Both reads add to the same layer: object 0 is the track of the first text and object 1 the
    // two-point track of the second.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[1].Points.size(), 2u);

    // The state is filled by hand because the Read helper takes text, while a missing file has to
    // go through ReadGPXDataFile.
    TB8GPXImportState state;
    state.Target = layer.get();
    state.TargetMode = gtmUserObjects;
    EXPECT_FALSE(ReadGPXDataFile(state, "/nonexistent/x.gpx", error));
    EXPECT_EQ(error, "Failed to load XML source.");

    // The text is well-formed here; it is the target that is refused, as a folder of user layers
    // is not something points can be read into.
    auto folder = NewItem<TB8UserQMOFolder>();
    EXPECT_FALSE(Read(folder.get(), Gpx(Track(1, 3)), 3, 2, 2, &error));
}

// A folder of GPS data gets one node per track and route and one per run
// of waypoints, with names, symbols, elevations and times; a single node
// takes every point.
TEST_F(GPXReader, GpsFoldersAndNodesKeepNamesSymbolsElevationsAndTimes)
{
    // The list is matched without regard to case and icon numbers count from 1, so "Camp" finds
    // "camp" at index 1 and gets icon 2. A symbol that is not in the list gets 0.
    const TQStringList symbols = {"Flag", "camp"};
    const std::string file = Gpx("<wpt lat=\"-41.1\" lon=\"174.1\"><ele>12.5</ele><time>2026-12-14T09:30:05Z</time>"
                                 "<name>A &amp; B &lt; \xC3\xA9</name><sym>Camp</sym></wpt>\n"
                                 "<wpt lat=\"-41.2\" lon=\"174.2\"><sym>Unknown</sym></wpt>\n" +
                                 Track(2, 2) +
                                 "<wpt lat=\"-41.3\" lon=\"174.3\"><time>2026-07-01T00:00:00.5Z</time></wpt>\n"
                                 "<rte><rtept lat=\"-41.4\" lon=\"174.4\"><name>in route</name></rtept></rte>");
    auto folder = NewItem<TB8GpsQMOProxyFolder>();
    // The choices are 0 throughout, which would make nothing in a user layer; a GPS folder takes
    // all the points regardless.
    ASSERT_TRUE(Read(folder.get(), file, 0, 0, 0, nullptr, &symbols));
    const auto nodes = Nodes(*folder);
    ASSERT_EQ(nodes.size(), 4u);
    // The track ends the first run of waypoints, so the third waypoint starts a node of its own.
    // The two segments of the track stay together in one node of 2 x 2 = 4 points.
    const int kinds[] = {gdkWaypoints, gdkTrack, gdkWaypoints, gdkRoute};
    const int counts[] = {2, 4, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NE(nodes[i], nullptr);
        EXPECT_EQ(nodes[i]->GetDataKind(), kinds[i]) << i;
        EXPECT_EQ(nodes[i]->GetPointCount(), counts[i]) << i;
    }
    TB8GpsPointRecord r;
    ASSERT_TRUE(nodes[0]->GetPoint(0, r));
    EXPECT_EQ(nodes[0]->GetWaypointName(r.NameIndex), "A & B < \xE9");
    EXPECT_EQ(r.Icon, 2);
    EXPECT_FLOAT_EQ(r.Altitude, 12.5f);
    // 09:30:05 UTC plus 13 hours is 22:30:05. The tolerance of 1e-8 day is a little under a
    // millisecond, so the half second checked further down counts.
    EXPECT_NEAR(r.Time, DayNumber(2026, 12, 14, 22, 30, 5), 1e-8); // NZDT
    EXPECT_DOUBLE_EQ(r.Latitude, -41.1);
    ASSERT_TRUE(nodes[0]->GetPoint(1, r));
    EXPECT_EQ(r.Icon, 0);
    // An index of -1 means that the point has no name, so it must be tested before a name is
    // looked up.
    EXPECT_EQ(r.NameIndex, -1);
    ASSERT_TRUE(nodes[2]->GetPoint(0, r));
    EXPECT_NEAR(r.Time, DayNumber(2026, 7, 1, 12, 0, 0.5), 1e-8); // NZST
    ASSERT_TRUE(nodes[3]->GetPoint(0, r));
    EXPECT_EQ(nodes[3]->GetWaypointName(r.NameIndex), "in route");

    auto node = NewItem<TB8GpsQMOProxy>();
    ASSERT_TRUE(Read(node.get(), file, 0, 0, 0));
    // All points of the file end up in the one node: 2 + 4 + 1 + 1 = 8. Its kind is that of
    // waypoints although tracks and a route went in too.
    EXPECT_EQ(node->GetPointCount(), 8);
    EXPECT_EQ(node->GetDataKind(), gdkWaypoints);
}

// An offset is taken off to reach UTC before the local zone is added: 09:30:05+01:00 is 08:30:05
// UTC and 21:30:05 local, and 23:59:59-00:30 falls on the next day in UTC. A time without a zone
// counts as UTC. Refused are month 13, a blank instead of the "T", a full stop with no digits
// after it, and empty text.
TEST(GPXTime, ParsesIsoTimesIntoLocalDays)
{
    NewZealandTime zone;
    const struct {
        const char* Text;
        bool Ok;
        double Day;
    } rows[] = {
        {"2026-12-14T09:30:05Z", true, DayNumber(2026, 12, 14, 22, 30, 5)},
        {" 2026-12-14T09:30:05.250Z\n", true, DayNumber(2026, 12, 14, 22, 30, 5.25)},
        {"2026-12-14T09:30:05+01:00", true, DayNumber(2026, 12, 14, 21, 30, 5)},
        {"2026-06-30T23:59:59-00:30", true, DayNumber(2026, 7, 1, 12, 29, 59)},
        {"2026-12-14T09:30:05", true, DayNumber(2026, 12, 14, 22, 30, 5)},
        {"2026-13-14T09:30:05Z", false, 0},
        {"2026-12-14 09:30", false, 0},
        {"2026-12-14T09:30:05.Z", false, 0},
        {"", false, 0},
    };
    for (const auto& row : rows) {
        double day = 0;
        EXPECT_EQ(ParseGPXTime(row.Text, day), row.Ok) << row.Text;
        if (row.Ok) {
            EXPECT_NEAR(day, row.Day, 1e-8) << row.Text;
        }
    }
}

// GPX 1.0 and 1.1 files written by gpsbabel from an NMEA log, with their
// namespace, without it and with CRLF line ends: positions within 1e-7
// degree, elevations and times kept.
TEST_F(GPXReader, ReadsGpsbabelFilesMadeFromNmea)
{
    ASSERT_TRUE(ToolFound("gpsbabel")) << "install gpsbabel";
    ScratchFolder dir;
    const std::vector<NmeaFix> fixes = {
        {41, 17.19, 174, 46.572, 12.5, 5},
        {41, 17.2001, 174, 46.5731, -3.0, 6},
        {36, 50.8471, 174, 45.9917, 196.0, 7},
    };
    // The stream is a temporary that closes at the end of the statement, so the log is completely
    // on disk before gpsbabel opens it.
    std::ofstream(dir / "log.nmea", std::ios::binary) << NmeaLog(fixes);
    for (const char* version : {"1.0", "1.1"}) {
        int rc = -1;
        const std::string gpx = dir / (std::string("v") + version + ".gpx");
        RunTool("gpsbabel -i nmea -f '" + dir / "log.nmea" + "' -o gpx,gpxver=" + version + " -F '" + gpx + "'", &rc);
        ASSERT_EQ(rc, 0);
        std::ifstream in(gpx, std::ios::binary);
        const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The namespace has to be there for the next step, as replace throws when it is given a
        // position that find did not find.
        ASSERT_NE(original.find("xmlns=\"http://www.topografix.com/GPX/1/"), std::string::npos);
        std::string bare = original, crlf;
        // The text " xmlns=" is 7 characters long, so adding 8 starts the search just behind the
        // opening quote and finds the closing one. The attribute goes as a whole, with its leading
        // blank; a prefixed declaration such as xmlns:xsi does not match and stays.
        bare.replace(bare.find(" xmlns="), bare.find('"', bare.find(" xmlns=") + 8) + 1 - bare.find(" xmlns="), "");
        for (char c : original) {
            if (c == '\n')
                crlf += '\r';
            crlf += c;
        }
        // The list holds pointers so that the trace can tell by address which of the three forms
        // is being read.
        for (const std::string* text : std::vector<const std::string*>{&original, &bare, &crlf}) {
            SCOPED_TRACE(std::string(version) + (text == &bare ? " bare" : text == &crlf ? " crlf" : ""));
            auto folder = NewItem<TB8GpsQMOProxyFolder>();
            ASSERT_TRUE(Read(folder.get(), *text, 0, 0, 0));
            const auto nodes = Nodes(*folder);
            ASSERT_EQ(nodes.size(), 1u);
            ASSERT_EQ(nodes[0]->GetPointCount(), 3);
            EXPECT_EQ(nodes[0]->GetDataKind(), gdkTrack);
            for (int i = 0; i < 3; ++i) {
                TB8GpsPointRecord r;
                nodes[0]->GetPoint(i, r);
                EXPECT_NEAR(r.Latitude, fixes[i].Latitude(), 1e-7) << i;
                EXPECT_NEAR(r.Longitude, fixes[i].Longitude(), 1e-7) << i;
                EXPECT_FLOAT_EQ(r.Altitude, float(fixes[i].Elevation)) << i;
                EXPECT_NEAR(r.Time, DayNumber(2026, 12, 14, 22, 30, fixes[i].Second), 1e-8) << i;
            }
        }
    }
}

// A fix of a file without <ele> keeps no elevation (a receiver's records,
// downloaded, take the previous fix's); a track's or route's <name> names
// its node; a track point's <name> is not kept.
TEST_F(GPXReader, FilePointsWithoutElevationKeepNoneAndGroupsNameTheirNodes)
{
    // The file must give four nodes: three waypoints, a track of two points, a route of two, and
    // an unnamed track of one point without elevation. The <name> inside <extensions> is bait, as
    // only a direct child of the track may name its node.
    const std::string file = Gpx("<wpt lat=\"-41.1\" lon=\"174.1\"><ele>12.5</ele><name>Hut</name></wpt>\n"
                                 "<wpt lat=\"-41.2\" lon=\"174.2\"><name>Spring</name></wpt>\n"
                                 "<wpt lat=\"-41.3\" lon=\"174.3\"><ele>-3</ele></wpt>\n"
                                 "<trk><name>Morning \xC3\xA9</name><extensions><name>not this</name></extensions>"
                                 "<trkseg><trkpt lat=\"-41.5\" lon=\"174.5\"><ele>5</ele><name>p</name></trkpt>"
                                 "<trkpt lat=\"-41.51\" lon=\"174.51\"/></trkseg></trk>\n"
                                 "<rte><name> Ridge </name><rtept lat=\"-41.4\" lon=\"174.4\"><ele>100</ele>"
                                 "<name>Start</name></rtept><rtept lat=\"-41.41\" lon=\"174.41\"/></rte>\n"
                                 "<trk><trkseg><trkpt lat=\"-41.6\" lon=\"174.6\"/></trkseg></trk>");
    // Altitudes are held as float, so the "no value" number is converted once to compare exactly
    // with what a record holds.
    const float none = float(kGpsNoValue);
    const struct {
        bool Receiver;
        std::vector<std::vector<float>> Altitudes; // by node
    } rows[] = {
        {false, {{12.5f, none, -3.f}, {5.f, none}, {100.f, none}, {none}}},
        {true, {{12.5f, 12.5f, -3.f}, {5.f, 5.f}, {100.f, 100.f}, {none}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Receiver);
        auto folder = NewItem<TB8GpsQMOProxyFolder>();
        TB8GPXImportState state;
        state.Target = folder.get();
        state.TargetMode = gtmGpsFolder;
        state.ReceiverRecords = row.Receiver;
        std::string error;
        ASSERT_TRUE(ReadGPXData(state, file.data(), file.size(), error)) << error;
        const auto nodes = Nodes(*folder);
        ASSERT_EQ(nodes.size(), 4u);
        for (size_t n = 0; n < nodes.size(); ++n) {
            ASSERT_EQ(nodes[n]->GetPointCount(), int32_t(row.Altitudes[n].size())) << n;
            for (int32_t i = 0; i < nodes[n]->GetPointCount(); ++i) {
                TB8GpsPointRecord r;
                nodes[n]->GetPoint(i, r);
                EXPECT_EQ(r.Altitude, row.Altitudes[n][size_t(i)]) << n << " " << i;
                EXPECT_EQ(r.Speed, none);
            }
            int32_t size = 0;
            const uint8_t* block = nodes[n]->GetGpsData(size);
            EXPECT_EQ(CheckGpsDataBlock(block, size_t(size)), "");
        }
        EXPECT_EQ(nodes[1]->GetDisplayName(), "Morning \xE9");
        // The blanks around the route's name are dropped.
        EXPECT_EQ(nodes[2]->GetDisplayName(), "Ridge");
        EXPECT_EQ(nodes[3]->GetDisplayName(), "New GPS Data Layer");
        TB8GpsPointRecord r;
        nodes[1]->GetPoint(0, r);
        EXPECT_EQ(r.NameIndex, -1);
        nodes[2]->GetPoint(0, r);
        EXPECT_EQ(nodes[2]->GetWaypointName(r.NameIndex), "Start");
        nodes[2]->GetPoint(1, r);
        EXPECT_EQ(r.NameIndex, -1);
    }
}

// A file read and written again says what gpsbabel reads from the file
// itself: the same waypoints, route and track, with their names, and
// elevations only where the file has them.
TEST_F(GPXReader, FileRoundTripMatchesGpsbabelsReading)
{
    ASSERT_TRUE(ToolFound("gpsbabel")) << "install gpsbabel";
    ScratchFolder dir;
    const std::string in = dir / "in.gpx";
    std::ofstream(in, std::ios::binary) << GpxRoundTripInput();
    auto folder = NewItem<TB8GpsQMOProxyFolder>();
    auto* converter = TB8ControlerGPXConverter::Instance();
    // The converter is shared, so the symbol list is set explicitly rather than relied on.
    converter->SymbolNames = nullptr;
    std::string error;
    ASSERT_TRUE(converter->ReadGPXFile(folder.get(), in, error)) << error;
    TB8GPXExportSettings settings;
    settings.FileName = dir / "out.gpx";
    ASSERT_TRUE(converter->WriteGPXFile(folder.get(), settings));
    // Both files go through gpsbabel, so differences in layout or number format between them fall
    // away and only the content is compared.
    const std::string expected = GpsbabelGpx(in), written = GpsbabelGpx(settings.FileName);
    // Guards the comparison below, which two empty outputs would also pass.
    ASSERT_NE(expected.find("<name>Ridge route</name>"), std::string::npos) << expected;
    EXPECT_EQ(written, expected);
    // Each <ele> the file holds, and no other.
    size_t count = 0;
    for (size_t at = written.find("<ele>"); at != std::string::npos; at = written.find("<ele>", at + 1))
        ++count;
    EXPECT_EQ(count, 5u);
}

// Our own files come back: a GPS folder written and read again keeps its
// names (with "&", "<" and a non-ASCII letter), positions, elevations and
// times.
TEST_F(GPXReader, OwnFilesRoundTrip)
{
    ScratchFolder dir;
    auto source = NewItem<TB8GpsQMOProxyFolder>();
    auto* node = static_cast<TB8GpsQMOProxy*>(source->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    const std::string names[] = {"A & B", "<tag>", "caf\xE9", "quote \" '"};
    for (int i = 0; i < 4; ++i) {
        TB8GpsPointRecord r;
        r.Latitude = -41.123456789 - i;
        r.Longitude = 174.987654321;
        r.Altitude = float(10 * i - 5);
        // The months are 3, 6, 9 and 12, so the times fall in both summer and standard time. At
        // 08:15 local the UTC date is still the day before, so writing and reading must both carry
        // the date across.
        r.Time = DayNumber(2026, 3 + 3 * i, 2, 8, 15, 30.25);
        node->AddPoint(r, names[i], false);
    }
    // The kind decides how the points are written; as waypoints they keep their names, which a
    // track point's <name> would not when read back.
    node->SetDataKind(gdkWaypoints);
    TB8GPXExportSettings settings;
    settings.FileName = dir / "own.gpx";
    auto* converter = TB8ControlerGPXConverter::Instance();
    ASSERT_TRUE(converter->WriteGPXFile(source.get(), settings));
    auto target = NewItem<TB8GpsQMOProxyFolder>();
    std::string error;
    converter->SymbolNames = nullptr;
    ASSERT_TRUE(converter->ReadGPXFile(target.get(), settings.FileName, error)) << error;
    const auto nodes = Nodes(*target);
    ASSERT_EQ(nodes.size(), 1u);
    ASSERT_EQ(nodes[0]->GetPointCount(), 4);
    for (int i = 0; i < 4; ++i) {
        TB8GpsPointRecord a, b;
        node->GetPoint(i, a);
        nodes[0]->GetPoint(i, b);
        EXPECT_EQ(nodes[0]->GetWaypointName(b.NameIndex), names[i]);
        EXPECT_NEAR(b.Latitude, a.Latitude, 1e-9);
        EXPECT_NEAR(b.Longitude, a.Longitude, 1e-9);
        EXPECT_EQ(b.Altitude, a.Altitude);
        EXPECT_NEAR(b.Time, a.Time, 1e-8);
        EXPECT_EQ(b.X, a.X);
    }
}

// A file written by older versions holds 8-bit names under a UTF-8
// declaration: they are read as Windows-1252.
TEST_F(GPXReader, EightBitNamesAreReadAsWindows1252)
{
    // The byte E9 followed by a blank is not valid UTF-8, nor is a lone 80, yet the read must
    // succeed and keep both bytes as they are. Valid UTF-8 is converted instead: elsewhere in
    // these tests C3 A9 arrives as E9.
    auto folder = NewItem<TB8GpsQMOProxyFolder>();
    ASSERT_TRUE(Read(folder.get(),
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx>\n<wpt lat=\"-41\" lon=\"174\"><name>caf\xE9 "
                     "\x80</name></wpt></gpx>",
                     0, 0, 0));
    TB8GpsPointRecord r;
    ASSERT_TRUE(Nodes(*folder)[0]->GetPoint(0, r));
    EXPECT_EQ(Nodes(*folder)[0]->GetWaypointName(r.NameIndex), "caf\xE9 \x80");
}

} // namespace
