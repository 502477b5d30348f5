/*
 * Draws the shapes of one SHP file as a vector layer, reading just the part the view needs.
 * CheckFile must accept the file's header first and moves State from unchecked to checked or
 * failed; Render works only in the checked state. On a full pass Render loads shapes for a
 * slightly enlarged view into Block, remembers the view and scale they were read for, and draws
 * from that block until a view asks for more. BlockIn supplies a reprojected copy for other map
 * projections. Highlighting, record lookup and copying use the same block, so they reach only the
 * objects last loaded.
 */
#include "display/layers/B8RenderElementSHPVectorLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "display/layers/B8SHPLayerServices.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/QWorldTurns.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"

namespace {

// Marks a rectangle that holds nothing usable; Render compares BlockView with it to tell whether a
// view was ever loaded.
constexpr TRect kInvalid{-1, -1, -1, -1};

// Clears the renderer's recording hooks when it goes, also after an error.
struct HookGuard {
    TQControlerRenderVectorBase* r;
    ~HookGuard() {
        r->RecordPointsHook = nullptr;
        r->RecordTextHook = nullptr;
    }
};

// Backslashes are turned first because outside Windows std::filesystem does not treat them as
// separators. Only the last extension goes: "C:\maps\roads.v2.shp" gives "roads.v2".
std::string BareName(const std::string& path) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    return std::filesystem::path(p).stem().string();
}

} // namespace

QC_DEFINE_CLASS(TB8RenderElementSHPVectorLayer, {
    .Name = "TB8RenderElementSHPVectorLayer",
    .Parent = &TB8RenderElementVectorLayer::StaticClass,
    .Code = 21256,
    .Caption = "SHP File Layer",
    .ImageIndex = 126,
    .Properties =
        {
            {"SHPF", "SHP File", ptString, pstFileName},
            {"SHPP", "SHP Projection", ptListIndex, pstInt16},
        },
})

TB8RenderElementSHPVectorLayer::TB8RenderElementSHPVectorLayer(TQC* parent, int32_t id, const std::string& name)
    : TB8RenderElementVectorLayer(parent, id, name), SHPProjection(GetDefaultProjectionIndex()) {}

TB8RenderElementSHPVectorLayer::~TB8RenderElementSHPVectorLayer() = default;

const TB8ProjectionInfo* TB8RenderElementSHPVectorLayer::GetProjectionRecordOfLayer() const {
    return GetProjectionRecord(SHPProjection);
}

// The display name follows the file only in normal use; while the element is constructed, loaded
// or destroyed its name is left alone. Reset comes before Notify, so listeners find the new file
// unchecked rather than the old file's state.
void TB8RenderElementSHPVectorLayer::SetSHPFile(const std::string& path) {
    if (path == SHPFile) return;
    SHPFile = path;
    if ((GetStateFlags() & (isConstructing | isLoading | isDestroying)) == 0) SetDisplayName(BareName(path));
    Reset();
    Notify(this, cfValue, true);
}

// The projection decides where the file's bounds and shapes land in native numbers, so a change
// throws away the check and the loaded block. An index outside the list is brought to its nearest
// end.
void TB8RenderElementSHPVectorLayer::SetSHPProjection(int32_t index) {
    if (index == SHPProjection) return;
    SHPProjection = std::clamp(index, 0, GetProjectionCount() - 1);
    Reset();
    Notify(this, cfValue, true);
}

// Gives up the loaded block together with its view and scale, and keeps the message for the user.
// It returns false so that callers can leave with it in one statement. The failed state stays
// until Reset or a forced check, so a bad file is not reopened for each draw.
bool TB8RenderElementSHPVectorLayer::Fail(const std::string& message) {
    EmptyBlock();
    BlockView = kInvalid;
    BlockScale = 0;
    State = ssFailed;
    FileBounds = kInvalid;
    Message = message;
    return false;
}

