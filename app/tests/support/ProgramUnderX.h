#pragma once
// The built programs under a private Xvfb server: starting one with its own
// environment, waiting for it, finding its window by title, grabbing the
// window and closing it as a window manager would.
#include <QImage>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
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

#include "platform/core/Types.h"

// Last: Xlib's macros (Status, None, Bool) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace xtest {

using Clock = std::chrono::steady_clock;

inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const std::string& errFile,
            const std::string& outFile = "/dev/null") {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        bool replaced = false;
        for (const std::string& x : extraEnv)
            if (s.substr(0, s.find('=') + 1) == x.substr(0, x.find('=') + 1)) replaced = true;
        if (!replaced) env.push_back(s);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!errFile.empty()) posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// The exit status, or none when the process is still running at the deadline.
inline std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (Clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// A folder of the test's own (tests of other builds may run at the same
// time): removed at the end, kept with its screenshots when the test failed.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name) {
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(pattern.data())) Path = pattern + "/";
    }
    ~ScratchDir() {
        if (Path.empty()) return;
        if (::testing::Test::HasFailure())
            std::fprintf(stderr, "kept %s\n", Path.c_str());
        else
            std::filesystem::remove_all(Path);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string Path; // ends with '/'
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A private X server for the test. The server picks a free display itself
// and writes its number when it accepts connections: tests that run at the
// same time would otherwise pick the same number, and the loser would talk
// to the winner's server.
class XvfbServer {
public:
    XvfbServer() {
        const std::string numberFile = (std::filesystem::temp_directory_path() /
                                        ("brakon-xvfb-" + std::to_string(getpid()) + "-" +
                                         std::to_string(Clock::now().time_since_epoch().count())))
                                           .string();
        Pid = Spawn({"Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, {},
                    "/dev/null", numberFile);
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (Pid > 0 && Clock::now() < end) {
            const std::string text = ReadAll(numberFile);
            if (!text.empty() && text.back() == '\n') {
                Name = ":" + text.substr(0, text.size() - 1);
                Display = XOpenDisplay(Name.c_str());
                // The program's windows come and go while a test walks the
                // tree or reads a property; Xlib's default handler would end
                // the test on such a vanished window. Calls answer failure instead.
                XSetErrorHandler([](::Display*, XErrorEvent*) { return 0; });
                break;
            }
            if (WaitFor(Pid, std::chrono::milliseconds(50))) break; // it died
        }
        std::filesystem::remove(numberFile);
        if (!Display) Stop();
    }
    ~XvfbServer() { Stop(); }
    void Stop() {
        if (Display) XCloseDisplay(Display);
        Display = nullptr;
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            if (!WaitFor(Pid, std::chrono::seconds(5))) {
                kill(Pid, SIGKILL);
                WaitFor(Pid, std::chrono::seconds(5));
            }
        }
        Pid = -1;
    }
    std::string Name;
    pid_t Pid = -1;
    ::Display* Display = nullptr;
};

inline Window FindWindow(::Display* d, Window w, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = title == name;
        XFree(name);
        if (match) return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = FindWindow(d, children[i], title);
        if (children) XFree(children);
    }
    return found;
}

inline QImage Grab(::Display* d, Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return {};
    XImage* x = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!x) return {};
    QImage img(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int xx = 0; xx < a.width; ++xx) img.setPixel(xx, y, XGetPixel(x, xx, y) & 0xFFFFFF);
    XDestroyImage(x);
    return img;
}

inline void CloseWindow(::Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// Waits until the program that made `w` has handled every event the server
// sent it before this call (keys and clicks of xdotool included): a
// _NET_WM_PING sent to the window comes back on the root window once the
// program reads it. The program reads X events in a pass and hands the
// input among them on afterwards, so one ping only says the keys were read;
// a second, sent once the first is back, comes back after they were
// handled, and a third after what they set going (a dialog mapped, then
// focused on its exposure). Only a program that has stopped answering
// reaches the minute.
inline bool Handled(::Display* d, Window w, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const Window root = DefaultRootWindow(d);
    XWindowAttributes rootAttributes;
    XGetWindowAttributes(d, root, &rootAttributes);
    if (!(rootAttributes.your_event_mask & StructureNotifyMask))
        XSelectInput(d, root, rootAttributes.your_event_mask | StructureNotifyMask);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    static long stamp = 1;
    const auto end = Clock::now() + limit;
    for (int round = 0; round < 3; ++round) {
        const long mine = ++stamp;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(ping);
        e.xclient.data.l[1] = mine;
        e.xclient.data.l[2] = static_cast<long>(w);
        if (!XSendEvent(d, w, False, NoEventMask, &e)) return false;
        XFlush(d);
        for (bool back = false; !back;) {
            while (!back && XPending(d)) {
                XEvent got;
                XNextEvent(d, &got);
                back = got.type == ClientMessage && got.xclient.message_type == protocols &&
                       Atom(got.xclient.data.l[0]) == ping && got.xclient.data.l[1] == mine;
            }
            if (back) break;
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return true;
}

// The menus and other pop-ups on the screen: viewable windows of the root
// that no window manager places (override-redirect).
inline int ViewablePopups(::Display* d) {
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    int popups = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.override_redirect) ++popups;
        }
        if (children) XFree(children);
    }
    return popups;
}

// Waits until more pop-ups are on the screen than `before` (a menu opened
// by a key): the next key then goes to it, however slowly a loaded machine
// draws it. Only a menu that never opens reaches the minute.
inline bool WaitForPopup(::Display* d, int before, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
        if (ViewablePopups(d) > before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Runs xdotool on the given display; true when it succeeded.
inline bool XDo(const std::string& display, const std::string& args) {
    return std::system(("DISPLAY=" + display + " xdotool " + args + " > /dev/null 2>&1").c_str()) == 0;
}

} // namespace xtest

// Xlib's macros off again, so that the Qt and project headers of whatever is
// compiled after this header (in one unit with it) keep their names.
#undef Bool
#undef Status
#undef None
#undef True
#undef False
#undef Always
#undef Success
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef FontChange
#undef CursorShape
#undef GrayScale
#undef Unsorted
