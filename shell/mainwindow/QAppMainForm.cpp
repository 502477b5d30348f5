/*
 * Drives a main window from creation to tear-down, handing each phase over to the event loop.
 * Create checks the start-up conditions, then opens the gate's process and binds the gate and the
 * controller to the window. The first program-made show event runs ShowSequence, which queues
 * AfterFormShown; that ends the gate's process and may connect IdleTick. Closing asks the hooks
 * and the controller before the event is accepted, and Destroy unbinds what Create bound. The
 * flags created_, startupFailed_, shown_ and destroyed_ keep these phases from running twice or
 * after a failed start.
 */
#include "shell/mainwindow/QAppMainForm.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QLoggingCategory>
#include <QShowEvent>
#include <QThread>

#include <exception>

#include "foundation/app/QAppServices.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/files/QRegistry.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "shell/mainwindow/QCoolBar.h"
#include "shell/mainwindow/QStatusBar.h"

#ifndef BRAKON_PROJECT_ADDRESS
// Left empty, the address is omitted from the installation error, parentheses included.
#define BRAKON_PROJECT_ADDRESS ""
#endif
#ifndef BRAKON_DATA_DIR
#define BRAKON_DATA_DIR ""
#endif

// The warning threshold keeps the qCDebug step texts silent until the category is enabled by a
// logging rule.
Q_LOGGING_CATEGORY(lcStartup, "brakon.startup", QtWarningMsg)

namespace {

// The installed data folder: "share/brakon" beside the program's folder,
// else the source tree's data folder of a build tree.
std::string InstalledFolder() {
    // The folder is joined without a separator, so this relies on ExtractFilePath keeping the
    // trailing one: "/opt/b/bin/" gives "/opt/b/bin/../share/brakon/".
    const std::string exe = ExtractFilePath(ModuleFilePath());
    const std::string installed = exe + "../share/brakon/";
    if (platform::DirectoryExists(installed)) return installed;
    const std::string source = std::string(BRAKON_DATA_DIR);
    if (!source.empty() && platform::DirectoryExists(source)) return AddPathDelimiter(source);
    return {};
}

// Runs a step, keeps its exception for after the steps that must run anyway.
template <class F>
void Guarded(std::exception_ptr& failure, F&& step) {
    try {
        step();
    } catch (...) {
        // The first failure wins: later guarded steps sharing the same pointer cannot replace it,
        // so the root cause is what gets reported.
        if (!failure) failure = std::current_exception();
    }
}

} // namespace

// --- Class answers ----------------------------------------------------------------

std::string TQAppMainFormClass::ProjectAddress() { return BRAKON_PROJECT_ADDRESS; }

// The folder goes both in and out: a given one is only tested for existence, an empty one is
// replaced by InstalledFolder's answer. When the check is skipped the folder comes back as it was,
// possibly empty, with no error.
void TQAppMainFormClass::CheckInstallation(std::string& folder, std::string& error) const {
    error.clear();
    if (SkipInstallCheck()) return;
    if (folder.empty()) folder = InstalledFolder();
    if (folder.empty() || !platform::DirectoryExists(folder)) {
        error = "Incomplete installation - please use the official installation program";
        if (!ProjectAddress().empty()) error += " (" + ProjectAddress() + ")";
    }
}

// --- Trace ------------------------------------------------------------------------------

void TQAppMainForm::SetTraceSink(std::function<void(const std::string&)> sink) {
    // One trace for the window's steps and the controllers' releases; the
    // logging category shows it when enabled.
    if (!sink)
        TQAppControl::SetTraceSink(nullptr);
    else
        TQAppControl::SetTraceSink([sink = std::move(sink)](const std::string& text) {
            sink(text);
            qCDebug(lcStartup, "%s", text.c_str());
        });
}

// The sink set by SetTraceSink already writes to the logging category, so logging here as well
// would double each line.
void TQAppMainForm::Trace(const std::string& text) {
    if (TQAppControl::HasTraceSink())
        TQAppControl::Trace(text);
    else
        qCDebug(lcStartup, "%s", text.c_str());
}

// --- Construction ------------------------------------------------------------------------

TQAppMainForm::TQAppMainForm(QWidget* parent) : QMainWindow(parent) {}

// Virtual calls made from here no longer reach a derived class, so a window that overrides
// DoBeforeDestroy must have Destroy called before its deletion for that override to run.
TQAppMainForm::~TQAppMainForm() {
    // A derived window is gone by now: only this class's own steps run.
    if (created_ && !destroyed_) Destroy();
}

