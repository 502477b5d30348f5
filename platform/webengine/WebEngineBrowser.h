#pragma once
// The web browser over Qt WebEngine. Only the program and the online map's
// integration test link it: no other test starts Chromium.
//
// Call PrepareWebEngine before the application object is made; then
// InstallWebEngineBrowser makes it the browser every TWebBrowser maker
// call gives.
namespace platform {

void PrepareWebEngine();
void InstallWebEngineBrowser();

} // namespace platform
