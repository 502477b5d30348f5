#pragma once
// Points the registry at a file of the test's own for its lifetime, so that
// tests never touch the user's settings and start from an empty registry.
#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/tests/support/TempDir.h"

namespace testsupport {

class ScratchRegistry {
public:
    ScratchRegistry() { platform::SetRegistryFile(platform::NativePath(dir_ / "registry.txt")); }
    ~ScratchRegistry() { platform::SetRegistryFile(platform::NativePath(dir_ / "gone.txt")); }
    // Forgets what the store holds and reads the file again.
    void Reload() { platform::SetRegistryFile(platform::NativePath(dir_ / "registry.txt")); }

private:
    TempDir dir_;
};

} // namespace testsupport
