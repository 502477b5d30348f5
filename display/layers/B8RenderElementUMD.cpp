#include "display/layers/B8RenderElementUMD.h"
#include "display/layers/ElementScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/QWorldTurns.h"
#include "display/view/QMOBitmapHelpers.h"
#include "foundation/base/QGeom.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/KeyedBlend32.h"

#include <QImage>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

QC_DEFINE_CLASS(TB8RenderElementUMD, {
    .Name = "TB8RenderElementUMD",
    .Parent = &TQCBaseRenderElement::StaticClass,
    .Code = 21248,
    .Caption = "User Map Data Layer",
    .ImageIndex = 81,
})

QC_DEFINE_CLASS(TB8RenderElementLinkedUMD, {
    .Name = "TB8RenderElementLinkedUMD",
    .Parent = &TB8RenderElementUMD::StaticClass,
    .Code = 21258,
    .Caption = "Linked User Map Data Layer",
    .ImageIndex = 129,
})

QC_DEFINE_CLASS(TB8RenderElementServedUMD, {
    .Name = "TB8RenderElementServedUMD",
    .Parent = &TB8RenderElementUMD::StaticClass,
    .Code = 21265,
    .Caption = "Served User Map Data Layer",
    .ImageIndex = 134,
})

namespace {

constexpr TRect kInvalidRect{-1, -1, -1, -1};
constexpr TQMOKindSet kPolygonKind = MOKindBit(mokPolygon);
constexpr uint8_t kClearBrush = 1;
constexpr uint8_t kClearPen = 5;

// A key colour for the hole buffer that no fill of the collection draws:
// neither its fill colour nor any texel of its texture.
uint32_t PickKeyColor(TColor fill, const platform::TBitmap32* texture)
{
    std::vector<uint32_t> used{platform::Color32(platform::ColorToRGB(fill)) & 0xFFFFFFu};
    if (texture && !texture->Empty()) {
        const QImage& image = texture->Image();
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                used.push_back(row[x] & 0xFFFFFFu);
        }
    }
    std::sort(used.begin(), used.end());
    uint32_t key = 0x000102;
    for (uint32_t u : used) {
        if (u > key)
            break;
        if (u == key)
            ++key;
    }
    return 0xFF000000u | key;
}

TB8ControlerRenderData* RenderData() { return TB8ControlerRenderData::AccessInstance(0); }

size_t BlockSize(const uint8_t* block) { return block ? GetMapDataBlockSize(block) : 0; }

// The signed shoelace area with y up: positive for counter-clockwise.
double ObjectArea(const uint8_t* block, int32_t index)
{
    int32_t n = 0;
    const uint8_t* points = GetMapObjectPoints(block, index, n);
    if (!points || n < 3)
        return 0;
    std::vector<TPoint> pts(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        pts[static_cast<size_t>(i)] = ReadBlockPoint(points, i);
    return ShoelaceArea(pts.data(), n, false, 0.1);
}

void PutI16(uint8_t* p, int32_t v)
{
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)));
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
}

// Restores the renderer's drawing state when it goes out of scope.
struct TRendererState {
    TQControlerRenderVectorBase* R;
    TQRecordPointsHook PointsHook;
    TColor FillColor, LineColor;
    uint8_t FillStyle, LineStyle, Opacity;
    int32_t LineWidth;
    const platform::TBitmap32* FillTexture;
    bool AntiAlias;
    explicit TRendererState(TQControlerRenderVectorBase* r)
        : R(r), PointsHook(r->RecordPointsHook), FillColor(r->FillColor), LineColor(r->LineColor),
          FillStyle(r->FillStyle), LineStyle(r->LineStyle), Opacity(r->Opacity), LineWidth(r->LineWidth),
          FillTexture(r->FillTexture), AntiAlias(r->AntiAlias)
    {
    }
    ~TRendererState()
    {
        R->RecordPointsHook = PointsHook;
        R->FillColor = FillColor;
        R->LineColor = LineColor;
        R->FillStyle = FillStyle;
        R->LineStyle = LineStyle;
        R->Opacity = Opacity;
        R->LineWidth = LineWidth;
        R->FillTexture = FillTexture;
        R->AntiAlias = AntiAlias;
    }
};

} // namespace

TB8RenderElementUMD::TB8RenderElementUMD(TQC* parent, int32_t id, const std::string& name)
    : TQCBaseRenderElement(parent, id, name)
{
    PositiveBlock.reserve(256);
    NegativeBlock.reserve(256);
}

