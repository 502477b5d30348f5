/*
 * Plans a road trip through a list of waypoints and builds the result as route objects under
 * TripRoot. SolveTrip takes the waypoints in pairs; SolveLeg loads the road network for the start
 * of each pair and searches it, and BuildLeg turns the pieces found into a folder of roads. The
 * search results are members that each new leg overwrites, while the built roads stay and are what
 * GetTripPoints reads. A trip root and at least two waypoints must be set before SolveTrip can
 * find anything. The root is watched, not owned, and may go away, so the code tests TripRoot again
 * after work that could have changed it.
 */
#include "places/routes/B8ControlerRouteSolving.h"

#include <algorithm>
#include <cmath>

#include "display/view/B8ControlerRenderOverlay.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QAccess.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/QFileUtils.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/objects/QMOBlock.h"
#include "places/routes/B8QCRouteRoot.h"
#include "places/routes/B8RouteShellHooks.h"
#include "places/routes/QRouteFinding.h"
#include "platform/core/Files.h"

namespace {

// Returned by reference, so that access, release and the destructor all work on the same pointer.
TB8ControlerRouteSolving*& B8ControlerRouteSolvingSlot()
{
    static TB8ControlerRouteSolving* instance = nullptr;
    return instance;
}

void PostMessage(void* sender, TB8MsgId message)
{
    TB8ControlerMsg::Instance()->Post(sender, TB8MsgSet{message});
}

// A dot counts as the start of an extension when it comes after the last slash: "data/roads.rdn"
// gives "data/roads", while "data.v2/roads" stays whole.
std::string WithoutExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

// Ends an update when it goes out of scope, also on an exception.
template <class T>
struct TUpdateScope {
    // Not owned; it must be non-null and outlive the scope, since the destructor calls it.
    T* Item;
    explicit TUpdateScope(T* item) : Item(item) { Item->BeginUpdate(); }
    ~TUpdateScope() { Item->EndUpdate(true); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;
};

// "a", "a and b", "a, b and c".
std::string JoinedNames(const std::vector<std::string>& names)
{
    std::string text;
    // The test for the first name comes before the test for the last, so a single name gets no "
    // and ".
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

// The files of the network whose node file is File that are not there, in
// the order of their extensions.
std::vector<std::string> MissingNetworkFiles(const std::string& file)
{
    std::vector<std::string> missing;
    // The five files share one base name, so File may be given with whichever extension.
    const std::string base = WithoutExtension(file);
    for (const char* ext : {".rdn", ".rdx", ".rdp", ".rnx", ".rnn"})
        if (!platform::FileExists(base + ext))
            missing.push_back(ExtractFileName(base + ext));
    return missing;
}

} // namespace

// The speed is in km/h and the duration is worked out in seconds: 5000 m at 50 km/h is 5 / (50 /
// 3600.0) = 360. The 3600.0 keeps the division out of integers, where 50 / 3600 would be 0. A
// speed of zero or less shows "-:--" instead of dividing by it.
std::string TripCaption(const std::string& prefix, double metres, int speed)
{
    const std::string time = speed > 0 ? DurationToStr(metres / 1000 / (speed / 3600.0), 0, 0) : "-:--";
    return prefix + DistanceToStr(metres, 0, 0) + " (" + time + ")";
}

void TB8ControlerRouteSolving::ReleaseInstance() { ReleaseInstanceOf(B8ControlerRouteSolvingSlot()); }

TB8ControlerRouteSolving* TB8ControlerRouteSolving::AccessInstance(int request)
{
    return AccessInstanceWith(B8ControlerRouteSolvingSlot(), request, [] { return new TB8ControlerRouteSolving(); });
}

TB8ControlerRouteSolving::TB8ControlerRouteSolving() = default;

// Setting a root neither clears the legs of the one before nor posts a message. Null detaches the
// planner from its root.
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
                // The comparison keeps a notice about an earlier root from clearing the present
                // one.
                if (item == TripRoot)
                    TripRoot = nullptr;
            }, "trip root"),
            cfDestroying, false);
}

