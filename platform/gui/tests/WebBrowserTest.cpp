// The host options' flag word and the browser maker.
#include <gtest/gtest.h>

#include <QWidget>

#include "platform/gui/WebBrowser.h"
#include "platform/gui/tests/support/FakeWebBrowser.h"

TEST(WebBrowser, HostInfoFlagsFollowTheOptions)
{
    // Switched-off options add bits: no border 8, no scrollbars 4, no selection 1. Themes add
    // 0x40000 when enabled, 0x80000 when available but off, and nothing when unavailable. The last
    // row sums 0x40000 + 8 + 4 + 1 to 0x4000D.
    struct Row {
        bool border, scrollbars, selection, themesAvailable, themesEnabled;
        unsigned flags;
    } rows[] = {
        {true, true, true, false, false, 0},
        {true, true, true, true, true, 0x40000},
        {true, true, true, true, false, 0x80000},
        {false, true, true, false, false, 8},
        {true, false, true, false, false, 4},
        {true, true, false, false, false, 1},
        {false, false, false, true, true, 0x4000D},
    };
    for (const Row& r : rows) {
        platform::TWebHostOptions o;
        o.Show3DBorder = r.border;
        o.AllowScrollbars = r.scrollbars;
        o.AllowTextSelection = r.selection;
        EXPECT_EQ(platform::WebHostInfoFlags(o, r.themesAvailable, r.themesEnabled), r.flags);
    }
}

TEST(WebBrowser, NoMakerMakesNoBrowser)
{
    QWidget parent;
    // The maker is shared by the whole process, so the test clears it first to start from a known
    // state.
    platform::SetWebBrowserMaker(nullptr);
    EXPECT_EQ(platform::MakeWebBrowser(&parent), nullptr);
    testsupport::FakeWebBrowser* made = nullptr;
    testsupport::InstallFakeWebBrowser(&made);
    auto browser = platform::MakeWebBrowser(&parent);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser.get(), made);
    EXPECT_EQ(browser->Widget()->parentWidget(), &parent);
    // The installed maker holds the address of the local pointer and must not outlive this test.
    platform::SetWebBrowserMaker(nullptr);
}
