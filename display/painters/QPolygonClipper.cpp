#include "display/painters/QPolygonClipper.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using ClipperLib::cInt;

// The integer frame of one clip: value = (integer / Scale) + Origin.
struct TFrame {
    double OriginX = 0.0;
    double OriginY = 0.0;
    double Scale = 1.0;
    bool Valid = false;
};

bool IsFiniteContour(const TQClipVertexList& c)
{
    for (const TQClipVertex& v : c.Vertices)
        if (!std::isfinite(v.X) || !std::isfinite(v.Y))
            return false;
    return true;
}

// A contour of the clip: the subject's or the clip polygon's.
struct TInput {
    const TQClipVertexList* Contour = nullptr;
    bool Clip = false;
    double Left = 0, Bottom = 0, Right = 0, Top = 0;
};

// One frame for a group of contours, so that their integers meet.
TFrame MakeFrame(const std::vector<TInput>& inputs, const std::vector<int>& group)
{
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (int i : group) {
        minX = std::min(minX, inputs[i].Left);
        maxX = std::max(maxX, inputs[i].Right);
        minY = std::min(minY, inputs[i].Bottom);
        maxY = std::max(maxY, inputs[i].Top);
    }
    TFrame f;
    if (group.empty())
        return f;
    f.OriginX = std::nearbyint(minX / 2 + maxX / 2);
    f.OriginY = std::nearbyint(minY / 2 + maxY / 2);
    const double extent = std::max({std::fabs(minX - f.OriginX), std::fabs(maxX - f.OriginX),
                                    std::fabs(minY - f.OriginY), std::fabs(maxY - f.OriginY)});
    if (!std::isfinite(extent))
        return f;
    // A power of two keeps the way back exact; 2^28 leaves the clipper in
    // its fast range with room for rounding.
    f.Scale = extent > 0 ? std::ldexp(1.0, 28 - std::ilogb(extent)) : 1.0;
    f.Valid = true;
    return f;
}

void CollectInputs(const TQClipPolygon& polygon, bool clip, std::vector<TInput>& inputs)
{
    for (const TQClipVertexList& c : polygon.Contour) {
        if (c.Vertices.size() < 3 || !IsFiniteContour(c))
            continue;
        TInput in{&c, clip, c.Vertices[0].X, c.Vertices[0].Y, c.Vertices[0].X, c.Vertices[0].Y};
        for (const TQClipVertex& v : c.Vertices) {
            in.Left = std::min(in.Left, v.X);
            in.Right = std::max(in.Right, v.X);
            in.Bottom = std::min(in.Bottom, v.Y);
            in.Top = std::max(in.Top, v.Y);
        }
        inputs.push_back(in);
    }
}

int FindRoot(std::vector<int>& parent, int i)
{
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Groups of contours whose boxes meet (edges included), directly or through
// others. Contours of different groups share no point, so the even-odd
// interior of the whole is the union of the groups' own, and each group
// can be clipped on its own: the clipper's active edges stay few.
std::vector<std::vector<int>> GroupByBoxes(const std::vector<TInput>& inputs)
{
    const int n = static_cast<int>(inputs.size());
    std::vector<int> parent(n), order(n);
    for (int i = 0; i < n; ++i)
        parent[i] = order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return inputs[a].Left < inputs[b].Left; });
    std::vector<int> active;
    for (int i : order) {
        const TInput& a = inputs[i];
        size_t keep = 0;
        for (size_t k = 0; k < active.size(); ++k) {
            const TInput& b = inputs[active[k]];
            if (b.Right < a.Left)
                continue; // ends before every later box begins
            active[keep++] = active[k];
            if (b.Bottom <= a.Top && a.Bottom <= b.Top)
                parent[FindRoot(parent, i)] = FindRoot(parent, active[k]);
        }
        active.resize(keep);
        active.push_back(i);
    }
    std::vector<std::vector<int>> groups;
    std::vector<int> slot(n, -1);
    for (int i = 0; i < n; ++i) {
        const int r = FindRoot(parent, i);
        if (slot[r] < 0) {
            slot[r] = static_cast<int>(groups.size());
            groups.emplace_back();
        }
        groups[slot[r]].push_back(i);
    }
    return groups;
}

void AddGroupPaths(ClipperLib::Clipper& clipper, const std::vector<TInput>& inputs, const std::vector<int>& group,
                   const TFrame& f)
{
    ClipperLib::Path path;
    for (int i : group) {
        const TQClipVertexList& c = *inputs[i].Contour;
        path.clear();
        path.reserve(c.Vertices.size());
        for (const TQClipVertex& v : c.Vertices)
            path.emplace_back(static_cast<cInt>(std::llround((v.X - f.OriginX) * f.Scale)),
                              static_cast<cInt>(std::llround((v.Y - f.OriginY) * f.Scale)));
        // A contour with no area (all on one line, repeated points) is
        // refused by the clipper and contributes nothing.
        clipper.AddPath(path, inputs[i].Clip ? ClipperLib::ptClip : ClipperLib::ptSubject, true);
    }
}

