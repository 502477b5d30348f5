#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/ElementScale.h"

#include <algorithm>
#include <cstring>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/QWorldTurns.h"
#include "foundation/base/QGeom.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TB8RenderElementGpsUMD, {
    .Name = "TB8RenderElementGpsUMD",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21270,
    .Caption = "GPS User Map Data Layer",
    .ImageIndex = 136,
    .Properties = {{"IFN", "Icons File", ptString, pstFileName},
                   {"ICW", "Icon Width (File)", ptNumber, pstInt16},
                   {"ICH", "Icon Height (File)", ptNumber, pstInt16},
                   {"MIRS", "Minimum Icon Size (Render)", ptNumber, pstInt16},
                   {"MXRS", "Maximum Icon Size (Render)", ptNumber, pstInt16}},
})

namespace {

std::string LocateIconFile(const std::string& name) { return TQControlerIO::Instance()->FindIconFile(name); }

bool Exists(const std::string& path) { return !path.empty() && platform::FileExists(path); }

// The icon renderer's settings that a GPS draw changes, put back when the
// draw ends (also by an exception).
struct TIconRendererState {
    TB8ControlerRenderIconBase* R;
    TB8ControlerRenderIcon* Concrete;
    uint8_t DisplayType, LabelSource;
    bool FixedDisplayType, FixedLabelSource;
    TQBitMapImageGrid* ImageSet = nullptr;
    int32_t IconWidth = 0, IconHeight = 0, MinSize = 0, MaxSize = 0;
    TColor BoxColor = 0;
    explicit TIconRendererState(TB8ControlerRenderIconBase* r)
        : R(r), Concrete(dynamic_cast<TB8ControlerRenderIcon*>(r)), DisplayType(r->DisplayType),
          LabelSource(r->LabelSource), FixedDisplayType(r->FixedDisplayType), FixedLabelSource(r->FixedLabelSource)
    {
        if (Concrete) {
            ImageSet = Concrete->ImageSet;
            IconWidth = Concrete->IconWidth;
            IconHeight = Concrete->IconHeight;
            MinSize = Concrete->MinSize;
            MaxSize = Concrete->MaxSize;
            BoxColor = Concrete->BoxColor;
        }
    }
    ~TIconRendererState()
    {
        R->DisplayType = DisplayType;
        R->LabelSource = LabelSource;
        R->FixedDisplayType = FixedDisplayType;
        R->FixedLabelSource = FixedLabelSource;
        if (Concrete) {
            Concrete->ImageSet = ImageSet;
            Concrete->IconWidth = IconWidth;
            Concrete->IconHeight = IconHeight;
            Concrete->MinSize = MinSize;
            Concrete->MaxSize = MaxSize;
            Concrete->BoxColor = BoxColor;
        }
    }
};

} // namespace

TB8RenderElementGpsUMD::TB8RenderElementGpsUMD(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name)
{
    QuickDraw = true;
}

TB8RenderElementGpsUMD::~TB8RenderElementGpsUMD() = default;

void TB8RenderElementGpsUMD::LoadIcons(const std::string& fileName)
{
    IconsLoaded = false;
    try {
        std::string path = LocateIconFile(fileName);
        if (!Exists(path) && fileName == IconsFile) {
            // The sheet the program installs.
            IconsFile = kDefaultGpsIconsFile;
            path = LocateIconFile(IconsFile);
        }
        if (!Exists(path))
            return;
        IconSheet.SetCellWidth(IconWidth);
        IconSheet.SetCellHeight(IconHeight);
        IconSheet.Clear();
        IconSheet.LoadFromFile(path, 0xFF00FF, false, true);
        IconsLoaded = IconSheet.GetCount() >= 1;
    } catch (const std::exception&) {
        IconsLoaded = false;
    }
}

bool TB8RenderElementGpsUMD::Prepare()
{
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    GpsRoot = data ? data->GpsRoot : nullptr;
    LoadIcons(IconsFile);
    return GpsRoot != nullptr;
}

void TB8RenderElementGpsUMD::Reset()
{
    GpsRoot = nullptr;
    IconsLoaded = false;
    TQCBaseRenderElement::Reset();
}

