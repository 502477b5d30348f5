/*
 * Evaluates a smooth plane curve from a list of points and finds where it meets a given
 * coordinate. Changing a point, a corner flag or the interpolation mode discards the derived
 * vertex list, and the next read of a vertex or curve value rebuilds it through BuildVertices,
 * which solves for shifted vertices when the curve must pass through the points. Value and both
 * derivatives share one weighted sum over at most four neighbouring vertices, and the KnownX and
 * KnownY searches call Value repeatedly.
 */
#include "output/animation/BSplines.h"

#include <algorithm>
#include <cmath>

#include "foundation/base/QSError.h"

namespace {

constexpr const char* kClassName = "TBSpline";

// The cubic B-spline weight of a vertex at distance d (0 <= d < 2).
double Weight(double d) {
    // Both pieces give 1/6 at d = 1, so the curve has no jump where a vertex passes from one to
    // the other.
    if (d < 1) return 2.0 / 3.0 - d * d + d * d * d / 2;
    const double r = 2 - d;
    return r * r * r / 6;
}

// Slope of the weight in the signed offset e, vertex index minus curve position; unlike Weight it
// needs the sign, so callers must not pass the distance.
double FirstWeight(double e) {
    if (e > -2 && e <= -1) return (e + 2) * (e + 2) / 2;
    if (e >= -1 && e <= 0) return -2 * e - 1.5 * e * e;
    if (e > 0 && e <= 1) return -2 * e + 1.5 * e * e;
    if (e >= 1 && e < 2) return -(2 - e) * (2 - e) / 2;
    return 0;
}

double SecondWeight(double e) {
    if (e > -2 && e <= -1) return e + 2;
    if (e >= -1 && e <= 0) return -2 - 3 * e;
    if (e > 0 && e <= 1) return 3 * e - 2;
    if (e >= 1 && e < 2) return 2 - e;
    return 0;
}

// Coordinates closer than 1e-5 count as equal; FillMatrix uses this to recognise a tripled vertex.
bool Same(TBSplinePoint a, TBSplinePoint b) { return std::fabs(a.X - b.X) < 1e-5f && std::fabs(a.Y - b.Y) < 1e-5f; }

} // namespace

void TBSpline::IndexError(const char* operation, int index) const {
    throw EQSError(std::string("List index out of bounds in ") + kClassName + operation + " (" +
                   std::to_string(index) + ").");
}

// Vertices set by hand through FSetVertex are lost here too, and Min and Max fall back to (0, 0)
// and (1, 1) until the next build.
void TBSpline::Invalidate() {
    built_ = false;
    vertices_.clear();
    numberOfVertices_ = 0;
    min_ = {0, 0};
    max_ = {1, 1};
}

void TBSpline::SetCapacity(int count) {
    if (count < 0) count = 0;
    points_.resize(size_t(count));
    knuckles_.resize(size_t(count), 0);
    capacity_ = count;
    // Shrinking cuts points off the end, so the vertices are stale; growing leaves the points and
    // the built list as they are.
    if (numberOfPoints_ > count) {
        numberOfPoints_ = count;
        Invalidate();
    }
}

TBSplinePoint TBSpline::FGetPoint(int index) const {
    if (index < 1 || index > numberOfPoints_) IndexError(".FGetPoint.", index);
    return points_[size_t(index - 1)];
}

void TBSpline::FSetPoint(int index, TBSplinePoint point) {
    if (index < 1 || index > numberOfPoints_) IndexError(".FSetPoint.", index);
    points_[size_t(index - 1)] = point;
    Invalidate();
}

TBSplinePoint TBSpline::FGetVertex(int index) {
    if (numberOfPoints_ < 2) return {0, 0};
    if (!built_) BuildVertices();
    if (index < 0 || index > numberOfVertices_ + 1) IndexError(".FGetVertex.", index);
    return vertices_[size_t(index)];
}

// Changes the built list in place: the phantom ends are not recomputed, and the next Invalidate
// discards the edit.
void TBSpline::FSetVertex(int index, TBSplinePoint point) {
    if (numberOfPoints_ >= 2 && !built_) BuildVertices();
    if (index < 0 || index > numberOfVertices_ + 1 || vertices_.empty()) IndexError(".FSetVertex.", index);
    vertices_[size_t(index)] = point;
}

