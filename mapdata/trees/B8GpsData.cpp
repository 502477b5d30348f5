/*
 * Stores the GPS points of a map layer as fixed-size records in one byte block, whose header
 * carries count, used size, bounds, extent and kind. Points come in singly through AddPoint, from
 * map objects through AddMapData, or as a whole block through SetGpsData after CheckGpsDataBlock
 * has accepted it; MakeMapData and AppendToCollection turn them back into map objects. Names lie
 * outside the block in WaypointNames, and records point to them by index. EnsureCapacity creates
 * the header, so code that touches it must first know that Block is not empty. Folders and a root
 * group the layers, and two helpers at the end walk that tree.
 */
#include "mapdata/trees/B8GpsData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include "foundation/base/QCaptions.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8TreeUtils.h"

// Floats and doubles are copied byte for byte by the helpers below, so a big-endian host would
// read them reversed.
static_assert(std::endian::native == std::endian::little, "the GPS block is read in the host's byte order");

namespace {

// Header offsets.
enum : size_t {
    // The tag takes two bytes and is followed by two zero bytes. Bounds are four 32-bit integers
    // (8 to 23) and the extent is four doubles (24 to 55), in the order smallest longitude,
    // smallest latitude, largest longitude, largest latitude.
    hoTag = 0,
    hoUsedSize = 4,
    hoBounds = 8,
    hoExtent = 24,
    hoCount = 56,
    hoKind = 60,
    hoMark = 61,
};

const TQEnumNames kGpsProjectionNames{"gppWGS84", "gppNZGD49"};

double ReadDouble(const uint8_t* p)
{
    // Fields are not aligned for their type, such as the double at record offset 36, so memcpy is
    // used where a pointer cast would be undefined behaviour.
    double v;
    std::memcpy(&v, p, 8);
    return v;
}

void WriteDouble(uint8_t* p, double v) { std::memcpy(p, &v, 8); }

float ReadSingle(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

void WriteSingle(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// Every added point can widen these: the smallest values start high and
// the largest low.
void ResetExtent(uint8_t* header)
{
    // kGpsNoValue is negative, so its negation is the high start for the two minima and the value
    // itself the low start for the two maxima.
    WriteDouble(header + hoExtent, -kGpsNoValue);
    WriteDouble(header + hoExtent + 8, -kGpsNoValue);
    WriteDouble(header + hoExtent + 16, kGpsNoValue);
    WriteDouble(header + hoExtent + 24, kGpsNoValue);
}

void WidenExtent(uint8_t* header, double longitude, double latitude)
{
    uint8_t* e = header + hoExtent;
    // Longitude comes first here although the record stores latitude first. After a reset, a first
    // point at longitude 174.5 and latitude -41.2 becomes both minimum and maximum; a second at
    // 175 moves the largest longitude alone.
    WriteDouble(e, std::min(ReadDouble(e), longitude));
    WriteDouble(e + 8, std::min(ReadDouble(e + 8), latitude));
    WriteDouble(e + 16, std::max(ReadDouble(e + 16), longitude));
    WriteDouble(e + 24, std::max(ReadDouble(e + 24), latitude));
}

std::string ScaleText(double v) { return FloatToStrDigits(8, ffFixed, 15, v); }

} // namespace

void WriteGpsPoint(uint8_t* p, const TB8GpsPointRecord& r)
{
    // This layout must stay the mirror of ReadGpsPoint. MakeMapData also reads X, Y and the name
    // index straight from offsets 0, 4 and 44, so moving a field means changing it there too. The
    // fields fill 52 bytes without padding.
    WriteBlockInt32(p, r.X);
    WriteBlockInt32(p + 4, r.Y);
    WriteDouble(p + 8, r.Latitude);
    WriteDouble(p + 16, r.Longitude);
    WriteSingle(p + 24, r.Altitude);
    WriteSingle(p + 28, r.Speed);
    WriteSingle(p + 32, r.Heading);
    WriteDouble(p + 36, r.Time);
    WriteBlockInt32(p + 44, r.NameIndex);
    WriteBlockInt32(p + 48, r.Icon);
}

TB8GpsPointRecord ReadGpsPoint(const uint8_t* p)
{
    TB8GpsPointRecord r;
    r.X = ReadBlockInt32(p);
    r.Y = ReadBlockInt32(p + 4);
    r.Latitude = ReadDouble(p + 8);
    r.Longitude = ReadDouble(p + 16);
    r.Altitude = ReadSingle(p + 24);
    r.Speed = ReadSingle(p + 28);
    r.Heading = ReadSingle(p + 32);
    r.Time = ReadDouble(p + 36);
    r.NameIndex = ReadBlockInt32(p + 44);
    r.Icon = ReadBlockInt32(p + 48);
    return r;
}

// Returns an empty text for a sound block and otherwise the reason for refusing it, so callers
// test the result with empty().
std::string CheckGpsDataBlock(const uint8_t* block, size_t size)
{
    // Must come first, as the tests below read header fields without looking at the size again.
    if (!block || size < static_cast<size_t>(kGpsHeaderSize))
        return "GPS data shorter than its " + std::to_string(kGpsHeaderSize) + "-byte header";
    if (ReadBlockUInt16(block + hoTag) != kGpsBlockTag || ReadBlockUInt16(block + 2) != 0)
        return "GPS data without its tag";
    // Both values are widened to 64 bits. In 32 bits a huge count could wrap in the multiplication
    // and match a small size field.
    const uint64_t count = ReadBlockUInt32(block + hoCount);
    const uint64_t used = ReadBlockUInt32(block + hoUsedSize);
    if (used != kGpsHeaderSize + count * kGpsRecordSize)
        return "GPS data whose size field does not match its point count";
    // Spare bytes after the last record are accepted, since a block may have more capacity than it
    // uses. The upper limit exists because sizes are handed around as int32_t.
    if (used > size || used > static_cast<uint64_t>(INT32_MAX))
        return "GPS data whose points run past its end";
    return std::string();
}

double GpsNowDateTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Adding the zone offset turns UTC seconds into local wall-clock seconds; tm_gmtoff already
    // includes daylight saving.
    const double seconds = static_cast<double>(now) + static_cast<double>(local.tm_gmtoff);
    // The result is in days with the time of day as fraction. With no zone offset, 129600 seconds
    // give 1.5 + 25569 = 25570.5, noon on 2 January 1970.
    return seconds / 86400.0 + 25569.0; // 1 January 1970 is day 25569
}

// ---- TB8GpsQMOProxy ----------------------------------------------------------

QC_DEFINE_CLASS(TB8GpsQMOProxy, {
    .Name = "TB8GpsQMOProxy",
    .Parent = &B8BaseItem::StaticClass,
    .Code = 9092,
    .Caption = "GPS Data Layer",
    .ImageIndex = 139,
    .Properties =
        {
            {"SHW", "Show", ptBoolean, pstYesNo},
            {"SSS", "Start Show Scale", ptNumber, pstSingle},
            {"SSH", "End Show Scale", ptNumber, pstSingle},
            {"LIC", "Line Color", ptNumber, pstColor},
            {"LIW", "Line Width", ptNumber, pstUInt8},
            {"LIS", "Line Style", ptListIndex, pstUInt8},
            {"FLL", "Fill", ptBoolean, pstYesNo},
            {"FLC", "Fill Color", ptNumber, pstColor},
            {"FLS", "Fill Style", ptListIndex, pstUInt8},
            {"FTI", "Texture Index", ptNumber, pstInt16},
            {"FTX", "Fill Texture", ptString, pstFileName},
            {"TCK", "Texture Color Key", ptNumber, pstColor},
            {"TXC", "Text Color", ptNumber, pstColor},
            {"TXS", "Text Size", ptNumber, pstInt16},
            {"TXF", "Text Font", ptString, pstFont},
            {"OPA", "Opacity", ptNumber, pstUInt16},
            {"AA", "Antialias", ptBoolean, pstYesNo},
            {"GPP", "GPS Point Projection", ptNumber, pstInt16},
            {"GPSD", "GPS Data", ptBinary, 51},
            {"GWN", "Waypoint Names", ptText, pstLines},
        },
    .ChildClasses = std::vector<TQCClassRef>{},
})

TB8GpsQMOProxy::TB8GpsQMOProxy(TQC* parent, int32_t id, const std::string& name) : B8BaseItem(parent, id, name) {}

void TB8GpsQMOProxy::SetShow(bool value)
{
    if (value == Show)
        return;
    Show = value;
    // cfMapObjectContent is added for settings such as this one. The texture settings, waypoint
    // names and point projection report cfValue alone.
    Changed(cfValue | cfMapObjectContent);
}

void TB8GpsQMOProxy::SetFillTexture(const std::string& fileName)
{
    // The folder part is dropped before the comparison, so the same file name under another path
    // counts as no change.
    const std::string bare = ExtractFileName(fileName);
    if (bare == FillTexture)
        return;
    FillTexture = bare;
    Changed(cfValue);
}

void TB8GpsQMOProxy::SetWaypointNames(const TQStringList& names)
{
    if (names == WaypointNames)
        return;
    // Records keep their name indexes, so a new list renames points by position. If it is shorter,
    // points whose index lies past its end read as unnamed.
    WaypointNames = names;
    Changed(cfValue);
}

// The parameter takes its type from the field through decltype, so changing a field's type also
// changes its setter. Equal values return before any notice.
#define GPS_SETTER(Name, Field, Flags)                                                                         \
    void TB8GpsQMOProxy::Name(decltype(Field) value)                                                           \
    {                                                                                                          \
        if (value == Field)                                                                                    \
            return;                                                                                            \
        Field = value;                                                                                         \
        Changed(Flags);                                                                                        \
    }

void TB8GpsQMOProxy::SetStartScale(double value)
{
    if (value == StartScale)
        return;
    StartScale = value;
    Changed(cfValue | cfMapObjectContent);
}

void TB8GpsQMOProxy::SetEndScale(double value)
{
    if (value == EndScale)
        return;
    EndScale = value;
    Changed(cfValue | cfMapObjectContent);
}

GPS_SETTER(SetLineColor, LineColor, cfValue | cfMapObjectContent)
GPS_SETTER(SetFill, Fill, cfValue | cfMapObjectContent)
GPS_SETTER(SetFillColor, FillColor, cfValue | cfMapObjectContent)
GPS_SETTER(SetTextColor, TextColor, cfValue | cfMapObjectContent)
GPS_SETTER(SetAntialias, Antialias, cfValue | cfMapObjectContent)
#undef GPS_SETTER

void TB8GpsQMOProxy::SetTextFont(const std::string& value)
{
    if (value == TextFont)
        return;
    TextFont = value;
    Changed(cfValue | cfMapObjectContent);
}

void TB8GpsQMOProxy::SetLineWidth(int value)
{
    // Narrowing comes before the comparison, so that the value compared is the one that would be
    // stored: 65537 becomes 1 and is no change when the width is already 1.
    const auto v = static_cast<uint16_t>(value);
    if (v == LineWidth)
        return;
    LineWidth = v;
    Changed(cfValue | cfMapObjectContent);
}

// The stored style can be anything up to 127, so reading caps it at 8, the last style offered. The
// raw value stays in the field.
int TB8GpsQMOProxy::GetLineStyle() const { return std::min<int>(LineStyle, 8); }

void TB8GpsQMOProxy::SetLineStyle(int value)
{
    // Masking drops the top bit: 200 is stored as 72, and GetLineStyle then returns 8.
    const auto v = static_cast<uint8_t>(value & 0x7F);
    if (v == LineStyle)
        return;
    LineStyle = v;
    Changed(cfValue | cfMapObjectContent);
}

// Works like GetLineStyle but with 7 as the cap. SetFillStyle masks in the same way, so 130 is
// stored and read as 2.
int TB8GpsQMOProxy::GetFillStyle() const { return std::min<int>(FillStyle, 7); }

void TB8GpsQMOProxy::SetFillStyle(int value)
{
    const auto v = static_cast<uint8_t>(value & 0x7F);
    if (v == FillStyle)
        return;
    FillStyle = v;
    Changed(cfValue | cfMapObjectContent);
}

void TB8GpsQMOProxy::SetTextureIndex(int value)
{
    // Values outside 16 bits wrap, so 40000 is stored as -25536; the comparison sees the wrapped
    // value.
    const auto v = static_cast<int16_t>(value);
    if (v == TextureIndex)
        return;
    TextureIndex = v;
    Changed(cfValue);
}

void TB8GpsQMOProxy::SetTextureColorKey(int64_t value)
{
    // Colours are clamped where the neighbouring setters wrap: -1 becomes 0 and 0x1000000 becomes
    // 0xFFFFFF. The wide parameter lets an oversized number reach the clamp intact.
    const auto v = static_cast<TColor>(std::clamp<int64_t>(value, 0, 0xFFFFFF));
    if (v == TextureColorKey)
        return;
    TextureColorKey = v;
    Changed(cfValue);
}

void TB8GpsQMOProxy::SetTextSize(int value)
{
    const auto v = static_cast<int16_t>(value);
    if (v == TextSize)
        return;
    TextSize = v;
    Changed(cfValue | cfMapObjectContent);
}

void TB8GpsQMOProxy::SetOpacity(int value)
{
    const auto v = static_cast<uint8_t>(value);
    if (v == Opacity)
        return;
    Opacity = v;
    Changed(cfValue | cfMapObjectContent);
}

int TB8GpsQMOProxy::GetPointProjection() const
{
    // A stored value other than the two known codes reads as WGS84, so AddPoint gets a projection
    // it can use.
    return PointProjection == gppNZGD49 ? gppNZGD49 : gppWGS84;
}

void TB8GpsQMOProxy::SetPointProjection(int value)
{
    if (value != gppWGS84 && value != gppNZGD49)
        return;
    if (value == PointProjection)
        return;
    // Existing records keep the X and Y computed when they were added; the new projection applies
    // to later AddPoint calls.
    PointProjection = static_cast<int16_t>(value);
    Changed(cfValue);
}

// ---- point store

int32_t TB8GpsQMOProxy::GetPointCount() const
{
    // The header holds the one true count. It fits a signed integer, since EnsureCapacity and
    // CheckGpsDataBlock both limit the block to INT32_MAX bytes.
    return Block.empty() ? 0 : static_cast<int32_t>(ReadBlockUInt32(Header() + hoCount));
}

void TB8GpsQMOProxy::SetCount(int32_t count)
{
    // Count and used size are written together because CheckGpsDataBlock refuses a block where
    // they disagree. The block must exist and have room for count records before this is called.
    WriteBlockUInt32(Header() + hoCount, static_cast<uint32_t>(count));
    WriteBlockUInt32(Header() + hoUsedSize, static_cast<uint32_t>(kGpsHeaderSize + count * kGpsRecordSize));
}

bool TB8GpsQMOProxy::GetPoint(int32_t i, TB8GpsPointRecord& record) const
{
    // On a bad index the caller's record is left untouched.
    if (i < 0 || i >= GetPointCount())
        return false;
    record = ReadGpsPoint(Record(i));
    return true;
}

std::string TB8GpsQMOProxy::GetWaypointName(int32_t i) const
{
    // Unnamed points carry index -1, which ends here as an empty name, as does an index past the
    // end of a shortened list.
    if (i < 0 || i >= static_cast<int32_t>(WaypointNames.size()))
        return std::string();
    return WaypointNames[static_cast<size_t>(i)];
}

int TB8GpsQMOProxy::GetDataKind() const { return Block.empty() ? gdkNone : std::min<int>(Header()[hoKind], gdkTrack); }

void TB8GpsQMOProxy::SetDataKind(int kind)
{
    // Creates the header if the layer has none, so a kind can be set before any point exists. An
    // existing block that is large enough is left as it is.
    if (!EnsureCapacity(kGpsMinCapacityPoints))
        return;
    const auto v = static_cast<uint8_t>(kind);
    // A new block already starts as gdkTrack, so choosing that kind on an empty layer allocates
    // the block but sends no notice.
    if (Header()[hoKind] == v)
        return;
    Header()[hoKind] = v;
    Changed(cfValue | cfMapObjectContent);
}

TRect TB8GpsQMOProxy::GetBounds() const { return Block.empty() ? kEmptyRect : ReadBlockRect(Header() + hoBounds); }

TQDoubleRect TB8GpsQMOProxy::GetGeoExtent() const
{
    // The same inverted values as ResetExtent writes: the minima exceed the maxima, so widening
    // this extent by a point gives just that point.
    if (Block.empty())
        return {-kGpsNoValue, -kGpsNoValue, kGpsNoValue, kGpsNoValue};
    const uint8_t* e = Header() + hoExtent;
    return {ReadDouble(e), ReadDouble(e + 8), ReadDouble(e + 16), ReadDouble(e + 24)};
}

// Makes room for n points in all, not n more, and does not shrink the block. Growing may move the
// storage, so pointers from Header() or Record() taken earlier must be fetched again.
bool TB8GpsQMOProxy::EnsureCapacity(int32_t n)
{
    // Computed in 64 bits, so a request too large for the int32_t size fields is seen and refused
    // instead of overflowing.
    const int64_t points = std::max<int64_t>(n, kGpsMinCapacityPoints);
    const int64_t bytes = points * kGpsRecordSize + kGpsHeaderSize;
    if (bytes > INT32_MAX)
        return false;
    if (static_cast<int64_t>(Block.size()) >= bytes)
        return true;
    // Must be noted before the resize, after which the block is no longer empty and a missing
    // header could not be told from an existing one.
    const bool isNew = Block.empty();
    try {
        // The capacity is exactly what was asked for; the vector below keeps
        // spare room of its own, so that one point at a time costs no copy
        // of the whole block each time (a replayed track adds thousands).
        Block.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        // A failed resize leaves the vector as it was, so the points already stored survive.
        return false;
    }
    if (isNew) {
        uint8_t* h = Header();
        WriteBlockUInt16(h + hoTag, kGpsBlockTag);
        WriteBlockUInt16(h + 2, 0);
        // A fresh block is all zero bytes, which would be a real rectangle and extent at zero.
        // Both are set to their empty forms, so that the first point does not stretch them from
        // the origin.
        WriteBlockRect(h + hoBounds, kEmptyRect);
        ResetExtent(h);
        SetCount(0);
        h[hoKind] = gdkTrack;
        h[hoMark] = 255;
        h[62] = h[63] = h[64] = 0;
    }
    return true;
}

// Returns the new point count, or the old one when the point is refused; callers such as
// AddMapData compare the two to learn whether it was taken.
int32_t TB8GpsQMOProxy::AddPoint(const TB8GpsPointRecord& record, const std::string& name, bool notify)
{
    const int32_t count = GetPointCount();
    EnsureCapacity(count + 1);
    // This size test stands in for the result of EnsureCapacity: without room for one more record
    // the point is refused.
    if (static_cast<int64_t>(Block.size()) < kGpsHeaderSize + static_cast<int64_t>(count + 1) * kGpsRecordSize)
        return count;
    // Missing values are taken from the point before. The first point stands in as its own
    // predecessor, so what it lacks stays missing. After a point at latitude -41.2, a record with
    // just a longitude gets -41.2 too.
    const TB8GpsPointRecord previous = count > 0 ? ReadGpsPoint(Record(count - 1)) : record;
    TB8GpsPointRecord r = record;
    if (r.Latitude == kGpsNoValue)
        r.Latitude = previous.Latitude;
    if (r.Longitude == kGpsNoValue)
        r.Longitude = previous.Longitude;
    // Refusal must come before the name is stored, or the list would keep a name that no record
    // uses.
    if (r.Latitude == kGpsNoValue || r.Longitude == kGpsNoValue)
        return count;
    // These fields are floats, so the marker has to be rounded to float as well; compared as a
    // double it might not match.
    const auto none = static_cast<float>(kGpsNoValue);
    if (r.Altitude == none)
        r.Altitude = previous.Altitude;
    if (r.Speed == none)
        r.Speed = previous.Speed;
    if (r.Heading == none)
        r.Heading = previous.Heading;
    if (!name.empty()) {
        WaypointNames.push_back(name);
        // The index in the caller's record is replaced in both branches, so a record copied from
        // another layer cannot refer to a wrong name here.
        r.NameIndex = static_cast<int32_t>(WaypointNames.size()) - 1;
    } else {
        r.NameIndex = -1;
    }
    uint8_t* h = Header();
    WidenExtent(h, r.Longitude, r.Latitude);
    TPoint native;
    if (GeodecToBNNative(GetPointProjection(), r.Latitude, r.Longitude, native)) {
        r.X = native.X;
        r.Y = native.Y;
        WriteBlockRect(h + hoBounds, UnionWorldRectPoint(ReadBlockRect(h + hoBounds), native));
    } else {
        // A point that cannot be converted is still stored with its latitude and longitude and
        // widens the extent. The empty point marks it, so that RecomputeBounds and MakeMapData
        // pass over it.
        r.X = kEmptyPoint.X;
        r.Y = kEmptyPoint.Y;
    }
    // The record is written before the count is raised, so the count does not cover an unwritten
    // record.
    WriteGpsPoint(Record(count), r);
    SetCount(count + 1);
    if (notify)
        Changed(cfValue | cfMapObjectContent);
    return count + 1;
}

int32_t TB8GpsQMOProxy::AddWaypoint(const std::string& name, const TB8GpsPointRecord& record, bool notify)
{
    const int32_t count = AddPoint(record, name, notify);
    // A new block starts as a track, so the first point switches the layer to waypoints; later
    // points leave the kind alone. SetDataKind sends its own notice on a change, whatever notify
    // says.
    if (count == 1)
        SetDataKind(gdkWaypoints);
    return count;
}

void TB8GpsQMOProxy::RecomputeBounds()
{
    uint8_t* h = Header();
    TRect bounds = kEmptyRect;
    // Bounds and extent can be widened but not narrowed by a single point, so after a deletion
    // both are rebuilt from all records. The block must exist.
    ResetExtent(h);
    for (int32_t i = 0, n = GetPointCount(); i < n; ++i) {
        const TB8GpsPointRecord r = ReadGpsPoint(Record(i));
        WidenExtent(h, r.Longitude, r.Latitude);
        if (!(r.X == kEmptyPoint.X && r.Y == kEmptyPoint.Y))
            bounds = UnionWorldRectPoint(bounds, {r.X, r.Y});
    }
    WriteBlockRect(h + hoBounds, bounds);
}

int TB8GpsQMOProxy::DeletePoint(int32_t i, bool notify)
{
    const int32_t count = GetPointCount();
    if (i < 0 || i >= count)
        return 0;
    // Source and target overlap, which memmove allows. With 5 points and i = 1, three records move
    // down; for the last point nothing moves. The deleted point's name stays in WaypointNames,
    // because removing it would shift the indexes held by other records.
    std::memmove(Record(i), Record(i + 1), static_cast<size_t>(count - 1 - i) * kGpsRecordSize);
    // The count must drop first, since RecomputeBounds runs over as many records as the header
    // states.
    SetCount(count - 1);
    RecomputeBounds();
    if (notify)
        Changed(cfValue | cfMapObjectContent);
    return 1;
}

void TB8GpsQMOProxy::ClearPoints(bool notify, bool release)
{
    if (Block.empty())
        return;
    if (release) {
        // Swapping with an empty vector gives the memory back, which clear() need not do. The
        // header goes with it, so the data kind reads as gdkNone afterwards; without release the
        // kind and the capacity remain.
        std::vector<uint8_t>().swap(Block);
    } else {
        SetCount(0);
        WriteBlockRect(Header() + hoBounds, kEmptyRect);
        ResetExtent(Header());
    }
    WaypointNames.clear();
    if (notify)
        Changed(cfValue | cfMapObjectContent);
}

bool TB8GpsQMOProxy::SetGpsData(int32_t size, const uint8_t* block)
{
    // Assigning a vector from its own storage is undefined, so a pointer obtained from GetGpsData
    // of this layer is refused. A null block passes this line and is turned down by the check
    // below.
    if (size < 0 || (block && block == Block.data()))
        return false;
    // A damaged block is refused whole: the point store reads every record
    // the count promises.
    if (!CheckGpsDataBlock(block, static_cast<size_t>(size)).empty())
        return false;
    try {
        // All given bytes are copied, including spare room behind the used part. WaypointNames is
        // not touched, so names have to be set separately.
        Block.assign(block, block + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Changed(cfValue | cfMapObjectContent);
    return true;
}

const uint8_t* TB8GpsQMOProxy::GetGpsData(int32_t& usedSize) const
{
    if (Block.empty()) {
        usedSize = 0;
        return nullptr;
    }
    // Reports the used bytes, not the capacity. The pointer leads into Block itself, so it holds
    // until the block next grows, is replaced or is released.
    usedSize = static_cast<int32_t>(ReadBlockUInt32(Header() + hoUsedSize));
    return Block.data();
}

int32_t TB8GpsQMOProxy::AddMapData(const TQMOBlock& block)
{
    if (!IsMapDataBlockValid(block.data(), block.size()))
        return 0;
    const uint8_t* b = block.data();
    const int32_t before = GetPointCount();
    int32_t added = 0;
    const int32_t objects = GetMapObjectCount(b);
    // Map objects are numbered from 1, unlike points, which start at 0.
    for (int32_t i = 1; i <= objects; ++i) {
        const uint8_t kind = GetMapObjectKind(b, i);
        // Relies on the polygon, polyline and polypoint kinds having adjacent codes.
        if (kind >= mokPolygon && kind <= mokPolypoint) {
            int32_t n = 0;
            const uint8_t* points = GetMapObjectPoints(b, i, n);
            for (int32_t k = 0; k < n; ++k) {
                TB8GpsPointRecord r;
                if (!BNNativeToWGS84(ReadBlockPoint(points, k), r.Latitude, r.Longitude))
                    continue;
                r.Time = GpsNowDateTime();
                const int32_t c = GetPointCount();
                // AddPoint may refuse a point, so added goes up only if the count did. Notices are
                // held back here and sent once at the end.
                if (AddPoint(r, std::string(), false) > c)
                    ++added;
            }
        } else if (kind == mokTextPoint || kind == mokStretchedText) {
            const uint8_t* entry = GetMapObjectEntry(b, i);
            TB8GpsPointRecord r;
            // A text object has no point list to walk, so the centre of its bounds becomes the
            // waypoint and its text the name.
            if (!BNNativeToWGS84(WorldRectCenter(GetMapObjectBounds(entry)), r.Latitude, r.Longitude))
                continue;
            r.Time = GpsNowDateTime();
            r.Icon = MapObjectHasIcon(entry) ? GetMapObjectIconNumber(entry) : 1;
            const int32_t c = GetPointCount();
            if (AddPoint(r, GetMapObjectText(b, i), false) > c)
                ++added;
        }
    }
    // A layer that already had points keeps its kind. Otherwise the first object decides, even if
    // others of a different kind follow.
    if (before == 0 && GetPointCount() > 0 && objects > 0) {
        switch (GetMapObjectKind(b, 1)) {
        case mokPolygon:
        case mokPolyline:
        case mokPolypoint: SetDataKind(gdkTrack); break;
        // A single point is a waypoint, while several starting with a text point are taken as a
        // route.
        case mokTextPoint: SetDataKind(GetPointCount() == 1 ? gdkWaypoints : gdkRoute); break;
        case mokStretchedText: SetDataKind(gdkWaypoints); break;
        default: break;
        }
    }
    if (added > 0)
        Changed(cfValue | cfMapObjectContent);
    return added;
}

TQMOBlock TB8GpsQMOProxy::MakeMapData(int kind) const
{
    std::vector<int32_t> taken;
    for (int32_t i = 0, n = GetPointCount(); i < n; ++i) {
        const uint8_t* p = Record(i);
        // Points without map coordinates cannot be drawn. The indexes of the others are collected
        // first, because sizes and object count must be known before the block is allocated.
        if (!(ReadBlockInt32(p) == kEmptyPoint.X && ReadBlockInt32(p + 4) == kEmptyPoint.Y))
            taken.push_back(i);
    }
    const int64_t n = static_cast<int64_t>(taken.size());
    if (n == 0)
        return {};
    TQMOBlock block;
    if (kind >= mokPolygon && kind <= mokPolypoint) {
        // A line or area becomes one object: 32 bytes of block header, 32 of object entry and 8
        // per point. Three points take 64 + 24 = 88 bytes.
        const int64_t size = 64 + 8 * n;
        if (size > INT32_MAX)
            return {};
        block.assign(static_cast<size_t>(size), 0);
        uint8_t* data = block.data() + 64;
        TRect bounds = kEmptyRect;
        for (int64_t k = 0; k < n; ++k) {
            const uint8_t* p = Record(taken[static_cast<size_t>(k)]);
            const TPoint pt{ReadBlockInt32(p), ReadBlockInt32(p + 4)};
            WriteBlockPoint(data, static_cast<int32_t>(k), pt);
            bounds = UnionWorldRectPoint(bounds, pt);
        }
        // Header and entry are filled in after the loop because they need the finished bounds.
        InitMapDataBlock(block.data(), static_cast<uint32_t>(size), bounds, 1, 0);
        InitMapObjectEntry(GetMapObjectEntry(block.data(), 1), static_cast<uint8_t>(kind), bounds,
                           static_cast<int32_t>(8 * n), 0, 0);
        return block;
    }
    if (kind != mokTextPoint && kind != mokStretchedText)
        return {};
    // One object per point: more than the 16-bit count word holds would be
    // written as a wrapped count, so none is made.
    if (n > static_cast<int64_t>(MaxMapObjectCount))
        return {};
    // Names are measured with the same lookup that the writing loop uses; if the two differed, the
    // copy could run past the block.
    int64_t names = 0;
    for (int32_t i : taken)
        names += static_cast<int64_t>(GetWaypointName(ReadBlockInt32(Record(i) + 44)).size());
    // Each point takes a 32-byte entry and 12 data bytes before its name. Two points named "A" and
    // "Hut" need 32 + 88 + 4 = 124 bytes.
    const int64_t size = 32 + 44 * n + names;
    if (size > INT32_MAX)
        return {};
    block.assign(static_cast<size_t>(size), 0);
    uint8_t* b = block.data();
    // The empty rectangle is a placeholder; the union of all objects replaces it after the loop.
    InitMapDataBlock(b, static_cast<uint32_t>(size), kEmptyRect, static_cast<int32_t>(n), 0);
    uint8_t* data = GetMapDataArea(b);
    uint32_t offset = 0;
    TRect all = kEmptyRect;
    for (int64_t k = 0; k < n; ++k) {
        const TB8GpsPointRecord r = ReadGpsPoint(Record(taken[static_cast<size_t>(k)]));
        const std::string name = GetWaypointName(r.NameIndex);
        const TPoint pt{r.X, r.Y};
        const TRect bounds = kind == mokTextPoint ? WorldRectAround(pt, 1000, 1000) : WorldRectAround(pt, 0, 1000);
        uint8_t* d = data + offset;
        WriteBlockInt32(d, r.X);
        WriteBlockInt32(d + 4, r.Y);
        d[8] = 4;
        d[9] = 255;
        d[10] = 0;
        d[11] = 0;
        // The text starts at byte 12 and has no terminator; its end follows from the length put in
        // the object entry.
        std::memcpy(d + 12, name.data(), name.size());
        const auto length = static_cast<int32_t>(12 + name.size());
        InitMapObjectEntry(GetMapObjectEntry(b, static_cast<int32_t>(k + 1)), static_cast<uint8_t>(kind), bounds,
                           length, offset, kind == mokTextPoint ? static_cast<uint32_t>(r.Icon) : 0);
        // Offsets count from the start of the data area. With names of 1 and 3 bytes the objects
        // start at 0 and 13, and the data ends at 28.
        offset += static_cast<uint32_t>(length);
        all = UnionWorldRects(all, bounds);
    }
    WriteBlockRect(b + 8, all);
    return block;
}

int32_t TB8GpsQMOProxy::AppendToCollection(TQCBaseMO* collection, int kind) const
{
    if (!collection)
        return 0;
    // The points go in as NZTM's; a layer edited in the Web map keeps Web
    // Mercator's.
    TQMOBlock block = MakeMapData(kind);
    // The order matters: the block is fitted to the collection's coordinates before it is
    // appended, and a failure at either step adds nothing and returns 0.
    if (block.empty() || !FitNZTMBlockToCollection(collection, block) || !collection->AppendMapData(block.data(), true))
        return 0;
    // Counts objects, not points: a track of 500 points appended as a polyline returns 1.
    return GetMapObjectCount(block.data());
}

int32_t TB8GpsQMOProxy::GetImageIndex() const
{
    switch (GetDataKind()) {
    case gdkWaypoints: return 140;
    case gdkRoute: return 141;
    case gdkTrack: return 142;
    // Reached by a layer without a block, whose kind is gdkNone; it shows the class image.
    default: return ClassType().GetClassImageIndex();
    }
}

void TB8GpsQMOProxy::GetInfoText(std::string& text) { text = std::to_string(GetPointCount()) + " point(s)"; }

const uint8_t* TB8GpsQMOProxy::GetPropertyBinary(int index, int32_t& size)
{
    if (index != piGpsData)
        return B8BaseItem::GetPropertyBinary(index, size);
    return GetGpsData(size);
}

bool TB8GpsQMOProxy::GetPropertyBoolean(int index)
{
    switch (index) {
    case piShow: return Show;
    case piFill: return Fill;
    case piAntialias: return Antialias;
    default: return B8BaseItem::GetPropertyBoolean(index);
    }
}

long double TB8GpsQMOProxy::GetPropertyNumber(int index)
{
    switch (index) {
    case piStartScale: return StartScale;
    case piEndScale: return EndScale;
    case piLineColor: return LineColor;
    case piLineWidth: return LineWidth;
    // Styles and projection go through their getters, so callers see the capped or corrected value
    // and not the raw field.
    case piLineStyle: return GetLineStyle();
    case piFillColor: return FillColor;
    case piFillStyle: return GetFillStyle();
    case piTextureIndex: return TextureIndex;
    case piTextureColorKey: return TextureColorKey;
    case piTextColor: return TextColor;
    case piTextSize: return TextSize;
    case piOpacity: return Opacity;
    case piPointProjection: return GetPointProjection();
    default: return B8BaseItem::GetPropertyNumber(index);
    }
}

std::string TB8GpsQMOProxy::GetPropertyString(int index)
{
    switch (index) {
    case piStartScale: return ScaleText(StartScale);
    case piEndScale: return ScaleText(EndScale);
    case piLineStyle: return PenStyleCaption(GetLineStyle());
    case piFillStyle: return BrushStyleCaption(GetFillStyle());
    case piFillTexture: return FillTexture;
    case piTextFont: return TextFont;
    case piPointProjection: return EnumValueCaption(kGpsProjectionNames, GetPointProjection(), 0, false);
    case piGpsData: {
        int32_t used = 0;
        GetGpsData(used);
        std::string text = "[GPS Data (" + std::to_string(used);
        // The capacity is shown when it differs from the used size: 100 used of 200 reads "[GPS
        // Data (100/200)]", and a full block "[GPS Data (100)]".
        if (used != GetCapacity())
            text += "/" + std::to_string(GetCapacity());
        return text + ")]";
    }
    default: return B8BaseItem::GetPropertyString(index);
    }
}

TQStringList& TB8GpsQMOProxy::GetPropertyText(int index)
{
    // Hands out the live list. Changes made through this reference bypass SetWaypointNames and so
    // send no notice.
    return index == piWaypointNames ? WaypointNames : B8BaseItem::GetPropertyText(index);
}

void TB8GpsQMOProxy::SetPropertyBinary(int index, int32_t size, const uint8_t* data)
{
    if (index != piGpsData)
        return B8BaseItem::SetPropertyBinary(index, size, data);
    // The result is dropped, so a refused block leaves the old points in place without any sign to
    // the caller.
    SetGpsData(size, data);
}

void TB8GpsQMOProxy::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piShow: SetShow(value); break;
    case piFill: SetFill(value); break;
    case piAntialias: SetAntialias(value); break;
    default: B8BaseItem::SetPropertyBoolean(index, value);
    }
}

void TB8GpsQMOProxy::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piStartScale: SetStartScale(static_cast<double>(value)); break;
    case piEndScale: SetEndScale(static_cast<double>(value)); break;
    case piLineColor: SetLineColor(RoundToInt32(value)); break;
    case piLineWidth: SetLineWidth(RoundToInt32(value)); break;
    case piLineStyle: SetLineStyle(RoundToInt32(value)); break;
    case piFillColor: SetFillColor(RoundToInt32(value)); break;
    case piFillStyle: SetFillStyle(RoundToInt32(value)); break;
    case piTextureIndex: SetTextureIndex(RoundToInt32(value)); break;
    // Uses the 64-bit rounding, so that SetTextureColorKey can clamp the number itself.
    case piTextureColorKey: SetTextureColorKey(RoundHalfEven(value)); break;
    case piTextColor: SetTextColor(RoundToInt32(value)); break;
    case piTextSize: SetTextSize(RoundToInt32(value)); break;
    case piOpacity: SetOpacity(RoundToInt32(value)); break;
    case piPointProjection: SetPointProjection(RoundToInt32(value)); break;
    default: B8BaseItem::SetPropertyNumber(index, value);
    }
}

