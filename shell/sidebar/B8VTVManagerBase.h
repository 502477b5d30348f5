#pragma once
// Binds one sidebar tree to the object model. Each node holds the item it
// shows; every question the tree asks and every gesture on it is handed to
// the manager, which answers from the item or acts on it. Subclasses name
// the roots and add behaviour per item class.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/core/Types.h"
#include "shell/sidebar/B8Treeview.h"
#include "shell/sidebar/B8TypesVTV.h"

class QMenu;
class QToolBar;
class TQC;
class TQCItem;
class TQObservedItem;
class TQDialogService;
class TQSActionbar;

// The flags of show-item requests.
using TB8ShowItemFlags = uint32_t;
enum : TB8ShowItemFlags {
    siOpenSidebar = 1,
    siSwitchPage = 2,
    siReinitPath = 4,
    siEdit = 8,
    siExpand = 16,
    siUpdateActions = 32,
};

class TB8VTVManagerBase {
public:
    // Raises EQSError "TB8VTVManagerBase requires TB8Treeview target." without a tree.
    explicit TB8VTVManagerBase(TB8Treeview* tree);
    virtual ~TB8VTVManagerBase();
    TB8VTVManagerBase(const TB8VTVManagerBase&) = delete;
    TB8VTVManagerBase& operator=(const TB8VTVManagerBase&) = delete;

    TB8Treeview* Tree() const { return tree_.data(); }
    TB8VTVActionList& Actions() { return actions_; }
    QMenu* PopupMenu() const { return popupMenu_.get(); }
    bool NotEditing() const { return notEditing_; }
    // The node under the mouse at the last press; none once that row went.
    TB8TreeNode* MouseDownNode() const;
    const std::vector<TB8TreeNode*>& RootNodes() const { return rootNodes_; }

    // Set by the page before AttachTree.
    QToolBar* ToolBar = nullptr;
    TQSActionbar* ActionBar = nullptr;
    std::function<void(TQCItem* item, int value)> OnSelectionChanged;
    // Where confirmations are asked; the application controller's when none.
    TQDialogService* Dialogs = nullptr;

    TColor InfoTextColor() const { return infoTextColor_; }
    void SetInfoTextColor(TColor colour);

    void AttachTree();
    bool ShowItem(TQCItem* item, TB8ShowItemFlags flags, int childIndex);
    TQCItem* GetShownRoot(TQCItem* item) const;
    TQCItem* GetSelectedItem(int& subIndex) const;
    bool DeleteSelected();
    void ExecuteSelected();
    TB8TreeNode* FindNodeOfItem(TQCItem* item) const;
    void PopupActions(TB8VTVActionList& list, TPoint clientPoint);

    // ---- what the subclasses answer
    virtual void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) {}
    virtual void InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data);
    virtual void InitExtraNode(TB8TreeNode* node, TB8VTVNodeData& parentData, TB8VTVNodeData& data) {}
    virtual void InitUnboundNode(TB8TreeNode* node, TB8VTVNodeData& parentData, TB8VTVNodeData& data) {}
    virtual int GetNodeChildCount(TB8VTVNodeData& data);
    virtual void GetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text);
    virtual void GetNodeInfoText(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text);
    virtual int GetNodeImageIndex(TB8TreeNode* node, TB8VTVNodeData& data);
    virtual void GetNodeHint(TB8TreeNode* node, TB8VTVNodeData& data, bool selected, std::string& text);
    virtual bool PaintNodeCheckImage(const TB8PaintCheckInfo& info, TB8VTVNodeData& data);
    virtual void SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data) {}
    virtual void ShowActions(TB8VTVActionList& list);
    virtual void UpdateActions(TB8TreeNode* node, TB8VTVNodeData* data);
    virtual void NodeChecking(TB8VTVNodeData& data, bool isChecked, bool willBeChecked, bool& allowed) {}
    virtual void NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked);
    virtual void ItemClicked(TQCItem* item) {}
    virtual void NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data);
    virtual bool BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data) { return false; }
    virtual void NodeContextPopup(TB8TreeNode* node, TB8VTVNodeData& data, TPoint mousePos, bool& handled);
    virtual bool CanEditNode(TB8TreeNode* node, TB8VTVNodeData& data) { return false; }
    virtual bool CanDeleteNode(TB8VTVNodeData& data) { return false; }
    virtual bool BeforeDeleteNode(TB8TreeNode* node, TB8VTVNodeData& data) { return true; }
    virtual bool DeleteNode(TB8TreeNode* node, TB8VTVNodeData& data);
    virtual void SetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, const std::string& text);
    virtual bool CanDragNode(TB8VTVNodeData& data) { return false; }
    virtual bool AcceptsChild(TQCItem* item, TQCItem* container);
    virtual bool CanDropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode);
    virtual bool DropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode, TQCItem*& movedItem);
    virtual int GetSelectionValue(TB8TreeNode* node) { return -1; }
    virtual int GetRootNodeCount() { return 0; }

    // The selection-change handling (also run with no node after a delete).
    void HandleSelectionChange(TB8TreeNode* node);

private:
    void InitNode(TB8TreeNode* node);
    TQC* ContainerOf(TQCItem* item);
    TB8TreeNode* LiveRootNode(int index) const;
    void RootChanged(TQObservedItem* item, TQObservedItem* origin, uint32_t flags);
    TQC* DropContainer(TQCItem* source, TB8TreeNode* target, TB8DropMode mode, bool forDrop) const;

    // The page may free the tree before the manager.
    QPointer<TB8Treeview> tree_;
    TB8VTVActionList actions_;
    std::unique_ptr<QMenu> popupMenu_;
    std::vector<TB8TreeNode*> rootNodes_;
    bool notEditing_ = true;
    QPersistentModelIndex mouseDownNode_;
    TColor infoTextColor_;
    std::vector<TQCItem*> pathList_;
    const void* containerClass_ = nullptr;
    bool classIsContainer_ = false;
};
