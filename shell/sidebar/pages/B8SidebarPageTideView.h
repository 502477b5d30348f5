#pragma once
// The "Tide View" page: the tide-view controller's port-map panel above the
// tree of tide ports; selecting a port, its button or a double click asks
// the tide viewer to show that port.
#include <memory>
#include <string>

#include <QPointer>

#include "shell/sidebar/B8ControlerSidebarBase.h"

class TB8VTVManagerTideView : public TB8VTVManagerBase {
public:
    using TB8VTVManagerBase::TB8VTVManagerBase;
    // Attaches the tree and expands the ports root.
    void Attach();
    int GetRootNodeCount() override { return 1; }
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked) override;
    void NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data) override;
};

// Whether the item is a standard or secondary tide port.
bool IsTidePortItem(const TQCItem* item);

class TB8SidebarPageTideView : public TB8CustomControlerSidebarPage {
public:
    using TB8CustomControlerSidebarPage::TB8CustomControlerSidebarPage;
    ~TB8SidebarPageTideView() override;

    void BuildControls(QWidget* host) override;
    int GetImageIndex() override { return 9; }
    std::string GetCaption() override { return "&6 Tide View"; }
    TB8VTVManagerBase* GetTreeManager() override { return TideTree.get(); }

    std::unique_ptr<TB8VTVManagerTideView> TideTree;
    QWidget* PortMapPanel() const { return portMapPanel_.data(); }

private:
    QPointer<QWidget> portMapPanel_;
};
