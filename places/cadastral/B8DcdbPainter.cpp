/*
 * Collects large enough parcel polygons from the source layers' cell blocks, then tints and labels
 * them on the paint target. PaintParcels drives each pass: CollectParcels refills the parcel list
 * when the view or the cells have changed, then TransformParcel, BuildLabel, DrawLabel and
 * CacheLabel run in that order for each parcel. The steps hand results on through members, not
 * return values: the chosen ring, its pixel points, the area and the current lines belong to the
 * parcel last processed. Cached lines point at the fields' style objects, and a changed field or
 * area unit empties the cache.
 */
#include "places/cadastral/B8DcdbPainter.h"

#include <algorithm>
#include <cmath>

#include "display/painters/QClipMeasure.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/QRenderElements.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QGeom.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "places/cadastral/B8ControlerEncumbranceData.h"
#include "places/cadastral/B8DcdbLegal.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Furniture32.h"
#include "platform/gfx/Polygon32.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

constexpr TColor kGrey = 0x808080;
constexpr TColor kNavy = 0x800000;
// Marks "no rectangle". Code here tests just Left against -1, so the other three sides carry no
// meaning once Left is -1.
constexpr TRect kNoRect{-1, -1, -1, -1};

struct FieldDef {
    const char* Caption;
    TColor Color;
    bool Bold;
};
// The position in this table is the field number that BuildLabel, BuildLegalObjects and the
// default mask use, so reordering the rows means changing all three.
constexpr FieldDef kFields[TB8DcdbPainter::kFieldCount] = {
    {"LINZ ID", clBlack, true},        {"Appelation Type", kGrey, false}, {"Deposited Plan", clBlack, true},
    {"Section/Lot", clBlack, false},   {"Block/Other", kGrey, false},     {"Title", kNavy, true},
    {"Estate Type", kGrey, false},     {"Owner", kNavy, true},            {"Number of Titles", kGrey, false},
    {"Number of Owners", clBlack, false}, {"Area", clBlack, false},
};

// Shoelace area of a ring of native decimetre points, in square metres.
double RingArea(const TPoint* p, int32_t n)
{
    // Each step adds the cross product of the edge from j to i, with j starting at the last point
    // so that the ring closes itself. A square of 100 by 100 units is 10 m by 10 m: the sum is 200
    // and the result 100. Working in doubles keeps the products from overflowing 32 bits, and fabs
    // makes the ring's direction irrelevant.
    double sum = 0;
    for (int32_t i = 0, j = n - 1; i < n; j = i++)
        sum += (double(p[j].X) * 0.1) * (double(p[i].Y) * 0.1) - (double(p[i].X) * 0.1) * (double(p[j].Y) * 0.1);
    return std::fabs(sum) / 2;
}

// An unset rectangle overlaps nothing, so a slot without bounds can be replaced.
bool Overlaps(const TRect& a, const TRect& b) { return a.Left != -1 && WorldRectsIntersect(a, b); }

} // namespace

TB8DcdbPainterField::TB8DcdbPainterField(TB8DcdbPainter* owner, std::string caption, TColor color, bool bold,
                                         bool shown)
    : Line(color, bold, false), Owner(owner), Caption(std::move(caption)), Shown(shown)
{
}

void TB8DcdbPainterField::SetShown(bool shown)
{
    // Setting the same value again keeps the cache. Shown has to be stored before ResetCache,
    // which rebuilds the legal style list from it.
    if (shown == Shown) return;
    Shown = shown;
    if (Owner) Owner->ResetCache();
}

TB8DcdbPainter::TB8DcdbPainter()
{
    // Bit i of the mask turns field i on: 1197 is 1024 + 128 + 32 + 8 + 4 + 1, so fields 0, 2, 3,
    // 5, 7 and 10 start shown. Each field is allocated separately, so the Line addresses held by
    // cached lines stay fixed while the list grows.
    for (int i = 0; i < kFieldCount; ++i)
        FieldList.push_back(std::make_unique<TB8DcdbPainterField>(this, kFields[i].Caption, kFields[i].Color,
                                                                  kFields[i].Bold, (kDefaultFieldMask >> i) & 1));
    // The area line follows the area unit.
    TB8ControlerMsg::Instance()->AddIntHandler(this, {msgSetAreaUnit}, [this](void*, int32_t) { ResetCache(); });
    // Must come after the fields are created, because BuildLegalObjects indexes them up to 9.
    ResetCache();
}

