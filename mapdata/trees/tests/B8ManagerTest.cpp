#include "mapdata/trees/B8Manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8SearchResults.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "mapdata/trees/QMapGrids.h"
#include "mapdata/trees/tests/support/ManagerStandIns.h"

using testsupport::StandInManagerServices;
using testsupport::TStandInRenderQueue;

namespace {

// The bus messages of the tree changes, as they arrive.
struct BusRecorder {
    // Message ids in order of arrival, with repeats kept, so a test can check both which message
    // came and how often.
    std::vector<int> Seen;
    void Subscribe()
    {
        // One handler is added per message, each capturing its own m by value, because the
        // callback ignores its argument and could not otherwise tell which message it received.
        for (int m : {msgRenderQueueChanged, msgMapDataChanged, msgMapOverlayChanged})
            TB8ControlerMsg::Instance()->AddNotifyHandler(this, {m}, [this, m](void*) { Seen.push_back(m); });
    }
    // The handlers hold this, so they must leave the bus before the recorder does. The instance is
    // asked for with 0 and tested for null, so the bus may already be gone by then.
    ~BusRecorder()
    {
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0))
            bus->RemoveHandlers(this);
    }
};

class DataManager : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The manager goes first, since its destruction clears the roots it placed in the data
        // access controller. The shared instances it worked with are released after it.
        manager.reset();
        TB8ControlerDataAccess::ReleaseInstance();
        // AccessInstance(0) gives null when there is no instance, and deleting null does nothing,
        // so this also suits tests that never used the projection or the bus.
        delete TQControlerMapDataProjection::AccessInstance(0);
        delete TB8ControlerMsg::AccessInstance(0);
        TB8ControlerMsg::AccessInstance(2);
        TQObserverManager::ReleaseInstance();
    }
    // Must stay declared before the manager: members are built in this order, and a manager built
    // without these services lacks its render queue, routes and tide ports roots. Destruction runs
    // the other way, so the services outlive the manager.
    StandInManagerServices services;
    std::unique_ptr<TB8Manager> manager = std::make_unique<TB8Manager>();
};

} // namespace

// Pins the whole index table, because code elsewhere in these tests finds trees by index. Moving a
// tree means changing its row here and the expected list of the registration test.
TEST_F(DataManager, RootsFlagsAndFileNames)
{
    struct Row {
        int Index;
        const TQCItemClass* Class; // none: no root
        uint32_t Flags;
        const char* FileName;
    };
    const Row rows[] = {
        {0, &TB8ModulesRoot::StaticClass(), 1, ""},
        {1, &TStandInRenderQueue::StaticClass(), 515, "Brakon.rqs"},
        {2, &TB8UserQMORoot::StaticClass(), 3, "TMBrakon.ume"},
        {3, nullptr, 0, ""},
        {4, &TB8UserIconRoot::StaticClass(), 3, "TMBrakon.ui"},
        {5, &TB8LinkQMORoot::StaticClass(), 1, ""},
        {6, &TB8DataServerQMORoot::StaticClass(), 3, "Brakon.dsd"},
        {7, &TB8MapMarkerRoot::StaticClass(), 3, "Brakon.bmm"},
        {8, &TB8GpsQMORoot::StaticClass(), 3, "Brakon.ugd"},
        {9, &TB8GotoRoot::StaticClass(), 3, "TMBrakon.gto"},
        {10, &TB8SearchResultRoot::StaticClass(), 1, ""},
        {11, &TB8SchemeEntryRoot::StaticClass(), 3, "Brakon.se"},
        {12, &testsupport::TStandInRouteRoot::StaticClass(), 1, "TMBrakon.rpf"},
        {13, &TB8MapGrids::StaticClass(), 643, "TMBrakon.grd"},
        {14, &testsupport::TStandInTidePortsRoot::StaticClass(), 643, "Brakon.pd"},
        {-1, nullptr, 0, ""},
        {15, nullptr, 0, ""},
    };
    EXPECT_EQ(manager->GetRootCount(), 15);
    // Flags and file name are checked before the root, so they are also tested for rows without
    // one. Index 3 lies inside the range but has no tree, while -1 and 15 lie just outside it; all
    // three must answer null, 0 and an empty name rather than fail.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.Index);
        TQCItem* root = manager->GetRoot(r.Index);
        EXPECT_EQ(manager->GetRootFlags(r.Index), r.Flags);
        EXPECT_EQ(manager->GetRootFileName(r.Index), r.FileName);
        if (!r.Class) {
            EXPECT_EQ(root, nullptr);
            continue;
        }
        // Fatal on purpose, since the lines below dereference the root.
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(&root->ClassType(), r.Class);
        EXPECT_EQ(root->GetDisplayName(), r.Class->GetClassCaption());
        EXPECT_EQ(root->GetParent(), nullptr);
    }

    // The base manager has the first nine trees only.
    TB8ManagerBase base;
    EXPECT_EQ(base.GetRootCount(), 9);
    EXPECT_NE(base.GetRoot(8), nullptr);
    EXPECT_EQ(base.GetRoot(9), nullptr);
    EXPECT_EQ(base.GetRootFlags(9), 0u);
    EXPECT_EQ(base.GetRootFileName(9), "");
}

