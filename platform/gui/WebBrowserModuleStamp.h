#pragma once
// The browser module's text (platform/core/ModuleStamp.h), as each side was
// built: the build stamp and the layouts of the types the calls pass. The
// program (WebBrowserModule.cpp) opens only a module whose text is its own.
#include <functional>
#include <string>

#include "platform/core/ModuleStamp.h"
#include "platform/gui/WebBrowser.h"

namespace platform {

inline std::string WebBrowserModuleStamp()
{
    return ModuleStampText(BRAKON_LAYOUT_OF(TWebBrowser) + BRAKON_LAYOUT_OF(TWebHostOptions) +
                           BRAKON_LAYOUT_OF(TWebPrintKind) + BRAKON_LAYOUT_OF(std::string) +
                           BRAKON_LAYOUT_OF(std::function<void(const std::string&)>) +
                           BRAKON_LAYOUT_OF(std::function<void(bool)>) +
                           BRAKON_LAYOUT_OF(std::function<void(int, int)>) +
                           BRAKON_LAYOUT_OF(std::function<bool()>));
}

} // namespace platform
