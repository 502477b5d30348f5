// Numbers as cells show them: number formats as Calc shows them, date and
// time functions shown as dates and times unless the cell has a format of
// its own, and formats read from .xlsx and .ods kept and written back.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookFormats.h"
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

using namespace platform::sheet;
using testsupport::TempDir;

// What LibreOffice Calc (New Zealand English) shows for each code and value,
// judged once by having Calc show an .xlsx this workbook wrote with these
// formats (nullptr: Calc shows "#FMT", a value too large for the code).
// Days before 1 March 1900 (serials below 61) are the book's own, those its
// date functions count: 1 is 1 January 1900 and 60 the 29 February 1900 of
// the 1900 date system (Calc's days there are one earlier, and it has no
// 29 February 1900); below 1 they go on backwards. Weekdays are those of
// the real days (the 29th that never was, the day after the 28th).
TEST(WorkbookDates, NumberFormatsShowAsCalcShowsThem) {
    const double values[] = {46372, 46372.6042245370, 0.5, 1234567.891, -1234.5, 0,
                             0.00123, 60, 61, 1, 0.999999, 2.75};
    struct Case {
        const char* code;
        const char* shown[12];
    } cases[] = {
        {"dd/mm/yyyy", {"16/12/2026", "16/12/2026", "31/12/1899", "15/02/5280", "13/08/1896", "31/12/1899", "31/12/1899", "29/02/1900", "01/03/1900", "01/01/1900", "31/12/1899", "02/01/1900"}},
        {"d/m/yy", {"16/12/26", "16/12/26", "31/12/99", "15/2/80", "13/8/96", "31/12/99", "31/12/99", "29/2/00", "1/3/00", "1/1/00", "31/12/99", "2/1/00"}},
        {"d mmm yyyy", {"16 Dec 2026", "16 Dec 2026", "31 Dec 1899", "15 Feb 5280", "13 Aug 1896", "31 Dec 1899", "31 Dec 1899", "29 Feb 1900", "1 Mar 1900", "1 Jan 1900", "31 Dec 1899", "2 Jan 1900"}},
        {"dddd, d mmmm yyyy", {"Wednesday, 16 December 2026", "Wednesday, 16 December 2026", "Sunday, 31 December 1899", "Thursday, 15 February 5280", "Thursday, 13 August 1896", "Sunday, 31 December 1899", "Sunday, 31 December 1899", "Thursday, 29 February 1900", "Thursday, 1 March 1900", "Monday, 1 January 1900", "Sunday, 31 December 1899", "Tuesday, 2 January 1900"}},
        {"ddd d mmm", {"Wed 16 Dec", "Wed 16 Dec", "Sun 31 Dec", "Thu 15 Feb", "Thu 13 Aug", "Sun 31 Dec", "Sun 31 Dec", "Thu 29 Feb", "Thu 1 Mar", "Mon 1 Jan", "Sun 31 Dec", "Tue 2 Jan"}},
        {"mmm-yy", {"Dec-26", "Dec-26", "Dec-99", "Feb-80", "Aug-96", "Dec-99", "Dec-99", "Feb-00", "Mar-00", "Jan-00", "Dec-99", "Jan-00"}},
        {"mmmmm", {"D", "D", "D", "F", "A", "D", "D", "F", "M", "J", "D", "J"}},
        {"hh:mm", {"00:00", "14:30", "12:00", "21:23", "12:00", "00:00", "00:01", "00:00", "00:00", "00:00", "23:59", "18:00"}},
        {"hh:mm:ss", {"00:00:00", "14:30:05", "12:00:00", "21:23:02", "12:00:00", "00:00:00", "00:01:46", "00:00:00", "00:00:00", "00:00:00", "23:59:59", "18:00:00"}},
        {"h:mm AM/PM", {"12:00 AM", "2:30 PM", "12:00 PM", "9:23 PM", "12:00 PM", "12:00 AM", "12:01 AM", "12:00 AM", "12:00 AM", "12:00 AM", "11:59 PM", "6:00 PM"}},
        {"h:mm:ss am/pm", {"12:00:00 AM", "2:30:05 PM", "12:00:00 PM", "9:23:02 PM", "12:00:00 PM", "12:00:00 AM", "12:01:46 AM", "12:00:00 AM", "12:00:00 AM", "12:00:00 AM", "11:59:59 PM", "6:00:00 PM"}},
        {"h AM/PM", {"12 AM", "2 PM", "12 PM", "9 PM", "12 PM", "12 AM", "12 AM", "12 AM", "12 AM", "12 AM", "11 PM", "6 PM"}},
        {"[h]:mm:ss", {"1112928:00:00", "1112942:30:05", "12:00:00", nullptr, "-29628:00:00", "0:00:00", "0:01:46", "1440:00:00", "1464:00:00", "24:00:00", "24:00:00", "66:00:00"}},
        {"mm:ss", {"00:00", "30:05", "00:00", "23:02", "00:00", "00:00", "01:46", "00:00", "00:00", "00:00", "59:59", "00:00"}},
        {"mm:ss.00", {"00:00.00", "30:05.00", "00:00.00", "23:02.40", "00:00.00", "00:00.00", "01:46.27", "00:00.00", "00:00.00", "00:00.00", "59:59.91", "00:00.00"}},
        {"yyyy-mm-dd hh:mm:ss", {"2026-12-16 00:00:00", "2026-12-16 14:30:05", "1899-12-31 12:00:00", "5280-02-15 21:23:02", "1896-08-13 12:00:00", "1899-12-31 00:00:00", "1899-12-31 00:01:46", "1900-02-29 00:00:00", "1900-03-01 00:00:00", "1900-01-01 00:00:00", "1900-01-01 00:00:00", "1900-01-02 18:00:00"}},
        {"dd/mm/yyyy hh:mm", {"16/12/2026 00:00", "16/12/2026 14:30", "31/12/1899 12:00", "15/02/5280 21:23", "13/08/1896 12:00", "31/12/1899 00:00", "31/12/1899 00:01", "29/02/1900 00:00", "01/03/1900 00:00", "01/01/1900 00:00", "01/01/1900 00:00", "02/01/1900 18:00"}},
        {"0", {"46372", "46373", "1", "1234568", "-1235", "0", "0", "60", "61", "1", "1", "3"}},
        {"0.00", {"46372.00", "46372.60", "0.50", "1234567.89", "-1234.50", "0.00", "0.00", "60.00", "61.00", "1.00", "1.00", "2.75"}},
        {"#,##0", {"46,372", "46,373", "1", "1,234,568", "-1,235", "0", "0", "60", "61", "1", "1", "3"}},
        {"#,##0.00", {"46,372.00", "46,372.60", "0.50", "1,234,567.89", "-1,234.50", "0.00", "0.00", "60.00", "61.00", "1.00", "1.00", "2.75"}},
        {"0%", {"4637200%", "4637260%", "50%", "123456789%", "-123450%", "0%", "0%", "6000%", "6100%", "100%", "100%", "275%"}},
        {"0.0%", {"4637200.0%", "4637260.4%", "50.0%", "123456789.1%", "-123450.0%", "0.0%", "0.1%", "6000.0%", "6100.0%", "100.0%", "100.0%", "275.0%"}},
        {"0.00E+00", {"4.64E+04", "4.64E+04", "5.00E-01", "1.23E+06", "-1.23E+03", "0.00E+00", "1.23E-03", "6.00E+01", "6.10E+01", "1.00E+00", "1.00E+00", "2.75E+00"}},
        {"##0.0E+0", {"46.4E+3", "46.4E+3", "500.0E-3", "1.2E+6", "-1.2E+3", "0.0E+0", "1.2E-3", "60.0E+0", "61.0E+0", "1.0E+0", "1.0E+0", "2.8E+0"}},
        {"#,##0.00;(#,##0.00)", {"46,372.00", "46,372.60", "0.50", "1,234,567.89", "(1,234.50)", "0.00", "0.00", "60.00", "61.00", "1.00", "1.00", "2.75"}},
        {"0.00;-0.00;\"zero\"", {"46372.00", "46372.60", "0.50", "1234567.89", "-1234.50", "zero", "0.00", "60.00", "61.00", "1.00", "1.00", "2.75"}},
        {"\"NZ$\"#,##0.00", {"NZ$46,372.00", "NZ$46,372.60", "NZ$0.50", "NZ$1,234,567.89", "-NZ$1,234.50", "NZ$0.00", "NZ$0.00", "NZ$60.00", "NZ$61.00", "NZ$1.00", "NZ$1.00", "NZ$2.75"}},
        {"#.##", {"46372", "46372.6", ".5", "1234567.89", "-1234.5", "", "", "60", "61", "1", "1", "2.75"}},
        {"000.0", {"46372.0", "46372.6", "000.5", "1234567.9", "-1234.5", "000.0", "000.0", "060.0", "061.0", "001.0", "001.0", "002.8"}},
        {"#,##0,", {"46", "46", "0", "1,235", "-1", "0", "0", "0", "0", "0", "0", "0"}},
        {"@", {"46372", "46372.604224537", "0.5", "1234567.891", "-1234.5", "0", "0.00123", "60", "61", "1", "0.999999", "2.75"}},
        {"General", {"46372", "46372.604224537", "0.5", "1234567.891", "-1234.5", "0", "0.00123", "60", "61", "1", "0.999999", "2.75"}},
        {"0.00_);(0.00)", {"46372.00 ", "46372.60 ", "0.50 ", "1234567.89 ", "(1234.50)", "0.00 ", "0.00 ", "60.00 ", "61.00 ", "1.00 ", "1.00 ", "2.75 "}},
        {"[Red]0.00;[Blue]-0.00", {"46372.00", "46372.60", "0.50", "1234567.89", "-1234.50", "0.00", "0.00", "60.00", "61.00", "1.00", "1.00", "2.75"}},
    };
    for (const auto& c : cases)
        for (size_t i = 0; i < std::size(values); ++i)
            if (c.shown[i]) EXPECT_EQ(FormatNumber(values[i], c.code), c.shown[i]) << c.code << " of " << values[i];
}

