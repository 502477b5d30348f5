/*
 * Reads, builds, checks and measures map-data blocks, in which a header is followed by an entry
 * table and then the objects' data. Nearly everything goes through the byte-wise readers and
 * writers: an object's entry is found from its index, its data from the entry's offset and the
 * start of the data area, and its points from the kind. The accessors do no bounds checks against
 * the block's size, so a loaded block passes CheckMapDataBlock before LoadMapDataFile hands it
 * over. After an object's data changes, its own bounds must be updated before those of the block,
 * which are merged from the entries.
 */
#include "mapdata/objects/QMOBlock.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "foundation/files/QFileServices.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QSError.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"

namespace {

// The kinds whose data holds a point list. Ellipses, both text kinds and text points (4, 5, 6 and
// 10) are left out, so GetMapObjectPointCount answers 0 for them.
constexpr TQMOKindSet PointKinds = MOKindBit(1) | MOKindBit(2) | MOKindBit(3) | MOKindBit(7) |
                                   MOKindBit(8) | MOKindBit(9) | MOKindBit(11);

// |length| as a 64-bit value, so that the most negative length cannot wrap.
int64_t AbsLength(int32_t length) { return std::llabs(static_cast<int64_t>(length)); }

// The header is as long as one entry, so three objects give 32 + 32 x 3 = 128. The largest count,
// 65535, gives 2,097,152, far from overflowing 32 bits.
uint32_t DataAreaOffset(uint16_t count) { return MapDataHeaderSize + MapObjectEntrySize * count; }

// Copies the points out of the block, since they may lie at unaligned addresses there. A count of
// zero or less gives an empty list.
std::vector<TPoint> ReadPoints(const uint8_t* p, int32_t count) {
    std::vector<TPoint> pts(count > 0 ? count : 0);
    for (int32_t i = 0; i < count; ++i) pts[i] = ReadBlockPoint(p, i);
    return pts;
}

std::string NumberText(int64_t n) { return std::to_string(n); }

// Coordinates are 32-bit and wrap as stored data does; no undefined overflow.
int32_t WrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

} // namespace

int32_t ReadBlockInt32(const uint8_t* p) { return static_cast<int32_t>(ReadBlockUInt32(p)); }

// Each byte is widened to unsigned before its shift; as a plain int, a high byte of 128 or more
// would be shifted into the sign bit.
uint32_t ReadBlockUInt32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t ReadBlockUInt16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void WriteBlockInt32(uint8_t* p, int32_t v) { WriteBlockUInt32(p, static_cast<uint32_t>(v)); }

void WriteBlockUInt32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void WriteBlockUInt16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

TRect ReadBlockRect(const uint8_t* p) {
    return {ReadBlockInt32(p), ReadBlockInt32(p + 4), ReadBlockInt32(p + 8), ReadBlockInt32(p + 12)};
}

void WriteBlockRect(uint8_t* p, const TRect& r) {
    WriteBlockInt32(p, r.Left);
    WriteBlockInt32(p + 4, r.Top);
    WriteBlockInt32(p + 8, r.Right);
    WriteBlockInt32(p + 12, r.Bottom);
}

// Here n counts from 0, unlike object indexes and the n of DecodePackedPoint, which count from 1.
TPoint ReadBlockPoint(const uint8_t* points, int32_t n) {
    return {ReadBlockInt32(points + 8 * n), ReadBlockInt32(points + 8 * n + 4)};
}

void WriteBlockPoint(uint8_t* points, int32_t n, TPoint p) {
    WriteBlockInt32(points + 8 * n, p.X);
    WriteBlockInt32(points + 8 * n + 4, p.Y);
}

