// The demo-data builder: the pieces of its geometry, and the committed
// containers read back through the program's own container and data-set
// readers at places whose answer is known (land at Wellington, water in
// Lake Taupo and in Cook Strait).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "foundation/base/QMapEnums.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "tools/demodata/DemoBuilder.h"

namespace {

TGeoSegment Seg(int level, std::vector<TQDoublePoint> points) { return {level, std::move(points)}; }

// Shoelace sum over the ring. The index wraps round, so an open ring closes itself, and a ring
// that repeats its first point only adds a zero term. An empty ring gives 0. The 100 by 100 square
// sums to 20000 and gives 10000.
double Area(const TGridLine& ring) {
    double a = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const TPoint& p = ring[i];
        // The products are taken in double because two 32-bit grid coordinates multiplied together
        // can overflow an integer.
        const TPoint& q = ring[(i + 1) % ring.size()];
        a += static_cast<double>(p.X) * q.Y - static_cast<double>(q.X) * p.Y;
    }
    return std::fabs(a) / 2;
}

// Even-odd test of a point against a polygon given without its closing point.
bool Inside(const TPoint* pts, int32_t n, TPoint p) {
    bool in = false;
    // j trails i by one and starts at the last point, so the closing edge is tested first.
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        // One strict comparison on both ends counts a corner at exactly p.Y for one side only. It
        // also skips horizontal edges, so the division below never has a zero divisor.
        if ((pts[i].Y > p.Y) != (pts[j].Y > p.Y)) {
            const double x = pts[j].X + static_cast<double>(p.Y - pts[j].Y) * (pts[i].X - pts[j].X) / (pts[i].Y - pts[j].Y);
            if (p.X < x) in = !in;
        }
    }
    return in;
}

} // namespace

TEST(DemoSources, GmtSegmentsKeepTheirLevelsAndBadLinesAreNamed) {
    // The two position lines of the first segment are split by a tab and by a space, and both must
    // be read. The first number goes into X, so longitude comes before latitude.
    std::istringstream in("> Shore Bin # 1, Level 1\n174.5\t-41.0\n174.6 -41.1\n> River Bin # 2, Level 3\n175 -40\n");
    const auto segs = ReadGmtSegments(in, "shore.txt");
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_EQ(segs[0].Level, 1);
    EXPECT_EQ(segs[0].Points.size(), 2u);
    EXPECT_EQ(segs[1].Level, 3);
    EXPECT_EQ(segs[1].Points[0].X, 175);

    std::istringstream bad("> Level 1\n174.5 -41\n174.5,-41\n");
    // The message itself is examined, which EXPECT_THROW cannot do. FAIL returns from the test at
    // once, so the towns check below runs only when the exception came.
    try {
        ReadGmtSegments(bad, "shore.txt");
        FAIL() << "a line that is no position was taken";
    } catch (const EQSError& e) {
        EXPECT_NE(std::string(e.what()).find("shore.txt line 3"), std::string::npos) << e.what();
    }
    // The latitude of -95 in the second row lies beyond the pole, so a row of the right form must
    // still be refused for its value.
    std::istringstream towns("Auckland\t-36.84853\t174.76349\t417910\nNowhere\t-95\t170\t1\n");
    EXPECT_THROW(ReadTowns(towns, "towns.txt"), EQSError);
}

TEST(DemoSources, BinPiecesJoinIntoRingsAndUnclosedChainsAreLeftOut) {
    // A square cut by a bin edge at x = 1 into two pieces, given out of
    // order, a ring whole in one bin, and a piece cut by the region's edge.
    const std::vector<TGeoSegment> segs{
        Seg(1, {{1, 2}, {0, 2}, {0, 0}, {1, 0}}),
        Seg(1, {{5, 5}, {6, 5}, {6, 6}, {5, 5}}),
        Seg(2, {{1, 0}, {2, 0}, {2, 2}, {1, 2}}), // another level: not joined
        Seg(1, {{1, 0}, {2, 0}, {2, 2}, {1, 2}}),
        Seg(1, {{9, 9}, {9, 8}, {8, 8}}),
    };
    // Starting from -1 shows whether the call sets the count itself: a function that only added to
    // it would end at 0, not 1.
    int dropped = -1;
    const auto rings = AssembleRings(segs, 1, dropped);
    // The size is asserted before indexing. The checks below also fix the order: the piece that
    // was closed from the start comes ahead of the joined ring, though it stands second in the
    // input.
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_EQ(rings[0].size(), 4u) << "the closed piece stays as it is";
    const TGeoLine& square = rings[1];
    // Two pieces of four points share both ends, (1, 0) and (1, 2). One join drops a point and the
    // other remains as the closing point: 4 + 4 - 1 = 7.
    ASSERT_EQ(square.size(), 7u) << "the shared crossing point appears once";
    EXPECT_EQ(square.front(), square.back());
    EXPECT_EQ(dropped, 1);
}

