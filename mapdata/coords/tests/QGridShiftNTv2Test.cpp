#include "mapdata/coords/QGridShiftNTv2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/NTv2Builder.h"
#include "mapdata/coords/tests/support/NZPoints.h"
#include "mapdata/coords/tests/support/NzGrid.h"

using testsupport::BuildNTv2;
using testsupport::NTv2Spec;
using Points = std::vector<std::pair<double, double>>;

using testsupport::RealGrid;

namespace {

double GapMetres(double lat1, double lon1, double lat2, double lon2) {
    const double dy = (lat1 - lat2) * 111320.0;
    const double dx = std::remainder(lon1 - lon2, 360.0) * 111320.0 * std::cos(lat1 * M_PI / 180);
    return std::hypot(dx, dy);
}

bool LoadReal(TQNZGD49to2000GridShiftNTv2& g) {
    if (!std::filesystem::exists(RealGrid)) {
        ADD_FAILURE() << RealGrid << " is missing: it comes with the Debian package proj-data "
                                     "(scripts/install-deps.sh installs it)";
        return false;
    }
    return LoadGridFile(g, RealGrid, false) == gsOK;
}

int ReadBytes(TQGridShiftNTv2& g, const std::vector<uint8_t>& bytes, bool swap = false) {
    std::istringstream s(std::string(bytes.begin(), bytes.end()));
    g.Clear();
    const int r = g.Read(s, swap);
    g.Loaded = r == gsOK;
    return r;
}

} // namespace

TEST(GridShiftVsProj, RealGridForwardAndInverse) {
    TQNZGD49to2000GridShiftNTv2 g;
    ASSERT_TRUE(LoadReal(g));
    EXPECT_EQ(g.SYSTEM_F, "NZGD49");
    EXPECT_EQ(g.SYSTEM_T, "NZGD2000");
    EXPECT_EQ(g.GS_COUNT, g.Columns * g.Rows);

    const Points main = testsupport::MainlandPoints(), chat = testsupport::ChathamPoints();
    Points geo = main;
    geo.insert(geo.end(), chat.begin(), chat.end());
    const Points fwd = testsupport::RunCs2cs("EPSG:4272", "EPSG:4167", geo); // lat, lon
    ASSERT_EQ(fwd.size(), geo.size());
    double worstGrid = 0, worstFallback = 0, worstInv = 0;
    int fallbacks = 0;
    for (size_t i = 0; i < geo.size(); ++i) {
        double lat, lon;
        // The seven-parameter shift's gate ends at 183.5 E (176.5 W): the
        // eastern Chathams (Pitt Island) are refused, not mis-shifted.
        const bool inGate = geo[i].second > 0 || geo[i].second <= -176.5;
        ASSERT_EQ(g.ForwardDegrees(geo[i].first, geo[i].second, lat, lon), inGate) << i;
        if (!inGate) continue;
        if (!g.InGridArea(geo[i].first, geo[i].second)) ++fallbacks;
        const double gap = GapMetres(lat, lon, fwd[i].first, fwd[i].second);
        double& w = g.InGridArea(geo[i].first, geo[i].second) ? worstGrid : worstFallback;
        w = std::max(w, gap);
    }
    EXPECT_GT(fallbacks, 50);
    const Points inv = testsupport::RunCs2cs("EPSG:4167", "EPSG:4272", fwd);
    ASSERT_EQ(inv.size(), fwd.size());
    for (size_t i = 0; i < main.size(); ++i) {
        double lat, lon;
        ASSERT_TRUE(g.InverseDegrees(fwd[i].first, fwd[i].second, lat, lon)) << i;
        worstInv = std::max(worstInv, GapMetres(lat, lon, inv[i].first, inv[i].second));
    }
    std::printf("NTv2 worst (mm): grid forward %.4f inverse %.4f; Chathams (seven-parameter) %.4f\n",
                worstGrid * 1000, worstInv * 1000, worstFallback * 1000);
    EXPECT_LT(worstGrid, 0.001);
    EXPECT_LT(worstInv, 0.001);
    // Measured: 0.015 mm forward and inverse inside the grid, 0.09 mm at the
    // Chathams. PROJ takes the published seven-parameter transformation where the grid
    // does not reach: the Chatham Islands stay where they are, a few metres
    // moved, not mirrored to 176.56 E.
    EXPECT_LT(worstFallback, 0.001);
}

