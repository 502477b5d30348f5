/*
 * Packs drawn primitives into one byte buffer and finds the last one under a point. An add checks
 * its input, calls Grow, fills the head through BeginRecord, writes its payload and ends with
 * CommitRecord. That order matters: Grow may move the buffer, and a record does not count until
 * CommitRecord advances Used and Count. HitTest filters records by their grown extents, taken from
 * a table rebuilt when stale, and leaves the shape test to PreciseHit. That table is mutable, so
 * even const hit tests write shared state.
 */
#include "display/render/QRenderRecorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>

#include "display/render/QRecordedText.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QMath.h"

namespace {

// Lies beyond the end of the object table, so the bounds check in ReadHead turns it back into
// null.
constexpr uint32_t kNoObject = 0xFFFFFFFFu;

// Little-endian reads and writes at any offset.
int32_t GetI32(const uint8_t* p)
{
    // Bytes are joined one by one because 33-byte heads leave later records unaligned. The shifts
    // are unsigned so that a high top byte does not run into a sign bit.
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8)); }
// Reads back what PutI16 stored through a signed cast: a text length of 40000 goes in as -25536
// and comes out as 40000 again.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutI32(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
    p[2] = uint8_t(u >> 16);
    p[3] = uint8_t(u >> 24);
}
void PutI16(uint8_t* p, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    p[0] = uint8_t(u);
    p[1] = uint8_t(u >> 8);
}

TPoint GetPoint(const uint8_t* p) { return TPoint{GetI32(p), GetI32(p + 4)}; }

// R of a record: half the line width plus one for the kinds drawn with a
// pen whose width matters to a hit, else 0.
inline bool KindHasWidth(uint8_t kind)
{
    // Plain filled polygons and plain parts are left out: their payload carries a width byte too,
    // but hit tests ignore it.
    constexpr uint32_t kWide = 1u << rkPoints | 1u << rkPolyline | 1u << rkPolygonOutline |
                               1u << rkPolygonFilledOutlined | 1u << rkPartsOutlined;
    // The range check comes first because shifting a 32-bit value by 32 or more is undefined.
    return kind < 32 && ((kWide >> kind) & 1u) != 0;
}

// Projects the point onto the line through a and b and clamps the position t to the segment. For a
// (0,0), b (10,0) and the point (13,4), t is 1.3 and becomes 1, so the result is 9 + 16 = 25.
double SegmentDistanceSqr(double px, double py, TPoint a, TPoint b)
{
    // Widened before subtracting, since the difference of two far apart int32 coordinates can
    // overflow.
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    double t = 0.0;
    const double len = dx * dx + dy * dy;
    // With a equal to b the length is 0 and t stays 0, which gives the distance to a; the
    // one-point case of NearPolyline relies on this.
    if (len > 0) t = std::clamp(((px - a.X) * dx + (py - a.Y) * dy) / len, 0.0, 1.0);
    const double ex = a.X + t * dx - px, ey = a.Y + t * dy - py;
    return ex * ex + ey * ey;
}

// Distance tests over n points packed at `pts`.
bool NearPolyline(const uint8_t* pts, int32_t n, TPoint p, double r, bool closed)
{
    if (n <= 0) return false;
    const double r2 = r * r;
    TPoint prev = GetPoint(pts);
    if (n == 1) return SegmentDistanceSqr(p.X, p.Y, prev, prev) <= r2;
    for (int32_t i = 1; i < n; ++i) {
        const TPoint cur = GetPoint(pts + 8 * i);
        if (SegmentDistanceSqr(p.X, p.Y, prev, cur) <= r2) return true;
        prev = cur;
    }
    // The closing edge runs from the last point back to the first, so callers need not repeat the
    // first point.
    return closed && SegmentDistanceSqr(p.X, p.Y, prev, GetPoint(pts)) <= r2;
}

bool NearAnyPoint(const uint8_t* pts, int32_t n, TPoint p, double r)
{
    const double r2 = r * r;
    for (int32_t i = 0; i < n; ++i) {
        const TPoint q = GetPoint(pts + 8 * i);
        const double dx = double(q.X) - p.X, dy = double(q.Y) - p.Y;
        if (dx * dx + dy * dy <= r2) return true;
    }
    return false;
}

