#pragma once
// The updater's place in the program's start-up: the main window's update
// steps, set once before the window is made.
void InstallUpdateServices();
