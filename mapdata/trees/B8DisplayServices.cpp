#include "mapdata/trees/B8DisplayServices.h"

#include <memory>

#include "foundation/base/QSError.h"

namespace {

std::unique_ptr<TB8DisplayServices>& Slot()
{
    static std::unique_ptr<TB8DisplayServices> instance; // freed at program exit
    return instance;
}

} // namespace

TB8DisplayServices* TB8DisplayServices::AccessInstance(int request, TFactory factory)
{
    switch (request) {
    case 0: return Slot().get();
    case 1:
        if (!Slot())
            Slot().reset(factory ? factory() : new TB8DisplayServices());
        return Slot().get();
    case 2: Slot().reset(); return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TB8DisplayServices::~TB8DisplayServices()
{
    if (Slot().get() == this)
        Slot().release();
}
