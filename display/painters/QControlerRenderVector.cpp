/*
 * Draws blocks of map objects (lines, polygons, points and texts) from their packed bytes onto a
 * bitmap. BeginPaint takes over the view, scale and point buffer and has to come before the other
 * draw calls, which read that state. A block's objects are checked against its size and passed
 * over when beside the view; for the rest StartWalk sets up the shared walk state, and a walk
 * decodes the points one after the other, cuts them to the view in world units and buffers them.
 * Flush turns the buffer into pixels and EmitPart paints it, reporting to the recording hooks
 * where they are set.
 */
#include "display/painters/QControlerRenderVector.h"
#include "platform/core/Bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/painters/QClipMeasure.h"
#include "display/painters/QTextHelpers.h"
#include "display/render/QTextCache.h"
#include "foundation/base/QMath.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using namespace platform;

namespace {

// ---- checked access to one object of a block

struct ObjectView {
    uint8_t Kind = 0;       // the kind byte as stored
    TRect Bounds{};
    const uint8_t* Data = nullptr;
    int64_t Length = 0;     // |length|
};

// The count field is cut to the entries that fit in the block. One entry size is taken off because
// entries are numbered from 1 and the slot of entry 0 belongs to the header.
uint16_t BlockCount(const uint8_t* block, size_t size) {
    if (!block || size < MapDataHeaderSize) return 0;
    const uint16_t n = ReadBlockUInt16(block + 24);
    // Only the entries that lie inside the block.
    const size_t room = size / MapObjectEntrySize - 1;
    return static_cast<uint16_t>(std::min<size_t>(n, room));
}

// Little-endian fields read in place: a block's entries are walked once per
// object and pass, most of them only to be found outside the view.
using platform::GetLE32;
using platform::GetLEInt32;

// False when the entry or the object's data do not lie inside the block.
bool ObjectAt(const uint8_t* block, size_t size, int32_t index, ObjectView& o) {
    // The count as stored, not the one cut by BlockCount: the data area begins behind all the
    // stored entries, so a reduced count would move every object's data.
    const uint16_t stored = block && size >= MapDataHeaderSize ? uint16_t(block[24] | block[25] << 8) : 0;
    if (index < 1 || index > stored) return false;
    const uint64_t entryOffset = uint64_t(MapObjectEntrySize) * uint64_t(index);
    if (entryOffset + MapObjectEntrySize > size) return false;
    const uint8_t* e = block + entryOffset;
    o.Kind = e[0];
    o.Bounds = TRect{GetLEInt32(e + 4), GetLEInt32(e + 8), GetLEInt32(e + 12), GetLEInt32(e + 16)};
    // Widened to 64 bits before the sign is dropped, because the absolute value of the smallest
    // 32-bit integer does not fit in 32 bits.
    o.Length = std::llabs(int64_t(GetLEInt32(e + 20)));
    // Data offsets count from the end of the entry table. With 3 stored entries that is 4 entry
    // sizes into the block, the header slot included.
    const uint64_t area = uint64_t(MapObjectEntrySize) * (uint64_t(stored) + 1);
    const uint64_t start = area + GetLE32(e + 24);
    // The first test must come first: with start beyond size the unsigned subtraction would wrap
    // to a huge number and let the length pass.
    if (start > size || uint64_t(o.Length) > size - start) return false;
    o.Data = block + start;
    return true;
}

// As WorldRectsIntersect (y up), inline for the walk over every object.
inline bool RectsMeet(const TRect& a, const TRect& b) {
    return a.Left <= b.Right && b.Left <= a.Right && a.Bottom <= b.Top && b.Bottom <= a.Top;
}

// Tells whether a point lies on one of the lines bounding r; AddPoint uses it to keep the points
// that give an object its extent.
bool OnRectBorder(const TRect& r, TPoint p) {
    return p.X == r.Left || p.X == r.Right || p.Y == r.Top || p.Y == r.Bottom;
}

// Edges count as inside here, while Region counts them as outside. The polygon walk needs both
// answers for a point cut exactly onto an edge.
bool InView(const TRect& r, TPoint p) {
    return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Bottom && p.Y <= r.Top;
}

// Steps between two of the outer regions 1 to 8, taken the shorter way round. Regions 8 and 1
// differ by 7 but are neighbours, so the answer is 8 - 7 = 1.
int RingDistance(int a, int b) {
    const int d = std::abs(a - b);
    return d <= 4 ? d : 8 - d;
}

} // namespace

// Points held by length bytes. Mode 1 has one full 8-byte point and then 4 bytes each, so 20 bytes
// give 4 points; mode 2 has two full points and then 2 bytes each, so 24 bytes give 6. Other modes
// take 8 bytes a point, as does mode 2 up to 16 bytes. Bytes left over at the end are ignored.
int32_t PackedPointCount(int64_t length, uint8_t mode) {
    if (length <= 0) return 0;
    int64_t n = 0;
    if (mode == 1) n = length >= 8 ? (length - 8) / 4 + 1 : 0;
    else if (mode == 2 && length > 16) n = (length - 16) / 2 + 2;
    else n = length / 8;
    return static_cast<int32_t>(std::min<int64_t>(n, 0x7FFFFFFF));
}

TQControlerRenderVector::TQControlerRenderVector() {
    line_.EndsFlag = 1;
    line_.BlendMode = 4;
}

