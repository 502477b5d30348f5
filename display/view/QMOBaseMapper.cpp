#include "display/view/QMOBaseMapper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include <QImage>
#include <QWidget>

#include "display/render/QRenderSurface.h"
#include "display/render/QTextCache.h"
#include "display/view/QInteractorManager.h"
#include "display/view/QMOBitmapHelpers.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Pixels32.h"

namespace {

// The map view's background without a renderer: opaque, blue 127.
constexpr platform::TColor32 kNoRendererColor = 0xFF00007F;

// One axis of a move: the edges move by D unless that would carry one past
// the 32-bit range; then they stop at the range's edge, the size kept.
void MoveSpan(int32_t& low, int32_t& high, int64_t d) {
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    const int64_t lo = std::min<int64_t>(low, high), hi = std::max<int64_t>(low, high);
    d = std::clamp(d, kMin - lo, kMax - hi);
    low = static_cast<int32_t>(low + d);
    high = static_cast<int32_t>(high + d);
}

// The overlay starts as a copy of the rendered buffer; same-sized bitmaps
// are copied in place, without a new allocation.
void CopyBitmap(const platform::TBitmap32& from, platform::TBitmap32& to) {
    const QImage& src = from.Image();
    QImage& dst = to.Image();
    if (dst.size() != src.size() || dst.format() != src.format() || dst.bytesPerLine() != src.bytesPerLine()) {
        dst = src.copy();
        return;
    }
    std::memcpy(dst.bits(), src.constBits(), static_cast<size_t>(src.sizeInBytes()));
}

} // namespace

TRect MoveWorldRectBy(const TRect& r, int64_t dx, int64_t dy) {
    TRect o = r;
    MoveSpan(o.Left, o.Right, dx);
    MoveSpan(o.Bottom, o.Top, dy);
    return o;
}

TQMOBaseMapper::TQMOBaseMapper(QWidget* parent) : platform::TPaintBox32(parent) {
    // The render surfaces ask their views to repaint through this.
    static const bool invalidatorInstalled = [] {
        TQRenderSurfaceBase::SetViewInvalidator([](TQMOBaseMapper* view) { view->Invalidate(); });
        return true;
    }();
    (void)invalidatorInstalled;
    platform::TBitmap32& buffer = Buffer();
    InitMapObjectPaintStruct(RenderContext, &buffer.Canvas(), kEmptyRect, kEmptyRect, 1.0, true, &buffer);
    RenderContext.WrapHalfWidth = -1; // the view stays in one piece
    MapTransform.Initialised = 1;
    RenderContext.ViewInterfaces = std::make_shared<std::vector<std::shared_ptr<void>>>();
    RenderContext.ViewStrings = &ViewStrings;
    TextCache = std::make_unique<TQTextCache>();
    ResetTextCache(*TextCache);
}

TQMOBaseMapper::~TQMOBaseMapper() {
    // A renderer still attached must not keep a view that is gone.
    if (Renderer) Renderer->RemoveView(this);
    ReleaseTextCache();
    RenderContext.ViewStrings = nullptr;
    RenderContext.PointBuffer = nullptr;
}

IQInteractionManager* TQMOBaseMapper::GetInteractorManager() {
    if (!InteractorManager) InteractorManager = CreateInteractorManager();
    return InteractorManager.get();
}

std::shared_ptr<IQInteractionManager> TQMOBaseMapper::CreateInteractorManager() {
    return std::make_shared<TQInteractorManager>();
}

void TQMOBaseMapper::ViewChanged() {
    if (OnViewChanged) OnViewChanged(this);
}

void TQMOBaseMapper::GetPointBuffer(TPoint*& buffer, uint16_t& count) {
    if (!PointBuffer) PointBuffer = std::make_unique<TPoint[]>(kPointBufferCount);
    buffer = PointBuffer.get();
    count = kPointBufferCount;
}

void TQMOBaseMapper::SetQuickDraw(bool value) {
    if (GetQuickDraw() == value) return;
    RenderContext.FullPass = value ? 0 : 1;
    QuickDrawChanged();
}

void TQMOBaseMapper::FitViewRect(const TRect& rect, bool keepHeight, TRect& fitted) {
    ::FitViewRect(rect, RenderContext.PixelRect, LimitRect, keepHeight, MinWorldWidth, MaxWorldWidth, fitted,
                  RenderContext.Scale);
}

void TQMOBaseMapper::SetViewRect(const TRect& rect, bool invalidate, bool notifyAfter) {
    if (rect == kEmptyRect) return;
    BeforeViewChange();
    TRect fitted;
    FitViewRect(rect, true, fitted);
    RenderContext.WorldRect = fitted;
    if (notifyAfter) AfterViewChange(invalidate);
    if (invalidate) Invalidate();
    ViewChanged();
}

