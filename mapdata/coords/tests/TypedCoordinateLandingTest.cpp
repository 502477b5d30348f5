// Where a typed coordinate lands: a grid of texts in every display system,
// in the NZTM view and in the Web Mercator view, each landing read back to
// latitude and longitude by PROJ and measured against the place PROJ gives
// the text. A text either lands within a metre of where it was typed or is
// refused as out of range; and everything well inside the map's reach (and
// the system's own area) is taken.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "foundation/base/QValueText.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "platform/core/Locale.h"

namespace {

using LandingPairs = std::vector<std::pair<double, double>>;

constexpr double kLandingPi = 3.14159265358979323846;

// Metres between two places on the sphere of the Earth's mean radius: for
// gaps of metres far closer than the tolerance.
double LandingGap(double lat1, double lon1, double lat2, double lon2) {
    const double r = kLandingPi / 180;
    const double dLon = std::remainder(lon2 - lon1, 360.0) * r;
    const double a = std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
                     std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin(dLon / 2), 2);
    return 2 * 6371008.8 * std::asin(std::min(1.0, std::sqrt(a)));
}

// The NZGD49 datum as the program shifts it (the published seven
// parameters), for PROJ; and the NZMG grid on it.
const std::string kLandingGD49 =
    "+proj=longlat +ellps=intl +towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +no_defs";
const std::string kLandingNZMG = "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150 +ellps=intl "
                          "+towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +units=m +no_defs";
const std::string kLandingWGS = "+proj=longlat +datum=WGS84 +no_defs";

struct LandingText {
    std::string Text;
    double Lat = 0, Lon = 0; // where it was typed, WGS84 (NaN: nowhere)
    bool InOwnArea = true;   // within what the system itself converts
};

// Typed geographic texts: latitudes as typed (a typed 41 is 41 S),
// longitudes east and west, past the antimeridian both ways.
std::vector<std::pair<double, double>> LandingLatLongGrid() {
    std::vector<std::pair<double, double>> grid;
    for (double lat = -84.5; lat <= 10; lat += 1.9)
        for (double lon = -190; lon <= 380; lon += 3.3) grid.emplace_back(lat, lon);
    // Perth, Tahiti, the Chathams either way of 180 degrees, Raoul Island.
    for (auto p : {std::pair{-31.95, 115.86}, {-17.535, -149.569}, {-43.95, -176.56}, {-43.95, 183.44},
                   {-29.27, -177.92}, {31.95, 115.86}, {-41.2865, 174.7762}})
        grid.push_back(p);
    return grid;
}

std::vector<LandingText> LandingTexts(int system) {
    std::vector<LandingText> texts;
    const auto fixed = [](double v, int decimals) { return FloatToStrDigits(decimals, ffFixed, 18, v); };
    if (system == 1 || system == 2) {
        LandingPairs typed;
        for (auto [lat, lon] : LandingLatLongGrid()) {
            texts.push_back({fixed(lat, 4) + "," + fixed(lon, 4)});
            typed.emplace_back(std::remainder(lon, 360.0), -std::fabs(lat));
        }
        LandingPairs wgs = typed;
        if (system == 1) wgs = testsupport::RunCs2cs(kLandingGD49 + " +to", kLandingWGS, typed);
        for (size_t i = 0; i < texts.size() && i < wgs.size(); ++i) {
            texts[i].Lon = wgs[i].first;
            texts[i].Lat = wgs[i].second;
            // The datum shift holds the NZ area: 31 to 50 S, 159.5 to 183.5 E.
            const double east = std::fmod(typed[i].first + 360.0, 360.0);
            if (system == 1)
                texts[i].InOwnArea =
                    typed[i].second <= -31 && typed[i].second >= -50 && east >= 159.5 && east <= 183.5;
        }
        return texts;
    }
    // Grid texts: easting, northing in metres, far past every bound.
    LandingPairs typed;
    const bool nzmg = system == 3;
    const double e0 = nzmg ? 1300000 : -700000, e1 = nzmg ? 3500000 : 3900000;
    const double n0 = nzmg ? 4800000 : 3300000, n1 = nzmg ? 7200000 : 7500000;
    for (double n = n0; n <= n1; n += 61000)
        for (double e = e0; e <= e1; e += 59000) typed.emplace_back(e, n);
    for (auto p : {std::pair{-18350000.0, 29900000.0}, {3000000.0, 5000000.0}, {2440000.0, 5130000.0},
                   {1748996.0, 5427624.5}, {2825499.0, 6655285.0}, {310889.0, 4222917.0}})
        if (!nzmg) typed.push_back(p);
    for (auto [e, n] : typed) texts.push_back({fixed(e, 1) + "," + fixed(n, 1)});
    LandingPairs wgs;
    if (nzmg) {
        wgs = testsupport::RunCs2cs(kLandingNZMG + " +to", kLandingWGS, typed);
    } else {
        LandingPairs ne;
        for (auto [e, n] : typed) ne.emplace_back(n, e);
        for (auto [lat, lon] : testsupport::RunCs2cs("EPSG:2193", "EPSG:4326", ne)) wgs.emplace_back(lon, lat);
    }
    for (size_t i = 0; i < texts.size() && i < wgs.size(); ++i) {
        texts[i].Lon = wgs[i].first;
        texts[i].Lat = wgs[i].second;
        // NZMG: the grid's extent.
        if (nzmg)
            texts[i].InOwnArea = typed[i].first >= 1550000 && typed[i].first <= 3280000 &&
                                 typed[i].second >= 5100000 && typed[i].second <= 7000000;
    }
    return texts;
}

