#include "mapdata/coords/QControlerMapDataProjection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "foundation/app/B8ControlerMsg.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "platform/core/Locale.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"

namespace {

// Records every message the projection switch posts, in order.
struct Recorder {
    std::vector<int> seen;
    std::vector<int32_t> values;
    TRect view = kEmptyRect;
    int throwOn = -1; // a message whose handler fails once

    void Subscribe() {
        auto* bus = TB8ControlerMsg::Instance();
        for (int m : {4, 8, 9, 10, 11, 13, 23, 24, 34})
            bus->AddNotifyHandler(this, {m}, [this, m](void*) {
                seen.push_back(m);
                if (m == throwOn) {
                    throwOn = -1;
                    throw EQSError("container folder unreadable");
                }
            });
        bus->AddIntHandler(this, {msgProjectionChanging}, [this](void*, int32_t v) {
            seen.push_back(91);
            values.push_back(v);
        });
        bus->AddRectHandler(this, {msgMapSetView}, [this](void*, const TRect& r, int32_t) {
            seen.push_back(53);
            view = r;
        });
    }
    ~Recorder() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

class ProjectionControler : public ::testing::Test {
protected:
    void SetUp() override {
        ctl = ProductProjection();
        ctl->RegisterMessages();
        platform::SetDecimalSeparator('.');
    }
    void TearDown() override {
        ctl->UnregisterMessages();
        delete ctl;
        platform::SetDecimalSeparator('.');
    }
    TB8ControlerProjection* ctl = nullptr;
};

const std::vector<int> SwitchOrder = {91, 8, 11, 10, 13, 9, 34, 4, 23};

} // namespace

TEST(ProjectionTable, RecordsAndNames) {
    EXPECT_EQ(GetProjectionCount(), 4);
    const char* shortNames[] = {"NZTM", "NZGD49", "WGS84", "NZMG"};
    const char* longNames[] = {"NZTM Easting, Northing", "NZGD49 Lat/Long", "WGS84/NZGD2000 Lat/Long",
                               "NZMG Easting, Northing"};
    const uint8_t codes[] = {2, 4, 3, 1}, kinds[] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        const TB8ProjectionInfo* r = GetProjectionRecord(i);
        EXPECT_EQ(GetProjectionName(i, true), shortNames[i]);
        EXPECT_EQ(GetProjectionName(i, false), longNames[i]);
        EXPECT_EQ(r->Code, codes[i]);
        EXPECT_EQ(r->Kind, kinds[i]);
        EXPECT_EQ(GetProjectionIndex(r), i);
        EXPECT_NE(r->ToNZGD49, nullptr);
        EXPECT_NE(r->FromNZGD49, nullptr);
        EXPECT_EQ(r->LatLongToNative != nullptr, r->Kind == 1);
        EXPECT_EQ(r->GridToNative != nullptr, r->Kind == 2);
    }
    EXPECT_EQ(GetProjectionRecord(0)->GridToWGS84 != nullptr, true);
    EXPECT_EQ(GetProjectionName(4, true), "Error");
    EXPECT_EQ(GetProjectionName(-1, false), "Error");
    EXPECT_EQ(GetProjectionRecord(7), GetProjectionRecord(0));
    TB8ProjectionInfo copy;
    GetProjectionRecord(2, copy);
    EXPECT_EQ(copy.Code, mpWGS84);
    EXPECT_EQ(GetProjectionIndex(&copy), 0);
    std::vector<std::string> names{"x"};
    FillProjectionNames(&names, true);
    EXPECT_EQ(names, (std::vector<std::string>{"NZTM", "NZGD49", "WGS84", "NZMG"}));
    FillProjectionNames(nullptr, true);
    EXPECT_EQ(GetProjectionDisplayName(2), "WGS84/NZGD2000");
    EXPECT_EQ(GetProjectionDisplayName(9), "NZTM");
}

