#pragma once
// The whole program under Xvfb as a fresh user: its environment, waiting for
// the main window's map, the keyboard through xdotool, ending it through
// E&xit and reading its sanitizer reports.
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "shell/B8DemoMap.h"
#include "ProgramUnderX.h"

namespace xtest {

inline constexpr const char* kCaption = "Brakon 8.42 (Not for navigation)    Rendering in NZTM";

// Runs a command, answers its standard output.
inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A fresh user for one run of the program, in a folder of its own.
struct ProgramUser {
    explicit ProgramUser(const std::string& name) : dir(name) {
        runtime = dir.Path + "runtime";
        home = dir.Path + "home";
        std::filesystem::create_directories(home);
        mkdir(runtime.c_str(), 0700);
        chmod(runtime.c_str(), 0700);
        err = dir.Path + "stderr.txt";
    }
    std::vector<std::string> Environment(const std::string& display) const {
        auto with = [](const char* name, const std::string& option) {
            const char* old = std::getenv(name);
            return std::string(name) + "=" + (old && *old ? std::string(old) + ":" : "") + option;
        };
        return {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + home,
                "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_CACHE_HOME=" + runtime + "/cache", with("ASAN_OPTIONS", "fast_unwind_on_malloc=0"),
                with("LSAN_OPTIONS", "suppressions=" + std::string(BRAKON_SOURCE_DIR) + "/scripts/lsan.supp")};
    }
    ScratchDir dir;
    std::string runtime, home, err;
};

// Waits for the window with the caption; then for a picture that has stopped
// changing and shows the land colour somewhere.
inline Window WaitForWindow(XvfbServer& x, pid_t program, QImage& shot) {
    Window window = 0;
    QImage last;
    const auto end = Clock::now() + std::chrono::seconds(90);
    while (Clock::now() < end) {
        if (WaitFor(program, std::chrono::milliseconds(300))) break;
        if (!window) window = FindWindow(x.Display, DefaultRootWindow(x.Display), kCaption);
        if (!window) continue;
        QImage now = Grab(x.Display, window);
        if (!now.isNull() && now == last) {
            bool land = false;
            for (int y = 0; y < now.height() && !land; y += 4)
                for (int xx = 0; xx < now.width() && !land; xx += 4)
                    land = now.pixel(xx, y) == Rgb(TB8DemoColors::Land);
            if (land) {
                shot = now;
                return window;
            }
        }
        last = now;
    }
    shot = last;
    return window;
}

// The program's exit status once it has ended; one still running after
// `limit` is killed, so that no case leaves it behind, and has none.
inline std::optional<int> EndedOrKilled(pid_t program, std::chrono::seconds limit) {
    std::optional<int> status = WaitFor(program, limit);
    if (!status) {
        kill(program, SIGKILL);
        WaitFor(program, std::chrono::seconds(5));
    }
    return status;
}

// Ends the program through its File menu's E&xit, as a user at the keyboard.
inline std::optional<int> ExitThroughTheMenu(XvfbServer& x, Window window, pid_t program) {
    XDo(x.Name, "windowfocus --sync " + std::to_string(window));
    const int before = ViewablePopups(x.Display);
    XDo(x.Name, "key alt+f");
    EXPECT_TRUE(WaitForPopup(x.Display, before)) << "the File menu did not open";
    XDo(x.Name, "key x");
    return EndedOrKilled(program, std::chrono::seconds(60));
}

// Ends the program as SIGTERM does (the window closes as E&xit closes it).
inline std::optional<int> TerminateProgram(pid_t program) {
    kill(program, SIGTERM);
    return EndedOrKilled(program, std::chrono::seconds(60));
}

inline void ExpectNoSanitizerReport(const std::string& report) {
    for (const char* word : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(report.find(word), std::string::npos) << report;
}

// The map's client rectangle inside the grab: the box of the sea colour.
inline TRect MapBox(const QImage& shot) {
    TRect box{shot.width(), shot.height(), -1, -1};
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == Rgb(TB8DemoColors::Sea)) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    return box;
}

inline void RequireTools() {
    for (const char* tool : {"xdotool", "xprop", "xwininfo"})
        if (std::system((std::string("command -v ") + tool + " > /dev/null").c_str()) != 0)
            FAIL() << tool << " is needed for this test (scripts/install-deps.sh installs it)";
}


} // namespace xtest
