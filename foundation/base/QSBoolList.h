#pragma once
// A growable bit set, used as a per-object selection of a map-data block.
// Bit n (0-based) is buffer bit n + 1, counted from the most significant
// bit of the first byte. Bytes added by growing read as clear.
#include <cstdint>
#include <vector>

class TQSBoolList {
public:
    int64_t Capacity() const { return static_cast<int64_t>(Bits.size()) * 8; }
    int32_t ByteCount() const { return static_cast<int32_t>(Bits.size()); }
    // Grows to (N + GrowBy) div 8 + 1 bytes when fewer than N bits fit.
    void EnsureCapacity(int64_t n);
    // Ignored for N < 0.
    void SetBit(int64_t n, bool value);
    // False beyond the capacity.
    bool GetBit(int64_t n) const;
    // Fills min(ByteCount, Count div 8 + 1) bytes (all with Count <= 0);
    // nothing when empty.
    void SetAll(bool value, int64_t count);
    void Clear() { std::vector<uint8_t>().swap(Bits); }

    int32_t GrowBy = 4000;
    std::vector<uint8_t> Bits;
};
