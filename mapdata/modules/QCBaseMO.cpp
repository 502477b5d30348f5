/*
 * Holds one block of map data for a tree item and lets callers replace, borrow, append to, edit,
 * export and import it. Capacity carries the ownership rule: nonzero means the block was allocated
 * here and is freed here, zero means that there is no block or that it belongs to someone else.
 * The block's own header tells its size and object count, so these are read before a change, and
 * the old count then decides what observers are told. Changes run in one order: make room, write
 * the bytes, repack where KeepsMapDataLaidOut asks for it, call MapDataChanged, then Notify.
 * Pointers into the block go stale when it grows or is replaced.
 */
#include "mapdata/modules/QCBaseMO.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/objects/QCDynamic.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"

// The class names itself among its child classes, so map objects can be nested, which is why
// bounds are gathered recursively.
QC_DEFINE_CLASS(TQCBaseMO, {
    .Name = "TQCBaseMO",
    .Parent = &TQCVTVFolder::StaticClass,
    .Caption = "Qorvel Map Object",
    .Properties = {{"MPD", "Map Data", ptBinary, 28}},
    .ChildClasses = std::vector<TQCClassRef>{&TQCBaseMO::StaticClass},
})

namespace {

constexpr TQCChangeFlags cfMapData = cfMapObjectContent | cfValue; // 66

// A block change as observers need it: trees that show one node per object
// rebuild a collection's rows only when told objects came or went.
TQCChangeFlags MapDataChangeFlags(int32_t countBefore, int32_t countAfter)
{
    // Going from 3 objects to 5 adds cfChildAdded, from 5 to 3 cfChildRemoved. Swapping 3 objects
    // for 3 others sends cfMapData alone, as only the totals are compared.
    TQCChangeFlags flags = cfMapData;
    if (countAfter > countBefore)
        flags |= cfChildAdded;
    else if (countAfter < countBefore)
        flags |= cfChildRemoved;
    return flags;
}

// The text head of a stretched text: anchor (8 bytes), placement, spare,
// gap, rotation.
constexpr int32_t kTextHeadSize = 12;
// This byte holds half the angle, so 90 is stored as 45 and the largest angle it can express is
// 510.
constexpr int32_t kRotationOffset = 11;

bool IsStretchedText(const uint8_t* block, int32_t index)
{
    return IsMapObjectOfKinds(block, index, MOKindBit(mokStretchedText));
}

// Whether the object's data holds the whole text head.
bool HasTextHead(const uint8_t* block, int32_t index)
{
    // The stored length can be negative and its magnitude counts. Widening to 64 bits first keeps
    // the lowest 32-bit value from overflowing when its sign is dropped.
    return std::llabs(static_cast<int64_t>(GetMapObjectDataLength(GetMapObjectEntry(block, index)))) >=
           kTextHeadSize;
}

// Top is the larger value in world coordinates, so an upright rectangle has a positive height. The
// subtraction is done in 64 bits because two far-apart 32-bit values could overflow.
int32_t HeightOf(const TRect& r) { return static_cast<int32_t>(static_cast<int64_t>(r.Top) - r.Bottom); }

// Gives 0 for a text too short to hold the head, which callers cannot tell from a real angle of 0.
int32_t AngleOf(const uint8_t* block, int32_t index)
{
    if (!HasTextHead(block, index))
        return 0;
    return GetMapObjectData(block, index)[kRotationOffset] * 2;
}

// The objects a stretched-text call selects: index <= 0 all, an index in the
// count that object alone, any other none.
template <class Fn>
void ForSelected(const uint8_t* block, int32_t count, int32_t index, Fn fn)
{
    // With a count of 0 neither branch calls fn, so a null block is never touched here.
    if (index <= 0) {
        for (int32_t i = 1; i <= count; ++i)
            fn(i);
    } else if (index <= count) {
        fn(index);
    }
}

// Walks the tree depth first and widens bounds in place. Plain folders have no block of their own
// but are still entered, since map objects may lie below them.
void UnionDescendantBounds(const TQC* container, TRect& bounds)
{
    for (int i = 0, n = container->GetChildCount(); i < n; ++i) {
        TQCItem* child = container->GetChild(i);
        // This test must come before the one for TQC, because a map object is a TQC too and its
        // own bounds would otherwise be passed over. GetBounds gets false since the recursion
        // already covers its children.
        if (auto* mo = dynamic_cast<TQCBaseMO*>(child)) {
            bounds = UnionWorldRects(bounds, mo->GetBounds(false));
            UnionDescendantBounds(mo, bounds);
        } else if (auto* folder = dynamic_cast<TQC*>(child)) {
            UnionDescendantBounds(folder, bounds);
        }
    }
}

} // namespace