void TQMOBaseMapper::CenterOn(TPoint point, bool skipInvalid) {
    if (skipInvalid && point == kEmptyPoint) return;
    const TRect view = GetViewRect();
    const TPoint c = WorldRectCenter(view);
    if (point == c) return;
    SetViewRect(MoveWorldRectBy(view, int64_t(point.X) - c.X, int64_t(point.Y) - c.Y), true, true);
}

void TQMOBaseMapper::PixelToWorldPoint(TPoint point, TPoint& worldPoint) const {
    worldPoint = PixelToWorld(point, RenderContext.PixelRect, RenderContext.WorldRect, RenderContext.Scale);
}

void TQMOBaseMapper::WorldToPixelPoint(TPoint worldPoint, TPoint& point) const {
    point = WorldToPixel(worldPoint, RenderContext.PixelRect, RenderContext.WorldRect, RenderContext.Scale);
}

void TQMOBaseMapper::InvalidateOverlay() {
    const bool valid = BufferValid();
    Invalidate();
    SetBufferValid(valid);
    OverlayValid = false;
}

void TQMOBaseMapper::SetRenderer(TQMOAbsMapRenderer* renderer) {
    if (renderer == Renderer) return;
    if (Renderer) Renderer->RemoveView(this);
    Renderer = renderer;
    if (Renderer) Renderer->AddView(this);
}

void TQMOBaseMapper::AttachRenderer(TQMOAbsMapRenderer* renderer, TQMOAbsMapSelectManager* selectManager) {
    SetRenderer(renderer);
    SelectManager = selectManager;
}

void TQMOBaseMapper::DetachRenderer() {
    SetRenderer(nullptr);
    SelectManager = nullptr;
    ReleaseTextCache();
}

void TQMOBaseMapper::ReleaseTextCache() {
    if (TextCacheBuilt && TextCache) FreeTextCache(*TextCache);
    RenderContext.TextCache = nullptr;
    // A renderer attached later finds the cache rebuilt at the next preparation.
    TextCacheBuilt = false;
}

void TQMOBaseMapper::PrepareRenderContext(platform::TBitmap32& target) {
    TQMOPaintStruc& ps = RenderContext;
    if (!TextCacheBuilt) {
        GetPointBuffer(ps.PointBuffer, ps.PointBufferCapacity);
        // Labels take their fonts from here: Verdana 5 to 19 points, bold
        // above 7, turned in steps of 5 degrees. Building frees what an
        // earlier build made.
        platform::TCanvas& canvas = Buffer().Canvas();
        canvas.Font.Name = "Verdana";
        canvas.Font.Size = 12;
        canvas.Font.Bold = true;
        canvas.Font.Color = clBlack;
        BuildTextCache(*TextCache, 5, 1, 7, canvas, 5, 15);
        ps.TextCache = TextCache.get();
        TextCacheBuilt = true;
    }
    ps.TargetBitmap = &target;
    ps.TargetCanvas = &target.Canvas();
    ViewStrings.clear();
    ps.PaintOptions = MapTransform.PaintOptions;
    ps.PaintValue = 1;
    ps.PaintLevel = 5;
    ps.Flags8[1] = 0;
    ps.Flags8[2] = 0;
}

void TQMOBaseMapper::DoPaintBuffer() {
    platform::TBitmap32& buffer = Buffer();
    if (!Renderer) {
        buffer.Clear(kNoRendererColor);
    } else {
        TQMOPaintStruc& ps = RenderContext;
        PrepareRenderContext(buffer);
        PrepareSubViews(ps);
        const bool fullPass = ps.FullPass != 0;
        BeforeRender(this, fullPass);
        try {
            for (int32_t i = 0; i < ps.SubViewCount; ++i) {
                ps.PixelRect = ps.SubViews[i].PixelRect;
                ps.WorldRect = ps.SubViews[i].WorldRect;
                Renderer->Render(ps, i == 0);
            }
            // No line marks the split: the sub-views meet at the wrap line's
            // pixel column, and a mark there reads as a seam through the sea.
            AfterRender(this, fullPass);
        } catch (...) {
            ps.PixelRect = ps.SavedPixelRect;
            ps.WorldRect = ps.SavedWorldRect;
            throw;
        }
        ps.PixelRect = ps.SavedPixelRect;
        ps.WorldRect = ps.SavedWorldRect;
    }
    TPaintBox32::DoPaintBuffer();
}

