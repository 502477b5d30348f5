/*
 * Writes the polygons to a CSV file in a new temporary folder, has ogrinfo compute their areas in
 * a single SQL query, and reads the answers back from its text output. Results are placed by row
 * id, so a polygon without an answer keeps NaN and the others stay in place.
 */
#include "display/painters/tests/support/OgrArea.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>

namespace testsupport {

bool HaveOgrInfo() { return std::system("command -v ogrinfo >/dev/null 2>&1") == 0; }

std::vector<double> OgrAreas(const std::vector<std::string>& wkts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> out(wkts.size(), nan);
    if (!HaveOgrInfo()) {
        ADD_FAILURE() << "ogrinfo (Debian package gdal-bin) is needed to check polygon areas; "
                         "run scripts/install-deps.sh";
        return out;
    }
    char dir[] = "/tmp/brakon-ogr-XXXXXX";
    if (!mkdtemp(dir)) {
        ADD_FAILURE() << "cannot create a temporary folder";
        return out;
    }
    // ogrinfo names the layer after the file, so "polys" here must match the table in the query.
    const std::string csv = std::string(dir) + "/polys.csv";
    {
        std::ofstream f(csv);
        f << "id,WKT\n";
        // WKT holds commas, hence the quotes that keep each polygon in one CSV field.
        for (size_t i = 0; i < wkts.size(); ++i)
            f << i << ",\"" << wkts[i] << "\"\n";
    }
    // The command is made of fixed texts and the folder mkdtemp made.
    const std::string cmd = "ogrinfo -q -dialect SQLite -sql \"SELECT id, ST_Area(GEOMETRY) AS a FROM polys\" " +
                            csv + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << cmd;
    } else {
        char line[512];
        long id = -1;
        while (std::fgets(line, sizeof line, pipe)) {
            const std::string s(line);
            // An id line applies to the area line after it: "id (String) = 2" then "a (Real) =
            // 12.5" sets out[2] to 12.5.
            if (s.find("id (String) = ") != std::string::npos)
                id = std::atol(s.substr(s.find('=') + 1).c_str());
            else if (s.find("a (Real) = ") != std::string::npos && id >= 0 && id < static_cast<long>(out.size()))
                out[id] = std::strtod(s.substr(s.find('=') + 1).c_str(), nullptr);
        }
        pclose(pipe);
    }
    std::remove(csv.c_str());
    rmdir(dir);
    return out;
}

} // namespace testsupport
