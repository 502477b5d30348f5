/*
 * Answers a sidebar tree's questions from the object model and turns its gestures into changes of
 * that model. AttachTree installs the callbacks and then creates the root rows; from there
 * InitNode binds each row to an item as the tree asks for it, and later questions are answered
 * from that binding. Model changes come back through the observer subscription of each root item,
 * and RootChanged re-reads the subtree below that root. Selection changes and context popups both
 * fill the one shared action list, with Purpose telling BuildActions which of the two it serves.
 * Deleting or moving an item can rebuild rows, so code that changes the model reads what it needs
 * from the nodes first.
 */
#include "shell/sidebar/B8VTVManagerBase.h"

#include <QFont>
#include <QMenu>
#include <QPainter>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCAppControl.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/B8QCSettingsTree.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCContainer.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/widgets/QSActionbar.h"
#include "shell/widgets/QSToolbarHelpers.h"

namespace {

// The subscription mask contains every bit of the structural mask below. The bits left over, 0xCAF
// without 0x4AC = 0x803, reach RootChanged too, but there they lead to a repaint and no re-reading
// of the subtree.
constexpr uint32_t kObservedChanges = 0xCAF;
constexpr uint32_t kStructuralChanges = 0x4AC;

// Null for an unbound row, for a bound row without an item and for an item that is not a setting,
// so callers need to test one pointer only.
TB8SettingNode* SettingOf(const TB8VTVNodeData& data)
{
    return (data.Flags & nfItem) ? dynamic_cast<TB8SettingNode*>(data.Item) : nullptr;
}

// The info text and hint of the four sidebar item bases.
bool ItemTexts(TQCItem* item, bool hint, bool selected, std::string& text)
{
    // The first base that matches answers. False means that none matched and text was left as it
    // came in, which is why callers clear it beforehand. The selected state matters for hints
    // alone.
    if (auto* i = dynamic_cast<B8BaseItem*>(item))
        hint ? i->GetHint(selected, text) : i->GetInfoText(text);
    else if (auto* q = dynamic_cast<B8BaseQC*>(item))
        hint ? q->GetHint(selected, text) : q->GetInfoText(text);
    else if (auto* r = dynamic_cast<B8BaseRoot*>(item))
        hint ? r->GetHint(selected, text) : r->GetInfoText(text);
    else if (auto* p = dynamic_cast<B8BasePersistentChildrenRoot*>(item))
        hint ? p->GetHint(selected, text) : p->GetInfoText(text);
    else
        return false;
    return true;
}

} // namespace

// Nothing is installed on the tree here. AttachTree does that as a separate call, because a
// virtual call made during construction would not reach the subclass answers such as
// GetRootNodeCount.
TB8VTVManagerBase::TB8VTVManagerBase(TB8Treeview* tree) : tree_(tree), infoTextColor_(RGBColor(174, 145, 44))
{
    if (!tree)
        throw EQSError("TB8VTVManagerBase requires TB8Treeview target.");
}

TB8VTVManagerBase::~TB8VTVManagerBase()
{
    // This comes before the test of the tree, because the subscriptions name this object and have
    // to go even when the page has already freed the tree.
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(this);
    if (!tree_)
        return;
    // The tree may outlive its manager: it calls nothing of it any more.
    tree_->OnPaintCheckImage = nullptr;
    // Each of these callbacks captured this manager, so any one left in place would call into a
    // destroyed object. A callback added in AttachTree needs its reset here as well.
    tree_->OnInitNode = nullptr;
    tree_->OnInitChildren = nullptr;
    tree_->OnGetText = nullptr;
    tree_->OnGetImageIndex = nullptr;
    tree_->OnGetHint = nullptr;
    tree_->OnChange = nullptr;
    tree_->OnMouseDown = nullptr;
    tree_->OnClick = nullptr;
    tree_->OnDblClick = nullptr;
    tree_->OnChecking = nullptr;
    tree_->OnChecked = nullptr;
    tree_->OnContextPopup = nullptr;
    tree_->OnEditing = nullptr;
    tree_->OnEdited = nullptr;
    tree_->OnEditCancelled = nullptr;
    tree_->OnNewText = nullptr;
    tree_->OnDragAllowed = nullptr;
    tree_->OnDragOver = nullptr;
    tree_->OnDragDrop = nullptr;
    tree_->OnKeyDown = nullptr;
}

