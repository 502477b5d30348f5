#pragma once
// Stand-ins for what the data manager takes from the libraries above it: a
// render queue class with a busy switch, a routes and a tide-ports class,
// and services that record what the manager asks of them. A test installs
// them for its lifetime.
#include <string>
#include <vector>

#include "foundation/objects/B8Types.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8PlacesServices.h"

namespace testsupport {

class TStandInRenderQueue : public B8BaseRoot {
    QC_DECLARE_CLASS(TStandInRenderQueue)
public:
    using B8BaseRoot::B8BaseRoot;
    bool Busy = false;
};

class TStandInRouteRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TStandInRouteRoot)
public:
    using B8BaseRoot::B8BaseRoot;
};

class TStandInTidePortsRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TStandInTidePortsRoot)
public:
    using B8BaseRoot::B8BaseRoot;
};

// Each call the manager makes, as a line ("flush release", "release cells",
// "render data", "routes", "styles", "trip").
struct ServiceLog {
    std::vector<std::string> Calls;
    TB8RenderDataRoots RenderData;
    TQCItem* Routes = nullptr;
    TQCItem* MapStyles = nullptr;
    TQCItem* StylesQueue = nullptr;
    TQCItem* Trip = nullptr;
    std::vector<uint8_t> RouteBlock; // answered for a TStandInRouteRoot
};

// Installs recording services while it lives.
class StandInManagerServices {
public:
    StandInManagerServices();
    ~StandInManagerServices();
    StandInManagerServices(const StandInManagerServices&) = delete;
    StandInManagerServices& operator=(const StandInManagerServices&) = delete;
    ServiceLog Log;
};

} // namespace testsupport
