/*
 * Adds data-item features to the standard main window by extending its life-cycle hooks. The
 * start-up hooks let the base work first and then add their part, while the one before destruction
 * does its own work first. Menu entries made in DoBuildMenus lead to ShowDataReport, which takes
 * report lines from the program's controller and shows them in a text window. The current item is
 * asked of DataEditor() each time and never stored. The custom tool bar tree is created after the
 * window is shown and stored back before it is destroyed.
 */
#include "shell/mainwindow/QCAppMainForm.h"
#include "platform/gui/QtConvert.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "display/view/QPaintPanel.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/objects/QCItem.h"
#include "platform/core/CodePage.h"
#include "platform/gui/FormPlacement.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/QCoolBar.h"
#include "shell/mainwindow/QCustomToolbarClasses.h"

namespace {

using platform::ToQ;

} // namespace

TQCAppMainForm::TQCAppMainForm(QWidget* parent) : TQAppMainForm(parent) {}

// Defined here because the header only declares TQCTContainers, and the unique_ptr needs the full
// type to delete it.
TQCAppMainForm::~TQCAppMainForm() = default;

TQAppControl::CreateFn TQCAppMainForm::AppControlClass() {
    return []() -> TQAppControl* { return new TQCAppControl; };
}

std::vector<TQPaintPanel*> TQCAppMainForm::PaintPanels() const {
    std::vector<TQPaintPanel*> panels;
    // findChildren searches all depths. FromWidget leads from the Qt widget to its paint box, and
    // the cast drops whatever isn't a paint panel. The list is made anew on each call and doesn't
    // own the panels.
    for (QWidget* child : findChildren<QWidget*>())
        if (auto* panel = dynamic_cast<TQPaintPanel*>(platform::TPaintBox32::FromWidget(child))) panels.push_back(panel);
    return panels;
}

bool TQCAppMainForm::ShowDataItemInEditor(TQCItem* item) {
    if (!DataEditor() || !item) return false;
    AfterShowDataItemInEditor(item);
    return false;
}

void TQCAppMainForm::DoOnCreate() {
    // The base runs first so that panels it creates are found below; a panel added later doesn't
    // get the shared canvas from here.
    TQAppMainForm::DoOnCreate();
    // Paint panels draw through the one off-screen canvas of the program.
    if (FormOptions() & foHookPaintPanels)
        for (TQPaintPanel* panel : PaintPanels()) panel->UseSharedHiddenCanvas();
}

void TQCAppMainForm::DoInitApp() {
    // The controller's InitControlers starts the data manager (once); it
    // stops it when it is released, right after the before-destruction step.
    TQAppMainForm::DoInitApp();
}

void TQCAppMainForm::DoBuildMenus() {
    TQAppMainForm::DoBuildMenus();
    const uint32_t items = StdMenuItems();
    // The base leaves ViewMenu() and ToolsMenu() null when they aren't picked. This class adds
    // 0x20 to the item word but not 0x10, so Report Previews appears in the menu only if the base
    // or a subclass sets that bit.
    if (ViewMenu() && (items & 0x10)) {
        reportPreviews_ = ViewMenu()->addMenu("Report Previews");
        reportPreviews_->menuAction()->setVisible(false);
    }
    if (ToolsMenu() && (items & 0x20)) {
        dataDictionaries_ = ToolsMenu()->addMenu("Data Dictionaries");
        connect(dataDictionaries_, &QMenu::aboutToShow, this, [this] { UpdateDataDictionariesMenu(); });
        nodeInfoAll_ = dataDictionaries_->addAction("Data Node Information (All)");
        fieldsAll_ = dataDictionaries_->addAction("Data Fields Detail (All)");
        dataDictionaries_->addSeparator();
        nodeInfo_ = dataDictionaries_->addAction("Data Node Information");
        fields_ = dataDictionaries_->addAction("Data Fields Detail");
        // Both per-item entries start disabled and are enabled by UpdateDataDictionariesMenu when
        // the menu opens with a current item.
        nodeInfo_->setEnabled(false);
        fields_->setEnabled(false);
        // The first flag chooses the fields report over the node report; the second limits it to
        // the class of the current item.
        connect(nodeInfoAll_, &QAction::triggered, this, [this] { ShowDataReport(false, false); });
        connect(fieldsAll_, &QAction::triggered, this, [this] { ShowDataReport(true, false); });
        connect(nodeInfo_, &QAction::triggered, this, [this] { ShowDataReport(false, true); });
        connect(fields_, &QAction::triggered, this, [this] { ShowDataReport(true, true); });
    }
}

