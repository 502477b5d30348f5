#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"

#include "platform/core/Letters.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>

#include "platform/core/tests/support/CpuClock.h"

namespace {

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(all)), all);
    // The undefined byte 0x81 before 1252 letters that are no held letter.
    for (const char* text : {"caf\xE9 \x81\xC3\xA9", "\x81\xC4", "\x81\xC4\x7F", "\x81\x81\xE9"})
        EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(text)), text) << text;
}

// Texts full of lone U+0081 before bytes that would read as a held letter
// (each mark takes its long form): a conversion's time follows the text's
// size, so a megabyte takes a blink, not a minute.
TEST(CodePage, LoneMarksConvertInTimeThatFollowsTheSize) {
    using Clock = std::chrono::steady_clock;
    // This thread's processor time: other work on the machine slows neither run.
    const auto now = testsupport::ThreadClockNow;
    std::string utf8;
    while (utf8.size() < (1u << 20)) utf8 += "\u0081\u00C4\u20AC";  // U+0081 "Ä€"
    std::string cased;
    while (cased.size() < 640u * 1024) cased += "\x81\xE4\x80x";  // "ä" upper-cased is 0xC4
    // The same work on texts of the same size with no lone mark, timed in the
    // same run: a slow machine slows both alike.
    std::string plain, plainCased;
    while (plain.size() < utf8.size()) plain += "\u00E9\u00C4\u20AC";
    while (plainCased.size() < cased.size()) plainCased += "\xE9\xE4\x80x";
    auto start = now();
    platform::Utf8ToCp1252(plain);
    platform::UpperCaseLetters(plainCased);
    const auto baseline = now() - start;
    start = now();
    const std::string held = platform::Utf8ToCp1252(utf8);
    const std::string upper = platform::UpperCaseLetters(cased);
    const auto took = now() - start;
    EXPECT_LT(took, std::max<Clock::duration>(std::chrono::seconds(1), 5 * baseline));
    // And the marks are kept right: every one comes back as U+0081.
    EXPECT_EQ(platform::Cp1252ToUtf8(held), utf8);
    EXPECT_EQ(platform::LetterCount(upper), platform::LetterCount(cased));
    EXPECT_EQ(platform::Cp1252ToUtf8(upper.substr(0, 6)), "\u0081\u00C4\u20ACX");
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

// Names as users write them, a letter outside every European code page and
// one past the basic plane: each comes back whole from the 8-bit text.
const char* const kForeignNames[] = {
    "Whang\u0101rei", "\u014Ctaki", "T\u0101maki Makaurau", "M\u0101ngere Bridge",
    "\u0100\u0112\u012A\u014C\u016A \u0101\u0113\u012B\u014D\u016B", "\u65E5\u672C", "clef \U0001D11E",
    "caf\u00E9 \u20AC \u0101", "\u0081\u00C4\u0081",  // U+0081 before text that looks like a held letter
};

TEST(CodePage, LettersBeyond1252RoundTripAndStayOutOfTheWay) {
    for (const char* name : kForeignNames) {
        const std::string held = platform::Utf8ToCp1252(name);
        EXPECT_EQ(platform::Cp1252ToUtf8(held), name);
        EXPECT_EQ(held.find('?'), std::string::npos) << name;
        // Never a byte that formats split on: no NUL, control or ASCII punctuation
        // beyond what the name itself has.
        for (char c : held)
            if (static_cast<unsigned char>(c) < 0x80) EXPECT_NE(std::string(name).find(c), std::string::npos) << name;
        EXPECT_EQ(platform::Utf8ToCp1252(platform::Cp1252ToUtf8(held)), held) << name;
    }
    // The 1252 part keeps its bytes around a held letter.
    EXPECT_EQ(platform::Utf8ToCp1252("caf\u00E9 \u0101"), "caf\xE9 \x81\xC4\x81");
}

TEST(CodePage, OlderTextsWithAnUndefinedByteReadAsBefore) {
    // 0x81 that holds no letter beyond 1252 stays U+0081, also at the end.
    struct Row {
        std::string cp1252, utf8;
    } rows[] = {
        {"\x81", "\xC2\x81"},
        {"a\x81" "b", "a\xC2\x81" "b"},
        {"\x81\xC3\xA9", "\xC2\x81\xC3\x83\xC2\xA9"},  // é is a 1252 letter: no held form
        {"\x81\xC4", "\xC2\x81\xC3\x84"},                  // cut short
        {"\x81\x81", "\xC2\x81\xC2\x81"},
    };
    for (const auto& r : rows) EXPECT_EQ(platform::Cp1252ToUtf8(r.cp1252), r.utf8);
}

TEST(CodePage, MalformedUtf8BecomesQuestionMarks) {
    struct Row {
        const char* utf8;
        const char* cp1252;
    } rows[] = {
        {"a\xC3", "a?"},                 // truncated
        {"\xC3(x", "?(x"},               // bad continuation
        {"\xFF", "?"},
        {"\xC0\x80", "??"},              // overlong NUL never becomes a NUL
        {"\xE0\x81\x81", "???"},          // overlong
        {"\xED\xA0\x80", "???"},          // surrogate
        {"\xF4\x90\x80\x80", "????"},     // past U+10FFFF
    };
    for (const Row& r : rows) EXPECT_EQ(platform::Utf8ToCp1252(r.utf8), r.cp1252) << r.cp1252;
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
