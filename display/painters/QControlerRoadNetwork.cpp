/*
 * Gathers the roads of up to kMaxClasses layers as clipped pixel polylines, then paints them and
 * writes their names. PrepareClasses resets the class records, CollectRoads walks the layers'
 * blocks, and DrawRoads and DrawRoadLabels read what was collected, so they must run in that
 * order, with thickness and name settings made after PrepareClasses. Roads lie in three flat
 * arrays: parts hold offsets into the points and the names. Points are already in pixels, so a
 * changed view needs a new collection.
 */
#include "display/painters/QControlerRoadNetwork.h"

#include <algorithm>
#include <cmath>
#include <istream>

#include "display/painters/QClipMeasure.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/painters/QPaintUtils.h"
#include "foundation/base/QSError.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Letters.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/QCGDIPlusClasses.h"
#include "platform/gfx/Text.h"

using namespace platform;
using QPaintUtils::DrawRoadLabel;
using QPaintUtils::DrawRoadLabelGDIPlus;

namespace {

TQControlerRoadNetwork*& QControlerRoadNetworkInstance() {
    static TQControlerRoadNetwork* instance = nullptr;
    return instance;
}
// Deletes an instance still alive at program exit. The slot is a plain pointer, so it can still be
// read then, and it is null if the instance was deleted earlier.
struct QControlerRoadNetworkFinalizer {
    ~QControlerRoadNetworkFinalizer() { delete QControlerRoadNetworkInstance(); }
} qControlerRoadNetworkFinalizer;

// ---- colours in standard hue, saturation and lightness (0 .. 1)

struct Hsl {
    double H = 0, S = 0, L = 0;
};

// Worked example: red 1, green 0.5, blue 0 gives L = 0.5, S = 1 and H = 0.5 / 6 = 0.083.
Hsl ToHsl(TColor c) {
    const double r = ColorRed(c) / 255.0, g = ColorGreen(c) / 255.0, b = ColorBlue(c) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    Hsl out;
    out.L = (mx + mn) / 2;
    // Greys leave here with hue and saturation 0; going on would divide by d = 0.
    if (mx == mn) return out;
    const double d = mx - mn;
    out.S = out.L > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h = 0;
    // The added 6 keeps the hue from going negative when blue exceeds green: red 1, green 0, blue
    // 0.5 gives 5.5 / 6 instead of -0.5 / 6.
    if (mx == r) h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    out.H = h / 6;
    return out;
}

// One channel of the colour, where p and q are its lowest and highest values and t is the hue
// shifted for that channel. The shift can leave 0 .. 1 by a third at most, so one wrap is enough.
double HueChannel(double p, double q, double t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.0 / 6) return p + (q - p) * 6 * t;
    if (t < 0.5) return q;
    if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

// Reverses ToHsl: for H = 1/12, S = 1, L = 0.5, q is 1 and p is 0, so the channels are 1, 0.5 and
// 0, which become the bytes 255, 128 and 0.
TColor FromHsl(double h, double s, double l) {
    double r = l, g = l, b = l;
    if (s > 0) {
        const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
        const double p = 2 * l - q;
        r = HueChannel(p, q, h + 1.0 / 3);
        g = HueChannel(p, q, h);
        b = HueChannel(p, q, h - 1.0 / 3);
    }
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L)); };
    return RGBColor(byte(r), byte(g), byte(b));
}

// The exact comparison holds because 255 / 255.0 is exactly 1, and a lightness of 1 needs all
// three channels full.
bool IsWhite(const Hsl& c) { return c.H == 0 && c.L == 1; }

// ---- checked access to one object of a block

struct RoadObjectView {
    uint8_t Kind = 0;
    TRect Bounds{};
    const uint8_t* Data = nullptr;
    int64_t Length = 0;
};

