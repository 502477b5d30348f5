#pragma once
// Little-endian numbers read from and written to raw bytes: the byte order of
// every file format the program reads.
#include <cstdint>

namespace platform {

inline uint16_t GetLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t GetLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline int32_t GetLEInt32(const uint8_t* p) { return static_cast<int32_t>(GetLE32(p)); }
inline void PutLEInt32(uint8_t* p, int32_t v) { PutLE32(p, static_cast<uint32_t>(v)); }

} // namespace platform
