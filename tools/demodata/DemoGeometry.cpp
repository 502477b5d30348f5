/*
 * Turns the exported text into point lists and reshapes them for the map: lines of text become
 * segments and towns, shoreline pieces become closed rings in degrees, and lines already on the
 * grid are thinned or cut to a rectangle. The functions share no state and answer by value, so a
 * caller can chain them, projecting from degrees to grid units after the rings are joined. A
 * joined ring repeats its first point at the end, and SimplifyLine recognises a ring by that,
 * while ClipPolygonToRect works on rings without it. Text that cannot be read raises EQSError
 * through Fail, with the source and line number.
 */
#include "tools/demodata/DemoGeometry.h"

#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "foundation/base/QSError.h"

namespace {

// Strips a carriage return too, since std::getline leaves it on lines with Windows line ends. The
// result still points into the caller's text.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The next blank- or tab-separated field of s as a number.
bool NextNumber(std::string_view& s, double& value) {
    s = Trim(s);
    size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
    // The whole field has to be a number: from_chars would read 12 out of "12abc" and stop, so its
    // end is compared with the field's. An empty field fails as well. from_chars accepts "nan" and
    // "inf", but a NaN coordinate would break the ordering that AssembleRings relies on.
    const auto r = std::from_chars(s.data(), s.data() + end, value);
    if (r.ec != std::errc() || r.ptr != s.data() + end || !std::isfinite(value)) return false;
    // The field is consumed only once it has been read, so repeated calls walk along the line.
    s.remove_prefix(end);
    return true;
}

[[noreturn]] void Fail(const std::string& source, int line, const std::string& what) {
    throw EQSError(source + " line " + std::to_string(line) + ": " + what);
}

} // namespace

std::vector<TGeoSegment> ReadGmtSegments(std::istream& in, const std::string& sourceName) {
    std::vector<TGeoSegment> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        std::string_view s = Trim(line);
        if (s.empty() || s.front() == '#') continue;
        if (s.front() == '>') {
            TGeoSegment seg;
            // A header without the word keeps level 0. For "> Level 2" the rest is " 2", and
            // NextNumber trims the blank.
            if (const size_t at = s.find("Level"); at != std::string_view::npos) {
                std::string_view rest = s.substr(at + 5);
                double level = 0;
                if (!NextNumber(rest, level)) Fail(sourceName, number, "no number after \"Level\"");
                seg.Level = static_cast<int>(level);
            }
            out.push_back(std::move(seg));
            continue;
        }
        TQDoublePoint p;
        if (!NextNumber(s, p.X) || !NextNumber(s, p.Y)) Fail(sourceName, number, "not a longitude and latitude");
        // Points ahead of the first header get a segment of their own at level 0; out.back() needs
        // one to exist.
        if (out.empty()) out.emplace_back();
        out.back().Points.push_back(p);
    }
    return out;
}

std::vector<TTown> ReadTowns(std::istream& in, const std::string& sourceName) {
    std::vector<TTown> out;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (Trim(line).empty()) continue;
        // Only the first tab ends the name, so a name may hold blanks. The numbers after it may be
        // parted by blanks or tabs, and text behind the third is left unread.
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) Fail(sourceName, number, "no name before a tab");
        TTown town;
        town.Name = std::string(Trim(std::string_view(line).substr(0, tab)));
        std::string_view rest = std::string_view(line).substr(tab + 1);
        double population = 0;
        if (!NextNumber(rest, town.Latitude) || !NextNumber(rest, town.Longitude) || !NextNumber(rest, population))
            Fail(sourceName, number, "not a latitude, longitude and population");
        // Longitudes may run from -180 to 180 or from 0 to 360, hence the wider limit.
        if (std::fabs(town.Latitude) > 90 || std::fabs(town.Longitude) > 360)
            Fail(sourceName, number, "a position off the globe");
        town.Population = static_cast<int64_t>(population);
        out.push_back(std::move(town));
    }
    return out;
}

