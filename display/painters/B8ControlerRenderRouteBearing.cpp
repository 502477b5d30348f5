#include "display/painters/B8ControlerRenderRouteBearing.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <cstdio>

#include "display/painters/QPaintText32.h"
#include "foundation/base/QAccess.h"
#include "mapdata/coords/B8ControlerMDCalculator.h"
#include "mapdata/coords/B8ControlerUnits.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QGroundDistance.h"
#include "mapdata/coords/QIGRFDeclination.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/Text.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TB8ControlerRenderRouteBearing* gB8ControlerRenderRouteBearing = nullptr;

double Reduce360(double v) {
    v = std::fmod(v, 360.0);
    return v < 0 ? v + 360.0 : v;
}

std::string Fixed2(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

bool InWorld(const TRect& r, TPoint p) { return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Bottom && p.Y <= r.Top; }

} // namespace

TB8ControlerRenderRouteBearing* TB8ControlerRenderRouteBearing::AccessInstance(int request) {
    return AccessInstanceOf(gB8ControlerRenderRouteBearing, request);
}

void TB8ControlerRenderRouteBearing::ReleaseInstance() {
    delete gB8ControlerRenderRouteBearing;
    gB8ControlerRenderRouteBearing = nullptr;
}

TB8ControlerRenderRouteBearing::TB8ControlerRenderRouteBearing() = default;

TB8ControlerRenderRouteBearing::~TB8ControlerRenderRouteBearing() {
    if (gB8ControlerRenderRouteBearing == this) gB8ControlerRenderRouteBearing = nullptr;
}

std::string TB8ControlerRenderRouteBearing::LegText(TPoint s, TPoint e, uint8_t bearingMode, uint8_t distanceMode,
                                                    uint8_t projection) {
    // Web Mercator's metres are no ground metres: there a leg's own length
    // is the geodesic's. Latitude and longitude come from the points' grid.
    const bool mercator = projection == mpEPSG3857;
    auto latLong = [mercator](TPoint p, double& lat, double& lon) {
        return mercator ? NativeToLatLong(mpEPSG3857, p, lat, lon) : NZTMToWGS84(p, lat, lon);
    };
    std::string text;
    double latS = 0, lonS = 0;
    bool haveS = false;
    if (distanceMode == 1) {
        double metres = std::hypot(double(e.X - s.X), double(e.Y - s.Y)) / 10.0;
        if (mercator) {
            double latE, lonE;
            haveS = latLong(s, latS, lonS);
            metres = haveS && latLong(e, latE, lonE) ? GeodesicDistance(latS, lonS, latE, lonE) : 0;
        }
        text = TB8ControlerUnits::Instance()->FormatDistance(metres);
    } else if (distanceMode == 2) {
        double latE, lonE, dist = 0, course = 0;
        haveS = latLong(s, latS, lonS);
        if (!haveS || !latLong(e, latE, lonE) || !RhumbLineDistanceBearing(latS, lonS, latE, lonE, dist, course))
            dist = course = 0;
        text = TB8ControlerUnits::Instance()->FormatDistance(dist) + " (RL) ";
    }
    if (bearingMode == 0) return text;
    const double b = Reduce360(90.0 - std::atan2(double(e.Y - s.Y), double(e.X - s.X)) * 180.0 / kPi);
    if (bearingMode == 1) return text + " [" + Fixed2(b) + "\xB0]";
    if (!haveS) haveS = latLong(s, latS, lonS);
    double d = cNoDeclination;
    if (haveS) d = TB8ControlerMDCalculator::Instance()->Declination(latS, lonS, YearClock ? YearClock() : 0.0);
    if (d != cNoDeclination) text += " [" + Fixed2(Reduce360(b - d)) + "\xB0 MagN]";
    return text;
}

void TB8ControlerRenderRouteBearing::DrawLegLabels(TQMOPaintStruc& ps, TColor color, bool anyEndInside,
                                                   uint8_t bearingMode, uint8_t distanceMode, int32_t count,
                                                   const TPoint* points) {
    LayOutLegLabels(ps, color, anyEndInside, bearingMode, distanceMode, count, points, true);
}

void TB8ControlerRenderRouteBearing::PlanLegLabels(TQMOPaintStruc& ps, bool anyEndInside, uint8_t bearingMode,
                                                   uint8_t distanceMode, int32_t count, const TPoint* points) {
    LayOutLegLabels(ps, TextPainter ? TextPainter->TextColor : clBlack, anyEndInside, bearingMode, distanceMode, count,
                    points, false);
}

void TB8ControlerRenderRouteBearing::LayOutLegLabels(TQMOPaintStruc& ps, TColor color, bool anyEndInside,
                                                     uint8_t bearingMode, uint8_t distanceMode, int32_t count,
                                                     const TPoint* points, bool draw) {
    LastLabels.clear();
    if (!points || count < 2 || !ps.TargetBitmap) return;
    if (bearingMode == 2) {
        TB8ControlerMDCalculator* calc = TB8ControlerMDCalculator::Instance();
        if (!CoefficientsTried) {
            CoefficientsTried = true; // set first: a failure is not retried
            if (!calc->GetLoaded()) calc->EnsureModelsLoaded();
        }
        if (!calc->GetLoaded()) bearingMode = 0;
    }
    if (bearingMode == 0 && distanceMode == 0) return;
    if (!TextPainter) TextPainter = std::make_unique<TQPaintText32>();
    TextPainter->TextColor = color;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const bool in1 = InWorld(ps.WorldRect, points[i]), in2 = InWorld(ps.WorldRect, points[i + 1]);
        if (anyEndInside ? (in1 || in2) : (in1 && in2))
            LabelLeg(ps, points[i], points[i + 1], bearingMode, distanceMode, draw);
    }
}