TB8TreeNode* TB8VTVManagerBase::MouseDownNode() const
{
    // The press is remembered as a persistent model index, which Qt invalidates when its row is
    // removed. A raw node pointer would dangle if the row went between the press and the click.
    return mouseDownNode_.isValid() ? tree_->Model()->NodeOf(mouseDownNode_) : nullptr;
}

TB8TreeNode* TB8VTVManagerBase::LiveRootNode(int index) const
{
    // Compares against what the model holds now, not against rootNodes_, whose entries can outlive
    // their nodes. An index out of range, negative ones included, gives null.
    const auto& roots = tree_->Model()->Root()->Children;
    return index >= 0 && index < static_cast<int>(roots.size()) ? roots[index].get() : nullptr;
}

void TB8VTVManagerBase::SetInfoTextColor(TColor colour)
{
    if (colour == infoTextColor_)
        return;
    infoTextColor_ = colour;
    tree_->InfoTextColor = colour;
    tree_->viewport()->update();
}

// ---------------------------------------------------------------- set-up

void TB8VTVManagerBase::AttachTree()
{
    TB8Treeview* t = tree_.data();
    QFont font = t->font();
    font.setFamily(QStringLiteral("Arial"));
    t->setFont(font);
    t->setFrameShape(QFrame::StyledPanel);
    t->setFrameShadow(QFrame::Sunken);
    t->setAnimated(false);
    t->setRootIsDecorated(true);
    // Applies a colour that was set before the tree was attached.
    t->InfoTextColor = infoTextColor_;
    if (auto* app = TQCAppControl::Instance())
        if (auto* images = dynamic_cast<TB8ImageListRef*>(app->Images()))
            t->Images = &images->List();

    // From here on every callback forwards to a virtual method, so a subclass changes the
    // behaviour by overriding and not by replacing the callback.
    t->OnInitNode = [this](TB8TreeNode* node) { InitNode(node); };
    t->OnInitChildren = [this](TB8TreeNode* node) { return GetNodeChildCount(node->Data); };
    t->OnGetText = [this](TB8TreeNode* node, bool info, std::string& text) {
        text.clear();
        if (info)
            GetNodeInfoText(node, node->Data, text);
        else
            GetNodeCaption(node, node->Data, text);
    };
    t->OnGetImageIndex = [this](TB8TreeNode* node) { return GetNodeImageIndex(node, node->Data); };
    t->OnGetHint = [this](TB8TreeNode* node, std::string& text) {
        text.clear();
        // The hint is asked for as selected only when this row is the first selected one.
        GetNodeHint(node, node->Data, tree_->GetFirstSelected() == node, text);
    };
    t->OnPaintCheckImage = [this](const TB8PaintCheckInfo& info, TB8VTVNodeData& data) {
        return PaintNodeCheckImage(info, data);
    };
    t->OnChange = [this](TB8TreeNode* node) { HandleSelectionChange(node); };
    // Click, double click and context popup arrive without a node, so they all act on the row
    // remembered by this press.
    t->OnMouseDown = [this](TB8TreeNode* node) { mouseDownNode_ = tree_->Model()->IndexOf(node); };
    t->OnClick = [this] {
        if (TB8TreeNode* node = MouseDownNode())
            ItemClicked(node->Data.Item);
    };
    t->OnDblClick = [this] {
        if (TB8TreeNode* node = MouseDownNode())
            NodeDblClicked(node, node->Data);
    };
    t->OnChecking = [this](TB8TreeNode* node, bool willBe, bool& allowed) {
        NodeChecking(node->Data, node->Checked, willBe, allowed);
    };
    t->OnChecked = [this](TB8TreeNode* node) { NodeChecked(node, node->Data, node->Checked); };
    t->OnContextPopup = [this](TPoint pos, bool& handled) {
        TB8TreeNode* node = MouseDownNode();
        if (!node) {
            handled = true; // nothing at all on empty space
            return;
        }
        NodeContextPopup(node, node->Data, pos, handled);
    };
    t->OnEditing = [this](TB8TreeNode* node, bool& allowed) {
        allowed = CanEditNode(node, node->Data);
        // While an editor is open, notEditing_ is false and ExecuteSelected does nothing, so the
        // Enter key that belongs to the editor does not also run the item. Both ways out of
        // editing below have to set it back.
        if (allowed)
            notEditing_ = false;
    };
    t->OnEdited = [this](TB8TreeNode*) { notEditing_ = true; };
    t->OnEditCancelled = [this](TB8TreeNode*) { notEditing_ = true; };
    t->OnNewText = [this](TB8TreeNode* node, const std::string& text) { SetNodeCaption(node, node->Data, text); };
    t->OnDragAllowed = [this](TB8TreeNode* node, bool& allowed) { allowed = CanDragNode(node->Data); };
    t->OnDragOver = [this](TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode) {
        return CanDropNode(source, target, mode);
    };
    t->OnDragDrop = [this](TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode) {
        // DropNode reports the item through this variable. The nodes are not used afterwards,
        // because the move can have rebuilt them; ShowItem finds the row again from the item and
        // re-reads the path on the way down.
        TQCItem* moved = nullptr;
        DropNode(source, target, mode, moved);
        if (moved)
            ShowItem(moved, siReinitPath, -1);
    };
    t->OnKeyDown = [this](int key) {
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            ExecuteSelected();
        else if (key == Qt::Key_Delete)
            DeleteSelected();
    };
    // Has to stay last: creating the rows makes the tree ask for their content, which needs the
    // callbacks above.
    t->SetRootNodeCount(GetRootNodeCount());
    t->ReinitChildren(nullptr);
}

