/*
 * Checks a geomagnetic field calculator and a rhumb-line function against stored coefficients,
 * closed-form results and two external command-line programs. The field tests write coefficient
 * text or a binary image to a temporary file, have the calculator load it, then look at the
 * models, the interpolated coefficients or the computed field. They share one calculator instance,
 * which the fixture fetches before a test and releases after it, so a test has to load its own
 * models first. The image built by a text load also serves, whole or damaged, as input for the
 * binary loader.
 */
#include "mapdata/coords/QIGRFDeclination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "mapdata/coords/tests/support/IGRF13Degree13.h"
#include "mapdata/coords/tests/support/IGRFCoefficients.h"

namespace {

namespace fs = std::filesystem;
using testsupport::kIgrf13;
constexpr double kDeg = M_PI / 180.0;

// Only builds a path and creates nothing, so it can also name a file that must be missing. The
// process id keeps test programs running side by side apart; within one process the same name
// gives the same path.
fs::path TempFile(const std::string& name) {
    return fs::temp_directory_path() / ("brakon_igrf_" + std::to_string(::getpid()) + "_" + name);
}

// Binary mode writes the bytes unchanged, which the image files depend on. The stream is a
// temporary and closes at the end of the statement, so the text is on disk before a caller loads
// it.
void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Lends each test the calculator and keeps a list of its temporary files for removal.
class IGRFTest : public ::testing::Test {
protected:
    void SetUp() override { calc = TIGRFQMagneticDeclinationCalculator::Instance(); }
    // Runs after a failed ASSERT too. A name used twice is listed twice, which does no harm:
    // removing a path that is already gone returns false and does not throw.
    void TearDown() override {
        TIGRFQMagneticDeclinationCalculator::ReleaseInstance();
        for (const auto& p : files) fs::remove(p);
    }
    // Writes the file, registers it for removal and returns its path, so a test can load it in one
    // expression. Using a name again overwrites the earlier file.
    fs::path Text(const std::string& name, const std::string& text) {
        fs::path p = TempFile(name);
        WriteText(p, text);
        files.push_back(p);
        return p;
    }
    // The string is built from a pair of iterators, so zero bytes inside the image do not cut it
    // short.
    fs::path Binary(const std::string& name, const std::vector<uint8_t>& bytes) {
        return Text(name, std::string(bytes.begin(), bytes.end()));
    }
    // Borrowed from the singleton: given back through ReleaseInstance, not deleted here.
    TIGRFQMagneticDeclinationCalculator* calc = nullptr;
    std::vector<fs::path> files;
};

TEST_F(IGRFTest, TextFileFillsModelsAndChains) {
    ASSERT_TRUE(calc->LoadModels(Text("m.cof", kIgrf13).string(), false));
    ASSERT_EQ(calc->GetLastModelIndex(), 1);
    const TIGRFModel d = calc->GetModel(0), i = calc->GetModel(1);
    EXPECT_EQ(d.Name, "DGRF2015");
    EXPECT_EQ(d.Epoch, 2015);
    EXPECT_EQ(d.FirstYear, 2015);
    EXPECT_EQ(d.LastYear, 2020);
    EXPECT_EQ(d.MainDegree, 2);
    EXPECT_EQ(d.SecularDegree, 0);
    EXPECT_EQ(d.ChangeDegree, 2); // the next model's degree
    EXPECT_EQ(i.ChangeDegree, 2); // its own secular-variation degree
    EXPECT_FLOAT_EQ(d.Main[2], 4795.99f); // h(1,1) follows g(1,1)
    EXPECT_FLOAT_EQ(d.Main[3], -2445.88f);
    // Without secular variation the change values are the next model's field.
    EXPECT_FLOAT_EQ(d.Change[0], -29404.8f);
    EXPECT_FLOAT_EQ(d.Change[7], -734.6f);
    // The last model has no successor, so its change values are yearly rates. The same array
    // therefore means a later field or a rate, depending on SecularDegree.
    EXPECT_FLOAT_EQ(i.Change[2], -25.9f);
    EXPECT_FLOAT_EQ(i.Change[3], -11.0f);
    // A field of degree n takes n(n+2) values, because h(n,0) is left out. Degree 2 fills indexes
    // 0 to 7, and index 8 would be g(3,0).
    EXPECT_FLOAT_EQ(i.Main[8], 0.0f); // nothing past degree 2
    EXPECT_FLOAT_EQ(i.LowAltitude, -1.0f);
    EXPECT_FLOAT_EQ(i.HighAltitude, 600.0f);
}

TEST_F(IGRFTest, BinaryAndTextGiveOneImage) {
    ASSERT_TRUE(calc->LoadModels(Text("m.cof", kIgrf13).string(), false));
    const std::vector<uint8_t> image = calc->Image();
    // A 12-byte header and 1612 bytes for each model, 3236 bytes for two.
    ASSERT_EQ(image.size(), 12u + 2 * 1612u);
    EXPECT_EQ(image[0], 0x87);
    EXPECT_EQ(image[3], 0x02);
    const fs::path bin = Binary("m.mdc", image);
    ASSERT_TRUE(calc->LoadModels(bin.string(), true));
    EXPECT_EQ(calc->Image(), image);
    double d1, i1, f1, d2, i2, f2;
    calc->ComputeField(2021.5, -41.3, 174.8, 0, d1, i1, f1);
    ASSERT_TRUE(calc->LoadModels(Text("m2.cof", kIgrf13).string(), false));
    calc->ComputeField(2021.5, -41.3, 174.8, 0, d2, i2, f2);
    // Exact equality is intended: both loads must leave the same coefficients, and the same
    // arithmetic then runs on them.
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(f1, f2);
}

// A file is taken only when it holds every record its header counts.
TEST_F(IGRFTest, DamagedBinaryFilesAreRefused) {
    ASSERT_TRUE(calc->LoadModels(Text("m.cof", kIgrf13).string(), false));
    // Taken as a copy, because a refused load empties the calculator's own image.
    const std::vector<uint8_t> good = calc->Image();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)});
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    // The header still counts two models, but the data ends after the first.
    cases.push_back({"one record of two", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 1612)});
    auto bad = good;
    bad[0] ^= 1;
    cases.push_back({"magic", bad});
    bad = good;
    bad[4] = 1;
    cases.push_back({"version", bad});
    bad = good;
    bad[8] = 0;
    cases.push_back({"single model", bad});
    bad = good;
    // Read low byte first, the four bytes make 0x7F7F7FFF, a positive number above two billion.
    // Multiplied by the record size it no longer fits in 32 bits.
    bad[8] = 0xFF;
    bad[9] = bad[10] = bad[11] = 0x7F;
    cases.push_back({"huge count", bad});
    for (const Case& c : cases) {
        // Good models are loaded before each case, so the checks below also prove that a refused
        // file does not leave the previous models in use.
        ASSERT_TRUE(calc->LoadModels(Text("m.cof", kIgrf13).string(), false));
        EXPECT_FALSE(calc->LoadModels(Binary(std::string("bad_") + c.what, c.bytes).string(), true)) << c.what;
        EXPECT_TRUE(calc->Image().empty()) << c.what;
        EXPECT_EQ(calc->GetLastModelIndex(), 0);
        double d, i, f;
        calc->ComputeField(2021, -41, 174, 0, d, i, f);
        // With no models loaded, ComputeField answers 999 in its results and does not throw.
        EXPECT_EQ(d, 999.0) << c.what;
        EXPECT_EQ(f, 999.0) << c.what;
    }
    // Trailing bytes after the last record do no harm.
    auto longer = good;
    longer.resize(good.size() + 100, 0xAB);
    EXPECT_TRUE(calc->LoadModels(Binary("longer", longer).string(), true));
    // The surplus bytes are not carried into the image either.
    EXPECT_EQ(calc->Image(), good);
    EXPECT_FALSE(calc->LoadModels((TempFile("missing")).string(), true));
}

