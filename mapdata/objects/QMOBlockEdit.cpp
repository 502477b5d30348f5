/*
 * Edits a map-data block in place: moves, adds, removes and reorders objects and changes their
 * points and texts. The block is a header, an index of fixed-size entries and a data area; entry
 * offsets count from the start of that area, so they stay true when the index grows or shrinks.
 * Deletion, reordering and changes of length first pass the CheckMapDataLayout walk, then move
 * bytes, then rewrite offsets, total size and bounds. Point and text edits share ShiftDataTail and
 * ShiftLaterObjects for this, in that order. PackMapData instead builds a new block without gaps.
 */
#include "mapdata/objects/QMOBlockEdit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mapdata/objects/QMOWorldRect.h"

namespace {

// Coordinates wrap as stored data does; no undefined overflow.
int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The subtraction is unsigned, so a total size below the area's start would wrap to a huge length.
// The callers here run after CheckMapDataLayout, which refuses such a block.
uint32_t DataAreaLength(const uint8_t* block) { return GetMapDataBlockSize(block) - GetMapDataAreaStart(block); }

bool ValidIndex(const uint8_t* block, int32_t index)
{
    // The null test has to come first, since the count is read from the block itself.
    return block && index >= 1 && index <= GetMapObjectCount(block);
}

// The length word is signed and is read back by magnitude. Callers pass a magnitude, so a minus
// sign stored before is gone after the first change of length.
void SetEntryLength(uint8_t* entry, uint32_t length) { WriteBlockInt32(entry + 20, static_cast<int32_t>(length)); }
void SetEntryOffset(uint8_t* entry, uint32_t offset) { WriteBlockUInt32(entry + 24, offset); }
void SetEntryBounds(uint8_t* entry, const TRect& r) { WriteBlockRect(entry + 4, r); }

} // namespace

// Objects first..count follow each other without gaps and the last ends at
// the end of the data area, and no earlier object reaches into their data:
// what moving data behind an object relies on. One walk over the index,
// which also unites the bounds of every object but `except`.
namespace {

// The walk's reads, inline: a little-endian word as ReadBlockUInt32 reads it.
inline uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t EntryEnd(const uint8_t* e)
{
    // Widened to 64 bits before the sign is dropped, so that even INT32_MIN has a magnitude. The
    // sum is 64-bit too: an offset near the top of the 32-bit range plus a length cannot wrap
    // round to a small end that would pass the check.
    const int64_t length = static_cast<int32_t>(Word(e + 20));
    return uint64_t(Word(e + 24)) + static_cast<uint64_t>(length < 0 ? -length : length);
}

// UnionWorldRects (bounds, the entry's bounds), step by step as it unites.
inline void UniteEntryBounds(TRect& bounds, const uint8_t* e)
{
    const TRect r{static_cast<int32_t>(Word(e + 4)), static_cast<int32_t>(Word(e + 8)),
                  static_cast<int32_t>(Word(e + 12)), static_cast<int32_t>(Word(e + 16))};
    if (r == kEmptyRect)
        return;
    // The first bounds found are taken as they are; uniting them with the empty rectangle would
    // pull its edges into the result. Top is the larger Y, hence max for Top and min for Bottom.
    if (bounds == kEmptyRect) {
        bounds = r;
        return;
    }
    bounds = {std::min(bounds.Left, r.Left), std::max(bounds.Top, r.Top), std::max(bounds.Right, r.Right),
              std::min(bounds.Bottom, r.Bottom)};
}

} // namespace

