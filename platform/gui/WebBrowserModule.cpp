/*
 * Installs a browser maker that loads the engine from a shared library when the first browser is
 * asked for. Installation first checks whether the engine may run for this user; if not, the maker
 * is cleared and only a reason is left. Otherwise the maker opens the library once, looks up its
 * entry points, compares its stamp with the program's and keeps either the entry or the refusal
 * for later requests.
 */
#include "platform/gui/WebBrowserModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/core/CodePage.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/WebBrowser.h"
#include "platform/gui/WebBrowserModuleStamp.h"

namespace platform {

bool WebEngineMayRun()
{
    // A variable that is set but empty counts as not set, so root is still refused then.
    const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX");
    return ::geteuid() != 0 || (disabled && *disabled);
}

bool RefuseWebEngineWhereItMayNotRun()
{
    if (WebEngineMayRun()) {
        SetNoWebBrowserReason({});
        return false;
    }
    // An empty maker makes MakeWebBrowser answer null, also when another maker was installed
    // before.
    SetWebBrowserMaker(nullptr);
    SetNoWebBrowserReason("The online map's web browser (Chromium) does not run for the root user. Start Brakon as an "
                          "ordinary user, or start it with the environment variable QTWEBENGINE_DISABLE_SANDBOX=1 "
                          "(the browser then runs without its sandbox).");
    return true;
}

namespace {

// What the program tells the user when the module cannot be opened: the
// reason and the remedy (Windows-1252, as the online map's place shows it).
std::string WebBrowserModuleError(const std::string& reason)
{
    return Utf8ToCp1252("The online map's web browser module cannot be opened (" + reason +
                        "); installing Brakon again restores the module.");
}

} // namespace

void InstallWebBrowserModule(const std::string& modulePath)
{
    if (RefuseWebEngineWhereItMayNotRun())
        return;
    using TNewBrowser = TWebBrowser* (*)(QWidget*);
    // Opened once and never closed: the browsers it made live on in it.
    struct TOpened {
        bool Tried = false;
        TNewBrowser Make = nullptr;
        std::string Refused;
    };
    // std::function copies its captures, so the state is shared by pointer: every copy of the
    // maker sees the same single attempt.
    auto opened = std::make_shared<TOpened>();
    SetWebBrowserMaker([modulePath, opened](QWidget* parent) -> std::unique_ptr<TWebBrowser> {
        if (!opened->Tried) {
            // Set before the attempt, so a failed one is not repeated; later requests go straight
            // to the stored outcome.
            opened->Tried = true;
            std::string reason;
            if (void* module = ::dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL); !module) {
                const char* error = ::dlerror();
                reason = error ? error : modulePath + ": unknown reason";
            } else {
                auto entry = reinterpret_cast<TNewBrowser>(::dlsym(module, "BrakonNewWebBrowser"));
                auto reportTo = reinterpret_cast<void (*)(void (*)(const char*))>(
                    ::dlsym(module, "BrakonSetWebBrowserErrorReport"));
                // Both entries are needed: one makes browsers, the other takes the function that
                // brings the module's errors to ReportEventError.
                if (!entry || !reportTo) {
                    reason = modulePath + " is not the web browser module";
                } else {
                    // Its build and the layouts of what the calls pass must be this program's.
                    reason = ModuleStampRefusal(reinterpret_cast<TModuleStamp>(::dlsym(module, kModuleStampEntry)),
                                                WebBrowserModuleStamp(), modulePath);
                }
                if (reason.empty()) {
                    // Errors are connected before Make is set, so no browser is made without a way
                    // to report them. The lambda captures nothing, as it must to become a plain
                    // function pointer.
                    reportTo([](const char* message) { ReportEventError(message); });
                    opened->Make = entry;
                } else {
                    ::dlclose(module);
                }
            }
            if (!reason.empty()) {
                opened->Refused = WebBrowserModuleError(reason);
                std::fprintf(stderr, "%s\n", Cp1252ToUtf8(opened->Refused).c_str());
            }
        }
        if (!opened->Make) {
            // Set again on each refused request, since the attempt itself runs only once.
            SetNoWebBrowserReason(opened->Refused);
            return nullptr;
        }
        return std::unique_ptr<TWebBrowser>(opened->Make(parent));
    });
}

} // namespace platform
