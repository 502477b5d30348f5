/*
 * Fills one tree with two roots, the settings tree and the manager's root 1, and builds the page
 * around it. Check boxes on folders and layers read and write their show state, while other nodes
 * fall back to the base tree. A selection travels from the tree through OnSelectionChanged to the
 * properties manager, which shows the element's panel. The page owns tree, properties manager and
 * action bar, and takes them down in a fixed order.
 */
#include "shell/sidebar/pages/B8SidebarPageSettings.h"

#include <QBoxLayout>
#include <QFrame>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QCAbsManager.h"
#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/render/QRenderElements.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "shell/properties/B8GuiRQPropertiesView.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/widgets/QSActionbar.h"

namespace {

// Null when the node holds no item or the item is of another class; the cast also turns a null
// Item into null, so callers need no check of their own.
TQCBaseRenderElementFolder* RenderFolderOf(const TB8VTVNodeData& data)
{
    return (data.Flags & nfItem) ? dynamic_cast<TB8BaseRenderElementFolder*>(data.Item) : nullptr;
}

TQCBaseRenderElement* RenderElementOf(const TB8VTVNodeData& data)
{
    return (data.Flags & nfItem) ? dynamic_cast<TQCBaseRenderElement*>(data.Item) : nullptr;
}

// The one test behind editing, deleting and dragging: settings nodes fail it and stay fixed.
bool IsRenderNode(const TB8VTVNodeData& data) { return RenderFolderOf(data) || RenderElementOf(data); }

} // namespace

// ---------------------------------------------------------------- tree

void TB8VTVManagerSettings::InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // Root 0 takes the settings and root 1 the manager's tree. When the instance is absent,
    // data.Item is left as it came.
    if (node->Index == 0) {
        if (auto* settings = TB8ControlerSettings::AccessInstance(0))
            data.Item = settings->Tree(TB8ControlerSettings::tSettings);
    } else if (TQCAbsManager* manager = TQCAbsManager::AccessInstance(0)) {
        data.Item = manager->GetRoot(1);
    }
}

void TB8VTVManagerSettings::InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // Folders are tried before elements here, in NodeChecked and in BuildActions; keep the order
    // the same so that a node's box shows the state that a click changes.
    if (TQCBaseRenderElementFolder* folder = RenderFolderOf(data)) {
        node->CheckType = ctCheckBox;
        node->Checked = folder->GetShow();
    } else if (TQCBaseRenderElement* element = RenderElementOf(data)) {
        node->CheckType = ctCheckBox;
        node->Checked = element->GetShow();
    } else {
        TB8VTVManagerBase::InitChildNode(node, data);
    }
}

// The typeid test matches that exact class and no subclass. Item is checked first because typeid
// on a dereferenced null pointer throws std::bad_typeid.
int TB8VTVManagerSettings::GetNodeChildCount(TB8VTVNodeData& data)
{
    // A map module's vector layer lists its cells: nothing to show here.
    if ((data.Flags & nfItem) && data.Item && typeid(*data.Item) == typeid(TDMOLayerProxy))
        return 0;
    return TB8VTVManagerBase::GetNodeChildCount(data);
}

void TB8VTVManagerSettings::NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked)
{
    if (TQCBaseRenderElementFolder* folder = RenderFolderOf(data))
        folder->SetShow(checked);
    else if (TQCBaseRenderElement* element = RenderElementOf(data))
        element->SetShow(checked);
    else
        TB8VTVManagerBase::NodeChecked(node, data, checked);
}

void TB8VTVManagerSettings::SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data)
{
    // The base runs first and for every change, including an empty selection; the message below
    // goes out only for an SHP vector layer.
    TB8VTVManagerBase::SelectionChanged(node, data);
    if (!node || !data || !(data->Flags & nfItem) || !data->Item)
        return;
    if (dynamic_cast<TB8RenderElementSHPVectorLayer*>(data->Item))
        TB8ControlerMsg::Instance()->PostItem(this, data->Item, -1, {msgShowLayerRecord});
}

void TB8VTVManagerSettings::AddAction(TB8VTVActionList& list, const char* id)
{
    // A FindAction set by the owner replaces the action table entirely. An id that yields no
    // action is left out of the menu.
    QAction* action = FindAction ? FindAction(id) : TableAction(id);
    if (action)
        list.AddAction(action);
}

