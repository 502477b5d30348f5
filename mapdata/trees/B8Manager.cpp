/*
 * Builds and owns the root items of the application's data trees, and tells the rest of the
 * program where they are and when they change. The constructors create the roots and GetRoot hands
 * them out by index; a parallel table supplies flags and a file name for each index. Start then
 * loads the modules, subscribes to tree changes, registers message handlers and passes plain
 * pointers to the display, places and data access services. From then on TreeChanged turns tree
 * edits into messages. TB8ManagerBase covers the core trees, and TB8Manager adds six more on top
 * of it.
 */
#include "mapdata/trees/B8Manager.h"

#include <array>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "mapdata/trees/QMapGrids.h"

namespace {

struct TRootEntry {
    uint32_t Flags;
    const char* FileName;
};

// The position of a row is the root index, so rows must stay in step with the dr constants used in
// GetRoot. TB8ManagerBase reads rows 0 to 8 only, TB8Manager all 15: index 9 gives flags 0 from
// the base and 3 with "TMBrakon.gto" from TB8Manager.
constexpr std::array<TRootEntry, 15> kRoots{{
    {1, ""},
    {515, "Brakon.rqs"},
    {3, "TMBrakon.ume"},
    {0, ""},
    {3, "TMBrakon.ui"},
    {1, ""},
    {3, "Brakon.dsd"},
    {3, "Brakon.bmm"},
    {3, "Brakon.ugd"},
    {3, "TMBrakon.gto"},
    {1, ""},
    {3, "Brakon.se"},
    {1, "TMBrakon.rpf"},
    {643, "TMBrakon.grd"},
    {643, "Brakon.pd"},
}};

// Rejects negative indexes before the callers cast to size_t, where -1 would become a huge
// subscript.
bool InRange(int index, int count) { return index >= 0 && index < count; }

// The root has no parent and id -1, and takes the caption of its class as its name.
template <class T>
std::unique_ptr<T> MakeRoot()
{
    return NewItem<T>(nullptr, -1, T::StaticClass().GetClassCaption());
}

// A root of a class that another library names; none without the class or
// when the class makes no container.
std::unique_ptr<TQC> MakeRootOfClass(const TQCItemClass* cls)
{
    if (!cls)
        return nullptr;
    std::unique_ptr<TQCItem> item(cls->CreateInstance(nullptr, -1, cls->GetClassCaption()));
    // Ownership moves only after the cast succeeds. An item that is no container stays with the
    // first pointer and is deleted on return.
    if (auto* container = dynamic_cast<TQC*>(item.get())) {
        item.release();
        return std::unique_ptr<TQC>(container);
    }
    return nullptr;
}

void Post(void* sender, int message) { TB8ControlerMsg::Instance()->Post(sender, TB8MsgSet{message}); }

TB8DisplayServices* Display() { return TB8DisplayServices::Instance(); }

} // namespace

// ---- TB8ManagerBase

TB8ManagerBase::TB8ManagerBase()
{
    Modules = MakeRoot<TB8ModulesRoot>();
    MakeRenderQueue();
    UserObjects = MakeRoot<TB8UserQMORoot>();
    UserIcons = MakeRoot<TB8UserIconRoot>();
    Links = MakeRoot<TB8LinkQMORoot>();
    DataServers = MakeRoot<TB8DataServerQMORoot>();
    MapMarkers = MakeRoot<TB8MapMarkerRoot>();
    Gps = MakeRoot<TB8GpsQMORoot>();
}

// Runs inside the constructor, where the call reaches this class's GetRenderQueueClass even if a
// derived class has its own. The queue stays null when no class is supplied, hence the checks for
// it further down.
void TB8ManagerBase::MakeRenderQueue() { RenderQueue = MakeRootOfClass(GetRenderQueueClass()); }

TB8ManagerBase::~TB8ManagerBase()
{
    // Nothing may call into a manager that is gone, also when Stop never ran.
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(this);
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
        bus->RemoveHandlers(this);
    // The roots go only after observers and handlers are detached, so their destruction cannot
    // call back into this object.
    Modules.reset();
    RenderQueue.reset();
    UserObjects.reset();
    UserIcons.reset();
    Links.reset();
    DataServers.reset();
    MapMarkers.reset();
    Gps.reset();
}