// The roots of these three trees come from installed services, so the services are released before
// a second manager is built. The fixture's manager already has its roots and is not the one
// examined.
TEST_F(DataManager, WithoutInstalledClassesThoseRootsAreAbsent)
{
    TB8DisplayServices::ReleaseInstance();
    TB8PlacesServices::ReleaseInstance();
    TB8Manager bare;
    EXPECT_EQ(bare.GetRoot(drRenderQueue), nullptr);
    EXPECT_EQ(bare.GetRoot(drRoutes), nullptr);
    EXPECT_EQ(bare.GetRoot(drTidePorts), nullptr);
    // Flags depend on the index alone and stay 515 even though the root is null, so flags other
    // than 0 do not prove that a tree exists.
    EXPECT_EQ(bare.GetRootFlags(drRenderQueue), 515u);
    bare.Start(); // nothing to subscribe or hand on for the absent roots
    bare.Stop();
}

TEST_F(DataManager, AccessFunctionMakesTheNamedClass)
{
    manager.reset();
    // The function passed here decides the class of the shared instance. The later call without an
    // argument must return that same object and not make another.
    TQCAbsManager* m = TQCAbsManager::Instance(TB8Manager::New);
    EXPECT_NE(dynamic_cast<TB8Manager*>(m), nullptr);
    EXPECT_EQ(TQCAbsManager::Instance(), m);
    EXPECT_THROW(TQCAbsManager::AccessInstance(3), EQSError);
    TQCAbsManager::ReleaseInstance();
    EXPECT_EQ(TQCAbsManager::AccessInstance(0), nullptr);
    // A plain manager has no trees.
    TQCAbsManager plain;
    EXPECT_EQ(plain.GetRootCount(), 0);
}

// Registration follows the index order; the routes tree has a name but is
// not registered; map grids and tide ports are read-only data.
TEST_F(DataManager, RootsRegisterWithTheFileManager)
{
    TQCFileDatabaseManager database;
    TQCFileIOManager files;
    // Starts from an empty class registry, so that the classes found at the end can only come from
    // this registration.
    TQClassManager::ReleaseInstance();
    RegisterManagerRoots(*manager, TQClassManager::Instance(), &files, &database);
    // These are the indices whose flags have bit 1 set, that is 3, 515 or 643. Trees with flags 1,
    // such as 0, 5, 10 and 12, are left out, and so is the empty index 3.
    const int expected[] = {1, 2, 4, 6, 7, 8, 9, 11, 13, 14};
    // Fatal, because the loop uses the same k for expected and KnownFiles and would run past their
    // ends if the count differed.
    ASSERT_EQ(files.Count(), 10);
    for (int k = 0; k < files.Count(); ++k) {
        SCOPED_TRACE(expected[k]);
        TQCFileIOManItem* file = files.File(k);
        EXPECT_EQ(file->GetRoot(), manager->GetRoot(expected[k]));
        EXPECT_EQ(database.KnownFiles[static_cast<size_t>(k)].first, manager->GetRootFileName(expected[k]));
        const uint32_t flags = manager->GetRootFlags(expected[k]);
        // Of the three flag values that occur here, 3 gives neither setting, 515 gives ReaderFlag
        // 1 without SaveOnce, and 643 gives both.
        EXPECT_EQ(file->SaveOnce, flags == 643);
        EXPECT_EQ(file->ReaderFlag, flags >= 515 ? 1 : 0);
        EXPECT_FALSE(file->AllowCreate);
        EXPECT_FALSE(file->LoadOnDemand);
    }
    EXPECT_EQ(files.FindFile(manager->GetRoot(drRoutes)), nullptr);
    // Every root with bit 0 has its class in the class registry.
    for (int i = 0; i < manager->GetRootCount(); ++i) {
        // Existing roots all have odd flags, so a root that is not null is the same as bit 0 being
        // set. Trees without a file, such as index 0, are therefore covered too.
        if (TQCItem* root = manager->GetRoot(i)) {
            EXPECT_GE(TQClassManager::Instance()->IndexOfClass(&root->ClassType()), 0) << i;
        }
    }
    files.Clear(false);
    TQClassManager::ReleaseInstance();
}

