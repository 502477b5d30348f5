#pragma once
// "Brakon Script": the script window, an editor and a log on two tabs; a
// run appends to the log and, after a failure, shows the log and puts the
// editor's caret on the first error.
#include <QDialog>

#include <functional>
#include <string>

#include "foundation/base/QStrUtils.h"

class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QAction;

class TB8GuiScriptForm : public QDialog {
public:
    explicit TB8GuiScriptForm(QWidget* parent = nullptr);

    QTabWidget* PageControlMemos = nullptr;
    QPlainTextEdit* MemoScript = nullptr;
    QPlainTextEdit* MemoLog = nullptr;
    QPushButton* ButtonRunScript = nullptr;
    QPushButton* ButtonClose = nullptr;
    QMenu* PopupMenuScript = nullptr;
    QAction* PMIClearScript = nullptr;

    void FormCreate();
    void ButtonRunScriptClick();
    void ButtonCloseClick();
    void PMIClearScriptClick();

    // The memos' lines (Windows-1252), and back.
    TQStringList ScriptLines() const;
    void SetScriptLines(const TQStringList& lines);
    TQStringList LogLines() const;

    // The yes/no question; empty: a message box.
    std::function<bool(const std::string& question)> Confirm;
};
