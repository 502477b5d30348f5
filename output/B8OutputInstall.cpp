#include "output/B8OutputInstall.h"

#include "output/print/B8ControlerPrinting.h"

void InstallOutputServices() { InstallPrintingFeature(); }