TMapDataLayoutCheck CheckMapDataLayout(const uint8_t* block, int32_t first, int32_t except)
{
    // The description of the block is filled in before any test, so a refused check still says
    // what it looked at, with LaidOut false and OtherBounds empty. First keeps the caller's value,
    // not the one raised to 1 below, because DeleteMapObject compares it with its index.
    TMapDataLayoutCheck check;
    check.Block = block;
    check.Size = GetMapDataBlockSize(block);
    check.Count = GetMapObjectCount(block);
    check.First = first;
    check.Except = except;
    const int32_t count = check.Count;
    // The header and index alone would not fit in the stated size, and the data length below would
    // wrap.
    if (check.Size < GetMapDataAreaStart(block))
        return check;
    const uint64_t dataLength = check.Size - GetMapDataAreaStart(block);
    if (first < 1)
        first = 1;
    const uint8_t* e = GetMapObjectEntry(block, 1);
    // With first past the last object nothing has to be in sequence; start is then the end of the
    // area, and the walk only asks that no object reaches beyond it.
    const uint64_t start = first <= count ? Word(GetMapObjectEntry(block, first) + 24) : dataLength;
    TRect bounds = kEmptyRect;
    int32_t i = 1;
    // Objects before first may have gaps or share data among themselves; they only must not reach
    // past start, because an edit moves everything from there on. Their bounds are united too,
    // since the header's bounds cover the whole block.
    for (; i < first && i <= count; ++i, e += MapObjectEntrySize) {
        if (EntryEnd(e) > start)
            return check;
        if (i != except)
            UniteEntryBounds(bounds, e);
    }
    // Each object ends where the next begins, the last at the area's end.
    uint64_t end = start;
    // With lengths 10, 20, 30, offsets 0, 10, 30, a 60-byte area and first 2: start is 10, object
    // 1 ends at 10 and passes, object 2 takes end to 30, object 3 to 60, which equals the area's
    // length. An offset of 34 for object 3 would stop the walk.
    for (; i <= count; ++i, e += MapObjectEntrySize) {
        if (Word(e + 24) != end)
            return check;
        end = EntryEnd(e);
        if (i != except)
            UniteEntryBounds(bounds, e);
    }
    if (end != dataLength)
        return check;
    check.LaidOut = true;
    check.OtherBounds = bounds;
    return check;
}

bool IsMapDataLaidOutFrom(const uint8_t* block, int32_t first)
{
    // Index 0 matches no object, so none is left out of the bounds, which are dropped here anyway.
    return CheckMapDataLayout(block, first, 0).LaidOut;
}

TQMOBlock PackMapData(const uint8_t* block)
{
    if (!block)
        return {};
    const int32_t count = GetMapObjectCount(block);
    const uint32_t start = GetMapDataAreaStart(block);
    // Summed in 64 bits, so that many objects sharing one large piece of data cannot wrap the
    // total before it is compared with the limit.
    uint64_t total = start;
    for (int32_t i = 1; i <= count; ++i)
        total += GetMapObjectAbsLength(GetMapObjectEntry(block, i));
    // Objects that share data are each given their own copy: a block whose
    // copies would pass the 32-bit size is left as it is.
    if (total > MapDataFileLimit && total > GetMapDataBlockSize(block))
        return {};
    // The copy takes header and index as they stand, so each entry still holds its old offset when
    // the loop reads it and is overwritten only after its data is copied. Offsets 0 and 14 with
    // lengths 10 and 6 become 0 and 10, and the 4 bytes between are dropped.
    TQMOBlock packed(static_cast<size_t>(total));
    std::memcpy(packed.data(), block, start);
    WriteBlockUInt32(packed.data() + 4, static_cast<uint32_t>(total));
    const uint8_t* from = GetMapDataArea(block);
    uint8_t* to = packed.data() + start;
    uint32_t written = 0;
    for (int32_t i = 1; i <= count; ++i) {
        uint8_t* e = GetMapObjectEntry(packed.data(), i);
        const uint32_t length = GetMapObjectAbsLength(e);
        std::memcpy(to + written, from + GetMapObjectDataOffset(e), length);
        SetEntryOffset(e, written);
        written += length;
    }
    return packed;
}

