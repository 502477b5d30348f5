#include "display/layers/B8SHPLayerServices.h"

#include <memory>

#include "foundation/base/QSError.h"
#include "mapdata/coords/QControlerMapDataProjection.h"

namespace {

std::unique_ptr<TB8SHPLayerServices>& Slot() {
    static std::unique_ptr<TB8SHPLayerServices> instance; // freed at program exit
    return instance;
}

} // namespace

TB8SHPLayerServices* TB8SHPLayerServices::AccessInstance(int request, TFactory factory) {
    switch (request) {
    case 0: return Slot().get();
    case 1:
        if (!Slot() && factory) Slot().reset(factory());
        return Slot().get();
    case 2: Slot().reset(); return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TB8SHPLayerServices::~TB8SHPLayerServices() {
    if (Slot().get() == this) Slot().release();
}

TRect GetCurrentMapBounds() {
    if (auto* c = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        return c->GetMapBounds();
    TB8ControlerProjection nztm;
    nztm.CurrentProjection = mpNZTM;
    return nztm.GetMapBounds();
}
