// The financial functions in a book built as a user builds one: a loan's
// payment and its schedule of interest and principal, a project's worth and
// return, through an .xlsx file and back; functions of single values taken
// over arrays inside others; work days following their holidays' edits.
// The answers Calc can judge are rows of data/calc-judge-money.tsv.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using namespace platform::sheet;

namespace formula_functions_finance {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

double NumberAt(const Workbook& b, int sheet, int32_t col, int32_t row) {
    double v = NAN;
    EXPECT_TRUE(b.GetCellNumber(sheet, col, row, v)) << col << "," << row << ": " << b.GetCellText(sheet, col, row);
    return v;
}

bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b)); }

// A budget book: a loan of 450000 at 5% over 30 years, the first year's
// payments split into interest and principal, and a project's cash flows.
void BuildBudget(Workbook& b) {
    ASSERT_TRUE(b.RenameSheet(0, P("Ōtaki Budget")));
    b.SetCellText(0, 0, 0, "Loan");
    b.SetCellNumber(0, 1, 0, 450000);
    b.SetCellText(0, 0, 1, "Rate");
    b.SetCellNumber(0, 1, 1, 0.05);
    b.SetCellText(0, 0, 2, "Months");
    b.SetCellNumber(0, 1, 2, 360);
    b.SetCellText(0, 1, 3, "=PMT(B2/12,B3,-B1)");
    for (int32_t k = 0; k < 12; ++k) {
        const std::string row = std::to_string(6 + k);
        b.SetCellNumber(0, 0, 5 + k, k + 1);
        b.SetCellText(0, 1, 5 + k, "=IPMT($B$2/12,A" + row + ",$B$3,-$B$1)");
        b.SetCellText(0, 2, 5 + k, "=PPMT($B$2/12,A" + row + ",$B$3,-$B$1)");
        b.SetCellText(0, 3, 5 + k, "=B" + row + "+C" + row);
    }
    b.SetCellText(0, 1, 18, "=SUM(C6:C17)");
    // What is still owed after the year: the worth of the payments left.
    b.SetCellText(0, 1, 19, "=B1-PV(B2/12,B3-12,-B4)");
    b.SetCellText(0, 1, 20, "=SUMPRODUCT(PPMT(B2/12,A6:A17,B3,-B1))");
    b.SetCellText(0, 1, 21, "=CUMPRINC(B2/12,B3,B1,1,12,0)");
    const double flows[] = {-70000, 12000, 15000, 18000, 21000, 26000};
    for (int32_t k = 0; k < 6; ++k) b.SetCellNumber(0, 4, k, flows[k]);
    b.SetCellText(0, 1, 23, "=NPV(0.08,E2:E6)+E1");
    b.SetCellText(0, 1, 24, "=IRR(E1:E6)");
    b.SetCellText(0, 1, 25, "=NPV(B25,E2:E6)+E1");
}

