/*
 * Draws the rows of a linked sheet over the map and turns map clicks into coordinate texts or row
 * selections. A fixed column table gives the direct link its names, data types, defaults and
 * roles. PaintRows refreshes the active cell cache, gathers the values of a shown row into a
 * TRowValues and hands them to a TRowPainter made for that one pass. MapClick refreshes the same
 * cache, then either writes to the sheet through the parent configuration or looks for the nearest
 * cached point. Edits of the link's own properties end in its plain setters, which notify only
 * when a value really changes.
 */
#include "extensions/datalink/B8DataLinkCfgs.h"

#include <algorithm>
#include <cmath>

#include "display/render/QBitMapImageGrid.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "foundation/base/QMath.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageList.h"
#include "platform/gfx/Text.h"

QC_DEFINE_CLASS(TBNDataLinkNoneCfg, {.Name = "TBNDataLinkNoneCfg", .Parent = &TBNAbsDataLinkCfg::StaticClass})

QC_DEFINE_CLASS(TBNDataLinkDirectCfg, {
    .Name = "TBNDataLinkDirectCfg",
    .Parent = &TBNAbsDataLinkCfg::StaticClass,
    .Code = 9402,
    .Caption = "Direct Link Configuration",
    .Properties = {{"PDT", "Point Draw Type", ptListIndex, 1},
                   {"DRL", "Draw Row Label", ptBoolean, pstYesNo},
                   {"FAC", "Force Auto-complete Coordinates", ptBoolean, pstYesNo}},
})

QC_DEFINE_CLASS(TBNDataLinkByIndexCfg, {
    .Name = "TBNDataLinkByIndexCfg",
    .Parent = &TBNAbsDataLinkCfg::StaticClass,
    .Code = 9404,
    .Caption = "Index Link Configuration",
})

namespace {

struct TDirectColumn {
    const char* Name;
    int DataType;
    int Role;
    double DefaultNumber;
    const char* DefaultText;
    bool DefaultBool;
};

// Entry i describes column i + 1, so the order must follow the dc constants: dcCoordinate (1) is
// entry 0 and dcSize (10) is entry 9.
constexpr TDirectColumn kDirectColumns[10] = {
    {"Map Coordinate", dlctCoordinate, 1, -1, "Error", false},
    {"Caption", dlctText, 5, -1, "", false},
    {"Border Color", dlctColor, 7, 65280, "Error", false},
    {"Icon Index", dlctInteger, 8, 1, "Error", false},
    {"Show", dlctBoolean, 3, -1, "Error", true},
    {"Font Size", dlctInteger, 9, 8, "Error", false},
    {"Font Name", dlctText, 10, -1, "", false},
    {"Font Color", dlctColor, 11, 0, "Error", false},
    {"Fill Color", dlctColor, 6, 12632256, "Error", false},
    {"Size", dlctReal, 4, 50, "Error", false},
};
// Stands in for column numbers outside 1..10, so that 0 or 11 gives the name "Error", no data type
// and role -1 instead of a read past the table.
constexpr TDirectColumn kErrorColumn{"Error", dlctNone, -1, -1, "Error", false};

const TDirectColumn& DirectColumn(int column) {
    return column >= 1 && column <= 10 ? kDirectColumns[column - 1] : kErrorColumn;
}

bool IsNullPoint(TPoint p) { return p.X == kDataLinkNullPoint.X && p.Y == kDataLinkNullPoint.Y; }

TRect IntersectPixels(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

bool PixelRectInside(const TRect& inner, const TRect& outer) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right && inner.Bottom <= outer.Bottom;
}

// One row's drawn values, read from the cache (defaults where it holds none).
struct TRowValues {
    TPoint Point;
    std::string Caption;
    TColor Border;
    int32_t IconIndex;
    int32_t FontSize;
    std::string FontName;
    TColor FontColor;
    TColor Fill;
    double Size;
};

// Holds references to the paint structure and canvas, so it must not outlive the PaintRows call
// that made it. The icon list may be null; icon rows are then drawn as outlines sized for 32 by 32
// pixels.
class TRowPainter {
public:
    TRowPainter(TQMOPaintStruc& ps, platform::TCanvas& canvas) : Ps(ps), Canvas(canvas) {
        Icons = static_cast<TQBitMapImageList*>(ps.IconImages);
    }

