// The map-books tree with a recording map-books controller (books open,
// close and move their bookmark folder; the folder is lent, never handed
// over), and the help page opening its book once.
#include <QApplication>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/modules/B8Modules.h"
#include "shell/sidebar/pages/B8SidebarPageBooks.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"
#include "shell/sidebar/tests/support/SidebarItems.h"

// Stand-ins named as the map-books feature's bookmark classes.
class TFakeBookmark : public B8BaseItem {
    QC_DECLARE_CLASS(TFakeBookmark)
public:
    using B8BaseItem::B8BaseItem;
    std::string Target;
    std::string GetPropertyString(int index) override
    {
        // Only the page tag is answered from Target. The double-click test expects that same
        // string in the msgOpenMapbook text.
        return index == IndexOfPropertyTag("TAGP") ? Target : B8BaseItem::GetPropertyString(index);
    }
};
class TFakeBookmarkFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TFakeBookmarkFolder)
public:
    using B8BaseQC::B8BaseQC;
};
// The class records carry the feature's names and codes while the C++ types keep their own, so
// code that goes by the record sees bookmark classes. The folder's record lists itself as a child
// class too, which lets folders nest.
QC_DEFINE_CLASS(TFakeBookmark, {.Name = "TB8MapbookBookmark",
                                     .Parent = &B8BaseItem::StaticClass,
                                     .Code = 31972,
                                     .Properties = {{"TAGP", "Target Page", ptString, pstPlain}}})
QC_DEFINE_CLASS(TFakeBookmarkFolder,
                {.Name = "TB8MapbookBookmarkFolder",
                 .Parent = &B8BaseQC::StaticClass,
                 .Code = 31973,
                 .ChildClasses = std::vector<TQCClassRef>{&TFakeBookmarkFolder::StaticClass,
                                                          &TFakeBookmark::StaticClass}})

namespace {

// The controller's book manager: one book open at a time, its bookmarks in
// the folder it owns; the events fire inside ToggleBook.
struct FakeMapbooks : TB8ControlerMapbooksBase {
    // The folder lives as long as the controller unless a test frees it; opening and closing books
    // changes only its children.
    std::unique_ptr<TQC> Folder = NewItem<TFakeBookmarkFolder>(nullptr, -1, "Navigation");
    // A path missing here makes ToggleBook fail, while a count of 0 opens a book that has no
    // bookmarks.
    std::map<std::string, int> BookmarkCounts; // path -> bookmarks in the book
    TB8MapbookModule* Open = nullptr;
    std::vector<std::string> Calls;
    TB8BookmarksLoadedEvent Loaded;
    TB8BookClosedEvent Closed;
    QTextBrowser* Viewer = nullptr;
    TB8ManagerMapbookBase* Help = nullptr;

