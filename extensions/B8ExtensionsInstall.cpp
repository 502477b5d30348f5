#include "extensions/B8ExtensionsInstall.h"

void InstallExtensionsServices() {
    // Each feature of the library adds its installation here.
}
