// A book's look kept through its files and shown: column widths and row
// heights, font colours, wrapped text, comments and (.xlsx) conditional
// formats, read from a book LibreOffice Calc
// saved (scripts/calc-look.py made calc-look.ods and .xlsx, and reads them
// as Calc shows them: the numbers below), saved as .xlsx and .dlw and read
// back; widths per book and sheet, moved with columns, in the grid.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookView.h"

#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {

std::string LookFixture(const char* ext) {
    return std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-look." + ext;
}

// What Calc shows of the fixture's first sheet (calc-look.py --read):
// widths of A..E and heights of rows 1..5 in pixels at 96 dpi (0: the
// grid's default, which Calc draws at its own 85 and 17).
struct LookExpected {
    int32_t Widths[5] = {0, 200, 40, 150, 0};
    int32_t Heights[5] = {0, 0, 45, 60, 0};
};

void ExpectCalcLook(const Workbook& b, const std::string& what) {
    SCOPED_TRACE(what);
    const LookExpected e;
    for (int32_t c = 0; c < 5; ++c) EXPECT_NEAR(b.ColumnWidth(0, c), e.Widths[c], 1) << "column " << c;
    for (int32_t r = 0; r < 5; ++r) EXPECT_NEAR(b.RowHeight(0, r), e.Heights[r], 1) << "row " << r;
    EXPECT_EQ(b.GetCellStyle(0, 3, 0).FontColour, 0xC9211E);
    EXPECT_EQ(b.GetCellStyle(0, 3, 1).FontColour, 0x2A6099);
    EXPECT_EQ(b.GetCellStyle(0, 0, 0).FontColour, -1);
    EXPECT_TRUE(b.GetCellStyle(0, 3, 3).Wrap);
    EXPECT_FALSE(b.GetCellStyle(0, 3, 0).Wrap);
    EXPECT_EQ(b.GetCellText(0, 3, 1), "1250.5");
    // Comments, in the book's code page (which has no macrons).
    EXPECT_EQ(b.GetCellComment(0, 0, 0), platform::Utf8ToCp1252("Checked in Whang\u0101rei"));
    EXPECT_EQ(b.GetCellComment(0, 1, 0), platform::Utf8ToCp1252("O\u0304taki survey date"));
    EXPECT_FALSE(b.HasCellComment(0, 0, 1));
}

// The conditional formats of an .xlsx as the file holds them: kept whole.
void ExpectConditionalFormats(const Workbook& b, const std::string& what) {
    SCOPED_TRACE(what);
    const SheetData& s = detail::Sheet(b, 0);
    EXPECT_NE(ConditionsXml(s.Conditions).find("sqref=\"E1:E6\""), std::string::npos);
    EXPECT_NE(ConditionsXml(s.Conditions).find("operator=\"greaterThan\""), std::string::npos);
    EXPECT_NE(ConditionsXml(s.Conditions).find("<formula>MOD(F1,20)=0</formula>"), std::string::npos);
    EXPECT_NE(ConditionsXml(s.Conditions).find("type=\"colorScale\""), std::string::npos);
    ASSERT_EQ(s.Conditions.Styles.size(), 3u);
    EXPECT_NE(s.Conditions.Styles[0].find("FFCC0000"), std::string::npos);
    // E1:E6 hold 1..6: over 4 red on pink, 1 to 2 green on pale green
    // (both ends), others their own.
    const struct {
        int32_t Row, Fill, Colour;
    } cases[] = {{0, 0xCCFFCC, 0x006600}, {1, 0xCCFFCC, 0x006600}, {2, -1, -1},
                 {3, -1, -1},             {4, 0xFFCCCC, 0xCC0000}, {5, 0xFFCCCC, 0xCC0000}};
    for (const auto& c : cases) {
        CellStyle st = b.GetCellStyle(0, 4, c.Row);
        EXPECT_EQ(b.ConditionalStyle(0, 4, c.Row, st), c.Fill >= 0) << c.Row;
        EXPECT_EQ(st.Fill, c.Fill) << c.Row;
        EXPECT_EQ(st.FontColour, c.Colour) << c.Row;
    }
    CellStyle outside = b.GetCellStyle(0, 3, 1);
    EXPECT_FALSE(b.ConditionalStyle(0, 3, 1, outside));
}

} // namespace

