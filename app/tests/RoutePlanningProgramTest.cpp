// Route planning in the running program: a generated road network over
// Wellington in the user's "AutoRoute" folder, three waypoints clicked in
// Route mode (Ctrl+3), Ctrl+Shift+R; the route is drawn along the
// network's roads and passes by every waypoint, and the program still ends
// cleanly.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "places/routes/tests/support/RoadNetworkBuilder.h"
#include "platform/core/Registry.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "support/MainProgramUnderX.h"

using namespace xtest;

namespace {

constexpr const char* kDefaults = "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\";

// The route's line colour, drawn at full strength where it covers a pixel.
bool RouteColoured(QRgb p) { return qRed(p) > 230 && qGreen(p) > 230 && qBlue(p) < 60; }

double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
    const double t = len > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len, 0.0, 1.0) : 0;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

} // namespace

TEST(RoutePlanningProgram, SolvesThreeWaypointsAlongTheNetworkOverWellington) {
    RequireTools();
    // 20 x 20 streets 1.2 km apart from Wellington into the Hutt Valley
    // (NZTM decimetres).
    testsupport::GridOptions grid;
    grid.Spacing = 12000;
    grid.Origin = {17430000, 54222000};
    const testsupport::RoadNetwork net = testsupport::GenerateGrid(grid);

    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_route");
    const std::string autoRoute = user.home + "/.local/share/Qorvel Software/Brakon/AutoRoute/";
    std::filesystem::create_directories(autoRoute);
    ASSERT_FALSE(testsupport::WriteNetwork(net, autoRoute + "TMNIAllRoads").empty());
    // A first run on the whole country finds the map's box (the sea all
    // round it); the second opens on the network with a view of the box's
    // own shape, saved as a previous run would have, so the map shows it
    // exactly.
    TRect box;
    {
        const pid_t first = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
        ASSERT_GT(first, 0);
        QImage shot;
        const Window window = WaitForWindow(x, first, shot);
        ASSERT_NE(window, 0u) << ReadAll(user.err);
        box = MapBox(shot);
        const std::optional<int> status = ExitThroughTheMenu(x, window, first);
        ASSERT_TRUE(status.has_value() && *status == 0) << ReadAll(user.err);
    }
    ASSERT_GT(box.Right - box.Left, 200);
    const TRect client{0, 0, box.Right - box.Left, box.Bottom - box.Top};
    const TPoint wellington{17487350, 54279160};
    const int32_t halfHeight = 250000, halfWidth = int32_t(std::lround(double(halfHeight) * client.Right / client.Bottom));
    const TRect shown{wellington.X - halfWidth, wellington.Y + halfHeight, wellington.X + halfWidth,
                      wellington.Y - halfHeight};
    const double scale = double(client.Right) / WorldRectWidth(shown);
    platform::SetRegistryFile(user.home + "/.config/brakon/registry.txt");
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kDefaults, "Last Map View", ViewRectToText(shown)));
    ASSERT_TRUE(WriteRegInteger(HKEY_CURRENT_USER, kDefaults, "Last Map View Projection", mpNZTM));
    platform::SetRegistryFile(user.dir.Path + "gone.txt");
    auto pixel = [&](TPoint world) {
        const TPoint at = WorldToPixel(world, client, shown, scale);
        return TPoint{at.X + box.Left, at.Y + box.Top};
    };

    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    shot.save(QString::fromStdString(user.dir.Path + "route_before.png"));
    int before = 0;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int xx = box.Left; xx < box.Right; ++xx) before += RouteColoured(shot.pixel(xx, y));

    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x.Display, window, DefaultRootWindow(x.Display), 0, 0, &left, &top, &child);
    XDo(x.Name, "windowfocus --sync " + std::to_string(window));
    XDo(x.Name, "key ctrl+3");
    ASSERT_TRUE(Handled(x.Display, window));
    // Three street corners (row 3 / column 3, row 18 / column 6, row 10 /
    // column 18), each a Ctrl+click as Route mode takes markers.
    std::vector<TPoint> clicked;
    for (const auto& [row, column] : {std::pair{2, 2}, std::pair{17, 5}, std::pair{9, 17}}) {
        const TPoint at = pixel(net.Nodes[size_t(row) * grid.Columns + column].Pos);
        clicked.push_back(at);
        XDo(x.Name, "mousemove --sync " + std::to_string(left + at.X) + " " + std::to_string(top + at.Y) + " keydown ctrl click 1 keyup ctrl");
        ASSERT_TRUE(Handled(x.Display, window));
    }
    XDo(x.Name, "key ctrl+shift+r");

    // Wait for the route drawn and the picture still.
    int routePixels = 0;
    QImage last;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        shot = Grab(x.Display, window);
        if (shot.isNull()) continue;
        routePixels = 0;
        for (int y = box.Top; y < box.Bottom; ++y)
            for (int xx = box.Left; xx < box.Right; ++xx) routePixels += RouteColoured(shot.pixel(xx, y));
        if (routePixels > before + 100 && shot == last) break;
        last = shot;
    }
    shot.save(QString::fromStdString(user.dir.Path + "route_solved.png"));
    ASSERT_GT(routePixels, before + 100) << "no route drawn; " << ReadAll(user.err);

    // Every route pixel lies on one of the network's roads, and the route
    // passes by each waypoint.
    std::vector<std::vector<TPoint>> roads;
    for (const testsupport::NetRoad& r : net.Roads) {
        roads.emplace_back();
        for (const TPoint p : r.Points) roads.back().push_back(pixel(p));
    }
    int offRoad = 0;
    std::vector<bool> passed(clicked.size());
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int xx = box.Left; xx < box.Right; ++xx) {
            if (!RouteColoured(shot.pixel(xx, y))) continue;
            double nearest = 1e9;
            for (const auto& road : roads)
                for (size_t i = 0; i + 1 < road.size(); ++i)
                    nearest = std::min(nearest, DistanceToSegment(xx, y, road[i].X, road[i].Y, road[i + 1].X,
                                                                  road[i + 1].Y));
            offRoad += nearest > 3;
            for (size_t k = 0; k < clicked.size(); ++k)
                if (std::hypot(double(xx - clicked[k].X), double(y - clicked[k].Y)) < 6) passed[k] = true;
        }
    EXPECT_LE(offRoad, before) << "route pixels off the network's roads";
    for (size_t k = 0; k < clicked.size(); ++k) EXPECT_TRUE(passed[k]) << "the route misses waypoint " << k + 1;

    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value()) << "the program did not end through E&xit";
    EXPECT_EQ(*status, 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
    // The view the pixels were worked out from is the one the map showed.
    platform::SetRegistryFile(user.home + "/.config/brakon/registry.txt");
    TRect saved{};
    EXPECT_TRUE(ViewRectFromText(RegGetString(HKEY_CURRENT_USER, kDefaults, "Last Map View", ""), saved));
    EXPECT_NEAR(saved.Left, shown.Left, 2 / scale);
    EXPECT_NEAR(saved.Right, shown.Right, 2 / scale);
    EXPECT_NEAR(saved.Top, shown.Top, 2 / scale);
    platform::SetRegistryFile(user.dir.Path + "gone.txt");
}
