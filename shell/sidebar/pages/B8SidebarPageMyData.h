#pragma once
// The second sidebar page, "My Data / Linked Data": the map-mode buttons on
// top, the user-data tree, and below it the properties of the selected
// layer or object with their own command bar and tabs.
#include <memory>
#include <string>

#include "shell/sidebar/B8ControlerSidebarBase.h"
#include "shell/sidebar/pages/B8VTVManagerUserData.h"

class QStackedWidget;
class TB8DefDataModule;
class QTabBar;
class TB8ManagerUMOProperties;
class TQSActionbar;

class TB8SidebarPageMyData : public TB8CustomControlerSidebarPage {
public:
    explicit TB8SidebarPageMyData(TB8ControlerSidebarBase* sidebar);
    ~TB8SidebarPageMyData() override;

    std::unique_ptr<TB8VTVManagerUserData> UserTree;
    std::unique_ptr<TB8ManagerUMOProperties> Properties;
    // The image module the page draws from; the application's when none.
    TB8DefDataModule* Module = nullptr;

    std::string GetCaption() override { return "&2 My Data / Linked Data"; }
    int GetImageIndex() override { return 1; }
    TB8VTVManagerBase* GetTreeManager() override { return UserTree.get(); }
    void BuildControls(QWidget* host) override;
    void Detach() override;
    // The tree's selection event: pending edits of the panel are committed,
    // then the panel shows the item (with the object number of an object).
    void ShowItemProperties(TQCItem* item, int value);

    // The controls, for the page's owner and tests.
    TQSActionbar* ModeBar() const { return modeBar_.get(); }
    TQSActionbar* PanelBar() const { return panelBar_.get(); }
    TB8Treeview* TreeView() const { return tree_; }
    QWidget* Panel() const { return panel_; }
    QStackedWidget* Notebook() const { return notebook_; }
    QTabBar* Tabs() const { return tabs_; }

private:
    // The bars' widgets belong to the host; the bars themselves to the page.
    std::unique_ptr<TQSActionbar> modeBar_;
    std::unique_ptr<TQSActionbar> panelBar_;
    TB8Treeview* tree_ = nullptr;
    QWidget* panel_ = nullptr;
    QStackedWidget* notebook_ = nullptr;
    QTabBar* tabs_ = nullptr;
};
