/*
 * Exercises a growable bit list: writing past the end enlarges it, reading outside it gives false,
 * and SetAll works on whole bytes.
 */
#include "foundation/base/QSBoolList.h"

#include <gtest/gtest.h>

TEST(QSBoolList, GrowsByItsStepAndReadsClearBeyondAndInGrownBytes)
{
    TQSBoolList list;
    EXPECT_FALSE(list.GetBit(0));
    EXPECT_FALSE(list.GetBit(-1));
    list.SetBit(-5, true);
    EXPECT_EQ(list.ByteCount(), 0);
    list.SetBit(9999, true);
    // Bit 9999 needs 1250 bytes; growth leaves spare room, and 1751 bytes hold bits 0 to 14007.
    EXPECT_EQ(list.ByteCount(), 1751);
    EXPECT_TRUE(list.GetBit(9999));
    EXPECT_FALSE(list.GetBit(14008)) << "beyond the capacity";
    // Every other bit of the grown buffer is clear.
    for (int64_t n = 0; n < list.Capacity(); ++n) {
        if (n != 9999) {
            ASSERT_FALSE(list.GetBit(n)) << n;
        }
    }
    list.SetBit(9999, false);
    EXPECT_FALSE(list.GetBit(9999));
}

TEST(QSBoolList, BitsRunFromTheTopBitOfTheFirstByte)
{
    TQSBoolList list;
    list.SetBit(0, true);
    list.SetBit(9, true);
    // Bit 9 is the second bit from the top of byte 1, hence 0x40.
    EXPECT_EQ(list.Bits[0], 0x80);
    EXPECT_EQ(list.Bits[1], 0x40);
}

TEST(QSBoolList, SetAllFillsWholeBytesUpToTheCount)
{
    TQSBoolList list;
    list.SetAll(true, 10); // empty: nothing
    EXPECT_EQ(list.ByteCount(), 0);
    list.SetBit(100, false);
    // Ten bits round up to two bytes, so bits 10 to 15 are set too.
    list.SetAll(true, 10);
    for (int n = 0; n < 16; ++n) EXPECT_TRUE(list.GetBit(n)) << n;
    EXPECT_FALSE(list.GetBit(16));
    // A count of 0 or -1 covers the whole list.
    list.SetAll(true, 0);
    EXPECT_TRUE(list.GetBit(list.Capacity() - 1));
    list.SetAll(false, -1);
    EXPECT_FALSE(list.GetBit(3));
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
}
