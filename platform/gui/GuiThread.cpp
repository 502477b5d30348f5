#include "platform/gui/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "platform/core/GuiThreadCall.h"
#include "platform/gui/EventErrors.h"

namespace platform {

void InstallGuiThreadCalls() {
    SetGuiThread();
    SetGuiThreadWaker([] {
        // Queued to the application object, which lives on the GUI thread;
        // posting an event is safe from any thread.
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { RunGuiThreadCalls(); }, Qt::QueuedConnection);
    });
    SetGuiThreadCallErrorHandler([](const std::string& message) { ReportEventError(message); });
}

} // namespace platform
