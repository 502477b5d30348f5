#pragma once
// A parcel module for the painter and element tests: map-data blocks of
// polygons each followed by its int32 parcel identifier (as the cadastral
// layers keep them), installed as vector-module layers by unique ID, and
// the cadastral files in a "DCDB" folder found by a locator of its own.
#include <filesystem>
#include <string>
#include <vector>

#include "display/layers/tests/support/VectorModuleFixture.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "places/cadastral/B8RenderElementDCDB.h"

namespace dcdbtest {

// The parcel element registered with the layer factory before any test
// builds a queue class.
inline const bool kParcelElementRegistered = (RegisterParcelElement(), true);

struct ParcelShape {
    int32_t Id = 0;
    std::vector<TPoint> Ring; // native decimetres
};

// Polygons with their identifiers behind the points; cutLast leaves the
// last identifier short of the block's end by that many bytes.
inline TQMOBlock ParcelBlock(const std::vector<ParcelShape>& parcels, uint8_t encoding, int cutLast = 0)
{
    std::vector<std::vector<uint8_t>> data;
    int32_t total = 0;
    for (const ParcelShape& p : parcels) {
        std::vector<uint8_t> d = EncodePackedPoints(p.Ring, encoding);
        total += static_cast<int32_t>(d.size()) + 4;
        data.push_back(std::move(d));
    }
    total -= cutLast;
    const auto n = static_cast<int32_t>(parcels.size());
    TQMOBlock block(CalcMapDataBlockSize(n, total));
    TRect all{0, 0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        const TRect b = PointsWorldBounds(parcels[size_t(i)].Ring.data(), int32_t(parcels[size_t(i)].Ring.size()));
        all = i == 0 ? b : UnionWorldRects(all, b);
    }
    // The header first: the data area lies behind the entries it counts.
    InitMapDataBlock(block.data(), static_cast<uint32_t>(block.size()), all, n, 0);
    uint32_t offset = 0;
    for (int32_t i = 0; i < n; ++i) {
        const TRect b = PointsWorldBounds(parcels[size_t(i)].Ring.data(), int32_t(parcels[size_t(i)].Ring.size()));
        InitMapObjectEntry(GetMapObjectEntry(block.data(), i + 1), mokPolygon, b,
                           static_cast<int32_t>(data[size_t(i)].size()), offset, 0);
        uint8_t* at = GetMapDataArea(block.data()) + offset;
        std::copy(data[size_t(i)].begin(), data[size_t(i)].end(), at);
        const int32_t id = parcels[size_t(i)].Id;
        for (int k = 0; k < 4; ++k)
            if (offset + data[size_t(i)].size() + size_t(k) < uint32_t(total))
                at[data[size_t(i)].size() + size_t(k)] = static_cast<uint8_t>(uint32_t(id) >> (8 * k));
        offset += static_cast<uint32_t>(data[size_t(i)].size()) + 4;
    }
    return block;
}

inline ParcelShape Box(int32_t id, int32_t left, int32_t bottom, int32_t right, int32_t top)
{
    return {id, {{left, bottom}, {left, top}, {right, top}, {right, bottom}, {left, bottom}}};
}

class TDcdbFolderLocator : public TQControlerIO {
public:
    static std::string& Folder()
    {
        static std::string folder;
        return folder;
    }
    std::string FindInKindFolder(const std::string& name, bool, const std::string& kind, int) override
    {
        return kind == "DCDB" ? Folder() + std::filesystem::path(name).filename().string() : name;
    }
};

} // namespace dcdbtest
