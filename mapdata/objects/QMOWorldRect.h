#pragma once
// World rectangles (native decimetres, y up: Top >= Bottom), world <-> pixel
// arithmetic for a view, view fitting, the split of a view at the wrap line,
// segment clipping to world rectangles and point location on polylines.
// nearest() rounds halves to even; half() truncates toward zero.
#include <cstdint>

#include "mapdata/objects/MapGeomTypes.h"

struct TQMOPaintStruc;

TRect FlipRectVertical(const TRect& r);
TPoint WorldRectCenter(const TRect& r);
// Widths of rectangles read from stored data wrap rather than overflow.
inline int32_t WorldRectWidth(const TRect& r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r.Right) - static_cast<uint32_t>(r.Left));
}
inline int32_t WorldRectHeight(const TRect& r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r.Top) - static_cast<uint32_t>(r.Bottom));
}
bool PointInWorldRect(const TRect& r, TPoint p, bool inclusive);
bool PointOnWorldRectBorder(const TRect& r, TPoint p);
TRect WorldRectAround(TPoint p, int32_t w, int32_t h);
TRect InflateWorldRect(const TRect& r, int32_t d);
TRect InflateWorldRectXY(const TRect& r, int32_t dx, int32_t dy);
TRect UnionWorldRectPoint(const TRect& r, TPoint p);
TRect UnionWorldRects(const TRect& a, const TRect& b);
TRect ScaleWorldRectAroundCenter(const TRect& r, int32_t minWidth, double scaleX, double scaleY);
bool WorldRectContainsRect(const TRect& outer, const TRect& inner);
bool WorldRectsIntersect(const TRect& a, const TRect& b);
TRect NormalizeWorldRect(const TRect& r, bool nonEmpty);
TRect OffsetWorldRect(const TRect& r, int32_t dx, int32_t dy);
TPoint ClampPointToWorldRect(TPoint p, const TRect& r);
TRect ConstrainWorldRect(const TRect& a, const TRect& b);
TRect PointsWorldBounds(const TPoint* points, int32_t count);

int32_t WorldToPixelX(int32_t x, int32_t pixelLeft, int32_t worldLeft, double scale);
int32_t WorldToPixelY(int32_t y, int32_t pixelBottom, int32_t worldBottom, double scale);
int32_t PixelToWorldX(int32_t x, int32_t pixelLeft, int32_t worldLeft, double scale);
int32_t PixelToWorldY(int32_t y, int32_t pixelBottom, int32_t worldBottom, double scale);
int32_t WorldToPixelXAt(const TPoint* points, int32_t index, int32_t pixelLeft, int32_t worldLeft,
                        double scale);
int32_t WorldToPixelYAt(const TPoint* points, int32_t index, int32_t pixelBottom,
                        int32_t worldBottom, double scale);
TPoint WorldToPixel(TPoint p, const TRect& pixelRect, const TRect& worldRect, double scale);
TPoint WorldToPixelAt(const TPoint* points, int32_t index, const TRect& pixelRect,
                      const TRect& worldRect, double scale);
TPoint PixelToWorld(TPoint p, const TRect& pixelRect, const TRect& worldRect, double scale);
TRect WorldRectToPixelRect(const TRect& r, const TRect& pixelRect, const TRect& worldRect,
                           double scale);
TRect PixelRectToWorldRect(const TRect& r, const TRect& pixelRect, const TRect& worldRect,
                           double scale);
// viewCorner: (world Left, world Top) of the view.
TRect WorldRectToPixelRectFrom(const TRect& pixelRect, TPoint viewCorner, const TRect& r,
                               double scale);
TRect WorldRectToPixelRectSized(const TRect& pixelRect, TPoint viewCorner, const TRect& r,
                                int32_t minSize, bool square, int32_t maxHeight, int32_t maxWidth,
                                double scale);

// Fits Requested to the client: width limits, the client's aspect, then moved
// (never resized) into Bounds when Bounds is not empty.
void FitViewRect(const TRect& requested, const TRect& client, const TRect& bounds,
                 bool keepHeight, int32_t minWidth, int32_t maxWidth, TRect& result,
                 double& scale);
// One sub-view, or two when the view crosses the wrap line (WrapHalfWidth).
void PrepareSubViews(TQMOPaintStruc& ps);

TPoint WorldRectBorderCrossing(const TRect& r, TPoint a, TPoint b);
bool ClipWorldSegment(const TRect& r, TPoint p1, TPoint p2, TPoint& end2, TPoint& end1);
bool ClipSegmentToWorldRect(TPoint p1, TPoint p2, const TRect& r, TPoint& end2, TPoint& end1);

// 1-based vertex index near Q (0 when no segment is near) and the signed
// distance from that vertex along the segment.
int32_t LocatePointOnPolyline(const TPoint* points, int32_t count, TPoint q, double tolerance,
                              double& distance);
