#pragma once
// Asks GDAL's ogrinfo (SQLite dialect, over an empty GeoJSON source) for
// one number per SQL expression, in one run. Fails the calling test with a
// clear message when ogrinfo is missing.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

inline bool HaveOgrinfo() { return std::system("ogrinfo --version > /dev/null 2>&1") == 0; }

// Answers one value per expression; an empty vector when the run failed.
inline std::vector<double> GdalSqlNumbers(const std::vector<std::string>& exprs) {
    std::vector<double> out;
    if (!HaveOgrinfo()) {
        ADD_FAILURE() << "ogrinfo (package gdal-bin) is needed for this test: apt-get install gdal-bin";
        return out;
    }
    // Names of this process alone: ctest runs tests of one executable side
    // by side, and a file another test rewrites gives wrong answers.
    const std::string dir = ::testing::TempDir();
    const std::string stem = dir + "brakon_gdal_" + std::to_string(::getpid());
    const std::string source = stem + "_empty.geojson";
    const std::string sqlFile = stem + ".sql";
    std::ofstream(source) << R"({"type":"FeatureCollection","features":[]})";
    std::ostringstream sql;
    for (size_t i = 0; i < exprs.size(); ++i) {
        if (i) sql << " UNION ALL ";
        sql << "SELECT " << i << " AS k, " << exprs[i] << " AS v";
    }
    std::ofstream(sqlFile) << sql.str();
    // GEOS writes its warnings (an invalid ring) to the error stream in the
    // middle of a feature's lines: they go to a file of their own.
    const std::string errFile = stem + ".err";
    const std::string cmd = "ogrinfo -q -dialect SQLite -sql @" + sqlFile + " " + source + " 2>" + errFile;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    pclose(p);
    std::remove(source.c_str());
    std::remove(sqlFile.c_str());
    std::string errors;
    {
        std::ifstream err(errFile);
        errors.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    }
    std::remove(errFile.c_str());
    std::istringstream lines(text);
    std::string line;
    std::vector<double> values(exprs.size(), std::nan(""));
    long key = -1;
    size_t got = 0;
    while (std::getline(lines, line)) {
        auto at = line.find(" = ");
        if (at == std::string::npos) continue;
        if (line.find("k (") != std::string::npos) key = std::stol(line.substr(at + 3));
        else if (line.find("v (") != std::string::npos && key >= 0 && size_t(key) < values.size()) {
            values[size_t(key)] = std::strtod(line.c_str() + at + 3, nullptr);
            ++got;
        }
    }
    if (got != exprs.size()) {
        ADD_FAILURE() << "ogrinfo answered " << got << " of " << exprs.size() << " values:\n" << text.substr(0, 2000) << errors.substr(0, 2000);
        return out;
    }
    return values;
}

} // namespace testsupport