// ---------------------------------------------------------------- nodes

void TB8VTVManagerBase::InitNode(TB8TreeNode* node)
{
    TB8VTVNodeData& data = node->Data;
    // Starts from an empty binding, so a row that is initialised again keeps no flag or item from
    // what it showed before.
    data = TB8VTVNodeData();
    // Top-level nodes hang below the model's hidden root node. That one counts as no parent here,
    // so they take the root branch.
    TB8TreeNode* parent = node->Parent && node->Parent != tree_->Model()->Root() ? node->Parent : nullptr;
    if (!parent) {
        InitRootNode(node, data);
        if (data.Item)
            data.Flags |= nfItem;
        // Roots may be initialised in any order. If the row with index 3 comes first, the list
        // grows to four entries and the other three stay null until their turn.
        if (static_cast<int>(rootNodes_.size()) <= node->Index)
            rootNodes_.resize(node->Index + 1, nullptr);
        // A root node that is initialised again is already in the list, so it is not subscribed a
        // second time.
        if (rootNodes_[node->Index] != node) {
            rootNodes_[node->Index] = node;
            if (data.Item)
                TQObserverManager::Instance()->Subscribe(
                    this, data.Item, TQObserverHandler::Method(this, &TB8VTVManagerBase::RootChanged),
                    kObservedChanges, true);
        }
    } else {
        TB8VTVNodeData& parentData = parent->Data;
        TQC* container = (parentData.Flags & nfItem) ? ContainerOf(parentData.Item) : nullptr;
        if (!(parentData.Flags & nfItem)) {
            // The parent shows no item, so there is no container to take a child from and the
            // subclass decides what the row is.
            InitUnboundNode(node, parentData, data);
        } else if (container && container->GetChildCount() > node->Index) {
            // Row i below a container shows its child i.
            data.Item = container->GetChild(node->Index);
            data.Flags |= nfItem;
            InitChildNode(node, data);
        } else {
            // The row lies beyond the item's own children. This happens when a subclass reports a
            // larger GetNodeChildCount: with 3 children and a count of 5, rows 3 and 4 come here.
            InitExtraNode(node, parentData, data);
        }
    }
    // Asked after the binding is complete, since the count depends on the item and flags just set.
    // The child rows themselves are not made here.
    node->HasChildren = GetNodeChildCount(data) >= 1;
}

