/*
 * Writes lines of text inside a polygon at the largest font size found to fit between two limits,
 * or marks the spot with a diamond when no text is written. The polygon is cut into horizontal
 * rows one line high, the widest inner stretch of each row becomes a slot, and a run of
 * consecutive slots wide enough for the lines is sought. Member fields carry the result between
 * steps, so drawing must follow a successful fit test at the same size. Slots and widths are both
 * ordered from the bottom upwards. A separate routine dots the ends of long edges.
 */
#include "display/painters/QPolygonTextPainter.h"

#include <algorithm>
#include <cmath>

#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/Text.h"

using platform::TCanvas;

namespace {

// Needs at least one point, since the box starts from p[0]. Right and Bottom are the largest
// vertex coordinates themselves, not one past them.
TRect PointBounds(int32_t count, const TPoint* p) {
    TRect b{p[0].X, p[0].Y, p[0].X, p[0].Y};
    for (int32_t i = 1; i < count; ++i) {
        b.Left = std::min(b.Left, p[i].X);
        b.Right = std::max(b.Right, p[i].X);
        b.Top = std::min(b.Top, p[i].Y);
        b.Bottom = std::max(b.Bottom, p[i].Y);
    }
    return b;
}

// Boxes that only touch along an edge also count as meeting.
bool Meets(const TRect& a, const TRect& b) {
    return a.Left <= b.Right && b.Left <= a.Right && a.Top <= b.Bottom && b.Top <= a.Bottom;
}

// A blank line in the middle is kept, but a break at the very end adds no line: "a\r\n\nb\n" gives
// "a", "" and "b". Empty text gives one empty line, so the result always holds at least one.
std::vector<TQPolygonTextLine> SplitLines(const std::string& text) {
    std::vector<TQPolygonTextLine> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back({text.substr(start, end - start), nullptr});
        if (end == text.size()) break;
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        if (start == text.size()) break;
    }
    return lines;
}

} // namespace

void TQPolygonTextPainter::PaintTextInPolygon(TQMOPaintStruc& ps, const TPoint* points, int32_t count,
                                              const std::string& text) {
    if (ps.TargetCanvas) PaintPolygonText(*ps.TargetCanvas, ps.PixelRect, text, count, points);
}

void TQPolygonTextPainter::PaintPolygonText(TCanvas& canvas, const TRect& clip, const std::string& text,
                                            int32_t count, const TPoint* points) {
    DrawPolygonLabel(canvas, clip, false, SplitLines(text), count, points, 1.0, true);
}

// A null style selects the painter's own colour, bold and italic. The font name comes from the
// painter in either case.
void TQPolygonTextPainter::SetFont(TCanvas& canvas, int32_t size, const TQPolygonTextLineObj* style) const {
    canvas.Font.Name = FontName;
    canvas.Font.Size = size;
    canvas.Font.Color = style ? style->Color : TextColor;
    canvas.Font.Bold = style ? style->Bold : Bold;
    canvas.Font.Italic = style ? style->Italic : Italic;
}

// The caller must have set the font, because the row height is measured from it. HasAnchor is not
// cleared here, so if no row yields a slot, an anchor from an earlier size stays in force.
void TQPolygonTextPainter::ComputeRows(TCanvas& canvas, const TRect& b, int32_t count, const TPoint* p) {
    Slots.clear();
    const TRect r{b.Left - 10, b.Top + 2, b.Right + 10, b.Bottom - 2};
    const int h = platform::CanvasTextHeight(canvas, "0") + ExtraLineSpacing;
    if (h <= 0) return;
    // With bounds from 0 to 100 and h = 20, r runs from 2 to 98 and (98 - 2 - 4) / 20 gives 4
    // rows, their tops at 76, 56, 36 and 16.
    const int n = std::min(kMaxRows, std::max(0, (r.Bottom - r.Top - 4) / h));
    double bestWeight = -1e300;
    double xs[kMaxCrossings];
    for (int k = 1; k <= n; ++k) {
        const int top = r.Bottom - h - 2 - (k - 1) * h;
        // The scan segment runs from the left at the row's top to the right
        // half a row lower, so that horizontal edges are still crossed.
        const double x0 = r.Left, y0 = top, x1 = r.Right, y1 = top + h / 2;
        int found = 0;
        for (int32_t i = 0; i < count && found < kMaxCrossings; ++i) {
            const TPoint a = p[i], c = p[(i + 1) % count];
            const double ex = c.X - a.X, ey = c.Y - a.Y, sx = x1 - x0, sy = y1 - y0;
            const double den = sx * ey - sy * ex;
            // The edge is parallel to the scan, and dividing by den would be impossible.
            if (den == 0) continue;
            const double t = ((a.X - x0) * ey - (a.Y - y0) * ex) / den; // along the scan
            const double u = ((a.X - x0) * sy - (a.Y - y0) * sx) / den; // along the edge
            // u stops short of 1 so that a vertex shared by two edges counts only with the edge
            // that starts there. Counting it twice would upset the pairing below.
            if (t < 0 || t > 1 || u < 0 || u >= 1) continue;
            xs[found++] = x0 + t * sx;
        }
        if (found < 2) continue;
        std::sort(xs, xs + found);
        double bestW = -1, l = 0, rr = 0;
        // Sorted crossings alternate between entering and leaving, so they are taken two by two:
        // 10, 40, 60 and 120 give stretches of 30 and 60, and the slot becomes 60 to 120.
        for (int j = 0; j + 1 < found; j += 2)
            if (xs[j + 1] - xs[j] > bestW) {
                bestW = xs[j + 1] - xs[j];
                l = xs[j];
                rr = xs[j + 1];
            }
        const TRect slot{RoundToNearest(l), top, RoundToNearest(rr), top + h};
        Slots.push_back(slot);
        const double half = n / 2.0;
        // Favours wide rows near the middle: with n = 4 the factors for k = 1 to 4 are 2, 3, 2 and
        // 1. The best row's centre becomes the marker's anchor.
        const double weight = (3 - 2 * std::fabs(half - k) / half) * (slot.Right - slot.Left);
        if (weight > bestWeight) {
            bestWeight = weight;
            HasAnchor = true;
            Anchor = {(slot.Left + slot.Right) / 2, (slot.Top + slot.Bottom) / 2};
        }
    }
}