TEST_F(DataManager, ChangesPostTheirMessages)
{
    manager->Start();
    BusRecorder bus;
    bus.Subscribe();
    // True when at least one message came and all of them were the given one; the number is left
    // open. It also empties the record, so the next check starts clean. Where exactly one message
    // is required, the tests compare with a one-element vector instead.
    auto only = [&](int message) {
        const bool ok = !bus.Seen.empty() && std::all_of(bus.Seen.begin(), bus.Seen.end(),
                                                         [&](int m) { return m == message; });
        bus.Seen.clear();
        return ok;
    };
    // Markers redraw the overlay only; the user's data re-renders the map.
    TB8MapMarker* marker = AddMapMarker(manager->GetMapMarkersRoot(), {17500000, 59000000}, mpNZTM);
    // Adding the marker is itself a change, so what it posted is dropped before the edit under
    // test.
    bus.Seen.clear();
    marker->SetText("moved");
    EXPECT_TRUE(only(msgMapOverlayChanged));
    // A change deep in a tree counts.
    TQCItem* folder = manager->GetUserObjectsRoot()->AddChildOfClass(&TB8UserQMOFolder::StaticClass());
    ASSERT_NE(folder, nullptr);
    bus.Seen.clear();
    // The new object is a grandchild of the root, and the folder's own creation has already been
    // cleared from the record. The message can thus only come from a change below the first level.
    dynamic_cast<TQC*>(folder)->AddChildOfClass(&TB8UserQMO::StaticClass());
    EXPECT_TRUE(only(msgMapDataChanged));
    for (int index : {drUserIcons, drLinks, drGps}) {
        SCOPED_TRACE(index);
        // Notifies directly with the root as its own source, which tests the subscription without
        // needing a real edit for each kind of tree.
        manager->GetRoot(index)->Notify(manager->GetRoot(index), cfValue, true);
        EXPECT_TRUE(only(msgMapDataChanged));
    }
    bus.Seen.clear();
    manager->GetDataServersRoot()->SetInfoText("served");
    EXPECT_EQ(bus.Seen, (std::vector<int>{msgMapDataChanged}));
    // A selection is not a change to show.
    bus.Seen.clear();
    manager->GetUserObjectsRoot()->Notify(manager->GetUserObjectsRoot(), cfSelected, true);
    EXPECT_TRUE(bus.Seen.empty());

    // The queue posts 14, but not while it renders.
    auto* queue = dynamic_cast<TStandInRenderQueue*>(manager->GetRenderQueue());
    bus.Seen.clear();
    queue->SetInfoText("changed");
    EXPECT_EQ(bus.Seen, (std::vector<int>{msgRenderQueueChanged}));
    queue->Busy = true;
    bus.Seen.clear();
    queue->SetInfoText("while rendering");
    EXPECT_TRUE(bus.Seen.empty());
    queue->Busy = false;

    // Trees that the manager does not watch post nothing.
    bus.Seen.clear();
    manager->GetSavedLocationsRoot()->SetInfoText("x");
    EXPECT_TRUE(bus.Seen.empty());

    // After Stop nothing is posted any more, and the queue was emptied.
    queue->AddChild(TStandInRenderQueue::StaticClass().GetClassCode());
    manager->Stop();
    EXPECT_EQ(queue->GetChildCount(), 0);
    bus.Seen.clear();
    // Stop empties the queue but leaves the marker tree alone, so this pointer is still valid. The
    // trees can still change; only the posting has ended.
    marker->SetText("after");
    manager->GetUserObjectsRoot()->SetInfoText("after");
    EXPECT_TRUE(bus.Seen.empty()) << ::testing::PrintToString(bus.Seen);
}