namespace {

// Changes the offsets of the entries after `index` and the total size by
// delta bytes.
void ShiftLaterObjects(uint8_t* block, int32_t index, int64_t delta)
{
    // Must run after ShiftDataTail, which still needs the old total size to know how many bytes to
    // move. Delta may be negative: the sums are made in 64 bits and narrowed only when stored.
    // Entry `index` itself is left to the caller, as its offset does not change.
    const int32_t count = GetMapObjectCount(block);
    for (int32_t j = index + 1; j <= count; ++j) {
        uint8_t* e = GetMapObjectEntry(block, j);
        SetEntryOffset(e, static_cast<uint32_t>(GetMapObjectDataOffset(e) + delta));
    }
    WriteBlockUInt32(block + 4, static_cast<uint32_t>(GetMapDataBlockSize(block) + delta));
}

// Moves the data area's bytes from `at` (relative to the data area) to its
// end by delta bytes.
void ShiftDataTail(uint8_t* block, uint32_t at, int64_t delta)
{
    // A negative delta overwrites the bytes just before `at`, which is how a point or the end of a
    // text is removed; a positive one opens a hole whose old bytes stay until the caller fills
    // them. Room for the growth must be checked beforehand. Source and destination usually
    // overlap, so memmove is required.
    uint8_t* area = GetMapDataArea(block);
    const uint32_t length = DataAreaLength(block);
    std::memmove(area + at + delta, area + at, length - at);
}

void OffsetPoints(uint8_t* points, int64_t count, int32_t dx, int32_t dy)
{
    for (int64_t i = 0; i < count; ++i) {
        const TPoint p = ReadBlockPoint(points, static_cast<int32_t>(i));
        WriteBlockPoint(points, static_cast<int32_t>(i), {Add(p.X, dx), Add(p.Y, dy)});
    }
}

} // namespace

bool OffsetMapObject(uint8_t* block, int32_t index, int32_t dx, int32_t dy, bool recomputeBounds)
{
    // No layout check is needed here: coordinates are rewritten where they stand and no byte
    // changes its place.
    if ((dx == 0 && dy == 0) || !ValidIndex(block, index))
        return false;
    uint8_t* e = GetMapObjectEntry(block, index);
    const uint8_t kind = GetMapObjectEntryKind(e);
    const uint32_t length = GetMapObjectAbsLength(e);
    if (kind == 0 || length == 0)
        return false;
    const TRect old = GetMapObjectBounds(e);
    // Empty bounds stay empty. Offsetting them would turn the mark for "no bounds" into an
    // ordinary rectangle that then counts in every union.
    const bool hasBounds = old != kEmptyRect;
    const TRect moved =
        hasBounds ? TRect{Add(old.Left, dx), Add(old.Top, dy), Add(old.Right, dx), Add(old.Bottom, dy)} : old;
    SetEntryBounds(e, moved);
    uint8_t* data = GetMapObjectData(block, index);
    switch (kind) {
    case mokPolygon:
    case mokPolyline:
    case mokPolypoint:
    case mokPoints:
    // These kinds are read as a plain run of 8-byte points from the start of the data; a rest
    // shorter than 8 bytes is not touched.
    case mokUnknown: OffsetPoints(data, length / 8, dx, dy); break;
    case mokMultipartPolygon:
    // Other data stands before the points in these kinds, so GetMapObjectPoints finds where they
    // start and how many there are.
    case mokNamedThickLine: {
        int32_t n = 0;
        const uint8_t* points = GetMapObjectPoints(block, index, n);
        if (points)
            OffsetPoints(const_cast<uint8_t*>(points), n, dx, dy);
        break;
    }
    case mokEllipse:
        if (length >= 16) {
            const TRect r = ReadBlockRect(data);
            WriteBlockRect(data, {Add(r.Left, dx), Add(r.Top, dy), Add(r.Right, dx), Add(r.Bottom, dy)});
        }
        break;
    case mokTextPoint:
    case mokStretchedText:
        // The bounds decide, not the old anchor: a text with bounds 0..10 both ways, moved by dx
        // 5, gets its anchor at (10, 5) wherever it stood before.
        if (length >= 8) {
            // Texts stand at the centre of their bounds; without bounds the
            // anchor itself moves.
            const TPoint a = ReadBlockPoint(data, 0);
            WriteBlockPoint(data, 0, hasBounds ? WorldRectCenter(moved) : TPoint{Add(a.X, dx), Add(a.Y, dy)});
        }
        break;
    default: break;
    }
    if (recomputeBounds)
        UpdateMapDataBlockBounds(block);
    return true;
}

