// The data-link window as a user meets it: every message opens above the
// window the user works in; New asks to save a changed book before it
// clears anything; a formula typed with a fault is refused with the reason
// and kept to be mended, and none is written into a file as a formula its
// readers cannot read; inserted rows and columns take their neighbours'
// formats; Ctrl+D and Ctrl+R fill; a merged cell's text stands at its
// bottom; an Excel book's cells without a format of their own are drawn in
// its font.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "extensions/datalink/window/tests/support/DataLinkWindowFixture.h"
#include "foundation/app/QAppServices.h"
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookView.h"
#include "shell/dialogs/B8AppForms.h"

namespace datalink_as_used {

using datalink_window_support::AnswerFileDialog;
using platform::sheet::CellRange;

// Questions answered as the user answers them, in order, each text kept.
struct TAnswers : TQDialogService {
    std::vector<TQMsgResult> Answers;
    std::vector<std::string> Asked;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons buttons) override {
        Asked.push_back(text);
        if (buttons == TQMsgButtons::OK) return TQMsgResult::OK;
        const TQMsgResult a = Answers.empty() ? TQMsgResult::Cancel : Answers.front();
        if (!Answers.empty()) Answers.erase(Answers.begin());
        return a;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// What a modal message box was when it opened.
struct SeenBox {
    std::string Text;
    QWidget* Parent = nullptr;
    QWindow* TransientParent = nullptr;
    bool OnTop = false;
};

// Closes the next message box from the event loop that runs it (Cancel,
// else its Escape button), noting what it was. The tries only bound a
// fault where no box ever opens.
void CloseBoxWhenOpen(SeenBox& seen, int tries = 500) {
    QTimer::singleShot(10, [&seen, tries] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.Text = box->text().toStdString();
            seen.Parent = box->parentWidget();
            seen.TransientParent = box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
            seen.OnTop = box->windowFlags() & Qt::WindowStaysOnTopHint;
            if (QAbstractButton* cancel = box->button(QMessageBox::Cancel))
                cancel->click();
            else
                box->reject();
            return;
        }
        if (tries > 0) CloseBoxWhenOpen(seen, tries - 1);
    });
}

