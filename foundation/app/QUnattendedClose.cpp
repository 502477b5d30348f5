/*
 * Holds one process-wide atomic flag, false until set, usable from any thread.
 */
#include "foundation/app/QUnattendedClose.h"

#include <atomic>

namespace {
std::atomic<bool> gUnattended{false};
}

void SetUnattendedClose(bool unattended) { gUnattended = unattended; }
bool IsUnattendedClose() { return gUnattended; }
