// Arbitrary bytes as the message a second start sends: a message is taken
// only when it is well formed, and what is taken encodes back to the same
// bytes.
#include "shell/mainwindow/B8SingleInstance.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QString text;
    if (!DecodeInstanceMessage(bytes, text))
        return 0;
    if (size < 4 || size > kInstanceMessageLimit)
        __builtin_trap();
    const QByteArray again = EncodeInstanceMessage(text.split('\n'));
    if (std::string_view(again.constData(), static_cast<size_t>(again.size())) != bytes)
        __builtin_trap();
    return 0;
}
