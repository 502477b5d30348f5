// A map book in the user's "MapBooks" folder, used in the program under
// Xvfb as a user would: opened from the sidebar's Map books page, its
// bookmark followed, its "ZoomMapTo" and "ToggleMapNode" links clicked. The
// screenshots show the page pictures in place, the book's icon on the map,
// the map moved to the link's box and the icon gone once its collection is
// toggled off.
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "places/mapbooks/tests/support/MapbookFixture.h"
#include "shell/B8DemoMap.h"
#include "support/MainProgramUnderX.h"

// Book entries are written {name, data}: the builder's optional fields stay unset.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using namespace xtest;

// Where the sidebar ends and the map begins in the program's first window.
constexpr int kSidebarRight = 265;
const QRgb kRed = qRgb(220, 0, 0), kBlue = qRgb(0, 0, 220), kIconGreen = qRgb(0, 128, 0);
// The links' colour: the book's "Text Color" 0x0000C0 (blue, green, red bytes).
const QRgb kLink = qRgb(0xC0, 0, 0);

// The box of the pixels of one colour inside [left, right), empty when none.
QRect ColourBox(const QImage& shot, QRgb colour, int left, int right)
{
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = std::max(0, left); x < std::min(right, shot.width()); ++x)
            if (shot.pixel(x, y) == colour)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The book: a start page with the two command links above a red picture,
// a second page with a blue one, the icon collection "Huts" with one icon
// at Wellington, its icon sheet and two bookmarks.
void WriteBook(const std::string& path)
{
    auto data = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    data->GetUserIcons()->SetTextColor(0x0000C0);
    auto* huts = dynamic_cast<TB8MapBookUserIcon*>(data->GetUserIcons()->AddChildOfClass(&TB8MapBookUserIcon::StaticClass()));
    huts->SetDisplayName("Huts");
    const TQMOBlock block = testsupport::MOBlockBuilder()
                                .TextPoint({17487350, 54279160}, "Hut", 1, 0, TRect{17437350, 54329160, 17537350, 54229160})
                                .Build();
    huts->SetMapData(static_cast<int32_t>(block.size()), block.data());
    huts->SetProjection(2, false);
    booktest::BookSpec spec;
    spec.Stored = false;
    const std::string start = "<p><a href=\"&amp;ZoomMapTo [54450000, 17300000, 54100000, 17700000]\">Zoom in</a> "
                              "and <a href=\"&amp;ToggleMapNode Huts\">Toggle the huts</a></p>\n"
                              "<p>First <img src=\"red.png\"> <<@ITF note.txt@>></p>\n";
    spec.Entries = {{"start.htm", start},
                    {"data.dat", mbtest::ItemFile(data.get())},
                    {"page2.htm", "<p>Second <img src=\"blue.png\"></p>\n"},
                    {"note.txt", "note"},
                    {"red.png", mbtest::Picture(120, 40, QColor(220, 0, 0))},
                    {"blue.png", mbtest::Picture(120, 40, QColor(0, 0, 220))},
                    {"MapBookIcons.imi", mbtest::IconSheet(2)},
                    {"BookBrowseTree.dat", mbtest::BookmarkFile({{"Second page", "page2.htm"}, {"Start", "start.htm"}})}};
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    mbtest::WriteBook(path, spec);
}

struct Session {
    XvfbServer& X;
    Window W = 0;
    QImage Shot;
    void Click(int x, int y, int count = 1)
    {
        std::system(("DISPLAY=" + X.Name + " xdotool mousemove --window " + std::to_string(W) + " " + std::to_string(x) +
                     " " + std::to_string(y) + " click --repeat " + std::to_string(count) + " --delay 80 1 > /dev/null 2>&1")
                        .c_str());
    }
    // Grabs until the picture shows what is waited for and has stopped changing.
    bool WaitUntil(const std::function<bool(const QImage&)>& shows, int seconds = 120)
    {
        QImage last;
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            QImage now = Grab(X.Display, W);
            if (!now.isNull() && now == last && shows(now)) {
                Shot = now;
                return true;
            }
            last = now;
        }
        Shot = last;
        return false;
    }
};

} // namespace

