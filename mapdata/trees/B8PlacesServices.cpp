/*
 * Keeps the one places-services instance in a static slot, which AccessInstance serves,
 * ReleaseInstance frees and the destructor clears.
 */
#include "mapdata/trees/B8PlacesServices.h"

#include <memory>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"

namespace {

TB8PlacesServices*& B8PlacesServicesSlot()
{
    static TB8PlacesServices* instance = nullptr;
    return instance;
}

} // namespace

void TB8PlacesServices::ReleaseInstance() { ReleaseInstanceOf(B8PlacesServicesSlot()); }

TB8PlacesServices* TB8PlacesServices::AccessInstance(int request, TFactory factory)
{
    return AccessInstanceWith(B8PlacesServicesSlot(), request, [factory] { return factory ? factory() : new TB8PlacesServices(); });
}

TB8PlacesServices::~TB8PlacesServices()
{
    // Only the instance held in the slot empties it; destroying another one leaves the slot alone.
    if (B8PlacesServicesSlot() == this)
        B8PlacesServicesSlot() = nullptr;
}
