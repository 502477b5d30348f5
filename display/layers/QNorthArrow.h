#pragma once
// North arrows for the printed map's furniture: a circle with an inscribed
// triangle pointing up (style 0), or an eight-pointed compass rose (style 3),
// each with an optional "N".
#include "platform/core/Types.h"

namespace platform {
class TCanvas;
}

// Any style but 0 and 3 draws nothing.
void DrawNorthArrow(platform::TCanvas& canvas, const TRect& rect, int style, bool showN);
// Rotation counter-clockwise in degrees; 90 turns north to the west.
void DrawCompassRose(platform::TCanvas& canvas, const TRect& rect, double rotationDegrees, int armHalfWidth,
                     bool showN, int markerSize);