const TQAppMainFormClass& TQAppMainForm::FormClass() const {
    static const TQAppMainFormClass base;
    return base;
}

// The flag is set before any step, so a nested call returns at once. After a failed check it stays
// set together with startupFailed_, and that pair makes showing, closing and Destroy skip the
// application steps.
void TQAppMainForm::Create() {
    if (created_) return;
    created_ = true;
    const TQAppMainFormClass& cls = FormClass();
    Trace("create 1 startup check");
    std::string folder, error;
    cls.StartupCheck(folder, error);
    // No controller exists yet, so the message box comes from a dialog service made just for it.
    // The exit is queued because QCoreApplication::exit has no effect before the event loop runs.
    if (!error.empty()) {
        startupFailed_ = true;
        const std::string text = cls.ProductName() + " startup error (" + error + ")";
        if (auto dialogs = MakeDialogService())
            dialogs->MessageBox(text, TQMsgKind::Error, TQMsgButtons::OK);
        // Launchers and scripts see the failure in the exit status.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        Trace("create end (startup failed)");
        return;
    }
    Trace("create 2 application controller");
    if (AppControlClass()) TQAppControl::Instance(AppControlClass());
    Trace("create 3 title");
    QCoreApplication::setApplicationName(QString::fromStdString(cls.ProductName()));
    shown_ = false;
    RestoreMaximised = false;
    Trace("create 4 cursor manager and file locator");
    TQCursorManager::AccessInstance(1, CursorManagerClass());
    TQControlerIO::AccessInstance(1, ControlerIOClass());
    Trace("create 5 gate");
    // This process stays open across the whole show sequence; AfterFormShown ends it, or
    // closeEvent if the window is closed first.
    TQProcessGate::Instance()->StartProcess("Initializing...", false, crAppStart, false);
    if (AppControlClass()) {
        Trace("create 6 controller bound");
        TQAppControl* app = AppControl();
        // These hooks, like the gate callbacks below, capture the window itself, so Destroy has to
        // clear them before the window goes.
        app->CaptionHook = [this](const std::string& caption) { setWindowTitle(QString::fromStdString(caption)); };
        app->ConfigChangedCallback = [this](TQConfigManager*) { ConfigChanged(); };
    }
    // Step 7: no splash window in this system.
    Trace("create 8 gate display");
    TQProcessGate* gate = TQProcessGate::Instance();
    gate->SetStatusCallback([this](TQProcessGate*, const std::string& caption, int position, const std::string& sub) {
        GateStatus(caption, position, sub);
    });
    gate->SetProgressCallback([this](TQProcessGate*, int position) { GateProgress(position); });
    gate->SetPositionCallback([this](TQProcessGate*, int position) { GatePosition(position); });
    Trace("create 9 DoOnCreate");
    DoOnCreate();
    Trace("create end");
}

// This may create the controller, so code that only wants an existing one asks HasAppControl
// first.
TQAppControl* TQAppMainForm::AppControl() { return TQAppControl::Instance(AppControlClass()); }

// --- Show ----------------------------------------------------------------------------------

void TQAppMainForm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored, and must not start the sequence.
    if (event->spontaneous()) return;
    if (!created_ || startupFailed_ || shown_) return;
    try {
        ShowSequence();
    } catch (const std::exception& e) {
        // A step that throws before the after-shown call is queued also prevents the idle handler
        // from being installed, so the batch is ended here rather than left open until the window
        // closes.
        EndStartupWrites();
        HandleException(e);
    }
}

// Tries the existing controller's dialog service, then a service of its own, then the log. The
// controller is never created just to report an error.
void TQAppMainForm::HandleException(const std::exception& e) {
    Trace(std::string("exception: ") + e.what());
    TQDialogService* dialogs = HasAppControl() ? AppControl()->DialogService() : nullptr;
    if (dialogs) {
        dialogs->MessageBox(e.what(), TQMsgKind::Error, TQMsgButtons::OK);
    } else if (auto own = MakeDialogService()) {
        own->MessageBox(e.what(), TQMsgKind::Error, TQMsgButtons::OK);
    } else {
        qCWarning(lcStartup, "%s", e.what());
    }
}

