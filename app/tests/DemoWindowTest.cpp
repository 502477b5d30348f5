// The bare map window under Xvfb: it opens its window over the demo map, the
// screenshot shows land and water where the program's own projection and
// view arithmetic put them, and a town name near Auckland; closing the
// window ends the program with status 0 and without a sanitizer report.
#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "display/view/QMOBaseMapper.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "shell/B8DemoMap.h"
#include "support/ProgramUnderX.h"

// Last: Xlib's macros (Status, None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

using namespace xtest;
constexpr const char* kTitle = "Brakon - New Zealand (demo data)";
constexpr int kWidth = 1024, kHeight = 768; // the program's window


} // namespace

TEST(DemoWindow, ShowsNewZealandWhereTheViewArithmeticPutsItAndClosesCleanly) {
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";

    // Where the program's arithmetic puts the places: the demo module's
    // country rectangle fitted to the window as the map view fits it.
    TRect country;
    {
        TB8DemoMap map(std::string(BRAKON_SOURCE_DIR) + "/data/", mpNZTM);
        ASSERT_TRUE(map.IsInstalled());
        country = map.GetCountryRect();
    }
    const TRect client{0, 0, kWidth, kHeight};
    TRect view;
    double scale = 0;
    FitViewRect(country, client, kEmptyRect, true, 1, 100000000, view, scale);
    auto pixel = [&](double latitude, double longitude) {
        TQDoublePoint g;
        EXPECT_TRUE(LatLongToTM(latitude, longitude, g.X, g.Y));
        TPoint p;
        EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
        return WorldToPixel(p, client, view, scale);
    };

    ScratchDir dir("brakon_demo");
    const std::string err = dir.Path + "stderr.txt";
    // Qt's runtime folder must be the user's own; the slow unwinder gives
    // leak reports whole stacks, so that the suppressions of the libraries
    // under Qt (D-Bus) find them.
    const std::string runtime = dir.Path + "runtime";
    mkdir(runtime.c_str(), 0700);
    chmod(runtime.c_str(), 0700);
    auto with = [](const char* name, const std::string& option) {
        const char* old = std::getenv(name);
        return std::string(name) + "=" + (old && *old ? std::string(old) + ":" : "") + option;
    };
    // A fresh home: the program reads its settings and finds its data, and
    // writes none of the user's files (caches of the libraries go elsewhere).
    const std::string home = dir.Path + "home";
    std::filesystem::create_directories(home);
    const pid_t program =
        Spawn({BRAKON_BARE_PROGRAM},
              {"DISPLAY=" + x.Name, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + home,
               "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
               "XDG_CACHE_HOME=" + runtime + "/cache",
               with("ASAN_OPTIONS", "fast_unwind_on_malloc=0"),
               with("LSAN_OPTIONS", "suppressions=" + std::string(BRAKON_SOURCE_DIR) + "/scripts/lsan.supp")},
              err);
    ASSERT_GT(program, 0);

    Window window = 0;
    QImage shot;
    const TPoint wellington = pixel(-41.18, 174.97);
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        if (WaitFor(program, std::chrono::milliseconds(200))) break;
        if (!window) window = FindWindow(x.Display, DefaultRootWindow(x.Display), kTitle);
        if (!window) continue;
        shot = Grab(x.Display, window);
        // Drawn once the land shows where Wellington is.
        if (!shot.isNull() && shot.width() == kWidth &&
            shot.pixel(wellington.X, wellington.Y) == Rgb(TB8DemoColors::Land))
            break;
    }
    ASSERT_NE(window, 0u) << "no window titled \"" << kTitle << "\": " << ReadAll(err);
    ASSERT_FALSE(shot.isNull());
    shot.save(QString::fromStdString(dir.Path + "window.png"));
    ASSERT_EQ(shot.width(), kWidth);
    ASSERT_EQ(shot.height(), kHeight);

    struct Place {
        const char* Name;
        double Latitude, Longitude;
        TColor Color;
    } places[] = {
        // At this scale (about 2 km a pixel) the city centre lies on the
        // harbour's shore line: the hills 10 km north-east of it are land, the
        // name stands below the city.
        {"Wellington", -41.18, 174.97, TB8DemoColors::Land},
        {"Christchurch", -43.5321, 172.6362, TB8DemoColors::Land},
        {"Lake Taupo", -38.80, 175.90, TB8DemoColors::Sea},
        {"Cook Strait", -41.55, 174.40, TB8DemoColors::Sea},
    };
    for (const Place& p : places) {
        const TPoint at = pixel(p.Latitude, p.Longitude);
        EXPECT_EQ(shot.pixel(at.X, at.Y), Rgb(p.Color))
            << p.Name << " at pixel " << at.X << "," << at.Y << " is " << std::hex << shot.pixel(at.X, at.Y);
    }
    // The name of Auckland stands below the city: dark text pixels there.
    const TPoint auckland = pixel(-36.84853, 174.76349);
    int dark = 0;
    for (int y = auckland.Y + 1; y < auckland.Y + 18; ++y)
        for (int xx = auckland.X - 40; xx <= auckland.X + 40; ++xx)
            if (xx >= 0 && y >= 0 && xx < kWidth && qGray(shot.pixel(xx, y)) < 100) ++dark;
    EXPECT_GT(dark, 20) << "no label below Auckland at " << auckland.X << "," << auckland.Y;

    CloseWindow(x.Display, window);
    const std::optional<int> status = WaitFor(program, std::chrono::seconds(120));
    if (!status) {
        kill(program, SIGKILL);
        WaitFor(program, std::chrono::seconds(5));
    }
    ASSERT_TRUE(status.has_value()) << "the program did not end when its window was closed";
    const std::string report = ReadAll(err);
    EXPECT_EQ(*status, 0) << report;
    for (const char* word : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(report.find(word), std::string::npos) << report;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        EXPECT_FALSE(entry.is_regular_file()) << "the program wrote " << entry.path();
}

