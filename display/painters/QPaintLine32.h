#pragma once
// The line painter: a polyline or a polygon's outline with a colour, a
// real-valued width, a pen style, an opacity and an anti-alias switch, drawn
// on a 32-bit bitmap through the cheapest back end that renders the
// settings exactly:
//   - nothing for the clear style (5), a width <= 0 or opacity 0;
//   - the canvas pen when opaque and not anti-aliased and (width 1 or solid);
//   - the path pen (real width, alpha, dashes, round caps and joins) for any
//     other style or width;
//   - else (solid, width 1, anti-aliased or translucent) the bitmap's
//     one-pixel lines: anti-aliased, blended or plain.
// A closed figure is closed on every back end, and Polyline answers true
// whenever one of them drew.
#include <cstdint>
#include <vector>

#include "platform/core/Types.h"
#include "platform/gfx/PathLines32.h"

namespace platform {
class TBitmap32;
}

enum class TQLinePath : uint8_t { None, Canvas, PathPen, Pixel };

class TQPaintLine32 {
public:
    TQPaintLine32();

    // System colours are allowed; the bytes are kept resolved.
    void SetColor(TColor color);
    TColor GetColor() const { return Color; }
    void ResetPatternPhase() { PatternPhase = 0; }

    // Count pixel points; Closed joins the last point back to the first.
    bool Polyline(const TPoint* points, int32_t count, bool closed, platform::TBitmap32& bitmap);

    // The back end the last Polyline call chose.
    TQLinePath LastPath() const { return lastPath_; }

    double Width = 2.0;
    uint8_t Style = 0;      // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot, 5 clear
    double Opacity = 1.0;   // 0 .. 1
    double PatternPhase = 0;
    uint8_t EndsFlag = 0;   // carried for the callers
    uint8_t BlendMode = 4;  // carried for the callers
    bool AntiAlias = false;

private:
    TColor Color = 255;
    uint8_t R = 255, G = 0, B = 0;
    std::vector<platform::TPointF> buffer_;
    TQLinePath lastPath_ = TQLinePath::None;

    uint8_t Alpha() const;
};