TEST_F(IGRFTest, TextWithOneModelOrNoneGivesNoImage) {
    // Cuts the text just before the second model's header, leaving one model. The marker has to
    // occur in the text, since strstr would otherwise return null.
    const std::string one(kIgrf13, std::strstr(kIgrf13, "   IGRF2020"));
    EXPECT_FALSE(calc->LoadModels(Text("one.cof", one).string(), false));
    EXPECT_TRUE(calc->Image().empty());
    EXPECT_FALSE(calc->LoadModels(TempFile("none.cof").string(), false));
    double d, i, f;
    calc->ComputeField(2021, -41, 174, 0, d, i, f);
    EXPECT_EQ(d, 999.0);
    EXPECT_EQ(i, 999.0);
    EXPECT_EQ(f, 999.0);
    std::string broken = kIgrf13;
    // The replacement is also nine characters long, so the columns stay in place and only the
    // number is unreadable. That throws, whereas a missing file or a lone model merely returns
    // false.
    broken.replace(broken.find("-29441.46"), 9, "-2944x.46");
    EXPECT_THROW(calc->LoadModels(Text("broken.cof", broken).string(), false), EConvertError);
}

TEST_F(IGRFTest, ModelChoiceAndInterpolation) {
    ASSERT_TRUE(calc->LoadModels(Text("m.cof", kIgrf13).string(), false));
    struct Case {
        double year;
        int model;
    };
    // A year on the shared boundary belongs to the later model. Years outside the models, 2010 as
    // well as 2031, get the last one, not the nearest.
    for (Case c : {Case{2015, 0}, Case{2019.99, 0}, Case{2020, 1}, Case{2024.5, 1}, Case{2010, 1}, Case{2031, 1}})
        EXPECT_EQ(calc->ChooseModel(c.year), c.model) << c.year;
    // Between definitive epochs: linear towards the next model.
    TIGRFWorkingModel w = calc->InterpolateCoefficients(2017.5, calc->GetModel(0));
    // Halfway through the five years g(1,0) is -29423.13; a year later, at 0.7 of the way, it is
    // about -29415.80. Singles of this size lie about 0.002 apart, hence the tolerance.
    EXPECT_NEAR(w.Now[0], (-29441.46 + -29404.8) / 2, 1e-3);
    EXPECT_NEAR(w.YearLater[0], -29441.46 + 3.5 / 5 * (-29404.8 + 29441.46), 1e-3);
    EXPECT_EQ(w.Degree, 2);
    // With secular variation, before the first epoch too (extrapolated).
    w = calc->InterpolateCoefficients(2010, calc->GetModel(1));
    // Ten years before the 2020 epoch at -25.9 a year gives 4652.5 + 259 = 4911.5, and 4885.6 one
    // year later.
    EXPECT_NEAR(w.Now[2], 4652.5 - 10 * -25.9, 1e-3);
    EXPECT_NEAR(w.YearLater[2], 4652.5 - 9 * -25.9, 1e-3);
    // The field changes continuously across the epoch boundary.
    double d1, i1, f1, d2, i2, f2;
    // The first call nears the end of the interpolation in model 0, the second starts from model
    // 1's own epoch values; both must arrive at the same coefficients.
    calc->ComputeField(2019.9999, -41, 174, 0, d1, i1, f1);
    calc->ComputeField(2020.0, -41, 174, 0, d2, i2, f2);
    EXPECT_NEAR(d1, d2, 1e-3);
    EXPECT_NEAR(f1, f2, 0.1);
}