TEST(WorkbookLook, CalcBooksKeepSizesColoursAndWrapThroughXlsxAndDlw) {
    TempDir dir;
    for (const char* ext : {"xlsx", "ods"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, LookFixture(ext), error)) << error;
        ExpectCalcLook(b, std::string("read from .") + ext);
        const bool xlsx = std::string(ext) == "xlsx";
        if (xlsx) ExpectConditionalFormats(b, "read from .xlsx");
        // For Calc to judge what we write: scripts/calc-look.py --read on
        // these shows what it shows of the fixtures themselves.
        if (const char* out = std::getenv("BRAKON_CALC_LOOK_OUT"))
            ASSERT_TRUE(ExportWorkbookXlsx(b, std::string(out) + "/from-" + ext + ".dlw", error)) << error;
        // A .dlw is the same format as .xlsx: both read back alike.
        for (const char* saved : {"look.xlsx", "look.dlw"}) {
            const std::string path = dir.Path() + "/" + ext + "-" + saved;
            ASSERT_TRUE(ExportWorkbookXlsx(b, path, error)) << error;
            Workbook back;
            ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
            ExpectCalcLook(back, std::string(".") + ext + " saved as " + saved);
            if (xlsx) ExpectConditionalFormats(back, std::string(".xlsx saved as ") + saved);
        }
    }
}

TEST(WorkbookLook, SizesRoundTripAtBothEndsOfTheirRanges) {
    // The narrowest and widest columns, the rows of the default heights
    // of the file (17 pixels) and of its writer (20), a far column and row.
    const int32_t widths[] = {1, 7, 8, 12, 13, 64, 77, 85, 100, 101, 1889, kMaxColumnWidth};
    const int32_t heights[] = {1, 17, 19, 20, 21, 45, kMaxRowHeight};
    Workbook b;
    for (int32_t i = 0; i < int32_t(std::size(widths)); ++i) b.SetColumnWidth(0, i, widths[i]);
    for (int32_t i = 0; i < int32_t(std::size(heights)); ++i) b.SetRowHeight(0, i, heights[i]);
    b.SetColumnWidth(0, kSheetColumns - 1, 77);
    b.SetRowHeight(0, kSheetRows - 1, 33);
    const int s2 = b.AddSheet("Otaki");
    b.SetColumnWidth(s2, 2, 150);
    TempDir dir;
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "/sizes.dlw", error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "/sizes.dlw", error)) << error;
    // A file keeps widths in steps of about a pixel: read back within one,
    // and the same again when saved once more.
    for (int32_t i = 0; i < int32_t(std::size(widths)); ++i) EXPECT_NEAR(back.ColumnWidth(0, i), widths[i], 1) << i;
    for (int32_t i = 0; i < int32_t(std::size(heights)); ++i) EXPECT_EQ(back.RowHeight(0, i), heights[i]) << i;
    EXPECT_NEAR(back.ColumnWidth(0, kSheetColumns - 1), 77, 1);
    EXPECT_EQ(back.RowHeight(0, kSheetRows - 1), 33);
    EXPECT_EQ(back.ColumnWidths(0).size(), std::size(widths) + 1);
    EXPECT_EQ(back.ColumnWidth(1, 2), 150);
    EXPECT_EQ(back.ColumnWidth(1, 1), 0);
    ASSERT_TRUE(ExportWorkbookXlsx(back, dir.Path() + "/again.xlsx", error)) << error;
    Workbook again;
    ASSERT_TRUE(ImportWorkbookFile(again, dir.Path() + "/again.xlsx", error)) << error;
    EXPECT_EQ(again.ColumnWidths(0), back.ColumnWidths(0));
    EXPECT_EQ(again.RowHeights(0), back.RowHeights(0));
}

