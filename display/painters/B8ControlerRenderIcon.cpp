#include "display/painters/B8ControlerRenderIcon.h"

#include <algorithm>
#include <cmath>

#include "display/painters/QPaintText32.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/QBitMapImageGrid.h"
#include "display/render/QMapRenderTypes.h"
#include "display/render/QRenderRecorder.h"
#include "display/view/QMOBitmapHelpers.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/ImageList.h"
#include "platform/gfx/Text.h"

namespace {

TB8ControlerRenderIconBase*& B8ControlerRenderIconBaseInstance()
{
    static TB8ControlerRenderIconBase* instance = nullptr;
    return instance;
}

// Frees the instance at the end of the program.
struct B8ControlerRenderIconBaseFinalizer {
    ~B8ControlerRenderIconBaseFinalizer() { delete B8ControlerRenderIconBaseInstance(); }
} b8ControlerRenderIconBaseFinalizer;

constexpr TRect kInvalidRect{-1, -1, -1, -1};
constexpr TColor kRed = 255;

int32_t Half(int32_t v) { return v / 2; } // toward zero

int32_t Nearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The nearest user-icon folder above the item, or none.
const TB8UserIconFolder* IconFolderOf(const TQCItem* item)
{
    for (const TQCItem* p = item->GetParent(); p; p = p->GetParent())
        if (auto* f = dynamic_cast<const TB8UserIconFolder*>(p))
            return f;
    return nullptr;
}

// Scale ranges of collections include their start and exclude their end.
bool InScale(double start, double end, double scale) { return start <= scale && scale < end; }

} // namespace

// ---- draw list ----------------------------------------------------------------------

TB8IconDrawListItem& TB8IconDrawList::Add(TQMOIconProxy* object, int32_t iconNumber, const TRect& rect,
                                          const TRect& worldRect, const std::string& label, uint8_t displayType,
                                          int32_t objectIndex)
{
    auto item = std::make_unique<TB8IconDrawListItem>();
    item->Object = object;
    item->IconNumber = iconNumber;
    item->Rect = rect;
    item->WorldRect = worldRect;
    item->Label = label;
    item->DisplayType = displayType;
    item->ObjectIndex = objectIndex;
    Items.push_back(std::move(item));
    return *Items.back();
}

void TB8IconDrawList::SortByBottom()
{
    std::stable_sort(Items.begin(), Items.end(),
                     [](const auto& a, const auto& b) { return a->Rect.Bottom < b->Rect.Bottom; });
}

// ---- base ---------------------------------------------------------------------------

TB8ControlerRenderIconBase* TB8ControlerRenderIconBase::AccessInstance(int request, CreateFn create)
{
    return AccessInstanceWith(B8ControlerRenderIconBaseInstance(), request, [create] { return create ? create() : New(); });
}

TB8ControlerRenderIconBase::~TB8ControlerRenderIconBase()
{
    if (B8ControlerRenderIconBaseInstance() == this)
        B8ControlerRenderIconBaseInstance() = nullptr;
}

void TB8ControlerRenderIconBase::GetIconRect(const TQMOPaintStruc&, uint8_t, const TRect&, int32_t, int32_t,
                                             TRect& rect)
{
    rect = kInvalidRect;
}

void TB8ControlerRenderIconBase::GetIconRectForType(const TQMOPaintStruc&, const TRect&, uint8_t, TRect& rect)
{
    rect = kInvalidRect;
}

// ---- the renderer ----------------------------------------------------------------------

TB8ControlerRenderIcon::TB8ControlerRenderIcon() : BoxColor(platform::clBtnFace)
{
    LinePainter.Width = 1.0;
    LinePainter.Style = 0;
}

TB8ControlerRenderIcon::~TB8ControlerRenderIcon() = default;

void TB8ControlerRenderIcon::SetImageSet(TQBitMapImageGrid* imageSet)
{
    ImageSet = imageSet;
    if (imageSet) {
        IconWidth = imageSet->GetCellWidth();
        IconHeight = imageSet->GetCellHeight();
        MaxSize = std::max(IconWidth, IconHeight);
    }
}