TEST_F(DataManager, StartHandsTheRootsOn)
{
    manager->Start();
    const auto& log = services.Log;
    // The modules are loaded first, the render data gets its roots last in
    // the base, then the routes, the trip planner and the map styles.
    EXPECT_EQ(log.Calls, (std::vector<std::string>{"release cells", "render data", "routes", "trip", "styles"}));
    EXPECT_EQ(log.RenderData.RenderQueue, manager->GetRenderQueue());
    EXPECT_EQ(log.RenderData.ModulesRoot, manager->GetModulesRoot());
    // Checked for null separately, because the comparison that follows would also hold if both
    // sides were null.
    EXPECT_NE(log.RenderData.VectorModules, nullptr);
    EXPECT_EQ(log.RenderData.VectorModules, manager->GetModulesRoot()->GetVectorFolder());
    EXPECT_EQ(log.RenderData.ImageModules, manager->GetModulesRoot()->GetImageFolder());
    EXPECT_EQ(log.RenderData.MapBooks, manager->GetModulesRoot()->GetMapbookFolder());
    EXPECT_EQ(log.RenderData.UserObjects, manager->GetUserObjectsRoot());
    EXPECT_EQ(log.RenderData.UserIcons, manager->GetUserIconsRoot());
    EXPECT_EQ(log.RenderData.Links, manager->GetLinksRoot());
    EXPECT_EQ(log.RenderData.DataServers, manager->GetDataServersRoot());
    EXPECT_EQ(log.RenderData.Gps, manager->GetGpsRoot());
    EXPECT_EQ(log.RenderData.MapMarkers, manager->GetMapMarkersRoot());
    EXPECT_EQ(log.Routes, manager->GetRoutesRoot());
    EXPECT_EQ(log.Trip, manager->GetRoutesRoot());
    EXPECT_EQ(log.MapStyles, manager->GetMapStylesRoot());
    EXPECT_EQ(log.StylesQueue, manager->GetRenderQueue());
    // Kept in a local because it is read again after the manager is gone. The controller is a
    // shared instance that the fixture releases only in TearDown.
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::Instance();
    EXPECT_EQ(access->SearchResultsRoot, manager->GetSearchResultsRoot());
    EXPECT_EQ(access->UserIconsRoot, manager->GetUserIconsRoot());
    EXPECT_EQ(access->UserObjectsRoot, manager->GetUserObjectsRoot());
    EXPECT_EQ(access->MapStylesRoot, manager->GetMapStylesRoot());
    EXPECT_EQ(access->SavedLocationsRoot, manager->GetSavedLocationsRoot());
    EXPECT_EQ(access->GpsRoot, manager->GetGpsRoot());
    EXPECT_EQ(access->TidePortsRoot, manager->GetTidePortsRoot());
    manager->Stop();
    // A manager that goes leaves the data access controller no dangling roots.
    manager.reset();
    EXPECT_EQ(access->UserObjectsRoot, nullptr);
    EXPECT_EQ(access->SearchResultsRoot, nullptr);
}

// A projection switch posts 8, 11 and 9 in that order (among others): the
// queue releases its caches, the modules reload, and the elements are reset
// last; idle time lets the render data release unused cells.
TEST_F(DataManager, ProjectionSwitchFlushesReloadsAndResets)
{
    manager->Start();
    auto& calls = services.Log.Calls;
    // Start has already logged its own calls, which would otherwise stand before those of the
    // switch.
    calls.clear();
    int modulesNotified = 0;
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags) { ++modulesNotified; }, "t");
    // The counter's address doubles as the subscriber's identity, and the handler writes to the
    // counter by reference. It must be unsubscribed before this function returns.
    TQObserverManager::Instance()->Subscribe(&modulesNotified, manager->GetModulesRoot(), h, 0xFFFF, false);

    // The projection is set by hand and the messages are posted one by one below, so the test
    // fixes the order itself and needs no real switch.
    TQControlerMapDataProjection::Instance()->CurrentProjection = mpEPSG3857;
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    for (int m : {msgProjectionChanging, msgProjectionSwitchBegin, msgProjectionSwitchModules,
                  msgProjectionSwitchCompiledData, msgSchemeChanged, msgProjectionSwitchEnd})
        bus->Post(nullptr, TB8MsgSet{m});
    // Six messages lead to just three calls. The middle one is the modules reload, which logs the
    // same call as the loading in Start.
    EXPECT_EQ(calls, (std::vector<std::string>{"flush release", "release cells", "flush reset"}));
    // The reload is one update of the modules root: one notification.
    EXPECT_EQ(modulesNotified, 1);

    calls.clear();
    bus->Post(nullptr, TB8MsgSet{msgAppIdle});
    EXPECT_EQ(calls, (std::vector<std::string>{"release cells"}));

    TQObserverManager::Instance()->UnsubscribeAll(&modulesNotified);
    manager->Stop();
    calls.clear();
    // After Stop even a message of the switch sequence must reach none of the services.
    bus->Post(nullptr, TB8MsgSet{msgProjectionSwitchBegin});
    EXPECT_TRUE(calls.empty());
}

// The installed classes are a global setting, so a copy is taken first and put back at the end.
// The checks between are non-fatal, so a failed one does not skip the restoring.
TEST(UserTreeClasses, InstalledAreTheProductClasses)
{
    const TB8UserTreeClasses previous = GetUserTreeClasses();
    InstallUserTreeClasses();
    EXPECT_EQ(GetUserTreeClasses().QMOFolder, &TB8UserQMOFolder::StaticClass());
    EXPECT_EQ(GetUserTreeClasses().IconFolder, &TB8UserIconFolder::StaticClass());
    EXPECT_EQ(GetUserTreeClasses().LinkQMORoot, &TB8UserQMORoot::StaticClass());
    EXPECT_EQ(GetUserTreeClasses().LinkIconRoot, &TB8UserIconRoot::StaticClass());
    SetUserTreeClasses(previous);
}
