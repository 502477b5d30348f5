#pragma once
// The online map's start-up: the centre page's panel goes to its controller,
// the main window registers and removes its handlers, and the automation
// wrappers' class map is filled once.
void InstallBrowserMapFeature();
