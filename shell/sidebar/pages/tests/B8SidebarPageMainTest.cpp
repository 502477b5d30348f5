/*
 * Drives the main sidebar page inside a real host widget, with fake timers, a search that only
 * records its calls, and sample tree data. The fixture installs these shared services, attaches
 * the page and shows it; the tests then click, type, resize or post bus messages as the program
 * would. Results are read back from the recorded calls, the result root, the widget geometry and
 * grabbed pixels. Services must be installed before the page is made and removed after it is
 * destroyed, since they are shared by the process.
 */
#include "shell/sidebar/pages/B8SidebarPageMain.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Timer.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/actions/QActionControler.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/sidebar/pages/B8VTVManagerMain.h"
#include "shell/sidebar/pages/tests/support/MainTreeFixture.h"
#include "shell/widgets/B8GuiCustomPanel.h"
#include "shell/widgets/B8GuiOverviewMapper.h"
#include "shell/sidebar/B8Treeview.h"
#include "shell/widgets/QSActionbar.h"

namespace {

// Kind and limit reach the search through setters before Search is called, so each Call copies the
// values in force at that moment. Kind starts at -1, so a search made without choosing a kind
// would show up as -1.
struct RecordingSearch : TB8SearchAccess {
    struct Call {
        std::string Text;
        TRect View;
        int Projection;
        int Kind;
        bool LimitToView;
        const TQCItemClass* ResultClass;
    };
    std::vector<Call> Calls;
    bool Limit = true;
    int Kind = -1;
    std::function<void()> During;
    std::string NoteText;
    std::string Note() const override { return NoteText; }
    void SetLimitToView(bool value) override { Limit = value; }
    void SetKind(int kind) override { Kind = kind; }
    int Search(TQCItem*, const std::string& text, const TRect& view, int projection, const TQCItemClass* cls, int,
               bool) override
    {
        // The call is recorded before During runs, so a search that throws from During still
        // counts in Calls. During runs inside the search, which lets a test act while the page is
        // busy. The result 0 is the same whatever is asked.
        Calls.push_back({text, view, projection, Kind, Limit, cls});
        if (During) During();
        return 0;
    }
};

class MainPage : public ::testing::Test {
protected:
    // The order matters: the interactor, the actions and the search are in place before the page
    // is made, and the page gets its results root before it is attached. The tree's roots are
    // filled before its own Attach. The host is shown last and events are handled once, so that
    // sizes are final when a test starts.
    void SetUp() override
    {
        ProductProjection()->CurrentProjection = mpNZTM;
        // A map made by an earlier test may have left a plain holder.
        TB8ControlerMainMapInteractor::ReleaseInstance();
        TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteraction>();
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<TB8ControlerAction>(); })
            ->Install(controler, controler.Actions());
        TB8SearchAccess::Install(&search);
        host.resize(270, 700);
        page = std::make_unique<TB8SidebarPageMain>(nullptr);
        page->ResultsRoot = data.Results.get();
        page->AttachTo(&host);
        auto roots = data.Roots();
        TB8VTVManagerMain* tree = page->GetMainTree();
        for (int i = 0; i < TB8VTVManagerMain::RootCount; ++i) tree->Roots[i] = roots[i];
        tree->Attach();
        host.show();
        QApplication::processEvents();
    }
    // The page goes first, while the search, the actions and the interactor it works with still
    // exist. The shared instances are released after it, so the next test starts with fresh ones.
    void TearDown() override
    {
        page.reset();
        TB8SearchAccess::Install(nullptr);
        TB8ControlerActionBase::ReleaseInstance();
        TB8ControlerMainMapInteractor::ReleaseInstance();
    }
    // Finds the program's own menu item by its exact caption, for reading its tick or calling
    // Click directly. Gives null when no item has the caption.
    platform::TMenuItem* MenuItem(const std::string& caption)
    {
        platform::TMenuItem& items = page->GetSearchMenu()->Items();
        for (int i = 0; i < items.Count(); ++i)
            if (items.Items(i)->Caption() == caption) return items.Items(i);
        return nullptr;
    }
    // The item as the user clicks it: the action of the menu that pops up,
    // triggered as Qt triggers it (a checkable action flips its tick first).
    QAction* MenuAction(const QString& caption)
    {
        for (QAction* action : page->GetSearchMenu()->QtMenu()->actions())
            if (action->text() == caption) return action;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the fake timers, declared first, outlast
    // everything that may hold a timer, and the host outlasts the page.
    platform::TFakeTimers clock;
    TQActionControler controler;
    MainTreeData data;
    RecordingSearch search;
    QWidget host;
    std::unique_ptr<TB8SidebarPageMain> page;
};