void TB8ControlerRenderIcon::ApplySettings(TQBitMapImageGrid* imageSet, int32_t minSize, int32_t maxSize,
                                           uint8_t opacity, bool antiAlias, int32_t iconWidth, int32_t iconHeight)
{
    ImageSet = imageSet;
    IconWidth = imageSet ? imageSet->GetCellWidth() : iconWidth;
    IconHeight = imageSet ? imageSet->GetCellHeight() : iconHeight;
    MinSize = minSize;
    MaxSize = maxSize;
    Opacity = opacity;
    LinePainter.AntiAlias = antiAlias;
    LinePainter.Opacity = opacity / 255.0;
}

void TB8ControlerRenderIcon::GetIconRect(const TQMOPaintStruc& ps, uint8_t displayType, const TRect& worldRect,
                                         int32_t width, int32_t height, TRect& rect)
{
    switch (displayType) {
    case irtZoomedSquare:
    case irtZoomedIconSquare:
    case irtZoomedSquareBtn:
    case irtZoomedIconSquareBtn:
        rect = WorldRectToPixelRectSized(ps.PixelRect, {ps.WorldRect.Left, ps.WorldRect.Top}, worldRect, MinSize, true,
                                         height, width, ps.Scale);
        break;
    default: {
        const TPoint c = WorldToPixel(WorldRectCenter(worldRect), ps.PixelRect, ps.WorldRect, ps.Scale);
        rect.Left = c.X - Half(width);
        rect.Top = c.Y - Half(height);
        rect.Right = rect.Left + width;
        rect.Bottom = rect.Top + height;
        break;
    }
    }
    if (MaxSize > 0) {
        if (rect.Right - rect.Left > MaxSize) {
            const int32_t cx = rect.Left + Nearest((rect.Right - rect.Left) / 2.0);
            rect.Left = cx - Half(MaxSize);
            rect.Right = rect.Left + MaxSize;
        }
        if (rect.Bottom - rect.Top > MaxSize) {
            const int32_t cy = rect.Top + Nearest((rect.Bottom - rect.Top) / 2.0);
            rect.Top = cy - Half(MaxSize);
            rect.Bottom = rect.Top + MaxSize;
        }
    }
    if (displayType == irtIconPin || displayType == irtPinAndShadow) {
        // The icon's bottom centre stands on the point.
        const int32_t up = Half(rect.Bottom - rect.Top);
        rect.Top -= up;
        rect.Bottom -= up;
    }
}

void TB8ControlerRenderIcon::GetIconRectForType(const TQMOPaintStruc& ps, const TRect& worldRect,
                                                uint8_t displayType, TRect& rect)
{
    int32_t w = IconWidth, h = IconHeight;
    if (displayType == irtPinAndShadow) {
        w = SymbolList ? SymbolList->Width() : 32;
        h = SymbolList ? SymbolList->Height() : 32;
    }
    GetIconRect(ps, displayType, worldRect, w, h, rect);
}

void TB8ControlerRenderIcon::DrawFrame(platform::TBitmap32& bitmap, const TRect& rect, TColor color)
{
    Corners[0] = {rect.Left, rect.Top};
    Corners[1] = {rect.Right, rect.Top};
    Corners[2] = {rect.Right, rect.Bottom};
    Corners[3] = {rect.Left, rect.Bottom};
    LinePainter.Width = 1.0;
    LinePainter.Style = 0;
    LinePainter.SetColor(color);
    LinePainter.Polyline(Corners, 4, true, bitmap);
}

void TB8ControlerRenderIcon::DrawImage(platform::TBitmap32& bitmap, const TRect& rect, int32_t index)
{
    if (!ImageSet || index < 0 || index >= ImageSet->GetCount()) {
        DrawFrame(bitmap, rect, kRed);
        return;
    }
    ImageSet->DrawStretched(bitmap, rect, Opacity, index);
}

void TB8ControlerRenderIcon::DrawShadow(platform::TBitmap32& bitmap, const TRect& r)
{
    const platform::TColor32 shadow = 0x33000000;
    FillRectPolygon32(bitmap, {r.Right, r.Top + 4, r.Right + 3, r.Bottom + 4}, shadow);
    FillRectPolygon32(bitmap, {r.Left + 3, r.Bottom - 1, r.Right, r.Bottom + 4}, shadow);
}