// Even-odd rule, as PointInPolygon: left and top edges inside.
bool InsidePolygon(const uint8_t* pts, int32_t n, TPoint p)
{
    bool inside = false;
    // j trails i by one and starts at the last point, so the closing edge is tested first. With n
    // at 0 the loop does not run.
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        const TPoint cur = GetPoint(pts + 8 * j), next = GetPoint(pts + 8 * i);
        if (cur == next) continue;
        const double py = p.Y, yc = cur.Y, yn = next.Y;
        // Each edge covers its upper end but not its lower one, so a vertex shared by two edges is
        // not counted twice and a horizontal edge never counts. This also keeps the divisor below
        // from being 0.
        if ((py >= yn && py < yc) || (py >= yc && py < yn)) {
            const double xCross = (double(cur.X) - next.X) / (yc - yn) * (py - yn) + next.X;
            // Only crossings to the right of the point count. In a square from 0 to 10, the point
            // (0,5) crosses just the right side and is inside; (10,5) crosses neither and is
            // outside.
            if (p.X < xCross) inside = !inside;
        }
    }
    return inside;
}

// All four edges are inclusive, and 64-bit values let extents near the int32 limits grow without
// overflow.
inline bool InGrownRect(int64_t left, int64_t top, int64_t right, int64_t bottom, int64_t grow, TPoint p)
{
    return p.X >= left - grow && p.X <= right + grow && p.Y >= top - grow && p.Y <= bottom + grow;
}

} // namespace

TQBaseRenderElementRecorder::TQBaseRenderElementRecorder() = default;

TQBaseRenderElementRecorder::~TQBaseRenderElementRecorder() { Clear(true); }

void TQBaseRenderElementRecorder::SetGrowBy(int32_t n) { GrowBy = std::clamp(n, 500, 2500000); }

// The object table must go together with the records, whose heads hold indexes into it. LastOffset
// at -1 makes HitTest answer -1 at once and gives the next first record a previous length of 0.
void TQBaseRenderElementRecorder::Clear(bool freeMemory)
{
    Count = 0;
    Used = 0;
    LastOffset = -1;
    Objects.clear();
    HitIndexCount = -1;
    if (freeMemory) {
        HitIndex.clear();
        HitIndex.shrink_to_fit();
        std::free(Buffer);
        Buffer = nullptr;
        // Must follow the buffer to zero, or Grow would take the freed room as still there.
        Capacity = 0;
        Objects.shrink_to_fit();
    }
}

// Any success may move the buffer, so pointers from GetRecord, ReadHead or BeginRecord do not
// outlive the next add. An empty recorder with GrowBy at 2000 needs 33 bytes for a bare head and
// allocates 2033.
bool TQBaseRenderElementRecorder::Grow(int64_t payloadLength)
{
    const int64_t needed = int64_t(Used) + kRecordHeadSize + payloadLength;
    if (payloadLength < 0 || needed > std::numeric_limits<int32_t>::max()) return false;
    if (Capacity >= needed) return true;
    const int64_t size = std::min<int64_t>(needed + GrowBy, std::numeric_limits<int32_t>::max());
    auto* grown = static_cast<uint8_t*>(std::realloc(Buffer, static_cast<size_t>(size)));
    // A failed realloc leaves the old block in place, so the records so far stay valid.
    if (!grown) return false;
    Buffer = grown;
    Capacity = static_cast<int32_t>(size);
    return true;
}

uint32_t TQBaseRenderElementRecorder::ObjectIndex(void* object)
{
    if (!object) return kNoObject;
    // Painters record runs of primitives of one object: look at the last few.
    const size_t n = Objects.size();
    // Looks at no more than eight entries: with 20 in the table, 19 down to 12. An object seen
    // earlier than that is entered again, which does no harm, as both indexes lead to the same
    // pointer.
    for (size_t i = n; i > 0 && i + 8 > n; --i)
        if (Objects[i - 1] == object) return static_cast<uint32_t>(i - 1);
    Objects.push_back(object);
    return static_cast<uint32_t>(n);
}

