/*
 * Checks how measured values are converted to the chosen display unit, written as text and given
 * an abbreviation. Tests change units through SetDisplayUnit, so the parameterised suite resets
 * them around each test and the plain conversion test does so itself. The text tests run once per
 * decimal separator; conversions and abbreviations do not depend on it and run once.
 */
#include "foundation/base/QUnits.h"

#include <gtest/gtest.h>

#include "foundation/base/tests/support/DecimalSeparator.h"

namespace {

// Display units are process-wide: every test starts from the defaults.
class QUnits : public DecimalSeparatorTest {
protected:
    void SetUp() override {
        DecimalSeparatorTest::SetUp();
        ResetDisplayUnits();
    }
    // Undone in the reverse order of SetUp: units first, then the separator.
    void TearDown() override {
        ResetDisplayUnits();
        DecimalSeparatorTest::TearDown();
    }
};

} // namespace

INSTANTIATE_DECIMAL_SEPARATORS(QUnits);

TEST_P(QUnits, DistanceTexts) {
    EXPECT_EQ(MeasureToStr(1, 1, false, 1.5), L("1.500"));
    SetDisplayUnit(msDistanceKm, 0);
    EXPECT_EQ(MeasureToStr(1, 1, false, 1.5), L("1500.0"));
    SetDisplayUnit(msDistanceKm, 3);
    EXPECT_EQ(MeasureToStr(1, 1, false, 1.5), L("4921.3"));
    // The true flag drops the decimals: 1.5 km is 4921.26 ft, shown as 4921 instead of 4921.3.
    EXPECT_EQ(MeasureToStr(1, 1, true, 1.5), "4921");
    SetDisplayUnit(msDistanceKm, 2);
    EXPECT_EQ(MeasureToStr(1, 0, false, 10), L("6.21"));
    // Kind 2 is in metres and reads its own setting (metres by default).
    EXPECT_EQ(MeasureToStr(2, 1, false, 1234.56), L("1234.6"));
    SetDisplayUnit(msDistanceM, 1);
    EXPECT_EQ(MeasureToStr(2, 1, false, 1234.56), L("1.235"));
}

TEST_P(QUnits, AreaTexts) {
    EXPECT_EQ(MeasureToStr(3, 1, false, 25000), L("2.500"));
    SetDisplayUnit(msArea, 3);
    EXPECT_EQ(MeasureToStr(3, 1, false, 25000), L("6.178"));
    SetDisplayUnit(msArea, 1);
    EXPECT_EQ(MeasureToStr(3, 0, false, 2500000), L("2.500"));
    // A setting outside the known area units gives an empty text, as do kinds 15 and 99.
    SetDisplayUnit(msArea, 9);
    EXPECT_EQ(MeasureToStr(3, 1, false, 25000), "");
    EXPECT_EQ(MeasureToStr(15, 1, false, 25000), "");
    EXPECT_EQ(MeasureToStr(99, 1, false, 25000), "");
}

TEST(QUnitsConvert, EveryKindFromItsBase) {
    ResetDisplayUnits();
    struct Case { int kind; double value, want; };
    // These hold under the default units. Kind 16 runs the other way, from hectares to square
    // metres, and 128 + 1 gives the same as kind 1.
    for (const Case& c : {
             Case{0, 7.5, 7.5}, {1, 2, 2}, {2, 2500, 2500}, {3, 25000, 2.5}, {4, 100, 100},
             {5, 250, 2.5}, {6, 25, 2.5}, {7, 25, 25}, {8, 2500, 2.5}, {9, 3, 3},
             {10, 30000, 30000}, {11, 2, 2}, {12, 20000, 20000}, {13, 20000, 20000}, {14, 8, 8},
             {15, 8, 0}, {16, 2, 20000}, {17, 2, 2}, {18, 1, 57.295779513082320877},
             {19, 3, 3}, {20, 3, 3}, {21, 4, 4}, {22, 4, 0}, {128 + 1, 2, 2},
         })
        EXPECT_NEAR(ConvertMeasure(c.kind, c.value), c.want, 1e-9) << "kind " << c.kind;
    SetDisplayUnit(msMass, 1);
    SetDisplayUnit(msLength, 2);
    // Mass per length scales by both settings: 10 kg per metre is 22.046 lb per 3.2808 ft, about
    // 6.72.
    EXPECT_NEAR(ConvertMeasure(20, 10), 22.046 / 3.2808398950131233596, 1e-12);
    SetDisplayUnit(msArea, 3);
    EXPECT_NEAR(ConvertMeasure(16, 1), 1 / 0.00024710439303894965, 1e-6);
    EXPECT_NEAR(ConvertMeasure(13, 1), 1 / 2.47104393, 1e-12);
    SetDisplayUnit(msDistanceKm, 7);
    // An unknown unit converts to 0.
    EXPECT_EQ(ConvertMeasure(1, 5), 0);
    SetDisplayUnit(msDistanceKm, 4);
    EXPECT_NEAR(ConvertMeasure(1, 1.852), 1.0, 1e-6);
    ResetDisplayUnits();
    EXPECT_EQ(DisplayUnit(msDistanceKm), 1);
}

TEST(QUnitsAbbrev, ExactTexts) {
    EXPECT_EQ(MeasureUnitAbbrev(1, 2), " miles");
    // The superscript is a single Latin-1 byte, not UTF-8.
    EXPECT_EQ(MeasureUnitAbbrev(3, 0), "m\xB2");
    EXPECT_EQ(MeasureUnitAbbrev(9, 2), "ft\xB2");
    EXPECT_EQ(MeasureUnitAbbrev(11, 0), "m\xB3");
    EXPECT_EQ(MeasureUnitAbbrev(19, 4), " tons (US/short)");
    EXPECT_EQ(MeasureUnitAbbrev(18, 1), " Degrees");
    EXPECT_EQ(MeasureUnitAbbrev(21, 1), "Lbft");
    EXPECT_EQ(MeasureUnitAbbrev(0, 3), "");
    for (int kind : {10, 12, 13, 15, 16, 17, 20, 22}) EXPECT_EQ(MeasureUnitAbbrev(kind, 0), "Err") << kind;
    EXPECT_EQ(MeasureUnitAbbrev(1, 5), "Err");
    EXPECT_EQ(MeasureUnitAbbrev(4, -1), "Err");
}
