#pragma once
// What the data manager uses of route planning and tide ports, which live
// in the places library above this one: the classes of the routes and
// tide-port roots, the trip root handed to the trip planner, and the map
// data of route items. The places library installs its implementation at
// start-up; the base answers nothing, so that the data trees stand alone.
#include <cstdint>
#include <vector>

class TQCItem;
class TQCItemClass;

class TB8PlacesServices {
public:
    using TFactory = TB8PlacesServices* (*)();

    // 0 the instance or none; 1 the instance, created through `factory`
    // (the base class when none is given) on first use; 2 forget it; any
    // other request raises.
    static TB8PlacesServices* AccessInstance(int request, TFactory factory = nullptr);
    static void ReleaseInstance(); // frees the instance
    static TB8PlacesServices* Instance() { return AccessInstance(1); }

    virtual ~TB8PlacesServices();
    // The class of the routes tree ("Trip"), none in the base.
    virtual const TQCItemClass* GetRouteRootClass() const { return nullptr; }
    // The class of the tide-ports tree ("Port Data"), none in the base.
    virtual const TQCItemClass* GetTidePortsRootClass() const { return nullptr; }
    // Hands the routes tree to the trip planner.
    virtual void SetTripRoot(TQCItem* root) {}
    // A new map-data block with one polyline per road of a route root,
    // leg or road and its subtree, in tree order; empty when it holds none.
    virtual std::vector<uint8_t> GetRouteMapData(TQCItem* item) { return {}; }
};
