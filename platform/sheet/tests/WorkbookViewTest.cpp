// The workbook's view offscreen: texts, fonts, fills, merges and edits
// through the real QTableView, and its two drawing hooks as pixels.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookView.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace platform::sheet;

namespace {

QImage Shot(WorkbookView& v) {
    v.resize(600, 300);
    v.show();
    QApplication::processEvents();
    return v.grab().toImage();
}

} // namespace

TEST(WorkbookView, ShowsTextsFontsAndAlignmentOfTheActiveSheet) {
    Workbook b;
    b.SetCellText(0, 0, 0, "caf\xE9");
    b.SetCellText(0, 1, 0, "12");
    b.SetCellText(0, 2, 0, "=B1*2");
    b.ModifyStyle(0, {0, 0, 0, 0}, [](CellStyle& s) { s.Bold = true; s.FontName = "Tahoma"; s.FontSize = 14; });
    b.ModifyStyle(0, {2, 0, 2, 0}, [](CellStyle& s) { s.Align = HAlign::Center; });
    int s2 = b.AddSheet("Two");
    b.SetCellText(s2, 0, 0, "second");
    WorkbookView v(b);
    auto* m = v.model();
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(m->data(m->index(0, 2)).toString(), "24");
    EXPECT_EQ(m->data(m->index(0, 2), Qt::EditRole).toString(), "=B1*2");
    QFont f = m->data(m->index(0, 0), Qt::FontRole).value<QFont>();
    EXPECT_TRUE(f.bold());
    EXPECT_EQ(f.family(), "Tahoma");
    EXPECT_EQ(f.pointSizeF(), 14);
    struct Row {
        int col;
        Qt::Alignment h;
    } rows[] = {{0, Qt::AlignLeft}, {1, Qt::AlignRight}, {2, Qt::AlignHCenter}};
    for (const auto& r : rows)
        EXPECT_EQ(Qt::Alignment(m->data(m->index(0, r.col), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask, r.h)
            << r.col;
    EXPECT_EQ(m->headerData(27, Qt::Horizontal).toString(), "AB");
    EXPECT_EQ(m->headerData(4, Qt::Vertical).toString(), "5");
    b.SetActiveSheet(s2);
    EXPECT_EQ(m->data(m->index(0, 0)).toString(), "second");
}

TEST(WorkbookView, EditsGoIntoTheBookAndTheBookIntoTheView) {
    Workbook b;
    b.SetCellText(0, 0, 0, "1");
    b.SetCellText(0, 0, 1, "=A1+1");
    WorkbookView v(b);
    auto* m = v.model();
    EXPECT_TRUE(m->setData(m->index(0, 0), "41", Qt::EditRole));
    EXPECT_EQ(b.GetCellText(0, 0, 1), "42");
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "42");
    b.Undo();
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "2");
    // A cell beyond the shown rows grows the view.
    b.SetCellText(0, 3, 500, "far");
    EXPECT_GT(m->rowCount(), 500);
    EXPECT_EQ(m->data(m->index(500, 3)).toString(), "far");
    // Merges span; splitting removes the span.
    b.Merge(0, {1, 2, 3, 4});
    EXPECT_EQ(v.rowSpan(2, 1), 3);
    EXPECT_EQ(v.columnSpan(2, 1), 3);
    b.Undo();
    EXPECT_EQ(v.rowSpan(2, 1), 1);
}

