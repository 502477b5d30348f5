#pragma once
// The base of the GUI controller: hosts the sidebar on the main window,
// builds it the first time it is shown, toggles it, keeps it within half
// the window, switches pages and forwards show, selection and delete
// requests to it.
#include <memory>
#include <string>

#include "shell/sidebar/B8ControlerSidebarBase.h"

class QWidget;
class QObject;

class TB8ControlerGUIBase {
public:
    using CreateFn = std::unique_ptr<TB8ControlerGUIBase> (*)();
    // 0 the instance or none, 1 the instance (made with create on first
    // use), 2 forget; any other request raises "Illegal request %d in AccessInstance".
    static TB8ControlerGUIBase* AccessInstance(int request, CreateFn create = nullptr);
    static void ReleaseInstance();
    virtual ~TB8ControlerGUIBase();

    bool SidebarBuilt() const { return sidebarBuilt_; }
    QWidget* HostForm() const { return hostForm_; }
    QWidget* Splitter() const { return splitter_.data(); }

    virtual int GetSidebarWidth() { return 270; }
    virtual void AfterSidebarBuilt() {}
    virtual bool HasHost() { return hostForm_ != nullptr; }
    virtual void BeforeSidebarToggle(bool hiding) {}
    virtual void AfterSidebarToggle(bool shown) {}
    virtual TB8ControlerSidebarBase::CreateFn GetSidebarClass() { return nullptr; }
    TQCItem* GetSelection(int pageIndex);
    virtual TQCItem* GetSelectionEx(int pageIndex, int& subIndex);
    virtual platform::TImageList* GetNavBarLargeImages() { return nullptr; }
    virtual platform::TImageList* GetNavBarSmallImages() { return nullptr; }
    // Keeps the form's resize handling and limits the sidebar on every resize.
    virtual void AttachToForm(QWidget* form);
    virtual void Detach();
    virtual void DecreaseFontSize() {}
    virtual void IncreaseFontSize() {}
    virtual bool OpenDocument(const std::string& name) { return false; }

    TB8ControlerSidebarBase* Sidebar();
    bool IsSidebarShown();
    void SetSidebarShown(bool show);
    void ToggleSidebar();
    void ShowPage(int index);
    bool ShowItemInSidebar(TQCItem* item, TB8ShowItemFlags flags, int childIndex);
    bool DeleteSelectedInPage(int pageIndex);

protected:
    TB8ControlerGUIBase() = default;
    void FormResized();

private:
    class ResizeWatch;
    bool sidebarBuilt_ = false;
    QPointer<QWidget> hostForm_;
    QPointer<QWidget> splitter_;
    std::unique_ptr<QObject> resizeWatch_;
};
