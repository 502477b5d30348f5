#pragma once
// Road labels: a road's name written along its pixel polyline one character
// at a time, each turned to follow the line, centred on the line's middle,
// compressed (down to 60 %) when the line is short, and placed on the
// reversed line when it would read upside down. A short road number in
// parentheses at the end of the name ("STATE HIGHWAY 1 (1)") becomes a
// shield symbol with the number on it.
//
// Two entry points: through a drawing context (its text brush and font) and
// through a canvas (its font). Both place the characters by the font's
// per-character advances with kerning; they differ in how the shield number
// is written.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
class TCanvas;
class TQCGDIPContext;
class TGDIPBrush;
class TGDIPFont;
class TGDIPGraphics;
} // namespace platform

// The road-label helpers keep to their own namespace: the base library has a
// PolylineLength of its own (native units in, metres out).
namespace QPaintUtils {

struct TQPointD {
    double X = 0;
    double Y = 0;
};

// The sum of the segment lengths (with the closing one when closed).
double PolylineLength(const TPoint* points, int32_t count, bool closed);

// The point at that distance along the polyline, with the 1-based number of
// the segment it falls on: the first point and 1 at distance 0 (or for a
// single point); the segment's end vertex when the distance lands on it
// exactly, with -1 when that vertex is the last; the last point and -1
// beyond the end.
TQPointD PointAtDistance(const TPoint* points, int32_t count, double distance, int32_t& index);

// The shield text of an upper-cased name: what stands between the last "("
// before a final ")" and that ")", when it has 1 to 3 characters; else empty.
// Start receives the position of that "(".
std::string RoadShieldText(const std::string& upperName, size_t& start);

// Writes the label through the context's graphics (bound by the caller to
// the canvas's bitmap); brush and font default to the context's text brush
// and font. True when anything was written.
bool DrawRoadLabelGDIPlus(platform::TQCGDIPContext& context, platform::TCanvas& canvas, const TRect& clip,
                          const platform::TGDIPBrush* brush, const platform::TGDIPFont* font, const std::string& text,
                          int32_t count, const TPoint* points);
// The same with the canvas's font.
bool DrawRoadLabel(platform::TCanvas& canvas, const TRect& clip, const TPoint* points, const std::string& text,
                   int32_t count);

// The shield centred on the point, with its text.
void DrawShieldGDIPlus(platform::TCanvas& canvas, platform::TGDIPGraphics& graphics, const std::string& text,
                       const platform::TGDIPFont& font, TQPointD point);
void DrawShield(platform::TCanvas& canvas, const std::string& text, TQPointD point);

// The shield's symbol and mask (25 x 25).
const platform::TBitmap32& RoadShieldSymbol();
const platform::TBitmap32& RoadShieldMask();

} // namespace QPaintUtils
