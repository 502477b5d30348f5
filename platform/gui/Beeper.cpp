/*
 * Passes a beep to the installed hook if there is one, otherwise to the application's bell,
 * provided an application object exists.
 */
#include "platform/gui/Beeper.h"

#include <QApplication>

namespace platform {

namespace {
std::function<void(int, int)>& Hook() {
    static std::function<void(int, int)> hook;
    return hook;
}
} // namespace

void Beep(int frequencyHz, int durationMs) {
    if (Hook()) return Hook()(frequencyHz, durationMs);
    if (qApp) QApplication::beep();
}

void SetBeepHook(std::function<void(int, int)> hook) { Hook() = std::move(hook); }

} // namespace platform
