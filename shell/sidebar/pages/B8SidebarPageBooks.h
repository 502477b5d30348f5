#pragma once
// The "Map books" page (the installed books above the viewer of the open
// book, with the open book's bookmarks under its module) and the "Help"
// page (a viewer with the help book, opened on the first visit).
//
// The bookmark folder belongs to the map-books controller's book manager.
// While a book is open the tree lists it under the book's module without
// handing it over (the module never frees it), and takes it out again when
// the book closes, when the tree goes and when the page detaches, so the
// module never holds a folder that its manager has freed.
#include <memory>
#include <string>

#include <QPointer>

#include "shell/sidebar/B8ControlerSidebarBase.h"

class QTextBrowser;
class TB8ManagerMapbookBase;
class TQC;
class TQCItem;
class TQDialogService;
class TQObservedItem;

class TB8VTVManagerBooks : public TB8VTVManagerBase {
public:
    using TB8VTVManagerBase::TB8VTVManagerBase;
    ~TB8VTVManagerBooks() override;

    // Attaches the tree, expands the books folder and registers the two
    // events with the map-books controller.
    void Attach();
    int GetRootNodeCount() override { return 1; }
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    int GetNodeImageIndex(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked) override;
    void NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data) override;

    void OpenOrCloseBook(const std::string& fileName, TQCItem* module);
    void BookmarksLoaded(void* sender, TQCItem* module, void* stream);
    void BookClosed(void* sender, TQCItem* module);
    // Takes the lent bookmark folder back from its module, if any.
    void ReturnBookmarkFolder();
    // Takes it back for good (the page detaches, the tree goes).
    void StopLending();
    TQC* LentTo() const { return lentTo_; }

private:
    void ReinitModule(TQCItem* module);
    void Lend(TQC* module, TQC* folder);
    // Either of the two going while the folder is lent ends the loan.
    void LentItemChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags);
    // The module the folder is listed under, and the folder.
    TQC* lentTo_ = nullptr;
    TQCItem* lentFolder_ = nullptr;
    bool registered_ = false;
    bool lendingStopped_ = false;
};

// Whether the item is one of the map-book manager's bookmark folders or
// bookmarks (their classes come with the map-books feature).
bool IsBookmarkFolderItem(const TQCItem* item);
bool IsBookmarkItem(const TQCItem* item);

class TB8SidebarPageBooks : public TB8CustomControlerSidebarPage {
public:
    using TB8CustomControlerSidebarPage::TB8CustomControlerSidebarPage;
    ~TB8SidebarPageBooks() override;

    void Detach() override;
    void BuildControls(QWidget* host) override;
    int GetImageIndex() override { return 3; }
    std::string GetCaption() override { return "&4 Map books"; }
    TB8VTVManagerBase* GetTreeManager() override { return BooksTree.get(); }

    std::unique_ptr<TB8VTVManagerBooks> BooksTree;
    QTextBrowser* Viewer() const { return viewer_.data(); }

private:
    QPointer<QTextBrowser> viewer_;
};

class TB8SidebarPageHelp : public TB8CustomControlerSidebarPage {
public:
    using TB8CustomControlerSidebarPage::TB8CustomControlerSidebarPage;
    ~TB8SidebarPageHelp() override;

    void Detach() override;
    void BuildControls(QWidget* host) override;
    void Activate() override;
    int GetImageIndex() override { return 5; }
    std::string GetCaption() override { return "&7 Help"; }

    std::unique_ptr<TB8ManagerMapbookBase> HelpBook;
    QTextBrowser* Viewer() const { return viewer_.data(); }

private:
    QPointer<QTextBrowser> viewer_;
};
