#include "display/layers/B8SHPLayerServices.h"

#include <memory>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/QControlerMapDataProjection.h"

namespace {

TB8SHPLayerServices*& B8SHPLayerServicesSlot() {
    static TB8SHPLayerServices* instance = nullptr;
    return instance;
}

} // namespace

void TB8SHPLayerServices::ReleaseInstance() { ReleaseInstanceOf(B8SHPLayerServicesSlot()); }

TB8SHPLayerServices* TB8SHPLayerServices::AccessInstance(int request, TFactory factory) {
    // Without a factory nothing is made: the base class is abstract.
    return AccessInstanceWith(B8SHPLayerServicesSlot(), request, [factory]() -> TB8SHPLayerServices* { return factory ? factory() : nullptr; });
}

TB8SHPLayerServices::~TB8SHPLayerServices() {
    if (B8SHPLayerServicesSlot() == this) B8SHPLayerServicesSlot() = nullptr;
}

std::string TB8SHPLayerServices::BoundsRefusal(const std::string&, const uint8_t*, const TB8ProjectionInfo*) {
    return "SHP violates bounds (possibly incorrect projection).";
}

TRect GetNativeMapBounds() {
    TB8ControlerProjection nztm;
    nztm.CurrentProjection = mpNZTM;
    return nztm.GetMapBounds();
}

TRect GetCurrentMapBounds() {
    if (auto* c = dynamic_cast<TB8ControlerProjection*>(TQControlerMapDataProjection::AccessInstance(0)))
        return c->GetMapBounds();
    TB8ControlerProjection nztm;
    nztm.CurrentProjection = mpNZTM;
    return nztm.GetMapBounds();
}