TEST(DemoGeometry, PolygonsClipToTheirCellAndKeepTheirArea) {
    // The rings here are given without a closing point. Rectangles list left, top, right, bottom
    // with the top as the larger Y, so {50, 100, 150, 50} overlaps the square in 50 by 50, which
    // is 2500.
    const TGridLine square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    struct Case {
        TRect Rect;
        double Area;
    } cases[] = {
        {{50, 100, 150, 50}, 2500},   // a quarter
        {{-10, 110, 110, -10}, 10000}, // all of it
        {{200, 300, 300, 200}, 0},     // none
        {{0, 100, 100, 0}, 10000},     // edges on the clip rectangle
    };
    for (const Case& c : cases) {
        const TGridLine part = ClipPolygonToRect(square, c.Rect);
        EXPECT_DOUBLE_EQ(Area(part), c.Area);
        // Clipping puts new corners exactly on the rectangle's border, so points on the edge have
        // to count as inside. For the case with no overlap the loop has nothing to check.
        for (const TPoint& p : part) EXPECT_TRUE(PointInWorldRect(c.Rect, p, true));
    }
    // A concave U whose arms leave the cell: the two arms stay filled.
    const TGridLine u{{0, 0}, {30, 0}, {30, 80}, {70, 80}, {70, 0}, {100, 0}, {100, 100}, {0, 100}};
    // Only Y from 0 to 50 is kept, below the bridge of the U at 80, which leaves two arms of 30 by
    // 50. They come back as one ring, so whatever links them must enclose no area for the sum to
    // be 3000.
    const TGridLine cut = ClipPolygonToRect(u, {0, 50, 100, 0});
    EXPECT_DOUBLE_EQ(Area(cut), 30.0 * 50 * 2);
}

TEST(DemoGeometry, LinesClipToPiecesThatMeetOnTheCellEdge) {
    // In, out across the right edge, back in: two pieces.
    const TGridLine line{{10, 10}, {50, 10}, {150, 10}, {150, 40}, {50, 40}};
    // The line crosses x = 100 twice, at (100, 10) going out and at (100, 40) coming back. Each
    // crossing becomes an end of a piece, and both pieces keep the direction of the line.
    const auto pieces = ClipPolylineToRect(line, {0, 100, 100, 0});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], (TGridLine{{10, 10}, {50, 10}, {100, 10}}));
    EXPECT_EQ(pieces[1], (TGridLine{{100, 40}, {50, 40}}));
    EXPECT_TRUE(ClipPolylineToRect({{200, 0}, {300, 0}}, {0, 100, 100, 0}).empty());
}

TEST(DemoGeometry, SimplifyKeepsEndsAndTheShapeOfRings) {
    TGridLine wiggle;
    // 101 points with Y alternating between 0 and 3. Both ends have Y = 0, so no point is more
    // than 3 from the straight line between them, and a tolerance of 5 leaves just the ends.
    for (int i = 0; i <= 100; ++i) wiggle.push_back({i * 10, (i % 2) * 3});
    const TGridLine s = SimplifyLine(wiggle, 5);
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s.front(), wiggle.front());
    EXPECT_EQ(s.back(), wiggle.back());
    // Every point left out lies within the tolerance of what is kept.
    for (double tolerance : {2.0, 1.0, 0.5}) {
        const TGridLine k = SimplifyLine(wiggle, tolerance);
        // These tolerances are all below the 3 units of the zigzag, so its peaks cannot be dropped
        // against the base line and more than half of the points must stay.
        EXPECT_GT(k.size(), wiggle.size() / 2);
        for (const TPoint& p : wiggle) {
            double best = 1e9;
            for (size_t i = 1; i < k.size(); ++i) {
                const double dx = k[i].X - k[i - 1].X, dy = k[i].Y - k[i - 1].Y;
                // t is the place along the kept segment nearest to p, 0 at its start and 1 at its
                // end. Clamping it measures to an end point when the foot falls outside. X grows
                // from point to point, so the segment has a length to divide by.
                double t = ((p.X - k[i - 1].X) * dx + (p.Y - k[i - 1].Y) * dy) / (dx * dx + dy * dy);
                t = std::clamp(t, 0.0, 1.0);
                best = std::min(best, std::hypot(p.X - k[i - 1].X - t * dx, p.Y - k[i - 1].Y - t * dy));
            }
            EXPECT_LE(best, tolerance);
        }
    }
    // The first and last points are equal, so the line between the ends has no length to measure
    // against. The dent at (50, 1) is 1 off the bottom edge and goes; four corners and the closing
    // point make 5.
    const TGridLine ring{{0, 0}, {50, 1}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const TGridLine r = SimplifyLine(ring, 5);
    EXPECT_EQ(r.front(), r.back());
    EXPECT_EQ(r.size(), 5u) << "the square's corners stay, the dent goes";
}