TEST(WorkbookDates, DateFunctionsShowAsDatesUnlessTheCellHasAFormat) {
    struct Case {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"=DATE(2026,12,16)", "16/12/2026"},
        {"=date(2026,12,16)+7", "23/12/2026"},
        {"=1+DATE(2026,12,16)", "17/12/2026"},
        {"=(DATE(2026,12,16))-1", "15/12/2026"},
        {"=DATE(2026,12,16)-DATE(2026,1,1)", "349"},
        {"=YEAR(DATE(2026,12,16))", "2026"},
        {"=DATE(2026,12,16)*1", "46372"},
        {"=-DATE(2026,12,16)", "-46372"},
        {"=DATE(2026,12,16)+0.75", "16/12/2026"},
        {"=TIME(14,30,5)", "14:30:05"},
        {"=DATE(2026,12,16)+TIME(14,30,5)", "16/12/2026 14:30"},
        {"=EOMONTH(DATE(2026,12,16),1)", "46418"},
        {"=EDATE(DATE(2026,12,16),1)", "46403"},
        {"=DATEVALUE(\"2026-12-16\")", "46372"},
        {"=IF(1,DATE(2026,12,16))", "46372"},
        {"=DATE(2026,13,1)/0", "#DIV/0!"},
    };
    Workbook b;
    for (size_t i = 0; i < std::size(cases); ++i) b.SetCellText(0, 0, int32_t(i), cases[i].formula);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(b.GetCellText(0, 0, int32_t(i)), cases[i].shown) << cases[i].formula;
    // The functions of the clock, as their forms.
    b.SetCellText(0, 1, 0, "=TODAY()");
    b.SetCellText(0, 1, 1, "=NOW()");
    EXPECT_TRUE(std::regex_match(b.GetCellText(0, 1, 0), std::regex(R"(\d\d/\d\d/20\d\d)"))) << b.GetCellText(0, 1, 0);
    EXPECT_TRUE(std::regex_match(b.GetCellText(0, 1, 1), std::regex(R"(\d\d/\d\d/20\d\d \d\d:\d\d)"))) << b.GetCellText(0, 1, 1);
    // A format of the cell's own wins; the value stays a number.
    b.ModifyStyle(0, {0, 0, 0, 1}, [](CellStyle& s) { s.NumberFormat = "d mmm yyyy"; });
    b.ModifyStyle(0, {0, 4, 0, 4}, [](CellStyle& s) { s.NumberFormat = "0.00"; });
    EXPECT_EQ(b.GetCellText(0, 0, 0), "16 Dec 2026");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "23 Dec 2026");
    EXPECT_EQ(b.GetCellText(0, 0, 4), "349.00");
    double v = 0;
    ASSERT_TRUE(b.GetCellNumber(0, 0, 0, v));
    EXPECT_EQ(v, 46372);
    EXPECT_EQ(b.GetCellInput(0, 0, 1), "=DATE(2026,12,16)+7");
}

