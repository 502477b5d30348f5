// Coordinate texts of the four formats: parsed against PROJ, and written by
// a map click then read back to the same place (also across 180 degrees and
// under a decimal-comma locale).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "extensions/datalink/B8DataLinkCache.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/base/tests/support/DecimalSeparator.h"
#include "mapdata/coords/tests/support/Cs2cs.h"

namespace {

using Points = std::vector<std::pair<double, double>>;

// Latitude (south negative), longitude (west negative).
const Points kPlaces = {{-41.2865, 174.7762}, {-36.8485, 174.7633}, {-46.4132, 168.3538},
                        {-43.5321, 172.6362}, {-35.1000, 173.2600}, {-44.6700, 167.9250}};

// Seven datum values: three shifts in metres, three rotations and a scale. kNZMG carries the same
// seven on the same ellipsoid, so going from one to the other only projects and never shifts the
// datum.
const std::string kNZGD49 = "+proj=longlat +ellps=intl +towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993";
const std::string kNZMG = "+proj=nzmg +lat_0=-41 +lon_0=173 +x_0=2510000 +y_0=6023150 +ellps=intl "
                          "+towgs84=59.47,-5.04,187.44,0.47,-0.1,1.024,-4.5993 +units=m";
// Target of the reference runs whose results are compared. PROJ answers in metres while TPoint
// holds tenths of a metre, hence the factor 10 in the comparisons: 1750000.0 m is X 17500000.
const std::string kNZTM = "+proj=tmerc +lat_0=0 +lon_0=173 +k=0.9996 +x_0=1600000 +y_0=10000000 "
                          "+ellps=GRS80 +towgs84=0,0,0 +units=m";

// An angle as the degrees-minutes or degrees-minutes-seconds text.
std::string AngleText(double deg, int format) {
    // The sign is taken off before splitting and printed from deg itself, so an angle between -1
    // and 0, whose whole degrees are 0, would still keep its minus.
    const double a = std::fabs(deg);
    const int d = static_cast<int>(a);
    char buf[64];
    if (format == llftDegreeMin) {
        // Six decimals of a minute are about 2 mm on the ground, far below the 0.1 m the tests
        // allow. -176.5597 becomes "-176 33.582000".
        std::snprintf(buf, sizeof buf, "%s%d %.6f", deg < 0 ? "-" : "", d, (a - d) * 60.0);
    } else {
        const double m = (a - d) * 60.0;
        const int mi = static_cast<int>(m);
        // 174.7762 splits into 174 degrees and 46.572 minutes, then 46 minutes and 0.572 * 60 =
        // 34.32 seconds, giving "174 46 34.3200".
        std::snprintf(buf, sizeof buf, "%s%d %d %.4f", deg < 0 ? "-" : "", d, mi, (m - mi) * 60.0);
    }
    return buf;
}

// The latitude loses its sign and the longitude keeps it, so -41.2865, 174.7762 becomes
// "41.28650000,174.77620000". The references use the negative latitude, so the parser has to take
// an unsigned latitude as south for the tests to pass.
std::string LatLongText(double lat, double lon, int format) {
    char buf[80];
    if (format == llftDegree) {
        std::snprintf(buf, sizeof buf, "%.8f,%.8f", std::fabs(lat), lon);
        return buf;
    }
    return AngleText(std::fabs(lat), format) + "," + AngleText(lon, format);
}

} // namespace

