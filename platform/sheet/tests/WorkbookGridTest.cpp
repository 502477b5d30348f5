// The grid as a user works it, with real key and mouse events on a shown
// view: Enter, Tab and their shifted keys, Delete and BackSpace, the reach to
// the sheet's last row and column, addresses typed into a name box, and long
// texts running over their empty neighbours (as pixels).
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookView.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <string>

using namespace platform::sheet;

namespace {

struct ShownGrid {
    Workbook Book;
    WorkbookView View{Book};
    ShownGrid() {
        View.resize(640, 400);
        View.show();
        View.activateWindow();
        (void)QTest::qWaitForWindowActive(&View);
        View.setFocus();
        QApplication::processEvents();
    }
    // Keys go where the application sends them: the cell editor while one is open.
    QWidget* Target() {
        QWidget* w = QApplication::focusWidget();
        return w ? w : &View;
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Target(), key, mods); }
    void Type(const QString& text) {
        for (QChar ch : text) QTest::keyClick(Target(), ch.toLatin1());
    }
    std::string At(int32_t col, int32_t row) const { return Book.GetCellText(Book.ActiveSheet(), col, row); }
    std::string Cursor() const {
        const QModelIndex i = View.currentIndex();
        return i.isValid() ? CellName(i.column(), i.row()) : "none";
    }
    void Click(int32_t col, int32_t row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        View.scrollTo(View.model()->index(row, col));
        const QRect r = View.visualRect(View.model()->index(row, col));
        QTest::mouseClick(View.viewport(), Qt::LeftButton, mods, r.center());
    }
    bool Editing() const {
        QWidget* f = QApplication::focusWidget();
        return f && View.viewport()->isAncestorOf(f);
    }
};

} // namespace

TEST(WorkbookGrid, EnterTabAndTheirShiftsCommitAndMove) {
    ShownGrid g;
    // A column of numbers typed with Enter fills the column.
    for (const char* n : {"1", "2", "3"}) {
        g.Type(n);
        g.Key(Qt::Key_Return);
    }
    EXPECT_EQ(g.At(0, 0), "1");
    EXPECT_EQ(g.At(0, 1), "2");
    EXPECT_EQ(g.At(0, 2), "3");
    EXPECT_EQ(g.Cursor(), "A4");
    // Tab commits and goes right, without wrapping.
    g.Type("x");
    g.Key(Qt::Key_Tab);
    g.Type("y");
    g.Key(Qt::Key_Tab);
    EXPECT_EQ(g.At(0, 3), "x");
    EXPECT_EQ(g.At(1, 3), "y");
    EXPECT_EQ(g.Cursor(), "C4");
    // Shift goes back: while editing and while not. Typed text lands in the
    // cell the key left.
    struct Row {
        const char* Typed;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        const char* Then;
        const char* Written; // the cell left, when typed into
    } rows[] = {
        {"", Qt::Key_Backtab, Qt::ShiftModifier, "B4", nullptr},
        {"z", Qt::Key_Backtab, Qt::ShiftModifier, "A4", "B4"},
        {"", Qt::Key_Return, Qt::ShiftModifier, "A3", nullptr},
        {"w", Qt::Key_Return, Qt::ShiftModifier, "A2", "A3"},
        {"", Qt::Key_Enter, Qt::KeypadModifier, "A3", nullptr},
        {"", Qt::Key_Tab, Qt::NoModifier, "B3", nullptr},
        {"", Qt::Key_Left, Qt::NoModifier, "A3", nullptr},
        // Down while typing commits too.
        {"8", Qt::Key_Down, Qt::NoModifier, "A4", "A3"},
    };
    for (const Row& r : rows) {
        g.Type(r.Typed);
        g.Key(r.Key, r.Mods);
        EXPECT_EQ(g.Cursor(), r.Then) << r.Typed << " " << r.Key;
        EXPECT_FALSE(g.Editing()) << r.Then;
        if (r.Written) {
            EXPECT_EQ(g.Book.GetCellText(0, r.Written[0] - 'A', r.Written[1] - '1'), r.Typed) << r.Written;
        }
    }
    // Escape leaves the cell as it was.
    g.Type("9");
    g.Key(Qt::Key_Escape);
    EXPECT_EQ(g.At(0, 3), "x");
}

