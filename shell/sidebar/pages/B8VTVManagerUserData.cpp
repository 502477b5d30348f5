/*
 * Fills the user data tree of the sidebar with its roots and check boxes, and answers for each row
 * what may be renamed, dragged, deleted or offered as a command. A row is either an item or a
 * single map object; an object row carries its collection in Item and its zero-based place in
 * node->Index, while the map data functions count from 1. Selecting a row makes its collection or
 * object the target of the editing controller, on which renaming and deleting an object then work.
 * Dropping an object ends that edit and runs through MoveObject, which reorders one block or
 * builds a new block for the target before the source loses the object. The selection is cleared
 * when the projection changes, except while selecting itself causes the change.
 */
#include "shell/sidebar/pages/B8VTVManagerUserData.h"

#include <cstring>
#include <exception>

#include "display/view/B8ControlerEditing.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "shell/sidebar/pages/B8SidebarPageLayout.h"
#include "shell/sidebar/B8TypesVTV.h"

namespace {

// Extra bytes added whenever a work buffer has to grow, so that a slightly larger block next time
// fits without another allocation.
constexpr uint32_t kMoveBufferSpare = 1000;
constexpr TB8ProcKinds kObjectCommands = 1 << 1;

// The stored length can be negative, and its size in bytes is then the absolute value: -40 counts
// as 40 bytes. It is widened to 64 bits first because the smallest 32-bit value has no positive
// counterpart in 32 bits.
uint32_t AbsDataLength(const uint8_t* entry)
{
    const int64_t length = GetMapObjectDataLength(entry);
    return static_cast<uint32_t>(length < 0 ? -length : length);
}

// True for a tree hanging directly under the link root. Such a root can be removed by the user,
// which CanDeleteNode and BuildActions allow for no other root.
bool IsLinkedTree(TQCItem* item)
{
    return item && dynamic_cast<TB8LinkQMORoot*>(item->GetParent());
}

// Compares the class descriptors by address, so an item of a derived class does not match, unlike
// with dynamic_cast.
bool ExactClass(TQCItem* item, const TQCItemClass& cls) { return item && &item->ClassType() == &cls; }

// Translates the tree's own root order into the data manager's root numbers. An unknown root gives
// -1, which InitRootNode turns into a row without an item.
int RootIndexOf(int root)
{
    switch (root) {
    case udrUserObjects: return drUserObjects;
    case udrUserIcons: return drUserIcons;
    case udrGps: return drGps;
    case udrLinks: return drLinks;
    case udrDataServers: return drDataServers;
    default: return -1;
    }
}

} // namespace

