/*
 * Rounds and clamps numbers, gets at single bits, assembles numbers from raw bytes and normalizes
 * angles, keeping no state between calls. Both rounding functions share one template, the buffer
 * bit functions reduce a bit number to a byte and hand over to the byte versions, and VectorAngle
 * passes the result of SafeArcTan2 through NormalizeRadians. The byte-order readers check neither
 * pointer nor length, so the caller must supply enough bytes.
 */
#include "foundation/base/QMath.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <utility>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

template <class Int>
Int RoundTo(double x) {
    // NaN would fail both range tests below and reach the cast, which is undefined for it.
    if (std::isnan(x)) return 0;
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    const double r = std::nearbyint(x);
    // The limits are tested before the cast because converting an out-of-range double to an
    // integer is undefined. The int64_t maximum becomes 2^63 as a double, so >= is needed to catch
    // that value as well.
    if (r <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (r >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(r);
}

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

} // namespace

int32_t RoundNearest(double x) { return RoundTo<int32_t>(x); }
int64_t RoundNearest64(double x) { return RoundTo<int64_t>(x); }

void* OffsetPointer(void* p, std::ptrdiff_t offset) { return static_cast<char*>(p) + offset; }
const void* OffsetPointer(const void* p, std::ptrdiff_t offset) {
    return static_cast<const char*>(p) + offset;
}

void SwapInt(int32_t& a, int32_t& b) {
    const int32_t t = a;
    a = b;
    b = t;
}

int32_t ClampInt(int32_t value, int32_t min, int32_t max) {
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

double ClampDouble(double value, double min, double max) {
    if (value < min) value = min;
    if (value > max) value = max;
    return value;
}

bool IsByteBitSet(uint8_t value, int n) {
    return n >= 1 && n <= 8 && (value & (1u << (n - 1))) != 0;
}

uint8_t SetByteBit(uint8_t value, int n, bool on) {
    if (n < 1 || n > 8) return value;
    const unsigned mask = 1u << (n - 1);
    return static_cast<uint8_t>(on ? (value | mask) : (value & ~mask));
}

bool IsWordBitSet(uint16_t value, int n) {
    return n >= 1 && n <= 16 && (value & (1u << (n - 1))) != 0;
}

uint16_t SetWordBit(uint16_t value, int n, bool on) {
    if (n < 1 || n > 16) return value;
    const unsigned mask = 1u << (n - 1);
    return static_cast<uint16_t>(on ? (value | mask) : (value & ~mask));
}

bool GetBufferBit(const void* buffer, int64_t n) {
    if (!buffer || n < 1) return false;
    const int64_t byte = (n - 1) / 8;
    // Byte bits count from the least significant, buffer bits from the most, hence the subtraction
    // from 8: n = 10 gives byte 1 and byte bit 7, mask 0x40.
    return IsByteBitSet(Bytes(buffer)[byte], 8 - static_cast<int>((n - 1) % 8));
}

void SetBufferBit(void* buffer, int64_t n, bool on) {
    if (!buffer || n < 1) return;
    uint8_t& b = static_cast<uint8_t*>(buffer)[(n - 1) / 8];
    b = SetByteBit(b, 8 - static_cast<int>((n - 1) % 8), on);
}

int32_t ReadBigEndianInt(const void* buffer, uint16_t offset) {
    const uint8_t* p = Bytes(buffer) + offset;
    // Each byte is widened to unsigned first, so the shift by 24 cannot overflow a signed int.
    return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                (uint32_t(p[2]) << 8) | uint32_t(p[3]));
}

int32_t ReadInt(const void* buffer, uint16_t offset) {
    const uint8_t* p = Bytes(buffer) + offset;
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) |
                                (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

int32_t ReadIntSwapped(const void* buffer, bool bigEndian) {
    return bigEndian ? ReadBigEndianInt(buffer, 0) : ReadInt(buffer, 0);
}

// The stored values are little-endian (the files' order); "swap" reads them
// most significant byte first.
double ReadDoubleSwapped(const void* buffer, bool swap) {
    uint8_t b[8];
    std::memcpy(b, buffer, 8);
    if (swap)
        for (int i = 0; i < 4; ++i) std::swap(b[i], b[7 - i]);
    uint64_t bits = 0;
    // Going down from b[7] makes b[0] the least significant byte, whatever the host's own order.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | b[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

double ReadSingleSwapped(const void* buffer, bool swap) {
    uint8_t b[4];
    std::memcpy(b, buffer, 4);
    if (swap) {
        std::swap(b[0], b[3]);
        std::swap(b[1], b[2]);
    }
    const uint32_t bits = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) |
                          (uint32_t(b[3]) << 24);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

double NormalizeRadians(double angle) {
    if (angle >= 0.0 && angle < kTwoPi) return angle;
    double a = std::fmod(angle, kTwoPi);
    // fmod keeps the sign of the angle, so -pi/2 arrives negative and becomes 3pi/2 here. A tiny
    // negative remainder can round to exactly 2pi in this sum, which the next line brings back to
    // 0.
    if (a < 0.0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a + 0.0; // no negative zero
}

double NormalizeDegrees(double angle) {
    // For -90 the quotient floors to -1, so 360 is added and the result is 270.
    double a = angle - std::floor(angle / 360.0) * 360.0;
    if (a < 0.0) a += 360.0;
    return a + 0.0;
}

double SafeArcTan2(double dx, double dy) {
    // A nearly vertical vector gets a fixed angle, 3pi/2 when dy is 0 too. Other results lie in
    // atan2's range of -pi to pi.
    if (std::fabs(dx) <= 1e-7) return dy > 0.0 ? std::numbers::pi / 2.0 : 3.0 * std::numbers::pi / 2.0;
    return std::atan2(dy, dx);
}

double VectorAngle(double dx, double dy) { return NormalizeRadians(SafeArcTan2(dx, dy)); }

double BilinearInterpolate(int32_t c1, int32_t c2, int32_t c3, int32_t c4, double fracX, double fracY) {
    // The negated test also sends a NaN fraction to c1.
    if (!(fracX >= 0.0 && fracX <= 1.0 && fracY >= 0.0 && fracY <= 1.0)) return c1;
    return c1 * (1.0 - fracX) * (1.0 - fracY) + c2 * fracX * (1.0 - fracY) + c3 * fracX * fracY +
           c4 * (1.0 - fracX) * fracY;
}