TEST(ProjectionTable, Conversions) {
    TPoint n;
    ASSERT_TRUE(WGS84ToBNNative(-41, 173, n));
    EXPECT_EQ(n.X, 16000000);
    // A typed latitude of the geographic records is southern: their degree
    // rectangle holds latitudes without sign.
    TPoint typed;
    ASSERT_TRUE(GetProjectionRecord(2)->LatLongToNative(41, 173, typed));
    EXPECT_EQ(typed, n);
    double lat, lon;
    ASSERT_TRUE(BNNativeToWGS84(n, lat, lon));
    EXPECT_NEAR(lat, -41, 1e-6); // within the decimetre rounding
    EXPECT_THROW(GeodecToBNNative(2, -41, 173, n), EQSError);
    try {
        GeodecToBNNative(5, -41, 173, n);
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Unsupported Geodetic Projection (GeodecToBNNative)");
    }
    TPoint viaGD49;
    ASSERT_TRUE(GeodecToBNNative(gppNZGD49, -41, 173, viaGD49));
    EXPECT_NE(viaGD49, n);
    TPoint mg, back;
    ASSERT_TRUE(BNNativeToNZMG(n, mg));
    ASSERT_TRUE(NZMGToBNNative(mg, back));
    EXPECT_LE(std::abs(back.X - n.X), 2);
    EXPECT_LE(std::abs(back.Y - n.Y), 2);
    // NZMG to WGS84 goes through whole metres and clears its outputs on failure.
    ASSERT_TRUE(GetProjectionRecord(3)->GridToWGS84({25100004, 60231504}, lat, lon));
    double lat2, lon2;
    ASSERT_TRUE(GetProjectionRecord(3)->GridToWGS84({25100000, 60231500}, lat2, lon2));
    EXPECT_EQ(lat, lat2);
    EXPECT_FALSE(GetProjectionRecord(3)->GridToWGS84({100, 100}, lat, lon));
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lon, 0);
    TRect grid;
    TQDoubleRect deg;
    int32_t width;
    ASSERT_TRUE(GetProjectionRecord(1)->GetGraticuleBounds(grid, deg, width));
    EXPECT_EQ(deg.Left, 162);
    EXPECT_EQ(deg.Bottom, 48);
    EXPECT_EQ(width, 950000);
}

TEST_F(ProjectionControler, StartsInNZTM) {
    EXPECT_EQ(TQControlerMapDataProjection::AccessInstance(0), ctl);
    EXPECT_EQ(ctl->CurrentProjection, mpNZTM);
    EXPECT_EQ(ctl->LastViewRect, kEmptyRect);
    EXPECT_EQ(ctl->DisplaySystem, GetProjectionRecord(0));
    EXPECT_EQ(ctl->LatLongFormat, llftDegreeMinSec);
    EXPECT_EQ(ctl->GetDataFilePrefix(), "TM");
    EXPECT_EQ(ctl->GetWorldHalfWidth(), 0);
    EXPECT_EQ(ctl->GetCoordSystemName(false), "NZTM Easting, Northing");
    EXPECT_EQ(ctl->GetProjectionExtent(9), kEmptyRect);
    EXPECT_THROW(TQControlerMapDataProjection::AccessInstance(3), EQSError);
}