TQControlerRenderVector::~TQControlerRenderVector() = default;

// Converts points of 1/72 inch into pixels at Resolution: 3 points at 96 pixels per inch become 4
// pixels.
int32_t TQControlerRenderVector::ScaledWidth(int32_t points) const {
    return RoundNearest(double(Resolution) / 72.0 * points);
}

// The colour is kept twice because the canvas font takes it from TextColor in SetCanvasFont, while
// the text painter reads its own copy.
void TQControlerRenderVector::SetTextColor(TColor color) {
    TextColor = color;
    text_.TextColor = color;
}

// A width of zero or less, such as the -1 most callers pass, stands for the LineWidth property.
// Either way the value goes through ScaledWidth.
void TQControlerRenderVector::ApplyLineStyle(int32_t width) {
    line_.SetColor(LineColor);
    line_.Width = ScaledWidth(width > 0 ? width : LineWidth);
    line_.Style = LineStyle;
    line_.Opacity = Opacity / 255.0;
    line_.AntiAlias = AntiAlias;
}

void TQControlerRenderVector::ApplyFillStyle() {
    shape_.FillColor = FillColor;
    shape_.FillStyle = FillStyle;
    shape_.SetTexture(FillTexture);
    shape_.SetLineColor(LineColor);
    shape_.SetLineWidth(ScaledWidth(LineWidth));
    shape_.SetLineStyle(LineStyle);
    shape_.SetOpacity(Opacity);
    shape_.SetAntiAlias(AntiAlias);
}

void TQControlerRenderVector::ApplyTextStyle() { text_.TextColor = TextColor; }

bool TQControlerRenderVector::DrawPolyline(const TPoint* points, int32_t count) {
    if (!TargetBitmap) return false;
    const bool drawn = line_.Polyline(points, count, false, *TargetBitmap);
    // With a hook set, its answer replaces the painter's as the result, though the line has
    // already been painted.
    if (RecordPointsHook)
        return RecordPointsHook(*this, currentObject_, RoundNearest(line_.Width), count, points, 4, currentTag_);
    return drawn;
}

bool TQControlerRenderVector::DrawPolygon(const TPoint* points, int32_t count) {
    if (!TargetBitmap) return false;
    // The sides a cut to the view made lie on its edges in pixels.
    const TPoint lt = ToPixel({worldRect_.Left, worldRect_.Top}), rb = ToPixel({worldRect_.Right, worldRect_.Bottom});
    // The view's pixel rectangle goes along so that sides running on it can be told from the
    // polygon's real outline.
    const bool drawn = shape_.DrawClippedPolygon(points, count, {lt.X, lt.Y, rb.X, rb.Y}, *TargetBitmap);
    if (RecordPointsHook) {
        const bool fills = shape_.FillStyle != 1 || shape_.GetTexture() != nullptr;
        const bool outlined = shape_.GetLineStyle() != 5;
        // The kind reported to the hook: 7 for filled and outlined, 6 for filled only, 5 for
        // outlined only, 0 for neither. A texture counts as a fill even when the fill style is 1.
        const uint8_t kind = fills ? (outlined ? 7 : 6) : (outlined ? 5 : 0);
        return RecordPointsHook(*this, currentObject_, shape_.GetLineWidth(), count, points, kind, currentTag_);
    }
    return drawn;
}

// Loads the paint structure into the state shared by all later drawing. The bitmap and a supplied
// point buffer are kept as plain pointers, so both must outlive the drawing done with them.
void TQControlerRenderVector::BeginPaint(TQMOPaintStruc& ps) {
    TargetBitmap = ps.TargetBitmap;
    polylineRoutine_ = Emit::Polyline;
    pixelRect_ = ps.PixelRect;
    worldRect_ = ps.WorldRect;
    // A zero, negative or non-finite scale becomes 1, since the next line divides by it and
    // ToPixel multiplies every coordinate by it.
    scale_ = ps.Scale > 0 && std::isfinite(ps.Scale) ? ps.Scale : 1.0;
    // The size of one pixel in world units, the distance below which AddPoint drops points: at
    // scale 0.25 it is 4 units.
    thin_ = 1.0 / scale_;
    if (ps.PointBuffer && ps.PointBufferCapacity > 0) {
        buffer_ = ps.PointBuffer;
        capacity_ = ps.PointBufferCapacity;
    } else {
        ownBuffer_.resize(32767);
        buffer_ = ownBuffer_.data();
        capacity_ = 32767;
    }
    PackingMode = ps.PointEncoding;
    // Limits in pixels for SmallObject: up to the low one an object vanishes, up to the high one
    // it is drawn from its bounds alone.
    smallLow_ = 0.5;
    smallHigh_ = 1.5;
    line_.ResetPatternPhase();
    shape_.ResetLinePattern();
}

void TQControlerRenderVector::SetCanvasFont() {
    if (!TargetBitmap) return;
    TCanvas& canvas = TargetBitmap->Canvas();
    canvas.Font.Name = FontName;
    canvas.Font.Size = FontSize;
    canvas.Font.Color = ColorToRGB(TextColor);
    canvas.Font.Bold = false;
    canvas.Font.Italic = false;
    canvas.Brush.Style = bsClear;
}