void OffsetMapObjects(uint8_t* block, int32_t dx, int32_t dy)
{
    if (!block)
        return;
    bool moved = false;
    const int32_t count = GetMapObjectCount(block);
    // The call stands before `|| moved` on purpose: the other way round, the first object that
    // moved would short-circuit the rest and leave them in place.
    for (int32_t i = 1; i <= count; ++i)
        moved = OffsetMapObject(block, i, dx, dy, false) || moved;
    // Once at the end, also when the last object itself could not move.
    if (moved)
        UpdateMapDataBlockBounds(block);
}

bool AppendEmptyMapObject(uint8_t* block, uint32_t capacity, uint8_t kind)
{
    if (!block)
        return false;
    const uint32_t count = GetMapObjectCount(block);
    const uint32_t size = GetMapDataBlockSize(block);
    // The count is stored in 16 bits, so a block at the limit cannot take another object. The sum
    // with the entry size is 64-bit to keep it from wrapping below the capacity.
    if (count >= MaxMapObjectCount || size < GetMapDataAreaStart(block) || uint64_t(size) + MapObjectEntrySize > capacity)
        return false;
    const uint32_t start = GetMapDataAreaStart(block);
    const uint32_t dataLength = size - start;
    // The data area moves up by one entry and the new entry takes the room at its old start. That
    // room still holds the first bytes of the data, so it is cleared before it is filled in.
    // Existing offsets stay true, being relative to the area, and dataLength places the new object
    // at the end of the data, which keeps the block laid out.
    std::memmove(block + start + MapObjectEntrySize, block + start, dataLength);
    std::memset(block + start, 0, MapObjectEntrySize);
    InitMapObjectEntry(block + start, kind, kEmptyRect, 0, dataLength, 0);
    WriteBlockUInt32(block + 4, size + MapObjectEntrySize);
    WriteBlockUInt16(block + 24, static_cast<uint16_t>(count + 1));
    return true;
}

namespace {

// Removes object I, which the check found laid out, and gives the header
// the bounds the check found for the objects that stay.
void RemoveLaidOutObject(uint8_t* block, int32_t index, const TRect& remaining)
{
    const int32_t count = GetMapObjectCount(block);
    const uint32_t start = GetMapDataAreaStart(block);
    const uint32_t dataLength = DataAreaLength(block);
    const uint32_t offset = GetMapObjectDataOffset(GetMapObjectEntry(block, index));
    // The length is measured to the next object's offset; in a block that passed the check this
    // equals the stored magnitude. With lengths 10, 20, 30 and index 2, offset is 10, next is 30,
    // and object 3 goes from offset 30 to 10.
    const uint32_t next =
        index < count ? GetMapObjectDataOffset(GetMapObjectEntry(block, index + 1)) : dataLength;
    const uint32_t length = next - offset;
    // Entries after I down one place, the data before I down by one entry,
    // the data after I down by its length and one entry.
    std::memmove(GetMapObjectEntry(block, index), GetMapObjectEntry(block, index + 1),
                 MapObjectEntrySize * (count - index));
    // The order of the three moves matters. The entries go first, because this move writes over
    // the last entry's old place; the data before the object goes next, because the last move
    // would otherwise overwrite its final bytes.
    std::memmove(block + start - MapObjectEntrySize, block + start, offset);
    std::memmove(block + start - MapObjectEntrySize + offset, block + start + next, dataLength - next);
    WriteBlockUInt16(block + 24, static_cast<uint16_t>(count - 1));
    uint8_t* e = GetMapObjectEntry(block, index);
    for (int32_t j = index; j <= count - 1; ++j, e += MapObjectEntrySize)
        SetEntryOffset(e, GetMapObjectDataOffset(e) - length);
    WriteBlockUInt32(block + 4, GetMapDataBlockSize(block) - length - MapObjectEntrySize);
    WriteBlockRect(block + 8, remaining);
}

} // namespace

bool DeleteMapObject(uint8_t* block, int32_t index)
{
    if (!ValidIndex(block, index))
        return false;
    // Checked from the object and with it excepted, so one walk gives both the permission to move
    // data and the header bounds without it.
    const TMapDataLayoutCheck check = CheckMapDataLayout(block, index, index);
    if (!check.LaidOut)
        return false;
    RemoveLaidOutObject(block, index, check.OtherBounds);
    return true;
}

