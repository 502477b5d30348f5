#pragma once
// Runs GDAL's command-line tools over files the tests wrote: the reference
// our heights and slopes are checked against. A missing tool fails the
// calling test with a clear message.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qdemtest {

// A fresh folder under the temporary folder, removed with everything in it
// when the object goes.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool HaveGdal();

// gdallocationinfo -valonly over the points, all in one run: with geoloc the
// points are georeferenced coordinates, else pixel and line. One value per
// point; none where GDAL printed nothing (off the raster).
std::vector<std::optional<double>> GdalLocationValues(const std::string& file,
                                                      const std::vector<std::pair<double, double>>& points,
                                                      bool geoloc);

// gdaldem slope (degrees, Horn's method) into a GeoTIFF; scale is the
// ratio of vertical to horizontal units. False when it failed.
bool GdalDemSlope(const std::string& input, const std::string& output, double scale);

} // namespace qdemtest
