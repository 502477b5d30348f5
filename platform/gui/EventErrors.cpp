/*
 * Catches what an event handler throws, logs it and hands the text to the installed handler, if
 * any.
 */
#include "platform/gui/EventErrors.h"

#include <exception>

#include <QtDebug>

namespace platform {

namespace {
TEventErrorHandler& Handler() {
    static TEventErrorHandler handler;
    return handler;
}
bool gReporting = false;
} // namespace

void SetEventErrorHandler(TEventErrorHandler handler) { Handler() = std::move(handler); }

void ReportEventError(const std::string& message) {
    // The "%s" keeps percent signs in the message from being read as format codes.
    qWarning("%s", message.c_str());
    if (gReporting || !Handler()) return;
    gReporting = true;
    // Without this catch a throwing handler would leave gReporting set, and later errors would
    // reach only the log.
    try {
        Handler()(message);
    } catch (...) {
        // The handler's own failure is already logged above as the cause.
    }
    gReporting = false;
}

bool RunReportingErrors(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        ReportEventError(e.what());
    } catch (...) {
        ReportEventError("Unknown error");
    }
    return false;
}

} // namespace platform