TQCBaseMO::TQCBaseMO(TQC* parent, int32_t id, std::string name) : TQCVTVFolder(parent, id, std::move(name)) {}

TQCBaseMO::~TQCBaseMO()
{
    // A borrowed block has Capacity 0 and stays with its owner; freeing it here would release
    // memory this object did not allocate.
    if (Capacity != 0)
        std::free(Block);
    Block = nullptr;
    Capacity = 0;
}

// ---- the block ----------------------------------------------------------------

uint8_t* TQCBaseMO::GetMapData(int32_t& size) const
{
    // The size is clamped to the signed range of the out parameter. The pointer returned is the
    // live block, not a copy, and it is null with size 0 when there is none.
    size = static_cast<int32_t>(std::min<uint32_t>(GetMapDataSize(), std::numeric_limits<int32_t>::max()));
    return Block;
}

// This is the used size from the block's header, which may be smaller than Capacity when room has
// been reserved.
uint32_t TQCBaseMO::GetMapDataSize() const { return Block ? GetMapDataBlockSize(Block) : 0; }

int32_t TQCBaseMO::GetObjectCount() const
{
    // A missing block has size 0, so this test also keeps the count from being read through a null
    // pointer or from a block without entries.
    return GetMapDataSize() <= MapDataHeaderSize ? 0 : GetMapObjectCount(Block);
}

void TQCBaseMO::ReportMapDataDamage(const std::string& damage)
{
    MapDataError = "Damaged map data refused (" + GetDisplayName() + "): " + damage;
    if (TQAppControl* app = TQAppControl::AccessInstance(0))
        app->LogMessage(0, 0, true, MapDataError);
}

bool TQCBaseMO::ReplaceMapData(const uint8_t* bytes, size_t size)
{
    // Handing back the pointer from GetMapData is no change. Null passes this test even when Block
    // is null too, so that it still reaches the replacing call below.
    if (bytes && bytes == Block)
        return false;
    // A map-data block from outside (item file, server, cell) is checked
    // before it is taken: the accessors trust what they are given.
    if (BlockHasTag(MapDataBlockTag, bytes, size)) {
        // On damage the block held so far stays as it was, and the reason is kept in MapDataError.
        const std::string damage = CheckMapDataBlock(bytes, size);
        if (!damage.empty()) {
            ReportMapDataDamage(damage);
            return false;
        }
    }
    // Clearing happens once the bytes have passed, even if they then turn out to change nothing,
    // so an old error does not outlive a good call.
    MapDataError.clear();
    const bool changed = ReplaceTaggedBlock(MapDataBlockTag, Block, Capacity, bytes, size, btw16);
    // A layer saved with gaps between its objects' data is repacked as it
    // is read, so that its objects can be edited and deleted.
    if (changed && KeepsMapDataLaidOut())
        LayOutMapData();
    // LayOutMapData calls MapDataChanged itself when it repacks, so one replacement can call it
    // twice; it has to bear that.
    if (changed)
        MapDataChanged();
    return changed;
}

bool TQCBaseMO::SetMapData(int32_t size, const uint8_t* bytes)
{
    // The count must be taken now, since the old block may be gone after the replacement.
    // ReplaceMapData does not notify, so each of its callers does this itself.
    const int32_t before = GetObjectCount();
    const bool changed = ReplaceMapData(bytes, size < 0 ? 0 : static_cast<size_t>(size));
    if (changed)
        Notify(this, MapDataChangeFlags(before, GetObjectCount()), true);
    return changed;
}