    // The symbol square in pixels; false when it misses the view.
    bool SquarePixels(const TRowValues& v, TRect& pixels) const {
        const TRect square = DataLinkSymbolSquare(v.Point, v.Size);
        if (!WorldRectsIntersect(square, Ps.WorldRect)) return false;
        pixels = WorldRectToPixelRect(square, Ps.PixelRect, Ps.WorldRect, Ps.Scale);
        // World y points up and the callers take widths and heights by subtraction, so the edges
        // are put in ascending order here.
        if (pixels.Left > pixels.Right) std::swap(pixels.Left, pixels.Right);
        if (pixels.Top > pixels.Bottom) std::swap(pixels.Top, pixels.Bottom);
        return true;
    }

    // The rectangle drawn, false when nothing was.
    bool DrawIconRow(const TRowValues& v, TRect& drawn) {
        TRect r;
        if (!SquarePixels(v, r)) return false;
        // A symbol under 3 pixels on either side becomes 3 by 3 from its top left corner, so that
        // a row stays visible when zoomed far out.
        if (r.Right - r.Left < 3 || r.Bottom - r.Top < 3) r = TRect{r.Left, r.Top, r.Left + 3, r.Top + 3};
        int iconW = 32, iconH = 32;
        if (Icons) {
            iconW = Icons->ImageList().Width();
            iconH = Icons->ImageList().Height();
        }
        const int w = r.Right - r.Left, h = r.Bottom - r.Top;
        // A square larger than the icon in either direction shrinks to the icon's size about its
        // centre. With a 32 pixel icon, 100..180 has its centre at 140 and becomes 124..156.
        // Adding the full width to the left edge keeps odd icon sizes exact.
        if (w > iconW || h > iconH) {
            const int cx = r.Left + w / 2, cy = r.Top + h / 2;
            r = TRect{cx - iconW / 2, cy - iconH / 2, cx - iconW / 2 + iconW, cy - iconH / 2 + iconH};
        }
        bool full = false;
        // The sheet counts icons from 1, so the default 1 is the first image, and 0 or less means
        // no icon.
        const int index = v.IconIndex - 1;
        const bool haveIcon = Icons && index >= 0 && index < Icons->GetCount() && Ps.TargetBitmap;
        const int rw = r.Right - r.Left, rh = r.Bottom - r.Top;
        // An icon is drawn only when it lies wholly in the view and is more than 6 pixels each
        // way; otherwise the row gets just its outline.
        if (haveIcon && PixelRectInside(r, Ps.PixelRect) && rw > 6 && rh > 6) {
            if (rh >= iconH || rw >= iconW) {
                Icons->Draw(*Ps.TargetBitmap, r.Left, r.Top, index);
                full = true;
            } else {
                // Here `full` stays false, so a stretched icon also gets the border and no
                // caption. The clear brush below keeps that border from covering the icon.
                Icons->DrawStretched(*Ps.TargetBitmap, r, 255, index);
            }
        }
        if (!full) {
            Canvas.Brush.Style = platform::bsClear;
            Canvas.Pen.Color = v.Border;
            Canvas.Rectangle(IntersectPixels(r, Ps.PixelRect));
        } else if (!v.Caption.empty()) {
            SetRowFont(v);
            const int tw = platform::CanvasTextWidth(Canvas, v.Caption);
            // Centred one pixel below the icon; a caption wider than the icon overhangs on both
            // sides, as a width of 50 under 32 pixels starts 9 to the left.
            platform::CanvasTextRect(Canvas, Ps.PixelRect, r.Left + (rw - tw) / 2, r.Bottom + 1, v.Caption);
        }
        // The adjusted rectangle, not the original square, so that the row label meets what was
        // really drawn.
        drawn = r;
        return true;
    }

