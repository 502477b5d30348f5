// The browser engine is a module the program opens when the online map is
// first shown: a start that never shows that page maps none of Qt WebEngine's
// libraries, and the page works once it is opened. A module that cannot be
// opened, or one of another build, is refused, and the page's place gives
// the reason and the remedy.
#include <QImage>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/core/ModuleStamp.h"
#include "platform/gui/WebBrowser.h"
#include "platform/gui/WebBrowserModule.h"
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
    XDo(x.Name, "mousemove --window " + std::to_string(window) + " 40 528 click 1");
    // Leaflet's link colour #0078A8, as the smoothed letters of the small
    // attribution text come out.
    auto attribution = [](QRgb c) { return qBlue(c) - qRed(c) > 120 && qGreen(c) > 90 && qGreen(c) < 150; };
    bool shown = false;
    for (auto end = Clock::now() + std::chrono::seconds(180); !shown && Clock::now() < end;) {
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

// In this process: a module that cannot be opened makes no browser, and the
// reason the online map's place shows names the cause and the remedy.
TEST(OnlineMapModule, AModuleThatCannotBeOpenedIsRefusedWithTheReasonAndTheRemedy)
{
    // Where Chromium may not run (the root user) no module is opened at all.
    const char* sandbox = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    const std::optional<std::string> kept = sandbox ? std::optional<std::string>(sandbox) : std::nullopt;
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    Dl_info x11{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&XOpenDisplay), &x11), 0);
    const struct {
        std::string Path;
        std::string Reason;
    } rows[] = {
        {"/nonexistent/brakon_webengine.so",
         "/nonexistent/brakon_webengine.so: cannot open shared object file: No such file or directory"},
        {x11.dli_fname, std::string(x11.dli_fname) + " is not the web browser module"},
        {BRAKON_OTHER_BUILD_MODULE, std::string(BRAKON_OTHER_BUILD_MODULE) +
                                        " belongs to another build of Brakon (built as \"3.7 GNU 12.2.0 "
                                        "2026-01-01T00:00:00Z otherbuild\", this program as \"" +
                                        platform::kBuildStamp + "\")"},
    };
    for (const auto& row : rows) {
        platform::InstallWebBrowserModule(row.Path);
        for (int i = 0; i < 2; ++i) { // and again, without opening it again
            EXPECT_EQ(platform::MakeWebBrowser(nullptr), nullptr) << row.Path;
            EXPECT_EQ(platform::NoWebBrowserReason(), "The online map's web browser module cannot be opened (" +
                                                          row.Reason +
                                                          "); installing Brakon again restores the module.");
        }
    }
    platform::SetWebBrowserMaker(nullptr);
    platform::SetNoWebBrowserReason({});
    if (kept)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", kept->c_str(), 1);
    else
        ::unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
}

// The program installed (not in its build folder): a module that merely lies
// beside it is not opened; the installed module, of another build, is refused
// and the online map's place says why.
TEST(OnlineMapModuleProgram, AnInstalledProgramRefusesAModuleOfAnotherBuild)
{
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_onlinemodule_other");
    const std::string prefix = user.dir.Path + "installed/";
    const std::string installed = prefix + BRAKON_WEBENGINE_INSTALLED;
    std::filesystem::create_directories(prefix + "bin");
    std::filesystem::create_directories(std::filesystem::path(installed).parent_path());
    std::error_code linked;
    std::filesystem::create_hard_link(BRAKON_PROGRAM, prefix + "bin/brakon", linked);
    if (linked)
        std::filesystem::copy_file(BRAKON_PROGRAM, prefix + "bin/brakon");
    std::filesystem::copy_file(BRAKON_WEBENGINE_MODULE, prefix + "bin/brakon_webengine.so");
    std::filesystem::copy_file(BRAKON_OTHER_BUILD_MODULE, installed);
    std::vector<std::string> environment = user.Environment(x.Name);
    environment.push_back("QTWEBENGINE_DISABLE_SANDBOX=1");
    const pid_t program = Spawn({prefix + "bin/brakon"}, environment, user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);

    // "3 Online Map" in the sidebar's page list.
    XDo(x.Name, "mousemove --window " + std::to_string(window) + " 40 528 click 1");
    const std::string expected = "The online map's web browser module cannot be opened (" + prefix + "bin/../" +
                                 BRAKON_WEBENGINE_INSTALLED + " belongs to another build of Brakon";
    bool reported = false;
    for (auto end = Clock::now() + std::chrono::seconds(120); !reported && Clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        reported = ReadAll(user.err).find(expected) != std::string::npos;
    }
    EXPECT_TRUE(reported) << ReadAll(user.err);
    EXPECT_NE(ReadAll(user.err).find("installing Brakon again restores the module."), std::string::npos);
    ASSERT_TRUE(Handled(x.Display, window));
    Grab(x.Display, window).save(QString::fromStdString(user.dir.Path + "refused.png"));
    const std::string maps = OnlineMapProcessMaps(program);
    EXPECT_EQ(maps.find("brakon_webengine"), std::string::npos) << "the module beside the program was opened";
    EXPECT_EQ(maps.find("libQt6WebEngineCore"), std::string::npos);

    EXPECT_EQ(ExitThroughTheMenu(x, window, program), std::optional<int>(0)) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
}