TEST(WorkbookGrid, DeleteClearsTheSelectionInOneStepAndBackSpaceStartsAnEmptyEdit) {
    ShownGrid g;
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t r = 0; r < 2; ++r) g.Book.SetCellText(0, c, r, std::to_string(c * 10 + r));
    g.Book.SetCellText(0, 3, 0, "x");
    g.Book.SetCellText(0, 2, 0, "=SUM(A1:B2)");
    // A1:B2 and, added with Ctrl, D1.
    g.Click(0, 0);
    g.Click(1, 1, Qt::ShiftModifier);
    g.Click(3, 0, Qt::ControlModifier);
    g.Key(Qt::Key_Delete);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(g.At(c, r), "") << c << r;
    EXPECT_EQ(g.At(3, 0), "");
    EXPECT_EQ(g.At(2, 0), "0");
    ASSERT_TRUE(g.Book.Undo());
    EXPECT_EQ(g.At(1, 1), "11") << "one step brings all back";
    EXPECT_EQ(g.At(0, 0), "0");
    EXPECT_EQ(g.At(3, 0), "x");
    EXPECT_EQ(g.At(2, 0), "22");
    // BackSpace: an empty edit of the cell; what is typed replaces it.
    g.Click(1, 0);
    g.Key(Qt::Key_Backspace);
    ASSERT_TRUE(g.Editing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), "");
    g.Type("7");
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.At(1, 0), "7");
    EXPECT_EQ(g.Cursor(), "B2");
    // BackSpace and Enter leave the cell empty; Escape keeps it.
    g.Key(Qt::Key_Backspace);
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.At(1, 1), "");
    g.Click(0, 1);
    g.Key(Qt::Key_Backspace);
    g.Key(Qt::Key_Escape);
    EXPECT_EQ(g.At(0, 1), "1");
}

TEST(WorkbookGrid, ReachesEverySheetsLastRowAndColumnAndNoFurther) {
    ShownGrid g;
    const int second = g.Book.AddSheet(platform::Utf8ToCp1252("Ōtaki"));
    g.Book.SetCellText(second, 3, 40, "used");
    struct Row {
        const char* Case;
        int Sheet;
    } rows[] = {{"a new sheet", 0}, {"a sheet switched to", second}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        g.Book.SetActiveSheet(row.Sheet);
        g.View.setFocus();
        EXPECT_EQ(g.Cursor(), "A1");
        // Down and Page Down go on past the rows first shown.
        const int32_t shown = g.View.ShownRows();
        for (int32_t i = 0; i < shown + 5; ++i) g.Key(Qt::Key_Down);
        EXPECT_EQ(g.Cursor(), CellName(0, shown + 5));
        for (int i = 0; i < 10; ++i) g.Key(Qt::Key_PageDown);
        EXPECT_GT(g.View.currentIndex().row(), shown + 50);
        for (int32_t i = 0; i < 40; ++i) g.Key(Qt::Key_Right);
        EXPECT_EQ(g.View.currentIndex().column(), 40);
        // The scroll bar's end grows the grid too.
        const int32_t before = g.View.ShownRows();
        g.View.verticalScrollBar()->setValue(g.View.verticalScrollBar()->maximum());
        EXPECT_GT(g.View.ShownRows(), before);
    }
    // Ctrl+Home and Ctrl+End: the first cell and the last used one.
    g.Book.SetCellText(second, 20, 700, "far");
    g.Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(g.Cursor(), "A1");
    EXPECT_EQ(g.View.SelectionAddress(), "A1") << "the selection goes along";
    g.Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(g.Cursor(), "U701");
    EXPECT_EQ(g.View.SelectionAddress(), "U701");
    // At the sheet's last row and column the keys stop; what is typed
    // there stays on the sheet.
    ASSERT_TRUE(g.View.GoTo("XFC1048575"));
    g.Key(Qt::Key_Down);
    g.Key(Qt::Key_Down);
    g.Key(Qt::Key_Right);
    g.Key(Qt::Key_Right);
    g.Key(Qt::Key_Tab);
    EXPECT_EQ(g.Cursor(), "XFD1048576");
    EXPECT_EQ(g.View.ShownRows(), kSheetRows);
    EXPECT_EQ(g.View.ShownColumns(), kSheetColumns);
    EXPECT_EQ(g.View.model()->rowCount(), kSheetRows);
    EXPECT_EQ(g.View.model()->columnCount(), kSheetColumns);
    g.Type("5");
    g.Key(Qt::Key_Return);
    g.Type("6");
    g.Key(Qt::Key_Tab);
    EXPECT_EQ(g.At(kSheetColumns - 1, kSheetRows - 1), "6");
    EXPECT_EQ(g.Cursor(), "XFD1048576");
    EXPECT_EQ(g.Book.LastRow(second), kSheetRows - 1);
    EXPECT_EQ(g.Book.LastColumn(second), kSheetColumns - 1);
}

TEST(WorkbookGrid, AnImportedSheetReachesAsFarAsANewOne) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(b, "a,b\n1,2\n", ImportFormat::Csv, error)) << error;
    WorkbookView v(b);
    EXPECT_LT(v.ShownRows(), 1000) << "the grid starts small";
    ASSERT_TRUE(v.GoTo("B1048576"));
    EXPECT_EQ(v.ShownRows(), kSheetRows);
    EXPECT_EQ(v.SelectionAddress(), "B1048576");
}

