#pragma once
// Deterministic spreads of geographic points over New Zealand for the
// comparisons with PROJ: (latitude, longitude) in degrees.
#include <random>
#include <utility>
#include <vector>

namespace testsupport {

inline std::vector<std::pair<double, double>> SpreadPoints(int count, double south, double north,
                                                           double west, double east,
                                                           unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> lat(south, north), lon(west, east);
    std::vector<std::pair<double, double>> pts;
    pts.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double a = lat(gen);
        pts.emplace_back(a, lon(gen));
    }
    return pts;
}

// Mainland, Stewart Island and the offshore islands inside the NZ grids.
inline std::vector<std::pair<double, double>> MainlandPoints(int count = 1000) {
    return SpreadPoints(count, -47.3, -34.4, 166.4, 178.6, 20260101);
}

// The Chatham Islands, west of the antimeridian.
inline std::vector<std::pair<double, double>> ChathamPoints(int count = 200) {
    return SpreadPoints(count, -44.4, -43.7, -176.9, -176.2, 20260102);
}

} // namespace testsupport
