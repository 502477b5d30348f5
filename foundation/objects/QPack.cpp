/*
 * Writes and reads plain values as little-endian bytes at a cursor that cannot pass the end of its
 * buffer. The Pack functions get their room from the writer's Take and the Unpack functions their
 * bytes from the reader's, so the bounds checks sit in those two places. Strings and lists carry a
 * 16-bit count in front, and readers must ask for values in the order they were written, as
 * nothing in the bytes tells their type. CopyChars and the two extended-real converters work on
 * bare pointers, so there the caller provides the room.
 */
#include "foundation/objects/QPack.h"

#include "foundation/objects/QCItem.h"

#include <cmath>
#include <cstring>

uint8_t* TQPackWriter::Take(size_t n)
{
    // Compared with the room left before the cursor moves, so a refused request leaves the cursor
    // where it was.
    if (n > Remaining())
        throw EQSStreamError("Item stream: the buffer is too small for the packed data");
    uint8_t* at = Pos;
    Pos += n;
    return at;
}

void TQPackReader::RaisePastEnd()
{
    throw EQSStreamError("Item stream is damaged: data runs past the end of the buffer");
}

namespace {

// Shifts put the lowest byte first whatever the machine's own byte order, and the unsigned form
// keeps the bits of negative values: 0x1234 becomes 34 12, and a 16-bit -2 becomes FE FF.
template <class T>
void PutLE(TQPackWriter& out, T value)
{
    uint8_t* p = out.Take(sizeof(T));
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

} // namespace

void CheckCount16(size_t count, const char* what)
{
    if (count > 65535)
        throw EQSStreamError(std::string("Item stream: ") + what + " of " + std::to_string(count) +
                             " is over the limit of 65535");
}

void PackByte(TQPackWriter& out, uint8_t value) { *out.Take(1) = value; }
void PackBool(TQPackWriter& out, bool value) { *out.Take(1) = value ? 1 : 0; }
void PackShortInt(TQPackWriter& out, int8_t value) { *out.Take(1) = static_cast<uint8_t>(value); }
void PackWord(TQPackWriter& out, uint16_t value) { PutLE(out, value); }
void PackSmallInt(TQPackWriter& out, int16_t value) { PutLE(out, value); }
void PackInteger(TQPackWriter& out, int32_t value) { PutLE(out, value); }
void PackCardinal(TQPackWriter& out, uint32_t value) { PutLE(out, value); }
void PackInt64(TQPackWriter& out, int64_t value) { PutLE(out, value); }

void PackSingle(TQPackWriter& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutLE(out, bits);
}

void PackDouble(TQPackWriter& out, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    PutLE(out, bits);
}

void PackExtended(TQPackWriter& out, long double value) { ExtendedToBytes(value, out.Take(10)); }
void PackComp(TQPackWriter& out, long double value) { PackInt64(out, RoundHalfEven(value)); }
// Scales here, while UnpackCurrency does not scale back: 1.25 is stored as 12500 and read as
// 12500.0.
void PackCurrency(TQPackWriter& out, long double value) { PackInt64(out, RoundHalfEven(value * 10000.0L)); }

void PackString(TQPackWriter& out, const std::string& value)
{
    // Checked before anything is written, since the cast to 16 bits would silently shorten the
    // length. "ab" is stored as 02 00 61 62, an empty string as 00 00.
    CheckCount16(value.size(), "a string length");
    PackWord(out, static_cast<uint16_t>(value.size()));
    if (!value.empty())
        std::memcpy(out.Take(value.size()), value.data(), value.size());
}

void PackStrings(TQPackWriter& out, const TQStringList& list)
{
    CheckCount16(list.size(), "a line count");
    PackWord(out, static_cast<uint16_t>(list.size()));
    // A line that is too long raises here, after the count and the earlier lines have been
    // written.
    for (const auto& s : list)
        PackString(out, s);
}


float UnpackSingle(TQPackReader& in)
{
    uint32_t bits = packdetail::GetLE<uint32_t>(in);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

double UnpackDouble(TQPackReader& in)
{
    uint64_t bits = packdetail::GetLE<uint64_t>(in);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

long double UnpackExtended(TQPackReader& in) { return BytesToExtended(in.Take(10)); }
long double UnpackComp(TQPackReader& in) { return static_cast<long double>(UnpackInt64(in)); }
long double UnpackCurrency(TQPackReader& in) { return static_cast<long double>(UnpackInt64(in)); }

std::string UnpackString(TQPackReader& in)
{
    const uint16_t n = UnpackWord(in);
    // Take checks the length against the buffer before any string is built from it.
    const uint8_t* p = in.Take(n);
    return std::string(reinterpret_cast<const char*>(p), n);
}

void SkipString(TQPackReader& in) { in.Skip(UnpackWord(in)); }

void UnpackStrings(TQPackReader& in, TQStringList* list)
{
    const uint16_t n = UnpackWord(in);
    // No total size is stored, so skipping still has to step over each string by its own length.
    if (!list) {
        for (uint16_t i = 0; i < n; ++i)
            SkipString(in);
        return;
    }
    list->clear();
    for (uint16_t i = 0; i < n; ++i)
        list->push_back(UnpackString(in));
}

void SkipStrings(TQPackReader& in) { UnpackStrings(in, nullptr); }

int32_t PackedBoolSize() { return 1; }
int32_t PackedStrSize(const std::string& value) { return 2 + static_cast<int32_t>(value.size()); }

// Has to match what PackStrings writes: the lines "ab" and "" take 2 + 4 + 2 = 8 bytes. The 65535
// limits are not checked here, only when packing.
int32_t PackedStringsSize(const TQStringList& list)
{
    int32_t size = 2;
    for (const auto& s : list)
        size += PackedStrSize(s);
    return size;
}

int32_t CopyChars(uint8_t* dest, const std::string& text, int32_t count)
{
    const int32_t length = static_cast<int32_t>(text.size());
    // For "abc", a count of 2 copies 2 bytes, while 0 or 9 copies all 3.
    if (count < 1 || count > length)
        count = length;
    if (count > 0)
        std::memcpy(dest, text.data(), static_cast<size_t>(count));
    return count;
}

namespace {
// Where the machine's long double is the 80-bit format itself, a normal
// number's bytes are the stored bytes.
constexpr bool kNativeExtended =
#if (defined(__x86_64__) || defined(__i386__)) && __LDBL_MANT_DIG__ == 64
    true;
#else
    false;
#endif

// Normal means an exponent that is neither 0 nor all ones, with the mantissa's explicit top bit
// set. Other patterns take the software path.
bool IsNormalExtended(const uint8_t bytes[10])
{
    const int exponent = (bytes[8] | (bytes[9] << 8)) & 0x7FFF;
    return exponent != 0 && exponent != 0x7FFF && (bytes[7] & 0x80) != 0;
}
} // namespace

void ExtendedToBytes(long double value, uint8_t bytes[10])
{
    if constexpr (kNativeExtended) {
        if (std::isnormal(value)) {
            std::memcpy(bytes, &value, 10);
            return;
        }
    }
    uint64_t mantissa = 0;
    int exponent = 0;
    // Taken from the sign bit, not a comparison, so -0.0 keeps its sign.
    const bool negative = std::signbit(value);
    if (std::isnan(value)) {
        exponent = 0x7FFF;
        mantissa = 0xC000000000000000ull;
    } else if (std::isinf(value)) {
        exponent = 0x7FFF;
        mantissa = 0x8000000000000000ull;
    } else if (value != 0) {
        int e = 0;
        const long double m = std::frexp(std::fabs(value), &e); // [0.5, 1)
        // For 1.0, frexp gives 0.5 and e = 1, so the exponent is 16383 (0x3FFF) and the mantissa
        // 2^63: seven zero bytes, then 80 FF 3F.
        exponent = e - 1 + 16383;
        mantissa = static_cast<uint64_t>(std::ldexp(m, 64));
        if (exponent <= 0) { // below the normal range: denormal
            const int shift = 1 - exponent;
            // Shifting a 64-bit value by 64 or more is undefined, so such tiny values become 0
            // explicitly.
            mantissa = shift >= 64 ? 0 : mantissa >> shift;
            exponent = 0;
        } else if (exponent >= 0x7FFF) {
            exponent = 0x7FFF;
            mantissa = 0x8000000000000000ull;
        }
    }
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<uint8_t>(mantissa >> (8 * i));
    const uint16_t se = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
    bytes[8] = static_cast<uint8_t>(se);
    bytes[9] = static_cast<uint8_t>(se >> 8);
}

long double BytesToExtended(const uint8_t bytes[10])
{
    if constexpr (kNativeExtended) {
        if (IsNormalExtended(bytes)) {
            // Only 10 bytes are copied into a wider object; the zero start gives the rest a
            // defined value.
            long double value = 0;
            std::memcpy(&value, bytes, 10);
            return value;
        }
    }
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    const uint16_t se = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
    const bool negative = (se & 0x8000) != 0;
    const int exponent = se & 0x7FFF;
    // The mantissa is read as an integer, hence the extra 63 in the scaling: 2^63 with exponent
    // 16383 gives 1.0. A stored exponent of 0 scales like 1. With all ones, the top mantissa bit
    // is ignored in telling infinity from NaN.
    long double value;
    if (exponent == 0x7FFF)
        value = (mantissa << 1) == 0 ? HUGE_VALL : std::nanl("");
    else if (exponent == 0)
        value = std::ldexp(static_cast<long double>(mantissa), -16382 - 63);
    else
        value = std::ldexp(static_cast<long double>(mantissa), exponent - 16383 - 63);
    return negative ? -value : value;
}
