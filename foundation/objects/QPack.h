#pragma once
// Pack primitives: little-endian, unaligned values written at a moving
// cursor into a memory buffer and read back from one. Every write and read
// is checked against the end of its buffer; a read past the end raises
// EQSStreamError, so a truncated or damaged stream never reads outside it.
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A damaged or truncated stream, or a value the stream cannot hold.
class EQSStreamError : public EQSError {
public:
    explicit EQSStreamError(const std::string& message) : EQSError(message) {}
};

struct TQPackWriter {
    TQPackWriter(uint8_t* buffer, size_t size) : Start(buffer), Pos(buffer), End(buffer + size) {}
    uint8_t* Start;
    uint8_t* Pos;
    uint8_t* End;
    size_t Offset() const { return static_cast<size_t>(Pos - Start); }
    size_t Remaining() const { return static_cast<size_t>(End - Pos); }
    // Room for n more bytes, else EQSStreamError.
    uint8_t* Take(size_t n);
};

struct TQPackReader {
    TQPackReader(const uint8_t* buffer, size_t size) : Start(buffer), Pos(buffer), End(buffer + size) {}
    const uint8_t* Start;
    const uint8_t* Pos;
    const uint8_t* End;
    size_t Offset() const { return static_cast<size_t>(Pos - Start); }
    size_t Remaining() const { return static_cast<size_t>(End - Pos); }
    // The next n bytes (the cursor moves past them), else EQSStreamError.
    const uint8_t* Take(size_t n)
    {
        if (n > Remaining())
            RaisePastEnd();
        const uint8_t* at = Pos;
        Pos += n;
        return at;
    }
    void Skip(size_t n) { Take(n); }
    [[noreturn]] static void RaisePastEnd();
};

void PackByte(TQPackWriter& out, uint8_t value);
void PackBool(TQPackWriter& out, bool value);
void PackShortInt(TQPackWriter& out, int8_t value);
void PackWord(TQPackWriter& out, uint16_t value);
void PackSmallInt(TQPackWriter& out, int16_t value);
void PackInteger(TQPackWriter& out, int32_t value);
void PackCardinal(TQPackWriter& out, uint32_t value);
void PackInt64(TQPackWriter& out, int64_t value);
void PackSingle(TQPackWriter& out, float value);
void PackDouble(TQPackWriter& out, double value);
void PackExtended(TQPackWriter& out, long double value);
// A 64-bit integer held as a real: the value rounded.
void PackComp(TQPackWriter& out, long double value);
// Currency: the value times 10000, rounded, as a 64-bit integer.
void PackCurrency(TQPackWriter& out, long double value);
// A 16-bit length and the bytes; a string over 65535 bytes is refused.
void PackString(TQPackWriter& out, const std::string& value);
// A 16-bit count and the strings; over 65535 lines is refused.
void PackStrings(TQPackWriter& out, const TQStringList& list);

// The readers are inline: the item stream calls them for every entry.
namespace packdetail {
template <class T>
inline T GetLE(TQPackReader& in)
{
    const uint8_t* p = in.Take(sizeof(T));
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u = static_cast<U>(u | (static_cast<U>(p[i]) << (8 * i)));
    return static_cast<T>(u);
}
} // namespace packdetail

inline uint8_t UnpackByte(TQPackReader& in) { return *in.Take(1); }
inline bool UnpackBool(TQPackReader& in) { return *in.Take(1) == 1; }
inline int8_t UnpackShortInt(TQPackReader& in) { return static_cast<int8_t>(*in.Take(1)); }
inline uint16_t UnpackWord(TQPackReader& in) { return packdetail::GetLE<uint16_t>(in); }
inline int16_t UnpackSmallInt(TQPackReader& in) { return packdetail::GetLE<int16_t>(in); }
inline int32_t UnpackInteger(TQPackReader& in) { return packdetail::GetLE<int32_t>(in); }
inline uint32_t UnpackCardinal(TQPackReader& in) { return packdetail::GetLE<uint32_t>(in); }
inline int64_t UnpackInt64(TQPackReader& in) { return packdetail::GetLE<int64_t>(in); }
float UnpackSingle(TQPackReader& in);
double UnpackDouble(TQPackReader& in);
long double UnpackExtended(TQPackReader& in);
long double UnpackComp(TQPackReader& in);
// The stored integer as a real; the caller divides by 10000.
long double UnpackCurrency(TQPackReader& in);
std::string UnpackString(TQPackReader& in);
// The string's bytes where they stand in the buffer.
inline std::string_view UnpackStringView(TQPackReader& in)
{
    const uint16_t n = UnpackWord(in);
    return std::string_view(reinterpret_cast<const char*>(in.Take(n)), n);
}
void SkipString(TQPackReader& in);
// Clears the list and reads the lines into it; with no list it skips them.
void UnpackStrings(TQPackReader& in, TQStringList* list);
void SkipStrings(TQPackReader& in);

int32_t PackedBoolSize();
int32_t PackedStrSize(const std::string& value);
int32_t PackedStringsSize(const TQStringList& list);
// Copies count characters of the text (all of it when count < 1 or beyond
// its length) without terminator; answers the number copied.
int32_t CopyChars(uint8_t* dest, const std::string& text, int32_t count);

// The 10-byte 80-bit extended real, converted in software.
void ExtendedToBytes(long double value, uint8_t bytes[10]);
long double BytesToExtended(const uint8_t bytes[10]);

// Raises the stream error for a 16-bit count that would not fit.
void CheckCount16(size_t count, const char* what);