// The tests run from the outside in, each one making the reads of the next possible: header
// present, marker, size, entry table, then each object. The first fault found ends the check.
// Point data is not checked for being a whole number of points; the point counters drop the
// remainder.
std::string CheckMapDataBlock(const uint8_t* block, size_t size) {
    if (!block || size < MapDataHeaderSize) return "block shorter than its header";
    if (ReadBlockUInt16(block) != MapDataBlockMarker) return "no map data block marker";
    // The size must match exactly: a block with bytes left over is refused just as a truncated one
    // is.
    if (ReadBlockUInt32(block + 4) != size)
        return "size field " + NumberText(ReadBlockUInt32(block + 4)) + " differs from the block's " +
               NumberText(size) + " bytes";
    const uint16_t count = GetMapObjectCount(block);
    // Must come before the loop, which reads entries up to the count without testing them again.
    const uint64_t dataStart = DataAreaOffset(count);
    if (dataStart > size) return "object count " + NumberText(count) + " exceeds the block";
    const uint64_t dataLength = size - dataStart;
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* e = block + MapObjectEntrySize * i;
        // Named only when something is wrong: a good block makes no text.
        auto which = [i] { return std::string("object ").append(NumberText(i)).append(": "); };
        const int64_t len = AbsLength(GetMapObjectDataLength(e));
        const uint64_t off = GetMapObjectDataOffset(e);
        // The offset is tested first, so that the subtraction cannot wrap below zero. With 100
        // data bytes, offset 90 and length 20 fail because 20 > 100 - 90.
        if (off > dataLength || static_cast<uint64_t>(len) > dataLength - off)
            return which() + "data outside the block";
        // The heads that the accessors read inside an object. Ellipses and
        // texts without data are read as having none.
        int64_t head = 0;
        // The flag in bit 7 is masked off, so flagged objects have their heads checked like the
        // others.
        switch (GetMapObjectEntryKind(e) & 127) {
        case mokEllipse: head = len == 0 ? 0 : 16; break;
        case mokTextPoint:
        case mokStretchedText: head = len == 0 ? 0 : 12; break;
        // One 8-byte item per part stands before the points. The product is taken in 64 bits
        // because the part count can be any 32-bit value.
        case mokMultipartPolygon: head = 8 * static_cast<int64_t>(GetMapObjectPartCount(e)); break;
        case mokNamedThickLine: {
            // The name length sits at byte 4 of the data, so 8 bytes must be known to exist before
            // it is read.
            if (len < 8) return which() + "named line shorter than its head";
            const int32_t n = ReadBlockInt32(block + dataStart + off + 4);
            if (n < 0) return which() + "negative name length";
            head = 8 + static_cast<int64_t>(n);
            break;
        }
        default: break;
        }
        // For a named line this also proves that the whole name lies inside the object: length 20
        // with a name of 13 bytes needs 21 and is refused.
        if (head > len) return which() + "data shorter than its head";
    }
    return {};
}

bool IsMapDataBlockValid(const uint8_t* block, size_t size) { return CheckMapDataBlock(block, size).empty(); }

uint8_t* GetFirstMapObjectEntry(uint8_t* block) { return block + MapObjectEntrySize; }
const uint8_t* GetFirstMapObjectEntry(const uint8_t* block) { return block + MapObjectEntrySize; }
const uint8_t* GetNextMapObjectEntry(const uint8_t* entry) { return entry + MapObjectEntrySize; }
// The sign of n is dropped, so the step is forward even for a negative n.
const uint8_t* SkipMapObjectEntries(const uint8_t* entry, int32_t n) {
    return entry + MapObjectEntrySize * static_cast<uint32_t>(std::abs(n));
}

// A negative data length counts by its size: 2 objects and a length of -40 give 32 + 64 + 40 =
// 136.
uint32_t CalcMapDataBlockSize(int32_t count, int32_t dataLength) {
    return MapDataHeaderSize + MapObjectEntrySize * static_cast<uint32_t>(count) +
           static_cast<uint32_t>(AbsLength(dataLength));
}

// Fills in the header only; the caller provides at least 32 bytes and writes the entries and data
// itself. The count is tested before the first write, so a refused call leaves the buffer as it
// was. Bytes 26 and 27 are not written.
void InitMapDataBlock(uint8_t* block, uint32_t totalSize, const TRect& bounds, int32_t count,
                      uint16_t secondWord) {
    if (count < 0 || static_cast<uint32_t>(count) > MaxMapObjectCount)
        throw EQSError("Too many map objects for one block (" + NumberText(count) + ", at most 65535)");
    WriteBlockUInt16(block, MapDataBlockMarker);
    WriteBlockUInt16(block + 2, secondWord);
    WriteBlockUInt32(block + 4, totalSize);
    WriteBlockRect(block + 8, bounds);
    WriteBlockUInt16(block + 24, static_cast<uint16_t>(count));
    WriteBlockUInt32(block + 28, 0);
}

