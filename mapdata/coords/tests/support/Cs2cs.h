#pragma once
// Runs PROJ's cs2cs once over a batch of points: the reference our
// coordinate conversions are checked against.
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Each input pair is written as "a b" in the axis order the CRS pair expects;
// each output is the first two numbers cs2cs prints for that line (NaN when
// it printed '*'). Fails the calling test (ADD_FAILURE) when cs2cs is missing.
std::vector<std::pair<double, double>> RunCs2cs(const std::string& from, const std::string& to,
                                                const std::vector<std::pair<double, double>>& in);

bool HaveCs2cs();

// PROJ's geod on GRS80: the length in metres of the geodesic between each
// pair of places (latitude, longitude in degrees). Fails the calling test
// when geod is missing.
struct GeodLine {
    double Lat1, Lon1, Lat2, Lon2;
};
std::vector<double> RunGeodDistances(const std::vector<GeodLine>& lines);

} // namespace testsupport
