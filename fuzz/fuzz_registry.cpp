// Arbitrary bytes as the registry stand-in's file: reading it must keep to
// the file, and what was read must save to a text that reads back to itself
// (the second save is the first, byte for byte).
#include "fuzz/FuzzSupport.h"
#include "platform/core/Registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Reads the file named, opens a key, lists its values and saves the whole store.
std::string LoadAndSave(const std::string& file)
{
    using namespace platform;
    SetRegistryFile(file);
    RegKey key;
    if (RegOpenKey(RegRoot::CurrentUser, "Software\\Fuzz", false, key) == kRegOk) {
        std::vector<std::string> names;
        RegEnumValueNames(key, names);
        for (const std::string& name : names) {
            uint32_t kind = 0;
            std::string data;
            if (RegQueryValue(key, name, kind, data) != kRegOk)
                __builtin_trap(); // a listed value is found by its name
        }
    }
    RegKey writable;
    if (RegCreateKey(RegRoot::CurrentUser, "Software\\Fuzz", writable) != kRegOk ||
        RegSetValue(writable, "saved", REG_DWORD, std::string("\1\0\0\0", 4)) != kRegOk)
        __builtin_trap();
    return fuzzsupport::ReadScratchFile(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzzsupport::WriteScratchFile("registry.txt", data, size);
    const std::string first = LoadAndSave(file);
    const std::string second = LoadAndSave(file);
    if (first != second)
        __builtin_trap();
    platform::SetRegistryFile(fuzzsupport::ScratchFolder() + "/unused.txt");
    return 0;
}
