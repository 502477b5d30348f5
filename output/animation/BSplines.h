#pragma once
// A planar uniform cubic B-spline in single precision: control points, with
// knuckles (sharp corners, the point tripled in the vertex list) and an
// interpolating mode in which the curve passes through the points. The
// location animation runs the view's centre and width along two of them.
#include <cstdint>
#include <string>
#include <vector>

struct TBSplinePoint {
    float X = 0;
    float Y = 0;
};

struct TBSplineResult {
    float Parameter = 0;
    TBSplinePoint Point;
};

class TBSpline {
public:
    static constexpr int kCapacityStep = 25;
    static constexpr int kMaxResults = 610;
    // Vertex lists this long or longer are never interpolated.
    static constexpr int kMaxInterpolated = 249;

    TBSpline() { Clear(); }

    void SetCapacity(int count);
    int Capacity() const { return capacity_; }

    // Control points, 1-based; outside 1..NumberOfPoints raise EQSError.
    TBSplinePoint FGetPoint(int index) const;
    void FSetPoint(int index, TBSplinePoint point);
    // Vertices 0..NumberOfVertices + 1 (the two ends are phantoms); the
    // list is built first when it is not up to date. (0, 0) with fewer than
    // 2 points.
    TBSplinePoint FGetVertex(int index);
    void FSetVertex(int index, TBSplinePoint point);
    // The first and the last point are never knuckles.
    bool FGetKnuckle(int index) const;
    void FSetKnuckle(int index, bool flag);

    void FillMatrix();
    void Interpolate();
    void AddPoint(TBSplinePoint point);
    // Widens Min and Max by every control point.
    void GetExtent(TBSplinePoint& min, TBSplinePoint& max) const;
    void Clear();
    // Weighted vertex sums: derivatives with respect to the vertex index,
    // not scaled to the parameter.
    TBSplinePoint FirstDerivative(float x);
    TBSplinePoint SecondDerivative(float x);
    // The parameters where the curve reaches x (or y), appended to Results
    // with the curve point; true when any was found. More than 610 raise.
    bool KnownX(float x, std::vector<TBSplineResult>& results);
    bool KnownY(float y, std::vector<TBSplineResult>& results);
    // The curve at the parameter 0..1: 0 the first point, 1 the last.
    TBSplinePoint Value(float x);
    void BuildVertices();

    bool Interpolated() const { return interpolated_; }
    void SetInterpolated(bool flag);
    bool Built() const { return built_; }
    int NumberOfPoints() const { return numberOfPoints_; }
    int NumberOfVertices();
    TBSplinePoint Min() const { return min_; }
    TBSplinePoint Max() const { return max_; }

private:
    void Invalidate();
    [[noreturn]] void IndexError(const char* operation, int index) const;
    TBSplinePoint Weighted(float x, int kind);
    bool Known(float value, bool byY, std::vector<TBSplineResult>& results);

    int numberOfPoints_ = 0;
    int capacity_ = 0;
    std::vector<TBSplinePoint> points_;
    std::vector<uint8_t> knuckles_;
    std::vector<TBSplinePoint> vertices_;
    int numberOfVertices_ = 0;
    bool built_ = false;
    bool interpolated_ = false;
    TBSplinePoint min_{0, 0};
    TBSplinePoint max_{1, 1};
    std::vector<double> matrix_;
};
