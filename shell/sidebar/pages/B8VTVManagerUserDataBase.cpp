/*
 * Shows the objects stored in a collection's block as tree nodes and answers caption, info, image
 * and zoom requests for them. An object node keeps only its parent's collection and the
 * nfMapObject flag, so those requests look its object up in the block again by the node's index.
 * Caption, info and image requests for other nodes go on to TB8VTVManagerBase. Zooming collects
 * bounds in the render projection, with kEmptyRect standing for nothing found, and hands a widened
 * rectangle to ShowNodeRect.
 */
#include "shell/sidebar/pages/B8VTVManagerUserDataBase.h"

#include <cmath>

#include "display/view/B8ControlerEditing.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"

namespace {

// The block of an object node's collection and the object's number, when
// the block holds it.
const uint8_t* ObjectOf(const TB8TreeNode* node, const TB8VTVNodeData& data, int32_t& number)
{
    // Nodes count from 0 and block objects from 1, so the node at index 2 stands for object 3. A
    // null node gives 0, which the range check below rejects.
    number = node ? node->Index + 1 : 0;
    auto* collection = dynamic_cast<TQCBaseMO*>(data.Item);
    const uint8_t* block = collection ? collection->GetBlock() : nullptr;
    // A node whose number has passed the block's object count gets null here instead of reading an
    // entry that is not there.
    if (!block || collection->GetObjectCount() < number || number < 1)
        return nullptr;
    return block;
}

// The union of the objects' bounds of a collection, each converted into the
// render projection.
TRect CollectionRect(TQCBaseMO* collection, uint8_t to)
{
    TRect r = kEmptyRect;
    const uint8_t* block = collection->GetBlock();
    const int32_t count = collection->GetObjectCount();
    if (!block || count < 1)
        return r;
    const uint8_t from = CollectionProjection(collection);
    // An object whose bounds cannot be converted contributes kEmptyRect, the same value the union
    // starts from.
    for (int32_t i = 1; i <= count; ++i)
        r = UnionWorldRects(r, ConvertWorldRect(GetMapObjectBounds(GetMapObjectEntry(block, i)), from, to));
    return r;
}

TRect GatherRect(TQCItem* item, uint8_t to)
{
    TRect r = kEmptyRect;
    if (auto* collection = dynamic_cast<TQCBaseMO*>(item))
        r = CollectionRect(collection, to);
    if (auto* gps = dynamic_cast<TB8GpsQMOProxy*>(item))
        r = gps->GetBounds();
    // The recursion takes in nested folders, and a collection that has child items adds their
    // bounds to those of its own objects.
    if (TQC* container = AsContainer(item))
        for (int i = 0; i < container->GetChildCount(); ++i)
            r = UnionWorldRects(r, GatherRect(container->GetChild(i), to));
    return r;
}

} // namespace

uint8_t CurrentRenderProjection()
{
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    return c ? c->CurrentProjection : 0;
}

uint8_t CollectionProjection(TQCBaseMO* collection)
{
    if (auto* proxy = dynamic_cast<TQMOProxyBase*>(collection))
        return proxy->GetProjection();
    return mpNZTM;
}

TRect ConvertWorldRect(const TRect& rect, int from, int to)
{
    if (rect == kEmptyRect)
        return kEmptyRect;
    // Equal codes are tested before the controller and the zero codes, so a rectangle passes
    // through unchanged even from 0 to 0 or without a controller.
    if (from == to)
        return rect;
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    TRect result = kEmptyRect;
    // ConvertRect reports success as 0. After another answer the result is dropped, whatever was
    // written into it.
    if (!c || from == 0 || to == 0 || c->ConvertRect(from, to, result, rect) != 0)
        return kEmptyRect;
    return result;
}