TEST(WorkbookView, FillsAndBothHooksDrawAsPixels) {
    Workbook b;
    b.ModifyStyle(0, {1, 1, 1, 1}, [](CellStyle& s) { s.Fill = 0x00C000; });
    WorkbookView v(b);
    v.CellPainter = [](QPainter& p, const QRect& r, int col, int row) {
        if (col == 2 && row == 1) p.fillRect(r.adjusted(2, 2, -2, -2), QColor(255, 0, 0));
    };
    v.HeaderPainter = [](QPainter& p, const QRect& r, bool horizontal, int index) {
        if (horizontal && index == 3) p.fillRect(r.adjusted(1, 1, -1, -1), QColor(0, 0, 255));
    };
    QImage img = Shot(v);
    auto centre = [&](int row, int col) {
        QRect r = v.visualRect(v.model()->index(row, col));
        return v.viewport()->mapTo(&v, r.center());
    };
    EXPECT_EQ(QColor(img.pixel(centre(1, 1))), QColor(0, 0xC0, 0)) << "fill";
    EXPECT_EQ(QColor(img.pixel(centre(1, 2))), QColor(255, 0, 0)) << "cell hook";
    EXPECT_NE(QColor(img.pixel(centre(2, 2))), QColor(255, 0, 0)) << "only the cell asked for";
    QHeaderView* h = v.horizontalHeader();
    QPoint inHeader = h->mapTo(&v, QPoint(h->sectionViewportPosition(3) + h->sectionSize(3) / 2, h->height() / 2));
    EXPECT_EQ(QColor(img.pixel(inHeader)), QColor(0, 0, 255)) << "header hook";
    QPoint otherHeader = h->mapTo(&v, QPoint(h->sectionViewportPosition(1) + h->sectionSize(1) / 2, h->height() / 2));
    EXPECT_NE(QColor(img.pixel(otherHeader)), QColor(0, 0, 255));
}

// A number format's colour paints the number: its pixels, not only the role.
TEST(WorkbookView, ANumberFormatsColourPaintsTheNumber) {
    Workbook b;
    for (int32_t r = 0; r < 3; ++r) b.SetCellText(0, 0, r, r == 1 ? "-8888" : "8888");
    b.ModifyStyle(0, {0, 0, 0, 1}, [](CellStyle& s) { s.NumberFormat = "[Blue]0;[Red]-0"; s.FontSize = 20; s.Bold = true; });
    b.ModifyStyle(0, {0, 2, 0, 2}, [](CellStyle& s) { s.FontSize = 20; s.Bold = true; });
    WorkbookView v(b);
    v.setColumnWidth(0, 120);
    for (int r = 0; r < 3; ++r) v.setRowHeight(r, 40);
    // Away from the cells drawn, so that none is drawn selected.
    v.setCurrentIndex(v.model()->index(6, 4));
    QImage img = Shot(v);
    // How many of a cell's pixels are mostly of one colour.
    auto count = [&](int row, auto is) {
        QRect r = v.visualRect(v.model()->index(row, 0));
        r.moveTopLeft(v.viewport()->mapTo(&v, r.topLeft()));
        int n = 0;
        for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
            for (int x = r.left() + 2; x < r.right() - 2; ++x) n += is(QColor(img.pixel(x, y))) ? 1 : 0;
        return n;
    };
    auto red = [](QColor c) { return c.red() > 150 && c.green() < 100 && c.blue() < 100; };
    auto blue = [](QColor c) { return c.blue() > 150 && c.red() < 100 && c.green() < 100; };
    EXPECT_GT(count(0, blue), 20);
    EXPECT_EQ(count(0, red), 0);
    EXPECT_GT(count(1, red), 20);
    EXPECT_EQ(count(2, red) + count(2, blue), 0) << "no format, the text's own colour";
    EXPECT_EQ(b.GetCellColour(0, 0, 1), 0xFF0000);
    EXPECT_EQ(b.GetCellColour(0, 0, 2), -1);
}