void TQMOBaseMapper::Paint() {
    const bool fullPass = RenderContext.FullPass != 0;
    BeforePaint(this, fullPass);
    Painting = true;
    try {
        platform::TBitmap32* source = &Buffer(); // sized to the client first
        if (!BufferValid()) {
            DoPaintBuffer();
            OverlayValid = false;
        }
        if (HasOverlay(GetViewRect())) {
            if (!OverlayValid) {
                if (!OverlayBitmap) OverlayBitmap = std::make_unique<platform::TBitmap32>();
                CopyBitmap(*source, *OverlayBitmap);
                PrepareRenderContext(*OverlayBitmap);
                if (Renderer) PaintOverlay(Renderer->GetDrawnElements(), Renderer->GetDrawnCount());
                else PaintOverlay(nullptr, 0);
            }
            if (OverlayValid) source = OverlayBitmap.get();
        }
        if (!CanvasMarks.empty()) {
            if (!MarkedBitmap) MarkedBitmap = std::make_unique<platform::TBitmap32>();
            CopyBitmap(*source, *MarkedBitmap);
            for (const auto& mark : CanvasMarks) mark.second(*MarkedBitmap);
            source = MarkedBitmap.get();
        }
        source->Lock();
        CopyToControl(*source, ClientRect());
        source->Unlock();
        DoPaintGDIOverlay();
        AfterPaint(this, fullPass);
    } catch (...) {
        Painting = false;
        throw;
    }
    Painting = false;
}

void TQMOBaseMapper::SetCanvasMark(const void* owner, TCanvasMark draw) {
    auto it = std::find_if(CanvasMarks.begin(), CanvasMarks.end(), [owner](const auto& m) { return m.first == owner; });
    if (it != CanvasMarks.end()) it->second = std::move(draw);
    else CanvasMarks.emplace_back(owner, std::move(draw));
    if (QWidget* w = Widget()) w->update();
}

void TQMOBaseMapper::ClearCanvasMark(const void* owner) {
    const auto it = std::remove_if(CanvasMarks.begin(), CanvasMarks.end(), [owner](const auto& m) { return m.first == owner; });
    if (it == CanvasMarks.end()) return;
    CanvasMarks.erase(it, CanvasMarks.end());
    if (CanvasMarks.empty()) MarkedBitmap.reset();
    if (QWidget* w = Widget()) w->update();
}

bool TQMOBaseMapper::HasCanvasMark(const void* owner) const {
    return std::any_of(CanvasMarks.begin(), CanvasMarks.end(), [owner](const auto& m) { return m.first == owner; });
}

void TQMOBaseMapper::DoPaintGDIOverlay() {
    if (Renderer) Renderer->PaintOnCanvas(RenderContext);
    TPaintBox32::DoPaintGDIOverlay();
}

void TQMOBaseMapper::Resize() {
    TPaintBox32::Resize();
    if (UseClientRect) RenderContext.PixelRect = ClientRect();
    SetViewRect(GetViewRect(), false, true);
}

void TQMOBaseMapper::MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) {
    GetInteractorManager()->MouseDown(this, button, shift, x, y);
    TPaintBox32::MouseDown(button, shift, x, y);
}

void TQMOBaseMapper::MouseMove(platform::TShiftState shift, int x, int y) {
    GetInteractorManager()->MouseMove(this, shift, x, y);
    TPaintBox32::MouseMove(shift, x, y);
}

void TQMOBaseMapper::MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) {
    GetInteractorManager()->MouseUp(this, button, shift, x, y);
    TPaintBox32::MouseUp(button, shift, x, y);
}

void TQMOBaseMapper::DblClick() {
    GetInteractorManager()->DblClick(this);
    TPaintBox32::DblClick();
}

void TQMOBaseMapper::MouseLeave() {
    GetInteractorManager()->MouseLeave(this);
    TPaintBox32::MouseLeave();
}

bool TQMOBaseMapper::DoMouseWheelUp(platform::TShiftState shift, TPoint mousePos) {
    bool handled = false;
    GetInteractorManager()->MouseWheelUp(this, shift, mousePos, handled);
    if (!handled) handled = TPaintBox32::DoMouseWheelUp(shift, mousePos);
    return handled;
}

bool TQMOBaseMapper::DoMouseWheelDown(platform::TShiftState shift, TPoint mousePos) {
    bool handled = false;
    GetInteractorManager()->MouseWheelDown(this, shift, mousePos, handled);
    if (!handled) handled = TPaintBox32::DoMouseWheelDown(shift, mousePos);
    return handled;
}
