#include "platform/core/Collate.h"
#include "platform/core/Letters.h"

#include <gtest/gtest.h>

namespace {

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(Collate, OrdersTextsAndFindsEqualOnes) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    for (const Case& c : {
             Case{"", "", 0}, {"abc", "abc", 0}, {"abc", "abd", -1}, {"b", "abc", 1}, {"", "a", -1},
             {"ABC", "ABCD", -1}, {"Z", "\xC9", -1},  // Z before É in every order
             {"\xC9T\xC9", "\xC9T\xC9", 0},
         })
        EXPECT_EQ(Sign(platform::CompareTextLocale(c.a, c.b)), c.want) << c.a << " / " << c.b;
    // A text compares equal only with itself, also beyond 127.
    EXPECT_NE(platform::CompareTextLocale("caf\xE9", "cafe"), 0);
}

TEST(Collate, UpperCaseOfWindows1252) {
    EXPECT_EQ(platform::UpperCaseLetters("abc xyz 123"), "ABC XYZ 123");
    EXPECT_EQ(platform::UpperCaseLetters("caf\xE9 \x9A\x9C\x9E\xFF"), "CAF\xC9 \x8A\x8C\x8E\x9F");
    // Division sign, sharp s and the capitals themselves stay.
    EXPECT_EQ(platform::UpperCaseLetters("\xF7\xDF\xC9"), "\xF7\xDF\xC9");
}

} // namespace