// Answers from State when the file was checked before, unless forced. A real check goes from cheap
// to costly: existence, size, header format, shape kind, then whether the bounds meet the map.
bool TB8RenderElementSHPVectorLayer::CheckFile(bool force) {
    if (!force && State != ssUnchecked) return State == ssChecked;
    TB8SHPLayerServices* shp = TB8SHPLayerServices::AccessInstance(0);
    if (!shp) return Fail("Failed to process SHP file");
    if (!platform::FileExists(SHPFile)) return Fail("Unable to locate source file");
    std::FILE* f = std::fopen(platform::NativePath(SHPFile).c_str(), "rb");
    if (!f) return Fail("Unable to open source file");
    const int64_t size = platform::FileSize(SHPFile);
    if (size < 0) {
        std::fclose(f);
        return Fail("Unable to open source file");
    }
    // A file of 100 bytes with a valid header gets the text for no shapes; 60 bytes, or 100 bytes
    // of something else, gets the size error.
    if (size <= 100) {
        // A whole header and nothing after it is a file of no shapes (GDAL
        // writes one for a layer of no features).
        const bool whole = size == 100 && std::fread(Header, 1, sizeof Header, f) == sizeof Header &&
                           shp->CheckSHPHeader(Header, 1000, size);
        std::fclose(f);
        return Fail(whole ? kSHPNoShapesText : "Incorrect SHP file size");
    }
    const size_t got = std::fread(Header, 1, sizeof Header, f);
    // The error flag has to be read before fclose, after which the stream may not be touched.
    const bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) return Fail("Unable to open source file");
    if (got < sizeof Header) return Fail("Unable to verify SHP file format");
    if (!shp->CheckSHPHeader(Header, 1000, size)) return Fail("Incorrect SHP file format");
    switch (shp->GetSHPShapeKind(Header)) {
    case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 10: case 11: break;
    default: return Fail("SHP object type not supported");
    }
    FileBounds = shp->GetSHPHeaderBounds(Header, GetProjectionRecordOfLayer());
    // The shapes are read into native (NZTM) numbers whichever view the map
    // shows: they are checked against what the map shows in those.
    if (!WorldRectsIntersect(FileBounds, GetNativeMapBounds()))
        return Fail(shp->BoundsRefusal(SHPFile, Header, GetProjectionRecordOfLayer()));
    State = ssChecked;
    Message.clear();
    return true;
}

// The base class prepares first and its result is kept, so both steps run whichever of them fails.
bool TB8RenderElementSHPVectorLayer::Prepare() {
    const bool inherited = TB8RenderElementVectorLayer::Prepare();
    return CheckFile(false) && inherited;
}

// Back to unchecked, which makes the next Prepare read the header again. View and scale are
// cleared with the block, since Render would otherwise believe the area was still loaded.
void TB8RenderElementSHPVectorLayer::Reset() {
    EmptyBlock();
    BlockView = kInvalid;
    BlockScale = 0;
    State = ssUnchecked;
    TB8RenderElementVectorLayer::Reset();
}

