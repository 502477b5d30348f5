#pragma once
// The colour model: red-green-blue bytes and hue, lightness, saturation on a
// 0..240 scale; lighter and darker colours, readable text colours, blends
// and greys. Colours are 0x00BBGGRR.
#include <cstdint>

#include "platform/core/Types.h"

void ColorToRGBBytes(TColor color, uint8_t& red, uint8_t& green, uint8_t& blue);
// Greys come back with saturation 0 and hue 255.
void RGBToHLS(uint8_t red, uint8_t green, uint8_t blue, double& hue, double& lightness, double& saturation);
void HLSToRGB(int hue, int lightness, int saturation, uint8_t& red, uint8_t& green, uint8_t& blue);
double ColorLightness(TColor color);
// Method 1 mean, 2 and 3 weighted sums, anything else (77R + 151G + 28B) / 256.
TColor ColorToGray(TColor color, int method);
TColor ColorAddLightness(TColor color, int amount);
TColor ColorScaleLightness(TColor color, double factor);
TColor ColorShiftContrast(TColor color, double fraction);
TColor ContrastTextColor(TColor color, uint8_t threshold);
TColor BlendColors(TColor a, TColor b, double fraction);