bool TBSpline::FGetKnuckle(int index) const {
    // The ends answer before the range check. A flag stored on the last point stays in knuckles_
    // and takes effect once another point is added after it.
    if (index == 1 || index == numberOfPoints_) return false;
    if (index < 1 || index > numberOfPoints_) IndexError("FGetKnuckle.", index);
    return knuckles_[size_t(index - 1)] != 0;
}

void TBSpline::FSetKnuckle(int index, bool flag) {
    if (index < 1 || index > numberOfPoints_) IndexError(".FSetKnuckle.", index);
    knuckles_[size_t(index - 1)] = flag ? 1 : 0;
    Invalidate();
}

void TBSpline::SetInterpolated(bool flag) {
    if (flag == interpolated_) return;
    interpolated_ = flag;
    Invalidate();
}

void TBSpline::AddPoint(TBSplinePoint point) {
    if (numberOfPoints_ >= capacity_) SetCapacity(capacity_ + kCapacityStep);
    points_[size_t(numberOfPoints_)] = point;
    knuckles_[size_t(numberOfPoints_)] = 0;
    ++numberOfPoints_;
    Invalidate();
}

void TBSpline::GetExtent(TBSplinePoint& min, TBSplinePoint& max) const {
    for (int i = 0; i < numberOfPoints_; ++i) {
        const TBSplinePoint p = points_[size_t(i)];
        min.X = std::min(min.X, p.X);
        min.Y = std::min(min.Y, p.Y);
        max.X = std::max(max.X, p.X);
        max.Y = std::max(max.Y, p.Y);
    }
}

// Interpolation is switched off as well, so a caller that reuses the spline must set it again.
void TBSpline::Clear() {
    numberOfPoints_ = 0;
    points_.clear();
    knuckles_.clear();
    capacity_ = 0;
    interpolated_ = false;
    matrix_.clear();
    Invalidate();
}

int TBSpline::NumberOfVertices() {
    if (!built_ && numberOfPoints_ >= 2) BuildVertices();
    return numberOfVertices_;
}

void TBSpline::BuildVertices() {
    if (numberOfPoints_ < 2) return;
    vertices_.assign(1, TBSplinePoint{}); // phantom start
    min_ = max_ = points_[0];
    for (int i = 1; i <= numberOfPoints_; ++i) {
        const TBSplinePoint p = points_[size_t(i - 1)];
        // Three equal vertices pull the curve right onto the point. Four points with the second a
        // knuckle give six vertices: p1, p2, p2, p2, p3, p4.
        if (FGetKnuckle(i)) {
            vertices_.push_back(p);
            vertices_.push_back(p);
        }
        vertices_.push_back(p);
        min_.X = std::min(min_.X, p.X);
        min_.Y = std::min(min_.Y, p.Y);
        max_.X = std::max(max_.X, p.X);
        max_.Y = std::max(max_.Y, p.Y);
    }
    numberOfVertices_ = int(vertices_.size()) - 1;
    vertices_.push_back(TBSplinePoint{}); // phantom end
    // Must come before the phantoms are computed, since they are derived from the solved
    // neighbours.
    if (interpolated_) Interpolate();
    built_ = true;
    const int n = numberOfVertices_;
    // Mirroring the second vertex through the first makes (v0 + 4 v1 + v2) / 6 equal v1, so the
    // curve starts exactly on it; the far end works the same way.
    TBSplinePoint& v0 = vertices_[0];
    v0.X = 2 * vertices_[1].X - vertices_[2].X;
    v0.Y = 2 * vertices_[1].Y - vertices_[2].Y;
    TBSplinePoint& vn = vertices_[size_t(n + 1)];
    vn.X = 2 * vertices_[size_t(n)].X - vertices_[size_t(n - 1)].X;
    vn.Y = 2 * vertices_[size_t(n)].Y - vertices_[size_t(n - 1)].Y;
}

