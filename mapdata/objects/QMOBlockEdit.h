#pragma once
// Editing operations on a map-data block in place (see QMOBlock.h): moving
// objects, appending, deleting and reordering them, and inserting, replacing
// and deleting points and texts. Each keeps the index entries, data
// offsets, total size, count and bounds consistent while it moves bytes
// inside the one allocation. Indexes are 1-based; point positions count the
// points of an object's point list (after the part table of a multipart
// polygon, after the name of a named line). Point lists are plain.
//
// None of them allocates. An operation that makes the block larger is given
// the allocation's capacity in bytes and refuses (answering false, changing
// nothing) when the room is missing; the owning collection grows the
// allocation first (TQCBaseMO::GrowMapData).
//
// They rely on the layout every block of this system has: the objects' data
// follow each other in index order without gaps. An operation that moves
// data refuses a block whose objects from the one edited onward are not
// laid out so, rather than overwrite other objects' data.
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/objects/QMOBlock.h"

// Objects first..count follow each other without gaps up to the end of the
// data area and no earlier object reaches into their data: the layout that
// the operations below need before they move data behind an object.
bool IsMapDataLaidOutFrom(const uint8_t* block, int32_t first);

// What one walk over a block's index learns: whether objects First..count
// are laid out so (IsMapDataLaidOutFrom), and then the union of the bounds
// of every object but object Except (all of them when Except is outside
// 1..count), which is the header's bounds once that object is gone. It
// describes the block as it was; the size and count tell a changed one.
struct TMapDataLayoutCheck {
    const uint8_t* Block = nullptr;
    uint32_t Size = 0;
    int32_t Count = 0;
    int32_t First = 0;
    int32_t Except = 0;
    bool LaidOut = false;
    TRect OtherBounds = kEmptyRect;
};
TMapDataLayoutCheck CheckMapDataLayout(const uint8_t* block, int32_t first, int32_t except);

// A copy of the block laid out as the operations here need it: each
// object's data (|length| bytes from its offset) right after the one before,
// in index order, and nothing behind the last; entries, lengths and header
// otherwise kept. For blocks that come with gaps (a shapefile reader's
// record numbers behind each object, an older layer saved so). The block
// must be sound (CheckMapDataBlock). This one allocates: the copy; empty
// when copies of shared data would grow the block past the file limit.
TQMOBlock PackMapData(const uint8_t* block);

// Kinds whose points can be inserted and deleted: 1, 2, 3, 8, 9, 11; points
// can be replaced in those and in kind 7. Texts: kinds 5, 6, 8.
inline constexpr TQMOKindSet kInsertablePointKinds = MOKindBit(mokPolygon) | MOKindBit(mokPolyline) |
                                                     MOKindBit(mokPolypoint) | MOKindBit(mokNamedThickLine) |
                                                     MOKindBit(mokPoints) | MOKindBit(mokUnknown);
inline constexpr TQMOKindSet kEditablePointKinds = kInsertablePointKinds | MOKindBit(mokMultipartPolygon);
inline constexpr TQMOKindSet kTextKinds =
    MOKindBit(mokTextPoint) | MOKindBit(mokStretchedText) | MOKindBit(mokNamedThickLine);

// Moves object I and its entry bounds by (dx, dy): the points of kinds 1, 2,
// 3, 9, 11, those after the part table (7) or the name (8), the stored
// rectangle (4), the anchor of texts (5, 6: the centre of the moved bounds).
// False when nothing moves (no offset, no block, I outside 1..count, kind 0
// or no data). With recompute the header bounds follow.
bool OffsetMapObject(uint8_t* block, int32_t index, int32_t dx, int32_t dy, bool recomputeBounds);
// Every object, and the header bounds once at the end.
void OffsetMapObjects(uint8_t* block, int32_t dx, int32_t dy);

// A new last object of the kind with no data and empty bounds; needs 32
// more bytes of room. The header bounds stay. False at 65535 objects.
bool AppendEmptyMapObject(uint8_t* block, uint32_t capacity, uint8_t kind);
// Removes object I with its data (measured to the next object's data) and
// recomputes the header bounds.
bool DeleteMapObject(uint8_t* block, int32_t index);
// The same after the caller's own check of this block from I with I
// excepted (CheckMapDataLayout (block, I, I)), which spares a second walk
// over the index; any other check is done again.
bool DeleteMapObject(uint8_t* block, int32_t index, const TMapDataLayoutCheck& check);
// Removes every object I with Remove[I] set (index 0 unused) in one pass and
// recomputes the header bounds: how many went, -1 (nothing changed) when
// the block is not laid out object after object.
int32_t DeleteMapObjects(uint8_t* block, const std::vector<bool>& remove);
// Puts object From at place To, the objects between moving up or down one
// place; its data is held in the caller's buffer meanwhile. False when the
// buffer is missing or smaller than the object's data.
bool MoveMapObject(uint8_t* block, int32_t from, int32_t to, uint32_t bufferSize, uint8_t* buffer);

// Inserts the point after `position` points (clamped to -1..count, -1 the
// end); needs 8 more bytes of room.
bool InsertMapObjectPoint(uint8_t* block, uint32_t capacity, int32_t index, int32_t position, TPoint point);
// Replaces point N (1-based); false when it already is that point.
bool SetMapObjectPoint(uint8_t* block, int32_t index, int32_t n, TPoint point);
bool DeleteMapObjectPoint(uint8_t* block, int32_t index, int32_t n);
// Replaces the text of a text point or stretched text, or the name of a
// named line; a longer text needs the growth in room.
bool SetMapObjectText(uint8_t* block, uint32_t capacity, int32_t index, const std::string& text);