bool TQControlerRenderVector::DrawCollections(TQMOPaintStruc& ps, TQCBaseMO* const* collections, int32_t count) {
    BeginPaint(ps);
    bool drawn = false;
    for (int32_t i = 0; collections && i < count; ++i) {
        TQCBaseMO* c = collections[i];
        if (!c) continue;
        // Each collection may pack its points differently, so this overrides the mode BeginPaint
        // took from the paint structure.
        PackingMode = c->GetPointPacking();
        currentObject_ = c;
        int32_t size = 0;
        const uint8_t* block = c->GetMapData(size);
        // The call stands before the "or" on purpose: the other way round, the first success would
        // stop the remaining collections from being drawn.
        drawn = DrawBlock(block, size > 0 ? size_t(size) : 0) || drawn;
    }
    return drawn;
}

bool TQControlerRenderVector::DrawCollectionsLabelled(const std::string& label, TQMOPaintStruc& ps,
                                                      TQCBaseMO* const* collections, int32_t count) {
    BeginPaint(ps);
    label_ = label;
    // Must follow BeginPaint, which sets the plain routine again. It is put back after the loop so
    // that later polylines are drawn without labels.
    polylineRoutine_ = Emit::PolylineLabelled;
    // Set before any block is drawn, because the label's width is measured with the canvas font
    // when a part is emitted.
    SetCanvasFont();
    bool drawn = false;
    for (int32_t i = 0; collections && i < count; ++i) {
        TQCBaseMO* c = collections[i];
        if (!c) continue;
        PackingMode = c->GetPointPacking();
        currentObject_ = c;
        int32_t size = 0;
        const uint8_t* block = c->GetMapData(size);
        drawn = DrawBlock(block, size > 0 ? size_t(size) : 0) || drawn;
    }
    polylineRoutine_ = Emit::Polyline;
    return drawn;
}

// Sets up the styles from the block's first object alone and then draws all objects with them, so
// a block is expected to hold one kind. Kinds without a case here, stretched text among them, are
// not drawn by this route.
bool TQControlerRenderVector::DrawBlock(const uint8_t* block, size_t size) {
    if (!block || BlockCount(block, size) == 0 || !TargetBitmap) return false;
    ObjectView first;
    if (!ObjectAt(block, size, 1, first)) return false;
    // The top bit of the kind byte is masked off before the kind is compared, here and in
    // DrawMapObject.
    switch (first.Kind & 127) {
    case mokPolyline:
    case mokPolypoint: ApplyLineStyle(-1); break;
    case mokPolygon:
        ApplyFillStyle();
        ApplyLineStyle(-1);
        break;
    case mokPoints:
        if (PointSize <= 0) return false;
        ApplyFillStyle();
        ApplyLineStyle(-1);
        break;
    case mokTextPoint: SetCanvasFont(); break;
    case mokNamedThickLine: {
        SetCanvasFont();
        if (first.Length < 4) return false;
        // The thickness comes from the data: a line wider than the view
        // covers it all the same, so it is kept within 4096 pixels.
        const int32_t t = ReadBlockInt32(first.Data);
        // The product is held within 1e9 before the cast, as converting a double beyond the 32-bit
        // range is undefined. A thickness of 50 at scale 0.1 gives 5, which is used unless
        // LineWidth is larger.
        const int32_t w = std::min<int32_t>(
            std::max<int32_t>(LineWidth, static_cast<int32_t>(std::clamp<double>(std::nearbyint(double(t) * scale_),
                                                                                 -1e9, 1e9))),
            4096);
        ApplyLineStyle(w);
        break;
    }
    case mokTextPoints:
        SetCanvasFont();
        return DrawTextPoints(block, size);
    default: return false;
    }
    return DrawObjectRange(block, size, 0, 0, false);
}

// Draws one object, or the whole block when the index is outside 1 to the count, leaving out the
// kinds whose bits are set. The view and buffer of the last BeginPaint are used, and points are
// read unpacked.
bool TQControlerRenderVector::DrawMapObjects(const uint8_t* block, size_t size, uint16_t excludedKinds,
                                             int32_t index) {
    if (!block || !TargetBitmap) return false;
    ApplyFillStyle();
    ApplyLineStyle(-1);
    PackingMode = 0;
    return DrawObjectRange(block, size, index, excludedKinds, false);
}

// The counterpart of DrawMapObjects: only kinds whose bits are set are drawn, so an empty set
// draws nothing.
bool TQControlerRenderVector::DrawMapObjectsOfKinds(const uint8_t* block, size_t size, uint16_t kinds) {
    if (!block || !TargetBitmap) return false;
    ApplyFillStyle();
    ApplyLineStyle(-1);
    PackingMode = 0;
    return DrawObjectRange(block, size, 0, kinds, true);
}