bool TQPolygonTextPainter::TrySize(TCanvas& canvas, const std::vector<TQPolygonTextLine>& lines, int32_t count,
                                   const TPoint* points, int32_t size) {
    size = std::max(size, 2);
    const size_t nLines = std::min<size_t>(lines.size(), kMaxLines);
    if (nLines == 0 || count < 3) return false;
    Bounds = PointBounds(count, points);
    SetFont(canvas, size, nullptr);
    Widths.assign(nLines, 0);
    int widest = 0;
    for (size_t i = 0; i < nLines; ++i) {
        SetFont(canvas, size, lines[i].Style);
        // Stored in reverse, so that Widths[0] is the last line and matches the lowest slot.
        Widths[nLines - 1 - i] = platform::CanvasTextWidth(canvas, lines[i].Text);
        widest = std::max(widest, Widths[nLines - 1 - i]);
    }
    // ComputeRows measures the row height, so it must see the painter's own font and not the style
    // of the last line measured.
    SetFont(canvas, size, nullptr);
    if (widest <= 0) return false;
    ComputeRows(canvas, Bounds, count, points);
    const size_t m = Slots.size();
    if (m < nLines) return false;
    bool fits = false;
    double best = 0;
    // Tries each run of nLines consecutive slots, d being its lowest. Every line needs its width
    // plus a margin on both sides.
    for (size_t d = 0; d + nLines <= m; ++d) {
        double sum = 0;
        bool ok = true;
        for (size_t j = 0; j < nLines && ok; ++j) {
            const int w = Slots[d + j].Right - Slots[d + j].Left;
            ok = w >= Widths[j] + 2 * Margin;
            sum += w - Widths[j];
        }
        if (!ok) continue;
        const double half = m / 2.0;
        // Average spare width, weighted towards the middle run: for 4 slots and 2 lines the
        // factors for d = 0, 1 and 2 are 2, 3 and 2.
        const double score = (3 - 2 * std::fabs(half - double(d + 1)) / half) * (sum / nLines);
        if (!fits || score > best) {
            fits = true;
            best = score;
            RunStart = d;
        }
    }
    return fits;
}

// Relies on Slots and RunStart as left by a TrySize that returned true for this size and these
// lines.
void TQPolygonTextPainter::DrawLines(TCanvas& canvas, const std::vector<TQPolygonTextLine>& lines, int32_t size,
                                     bool debug) {
    const size_t nLines = std::min<size_t>(lines.size(), kMaxLines);
    canvas.Brush.Style = platform::bsClear;
    for (size_t j = 0; j < nLines; ++j) { // lowest slot (last line) first
        const TQPolygonTextLine& line = lines[nLines - 1 - j];
        const TRect& slot = Slots[RunStart + j];
        SetFont(canvas, size, line.Style);
        const int tw = platform::CanvasTextWidth(canvas, line.Text);
        const int x = slot.Left + (slot.Right - slot.Left - tw) / 2;
        platform::CanvasTextOut(canvas, x, slot.Top, line.Text);
        // LastDrawn covers only the bottom line of the label, not the whole block.
        if (j == 0) LastDrawn = {x, slot.Top, x + tw, slot.Top + platform::CanvasTextHeight(canvas, line.Text)};
        if (debug) platform::DrawRectOutline(canvas, slot, 0x0000FF, platform::psSolid, 1);
    }
    SetFont(canvas, size, nullptr);
    LastSize = size;
}

