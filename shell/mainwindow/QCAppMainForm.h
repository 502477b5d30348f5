#pragma once
// The main window of programs built on the item framework: over the window
// base it starts and stops the data manager, renumbers the images of the
// window's own actions into the shared and the program's image lists, gives
// every paint panel the shared off-screen canvas, offers the developer menus
// (report previews, data dictionaries) and builds user-configurable tool
// bars from an item tree. Which of these act is chosen by the option words.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "shell/mainwindow/QAppMainForm.h"

class QAction;
class QMenu;
class TQCItem;
class TQCTContainers;
class TQPaintPanel;

// What the window needs of a data editor: the item it shows.
class TQCDataEditorIntf {
public:
    virtual ~TQCDataEditorIntf() = default;
    virtual TQCItem* CurrentItem() = 0;
};

class TQCAppMainForm : public TQAppMainForm {
public:
    explicit TQCAppMainForm(QWidget* parent = nullptr);
    ~TQCAppMainForm() override;

    // --- Hooks added here ---
    // Fill a default tree, or load a saved one; true when there is a tree
    // to apply. Neither exists in this system.
    virtual bool DefaultToolbars(TQCTContainers* containers) { return false; }
    virtual bool LoadToolbars(TQCTContainers* containers) { return false; }
    // Copies the cool bar's band layout back into the tree.
    virtual void StoreToolbarLayout(TQCTContainers* containers);
    virtual TQCDataEditorIntf* DataEditor() { return nullptr; }
    virtual int32_t EditorSplitDefault() { return 50; }
    // Shows an item in the data editor; without one nothing is shown.
    virtual bool ShowDataItemInEditor(TQCItem* item);
    virtual void AfterShowDataItemInEditor(TQCItem* item) {}

    // --- Hooks of the base answered here ---
    TQAppControl::CreateFn AppControlClass() override;
    uint32_t StdMenus() override { return TQAppMainForm::StdMenus() | 0x08; }
    uint32_t StdMenuItems() override { return TQAppMainForm::StdMenuItems() | 0x20; }
    uint32_t FormOptions() override { return TQAppMainForm::FormOptions() | 0x01E0; }
    void DoOnCreate() override;
    void DoInitApp() override;
    void DoBuildMenus() override;
    void UpdateViewMenu() override;
    void DoAfterAppFormBuilt() override;
    void DoAfterShown() override;
    void DoBeforeDestroy() override;

    // Opening the Data Dictionaries menu: the per-item entries follow the
    // data editor's current item.
    void UpdateDataDictionariesMenu();

    TQCTContainers* Toolbars() const { return toolbars_.get(); }
    int32_t EditorSplit = -1;

    QMenu* ReportPreviewsMenu() const { return reportPreviews_; }
    QMenu* DataDictionariesMenu() const { return dataDictionaries_; }
    QAction* DataNodeInfoAllItem() const { return nodeInfoAll_; }
    QAction* DataFieldsDetailAllItem() const { return fieldsAll_; }
    QAction* DataNodeInfoItem() const { return nodeInfo_; }
    QAction* DataFieldsDetailItem() const { return fields_; }

    // The paint panels among the window's controls, at any depth.
    std::vector<TQPaintPanel*> PaintPanels() const;

private:
    void ShowDataReport(bool fields, bool currentClass);

    std::unique_ptr<TQCTContainers> toolbars_;
    QMenu* reportPreviews_ = nullptr;
    QMenu* dataDictionaries_ = nullptr;
    QAction* nodeInfoAll_ = nullptr;
    QAction* fieldsAll_ = nullptr;
    QAction* nodeInfo_ = nullptr;
    QAction* fields_ = nullptr;
};
