/*
 * Feeds test rasters to gdallocationinfo and gdaldem through the shell and hands back what they
 * report. Both runners first check that the tools exist, and record a test failure and return
 * early if not. Points travel through a text file written beside the raster, and answers come back
 * over a pipe in the same order. Scratch folders give the tests a place for these files.
 */
#include "mapdata/terrain/tests/support/GdalTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qdemtest {

ScratchFolder::ScratchFolder() {
    char name[] = "/tmp/brakon-dem-XXXXXX";
    // mkdtemp fills in the X's in place, hence the writable array. On failure path_ stays empty,
    // which the destructor checks before removing anything.
    if (mkdtemp(name)) path_ = name;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // The error_code overload reports a failed removal through ec, so the destructor does not
    // throw.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool HaveGdal() {
    return std::system("command -v gdallocationinfo >/dev/null 2>&1 && command -v gdaldem >/dev/null 2>&1") == 0;
}

namespace {
bool RequireGdal() {
    if (HaveGdal()) return true;
    ADD_FAILURE() << "GDAL's gdallocationinfo and gdaldem (Debian package gdal-bin) are needed to check "
                     "heights and slopes; run scripts/install-deps.sh";
    return false;
}
} // namespace

std::vector<std::optional<double>> GdalLocationValues(const std::string& file,
                                                      const std::vector<std::pair<double, double>>& points,
                                                      bool geoloc) {
    std::vector<std::optional<double>> out;
    if (!RequireGdal()) return out;
    const std::string input = file + ".points";
    {
        // The inner block closes the stream, flushing the points to disk before the command reads
        // them.
        std::ofstream f(input);
        // The default six digits would write 17600050 as 1.76001e+07 and move the point.
        f.precision(12);
        for (const auto& [x, y] : points) f << x << ' ' << y << '\n';
    }
    // The file names are the tests' own scratch files, never outside input.
    const std::string cmd =
        "gdallocationinfo -valonly " + std::string(geoloc ? "-geoloc " : "") + "'" + file + "' < '" + input + "' 2>/dev/null";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << cmd;
        return out;
    }
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
        // An empty line still takes a slot, so out[i] keeps answering points[i].
        if (s.empty())
            out.emplace_back();
        else
            out.emplace_back(std::atof(s.c_str()));
    }
    pclose(pipe);
    EXPECT_EQ(out.size(), points.size()) << "gdallocationinfo answered a different number of lines";
    return out;
}

bool GdalDemSlope(const std::string& input, const std::string& output, double scale) {
    if (!RequireGdal()) return false;
    std::ostringstream cmd;
    cmd.precision(12);
    cmd << "gdaldem slope -q -s " << scale << " '" << input << "' '" << output << "' >/dev/null 2>&1";
    const int rc = std::system(cmd.str().c_str());
    EXPECT_EQ(rc, 0) << cmd.str();
    return rc == 0;
}

} // namespace qdemtest
