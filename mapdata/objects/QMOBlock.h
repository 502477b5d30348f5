#pragma once
// The map-data block: one contiguous allocation holding a 32-byte header,
// one 32-byte index entry per map object and the objects' data. It is the
// in-memory form of every vector layer and, byte for byte, a map-data file
// (".QMD"). All integers little-endian; coordinates int32 native decimetres;
// world rectangles y up.
//
// Header: u16 marker 28, u16 0, u32 total size, 4 x i32 bounds, u16 count,
// u16 reserved, u32 (extended count, read by the reprojection only).
// Entry I (1-based) at offset 32 x I: byte kind (low 7 bits; bit 7 a flag),
// byte 0, u16 reserved, 4 x i32 bounds, i32 length (readers take |length|),
// u32 offset from the data area, u32 attribute.
//
// The plain accessors trust their block: check a block that comes from a
// file or a server with CheckMapDataBlock before handing it to them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/objects/MapGeomTypes.h"

// The owning form: the block's bytes in one allocation.
using TQMOBlock = std::vector<uint8_t>;

enum TQMOKind : uint8_t {
    mokPolygon = 1,
    mokPolyline = 2,
    mokPolypoint = 3,
    mokEllipse = 4,
    mokTextPoint = 5,
    mokStretchedText = 6,
    mokMultipartPolygon = 7,
    mokNamedThickLine = 8,
    mokPoints = 9,
    mokTextPoints = 10,
    mokUnknown = 11,
};

// A set of kinds: bit K for kind K (0..15).
using TQMOKindSet = uint16_t;
constexpr TQMOKindSet MOKindBit(int kind) { return static_cast<TQMOKindSet>(1u << kind); }

inline constexpr uint16_t MapDataBlockMarker = 28;
inline constexpr uint32_t MapDataHeaderSize = 32;
inline constexpr uint32_t MapObjectEntrySize = 32;
inline constexpr uint32_t MaxMapObjectCount = 65535;
inline constexpr uint32_t MapDataFileLimit = 50000000;

// Little-endian field access inside a block (no alignment assumed).
int32_t ReadBlockInt32(const uint8_t* p);
uint32_t ReadBlockUInt32(const uint8_t* p);
uint16_t ReadBlockUInt16(const uint8_t* p);
void WriteBlockInt32(uint8_t* p, int32_t v);
void WriteBlockUInt32(uint8_t* p, uint32_t v);
void WriteBlockUInt16(uint8_t* p, uint16_t v);
TRect ReadBlockRect(const uint8_t* p);
void WriteBlockRect(uint8_t* p, const TRect& r);
// Point N (0-based) of a run of 8-byte points.
TPoint ReadBlockPoint(const uint8_t* points, int32_t n);
void WriteBlockPoint(uint8_t* points, int32_t n, TPoint p);

// Checks what the accessors rely on: the marker, the size field equal to the
// given size, the entries inside the block, every object's offset and
// |length| inside the data area, and the heads that kinds 4 to 8 carry
// (rectangle, text head, part table, name) inside the object. Answers an
// empty text when the block is sound, else what is wrong.
std::string CheckMapDataBlock(const uint8_t* block, size_t size);
bool IsMapDataBlockValid(const uint8_t* block, size_t size);

// Block library (indexes 1-based; only the helpers that say so test them).
uint8_t* GetFirstMapObjectEntry(uint8_t* block);
const uint8_t* GetFirstMapObjectEntry(const uint8_t* block);
const uint8_t* GetNextMapObjectEntry(const uint8_t* entry);
const uint8_t* SkipMapObjectEntries(const uint8_t* entry, int32_t n);
uint32_t CalcMapDataBlockSize(int32_t count, int32_t dataLength);
// Raise EQSError when count does not fit the 16-bit count word.
void InitMapDataBlock(uint8_t* block, uint32_t totalSize, const TRect& bounds, int32_t count,
                      uint16_t secondWord);
void InitMapDataBlockForObjects(uint8_t* block, const TRect& bounds, int32_t count,
                                int32_t dataLength, uint16_t secondWord);
void InitMapObjectEntry(uint8_t* entry, uint8_t kind, const TRect& bounds, int32_t length,
                        uint32_t offset, uint32_t attribute);