// Needs a successful Grow for the same payload length. Used is not moved here, so a head without a
// commit is overwritten by the next add.
uint8_t* TQBaseRenderElementRecorder::BeginRecord(uint8_t kind, void* object, const TRect& extent, int32_t tag,
                                                  int32_t payloadLength)
{
    uint8_t* h = Buffer + Used;
    PutI32(h + 0, extent.Left);
    PutI32(h + 4, extent.Top);
    PutI32(h + 8, extent.Right);
    PutI32(h + 12, extent.Bottom);
    PutI32(h + 16, static_cast<int32_t>(ObjectIndex(object)));
    PutI32(h + 20, tag);
    h[24] = kind;
    PutI32(h + 25, payloadLength);
    // This is the back link. If record 0 holds two points, its payload is 5 + 16 = 21 bytes and
    // record 1 starts at 54; stepping back gives 54 - 33 - 21 = 0.
    PutI32(h + 29, LastOffset >= 0 ? GetI32(Buffer + LastOffset + 25) : 0);
    return h + kRecordHeadSize;
}

int32_t TQBaseRenderElementRecorder::CommitRecord(int32_t payloadLength)
{
    // Taken before Used moves on, while Used is still the start of this record.
    LastOffset = Used;
    Used += kRecordHeadSize + payloadLength;
    // Marks the hit table stale, so the next HitTest builds it anew.
    HitIndexCount = -1;
    return Count++;
}

int32_t TQBaseRenderElementRecorder::AddRecord(uint8_t kind, void* object, const TRect& extent, int32_t tag)
{
    if (!Recording || !Grow(0)) return -1;
    BeginRecord(kind, object, extent, tag, 0);
    return CommitRecord(0);
}

int32_t TQBaseRenderElementRecorder::AddPoints(uint8_t kind, void* object, uint8_t lineWidth, int32_t count,
                                               const TPoint* points, int32_t tag)
{
    // No points with a null pointer is allowed and yields a record with a count of 0.
    if (!Recording || count < 0 || (count > 0 && !points)) return -1;
    // Computed in 64 bits so that Grow can refuse a huge count: 300 million points need over 2.4
    // billion bytes, more than an int32 holds. After Grow accepts, the casts below lose nothing.
    const int64_t length = 5 + 8 * int64_t(count);
    if (!Grow(length)) return -1;
    // Holds the bare points; the line width is added only at hit time, by RecordGrow.
    const TRect extent = PointsBoundsRect(points, count);
    uint8_t* p = BeginRecord(kind, object, extent, tag, static_cast<int32_t>(length));
    PutI32(p, count);
    p[4] = lineWidth;
    p += 5;
    for (int32_t i = 0; i < count; ++i, p += 8) {
        PutI32(p, points[i].X);
        PutI32(p + 4, points[i].Y);
    }
    return CommitRecord(static_cast<int32_t>(length));
}

// Takes the extent from the caller and stores a tag of 0. Offsets and parts are copied as given;
// PreciseHit checks them when it reads them.
int32_t TQBaseRenderElementRecorder::AddParts(uint8_t kind, void* object, uint8_t lineWidth, int32_t partDataLength,
                                              const uint8_t* partData, const int32_t* partOffsets,
                                              int32_t partCount, const TRect& extent)
{
    if (!Recording || partCount < 0 || partDataLength < 0) return -1;
    if ((partDataLength > 0 && !partData) || (partCount > 0 && !partOffsets)) return -1;
    const int64_t length = 5 + 4 * int64_t(partCount) + partDataLength;
    if (!Grow(length)) return -1;
    uint8_t* p = BeginRecord(kind, object, extent, 0, static_cast<int32_t>(length));
    PutI32(p, partCount);
    p[4] = lineWidth;
    p += 5;
    for (int32_t i = 0; i < partCount; ++i, p += 4) PutI32(p, partOffsets[i]);
    if (partDataLength > 0) std::memcpy(p, partData, static_cast<size_t>(partDataLength));
    return CommitRecord(static_cast<int32_t>(length));
}