const TQCItemClass* TB8ManagerBase::GetRenderQueueClass() const { return Display()->GetRenderQueueClass(); }

// The manager keeps ownership of what it returns. Null means an unknown index or a root that could
// not be made.
TQCItem* TB8ManagerBase::GetRoot(int index)
{
    switch (index) {
    case drModules: return Modules.get();
    case drRenderQueue: return RenderQueue.get();
    case drUserObjects: return UserObjects.get();
    case drUserIcons: return UserIcons.get();
    case drLinks: return Links.get();
    case drDataServers: return DataServers.get();
    case drMapMarkers: return MapMarkers.get();
    case drGps: return Gps.get();
    default: return nullptr;
    }
}

uint32_t TB8ManagerBase::GetRootFlags(int index)
{
    return InRange(index, 9) ? kRoots[static_cast<size_t>(index)].Flags : 0;
}

std::string TB8ManagerBase::GetRootFileName(int index)
{
    return InRange(index, 9) ? kRoots[static_cast<size_t>(index)].FileName : "";
}

void TB8ManagerBase::RefreshModules()
{
    TQControlerMapDataProjection* projection = TQControlerMapDataProjection::Instance();
    const bool webMercator = projection->CurrentProjection == mpEPSG3857;
    std::string prefix = webMercator ? "WM" : "TM";
    // A product projection names its own data file prefix, which replaces the WM or TM default.
    if (auto* product = dynamic_cast<TB8ControlerProjection*>(projection))
        prefix = product->GetDataFilePrefix();
    Modules->BeginUpdate();
    // BeginUpdate must be matched by EndUpdate on the failure path too, or the tree would stay in
    // its update state. The exception still reaches the caller, and the release of unused cells is
    // then skipped.
    try {
        Modules->Refresh(prefix, webMercator);
    } catch (...) {
        Modules->EndUpdate(true);
        throw;
    }
    Modules->EndUpdate(true);
    Display()->ReleaseUnusedCells(true);
}

void TB8ManagerBase::TreeChanged(TQObservedItem* item, TQObservedItem*, uint32_t)
{
    // Without the null check, a missing queue would match a null item. Queue changes made while
    // the display is busy with the queue post nothing.
    if (RenderQueue && item == RenderQueue.get()) {
        if (!Display()->IsRenderQueueBusy(RenderQueue.get()))
            Post(this, msgRenderQueueChanged);
    } else if (item == MapMarkers.get()) {
        Post(this, msgMapOverlayChanged);
    } else {
        Post(this, msgMapDataChanged);
    }
}

void TB8ManagerBase::Start()
{
    TQCAbsManager::Start();
    RefreshModules();

    TQObserverManager* observers = TQObserverManager::Instance();
    const TQObserverHandler handler = TQObserverHandler::Method(this, &TB8ManagerBase::TreeChanged);
    // Only the render queue can be missing here by design, as its class comes from the display
    // services. The module tree is not in the list, so RefreshModules does not reach TreeChanged.
    for (TQObservedItem* root : {static_cast<TQObservedItem*>(RenderQueue.get()),
                                 static_cast<TQObservedItem*>(UserObjects.get()),
                                 static_cast<TQObservedItem*>(UserIcons.get()), static_cast<TQObservedItem*>(Links.get()),
                                 static_cast<TQObservedItem*>(DataServers.get()),
                                 static_cast<TQObservedItem*>(Gps.get()),
                                 static_cast<TQObservedItem*>(MapMarkers.get())})
        if (root)
            observers->Subscribe(this, root, handler, kManagerChangeMask, true);

    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    bus->AddNotifyHandler(this, {msgAppIdle}, [](void*) { Display()->ReleaseUnusedCells(true); });
    // These handlers capture this, so they must be removed before the manager dies; Stop and the
    // destructor both do so. The queue is flushed with true when a projection switch begins and
    // with false when it ends.
    bus->AddNotifyHandler(this, {msgProjectionSwitchBegin}, [this](void*) {
        if (RenderQueue)
            Display()->FlushRenderQueue(RenderQueue.get(), true);
    });
    bus->AddNotifyHandler(this, {msgProjectionSwitchEnd}, [this](void*) {
        if (RenderQueue)
            Display()->FlushRenderQueue(RenderQueue.get(), false);
    });
    bus->AddNotifyHandler(this, {msgProjectionSwitchModules}, [this](void*) { RefreshModules(); });

    TB8RenderDataRoots roots;
    // Filled after RefreshModules, so the module folders are taken from the refreshed tree. The
    // pointers are borrowed and the manager stays the owner.
    roots.RenderQueue = RenderQueue.get();
    roots.ModulesRoot = Modules.get();
    roots.VectorModules = Modules->GetVectorFolder();
    roots.ImageModules = Modules->GetImageFolder();
    roots.MapBooks = Modules->GetMapbookFolder();
    roots.DataServers = DataServers.get();
    roots.Links = Links.get();
    roots.UserIcons = UserIcons.get();
    roots.UserObjects = UserObjects.get();
    roots.Gps = Gps.get();
    roots.MapMarkers = MapMarkers.get();
    Display()->InitializeRenderData(roots);
}