TEST_F(ProjectionControler, SwitchPostsItsStepsInOrder) {
    Recorder rec;
    rec.Subscribe();
    EXPECT_TRUE(ctl->SetProjection(mpNZMG));
    EXPECT_TRUE(ctl->SetProjection(mpNZTM));
    EXPECT_TRUE(rec.seen.empty());

    TB8ControlerMsg::Instance()->PostRect(nullptr, {17000000, 59000000, 17200000, 58800000}, 0,
                                          {msgMapViewSettled});
    EXPECT_EQ(ctl->LastViewRect, (TRect{17000000, 59000000, 17200000, 58800000}));
    TB8ControlerMsg::Instance()->PostInt(nullptr, 3, {msgSwitchProjection}); // ignored
    EXPECT_TRUE(rec.seen.empty());
    TB8ControlerMsg::Instance()->PostInt(nullptr, 5, {msgSwitchProjection});
    std::vector<int> expected = SwitchOrder;
    expected.push_back(53);
    EXPECT_EQ(rec.seen, expected);
    EXPECT_EQ(rec.values, std::vector<int32_t>{5});
    EXPECT_EQ(ctl->CurrentProjection, mpEPSG3857);
    EXPECT_EQ(ctl->GetDataFilePrefix(), "WM");
    EXPECT_EQ(ctl->GetWorldHalfWidth(), 200375083);
    // The view is carried over: its centre converted, its size from the
    // converted edges.
    TPoint c;
    ASSERT_EQ(ctl->ConvertNativePoint(mpNZTM, mpEPSG3857, c, {17100000, 58900000}), 0);
    EXPECT_EQ(WorldRectCenter(rec.view).X, c.X);
    EXPECT_NEAR(WorldRectCenter(rec.view).Y, c.Y, 1);
    EXPECT_GT(WorldRectWidth(rec.view), 200000 * 1.2);
}

// A view of the whole country reaches east of 180 degrees (the Chathams):
// its east edge lies past the wrap line, and the view must not shrink to a
// strip of the country or turn inside out.
TEST_F(ProjectionControler, SwitchCarriesAViewAcrossTheWrapLine) {
    const TRect country{5953128, 62484309, 25749855, 47171707};
    TPoint east;
    ASSERT_EQ(ctl->ConvertNativePoint(mpNZTM, mpEPSG3857, east, {country.Right, 54828008}), 0);
    ASSERT_GT(east.X, ctl->GetProjectionExtent(mpEPSG3857).Right) << "the east edge lies past the wrap line";
    Recorder rec;
    rec.Subscribe();
    TB8ControlerMsg::Instance()->PostRect(nullptr, country, 0, {msgMapViewChanged});
    ASSERT_TRUE(ctl->SetProjection(mpEPSG3857));
    // Mercator at 41 degrees south stretches about 1.3 times.
    EXPECT_GT(WorldRectWidth(rec.view), WorldRectWidth(country) * 1.2);
    EXPECT_LT(WorldRectWidth(rec.view), WorldRectWidth(country) * 1.6);
    EXPECT_TRUE(PointInWorldRect(rec.view, WorldRectCenter(ctl->GetDefaultViewRect()), true));
    // The same for the start-up conversion of a stored view.
    TRect r;
    ASSERT_EQ(ctl->ConvertRect(mpNZTM, mpEPSG3857, r, country), 0);
    EXPECT_GT(WorldRectWidth(r), WorldRectWidth(country) * 1.2);
    EXPECT_LT(WorldRectWidth(r), WorldRectWidth(country) * 1.6);
}

TEST_F(ProjectionControler, SwitchWithoutViewTakesTheDefault) {
    Recorder rec;
    rec.Subscribe();
    ASSERT_TRUE(ctl->SetProjection(mpEPSG3857));
    EXPECT_EQ(rec.view, ctl->GetDefaultViewRect());
    EXPECT_EQ(rec.view, (TRect{186126228, -39976756, 200088762, -60241081}));
}

// A step that fails part way switches everything back: the current
// projection is not left changed while modules or containers are not.
TEST_F(ProjectionControler, FailedSwitchGoesBackWhole) {
    Recorder rec;
    rec.Subscribe();
    rec.throwOn = msgProjectionSwitchCompiledData;
    EXPECT_FALSE(ctl->SetProjection(mpEPSG3857));
    EXPECT_EQ(ctl->CurrentProjection, mpNZTM);
    EXPECT_NE(ctl->LastSwitchError.find("container folder unreadable"), std::string::npos);
    std::vector<int> expected = {91, 8, 11, 10};
    expected.insert(expected.end(), SwitchOrder.begin(), SwitchOrder.end());
    EXPECT_EQ(rec.seen, expected);
    EXPECT_EQ(rec.values, (std::vector<int32_t>{5, 2}));
    // The next switch works.
    rec.seen.clear();
    EXPECT_TRUE(ctl->SetProjection(mpEPSG3857));
    EXPECT_EQ(ctl->CurrentProjection, mpEPSG3857);
}

