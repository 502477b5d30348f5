/*
 * Runs one edit session at a time, described by Target, TargetIndex, Modified and
 * BufferProjection. StartEdit closes the session before it, makes the new collection the target
 * and has LoadBuffer copy its block, or one object of it, into Buffer. WriteBack carries a
 * modified buffer the other way, reached through CommitEdit when the session goes on and through
 * EndEdit when it closes. Whole objects are added or removed in the collection's own block, so
 * pending changes are first committed or dropped and the buffer is then reloaded or cleared.
 * Results are announced on the message bus and through the collection's Notify.
 */
#include "display/view/B8ControlerEditing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace {

TB8ControlerEditing* gB8ControlerEditing = nullptr;

constexpr uint32_t kInitialCapacity = 2500;
// Why an edit of a layer was refused (its objects' data could not be put
// one after another).
constexpr const char* kUnpackedMessage = "the objects of the layer could not be put in order for it.";
constexpr TQCChangeFlags kTargetMask = cfDestroying | cfMapObjectContent;

void Post(void* sender, std::initializer_list<int> messages)
{
    // Request 0 does not create the bus, so without one the message is simply dropped.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->Post(sender, TB8MsgSet(messages));
}

void PostItem(void* sender, void* item, int32_t value, int message)
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->PostItem(sender, item, value, TB8MsgSet{message});
}

void InitEmptyBlock(uint8_t* block)
{
    // The total size is the header alone, with no objects, so code that reads the buffer finds a
    // valid block even when nothing is loaded.
    InitMapDataBlock(block, MapDataHeaderSize, kEmptyRect, 0, 0);
}

} // namespace

uint8_t CurrentRenderingProjection()
{
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    return c ? c->CurrentProjection : 0;
}

// ---------------------------------------------------------------- lifecycle

