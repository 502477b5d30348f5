#pragma once
// The web browser over Qt WebEngine. The program opens it as a module of its
// own the first time the online map needs a browser (see
// platform/gui/WebBrowserModule.h), so that a run that never shows that page
// never loads Chromium; the online map's integration test links it directly.
// No other test starts Chromium.
//
// Call PrepareWebEngine before the application object is made; then
// InstallWebEngineBrowser makes it the browser every TWebBrowser maker
// call gives.
#include <memory>

class QWidget;

namespace platform {

class TWebBrowser;

void PrepareWebEngine();
void InstallWebEngineBrowser();
// A browser in the parent.
std::unique_ptr<TWebBrowser> NewWebEngineBrowser(QWidget* parent);

} // namespace platform