    bool DrawShapeRow(const TRowValues& v, int drawType, TRect& drawn) {
        TRect r;
        if (!SquarePixels(v, r)) return false;
        Canvas.Pen.Color = v.Border;
        Canvas.Pen.Style = platform::psSolid;
        Canvas.Pen.Width = 1;
        Canvas.Brush.Style = platform::bsSolid;
        Canvas.Brush.Color = v.Fill;
        const int cx = r.Left + (r.Right - r.Left) / 2, cy = r.Top + (r.Bottom - r.Top) / 2;
        // Polygon corners stop one pixel short of the right and bottom edges, so 10..20 ends at
        // 19. The max keeps them from crossing the left or top edge when the square has no width
        // or height.
        const int right = std::max(r.Left, r.Right - 1), bottom = std::max(r.Top, r.Bottom - 1);
        switch (drawType) {
        case dldtCircle: Canvas.Ellipse(r); break;
        case dldtSquare: Canvas.Rectangle(r); break;
        case dldtTriangle: Canvas.Polygon({{r.Left, bottom}, {right, bottom}, {cx, r.Top}}); break;
        // The diamond, and any other type without a case above.
        default: Canvas.Polygon({{cx, r.Top}, {right, cy}, {cx, bottom}, {r.Left, cy}}); break;
        }
        Canvas.Brush.Style = platform::bsClear;
        drawn = r;
        return true;
    }

    void DrawRowLabel(TPoint at, const std::string& text, const TRowValues& v) {
        SetRowFont(v);
        Canvas.Brush.Style = platform::bsClear;
        platform::CanvasTextRect(Canvas, Ps.PixelRect, at.X, at.Y, text);
    }

private:
    void SetRowFont(const TRowValues& v) {
        if (!v.FontName.empty()) Canvas.Font.Name = v.FontName;
        Canvas.Font.Size = v.FontSize;
        Canvas.Font.Color = v.FontColor;
    }

    TQMOPaintStruc& Ps;
    platform::TCanvas& Canvas;
    TQBitMapImageList* Icons = nullptr;
};

} // namespace

// Coordinates are decimetres, so 10 times the size is the side and 5 times is half of it. Size 50
// at (1000, 2000) gives Left 750, Top 2250, Right 1250, Bottom 1750. Right and Bottom are derived
// from the full side, so rounding the half never changes the width. The sums are made in 64 bits
// and clamped, so a point near the int32 limits saturates instead of wrapping.
TRect DataLinkSymbolSquare(TPoint point, double size) {
    const int64_t h = RoundNearest(size * 5.0), s = RoundNearest(size * 10.0);
    auto clampInt = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return TRect{clampInt(point.X - h), clampInt(point.Y + h), clampInt(point.X - h + s), clampInt(point.Y + h - s)};
}

std::string TBNDataLinkDirectCfg::GetColumnName(int column) { return DirectColumn(column).Name; }
int TBNDataLinkDirectCfg::GetColumnDataType(int column) { return DirectColumn(column).DataType; }
double TBNDataLinkDirectCfg::GetColumnDefaultNumber(int column) { return DirectColumn(column).DefaultNumber; }
std::string TBNDataLinkDirectCfg::GetColumnDefaultText(int column) { return DirectColumn(column).DefaultText; }
bool TBNDataLinkDirectCfg::GetColumnDefaultBool(int column) { return DirectColumn(column).DefaultBool; }
int TBNDataLinkDirectCfg::GetColumnRole(int column) { return DirectColumn(column).Role; }

void TBNDataLinkDirectCfg::SetDrawType(int value) {
    if (value < dldtIcon || value > dldtDiamond || value == DrawType) return;
    DrawType = static_cast<uint8_t>(value);
    Notify(this, cfValue, true);
}

void TBNDataLinkDirectCfg::SetDrawRowLabel(bool value) {
    if (value == DrawRowLabel) return;
    DrawRowLabel = value;
    Notify(this, cfValue, true);
}

void TBNDataLinkDirectCfg::SetForceAutoComplete(bool value) {
    if (value == ForceAutoComplete) return;
    ForceAutoComplete = value;
    Notify(this, cfValue, true);
}