uint32_t GetMapDataBlockSize(const uint8_t* block);
TRect GetMapDataBlockBounds(const uint8_t* block);
uint16_t GetMapObjectCount(const uint8_t* block);
int64_t GetMapDataBlockDataLength(const uint8_t* block);
uint8_t* GetMapObjectEntry(uint8_t* block, int32_t index);
const uint8_t* GetMapObjectEntry(const uint8_t* block, int32_t index);
uint8_t GetMapObjectEntryKind(const uint8_t* entry);
uint8_t GetMapObjectKind(const uint8_t* block, int32_t index);
int32_t GetMapObjectDataLength(const uint8_t* entry);
// The length of an entry's data whatever its sign (a negative length marks
// an object whose data is not laid out in order).
inline uint32_t GetMapObjectAbsLength(const uint8_t* entry)
{
    const int64_t length = GetMapObjectDataLength(entry);
    return static_cast<uint32_t>(length < 0 ? -length : length);
}
// Where the block's data area starts: after the header and the entry table.
inline uint32_t GetMapDataAreaStart(const uint8_t* block)
{
    return MapDataHeaderSize + MapObjectEntrySize * GetMapObjectCount(block);
}
uint32_t GetMapObjectDataOffset(const uint8_t* entry);
uint32_t GetMapObjectPartCount(const uint8_t* entry);
TRect GetMapObjectBounds(const uint8_t* entry);
uint8_t* GetMapDataArea(uint8_t* block);
const uint8_t* GetMapDataArea(const uint8_t* block);
uint8_t* GetMapObjectData(uint8_t* block, int32_t index);
const uint8_t* GetMapObjectData(const uint8_t* block, int32_t index);
int64_t GetMapObjectRangeDataSize(const uint8_t* block, int32_t first, int32_t last);
TRect ComputeMapObjectBounds(const uint8_t* block, int32_t index, int32_t size);
void UpdateMapObjectBounds(uint8_t* block, int32_t index);
void UpdateMapDataBlockBounds(uint8_t* block);
double GetMapObjectLength(const uint8_t* block, int32_t index);
double GetMapDataBlockTotalLength(const uint8_t* block);
double GetMapObjectArea(const uint8_t* block, int32_t index);
double GetMapDataBlockTotalArea(const uint8_t* block);

// Object helpers.
bool IsMapObjectOfKinds(const uint8_t* block, int32_t index, TQMOKindSet kinds);
int32_t GetLastMapObjectIndex(const uint8_t* block, TQMOKindSet kinds);
int32_t CountMapObjectsOfKind(const uint8_t* block, uint8_t kind, bool onlyWithData);
uint16_t GetMapObjectIconNumber(const uint8_t* entry);
bool MapObjectHasIcon(const uint8_t* entry);
bool IsIconMapObject(const uint8_t* block, int32_t index);
std::string GetTextPointText(const uint8_t* data, int32_t length);
std::string GetNamedLineName(const uint8_t* data);
std::string GetMapObjectText(const uint8_t* block, int32_t index);
// The first point and the plain point count; nullptr for kinds without points.
const uint8_t* GetMapObjectPoints(const uint8_t* block, int32_t index, int32_t& count);
std::vector<TPoint> GetMapObjectPointList(const uint8_t* block, int32_t index);

// Packed point lists (encodings 0 plain, 1 i16 steps, 2 i8 steps x 10 with
// the last point whole).
int32_t GetPackedPointCount(int32_t length, uint8_t encoding);
int32_t GetPackedNamedLinePointCount(int32_t length, uint8_t encoding, int32_t nameLength);
int32_t GetPackedPointCountOf(const uint8_t* block, int32_t index, uint8_t encoding);
// Point n (1-based) given the previous decoded point; n outside 1..count
// gives point 1.
TPoint DecodePackedPoint(const uint8_t* list, int32_t count, uint8_t encoding, int32_t n,
                         TPoint origin);
int32_t GetMapObjectPointCount(const uint8_t* block, int32_t index, uint8_t encoding);
std::string GetMapObjectKindName(uint8_t kind);

// Map-data files: exactly one block, byte for byte.
// Reads the whole file (offset and size 0, at most 50,000,000 bytes) or one
// section. Answers true when a block was taken into `block`. A file that is
// no map-data block at all (shorter than 5 bytes or without the marker) is
// not taken and gives no error text; a damaged block is refused with one.
// `block` is unchanged unless the answer is true.
bool LoadMapDataFile(const std::string& fileName, TQMOBlock& block, std::string& errorText,
                     uint32_t offset = 0, uint32_t size = 0);
// Writes the block safely (temporary ".$$$" file, then renamed over the
// target). An absent or empty block gives "No map data to export.".
bool ExportMapDataFile(const std::string& fileName, const uint8_t* block, std::string& errorText);
