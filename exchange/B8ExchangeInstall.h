#pragma once
// Installs what the layers below use of this library (the shapefile reader
// behind the shapefile map layer); the application calls it once at
// start-up, before the render queue draws.
void InstallExchangeServices();