bool TQControlerRenderVector::DrawObjectRange(const uint8_t* block, size_t size, int32_t index, uint16_t kinds,
                                              bool kindsIncluded) {
    const int32_t n = BlockCount(block, size);
    int32_t first = 1, last = n;
    if (index >= 1 && index <= n) first = last = index;
    bool drawn = false;
    for (int32_t i = first; i <= last; ++i) {
        ObjectView o;
        if (!ObjectAt(block, size, i, o)) continue;
        // An empty set has two meanings: as an exclusion it filters nothing and the test is
        // skipped, as an inclusion it must still run and reject every object.
        if (kinds != 0 || kindsIncluded) {
            // Bit k stands for kind k, so a set of 6 names kinds 1 and 2. The stored byte is
            // compared unmasked, and a value above 15 counts as outside the set: passed over when
            // kinds are included, drawn when they are excluded.
            const bool inSet = o.Kind <= 15 && (kinds & (1u << o.Kind)) != 0;
            if (inSet != kindsIncluded) continue;
        }
        // The object's number within its block, handed to the recording hooks with whatever the
        // object draws.
        currentTag_ = i;
        // Objects beside the view (most of a cell's in a close view) are
        // passed over here, without reading their entry a second time.
        if (!RectsMeet(o.Bounds, worldRect_)) continue;
        drawn = DrawMapObject(block, size, i) || drawn;
    }
    return drawn;
}

// Draws a single object by its number, repeating the bounds and view checks so that it can also be
// called directly. TargetBitmap must be set, and the styles must have been applied beforehand.
bool TQControlerRenderVector::DrawMapObject(const uint8_t* block, size_t size, int32_t index) {
    ObjectView o;
    if (!ObjectAt(block, size, index, o)) return false;
    if (!RectsMeet(o.Bounds, worldRect_)) return false;
    TCanvas& canvas = TargetBitmap->Canvas();
    switch (o.Kind & 127) {
    case mokPolygon:
        return StartWalk(o.Data, PackedPointCount(o.Length, PackingMode), PackingMode, o.Bounds, Emit::Polygon) &&
               PolygonWalk();
    case mokPolyline:
        return StartWalk(o.Data, PackedPointCount(o.Length, PackingMode), PackingMode, o.Bounds, polylineRoutine_) &&
               PolylineWalk();
    case mokPolypoint:
        return StartWalk(o.Data, PackedPointCount(o.Length, PackingMode), PackingMode, o.Bounds, Emit::Markers) &&
               PointWalk();
    case mokPoints:
        // Point lists hold full 8-byte points whatever PackingMode says, hence the fixed 0.
        return StartWalk(o.Data, PackedPointCount(o.Length, 0), 0, o.Bounds, Emit::Symbols) && PointWalk();
    case mokNamedThickLine: {
        // The data is a 4-byte thickness, a 4-byte name length, the name, and then the packed
        // points. With 40 bytes and a name of 8, 24 bytes remain, which is 3 unpacked points.
        if (o.Length < 8) return false;
        const int32_t nameLength = ReadBlockInt32(o.Data + 4);
        if (nameLength < 0 || nameLength > o.Length - 8) return false;
        std::string name(reinterpret_cast<const char*>(o.Data + 8), size_t(nameLength));
        if (const auto z = name.find('\0'); z != std::string::npos) name.resize(z);
        // EmitPart finds the text to draw in label_, so the object's name takes its place during
        // the walk and the caller's label is put back afterwards.
        const std::string savedLabel = label_;
        label_ = name;
        const Emit routine = name.empty() ? Emit::Polyline : Emit::NamedLine;
        const int64_t rest = o.Length - 8 - nameLength;
        const bool drawn = StartWalk(o.Data + 8 + nameLength, PackedPointCount(rest, PackingMode), PackingMode,
                                     o.Bounds, routine) &&
                           PolylineWalk();
        label_ = savedLabel;
        return drawn;
    }
    case mokTextPoint: {
        if (o.Length < 12) return false;
        const std::string text(reinterpret_cast<const char*>(o.Data + 12), size_t(o.Length - 12));
        const TPoint anchor = ToPixel(ReadBlockPoint(o.Data, 0));
        TRect rect;
        text_.DrawTextPoint(*TargetBitmap, text, rect, 2 * o.Data[11], o.Data[10], o.Data[8], anchor);
        // The rectangle filled in by the text painter doubles as its result: left empty, it means
        // no text, and nothing is recorded.
        if (rect == kEmptyRect) return false;
        if (RecordTextHook)
            RecordTextHook(*this, currentObject_, text, canvas.Font.Name, 0, 2.0 * o.Data[11],
                           CanvasTextHeight(canvas, "0"), rect, 8, currentTag_);
        return true;
    }
    case mokStretchedText: {
        if (o.Length < 12) return false;
        const std::string text(reinterpret_cast<const char*>(o.Data + 12), size_t(o.Length - 12));
        const TPoint anchor = ToPixel(WorldRectCenter(o.Bounds));
        // The size in points that covers the text's height on the map at the
        // canvas's resolution (the screen's 96, or a print render's own).
        const double h = double(WorldRectHeight(o.Bounds)) * scale_ * 96.0 / std::max(1, canvas.PixelsPerInch);
        // A text 300 units high at scale 0.1 covers 30 pixels: size 30 at 96 pixels per inch, 15
        // at 192. The limits also keep the cast in range.
        const int32_t textSize = static_cast<int32_t>(std::clamp(std::nearbyint(h), 1.0, 255.0));
        TRect rect;
        text_.DrawStretchedText(*TargetBitmap, text, rect, Opacity, AntiAlias, 2 * o.Data[11], textSize, anchor);
        if (rect == kEmptyRect) return false;
        if (RecordTextHook)
            RecordTextHook(*this, currentObject_, text, canvas.Font.Name, 0, 2.0 * o.Data[11], textSize, rect, 11,
                           currentTag_);
        return true;
    }
    default: return false;
    }
}