// How far inside a rectangle (decimetres, y up) a point lies; negative
// outside.
double LandingInside(const TRect& r, double x, double y) {
    return std::min({x - r.Left, r.Right - x, y - r.Bottom, r.Top - y});
}

} // namespace

TEST(TypedCoordinates, LandWhereTheyWereTypedOrAreRefusedAsOutOfRange) {
    ASSERT_TRUE(testsupport::HaveCs2cs());
    TB8ControlerProjection* ctl = ProductProjection();
    platform::SetDecimalSeparator('.');
    ctl->LatLongFormat = llftDegree;
    const char* systems[] = {"NZTM", "NZGD49", "WGS84", "NZMG"};
    for (int system = 0; system < GetProjectionCount(); ++system) {
        const std::vector<LandingText> texts = LandingTexts(system);
        ASSERT_GT(texts.size(), 1000u);
        // Where each text should land in NZTM (the test of the NZTM view's reach).
        LandingPairs latLong;
        for (const LandingText& t : texts) latLong.emplace_back(t.Lat, t.Lon);
        const LandingPairs nztm = testsupport::RunCs2cs("EPSG:4326", "EPSG:2193", latLong); // N, E
        ASSERT_EQ(nztm.size(), texts.size());
        for (uint8_t view : {mpNZTM, mpEPSG3857}) {
            SCOPED_TRACE(std::string(systems[system]) + (view == mpNZTM ? " in the NZTM view" : " in Web Mercator"));
            ctl->CurrentProjection = view;
            ctl->DisplaySystem = GetProjectionRecord(system);
            const TRect reach = view == mpNZTM ? ctl->GetShownExtent(mpNZTM) : ctl->GetMapBounds();
            const TRect gridReach = ctl->GetShownExtent(mpNZTM);
            LandingPairs landed;
            std::vector<size_t> which;
            std::vector<TQDoublePoint> told;
            int taken = 0, refused = 0;
            for (size_t i = 0; i < texts.size(); ++i) {
                const LandingText& t = texts[i];
                TPoint native{-1, -1};
                TQDoublePoint values{};
                const int result = ctl->ParseCoordinateEx(t.Text, values, native, true);
                ASSERT_TRUE(result == 3 || result == 1) << t.Text << " answered " << result;
                // Whether it must be taken: 10 m inside every reach that applies.
                bool must = t.InOwnArea && std::isfinite(t.Lat) && std::isfinite(nztm[i].first);
                if (must && (system == 0 || system == 3 || view == mpNZTM)) {
                    must = std::fabs(std::remainder(t.Lon - 173, 360.0)) < 89 &&
                           LandingInside(system == 0 || system == 3 ? gridReach : reach, nztm[i].second * 10,
                                  nztm[i].first * 10) > 100;
                }
                if (must && view == mpEPSG3857) {
                    double x = LongitudeToMercatorX(t.Lon) * 10;
                    if (x < reach.Left) x += 2.0 * ctl->GetWorldHalfWidth();
                    must = LandingInside(reach, x, LatitudeToMercatorY(t.Lat) * 10) > 100;
                }
                if (result == 1) {
                    EXPECT_FALSE(must) << t.Text << " was refused";
                    ++refused;
                    continue;
                }
                ++taken;
                which.push_back(i);
                told.push_back(values);
                landed.emplace_back(view == mpNZTM ? native.Y / 10.0 : native.X / 10.0,
                                    view == mpNZTM ? native.X / 10.0 : native.Y / 10.0);
            }
            EXPECT_GT(taken, 100);
            EXPECT_GT(refused, 100);
            const LandingPairs back =
                testsupport::RunCs2cs(view == mpNZTM ? "EPSG:2193" : "EPSG:3857", "EPSG:4326", landed);
            ASSERT_EQ(back.size(), landed.size());
            int far = 0, misplaced = 0, misdescribed = 0;
            for (size_t k = 0; k < back.size(); ++k) {
                const LandingText& t = texts[which[k]];
                const double gap = LandingGap(back[k].first, back[k].second, t.Lat, t.Lon);
                // What the parser says of the point is where it landed too.
                const double said = LandingGap(told[k].Y, told[k].X, t.Lat, t.Lon);
                misplaced += !(gap <= 1.0);
                misdescribed += !(said <= 1.0);
                if (!(gap <= 1.0 && said <= 1.0) && ++far <= 5)
                    ADD_FAILURE() << t.Text << " landed " << gap << " m from where it was typed (at " << back[k].first
                                  << ", " << back[k].second << "; typed " << t.Lat << ", " << t.Lon
                                  << "); its values " << said << " m off";
            }
            EXPECT_EQ(misplaced, 0) << "of " << back.size() << " texts taken";
            EXPECT_EQ(misdescribed, 0) << "of " << back.size() << " texts taken";
        }
    }
    ctl->CurrentProjection = mpNZTM;
    ctl->DisplaySystem = GetProjectionRecord(0);
    delete ctl;
}