TB8RenderElementUMD::~TB8RenderElementUMD() = default;

TQC* TB8RenderElementUMD::GetDataRoot()
{
    TB8ControlerRenderData* data = RenderData();
    return data ? data->UserObjectsRoot : nullptr;
}

TQC* TB8RenderElementLinkedUMD::GetDataRoot()
{
    TB8ControlerRenderData* data = RenderData();
    return data ? data->LinksRoot : nullptr;
}

TQC* TB8RenderElementServedUMD::GetDataRoot()
{
    TB8ControlerRenderData* data = RenderData();
    return data ? data->DataServersRoot : nullptr;
}

bool TB8RenderElementUMD::Prepare()
{
    Root = GetDataRoot();
    return Root != nullptr;
}

void TB8RenderElementUMD::BindRecordingHooks()
{
    Renderer->RecordPointsHook = [this](TQControlerRenderVectorBase&, void* object, int32_t width, int32_t n,
                                        const TPoint* points, uint8_t kind, int32_t tag) {
        RecordPoints(object, static_cast<uint8_t>(std::clamp(width, 0, 255)), n, points, kind, tag);
        return true;
    };
    Renderer->RecordTextHook = [this](TQControlerRenderVectorBase&, void* object, const std::string& text,
                                      const std::string& font, uint8_t style, double angle, int32_t height,
                                      const TRect& rect, uint8_t kind, int32_t tag) {
        RecordText(object, text, font, style, angle, static_cast<int16_t>(std::clamp(height, -32768, 32767)), rect,
                   kind, tag);
    };
}

