/*
 * Checks the string and buffer helpers: character filters, three ways of splitting delimited text,
 * quoting that reads back unchanged, and search and replace on raw bytes. The splitters differ in
 * how they treat quotes, blanks and a trailing separator, and the tables record those differences.
 * Lists are reused between calls, so a splitter must replace the old contents and not append to
 * them.
 */
#include "foundation/base/QStrUtils.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The pointer borrows the string's storage, so the string must outlive the call and stay
// unmodified.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t Len(const std::string& s) { return static_cast<int32_t>(s.size()); }

TEST(QStrUtilsFilters, KeepWhatEachFilterAllows)
{
    // The minus survives only ahead of the digits, and only the first separator is kept. Passing
    // true drops the separator as well.
    EXPECT_EQ(FilterNumberChars("-12.5.3-x", false, '.'), "-12.53");
    EXPECT_EQ(FilterNumberChars("-12.5.3-x", true, '.'), "-1253");
    EXPECT_EQ(FilterNumberChars("a-1", false, '.'), "-1");
    EXPECT_EQ(FilterNumberChars("1,5", false, ','), "1,5");
    EXPECT_EQ(MakeIdentifier("12_ab-c3"), "abc3");
    EXPECT_EQ(StripFileNameChars("a*b/c:d<e>f?g\\h|i\"j"), "abcdefghi\"j");
    // Unlike StripFileNameChars, this one also removes the double quote, control characters and
    // bytes above ASCII.
    EXPECT_EQ(MakeValidFileName("a\"b\x01\xE9:c"), "abc");
    EXPECT_EQ(KeepAlphaNumeric("a b-1", true), "a b1");
    EXPECT_EQ(KeepAlphaNumeric("a b-1", false), "ab1");
    EXPECT_EQ(KeepLetters("a1_B"), "aB");
    EXPECT_EQ(KeepPrintable("a\x01\xE9", true), "a");
    EXPECT_EQ(KeepPrintable("a\x01\xE9", false), "a\xE9");
    EXPECT_EQ(RemoveChar("a-b-c", '-'), "abc");
    EXPECT_EQ(TrimLeadingChar("000120", '0'), "120");
    std::string number, rest;
    SplitLeadingNumber("12ab", number, rest);
    EXPECT_EQ(number, "12");
    EXPECT_EQ(rest, "ab");
    SplitLeadingNumber("ab", number, rest);
    EXPECT_EQ(number, "");
    EXPECT_EQ(rest, "ab");
    SplitLeadingNumber("42", number, rest);
    EXPECT_EQ(number, "42");
    EXPECT_EQ(rest, "");
    EXPECT_EQ(ProperCase("NEW zealand map"), "New Zealand Map");
    // Matching runs from the left without overlap: the first two letters become b and the last a
    // remains.
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    // An empty search text leaves the input alone, as it would otherwise match at each position.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

struct SplitCase {
    const char* text;
    bool noQuotedValues;
    TQStringList expected;
};

TEST(QStrUtilsSplit, SplitTextKeepsLeadingBlanksAndTrimsTheLastField)
{
    TQStringList list;
    // A trailing separator opens one more, empty field; SplitQuotedText below does not add it.
    SplitText("a,b,", list, ',');
    EXPECT_EQ(list, (TQStringList{"a", "b", ""}));
    SplitText("a, b  ", list, ',');
    EXPECT_EQ(list, (TQStringList{"a", " b"}));
    SplitText(",", list, ',');
    EXPECT_EQ(list, (TQStringList{"", ""}));
    SplitText("", list, ',');
    EXPECT_TRUE(list.empty());
}

TEST(QStrUtilsSplit, SplitQuotedTextHonoursQuotesAndQuotedValues)
{
    // A quoted value after k= protects its comma unless noQuotedValues is set. An opening quote
    // that is not closed counts as ordinary text up to the end, and text between a closing quote
    // and the next separator is dropped.
    const SplitCase cases[] = {
        {"\"x,y\",z", false, {"x,y", "z"}},
        {"k=\"1,2\",m", false, {"k=\"1,2\"", "m"}},
        {"k=\"1,2\",m", true, {"k=\"1", "2\"", "m"}},
        {"a,b,", false, {"a", "b"}},
        {",a", false, {"", "a"}},
        {"\"open, end  ", false, {"\"open, end"}},
        {"\"q\"junk,z", false, {"q", "z"}},
    };
    for (const auto& c : cases) {
        TQStringList list;
        SplitQuotedText(c.text, list, ',', c.noQuotedValues);
        EXPECT_EQ(list, c.expected) << c.text;
    }
}

TEST(QStrUtilsSplit, ParseDelimitedTextFollowsTheCommaTextRule)
{
    TQStringList list;
    ParseDelimitedText("a,,b", list, false);
    // The empty field between two commas comes back as a single blank, while the one after a final
    // comma stays empty.
    EXPECT_EQ(list, (TQStringList{"a", " ", "b"}));
    ParseDelimitedText("  a   b \"c d\" ", list, true);
    EXPECT_EQ(list, (TQStringList{"a", "b", "c d"}));
    ParseDelimitedText("a, b", list, false);
    EXPECT_EQ(list, (TQStringList{"a", "b"}));
    SetCommaText("a,", list);
    EXPECT_EQ(list, (TQStringList{"a", ""}));
}

TEST(QStrUtilsSplit, QuotedCommaTextReadsBackThroughCommaText)
{
    const TQStringList items{"plain", "with \"quote\"", "a,b", ""};
    std::string text;
    QuotedCommaText(items, text);
    // Inner quotes are doubled, and even the empty item gets its quotes, so a list holding one
    // empty item differs from an empty list.
    EXPECT_EQ(text, "\"plain\",\"with \"\"quote\"\"\",\"a,b\",\"\"");
    TQStringList back;
    SetCommaText(text, back);
    EXPECT_EQ(back, items);
    QuotedCommaText({}, text);
    EXPECT_EQ(text, "");
}

TEST(QStrUtilsBuffer, BufferToLinesSplitsAtLineFeedsOnly)
{
    const std::string data = "a\r\nb\n\rc";
    TQStringList list{"old"};
    // The length 100 exceeds the data and is cut to it. A carriage return is removed only in front
    // of a line feed, so the one after it stays with c.
    BufferToLines(Bytes(data), Len(data), 0, 100, list, false, true);
    EXPECT_EQ(list, (TQStringList{"a", "b", "\rc"}));
    const std::string blanks = "a\n  \nb\n  ";
    BufferToLines(Bytes(blanks), Len(blanks), 0, Len(blanks), list, true, true);
    // The blank line in the middle is skipped, but the unterminated one at the end is kept.
    EXPECT_EQ(list, (TQStringList{"a", "b", "  "}));
    BufferToLines(Bytes(blanks), Len(blanks), 2, 3, list, false, true);
    EXPECT_EQ(list, (TQStringList{"  "}));
    BufferToLines(Bytes(blanks), Len(blanks), 99, 3, list, false, true);
    EXPECT_TRUE(list.empty());
}

TEST(QStrUtilsBuffer, FindAndCountMatchWithoutOverlapAndFindRepeatedPrefixes)
{
    const std::string abxab = "abxab", aaaa = "aaaa", aaab = "aaab", mixed = "xABab";
    EXPECT_EQ(CountInBuffer(Bytes(abxab), Len(abxab), "ab", true), 2);
    EXPECT_EQ(CountInBuffer(Bytes(aaaa), Len(aaaa), "aa", true), 2);
    // The match starts inside a failed attempt at 0, so the search has to step back and not resume
    // after the mismatch.
    EXPECT_EQ(FindInBuffer(Bytes(aaab), Len(aaab), "aab", 0, 1, true), 1);
    // The fifth argument picks which match to return, counting from 1; the result is an offset
    // from the buffer's start, also when the search begins later.
    EXPECT_EQ(FindInBuffer(Bytes(abxab), Len(abxab), "ab", 0, 2, true), 3);
    EXPECT_EQ(FindInBuffer(Bytes(abxab), Len(abxab), "ab", 1, 1, true), 3);
    EXPECT_EQ(FindInBuffer(Bytes(mixed), Len(mixed), "ab", 0, 1, true), 3);
    EXPECT_EQ(FindInBuffer(Bytes(mixed), Len(mixed), "ab", 0, 1, false), 1);
    EXPECT_EQ(FindInBuffer(Bytes(abxab), Len(abxab), "ab", 0, 0, true), -1);
    EXPECT_EQ(FindInBuffer(Bytes(abxab), Len(abxab), "ab", 5, 1, true), -1);
    EXPECT_EQ(FindInBuffer(Bytes(abxab), Len(abxab), "", 0, 1, true), -1);
    EXPECT_EQ(FindInBuffer(nullptr, 5, "ab", 0, 1, true), -1);
    EXPECT_EQ(FindInBuffer(Bytes(abxab), Len(abxab), "abxabx", 0, 1, true), -1);
}

TEST(QStrUtilsBuffer, ReplaceInBufferReplacesUpToMaxCount)
{
    const std::string src = "abcab";
    struct Row {
        int32_t maxCount;
        const char* expected;
        int32_t replaced;
    } rows[] = {{-1, "xyzcxyz", 2}, {1, "xyzcab", 1}, {0, "abcab", 0}};
    for (const auto& r : rows) {
        // The caller provides room for the result, which can outgrow the source: two replacements
        // turn 5 bytes into 7. A maxCount of -1 replaces all matches, and 0 only copies.
        std::string dest(std::strlen(r.expected), '\0');
        EXPECT_EQ(ReplaceInBuffer(Bytes(src), Len(src), reinterpret_cast<uint8_t*>(dest.data()),
                                  r.maxCount, true, "xyz", "ab"),
                  r.replaced);
        EXPECT_EQ(dest, r.expected);
    }
    uint8_t buf[4];
    // The returned count covers the characters alone, without a terminator.
    EXPECT_EQ(CopyStrToBuffer(buf, "abc"), 3);
    EXPECT_EQ(std::memcmp(buf, "abc", 3), 0);
    EXPECT_EQ(CopyStrToBuffer(buf, ""), 0);
}

} // namespace