namespace {

// A screenshot once the picture has stopped changing (the program renders
// after each gesture), or the last one at the deadline.
QImage SettledShot(::Display* d, Window w) {
    // The gesture handled first: a still picture before it says nothing.
    EXPECT_TRUE(Handled(d, w));
    QImage last;
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        QImage shot = Grab(d, w);
        if (!shot.isNull() && shot == last) return shot;
        last = shot;
    }
    return last;
}

int DarkBelow(const QImage& shot, TPoint at) {
    int dark = 0;
    for (int y = at.Y + 1; y < at.Y + 18; ++y)
        for (int xx = at.X - 40; xx <= at.X + 40; ++xx)
            if (xx >= 0 && y >= 0 && xx < shot.width() && y < shot.height() && qGray(shot.pixel(xx, y)) < 100) ++dark;
    return dark;
}

} // namespace

// The main map under the window base's rules, driven by the mouse: a right
// drag pans, wheel notches zoom around the pointer; the town label follows
// where the view arithmetic (fitted into the projection's area) puts it.
TEST(DemoWindow, RightDragPansAndWheelZoomsWhereTheArithmeticSays) {
    if (std::system("xdotool --version > /dev/null 2>&1") != 0)
        FAIL() << "xdotool (package xdotool) is needed for this test: apt-get install xdotool";
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    TRect country;
    {
        TB8DemoMap map(std::string(BRAKON_SOURCE_DIR) + "/data/", mpNZTM);
        ASSERT_TRUE(map.IsInstalled());
        country = map.GetCountryRect();
    }
    TB8ControlerProjection area;
    area.CurrentProjection = mpNZTM;
    const TRect bounds = area.GetMapBounds();
    const int32_t maxWidth = WorldRectWidth(bounds);
    const TRect client{0, 0, kWidth, kHeight};
    TRect view;
    double scale = 0;
    FitViewRect(country, client, bounds, true, 1, maxWidth, view, scale);
    auto pixel = [&](double latitude, double longitude) {
        TQDoublePoint g;
        EXPECT_TRUE(LatLongToTM(latitude, longitude, g.X, g.Y));
        TPoint p;
        EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
        return WorldToPixel(p, client, view, scale);
    };

    ScratchDir dir("brakon_drive");
    const std::string err = dir.Path + "stderr.txt";
    const std::string runtime = dir.Path + "runtime";
    mkdir(runtime.c_str(), 0700);
    chmod(runtime.c_str(), 0700);
    const std::string home = dir.Path + "home";
    std::filesystem::create_directories(home);
    const pid_t program = Spawn({BRAKON_BARE_PROGRAM},
                                {"DISPLAY=" + x.Name, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + home,
                                 "XDG_CONFIG_HOME=" + home + "/.config", "XDG_CACHE_HOME=" + runtime + "/cache",
                                 "ASAN_OPTIONS=detect_leaks=0"},
                                err);
    ASSERT_GT(program, 0);
    Window window = 0;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!window && Clock::now() < end && !WaitFor(program, std::chrono::milliseconds(200)))
        window = FindWindow(x.Display, DefaultRootWindow(x.Display), kTitle);
    ASSERT_NE(window, 0u) << ReadAll(err);
    const std::string win = std::to_string(window);
    QImage shot = SettledShot(x.Display, window);
    shot.save(QString::fromStdString(dir.Path + "drive_0.png"));
    EXPECT_GT(DarkBelow(shot, pixel(-36.84853, 174.76349)), 20);

    // A right drag of 200 pixels to the left: the view moves east by 200
    // pixels' worth, fitted into the projection's area.
    ASSERT_TRUE(XDo(x.Name, "mousemove --window " + win + " 700 400 mousedown 3 mousemove --window " + win +
                                " 600 400 mousemove --window " + win + " 500 400 mouseup 3"));
    {
        TRect moved = MoveWorldRectBy(view, std::llround(200 / scale), 0);
        FitViewRect(moved, client, bounds, true, 1, maxWidth, view, scale);
    }
    shot = SettledShot(x.Display, window);
    shot.save(QString::fromStdString(dir.Path + "drive_1.png"));
    const TPoint auckland = pixel(-36.84853, 174.76349);
    EXPECT_GT(DarkBelow(shot, auckland), 20) << "no label below Auckland at " << auckland.X << "," << auckland.Y;

    // Three notches up with the pointer on Auckland: it stays put while the
    // view narrows by 2.2 a notch.
    ASSERT_TRUE(XDo(x.Name, "mousemove --window " + win + " " + std::to_string(auckland.X) + " " +
                                std::to_string(auckland.Y) + " click 4 click 4 click 4"));
    for (int i = 0; i < 3; ++i) {
        const int64_t w = std::llround(WorldRectWidth(view) / 2.2), h = std::llround(WorldRectHeight(view) / 2.2);
        const TPoint p = PixelToWorld(auckland, client, view, scale);
        const int64_t left = p.X - std::llround(double(auckland.X) / kWidth * w);
        const int64_t top = p.Y + std::llround(double(auckland.Y) / kHeight * h);
        const TRect zoomed{int32_t(left), int32_t(top), int32_t(left + w), int32_t(top - h)};
        FitViewRect(zoomed, client, bounds, true, 1, maxWidth, view, scale);
    }
    shot = SettledShot(x.Display, window);
    shot.save(QString::fromStdString(dir.Path + "drive_2.png"));
    const TPoint zoomedAuckland = pixel(-36.84853, 174.76349);
    // Within the rounding of three zooms and their fitting to the window.
    EXPECT_NEAR(zoomedAuckland.X, auckland.X, 3);
    EXPECT_NEAR(zoomedAuckland.Y, auckland.Y, 3);
    EXPECT_GT(DarkBelow(shot, zoomedAuckland), 20) << "no label below Auckland after zooming";
    // The view is about ten times narrower: Wellington is far outside.
    const TPoint wellington = pixel(-41.28, 174.77);
    EXPECT_GT(wellington.Y, kHeight);

    CloseWindow(x.Display, window);
    const std::optional<int> status = WaitFor(program, std::chrono::seconds(120));
    if (!status) {
        kill(program, SIGKILL);
        WaitFor(program, std::chrono::seconds(5));
    }
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0) << ReadAll(err);
}
