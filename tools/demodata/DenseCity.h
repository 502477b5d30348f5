#pragma once
// A dense town to measure drawing on: a 20 x 20 km block around Wellington
// laid out as a street grid with a coast on its east side, written as the
// demo module's container (the same member names and layer styles, so that
// the program and the benchmarks load it exactly as they load the demo):
//   Land:      the land, and the parcels (two to a street block);
//   Lakes:     the buildings, one inside most parcels;
//   Rivers:    contour lines around a few hills, and the minor roads
//              (classes 3 and 4, drawn in full passes only);
//   Coastline: the main roads (classes 0 to 2, also drawn while the map
//              moves) and the coast;
//   Towns:     suburb names and street labels.
// Roads are named thick lines (a thickness per class). Two levels of data
// sets: the whole block (the land, the coast, the main roads of classes 0
// and 1, every fifth contour, the suburb names) for views of 40 km and
// more, and 4 x 4 cells of 5 km holding everything below that. Each object
// lies in the one cell that holds its middle, so counts stay exact.
//
// Seeded and deterministic: the same seed gives the same bytes.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kDenseCityRoadClasses = 5;

struct TDenseCityCounts {
    std::array<int64_t, kDenseCityRoadClasses> Roads{}; // by class, 0 the largest
    int64_t Buildings = 0;
    int64_t Parcels = 0;
    int64_t Contours = 0;
    int64_t Labels = 0; // suburb names and street labels
    int64_t RoadTotal() const {
        int64_t n = 0;
        for (int64_t r : Roads) n += r;
        return n;
    }
};

// The width of a road of the class on the ground (decimetres), as the
// named line carries it.
int32_t DenseCityRoadThickness(int roadClass);

// The container of the projection (mpNZTM or mpEPSG3857), named as the
// demo's (DemoContainerName); counts of the detailed level in counts.
std::vector<uint8_t> BuildDenseCityContainer(int projection, uint32_t seed, TDenseCityCounts& counts);

// Writes both projections' containers into <dataFolder>/CME, where the
// program looks for its installed modules; false with the error text.
bool InstallDenseCity(const std::string& dataFolder, uint32_t seed, std::string& errorText,
                      TDenseCityCounts* counts = nullptr);