TQC* TB8VTVManagerBase::ContainerOf(TQCItem* item)
{
    // Every child of a node asks this of the same item; a cast down a deep
    // item hierarchy costs more than the node, so the answer is kept per
    // item class.
    if (!item)
        return nullptr;
    const void* cls = &item->ClassType();
    // One class is remembered, the last one asked about. That is enough for a run of siblings
    // below the same parent; a different class simply replaces the answer.
    if (cls != containerClass_) {
        classIsContainer_ = AsContainer(item) != nullptr;
        containerClass_ = cls;
    }
    // The static cast relies on the cached answer holding for every item of exactly this class.
    return classIsContainer_ ? static_cast<TQC*>(item) : nullptr;
}

// Runs for a root item this manager subscribed to; item is that root and origin is where the
// change happened, which can be the root itself.
void TB8VTVManagerBase::RootChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags)
{
    TB8TreeNode* node = nullptr;
    for (size_t i = 0; i < rootNodes_.size(); ++i) {
        TB8TreeNode* candidate = rootNodes_[i];
        // The order of these tests matters. The remembered pointer may belong to a node that no
        // longer exists, so it is first compared with the live root at the same index and read
        // only when the two agree.
        if (candidate && candidate == LiveRootNode(static_cast<int>(i)) && candidate->Initialized &&
            static_cast<TQObservedItem*>(candidate->Data.Item) == item) {
            node = candidate;
            break;
        }
    }
    if (!node)
        return;
    // Holds the tree's refresh back until the subtree is consistent again. BeginUpdate and
    // EndUpdate have to stay paired on every path.
    tree_->BeginUpdate();
    if (flags & kStructuralChanges) {
        // Items below may already be freed: nothing reads the old bindings
        // while the subtree is read again from the items that are there.
        tree_->ScrubNode(node);
        // When the root is itself being destroyed its children must not be asked for again, so the
        // rows below are dropped instead of being re-read.
        if (origin == item && (flags & cfDestroying))
            tree_->Model()->ResetChildren(node); // the root itself goes
        else
            tree_->ReinitNode(node, true);
    }
    tree_->EndUpdate();
    tree_->RepaintNode(node);
}

// Settings get a check box, radio button or push button by their type. Other items keep the plain
// row they started with.
void TB8VTVManagerBase::InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    TB8SettingNode* setting = SettingOf(data);
    if (!setting)
        return;
    switch (setting->GetSettingType()) {
    case stCheck:
        node->CheckType = ctCheckBox;
        node->Checked = setting->GetBoolValue();
        break;
    case stRadio: {
        node->CheckType = ctRadioButton;
        // Among siblings, the first radio setting that is on wins. If settings 1 and 3 both hold
        // true, row 1 is shown checked and row 3 is not, so the group never starts with two marks.
        // The stored values are left alone.
        bool earlierChecked = false;
        if (node->Parent)
            for (int i = 0; i < node->Index && !earlierChecked; ++i) {
                // The tree names the top level with null, not with the model's root node.
                TB8TreeNode* sibling = tree_->Child(node->Parent == tree_->Model()->Root() ? nullptr : node->Parent, i);
                earlierChecked = sibling && sibling->CheckType == ctRadioButton && sibling->Checked;
            }
        node->Checked = setting->GetBoolValue() && !earlierChecked;
        break;
    }
    case stColor:
    case stButton:
    case stIntButton:
    case stStrButton:
        node->CheckType = ctButton;
        break;
    default:
        break;
    }
}

// Decides both whether a row can be opened and how many rows appear below it. An override may
// report more than the container holds; the surplus rows go to InitExtraNode.
int TB8VTVManagerBase::GetNodeChildCount(TB8VTVNodeData& data)
{
    if (!(data.Flags & nfItem))
        return 0;
    TQC* container = AsContainer(data.Item);
    return container ? container->GetChildCount() : 0;
}

void TB8VTVManagerBase::GetNodeCaption(TB8TreeNode*, TB8VTVNodeData& data, std::string& text)
{
    text = (data.Flags & nfItem) && data.Item ? data.Item->GetDisplayName() : std::string();
}

void TB8VTVManagerBase::GetNodeInfoText(TB8TreeNode*, TB8VTVNodeData& data, std::string& text)
{
    text.clear();
    // The result can be ignored: an item without these texts leaves the string empty.
    if ((data.Flags & nfItem) && data.Item)
        ItemTexts(data.Item, false, false, text);
}