    TQC* GetBookmarkFolder() override { return Folder.get(); }
    void CloseOpen()
    {
        if (!Open)
            return;
        // Open is cleared and the folder emptied before Closed fires, so the handler finds no open
        // book and no bookmarks. The local pointer keeps the module for the event. The module must
        // still exist, because SetOpened is called on it.
        TB8MapbookModule* module = Open;
        Open = nullptr;
        module->SetOpened(false);
        Folder->ClearChildren();
        if (Closed)
            Closed(this, module);
    }
    void ToggleBook(const std::string& found, TQCItem* module, std::string& error) override
    {
        // The file locator may have put a folder in front.
        const std::string path = found.substr(found.find_last_of('/') + 1);
        // Without a slash find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
        // kept. "books/Alpine.bmb" gives "Alpine.bmb".
        Calls.push_back("toggle " + path);
        if (Open == module) {
            CloseOpen();
            return;
        }
        // The open book is closed before the new path is looked up, so a failed open leaves no
        // book open.
        CloseOpen();
        // The lookup uses count because operator[] would add the missing path with a count of 0,
        // and the next try would then open it.
        if (!BookmarkCounts.count(path)) {
            error = "Unable to open map book (" + path + ")";
            return;
        }
        Open = static_cast<TB8MapbookModule*>(module);
        Open->SetOpened(true);
        for (int i = 0; i < BookmarkCounts[path]; ++i) {
            auto* mark = AddItem<TFakeBookmark>(Folder.get(), "Mark " + std::to_string(i));
            mark->Target = path + "#" + std::to_string(i);
        }
        // A book without bookmarks is opened without this event, so the tree gets no notice to
        // list the folder.
        if (Folder->GetChildCount() > 0 && Loaded)
            Loaded(this, module, nullptr);
    }
    void SetOnBookmarksLoaded(TB8BookmarksLoadedEvent e) override { Loaded = std::move(e); }
    void SetOnBookClosed(TB8BookClosedEvent e) override { Closed = std::move(e); }
    void SetPageColour(TColor) override { Calls.push_back("colour"); }
    void SetViewer(QTextBrowser* v) override { Viewer = v; }
    void SetHelpManager(TB8ManagerMapbookBase* m) override { Help = m; }
};

// Records message boxes instead of showing them. The error kind is appended to the text, so one
// string comparison checks both.
struct BookDialogs : TQDialogService {
    std::vector<std::string> Shown;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons) override
    {
        Shown.push_back(text + (kind == TQMsgKind::Error ? " [error]" : ""));
        return TQMsgResult::OK;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// The data manager the tree finds the installed books in.
struct ModulesManager : TQCAbsManager {
    TQCItem* Modules = nullptr;
    TQCItem* GetRoot(int index) override { return index == 0 ? Modules : nullptr; }
};
// MakeManager takes no arguments and captures nothing, so SetUp passes it the manager through this
// global.
ModulesManager* gNext = nullptr;
TQCAbsManager* MakeManager() { return gNext; }

struct BooksFixture : ::testing::Test {
    void SetUp() override
    {
        // The manager found here is remembered because TearDown installs it again after the test's
        // own is released.
        previous = TQCAbsManager::AccessInstance(0);
        if (previous)
            TQCAbsManager::AccessInstance(2);
        gNext = new ModulesManager;
        TQCAbsManager::AccessInstance(1, &MakeManager);
        modules = NewItem<TB8ModulesRoot>(nullptr, -1, "Installed");
        modules->Refresh("", false);
        gNext->Modules = modules.get();
        books = std::make_unique<FakeMapbooks>();
        // The order fixes the numbers used with module_ and Press: Alpine 0, Coast 1, Empty 2,
        // Broken 3.
        for (const char* name : {"Alpine.bmb", "Coast.bmb", "Empty.bmb", "Broken.bmb"}) {
            auto* module = AddItem<TB8MapbookModule>(modules->GetMapbookFolder(), name);
            module->SetFileName(name);
            module_.push_back(module);
        }
        // Broken.bmb is left out on purpose, so toggling it takes the error path.
        books->BookmarkCounts = {{"Alpine.bmb", 3}, {"Coast.bmb", 2}, {"Empty.bmb", 0}};
        TB8ControlerMapbooksBase::SetInstance(books.get());
        // The handler is registered under this fixture's address, and TearDown removes it by the
        // same key. It captures the fixture, so it must not outlive it.
        TB8ControlerMsg::Instance()->AddTextHandler(this, {msgOpenMapbook},
                                                    [this](void*, const std::string& t) { opened.push_back(t); });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // The fixture's members are destroyed after TearDown, so the global pointer has to be
        // cleared while the controller still exists.
        TB8ControlerMapbooksBase::SetInstance(nullptr);
        TQCAbsManager::ReleaseInstance();
        if (previous) {
            gNext = static_cast<ModulesManager*>(nullptr);
            static TQCAbsManager* keep;
            // The assignment is separate from the declaration because a static's initializer would
            // run only once, and later tests would get the first test's manager. The lambda can
            // read a static without capturing it.
            keep = previous;
            TQCAbsManager::AccessInstance(1, [] { return keep; });
        }
    }
    TB8TreeNode* ModuleNode(TB8VTVManagerBooks& tree, int i)
    {
        TB8Treeview* t = tree.Tree();
        return t->Child(t->RootNode(0), i);
    }
    void Press(TB8VTVManagerBooks& tree, int i)
    {
        // The node is looked up anew for each press, so no node pointer is kept across the changes
        // a press makes to the tree.
        TB8TreeNode* node = ModuleNode(tree, i);
        // The checked argument is true for closing as well: whether a press opens or closes is
        // decided in ToggleBook by comparing the module with Open.
        tree.NodeChecked(node, node->Data, true);
    }

    TQCAbsManager* previous = nullptr;
    std::unique_ptr<TB8ModulesRoot> modules;
    // Declared after modules and so destroyed before them, which makes the folder go before the
    // modules it may be listed under.
    std::unique_ptr<FakeMapbooks> books;
    std::vector<TB8MapbookModule*> module_;
    std::vector<std::string> opened;
    BookDialogs dialogs;
};

TEST_F(BooksFixture, ButtonsOpenCloseAndMoveTheFolderBetweenBooks)
{
    // The view is declared first so that it outlives the tree manager, which is built on its
    // address.
    TB8Treeview view;
    TB8VTVManagerBooks tree(&view);
    tree.Dialogs = &dialogs;
    tree.Attach();
    TB8TreeNode* root = view.RootNode(0);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Data.Item, modules->GetMapbookFolder());
    EXPECT_TRUE(view.IsExpanded(root));
    ASSERT_EQ(view.ChildCount(root), 4);
    EXPECT_EQ(ModuleNode(tree, 0)->CheckType, ctButton);
    TQC* folder = books->Folder.get();

    Press(tree, 0); // open Alpine
    EXPECT_EQ(module_[0]->GetChildCount(), 1);
    EXPECT_EQ(tree.LentTo(), module_[0]);
    EXPECT_EQ(folder->GetParent(), nullptr); // listed, not adopted
    TB8TreeNode* alpine = ModuleNode(tree, 0);
    ASSERT_EQ(view.ChildCount(alpine), 1);
    TB8TreeNode* folderNode = view.Child(alpine, 0);
    EXPECT_EQ(folderNode->Data.Item, folder);
    EXPECT_EQ(tree.GetNodeImageIndex(folderNode, folderNode->Data), 86);
    ASSERT_EQ(view.ChildCount(folderNode), 3);
    // Bookmarks are numbered from 0, so the second child carries the target "Alpine.bmb#1"
    // expected after the double-click.
    TB8TreeNode* mark = view.Child(folderNode, 1);
    EXPECT_EQ(tree.GetNodeImageIndex(mark, mark->Data), 85);
    tree.NodeDblClicked(mark, mark->Data);
    EXPECT_EQ(opened, std::vector<std::string>{"Alpine.bmb#1"});
    EXPECT_EQ(module_[0]->GetChildCount(), 1); // the tree is unchanged

    Press(tree, 1); // another book: Alpine closes, Coast opens
    EXPECT_EQ(module_[0]->GetChildCount(), 0);
    EXPECT_EQ(module_[1]->GetChildCount(), 1);
    // The node check goes with the module check above: the folder has to leave the old book's item
    // and its place in the view.
    EXPECT_EQ(view.ChildCount(ModuleNode(tree, 0)), 0);
    ASSERT_EQ(view.ChildCount(ModuleNode(tree, 1)), 1);
    EXPECT_EQ(view.ChildCount(view.Child(ModuleNode(tree, 1), 0)), 2);

    Press(tree, 1); // the same book again closes it
    EXPECT_EQ(module_[1]->GetChildCount(), 0);
    EXPECT_EQ(tree.LentTo(), nullptr);
    EXPECT_EQ(books->Open, nullptr);

    Press(tree, 2); // a book without bookmarks shows none
    // The book does open; only the Loaded event is missing, so nothing is listed under it.
    EXPECT_TRUE(module_[2]->GetOpened());
    EXPECT_EQ(module_[2]->GetChildCount(), 0);
    EXPECT_EQ(view.ChildCount(ModuleNode(tree, 2)), 0);
    // Checked before the failing press, to show that a book without bookmarks is not reported as
    // an error.
    EXPECT_TRUE(dialogs.Shown.empty());

    Press(tree, 3); // a book that fails: its error in an error box
    EXPECT_EQ(dialogs.Shown, std::vector<std::string>{"Unable to open map book (Broken.bmb) [error]"});
    EXPECT_EQ(module_[3]->GetChildCount(), 0);
}

// Closing the program with a book open: the sidebar goes first, the
// controller closes the book and frees its folder afterwards, then the
// modules go. Everything is freed once (the address sanitizer checks).
TEST_F(BooksFixture, ProgramClosedWithABookOpenFreesEverythingOnce)
{
    QWidget host;
    auto page = std::make_unique<TB8SidebarPageBooks>(nullptr);
    EXPECT_EQ(page->GetCaption(), "&4 Map books");
    EXPECT_EQ(page->GetImageIndex(), 3);
    page->AttachTo(&host);
    EXPECT_EQ(books->Viewer, page->Viewer());
    EXPECT_EQ(page->GetTreeManager(), page->BooksTree.get());
    Press(*page->BooksTree, 0);
    ASSERT_EQ(module_[0]->GetChildCount(), 1);
    page->Detach();
    EXPECT_EQ(module_[0]->GetChildCount(), 0); // taken back at the detach
    page.reset();
    // Both events must be unset once the page is gone, or the CloseOpen below would call a handler
    // of a destroyed tree.
    EXPECT_FALSE(books->Loaded);
    EXPECT_FALSE(books->Closed);
    EXPECT_EQ(books->Viewer, nullptr);
    // Closing touches the open module, so it has to come before the modules are freed.
    books->CloseOpen();
    books.reset(); // frees the folder and its bookmarks
    modules.reset();
}

TEST_F(BooksFixture, TheLoanEndsWhenTheTreeGoesOrEitherItemGoes)
{
    {
        // Locals go in reverse order, so the manager is destroyed while its view still exists.
        TB8Treeview view;
        TB8VTVManagerBooks tree(&view);
        tree.Attach();
        Press(tree, 0);
        ASSERT_EQ(module_[0]->GetChildCount(), 1);
    } // the tree goes without a detach
    EXPECT_EQ(module_[0]->GetChildCount(), 0);
    // Closes Alpine in the controller, so the next part starts without an open book.
    books->CloseOpen();

    TB8Treeview view;
    TB8VTVManagerBooks tree(&view);
    tree.Attach();
    Press(tree, 1);
    ASSERT_EQ(tree.LentTo(), module_[1]);
    // The modules are read again while the book is open: the module goes,
    // the folder stays its manager's.
    modules->GetMapbookFolder()->ClearChildren();
    EXPECT_EQ(tree.LentTo(), nullptr);
    // Coast's two bookmarks are still there, which shows that the folder was not freed together
    // with the module that listed it.
    EXPECT_EQ(books->Folder->GetChildCount(), 2);
    // Open still points at the freed module, and a later CloseOpen or toggle would call SetOpened
    // on it.
    books->Open = nullptr;

    // The manager frees its folder while it is lent.
    auto* module = AddItem<TB8MapbookModule>(modules->GetMapbookFolder(), "Late.bmb");
    module->SetFileName("Late.bmb");
    books->BookmarkCounts["Late.bmb"] = 1;
    // The tree is rebuilt from the roots and expanded again to give the new module a node. The
    // earlier modules were cleared, so it is child 0.
    view.ReinitChildren(nullptr);
    view.SetExpanded(view.RootNode(0), true);
    Press(tree, 0);
    ASSERT_EQ(module->GetChildCount(), 1);
    // Freed while the controller still answers it as its folder.
    delete books->Folder.get();
    (void)books->Folder.release();
    // Deleting through the raw pointer keeps Folder set while the destructor runs, whereas reset
    // would have cleared it first. The release afterwards prevents a second delete.
    EXPECT_EQ(module->GetChildCount(), 0);
    EXPECT_EQ(tree.LentTo(), nullptr);
    // Folder is null from here on, and CloseOpen would call ClearChildren through it if a book
    // still counted as open.
    books->Open = nullptr;
}

struct FakeHelpManager : TB8ManagerMapbookBase {
    // Points at the test's own list, because the page owns the manager and the calls are checked
    // apart from the manager's lifetime.
    std::vector<std::string>* Log;
    std::string Book;
    explicit FakeHelpManager(std::vector<std::string>* log) : Log(log) {}
    bool OpenBook(const std::string& path, TQCItem* module, std::string& error) override
    {
        // The suffix shows whether a module was passed. The expected log has none, so the help
        // book is opened without one.
        Log->push_back("open " + path.substr(path.find_last_of('/') + 1) + (module ? " module" : ""));
        Book = path;
        return true;
    }
    bool CloseBook() override
    {
        Log->push_back("close");
        // Read before Book is cleared, since the answer is whether a book was open until now.
        const bool wasOpen = !Book.empty();
        Book.clear();
        return wasOpen;
    }
    void SetViewer(QTextBrowser* v) override { Log->push_back(v ? "viewer" : "no viewer"); }
    std::string GetBookName() const override { return Book; }
};

TEST_F(BooksFixture, HelpOpensOnTheFirstActivationOnly)
{
    std::vector<std::string> log;
    // The factory is shared beyond this test and captures the local log by reference, so the last
    // line unsets it before the log goes.
    TB8ManagerMapbookBase::Factory() = [&log] { return std::make_unique<FakeHelpManager>(&log); };
    QWidget host;
    {
        TB8SidebarPageHelp page(nullptr);
        EXPECT_EQ(page.GetCaption(), "&7 Help");
        EXPECT_EQ(page.GetImageIndex(), 5);
        EXPECT_EQ(page.GetTreeManager(), nullptr);
        page.AttachTo(&host);
        ASSERT_TRUE(page.HelpBook);
        EXPECT_EQ(books->Help, page.HelpBook.get());
        page.Activate();
        page.Deactivate();
        page.Activate(); // the reader stays on the page reached
        page.Detach();
        // Two activations leave a single "open" entry, and the book is closed by the detach, not
        // by Deactivate, or "close" would be logged twice or followed by another "open".
        EXPECT_EQ(log, (std::vector<std::string>{"viewer", "open TMBrakonHelp.bmb", "close"}));
    }
    // Checked outside the block, when the page and its manager are gone, so the controller is not
    // left with a pointer to a freed manager.
    EXPECT_EQ(books->Help, nullptr);
    TB8ManagerMapbookBase::Factory() = nullptr;
}

} // namespace
