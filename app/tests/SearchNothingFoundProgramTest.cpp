// The sidebar's place search in the running program: a place-name table in
// the user's "Search" folder, "well" typed into the search box marks
// Wellington on the map; a search that finds nothing takes the mark away,
// and the program still ends cleanly.
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "places/tables/tests/support/QdbBuilder.h"
#include "support/MainProgramUnderX.h"

using namespace xtest;

namespace {

// Black pixels within 8 pixels of a point: the outline of a search mark.
int BlackAround(const QImage& shot, TPoint at) {
    int n = 0;
    for (int y = at.Y - 8; y <= at.Y + 8; ++y)
        for (int x = at.X - 8; x <= at.X + 8; ++x)
            if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height()) n += shot.pixel(x, y) == qRgb(0, 0, 0);
    return n;
}

// Types a search into the focused search box and waits for a still picture.
QImage SearchFor(XvfbServer& x, Window window, const std::string& text) {
    XDo(x.Name, "windowfocus --sync " + std::to_string(window));
    XDo(x.Name, "key ctrl+a");
    XDo(x.Name, "type --delay 50 " + text);
    XDo(x.Name, "key Return");
    // The search has been run once the program has handled the keys; then
    // the picture it draws after it.
    EXPECT_TRUE(Handled(x.Display, window));
    QImage last, now;
    const auto end = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < end) {
        now = Grab(x.Display, window);
        if (!now.isNull() && now == last) break;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    return now;
}

} // namespace

TEST(SearchNothingFoundProgram, ASearchThatFindsNothingTakesTheMarksAway) {
    RequireTools();
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ProgramUser user("brakon_search");
    const std::string search = user.home + "/.local/share/Qorvel Software/Brakon/Search/";
    std::filesystem::create_directories(search);
    qdbtest::Table names;
    names.Fields = {{"NAME", 3, true}, {"CNAME", 3, true}, {"LOCATION", 10}};
    names.Records = {{qdbtest::Cell::T("Wellington"), qdbtest::Cell::T("WELLINGTON"), qdbtest::Cell::P(17487350, 54279160)},
                     {qdbtest::Cell::T("Wanaka"), qdbtest::Cell::T("WANAKA"), qdbtest::Cell::P(12935000, 50352000)}};
    ASSERT_TRUE(qdbtest::WriteQdb(search + "TMBrakonNames.qdb", names));

    const pid_t program = Spawn({BRAKON_PROGRAM}, user.Environment(x.Name), user.err);
    ASSERT_GT(program, 0);
    QImage before;
    const Window window = WaitForWindow(x, program, before);
    ASSERT_NE(window, 0u) << ReadAll(user.err);
    const TRect box = MapBox(before);
    ASSERT_GT(box.Right - box.Left, 200);

    // The mark appears where the picture changed: black pixels that were
    // not black before, inside the map.
    const QImage found = SearchFor(x, window, "well");
    found.save(QString::fromStdString(user.dir.Path + "search_found.png"));
    TPoint mark{-1, -1};
    int best = 0;
    for (int y = box.Top + 8; y < box.Bottom - 8; y += 2)
        for (int xx = box.Left + 8; xx < box.Right - 8; xx += 2) {
            if (found.pixel(xx, y) != qRgb(0, 0, 0) || before.pixel(xx, y) == qRgb(0, 0, 0)) continue;
            const int n = BlackAround(found, {xx, y}) - BlackAround(before, {xx, y});
            if (n > best) best = n, mark = {xx, y};
        }
    ASSERT_GT(best, 15) << "no search mark on the map; " << ReadAll(user.err);

    const QImage nothing = SearchFor(x, window, "zzz");
    nothing.save(QString::fromStdString(user.dir.Path + "search_nothing.png"));
    EXPECT_EQ(BlackAround(nothing, mark), BlackAround(before, mark)) << "the mark of the search before stays";
    int changed = 0;
    for (int y = box.Top; y < box.Bottom; ++y)
        for (int xx = box.Left; xx < box.Right; ++xx) changed += nothing.pixel(xx, y) != before.pixel(xx, y);
    EXPECT_EQ(changed, 0) << "the map is not as it was before the searches";

    const std::optional<int> status = ExitThroughTheMenu(x, window, program);
    ASSERT_TRUE(status.has_value()) << "the program did not end through E&xit";
    EXPECT_EQ(*status, 0) << ReadAll(user.err);
    ExpectNoSanitizerReport(ReadAll(user.err));
}
