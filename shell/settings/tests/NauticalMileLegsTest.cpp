// Leg figures in nautical miles, the unit picked on the settings page:
// a leg's length in the Web map is the geodesic's (GeographicLib's
// GeodSolve) over 1852 m exactly, and in the Rhumbline mode the rhumb
// line's on the sphere of a nautical mile to the minute of arc (RhumbSolve
// on that sphere). That sphere is why a rhumb leg of one nautical mile on
// the ellipsoid reads 0.999 at Wellington heading north-east: the sphere's
// radius is the ellipsoid's meridian radius there, not its radius across,
// and the leg comes out 2.5 m short of the geodesic.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "display/painters/B8ControlerRenderRouteBearing.h"
#include "display/painters/tests/support/ProjTools.h"
#include "foundation/base/QUnits.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "shell/settings/tests/support/SettingsFixture.h"

namespace {

struct LegEnds {
    double LatA, LonA, LatB, LonB;
};

std::string LegLine(const LegEnds& l) {
    std::ostringstream s;
    s.precision(15);
    s << l.LatA << ' ' << l.LonA << ' ' << l.LatB << ' ' << l.LonB;
    return s.str();
}

// Native decimetres of a place in the Web map (east of 180 degrees past
// the wrap line, as the map keeps it) or in NZTM.
TPoint NativeOf(uint8_t projection, double lat, double lon) {
    TQDoublePoint g;
    if (projection == mpEPSG3857)
        g = {(lon < 0 ? lon + 360 : lon) / 180 * MercatorHalfWidth, LatitudeToMercatorY(lat)};
    else
        EXPECT_TRUE(LatLongToTM(lat, lon, g.X, g.Y));
    TPoint p;
    EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
    return p;
}

// The number of a label written in nautical miles.
double NauticalMiles(const std::string& text) {
    EXPECT_NE(text.find("nm"), std::string::npos) << text;
    return std::strtod(text.c_str(), nullptr);
}

class NauticalMileLegs : public testsupport::SettingsFixture {
protected:
    void TearDown() override {
        delete TB8ControlerUnits::AccessInstance(0);
        ResetDisplayUnits();
        SettingsFixture::TearDown();
    }
};

} // namespace

TEST_F(NauticalMileLegs, LegsAgainstGeodesicsAndRhumbLines) {
    TB8ControlerSettings* s = Build();
    TB8ControlerUnits::Instance()->Install();
    // The user ticks "Nautical Miles" under Distance.
    TB8SettingNode* nautical = s->FindSetting(201207);
    ASSERT_NE(nautical, nullptr);
    nautical->SetChecked(true, true);
    ASSERT_EQ(DisplayUnit(msDistanceKm), 4);

    // A leg of one nautical mile at Wellington heading north-east: its far
    // end by GeodSolve.
    const auto end = testsupport::RunNumbersTool("GeodSolve -p 9", "geographiclib-tools", {"-41.29 174.78 45 1852"});
    ASSERT_EQ(end.size(), 1u);
    ASSERT_GE(end[0].size(), 2u);
    const std::vector<LegEnds> legs = {
        {-41.29, 174.78, end[0][0], end[0][1]},  // a short leg
        {-41.29, 174.78, -43.9535, -176.5594},   // Wellington to Waitangi, across 180 degrees
        {-37.50, 179.80, -37.55, -179.85},       // across 180 degrees at East Cape
        {-43.9535, -176.5594, -44.0254, -176.3705}, // Waitangi to Owenga
    };
    std::vector<std::string> lines;
    for (const LegEnds& l : legs) lines.push_back(LegLine(l));
    const auto geodesic = testsupport::RunNumbersTool("GeodSolve -i -p 6", "geographiclib-tools", lines);
    const auto rhumb =
        testsupport::RunNumbersTool("RhumbSolve -i -e 6366707.0195 0 -p 6", "geographiclib-tools", lines);
    ASSERT_EQ(geodesic.size(), legs.size());
    ASSERT_EQ(rhumb.size(), legs.size());
    EXPECT_NEAR(geodesic[0][2], 1852, 1e-6);

    TB8ControlerRenderRouteBearing labels;
    for (size_t i = 0; i < legs.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const LegEnds& l = legs[i];
        // Half a unit of the last decimal, and the decimetre the points are
        // kept to.
        const double slack = 0.0005 + 0.1 / 1852;
        for (const uint8_t view : {uint8_t(mpEPSG3857), uint8_t(mpNZTM)}) {
            SCOPED_TRACE(view == mpNZTM ? "NZTM" : "Web map");
            const TPoint a = NativeOf(view, l.LatA, l.LonA), b = NativeOf(view, l.LatB, l.LonB);
            const std::string rl = labels.LegText(a, b, 0, 2, view);
            EXPECT_NE(rl.find(" (RL) "), std::string::npos) << rl;
            EXPECT_NEAR(NauticalMiles(rl), rhumb[i][1] / 1852, slack) << rl;
            if (view == mpEPSG3857) {
                const std::string straight = labels.LegText(a, b, 0, 1, view);
                EXPECT_NEAR(NauticalMiles(straight), geodesic[i][2] / 1852, slack) << straight;
            }
        }
    }
    // The short leg, written out: the geodesic's nautical mile, the rhumb
    // line's 2.5 m less on the sphere, and NZTM's grid (0.2 m short there).
    const LegEnds& l = legs[0];
    EXPECT_NEAR(rhumb[0][1], 1849.50, 0.01);
    const TPoint wa = NativeOf(mpEPSG3857, l.LatA, l.LonA), wb = NativeOf(mpEPSG3857, l.LatB, l.LonB);
    EXPECT_EQ(labels.LegText(wa, wb, 0, 1, mpEPSG3857), "1.000nm");
    EXPECT_EQ(labels.LegText(wa, wb, 0, 2, mpEPSG3857), "0.999nm (RL) ");
    const TPoint ta = NativeOf(mpNZTM, l.LatA, l.LonA), tb = NativeOf(mpNZTM, l.LatB, l.LonB);
    EXPECT_EQ(labels.LegText(ta, tb, 0, 1, mpNZTM), "1.000nm");
    EXPECT_EQ(labels.LegText(ta, tb, 0, 2, mpNZTM), "0.999nm (RL) ");
    EXPECT_EQ(TB8ControlerUnits::Instance()->FormatDistance(1852), "1.000nm");
    EXPECT_EQ(TB8ControlerUnits::Instance()->FormatDistance(926), "0.500nm");
}