// Takes the pointer without copying or checking it and tells no observers. The owner must keep the
// block alive for as long as it is held here; null just drops the present one.
void TQCBaseMO::BorrowMapData(uint8_t* block)
{
    // Without this return, passing our own block would free it and then keep the dangling pointer.
    if (block == Block)
        return;
    if (Capacity != 0)
        std::free(Block);
    Block = block;
    Capacity = 0;
    MapDataChanged();
}

TRect TQCBaseMO::GetBounds(bool withChildren) const
{
    // The block's own bounds come from its header and are not worked out anew from the objects.
    TRect bounds = Block ? GetMapDataBlockBounds(Block) : kEmptyRect;
    if (withChildren)
        UnionDescendantBounds(this, bounds);
    return bounds;
}

void TQCBaseMO::ClearMapData(bool notify, bool free)
{
    if (!Block)
        return;
    const int32_t before = GetObjectCount();
    // Freeing gives the block up altogether. Otherwise it stays with its Capacity and is only
    // marked empty, so that the room can be filled again.
    if (free) {
        if (Capacity != 0)
            std::free(Block);
        Block = nullptr;
        Capacity = 0;
    } else {
        // Offset 24 holds the object count and offset 4 the block size. A size of just the header
        // makes GetObjectCount give 0.
        WriteBlockUInt16(Block + 24, 0);
        WriteBlockUInt32(Block + 4, MapDataHeaderSize);
    }
    MapDataChanged();
    if (notify)
        Notify(this, MapDataChangeFlags(before, 0), true);
}

// Adds room beyond the present Capacity, not beyond the used size: an owned block with 100 bytes
// used of 150 and an extra of 20 ends with 170. A borrowed block of 100 bytes becomes an owned
// copy with 120. The size in the header stays as it was. Null means failure when extra is not 0,
// and the old block is then still in place.
uint8_t* TQCBaseMO::GrowMapData(uint32_t extra)
{
    if (extra == 0)
        return Block;
    // A borrowed block is copied, never reallocated: its room starts at its
    // size.
    const uint64_t base = (Block && Capacity == 0) ? GetMapDataSize() : Capacity;
    const uint64_t wanted = base + extra;
    if (wanted > std::numeric_limits<uint32_t>::max())
        return nullptr;
    if (!EnsureOwnedCapacity(static_cast<uint32_t>(wanted)))
        return nullptr;
    return Block;
}

// True means the data lies in order, which includes having no block or no objects; false means it
// could not be repacked and is left as it was.
bool TQCBaseMO::LayOutMapData()
{
    if (!Block || GetMapDataSize() <= MapDataHeaderSize || GetMapObjectCount(Block) == 0 ||
        IsMapDataLaidOutFrom(Block, 1))
        return true;
    // The entries alone would reach past the end of such a block, so there is no data area to pack
    // from.
    if (GetMapDataSize() < GetMapDataAreaStart(Block))
        return false;
    const TQMOBlock packed = PackMapData(Block);
    // Making the block owned before the copy keeps a borrowed block's bytes unchanged for its
    // owner.
    if (packed.empty() || !EnsureOwnedCapacity(static_cast<uint32_t>(packed.size())))
        return false;
    std::memcpy(Block, packed.data(), packed.size());
    MapDataChanged();
    return true;
}