void InitMapDataBlockForObjects(uint8_t* block, const TRect& bounds, int32_t count,
                                int32_t dataLength, uint16_t secondWord) {
    // Tested here as well, so that the size is never calculated from a negative or oversized
    // count.
    if (count < 0 || static_cast<uint32_t>(count) > MaxMapObjectCount)
        throw EQSError("Too many map objects for one block (" + NumberText(count) + ", at most 65535)");
    InitMapDataBlock(block, CalcMapDataBlockSize(count, dataLength), bounds, count, secondWord);
}

// The offset counts from the start of the data area, not of the block. The attribute's meaning
// depends on the kind: the part count for a multipart polygon, the icon number for a text point.
void InitMapObjectEntry(uint8_t* entry, uint8_t kind, const TRect& bounds, int32_t length,
                        uint32_t offset, uint32_t attribute) {
    // Writing 16 bits sets the kind and clears the byte after it; the mask means that a new entry
    // never carries the bit 7 flag.
    WriteBlockUInt16(entry, kind & 127);
    WriteBlockRect(entry + 4, bounds);
    WriteBlockInt32(entry + 20, length);
    WriteBlockUInt32(entry + 24, offset);
    WriteBlockUInt32(entry + 28, attribute);
}

uint32_t GetMapDataBlockSize(const uint8_t* block) { return ReadBlockUInt32(block + 4); }
TRect GetMapDataBlockBounds(const uint8_t* block) { return ReadBlockRect(block + 8); }
uint16_t GetMapObjectCount(const uint8_t* block) { return ReadBlockUInt16(block + 24); }

// Computed in 64 bits, so a size field smaller than the header and entry table gives a negative
// number instead of a huge one.
int64_t GetMapDataBlockDataLength(const uint8_t* block) {
    return static_cast<int64_t>(GetMapDataBlockSize(block)) - DataAreaOffset(GetMapObjectCount(block));
}

// No subtraction is needed for the 1-based index, because the header takes up the place of entry
// 0. Index 0 would therefore give the header itself.
uint8_t* GetMapObjectEntry(uint8_t* block, int32_t index) { return block + MapObjectEntrySize * index; }
const uint8_t* GetMapObjectEntry(const uint8_t* block, int32_t index) {
    return block + MapObjectEntrySize * index;
}
uint8_t GetMapObjectEntryKind(const uint8_t* entry) { return entry[0]; }
uint8_t GetMapObjectKind(const uint8_t* block, int32_t index) {
    return GetMapObjectEntryKind(GetMapObjectEntry(block, index));
}
int32_t GetMapObjectDataLength(const uint8_t* entry) { return ReadBlockInt32(entry + 20); }
uint32_t GetMapObjectDataOffset(const uint8_t* entry) { return ReadBlockUInt32(entry + 24); }
uint32_t GetMapObjectPartCount(const uint8_t* entry) { return ReadBlockUInt32(entry + 28); }
TRect GetMapObjectBounds(const uint8_t* entry) { return ReadBlockRect(entry + 4); }

uint8_t* GetMapDataArea(uint8_t* block) { return block + DataAreaOffset(GetMapObjectCount(block)); }
const uint8_t* GetMapDataArea(const uint8_t* block) {
    return block + DataAreaOffset(GetMapObjectCount(block));
}
uint8_t* GetMapObjectData(uint8_t* block, int32_t index) {
    return GetMapDataArea(block) + GetMapObjectDataOffset(GetMapObjectEntry(block, index));
}
const uint8_t* GetMapObjectData(const uint8_t* block, int32_t index) {
    return GetMapDataArea(block) + GetMapObjectDataOffset(GetMapObjectEntry(block, index));
}

// Measures from the start of the first object's data to the end of the last one's, so it fits data
// stored in index order. With offsets 0, 40 and 100 and a last length of 24, objects 2 to 3 take
// 100 - 40 + 24 = 84 bytes. Any gaps between them are included.
int64_t GetMapObjectRangeDataSize(const uint8_t* block, int32_t first, int32_t last) {
    const int32_t count = block ? GetMapObjectCount(block) : 0;
    if (count == 0) return 0;
    // Out-of-range indexes are pulled in rather than refused, and a last below first becomes
    // first, so at least one object is measured.
    first = std::clamp(first, 1, count);
    last = std::clamp(last, first, count);
    return static_cast<int64_t>(GetMapObjectDataOffset(GetMapObjectEntry(block, last))) -
           GetMapObjectDataOffset(GetMapObjectEntry(block, first)) +
           AbsLength(GetMapObjectDataLength(GetMapObjectEntry(block, last)));
}

