/*
 * Connects the framework, which knows no Qt, to Qt's dialogs, cursors and event loop.
 * InstallQtAppForms is the way in: it sets the hooks of the cursor manager and the process gate,
 * then registers factories for the dialog service, the image module, the hidden canvas and the
 * calculator. The dialog service turns each request into a dialog and copies the answer back into
 * the caller's state only when the user accepts.
 */
#include "shell/dialogs/B8AppForms.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

#include "foundation/app/QAppServices.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QProcessGate.h"
#include "platform/core/CodePage.h"
#include "platform/gfx/QHiddenCanvas.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/FileDialog.h"
#include "shell/dialogs/QCalculatorForm.h"
#include "shell/images/QCDefDataModule.h"

namespace {

// Holds no state of its own, so a temporary instance is enough for a single message, as the
// process gate's hook uses it.
class TQtDialogService : public TQDialogService {
public:
    // The text arrives in code page 1252 and is converted to UTF-8 before Qt sees it. Kinds other
    // than error, warning and confirmation get the information icon.
    TQMsgResult MessageBox(const std::string& text, TQMsgKind kind, TQMsgButtons buttons) override {
        QMessageBox::Icon icon = kind == TQMsgKind::Error         ? QMessageBox::Critical
                                 : kind == TQMsgKind::Warning      ? QMessageBox::Warning
                                 : kind == TQMsgKind::Confirmation ? QMessageBox::Question
                                                                   : QMessageBox::Information;
        QMessageBox box(icon, QApplication::applicationDisplayName(),
                        QString::fromStdString(platform::Cp1252ToUtf8(text)),
                        buttons == TQMsgButtons::YesNo         ? QMessageBox::Yes | QMessageBox::No
                        : buttons == TQMsgButtons::YesNoCancel ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                                               : QMessageBox::Ok,
                        static_cast<QWidget*>(platform::DialogParent()));
        box.setObjectName("MessageBox");
        platform::KeepDialogOnTop(&box);
        const int answer = box.exec();
        // With a single button the answer carries no choice, so closing the box in any way counts
        // as OK.
        if (buttons == TQMsgButtons::OK) return TQMsgResult::OK;
        if (answer == QMessageBox::Yes) return TQMsgResult::Yes;
        // Whatever is neither Yes nor No falls to the mildest answer the caller offered. With
        // YesNo that is No, since the caller does not expect Cancel; with YesNoCancel it is
        // Cancel.
        return answer == QMessageBox::No || buttons == TQMsgButtons::YesNo ? TQMsgResult::No : TQMsgResult::Cancel;
    }
    bool ExecuteColorDialog(TQColorDialogState& state) override {
        // The dialog works on a copy, so cancelling leaves the caller's color as it was.
        uint32_t color = state.Color;
        if (!platform::RunColorDialog(color)) return false;
        state.Color = color;
        return true;
    }
    bool ExecuteOpenDialog(TQOpenDialogState& state) override {
        platform::FileDialogSpec request;
        request.Title = state.Title;
        request.InitialFolder = state.InitialDir;
        request.DefaultExt = state.DefaultExt;
        request.FileName = state.FileName;
        request.Filter = state.Filter;
        request.Save = state.Save;
        // Saving may name a new file, so only its folder must exist, and an existing file is asked
        // about first. Opening needs the file itself to exist.
        request.Options = state.Save ? platform::fdoOverwritePrompt | platform::fdoPathMustExist | platform::fdoEnableSizing
                                     : platform::fdoFileMustExist | platform::fdoPathMustExist;
        // On cancel the state is untouched. On success only the file name is copied back.
        if (!platform::RunFileDialog(request)) return false;
        state.FileName = request.FileName;
        return true;
    }
};

// The gate's cursors over the whole application: the system's busy kinds
// show as Qt's; the default (and any other number) shows none of its own.
void ShowScreenCursor(int cursor) {
    // Qt keeps override cursors on a stack, and each one set needs one restore. The flag keeps at
    // most one of ours there: going from crHourGlass to crAppStart first removes the wait cursor
    // and then sets the busy one, so a single later call with the default clears it.
    static bool overriding = false;
    if (overriding) {
        QApplication::restoreOverrideCursor();
        overriding = false;
    }
    Qt::CursorShape shape;
    if (cursor == crHourGlass)
        shape = Qt::WaitCursor;
    else if (cursor == crAppStart)
        shape = Qt::BusyCursor;
    else
        return;
    QApplication::setOverrideCursor(QCursor(shape));
    overriding = true;
}

} // namespace

// Call it before the framework needs its first dialog or form. The hooks and factories only store
// functions here; the forms themselves are made when a factory is called.
void InstallQtAppForms() {
    TQCursorManager::SetScreenHook(ShowScreenCursor);
    // The gate tells the user why a second long operation does not start,
    // and lets the windows repaint while gated work runs.
    TQProcessGate::SetMessageHook(
        [](const std::string& text) { TQtDialogService().MessageBox(text, TQMsgKind::Information, TQMsgButtons::OK); });
    // Without an application object there are no events to process. With one, pending input and
    // timers are delivered too, so other handlers can run in the middle of gated work.
    TQProcessGate::SetProcessMessagesHook([] {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
    });
    TQAppForms forms;
    forms.DialogService = [] { return std::make_unique<TQtDialogService>(); };
    forms.DefDataModule = [] { return std::make_unique<TQCDefDataModule>(); };
    forms.HiddenCanvas = [] { return new TQHiddenCanvas(); };
    // The canvas is handed out as a raw pointer, unlike the forms in unique_ptr, so its factory
    // needs this matching function to free it.
    forms.FreeHiddenCanvas = [](TQHiddenCanvas* canvas) { delete canvas; };
    InstallAppForms(std::move(forms));
    InstallCalculatorForm([] { return std::make_unique<TQCalculatorForm>(); });
}
