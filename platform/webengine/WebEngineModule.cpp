// The browser module's entries: the program looks them up by name after
// opening the module, and keeps it only where its stamp is the program's.
// It owns the browsers the module makes, and the errors the browsers'
// handlers catch go to the program's own report.
#include <QWidget>

#include <string>

#include "platform/gui/EventErrors.h"
#include "platform/gui/WebBrowser.h"
#include "platform/gui/WebBrowserModuleStamp.h"
#include "platform/webengine/WebEngineBrowser.h"

extern "C" __attribute__((visibility("default"))) void BrakonSetWebBrowserErrorReport(void (*report)(const char*))
{
    platform::SetEventErrorHandler([report](const std::string& message) { report(message.c_str()); });
}

extern "C" __attribute__((visibility("default"))) platform::TWebBrowser* BrakonNewWebBrowser(QWidget* parent)
{
    return platform::NewWebEngineBrowser(parent).release();
}

// The module's stamp: the program opens it only when the text is its own.
extern "C" __attribute__((visibility("default"))) const char* BrakonModuleStamp()
{
    static const std::string stamp = platform::WebBrowserModuleStamp();
    return stamp.c_str();
}
