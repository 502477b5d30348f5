/*
 * Connects the trip planner to the program's actions, its map overlay and the clicks on the main
 * map by filling their hook tables with small functions. Points from the map are converted from
 * the render projection to the planner's NZTM, and markers, bounds and roads are converted back
 * for display. Questions look up the planner without creating it, and the user's commands run
 * through a wrapper that turns exceptions into messages. InstallRouteShellHooks does the wiring;
 * the functions it installs look the planner up again at each call.
 */
#include "places/routes/B8RouteShellHooks.h"

#include <exception>
#include <string>

#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "places/routes/B8ControlerRouteSolving.h"
#include "places/routes/B8QCRouteRoot.h"
#include "shell/actions/B8ControlerAction.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/mainwindow/B8GuiMainFm.h"

namespace {

int RenderProjection()
{
    // Request 0 does not create the controller. Without one, or with an unknown projection, the
    // map counts as NZTM and points pass through unconverted.
    const TQControlerMapDataProjection* p = TQControlerMapDataProjection::AccessInstance(0);
    return p && p->CurrentProjection != mpUnknown ? int(p->CurrentProjection) : int(mpNZTM);
}

// A point between the planner's NZTM and the map's render projection;
// kEmptyPoint when it cannot be converted.
TPoint Convert(TPoint p, int from, int to)
{
    if (from == to || p == kEmptyPoint)
        return p;
    TQControlerMapDataProjection* proj = TQControlerMapDataProjection::AccessInstance(0);
    TPoint r;
    // A result of 0 means the conversion succeeded; otherwise callers get kEmptyPoint and must
    // test for it.
    return proj && proj->ConvertNativePoint(from, to, r, p) == 0 ? r : kEmptyPoint;
}

TPoint ToPlanner(TPoint map) { return Convert(map, RenderProjection(), mpNZTM); }
TPoint ToMap(TPoint native) { return Convert(native, mpNZTM, RenderProjection()); }

// Questions go to the planner there is (none after it was released, at
// close); acts make it when needed.
TB8ControlerRouteSolving* Current() { return TB8ControlerRouteSolving::AccessInstance(0); }
TB8ControlerRouteSolving* Planner() { return TB8ControlerRouteSolving::Instance(); }

// Presents the planner to the route overlay in the map's render projection. It only borrows the
// planner, which must outlive it, and keeps the converted road blocks between GetRouteCount and
// GetRouteBlock.
class TB8OverlayTripAdapter : public IB8OverlayTrip {
public:
    explicit TB8OverlayTripAdapter(TB8ControlerRouteSolving* planner) : Owner(planner) {}