// Gives the widget's rectangle in host coordinates, however deeply it is nested, so that parts
// with different parents can be compared with one another.
QRect Within(QWidget* w, QWidget* host) { return QRect(w->mapTo(host, QPoint(0, 0)), w->size()); }

// Compares each colour channel on its own, so with a tolerance of 3 a red of 232 to 238 passes for
// 235. This leaves room for rounding in the gradient.
bool Near(QRgb pixel, int r, int g, int b, int tolerance = 2)
{
    return std::abs(qRed(pixel) - r) <= tolerance && std::abs(qGreen(pixel) - g) <= tolerance &&
           std::abs(qBlue(pixel) - b) <= tolerance;
}

TEST_F(MainPage, LayoutAndPixels)
{
    const int width = host.width();
    EXPECT_EQ(page->GetCaption(), "&1 Search / Map Styles / Options");
    QWidget* modeBar = page->GetModeBar()->Widget();
    EXPECT_EQ(Within(modeBar, &host), QRect(0, 0, width, 50));
    // One 60-pixel button for every map mode but the first.
    const int modes = int(TB8ControlerActionBase::AccessInstance(0)->MapModeActions().size());
    ASSERT_GT(modes, 1);
    EXPECT_EQ(page->GetModeBar()->Items().Count(), modes - 1);
    // Button rectangles are only read after the layout has been forced, so that they belong to the
    // bar's present width and items. Only action buttons have to be 60 pixels wide; other kinds
    // are passed over.
    page->GetModeBar()->LayoutNow();
    for (int i = 0; i < page->GetModeBar()->ButtonCount(); ++i) {
        const TRect r = page->GetModeBar()->Button(i).Rect;
        if (page->GetModeBar()->Button(i).Kind == TQSActionbarButton::kAction) {
            EXPECT_EQ(r.Right - r.Left, 60) << i;
        }
    }
    // The top panel is 300 high and the overview takes what the fixed parts leave: 300 - 50 - 16 -
    // 28 = 206. So the coordinates start at 50 + 206 = 256, the search panel at 272, and the
    // bottom panel at 306, below the 6-pixel splitter handle.
    EXPECT_EQ(Within(page->GetOverview()->Widget(), &host), QRect(0, 50, width, 300 - 50 - 16 - 28));
    EXPECT_EQ(Within(page->GetCoordPanel(), &host), QRect(0, 256, width, 16));
    EXPECT_EQ(Within(page->GetSearchPanel(), &host), QRect(0, 272, width, 28));
    // With a width of 270 the search button spans 156 to 254 and the drop-down button starts at
    // 256, which leaves one pixel between them.
    EXPECT_EQ(page->GetSearchButton()->geometry(), QRect(width - 14 - 100, 3, 99, 21));
    EXPECT_EQ(page->GetSearchButton()->text(), "Search Places");
    EXPECT_EQ(page->GetDropDownButton()->geometry(), QRect(width - 14, 3, 13, 21));
    EXPECT_EQ(page->GetSearchEdit()->geometry().topLeft(), QPoint(3, 3));
    EXPECT_EQ(page->GetSearchEdit()->height(), 21);
    EXPECT_LT(page->GetSearchEdit()->geometry().right(), page->GetSearchButton()->x());
    EXPECT_EQ(page->GetSplitter()->handleWidth(), 6);
    EXPECT_EQ(Within(page->GetBottomPanel(), &host).top(), 306);
    QWidget* actionBar = page->GetActionBar()->Widget();
    EXPECT_EQ(Within(actionBar, &host), QRect(0, 700 - 34, width, 34));
    EXPECT_EQ(page->GetMainTree()->InfoTextColor(), 0xC0C0C0u);

    EXPECT_TRUE(page->LoadOverviewImage(std::string(BRAKON_SOURCE_DIR) + "/data/GUI/TMBrakonOverviewV8.bmp"));
    const QImage grab = host.grab().toImage();
    // When BRAKON_GRAB_DIR is set, the grabbed page is also saved there for looking at; the checks
    // do not depend on it.
    if (const char* out = std::getenv("BRAKON_GRAB_DIR")) grab.save(QString(out) + "/main-page.png");
    // One gradient: the top of the coordinate panel, the joint, the bottom of
    // the search panel (the joint at 16 / 44 of the way).
    const int x = 1;
    EXPECT_TRUE(Near(grab.pixel(x, 256), 235, 238, 249, 3)) << std::hex << grab.pixel(x, 256);
    EXPECT_TRUE(Near(grab.pixel(x, 299), 197, 199, 209, 3)) << std::hex << grab.pixel(x, 299);
    // Rows 271 and 272 are the last of the coordinate panel and the first of the search panel. Red
    // falls from 235 to 197 over 44 rows, so after 16 of them it is 235 - 38 * 16 / 44, about 221.
    // A gradient begun anew in the second panel would show a jump here.
    const QRgb above = grab.pixel(x, 271), below = grab.pixel(x, 272);
    EXPECT_TRUE(Near(above, qRed(below), qGreen(below), qBlue(below), 3));
    EXPECT_TRUE(Near(below, 221, 224, 234, 3)) << std::hex << below;
    // The tree's background (0x00F0FBFF is red 255, green 251, blue 240).
    const QRect treeArea = Within(page->GetMainTree()->Tree(), &host);
    EXPECT_TRUE(Near(grab.pixel(treeArea.right() - 3, treeArea.bottom() - 3), 255, 251, 240, 1));
}