int32_t TQBaseRenderElementRecorder::AddText(uint8_t kind, void* object, const std::string& text,
                                             const std::string& fontName, uint8_t style, double angle,
                                             int16_t fontHeight, const TRect& rect, int32_t tag)
{
    if (!Recording) return -1;
    // The head has a byte for the name's length and 16 bits for the text's:
    // longer ones are cut rather than written with a wrong length.
    const size_t nameLength = std::min<size_t>(fontName.size(), 255);
    const size_t textLength = std::min<size_t>(text.size(), 65535);
    const int64_t length = 16 + int64_t(nameLength) + int64_t(textLength);
    if (!Grow(length)) return -1;

    // NaN and infinite angles are recorded as unturned text.
    const double normalized = std::isfinite(angle) ? NormalizeDegrees(angle) : 0.0;
    // The payload keeps whole degrees, while the extent below is turned by the unrounded angle.
    const auto storedAngle = static_cast<uint16_t>(std::clamp(RoundNearest(normalized), 0, 360));
    TRect extent = rect;
    // The second condition catches small angles: 0.3 is stored as 0 but still turns the extent.
    if (storedAngle % 360 != 0 || normalized != 0.0) {
        const double a = normalized * std::numbers::pi / 180.0, c = std::cos(a), s = std::sin(a);
        const TPoint corners[4] = {{rect.Left, rect.Top}, {rect.Right, rect.Top}, {rect.Right, rect.Bottom},
                                   {rect.Left, rect.Bottom}};
        TPoint turned[4];
        for (int i = 0; i < 4; ++i) {
            // Offsets are taken from the anchor, which stays fixed. With the anchor at (0,0) and
            // an angle of 90, the corner (100,0) moves to (0,-100), which is upwards on the
            // screen.
            const double dx = double(corners[i].X) - rect.Left, dy = double(corners[i].Y) - rect.Top;
            // Counter-clockwise as seen on a y-down screen.
            turned[i] = TPoint{RoundNearest(rect.Left + dx * c + dy * s), RoundNearest(rect.Top - dx * s + dy * c)};
        }
        extent = PointsBoundsRect(turned, 4);
    }
    uint8_t* p = BeginRecord(kind, object, extent, tag, static_cast<int32_t>(length));
    // The anchor is stored separately because the extent of turned text no longer shows where it
    // was.
    PutI32(p, rect.Left);
    PutI32(p + 4, rect.Top);
    PutI16(p + 8, fontHeight);
    PutI16(p + 10, static_cast<int16_t>(storedAngle));
    p[12] = static_cast<uint8_t>(nameLength);
    p[13] = style;
    PutI16(p + 14, static_cast<int16_t>(textLength));
    std::memcpy(p + 16, fontName.data(), nameLength);
    std::memcpy(p + 16 + nameLength, text.data(), textLength);
    return CommitRecord(static_cast<int32_t>(length));
}

const uint8_t* TQBaseRenderElementRecorder::GetRecord(int32_t n) const
{
    if (n < 0 || n >= Count) return nullptr;
    int32_t offset = 0;
    // Costs one step per preceding record, so reading the whole list through this call is
    // quadratic.
    for (int32_t i = 0; i < n; ++i) offset += kRecordHeadSize + GetI32(Buffer + offset + 25);
    return Buffer + offset;
}

TQRecordHead TQBaseRenderElementRecorder::ReadHead(const uint8_t* record) const
{
    TQRecordHead h;
    // Null yields a default head with Offset -1, so the result of GetRecord can be passed in
    // unchecked.
    if (!record) return h;
    h.Offset = static_cast<int32_t>(record - Buffer);
    h.Extent = TRect{GetI32(record), GetI32(record + 4), GetI32(record + 8), GetI32(record + 12)};
    const auto index = static_cast<uint32_t>(GetI32(record + 16));
    h.Object = index < Objects.size() ? Objects[index] : nullptr;
    h.Tag = GetI32(record + 20);
    h.Kind = record[24];
    h.PayloadLength = GetI32(record + 25);
    h.PreviousLength = GetI32(record + 29);
    h.Payload = record + kRecordHeadSize;
    return h;
}