// The sheet's view in the grid: hidden rows and columns take no room and
// are not drawn, columns without a width of their own are as wide as the
// sheet's default (a General number narrowed to it as Calc narrows it),
// and another sheet shows its own.
TEST(WorkbookView, HiddenRowsAndColumnsAndTheDefaultWidthAreDrawnAsTheSheetSays) {
    Workbook b;
    b.SetCellNumber(0, 0, 0, 1000000.0 / 3);
    b.SetCellText(0, 0, 1, "hidden row");
    b.SetCellText(0, 1, 0, "hidden column");
    b.SetCellText(0, 2, 2, "shown");
    b.SetRowsHidden(0, 1, 1, true);
    b.SetColumnsHidden(0, 1, 1, true);
    b.SetDefaultColumnWidth(0, 85);
    b.SetColumnWidth(0, 3, 120);
    const int other = b.AddSheet("Other");
    WorkbookView v(b);
    const QImage shot = Shot(v);
    EXPECT_TRUE(v.isRowHidden(1));
    EXPECT_TRUE(v.isColumnHidden(1));
    EXPECT_FALSE(v.isRowHidden(2) || v.isColumnHidden(2) || v.isRowHidden(0) || v.isColumnHidden(0));
    EXPECT_EQ(v.columnWidth(0), 85);
    EXPECT_EQ(v.columnWidth(2), 85);
    EXPECT_EQ(v.columnWidth(3), 120);
    // Column C follows A straight away, row 3 row 1.
    EXPECT_EQ(v.columnViewportPosition(2), v.columnViewportPosition(0) + 85);
    EXPECT_EQ(v.rowViewportPosition(2), v.rowViewportPosition(0) + v.rowHeight(0));
    (void)shot;
    // Shown again through the book (its undo): drawn again.
    b.SetRowsHidden(0, 1, 1, false);
    QApplication::processEvents();
    EXPECT_FALSE(v.isRowHidden(1));
    ASSERT_TRUE(b.Undo());
    QApplication::processEvents();
    EXPECT_TRUE(v.isRowHidden(1));
    // The other sheet hides nothing and keeps the grid's own width.
    const int grid = QHeaderView(Qt::Horizontal).defaultSectionSize();
    b.SetActiveSheet(other);
    QApplication::processEvents();
    EXPECT_FALSE(v.isRowHidden(1) || v.isColumnHidden(1));
    EXPECT_EQ(v.columnWidth(0), grid);
}

// Panes frozen at B2: scrolled far down and right, the grid still shows
// its first row and column (drawn in their fills) at its top and left,
// each beside its header.
TEST(WorkbookView, FrozenRowsAndColumnsStayWhileTheGridScrolls) {
    Workbook b;
    for (int32_t c = 0; c < 60; ++c) b.SetCellText(0, c, 0, "H" + std::to_string(c));
    for (int32_t r = 0; r < 400; ++r) b.SetCellText(0, 0, r, "Row " + std::to_string(r));
    b.ModifyStyle(0, {1, 0, 59, 0}, [](CellStyle& s) { s.Fill = 0xFF0000; });
    b.ModifyStyle(0, {0, 1, 0, 399}, [](CellStyle& s) { s.Fill = 0x00C000; });
    b.FreezePanes(0, 1, 1);
    WorkbookView v(b);
    Shot(v);
    v.scrollTo(v.model()->index(300, 40), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();
    ASSERT_GT(v.rowAt(v.rowHeight(0) + 2), 100);
    const QImage shot = v.grab().toImage();
    const QRect port = v.viewport()->geometry();
    QRect top, left, corner;
    int row = -1, col = -1;
    ASSERT_TRUE(v.FrozenPane(0, top, row, col));
    EXPECT_EQ(row, 0);
    EXPECT_GT(col, 20);  // across with the grid
    ASSERT_TRUE(v.FrozenPane(1, left, row, col));
    EXPECT_GT(row, 100);  // down with the grid
    EXPECT_EQ(col, 0);
    ASSERT_TRUE(v.FrozenPane(2, corner, row, col));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_FALSE(v.FrozenPane(3, corner, row, col));
    // The first row's fill across the top of the cells, the first
    // column's down their left.
    const int w0 = v.columnWidth(0), h0 = v.rowHeight(0);
    EXPECT_EQ(QColor(shot.pixel(port.left() + w0 + 60, port.top() + h0 - 3)), QColor(0xFF, 0, 0));
    EXPECT_EQ(QColor(shot.pixel(port.left() + w0 - 4, port.top() + h0 + v.rowHeight(300) + 4)), QColor(0, 0xC0, 0));
    // Unfrozen: no panes.
    b.FreezePanes(0, 0, 0);
    QApplication::processEvents();
    EXPECT_FALSE(v.FrozenPane(0, top, row, col));
}
