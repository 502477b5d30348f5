#include "mapdata/trees/B8PlacesServices.h"

#include <memory>

#include "foundation/base/QSError.h"

namespace {

std::unique_ptr<TB8PlacesServices>& Slot()
{
    static std::unique_ptr<TB8PlacesServices> instance; // freed at program exit
    return instance;
}

} // namespace

TB8PlacesServices* TB8PlacesServices::AccessInstance(int request, TFactory factory)
{
    switch (request) {
    case 0: return Slot().get();
    case 1:
        if (!Slot())
            Slot().reset(factory ? factory() : new TB8PlacesServices());
        return Slot().get();
    case 2: Slot().reset(); return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TB8PlacesServices::~TB8PlacesServices()
{
    if (Slot().get() == this)
        Slot().release();
}
