#pragma once
// The tree control of the sidebar pages: a QTreeView over a lazy node model
// that keeps no data of its own. Every node carries two words (the item it
// shows and flags) and is made on demand: a node is initialised the first
// time it is touched, and its children are counted and made only when
// someone asks for them (expanding it, or the owner walking down to it).
// Every question (caption, info text, image, hint) and every gesture (check,
// edit, drop, context menu, keys) goes to the owner through the On...
// handlers, as the tree managers expect.
#include <QAbstractItemModel>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class TQCItem;
class QPainter;
namespace platform {
class TImageList;
}

// Node flags.
enum : uint32_t { nfItem = 1, nfMapObject = 2 };

// The data of every node.
struct TB8VTVNodeData {
    TQCItem* Item = nullptr;
    uint32_t Flags = 0;
};

enum TB8CheckType : uint8_t { ctNone, ctCheckBox, ctRadioButton, ctButton };

enum TB8DropMode : uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };

struct TB8TreeNode {
    TB8TreeNode* Parent = nullptr;
    int Index = 0;
    TB8VTVNodeData Data;
    TB8CheckType CheckType = ctNone;
    bool Checked = false;
    bool Initialized = false;
    bool HasChildren = false;        // the expand button is drawn
    bool ChildrenInitialized = false; // Children holds the counted nodes
    std::vector<std::unique_ptr<TB8TreeNode>> Children;
};

// What the check-image hook is handed: where the check image of the node
// sits in its row.
struct TB8PaintCheckInfo {
    QPainter* Painter = nullptr;
    TB8TreeNode* Node = nullptr;
    int Column = 0;
    TRect CheckRect; // the check image's cell; 0 x 0 when the style has none
};

class TB8Treeview;

class TB8TreeModel : public QAbstractItemModel {
public:
    explicit TB8TreeModel(TB8Treeview* tree);
    ~TB8TreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const override;
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override;

    TB8TreeNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TB8TreeNode* node) const;
    TB8TreeNode* Root() const { return root_.get(); }

    // The node initialised (once).
    TB8TreeNode* Init(TB8TreeNode* node) const;
    // Counts and makes the children when they are not made yet.
    void InitChildren(TB8TreeNode* node) const;
    void SetRootNodeCount(int count);
    // Runs the initialisation of the node again; its made children are
    // counted again (extra ones dropped, missing ones added at the end) and,
    // with recursive, initialised again too. Nodes keep their place, so
    // expanded rows stay expanded.
    void Reinit(TB8TreeNode* node, bool recursive);
    // Drops the made children; the node shows none until it is read again.
    void ResetChildren(TB8TreeNode* node);
    void Changed(TB8TreeNode* node);
    // Forgets what the node and its made descendants show, without asking
    // the owner: their items may be going. Reinit binds them again.
    void Scrub(TB8TreeNode* node);
    // Marks the node and its made descendants to be initialised again.
    void Invalidate(TB8TreeNode* node);

private:
    friend class TB8Treeview;
    void ReinitQuiet(TB8TreeNode* node, bool recursive);
    void SetChildCount(TB8TreeNode* node, int count, bool notify);
    TB8Treeview* tree_;
    std::unique_ptr<TB8TreeNode> root_;
};

class TB8Treeview : public QTreeView {
public:
    explicit TB8Treeview(QWidget* parent = nullptr);
    ~TB8Treeview() override;

    TB8TreeModel* Model() const { return model_.get(); }

    // The owner's check-image hook: true when it painted the check area.
    std::function<bool(const TB8PaintCheckInfo& info, TB8VTVNodeData& data)> OnPaintCheckImage;

