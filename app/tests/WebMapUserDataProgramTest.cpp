// The user's own data around 180 degrees in the Web map, each time after a
// fresh start: shapes, icons, a GPS track and map markers at the Chatham
// Islands (176.5 W), at 179.9 E and at 179.9 W, kept in NZTM as the program
// keeps them. The program starts in NZTM on a view wholly east of 180
// degrees, wholly west of it or across it; Ctrl+O turns the map to Web
// Mercator, and every object in view is where the saved view's arithmetic
// puts it, in its own colour, and nothing of it anywhere else.
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "foundation/files/QItemFile.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOIconTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/Registry.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "support/MainProgramUnderX.h"
#include "support/UserShapesFile.h"

using namespace xtest;

namespace {

constexpr const char* kWebMapDefaults = "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\";
constexpr double kWebMapLatitude = -43.6; // at sea, north of Chatham Island
// The three places: the Chatham Islands, just west and just east of 180.
constexpr double kWebMapPlaces[] = {-176.5, 179.9, -179.9};

// The objects' own colours (TColor, 0x00BBGGRR), none of them the map's.
constexpr TColor kShapeColor = 0x00FF00FF; // magenta
constexpr TColor kIconColor = 0x0000FF00;  // green
constexpr TColor kTrackColor = 0x000080FF; // orange

// Where each object lies about a place's longitude (degrees).
struct WebMapSpot {
    double Longitude, Latitude;
};
WebMapSpot ShapeAt(double lon) { return {lon, kWebMapLatitude}; }
WebMapSpot IconAt(double lon) { return {lon, kWebMapLatitude + 0.012}; }
WebMapSpot TrackAt(double lon) { return {lon, kWebMapLatitude - 0.012}; }
WebMapSpot MarkerAt(double lon) { return {lon + 0.03, kWebMapLatitude + 0.02}; }

TPoint WebMapNztm(double lon, double lat) {
    TQDoublePoint g;
    EXPECT_TRUE(LatLongToTM(lat, lon, g.X, g.Y)) << lat << "," << lon;
    TPoint p;
    EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
    return p;
}

bool WriteWebMapUserData(const std::string& folder, std::string& error) {
    std::filesystem::create_directories(folder);
    // Shapes: a square about 400 m wide at each place.
    {
        auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "My Data");
        auto* f = dynamic_cast<TB8UserQMOFolder*>(root->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
        if (!f) return error = "no folder", false;
        f->SetDisplayName("Wharekauri");
        auto* layer = dynamic_cast<TB8UserQMO*>(f->AddChildOfClass(&TB8UserQMO::StaticClass()));
        if (!layer) return error = "no layer", false;
        layer->SetDisplayName("Ōwenga");
        testsupport::MOBlockBuilder shapes;
        for (double lon : kWebMapPlaces) {
            const WebMapSpot s = ShapeAt(lon);
            shapes.Points(mokPolygon, {WebMapNztm(s.Longitude - 0.0025, s.Latitude - 0.0018),
                                       WebMapNztm(s.Longitude + 0.0025, s.Latitude - 0.0018),
                                       WebMapNztm(s.Longitude + 0.0025, s.Latitude + 0.0018),
                                       WebMapNztm(s.Longitude - 0.0025, s.Latitude + 0.0018)});
        }
        const TQMOBlock block = shapes.Build();
        layer->SetMapData(int32_t(block.size()), block.data());
        layer->SetProjection(mpNZTM, false);
        layer->SetFill(true);
        layer->SetFillColor(kShapeColor);
        layer->SetFillStyle(0);
        layer->SetLineColor(kShapeColor);
        layer->SetOpacity(255);
        if (!SaveItemToFile(root.get(), true, cB8ConfigContainerId, 0, folder + "TMBrakon.ume", error)) return false;
    }
    // Icons: green squares 300 m wide.
    {
        auto root = NewItem<TB8UserIconRoot>(nullptr, -1, "Map Icons");
        auto* f = dynamic_cast<TB8UserIconFolder*>(root->AddChildOfClass(&TB8UserIconFolder::StaticClass()));
        if (!f) return error = "no icon folder", false;
        auto* icons = dynamic_cast<TB8UserIcon*>(f->AddChildOfClass(&TB8UserIcon::StaticClass()));
        if (!icons) return error = "no icon layer", false;
        testsupport::MOBlockBuilder builder;
        for (double lon : kWebMapPlaces) {
            const WebMapSpot s = IconAt(lon);
            const TPoint at = WebMapNztm(s.Longitude, s.Latitude);
            builder.TextPoint(at, "Kaingaroa", 1, 0, WorldRectAround(at, 3000, 3000));
        }
        const TQMOBlock block = builder.Build();
        icons->SetMapData(int32_t(block.size()), block.data());
        icons->SetProjection(mpNZTM, false);
        icons->SetIconsType(irtZoomedSquare);
        icons->SetIconLabelType(iltNone);
        icons->SetLineColor(kIconColor);
        if (!SaveItemToFile(root.get(), true, cB8ConfigContainerId, 0, folder + "TMBrakon.ui", error)) return false;
    }
    // GPS: an orange track 800 m long at each place.
    {
        auto root = NewItem<TB8GpsQMORoot>(nullptr, -1, "GPS Data");
        auto* f = dynamic_cast<TB8GpsQMOProxyFolder*>(root->AddChildOfClass(&TB8GpsQMOProxyFolder::StaticClass()));
        if (!f) return error = "no GPS folder", false;
        for (double lon : kWebMapPlaces) {
            auto* track = dynamic_cast<TB8GpsQMOProxy*>(f->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
            if (!track) return error = "no GPS layer", false;
            const WebMapSpot s = TrackAt(lon);
            for (double d : {-0.005, 0.0, 0.005}) {
                TB8GpsPointRecord r;
                r.Latitude = s.Latitude;
                r.Longitude = s.Longitude + d;
                track->AddPoint(r, "", false);
            }
            track->SetDataKind(gdkTrack);
            track->SetLineColor(kTrackColor);
            track->SetLineWidth(9);
            track->SetOpacity(255);
        }
        if (!SaveItemToFile(root.get(), true, cB8ConfigContainerId, 0, folder + "Brakon.ugd", error)) return false;
    }
    // Map markers, kept in NZTM.
    {
        auto root = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
        for (double lon : kWebMapPlaces) {
            auto* marker = dynamic_cast<TB8MapMarker*>(root->AddChildOfClass(&TB8MapMarker::StaticClass()));
            if (!marker) return error = "no marker", false;
            const WebMapSpot s = MarkerAt(lon);
            marker->SetProjection(mpNZTM);
            marker->SetPosition(WebMapNztm(s.Longitude, s.Latitude));
            marker->SetText("Waitangi");
        }
        if (!SaveItemToFile(root.get(), true, cB8ConfigContainerId, 0, folder + "Brakon.bmm", error)) return false;
    }
    return true;
}

// Counts the pixels of a colour inside a box of the shot (clipped).
int WebMapCount(const QImage& shot, const TRect& box, QRgb colour) {
    int n = 0;
    for (int y = std::max(0, box.Top); y < std::min(shot.height(), box.Bottom); ++y)
        for (int x = std::max(0, box.Left); x < std::min(shot.width(), box.Right); ++x) n += shot.pixel(x, y) == colour;
    return n;
}

// Text pixels (near black) inside a box of the shot.
int WebMapDark(const QImage& shot, const TRect& box) {
    int n = 0;
    for (int y = std::max(0, box.Top); y < std::min(shot.height(), box.Bottom); ++y)
        for (int x = std::max(0, box.Left); x < std::min(shot.width(), box.Right); ++x)
            n += qGray(shot.pixel(x, y)) < 70;
    return n;
}

// The map's client rectangle in the grab: the box of the sea colour, its
// left edge taken from the rows about the middle, where the sidebar's
// overview (sea coloured too) does not reach.
TRect WebMapBox(const QImage& shot) {
    TRect box = MapBox(shot);
    const int middle = (box.Top + box.Bottom) / 2;
    box.Left = shot.width();
    for (int y = middle - 40; y <= middle + 40; ++y)
        for (int x = 0; x < box.Left; ++x)
            if (shot.pixel(x, y) == Rgb(TB8DemoColors::Sea)) box.Left = x;
    return box;
}

// Waits until the page has drawn the user's data: the shape, the track and
// the icon are each in the picture, and two grabs a second apart are the same
// picture. A loaded machine may take a while to get there; only a page that
// never draws them reaches the two minutes.
QImage WebMapSettled(XvfbServer& x, Window window) {
    QImage last;
    const auto end = Clock::now() + std::chrono::minutes(2);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        QImage now = Grab(x.Display, window);
        if (now.isNull()) continue;
        const TRect all{0, 0, now.width(), now.height()};
        const bool drawn = WebMapCount(now, all, Rgb(kShapeColor)) > 0 && WebMapCount(now, all, Rgb(kTrackColor)) > 0 &&
                           WebMapCount(now, all, Rgb(kIconColor)) > 0;
        if (drawn && now == last) return now;
        last = now;
    }
    return last;
}

struct WebMapView {
    const char* Name;
    double Longitude; // the view's centre
    double HeightKm;  // of the NZTM view the program starts on
    std::vector<int> Shown; // indexes into kWebMapPlaces
};

} // namespace

