/*
 * Draws the layers that lie over the map: sheet grids, a trip's route, search marks, map markers,
 * the ruler and the object being edited. The painters take the paint structure, turn world
 * coordinates into pixels with its rectangles and scale, and draw into its target bitmap, leaving
 * early when they have no bitmap or nothing to show. World rectangles have Top above Bottom in
 * value, pixel rectangles the reverse, so the two kinds have their own helpers. The ruler and the
 * edited object first plan their leg labels, then move their text panel clear of them, and draw
 * the labels later with the same modes. The icon painter is shared, so the settings changed on it
 * are put back before a painter returns.
 */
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
#include "display/render/QTextCache.h"
#include "display/render/QWorldTurns.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ControlerRuler.h"
#include "foundation/base/QGeom.h"
#include "foundation/objects/B8Types.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/coords/QGroundDistance.h"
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

// Replaces the top byte of the converted colour, so whatever opacity the conversion gave is lost.
// Alpha(c, 85) puts 0x55 there, about a third opaque, the same strength as the literal 0x55000000
// used for black shading.
TColor32 Alpha(TColor c, uint8_t a) { return (platform::Color32(c) & 0x00FFFFFFu) | (uint32_t(a) << 24); }

// For pixel rectangles, where Top is the smaller number; world rectangles go through
// WorldRectsIntersect instead. The comparisons are strict, so rectangles that merely share an edge
// do not meet. ClearOfLabels depends on this: a text moved flush against a label counts as clear.
bool PixelRectsMeet(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The common part of two pixel rectangles. When they lie apart the result is inverted rather than
// empty: 0 to 10 against 20 to 30 gives Left 20 and Right 10, so a caller that may get such a pair
// has to test for it, as FrameInView does.
TRect Clamp(const TRect& r, const TRect& v) {
    return {std::max(r.Left, v.Left), std::max(r.Top, v.Top), std::min(r.Right, v.Right), std::min(r.Bottom, v.Bottom)};
}

// Also clears the brush, so that text is written without a filled background, and turns italics
// off, which an earlier user of the same canvas may have left on. Call it before measuring text,
// since widths and heights come from the canvas font.
void SetFont(TCanvas& c, int size, TColor color, bool bold) {
    c.Font.Name = "Arial";
    c.Font.Size = size;
    c.Font.Color = color;
    c.Font.Bold = bold;
    c.Font.Italic = false;
    c.Brush.Style = platform::bsClear;
}

// How far a text must move (down, or up) to cover none of the labels.
int ClearOfLabels(const TRect& text, bool down, const std::vector<TB8LegLabel>& labels) {
    int dy = 0;
    // Goes round again after a move, because passing one label may land the text on another
    // already checked. The direction never changes, so the offset grows one way and the loop ends.
    // A text from 100 to 112 over a label from 105 to 120 moves down by 120 - 100 = 20, or up by
    // 105 - 112 = -7.
    for (bool moved = true; moved;) {
        moved = false;
        for (const TB8LegLabel& l : labels) {
            const TRect t{text.Left, text.Top + dy, text.Right, text.Bottom + dy};
            if (!PixelRectsMeet(t, l.Bounds)) continue;
            dy += down ? l.Bounds.Bottom - t.Top : l.Bounds.Top - t.Bottom;
            moved = true;
        }
    }
    return dy;
}

void PlainLine(TBitmap32& b, TPoint p, TPoint q, TColor color) {
    platform::LinePlain32(b, p.X, p.Y, q.X, q.Y, platform::Color32(color), false);
}

// Draws one cell and then its children, depth first. A hidden cell hides its whole subtree, but a
// cell with empty bounds, or one outside the view, still has its children visited, because the
// recursion stands outside the bounds test.
void SheetCell(TQMOPaintStruc& ps, TQMapGridCell* cell) {
    if (!cell->GetShow()) return;
    const TRect own = cell->GetBounds(false);
    const TRect& view = ps.PixelRect;
    if (own != kEmptyRect && WorldRectsIntersect(own, ps.WorldRect)) {
        const TRect full = OverlayWorldRectToPixels(ps, own);
        const TRect r = Clamp(full, view);
        const TColor color = static_cast<TColor>(cell->GetLineColor() & 0xFFFFFF);
        TBitmap32& b = *ps.TargetBitmap;
        // A side is drawn just when it lies strictly inside the view. The clamped rectangle would
        // otherwise put a line along the view's edge for a cell that reaches beyond it.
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
            // The title is centred in the visible part of the cell and left out when it would take
            // more than half of that part either way. With 200 by 100 pixels visible, it may be at
            // most 100 wide and 50 high.
            if (w / 2 >= tw && h / 2 >= th)
                platform::CanvasTextOut(c, r.Left + (w - tw) / 2, r.Top + (h - th) / 2, caption);
        }
    }
    if (!cell->GetShowSubitems()) return;
    for (int i = 0; i < cell->GetChildCount(); ++i)
        if (auto* child = dynamic_cast<TQMapGridCell*>(cell->GetChild(i))) SheetCell(ps, child);
}