// Owned memory is kept or grown in place; a borrowed or missing block leads to a fresh allocation
// that takes over its bytes. Capacity never shrinks here, and a failure leaves Block and Capacity
// untouched.
bool TQCBaseMO::EnsureOwnedCapacity(uint32_t needed)
{
    if (Block && Capacity != 0) {
        if (Capacity >= needed)
            return true;
        // The result goes to a separate pointer because realloc leaves the old memory valid when
        // it fails.
        auto* grown = static_cast<uint8_t*>(std::realloc(Block, needed));
        if (!grown)
            return false;
        Block = grown;
        Capacity = needed;
        return true;
    }
    // Copies no more than fits. If needed is below the old size, the copied header still names the
    // larger size until the caller writes its own.
    const uint32_t keep = Block ? std::min(GetMapDataSize(), needed) : 0;
    auto* owned = static_cast<uint8_t*>(std::malloc(std::max<uint32_t>(needed, 1)));
    if (!owned)
        return false;
    if (keep)
        std::memcpy(owned, Block, keep);
    Block = owned;
    // At least 1, because an owned block with Capacity 0 would pass for a borrowed one and never
    // be freed.
    Capacity = std::max<uint32_t>(needed, 1);
    return true;
}

// Copies a whole block over the present one without the damage check of ReplaceMapData, so the
// source's header must be right. If memory runs out, the old block stays and nobody is notified.
void TQCBaseMO::AssignMapData(const uint8_t* source, bool notify)
{
    if (!source || source == Block)
        return;
    const uint32_t size = GetMapDataBlockSize(source);
    const int32_t oldCount = GetObjectCount();
    // A borrowed block is left to its owner: the copy goes into our own.
    if ((Capacity < size || Capacity == 0) && !EnsureOwnedCapacity(size))
        return;
    std::memcpy(Block, source, size);
    if (KeepsMapDataLaidOut())
        LayOutMapData();
    MapDataChanged();
    if (notify)
        Notify(this, MapDataChangeFlags(oldCount, GetObjectCount()), true);
}

// Joins two blocks as our entries, their entries, our data, their data. False leaves the present
// block as it was; a source with a header and no objects is accepted and still notifies.
bool TQCBaseMO::AppendMapData(const uint8_t* source, bool notify)
{
    if (!source)
        return false;
    if (!Block) {
        AssignMapData(source, notify);
        return Block != nullptr;
    }
    const uint32_t sizeA = GetMapDataSize();
    const uint32_t sizeB = GetMapDataBlockSize(source);
    const uint32_t a = static_cast<uint32_t>(GetObjectCount());
    // The count is a 16-bit word in the header, so the sum is tested before anything is written.
    const uint32_t b = sizeB <= MapDataHeaderSize ? 0 : GetMapObjectCount(source);
    // The count word must not wrap.
    if (a + b > MaxMapObjectCount)
        return false;
    // One of the two headers drops out of the joined block. The sum is formed in 64 bits so that
    // the limit can be tested before narrowing.
    const uint64_t total = uint64_t(sizeA) + sizeB - MapDataHeaderSize;
    if (sizeB < MapDataHeaderSize || total > std::numeric_limits<uint32_t>::max())
        return false;
    const uint32_t entriesA = MapDataHeaderSize + MapObjectEntrySize * a;
    // Everything behind the entries counts as data, including gaps between objects, so offsets
    // within it stay valid when it moves as one piece.
    const uint32_t dataA = sizeA >= entriesA ? sizeA - entriesA : 0;
    const uint32_t entriesB = MapDataHeaderSize + MapObjectEntrySize * b;
    const uint32_t dataB = sizeB >= entriesB ? sizeB - entriesB : 0;

    // Both blocks aside: growing may move ours, and the source may be ours.
    const TQMOBlock copyA(Block, Block + sizeA);
    const TQMOBlock copyB(source, source + sizeB);
    // A borrowed block is left to its owner: the result goes into our own.
    if ((Capacity < total || Capacity == 0) && !EnsureOwnedCapacity(static_cast<uint32_t>(total)))
        return false;
    uint8_t* out = Block;
    std::memcpy(out, copyA.data(), entriesA);
    std::memcpy(out + entriesA, copyB.data() + MapDataHeaderSize, MapObjectEntrySize * b);
    std::memcpy(out + entriesA + MapObjectEntrySize * b, copyA.data() + entriesA, dataA);
    std::memcpy(out + entriesA + MapObjectEntrySize * b + dataA, copyB.data() + entriesB, dataB);
    // Offsets count from the start of the data area, where our data still comes first, so only the
    // added entries shift. With 40 bytes of our data, their object at offset 0 is now at 40.
    for (uint32_t k = 1; k <= b; ++k) {
        uint8_t* entry = out + MapObjectEntrySize * (a + k);
        WriteBlockUInt32(entry + 24, ReadBlockUInt32(entry + 24) + dataA);
    }
    // The header was copied from our block, so size, count and bounds still describe the old
    // content until these writes.
    WriteBlockUInt32(out + 4, static_cast<uint32_t>(total));
    WriteBlockUInt16(out + 24, static_cast<uint16_t>(a + b));
    WriteBlockRect(out + 8, UnionWorldRects(GetMapDataBlockBounds(copyA.data()), GetMapDataBlockBounds(copyB.data())));
    if (KeepsMapDataLaidOut())
        LayOutMapData();
    MapDataChanged();
    if (notify)
        Notify(this, MapDataChangeFlags(static_cast<int32_t>(a), static_cast<int32_t>(a + b)), true);
    return true;
}