void TB8GpsQMOProxy::SetPropertyString(int index, const std::string& value)
{
    // Scales, styles and the projection can be read as text but have no case here; they are set
    // through SetPropertyNumber.
    switch (index) {
    case piFillTexture: SetFillTexture(value); break;
    case piTextFont: SetTextFont(value); break;
    default: B8BaseItem::SetPropertyString(index, value);
    }
}

void TB8GpsQMOProxy::SetPropertyText(int index, const TQStringList& value)
{
    if (index != piWaypointNames)
        return B8BaseItem::SetPropertyText(index, value);
    SetWaypointNames(value);
}

void TB8GpsQMOProxy::GetPropertyListItems(int index, TQStringList& list)
{
    switch (index) {
    case piLineStyle: FillPenStyleCaptions(list); break;
    case piFillStyle: FillBrushStyleCaptions(list); break;
    case piPointProjection: FillEnumCaptions(list, kGpsProjectionNames, 0, 1, false, 0); break;
    default: B8BaseItem::GetPropertyListItems(index, list);
    }
}

// ---- TB8GpsQMOProxyFolder ----------------------------------------------------

QC_DEFINE_CLASS(TB8GpsQMOProxyFolder, {
    .Name = "TB8GpsQMOProxyFolder",
    .Parent = &B8BaseQC::StaticClass,
    .Code = 9091,
    .Caption = "GPS Data Folder",
    .ImageIndex = 138,
    .Properties =
        {
            {"SHWC", "Show Subitems", ptBoolean, pstYesNo},
            {"SSS", "Start Show Scale", ptNumber, pstSingle},
            {"SSH", "End Show Scale", ptNumber, pstSingle},
            {"COM", "Comment", ptString, pstPlain},
            {"SCOM", "Short Comment", ptString, pstPlain},
        },
    .ChildClasses = std::vector<TQCClassRef>{&TB8GpsQMOProxyFolder::StaticClass, &TB8GpsQMOProxy::StaticClass},
})