bool DeleteMapObject(uint8_t* block, int32_t index, const TMapDataLayoutCheck& check)
{
    // A check of another block, of this one before a change, or of another
    // object is no use: the whole check again.
    if (!ValidIndex(block, index) || !check.LaidOut || check.Block != block || check.First != index ||
        check.Except != index || check.Size != GetMapDataBlockSize(block) ||
        check.Count != GetMapObjectCount(block))
        return DeleteMapObject(block, index);
    RemoveLaidOutObject(block, index, check.OtherBounds);
    return true;
}

int32_t DeleteMapObjects(uint8_t* block, const std::vector<bool>& remove)
{
    const int32_t count = block ? GetMapObjectCount(block) : 0;
    if (count < 1)
        return 0;
    const TMapDataLayoutCheck check = CheckMapDataLayout(block, 1, 0);
    if (!check.LaidOut)
        return -1;
    // A vector shorter than the count is allowed: objects past its end are kept.
    const auto removed = [&](int32_t i) { return size_t(i) < remove.size() && remove[size_t(i)]; };
    // One pass: the kept entries move down over the removed ones, then each
    // kept object's data moves down (never past data not yet moved, since
    // every place is at or before the one it leaves).
    const uint32_t oldStart = GetMapDataAreaStart(block);
    const uint32_t dataLength = DataAreaLength(block);
    // The old index is copied because both passes need the original offsets, while the first pass
    // writes new entries over it and the second moves data over what is left.
    std::vector<uint8_t> entries(GetMapObjectEntry(block, 1), GetMapObjectEntry(block, 1) + size_t(count) * MapObjectEntrySize);
    int32_t kept = 0;
    for (int32_t i = 1; i <= count; ++i)
        kept += !removed(i);
    // Nothing to remove leaves the block untouched, header bounds included.
    if (kept == count)
        return 0;
    const uint32_t newStart = MapDataHeaderSize + MapObjectEntrySize * uint32_t(kept);
    uint32_t written = 0;
    int32_t w = 0;
    TRect bounds = kEmptyRect;
    // With lengths 10, 20, 30 and object 2 removed, object 3 becomes entry 2 with offset 10, and
    // written ends at 40. The data pass below repeats the same sums from 0, so the bytes land
    // where these offsets say.
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* old = entries.data() + size_t(i - 1) * MapObjectEntrySize;
        const uint32_t offset = Word(old + 24);
        const uint32_t next = i < count ? Word(old + MapObjectEntrySize + 24) : dataLength;
        if (removed(i))
            continue;
        ++w;
        uint8_t* e = GetMapObjectEntry(block, w);
        std::memcpy(e, old, MapObjectEntrySize);
        SetEntryOffset(e, written);
        UniteEntryBounds(bounds, old);
        written += next - offset;
    }
    // Data after the entries are all in place (the new entries end at or
    // before the old data's start).
    written = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* old = entries.data() + size_t(i - 1) * MapObjectEntrySize;
        const uint32_t offset = Word(old + 24);
        const uint32_t next = i < count ? Word(old + MapObjectEntrySize + 24) : dataLength;
        if (removed(i))
            continue;
        std::memmove(block + newStart + written, block + oldStart + offset, next - offset);
        written += next - offset;
    }
    WriteBlockUInt16(block + 24, static_cast<uint16_t>(kept));
    WriteBlockUInt32(block + 4, newStart + written);
    WriteBlockRect(block + 8, bounds);
    return count - kept;
}

