/*
 * Connects two sidebar pages to the map-books controller. In the books tree, a check or double
 * click on a module goes to ToggleBook. The controller's two events come back through
 * ReinitModule, which re-reads the module's node, and InitChildNode then lends the bookmark folder
 * to the module or takes it out. lentTo_ and lentFolder_ are set and cleared together, so there is
 * one loan at a time. The help page works apart from this: it makes its own book manager and opens
 * the book when it is activated.
 */
#include "shell/sidebar/pages/B8SidebarPageBooks.h"

#include <QBoxLayout>
#include <QFrame>
#include <QSplitter>
#include <QTextBrowser>
#include <cstring>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/B8Modules.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"

namespace {

// Compares names exactly along the chain from the item's own class up to the root class, so an
// item of a derived class matches too. A null item gives false.
bool InheritsFromName(const TQCItem* item, const char* name)
{
    if (!item)
        return false;
    for (const TQCItemClass* c = &item->ClassType(); c; c = c->GetParentClass())
        if (std::strcmp(c->GetClassName(), name) == 0)
            return true;
    return false;
}

// The flag is tested before the item is touched. Null covers both a node without an item and an
// item of another class, and callers then fall back to the base behaviour.
TB8MapbookModule* ModuleOf(const TB8VTVNodeData& data)
{
    return (data.Flags & nfItem) ? dynamic_cast<TB8MapbookModule*>(data.Item) : nullptr;
}

void SetViewerLook(QTextBrowser* viewer, TColor background)
{
    viewer->setFrameShape(QFrame::NoFrame);
    SetBaseColour(viewer, background);
    // Links (the hot spots) are black.
    QPalette palette = viewer->palette();
    palette.setColor(QPalette::Link, Qt::black);
    viewer->setPalette(palette);
    // With this off, Qt does not follow a clicked link itself but only signals it, so the shown
    // text stays until someone else changes it.
    viewer->setOpenLinks(false);
}

} // namespace

bool IsBookmarkFolderItem(const TQCItem* item) { return InheritsFromName(item, "TB8MapbookBookmarkFolder"); }
bool IsBookmarkItem(const TQCItem* item) { return InheritsFromName(item, "TB8MapbookBookmark"); }

// ---------------------------------------------------------------- tree

TB8VTVManagerBooks::~TB8VTVManagerBooks()
{
    // The callbacks capture this object, so they must be cleared before it goes. A manager that
    // never registered leaves the controller's callbacks alone.
    if (registered_)
        if (auto* books = TB8ControlerMapbooksBase::Instance()) {
            books->SetOnBookmarksLoaded(nullptr);
            books->SetOnBookClosed(nullptr);
        }
    StopLending();
}

void TB8VTVManagerBooks::Attach()
{
    AttachTree();
    // Needs the tree attached first, since the root node comes from it.
    Tree()->SetExpanded(Tree()->RootNode(0), true);
    if (auto* books = TB8ControlerMapbooksBase::Instance()) {
        books->SetOnBookmarksLoaded(
            [this](void* sender, TQCItem* module, void* stream) { BookmarksLoaded(sender, module, stream); });
        books->SetOnBookClosed([this](void* sender, TQCItem* module) { BookClosed(sender, module); });
        registered_ = true;
    }
}

void TB8VTVManagerBooks::InitRootNode(TB8TreeNode*, TB8VTVNodeData& data)
{
    // Without a manager, or with a root of another class, the node keeps the item it came with.
    if (TQCAbsManager* manager = TQCAbsManager::AccessInstance(0))
        if (auto* modules = dynamic_cast<TB8ModulesRoot*>(manager->GetRoot(0)))
            data.Item = modules->GetMapbookFolder();
}

void TB8VTVManagerBooks::Lend(TQC* module, TQC* folder)
{
    // The two fields can record only one loan, so an earlier one ends first, together with its
    // subscriptions.
    ReturnBookmarkFolder();
    // Listed, not handed over: the book manager keeps owning it.
    module->InsertChild(folder, 0, false);
    lentTo_ = module;
    lentFolder_ = folder;
    TQObserverManager* observers = TQObserverManager::Instance();
    const TQObserverHandler handler(
        [this](TQObservedItem* item, TQObservedItem* origin, TQCChangeFlags flags) {
            LentItemChanged(item, origin, flags);
        },
        "lent");
    // The address of lentTo_ is the subscriber key, so UnsubscribeAll(&lentTo_) drops these two
    // subscriptions whatever lentTo_ points to at that time.
    observers->Subscribe(&lentTo_, module, handler, cfDestroying, false);
    observers->Subscribe(&lentTo_, folder, handler, cfDestroying, false);
}

