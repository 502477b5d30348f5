#include "extensions/B8ExtensionsInstall.h"

#include "extensions/datalink/B8ControlerDatalink.h"

void InstallExtensionsServices() {
    // Each feature of the library adds its installation here.
    InstallDatalinkFeature();
}