void TQCBaseMO::ResetToSingleObject(uint8_t kind, bool force, bool notify, uint32_t reserve)
{
    // Without force, a first object of the wanted kind is enough: further objects stay, and the
    // reserve is not ensured.
    if (!force && GetObjectCount() >= 1 && GetMapObjectKind(Block, 1) == kind)
        return;
    const uint64_t size = uint64_t(MapDataHeaderSize) + MapObjectEntrySize + reserve;
    if (size > std::numeric_limits<uint32_t>::max())
        return;
    // Allocated before the old block is released, so a failure leaves the present data intact.
    auto* fresh = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (!fresh)
        return;
    const int32_t before = GetObjectCount();
    if (Capacity != 0)
        std::free(Block);
    Block = fresh;
    // Capacity includes the reserve while the header's size does not, so the object's data can
    // later be filled in without another allocation.
    Capacity = static_cast<uint32_t>(size);
    InitMapDataBlock(Block, MapDataHeaderSize + MapObjectEntrySize, kEmptyRect, 1, 0);
    InitMapObjectEntry(GetMapObjectEntry(Block, 1), kind, kEmptyRect, 0, 0, 0);
    MapDataChanged();
    if (notify)
        Notify(this, MapDataChangeFlags(before, 1), true);
}

// ---- stretched texts ----------------------------------------------------------

int32_t TQCBaseMO::GetStretchedTextHeight(int32_t index) const
{
    // An index of 0 or less asks for the height shared by all stretched texts. Heights of 10 and
    // 10 give 10, heights of 10 and 12 give -1, and so does a block without such texts.
    const int32_t count = GetObjectCount();
    if (index >= 1) {
        if (index > count || !IsStretchedText(Block, index))
            return -1;
        return HeightOf(GetMapObjectBounds(GetMapObjectEntry(Block, index)));
    }
    int32_t shared = -1;
    bool any = false;
    for (int32_t i = 1; i <= count; ++i) {
        if (!IsStretchedText(Block, i))
            continue;
        const int32_t h = HeightOf(GetMapObjectBounds(GetMapObjectEntry(Block, i)));
        // The flag keeps the first text found from being compared with the starting -1.
        if (any && h != shared)
            return -1;
        shared = h;
        any = true;
    }
    return shared;
}