TEST(DemoTowns, CoarseLevelsKeepTheLargerOfNeighbouringTowns) {
    const std::vector<TTown> towns{
        {"Auckland", -36.848, 174.763, 417910},
        {"Manukau", -36.993, 174.880, 362000},   // 19 km from Auckland
        {"Avondale", -36.883, 174.700, 20082},   // 7 km
        {"Whangarei", -35.732, 174.324, 50900},
        {"Levin", -40.633, 175.275, 19789},
    };
    auto names = [&](int level) {
        std::vector<std::string> out;
        for (const TTown* t : SelectTowns(towns, level)) out.push_back(t->Name);
        return out;
    };
    // Distance and size both matter. Manukau is larger than Whangarei but falls to Auckland 19 km
    // away, while Levin, far from the others, is left out as a small town.
    EXPECT_EQ(names(0), (std::vector<std::string>{"Auckland", "Whangarei"}));
    // Manukau and Levin now appear. Avondale, 7 km from Auckland, is still missing although it has
    // more people than Levin, so here nearness decides.
    EXPECT_EQ(names(1), (std::vector<std::string>{"Auckland", "Manukau", "Whangarei", "Levin"}));
    EXPECT_EQ(names(2).size(), 5u);
}

// ---- the committed containers ---------------------------------------------------

namespace {

// Runs each test once per projection on the container kept in the source tree, not on a freshly
// built one. After a change to the builder the container has to be built again before these tests
// can see it.
class CommittedDemo : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        Projection = GetParam();
        Prefix = Projection == mpNZTM ? "TM" : "WM";
        const std::string path = std::string(BRAKON_SOURCE_DIR) + "/data/CME/" + DemoContainerName(Prefix);
        // Created before the first ASSERT because TearDown runs even when SetUp fails, and it uses
        // File.
        File = std::make_unique<TDMXCompiledFile>(nullptr);
        bool reported = false;
        ASSERT_TRUE(File->OpenContainer(path, kDMXSupportedVersion, false, reported)) << path;
        ASSERT_TRUE(File->EnsureStream());
    }
    void TearDown() override { File->CloseStream(); }

    // Turns degrees into the grid of the container under test: metres from the projection, then
    // whole decimetres. It returns a value, so it can only use EXPECT; ASSERT needs a void
    // function.
    TPoint Grid(double latitude, double longitude) const {
        TQDoublePoint g;
        if (Projection == mpNZTM) {
            EXPECT_TRUE(LatLongToTM(latitude, longitude, g.X, g.Y));
        } else {
            g = {LongitudeToMercatorX(longitude), LatitudeToMercatorY(latitude)};
        }
        TPoint p;
        EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
        return p;
    }

    // Reads the layer's data set of the area, loads the cells of a view of
    // the given width around the point, and answers whether a drawn polygon
    // holds the point. Also answers the number of data sets drawn.
    bool InPolygon(const char* base, const char* area, TPoint p, int32_t viewWidth, int* drawn = nullptr) {
        const int index = File->FindEntry(DemoLayerFileName(Prefix, area, base));
        EXPECT_GT(index, 0) << base;
        // EXPECT does not stop the function, so a missing entry has to return here. The false may
        // match a place in the water, but the failure is already recorded.
        if (index <= 0) return false;
        auto layer = NewItem<TDMOLayerProxy>();
        std::istream& stream = *File->GetStream();
        const int64_t offset = File->GetEntryOffset(index);
        auto* root = dynamic_cast<TDMOProxy*>(ReadDataSetCell(stream, layer.get(), offset, 0, 0));
        EXPECT_NE(root, nullptr);
        if (!root) return false;
        const TRect view = WorldRectAround(p, viewWidth, viewWidth);
        // The cells of the view have to be loaded before the draw sets are collected, since
        // collecting works on what the root holds.
        root->LoadCellsInView(view, stream, false, false, 1.0, offset);
        std::vector<TDMOProxy*> sets;
        int32_t count = 0;
        root->CollectDrawSets(view, &sets, 1.0, count);
        // Set before the search, which returns at the first polygon that holds the point, so the
        // caller gets the full number either way.
        if (drawn) *drawn = count;
        for (int32_t s = 0; s < count; ++s) {
            int32_t size = 0;
            const uint8_t* data = sets[static_cast<size_t>(s)]->GetMapData(size);
            const TQMOBlock block(data, data + size);
            EXPECT_TRUE(IsMapDataBlockValid(block.data(), block.size()));
            // Objects in a block are numbered from 1, so the count itself is a valid index.
            for (int32_t i = 1; i <= GetMapObjectCount(block.data()); ++i) {
                EXPECT_EQ(GetMapObjectKind(block.data(), i), mokPolygon);
                const auto* pts = reinterpret_cast<const TPoint*>(GetMapObjectData(block.data(), i));
                // The data length is in bytes and a point takes 8, two 32-bit coordinates, so the
                // division gives the number of points.
                std::vector<TPoint> copy(pts, pts + GetMapObjectDataLength(GetMapObjectEntry(block.data(), i)) / 8);
                if (Inside(copy.data(), static_cast<int32_t>(copy.size()), p)) return true;
            }
        }
        return false;
    }

    int Projection = mpNZTM;
    std::string Prefix;
    std::unique_ptr<TDMXCompiledFile> File;
};

} // namespace

