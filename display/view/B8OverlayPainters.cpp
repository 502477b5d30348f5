#include "display/view/B8OverlayPainters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/B8ControlerRenderRouteBearing.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8OverlaySettings.h"
#include "display/render/QBitMapImageGrid.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ControlerRuler.h"
#include "foundation/base/QGeom.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/QMapGrids.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Furniture32.h"
#include "platform/gfx/ImageList.h"
#include "platform/gfx/Pixels32.h"
#include "platform/gfx/Text.h"

using platform::TBitmap32;
using platform::TCanvas;
using platform::TColor32;

namespace {

int32_t Round(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

TColor32 Alpha(TColor c, uint8_t a) { return (platform::Color32(c) & 0x00FFFFFFu) | (uint32_t(a) << 24); }

bool PixelRectsMeet(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

TRect Clamp(const TRect& r, const TRect& v) {
    return {std::max(r.Left, v.Left), std::max(r.Top, v.Top), std::min(r.Right, v.Right), std::min(r.Bottom, v.Bottom)};
}

void SetFont(TCanvas& c, int size, TColor color, bool bold) {
    c.Font.Name = "Arial";
    c.Font.Size = size;
    c.Font.Color = color;
    c.Font.Bold = bold;
    c.Font.Italic = false;
    c.Brush.Style = platform::bsClear;
}

void PlainLine(TBitmap32& b, TPoint p, TPoint q, TColor color) {
    platform::LinePlain32(b, p.X, p.Y, q.X, q.Y, platform::Color32(color), false);
}

void SheetCell(TQMOPaintStruc& ps, TQMapGridCell* cell) {
    if (!cell->GetShow()) return;
    const TRect own = cell->GetBounds(false);
    const TRect& view = ps.PixelRect;
    if (own != kEmptyRect && WorldRectsIntersect(own, ps.WorldRect)) {
        const TRect full = OverlayWorldRectToPixels(ps, own);
        const TRect r = Clamp(full, view);
        const TColor color = static_cast<TColor>(cell->GetLineColor() & 0xFFFFFF);
        TBitmap32& b = *ps.TargetBitmap;
        if (full.Left > view.Left) PlainLine(b, {full.Left, r.Top}, {full.Left, r.Bottom}, color);
        if (full.Right < view.Right) PlainLine(b, {full.Right, r.Top}, {full.Right, r.Bottom}, color);
        if (full.Top > view.Top) PlainLine(b, {r.Left, full.Top}, {r.Right, full.Top}, color);
        if (full.Bottom < view.Bottom) PlainLine(b, {r.Left, full.Bottom}, {r.Right, full.Bottom}, color);
        const std::string& caption = cell->GetCellTitle();
        if (!caption.empty()) {
            TCanvas& c = b.Canvas();
            SetFont(c, cell->GetCellFontSize(), color, false);
            const int tw = platform::CanvasTextWidth(c, caption), th = platform::CanvasTextHeight(c, caption);
            const int w = r.Right - r.Left, h = r.Bottom - r.Top;
            if (w / 2 >= tw && h / 2 >= th)
                platform::CanvasTextOut(c, r.Left + (w - tw) / 2, r.Top + (h - th) / 2, caption);
        }
    }
    if (!cell->GetShowSubitems()) return;
    for (int i = 0; i < cell->GetChildCount(); ++i)
        if (auto* child = dynamic_cast<TQMapGridCell*>(cell->GetChild(i))) SheetCell(ps, child);
}

void MarkerWalk(TQMOPaintStruc& ps, TQC* node, const platform::TImageList& images) {
    for (int i = 0; i < node->GetChildCount(); ++i) {
        TQCItem* child = node->GetChild(i);
        if (auto* folder = dynamic_cast<TB8MapMarkerFolder*>(child)) {
            if (folder->GetShowMarkers()) MarkerWalk(ps, folder, images);
            continue;
        }
        auto* marker = dynamic_cast<TB8MapMarker*>(child);
        if (!marker) {
            if (auto* container = dynamic_cast<TQC*>(child)) MarkerWalk(ps, container, images);
            continue;
        }
        const TPoint p = OverlayWorldToPixel(ps, marker->GetPosition());
        const TRect r{p.X - 15, p.Y - 27, p.X - 15 + images.Width(), p.Y - 27 + images.Height()};
        if (!PixelRectsMeet(r, ps.PixelRect) || images.Count() == 0) continue;
        images.Draw(*ps.TargetBitmap, r.Left, r.Top, std::clamp(marker->GetIconIndex(), 0, images.Count() - 1));
        const std::string& label = marker->GetText();
        if (label.empty()) continue;
        TCanvas& c = ps.TargetBitmap->Canvas();
        SetFont(c, 8, clBlack, false);
        const int tw = platform::CanvasTextWidth(c, label), th = platform::CanvasTextHeight(c, label);
        platform::CanvasTextOut(c, p.X - 9 + (18 - tw) / 2, p.Y - 21 + (15 - th) / 2, label);
    }
}

} // namespace

TPoint OverlayWorldToPixel(const TQMOPaintStruc& ps, TPoint w) {
    return {Round((double(w.X) - ps.WorldRect.Left) * ps.Scale + ps.PixelRect.Left),
            Round(ps.PixelRect.Bottom - (double(w.Y) - ps.WorldRect.Bottom) * ps.Scale)};
}

TRect OverlayWorldRectToPixels(const TQMOPaintStruc& ps, const TRect& w) {
    const TPoint tl = OverlayWorldToPixel(ps, {w.Left, w.Top}), br = OverlayWorldToPixel(ps, {w.Right, w.Bottom});
    return {tl.X, tl.Y, br.X, br.Y};
}

void PaintMapSheetGrids(TQMOPaintStruc& ps, TQMapGrids* grids) {
    if (!grids || !ps.TargetBitmap || !GridsIntersectRect(grids, ps.WorldRect)) return;
    SetFont(ps.TargetBitmap->Canvas(), 10, 0x00FF00, false);
    for (int i = 0; i < grids->GetChildCount(); ++i) {
        auto* grid = dynamic_cast<TQMapGrid*>(grids->GetChild(i));
        if (!grid || !grid->GetShow()) continue;
        for (int k = 0; k < grid->GetChildCount(); ++k)
            if (auto* cell = dynamic_cast<TQMapGridCell*>(grid->GetChild(k))) SheetCell(ps, cell);
    }
}

void PaintTripRoute(TQMOPaintStruc& ps, IB8OverlayTrip& trip, TQBitMapImageGrid32* images) {
    if (!ps.TargetBitmap) return;
    auto markerRect = [](TPoint p) { return TRect{p.X - 50, p.Y + 100, p.X + 50, p.Y - 100}; };
    const int32_t n = trip.GetMarkerCount();
    TRect back = kEmptyRect;
    auto unite = [&](const TRect& r) {
        if (r == kEmptyRect) return;
        back = back == kEmptyRect ? r
                                  : TRect{std::min(back.Left, r.Left), std::max(back.Top, r.Top),
                                          std::max(back.Right, r.Right), std::min(back.Bottom, r.Bottom)};
    };
    if (n >= 2)
        for (int32_t i = 0; i < n; ++i)
            if (trip.GetMarkerPoint(i) != kEmptyPoint) unite(markerRect(trip.GetMarkerPoint(i)));
    if (trip.IsSolved()) unite(trip.GetSolvedBounds());
    if (back != kEmptyRect) {
        TRect r = OverlayWorldRectToPixels(ps, back);
        r = {r.Left - 10, r.Top - 10, r.Right + 10, r.Bottom + 10};
        platform::FillRectBlend32(*ps.TargetBitmap, r, 0x55000000u);
    }
    if (trip.IsSolved()) {
        TQControlerRenderVectorBase* v = TQControlerRenderVectorBase::Instance();
        v->LineColor = 0x00FFFF;
        v->LineWidth = 2;
        v->LineStyle = 0;
        v->Opacity = 255;
        v->AntiAlias = true;
        v->BeginPaint(ps);
        for (int32_t i = 0; i < trip.GetRouteCount(); ++i) {
            size_t size = 0;
            const uint8_t* block = trip.GetRouteBlock(i, size);
            if (block && WorldRectsIntersect(GetMapDataBlockBounds(block), ps.WorldRect))
                v->DrawMapObjects(block, size, 0, 0);
        }
    }
    if (!images || images->GetCount() == 0) return;
    TB8ControlerRenderIconBase* icons = TB8ControlerRenderIconBase::Instance(TB8ControlerRenderIcon::New);
    // The sizes belong to whoever draws icons next: keep them as found.
    const int32_t minSize = icons->GetMinIconSize(), maxSize = icons->GetMaxIconSize();
    icons->SetMinIconSize(8);
    icons->SetMaxIconSize(32);
    try {
        for (int32_t i = 0; i < n; ++i) {
            const TPoint p = trip.GetMarkerPoint(i);
            if (p == kEmptyPoint || !PointInWorldRect(ps.WorldRect, p, true)) continue;
            const int32_t image = i == 0 ? 0 : (i == n - 1 ? 2 : 1);
            icons->DrawSingleIcon(ps, markerRect(p), images, image, 4, 255);
        }
    } catch (...) {
        icons->SetMinIconSize(minSize);
        icons->SetMaxIconSize(maxSize);
        throw;
    }
    icons->SetMinIconSize(minSize);
    icons->SetMaxIconSize(maxSize);
}

void PaintSearchMarks(TQMOPaintStruc& ps, TQC* results) {
    if (!results || !ps.TargetBitmap) return;
    TQControlerMapDataProjection* proj = TQControlerMapDataProjection::AccessInstance(0);
    TCanvas& c = ps.TargetBitmap->Canvas();
    for (int i = 0; i < results->GetChildCount(); ++i) {
        auto* result = dynamic_cast<TB8AbsSearchResult*>(results->GetChild(i));
        if (!result) continue;
        TPoint p = result->GetLocation();
        if (result->GetProjection() != ps.ViewProjection) {
            TPoint q;
            if (!proj || proj->ConvertNativePoint(result->GetProjection(), ps.ViewProjection, q, p) != 0) continue;
            p = q;
        }
        if (!PointInWorldRect(ps.WorldRect, p, true)) continue;
        const TPoint px = OverlayWorldToPixel(ps, p);
        const TRect r{px.X - 5, px.Y - 5, px.X + 5, px.Y + 5};
        c.Pen.Color = clBlack;
        c.Pen.Width = 1;
        c.Pen.Style = platform::psSolid;
        c.Pen.Mode = platform::pmCopy;
        c.Brush.Style = platform::bsClear;
        c.Rectangle(r);
        platform::FillRectBlend32(*ps.TargetBitmap, r, 0x55000000u);
    }
}

void PaintMapMarkers(TQMOPaintStruc& ps, TQC* markers, const platform::TImageList& images) {
    if (!markers || !ps.TargetBitmap || !AnyMarkerInRect(markers, ps.WorldRect)) return;
    MarkerWalk(ps, markers, images);
}

TRect PaintRulerOverlay(TQMOPaintStruc& ps, bool onScreen) {
    TB8ControlerRuler* ruler = TB8ControlerRuler::AccessInstance(0);
    if (!ruler || !ruler->IsShowing() || !ps.TargetBitmap) return kEmptyRect;
    const TB8OverlaySettings& set = OverlaySettings();
    TBitmap32& bmp = *ps.TargetBitmap;
    TCanvas& c = bmp.Canvas();
    const int32_t n = ruler->GetCount();
    const TRect view = ps.PixelRect;
    const TRect b = OverlayWorldRectToPixels(ps, ruler->GetBounds());
    SetFont(c, 10, clWhite, true);
    TB8ControlerUnits* units = TB8ControlerUnits::Instance();
    const std::string text1 = units->FormatDistance(ruler->GetLength()) + " (" + std::to_string(n) + " points)";
    const double area = ruler->GetArea();
    const std::string text2 = area > 0 ? units->FormatArea(area) : std::string();
    const int h = platform::CanvasTextHeight(c, text1);
    const int w = std::max(platform::CanvasTextWidth(c, text1), text2.empty() ? 0 : platform::CanvasTextWidth(c, text2));
    const int panelHeight = text2.empty() ? h : 2 * h;

    TRect p{b.Left - 5, b.Top - 5, b.Right + 5, b.Bottom + 5 + panelHeight + 5};
    p.Right = std::max(p.Right, p.Left + w + 10);
    if (!text2.empty()) {
        p.Top -= h;
        p.Bottom -= h;
    }
    p = Clamp(p, view);
    if (p.Right - p.Left < w + 10) {
        if (p.Right >= view.Right) p.Left = p.Right - (w + 10);
        else p.Right = p.Left + w + 10;
    }
    if (p.Bottom - p.Top < panelHeight + 5) {
        if (p.Top <= view.Top) p.Bottom = p.Top + panelHeight + 10;
        else p.Top = p.Bottom - (panelHeight + 10);
    }
    p = Clamp(p, view);
    if (onScreen) platform::FillRectBlend32(bmp, p, Alpha(set.RulerShadowColor, 85));

    std::vector<TPoint> px(static_cast<size_t>(n)), world(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        world[size_t(i)] = ruler->GetPoint(i);
        px[size_t(i)] = OverlayWorldToPixel(ps, world[size_t(i)]);
    }
    if (n > 1) {
        for (int32_t i = 1; i < n; ++i) {
            const TPoint a = px[size_t(i - 1)], e = px[size_t(i)];
            const int ax = i - 1 == 0 ? 0 : 2;
            platform::LineBlend32(bmp, a.X + ax, a.Y + ax, e.X + 2, e.Y + 2, 0x55000000u, false);
        }
        for (int32_t i = 1; i < n; ++i)
            platform::LineBlend32(bmp, px[size_t(i - 1)].X, px[size_t(i - 1)].Y, px[size_t(i)].X, px[size_t(i)].Y,
                                  Alpha(set.RulerLineColor, 255), false);
        if (!text2.empty()) {
            TPoint a, e;
            if (ClipLineToRect(px.back(), px.front(), view, a, e))
                platform::LineDotted32(bmp, a.X, a.Y, e.X, e.Y, Alpha(set.RulerLineColor, 255));
        }
    }
    platform::RaiseRect32(bmp, px[0].X - 3, px[0].Y - 3, px[0].X + 3, px[0].Y + 3, 100);
    if (n > 1) platform::RaiseRect32(bmp, px.back().X - 2, px.back().Y - 2, px.back().X + 2, px.back().Y + 2, 100);
    TB8ControlerRenderRouteBearing::Instance()->DrawLegLabels(ps, set.RulerInfoTextColor, true, set.RulerAngleMode,
                                                              set.RulerDistanceMode, n, world.data());
    if (onScreen) {
        SetFont(c, 10, set.RulerInfoTextColor, true);
        platform::CanvasTextOut(c, p.Left + 5, p.Bottom - h - 5, text1);
        if (!text2.empty()) platform::CanvasTextOut(c, p.Right - platform::CanvasTextWidth(c, text2) - 5, p.Top + 3, text2);
    }
    return p;
}