int TB8VTVManagerBase::GetNodeImageIndex(TB8TreeNode*, TB8VTVNodeData& data)
{
    return (data.Flags & nfItem) && data.Item ? data.Item->GetImageIndex() : -1;
}

void TB8VTVManagerBase::GetNodeHint(TB8TreeNode*, TB8VTVNodeData& data, bool selected, std::string& text)
{
    text.clear();
    if (!(data.Flags & nfItem) || !data.Item || !ItemTexts(data.Item, true, selected, text))
        return;
    // A double hash stands for a line break. The search goes on behind each replacement, so
    // "a###b" becomes a, a line break and "#b".
    for (size_t at = text.find("##"); at != std::string::npos; at = text.find("##", at + 2))
        text.replace(at, 2, "\r\n");
}

// Returning false leaves the check image to the tree; true says that the swatch has been painted
// in its place.
bool TB8VTVManagerBase::PaintNodeCheckImage(const TB8PaintCheckInfo& info, TB8VTVNodeData& data)
{
    TB8SettingNode* setting = SettingOf(data);
    if (!setting || setting->GetSettingType() != stColor || !info.Painter)
        return false;
    int x = info.CheckRect.Left, y = info.CheckRect.Top;
    int w = info.CheckRect.Right - info.CheckRect.Left, h = info.CheckRect.Bottom - info.CheckRect.Top;
    if (w <= 0 || h <= 0)
        w = h = 17; // no check images known: a 15 x 15 swatch
    TColor c = setting->GetIntValue();
    QRect r(x + 1, y + 1, w - 3, h - 3); // (x + 1, y + 1) to (x + w - 2, y + h - 2)
    // The colour value keeps red in its lowest byte, then green, then blue: 0x0000FF paints pure
    // red.
    info.Painter->fillRect(r, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    info.Painter->setPen(Qt::black);
    info.Painter->setBrush(Qt::NoBrush);
    // A rectangle drawn with a one-pixel pen extends one pixel past its width and height.
    // Shrinking it by one puts the black frame on the outermost pixels of the fill.
    info.Painter->drawRect(r.adjusted(0, 0, -1, -1));
    return true;
}

void TB8VTVManagerBase::NodeChecked(TB8TreeNode*, TB8VTVNodeData& data, bool checked)
{
    TB8SettingNode* setting = SettingOf(data);
    if (!setting)
        return;
    // Check boxes and radio buttons store their new state. For the button kinds, colours included,
    // being checked is just the press, so they execute and the checked value is ignored.
    switch (setting->GetSettingType()) {
    case stCheck:
    case stRadio:
        setting->SetChecked(checked, true);
        break;
    case stColor:
    case stButton:
    case stIntButton:
    case stStrButton:
        setting->Execute();
        break;
    default:
        break;
    }
}

void TB8VTVManagerBase::NodeDblClicked(TB8TreeNode*, TB8VTVNodeData& data)
{
    if (TB8SettingNode* setting = SettingOf(data))
        setting->Execute();
}

void TB8VTVManagerBase::SetNodeCaption(TB8TreeNode*, TB8VTVNodeData& data, const std::string& text)
{
    if ((data.Flags & nfItem) && data.Item)
        data.Item->SetDisplayName(text);
}

// ---------------------------------------------------------------- selection and bars

void TB8VTVManagerBase::HandleSelectionChange(TB8TreeNode* node)
{
    // With no node the subclass gets null data and the owner gets a null item, which is how an
    // empty selection is announced. The order is fixed: subclass first, then the bars, then the
    // owner.
    TB8VTVNodeData* data = node ? &node->Data : nullptr;
    SelectionChanged(node, data);
    if (ToolBar || ActionBar)
        UpdateActions(node, data);
    if (OnSelectionChanged)
        OnSelectionChanged(data ? data->Item : nullptr, GetSelectionValue(node));
}

void TB8VTVManagerBase::UpdateActions(TB8TreeNode* node, TB8VTVNodeData* data)
{
    if (!ToolBar && !ActionBar)
        return;
    // The list is shared with the context menu, so entries left by the last popup have to go
    // before it is filled for the bars.
    actions_.Clear();
    actions_.Purpose = TB8VTVActionList::puActionBar;
    if (BuildActions(actions_, node, data)) {
        ShowActions(actions_);
        return;
    }
    // Without actions for this selection the bars are emptied, so that no button of the previous
    // item stays usable.
    HideToolButtons(ToolBar);
    if (ActionBar)
        ActionBar->Items().Clear();
}

void TB8VTVManagerBase::ShowActions(TB8VTVActionList& list)
{
    list.FillToolBar(ToolBar);
    list.FillActionBar(ActionBar);
    list.UpdateMarkedActions();
}

void TB8VTVManagerBase::NodeContextPopup(TB8TreeNode* node, TB8VTVNodeData& data, TPoint mousePos, bool& handled)
{
    actions_.Clear();
    actions_.Purpose = TB8VTVActionList::puPopupMenu;
    // When BuildActions declines, no menu opens, yet the popup still counts as handled.
    if (BuildActions(actions_, node, &data))
        PopupActions(actions_, mousePos);
    handled = true;
}

void TB8VTVManagerBase::PopupActions(TB8VTVActionList& list, TPoint p)
{
    if (list.Count() == 0)
        return;
    // Made on first use and kept as a member, because popup() returns at once while the menu is
    // still open; a local menu would vanish immediately.
    if (!popupMenu_)
        popupMenu_ = std::make_unique<QMenu>();
    list.FillMenu(popupMenu_.get());
    popupMenu_->popup(tree_->viewport()->mapToGlobal(QPoint(p.X, p.Y)));
}

// ---------------------------------------------------------------- commands

TQCItem* TB8VTVManagerBase::GetSelectedItem(int& subIndex) const
{
    // The sub-index stays -1 unless the row carries nfMapObject; then it is the row's position
    // below its parent. The returned item may be null for a row that is bound to nothing.
    subIndex = -1;
    TB8TreeNode* node = tree_->GetFirstSelected();
    if (!node)
        return nullptr;
    if (node->Data.Flags & nfMapObject)
        subIndex = node->Index;
    return node->Data.Item;
}

bool TB8VTVManagerBase::DeleteSelected()
{
    TB8TreeNode* node = tree_->GetFirstSelected();
    // CanDeleteNode refuses by default, so a tree deletes nothing until its subclass allows it.
    if (!node || !CanDeleteNode(node->Data))
        return false;
    return DeleteNode(node, node->Data);
}

void TB8VTVManagerBase::ExecuteSelected()
{
    if (!notEditing_)
        return;
    TB8TreeNode* node = tree_->GetFirstSelected();
    if (!node)
        return;
    // A button row is run as if its button had been pressed, any other row as if it had been
    // double-clicked, so subclass overrides of those two also cover the keyboard.
    if (node->CheckType == ctButton)
        NodeChecked(node, node->Data, true);
    else
        NodeDblClicked(node, node->Data);
}

bool TB8VTVManagerBase::DeleteNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    if (!(data.Flags & nfItem) || !data.Item)
        return false;
    // Kept in a local variable because the node's data does not survive the deletion.
    TQCItem* item = data.Item;
    std::string question = "Are you sure you want to delete \"" + item->GetDisplayName() + "\"";
    TQC* asContainer = AsContainer(item);
    bool withContents = asContainer && asContainer->GetChildCount() > 0;
    TQDialogService* dialogs = Dialogs;
    if (!dialogs)
        if (TQAppControl* app = TQAppControl::AccessInstance(0))
            dialogs = app->DialogService();
    if (!dialogs)
        return false; // nobody to ask: nothing is deleted unasked
    TQMsgResult answer = withContents
                             ? dialogs->MessageBox(question + " and all its contents?", TQMsgKind::Warning,
                                                   TQMsgButtons::YesNo)
                             : dialogs->MessageBox(question + "?", TQMsgKind::Confirmation, TQMsgButtons::YesNo);
    // The subclass is asked after the user has agreed, so BeforeDeleteNode can do its preparations
    // knowing that only its own refusal stops the deletion.
    if (answer != TQMsgResult::Yes || !BeforeDeleteNode(node, data))
        return false;
    // Chosen while the item still has its parent: the previous sibling, else the next one, else
    // the parent. Of three children, deleting index 2 shows child 1, deleting index 0 also shows
    // child 1, and an only child gives way to its parent.
    TQCItem* showAfter = nullptr;
    if (TQC* parent = item->GetParent()) {
        int count = parent->GetChildCount();
        int index = parent->IndexOfChild(item);
        if (count == 1)
            showAfter = parent;
        else if (index > 0)
            showAfter = parent->GetChild(index - 1);
        else if (count > 1)
            showAfter = parent->GetChild(1);
    }
    // The node is rebuilt by the removal notice: nothing of it is read after this.
    delete item;
    // The tree's selection goes as well: the refreshed rows keep it on a
    // row that now shows a neighbour (or move it there), which the bars and
    // the owner would not follow, and showing that neighbour next would
    // then change nothing.
    if (tree_->GetFirstSelected())
        tree_->ClearSelection2(); // the tree's change notice runs the handling
    else
        HandleSelectionChange(nullptr);
    if (showAfter)
        TB8ControlerMsg::Instance()->PostItem(this, showAfter, 7, {msgShowInSidebar});
    return true;
}