TB8DcdbPainter::~TB8DcdbPainter()
{
    // The area unit handler captures this painter, so it must be gone before the painter is. There
    // is nothing to remove when no bus exists.
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

TB8DcdbPainterField* TB8DcdbPainter::Fields(int i) const
{
    return i >= 0 && i < kFieldCount ? FieldList[static_cast<size_t>(i)].get() : nullptr;
}

void TB8DcdbPainter::SetFieldShown(int field, bool shown)
{
    if (TB8DcdbPainterField* f = Fields(field)) f->SetShown(shown);
}

void TB8DcdbPainter::AddSource(TQCItem* layer)
{
    // A layer listed twice would have its parcels collected and drawn twice.
    if (!layer || std::find(Sources.begin(), Sources.end(), layer) != Sources.end()) return;
    Sources.push_back(layer);
    CellsChanged();
}

void TB8DcdbPainter::BuildLegalObjects()
{
    auto obj = [this](int field) -> const TQPolygonTextLineObj* {
        return FieldList[static_cast<size_t>(field)]->Shown ? &FieldList[static_cast<size_t>(field)]->Line : nullptr;
    };
    // Position k - 1 holds the style for legal line kind k: kind 2 (title) takes field 5, kind 4
    // (estate type) field 6, kind 5 (owner) field 7. Easements and estate purposes stay null, as
    // does a hidden field, and ReadLegalInfo drops such lines.
    LegalObjects = {nullptr, obj(5), nullptr, obj(6), obj(7), obj(8), obj(9)};
}

void TB8DcdbPainter::ResetCache()
{
    for (TSlot& s : Slots) {
        s.Id = -1;
        s.Bounds = kNoRect;
        s.Lines.clear();
    }
    BuildLegalObjects();
}

int TB8DcdbPainter::CachedCount() const
{
    return static_cast<int>(std::count_if(Slots.begin(), Slots.end(), [](const TSlot& s) { return s.Id != -1; }));
}

void TB8DcdbPainter::CollectParcels(const TRect& view, double scale)
{
    // The vector keeps its size between collections; entries from ParcelCount on are leftovers and
    // must not be read.
    ParcelCount = 0;
    for (TQCItem* source : Sources) {
        for (TQCFastTraveler t(source); !t.Done; t.Next()) {
            auto* set = dynamic_cast<TDMOProxy*>(t.Current);
            if (!set) continue;
            int32_t size = 0;
            const uint8_t* block = set->GetMapData(size);
            if (!block || size <= static_cast<int32_t>(MapDataHeaderSize)) continue;
            if (!WorldRectsIntersect(GetMapDataBlockBounds(block), view)) continue;
            const int32_t n = GetMapObjectCount(block);
            // The data area starts behind the header and the n object entries. The 64-bit product
            // keeps a large count from overflowing before it is compared with the block size.
            const int64_t areaStart = MapDataHeaderSize + int64_t(n) * MapObjectEntrySize;
            if (areaStart > size) continue;
            const uint64_t areaSize = uint64_t(size - areaStart);
            const uint8_t encoding = set->GetPointPacking();
            for (int32_t i = 1; i <= n; ++i) {
                const uint8_t* entry = GetMapObjectEntry(block, i);
                if (GetMapObjectEntryKind(entry) != mokPolygon) continue;
                const TRect bounds = GetMapObjectBounds(entry);
                if (!WorldRectsIntersect(bounds, view)) continue;
                const double w = double(WorldRectWidth(bounds)) * scale, h = double(WorldRectHeight(bounds)) * scale;
                // Scale turns world units into pixels, and one side over 100 pixels is enough: at
                // scale 0.5 a parcel 220 units wide measures 110 and is kept.
                if (!(w > 100 || h > 100)) continue;
                const int32_t count = GetMapObjectPointCount(block, i, encoding);
                if (count <= 2) continue;
                // The identifier right behind the points, when it lies inside the block.
                const uint64_t end = uint64_t(GetMapObjectDataOffset(entry)) +
                                     uint64_t(std::llabs(int64_t(GetMapObjectDataLength(entry))));
                // The length may be negative, hence its absolute value above. With offset 40 and
                // length -24 the points end at 64, so the area needs at least 68 bytes to hold the
                // four-byte identifier.
                if (end + 4 > areaSize) continue;
                if (ParcelCount == static_cast<int32_t>(Parcels.size())) Parcels.resize(Parcels.size() + 200);
                TParcel& p = Parcels[static_cast<size_t>(ParcelCount++)];
                p.Id = ReadBlockInt32(block + areaStart + end);
                p.Bounds = bounds;
                p.Button = kNoRect;
                p.Centre = WorldRectCenter(bounds);
                // Points straight into the cell block without copying, so the record is usable
                // just as long as that block stays loaded.
                p.Points = GetMapObjectData(block, i);
                p.PointCount = count;
                p.Encoding = encoding;
                if (ParcelCount >= kMaxParcels) return;
            }
        }
    }
}

bool TB8DcdbPainter::TransformParcel(const TParcel& parcel, const TQMOPaintStruc& ps, bool& clipped)
{
    const int32_t n = parcel.PointCount;
    if (WorldPoints.size() < size_t(n)) WorldPoints.resize(size_t(n) + 400);
    TPoint at{};
    // Each call is given the point decoded before it, so the points must be decoded in order from
    // 1.
    for (int32_t i = 1; i <= n; ++i)
        WorldPoints[size_t(i - 1)] = at = DecodePackedPoint(parcel.Points, n, parcel.Encoding, i, at);
    // Taken from the whole ring before clipping, so the area shown does not change as the parcel
    // moves out of view.
    ParcelArea = RingArea(WorldPoints.data(), n);
    ChosenWorld = WorldPoints.data();
    ChosenCount = n;
    clipped = !WorldRectContainsRect(ps.WorldRect, parcel.Bounds);
    if (clipped) {
        const int32_t capacity = 2 * n + 400;
        // The buffer must reach its size before ChosenWorld is pointed into it, since a later
        // resize could move it.
        if (ClipPoints.size() < size_t(capacity)) ClipPoints.resize(size_t(capacity));
        Pieces.clear();
        if (!ClipPolygonToRect(ps.WorldRect, parcel.Bounds, WorldPoints.data(), Pieces, capacity, ClipPoints.data(), n) ||
            Pieces.empty()) {
            ChosenCount = 0;
            return false;
        }
        // The label goes into the largest piece (the first of equal ones).
        double best = -1;
        // The pieces lie one after another in ClipPoints and Pieces holds their point counts: with
        // counts 4 and 6 the second piece starts at index 4. Starting best at -1 lets even a piece
        // of zero area be chosen.
        int32_t start = 0;
        for (int32_t pieceCount : Pieces) {
            const double a = RingArea(ClipPoints.data() + start, pieceCount);
            if (a > best) best = a, ChosenWorld = ClipPoints.data() + start, ChosenCount = pieceCount;
            start += pieceCount;
        }
    }
    if (PixelPoints.size() < size_t(ChosenCount)) PixelPoints.resize(size_t(ChosenCount) + 400);
    for (int32_t i = 0; i < ChosenCount; ++i)
        PixelPoints[size_t(i)] = WorldToPixel(ChosenWorld[i], ps.PixelRect, ps.WorldRect, ps.Scale);
    return ChosenCount > 2;
}

void TB8DcdbPainter::BuildLabel(const TParcel& parcel, bool& cached, bool noBuild)
{
    cached = false;
    Lines.clear();
    // A hit needs lines as well as the identifier, and it skips both the file look-ups and the
    // formatting.
    for (const TSlot& s : Slots)
        if (s.Id == parcel.Id && !s.Lines.empty()) {
            Lines = s.Lines;
            cached = true;
            return;
        }
    // Quick passes stop here with empty lines, so a parcel that is not cached gets no text lines
    // until a full pass.
    if (noBuild) return;
    auto shown = [this](int f) { return FieldList[size_t(f)]->Shown; };
    auto add = [this](int f, const std::string& text) { Lines.push_back({text, &FieldList[size_t(f)]->Line}); };
    if (shown(0) || shown(1) || shown(2) || shown(3) || shown(4)) {
        TB8AppellationEntry entry;
        entry.Parcel = parcel.Id;
        TB8AppellationRecord record;
        TB8AppellationTexts t;
        const std::string stem = AppellationFolder + "TMDcdbApp";
        // The order matters: the index entry supplies the record number and text offset, and the
        // record supplies the text lengths. A failure at any step leaves out the appellation
        // lines, while the legal and area lines are still tried.
        if (FindAppellationEntry(stem + ".dax", entry) && ReadAppellationRecord(stem + ".dai", record, entry.Record) &&
            ReadAppellationTexts(stem + ".dab", entry.Offset, record, t)) {
            if (shown(0) && !t[0].empty()) add(0, "LINZ Parcel ID " + t[0]);
            if (shown(1)) {
                std::string s = AppellationTypeText(record.AppellationType());
                if (!t[1].empty()) s += " (" + t[1] + ")";
                add(1, s);
            }
            if (shown(2) && record.ParcelType() != 0 && !t[2].empty()) {
                const std::string name = ParcelTypeText(record.ParcelType());
                // Value position 2 puts the value before the type name, any other puts it after.
                add(2, record.ValuePosition() == 2 ? " " + t[2] + " " + name : " " + name + " " + t[2]);
            }
            if (shown(3)) {
                std::string s;
                if (record.OtherType1() != 0) s += OtherTypeText(record.OtherType1()) + " " + t[3] + " ";
                if (record.OtherType2() != 0) s += OtherTypeText(record.OtherType2()) + " " + t[4];
                if (!s.empty()) add(3, s);
            }
            if (shown(4)) {
                std::string s;
                if (!t[5].empty()) s += "Block " + t[5] + " ";
                s += t[6];
                if (!s.empty()) add(4, s);
            }
        }
    }
    if (shown(5) || shown(6) || shown(7) || shown(8) || shown(9))
        ReadLegalInfo(parcel.Id, LegalFile, Lines, &LegalObjects, true, false);
    // Uses the area left by TransformParcel, which must therefore have run for this same parcel.
    if (shown(10)) add(10, TB8ControlerUnits::Instance()->FormatArea(ParcelArea));
}

void TB8DcdbPainter::DrawButton(TQMOPaintStruc& ps, const TRect& b)
{
    platform::TBitmap32& bitmap = *ps.TargetBitmap;
    const platform::TColor32 shadow = 0x33000000;
    // The two shadow strips meet at b.Right without overlapping, so no pixel is darkened twice.
    // Alpha 0x33 is 51 of 255, or 20 percent black.
    platform::FillRectBlend32(bitmap, {b.Right, b.Top + 2, b.Right + 1, b.Bottom + 3}, shadow);
    platform::FillRectBlend32(bitmap, {b.Left + 2, b.Bottom, b.Right, b.Bottom + 3}, shadow);
    platform::FillRectBlend32(bitmap, b, platform::Color32(platform::clBtnFace));
    platform::RaiseRect32(bitmap, b.Left, b.Top, b.Right, b.Bottom, 100);
    const int32_t y = b.Bottom - 4, cx = (b.Left + b.Right) / 2;
    // Three single-pixel dots, two pixels apart around the centre.
    for (int32_t dx : {-2, 0, 2}) platform::FillRectBlend32(bitmap, {cx + dx, y, cx + dx + 1, y + 1}, 0xFF000000);
}

bool TB8DcdbPainter::DrawLabel(TQMOPaintStruc& ps, int32_t buttonSize, bool clipped)
{
    bool drawn = false;
    LastButton = kNoRect;
    if (!Lines.empty() && ps.TargetCanvas) {
        // Cleared first so that a rectangle from an earlier parcel cannot place this one's button.
        TextPainter.LastDrawn = kNoRect;
        drawn = TextPainter.DrawPolygonLabel(*ps.TargetCanvas, ps.PixelRect, false, Lines, ChosenCount,
                                             PixelPoints.data(), ps.TextScale, ReduceToFit);
        const TRect last = TextPainter.LastDrawn;
        if (drawn && ShowButtons && last.Left != -1 && ps.TargetBitmap) {
            // A square two pixels right of the last line: if that line ends at x 120 with top 40,
            // a size of 16 gives 122, 40, 138, 56.
            LastButton = {last.Right + 2, last.Top, last.Right + 2 + buttonSize, last.Top + buttonSize};
            DrawButton(ps, LastButton);
        }
    }
    // A clipped ring has edges along the view border that are not parcel boundaries, so edge texts
    // are left out. They can also make the result true without any label, in which case LastButton
    // stays unset.
    if (ShowEdgeTexts && !clipped && ps.TargetCanvas &&
        TextPainter.DrawEdgeTexts(*ps.TargetCanvas, ps.PixelRect, true, ChosenCount, PixelPoints.data(), ChosenWorld,
                                  ps.Scale))
        drawn = true;
    return drawn;
}

void TB8DcdbPainter::CacheLabel(const TParcel& parcel, const TRect& view)
{
    // Looks for the parcel's own slot, then a free one, then the occupied slot whose centre is
    // farthest from the view's centre.
    TSlot* slot = nullptr;
    for (TSlot& s : Slots)
        if (s.Id == parcel.Id) slot = &s;
    if (!slot)
        for (TSlot& s : Slots)
            if (s.Id == -1) {
                slot = &s;
                break;
            }
    if (!slot) {
        const TPoint c = WorldRectCenter(view);
        double farthest = -1;
        for (TSlot& s : Slots) {
            // Labels still in view are not evicted, as the next repaint would need them again.
            // When all slots are in view, the new label is simply not cached.
            if (Overlaps(s.Bounds, view)) continue;
            const TPoint sc = WorldRectCenter(s.Bounds);
            const double d = std::hypot(double(sc.X) - c.X, double(sc.Y) - c.Y);
            if (d > farthest) farthest = d, slot = &s;
        }
    }
    if (!slot) return;
    slot->Id = parcel.Id;
    slot->Bounds = parcel.Bounds;
    slot->Lines = Lines;
}

bool TB8DcdbPainter::PaintParcels(TQCBaseRenderElement*, TQMOPaintStruc& ps, bool tint, int32_t buttonSize)
{
    // Cells can be freed between two paints at one view: collect again
    // whenever they were, so that no record points into a freed block.
    uint64_t releases = 0;
    if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0)) releases = data->CellReleases;
    if (Stale || releases != LastReleases || !(ps.WorldRect == LastView)) {
        CollectParcels(ps.WorldRect, ps.Scale);
        LastReleases = releases;
        Stale = false;
        LastView = ps.WorldRect;
    }
    if (ParcelCount == 0) return false;
    TB8ControlerEncumbranceData* encumbrance = tint ? TB8ControlerEncumbranceData::Instance() : nullptr;
    if (encumbrance) encumbrance->EnsureLoaded();
    const TB8ControlerSettings* settings = TB8ControlerSettings::Instance();
    std::vector<platform::TFixedPoint> fixed;
    for (int32_t i = 0; i < ParcelCount; ++i) {
        TParcel& p = Parcels[size_t(i)];
        // The list outlives a paint, so a button from the previous pass must be cleared before
        // this parcel can be skipped.
        p.Button = kNoRect;
        bool clipped = false;
        if (!TransformParcel(p, ps, clipped)) continue;
        if (encumbrance && ps.TargetBitmap) {
            const int category = encumbrance->CategoryOf(p.Id);
            if (category >= 0) {
                // Keeps the colour's low 24 bits and replaces its alpha: 0xFF3366CC with alpha
                // 0x80 becomes 0x803366CC. Categories above 20 share the colour of 20, and
                // negative ones get no tint.
                const platform::TColor32 colour = (platform::Color32(settings->EncumbranceColor(std::min(category, 20))) &
                                                   0xFFFFFFu) |
                                                  platform::TColor32(settings->EncumbranceAlpha) << 24;
                fixed.resize(size_t(ChosenCount));
                for (int32_t k = 0; k < ChosenCount; ++k)
                    fixed[size_t(k)] = platform::FixedPoint(PixelPoints[size_t(k)].X, PixelPoints[size_t(k)].Y);
                platform::PolygonFill32(*ps.TargetBitmap, fixed, colour);
            }
        }
        bool cached = false;
        // The tint is filled before this point so that the label lands on top of it.
        BuildLabel(p, cached, !ps.FullPass);
        const bool drawn = DrawLabel(ps, buttonSize, clipped);
        if (!Lines.empty()) {
            if (drawn) p.Button = LastButton;
            // Just non-empty, newly built lines are stored, even when the label did not fit, so
            // the next paint does not read the files again for it.
            if (!cached) CacheLabel(p, ps.WorldRect);
        }
    }
    // True means that parcels were collected for this view, not that something was drawn.
    return true;
}