void TQAppMainForm::ShowSequence() {
    // Shown is set also when a step raises: the sequence never runs twice.
    struct MarkShown {
        bool& shown;
        ~MarkShown() { shown = true; }
    } mark{shown_};
    // Opened before OnShow so that registry writes from the first hook onwards fall into the
    // batch.
    startupWrites_ = std::make_unique<platform::RegBatch>();
    Trace("show 1 OnShow");
    OnShow();
    // Asked once, after OnShow, so that the controller steps below are run or skipped as a set.
    const bool withControl = HasAppControl();
    if (withControl) {
        Trace("show 2 application title");
        // Replaces the product name that Create had set as the application name.
        QCoreApplication::setApplicationName(QString::fromStdString(GetAppTitle()));
        Trace("show 3 DoInitApp");
        DoInitApp();
        setWindowTitle(QString::fromStdString(GetCaption()));
    }
    Trace("show 4 DoAddAppActions");
    DoAddAppActions();
    Trace("show 5 DoBuildStdCtrls");
    DoBuildStdCtrls();
    Trace("show 6 RegRestore");
    // Comes after DoBuildStdCtrls because the stored settings include the bars, which must exist
    // to be restored.
    RegRestore();
    if (withControl) {
        Trace("show 7 BeforeAppFormBuilt");
        AppControl()->BeforeAppFormBuilt();
    }
    Trace("show 8 DoAfterAppFormBuilt");
    DoAfterAppFormBuilt();
    if (withControl) {
        Trace("show 9 PrepareForAppShow");
        AppControl()->PrepareForAppShow();
    }
    Trace("show 10 post after-shown");
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                AfterFormShown();
            } catch (const std::exception& e) {
                HandleException(e);
            }
        },
        Qt::QueuedConnection);
    Trace("show 11 shown");
}

// The first two hooks are guarded so that the gate's process ends and the idle handler is
// installed even if one throws. The failure is rethrown last, for the queued call to pass to
// HandleException.
void TQAppMainForm::AfterFormShown() {
    std::exception_ptr failure;
    Guarded(failure, [this] {
        Trace("after-shown 1 DoBeforeAfterShown");
        DoBeforeAfterShown();
        Trace("after-shown 1 DoAfterShown");
        DoAfterShown();
    });
    Trace("after-shown 2 gate ends");
    if (TQProcessGate* gate = TQProcessGate::AccessInstance(0)) gate->EndProcess(false);
    // The base FormOptions value 0x2A0C contains 0x0200, so the idle handler is on unless a
    // derived window answers otherwise. The flag prevents a second connection, which would run
    // each idle step twice.
    if ((FormOptions() & foIdleHandler) && !idleInstalled_) {
        Trace("after-shown 3 idle handler");
        idleInstalled_ = true;
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { IdleTick(); });
    }
    if (!idleInstalled_) EndStartupWrites();
    if (failure) std::rethrow_exception(failure);
}

void TQAppMainForm::EndStartupWrites() {
    // A failed rewrite keeps the changes pending for the next one.
    if (startupWrites_) startupWrites_->End();
    // Dropping the batch makes further calls do nothing, so idle, close and destroy can each call
    // this without knowing who came first.
    startupWrites_.reset();
}

void TQAppMainForm::IdleTick() {
    // The loop is about to wait: one idle period begins. The step answers
    // done, so it runs once until the next event wakes the loop.
    bool done = false;
    EndStartupWrites();
    try {
        AppIdle(done);
    } catch (const std::exception& e) {
        HandleException(e);
    }
}

void TQAppMainForm::DoInitApp() {
    if (HasAppControl()) AppControl()->InitControlers();
}

void TQAppMainForm::DoAfterShown() {
    // The gate's process is still running here, since AfterFormShown ends it only after this hook
    // returns.
    if (TQProcessGate* gate = TQProcessGate::AccessInstance(0))
        gate->Progress("Initializing User Interface...", 0, false);
    if (RestoreMaximised) showMaximized();
    // Paints at once instead of waiting for the event loop, so the window is drawn before the
    // controller's AfterAppShown work begins.
    repaint();
    StartSplashTimer();
    if (HasAppControl()) AppControl()->AfterAppShown();
}

// The idle connection lasts as long as the window, while Destroy releases the controller earlier,
// so its presence is checked on each call.
void TQAppMainForm::AppIdle(bool& done) {
    if (HasAppControl()) AppControl()->AppIdle();
    done = true;
}

