#pragma once
// Point and rectangle records of the map code. Until the base library's
// geometry header is on the main line these mirror its records exactly
// (same names, fields and empty values), so switching to it is one include.
#include <cstdint>

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

struct TQDoublePoint {
    double X = 0.0;
    double Y = 0.0;
    friend bool operator==(const TQDoublePoint&, const TQDoublePoint&) = default;
};

// The "no rectangle" and "no point" values.
inline constexpr TRect kEmptyRect{-1, -1, -1, -1};
inline constexpr TPoint kEmptyPoint{-2147483647, -2147483647};