// Two models, because a single one is refused, with the same g(1,0) so that the field does not
// change with time. The stream prints six significant digits: -30000 is exact, but -29441.46 would
// become -29441.5.
std::string DipoleFile(double g10) {
    std::ostringstream s;
    s << "   AAA2000  2000.00  1  0  0 2000.00 2005.00   -1.0  600.0           AAA2000   0\n"
      << " 1  0  " << g10 << "      0.00      0.00      0.00                        AAA2000    1\n"
      << " 1  1       0.00      0.00      0.00      0.00                        AAA2000    2\n"
      << "   BBB2005  2005.00  1  1  0 2005.00 2010.00   -1.0  600.0           BBB2005   0\n"
      << " 1  0  " << g10 << "      0.00      0.00      0.00                        BBB2005    1\n"
      << " 1  1       0.00      0.00      0.00      0.00                        BBB2005    2\n";
    return s.str();
}

// An axial dipole pointing south: declination 0 everywhere and the textbook
// intensity at the geocentric latitude and radius.
TEST_F(IGRFTest, AxialDipoleField) {
    const double g10 = -30000.0;
    ASSERT_TRUE(calc->LoadModels(Text("dipole.cof", DipoleFile(g10)).string(), false));
    // Squared axes in square kilometres, which must be those of the calculator. The WGS84
    // equatorial axis is about 23 m shorter, enough to move the intensity by some ten times the
    // tolerance below.
    const double a2 = 40680925.0, b2 = 40408588.0;
    for (double lat : {-89.999, -60.0, -41.3, 0.0, 12.5, 45.0, 80.0})
        for (double alt : {0.0, 10.0, 400.0})
            for (double lon : {-170.0, 0.0, 174.8}) {
                double d, i, f;
                TIGRFFieldDetails det;
                calc->ComputeField(2006, lat, lon, alt, d, i, f, &det);
                // Geocentric position of the geodetic place, independently.
                const double a = std::sqrt(a2), b = std::sqrt(b2);
                const double phi = lat * kDeg;
                // Radius of curvature across the meridian. With it px is the distance from the
                // earth's axis and pz the height above the equatorial plane, so altitude is added
                // along the ellipsoid normal.
                const double nu = a2 / std::sqrt(a2 * std::cos(phi) * std::cos(phi) + b2 * std::sin(phi) * std::sin(phi));
                const double px = (nu + alt) * std::cos(phi);
                const double pz = (nu * b * b / (a * a) + alt) * std::sin(phi);
                const double r = std::hypot(px, pz), latc = std::atan2(pz, px);
                // At r = 6371.2 this gives 30000 on the equator and 60000 at a pole, and it falls
                // off with the cube of the distance.
                const double expected = std::fabs(g10) * std::pow(6371.2 / r, 3) *
                                        std::sqrt(1 + 3 * std::sin(latc) * std::sin(latc));
                EXPECT_NEAR(d, 0.0, 1e-9) << lat;
                EXPECT_NEAR(f, expected, 1e-6 * expected) << lat << " " << alt;
                EXPECT_NEAR(det.Y, 0.0, 1e-6);
                EXPECT_EQ(det.ModelName, "BBB2005");
                // Southern hemisphere: the field points up.
                if (lat < -1) {
                    EXPECT_LT(i, 0);
                }
                // Latitude 0 gets no sign check, since the inclination there is zero apart from
                // rounding.
                if (lat > 1) {
                    EXPECT_GT(i, 0);
                }
                EXPECT_NEAR(det.FDot, 0.0, 1e-6);
            }
}

