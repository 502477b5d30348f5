#pragma once
// What both programs (the main window and the bare map window) install
// before any controller, data manager, tree or layer exists, and release
// after their window has gone.
#include "display/painters/B8ControlerRenderRouteBearing.h"
#include "display/painters/B8PaintersInstall.h"
#include "display/render/B8DisplayInstall.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ControlerRuler.h"
#include "exchange/B8ExchangeInstall.h"
#include "mapdata/trees/B8Manager.h"
#include "places/B8PlacesInstall.h"
#include "shell/B8GuiDialogs.h"
#include "shell/actions/QActionControler.h"
#include "shell/dialogs/B8AppForms.h"
#include "shell/settings/B8QtKeychainSecretStore.h"

// What the data trees and the display use of the libraries above them (the
// render queue and render data, routes and tide ports, the shapefile reader),
// the classes of the user trees, what the program draws with and the forms
// the controllers ask, the object model's input box, colour dialog and
// messages; the proxy password goes to the desktop's secret
// service when one answers.
inline void InstallProgramServices() {
    InstallQtAppForms();
    InstallGuiDialogs();
    InstallQtActionControler();
    InstallRenderers();
    InstallUserTreeClasses();
    InstallDisplayServices();
    InstallPlacesServices();
    InstallExchangeServices();
    InstallDesktopSecretStore();
}

// The map's holders that outlive the window.
inline void ReleaseProgramServices() {
    TB8ControlerMainMapInteractor::ReleaseInstance();
    TB8ControlerRuler::ReleaseInstance();
    TB8ControlerRenderOverlay::ReleaseInstance();
    TB8ControlerRenderRouteBearing::ReleaseInstance();
}