TEST_F(ProjectionControler, CoordinateDisplay) {
    Recorder rec;
    rec.Subscribe();
    TB8ControlerMsg::Instance()->PostInt(nullptr, 4, {msgSetCoordinateDisplay});
    TB8ControlerMsg::Instance()->PostInt(nullptr, 0, {msgSetCoordinateDisplay});
    EXPECT_TRUE(rec.seen.empty());
    TB8ControlerMsg::Instance()->PostInt(nullptr, 2, {msgSetCoordinateDisplay});
    EXPECT_EQ(rec.seen, std::vector<int>{24});
    EXPECT_EQ(ctl->DisplaySystem, GetProjectionRecord(2));
    EXPECT_EQ(ctl->GetCoordSystemName(true), "WGS84");
}

TEST_F(ProjectionControler, FormatAndParseCoordinates) {
    const TPoint p{17489960, 54276245};
    EXPECT_EQ(ctl->FormatCoordinate(p), "1748996.0,5427624.5");
    EXPECT_EQ(ctl->FormatCoordinate({28254996, 54276245}), ""); // east of what the map shows
    TPoint back;
    EXPECT_EQ(ctl->ParseCoordinate("1748996.0,5427624.5", back, true), 3);
    EXPECT_EQ(back, p);

    // Under a comma decimal separator the text stays readable and reads back.
    platform::SetDecimalSeparator(',');
    EXPECT_EQ(ctl->FormatCoordinate(p), "1748996,0;5427624,5");
    EXPECT_EQ(ctl->ParseCoordinate("1748996,0;5427624,5", back, true), 3);
    EXPECT_EQ(back, p);

    ctl->DisplaySystem = GetProjectionRecord(2);
    for (uint8_t format : {llftDegree, llftDegreeMinSec}) {
        ctl->LatLongFormat = format;
        for (char sep : {'.', ','}) {
            platform::SetDecimalSeparator(sep);
            const std::string text = ctl->FormatCoordinate(p);
            ASSERT_FALSE(text.empty());
            EXPECT_EQ(std::count(text.begin(), text.end(), sep == ',' ? ';' : ','), 1) << text;
            TPoint q;
            TQDoublePoint values;
            ASSERT_EQ(ctl->ParseCoordinateEx(text, values, q, true), 3) << text;
            EXPECT_LE(std::abs(q.X - p.X), 1) << text;
            EXPECT_LE(std::abs(q.Y - p.Y), 1) << text;
        }
    }
    platform::SetDecimalSeparator('.');
    ctl->DisplaySystem = GetProjectionRecord(3);
    EXPECT_EQ(ctl->ParseCoordinate("1,2", back, true), 1); // outside the NZMG extent

    // In Web Mercator there is no NZTM extent test: the point is converted.
    ctl->DisplaySystem = GetProjectionRecord(0);
    ctl->CurrentProjection = mpEPSG3857;
    TPoint wm;
    ASSERT_EQ(ctl->ConvertNativePoint(mpNZTM, mpEPSG3857, wm, p), 0);
    const std::string text = ctl->FormatCoordinate(wm);
    EXPECT_EQ(text.substr(0, 4), "1748");
    EXPECT_EQ(ctl->FormatCoordinate({0, 0}), ""); // a point no NZ grid holds
    // What is read is a point of the projection shown, as what is written.
    ASSERT_EQ(ctl->ParseCoordinate(text, back, true), 3);
    EXPECT_LE(std::abs(back.X - wm.X), 1);
    EXPECT_LE(std::abs(back.Y - wm.Y), 1);
}

