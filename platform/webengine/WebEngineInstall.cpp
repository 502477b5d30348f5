// Linking the browser in: what the online map's integration test does (the
// program opens it as a module instead).
#include <QCoreApplication>

#include "platform/gui/WebBrowser.h"
#include "platform/gui/WebBrowserModule.h"
#include "platform/webengine/WebEngineBrowser.h"

namespace platform {

void PrepareWebEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void InstallWebEngineBrowser()
{
    if (RefuseWebEngineWhereItMayNotRun())
        return;
    SetWebBrowserMaker(NewWebEngineBrowser);
}

} // namespace platform