// ---- the trapezoids of one polygon with holes -------------------------------------

struct TEdge {
    cInt X0, Y0, X1, Y1; // Y0 < Y1
};

double EdgeXAt(const TEdge& e, double y)
{
    if (y == static_cast<double>(e.Y0))
        return static_cast<double>(e.X0);
    if (y == static_cast<double>(e.Y1))
        return static_cast<double>(e.X1);
    return static_cast<double>(e.X0) +
           static_cast<double>(e.X1 - e.X0) * (y - static_cast<double>(e.Y0)) / static_cast<double>(e.Y1 - e.Y0);
}

class TTrapezoidSweep {
public:
    TTrapezoidSweep(const TFrame& frame, TQTriangleStrips& strips) : Frame(frame), Strips(strips) {}

    void AddRing(const ClipperLib::Path& ring)
    {
        const size_t n = ring.size();
        for (size_t i = 0; i < n; ++i) {
            const ClipperLib::IntPoint& a = ring[i];
            const ClipperLib::IntPoint& b = ring[(i + 1) % n];
            if (a.Y == b.Y)
                continue; // horizontal edges bound no beam from the side
            if (a.Y < b.Y)
                Edges.push_back({a.X, a.Y, b.X, b.Y});
            else
                Edges.push_back({b.X, b.Y, a.X, a.Y});
        }
    }

    // Between consecutive vertex heights no two edges cross, so the edges
    // spanning a beam, taken in x order, pair up inside / outside. A pair
    // that spans several beams is one trapezoid.
    void Run()
    {
        if (Edges.size() < 2)
            return;
        std::vector<cInt> ys;
        ys.reserve(Edges.size() * 2);
        for (const TEdge& e : Edges) {
            ys.push_back(e.Y0);
            ys.push_back(e.Y1);
        }
        std::sort(ys.begin(), ys.end());
        ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
        std::vector<int> order(Edges.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return Edges[a].Y0 < Edges[b].Y0; });

        const size_t count = Edges.size();
        Partner.assign(count, -1);
        NewPartner.assign(count, -1);
        Start.assign(count, 0);
        std::vector<int> active, pairs, nextPairs;
        std::vector<double> midX(count, 0.0);
        size_t next = 0;
        for (size_t k = 0; k + 1 < ys.size(); ++k) {
            const cInt ya = ys[k], yb = ys[k + 1];
            active.erase(std::remove_if(active.begin(), active.end(), [&](int e) { return Edges[e].Y1 <= ya; }),
                         active.end());
            while (next < order.size() && Edges[order[next]].Y0 <= ya)
                active.push_back(order[next++]);
            const double ym = static_cast<double>(ya) / 2 + static_cast<double>(yb) / 2;
            for (int e : active)
                midX[e] = EdgeXAt(Edges[e], ym);
            // Nearly sorted from the beam below: insertion sort.
            for (size_t i = 1; i < active.size(); ++i) {
                const int e = active[i];
                size_t j = i;
                while (j > 0 && midX[active[j - 1]] > midX[e]) {
                    active[j] = active[j - 1];
                    --j;
                }
                active[j] = e;
            }
            nextPairs.clear();
            for (size_t i = 0; i + 1 < active.size(); i += 2) {
                nextPairs.push_back(active[i]);
                NewPartner[active[i]] = active[i + 1];
            }
            // Pairs that do not go on end at this beam's bottom.
            for (int l : pairs)
                if (NewPartner[l] != Partner[l]) {
                    Emit(l, Partner[l], Start[l], ya);
                    Partner[l] = -1;
                }
            for (int l : nextPairs) {
                if (Partner[l] != NewPartner[l]) {
                    Partner[l] = NewPartner[l];
                    Start[l] = ya;
                }
                NewPartner[l] = -1;
            }
            pairs.swap(nextPairs);
        }
        for (int l : pairs)
            Emit(l, Partner[l], Start[l], ys.back());
    }