// Coordinates are given wherever the map shows land in NZTM, as far as its
// bounds: past the grid's extent too, where the Chatham Islands lie east of
// E 2,100,000 m; beyond the map's bounds there is no text.
TEST_F(ProjectionControler, CoordinatesWhereverTheMapShowsLand) {
    const TRect map = ctl->GetMapBounds();
    ASSERT_GT(map.Right, ctl->GetProjectionExtent(mpNZTM).Right);
    const TPoint chathams{24400000, 51300000};
    const struct {
        const char* what;
        TPoint point;
        const char* text;
    } rows[] = {
        {"the Chatham Islands", chathams, "2440000.0,5130000.0"},
        {"just east of the grid's extent", {21000001, 54276245}, "2100000.1,5427624.5"},
        {"the map's top right corner", {map.Right, map.Top}, "2825499.5,6655285.5"},
        {"the map's bottom left corner", {map.Left, map.Bottom}, "310888.7,4222916.7"},
        {"east of the map", {map.Right + 1, 51300000}, ""},
        {"north of the map", {24400000, map.Top + 1}, ""},
        {"west of the map", {map.Left - 1, 51300000}, ""},
        {"south of the map", {17489960, map.Bottom - 1}, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ctl->FormatCoordinate(row.point), row.text) << row.what;

    // In WGS84 the Chathams lie where PROJ puts them, west of 180 degrees
    // (to 1e-6 degrees, the text's eighth decimal rounded).
    ctl->DisplaySystem = GetProjectionRecord(2);
    ctl->LatLongFormat = llftDegree;
    const std::string text = ctl->FormatCoordinate(chathams);
    double lat = 0, lon = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%lf,%lf", &lat, &lon), 2) << text;
    const auto ref = testsupport::RunCs2cs("EPSG:2193", "EPSG:4326", {{5130000.0, 2440000.0}}); // N, E in
    ASSERT_EQ(ref.size(), 1u);
    EXPECT_NEAR(lat, ref[0].first, 1e-6) << text;
    EXPECT_NEAR(lon, ref[0].second, 1e-6) << text;
    EXPECT_EQ(ctl->FormatCoordinate({map.Right + 1, 51300000}), "");
    // The geographic systems keep their own reach in Web Mercator: the
    // point converted there formats as it does in NZTM.
    TPoint wm;
    ASSERT_EQ(ctl->ConvertNativePoint(mpNZTM, mpEPSG3857, wm, chathams), 0);
    ctl->CurrentProjection = mpEPSG3857;
    const std::string fromMercator = ctl->FormatCoordinate(wm);
    ASSERT_EQ(std::sscanf(fromMercator.c_str(), "%lf,%lf", &lat, &lon), 2) << fromMercator;
    EXPECT_NEAR(lat, ref[0].first, 1e-6) << fromMercator;
    EXPECT_NEAR(lon, ref[0].second, 1e-6) << fromMercator;
}

// A typed coordinate is taken as far as the map reaches and no further, in
// every display system: the Chatham Islands east of 180 degrees written
// either way, and nothing the map cannot go to.
TEST_F(ProjectionControler, TypedCoordinatesAreTakenAsFarAsTheMapReaches) {
    const TRect map = ctl->GetMapBounds();
    const struct {
        const char* text;
        int system; // display system record
        int result;
        TPoint near; // NZTM decimetres, within 5 dm; {0, 0} somewhere at the Chathams
    } rows[] = {
        {"-45 35 26.43,-176 44 32.81", 2, 3, {0, 0}},
        {"-43 57 10.5,-176 33 10.5", 2, 3, {0, 0}},
        {"-43 57 10.5,183 26 49.5", 2, 3, {0, 0}},
        {"2440000,5130000", 0, 3, {24400000, 51300000}},
        {"2825499.5,6655285.5", 0, 3, {map.Right, map.Top}},
        {"310888.7,4222916.7", 0, 3, {map.Left, map.Bottom}},
        {"2825499.6,5130000", 0, 1, {}},
        {"1748996,6655285.6", 0, 1, {}},
        {"310888.6,5130000", 0, 1, {}},
        {"1748996,4222916.6", 0, 1, {}},
        {"195337.5,552666.5", 0, 1, {}},
        {"-10 0 0,174 0 0", 2, 1, {}},
        {"-80 0 0,174 0 0", 2, 1, {}},
        {"1,2", 3, 1, {}},
    };
    ctl->LatLongFormat = llftDegreeMinSec;
    TPoint taken[std::size(rows)];
    for (size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        ctl->DisplaySystem = GetProjectionRecord(row.system);
        TPoint native{-1, -1};
        EXPECT_EQ(ctl->ParseCoordinate(row.text, native, true), row.result) << row.text;
        if (row.result != 3) continue;
        taken[i] = native;
        if (row.near == TPoint{0, 0}) {
            EXPECT_GT(native.X, 21000000) << row.text << ": east of the grid's extent, at the Chathams";
        } else {
            EXPECT_LE(std::abs(native.X - row.near.X), 5) << row.text;
            EXPECT_LE(std::abs(native.Y - row.near.Y), 5) << row.text;
        }
    }
    // 183 26 49.5 east is 176 33 10.5 west.
    EXPECT_LE(std::abs(taken[1].X - taken[2].X), 1);
    EXPECT_LE(std::abs(taken[1].Y - taken[2].Y), 1);

    // Whatever the panel writes for a point the map shows reads back as that
    // point, in every system and format, in NZTM and in Web Mercator (there
    // the point east of 180 degrees that lies within the map's bounds). The
    // NZGD49 and NZMG conversions hold the mainland only, and from Web
    // Mercator the NZTM text the grid's extent: beyond, they write nothing.
    const TPoint points[] = {{24400000, 51300000}, {17489960, 54276245}, {map.Right - 1, map.Top - 1},
                             {21000001, 43000000}, {11000000, 44000000}};
    int read = 0;
    for (uint8_t projection : {mpNZTM, mpEPSG3857})
        for (int system = 0; system < GetProjectionCount(); ++system)
            for (uint8_t format : {llftDegree, llftDegreeMin, llftDegreeMinSec})
                for (const TPoint& p : points) {
                    ctl->CurrentProjection = mpNZTM;
                    TPoint shown = p;
                    if (projection != mpNZTM) ASSERT_EQ(ctl->ConvertNativePoint(mpNZTM, projection, shown, p), 0);
                    ctl->CurrentProjection = projection;
                    if (shown.X < ctl->GetMapBounds().Left) shown.X += 2 * ctl->GetWorldHalfWidth();
                    ctl->DisplaySystem = GetProjectionRecord(system);
                    ctl->LatLongFormat = format;
                    const std::string text = ctl->FormatCoordinate(shown);
                    const std::string where = std::to_string(projection) + " " + std::to_string(system) + " " +
                                              std::to_string(format) + " " + text;
                    if (text.empty()) {
                        EXPECT_TRUE(system == 1 || system == 3 || (system == 0 && projection == mpEPSG3857))
                            << where << " " << p.X << "," << p.Y;
                        continue;
                    }
                    TPoint back{-1, -1};
                    ASSERT_EQ(ctl->ParseCoordinate(text, back, true), 3) << where;
                    EXPECT_LE(std::abs(back.X - shown.X), 20) << where;
                    EXPECT_LE(std::abs(back.Y - shown.Y), 20) << where;
                    ++read;
                }
    EXPECT_GE(read, 3 * 3 * 5) << "every point in NZTM, and in WGS84 from either projection";
}

// The map's transform record follows the display system: a graticule with
// working geographic hooks for latitude and longitude, the native grid else.
TEST_F(ProjectionControler, MapTransformFollowsTheDisplaySystem) {
    const TPoint p{17489960, 54276245}; // Wellington, NZTM decimetres
    double wantLat = 0, wantLon = 0;
    ASSERT_TRUE(NZTMToWGS84(p, wantLat, wantLon));
    struct Row {
        int system;
        uint8_t projection;
        uint8_t mode;
    } rows[] = {{0, mpNZTM, 0}, {1, mpNZTM, 1}, {2, mpNZTM, 1}, {3, mpNZTM, 0}, {2, mpEPSG3857, 1}};
    for (const Row& row : rows) {
        ctl->DisplaySystem = GetProjectionRecord(row.system);
        ctl->CurrentProjection = row.projection;
        TQMOMapTransform t;
        t.PaintOptions = 0x55;
        t.Mode = 2;
        ctl->FillMapTransform(t);
        EXPECT_EQ(t.Mode, row.mode) << row.system;
        EXPECT_EQ(t.PaintOptions, 0x55u) << row.system;
        EXPECT_EQ(static_cast<bool>(t.NativeToGeographic), row.mode == 1) << row.system;
        if (row.mode != 1) {
            EXPECT_EQ(GetMapTransformHookValue(t), -1) << row.system;
            continue;
        }
        EXPECT_EQ(GetMapTransformHookValue(t), 950000) << row.system;
        TRect bounds, view;
        GetMapTransformBounds(t, bounds);
        GetMapTransformViewRect(t, view);
        EXPECT_EQ(bounds, (TRect{15500000, 70000000, 32800000, 51000000})) << row.system;
        EXPECT_EQ(view, (TRect{162, 32, 180, 48})) << row.system;
        TPoint native = p;
        if (row.projection != mpNZTM) {
            ASSERT_EQ(ctl->ConvertNativePoint(mpNZTM, row.projection, native, p), 0);
        }
        double lon = 0, lat = 0;
        ASSERT_TRUE(t.NativeToGeographic(native.X, native.Y, lon, lat)) << row.system;
        // NZGD49 lies some 200 m from NZGD2000 here: a few thousandths of a degree.
        const double tolerance = row.system == 1 ? 0.01 : 1e-6;
        EXPECT_NEAR(lon, wantLon, tolerance) << row.system;
        EXPECT_NEAR(lat, wantLat, tolerance) << row.system;
        EXPECT_LT(lat, 0) << row.system; // south stays negative
        double x = 0, y = 0;
        ASSERT_TRUE(t.GeographicToNative(lon, lat, x, y)) << row.system;
        EXPECT_NEAR(x, native.X, 1.0) << row.system;
        EXPECT_NEAR(y, native.Y, 1.0) << row.system;
    }
    ctl->DisplaySystem = GetProjectionRecord(0);
    ctl->CurrentProjection = mpNZTM;
}

TEST_F(ProjectionControler, ConvertRect) {
    TRect r;
    EXPECT_EQ(ctl->ConvertRect(mpWGS84, mpNZTM, r, {0, 10, 10, 0}), -1);
    const TRect tm{17000000, 59100000, 17200000, 59000000};
    ASSERT_EQ(ctl->ConvertRect(mpNZTM, mpEPSG3857, r, tm), 0);
    // The height keeps the old aspect.
    EXPECT_NEAR(double(WorldRectHeight(r)) / WorldRectWidth(r), 0.5, 1e-5);
    TPoint c;
    ASSERT_EQ(ctl->ConvertNativePoint(mpNZTM, mpEPSG3857, c, WorldRectCenter(tm)), 0);
    EXPECT_LE(std::abs(WorldRectCenter(r).X - c.X), 1);
    const TRect kept = r;
    EXPECT_EQ(ctl->ConvertRect(mpNZTM, mpEPSG3857, r, {0, 0, 0, 0}), -3); // the pole: no centre
    EXPECT_EQ(r, kept);
    TPoint out;
    EXPECT_EQ(ctl->ConvertNativePoint(mpUnknown, mpNZTM, out, {1, 1}), -1);
}

TEST(ProjectionControlerBase, AnswersItsDefaults) {
    TQControlerMapDataProjection* base = TQControlerMapDataProjection::AccessInstance(1);
    EXPECT_EQ(base->CurrentProjection, mpUnknown);
    TRect r;
    TQMOBlock b;
    EXPECT_EQ(base->ConvertRect(2, 5, r, {}), -1);
    EXPECT_FALSE(base->ReprojectMapData(b, 2, 5));
    EXPECT_EQ(base->GetProjectionExtent(2), kEmptyRect);
    delete base;
    EXPECT_EQ(TQControlerMapDataProjection::AccessInstance(0), nullptr);
}
