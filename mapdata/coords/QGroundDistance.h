#pragma once
// Lengths on the ground between points of the map grids: geodesics on the
// ellipsoid (GRS80 of NZGD2000 and WGS84 differ far below a millimetre over
// New Zealand's distances), by GeographicLib. A Web Mercator map stretches
// a ground metre to 1 / cos(latitude) of its own metres, so only the ground
// length is a length there.
#include <cstdint>

#include "mapdata/objects/MapGeomTypes.h"

// Latitude and longitude (degrees) of a native point (decimetres) of NZTM or
// Web Mercator; false for any other projection and for a point with no
// place. East of 180 degrees the longitude may come past 180 or below -180,
// as the point's numbers put it: the same meridian either way.
bool NativeToLatLong(int projection, TPoint native, double& latitude, double& longitude);

// As NativeToLatLong, with the longitude brought within -180 .. 180: the
// form GPX and KML files take.
bool NativeToWGS84(int projection, TPoint native, double& latitude, double& longitude);

// Metres along the shortest path on the ellipsoid from A to B (degrees).
double GeodesicDistance(double latA, double lonA, double latB, double lonB);

// Metres along the open polyline of native points, each leg a geodesic; 0
// below two points. False when a point has no place.
bool GeodesicLength(int projection, const TPoint* points, int32_t count, double& metres);

// Square metres inside the ring of native points (closed back to the
// first), its sides geodesics on the ellipsoid; 0 below three points.
// False when a point has no place.
bool GeodesicArea(int projection, const TPoint* points, int32_t count, double& squareMetres);

// The native point a ground offset (metres east and north) away from a
// native point: along the geodesic of that length and direction. East of
// 180 degrees the point's numbers run on as the start's do. False when
// either point has no place.
bool GroundOffset(int projection, TPoint from, double eastMetres, double northMetres, TPoint& to);

// Ground metres to one metre of the projection across a view's centre (a
// hundredth of its width either side, a geodesic): cos(latitude) or so in
// Web Mercator. 1 for NZTM, whose grid metre the map's scale keeps, and
// when the view has no place.
double GroundPerNativeAcross(int projection, const TRect& view);