TRect ZoomRectAround(const TRect& rect, int32_t minSize)
{
    // With minSize 1000 a width of 2000 becomes 2400, while a width of 500 gives 600 and is raised
    // to 1000. Width and height are limited separately.
    const int32_t w = std::max<int32_t>(minSize, static_cast<int32_t>(std::nearbyint(WorldRectWidth(rect) * 1.2)));
    const int32_t h = std::max<int32_t>(minSize, static_cast<int32_t>(std::nearbyint(WorldRectHeight(rect) * 1.2)));
    const TPoint c = WorldRectCenter(rect);
    TRect r;
    r.Left = c.X - w / 2;
    // The far edge is taken from the near one, not from the centre, so that halving an odd size
    // loses nothing: centre 0 and w 1001 give Left -500 and Right 501.
    r.Right = r.Left + w;
    r.Top = c.Y + h / 2;
    r.Bottom = r.Top - h;
    return r;
}

TQCBaseMO* TB8VTVManagerUserDataBase::AsCollection(TQCItem* item)
{
    if (!item)
        return nullptr;
    // The address of the class record is the cache key, so a run of items of one class needs a
    // single dynamic_cast. This holds as long as C++ types sharing a record agree on whether they
    // derive from TQCBaseMO; the static_cast below relies on it.
    const void* cls = &item->ClassType();
    if (cls != lastClass_) {
        lastIsCollection_ = dynamic_cast<TQCBaseMO*>(item) != nullptr;
        lastClass_ = cls;
    }
    return lastIsCollection_ ? static_cast<TQCBaseMO*>(item) : nullptr;
}

void TB8VTVManagerUserDataBase::InitExtraNode(TB8TreeNode* node, TB8VTVNodeData& parentData, TB8VTVNodeData& data)
{
    if (AsCollection(parentData.Item)) {
        data.Item = parentData.Item;
        // The flags are replaced, not added to, so an object node carries nfMapObject alone and
        // not nfItem.
        data.Flags = nfMapObject;
        return;
    }
    TB8VTVManagerBase::InitExtraNode(node, parentData, data);
}

int TB8VTVManagerUserDataBase::GetNodeChildCount(TB8VTVNodeData& data)
{
    // Object nodes exist only under layers without child items.
    if (data.Flags & nfMapObject)
        return 0;
    if (auto* collection = AsCollection(data.Item)) {
        // Child items take precedence: a collection with 2 child items and 50 objects gets 2
        // nodes, and its objects are not listed.
        if (collection->GetChildCount() > 0)
            return collection->GetChildCount();
        return (data.Flags & nfMapObject) ? 0 : collection->GetObjectCount();
    }
    return TB8VTVManagerBase::GetNodeChildCount(data);
}

void TB8VTVManagerUserDataBase::GetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text)
{
    if (!(data.Flags & nfMapObject)) {
        TB8VTVManagerBase::GetNodeCaption(node, data, text);
        return;
    }
    text.clear();
    int32_t n = 0;
    const uint8_t* block = ObjectOf(node, data, n);
    if (!block)
        return;
    // Drawn kinds show their point count and texts show their own text. Other kinds keep the text
    // cleared above.
    switch (GetMapObjectKind(block, n)) {
    case mokPolygon:
    case mokPolyline:
    case mokPolypoint: {
        const int32_t points = GetMapObjectPointCount(block, n, 0);
        // A new object of the edit target takes its points from the editor
        // only when the drawing ends: until then it is being drawn, not
        // an object of no points.
        const TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
        // With TargetIndex 4, an object 3 without points still reads "0 point(s)". With
        // TargetIndex 0, an object without points in the target layer counts as being drawn
        // whatever its number.
        if (points == 0 && editing && editing->Target && editing->Target == dynamic_cast<TQCBaseMO*>(data.Item) &&
            (editing->TargetIndex == n || editing->TargetIndex == 0)) {
            text = "(being drawn)";
            break;
        }
        text = std::to_string(points) + " point(s)";
        break;
    }
    case mokTextPoint:
    case mokStretchedText:
        text = GetMapObjectText(block, n);
        break;
    default:
        break;
    }
}

