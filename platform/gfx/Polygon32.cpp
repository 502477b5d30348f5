/*
 * Fills a polygon by cutting it with horizontal sample lines. PolygonFill32 turns the closed
 * outline into edges that run downwards, then asks Spans for the inside stretches at each sample
 * height: one height per row without anti-aliasing, four with it. The plain path blends those
 * stretches directly; the other counts samples per pixel first and blends once at the end of the
 * row. Stretches are half-open, so two that meet do not claim the same sample twice.
 */
#include "platform/gfx/Polygon32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "platform/gfx/Pixels32.h"

namespace platform {
namespace {

// In each stored edge y0 is less than y1, whichever way the outline ran; dir keeps the direction
// for the winding rule.
struct Edge {
    double x0, y0, x1, y1;
    int dir; // +1 downwards, -1 upwards
};

struct Crossing {
    double x;
    int dir;
};

// The spans of a scanline at height sy, by the fill rule: pairs [from, to).
void Spans(const std::vector<Edge>& edges, double sy, TPolyFillMode mode, std::vector<Crossing>& xs,
           std::vector<std::pair<double, double>>& spans) {
    xs.clear();
    spans.clear();
    for (const Edge& e : edges) {
        // The end at y1 is excluded, so a vertex where one edge stops and the next goes on
        // downwards counts once.
        if (sy >= e.y0 && sy < e.y1) xs.push_back({e.x0 + (sy - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        winding += mode == pfAlternate ? 1 : xs[i].dir;
        const bool inside = mode == pfAlternate ? (winding & 1) != 0 : winding != 0;
        // Crossings at equal x give no span, so their order after the sort does not matter.
        if (inside && xs[i + 1].x > xs[i].x) spans.emplace_back(xs[i].x, xs[i + 1].x);
    }
}

} // namespace

void PolygonFill32(TBitmap32& bitmap, const TFixedPoint* points, int count, TColor32 colour, TPolyFillMode mode,
                   bool antialiased) {
    if (!points || count < 3 || bitmap.Empty()) return;
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(count));
    double top = 1e300, bottom = -1e300;
    for (int i = 0; i < count; ++i) {
        const TFixedPoint& a = points[i];
        const TFixedPoint& b = points[(i + 1) % count];
        const double ax = a.X / 65536.0, ay = a.Y / 65536.0, bx = b.X / 65536.0, by = b.Y / 65536.0;
        top = std::min(top, ay);
        bottom = std::max(bottom, ay);
        // A level edge can add no crossing, but its height has already counted for top and bottom.
        if (ay == by) continue;
        if (ay < by)
            edges.push_back({ax, ay, bx, by, 1});
        else
            edges.push_back({bx, by, ax, ay, -1});
    }
    if (edges.empty()) return;
    const int w = bitmap.Width();
    const int yFrom = std::max(0, static_cast<int>(std::floor(top)));
    const int yTo = std::min(bitmap.Height() - 1, static_cast<int>(std::ceil(bottom)));
    std::vector<Crossing> xs;
    std::vector<std::pair<double, double>> spans;
    TColor32* const bits = bitmap.Bits();
    const ptrdiff_t stride = bitmap.Stride();
    if (!antialiased) {
        for (int y = yFrom; y <= yTo; ++y) {
            Spans(edges, y + 0.5, mode, xs, spans);
            for (const auto& [from, to] : spans) {
                // Pixels whose centres lie in [from, to).
                const int x0 = std::max(0, static_cast<int>(std::ceil(from - 0.5)));
                // A span from 2.5 to 5.5 fills pixels 2, 3 and 4: the centre 2.5 is in, 5.5 is
                // out.
                const int x1 = std::min(w, static_cast<int>(std::ceil(to - 0.5)));
                BlendRow32(bits + y * stride + x0, x1 - x0, colour);
            }
        }
        return;
    }
    constexpr int kSub = 4;
    std::vector<int> coverage(static_cast<size_t>(w));
    for (int y = yFrom; y <= yTo; ++y) {
        std::fill(coverage.begin(), coverage.end(), 0);
        bool any = false;
        for (int k = 0; k < kSub; ++k) {
            Spans(edges, y + (k + 0.5) / kSub, mode, xs, spans);
            for (const auto& [from, to] : spans) {
                // Sub-samples at x + (j + 0.5) / 4 inside [from, to).
                const long s0 = std::max(0L, static_cast<long>(std::ceil(from * kSub - 0.5)));
                // A span from 1.0 to 2.25 gives s0 = 4 and s1 = 9: four samples for pixel 1, one
                // for pixel 2.
                const long s1 = std::min(long(w) * kSub, static_cast<long>(std::ceil(to * kSub - 0.5)));
                for (long s = s0; s < s1; ++s) ++coverage[static_cast<size_t>(s / kSub)];
                any = any || s1 > s0;
            }
        }
        if (!any) continue;
        TColor32* const row = bits + y * stride;
        // A count of 16 gives (4080 + 8) / 16 = 255, full cover; 8 gives 128.
        for (int x = 0; x < w; ++x)
            if (const int c = coverage[static_cast<size_t>(x)])
                row[x] = BlendPixel(colour, row[x], static_cast<uint8_t>((c * 255 + 8) / (kSub * kSub)));
    }
}

} // namespace platform