TEST(WebMapUserDataProgram, DrawnOnEitherSideOfAndAcross180AfterAFreshStart) {
    RequireTools();
    const WebMapView views[] = {
        {"wholly east of 180 (the Chatham Islands)", -176.49, 7, {0}},
        {"wholly west of 180", 179.91, 6, {1}},
        {"across 180", 180.0, 30, {1, 2}},
    };
    for (const WebMapView& v : views) {
        SCOPED_TRACE(v.Name);
        XvfbServer x;
        ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started";
        ProgramUser user("brakon_webmap");
        std::string error;
        ASSERT_TRUE(WriteWebMapUserData(user.home + kUserDataFolder, error)) << error;
        // A view of the height asked for about the centre, in NZTM.
        const TPoint c = WebMapNztm(v.Longitude, kWebMapLatitude);
        const int32_t h = int32_t(v.HeightKm * 10000);
        platform::SetRegistryFile(user.home + "/.config/brakon/registry.txt");
        {
            platform::Registry key(platform::RegRoot::CurrentUser);
            ASSERT_TRUE(key.OpenKey(kWebMapDefaults, true));
            key.WriteString("Last Map View", ViewRectToText({c.X - h, c.Y + h / 2, c.X + h, c.Y - h / 2}));
            key.WriteInteger("Last Map View Projection", mpNZTM);
        }
        platform::SetRegistryFile(user.dir.Path + "gone.txt"); // written out; the program reads it

        const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
        ASSERT_GT(program, 0);
        QImage shot;
        const Window window = WaitForWindow(x, program, shot);
        ASSERT_NE(window, 0u) << ReadAll(user.err);
        XDo(x.Name, "windowfocus --sync " + std::to_string(window));
        XDo(x.Name, "key ctrl+o");
        shot = WebMapSettled(x, window);
        shot.save(QString::fromStdString(user.dir.Path + "webmap.png"));
        const std::optional<int> status = ExitThroughTheMenu(x, window, program);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 0) << ReadAll(user.err);

        // The view the map showed, as saved on closing: Web Mercator.
        platform::SetRegistryFile(user.home + "/.config/brakon/registry.txt");
        TRect view{};
        ASSERT_TRUE(ViewRectFromText(RegGetString(HKEY_CURRENT_USER, kWebMapDefaults, "Last Map View", ""), view));
        ASSERT_EQ(RegGetInteger(HKEY_CURRENT_USER, kWebMapDefaults, "Last Map View Projection", -1), mpEPSG3857);
        platform::SetRegistryFile(user.dir.Path + "gone.txt");
        const TRect box = WebMapBox(shot);
        ASSERT_GT(box.Right - box.Left, 200);
        const TRect client{0, 0, box.Right - box.Left, box.Bottom - box.Top};
        const double scale = double(client.Right) / WorldRectWidth(view);
        // The map's own numbers east of 180 degrees run on past the wrap line.
        auto pixel = [&](WebMapSpot s) {
            const double lon = s.Longitude < 0 ? s.Longitude + 360 : s.Longitude;
            const TPoint p{int32_t(std::lround(lon / 180 * MercatorHalfWidth * 10)),
                           int32_t(std::lround(LatitudeToMercatorY(s.Latitude) * 10))};
            const TPoint at = WorldToPixel(p, client, view, scale);
            return TPoint{at.X + box.Left, at.Y + box.Top};
        };
        const int32_t w = 200375083;
        if (v.Shown.size() == 1)
            ASSERT_TRUE(kWebMapPlaces[v.Shown[0]] < 0 ? view.Left > w : view.Right < w) << view.Left << ".." << view.Right;
        else
            ASSERT_TRUE(view.Left < w && w < view.Right) << view.Left << ".." << view.Right;

        int shapePixels = 0, iconPixels = 0, trackPixels = 0;
        for (int i : v.Shown) {
            const double lon = kWebMapPlaces[i];
            SCOPED_TRACE(lon);
            const TPoint shape = pixel(ShapeAt(lon)), icon = pixel(IconAt(lon)), track = pixel(TrackAt(lon)),
                         marker = pixel(MarkerAt(lon));
            for (const TPoint p : {shape, icon, track, marker})
                ASSERT_TRUE(p.X > box.Left + 20 && p.X < box.Right - 20 && p.Y > box.Top + 30 && p.Y < box.Bottom - 20)
                    << p.X << "," << p.Y;
            EXPECT_EQ(shot.pixel(shape.X, shape.Y), Rgb(kShapeColor)) << "shape at " << shape.X << "," << shape.Y;
            const int inIcon = WebMapCount(shot, {icon.X - 12, icon.Y - 12, icon.X + 13, icon.Y + 13}, Rgb(kIconColor));
            EXPECT_GT(inIcon, 8) << "icon at " << icon.X << "," << icon.Y;
            const TPoint west = pixel({lon - 0.005, TrackAt(lon).Latitude}), east = pixel({lon + 0.005, TrackAt(lon).Latitude});
            const int inTrack = WebMapCount(shot, {west.X - 6, track.Y - 5, east.X + 7, track.Y + 6}, Rgb(kTrackColor));
            EXPECT_GT(inTrack, 10) << "track at " << track.X << "," << track.Y;
            // The marker's name stands right of its flag.
            EXPECT_GT(WebMapDark(shot, {marker.X + 18, marker.Y - 24, marker.X + 80, marker.Y - 4}), 10)
                << "marker at " << marker.X << "," << marker.Y;
            const TRect shapeBox{shape.X - 40, shape.Y - 40, shape.X + 41, shape.Y + 41};
            shapePixels += WebMapCount(shot, shapeBox, Rgb(kShapeColor));
            iconPixels += inIcon;
            trackPixels += inTrack;
        }
        // Nothing of the objects anywhere else: no copy a world away, no
        // piece of them pulled across the view.
        EXPECT_EQ(WebMapCount(shot, box, Rgb(kShapeColor)), shapePixels);
        EXPECT_EQ(WebMapCount(shot, box, Rgb(kIconColor)), iconPixels);
        EXPECT_EQ(WebMapCount(shot, box, Rgb(kTrackColor)), trackPixels);
    }
}
