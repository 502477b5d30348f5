// The tide viewer in the running program: Alt+6 shows the tide page and the
// calendar of the demo ports' first port; a click on Wellington's square in
// the small map of New Zealand shows Wellington's tides (its square turns
// red, the calendar is drawn anew), and the program still ends cleanly and
// keeps the calendar's colours.
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/files/QItemFile.h"
#include "foundation/files/QRegistry.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "platform/core/Registry.h"
#include "places/tides/B8QCTideData.h"
#include "support/MainProgramUnderX.h"

using namespace xtest;

namespace {

struct Square {
    QRgb Color;
    int Side; // inside the black frame
    TPoint Centre;
};

// The port squares of the small map: filled squares of a pure colour inside
// a black frame (overlapping squares are left out).
std::vector<Square> FindSquares(const QImage& shot, int right) {
    std::vector<Square> found;
    std::vector<bool> seen(size_t(shot.width()) * shot.height());
    for (QRgb colour : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(255, 255, 0)})
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < right; ++x) {
                if (seen[size_t(y) * shot.width() + x] || shot.pixel(x, y) != colour) continue;
                // Flood the patch; a square fills its whole box.
                int count = 0;
                TRect box{x, y, x, y};
                std::vector<TPoint> stack{{x, y}};
                seen[size_t(y) * shot.width() + x] = true;
                while (!stack.empty()) {
                    const TPoint p = stack.back();
                    stack.pop_back();
                    ++count;
                    box = {std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X),
                           std::max(box.Bottom, p.Y)};
                    for (const TPoint d : {TPoint{1, 0}, TPoint{-1, 0}, TPoint{0, 1}, TPoint{0, -1}}) {
                        const int nx = p.X + d.X, ny = p.Y + d.Y;
                        if (nx < 0 || ny < 0 || nx >= right || ny >= shot.height()) continue;
                        const size_t at = size_t(ny) * shot.width() + nx;
                        if (seen[at] || shot.pixel(nx, ny) != colour) continue;
                        seen[at] = true;
                        stack.push_back({nx, ny});
                    }
                }
                const int w = box.Right - box.Left + 1, h = box.Bottom - box.Top + 1;
                if (w == h && w >= 3 && w <= 7 && count == w * h)
                    found.push_back({colour, w, {(box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2}});
            }
    return found;
}

const Square* Red(const std::vector<Square>& squares) {
    for (const Square& s : squares)
        if (s.Color == qRgb(255, 0, 0) && s.Side == 7) return &s;
    return nullptr;
}

struct Port {
    std::string Name;
    TPoint World; // NZMG decimetres, as the map marks them
};

std::vector<Port> DemoPorts(TQC* root) {
    std::vector<Port> ports;
    const std::function<void(TQCItem*)> walk = [&](TQCItem* item) {
        if (auto* port = dynamic_cast<TQCAbsPort*>(item))
            ports.push_back({port->GetDisplayName(),
                             {int32_t(std::lround(port->GetValue(TQCAbsPort::piEasting) * 10)),
                              int32_t(std::lround(port->GetValue(TQCAbsPort::piNorthing) * 10))}});
        if (auto* container = dynamic_cast<TQC*>(item))
            for (int i = 0; i < container->GetChildCount(); ++i) walk(container->GetChild(i));
    };
    walk(root);
    return ports;
}

} // namespace