bool TQControlerRenderVector::DrawTextPoints(const uint8_t* block, size_t size) {
    if (!RectsMeet(GetMapDataBlockBounds(block), worldRect_)) return false;
    TCanvas& canvas = TargetBitmap->Canvas();
    // Measured once on a digit, so that all texts are centred on their points by the same height
    // whatever letters they contain.
    const int32_t h = CanvasTextHeight(canvas, "0");
    bool drawn = false;
    const int32_t n = BlockCount(block, size);
    for (int32_t i = 1; i <= n; ++i) {
        ObjectView o;
        if (!ObjectAt(block, size, i, o) || o.Kind != mokTextPoints || !RectsMeet(o.Bounds, worldRect_)) continue;
        if (o.Length < 8) continue;
        const int32_t textLength = ReadBlockInt32(o.Data);
        if (textLength < 0 || textLength > o.Length) continue; // a bad head would divide by zero or run off
        const int64_t record = int64_t(textLength) + 8;
        // Behind an 8-byte head come records of one point and a text of fixed length. With 48
        // bytes and a text length of 12, a record takes 20 bytes and there are 2. Rounding down
        // keeps the last record inside the object's data.
        const int64_t records = (o.Length - 8) / record;
        currentTag_ = i;
        for (int64_t k = 0; k < records; ++k) {
            const uint8_t* r = o.Data + 8 + k * record;
            const TPoint p = ReadBlockPoint(r, 0);
            if (!InView(worldRect_, p)) continue;
            std::string text(reinterpret_cast<const char*>(r + 8), size_t(textLength));
            // Shorter texts end at a zero byte within their fixed field.
            if (const auto z = text.find('\0'); z != std::string::npos) text.resize(z);
            const TPoint px = ToPixel(p);
            CanvasTextOut(canvas, px.X - CanvasTextWidth(canvas, text) / 2, px.Y - h / 2, text);
            drawn = true;
        }
    }
    return drawn;
}

// ---- the walks

TPoint TQControlerRenderVector::ToPixel(TPoint p) const {
    // World y grows upwards and pixel y downwards. With the view's left at 1000 and bottom at
    // 2000, scale 0.5 and pixels 0 to 400 by 0 to 300, the point (1100, 2200) lands on (50, 200).
    const double x = scale_ * (double(p.X) - worldRect_.Left) + pixelRect_.Left;
    const double y = pixelRect_.Bottom - scale_ * (double(p.Y) - worldRect_.Bottom);
    // Points far outside are held at 1e8, well inside the 32-bit range, which leaves room for the
    // small offsets later added to pixel positions.
    auto clampRound = [](double v) { return static_cast<int32_t>(std::clamp(std::nearbyint(v), -1e8, 1e8)); };
    return {clampRound(x), clampRound(y)};
}

// Clears what the previous object left in the walk state and sets the reader to the first point.
// False means there is nothing to walk, and the callers then skip the walk itself.
bool TQControlerRenderVector::StartWalk(const uint8_t* data, int32_t count, uint8_t mode, const TRect& bounds,
                                        Emit routine) {
    walk_ = Walk{};
    // Four places are the least the buffer may have: SmallObject writes a polygon's four corners
    // straight into it.
    if (!data || count <= 0 || !buffer_ || capacity_ < 4) return false;
    walk_.Data = data;
    walk_.Count = count;
    walk_.Mode = mode;
    walk_.Next = 1;
    walk_.Bounds = bounds;
    walk_.Routine = routine;
    return true;
}

// Gives the next point and moves on. A packed point is decoded with the one before it as input, so
// points must be read in order and none skipped, even those outside the view.
TPoint TQControlerRenderVector::ReadPoint() {
    // Past the last point the walk wraps to the first (closing polygons).
    if (walk_.Next > walk_.Count) walk_.Next = 1;
    walk_.Current = walk_.Next == 1 ? ReadBlockPoint(walk_.Data, 0)
                                    : DecodePackedPoint(walk_.Data, walk_.Count, walk_.Mode, walk_.Next, walk_.Current);
    ++walk_.Next;
    return walk_.Current;
}

// Buffers a world point unless it is less than a pixel from the last one in both directions; at
// scale 0.25 a point 3 units away is dropped and one 4 units away is kept. Points on the object's
// bounds stay, so thinning does not shrink it. A forced point is always kept and ends the part.
// True only when a part was emitted and drawn.
bool TQControlerRenderVector::AddPoint(TPoint p, bool forced) {
    if (!forced && walk_.Buffered > 0) {
        const TPoint last = buffer_[walk_.Buffered - 1];
        if (std::fabs(double(p.X) - last.X) < thin_ && std::fabs(double(p.Y) - last.Y) < thin_ &&
            !OnRectBorder(walk_.Bounds, p))
            return false;
    }
    buffer_[walk_.Buffered++] = p;
    if (forced) return Flush(false);
    // One place is held back for the closing point that Flush may append.
    if (walk_.Buffered >= capacity_ - 1) {
        // A full buffer: this part is emitted and the line goes on from its
        // last point, so that no segment is lost between the parts.
        const bool drawn = Flush(false);
        if (walk_.Routine != Emit::Polygon) buffer_[walk_.Buffered++] = p;
        return drawn;
    }
    return false;
}