bool TB8RenderElementGpsUMD::Render(TQMOPaintStruc& ps)
{
    if (!GpsRoot)
        return false;
    TQControlerRenderVectorBase* vr = TQControlerRenderVectorBase::Instance();
    TB8ControlerRenderIconBase* ir = TB8ControlerRenderIconBase::Instance();
    vr->RecordPointsHook = [this](TQControlerRenderVectorBase&, void* object, int32_t width, int32_t n,
                                  const TPoint* points, uint8_t kind, int32_t tag) {
        RecordPoints(object, static_cast<uint8_t>(std::clamp(width, 0, 255)), n, points, kind, tag);
        return true;
    };
    vr->RecordTextHook = [this](TQControlerRenderVectorBase&, void* object, const std::string& text,
                                const std::string& font, uint8_t style, double angle, int32_t height,
                                const TRect& rect, uint8_t kind, int32_t tag) {
        RecordText(object, text, font, style, angle, static_cast<int16_t>(std::clamp(height, -32768, 32767)), rect,
                   kind, tag);
    };
    ir->IconDrawnHook = [this](TB8ControlerRenderIconBase&, const TB8IconRecord& rec) {
        // A hit on an icon finds the GPS node it belongs to.
        RecordIcon(TQIconDrawRecord{CurrentNode, rec.Tag, rec.Rect, rec.DrawnType});
    };
    ir->TextHook = [this](TB8ControlerRenderIconBase&, void*, const std::string& text, const std::string& font,
                          uint8_t style, double angle, int32_t height, const TRect& rect, uint8_t kind, int32_t tag) {
        RecordText(CurrentNode, text, font, style, angle, static_cast<int16_t>(std::clamp(height, -32768, 32767)), rect,
                   kind, tag);
    };
    struct Unbind {
        TQControlerRenderVectorBase* vr;
        TB8ControlerRenderIconBase* ir;
        void*& node;
        ~Unbind()
        {
            node = nullptr;
            vr->SetCurrentObject(nullptr);
            vr->RecordPointsHook = nullptr;
            vr->RecordTextHook = nullptr;
            ir->IconDrawnHook = nullptr;
            ir->TextHook = nullptr;
        }
    } unbind{vr, ir, CurrentNode};
    ir->FixedDisplayType = false;
    ir->FixedLabelSource = false;
    const double scale = ps.Scale;
    bool drawn = false;
    // The points are kept in NZTM: in the Web map a node is placed by its
    // bounds and drawn by its points converted there, at every turn of the
    // world in view.
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::AccessInstance(0);
    const bool web = ps.ViewProjection == mpEPSG3857;
    if (web && !projection)
        return false;
    auto boundsInView = [&](TB8GpsQMOProxy* node, TRect& bounds) {
        bounds = node->GetBounds();
        return !web || (bounds != kEmptyRect && projection->ConvertRect(mpNZTM, mpEPSG3857, bounds, node->GetBounds()) == 0);
    };
    auto drawTree = [&] {
        vr->BeginPaint(ps);
        for (TQCFastTraveler t(GpsRoot); !t.Done;) {
            if (auto* folder = dynamic_cast<TB8GpsQMOProxyFolder*>(t.Current)) {
                if (folder->GetShowSubitems() && InScaleBand(folder->GetStartScale(), folder->GetEndScale(), scale))
                    t.Next();
                else
                    t.NextSkipSubtree();
                continue;
            }
            if (auto* node = dynamic_cast<TB8GpsQMOProxy*>(t.Current)) {
                int32_t used = 0;
                TRect bounds;
                if (node->GetShow() && node->GetGpsData(used) &&
                    InScaleBand(node->GetStartScale(), node->GetEndScale(), scale) && boundsInView(node, bounds) &&
                    WorldRectsIntersect(bounds, ps.WorldRect)) {
                    vr->FillColor = node->GetFillColor();
                    vr->FillStyle = static_cast<uint8_t>(std::clamp(node->GetFillStyle(), 0, 7));
                    vr->LineColor = node->GetLineColor();
                    // Stored widths up to 6 draw one pixel wide, 9 and above four.
                    vr->LineWidth = std::clamp(node->GetLineWidth() - 5, 1, 4);
                    vr->LineStyle = static_cast<uint8_t>(std::clamp(node->GetLineStyle(), 0, 8));
                    vr->Opacity = static_cast<uint8_t>(std::clamp(node->GetOpacity(), 0, 255));
                    vr->AntiAlias = node->GetAntialias();
                    vr->SetTextColor(node->GetTextColor());
                    vr->FillTexture = nullptr;
                    if (!node->GetFill() && node->GetTextureIndex() >= 0)
                        if (TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0))
                            vr->FillTexture = data->Textures.GetImage(node->GetTextureIndex());
                    if (ps.TargetBitmap) {
                        platform::TFont& font = ps.TargetBitmap->Canvas().Font;
                        font.Name = node->GetTextFont();
                        font.Size = node->GetTextSize();
                        font.Color = platform::ColorToRGB(node->GetTextColor());
                    }
                    vr->SetCurrentObject(node);
                    CurrentNode = node;
                    drawn = DrawNode(ps, node) || drawn;
                    CurrentNode = nullptr;
                    vr->SetCurrentObject(nullptr);
                }
            }
            t.Next();
        }
    };
    try {
        ForEachWorldTurn(ps, drawTree);
    } catch (const std::exception&) {
        return false;
    }
    return drawn;
}

