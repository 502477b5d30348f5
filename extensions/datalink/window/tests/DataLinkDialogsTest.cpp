// The data-link window around its dialogs and files: after any of its
// dialogs the keys the user types go to the cells, not to another window; a
// save during a long calculation waits for it with the window answering;
// a saved book opens with its values shown at once; a formula entered with
// a bracket left open is closed and the status bar says so.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/window/B8DataLinkSpreadsheet.h"
#include "extensions/datalink/window/B8DatalinkMainFm.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "extensions/datalink/window/tests/support/DataLinkWindowFixture.h"
#include "platform/core/CodePage.h"
#include "platform/core/Locale.h"
#include "platform/gui/FileDialog.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookView.h"

namespace datalink_dialogs {

using datalink_window_support::AnswerFileDialog;

// Message boxes as the program makes them: modal, parented to the window
// active when they open.
struct TBoxDialogs : TQDialogService {
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons buttons) override {
        QMessageBox box(QMessageBox::Question, "Brakon", QString::fromStdString(platform::Cp1252ToUtf8(text)),
                        buttons == TQMsgButtons::OK      ? QMessageBox::Ok
                        : buttons == TQMsgButtons::YesNo ? QMessageBox::Yes | QMessageBox::No
                                                         : QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                        QApplication::activeWindow());
        const int answer = box.exec();
        if (buttons == TQMsgButtons::OK) return TQMsgResult::OK;
        if (answer == QMessageBox::Yes) return TQMsgResult::Yes;
        return answer == QMessageBox::No || buttons == TQMsgButtons::YesNo ? TQMsgResult::No : TQMsgResult::Cancel;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// Keys as the user types them, each to the widget that has the focus then
// (a cell editor opened by the first).
void TypeKeys(const QString& text) {
    for (QChar ch : text) {
        QWidget* to = QApplication::focusWidget();
        ASSERT_NE(to, nullptr);
        QTest::sendKeyEvent(QTest::Click, to, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Counts the times a window is hidden.
struct HideCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        Count += event->type() == QEvent::Hide;
        return false;
    }
};

// Closes the modal dialog that opens next, from the event loop that runs it.
void RejectWhenOpen(int tries = 250) {
    QTimer::singleShot(20, [tries] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) return d->reject();
        if (tries > 0) RejectWhenOpen(tries - 1);
    });
}

class DataLinkDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        Scope.Open("dldlg");
        Dir = Scope.Dir;
        Controller = TB8ControlerDatalink::Instance();
        Form = static_cast<TB8DataLinkMainForm*>(Controller->GetWindow());
        Form->Dialogs = &Boxes;
        Form->GetBook()->Dialogs = &Boxes;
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
    std::string Text(int32_t c, int32_t r) { return Book().GetCellText(Book().ActiveSheet(), c, r); }
    // A book saved by the program, of `rows` rows: A numbers, B doubles
    // them. Its name as the file system spells it (UTF-8).
    std::string SavedBook(int32_t rows, const std::string& name) {
        platform::sheet::Workbook b;
        b.BeginUpdate();
        for (int32_t r = 0; r < rows; ++r) {
            b.SetCellNumber(0, 0, r, r + 1);
            b.SetCellText(0, 1, r, "=A" + std::to_string(r + 1) + "*2");
        }
        b.EndUpdate();
        const std::string file = Dir + "/" + name;
        std::string error;
        EXPECT_TRUE(platform::sheet::ExportWorkbookXlsx(b, platform::Utf8ToCp1252(file), error)) << error;
        return file;
    }

    datalink_window_support::WindowScope Scope;
    TB8ControlerDatalink* Controller = nullptr;
    TB8DataLinkMainForm* Form = nullptr;
    TBoxDialogs Boxes;
    std::string Dir;
};

TEST_F(DataLinkDialogs, KeysAfterEachDialogGoToTheCells) {
    // The program's main window, its search box holding the keys.
    QMainWindow main;
    auto* search = new QLineEdit(&main);
    main.setCentralWidget(search);
    main.resize(400, 300);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    search->setFocus();
    Form->SetStayOnTop(true);
    ShowActive();
    Book().AddSheet(platform::Utf8ToCp1252("Ōtaki"));
    Book().SetActiveSheet(0);
    QApplication::processEvents();
    const struct {
        const char* Name;
        QAction* Action;
    } dialogs[] = {
        {"Format Cells", Form->actFormatCells},   {"Clear Sheet", Form->ActionClearSheet},
        {"Clear Rows", Form->ActionClearRows},    {"Clear Columns", Form->ActionClearCols},
        {"Delete Sheet", Form->ActionDeleteSheet}, {"New", Form->ActionNewWorkbook},
    };
    // Hiding the window (as a change of its flags does) hands the keys to
    // the main window: it stays shown throughout.
    HideCounter hides;
    Form->installEventFilter(&hides);
    int32_t row = 0;
    for (const auto& d : dialogs) {
        ASSERT_TRUE(d.Action->isEnabled()) << d.Name;
        RejectWhenOpen();
        d.Action->trigger();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form)) << d.Name;
        ASSERT_EQ(QApplication::focusWidget(), Grid()) << d.Name;
        Grid()->setCurrentIndex(Grid()->model()->index(row, 0));
        // A letter and Enter land in the cell; Ctrl+Z takes it back.
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString::fromUtf8("ā"),
                            Qt::NoModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(Book().GetCellText(0, 0, row), platform::Utf8ToCp1252("ā")) << d.Name;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(Book().GetCellText(0, 0, row), "") << d.Name;
        EXPECT_EQ(search->text(), "") << d.Name;
        EXPECT_EQ(hides.Count, 0) << d.Name;
        ++row;
    }
    EXPECT_EQ(Book().SheetCount(), 2);
    EXPECT_TRUE(Form->windowFlags() & Qt::WindowStaysOnTopHint);
}

