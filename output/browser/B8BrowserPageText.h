#pragma once
// The texts exchanged with the online map page: script literals (strings as
// JSON string literals, numbers in fixed point with a "." in any locale),
// the zoom rule of the page's view, and the readers of the page's messages.
// No Qt here: the message readers are fuzzed and timed on their own.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

// The Windows-1252 text as a JavaScript string literal (JSON, in UTF-8):
// quotes, backslashes and control characters escaped, and "<" written as
// \u003c so that no text can close a script element.
std::string PageStringLiteral(std::string_view cp1252);
// Fixed point with `decimals` decimals and a "." whatever the locale; a
// value that is not finite is written 0.
std::string PageNumber(double value, int decimals = 10);
void AppendPageNumber(std::string& out, double value, int decimals = 10);

// Degrees of longitude from west to east, eastward across the 180th meridian
// when east is not greater than west.
double LongitudeSpan(double west, double east);
// The page's zoom level for a span shown in a view `viewWidth` pixels wide:
// the number of halvings of the zoom-0 width (viewWidth x 360 / 256 degrees)
// until one lies within a quarter of the span; when none does, the largest
// zoom at which the whole span still fits. Plus the offset, within 0..20.
int PageZoomForSpan(int viewWidth, double span, int zoomOffset);

// "GMoved#((south, west), (north, east))#zoom". Bounds are (west, south,
// east, north) degrees. False when any part does not read.
bool ParseMovedMessage(std::string_view text, double bounds[4], int32_t& zoom);
// "UIMoved#id#index#(latitude, longitude)".
bool ParseIconMovedMessage(std::string_view text, int32_t& id, int32_t& index, double& latitude,
                           double& longitude);
// "GPU#id#index".
bool ParseEditedMessage(std::string_view text, int32_t& id, int32_t& index);
// "GPF#id#index#count#points": the header, and the points text after it.
bool ParsePointsHeader(std::string_view text, int32_t& id, int32_t& index, int32_t& count,
                       std::string_view& points);

struct TLatLng {
    double Latitude;
    double Longitude;
};
// The "latitude,longitude" pairs of a points text, separated by "#"; pairs
// that do not read are skipped, and reading stops at `limit` pairs.
void ReadPointPairs(std::string_view points, size_t limit, std::vector<TLatLng>& out);
// The most pairs one "GPF" message may give.
inline constexpr size_t cMaxPagePoints = 1000000;