// Writes into buffer a complete copy of target with the moved object inserted as number to,
// counted from 1; a null target counts as empty. The sources are read while the buffer is written
// and the buffer may be reallocated, so none of them may lie inside it. When it returns false,
// buffer and size are unchanged.
bool BuildBlockWithObject(const uint8_t* target, const uint8_t* movedEntry, const uint8_t* movedData, int32_t to,
                          std::vector<uint8_t>& buffer, uint32_t& size)
{
    const int32_t count = target ? GetMapObjectCount(target) : 0;
    // Position count + 1 appends: with 3 objects, 1 to 4 are valid. The new total must also stay
    // within the limit of objects in a block.
    if (to < 1 || to > count + 1 || count + 1 > static_cast<int32_t>(MaxMapObjectCount))
        return false;
    const uint32_t movedLength = AbsDataLength(movedEntry);
    // One walk over the target's index: whether its data follow each other
    // in index order from the start of the data area to its end, with
    // nothing shared or left between, and the union of its bounds.
    const TMapDataLayoutCheck layout =
        target ? CheckMapDataLayout(target, 1, 0) : TMapDataLayoutCheck{.LaidOut = true};
    // The run copy below reads straight from the start of the data area and trusts the stored
    // offsets, so the first object must also begin at offset 0.
    const bool contiguous =
        !target || count == 0 || (layout.LaidOut && GetMapObjectDataOffset(GetMapObjectEntry(target, 1)) == 0);
    uint64_t dataLength = movedLength;
    // With gapless data, the data size is simply what remains of the block after its header and
    // index entries, and no walk is needed. Otherwise the lengths are added up one by one, because
    // gaps or shared data make the block size useless for this.
    if (contiguous)
        dataLength += target ? GetMapDataBlockSize(target) - MapDataHeaderSize - uint64_t(MapObjectEntrySize) * count : 0;
    else
        for (int32_t i = 1; i <= count; ++i)
            dataLength += AbsDataLength(GetMapObjectEntry(target, i));
    const uint64_t total = MapDataHeaderSize + uint64_t(MapObjectEntrySize) * (count + 1) + dataLength;
    // The sum is kept in 64 bits until here. Including the spare bytes in the test also keeps the
    // 32-bit addition in the resize below from wrapping round.
    if (total + kMoveBufferSpare > UINT32_MAX)
        return false;
    size = static_cast<uint32_t>(total);
    // The buffer only grows, so it can be longer than the block; callers must go by size and not
    // by buffer.size().
    if (buffer.size() < size)
        buffer.resize(size + kMoveBufferSpare);
    uint8_t* b = buffer.data();
    // The bounds start out empty and are filled in at the end, once the entries are in place.
    InitMapDataBlock(b, size, kEmptyRect, count + 1, 0);
    uint8_t* entry = b + MapDataHeaderSize;
    uint8_t* data = entry + size_t(MapObjectEntrySize) * (count + 1);
    if (contiguous) {
        // Entries and data of the objects before and after the new one move
        // in runs; only the later offsets change, by the moved data's length.
        const uint32_t before = to <= count ? GetMapObjectDataOffset(GetMapObjectEntry(target, to))
                                            : static_cast<uint32_t>(dataLength - movedLength);
        // Example: data lengths 10, 20 and 30, and 5 bytes inserted as object 2. Then before is 10
        // and after is 50; the new object gets offset 10, and the old objects 2 and 3 go from
        // offsets 10 and 30 to 15 and 35.
        const uint32_t after = static_cast<uint32_t>(dataLength - movedLength) - before;
        if (to > 1) {
            std::memcpy(entry, GetMapObjectEntry(target, 1), size_t(MapObjectEntrySize) * (to - 1));
            std::memcpy(data, GetMapDataArea(target), before);
        }
        uint8_t* moved = entry + size_t(MapObjectEntrySize) * (to - 1);
        std::memcpy(moved, movedEntry, MapObjectEntrySize);
        // The field at byte 24 of an entry is the offset of its data within the data area. The
        // copied entry still holds the offset from its old block, so it must be replaced.
        WriteBlockUInt32(moved + 24, before);
        if (movedLength)
            std::memcpy(data + before, movedData, movedLength);
        if (to <= count) {
            uint8_t* tail = moved + MapObjectEntrySize;
            std::memcpy(tail, GetMapObjectEntry(target, to), size_t(MapObjectEntrySize) * (count - to + 1));
            for (int32_t i = to; i <= count; ++i, tail += MapObjectEntrySize)
                WriteBlockUInt32(tail + 24, ReadBlockUInt32(tail + 24) + movedLength);
            std::memcpy(data + before + movedLength, GetMapDataArea(target) + before, after);
        }
    } else {
        // Repacks object by object: each entry gets the running offset, so gaps vanish and data
        // that were shared are written out once per object. The new block is therefore gapless
        // whatever the old one looked like.
        uint32_t offset = 0;
        auto put = [&](const uint8_t* sourceEntry, const uint8_t* sourceData) {
            const uint32_t length = AbsDataLength(sourceEntry);
            std::memcpy(entry, sourceEntry, MapObjectEntrySize);
            WriteBlockUInt32(entry + 24, offset);
            if (length)
                std::memcpy(data + offset, sourceData, length);
            entry += MapObjectEntrySize;
            offset += length;
        };
        for (int32_t i = 1; i < to; ++i)
            put(GetMapObjectEntry(target, i), GetMapObjectData(target, i));
        put(movedEntry, movedData);
        for (int32_t i = to; i <= count; ++i)
            put(GetMapObjectEntry(target, i), GetMapObjectData(target, i));
    }
    // The layout walk has already joined the bounds of the target's objects, so adding the new
    // object's is enough. Without a valid layout that union cannot be relied on, and the bounds
    // are worked out from the finished block.
    if (layout.LaidOut)
        WriteBlockRect(b + 8, UnionWorldRects(layout.OtherBounds, GetMapObjectBounds(movedEntry)));
    else
        UpdateMapDataBlockBounds(b);
    return true;
}

TB8VTVManagerUserData::TB8VTVManagerUserData(TB8Treeview* tree) : TB8VTVManagerUserDataBase(tree)
{
    // The tree never expands a node for being focused: nothing to switch off.
}

