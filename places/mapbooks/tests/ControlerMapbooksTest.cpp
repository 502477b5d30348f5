// The map-book controller, its bus messages and its installation.
#include "places/mapbooks/B8ControlerMapbooks.h"

#include <gtest/gtest.h>

#include <QTextBrowser>

#include <functional>

#include "display/layers/B8MapbookAccess.h"
#include "platform/gfx/Bitmap32.h"
#include "display/render/QBitMapImageGrid.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAbsManager.h"
#include "mapdata/modules/B8Modules.h"
#include "places/mapbooks/B8ManagerMapbook.h"
#include "places/mapbooks/B8MapbookCommands.h"
#include "places/mapbooks/tests/support/MapbookFixture.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/gui/B8ControlerGUI.h"
#include "shell/settings/B8ControlerSettings.h"

// Book entries are written {name, data}: the builder's optional fields stay unset.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Gives each test a freshly created map-book controller with a text browser as its viewer, and a
// small book on disk that is not yet opened. Three kinds of bus message are recorded in the order
// they arrive, and the tests compare that record with what they expect.
class ControlerFixture : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // The controller is given a pointer to this widget, so it has to be released in TearDown,
    // before the fixture's members are destroyed.
    QTextBrowser viewer;
    std::vector<int> posted;
    std::string book;

    void SetUp() override
    {
        InstallMapbooks();
        AppSubsystemSteps().CreateMapbooks();
        // Fatal on purpose: the tests use Current() without checking it.
        ASSERT_NE(TB8ControlerMapbooks::Current(), nullptr);
        TB8ControlerMapbooksBase::Instance()->SetViewer(&viewer);
        // The fixture's address is the owner under which TearDown removes the handlers. Each
        // handler copies its own message number, so the record shows which message came.
        for (int m : {msgMapbookOpened, msgMapbookClosed, msgMapDataChanged})
            TB8ControlerMsg::Instance()->AddNotifyHandler(this, {m}, [this, m](void*) { posted.push_back(m); });
        // The start page's text "Start" and the single icon of the sheet are checked by tests
        // below.
        booktest::BookSpec spec;
        spec.Entries = {{"start.htm", "<p>Start</p>"}, {"data.dat", mbtest::DataSection(0, {"Huts"}, {"Tracks"})},
                        {"MapBookIcons.imi", mbtest::IconSheet(1)}};
        book = dir / "Guide.bmb";
        mbtest::WriteBook(book, spec);
    }
    void TearDown() override
    {
        // The handlers go first because they write into this fixture; messages sent while the
        // controller is released are no longer recorded.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        AppSubsystemSteps().ReleaseMapbooks();
        EXPECT_EQ(TB8ControlerMapbooksBase::Instance(), nullptr);
    }
    // Returns what was recorded since the last call and empties the record, so each expectation
    // covers just the steps before it. Requests to render the maps are left out, because their
    // number does not matter to the tests that use this.
    std::vector<int> Posted()
    {
        std::vector<int> p;
        for (int m : posted)
            if (m != msgMapDataChanged)
                p.push_back(m);
        posted.clear();
        return p;
    }
};

TEST_F(ControlerFixture, OpenToggleAndFailurePost)
{
    TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
    auto module = NewItem<TB8MapbookModule>(nullptr, -1, "Guide");
    // A marker text, to show that OpenBook leaves the string alone when it fails. ToggleBook,
    // further down, does write to it.
    std::string error = "kept";
    books->OpenBook(dir / "missing.bmb", nullptr, error);
    EXPECT_EQ(error, "kept"); // the caller's text is not touched
    EXPECT_TRUE(Posted().empty());
    books->OpenBook(book, module.get(), error);
    EXPECT_EQ(Posted(), std::vector<int>{msgMapbookOpened});
    EXPECT_EQ(books->GetBookName(), "Guide.bmb");
    books->CloseBook();
    // The second call finds no open book and must not post again, so the expectation below has a
    // single message.
    books->CloseBook();
    EXPECT_EQ(Posted(), std::vector<int>{msgMapbookClosed});

    // The tree's pick: open, the same again closes, a failure reports and posts closed.
    books->ToggleBook(book, module.get(), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Posted(), std::vector<int>{msgMapbookOpened});
    // The same path as the open book, so this closes it; the module's opened state must be reset
    // too.
    books->ToggleBook(book, module.get(), error);
    EXPECT_EQ(Posted(), std::vector<int>{msgMapbookClosed});
    EXPECT_EQ(books->GetBookName(), "");
    EXPECT_FALSE(module->GetOpened());
    // Unlike OpenBook with the same missing file, this fills in the error and posts
    // msgMapbookClosed, although no book was open.
    books->ToggleBook(dir / "missing.bmb", nullptr, error);
    EXPECT_EQ(error, "Unable to open map book (missing.bmb) in the folder \"" + dir.Path() + "\": the file does not exist.");
    EXPECT_EQ(Posted(), std::vector<int>{msgMapbookClosed});
}

