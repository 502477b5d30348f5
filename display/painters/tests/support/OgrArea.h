#pragma once
// Areas of polygons given as WKT, computed by GDAL: ogrinfo with the SQLite
// dialect and ST_Area over a CSV file of the polygons, in one run.
#include <string>
#include <vector>

namespace testsupport {

bool HaveOgrInfo();
// One area per polygon, in order; NaN where ogrinfo gave none. Fails the
// calling test (ADD_FAILURE) when ogrinfo is missing.
std::vector<double> OgrAreas(const std::vector<std::string>& wkts);

} // namespace testsupport
