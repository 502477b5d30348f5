/*
 * Checks how TQLineGeoProfile turns a polyline in whole decimetres into samples with a point, a
 * distance and a height. A test sets the callbacks first, since Calculate asks OnPrepareDEM
 * whether the model is ready and then takes heights through OnHeightAt, or through OnHeightsAt
 * where AttachProfileModel has set it. The results are then read back by sample numbers that start
 * at 1. Expected values come from sources outside the profile: geometry worked out in the tests,
 * GDAL's reading of the same grid, or a second profile made to look heights up one by one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/tests/support/GdalTools.h"
#include "mapdata/terrain/tests/support/QdemBuilder.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"
#include "output/profile/ProfileModel.h"
#include "output/profile/QLineGeoProfile.h"

namespace {

// A flat model answering a height by position.
void Flat(TQLineGeoProfile& p, std::function<int16_t(int32_t x, int32_t y)> height = nullptr) {
    // Calculate goes on only when this answers true; false ends it with the text "Line Profile
    // Engine DEM failed".
    p.OnPrepareDEM = [](int32_t) { return true; };
    // The function is captured by value, so the callback stays usable after Flat returns. Without
    // a function the ground is 0 everywhere, which makes the surface length equal the plan length.
    p.OnHeightAt = [height](const TProfileSample& s) { return height ? height(s.X, s.Y) : int16_t(0); };
}

// Distance of a point from a polyline, and where along it the nearest point lies.
void OnLine(const std::vector<TPoint>& line, TPoint p, double& off, double& along) {
    // Larger than any real distance, so the first segment is taken whatever its offset. With fewer
    // than two points the loop does not run and along keeps the caller's value.
    off = 1e300;
    double start = 0;
    for (size_t j = 0; j + 1 < line.size(); ++j) {
        const double ax = line[j].X, ay = line[j].Y, bx = line[j + 1].X, by = line[j + 1].Y;
        const double len = std::hypot(bx - ax, by - ay);
        // The point's projection on the segment as a fraction of its length: on (0,0) to (10000,0)
        // the point (20,0) gives 20 * 10000 / 10000² = 0.002, so 20 dm along. An empty segment
        // takes 0 instead of dividing by zero.
        double t = len > 0 ? ((p.X - ax) * (bx - ax) + (p.Y - ay) * (by - ay)) / (len * len) : 0;
        // Beyond either end the nearest point is the end itself, not a point on the extended line.
        t = std::max(0.0, std::min(1.0, t));
        const double d = std::hypot(ax + t * (bx - ax) - p.X, ay + t * (by - ay) - p.Y);
        // The strict comparison keeps the earlier segment on a tie. A closed line's last sample
        // therefore matches its start, along 0, and not its full length.
        if (d < off) off = d, along = start + t * len;
        start += len;
    }
}

} // namespace

// Measures the samples against the line itself, so it holds whichever way Calculate walks the
// segments.
TEST(LineGeoProfile, SamplesLieOnTheLineAtTheirDistance) {
    struct Row {
        std::vector<TPoint> line;
        int samples;
        bool closed;
        double lengthDm;
    };
    // A lengthDm of 0 means the length is not compared. The closed row adds the way back to the
    // start: 3000 + 4000 + 5000 = 12000 dm.
    const Row rows[] = {
        {{{0, 0}, {10000, 0}}, 501, false, 10000},                     // 1000 m in 501 pixels
        {{{0, 0}, {10000, 0}, {10000, 300}}, 97, false, 10300},        // a short second segment
        {{{500, 700}, {8300, -2100}, {8310, -2090}, {-40, 60}}, 333, false, 0},
        {{{0, 0}, {3000, 0}, {3000, 4000}}, 120, true, 12000},         // closed: back to the start
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.line.size() << " points, " << r.samples << " samples");
        TQLineGeoProfile p;
        Flat(p);
        // Starts non-empty so that the check below proves a successful Calculate clears the text.
        std::string error = "x";
        p.Calculate(r.line.data(), int(r.line.size()), error, r.samples, r.closed);
        ASSERT_EQ(error, "");
        ASSERT_EQ(p.SampleCount(), r.samples);
        if (r.lengthDm > 0) { EXPECT_DOUBLE_EQ(p.Length(), r.lengthDm); }
        std::vector<TPoint> path = r.line;
        // Calculate gets the open line and the closed flag; the comparison path needs the closing
        // segment written out.
        if (r.closed) path.push_back(r.line[0]);
        // Both ends carry a sample, so there is one interval fewer than samples: 10000 dm in 501
        // samples is 10000 / 500 = 20 dm.
        const double spacing = p.Length() / (r.samples - 1);
        for (int i = 1; i <= r.samples; ++i) {
            const TPoint s = p.GetPoint(i);
            double off = 0, along = 0;
            OnLine(path, s, off, along);
            // Rounding moves each coordinate by at most 0.5, hence the point by at most sqrt(0.5)
            // = 0.707 dm, just under this limit.
            EXPECT_LE(off, 0.71) << "sample " << i;                  // rounding to whole decimetres
            // (A closed line's last sample is its first point.)
            if (!(r.closed && i == r.samples)) { EXPECT_NEAR(along, (i - 1) * spacing, 0.71) << "sample " << i; }
            // The distance is rounded from the exact multiple of the spacing, not measured between
            // rounded points, so rounding errors do not add up along the line.
            EXPECT_EQ(p.Sample(i).Distance, int32_t(std::nearbyint((i - 1) * spacing)));
        }
        EXPECT_EQ(p.GetPoint(r.samples), path.back());
        // Length() is in decimetres and GetDistance() in metres, hence the division by 10.
        EXPECT_EQ(p.GetDistance(r.samples), std::nearbyint(p.Length()) / 10);
        EXPECT_DOUBLE_EQ(p.SurfaceLength(), std::nearbyint(p.Length())); // flat: the plan length
    }
    // The 1000 m line: 2 m apart, the last at 1000 m.
    TQLineGeoProfile p;
    Flat(p);
    const TPoint line[] = {{0, 0}, {10000, 0}};
    std::string error;
    p.Calculate(line, 2, error, 501, false);
    EXPECT_EQ(p.GetDistance(2), 2.0);
    // Sample 250 lies 249 intervals from the start: 249 * 20 dm = 4980 dm = 498 m.
    EXPECT_EQ(p.GetDistance(250), 498.0);
    EXPECT_EQ(p.GetDistance(501), 1000.0);
    // Numbers outside 1 to SampleCount() are answered with -1 or the null point, here 0 below the
    // range and 502 above it.
    EXPECT_EQ(p.GetDistance(0), -1);
    EXPECT_EQ(p.GetHeight(502), -1);
    EXPECT_EQ(p.GetPoint(502), kProfileNullPoint);
}

TEST(LineGeoProfile, ErrorTextsLeaveNoProfile) {
    const TPoint two[] = {{0, 0}, {1000, 0}};
    // Enough points to pass the count check, but with a total length of zero, which has an error
    // text of its own.
    const TPoint same[] = {{5, 5}, {5, 5}, {5, 5}};
    struct Row {
        const char* name;
        bool callbacks;
        bool prepares;
        bool throws;
        const TPoint* points;
        int count;
        int samples;
        const char* error;
    };
    // The last row is the smallest input accepted, two points and two samples, and expects an
    // empty text.
    const Row rows[] = {
        {"no callbacks", false, true, false, two, 2, 10, "Line Profile Engine DEM not initialized"},
        {"no points", true, true, false, nullptr, 0, 10, "Illegal input to Line Profile Engine"},
        {"one point", true, true, false, two, 1, 10, "Illegal input to Line Profile Engine"},
        {"one sample", true, true, false, two, 2, 1, "Illegal input to Line Profile Engine"},
        {"zero length", true, true, false, same, 3, 10, "Line not suitable for profiling."},
        {"model not ready", true, false, false, two, 2, 10, "Line Profile Engine DEM failed"},
        {"model fails", true, true, true, two, 2, 10, "Unexpected Line Profile Engine error"},
        {"good", true, true, false, two, 2, 2, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TQLineGeoProfile p;
        Flat(p);
        std::string error;
        // Gives the object 50 samples first, so the zero count checked after a failure shows that
        // the old profile was dropped and not merely that none was ever made.
        p.Calculate(two, 2, error, 50, false); // a profile held before
        ASSERT_EQ(p.SampleCount(), 50);
        if (!r.callbacks) p.OnHeightAt = nullptr;
        p.OnPrepareDEM = [&r](int32_t) { return r.prepares; };
        // The exception must not leave Calculate; it comes back as the "Unexpected" error text.
        if (r.throws) p.OnHeightAt = [](const TProfileSample&) -> int16_t { throw std::runtime_error("read"); };
        p.Calculate(r.points, r.count, error, r.samples, false);
        EXPECT_EQ(error, r.error);
        // The good row has an empty error and keeps its profile. The row without callbacks is
        // checked for its text only.
        if (*r.error && std::string(r.name) != "no callbacks") {
            EXPECT_EQ(p.SampleCount(), 0);
            EXPECT_EQ(p.Length(), 0);
        }
    }
}

TEST(LineGeoProfile, PointAtDistance) {
    TQLineGeoProfile p;
    // Asked before any Calculate, the object has no samples and answers with the null point.
    EXPECT_EQ(p.PointAtDistance(5), kProfileNullPoint);
    Flat(p);
    const TPoint line[] = {{1000, 2000}, {1000 + 3000, 2000 + 4000}}; // 500 m
    std::string error;
    p.Calculate(line, 2, error, 6, false); // samples every 100 m
    struct Row { double metres; TPoint expected; };
    // Distances outside the line are held to its ends, and those between samples are interpolated.
    // For 101.25 m, 1.25% of the next step (600, 800) is added to (1600, 2800), giving (1607.5,
    // 2810), rounded to (1608, 2810).
    const Row rows[] = {
        {-5, {1000, 2000}}, {0, {1000, 2000}}, {50, {1300, 2400}}, {100, {1600, 2800}},
        {101.25, {1608, 2810}}, {499.9, {3999, 5999}}, {500, {4000, 6000}}, {1e9, {4000, 6000}},
    };
    for (const Row& r : rows) { EXPECT_EQ(p.PointAtDistance(r.metres), r.expected) << r.metres; }
}

// Heights off the model are gaps: not in the range nor the surface length.
TEST(LineGeoProfile, SamplesOffTheModelAreGaps) {
    TQLineGeoProfile p;
    p.NoDataValue = -9999;
    // Samples stand 1000 dm apart, so 1 to 5 (x 0 to 4000) are gaps, and 6 to 11 run from 5000 /
    // 100 = 50 m to 100 m. The step from sample 5 to 6 has a gap at one end and is not counted.
    Flat(p, [](int32_t x, int32_t) { return x < 5000 ? int16_t(-9999) : int16_t(x / 100); });
    const TPoint line[] = {{0, 0}, {10000, 0}};
    std::string error;
    p.Calculate(line, 2, error, 11, false);
    ASSERT_EQ(error, "");
    int32_t lo = 0, hi = 0;
    ASSERT_TRUE(p.HeightRange(lo, hi));
    EXPECT_EQ(lo, 50);
    EXPECT_EQ(hi, 100);
    EXPECT_FALSE(p.HasHeight(5));
    EXPECT_TRUE(p.HasHeight(6));
    // Five steps of 1000 dm rising 10 m (100 dm) each, the gap steps left out.
    EXPECT_NEAR(p.SurfaceLength(), 5 * std::hypot(1000.0, 100.0), 1e-6);
}

// The heights the profile finds on the terrain fixture equal GDAL's reading
// of the same grid at the same points, on the layer the spacing picks.
TEST(LineGeoProfile, HeightsOnTheTerrainModelEqualGdal) {
    using namespace qdemtest;
    // A missing tool fails the test instead of skipping it, and FAIL also returns, so nothing
    // below runs without GDAL.
    if (!HaveGdal()) FAIL() << "gdallocationinfo (gdal-bin) is needed by this test";
    const Terrain t = MakeTerrain();
    ScratchFolder dir;
    const std::string model = dir.File("model.qdem");
    ASSERT_TRUE(WriteBytes(model, BuildQdem(t.Model)));
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(model));
    struct Row { const char* grid; int samples; };
    // The line is about 13074 dm long, so 400 samples stand some 33 dm apart and 20 samples some
    // 688 dm. That difference in spacing is what selects the layer compared with each grid.
    const Row rows[] = {{"fine", 400}, {"coarse", 20}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.grid);
        const QdemGrid& g = std::string(r.grid) == "fine" ? t.FineWhole : t.Coarse;
        const std::string asc = dir.File(std::string(r.grid) + ".asc");
        ASSERT_TRUE(WriteBytes(asc, AsciiGrid(g)));
        TQLineGeoProfile p;
        // The callback refers to dem and does not own it, so dem must outlive the profile.
        AttachProfileModel(p, [&dem] { return &dem; });
        // From off the model's west edge across it.
        const TPoint line[] = {{kTerrainX - 1513, kTerrainY + 611}, {kTerrainX + 9421, kTerrainY + 7779}};
        std::string error;
        p.Calculate(line, 2, error, r.samples, false);
        ASSERT_EQ(error, "");
        std::vector<std::pair<double, double>> points;
        std::vector<int> index;
        for (int i = 1; i <= p.SampleCount(); ++i) {
            const TPoint s = p.GetPoint(i);
            // Cell boundaries may go either way; GDAL sees nothing off the grid.
            if ((s.X - g.OriginX) % g.CellSize == 0 || (s.Y - g.OriginY) % g.CellSize == 0) continue;
            points.emplace_back(s.X, s.Y);
            // Skipped samples leave holes in the numbering, so the sample number is kept beside
            // its point.
            index.push_back(i);
        }
        const auto gdal = GdalLocationValues(asc, points, true);
        ASSERT_EQ(gdal.size(), points.size());
        int compared = 0, gaps = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const int i = index[k];
            if (!gdal[k]) {
                EXPECT_FALSE(p.HasHeight(i)) << "sample " << i;
                ++gaps;
                continue;
            }
            EXPECT_EQ(p.GetHeight(i), int32_t(*gdal[k])) << "sample " << i;
            ++compared;
        }
        // Keeps the comparison from passing on almost no data: over half the samples must have
        // been compared, and the part west of the model must have given gaps.
        EXPECT_GT(compared, r.samples / 2);
        EXPECT_GT(gaps, 0);
    }
}

// Every sample's point and distance as the walk along the line gives them,
// worked out afresh from the line's start for each sample: halves round to
// even, a target on a segment's start is that point, empty segments are
// passed over, a closed line comes back to its first point.
TEST(LineGeoProfile, SamplesSitWhereTheWalkPutsThem) {
    struct Row {
        std::vector<TPoint> line;
        int samples;
        bool closed;
    };
    // In the last row each axis spans about 1.4e9 dm and the length is about 1.98e9, still below
    // the int32 limit of 2147483647 that the sample distance has to fit.
    const Row rows[] = {
        {{{0, 0}, {3, 0}}, 3, false},                       // 1.5 rounds to 2
        {{{0, 0}, {5, 0}}, 3, false},                       // 2.5 rounds to 2
        {{{0, 0}, {-5, -15}}, 3, false},                    // -2.5 and -7.5: -2 and -8
        {{{0, 0}, {1000, 0}, {1000, 1000}}, 3, false},      // the middle target on a corner
        {{{0, 0}, {100, 0}, {100, 0}, {100, 0}, {300, 0}}, 7, false}, // empty segments
        {{{0, 0}, {10000, 0}, {10000, 300}}, 97, false},
        {{{500, 700}, {8300, -2100}, {8310, -2090}, {-40, 60}}, 333, false},
        {{{0, 0}, {3000, 0}, {3000, 4000}}, 120, true},
        {{{-700000000, 700000000}, {700000000, -700000001}}, 1920, false}, // far apart
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.line.size() << " points, " << r.samples << " samples");
        TQLineGeoProfile p;
        Flat(p);
        std::string error;
        p.Calculate(r.line.data(), int(r.line.size()), error, r.samples, r.closed);
        ASSERT_EQ(error, "");
        std::vector<TPoint> path = r.line;
        if (r.closed) path.push_back(r.line[0]);
        double length = 0;
        // Converted to double before subtracting, so the difference of two far apart coordinates
        // is not formed in 32 bits.
        for (size_t j = 0; j + 1 < path.size(); ++j)
            length += std::hypot(double(path[j + 1].X) - path[j].X, double(path[j + 1].Y) - path[j].Y);
        const double spacing = length / (r.samples - 1);
        for (int k = 0; k < r.samples; ++k) {
            const double target = k * spacing;
            // Stands if rounding in the sums puts the target at or past the end of the last
            // segment.
            TPoint want = path.back();
            double start = 0;
            for (size_t j = 0; j + 1 < path.size(); ++j) {
                const TPoint a = path[j], b = path[j + 1];
                const double len = std::hypot(double(b.X) - a.X, double(b.Y) - a.Y);
                // With "<=" a target on a corner goes to the next segment: for target 1000, 0 +
                // 1000 <= 1000 moves on and the fraction there is 0. As start never exceeds
                // target, empty segments are passed too, and len is above zero at the division
                // below.
                if (start + len <= target) {
                    start += len;
                    continue;
                }
                const double f = target == start ? 0.0 : (target - start) / len;
                // In the default rounding mode nearbyint takes halves to the even number: half of
                // -5 is -2.5 and gives -2, half of -15 is -7.5 and gives -8.
                want = {int32_t(std::nearbyint(a.X + (double(b.X) - a.X) * f)),
                        int32_t(std::nearbyint(a.Y + (double(b.Y) - a.Y) * f))};
                break;
            }
            // The last multiple of the spacing may miss the length by a rounding error, so the
            // final sample is pinned to the end point, and its distance below to the full length.
            if (k == r.samples - 1) want = path.back();
            ASSERT_EQ(p.GetPoint(k + 1), want) << "sample " << k + 1;
            ASSERT_EQ(p.Sample(k + 1).Distance, int32_t(std::nearbyint(k == r.samples - 1 ? length : target)))
                << "sample " << k + 1;
        }
    }
}

// The model's heights in one pass (a cell read once for the samples it
// holds) give the very samples that one look-up per sample gives: along and
// across cell edges, the seam of the two fine areas, the model's outer
// edges, the sea, the no-data block and holes, both ends, on both layers.
TEST(LineGeoProfile, HeightsInOnePassEqualOneLookUpPerSample) {
    using namespace qdemtest;
    const Terrain t = MakeTerrain();
    ScratchFolder dir;
    const std::string model = dir.File("model.qdem");
    ASSERT_TRUE(WriteBytes(model, BuildQdem(t.Model)));
    TQOptimizedAreasLayersDEM dem;
    ASSERT_TRUE(dem.Open(model));
    const int32_t x0 = kTerrainX, y0 = kTerrainY, x1 = kTerrainX + 9600, y1 = kTerrainY + 8000;
    const int32_t seam = kTerrainX + 4800;
    struct Row {
        const char* what;
        std::vector<TPoint> line;
        int samples;
    };
    // Some rows place samples exactly on boundaries. The diagonal moves 9600 / 960 = 10 dm on both
    // axes per sample and runs past the north edge y1, and the line onto the seam moves 1 dm per
    // sample and ends on it.
    const Row rows[] = {
        {"along a column edge", {{x0 + 2300, y0 - 40}, {x0 + 2300, y1 + 40}}, 2000},
        {"one inside a column edge", {{x0 + 2299, y1 + 40}, {x0 + 2299, y0 - 40}}, 2000},
        {"along a row edge", {{x0 - 40, y0 + 3200}, {x1 + 40, y0 + 3200}}, 1500},
        {"along the seam", {{seam, y0 - 7}, {seam, y1 + 7}}, 1700},
        {"one past the seam", {{seam + 1, y0}, {seam + 1, y1}}, 1700},
        {"across the seam to and fro", {{seam - 130, y0 + 900}, {seam + 130, y0 + 940}, {seam - 3, y0 + 990},
                                        {seam + 1, y0 + 5000}}, 1300},
        {"round the outer edges", {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}, 3001},
        {"one outside the edges", {{x0 - 1, y0 - 1}, {x1 + 1, y0 - 1}, {x1 + 1, y1 + 1}}, 999},
        {"in from far off", {{x0 - 20000, y0 - 15000}, {x0 + 5100, y0 + 4100}}, 1920},
        {"sea, no-data block and hills", {{x0 + 10, y0 + 10}, {x0 + 6390, y0 + 1590}}, 2222},
        {"over the mountains' holes", {{x0 + 150, y0 + 3250}, {x1 - 150, y1 - 250}}, 1920},
        {"diagonal through cell corners", {{x0, y0}, {x1, y0 + 9600}}, 961},
        {"coarse layer", {{x0 - 500, y0 - 500}, {x1 + 500, y1 + 500}, {x0 + 500, y1 - 500}}, 60},
        {"onto the seam from the east", {{seam + 90, y0 + 4321}, {seam, y0 + 4321}}, 91},
        {"two samples", {{x0 + 4799, y0 + 1}, {x0 + 4801, y0 + 7999}}, 2},
    };
    int allGaps = 0, allHeights = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TQLineGeoProfile pass, each;
        AttachProfileModel(pass, [&dem] { return &dem; });
        AttachProfileModel(each, [&dem] { return &dem; });
        // Without the one-pass callback both profiles would take the same path and their agreement
        // would prove nothing.
        ASSERT_TRUE(pass.OnHeightsAt);
        // Cleared before Calculate, which then falls back to OnHeightAt for each sample.
        each.OnHeightsAt = nullptr;
        std::string e1, e2;
        pass.Calculate(r.line.data(), int(r.line.size()), e1, r.samples, false);
        each.Calculate(r.line.data(), int(r.line.size()), e2, r.samples, false);
        ASSERT_EQ(e1, "");
        ASSERT_EQ(e2, "");
        ASSERT_EQ(pass.SampleCount(), r.samples);
        ASSERT_EQ(each.SampleCount(), r.samples);
        int gaps = 0;
        for (int i = 1; i <= r.samples; ++i) {
            const TProfileSample &a = pass.Sample(i), &b = each.Sample(i);
            ASSERT_EQ(a.X, b.X) << "sample " << i;
            ASSERT_EQ(a.Y, b.Y) << "sample " << i;
            ASSERT_EQ(a.Distance, b.Distance) << "sample " << i;
            // Compares the stored values, so a gap must carry the same no-data value both ways,
            // not merely count as a gap.
            ASSERT_EQ(a.Height, b.Height) << "sample " << i << " at " << a.X << ", " << a.Y;
            gaps += pass.HasHeight(i) ? 0 : 1;
        }
        // Exact equality is right here, since equal samples summed in the same way give the same
        // double.
        EXPECT_EQ(pass.SurfaceLength(), each.SurfaceLength());
        int32_t lo1 = 0, hi1 = 0, lo2 = 0, hi2 = 0;
        EXPECT_EQ(pass.HeightRange(lo1, hi1), each.HeightRange(lo2, hi2));
        EXPECT_EQ(lo1, lo2);
        EXPECT_EQ(hi1, hi2);
        allGaps += gaps;
        allHeights += r.samples - gaps;
    }
    // The rows hold 21376 samples together; these floors make sure that both gaps and real heights
    // were compared in number.
    EXPECT_GT(allGaps, 1000);
    EXPECT_GT(allHeights, 10000);
}
