// Trip planning in the running program with no road network installed: two
// waypoints clicked in Route mode (Ctrl+3), Ctrl+Shift+R; the program says
// which road network files are missing and from which data folder, in a
// message the user can read (its text is read back through the X
// selection that a triple click on it makes), and ends cleanly.
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/MainProgramUnderX.h"

using namespace xtest;

namespace {

// A viewable window of the program's with a title other than the main
// window's: the message box. Its title in What.
Window FindTripMessageWindow(::Display* d, Window w, std::string& what) {
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const std::string title = name;
        XFree(name);
        XWindowAttributes a;
        if (!title.empty() && title != kCaption && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            what = title;
            return w;
        }
    }
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n && !found; ++i) found = FindTripMessageWindow(d, children[i], what);
        if (children) XFree(children);
    }
    return found;
}

// The text of the PRIMARY selection as its owner hands it over; empty when
// there is none within a few seconds.
std::string TripPrimarySelection(::Display* d) {
    const Atom primary = XInternAtom(d, "PRIMARY", 0), utf8 = XInternAtom(d, "UTF8_STRING", 0),
               property = XInternAtom(d, "BRAKON_TEST_SELECTION", 0);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(d, primary, utf8, property, w, CurrentTime);
    XFlush(d);
    std::string text;
    const auto end = Clock::now() + std::chrono::seconds(60);
    XEvent event;
    while (Clock::now() < end) {
        if (XCheckTypedWindowEvent(d, w, SelectionNotify, &event)) {
            if (event.xselection.property != 0) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(d, w, property, 0, 1 << 20, 0, AnyPropertyType, &type, &format, &count, &after,
                                       &data) == 0 &&
                    data) {
                    text.assign(reinterpret_cast<const char*>(data), count);
                    XFree(data);
                }
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XDestroyWindow(d, w);
    return text;
}

// The message for a network whose five files are all missing from Folder.
std::string MissingNetworkMessage(const std::string& base, const std::string& folder) {
    return "The road network files " + base + ".rdn, " + base + ".rdx, " + base + ".rdp, " + base + ".rnx and " + base +
           ".rnn are missing from the data folder \"" + folder + "\".";
}

} // namespace

TEST(TripNoNetworkProgram, NamesTheMissingNetworkFilesAndTheirFolder) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_trip_no_network");
    const std::string autoRoute = user.home + "/.local/share/Qorvel Software/Brakon/AutoRoute/";

    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    const TRect box = MapBox(shot);
    ASSERT_GT(box.Right - box.Left, 200);

    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x.Display, window, DefaultRootWindow(x.Display), 0, 0, &left, &top, &child);
    XDo(x.Name, "windowfocus --sync " + std::to_string(window));
    XDo(x.Name, "key ctrl+3");
    ASSERT_TRUE(Handled(x.Display, window));
    // Two waypoints across the middle of the map, each a Ctrl+click.
    const int y = (box.Top + box.Bottom) / 2;
    for (const int xx : {box.Left + (box.Right - box.Left) / 3, box.Left + 2 * (box.Right - box.Left) / 3}) {
        XDo(x.Name, "mousemove --sync " + std::to_string(left + xx) + " " + std::to_string(top + y) +
                        " keydown ctrl click 1 keyup ctrl");
        ASSERT_TRUE(Handled(x.Display, window));
    }
    XDo(x.Name, "key ctrl+shift+r");

    // The message box comes up over the map.
    std::string title;
    Window message = 0;
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!message && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        message = FindTripMessageWindow(x.Display, DefaultRootWindow(x.Display), title);
    }
    ASSERT_NE(message, 0u) << "no message after Calculate Shortest Route; " << ReadAll(user.err);
    ASSERT_TRUE(Handled(x.Display, window)); // the box laid out and drawn before it is clicked
    // A triple click on its text selects the whole of it.
    int boxLeft = 0, boxTop = 0;
    XTranslateCoordinates(x.Display, message, DefaultRootWindow(x.Display), 0, 0, &boxLeft, &boxTop, &child);
    XDo(x.Name, "mousemove --sync " + std::to_string(boxLeft + 90) + " " + std::to_string(boxTop + 22) +
                    " click --repeat 3 --delay 80 1");
    ASSERT_TRUE(Handled(x.Display, window));
    const std::string text = TripPrimarySelection(x.Display);
    // The network of the first waypoint's island.
    EXPECT_TRUE(text == MissingNetworkMessage("TMNIAllRoads", autoRoute) ||
                text == MissingNetworkMessage("TMSIAllRoads", autoRoute))
        << "message \"" << text << "\" in window \"" << title << "\"";
    Grab(x.Display, message).save(QString::fromStdString(user.dir.Path + "trip_no_network.png"));

    XDo(x.Name, "windowfocus --sync " + std::to_string(message));
    XDo(x.Name, "key Return");
    ASSERT_TRUE(Handled(x.Display, window));
    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value()) << "the program did not end through E&xit";
    EXPECT_EQ(*status, 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
}
