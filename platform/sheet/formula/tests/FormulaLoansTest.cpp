// Loans' payments and their parts against data/calc-loans.csv: 2,000 loans
// drawn at random (scripts/calc-loans.py) with the values LibreOffice Calc
// computes and the exact ones. PMT shows Calc's 15 digits on every loan; the
// parts (IPMT, PPMT, CUMIPMT, CUMPRINC) are the exact values to the last
// digits of a double, where Calc's carry its own rounding in the 14th digit
// and, on long loans at high rates, keep no right digit at all.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace formula_loans {

const std::string kLoans = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/formula/tests/data/calc-loans.csv";
constexpr int kInputs = 8, kFunctions = 5;
const char* const kNames[kFunctions] = {"PMT", "IPMT", "PPMT", "CUMIPMT", "CUMPRINC"};

// A loan's row: rate, nper, pv, start, end, type, per, fv, then Calc's five
// values and the five exact ones.
std::vector<std::vector<double>> ReadLoans() {
    std::vector<std::vector<double>> rows;
    std::ifstream in(kLoans);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == 'r') continue;
        std::vector<double> v;
        std::stringstream cells(line);
        std::string c;
        while (std::getline(cells, c, ',')) v.push_back(std::strtod(c.c_str(), nullptr));
        if (v.size() == size_t(kInputs + 2 * kFunctions)) rows.push_back(v);
    }
    return rows;
}

std::string Shown15(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

TEST(FormulaLoans, PaymentsShowCalcsDigitsAndTheirPartsTheExactOnes) {
    const auto loans = ReadLoans();
    ASSERT_EQ(loans.size(), 2000u) << kLoans;
    Workbook b;
    ASSERT_TRUE(b.RenameSheet(0, platform::Utf8ToCp1252("Whangārei Loans")));
    b.BeginLoad();
    for (size_t k = 0; k < loans.size(); ++k) {
        const auto row = int32_t(k);
        for (int32_t c = 0; c < kInputs; ++c) b.SetCellNumber(0, c, row, loans[k][size_t(c)]);
        const std::string r = std::to_string(k + 1);
        const std::string cells[kFunctions] = {
            "=PMT(A" + r + ",B" + r + ",C" + r + ",H" + r + ",F" + r + ")",
            "=IPMT(A" + r + ",G" + r + ",B" + r + ",C" + r + ",H" + r + ",F" + r + ")",
            "=PPMT(A" + r + ",G" + r + ",B" + r + ",C" + r + ",H" + r + ",F" + r + ")",
            "=CUMIPMT(A" + r + ",B" + r + ",C" + r + ",D" + r + ",E" + r + ",F" + r + ")",
            "=CUMPRINC(A" + r + ",B" + r + ",C" + r + ",D" + r + ",E" + r + ",F" + r + ")"};
        for (int32_t f = 0; f < kFunctions; ++f) b.SetCellText(0, kInputs + f, row, cells[f]);
    }
    b.EndLoad();
    std::string wrong;
    int count = 0;
    for (size_t k = 0; k < loans.size(); ++k)
        for (int f = 0; f < kFunctions; ++f) {
            double v = NAN;
            const bool number = b.GetCellNumber(0, kInputs + f, int32_t(k), v);
            const double calc = loans[k][size_t(kInputs + f)], exact = loans[k][size_t(kInputs + kFunctions + f)];
            // A few units in the last place of a double.
            const bool ok = number && (f == 0 ? Shown15(v) == Shown15(calc)
                                              : std::fabs(v - exact) <= 1e-15 * std::fabs(exact));
            if (ok || ++count > 10) continue;
            wrong += "\n  line " + std::to_string(k + 1) + " " + kNames[f] + ": " + Shown15(v) + ", Calc " +
                     Shown15(calc) + ", exact " + Shown15(exact);
        }
    EXPECT_EQ(count, 0) << wrong;
}

// Where the payment's working leaves a double's range the spreadsheets
// answer "#NUM!", the parts that need the payment too, the first interest
// not; a rate of nil or below. Values as Calc shows them, but the whole
// loan's principal, where Calc's sum drifts by 2e-9.
TEST(FormulaLoans, EdgesOfTheRatesAndTerms) {
    struct Case {
        const char* Formula;
        const char* Shown;
    };
    const Case cases[] = {
        {"=PMT(0.5,2000,1000)", "#NUM!"},
        {"=IPMT(0.5,3,2000,1000)", "#NUM!"},
        {"=PPMT(0.5,3,2000,1000)", "#NUM!"},
        {"=CUMPRINC(0.5,2000,1000,1,2,0)", "#NUM!"},
        {"=PMT(0.5,1750,1000)", "#NUM!"},
        {"=PPMT(0.5,1750,1750,1000)", "#NUM!"},
        {"=IPMT(0.5,1,1750,1000)", "-500"},
        {"=CUMIPMT(0.5,1750,1000,1,1,0)", "-500"},
        {"=IPMT(0,3,12,1200)", "0"},
        {"=PPMT(0,3,12,1200)", "-100"},
        {"=PPMT(-0.01,1,2,1000,0,0)", "-502.51256281407"},
        // Paid at the periods' starts: the first payment is all principal.
        {"=IPMT(0.01,1,12,1000,0,1)", "0"},
        {"=CUMIPMT(0.01,12,1000,1,1,1)", "0"},
        {"=CUMPRINC(0.0075,360,125000,1,360,1)", "-125000"},
        {"=CUMPRINC(0.0075,360,125000,1,360,0)", "-125000"},
    };
    Workbook b;
    for (size_t k = 0; k < std::size(cases); ++k) b.SetCellText(0, 0, int32_t(k), cases[k].Formula);
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(b.GetCellText(0, 0, int32_t(k)), cases[k].Shown) << cases[k].Formula;
}

} // namespace formula_loans