void TB8RenderElementGpsUMD::BuildPointBlock(TB8GpsQMOProxy* node, int32_t first, int32_t count)
{
    int64_t size = 32;
    for (int32_t k = first; k < first + count; ++k) {
        TB8GpsPointRecord r;
        node->GetPoint(Taken[static_cast<size_t>(k)], r);
        size += 44 + static_cast<int64_t>(node->GetWaypointName(r.NameIndex).size());
    }
    if (static_cast<int64_t>(Buffer.size()) < size)
        Buffer.resize(static_cast<size_t>(std::max<int64_t>(size, 5000)));
    uint8_t* b = Buffer.data();
    InitMapDataBlock(b, static_cast<uint32_t>(size), kEmptyRect, count, 0);
    uint8_t* data = GetMapDataArea(b);
    uint32_t offset = 0;
    TRect all = kEmptyRect;
    for (int32_t k = 0; k < count; ++k) {
        TB8GpsPointRecord r;
        node->GetPoint(Taken[static_cast<size_t>(first + k)], r);
        const std::string name = node->GetWaypointName(r.NameIndex);
        const TPoint pt = Places[static_cast<size_t>(first + k)];
        const TRect bounds = WorldRectAround(pt, 1000, 1000);
        uint8_t* d = data + offset;
        WriteBlockInt32(d, pt.X);
        WriteBlockInt32(d + 4, pt.Y);
        d[8] = 4;
        d[9] = 255;
        d[10] = 0;
        d[11] = 0;
        if (!name.empty())
            std::memcpy(d + 12, name.data(), name.size());
        const auto length = static_cast<int32_t>(12 + name.size());
        InitMapObjectEntry(GetMapObjectEntry(b, k + 1), mokTextPoint, bounds, length, offset,
                           static_cast<uint32_t>(std::clamp(r.Icon, 0, 65535)));
        offset += static_cast<uint32_t>(length);
        all = UnionWorldRects(all, bounds);
    }
    WriteBlockRect(b + 8, all);
}