// Questions answered as the user answers them, one after another, each in
// a modal box of the program's main window (as the program's own dialog
// service makes them), the desktop activating that window as it closes.
struct TAnsweringDialogs : TQDialogService {
    QWidget* Main = nullptr;
    std::vector<TQMsgResult> Answers;
    std::vector<std::string> Asked;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override {
        Asked.push_back(text);
        const TQMsgResult answer = Answers.empty() ? TQMsgResult::No : Answers.front();
        if (!Answers.empty()) Answers.erase(Answers.begin());
        QMessageBox box(QMessageBox::Question, "Brakon", QString::fromStdString(platform::Cp1252ToUtf8(text)),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, Main);
        QTimer::singleShot(20, &box, [&box] { box.done(0); });
        box.exec();
        Main->activateWindow();
        return answer;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// File > Workbook > New on a changed book asks "Save changes...": whatever
// the answer, the keys that follow go to the cells, not to the main window
// that the desktop activates as the box closes.
TEST_F(DataLinkDialogs, KeysAfterNewAndItsSaveQuestionGoToTheCells) {
    QMainWindow main;
    auto* search = new QLineEdit(&main);
    main.setCentralWidget(search);
    main.resize(400, 300);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    search->setFocus();
    Form->SetStayOnTop(true);
    ShowActive();
    TAnsweringDialogs answering;
    answering.Main = &main;
    Form->Dialogs = &answering;
    // Hiding the window (as a change of its flags does) would hand the keys
    // to the main window: it stays shown throughout.
    HideCounter hides;
    Form->installEventFilter(&hides);
    for (const TQMsgResult second : {TQMsgResult::No, TQMsgResult::Cancel}) {
        const bool kept = second == TQMsgResult::Cancel;
        Book().SetCellText(0, 3, 3, "7");
        ASSERT_TRUE(Book().IsModified());
        answering.Answers = {second};
        answering.Asked.clear();
        Form->ActionNewWorkbook->trigger();
        ASSERT_EQ(answering.Asked.size(), 1u) << kept;
        EXPECT_EQ(answering.Asked[0], "Save changes to New Workbook?");
        EXPECT_EQ(Book().GetCellText(0, 3, 3), kept ? "7" : "") << kept;
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form)) << kept;
        ASSERT_EQ(QApplication::focusWidget(), Grid()) << kept;
        Grid()->setCurrentIndex(Grid()->model()->index(0, 0));
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString::fromUtf8("ō"),
                            Qt::NoModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(Book().GetCellText(0, 0, 0), platform::Utf8ToCp1252("ō")) << kept;
        EXPECT_EQ(search->text(), "") << kept;
        EXPECT_EQ(hides.Count, 0) << kept;
    }
    Form->removeEventFilter(&hides);
    Form->Dialogs = &Boxes;
}