// ---------------------------------------------------------------- drag and drop

bool TB8VTVManagerBase::AcceptsChild(TQCItem* item, TQCItem* container)
{
    TQC* c = AsContainer(container);
    return c && item && c->IndexOfChildClass(&item->ClassType()) >= 0;
}

// Finds the container a drop would land in, or null when it is not allowed. Above and below mean
// the target's parent. On a target that holds no children, the actual drop falls back to the
// target's parent, while the check during dragging (forDrop false) refuses.
TQC* TB8VTVManagerBase::DropContainer(TQCItem* source, TB8TreeNode* target, TB8DropMode mode, bool forDrop) const
{
    if (!target || !(target->Data.Flags & nfItem) || !target->Data.Item)
        return nullptr;
    TQCItem* t = target->Data.Item;
    if (t == source)
        return nullptr;
    TQC* container = nullptr;
    if (mode == dmAbove || mode == dmBelow)
        container = t->GetParent();
    else if (mode == dmOnNode)
        container = AsContainer(t) ? AsContainer(t) : (forDrop ? t->GetParent() : nullptr);
    if (!container)
        return nullptr;
    // An item cannot go into itself or into anything below itself; that would cut the branch off
    // from the tree and close it into a loop.
    if (container == source || container->HasAncestor(AsContainer(source)))
        return nullptr;
    // This class check is not virtual, whereas AcceptsChild, which both callers add, is. An
    // override can therefore narrow what is accepted but not widen it.
    if (container->ClassType().IndexOfChildClassCode(source->ClassType().GetClassCode()) < 0)
        return nullptr;
    return container;
}

