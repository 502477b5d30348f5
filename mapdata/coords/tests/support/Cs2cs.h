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

// Ground metres across a map view at the scale of its centre (metres per
// pixel times the view's width in pixels): the geodesic between two points
// a hundredth of the width apart across the centre, read back to latitude
// and longitude by cs2cs, times 100. Centre and width in decimetres of
// NZTM (nztm) or of Web Mercator. NaN when PROJ gave no answer.
double GroundAcrossView(bool nztm, double centreX, double centreY, double width);

} // namespace testsupport