void TB8VTVManagerUserDataBase::GetNodeInfoText(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text)
{
    if (!(data.Flags & nfMapObject)) {
        TB8VTVManagerBase::GetNodeInfoText(node, data, text);
        return;
    }
    text.clear();
    int32_t n = 0;
    const uint8_t* block = ObjectOf(node, data, n);
    if (!block)
        return;
    const uint8_t kind = GetMapObjectKind(block, n);
    switch (kind) {
    case mokPolygon: text = "Shape"; break;
    case mokPolyline: text = "Line"; break;
    case mokPolypoint: text = "Points"; break;
    case mokTextPoint:
        // Icons and fixed texts share the kind mokTextPoint, and only the object's entry tells
        // them apart. GetNodeImageIndex makes the same distinction.
        text = MapObjectHasIcon(GetMapObjectEntry(block, n)) ? "Icon" : "Fixed Text";
        break;
    case mokStretchedText: text = "Sizeable Text"; break;
    default: text = GetMapObjectKindName(kind); break;
    }
}

int TB8VTVManagerUserDataBase::GetNodeImageIndex(TB8TreeNode* node, TB8VTVNodeData& data)
{
    if (!(data.Flags & nfMapObject))
        return TB8VTVManagerBase::GetNodeImageIndex(node, data);
    int32_t n = 0;
    const uint8_t* block = ObjectOf(node, data, n);
    if (!block)
        return uiFixedText;
    switch (GetMapObjectKind(block, n)) {
    case mokPolygon: return uiShapeObject;
    case mokPolyline: return uiLineObject;
    case mokPolypoint: return uiPointsObject;
    case mokTextPoint: return MapObjectHasIcon(GetMapObjectEntry(block, n)) ? uiIconObject : uiFixedText;
    case mokStretchedText: return uiSizeableText;
    default: return uiFixedText;
    }
}

void TB8VTVManagerUserDataBase::NodeDblClicked(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // ZoomToNode also answers true when it found no rectangle, so the base double-click is left
    // for nodes of other kinds.
    if (!ZoomToNode(node, data, 0))
        TB8VTVManagerBase::NodeDblClicked(node, data);
}

int TB8VTVManagerUserDataBase::GetSelectionValue(TB8TreeNode* node)
{
    // Object numbers start at 1, so -1 cannot be mistaken for one.
    return node && (node->Data.Flags & nfMapObject) ? node->Index + 1 : -1;
}

bool TB8VTVManagerUserDataBase::ZoomToNode(TB8TreeNode* node, TB8VTVNodeData& data, int value)
{
    TRect rect = kEmptyRect;
    const uint8_t to = CurrentRenderProjection();
    if (data.Flags & nfMapObject) {
        int32_t n = 0;
        const uint8_t* block = ObjectOf(node, data, n);
        if (block) {
            // The static_cast holds because ObjectOf returns a block only after its own
            // dynamic_cast of the same item succeeded.
            rect = ConvertWorldRect(GetMapObjectBounds(GetMapObjectEntry(block, n)),
                                    CollectionProjection(static_cast<TQCBaseMO*>(data.Item)), to);
            if (rect != kEmptyRect && GetMapObjectKind(block, n) == mokStretchedText) {
                // The stored bounds of a sizeable text are its anchor cell:
                // widen them to take in the text.
                const int32_t h = WorldRectHeight(rect);
                // The left edge is saved because rect.Left changes before Right is worked out from
                // it. A cell 40 high with its left at 100 becomes 20 to 180 wide and 20 higher,
                // with Bottom kept.
                const int32_t left = rect.Left;
                rect.Top += h / 2;
                rect.Left = left - 2 * h;
                rect.Right = left + 2 * h;
            }
        }
    } else if ((data.Flags & nfItem) &&
               (dynamic_cast<TQCBaseMO*>(data.Item) || dynamic_cast<TB8UserQMOFolder*>(data.Item) ||
                dynamic_cast<TB8GpsQMOProxy*>(data.Item) || dynamic_cast<TB8GpsQMOProxyFolder*>(data.Item))) {
        rect = GatherRect(data.Item, to);
    } else {
        return false;
    }
    if (rect != kEmptyRect)
        ShowNodeRect(ZoomRectAround(rect, 1000), value);
    return true;
}