TEST_F(MainPage, TheSplitterGivesTheTreeTheOverviewsRoom)
{
    // Dragged up, the splitter shrinks the overview down to nothing; the
    // mode buttons, the coordinates and the search box keep their size.
    const int width = host.width();
    EXPECT_TRUE(page->LoadOverviewImage(std::string(BRAKON_SOURCE_DIR) + "/data/GUI/TMBrakonOverviewV8.bmp"));
    // 94 is the sum of the fixed parts, 50 + 16 + 28. At 200 the overview keeps 106 pixels, at 94
    // it has none, and at 40 the panel stops at 94 instead of squeezing the other parts.
    for (int top : {200, 94, 40}) {
        SCOPED_TRACE(top);
        // The two sizes and the 6-pixel handle add up to the host's 700, so the splitter has
        // nothing to share out by itself.
        page->GetSplitter()->setSizes({top, 700 - 6 - top});
        QApplication::processEvents();
        const int shown = std::max(top, 50 + 16 + 28);
        EXPECT_EQ(page->GetTopPanel()->height(), shown);
        EXPECT_EQ(Within(page->GetModeBar()->Widget(), &host), QRect(0, 0, width, 50));
        EXPECT_EQ(Within(page->GetOverview()->Widget(), &host).height(), shown - 94);
        EXPECT_EQ(Within(page->GetCoordPanel(), &host), QRect(0, shown - 44, width, 16));
        EXPECT_EQ(Within(page->GetSearchPanel(), &host), QRect(0, shown - 28, width, 28));
        EXPECT_EQ(Within(page->GetBottomPanel(), &host).top(), shown + 6);
        // Painting must also work when the overview has no height left, as in the last two rounds.
        host.grab(); // paints the overview at its size
    }
}

// The overview gives up its room to the tree, down to its least, so that
// a page of these heights shows at least ten rows of the tree, with the
// search note over it or without. Once the user moves the splitter, the
// page keeps what the user chose.
TEST_F(MainPage, TheTreeKeepsTenRowsAtTheFirstSizes)
{
    TB8Treeview* tree = page->GetMainTree()->Tree();
    const int row = tree->DefaultNodeHeight();
    for (const bool note : {false, true}) {
        search.NoteText = note ? "Place names are not installed: \"TMBrakonNames.qdb\" belongs in the data folder "
                                 "\"Search\" (/home/someone/.local/share/Qorvel Software/Brakon/Search/)"
                               : std::string();
        // The note is brought up to date by a search, so a search is run after the text of the
        // note changes and before its visibility is checked.
        page->GetSearchEdit()->setText("nelson");
        page->GetSearchButton()->click();
        EXPECT_EQ(page->GetSearchNote()->isVisible(), note);
        // The same page is made small and then large again in both rounds. At 700 the top panel
        // must be back at its full 300, so shrinking must not become the new normal size.
        for (const int height : {430, 480, 700}) {
            SCOPED_TRACE(std::to_string(height) + (note ? " with the note" : ""));
            host.resize(270, height);
            QApplication::processEvents();
            EXPECT_GE(tree->viewport()->height(), 10 * row);
            EXPECT_GE(page->GetTopPanel()->height(), 50 + 16 + 28);
            EXPECT_LE(page->GetTopPanel()->height(), 300);
            if (height == 700) EXPECT_EQ(page->GetTopPanel()->height(), 300);
        }
    }
    // The user's choice stands.
    host.resize(270, 480);
    QApplication::processEvents();
    // setSizes does not emit splitterMoved, so the signal is emitted by hand to tell the page that
    // the user moved the handle. The height of 250 lies between the least of 94 and the usual 300,
    // so a page that still sized itself would be free to change it on the resize to 490.
    page->GetSplitter()->splitterMoved(250, 1);
    page->GetSplitter()->setSizes({250, 480 - 6 - 250});
    host.resize(270, 490);
    QApplication::processEvents();
    EXPECT_EQ(page->GetTopPanel()->height(), 250);
}

