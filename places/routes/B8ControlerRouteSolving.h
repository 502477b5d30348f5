#pragma once
// The trip planner's singleton: the waypoints the user places on the main
// map in the Route mode, the leg-by-leg solve between consecutive waypoints
// over the island's road network, and the trip tree it fills (one leg
// folder per solved leg, one road per named road), with the captions of
// legs and trip. Waypoints are native NZTM points.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Types.h"

class IB8OverlayTrip;
class TB8RouteRoot;
class TB8RouteFolder;
class TQRouteSolver;

enum TB8TripLegResult { tlrNoNetwork = 1, tlrNoRoute = 2, tlrSolved = 3 };

// The trip's caption when no leg of it could be solved: no route, or no
// road network to look for one in.
inline constexpr const char* kTripNoRouteCaption = "Trip: no route found";
inline constexpr const char* kTripNoNetworkCaption = "Trip: no road network";

class TB8ControlerRouteSolving {
public:
    // 0 the instance or none; 1 the instance, created on first use; 2 forget
    // it; any other request raises "Illegal request %d in AccessInstance".
    static TB8ControlerRouteSolving* AccessInstance(int request);
    static void ReleaseInstance(); // frees the instance
    static TB8ControlerRouteSolving* Instance() { return AccessInstance(1); }

    TB8ControlerRouteSolving();
    virtual ~TB8ControlerRouteSolving();
    TB8ControlerRouteSolving(const TB8ControlerRouteSolving&) = delete;
    TB8ControlerRouteSolving& operator=(const TB8ControlerRouteSolving&) = delete;

    TB8RouteRoot* GetTripRoot() const { return TripRoot; }
    // The controller forgets the root when the root goes away.
    void SetTripRoot(TB8RouteRoot* root);

    bool GetPlanning() const { return Planning; }
    void SetPlanning(bool on);
    bool HasRouteToShow();

    int32_t GetWaypointCount() const { return static_cast<int32_t>(Waypoints.size()); }
    TPoint GetWaypoint(int32_t n) const;
    void SetWaypoint(int32_t n, TPoint p);
    void SetStart(TPoint p);
    void SetFinish(TPoint p);
    bool AddWaypoint(TPoint p);
    void RemoveWaypointNear(TPoint p, double maxDistance);
    // Removes waypoint N (0-based), later ones moving down.
    void DeleteWaypoint(int32_t n);
    void ClearWaypoints(bool notify);
    bool CanSolve() const { return Waypoints.size() >= 2; }

    // The last leg's result; tlrNoRoute when nothing was solved.
    int SolveTrip();
    // What the last SolveTrip has to tell the user: which road network
    // files are missing and from which data folder, or between which
    // waypoints no route was found; empty when every leg was solved.
    const std::string& GetTripMessage() const { return TripMessage; }
    int SolveLeg(TPoint from, TPoint to, bool keepLoaded, double& total);
    bool HasTrip() const;
    // Deletes the legs and captions the trip "Trip Planning" (also a trip
    // of no leg, whose caption told of a failed solve).
    void ClearTrip();

    int32_t ResultPointCount() const;
    // The points of every road's objects (polygons, polylines, point sets)
    // in tree order; false (and no points) when there are none.
    bool GetTripPoints(std::vector<TPoint>& points) const;
    double SearchFactor() const;

    // The last solved leg's road pieces and node path.
    const std::vector<std::string>& GetNames() const { return Names; }
    const std::vector<int32_t>& GetPointCounts() const { return PointCounts; }
    const std::vector<std::vector<TPoint>>& GetPointArrays() const { return PointArrays; }
    const std::vector<int32_t>& GetNodePath() const { return NodePath; }
    TQRouteSolver* GetSolver() const { return Solver.get(); }
    // The route overlay's view of this planner, made on first use.
    IB8OverlayTrip* GetOverlayTrip();

    // Search area, other roads, class A of speed 60, 30, 10, class B 3..0.
    uint8_t Options[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool KeepNetwork = false;
    // Resolves a network file name; the file locator's "AutoRoute" folder
    // unless set.
    std::function<std::string(const std::string&)> FindNetworkFile;

private:
    void Changed();
    void ClearResult();
    void BuildLeg(TB8RouteFolder* folder, double& total, int speed);

    TB8RouteRoot* TripRoot = nullptr;
    std::unique_ptr<TQRouteSolver> Solver;
    std::unique_ptr<IB8OverlayTrip> OverlayTrip;
    bool Planning = false;
    std::vector<TPoint> Waypoints;
    std::vector<int32_t> NodePath;
    std::vector<int32_t> PointCounts;
    std::vector<std::vector<TPoint>> PointArrays;
    std::vector<std::string> Names;
    std::string TripMessage;
};

// The trip caption of a distance in metres at a speed in km/h:
// Prefix + distance + " (" + travel time + ")"; "-:--" for a speed of 0.
std::string TripCaption(const std::string& prefix, double metres, int speed);
