// The map on both sides of 180 degrees: switching the rendering projection
// keeps the place at the view's centre and the ground metres per pixel
// there, judged by PROJ (cs2cs for the places, geod for the lengths); and a
// point east of 180 degrees is written in every display system whose area
// holds it, as PROJ writes it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QValueText.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "platform/core/Locale.h"

namespace {

constexpr double kTurnMetres = 2 * 20037508.342789244; // PROJ's Web Mercator world width

struct Place {
    const char* name;
    double lat, lon; // WGS84
};

// Wellington; the Chatham Islands (east of 180 degrees); a point just west
// of 180 and one just east of it.
const Place kPlaces[] = {
    {"Wellington", -41.2865, 174.7762},
    {"the Chatham Islands", -43.95, -176.56},
    {"west of 180", -44.0, 179.7},
    {"east of 180", -44.0, -179.7},
};

// Where PROJ puts each place in NZTM and in Web Mercator (east of 180
// degrees on the map's side, a turn east), metres.
struct Grids {
    std::vector<TQDoublePoint> nztm, web;
};

Grids PlacesInGrids() {
    std::vector<std::pair<double, double>> in;
    for (const Place& p : kPlaces) in.emplace_back(p.lat, p.lon);
    const auto tm = testsupport::RunCs2cs("EPSG:4326", "EPSG:2193", in);   // N E out
    const auto wm = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857", in);   // X Y out
    Grids g;
    for (size_t i = 0; i < tm.size() && i < wm.size(); ++i) {
        g.nztm.push_back({tm[i].second, tm[i].first});
        g.web.push_back({wm[i].first < 0 ? wm[i].first + kTurnMetres : wm[i].first, wm[i].second});
    }
    return g;
}

double GroundAcrossTheView(uint8_t projection, const TRect& view) {
    return testsupport::GroundAcrossView(projection == mpNZTM, (double(view.Left) + view.Right) / 2,
                                         (double(view.Top) + view.Bottom) / 2, WorldRectWidth(view));
}

struct ViewRecorder {
    TRect view = kEmptyRect;
    ViewRecorder() {
        TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapSetView},
                                                    [this](void*, const TRect& r, int32_t) { view = r; });
    }
    ~ViewRecorder() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

class AntimeridianView : public ::testing::Test {
protected:
    void SetUp() override {
        ctl = ProductProjection();
        ctl->RegisterMessages();
        platform::SetDecimalSeparator('.');
    }
    void TearDown() override {
        ctl->UnregisterMessages();
        delete ctl;
    }
    TB8ControlerProjection* ctl = nullptr;
};

TPoint Decimetres(const TQDoublePoint& p) { return {int32_t(std::lround(p.X * 10)), int32_t(std::lround(p.Y * 10))}; }

} // namespace