// The wait is 1500 milliseconds from the last key. After "dun" and 1499, the "e" starts it again,
// so nothing has run at 2998 and the search comes one millisecond later. It runs once, as the
// further 5000 show, and the typed "dune" is passed on as "Dune".
TEST_F(MainPage, TypingSearchesAfterTheWait)
{
    QTest::keyClicks(page->GetSearchEdit(), "dun");
    clock.Advance(1499);
    EXPECT_TRUE(search.Calls.empty());
    QTest::keyClicks(page->GetSearchEdit(), "e"); // restarts the wait
    clock.Advance(1499);
    EXPECT_TRUE(search.Calls.empty());
    clock.Advance(1);
    ASSERT_EQ(search.Calls.size(), 1u);
    EXPECT_EQ(search.Calls[0].Text, "Dune");
    clock.Advance(5000);
    EXPECT_EQ(search.Calls.size(), 1u);
}

TEST_F(MainPage, EnterAndTheButtonSearchAtOnceAndBlanksNever)
{
    // Leading blanks are cut before the first letter is made a capital, so "  nelson" is searched
    // as "Nelson". Return and the button each search without the clock being advanced.
    page->GetSearchEdit()->setText("  nelson");
    QTest::keyClick(page->GetSearchEdit(), Qt::Key_Return);
    page->GetSearchButton()->click();
    ASSERT_EQ(search.Calls.size(), 2u);
    EXPECT_EQ(search.Calls[0].Text, "Nelson");
    page->GetSearchEdit()->setText("   ");
    page->GetSearchButton()->click();
    QTest::keyClick(page->GetSearchEdit(), Qt::Key_Return);
    EXPECT_EQ(search.Calls.size(), 2u);
    // No wait is left running, so neither the blank text nor the searches already made can start
    // another one later.
    EXPECT_EQ(clock.RunningCount(), 0);
}