TEST_F(DataLinkDialogs, SaveDuringACalculationWaitsWithTheWindowAnswering) {
    Form->SetCalculationSliceMs(1);
    ShowActive();
    // 9,999 formulas each over a column of 100 numbers: many slices.
    constexpr int32_t kRows = 9999;
    Book().BeginUpdate();
    for (int32_t r = 0; r < 100; ++r) Book().SetCellNumber(0, 2, r, r % 7);
    for (int32_t r = 0; r < kRows; ++r) {
        Book().SetCellNumber(0, 0, r, r % 10);
        Book().SetCellText(0, 1, r, "=SUMPRODUCT($C$1:$C$100*A" + std::to_string(r + 1) + ")");
    }
    Book().EndUpdate();
    ASSERT_TRUE(Book().CalculationBusy());
    int ticks = 0;
    std::vector<std::string> shown;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!Book().CalculationBusy()) return;
        ++ticks;
        // The pointer passing over the menu bar or the tool bar meanwhile
        // (their actions' empty tips) leaves the message in place.
        QStatusTipEvent tip(QString{});
        QApplication::sendEvent(Form, &tip);
        shown.push_back(platform::Utf8ToCp1252(Form->statusBar()->currentMessage().toStdString()));
    });
    timer.start(0);
    AnswerFileDialog(platform::Utf8ToCp1252(Dir + "/Whangārei"));
    Form->ActionFileSaveWorkbook->trigger();
    timer.stop();
    EXPECT_GT(ticks, 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Saving when the calculation ends\x85");
    EXPECT_FALSE(Book().CalculationBusy());
    EXPECT_EQ(Form->statusBar()->currentMessage(), "");
    EXPECT_TRUE(QTest::qWaitForWindowActive(Form));
    // The file holds every value, computed.
    platform::sheet::Workbook again;
    std::string error;
    ASSERT_TRUE(platform::sheet::ImportWorkbookFile(again, platform::Utf8ToCp1252(Dir + "/Whangārei.dlw"), error)) << error;
    size_t computed = 0, total = 0;
    again.CalculationProgress(computed, total);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(again.GetCellText(0, 1, 0), "0");
    EXPECT_EQ(again.GetCellText(0, 1, kRows - 1), std::to_string((14 * 21 + 1) * ((kRows - 1) % 10)));
    // Saved again under its name (no dialog) during another calculation.
    Book().SetCellNumber(0, 2, 0, 100);
    ASSERT_TRUE(Book().CalculationBusy());
    shown.clear();
    timer.start(0);
    Form->ActionFileSaveWorkbook->trigger();
    timer.stop();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), "Saving when the calculation ends\x85");
    EXPECT_FALSE(Book().CalculationBusy());
}

TEST_F(DataLinkDialogs, SavedBookShowsItsValuesAtOnce) {
    constexpr int32_t kRows = 100'000;
    const std::string dlw = SavedBook(kRows, "Ōtaki.dlw");
    const std::string xlsx = Dir + "/Ōtaki.xlsx";
    std::filesystem::copy_file(dlw, xlsx);
    Form->SetCalculationSliceMs(1);
    ShowActive();
    // The program's own book: shown as stored, nothing to compute.
    AnswerFileDialog(platform::Utf8ToCp1252(dlw));
    Form->ActionFileLoadWorkbook->trigger();
    EXPECT_FALSE(Book().CalculationBusy());
    const QModelIndex first = Grid()->indexAt(QPoint(2, 2));
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(Text(1, first.row()), std::to_string(2 * (first.row() + 1)));
    EXPECT_EQ(Text(1, kRows - 1), std::to_string(2 * kRows));
    // A foreign file is computed in slices; meanwhile and after Esc its
    // cells show what it stored, never #CALC!.
    AnswerFileDialog(platform::Utf8ToCp1252(xlsx));
    Form->ActionFileImportExcel->trigger();
    ASSERT_TRUE(Book().CalculationBusy());
    EXPECT_EQ(Text(1, kRows - 1), std::to_string(2 * kRows));
    QTest::keyClick(Grid(), Qt::Key_Escape);
    EXPECT_FALSE(Book().CalculationBusy());
    EXPECT_EQ(Book().StoppedFormulas(), 0u);
    for (int32_t r : {0, kRows / 2, kRows - 1}) EXPECT_EQ(Text(1, r), std::to_string(2 * (r + 1))) << r;
    EXPECT_FALSE(Form->StoppedBar->isVisible());
}

TEST_F(DataLinkDialogs, FormulaWithABracketLeftOpenIsClosed) {
    ShowActive();
    const struct {
        const char* Typed;
        const char* Input;
        const char* Shown;
        const char* Notice;  // empty: none
    } rows[] = {
        {"=SUM(A1:A3", "=SUM(A1:A3)", "6", "Closing bracket added: =SUM(A1:A3)"},
        {"=ROUND(SUM(A1:A3)/7,2", "=ROUND(SUM(A1:A3)/7,2)", "0.86", "Closing bracket added: =ROUND(SUM(A1:A3)/7,2)"},
        {"=ABS((A1+A2", "=ABS((A1+A2))", "3", "Closing brackets added: =ABS((A1+A2))"},
        {"=LEN(\"Ōtaki (Kāpiti\")", "=LEN(\"Ōtaki (Kāpiti\")", "13", ""},
        {"=SUM(A1:A3)", "=SUM(A1:A3)", "6", ""},
    };
    for (int32_t r = 0; r < 3; ++r) Book().SetCellNumber(0, 0, r, r + 1);
    int32_t row = 3;
    for (const auto& c : rows) {
        Form->statusBar()->clearMessage();
        Grid()->setCurrentIndex(Grid()->model()->index(row, 0));
        Grid()->setFocus();
        TypeKeys(QString::fromUtf8(c.Typed));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(Book().GetCellInput(0, 0, row), platform::Utf8ToCp1252(c.Input)) << c.Typed;
        EXPECT_EQ(Text(0, row), c.Shown) << c.Typed;
        EXPECT_EQ(Form->statusBar()->currentMessage().toStdString(), c.Notice) << c.Typed;
        ++row;
    }
}

} // namespace datalink_dialogs