TEST_F(ControlerFixture, AppClosingClosesWithoutAMessage)
{
    TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
    std::string error;
    books->OpenBook(book, nullptr, error);
    // Drops the message from opening, so that the empty check at the end speaks of the closing
    // alone.
    Posted();
    TB8ControlerMsg::Instance()->Post(this, {msgAppClosing});
    EXPECT_EQ(books->GetBookName(), "");
    EXPECT_TRUE(Posted().empty());
}

namespace {
// The data manager whose root 0 is the test's modules tree.
struct BookListManager : TQCAbsManager {
    // Not owned; the test keeps the tree alive for as long as the manager is installed.
    TQCItem* Modules = nullptr;
    TQCItem* GetRoot(int index) override { return index == 0 ? Modules : nullptr; }
};
// AccessInstance takes a function without any state of its own, so the instance to install is
// passed through this variable.
BookListManager* gBookListManager = nullptr;
TQCAbsManager* MakeBookListManager() { return gBookListManager; }
} // namespace

// With no book installed the page under the empty list says so and names
// the data folder "MapBooks"; with one listed it asks for a choice as before.
TEST_F(ControlerFixture, EmptyBookListSaysWhereBooksBelong)
{
    // Another manager may be installed already. It is taken out here and put back at the end, so
    // this test does not change what later ones find.
    TQCAbsManager* previous = TQCAbsManager::AccessInstance(0);
    if (previous)
        TQCAbsManager::AccessInstance(2);
    auto modules = NewItem<TB8ModulesRoot>(nullptr, -1, "Modules");
    modules->Refresh("TM", false); // the three folders, no book
    gBookListManager = new BookListManager;
    gBookListManager->Modules = modules.get();
    TQCAbsManager::AccessInstance(1, &MakeBookListManager);

    TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
    // Reads the viewer anew at each call, trimmed so that the page's layout does not matter.
    auto text = [this] { return viewer.toPlainText().trimmed().toStdString(); };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool noted;
    };
    // The cases build on each other and must keep this order: the modules added by one stay in the
    // tree for the next. The last case therefore has both a missing and an existing file, and one
    // existing book is enough to drop the note.
    const Case cases[] = {
        {"nothing listed", [] {}, true},
        {"a listed book whose file is missing",
         [&] {
             auto* m = dynamic_cast<TB8MapbookModule*>(
                 modules->GetMapbookFolder()->AddChildOfClass(&TB8MapbookModule::StaticClass()));
             // This file is never written. A listed module alone does not count as an installed
             // book.
             m->SetFileName(dir / "Gone.bmb");
         },
         true},
        {"an installed book",
         [&] {
             auto* m = dynamic_cast<TB8MapbookModule*>(
                 modules->GetMapbookFolder()->AddChildOfClass(&TB8MapbookModule::StaticClass()));
             m->SetFileName(book);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        books->CloseBook(); // shows the blank page
        if (c.noted) {
            // rfind with position 0 can match only at the start, so this checks how the page
            // begins.
            EXPECT_EQ(text().rfind("No map books are installed.", 0), 0u) << text();
            EXPECT_NE(text().find("data folder \"MapBooks\""), std::string::npos) << text();
            EXPECT_EQ(text().find("Select a book"), std::string::npos);
        } else {
            EXPECT_EQ(text(), "Select a book from the list above");
        }
    }
    // A book opened and closed again: the same choice.
    std::string error;
    // The module is null: a book can be opened without an entry in the tree.
    books->OpenBook(book, nullptr, error);
    EXPECT_EQ(text(), "Start");
    books->CloseBook();
    EXPECT_EQ(text(), "Select a book from the list above");

    // Taken out before it is deleted, so that the access point never returns a dead manager.
    TQCAbsManager::AccessInstance(2);
    delete gBookListManager;
    gBookListManager = nullptr;
    if (previous) {
        // Static because the lambda below is handed over as a plain function and cannot capture a
        // local variable.
        static TQCAbsManager* keep;
        keep = previous;
        TQCAbsManager::AccessInstance(1, [] { return keep; });
    }
}

TEST_F(ControlerFixture, BookChangesRerenderTheMaps)
{
    TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
    std::string error;
    books->OpenBook(book, nullptr, error);
    // Removes what opening the book posted. The vector is then read directly, since Posted() would
    // filter out the very message being counted.
    posted.clear();
    books->GetBookData()->GetUserIcons()->AddChildOfClass(&TB8MapBookUserIcon::StaticClass());
    // One message is expected for the added icon and one for the colour. The colour has to differ
    // from the stored one, or SetTextColor would return without notifying.
    books->GetBookData()->GetUserIcons()->SetTextColor(0xFF);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), int(msgMapDataChanged)), 2);
}