void TQCBaseMO::SetStretchedTextHeight(int32_t index, int32_t height)
{
    bool changed = false;
    ForSelected(Block, GetObjectCount(), index, [&](int32_t i) {
        if (!IsStretchedText(Block, i))
            return;
        uint8_t* entry = GetMapObjectEntry(Block, i);
        const TRect r = GetMapObjectBounds(entry);
        if (HeightOf(r) == height)
            return;
        // The text is resized about the middle of its bounds. Left 100, right 200, top 60 and
        // bottom 20 give the centre 150, 40; a height of 30 then gives top 55 and bottom 25.
        const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(r.Left) + r.Right) / 2);
        const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(r.Top) + r.Bottom) / 2);
        // The anchor lives in the text head; an object without one keeps
        // only its bounds.
        if (HasTextHead(Block, i)) {
            uint8_t* data = GetMapObjectData(Block, i);
            WriteBlockInt32(data, cx);
            WriteBlockInt32(data + 4, cy);
        }
        const int32_t top = static_cast<int32_t>(static_cast<int64_t>(cy) + height / 2);
        // Counting down from top keeps odd heights exact: 15 around 40 gives 47 and 32. The new
        // bounds have no width, as both sides lie on the centre.
        const int32_t bottom = static_cast<int32_t>(static_cast<int64_t>(top) - height);
        WriteBlockRect(entry + 4, TRect{cx, top, cx, bottom});
        changed = true;
    });
    if (changed) {
        MapDataChanged();
        Notify(this, cfMapObjectContent, true);
    }
}

int32_t TQCBaseMO::GetStretchedTextRotation(int32_t index) const
{
    const int32_t count = GetObjectCount();
    if (index >= 1) {
        if (index > count || !IsStretchedText(Block, index))
            return -1;
        return AngleOf(Block, index);
    }
    int32_t shared = -1;
    bool any = false;
    for (int32_t i = 1; i <= count; ++i) {
        if (!IsStretchedText(Block, i))
            continue;
        const int32_t angle = AngleOf(Block, i);
        if (any && angle != shared)
            return -1;
        shared = angle;
        any = true;
    }
    return shared;
}

void TQCBaseMO::SetStretchedTextRotation(int32_t index, int32_t angle)
{
    bool changed = false;
    ForSelected(Block, GetObjectCount(), index, [&](int32_t i) {
        // Texts without a full head are left out, since the rotation byte would lie outside their
        // data.
        if (!IsStretchedText(Block, i) || !HasTextHead(Block, i) || AngleOf(Block, i) == angle)
            return;
        // Halving drops the odd unit, so 91 is stored as 45 and reads back as 90.
        GetMapObjectData(Block, i)[kRotationOffset] = static_cast<uint8_t>(angle / 2);
        changed = true;
    });
    if (changed) {
        MapDataChanged();
        Notify(this, cfMapObjectContent, true);
    }
}

// ---- export -------------------------------------------------------------------

bool TQCBaseMO::IsObjectExportable(int32_t index)
{
    // BuildExportBlock asks this once to size its buffer and again to fill it, so the answer for
    // an object must be the same both times.
    return IsMapObjectOfKinds(Block, index,
                              MOKindBit(mokPolygon) | MOKindBit(mokPolyline) | MOKindBit(mokPolypoint) |
                                  MOKindBit(mokStretchedText));
}

uint8_t TQCBaseMO::GetObjectKind(int32_t index) { return GetMapObjectKind(Block, index); }

int32_t TQCBaseMO::GetObjectDataSize(int32_t index)
{
    // A stored length of -120 gives 120, matching the magnitude used for the text head.
    const int64_t length = std::llabs(static_cast<int64_t>(GetMapObjectDataLength(GetMapObjectEntry(Block, index))));
    return static_cast<int32_t>(std::min<int64_t>(length, std::numeric_limits<int32_t>::max()));
}

// The destination must have room for GetObjectDataSize bytes; an object without data leaves it
// untouched.
void TQCBaseMO::GetObjectData(int32_t index, uint8_t* destination)
{
    const int32_t size = GetObjectDataSize(index);
    if (size > 0)
        std::memcpy(destination, GetMapObjectData(Block, index), static_cast<size_t>(size));
}

