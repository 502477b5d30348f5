#pragma once
// The product's data managers: the owners of every data tree. The roots are
// made at construction and reached by index (the index is the interface:
// other code asks GetRoot by these numbers):
//
//   0 installed map modules   flags 1              no file
//   1 render queue            515  "Brakon.rqs"
//   2 user map objects        3    "TMBrakon.ume"
//   3 (none)                  0
//   4 user icons              3    "TMBrakon.ui"
//   5 linked layers           1
//   6 data-server layers      3    "Brakon.dsd"
//   7 map markers             3    "Brakon.bmm"
//   8 GPS data                3    "Brakon.ugd"
//   9 saved locations         3    "TMBrakon.gto"
//  10 search results          1
//  11 saved map styles        3    "Brakon.se"
//  12 routes                  1    "TMBrakon.rpf" (named, never registered)
//  13 map grids               643  "TMBrakon.grd"
//  14 tide ports              643  "Brakon.pd"
//
// Start wires the trees to the message bus: a change in the render queue
// posts 14 unless it is rendering, in user objects, icons, links, served
// data and GPS 34, in map markers 36; a projection switch flushes the
// queue's elements (release on 8, reset on 9) and reloads the modules with
// the new file prefix (11). The render queue, routes and tide-port roots
// are made from the classes that the drawing and places libraries install
// (B8DisplayServices.h, B8PlacesServices.h); without them those roots are
// absent.
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/app/QCAbsManager.h"

class TQC;
class TQCItem;
class TQCItemClass;
class TQObservedItem;
class TB8ModulesRoot;
class TB8UserQMORoot;
class TB8UserIconRoot;
class TB8LinkQMORoot;
class TB8DataServerQMORoot;
class TB8MapMarkerRoot;
class TB8GpsQMORoot;
class TB8GotoRoot;
class TB8SearchResultRoot;
class TB8SchemeEntryRoot;
class TB8MapGrids;

enum : int {
    drModules = 0,
    drRenderQueue = 1,
    drUserObjects = 2,
    drUserIcons = 4,
    drLinks = 5,
    drDataServers = 6,
    drMapMarkers = 7,
    drGps = 8,
    drSavedLocations = 9,
    drSearchResults = 10,
    drMapStyles = 11,
    drRoutes = 12,
    drMapGrids = 13,
    drTidePorts = 14,
};

// The change flags of a tree that count as a change to show: value, child
// removed and added, map-object content, order, loaded and info text.
inline constexpr uint32_t kManagerChangeMask = 3278;

class TB8ManagerBase : public TQCAbsManager {
public:
    static TQCAbsManager* New() { return new TB8ManagerBase(); }

    TB8ManagerBase();
    ~TB8ManagerBase() override;

    TQCItem* GetRoot(int index) override;
    int GetRootCount() override { return 9; }
    uint32_t GetRootFlags(int index) override;
    std::string GetRootFileName(int index) override;
    void Start() override;
    void Stop() override;
    // The class of the render queue to create; the installed drawing
    // library's, none without it.
    virtual const TQCItemClass* GetRenderQueueClass() const;

    TB8ModulesRoot* GetModulesRoot() const { return Modules.get(); }
    TQC* GetRenderQueue() const { return RenderQueue.get(); }
    TB8UserQMORoot* GetUserObjectsRoot() const { return UserObjects.get(); }
    TB8UserIconRoot* GetUserIconsRoot() const { return UserIcons.get(); }
    TB8LinkQMORoot* GetLinksRoot() const { return Links.get(); }
    TB8DataServerQMORoot* GetDataServersRoot() const { return DataServers.get(); }
    TB8MapMarkerRoot* GetMapMarkersRoot() const { return MapMarkers.get(); }
    TB8GpsQMORoot* GetGpsRoot() const { return Gps.get(); }

    // Reloads the modules with the projection controller's file prefix
    // inside one update of the modules root (closed also when the reload
    // raises), then lets the render data release unused cells.
    void RefreshModules();

protected:
    void TreeChanged(TQObservedItem* item, TQObservedItem* originator, uint32_t flags);

    std::unique_ptr<TB8ModulesRoot> Modules;
    std::unique_ptr<TQC> RenderQueue;
    std::unique_ptr<TB8UserQMORoot> UserObjects;
    std::unique_ptr<TB8UserIconRoot> UserIcons;
    std::unique_ptr<TB8LinkQMORoot> Links;
    std::unique_ptr<TB8DataServerQMORoot> DataServers;
    std::unique_ptr<TB8MapMarkerRoot> MapMarkers;
    std::unique_ptr<TB8GpsQMORoot> Gps;

private:
    void MakeRenderQueue();
};

class TB8Manager : public TB8ManagerBase {
public:
    static TQCAbsManager* New() { return new TB8Manager(); }

    TB8Manager();
    ~TB8Manager() override;

    TQCItem* GetRoot(int index) override;
    int GetRootCount() override { return 15; }
    uint32_t GetRootFlags(int index) override;
    std::string GetRootFileName(int index) override;
    void Start() override;

    TB8GotoRoot* GetSavedLocationsRoot() const { return SavedLocations.get(); }
    TB8SearchResultRoot* GetSearchResultsRoot() const { return SearchResults.get(); }
    TB8SchemeEntryRoot* GetMapStylesRoot() const { return MapStyles.get(); }
    TQC* GetRoutesRoot() const { return Routes.get(); }
    TB8MapGrids* GetMapGridsRoot() const { return MapGrids.get(); }
    TQC* GetTidePortsRoot() const { return TidePorts.get(); }

protected:
    std::unique_ptr<TB8GotoRoot> SavedLocations;
    std::unique_ptr<TB8SearchResultRoot> SearchResults;
    std::unique_ptr<TB8SchemeEntryRoot> MapStyles;
    std::unique_ptr<TQC> Routes;
    std::unique_ptr<TB8MapGrids> MapGrids;
    std::unique_ptr<TQC> TidePorts;
};

// Names the product's user-tree classes (folders and roots of user map
// objects and icons) as the classes the link and data-server roots hold.
// Run once at start-up.
void InstallUserTreeClasses();