void TB8VTVManagerBooks::LentItemChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags)
{
    // An event that started in another item is ignored: only the module's or the folder's own
    // destruction ends the loan.
    if (!(flags & cfDestroying) || origin != item || !lentTo_)
        return;
    // The casts bring the pointers to the same base type before they are compared.
    if (item == static_cast<TQObservedItem*>(lentFolder_)) {
        ReturnBookmarkFolder(); // the module must not keep a freed entry
    } else if (item == static_cast<TQObservedItem*>(lentTo_)) {
        // The module goes first: it never owned the folder, which stays
        // its manager's.
        if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
            observers->UnsubscribeAll(&lentTo_);
        // The fields are cleared without RemoveChild, so the module being destroyed is not changed
        // again.
        lentTo_ = nullptr;
        lentFolder_ = nullptr;
    }
}

void TB8VTVManagerBooks::StopLending()
{
    // Taking the folder out re-reads the module's node, which must not
    // list it again.
    lendingStopped_ = true;
    // Nothing in this class clears the flag again, so this is the last return.
    ReturnBookmarkFolder();
}

void TB8VTVManagerBooks::ReturnBookmarkFolder()
{
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(&lentTo_);
    if (!lentTo_)
        return;
    // Copied and cleared before the removal, because RemoveChild can lead back here through the
    // node being re-read. The nested call then finds no loan and stops.
    TQC* module = lentTo_;
    TQCItem* folder = lentFolder_;
    lentTo_ = nullptr;
    lentFolder_ = nullptr;
    // The module may have dropped the entry by itself already.
    if (module->IndexOfChild(folder) >= 0)
        module->RemoveChild(folder, false);
}

void TB8VTVManagerBooks::InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    TB8MapbookModule* module = ModuleOf(data);
    if (!module) {
        TB8VTVManagerBase::InitChildNode(node, data);
        return;
    }
    auto* books = TB8ControlerMapbooksBase::Instance();
    TQC* folder = books ? books->GetBookmarkFolder() : nullptr;
    if (folder && (folder->GetStateFlags() & isDestroying))
        folder = nullptr; // going: never lent again
    // Example: an opened module with 0 children and a folder of 3 bookmarks gets the folder, so
    // its count becomes 1. Read again while open, it matches neither branch and stays as it is.
    // Read after closing, its count of 1 leads to the second branch, which takes the folder out.
    // An empty folder is not listed.
    if (!lendingStopped_ && module->GetOpened() && module->GetChildCount() == 0 && folder &&
        folder->GetChildCount() > 0) {
        Lend(module, folder);
    } else if (!module->GetOpened() && module->GetChildCount() > 0) {
        // An entry that is not the recorded loan is removed directly, so a loan to another module
        // stays untouched.
        if (lentTo_ == module)
            ReturnBookmarkFolder();
        else
            module->RemoveChild(module->GetChild(0), false);
    }
    // A button, not a box with a state: NodeChecked ignores its checked argument for modules and
    // toggles the book.
    node->CheckType = ctButton;
}

int TB8VTVManagerBooks::GetNodeImageIndex(TB8TreeNode* node, TB8VTVNodeData& data)
{
    if (data.Flags & nfItem) {
        if (IsBookmarkFolderItem(data.Item))
            return 86;
        if (IsBookmarkItem(data.Item))
            return 85;
    }
    return TB8VTVManagerBase::GetNodeImageIndex(node, data);
}

void TB8VTVManagerBooks::NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked)
{
    if (TB8MapbookModule* module = ModuleOf(data))
        OpenOrCloseBook(module->GetFileName(), module);
    else
        TB8VTVManagerBase::NodeChecked(node, data, checked);
}

void TB8VTVManagerBooks::NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data)
{
    if (TB8MapbookModule* module = ModuleOf(data))
        OpenOrCloseBook(module->GetFileName(), module);
    else if ((data.Flags & nfItem) && IsBookmarkItem(data.Item))
        TB8ControlerMsg::Instance()->PostText(this, data.Item->GetPropertyValueByTag("TAGP"), {msgOpenMapbook});
    else
        TB8VTVManagerBase::NodeDblClicked(node, data);
}

void TB8VTVManagerBooks::OpenOrCloseBook(const std::string& fileName, TQCItem* module)
{
    auto* books = TB8ControlerMapbooksBase::Instance();
    if (!books)
        return;
    // Without the file controller the name is used as the module gives it.
    std::string path = fileName;
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
        path = io->FindMapBookFile(fileName);
    std::string error;
    books->ToggleBook(path, module, error);
    // Success is judged by the error text alone: an empty one means there is nothing to report.
    if (error.empty())
        return;
    if (TQDialogService* dialogs = DialogsOf(*this))
        dialogs->MessageBox(error, TQMsgKind::Error, TQMsgButtons::OK);
}

