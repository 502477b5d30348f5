#pragma once
// Installs the cadastral layer's hooks into the shell: the encumbrance
// controller's bus subscription at start and close, and the parcel legal
// and title lines of the map's selection menu. Called by InstallPlacesServices.
void InstallCadastral();
