/*
 * Checks the spline used for animation against values that can be worked out by hand or found by a
 * slow search on the curve itself. Points are added first and the vertex list is derived from them
 * on demand, so the tests read vertices, values and crossings after changing points, knuckles or
 * the interpolation flag. Curve positions are given as a parameter from 0 at the first point to 1
 * at the last. Index limits, growth of the storage and the size above which interpolation is
 * skipped are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/base/QSError.h"
#include "output/animation/BSplines.h"

namespace {

// Clears first, so a spline can be filled again.
void Fill(TBSpline& s, const std::vector<TBSplinePoint>& points, bool interpolated) {
    s.Clear();
    for (const TBSplinePoint& p : points) s.AddPoint(p);
    s.SetInterpolated(interpolated);
}

// Returns the message of an EQSError, or an empty string when the call succeeds. Any other
// exception passes through and fails the test.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EQSError& e) {
        return e.what();
    }
    return "";
}

} // namespace

// The curve passes through its points when interpolated, and through a
// knuckle's corner either way; the ends are the first and last points.
TEST(BSpline, InterpolatedCurvesAndKnucklesPassThroughTheirPoints) {
    struct Row {
        std::vector<TBSplinePoint> points;
        bool interpolated;
        int knuckle; // 0 none
        // A knuckle puts its point into the vertex list three times, adding two: 3 points give 5
        // vertices, 6 give 8.
        int vertices;
        float at;
        TBSplinePoint expected;
    };
    const std::vector<TBSplinePoint> three{{0, 0}, {10, 20}, {20, 0}};
    const std::vector<TBSplinePoint> six{{0, 0}, {5, 9}, {13, -4}, {20, 2}, {31, 7}, {40, -1}};
    const Row rows[] = {
        {three, true, 0, 3, 0.5f, {10, 20}},
        {three, true, 0, 3, 0.0f, {0, 0}},
        {three, true, 0, 3, 1.0f, {20, 0}},
        {three, false, 0, 3, 0.5f, {10, 40.0f / 3}}, // only attracted: 2/3 of the way up
        {three, false, 2, 5, 0.5f, {10, 20}},
        {three, true, 2, 5, 0.5f, {10, 20}},
        {six, true, 0, 6, 0.2f, {5, 9}},
        {six, true, 0, 6, 0.6f, {20, 2}},
        {six, true, 0, 6, 0.8f, {31, 7}},
        {six, true, 3, 8, 3.0f / 7, {13, -4}},
    };
    // A vertex at index i of n, counted from 0, lies at i / (n - 1). For six points 0.2 is 1/5,
    // the second point. With a knuckle on the third, its copies take indices 2 to 4 of 8, and the
    // middle one is at 3/7.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.points.size() << " points, interpolated " << r.interpolated << ", knuckle "
                                        << r.knuckle << ", at " << r.at);
        TBSpline s;
        Fill(s, r.points, r.interpolated);
        // Points are numbered from 1, which leaves 0 free to mean no knuckle.
        if (r.knuckle) s.FSetKnuckle(r.knuckle, true);
        EXPECT_EQ(s.NumberOfVertices(), r.vertices);
        const TBSplinePoint v = s.Value(r.at);
        EXPECT_NEAR(v.X, r.expected.X, 2e-4);
        EXPECT_NEAR(v.Y, r.expected.Y, 2e-4);
    }
}

TEST(BSpline, EndsAreNeverKnucklesAndCapacityGrowsByTwentyFive) {
    TBSpline s;
    Fill(s, {{0, 0}, {1, 1}, {2, 0}}, false);
    // Setting a knuckle on an end is ignored without an error, unlike an index outside the list.
    s.FSetKnuckle(1, true);
    s.FSetKnuckle(3, true);
    EXPECT_FALSE(s.FGetKnuckle(1));
    EXPECT_FALSE(s.FGetKnuckle(3));
    EXPECT_EQ(s.NumberOfVertices(), 3);
    s.FSetKnuckle(2, true);
    EXPECT_TRUE(s.FGetKnuckle(2));
    EXPECT_EQ(s.NumberOfVertices(), 5);
    EXPECT_TRUE(s.Built()); // reading the vertex count built the list ...
    s.FSetPoint(2, {1, 2});
    EXPECT_FALSE(s.Built()); // ... and a change lets it go
    EXPECT_EQ(s.Min().X, 0);
    EXPECT_EQ(s.Max().X, 1);

    TBSpline c;
    // Pairs of point count and expected capacity. The 26th point no longer fits in the first 25
    // places, so the capacity becomes 50.
    const int counts[][2] = {{0, 0}, {1, 25}, {25, 25}, {26, 50}, {51, 75}};
    for (const auto& row : counts) {
        c.Clear();
        for (int i = 0; i < row[0]; ++i) c.AddPoint({float(i), 0});
        EXPECT_EQ(c.Capacity(), row[1]) << row[0] << " points";
        EXPECT_EQ(c.NumberOfPoints(), row[0]);
    }
    // A single point has no curve.
    c.Clear();
    c.AddPoint({3, 4});
    // The zero is the result for "no curve"; the point's own x of 3 would show that it had been
    // evaluated.
    EXPECT_EQ(c.Value(0.5f).X, 0);
    EXPECT_EQ(c.FGetVertex(0).X, 0);
}

TEST(BSpline, IndexErrorsNameTheOperationAndIndex) {
    TBSpline s;
    Fill(s, {{0, 0}, {1, 1}, {2, 0}}, false);
    struct Row { std::function<void()> call; const char* message; };
    // With three points, point and knuckle indices run from 1 to 3. Vertex indices run from 0 to
    // 4, one beyond each end of the list, so only -1 and 5 fail there. The last row walks the
    // allowed limits and expects no message.
    const Row rows[] = {
        {[&] { s.FGetPoint(0); }, "List index out of bounds in TBSpline.FGetPoint. (0)."},
        {[&] { s.FGetPoint(4); }, "List index out of bounds in TBSpline.FGetPoint. (4)."},
        {[&] { s.FSetPoint(4, {}); }, "List index out of bounds in TBSpline.FSetPoint. (4)."},
        {[&] { s.FGetVertex(-1); }, "List index out of bounds in TBSpline.FGetVertex. (-1)."},
        {[&] { s.FGetVertex(5); }, "List index out of bounds in TBSpline.FGetVertex. (5)."},
        {[&] { s.FSetVertex(5, {}); }, "List index out of bounds in TBSpline.FSetVertex. (5)."},
        {[&] { s.FGetKnuckle(0); }, "List index out of bounds in TBSplineFGetKnuckle. (0)."},
        {[&] { s.FGetKnuckle(7); }, "List index out of bounds in TBSplineFGetKnuckle. (7)."},
        {[&] { s.FSetKnuckle(0, true); }, "List index out of bounds in TBSpline.FSetKnuckle. (0)."},
        {[&] { s.FGetVertex(0); s.FGetVertex(4); s.FGetPoint(1); s.FGetPoint(3); }, ""},
    };
    for (const Row& r : rows) EXPECT_EQ(ErrorOf(r.call), r.message);

    // A list already holding the maximum, so the first crossing found is one too many. This works
    // because results are added to what the caller passes in.
    std::vector<TBSplineResult> full(TBSpline::kMaxResults);
    EXPECT_EQ(ErrorOf([&] { s.KnownX(1, full); }), "Max. number of results exceeded in TBSpline.KnownX");
    EXPECT_EQ(ErrorOf([&] { s.KnownY(0.5f, full); }), "Max. number of results exceeded in TBSpline.KnownY");
}

// Every crossing of a winding curve, found against a fine bisection of the
// curve itself.
TEST(BSpline, KnownXAndKnownYFindEveryCrossing) {
    TBSpline s;
    Fill(s, {{0, 0}, {10, 1}, {2, 2}, {12, 3}, {4, 4}, {9, -3}}, true);
    for (int axis = 0; axis < 2; ++axis) {
        // The points swing across x = 6 five times, but y rises past 1.5 once and falls past it
        // once, hence the minimum counts of 5 and 2 below.
        const float target = axis == 0 ? 6.0f : 1.5f;
        auto coord = [&](float t) { const TBSplinePoint p = s.Value(t); return (axis == 0 ? p.X : p.Y) - target; };
        std::vector<float> expected;
        const int steps = 3000;
        for (int i = 0; i < steps; ++i) {
            float a = float(i) / steps, b = float(i + 1) / steps;
            // Only a change of sign within the step marks a crossing. Two crossings inside one
            // step of 1/3000 would cancel out, so the curve must not turn that tightly at the
            // target.
            if ((coord(a) < 0) == (coord(b) < 0)) continue;
            // Moves the end whose sign matches the middle's, so the crossing stays between a and
            // b. Forty halvings of so short a step reach the limit of float.
            for (int k = 0; k < 40; ++k) {
                const float m = (a + b) / 2;
                ((coord(a) < 0) == (coord(m) < 0) ? a : b) = m;
            }
            expected.push_back((a + b) / 2);
        }
        std::vector<TBSplineResult> found;
        ASSERT_TRUE(axis == 0 ? s.KnownX(target, found) : s.KnownY(target, found));
        ASSERT_EQ(found.size(), expected.size()) << "axis " << axis;
        ASSERT_GE(found.size(), axis == 0 ? 5u : 2u);
        // Compared index by index, so the crossings must come back in rising order of parameter.
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].Parameter, expected[i], 1e-4);
            // Exact on purpose: the coordinate asked for is returned as given, and only the other
            // one is computed and needs a margin.
            EXPECT_EQ(axis == 0 ? found[i].Point.X : found[i].Point.Y, target);
            const TBSplinePoint p = s.Value(found[i].Parameter);
            EXPECT_NEAR(axis == 0 ? p.Y : p.X, axis == 0 ? found[i].Point.Y : found[i].Point.X, 1e-3);
        }
    }
    std::vector<TBSplineResult> none;
    EXPECT_FALSE(s.KnownX(100, none));
    EXPECT_TRUE(none.empty());

    // Two points: the straight proportion, either direction; equal x the middle.
    struct Two { TBSplinePoint a, b; float x; bool found; float parameter; };
    // For x = 2.5 between 0 and 10 the parameter is 0.25; with the ends swapped it is (10 - 2.5) /
    // 10 = 0.75. The end value 10 still counts as found, 11 does not. Equal x values would make
    // the proportion divide by zero, so the middle is expected.
    const Two twos[] = {
        {{0, 0}, {10, 5}, 2.5f, true, 0.25f},
        {{10, 0}, {0, 5}, 2.5f, true, 0.75f},
        {{0, 0}, {10, 5}, 10.0f, true, 1.0f},
        {{0, 0}, {10, 5}, 11.0f, false, 0},
        {{3, 0}, {3, 5}, 3.0f, true, 0.5f},
    };
    for (const Two& t : twos) {
        TBSpline two;
        Fill(two, {t.a, t.b}, false);
        std::vector<TBSplineResult> r;
        EXPECT_EQ(two.KnownX(t.x, r), t.found) << t.x;
        if (t.found) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_NEAR(r[0].Parameter, t.parameter, 1e-6);
        }
    }
}

TEST(BSpline, DerivativesAlongAStraightEvenLine) {
    TBSpline s;
    Fill(s, {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}}, false);
    // The slope is measured per vertex step and not per unit of parameter: neighbours differ by
    // (1, 2), whereas over the whole parameter range the line covers (4, 8).
    for (float at : {0.25f, 0.5f, 0.6f}) {
        const TBSplinePoint d1 = s.FirstDerivative(at), d2 = s.SecondDerivative(at);
        // With respect to the vertex offset (vertex minus parameter): the opposite direction.
        EXPECT_NEAR(d1.X, -1, 1e-5);
        EXPECT_NEAR(d1.Y, -2, 1e-5);
        EXPECT_NEAR(d2.X, 0, 1e-5);
        EXPECT_NEAR(d2.Y, 0, 1e-5);
    }
}

TEST(BSpline, LongVertexListsAreNotInterpolated) {
    TBSpline s;
    // The y values jump about on purpose. On an evenly spaced straight line the solved vertices
    // would equal the points, and the comparison could not tell whether solving took place.
    for (int i = 0; i < 250; ++i) s.AddPoint({float(i), float((i * 7) % 13)});
    s.SetInterpolated(true);
    ASSERT_EQ(s.NumberOfVertices(), 250);
    // Vertices equal to their points mean the curve is only attracted to them, although
    // interpolation was asked for.
    for (int i : {1, 100, 250}) EXPECT_EQ(s.FGetVertex(i).Y, s.FGetPoint(i).Y);
    TBSpline t;
    for (int i = 0; i < 249; ++i) t.AddPoint({float(i), float((i * 7) % 13)});
    t.SetInterpolated(true);
    EXPECT_NE(t.FGetVertex(100).Y, t.FGetPoint(100).Y); // 249 still solved
}