TEST(TideViewerProgram, PicksWellingtonOnTheSmallMap) {
    RequireTools();
    // The ports as the program's own reader gives them; the calendar opens
    // on the first.
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    std::string error;
    int32_t caller = 0;
    ASSERT_TRUE(LoadItemFromFile(root.get(), kAppItemFileType, caller, 110, true, false,
                                 std::string(BRAKON_SOURCE_DIR) + "/data/Brakon.pd", true, false, error))
        << error;
    const std::vector<Port> ports = DemoPorts(root.get());
    ASSERT_GT(ports.size(), 10u);
    const Port& first = ports.front();
    const auto wellington = std::find_if(ports.begin(), ports.end(), [](const Port& p) { return p.Name == "Wellington"; });
    ASSERT_NE(wellington, ports.end());

    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_tides");
    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage shot;
    const Window window = WaitForWindow(x, program, shot);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    // The map's box: the sidebar lies left of it.
    const TRect mapBox = MapBox(shot);
    ASSERT_GT(mapBox.Left, 100);

    // "&6 Tide View" through its mnemonic; the small map marks the first
    // port red.
    XDo(x.Name, "windowfocus --sync " + std::to_string(window));
    XDo(x.Name, "key alt+6");
    std::vector<Square> squares;
    auto waitFor = [&](const std::function<bool()>& done) {
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < end) {
            shot = Grab(x.Display, window);
            if (!shot.isNull()) {
                squares = FindSquares(shot, mapBox.Left);
                if (done()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    };
    ASSERT_TRUE(waitFor([&] { return Red(squares) && squares.size() > 10; }))
        << "no tide map with its ports; " << squares.size() << " squares";
    shot.save(QString::fromStdString(user.dir.Path + "tide_first.png"));
    const QImage before = shot;
    const TPoint red = Red(squares)->Centre;

    // The map's scale: the one at which the ports fall on the most squares
    // (each square and port pair proposes one).
    const auto near = [](TPoint a, TPoint b) { return std::abs(a.X - b.X) <= 2 && std::abs(a.Y - b.Y) <= 2; };
    const auto pixelOf = [&](const Port& p, double scale) {
        return TPoint{int32_t(std::lround(red.X + (p.World.X - first.World.X) * scale)),
                      int32_t(std::lround(red.Y + (first.World.Y - p.World.Y) * scale))};
    };
    double scale = 0;
    size_t best = 0;
    for (const Square& s : squares)
        for (const Port& p : ports) {
            if (p.World.Y == first.World.Y) continue;
            const double candidate = double(s.Centre.Y - red.Y) / (first.World.Y - p.World.Y);
            if (candidate <= 0) continue;
            std::vector<bool> matched(squares.size());
            for (const Port& q : ports)
                for (size_t i = 0; i < squares.size(); ++i)
                    if (near(squares[i].Centre, pixelOf(q, candidate))) matched[i] = true;
            const size_t hits = std::count(matched.begin(), matched.end(), true);
            if (hits > best) best = hits, scale = candidate;
        }
    ASSERT_GT(best, squares.size() / 2) << "the squares do not lie where the ports are";
    const TPoint target = pixelOf(*wellington, scale);
    ASSERT_TRUE(std::any_of(squares.begin(), squares.end(),
                            [&](const Square& s) { return s.Color == qRgb(0, 255, 0) && near(s.Centre, target); }))
        << "no standard-port square at Wellington's pixel " << target.X << "," << target.Y;

    int left = 0, top = 0;
    Window child;
    XTranslateCoordinates(x.Display, window, DefaultRootWindow(x.Display), 0, 0, &left, &top, &child);
    XDo(x.Name, "mousemove --sync " + std::to_string(left + target.X) + " " + std::to_string(top + target.Y) +
                    " click 1");
    ASSERT_TRUE(waitFor([&] { return Red(squares) && near(Red(squares)->Centre, target); }))
        << "Wellington was not picked";
    shot.save(QString::fromStdString(user.dir.Path + "tide_wellington.png"));
    // The first port is an ordinary square again, and the calendar right of
    // the sidebar shows other tides.
    int lime = 0, stillRed = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            lime += shot.pixel(red.X + dx, red.Y + dy) == qRgb(0, 255, 0);
            stillRed += shot.pixel(red.X + dx, red.Y + dy) == qRgb(255, 0, 0);
        }
    EXPECT_GT(lime, 10);
    EXPECT_EQ(stillRed, 0);
    int changed = 0;
    for (int y = mapBox.Top; y < mapBox.Bottom; ++y)
        for (int xx = mapBox.Left; xx < mapBox.Right; ++xx) changed += shot.pixel(xx, y) != before.pixel(xx, y);
    EXPECT_GT(changed, (mapBox.Right - mapBox.Left) * (mapBox.Bottom - mapBox.Top) / 20);

    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value()) << "the program did not end through E&xit";
    EXPECT_EQ(*status, 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
    // The calendar's colours are kept at closing, changed or not.
    platform::SetRegistryFile(user.home + "/.config/brakon/registry.txt");
    EXPECT_FALSE(RegGetString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon\\8.00\\Defaults\\",
                              "Tide Viewer Colors", "")
                     .empty());
    platform::SetRegistryFile(user.dir.Path + "gone.txt");
}
