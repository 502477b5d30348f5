#pragma once
// Plain point and rectangle records of the map code: integer points and
// rectangles (native decimetres or pixels) and the double point of the
// coordinate conversions (X longitude or easting, Y latitude or northing).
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
};

// The "no rectangle" and "no point" values shared by every bounds helper.
inline constexpr TRect EmptyRect{-1, -1, -1, -1};
inline constexpr TPoint EmptyPoint{-2147483647, -2147483647};