TB8VTVManagerUserData::~TB8VTVManagerUserData()
{
    // The handlers added in AttachTree capture this, so they must be gone before the object is.
    // The bus is only looked up, not created, since it may no longer exist at this point.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
}

void TB8VTVManagerUserData::AttachTree()
{
    TB8VTVManagerBase::AttachTree();
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddNotifyHandler(this, {msgUserDataTreeRefresh}, [this](void*) { ClearTreeSelection(); });
    bus->AddIntHandler(this, {msgProjectionChanging}, [this](void*, int32_t) {
        // A switch made by selecting (a collection edited in NZTM only)
        // keeps that selection.
        if (!selecting_)
            ClearTreeSelection();
    });
}

void TB8VTVManagerUserData::ClearTreeSelection()
{
    if (Tree())
        Tree()->ClearSelection2();
}

void TB8VTVManagerUserData::Tell(const std::string& text)
{
    if (TQDialogService* dialogs = DialogsOf(*this))
        dialogs->MessageBox(text, TQMsgKind::Information, TQMsgButtons::OK);
}

// Adds the layer's own commands, to popup menus only. The menu entries hold just the command
// index; the layer is kept in itemCommandTarget_, a single slot that each new menu overwrites, so
// a command acts on the layer of the menu built last.
void TB8VTVManagerUserData::AddItemCommands(TB8VTVActionList& list, TQCItem* item)
{
    auto* layer = dynamic_cast<TQCBaseMO*>(item);
    if (!layer || list.Purpose != TB8VTVActionList::puPopupMenu)
        return;
    if (!itemCommandTarget_)
        itemCommandTarget_ = std::make_unique<TB8RegisteredProc>(this, std::string(), nullptr, 0);
    itemCommandTarget_->SetItem(item);
    for (int i = 0; i < layer->GetActionCount(); ++i)
        list.AddProc(layer->GetActionCaption(i), i, [this, i](QAction*) { RunItemCommand(i); });
}

void TB8VTVManagerUserData::RunItemCommand(int index)
{
    // The layer is fetched and tested again when the command runs, not when the menu was built.
    // Nothing happens when it is gone or no dialog service is there to pass on.
    auto* layer = itemCommandTarget_ ? dynamic_cast<TQCBaseMO*>(itemCommandTarget_->Item()) : nullptr;
    TQDialogService* dialogs = DialogsOf(*this);
    if (!layer || !dialogs)
        return;
    // A failing command is reported to the user instead of unwinding through the menu code that
    // called it.
    try {
        layer->ExecuteAction(index, *dialogs);
    } catch (const std::exception& e) {
        dialogs->MessageBox(e.what(), TQMsgKind::Error, TQMsgButtons::OK);
    }
}

// Without a dialog service nobody can agree, so the answer is no and DeleteNode leaves the object
// alone.
bool TB8VTVManagerUserData::Ask(const std::string& text)
{
    TQDialogService* dialogs = DialogsOf(*this);
    return dialogs && dialogs->MessageBox(text, TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes;
}

void TB8VTVManagerUserData::ShowNodeRect(const TRect& rect, int value)
{
    TB8ControlerMsg::Instance()->PostRect(this, rect, 0, {msgMapSetView});
}

void TB8VTVManagerUserData::InitRootNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // A given RootSource replaces the data manager entirely and receives the tree's root index
    // untranslated.
    if (RootSource) {
        data.Item = RootSource(node->Index);
        return;
    }
    TQCAbsManager* manager = TQCAbsManager::AccessInstance(0);
    const int index = RootIndexOf(node->Index);
    data.Item = manager && index >= 0 ? manager->GetRoot(index) : nullptr;
}

// ---------------------------------------------------------------- checks

void TB8VTVManagerUserData::InitChildNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // The box mirrors the item's own state: layers tell whether they are shown, folders whether
    // their subitems are. NodeChecked must test the same types and set the matching flag, or a
    // tick would not survive the next initialisation of the row.
    TQCItem* item = data.Item;
    bool shown = false;
    if (auto* proxy = dynamic_cast<TQMOProxyBase*>(item))
        shown = proxy->GetShow();
    else if (auto* folder = dynamic_cast<TB8UserQMOFolder*>(item))
        shown = folder->GetShowSubitems();
    else if (auto* icons = dynamic_cast<TB8UserIconFolder*>(item))
        shown = icons->GetShowSubitems();
    else if (auto* gps = dynamic_cast<TB8GpsQMOProxy*>(item))
        shown = gps->GetShow();
    else if (auto* gpsFolder = dynamic_cast<TB8GpsQMOProxyFolder*>(item))
        shown = gpsFolder->GetShowSubitems();
    else {
        TB8VTVManagerUserDataBase::InitChildNode(node, data);
        return;
    }
    node->CheckType = ctCheckBox;
    node->Checked = shown;
}

