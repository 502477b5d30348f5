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
#include <vector>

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
    // Letters past ASCII (macrons, combining marks) as text events.
    void TypeText(const QString& text) {
        for (QChar ch : text) QTest::sendKeyEvent(QTest::Click, Target(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    void Select(const char* cell) { ASSERT_TRUE(View.GoTo(QString::fromUtf8(cell))) << cell; }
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
        // An array constant that cannot be read is refused at entry.
        {"={1,,2}", "", ""},
        {"=indirect(\"A\"&1)*2", "=INDIRECT(\"A\"&1)*2", "10"},
        {"=sum(offset(A1,1,0,2,1))", "=SUM(OFFSET(A1,1,0,2,1))", "10"},  // A2 and A3: a truth value is skipped
    };
    std::vector<std::string> refused;
    g.View.Refused = [&](const std::string& why) { refused.push_back(why); };
    for (const auto& r : rows) {
        g.Type(r.Typed);
        g.Key(Qt::Key_Return);
        // Refused, it stays in its editor: given up, on to the next row.
        if (!*r.Kept) {
            g.Key(Qt::Key_Escape);
            g.Key(Qt::Key_Down);
        }
    }
    EXPECT_EQ(refused.size(), 1u);
    for (int32_t i = 0; i < int32_t(std::size(rows)); ++i) {
        EXPECT_EQ(g.Book.GetCellInput(0, 0, i), rows[i].Kept);
        EXPECT_EQ(g.At(0, i), rows[i].Shown) << rows[i].Typed;
    }
    g.Click(0, 0);
    g.Type("7");
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.At(0, 4), "14");
}

TEST(WorkbookGrid, F2EditsWithTheCursorAfterTheText) {
    ShownGrid g;
    // What a cell holds, and what is typed after F2: added at the end, as
    // in a spreadsheet (F2 once replaced the whole text).
    struct Row {
        const char* Held;
        const char* Typed;
        const char* Then; // as the cell shows it
    } rows[] = {
        {"Ōtaki", " rohe", "Ōtaki rohe"},
        {"O\u0304taki", " rohe", "Ōtaki rohe"},
        {"Whangārei", "!", "Whangārei!"},
        {"=1+2", "*3", "7"}, // "=1+2*3"
        {"", "x", "x"},
    };
    int32_t row = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Held);
        g.Click(0, row);
        if (*r.Held) {
            g.TypeText(QString::fromUtf8(r.Held));
            g.Key(Qt::Key_Return);
            g.Click(0, row);
        }
        g.Key(Qt::Key_F2);
        ASSERT_TRUE(g.Editing());
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(line, nullptr);
        EXPECT_FALSE(line->hasSelectedText());
        EXPECT_EQ(line->cursorPosition(), line->text().size());
        g.TypeText(QString::fromUtf8(r.Typed));
        g.Key(Qt::Key_Return);
        EXPECT_EQ(QString::fromStdString(platform::Cp1252ToUtf8(g.At(0, row))).normalized(QString::NormalizationForm_C),
                  QString::fromUtf8(r.Then));
        ++row;
    }
}

TEST(WorkbookGrid, CtrlYAndCtrlShiftZRedo) {
    ShownGrid g;
    struct Row {
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
    } rows[] = {{Qt::Key_Y, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}};
    g.TypeText(QString::fromUtf8("Ōtaki"));
    g.Key(Qt::Key_Return);
    for (const Row& r : rows) {
        ASSERT_TRUE(g.Book.Undo());
        ASSERT_EQ(g.At(0, 0), "");
        g.Key(r.Key, r.Mods);
        EXPECT_EQ(g.At(0, 0), platform::Utf8ToCp1252("Ōtaki")) << r.Key;
        EXPECT_FALSE(g.Book.CanRedo());
        EXPECT_FALSE(g.Editing()) << "the key does not start an edit";
    }
}