    bool IsPlanning() override { return Owner->GetPlanning(); }
    bool HasRouteToShow() override { return Owner->HasRouteToShow(); }
    int32_t GetMarkerCount() override { return Owner->GetWaypointCount(); }
    TPoint GetMarkerPoint(int32_t index) override { return ToMap(Owner->GetWaypoint(index)); }
    bool IsSolved() override { return Owner->HasTrip(); }
    TRect GetSolvedBounds() override
    {
        TB8RouteRoot* root = Owner->GetTripRoot();
        if (!root || !Owner->HasTrip())
            return kEmptyRect;
        const TRect bounds = root->GetBounds();
        const int to = RenderProjection();
        // The tree's bounds are in NZTM already, so nothing needs converting when the map uses it
        // too.
        if (bounds == kEmptyRect || to == mpNZTM)
            return bounds;
        TRect r;
        TQControlerMapDataProjection* proj = TQControlerMapDataProjection::AccessInstance(0);
        return proj && proj->ConvertRect(mpNZTM, to, r, bounds) == 0 ? r : kEmptyRect;
    }
    // Rebuilds the blocks, one per road in tree order, in the render projection.
    int32_t GetRouteCount() override
    {
        // This call must come before GetRouteBlock, which only reads the list made here. Clearing
        // it also invalidates block pointers handed out earlier.
        Blocks.clear();
        TB8RouteRoot* root = Owner->GetTripRoot();
        if (!root)
            return 0;
        const int to = RenderProjection();
        TQControlerMapDataProjection* proj = TQControlerMapDataProjection::AccessInstance(0);
        for (TQCFastTraveler t(root); !t.Done; t.Next()) {
            auto* road = dynamic_cast<TB8Route*>(t.Current);
            if (!road)
                continue;
            TQMOBlock block = road->GetRouteMapData();
            // Roads without points are skipped, so an index counts the blocks kept and not the
            // roads in the tree.
            if (block.empty())
                continue;
            // A road that cannot be reprojected is left out, as its NZTM coordinates would land in
            // the wrong place on the map.
            if (to != mpNZTM && (!proj || !proj->ReprojectMapData(block, mpNZTM, to)))
                continue;
            Blocks.push_back(std::move(block));
        }
        return static_cast<int32_t>(Blocks.size());
    }
    const uint8_t* GetRouteBlock(int32_t index, size_t& size) override
    {
        // Set first, so that an index out of range gives a null pointer together with a size of 0.
        size = 0;
        if (index < 0 || index >= static_cast<int32_t>(Blocks.size()))
            return nullptr;
        size = Blocks[size_t(index)].size();
        return Blocks[size_t(index)].data();
    }

private:
    TB8ControlerRouteSolving* Owner;
    std::vector<TQMOBlock> Blocks;
};

// Tells the user what trip planning has to say, and keeps it in the
// program's log (Log: 0 errors, 1 warnings).
void TellTripPlanning(int log, const std::string& text)
{
    // A fully solved trip has an empty message, so the solve command can pass its message on
    // without checking.
    if (text.empty())
        return;
    if (TQAppControl* app = TQAppControl::AccessInstance(0))
        app->LogMessage(log, 0, false, text);
    // The solve runs under the hourglass: the message is read with the
    // ordinary cursor.
    TQCursorManager* cursors = TQCursorManager::Instance();
    // The push must be matched by the pop after the message, or the default cursor would stay on
    // top of the hourglass.
    cursors->PushCursor(crDefault);
    ShowMessage(text);
    cursors->PopCursor();
}

// The commands and clicks of trip planning run from Qt's event loop: what
// they raise is told here, never passed on.
template <class F>
void RunTripCommand(F&& command)
{
    try {
        command();
    } catch (const std::exception& e) {
        TellTripPlanning(0, std::string("Trip planning failed: ") + e.what());
    } catch (...) {
        TellTripPlanning(0, "Trip planning failed.");
    }
}

void InstallTripActions(TB8ControlerAction& table)
{
    // The planner is looked up at each call instead of being captured, since it can be released
    // while these functions are still installed.
    table.Trip.WaypointCount = [] { return Current() ? int(Current()->GetWaypointCount()) : 0; };
    table.Trip.TripSolved = [] { return Current() && Current()->HasTrip(); };
    table.Trip.SolveTrip = [] {
        RunTripCommand([] {
            if (!Current())
                return;
            Current()->SolveTrip();
            // SolveTrip returns only the last leg's result, so the user is told the message, which
            // covers the whole trip.
            TellTripPlanning(1, Current()->GetTripMessage());
        });
    };
    table.Trip.ClearTrip = [] {
        RunTripCommand([] {
            if (Current())
                Current()->ClearTrip();
        });
    };
    table.Trip.ClearWaypoints = [] {
        RunTripCommand([] {
            if (Current())
                Current()->ClearWaypoints(true);
        });
    };
}

} // namespace

// The caller owns the new adapter.
IB8OverlayTrip* NewOverlayTrip(TB8ControlerRouteSolving* planner) { return new TB8OverlayTripAdapter(planner); }

void InstallRouteShellHooks()
{
    // Stored under a key, so installing again replaces this entry instead of adding a second one.
    MainFormSubsystemSteps().InstallActionEffects["places.routes"] = InstallTripActions;
    // Uses the creating accessor, because the overlay's view needs a planner to refer to.
    AppSubsystemSteps().AttachOverlayTrip = [] { return Planner()->GetOverlayTrip(); };
    AppSubsystemSteps().GetTripPoints = [](std::vector<TPoint>& points) {
        // Cleared first, so the caller gets no stale points when there is no planner.
        points.clear();
        return Current() && Current()->GetTripPoints(points);
    };
    TB8MainInteractionServices& s = TB8MainInteractionServices::Get();
    s.SetTripPlanning = [](bool on) { RunTripCommand([on] { Planner()->SetPlanning(on); }); };
    s.TripMarkerCount = [] { return Current() ? Current()->GetWaypointCount() : 0; };
    s.TripMarker = [](int32_t index) { return Current() ? ToMap(Current()->GetWaypoint(index)) : kEmptyPoint; };
    s.AppendTripMarker = [](TPoint world) {
        RunTripCommand([world] {
            // A click that cannot be converted to NZTM adds no waypoint, instead of placing one at
            // the empty point.
            if (const TPoint p = ToPlanner(world); p != kEmptyPoint)
                Planner()->AddWaypoint(p);
        });
    };
    // Without a planner there are no waypoints to delete, so none is created for this.
    s.DeleteTripMarker = [](int32_t index) {
        RunTripCommand([index] {
            if (Current())
                Current()->DeleteWaypoint(index);
        });
    };
    s.SetTripMarker = [](int32_t index, TPoint world) {
        RunTripCommand([index, world] {
            // If the new position cannot be converted, the waypoint stays where it was.
            if (const TPoint p = ToPlanner(world); p != kEmptyPoint)
                Planner()->SetWaypoint(index, p);
        });
    };
    s.ClearTripMarkers = [] {
        RunTripCommand([] {
            if (Current())
                Current()->ClearWaypoints(true);
        });
    };
    s.TripSolved = [] { return Current() && Current()->HasTrip(); };
}