void TB8VTVManagerUserData::NodeChecked(TB8TreeNode* node, TB8VTVNodeData& data, bool checked)
{
    // An object row also has its collection in Item. Without the flag test, a tick on such a row
    // would switch the whole layer.
    TQCItem* item = (data.Flags & nfItem) ? data.Item : nullptr;
    if (auto* proxy = dynamic_cast<TQMOProxyBase*>(item))
        proxy->SetShow(checked);
    else if (auto* folder = dynamic_cast<TB8UserQMOFolder*>(item))
        folder->SetShowSubitems(checked);
    else if (auto* icons = dynamic_cast<TB8UserIconFolder*>(item))
        icons->SetShowSubitems(checked);
    else if (auto* gps = dynamic_cast<TB8GpsQMOProxy*>(item))
        gps->SetShow(checked);
    else if (auto* gpsFolder = dynamic_cast<TB8GpsQMOProxyFolder*>(item))
        gpsFolder->SetShowSubitems(checked);
    else
        TB8VTVManagerUserDataBase::NodeChecked(node, data, checked);
}

// ---------------------------------------------------------------- per-item answers

void TB8VTVManagerUserData::GetNodeInfoText(TB8TreeNode* node, TB8VTVNodeData& data, std::string& text)
{
    // The count belongs to the GPS layer as a whole, so it is given on item rows only.
    if ((data.Flags & nfItem))
        if (auto* gps = dynamic_cast<TB8GpsQMOProxy*>(data.Item)) {
            text = std::to_string(gps->GetPointCount()) + " point(s)";
            return;
        }
    TB8VTVManagerUserDataBase::GetNodeInfoText(node, data, text);
}

bool TB8VTVManagerUserData::CanEditNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // Only objects that carry text have a caption to change. The number is checked against the
    // collection first, because the row may outlast the object it stands for.
    if (data.Flags & nfMapObject) {
        auto* collection = dynamic_cast<TQCBaseMO*>(data.Item);
        const int32_t n = node->Index + 1;
        if (!collection || !collection->GetBlock() || collection->GetObjectCount() < n)
            return false;
        const uint8_t kind = GetMapObjectKind(collection->GetBlock(), n);
        return kind == mokTextPoint || kind == mokStretchedText;
    }
    TQCItem* item = data.Item;
    return dynamic_cast<TB8UserQMOFolder*>(item) || dynamic_cast<TQCBaseMO*>(item) ||
           dynamic_cast<TB8UserIconFolder*>(item) || dynamic_cast<TB8GpsQMOProxy*>(item) ||
           dynamic_cast<TB8GpsQMOProxyFolder*>(item);
}

bool TB8VTVManagerUserData::CanDeleteNode(TB8VTVNodeData& data)
{
    if (data.Flags & nfMapObject)
        return true;
    TQCItem* item = data.Item;
    // The two user roots count as deletable only inside a linked tree; the standing roots of the
    // tree stay.
    return dynamic_cast<TB8UserQMOFolder*>(item) || dynamic_cast<TQCBaseMO*>(item) ||
           dynamic_cast<TB8UserIconFolder*>(item) ||
           ((dynamic_cast<TB8UserQMORoot*>(item) || dynamic_cast<TB8UserIconRoot*>(item)) && IsLinkedTree(item)) ||
           dynamic_cast<TB8GpsQMOProxy*>(item) || dynamic_cast<TB8GpsQMOProxyFolder*>(item);
}

bool TB8VTVManagerUserData::CanDragNode(TB8VTVNodeData& data)
{
    if (data.Flags & nfMapObject)
        return true;
    // Narrower than the answers for renaming and deleting: the GPS types named there are not named
    // here, and neither are linked roots.
    TQCItem* item = data.Item;
    return dynamic_cast<TB8UserQMOFolder*>(item) || dynamic_cast<TQCBaseMO*>(item) ||
           dynamic_cast<TB8UserIconFolder*>(item);
}

