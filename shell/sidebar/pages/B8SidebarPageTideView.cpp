/*
 * Shows the data-access controller's tide ports as a tree with one root, below a panel lent to the
 * tide-view controller. A port's button, a double click and a selection all end in the same
 * msgShowTidePort message, and the tree never calls the viewer directly. Nodes that are not ports
 * keep the base behaviour. The page hands its panel to the controller when it builds its controls
 * and withdraws it in its destructor.
 */
#include "shell/sidebar/pages/B8SidebarPageTideView.h"

#include <QBoxLayout>
#include <QFrame>
#include <cstring>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/sidebar/pages/B8SidebarPageServices.h"

namespace {

// The port classes live with the places data, above this library: they are
// known by name.
bool InheritsFromName(const TQCItem* item, const char* name)
{
    if (!item)
        return false;
    // Climbs from the item's own class to the root class, so a subclass of a port class counts as
    // a port too. The names must match the registered class names exactly, including case.
    for (const TQCItemClass* c = &item->ClassType(); c; c = c->GetParentClass())
        if (std::strcmp(c->GetClassName(), name) == 0)
            return true;
    return false;
}

} // namespace

bool IsTidePortItem(const TQCItem* item)
{
    return InheritsFromName(item, "TB8TideDataStandardPort") || InheritsFromName(item, "TB8TideDataSecondaryPort");
}

void TB8VTVManagerTideView::InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    if (auto* access = TB8ControlerDataAccess::AccessInstance(0))
        data.Item = access->TidePortsRoot;
}

void TB8VTVManagerTideView::Attach()
{
    // The root node is asked for only after the tree has been attached.
    AttachTree();
    Tree()->SetExpanded(Tree()->RootNode(0), true);
}

void TB8VTVManagerTideView::InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // A button rather than a check box, since showing a port is an act and not a state;
    // NodeChecked therefore ignores its checked argument for ports.
    if (IsTidePortItem(data.Item))
        node->CheckType = ctButton;
    else
        TB8VTVManagerBase::InitChildNode(node, data);
}

void TB8VTVManagerTideView::NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked)
{
    if (IsTidePortItem(data.Item))
        TB8ControlerMsg::Instance()->PostItem(this, data.Item, 0, {msgShowTidePort});
    else
        TB8VTVManagerBase::NodeChecked(node, data, checked);
}

void TB8VTVManagerTideView::NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data)
{
    if (IsTidePortItem(data.Item))
        TB8ControlerMsg::Instance()->PostItem(this, data.Item, 0, {msgShowTidePort});
    else
        TB8VTVManagerBase::NodeDblClicked(node, data);
}

// The viewer shows the port again only when it differs from the shown one,
// so its own request to select the port in the tree ends here.
void TB8VTVManagerTideView::SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data)
{
    if (data && IsTidePortItem(data->Item))
        TB8ControlerMsg::Instance()->PostItem(this, data->Item, 0, {msgShowTidePort});
    else
        TB8VTVManagerBase::SelectionChanged(node, data);
}

TB8SidebarPageTideView::~TB8SidebarPageTideView()
{
    // A page whose controls were never built has a null portMapPanel_ and leaves the controller's
    // panel alone.
    if (auto* tides = TB8ControlerTideViewBase::Instance(); tides && portMapPanel_)
        tides->SetPortMapPanel(nullptr);
}

void TB8SidebarPageTideView::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    portMapPanel_ = PagePlainPanel(host, true, 250, 10);
    // The panel is offered once, here, so the controller has to be installed before the page is
    // built.
    if (auto* tides = TB8ControlerTideViewBase::Instance())
        tides->SetPortMapPanel(portMapPanel_);
    TB8Treeview* tree = NewPageTree(host, PageTreeColour());
    PageColumn(host)->addWidget(tree, 1);
    TideTree = std::make_unique<TB8VTVManagerTideView>(tree);
    TideTree->SetInfoTextColor(PageTreeStaticTextColour());
    TideTree->Attach();
    tree->setFrameShape(QFrame::NoFrame);
}
