// The data manager over the real libraries, as the program starts it: the
// render queue, routes and tide-port roots come from the installed classes,
// and Start hands them to the render data, the trip planner and the
// map-style controller.
#include <gtest/gtest.h>

#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8DisplayInstall.h"
#include "display/render/B8RenderQueue.h"
#include "display/styles/B8ControlerScheme.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/ImageList.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "mapdata/trees/B8UserQMO.h"
#include "places/B8PlacesInstall.h"
#include "places/routes/B8ControlerRouteSolving.h"
#include "places/routes/B8QCRouteRoot.h"
#include "places/tides/B8QCTideData.h"
#include "shell/controllers/B8ControlerApp.h"

// The body runs in three stages: the installs replace the shared class set and services, a manager
// in its own block gives out its roots and starts, and the teardown releases the shared instances.
TEST(DataManagerInstall, RealClassesAndStart)
{
    // Taken before the installs, because they change the shared class set and the end of the test
    // puts this copy back.
    const TB8UserTreeClasses previous = GetUserTreeClasses();
    InstallUserTreeClasses();
    InstallDisplayServices();
    InstallPlacesServices();
    {
        // The inner block ends the manager's life before the shared instances below are released.
        TB8Manager manager;
        // The casts give null unless the root has the installed class, and the asserts then stop
        // the test before the pointer is used.
        auto* queue = dynamic_cast<TB8RenderQueue*>(manager.GetRoot(drRenderQueue));
        ASSERT_NE(queue, nullptr);
        auto* routes = dynamic_cast<TB8RouteRoot*>(manager.GetRoot(drRoutes));
        ASSERT_NE(routes, nullptr);
        EXPECT_EQ(routes->GetDisplayName(), "Trip");
        auto* ports = dynamic_cast<TB8TideDataPortsRoot*>(manager.GetRoot(drTidePorts));
        ASSERT_NE(ports, nullptr);
        EXPECT_EQ(ports->GetDisplayName(), "Port Data");
        EXPECT_EQ(GetUserTreeClasses().QMOFolder, &TB8UserQMOFolder::StaticClass());

        // The pointers compared below were fetched before Start, so the checks also show that
        // Start hands over those same roots and not new ones.
        manager.Start();
        TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
        EXPECT_EQ(data->RenderQueue, queue);
        EXPECT_EQ(data->UserObjectsRoot, manager.GetRoot(drUserObjects));
        EXPECT_EQ(data->MapMarkersRoot, manager.GetRoot(drMapMarkers));
        EXPECT_EQ(data->RoutesRoot, routes);
        EXPECT_EQ(TB8ControlerRouteSolving::Instance()->GetTripRoot(), routes);
        EXPECT_EQ(TB8ControlerScheme::Instance()->GetQueue(), queue);

        // The queue's busy counter holds back its change message.
        int posted = 0;
        // The address of posted is the handler's key. RemoveHandlers needs the same address, and
        // must run before posted goes out of scope because the lambda refers to it.
        TB8ControlerMsg::Instance()->AddNotifyHandler(&posted, {msgRenderQueueChanged}, [&](void*) { ++posted; });
        queue->BeginBusy();
        queue->SetInfoText("while rendering");
        EXPECT_EQ(posted, 0);
        queue->EndBusy();
        queue->SetInfoText("rendered");
        // At least one message is enough, which leaves open whether EndBusy or the second
        // SetInfoText posted it.
        EXPECT_GT(posted, 0);
        TB8ControlerMsg::Instance()->RemoveHandlers(&posted);
        manager.Stop();
    }
    TB8ControlerScheme::ReleaseInstance();
    TB8ControlerRenderData::ReleaseInstance();
    // The application controller frees the route solver through the step
    // that the install sets.
    ASSERT_TRUE(AppSubsystemSteps().ReleaseRouteSolve);
    AppSubsystemSteps().ReleaseRouteSolve();
    EXPECT_EQ(TB8ControlerRouteSolving::AccessInstance(0), nullptr);
    // Cleared so that the step set by the install does not outlast this test.
    AppSubsystemSteps().ReleaseRouteSolve = nullptr;
    TB8DisplayServices::ReleaseInstance();
    TB8PlacesServices::ReleaseInstance();
    SetUserTreeClasses(previous);
    TB8ControlerDataAccess::ReleaseInstance();
    delete TB8ControlerMsg::AccessInstance(0);
    TB8ControlerMsg::AccessInstance(2);
    TQObserverManager::ReleaseInstance();
}
