#pragma once
// Connects the trip planner to the shell: the route commands of the action
// table, the Route mode's clicks on the main map and the route overlay.
// The map speaks in the render projection, the planner in NZTM: points are
// converted at this border.
class IB8OverlayTrip;
class TB8ControlerRouteSolving;

// Sets the interaction hooks, the action installer (key "places.routes")
// and the overlay step; called once from the library's install.
void InstallRouteShellHooks();

// The overlay's view of a planner; the planner owns it.
IB8OverlayTrip* NewOverlayTrip(TB8ControlerRouteSolving* planner);