bool MoveMapObject(uint8_t* block, int32_t from, int32_t to, uint32_t bufferSize, uint8_t* buffer)
{
    if (!block || !buffer || from == 0 || to == 0 || from == to || !ValidIndex(block, from) ||
        !ValidIndex(block, to))
        return false;
    // Everything between the two places moves, so the layout has to hold from the lower one on,
    // whichever way the object goes.
    const int32_t first = from < to ? from : to;
    if (!IsMapDataLaidOutFrom(block, first))
        return false;
    uint8_t* area = GetMapDataArea(block);
    uint8_t saved[MapObjectEntrySize];
    std::memcpy(saved, GetMapObjectEntry(block, from), MapObjectEntrySize);
    const uint32_t length = GetMapObjectAbsLength(saved);
    // Tested before the first write, so a refusal leaves the block as it was.
    if (length > bufferSize)
        return false;
    const uint32_t fromOffset = GetMapObjectDataOffset(saved);
    std::memcpy(buffer, area + fromOffset, length);
    if (from < to) {
        // Objects From+1..To move down one place and by L bytes.
        const uint8_t* last = GetMapObjectEntry(block, to);
        const uint32_t end = GetMapObjectDataOffset(last) + GetMapObjectAbsLength(last);
        // Moving 1 to 3 with lengths 10, 20, 30: end is 60, the 50 bytes from 10 go to 0, and
        // objects 2 and 3 get offsets 0 and 20. The loop runs upward because each entry is copied
        // into the place just vacated below it.
        std::memmove(area + fromOffset, area + fromOffset + length, end - fromOffset - length);
        for (int32_t j = from + 1; j <= to; ++j) {
            uint8_t* e = GetMapObjectEntry(block, j);
            SetEntryOffset(e, GetMapObjectDataOffset(e) - length);
            std::memmove(GetMapObjectEntry(block, j - 1), e, MapObjectEntrySize);
        }
    } else {
        // Objects To..From-1 move up one place and by L bytes.
        const uint32_t toOffset = GetMapObjectDataOffset(GetMapObjectEntry(block, to));
        // The mirror case, 3 to 1: the 30 bytes from 0 go to 30, and the offsets become 40 for
        // object 2 and 30 for object 1. The loop runs downward so that no entry is overwritten
        // before it is copied.
        std::memmove(area + toOffset + length, area + toOffset, fromOffset - toOffset);
        for (int32_t j = from - 1; j >= to; --j) {
            uint8_t* e = GetMapObjectEntry(block, j);
            SetEntryOffset(e, GetMapObjectDataOffset(e) + length);
            std::memmove(GetMapObjectEntry(block, j + 1), e, MapObjectEntrySize);
        }
    }
    uint32_t offset = 0;
    // Read after the entries have moved, so this is the object that now stands before the target:
    // in the 1 to 3 example it starts at 20 with length 30, and the saved data goes to 50. Total
    // size, count and header bounds stay, as the same objects remain.
    if (to > 1) {
        const uint8_t* before = GetMapObjectEntry(block, to - 1);
        offset = GetMapObjectDataOffset(before) + GetMapObjectAbsLength(before);
    }
    uint8_t* target = GetMapObjectEntry(block, to);
    std::memcpy(target, saved, MapObjectEntrySize);
    SetEntryOffset(target, offset);
    std::memcpy(area + offset, buffer, length);
    return true;
}

bool InsertMapObjectPoint(uint8_t* block, uint32_t capacity, int32_t index, int32_t position, TPoint point)
{
    if (!IsMapObjectOfKinds(block, index, kInsertablePointKinds))
        return false;
    int32_t count = 0;
    const uint8_t* points = GetMapObjectPoints(block, index, count);
    if (!points || uint64_t(GetMapDataBlockSize(block)) + 8 > capacity || !IsMapDataLaidOutFrom(block, index))
        return false;
    // Position 0 puts the point before the first; a negative or too large position means the end.
    if (position < 0 || position > count)
        position = count;
    uint8_t* e = GetMapObjectEntry(block, index);
    // Kept as an offset into the data area: position 2 in a plain polyline is 16 bytes past its
    // first point, and the 8 bytes opened there take the new point.
    const uint32_t at = static_cast<uint32_t>(points - GetMapDataArea(block)) + 8u * static_cast<uint32_t>(position);
    ShiftDataTail(block, at, 8);
    WriteBlockPoint(GetMapDataArea(block) + at, 0, point);
    SetEntryLength(e, GetMapObjectAbsLength(e) + 8);
    // Adding a point can only widen the bounds, so a union is enough and the object's points need
    // not be read again.
    SetEntryBounds(e, UnionWorldRectPoint(GetMapObjectBounds(e), point));
    ShiftLaterObjects(block, index, 8);
    UpdateMapDataBlockBounds(block);
    return true;
}