// An empty rectangle on the row's point, without the symbol's size. It does not refresh the cache,
// unlike PaintRows and MapClick. CellExists counts columns from 1 but GetColumn from 0, hence the
// - 1.
TRect TBNDataLinkDirectCfg::GetRowBounds(int32_t row) {
    TBNDataLinkTableCache* cache = ActiveDataLinkCache();
    if (!cache || IsRowIgnored(row) || !cache->CellExists(dcCoordinate, row)) return kDataLinkNullRect;
    const TPoint p = cache->GetColumn(dcCoordinate - 1)->GetPoint(row);
    return TRect{p.X, p.Y, p.X, p.Y};
}

void TBNDataLinkDirectCfg::PaintRows(const void*, TQMOPaintStruc& ps) {
    TBNDataLinkTableCache* cache = ActiveDataLinkCache();
    // Icons go to TargetBitmap alone, so with only a TargetCanvas icon rows fall back to outlines.
    platform::TCanvas* canvas = ps.TargetCanvas ? ps.TargetCanvas : ps.TargetBitmap ? &ps.TargetBitmap->Canvas() : nullptr;
    if (!cache || !canvas) return;
    // Edits only mark cells as stale, so the values must be brought up to date before any is read.
    cache->Refresh();
    // The `col` helper below uses its column unchecked, so a cache with fewer than the ten columns
    // must stop here.
    if (cache->GetColumnCount() < GetColumnCount()) return;
    canvas->Pen = platform::TPen{RGBColor(255, 0, 0), 1, platform::psSolid, platform::pmCopy};
    canvas->Font.Name = "Arial";
    canvas->Font.Size = 8;
    canvas->Font.Color = clBlack;
    canvas->Brush.Style = platform::bsClear;
    auto col = [cache](int c) { return cache->GetColumn(c - 1); };
    TRowPainter painter(ps, *canvas);
    // The coordinate column sets the number of rows; a column with fewer values gives its default
    // for the rest.
    const int32_t rows = col(dcCoordinate)->GetValueCount();
    for (int32_t row = 0; row < rows; ++row) {
        if (IsRowIgnored(row) || !col(dcShow)->GetBool(row)) continue;
        // The order must match the fields of TRowValues: several neighbours are plain numbers, and
        // a swapped pair could still compile.
        TRowValues v{col(dcCoordinate)->GetPoint(row), col(dcCaption)->GetText(row),
                     col(dcBorderColor)->GetInteger(row), col(dcIconIndex)->GetInteger(row),
                     col(dcFontSize)->GetInteger(row), col(dcFontName)->GetText(row),
                     col(dcFontColor)->GetInteger(row), col(dcFillColor)->GetInteger(row), col(dcSize)->GetReal(row)};
        // Row labels count from 1, so row 4 with caption "Pump" reads "5. Pump" in text mode.
        const std::string number = std::to_string(row + 1);
        TRect drawn;
        switch (DrawType) {
        case dldtIcon:
            if (painter.DrawIconRow(v, drawn) && DrawRowLabel) painter.DrawRowLabel({drawn.Right, drawn.Top}, number, v);
            break;
        case dldtText:
            if (!IsNullPoint(v.Point) && PointInWorldRect(ps.WorldRect, v.Point, true))
                painter.DrawRowLabel(WorldToPixel(v.Point, ps.PixelRect, ps.WorldRect, ps.Scale),
                                     DrawRowLabel ? number + ". " + v.Caption : v.Caption, v);
            break;
        default:
            if (painter.DrawShapeRow(v, DrawType, drawn) && DrawRowLabel)
                painter.DrawRowLabel({drawn.Right, drawn.Top}, number, v);
            break;
        }
    }
}

