#pragma once
// Writes along every leg of a polyline on the map its length (grid or
// rhumb-line) and its bearing (from grid north or magnetic north). The ruler
// and the edited line use it. Magnetic bearings need the declination
// calculator's model file, looked for once per run.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

struct TQMOPaintStruc;
class TQPaintText32;

// One label written by the last call, for callers that hit-test or check.
struct TB8LegLabel {
    std::string Text;
    TPoint Anchor{};  // handed to the text painter
    int32_t Angle = 0; // whole degrees, counter-clockwise
    TRect Rect{};      // what the text painter reported
    TRect Bounds{};    // the pixels the text covers, turned with it
};

class TB8ControlerRenderRouteBearing {
public:
    static constexpr int32_t kMargin = 5;
    static constexpr int32_t kMinLegPixels = 25;
    static constexpr int32_t kTextSize = 10;

    // 0 the instance or none, 1 created on first use, 2 forget (the caller
    // frees); others raise "Illegal request %d in AccessInstance".
    static TB8ControlerRenderRouteBearing* AccessInstance(int request);
    static TB8ControlerRenderRouteBearing* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TB8ControlerRenderRouteBearing();
    ~TB8ControlerRenderRouteBearing();

    // Points native decimetres of the context's projection (NZTM unless it
    // names Web Mercator). Bearing mode 0 none, 1 grid, 2 magnetic; distance
    // mode 0 none, 1 grid length (in Web Mercator the ground's, along the
    // geodesic), 2 rhumb line.
    void DrawLegLabels(TQMOPaintStruc& ps, TColor color, bool anyEndInside, uint8_t bearingMode, uint8_t distanceMode,
                       int32_t count, const TPoint* points);
    // Lays the labels out as DrawLegLabels would, into GetLastLabels, drawing
    // nothing: for a caller that keeps its own texts clear of them.
    void PlanLegLabels(TQMOPaintStruc& ps, bool anyEndInside, uint8_t bearingMode, uint8_t distanceMode, int32_t count,
                       const TPoint* points);
    // The text of a leg from s to e (its whole length, not the visible part),
    // points of the projection given (2 NZTM, 5 Web Mercator).
    std::string LegText(TPoint s, TPoint e, uint8_t bearingMode, uint8_t distanceMode, uint8_t projection = 2);

    // The year declinations are computed for; 0, the default, is now.
    std::function<double()> YearClock = [] { return 0.0; };
    bool GetCoefficientsTried() const { return CoefficientsTried; }
    const std::vector<TB8LegLabel>& GetLastLabels() const { return LastLabels; }

private:
    void LayOutLegLabels(TQMOPaintStruc& ps, TColor color, bool anyEndInside, uint8_t bearingMode,
                         uint8_t distanceMode, int32_t count, const TPoint* points, bool draw);
    void LabelLeg(TQMOPaintStruc& ps, TPoint s, TPoint e, uint8_t bearingMode, uint8_t distanceMode, bool draw);

    bool CoefficientsTried = false;
    std::unique_ptr<TQPaintText32> TextPainter;
    std::vector<TB8LegLabel> LastLabels;
};