TEST(WorkbookLook, SizesAreKeptWithinLimitsAndMoveWithRowsAndColumns) {
    Workbook b;
    b.SetColumnWidth(0, 1, 120);
    b.SetColumnWidth(0, 3, 99999);
    b.SetColumnWidth(0, -1, 50);
    b.SetColumnWidth(0, kSheetColumns, 50);
    EXPECT_EQ(b.ColumnWidth(0, 3), kMaxColumnWidth);
    EXPECT_EQ(b.ColumnWidths(0).size(), 2u);
    b.SetRowHeight(0, 4, 40);
    b.SetRowHeight(0, 6, 99999);
    EXPECT_EQ(b.RowHeight(0, 6), kMaxRowHeight);
    EXPECT_TRUE(b.IsModified());

    ASSERT_TRUE(b.InsertColumns(0, 0, 2));
    EXPECT_EQ(b.ColumnWidth(0, 1), 0);
    EXPECT_EQ(b.ColumnWidth(0, 3), 120);
    b.DeleteColumns(0, 3, 1);  // the sized column itself goes
    EXPECT_EQ(b.ColumnWidth(0, 3), 0);
    EXPECT_EQ(b.ColumnWidth(0, 4), kMaxColumnWidth);
    ASSERT_TRUE(b.InsertRows(0, 5, 3));
    EXPECT_EQ(b.RowHeight(0, 4), 40);
    EXPECT_EQ(b.RowHeight(0, 9), kMaxRowHeight);
    b.DeleteRows(0, 0, 4);
    EXPECT_EQ(b.RowHeight(0, 0), 40);
    EXPECT_EQ(b.RowHeight(0, 5), kMaxRowHeight);
    b.Undo();
    EXPECT_EQ(b.RowHeight(0, 4), 40);

    b.SetColumnWidth(0, 4, 0);
    EXPECT_EQ(b.ColumnWidth(0, 4), 0);
    b.Clear();
    EXPECT_TRUE(b.ColumnWidths(0).empty());
    EXPECT_TRUE(b.RowHeights(0).empty());
}

namespace {

QImage LookShot(WorkbookView& v) {
    v.resize(900, 400);
    v.show();
    QApplication::processEvents();
    return v.viewport()->grab().toImage();
}

// The cell's rectangle in the viewport.
QRect CellRect(WorkbookView& v, int col, int row) {
    return QRect(v.columnViewportPosition(col), v.rowViewportPosition(row), v.columnWidth(col), v.rowHeight(row));
}

// The rightmost column of the rectangle holding a pixel near `colour`; -1
// for none.
int RightmostOf(const QImage& img, const QRect& r, QColor colour, int tolerance = 60) {
    int right = -1;
    for (int y = r.top() + 2; y < r.bottom() - 1; ++y)
        for (int x = r.left() + 1; x < r.right() - 1; ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) + std::abs(p.blue() - colour.blue()) <
                tolerance)
                right = std::max(right, x);
        }
    return right;
}

// How tall the dark text in the rectangle stands, in pixels (0 for none).
int InkHeight(const QImage& img, const QRect& r) {
    int top = -1, bottom = -1;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
        for (int x = r.left() + 2; x < r.right() - 2; ++x)
            if (img.pixelColor(x, y).lightness() < 128) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

TEST(WorkbookLookView, CalcBookShowsItsWidthsHeightsColoursAndWrap) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, LookFixture("xlsx"), error)) << error;
    WorkbookView v(b);
    QImage img = LookShot(v);
    EXPECT_EQ(v.columnWidth(1), b.ColumnWidth(0, 1));
    EXPECT_EQ(v.columnWidth(2), b.ColumnWidth(0, 2));
    EXPECT_EQ(v.rowHeight(3), b.RowHeight(0, 3));
    EXPECT_EQ(v.columnWidth(0), v.horizontalHeader()->defaultSectionSize());
    // The long date fills its wide column (as "###" it would stay in its
    // first few digits' room).
    EXPECT_EQ(v.model()->data(v.model()->index(0, 1)).toString(), "Wednesday, 16 December 2026");
    const QRect date = CellRect(v, 1, 0);
    EXPECT_GT(RightmostOf(img, date, Qt::black, 200) - date.left(), 120);
    // The red text is drawn red.
    EXPECT_GE(RightmostOf(img, CellRect(v, 3, 0), QColor(0xC9, 0x21, 0x1E)), 0);
    EXPECT_LT(RightmostOf(img, CellRect(v, 0, 0), QColor(0xC9, 0x21, 0x1E)), 0);
    // A conditional format's fill: E5 (5, over 4) pink, E3 plain.
    EXPECT_GE(RightmostOf(img, CellRect(v, 4, 4), QColor(0xFF, 0xCC, 0xCC), 10), 0);
    EXPECT_LT(RightmostOf(img, CellRect(v, 4, 2), QColor(0xFF, 0xCC, 0xCC), 10), 0);
    // The wrapped text takes several lines of its tall row.
    EXPECT_GE(InkHeight(img, CellRect(v, 3, 3)), 25);
}

