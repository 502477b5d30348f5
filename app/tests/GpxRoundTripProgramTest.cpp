// A GPX round trip in the running program: a small file (waypoints with and
// without an elevation, a named track) imported into a GPS folder through
// its menu's "Import" (the "GPS Data Import" dialog, GPSBabel in front of the
// program's GPX reader) and exported again through "Export". The exported
// file holds what gpsbabel itself reads from the input: the same names, and
// an elevation only where the input has one.
#include <QFile>
#include <QImage>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files/QItemFile.h"
#include "mapdata/trees/B8GpsData.h"
#include "shell/controllers/B8ControlerApp.h"
#include "support/MainProgramUnderX.h"

using namespace xtest;

namespace {

const std::string kGpxRoundTripUserData = "/.local/share/Qorvel Software/Brakon/";

const char* const kGpxRoundTripInput = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <wpt lat="-41.2800" lon="174.7700"><ele>120.5</ele><name>Summit</name></wpt>
  <wpt lat="-41.2900" lon="174.7800"><name>Hut</name></wpt>
  <wpt lat="-41.3000" lon="174.7900"><ele>5</ele><name>Bay</name></wpt>
  <trk><name>Ridge Walk</name><trkseg>
    <trkpt lat="-41.2810" lon="174.7710"><ele>100</ele></trkpt>
    <trkpt lat="-41.2820" lon="174.7720"></trkpt>
    <trkpt lat="-41.2830" lon="174.7730"><ele>110</ele></trkpt>
  </trkseg></trk>
</gpx>
)";

// One point of a GPX file as the comparison sees it.
struct GpxRoundTripPoint {
    std::string Name;
    std::optional<double> Elevation;
    double Lat = 0, Lon = 0;
};

struct GpxRoundTripContent {
    std::vector<GpxRoundTripPoint> Waypoints;
    std::vector<std::string> TrackNames;
    std::vector<GpxRoundTripPoint> TrackPoints;
};

GpxRoundTripContent ReadGpxRoundTrip(const QByteArray& text) {
    GpxRoundTripContent content;
    QXmlStreamReader xml(text);
    std::vector<QString> path;
    GpxRoundTripPoint point;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QString name = xml.name().toString();
            if (name == "wpt" || name == "trkpt") {
                point = {};
                point.Lat = xml.attributes().value("lat").toDouble();
                point.Lon = xml.attributes().value("lon").toDouble();
            }
            const QString parent = path.empty() ? QString() : path.back();
            path.push_back(name);
            if (name == "ele" && (parent == "wpt" || parent == "trkpt"))
                point.Elevation = xml.readElementText().toDouble(), path.pop_back();
            else if (name == "name" && (parent == "wpt" || parent == "trkpt"))
                point.Name = xml.readElementText().toStdString(), path.pop_back();
            else if (name == "name" && parent == "trk")
                content.TrackNames.push_back(xml.readElementText().toStdString()), path.pop_back();
        } else if (token == QXmlStreamReader::EndElement) {
            const QString name = xml.name().toString();
            if (name == "wpt") content.Waypoints.push_back(point);
            if (name == "trkpt") content.TrackPoints.push_back(point);
            if (!path.empty()) path.pop_back();
        }
    }
    return content;
}

// The user's data: one GPS folder "Trips", empty.
bool WriteGpxRoundTripGpsData(const std::string& file, std::string& error) {
    auto root = NewItem<TB8GpsQMORoot>(nullptr, -1, "GPS Data");
    auto* folder = dynamic_cast<TB8GpsQMOProxyFolder*>(root->AddChildOfClass(&TB8GpsQMOProxyFolder::StaticClass()));
    if (!folder) return error = "no folder", false;
    folder->SetDisplayName("Trips");
    return SaveItemToFile(root.get(), true, cB8ConfigContainerId, 0, file, error);
}

void GpxRoundTripShot(XvfbServer& x, const std::string& path) {
    Grab(x.Display, DefaultRootWindow(x.Display)).save(QString::fromStdString(path));
}

// A viewable window with a title: the one titled Wanted, or (Wanted empty)
// any but the main window and the dialog Besides, the message box.
Window FindGpxRoundTripWindow(::Display* d, Window w, const std::string& wanted, const std::string& besides) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const std::string title = name;
        XFree(name);
        XWindowAttributes a;
        const bool match = wanted.empty() ? !title.empty() && title != kCaption && title != besides : title == wanted;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = FindGpxRoundTripWindow(d, children[i], wanted, besides);
        if (children) XFree(children);
    }
    return found;
}