void TB8ControlerRenderIcon::DrawLabel(TQMOPaintStruc& ps, const TRect& rect, const std::string& label,
                                       uint8_t displayType, const TB8IconRecord& record)
{
    platform::TBitmap32& bitmap = *ps.TargetBitmap;
    platform::TCanvas& canvas = bitmap.Canvas();
    if (UseLabelFont) {
        canvas.Font.Name = "Arial";
        canvas.Font.Size = 8;
        canvas.Font.Bold = true;
        canvas.Font.Italic = false;
    }
    const int32_t width = platform::CanvasTextWidth(canvas, label);
    const int32_t height = platform::CanvasTextHeight(canvas, label);
    const int32_t x = rect.Left + Half(rect.Right - rect.Left) - Half(width);
    const int32_t y = rect.Bottom + 2;
    TQPaintText32 painter;
    TRect drawn;
    if (displayType == irtZoomedSquareBtn || displayType == irtZoomedIconSquareBtn)
        painter.DrawBlendedText(bitmap, label, drawn, &canvas.Font, false, 0x55000000, y + 1, x + 1, ps.PixelRect);
    canvas.Font.Color = platform::ColorToRGB(record.LabelColor);
    const platform::TBrushStyle brush = canvas.Brush.Style;
    canvas.Brush.Style = platform::bsClear;
    platform::CanvasTextOut(canvas, x, y, label);
    canvas.Brush.Style = brush;
    if (TextHook)
        TextHook(*this, record.Object, label, canvas.Font.Name, TextStyleFlags(false, true, false), 0.0, height,
                 TRect{x, y, x + width, y + height}, rkTextBitmapAA, record.Tag);
}

bool TB8ControlerRenderIcon::DrawIcon(TQMOPaintStruc& ps, const TRect& worldRect, int32_t iconNumber,
                                      const std::string& label, TB8IconRecord& record)
{
    if (!ps.TargetBitmap)
        return false;
    platform::TBitmap32& bitmap = *ps.TargetBitmap;
    TRect rect;
    if (DisplayType == irtZoomedIconSquareBtn)
        GetIconRect(ps, irtZoomedIconSquareBtn, worldRect, IconWidth + 4, IconHeight + 4, rect);
    else
        GetIconRectForType(ps, worldRect, DisplayType, rect);
    record.Rect = rect;
    if (!RectsOverlap(rect, ps.PixelRect, false))
        return false;
    bool deferred = false;
    if ((record.ShowIcon || record.ShowFrame) && iconNumber > 0) {
        record.DrawnType = DisplayType;
        const int32_t index = iconNumber - 1;
        switch (DisplayType) {
        case irtZoomedSquare: DrawFrame(bitmap, rect, record.FrameColor); break;
        case irtZoomedIconSquare:
            if (record.ShowIcon)
                DrawImage(bitmap, rect, index);
            DrawFrame(bitmap, rect, record.FrameColor);
            break;
        case irtSimpleIcon:
        case irtIconPin:
            if (record.ShowIcon)
                DrawImage(bitmap, rect, index);
            else if (record.ShowFrame)
                DrawFrame(bitmap, rect, record.FrameColor);
            break;
        case irtZoomedSquareBtn:
            DrawShadow(bitmap, rect);
            platform::DrawFilledBevelRect(bitmap.Canvas(), rect, BoxColor, true, true);
            break;
        case irtZoomedIconSquareBtn:
            DrawShadow(bitmap, rect);
            if (record.ShowIcon && rect.Right - rect.Left > 4 && rect.Bottom - rect.Top > 3)
                DrawImage(bitmap, {rect.Left + 2, rect.Top + 2, rect.Right - 2, rect.Bottom - 2}, index);
            platform::DrawBevelFrame(bitmap.Canvas(), rect, true, true);
            break;
        case irtPinAndShadow:
            if (SymbolList && index < SymbolList->Count()) {
                if (record.Defer && record.DrawList) {
                    record.DrawList->Add(record.Object, iconNumber, rect, worldRect, label, DisplayType, record.Tag);
                    deferred = true;
                } else {
                    if (SymbolBaseList && SymbolBaseList->Count() > 0)
                        SymbolBaseList->Draw(bitmap, rect.Left, rect.Top, 0);
                    SymbolList->Draw(bitmap, rect.Left, rect.Top, index);
                }
            }
            break;
        default: DrawFrame(bitmap, rect, record.FrameColor); break;
        }
    }
    if (deferred)
        return false;
    if (IconDrawnHook)
        IconDrawnHook(*this, record);
    if (record.ShowLabel && !TrimBlanks(label).empty()) {
        int32_t width = rect.Right - rect.Left;
        if (DisplayType == irtPinAndShadow) {
            TRect square;
            GetIconRectForType(ps, worldRect, irtZoomedIconSquare, square);
            width = square.Right - square.Left;
        }
        if (width > MinSize)
            DrawLabel(ps, rect, label, DisplayType, record);
    }
    return true;
}

