#pragma once
// The sidebar: a navigation pane with one group per page. The sidebar
// controller builds the pane, adds and removes pages, follows page changes
// and posts them on the message bus, and routes requests to show an item
// or to delete the selection to the pages' tree managers.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "shell/sidebar/B8NavBar.h"
#include "shell/sidebar/B8VTVManagerBase.h"

class QBoxLayout;
class QWidget;
class QStackedWidget;
class TB8ControlerSidebarBase;
namespace platform {
class TImageList;
}

class TB8CustomControlerSidebarPage {
public:
    explicit TB8CustomControlerSidebarPage(TB8ControlerSidebarBase* sidebar) : Sidebar(sidebar) {}
    virtual ~TB8CustomControlerSidebarPage() = default;
    TB8CustomControlerSidebarPage(const TB8CustomControlerSidebarPage&) = delete;
    TB8CustomControlerSidebarPage& operator=(const TB8CustomControlerSidebarPage&) = delete;

    TB8ControlerSidebarBase* const Sidebar;
    QWidget* Host() const { return host_; }

    virtual void AttachTo(QWidget* host) { BuildControls(host); }
    virtual void Detach() {}
    virtual void BuildControls(QWidget* host) { host_ = host; }
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual int GetImageIndex() { return -1; }
    virtual std::string GetCaption() { return "New Page"; }
    virtual TB8VTVManagerBase* GetTreeManager() { return nullptr; }
    // Every tree under the host takes the font size; its rows take the
    // height of "0" + 2 and are made anew.
    virtual void SetTreeFontSize(int size);

private:
    QWidget* host_ = nullptr;
};

// The layout the sidebar takes its place in, left of what the host holds:
// a main window's central widget's, or the host's own (made when missing).
QBoxLayout* SidebarHostLayout(QWidget* host);

using TB8SidebarPageClass = std::function<std::unique_ptr<TB8CustomControlerSidebarPage>(TB8ControlerSidebarBase*)>;
// The page classes in registration order (the main window registers them at
// start-up); the product sidebar makes one page of each.
std::vector<TB8SidebarPageClass>& SidebarPageClasses();

class TB8ControlerSidebarBase {
public:
    using CreateFn = std::unique_ptr<TB8ControlerSidebarBase> (*)();
    // 0 the instance or none, 1 the instance (made with create on first
    // use, the base class without one), 2 forget; any other request raises
    // "Illegal request %d in AccessInstance".
    static TB8ControlerSidebarBase* AccessInstance(int request, CreateFn create = nullptr);
    static void ReleaseInstance();
    virtual ~TB8ControlerSidebarBase();

    bool Built() const { return built_; }
    TB8NavBar* NavBar() const { return navBar_; }
    bool ExpandPending() const { return expandPending_; }
    platform::TImageList* SmallImages = nullptr;
    platform::TImageList* LargeImages = nullptr;
    int PageCountInList() const { return static_cast<int>(pages_.size()); }
    // The page, its controls made first when it has none yet: the pages not
    // shown when the pane is built are made when first shown or reached.
    TB8CustomControlerSidebarPage* Page(int index) const;
    // False for a page whose controls wait to be made.
    bool PageBuilt(int index) const;
    // Hands the tree font size to the made pages; a page made later takes it
    // when it is made.
    void SetPagesTreeFontSize(int size);

    virtual void NavPaneExpanded();
    virtual bool BuildPages() { return false; }
    virtual bool ShowItemInPage(TQCItem* item, TB8ShowItemFlags flags, int childIndex) { return false; }
    TQCItem* GetPageSelection(int pageIndex);
    virtual TQCItem* GetPageSelectionEx(int pageIndex, int& subIndex);
    // Builds the pane on the host, left of what the host holds, once.
    virtual void Build(QWidget* hostForm, int width);
    virtual void Teardown();
    int AddPageClass(const TB8SidebarPageClass& pageClass);
    int AddPage(std::unique_ptr<TB8CustomControlerSidebarPage> page);
    void RemovePage(TB8CustomControlerSidebarPage* page, bool deleteGroup);
    void RemoveAllPages(bool deleteGroups);
    virtual int PageOfItem(TQCItem* item) { return -1; }
    virtual bool DeleteSelectedInPage(int pageIndex) { return false; }

    int GetPageCount() const;
    int GetActivePage() const;
    void SetActivePage(int index);
    bool ShowItemInPages(TQCItem* item, TB8ShowItemFlags flags, int childIndex);
    TB8CustomControlerSidebarPage* FindPage(const std::type_info& pageClass) const;
    bool IsShown() const;
    void SetShown(bool show);
    void ClampWidth(int percent);
    // The build step that makes the pane raises (tests force a failure).
    std::function<void()> BeforeNavBarMade;

protected:
    TB8ControlerSidebarBase() = default;
    void ExpandIfCollapsed();
    void PageChanging(int oldIndex);
    void PageChanged(int newIndex);
    // Makes the controls of a page that waits for them (once).
    void MakePage(int index);

    bool built_ = false;
    QPointer<QStackedWidget> notebook_;
    // The pane belongs to the host window once mounted; it may go first.
    QPointer<TB8NavBar> navBar_;
    bool expandPending_ = false;
    std::vector<std::unique_ptr<TB8CustomControlerSidebarPage>> pages_;
    // While the pane is built, pages after the first are put off: each waits
    // here with the group control it is to fill.
    bool putOffPages_ = false;
    std::map<const TB8CustomControlerSidebarPage*, QPointer<QWidget>> waitingHosts_;
    int treeFontSize_ = 0;
};

// The product's sidebar: one page per registered page class; a rename
// request that arrives while the pane expands waits for the expansion.
class TB8ControlerSidebar : public TB8ControlerSidebarBase {
public:
    static std::unique_ptr<TB8ControlerSidebarBase> Create();

    TQCItem* PendingItem = nullptr;
    TB8ShowItemFlags PendingFlags = 0;
    int PendingChildIndex = -1;

    void NavPaneExpanded() override;
    bool BuildPages() override;
    bool ShowItemInPage(TQCItem* item, TB8ShowItemFlags flags, int childIndex) override;
    TQCItem* GetPageSelectionEx(int pageIndex, int& subIndex) override;
    void Teardown() override;
    int PageOfItem(TQCItem* item) override;
    bool DeleteSelectedInPage(int pageIndex) override;
    TB8VTVManagerBase* GetPageTreeManager(int pageIndex) const;

protected:
    TB8ControlerSidebar() = default;
};
