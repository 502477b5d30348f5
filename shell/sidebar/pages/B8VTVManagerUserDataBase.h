#pragma once
// A tree manager that shows the map objects of a collection as nodes of
// their own: under a collection without child items, one node per object of
// its block, made only once the collection is expanded. An object node's
// item is the collection; its index + 1 is the object's number in the block.
// Shared by the My Data tree and the online-map tree.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"
#include "shell/sidebar/B8VTVManagerBase.h"

class TQCBaseMO;

// Images of object nodes per kind.
enum : int {
    uiShapeObject = 117,
    uiLineObject = 118,
    uiPointsObject = 119,
    uiIconObject = 120,
    uiSizeableText = 121,
    uiFixedText = 122,
};

class TB8VTVManagerUserDataBase : public TB8VTVManagerBase {
public:
    using TB8VTVManagerBase::TB8VTVManagerBase;

    // Shows a world rectangle found for a node; nothing here.
    virtual void ShowNodeRect(const TRect& rect, int value) {}
    // Finds the rectangle of an object, a collection, a user folder or GPS
    // data (converted into the render projection), widens it to at least
    // 1000 x 1000 native units and hands it to ShowNodeRect. True when the
    // node is one of those kinds, whether or not a rectangle was found.
    bool ZoomToNode(TB8TreeNode* node, TB8VTVNodeData& data, int value);

    void InitExtraNode(TB8TreeNode* node, TB8VTVNodeData& parentData, TB8VTVNodeData& data) override;
    int GetNodeChildCount(TB8VTVNodeData& data) override;
    void GetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text) override;
    void GetNodeInfoText(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text) override;
    int GetNodeImageIndex(TB8TreeNode* node, TB8VTVNodeData& data) override;
    void NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data) override;
    int GetSelectionValue(TB8TreeNode* node) override;

protected:
    // The item as a map-object collection, or none. Every object node of a
    // layer asks this of the same item: the answer is kept per item class.
    TQCBaseMO* AsCollection(TQCItem* item);

private:
    const void* lastClass_ = nullptr;
    bool lastIsCollection_ = false;
};

// The projection maps are drawn in; 0 (unknown) without a projection
// controller.
uint8_t CurrentRenderProjection();
// The projection a collection's block is stored in: its own for styled
// collections (0 when it has none yet), NZTM for plain ones.
uint8_t CollectionProjection(TQCBaseMO* collection);
// A world rectangle from one projection into another; the empty rectangle
// when the conversion fails. Unchanged between equal codes.
TRect ConvertWorldRect(const TRect& rect, int from, int to);
// The rectangle a node zooms to: at least min x min around the centre of
// the found one, 1.2 times its size otherwise (y up).
TRect ZoomRectAround(const TRect& rect, int32_t minSize);
