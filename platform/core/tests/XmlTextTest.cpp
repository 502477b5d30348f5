#include "platform/core/XmlText.h"

#include <gtest/gtest.h>

namespace {

// Both ends of each range XML 1.0 allows, and what lies just outside it.
TEST(XmlText, OnlyCharactersXml10CanHoldGoThrough) {
    const struct {
        std::string utf8, expected;
    } rows[] = {
        {"\t\n\r \x7F~", "\t\n\r \x7F~"},
        {std::string("a\0b", 3) + "\x01\x08\x0B\x0C\x0E\x1F" + "c", "a?b??????c"},
        {"\xC2\x80\xC2\x9F\xC3\xA9", "\xC2\x80\xC2\x9F\xC3\xA9"},       // C1 controls are allowed
        {"\xED\x9F\xBF|\xEE\x80\x80", "\xED\x9F\xBF|\xEE\x80\x80"},     // U+D7FF, U+E000
        {"\xED\xA0\x80|\xED\xBF\xBF", "?|?"},                           // surrogates, spelled out
        {"\xEF\xBF\xBD|\xEF\xBF\xBE|\xEF\xBF\xBF", "\xEF\xBF\xBD|?|?"}, // U+FFFD stays
        {"\xEF\xB7\x90", "\xEF\xB7\x90"}, // U+FDD0: a non-character XML allows
        {"\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF", "\xF0\x90\x80\x80|\xF4\x8F\xBF\xBF"},
        {"\xF4\x90\x80\x80", "?"},               // past U+10FFFF
        {"\xC0\xAF|\xE0\x80\xAF", "?|?"},        // overlong
        {"\x80|\xC3|\xE2\x82|\xFF", "?|?|??|?"}, // broken sequences, byte by byte
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(platform::XmlCharsOnly(r.utf8, "?"), r.expected) << r.utf8;
    EXPECT_EQ(platform::XmlCharsOnly("a\x01\xEF\xBF\xBE"
                                     "b",
                                     ""),
              "ab");
    EXPECT_EQ(platform::XmlCharsOnly("a\x01"
                                     "b",
                                     "&#xFFFD;"),
              "a&#xFFFD;b");
}

// The program's form: 1252 bytes and held letters, U+FFFE among them.
TEST(XmlText, TheProgramsTextsComeOutAsXmlUtf8) {
    EXPECT_EQ(platform::Cp1252ToXmlUtf8("Caf\xE9 \x80 \x81\xC4\x81", "?"),
              "Caf\xC3\xA9 \xE2\x82\xAC \xC4\x81");
    EXPECT_EQ(platform::Cp1252ToXmlUtf8("a\x81\xEF\xBF\xBE"
                                        "b\x81\xEF\xBF\xBF"
                                        "c\x02",
                                        " "),
              "a b c ");
    EXPECT_EQ(platform::Cp1252ToXmlUtf8("\x81\xEF\xBF\xBD", "?"), "\xEF\xBF\xBD");
    EXPECT_TRUE(platform::IsXmlChar(0x10FFFF));
    EXPECT_FALSE(platform::IsXmlChar(0xDC00));
}

} // namespace
