/*
 * Fixes the numeric conventions of the small maths helpers: rounding, clamping, bit numbering,
 * byte order, angle ranges and interpolation weights. Each test feeds literal values straight to
 * the functions, and the byte buffers are written out by hand so that the expected order can be
 * read from the source.
 */
#include "foundation/base/QMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include <gtest/gtest.h>

namespace {
constexpr double kPi = std::numbers::pi;
}

TEST(QMathRounding, NearestIsHalfToEvenAndHalvingTruncates) {
    struct Case { double x; int32_t want; };
    // Values beyond the int32_t range saturate at its limits and NaN becomes 0, because converting
    // them directly is undefined in C++.
    for (const Case& c : {Case{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.49999, 0}, {-0.6, -1},
                          {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}})
        EXPECT_EQ(RoundNearest(c.x), c.want) << c.x;
    // Halving goes towards zero; an arithmetic shift would give -3.
    EXPECT_EQ(HalfOf(-5), -2);
    EXPECT_EQ(HalfOf(5), 2);
}

TEST(QMathClamp, MaxWinsWhenBoundsCross) {
    // The bounds are crossed, minimum 10 and maximum 3, and the maximum prevails.
    EXPECT_EQ(ClampInt(5, 10, 3), 3);
    EXPECT_EQ(ClampInt(-4, 0, 9), 0);
    EXPECT_EQ(ClampInt(12, 0, 9), 9);
    EXPECT_DOUBLE_EQ(ClampDouble(5.0, 10.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(ClampFloat(0.5, 0.0, 1.0), 0.5);
}

TEST(QMathBits, ByteAndWordBitsAreOneBased) {
    EXPECT_TRUE(IsByteBitSet(0x01, 1));
    EXPECT_TRUE(IsByteBitSet(0x80, 8));
    EXPECT_FALSE(IsByteBitSet(0x80, 7));
    EXPECT_FALSE(IsByteBitSet(0xFF, 9)); // out of range reads as clear
    EXPECT_EQ(SetByteBit(0x00, 3, true), 0x04);
    EXPECT_EQ(SetByteBit(0xFF, 8, false), 0x7F);
    EXPECT_EQ(SetWordBit(0xFFFF, 3, false), 0xFFFB);
    EXPECT_EQ(SetWordBit(0, 12, true), 0x0800);
    EXPECT_TRUE(IsWordBitSet(0x8000, 16));
    // There is no bit 0, so the value comes back unchanged.
    EXPECT_EQ(SetWordBit(0x1234, 0, true), 0x1234);
}

TEST(QMathBits, BufferBitsRunMostSignificantFirst) {
    uint8_t buf[3] = {0x80, 0x80, 0x01};
    // Bit 1 is the top bit of the first byte, the reverse of the numbering inside single bytes and
    // words above; bit 24 is the lowest bit of the third byte.
    EXPECT_TRUE(GetBufferBit(buf, 1));
    EXPECT_FALSE(GetBufferBit(buf, 2));
    EXPECT_TRUE(GetBufferBit(buf, 9));
    EXPECT_TRUE(GetBufferBit(buf, 24));
    SetBufferBit(buf, 1, false);
    SetBufferBit(buf, 16, true);
    EXPECT_EQ(buf[0], 0x00);
    EXPECT_EQ(buf[1], 0x81);
    EXPECT_FALSE(GetBufferBit(buf, 0));
}

TEST(QMathByteOrder, ReadsBothOrders) {
    const uint8_t buf[] = {0xAA, 0x01, 0x02, 0x03, 0x84};
    // Offset 1 skips the 0xAA. The last byte has its top bit set, so the little-endian reading is
    // negative.
    EXPECT_EQ(ReadInt(buf, 1), int32_t(0x84030201u));
    EXPECT_EQ(ReadBigEndianInt(buf, 1), 0x01020384);
    EXPECT_EQ(ReadIntSwapped(buf + 1, true), 0x01020384);
    EXPECT_EQ(ReadIntSwapped(buf + 1, false), int32_t(0x84030201u));

    // 1.5 as a little-endian double and single, and their reversed forms.
    uint8_t d[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    EXPECT_DOUBLE_EQ(ReadDoubleSwapped(d, false), 1.5);
    uint8_t dr[8];
    for (int i = 0; i < 8; ++i) dr[i] = d[7 - i];
    EXPECT_DOUBLE_EQ(ReadDoubleSwapped(dr, true), 1.5);
    uint8_t s[4] = {0, 0, 0xC0, 0x3F};
    EXPECT_DOUBLE_EQ(ReadSingleSwapped(s, false), 1.5);
    uint8_t sr[4] = {0x3F, 0xC0, 0, 0};
    EXPECT_DOUBLE_EQ(ReadSingleSwapped(sr, true), 1.5);
}

TEST(QMathAngles, NormalisationAndArcTangent) {
    EXPECT_NEAR(NormalizeRadians(-3 * kPi), kPi, 1e-12);
    EXPECT_EQ(NormalizeRadians(-2 * kPi), 0.0);
    // Negative zero compares equal to 0.0, so its sign needs a check of its own.
    EXPECT_FALSE(std::signbit(NormalizeRadians(-2 * kPi)));
    EXPECT_NEAR(NormalizeRadians(5 * kPi), kPi, 1e-12);
    EXPECT_EQ(NormalizeRadians(1.0), 1.0);
    EXPECT_DOUBLE_EQ(NormalizeDegrees(-90), 270);
    EXPECT_DOUBLE_EQ(NormalizeDegrees(720), 0);
    EXPECT_DOUBLE_EQ(NormalizeDegrees(-720.5), 359.5);
    // X comes first, unlike std::atan2. With X at 0 the result is a quarter turn for positive Y
    // and three quarters otherwise, including Y = 0.
    EXPECT_DOUBLE_EQ(SafeArcTan2(0, 5), kPi / 2);
    EXPECT_DOUBLE_EQ(SafeArcTan2(0, -5), 3 * kPi / 2);
    EXPECT_DOUBLE_EQ(SafeArcTan2(0, 0), 3 * kPi / 2);
    EXPECT_DOUBLE_EQ(SafeArcTan2(-1, -1e-9), std::atan2(-1e-9, -1.0));
    EXPECT_DOUBLE_EQ(VectorAngle(-1, 0), kPi);
    EXPECT_DOUBLE_EQ(VectorAngle(1, -1), 7 * kPi / 4);
}

TEST(QMathInterpolate, CornersAndOutOfRange) {
    // The four values run round the cell: (0, 0), (1, 0), (1, 1), (0, 1).
    EXPECT_DOUBLE_EQ(BilinearInterpolate(10, 20, 30, 40, 0, 0), 10);
    EXPECT_DOUBLE_EQ(BilinearInterpolate(10, 20, 30, 40, 1, 0), 20);
    EXPECT_DOUBLE_EQ(BilinearInterpolate(10, 20, 30, 40, 1, 1), 30);
    EXPECT_DOUBLE_EQ(BilinearInterpolate(10, 20, 30, 40, 0, 1), 40);
    EXPECT_DOUBLE_EQ(BilinearInterpolate(10, 20, 30, 40, 0.5, 0.5), 25);
    // A weight outside 0 to 1 returns the first value instead of extrapolating.
    EXPECT_DOUBLE_EQ(BilinearInterpolate(10, 20, 30, 40, 1.5, 0.5), 10);
}
