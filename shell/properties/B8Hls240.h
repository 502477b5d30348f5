#pragma once
// Hue, lightness and saturation on the 0..240 scale the style pickers use
// (Qt's HSL runs 0..359 and 0..255, so it is not used). Colours are
// 0x00BBGGRR.
#include <cstdint>

namespace b8hls {

constexpr int kHlsMax = 240;

// Hue 0..240 (240 wraps to red), lightness and saturation 0..240;
// out-of-range values are clamped.
uint32_t HlsToRgb(int hue, int lightness, int saturation);
// Hue is 0 for greys.
void RgbToHls(uint32_t color, int& hue, int& lightness, int& saturation);

} // namespace b8hls