bool TB8VTVManagerBase::CanDropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode)
{
    if (mode == dmNowhere || !source || !(source->Data.Flags & nfItem) || !source->Data.Item)
        return false;
    TQC* container = DropContainer(source->Data.Item, target, mode, false);
    return container && AcceptsChild(source->Data.Item, container);
}

bool TB8VTVManagerBase::DropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode, TQCItem*& movedItem)
{
    if (mode == dmNowhere || !source || !(source->Data.Flags & nfItem) || !source->Data.Item)
        return false;
    TQCItem* item = source->Data.Item;
    movedItem = item;
    TQC* container = DropContainer(item, target, mode, true);
    if (!container || !AcceptsChild(item, container))
        return false;
    // A drop on a node appends at the end; above takes the target's own position and below the one
    // after it.
    int index = mode == dmOnNode ? container->GetChildCount() : container->IndexOfChild(target->Data.Item);
    if (mode == dmBelow)
        ++index;
    TQC* oldParent = item->GetParent();
    // Within one parent the item's own departure moves later positions down by one. Dragging A
    // below C in A, B, C, D gives 2 + 1 = 3, corrected to 2, and the result is B, C, A, D.
    if (container == oldParent && oldParent->IndexOfChild(item) < index)
        --index;
    if (container == oldParent) {
        container->MoveChild(item, index);
    } else {
        // The item leaves its old parent before it is inserted into the new one. The index was
        // computed beforehand and stays valid, since the two containers differ.
        if (oldParent)
            oldParent->RemoveChild(item, false);
        container->InsertChild(item, index, true);
    }
    return true;
}

