#include "extensions/B8ExtensionsInstall.h"

#include "extensions/scripting/B8ControlerScripting.h"

void InstallExtensionsServices() {
    // Each feature of the library adds its installation here.
    InstallScriptingFeature();
}
