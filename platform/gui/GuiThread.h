#pragma once
// The application's loop as the GUI thread of the queued calls
// (platform/core/GuiThreadCall.h): the calling thread, which runs the loop,
// becomes the GUI thread, each queued call wakes the loop, and an error of a
// posted call is reported like a control's input error. Call it once the
// application object exists.
namespace platform {
void InstallGuiThreadCalls();
}