// Works the rectangle out from the data and does not store it; UpdateMapObjectBounds does that.
// The size matters for text points only. Objects with too little data for their kind, and kinds
// not handled here, give kEmptyRect or the bounds of an empty point list.
TRect ComputeMapObjectBounds(const uint8_t* block, int32_t index, int32_t size) {
    TRect r = kEmptyRect;
    const uint8_t* data = GetMapObjectData(block, index);
    if (!data) return r;
    const uint8_t* e = GetMapObjectEntry(block, index);
    const int64_t len = AbsLength(GetMapObjectDataLength(e));
    switch (GetMapObjectEntryKind(e)) {
    case mokPolygon:
    case mokPolyline:
    case mokPolypoint:
    case mokPoints:
    case mokUnknown: {
        const auto pts = ReadPoints(data, static_cast<int32_t>(len / 8));
        return PointsWorldBounds(pts.data(), static_cast<int32_t>(pts.size()));
    }
    case mokEllipse: return len >= 16 ? ReadBlockRect(data) : r;
    case mokTextPoint: {
        if (len < 8) return r;
        const TPoint a = ReadBlockPoint(data, 0);
        // With a size below 1 the rectangle shrinks to the anchor point itself, which is what
        // UpdateMapObjectBounds stores.
        if (size >= 1) return WorldRectAround(a, size, size);
        return {a.X, a.Y, a.X, a.Y};
    }
    // The stored bounds are the answer here, as they are not derived from the data.
    case mokStretchedText: return GetMapObjectBounds(e);
    case mokMultipartPolygon: {
        if (GetMapObjectPartCount(e) == 0) return r;
        int32_t n = 0;
        // Skips the part table, so the points of all parts are measured together as one list.
        const uint8_t* p = GetMapObjectPoints(block, index, n);
        const auto pts = ReadPoints(p, n);
        return PointsWorldBounds(pts.data(), n);
    }
    case mokNamedThickLine: {
        int32_t n = 0;
        const uint8_t* p = GetMapObjectPoints(block, index, n);
        const auto pts = ReadPoints(p, n);
        return PointsWorldBounds(pts.data(), n);
    }
    default: return r;
    }
}

void UpdateMapObjectBounds(uint8_t* block, int32_t index) {
    uint8_t* e = GetMapObjectEntry(block, index);
    // Computing would only give back the rectangle already in the entry.
    if (GetMapObjectEntryKind(e) == mokStretchedText) return;
    WriteBlockRect(e + 4, ComputeMapObjectBounds(block, index, 0));
}

// Merges the bounds held in the entries without looking at the data, so stale entry bounds carry
// over into the header. A block without objects gets kEmptyRect.
void UpdateMapDataBlockBounds(uint8_t* block) {
    TRect r = kEmptyRect;
    const int32_t count = GetMapObjectCount(block);
    for (int32_t i = 1; i <= count; ++i) r = UnionWorldRects(r, GetMapObjectBounds(GetMapObjectEntry(block, i)));
    WriteBlockRect(block + 8, r);
}

double GetMapObjectLength(const uint8_t* block, int32_t index) {
    // A points object is places, not a path: it has no length.
    const uint8_t kind = GetMapObjectKind(block, index);
    // Multipart polygons and named lines also count as 0, and so add nothing to the block's total
    // length.
    if (kind != mokPolygon && kind != mokPolyline && kind != mokUnknown) return 0;
    const auto pts = GetMapObjectPointList(block, index);
    return PolylineLength(pts.data(), static_cast<int32_t>(pts.size()),
                          kind == mokPolygon || kind == mokUnknown);
}

double GetMapDataBlockTotalLength(const uint8_t* block) {
    double sum = 0;
    for (int32_t i = 1; i <= GetMapObjectCount(block); ++i) sum += GetMapObjectLength(block, i);
    return sum;
}

double GetMapObjectArea(const uint8_t* block, int32_t index) {
    const uint8_t kind = GetMapObjectKind(block, index);
    // Multipart polygons have no area here either, so the block total covers single polygons and
    // unknown objects only.
    if (kind != mokPolygon && kind != mokUnknown) return 0;
    const auto pts = GetMapObjectPointList(block, index);
    return ShoelaceArea(pts.data(), static_cast<int32_t>(pts.size()), false, 0.1);
}

