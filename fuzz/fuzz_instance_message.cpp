// Arbitrary bytes as the message a second start sends: a message is taken
// only when it is well formed, and what is taken encodes back to the same
// bytes. The same bytes arriving in pieces (as a connection delivers them)
// give a message exactly when the whole bytes, cut where the count says,
// are one; nothing beyond the limit is ever needed.
#include "shell/mainwindow/B8SingleInstance.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

void ReadInPieces(std::string_view bytes) {
    // Piece sizes come from the bytes themselves: 1 to 64.
    std::string received;
    size_t at = 0;
    size_t step = bytes.empty() ? 1 : static_cast<unsigned char>(bytes[0]) % 64 + 1;
    for (;;) {
        const bool ended = at >= bytes.size();
        QString text;
        const TInstanceReading reading = ReadInstanceMessage(received, ended, text);
        if (ended && reading == TInstanceReading::More) __builtin_trap(); // would wait for ever
        if (reading == TInstanceReading::Message) {
            QString whole;
            if (!DecodeInstanceMessage(received, whole) || whole != text) __builtin_trap();
            return;
        }
        if (reading == TInstanceReading::Refused) {
            // A refusal is final: the whole bytes are no message either.
            QString whole;
            if (DecodeInstanceMessage(bytes, whole)) __builtin_trap();
            return;
        }
        if (received.size() > kInstanceMessageLimit) __builtin_trap();
        const size_t take = std::min(step, bytes.size() - at);
        received.append(bytes.substr(at, take));
        at += take;
        step = step % 64 + 1;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ReadInPieces(bytes);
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
