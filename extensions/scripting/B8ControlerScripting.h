#pragma once
// The scripting feature: "Script Window..." (Ctrl+R) opens the script
// window; "Toggle Script Server" switches the script server on and off (the
// main window's caption tells while it listens).
#include <functional>
#include <memory>
#include <string>

#include "extensions/scripting/B8ClassScriptTCPServer.h"
#include "foundation/base/QStrUtils.h"
#include "shell/controllers/B8ControlerExport.h"

class QAction;
class TB8GuiScriptForm;

class TB8ControlerScripting : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget it (the caller
    // frees it).
    static TB8ControlerScripting* AccessInstance(int request);
    static TB8ControlerScripting* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    static TB8FeatureControler* FeatureAccess(int request) { return AccessInstance(request); }

    TB8ControlerScripting();
    // Stops the server first, then frees the window and the server.
    ~TB8ControlerScripting() override;

    void Install() override {
        InstallActions();
        AfterInstall();
    }
    void Remove() override {
        BeforeRemove();
        RemoveActions();
    }
    void InstallActions();
    void AfterInstall() {}
    void BeforeRemove() {}
    void RemoveActions();

    // Runs a script with a fresh log; true on success.
    bool RunScript(const TQStringList& script, TQStringList& log);
    bool IsServerActive() const;
    void ToggleScriptServer();
    // Made on first use.
    TB8GuiScriptForm& ScriptForm();
    void ShowScriptWindow();

    TB8ClassScriptTCPServer* Server() const { return ScriptServer.get(); }
    // For tests: the port (0 takes a free one) and the token file of the
    // server made on first use.
    int ServerPort = cScriptServerPort;
    std::string TokenFile;

    // Where the controller's errors go (none: a message box).
    std::function<void(const std::string&)> ShowError;

    QAction* ActionScriptWindow = nullptr;
    QAction* ActionToggleServer = nullptr;

private:
    void ReportError(const std::string& text);
    void Guarded(const std::function<void()>& handler);
    QAction* Separator = nullptr;
    std::unique_ptr<TB8GuiScriptForm> Form;
    std::unique_ptr<TB8ClassScriptTCPServer> ScriptServer;
};

// Sets the feature's access function and the caption's question (the
// program's start-up).
void InstallScriptingFeature();