namespace {

// Growth of an extent by the line width W: R = W / 2 + 1 rounded.
const std::array<int32_t, 256>& GrowTable()
{
    static const std::array<int32_t, 256> table = [] {
        std::array<int32_t, 256> g{};
        for (int w = 0; w < 256; ++w) g[static_cast<size_t>(w)] = RoundNearest(w / 2.0 + 1.0);
        return g;
    }();
    return table;
}

int32_t RecordGrow(const uint8_t* rec)
{
    // The width is the fifth payload byte for point lists and parts alike. The kind is checked
    // first because a rectangle has no payload to read it from.
    return KindHasWidth(rec[24]) ? GrowTable()[rec[kRecordHeadSize + 4]] : 0;
}

} // namespace

// Needs at least one record, which HitTest makes sure of.
bool TQBaseRenderElementRecorder::BuildHitIndex() const
{
    try {
        HitIndex.resize(static_cast<size_t>(Count));
    } catch (const std::bad_alloc&) {
        // Running out of memory is no error here: HitTest then walks the records themselves.
        HitIndex.clear();
        return false;
    }
    const uint8_t* rec = Buffer + LastOffset;
    for (int32_t index = Count - 1; index >= 0; --index) {
        TQHitIndexEntry& h = HitIndex[static_cast<size_t>(index)];
        const int64_t grow = RecordGrow(rec);
        // Widened and clamped, because growing an extent at the int32 limit would wrap around and
        // lose the record.
        h.Left = std::clamp<int64_t>(int64_t(GetI32(rec)) - grow, INT32_MIN, INT32_MAX);
        h.Top = std::clamp<int64_t>(int64_t(GetI32(rec + 4)) - grow, INT32_MIN, INT32_MAX);
        h.Right = std::clamp<int64_t>(int64_t(GetI32(rec + 8)) + grow, INT32_MIN, INT32_MAX);
        h.Bottom = std::clamp<int64_t>(int64_t(GetI32(rec + 12)) + grow, INT32_MIN, INT32_MAX);
        h.Offset = static_cast<int32_t>(rec - Buffer);
        rec -= kRecordHeadSize + GetI32(rec + 29);
    }
    HitIndexCount = Count;
    return true;
}

int32_t TQBaseRenderElementRecorder::HitTest(TPoint p, bool precise, platform::TBitmap32* scratch) const
{
    if (LastOffset < 0) return -1;
    const auto test = [&](const uint8_t* rec, int32_t index) {
        const uint8_t kind = rec[24];
        // Without precise, the grown extent is the whole test and every kind but rkHitRect is
        // passed over.
        if (!precise) return kind == rkHitRect;
        // The radius stays unrounded here: a width of 3 gives 2.5.
        return PreciseHit(rec, kind, p, KindHasWidth(kind) ? rec[kRecordHeadSize + 4] / 2.0 + 1.0 : 0.0, scratch);
    };
    if (HitIndexCount == Count || BuildHitIndex()) {
        // Through the table of grown extents: no walk along the chain.
        const TQHitIndexEntry* entries = HitIndex.data();
        for (int32_t index = Count - 1; index >= 0; --index) {
            const TQHitIndexEntry& h = entries[index];
            if (p.X >= h.Left && p.X <= h.Right && p.Y >= h.Top && p.Y <= h.Bottom &&
                test(Buffer + h.Offset, index))
                return index;
        }
        return -1;
    }
    // Gives the same answer as the table, for the case where it could not be allocated.
    const uint8_t* rec = Buffer + LastOffset;
    for (int32_t index = Count - 1; index >= 0; --index) {
        const int64_t grow = RecordGrow(rec);
        if (InGrownRect(GetI32(rec), GetI32(rec + 4), GetI32(rec + 8), GetI32(rec + 12), grow, p) && test(rec, index))
            return index;
        rec -= kRecordHeadSize + GetI32(rec + 29);
    }
    return -1;
}

