#pragma once
// The tree of the My Data page: the user's drawings, icons, GPS data,
// linked files and served layers. Layers are shown and hidden with check
// boxes; objects are selected for editing, renamed (texts), deleted and
// dragged within their layer or into another layer of the same class.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/sidebar/pages/B8VTVManagerUserDataBase.h"

class QAction;
class TQCItem;
class TB8RegisteredProc;

// The roots, in order.
enum : int { udrUserObjects = 0, udrUserIcons, udrGps, udrLinks, udrDataServers, udrCount };

// Moving one object into another block, in a caller's buffer: the new block
// holds the target's objects 1 .. to - 1, the moved object (its entry and
// its data given separately), then the target's objects to .. count, with
// data offsets as running sums and bounds recomputed. The buffer grows (to
// the new size + 1000 bytes) only when it is too small. A null target is an
// empty one. False, with nothing built, when `to` is outside 1 .. count + 1
// or the count would pass 65535. Size is the new block's size.
bool BuildBlockWithObject(const uint8_t* target, const uint8_t* movedEntry, const uint8_t* movedData, int32_t to,
                          std::vector<uint8_t>& buffer, uint32_t& size);

class TB8VTVManagerUserData : public TB8VTVManagerUserDataBase {
public:
    explicit TB8VTVManagerUserData(TB8Treeview* tree);
    ~TB8VTVManagerUserData() override;

    // Where the roots come from (the data manager's when unset).
    std::function<TQCItem*(int root)> RootSource;
    // The action table's command of an id (the installed table's when unset).
    std::function<QAction*(const std::string& id)> ActionById;

    // The base set-up, then the two refresh subscriptions.
    void AttachTree();

    const std::vector<uint8_t>& MoveBuffer() const { return moveBuffer_; }
    uint32_t MoveBufferSize() const { return static_cast<uint32_t>(moveBuffer_.size()); }

    // Moves object `from` of `source` to position `to` (1-based) of
    // `target`, converting it into the target's projection first; answers
    // whether a block changed. The tree is not touched.
    bool MoveObject(TQCBaseMO* source, int32_t from, TQCBaseMO* target, int32_t to);

    void ShowNodeRect(const TRect& rect, int value) override;
    void InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    int GetRootNodeCount() override { return udrCount; }
    void InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked) override;
    void GetNodeInfoText(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text) override;
    bool CanEditNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    bool CanDeleteNode(TB8VTVNodeData& data) override;
    bool CanDragNode(TB8VTVNodeData& data) override;
    void SetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, const std::string& text) override;
    void SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data) override;
    bool DeleteNode(TB8TreeNode* node, TB8VTVNodeData& data) override;
    bool CanDropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode) override;
    bool DropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode, TQCItem*& movedItem) override;
    bool BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data) override;

private:
    void ClearTreeSelection();
    void Tell(const std::string& text);
    bool Ask(const std::string& text);
    void AddById(TB8VTVActionList& list, const char* id);
    // The layer's own item commands ("Import Map Data", "Export Map Data"),
    // in menus only; they act on the layer the menu was built for, or on
    // nothing when it went in the meantime.
    void AddItemCommands(TB8VTVActionList& list, TQCItem* item);
    void RunItemCommand(int index);

    std::vector<uint8_t> moveBuffer_;
    std::vector<uint8_t> convertBuffer_;
    bool selecting_ = false;
    std::unique_ptr<TB8RegisteredProc> itemCommandTarget_;
};
