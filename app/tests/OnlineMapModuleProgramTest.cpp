// The browser engine is a module the program opens when the online map is
// first shown: a start that never shows that page maps none of Qt WebEngine's
// libraries, and the page works once it is opened.
#include <QImage>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "support/MainProgramUnderX.h"

namespace {

using namespace xtest;

std::string OnlineMapProcessMaps(pid_t program)
{
    std::ifstream maps("/proc/" + std::to_string(program) + "/maps");
    return {std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(OnlineMapModuleProgram, LoadsTheBrowserEngineOnlyWhenTheOnlineMapIsShown)
{
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_onlinemodule");
    std::vector<std::string> environment = user.Environment(x.Name);
    // Chromium runs here as the tests' user may be root; its own objects are
    // not ours to check (as in the browser's integration test), and the slow
    // unwinding on every allocation would keep it from starting in time.
    environment.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    for (std::string& variable : environment)
        if (variable.rfind("ASAN_OPTIONS=", 0) == 0)
            variable = "ASAN_OPTIONS=new_delete_type_mismatch=0:detect_leaks=0";
    const pid_t program = Spawn({BRAKON_PROGRAM}, environment, user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);

    const std::string before = OnlineMapProcessMaps(program);
    ASSERT_NE(before.find("libQt6Widgets"), std::string::npos) << "the program's maps cannot be read";
    EXPECT_EQ(before.find("libQt6WebEngineCore"), std::string::npos) << "the browser engine was loaded at start";
    EXPECT_EQ(before.find("brakon_webengine"), std::string::npos);
    EXPECT_EQ(before.find("libQt6Quick"), std::string::npos);

    // "3 Online Map" in the sidebar's page list: the module and the engine
    // load, and the page (Leaflet's attribution in its link colour) shows.
    XDo(x.Name, "mousemove --window " + std::to_string(window) + " 40 392 click 1");
    // Leaflet's link colour #0078A8, as the smoothed letters of the small
    // attribution text come out.
    auto attribution = [](QRgb c) { return qBlue(c) - qRed(c) > 120 && qGreen(c) > 90 && qGreen(c) < 150; };
    bool shown = false;
    for (auto end = Clock::now() + std::chrono::seconds(60); !shown && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Qt makes the window anew for the browser's drawing surface: its id changes.
        const Window now = FindWindow(x.Display, DefaultRootWindow(x.Display), kCaption);
        shot = Grab(x.Display, now ? now : window);
        for (int y = 0; y < shot.height() && !shown; ++y)
            for (int xx = 0; xx < shot.width() && !shown; ++xx)
                shown = xx > 300 && attribution(shot.pixel(xx, y));
    }
    shot.save(QString::fromStdString(user.dir.Path + "online.png"));
    EXPECT_TRUE(shown) << "the online map page did not show";
    const std::string after = OnlineMapProcessMaps(program);
    EXPECT_NE(after.find("brakon_webengine"), std::string::npos);
    EXPECT_NE(after.find("libQt6WebEngineCore"), std::string::npos);

    // SIGTERM closes the window as File, Exit does; the keyboard may still
    // belong to the page that has just loaded.
    std::optional<int> status = TerminateProgram(program);
    EXPECT_EQ(status, std::optional<int>(0));
    ExpectNoSanitizerReport(ReadAll(user.err));
}