void TB8VTVManagerUserData::SetNodeCaption(TB8TreeNode* node, TB8VTVNodeData& data, const std::string& text)
{
    if (data.Flags & nfMapObject) {
        // The controller is given no object number and changes the text of its current target, so
        // the row must have been selected before its caption is set.
        TB8ControlerEditing::Instance()->SetCurrentText(text);
        return;
    }
    TB8VTVManagerUserDataBase::SetNodeCaption(node, data, text);
}

// ---------------------------------------------------------------- selection and delete

void TB8VTVManagerUserData::SelectionChanged(TB8TreeNode* node, TB8VTVNodeData* data)
{
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    if (!node || !data) {
        // Not the projection switch of a new edit target: a cleared
        // selection must not switch back a projection the user just chose.
        editing->StartEdit(nullptr, 0, false);
        return;
    }
    auto* collection = dynamic_cast<TQCBaseMO*>(data->Item);
    // Number 0 stands for the collection as a whole; the row with index 4 edits object 5.
    const int32_t number = (data->Flags & nfMapObject) ? node->Index + 1 : 0;
    // Starting the edit may switch the projection, and the handler from AttachTree would then
    // clear the selection being made. The flag has to be reset on the exception path too, or later
    // projection changes would leave the selection standing.
    selecting_ = true;
    try {
        editing->BeginEditInProjection(collection, number);
    } catch (...) {
        selecting_ = false;
        throw;
    }
    selecting_ = false;
    const bool usable = editing->Target && editing->GetBuffer() && GetMapObjectCount(editing->GetBuffer()) > 0;
    if (usable)
        return;
    auto* proxy = dynamic_cast<TQMOProxyBase*>(data->Item);
    const uint8_t* converted = nullptr;
    // The message is for layers that have objects but no data for the projection in use. An empty
    // layer also gives an empty edit buffer, yet there is nothing to switch for, so it stays
    // silent.
    if (proxy && proxy->GetObjectCount() >= 1 && !proxy->GetMapDataIn(CurrentRenderingProjection(), converted))
        Tell("Please switch projections before editing this object.");
}

bool TB8VTVManagerUserData::DeleteNode(TB8TreeNode* node, TB8VTVNodeData& data)
{
    // Items go the base's way; the question and the editing controller below are for single map
    // objects.
    if (!(data.Flags & nfMapObject))
        return TB8VTVManagerUserDataBase::DeleteNode(node, data);
    std::string caption;
    GetNodeCaption(node, data, caption);
    if (!Ask("Are you sure you want to delete \"" + caption + "\""))
        return false;
    TB8ControlerEditing* editing = TB8ControlerEditing::Instance();
    // The object asked about is the one that goes, even when the selection
    // has not made it the edit target.
    auto* collection = dynamic_cast<TQCBaseMO*>(data.Item);
    const int32_t number = node->Index + 1;
    if (collection && (editing->Target != collection || editing->TargetIndex != number))
        editing->StartEdit(collection, number, false);
    return editing->DeleteCurrentObject();
}

// ---------------------------------------------------------------- drag and drop

bool TB8VTVManagerUserData::CanDropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode)
{
    if (!source || !target)
        return false;
    // Objects may only move between collections of exactly the same class. Beside another object
    // the drop must be above or below it; on a collection row it may be on it or below it, which
    // DropNode turns into the last and the first place.
    if (source->Data.Flags & nfMapObject) {
        TQCItem* from = source->Data.Item;
        if (!from || !target->Data.Item || &target->Data.Item->ClassType() != &from->ClassType())
            return false;
        if (target->Data.Flags & nfMapObject)
            return mode == dmAbove || mode == dmBelow;
        return (target->Data.Flags & nfItem) && (mode == dmOnNode || mode == dmBelow);
    }
    // Icon layers cannot be dropped into one another, only placed before or after, and the base
    // must still agree.
    if ((source->Data.Flags & nfItem) && (target->Data.Flags & nfItem) &&
        ExactClass(source->Data.Item, TB8UserIcon::StaticClass()) &&
        ExactClass(target->Data.Item, TB8UserIcon::StaticClass()))
        return (mode == dmAbove || mode == dmBelow) && TB8VTVManagerUserDataBase::CanDropNode(source, target, mode);
    return TB8VTVManagerUserDataBase::CanDropNode(source, target, mode);
}

