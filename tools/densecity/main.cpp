// brakon_densecity: writes the dense town (see DenseCity.h) as the demo
// module's containers. Usage: brakon_densecity <data folder> [seed]; writes
// <data folder>/CME/TMBNDemo.cme and WMBNDemo.cme. A program started with
// that data folder draws the town in place of the demo map.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/demodata/DenseCity.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: %s <data folder> [seed]\n", argv[0]);
        return 2;
    }
    const uint32_t seed = argc == 3 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 1;
    std::string error;
    TDenseCityCounts c;
    if (!InstallDenseCity(argv[1], seed, error, &c)) {
        std::fprintf(stderr, "brakon_densecity: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s/CME: road parts %lld (by class %lld %lld %lld %lld %lld), buildings %lld, parcels %lld, "
                "contour lines %lld, labels %lld\n",
                argv[1], (long long)c.RoadTotal(), (long long)c.Roads[0], (long long)c.Roads[1],
                (long long)c.Roads[2], (long long)c.Roads[3], (long long)c.Roads[4], (long long)c.Buildings,
                (long long)c.Parcels, (long long)c.Contours, (long long)c.Labels);
    return 0;
}
