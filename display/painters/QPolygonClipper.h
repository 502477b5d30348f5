#pragma once
// Polygons with holes turned into triangle strips that cover exactly their
// even-odd interior: a point is inside when a ray from it crosses an odd
// number of edges of all contours together, whatever the contours' hole
// flags say. Filled user polygons with holes are drawn triangle by triangle
// from these strips.
//
// The clip itself is Clipper's (libpolyclipping, a Vatti scanbeam clipper):
// it resolves crossing and overlapping contours into simple polygons with
// holes. Each of those is then cut into trapezoids between the heights of
// its vertices (two triangles each), so the strips need no ear search and
// stay exact where holes touch their outer ring.
//
// Contours whose bounding boxes do not meet, directly or through others,
// share no point, so each such group is clipped on its own (a view of many
// separate polygons costs little more than the polygons one by one).
//
// Coordinates are doubles; the clip works on integers: a group's
// coordinates are taken relative to the nearest integer of the middle of
// their bounds and
// scaled by a power of two that brings the largest into the clipper's fast
// 30-bit range, so that integer inputs of a moderate extent come back
// exactly and crossings are kept to a small fraction of a unit. A contour
// holding a coordinate that is not finite contributes nothing.
#include <cstdint>
#include <vector>

struct TQClipVertex {
    double X = 0.0;
    double Y = 0.0;
};

struct TQClipVertexList {
    std::vector<TQClipVertex> Vertices;
    int32_t Count() const { return static_cast<int32_t>(Vertices.size()); }
};

// Contours close implicitly (the last vertex joins the first). Hole holds
// one flag per contour (1 hole, 0 outer); the clip does not read it.
struct TQClipPolygon {
    std::vector<int32_t> Hole;
    std::vector<TQClipVertexList> Contour;
    int32_t ContourCount() const { return static_cast<int32_t>(Contour.size()); }
    void AddContour(std::vector<TQClipVertex> vertices, bool hole);
};

// In each strip every three consecutive vertices form one triangle.
struct TQTriangleStrips {
    std::vector<TQClipVertexList> Strip;
    int32_t StripCount() const { return static_cast<int32_t>(Strip.size()); }
};

enum TQClipOperation : int32_t { coDifference = 0, coIntersection = 1, coXor = 2, coUnion = 3 };

// The interior of the polygon: its difference with an empty polygon.
void PolygonToTriangleStrips(const TQClipPolygon& polygon, TQTriangleStrips& strips);
// The general clip under the even-odd rule for both polygons.
void ClipToTriangleStrips(TQClipOperation operation, const TQClipPolygon& subject, const TQClipPolygon& clip,
                          TQTriangleStrips& strips);

void FreePolygon(TQClipPolygon& polygon);
void FreeTriangleStrips(TQTriangleStrips& strips);

// The number of triangles of the strips and the sum of their areas.
int64_t TriangleStripsTriangleCount(const TQTriangleStrips& strips);
double TriangleStripsArea(const TQTriangleStrips& strips);