void TQCAppMainForm::UpdateDataDictionariesMenu() {
    if (!nodeInfo_ || !fields_) return;
    TQCDataEditorIntf* editor = DataEditor();
    TQCItem* item = editor ? editor->CurrentItem() : nullptr;
    nodeInfo_->setEnabled(item != nullptr);
    fields_->setEnabled(item != nullptr);
    if (!item) return;
    // The text is built from the fixed words each time, so class captions don't pile up: a caption
    // "Invoice" gives "Data Node Information (Invoice)". Without an item the last text stays,
    // greyed out.
    const std::string caption = " (" + item->ClassType().GetClassCaption() + ")";
    nodeInfo_->setText(ToQ("Data Node Information" + caption));
    fields_->setText(ToQ("Data Fields Detail" + caption));
}

void TQCAppMainForm::ShowDataReport(bool fieldsReport, bool currentClass) {
    TQCAppControl* app = TQCAppControl::Instance();
    if (!app) return;
    // Stays null for the "(All)" entries, which is how the report calls are told not to limit
    // themselves to one class.
    const TQCItemClass* cls = nullptr;
    if (currentClass) {
        TQCDataEditorIntf* editor = DataEditor();
        TQCItem* item = editor ? editor->CurrentItem() : nullptr;
        // The item is fetched again here, since the menu only checked it when it opened; if it has
        // gone, no report is shown.
        if (!item) return;
        cls = &item->ClassType();
    }
    TQStringList lines;
    if (fieldsReport)
        app->DataFieldsReport(cls, lines);
    else
        app->DataNodeReport(cls, lines);
    const std::string title = app->AppName() + ": Data Nodes " + (fieldsReport ? "Fields" : "Information");
    platform::ShowTextWindow(fieldsReport, title, "Courier", lines, 400, 600);
}

void TQCAppMainForm::UpdateViewMenu() {
    TQAppMainForm::UpdateViewMenu();
    // No report-preview windows exist in this system: the item stays hidden.
    if (reportPreviews_) reportPreviews_->menuAction()->setVisible(false);
}

void TQCAppMainForm::DoAfterAppFormBuilt() {
    TQAppMainForm::DoAfterAppFormBuilt();
    TQActionList* list = ActionList();
    TQAppControl* app = HasAppControl() ? AppControl() : nullptr;
    // The shift below must run only once for each action list, because shifted indexes look like
    // unshifted ones and a second pass would move them again.
    if (!(FormOptions() & foRenumberActionImages) || !list || !app || app->FirstOwnImage <= 0) return;
    // Images of 1000 and above are the shared images; below, the program's
    // own, which follow the shared ones.
    for (int i = 0; i < list->Count(); ++i) {
        QAction* action = list->Action(i);
        // With FirstOwnImage at 40, index 1003 becomes 3 and index 2 becomes 42; a negative index
        // is left alone.
        const int image = list->ImageIndex(action);
        if (image >= 1000)
            list->SetImageIndex(action, image - 1000);
        else if (image >= 0)
            list->SetImageIndex(action, image + app->FirstOwnImage);
    }
}

void TQCAppMainForm::DoAfterShown() {
    TQAppMainForm::DoAfterShown();
    // Both options are needed, so the masked word is compared with the full pair and not just
    // tested for being non-zero.
    if ((FormOptions() & (foCoolBar | foUserToolbars)) != (foCoolBar | foUserToolbars)) return;
    toolbars_ = NewItem<TQCTContainers>(nullptr, -1, "Custom Toolbars");
    // Defaults are tried only when loading returns false. As both hooks return false in this
    // class, the tree is created but the cool bar stays as it is until a subclass overrides one of
    // them.
    if (LoadToolbars(toolbars_.get()) || DefaultToolbars(toolbars_.get())) {
        auto* actions = HasAppControl() ? dynamic_cast<TQActionControler*>(AppControl()->ActionControler()) : nullptr;
        toolbars_->ApplyToCoolBar(CoolBar(), ToolBar(), MenuToolBar(), actions);
    }
}

void TQCAppMainForm::StoreToolbarLayout(TQCTContainers* containers) {
    if (containers) containers->StoreLayout(CoolBar());
}

void TQCAppMainForm::DoBeforeDestroy() {
    Trace("TQCAppMainForm before destruction");
    // The layout is read from the live cool bar, so it is stored before the base step. toolbars_
    // is null if DoAfterShown never got as far as creating it.
    if ((FormOptions() & (foCoolBar | foUserToolbars)) == (foCoolBar | foUserToolbars) && toolbars_)
        StoreToolbarLayout(toolbars_.get());
    for (TQPaintPanel* panel : PaintPanels()) panel->ReleaseSharedHiddenCanvas();
    TQAppMainForm::DoBeforeDestroy();
}