TEST(WorkbookGrid, CtrlArrowGoesToTheEdgeOfTheDataBlockAndShiftTakesTheSelection) {
    ShownGrid g;
    // Column A: A1:A3, A6:A7 and A1000000. Row 1: A1, B1, then D1 (C1 styled
    // but empty), nothing more.
    for (int32_t r : {0, 1, 2, 5, 6, 999999}) g.Book.SetCellText(0, 0, r, "1");
    g.Book.SetCellText(0, 1, 0, platform::Utf8ToCp1252("Ōtaki"));
    g.Book.SetCellText(0, 3, 0, "4");
    g.Book.ModifyStyle(0, {2, 0, 2, 0}, [](CellStyle& st) { st.Fill = 0xFF0000; });
    struct Row {
        const char* From;
        Qt::Key Key;
        const char* To;
    } rows[] = {
        {"A1", Qt::Key_Down, "A3"},          // along the block to its last cell
        {"A3", Qt::Key_Down, "A6"},          // at its edge: over the gap
        {"A6", Qt::Key_Down, "A7"},
        {"A7", Qt::Key_Down, "A1000000"},    // a far cell, over a million rows
        {"A1000000", Qt::Key_Down, "A1048576"}, // none left: the sheet's edge
        {"A1048576", Qt::Key_Up, "A1000000"},
        {"A4", Qt::Key_Up, "A3"},            // from an empty cell: the next filled
        {"A4", Qt::Key_Down, "A6"},
        {"A2", Qt::Key_Up, "A1"},
        {"A1", Qt::Key_Up, "A1"},            // at the sheet's edge it stays
        {"A1", Qt::Key_Right, "B1"},
        {"B1", Qt::Key_Right, "D1"},         // the styled empty C1 is a gap
        {"D1", Qt::Key_Right, "XFD1"},
        {"XFD1", Qt::Key_Left, "D1"},
        {"C1", Qt::Key_Left, "B1"},
        {"B1", Qt::Key_Left, "A1"},
        {"A1", Qt::Key_Left, "A1"},
        {"E2", Qt::Key_Left, "A2"},
        {"B2", Qt::Key_Right, "XFD2"},
    };
    for (const Row& r : rows) {
        g.Select(r.From);
        g.Key(r.Key, Qt::ControlModifier);
        EXPECT_EQ(g.Cursor(), r.To) << r.From << " " << r.Key;
        EXPECT_EQ(g.View.SelectionAddress().toStdString(), r.To) << "the selection goes along from " << r.From;
    }
    // With Shift the selection grows from where it started.
    struct Extend {
        const char* From;
        std::vector<Qt::Key> Keys;
        const char* Selected;
    } extends[] = {
        {"A1", {Qt::Key_Down}, "A1:A3"},
        {"A1", {Qt::Key_Down, Qt::Key_Down}, "A1:A6"},
        {"A1", {Qt::Key_Right}, "A1:B1"},
        {"A1", {Qt::Key_Right, Qt::Key_Down}, "A1:B1048576"}, // from B1: nothing below
        {"A7", {Qt::Key_Up, Qt::Key_Up}, "A3:A7"},
        {"B2", {Qt::Key_End}, "B2:D1000000"},
    };
    for (const Extend& e : extends) {
        g.Select(e.From);
        for (Qt::Key k : e.Keys) g.Key(k, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(g.View.SelectionAddress().toStdString(), e.Selected) << e.From;
    }
    // Shift with an arrow goes on from there, the fixed corner kept.
    g.Click(0, 0);
    g.Key(Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    g.Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(g.View.SelectionAddress().toStdString(), "A1:A4");
    g.Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(g.View.SelectionAddress().toStdString(), "A1:B4");
    // Ctrl+Shift+End selects even on a sheet where no cell holds anything.
    g.Book.SetActiveSheet(g.Book.AddSheet());
    g.Select("C3");
    g.Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(g.View.SelectionAddress().toStdString(), "A1:C3");
}

TEST(WorkbookGrid, EnterAfterARunOfTabsGoesBackToWhereTheRunStarted) {
    ShownGrid g;
    struct Row {
        const char* Start;
        std::vector<const char*> Typed; // one a Tab, the last one ended by Enter
        const char* Then;
    } rows[] = {
        {"A1", {"", "", ""}, "A2"},
        {"B5", {"Ōtaki", "rohe", "3"}, "B6"},
        {"C9", {"x"}, "C10"},              // no Tab: straight down
    };
    for (const Row& r : rows) {
        g.Select(r.Start);
        for (size_t i = 0; i < r.Typed.size(); ++i) {
            g.TypeText(QString::fromUtf8(r.Typed[i]));
            g.Key(i + 1 < r.Typed.size() ? Qt::Key_Tab : Qt::Key_Return);
        }
        EXPECT_EQ(g.Cursor(), r.Then) << r.Start;
    }
    EXPECT_EQ(g.At(2, 4), "rohe");
    EXPECT_EQ(g.At(3, 4), "3");
    // A move of another kind ends the run: Enter goes down from where it is.
    g.Select("A20");
    g.Key(Qt::Key_Tab);
    g.Key(Qt::Key_Tab);
    g.Key(Qt::Key_Down);
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.Cursor(), "C22");
    // Shift+Tab stays in the run.
    g.Select("B30");
    g.Key(Qt::Key_Tab);
    g.Key(Qt::Key_Tab);
    g.Key(Qt::Key_Backtab, Qt::ShiftModifier);
    g.Key(Qt::Key_Return);
    EXPECT_EQ(g.Cursor(), "B31");
}

// Ctrl+Shift+Enter in the cell editor enters the formula over the
// selection as one array formula (a single cell when nothing larger is
// selected); typing into, or Delete on, part of it is refused with the
// spreadsheet's sentence and changes nothing; the whole of it selected is
// cleared; from any cell of it, the formula edited and entered again with
// Ctrl+Shift+Enter replaces the whole.
TEST(WorkbookGrid, CtrlShiftEnterEntersAnArrayFormulaOverTheSelection) {
    ShownGrid g;
    std::vector<std::string> told;
    g.View.Refused = [&](const std::string& why) { told.push_back(why); };
    const char* v[2][4] = {{"1", "2", "5", "6"}, {"3", "4", "7", "8"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) g.Book.SetCellText(0, c, r, v[r][c]);
    g.Select("F1:G2");
    g.Type("=MMULT(A1:B2,C1:D2)");
    g.Key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(g.Editing());
    EXPECT_EQ(g.Book.ArrayFormulas(0), (std::vector<CellRange>{{5, 0, 6, 1}}));
    EXPECT_EQ(g.At(5, 0) + " " + g.At(6, 0) + " " + g.At(5, 1) + " " + g.At(6, 1), "19 22 43 50");
    EXPECT_EQ(g.Book.GetCellInput(0, 6, 1), "=MMULT(A1:B2,C1:D2)");

    // One cell: an array of one.
    g.Select("I1");
    g.Type("=SUM(A1:B2*C1:D2)");
    g.Key(Qt::Key_Enter, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(g.At(8, 0), "70");
    CellRange at;
    ASSERT_TRUE(g.Book.ArrayAt(0, 8, 0, at));
    EXPECT_EQ(at, (CellRange{8, 0, 8, 0}));

    // Part of it: typed into, deleted, today's date.
    g.Select("G2");
    g.Type("5");
    g.Key(Qt::Key_Return);
    g.Select("G1");
    g.Key(Qt::Key_Delete);
    g.Select("G1:H3");
    g.Key(Qt::Key_Delete);
    g.Select("F2");
    g.Key(Qt::Key_Semicolon, Qt::ControlModifier);
    EXPECT_EQ(told, std::vector<std::string>(4, "You cannot change only part of an array."));
    EXPECT_EQ(g.At(5, 0) + " " + g.At(6, 0) + " " + g.At(5, 1) + " " + g.At(6, 1), "19 22 43 50");

    // From one of its cells (F2 for the edit, the cursor in it), entered
    // again whole.
    told.clear();
    g.Select("F2");
    g.Key(Qt::Key_F2);
    ASSERT_TRUE(g.Editing());
    for (int i = 0; i < 19; ++i) g.Key(Qt::Key_Backspace);
    g.Type("=A1:B2*10");
    g.Key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(g.Book.ArrayFormulas(0).size(), 2u);
    ASSERT_TRUE(g.Book.ArrayAt(0, 6, 1, at));
    EXPECT_EQ(at, (CellRange{5, 0, 6, 1}));
    EXPECT_EQ(g.At(5, 0) + " " + g.At(6, 0) + " " + g.At(5, 1) + " " + g.At(6, 1), "10 20 30 40");

    // The whole of it selected is cleared.
    g.Select("E1:G3");
    g.Key(Qt::Key_Delete);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(g.At(5, 0) + g.At(6, 1), "");
    EXPECT_EQ(g.Book.ArrayFormulas(0), (std::vector<CellRange>{{8, 0, 8, 0}}));
    // Undone, the array is back; redone (Ctrl+Y in the grid), gone again.
    ASSERT_TRUE(g.Book.Undo());
    EXPECT_EQ(g.At(6, 1), "40");
    g.Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(g.At(6, 1), "");
}