// Waits until the window is shown (or gone: Shown false); answers it.
Window WaitForGpxRoundTripWindow(XvfbServer& x, const std::string& wanted, const std::string& besides = "",
                                 bool shown = true) {
    const auto end = Clock::now() + std::chrono::seconds(120);
    for (;;) {
        const Window w = FindGpxRoundTripWindow(x.Display, DefaultRootWindow(x.Display), wanted, besides);
        if ((w != 0) == shown || Clock::now() > end) return w;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

// The middle of the tree's selected row in the window: the longest run of
// the selection's blue down a column of the sidebar, right of the rows'
// texts (the page's height decides where the tree and its rows lie).
int GpxRoundTripSelectedRow(XvfbServer& x, Window window) {
    const QImage shot = Grab(x.Display, window);
    const int column = 200;
    int best = 0, bestTop = -1;
    for (int y = 0, run = 0; y < shot.height(); ++y) {
        const QRgb c = shot.pixel(column, y);
        run = qBlue(c) - qRed(c) > 100 && qBlue(c) > 150 ? run + 1 : 0;
        if (run > best) best = run, bestTop = y - run + 1;
    }
    return best >= 10 ? bestTop + best / 2 : -1;
}

// One transfer through the folder's menu (its row at Row): the entry Downs
// below the top, the file typed into its dialog, OK, the message read and
// closed.
void GpxRoundTripTransfer(XvfbServer& x, Window window, int row, int downs, const std::string& dialog,
                          const std::string& file, const std::string& shots) {
    XDo(x.Name, "windowfocus --sync " + std::to_string(window));
    XDo(x.Name, "mousemove --window " + std::to_string(window) + " 140 " + std::to_string(row) + " click 3");
    ASSERT_TRUE(Handled(x.Display, window));
    std::string keys = "key --delay 150";
    for (int i = 0; i < downs; ++i) keys += " Down";
    XDo(x.Name, keys + " Return");
    ASSERT_NE(WaitForGpxRoundTripWindow(x, dialog), 0u) << "no \"" << dialog << "\"";
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "key ctrl+a");
    XDo(x.Name, "type --delay 20 '" + file + "'");
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "key Return");
    const Window message = WaitForGpxRoundTripWindow(x, "", dialog);
    GpxRoundTripShot(x, shots + dialog + ".png");
    ASSERT_NE(message, 0u) << "no message after \"" << dialog << "\"";
    ASSERT_TRUE(Handled(x.Display, window));
    XDo(x.Name, "windowfocus --sync " + std::to_string(message) + " key Return");
    EXPECT_EQ(WaitForGpxRoundTripWindow(x, dialog, "", false), 0u) << "\"" << dialog << "\" stayed open";
}

} // namespace

TEST(GpxRoundTripProgram, ExportsWhatGpsbabelReadsWithoutInventedElevations) {
    RequireTools();
    if (std::system("command -v gpsbabel > /dev/null") != 0) FAIL() << "gpsbabel is needed for this test";
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_gpxroundtrip");
    const std::string data = user.home + kGpxRoundTripUserData;
    std::filesystem::create_directories(data);
    std::string error;
    ASSERT_TRUE(WriteGpxRoundTripGpsData(data + "Brakon.ugd", error)) << error;
    const std::string in = user.dir.Path + "walk.gpx", out = user.dir.Path + "exported.gpx";
    std::ofstream(in) << kGpxRoundTripInput;
    const GpxRoundTripContent expected =
        ReadGpxRoundTrip(QByteArray::fromStdString(Output("gpsbabel -i gpx -f '" + in + "' -o gpx -F -")));
    ASSERT_EQ(expected.Waypoints.size(), 3u);
    ASSERT_EQ(expected.TrackPoints.size(), 3u);

    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    const std::string shots = user.dir.Path;
    XDo(x.Name, "windowfocus --sync " + std::to_string(window) + " key alt+2");
    ASSERT_TRUE(Handled(x.Display, window));
    GpxRoundTripShot(x, shots + "1-mydata.png");
    // The tree: past "Shapes & Text" and "Map Icons" to "GPS Data", open
    // it, select "Trips", its menu.
    for (const char* key : {"Down", "Down", "Right", "Down"}) {
        XDo(x.Name, std::string("key ") + key);
        ASSERT_TRUE(Handled(x.Display, window));
    }
    GpxRoundTripShot(x, shots + "2-folder.png");
    const int trips = GpxRoundTripSelectedRow(x, window);
    ASSERT_GT(trips, 0) << "no selected row in the sidebar";
    // The fifth entry, "Import"; then the sixth, "Export".
    GpxRoundTripTransfer(x, window, trips, 5, "GPS Data Import", in, shots);
    GpxRoundTripTransfer(x, window, trips, 6, "GPS Data Export", out, shots);

    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value() && *status == 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));

    QFile written(QString::fromStdString(out));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "nothing exported to " << out;
    const GpxRoundTripContent got = ReadGpxRoundTrip(written.readAll());
    const std::string text = ReadAll(out);
    // Each waypoint by its name; an elevation only where gpsbabel read one.
    ASSERT_EQ(got.Waypoints.size(), expected.Waypoints.size()) << text;
    for (const GpxRoundTripPoint& want : expected.Waypoints) {
        SCOPED_TRACE(want.Name);
        const GpxRoundTripPoint* have = nullptr;
        for (const GpxRoundTripPoint& p : got.Waypoints)
            if (p.Name == want.Name) have = &p;
        ASSERT_NE(have, nullptr) << "no waypoint of that name in\n" << text;
        EXPECT_NEAR(have->Lat, want.Lat, 1e-5);
        EXPECT_NEAR(have->Lon, want.Lon, 1e-5);
        EXPECT_EQ(have->Elevation.has_value(), want.Elevation.has_value()) << text;
        if (have->Elevation && want.Elevation) EXPECT_NEAR(*have->Elevation, *want.Elevation, 0.5);
    }
    // The track keeps its name and its points, and the point without an
    // elevation takes none from its neighbour.
    EXPECT_EQ(got.TrackNames, expected.TrackNames) << text;
    ASSERT_EQ(got.TrackPoints.size(), expected.TrackPoints.size()) << text;
    for (size_t i = 0; i < expected.TrackPoints.size(); ++i) {
        SCOPED_TRACE("track point " + std::to_string(i + 1));
        EXPECT_NEAR(got.TrackPoints[i].Lat, expected.TrackPoints[i].Lat, 1e-5);
        EXPECT_EQ(got.TrackPoints[i].Elevation.has_value(), expected.TrackPoints[i].Elevation.has_value()) << text;
    }
}