void TB8GpsQMOProxyFolder::SetShowSubitems(bool value)
{
    if (value == ShowSubitems)
        return;
    ShowSubitems = value;
    // The folder's flag alone changes; the Show values of the layers inside are left as they are.
    Notify(this, cfValue | cfMapObjectContent, true);
}

void TB8GpsQMOProxyFolder::SetStartScale(double value)
{
    if (value == StartScale)
        return;
    StartScale = value;
    Notify(this, cfValue | cfMapObjectContent, true);
}

void TB8GpsQMOProxyFolder::SetEndScale(double value)
{
    if (value == EndScale)
        return;
    EndScale = value;
    Notify(this, cfValue | cfMapObjectContent, true);
}

void TB8GpsQMOProxyFolder::SetComment(const std::string& value)
{
    if (value == Comment)
        return;
    Comment = value;
    Notify(this, cfValue, true);
}

void TB8GpsQMOProxyFolder::SetInfoText(const std::string& text)
{
    if (text == ShortComment)
        return;
    ShortComment = text;
    // Reported as cfInfoText, while the long comment above is reported as cfValue. The short
    // comment property also comes through here.
    Notify(this, cfInfoText, true);
}

bool TB8GpsQMOProxyFolder::GetPropertyBoolean(int index)
{
    return index == piShowSubitems ? ShowSubitems : B8BaseQC::GetPropertyBoolean(index);
}

