#pragma once
// The output library's start-up: its feature controllers (printing) are made
// known to the main window before the window is built.
void InstallOutputServices();
