#pragma once
// Writes small grid-shift files in the NTv2 layout for tests.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct NTv2Spec {
    std::string systemFrom = "NZGD49", systemTo = "NZGD2000";
    int32_t numFile = 1;
    // Arc seconds, longitudes positive west.
    double sLat = -176400, nLat = -122400, eLong = -648000, wLong = -597600;
    double latInc = 3600 * 2, longInc = 3600 * 2;
    int32_t countAdjust = 0; // added to the true node count
    bool bigEndian = false;
    // Shift of node (row, column) in arc seconds.
    std::function<void(int row, int col, float& dLat, float& dLon)> node =
        [](int row, int col, float& a, float& b) {
            a = 1.0f + row;
            b = 2.0f + 0.5f * col;
        };
};

inline std::vector<uint8_t> BuildNTv2(const NTv2Spec& s, const char* brokenKey = nullptr) {
    std::vector<uint8_t> out;
    auto bytes = [&](const void* p, size_t n, bool swap) {
        const uint8_t* b = static_cast<const uint8_t*>(p);
        std::vector<uint8_t> v(b, b + n);
        if (swap) std::reverse(v.begin(), v.end());
        out.insert(out.end(), v.begin(), v.end());
    };
    auto key = [&](const char* k) {
        std::string t = (brokenKey && std::strcmp(brokenKey, k) == 0) ? "XXXXXXXX" : k;
        t.resize(8, ' ');
        out.insert(out.end(), t.begin(), t.end());
    };
    auto integer = [&](const char* k, int32_t v) {
        key(k);
        bytes(&v, 4, s.bigEndian);
        out.insert(out.end(), 4, 0);
    };
    auto real = [&](const char* k, double v) {
        key(k);
        bytes(&v, 8, s.bigEndian);
    };
    auto text = [&](const char* k, std::string v) {
        key(k);
        v.resize(8, ' ');
        out.insert(out.end(), v.begin(), v.end());
    };
    const int cols = static_cast<int>((s.wLong - s.eLong) / s.longInc) + 1;
    const int rows = static_cast<int>((s.nLat - s.sLat) / s.latInc) + 1;
    integer("NUM_OREC", 11);
    integer("NUM_SREC", 11);
    integer("NUM_FILE", s.numFile);
    text("GS_TYPE", "SECONDS");
    text("VERSION", "TEST1.0");
    text("SYSTEM_F", s.systemFrom);
    text("SYSTEM_T", s.systemTo);
    real("MAJOR_F", 6378388.0);
    real("MINOR_F", 6356911.946);
    real("MAJOR_T", 6378137.0);
    real("MINOR_T", 6356752.314);
    for (int f = 0; f < s.numFile; ++f) {
        text("SUB_NAME", "SUB" + std::to_string(f));
        text("PARENT", "NONE");
        text("CREATED", "01012026");
        text("UPDATED", "01012026");
        real("S_LAT", s.sLat);
        real("N_LAT", s.nLat);
        real("E_LONG", s.eLong);
        real("W_LONG", s.wLong);
        real("LAT_INC", s.latInc);
        real("LONG_INC", s.longInc);
        integer("GS_COUNT", cols * rows + s.countAdjust);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                float a, b, acc = 0.01f;
                s.node(r, c, a, b);
                if (f > 0) a = b = 999.0f; // later sub-grids must not be read
                bytes(&a, 4, s.bigEndian);
                bytes(&b, 4, s.bigEndian);
                bytes(&acc, 4, s.bigEndian);
                bytes(&acc, 4, s.bigEndian);
            }
    }
    return out;
}

} // namespace testsupport
