#include "platform/gui/WebBrowserModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/gui/EventErrors.h"
#include "platform/gui/WebBrowser.h"

namespace platform {

bool WebEngineMayRun()
{
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    return ::geteuid() != 0 || (disabled && *disabled);
}

bool RefuseWebEngineWhereItMayNotRun()
{
    if (WebEngineMayRun()) {
        SetNoWebBrowserReason({});
        return false;
    }
    SetWebBrowserMaker(nullptr);
    SetNoWebBrowserReason("The online map's web browser (Chromium) does not run for the root user. Start Brakon as an "
                          "ordinary user, or start it with the environment variable QTWEBENGINE_DISABLE_SANDBOX=1 "
                          "(the browser then runs without its sandbox).");
    return true;
}

void InstallWebBrowserModule(const std::string& modulePath)
{
    if (RefuseWebEngineWhereItMayNotRun())
        return;
    using TNewBrowser = TWebBrowser* (*)(QWidget*);
    SetWebBrowserMaker([modulePath](QWidget* parent) -> std::unique_ptr<TWebBrowser> {
        // Opened once and never closed: the browsers it made live on in it.
        static TNewBrowser make = [&]() -> TNewBrowser {
            void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                std::fprintf(stderr, "The web browser module cannot be opened: %s\n", ::dlerror());
                return nullptr;
            }
            auto entry = reinterpret_cast<TNewBrowser>(::dlsym(module, "BrakonNewWebBrowser"));
            auto reportTo = reinterpret_cast<void (*)(void (*)(const char*))>(
                ::dlsym(module, "BrakonSetWebBrowserErrorReport"));
            if (!entry || !reportTo) {
                std::fprintf(stderr, "%s is not the web browser module\n", modulePath.c_str());
                return nullptr;
            }
            reportTo([](const char* message) { ReportEventError(message); });
            return entry;
        }();
        return std::unique_ptr<TWebBrowser>(make ? make(parent) : nullptr);
    });
}

} // namespace platform
