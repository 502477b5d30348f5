// Equations from arbitrary text: parsing and evaluating never fault, and
// every failure is reported by a text that starts "Equation error : ".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/base/QEquationParser.h"
#include "platform/core/Locale.h"

namespace {

uint8_t gMemory[16];

void CheckError(const TEquationParser& p) {
    if (p.ErrorText().rfind("Equation error : ", 0) != 0) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint8_t mode = data[0];
    platform::SetDecimalSeparator((mode & 1) ? ',' : '.');
    std::memset(gMemory, 0, sizeof gMemory);
    std::memcpy(gMemory, data + 1, size - 1 < sizeof gMemory ? size - 1 : sizeof gMemory);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    // Names bind by their first letter: to a value, to memory of any numeric
    // type (some out of range), to a value function, or not at all.
    TEquationParser p([&](const std::string& name, int32_t, TEPBinding& b) {
        const uint8_t c = static_cast<uint8_t>(name[0]);
        switch (c % 4) {
        case 0:
            b.Kind = epvValue;
            b.Value = (c - 64) * 0.5;
            break;
        case 1:
            b.Kind = epvPointer;
            b.NumericType = static_cast<uint8_t>(c % 15);
            b.Pointer = (mode & 2) ? gMemory : nullptr;
            break;
        case 2:
            b.Kind = epvFunction;
            if (mode & 4)
                b.Function = [](const std::string& n, int32_t, bool& failed) {
                    failed = n.size() > 3;
                    return static_cast<double>(n.size());
                };
            break;
        default: break;
        }
    });
    if (mode & 8)
        p.ExtendedFunction = [&](uint8_t code, const std::string& arg, bool& failed) {
            failed = (arg.size() + code) % 3 == 0;
            return static_cast<double>(arg.size());
        };
    p.SetContext(mode);
    p.SetEquation(text);
    if (!p.Parsed()) {
        if (p.ErrorText() != "Equation error : Illegal equation string.") std::abort();
        p.Evaluate();
        CheckError(p);
        return 0;
    }
    p.ResolveVariables();
    for (int i = 0; i < 2; ++i) {
        p.Evaluate();
        if (!p.Evaluated()) CheckError(p);
    }
    return 0;
}
