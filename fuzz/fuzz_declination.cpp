// Arbitrary bytes as a declination model: the first byte chooses the binary
// image (".mdc") or the published text coefficient layout, the rest is the
// file. A model that loads answers field values for places and years in and
// out of its range; none may crash or hang.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/FuzzSupport.h"
#include "mapdata/coords/QIGRFDeclination.h"

namespace {
class Calculator : public TIGRFQMagneticDeclinationCalculator {
public:
    Calculator() = default;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool binary = data[0] & 1;
    const std::string path = fuzzsupport::WriteScratchFile(binary ? "model.mdc" : "model.txt", data + 1, size - 1);
    Calculator calc;
    try {
        if (!calc.LoadModels(path, binary)) return 0;
    } catch (const std::exception&) {
        return 0; // a malformed number in a text model raises, as documented
    }
    volatile double sink = calc.GetLastModelIndex();
    for (double year : {0.0, 1900.0, 1987.25, 2024.5, 2100.0, -5.0, 1e9})
        for (const auto& [lat, lon] : {std::pair{-41.3, 174.8}, {90.0, 0.0}, {-90.0, 180.0}, {0.0, -179.9}}) {
            double d = 0, i = 0, f = 0;
            calc.ComputeField(year, lat, lon, 0.0, d, i, f);
            sink = sink + d + i + f;
        }
    sink = sink + calc.ChooseModel(2020.0);
    return 0;
}
