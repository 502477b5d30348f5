#pragma once
// Where an error raised by an input or paint handler of a control goes: it
// must not cross the window system's event loop, so the control catches it
// and reports it here. The program installs a handler that shows it; without
// one the text goes to the warning log. A report made while another is being
// shown only goes to the log, so a failing paint cannot flood the screen.
#include <functional>
#include <string>

namespace platform {

using TEventErrorHandler = std::function<void(const std::string& message)>;
void SetEventErrorHandler(TEventErrorHandler handler);
void ReportEventError(const std::string& message);

// Runs fn; an exception it raises is reported instead of passed on.
// Answers false when one was.
bool RunReportingErrors(const std::function<void()>& fn);

} // namespace platform