// From each projection to the other and back, the view's centre stays on
// the place PROJ gives to the decimetre, and the ground metres per pixel at
// the centre stay the same.
TEST_F(AntimeridianView, SwitchKeepsThePlaceAndTheScaleBothWays) {
    const Grids grids = PlacesInGrids();
    ASSERT_EQ(grids.nztm.size(), std::size(kPlaces));
    ViewRecorder rec;
    for (size_t i = 0; i < std::size(kPlaces); ++i) {
        for (const uint8_t start : {mpNZTM, mpEPSG3857}) {
            SCOPED_TRACE(std::string(kPlaces[i].name) + (start == mpNZTM ? " from NZTM" : " from Web Mercator"));
            const uint8_t other = start == mpNZTM ? mpEPSG3857 : mpNZTM;
            const TQDoublePoint here = start == mpNZTM ? grids.nztm[i] : grids.web[i];
            const TQDoublePoint there = start == mpNZTM ? grids.web[i] : grids.nztm[i];
            ctl->CurrentProjection = start;
            const TRect first = WorldRectAround(Decimetres(here), 400000, 300000);
            TB8ControlerMsg::Instance()->PostRect(nullptr, first, 0, {msgMapViewSettled});
            const double scale = GroundAcrossTheView(start, first);

            rec.view = kEmptyRect;
            TB8ControlerMsg::Instance()->PostInt(nullptr, other, {msgSwitchProjection});
            ASSERT_EQ(ctl->CurrentProjection, other);
            const TRect switched = rec.view;
            ASSERT_NE(switched, kEmptyRect);
            // Within a decimetre of where PROJ puts the first view's centre.
            const TPoint c = WorldRectCenter(first);
            const auto ref = start == mpNZTM ? testsupport::RunCs2cs("EPSG:2193", "EPSG:3857", {{c.Y / 10.0, c.X / 10.0}})
                                             : testsupport::RunCs2cs("EPSG:3857", "EPSG:2193", {{c.X / 10.0, c.Y / 10.0}});
            ASSERT_EQ(ref.size(), 1u);
            TQDoublePoint expected = start == mpNZTM ? TQDoublePoint{ref[0].first, ref[0].second}
                                                     : TQDoublePoint{ref[0].second, ref[0].first};
            if (other == mpEPSG3857 && expected.X < 0) expected.X += kTurnMetres;
            EXPECT_NEAR((double(switched.Left) + switched.Right) / 2, expected.X * 10, 1.0);
            EXPECT_NEAR((double(switched.Top) + switched.Bottom) / 2, expected.Y * 10, 1.0);
            EXPECT_NEAR(expected.X, there.X, 0.1); // the place itself, to the first view's rounding
            EXPECT_NEAR(expected.Y, there.Y, 0.1);
            EXPECT_NEAR(double(WorldRectHeight(switched)) / WorldRectWidth(switched), 0.75, 1e-4);
            EXPECT_NEAR(GroundAcrossTheView(other, switched) / scale, 1.0, 2e-4);

            // And back: where it started, at the size it had.
            TB8ControlerMsg::Instance()->PostRect(nullptr, switched, 0, {msgMapViewSettled});
            rec.view = kEmptyRect;
            TB8ControlerMsg::Instance()->PostInt(nullptr, start, {msgSwitchProjection});
            ASSERT_EQ(ctl->CurrentProjection, start);
            EXPECT_NEAR((double(rec.view.Left) + rec.view.Right) / 2, c.X, 1.0);
            EXPECT_NEAR((double(rec.view.Top) + rec.view.Bottom) / 2, c.Y, 1.0);
            EXPECT_NEAR(double(WorldRectWidth(rec.view)) / WorldRectWidth(first), 1.0, 2e-4);
        }
    }
    ctl->CurrentProjection = mpNZTM;
}

// A point east of 180 degrees is written in each display system that holds
// it, as PROJ writes it, in the Web Mercator view and in the NZTM view
// alike; longitudes in -180 .. 180. Where a system's area ends there is no
// text: NZGD49 at 176.5 W (its datum shift), NZMG at its grid's extent,
// everything beyond the map's reach in NZTM.
TEST_F(AntimeridianView, PointsEastOf180AreWrittenWhereverTheSystemReaches) {
    const std::string gd49 = "+proj=longlat +ellps=intl +towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +no_defs";
    const std::string nzmg = "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150 +ellps=intl "
                             "+towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +units=m +no_defs";
    const std::string wgs = "+proj=longlat +datum=WGS84 +no_defs";
    const struct Row {
        const char* name;
        double lat, lon;
        bool nztm, nzgd49, nzmg; // whether each system holds the point
    } rows[] = {
        {"the Chatham Islands", -43.95, -176.56, true, true, false},
        {"Pitt Island", -44.27, -176.2, true, false, false},
        {"north-east of East Cape", -36.0, -179.6, true, true, true},
        {"Tahiti", -17.535, -149.569, false, false, false},
    };
    std::vector<std::pair<double, double>> latLon, lonLat;
    for (const Row& r : rows) {
        latLon.emplace_back(r.lat, r.lon);
        lonLat.emplace_back(r.lon, r.lat);
    }
    const auto tm = testsupport::RunCs2cs("EPSG:4326", "EPSG:2193", latLon);
    const auto wm = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857", latLon);
    const auto g49 = testsupport::RunCs2cs(wgs + " +to", gd49, lonLat);
    const auto mg = testsupport::RunCs2cs(wgs + " +to", nzmg, lonLat);
    ASSERT_EQ(mg.size(), std::size(rows));
    ctl->LatLongFormat = llftDegree;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const TPoint web = Decimetres({wm[i].first < 0 ? wm[i].first + kTurnMetres : wm[i].first, wm[i].second});
        const TPoint nztm = Decimetres({tm[i].second, tm[i].first});
        for (const uint8_t view : {mpEPSG3857, mpNZTM}) {
            if (view == mpNZTM && !r.nztm) continue; // the NZTM map does not go there
            ctl->CurrentProjection = view;
            const TPoint at = view == mpNZTM ? nztm : web;
            const struct {
                int index;
                bool holds;
                double a, b, tolerance; // expected first and second number
            } systems[] = {
                {0, r.nztm, tm[i].second, tm[i].first, 0.11},
                {1, r.nzgd49, g49[i].second, g49[i].first, 1e-5}, // the datum shifts agree within a metre
                {2, true, r.lat, r.lon, 2e-6},
                {3, r.nzmg, mg[i].first, mg[i].second, 0.11},
            };
            for (const auto& s : systems) {
                SCOPED_TRACE(std::string(r.name) + " in " + GetProjectionName(s.index, true) +
                             (view == mpNZTM ? ", NZTM view" : ", Web Mercator view"));
                ctl->DisplaySystem = GetProjectionRecord(s.index);
                const std::string text = ctl->FormatCoordinate(at);
                if (!s.holds) {
                    EXPECT_EQ(text, "");
                    continue;
                }
                double a = NAN, b = NAN;
                ASSERT_EQ(std::sscanf(text.c_str(), "%lf,%lf", &a, &b), 2) << text;
                EXPECT_NEAR(a, s.a, s.tolerance) << text;
                EXPECT_NEAR(b, s.b, s.tolerance) << text;
                if (s.index == 1 || s.index == 2) EXPECT_LT(b, -140) << "a longitude in -180 .. 180: " << text;
            }
        }
    }
    ctl->DisplaySystem = nullptr;
    ctl->CurrentProjection = mpNZTM;
}