// Each unused piece starts a chain, which grows by a piece that begins exactly where the chain
// ends, until it is back at its first point. Pieces are joined in their own direction, never
// reversed. A-B, B-C and C-A become A-B-C-A, whose four points are the fewest a ring may have. The
// count in dropped is of pieces, not of chains.
std::vector<TGeoLine> AssembleRings(const std::vector<TGeoSegment>& segments, int level, int& dropped) {
    dropped = 0;
    std::vector<TGeoLine> rings;
    std::vector<const TGeoLine*> open;
    for (const TGeoSegment& s : segments) {
        if (s.Level != level || s.Points.size() < 2) continue;
        if (s.Points.front() == s.Points.back()) {
            // A closed piece with fewer points encloses nothing; it is passed over and not counted
            // in dropped.
            if (s.Points.size() >= 4) rings.push_back(s.Points);
        } else {
            open.push_back(&s.Points);
        }
    }
    // Pieces by their first point; the export gives each crossing of a bin
    // edge the same coordinates in both bins.
    auto key = [](const TQDoublePoint& p) { return std::make_pair(p.X, p.Y); };
    std::multimap<std::pair<double, double>, size_t> byStart;
    for (size_t i = 0; i < open.size(); ++i) byStart.emplace(key(open[i]->front()), i);
    std::vector<bool> used(open.size(), false);
    // Several pieces can start at the same point, so this picks the first one no chain has used;
    // -1 says that none is left.
    auto take = [&](const TQDoublePoint& p) -> long {
        auto [first, last] = byStart.equal_range(key(p));
        for (auto it = first; it != last; ++it)
            if (!used[it->second]) return static_cast<long>(it->second);
        return -1;
    };
    for (size_t i = 0; i < open.size(); ++i) {
        if (used[i]) continue;
        // Marked before the search so that the chain cannot take its own first piece again. Every
        // further step uses up a piece too, so the loop below ends.
        used[i] = true;
        TGeoLine ring = *open[i];
        size_t pieces = 1;
        bool closed = false;
        for (;;) {
            if (ring.back() == ring.front()) {
                closed = true;
                break;
            }
            const long next = take(ring.back());
            if (next < 0) break;
            used[static_cast<size_t>(next)] = true;
            ++pieces;
            const TGeoLine& piece = *open[static_cast<size_t>(next)];
            // The piece's first point equals the chain's last, so it is skipped to avoid a doubled
            // point.
            ring.insert(ring.end(), piece.begin() + 1, piece.end());
        }
        if (closed && ring.size() >= 4)
            rings.push_back(std::move(ring));
        else
            dropped += static_cast<int>(pieces);
    }
    return rings;
}

namespace {

double SegmentDistance(const TPoint& p, const TPoint& a, const TPoint& b) {
    // Converted to double before subtracting, so that far-apart integer coordinates cannot
    // overflow.
    const double dx = static_cast<double>(b.X) - a.X, dy = static_cast<double>(b.Y) - a.Y;
    const double px = static_cast<double>(p.X) - a.X, py = static_cast<double>(p.Y) - a.Y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0) return std::hypot(px, py);
    // The position of the nearest point along a-b, held between the ends. With a (0,0), b (100,0)
    // and p (130,40), t is 1.3 and becomes 1: the distance is 50, to b, not 40 to the line
    // prolonged.
    double t = (px * dx + py * dy) / len2;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - t * dx, py - t * dy);
}

// Marks in keep the points between first and last that the simplified line needs; the caller has
// marked both ends. Ranges wait on an explicit stack, so a long line cannot exhaust the call
// stack. For (0,0), (50,8), (100,0) the middle point is 8 off: tolerance 5 keeps it, tolerance 10
// drops it.
void Simplify(const TGridLine& line, size_t first, size_t last, double tolerance, std::vector<bool>& keep) {
    std::vector<std::pair<size_t, size_t>> stack{{first, last}};
    while (!stack.empty()) {
        auto [a, b] = stack.back();
        stack.pop_back();
        if (b <= a + 1) continue;
        double worst = -1;
        size_t at = a;
        for (size_t i = a + 1; i < b; ++i) {
            const double d = SegmentDistance(line[i], line[a], line[b]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > tolerance) {
            keep[at] = true;
            stack.push_back({a, at});
            stack.push_back({at, b});
        }
    }
}

} // namespace

TGridLine SimplifyLine(const TGridLine& line, double tolerance) {
    if (line.size() <= 2 || tolerance <= 0) return line;
    std::vector<bool> keep(line.size(), false);
    keep.front() = keep.back() = true;
    const bool closed = line.front() == line.back();
    if (closed) {
        // A ring's ends coincide: split it at the point farthest from them.
        size_t far = 0;
        double best = -1;
        for (size_t i = 1; i + 1 < line.size(); ++i) {
            const double d = std::hypot(static_cast<double>(line[i].X) - line[0].X,
                                        static_cast<double>(line[i].Y) - line[0].Y);
            if (d > best) {
                best = d;
                far = i;
            }
        }
        // Kept whatever the tolerance. A ring that lies wholly within the tolerance therefore
        // comes back as first, farthest, first: three points without area.
        keep[far] = true;
        Simplify(line, 0, far, tolerance, keep);
        Simplify(line, far, line.size() - 1, tolerance, keep);
    } else {
        Simplify(line, 0, line.size() - 1, tolerance, keep);
    }
    TGridLine out;
    for (size_t i = 0; i < line.size(); ++i)
        if (keep[i]) out.push_back(line[i]);
    return out;
}

