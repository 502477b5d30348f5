#pragma once
// Connects the object model's dialog seam (foundation/app/QDialogs.h) to
// the Qt dialogs of platform/gui: the input box of the criteria, presets
// and settings buttons, the settings trees' colour dialog, and messages.
// The application runs it once at start-up.
void InstallGuiDialogs();