// Builds a new block from the exportable objects, or from one object when first is 1 or more. The
// first pass adds up the sizes, the second writes. The result is empty when first is past the
// count, nothing qualifies or the size would exceed a signed 32-bit value.
TQMOBlock TQCBaseMO::BuildExportBlock(int32_t first)
{
    const int32_t count = GetObjectCount();
    int32_t from = 1, to = count;
    if (first >= 1) {
        if (first > count)
            return {};
        from = to = first;
    }
    int32_t n = 0;
    int64_t sum = 0;
    for (int32_t i = from; i <= to; ++i) {
        if (!IsObjectExportable(i))
            continue;
        ++n;
        sum += std::max(GetObjectDataSize(i), 0);
    }
    if (n == 0)
        return {};
    const int64_t size = int64_t(MapDataHeaderSize) + int64_t(MapObjectEntrySize) * n + sum;
    if (size > std::numeric_limits<int32_t>::max())
        return {};
    TQMOBlock out(static_cast<size_t>(size));
    uint8_t* b = out.data();
    // The header with its count has to be in place before GetMapDataArea, which gets nothing but
    // the block to find where the data starts.
    InitMapDataBlock(b, static_cast<uint32_t>(size), kEmptyRect, n, 0);
    uint32_t offset = 0;
    int32_t k = 0;
    uint8_t* dataArea = GetMapDataArea(b);
    for (int32_t i = from; i <= to; ++i) {
        if (!IsObjectExportable(i))
            continue;
        // Numbers in the new block close up: if only objects 1 and 3 qualify, they become 1 and 2.
        // With lengths 12 and 20, their data goes to offsets 0 and 12.
        ++k;
        const int32_t length = std::max(GetObjectDataSize(i), 0);
        InitMapObjectEntry(GetMapObjectEntry(b, k), GetObjectKind(i), GetMapObjectBounds(GetMapObjectEntry(Block, i)),
                           length, offset, 0);
        GetObjectData(i, dataArea + offset);
        offset += static_cast<uint32_t>(length);
    }
    // The block was set up with an empty rectangle, so its bounds can only be worked out once the
    // entries are written.
    UpdateMapDataBlockBounds(b);
    return out;
}

bool TQCBaseMO::ExportMapDataFile(const std::string& fileName, std::string& errorText)
{
    // The leading colons reach the free function; without them the name would find this method
    // instead.
    return ::ExportMapDataFile(fileName, Block, errorText);
}

bool TQCBaseMO::LoadMapDataFile(const std::string& fileName, bool notify, std::string& errorText, uint32_t offset,
                                uint32_t size)
{
    TQMOBlock bytes;
    if (!::LoadMapDataFile(fileName, bytes, errorText, offset, size))
        return false;
    const int32_t before = GetObjectCount();
    // False can thus also mean that the bytes were refused or changed nothing. Damage found here
    // is told in MapDataError, not in errorText.
    const bool changed = ReplaceMapData(bytes.data(), bytes.size());
    if (changed && notify)
        Notify(this, MapDataChangeFlags(before, GetObjectCount()), true);
    return changed;
}

// ---- tree view and item commands ------------------------------------------------

void TQCBaseMO::GetInfoText(std::string& text)
{
    const int32_t count = GetObjectCount();
    if (count <= 0) {
        text.clear();
        return;
    }
    text = std::to_string(count) + " object";
    if (count > 1)
        text += "s";
}

// The action numbers here, in GetActionCaption and in ExecuteAction must agree: 0 imports, 1
// exports.
int32_t TQCBaseMO::GetActionImageIndex(int index) const
{
    switch (index) {
    case 0: return 17;
    case 1: return 18;
    default: return -1;
    }
}

std::string TQCBaseMO::GetActionCaption(int index) const
{
    switch (index) {
    case 0: return "Import Map Data";
    case 1: return "Export Map Data";
    default: return std::string();
    }
}

namespace {

const char* const kMapDataFilter = "Qorvel Map Data|*.QMD";

} // namespace

