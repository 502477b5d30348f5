// Arbitrary bytes as the cadastral data files: the first byte picks the
// legal file, the appellation trio (the bytes split in three) or the
// encumbrance file. Look-ups answer "not found" or an error code, never a
// fault nor a read past what the file holds.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "places/cadastral/B8ControlerEncumbranceData.h"
#include "places/cadastral/B8DcdbLegal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const uint8_t pick = data[0] % 3;
    ++data, --size;
    volatile size_t sink = 0;
    if (pick == 0) {
        const std::string path = fuzzsupport::WriteScratchFile("TMDcdbLegal.dat", data, size);
        for (int32_t parcel : {0, 1, 100, 1001, -1, 0x7FFFFFFF}) {
            for (bool compact : {false, true}) {
                std::vector<TQPolygonTextLine> lines;
                const int r = ReadLegalInfo(parcel, path, lines, nullptr, compact, !compact);
                if (r < 0 || r > 5) __builtin_trap();
                for (const auto& l : lines) sink = sink + l.Text.size();
            }
        }
    } else if (pick == 1) {
        const size_t a = size / 3, b = 2 * size / 3;
        fuzzsupport::WriteScratchFile("TMDcdbApp.dax", data, a);
        fuzzsupport::WriteScratchFile("TMDcdbApp.dai", data + a, b - a);
        const std::string dab = fuzzsupport::WriteScratchFile("TMDcdbApp.dab", data + b, size - b);
        for (int32_t parcel : {0, 1, 1001, -5}) {
            TQStringList lines;
            GetParcelLegalInfo(dab, "TMDcdbLegal.dat", parcel, lines);
            for (const auto& l : lines) sink = sink + l.size();
        }
    } else {
        const std::string path = fuzzsupport::WriteScratchFile("TMDcdbTitle.enc", data, size);
        TB8ControlerEncumbranceData enc;
        enc.LoadFrom(path);
        for (int32_t parcel : {0, 1, 1001, -5, 0x7FFFFFFF}) {
            const int c = enc.CategoryOf(parcel);
            if (c < -1 || c > 255) __builtin_trap();
        }
    }
    return 0;
}