void TBSpline::FillMatrix() {
    const int n = numberOfVertices_;
    matrix_.assign(size_t(n) * size_t(n), 0.0);
    auto m = [&](int r, int c) -> double& { return matrix_[size_t(r - 1) * size_t(n) + size_t(c - 1)]; };
    auto identity = [&](int r) {
        for (int c = 1; c <= n; ++c) m(r, c) = 0;
        m(r, r) = 1;
    };
    // Row r states that the curve at vertex r, 1/6, 2/3 and 1/6 of three neighbours, equals the
    // control point there. The end rows are plain identity because the phantoms already pin the
    // ends.
    for (int r = 2; r <= n - 1; ++r) {
        m(r, r - 1) = 1.0 / 6.0;
        m(r, r) = 2.0 / 3.0;
        m(r, r + 1) = 1.0 / 6.0;
    }
    m(1, 1) = 1;
    m(n, n) = 1;
    for (int k = 3; k < n - 1;) {
        // A corner keeps its three vertices unchanged; solving them with the ordinary rows would
        // pull them apart and lose the sharp turn.
        if (Same(vertices_[size_t(k - 1)], vertices_[size_t(k)]) && Same(vertices_[size_t(k)], vertices_[size_t(k + 1)])) {
            identity(k - 1);
            identity(k);
            identity(k + 1);
            k += 2;
        } else {
            ++k;
        }
    }
}

void TBSpline::Interpolate() {
    const int n = numberOfVertices_;
    // Two vertices already give a straight line through both points. Above 249, counting a knuckle
    // as three, the vertices stay unsolved and the curve only approximates the points.
    if (n < 3 || n > kMaxInterpolated) return;
    FillMatrix();
    auto m = [&](int r, int c) -> double& { return matrix_[size_t(r - 1) * size_t(n) + size_t(c - 1)]; };
    std::vector<double> rx(size_t(n) + 1), ry(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        rx[size_t(i)] = vertices_[size_t(i)].X;
        ry[size_t(i)] = vertices_[size_t(i)].Y;
    }
    // Elimination below the diagonal, no pivoting (the matrix is diagonally dominant).
    for (int c = 1; c < n; ++c)
        for (int r = c + 1; r <= n; ++r) {
            const double f = m(r, c) / m(c, c);
            if (f == 0) continue;
            for (int k = c; k <= n; ++k) m(r, k) -= f * m(c, k);
            rx[size_t(r)] -= f * rx[size_t(c)];
            ry[size_t(r)] -= f * ry[size_t(c)];
        }
    std::vector<double> vx(size_t(n) + 2), vy(size_t(n) + 2);
    vx[size_t(n)] = rx[size_t(n)] / m(n, n);
    vy[size_t(n)] = ry[size_t(n)] / m(n, n);
    // Elimination leaves just the diagonal and the entry to its right, so each step needs only the
    // vertex solved before it.
    for (int i = n - 1; i >= 1; --i) {
        vx[size_t(i)] = (rx[size_t(i)] - m(i, i + 1) * vx[size_t(i + 1)]) / m(i, i);
        vy[size_t(i)] = (ry[size_t(i)] - m(i, i + 1) * vy[size_t(i + 1)]) / m(i, i);
    }
    for (int i = 1; i <= n; ++i) vertices_[size_t(i)] = {float(vx[size_t(i)]), float(vy[size_t(i)])};
    matrix_.clear();
}

// kind 0 the curve, 1 and 2 the derivatives.
TBSplinePoint TBSpline::Weighted(float x, int kind) {
    if (numberOfPoints_ < 2) return {0, 0};
    if (!built_) BuildVertices();
    const int n = numberOfVertices_;
    // Maps 0..1 onto vertex positions 1..n. With n = 5 and x = 0.5, t is 3 and c is 2: vertices 2,
    // 3 and 4 weigh 1/6, 2/3 and 1/6, and vertex 5 at distance 2 is skipped. Outside 0..1 nothing
    // is clamped and the weights need no longer add up to 1.
    const float t = x * float(n - 1) + 1.0f;
    const int c = std::max(0, int(std::trunc(t - 1.0f)));
    double sx = 0, sy = 0;
    for (int i = std::min(c, n + 1); i <= c + 3 && i <= n + 1; ++i) {
        const double e = double(i) - double(t);
        const double d = std::fabs(e);
        if (d >= 2) continue;
        const double w = kind == 0 ? Weight(d) : kind == 1 ? FirstWeight(e) : SecondWeight(e);
        sx += w * vertices_[size_t(i)].X;
        sy += w * vertices_[size_t(i)].Y;
    }
    return {float(sx), float(sy)};
}

