#pragma once
// Clipping a polygon to a rectangle into closed pieces, and the length and
// area of map objects in metres. Coordinates are native decimetres (world
// coordinates, y up).
#include <cstdint>
#include <vector>

#include "platform/core/Types.h"

// Clips the polygon of Count points to ClipRect (each edge first clamped
// into Bounds) and writes the closed pieces one after another into Output
// (room for Capacity points); Pieces receives each piece's point count.
//
// The pieces run clockwise. A counter-clockwise ring is reversed IN PLACE
// in the caller's Points first, so the caller must pass points it may have
// changed (its own decoded buffer). Border points are rounded to the
// nearest integer, halves to even.
//
// False, with Pieces empty, when nothing lies inside, when Capacity is below
// 2 x Count (Output untouched), or when the pieces would not fit Output.
bool ClipPolygonToRect(const TRect& clipRect, const TRect& bounds, TPoint* points, std::vector<int32_t>& pieces,
                       int32_t capacity, TPoint* output, int32_t count);

// The part t0 .. t1 (of 0 .. 1) of the segment a -> b that lies inside the
// closed world rectangle (Liang-Barsky); false when none does.
bool ClipSegmentParams(const TRect& rect, TPoint a, TPoint b, double& t0, double& t1);
// The point at t along a -> b, rounded to the nearest integer, halves to
// even; a itself at t <= 0 and b at t >= 1.
TPoint PointAlongSegment(TPoint a, TPoint b, double t);

// Half the shoelace sum over the closed ring, coordinates taken relative to
// the first point and divided by 10: square metres, positive for a
// counter-clockwise ring. Points packed by encoding (0 plain, 1 16-bit
// steps, 2 8-bit steps of ten with the last point whole). 0 below 3 points.
double PolygonArea(const uint8_t* points, int32_t count, uint8_t encoding);

// The summed length in metres of the block's polygons and kind-11 objects
// (closed), polylines and named thick lines (open); 0 for no block.
double MapDataBlockLength(const uint8_t* block);

// For objects of the point kinds (1, 2, 3, 7, 8, 9, 11): the 1-based number
// of the vertex nearest to the point, its distance and the vertex; 0 else.
int32_t NearestObjectVertex(const uint8_t* block, int32_t index, TPoint point, double& distance, TPoint& vertex);
