// The browser module's one entry: the program looks it up by name after
// opening the module, and owns the browser it answers.
#include <QWidget>

#include "platform/gui/WebBrowser.h"
#include "platform/webengine/WebEngineBrowser.h"

extern "C" __attribute__((visibility("default"))) platform::TWebBrowser* BrakonNewWebBrowser(QWidget* parent)
{
    return platform::NewWebEngineBrowser(parent).release();
}