bool TB8RenderElementGpsUMD::DrawNode(TQMOPaintStruc& ps, TB8GpsQMOProxy* node)
{
    const int32_t n = node->GetPointCount();
    Taken.clear();
    Places.clear();
    Pixels.clear();
    if (static_cast<int64_t>(Pixels.capacity()) < n)
        Pixels.reserve(static_cast<size_t>(n) + 1000);
    TQControlerMapDataProjection* projection =
        ps.ViewProjection == mpEPSG3857 ? TQControlerMapDataProjection::AccessInstance(0) : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        TB8GpsPointRecord r;
        if (!node->GetPoint(i, r) || (r.X == kEmptyPoint.X && r.Y == kEmptyPoint.Y))
            continue;
        TPoint place{r.X, r.Y};
        if (projection && projection->ConvertNativePoint(mpNZTM, mpEPSG3857, place, TPoint{r.X, r.Y}) != 0)
            continue;
        Taken.push_back(i);
        Places.push_back(place);
        Pixels.push_back(WorldToPixel(place, ps.PixelRect, ps.WorldRect, ps.Scale));
    }
    if (Pixels.empty())
        return false;
    const int kind = node->GetDataKind();
    if (kind < gdkWaypoints || kind > gdkTrack)
        return false;
    TQControlerRenderVectorBase* vr = TQControlerRenderVectorBase::Instance();
    if (kind == gdkRoute || kind == gdkTrack) {
        vr->ApplyLineStyle(-1);
        vr->DrawPolyline(Pixels.data(), static_cast<int32_t>(Pixels.size()));
    }

    TB8ControlerRenderIconBase* ir = TB8ControlerRenderIconBase::Instance();
    TIconRendererState saved(ir);
    const bool track = kind == gdkTrack;
    ir->DisplayType = track ? irtZoomedSquareBtn : irtZoomedIconSquareBtn;
    ir->LabelSource = track ? iltNone : iltIconText;
    if (saved.Concrete) {
        TB8ControlerRenderIcon* c = saved.Concrete;
        c->ImageSet = &IconSheet;
        const int32_t side = track ? 9 : std::min(IconWidth, IconHeight);
        c->IconWidth = side;
        c->IconHeight = side;
        // The element's own limits, whatever the renderer's last caller left.
        c->MinSize = MinRenderSize;
        c->MaxSize = MaxRenderSize;
        c->Opacity = static_cast<uint8_t>(std::clamp(node->GetOpacity(), 0, 255));
        c->LinePainter.Opacity = c->Opacity / 255.0;
        c->LinePainter.AntiAlias = node->GetAntialias();
        c->BoxColor = node->GetFillColor();
    }
    TB8IconRecord record;
    record.ShowLabel = !track;
    record.FrameColor = node->GetLineColor();
    record.LabelColor = node->GetTextColor();
    record.Object = nullptr;
    record.First = 1;
    bool drawn = false;
    // A block counts its objects in 16 bits: long tracks go in blocks of
    // at most 65535 points.
    const int32_t total = static_cast<int32_t>(Taken.size());
    for (int32_t first = 0; first < total; first += static_cast<int32_t>(MaxMapObjectCount)) {
        const int32_t count = std::min<int32_t>(total - first, static_cast<int32_t>(MaxMapObjectCount));
        BuildPointBlock(node, first, count);
        record.Count = count;
        drawn = ir->DrawIconObjects(ps, Buffer.data(), record) || drawn;
    }
    return drawn;
}

// ---- properties ------------------------------------------------------------------------

void TB8RenderElementGpsUMD::SetIconsFile(const std::string& value)
{
    if (value == IconsFile)
        return;
    IconsFile = value;
    Reset();
    Notify(this, cfValue, true);
}

#define GPS_SETTER(Name, Field)                                 \
    void TB8RenderElementGpsUMD::Name(int16_t value)            \
    {                                                           \
        if (Field == value)                                     \
            return;                                             \
        Field = value;                                          \
        Notify(this, cfValue, true);                            \
    }
GPS_SETTER(SetIconWidth, IconWidth)
GPS_SETTER(SetIconHeight, IconHeight)
GPS_SETTER(SetMinRenderSize, MinRenderSize)
GPS_SETTER(SetMaxRenderSize, MaxRenderSize)
#undef GPS_SETTER

long double TB8RenderElementGpsUMD::GetPropertyNumber(int index)
{
    switch (index) {
    case piIconWidth: return IconWidth;
    case piIconHeight: return IconHeight;
    case piMinRenderSize: return MinRenderSize;
    case piMaxRenderSize: return MaxRenderSize;
    default: return TQCBaseRenderElement::GetPropertyNumber(index);
    }
}

std::string TB8RenderElementGpsUMD::GetPropertyString(int index)
{
    return index == piIconsFile ? IconsFile : TQCBaseRenderElement::GetPropertyString(index);
}

void TB8RenderElementGpsUMD::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    case piIconWidth: return SetIconWidth(RoundToInt16(value));
    case piIconHeight: return SetIconHeight(RoundToInt16(value));
    case piMinRenderSize: return SetMinRenderSize(RoundToInt16(value));
    case piMaxRenderSize: return SetMaxRenderSize(RoundToInt16(value));
    default: return TQCBaseRenderElement::SetPropertyNumber(index, value);
    }
}

void TB8RenderElementGpsUMD::SetPropertyString(int index, const std::string& value)
{
    if (index == piIconsFile)
        return SetIconsFile(value);
    TQCBaseRenderElement::SetPropertyString(index, value);
}
