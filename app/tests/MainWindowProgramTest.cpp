// The program under Xvfb: its main window opens with the product's caption
// (read with xprop) and the map of New Zealand where the saved view's
// arithmetic puts the places; E&xit through the keyboard (xdotool) ends it
// with status 0 and no sanitizer report, and so does SIGTERM, saving the
// view; at twice the scale the window still fits the screen; a second start
// hands over to the first and ends.
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/base/QMapEnums.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Registry.h"
#include "shell/B8DemoMap.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "support/MainProgramUnderX.h"

using namespace xtest;

TEST(MainWindowProgram, OpensWithTheMapAndExitsCleanly) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_main");
    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << "no window titled \"" << kCaption << "\": " << ReadAll(user.err);
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString(user.dir.Path + "main_window.png"));
    // The caption as the window system has it.
    const std::string name = Output("DISPLAY=" + x.Name + " xprop -id " + std::to_string(window) + " WM_NAME");
    EXPECT_NE(name.find(std::string("\"") + kCaption + "\""), std::string::npos) << name;
    // The menu bar's titles are there: dark text pixels along the top rows.
    int dark = 0;
    for (int y = 0; y < 20; ++y)
        for (int xx = 0; xx < 300; ++xx) dark += qGray(shot.pixel(xx, y)) < 100;
    EXPECT_GT(dark, 50) << "no menu bar";

    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value()) << "the program did not end through E&xit";
    const std::string report = ReadAll(user.err);
    EXPECT_EQ(*status, 0) << report;
    ExpectNoSanitizerReport(report);

    // The view the map showed, as the program saved it on closing; the
    // places come out where its arithmetic puts them inside the map's box.
    platform::SetRegistryFile(user.home + "/.config/brakon/registry.txt");
    TRect view{};
    const std::string saved = RegGetString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\",
                                           "Last Map View", "");
    ASSERT_TRUE(ViewRectFromText(saved, view)) << saved;
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\",
                            "Last Map View Projection", -1),
              mpNZTM);
    const TRect box = MapBox(shot);
    ASSERT_GT(box.Right - box.Left, 200);
    const TRect client{0, 0, box.Right - box.Left, box.Bottom - box.Top};
    const double scale = double(client.Right) / WorldRectWidth(view);
    auto pixel = [&](double latitude, double longitude) {
        TQDoublePoint g;
        EXPECT_TRUE(LatLongToTM(latitude, longitude, g.X, g.Y));
        TPoint p;
        EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
        const TPoint at = WorldToPixel(p, client, view, scale);
        return TPoint{at.X + box.Left, at.Y + box.Top};
    };
    struct Place {
        const char* Name;
        double Latitude, Longitude;
        TColor Color;
    } places[] = {
        {"Wairarapa, east of Wellington", -41.05, 175.55, TB8DemoColors::Land},
        {"Canterbury Plains", -43.55, 172.10, TB8DemoColors::Land},
        {"Tasman Sea", -40.0, 170.5, TB8DemoColors::Sea},
        {"Cook Strait", -41.55, 174.40, TB8DemoColors::Sea},
    };
    for (const Place& p : places) {
        const TPoint at = pixel(p.Latitude, p.Longitude);
        ASSERT_TRUE(at.X >= 0 && at.Y >= 0 && at.X < shot.width() && at.Y < shot.height()) << p.Name;
        EXPECT_EQ(shot.pixel(at.X, at.Y), Rgb(p.Color))
            << p.Name << " at pixel " << at.X << "," << at.Y << " is " << std::hex << shot.pixel(at.X, at.Y);
    }
    // Left of the map, the sidebar's first page: its overview shows the
    // country (a picture of many shades, not a plain panel; the page
    // buttons' captions alone give far fewer changes).
    int shades = 0;
    QRgb previous = 0;
    for (int y = 0; y < box.Bottom; ++y)
        for (int xx = 0; xx + 8 < box.Left; ++xx) {
            const QRgb p = shot.pixel(xx, y);
            if (p != previous && std::abs(qGray(p) - qGray(previous)) > 12) ++shades;
            previous = p;
        }
    EXPECT_GT(shades, 4000) << "the sidebar shows no overview";
    platform::SetRegistryFile(user.dir.Path + "gone.txt");
}

// At twice the scale the window still lies on the screen and its map shows.
TEST(MainWindowProgram, FitsTheScreenAtTwiceTheScale) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr);
    ProgramUser user("brakon_scaled");
    std::vector<std::string> env = user.Environment(x.Name);
    env.push_back("QT_SCALE_FACTOR=2");
    const pid_t program = Spawn({BRAKON_PROGRAM}, env, user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    shot.save(QString::fromStdString(user.dir.Path + "main_window_x2.png"));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.Display, window, &a));
    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x.Display, window, DefaultRootWindow(x.Display), 0, 0, &left, &top, &child);
    const int screenWidth = DisplayWidth(x.Display, DefaultScreen(x.Display));
    const int screenHeight = DisplayHeight(x.Display, DefaultScreen(x.Display));
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + a.width, screenWidth);
    EXPECT_LE(top + a.height, screenHeight);
    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
}

// A second start hands its arguments over and ends at once; the first
// brings its hidden window back.
TEST(MainWindowProgram, SecondStartHandsOverAndEnds) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr);
    ProgramUser user("brakon_first");
    const pid_t first = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(first, 0);
    QImage shot;
    const Window window = WaitForWindow(x, first, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    XDo(x.Name, "windowunmap --sync " + std::to_string(window));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x.Display, window, &a));
    ASSERT_NE(a.map_state, IsViewable);

    const pid_t second = Spawn({BRAKON_PROGRAM, "some-file.txt"}, user.Environment(x.Name),
                               user.dir.Path + "second_stderr.txt");
    // A second instance that kept running would never end; a minute leaves
    // room for a start under the sanitizers on a loaded machine.
    const std::optional<int> status = WaitFor(second, std::chrono::seconds(60));
    ASSERT_TRUE(status.has_value()) << "the second start did not end";
    EXPECT_EQ(*status, 0);
    // One instance runs, and its window is viewable again.
    EXPECT_FALSE(WaitFor(first, std::chrono::milliseconds(10)).has_value());
    bool viewable = false;
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (!viewable && Clock::now() < end) {
        viewable = Output("DISPLAY=" + x.Name + " xwininfo -id " + std::to_string(window)).find("IsViewable") !=
                   std::string::npos;
        if (!viewable) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(viewable);
    const std::optional<int> end1 = ExitThroughTheMenu(x, window, first);
    ASSERT_TRUE(end1.has_value());
    EXPECT_EQ(*end1, 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
}

// SIGTERM closes the window as E&xit does: the program ends with status 0
// and the view and settings are saved.
TEST(MainWindowProgram, TerminateSavesLikeExit) {
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr);
    ProgramUser user("brakon_term");
    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    ASSERT_NE(WaitForWindow(x, program, shot), 0u) << ReadAll(user.err);
    const std::optional<int> status = TerminateProgram(program);
    ASSERT_TRUE(status.has_value()) << "SIGTERM did not end the program";
    EXPECT_EQ(*status, 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
    platform::SetRegistryFile(user.home + "/.config/brakon/registry.txt");
    TRect view{};
    EXPECT_TRUE(ViewRectFromText(RegGetString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\",
                                              "Last Map View", ""),
                                 view));
    platform::SetRegistryFile(user.dir.Path + "gone.txt");
}