bool TB8VTVManagerUserData::DropNode(TB8TreeNode* source, TB8TreeNode* target, TB8DropMode mode,
                                     TQCItem*& movedItem)
{
    if (!source || !(source->Data.Flags & nfMapObject))
        return TB8VTVManagerUserDataBase::DropNode(source, target, mode, movedItem);
    auto* from = dynamic_cast<TQCBaseMO*>(source->Data.Item);
    auto* into = target ? dynamic_cast<TQCBaseMO*>(target->Data.Item) : nullptr;
    if (!from || !into)
        return false;
    const int32_t fromNumber = source->Index + 1;
    int32_t to = 1;
    if (target->Data.Flags & nfMapObject) {
        const int32_t c = target->Index;
        // Turns the drop into a number counted from 1. Taking the object out of the same
        // collection moves the later ones up by one, hence the decrement: object 2 dropped below
        // object 5 (index 4) gives 6, then 5. From another collection it stays 6.
        to = mode == dmAbove ? c + 1 : c + 2;
        if (into == from && fromNumber < to)
            --to;
    } else if (target->Data.Flags & nfItem) {
        if (mode == dmBelow)
            to = 1;
        else
            to = into == from ? from->GetObjectCount() : into->GetObjectCount() + 1;
    }
    bool moved = false;
    if (to > 0 && fromNumber > 0) {
        // The edit is ended before the blocks are rewritten, because its target is known by a
        // number that the move can change.
        TB8ControlerEditing::Instance()->EndEdit();
        moved = MoveObject(from, fromNumber, into, to);
    }
    // The row to show is zero-based again, hence to - 1.
    ShowItem(into, siReinitPath, to - 1);
    return moved;
}