long double TB8GpsQMOProxyFolder::GetPropertyNumber(int index)
{
    switch (index) {
    case piStartScale: return StartScale;
    case piEndScale: return EndScale;
    default: return B8BaseQC::GetPropertyNumber(index);
    }
}

std::string TB8GpsQMOProxyFolder::GetPropertyString(int index)
{
    switch (index) {
    case piStartScale: return ScaleText(StartScale);
    case piEndScale: return ScaleText(EndScale);
    case piComment: return Comment;
    case piShortComment: return ShortComment;
    default: return B8BaseQC::GetPropertyString(index);
    }
}

void TB8GpsQMOProxyFolder::SetPropertyBoolean(int index, bool value)
{
    if (index != piShowSubitems)
        return B8BaseQC::SetPropertyBoolean(index, value);
    SetShowSubitems(value);
}

void TB8GpsQMOProxyFolder::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piStartScale: SetStartScale(static_cast<double>(value)); break;
    case piEndScale: SetEndScale(static_cast<double>(value)); break;
    default: B8BaseQC::SetPropertyNumber(index, value);
    }
}

void TB8GpsQMOProxyFolder::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piComment: SetComment(value); break;
    case piShortComment: SetInfoText(value); break;
    default: B8BaseQC::SetPropertyString(index, value);
    }
}