// A click first tries to fill the current row's coordinate cell; when that row may not be written,
// it selects the nearest row instead. Any flag but 0, or a coordinate column without a sheet
// column, does nothing.
bool TBNDataLinkDirectCfg::MapClick(int flag, int32_t x, int32_t y, int& result) {
    result = 0;
    TBNAbsDataLinkCfg* parent = ParentCfg();
    TBNDataLinkTableCache* cache = ActiveDataLinkCache();
    const int32_t sheetColumn = GetColumnSheetIndex(dcCoordinate);
    if (flag != 0 || !parent || !cache || sheetColumn < 0) return false;
    cache->Refresh();
    const int32_t row = parent->GetCurrentRow();
    const bool holdsCoordinate = cache->CellValid(dcCoordinate, row, false);
    // A coordinate that already holds is overwritten only with ForceAutoComplete; a locked sheet
    // or an ignored row is never written.
    const bool write = row >= 0 && !parent->GetLocked() && !parent->IsRowIgnored(row) &&
                       (ForceAutoComplete || !holdsCoordinate);
    if (write) {
        std::string text;
        if (!FormatDataLinkCoordinate(TPoint{x, y}, parent->GetCoordinateFormat(), parent->GetLatLongFormat(), text)) {
            // A click off every grid never replaces a coordinate that holds.
            if (holdsCoordinate) return false;
            text = "Out of bounds";
        }
        // The text goes into the sheet cell, not into the cached point, in the parent's coordinate
        // format that the cache parses.
        parent->SetCellText(sheetColumn, row, text);
        result = 2;
        return true;
    }
    const TBNDataLinkTableCacheCol* points = cache->GetColumn(dcCoordinate - 1);
    if (!points) return false;
    // Larger than any distance between two int32 points, which is at most about 6.1e9, so the
    // first usable row is always taken.
    double best = 9999999999.0;
    int32_t found = -1;
    for (int32_t r = 0, n = points->GetValueCount(); r < n; ++r) {
        const TPoint p = points->GetPoint(r);
        if (IsRowIgnored(r) || IsNullPoint(p)) continue;
        // Converting before subtracting avoids int32 overflow between far points.
        const double d = std::hypot(double(p.X) - x, double(p.Y) - y);
        // The strict comparison keeps the lowest row when two are equally near.
        if (d < best) {
            best = d;
            found = r;
        }
    }
    if (found >= 0) {
        parent->SelectRow(found);
        result = 1;
    }
    return false;
}

// ---- properties ---------------------------------------------------------------------

bool TBNDataLinkDirectCfg::GetPropertyBoolean(int index) {
    switch (index) {
    case piDrawRowLabel: return DrawRowLabel;
    case piForceAutoComplete: return ForceAutoComplete;
    default: return TBNAbsDataLinkCfg::GetPropertyBoolean(index);
    }
}

void TBNDataLinkDirectCfg::SetPropertyBoolean(int index, bool value) {
    switch (index) {
    case piDrawRowLabel: return SetDrawRowLabel(value);
    case piForceAutoComplete: return SetForceAutoComplete(value);
    default: return TBNAbsDataLinkCfg::SetPropertyBoolean(index, value);
    }
}

long double TBNDataLinkDirectCfg::GetPropertyNumber(int index) {
    return index == piDrawType ? DrawType : TBNAbsDataLinkCfg::GetPropertyNumber(index);
}

void TBNDataLinkDirectCfg::SetPropertyNumber(int index, long double value) {
    if (index != piDrawType) return TBNAbsDataLinkCfg::SetPropertyNumber(index, value);
    // Halves round to even, so 2.5 gives 2. The range is checked before narrowing to int, since
    // 4294967297 would otherwise turn into 1; values out of range are ignored.
    const int64_t v = RoundHalfEven(value);
    if (v >= dldtIcon && v <= dldtDiamond) SetDrawType(static_cast<int>(v));
}

std::string TBNDataLinkDirectCfg::GetPropertyString(int index) {
    return index == piDrawType ? DrawTypeNames().at(DrawType) : TBNAbsDataLinkCfg::GetPropertyString(index);
}

void TBNDataLinkDirectCfg::GetPropertyListItems(int index, TQStringList& list) {
    if (index == piDrawType) return FillEnumCaptions(list, DrawTypeNames(), 0, 5, true, 4);
    TBNAbsDataLinkCfg::GetPropertyListItems(index, list);
}
