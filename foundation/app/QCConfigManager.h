#pragma once
// The configuration manager of programs built on the item framework: it
// also keeps the value the application controller takes from its
// configuration container, and the configuration root the data manager
// names.
#include "foundation/app/QConfigManager.h"

#include <cstdint>

class TQCItem;

class TQCConfigManager : public TQConfigManager {
public:
    // The largest configuration value there can be.
    virtual int32_t MaxConfigValue() const { return 2147483647; }
    int32_t ContainerValue() const { return containerValue_; }
    // Changed only when different; answers whether it changed.
    bool SetContainerValue(int32_t value);
    TQCItem* ConfigRoot() const { return configRoot_; }
    void SetConfigRoot(TQCItem* root) { configRoot_ = root; }

private:
    int32_t containerValue_ = 0;
    TQCItem* configRoot_ = nullptr; // the data manager's
};