// Moves object from of source to place to of target, both counted from 1. Within one collection
// the block is reordered in place; between two, the target's new block is built and assigned
// before the source is touched, so a refusal on the way leaves the object where it was.
bool TB8VTVManagerUserData::MoveObject(TQCBaseMO* source, int32_t from, TQCBaseMO* target, int32_t to)
{
    if (!source || !target || !source->GetBlock() || from < 1 || from > source->GetObjectCount())
        return false;
    if (!source->OwnsMapData()) {
        // A lent block is never written: the collection takes its own copy.
        const uint8_t* lent = source->GetBlock();
        const TQMOBlock copy(lent, lent + GetMapDataBlockSize(lent));
        source->AssignMapData(copy.data(), false);
    }
    // A layer whose objects' data do not follow one another is repacked
    // first; when even that cannot be done the user is told.
    if (!IsMapDataLaidOutFrom(source->GetBlock(), 1) && !source->LayOutMapData()) {
        Tell("The object cannot be moved: the objects of its layer could not be put in order for it.");
        return false;
    }
    if (source == target) {
        uint8_t* block = source->GetBlock();
        const uint32_t size = GetMapDataBlockSize(block);
        // The upper limit is the count here, since no object is added; for another collection
        // below it is the count plus one.
        if (to < 1 || to > source->GetObjectCount())
            return false;
        if (moveBuffer_.size() < size)
            moveBuffer_.resize(size + kMoveBufferSpare);
        if (!MoveMapObject(block, from, to, MoveBufferSize(), moveBuffer_.data()))
            return false;
        source->MapDataChanged();
        source->Notify(source, cfOrder, true);
        return true;
    }
    if (to < 1 || to > target->GetObjectCount() + 1)
        return false;
    // The object's data must be its own run for the source to lose it
    // cleanly; the same walk gives the source's bounds without it.
    const TMapDataLayoutCheck sourceLayout = CheckMapDataLayout(source->GetBlock(), from, from);
    if (!sourceLayout.LaidOut) {
        Tell("The object cannot be moved: the objects of its layer could not be put in order for it.");
        return false;
    }
    // Both pointers lead into the source's block, so that block must not change until the target's
    // new block has been built. After a conversion they lead into convertBuffer_ instead.
    const uint8_t* entry = GetMapObjectEntry(source->GetBlock(), from);
    const uint8_t* data = GetMapObjectData(source->GetBlock(), from);
    // Collections keep their own projection: the object lands in the
    // target's, or stays where it is when it cannot be converted.
    const uint8_t fromProjection = CollectionProjection(source);
    uint8_t toProjection = CollectionProjection(target);
    auto* targetProxy = dynamic_cast<TQMOProxyBase*>(target);
    // An empty layer without a projection (0) takes over that of its first object, so no
    // conversion is needed.
    if (toProjection == 0 && targetProxy && fromProjection != 0 && target->GetObjectCount() == 0) {
        targetProxy->SetProjection(fromProjection, false);
        toProjection = fromProjection;
    }
    if (fromProjection != toProjection) {
        TQControlerMapDataProjection* projections = TQControlerMapDataProjection::AccessInstance(0);
        const uint32_t length = AbsDataLength(entry);
        // The conversion works on whole blocks, so the object is wrapped in a block of its own.
        // Being alone there, its data start at offset 0.
        convertBuffer_.assign(MapDataHeaderSize + MapObjectEntrySize + length, 0);
        InitMapDataBlock(convertBuffer_.data(), static_cast<uint32_t>(convertBuffer_.size()), GetMapObjectBounds(entry),
                         1, 0);
        std::memcpy(convertBuffer_.data() + MapDataHeaderSize, entry, MapObjectEntrySize);
        WriteBlockUInt32(convertBuffer_.data() + MapDataHeaderSize + 24, 0);
        if (length)
            std::memcpy(convertBuffer_.data() + MapDataHeaderSize + MapObjectEntrySize, data, length);
        // Projection 0 means there is nothing to convert from or to. The converted object must
        // also keep its data length; anything else is refused, and the source still has the
        // object.
        if (fromProjection == 0 || toProjection == 0 || !projections ||
            !projections->ReprojectMapData(convertBuffer_, fromProjection, toProjection) ||
            AbsDataLength(GetMapObjectEntry(convertBuffer_.data(), 1)) != length) {
            Tell("The object cannot be converted into the projection of the layer it was dropped on.");
            return false;
        }
        entry = GetMapObjectEntry(convertBuffer_.data(), 1);
        data = GetMapObjectData(convertBuffer_.data(), 1);
    }
    uint32_t size = 0;
    if (!BuildBlockWithObject(target->GetBlock(), entry, data, to, moveBuffer_, size))
        return false;
    target->AssignMapData(moveBuffer_.data(), false);
    target->MapDataChanged();
    if (!DeleteMapObject(source->GetBlock(), from, sourceLayout)) {
        // Cannot happen after the layout check; never leave the object twice.
        return false;
    }
    source->MapDataChanged();
    // Climbs from the target's parent to the nearest folder that also holds the source, so one
    // notification covers both layers. Example: for a target in A/B and a source in A/C, B does
    // not hold the source, so A is notified. Only a target without a parent leads to two separate
    // notifications.
    TQC* common = target->GetParent();
    while (common && common->GetParent() && !source->HasAncestor(common))
        common = common->GetParent();
    if (common)
        common->Notify(common, cfChildRemoved | cfChildAdded, true);
    else {
        target->Notify(target, cfChildRemoved | cfChildAdded, true);
        source->Notify(source, cfChildRemoved | cfChildAdded, true);
    }
    return true;
}

// ---------------------------------------------------------------- commands

void TB8VTVManagerUserData::AddById(TB8VTVActionList& list, const char* id)
{
    // A command that cannot be found is left out of the list without any message, so a misspelt id
    // shows only as a missing entry.
    if (QAction* action = ActionById ? ActionById(id) : TableAction(id))
        list.AddAction(action);
}