namespace {

// One edge of the clip rectangle: which side is inside, and where a segment
// crosses it.
struct ClipEdge {
    int Axis;    // 0 x, 1 y
    double At;   // the edge's coordinate
    bool KeepBelow; // inside is the side of smaller values
    // A point on the edge counts as inside, so a ring that merely touches the border is not cut
    // there.
    bool Inside(const TQDoublePoint& p) const {
        const double v = Axis == 0 ? p.X : p.Y;
        return KeepBelow ? v <= At : v >= At;
    }
    TQDoublePoint Cross(const TQDoublePoint& a, const TQDoublePoint& b) const {
        const double va = Axis == 0 ? a.X : a.Y, vb = Axis == 0 ? b.X : b.Y;
        // Needs a and b on different sides of the edge, which also keeps the divisor from being
        // zero. With the edge at x = 100, (80,0) to (120,10) gives t = 0.5 and the point (100,5).
        // The coordinate on the edge is then set outright, free of rounding error.
        const double t = (At - va) / (vb - va);
        TQDoublePoint r{a.X + t * (b.X - a.X), a.Y + t * (b.Y - a.Y)};
        (Axis == 0 ? r.X : r.Y) = At;
        return r;
    }
};

} // namespace

TGridLine ClipPolygonToRect(const TGridLine& ring, const TRect& rect) {
    std::vector<TQDoublePoint> poly;
    poly.reserve(ring.size());
    for (const TPoint& p : ring) poly.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
    const ClipEdge edges[] = {{0, static_cast<double>(rect.Left), false},
                              {0, static_cast<double>(rect.Right), true},
                              {1, static_cast<double>(rect.Bottom), false},
                              {1, static_cast<double>(rect.Top), true}};
    // Each edge cuts what the edge before it left. A ring that leaves the rectangle and returns
    // stays one ring, its parts joined along the border.
    for (const ClipEdge& e : edges) {
        if (poly.empty()) break;
        std::vector<TQDoublePoint> next;
        next.reserve(poly.size() + 4);
        // Starting from the last point treats the closing side like the others, without a repeated
        // first point.
        TQDoublePoint prev = poly.back();
        bool prevIn = e.Inside(prev);
        for (const TQDoublePoint& cur : poly) {
            const bool curIn = e.Inside(cur);
            if (curIn) {
                if (!prevIn) next.push_back(e.Cross(prev, cur));
                next.push_back(cur);
            } else if (prevIn) {
                next.push_back(e.Cross(prev, cur));
            }
            prev = cur;
            prevIn = curIn;
        }
        poly.swap(next);
    }
    TGridLine out;
    for (const TQDoublePoint& p : poly) {
        // Rounding waits until all four cuts are done, so errors do not add up; points that fall
        // together on the grid are then merged.
        const TPoint q{RoundToNearest(p.X), RoundToNearest(p.Y)};
        if (out.empty() || !(out.back() == q)) out.push_back(q);
    }
    while (out.size() > 1 && out.back() == out.front()) out.pop_back();
    if (out.size() < 3) out.clear();
    return out;
}

std::vector<TGridLine> ClipPolylineToRect(const TGridLine& line, const TRect& rect) {
    std::vector<TGridLine> pieces;
    bool open = false; // the last piece ends where the next segment starts
    for (size_t i = 1; i < line.size(); ++i) {
        const double x0 = line[i - 1].X, y0 = line[i - 1].Y, x1 = line[i].X, y1 = line[i].Y;
        // Liang-Barsky.
        double t0 = 0, t1 = 1;
        const double dx = x1 - x0, dy = y1 - y0;
        bool visible = true;
        // Here p is the movement towards the outside of an edge and q the room left before it.
        // Negative p means entering, which raises t0; positive p means leaving, which lowers t1.
        // From x 0 to 200 with Left 50 and Right 100, t0 becomes 0.25 and t1 0.5, leaving x 50 to
        // 100.
        auto edge = [&](double p, double q) {
            if (p == 0) {
                if (q < 0) visible = false;
                return;
            }
            const double r = q / p;
            if (p < 0) {
                if (r > t1) visible = false;
                else if (r > t0) t0 = r;
            } else {
                if (r < t0) visible = false;
                else if (r < t1) t1 = r;
            }
        };
        edge(-dx, x0 - rect.Left);
        if (visible) edge(dx, rect.Right - x0);
        if (visible) edge(-dy, y0 - rect.Bottom);
        if (visible) edge(dy, rect.Top - y0);
        if (!visible) {
            open = false;
            continue;
        }
        const TPoint a{RoundToNearest(x0 + t0 * dx), RoundToNearest(y0 + t0 * dy)};
        const TPoint b{RoundToNearest(x0 + t1 * dx), RoundToNearest(y0 + t1 * dy)};
        // A new piece starts unless the last one ends exactly here; open is true only when a piece
        // exists, so pieces.back() is valid.
        if (!open || !(pieces.back().back() == a)) pieces.push_back({a});
        if (!(pieces.back().back() == b)) pieces.back().push_back(b);
        // t1 stays exactly 1 unless an edge shortened the segment, so the comparison is exact.
        open = t1 == 1;
    }
    // One-point pieces come from segments that only touch the border. They are sorted out here and
    // not earlier, because the next segment may continue them inwards.
    std::vector<TGridLine> out;
    for (auto& p : pieces)
        if (p.size() >= 2) out.push_back(std::move(p));
    return out;
}
