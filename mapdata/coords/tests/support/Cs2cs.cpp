#include "mapdata/coords/tests/support/Cs2cs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace testsupport {

bool HaveCs2cs() { return std::system("command -v cs2cs >/dev/null 2>&1") == 0; }

std::vector<std::pair<double, double>> RunCs2cs(const std::string& from, const std::string& to,
                                                const std::vector<std::pair<double, double>>& in) {
    std::vector<std::pair<double, double>> out;
    if (!HaveCs2cs()) {
        ADD_FAILURE() << "cs2cs (Debian package proj-bin) is needed to check coordinate "
                         "conversions; run scripts/install-deps.sh";
        return out;
    }
    char name[] = "/tmp/brakon-cs2cs-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a temporary file";
        return out;
    }
    close(fd);
    {
        std::ofstream f(name);
        f.precision(12);
        for (const auto& [a, b] : in) f << std::fixed << a << ' ' << b << '\n';
    }
    // The CRS names are fixed texts of the tests, never outside input.
    const std::string cmd = "cs2cs -d 10 " + from + " " + to + " < " + name;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        std::remove(name);
        ADD_FAILURE() << "cannot run " << cmd;
        return out;
    }
    char line[512];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream s(line);
        std::string a, b;
        s >> a >> b;
        auto num = [&](const std::string& t) { return t.empty() || t[0] == '*' ? nan : std::atof(t.c_str()); };
        out.emplace_back(num(a), num(b));
    }
    pclose(pipe);
    std::remove(name);
    EXPECT_EQ(out.size(), in.size()) << "cs2cs answered a different number of lines";
    return out;
}

std::vector<double> RunGeodDistances(const std::vector<GeodLine>& lines) {
    std::vector<double> out;
    if (std::system("command -v geod >/dev/null 2>&1") != 0) {
        ADD_FAILURE() << "geod (Debian package proj-bin) is needed; run scripts/install-deps.sh";
        return out;
    }
    char name[] = "/tmp/brakon-geod-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        ADD_FAILURE() << "cannot create a temporary file";
        return out;
    }
    close(fd);
    {
        std::ofstream f(name);
        f.precision(12);
        for (const GeodLine& l : lines) f << std::fixed << l.Lat1 << ' ' << l.Lon1 << ' ' << l.Lat2 << ' ' << l.Lon2 << '\n';
    }
    const std::string cmd = std::string("geod +ellps=GRS80 -I -f %.6f < ") + name;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        std::remove(name);
        ADD_FAILURE() << "cannot run " << cmd;
        return out;
    }
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream s(line);
        std::string az1, az2, dist;
        s >> az1 >> az2 >> dist;
        out.push_back(std::atof(dist.c_str()));
    }
    pclose(pipe);
    std::remove(name);
    EXPECT_EQ(out.size(), lines.size()) << "geod answered a different number of lines";
    return out;
}

double GroundAcrossView(bool nztm, double centreX, double centreY, double width) {
    const double cx = centreX / 10, cy = centreY / 10, half = width / 2000; // metres
    // EPSG:2193 takes northing first; EPSG:3857 easting first.
    auto in = [&](double x, double y) { return nztm ? std::pair{y, x} : std::pair{x, y}; };
    const auto geo = RunCs2cs(nztm ? "EPSG:2193" : "EPSG:3857", "EPSG:4326", {in(cx - half, cy), in(cx + half, cy)});
    if (geo.size() != 2) return std::numeric_limits<double>::quiet_NaN();
    const auto d = RunGeodDistances({{geo[0].first, geo[0].second, geo[1].first, geo[1].second}});
    if (d.size() != 1) return std::numeric_limits<double>::quiet_NaN();
    return d[0] * 100;
}

} // namespace testsupport
