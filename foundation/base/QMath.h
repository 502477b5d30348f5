#pragma once
// Numbers, bits and byte order: small stateless helpers that the readers,
// painters and geometry rest on.
#include <cstddef>
#include <cstdint>

// Reals to integers: to the nearest integer, halves to the even one
// (2.5 -> 2, 3.5 -> 4). Values beyond the integer range saturate; NaN gives 0.
int32_t RoundNearest(double x);
int64_t RoundNearest64(double x);
// Integer halving drops the remainder toward zero (-5 -> -2).
constexpr int32_t HalfOf(int32_t n) { return n / 2; }

void* OffsetPointer(void* p, std::ptrdiff_t offset);
const void* OffsetPointer(const void* p, std::ptrdiff_t offset);
void SwapInt(int32_t& a, int32_t& b);
constexpr bool IntToBool(int32_t v) { return v != 0; }
constexpr bool ByteToBool(uint8_t v) { return v != 0; }

// Raised to Min, then lowered to Max: when the bounds cross, Max wins.
int32_t ClampInt(int32_t value, int32_t min, int32_t max);
double ClampDouble(double value, double min, double max);
inline double ClampFloat(double value, double min, double max) { return ClampDouble(value, min, max); }

// Bits are numbered from 1. Bit numbers out of range read as clear and
// leave the value unchanged.
bool IsByteBitSet(uint8_t value, int n);
uint8_t SetByteBit(uint8_t value, int n, bool on);
bool IsWordBitSet(uint16_t value, int n);
uint16_t SetWordBit(uint16_t value, int n, bool on);
// Buffer bits run most significant bit first within each byte: bit 1 is the
// top bit of byte 0, bit 9 the top bit of byte 1.
bool GetBufferBit(const void* buffer, int64_t n);
void SetBufferBit(void* buffer, int64_t n, bool on);

// Byte order.
int32_t ReadBigEndianInt(const void* buffer, uint16_t offset);
int32_t ReadInt(const void* buffer, uint16_t offset);
int32_t ReadIntSwapped(const void* buffer, bool bigEndian);
double ReadDoubleSwapped(const void* buffer, bool swap);
double ReadSingleSwapped(const void* buffer, bool swap);

// Angles (radians unless the name says degrees; counter-clockwise from +x, y up).
double NormalizeRadians(double angle);   // into [0, 2pi)
double NormalizeDegrees(double angle);   // into [0, 360)
double SafeArcTan2(double dx, double dy);
double VectorAngle(double dx, double dy); // in [0, 2pi)

// Corner values at (0,0), (1,0), (1,1), (0,1); fractions outside 0..1 give C1.
double BilinearInterpolate(int32_t c1, int32_t c2, int32_t c3, int32_t c4, double fracX, double fracY);
