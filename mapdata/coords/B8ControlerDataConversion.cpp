#include "mapdata/coords/B8ControlerDataConversion.h"

#include "foundation/files/QControlerIO.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/modules/QCBaseMO.h"

#include <cstring>
#include <vector>

namespace {

std::unique_ptr<TB8ControlerDataConversion>& Slot() {
    static std::unique_ptr<TB8ControlerDataConversion> instance; // freed at program exit
    return instance;
}

// The item and every item below it, in tree order.
std::vector<TQCItem*> ItemAndSubtree(TQCItem* item) {
    std::vector<TQCItem*> items;
    if (!item) return items;
    items.push_back(item);
    for (TQCFastTraveler t(item); !t.Done; t.Next()) items.push_back(t.Current);
    return items;
}

} // namespace

TB8ControlerDataConversion* TB8ControlerDataConversion::AccessInstance(int request) {
    switch (request) {
    case 0: return Slot().get();
    case 1:
        if (!Slot()) Slot() = std::make_unique<TB8ControlerDataConversion>();
        return Slot().get();
    case 2: Slot().reset(); return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TB8ControlerDataConversion::TB8ControlerDataConversion() = default;
TB8ControlerDataConversion::~TB8ControlerDataConversion() = default;

TQSQMDReprojector& TB8ControlerDataConversion::GetReprojector() {
    if (!Reprojector) {
        Reprojector = std::make_unique<TQSQMDReprojector>();
        Reprojector->SetGridFile(TQControlerIO::Instance()->FindFile(GridFileName));
    }
    return *Reprojector;
}

bool TB8ControlerDataConversion::ReprojectMapData(TQMOBlock& block, int fromProjection, int toProjection) {
    const int from = TQSQMDReprojector::MapProjectionCode(fromProjection);
    const int to = TQSQMDReprojector::MapProjectionCode(toProjection);
    if (from == rpUnsupported || from == to) return false;
    return GetReprojector().ReprojectBlock(block.data(), block.size(), true, TQToProjection{to},
                                           TQFromProjection{from});
}

int TB8ControlerDataConversion::ConvertTree(TQCItem* item, int fromProjection, int toProjection) {
    const int from = TQSQMDReprojector::MapProjectionCode(fromProjection);
    const int to = TQSQMDReprojector::MapProjectionCode(toProjection);
    if (!item || from == rpUnsupported || to == rpUnsupported || from == to) return 0;
    TQSQMDReprojector& reprojector = GetReprojector();
    struct Block {
        TQCBaseMO* Collection;
        std::vector<uint8_t> Converted;
    };
    struct Location {
        TB8AbsGoto* Goto;
        TPoint Converted;
    };
    std::vector<Block> blocks;
    std::vector<Location> locations;
    item->BeginUpdate();
    try {
        // Everything is converted on copies first: a failure part way then
        // leaves the whole tree as it was.
        for (TQCItem* i : ItemAndSubtree(item)) {
            if (auto* collection = dynamic_cast<TQCBaseMO*>(i)) {
                int32_t size = 0;
                const uint8_t* block = collection->GetMapData(size);
                if (!block || size <= 0) continue;
                std::vector<uint8_t> copy(block, block + size);
                if (!reprojector.ReprojectBlock(copy.data(), copy.size(), true, TQToProjection{to},
                                                TQFromProjection{from})) {
                    item->EndUpdate(true);
                    return 0;
                }
                blocks.push_back({collection, std::move(copy)});
            } else if (auto* location = dynamic_cast<TB8AbsGoto*>(i)) {
                if (location->GetCoordinateProjection() != fromProjection) continue;
                TPoint converted;
                if (!reprojector.ReprojectPointCopy({location->GetViewLeft(), location->GetViewTop()}, converted,
                                                    from, to)) {
                    item->EndUpdate(true);
                    return 0;
                }
                locations.push_back({location, converted});
            }
        }
        for (Block& b : blocks) {
            int32_t size = 0;
            uint8_t* block = b.Collection->GetMapData(size);
            std::memcpy(block, b.Converted.data(), b.Converted.size());
            b.Collection->MapDataChanged();
            b.Collection->Notify(b.Collection, cfMapObjectContent, true);
        }
        for (Location& l : locations) {
            l.Goto->SetViewLeft(l.Converted.X);
            l.Goto->SetViewTop(l.Converted.Y);
            l.Goto->SetCoordinateProjection(static_cast<uint8_t>(toProjection));
        }
    } catch (...) {
        item->EndUpdate(true);
        throw;
    }
    item->EndUpdate(true);
    return static_cast<int>(blocks.size() + locations.size());
}

int TB8ControlerDataConversion::ConvertSubtreeBlocks(TQCItem* item, int fromProjection, int toProjection) {
    if (!item) return 0;
    const int from = TQSQMDReprojector::MapProjectionCode(fromProjection);
    const int to = TQSQMDReprojector::MapProjectionCode(toProjection);
    if (from == rpUnsupported || from == to) return 0;
    int converted = 0;
    auto convert = [&](TQCItem* node) {
        auto* mo = dynamic_cast<TQCBaseMO*>(node);
        if (!mo || !mo->GetBlock()) return;
        try {
            if (GetReprojector().ReprojectBlock(mo->GetBlock(), mo->GetMapDataSize(), true, TQToProjection{to},
                                                TQFromProjection{from})) {
                mo->MapDataChanged();
                ++converted;
            }
        } catch (const std::exception&) {
            // The old-data import takes what converts and keeps the rest.
        }
    };
    convert(item);
    for (TQCFastTraveler t(item); !t.Done; t.Next()) convert(t.Current);
    return converted;
}
