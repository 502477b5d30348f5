/*
 * Hooks the parcel layer into the shell through callbacks that fetch the encumbrance controller
 * when they run, not when they are installed.
 */
#include "places/cadastral/B8CadastralInstall.h"

#include "places/cadastral/B8ControlerEncumbranceData.h"
#include "places/cadastral/B8DcdbLegal.h"
#include "places/cadastral/B8RenderElementDCDB.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/gui/B8ControlerGUI.h"

void InstallCadastral()
{
    // Before the render queue's class is first used.
    RegisterParcelElement();
    AppSubsystemSteps().SubscribeEncumbrance = [] { TB8ControlerEncumbranceData::Instance()->RegisterMessageHandlers(); };
    // Request 0 may give null here, in which case there is no subscription to undo.
    AppSubsystemSteps().UnsubscribeEncumbrance = [] {
        if (TB8ControlerEncumbranceData* data = TB8ControlerEncumbranceData::AccessInstance(0))
            data->UnregisterMessageHandlers();
    };
    // Only the folder and base name of appPath matter; the data files are looked for beside it.
    TB8ControlerGUI::Services().ParcelLegalInfo = [](const std::string& appPath, int32_t parcel, TQStringList& lines) {
        return GetParcelLegalInfo(appPath, "TMDcdbLegal.dat", parcel, lines);
    };
}
