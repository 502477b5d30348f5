/*
 * Supplies the identity, data manager and image module the base controller works with, and extends
 * two inherited start-up steps. In both, the base step runs first, because the added work needs
 * its outcome: loaded images for the icon renderer, loaded user data for the import.
 */
#include "shell/controllers/B8StartupAppControl.h"

#include <exception>

#include "display/painters/B8ControlerRenderIcon.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/trees/B8Manager.h"
#include "shell/images/B8GuiDefDM.h"

void TB8StartupAppControl::GetAppInfo(TQAppInfo& info) {
    info.productId = 8446;
    info.edition = "";
    info.name = "Brakon";
    info.version = "8.42";
}

TQCAbsManager* TB8StartupAppControl::CreateDataManager() { return TB8Manager::New(); }

std::unique_ptr<TQImageModule> TB8StartupAppControl::CreateProductDataModule() {
    return std::make_unique<TB8DefDataModule>();
}

void TB8StartupAppControl::PrepareForAppShow() {
    TQCAppControl::PrepareForAppShow();
    auto* images = dynamic_cast<TB8DefDataModule*>(ProductModule());
    // Request 0 only looks the renderer up. With none made yet the cast gives null and the images
    // are not handed over.
    auto* icons = dynamic_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIconBase::AccessInstance(0));
    if (images && icons) {
        icons->SymbolList = &images->CXImageListIconPinsStd;
        icons->SymbolBaseList = &images->CXImageListIconPinsStdShadow;
    }
}

void TB8StartupAppControl::AfterAppShown() {
    TQCAppControl::AfterAppShown();
    try {
        TB8ControlerDataConversion::Instance()->ReprojectUserDataOnce();
    } catch (const std::exception& e) {
        // A failed import is logged and start-up goes on.
        LogMessage(0, 0, false, e.what());
    }
}