TBSplinePoint TBSpline::Value(float x) { return Weighted(x, 0); }
TBSplinePoint TBSpline::FirstDerivative(float x) { return Weighted(x, 1); }
TBSplinePoint TBSpline::SecondDerivative(float x) { return Weighted(x, 2); }

bool TBSpline::KnownX(float x, std::vector<TBSplineResult>& results) { return Known(x, false, results); }
bool TBSpline::KnownY(float y, std::vector<TBSplineResult>& results) { return Known(y, true, results); }

bool TBSpline::Known(float value, bool byY, std::vector<TBSplineResult>& results) {
    auto coord = [byY](TBSplinePoint p) { return byY ? p.Y : p.X; };
    bool found = false;
    auto append = [&](float parameter, TBSplinePoint p) {
        // The limit counts entries already in the caller's list, not just those of this call.
        if (int(results.size()) >= kMaxResults)
            throw EQSError(std::string("Max. number of results exceeded in TBSpline.") + (byY ? "KnownY" : "KnownX"));
        (byY ? p.Y : p.X) = value;
        results.push_back({parameter, p});
        found = true;
    };
    if (numberOfPoints_ < 2) return false;
    // Two points make a straight line, solved directly: from 10 to 30, the value 15 gives 0.25. A
    // line flat in this coordinate gives the middle, 0.5.
    if (numberOfPoints_ == 2) {
        const float a = coord(points_[0]), b = coord(points_[1]);
        if (value < std::min(a, b) || value > std::max(a, b)) return false;
        const float parameter = std::fabs(b - a) < 1e-6f ? 0.5f : (value - a) / (b - a);
        append(parameter, Value(parameter));
        return found;
    }
    // Only a sign change between neighbouring samples is noticed, so a curve that crosses the
    // value and returns within 1/150 of the parameter yields no result.
    constexpr int kSamples = 150;
    float lowT = 0;
    float low = coord(Value(0));
    for (int i = 1; i <= kSamples; ++i) {
        const float highT = float(i) / kSamples;
        const float high = coord(Value(highT));
        // A sample on the value belongs to the pair it ends (the first one also to the pair it starts).
        const bool brackets = (low - value) * (high - value) <= 0 && !(low == value && i > 1);
        if (brackets) {
            float a = lowT, fa = low, b = highT, fb = high;
            float t = a;
            TBSplinePoint p = Value(t);
            // Narrows the bracket by where its chord meets the value: with ends at 10 and 20, the
            // value 12 tries a fifth of the way along. If 81 steps do not reach the tolerance, the
            // last estimate is still appended.
            for (int step = 0; step < 81; ++step) {
                if (std::fabs(fb - fa) < 1e-6f)
                    t = (a + b) / 2;
                else
                    t = a + (value - fa) * (b - a) / (fb - fa);
                t = std::clamp(t, std::min(a, b), std::max(a, b));
                p = Value(t);
                const float got = coord(p);
                // The error is relative, about 1 unit at 100000, because single precision is
                // coarse for large coordinates; a value of 0 uses the absolute error to avoid
                // dividing by zero.
                const float err = value == 0 ? std::fabs(value - got) : std::fabs((value - got) / value);
                if (err < 1e-5f) break;
                // The same sign means the crossing lies beyond t, so the start moves up; otherwise
                // the end moves down, and the value stays bracketed.
                if ((fa - value) * (got - value) > 0) {
                    a = t;
                    fa = got;
                } else {
                    b = t;
                    fb = got;
                }
            }
            append(t, p);
        }
        lowT = highT;
        low = high;
    }
    return found;
}
