#include "places/routes/B8ControlerRouteSolving.h"

#include <memory>

#include "foundation/base/QSError.h"

namespace {

std::unique_ptr<TB8ControlerRouteSolving>& Slot()
{
    static std::unique_ptr<TB8ControlerRouteSolving> instance; // freed at program exit
    return instance;
}

} // namespace

TB8ControlerRouteSolving* TB8ControlerRouteSolving::AccessInstance(int request)
{
    switch (request) {
    case 0: return Slot().get();
    case 1:
        if (!Slot())
            Slot() = std::make_unique<TB8ControlerRouteSolving>();
        return Slot().get();
    case 2: Slot().reset(); return nullptr;
    default: RaiseIllegalAccessRequest(request);
    }
}

TB8ControlerRouteSolving::~TB8ControlerRouteSolving()
{
    if (Slot().get() == this)
        Slot().release();
}
