#pragma once
// Text output helpers on a canvas: aligned and centred text in a
// rectangle, angled text and text along a segment. Rectangles are pixel
// rectangles (y down); x div 2 halves toward zero.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class TCanvas;
}

// The canvas font keeps its name and takes size, colour and style; clear
// brush; the text written clipped to Rect at (Rect.Left + X, Rect.Top + Y).
void DrawTextAt(platform::TCanvas& canvas, const TRect& rect, int32_t x, int32_t y, const std::string& text,
                TColor color, int32_t size, bool bold, bool italic);
// Alignment 0 left (at Indent), 1 right (Indent inside the right edge),
// other centred; vertically centred by the height of "0". Answers the x
// offset used.
int32_t DrawAlignedText(platform::TCanvas& canvas, const TRect& rect, const std::string& text, int32_t alignment,
                        TColor color, int32_t size, int32_t indent, const std::string& fontName, bool bold,
                        bool italic);
TPoint CenterTextPos(platform::TCanvas& canvas, const TRect& rect, const std::string& text, int32_t dx, int32_t dy);
void DrawCenteredText(platform::TCanvas& canvas, const TRect& rect, const std::string& text, int32_t dx, int32_t dy);
// Angle in degrees, counter-clockwise; 0 writes plainly without making a font.
void TextOutAngled(platform::TCanvas& canvas, int32_t x, int32_t y, const std::string& text, int32_t angle);
// The text centred on the middle of P1-P2 and turned to its direction
// (with Upright never upside down). Width <= 0 measures the text. Placement
// 1 keeps it on the line; 0 and 2 move it by half the text height plus 2
// pixels, 0 to one side, 2 to the other (for a horizontal text along it).
void DrawTextAlongSegment(platform::TCanvas& canvas, TPoint p1, TPoint p2, int32_t placement, bool upright,
                          int32_t width, const std::string& text);

// Format bits of DrawWideText.
enum : uint32_t {
    dtCenter = 0x1,
    dtRight = 0x2,
    dtVCenter = 0x4,
    dtBottom = 0x8,
    dtModifyString = 0x10000,
};
// The first Length characters (all for a negative Length) written in Rect
// by the format's alignment, clipped to Rect; the text is never changed.
void DrawWideText(platform::TCanvas& canvas, const std::string& text, int32_t length, uint32_t format,
                  const TRect& rect);
