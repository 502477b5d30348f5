// Live tracking in the program under Xvfb: a stand-in GPSBabel first on the
// PATH replays a drive through Wellington, a fix at least 1.1 s after the
// last (once the window has shown it), and then
// keeps running as a real-time GPSBabel does. The user opens "GPS" > "Live
// Tracking..." with the keyboard and presses Start; the main window is
// grabbed as the track grows (the screenshots stay in the test's folder when
// it fails). The map must follow: the position's diamond never leaves the
// view, which starts 1.5 km wide round the railway station while the drive
// ends 5 km away at the airport, and the view saved on exit holds the last
// fix. GPSBabel got the real-time arguments with our style file, and the
// program ends cleanly while it still runs.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Registry.h"
#include "shell/B8DemoMap.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "support/MainProgramUnderX.h"

namespace {

using namespace xtest;

constexpr const char* kKey = "Software\\Qorvel Software\\Brakon\\8.00\\";
constexpr const char* kDefaultsKey = "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\";

struct Fix {
    double Latitude, Longitude;
};

// The railway station, the Quays, Courtenay Place, Oriental Parade, Evans
// Bay, Kilbirnie and the airport; every leg cut into fixes about 250 m apart.
std::vector<Fix> Drive() {
    const Fix corners[] = {{-41.2786, 174.7805}, {-41.2866, 174.7745}, {-41.2937, 174.7800}, {-41.2915, 174.7900},
                           {-41.2925, 174.8030}, {-41.3060, 174.8070}, {-41.3140, 174.8000}, {-41.3270, 174.8075}};
    std::vector<Fix> fixes{corners[0]};
    for (size_t i = 1; i < std::size(corners); ++i) {
        const Fix a = corners[i - 1], b = corners[i];
        const double metres = std::hypot((b.Latitude - a.Latitude) * 111000.0, (b.Longitude - a.Longitude) * 83600.0);
        const int steps = std::max(1, int(metres / 250.0 + 0.5));
        for (int s = 1; s <= steps; ++s)
            fixes.push_back({a.Latitude + (b.Latitude - a.Latitude) * s / steps,
                             a.Longitude + (b.Longitude - a.Longitude) * s / steps});
    }
    return fixes;
}

TPoint Native(const Fix& f) {
    TPoint p{};
    EXPECT_TRUE(WGS84ToBNNative(f.Latitude, f.Longitude, p));
    return p;
}

// The map's box inside a grab of the main window: the land and sea colours'
// extent.
TRect LandAndSeaBox(const QImage& shot) {
    TRect box{shot.width(), shot.height(), -1, -1};
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (const QRgb p = shot.pixel(x, y); p == Rgb(TB8DemoColors::Sea) || p == Rgb(TB8DemoColors::Land)) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

// The pixels of a colour inside a box: their count and their middle.
struct ColourSpot {
    int Count = 0;
    double X = 0, Y = 0;
};

ColourSpot Spot(const QImage& shot, const TRect& box, QRgb colour) {
    ColourSpot s;
    for (int y = std::max(0, box.Top); y < std::min(shot.height(), box.Bottom); ++y)
        for (int x = std::max(0, box.Left); x < std::min(shot.width(), box.Right); ++x)
            if (shot.pixel(x, y) == colour) {
                ++s.Count;
                s.X += x;
                s.Y += y;
            }
    if (s.Count) {
        s.X /= s.Count;
        s.Y /= s.Count;
    }
    return s;
}

} // namespace

TEST(LiveTrackingProgram, TheMapFollowsADriveThroughWellington) {
    for (const char* tool : {"xdotool"})
        ASSERT_EQ(std::system((std::string("command -v ") + tool + " > /dev/null").c_str()), 0) << tool;
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started";
    ScratchDir dir("brakon_live");
    ASSERT_FALSE(dir.Path.empty());
    const std::string home = dir.Path + "home", runtime = dir.Path + "runtime", bin = dir.Path + "bin/",
                      err = dir.Path + "stderr.txt";
    std::filesystem::create_directories(home + "/.config/brakon");
    std::filesystem::create_directories(bin);
    mkdir(runtime.c_str(), 0700);

    // The stand-in GPSBabel and its script: a fix, a pause; at the end it
    // keeps running until the program kills it.
    const std::vector<Fix> drive = Drive();
    ASSERT_GE(drive.size(), 20u);
    std::filesystem::copy_file(BRAKON_FAKE_CHILD, bin + "gpsbabel");
    {
        std::FILE* script = std::fopen((bin + "gpsbabel.script").c_str(), "w");
        ASSERT_NE(script, nullptr);
        // Each fix waits for the test's word (the file "gpsbabel.fixN"), and
        // comes more than the kept points' second after the one before.
        for (size_t i = 0; i < drive.size(); ++i)
            std::fprintf(script, "waitfor fix%zu\n%sout BNNMEA_POS,%.6f,%.6f,%.1f,%.1f,%.1f,0\n", i,
                         i ? "sleep 1100\n" : "", drive[i].Latitude, drive[i].Longitude, 10.0 + double(i), 12.5,
                         135.0);
        std::fprintf(script, "sleep 600000\n");
        std::fclose(script);
    }

    // A new user whose saved view is 1.5 km wide round the station, with a
    // point kept every second.
    const TPoint start = Native(drive.front()), finish = Native(drive.back());
    const TRect startView{start.X - 7500, start.Y + 5000, start.X + 7500, start.Y - 5000};
    ASSERT_FALSE(PointInWorldRect(startView, finish, true));
    platform::SetRegistryFile(home + "/.config/brakon/registry.txt");
    {
        platform::Registry key(platform::RegRoot::CurrentUser);
        ASSERT_TRUE(key.OpenKey(kDefaultsKey, true));
        key.WriteString("Last Map View", ViewRectToText(startView));
        key.WriteInteger("Last Map View Projection", mpNZTM);
        key.CloseKey();
        ASSERT_TRUE(key.OpenKey(kKey, true));
        key.WriteInteger("Live-tracking Min Interval (secs)", 1);
    }
    platform::SetRegistryFile(dir.Path + "gone.txt"); // written out; the program reads it

    const char* path = std::getenv("PATH");
    auto with = [](const char* name, const std::string& option) {
        const char* old = std::getenv(name);
        return std::string(name) + "=" + (old && *old ? std::string(old) + ":" : "") + option;
    };
    const std::vector<std::string> env = {
        "DISPLAY=" + x.Name, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + home,
        "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
        "XDG_CACHE_HOME=" + runtime + "/cache", "PATH=" + bin + ":" + (path ? path : "/usr/bin:/bin"),
        with("ASAN_OPTIONS", "fast_unwind_on_malloc=0"),
        with("LSAN_OPTIONS", "suppressions=" + std::string(BRAKON_SOURCE_DIR) + "/scripts/lsan.supp")};
    const pid_t program = Spawn({BRAKON_PROGRAM}, env, err);
    ASSERT_GT(program, 0);
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (!WaitFor(pid, std::chrono::milliseconds(10))) {
                kill(pid, SIGKILL);
                WaitFor(pid, std::chrono::seconds(5));
            }
        }
    } reaper{program};

    // The main window, drawn.
    Window window = 0;
    for (auto end = Clock::now() + std::chrono::seconds(120); !window && Clock::now() < end;) {
        ASSERT_FALSE(WaitFor(program, std::chrono::milliseconds(300))) << ReadAll(err);
        window = FindWindow(x.Display, DefaultRootWindow(x.Display), kCaption);
    }
    ASSERT_NE(window, 0u) << ReadAll(err);
    ASSERT_TRUE(Handled(x.Display, window));

    // "GPS" stands just before "Help": Alt+H, one to the left, its first item.
    Window tracking = 0;
    for (int attempt = 0; attempt < 3 && !tracking; ++attempt) {
        XDo(x.Name, "windowfocus --sync " + std::to_string(window));
        XDo(x.Name, "key alt+h");
        ASSERT_TRUE(Handled(x.Display, window));
        XDo(x.Name, "key Left");
        ASSERT_TRUE(Handled(x.Display, window));
        XDo(x.Name, "key Return");
        for (auto end = Clock::now() + std::chrono::seconds(120); !tracking && Clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            tracking = FindWindow(x.Display, DefaultRootWindow(x.Display), "Real-time Tracking");
        }
        if (!tracking) XDo(x.Name, "key Escape");
    }
    ASSERT_NE(tracking, 0u) << "no \"Real-time Tracking\" window";
    ASSERT_TRUE(Handled(x.Display, window));
    Grab(x.Display, DefaultRootWindow(x.Display)).save(QString::fromStdString(dir.Path + "live_0_window.png"));
    // Start/Stop is the first button of the tool bar.
    XDo(x.Name, "mousemove --window " + std::to_string(tracking) + " 25 25 click 1");
    ASSERT_TRUE(Handled(x.Display, window));

    // The drive, one fix at a time: the next comes once the window has shown
    // the one before (its panels, elevation and points, change with each), so
    // a loaded machine slows the drive down rather than the test looking
    // between a fix and its paint. Ten shots along the way.
    const QRgb line = Rgb(16711680), position = Rgb(65535);
    std::vector<QImage> shots;
    QImage panels = Grab(x.Display, tracking);
    for (size_t i = 0; i < drive.size(); ++i) {
        SCOPED_TRACE("fix " + std::to_string(i));
        std::FILE* go = std::fopen((bin + "gpsbabel.fix" + std::to_string(i)).c_str(), "w");
        ASSERT_NE(go, nullptr);
        std::fclose(go);
        QImage now = panels;
        for (auto end = Clock::now() + std::chrono::seconds(120); now == panels && Clock::now() < end;) {
            ASSERT_FALSE(WaitFor(program, std::chrono::milliseconds(100))) << ReadAll(err);
            now = Grab(x.Display, tracking);
        }
        ASSERT_NE(now, panels) << "the tracking window did not show the fix";
        ASSERT_TRUE(Handled(x.Display, window));
        panels = Grab(x.Display, tracking);
        const size_t shot = shots.size() + 1;
        if (i + 1 == (drive.size() * shot + 9) / 10) {
            shots.push_back(Grab(x.Display, window));
            ASSERT_FALSE(shots.back().isNull());
            shots.back().save(QString::fromStdString(dir.Path + "live_" + std::to_string(shot) + ".png"));
        }
    }
    ASSERT_EQ(shots.size(), 10u);

    const TRect box = LandAndSeaBox(shots.front());
    ASSERT_GT(box.Right - box.Left, 200);
    const double marginX = (box.Right - box.Left) * 0.05, marginY = (box.Bottom - box.Top) * 0.05;
    int longest = 0;
    for (size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE("shot " + std::to_string(i + 1));
        // The diamond is there, not outside the view's middle (the view
        // recentres once it nears an edge: a little slack).
        const ColourSpot diamond = Spot(shots[i], box, position);
        EXPECT_GT(diamond.Count, 100);
        EXPECT_GT(diamond.X, box.Left + marginX / 2);
        EXPECT_LT(diamond.X, box.Right - marginX / 2);
        EXPECT_GT(diamond.Y, box.Top + marginY / 2);
        EXPECT_LT(diamond.Y, box.Bottom - marginY / 2);
        longest = std::max(longest, Spot(shots[i], box, line).Count);
    }
    // The track line shows, and once it ran across the view it is longer
    // than in the first shot.
    EXPECT_GT(longest, 200);
    EXPECT_GT(longest, Spot(shots.front(), box, line).Count);

    // GPSBabel ran in real time with our style on the Garmin port.
    const std::string args = ReadAll(bin + "gpsbabel.args");
    for (const char* a : {"-T\n", "garmin\n", "usb:\n", "bnlivetracking.style\n", "-F\n", "-\n"})
        EXPECT_NE(args.find(a), std::string::npos) << a << " not in:\n" << args;

    // E&xit while tracking: a clean end, and the saved view holds the last fix.
    // (Keys sent while the window is busy may be lost: asked again then.)
    std::optional<int> status;
    for (int attempt = 0; attempt < 3 && !status; ++attempt) {
        XDo(x.Name, "windowfocus --sync " + std::to_string(window));
        XDo(x.Name, "key alt+f");
        ASSERT_TRUE(Handled(x.Display, window));
        XDo(x.Name, "key x");
        status = WaitFor(program, std::chrono::seconds(attempt < 2 ? 20 : 60));
    }
    ASSERT_TRUE(status.has_value()) << "the program did not end through E&xit";
    const std::string report = ReadAll(err);
    EXPECT_EQ(*status, 0) << report;
    for (const char* word : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(report.find(word), std::string::npos) << report;
    platform::SetRegistryFile(home + "/.config/brakon/registry.txt");
    TRect view{};
    ASSERT_TRUE(ViewRectFromText(RegGetString(HKEY_CURRENT_USER, kDefaultsKey, "Last Map View", ""), view));
    EXPECT_TRUE(PointInWorldRect(view, finish, true)) << ViewRectToText(view);
    EXPECT_LT(WorldRectWidth(view), 4 * WorldRectWidth(startView)); // followed, not zoomed out
    platform::SetRegistryFile(dir.Path + "gone.txt");
}
