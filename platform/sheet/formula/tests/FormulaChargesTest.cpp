// What each kind of formula is charged, in the engine's units, against what
// it costs (measured beside =C1*2+1, a unit a step): exact and sorted
// lookups through their indexes, criteria probes, texts compared in the
// collation inside array walks and criteria walks, texts joined. A column
// of each is computed again (Calculate Now, its indexes kept) and its work a
// formula must lie within the kind's range, so that a charge set far from
// its cost shows.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace platform::sheet;

namespace formula_charges {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// A place name with macrons (Ōtaki composed and decomposed among them).
std::string Place(int32_t i) {
    static const char* const names[] = {"Whangārei", "Ōtaki", "O\u0304taki", "Kaitāia", "Taupō", "Tāmaki", "Pōneke", "Ōamaru"};
    return P(names[i % 8]) + " " + std::to_string((i * 7) % 125);
}

// The same without: plain letters, digits and a space.
std::string Plain(int32_t i) {
    static const char* const names[] = {"Wellington", "Auckland", "Nelson", "Napier"};
    return std::string(names[i % 4]) + " " + std::to_string((i * 7) % 125);
}

TEST(FormulaCharges, EachKindIsChargedNearItsCost) {
    constexpr int32_t kRows = 1000;
    struct Case {
        const char* Name;
        const char* Formula;  // # for the formula's row
        double Low, High;     // units a formula
    };
    const Case cases[] = {
        // A step a unit: the measure of the others.
        {"a sum of a cell", "=C#*2+1", 6, 10},
        {"INDEX of a row", "=INDEX($B$1:$B$1000,F#)", 5, 10},
        // Probes of kept indexes: a text folded and found costs tens of
        // units, a number a dozen or more.
        {"VLOOKUP exact of a text", "=VLOOKUP(C#,$A$1:$B$1000,2,FALSE)", 45, 90},
        {"VLOOKUP exact of a number", "=VLOOKUP(G#,$B$1:$B$1000,1,FALSE)", 14, 28},
        {"MATCH exact of a text", "=MATCH(C#,$A$1:$A$1000,0)", 45, 90},
        {"COUNTIF of a text over a column", "=COUNTIF(A:A,C#)", 22, 45},
        {"SUMIFS of a text over columns", "=SUMIFS(B:B,A:A,C#)", 22, 45},
        {"COUNTIF of a wildcard", "=COUNTIF(A:A,LEFT(C#,4)&\"*\")", 32, 70},
        // A sorted lookup halves in the collation: some comparisons each.
        {"VLOOKUP sorted of a text", "=VLOOKUP(C#,$A$1:$B$1000,2,TRUE)", 32, 80},
        // Walks: each text compared in the collation costs about twenty
        // units (a hundred of them here, sixty in the criteria walk); plain
        // letters compare at once. (+range: a range no kept keys answer.)
        {"SUMPRODUCT of texts compared", "=SUMPRODUCT((+$A$1:$A$100=C#)*1*$B$1:$B$100)", 1800, 3200},
        {"SUMPRODUCT of plain texts compared", "=SUMPRODUCT((+$E$1:$E$100=E#)*1*$B$1:$B$100)", 150, 450},
        {"COUNTIF of an order over texts", "=COUNTIF($A$1:$A$60,\"<\"&C#)", 900, 1600},
        {"a text compared", "=IF(C#=A#,1,0)", 20, 40},
        {"texts joined", "=C#&\" - \"&A#", 14, 30},
    };
    for (const Case& c : cases) {
        Workbook b;
        b.BeginLoad();
        for (int32_t i = 0; i < kRows; ++i) {
            b.SetCellText(0, 0, i, Place(i));
            b.SetCellNumber(0, 1, i, double((i * 7907) % 1009) / 4);
            b.SetCellText(0, 2, i, Place((i * 31 + 5) % kRows));
            b.SetCellText(0, 4, i, Plain((i * 31 + 5) % kRows));
            b.SetCellNumber(0, 5, i, double(1 + (i * 13) % kRows));
            b.SetCellNumber(0, 6, i, double(((i * 31 + 5) % kRows * 7907) % 1009) / 4);
            std::string f = c.Formula;
            for (size_t at; (at = f.find('#')) != std::string::npos;) f.replace(at, 1, std::to_string(i + 1));
            b.SetCellText(0, 3, i, f);
        }
        b.EndLoad();
        ASSERT_FALSE(b.CalculationStopped()) << c.Name;
        ASSERT_NE(b.GetCellText(0, 3, 7), "#CALC!") << c.Name;
        uint64_t before = 0, after = 0, budgeted = 0;
        b.FormulaWork(before, budgeted);
        b.CalculateNow();
        b.FormulaWork(after, budgeted);
        const double each = double(after - before) / kRows;
        EXPECT_GE(each, c.Low) << c.Name;
        EXPECT_LE(each, c.High) << c.Name;
    }
}

} // namespace formula_charges
