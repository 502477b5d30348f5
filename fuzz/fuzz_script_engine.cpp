// Arbitrary text as a user script, compiled and run under small limits: every
// run ends in a result or a message, never in a fault, a hang or unbounded
// memory.
#include "platform/core/script/ScriptEngine.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::script;
    static TLibrary library; // TObject and one host type, as scripts see them
    static bool declared = [] {
        library.AddType("TPenStyle", "(psSolid, psDash, psDot)");
        return true;
    }();
    (void)declared;
    TScriptEngine engine(&library);
    engine.Limits.MaxSteps = 20000;
    engine.Limits.MaxTimeMs = 500;
    engine.Limits.MaxNesting = 64;
    engine.Limits.MaxCallDepth = 64;
    engine.Limits.MaxStringLength = 1 << 16;
    std::vector<std::string> messages;
    const std::string source(reinterpret_cast<const char*>(data), size);
    if (engine.Compile(source, messages)) engine.Run();
    return 0;
}