bool TB8RenderElementSHPVectorLayer::Render(TQMOPaintStruc& ps) {
    if (State != ssChecked) return false;
    // The shapes are read in native (NZTM) numbers: a view in another
    // projection (the Web map) asks for the native area it shows, at the
    // native scale, and draws a copy of the shapes in its own numbers.
    const uint8_t shown = ps.ViewProjection == 0 ? uint8_t(mpNZTM) : ps.ViewProjection;
    // For a native view these stay as they are; for another projection NativeViewOf replaces both
    // with their native counterparts.
    double scale = ps.Scale;
    TRect view = ps.WorldRect;
    if (shown != mpNZTM && !NativeViewOf(shown, ps.WorldRect, ps.Scale, view, scale)) return false;
    const auto tenth = [](int32_t extent) { return static_cast<int32_t>(std::nearbyint(extent / 10.0)); };
    // The view is enlarged by a tenth of its width and height, so small pans stay inside the
    // loaded block and need no new read.
    const TRect grown = InflateWorldRectXY(view, tenth(WorldRectWidth(view)), tenth(WorldRectHeight(view)));
    // The native scale of a Web map view changes a little as it pans north
    // or south: a block read at 2 % less detail still serves.
    const double slack = shown == mpNZTM ? 1.0 : 0.98;
    // A kept block serves if it was read in enough detail and covers either the view or the whole
    // file. With a slack of 0.98, a block read at scale 0.100 still serves a view at 0.102
    // (0.09996 needed) but not one at 0.103 (0.10094 needed).
    const bool keptDoes = BlockScale >= scale * slack && BlockView != kInvalid &&
                          (WorldRectContainsRect(BlockView, view) || WorldRectContainsRect(BlockView, FileBounds));
    // Only full passes read the file; other passes draw whatever block is held, even if it covers
    // the view in part.
    if (ps.FullPass && !keptDoes) {
        TB8SHPLayerServices* shp = TB8SHPLayerServices::AccessInstance(0);
        const int result = shp ? shp->LoadShapes(SHPFile, FileBounds, -1, false, GetProjectionRecordOfLayer(),
                                                 scale, grown)
                               : 0;
        if (result == 0) return Fail("Failed to process SHP file");
        size_t size = 0;
        // Result 0 is a failure, and only result 2 supplies shapes. Any other result leaves the
        // block empty, which is a valid answer for this view.
        const uint8_t* converted = result == 2 ? shp->ConvertedShapes(size) : nullptr;
        EmptyBlock();
        // The bytes are copied, so the element's block does not depend on the buffer of the shared
        // services.
        if (converted && size > MapDataHeaderSize && ::GetMapObjectCount(converted) > 0)
            Block.assign(converted, converted + size);
        // An empty answer holds for the grown view as much as a full one:
        // kept with its view, so that panning back into a covered view
        // never reuses a block that belongs to another one.
        BlockView = grown;
        BlockScale = scale;
    }
    if (Block.size() <= MapDataHeaderSize || ::GetMapObjectCount(Block.data()) == 0) return false;
    const TQMOBlock* drawn = BlockIn(shown);
    if (!drawn) return false;
    // Style must be applied before BeginPaint and the drawing below use it.
    ApplyStyle(ps);
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->BeginPaint(ps);
    // The hooks capture this element, while the renderer is shared and outlives the call. The
    // guard therefore clears them on every way out.
    HookGuard guard{r};
    r->RecordPointsHook = [this](TQControlerRenderVectorBase&, void* object, int32_t width, int32_t n,
                                 const TPoint* points, uint8_t kind, int32_t tag) {
        // The recorder takes the width as one byte: a width of 300 is held at 255 instead of
        // wrapping to 44.
        RecordPoints(object, static_cast<uint8_t>(std::clamp(width, 0, 255)), n, points, kind, tag);
        return true;
    };
    r->RecordTextHook = [this](TQControlerRenderVectorBase&, void* object, const std::string& text,
                               const std::string& font, uint8_t style, double angle, int32_t height, const TRect& rect,
                               uint8_t kind, int32_t tag) {
        RecordText(object, text, font, style, angle, static_cast<int16_t>(std::clamp(height, -32768, 32767)), rect,
                   kind, tag);
    };
    r->SetCurrentObject(this);
    // The Web map's copy has places east of 180 degrees past the wrap line,
    // where a view wholly east of it (drawn a world's width west) does not
    // look: the block is drawn at each turn of the world the view shows.
    bool any = false;
    auto draw = [&] {
        r->BeginPaint(ps);
        // The draw call stands left of the "or" on purpose: the other way round, it would be
        // skipped for later turns of the world once one turn had drawn something.
        any = r->DrawMapObjects(drawn->data(), drawn->size(), 0, 0) || any;
    };
    ForEachWorldTurn(ps, draw);
    return any;
}

// Finds the native rectangle and scale matching a view in another projection. It returns false
// only without a projection controller; points that cannot be converted lead to a wider area or
// the unchanged scale instead.
bool TB8RenderElementSHPVectorLayer::NativeViewOf(uint8_t projection, const TRect& view, double scale,
                                                  TRect& native, double& nativeScale) {
    TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
    if (!c) return false;
    // The box of the view's edges in native numbers (the edges curve there).
    TRect box = kEmptyRect;
    bool whole = true;
    constexpr int kSteps = 8;
    // Nine positions along each edge are converted, corners included, because converting the
    // corners alone would miss where an edge bulges outward. The differences are taken in 64 bits,
    // as a wide view's extent can exceed 32 bits.
    for (int i = 0; i <= kSteps && whole; ++i) {
        const int32_t x = static_cast<int32_t>(view.Left + (int64_t(view.Right) - view.Left) * i / kSteps);
        const int32_t y = static_cast<int32_t>(view.Bottom + (int64_t(view.Top) - view.Bottom) * i / kSteps);
        for (const TPoint p : {TPoint{x, view.Top}, TPoint{x, view.Bottom}, TPoint{view.Left, y}, TPoint{view.Right, y}}) {
            TPoint n;
            if (c->ConvertNativePoint(projection, mpNZTM, n, p) != cpDone) {
                whole = false;
                break;
            }
            box = box == kEmptyRect ? TRect{n.X, n.Y, n.X, n.Y} : UnionWorldRectPoint(box, n);
        }
    }
    // A view reaching where native numbers end (most of the globe) asks for
    // everything the map holds.
    const TRect map = GetNativeMapBounds();
    native = whole && box != kEmptyRect ? box : map;
    // Pixels per native unit at the view's centre: how far a native step
    // there lies in the view's numbers.
    nativeScale = scale;
    TPoint centre, a, b;
    if (c->ConvertNativePoint(projection, mpNZTM, centre, WorldRectCenter(view)) == cpDone &&
        c->ConvertNativePoint(mpNZTM, projection, a, centre) == cpDone &&
        c->ConvertNativePoint(mpNZTM, projection, b, TPoint{centre.X + 10000, centre.Y}) == cpDone) {
        // If 10000 native units east of the centre span 13000 units in the view, k is 1.3, and a
        // view scale of 0.05 becomes 0.065 pixels per native unit.
        const double k = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y) / 10000;
        if (std::isfinite(k) && k > 0) nativeScale = scale * k;
    }
    return true;
}

