#pragma once
// Plane geometry on integer points and pixel rectangles (y down,
// Left <= Right, Top <= Bottom) unless a function says "either orientation".
// World rectangles with y up have their own arithmetic in the display layer.
//
// A segment is a TRect used as two points: (Left, Top) to (Right, Bottom).
// Point arrays are a pointer and a count; segment I (1-based) runs from
// point I-1 to point I, and in a closed figure segment Count closes it.
#include <cstdint>
#include <vector>

#include "platform/core/Types.h"

struct TQDoublePoint {
    double X = 0.0;
    double Y = 0.0;
    friend bool operator==(const TQDoublePoint&, const TQDoublePoint&) = default;
};

struct TQDoubleRect {
    double Left = 0.0;
    double Top = 0.0;
    double Right = 0.0;
    double Bottom = 0.0;
    friend bool operator==(const TQDoubleRect&, const TQDoubleRect&) = default;
};

// The "no rectangle" and "no point" values.
inline constexpr TRect kEmptyRect{-1, -1, -1, -1};
inline constexpr TPoint kEmptyPoint{-2147483647, -2147483647};

TQDoublePoint MakeDoublePoint(double x, double y);
inline TQDoublePoint DoublePoint(double x, double y) { return MakeDoublePoint(x, y); }
TQDoubleRect MakeDoubleRect(double left, double top, double right, double bottom);

TPoint* PointArrayItem(TPoint* points, int32_t n);
const TPoint* PointArrayItem(const TPoint* points, int32_t n);
inline TPoint* NextPointItem(TPoint* p) { return p + 1; }
inline const TPoint* NextPointItem(const TPoint* p) { return p + 1; }

// Distances and nearest items.
double PointDistanceSqr(TPoint a, TPoint b);
double PointDistance(TPoint a, TPoint b);
inline double PointToPointDistance(TPoint a, TPoint b) { return PointDistance(a, b); }
double FloatPointDistance(TQDoublePoint a, TQDoublePoint b);
double PointToSegmentDistance(const TRect& segment, TPoint p, TPoint& nearest);
double PointToPolylineDistance(const TPoint* points, int32_t count, TPoint p, double limit);
double PointToPolygonDistance(const TPoint* points, int32_t count, TPoint p, double limit);
// 0 miss; 1 nearest point is P1; 2 it is P2; 3 elsewhere on the segment.
int HitTestSegment(TPoint p1, TPoint p2, TPoint p, double tolerance, TPoint& nearest);
int32_t NearestPointIndex(TPoint p, const TPoint* points, int32_t count, double& distance);
int32_t FindLongSegment(const TPoint* points, int32_t count, double& length, double minLength);
bool PointSetsWithinDistance(const TPoint* a, int32_t countA, const TPoint* b, int32_t countB,
                             double maxDist);
int32_t NearestPolylineSegment(const TPoint* points, int32_t count, TPoint p, bool closed);

// Intersections and containment.
bool LineIntersection(const TRect& a, const TRect& b, TQDoublePoint& result);
bool SegmentsIntersect(const TRect& a, const TRect& b, TQDoublePoint& result, int32_t tolerance);
bool LineIntersectionPolar(const TRect& a, const TRect& b, double x, double y, double& distance,
                           double& angle);
// Crossings of the segment with the polygon's edges, closing edge first; at
// most abs(maxCount) of them.
int32_t SegmentPolygonIntersections(const TPoint* polygon, int32_t count, const TRect& segment,
                                    std::vector<TQDoublePoint>& result, int32_t maxCount);
// Even-odd rule: left and top edges of a square are inside, right and bottom outside.
bool PointInPolygon(const TPoint* points, int32_t count, TPoint p);

// Polylines and polygons.
TRect PointsBoundsRect(const TPoint* points, int32_t count);
double PolylineLength(const TPoint* points, int32_t count, bool closed); // decimetres in, metres out
double ShoelaceArea(const TPoint* points, int32_t count, bool absolute, double scale);
void LongestEdgesMidpoint(const TPoint* points, int32_t count, TPoint& p);
bool ReversePoints(TPoint* points, int32_t count);
TPoint MidPoint(TPoint a, TPoint b);

// Points and rectangles.
inline bool PointsEqual(TPoint a, TPoint b) { return a == b; }
inline bool RectsEqual(const TRect& a, const TRect& b) { return a == b; }
TPoint OffsetPointBy(TPoint p, int32_t dx, int32_t dy);
TRect OffsetRectBy(const TRect& r, int32_t dx, int32_t dy);
TRect OrderedRect(const TRect& r);
bool PointInRect(const TRect& r, TPoint p, bool strict = false);
bool FloatPointInRect(const TRect& r, TQDoublePoint p, bool strict = false);
TPoint RectTopRight(const TRect& r);
TPoint RectBottomLeft(const TRect& r);
bool IsRectCorner(const TRect& r, TPoint p);
bool PointOnRectBorder(const TRect& r, TPoint p);
TRect RectAroundPoint(TPoint p, int32_t w, int32_t h);
TRect InflateRectBy(const TRect& r, int32_t d);
TRect InflateRectXY(const TRect& r, int32_t dx, int32_t dy);
TRect EnsureMinRectSize(const TRect& r, int32_t min);
TRect ScaleRectAroundCenter(const TRect& r, double scaleX, double scaleY);
TRect FitRectAspect(const TRect& source, const TRect& target, int32_t margin, bool byWidth,
                    bool byHeight);
TRect IncludePointInRect(const TRect& r, TPoint p);
TQDoubleRect IncludeFloatPointInRect(const TQDoubleRect& r, TQDoublePoint p);
TRect AddRectToBounds(const TRect& bounds, const TRect& r);
inline int32_t RectWidth(const TRect& r) { return r.Right - r.Left; }
inline int32_t RectHeight(const TRect& r) { return r.Bottom - r.Top; }
double RectArea(const TRect& r);
int32_t RectCenterX(const TRect& r);
int32_t RectCenterY(const TRect& r);
TPoint RectCenter(const TRect& r);
bool RectsOverlap(const TRect& a, const TRect& b, bool strict);
bool RectsOverlapOrSpanY(const TRect& a, const TRect& b, bool strict);
bool RectsOverlapOrSpanX(const TRect& a, const TRect& b, bool strict);
bool RectInRect(const TRect& a, const TRect& b);
TRect ConstrainRect(const TRect& r, const TRect& bounds);
// For a segment whose two ends lie outside the rectangle: the part inside,
// Near being the end nearer to P1.
bool ClipSegmentToRect(const TRect& r, TPoint p1, TPoint p2, TPoint& nearPt, TPoint& farPt);
// Where the way from A (outside) to B (inside) crosses the border; A when inside.
TPoint RectBorderCrossing(const TRect& r, TPoint a, TPoint b);
TRect CenteredSquare(const TRect& r);
TRect GridCellRect(const TRect& r, int32_t columns, int32_t rows, int32_t column, int32_t row);

// The part of the line P1-P2 inside the rectangle (edges included); false
// when none of it is. Drawing helpers move to A and draw to B.
bool ClipLineToRect(TPoint p1, TPoint p2, const TRect& r, TPoint& a, TPoint& b);
