/*
 * Keeps the shared manager in a file-level pointer and passes a change of configuration to one
 * callback.
 */
#include "foundation/app/QConfigManager.h"

#include "foundation/base/QAccess.h"

namespace {
TQConfigManager* gQConfigManager = nullptr;
} // namespace

TQConfigManager* TQConfigManager::AccessInstance(int request, CreateFn create) {
    return AccessInstanceOf(gQConfigManager, request, create);
}

void TQConfigManager::ReleaseInstance() { delete AccessInstance(0); }

TQConfigManager::TQConfigManager() = default;

TQConfigManager::~TQConfigManager() {
    // Destroying a manager that is not the shared one leaves the pointer alone.
    if (gQConfigManager == this) gQConfigManager = nullptr;
}

void TQConfigManager::SetConfig(int32_t id, int32_t value) {
    if (id == configId_) return;
    // Stored before the callback, so a handler that reads ConfigId gets the new number.
    configId_ = id;
    if (OnChange) OnChange(this, value);
}
