// Array formulas that pick rows by keys
// ({MEDIAN(IF(($A$1:$A$300=$G2)*($B$1:$B$300=$H2),$E$1:$E$300))}) answer
// through the keys kept of each range, element for element as the arrays
// worked out cell by cell give them (the same test times 1 is worked out
// so): texts equal in any case, a macron composed or decomposed, blanks
// beside "", 0 and FALSE, numbers to 15 digits, errors in keys and values;
// and the same on eight threads, without groups and after edits.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/formula/tests/support/TypedBook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace platform::sheet;

namespace formula_array_keys {

using namespace typed_book;

constexpr int32_t kRows = 300;
// Keys (A, B) and values (E) of row k from 1; a few rows' keys fail past
// the rows the aggregates read ($A$1:$A$280).
std::string KeyA(int32_t k) {
    if (k > 290 && k % 3 == 0) return "=NA()";
    switch (k % 11) {
    case 0: return P("'Ōtaki");
    case 1: return P("'ŌTAKI");
    case 2: return P("'O\u0304taki");
    case 3: return P("'Whangārei");
    case 4: return "5";
    case 5: return "'5";
    case 6: return "";
    case 7: return "TRUE";
    case 8: return "=\"\"";
    case 9: return P("'whangārei");
    default: return k % 2 ? "0" : "5.000000000000001";
    }
}
std::string KeyB(int32_t k) {
    if (k == 295) return "=1/0";
    switch (k % 5) {
    case 0: return "'x";
    case 1: return "'X";
    case 2: return "'y";
    case 3: return "";
    default: return "0";
    }
}
std::string ValueE(int32_t k) {
    if (k % 43 == 0) return "=SQRT(-1)";
    switch (k % 6) {
    case 0: return N(k) + ".25";
    case 1: return P("'Ōtaki");
    case 2: return "";
    case 3: return "TRUE";
    default: return N(k * 7 % 31) + ".5";
    }
}
// What each line asks, in G and H (a cell left empty: a blank).
const std::vector<std::pair<std::string, std::string>> kAsked = {
    {P("'ōtaki"), "'x"}, {P("'O\u0304TAKI"), "'X"}, {P("'Whangārei"), ""}, {"=\"\"", "'y"}, {"5", "0"},
    {"'5", "'x"},        {"0", ""},                  {"TRUE", "'x"},         {"FALSE", "0"}, {"", ""},
    {"=NA()", "'x"},     {"4.9999999999999995", "'x"},
};

std::string Test(size_t i, bool two, bool times1, int32_t last) {
    const std::string row = N(int64_t(i) + 1);
    std::string t = "($A$1:$A$" + N(last) + "=$G$" + row + ")";
    if (two) t += "*($B$1:$B$" + N(last) + "=$H$" + row + ")";
    return times1 ? "(" + t + "*1)" : t;
}

// Per line i: the IF array itself over every row (columns 10 + 4i..),
// with one test and two, each beside the same worked out times 1; then
// MEDIAN, PERCENTILE and QUARTILE of it over the rows whose keys hold no
// error (columns 70..), each beside its times-1 twin.
Sheets Book(const std::function<std::string(int col, int32_t k)>& data) {
    Sheets sheets{std::make_shared<SheetData>()};
    SheetData& s = *sheets[0];
    for (int32_t k = 1; k <= kRows; ++k) {
        Put(s, 0, k - 1, data(0, k));
        Put(s, 1, k - 1, data(1, k));
        Put(s, 4, k - 1, data(4, k));
    }
    for (size_t i = 0; i < kAsked.size(); ++i) {
        Put(s, 6, int32_t(i), kAsked[i].first);
        Put(s, 7, int32_t(i), kAsked[i].second);
        for (int v = 0; v < 4; ++v) {
            const int32_t col = 10 + 4 * int32_t(i) + v;
            const std::string f = "=IF(" + Test(i, v >= 2, v % 2 == 1, kRows) + ",$E$1:$E$" + N(kRows) + ")";
            for (int32_t r = 0; r < kRows; ++r) Put(s, col, r, f);
            s.Arrays.push_back({col, 0, col, kRows - 1});
        }
        const char* aggregates[] = {"MEDIAN(IF(%,$E$1:$E$280))", "PERCENTILE(IF(%,$E$1:$E$280),0.3)",
                                    "QUARTILE(IF(%,$E$1:$E$280),3)", "COUNTA(IF(%,$E$1:$E$280))"};
        for (int a = 0; a < 4; ++a)
            for (int v = 0; v < 2; ++v) {
                std::string f = aggregates[a];
                f.replace(f.find('%'), 1, Test(i, true, v == 1, 280));
                const int32_t col = 70 + 2 * a + v;
                Put(s, col, int32_t(i), "=" + f);
                s.Arrays.push_back({col, int32_t(i), col, int32_t(i)});
            }
    }
    return sheets;
}
std::string Data(int col, int32_t k) { return col == 0 ? KeyA(k) : col == 1 ? KeyB(k) : ValueE(k); }

// What the formulas show: those of the book from column K on.
std::vector<std::tuple<int32_t, int32_t, Shown>> Formulas(const Sheets& s) { return typed_book::Formulas(s, 10); }

// Each element and each aggregate as its times-1 twin gives it.
void ExpectTwinsAlike(const Sheets& s) {
    int wrong = 0;
    for (size_t i = 0; i < kAsked.size(); ++i) {
        for (int v = 0; v < 4 && wrong < 8; v += 2)
            for (int32_t r = 0; r < kRows && wrong < 8; ++r) {
                const int32_t col = 10 + 4 * int32_t(i) + v;
                if (At(s, col, r) == At(s, col + 1, r)) continue;
                ++wrong;
                ADD_FAILURE() << "line " << i << (v ? " two tests" : " one test") << ", row " << r + 1 << ": "
                              << std::get<2>(At(s, col, r)) << ", worked out " << std::get<2>(At(s, col + 1, r));
            }
        for (int a = 0; a < 4 && wrong < 8; ++a)
            if (At(s, 70 + 2 * a, int32_t(i)) != At(s, 71 + 2 * a, int32_t(i))) {
                ++wrong;
                ADD_FAILURE() << "line " << i << " aggregate " << a << ": " << std::get<2>(At(s, 70 + 2 * a, int32_t(i)))
                              << ", worked out " << std::get<2>(At(s, 71 + 2 * a, int32_t(i)));
            }
    }
}

TEST(FormulaArrayKeys, PickedRowsAnswerAsTheArraysWorkedOut) {
    Sheets s = Book(Data);
    Compute(s);
    ExpectTwinsAlike(s);
    // What the book shows is no accident of both ways failing alike: the
    // lines pick rows, aggregate numbers and carry the keys' errors.
    int numbers = 0, errors = 0;
    for (size_t i = 0; i < kAsked.size(); ++i) {
        numbers += std::get<0>(At(s, 70, int32_t(i))) == int(ResultKind::Number);
        for (int32_t r = 0; r < kRows; ++r) errors += std::get<2>(At(s, 12 + 4 * int32_t(i), r)) == "#N/A";
    }
    EXPECT_GE(numbers, 6);
    EXPECT_GE(errors, 10);
    // A macron decomposed is not the letter composed.
    EXPECT_NE(std::get<2>(At(s, 70, 0)), std::get<2>(At(s, 70, 1)));
}

TEST(FormulaArrayKeys, EveryWayToAValueGivesTheSameBits) {
    const typed_book::ComputedThreeWays ways = typed_book::ComputeThreeWays([] { return Book(Data); });
    EXPECT_EQ(Formulas(ways.Eight), Formulas(ways.One));
    EXPECT_EQ(Formulas(ways.Flat), Formulas(ways.One));

    // Keys and values edited (an error put in and taken out), each beside
    // a fresh book of the same data.
    Sheets edited = Book(Data);
    formula::Engine e(edited);
    ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
    std::function<std::string(int, int32_t)> now = Data;
    const std::vector<std::tuple<int, int32_t, std::string>> edits = {
        {0, 12, P("'ōtaki")}, {1, 40, "=NA()"}, {4, 11, "7.5"}, {1, 40, "'x"}, {0, 100, ""}, {4, 23, P("'Ōtaki")}};
    for (const auto& [col, k, input] : edits) {
        Put(*edited[0], col, k - 1, input);
        e.CellChanged(0, col, k - 1);
        ASSERT_TRUE(e.Calculate([](int, int32_t, int32_t) {}));
        const auto before = now;
        const int c = col;
        const int32_t at = k;
        const std::string value = input;
        now = [before, c, at, value](int cc, int32_t kk) { return cc == c && kk == at ? value : before(cc, kk); };
        Sheets fresh = Book(now);
        Compute(fresh);
        ASSERT_EQ(Formulas(edited), Formulas(fresh)) << "after " << input << " in column " << col << ", row " << k;
        ExpectTwinsAlike(edited);
    }
}

} // namespace formula_array_keys
