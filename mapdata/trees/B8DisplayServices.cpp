#include "mapdata/trees/B8DisplayServices.h"

#include <memory>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"

namespace {

TB8DisplayServices*& Slot()
{
    static TB8DisplayServices* instance = nullptr;
    return instance;
}

} // namespace

void TB8DisplayServices::ReleaseInstance() { ReleaseInstanceOf(Slot()); }

TB8DisplayServices* TB8DisplayServices::AccessInstance(int request, TFactory factory)
{
    return AccessInstanceWith(Slot(), request, [factory] { return factory ? factory() : new TB8DisplayServices(); });
}

TB8DisplayServices::~TB8DisplayServices()
{
    if (Slot() == this)
        Slot() = nullptr;
}
