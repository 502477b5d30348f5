#include "mapdata/trees/B8PlacesServices.h"

#include <memory>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"

namespace {

TB8PlacesServices*& Slot()
{
    static TB8PlacesServices* instance = nullptr;
    return instance;
}

} // namespace

void TB8PlacesServices::ReleaseInstance() { ReleaseInstanceOf(Slot()); }

TB8PlacesServices* TB8PlacesServices::AccessInstance(int request, TFactory factory)
{
    return AccessInstanceWith(Slot(), request, [factory] { return factory ? factory() : new TB8PlacesServices(); });
}

TB8PlacesServices::~TB8PlacesServices()
{
    if (Slot() == this)
        Slot() = nullptr;
}
