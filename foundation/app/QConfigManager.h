#pragma once
// Holds the number of the current configuration and calls one change
// callback when it changes.
#include <cstdint>
#include <functional>

class TQConfigManager {
public:
    using CreateFn = TQConfigManager* (*)();
    using ChangeEvent = std::function<void(TQConfigManager* sender, int32_t value)>;

    static TQConfigManager* AccessInstance(int request, CreateFn create = nullptr);
    static TQConfigManager* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TQConfigManager();
    virtual ~TQConfigManager();
    TQConfigManager(const TQConfigManager&) = delete;
    TQConfigManager& operator=(const TQConfigManager&) = delete;

    // When id differs from the current one it becomes current and OnChange
    // is called with the value.
    virtual void SetConfig(int32_t id, int32_t value);
    int32_t ConfigId() const { return configId_; }
    ChangeEvent OnChange;

private:
    int32_t configId_ = -1;
};