private:
    TQClipVertex Vertex(double x, cInt y) const
    {
        return {x / Frame.Scale + Frame.OriginX, static_cast<double>(y) / Frame.Scale + Frame.OriginY};
    }

    void Emit(int l, int r, cInt y0, cInt y1)
    {
        const double y0d = static_cast<double>(y0), y1d = static_cast<double>(y1);
        const double bl = EdgeXAt(Edges[l], y0d), br = EdgeXAt(Edges[r], y0d);
        const double tl = EdgeXAt(Edges[l], y1d), tr = EdgeXAt(Edges[r], y1d);
        const bool bottomOpen = br > bl, topOpen = tr > tl;
        if (!bottomOpen && !topOpen)
            return;
        TQClipVertexList strip;
        if (!bottomOpen)
            strip.Vertices = {Vertex(bl, y0), Vertex(tl, y1), Vertex(tr, y1)};
        else if (!topOpen)
            strip.Vertices = {Vertex(bl, y0), Vertex(br, y0), Vertex(tl, y1)};
        else
            strip.Vertices = {Vertex(bl, y0), Vertex(br, y0), Vertex(tl, y1), Vertex(tr, y1)};
        Strips.Strip.push_back(std::move(strip));
    }

    const TFrame& Frame;
    TQTriangleStrips& Strips;
    std::vector<TEdge> Edges;
    std::vector<int> Partner;    // the right edge of the trapezoid a left edge bounds
    std::vector<int> NewPartner; // the same for the beam at hand
    std::vector<cInt> Start;
};

// Every outer polygon of the tree with its own holes, one sweep each, so
// that a sweep sees only the edges of one piece.
void StripsFromTree(const ClipperLib::PolyNode& node, const TFrame& frame, TQTriangleStrips& strips)
{
    for (const ClipperLib::PolyNode* outer : node.Childs) {
        if (outer->IsOpen())
            continue;
        TTrapezoidSweep sweep(frame, strips);
        sweep.AddRing(outer->Contour);
        for (const ClipperLib::PolyNode* hole : outer->Childs)
            sweep.AddRing(hole->Contour);
        sweep.Run();
        for (const ClipperLib::PolyNode* hole : outer->Childs)
            StripsFromTree(*hole, frame, strips);
    }
}

} // namespace

void TQClipPolygon::AddContour(std::vector<TQClipVertex> vertices, bool hole)
{
    Hole.push_back(hole ? 1 : 0);
    Contour.push_back(TQClipVertexList{std::move(vertices)});
}

void ClipToTriangleStrips(TQClipOperation operation, const TQClipPolygon& subject, const TQClipPolygon& clip,
                          TQTriangleStrips& strips)
{
    FreeTriangleStrips(strips);
    const bool needsSubject = operation == coDifference || operation == coIntersection;
    if ((subject.Contour.empty() && clip.Contour.empty()) || (needsSubject && subject.Contour.empty()) ||
        (operation == coIntersection && clip.Contour.empty()))
        return;
    std::vector<TInput> inputs;
    CollectInputs(subject, false, inputs);
    CollectInputs(clip, true, inputs);
    ClipperLib::ClipType type = ClipperLib::ctDifference;
    switch (operation) {
    case coIntersection: type = ClipperLib::ctIntersection; break;
    case coXor: type = ClipperLib::ctXor; break;
    case coUnion: type = ClipperLib::ctUnion; break;
    default: break;
    }
    ClipperLib::Clipper clipper;
    clipper.StrictlySimple(true);
    ClipperLib::PolyTree tree;
    for (const std::vector<int>& group : GroupByBoxes(inputs)) {
        const TFrame frame = MakeFrame(inputs, group);
        if (!frame.Valid)
            continue;
        clipper.Clear();
        tree.Clear();
        try {
            AddGroupPaths(clipper, inputs, group, frame);
            if (!clipper.Execute(type, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd))
                continue;
        } catch (const ClipperLib::clipperException&) {
            continue; // that group drawn not at all rather than wrongly
        }
        StripsFromTree(tree, frame, strips);
    }
}

void PolygonToTriangleStrips(const TQClipPolygon& polygon, TQTriangleStrips& strips)
{
    const TQClipPolygon empty;
    ClipToTriangleStrips(coDifference, polygon, empty, strips);
}

void FreePolygon(TQClipPolygon& polygon)
{
    polygon.Hole.clear();
    polygon.Contour.clear();
}

void FreeTriangleStrips(TQTriangleStrips& strips) { strips.Strip.clear(); }

int64_t TriangleStripsTriangleCount(const TQTriangleStrips& strips)
{
    int64_t n = 0;
    for (const TQClipVertexList& s : strips.Strip)
        n += std::max<int64_t>(0, s.Count() - 2);
    return n;
}

double TriangleStripsArea(const TQTriangleStrips& strips)
{
    double area = 0.0;
    for (const TQClipVertexList& s : strips.Strip)
        for (size_t k = 0; k + 2 < s.Vertices.size(); ++k) {
            const TQClipVertex &a = s.Vertices[k], &b = s.Vertices[k + 1], &c = s.Vertices[k + 2];
            area += std::fabs((b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y)) / 2;
        }
    return area;
}