// On the equator the geodetic and geocentric frames agree, so the degree-2
// field can be written out in closed form with the Schmidt functions.
TEST_F(IGRFTest, DegreeTwoFieldOnTheEquatorInClosedForm) {
    ASSERT_TRUE(calc->LoadModels(Text("m.cof", kIgrf13).string(), false));
    // Taken at the epoch, so no drift enters. Using the calculator's own stored values keeps
    // coefficient rounding out of the comparison and leaves only the synthesis under test.
    const TIGRFWorkingModel w = calc->InterpolateCoefficients(2020, calc->GetModel(1));
    const double g10 = w.Now[0], g11 = w.Now[1], h11 = w.Now[2], g20 = w.Now[3], g21 = w.Now[4], h21 = w.Now[5],
                 g22 = w.Now[6], h22 = w.Now[7];
    for (double lon : {0.0, 35.0, 174.8, -120.0}) {
        // On the equator altitude simply adds to the radius. Terms of degree n carry q to the
        // power n + 2: cubes for degree 1, fourth powers for degree 2.
        const double alt = 100.0, r = std::sqrt(40680925.0) + alt, q = 6371.2 / r;
        const double l = lon * kDeg, s3 = std::sqrt(3.0);
        // theta = 90 degrees: cos 0, sin 1.
        const double X = q * q * q * (g10 * -1.0) + q * q * q * 0 /* dP11 = cos = 0 */ +
                         q * q * q * q * (s3 * -1.0 * (g21 * std::cos(l) + h21 * std::sin(l)));
        // The factor 2 is the order m of the g(2,2) and h(2,2) terms. Those of g(2,1) and h(2,1)
        // vanish because their Schmidt function contains cos(theta).
        const double Y = q * q * q * (g11 * std::sin(l) - h11 * std::cos(l)) +
                         q * q * q * q * 2 * (s3 / 2) * (g22 * std::sin(2 * l) - h22 * std::cos(2 * l));
        // The factors -2 and -3 are -(n + 1) from the radial derivative. g(1,0) is absent because
        // its function is cos(theta), zero here.
        const double Z = -2 * q * q * q * (g11 * std::cos(l) + h11 * std::sin(l)) -
                         3 * q * q * q * q * (g20 * -0.5 + (s3 / 2) * (g22 * std::cos(2 * l) + h22 * std::sin(2 * l)));
        double d, i, f;
        TIGRFFieldDetails det;
        calc->ComputeField(2020, 0.0, lon, alt, d, i, f, &det);
        EXPECT_NEAR(det.X, X, 1e-6) << lon;
        EXPECT_NEAR(det.Y, Y, 1e-6) << lon;
        EXPECT_NEAR(det.Z, Z, 1e-6) << lon;
        EXPECT_NEAR(d, std::atan2(Y, X) / kDeg, 1e-9);
        EXPECT_NEAR(f, std::sqrt(X * X + Y * Y + Z * Z), 1e-6);
    }
}

