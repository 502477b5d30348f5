#include "shell/dialogs/B8AppForms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <string>

#include "foundation/app/QAppServices.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"
#include "shell/dialogs/QCalculatorForm.h"

namespace {

// Closes the first message box that shows, keeping its text.
void CloseNextMessageBox(std::string& text) {
    QTimer::singleShot(0, [&text] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                text = box->text().toStdString();
                box->accept();
                return;
            }
        CloseNextMessageBox(text);
    });
}

} // namespace

// With the program's window forms installed, gated work lets the windows run
// while it reports progress, and a second gated process started then is
// refused with a message box that names the running one.
TEST(GateOnScreen, ASecondProcessDuringALongOneTellsTheUser) {
    const TQAppForms saved = AppForms();
    const bool hadCursors = TQCursorManager::AccessInstance(0) != nullptr;
    InstallQtAppForms();
    {
        TQProcessGate gate;
        ASSERT_GT(gate.StartProcess("Loading Caf\xE9 data", false, 0, false), 0);
        bool ran = false;
        int second = 0;
        std::string shown;
        // What the user does while the long process runs.
        QTimer::singleShot(0, [&] {
            ran = true;
            CloseNextMessageBox(shown);
            second = gate.StartProcess("Import", false, 0, true);
        });
        gate.Progress("step", 0.5, true);
        EXPECT_TRUE(ran); // the window's events ran inside the progress step
        EXPECT_EQ(second, -1);
        EXPECT_EQ(shown, "Please wait for Loading Caf\u00E9 data to finish.");
        EXPECT_EQ(gate.ProcessName(), "Loading Caf\xE9 data");
        gate.EndProcess(true);
    }
    // The gate made the cursor manager: later tests make their own.
    if (!hadCursors) TQCursorManager::ReleaseInstance();
    TQProcessGate::SetMessageHook(nullptr);
    TQProcessGate::SetProcessMessagesHook(nullptr);
    InstallAppForms(saved);
}

// The application controller's calculator class is the calculator window.
TEST(AppForms, TheCalculatorIsTheCalculatorWindow) {
    const TQAppForms saved = AppForms();
    InstallQtAppForms();
    std::unique_ptr<TQCECalculator> made = MakeCalculatorForm();
    InstallAppForms(saved);
    InstallCalculatorForm(nullptr);
    TQProcessGate::SetMessageHook(nullptr);
    TQProcessGate::SetProcessMessagesHook(nullptr);
    auto* window = dynamic_cast<TQCalculatorForm*>(made.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle().toStdString(), "Qorvel Calculator");
    made->SetExpression("2*(X+1)");
    EXPECT_EQ(window->Box->text().toStdString(), "2*(X+1)");
}