// Keys as the user types them, each to the widget that has the focus then.
void TypeKeys(const QString& text) {
    for (QChar ch : text) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

class DataLinkAsUsed : public ::testing::Test {
protected:
    void SetUp() override {
        Scope.Open("dlused");
        Dir = Scope.Dir;
        Form = static_cast<TB8DataLinkMainForm*>(TB8ControlerDatalink::Instance()->GetWindow());
        Form->Dialogs = &Answers;
        Form->GetBook()->Dialogs = &Answers;
        // As the settings give it at start.
        Form->SetStayOnTop(true);
    }
    void TearDown() override { Scope.Close(); }
    void ShowActive() {
        Form->resize(742, 420);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
        Grid()->setFocus();
        QApplication::processEvents();
    }
    platform::sheet::WorkbookView* Grid() { return Form->GetBook()->View(); }
    platform::sheet::Workbook& Book() { return Form->Book(); }
    std::string Text(int32_t c, int32_t r) { return Book().GetCellText(0, c, r); }
    void Select(const CellRange& r) {
        Grid()->setCurrentIndex(Grid()->model()->index(r.Top, r.Left));
        Grid()->selectionModel()->select(
            QItemSelection(Grid()->model()->index(r.Top, r.Left), Grid()->model()->index(r.Bottom, r.Right)),
            QItemSelectionModel::ClearAndSelect);
        Grid()->setFocus();
    }
    // Typed into the cell and entered with Enter, as the user enters it.
    void Enter(int32_t c, int32_t r, const char* typed) {
        Select({c, r, c, r});
        TypeKeys(QString::fromUtf8(typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // The editor open in the cells, if any.
    QLineEdit* CellEditor() {
        auto* line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        return line && Grid()->viewport()->isAncestorOf(line) ? line : nullptr;
    }

    datalink_window_support::WindowScope Scope;
    TB8DataLinkMainForm* Form = nullptr;
    TAnswers Answers;
    std::string Dir;
};

// The program's own message boxes, opened while the window is up: each
// belongs to the window and stays above it, also after the desktop handed
// the activation to the main window (as it does when a file dialog
// closes), stay-on-top or not.
TEST_F(DataLinkAsUsed, MessagesOpenAboveTheWindow) {
    const TQAppForms before = AppForms();
    InstallQtAppForms();
    std::unique_ptr<TQDialogService> boxes = MakeDialogService();
    InstallAppForms(before);
    ASSERT_TRUE(boxes);
    Form->Dialogs = boxes.get();
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    const std::string broken = Dir + "/broken.xlsx";
    std::ofstream(broken) << "not a workbook";
    const struct {
        const char* Case;
        bool OnTop;
        bool MainActive;  // the main window active when the command runs
        QAction* Action;
        const char* Text;  // how the message starts
    } rows[] = {
        {"import, on top", true, false, Form->ActionFileImportExcel, "Error importing "},
        {"import, on top, main active", true, true, Form->ActionFileImportExcel, "Error importing "},
        {"import, not on top, main active", false, true, Form->ActionFileImportExcel, "Error importing "},
        {"New, on top, main active", true, true, Form->ActionNewWorkbook, "Save changes to New Workbook?"},
        {"New, not on top", false, false, Form->ActionNewWorkbook, "Save changes to New Workbook?"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        Form->SetStayOnTop(row.OnTop);
        ShowActive();
        // A changed book is offered for saving first: only New finds one.
        if (row.Action == Form->ActionNewWorkbook)
            Book().SetCellText(0, 0, 0, "7");
        else
            Book().SetModified(false);
        if (row.MainActive) {
            main.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        }
        AnswerFileDialog(broken);
        SeenBox seen;
        CloseBoxWhenOpen(seen);
        row.Action->trigger();
        EXPECT_EQ(seen.Text.rfind(row.Text, 0), 0u) << seen.Text;
        EXPECT_EQ(seen.Parent, Form);
        EXPECT_EQ(seen.TransientParent, Form->windowHandle());
        EXPECT_EQ(seen.OnTop, row.OnTop);
        // New, cancelled, changed nothing.
        if (row.Action == Form->ActionNewWorkbook) EXPECT_EQ(Text(0, 0), "7");
    }
    Form->Dialogs = &Answers;
    Form->SetStayOnTop(true);
}

// File > Workbook > New on a changed book asks to save it first, and its
// answer decides: Cancel (or a save that fails) keeps the book as it was,
// No clears it, Yes saves it and clears it. An unchanged book is cleared
// only on a Yes to "Are you sure...".
TEST_F(DataLinkAsUsed, NewAsksToSaveAChangedBookFirst) {
    ShowActive();
    const std::string saved = Dir + "/Ōtaki.dlw";
    const std::string unsavable = Dir + "/file/in/Ōtaki.dlw";
    std::ofstream(Dir + "/file") << "a file where a folder must be";
    const std::string sure = "Are you sure you want to start a new workbook (clear all data)?";
    const std::string save = "Save changes to New Workbook?";
    const struct {
        const char* Case;
        bool Changed;
        std::vector<TQMsgResult> Answers;
        std::string SaveAs;  // the name the save dialog answers
        std::vector<std::string> Asked;
        bool Cleared;
        bool Saved;
    } rows[] = {
        {"changed, Cancel", true, {TQMsgResult::Cancel}, "", {save}, false, false},
        {"changed, No", true, {TQMsgResult::No}, "", {save}, true, false},
        {"changed, Yes", true, {TQMsgResult::Yes}, saved, {save}, true, true},
        {"changed, Yes, save fails", true, {TQMsgResult::Yes}, unsavable,
         {save, "Failed to to save workbook (" + platform::Utf8ToCp1252(unsavable) + ")"}, false, false},
        {"unchanged, Yes", false, {TQMsgResult::Yes}, "", {sure}, true, false},
        {"unchanged, No", false, {TQMsgResult::No}, "", {sure}, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        std::filesystem::remove(saved);
        Form->SetProjectFile("New Workbook");
        Book().SetCellText(0, 1, 1, platform::Utf8ToCp1252("Whangārei"));
        Book().SetModified(row.Changed);
        Answers.Answers = row.Answers;
        Answers.Asked.clear();
        AnswerFileDialog(platform::Utf8ToCp1252(row.SaveAs));
        Form->ActionNewWorkbook->trigger();
        EXPECT_EQ(Answers.Asked, row.Asked);
        EXPECT_EQ(Text(1, 1), row.Cleared ? "" : platform::Utf8ToCp1252("Whangārei"));
        EXPECT_EQ(std::filesystem::exists(saved), row.Saved);
        if (row.Saved) {
            platform::sheet::Workbook back;
            std::string error;
            ASSERT_TRUE(platform::sheet::ImportWorkbookFile(back, platform::Utf8ToCp1252(saved), error)) << error;
            EXPECT_EQ(back.GetCellText(0, 1, 1), platform::Utf8ToCp1252("Whangārei"));
        }
    }
}

// A formula typed with a fault is refused at Enter with what is wrong; the
// text stays in the editor, the cell as it was. Mended, it is entered.
// Calc 7.4 shows these as Err:508 (the bracket), Err:520 and Err:510 (the
// operator without its operand), Err:511 and Err:504 (too few, too many
// arguments); Excel refuses them all at entry, as the window does.
TEST_F(DataLinkAsUsed, FormulaWithAFaultIsRefusedAndKeptToMend) {
    ShowActive();
    for (int32_t r = 0; r < 3; ++r) Book().SetCellNumber(0, 0, r, r + 1);
    Book().SetCellText(0, 1, 0, "x");
    const struct {
        const char* Typed;
        const char* Why;  // empty: entered
        const char* Mended;
        const char* Shown;
    } rows[] = {
        {"=SUM(A1:A3))", "A closing bracket has no opening bracket.", "=SUM(A1:A3)", "6"},
        {"=A1+", "The operator + has no operand after it.", "=A1+1", "2"},
        {"=*A2", "The operator * has no operand before it.", "=2*A2", "4"},
        {"=VLOOKUP(\"x\",B1:C3)", "Too few arguments: VLOOKUP takes 3 to 4 arguments, 2 given.",
         "=VLOOKUP(\"x\",B1:C3,1)", "x"},
        {"=ROUND(A1,1,2)", "Too many arguments: ROUND takes 2 arguments, 3 given.", "=ROUND(A1,1)", "1"},
        {"=LEN(\"Ōtaki", "A text in quotation marks is not closed.", "=LEN(\"Ōtaki\")", "5"},
        // No fault: a bracket left open is closed, an unknown name shows #NAME?.
        {"=SUM(A1:A3", "", "", "6"},
        {"=WHANGĀREI(1)", "", "", "#NAME?"},
        {"=IF(A1>0,,)", "", "", "0"},
    };
    int32_t row = 3;
    for (const auto& c : rows) {
        SCOPED_TRACE(c.Typed);
        Answers.Asked.clear();
        Enter(0, row, c.Typed);
        if (*c.Why) {
            ASSERT_EQ(Answers.Asked.size(), 1u);
            EXPECT_EQ(Answers.Asked[0].substr(0, Answers.Asked[0].find('\n')), c.Why);
            EXPECT_EQ(Book().GetCellInput(0, 0, row), "");
            QLineEdit* editor = CellEditor();
            ASSERT_NE(editor, nullptr);
            EXPECT_EQ(editor->text(), QString::fromUtf8(c.Typed));
            // Mended in place and entered.
            editor->selectAll();
            TypeKeys(QString::fromUtf8(c.Mended));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_EQ(Answers.Asked.size(), 1u);
            EXPECT_EQ(CellEditor(), nullptr);
            EXPECT_EQ(Book().GetCellInput(0, 0, row), platform::Utf8ToCp1252(c.Mended));
        } else {
            EXPECT_TRUE(Answers.Asked.empty());
            EXPECT_EQ(CellEditor(), nullptr);
        }
        EXPECT_EQ(Text(0, row), platform::Utf8ToCp1252(c.Shown));
        ++row;
    }
    // With the program's own message box, which takes the focus while it is
    // up: the editor and its text are still there after it.
    const TQAppForms before = AppForms();
    InstallQtAppForms();
    std::unique_ptr<TQDialogService> boxes = MakeDialogService();
    InstallAppForms(before);
    Form->Dialogs = boxes.get();
    SeenBox seen;
    CloseBoxWhenOpen(seen);
    Enter(0, 20, "=A1+");
    Form->Dialogs = &Answers;
    EXPECT_EQ(seen.Text.rfind("The operator + has no operand after it.", 0), 0u) << seen.Text;
    EXPECT_EQ(seen.Parent, Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    ASSERT_NE(CellEditor(), nullptr);
    EXPECT_EQ(CellEditor()->text(), "=A1+");
    EXPECT_EQ(Book().GetCellInput(0, 0, 20), "");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // The text bar too: Enter tells what is wrong and leaves the keys there.
    Form->SetTextBarVisible(true);
    Select({3, 0, 3, 0});
    Form->TextEdit->setFocus();
    Answers.Asked.clear();
    QTest::keyClicks(Form->TextEdit, "=SUM(A1:A3))");
    QTest::keyClick(Form->TextEdit, Qt::Key_Return);
    ASSERT_EQ(Answers.Asked.size(), 1u);
    EXPECT_EQ(Answers.Asked[0].substr(0, Answers.Asked[0].find('\n')), "A closing bracket has no opening bracket.");
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    EXPECT_EQ(QApplication::focusWidget(), Form->TextEdit);
    Form->TextEdit->selectAll();
    QTest::keyClicks(Form->TextEdit, "=SUM(A1:A3)");
    QTest::keyClick(Form->TextEdit, Qt::Key_Return);
    EXPECT_EQ(Answers.Asked.size(), 1u);
    EXPECT_EQ(Text(3, 0), "6");
    // Esc gives a refused formula up; the cell keeps what it had.
    Book().SetCellText(0, 2, 0, "5");
    Enter(2, 0, "=A1+");
    ASSERT_NE(CellEditor(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(CellEditor(), nullptr);
    EXPECT_EQ(Text(2, 0), "5");
}

// A formula that cannot be read, as a file may hold it, is exported as its
// text (readers refuse a file holding it as a formula); good formulas stay
// formulas.
TEST_F(DataLinkAsUsed, ExportWritesNoFormulaItsReadersCannotRead) {
    ShowActive();
    Book().SetCellNumber(0, 3, 1, 2);
    Book().SetCellText(0, 0, 0, "=SUM(D2:D4))");
    Book().SetCellText(0, 0, 1, "=D2+");
    Book().SetCellText(0, 0, 2, "=SUM(D2:D4)");
    Book().SetCellText(0, 0, 3, "=NOSUCH(D2)");
    const std::string file = Dir + "/Ōtaki.xlsx";
    AnswerFileDialog(platform::Utf8ToCp1252(file));
    Form->ActionFileExportExcel->trigger();
    platform::sheet::Workbook back;
    std::string error;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(back, platform::Utf8ToCp1252(file), error)) << error;
    EXPECT_EQ(back.GetCellKind(0, 0, 0), platform::sheet::CellKind::Text);
    EXPECT_EQ(back.GetCellText(0, 0, 0), "=SUM(D2:D4))");
    EXPECT_EQ(back.GetCellKind(0, 0, 1), platform::sheet::CellKind::Text);
    EXPECT_EQ(back.GetCellText(0, 0, 1), "=D2+");
    EXPECT_EQ(back.GetCellKind(0, 0, 2), platform::sheet::CellKind::Formula);
    EXPECT_EQ(back.GetCellInput(0, 0, 2), "=SUM(D2:D4)");
    EXPECT_EQ(back.GetCellKind(0, 0, 3), platform::sheet::CellKind::Formula);
}

// Edit > Insert > Rows (Columns) gives the new cells the formats of the row
// above (the column to the left), as Calc does: an amount typed in shows
// as its neighbours. One Undo takes the insert back whole.
TEST_F(DataLinkAsUsed, InsertedRowsAndColumnsTakeTheirNeighboursFormats) {
    ShowActive();
    const struct {
        const char* Case;
        bool Rows;
        CellRange Selected;
        int32_t Col, Row;  // where the user types
        const char* Typed;
        const char* Shown;
    } rows[] = {
        {"amount in a new row", true, {1, 2, 1, 2}, 1, 2, "500", "$500.00"},
        {"date in a new row", true, {2, 2, 2, 2}, 2, 2, "20/09/2026", "20/09/2026"},
        {"amount in the second of two new rows", true, {0, 2, 0, 3}, 1, 3, "12.5", "$12.50"},
        {"nothing above the first row", true, {1, 0, 1, 0}, 1, 0, "500", "500"},
        {"amount in a new column", false, {2, 1, 2, 1}, 2, 1, "7", "$7.00"},
        {"nothing left of the first column", false, {0, 1, 0, 1}, 0, 1, "7", "7"},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.Case);
        // A budget: a heading row, then an item, its amount and its date.
        Form->NewWorkbook("New Workbook", false);
        Book().SetCellText(0, 0, 0, "Item");
        Book().SetCellText(0, 1, 0, "Amount");
        Book().SetCellText(0, 2, 0, "Due");
        Book().SetCellText(0, 0, 1, platform::Utf8ToCp1252("Ōtaki pool"));
        Book().EnterCellText(0, 1, 1, "$1,250.00");
        Book().SetCellNumber(0, 2, 1, 46204);
        platform::sheet::CellStyle date;
        date.NumberFormat = "DD/MM/YYYY";
        Book().SetCellStyle(0, 2, 1, date);
        Book().ClearHistory();
        ASSERT_EQ(Text(2, 1), "01/07/2026");
        const platform::sheet::CellStyle bare = Book().GetCellStyle(0, 5, 5);
        Select(c.Selected);
        (c.Rows ? Form->ActionInsertRow : Form->ActionInsertColumn)->trigger();
        Enter(c.Col, c.Row, c.Typed);
        EXPECT_EQ(Text(c.Col, c.Row), c.Shown);
        // Undo the typing, then the insert: the budget as it was.
        Form->actUndo->trigger();
        Form->actUndo->trigger();
        EXPECT_EQ(Text(1, 1), "$1,250.00");
        EXPECT_EQ(Text(2, 1), "01/07/2026");
        EXPECT_EQ(Book().LastRow(0), 1);
        EXPECT_EQ(Book().LastColumn(0), 2);
        EXPECT_TRUE(Book().GetCellStyle(0, 1, 2) == bare);
    }
}

// Ctrl+D fills down and Ctrl+R right, relative references moved; a single
// cell takes the one above (left). One Ctrl+Z takes a fill back; the cells
// copied for a paste stay copied.
TEST_F(DataLinkAsUsed, CtrlDAndCtrlRFill) {
    ShowActive();
    for (int32_t r = 0; r < 5; ++r) Book().SetCellNumber(0, 0, r, r + 1);
    Book().SetCellText(0, 1, 0, "=A1*2");
    Book().EnterCellText(0, 2, 0, "$3.00");
    Book().CopyCells(0, CellRange{0, 4, 0, 4});
    Book().ClearHistory();
    const struct {
        const char* Case;
        CellRange Selected;
        Qt::Key Key;
        std::vector<std::pair<CellRange, std::string>> Inputs;  // a cell and what it holds then
    } rows[] = {
        {"down over a range", {1, 0, 2, 2}, Qt::Key_D, {{{1, 1}, "=A2*2"}, {{1, 2}, "=A3*2"}, {{2, 2}, "3"}}},
        {"down into one cell", {1, 1, 1, 1}, Qt::Key_D, {{{1, 1}, "=A2*2"}}},
        {"right over a range", {1, 0, 3, 0}, Qt::Key_R, {{{2, 0}, "=B1*2"}, {{3, 0}, "=C1*2"}}},
        {"right into one cell", {2, 0, 2, 0}, Qt::Key_R, {{{2, 0}, "=B1*2"}}},
    };
    for (const auto& c : rows) {
        SCOPED_TRACE(c.Case);
        std::vector<std::string> before;
        for (const auto& [at, input] : c.Inputs) before.push_back(Book().GetCellInput(0, at.Left, at.Top));
        Select(c.Selected);
        QTest::keyClick(Grid(), c.Key, Qt::ControlModifier);
        for (const auto& [at, input] : c.Inputs) EXPECT_EQ(Book().GetCellInput(0, at.Left, at.Top), input);
        if (c.Key == Qt::Key_D && c.Selected.Right == 2) EXPECT_EQ(Text(2, 2), "$3.00");
        QTest::keyClick(Grid(), Qt::Key_Z, Qt::ControlModifier);
        for (size_t i = 0; i < c.Inputs.size(); ++i)
            EXPECT_EQ(Book().GetCellInput(0, c.Inputs[i].first.Left, c.Inputs[i].first.Top), before[i]);
        int sheet = -1;
        CellRange copied;
        bool cut = true;
        ASSERT_TRUE(Book().CopiedCells(sheet, copied, cut));
        EXPECT_EQ(copied, (CellRange{0, 4, 0, 4}));
        EXPECT_FALSE(cut);
    }
}

// Dark pixels of the grid's picture inside a rectangle: the first and last
// rows that have any.
std::pair<int, int> InkRows(const QImage& img, const QRect& r) {
    int first = -1, last = -1;
    for (int y = r.top() + 2; y <= r.bottom() - 2; ++y)
        for (int x = r.left() + 2; x <= r.right() - 2; ++x)
            if (qGray(img.pixel(x, y)) < 100) {
                if (first < 0) first = y;
                last = y;
                break;
            }
    return {first, last};
}

// A merged cell's text stands at its bottom, as in Calc and Excel.
TEST_F(DataLinkAsUsed, MergedCellTextStandsAtTheBottom) {
    ShowActive();
    Book().SetCellText(0, 1, 1, platform::Utf8ToCp1252("Ōtaki"));
    Book().Merge(0, CellRange{1, 1, 2, 4});
    QApplication::processEvents();
    const QRect cell = Grid()->visualRect(Grid()->model()->index(1, 1));
    ASSERT_GT(cell.height(), 60);
    const QImage img = Grid()->viewport()->grab().toImage();
    const auto [first, last] = InkRows(img, cell);
    ASSERT_GE(first, 0);
    EXPECT_GT(first, cell.center().y());
    EXPECT_GE(last, cell.bottom() - 10);
}

// An Excel-made book (Calibri 11 its first font): cells without a format of
// their own are drawn in Calibri 11 as the formatted ones are.
TEST_F(DataLinkAsUsed, UnformattedCellsOfAnExcelBookTakeItsFont) {
    const std::string script = Dir + "/make.py", file = Dir + "/Whangārei.xlsx";
    std::ofstream(script) << R"PY(
import sys, zipfile
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook ' + main + '><sheets><sheet name="Budget" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
 "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="&quot;$&quot;#,##0.00"/></numFmts><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet ' + main + '><sheetData><row r="1"><c r="A1" s="1" t="inlineStr"><is><t>Item</t></is></c><c r="B1" s="1" t="inlineStr"><is><t>Amount</t></is></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>Ōtaki pool</t></is></c><c r="B2" s="2"><v>1250</v></c><c r="C2"><v>3</v></c></row></sheetData></worksheet>',
}
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for n, t in parts.items(): z.writestr(n, t)
)PY";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + file + "'").c_str()), 0);
    ShowActive();
    AnswerFileDialog(platform::Utf8ToCp1252(file));
    Form->ActionFileImportExcel->trigger();
    ASSERT_EQ(Text(0, 1), platform::Utf8ToCp1252("Ōtaki pool"));
    const auto font = [&](int32_t c, int32_t r) { return Grid()->model()->index(r, c).data(Qt::FontRole).value<QFont>(); };
    // Formatted (B2, A1 bold) and not (A2, C2): one face, one size.
    for (const auto& [c, r] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 1}, {0, 1}, {2, 1}}) {
        SCOPED_TRACE(std::to_string(c) + "," + std::to_string(r));
        EXPECT_EQ(font(c, r).family(), "Calibri");
        EXPECT_EQ(font(c, r).pointSizeF(), 11);
    }
    EXPECT_TRUE(font(0, 0).bold());
    EXPECT_FALSE(font(0, 1).bold());
    EXPECT_EQ(Text(1, 1), "$1,250.00");
}


// A save that would lose what the book holds says so before it writes, by
// File > Workbook > Save and by File > Export > As Excel File: No leaves
// the file on disk as it was (and writes no link file), Yes writes it and
// tells nothing more afterwards. The book is one Calc saved comparing texts
// with their case, which an .xlsx cannot say.
TEST_F(DataLinkAsUsed, ASaveThatWouldLoseWhatTheBookHoldsAsksFirst) {
    ShowActive();
    Book().SetModified(false);
    AnswerFileDialog(std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-case-sensitive.ods");
    Form->ActionFileImportExcel->trigger();
    ASSERT_TRUE(Book().CaseSensitive());
    const std::string town = platform::Utf8ToCp1252("Whangārei");
    Book().SetCellText(0, 7, 0, town);
    const std::string lost =
        "This workbook compares texts with their case (as the file it was read from says); an .xlsx cannot say so, "
        "and formulas comparing texts compare them without case once it is opened again.";
    const struct {
        const char* Case;
        QAction* Action;
        std::string File;  // UTF-8
        TQMsgResult Answer;
    } rows[] = {
        {"Save, No", Form->ActionFileSaveWorkbook, Dir + "/Ōtaki.dlw", TQMsgResult::No},
        {"Export, No", Form->ActionFileExportExcel, Dir + "/Ōtaki.xlsx", TQMsgResult::No},
        {"Save, Yes", Form->ActionFileSaveWorkbook, Dir + "/Ōtaki.dlw", TQMsgResult::Yes},
        {"Export, Yes", Form->ActionFileExportExcel, Dir + "/Ōtaki.xlsx", TQMsgResult::Yes},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Case);
        std::ofstream(row.File, std::ios::binary) << "the user's own file";
        std::filesystem::remove(Dir + "/Ōtaki.dlc");
        Answers.Answers = {row.Answer};
        Answers.Asked.clear();
        const std::string file = platform::Utf8ToCp1252(row.File);
        AnswerFileDialog(file);
        row.Action->trigger();
        const std::vector<std::string> asked = {"Saving " + file.substr(file.rfind('/') + 1) +
                                                " will not keep all that the workbook holds:\n\n" + lost +
                                                "\n\nSave anyway?"};
        EXPECT_EQ(Answers.Asked, asked);
        if (row.Answer == TQMsgResult::No) {
            std::ifstream in(row.File, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own file");
            EXPECT_FALSE(std::filesystem::exists(Dir + "/Ōtaki.dlc"));
            continue;
        }
        platform::sheet::Workbook back;
        std::string error;
        ASSERT_TRUE(platform::sheet::ImportWorkbookFile(back, file, error)) << error;
        EXPECT_EQ(back.GetCellText(0, 7, 0), town);
    }
}

} // namespace datalink_as_used