// Keyed on the names (TIME shows as a time as soon as the book has it);
// EDATE, EOMONTH and DATEVALUE show their serial numbers, as Calc shows them.
TEST(WorkbookDates, TheShownKindFollowsTheOutermostFunctionsName) {
    using formula::ShownAs;
    struct Case {
        const char* text;
        ShownAs as;
    } cases[] = {
        {"EDATE(A1,1)", ShownAs::Number},        {"eomonth(A1,0)+1", ShownAs::Number},
        {"DATEVALUE(\"2026-12-16\")", ShownAs::Number}, {"TODAY()", ShownAs::Date},
        {"NOW()", ShownAs::DateTime},             {"TIME(1,2,3)", ShownAs::Time},
        {"NOW()-TIME(1,0,0)", ShownAs::DateTime}, {"A1+TODAY()", ShownAs::Date},
        {"TODAY()-A1", ShownAs::Date},            {"TODAY()-TODAY()", ShownAs::Number},
        {"SUM(TODAY())", ShownAs::Number},        {"TODAY()&\"\"", ShownAs::Number},
        {"TODAY()>A1", ShownAs::Number},          {"TODAY()%", ShownAs::Number},
        {"(TODAY())*2", ShownAs::Number},         {"DATE(1,2,3", ShownAs::Number},
        {"\"TODAY()\"", ShownAs::Number},         {"", ShownAs::Number},
    };
    for (const auto& c : cases) EXPECT_EQ(formula::FormulaShownAs(c.text), c.as) << c.text;
}