// Emits the buffered points as one part and empties the buffer. The walk's Drawn flag gathers the
// results of its parts, and the walks return it.
bool TQControlerRenderVector::Flush(bool close) {
    const int32_t n = walk_.Buffered;
    walk_.Buffered = 0;
    if (n <= 0) return false;
    int32_t count = n;
    // Converted in place: from here on the buffer holds pixels, so a caller going on with the line
    // has to add its last world point again.
    for (int32_t i = 0; i < n; ++i) buffer_[i] = ToPixel(buffer_[i]);
    if (close && n < capacity_ && !(buffer_[0] == buffer_[n - 1])) buffer_[count++] = buffer_[0];
    const bool drawn = EmitPart(buffer_, count);
    ++walk_.Parts;
    walk_.Drawn = walk_.Drawn || drawn;
    return drawn;
}

bool TQControlerRenderVector::EmitPart(TPoint* points, int32_t count) {
    switch (walk_.Routine) {
    case Emit::Polyline: return DrawPolyline(points, count);
    case Emit::Polygon: return DrawPolygon(points, count);
    case Emit::PolylineLabelled: {
        // Painted directly instead of through DrawPolyline, so labelled lines are not reported to
        // the points hook.
        bool drawn = line_.Polyline(points, count, false, *TargetBitmap);
        if (count >= 2 && !label_.empty()) {
            TCanvas& canvas = TargetBitmap->Canvas();
            const double labelWidth = CanvasTextWidth(canvas, label_);
            int32_t chosen = -1, longest = -1;
            double best = -1, longestLength = -1;
            for (int32_t i = 1; i < count; ++i) {
                const double l = std::hypot(double(points[i].X) - points[i - 1].X, double(points[i].Y) - points[i - 1].Y);
                if (l > longestLength) {
                    longestLength = l;
                    longest = i;
                    // The search ends at the first segment long enough for the label, not at the
                    // longest: with a label 40 pixels wide and segments of 25, 60 and 90, the one
                    // of 60 is taken.
                    if (l >= labelWidth) {
                        chosen = i;
                        best = l;
                        break;
                    }
                }
            }
            if (chosen < 0) {
                chosen = longest;
                best = longestLength;
            }
            // A part whose segments are all too short gets no label. As each part is handled by
            // itself, a line that leaves the view and comes back can be labelled more than once.
            if (chosen > 0 && best > labelWidth) {
                DrawTextAlongSegment(canvas, points[chosen - 1], points[chosen], 0, true,
                                     static_cast<int32_t>(labelWidth), label_);
                drawn = true;
            }
        }
        return drawn;
    }
    case Emit::NamedLine: {
        bool drawn = line_.Polyline(points, count, false, *TargetBitmap);
        if (RecordPointsHook)
            drawn = RecordPointsHook(*this, currentObject_, RoundNearest(line_.Width), count, points, 4, currentTag_);
        TCanvas& canvas = TargetBitmap->Canvas();
        if (DrawTextAlongPathFitted(canvas, 6, canvas.Font.Size, false, NamedLineFonts(), count, points, 2, 1.0, 0.5,
                                    label_)) {
            drawn = true;
            if (RecordTextHook) {
                // The label's place: the part's pixel bounds grown by the text height.
                const int32_t h = CanvasTextHeight(canvas, "0");
                // Pixel rectangle with y down, so Top takes the smallest y, unlike the world
                // rectangles elsewhere in this code.
                TRect r{points[0].X, points[0].Y, points[0].X, points[0].Y};
                for (int32_t i = 1; i < count; ++i) {
                    r.Left = std::min(r.Left, points[i].X);
                    r.Right = std::max(r.Right, points[i].X);
                    r.Top = std::min(r.Top, points[i].Y);
                    r.Bottom = std::max(r.Bottom, points[i].Y);
                }
                r = TRect{r.Left - h, r.Top - h, r.Right + h, r.Bottom + h};
                RecordTextHook(*this, currentObject_, label_, canvas.Font.Name, 0, 0, h, r, 9, currentTag_);
            }
        }
        return drawn;
    }
    case Emit::Markers: {
        const bool drawn = shape_.DrawMarkers(points, count, 0, *TargetBitmap);
        if (RecordPointsHook)
            return RecordPointsHook(*this, currentObject_, 2 * RoundNearest(line_.Width) + 1, count, points, 3,
                                    currentTag_);
        return drawn;
    }
    case Emit::Symbols: {
        const bool drawn = shape_.DrawSymbols(points, count, static_cast<uint8_t>(PointShape), PointSize, *TargetBitmap);
        if (RecordPointsHook) return RecordPointsHook(*this, currentObject_, PointSize, count, points, 3, currentTag_);
        return drawn;
    }
    }
    return false;
}