TEST_F(ControlerFixture, ServicesAccessAndTheHelpManager)
{
    TB8ControlerMapbooks* books = TB8ControlerMapbooks::Current();
    EXPECT_EQ(books->GetPageColor(), 0xFFFFFF);
    books->SetPageColour(0x123456);
    EXPECT_EQ(books->GetManager()->PageColor, 0x123456);

    // The help page's manager comes from the factory and shares the processor.
    ASSERT_TRUE(TB8ManagerMapbookBase::Factory());
    // The first call returns the factory function, the second runs it.
    std::unique_ptr<TB8ManagerMapbookBase> help = TB8ManagerMapbookBase::Factory()();
    // Set before the processor is registered, while the manager named later is set afterwards;
    // both must end up with the same processor.
    books->SetHelpManager(help.get());
    TB8GuiServices& services = TB8ControlerGUI::Services();
    services.RegisterMapbookProcessor();
    auto* processor = dynamic_cast<TB8MapbookCommandStrProcessor*>(books->GetManager()->CommandProcessor);
    ASSERT_NE(processor, nullptr);
    EXPECT_EQ(processor->IconsNode, books->GetBookData()->GetUserIcons());
    EXPECT_EQ(processor->MapObjectsNode, books->GetBookData()->GetMapObjects());
    EXPECT_EQ(static_cast<TB8ManagerMapbook*>(help.get())->CommandProcessor, processor);
    auto later = TB8ManagerMapbookBase::Factory()();
    books->SetHelpManager(later.get());
    EXPECT_EQ(static_cast<TB8ManagerMapbook*>(later.get())->CommandProcessor, processor);
    // The controller must let go of the help manager before the two local ones are destroyed.
    books->SetHelpManager(nullptr);

    // The drawing library sees the open book only.
    TB8MapbookAccess* access = TB8MapbookAccess::AccessInstance(0);
    ASSERT_NE(access, nullptr);
    // The controller's book data exists already, but the access object returns no icons until a
    // book is open.
    EXPECT_EQ(access->GetUserIcons(), nullptr);
    EXPECT_EQ(services.OpenMapbookFile(), "");
    std::string error;
    books->ToggleBook(book, nullptr, error);
    EXPECT_EQ(services.OpenMapbookFile(), "Guide.bmb");
    EXPECT_EQ(access->GetUserIcons(), books->GetBookData()->GetUserIcons());
    EXPECT_EQ(access->GetMapObjects(), books->GetBookData()->GetMapObjects());
    ASSERT_NE(access->GetIconSheet(), nullptr);
    EXPECT_EQ(access->GetIconSheet()->GetCount(), 1);

    // A bookmark's page through the bus request's service.
    booktest::BookSpec spec;
    spec.BookDataEntry = 0;
    spec.Entries = {{"start.htm", "<p>Start</p>"}, {"two.htm", "<p>Two</p>"}};
    mbtest::WriteBook(dir / "Two.bmb", spec);
    // A different path while a book is open replaces that book instead of closing it.
    books->ToggleBook(dir / "Two.bmb", nullptr, error);
    // The name is that of a page inside the open book, not of a book file.
    services.OpenMapbook("two.htm");
    EXPECT_EQ(viewer.toPlainText().trimmed().toStdString(), "Two");
    services.CloseMapbook();
    EXPECT_EQ(services.OpenMapbookFile(), "");
    EXPECT_EQ(access->GetIconSheet(), nullptr);

    // "Large Mapbook Icons" follows the setting.
    const bool had = TB8ControlerSettings::AccessInstance(0) != nullptr;
    // Instance() provides the settings if there were none. The flag read before it decides whether
    // they are released at the end, so settings that existed earlier stay.
    TB8ControlerSettings* settings = TB8ControlerSettings::Instance();
    for (bool large : {false, true}) {
        settings->LargeMapbookIcons = large;
        EXPECT_EQ(GetLargeMapbookIcons(), large);
    }
    if (!had)
        TB8ControlerSettings::ReleaseInstance();
}

} // namespace
