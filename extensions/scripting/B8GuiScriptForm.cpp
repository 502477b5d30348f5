/*
 * Builds the script dialog and connects its editor to the script engine. A click on Run Script
 * reads both memos, hands the script and the existing log to the shared engine, and writes the
 * extended log back. Text crosses that border through two helpers: the memos hold Unicode, while
 * the engine works with Windows-1252 lines. After a failed run the engine's one-based error
 * position is turned into a caret position in the editor, which takes a further conversion because
 * the two sides count letters differently.
 */
#include "extensions/scripting/B8GuiScriptForm.h"
#include "platform/gui/EventErrors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBlock>
#include <QVBoxLayout>

#include "extensions/scripting/B8ClassScriptEngine.h"
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"

namespace {

QPlainTextEdit* NewMemo(QWidget* parent) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // This policy replaces the editor's own context menu with a signal, which the constructor
    // connects to the popup menu.
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    return memo;
}

TQStringList LinesOf(const QPlainTextEdit* memo) {
    TQStringList lines;
    // Splitting an empty text would give one empty line; returning none lets ButtonRunScriptClick
    // see that the log is empty.
    if (memo->document()->isEmpty()) return lines;
    for (const QString& line : memo->toPlainText().split('\n'))
        lines.push_back(platform::Utf8ToCp1252(line.toStdString()));
    return lines;
}

// Line breaks go between lines only, so the lines "a" and "b" become "a\nb" and LinesOf reads two
// lines again.
QString TextOf(const TQStringList& lines) {
    std::string text;
    for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + platform::Cp1252ToUtf8(lines[k]);
    return QString::fromStdString(text);
}

} // namespace

TB8GuiScriptForm::TB8GuiScriptForm(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setWindowTitle("Brakon Script");
    setSizeGripEnabled(true);
    setMinimumSize(400, 200);
    resize(742, 351);
    auto* layout = new QVBoxLayout(this);
    PageControlMemos = new QTabWidget(this);
    MemoScript = NewMemo(PageControlMemos);
    MemoLog = NewMemo(PageControlMemos);
    PageControlMemos->addTab(MemoScript, "Script");
    PageControlMemos->addTab(MemoLog, "Log");
    layout->addWidget(PageControlMemos, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ButtonRunScript = new QPushButton("Run Script", this);
    ButtonClose = new QPushButton("Close", this);
    buttons->addWidget(ButtonRunScript);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);

    PopupMenuScript = new QMenu(this);
    PMIClearScript = PopupMenuScript->addAction("Clear Script...");
    for (QPlainTextEdit* memo : {MemoScript, MemoLog}) {
        connect(memo, &QWidget::customContextMenuRequested, this,
                [this, memo](const QPoint& at) { PopupMenuScript->popup(memo->mapToGlobal(at)); });
    }
    // An error of a click is reported, never passed into Qt's event loop.
    connect(PMIClearScript, &QAction::triggered, this,
            [this] { platform::RunReportingErrors([this] { PMIClearScriptClick(); }); });
    connect(ButtonRunScript, &QPushButton::clicked, this,
            [this] { platform::RunReportingErrors([this] { ButtonRunScriptClick(); }); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
    FormCreate();
}

void TB8GuiScriptForm::FormCreate() { PageControlMemos->setCurrentIndex(0); }

TQStringList TB8GuiScriptForm::ScriptLines() const { return LinesOf(MemoScript); }
TQStringList TB8GuiScriptForm::LogLines() const { return LinesOf(MemoLog); }
void TB8GuiScriptForm::SetScriptLines(const TQStringList& lines) { MemoScript->setPlainText(TextOf(lines)); }

void TB8GuiScriptForm::ButtonRunScriptClick() {
    TQStringList log = LogLines();
    // The engine gets the earlier log too; the empty line sets this run apart from it.
    if (!log.empty()) log.push_back(std::string());
    TPoint errorPos;
    const int result = TB8ClassScriptEngine::Instance()->RunScript(ScriptLines(), log, false, errorPos);
    MemoLog->setPlainText(TextOf(log));
    // setPlainText replaces the whole text and leaves the caret at the start, so it is moved to
    // bring the newest lines into view.
    MemoLog->moveCursor(QTextCursor::End);
    if (result != 0) {
        PageControlMemos->setCurrentIndex(1);
        // Y counts from 1 and blocks from 0; without a position the caret stays where it was.
        if (errorPos.Y > 0) {
            QTextBlock block = MemoScript->document()->findBlockByNumber(errorPos.Y - 1);
            if (block.isValid()) {
                QTextCursor cursor(block);
                // The column counts the script's letters; the memo counts its
                // own characters (two for a letter beyond the first plane).
                const std::string line = platform::Utf8ToCp1252(block.text().toStdString());
                const size_t before = platform::LetterOffset(line, size_t(std::max(errorPos.X - 1, 0)));
                const int column = int(QString::fromStdString(platform::Cp1252ToUtf8(line.substr(0, before))).size());
                // A block's length includes its line separator: for "ab" it is 3, so the caret
                // goes no further than column 2, the end of that line.
                cursor.setPosition(block.position() + std::min(column, block.length() - 1));
                MemoScript->setTextCursor(cursor);
            }
        }
    }
}

void TB8GuiScriptForm::ButtonCloseClick() { close(); }

void TB8GuiScriptForm::PMIClearScriptClick() {
    const std::string question = "Are you sure you want to clear the current script?";
    const bool yes = Confirm ? Confirm(question)
                             : QMessageBox::question(this, windowTitle(), QString::fromStdString(question),
                                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    // clear() also drops the undo history, so undo cannot bring the script back.
    if (yes) MemoScript->clear();
}
