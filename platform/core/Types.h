#pragma once
// The platform's small value types shared by every layer: integer points and
// rectangles (pixel rectangles have y down, Top <= Bottom) and the 32-bit
// colour value with red in the lowest byte (0x00BBGGRR).
#include <cmath>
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

inline constexpr TPoint MakePoint(int32_t x, int32_t y) { return TPoint{x, y}; }
inline constexpr TRect MakeRect(int32_t l, int32_t t, int32_t r, int32_t b) { return TRect{l, t, r, b}; }

// Colours: 0x00BBGGRR. Signed as on the old platform, so that -1 can mean
// "no colour" where a reader fails.
using TColor = int32_t;

// Rounds to the nearest whole number, halves to even (the default rounding
// mode), as pixel positions and sizes are rounded everywhere.
inline int32_t RoundToNearest(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

inline constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}
inline constexpr uint8_t ColorRed(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
inline constexpr uint8_t ColorGreen(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
inline constexpr uint8_t ColorBlue(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