TB8ControlerRouteSolving::~TB8ControlerRouteSolving()
{
    // The overlay may outlive the planner: it must not point at it.
    if (TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::AccessInstance(0);
        overlay && OverlayTrip && overlay->Trip == OverlayTrip.get())
        overlay->Trip = nullptr;
    // Asks for the manager with 0 and tests the answer, as it may not exist when the planner is
    // destroyed.
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
        observers->UnsubscribeAll(this);
    if (B8ControlerRouteSolvingSlot() == this)
        B8ControlerRouteSolvingSlot() = nullptr;
}

// Made on first use and kept by the planner, so callers must not delete it.
IB8OverlayTrip* TB8ControlerRouteSolving::GetOverlayTrip()
{
    if (!OverlayTrip)
        OverlayTrip.reset(NewOverlayTrip(this));
    return OverlayTrip.get();
}

void TB8ControlerRouteSolving::Changed() { PostMessage(this, msgRouteChanged); }

void TB8ControlerRouteSolving::SetPlanning(bool on)
{
    if (on == Planning)
        return;
    Planning = on;
    Changed();
}

// One waypoint or one trip point is enough, but nothing is shown while planning is off.
bool TB8ControlerRouteSolving::HasRouteToShow()
{
    return Planning && (!Waypoints.empty() || (TripRoot && TripRoot->GetPointCount() >= 1));
}

// An index out of range gives kEmptyPoint, which is also what an unfilled slot holds, so the
// answer alone does not tell the two apart.
TPoint TB8ControlerRouteSolving::GetWaypoint(int32_t n) const
{
    return n >= 0 && n < GetWaypointCount() ? Waypoints[size_t(n)] : kEmptyPoint;
}

// An index past the end grows the list: with two waypoints, setting number 4 makes five and leaves
// 2 and 3 as kEmptyPoint. SolveLeg finds no route to or from such a gap.
void TB8ControlerRouteSolving::SetWaypoint(int32_t n, TPoint p)
{
    if (n < 0)
        return;
    const bool added = n >= GetWaypointCount();
    if (added)
        Waypoints.resize(size_t(n) + 1, kEmptyPoint);
    // Growth is tracked apart from movement, because a new slot set to kEmptyPoint compares equal
    // and would otherwise go unannounced.
    const bool moved = Waypoints[size_t(n)] != p;
    Waypoints[size_t(n)] = p;
    if (added || moved)
        Changed();
}

void TB8ControlerRouteSolving::SetStart(TPoint p)
{
    if (Waypoints.empty())
        AddWaypoint(p);
    else
        SetWaypoint(0, p);
}

// With a single waypoint the finish is added, so the start is not overwritten. On an empty list
// the point becomes the first waypoint, and so the start.
void TB8ControlerRouteSolving::SetFinish(TPoint p)
{
    if (Waypoints.size() < 2)
        AddWaypoint(p);
    else
        SetWaypoint(GetWaypointCount() - 1, p);
}

bool TB8ControlerRouteSolving::AddWaypoint(TPoint p)
{
    SetWaypoint(GetWaypointCount(), p);
    return true;
}

// Moves the later waypoints down one slot and drops the last: deleting 1 from A, B, C, D gives A,
// C, D, D and then A, C, D. Each slot that changes posts its own message, and a last one follows
// the removal.
void TB8ControlerRouteSolving::DeleteWaypoint(int32_t n)
{
    if (n < 0 || n >= GetWaypointCount())
        return;
    for (int32_t i = n; i + 1 < GetWaypointCount(); ++i)
        SetWaypoint(i, Waypoints[size_t(i) + 1]);
    Waypoints.pop_back();
    Changed();
}