bool TB8VTVManagerSettings::BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data)
{
    if (!node || !data || !(data->Flags & nfItem) || !data->Item)
        return false;
    // The render queue is tested before plain folders, so it gets the short menu without the
    // delete and copy/paste entries.
    if (dynamic_cast<TB8RenderQueueBase*>(data->Item)) {
        AddAction(list, "LayersAddFolder");
        list.AddSeparator();
        AddAction(list, "LayersFolderWizard");
    } else if (RenderFolderOf(*data)) {
        AddAction(list, "LayersAddFolder");
        AddAction(list, "LayersAddSHPLayer");
        AddAction(list, "LayersAddCMILayer");
        list.AddSeparator();
        AddAction(list, "LayersFolderWizard");
        list.AddSeparator();
        AddAction(list, "LayersDeleteFolder");
        list.AddCopyPaste(true, true, true);
    } else if (RenderElementOf(*data)) {
        AddAction(list, "LayersProperties");
        list.AddSeparator();
        AddAction(list, "LayersDeleteLayer");
        list.AddCopyPaste(true, false, true);
    }
    return list.Count() > 0;
}

bool TB8VTVManagerSettings::CanEditNode(TB8TreeNode*, TB8VTVNodeData& data) { return IsRenderNode(data); }
bool TB8VTVManagerSettings::CanDeleteNode(TB8VTVNodeData& data) { return IsRenderNode(data); }
bool TB8VTVManagerSettings::CanDragNode(TB8VTVNodeData& data) { return IsRenderNode(data); }

// ---------------------------------------------------------------- page

std::optional<std::type_index>& TB8SidebarPageSettings::CadastralElementClass()
{
    static std::optional<std::type_index> cls;
    return cls;
}

// Members would otherwise be destroyed in reverse order of declaration, which puts the action bar
// first, while the tree still holds a plain pointer to it.
TB8SidebarPageSettings::~TB8SidebarPageSettings()
{
    SettingsTree.reset();
    Properties.reset();
    actionBar_.reset(); // after the tree that fills it
}

void TB8SidebarPageSettings::Detach()
{
    // Properties is null until BuildControls has run, so a page that was never built can be
    // detached too.
    if (Properties)
        Properties->Detach();
    TB8CustomControlerSidebarPage::Detach();
}

void TB8SidebarPageSettings::BuildControls(QWidget* host)
{
    TB8CustomControlerSidebarPage::BuildControls(host);
    // The column is put together from the bottom up. If it holds just the properties panel at
    // index 0, the bar goes in at 0 and moves the panel to 1, then the tree goes in at 0, giving
    // tree 0, bar 1, panel 2. The tree alone is given a stretch factor here.
    const TColor treeColour = PageTreeColour();
    propertiesPanel_ = PagePlainPanel(host, false, 200, 200);
    Properties = std::make_unique<TB8ManagerRQProperties>();
    Properties->AttachTo(propertiesPanel_);
    if (TB8GuiRQPropertiesView* view = Properties->View())
        SetBaseColour(view, treeColour);
    // The class is read once, while the page is built, so the feature must set it before then; an
    // empty optional registers no dialog.
    if (const auto& cadastral = CadastralElementClass())
        Properties->RegisterDialog(*cadastral, [] { return std::make_unique<TB8RenderElementDCDBInfoDlg>(); });

    actionBar_ = NewPanelActionBar(host);
    QBoxLayout* column = PageColumn(host);
    // Above the properties panel, which is the column's last widget.
    column->insertWidget(column->indexOf(propertiesPanel_), actionBar_->Widget());

    TB8Treeview* tree = NewPageTree(host, treeColour);
    column->insertWidget(0, tree, 1);
    SettingsTree = std::make_unique<TB8VTVManagerSettings>(tree);
    SettingsTree->SetInfoTextColor(PageTreeStaticTextColour());
    // The bar and the selection callback are in place before AttachTree, so a selection made while
    // attaching already finds them.
    SettingsTree->ActionBar = actionBar_.get();
    SettingsTree->OnSelectionChanged = [this](TQCItem* item, int) {
        if (Properties)
            Properties->ShowElement(item);
    };
    SettingsTree->AttachTree();
    tree->setFrameShape(QFrame::NoFrame);
    // The style panel's colour dialog and messages go through the
    // program's dialogs; without them they did nothing.
    if (TB8GuiRQPropertiesView* view = Properties->View())
        view->SetDialogService(DialogsOf(*SettingsTree));
}