TEST_F(MainPage, KindsAndWholeCountry)
{
    // The page learns the map view from the bus. The rectangle posted here is the one the search
    // must receive further down.
    TB8ControlerMsg::Instance()->PostRect(nullptr, TRect{100, 900, 700, 200}, 0, {msgMapViewChanged});
    platform::TMenuItem* owners = MenuItem("Search Owners");
    ASSERT_NE(owners, nullptr);
    ASSERT_NE(MenuAction("Search Owners"), nullptr);
    MenuAction("Search Owners")->trigger();
    EXPECT_EQ(page->GetSearchButton()->text(), "Search Owners");
    EXPECT_TRUE(owners->Checked());
    EXPECT_FALSE(MenuItem("Search Places")->Checked());
    EXPECT_EQ(page->SearchKind(), 1);
    // A kind with no caption of its own falls back to the plain "Search".
    EXPECT_EQ(TB8SidebarPageMain::CaptionOfKind(7), "Search");
    page->GetSearchEdit()->setText("smith");
    page->GetSearchButton()->click();
    // Choosing the kind began a wait, but the clock has not moved, so the one call comes from the
    // button.
    ASSERT_EQ(search.Calls.size(), 1u);
    EXPECT_EQ(search.Calls[0].Kind, 1);
    EXPECT_TRUE(search.Calls[0].LimitToView);
    EXPECT_EQ(search.Calls[0].View, (TRect{100, 900, 700, 200}));
    EXPECT_EQ(search.Calls[0].ResultClass, &TB8SearchResult::StaticClass());

    // Whole country is a toggle whose state shows while off as well as on:
    // its box in the menu, and the search box's grey text.
    EXPECT_TRUE(MenuItem("Search whole Country")->QtAction()->isCheckable());
    EXPECT_FALSE(MenuItem("Search whole Country")->Checked());
    EXPECT_EQ(page->GetSearchEdit()->placeholderText().toStdString(), "Searching the map view");
    // Whole country toggles and searches at once: clicked on, then off, its
    // tick and the search box follow each click.
    QAction* whole = MenuAction("Search whole Country");
    ASSERT_NE(whole, nullptr);
    const struct {
        bool on;
        const char* area;
    } clicks[] = {{true, "Searching the whole country"}, {false, "Searching the map view"}};
    for (const auto& click : clicks) {
        // Each click must add exactly one search, so the count is taken afresh. Two clicks bring
        // the total from one to three, and the click after the loop, which leaves whole country
        // on, makes it four.
        const size_t before = search.Calls.size();
        whole->trigger();
        EXPECT_EQ(whole->isChecked(), click.on) << click.area;
        EXPECT_EQ(page->WholeCountry(), click.on) << click.area;
        EXPECT_EQ(page->GetSearchEdit()->placeholderText().toStdString(), click.area);
        EXPECT_EQ(page->GetSearchEdit()->toolTip().toStdString(), click.area);
        ASSERT_EQ(search.Calls.size(), before + 1) << click.area;
        EXPECT_EQ(search.Calls.back().LimitToView, !click.on) << click.area;
    }
    whole->trigger();
    ASSERT_EQ(search.Calls.size(), 4u);
    EXPECT_FALSE(search.Calls[3].LimitToView);
    MenuAction("Search Companies")->trigger();
    EXPECT_EQ(page->GetSearchButton()->text(), "Search Companies");
    EXPECT_TRUE(MenuItem("Search Companies")->Checked());
    EXPECT_FALSE(owners->Checked());
    // Choosing a kind restarts the wait; whole country stays on.
    clock.Advance(1500);
    // The fifth search comes from the wait alone and uses the new kind, 2, with the text still in
    // the box.
    ASSERT_EQ(search.Calls.size(), 5u);
    EXPECT_EQ(search.Calls[4].Kind, 2);
    EXPECT_FALSE(search.Calls[4].LimitToView);
    EXPECT_TRUE(whole->isChecked());
}

TEST_F(MainPage, TheRootIsResetAndTheSidebarRefreshed)
{
    BusRecorder bus;
    // Leftovers of an earlier search with paging are planted in the root, so the checks for empty
    // names and zero indexes show a real reset.
    data.Results->GetExtraNames().push_back("earlier");
    data.Results->SetFirstIndex(20);
    data.Results->SetNextIndex(40);
    // The page takes the view from msgMapViewSettled too; this rectangle must turn up as the
    // root's search rectangle.
    TB8ControlerMsg::Instance()->PostRect(nullptr, TRect{1, 9, 5, 2}, 0, {msgMapViewSettled});
    // The online map's request uses the kind chosen.
    MenuItem("Search Owners")->Click();
    // A request from the bus searches at once and keeps its text as given: "jones" stays in small
    // letters, unlike text typed in the search box.
    TB8ControlerMsg::Instance()->PostText(nullptr, "jones", {msgSearchPlaces});
    ASSERT_EQ(search.Calls.size(), 1u);
    EXPECT_EQ(search.Calls[0].Kind, 1);
    EXPECT_TRUE(data.Results->GetExtraNames().empty());
    EXPECT_EQ(data.Results->GetFirstIndex(), 0);
    EXPECT_EQ(data.Results->GetNextIndex(), 0);
    EXPECT_EQ(data.Results->GetSearchText(), "jones");
    EXPECT_EQ(data.Results->GetSearchRect(), (TRect{1, 9, 5, 2}));
    EXPECT_EQ(data.Results->GetSearchProjection(), mpNZTM);
    // One message goes out for the finished search, and it carries the results root itself as the
    // item to show.
    ASSERT_EQ(bus.Messages(), std::vector<int>{msgShowInSidebar});
    EXPECT_EQ(bus.Posts[0].Item, data.Results.get());
    EXPECT_EQ(bus.Posts[0].Value, 32);
}