TEST(DataLinkCoordinates, LatitudeLongitudeTextsLandWherePROJPutsThem) {
    // The references come from the cs2cs tool, so the test fails here without it instead of
    // comparing against nothing.
    ASSERT_TRUE(testsupport::HaveCs2cs());
    Points lonlat;
    // PROJ reads x before y, so the latitude and longitude pairs are swapped on the way in.
    for (const auto& [lat, lon] : kPlaces) lonlat.emplace_back(lon, lat);
    struct System {
        int Format;
        std::string From;
    };
    // Both systems are fed the same degrees, but these name different ground in the two datums. A
    // parser that left out the NZGD49 shift would miss by far more than the tolerance.
    const System systems[] = {{dlsfWGD84, "+proj=longlat +ellps=GRS80 +towgs84=0,0,0"}, {dlsfNZGD49, kNZGD49}};
    for (const System& system : systems) {
        // One run converts the whole list, and result i belongs to kPlaces[i]. The size check has
        // to come before the loop indexes both lists together.
        const Points proj = testsupport::RunCs2cs(system.From, "+to " + kNZTM, lonlat); // out: E, N
        ASSERT_EQ(proj.size(), kPlaces.size());
        for (int llf : {llftDegree, llftDegreeMin, llftDegreeMinSec})
            for (std::size_t i = 0; i < kPlaces.size(); ++i) {
                const std::string text = LatLongText(kPlaces[i].first, kPlaces[i].second, llf);
                TPoint p{};
                ASSERT_TRUE(ParseDataLinkCoordinate(text, system.Format, llf, p)) << text;
                // The tolerance of 1.0 is one native unit, 0.1 m, which leaves room for rounding
                // to whole units but not for a wrong datum.
                EXPECT_NEAR(p.X, proj[i].first * 10, 1.0) << system.Format << " " << text;
                EXPECT_NEAR(p.Y, proj[i].second * 10, 1.0) << system.Format << " " << text;
            }
    }
}

TEST(DataLinkCoordinates, NZMGTextsLandWherePROJPutsThem) {
    ASSERT_TRUE(testsupport::HaveCs2cs());
    Points lonlat;
    for (const auto& [lat, lon] : kPlaces) lonlat.emplace_back(lon, lat);
    const Points nzmg = testsupport::RunCs2cs(kNZGD49, "+to " + kNZMG, lonlat); // E, N
    const Points nztm = testsupport::RunCs2cs(kNZMG, "+to " + kNZTM, nzmg);
    ASSERT_EQ(nztm.size(), kPlaces.size());
    for (std::size_t i = 0; i < nzmg.size(); ++i) {
        char text[64];
        // One decimal moves the point by up to 0.05 m on each axis, half of what the comparison
        // allows. The reference is therefore projected again from the rounded values, so that this
        // loss doesn't count against the parser.
        std::snprintf(text, sizeof text, "%.1f,%.1f", nzmg[i].first, nzmg[i].second);
        // The reference from the text's own values, as the parser reads them.
        double e, n;
        ASSERT_EQ(std::sscanf(text, "%lf,%lf", &e, &n), 2);
        const Points ref = testsupport::RunCs2cs(kNZMG, "+to " + kNZTM, {{e, n}});
        TPoint p{};
        // The text holds metres here; llftDegree only fills the angle format argument.
        ASSERT_TRUE(ParseDataLinkCoordinate(text, dlsfNE, llftDegree, p)) << text;
        EXPECT_NEAR(p.X, ref[0].first * 10, 1.0) << text;
        EXPECT_NEAR(p.Y, ref[0].second * 10, 1.0) << text;
    }
}

TEST(DataLinkCoordinates, TheChathamsLieEastOfTheDateLine) {
    ASSERT_TRUE(testsupport::HaveCs2cs());
    // Waitangi, Chatham Islands: about 176.56 degrees west.
    const Points proj = testsupport::RunCs2cs("+proj=longlat +ellps=GRS80 +towgs84=0,0,0", "+to " + kNZTM,
                                              {{-176.5597, -43.9535}});
    for (int llf : {llftDegree, llftDegreeMin, llftDegreeMinSec}) {
        // In plain degrees this is "43.95350000,-176.55970000". The longitude equals 183.4403
        // east, 10.4403 degrees past the 173 degree central meridian, so it must land far east and
        // not wrap to the west.
        const std::string text = LatLongText(-43.9535, -176.5597, llf);
        TPoint p{};
        ASSERT_TRUE(ParseDataLinkCoordinate(text, dlsfWGD84, llf, p)) << text;
        EXPECT_NEAR(p.X, proj[0].first * 10, 1.0) << text;
        EXPECT_NEAR(p.Y, proj[0].second * 10, 1.0) << text;
    }
}

