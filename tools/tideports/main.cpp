// Writes the tide port file "Brakon.pd" from predicted high and low waters
// (the text that predict.mjs writes): one standard port per station under
// the "Port Data" root, with its levels, position (NZMG metres) and one
// table per year, times in 6-minute steps of New Zealand standard time and
// heights in 0.1 m steps. The file is written by the program's own classes.
//
//   brakon_tideports <predicted waters> <out file>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/files/QItemFile.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/trees/B8TreeUtils.h"
#include "places/tides/B8QCTideData.h"

namespace {

constexpr int kYearBytes = 2984;

struct Water {
    int Minutes;
    double Metres;
};
struct Day {
    std::vector<Water> Lows, Highs;
};

uint8_t TimeByte(int minutes) { return static_cast<uint8_t>(std::min(240, (minutes / 60) * 10 + (minutes % 60) / 6)); }
uint8_t HeightByte(double metres)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(metres * 10)) + 127, 0, 254));
}

struct Port {
    std::string Name;
    std::vector<double> Values; // latitude, longitude, MHW, MHWN, MHWS, MLW, MLWN, MLWS, MSL
    std::map<int, std::map<int, Day>> Years; // year -> month * 32 + day
};

std::vector<uint8_t> Block(const Port& port)
{
    std::vector<uint8_t> b(6 + port.Years.size() * kYearBytes, 255);
    b[0] = b[1] = b[2] = b[3] = 0;
    b[4] = static_cast<uint8_t>(port.Years.size() & 0xFF);
    b[5] = static_cast<uint8_t>(port.Years.size() >> 8);
    size_t y = 0;
    for (const auto& [year, days] : port.Years) {
        uint8_t* r = b.data() + 6 + y++ * kYearBytes;
        r[0] = static_cast<uint8_t>(year & 0xFF);
        r[1] = static_cast<uint8_t>(year >> 8);
        std::fill(r + 2, r + 8, 0);
        for (const auto& [key, day] : days) {
            uint8_t* slot = r + 248 * (key / 32 - 1) + 8 * (key % 32);
            // Low water 1 and 2, then high water 1 and 2: time and height each.
            const auto put = [&](const std::vector<Water>& w, int at) {
                for (size_t k = 0; k < std::min<size_t>(2, w.size()); ++k) {
                    slot[at + 2 * k] = TimeByte(w[k].Minutes);
                    slot[at + 2 * k + 1] = HeightByte(w[k].Metres);
                }
            };
            put(day.Lows, 0);
            put(day.Highs, 4);
        }
    }
    return b;
}

// A port's NZMG position in metres from its WGS84 latitude and longitude.
// The reverse datum shift is defined for 163 to 180 degrees east only, and
// the Chatham Islands lie beyond 180 degrees (176.5 W): there the NZGD49
// position is found as the one that the forward shift (good to 183.5 E)
// takes to the port, and the grid's series is evaluated as everywhere else.
// Owenga (183.63 E) lies past that reach too: there the shift found at the
// reach's eastern edge on the same latitude serves, as it changes by well
// under a metre over the last few kilometres.
bool ForwardShift(double lat, double lon, double& toLat, double& toLon)
{
    double height = 0;
    if (NZGD49ToWGS84(lat, lon, 0, false, toLat, toLon, height)) return true;
    constexpr double edge = 183.5 - 360.0;
    if (!(std::remainder(lon - edge, 360.0) > 0 && std::remainder(lon - edge, 360.0) < 1.0)) return false;
    if (!NZGD49ToWGS84(lat, edge, 0, false, toLat, toLon, height)) return false;
    toLon = lon + std::remainder(toLon - edge, 360.0);
    return true;
}