double GetMapDataBlockTotalArea(const uint8_t* block) {
    double sum = 0;
    for (int32_t i = 1; i <= GetMapObjectCount(block); ++i) sum += GetMapObjectArea(block, i);
    return sum;
}

// Also serves as the index and null test for callers such as GetMapObjectText. An empty set
// accepts every kind, but the index must still be valid.
bool IsMapObjectOfKinds(const uint8_t* block, int32_t index, TQMOKindSet kinds) {
    if (!block || index <= 0 || index > GetMapObjectCount(block)) return false;
    if (kinds == 0) return true;
    const uint8_t kind = GetMapObjectKind(block, index);
    // A set has only 16 bits, so larger kind bytes, including those with the bit 7 flag, belong to
    // no non-empty set. The test comes first to keep the shift in range.
    return kind <= 15 && (kinds & MOKindBit(kind)) != 0;
}

// Looks at the final object alone: if that one is not of the wanted kinds the answer is -1, even
// when an earlier object would match.
int32_t GetLastMapObjectIndex(const uint8_t* block, TQMOKindSet kinds) {
    if (!block) return -1;
    const int32_t count = GetMapObjectCount(block);
    if (count > 0 && IsMapObjectOfKinds(block, count, kinds)) return count;
    return -1;
}

int32_t CountMapObjectsOfKind(const uint8_t* block, uint8_t kind, bool onlyWithData) {
    if (!block) return 0;
    int32_t n = 0;
    for (int32_t i = 1; i <= GetMapObjectCount(block); ++i) {
        const uint8_t* e = GetMapObjectEntry(block, i);
        if (GetMapObjectEntryKind(e) == kind && (!onlyWithData || GetMapObjectDataLength(e) != 0)) ++n;
    }
    return n;
}

// The icon number is the low half of the attribute word, the same field that holds the part count
// of a multipart polygon. An attribute of 0x00010005 gives icon 5.
uint16_t GetMapObjectIconNumber(const uint8_t* entry) {
    return static_cast<uint16_t>(GetMapObjectPartCount(entry) & 0xFFFF);
}

bool MapObjectHasIcon(const uint8_t* entry) {
    const uint16_t icon = GetMapObjectIconNumber(entry);
    // Both 0 and 65535 stand for no icon.
    return icon != 0 && icon != 65535;
}

bool IsIconMapObject(const uint8_t* block, int32_t index) {
    return GetMapObjectKind(block, index) == mokTextPoint && MapObjectHasIcon(GetMapObjectEntry(block, index));
}

// The text is whatever follows the 12-byte head, with no terminator: a length of 20, or -20, gives
// 8 bytes. An object without data gives an empty text.
std::string GetTextPointText(const uint8_t* data, int32_t length) {
    const int64_t n = AbsLength(length) - 12;
    if (n <= 0) return {};
    return std::string(reinterpret_cast<const char*>(data + 12), static_cast<size_t>(n));
}

// Needs at least 8 bytes of data, which the caller must have tested; GetMapObjectText does so.
std::string GetNamedLineName(const uint8_t* data) {
    const int32_t n = ReadBlockInt32(data + 4);
    if (n <= 0) return {};
    return std::string(reinterpret_cast<const char*>(data + 8), static_cast<size_t>(n));
}

std::string GetMapObjectText(const uint8_t* block, int32_t index) {
    // Must come first: it turns away a null block and a bad index before any entry is read.
    if (!IsMapObjectOfKinds(block, index, MOKindBit(5) | MOKindBit(6) | MOKindBit(8))) return {};
    const uint8_t* data = GetMapObjectData(block, index);
    if (GetMapObjectKind(block, index) == mokNamedThickLine)
        return AbsLength(GetMapObjectDataLength(GetMapObjectEntry(block, index))) >= 8 ? GetNamedLineName(data)
                                                                                     : std::string();
    return GetTextPointText(data, GetMapObjectDataLength(GetMapObjectEntry(block, index)));
}