TEST(WorkbookLookView, WrappedTextStaysInItsCell) {
    for (const bool wrap : {false, true}) {
        Workbook b;
        // The book's texts are Windows-1252, which has no macrons.
        b.SetCellText(0, 0, 0, "Survey of the reserve from Whangarei to Otaki, checked twice");
        b.ModifyStyle(0, {0, 0, 0, 0}, [wrap](CellStyle& s) { s.Wrap = wrap; });
        b.SetRowHeight(0, 0, 60);
        WorkbookView v(b);
        LookShot(v);
        v.SelectRange({5, 5, 5, 5});  // the text dark on white
        const QImage img = LookShot(v);
        // Unwrapped, it runs on over the empty cells beside it on one line.
        EXPECT_EQ(RightmostOf(img, CellRect(v, 1, 0), Qt::black, 200) >= 0, !wrap);
        // Wrapped, it stands three lines tall.
        if (wrap)
            EXPECT_GE(InkHeight(img, CellRect(v, 0, 0)), 30);
        else
            EXPECT_LE(InkHeight(img, CellRect(v, 0, 0)), 15);
    }
}

TEST(WorkbookLookView, DraggedSizesStayWithTheirBookAndSheet) {
    Workbook b;
    b.SetCellText(0, 0, 0, "Whangarei");
    const int s2 = b.AddSheet("Otaki");
    WorkbookView v(b);
    LookShot(v);
    const int usual = v.horizontalHeader()->defaultSectionSize();
    const int usualRow = v.verticalHeader()->defaultSectionSize();
    // Drag the edge between B and C of the header 40 pixels to the right.
    QHeaderView* h = v.horizontalHeader();
    const int edge = h->sectionViewportPosition(1) + h->sectionSize(1) - 1;
    const int y = h->height() / 2;
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
    QTest::mouseMove(h->viewport(), QPoint(edge + 20, y));
    QTest::mouseMove(h->viewport(), QPoint(edge + 40, y));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(edge + 40, y));
    EXPECT_EQ(v.columnWidth(1), usual + 40);
    EXPECT_EQ(b.ColumnWidth(0, 1), usual + 40);
    EXPECT_TRUE(b.IsModified());
    v.verticalHeader()->resizeSection(2, 50);
    EXPECT_EQ(b.RowHeight(0, 2), 50);

    // Another sheet has its own; back again, the first has its drag.
    b.SetActiveSheet(s2);
    QApplication::processEvents();
    EXPECT_EQ(v.columnWidth(1), usual);
    EXPECT_EQ(v.rowHeight(2), usualRow);
    b.SetColumnWidth(s2, 4, 33);
    b.SetActiveSheet(s2);
    b.SetActiveSheet(0);
    QApplication::processEvents();
    EXPECT_EQ(v.columnWidth(1), usual + 40);
    EXPECT_EQ(v.columnWidth(4), usual);
    EXPECT_EQ(v.rowHeight(2), 50);

    // A new book starts at the defaults.
    b.Clear();
    QApplication::processEvents();
    EXPECT_EQ(v.columnWidth(1), usual);
    EXPECT_EQ(v.rowHeight(2), usualRow);
    EXPECT_TRUE(b.ColumnWidths(0).empty());

    // A width far right applies once the grid grows to it.
    b.SetColumnWidth(0, 200, 140);
    v.Reload();
    v.Reach(200, 0);
    EXPECT_EQ(v.columnWidth(200), 140);
}