std::string TB8ControlerRenderIcon::LabelFor(const uint8_t* block, int32_t index, const TRect& worldRect)
{
    switch (LabelSource) {
    case iltLayerName: return LabelText;
    case iltIconPosition: {
        // The concrete projection controller formats coordinates.
        auto* c = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0));
        return c ? c->FormatCoordinate(WorldRectCenter(worldRect)) : std::string();
    }
    case iltIconText: return GetMapObjectText(block, index);
    default: return std::string();
    }
}

bool TB8ControlerRenderIcon::DrawIconObjects(TQMOPaintStruc& ps, const uint8_t* block, TB8IconRecord& record)
{
    if (!block)
        return false;
    const int32_t count = GetMapObjectCount(block);
    const int32_t first = std::max<int32_t>(record.First, 1);
    const int64_t last = std::min<int64_t>(count, int64_t(first) + record.Count - 1);
    bool drawn = false;
    for (int32_t i = first; i <= last; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        if (GetMapObjectEntryKind(entry) != mokTextPoint)
            continue;
        const int32_t icon = GetMapObjectIconNumber(entry);
        if (icon == 0)
            continue;
        const TRect world = count == 1 ? GetMapDataBlockBounds(block) : GetMapObjectBounds(entry);
        const std::string label = record.ShowLabel ? LabelFor(block, i, world) : std::string();
        record.Tag = i;
        drawn = DrawIcon(ps, world, icon, label, record) || drawn;
    }
    return drawn;
}

bool TB8ControlerRenderIcon::DrawCollection(TQMOPaintStruc& ps, TQMOIconProxy* collection,
                                            TQBitMapImageGrid* imageSet)
{
    if (!collection->GetShow() || !collection->GetBlock())
        return false;
    if (!InScale(collection->GetStartShowScale(), collection->GetEndShowScale(), ps.Scale) ||
        !collection->IntersectsRect(ps.WorldRect, ps.ViewProjection))
        return false;
    IconRecord.FrameColor = static_cast<TColor>(collection->GetLineColor());
    IconRecord.LabelColor = static_cast<TColor>(collection->GetLineColor());
    IconRecord.Object = collection;
    TQBitMapImageGrid* saved = ImageSet;
    if (imageSet)
        ImageSet = imageSet;
    struct Restore {
        TQBitMapImageGrid*& field;
        TQBitMapImageGrid* value;
        ~Restore() { field = value; }
    } restore{ImageSet, saved};
    const uint8_t* block = nullptr;
    if (!collection->GetMapDataIn(ps.ViewProjection, block) || !block)
        return false;
    return DrawIconObjects(ps, block, IconRecord);
}

