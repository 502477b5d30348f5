#pragma once
// The two pieces of map furniture that follow the scale: the scale bar at
// the bottom of the map, and the coordinate grid over it (a straight grid in
// NZTM or NZMG, a graticule of meridians and parallels in latitude and
// longitude). Both draw straight onto the 32-bit bitmap and its canvas.
#include "foundation/base/QMapEnums.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/base/QGeom.h"
#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
}
struct TB8ProjectionInfo;

// The bar's arithmetic: decade D (dm), label step L = D div 10, bar length
// M (dm), its unit and the divisor that turns decimetres into the unit.
struct TB8ScaleBarLayout {
    int64_t Decade = 1;
    int64_t Step = 0;
    int64_t Length = 0;
    std::string Unit;
    double Divisor = 1;
};
// Available length in pixels, scale in pixels per decimetre.
TB8ScaleBarLayout CalcScaleBarLayout(int32_t available, double scale);
// The unit of a bar M decimetres long: "cm" below 10, "m" to 9999, else "km".
void ScaleBarUnit(int64_t length, std::string& unit, double& divisor);

// Draws the bar; barRect receives its box. Labels (when given) receive the
// texts written, left to right.
void DrawScaleBar(platform::TBitmap32& bitmap, const TRect& mapRect, int32_t fontSize, TRect& barRect,
                  int32_t lineWidth, double scale, std::vector<std::string>* labels = nullptr);

using TB8GridLabelCallback =
    std::function<void(TPoint topLeft, int32_t fontHeight, const std::string& text, const std::string& fontName, bool bold)>;
using TB8GridLineCallback = std::function<void(const TPoint* points, int32_t count)>;

// True when the graticule path was taken (a geographic system, a view, and
// a scale below 1.5 pixels per decimetre), drawn or not. The view is in the
// numbers of viewProjection: NZTM, or Web Mercator (whose numbers run on
// east past 180 degrees), where only the graticule is drawn.
bool PaintCoordGrid(platform::TBitmap32& bitmap, const TRect& mapRect, const TRect& viewWorldRect,
                    const TB8GridLabelCallback& onLabel, const TB8GridLineCallback& onLine, TPoint* pointBuffer,
                    int32_t minSpacing, int32_t maxLines, int32_t divisor, bool labels, TColor gridColor,
                    const TB8ProjectionInfo* coordSystem, double scale, uint8_t viewProjection = mpNZTM);

// The graticule's lines in pixels, meridians first, 31 points each; empty
// when a conversion failed where it ends the graticule. Step: seconds of arc.
struct TB8Graticule {
    int32_t StepSeconds = 0;
    int32_t MeridianCount = 0;
    // Degrees: latitudes south without sign, longitudes east.
    double West = 0, East = 0, North = 0, South = 0;
    std::vector<double> Values; // each line's longitude, then latitude
    std::vector<std::vector<TPoint>> Lines;
};
// The step in seconds of arc for a span of degrees across n pixels.
int32_t GraticuleStepSeconds(double degreeSpan, int32_t pixels);
TB8Graticule CalcGraticule(const TRect& mapRect, const TRect& viewWorldRect, const TB8ProjectionInfo& system,
                           double scale, uint8_t viewProjection = mpNZTM);

// The lines of an NZTM or NZMG grid over a Web map view (numbers east of 180
// degrees past the wrap line), in pixels, each a curve of 65 points: lines
// of one easting first, then those of one northing; empty off the New
// Zealand region. The spacing follows the straight grid's rules over the
// grid numbers the view spans.
struct TB8CurvedGrid {
    int64_t Spacing = 0;
    int32_t EastingCount = 0;
    std::vector<double> Values; // each line's easting or northing (decimetres)
    std::vector<std::vector<TQDoublePoint>> Lines;
};
TB8CurvedGrid CalcCurvedGrid(const TRect& mapRect, const TRect& viewWorldRect, const TB8ProjectionInfo& system,
                             double scale, int32_t minSpacing, int32_t maxLines, int32_t divisor);
