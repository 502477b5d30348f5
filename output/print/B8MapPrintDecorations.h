#pragma once
// The coordinate grid of a printed map: grid lines over the map with their
// labels along the top and left edges, translucent bands along the edges that
// carry the labels, and a footer line with the map's corner coordinates and
// its print scale. The grid follows the map's coordinate-transform record: a
// graticule of latitude and longitude in mode 1 (through its conversion
// hooks), a grid in the converted coordinates in mode 2, else a grid in native
// coordinates (decimetres).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
}
struct TQMOMapTransform;
struct TB8ProjectionInfo;

// Graticule spacing kinds: one degree, five minutes, thirty seconds.
enum : int { gsOneDegree = 1, gsFiveMinutes = 2, gsThirtySeconds = 3 };

struct TGridDecorations {
    TRect PixelRect{};            // the map's pixels in the bitmap
    bool Bands = true;
    double MinSpacing = 1000;     // native units
    int MaxLines = 30;
    int Steps = 10;
    bool Labels = true;
    TColor Color = 0x808080;
    const TQMOMapTransform* Transform = nullptr;
    double MapScale = 0;          // pixels per native unit
    TRect WorldRect{};            // y up
    int32_t PrintScale = 0;       // for the footer
    int RenderDpi = 96;           // the bitmap's font resolution
    int ScreenDpi = 96;           // 0 reads as 96
    // A Web map printed with NZTM or NZMG numbers chosen: that system's
    // grid, bent as the Web map bends it (WorldRect in the Web map's
    // numbers); the transform's mode is then not read.
    const TB8ProjectionInfo* CurvedGridSystem = nullptr;
};

// What was written, for those who check it.
struct TGridLabel {
    std::string Text;
    int X, Y;
    bool Bold;
    bool Vertical;
};

// A native spacing (mode 0 and 2) or a spacing kind (mode 1); 0 when nothing
// can be drawn.
double ChooseGridSpacing(const TRect& worldRect, const TQMOMapTransform& transform, int steps, double minSpacing,
                         int maxLines);
// Native and mode 2: "5700x1000" first, then the line number's last two
// digits. Mode 1: the full angle "172 30 00" first, then only the part that
// changes with the spacing.
std::string FormatGridLabel(bool abbreviated, double spacing, double value);
// A whole degree is written as its degrees and a whole minute of a
// thirty-second graticule as its minutes, never as 0' or 0".
std::string FormatGraticuleLabel(bool abbreviated, int kind, double degrees);
// Whole degrees, two-digit minutes and seconds: "41 17 05".
std::string FormatAngleDMS(double degrees);
std::string FormatGridFooter(const TRect& worldRect, int32_t printScale);

// Draws everything into the bitmap; answers the labels written (footer last).
std::vector<TGridLabel> DrawMapDecorations(platform::TBitmap32& bitmap, const TGridDecorations& grid);