// Index counts from 1, since the slot of index 0 belongs to the block's header. False means that
// the entry or its data does not fit in size bytes; o may then be partly filled, so callers must
// not use it. Kind is handed over with its top bit still in place.
bool RoadObjectAt(const uint8_t* block, size_t size, int32_t index, uint16_t stored, RoadObjectView& o) {
    const uint64_t entryOffset = uint64_t(MapObjectEntrySize) * uint64_t(index);
    if (entryOffset + MapObjectEntrySize > size) return false;
    const uint8_t* e = block + entryOffset;
    o.Kind = e[0];
    o.Bounds = ReadBlockRect(e + 4);
    // Widened to 64 bits before the sign is dropped, because the lowest 32-bit value has no
    // positive counterpart in 32 bits.
    o.Length = std::llabs(int64_t(ReadBlockInt32(e + 20)));
    // Data offsets count from the end of the entry table: with 3 stored objects the data area
    // starts after 4 entry slots.
    const uint64_t start = uint64_t(MapObjectEntrySize) * (uint64_t(stored) + 1) + ReadBlockUInt32(e + 24);
    // The start is tested first, so that the unsigned subtraction after it cannot wrap round.
    if (start > size || uint64_t(o.Length) > size - start) return false;
    o.Data = block + start;
    return true;
}

// World y grows upwards and pixel y downwards, so heights are measured from both bottoms. With
// scale 0.5, world left 100 and bottom 200, pixel left 0 and bottom 400, the point (300, 260)
// becomes (100, 370). The clamp keeps the cast in range, and also the difference of two results.
TPoint ToPixel(const TQMOPaintStruc& ps, double scale, TPoint p) {
    const double x = scale * (double(p.X) - ps.WorldRect.Left) + ps.PixelRect.Left;
    const double y = ps.PixelRect.Bottom - scale * (double(p.Y) - ps.WorldRect.Bottom);
    auto clampRound = [](double v) { return static_cast<int32_t>(std::clamp(std::nearbyint(v), -1e8, 1e8)); };
    return {clampRound(x), clampRound(y)};
}

// The eight regions round the pixel rectangle, clockwise from the top-left
// (y down); 0 inside, borders included.
int Region(const TRect& r, TPoint p) {
    if (p.Y < r.Top) return p.X < r.Left ? 1 : (p.X > r.Right ? 3 : 2);
    if (p.Y > r.Bottom) return p.X < r.Left ? 7 : (p.X > r.Right ? 5 : 6);
    if (p.X < r.Left) return 8;
    if (p.X > r.Right) return 4;
    return 0;
}

// Steps between two outer regions, going the shorter way round: regions 1 and 8 differ by 7 but
// are neighbours, so the answer is 1.
int RoadRingDistance(int a, int b) {
    const int d = std::abs(a - b);
    return d <= 4 ? d : 8 - d;
}

// The largest count that a part's 16-bit PointCount can hold, so a full buffer of this size
// becomes a single part.
constexpr int32_t kOwnBufferSize = 65535;

} // namespace

