#pragma once
// Items sorted by a 64-bit key, stably, eleven bits a pass from the lowest:
// a pass whose digit is the same for every item is passed over, so that a
// key of a few fields each much narrower than its room (a cell's sheet,
// column and row) costs a pass for each digit its items tell apart. Millions
// of them sort in a few sweeps of memory where a comparison sort takes
// twenty.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::sheet::formula {

template <class T, class KeyOf> void RadixSort(std::vector<T>& items, KeyOf&& keyOf) {
    constexpr unsigned kDigit = 11;
    constexpr uint64_t kMask = (uint64_t(1) << kDigit) - 1;
    if (items.size() < 2) return;
    uint64_t differ = 0;
    const uint64_t first = keyOf(items[0]);
    for (const T& x : items) differ |= keyOf(x) ^ first;
    std::vector<T> other(items.size());
    std::vector<size_t> count(size_t(1) << kDigit);
    for (unsigned shift = 0; shift < 64; shift += kDigit) {
        if (((differ >> shift) & kMask) == 0) continue;
        std::fill(count.begin(), count.end(), 0);
        for (const T& x : items) ++count[(keyOf(x) >> shift) & kMask];
        size_t at = 0;
        for (size_t& c : count) at += std::exchange(c, at);
        for (T& x : items) other[count[(keyOf(x) >> shift) & kMask]++] = std::move(x);
        items.swap(other);
    }
}

} // namespace platform::sheet::formula