void TB8ControlerRouteSolving::RemoveWaypointNear(TPoint p, double maxDistance)
{
    int32_t best = -1;
    double bestDistance = 0;
    for (int32_t i = 0; i < GetWaypointCount(); ++i) {
        // The subtraction is done in double, so coordinates far apart cannot overflow an integer.
        const double d = std::hypot(double(Waypoints[size_t(i)].X) - p.X, double(Waypoints[size_t(i)].Y) - p.Y);
        // The strict comparison keeps the lower index when two waypoints are equally near.
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    if (best >= 0 && bestDistance <= maxDistance)
        DeleteWaypoint(best);
}

// With notify false no message is posted, and the caller has to see to the redraw.
void TB8ControlerRouteSolving::ClearWaypoints(bool notify)
{
    if (Waypoints.empty())
        return;
    Waypoints.clear();
    if (notify)
        Changed();
}

// Turns the first option into the factor that SolveLeg gives the solver; 1 and values not listed
// give 2.5.
double TB8ControlerRouteSolving::SearchFactor() const
{
    switch (Options[0]) {
    case 0: return 1.5;
    case 2: return 5;
    case 3: return 10;
    default: return 2.5;
    }
}

// Names, PointCounts and PointArrays run in parallel, one entry for each road piece, so they are
// cleared together.
void TB8ControlerRouteSolving::ClearResult()
{
    NodePath.clear();
    PointCounts.clear();
    PointArrays.clear();
    Names.clear();
}

// Stops at the first leg that fails and returns its result; the legs built before it stay under
// the root. With too few waypoints or no root it returns before touching the trip that is there.
int TB8ControlerRouteSolving::SolveTrip()
{
    TripMessage.clear();
    if (Waypoints.size() < 2 || !TripRoot)
        return tlrNoRoute;
    // Kept to compare with TripRoot later: if the root was destroyed or replaced during the
    // search, finish leaves this pointer alone.
    TB8RouteRoot* root = TripRoot;
    // Has to be read before ClearChildren, as finish needs to know whether an old route was drawn.
    const bool hadLegs = root->GetChildCount() > 0;
    int result = tlrNoRoute;
    // Declared outside the try so that finish and the message below can name the leg where the
    // trip stopped.
    size_t leg = 0;
    double total = 0;
    root->BeginUpdate();
    // Captions the trip, lets the network go and ends the update, whether
    // the legs ended normally or raised.
    const auto finish = [&](bool raised) {
        // A trip that failed before its first leg says so, not "0 m"; one
        // that failed later says that its legs end early, and where.
        const bool failed = !raised && result != tlrSolved;
        // After an exception the plain "Trip: " caption is used, with the metres built so far. A
        // failure in leg 2 gives "Trip incomplete, no route for leg 2: " and the length of leg 1.
        if (TripRoot == root)
            root->SetDisplayName(
                failed && root->GetChildCount() == 0
                    ? std::string(result == tlrNoNetwork ? kTripNoNetworkCaption : kTripNoRouteCaption)
                    : TripCaption(failed ? "Trip incomplete, " +
                                               std::string(result == tlrNoNetwork ? "no road network" : "no route") +
                                               " for leg " + std::to_string(leg) + ": "
                                         : std::string("Trip: "),
                                  total, root->GetTravelSpeed()));
        // The legs ask SolveLeg to keep the network loaded, so that legs on the same one need not
        // read it again; this is where it is let go.
        if (!KeepNetwork && Solver)
            Solver->Clear();
        if (TripRoot == root) {
            root->EndUpdate(true);
            // The legs of the trip before are gone: when no new leg told
            // the map (each posts as it is built), the old route must not
            // stay drawn.
            if (hadLegs && root->GetChildCount() == 0)
                Changed();
        }
    };
    try {
        // Inside the try, so that an exception here still ends the update begun above.
        root->ClearChildren();
        for (leg = 1; leg < Waypoints.size(); ++leg) {
            result = SolveLeg(Waypoints[leg - 1], Waypoints[leg], true, total);
            if (result != tlrSolved)
                break;
        }
    } catch (...) {
        finish(true);
        throw;
    }
    // Leg numbers start at 1 and leg n runs from waypoint n to n + 1, so a failure in leg 2 names
    // waypoints 2 and 3.
    if (result == tlrNoRoute && TripMessage.empty())
        TripMessage = "No route was found from waypoint " + std::to_string(leg) + " to waypoint " +
                      std::to_string(leg + 1) + ".";
    finish(false);
    return result;
}

// Finds one leg, adds it to the trip and adds its length to total. It writes TripMessage just for
// network trouble; the wording for a missing route is left to SolveTrip, which knows the leg
// number.
int TB8ControlerRouteSolving::SolveLeg(TPoint from, TPoint to, bool keepLoaded, double& total)
{
    if (from == kEmptyPoint || to == kEmptyPoint)
        return tlrNoRoute;
    // Two equal waypoints count as solved but add no folder and no distance, so the trip goes on
    // to the next leg.
    if (from == to)
        return tlrSolved;
    ClearResult();
    if (!Solver)
        Solver = std::make_unique<TQRouteSolver>();
    const std::string name = RoadNetworkFileFor(from);
    // FindNetworkFile, when set, takes the place of the usual lookup.
    const std::string file = FindNetworkFile ? FindNetworkFile(name) : TQControlerIO::Instance()->FindAutoRouteFile(name);
    // Each leg on the network of its own start: a trip that crosses Cook
    // Strait would otherwise snap a later leg to the other island's roads.
    // A network with any of its five files missing cannot be searched:
    // the user is told which they are and where they belong.
    if (!Solver->IsLoaded() || Solver->GetBaseName() != WithoutExtension(file)) {
        if (const std::vector<std::string> missing = MissingNetworkFiles(file); !missing.empty()) {
            Solver->Clear();
            TripMessage = std::string(missing.size() > 1 ? "The road network files " : "The road network file ") +
                          JoinedNames(missing) + (missing.size() > 1 ? " are" : " is") +
                          " missing from the data folder \"" + ExtractFilePath(file) + "\".";
            return tlrNoNetwork;
        }
        if (!Solver->LoadNetwork(file)) {
            TripMessage = "The road network file " + ExtractFileName(file) + " in the data folder \"" +
                          ExtractFilePath(file) + "\" could not be read.";
            return tlrNoNetwork;
        }
    }
    // Stays at no route when the search fails, finds no road piece, or the root has gone by the
    // time it ends.
    int result = tlrNoRoute;
    try {
        // Options[0] is not passed here; it acts through SearchFactor.
        Solver->SetOptions(Options[1], Options[2], Options[3], Options[4], Options[5], Options[6], Options[7],
                           Options[8], false);
        Solver->SearchFactor = SearchFactor();
        // A path between two places that holds no road piece (only the
        // connectors of junctions, as in a damaged network) cannot be shown
        // or measured: no route, not a leg of 0 m.
        const bool solved =
            Solver->Solve(from, to, [](TQRouteSolver*, int) {}, Names, PointCounts, PointArrays, NodePath);
        if (solved && Names.empty())
            ClearResult();
        else if (solved && TripRoot) {
            auto* folder = dynamic_cast<TB8RouteFolder*>(TripRoot->AddChildOfClass(&TB8RouteFolder::StaticClass()));
            BuildLeg(folder, total, TripRoot->GetTravelSpeed());
            result = tlrSolved;
        }
    } catch (...) {
        if (!keepLoaded)
            Solver->Clear();
        throw;
    }
    if (!keepLoaded)
        Solver->Clear();
    return result;
}

// Makes one road object for each run of pieces with the same name and adds the leg's length to
// total. The pieces come from the parallel arrays that the search has just filled.
void TB8ControlerRouteSolving::BuildLeg(TB8RouteFolder* folder, double& total, int speed)
{
    if (!folder)
        return;
    double legTotal = 0;
    {
        // Opened in a block of its own, so that on the normal path the folder's update has ended
        // before Changed is called.
        TUpdateScope<TB8RouteFolder> folderUpdate(folder);
        try {
            size_t i = 0;
            while (i < Names.size()) {
                // Names of "A Rd", "A Rd", "", "", "B St" give four roads: one of two pieces, two
                // called "Name unknown", and "B St".
                const std::string name = Names[i];
                auto* road = dynamic_cast<TB8Route*>(folder->AddChildOfClass(&TB8Route::StaticClass()));
                if (!road)
                    break;
                TUpdateScope<TB8Route> roadUpdate(road);
                road->SetSpeed(float(speed));
                // Consecutive pieces of one named road make one road; each
                // unnamed piece is a road of its own.
                do {
                    road->AppendPoints(PointArrays[i].data(), PointCounts[i]);
                    // This is the sole step forward through the pieces; the inner loop takes at
                    // least one, so the outer loop comes to an end.
                    ++i;
                } while (!name.empty() && i < Names.size() && Names[i] == name);
                road->SetRouteName(name.empty() ? "Name unknown" : name);
                // Must come after the points and speed are set and before the distance is read
                // below.
                road->Recalculate(this, true);
                legTotal += road->GetDistance();
            }
            folder->SetDisplayName(TripCaption("Trip leg: ", legTotal, speed));
        } catch (...) {
            // The roads finished before the exception still count, so the caption that SolveTrip
            // sets includes them.
            total += legTotal;
            Changed();
            throw;
        }
    }
    total += legTotal;
    Changed();
}

bool TB8ControlerRouteSolving::HasTrip() const { return TripRoot && TripRoot->GetChildCount() > 0; }

// Empties the trip but keeps the root and the waypoints. The caption is reset even when there were
// no legs; the message is posted just when some were removed.
void TB8ControlerRouteSolving::ClearTrip()
{
    if (!TripRoot)
        return;
    const bool legs = HasTrip();
    if (legs)
        TripRoot->ClearChildren();
    TripRoot->SetDisplayName("Trip Planning");
    if (legs)
        PostMessage(this, msgMapDataChanged);
}

// Covers the pieces of the latest search, not the whole trip. The sum is kept in 64 bits and
// capped at INT32_MAX, so it cannot wrap to a negative count.
int32_t TB8ControlerRouteSolving::ResultPointCount() const
{
    int64_t sum = 0;
    for (int32_t c : PointCounts)
        sum += c;
    return int32_t(std::min<int64_t>(sum, INT32_MAX));
}

// Collects the points of the trip's roads in the order the tree is walked, with no mark between
// one road and the next. The list is cleared first, so it is empty whenever the answer is false.
bool TB8ControlerRouteSolving::GetTripPoints(std::vector<TPoint>& points) const
{
    points.clear();
    if (!TripRoot)
        return false;
    for (TQCFastTraveler t(TripRoot); !t.Done; t.Next()) {
        auto* road = dynamic_cast<TB8Route*>(t.Current);
        if (!road)
            continue;
        int32_t size = 0;
        const uint8_t* block = road->GetMapData(size);
        if (!block)
            continue;
        // Map objects are numbered from 1, so the count itself is a valid index.
        for (int32_t i = 1, n = road->GetObjectCount(); i <= n; ++i) {
            const uint8_t* entry = GetMapObjectEntry(block, i);
            const uint8_t kind = GetMapObjectEntryKind(entry);
            // The stored length may be negative, hence the abs. It is rounded down to whole points
            // of 8 bytes: 20 gives 16, which is two points, so the reads below stay inside the
            // length.
            const int32_t bytes = std::abs(GetMapObjectDataLength(entry)) / 8 * 8;
            if ((kind != mokPolygon && kind != mokPolyline && kind != mokPolypoint) || bytes < 8)
                continue;
            const uint8_t* data = GetMapObjectData(block, i);
            auto get = [data](int32_t at) {
                // Puts the number together from little-endian bytes, which works at unaligned
                // addresses and on hosts of either byte order. The bytes are widened to unsigned
                // first, so the shift by 24 cannot overflow a signed int.
                return int32_t(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                               uint32_t(data[at + 3]) << 24);
            };
            for (int32_t k = 0; k < bytes; k += 8)
                points.push_back({get(k), get(k + 4)});
        }
    }
    return !points.empty();
}