// Native views use Block itself. For another projection one converted copy is kept and reused
// while DrawnProjection matches, so anything that changes Block must also invalidate
// DrawnProjection, or old shapes would be drawn. A failed conversion leaves an empty copy and
// returns null, without a new try at each draw.
const TQMOBlock* TB8RenderElementSHPVectorLayer::BlockIn(uint8_t projection) {
    if (projection == mpNZTM) return &Block;
    if (DrawnProjection != projection) {
        DrawnBlock = Block;
        DrawnProjection = projection;
        TQControlerMapDataProjection* c = TQControlerMapDataProjection::AccessInstance(0);
        // Nothing drawn rather than shapes in wrong places.
        if (!c || !c->ReprojectMapData(DrawnBlock, mpNZTM, projection)) DrawnBlock.clear();
    }
    return DrawnBlock.size() > MapDataHeaderSize ? &DrawnBlock : nullptr;
}

// Draws the objects of one record again in the highlight style. A record may be stored as several
// parts, each its own object, so the search goes on after a match. Record numbers are read from
// Block, while the drawing uses the copy; the shared index works because both hold the objects in
// the same order.
bool TB8RenderElementSHPVectorLayer::HighlightRecord(TQMOPaintStruc& ps, int32_t recordNumber) {
    const int32_t count = GetMapObjectCount();
    if (count == 0) return false;
    // The kept objects as the view draws them (a copy in the Web map's
    // numbers, object for object).
    const TQMOBlock* shown = BlockIn(ps.ViewProjection == 0 ? uint8_t(mpNZTM) : ps.ViewProjection);
    if (!shown) return false;
    ApplyStyleWithLine(ps, HighlightColor, HighlightWidth);
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->BeginPaint(ps);
    HookGuard guard{r};
    // Highlighting goes unrecorded, so its lines do not enter the element's recorded points.
    r->RecordPointsHook = nullptr;
    r->RecordTextHook = nullptr;
    r->SetCurrentObject(this);
    bool drawn = false;
    auto draw = [&] {
        r->BeginPaint(ps);
        for (int32_t i = 1; i <= count; ++i) {
            int32_t record = 0, part = 0;
            if (GetObjectRecord(i, record, part) && record == recordNumber)
                drawn = r->DrawMapObjects(shown->data(), shown->size(), 0, i) || drawn;
        }
    };
    ForEachWorldTurn(ps, draw);
    return drawn;
}

// The rectangle stays invalid if the file fails its check or the services are absent. Forcing
// reads the header again even after an earlier success, and a failure then also drops the loaded
// block.
void TB8RenderElementSHPVectorLayer::GetRecordBounds(int32_t recordIndex, bool force, TRect& rect) {
    rect = kInvalid;
    if (!CheckFile(force)) return;
    if (TB8SHPLayerServices* shp = TB8SHPLayerServices::AccessInstance(0))
        rect = shp->GetShapeBounds(SHPFile, recordIndex, GetProjectionRecordOfLayer());
}

// The pointer leads into Block and holds only until the block is next refilled or emptied. A block
// with no more than a header counts as no data.
const uint8_t* TB8RenderElementSHPVectorLayer::GetMapData(size_t& size) const {
    if (Block.size() <= MapDataHeaderSize) {
        size = 0;
        return nullptr;
    }
    size = Block.size();
    return Block.data();
}