// Finds or builds the turned fonts matching the canvas's present font. The cache keeps ownership,
// and a later call may discard the entry, so the pointer is for immediate use. Null when the size
// could not be built; that failure is not remembered and the next call tries again.
const TextSizeCache* TQControlerRenderVector::NamedLineFonts() {
    TCanvas& canvas = TargetBitmap->Canvas();
    const platform::TLogFont font = platform::LogFontOf(canvas);
    for (const auto& fonts : namedLineFonts_)
        if (fonts->BaseFontDescription == font) return fonts.get();
    // One size, the canvas's, turned in steps of 5 degrees as the map view's
    // labels are; the canvas keeps its font.
    const int32_t size = canvas.Font.Size;
    const bool bold = canvas.Font.Bold;
    auto fonts = std::make_unique<TextSizeCache>();
    // The font's size and weight are saved before this call and restored after it, because the
    // build works on the same canvas.
    BuildTextCache(*fonts, size, 1, 0, canvas, 5, 1);
    canvas.Font.Size = size;
    canvas.Font.Bold = bold;
    if (fonts->SizeCount != 1 || fonts->FirstSize != size) return nullptr; // a size the cache cannot hold
    // A few layers' fonts are kept, so that layers labelled in different
    // fonts do not make theirs again in every pass.
    if (namedLineFonts_.size() >= 4) namedLineFonts_.erase(namedLineFonts_.begin());
    // New entries go to the end, so the one removed at the limit is the one built first, however
    // recently it was used.
    namedLineFonts_.push_back(std::move(fonts));
    return namedLineFonts_.back().get();
}

// Deals with objects too small to be worth a walk; true means nothing is left to do. At scale 0.1,
// bounds of 10 by 8 units measure 1.0 by 0.8 pixels and are drawn as a rectangle, or as a diagonal
// for lines and points.
bool TQControlerRenderVector::SmallObject(bool polygon) {
    const double w = double(WorldRectWidth(walk_.Bounds)) * scale_;
    const double h = double(WorldRectHeight(walk_.Bounds)) * scale_;
    // This test comes before the one for vanishing objects, so that a long flat line, say 2 by 0
    // pixels, is still walked.
    if (w > smallHigh_ || h > smallHigh_) return false;
    // No wider or no higher than half a pixel: nothing at all, point lists
    // included (a one-point Points object has no extent and never shows).
    if (w <= smallLow_ || h <= smallLow_) return true;
    const TRect& b = walk_.Bounds;
    if (polygon) {
        for (TPoint p : {TPoint{b.Left, b.Top}, TPoint{b.Right, b.Top}, TPoint{b.Right, b.Bottom},
                         TPoint{b.Left, b.Bottom}})
            buffer_[walk_.Buffered++] = p;
        Flush(true);
    } else {
        buffer_[walk_.Buffered++] = TPoint{b.Left, b.Top};
        AddPoint(TPoint{b.Right, b.Bottom}, true);
    }
    return true;
}

// Numbers the surroundings of the view clockwise from the top left: 1, 3, 5 and 7 are the corner
// regions, 2, 4, 6 and 8 the sides above, right, below and left, and 0 is the inside. A point
// exactly on an edge counts as outside, which gives cut points a side for AddCornersBetween to
// work with.
int TQControlerRenderVector::Region(TPoint p) const {
    const TRect& r = worldRect_;
    if (p.Y >= r.Top) return p.X <= r.Left ? 1 : (p.X >= r.Right ? 3 : 2);
    if (p.Y <= r.Bottom) return p.X <= r.Left ? 7 : (p.X >= r.Right ? 5 : 6);
    if (p.X <= r.Left) return 8;
    if (p.X >= r.Right) return 4;
    return 0;
}

// Corners run clockwise from the top left, so an odd region n owns corner (n + 1) / 2: region 5
// has corner 3, the bottom right.
TPoint TQControlerRenderVector::Corner(int number) const {
    const TRect& r = worldRect_;
    switch (number) {
    case 1: return {r.Left, r.Top};
    case 2: return {r.Right, r.Top};
    case 3: return {r.Right, r.Bottom};
    default: return {r.Left, r.Bottom};
    }
}

// Adds the view corners a polygon must turn round when an edge runs outside from a to b, so that
// the fill still covers the right part of the view. From region 8 to region 3 the distance is 3:
// first corner 1, then corner 2, which belongs to region 3. Points in the same region, or one
// inside, need none.
void TQControlerRenderVector::AddCornersBetween(TPoint a, TPoint b) {
    const int ra = Region(a), rb = Region(b);
    if (ra == rb || ra == 0 || rb == 0) return;
    const int d = RingDistance(ra, rb);
    // Arriving in a corner region always adds that region's own corner last; at greater distances
    // the corner passed on the way goes before it.
    if (rb % 2 == 1) {
        if (d == 3) {
            int c = 0;
            switch (rb) {
            case 1: c = ra > 4 ? 4 : 2; break;
            case 3: c = ra == 8 ? 1 : 3; break;
            case 5: c = ra > 4 ? 4 : 2; break;
            default: c = ra > 3 ? 3 : 1; break;
            }
            AddPoint(Corner(c), false);
        } else if (d == 4) {
            // Which side of the view the segment passes: its y at the view's left x.
            double y = a.Y;
            if (b.X != a.X) y = a.Y + (double(worldRect_.Left) - a.X) * (double(b.Y) - a.Y) / (double(b.X) - a.X);
            // For opposite corners the side passed decides. With a view of 0 to 100 both ways, an
            // edge from (-10, 400) to (150, -10) is at about 374 at the left side, so it passes
            // above and turns round corner 2 before corner 3.
            const bool above = worldRect_.Top <= y;
            const bool diagonal = ra == 1 || ra == 5;
            AddPoint(Corner(above ? (diagonal ? 2 : 1) : (diagonal ? 4 : 3)), false);
        }
        AddPoint(Corner((rb + 1) / 2), false);
        return;
    }
    // Next to a side region lies a corner region, whose corner was added on arriving there, so
    // leaving it adds nothing.
    if (d < 2) return;
    int c = 0;
    switch (rb) {
    case 2: c = ra < 7 ? 2 : 1; break;
    case 4: c = ra > 2 ? 3 : 2; break;
    case 6: c = (ra >= 3 && ra <= 5) ? 3 : 4; break;
    default: c = ra < 4 ? 1 : 4; break;
    }
    AddPoint(Corner(c), false);
}

