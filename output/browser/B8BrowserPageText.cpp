/*
 * Builds the script text sent to the map page and reads the messages that come back. The readers
 * share one pattern: a string_view is eaten from the front by Take, ReadDouble, ReadPageInt and
 * NextField, and a number field or coordinate group with anything left over is refused. Numbers go
 * through to_chars and from_chars, which ignore the locale, so a decimal comma cannot creep in.
 */
#include "output/browser/B8BrowserPageText.h"

#include <charconv>
#include <cmath>

#include "platform/core/CodePage.h"

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendEscape(std::string& out, unsigned code)
{
    out += "\\u00";
    out += kHex[(code >> 4) & 15];
    out += kHex[code & 15];
}

void SkipBlanks(std::string_view& s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
}

// from_chars also accepts inf and nan, hence the finite check. On failure the view may already
// have lost its leading blanks, so callers give up on it.
bool ReadDouble(std::string_view& s, double& value)
{
    SkipBlanks(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || !std::isfinite(value))
        return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    SkipBlanks(s);
    return true;
}

bool ReadPageInt(std::string_view& s, int32_t& value)
{
    SkipBlanks(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc())
        return false;
    s.remove_prefix(static_cast<size_t>(end - s.data()));
    SkipBlanks(s);
    return true;
}

bool Take(std::string_view& s, std::string_view word)
{
    if (s.substr(0, word.size()) != word)
        return false;
    s.remove_prefix(word.size());
    return true;
}

// The next "#"-separated field (the rest when there is no "#").
std::string_view NextField(std::string_view& s)
{
    const size_t at = s.find('#');
    std::string_view field = s.substr(0, at);
    s = at == std::string_view::npos ? std::string_view() : s.substr(at + 1);
    return field;
}

bool WholeInt(std::string_view field, int32_t& value)
{
    // The field is a copy of the view, so the caller's own view stays as it was; 12x fails because
    // the x is left over.
    return ReadPageInt(field, value) && field.empty();
}

} // namespace

std::string PageStringLiteral(std::string_view cp1252)
{
    const std::string utf8 = platform::Cp1252ToUtf8(cp1252);
    std::string out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '<': out += "\\u003c"; break;
        case '>': out += "\\u003e"; break;
        default:
            if (c < 0x20 || c == 0x7F)
                AppendEscape(out, c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

void AppendPageNumber(std::string& out, double value, int decimals)
{
    if (!std::isfinite(value))
        value = 0;
    // Room for any double with the default decimals: 309 digits before the point, a sign, the
    // point and ten decimals make 321 characters. A text that does not fit is written as 0.
    char buffer[400];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        out += '0';
        return;
    }
    out.append(buffer, end);
}

std::string PageNumber(double value, int decimals)
{
    std::string out;
    AppendPageNumber(out, value, decimals);
    return out;
}

double LongitudeSpan(double west, double east)
{
    if (east > west)
        return std::fabs(east - west);
    // From 170 to -170 this gives |-170 + 180| + (180 - 170) = 20. Equal edges count as a full
    // turn of 360.
    return std::fabs(std::fabs(east + 180) + (180 - west));
}

int PageZoomForSpan(int viewWidth, double span, int zoomOffset)
{
    // For 1024 pixels w0 is 1440 degrees. A span of 10 accepts widths from 7.5 to 12.5, first met
    // at 1440 / 128 = 11.25, so zoom 7. A span of 16 accepts 12 to 20, which neither 22.5 nor
    // 11.25 meets, and the fallback settles on 22.5, zoom 6.
    const double w0 = viewWidth * 360.0 / 256.0;
    int zoom = -1;
    double w = w0;
    for (int i = 0; i <= 20; ++i, w /= 2)
        if (std::fabs(w - span) <= span / 4) {
            zoom = i;
            break;
        }
    if (zoom < 0) {
        // No halving comes near: the closest view that still shows it all.
        zoom = 0;
        w = w0;
        for (int i = 0; i <= 20; ++i, w /= 2)
            if (w >= span)
                zoom = i;
    }
    // Adding in 64 bits keeps an extreme offset from overflowing before the sum is clamped.
    const int64_t z = static_cast<int64_t>(zoomOffset) + zoom;
    return static_cast<int>(z < 0 ? 0 : z > 20 ? 20 : z);
}

bool ParseMovedMessage(std::string_view text, double bounds[4], int32_t& zoom)
{
    if (!Take(text, "GMoved#"))
        return false;
    std::string_view box = NextField(text);
    // "((south, west), (north, east))"
    double south = 0, west = 0, north = 0, east = 0;
    if (!Take(box, "((") || !ReadDouble(box, south) || !Take(box, ",") || !ReadDouble(box, west) ||
        !Take(box, "),") || (SkipBlanks(box), !Take(box, "(")) || !ReadDouble(box, north) || !Take(box, ",") ||
        !ReadDouble(box, east) || !Take(box, "))") || !box.empty())
        return false;
    int32_t z = 0;
    if (!WholeInt(text, z))
        return false;
    // The caller's bounds and zoom are written after the last check, so a message that fails
    // leaves them as they were. The page names south first, the array west first.
    bounds[0] = west;
    bounds[1] = south;
    bounds[2] = east;
    bounds[3] = north;
    zoom = z;
    return true;
}

bool ParseIconMovedMessage(std::string_view text, int32_t& id, int32_t& index, double& latitude,
                           double& longitude)
{
    if (!Take(text, "UIMoved#") || !WholeInt(NextField(text), id) || !WholeInt(NextField(text), index))
        return false;
    std::string_view point = text;
    return Take(point, "(") && ReadDouble(point, latitude) && Take(point, ",") && ReadDouble(point, longitude) &&
           Take(point, ")") && point.empty();
}

bool ParseEditedMessage(std::string_view text, int32_t& id, int32_t& index)
{
    return Take(text, "GPU#") && WholeInt(NextField(text), id) && WholeInt(text, index);
}

bool ParsePointsHeader(std::string_view text, int32_t& id, int32_t& index, int32_t& count, std::string_view& points)
{
    if (!Take(text, "GPF#") || !WholeInt(NextField(text), id) || !WholeInt(NextField(text), index) ||
        !WholeInt(NextField(text), count))
        return false;
    // The view points into the caller's text, which has to stay alive while the points are read.
    points = text;
    return true;
}

void ReadPointPairs(std::string_view points, size_t limit, std::vector<TLatLng>& out)
{
    // The limit also counts what out already holds, since pairs are appended without clearing it.
    while (!points.empty() && out.size() < limit) {
        std::string_view pair = NextField(points);
        TLatLng p{};
        if (ReadDouble(pair, p.Latitude) && Take(pair, ",") && ReadDouble(pair, p.Longitude) && pair.empty())
            out.push_back(p);
    }
}