// Makes a packed copy without the record and part numbers that follow each object's data. For two
// objects of 40 and 24 data bytes, the source may place the second at offset 48, after an 8-byte
// pair; the copy places it at 40 and its data area is 64 bytes.
std::vector<uint8_t> TB8RenderElementSHPVectorLayer::CopyMapDataBlock() {
    const int32_t count = GetMapObjectCount();
    if (count <= 0) return {};
    const uint8_t* block = Block.data();
    int64_t dataLength = 0;
    // Stored lengths can be negative, so sizes use the absolute value, while the entries written
    // below keep the sign.
    for (int32_t i = 1; i <= count; ++i) dataLength += std::abs(GetMapObjectDataLength(GetMapObjectEntry(block, i)));
    std::vector<uint8_t> copy(CalcMapDataBlockSize(count, static_cast<int32_t>(dataLength)));
    InitMapDataBlockForObjects(copy.data(), GetMapDataBlockBounds(block), count, static_cast<int32_t>(dataLength),
                               ReadBlockUInt16(block + 2));
    uint32_t offset = 0;
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* from = GetMapObjectEntry(block, i);
        const int32_t length = GetMapObjectDataLength(from);
        const uint32_t bytes = static_cast<uint32_t>(std::abs(length));
        InitMapObjectEntry(GetMapObjectEntry(copy.data(), i), from[0], GetMapObjectBounds(from), length, offset,
                           ReadBlockUInt32(from + 28));
        GetMapObjectEntry(copy.data(), i)[0] = from[0]; // the flag bit too
        std::memcpy(GetMapDataArea(copy.data()) + offset, GetMapDataArea(block) + GetMapObjectDataOffset(from), bytes);
        offset += bytes;
    }
    return copy;
}

int32_t TB8RenderElementSHPVectorLayer::GetMapObjectCount() const {
    if (Block.size() < MapDataHeaderSize) return 0;
    const int32_t count = ::GetMapObjectCount(Block.data());
    // Never more entries than the block holds.
    return static_cast<int32_t>(
        std::min<size_t>(count, (Block.size() - MapDataHeaderSize) / MapObjectEntrySize));
}

// Reads the record and part numbers stored right after an object's data; indexes start at 1. For
// an object at offset 0 with 40 bytes and a next object at 48, the pair fills bytes 40 to 47. If
// fewer than 8 bytes lie between them, there is no pair and the result is false.
bool TB8RenderElementSHPVectorLayer::GetObjectRecord(int32_t index, int32_t& record, int32_t& part) const {
    const int32_t count = GetMapObjectCount();
    if (index < 1 || index > count) return false;
    const uint8_t* block = Block.data();
    const size_t area = MapDataHeaderSize + size_t(count) * MapObjectEntrySize;
    // Cannot go below zero, because GetMapObjectCount limits the count to the entries that fit in
    // the block.
    const size_t areaSize = Block.size() - area;
    const uint8_t* entry = GetMapObjectEntry(block, index);
    // Summed in 64 bits, so that a large offset plus length cannot wrap round and pass the limit
    // test.
    const uint64_t end = uint64_t(GetMapObjectDataOffset(entry)) +
                         uint64_t(std::abs(int64_t(GetMapObjectDataLength(entry))));
    // The pair lies between this object and the next one (or the block's end).
    uint64_t limit = areaSize;
    if (index < count) limit = std::min<uint64_t>(limit, GetMapObjectDataOffset(GetMapObjectEntry(block, index + 1)));
    if (end + 8 > limit) return false;
    record = ReadBlockInt32(block + area + end);
    part = ReadBlockInt32(block + area + end + 4);
    return true;
}

long double TB8RenderElementSHPVectorLayer::GetPropertyNumber(int index) {
    if (index == piSHPProjection) return SHPProjection;
    return TB8RenderElementVectorLayer::GetPropertyNumber(index);
}

std::string TB8RenderElementSHPVectorLayer::GetPropertyString(int index) {
    if (index == piSHPFile) return SHPFile;
    if (index == piSHPProjection) return GetProjectionName(SHPProjection, false);
    return TB8RenderElementVectorLayer::GetPropertyString(index);
}

void TB8RenderElementSHPVectorLayer::SetPropertyNumber(int index, long double value) {
    // Rounded and held to the 32-bit range before the cast; SetSHPProjection then narrows it to
    // the list. A value of 5000000000 thus ends as the last projection, not as a wrapped number.
    if (index == piSHPProjection)
        return SetSHPProjection(static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(value), INT32_MIN, INT32_MAX)));
    TB8RenderElementVectorLayer::SetPropertyNumber(index, value);
}

// A projection is chosen by its exact name from the same list the property offers, and the
// position found is its index. An unknown name changes nothing.
void TB8RenderElementSHPVectorLayer::SetPropertyString(int index, const std::string& value) {
    if (index == piSHPFile) return SetSHPFile(value);
    if (index == piSHPProjection) {
        std::vector<std::string> names;
        FillProjectionNames(&names, false);
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == value) return SetSHPProjection(static_cast<int32_t>(i));
        return;
    }
    TB8RenderElementVectorLayer::SetPropertyString(index, value);
}

void TB8RenderElementSHPVectorLayer::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piSHPProjection) {
        FillProjectionNames(&list, false);
        return;
    }
    TB8RenderElementVectorLayer::GetPropertyListItems(index, list);
}