TEST(DataLinkCoordinates, BadTextsFail) {
    // Covers missing parts, a wrong separator, trailing characters, a third field and numbers that
    // are not finite: 1e400 is beyond the range of a double. Each text has to fail in all four
    // formats.
    const char* texts[] = {"", "1750000", "1750000;5920000", "abc,5920000", "1750000,", ",5920000",
                           "1e400,5920000", "nan,5920000", "inf,1", "1750000,5920000x", "1,750000,5920000"};
    for (const char* t : texts)
        for (int format : {dlsfNE, dlsfWGD84, dlsfNZGD49, dlsfNZTM}) {
            // The value 7 is a marker: finding it in X afterwards shows that a failed parse did
            // not write there.
            TPoint p{7, 7};
            EXPECT_FALSE(ParseDataLinkCoordinate(t, format, llftDegree, p)) << t << " " << format;
            EXPECT_EQ(p.X, 7);
        }
    TPoint p;
    // A latitude ends at 90 degrees, so 91 is refused although both numbers are well formed.
    EXPECT_FALSE(ParseDataLinkCoordinate("91,174", dlsfWGD84, llftDegree, p));
    EXPECT_FALSE(ParseDataLinkCoordinate("41 x,174 30", dlsfWGD84, llftDegreeMin, p));
    EXPECT_FALSE(ParseDataLinkCoordinate("41,174", dlsfWGD84, llftDegreeMin, p)); // minutes need their space
}

// GetParam() is the decimal separator in force, and the whole round trip runs once for each
// separator instantiated at the end.
class DataLinkCoordinateRoundTrip : public DecimalSeparatorTest {};

TEST_P(DataLinkCoordinateRoundTrip, AWrittenClickReadsBackToTheSamePlace) {
    // Native NZTM points: Wellington, Invercargill, Cape Reinga, and the Chathams.
    const TPoint clicks[] = {{17489000, 54270000}, {12400000, 48530000}, {16030000, 61760000},
                             {24378500, 50800071}, {24660414, 50710816}};
    for (int format : {dlsfNE, dlsfWGD84, dlsfNZGD49, dlsfNZTM})
        for (int llf : {llftDegree, llftDegreeMin, llftDegreeMinSec})
            for (const TPoint& click : clicks) {
                std::string text;
                // A refusal is accepted only for the two clicks with X above 24000000, and only in
                // the two named formats. Anywhere else it fails the test, so the skip can't hide a
                // broken format.
                if (!FormatDataLinkCoordinate(click, format, llf, text)) {
                    // Only NZMG and the NZGD49 shift stop short of the Chathams.
                    EXPECT_TRUE(click.X > 24000000 && (format == dlsfNE || format == dlsfNZGD49)) << format;
                    continue;
                }
                // Under a decimal comma the fields must still be parted by a comma and not by a
                // semicolon. For other separators the search is for a control character that a
                // coordinate text doesn't contain, so the check has no effect there.
                EXPECT_EQ(text.find(GetParam() == ',' ? ';' : '\x01'), std::string::npos) << text;
                TPoint back{};
                ASSERT_TRUE(ParseDataLinkCoordinate(text, format, llf, back)) << text;
                // One unit, 0.1 m, is left for the digits lost in writing the text.
                EXPECT_LE(std::abs(back.X - click.X), 1) << format << " " << llf << " " << text;
                EXPECT_LE(std::abs(back.Y - click.Y), 1) << format << " " << llf << " " << text;
            }
    std::string text;
    // Pins the exact spelling: 17500000 tenths are written as 1750000.0 metres, with a decimal
    // point even where the locale uses a comma.
    ASSERT_TRUE(FormatDataLinkCoordinate({17500000, 59200000}, dlsfNZTM, llftDegree, text));
    EXPECT_EQ(text, "1750000.0,5920000.0");
    ASSERT_TRUE(FormatDataLinkCoordinate({24378500, 50800071}, dlsfWGD84, llftDegree, text));
    EXPECT_NE(text.find(",-17"), std::string::npos) << text; // west, with its sign
    EXPECT_NE(text[0], '-') << text;                          // the latitude without one
}

INSTANTIATE_DECIMAL_SEPARATORS(DataLinkCoordinateRoundTrip);
