#pragma once
// Small inputs for the GPX tests: native points of geographic positions,
// map-data blocks of user objects, GPS fixes, NMEA logs that gpsbabel turns
// into GPX files, and the zone the local times of the tests are in.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"

namespace testsupport {

inline TPoint Native(double latitude, double longitude)
{
    TPoint p{};
    WGS84ToBNNative(latitude, longitude, p);
    return p;
}

// One object of a user block: kinds 1..3 with points, 5 an icon (text
// point with an icon number) at its first point.
struct UserObject {
    uint8_t Kind;
    std::vector<TPoint> Points;
    std::string Text;
    uint16_t Icon = 0;
};

inline TQMOBlock UserBlock(const std::vector<UserObject>& objects)
{
    int32_t data = 0;
    for (const auto& o : objects)
        data += o.Kind == 5 ? 12 + int32_t(o.Text.size()) : 8 * int32_t(o.Points.size());
    TQMOBlock block(CalcMapDataBlockSize(int32_t(objects.size()), data), 0);
    InitMapDataBlock(block.data(), uint32_t(block.size()), kEmptyRect, int32_t(objects.size()), 0);
    uint8_t* area = GetMapDataArea(block.data());
    uint32_t offset = 0;
    TRect all = kEmptyRect;
    for (size_t i = 0; i < objects.size(); ++i) {
        const auto& o = objects[i];
        uint8_t* d = area + offset;
        TRect bounds = kEmptyRect;
        int32_t length = 0;
        if (o.Kind == 5) {
            WriteBlockInt32(d, o.Points[0].X);
            WriteBlockInt32(d + 4, o.Points[0].Y);
            d[8] = 4;
            d[9] = 255;
            d[10] = 2;
            std::copy(o.Text.begin(), o.Text.end(), d + 12);
            bounds = WorldRectAround(o.Points[0], 1000, 1000);
            length = 12 + int32_t(o.Text.size());
        } else {
            for (size_t k = 0; k < o.Points.size(); ++k) {
                WriteBlockPoint(d, int32_t(k), o.Points[k]);
                bounds = UnionWorldRectPoint(bounds, o.Points[k]);
            }
            length = 8 * int32_t(o.Points.size());
        }
        InitMapObjectEntry(GetMapObjectEntry(block.data(), int32_t(i + 1)), o.Kind, bounds, length, offset, o.Icon);
        all = UnionWorldRects(all, bounds);
        offset += uint32_t(length);
    }
    WriteBlockRect(block.data() + 8, all);
    return block;
}

// The day number of a civil date and time (as the records hold local time).
inline double DayNumber(int year, int month, int day, int hour, int minute, double second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    return double(timegm(&t)) / 86400.0 + 25569.0 + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// The tests run in New Zealand time, whatever the machine's zone.
class NewZealandTime {
public:
    NewZealandTime()
    {
        if (const char* tz = std::getenv("TZ"))
            Saved = tz, HadTZ = true;
        ::setenv("TZ", "Pacific/Auckland", 1);
        ::tzset();
    }
    ~NewZealandTime()
    {
        if (HadTZ)
            ::setenv("TZ", Saved.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::string Saved;
    bool HadTZ = false;
};

inline std::string NmeaSentence(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// A fix of an NMEA log: degrees and minutes as NMEA writes them.
struct NmeaFix {
    int LatDegrees;
    double LatMinutes; // south
    int LonDegrees;
    double LonMinutes; // east
    double Elevation;
    int Second;        // of 09:30 UTC, 14 December 2026
    double Latitude() const { return -(LatDegrees + LatMinutes / 60.0); }
    double Longitude() const { return LonDegrees + LonMinutes / 60.0; }
};

inline std::string NmeaLog(const std::vector<NmeaFix>& fixes)
{
    std::string out;
    for (const auto& f : fixes) {
        char body[200];
        std::snprintf(body, sizeof body, "GPGGA,0930%02d.00,%02d%07.4f,S,%03d%07.4f,E,1,08,0.9,%.1f,M,0.0,M,,",
                      f.Second, f.LatDegrees, f.LatMinutes, f.LonDegrees, f.LonMinutes, f.Elevation);
        out += NmeaSentence(body) + "\r\n";
        std::snprintf(body, sizeof body, "GPRMC,0930%02d.00,A,%02d%07.4f,S,%03d%07.4f,E,0.0,0.0,141226,,,A",
                      f.Second, f.LatDegrees, f.LatMinutes, f.LonDegrees, f.LonMinutes);
        out += NmeaSentence(body) + "\r\n";
    }
    return out;
}

} // namespace testsupport