    // ---- the owner's handlers (all optional)
    std::function<void(TB8TreeNode* node)> OnInitNode;
    std::function<int(TB8TreeNode* node)> OnInitChildren;
    std::function<void(TB8TreeNode* node, bool staticText, std::string& text)> OnGetText;
    std::function<int(TB8TreeNode* node)> OnGetImageIndex;
    std::function<void(TB8TreeNode* node, std::string& text)> OnGetHint;
    std::function<void(TB8TreeNode* node)> OnChange;
    std::function<void(TB8TreeNode* node)> OnMouseDown; // node under the mouse, may be null
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    std::function<void(TB8TreeNode* node, bool willBeChecked, bool& allowed)> OnChecking;
    std::function<void(TB8TreeNode* node)> OnChecked;
    std::function<void(TPoint mousePos, bool& handled)> OnContextPopup;
    std::function<void(TB8TreeNode* node, bool& allowed)> OnEditing;
    std::function<void(TB8TreeNode* node)> OnEdited;
    std::function<void(TB8TreeNode* node)> OnEditCancelled;
    std::function<void(TB8TreeNode* node, const std::string& text)> OnNewText;
    std::function<void(TB8TreeNode* node, bool& allowed)> OnDragAllowed;
    // Same-tree drags only; the owner moves items, the tree never moves nodes.
    std::function<bool(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode)> OnDragOver;
    std::function<void(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode)> OnDragDrop;
    std::function<void(int key)> OnKeyDown; // Qt key codes

    // ---- looks
    platform::TImageList* Images = nullptr;
    TColor InfoTextColor = 0xC0C0C0;
    void SetFontSize(int size);
    int FontSize() const;
    int DefaultNodeHeight() const { return nodeHeight_; }
    void SetDefaultNodeHeight(int height);

    // ---- nodes
    void SetRootNodeCount(int count) { model_->SetRootNodeCount(count); }
    int RootNodeCount() const;
    TB8TreeNode* RootNode(int index) const;
    // The children of a node, counted and made when needed.
    int ChildCount(TB8TreeNode* node) const;
    TB8TreeNode* Child(TB8TreeNode* node, int index) const;
    TB8VTVNodeData* GetNodeData(TB8TreeNode* node) const;
    void ReinitNode(TB8TreeNode* node, bool recursive);
    void ScrubNode(TB8TreeNode* node) { model_->Scrub(node ? node : model_->Root()); }
    void ReinitChildren(TB8TreeNode* node);
    void RepaintNode(TB8TreeNode* node);
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return updateCount_ > 0; }

    TB8TreeNode* GetFirstSelected() const;
    TB8TreeNode* FocusedNode() const;
    void SelectNode(TB8TreeNode* node); // focus and select it alone
    void ClearSelection2();
    bool IsExpanded(TB8TreeNode* node) const;
    void SetExpanded(TB8TreeNode* node, bool value);
    void ScrollIntoView(TB8TreeNode* node);
    TB8TreeNode* GetNodeAt(TPoint clientPoint) const;
    // The node's check state as the user changes it (clicks, space): runs
    // OnChecking and OnChecked. Radio nodes uncheck their radio siblings.
    void ToggleCheck(TB8TreeNode* node);
    void SetCheckState(TB8TreeNode* node, bool checked);

    bool IsEditing() const { return editing_ != nullptr; }
    bool EditNode(TB8TreeNode* node);
    void EndEditNode();
    void CancelEditNode();

    // The node's caption and its grey info text when the row cannot show
    // them whole at the tree's present width (its tooltip then), else empty.
    std::string CutOffText(TB8TreeNode* node) const;

    // Full tree order over made nodes only (used by finds); makes none.
    TB8TreeNode* NextMade(TB8TreeNode* node) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void commitData(QWidget* editor) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class TB8TreeModel;
    friend class TB8TreeDelegate;
    TB8DropMode DropModeAt(QPoint pos, TB8TreeNode* target) const;
    void NotifyChange();

    std::unique_ptr<TB8TreeModel> model_;
    int nodeHeight_ = 18;
    int updateCount_ = 0;
    TB8TreeNode* editing_ = nullptr;
    bool committed_ = false;
    TB8TreeNode* dragSource_ = nullptr;
};