TB8ControlerEditing* TB8ControlerEditing::AccessInstance(int request)
{
    switch (request) {
    case 0: return gB8ControlerEditing;
    case 1:
        if (!gB8ControlerEditing)
            gB8ControlerEditing = new TB8ControlerEditing();
        return gB8ControlerEditing;
    case 2: gB8ControlerEditing = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

// The destructor clears the global pointer, so a later request 1 makes a new instance. Without an
// instance this does nothing.
void TB8ControlerEditing::ReleaseInstance() { delete gB8ControlerEditing; }

TB8ControlerEditing::TB8ControlerEditing()
{
    Buffer.assign(kInitialCapacity, 0);
    // The zeroed bytes need a proper header before anything asks the buffer for its size, count or
    // bounds.
    InitEmptyBlock(Buffer.data());
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddRectHandler(this, {msgMapViewMoving}, [this](void*, const TRect& r, int32_t) { ViewRect = r; });
    // Style changes are bracketed: pending changes go into the collection before one begins, and
    // the buffer is loaded afresh after it ends. The forced restart is needed because target and
    // index are unchanged, which StartEdit would otherwise answer with -1.
    bus->AddNotifyHandler(this, {msgStyleChangeBegin}, [this](void*) { CommitEdit(); });
    bus->AddNotifyHandler(this, {msgStyleChangeEnd}, [this](void*) { RestartEdit(); });
    bus->AddIntHandler(this, {msgProjectionChanging}, [](void*, int32_t) {});
}

TB8ControlerEditing::~TB8ControlerEditing()
{
    // Pending changes are written back first, while the target, the buffer and the bus handlers
    // still exist. The handlers capture this and must be gone before the object is. The buffer is
    // freed last, since EndEdit clears it and would allocate it again if it were already empty.
    EndEdit();
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    ClearBuffer(true);
    if (gB8ControlerEditing == this)
        gB8ControlerEditing = nullptr;
}

void TB8ControlerEditing::SetActive(bool flag)
{
    if (flag == Active)
        return;
    // Committed in both directions, before the flag changes, so no pending change is carried
    // across a switch.
    CommitEdit();
    Active = flag;
    if (GetEditObjectCount() > 0)
        Post(this, {msgMapOverlayChanged});
}

// Counts in the collection, not in the buffer. With a target index the answer is 1 or 0: index 3
// in a collection of 5 gives 1, and gives 0 once the collection has shrunk to 2.
int32_t TB8ControlerEditing::GetEditObjectCount() const
{
    if (!Target)
        return 0;
    const int32_t count = Target->GetObjectCount();
    if (TargetIndex > 0)
        return count >= TargetIndex ? 1 : 0;
    return count;
}

bool TB8ControlerEditing::IsPointObject() const
{
    // The count of 1 also admits a whole collection that holds a single object, because its buffer
    // has that object as entry 1 too.
    const uint8_t* b = GetBuffer();
    return GetEditObjectCount() == 1 && b && GetMapObjectCount(b) >= 1 &&
           IsMapObjectOfKinds(b, 1, MOKindBit(mokPolygon) | MOKindBit(mokPolyline) | MOKindBit(mokPolypoint));
}

int32_t TB8ControlerEditing::GetEditPointCount() const
{
    if (!IsPointObject())
        return 0;
    // A point takes 8 bytes, two 32-bit coordinates, so a data length of 40 means 5 points.
    return static_cast<int32_t>(GetMapObjectAbsLength(GetMapObjectEntry(GetBuffer(), 1)) / 8);
}

bool TB8ControlerEditing::CopyEditPoints(std::vector<TPoint>& points) const
{
    points.clear();
    if (GetEditPointCount() <= 0)
        return false;
    points = GetMapObjectPointList(GetBuffer(), 1);
    return !points.empty();
}

// -------------------------------------------------------------- edit target

void TB8ControlerEditing::Subscribe()
{
    // Target must already be set, and Unsubscribe must name the same method and run before Target
    // is replaced.
    TQObserverManager::Instance()->Subscribe(
        this, Target, TQObserverHandler::Method(this, &TB8ControlerEditing::OnTargetChanged), kTargetMask, false);
}

void TB8ControlerEditing::Unsubscribe()
{
    if (!Target)
        return;
    if (TQObserverManager* m = TQObserverManager::AccessInstance(0))
        m->Unsubscribe(this, Target, TQObserverHandler::Method(this, &TB8ControlerEditing::OnTargetChanged));
}

void TB8ControlerEditing::OnTargetChanged(TQObservedItem* item, TQObservedItem*, TQCChangeFlags flags)
{
    // A target that goes ends the edit without writing back.
    if ((flags & cfDestroying) && item == Target) {
        // The pointer would dangle after this call. Modified may stay set, but both CommitEdit and
        // EndEdit then write nothing, as there is no collection to write to.
        Target = nullptr;
        TargetIndex = 0;
    }
}

// Taking the new target follows a fixed order: end the old edit, drop an empty object it left
// behind, settle the projection, subscribe, load, then announce. A null collection just ends the
// current edit and leaves an empty buffer, with result 1.
int TB8ControlerEditing::StartEdit(TQCBaseMO* collection, int32_t index, bool force)
{
    if (!force && collection == Target && index == TargetIndex)
        return -1;
    // EndEdit resets all of these, so they are saved before it runs.
    const bool wasModified = Modified;
    TQCBaseMO* previous = Target;
    const int32_t previousIndex = TargetIndex;
    const bool same = collection == Target && index == TargetIndex;
    EndEdit();
    // A line or shape left without a point when another object is chosen
    // is not kept; a later object of its collection moves up one place.
    if (previous && !same && IsEmptyPointObject(previous, previousIndex) && previous->OwnsMapData() &&
        previous->LayOutMapData() && DeleteMapObject(previous->GetBlock(), previousIndex)) {
        // Example: object 2 was left empty and object 5 of the same collection is chosen. Deleting
        // 2 makes the wanted object number 4, so the index is lowered before it is used below.
        previous->MapDataChanged();
        if (collection == previous && index > previousIndex)
            --index;
        previous->Notify(previous, cfChildRemoved, true);
    }
    auto* proxy = dynamic_cast<TQMOProxyBase*>(collection);
    // A proxy with no projection yet takes the map's current one before loading.
    if (proxy && proxy->GetProjection() == 0)
        proxy->SetProjection(CurrentRenderingProjection(), false);
    if (collection) {
        Target = collection;
        Subscribe();
        // An index beyond the collection's count falls back to 0, which edits the whole
        // collection.
        TargetIndex = (index > 0 && collection->GetObjectCount() >= index) ? index : 0;
    }
    const int result = LoadBuffer(collection, TargetIndex);
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) {
        bus->PostItem(this, static_cast<TQC*>(Target), TargetIndex, TB8MsgSet{msgEditTargetChanged});
        // If the old edit had changes, the stored map data is now different and must be announced
        // as such; otherwise only the overlay needs redrawing.
        bus->Post(this, TB8MsgSet{wasModified ? msgMapDataChanged : msgMapOverlayChanged});
    }
    if (result == 3 && proxy)
        ShowMessage("Map data can only be edited in " + ProjectionToStr(proxy->GetProjection()) + " projection.");
    return result;
}

int TB8ControlerEditing::BeginEditInProjection(TQCBaseMO* collection, int32_t index)
{
    // Selecting keeps the map's projection: a styled collection's data is
    // had in whichever projection the map shows. Only a collection without
    // a projection of its own, whose objects are NZTM's, is edited in NZTM:
    // the map switches there, and says so.
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    // The switch itself is the last condition, so it is tried only when all the others hold, and
    // the message appears only when it succeeded.
    if (c && c->CurrentProjection != mpNZTM && collection && !dynamic_cast<TQMOProxyBase*>(collection) &&
        collection->GetObjectCount() > 0 && c->SetProjection(mpNZTM))
        ShowMessage("Map data can only be edited in " + ProjectionToStr(mpNZTM) +
                    " projection: the map now renders in " + ProjectionToStr(mpNZTM) + ".");
    return StartEdit(collection, index, false);
}

void TB8ControlerEditing::RestartEdit()
{
    // Ending the old edit inside StartEdit writes back pending changes, so the reload starts from
    // them. The data is then fetched in the projection current at that moment.
    if (Target)
        StartEdit(Target, TargetIndex, true);
}

void TB8ControlerEditing::EndEdit()
{
    // Unsubscribing needs Target, and doing it first keeps the notification sent by WriteBack from
    // coming back to this controller. The buffer may be cleared only after it has been written
    // back.
    Unsubscribe();
    if (Modified && Target)
        WriteBack(Target, TargetIndex);
    ClearBuffer(false);
    Target = nullptr;
    TargetIndex = 0;
    Modified = false;
}

int TB8ControlerEditing::LoadBuffer(TQCBaseMO* collection, int32_t index)
{
    int result = 1;
    // Cleared up front so that each failing result leaves an empty block rather than the previous
    // target's data.
    ClearBuffer(false);
    if (collection) {
        const uint8_t* source = collection->GetBlock();
        uint8_t projection = mpNZTM;
        bool converted = true;
        if (auto* proxy = dynamic_cast<TQMOProxyBase*>(collection)) {
            projection = CurrentRenderingProjection();
            // A proxy supplies its data in the rendering projection and may refuse, which gives
            // result 3. Other collections are taken as they are, as NZTM.
            converted = proxy->GetMapDataIn(projection, source);
        }
        if (source && !converted) {
            result = 3;
        } else if (!source || GetMapDataBlockSize(source) < MapDataHeaderSize || GetMapObjectCount(source) == 0) {
            result = 2;
        } else if (index <= 0 || index > GetMapObjectCount(source)) {
            // Whole collection: the block is copied byte for byte, and the buffer only ever grows
            // to hold it.
            const uint32_t size = GetMapDataBlockSize(source);
            if (size > Buffer.size())
                Buffer.resize(size);
            std::memcpy(Buffer.data(), source, size);
            BufferProjection = projection;
            result = 0;
        } else {
            const uint8_t* entry = GetMapObjectEntry(source, index);
            const uint32_t length = GetMapObjectAbsLength(entry);
            // Example: an object of 3 points has 24 data bytes, so its one-object block takes 32 +
            // 32 + 24 = 88 bytes.
            const uint32_t size = MapDataHeaderSize + MapObjectEntrySize + length;
            if (size > Buffer.size())
                Buffer.resize(size);
            uint8_t* b = Buffer.data();
            InitMapDataBlock(b, size, GetMapObjectBounds(entry), 1, 0);
            std::memcpy(b + MapDataHeaderSize, entry, MapObjectEntrySize);
            // Bytes 24 to 27 of an entry hold its data offset. In the collection other objects'
            // data may come first; here the data starts the area, so the offset must be 0.
            WriteBlockUInt32(b + MapDataHeaderSize + 24, 0);
            if (length)
                std::memcpy(b + MapDataHeaderSize + MapObjectEntrySize, GetMapObjectData(source, index), length);
            BufferProjection = projection;
            result = 0;
        }
    }
    EditBounds = GetMapDataBlockBounds(Buffer.data());
    return result;
}

// Stores the buffer in the collection, either by replacing one object inside its block or by
// replacing the whole block. The early returns leave Modified set, so the change stays pending in
// the buffer.
void TB8ControlerEditing::WriteBack(TQCBaseMO* collection, int32_t index)
{
    if (!collection)
        return;
    auto* proxy = dynamic_cast<TQMOProxyBase*>(collection);
    const uint8_t* buffer = Buffer.data();
    if (index > 0) {
        // The collection is stored in the projection it was edited in. When
        // its data cannot be had there, the buffer's coordinates would land
        // in a block of another projection: write nothing, keep the change.
        if (proxy && proxy->GetBlock() && proxy->GetProjection() != BufferProjection && BufferProjection != 0) {
            const uint8_t* converted = nullptr;
            if (!proxy->GetMapDataIn(BufferProjection, converted) || !converted) {
                ShowMessage("Map data can only be edited in " + ProjectionToStr(proxy->GetProjection()) +
                            " projection.");
                return;
            }
            // Copied first, so that the converted bytes do not depend on anything the collection
            // holds while its data is being replaced.
            const TQMOBlock copy(converted, converted + GetMapDataBlockSize(converted));
            collection->AssignMapData(copy.data(), false);
            proxy->SetProjection(BufferProjection, false);
        }
        if (GetMapObjectCount(buffer) >= 1 && collection->GetObjectCount() >= index) {
            const uint8_t* source = GetMapObjectEntry(buffer, 1);
            const int64_t newLength = GetMapObjectAbsLength(source);
            uint8_t* block = collection->GetBlock();
            const int64_t oldLength = GetMapObjectAbsLength(GetMapObjectEntry(block, index));
            // Example: growing from 3 to 5 points takes the data from 24 to 40 bytes, so diff is
            // 16; removing a point gives -8. It is signed and 64 bits wide so that both directions
            // work in the sums below.
            const int64_t diff = newLength - oldLength;
            // Data of later objects would be overwritten: the block is
            // repacked first, and the user told when even that fails.
            if (!IsMapDataLaidOutFrom(block, index)) {
                if (!collection->LayOutMapData() || !IsMapDataLaidOutFrom(collection->GetBlock(), index)) {
                    ShowMessage("The change could not be stored: " + std::string(kUnpackedMessage));
                    return;
                }
                block = collection->GetBlock();
            }
            // Growing or repacking may move the block, so the entry and area pointers are taken
            // only after this step. The extra 240 bytes spare a reallocation for the next few
            // points.
            const uint32_t size = GetMapDataBlockSize(block);
            // A borrowed block is never written: it becomes an owned copy.
            if ((diff > 0 && collection->GetCapacity() < size + diff) || !collection->OwnsMapData())
                block = collection->GrowMapData(static_cast<uint32_t>(std::max<int64_t>(diff, 0) + 240));
            if (!block)
                return;
            uint8_t* entry = GetMapObjectEntry(block, index);
            uint8_t* area = GetMapDataArea(block);
            const uint32_t offset = GetMapObjectDataOffset(entry);
            const uint32_t dataLength = size - GetMapDataAreaStart(block);
            const uint32_t tail = offset + static_cast<uint32_t>(oldLength);
            if (diff != 0 && index < GetMapObjectCount(block)) {
                // The later objects' data must move before the new data is copied in, or a longer
                // object would overwrite it. The two ranges can overlap, hence memmove. With diff
                // 16, each later object's offset then rises by 16 as well.
                std::memmove(area + tail + diff, area + tail, dataLength - tail);
                for (int32_t j = index + 1; j <= GetMapObjectCount(block); ++j) {
                    uint8_t* e = GetMapObjectEntry(block, j);
                    WriteBlockUInt32(e + 24, static_cast<uint32_t>(GetMapObjectDataOffset(e) + diff));
                }
            }
            if (newLength)
                std::memcpy(area + offset, buffer + MapDataHeaderSize + MapObjectEntrySize, newLength);
            // Only the first 24 bytes of the entry are taken over: the kind, bounds and length.
            // The offset at 24 and the attribute at 28 stay as stored.
            std::memcpy(entry, source, 24);
            WriteBlockUInt32(block + 4, static_cast<uint32_t>(size + diff));
            UpdateMapDataBlockBounds(block);
            collection->MapDataChanged();
        }
    } else {
        collection->AssignMapData(buffer, false);
        if (proxy && BufferProjection != 0)
            proxy->SetProjection(BufferProjection, false);
    }
    // Data converted earlier no longer matches what was just stored.
    if (proxy)
        proxy->ClearReprojectionCache(false);
    // Cleared before the announcements, so a listener that commits in response does not write the
    // same change again.
    Modified = false;
    PostItem(this, static_cast<TQC*>(collection), index, msgEditFinished);
    collection->Notify(collection, cfMapObjectContent | cfCaption, true);
}

void TB8ControlerEditing::CommitEdit()
{
    // The target and buffer stay in place, so editing can go on after a commit.
    if (Modified)
        WriteBack(Target, TargetIndex);
}

void TB8ControlerEditing::AcceptEdit(bool show)
{
    CommitEdit();
    if (!IsTargetObjectEmpty() || !Target->OwnsMapData())
        return;
    // Kept in a local because EndEdit clears Target, while the notification and the sidebar
    // message still need the collection. They are sent after the edit has ended, so listeners do
    // not find a target index that points at the removed object.
    TQCBaseMO* collection = Target;
    if (!collection->LayOutMapData() || !DeleteMapObject(collection->GetBlock(), TargetIndex))
        return;
    collection->MapDataChanged();
    EndEdit();
    collection->Notify(collection, cfChildRemoved, true);
    if (show)
        PostItem(this, static_cast<TQC*>(collection), 0, msgShowInSidebar);
}

bool TB8ControlerEditing::IsEmptyPointObject(const TQCBaseMO* collection, int32_t index)
{
    const uint8_t* block = collection ? collection->GetBlock() : nullptr;
    if (!block || index <= 0 || collection->GetObjectCount() < index)
        return false;
    const uint8_t* entry = GetMapObjectEntry(block, index);
    const uint8_t kind = GetMapObjectEntryKind(entry);
    return kind >= 1 && kind <= 3 && GetMapObjectAbsLength(entry) == 0;
}

bool TB8ControlerEditing::IsTargetObjectEmpty() const
{
    // What the buffer holds is what would be stored.
    const uint8_t* b = Buffer.data();
    if (Modified && TargetIndex > 0 && GetMapObjectCount(b) == 1) {
        const uint8_t kind = GetMapObjectEntryKind(GetMapObjectEntry(b, 1));
        return kind >= 1 && kind <= 3 && GetMapObjectAbsLength(GetMapObjectEntry(b, 1)) == 0;
    }
    return IsEmptyPointObject(Target, TargetIndex);
}

void TB8ControlerEditing::RevertEdit()
{
    if (!Modified)
        return;
    // Loading again from the collection overwrites the changed copy. Modified is not consulted by
    // LoadBuffer, so it has to be reset here.
    LoadBuffer(Target, TargetIndex);
    Modified = false;
    Post(this, {msgMapOverlayChanged});
}

void TB8ControlerEditing::ClearBuffer(bool free)
{
    if (free) {
        // Swapping with an empty vector gives the memory back, which clear would not do. GetBuffer
        // answers null from then on until a new block is set up.
        TQMOBlock().swap(Buffer);
    } else {
        // After a full release the buffer is too small for a header, so it is allocated again
        // here.
        if (Buffer.size() < MapDataHeaderSize)
            Buffer.assign(kInitialCapacity, 0);
        InitEmptyBlock(Buffer.data());
    }
    BufferProjection = 0;
    EditBounds = kEmptyRect;
}

uint8_t* TB8ControlerEditing::GrowBuffer(uint32_t bytes)
{
    // Grows by at least 2400 bytes so that adding points one at a time seldom reallocates.
    // Resizing can move the data, so pointers into the buffer taken earlier must be fetched again.
    Buffer.resize(Buffer.size() + std::max<uint32_t>(bytes, 2400));
    return Buffer.data();
}

bool TB8ControlerEditing::EnsureBufferRoom(uint32_t bytes)
{
    // Example: a block of 2490 bytes in a buffer of 2500 that needs 24 more comes to 2514. The
    // shortfall is 14, and GrowBuffer raises the capacity to 4900.
    const uint64_t needed = uint64_t(GetMapDataBlockSize(Buffer.data())) + bytes;
    if (needed > Buffer.size())
        GrowBuffer(static_cast<uint32_t>(needed - Buffer.size()));
    return true;
}

// ------------------------------------------------------------ whole objects

void TB8ControlerEditing::AppendEmptyObject(TQCBaseMO* collection, uint8_t kind, bool iconSized)
{
    if (!collection)
        return;
    const bool textKind = kind == mokTextPoint || kind == mokStretchedText;
    if (collection->GetBlock() && collection->GetMapDataSize() >= MapDataHeaderSize) {
        // A new entry takes 32 bytes, and the text kinds need 12 more for their data: the anchor
        // point and four further bytes.
        const uint32_t need = collection->GetMapDataSize() + (textKind ? 44 : 32);
        // The inner min keeps the unsigned subtraction from wrapping when the capacity is ample
        // but the block is borrowed. With need 544 and capacity 600 the shortfall is 0, and 320 is
        // asked for.
        if (collection->GetCapacity() < need || !collection->OwnsMapData())
            collection->GrowMapData(std::max<uint32_t>(320, need - std::min(need, collection->GetCapacity())));
        if (!AppendEmptyMapObject(collection->GetBlock(), collection->GetCapacity(), kind))
            return;
        collection->MapDataChanged();
    } else {
        collection->ResetToSingleObject(kind, true, false, 320);
    }
    auto* proxy = dynamic_cast<TQMOProxyBase*>(collection);
    if (proxy && proxy->GetStoredProjection() == 0 && proxy->GetProjection() == 0)
        proxy->SetProjection(CurrentRenderingProjection(), false);
    if (textKind) {
        uint8_t* block = collection->GetBlock();
        // The new object was appended, so it is the last one.
        const int32_t last = GetMapObjectCount(block);
        uint8_t* entry = GetMapObjectEntry(block, last);
        uint8_t* data = GetMapObjectData(block, last);
        TPoint anchor = WorldRectCenter(ViewRect);
        // An icon gets a square box of IconSize. Other text gets a height of one fortieth of the
        // view, so a view 20000 units high gives 500.
        TRect bounds = iconSized ? WorldRectAround(anchor, IconSize, IconSize)
                                 : WorldRectAround(anchor, 0, WorldRectHeight(ViewRect) / 40);
        // The view is in the map's projection; the block may be kept in
        // another: the new text goes where the user sees the view's centre.
        const uint8_t shown = CurrentRenderingProjection();
        const uint8_t kept = proxy && proxy->GetProjection() ? proxy->GetProjection() : uint8_t(mpNZTM);
        if (kept != shown)
            if (TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0)) {
                TPoint a;
                TRect b;
                // A square of the box's height: a text's box has no width.
                const int32_t h = WorldRectHeight(bounds);
                // Anchor and box are replaced only when both conversions succeed, so they cannot
                // end up in different projections.
                if (c->ConvertNativePoint(shown, kept, a, anchor) == 0 &&
                    c->ConvertRect(shown, kept, b, WorldRectAround(anchor, h, h)) == 0) {
                    anchor = a;
                    bounds = iconSized ? WorldRectAround(a, WorldRectWidth(b), WorldRectHeight(b))
                                       : WorldRectAround(a, 0, WorldRectHeight(b));
                }
            }
        WriteBlockInt32(data, anchor.X);
        WriteBlockInt32(data + 4, anchor.Y);
        data[8] = 4;
        data[9] = 255;
        data[10] = 2;
        data[11] = 0;
        // The entry's length, the block's bounds and the block's total size must all be brought
        // into line with the 12 data bytes, as the append counted only an empty object.
        WriteBlockInt32(entry + 20, 12);
        if (iconSized)
            WriteBlockUInt32(entry + 28, static_cast<uint32_t>(IconNumber + 1));
        WriteBlockRect(entry + 4, bounds);
        WriteBlockRect(block + 8, UnionWorldRects(GetMapDataBlockBounds(block), bounds));
        WriteBlockUInt32(block + 4, GetMapDataBlockSize(block) + 12);
        collection->MapDataChanged();
    }
}

