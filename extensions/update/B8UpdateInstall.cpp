#include "extensions/update/B8UpdateInstall.h"

#include <QCoreApplication>
#include <QTimer>
#include <QUuid>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdateControler.h"
#include "extensions/update/B8UpdateState.h"
#include "platform/core/Registry.h"
#include "platform/gui/EventErrors.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "shell/settings/B8ControlerSettings.h"

namespace {

// The installation's update settings beside the imported values: the
// server's address and key (and the CA file its certificate is checked
// against, when not one of the system's) are set by whoever installs the
// program (empty: no checks), the identifier is made once.
void LoadInstallationSettings(TB8ControlerUpdate* u, const std::string& updatesKey) {
    platform::Registry reg;
    if (!reg.OpenKey(updatesKey, true)) return;
    try {
        if (reg.ValueExists("Server Address")) u->BaseAddress = reg.ReadString("Server Address");
        if (reg.ValueExists("Server Key")) u->PublicKey = reg.ReadString("Server Key");
        // A server whose certificate comes from a CA of its own names it here.
        if (reg.ValueExists("Server CA File")) u->CaFile = reg.ReadString("Server CA File");
        if (reg.ValueExists("Installation ID")) u->InstallationId = reg.ReadString("Installation ID");
        if (u->InstallationId.empty()) {
            u->InstallationId = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            reg.WriteString("Installation ID", u->InstallationId);
        }
    } catch (const platform::RegistryError&) {
    }
}

bool Setting(int32_t id) {
    // A setting that does not exist counts as checked.
    TB8ControlerSettings* s = TB8ControlerSettings::AccessInstance(0);
    return !s || s->BoolValue(id, true);
}

} // namespace

void InstallUpdateServices() {
    TB8MainFormSubsystemSteps& steps = MainFormSubsystemSteps();
    steps.OpenUpdateState = [](const std::string& updatesKey, const std::string& iniFile, bool existed) {
        TB8ControlerIniFileUpdate* ini = TB8ControlerIniFileUpdate::Instance();
        ini->RegistryKey = updatesKey;
        ini->OpenFile(iniFile);
        if (!existed) {
            ini->ImportRegistryValues();
            ini->SaveChanges();
        }
        TB8ControlerFileVersions::Instance()->LoadInstalledVersions();
        TB8ControlerUpdate* u = TB8ControlerUpdate::Instance();
        std::string folder = iniFile.substr(0, iniFile.find_last_of("/\\") + 1);
        u->SetUpdateFolder(folder);
        LoadInstallationSettings(u, updatesKey);
        u->AutoUpdate = [] { return Setting(311462); };
        u->AutoRetry = [] { return Setting(311463); };
        u->StartRetryTimer = [](int ms) {
            QTimer::singleShot(ms, QCoreApplication::instance(), [] {
                platform::RunReportingErrors([] {
                    if (TB8ControlerUpdate* c = TB8ControlerUpdate::AccessInstance(0)) c->OnRecheckTimer();
                });
            });
        };
    };
    steps.InstallDownloadedPackages = [] { TB8ControlerUpdate::Instance()->InstallDownloadedPackages(); };
    steps.RegisterUpdateHandlers = [] { TB8ControlerUpdate::Instance()->RegisterMessageHandlers(); };
    steps.CheckForUpdates = [] { TB8ControlerUpdate::Instance()->CheckForUpdates(false); };
    steps.StopDownloader = [] {
        if (TB8ControlerUpdate* u = TB8ControlerUpdate::AccessInstance(0)) u->StopDownloader(true);
    };
}
