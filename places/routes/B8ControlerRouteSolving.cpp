#include "places/routes/B8ControlerRouteSolving.h"

#include <memory>

#include "foundation/base/QSError.h"
#include "places/routes/B8QCRouteRoot.h"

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

void TB8ControlerRouteSolving::SetTripRoot(TB8RouteRoot* root)
{
    if (root == TripRoot)
        return;
    TQObserverManager* observers = TQObserverManager::Instance();
    observers->UnsubscribeAll(this);
    TripRoot = root;
    if (root)
        observers->Subscribe(
            this, root,
            TQObserverHandler([this](TQObservedItem* item, TQObservedItem*, TQCChangeFlags) {
                if (item == TripRoot)
                    TripRoot = nullptr;
            }, "trip root"),
            cfDestroying, false);
}

TB8ControlerRouteSolving::~TB8ControlerRouteSolving()
{
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(this);
    if (Slot().get() == this)
        Slot().release();
}