// The copies of the user's NZTM data that the Web map draws and edits take
// the map's own numbers, where PROJ puts each point (a turn east past 180
// degrees): a line across 180 stays one line, and a layer's bounds before
// its copy is made (from its converted rectangle) and after (from the copy)
// lie on the same side, so the first view east of 180 finds it. Converting
// back gives NZTM's numbers again.
TEST_F(AntimeridianView, UserDataCopiesInTheWebMapTakeTheMapsNumbers) {
    const Grids grids = PlacesInGrids();
    ASSERT_EQ(grids.nztm.size(), std::size(kPlaces));
    // Wellington alone, the Chathams as a triangle, a line from west to east of 180.
    const TPoint wgtn = Decimetres(grids.nztm[0]), chat = Decimetres(grids.nztm[1]);
    const TPoint west = Decimetres(grids.nztm[2]), east = Decimetres(grids.nztm[3]);
    TQMOBlock block = testsupport::MOBlockBuilder()
                          .Points(mokPolypoint, {wgtn})
                          .Points(mokPolygon, {chat, {chat.X + 1000, chat.Y}, {chat.X, chat.Y + 1000}})
                          .Points(mokPolyline, {west, east})
                          .Build();
    const TRect all = GetMapDataBlockBounds(block.data());
    const TQMOBlock nztm = block;
    ASSERT_TRUE(ctl->ReprojectMapData(block, mpNZTM, mpEPSG3857));
    auto near = [](TPoint p, const TQDoublePoint& want) {
        return std::abs(p.X - want.X * 10) <= 2 && std::abs(p.Y - want.Y * 10) <= 2;
    };
    EXPECT_TRUE(near(GetMapObjectPointList(block.data(), 1)[0], grids.web[0]));
    EXPECT_TRUE(near(GetMapObjectPointList(block.data(), 2)[0], grids.web[1]));
    const std::vector<TPoint> line = GetMapObjectPointList(block.data(), 3);
    EXPECT_TRUE(near(line[0], grids.web[2]));
    EXPECT_TRUE(near(line[1], grids.web[3]));
    EXPECT_GT(line[1].X, 200375083);                 // past the wrap line,
    EXPECT_LT(line[1].X - line[0].X, 1000000);       // a line of some 48 km
    // The layer's bounds from its converted rectangle and from its copy.
    TRect converted;
    ASSERT_EQ(ctl->ConvertRect(mpNZTM, mpEPSG3857, converted, all), cpDone);
    const TRect copy = GetMapDataBlockBounds(block.data());
    for (const TRect& r : {converted, copy}) {
        EXPECT_GE(r.Left, WebMapWestX);
        EXPECT_GT(r.Right, 200375083);
        EXPECT_LE(r.Right, WebMapEastX);
    }
    EXPECT_LT(std::abs(WorldRectCenter(converted).X - WorldRectCenter(copy).X), WorldRectWidth(copy) / 20);
    // And back.
    ASSERT_TRUE(ctl->ReprojectMapData(block, mpEPSG3857, mpNZTM));
    for (int32_t i = 1; i <= 3; ++i) {
        const auto back = GetMapObjectPointList(block.data(), i), was = GetMapObjectPointList(nztm.data(), i);
        ASSERT_EQ(back.size(), was.size());
        for (size_t k = 0; k < was.size(); ++k) {
            EXPECT_LE(std::abs(back[k].X - was[k].X), 2) << i;
            EXPECT_LE(std::abs(back[k].Y - was[k].Y), 2) << i;
        }
    }
}
