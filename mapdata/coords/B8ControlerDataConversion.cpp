#include "mapdata/coords/B8ControlerDataConversion.h"

#include "foundation/files/QControlerIO.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/modules/QCBaseMO.h"

namespace {

std::unique_ptr<TB8ControlerDataConversion>& Slot() {
    static std::unique_ptr<TB8ControlerDataConversion> instance; // freed at program exit
    return instance;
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