// The cases of the review, one by one: far places in Web Mercator land
// where typed or are refused, and a grid text beyond NZTM's reach is refused
// in both views.
TEST(TypedCoordinates, FarPlacesAndGridTextsBeyondNZTMsReach) {
    TB8ControlerProjection* ctl = ProductProjection();
    platform::SetDecimalSeparator('.');
    ctl->LatLongFormat = llftDegree;
    const struct {
        int system;
        uint8_t view;
        const char* text;
        int result;
    } rows[] = {
        {2, mpEPSG3857, "-31.95,115.86", 1},      // Perth: west of what the map shows
        {2, mpEPSG3857, "-17.535,-149.569", 3},   // Tahiti
        {2, mpEPSG3857, "-17.535,210.431", 3},    // Tahiti, eastern degrees
        {2, mpNZTM, "-17.535,-149.569", 1},       // north of what the map shows in NZTM
        {0, mpEPSG3857, "-18350000,29900000", 1},
        {0, mpEPSG3857, "3000000,5000000", 1},
        {0, mpNZTM, "3000000,5000000", 1},
        {0, mpEPSG3857, "2825499,6655285", 3},    // the NZTM map's top right corner
        {3, mpEPSG3857, "1,2", 1},
    };
    for (const auto& row : rows) {
        ctl->CurrentProjection = row.view;
        ctl->DisplaySystem = GetProjectionRecord(row.system);
        TPoint native{-1, -1};
        EXPECT_EQ(ctl->ParseCoordinate(row.text, native, true), row.result) << row.text << " in " << int(row.view);
    }
    // Tahiti lands on the Mercator point of its latitude and longitude.
    ctl->CurrentProjection = mpEPSG3857;
    ctl->DisplaySystem = GetProjectionRecord(2);
    TPoint native;
    ASSERT_EQ(ctl->ParseCoordinate("-17.535,-149.569", native, true), 3);
    const double x = LongitudeToMercatorX(-149.569) * 10, y = LatitudeToMercatorY(-17.535) * 10;
    EXPECT_NEAR(native.X, x + 2.0 * ctl->GetWorldHalfWidth(), 1);
    EXPECT_NEAR(native.Y, y, 1);
    ctl->CurrentProjection = mpNZTM;
    ctl->DisplaySystem = GetProjectionRecord(0);
    delete ctl;
}
