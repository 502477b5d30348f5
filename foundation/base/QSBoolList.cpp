/*
 * Keeps the bits packed in a byte vector that SetBit extends when needed and GetBit never does.
 */
#include "foundation/base/QSBoolList.h"

#include <algorithm>

#include "foundation/base/QMath.h"

void TQSBoolList::EnsureCapacity(int64_t n)
{
    if (Capacity() >= n)
        return;
    // New bytes are zeroed: a selection must never hold bits nobody set.
    Bits.resize(static_cast<size_t>((n + GrowBy) / 8 + 1), 0);
}

void TQSBoolList::SetBit(int64_t n, bool value)
{
    if (n < 0)
        return;
    // Clearing a bit past the end grows the vector as well.
    EnsureCapacity(n + 1);
    SetBufferBit(Bits.data(), n + 1, value);
}

bool TQSBoolList::GetBit(int64_t n) const
{
    if (n < 0 || n >= Capacity())
        return false;
    return GetBufferBit(Bits.data(), n + 1);
}

void TQSBoolList::SetAll(bool value, int64_t count)
{
    if (Bits.empty())
        return;
    // Whole bytes are filled, so bits past count change too: count 10 fills two bytes, 16 bits.
    const int64_t bytes = count <= 0 ? ByteCount() : std::min<int64_t>(ByteCount(), count / 8 + 1);
    std::fill(Bits.begin(), Bits.begin() + bytes, value ? 255 : 0);
}