TEST_F(IGRFTest, WellingtonDeclinationIsEastAndDrifts) {
    ASSERT_TRUE(calc->LoadModels(Text("m.cof", kIgrf13).string(), false));
    double d, i, f;
    TIGRFFieldDetails det;
    calc->ComputeField(2022, -41.29, 174.78, 0, d, i, f, &det);
    // Degree 2 only: a rough field, but east of north and steeply upwards.
    EXPECT_GT(d, 0);
    EXPECT_LT(i, -45);
    EXPECT_GT(f, 40000);
    EXPECT_NE(det.DDot, 0);
}

TEST_F(IGRFTest, AccessFunction) {
    // Request 0 returns the instance SetUp already holds.
    EXPECT_EQ(TIGRFQMagneticDeclinationCalculator::AccessInstance(0), calc);
    EXPECT_THROW(TIGRFQMagneticDeclinationCalculator::AccessInstance(3), EQSError);
}

// Geocentric radius (km) of a geodetic place on the ellipsoid of the given
// squared axes, as the field synthesis computes it.
double GeocentricRadius(double latitude, double altitude, double a2, double b2) {
    const double s = std::sin(latitude * kDeg), c = std::cos(latitude * kDeg);
    const double aa = a2 * c * c, bb = b2 * s * s, cc = aa + bb, dd = std::sqrt(cc);
    // The same distance as hypot(px, pz) in the dipole test, with the squares multiplied out. At
    // latitude 0 and altitude 0 it reduces to the equatorial axis.
    return std::sqrt(altitude * (altitude + 2.0 * dd) + (a2 * aa + b2 * bb) / cc);
}

// The full 13th-generation model against GMT's mgd77magref, which evaluates
// the same generation (IGRF only: -F.../0) on the WGS84 ellipsoid. Our
// synthesis keeps its own ellipsoid axes, so each place is given the
// altitude at which both put it at the same distance from the centre (left
// as it is, the axes alone differ by about 0.8 nT); what is left, about
// 0.002 nT, is the rounding of the coefficients to singles.
TEST_F(IGRFTest, FullModelMatchesMgd77magref) {
    ASSERT_TRUE(calc->LoadModels(Text("igrf13.cof", testsupport::kIgrf13Degree13).string(), false));
    ASSERT_EQ(calc->GetModel(1).MainDegree, 13);
    ASSERT_EQ(calc->GetModel(1).ChangeDegree, 8);
    struct Place {
        double lat, lon, alt, year;
    };
    std::vector<Place> places{{-41.29, 174.78, 0, 2022.5},   // Wellington
                              {-45.87, 170.5, 1.2, 2016.25}, // Dunedin, between the two epochs
                              {-77.85, 166.67, 0, 2024.99},  // Ross Island, near the south magnetic pole
                              {0, 0, 0, 2020},               // at the 2020 epoch exactly
                              {89.999, 10, 0, 2019.999}};
    std::mt19937 rng(1957);
    std::uniform_real_distribution<double> lat(-89, 89), lon(-180, 180), alt(0, 30), year(2015, 2024.999);
    // Braces evaluate the random draws from left to right, so a place always gets its values in
    // the same order; function arguments would not promise that.
    for (int k = 0; k < 60; ++k) places.push_back({lat(rng), lon(rng), alt(rng), year(rng)});
    const fs::path in = TempFile("magref_in.txt"), out = TempFile("magref_out.txt");
    files.push_back(in);
    files.push_back(out);
    {
        // The stream lives in its own block so that it is closed, and the file complete, before
        // the shell command reads it.
        std::ofstream s(in);
        s.precision(15);
        // Longitude goes first here, while ComputeField takes latitude first.
        for (const Place& p : places) s << p.lon << ' ' << p.lat << ' ' << p.alt << ' ' << p.year << '\n';
    }
    const std::string cmd = "gmt mgd77magref -A+y -Fxyztdi/0 " + in.string() + " > " + out.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0) << "gmt mgd77magref (Debian package gmt) is needed for this test";
    std::ifstream res(out);
    for (const Place& p : places) {
        double X, Y, Z, F, D, I;
        ASSERT_TRUE(res >> X >> Y >> Z >> F >> D >> I);
        const double target = GeocentricRadius(p.lat, p.alt, 40680631.6, 40408296.0); // WGS84
        double alt = p.alt;
        // Each pass adds the remaining gap in radius. Radius grows almost one for one with
        // altitude, so three passes suffice. On the equator at altitude 0 the result is about
        // -0.023 km.
        for (int it = 0; it < 3; ++it) alt += target - GeocentricRadius(p.lat, alt, 40680925.0, 40408588.0);
        double d, i, f;
        TIGRFFieldDetails det;
        calc->ComputeField(p.year, p.lat, p.lon, alt, d, i, f, &det);
        const std::string where = std::to_string(p.lat) + " " + std::to_string(p.lon) + " " +
                                  std::to_string(p.alt) + " km " + std::to_string(p.year);
        EXPECT_NEAR(det.X, X, 0.01) << where;
        EXPECT_NEAR(det.Y, Y, 0.01) << where;
        EXPECT_NEAR(det.Z, Z, 0.01) << where;
        EXPECT_NEAR(f, F, 0.01) << where;
        EXPECT_NEAR(i, I, 1e-5) << where;
        // The declination turns fastest where the horizontal field is weak.
        EXPECT_NEAR(d, D, 1e-5 + 0.01 / det.H / kDeg) << where;
    }
}

