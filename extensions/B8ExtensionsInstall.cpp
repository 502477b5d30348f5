#include "extensions/B8ExtensionsInstall.h"

#include "extensions/update/B8UpdateInstall.h"

void InstallExtensionsServices() {
    // Each feature of the library adds its installation here.
    InstallUpdateServices();
}
