#pragma once
// Lines clipped to a rectangle, drawn on any canvas with MoveTo and LineTo
// (the platform canvas of the drawing layer). A template, so the base
// library stays free of the drawing platform.
#include "foundation/base/QGeom.h"

// Draws the part of P1-P2 inside the rectangle (edges included); false when
// nothing of it lies inside.
template <class Canvas>
bool DrawClippedLine(Canvas& canvas, TPoint p1, TPoint p2, const TRect& r) {
    TPoint a, b;
    if (!ClipLineToRect(p1, p2, r, a, b)) return false;
    canvas.MoveTo(a.X, a.Y);
    canvas.LineTo(b.X, b.Y);
    return true;
}

// The rectangle's edges (top, right, bottom, left), each clipped to Clip.
template <class Canvas>
bool DrawClippedRectOutline(Canvas& canvas, const TRect& r, const TRect& clip) {
    bool any = DrawClippedLine(canvas, TPoint{r.Left, r.Top}, TPoint{r.Right, r.Top}, clip);
    any = DrawClippedLine(canvas, TPoint{r.Right, r.Top}, TPoint{r.Right, r.Bottom}, clip) || any;
    any = DrawClippedLine(canvas, TPoint{r.Right, r.Bottom}, TPoint{r.Left, r.Bottom}, clip) || any;
    any = DrawClippedLine(canvas, TPoint{r.Left, r.Bottom}, TPoint{r.Left, r.Top}, clip) || any;
    return any;
}