// Rhumb lines against GeographicLib's RhumbSolve on the same sphere.
TEST(RhumbLine, MatchesRhumbSolveOnRandomPairs) {
    std::mt19937 rng(17);
    // Latitudes stay clear of the poles, where the stretched latitude of a rhumb line runs to
    // infinity.
    std::uniform_real_distribution<double> lat(-80, 80), lon(-180, 180);
    std::vector<std::array<double, 4>> pairs;
    for (int k = 0; k < 200; ++k) pairs.push_back({lat(rng), lon(rng), lat(rng), lon(rng)});
    pairs.push_back({-41, 170, -41, 10});   // one parallel, the short way is west
    pairs.push_back({-41, 174, -36, 174});  // due north
    pairs.push_back({-36, 174, -41, 174});  // due south
    pairs.push_back({10, 179, 12, -179});   // across the date line
    const fs::path in = TempFile("rhumb_in.txt"), out = TempFile("rhumb_out.txt");
    {
        std::ofstream s(in);
        s.precision(15);
        for (const auto& p : pairs) s << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3] << '\n';
    }
    // The arguments of -e are radius and flattening; 0 makes it a sphere, and the radius has to be
    // the one the tested function uses.
    const std::string cmd = "RhumbSolve -i -e 6366707.0195 0 -p 6 < " + in.string() + " > " + out.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0)
        << "RhumbSolve (Debian package geographiclib-tools) is needed for this test";
    std::ifstream res(out);
    for (const auto& p : pairs) {
        // The area is not compared, but must be read to keep the following rows in step.
        double azi, s12, area;
        ASSERT_TRUE(res >> azi >> s12 >> area);
        double dist, bearing;
        ASSERT_TRUE(RhumbLineDistanceBearing(p[0], p[1], p[2], p[3], dist, bearing));
        EXPECT_NEAR(dist, s12, 1e-6 * s12 + 1e-3) << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3];
        // RhumbSolve gives west as -90, the function as 270. Adding 720 keeps the argument of fmod
        // positive: 270 + 90 + 720 = 1080 leaves 0. Differences just below 360 are then folded to
        // small negative ones.
        double diff = std::fmod(bearing - azi + 720.0, 360.0);
        if (diff > 180) diff -= 360;
        EXPECT_NEAR(diff, 0.0, 1e-6) << p[0] << ' ' << p[1] << ' ' << p[2] << ' ' << p[3];
        EXPECT_GE(bearing, 0.0);
        EXPECT_LE(bearing, 360.0);
    }
    // There is no fixture here to remove the files.
    fs::remove(in);
    fs::remove(out);
}

TEST(RhumbLine, ParallelsAndTheShortWayRound) {
    double dist, bearing;
    ASSERT_TRUE(RhumbLineDistanceBearing(-41, 170, -41, 10, dist, bearing));
    EXPECT_NEAR(bearing, 270.0, 1e-9);
    // Arc along the parallel: 160 degrees in radians times the parallel's radius, about 13418 km.
    EXPECT_NEAR(dist, 160 * kDeg * std::cos(-41 * kDeg) * 6366707.0195, 1e-3);
    ASSERT_TRUE(RhumbLineDistanceBearing(-41, 10, -41, 170, dist, bearing));
    EXPECT_NEAR(bearing, 90.0, 1e-9);
    // From a pole, a refusal or a distance that is a number will do; only success with a NaN
    // distance fails.
    EXPECT_FALSE(RhumbLineDistanceBearing(90, 0, -41, 10, dist, bearing) && std::isnan(dist));
}

} // namespace