TEST(GridShift, ReadResults) {
    TQGridShiftNTv2 g;
    NTv2Spec spec;
    EXPECT_EQ(ReadBytes(g, BuildNTv2(spec)), gsOK);
    EXPECT_EQ(g.Columns, 8);
    EXPECT_EQ(g.Rows, 8);
    EXPECT_EQ(ReadBytes(g, BuildNTv2(spec, "SYSTEM_T")), gsBadOverview);
    EXPECT_NE(g.LastError.find("Expected overview identifier SYSTEM_T not found"), std::string::npos);
    EXPECT_EQ(ReadBytes(g, BuildNTv2(spec, "LAT_INC")), gsBadSubGrid);
    NTv2Spec bad = spec;
    bad.countAdjust = 1;
    EXPECT_EQ(ReadBytes(g, BuildNTv2(bad)), gsBadSubGrid);
    NTv2Spec oneRow = spec;
    oneRow.nLat = oneRow.sLat; // a single row is no grid
    EXPECT_EQ(ReadBytes(g, BuildNTv2(oneRow)), gsBadSubGrid);
    auto truncated = BuildNTv2(spec);
    truncated.resize(truncated.size() - 10);
    EXPECT_EQ(ReadBytes(g, truncated), gsNodesUnreadable);
    // A header that claims 108 million nodes in a small file is refused
    // before anything is allocated for them.
    auto claims = BuildNTv2(spec);
    const double inc = 5.0;
    const int32_t count = 10081 * 10801;
    std::memcpy(claims.data() + 304 + 8, &inc, 8);
    std::memcpy(claims.data() + 320 + 8, &inc, 8);
    std::memcpy(claims.data() + 336 + 8, &count, 4);
    EXPECT_EQ(ReadBytes(g, claims), gsNodesUnreadable);
    auto noIncrement = BuildNTv2(spec);
    const double zero = 0.0;
    std::memcpy(noIncrement.data() + 304 + 8, &zero, 8);
    EXPECT_EQ(ReadBytes(g, noIncrement), gsBadSubGrid);

    // The NZ class insists on the systems it shifts.
    TQNZGD49to2000GridShiftNTv2 nz;
    NTv2Spec other = spec;
    other.systemFrom = "AGD66";
    EXPECT_EQ(ReadBytes(nz, BuildNTv2(other)), gsWrongSystems);
    other = spec;
    other.systemTo = "nzgd2000"; // without regard to case
    EXPECT_EQ(ReadBytes(nz, BuildNTv2(other)), gsOK);

    NTv2Spec be = spec;
    be.bigEndian = true;
    EXPECT_EQ(ReadBytes(g, BuildNTv2(be), true), gsOK);
    double lat, lon;
    ASSERT_TRUE(g.Shift(lat, lon, true, -176400, -648000));
    EXPECT_DOUBLE_EQ(lat, -176400 + 1.0);

    EXPECT_EQ(LoadGridFile(g, "/nonexistent/grid.gsb", false), gsFileMissing);
}

TEST(GridShift, InterpolationEdgesAndInverse) {
    TQGridShiftNTv2 g;
    NTv2Spec spec;
    spec.numFile = 3; // only the first sub-grid is read
    ASSERT_EQ(ReadBytes(g, BuildNTv2(spec)), gsOK);
    EXPECT_EQ(g.NUM_FILE, 3);
    double lat, lon;
    // Halfway between rows 0 and 1 and columns 2 and 3.
    ASSERT_TRUE(g.Shift(lat, lon, true, spec.sLat + 3600, spec.eLong + 2 * 7200 + 3600));
    EXPECT_DOUBLE_EQ(lat - (spec.sLat + 3600), 1.5);
    EXPECT_DOUBLE_EQ(lon - (spec.eLong + 2 * 7200 + 3600), 2.0 + 0.5 * 2.5);
    // Upper edges are outside; lower edges inside.
    EXPECT_FALSE(g.Shift(lat, lon, true, spec.nLat, spec.eLong + 100));
    EXPECT_FALSE(g.Shift(lat, lon, true, spec.sLat + 100, spec.wLong));
    EXPECT_TRUE(g.Shift(lat, lon, true, spec.sLat, spec.eLong));
    // The inverse undoes the forward.
    double fl, fo, bl, bo;
    ASSERT_TRUE(g.Shift(fl, fo, true, -150000.5, -620000.25));
    ASSERT_TRUE(g.Shift(bl, bo, false, fl, fo));
    EXPECT_NEAR(bl, -150000.5, 1e-9);
    EXPECT_NEAR(bo, -620000.25, 1e-9);
}

TEST(GridShift, NZClassFallsBackToSevenParameters) {
    TQNZGD49to2000GridShiftNTv2 g;
    ASSERT_EQ(ReadBytes(g, BuildNTv2(NTv2Spec{})), gsOK);
    double lat, lon, sLat, sLon, h;
    // Inside: the synthetic grid's shift (1 + row, 2 + col / 2 seconds west).
    // Inside, at node (row 1, column 1): 47 S, 178 E; 2" north, 2.5" west.
    ASSERT_TRUE(g.ForwardDegrees(-47, 178, lat, lon));
    EXPECT_NEAR((lat + 47) * 3600, 2.0, 1e-6);
    EXPECT_NEAR((lon - 178) * 3600, -2.5, 1e-6);
    ASSERT_TRUE(g.InverseDegrees(lat, lon, sLat, sLon));
    EXPECT_NEAR(sLat, -47, 1e-9);
    EXPECT_NEAR(sLon, 178, 1e-9);
    // On the grid's northern edge (34 S, excluded), at 163.5 E (west of the
    // grid), at the Chatham Islands and north of the equator: the seven
    // parameters, or a refusal where those refuse too.
    struct Row { double lat, lon; bool ok; } rows[] = {
        {-34.0, 172.0, true}, {-40.0, 163.5, true}, {-43.95, -176.56, true}, {41.0, 173.0, false}};
    for (const auto& r : rows) {
        EXPECT_EQ(g.ForwardDegrees(r.lat, r.lon, lat, lon), r.ok) << r.lat << " " << r.lon;
        if (!r.ok) continue;
        ASSERT_TRUE(NZGD49ToWGS84(r.lat, r.lon, 0, false, sLat, sLon, h));
        EXPECT_DOUBLE_EQ(lat, sLat);
        EXPECT_DOUBLE_EQ(lon, sLon);
    }
}