// The grid's series beyond its edge, the same few kilometres on: carried
// on along the edge's own slope.
bool GridOf(double lat, double lon, double& easting, double& northing)
{
    if (NZGD49ToNZMG(lat, lon, easting, northing)) return true;
    constexpr double edge = 183.5 - 360.0, step = 0.05;
    const double past = std::remainder(lon - edge, 360.0);
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    if (!(past > 0 && past < 1.0) || !NZGD49ToNZMG(lat, edge, e0, n0) || !NZGD49ToNZMG(lat, edge - step, e1, n1))
        return false;
    easting = e0 + (e0 - e1) / step * past;
    northing = n0 + (n0 - n1) / step * past;
    return true;
}

bool PortGridPosition(double latitude, double longitude, double& easting, double& northing)
{
    int32_t n = 0, e = 0;
    if (!WGS84ToNZMG(latitude, longitude, n, e)) {
        double lat = latitude, lon = longitude;
        for (int step = 0; step < 8; ++step) {
            double toLat = 0, toLon = 0;
            if (!ForwardShift(lat, lon, toLat, toLon)) return false;
            lat -= toLat - latitude;
            lon -= std::remainder(toLon - longitude, 360.0);
        }
        double metresE = 0, metresN = 0;
        if (!GridOf(lat, lon, metresE, metresN) || !MetresToDecimetres(metresN, n) ||
            !MetresToDecimetres(metresE, e))
            return false;
    }
    easting = e / 10.0;
    northing = n / 10.0;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: brakon_tideports <predicted waters> <out file>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    std::vector<Port> ports;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        std::getline(fields, kind, '\t');
        if (kind == "P") {
            Port p;
            std::getline(fields, p.Name, '\t');
            for (std::string v; std::getline(fields, v, '\t');) p.Values.push_back(std::stod(v));
            if (p.Values.size() != 9) {
                std::fprintf(stderr, "Bad port line: %s\n", line.c_str());
                return 1;
            }
            ports.push_back(std::move(p));
        } else if (kind == "E" && !ports.empty()) {
            int year, month, day, minutes;
            double metres;
            std::string high;
            fields >> year >> month >> day >> minutes >> metres >> high;
            Day& d = ports.back().Years[year][month * 32 + day];
            (high == "H" ? d.Highs : d.Lows).push_back({minutes, metres});
        }
    }
    auto root = NewItem<TB8TideDataPortsRoot>(nullptr, -1, "Port Data");
    for (const Port& p : ports) {
        auto* port = dynamic_cast<TQCStandardPort*>(root->AddChildOfClass(&TB8TideDataStandardPort::StaticClass()));
        port->SetDisplayName(p.Name);
        port->SetValue(TQCAbsPort::piLatitude, p.Values[0]);
        port->SetValue(TQCAbsPort::piLongitude, p.Values[1]);
        const int levels[] = {TQCAbsPort::piMHW, TQCAbsPort::piMHWN, TQCAbsPort::piMHWS, TQCAbsPort::piMLW,
                              TQCAbsPort::piMLWN, TQCAbsPort::piMLWS, TQCAbsPort::piMSL};
        for (int k = 0; k < 7; ++k) port->SetValue(levels[k], p.Values[2 + k]);
        // A port without a position would sit at the grid's origin.
        double easting = 0, northing = 0;
        if (!PortGridPosition(p.Values[0], p.Values[1], easting, northing)) {
            std::fprintf(stderr, "No map position for %s at %g, %g\n", p.Name.c_str(), p.Values[0], p.Values[1]);
            return 1;
        }
        port->SetValue(TQCAbsPort::piEasting, easting);
        port->SetValue(TQCAbsPort::piNorthing, northing);
        const std::vector<uint8_t> block = Block(p);
        port->SetTideData(static_cast<int32_t>(block.size()), block.data());
    }
    std::string error;
    if (!SaveItemToFile(root.get(), true, kAppItemFileType, 0, argv[2], error)) {
        std::fprintf(stderr, "Cannot write %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::printf("%zu ports written to %s\n", ports.size(), argv[2]);
    return 0;
}
