// Arbitrary bytes as an NTv2 grid-shift file, in either byte order: reading
// must refuse what it cannot use and keep to the file; a grid that loads
// shifts points in its area and beyond it without fault.
#include "mapdata/coords/QGridShiftNTv2.h"

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool swap = data[0] & 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    TQGridShiftNTv2 grid;
    std::istringstream in(bytes);
    if (grid.Read(in, swap) != gsOK || !grid.Loaded)
        return 0;
    // Corners, the middle and points outside, in degrees (longitudes positive west).
    const double s = grid.S_LAT / 3600, n = grid.N_LAT / 3600, e = grid.E_LONG / 3600, w = grid.W_LONG / 3600;
    const double points[][2] = {{s, e}, {n, w}, {(s + n) / 2, (e + w) / 2}, {s - 1, e}, {n + 1e-9, w}, {NAN, 0}};
    for (const auto& p : points) {
        double lat = 0, lon = 0;
        grid.ForwardDegrees(p[0], p[1], lat, lon);
        grid.InverseDegrees(p[0], p[1], lat, lon);
    }
    TQNZGD49to2000GridShiftNTv2 nz;
    std::istringstream again(bytes);
    if (nz.Read(again, swap) == gsOK) {
        double lat = 0, lon = 0;
        nz.ForwardDegrees(-41, 174, lat, lon);
        nz.InverseDegrees(-41, 174, lat, lon);
    }
    return 0;
}