// True means the action was carried out and, for an import, that the layer changed. Cancelled
// dialogs, errors and unknown action numbers give false.
bool TQCBaseMO::ExecuteAction(int index, TQDialogService& dialogs)
{
    if (index == 0) {
        TQOpenDialogState open;
        open.Title = "Select Map Data File";
        open.DefaultExt = "QMD";
        open.Filter = kMapDataFilter;
        if (!dialogs.ExecuteOpenDialog(open) || open.FileName.empty())
            return false;
        TQMOBlock bytes;
        std::string errorText;
        // The file is read into a separate buffer before any question is asked, so a bad file or a
        // cancel leaves the layer as it is.
        if (!::LoadMapDataFile(open.FileName, bytes, errorText)) {
            // A file that is not map data changes nothing: say so rather than
            // leave the user looking for objects that never came.
            if (errorText.empty())
                errorText = open.FileName + " holds no map data.";
            dialogs.MessageBox("Import Error: " + errorText, TQMsgKind::Error, TQMsgButtons::OK);
            return false;
        }
        // The layer's own objects are not replaced without asking.
        const int32_t held = GetObjectCount();
        bool append = false;
        if (held > 0) {
            const std::string objects = std::to_string(held) + (held == 1 ? " object" : " objects");
            switch (dialogs.MessageBox("\"" + GetDisplayName() + "\" holds " + objects +
                                           ". Add the imported objects to them?\n\n"
                                           "Yes adds them, No replaces them.",
                                       TQMsgKind::Confirmation, TQMsgButtons::YesNoCancel)) {
            case TQMsgResult::Yes: append = true; break;
            case TQMsgResult::No: break;
            // Cancel, or any answer other than Yes or No, drops the import.
            default: return false;
            }
        }
        if (append) {
            // AppendMapData notifies by itself, unlike the replacing path below, which has to send
            // its own change with the count held before.
            if (!AppendMapData(bytes.data(), true)) {
                dialogs.MessageBox("Import Error: the objects of " + open.FileName + " do not fit into \"" +
                                       GetDisplayName() + "\".",
                                   TQMsgKind::Error, TQMsgButtons::OK);
                return false;
            }
            return true;
        }
        const bool changed = ReplaceMapData(bytes.data(), bytes.size());
        if (changed)
            Notify(this, MapDataChangeFlags(held, GetObjectCount()), true);
        return changed;
    }
    if (index == 1) {
        // Checked here because ExportMapDataFile passes Block on even when it is null.
        if (!Block || GetMapDataSize() == 0) {
            dialogs.MessageBox("No data to export", TQMsgKind::Error, TQMsgButtons::OK);
            return false;
        }
        TQOpenDialogState save;
        save.Title = "Specify Export File";
        save.DefaultExt = "QMD";
        save.Filter = kMapDataFilter;
        save.Save = true;
        if (!dialogs.ExecuteOpenDialog(save) || save.FileName.empty())
            return false;
        std::string errorText;
        // An error text counts as a failure even when the call itself returned true.
        if (!ExportMapDataFile(save.FileName, errorText) || !errorText.empty()) {
            dialogs.MessageBox("Export Error: " + errorText, TQMsgKind::Error, TQMsgButtons::OK);
            return false;
        }
        return true;
    }
    return false;
}

// ---- properties -----------------------------------------------------------------

const uint8_t* TQCBaseMO::GetPropertyBinary(int index, int32_t& size)
{
    // Hands out the live block without a copy, so the caller must not keep the pointer across a
    // change.
    if (index == piMapData)
        return GetMapData(size);
    return TQCVTVFolder::GetPropertyBinary(index, size);
}

void TQCBaseMO::SetPropertyBinary(int index, int32_t size, const uint8_t* data)
{
    if (index == piMapData) {
        SetMapData(size, data);
        return;
    }
    TQCVTVFolder::SetPropertyBinary(index, size, data);
}

std::string TQCBaseMO::GetPropertyString(int index)
{
    if (index == piMapData) {
        const uint32_t size = GetMapDataSize();
        // Shows used size and capacity when they differ, as in 120/200 for a block with spare
        // room. A borrowed block of 120 bytes shows 120/0.
        if (Block && Capacity != size)
            return "[Map Data (" + std::to_string(size) + "/" + std::to_string(Capacity) + ")]";
        return "[Map Data (" + std::to_string(size) + ")]";
    }
    return TQCVTVFolder::GetPropertyString(index);
}
