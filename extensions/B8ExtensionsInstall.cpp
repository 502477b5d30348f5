#include "extensions/B8ExtensionsInstall.h"

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/scripting/B8ControlerScripting.h"

void InstallExtensionsServices() {
    // Each feature of the library adds its installation here.
    InstallDatalinkFeature();
    InstallScriptingFeature();
}