// True means the text was written or there was nothing to place (no lines, no points or fewer than
// 3). False means the polygon is outside the clip or got at most a marker.
bool TQPolygonTextPainter::DrawPolygonLabel(TCanvas& canvas, const TRect& clip, bool debug,
                                            const std::vector<TQPolygonTextLine>& lines, int32_t count,
                                            const TPoint* points, double scale, bool allowShrink) {
    if (lines.empty() || count < 3 || !points) return true;
    const TRect b = PointBounds(count, points);
    if (!Meets(b, clip)) return false;
    HasAnchor = false;
    LastSize = 0;
    const int smallest = std::max(RoundToNearest(SmallestSize * scale), 2);
    const int largest = std::max(RoundToNearest(LargestSize * scale), 2);
    const size_t nLines = std::min<size_t>(lines.size(), kMaxLines);
    int widest = 0;
    for (size_t i = 0; i < nLines; ++i) {
        SetFont(canvas, smallest, lines[i].Style);
        widest = std::max(widest, platform::CanvasTextWidth(canvas, lines[i].Text));
    }
    SetFont(canvas, smallest, nullptr);

    bool written = false;
    // Even at the smallest size the widest line exceeds the bounds, so no fit is tried and only an
    // anchor is sought.
    if (b.Right - b.Left < widest + 2 * Margin) {
        if (b.Right - b.Left > 2 * Margin && b.Bottom - b.Top > 2 * Margin) {
            ComputeRows(canvas, b, count, points);
        } else {
            HasAnchor = true;
            Anchor = {(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};
        }
    } else if (TrySize(canvas, lines, count, points, largest)) {
        DrawLines(canvas, lines, largest, debug);
        written = true;
    } else if (allowShrink && TrySize(canvas, lines, count, points, smallest)) {
        // Bisection in which lo has always passed TrySize and hi has failed. From 6 and 12, if 9
        // passes and 10 fails, the loop ends with lo = 9.
        int lo = smallest, hi = largest;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (TrySize(canvas, lines, count, points, mid)) lo = mid;
            else hi = mid;
        }
        // The last size tried may have been a failed one, so the slots and RunStart are rebuilt
        // for lo before drawing.
        TrySize(canvas, lines, count, points, lo);
        DrawLines(canvas, lines, lo, debug);
        written = true;
    }
    if (!written && Marker && HasAnchor) {
        const TRect r{Anchor.X - MarkerHalfSize, Anchor.Y - MarkerHalfSize, Anchor.X + MarkerHalfSize,
                      Anchor.Y + MarkerHalfSize};
        platform::DrawDiamondShape(canvas, r, MarkerColor, true, platform::bsSolid, clBlack);
        LastDrawn = r;
    }
    return written;
}

// Returns true when at least one edge was dotted. The canvas keeps the pen, font and brush
// settings made here.
bool TQPolygonTextPainter::DrawEdgeTexts(TCanvas& canvas, const TRect& clip, bool closed, int32_t count,
                                         const TPoint* p, const TPoint* nativePoints, double scale) {
    (void)nativePoints; // the edge text is empty: only the end dots show
    if (count < 2 || !p) return false;
    canvas.Pen.Color = 0x0000FF;
    canvas.Pen.Style = platform::psSolid;
    canvas.Pen.Width = 1;
    canvas.Font.Name = FontName;
    canvas.Font.Size = std::max(RoundToNearest(EdgeTextSize * scale), 2);
    canvas.Font.Bold = canvas.Font.Italic = false;
    canvas.Font.Color = EdgeTextColor;
    canvas.Brush.Style = platform::bsClear;
    double area = 0;
    for (int32_t i = 0; i < count; ++i) {
        const TPoint a = p[i], c = p[(i + 1) % count];
        // Shoelace sum, twice the signed area at a tenth of the scale. With y pointing down, a
        // positive sum means the points run clockwise on screen.
        area += (a.X * 0.1) * (c.Y * 0.1) - (c.X * 0.1) * (a.Y * 0.1);
    }
    const bool forward = count > 2 && area >= 0;
    const int32_t edges = closed ? count : count - 1;
    auto inside = [&](TPoint q) { return q.X > clip.Left && q.X < clip.Right && q.Y > clip.Top && q.Y < clip.Bottom; };
    bool marked = false;
    for (int32_t e = 0; e < edges; ++e) {
        TPoint a, c;
        if (forward) {
            a = p[e];
            c = p[(e + 1) % count];
        } else {
            a = p[count - 1 - e];
            // Walks the points backwards; adding count keeps the index from going negative. With 4
            // points, e = 0 joins p[3] to p[2] and e = 3 joins p[0] to p[3].
            c = p[(count - 2 - e + count) % count];
        }
        // Both ends must lie strictly within the clip, so an edge that merely passes through it is
        // skipped, as is one of 120 pixels or less.
        if (!inside(a) || !inside(c)) continue;
        if (std::hypot(double(c.X - a.X), double(c.Y - a.Y)) <= 120) continue;
        // The y difference is negated because pixel rows grow downwards, which makes 90 degrees
        // point up. Edges heading left are then turned round to run left to right.
        double dir = std::atan2(-double(c.Y - a.Y), double(c.X - a.X)) * 180 / 3.14159265358979323846;
        if (dir < 0) dir += 360;
        if (dir > 90 && dir < 270) std::swap(a, c);
        canvas.SetPixel(a.X, a.Y, canvas.Pen.Color);
        canvas.SetPixel(c.X, c.Y, canvas.Pen.Color);
        marked = true;
    }
    return marked;
}
