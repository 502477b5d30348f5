/*
 * Checks the conversions between values and text: numbers, distances, sizes, points, angles,
 * durations, colours and typed map coordinates. The parameterised tests run under both decimal
 * separators, with L() putting the active one into expected texts written with a full stop.
 * Several tests write a value and read it back, because the separator between the two halves of a
 * pair changes with the decimal separator and both directions must agree on it. The coordinate
 * tests pass records whose callbacks supply bounds and conversions, so they need no real map.
 */
#include "foundation/base/QValueText.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base/tests/support/DecimalSeparator.h"
#include "platform/core/Locale.h"

// Every number text is checked under both decimal separators.
class QValueTextLocale : public DecimalSeparatorTest {};
INSTANTIATE_DECIMAL_SEPARATORS(QValueTextLocale);

TEST_P(QValueTextLocale, FloatToStrDigitsRounding) {
    struct Case { int decimals; double value; const char* want; };
    // 2.675 is held in binary slightly below that value, so rounding it straight to two decimals
    // would give 2.67; going through 15 digits first restores 2.675 and gives 2.68. With 0 or -1
    // decimals the value is written as a whole number. 1.5e20 has more than 15 digits before the
    // point, so it turns to exponent form.
    for (const Case& c : {
             Case{2, 2.675, "2.68"},   // shown as people round: 15 digits, then half up
             Case{2, 0.125, "0.13"},
             Case{1, 0.05, "0.1"},
             Case{2, 0.004, "0.00"},
             Case{2, -0.001, "0.00"},  // no negative zero
             Case{3, 9.9996, "10.000"},
             Case{2, -1234.5, "-1234.50"},
             Case{0, 2.5, "2"},        // whole numbers: halves to even
             Case{0, 3.5, "4"},
             Case{-1, -2.5, "-2"},
             Case{2, 1.5e20, "1.50000000000000E+20"},
             Case{0, -2.5e20, "-2.50000000000000E+20"}, // not a clipped integer
         })
        EXPECT_EQ(FloatToStrDigits(c.decimals, ffFixed, 15, c.value), L(c.want)) << c.value;
}