bool SetMapObjectPoint(uint8_t* block, int32_t index, int32_t n, TPoint point)
{
    if (n < 1 || !IsMapObjectOfKinds(block, index, kEditablePointKinds))
        return false;
    int32_t count = 0;
    const uint8_t* points = GetMapObjectPoints(block, index, count);
    if (!points || n > count || ReadBlockPoint(points, n - 1) == point)
        return false;
    // The size stays the same, so no data moves and no layout check is made. The object's bounds
    // are recomputed because the old point may have been the one that held an edge.
    WriteBlockPoint(const_cast<uint8_t*>(points), n - 1, point);
    UpdateMapObjectBounds(block, index);
    UpdateMapDataBlockBounds(block);
    return true;
}

bool DeleteMapObjectPoint(uint8_t* block, int32_t index, int32_t n)
{
    if (!IsMapObjectOfKinds(block, index, kInsertablePointKinds))
        return false;
    int32_t count = 0;
    const uint8_t* points = GetMapObjectPoints(block, index, count);
    if (!points || n < 1 || n > count || !IsMapDataLaidOutFrom(block, index))
        return false;
    uint8_t* e = GetMapObjectEntry(block, index);
    // The end of point N, not its start: for N = 2 the bytes from 16 on move down to 8 and cover
    // the point.
    const uint32_t at = static_cast<uint32_t>(points - GetMapDataArea(block)) + 8u * static_cast<uint32_t>(n);
    ShiftDataTail(block, at, -8);
    SetEntryLength(e, GetMapObjectAbsLength(e) - 8);
    ShiftLaterObjects(block, index, -8);
    // A removed point may have held an edge, so the bounds are found anew, after the entry's
    // length already leaves the point out.
    UpdateMapObjectBounds(block, index);
    UpdateMapDataBlockBounds(block);
    return true;
}

bool SetMapObjectText(uint8_t* block, uint32_t capacity, int32_t index, const std::string& text)
{
    if (!IsMapObjectOfKinds(block, index, kTextKinds))
        return false;
    uint8_t* e = GetMapObjectEntry(block, index);
    const uint32_t length = GetMapObjectAbsLength(e);
    const bool named = GetMapObjectEntryKind(e) == mokNamedThickLine;
    // A named line has its name's length in the 4 bytes before the name, which starts at byte 8,
    // with the points behind it. In the other text kinds the text starts at byte 12 and fills the
    // rest of the data.
    const uint32_t head = named ? 8 : 12;
    if (length < head)
        return false;
    uint8_t* data = GetMapObjectData(block, index);
    const int64_t oldLength = named ? ReadBlockInt32(data + 4) : int64_t(length) - head;
    // A stored name length that is negative or runs past the object's data is refused, since the
    // tail to move is found from it.
    if (oldLength < 0 || head + oldLength > length || !IsMapDataLaidOutFrom(block, index))
        return false;
    const int64_t delta = static_cast<int64_t>(text.size()) - oldLength;
    // The sums are signed 64-bit because delta may be negative; the upper limit keeps the new
    // length within the signed word of the entry.
    if (int64_t(GetMapDataBlockSize(block)) + delta > int64_t(capacity) ||
        int64_t(length) + delta > INT32_MAX)
        return false;
    const uint32_t textAt = static_cast<uint32_t>(data - GetMapDataArea(block)) + head;
    if (delta != 0) {
        // A name going from 5 to 8 bytes has delta 3: all from its old end on, the line's own
        // points included, moves up 3 bytes, the entry grows by 3, and the word before the name
        // becomes 8. The move comes before the copy, or a longer text would overwrite what follows
        // it.
        ShiftDataTail(block, static_cast<uint32_t>(textAt + oldLength), delta);
        SetEntryLength(e, static_cast<uint32_t>(length + delta));
        ShiftLaterObjects(block, index, delta);
    }
    uint8_t* area = GetMapDataArea(block);
    std::memcpy(area + textAt, text.data(), text.size());
    if (named)
        WriteBlockInt32(area + textAt - 4, static_cast<int32_t>(text.size()));
    return true;
}
