#pragma once
// Drawing helpers of the user interface and the map furniture over TCanvas:
// pens, brushes and fonts in one call, small shapes, bevelled frames, slider
// thumbs, radio buttons and check boxes. Rectangles have y down.
#include <string>

#include "platform/core/Types.h"
#include "platform/gfx/Canvas.h"

namespace platform {

// The pen's style is set to solid first, then mode, colour and width, then the style asked for.
void SetupCanvasPen(TCanvas& canvas, TColor color, int width, TPenStyle style, TPenMode mode);
void SetupCanvasBrush(TCanvas& canvas, TColor color, TBrushStyle style);
// The name only when not empty.
void SetupFont(TFont& font, const std::string& name, int size, TColor color, bool bold, bool italic);
void SetupCanvasFont(TCanvas& canvas, const std::string& name, int size, TColor color, bool bold, bool italic);

void DrawPixel(TCanvas& canvas, TPoint p);
void DrawLine(TCanvas& canvas, TPoint p1, TPoint p2);
void DrawStyledLine(TCanvas& canvas, TColor color, TPenStyle style, TPoint p1, TPoint p2, int width, TPenMode mode);
void FillRectColor(TCanvas& canvas, const TRect& r, TColor color);
void DrawRectOutline(TCanvas& canvas, const TRect& r, TColor color, TPenStyle style, int width);
void DrawFilledRect(TCanvas& canvas, const TRect& r, TColor penColor, TPenStyle penStyle, int penWidth,
                    TBrushStyle brushStyle, TColor brushColor);
// Dotted in the "not" mode: drawing it twice restores the picture.
void DrawInvertedDotRect(TCanvas& canvas, TColor color, const TRect& r);
void DrawDotRect(TCanvas& canvas, TColor color, const TRect& r);
// Kind 2 and 3 run top to bottom, other kinds left to right; kinds 1 and 2
// start with colour 2.
void DrawGradientRect(int kind, TCanvas& canvas, const TRect& r, TColor color1, TColor color2);

// Shapes with an optional one-pixel outline.
void DrawEllipseShape(TCanvas& canvas, const TRect& r, TColor fillColor, bool outline, TBrushStyle brushStyle,
                      TColor outlineColor);
void DrawTriangleShape(TCanvas& canvas, const TRect& r, TColor fillColor, bool outline, TBrushStyle brushStyle,
                       TColor outlineColor);
void DrawDiamondShape(TCanvas& canvas, const TRect& r, TColor fillColor, bool outline, TBrushStyle brushStyle,
                      TColor outlineColor);

// Directions: 0 left, 1 right, 2 up, 3 down, 4 none.
void DrawArrowTriangle(TCanvas& canvas, const TRect& r, int direction, bool filled, TColor fillColor,
                       TColor penColor);
void DrawCenteredArrow(TCanvas& canvas, const TRect& r, int direction, bool filled, TColor color, int margin,
                       int maximum);

void DrawBevelFrame(TCanvas& canvas, const TRect& r, bool raised, bool doubleEdge);
// With blend the inside is painted in the merge-pen mode over what is there.
void DrawBevelRect(TCanvas& canvas, const TRect& r, TColor color, bool raised, bool blend, bool doubleEdge,
                   TBrushStyle brushStyle);
void DrawFilledBevelRect(TCanvas& canvas, const TRect& r, TColor color, bool raised, bool doubleEdge);
void DrawSliderThumb(TCanvas& canvas, const TRect& r, TColor color, bool pointingDown);
void DrawRadioButton(TCanvas& canvas, const TRect& r, bool selected, TColor color);
void DrawCheckBox(TCanvas& canvas, const TRect& r, bool selected, bool tickStyle, TColor markColor,
                  TColor fillColor);

} // namespace platform