void TB8VTVManagerBooks::ReinitModule(TQCItem* module)
{
    if (!Tree())
        return;
    if (TB8TreeNode* node = FindNodeOfItem(module)) {
        Tree()->ScrubNode(node);
        // Without a node only the return is done here. Lending waits until the tree initialises a
        // node for the module.
        Tree()->ReinitNode(node, true);
    } else if (auto* m = dynamic_cast<TB8MapbookModule*>(module); m && !m->GetOpened() && lentTo_ == m) {
        ReturnBookmarkFolder(); // no node to re-read: take it back here
    }
}

void TB8VTVManagerBooks::BookmarksLoaded(void*, TQCItem* module, void*) { ReinitModule(module); }

void TB8VTVManagerBooks::BookClosed(void*, TQCItem* module)
{
    ReinitModule(module);
    // Closed is closed, whatever the module's flag says by now.
    if (lentTo_ == module)
        ReturnBookmarkFolder();
}

// ---------------------------------------------------------------- map books page

TB8SidebarPageBooks::~TB8SidebarPageBooks()
{
    // Goes first, so the tree's callbacks are cleared and the folder is back before the viewer is
    // taken from the controller.
    BooksTree.reset();
    if (auto* books = TB8ControlerMapbooksBase::Instance(); books && viewer_)
        books->SetViewer(nullptr);
}

void TB8SidebarPageBooks::Detach()
{
    // Comes before the base detaches. The pointer is null when the controls were never built.
    if (BooksTree)
        BooksTree->StopLending();
    TB8CustomControlerSidebarPage::Detach();
}

void TB8SidebarPageBooks::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    const TColor colour = PageTreeColour();
    int treeHeight = 180;
    if (auto* settings = TB8ControlerSettings::AccessInstance(0))
        treeHeight = settings->MapbooksTreeviewHeight;
    auto* splitter = new QSplitter(Qt::Vertical, host);
    splitter->setHandleWidth(4);
    splitter->setChildrenCollapsible(false);
    TB8Treeview* tree = NewPageTree(splitter, colour);
    auto* viewer = new QTextBrowser(splitter);
    SetViewerLook(viewer, colour);
    // The order counts: the tree becomes index 0 and the viewer index 1, which the stretch factor
    // below relies on to give extra height to the viewer.
    splitter->addWidget(tree);
    splitter->addWidget(viewer);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({treeHeight, 10000});
    PageColumn(host)->addWidget(splitter);
    viewer_ = viewer;
    BooksTree = std::make_unique<TB8VTVManagerBooks>(tree);
    BooksTree->SetInfoTextColor(PageTreeStaticTextColour());
    BooksTree->Attach();
    tree->setFrameShape(QFrame::NoFrame);
    if (auto* books = TB8ControlerMapbooksBase::Instance()) {
        books->SetPageColour(colour);
        books->SetViewer(viewer);
    }
}

// ---------------------------------------------------------------- help page

TB8SidebarPageHelp::~TB8SidebarPageHelp()
{
    // The controller holds a plain pointer to the help book, so it must let go before the book is
    // freed.
    if (auto* books = TB8ControlerMapbooksBase::Instance(); books && HelpBook)
        books->SetHelpManager(nullptr);
    HelpBook.reset();
}

void TB8SidebarPageHelp::Detach()
{
    if (HelpBook)
        HelpBook->CloseBook();
    TB8CustomControlerSidebarPage::Detach();
}

void TB8SidebarPageHelp::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    auto* viewer = new QTextBrowser(host);
    SetViewerLook(viewer, 0xF0FBFF); // cream
    PageColumn(host)->addWidget(viewer);
    viewer_ = viewer;
    // The factory may be unset or may return nothing. The page then keeps its blank viewer, and
    // Activate does nothing.
    if (auto& factory = TB8ManagerMapbookBase::Factory())
        HelpBook = factory();
    if (!HelpBook)
        return;
    HelpBook->SetViewer(viewer);
    // Only the pointer is passed on; the page stays the owner.
    if (auto* books = TB8ControlerMapbooksBase::Instance())
        books->SetHelpManager(HelpBook.get());
}

void TB8SidebarPageHelp::Activate()
{
    // A book name means that a book is open already, so a later visit does not load it again.
    if (!HelpBook || !HelpBook->GetBookName().empty())
        return;
    std::string path = "TMBrakonHelp.bmb";
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0))
        path = io->FindHelpFile(path);
    std::string error; // a missing help book leaves the blank page
    HelpBook->OpenBook(path, nullptr, error);
}
