#pragma once
// Shapefiles made by the real tools for the tests: ogr2ogr turns a small CSV
// of WKT geometries into a ".shp"; ogrinfo reports a file's extent; cs2cs
// converts coordinates between coordinate systems. A missing tool fails the
// test with a message naming the package to install.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline bool ToolFound(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

// The tool's standard output; `status` its exit status.
inline std::string RunTool(const std::string& command, int* status = nullptr) {
    std::string out;
    if (std::FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        const int rc = ::pclose(p);
        if (status) *status = rc;
    } else if (status) {
        *status = -1;
    }
    return out;
}

// A fresh folder under the temporary folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brakon_shp_XXXXXX").string();
        if (::mkdtemp(pattern.data())) Path = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
    std::string operator/(const std::string& name) const { return Path + "/" + name; }
    std::string Path;
};

// Writes rows of (id, WKT) as a CSV and converts it with ogr2ogr into
// Folder/Name.shp with the given geometry type (-nlt) and EPSG code.
inline std::string MakeShapefile(const ScratchFolder& dir, const std::string& name,
                                 const std::vector<std::string>& wkts, const std::string& geometryType,
                                 int epsg = 2193) {
    const std::string csv = dir / (name + ".csv");
    {
        std::ofstream out(csv);
        out << "id,WKT\n";
        for (size_t i = 0; i < wkts.size(); ++i) out << (i + 1) << ",\"" << wkts[i] << "\"\n";
    }
    const std::string shp = dir / (name + ".shp");
    int status = 0;
    RunTool("ogr2ogr -f 'ESRI Shapefile' '" + shp + "' '" + csv +
                "' -oo GEOM_POSSIBLE_NAMES=WKT -oo KEEP_GEOM_COLUMNS=NO -a_srs EPSG:" + std::to_string(epsg) +
                " -nlt " + geometryType,
            &status);
    EXPECT_EQ(status, 0) << "ogr2ogr failed to write " << shp;
    return shp;
}

struct Extent {
    double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
    bool Found = false;
};

// The "Extent: (minx, miny) - (maxx, maxy)" line of ogrinfo's summary.
inline Extent OgrExtent(const std::string& shp) {
    Extent e;
    const std::string out = RunTool("ogrinfo -al -so '" + shp + "'");
    const size_t at = out.find("Extent: (");
    if (at == std::string::npos) return e;
    e.Found = std::sscanf(out.c_str() + at, "Extent: (%lf, %lf) - (%lf, %lf)", &e.MinX, &e.MinY, &e.MaxX,
                          &e.MaxY) == 4;
    return e;
}

// Pairs converted with cs2cs from one EPSG system to another, each in its
// system's own axis order (EPSG:4167 latitude, longitude; EPSG:2193
// northing, easting; EPSG:27200 easting, northing).
inline std::vector<std::pair<double, double>> Cs2cs(const std::string& from, const std::string& to,
                                                    const std::vector<std::pair<double, double>>& points) {
    ScratchFolder dir;
    const std::string input = dir / "points.txt";
    {
        std::ofstream out(input);
        out.precision(12);
        for (const auto& [a, b] : points) out << a << ' ' << b << '\n';
    }
    const std::string out = RunTool(std::string("cs2cs -f %.9f ") +
                                    from + " " + to + " < '" + input + "'");
    std::vector<std::pair<double, double>> result;
    std::istringstream lines(out);
    double a, b, h;
    while (lines >> a >> b >> h) result.push_back({a, b});
    return result;
}


// What "ogrinfo -al" reports of a one-layer file: the geometry type, the
// feature count, the field lines ("name: Type (width.decimals)") and each
// feature's values (in field order) with its geometry as WKT.
struct OgrFeature {
    std::vector<std::string> Values;
    std::string Geometry;
};
struct OgrLayer {
    std::string GeometryType;
    int FeatureCount = -1;
    std::vector<std::string> Fields;
    std::vector<OgrFeature> Features;
};

inline OgrLayer OgrReadAll(const std::string& file, const std::string& options = "") {
    OgrLayer layer;
    std::istringstream lines(RunTool("ogrinfo -ro -al " + options + " '" + file + "'"));
    std::string line;
    bool inFeature = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Geometry: ", 0) == 0) {
            layer.GeometryType = line.substr(10);
        } else if (line.rfind("Feature Count: ", 0) == 0) {
            layer.FeatureCount = std::atoi(line.c_str() + 15);
        } else if (line.rfind("OGRFeature(", 0) == 0) {
            layer.Features.emplace_back();
            inFeature = true;
        } else if (inFeature && line.rfind("  ", 0) == 0) {
            const size_t eq = line.find(") = ");
            if (eq != std::string::npos && line.find(" (") < eq)
                layer.Features.back().Values.push_back(line.substr(eq + 4));
            else if (line.find(") =") != std::string::npos)
                layer.Features.back().Values.push_back(std::string()); // null value
            else
                layer.Features.back().Geometry = line.substr(2);
        } else if (!inFeature && line.find(": ") != std::string::npos && line.find(" (") != std::string::npos &&
                   line.back() == ')' && line.rfind("Extent", 0) != 0) {
            layer.Fields.push_back(line);
        }
    }
    return layer;
}

// Every number in a text, in order (the coordinates of a WKT geometry).
inline std::vector<double> NumbersIn(const std::string& text) {
    std::vector<double> out;
    const char* p = text.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || ((*p == '-' || *p == '.') && p[1] >= '0' && p[1] <= '9')) {
            char* end = nullptr;
            out.push_back(std::strtod(p, &end));
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

#define REQUIRE_TOOL(tool, package)                                                                     \
    do {                                                                                               \
        if (!testsupport::ToolFound(tool))                                                             \
            FAIL() << "the tool '" << (tool) << "' is missing: install the Debian package " << (package); \
    } while (0)

} // namespace testsupport
