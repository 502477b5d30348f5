/*
 * Draws the two north symbols straight onto a canvas, in pixels with y growing downwards. The
 * circle's triangle follows from its radius. The rose is first worked out unrotated: line
 * crossings become polar points around the centre, these are listed as arms, and only then is each
 * point rotated and rounded to a pixel. What the drawing sets on the canvas, such as pen and
 * brush, is not put back afterwards.
 */
#include "display/layers/QNorthArrow.h"

#include <cmath>
#include <vector>

#include "foundation/base/QGeom.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

using platform::TCanvas;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ties go to the even number under the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int Nearest(double v) { return static_cast<int>(std::nearbyint(v)); }

struct Polar {
    double r = 0, t = 0;
    // Half a turn about the centre, which lets the east side of the rose reuse the points worked
    // out for the west.
    Polar Turned() const { return {r, t + kPi}; }
};

struct Rose {
    double cx, cy, rot;
    // Angles run counter-clockwise from east, so the sine is subtracted. With rot 0, r 50 and t
    // kPi / 2 the point lands 50 pixels above the centre.
    TPoint Place(Polar p) const {
        return {Nearest(std::cos(p.t + rot) * p.r + cx), Nearest(cy - std::sin(p.t + rot) * p.r)};
    }
};

TRect Line(TPoint a, TPoint b) { return MakeRect(a.X, a.Y, b.X, b.Y); }

// The crossing of two lines as a polar point around the centre; the centre
// itself when the lines are parallel (a rose too small to have arms).
Polar Crossing(TPoint a1, TPoint a2, TPoint b1, TPoint b2, double cx, double cy) {
    Polar p;
    if (!LineIntersectionPolar(Line(a1, a2), Line(b1, b2), cx, cy, p.r, p.t)) return {};
    return p;
}

void SetBlackPen(TCanvas& c, int width) {
    c.Pen.Color = clBlack;
    c.Pen.Width = width;
    c.Pen.Style = platform::psSolid;
    c.Pen.Mode = platform::pmCopy;
}

void DrawCircleArrow(TCanvas& canvas, const TRect& rect, bool showN) {
    canvas.Ellipse(rect);
    const TPoint c = RectCenter(rect);
    const double r = (rect.Right - rect.Left) / 2.0;
    const double e = r / 2.0;
    // Half the base of an equilateral triangle whose base lies r / 2 below the centre: r 50 gives
    // e 25 and f 43.3.
    const double f = std::sqrt(r * r - e * e);
    const int h = Nearest(c.Y + e);
    const TPoint left{Nearest(c.X - f), h}, right{Nearest(c.X + f), h};
    canvas.Polyline({left, {c.X, rect.Top}, right, left});
    if (showN) {
        canvas.Font.Name = "Arial";
        canvas.Font.Size = 10;
        canvas.Font.Bold = canvas.Font.Italic = false;
        canvas.Font.Color = clBlack;
        // A clear brush keeps the text from painting a box over the arrow.
        canvas.Brush.Style = platform::bsClear;
        const int w = platform::CanvasTextWidth(canvas, "N"), th = platform::CanvasTextHeight(canvas, "N");
        platform::CanvasTextOut(canvas, c.X - w / 2, c.Y - th / 2, "N");
    }
}

} // namespace

void DrawNorthArrow(TCanvas& canvas, const TRect& rect, int style, bool showN) {
    SetBlackPen(canvas, 1);
    if (style == 0) DrawCircleArrow(canvas, rect, showN);
    else if (style == 3) DrawCompassRose(canvas, rect, 0.0, 10, showN, 20);
}

void DrawCompassRose(TCanvas& canvas, const TRect& rect, double rotationDegrees, int armHalfWidth, bool showN,
                     int markerSize) {
    const double rot = rotationDegrees / 180.0 * kPi;
    const int E = (rect.Right - rect.Left) / 2, F = (rect.Bottom - rect.Top) / 2;
    const int cx = rect.Left + E, cy = rect.Top + F;
    const int d = armHalfWidth;
    SetBlackPen(canvas, 1);
    canvas.Brush.Color = clBlack;
    canvas.Brush.Style = platform::bsSolid;
    canvas.Brush.Bitmap = nullptr;

    const TPoint N{cx, cy - F}, S{cx, cy + F}, W{cx - E, cy};
    const TPoint Dn{cx, cy - d}, Ds{cx, cy + d}, Dw{cx - d, cy};
    // Diagonal tips reach 0.65 of the half width: a rect 100 wide gives G 32.5, so NW lies 23
    // pixels left of and 23 above the centre.
    const double G = 0.65 * E;
    const TPoint NW{Nearest(cx + std::cos(3 * kPi / 4) * G), Nearest(cy - std::sin(3 * kPi / 4) * G)};
    const TPoint SW{Nearest(cx + std::cos(5 * kPi / 4) * G), Nearest(cy - std::sin(5 * kPi / 4) * G)};
    // Ksw and Knw are the notches between neighbouring main arms. The A and B points below are
    // where the sides of a diagonal arm meet the edges of the main arms.
    const Polar Ksw = Crossing(S, Dw, W, Ds, cx, cy), Knw = Crossing(N, Dw, W, Dn, cx, cy);
    const Polar A1 = Crossing(W, Dn, NW, Dw, cx, cy), A2 = Crossing(N, Dw, NW, Dn, cx, cy);
    const Polar B1 = Crossing(W, Ds, SW, Dw, cx, cy), B2 = Crossing(S, Dw, SW, Ds, cx, cy);
    const Polar centre{};

    struct Arm {
        Polar p1, p2, p3, p4;
    };
    const Arm arms[] = {
        {{double(F), kPi / 2}, {double(d), kPi}, centre, {double(d), 0}},
        {{double(F), 3 * kPi / 2}, {double(d), 0}, centre, {double(d), kPi}},
        {{double(E), kPi}, Ksw, {double(d), kPi}, Knw},
        {{double(E), 0}, Ksw.Turned(), {double(d), 0}, Knw.Turned()},
        {{G, 3 * kPi / 4}, A1, Knw, A2},
        {{G, 5 * kPi / 4}, B2, Ksw, B1},
        {{G, 7 * kPi / 4}, A1.Turned(), Knw.Turned(), A2.Turned()},
        {{G, 9 * kPi / 4}, B2.Turned(), Ksw.Turned(), B1.Turned()},
    };
    const Rose rose{double(cx), double(cy), rot};
    for (const Arm& a : arms) {
        const TPoint p1 = rose.Place(a.p1), p2 = rose.Place(a.p2), p3 = rose.Place(a.p3), p4 = rose.Place(a.p4);
        // The p2 half of an arm is filled black and the p4 half only outlined, which gives the
        // two-tone look.
        canvas.Polygon({p1, p2, p3});
        canvas.Polyline({p1, p3, p4, p1});
    }
    if (showN) {
        canvas.Pen.Width = 2;
        // The letter's centre turns with the rose, markerSize beyond the north tip and so outside
        // rect, but its strokes stay upright.
        const int x = cx + Nearest(std::cos(rot + kPi / 2) * (F + markerSize));
        const int y = cy - Nearest(std::sin(rot + kPi / 2) * (F + markerSize));
        const int m = markerSize / 2;
        canvas.Polyline({{x - m, y + m}, {x - m, y - m}, {x + m, y + m}, {x + m, y - m}});
    }
}