// ---- TB8GpsQMORoot -------------------------------------------------------------

QC_DEFINE_CLASS(TB8GpsQMORoot, {
    .Name = "TB8GpsQMORoot",
    .Parent = &B8BaseRoot::StaticClass,
    .Code = 9090,
    .Caption = "User GPS Data",
    .ImageIndex = 137,
    .Properties = {{"LCS", "Last Connection State", ptNumber, pstUInt8}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8GpsQMOProxyFolder::StaticClass, &TB8GpsQMOProxy::StaticClass},
})

void TB8GpsQMORoot::SetLastConnectionState(int value)
{
    // Clamping comes before the cast: 257 becomes 2, where a bare cast would give 1, and -1
    // becomes 0.
    const auto v = static_cast<uint8_t>(std::clamp(value, 0, 2));
    if (v == LastConnectionState)
        return;
    LastConnectionState = v;
    Notify(this, cfValue, true);
}

long double TB8GpsQMORoot::GetPropertyNumber(int index)
{
    return index == piLastConnectionState ? LastConnectionState : B8BaseRoot::GetPropertyNumber(index);
}

void TB8GpsQMORoot::SetPropertyNumber(int index, long double value)
{
    if (index != piLastConnectionState)
        return B8BaseRoot::SetPropertyNumber(index, value);
    SetLastConnectionState(RoundToInt32(value));
}