bool TB8RenderElementUMD::Render(TQMOPaintStruc& ps)
{
    if (!Root)
        return false;
    Renderer = TQControlerRenderVectorBase::Instance();
    BindRecordingHooks();
    struct Release {
        TQControlerRenderVectorBase* r;
        ~Release()
        {
            r->SetCurrentObject(nullptr);
            r->RecordPointsHook = nullptr;
            r->RecordTextHook = nullptr;
        }
    } release{Renderer};
    const double scale = ShownScale(ps);
    bool drawn = false;
    auto drawTree = [&] {
        Renderer->BeginPaint(ps);
        for (TQCFastTraveler t(Root); !t.Done;) {
            if (auto* folder = dynamic_cast<TB8UserQMOFolder*>(t.Current)) {
                if (folder->GetShowSubitems() && InScaleBand(folder->GetStartShowScale(), folder->GetEndShowScale(), scale))
                    t.Next();
                else
                    t.NextSkipSubtree();
                continue;
            }
            if (auto* collection = dynamic_cast<TB8UserQMO*>(t.Current)) {
                const uint8_t* block = nullptr;
                if (collection->GetShow() &&
                    InScaleBand(collection->GetStartShowScale(), collection->GetEndShowScale(), scale) &&
                    collection->IntersectsRect(ps.WorldRect, ps.ViewProjection) &&
                    collection->GetMapDataIn(ps.ViewProjection, block) && block &&
                    WorldRectsIntersect(GetMapDataBlockBounds(block), ps.WorldRect)) {
                    ApplyCollectionStyle(ps, collection);
                    Renderer->SetCurrentObject(collection);
                    const auto* parent = dynamic_cast<const TB8UserQMOFolder*>(collection->GetParent());
                    const uint8_t method = parent ? GetEffectiveRenderMethod(parent) : uint8_t(drmNormal);
                    drawn = DrawBlock(ps, collection, block, method) || drawn;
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

void TB8RenderElementUMD::ApplyCollectionStyle(TQMOPaintStruc& ps, TQMOProxy* c)
{
    TQControlerRenderVectorBase* r = Renderer;
    r->FillColor = static_cast<TColor>(c->GetFillColor());
    r->FillStyle = static_cast<uint8_t>(std::min<uint16_t>(c->GetFillStyle(), 7));
    r->LineColor = static_cast<TColor>(c->GetLineColor());
    // Stored widths up to 6 draw one pixel wide, 9 and above four.
    r->LineWidth = std::clamp<int32_t>(int32_t(c->GetLineWidth()) - 5, 1, 4);
    r->LineStyle = static_cast<uint8_t>(std::min<uint16_t>(c->GetLineStyle(), 8));
    r->Opacity = c->GetOpacity();
    r->AntiAlias = c->GetAntialias();
    r->SetTextColor(static_cast<TColor>(c->GetTextColor()));
    r->SetFontName(c->GetTextFont());
    r->SetFontSize(c->GetTextSize());
    if (ps.TargetBitmap) {
        platform::TFont& font = ps.TargetBitmap->Canvas().Font;
        font.Name = c->GetTextFont();
        font.Size = c->GetTextSize();
        font.Color = platform::ColorToRGB(static_cast<TColor>(c->GetTextColor()));
        font.Bold = false;
        font.Italic = false;
    }
    r->FillTexture = nullptr;
    if (!c->GetFill()) {
        if (c->GetTextureIndex() == -2) {
            if (auto* user = dynamic_cast<TB8UserQMO*>(c))
                r->FillTexture = user->GetFillTextureBitmap(false).get();
        } else if (c->GetTextureIndex() >= 0) {
            if (TB8ControlerRenderData* data = RenderData())
                r->FillTexture = data->Textures.GetImage(c->GetTextureIndex());
        }
    }
}

bool TB8RenderElementUMD::DrawBlock(TQMOPaintStruc& ps, TB8UserQMO* collection, const uint8_t* block, uint8_t method)
{
    const size_t size = BlockSize(block);
    switch (method) {
    case drmTriangulateHoles: return DrawTriangulated(ps, block);
    case drmBufferedPolygonHoles: return DrawBuffered(ps, collection, block, false, false);
    case drmBufferedPosPolygonHoles: return DrawBuffered(ps, collection, block, false, true);
    case drmBufferedSeqPolygonHoles: return DrawBuffered(ps, collection, block, true, false);
    case drmBufferedSeqPosPolygonHoles: return DrawBuffered(ps, collection, block, true, true);
    case drmGhost:
        Renderer->FillColor = 0xC0C0C0;
        Renderer->LineColor = 0x808080;
        Renderer->Opacity = 128;
        return Renderer->DrawMapObjects(block, size, 0, 0);
    case drmNone: return false;
    default: return Renderer->DrawMapObjects(block, size, 0, 0);
    }
}

// ---- triangle strips ------------------------------------------------------------------

bool TB8RenderElementUMD::DrawTriangulated(TQMOPaintStruc& ps, const uint8_t* block)
{
    const size_t size = BlockSize(block);
    FreePolygon(HolePolygon);
    OuterCount = HoleCount = 0;
    const int32_t count = GetMapObjectCount(block);
    for (int32_t i = 1; i <= count; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        if (GetMapObjectEntryKind(entry) != mokPolygon || GetMapObjectDataLength(entry) <= 23 ||
            !WorldRectsIntersect(GetMapObjectBounds(entry), ps.WorldRect))
            continue;
        int32_t n = 0;
        const uint8_t* points = GetMapObjectPoints(block, i, n);
        std::vector<TQClipVertex> contour(static_cast<size_t>(n));
        std::vector<TPoint> pts(static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
            pts[k] = ReadBlockPoint(points, k);
            contour[k] = {double(pts[k].X), double(pts[k].Y)};
        }
        const bool hole = ShoelaceArea(pts.data(), n, false, 0.1) < 0;
        HolePolygon.AddContour(std::move(contour), hole);
        ++(hole ? HoleCount : OuterCount);
    }
    if (HoleCount == 0)
        return Renderer->DrawMapObjects(block, size, 0, 0);

    FreeTriangleStrips(HoleStrips);
    if (OuterCount > 0)
        PolygonToTriangleStrips(HolePolygon, HoleStrips);
    const int64_t triangles = TriangleStripsTriangleCount(HoleStrips);
    if (triangles > 0) {
        // One polygon object of three points per triangle; at most the
        // object count a block can hold per block of triangles.
        const int64_t objects = std::min<int64_t>(triangles, MaxMapObjectCount);
        const uint32_t needed = CalcMapDataBlockSize(static_cast<int32_t>(objects), static_cast<int32_t>(objects * 24));
        TriangleBlock.assign(std::max<uint32_t>(needed, 50000), 0);
        InitMapDataBlockForObjects(TriangleBlock.data(), kEmptyRect, static_cast<int32_t>(objects),
                                   static_cast<int32_t>(objects * 24), 0);
        uint8_t* data = GetMapDataArea(TriangleBlock.data());
        TRect all = kEmptyRect;
        int32_t index = 0;
        for (const TQClipVertexList& strip : HoleStrips.Strip)
            for (size_t k = 0; k + 2 < strip.Vertices.size() && index < objects; ++k) {
                TPoint tri[3];
                for (int j = 0; j < 3; ++j)
                    tri[j] = {static_cast<int32_t>(std::nearbyint(strip.Vertices[k + j].X)),
                              static_cast<int32_t>(std::nearbyint(strip.Vertices[k + j].Y))};
                const TRect bounds = PointsWorldBounds(tri, 3);
                ++index;
                InitMapObjectEntry(GetMapObjectEntry(TriangleBlock.data(), index), mokPolygon, bounds, 24,
                                   static_cast<uint32_t>((index - 1) * 24), 0);
                for (int j = 0; j < 3; ++j)
                    WriteBlockPoint(data + (index - 1) * 24, j, tri[j]);
                all = UnionWorldRects(all, bounds);
            }
        WriteBlockRect(TriangleBlock.data() + 8, all);
        TRendererState saved(Renderer);
        Renderer->RecordPointsHook = nullptr;
        Renderer->LineColor = Renderer->FillColor;
        Renderer->LineWidth = 1;
        // Smoothed edges would show the seams between the triangles.
        Renderer->AntiAlias = false;
        Renderer->DrawMapObjectsOfKinds(TriangleBlock.data(), GetMapDataBlockSize(TriangleBlock.data()),
                                        kPolygonKind);
    }
    {
        TRendererState saved(Renderer);
        Renderer->RecordPointsHook = nullptr;
        Renderer->FillStyle = kClearBrush;
        Renderer->FillTexture = nullptr;
        Renderer->DrawMapObjectsOfKinds(block, size, kPolygonKind);
    }
    // The collection's lines, points and texts.
    Renderer->DrawMapObjects(block, size, kPolygonKind, 0);
    return true;
}

// ---- the keyed buffer -------------------------------------------------------------------

void TB8RenderElementUMD::CollectPart(int32_t lineWidth, int32_t count, const TPoint* points)
{
    if (count < 3 || !points)
        return;
    TRect r = PointsWorldBounds(points, count); // Left, Top = max y, Right, Bottom = min y
    const int32_t grow = lineWidth / 2 + 1;
    const TRect grown{r.Left - grow, r.Bottom - grow, r.Right + grow, r.Top + grow}; // pixel rectangle, y down
    PartsBounds = AddRectToBounds(PartsBounds, grown);
    const size_t at = PartData.size();
    const int32_t partSize = 19 + 8 * count;
    PartOffsets.push_back(static_cast<int32_t>(at));
    PartData.resize(at + static_cast<size_t>(partSize));
    uint8_t* p = PartData.data() + at;
    WriteBlockInt32(p, partSize);
    WriteBlockInt32(p + 4, count);
    PutI16(p + 8, grown.Top);
    PutI16(p + 10, grown.Left);
    PutI16(p + 12, grown.Bottom);
    PutI16(p + 14, grown.Right);
    PutI16(p + 16, lineWidth);
    p[18] = PartKind & 1;
    for (int32_t i = 0; i < count; ++i)
        WriteBlockPoint(p + 19, i, points[i]);
}

void TB8RenderElementUMD::FillIntoBuffer(TQMOPaintStruc& ps, const uint8_t* block, std::vector<int32_t>& objects,
                                         uint8_t partKind)
{
    platform::TBitmap32* target = ps.TargetBitmap;
    platform::TCanvas* canvas = ps.TargetCanvas;
    TQRecordPointsHook hook = Renderer->RecordPointsHook;
    struct Restore {
        TB8RenderElementUMD* e;
        TQMOPaintStruc& ps;
        platform::TBitmap32* target;
        platform::TCanvas* canvas;
        TQRecordPointsHook& hook;
        ~Restore()
        {
            e->Renderer->SetTargetBitmap(target);
            ps.TargetBitmap = target;
            ps.TargetCanvas = canvas;
            e->Renderer->RecordPointsHook = hook;
        }
    } restore{this, ps, target, canvas, hook};
    Renderer->SetTargetBitmap(Buffer.get());
    ps.TargetBitmap = Buffer.get();
    ps.TargetCanvas = &Buffer->Canvas();
    Renderer->RecordPointsHook = [this](TQControlerRenderVectorBase&, void*, int32_t width, int32_t n,
                                        const TPoint* points, uint8_t, int32_t) {
        CollectPart(width, n, points);
        return true;
    };
    PartKind = partKind;
    PartsBounds = kInvalidRect;
    const size_t size = BlockSize(block);
    for (int32_t index : objects)
        Renderer->DrawMapObjects(block, size, static_cast<uint16_t>(~kPolygonKind), index);
    objects.clear();
    if (PartsBounds != kInvalidRect)
        DirtyRect = AddRectToBounds(DirtyRect, PartsBounds);
}

bool TB8RenderElementUMD::DrawBuffered(TQMOPaintStruc& ps, TB8UserQMO* collection, const uint8_t* block,
                                       bool sequential, bool flip)
{
    if (!ps.TargetBitmap)
        return false;
    const size_t size = BlockSize(block);
    bool result = false;
    const TColor fillColor = Renderer->FillColor;
    const uint8_t fillStyle = Renderer->FillStyle;
    const platform::TBitmap32* texture = Renderer->FillTexture;
    const uint8_t lineStyle = Renderer->LineStyle;
    const uint8_t opacity = Renderer->Opacity;
    if (!Buffer)
        Buffer = std::make_unique<platform::TBitmap32>();
    Buffer->SetSize(ps.TargetBitmap->Width(), ps.TargetBitmap->Height());
    DirtyRect = kInvalidRect;
    if (fillStyle != kClearBrush && opacity != 0) {
        PartOffsets.clear();
        PartData.clear();
        KeyColor = PickKeyColor(fillColor, texture);
        Buffer->Clear(KeyColor);
        {
            TRendererState saved(Renderer);
            Renderer->LineStyle = kClearPen;
            Renderer->Opacity = 255;
            Renderer->AntiAlias = false;
            PositiveBlock.clear();
            NegativeBlock.clear();
            auto fillOuter = [&] {
                Renderer->FillColor = fillColor;
                Renderer->FillStyle = fillStyle;
                Renderer->FillTexture = texture;
                FillIntoBuffer(ps, block, PositiveBlock, 0);
            };
            auto fillHoles = [&] {
                Renderer->FillColor = Color32ToWinColor(KeyColor);
                Renderer->FillStyle = 0;
                Renderer->FillTexture = nullptr;
                FillIntoBuffer(ps, block, NegativeBlock, 1);
            };
            const int32_t count = GetMapObjectCount(block);
            for (int32_t i = 1; i <= count; ++i) {
                const uint8_t* entry = GetMapObjectEntry(block, i);
                if (GetMapObjectEntryKind(entry) != mokPolygon ||
                    !WorldRectsIntersect(GetMapObjectBounds(entry), ps.WorldRect))
                    continue;
                double area = ObjectArea(block, i);
                if (flip)
                    area = -area;
                if (area > 0) {
                    PositiveBlock.push_back(i);
                    if (sequential)
                        fillOuter();
                } else if (area < 0) {
                    NegativeBlock.push_back(i);
                    if (sequential)
                        fillHoles();
                }
            }
            if (!PositiveBlock.empty() || !NegativeBlock.empty()) {
                fillOuter();
                fillHoles();
            }
        }
        GetRecorder().AddParts(lineStyle != kClearPen ? rkPartsOutlined : rkParts, Renderer->GetCurrentObject(),
                               static_cast<uint8_t>(std::clamp(Renderer->LineWidth, 0, 255)),
                               static_cast<int32_t>(PartData.size()), PartData.data(), PartOffsets.data(),
                               static_cast<int32_t>(PartOffsets.size()), DirtyRect);
    }
    const bool combined = DirtyRect != kInvalidRect;
    if (combined) {
        BufferOpacity = collection ? collection->GetOpacity() : opacity;
        const TRect r = DirtyRect;
        platform::DrawKeyedBlend32(*ps.TargetBitmap, *Buffer, {r.Left, r.Top, r.Right, r.Bottom}, KeyColor,
                                   BufferOpacity);
        result = true;
    }
    if (lineStyle != kClearPen) {
        TRendererState saved(Renderer);
        if (combined)
            Renderer->RecordPointsHook = nullptr; // the parts record stands for them
        Renderer->FillStyle = kClearBrush;
        Renderer->FillTexture = nullptr;
        Renderer->DrawMapObjectsOfKinds(block, size, kPolygonKind);
    }
    result = Renderer->DrawMapObjects(block, size, kPolygonKind, 0) || result;
    return result;
}