void TQAppMainForm::AppMinimize() {
    // Both bits must be set by a derived window: the base StdControls value 7 lacks bit 8, and the
    // base FormOptions value 0x2A0C lacks 0x0010.
    if ((StdControls() & 8) && (FormOptions() & foMinimizeToTray)) hide();
}

std::string TQAppMainForm::GetCaption() { return HasAppControl() ? AppControl()->AppTitle() : std::string(); }

std::string TQAppMainForm::GetAppTitle() { return HasAppControl() ? AppControl()->AppName() : std::string(); }

// --- Gate display ----------------------------------------------------------------------

void TQAppMainForm::GateStatus(const std::string& caption, int position, const std::string& subText) {
    // Create installs the gate callbacks before DoBuildStdCtrls has made the status bar, so early
    // reports find none and are dropped.
    if (statusBar_) statusBar_->SetStatus(caption, position, subText);
}

void TQAppMainForm::GateProgress(int position) {
    if (statusBar_) statusBar_->SetStatus("#", position, "#");
}

void TQAppMainForm::GatePosition(int position) {
    if (statusBar_) statusBar_->SetStatus("#", position, "#");
}

// --- Close --------------------------------------------------------------------------------

void TQAppMainForm::closeEvent(QCloseEvent* event) {
    EndStartupWrites();
    if (!created_ || startupFailed_) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The action starts as Free and each step may change it. If QueryClose answers false it
    // becomes None: DoAppClose still runs and sees None, CloseApp is skipped and the event is
    // ignored. If a step throws, the action keeps the value it had, so a failure while it is Free
    // still lets the window close.
    std::exception_ptr failure;
    TQCloseAction action = TQCloseAction::Free;
    Guarded(failure, [&] {
        Trace("close 2 preparing");
        if (TQProcessGate* gate = TQProcessGate::AccessInstance(0); gate && gate->Running())
            gate->Progress("Preparing to close Application...", 0, false);
        Trace("close 3 OnClose");
        OnClose(action);
        // What the user may still call off (a book's unsaved changes).
        if (action == TQCloseAction::Free && HasAppControl() && !AppControl()->QueryClose())
            action = TQCloseAction::None;
        Trace("close 4 DoAppClose");
        DoAppClose(action);
        // Tested again because DoAppClose may have changed the action; a window that is only
        // hidden or minimised keeps its controller open.
        if (action == TQCloseAction::Free && HasAppControl()) {
            Trace("close 5 CloseApp");
            AppControl()->CloseApp();
        }
    });
    Trace("close 6 gate reset");
    if (TQProcessGate* gate = TQProcessGate::AccessInstance(0)) {
        gate->EndProcess(true);
    }
    if (action == TQCloseAction::Free || action == TQCloseAction::Hide)
        event->accept();
    else
        event->ignore();
    if (action == TQCloseAction::Minimize) showMinimized();
    // Reported only after the event has been answered, so the message box cannot hold up that
    // decision.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            HandleException(e);
        } catch (...) {
        }
    }
}

// --- Destruction --------------------------------------------------------------------------

void TQAppMainForm::PostFreeDeferred() {
    // Qt discards the queued call if the window is deleted first. The controller is looked up when
    // the call runs, as it may have been released since.
    QMetaObject::invokeMethod(
        this,
        [this] {
            try {
                if (HasAppControl()) AppControl()->FreeDeferred();
            } catch (const std::exception& e) {
                HandleException(e);
            }
        },
        Qt::QueuedConnection);
}

void TQAppMainForm::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    EndStartupWrites();
    if (!created_ || startupFailed_) return;
    Trace("before destruction");
    // Runs while the bars and the controller still exist, so an override can use them.
    DoBeforeDestroy();
    Trace("destruction");
    if (TQProcessGate* gate = TQProcessGate::AccessInstance(0)) {
        gate->SetStatusCallback(nullptr);
        gate->SetProgressCallback(nullptr);
        gate->SetPositionCallback(nullptr);
    }
    FreeStdControls();
    if (statusBar_) {
        setStatusBar(nullptr); // deletes it
        statusBar_ = nullptr;
    }
    // Looks up an existing controller only; AppControl could create one during tear-down. The
    // hooks are cleared before the release so that nothing it does calls back into this window.
    if (TQAppControl* app = TQAppControl::AccessInstance(0)) {
        app->CaptionHook = nullptr;
        app->ConfigChangedCallback = nullptr;
    }
    TQAppControl::ReleaseInstance();
    Trace("destruction end");
}