// ---- tree helpers ----------------------------------------------------------------

int32_t CountGpsPoints(TQC* container)
{
    int32_t total = 0;
    if (!container)
        return 0;
    // Layers add their own count and folders recurse; children of other classes add nothing.
    // Layers with Show off are counted as well.
    for (int i = 0, n = container->GetChildCount(); i < n; ++i) {
        TQCItem* child = container->GetChild(i);
        if (auto* node = dynamic_cast<TB8GpsQMOProxy*>(child))
            total += node->GetPointCount();
        else if (auto* folder = dynamic_cast<TB8GpsQMOProxyFolder*>(child))
            total += CountGpsPoints(folder);
    }
    return total;
}

TB8GpsQMOProxyFolder* FindOrCreateGpsFolder(TQC* container, const std::string& name)
{
    if (!container)
        return nullptr;
    // Searches direct children, not nested folders, and returns the first whose name matches
    // without regard to case.
    for (int i = 0, n = container->GetChildCount(); i < n; ++i)
        if (auto* folder = dynamic_cast<TB8GpsQMOProxyFolder*>(container->GetChild(i)))
            if (SameTextAscii(folder->GetDisplayName(), name))
                return folder;
    auto* folder =
        dynamic_cast<TB8GpsQMOProxyFolder*>(container->AddChildOfClass(&TB8GpsQMOProxyFolder::StaticClass()));
    // The cast yields null when no folder could be added, and that null is passed on, so callers
    // must test the result. A new folder takes the name exactly as given.
    if (folder)
        folder->SetDisplayName(name);
    return folder;
}
