#include "foundation/app/QConfigManager.h"

#include "foundation/QSError.h"

namespace {
TQConfigManager* gInstance = nullptr;
TQConfigManager* CreateBase() { return new TQConfigManager(); }
} // namespace

TQConfigManager* TQConfigManager::AccessInstance(int request, CreateFn create) {
    switch (request) {
    case 0: return gInstance;
    case 1:
        if (!gInstance) gInstance = (create ? create : CreateBase)();
        return gInstance;
    case 2: gInstance = nullptr; return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

void TQConfigManager::ReleaseInstance() { delete AccessInstance(0); }

TQConfigManager::TQConfigManager() = default;

TQConfigManager::~TQConfigManager() {
    if (gInstance == this) gInstance = nullptr;
}

void TQConfigManager::SetConfig(int32_t id, int32_t value) {
    if (id == configId_) return;
    configId_ = id;
    if (OnChange) OnChange(this, value);
}
