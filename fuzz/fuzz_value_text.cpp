// Typed texts: every reader must refuse what it cannot read without
// crashing, and what the angle and number readers accept must come back
// the same through their writers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/base/QValueText.h"
#include "platform/core/Locale.h"

namespace {

// Longitude goes in first and latitude second, each cut toward zero: latitude 32.9 with longitude
// 170.5 gives {170, 32}. It accepts every position.
bool ToNative(double lat, double lon, TPoint& p) {
    p = TPoint{static_cast<int32_t>(lon), static_cast<int32_t>(lat)};
    return true;
}

bool Bounds(TRect& grid, TQDoubleRect& deg, int32_t& width) {
    grid = TRect{};
    deg = TQDoubleRect{163, 32, 180, 49};
    width = 1;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Set anew for each input, so that the separator left by the previous one cannot change how
    // this text reads.
    platform::SetDecimalSeparator((data[0] & 1) ? ',' : '.');
    // Bits 1 to 3 give 0 to 7 decimals: a first byte of 0x0B means a comma and 5 decimals.
    const int decimals = (data[0] >> 1) % 8;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    double a = 0, b = 0;
    TQDoublePoint dp;
    TPoint p;
    TRect r;
    // The results of these readers go unchecked; the calls only have to return.
    StrToFloatPair(text, a, b);
    StrToFloatPointScaled(text, dp, 10);
    StrToPointScaled(text, p, 10);
    StrToRect(text, r, (data[0] & 2) != 0, 10);
    StrToLatLong(text, a, b, true);
    RGBTextToColor(text, ",");
    HexRGBToColor(text);
    TextToBool(text);
    IsCommentLine(text);

    TQCoordinateParseRecord rec;
    rec.Kind = data[0] % 3;
    rec.LatLongToNative = ToNative;
    rec.GetLatLongBounds = Bounds;
    ParseCoordinateToPoint(p, text, rec, (data[0] & 4) != 0, (data[0] & 8) != 0);

    double v = 0;
    if (TryStrToFloat(text, v)) {
        // NaN and infinities fail this test too and skip the round trip.
        if (std::fabs(v) < 1e12) {
            double back = 0;
            if (!TryStrToFloat(FloatToStrDigits(decimals, ffFixed, 15, v), back)) std::abort();
            // Half a unit of the last decimal, plus slack for floating-point error: with 2
            // decimals 1.236 may return as 1.24, 0.004 off against a limit of 0.005.
            if (std::fabs(back - v) > 0.5 * std::pow(10.0, -decimals) + std::fabs(v) * 1e-14 + 1e-9 &&
                decimals > 0)
                std::abort();
        }
        // The last argument runs from -1 to 6, so a negative count is tried as well.
        AngleToStr(v, data[0] % 3, decimals - 1);
        DistanceToStr(v, data[0] & 1, (data[0] >> 1) & 1);
        DurationToStr(std::fmod(v, 1e9), data[0] % 4, data[0] % 4);
    }
    try {
        const double angle = StrToAngle(text);
        if (std::isfinite(angle) && std::fabs(angle) < 1e6) {
            const double back = StrToAngle(AngleToStr(angle, 2, 2));
            // A hundredth of an arc second in degrees, about 0.0000028.
            if (std::fabs(back - angle) > 0.01 / 3600 + 1e-9) std::abort();
        }
    } catch (const EConvertError&) {
    }
    return 0;
}
