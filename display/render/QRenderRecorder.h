#pragma once
// The display list of a render element: while the element draws in a full
// pass, its painters report every primitive they put on the bitmap (icon
// rectangles, point lists, polygons, labels, areas of several parts) with
// the object it belongs to and the caller's tag. Hit testing walks the list
// from the last record to the first, so the topmost primitive answers first.
//
// One growable buffer of packed records, written front to back and read
// back to front by the length of the previous payload; no allocation per
// record once the buffer has grown to the size of a pass (Clear keeps it).
// Hit testing keeps a table of the records' grown extents, made on the
// first test after the list changed.
//
// Record: a 33-byte head, all integers little-endian, no padding:
//   0 extent Left, 4 Top, 8 Right, 12 Bottom (pixels, y down),
//   16 object (u32 index into the recorder's object table; 0xFFFFFFFF none),
//   20 tag, 24 kind byte, 25 payload length, 29 previous record's payload
//   length (0 for the first record), then the payload.
// Payloads:
//   points (kinds 3..7): i32 count N, byte line width, N x (i32 x, i32 y);
//   parts (12, 13): i32 part count K, byte line width, K i32 part offsets
//     (from the start of the part data), then the parts, each: i32 size
//     (19 + 8n), i32 n, i16 top, left, bottom, right, i16 (not read here),
//     byte flags (bit 0 hole), n x (i32 x, i32 y);
//   text (8..11): i32 x, i32 y, i16 font height, u16 angle 0..360, byte name
//     length, byte style (bit 0 anti-aliased, 1 bold, 2 italic), u16 text
//     length, then the name's and the text's characters;
//   rectangles (1, 2): none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
}

// Primitive kinds of the records.
enum TQRecordKind : uint8_t {
    rkNothing = 0,
    rkRect = 1,
    rkHitRect = 2,       // also found by the quick test
    rkPoints = 3,
    rkPolyline = 4,
    rkPolygonOutline = 5,
    rkPolygonFilled = 6,
    rkPolygonFilledOutlined = 7,
    rkTextCanvas = 8,
    rkTextBitmap = 9,
    rkTextBitmapAA = 10,
    rkTextStretched = 11,
    rkParts = 12,
    rkPartsOutlined = 13,
};

constexpr int kRecordHeadSize = 33;
constexpr int kPartHeadSize = 19;

// A record's head, read out of the buffer.
struct TQRecordHead {
    int32_t Offset = -1;
    TRect Extent{};
    void* Object = nullptr;
    int32_t Tag = 0;
    uint8_t Kind = 0;
    int32_t PayloadLength = 0;
    int32_t PreviousLength = 0;
    const uint8_t* Payload = nullptr;
};

class TQBaseRenderElementRecorder {
public:
    TQBaseRenderElementRecorder();
    virtual ~TQBaseRenderElementRecorder();
    TQBaseRenderElementRecorder(const TQBaseRenderElementRecorder&) = delete;
    TQBaseRenderElementRecorder& operator=(const TQBaseRenderElementRecorder&) = delete;

    virtual int32_t GetCount() const { return Count; }

    bool Recording = true;
    int32_t GetGrowBy() const { return GrowBy; }
    // Kept within 500 .. 2500000.
    void SetGrowBy(int32_t n);
    int32_t GetCapacity() const { return Capacity; }
    int32_t GetUsed() const { return Used; }
    int32_t GetLastOffset() const { return LastOffset; }
    const uint8_t* GetBuffer() const { return Buffer; }

    // Empties the list; the memory is kept unless asked to free it.
    void Clear(bool freeMemory);

    // Each add answers the new record's index, or -1 without writing when
    // recording is off or the buffer cannot grow.
    int32_t AddRecord(uint8_t kind, void* object, const TRect& extent, int32_t tag);
    int32_t AddRect(void* object, int32_t tag, const TRect& rect) { return AddRecord(rkRect, object, rect, tag); }
    int32_t AddHitRect(void* object, int32_t tag, const TRect& rect) { return AddRecord(rkHitRect, object, rect, tag); }
    // Extent: the points' bounds, (-1, -1, -1, -1) for none.
    int32_t AddPoints(uint8_t kind, void* object, uint8_t lineWidth, int32_t count, const TPoint* points,
                      int32_t tag);
    int32_t AddParts(uint8_t kind, void* object, uint8_t lineWidth, int32_t partDataLength,
                     const uint8_t* partData, const int32_t* partOffsets, int32_t partCount,
                     const TRect& extent);
    // Anchor: the rectangle's (Left, Top). Extent: the rectangle turned by
    // the angle counter-clockwise (as seen) about its (Left, Top).
    int32_t AddText(uint8_t kind, void* object, const std::string& text, const std::string& fontName,
                    uint8_t style, double angle, int16_t fontHeight, const TRect& rect, int32_t tag);

    // The head of record N (0-based), walking forward; null out of range.
    const uint8_t* GetRecord(int32_t n) const;
    TQRecordHead ReadHead(const uint8_t* record) const;

    // The index of the last record under the point, or -1. Without Precise
    // only kind 2 records answer; with it each kind's own test applies. Texts
    // are drawn into the scratch bitmap when one is given (it only grows).
    int32_t HitTest(TPoint p, bool precise, platform::TBitmap32* scratch) const;

private:
    // Makes room for a record of payload length L; false when it cannot.
    bool Grow(int64_t payloadLength);
    // Writes the head at Used; the payload follows at the returned pointer.
    uint8_t* BeginRecord(uint8_t kind, void* object, const TRect& extent, int32_t tag, int32_t payloadLength);
    int32_t CommitRecord(int32_t payloadLength);
    uint32_t ObjectIndex(void* object);
    bool PreciseHit(const uint8_t* record, uint8_t kind, TPoint p, double r, platform::TBitmap32* scratch) const;

    // The grown extents and offsets of the records, made by the first hit
    // test after a change and kept until the next one, so that repeated
    // tests (the mouse moving over a drawn map) need not walk the chain.
    struct TQHitIndexEntry {
        int32_t Left, Top, Right, Bottom, Offset;
    };
    bool BuildHitIndex() const;
    mutable std::vector<TQHitIndexEntry> HitIndex;
    mutable int32_t HitIndexCount = -1;

    int32_t GrowBy = 2000;
    uint8_t* Buffer = nullptr;
    int32_t Capacity = 0;
    int32_t Count = 0;
    int32_t Used = 0;
    int32_t LastOffset = -1;
    // The head holds 32 bits for the object: an index into this table.
    std::vector<void*> Objects;
};