// The pointer leads into the block itself and lasts no longer than the block does. A kind with
// points but no data gives a count of 0 with a pointer that is not null, so callers must go by the
// count. The count assumes plain 8-byte points; for packed lists use GetMapObjectPointCount.
const uint8_t* GetMapObjectPoints(const uint8_t* block, int32_t index, int32_t& count) {
    count = 0;
    const uint8_t* e = GetMapObjectEntry(block, index);
    const int64_t len = AbsLength(GetMapObjectDataLength(e));
    const uint8_t* data = GetMapObjectData(block, index);
    switch (GetMapObjectEntryKind(e) & 127) {
    case mokPolygon:
    case mokPolyline:
    case mokPolypoint:
    case mokPoints:
    case mokUnknown: count = static_cast<int32_t>(len / 8); return data;
    case mokMultipartPolygon: {
        const int64_t parts = GetMapObjectPartCount(e);
        // Each part item is as long as a point, so the parts can be subtracted directly: 56 bytes
        // with 2 parts leave 7 - 2 = 5 points, starting at byte 16.
        count = static_cast<int32_t>(std::max<int64_t>(0, len / 8 - parts));
        return data + 8 * parts;
    }
    case mokNamedThickLine: {
        if (len < 8) return nullptr;
        const int32_t n = ReadBlockInt32(data + 4);
        // With 35 bytes and a name of 3, (35 - 3 - 8) / 8 = 3 points follow from byte 11. Such odd
        // starts are why points are read byte by byte.
        count = static_cast<int32_t>(std::max<int64_t>(0, (len - n - 8) / 8));
        return data + 8 + n;
    }
    default: return nullptr;
    }
}

std::vector<TPoint> GetMapObjectPointList(const uint8_t* block, int32_t index) {
    int32_t n = 0;
    const uint8_t* p = GetMapObjectPoints(block, index, n);
    return p ? ReadPoints(p, n) : std::vector<TPoint>{};
}

// Expects the length of the point list alone, without name or part table. Any encoding other than
// 1 or 2 is taken as plain.
int32_t GetPackedPointCount(int32_t length, uint8_t encoding) {
    const int64_t l = AbsLength(length);
    switch (encoding) {
    // One whole point, then 4 bytes per step: 24 bytes hold (24 - 8) / 4 + 1 = 5 points.
    case 1: return l < 8 ? 0 : static_cast<int32_t>((l - 8) / 4 + 1);
    // The first and last points are whole, with 2 bytes for each one between: 22 bytes hold (22 -
    // 16) / 2 + 2 = 5 points. Up to 16 bytes there are only whole points.
    case 2: return static_cast<int32_t>(l > 16 ? (l - 16) / 2 + 2 : l / 8);
    default: return static_cast<int32_t>(l / 8);
    }
}

int32_t GetPackedNamedLinePointCount(int32_t length, uint8_t encoding, int32_t nameLength) {
    const int64_t l = AbsLength(length) - nameLength - 8;
    return l <= 0 ? 0 : GetPackedPointCount(static_cast<int32_t>(l), encoding);
}

// Uses the object's full length, so it suits kinds whose data is nothing but points;
// GetMapObjectPointCount takes off heads and part tables.
int32_t GetPackedPointCountOf(const uint8_t* block, int32_t index, uint8_t encoding) {
    return GetPackedPointCount(GetMapObjectDataLength(GetMapObjectEntry(block, index)), encoding);
}

// Steps are relative to the point before, so a packed list must be decoded in order from n = 1,
// passing each result in as the next origin. The origin is ignored for the first point, for the
// last point of encoding 2 and for plain lists.
TPoint DecodePackedPoint(const uint8_t* list, int32_t count, uint8_t encoding, int32_t n,
                         TPoint origin) {
    if (n < 1 || n > count || n == 1) return ReadBlockPoint(list, 0);
    switch (encoding) {
    case 1: {
        // Step n starts at 8 + 4 x (n - 2): point 2 at byte 8, point 3 at byte 12.
        const uint8_t* p = list + 8 + 4 * (n - 2);
        const int16_t dx = static_cast<int16_t>(ReadBlockUInt16(p));
        const int16_t dy = static_cast<int16_t>(ReadBlockUInt16(p + 2));
        return {WrapAdd(origin.X, dx), WrapAdd(origin.Y, dy)};
    }
    case 2: {
        // The whole last point follows the steps, at 8 + 2 x (n - 2) = 2n + 4. For 5 points that
        // is byte 14, and its Y is at byte 18.
        if (n == count) return {ReadBlockInt32(list + 2 * n + 4), ReadBlockInt32(list + 2 * n + 8)};
        const uint8_t* p = list + 8 + 2 * (n - 2);
        const int8_t dx = static_cast<int8_t>(p[0]), dy = static_cast<int8_t>(p[1]);
        // Steps are stored in tens, so one step reaches from -1280 to 1270 in each direction.
        return {WrapAdd(origin.X, dx * 10), WrapAdd(origin.Y, dy * 10)};
    }
    default: return ReadBlockPoint(list, n - 1);
    }
}

