#pragma once
// The browser engine as a module opened on first use: Qt WebEngine brings
// Chromium, Qml and Quick, some fifty libraries that a start which never
// shows the online map has no use for.
#include <string>

namespace platform {

// Whether Chromium may start here: it refuses its sandbox for the root user,
// and the refusal ends the whole program, unless the user turned the sandbox
// off (QTWEBENGINE_DISABLE_SANDBOX=1).
bool WebEngineMayRun();
// Where it may not, no browser is made and the online map's place tells the
// user why and how to start it (answers true); else the reason is cleared.
bool RefuseWebEngineWhereItMayNotRun();

// Makes the module at `modulePath` the maker of every browser: it is opened
// when the first browser is asked for, and stays open. Nothing is installed
// where Chromium may not run. A module that cannot be opened (missing, not
// the browser module, or of another build) makes no browser: the online
// map's place and the error stream say why and how to restore it.
void InstallWebBrowserModule(const std::string& modulePath);

} // namespace platform