// Walks the marker tree depth first. A folder with its markers switched off is skipped with
// everything below it, while other containers are always entered. The folder test has to come
// before the general container test, since a folder is a container too and would be entered
// regardless of its switch.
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
        // Kept in its own projection: drawn on the same ground in any other.
        TPoint at;
        if (!GetMarkerPositionIn(*marker, ps.ViewProjection, at)) continue;
        const TPoint p = OverlayWorldToPixel(ps, at);
        // The marker's place lies 15 pixels right of and 27 below the image's top left corner. The
        // rectangle takes its size from the image list, and the visibility test covers the image
        // alone: a marker whose image is out of view loses its label as well.
        const TRect r{p.X - 15, p.Y - 27, p.X - 15 + images.Width(), p.Y - 27 + images.Height()};
        if (!PixelRectsMeet(r, ps.PixelRect) || images.Count() == 0) continue;
        // An icon index outside the list falls back to the nearest valid image. The clamp needs at
        // least one image, which the count test above ensures; with none its upper limit would be
        // -1, below the lower one.
        images.Draw(*ps.TargetBitmap, r.Left, r.Top, std::clamp(marker->GetIconIndex(), 0, images.Count() - 1));
        const std::string& label = marker->GetText();
        if (label.empty()) continue;
        TCanvas& c = ps.TargetBitmap->Canvas();
        SetFont(c, 8, clBlack, false);
        const int th = platform::CanvasTextHeight(c, label);
        // Beside the flag, level with its cloth: a name of any length
        // leaves the flag in sight.
        platform::CanvasTextOut(c, r.Right + 1, p.Y - 21 + (15 - th) / 2, label);
    }
}

} // namespace

// World y grows upwards and pixel y downwards, so y is measured up from the bottom edge. With a
// scale of 0.5, world left 1000 at pixel 0 and world bottom 2000 at pixel 400, the point (1100,
// 2100) lands on (50, 350). The subtraction is done in double, so far apart coordinates cannot
// overflow an int.
TPoint OverlayWorldToPixel(const TQMOPaintStruc& ps, TPoint w) {
    return {RoundToNearest((double(w.X) - ps.WorldRect.Left) * ps.Scale + ps.PixelRect.Left),
            RoundToNearest(ps.PixelRect.Bottom - (double(w.Y) - ps.WorldRect.Bottom) * ps.Scale)};
}

// Converting two opposite corners is enough, as the mapping only scales and shifts. The larger
// world Top becomes the smaller pixel Top, so an upright world rectangle gives an upright pixel
// one.
TRect OverlayWorldRectToPixels(const TQMOPaintStruc& ps, const TRect& w) {
    const TPoint tl = OverlayWorldToPixel(ps, {w.Left, w.Top}), br = OverlayWorldToPixel(ps, {w.Right, w.Bottom});
    return {tl.X, tl.Y, br.X, br.Y};
}

// Goes down from the set of grids to the grids and their top cells, and leaves the deeper levels
// to SheetCell. A hidden grid is skipped with its cells, and the test against the whole set avoids
// the walk when no grid reaches the view.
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

