#include "platform/core/CodePage.h"
#include "platform/core/Collate.h"
#include "platform/core/Letters.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <vector>

namespace {

std::string H(const char* utf8) { return platform::Utf8ToCp1252(utf8); }

// Counting and cutting skip from mark to mark: on texts of held letters,
// lone marks (at the end too) and plain bytes they agree with a walk of
// every letter's size, at every letter.
TEST(Letters, CountsAndOffsetsAgreeWithAWalkOfEveryLetter) {
    const std::string parts[] = {H("\u0101"), H("\u014C"), "\x81", "a", " ", H("\u65E5"), "\xC4", H("\U0001D11E"),
                                 H("Whang\u0101rei ")};
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const int pieces = int(random() % 40);
        for (int i = 0; i < pieces; ++i) text += parts[random() % std::size(parts)];
        std::vector<size_t> starts;
        for (size_t i = 0; i < text.size(); i += platform::LetterSize(text, i)) starts.push_back(i);
        ASSERT_EQ(platform::LetterCount(text), starts.size()) << round;
        for (size_t k = 0; k <= starts.size() + 2; ++k)
            ASSERT_EQ(platform::LetterOffset(text, k), k < starts.size() ? starts[k] : text.size()) << round << " " << k;
    }
}

TEST(Letters, ALetterBeyond1252IsOneLetterToCountAndCut) {
    struct Row {
        const char* utf8;
        size_t letters;
    } rows[] = {
        {"", 0}, {"Otaki", 5}, {"\u014Ctaki", 5}, {"Whang\u0101rei", 9}, {"T\u0101maki Makaurau", 15},
        {"\u65E5\u672C", 2}, {"\U0001D11E", 1}, {"caf\u00E9", 4}, {"\x81", 1},
    };
    for (const Row& r : rows) {
        const std::string held = H(r.utf8);
        EXPECT_EQ(platform::LetterCount(held), r.letters) << r.utf8;
        // Every cut ends on a letter's edge and reads back without a stray byte.
        for (size_t width = 0; width <= held.size() + 1; ++width) {
            const std::string cut(platform::CutToBytes(held, width));
            EXPECT_LE(cut.size(), width);
            EXPECT_EQ(held.compare(0, cut.size(), cut), 0);
            EXPECT_EQ(platform::Cp1252ToUtf8(cut).find("\xC2\x81"), std::string::npos) << r.utf8 << " at " << width;
        }
    }
    const std::string otaki = H("\u014Ctaki");
    EXPECT_EQ(platform::LetterOffset(otaki, 1), 3u);  // mark + two UTF-8 bytes
    EXPECT_EQ(platform::LetterOffset(otaki, 9), otaki.size());
    EXPECT_EQ(std::string(platform::CutToBytes(otaki, 2)), "");
    EXPECT_EQ(std::string(platform::CutToBytes(otaki, 4)), H("\u014Ct"));
    size_t size = 0;
    EXPECT_EQ(platform::LetterAt(otaki, 0, &size), U'\u014C');
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(platform::LetterAt(otaki, 3, &size), U't');
}