// Cuts a line to the view. Each stretch inside becomes a part of its own: an entry point starts
// it, and a forced exit point emits it, so that stretches are not joined across the outside.
bool TQControlerRenderVector::PolylineWalk() {
    if (SmallObject(false)) return walk_.Drawn;
    TPoint p = ReadPoint();
    if (InView(worldRect_, p)) AddPoint(p, false);
    for (int32_t i = 2; i <= walk_.Count; ++i) {
        const TPoint c = ReadPoint();
        const bool pin = InView(worldRect_, p), cin = InView(worldRect_, c);
        double t0 = 0, t1 = 0;
        if (pin && cin) {
            AddPoint(c, false);
        } else if (pin) {
            if (ClipSegmentParams(worldRect_, p, c, t0, t1)) AddPoint(PointAlongSegment(p, c, t1), true);
        } else if (cin) {
            if (ClipSegmentParams(worldRect_, p, c, t0, t1)) AddPoint(PointAlongSegment(p, c, t0), false);
            // After the entry point the end point itself is added; it is dropped when both fall
            // within the same pixel, unless it lies on the object's bounds.
            AddPoint(c, false);
        } else if (RingDistance(Region(p), Region(c)) > 1 && ClipSegmentParams(worldRect_, p, c, t0, t1) && t0 < t1) {
            AddPoint(PointAlongSegment(p, c, t0), false);
            AddPoint(PointAlongSegment(p, c, t1), true);
        }
        p = c;
    }
    Flush(false);
    return walk_.Drawn;
}

// Cuts a polygon to the view as one closed outline: where an edge runs outside, view corners stand
// in for it. A polygon enclosing the whole view is thus reduced to the view's own corners. Fewer
// than three points draw nothing.
bool TQControlerRenderVector::PolygonWalk() {
    if (walk_.Count <= 2) return false;
    if (SmallObject(true)) return walk_.Drawn;
    const TPoint first = ReadPoint();
    if (InView(worldRect_, first)) AddPoint(first, false);
    else if (Region(first) % 2 == 1) AddPoint(Corner((Region(first) + 1) / 2), false);
    TPoint p = first;
    for (int32_t i = 2; i <= walk_.Count + 1; ++i) {
        const TPoint c = ReadPoint(); // the last one wraps to the first: the closing edge
        const bool pin = InView(worldRect_, p), cin = InView(worldRect_, c);
        double t0 = 0, t1 = 0;
        if (pin && cin) {
            AddPoint(c, false);
        } else if (cin) {
            const TPoint e = ClipSegmentParams(worldRect_, p, c, t0, t1) ? PointAlongSegment(p, c, t0) : c;
            // The entry point lies on an edge, so Region gives it a side and the corners between p
            // and that side can be found. They must come before the entry point to keep the
            // outline in order.
            AddCornersBetween(p, e);
            AddPoint(e, false);
            AddPoint(c, false);
        } else if (pin) {
            const TPoint x = ClipSegmentParams(worldRect_, p, c, t0, t1) ? PointAlongSegment(p, c, t1) : p;
            AddPoint(x, false);
            // Leaving mirrors entering: first the exit point, then the corners from its side to
            // the region of c.
            AddCornersBetween(x, c);
        } else if (RingDistance(Region(p), Region(c)) < 2) {
            AddCornersBetween(p, c);
        } else if (ClipSegmentParams(worldRect_, p, c, t0, t1) && t0 < t1) {
            const TPoint e = PointAlongSegment(p, c, t0), x = PointAlongSegment(p, c, t1);
            // An edge right across the view needs both: corners up to the entry, the two cut
            // points, then corners on from the exit.
            AddCornersBetween(p, e);
            AddPoint(e, false);
            AddPoint(x, false);
            AddCornersBetween(x, c);
        } else {
            // The edge misses the view though its ends are two or more regions apart, so only the
            // corners it passes are added.
            AddCornersBetween(p, c);
        }
        p = c;
    }
    // Closes the outline back to its first buffered point, which after clipping may be a view
    // corner or a cut point instead of the polygon's own first point.
    Flush(true);
    return walk_.Drawn;
}

// Collects the points in view for markers or symbols. They pass through the same thinning as line
// points, so several within one pixel of the last kept point can show as a single mark.
bool TQControlerRenderVector::PointWalk() {
    if (SmallObject(false)) return walk_.Drawn;
    for (int32_t i = 1; i <= walk_.Count; ++i) {
        const TPoint p = ReadPoint();
        if (InView(worldRect_, p)) AddPoint(p, false);
    }
    Flush(false);
    return walk_.Drawn;
}