int32_t TB8ControlerRenderIcon::DrawIconTree(TQMOPaintStruc& ps, TQCItem* root, TQBitMapImageGrid* imageSet,
                                             int32_t minSize, int32_t maxSize, uint8_t opacity, bool antiAlias,
                                             int32_t iconWidth, int32_t iconHeight, TB8IconDrawList* list)
{
    if (opacity == 0 || !root)
        return 0;
    ApplySettings(imageSet, minSize, maxSize, opacity, antiAlias, iconWidth, iconHeight);
    IconRecord.Defer = list != nullptr;
    IconRecord.DrawList = list;
    struct Reset {
        TB8IconRecord& record;
        ~Reset() { record.DrawList = nullptr; }
    } reset{IconRecord};
    int32_t drawn = 0;
    try {
        for (TQCFastTraveler t(root); !t.Done;) {
            if (auto* folder = dynamic_cast<TB8UserIconFolder*>(t.Current)) {
                if (folder->GetShowSubitems())
                    t.Next();
                else
                    t.NextSkipSubtree();
            } else if (auto* collection = dynamic_cast<TQMOIconProxy*>(t.Current)) {
                if (!FixedDisplayType) {
                    // The render method of the folder the collection lies in.
                    const TB8UserIconFolder* f = IconFolderOf(collection);
                    const uint8_t method = f ? GetEffectiveIconRenderMethod(f) : uint8_t(ifrtDefault);
                    DisplayType = method == ifrtZoomedIconSquare ? uint8_t(irtZoomedIconSquare)
                                  : method == ifrtPinAndShadow   ? uint8_t(irtPinAndShadow)
                                                                 : collection->GetIconsType();
                }
                if (!FixedLabelSource)
                    LabelSource = collection->GetIconLabelType();
                if (LabelSource == iltLayerName)
                    LabelText = collection->GetDisplayName();
                TQBitMapImageGrid* sheet = ImageSet;
                if (collection->GetIconsLibraryIndex() > 0)
                    sheet = TB8ControlerRenderData::Instance()->GetIconSheet(collection->GetIconsLibraryIndex());
                if (DrawCollection(ps, collection, sheet))
                    ++drawn;
                if (collection->GetShow())
                    t.Next();
                else
                    t.NextSkipSubtree();
            } else if (auto* shapes = dynamic_cast<TB8UserQMOFolder*>(t.Current)) {
                if (shapes->GetShowSubitems())
                    t.Next();
                else
                    t.NextSkipSubtree();
            } else {
                t.Next();
            }
        }
    } catch (const std::exception&) {
        return 0;
    }
    return drawn;
}

int32_t TB8ControlerRenderIcon::DrawIconList(TQMOPaintStruc& ps, TB8IconDrawList* list, TQBitMapImageGrid* imageSet,
                                             int32_t minSize, int32_t maxSize, uint8_t opacity, bool antiAlias,
                                             int32_t iconWidth, int32_t iconHeight)
{
    if (opacity == 0 || !list || list->Count() == 0)
        return 0;
    ApplySettings(imageSet, minSize, maxSize, opacity, antiAlias, iconWidth, iconHeight);
    IconRecord.Defer = false;
    IconRecord.DrawList = nullptr;
    int32_t drawn = 0;
    for (int32_t i = 0; i < list->Count(); ++i) {
        TB8IconDrawListItem& item = list->Item(i);
        if (!item.Object || !WorldRectsIntersect(item.WorldRect, ps.WorldRect))
            continue;
        if (!FixedDisplayType)
            DisplayType = item.DisplayType;
        if (!FixedLabelSource) {
            LabelSource = item.Object->GetIconLabelType();
            if (LabelSource == iltLayerName)
                LabelText = item.Object->GetDisplayName();
        }
        IconRecord.FrameColor = static_cast<TColor>(item.Object->GetLineColor());
        IconRecord.LabelColor = static_cast<TColor>(item.Object->GetLineColor());
        IconRecord.Object = item.Object;
        // The object's index, as a symbol drawn at once reports it.
        IconRecord.Tag = item.ObjectIndex;
        if (DrawIcon(ps, item.WorldRect, item.IconNumber, item.Label, IconRecord))
            ++drawn;
    }
    return drawn;
}

bool TB8ControlerRenderIcon::DrawSingleIcon(TQMOPaintStruc& ps, const TRect& worldRect, TQBitMapImageGrid* imageSet,
                                            int32_t index, uint8_t displayType, uint8_t opacity)
{
    if (!WorldRectsIntersect(worldRect, ps.WorldRect))
        return false;
    if (!ps.TargetBitmap)
        return true;
    TRect rect;
    GetIconRect(ps, displayType, worldRect, imageSet ? imageSet->GetCellWidth() : 32,
                imageSet ? imageSet->GetCellHeight() : 32, rect);
    if (!imageSet || index < 0 || index >= imageSet->GetCount())
        DrawFrame(*ps.TargetBitmap, rect, kRed);
    else
        imageSet->DrawStretched(*ps.TargetBitmap, rect, opacity, index);
    return true;
}