void TB8ManagerBase::Stop()
{
    // Cleared while TreeChanged is still subscribed. The roots themselves live on until the
    // destructor.
    if (RenderQueue)
        RenderQueue->ClearChildren();
    TQObserverManager::Instance()->UnsubscribeAll(this);
    TB8ControlerMsg::Instance()->RemoveHandlers(this);
}

// ---- TB8Manager

TB8Manager::TB8Manager()
{
    SavedLocations = MakeRoot<TB8GotoRoot>();
    SearchResults = MakeRoot<TB8SearchResultRoot>();
    MapStyles = MakeRoot<TB8SchemeEntryRoot>();
    Routes = MakeRootOfClass(TB8PlacesServices::Instance()->GetRouteRootClass());
    MapGrids = MakeRoot<TB8MapGrids>();
    TidePorts = MakeRootOfClass(TB8PlacesServices::Instance()->GetTidePortsRootClass());
}

TB8Manager::~TB8Manager()
{
    // The data access controller outlives the manager: it forgets the roots.
    if (TB8ControlerDataAccess* access = TB8ControlerDataAccess::AccessInstance(0);
        access && access->UserObjectsRoot == UserObjects.get())
        access->SetRoots(TB8DataAccessRoots{});
    SavedLocations.reset();
    SearchResults.reset();
    MapStyles.reset();
    Routes.reset();
    TidePorts.reset();
    MapGrids.reset();
}

TQCItem* TB8Manager::GetRoot(int index)
{
    switch (index) {
    case drSavedLocations: return SavedLocations.get();
    case drSearchResults: return SearchResults.get();
    case drMapStyles: return MapStyles.get();
    case drRoutes: return Routes.get();
    case drMapGrids: return MapGrids.get();
    case drTidePorts: return TidePorts.get();
    // Indexes not handled here fall through to the base trees.
    default: return TB8ManagerBase::GetRoot(index);
    }
}

uint32_t TB8Manager::GetRootFlags(int index)
{
    return InRange(index, 15) ? kRoots[static_cast<size_t>(index)].Flags : 0;
}

std::string TB8Manager::GetRootFileName(int index)
{
    return InRange(index, 15) ? kRoots[static_cast<size_t>(index)].FileName : "";
}

void TB8Manager::Start()
{
    // The base must run first: it initializes the render data, to which the routes and map styles
    // are then added. Routes may be null if the places services name no class.
    TB8ManagerBase::Start();
    Display()->SetRenderDataRoutesRoot(Routes.get());
    TB8PlacesServices::Instance()->SetTripRoot(Routes.get());
    Display()->InitializeMapStyles(MapStyles.get(), RenderQueue.get());

    TB8DataAccessRoots roots;
    roots.SearchResults = SearchResults.get();
    roots.UserIcons = UserIcons.get();
    roots.UserObjects = UserObjects.get();
    roots.MapStyles = MapStyles.get();
    roots.SavedLocations = SavedLocations.get();
    roots.Gps = Gps.get();
    roots.TidePorts = TidePorts.get();
    TB8ControlerDataAccess::Instance()->SetRoots(roots);
}

void InstallUserTreeClasses()
{
    // The classes are passed by position: the two folders first, then the two roots, with objects
    // before icons in each pair.
    SetUserTreeClasses({&TB8UserQMOFolder::StaticClass(), &TB8UserIconFolder::StaticClass(),
                        &TB8UserQMORoot::StaticClass(), &TB8UserIconRoot::StaticClass()});
}
