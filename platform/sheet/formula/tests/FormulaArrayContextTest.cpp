// Arrays where a function's parameter asks for one, over array formulas of
// several cells (each cell its element, as LibreOffice Calc shows them: the
// values calc-judge-arrays.tsv has Calc compute one element at a time), and
// the distinct count SUMPRODUCT(1/COUNTIF(r,r)) over a long column: one
// probe of the range's index a criterion, never a walk of the range for
// each, counted by the work the book records.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_array_context {

const char* const kRegions[] = {"Otago",   "Canterbury", "Waikato", "Otago",  "Northland",
                                "Waikato", "Otago",      "Tasman",  "Canterbury", "Southland"};
const double kAmounts[] = {10, 25, 7, 13, 40, 22, 5, 31, 18, 9};

// A1:C11 regions, amounts and costs under a header; D1:D3 a number, #N/A
// and a text.
void FillTable(Workbook& b) {
    b.SetCellText(0, 0, 0, "Region");
    b.SetCellText(0, 1, 0, "Amount");
    b.SetCellText(0, 2, 0, "Cost");
    for (int32_t i = 0; i < 10; ++i) {
        b.SetCellText(0, 0, i + 1, kRegions[i]);
        b.SetCellNumber(0, 1, i + 1, kAmounts[i]);
        b.SetCellNumber(0, 2, i + 1, 100.0 * (i + 1));
    }
    b.SetCellNumber(0, 3, 0, 5);
    b.SetCellText(0, 3, 1, "=NA()");
    b.SetCellText(0, 3, 2, platform::Utf8ToCp1252("Ōtaki"));
}

TEST(FormulaArrayContext, ArrayFormulasOfSeveralCellsShowEachElement) {
    struct Case {
        const char* Formula;
        int32_t Cols, Rows;
        std::vector<std::string> Shown;  // row by row
    };
    const Case cases[] = {
        // A range of criteria: one count a cell of it.
        {"=COUNTIF(A2:A11,A2:A4)", 1, 3, {"3", "2", "2"}},
        {"=SUMIF(A2:A11,A2:A4,B2:B11)", 1, 3, {"28", "43", "29"}},
        // The left lookup's table, and CHOOSE's choices side by side.
        {"=CHOOSE({1,2},A1:A3,B1:B3)", 2, 3, {"Region", "Amount", "Otago", "10", "Canterbury", "25"}},
        // The cells' own values, "na" for #N/A.
        {"=IFNA(D1:D3,\"na\")", 1, 3, {"5", "na", "Ōtaki"}},
        {"=IFERROR(1/{1,0,2},{\"a\",\"b\",\"c\"})", 3, 1, {"1", "b", "0.5"}},
        // Whole columns of INDEX side by side; OFFSET's ranges one by one.
        {"=INDEX(B2:C4,0,{2,1})", 2, 3, {"100", "10", "200", "25", "300", "7"}},
        {"=SUBTOTAL(9,OFFSET(B2,{0;5},0,5))", 1, 2, {"95", "85"}},
        {"=AGGREGATE(14,6,B2:B11,{1,2,3})", 3, 1, {"40", "31", "25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Formula);
        Workbook b;
        FillTable(b);
        const CellRange at{10, 0, 10 + c.Cols - 1, c.Rows - 1};
        ASSERT_TRUE(b.EnterArrayFormula(0, at, c.Formula));
        for (int32_t r = 0; r < c.Rows; ++r)
            for (int32_t col = 0; col < c.Cols; ++col)
                EXPECT_EQ(platform::Cp1252ToUtf8(b.GetCellText(0, 10 + col, r)), c.Shown[size_t(r * c.Cols + col)])
                    << "element " << col << "," << r;
    }
}

// The k-th of n names: about one in eight rows a new one, Māori names with
// macrons in mixed case (COUNTIF compares in any case).
std::string Name(int32_t k, int32_t n) {
    static const char* const places[] = {"Whangārei", "ŌTAKI", "Ōtaki", "Taupō", "Whakatāne"};
    const int32_t g = int32_t((int64_t(k) * 7919) % (n / 8));
    return platform::Utf8ToCp1252(std::string(places[g % 5]) + " " + std::to_string(g / 5));
}

TEST(FormulaArrayContext, DistinctCountProbesTheIndexOnceACriterion) {
    constexpr int32_t n = 20000;
    std::set<std::string> distinct;
    Workbook b;
    b.BeginLoad();
    for (int32_t k = 0; k < n; ++k) {
        b.SetCellText(0, 0, k, Name(k, n));
        // "ŌTAKI 3" and "Ōtaki 3" are one name to COUNTIF.
        std::string folded = platform::Cp1252ToUtf8(Name(k, n));
        if (folded.rfind("ŌTAKI", 0) == 0) folded = "Ōtaki" + folded.substr(std::string("ŌTAKI").size());
        distinct.insert(folded);
    }
    const std::string r = "A1:A" + std::to_string(n);
    b.SetCellText(0, 1, 0, "=SUMPRODUCT(1/COUNTIF(" + r + "," + r + "))");
    b.SetCellText(0, 1, 1, "=SUMPRODUCT(--(COUNTIF(" + r + "," + r + ")=1))");
    b.EndLoad();
    double shown = 0;
    ASSERT_TRUE(b.GetCellNumber(0, 1, 0, shown)) << b.GetCellText(0, 1, 0);
    EXPECT_NEAR(shown, double(distinct.size()), 1e-6);
    ASSERT_TRUE(b.GetCellNumber(0, 1, 1, shown)) << b.GetCellText(0, 1, 1);
    // Walking the column for each of its cells would cost n * n cells; a
    // probe a criterion costs a few hundred units at most.
    uint64_t done = 0, budgeted = 0;
    b.FormulaWork(done, budgeted);
    EXPECT_LT(done, uint64_t(n) * 400) << "work of " << done << " units for " << n << " rows";
}

} // namespace formula_array_context
