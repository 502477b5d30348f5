// Arbitrary bytes as what GPSBabel writes: its version line, its
// tab-separated listing of formats and options, and output delivered in
// pieces while it runs. Nothing read may break the flags, the option texts
// or the lines handed on.
#include "exchange/gpsbabel/QSGPSBabelWrapper.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The version line.
    int32_t major = 1, minor = 1, patch = 1;
    const std::string first = input.substr(0, input.find('\n'));
    if (!ReadGPSBabelVersion(first, major, minor, patch) && (major | minor | patch) != 0)
        __builtin_trap();

    // The listing.
    TQStringList lines;
    SplitText(input, lines, '\n');
    TQSGPSBabelCapabilities caps;
    caps.Load(lines);
    for (int i = 0; i < caps.Count(); ++i) {
        TQSGPSBabelCapability* c = caps.Get(i);
        const uint16_t flags = c->GetFlags();
        if (((flags & 0x0010) != 0) != c->CanWrite() || ((flags & 0x0020) != 0) != c->CanRead())
            __builtin_trap();
        if (c->FormatType != gftFile && c->FormatType != gftSerial && c->FormatType != gftInternal)
            __builtin_trap();
        TQSGPSBabelCapability* found = caps.Find(c->Name, c->FormatType);
        if (!found || !SameTextAscii(found->Name, c->Name))
            __builtin_trap();
        if (!c->GetOptionsText().empty())
            __builtin_trap(); // every value starts at its default
        for (int j = 0; j < c->OptionCount(); ++j)
            c->GetOption(j)->Value += "x";
        if (c->OptionCount() > 0 && c->GetOptionsText().empty())
            __builtin_trap();
    }
    TQSGPSBabelWrapper wrapper;
    TQStringList names;
    std::vector<TQSGPSBabelCapability*> formats;
    wrapper.ListCapabilities(0, names, formats, true);
    if (!names.empty() || !formats.empty())
        __builtin_trap(); // the wrapper's own list is empty

    // Output in pieces: the piece sizes come from the bytes themselves.
    std::string pending;
    TQStringList delivered;
    size_t taken = 0;
    for (size_t at = 0; at < size;) {
        const size_t piece = 1 + data[at] % 17;
        pending.append(input, at, piece);
        at += piece;
        taken += FlushGPSBabelOutput(pending, false, false, delivered);
        if (pending.size() > 3)
            __builtin_trap(); // only a cut character waits
    }
    taken += FlushGPSBabelOutput(pending, true, false, delivered);
    if (taken != size || !pending.empty())
        __builtin_trap();
    for (const std::string& text : delivered)
        if (text.find("\r\r") != std::string::npos)
            __builtin_trap();
    TQStringList split;
    std::string all = input;
    FlushGPSBabelOutput(all, true, true, split);
    for (const std::string& line : split)
        if (line.find_first_of("\r\n") != std::string::npos)
            __builtin_trap();
    return 0;
}
