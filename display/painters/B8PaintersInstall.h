#pragma once
// Installs what the program draws with: the concrete vector renderer and
// icon renderer behind their base classes' access functions (the first
// caller would otherwise fix the base classes, which draw nothing), the
// fill-texture loader of the styled collections and the map-style (scheme)
// controller. The application calls it once at start-up, before any map
// view or render element draws.
void InstallRenderers();