// Fills the list for one row and returns whether it offers anything. The first matching type
// decides, so a derived class has to be tested before its base.
bool TB8VTVManagerUserData::BuildActions(TB8VTVActionList& list, TB8TreeNode* node, TB8VTVNodeData* data)
{
    if (!node || !data || !data->Item)
        return false;
    // A null among the ids stands for a separator, which lets each menu be written as one list in
    // display order.
    auto add = [&](std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            if (id)
                AddById(list, id);
            else
                list.AddSeparator();
    };
    const auto sep = nullptr;
    TQCItem* item = data->Item;
    if (data->Flags & nfMapObject) {
        const uint8_t* block = static_cast<TQCBaseMO*>(item)->GetBlock();
        const int32_t n = node->Index + 1;
        // A number beyond the collection's objects gives kind 0, which ends in the default case
        // like any kind not listed.
        const uint8_t kind =
            block && static_cast<TQCBaseMO*>(item)->GetObjectCount() >= n ? GetMapObjectKind(block, n) : 0;
        switch (kind) {
        case mokPolyline: add({"EditChangeToPointsObject", "EditChangeToShapeObject", sep, "EditDeleteLine"}); break;
        case mokPolypoint: add({"EditChangeToLineObject", "EditChangeToShapeObject", sep, "EditDeletePointsLine"}); break;
        case mokTextPoint: add({"EditDeleteIcon"}); break;
        case mokStretchedText: add({"EditDeleteText"}); break;
        default: add({"EditChangeToPointsObject", "EditChangeToLineObject", sep, "EditDeleteShape"}); break;
        }
        list.AddCopyPaste(true, false, true);
        return true;
    }
    const bool linked = IsLinkedTree(item);
    if (dynamic_cast<TB8UserQMORoot*>(item)) {
        add({"UserDataAddFolder", "IconsAddFolder"});
        if (linked)
            add({"UserDataDelete"});
    } else if (dynamic_cast<TB8UserQMOFolder*>(item)) {
        add({"UserDataFolderProperties", sep, "UserDataAddShapeLayer", "UserDataAddTextLayer", sep,
             "UserDataAddFolder", "IconsAddFolder", "UserDataExportFolder", "UserDataImportFolder",
             "LayersExportLayerToSHP", sep, "UserDataSort", sep, "UserDataDeleteFolder"});
        list.AddCopyPaste(true, true, true);
    } else if (dynamic_cast<TB8UserTextQMO*>(item)) {
        add({"EditAddText"});
        if (list.Purpose == TB8VTVActionList::puPopupMenu)
            list.AddSeparator();
        AddItemCommands(list, item);
        add({sep, "UserDataDeleteTextLayer"});
        list.AddCopyPaste(true, true, true);
    } else if (dynamic_cast<TB8UserQMO*>(item)) {
        add({"UserDataEditLayerFields", "EditAddShape", "EditAddLine", "EditAddPointsLine"});
        // These registered commands are for popup menus only, as are those of AddItemCommands,
        // which makes the same test itself.
        if (list.Purpose == TB8VTVActionList::puPopupMenu)
            list.AddRegisteredProcs(kObjectCommands, item, true, false, "");
        add({sep, "LayersImportLayerFromGPX", "LayersExportLayerToGPX", "LayersImportLayerFromSHP",
             "LayersExportLayerToSHP"});
        AddItemCommands(list, item);
        add({sep, "UserDataDeleteShapesLayer"});
        list.AddCopyPaste(true, true, true);
    } else if (dynamic_cast<TB8UserIconRoot*>(item)) {
        add({"IconsAddFolder"});
        if (linked)
            add({"UserDataDelete"});
    } else if (dynamic_cast<TB8UserIconFolder*>(item)) {
        add({"IconsFolderProperties", sep, "IconsAddIconLayer", sep, "IconsAddFolder", "IconsExportFolder",
             "IconsImportFolder", sep, "IconsDeleteFolder", sep, "UserDataSort"});
        list.AddCopyPaste(true, true, true);
    } else if (dynamic_cast<TB8UserIcon*>(item)) {
        add({"IconsLayerProperties", sep, "EditAddIcon", sep, "LayersExportLayerToGPX", "LayersImportLayerFromGPX",
             "IconsImportLayer", sep, "IconsDeleteIconLayer"});
        list.AddCopyPaste(true, true, true);
    } else if (dynamic_cast<TB8LinkQMORoot*>(item)) {
        add({"UserDataLinkMapData", "IconsLinkIcons"});
    } else if (dynamic_cast<TB8DataServerQMOProxy*>(item)) {
        add({"ServersUpdateLayer"});
    } else if (dynamic_cast<TB8DataServerQMORoot*>(item)) {
        add({"ServersProperties", "ServersUpdateAll"});
    } else if (dynamic_cast<TB8GpsQMORoot*>(item)) {
        add({"GpsAddGPSFolder", "GpsAddGPSLayer"});
    } else if (dynamic_cast<TB8GpsQMOProxyFolder*>(item)) {
        add({"GpsAddGPSFolder", "GpsAddGPSLayer", sep, "GpsUpload", "GpsDownload", sep, "GpsImport", "GpsExport",
             sep, "GpsDeleteFolder"});
    } else if (dynamic_cast<TB8GpsQMOProxy*>(item)) {
        add({"GpsLayerProperties", sep, "GpsUpload", sep, "GpsExport", sep, "GpsDeleteLayer"});
        list.AddCopyPaste(true, true, true);
    } else {
        return false;
    }
    return list.Count() > 0;
}