TEST(MapbookProgram, OpensABookFromTheSidebarFollowsABookmarkAndRunsItsLinks)
{
    if (std::system("command -v xdotool > /dev/null") != 0)
        FAIL() << "xdotool is needed for this test (scripts/install-deps.sh installs it)";
    XvfbServer x;
    ASSERT_NE(x.Display, nullptr) << "Xvfb could not be started (the package xvfb provides it)";
    ScratchDir dir("brakon_mapbook");
    const std::string home = dir.Path + "home", runtime = dir.Path + "runtime", err = dir.Path + "stderr.txt";
    std::filesystem::create_directories(home);
    mkdir(runtime.c_str(), 0700);
    WriteBook(home + "/.local/share/Qorvel Software/Brakon/MapBooks/TMTestBook.bmb");
    auto with = [](const char* name, const std::string& option) {
        const char* old = std::getenv(name);
        return std::string(name) + "=" + (old && *old ? std::string(old) + ":" : "") + option;
    };
    const pid_t program = Spawn({BRAKON_PROGRAM},
                                {"DISPLAY=" + x.Name, "QT_QPA_PLATFORM=xcb", "XDG_RUNTIME_DIR=" + runtime, "HOME=" + home,
                                 "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
                                 "XDG_CACHE_HOME=" + runtime + "/cache", with("ASAN_OPTIONS", "fast_unwind_on_malloc=0"),
                                 with("LSAN_OPTIONS", "suppressions=" + std::string(BRAKON_SOURCE_DIR) + "/scripts/lsan.supp")},
                                err);
    ASSERT_GT(program, 0);
    Session s{x};
    for (auto end = Clock::now() + std::chrono::seconds(90); !s.W && Clock::now() < end;) {
        if (WaitFor(program, std::chrono::milliseconds(300)))
            break;
        s.W = FindWindow(x.Display, DefaultRootWindow(x.Display), kCaption);
    }
    ASSERT_NE(s.W, 0u) << ReadAll(err);
    auto land = [](const QImage& i) { return ColourBox(i, Rgb(TB8DemoColors::Land), kSidebarRight, i.width()).isValid(); };
    ASSERT_TRUE(s.WaitUntil(land, 90));

    // "4 Map books", then the tree: "Mapbooks", "Other Books", the book.
    s.Click(135, 560); // in the row of small page buttons
    ASSERT_TRUE(Handled(x.Display, s.W));
    s.Click(10, 54);
    ASSERT_TRUE(Handled(x.Display, s.W));
    s.Click(29, 74);
    ASSERT_TRUE(Handled(x.Display, s.W));
    s.Click(146, 94, 2);
    // The start page's picture at its size in the sidebar, the book's icon on the map.
    EXPECT_TRUE(s.WaitUntil([](const QImage& i) {
        return ColourBox(i, kRed, 0, kSidebarRight).size() == QSize(120, 40) &&
               ColourBox(i, kIconGreen, kSidebarRight, i.width()).isValid();
    })) << "start page or icon missing";
    s.Shot.save(QString::fromStdString(dir.Path + "opened.png"));
    const QRect iconBefore = ColourBox(s.Shot, kIconGreen, kSidebarRight, s.Shot.width());

    // The bookmark "Second page" under the book's "Navigation" folder.
    s.Click(49, 94);
    ASSERT_TRUE(Handled(x.Display, s.W));
    s.Click(69, 115);
    ASSERT_TRUE(Handled(x.Display, s.W));
    s.Click(166, 134, 2);
    EXPECT_TRUE(s.WaitUntil([](const QImage& i) {
        return ColourBox(i, kBlue, 0, kSidebarRight).size() == QSize(120, 40) && !ColourBox(i, kRed, 0, kSidebarRight).isValid();
    })) << "second page not shown";
    s.Shot.save(QString::fromStdString(dir.Path + "bookmark.png"));
    s.Click(156, 154, 2); // "Start"
    ASSERT_TRUE(s.WaitUntil([](const QImage& i) { return ColourBox(i, kRed, 0, kSidebarRight).isValid(); }));

    // The links' underlines: the first is "ZoomMapTo", the last "ToggleMapNode".
    const QRect links = ColourBox(s.Shot, kLink, 0, kSidebarRight);
    ASSERT_TRUE(links.isValid()) << "no link on the start page";
    s.Click(links.left() + 5, links.bottom() - 4);
    // The map centres the link's box, around the icon at Wellington.
    EXPECT_TRUE(s.WaitUntil([&](const QImage& i) {
        const QRect icon = ColourBox(i, kIconGreen, kSidebarRight, i.width());
        const int mapCentre = (kSidebarRight + i.width()) / 2;
        return icon.isValid() && icon != iconBefore && std::abs(icon.center().x() - mapCentre) < 60;
    })) << "the map did not move to the link's box";
    s.Shot.save(QString::fromStdString(dir.Path + "zoomed.png"));

    const QRect after = ColourBox(s.Shot, kLink, 0, kSidebarRight);
    s.Click(after.right() - 5, after.bottom() - 4);
    EXPECT_TRUE(s.WaitUntil([](const QImage& i) { return !ColourBox(i, kIconGreen, kSidebarRight, i.width()).isValid(); }))
        << "the huts stayed on the map";
    s.Shot.save(QString::fromStdString(dir.Path + "toggled.png"));

    std::optional<int> status = ExitThroughTheMenu(x, s.W, program);
    EXPECT_EQ(status, std::optional<int>(0));
    const std::string report = ReadAll(err);
    for (const char* word : {"AddressSanitizer", "LeakSanitizer", "runtime error:"})
        EXPECT_EQ(report.find(word), std::string::npos) << report;
}