// Works from back to front: the shaded backdrop, the solved route, then the marker icons. Without
// an image set the first two are still drawn. The points and bounds are compared with the view's
// world rectangle as they come, with no conversion between projections.
void PaintTripRoute(TQMOPaintStruc& ps, IB8OverlayTrip& trip, TQBitMapImageGrid32* images) {
    if (!ps.TargetBitmap) return;
    // A world rectangle, so the upper edge is p.Y + 100. It is measured in map units, not pixels,
    // and serves both for the backdrop's extent and for placing the icon.
    auto markerRect = [](TPoint p) { return TRect{p.X - 50, p.Y + 100, p.X + 50, p.Y - 100}; };
    const int32_t n = trip.GetMarkerCount();
    TRect back = kEmptyRect;
    // The empty rectangle stands for "nothing yet" and is kept out of the minimum and maximum,
    // where its own coordinates would stretch the backdrop. Top takes the maximum because these
    // are world rectangles.
    auto unite = [&](const TRect& r) {
        if (r == kEmptyRect) return;
        back = back == kEmptyRect ? r
                                  : TRect{std::min(back.Left, r.Left), std::max(back.Top, r.Top),
                                          std::max(back.Right, r.Right), std::min(back.Bottom, r.Bottom)};
    };
    // A single marker gets no backdrop of its own; an unset point among several is passed over.
    if (n >= 2)
        for (int32_t i = 0; i < n; ++i)
            if (trip.GetMarkerPoint(i) != kEmptyPoint) unite(markerRect(trip.GetMarkerPoint(i)));
    if (trip.IsSolved()) unite(trip.GetSolvedBounds());
    if (back != kEmptyRect) {
        TRect r = OverlayWorldRectToPixels(ps, back);
        // The margin is added after the conversion to pixels, so it stays 10 pixels wide at any
        // scale.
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
            // A route part may have no block, and one whose bounds miss the view is not handed to
            // the painter.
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
    // The sizes must be put back when drawing an icon throws, too: the handler restores them and
    // passes the exception on, and the lines after it do the same for the normal way out.
    try {
        for (int32_t i = 0; i < n; ++i) {
            const TPoint p = trip.GetMarkerPoint(i);
            if (p == kEmptyPoint || !PointInWorldRect(ps.WorldRect, p, true)) continue;
            // The first marker takes image 0, the last image 2 and those between image 1, so four
            // markers give 0, 1, 1, 2. The test for the first comes first, so a lone marker counts
            // as a start and not as an end.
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
    // Only the current results: the children past the count are kept for
    // reuse by the next search, not shown.
    int count = results->GetChildCount();
    if (auto* root = dynamic_cast<TB8AbsSearchResultRoot*>(results)) count = std::min(count, root->GetResultCount());
    for (int i = 0; i < count; ++i) {
        auto* result = dynamic_cast<TB8AbsSearchResult*>(results->GetChild(i));
        if (!result) continue;
        TPoint p = result->GetLocation();
        if (p == kEmptyPoint) continue; // a result without a location has no mark
        // A result found in another projection is converted before it is compared with the view.
        // The target point is passed before the source, and a nonzero return means failure. A
        // result that cannot be converted gets no mark, since its raw coordinates would place it
        // on the wrong ground.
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
    if (!markers || !ps.TargetBitmap) return;
    // At every turn of the world in view: a marker east of 180 degrees is
    // kept past the wrap line, which a view wholly east of it is drawn
    // a world's width west of.
    auto walk = [&] {
        // Reads the paint structure by reference, so the test and the walk use the world rectangle
        // it holds at the moment of the call. The test spares walking the tree for a turn that
        // shows none of the markers.
        if (AnyMarkerInRect(markers, ps.WorldRect, ps.ViewProjection)) MarkerWalk(ps, markers, images);
    };
    ForEachWorldTurn(ps, walk);
}

// Returns the panel's rectangle in pixels, or the empty rectangle when no ruler is shown or it is
// out of sight. With onScreen false the lines, squares and leg labels are still drawn, but the
// panel is not, and the returned rectangle has not been moved clear of the labels.
TRect PaintRulerOverlay(TQMOPaintStruc& ps, bool onScreen) {
    TB8ControlerRuler* ruler = TB8ControlerRuler::AccessInstance(0);
    if (!ruler || !ruler->IsShowing() || !ps.TargetBitmap) return kEmptyRect;
    const TB8OverlaySettings& set = OverlaySettings();
    TBitmap32& bmp = *ps.TargetBitmap;
    TCanvas& c = bmp.Canvas();
    const int32_t n = ruler->GetCount();
    const TRect view = ps.PixelRect;
    const TRect b = OverlayWorldRectToPixels(ps, ruler->GetBounds());
    // A ruler wholly out of sight (its start square too) has no panel: pulled
    // into the view it would stand at an edge or a corner, beside nothing of
    // the ruler.
    const bool inSight = PixelRectsMeet({b.Left - 3, b.Top - 3, b.Right + 4, b.Bottom + 4}, view);
    // The texts are measured with the size and weight they are drawn with further down; if the two
    // calls differ in more than colour, the panel no longer fits its texts.
    SetFont(c, 10, clWhite, true);
    TB8ControlerUnits* units = TB8ControlerUnits::Instance();
    const std::string text1 = units->FormatDistance(ruler->GetLength()) + " (" + std::to_string(n) + " points)";
    // An area of zero leaves the second text empty, and that emptiness later decides on the
    // panel's second line and on the dotted closing line.
    const double area = ruler->GetArea();
    const std::string text2 = area > 0 ? units->FormatArea(area) : std::string();
    const int h = platform::CanvasTextHeight(c, text1);
    const int w1 = platform::CanvasTextWidth(c, text1), w2 = text2.empty() ? 0 : platform::CanvasTextWidth(c, text2);
    const int w = std::max(w1, w2);
    const int panelHeight = text2.empty() ? h : 2 * h;

    TRect p{b.Left - 5, b.Top - 5, b.Right + 5, b.Bottom + 5 + panelHeight + 5};
    p.Right = std::max(p.Right, p.Left + w + 10);
    if (!text2.empty()) {
        p.Top -= h;
        p.Bottom -= h;
    }
    p = Clamp(p, view);
    // Clamping may have left less width than the texts need. The panel then grows away from the
    // view's edge it touches: to the left at the right edge, otherwise to the right. The height
    // below is treated the same way, and the second clamp trims what a very small view cannot
    // hold.
    if (p.Right - p.Left < w + 10) {
        if (p.Right >= view.Right) p.Left = p.Right - (w + 10);
        else p.Right = p.Left + w + 10;
    }
    if (p.Bottom - p.Top < panelHeight + 5) {
        if (p.Top <= view.Top) p.Bottom = p.Top + panelHeight + 10;
        else p.Top = p.Bottom - (panelHeight + 10);
    }
    p = Clamp(p, view);

    std::vector<TPoint> px(static_cast<size_t>(n)), world(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        world[size_t(i)] = ruler->GetPoint(i);
        px[size_t(i)] = OverlayWorldToPixel(ps, world[size_t(i)]);
    }
    TB8ControlerRenderRouteBearing* legs = TB8ControlerRenderRouteBearing::Instance();
    const bool panel = onScreen && inSight;
    if (!inSight) p = kEmptyRect;
    if (panel) {
        // The panel's texts keep clear of the legs' own labels: the length
        // line moves down past them (up when that leaves the view), the area
        // line up past them, and the panel grows to hold them.
        legs->PlanLegLabels(ps, true, set.RulerAngleMode, set.RulerDistanceMode, n, world.data());
        const std::vector<TB8LegLabel>& labels = legs->GetLastLabels();
        // The place where the length is drawn at the end, measured from the panel's bottom left.
        // Moving p.Bottom by the offset found here therefore moves the text by the same amount, so
        // both formulas must change together.
        const TRect t1{p.Left + 5, p.Bottom - h - 5, p.Left + 5 + w1, p.Bottom - 5};
        int dy = ClearOfLabels(t1, true, labels);
        if (t1.Bottom + dy > view.Bottom) dy = ClearOfLabels(t1, false, labels);
        // When neither direction has room the text stays where it was and overlaps a label, rather
        // than leaving the view.
        if (t1.Top + dy < view.Top) dy = 0;
        p.Bottom += dy;
        // A bottom edge that moved up could leave too little height for the texts, so the top edge
        // follows it. The area's move below does the reverse and pushes the bottom down.
        p.Top = std::min(p.Top, p.Bottom - panelHeight - 10);
        if (!text2.empty()) {
            const TRect t2{p.Right - w2 - 5, p.Top + 3, p.Right - 5, p.Top + 3 + h};
            int up = ClearOfLabels(t2, false, labels);
            if (t2.Top + up < view.Top) up = ClearOfLabels(t2, true, labels);
            if (t2.Bottom + up > view.Bottom) up = 0;
            p.Top += up;
            p.Bottom = std::max(p.Bottom, p.Top + panelHeight + 10);
        }
        p = Clamp(p, view);
    }
    // The shading goes down before the lines, squares and labels, so that it does not darken them.
    if (panel) platform::FillRectBlend32(bmp, p, Alpha(set.RulerShadowColor, 85));

    if (n > 1) {
        // The shadows of the whole path are drawn before its lines, so that no leg's shadow falls
        // on a neighbour's line. They lie 2 pixels right and down, except at the first point,
        // where the shadow starts on the point itself.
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
            // The closing side is cut to the view before it is dotted, and is not drawn at all
            // when no part of it is inside.
            if (ClipLineToRect(px.back(), px.front(), view, a, e))
                platform::LineDotted32(bmp, a.X, a.Y, e.X, e.Y, Alpha(set.RulerLineColor, 255));
        }
    }
    platform::RaiseRect32(bmp, px[0].X - 3, px[0].Y - 3, px[0].X + 3, px[0].Y + 3, 100);
    if (n > 1) platform::RaiseRect32(bmp, px.back().X - 2, px.back().Y - 2, px.back().X + 2, px.back().Y + 2, 100);
    // Takes the same modes and points as the planning call above, so that the labels come out
    // where the panel made room for them.
    legs->DrawLegLabels(ps, set.RulerInfoTextColor, true, set.RulerAngleMode, set.RulerDistanceMode, n, world.data());
    if (panel) {
        SetFont(c, 10, set.RulerInfoTextColor, true);
        platform::CanvasTextOut(c, p.Left + 5, p.Bottom - h - 5, text1);
        if (!text2.empty()) platform::CanvasTextOut(c, p.Right - platform::CanvasTextWidth(c, text2) - 5, p.Top + 3, text2);
    }
    return p;
}

namespace {

// An empty rectangle adds nothing, so a union can start from kEmptyRect. Top takes the maximum, as
// y grows upwards in world coordinates.
TRect UnionWorld(const TRect& a, const TRect& b) {
    if (a == kEmptyRect) return b;
    if (b == kEmptyRect) return a;
    return {std::min(a.Left, b.Left), std::max(a.Top, b.Top), std::max(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}

// The distance is in map units; callers with a margin in pixels divide it by the scale first.
TRect GrowWorld(const TRect& r, int32_t d) { return {r.Left - d, r.Top + d, r.Right + d, r.Bottom - d}; }

// The reverse of OverlayWorldToPixel, exact only to about a pixel's worth of ground. Floor rounds
// the same way on both sides of zero: -0.5 becomes -1, where a plain cast would give 0. The scale
// must not be zero, which PaintEditedObject checks before it gets here.
TRect PixelsToWorld(const TQMOPaintStruc& ps, const TRect& p) {
    auto wx = [&](int x) { return static_cast<int32_t>(std::floor((x - ps.PixelRect.Left) / ps.Scale + ps.WorldRect.Left)); };
    auto wy = [&](int y) { return static_cast<int32_t>(std::floor((ps.PixelRect.Bottom - y) / ps.Scale + ps.WorldRect.Bottom)); };
    return {wx(p.Left), wy(p.Top), wx(p.Right), wy(p.Bottom)};
}

// Each side is tested by its own coordinate, and the clamped rectangle then limits how far along
// it the line runs. A frame wholly outside the view comes out of Clamp inverted and is dropped
// first.
void FrameInView(TBitmap32& b, const TRect& full, const TRect& view, TColor32 c) {
    const TRect r = Clamp(full, view);
    if (r.Left > r.Right || r.Top > r.Bottom) return;
    if (full.Top >= view.Top && full.Top < view.Bottom)
        platform::LineBlend32(b, r.Left, r.Top, r.Right, r.Top, c, false);
    if (full.Right >= view.Left && full.Right < view.Right)
        platform::LineBlend32(b, r.Right, r.Top, r.Right, r.Bottom, c, false);
    if (full.Bottom >= view.Top && full.Bottom < view.Bottom)
        platform::LineBlend32(b, r.Right, r.Bottom, r.Left, r.Bottom, c, false);
    if (full.Left >= view.Left && full.Left < view.Right)
        platform::LineBlend32(b, r.Left, r.Bottom, r.Left, r.Top, c, false);
}

// The angle has no effect on the font; turned text is drawn by TextOutRotated. Colour and brush
// are left alone too, so the caller sets them itself.
void SetTextFont(TCanvas& c, const std::string& name, int size, int angle) {
    c.Font.Name = name;
    c.Font.Size = size;
    c.Font.Bold = c.Font.Italic = false;
    (void)angle;
}

} // namespace

TRect StretchedTextBox(const TQMOPaintStruc& ps, const uint8_t* block, int32_t index, int32_t& size,
                       const std::string& fontName) {
    // The object's height on the ground decides the font size, so the text grows with the map. A
    // height of 400 units at a scale of 0.05 is 20 pixels: size 20 at 96 pixels per inch, size 10
    // at 192. The size goes back to the caller, limited to 1 to 255.
    const TRect r = GetMapObjectBounds(GetMapObjectEntry(block, index));
    const int ppi = ps.TargetBitmap ? std::max(1, ps.TargetBitmap->Canvas().PixelsPerInch) : 96;
    size = std::clamp(RoundToNearest((double(r.Top) - r.Bottom) * ps.Scale * 96.0 / ppi), 1, 255);
    const std::string text = GetMapObjectText(block, index);
    // The text is centred on the middle of its bounds. The sum is formed in 64 bits because two
    // large coordinates of the same sign can overflow 32.
    const TPoint anchor = OverlayWorldToPixel(ps, {static_cast<int32_t>((int64_t(r.Left) + r.Right) / 2),
                                                    static_cast<int32_t>((int64_t(r.Top) + r.Bottom) / 2)});
    // Too small to measure, the text is taken as one square of the font size per byte: size 2 and
    // five bytes give a box 10 wide and 2 high. PaintEditedObject uses the same limit of 3 to
    // leave the text undrawn, while its box still counts towards the bounds.
    if (size < 3) {
        const int w = size * static_cast<int>(text.size());
        return {anchor.X - w / 2, anchor.Y - size / 2, anchor.X - w / 2 + w, anchor.Y - size / 2 + size};
    }
    const uint8_t* data = GetMapObjectData(block, index);
    // The angle is stored halved in byte 11 so that it fits in one byte: 45 there means 90. Data
    // shorter than 12 bytes has no such byte and counts as unturned.
    const int angle = GetMapObjectDataLength(GetMapObjectEntry(block, index)) >= 12 ? 2 * data[11] : 0;
    platform::TFont font{fontName, size, clBlack, false, false};
    if (angle == 0) {
        TBitmap32& b = *ps.TargetBitmap;
        // The canvas is borrowed just for measuring, and its font is put back so that the caller's
        // next text is not affected.
        const platform::TFont keep = b.Canvas().Font;
        b.Canvas().Font = font;
        const int w = platform::CanvasTextWidth(b.Canvas(), text), h = platform::CanvasTextHeight(b.Canvas(), text);
        b.Canvas().Font = keep;
        return {anchor.X - w / 2, anchor.Y - h / 2, anchor.X - w / 2 + w, anchor.Y - h / 2 + h};
    }
    return platform::TextPathBounds(font, text, angle, anchor, ps.TargetBitmap->Canvas().PixelsPerInch);
}

// A Web Mercator metre is cos(latitude) of a ground one: there the figures
// are geodesics on the ellipsoid; NZTM keeps its grid's, as the ruler's
// distance mode does.
void EditedTotals(const uint8_t* block, uint8_t projection, double& area, double& length) {
    // The block's own totals are set first as the fallback. They stand for any projection but Web
    // Mercator, and also when a geodesic calculation fails, since the early returns in the loop
    // leave them untouched: the result is never a partial sum.
    area = std::fabs(GetMapDataBlockTotalArea(block));
    length = GetMapDataBlockTotalLength(block);
    if (projection != mpEPSG3857) return;
    double groundArea = 0, groundLength = 0;
    for (int32_t i = 1; i <= GetMapObjectCount(block); ++i) {
        const uint8_t kind = GetMapObjectKind(block, i);
        if (kind != mokPolygon && kind != mokPolyline && kind != mokUnknown) continue; // points have no length
        std::vector<TPoint> points = GetMapObjectPointList(block, i);
        const bool ring = kind == mokPolygon || kind == mokUnknown;
        double a = 0, l = 0;
        if (ring && points.size() >= 3 && !GeodesicArea(projection, points.data(), int32_t(points.size()), a)) return;
        // The first point is repeated after the area has been calculated, so that the length
        // includes the closing side. A triangle of three points is measured as four, giving three
        // sides.
        if (ring && points.size() >= 2) points.push_back(points.front());
        if (!GeodesicLength(projection, points.data(), int32_t(points.size()), l)) return;
        groundArea += a;
        groundLength += l;
    }
    area = groundArea;
    length = groundLength;
}

// Returns the label bounds in world coordinates, without the 10 pixel margin, and hands the grown
// bounds to the edit object on the way. Objects in the block are numbered from 1. When no object
// meets the view, it returns before SetEditBounds, and the edit keeps the bounds it had.
TRect PaintEditedObject(TQMOPaintStruc& ps, IB8OverlayEdit& edit, bool onScreen) {
    const uint8_t* block = edit.GetEditBlock();
    if (!block || !ps.TargetBitmap) return kEmptyRect;
    const int32_t n = GetMapObjectCount(block);
    bool any = false;
    for (int32_t i = 1; i <= n && !any; ++i)
        any = WorldRectsIntersect(GetMapObjectBounds(GetMapObjectEntry(block, i)), ps.WorldRect);
    // The pixel margins below are divided by the scale, so a scale of zero or less has to end the
    // painting here.
    if (!any || ps.Scale <= 0) return kEmptyRect;
    const TB8OverlaySettings& set = OverlaySettings();
    TBitmap32& bmp = *ps.TargetBitmap;
    TCanvas& c = bmp.Canvas();
    const std::string fontName = edit.GetTextFontName();

    // The icon painter draws edited icons with the collection's settings;
    // its own are put back afterwards for the layers drawn next.
    TB8ControlerRenderIconBase* icons = TB8ControlerRenderIconBase::Instance(TB8ControlerRenderIcon::New);
    // The destructor puts the settings back on each way out, exceptions included. The initialiser
    // list at the end fills the members in their declared order, so a member moved or added here
    // must be moved or added there as well.
    struct KeepIconSettings {
        TB8ControlerRenderIconBase* icons;
        uint8_t displayType, labelSource;
        std::string labelText;
        bool fixedType, fixedSource;
        ~KeepIconSettings() {
            icons->DisplayType = displayType;
            icons->LabelSource = labelSource;
            icons->LabelText = labelText;
            icons->FixedDisplayType = fixedType;
            icons->FixedLabelSource = fixedSource;
        }
    } keep{icons, icons->DisplayType, icons->LabelSource, icons->LabelText, icons->FixedDisplayType,
           icons->FixedLabelSource};
    {
        uint8_t type = 0, source = 0;
        std::string caption;
        // Without settings from the edit, the icon painter keeps its current ones. This has to
        // happen before the bounds are gathered, because the icon's rectangle is asked for with
        // DisplayType.
        if (edit.GetIconSettings(type, source, caption)) {
            icons->DisplayType = type;
            icons->LabelSource = source;
            icons->LabelText = caption;
            icons->FixedDisplayType = icons->FixedLabelSource = true;
        }
    }

    // 1. Label bounds, and the drag bounds grown by 10 pixels.
    TRect label = kEmptyRect;
    // Gathers what the objects cover when drawn, which may be more than their stored bounds:
    // points get 2 pixels for their squares, while texts and icons are measured in pixels and
    // converted back. The mask drops the kind's top bit, so objects with and without it are
    // treated alike.
    for (int32_t i = 1; i <= n; ++i) {
        const TRect b = GetMapObjectBounds(GetMapObjectEntry(block, i));
        const uint8_t kind = GetMapObjectKind(block, i) & 0x7F;
        if (kind == 3) {
            label = UnionWorld(label, GrowWorld(b, RoundToNearest(2 / ps.Scale)));
        } else if (kind == 6) {
            int32_t size = 0;
            label = UnionWorld(label, PixelsToWorld(ps, StretchedTextBox(ps, block, i, size, fontName)));
        } else if (kind == 5 && MapObjectHasIcon(GetMapObjectEntry(block, i))) {
            TRect drawn;
            icons->GetIconRectForType(ps, b, icons->DisplayType, drawn);
            label = UnionWorld(label, PixelsToWorld(ps, drawn));
        } else {
            label = UnionWorld(label, b);
        }
    }
    // Ten pixels are converted to map units: at a scale of 0.05 they are 200 units on each side.
    const TRect grown = label == kEmptyRect ? kEmptyRect : GrowWorld(label, RoundToNearest(10 / ps.Scale));
    edit.SetEditBounds(grown);

    // 2. The panel with the area and the length.
    if (grown != kEmptyRect && WorldRectsIntersect(grown, ps.WorldRect)) {
        // Where the sides' own labels will go, for the panel's texts to
        // keep clear of them.
        std::vector<TB8LegLabel> sideLabels;
        if (onScreen)
            for (int32_t i = 1; i <= n; ++i) {
                const uint8_t* entry = GetMapObjectEntry(block, i);
                const uint8_t kind = GetMapObjectKind(block, i) & 0x7F;
                // A point takes 8 bytes, so a data length of 40 means five points. The length's
                // sign is dropped before dividing.
                const int32_t count = std::abs(GetMapObjectDataLength(entry)) / 8;
                if (kind < 1 || kind > 2 || count < 2 || !WorldRectsIntersect(GetMapObjectBounds(entry), ps.WorldRect))
                    continue;
                std::vector<TPoint> world(static_cast<size_t>(count));
                for (int32_t k = 0; k < count; ++k) world[size_t(k)] = ReadBlockPoint(GetMapObjectData(block, i), k);
                TB8ControlerRenderRouteBearing* legs = TB8ControlerRenderRouteBearing::Instance();
                legs->PlanLegLabels(ps, true, set.EditAngleMode, set.EditDistanceMode, count, world.data());
                // The labels are copied after each planning call, as the loop plans one object at
                // a time and the panel has to avoid the labels of them all.
                sideLabels.insert(sideLabels.end(), legs->GetLastLabels().begin(), legs->GetLastLabels().end());
            }
        SetFont(c, 10, clWhite, true);
        TB8ControlerUnits* units = TB8ControlerUnits::Instance();
        // The block's total is signed by the way its rings run; the panel
        // shows the size.
        double area = 0, length = 0;
        EditedTotals(block, ps.ViewProjection, area, length);
        const std::string areaText = area != 0 ? units->FormatArea(area) : std::string();
        const std::string lengthText = length != 0 ? units->FormatDistance(length) : std::string();
        const int th = platform::CanvasTextHeight(c, "0");
        // A view split at the wrap line is painted a part at a time: the
        // panel keeps to the whole view and is drawn once, by the first part
        // the shape reaches into (before either part labels its sides).
        const bool split = ps.SubViewCount > 1 && ps.SavedPixelRect != kEmptyRect && ps.SavedPixelRect != ps.PixelRect;
        const TRect view = split ? ps.SavedPixelRect : ps.PixelRect;
        const TRect shape = OverlayWorldRectToPixels(ps, grown);
        // The left part draws the panel whenever the shape reaches into it; the other part does so
        // just when the shape begins at or past its own left edge. With parts from 0 to 300 and
        // 300 to 800, a shape starting at 250 is left to the left part and one starting at 350 to
        // the right.
        const bool ours = !split || ps.PixelRect.Left == view.Left || shape.Left >= ps.PixelRect.Left;
        TRect p = Clamp(shape, view);
        // The panel starts as the visible part of the shape and gains a strip above for the area
        // and below for the length where the view has room. With a text height of 16, a shape 10
        // pixels below the view's top gets no strip, and the area is written inside it.
        if (!areaText.empty() && p.Top - view.Top >= th + 2) p.Top -= th + 2;
        if (!lengthText.empty() && view.Bottom - p.Bottom >= th + 2) p.Bottom += th + 2;
        const int aw = areaText.empty() ? 0 : platform::CanvasTextWidth(c, areaText);
        const int lw = lengthText.empty() ? 0 : platform::CanvasTextWidth(c, lengthText);
        const int need = std::max(aw, lw) + 4;
        // Widens about the middle but not past the view's left edge. It may run out on the right,
        // which the move further down corrects.
        if (p.Right - p.Left < need) {
            const int centre = (p.Left + p.Right) / 2;
            p.Left = std::max(view.Left, centre - need / 2);
            p.Right = p.Left + need;
        }
        // Room for both lines, one above the other.
        const int tall = (areaText.empty() ? 0 : th + 2) + (lengthText.empty() ? 0 : th + 2) + 2;
        if (p.Bottom - p.Top < tall) p.Bottom = p.Top + tall;
        // Widened or lengthened past the view's edge, the panel moves back in
        // beside the shape's visible part, its texts whole; a view too small
        // for them shows no panel at all rather than a part of one.
        if (p.Right > view.Right) p = {view.Right - (p.Right - p.Left), p.Top, view.Right, p.Bottom};
        if (p.Bottom > view.Bottom) p = {p.Left, view.Bottom - (p.Bottom - p.Top), p.Right, view.Bottom};
        // The length moves down past the sides' labels it would cover (up
        // when that leaves the view), the area up past them, the panel with
        // them.
        if (!lengthText.empty()) {
            // These are the places the texts are drawn at below, tied to the panel's bottom left
            // and top right corners, so moving an edge carries its text along. The moves can push
            // the panel out of the view or make it too low, which is why the fit is tested after
            // them.
            const TRect t{p.Left + 2, p.Bottom - th - 2, p.Left + 2 + lw, p.Bottom - 2};
            int dy = ClearOfLabels(t, true, sideLabels);
            if (t.Bottom + dy > view.Bottom) dy = ClearOfLabels(t, false, sideLabels);
            p.Bottom += dy;
        }
        if (!areaText.empty()) {
            const TRect t{p.Right - aw - 2, p.Top + 2, p.Right - 2, p.Top + 2 + th};
            int dy = ClearOfLabels(t, false, sideLabels);
            if (t.Top + dy < view.Top) dy = ClearOfLabels(t, true, sideLabels);
            p.Top += dy;
        }
        // The right edge needs no test: the panel was moved back inside it above, and the moves
        // since then were vertical. A shape with neither area nor length has no panel.
        const bool fits = p.Left >= view.Left && p.Top >= view.Top && p.Bottom <= view.Bottom &&
                          p.Bottom - p.Top >= tall && (!areaText.empty() || !lengthText.empty());
        if (onScreen && fits && ours) {
            platform::FillRectBlend32(bmp, p, Alpha(set.EditShadowColor, 85));
            SetFont(c, 10, set.EditInfoTextColor, true);
            if (!areaText.empty()) platform::CanvasTextOut(c, p.Right - aw - 2, p.Top + 2, areaText);
            if (!lengthText.empty()) platform::CanvasTextOut(c, p.Left + 2, p.Bottom - th - 2, lengthText);
        }
    }
    // 3. The label bounds' faint frame.
    // Only the sides inside the view: a side beyond it is not drawn along
    // the view's edge, where it would frame nothing of the shape.
    if (label != kEmptyRect) FrameInView(bmp, OverlayWorldRectToPixels(ps, label), ps.PixelRect, 0x22FFFFFFu);

    // 5. The objects.
    const TColor32 line = Alpha(set.EditLineColor, 255);
    const int handle = edit.GetHandleSize();
    for (int32_t i = 1; i <= n; ++i) {
        const uint8_t* entry = GetMapObjectEntry(block, i);
        if (!WorldRectsIntersect(GetMapObjectBounds(entry), ps.WorldRect)) continue;
        const uint8_t kind = GetMapObjectKind(block, i) & 0x7F;
        if (kind >= 1 && kind <= 3) {
            // Points, lines and polygons share this layout of 8 bytes a point. The world points
            // are kept beside the pixel ones because the view test and the leg labels work on the
            // ground.
            const int32_t count = std::abs(GetMapObjectDataLength(entry)) / 8;
            if (count <= 0) continue;
            const uint8_t* data = GetMapObjectData(block, i);
            std::vector<TPoint> world(static_cast<size_t>(count)), px(static_cast<size_t>(count));
            for (int32_t k = 0; k < count; ++k) {
                world[size_t(k)] = ReadBlockPoint(data, k);
                px[size_t(k)] = OverlayWorldToPixel(ps, world[size_t(k)]);
            }
            auto inView = [&](int32_t k) { return PointInWorldRect(ps.WorldRect, world[size_t(k)], true); };
            if (kind == 3) {
                c.Pen.Color = set.EditLineColor;
                c.Pen.Width = 1;
                c.Pen.Style = platform::psSolid;
                c.Pen.Mode = platform::pmCopy;
                c.Brush.Style = platform::bsClear;
                for (const TPoint& q : px) c.Rectangle(q.X - 2, q.Y - 2, q.X + 3, q.Y + 3);
            } else if (count > 1) {
                for (int32_t k = 1; k < count; ++k)
                    if (inView(k - 1) || inView(k))
                        platform::LineBlend32(bmp, px[size_t(k - 1)].X, px[size_t(k - 1)].Y, px[size_t(k)].X,
                                              px[size_t(k)].Y, line, false);
                // A polygon's closing side is not stored as a leg and is added here. With two
                // points it would merely run back over the one side already drawn.
                if (kind == 1 && count > 2) {
                    platform::LineBlend32(bmp, px.back().X, px.back().Y, px.front().X, px.front().Y, line, false);
                    // The small cross marks the middle of the polygon's pixel bounds, which need
                    // not lie inside the polygon. A block with several objects gets none.
                    if (n == 1) {
                        TRect pb{px[0].X, px[0].Y, px[0].X, px[0].Y};
                        for (const TPoint& q : px)
                            pb = {std::min(pb.Left, q.X), std::min(pb.Top, q.Y), std::max(pb.Right, q.X),
                                  std::max(pb.Bottom, q.Y)};
                        const TPoint m{(pb.Left + pb.Right) / 2, (pb.Top + pb.Bottom) / 2};
                        platform::LineBlend32(bmp, m.X - 3, m.Y, m.X + 4, m.Y, line, false);
                        platform::LineBlend32(bmp, m.X, m.Y - 3, m.X, m.Y + 4, line, false);
                    }
                }
            }
            if (edit.GetShowHandles())
                for (int32_t k = 0; k < count; ++k) {
                    // The first point's handle is 2 pixels larger, so the start can be told apart.
                    // Adding s after subtracting s / 2 keeps odd sizes whole: a handle size of 5
                    // gives 7 for the first, from -3 to +4 around the point.
                    const int s = k == 0 ? handle + 2 : handle;
                    const TPoint q = px[size_t(k)];
                    platform::RaiseRect32(bmp, q.X - s / 2, q.Y - s / 2, q.X - s / 2 + s, q.Y - s / 2 + s, 100);
                }
            // A points object's places are no legs of a path.
            if (kind != 3)
                TB8ControlerRenderRouteBearing::Instance()->DrawLegLabels(ps, set.EditInfoTextColor, true,
                                                                          set.EditAngleMode, set.EditDistanceMode,
                                                                          count, world.data());
        } else if (kind == 5 && MapObjectHasIcon(entry)) {
            TB8IconRecord record;
            record.ShowFrame = true; // the selected look
            record.FrameColor = set.EditLineColor;
            record.Tag = i;
            icons->DrawIcon(ps, GetMapObjectBounds(entry), GetMapObjectIconNumber(entry), GetMapObjectText(block, i),
                            record);
        } else if (kind == 6) {
            int32_t size = 0;
            const TRect box = StretchedTextBox(ps, block, i, size, fontName);
            // The size was set by StretchedTextBox just above; below 3 the text is left out,
            // though its box is already part of the label bounds.
            if (size < 3) continue;
            const TRect r = GetMapObjectBounds(entry);
            const TPoint anchor = OverlayWorldToPixel(ps, {static_cast<int32_t>((int64_t(r.Left) + r.Right) / 2),
                                                           static_cast<int32_t>((int64_t(r.Top) + r.Bottom) / 2)});
            const uint8_t* data = GetMapObjectData(block, i);
            const int angle = std::abs(GetMapObjectDataLength(entry)) >= 12 ? 2 * data[11] : 0;
            SetTextFont(c, fontName, size, angle);
            c.Font.Color = set.EditInfoTextColor;
            c.Brush.Style = platform::bsClear;
            const std::string text = GetMapObjectText(block, i);
            // Unturned text starts at the top left of the measured box, whereas turned text is
            // given the centre of the object's bounds, the same anchor its box was worked out
            // from.
            if (angle == 0) platform::CanvasTextOut(c, box.Left, box.Top, text);
            else TextOutRotated(c, anchor.X, anchor.Y, false, angle, text);
        }
    }
    c.Font.Color = 0x0000FF;
    return label;
}