void TB8ControlerRenderRouteBearing::LabelLeg(TQMOPaintStruc& ps, TPoint s, TPoint e, uint8_t bearingMode,
                                              uint8_t distanceMode, bool draw) {
    // A view split at the wrap line (Web Mercator) is drawn a part at a
    // time: the leg is measured against the whole view, in this part's
    // numbers, and labelled by the part its label's middle falls in, once.
    TRect clip = ps.WorldRect;
    const TRect whole = ps.SavedPixelRect;
    const bool split = ps.SubViewCount > 1 && whole != kEmptyRect && ps.Scale > 0 && whole != ps.PixelRect;
    if (split)
        clip = {static_cast<int32_t>(std::nearbyint(ps.WorldRect.Left - (ps.PixelRect.Left - whole.Left) / ps.Scale)),
                ps.WorldRect.Top,
                static_cast<int32_t>(std::nearbyint(ps.WorldRect.Left + (whole.Right - ps.PixelRect.Left) / ps.Scale)),
                ps.WorldRect.Bottom};
    TPoint v1, v2;
    if (!ClipSegmentToWorldRect(s, e, clip, v2, v1)) return;
    auto toPixel = [&](TPoint w) {
        return TPoint{static_cast<int32_t>(std::nearbyint((double(w.X) - ps.WorldRect.Left) * ps.Scale + ps.PixelRect.Left)),
                      static_cast<int32_t>(std::nearbyint(ps.PixelRect.Bottom - (double(w.Y) - ps.WorldRect.Bottom) * ps.Scale))};
    };
    TPoint p1 = toPixel(v1), p2 = toPixel(v2);
    if (split) {
        const double middle = (double(p1.X) + p2.X) / 2;
        if (middle < ps.PixelRect.Left || middle >= ps.PixelRect.Right) return;
    }
    const int32_t a = static_cast<int32_t>(std::nearbyint(std::hypot(double(p2.X - p1.X), double(p2.Y - p1.Y))));
    if (a < kMinLegPixels) return;

    const std::string text = LegText(s, e, bearingMode, distanceMode, ps.ViewProjection);
    platform::TCanvas& canvas = ps.TargetBitmap->Canvas();
    canvas.Font.Size = kTextSize;
    canvas.Font.Bold = canvas.Font.Italic = false;
    const int w = platform::CanvasTextWidth(canvas, text);
    if (a < 2 * kMargin + w) return;

    double t = Reduce360(std::atan2(-double(p2.Y - p1.Y), double(p2.X - p1.X)) * 180.0 / kPi);
    if (t > 90 && t < 270) {
        std::swap(p1, p2);
        t = Reduce360(std::atan2(-double(p2.Y - p1.Y), double(p2.X - p1.X)) * 180.0 / kPi);
    }
    const double along = a / 2.0 - w / 2.0;
    TPoint anchor{p1.X + static_cast<int32_t>(std::nearbyint(along * std::cos(t * kPi / 180.0))),
                  p1.Y - static_cast<int32_t>(std::nearbyint(along * std::sin(t * kPi / 180.0)))};
    const int32_t angle = static_cast<int32_t>(std::nearbyint(t)) % 360;
    if (angle == 0) {
        // The text painter centres unturned text on its anchor while turned
        // text hangs from it: move the anchor so that a level leg's label
        // sits where a slightly tilted leg's would, beside the line's middle.
        anchor.X += w / 2;
        anchor.Y += platform::CanvasTextHeight(canvas, text) / 2;
    }
    TB8LegLabel label{text, anchor, angle, {}};
    if (draw) {
        TextPainter->DrawStretchedText(*ps.TargetBitmap, text, label.Rect, 255, false, angle, kTextSize, anchor);
    } else {
        const int h = platform::CanvasTextHeight(canvas, text);
        label.Rect = angle == 0 ? TRect{anchor.X - w / 2, anchor.Y - h / 2, anchor.X - w / 2 + w, anchor.Y - h / 2 + h}
                                : TRect{anchor.X, anchor.Y, anchor.X + w, anchor.Y + h};
    }
    label.Bounds = label.Rect;
    if (angle != 0) {
        // Turned text hangs from its anchor: the box of its turned corners.
        const int h = platform::CanvasTextHeight(canvas, text);
        const double c = std::cos(angle * kPi / 180.0), sn = std::sin(angle * kPi / 180.0);
        double l = 0, t = 0, r = 0, b = 0;
        for (const auto& [x, y] : {std::pair<int, int>{w, 0}, {0, h}, {w, h}}) {
            const double px = x * c + y * sn, py = -x * sn + y * c;
            l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
        }
        label.Bounds = {anchor.X + int32_t(std::floor(l)), anchor.Y + int32_t(std::floor(t)),
                        anchor.X + int32_t(std::ceil(r)), anchor.Y + int32_t(std::ceil(b))};
    }
    LastLabels.push_back(label);
}