// The create function counts only in the call that makes the instance; later calls get the
// existing one whatever they pass. Request 2 deletes the object, so pointers obtained earlier must
// not be used after it.
TQControlerRoadNetwork* TQControlerRoadNetwork::AccessInstance(int request, CreateFn create) {
    TQControlerRoadNetwork*& instance = QControlerRoadNetworkInstance();
    switch (request) {
    case 0: return instance;
    case 1:
        if (!instance) instance = create ? create() : New();
        return instance;
    case 2:
        delete instance;
        instance = nullptr;
        return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TQControlerRoadNetwork::TQControlerRoadNetwork() : gdip_(std::make_unique<TQCGDIPContext>()) {}

TQControlerRoadNetwork::~TQControlerRoadNetwork() {
    // Without this the finalizer would delete an instance a second time after somebody else had
    // deleted it.
    if (QControlerRoadNetworkInstance() == this) QControlerRoadNetworkInstance() = nullptr;
}

TColor TQControlerRoadNetwork::GetClassDefaultColor(int k) {
    static constexpr TColor kColors[] = {0x3DBC98, 0x45CED4, 0x45AFD4, 0xFFFFFF, 0xFFFFFF, 0x0000FF};
    return k >= 1 && k <= 6 ? kColors[k - 1] : 0;
}

// A number out of range answers a spare record, blanked on each such call, so that writing to it
// changes no real class.
TQControlerRoadNetwork::TRoadClass& TQControlerRoadNetwork::Class(int k) {
    if (k < 1 || k > kMaxClasses) {
        spare_ = TRoadClass{};
        return spare_;
    }
    return classes_[size_t(k)];
}

bool TQControlerRoadNetwork::PrepareClasses() {
    bool any = false;
    const int n = std::min(GetClassCount(), kMaxClasses);
    for (int k = 1; k <= n; ++k) {
        TRoadClass& c = classes_[size_t(k)];
        // Everything set on the class before is lost here, Thickness and ShowNames included.
        c = TRoadClass{};
        c.LayerID = GetClassLayerID(k);
        c.Value = GetClassValue(k);
        c.Color = GetClassDefaultColor(k);
        c.Layer = GetClassLayer(k);
        any = any || c.Layer != nullptr;
    }
    return any;
}

// Names are stored end to end without terminators, so the length has to come from the part. The
// index is not checked; it must be below PartCount().
std::string TQControlerRoadNetwork::PartName(int32_t i) const {
    const TRoadPart& p = parts_[size_t(i)];
    return std::string(names_.data() + p.NameOffset, p.NameLength);
}

// A dark tone of the class colour for the road's edge. Pure red gives (185, 0, 0). Saturation is
// raised to at least 0.78431, but stays 0 for greys, whose hue of 0 would otherwise turn them red;
// black becomes (92, 92, 92). White would come out equally dark and gets a middle grey instead.
TColor TQControlerRoadNetwork::CasingColor(TColor color) {
    const Hsl c = ToHsl(ColorToRGB(color));
    if (IsWhite(c)) return 0x808080;
    return FromHsl(c.H, c.S == 0 ? 0 : std::max(c.S, 0.78431), 0.3627);
}

// The pale tone laid over the casing: pure red gives (234, 206, 206). White stays white and relies
// on its grey casing to be seen.
TColor TQControlerRoadNetwork::InnerColor(TColor color) {
    const Hsl c = ToHsl(ColorToRGB(color));
    if (IsWhite(c)) return 0xFFFFFF;
    return FromHsl(c.H, c.S == 0 ? 0 : 0.3922, 0.8627);
}

// ---- collection

void TQControlerRoadNetwork::ClearRoads() {
    parts_.clear();
    points_.clear();
    names_.clear();
}

// Replaces the earlier collection. Classes are taken in ascending order and their parts appended,
// which leaves the parts of one class side by side; DrawRoads relies on this to set each style
// once per pass. If an exception passes through, the roads gathered before it stay in the arrays.
int32_t TQControlerRoadNetwork::CollectRoads(TQMOPaintStruc& ps) {
    ClearRoads();
    const int n = std::min(GetClassCount(), kMaxClasses);
    for (int k = 1; k <= n; ++k) {
        TRoadClass& c = classes_[size_t(k)];
        // A negative thickness switches a class off, while 0 still collects it.
        if (!c.Layer || c.Thickness < 0 || !c.Layer->GetActive()) continue;
        if (c.Layer->GetChildCount() == 0)
            if (TQControlerCME* cme = TQControlerCME::Instance()) cme->LoadLayerData(c.Layer, nullptr, false);
        for (int i = 0; i < c.Layer->GetChildCount(); ++i) {
            auto* root = dynamic_cast<TDMOProxyRoot*>(c.Layer->GetChild(i));
            if (!root) continue;
            // The earlier setting is remembered and put back on both ways out, so a root whose
            // notifications were already disabled stays that way.
            const bool was = root->GetNotifyDisabled();
            root->SetNotifyDisabled(true);
            try {
                if (ps.FullPass) {
                    std::istream* stream = nullptr;
                    int64_t base = 0;
                    // Lives to the end of this block, so that a stream handed over in it still
                    // exists while the cells are loaded.
                    std::unique_ptr<std::istream> owned;
                    if (root->OpenDataStream(stream, base, owned) && stream)
                        root->LoadCellsInView(ps.WorldRect, *stream, false, false, 1.0, base);
                }
                int32_t count = 0;
                sets_.clear();
                root->CollectDrawSets(ps.WorldRect, &sets_, 1.0, count);
                // The reported count is held within the list's own size, so that the resize can
                // only shorten it and never adds null entries.
                sets_.resize(size_t(std::clamp<int32_t>(count, 0, static_cast<int32_t>(sets_.size()))));
                CollectClassRoads(ps, sets_, k);
                sets_.clear(); // no cell's address outlives the collection
            } catch (...) {
                sets_.clear();
                root->SetNotifyDisabled(was);
                throw;
            }
            root->SetNotifyDisabled(was);
        }
    }
    return PartCount();
}

void TQControlerRoadNetwork::CollectClassRoads(TQMOPaintStruc& ps, const std::vector<TDMOProxy*>& sets, int k) {
    for (TDMOProxy* set : sets) {
        if (!set) continue;
        const uint8_t mode = set->GetRelativeMOData();
        ps.PointEncoding = mode;
        int32_t size = 0;
        const uint8_t* block = set->GetMapData(size);
        if (block && size > 0) CollectBlock(ps, block, size_t(size), mode, k);
    }
}

void TQControlerRoadNetwork::CollectBlock(TQMOPaintStruc& ps, const uint8_t* block, size_t size, uint8_t mode,
                                          int k) {
    // Must come before the object count is read from the header.
    if (size < MapDataHeaderSize) return;
    const uint16_t stored = ReadBlockUInt16(block + 24);
    const bool names = classes_[size_t(k)].ShowNames;
    // The roads of a block hold their points in data of their own, so all of
    // them together hold no more points than the data area has room for
    // (and a point's slack for each). Lines whose data overlaps others' are
    // walked until that many points are spent: a block of many lines naming
    // one run of points costs what the run costs, not that times the lines.
    const uint64_t dataStart = uint64_t(MapObjectEntrySize) * (uint64_t(stored) + 1);
    // With room for 100 points and 10 objects the budget is 120: two roads of 50 points leave 20,
    // and a third of 30 ends the block. A table that does not fit gives 0, and the loop never
    // starts.
    int64_t budget = dataStart <= size ? PackedPointCount(int64_t(size - dataStart), mode) + 2 * int64_t(stored) : 0;
    for (int32_t i = 1; i <= stored && budget > 0; ++i) {
        RoadObjectView o;
        // An entry that does not fit ends the whole block, but roads already taken from it are
        // kept.
        if (!RoadObjectAt(block, size, i, stored, o)) break;
        if (!WorldRectsIntersect(o.Bounds, ps.WorldRect)) continue;
        const uint8_t kind = o.Kind & 127;
        const uint8_t* points = nullptr;
        int32_t count = 0;
        // Cleared for each object, or a plain polyline would inherit the name of the road before
        // it.
        currentName_.clear();
        if (kind == mokPolyline) {
            points = o.Data;
            count = PackedPointCount(o.Length, mode);
        } else if (kind == mokNamedThickLine) {
            // The data is an 8-byte head with the name's length at offset 4, then the name, then
            // the points. Of 48 bytes with a name of 8, the last 32 are points.
            if (o.Length < 8) continue;
            const int32_t nameLength = ReadBlockInt32(o.Data + 4);
            if (nameLength < 0 || nameLength > o.Length - 8) continue;
            if (names) {
                currentName_.assign(reinterpret_cast<const char*>(o.Data + 8), size_t(nameLength));
                if (const auto z = currentName_.find('\0'); z != std::string::npos) currentName_.resize(z);
                // The part record keeps one byte of length.
                if (currentName_.size() > 255) currentName_.resize(255);
            }
            // Uses the stored length, not that of currentName_, which may have been cut short or
            // left empty.
            points = o.Data + 8 + nameLength;
            count = PackedPointCount(o.Length - 8 - nameLength, mode);
        } else {
            continue;
        }
        if (count <= 0) continue;
        if (count > budget) break;
        budget -= count;
        currentClass_ = static_cast<uint8_t>(k);
        ps.ObjectBounds = o.Bounds;
        WalkRoad(ps, points, count, mode, o.Bounds);
    }
}

void TQControlerRoadNetwork::Buffer(TQMOPaintStruc& ps, TPoint p) {
    TPoint* buffer = ps.PointBuffer;
    const int32_t capacity = ps.PointBufferCapacity;
    if (buffered_ >= capacity) {
        // A full buffer: the part so far is kept and the road goes on from
        // its last point, so that no segment is lost between the parts.
        const TPoint last = buffer[capacity - 1];
        // Emit sets buffered_ back to 0, so the last point goes to slot 0 and p to slot 1; this is
        // why the buffer needs room for at least two points. With a capacity of 4, a road's second
        // part starts with its fourth point.
        Emit(ps);
        buffer[buffered_++] = last;
    }
    buffer[buffered_++] = p;
}

// Closes the current part. A lone point makes no line and is dropped, and with Suppress set the
// walk runs but keeps nothing. The buffer is empty afterwards in each case.
void TQControlerRoadNetwork::Emit(TQMOPaintStruc& ps) {
    if (buffered_ >= 2 && !ps.Suppress) AddRoadPart(ps, buffered_);
    buffered_ = 0;
}

// Turns one road into zero or more parts, each a run of points inside the pixel rectangle with cut
// points where the road crosses its border. prev and prevIn describe the last distinct pixel
// point, and the buffer holds the part still open.
void TQControlerRoadNetwork::WalkRoad(TQMOPaintStruc& ps, const uint8_t* data, int32_t count, uint8_t mode,
                                      const TRect& bounds) {
    buffered_ = 0;
    if (!data || count <= 0) return;
    // The context goes on pointing at this object's buffer after the call, so later roads reuse
    // it, but the context must not outlive this object with that pointer.
    if (!ps.PointBuffer || ps.PointBufferCapacity < 2) {
        ownBuffer_.resize(kOwnBufferSize);
        ps.PointBuffer = ownBuffer_.data();
        ps.PointBufferCapacity = kOwnBufferSize;
    }
    const double scale = ps.Scale > 0 && std::isfinite(ps.Scale) ? ps.Scale : 1.0;
    const double w = double(WorldRectWidth(bounds)) * scale, h = double(WorldRectHeight(bounds)) * scale;
    const TRect& clip = ps.PixelRect;
    // One side above 1.5 pixels is enough: bounds of 200 x 100 at scale 0.01 are 2 x 1 pixels, and
    // the points are walked.
    if (ps.ExactGeometry || w > 1.5 || h > 1.5) {
        // The clipper works on y-up rectangles: the pixel rectangle turned over.
        const TRect upright{clip.Left, clip.Bottom, clip.Right, clip.Top};
        TPoint native{}, prev{};
        bool havePrev = false, prevIn = false;
        for (int32_t n = 1; n <= count; ++n) {
            // Packed points build on the one before, so each must be decoded in turn, even if it
            // is then skipped as falling on the same pixel.
            native = n == 1 ? ReadBlockPoint(data, 0) : DecodePackedPoint(data, count, mode, n, native);
            const TPoint c = ToPixel(ps, scale, native);
            if (havePrev && c == prev) continue;
            const bool in = Region(clip, c) == 0;
            if (!havePrev) {
                if (in) Buffer(ps, c);
            } else if (in) {
                // Coming in from outside, the part starts on the border, at the entry parameter
                // t0.
                if (!prevIn) {
                    double t0 = 0, t1 = 1;
                    if (ClipSegmentParams(upright, prev, c, t0, t1)) Buffer(ps, PointAlongSegment(prev, c, t0));
                }
                Buffer(ps, c);
            } else if (prevIn) {
                double t0 = 0, t1 = 1;
                // Going out, the part ends on the border at t1 and is closed, so a road that
                // returns starts a new part.
                if (ClipSegmentParams(upright, prev, c, t0, t1)) Buffer(ps, PointAlongSegment(prev, c, t1));
                Emit(ps);
            } else if (RoadRingDistance(Region(clip, prev), Region(clip, c)) > 1) {
                double t0 = 0, t1 = 1;
                if (ClipSegmentParams(upright, prev, c, t0, t1)) {
                    Buffer(ps, PointAlongSegment(prev, c, t0));
                    Buffer(ps, PointAlongSegment(prev, c, t1));
                    Emit(ps);
                }
            }
            prev = c;
            prevIn = in;
            havePrev = true;
        }
        Emit(ps);
        return;
    }
    // A tiny road is drawn as the diagonal of its bounds without reading its points. One of 1.2 x
    // 0.4 pixels draws nothing unless MinObjectSize is above 1.
    if ((w > 0.5 && h > 0.5) || ps.MinObjectSize > 1) {
        const TPoint tl = ToPixel(ps, scale, TPoint{bounds.Left, bounds.Top});
        TPoint br = ToPixel(ps, scale, TPoint{bounds.Right, bounds.Bottom});
        const int32_t least = std::max<int32_t>(ps.MinObjectSize, 1);
        // Keeps the two corners apart when both round to the same pixel: from (10, 20) with a
        // least size of 3, the second becomes (13, 23).
        br.X = std::max(br.X, tl.X + least);
        br.Y = std::max(br.Y, tl.Y + least);
        Buffer(ps, tl);
        Buffer(ps, br);
        Emit(ps);
    }
}

// Copies the buffered points and the current name to the ends of the arrays. The record keeps
// offsets, not pointers, because the arrays may move as they grow. Each part of a clipped road
// carries its own copy of the name and can be labelled by itself.
void TQControlerRoadNetwork::AddRoadPart(TQMOPaintStruc& ps, int32_t count) {
    if (count <= 0 || !ps.PointBuffer) return;
    count = std::min<int32_t>(count, 65535);
    // Grown by half again at least: the buffers serve render after render,
    // and a first render of many parts would copy them over and over in
    // fixed steps.
    auto grow = [](auto& v, size_t more, size_t step) {
        // For parts, a full capacity of 1000 grows to 2001, where the fixed step wins; a full
        // 10000 grows to 15000, where the half does.
        if (v.capacity() - v.size() < more) v.reserve(std::max(v.size() + more + step, v.capacity() + v.capacity() / 2));
    };
    grow(parts_, 1, 1000);
    grow(points_, size_t(count), 2000);
    const size_t nameLength = std::min<size_t>(currentName_.size(), 255);
    grow(names_, nameLength, 5000);
    TRoadPart part;
    part.Class = currentClass_;
    part.PointOffset = static_cast<uint32_t>(points_.size());
    part.PointCount = static_cast<uint16_t>(count);
    part.NameOffset = static_cast<uint32_t>(names_.size());
    part.NameLength = static_cast<uint8_t>(nameLength);
    parts_.push_back(part);
    points_.insert(points_.end(), ps.PointBuffer, ps.PointBuffer + count);
    names_.insert(names_.end(), currentName_.begin(), currentName_.begin() + std::ptrdiff_t(nameLength));
}

// ---- drawing

int32_t TQControlerRoadNetwork::DrawRoads(TQMOPaintStruc& ps, TColor, const TQRecordPointsHook& event,
                                          uint8_t opacity, bool antiAlias) {
    if (parts_.empty() || !ps.TargetBitmap) return 0;
    TQControlerRenderVectorBase* r = TQControlerRenderVectorBase::Instance();
    r->BeginPaint(ps);
    // These settings are made on the shared renderer and stay there after the call; only the hook
    // is taken off again.
    r->LineStyle = 0;
    r->Opacity = opacity;
    r->AntiAlias = antiAlias && ps.FullPass;
    // Roads are no collection's objects: the records name none.
    r->SetCurrentObject(nullptr);
    r->SetCurrentTag(0);
    r->RecordPointsHook = event;
    // Takes the hook off even when drawing throws, so that the shared renderer does not keep
    // calling an event whose owner may be gone.
    struct Unhook {
        TQControlerRenderVectorBase* r;
        ~Unhook() { r->RecordPointsHook = nullptr; }
    } unhook{r};
    const bool full = ps.FullPass != 0;
    // The height of "Hy" at the renderer's font size: roads that show names
    // are at least that wide, so that their labels fit inside.
    int32_t textHeight = 0;
    if (full) {
        TCanvas& canvas = ps.TargetCanvas ? *ps.TargetCanvas : ps.TargetBitmap->Canvas();
        const int keptSize = canvas.Font.Size;
        canvas.Font.Size = r->FontSize;
        textHeight = CanvasTextHeight(canvas, "Hy");
        canvas.Font.Size = keptSize;
    }
    // All casings are drawn before any inner line, so that where roads meet the inner lines run
    // into each other instead of being cut by a casing.
    const int passes = full ? 2 : 1;
    for (int pass = 1; pass <= passes; ++pass) {
        int lastClass = -1;
        bool skip = false;
        for (const TRoadPart& part : parts_) {
            if (part.Class != lastClass) {
                lastClass = part.Class;
                const TRoadClass& c = Class(part.Class);
                // Class settings are read now, not at collection, so colour and thickness may
                // change in between. Outside a full pass each road is a single line of width 1 in
                // its casing colour.
                int32_t t = full ? c.Thickness : 1;
                TColor colour = c.Color;
                if (pass == 1 && t > 0) colour = CasingColor(c.Color);
                else if (pass == 2) colour = InnerColor(c.Color);
                if (full && t > 0 && c.ShowNames) t = std::max(t, textHeight);
                skip = t < 0 || (t == 0 && pass == 2);
                if (!skip) {
                    r->LineColor = colour;
                    r->ApplyLineStyle(full && t > 0 ? (pass == 1 ? t + 2 : t) : t);
                }
            }
            if (!skip) r->DrawPolyline(points_.data() + part.PointOffset, part.PointCount);
        }
        // Dropped after the first pass, so the event hears of a road once, with its casing's
        // colour and width, and not again for the inner line.
        r->RecordPointsHook = nullptr;
    }
    return PartCount();
}

int32_t TQControlerRoadNetwork::DrawRoadLabels(TQMOPaintStruc& ps, TColor textColor, uint8_t opacity,
                                               bool useGDIPlus, bool onePerName, int32_t size,
                                               const std::string& fontName) {
    if (parts_.empty() || !ps.TargetBitmap) return 0;
    labelled_.clear();
    for (int32_t i = 0; i < PartCount(); ++i)
        if (parts_[size_t(i)].NameLength > 0) labelled_.push_back(i);
    if (labelled_.empty()) return 0;
    // Names are compared in capitals: if parts 2 and 5 are "Main St" and part 7 is "MAIN ST", only
    // part 2 remains. Should its label find no room, the others are not tried in its place.
    if (onePerName) {
        // Stable, so that the first part in collection order keeps the label
        // and labels stay put from pass to pass.
        std::vector<std::string> keys(parts_.size());
        for (int32_t i : labelled_) keys[size_t(i)] = UpperCaseLetters(PartName(i));
        std::stable_sort(labelled_.begin(), labelled_.end(),
                         [&](int32_t a, int32_t b) { return keys[size_t(a)] < keys[size_t(b)]; });
        labelled_.erase(std::unique(labelled_.begin(), labelled_.end(),
                                    [&](int32_t a, int32_t b) { return keys[size_t(a)] == keys[size_t(b)]; }),
                        labelled_.end());
    }
    TCanvas& canvas = ps.TargetCanvas ? *ps.TargetCanvas : ps.TargetBitmap->Canvas();
    canvas.Font.Name = fontName;
    canvas.Font.Size = size;
    canvas.Font.Bold = false;
    canvas.Font.Italic = false;
    canvas.Font.Color = textColor;
    // A clear brush keeps the text's background from being filled over the map. The font and brush
    // set here stay on the canvas afterwards.
    canvas.Brush.Style = bsClear;
    int32_t written = 0;
    if (useGDIPlus) {
        // Canvas fonts are made at 96 pixels per inch (above 72: sized in pixels).
        constexpr double ppi = 96;
        TGDIPGraphics* g = gdip_->GetGraphics(*ps.TargetBitmap, ppi > 72);
        if (!g) return 0;
        try {
            // In pixels a size of 12 points is 12 / 72 * 96 = 16.
            if (ppi <= 72) gdip_->SetFont(fontName, gfsRegular, guPoint, size);
            else gdip_->SetFont(fontName, gfsRegular, guPixel, size / 72.0 * ppi);
            // The opacity takes the top byte and the mask removes the alpha that Color32 supplies,
            // so the two cannot mix.
            const TGDIPBrush* brush = gdip_->GetTextBrush(
                gbcSolid, (uint32_t(opacity) << 24) | (Color32(ColorToRGB(textColor)) & 0xFFFFFF), false, 0);
            g->SetTextAntiAlias(true);
            for (int32_t i : labelled_) {
                const TRoadPart& p = parts_[size_t(i)];
                if (DrawRoadLabelGDIPlus(*gdip_, canvas, ps.PixelRect, brush, nullptr, PartName(i), p.PointCount,
                                         points_.data() + p.PointOffset))
                    ++written;
            }
        } catch (...) {
            // The graphics must be released on this way out too, since the context outlives the
            // call.
            gdip_->ReleaseGraphics();
            throw;
        }
        gdip_->ReleaseGraphics();
        return written;
    }
    // The plain canvas path writes in the full text colour; opacity has no effect here.
    for (int32_t i : labelled_) {
        const TRoadPart& p = parts_[size_t(i)];
        if (DrawRoadLabel(canvas, ps.PixelRect, points_.data() + p.PointOffset, PartName(i), p.PointCount)) ++written;
    }
    return written;
}