// Runs only after the point passed the grown extent, which is why rectangles answer true without a
// further test.
bool TQBaseRenderElementRecorder::PreciseHit(const uint8_t* rec, uint8_t kind, TPoint p, double r,
                                             platform::TBitmap32* scratch) const
{
    const uint8_t* payload = rec + kRecordHeadSize;
    const int32_t length = GetI32(rec + 25);
    switch (kind) {
    case rkRect:
    case rkHitRect:
        return true;
    case rkPoints:
    case rkPolyline:
    case rkPolygonOutline:
    case rkPolygonFilled:
    case rkPolygonFilledOutlined: {
        if (length < 5) return false;
        // The count is limited to the points the payload can hold: 21 bytes allow (21 - 5) / 8 =
        // 2.
        const int32_t n = std::clamp(GetI32(payload), 0, (length - 5) / 8);
        const uint8_t* pts = payload + 5;
        if (kind == rkPoints) return NearAnyPoint(pts, n, p, r);
        if (kind == rkPolyline) return NearPolyline(pts, n, p, r, false);
        if (kind == rkPolygonOutline) return NearPolyline(pts, n, p, r, true);
        if (kind == rkPolygonFilled) return InsidePolygon(pts, n, p);
        // The outline adds a band of r around the shape, so a point just outside still hits.
        return InsidePolygon(pts, n, p) || NearPolyline(pts, n, p, r, true);
    }
    case rkTextCanvas:
    case rkTextBitmap:
    case rkTextBitmapAA:
    case rkTextStretched: {
        // Without a bitmap to draw into, the extent decides, so blank areas around the glyphs hit
        // as well.
        if (!scratch) return true;
        if (length < 16) return false;
        TQRecordedText t;
        t.X = GetI32(payload);
        t.Y = GetI32(payload + 4);
        t.FontHeight = GetI16(payload + 8);
        t.Angle = GetU16(payload + 10);
        const int nameLength = payload[12];
        t.Style = payload[13];
        const int textLength = GetU16(payload + 14);
        if (16 + nameLength + textLength > length) return false;
        t.FontName.assign(reinterpret_cast<const char*>(payload + 16), size_t(nameLength));
        t.Text.assign(reinterpret_cast<const char*>(payload + 16 + nameLength), size_t(textLength));
        const TRect extent{GetI32(rec), GetI32(rec + 4), GetI32(rec + 8), GetI32(rec + 12)};
        return RecordedTextHit(*scratch, kind, t, extent, p);
    }
    case rkParts:
    case rkPartsOutlined: {
        if (length < 5) return false;
        const int32_t k = GetI32(payload);
        // Checked in 64 bits before 4 * k is used as an int32 offset below.
        if (k < 0 || 5 + int64_t(k) * 4 > length) return false;
        const uint8_t* data = payload + 5 + 4 * k;
        const int32_t dataLength = length - 5 - 4 * k;
        const int64_t grow = RoundNearest(r);
        // Later parts are asked first. With an outer ring as part 0 and its hole as part 1, a
        // point in the hole stops at part 1.
        for (int32_t i = k - 1; i >= 0; --i) {
            const int32_t start = GetI32(payload + 5 + 4 * i);
            // A part that does not lie inside the record's data is passed over.
            if (start < 0 || int64_t(start) + kPartHeadSize > dataLength) continue;
            const uint8_t* part = data + start;
            const int32_t n = GetI32(part + 4);
            if (n < 0 || int64_t(start) + kPartHeadSize + 8 * int64_t(n) > dataLength) continue;
            const int16_t top = GetI16(part + 8), left = GetI16(part + 10), bottom = GetI16(part + 12),
                          right = GetI16(part + 14);
            if (!InGrownRect(left, top, right, bottom, grow, p)) continue;
            const bool hole = (part[18] & 1) != 0;
            const uint8_t* pts = part + kPartHeadSize;
            // A hole ends the test for the whole record, so earlier parts around it do not answer,
            // nor does its outline for points inside it.
            if (InsidePolygon(pts, n, p)) return !hole;
            if (kind == rkPartsOutlined && r > 0 && NearPolyline(pts, n, p, r, true)) return true;
        }
        return false;
    }
    default:
        // Records of other kinds can be stored through AddRecord but never answer a precise test.
        return false;
    }
}