TEST(Letters, CaseAndMacronFolding) {
    struct Row {
        const char* text;
        const char* upper;
        const char* lower;
        const char* folded;
    } rows[] = {
        {"t\u0101maki", "T\u0100MAKI", "t\u0101maki", "tamaki"},
        {"\u014Ctaki", "\u014CTAKI", "\u014Dtaki", "Otaki"},
        {"M\u0101ngere Bridge", "M\u0100NGERE BRIDGE", "m\u0101ngere bridge", "Mangere Bridge"},
        {"\u0101\u0113\u012B\u014D\u016B", "\u0100\u0112\u012A\u014C\u016A", "\u0101\u0113\u012B\u014D\u016B", "aeiou"},
        {"caf\u00E9 \u0161", "CAF\u00C9 \u0160", "caf\u00E9 \u0161", "caf\u00E9 \u0161"},
        {"\u03B1\u03B2 \u65E5", "\u0391\u0392 \u65E5", "\u03B1\u03B2 \u65E5", "\u03B1\u03B2 \u65E5"},
        // Decomposed: a vowel and a combining macron fold as the precomposed vowel.
        {"Whanga\u0304rei", "WHANGA\u0304REI", "whanga\u0304rei", "Whangarei"},
        {"O\u0304taki", "O\u0304TAKI", "o\u0304taki", "Otaki"},
        {"\u0101\u0304 e\u0304 I\u0304 u\u0304", "\u0100\u0304 E\u0304 I\u0304 U\u0304", "\u0101\u0304 e\u0304 i\u0304 u\u0304", "a e I u"},
        // Only after a vowel: elsewhere the mark stays.
        {"x\u0304 \u0304\u00E9\u0304", "X\u0304 \u0304\u00C9\u0304", "x\u0304 \u0304\u00E9\u0304", "x\u0304 \u0304\u00E9\u0304"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(platform::UpperCaseLetters(H(r.text)), H(r.upper)) << r.text;
        EXPECT_EQ(platform::LowerCaseLetters(H(r.upper)), H(r.lower)) << r.text;
        EXPECT_EQ(platform::FoldMacrons(H(r.text)), H(r.folded)) << r.text;
    }
    // A byte cased after a lone 0x81 never makes a held letter of the two
    // ("ô" upper-cased is 0xD4, which with 0x90 would read as U+0510).
    for (const char* lone : {"\x81\xF4\x90", "a\x81\xE4\x80"}) {
        EXPECT_EQ(platform::LetterCount(platform::UpperCaseLetters(lone)), platform::LetterCount(lone)) << lone;
        EXPECT_NE(platform::Cp1252ToUtf8(platform::UpperCaseLetters(lone)).find("\xC2\x81"), std::string::npos) << lone;
    }
    // "tāmaki" finds "TĀMAKI" once both are in one case.
    EXPECT_EQ(platform::UpperCaseLetters(H("t\u0101maki")), platform::UpperCaseLetters(H("T\u0100MAKI")));
}

TEST(Letters, SortingReadsTheLetterNotItsBytes) {
    // Bytes would put the euro sign (0x80) before the mark (0x81); as letters,
    // in the classic order and in every language's, Ā comes first.
    EXPECT_LT(platform::CompareTextLocale(H("\u0100"), "\x80"), 0);
    EXPECT_NE(platform::CompareTextLocale(H("\u014Ctaki"), "Otaki"), 0);
    EXPECT_EQ(platform::CompareTextLocale(H("\u014Ctaki"), H("\u014Ctaki")), 0);
}

TEST(Letters, FindBytesAgreesWithAPlainSearch) {
    struct Row {
        std::string Hay, Needle;
    };
    const Row rows[] = {
        {"abc", "abc"},      {"xabc", "abc"},         {"ab", "abc"},          {"aaaaaaab", "aab"},
        {"abababac", "abac"}, {"banana", "nana"},     {"banana", "anan"},     {"mississippi", "issip"},
        {"aabaabaaab", "aaab"}, {"abcabcabd", "abcabd"}, {"zzzz", "y"},       {"\xff\x80\xff", "\x80\xff"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(platform::FindBytes(row.Hay, row.Needle), row.Hay.find(row.Needle)) << row.Hay << " / "
                                                                                          << row.Needle;
    // Small alphabets give the periodic needles the search must get right.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        const int letters = 1 + int(random() % 3);
        auto text = [&](size_t n) {
            std::string s;
            for (size_t i = 0; i < n; ++i) s += char('a' + random() % unsigned(letters));
            return s;
        };
        const std::string hay = text(random() % 40), needle = text(1 + random() % 8);
        ASSERT_EQ(platform::FindBytes(hay, needle), hay.find(needle)) << hay << " / " << needle;
    }
}

// A hit counts only where a letter starts: the inner bytes of a held letter
// read as 1252 letters, and a false hit does not hide a later true one.
TEST(Letters, FindAtLetterSkipsHitsInsideAHeldLetter) {
    const struct {
        const char *text, *needle;
        size_t byte, letters; // npos: no hit
    } rows[] = {
        {"Whang\u0101rei", "\u00C4", std::string::npos, 0}, // the inside of \u0101 reads as \u00C4
        {"\u014Ctaki", "\u00C5", std::string::npos, 0},
        {"\u014Ctaki", "\u0152", std::string::npos, 0},
        {"\u014C\u0152", "\u0152", 3, 1},
        {"x\u014C\u00C5\u0152", "\u00C5\u0152", 4, 2},
        {"Whang\u0101rei", "\u0101", 5, 5},
        {"Whang\u0101rei", "rei", 8, 6},
        {"\u014Ctaki", "", 0, 0},
        {"abc", "c", 2, 2},
        {"", "a", std::string::npos, 0},
    };
    for (const auto& r : rows) {
        size_t letters = 0;
        const size_t byte = platform::FindAtLetter(H(r.text), H(r.needle), &letters);
        EXPECT_EQ(byte, r.byte) << r.text << " / " << r.needle;
        if (byte != std::string::npos) EXPECT_EQ(letters, r.letters) << r.text << " / " << r.needle;
    }
}

// Texts of held letters whose inner bytes the needle matches again and again,
// beside a plain walk over the starts of letters: the first true hit and its
// letter, however many false ones come before it or overlap it.
TEST(Letters, FindAtLetterAgreesWithAWalkOverLetterStarts) {
    // Pieces whose bytes overlap: a held letter (81 C4 81), its inner bytes
    // alone, and a plain letter.
    const std::string pieces[] = {"\x81\xC4\x81", "\xC4", "\x81\xC4\x81\x81\xC4\x81", "a"};
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (size_t n = random() % 12; n > 0; --n) text += pieces[random() % 3 + (round % 4 == 0)];
        std::string needle;
        if (!text.empty() && round % 2 == 0) {
            // A stretch of the text, wherever it starts.
            const size_t from = random() % text.size();
            needle = text.substr(from, 1 + random() % std::min<size_t>(text.size() - from, 9));
        } else {
            for (size_t n = 1 + random() % 6; n > 0; --n) needle += "\xC4\x81" "a"[random() % 3];
        }
        size_t expected = std::string::npos, expectedLetters = 0;
        for (size_t at = 0, count = 0; at + needle.size() <= text.size();
             at += platform::LetterSize(text, at), ++count) {
            if (text.compare(at, needle.size(), needle) == 0) {
                expected = at, expectedLetters = count;
                break;
            }
        }
        size_t letters = 0;
        const size_t byte = platform::FindAtLetter(text, needle, &letters);
        ASSERT_EQ(byte, expected) << platform::Cp1252ToUtf8(text) << " / " << platform::Cp1252ToUtf8(needle);
        if (byte != std::string::npos) ASSERT_EQ(letters, expectedLetters);
    }
}

// Texts joined keep each one's letters: U+0081 before "Ä" and U+0081 stays
// three letters (its bytes would read as the held "ā"), in any order of
// pieces, however many; the UTF-8 of the whole is that of the pieces end to
// end.
TEST(Letters, JoinedTextsKeepEachOnesLetters) {
    const std::string mark = H("\u0081");
    EXPECT_EQ(platform::LetterCount(mark + H("\u00C4\u0081")), 1u);  // the bytes alone merge
    EXPECT_EQ(platform::LetterCount(platform::JoinLetters(mark, H("\u00C4\u0081"))), 3u);
    EXPECT_EQ(platform::Cp1252ToUtf8(platform::JoinLetters(mark, H("\u00C4\u0081"))), "\u0081\u00C4\u0081");
    EXPECT_EQ(platform::JoinLetters("ab", "cd"), "abcd");
    EXPECT_EQ(platform::JoinLetters(H("Whang\u0101"), H("rei")), H("Whang\u0101rei"));
    // Pieces of letters whose bytes make held letters when run together.
    const char32_t letters[] = {0x81, 0xC4, 0xC2, 0xE4, 0xB8, 0x101, 'a', 0x4E01, 0x304, 'O', 0x14C, 0x1D11E, 0xE9};
    std::mt19937 rng(7);
    for (int round = 0; round < 400; ++round) {
        platform::LetterJoin join;
        std::string utf8;
        size_t count = 0;
        const int pieces = 1 + int(rng() % 8);
        for (int p = 0; p < pieces; ++p) {
            std::u32string cps;
            for (int n = int(rng() % 4); n > 0; --n) cps += letters[rng() % std::size(letters)];
            std::string piece;
            for (char32_t c : cps) piece += platform::Cp1252ToUtf8([&] { std::string one; platform::AppendLetter(one, c); return one; }());
            const std::string held = H(piece.c_str());
            utf8 += piece;
            count += cps.size();
            join.Append(held);
        }
        EXPECT_EQ(platform::Cp1252ToUtf8(join.Text()), utf8) << round;
        EXPECT_EQ(platform::LetterCount(join.Text()), count) << round;
    }
    // A long run of joins stays one letter each.
    platform::LetterJoin many;
    for (int i = 0; i < 20000; ++i) many.Append(i % 2 ? H("\u00C4\u0081") : mark);
    EXPECT_EQ(platform::LetterCount(many.Text()), 30000u);
}

} // namespace
