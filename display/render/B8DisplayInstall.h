#pragma once
// Installs what the data manager uses of this library (the render queue
// class, its busy state and flush, the shared render data and the map-style
// controller); the application calls it once at start-up, before the data
// manager exists.
void InstallDisplayServices();
