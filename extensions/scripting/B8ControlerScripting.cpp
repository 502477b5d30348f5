/*
 * Ties scripting to the program's user interface: two commands in the Tools menu, the script
 * window and the script server. Window and server are made on first use and kept until the
 * controller goes. Scripts that reach the server come back through a callback to RunScript, which
 * passes them to the shared engine. Whether the server is active is always read from the server
 * itself, so menu and main form need no copy of that state.
 */
#include "extensions/scripting/B8ControlerScripting.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "extensions/scripting/B8ClassScriptEngine.h"
#include "extensions/scripting/B8GuiScriptForm.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/base/QSError.h"
#include "platform/gui/Dialogs.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

std::unique_ptr<TB8ControlerScripting>& B8ControlerScriptingSingleton() {
    static std::unique_ptr<TB8ControlerScripting> instance;
    return instance;
}

} // namespace

TB8ControlerScripting* TB8ControlerScripting::AccessInstance(int request) {
    auto& instance = B8ControlerScriptingSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerScripting>();
        return instance.get();
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerScripting::ReleaseInstance() { B8ControlerScriptingSingleton().reset(); }

void InstallScriptingFeature() {
    SetFeatureAccess(TB8Feature::Scripting, &TB8ControlerScripting::FeatureAccess);
    // Request 0 only looks the controller up, so asking for the server's state does not create
    // one.
    MainFormSubsystemSteps().IsScriptServerActive = [] {
        auto* c = TB8ControlerScripting::AccessInstance(0);
        return c && c->IsServerActive();
    };
}

TB8ControlerScripting::TB8ControlerScripting() = default;

void TB8ControlerScripting::Guarded(const std::function<void()>& handler) {
    // The menu commands run in Qt's slots, which must not pass an exception on.
    try {
        handler();
    } catch (const std::exception& e) {
        ReportError(e.what());
    } catch (...) {
        ReportError("Unknown error");
    }
}

// Tries the ShowError callback first, then the application's dialog service, and last a plain
// message box, so an error is shown even when no application object exists.
void TB8ControlerScripting::ReportError(const std::string& text) {
    if (ShowError) {
        ShowError(text);
    } else if (TQAppControl* app = TQAppControl::AccessInstance(0); app && app->DialogService()) {
        app->DialogService()->MessageBox(text, TQMsgKind::Error, TQMsgButtons::OK);
    } else {
        platform::RunMessageBox(text);
    }
}

// The menu actions and the server's callback hold this pointer, so the actions go and the server
// stops while the controller is still whole.
TB8ControlerScripting::~TB8ControlerScripting() {
    RemoveActions();
    if (ScriptServer) ScriptServer->SetActive(false);
    Form.reset();
    ScriptServer.reset();
}

void TB8ControlerScripting::InstallActions() {
    // Makes a repeated call replace the commands instead of adding them twice.
    RemoveActions();
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    if (!actions) return;
    ActionScriptWindow = actions->AddAction("Script Window...", -1, nullptr, scCtrl | 'R',
                                            [this](QAction*) { Guarded([this] { ShowScriptWindow(); }); });
    // Shift+Ctrl+R belongs to the route calculation: the switch has no key.
    ActionToggleServer = actions->AddAction(
        "Toggle Script Server", -1,
        [this](QAction* a) {
            // Reads the server's state afresh at each update, as it can change without this menu
            // entry being clicked.
            a->setCheckable(true);
            a->setChecked(IsServerActive());
        },
        0, [this](QAction*) { Guarded([this] { ToggleScriptServer(); }); });
    // Sets the state at once as well, so the entry does not depend on when the update callback is
    // first called.
    if (ActionToggleServer) {
        ActionToggleServer->setCheckable(true);
        ActionToggleServer->setChecked(IsServerActive());
    }
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm(); main && main->ToolsMenu()) {
        Separator = main->ToolsMenu()->addSeparator();
        // AddAction's result may be null; such a command is left out of the menu.
        for (QAction* a : {ActionScriptWindow, ActionToggleServer})
            if (a) main->ToolsMenu()->addAction(a);
    }
}

// Can be called at any time, also twice: deleting a null pointer does nothing, and each pointer is
// cleared after its delete.
void TB8ControlerScripting::RemoveActions() {
    delete Separator;
    Separator = nullptr;
    // The action list and the menu forget an action that is deleted.
    delete ActionScriptWindow;
    ActionScriptWindow = nullptr;
    delete ActionToggleServer;
    // ToggleScriptServer tests this pointer before it sets the check mark, so it must not keep the
    // deleted action.
    ActionToggleServer = nullptr;
}

bool TB8ControlerScripting::RunScript(const TQStringList& script, TQStringList& log) {
    // Passes true for clearLog, so the log holds this run only, and turns the engine's 0 for
    // success into true.
    return TB8ClassScriptEngine::Instance()->RunScript(script, log, true) == 0;
}

bool TB8ControlerScripting::IsServerActive() const { return ScriptServer && ScriptServer->GetActive(); }

// The server object stays after a stop and is started again by the next toggle. ServerPort and
// TokenFile are read only when it is made, so later changes to them do not reach it.
void TB8ControlerScripting::ToggleScriptServer() {
    if (!ScriptServer) {
        ScriptServer = std::make_unique<TB8ClassScriptTCPServer>(ServerPort);
        ScriptServer->TokenFile = TokenFile;
        ScriptServer->RunScript = [this](const TQStringList& script, TQStringList& log) {
            return RunScript(script, log);
        };
    }
    const bool start = !ScriptServer->GetActive();
    try {
        ScriptServer->SetActive(start);
    } catch (const std::exception& e) {
        // Mostly another program holding the port: the server stays stopped
        // and the user hears why.
        const std::string why = e.what();
        // Tells a taken port from other failures by the words "in use" in the exception's text; a
        // different wording gets the general message with the reason attached.
        ReportError(why.find("in use") != std::string::npos
                        ? "The script server cannot start: port " + std::to_string(ServerPort) +
                              " is taken by another program."
                        : "The script server cannot start: " + why);
    }
    // A click flips a checkable action by itself, so the mark is set from the real state: after a
    // failed start it goes back to unchecked.
    if (ActionToggleServer) ActionToggleServer->setChecked(IsServerActive());
    // Posted after a failed start too; without a message bus this step is skipped.
    if (auto* bus = TB8ControlerMsg::AccessInstance(0)) bus->Post(this, {msgCaptionChanged});
}

TB8GuiScriptForm& TB8ControlerScripting::ScriptForm() {
    if (!Form) {
        // No parent: the controller owns the window and may outlive the main window.
        Form = std::make_unique<TB8GuiScriptForm>();
        // Centres the window over the main window: centre (500, 400) and a 300 by 200 form give
        // the corner (350, 300). This happens only when the form is made, so a window the user has
        // moved stays where it is.
        if (QWidget* main = TB8MainFormBase::MainForm()) {
            const QRect p = main->frameGeometry();
            Form->move(p.center() - QPoint(Form->width() / 2, Form->height() / 2));
        }
    }
    return *Form;
}

void TB8ControlerScripting::ShowScriptWindow() {
    TB8GuiScriptForm& form = ScriptForm();
    form.show();
    // show alone does not bring forward a window that is already open behind others.
    form.raise();
    form.activateWindow();
}