TEST_F(MainPage, ASecondSearchWhileOneRunsIsRefused)
{
    // Runs from inside the first search and tries the three ways to start another: a direct call,
    // the bus and typing. The first two must be refused and the third must start no wait, or the
    // count of calls or of running timers would rise.
    search.During = [this] {
        EXPECT_TRUE(page->IsSearching());
        page->RunSearch("again");
        TB8ControlerMsg::Instance()->PostText(nullptr, "bus", {msgSearchPlaces});
        QTest::keyClicks(page->GetSearchEdit(), "x"); // typing waits for nothing while searching
    };
    page->RunSearch("first");
    EXPECT_EQ(search.Calls.size(), 1u);
    EXPECT_FALSE(page->IsSearching());
    EXPECT_EQ(clock.RunningCount(), 0);

    // A failing search still ends the search.
    std::vector<std::string> reported;
    // The error must reach this handler once and not leave RunSearch. The handler refers to a
    // local vector, so it is taken off again right after the failing search.
    platform::SetEventErrorHandler([&](const std::string& m) { reported.push_back(m); });
    search.During = [] { throw std::runtime_error("index damaged"); };
    page->RunSearch("second");
    platform::SetEventErrorHandler(nullptr);
    EXPECT_FALSE(page->IsSearching());
    EXPECT_EQ(reported.size(), 1u);
    // During would throw again if it stayed set. The third search shows that the failure did not
    // leave the page marked as busy; the total of three includes the failed one, which was
    // recorded before it threw.
    search.During = nullptr;
    page->RunSearch("third");
    EXPECT_EQ(search.Calls.size(), 3u);
}

// Pixels of a button's rectangle that differ between two grabs of a bar.
int ChangedPixels(const QImage& a, const QImage& b, const TRect& r)
{
    // Right and Bottom are outside the rectangle. Both images must be at least as large as it,
    // which the caller makes sure of for the pair by comparing their sizes first.
    int n = 0;
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

TEST_F(MainPage, ModeButtonsShowTheModePicturesUnderEitherNumbering)
{
    TB8DefDataModule images;
    // The finder must be set before LoadImages, which looks for its files through it. The images
    // are declared before the second page, so they outlast it.
    images.FindFile = [](const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/data/GUI/" + name; };
    images.LoadImages();
    ASSERT_GE(images.CXImageListModeImages.Count(), 5);
    QWidget pictured;
    pictured.resize(host.size());
    TB8SidebarPageMain withImages(nullptr);
    // The module is given before attaching, and it is the only setting in which this page differs
    // from the fixture's. Both show the same actions, so a difference between their bars comes
    // from the pictures.
    withImages.Module = &images;
    withImages.AttachTo(&pictured);
    pictured.show();
    QApplication::processEvents();

    TQSActionbar* bare = page->GetModeBar();
    TQSActionbar* bar = withImages.GetModeBar();
    bare->LayoutNow();
    bar->LayoutNow();
    const auto& modes = TB8ControlerActionBase::AccessInstance(0)->MapModeActions();
    // As built (the mode plus 1000), then as the main window renumbers them
    // onto shared images.
    for (bool renumbered : {false, true}) {
        SCOPED_TRACE(renumbered);
        // Renumbering changes the actions both bars share. Mode 1 goes from image 1001 to image 1,
        // and its button must show a picture under either number.
        if (renumbered)
            for (size_t i = 0; i < modes.size(); ++i) controler.Actions().SetImageIndex(modes[i], int(i));
        EXPECT_EQ(modes[1]->property("ImageIndex").toInt(), renumbered ? 1 : 1001);
        bare->Widget()->update();
        bar->Widget()->update();
        QApplication::processEvents();
        const QImage without = bare->Widget()->grab().toImage();
        const QImage with = bar->Widget()->grab().toImage();
        ASSERT_EQ(without.size(), with.size());
        int shown = 0;
        for (int i = 0; i < bar->ButtonCount(); ++i) {
            if (bar->Button(i).Kind != TQSActionbarButton::kAction) continue;
            ++shown;
            // Asking for more than 100 changed pixels calls for a real picture; a few stray pixels
            // would not be enough.
            EXPECT_GT(ChangedPixels(without, with, bar->Button(i).Rect), 100) << "button " << i;
        }
        // Makes sure the loop has compared a button for every mode but the first, since a bar
        // without action buttons would pass the pixel checks unseen.
        EXPECT_EQ(shown, int(modes.size()) - 1);
    }
}

} // namespace
