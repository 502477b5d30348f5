#include "extensions/B8ExtensionsInstall.h"

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/scripting/B8ControlerScripting.h"
#include "extensions/update/B8UpdateInstall.h"

void InstallExtensionsServices() {
    // Each feature of the library adds its installation here.
    InstallDatalinkFeature();
    InstallScriptingFeature();
    InstallUpdateServices();
}