// The budget's sums hold together: each payment is interest plus principal,
// the year's principal parts are what the loan came down by (summed, over
// an array, and by CUMPRINC), and the project's flows are worth nothing at
// their IRR; the book computes the same after an .xlsx file.
TEST(FormulaFunctionsFinance, ABudgetBookHoldsTogetherThroughAnXlsxFile) {
    Workbook b;
    BuildBudget(b);
    const double pmt = NumberAt(b, 0, 1, 3);
    EXPECT_TRUE(Near(pmt, 2415.69730355463)) << pmt;
    for (int32_t k = 0; k < 12; ++k) EXPECT_TRUE(Near(NumberAt(b, 0, 3, 5 + k), pmt)) << k;
    EXPECT_TRUE(Near(NumberAt(b, 0, 1, 5), 450000 * 0.05 / 12));
    EXPECT_LT(NumberAt(b, 0, 1, 16), NumberAt(b, 0, 1, 5));  // interest falls as the loan is paid
    const double principal = NumberAt(b, 0, 1, 18);
    EXPECT_TRUE(Near(principal, NumberAt(b, 0, 1, 19))) << principal << " " << NumberAt(b, 0, 1, 19);
    EXPECT_TRUE(Near(principal, NumberAt(b, 0, 1, 20)));
    EXPECT_TRUE(Near(principal, -NumberAt(b, 0, 1, 21)));
    EXPECT_TRUE(Near(NumberAt(b, 0, 1, 23), 1390.9637856040063));
    EXPECT_TRUE(Near(NumberAt(b, 0, 1, 24), 0.0866309480365316));
    EXPECT_LT(std::fabs(NumberAt(b, 0, 1, 25)), 1e-6);

    testsupport::TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string file = dir / "budget.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    // For `scripts/calc-judge.py --xlsx`: Calc recomputes the saved book.
    if (const char* keep = std::getenv("BRAKON_CALC_JUDGE_XLSX"); keep && *keep)
        EXPECT_TRUE(ExportWorkbookXlsx(b, std::string(keep) + "/budget-book.xlsx", error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, file, error)) << error;
    EXPECT_EQ(back.SheetName(0), P("Ōtaki Budget"));
    for (int32_t row = 0; row < 26; ++row)
        for (int32_t col = 0; col < 5; ++col) {
            EXPECT_EQ(back.GetCellInput(0, col, row), b.GetCellInput(0, col, row)) << col << "," << row;
            double v = 0, w = 0;
            const bool num = b.GetCellNumber(0, col, row, v);
            EXPECT_EQ(back.GetCellNumber(0, col, row, w), num) << col << "," << row;
            if (num) EXPECT_TRUE(Near(v, w)) << col << "," << row << ": " << v << " " << w;
        }
}

// A payment that changes follows its inputs: a new rate moves the payment,
// the schedule and the return; a loan that cannot be paid off (no rate makes
// the flows nil) shows #NUM! and comes back when the flows allow a rate.
TEST(FormulaFunctionsFinance, PaymentsFollowTheirInputs) {
    Workbook b;
    BuildBudget(b);
    b.SetCellNumber(0, 1, 1, 0.06);
    EXPECT_TRUE(Near(NumberAt(b, 0, 1, 3), 2697.9773631874064)) << NumberAt(b, 0, 1, 3);
    EXPECT_TRUE(Near(NumberAt(b, 0, 1, 18), -NumberAt(b, 0, 1, 21)));
    b.SetCellNumber(0, 4, 0, 70000);  // every flow positive: no rate
    EXPECT_EQ(b.GetCellText(0, 1, 24), "#NUM!");
    b.SetCellNumber(0, 4, 0, -70000);
    EXPECT_TRUE(Near(NumberAt(b, 0, 1, 24), 0.0866309480365316));
}

// The work days follow edits of the holidays they read, whatever weekend
// they count by.
TEST(FormulaFunctionsFinance, WorkDaysFollowTheirHolidays) {
    Workbook b;
    b.SetCellText(0, 0, 0, "=NETWORKDAYS.INTL(DATE(2024,12,23),DATE(2025,1,3),1,C1:C3)");
    b.SetCellText(0, 0, 1, "=WORKDAY.INTL(DATE(2024,12,23),5,\"0000011\",C1:C3)");
    b.SetCellText(0, 0, 2, "=NETWORKDAYS.INTL(DATE(2024,12,23),DATE(2025,1,3),11,C1:C3)");
    EXPECT_EQ(NumberAt(b, 0, 0, 0), 10);
    EXPECT_EQ(NumberAt(b, 0, 0, 1), 45656);  // 30 December 2024
    EXPECT_EQ(NumberAt(b, 0, 0, 2), 11);
    b.SetCellText(0, 2, 0, "=DATE(2024,12,25)");
    b.SetCellText(0, 2, 1, "=DATE(2024,12,26)");
    b.SetCellText(0, 2, 2, "=DATE(2024,12,28)");  // a Saturday: off only where Saturday works
    EXPECT_EQ(NumberAt(b, 0, 0, 0), 8);
    EXPECT_EQ(NumberAt(b, 0, 0, 1), 45658);  // 1 January 2025
    EXPECT_EQ(NumberAt(b, 0, 0, 2), 8);
    b.SetCellText(0, 2, 1, "");
    EXPECT_EQ(NumberAt(b, 0, 0, 0), 9);
}

} // namespace formula_functions_finance