// Takes off what precedes the points for the kind, then counts by the encoding. A bad index, a
// null block or a kind without points gives 0.
int32_t GetMapObjectPointCount(const uint8_t* block, int32_t index, uint8_t encoding) {
    if (!IsMapObjectOfKinds(block, index, PointKinds)) return 0;
    const uint8_t* e = GetMapObjectEntry(block, index);
    const int64_t len = AbsLength(GetMapObjectDataLength(e));
    switch (GetMapObjectEntryKind(e)) {
    case mokMultipartPolygon: {
        const int64_t l = len - 8 * static_cast<int64_t>(GetMapObjectPartCount(e));
        return l <= 0 ? 0 : GetPackedPointCount(static_cast<int32_t>(l), encoding);
    }
    case mokNamedThickLine:
        if (len < 8) return 0;
        return GetPackedNamedLinePointCount(static_cast<int32_t>(len), encoding,
                                            ReadBlockInt32(GetMapObjectData(block, index) + 4));
    // Points objects are always counted as plain 8-byte points, whatever the encoding asked for.
    case mokPoints: return static_cast<int32_t>(len / 8);
    default: return GetPackedPointCount(static_cast<int32_t>(len), encoding);
    }
}

std::string GetMapObjectKindName(uint8_t kind) {
    switch (kind & 127) {
    case mokPolygon: return "Polygon";
    case mokPolyline: return "Polyline";
    case mokPolypoint: return "Polypoint";
    case mokEllipse: return "Ellipse";
    case mokTextPoint: return "Text Point";
    case mokStretchedText: return "Stretched Text";
    case mokMultipartPolygon: return "Multipart Polygon";
    case mokNamedThickLine: return "Named Thick Line";
    case mokPoints: return "Points";
    case mokTextPoints: return "Text Points";
    default: return "Unknown";
    }
}

bool LoadMapDataFile(const std::string& fileName, TQMOBlock& block, std::string& errorText,
                     uint32_t offset, uint32_t size) {
    errorText.clear();
    // Everything is read into a local buffer, so the caller's block stays untouched on each
    // failing path.
    TQMOBlock bytes;
    if (offset == 0 && size == 0) {
        if (!LoadFileBuffer(fileName, MapDataFileLimit, bytes, false, errorText)) return false;
    } else {
        // A section beyond the end of the file reads nothing and says nothing.
        const int64_t fileSize = platform::FileSize(fileName);
        // The sum is taken in 64 bits, so a large offset plus size cannot wrap and pass as inside
        // the file. A negative file size skips this test and leaves the outcome to ReadFileBlock.
        if (fileSize >= 0 && static_cast<int64_t>(offset) + size > fileSize) return false;
        if (!ReadFileBlock(fileName, offset, size, bytes, errorText)) return false;
    }
    // The length is tested before the marker is read. This quiet refusal is for files of another
    // sort; damage is reported only once the marker has matched.
    if (bytes.size() < 5 || ReadBlockUInt16(bytes.data()) != MapDataBlockMarker) return false;
    const std::string damage = CheckMapDataBlock(bytes.data(), bytes.size());
    if (!damage.empty()) {
        errorText = "Damaged map data block: " + damage + " (" + fileName + ")";
        return false;
    }
    block = std::move(bytes);
    return true;
}

// The number of bytes written comes from the block's own size field, so that field must not exceed
// the memory behind the pointer. The block is not checked for damage here.
bool ExportMapDataFile(const std::string& fileName, const uint8_t* block, std::string& errorText) {
    errorText.clear();
    if (!block || GetMapDataBlockSize(block) == 0) {
        errorText = "No map data to export.";
        return false;
    }
    return SafeSaveBuffer(fileName, block, GetMapDataBlockSize(block), errorText);
}