TEST_P(CommittedDemo, KnownPlacesAreLandOrWaterAtEveryLevel) {
    struct Place {
        const char* Name;
        double Latitude, Longitude;
        bool Land, Lake;
    } places[] = {
        {"Wellington", -41.2865, 174.7762, true, false},
        {"Christchurch", -43.5321, 172.6362, true, false},
        {"Lake Taupo", -38.80, 175.90, true, true},
        {"Cook Strait", -41.40, 174.50, false, false},
        {"Cook Strait, south", -41.55, 174.40, false, false},
        {"Hutt hills, north-east of Wellington", -41.18, 174.97, true, false},
        {"Chatham Island", -43.90, -176.50, true, false},
    };
    // Views of 20 km (cells of the finest level), 400 km (the middle level)
    // and 2000 km (the root).
    for (int32_t width : {200000, 4000000, 20000000}) {
        for (const Place& place : places) {
            SCOPED_TRACE(std::string(place.Name) + " in a view " + std::to_string(width / 10000) + " km wide");
            // East of the antimeridian the longitude is negative, and those places are kept in
            // data sets of their own.
            const char* area = place.Longitude < 0 ? "OE_" : "NZ_";
            const TPoint p = Grid(place.Latitude, place.Longitude);
            EXPECT_EQ(InPolygon("Land", area, p, width), place.Land);
            EXPECT_EQ(InPolygon("Lakes", area, p, width), place.Lake);
        }
    }
    int fine = 0, coarse = 0;
    InPolygon("Land", "NZ_", Grid(-41.2865, 174.7762), 200000, &fine);
    InPolygon("Land", "NZ_", Grid(-41.2865, 174.7762), 20000000, &coarse);
    EXPECT_EQ(coarse, 1) << "the whole country draws the root";
    EXPECT_GE(fine, 1);
}

TEST_P(CommittedDemo, EveryLayerOfTheMainIslandsIsInTheContainer) {
    for (const TB8DemoLayer& layer : cB8DemoLayers)
        EXPECT_GT(File->FindEntry(DemoLayerFileName(Prefix, "NZ_", layer.BaseName)), 0) << layer.BaseName;
    // The Chathams lie east of the antimeridian: negative in Web Mercator.
    if (Projection == mpEPSG3857) {
        const int index = File->FindEntry(DemoLayerFileName(Prefix, "OE_", "Land"));
        ASSERT_GT(index, 0);
        auto layer = NewItem<TDMOLayerProxy>();
        auto* root = dynamic_cast<TDMOProxy*>(ReadDataSetCell(*File->GetStream(), layer.get(), File->GetEntryOffset(index), 0, 0));
        ASSERT_NE(root, nullptr);
        EXPECT_LT(root->GetDrawBounds().Right, 0);
        // 180 degrees west in Web Mercator, in decimetres. With the check above, the box lies
        // wholly between the antimeridian and the zero meridian.
        EXPECT_GT(root->GetDrawBounds().Left, -200375083);
    }
}

INSTANTIATE_TEST_SUITE_P(Projections, CommittedDemo, ::testing::Values(mpNZTM, mpEPSG3857),
                         [](const auto& info) { return info.param == mpNZTM ? "NZTM" : "WebMercator"; });