// Files Calc wrote (tests/data/calc-dates.*, converted by Calc from
// calc-dates.fods): each cell shows what Calc shows, keeps its format, and
// our .xlsx of it shows the same again.
TEST(WorkbookDates, FormatsReadFromFilesAreKeptAndWrittenBack) {
    const char* shown[] = {"16/12/2026", "5 Feb 2026", "14:30", "1,234,567.89", "12.3%", "2026-12-16 08:05:09", "02/01/2027"};
    const char* codes[] = {"dd/mm/yyyy", nullptr, "hh:mm", "#,##0.00", "0.0%", nullptr, "dd/mm/yyyy"};
    TempDir dir;
    for (const char* ext : {"xlsx", "ods"}) {
        SCOPED_TRACE(ext);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-dates." + ext, error))
            << error;
        // A typed date beside them, with no format of its own.
        b.SetCellText(0, 1, 0, "=DATE(2026,12,16)+1");
        for (int32_t r = 0; r < int32_t(std::size(shown)); ++r) {
            EXPECT_EQ(b.GetCellText(0, 0, r), shown[r]) << "row " << r + 1;
            if (codes[r]) EXPECT_EQ(b.GetCellStyle(0, 0, r).NumberFormat, codes[r]) << "row " << r + 1;
        }
        const std::string file = dir / (std::string("back-") + ext + ".xlsx");
        ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
        Workbook c;
        ASSERT_TRUE(ImportWorkbookFile(c, file, error)) << error;
        for (int32_t r = 0; r < int32_t(std::size(shown)); ++r) {
            EXPECT_EQ(c.GetCellText(0, 0, r), shown[r]) << "row " << r + 1 << " written back";
            EXPECT_EQ(c.GetCellStyle(0, 0, r).NumberFormat, b.GetCellStyle(0, 0, r).NumberFormat);
        }
        EXPECT_EQ(c.GetCellText(0, 1, 0), "17/12/2026");
        EXPECT_EQ(c.GetCellStyle(0, 1, 0).NumberFormat, "dd/mm/yyyy") << "a typed date is a date in the file";
    }
}
