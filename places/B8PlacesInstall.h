#pragma once
// Installs what the data manager uses of this library (the classes of the
// routes and tide-port roots, the trip planner, the map data of routes)
// and the application controller's release of the route solver; the
// name, street and location-name searches with their shell steps; the
// application calls it once at start-up, before the data manager exists.
void InstallPlacesServices();
