#pragma once
// Installs the window layer's forms that the application controllers ask
// for: message boxes, the colour and open dialogs, and the shared off-screen
// canvas. The program calls it once at start-up, before any controller.
void InstallQtAppForms();