TEST(WorkbookLook, ConditionalFormatsMoveWithTheirCells) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, LookFixture("xlsx"), error)) << error;
    const auto fill = [&b](int32_t col, int32_t row) {
        CellStyle st = b.GetCellStyle(0, col, row);
        return b.ConditionalStyle(0, col, row, st) ? st.Fill : -1;
    };
    ASSERT_TRUE(b.InsertRows(0, 0, 2));  // E1:E6 is now E3:E8
    EXPECT_EQ(fill(4, 2), 0xCCFFCC);
    EXPECT_EQ(fill(4, 7), 0xFFCCCC);
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 0).Conditions).find("sqref=\"E3:E8\""), std::string::npos);
    b.DeleteRows(0, 3, 2);  // two of its rows go: E3:E6
    EXPECT_NE(ConditionsXml(detail::Sheet(b, 0).Conditions).find("sqref=\"E3:E6\""), std::string::npos);
    EXPECT_EQ(fill(4, 5), 0xFFCCCC);  // 6, over 4
    b.DeleteColumns(0, 4, 1);  // its column goes, and the format with it
    const std::string kept = ConditionsXml(detail::Sheet(b, 0).Conditions);
    EXPECT_NE(kept.find("sqref=\"E3:E6\""), std::string::npos) << "F's format, now in E: " << kept;
    // The first format now is F's (the one of E went).
    EXPECT_EQ(kept.find("<conditionalFormatting"), kept.find("<conditionalFormatting sqref=\"E3:E6\""));
    EXPECT_EQ(kept.find("cellIs"), std::string::npos);
    // Written back as they are now, and read again alike.
    TempDir dir;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "/moved.xlsx", error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "/moved.xlsx", error)) << error;
    EXPECT_EQ(ConditionsXml(detail::Sheet(back, 0).Conditions).find("<conditionalFormatting sqref=\"E3:E6\""), 0u);
}

TEST(WorkbookLook, CommentsMoveWithTheirCellsAndRoundTrip) {
    Workbook b;
    b.SetCellText(0, 1, 1, "Otaki");
    b.SetCellComment(0, 1, 1, "Checked & \"signed\" <ok>\nsecond line");
    b.SetCellComment(0, 3, 5, "On an empty cell");
    b.SetCellComment(0, kSheetColumns - 1, kSheetRows - 1, "Far");
    EXPECT_TRUE(b.IsModified());
    b.ClearCells(0, {0, 0, 5, 5});
    EXPECT_TRUE(b.HasCellComment(0, 1, 1));
    TempDir dir;
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "/notes.dlw", error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "/notes.dlw", error)) << error;
    EXPECT_EQ(back.GetCellComment(0, 1, 1), "Checked & \"signed\" <ok>\nsecond line");
    EXPECT_EQ(back.GetCellComment(0, 3, 5), "On an empty cell");
    EXPECT_EQ(back.GetCellComment(0, kSheetColumns - 1, kSheetRows - 1), "Far");

    ASSERT_TRUE(b.InsertRows(0, 0, 2));
    EXPECT_EQ(b.GetCellComment(0, 1, 3), "Checked & \"signed\" <ok>\nsecond line");
    EXPECT_FALSE(b.HasCellComment(0, 1, 1));
    b.InsertColumns(0, 2, 1);
    EXPECT_EQ(b.GetCellComment(0, 4, 7), "On an empty cell");
    EXPECT_EQ(b.GetCellComment(0, 1, 3), "Checked & \"signed\" <ok>\nsecond line");
    b.DeleteRows(0, 3, 1);  // its row goes, and the comment with it
    EXPECT_FALSE(b.HasCellComment(0, 1, 3));
    EXPECT_EQ(b.GetCellComment(0, 4, 6), "On an empty cell");
    b.SetCellComment(0, 4, 6, "");
    EXPECT_FALSE(b.HasCellComment(0, 4, 6));
    b.Clear();
    EXPECT_FALSE(b.HasCellComment(0, kSheetColumns - 1, kSheetRows - 1));
}

TEST(WorkbookLookView, CommentShowsItsMarkAndItsTextOnHover) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, LookFixture("ods"), error)) << error;
    WorkbookView v(b);
    LookShot(v);
    v.SelectRange({6, 8, 6, 8});
    const QImage img = LookShot(v);
    const QColor red(0xFF, 0, 0);
    // The mark in A1's top right corner, none in A2's.
    const QRect a1 = CellRect(v, 0, 0), a2 = CellRect(v, 0, 1);
    const QRect corner1(a1.right() - 8, a1.top(), 9, 9), corner2(a2.right() - 8, a2.top(), 9, 9);
    EXPECT_GE(RightmostOf(img, corner1.adjusted(-1, -2, 1, 2), red, 30), 0);
    EXPECT_LT(RightmostOf(img, corner2.adjusted(-1, -2, 1, 2), red, 30), 0);
    // Resting on A1 shows its text.
    QHelpEvent help(QEvent::ToolTip, a1.center(), v.viewport()->mapToGlobal(a1.center()));
    QApplication::sendEvent(v.viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromStdString(platform::Cp1252ToUtf8(b.GetCellComment(0, 0, 0))));
    EXPECT_TRUE(QToolTip::text().startsWith("Checked in Whang"));
    QToolTip::hideText();
}
