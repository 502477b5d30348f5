#pragma once
// The extensions library's start-up (data link, scripting, updates): its
// feature controllers and the main window's steps are made known before the
// window is built. Called from the program's entry point only.
void InstallExtensionsServices();