TEST_P(QValueTextLocale, ReadsNumbersWithTheUserSeparatorOnly) {
    double v = 0;
    EXPECT_TRUE(TryStrToFloat(L(" -1.5 "), v));
    EXPECT_DOUBLE_EQ(v, -1.5);
    EXPECT_TRUE(TryStrToFloat("+2e3", v));
    EXPECT_DOUBLE_EQ(v, 2000);
    const std::string otherSeparator = CommaLocale() ? "1.5" : "1,5";
    // Refused are the separator of the other locale, empty text, names of special values, a double
    // sign, hexadecimal, grouped digits and 1e999, which is beyond the range of a double.
    for (const std::string& bad : {otherSeparator, std::string(), std::string("inf"), std::string("nan"),
                                   std::string("+-1"), std::string("0x10"), std::string("1 000"),
                                   std::string("1e999")})
        EXPECT_FALSE(TryStrToFloat(bad, v)) << bad;
    EXPECT_THROW(StrToFloat("abc"), EConvertError);
    int32_t i = 0;
    EXPECT_TRUE(TryStrToInt(" +42 ", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(TryStrToInt("4.2", i));
    // Beyond the 32-bit range, so it is refused instead of wrapping round.
    EXPECT_FALSE(TryStrToInt("99999999999", i));
}

TEST_P(QValueTextLocale, DistanceToStr) {
    struct Case { double value; int unit, system; const char* want; };
    // Unit 0 is metres and 1 is feet; system 0 writes metric and 1 imperial. A value right on a
    // limit keeps the finer form: 10000 m gives 10.000 km, but 15000 m gives 15.00 km. Zero has a
    // short text of its own even for system 2, where 5 gives Unknown type.
    for (const Case& c : {
             Case{0.005, 0, 0, "5.00 mm"}, {0.5, 0, 0, "50.0 cm"}, {12.5, 0, 0, "12.50 m"},
             {1500, 0, 0, "1.500 km"}, {10000, 0, 0, "10.000 km"}, {15000, 0, 0, "15.00 km"},
             {100000, 0, 0, "100.00 km"}, {150000, 0, 0, "150.0 km"}, {-2, 0, 0, "-2.00 m"},
             {10, 1, 0, "3.05 m"},                       // feet shown metric
             {0.5, 1, 1, "6.0 inches"}, {10560, 1, 1, "2.000 miles"}, {1, 0, 1, "3.28 ft"},
             {-0.5, 1, 1, "-6.0 inches"},
             {0, 0, 1, "0 ft"}, {0, 0, 0, "0 m"}, {0, 0, 2, "0 m"}, {5, 0, 2, "Unknown type"},
         })
        EXPECT_EQ(DistanceToStr(c.value, c.unit, c.system), L(c.want)) << c.value;
}

TEST_P(QValueTextLocale, SizeToStr) {
    // Sizes come in megabytes and step by 1000, not 1024: 0.5 becomes 500 KB and 2500 becomes 2.50
    // GB.
    EXPECT_EQ(SizeToStr(0.5, 0, " "), "500 KB");
    EXPECT_EQ(SizeToStr(5, 0, " "), L("5.00 MB"));
    EXPECT_EQ(SizeToStr(2500, 0, " "), L("2.50 GB"));
    EXPECT_EQ(SizeToStr(50, 1, ""), L("50.00MB"));
    // The second argument adds to the two decimals that MB has anyway: 9 is cut to 5, which makes
    // seven, and -3 counts as 0.
    EXPECT_EQ(SizeToStr(5, 9, " "), L("5.0000000 MB")); // extra decimals at most 5
    EXPECT_EQ(SizeToStr(5, -3, " "), L("5.00 MB"));
}

TEST_P(QValueTextLocale, PointsRectsAndPairs) {
    // The comma between the values stays even under a decimal comma, which gives 1,0,-2,0.
    // FloatPairToStr switches to CoordinatePairSeparator instead, and that keeps its text readable
    // by StrToFloatPair.
    EXPECT_EQ(PointToStr({10, -20}, 1, 0.1), L("1.0") + "," + L("-2.0"));
    EXPECT_EQ(RectToStr({1, 2, 3, 4}, 0, true, 1), "1,2,3,4");
    // With the flag false the order is top, left, bottom, right, so left 1 and top 2 come out as
    // 2,1.
    EXPECT_EQ(RectToStr({1, 2, 3, 4}, 0, false, 1), "2,1,4,3");
    EXPECT_EQ(FloatPairToStr(1.5, -2, 1), L("1.5") + CoordinatePairSeparator() + L("-2.0"));

    TQDoublePoint dp;
    // The factor is applied after reading, so 15 and 25 become 150 and 250; blanks around either
    // number are ignored.
    EXPECT_TRUE(StrToFloatPointScaled(" 15 , 25 ", dp, 10));
    EXPECT_EQ(dp, (TQDoublePoint{150, 250}));
    EXPECT_FALSE(StrToFloatPointScaled("15 25", dp, 1));
    EXPECT_FALSE(StrToFloatPointScaled("15,x", dp, 1));
    TPoint p;
    EXPECT_TRUE(StrToPointScaled("5,7", p, 0.5)); // 2.5 and 3.5 to even
    EXPECT_EQ(p, (TPoint{2, 4}));

    TRect r;
    EXPECT_TRUE(StrToRect(" 1,2,3,4 ", r, false, 1));
    EXPECT_EQ(r, (TRect{2, 1, 4, 3})); // Top, Left, Bottom, Right
    EXPECT_TRUE(StrToRect("1,2,3,4", r, true, 10));
    EXPECT_EQ(r, (TRect{10, 20, 30, 40}));
    EXPECT_FALSE(StrToRect("1,2,3", r, true, 1));
    EXPECT_FALSE(StrToRect("1,2,x,4", r, true, 1));
    // The last part is the rest of the text: under a decimal comma "4,5" is a number.
    EXPECT_EQ(StrToRect("1,2,3,4,5", r, true, 1), CommaLocale());

    double a = 0, b = 0;
    EXPECT_TRUE(StrToFloatPair(" 3 , -4 ", a, b));
    EXPECT_DOUBLE_EQ(a, 3);
    EXPECT_DOUBLE_EQ(b, -4);
    EXPECT_FALSE(StrToFloatPair("", a, b));
    EXPECT_FALSE(StrToFloatPair("3", a, b));
    // Pairs with decimals read back under either separator.
    EXPECT_TRUE(StrToFloatPair(FloatPairToStr(1748000.5, -5428000.25, 2), a, b));
    EXPECT_DOUBLE_EQ(a, 1748000.5);
    EXPECT_DOUBLE_EQ(b, -5428000.25);
    // Under a decimal comma the semicolon parts 3.5 from 4.25; under a full stop the same text has
    // to fail.
    EXPECT_EQ(StrToFloatPair(" 3,5 ; 4,25 ", a, b), CommaLocale());
}

TEST_P(QValueTextLocale, AngleToStr) {
    struct Case { double angle; int format, decimals; const char* want; };
    // Format 0 is plain degrees, 1 adds minutes and 2 adds seconds as well; decimals of -1 take 8,
    // 5 or 2 for these formats. For 41.51 the fraction is 0.51 * 60 = 30.6 minutes, which leaves
    // 30 minutes and 0.6 * 60 = 36 seconds.
    for (const Case& c : {
             Case{-41.5, 1, -1, "-41 30.00000"},
             Case{174.5, 2, -1, "174 30 00.00"},
             Case{-41.5, 2, -1, "-41 30 00.00"},  // a whole minute south keeps its minute
             Case{-41.51, 2, -1, "-41 30 36.00"},
             Case{41.51, 2, -1, "41 30 36.00"},
             Case{-0.5, 1, -1, "-0 30.00000"},    // between -1 and 0 the sign stays
             Case{-0.5, 2, -1, "-0 30 00.00"},
             Case{-1e-12, 2, -1, "0 00 00.00"},
             Case{41.0825, 1, 2, "41 04.95"},
             Case{1.999999999, 1, 2, "2 00.00"},  // rounding carries into the degrees
             Case{7.0 + 59.0 / 60 + 59.999 / 3600, 2, 2, "8 00 00.00"},
             Case{7.0 + 5.0 / 60 + 3.25 / 3600, 2, 0, "7 05 03"},
             Case{-41.5, 0, -1, "-41.50000000"},
             Case{12.3456, 0, 2, "12.35"},
         })
        EXPECT_EQ(AngleToStr(c.angle, c.format, c.decimals), L(c.want)) << c.angle << " format " << c.format;
    const std::string sep = CommaLocale() ? ";" : ",";
    EXPECT_EQ(CoordinatePairSeparator(), sep);
    // The last argument set to true leaves out the minus of the southern latitude; false keeps it.
    EXPECT_EQ(LatLongToStr(-41.5, 174.5, 1, true), L("41 30.00000") + sep + L("174 30.00000"));
    EXPECT_EQ(LatLongToStr(-41.5, 174.5, 2, false), L("-41 30 00.00") + sep + L("174 30 00.00"));
}

TEST_P(QValueTextLocale, StrToAngleAndLatLong) {
    EXPECT_NEAR(StrToAngle("-41 30 36"), -41.51, 1e-12);
    EXPECT_NEAR(StrToAngle(" 41 30 36 "), 41.51, 1e-12);
    EXPECT_DOUBLE_EQ(StrToAngle("174 30"), 174.5);
    // The sign has to come from the text: the whole degrees read as an integer would be 0, and the
    // result would be +0.5.
    EXPECT_DOUBLE_EQ(StrToAngle("-0 30"), -0.5); // reads back what AngleToStr writes
    EXPECT_NEAR(StrToAngle(L("-41 30 36.5")), -(41 + 30 / 60.0 + 36.5 / 3600), 1e-12);
    // Degrees must be whole in this form; decimal degrees are read by StrToLatLong with its last
    // flag false.
    EXPECT_THROW(StrToAngle(L("-41.5")), EConvertError);
    EXPECT_THROW(StrToAngle("41 x"), EConvertError);
    EXPECT_THROW(StrToAngle(""), EConvertError);
    // Round trip of the written form.
    EXPECT_NEAR(StrToAngle(AngleToStr(-41.51, 2)), -41.51, 1e-9);
    // Minutes and seconds run from 0 up to, not including, 60.
    const struct {
        const char* text;
        // Tells whether StrToAngle must accept the text; otherwise it must throw EConvertError.
        bool angle;
    } parts[] = {
        {"-43 59 59.99", true}, {"-43 60 00", false}, {"-43 61 00", false}, {"-43 00 60", false},
        {"-43 00 60.5", false}, {"-43 00 00", true},  {"43 59.999", true},  {"43 60", false},
        {"43 -1 00", false},    {"43 00 -0.5", false},
    };
    // A sign belongs to the degrees alone, so minutes of -1 and seconds of -0.5 are refused as
    // well.
    for (const auto& p : parts) {
        if (p.angle)
            EXPECT_NO_THROW(StrToAngle(L(p.text))) << p.text;
        else
            EXPECT_THROW(StrToAngle(L(p.text)), EConvertError) << p.text;
    }

    double lat = 0, lon = 0;
    // The last flag must match the way the text was written: true reads degrees, minutes and
    // seconds, false reads decimal degrees. 174 46 12 is 174 + 46/60 + 12/3600 = 174.77.
    EXPECT_TRUE(StrToLatLong("-41 30 36,174 46 12", lat, lon, true));
    EXPECT_NEAR(lat, -41.51, 1e-12);
    EXPECT_NEAR(lon, 174.77, 1e-12);
    EXPECT_TRUE(StrToLatLong("-41,174", lat, lon, false));
    EXPECT_DOUBLE_EQ(lat, -41);
    EXPECT_FALSE(StrToLatLong("-41.5 174", lat, lon, true));
    EXPECT_FALSE(StrToLatLong("x 1,174 1", lat, lon, true));
    EXPECT_FALSE(StrToLatLong("-41", lat, lon, false));
    EXPECT_TRUE(StrToLatLong(LatLongToStr(-41.51, 174.77, 2, false), lat, lon, true));
    EXPECT_NEAR(lat, -41.51, 1e-9);
    EXPECT_NEAR(lon, 174.77, 1e-9);
    EXPECT_TRUE(StrToLatLong(LatLongToStr(-41.25, 174.5, 0, false), lat, lon, false));
    EXPECT_DOUBLE_EQ(lat, -41.25);
    EXPECT_DOUBLE_EQ(lon, 174.5);
}

TEST(QValueText, DurationToStr) {
    struct Case { double value; int unit, precision; const char* want; };
    // Units 0, 2 and 3 are seconds, hours and days; precision 0 to 3 ends the text after seconds,
    // minutes, hours or days. 90061 is 86400 + 3600 + 60 + 1, one of each part. Zero hours leave
    // just the colon, as in :02:05.
    for (const Case& c : {
             Case{90061, 0, 0, " 1day 01:01:01"}, {90061, 0, 2, " 1day 01"}, {90061, 0, 3, " 1day "},
             {2 * 86400, 0, 0, " 2days :00:00"}, {1, 3, 3, " 1day "}, {3725, 0, 0, "01:02:05"},
             {125, 0, 0, ":02:05"}, {1.5, 2, 1, "01:30"}, {2.5, 0, 0, ":00:02"},
         })
        EXPECT_EQ(DurationToStr(c.value, c.unit, c.precision), c.want) << c.value;
}

TEST(QValueText, BooleansEnumsAndSmallHelpers) {
    EXPECT_EQ(ProjectionToStr(130), "NZTM");
    EXPECT_EQ(ProjectionToStr(5), "EPSG3857");
    EXPECT_EQ(ProjectionToStr(0), "Unknown");
    EXPECT_EQ(ProjectionToStr(6), "Unknown");
    EXPECT_EQ(LatLongFormatToStr(2), "Degrees Minutes Seconds");
    EXPECT_EQ(LatLongFormatToStr(3), "Unknown");
    EXPECT_EQ(BoolToYesNo(true, true), "Y");
    EXPECT_EQ(BoolToYesNo(false, false), "No");
    EXPECT_EQ(BoolToTrueFalse(true), "True");
    EXPECT_EQ(BoolToDigit(false), "0");
    for (const char* t : {"yes", "true", "1", "T", "Y"}) EXPECT_TRUE(TextToBool(t)) << t;
    // Blanks are not trimmed, so the leading one is enough to make the last text false.
    for (const char* t : {"on", "", "0", "no", "false", " yes"}) EXPECT_FALSE(TextToBool(t)) << t;

    EXPECT_EQ(PadLeft("7", 2, '0', false), "07");
    // The last flag allows cutting: true keeps the first three characters, false leaves a longer
    // text whole.
    EXPECT_EQ(PadLeft("12345", 3, ' ', true), "123");
    EXPECT_EQ(PadLeft("12345", 3, ' ', false), "12345");
    EXPECT_TRUE(IsCommentLine("  \t// note"));
    for (const char* t : {"/x", "x//", "   /", ""}) EXPECT_FALSE(IsCommentLine(t)) << t;

    std::vector<std::string> dest{"a"}, src{"b", "c"};
    AppendStrings(&dest, &src);
    // A null list on either side changes nothing.
    AppendStrings(&dest, nullptr);
    AppendStrings(nullptr, &src);
    EXPECT_EQ(dest, (std::vector<std::string>{"a", "b", "c"}));
    // Source and destination are the same vector, so the append must add just the two entries it
    // began with, even though the vector grows meanwhile.
    AppendStrings(&src, &src);
    EXPECT_EQ(src, (std::vector<std::string>{"b", "c", "b", "c"}));
}

TEST(QValueText, ColoursAsText) {
    const TColor red = RGBColor(255, 0, 0);
    EXPECT_EQ(ColorToRGBText(RGBColor(1, 2, 3), ", "), "1, 2, 3");
    // A negative second argument writes no alpha. From 0 up it goes in front as two hex digits, so
    // 128 gives 80 and 0 still gives 00.
    EXPECT_EQ(ColorToHexRGB(red, -1), "FF0000");
    EXPECT_EQ(ColorToHexRGB(red, 128), "80FF0000");
    EXPECT_EQ(ColorToHexBGR(red, -1), "0000FF");
    EXPECT_EQ(ColorToHexBGR(RGBColor(1, 2, 0xAB), 0), "00AB0201");
    EXPECT_EQ(RGBTextToColor("255,0,0", ","), 255);
    // Red sits in the lowest byte, then green, then blue. A colour of three such bytes cannot be
    // negative, which leaves -1 free to mark unreadable text.
    EXPECT_EQ(RGBTextToColor(" 10 , 20 , 30 ", ","), 10 + 20 * 256 + 30 * 65536);
    EXPECT_EQ(RGBTextToColor("a,b,c", ","), -1);
    EXPECT_EQ(RGBTextToColor("1,2", ","), -1);
    EXPECT_EQ(RGBTextToColor("257;0;1", ";"), 1 + 1 * 65536); // low eight bits
    EXPECT_EQ(HexRGBToColor("FF8000"), RGBColor(255, 128, 0));
    // Reading stops after six digits, and lower case is accepted.
    EXPECT_EQ(HexRGBToColor("ff8000ZZ"), RGBColor(255, 128, 0));
    // Bad or short hex text gives 0, the same value as black.
    EXPECT_EQ(HexRGBToColor("GG0000"), 0);
    EXPECT_EQ(HexRGBToColor("FF80"), 0);
}

namespace {

// The bounds are in tenths of the typed unit: a typed 1748000 is compared as 17480000 against
// 10000000 to 21000000. GridToNative is left for the test to set.
TQCoordinateParseRecord GridRecord() {
    TQCoordinateParseRecord r;
    r.Kind = 0;
    r.GetGridBounds = +[](TRect& b) {
        b = TRect{10000000, 62000000, 21000000, 47000000}; // y up
        return true;
    };
    return r;
}

// The degree bounds run from 163 to 180 in longitude and from 32 to 49 in latitude, with south
// counted as positive. The conversion puts longitude in X and latitude in Y as thousandths, so
// 174.5 and 41.5 give 174500 and 41500.
TQCoordinateParseRecord LatLongRecord() {
    TQCoordinateParseRecord r;
    r.Kind = 1;
    r.GetLatLongBounds = +[](TRect& grid, TQDoubleRect& deg, int32_t& width) {
        grid = TRect{15500000, 70000000, 32800000, 51000000};
        deg = TQDoubleRect{163, 32, 180, 49};
        width = 950000;
        return true;
    };
    r.LatLongToNative = +[](double lat, double lon, TPoint& native) {
        native = TPoint{static_cast<int32_t>(lon * 1000), static_cast<int32_t>(lat * 1000)};
        return true;
    };
    return r;
}

} // namespace

TEST(QValueText, ParseCoordinateGrid) {
    TQCoordinateParseRecord rec = GridRecord();
    TPoint p{};
    double lat = 99, lon = 99;
    EXPECT_EQ(ParseCoordinateText("1748000,5428000", rec, false, false, p, lat, lon), kCoordParsed);
    EXPECT_EQ(p, (TPoint{17480000, 54280000}));
    EXPECT_DOUBLE_EQ(lat, 99); // untouched for grids
    EXPECT_EQ(ParseCoordinateText("1748000", rec, false, false, p, lat, lon), kCoordUnreadable);
    // 748000 becomes 7480000 in tenths, below the left bound of 10000000.
    EXPECT_EQ(ParseCoordinateText("748000,5428000", rec, false, false, p, lat, lon), kCoordOutOfBounds);
    EXPECT_EQ(ParseCoordinateText("2100000,6200000", rec, false, false, p, lat, lon), kCoordParsed); // edges

    // Adding one to each coordinate lets the checks tell a converted point from the plain grid
    // point.
    rec.GridToNative = +[](TPoint g, TPoint& n) {
        n = TPoint{g.X + 1, g.Y + 1};
        return true;
    };
    EXPECT_EQ(ParseCoordinateToPoint(p, "1748000,5428000", rec, false, false), kCoordParsed);
    EXPECT_EQ(p, (TPoint{17480001, 54280001}));
    rec.Kind = 2;
    EXPECT_EQ(ParseCoordinateToPoint(p, "1748000,5428000", rec, false, false), kCoordParsed);
    // A callback that reports failure and, below, one that is null both end in kCoordNotConverted.
    rec.GridToNative = +[](TPoint, TPoint&) { return false; };
    EXPECT_EQ(ParseCoordinateToPoint(p, "1748000,5428000", rec, false, false), kCoordNotConverted);
    rec.GridToNative = nullptr;
    EXPECT_EQ(ParseCoordinateToPoint(p, "1748000,5428000", rec, false, false), kCoordNotConverted);
    rec.Kind = 7;
    EXPECT_EQ(ParseCoordinateToPoint(p, "1748000,5428000", rec, false, false), kCoordNotConverted);
}

TEST(QValueText, ParseCoordinateUnderADecimalComma) {
    const char old = platform::DecimalSeparator();
    // There is no fixture here to restore the separator, so the last line does it; a failed EXPECT
    // does not leave the test early, so that line is still reached.
    platform::SetDecimalSeparator(',');
    TQCoordinateParseRecord rec = GridRecord();
    TPoint p{};
    double lat = 0, lon = 0;
    // In tenths, 1748000.25 is 17480002.5, which rounds to the even 17480002.
    EXPECT_EQ(ParseCoordinateText("1748000,25;5428000,5", rec, false, false, p, lat, lon), kCoordParsed);
    EXPECT_EQ(p, (TPoint{17480002, 54280005})); // halves to even
    // Whole numbers may still be parted by a comma while it is also the decimal separator.
    EXPECT_EQ(ParseCoordinateText("1748000,5428000", rec, false, false, p, lat, lon), kCoordParsed);
    EXPECT_EQ(p, (TPoint{17480000, 54280000}));
    rec = LatLongRecord();
    EXPECT_EQ(ParseCoordinateText("41,5;174,25", rec, false, false, p, lat, lon), kCoordParsed);
    EXPECT_DOUBLE_EQ(lat, 41.5);
    EXPECT_DOUBLE_EQ(lon, 174.25);
    platform::SetDecimalSeparator(old);
}

TEST(QValueText, ParseCoordinateLatLong) {
    TQCoordinateParseRecord rec = LatLongRecord();
    TPoint p{};
    double lat = 0, lon = 0;
    // Southern latitudes are bounded without sign: typed with a minus they lie outside.
    EXPECT_EQ(ParseCoordinateText("-41 30 00,174 30 00", rec, true, false, p, lat, lon), kCoordOutOfBounds);
    // The second flag drops the minus, so the latitude becomes 41.5 and lies between 32 and 49.
    EXPECT_EQ(ParseCoordinateText("-41 30 00,174 30 00", rec, true, true, p, lat, lon), kCoordParsed);
    EXPECT_DOUBLE_EQ(lat, 41.5);
    EXPECT_DOUBLE_EQ(lon, 174.5);
    EXPECT_EQ(p, (TPoint{174500, 41500}));
    EXPECT_EQ(ParseCoordinateText("41,174", rec, false, false, p, lat, lon), kCoordParsed);
    EXPECT_EQ(ParseCoordinateText("41,181", rec, false, false, p, lat, lon), kCoordOutOfBounds);
    EXPECT_EQ(ParseCoordinateText("x,174", rec, false, false, p, lat, lon), kCoordUnreadable);
    rec.LatLongToNative = +[](double, double, TPoint&) { return false; };
    EXPECT_EQ(ParseCoordinateText("41,174", rec, false, false, p, lat, lon), kCoordNotConverted);
    rec.LatLongToNative = nullptr;
    EXPECT_EQ(ParseCoordinateText("41,174", rec, false, false, p, lat, lon), kCoordNotConverted);
}
