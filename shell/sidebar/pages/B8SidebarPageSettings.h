#pragma once
// The "Settings / Map Layers" page: the program's settings and the render
// queue's folders and layers in drawing order in one tree, with an action
// bar and the selected layer's style panel below.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include <QPointer>

#include "shell/sidebar/B8ControlerSidebarBase.h"

class QAction;
class TB8ManagerRQProperties;
class TQSActionbar;

class TB8VTVManagerSettings : public TB8VTVManagerBase {
public:
    using TB8VTVManagerBase::TB8VTVManagerBase;

    int GetRootNodeCount() override { return 2; }
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    int GetNodeChildCount(TB8VTVNodeData& data) override;
    void NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked) override;
    void SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data) override;
    bool BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data) override;
    bool CanEditNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    bool CanDeleteNode(TB8VTVNodeData& data) override;
    bool CanDragNode(TB8VTVNodeData& data) override;

    // The action table's action with that id; the product's action
    // controller by default.
    std::function<QAction*(const std::string& id)> FindAction;

private:
    void AddAction(TB8VTVActionList& list, const char* id);
};

class TB8SidebarPageSettings : public TB8CustomControlerSidebarPage {
public:
    using TB8CustomControlerSidebarPage::TB8CustomControlerSidebarPage;
    ~TB8SidebarPageSettings() override;

    void Detach() override;
    void BuildControls(QWidget* host) override;
    int GetImageIndex() override { return 4; }
    std::string GetCaption() override { return "&5 Settings / Map Layers"; }
    TB8VTVManagerBase* GetTreeManager() override { return SettingsTree.get(); }

    std::unique_ptr<TB8VTVManagerSettings> SettingsTree;
    std::unique_ptr<TB8ManagerRQProperties> Properties;
    QWidget* PropertiesPanel() const { return propertiesPanel_.data(); }
    TQSActionbar* ActionBar() const { return actionBar_.get(); }

    // The cadastral layer's class, whose panel is its property-information
    // dialog's button; set by the feature that brings the layer.
    static std::optional<std::type_index>& CadastralElementClass();

private:
    QPointer<QWidget> propertiesPanel_;
    // The bar's widget belongs to the host; the bar itself to the page.
    std::unique_ptr<TQSActionbar> actionBar_;
};
