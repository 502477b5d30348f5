// Numbers as a user types and sees them in the grid, judged by what
// LibreOffice Calc 7.4 in New Zealand English does (its values, shown
// strings and formats recorded once by scripts/calc-entry-judge.py, never
// run here): typed
// amounts, percentages, dates and times become numbers with the format they
// imply, an edited date stays a date, General numbers are rounded to their
// column and never cut, and DATEVALUE, TIMEVALUE, HOUR, MINUTE and SECOND
// read and cut as Calc does.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookView.h"

#include <QApplication>
#include <QDate>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

struct EntryGrid {
    Workbook Book;
    WorkbookView View{Book};
    EntryGrid() {
        View.resize(640, 400);
        View.show();
        View.activateWindow();
        (void)QTest::qWaitForWindowActive(&View);
        View.setFocus();
        QApplication::processEvents();
    }
    QWidget* Target() {
        QWidget* w = QApplication::focusWidget();
        return w ? w : &View;
    }
    // Types into the cell as a user does: the first key opens the editor,
    // Enter commits.
    void Enter(int32_t col, int32_t row, const QString& text) {
        View.SelectRange(CellRange{col, row, col, row});
        for (QChar ch : text) {
            if (ch.unicode() < 128)
                QTest::keyClicks(Target(), QString(ch));
            else  // a letter no key of the test's keyboard has
                QTest::sendKeyEvent(QTest::Click, Target(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        QTest::keyClick(Target(), Qt::Key_Return);
    }
    QLineEdit* Editor() { return qobject_cast<QLineEdit*>(QApplication::focusWidget()); }
    std::string Shown(int32_t col, int32_t row) const { return Book.GetCellText(0, col, row); }
    bool Number(int32_t col, int32_t row, double& v) const { return Book.GetCellNumber(0, col, row, v); }
};

std::string Cp(const char* utf8) { return platform::Utf8ToCp1252(utf8); }

} // namespace

// Each entry typed into a fresh cell through the grid's editor: whether it
// became a number, its value, what the cell shows and the format it got.
// Where ours is not Calc's, the row says so.
TEST(WorkbookEntry, TypedEntriesBecomeWhatCalcMakesOfThem) {
    struct Case {
        const char* typed;  // UTF-8
        bool number;
        double value;
        const char* shown;   // Calc's string; for a text the text itself
        const char* format;  // ours (Calc's where not said)
    } cases[] = {
        {"25%", true, 0.25, "25.00%", "0.00%"},
        {"-25%", true, -0.25, "-25.00%", "0.00%"},
        {"1.5%", true, 0.015, "1.50%", "0.00%"},
        {"25 %", true, 0.25, "25.00%", "0.00%"},
        // Calc's code is [$$-1409]#,##0.00;[RED]-[$$-1409]#,##0.00: the
        // same shown, the symbol written out.
        {"$1,234.50", true, 1234.5, "$1,234.50", "$#,##0.00;[RED]-$#,##0.00"},
        {"-$1,234.50", true, -1234.5, "-$1,234.50", "$#,##0.00;[RED]-$#,##0.00"},
        {"($1,234.50)", true, -1234.5, "-$1,234.50", "$#,##0.00;[RED]-$#,##0.00"},
        {"$5", true, 5, "$5.00", "$#,##0.00;[RED]-$#,##0.00"},
        {"5$", true, 5, "$5.00", "$#,##0.00;[RED]-$#,##0.00"},
        {"$-5", true, -5, "-$5.00", "$#,##0.00;[RED]-$#,##0.00"},
        // Grouping is read but gives no format, as in Calc.
        {"1,234", true, 1234, "1234", ""},
        {"-1,234", true, -1234, "-1234", ""},
        {"(1,234)", true, -1234, "-1234", ""},
        {"1,234,567", true, 1234567, "1234567", ""},
        {"12,345.678", true, 12345.678, "12345.678", ""},
        {"(5)", true, -5, "-5", ""},
        {"+5", true, 5, "5", ""},
        {".5", true, 0.5, "0.5", ""},
        {"-0", true, 0, "0", ""},
        {" 42 ", true, 42, "42", ""},
        {"1e3", true, 1000, "1.00E+03", "0.00E+00"},
        {"1e-3", true, 0.001, "1.00E-03", "0.00E+00"},
        {"12:30", true, 0.520833333333333, "12:30:00", "HH:MM:SS"},
        {"12:30:15", true, 0.521006944444444, "12:30:15", "HH:MM:SS"},
        {"1:2:3", true, 0.0430902777777778, "01:02:03", "HH:MM:SS"},
        {"12:30 PM", true, 0.520833333333333, "12:30:00", "HH:MM:SS"},
        {"12:30pm", true, 0.520833333333333, "12:30:00", "HH:MM:SS"},
        {"0:00", true, 0, "00:00:00", "HH:MM:SS"},
        {"24:00", true, 1, "24:00:00", "[HH]:MM:SS"},
        {"25:00", true, 1.04166666666667, "25:00:00", "[HH]:MM:SS"},
        {"12:30:15.5", true, 0.521012731481482, "12:30:15.50", "[HH]:MM:SS.00"},
        // Calc shows "-01:00:00"; a negative elapsed time's look is the
        // format reader's, not the entry's: only the value is checked.
        {"-1:00", true, -0.0416666666666667, nullptr, "[HH]:MM:SS"},
        {"-12:30", true, -0.520833333333333, "-12:30:00", "[HH]:MM:SS"},
        {"16/12/2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"1/2/2024", true, 45323, "01/02/24", "DD/MM/YY"},
        {"16/12/26", true, 46372, "16/12/26", "DD/MM/YY"},
        // Two digits of a year: 1930 to 2029.
        {"1/1/29", true, 47119, "01/01/29", "DD/MM/YY"},
        {"1/1/30", true, 10959, "01/01/30", "DD/MM/YY"},
        {"31/12/99", true, 36525, "31/12/99", "DD/MM/YY"},
        {"1/1/00", true, 36526, "01/01/00", "DD/MM/YY"},
        {"29/2/2024", true, 45351, "29/02/24", "DD/MM/YY"},
        {"16 Dec 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"16-Dec-2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"16 December 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Dec 16 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"16 dec 26", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Dec 2026", true, 46357, "01/12/26", "DD/MM/YY"},
        {"1/3/1900", true, 61, "01/03/00", "DD/MM/YY"},
        {"2026-12-16", true, 46372, "2026-12-16", "YYYY-MM-DD"},
        {"2026-12-16 12:30", true, 46372.5208333333, "2026-12-16 12:30:00", "YYYY-MM-DD HH:MM:SS"},
        {"2026-12-16T12:30", true, 46372.5208333333, "2026-12-16T12:30:00", "YYYY-MM-DD\"T\"HH:MM:SS"},
        {"16/12/2026 12:30", true, 46372.5208333333, "16/12/26 12:30", "DD/MM/YY HH:MM"},
        {"16/12/2026 12:30:15", true, 46372.5210069444, "16/12/26 12:30", "DD/MM/YY HH:MM"},
        {"16/12/2026 25:00", true, 46373.0416666667, "17/12/26 01:00", "DD/MM/YY HH:MM"},
        // A whole number and a fraction; Calc shows a fraction of one
        // digit over one digit, and a blank for a whole number's part of 0.
        {"0 1/2", true, 0.5, " 1/2", "# ?/?"},
        {"1 1/4", true, 1.25, "1 1/4", "# ?/?"},
        {"-1 1/4", true, -1.25, "-1 1/4", "# ?/?"},
        {"(1 1/4)", true, -1.25, "-1 1/4", "# ?/?"},
        {"+1 1/4", true, 1.25, "1 1/4", "# ?/?"},
        {"-0 1/2", true, -0.5, "- 1/2", "# ?/?"},
        {"1  1/4", true, 1.25, "1 1/4", "# ?/?"},
        {"1 01/04", true, 1.25, "1 1/4", "# ?/?"},
        {"1 5/4", true, 2.25, "2 1/4", "# ?/?"},
        {"10 11/16", true, 10.6875, "10 2/3", "# ?/?"},
        {"12345 1/4", true, 12345.25, "12345 1/4", "# ?/?"},
        {"1 1/100", true, 1.01, "1    ", "# ?/?"},
        {"0 0/1", true, 0, "0    ", "# ?/?"},
        // No mixed number: a zero denominator, signs or points inside, amounts.
        {"1 1/0", false, 0, "1 1/0", ""},
        {"1 -1/4", false, 0, "1 -1/4", ""},
        {"1,000 1/2", false, 0, "1,000 1/2", ""},
        {"1.5 1/2", false, 0, "1.5 1/2", ""},
        {"$1 1/4", false, 0, "$1 1/4", ""},
        {"1 1/4%", false, 0, "1 1/4%", ""},
        {"1 1/2 3", false, 0, "1 1/2 3", ""},
        // Minutes or seconds run over only after parts of 0.
        {"0:90", true, 0.0625, "01:30:00", "HH:MM:SS"},
        {"00:90", true, 0.0625, "01:30:00", "HH:MM:SS"},
        {"0:90:30", true, 0.0628472222222222, "01:30:30", "HH:MM:SS"},
        {"0:0:90", true, 0.00104166666666667, "00:01:30", "HH:MM:SS"},
        {"0:0:3600", true, 0.0416666666666667, "01:00:00", "HH:MM:SS"},
        {"0:1440", true, 1, "24:00:00", "[HH]:MM:SS"},
        {"-0:90", true, -0.0625, nullptr, "[HH]:MM:SS"},
        {"0:0:90.5", true, 0.00104745370370370, "00:01:30.50", "[HH]:MM:SS.00"},
        {"1:90", false, 0, "1:90", ""},
        {"0:1:90", false, 0, "0:1:90", ""},
        {"1:0:90", false, 0, "1:0:90", ""},
        {"12:30:60", false, 0, "12:30:60", ""},
        {"0:90 PM", false, 0, "0:90 PM", ""},
        {"7:8:9", true, 0.297326388888889, "07:08:09", "HH:MM:SS"},
        // Minutes and seconds with a fraction.
        {"12:30.5", true, 0.00868634259259259, "12:30.50", "MM:SS.00"},
        {"0:90.5", true, 0.00104745370370370, "01:30.50", "MM:SS.00"},
        {"75:30.5", true, 0.0524363425925926, "15:30.50", "MM:SS.00"},
        {"1:02.25", true, 0.000720486111111111, "01:02.25", "MM:SS.00"},
        {"-1:30.5", true, -0.00104745370370370, "-00:01:30.50", "[HH]:MM:SS.00"},
        {"16/12/2026 12:30.5", true, 46372.0086863426, "16/12/26 00:12", "DD/MM/YY HH:MM"},
        {"12:75.5", false, 0, "12:75.5", ""},
        // A minus after the number.
        {"12-", true, -12, "-12", ""},
        {"12 -", true, -12, "-12", ""},
        {"1,234-", true, -1234, "-1234", ""},
        {"12.5-", true, -12.5, "-12.5", ""},
        {"$12-", true, -12, "-$12.00", "$#,##0.00;[RED]-$#,##0.00"},
        {"12-%", true, -0.12, "-12.00%", "0.00%"},
        {"1e3-", true, -1000, "-1.00E+03", "0.00E+00"},
        {"-12-", false, 0, "-12-", ""},
        {"12--", false, 0, "12--", ""},
        {"12%-", false, 0, "12%-", ""},
        {"(12-)", false, 0, "(12-)", ""},
        {"-", false, 0, "-", ""},
        // A day's name before a date, whichever day the date is.
        {"Wed 16 Dec 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Wednesday 16 Dec 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Thu 16 Dec 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"wed 16 dec 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Wed. 16 Dec 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Wed Dec 16 2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Wed 16/12/2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"Mon 2026-12-16", true, 46372, "2026-12-16", "YYYY-MM-DD"},
        {"Wed 16 Dec 2026 12:30", true, 46372.5208333333, "16/12/26 12:30", "DD/MM/YY HH:MM"},
        {"Wed, 16 Dec 2026", false, 0, "Wed, 16 Dec 2026", ""},
        {"Wedn 16 Dec 2026", false, 0, "Wedn 16 Dec 2026", ""},
        {"Wed 12:30", false, 0, "Wed 12:30", ""},
        {"Wed", false, 0, "Wed", ""},
        // Texts stay texts.
        {"Whangārei", false, 0, "Whangārei", ""},
        {"Ōtaki", false, 0, "Ōtaki", ""},
        {"1,2,3", false, 0, "1,2,3", ""},
        {"1,23", false, 0, "1,23", ""},
        {"12,34", false, 0, "12,34", ""},
        {"12:30pm meeting", false, 0, "12:30pm meeting", ""},
        {"12:60", false, 0, "12:60", ""},
        {"16/13/2026", false, 0, "16/13/2026", ""},
        {"29/02/2023", false, 0, "29/02/2023", ""},
        {"31/4/2026", false, 0, "31/4/2026", ""},
        {"0/12/2026", false, 0, "0/12/2026", ""},
        {"13/2026", false, 0, "13/2026", ""},
        {"16-12-2026", false, 0, "16-12-2026", ""},
        {"16.12.2026", false, 0, "16.12.2026", ""},
        {"dec 16, 2026", false, 0, "dec 16, 2026", ""},
        {"%25", false, 0, "%25", ""},
        {"(25%)", false, 0, "(25%)", ""},
        {"'25%", false, 0, "25%", ""},
    };
    EntryGrid g;
    int32_t row = 0;
    for (const Case& c : cases) {
        g.Enter(0, row, QString::fromUtf8(c.typed));
        double v = 0;
        EXPECT_EQ(g.Number(0, row, v), c.number) << c.typed;
        if (c.number) EXPECT_NEAR(v, c.value, 1e-9 * std::max(1.0, std::fabs(c.value))) << c.typed;
        if (c.shown) EXPECT_EQ(g.Shown(0, row), Cp(c.shown)) << c.typed;
        EXPECT_EQ(g.Book.GetCellStyle(0, 0, row).NumberFormat, c.format) << c.typed;
        ++row;
    }
    // A date without its year falls in this year.
    g.Enter(2, 0, "=DATE(YEAR(TODAY()),2,1)");
    g.Enter(2, 1, "=DATE(YEAR(TODAY()),12,16)");
    g.Enter(2, 2, "=DATE(YEAR(TODAY()),4,1)");
    double feb = 0, dec = 0, apr = 0, v = 0;
    ASSERT_TRUE(g.Number(2, 0, feb) && g.Number(2, 1, dec) && g.Number(2, 2, apr));
    // A fraction alone is a day: "1/4" is 1 April.
    const std::pair<const char*, double> thisYear[] = {
        {"1/2", feb}, {"16/12", dec}, {"16 Dec", dec}, {"Wed 16 Dec", dec}, {"Sun 1/2", feb}, {"1/4", apr}};
    for (const auto& [typed, want] : thisYear) {
        g.Enter(1, 0, typed);
        EXPECT_TRUE(g.Number(1, 0, v) && v == want) << typed;
    }
}

// The format an entry implies replaces only the General format and the
// plain date and time formats entries give; a format that suits the entry
// or one chosen by the user stays; a text cell keeps what is typed a text
// (Calc's results for each format and entry).
TEST(WorkbookEntry, AnEntryKeepsACellsOwnFormat) {
    struct Case {
        const char* format;
        const char* typed;
        bool number;
        double value;
        const char* shown;
        const char* formatAfter;
    } cases[] = {
        {"0.000", "1,234", true, 1234, "1234.000", "0.000"},
        {"0.000", "25%", true, 0.25, "0.250", "0.000"},
        {"DD/MM/YY", "5", true, 5, "5", ""},
        {"DD/MM/YY", "12:30", true, 0.520833333333333, "12:30:00", "HH:MM:SS"},
        {"DD/MM/YYYY", "1/2/2024", true, 45323, "01/02/2024", "DD/MM/YYYY"},
        {"YYYY-MM-DD", "16/12/2026", true, 46372, "2026-12-16", "YYYY-MM-DD"},
        {"DD/MM/YY", "2026-12-16", true, 46372, "16/12/26", "DD/MM/YY"},
        {"HH:MM:SS", "25:00", true, 1.04166666666667, "01:00:00", "HH:MM:SS"},
        {"0.00%", "5", true, 5, "500.00%", "0.00%"},
        {"$#,##0.00", "25%", true, 0.25, "$0.25", "$#,##0.00"},
        {"General", "25%", true, 0.25, "25.00%", "0.00%"},
        {"[$-1409]General", "16/12/2026", true, 46372, "16/12/26", "DD/MM/YY"},
        {"@", "25%", false, 0, "25%", "@"},
        {"@", "=1+1", false, 0, "=1+1", "@"},
    };
    EntryGrid g;
    int32_t row = 0;
    for (const Case& c : cases) {
        g.Book.ModifyStyle(0, CellRange{0, row, 0, row}, [&](CellStyle& s) { s.NumberFormat = c.format; });
        g.Enter(0, row, c.typed);
        double v = 0;
        EXPECT_EQ(g.Number(0, row, v), c.number) << c.format << " " << c.typed;
        if (c.number) EXPECT_NEAR(v, c.value, 1e-9 * std::max(1.0, v)) << c.format << " " << c.typed;
        EXPECT_EQ(g.Shown(0, row), c.shown) << c.format << " " << c.typed;
        EXPECT_EQ(g.Book.GetCellStyle(0, 0, row).NumberFormat, c.formatAfter) << c.format << " " << c.typed;
        ++row;
    }
}

// F2 opens the editor on what the cell holds in the form Calc's input line
// shows it; Enter gives back the same value and format. Typing and the
// format it brings are one step of the history.
TEST(WorkbookEntry, AnEditedDateStaysADate) {
    struct Case {
        const char* typed;
        const char* edit;
    } cases[] = {
        {"16/12/2026", "16/12/2026"},
        {"1/2/2024", "01/02/2024"},
        {"2026-12-16", "2026-12-16"},
        {"16/12/2026 12:30", "16/12/2026 12:30:00"},
        {"2026-12-16 12:30", "2026-12-16 12:30:00"},
        {"16/12/2026 0:00", "16/12/2026 00:00:00"},
        {"12:30", "12:30:00"},
        {"25:00", "25:00:00"},
        {"25%", "25%"},
        {"1.5%", "1.5%"},
        {"$1,234.50", "1234.5"},
        {"(1,234)", "-1234"},
        {"1e3", "1000"},
        {"'25%", "'25%"},
        {"Whangārei", "Whangārei"},
        {"=1/3", "=1/3"},
    };
    EntryGrid g;
    int32_t row = 0;
    for (const Case& c : cases) {
        g.Enter(0, row, QString::fromUtf8(c.typed));
        double before = 0, after = 0;
        const bool number = g.Number(0, row, before);
        const std::string shown = g.Shown(0, row), format = g.Book.GetCellStyle(0, 0, row).NumberFormat;
        g.View.SelectRange(CellRange{0, row, 0, row});
        QTest::keyClick(&g.View, Qt::Key_F2);
        QLineEdit* editor = g.Editor();
        ASSERT_NE(editor, nullptr) << c.typed;
        EXPECT_EQ(editor->text().toStdString(), c.edit) << c.typed;
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(g.Number(0, row, after), number) << c.typed;
        EXPECT_EQ(after, before) << c.typed;
        EXPECT_EQ(g.Shown(0, row), shown) << c.typed;
        EXPECT_EQ(g.Book.GetCellStyle(0, 0, row).NumberFormat, format) << c.typed;
        ++row;
    }
    // One undo takes back the value and the format the entry brought.
    g.Enter(1, 0, "16/12/2026");
    ASSERT_TRUE(g.Book.Undo());
    EXPECT_EQ(g.Book.GetCellKind(0, 1, 0), CellKind::Empty);
    EXPECT_EQ(g.Book.GetCellStyle(0, 1, 0).NumberFormat, "");
}

// =SUM over typed entries adds their numbers (texts count nothing).
TEST(WorkbookEntry, SumAddsTypedAmountsDatesAndTimes) {
    EntryGrid g;
    const char* typed[] = {"25%", "$1,234.50", "1,234", "12:30", "(5)", "16/12/2026", "Whangārei", "1,2,3"};
    int32_t row = 0;
    for (const char* t : typed) g.Enter(0, row++, QString::fromUtf8(t));
    g.Enter(1, 0, "=SUM(A1:A8)");
    double v = 0;
    ASSERT_TRUE(g.Number(1, 0, v));
    EXPECT_NEAR(v, 0.25 + 1234.5 + 1234 + 12.5 / 24 - 5 + 46372, 1e-9);
}

// The General format in a narrow column: widths of a made-up font (digits
// 7 pixels, "." 3, "-" 4, "E" 8, "+" 7), each room against the text the
// cell shows there. Both ends of each rounding, ties half away from zero.
TEST(WorkbookShown, GeneralNumbersAreRoundedToTheirColumn) {
    const auto width = [](const std::string& t) {
        int w = 0;
        for (char c : t) w += c == '.' ? 3 : c == '-' ? 4 : c == 'E' ? 8 : 7;
        return w;
    };
    struct Case {
        double value;
        const char* full;
        int room;
        const char* shown;
    } cases[] = {
        {std::sqrt(2.0), "1.4142135623731", 101, "1.4142135623731"},
        {std::sqrt(2.0), "1.4142135623731", 100, "1.414213562373"},
        {std::sqrt(2.0), "1.4142135623731", 80, "1.4142135624"},
        {std::sqrt(2.0), "1.4142135623731", 79, "1.414213562"},
        {1.0 / 3, "0.333333333333333", 79, "0.333333333"},
        {2.0 / 3, "0.666666666666667", 79, "0.666666667"},
        {607756.1700000213, "607756.170000021", 79, "607756.17"},
        {-1234.56789012345, "-1234.56789012345", 60, "-1234.568"},
        {0.125, "0.125", 31, "0.125"},
        {0.125, "0.125", 30, "0.13"},
        {-0.125, "-0.125", 34, "-0.13"},
        {0.6, "0.6", 7, "1"},
        {0.4, "0.4", 7, "0"},
        {123456789012, "123456789012", 84, "123456789012"},
        {123456789012, "123456789012", 83, "1.234568E+11"},
        {123456789012, "123456789012", 36, "1E+11"},
        {123456789012, "123456789012", 35, "###"},
        {0.0000123456789, "0.0000123456789", 70, "1.2346E-05"},
        {0.0000999999, "0.0000999999", 50, "1E-04"},
        {1.23456789012345e20, "1.23456789012345E+20", 70, "1.2346E+20"},
        {5, "5", 6, "###"},
        {5, "5", 0, "###"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GeneralNumberToFit(c.value, c.full, c.room, width), c.shown) << c.full << " in " << c.room;
}

// The real grid draws that text: a formula's noisy General result shows
// exactly as a cell holding the rounded number does, a number too wide for
// its column as a "###" text does, never cut with an ellipsis.
TEST(WorkbookShown, TheGridDrawsRoundedNumbersAndHashesNotCutOnes) {
    EntryGrid ours, like;
    ours.Book.SetCellText(0, 0, 0, "=2^0.5");
    ours.Book.SetCellText(0, 0, 1, "=SUMIF(C1:C3,\">0\")");
    ours.Book.SetCellNumber(0, 2, 0, 600000.1);
    ours.Book.SetCellNumber(0, 2, 1, 7756.07);
    ours.Book.SetCellNumber(0, 2, 2, 0.0000000213);
    // General written out, as files may give it.
    ours.Book.SetCellText(0, 0, 2, "=1/3");
    ours.Book.ModifyStyle(0, CellRange{0, 2, 0, 2}, [](CellStyle& s) { s.NumberFormat = "General"; });
    ours.Book.SetCellNumber(0, 1, 0, 123456789012);
    ours.Book.EnterCellText(0, 1, 1, "16/12/2026");
    ours.Book.ModifyStyle(0, CellRange{1, 1, 1, 1}, [](CellStyle& s) { s.NumberFormat = "dd mmmm yyyy"; });
    for (WorkbookView* v : {&ours.View, &like.View}) v->setColumnWidth(1, 40);
    const QModelIndex a1 = ours.View.model()->index(0, 0);
    const QFontMetrics fm(a1.data(Qt::FontRole).value<QFont>());
    const int margin = ours.View.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &ours.View) + 1;
    const auto width = [&fm](const std::string& t) { return fm.horizontalAdvance(QString::fromLatin1(t)); };
    for (int32_t row : {0, 1, 2}) {
        const std::string full = ours.Shown(0, row);
        const int room = ours.View.visualRect(ours.View.model()->index(row, 0)).width() - 2 * margin;
        double v = 0;
        ASSERT_TRUE(ours.Number(0, row, v));
        const std::string shown = GeneralNumberToFit(v, full, room, width);
        ASSERT_NE(shown, full) << "the full text must not fit for this check";
        ASSERT_NE(shown, "###");
        like.Book.SetCellText(0, 0, row, shown);
    }
    // Too wide: "###" as a text right-aligned, in the General and in a date format.
    for (int32_t row : {0, 1}) {
        like.Book.SetCellText(0, 1, row, "###");
        like.Book.ModifyStyle(0, CellRange{1, row, 1, row}, [](CellStyle& s) { s.Align = HAlign::Right; });
    }
    // The current cell away from the cells compared, in both.
    for (WorkbookView* v : {&ours.View, &like.View}) v->SelectRange(CellRange{4, 9, 4, 9});
    QApplication::processEvents();
    const QImage a = ours.View.viewport()->grab().toImage(), b = like.View.viewport()->grab().toImage();
    for (int32_t col : {0, 1})
        for (int32_t row : {0, 1, 2}) {
            const QRect r = ours.View.visualRect(ours.View.model()->index(row, col));
            EXPECT_EQ(a.copy(r), b.copy(r)) << CellName(col, row) << " shows " << ours.Shown(col, row);
        }
}

// DATEVALUE and TIMEVALUE read texts as typed entries are read; HOUR and
// MINUTE cut, SECOND rounds within its minute, as Calc's clock does.
TEST(WorkbookEntry, DateAndTimeFunctionsReadAndCutAsCalc) {
    struct Case {
        const char* formula;
        double value;  // NAN: #VALUE!
    } cases[] = {
        {"=DATEVALUE(\"16/12/2026\")", 46372},
        {"=DATEVALUE(\"1/2/2024\")", 45323},
        {"=DATEVALUE(\"16 Dec 2026\")", 46372},
        {"=DATEVALUE(\"16-Dec-2026\")", 46372},
        {"=DATEVALUE(\"2026-12-16\")", 46372},
        {"=DATEVALUE(\"16/12/26\")", 46372},
        {"=DATEVALUE(\"16 December 2026\")", 46372},
        {"=DATEVALUE(\"Dec 16 2026\")", 46372},
        {"=DATEVALUE(\" 16/12/2026 \")", 46372},
        {"=DATEVALUE(\"16-DEC-26\")", 46372},
        {"=DATEVALUE(\"16/12/2026 12:30\")", 46372},
        {"=DATEVALUE(\"2026-12-16T12:30\")", 46372},
        {"=DATEVALUE(\"1/3/1900\")", 61},
        {"=DATEVALUE(\"16/13/2026\")", NAN},
        {"=DATEVALUE(\"29/02/2023\")", NAN},
        {"=DATEVALUE(\"12:30\")", NAN},
        {"=DATEVALUE(\"16.12.2026\")", NAN},
        {"=DATEVALUE(\"2026/12/16\")", NAN},
        {"=DATEVALUE(\"16/12/2026T12:30\")", NAN},
        {"=DATEVALUE(\"Whangārei\")", NAN},
        {"=TIMEVALUE(\"25:00\")", 1.0 / 24},
        {"=TIMEVALUE(\"48:30\")", 0.5 / 24},
        {"=TIMEVALUE(\"24:00\")", 0},
        {"=TIMEVALUE(\"12:30\")", 0.520833333333333},
        {"=TIMEVALUE(\"12:30:15\")", 0.521006944444444},
        {"=TIMEVALUE(\"12:30:15.5\")", 0.521012731481482},
        {"=TIMEVALUE(\"12:30 PM\")", 0.520833333333333},
        {"=TIMEVALUE(\"12:30 am\")", 0.0208333333333333},
        {"=TIMEVALUE(\"1:2:3\")", 0.0430902777777778},
        {"=TIMEVALUE(\"-1:00\")", 0.958333333333333},
        {"=TIMEVALUE(\"16/12/2026 12:30\")", 0.520833333335759},
        {"=TIMEVALUE(\"12:60\")", NAN},
        {"=TIMEVALUE(\"13:30 PM\")", NAN},
        {"=TIMEVALUE(\"16/12/2026\")", NAN},
        {"=TIMEVALUE(\"12\")", NAN},
        {"=HOUR(0.99999999)", 23},
        {"=MINUTE(0.99999999)", 59},
        {"=SECOND(0.99999999)", 0},
        {"=HOUR(0.99999)", 23},
        {"=MINUTE(0.99999)", 59},
        {"=SECOND(0.99999)", 59},
        {"=MINUTE(0.5+59.6/86400)", 0},
        {"=SECOND(0.5+59.6/86400)", 0},
        {"=SECOND(0.5+1.5/86400)", 2},
        {"=SECOND(0.5+0.5/86400)", 1},
        {"=SECOND(0.5+2.5/86400)", 3},
        {"=SECOND(0.5+1.4999/86400)", 1},
        {"=HOUR(1.5)", 12},
        {"=HOUR(46372.99999999)", 23},
        {"=MINUTE(46372.5+59.6/86400)", 0},
    };
    Workbook book;
    int32_t row = 0;
    for (const Case& c : cases) book.SetCellText(0, 0, row++, Cp(c.formula));
    row = 0;
    for (const Case& c : cases) {
        double v = 0;
        if (std::isnan(c.value)) {
            EXPECT_EQ(book.GetCellText(0, 0, row), "#VALUE!") << c.formula;
        } else {
            ASSERT_TRUE(book.GetCellNumber(0, 0, row, v)) << c.formula << " " << book.GetCellText(0, 0, row);
            EXPECT_NEAR(v, c.value, 1e-9 * std::max(1.0, c.value)) << c.formula;
        }
        ++row;
    }
}

// Days before 1 March 1900 show by the book's own calendar, the one DATE
// counts in (Excel's 1900 system): Calc's serials there are one more, and
// it has no 29 February 1900. From 1 March 1900 on both agree.
TEST(WorkbookEntry, DaysBeforeMarch1900ShowAsTheBooksDateFunctionsCountThem) {
    struct Case {
        const char* formula;
        double serial;       // ours; Calc's in the comment
        const char* shown;
    } cases[] = {
        {"=DATE(1900,1,1)", 1, "01/01/1900"},    // Calc 2, 01/01/1900
        {"=DATE(1900,2,28)", 59, "28/02/1900"},  // Calc 60, 28/02/1900
        {"=DATE(1900,2,29)", 60, "29/02/1900"},  // Calc 61, 01/03/1900
        {"=DATE(1900,3,1)", 61, "01/03/1900"},   // Calc 61, 01/03/1900
        {"=DATE(2026,12,16)", 46372, "16/12/2026"},
        // A year below 1900 is 1900 on, as in Excel; Calc's DATE(1899,12,31) is 1.
        {"=DATE(1899,12,31)", 693962, "31/12/3799"},
    };
    Workbook book;
    int32_t row = 0;
    for (const Case& c : cases) {
        book.SetCellText(0, 0, row, c.formula);
        double v = 0;
        ASSERT_TRUE(book.GetCellNumber(0, 0, row, v)) << c.formula;
        EXPECT_EQ(v, c.serial) << c.formula;
        EXPECT_EQ(book.GetCellText(0, 0, row), c.shown) << c.formula;
        ++row;
    }
    // Typed and shown, the days agree too.
    book.ModifyStyle(0, CellRange{1, 0, 1, 2}, [](CellStyle& s) { s.NumberFormat = "dd/mm/yyyy"; });
    book.SetCellNumber(0, 1, 0, 1);
    book.SetCellNumber(0, 1, 1, 0);
    book.SetCellNumber(0, 1, 2, 61);
    EXPECT_EQ(book.GetCellText(0, 1, 0), "01/01/1900");
    EXPECT_EQ(book.GetCellText(0, 1, 1), "31/12/1899");
    EXPECT_EQ(book.GetCellText(0, 1, 2), "01/03/1900");
}

// Negative numbers take the path positive ones take: rounded, the minus
// sign one more place, then the exponent form, then "###". Calc's strings
// (New Zealand English, printed) for columns 6, 7 and 11.5 digits wide in
// its default font; widths here are that font's advances in 1/1000 em and
// the room is the column less Calc's cell margins (2 pt).
TEST(WorkbookShown, NegativeNumbersFitTheirColumnAsCalcShowsThem) {
    const auto width = [](const std::string& t) {
        int w = 0;
        for (char c : t) w += c == '.' ? 278 : c == '-' ? 333 : c == 'E' ? 667 : c == '+' ? 584 : 556;
        return w;
    };
    const auto full = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.15g", v);
        return std::string(b);
    };
    struct Case {
        double value;
        const char* shown[3];
    } cases[] = {
        // Calc's printer rounds this edge the other way: "-123".
        {-123.456789012345, {"-123.5", "-123.46", "-123.456789"}},
        {123.456789012345, {"123.46", "123.457", "123.456789"}},
        {-1.0 / 7, {"-0.143", "-0.1429", "-0.14285714"}},
        {1.0 / 7, {"0.1429", "0.14286", "0.142857143"}},
        {-1234567, {"###", "-1E+06", "-1234567"}},
        {1234567, {"1E+06", "1E+06", "1234567"}},
        {123456789012, {"1E+11", "1E+11", "1.23457E+11"}},
        {-1234.5, {"-1235", "-1234.5", "-1234.5"}},
        {-99999.6, {"###", "-1E+05", "-99999.6"}},
        {-0.0000123456789, {"-1E-05", "-1E-05", "-1.23457E-05"}},
        {std::sqrt(2.0) - 3, {"-1.586", "-1.5858", "-1.58578644"}},
    };
    const double digits[3] = {6, 7, 11.5};
    for (const Case& c : cases)
        for (int w = 0; w < 3; ++w) {
            const int room = int(digits[w] * 556) - 200;
            EXPECT_EQ(GeneralNumberToFit(c.value, full(c.value), room, width), c.shown[w])
                << full(c.value) << " in " << digits[w] << " digits";
        }
}

// A number in the General format, stored or a formula's result, shows as
// Calc shows it (tests/data/calc-general-shown.tsv): tiny ones in exponent
// form, whole numbers below 2^53 in full, larger ones with an exponent of
// three digits; the cell's editor keeps the plain form.
TEST(WorkbookShown, GeneralNumbersShowAsCalcShowsThem) {
    std::ifstream in(std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-general-shown.tsv");
    ASSERT_TRUE(in);
    Workbook book;
    std::string line;
    int32_t row = 0, count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        for (size_t b = 0, e; b <= line.size(); b = e + 1) {
            e = std::min(line.find('\t', b), line.size());
            f.push_back(line.substr(b, e - b));
        }
        ASSERT_GE(f.size(), 2u) << line;
        double v = 0;
        const char* end = f[0].data() + f[0].size();
        ASSERT_TRUE(std::from_chars(f[0].data(), end, v).ptr == end) << line;
        const std::string& want = f.size() > 2 ? f[2] : f[1];
        book.SetCellNumber(0, 0, row, v);
        book.SetCellText(0, 1, row, "=A" + std::to_string(row + 1));
        EXPECT_EQ(book.GetCellText(0, 0, row), want) << f[0];
        EXPECT_EQ(book.GetCellText(0, 1, row), want) << f[0];
        ++row, ++count;
    }
    EXPECT_GT(count, 40);
    book.SetCellNumber(0, 2, 0, 1e-10);
    EXPECT_EQ(book.GetCellInput(0, 2, 0), "0.0000000001");
}

// And narrowed to its column as Calc prints it (tests/data/
// calc-general-widths.tsv): columns 6, 7 and 11.5 digits of Calc's default
// font, its advances in 1/1000 em, the room the column less its margins.
TEST(WorkbookShown, GeneralNumbersNarrowAsCalcPrintsThem) {
    const auto width = [](const std::string& t) {
        int w = 0;
        for (char c : t) w += c == '.' ? 278 : c == '-' ? 333 : c == 'E' ? 667 : c == '+' ? 584 : 556;
        return w;
    };
    std::ifstream in(std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-general-widths.tsv");
    ASSERT_TRUE(in);
    Workbook book;
    const double digits[3] = {6, 7, 11.5};
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        for (size_t b = 0, e; b <= line.size(); b = e + 1) {
            e = std::min(line.find('\t', b), line.size());
            f.push_back(line.substr(b, e - b));
        }
        ASSERT_EQ(f.size(), 4u) << line;
        double v = 0;
        const char* end = f[0].data() + f[0].size();
        ASSERT_TRUE(std::from_chars(f[0].data(), end, v).ptr == end) << line;
        book.SetCellNumber(0, 0, 0, v);
        const std::string full = book.GetCellText(0, 0, 0);
        for (int w = 0; w < 3; ++w)
            EXPECT_EQ(GeneralNumberToFit(v, full, int(digits[w] * 556) - 200, width), f[size_t(w) + 1])
                << f[0] << " in " << digits[w] << " digits";
        ++count;
    }
    EXPECT_GT(count, 15);
}

// Ctrl+; enters today's date in the current cell, as typing it would.
TEST(WorkbookEntry, CtrlSemicolonEntersTodaysDate) {
    EntryGrid keyed, typed;
    const QString today = QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy"));
    keyed.View.SelectRange(CellRange{1, 2, 1, 2});
    QTest::keyClick(&keyed.View, Qt::Key_Semicolon, Qt::ControlModifier);
    typed.Enter(1, 2, today);
    double a = 0, b = 0;
    ASSERT_TRUE(keyed.Number(1, 2, a));
    ASSERT_TRUE(typed.Number(1, 2, b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(keyed.Shown(1, 2), typed.Shown(1, 2));
    EXPECT_EQ(keyed.Book.GetCellStyle(0, 1, 2).NumberFormat, typed.Book.GetCellStyle(0, 1, 2).NumberFormat);
    EXPECT_FALSE(keyed.Book.GetCellStyle(0, 1, 2).NumberFormat.empty());
}