TEST(WorkbookGrid, AddressesGoToTheirCellsRangesAndSheets) {
    Workbook b;
    b.AddSheet("Sheet2");
    // Ō is not a letter of the 8-bit code page: the program keeps it.
    const int cafe = b.AddSheet(platform::Utf8ToCp1252("Café Ōtaki"));
    b.AddSheet("It's");
    WorkbookView v(b);
    struct Row {
        const char* Typed;
        bool Taken;
        int Sheet;
        const char* Shown;
    } rows[] = {
        {"C2", true, 0, "C2"},
        {" $b$3:a1 ", true, 0, "A1:B3"},
        {"sheet2!B3", true, 1, "B3"},
        {"'Café Ōtaki'!A1:B2", true, cafe, "A1:B2"},
        // Decomposed letters and another case name the same sheet.
        {"'CAFE\u0301 o\u0304taki'!c4", true, cafe, "C4"},
        {"'It''s'!D1", true, 3, "D1"},
        {"XFD1048576", true, 3, "XFD1048576"},
        {"XFE1", false, 3, "XFD1048576"},
        {"A1048577", false, 3, "XFD1048576"},
        {"A0", false, 3, "XFD1048576"},
        {"Nowhere!A1", false, 3, "XFD1048576"},
        {"'Sheet2!A1", false, 3, "XFD1048576"},
        {"", false, 3, "XFD1048576"},
        {"hello", false, 3, "XFD1048576"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(v.GoTo(QString::fromUtf8(r.Typed)), r.Taken) << r.Typed;
        EXPECT_EQ(b.ActiveSheet(), r.Sheet) << r.Typed;
        EXPECT_EQ(v.SelectionAddress().toStdString(), r.Shown) << r.Typed;
    }
}

TEST(WorkbookGrid, ALongTextRunsOverEmptyNeighboursAndStopsAtTheFirstFilled) {
    ShownGrid g;
    const std::string longText = platform::Utf8ToCp1252("Tāmaki Makaurau and Whangārei, a long way north");
    // Row 1 runs on; row 2 meets a number in B; row 3 meets one in D.
    for (int32_t r = 0; r < 3; ++r) g.Book.SetCellText(0, 0, r, longText);
    g.Book.SetCellText(0, 1, 1, "5");
    g.Book.SetCellText(0, 3, 2, "5");
    g.Click(2, 8);
    ASSERT_EQ(g.View.columnAt(0), 0);
    QImage img = g.View.viewport()->grab().toImage();
    // Dark pixels in the left half of a cell.
    auto ink = [&](int32_t col, int32_t row) {
        const QRect r = g.View.visualRect(g.View.model()->index(row, col));
        int n = 0;
        for (int x = std::max(0, r.left() + 2); x < r.center().x(); ++x)
            for (int y = r.top() + 1; y < r.bottom(); ++y)
                if (qGray(img.pixel(x, y)) < 128) ++n;
        return n;
    };
    EXPECT_GT(ink(1, 0), 0) << "B1 shows the run of A1";
    EXPECT_GT(ink(2, 0), 0) << "C1 too";
    EXPECT_EQ(ink(1, 1), 0) << "B2 holds a number: A2 stops at its edge";
    EXPECT_GT(ink(1, 2), 0) << "B3 empty";
    EXPECT_GT(ink(2, 2), 0) << "C3 empty";
    EXPECT_EQ(ink(3, 2), 0) << "D3 holds a number";
    // A1 scrolled out of the view still runs into it.
    g.View.horizontalScrollBar()->setValue(1);
    QApplication::processEvents();
    ASSERT_EQ(g.View.columnAt(0), 1);
    img = g.View.viewport()->grab().toImage();
    EXPECT_GT(ink(2, 0), 0) << "C1 shows the run of A1, out of the view";
}

// Formulas with array constants and the functions that make references,
// typed key by key into the grid: each is kept as typed and shows its value,
// and an edit of a cell INDIRECT reads shows at once.
TEST(WorkbookGrid, TypedArrayConstantsAndReferencesMadeByFormulasCompute) {
    ShownGrid g;
    const struct {
        const char *Typed, *Kept, *Shown;
    } rows[] = {
        {"5", "5", "5"},
        {"=sum({1,2;3,4})", "=SUM({1,2;3,4})", "10"},
        {"=index({\"a\",\"b\";true,#n/a},2,1)", "=INDEX({\"a\",\"b\";TRUE,#N/A},2,1)", "TRUE"},
        {"={1,,2}", "={1,,2}", "#NAME?"},
        {"=indirect(\"A\"&1)*2", "=INDIRECT(\"A\"&1)*2", "10"},
        {"=sum(offset(A1,1,0,2,1))", "=SUM(OFFSET(A1,1,0,2,1))", "10"},  // A2 and A3: a truth value is skipped
    };
    for (const auto& r : rows) {
        g.Type(r.Typed);
        g.Key(Qt::Key_Return);
    }
    for (int32_t i = 0; i < int32_t(std::size(rows)); ++i) {
        EXPECT_EQ(g.Book.GetCellInput(0, 0, i), rows[i].Kept);
        EXPECT_EQ(g.At(0, i), rows[i].Shown) << rows[i].Typed;
    }
    g.Click(0, 0);
    g.Type("7");
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.At(0, 4), "14");
}
