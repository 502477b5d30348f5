/*
 * Keeps the one display-services object in a function-local slot that creation, release and the
 * destructor share.
 */
#include "mapdata/trees/B8DisplayServices.h"

#include <memory>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"

namespace {

TB8DisplayServices*& B8DisplayServicesSlot()
{
    static TB8DisplayServices* instance = nullptr;
    return instance;
}

} // namespace

void TB8DisplayServices::ReleaseInstance() { ReleaseInstanceOf(B8DisplayServicesSlot()); }

TB8DisplayServices* TB8DisplayServices::AccessInstance(int request, TFactory factory)
{
    return AccessInstanceWith(B8DisplayServicesSlot(), request, [factory] { return factory ? factory() : new TB8DisplayServices(); });
}

TB8DisplayServices::~TB8DisplayServices()
{
    // Only the registered instance empties the slot, so destroying a different object leaves the
    // registration intact.
    if (B8DisplayServicesSlot() == this)
        B8DisplayServicesSlot() = nullptr;
}