bool TB8ControlerEditing::AddObject(TQCBaseMO* collection, uint8_t kind, bool iconSized)
{
    if (!collection)
        return false;
    // With the whole collection as target, a later write-back would replace the block with a
    // buffer that lacks the new object, so the buffer has to take part. When a single object is
    // being edited, appending at the end leaves its index valid.
    if (collection == Target && TargetIndex == 0)
        return AddObjectToTarget(kind, iconSized);
    AppendEmptyObject(collection, kind, iconSized);
    collection->Notify(collection, cfChildAdded, true);
    return true;
}

bool TB8ControlerEditing::AddObjectToTarget(uint8_t kind, bool iconSized)
{
    if (!Target || TargetIndex != 0)
        return false;
    // Committed first, because loading the buffer again below discards whatever it holds.
    CommitEdit();
    AppendEmptyObject(Target, kind, iconSized);
    LoadBuffer(Target, 0);
    Target->Notify(Target, cfChildAdded, true);
    return true;
}

bool TB8ControlerEditing::DeleteCurrentObject()
{
    if (!Target || TargetIndex <= 0 || !Target->GetBlock() || !Target->OwnsMapData())
        return false;
    TQCBaseMO* collection = Target;
    if (!collection->LayOutMapData() || !DeleteMapObject(collection->GetBlock(), TargetIndex)) {
        ShowMessage("The object could not be deleted: " + std::string(kUnpackedMessage));
        return false;
    }
    collection->MapDataChanged();
    // With the flag still set, EndEdit would write the buffer over the object that has moved into
    // the freed place.
    Modified = false; // the changes belonged to the removed object
    EndEdit();
    collection->Notify(collection, cfChildRemoved, true);
    PostItem(this, static_cast<TQC*>(collection), 0, msgShowInSidebar);
    return true;
}

bool TB8ControlerEditing::ChangeCurrentObjectKind(uint8_t kind)
{
    uint8_t* b = GetBuffer();
    if (TargetIndex <= 0 || !b || GetMapObjectCount(b) != 1 || kind < 1 || kind > 3)
        return false;
    uint8_t* entry = GetMapObjectEntry(b, 1);
    const uint8_t old = GetMapObjectEntryKind(entry);
    // Kinds 1 to 3 all keep a plain list of points, so only the kind byte has to change and the
    // data stays as it is.
    if (old < 1 || old > 3 || old == kind)
        return false;
    entry[0] = kind;
    Modified = true;
    TQCBaseMO* collection = Target;
    const int32_t index = TargetIndex;
    CommitEdit();
    // The object's index goes in the upper 16 bits, so index 3 gives 196608 + 32 = 196640.
    PostItem(this, static_cast<TQC*>(collection), (index << 16) + 32, msgShowInSidebar);
    return true;
}