// ---------------------------------------------------------------- finding

TQCItem* TB8VTVManagerBase::GetShownRoot(TQCItem* item) const
{
    // Root nodes are cheap: all of them are initialised for the question.
    const int count = tree_->RootNodeCount();
    // Walks from the item upwards, so the nearest shown ancestor wins, and an item that is a root
    // itself is its own answer. A null item gives null.
    for (TQCItem* walk = item; walk; walk = walk->GetParent())
        for (int i = 0; i < count; ++i) {
            TB8TreeNode* node = tree_->RootNode(i);
            if (node && (node->Data.Flags & nfItem) && node->Data.Item == walk)
                return walk;
        }
    return nullptr;
}

// Looks through the nodes that already exist and makes none. Null therefore means that no row
// shows the item yet, not that the tree could not show it; ShowItem is the call that opens the
// path.
TB8TreeNode* TB8VTVManagerBase::FindNodeOfItem(TQCItem* item) const
{
    for (TB8TreeNode* node = tree_->NextMade(nullptr); node; node = tree_->NextMade(node))
        if (node->Initialized && node->Data.Item == item)
            return node;
    return nullptr;
}

bool TB8VTVManagerBase::ShowItem(TQCItem* item, TB8ShowItemFlags flags, int childIndex)
{
    // An item that lies under none of this tree's roots is refused before the selection or an open
    // editor is touched.
    TQCItem* root = GetShownRoot(item);
    if (!root)
        return false;
    TB8TreeNode* node = tree_->GetFirstSelected();
    // If the selected row already shows the item it is used directly, and the path is neither
    // walked nor re-read. Otherwise editing ends first, because walking the path may re-read the
    // rows.
    if (node && !((node->Data.Flags & nfItem) && node->Data.Item == item)) {
        tree_->EndEditNode();
        node = nullptr;
    }
    if (!node) {
        // Filled from the item upwards with each step put in front, so it reads from the root
        // down: for C in B in root A it holds A, B, C. The pointers are meant for this call only.
        pathList_.clear();
        for (TQCItem* walk = item; walk; walk = walk->GetParent()) {
            pathList_.insert(pathList_.begin(), walk);
            if (walk == root)
                break;
        }
        TB8TreeNode* level = nullptr; // the top level
        for (size_t step = 0; step < pathList_.size(); ++step) {
            if (level) {
                // Re-reading each level before it is searched lets items that were added or moved
                // lately be found in their current place.
                if (flags & siReinitPath)
                    tree_->ReinitChildren(level);
                tree_->SetExpanded(level, true);
            }
            TB8TreeNode* found = nullptr;
            int count = tree_->ChildCount(level);
            for (int i = 0; i < count && !found; ++i) {
                TB8TreeNode* child = tree_->Child(level, i);
                if (child && child->Data.Item == pathList_[step])
                    found = child;
            }
            level = found;
            // A step without a matching row ends the walk and the call returns false; levels
            // opened so far stay open.
            if (!level)
                break;
        }
        node = level;
    }
    // The child index selects a row below the item, which may be an extra row with no item of its
    // own. An index out of range leaves the item's row selected.
    if (node && childIndex >= 0 && tree_->ChildCount(node) > childIndex) {
        tree_->SetExpanded(node, true);
        if (TB8TreeNode* child = tree_->Child(node, childIndex))
            node = child;
    }
    if (!node)
        return false;
    if ((flags & siExpand) && tree_->ChildCount(node) > 0 && !tree_->IsExpanded(node))
        tree_->SetExpanded(node, true);
    tree_->ScrollIntoView(node);
    tree_->SelectNode(node);
    if ((flags & siEdit) && !tree_->IsEditing())
        tree_->EditNode(node);
    // Selecting a row that is already selected need not raise a change notice, so this flag lets
    // the caller have the bars rebuilt regardless.
    if ((flags & siUpdateActions) && (ActionBar || ToolBar))
        UpdateActions(node, &node->Data);
    return true;
}
