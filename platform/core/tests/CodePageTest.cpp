#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"

#include <gtest/gtest.h>

namespace {

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all)), all);
}

TEST(CodePage, KnownCharacters) {
    struct Row {
        std::string cp1252, utf8;
    } rows[] = {
        {"\x80", "\xE2\x82\xAC"},          // euro sign
        {"\xB0", "\xC2\xB0"},              // degree sign
        {"\xB2\xB3", "\xC2\xB2\xC2\xB3"},  // squared, cubed
        {"M\xE4ori", "M\xC3\xA4ori"},
        {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(platform::Cp1252ToUtf8(r.cp1252), r.utf8);
        EXPECT_EQ(platform::Utf8ToCp1252(r.utf8), r.cp1252);
    }
}

TEST(CodePage, UnmappableAndMalformedBecomeQuestionMarks) {
    EXPECT_EQ(platform::Utf8ToCp1252("\xE6\x97\xA5"), "?");      // CJK
    EXPECT_EQ(platform::Utf8ToCp1252("a\xC3"), "a?");             // truncated
    EXPECT_EQ(platform::Utf8ToCp1252("\xC3(x"), "?(x");           // bad continuation
    EXPECT_EQ(platform::Utf8ToCp1252("\xFF"), "?");
}

TEST(Locale, DecimalSeparatorCanBeSet) {
    const char old = platform::DecimalSeparator();
    platform::SetDecimalSeparator(',');
    EXPECT_EQ(platform::DecimalSeparator(), ',');
    platform::SetDecimalSeparator(old);
}

TEST(Locale, DateOrderOfShortDateFormats) {
    using platform::DateOrder;
    struct Row {
        const char* format;
        DateOrder order;
    };
    for (const Row& r : {Row{"%d/%m/%y", DateOrder::DayMonthYear}, {"%d.%m.%Y", DateOrder::DayMonthYear},
                         {"%e/%m/%Y", DateOrder::DayMonthYear}, {"%m/%d/%y", DateOrder::MonthDayYear},
                         {"%D", DateOrder::MonthDayYear}, {"%Y-%m-%d", DateOrder::YearMonthDay},
                         {"%F", DateOrder::YearMonthDay}, {"%Ey%m%d", DateOrder::YearMonthDay},
                         {"%-m/%-d/%Y", DateOrder::MonthDayYear}, {"", DateOrder::DayMonthYear},
                         {"%", DateOrder::DayMonthYear}})
        EXPECT_EQ(platform::DateOrderOfFormat(r.format), r.order) << r.format;
}

} // namespace
