/*
 * Checks the texts made from enumeration names and colours, then the date and complex-number
 * helpers, against fixed expected results. Captions come from a name's position in a list, with
 * the prefix dropped and the rest split into words. The date cases go through day numbers,
 * encoding and decoding in turn, so bad parts and values past either end must come back as real
 * dates.
 */
#include "foundation/base/QCaptions.h"

#include "foundation/base/QSError.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const TQEnumNames kProjections{"mpUnknown", "mpNZMG", "mpNZTM", "mpZone1", "mpWGS84"};

TEST(QCaptionsTest, EnumerationCaptions)
{
    EXPECT_EQ(EnumValueCaption(kProjections, 0, 2, true), "Unknown");
    EXPECT_EQ(EnumValueCaption(kProjections, 0, 0, false), "mpUnknown");
    EXPECT_EQ(EnumValueCaption(kProjections, 2, 2, true), "NZTM");
    // A digit after a lower-case word starts a new word, so Zone1 becomes "Zone 1", while the
    // capitals and digits of WGS84 below stay together.
    EXPECT_EQ(EnumValueCaption(kProjections, 3, 2, true), "Zone 1");
    EXPECT_EQ(EnumValueCaption(kProjections, 4, 2, true), "WGS84");
    EXPECT_EQ(EnumValueCaption({"moptsLayerDetermined"}, 0, 5, true), "Layer Determined");
    // No prefix length is passed here: the leading lower-case letters, five in this name and two
    // in rtRoute12, are the prefix.
    EXPECT_EQ(EnumNameToCaption({"ppstdShortInteger"}, 0, true), "Short Integer");
    EXPECT_EQ(EnumNameToCaption({"ppstdYesOrNo"}, 0, true), "Yes Or No");
    EXPECT_EQ(EnumNameToCaption({"rtRoute12"}, 0, true), "Route 12");
    EXPECT_EQ(EnumNameToCaption({"rtRoute12"}, 0, false), "rtRoute12");
    TQStringList list{"old"};
    // A range from 3 down to 2 adds nothing, but the old entry must still be cleared.
    FillEnumCaptions(list, kProjections, 3, 2, true, 2);
    EXPECT_TRUE(list.empty());
    FillEnumCaptions(list, kProjections, 1, 2, true, 2);
    EXPECT_EQ(list, (TQStringList{"NZMG", "NZTM"}));
    FillEnumNames(list, {"ppstdYesOrNo"}, 0, 0);
    EXPECT_EQ(list, TQStringList{"Yes Or No"});
}

TEST(QCaptionsTest, FixedListsAndColours)
{
    EXPECT_EQ(CompareOpCaption(9), ">=");
    EXPECT_EQ(CompareOpCaption(1), "not =");
    EXPECT_EQ(PenStyleCaption(9), "Solid");
    EXPECT_EQ(BrushStyleCaption(5), "Backwards Diagonal");
    EXPECT_EQ(DateReferenceCaption(-1), "Specified Date");
    TQStringList list;
    FillBevelCaptions(list);
    EXPECT_EQ(list, (TQStringList{"None", "Lowered", "Raised", "Space"}));
    FillAlignmentCaptions(list);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(ColorToIdent(192 | 192 << 8 | 192 << 16), "Light Gray");
    // Red is the low byte of a TColor, so 0x0000FF is red and not blue.
    EXPECT_EQ(ColorToIdent(0x0000FF), "Red");
    EXPECT_EQ(ColorToIdent(1 | 2 << 8 | 3 << 16), "");
}

TEST(QCaptionsTest, DatesAndComplexNumbers)
{
    int y, m, d;
    // Year 1850 rises to 1900, but month 13 becomes January, not December; day 31 then fits.
    DecodeDate(EncodeDateClamped(1850, 13, 31), y, m, d);
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{1900, 1, 31}));
    DecodeDate(EncodeDateClamped(2001, 2, 30), y, m, d);
    EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{2001, 2, 28}));
    DecodeDate(EncodeDateClamped(2000, 2, 30), y, m, d);
    EXPECT_EQ(d, 29);
    // The ends of the years 1 to 9999, and numbers from a damaged file.
    const struct { double date; std::vector<int> ymd; } ends[] = {
        {-693593.0, {1, 1, 1}},       {2958465.99, {9999, 12, 31}}, {-693593.5, {1, 1, 1}},
        {2958466.0, {9999, 12, 31}},  {1.6e114, {9999, 12, 31}},    {std::nan(""), {1899, 12, 30}},
        {-HUGE_VAL, {1, 1, 1}},
    };
    for (const auto& e : ends) {
        DecodeDate(e.date, y, m, d);
        EXPECT_EQ((std::vector<int>{y, m, d}), e.ymd) << e.date;
    }
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0);
    // Day 0 is 30 December 1899, so 1 January 1900 is day 2.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2);
    EXPECT_EQ(GetYearOfDate(45000.75), 2023);
    EXPECT_EQ(GetDayOfDate(45000.75), 15);
    TQComplex r;
    ComplexMul({1, 2}, {3, 4}, r);
    EXPECT_EQ(r.Re, -5);
    EXPECT_EQ(r.Im, 10);
    // Divides the product above by its second factor, which must give back 1+2i.
    ComplexDiv({-5, 10}, {3, 4}, r);
    EXPECT_NEAR(r.Re, 1, 1e-12);
    EXPECT_NEAR(r.Im, 2, 1e-12);
    EXPECT_THROW(ComplexDiv({1, 1}, {0, 0}, r), EQSError);
    ComplexAdd({1, 2}, {3, 4}, r);
    EXPECT_EQ(r.Re, 4);
    ComplexScale({1, 2}, 2, r);
    EXPECT_EQ(r.Im, 4);
}

} // namespace
