#pragma once
// Builds tide table blocks ("YTI") for tests: years with a few day slots
// filled, the rest of the slots empty (time 255, height 255).
#include <cstdint>
#include <vector>

namespace testsupport {

struct TideSlot {
    int Month, Day;
    uint8_t Bytes[8]; // low 1, low 2, high 1, high 2: time and height each
};

inline std::vector<uint8_t> BuildTideBlock(const std::vector<int>& years, const std::vector<TideSlot>& daySlots = {})
{
    std::vector<uint8_t> b(6 + years.size() * 2984, 255);
    b[0] = b[1] = b[2] = b[3] = 0;
    b[4] = static_cast<uint8_t>(years.size() & 0xFF);
    b[5] = static_cast<uint8_t>(years.size() >> 8);
    for (size_t y = 0; y < years.size(); ++y) {
        uint8_t* r = b.data() + 6 + y * 2984;
        r[0] = static_cast<uint8_t>(years[y] & 0xFF);
        r[1] = static_cast<uint8_t>((years[y] >> 8) & 0xFF);
        for (int k = 2; k < 8; ++k) r[k] = 0;
        for (const TideSlot& s : daySlots)
            for (int k = 0; k < 8; ++k) r[248 * (s.Month - 1) + 8 * s.Day + k] = s.Bytes[k];
    }
    return b;
}

} // namespace testsupport
