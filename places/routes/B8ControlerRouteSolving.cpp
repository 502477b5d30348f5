#include "places/routes/B8ControlerRouteSolving.h"

#include <memory>

#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "places/routes/B8QCRouteRoot.h"

namespace {

TB8ControlerRouteSolving*& Slot()
{
    static TB8ControlerRouteSolving* instance = nullptr;
    return instance;
}

} // namespace

void TB8ControlerRouteSolving::ReleaseInstance() { ReleaseInstanceOf(Slot()); }

TB8ControlerRouteSolving* TB8ControlerRouteSolving::AccessInstance(int request)
{
    return AccessInstanceWith(Slot(), request, [] { return new TB8ControlerRouteSolving(); });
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
    if (Slot() == this)
        Slot() = nullptr;
}
