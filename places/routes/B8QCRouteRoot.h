#pragma once
// The trip tree: a trip root, one leg folder per solved leg and, in each
// leg, one road per named road with the road's polyline as its map data.
// Roads build their captions (distance, travel time, what to do next) and
// any part of the tree becomes one map-data block for copying into the
// user's data.
#include <cstdint>
#include <string>

#include "foundation/objects/B8Types.h"
#include "mapdata/modules/QCBaseMO.h"

enum TB8RouteNextRouteAction : uint8_t {
    nraNone = 0,
    nraContinueOn = 1,
    nraTurnRight = 2,
    nraTurnLeft = 3,
    nraUTurn = 4,
    nraStop = 5,
};

// The direction text of an action (by its low 7 bits), empty for none.
std::string NextActionText(int action);
// The turn a road makes onto the next, from the change of direction in
// whole degrees (-180..180, positive counter-clockwise, map y up).
TB8RouteNextRouteAction NextActionFromTurn(int degrees);

class TB8RouteRoot;

class TB8Route : public TQCBaseMO {
    QC_DECLARE_CLASS(TB8Route)
public:
    enum { piTotalDistance = 4, piRouteName, piAverageSpeed, piNextAction, PropertyCountOfRoute };

    TB8Route(TQC* parent, int32_t id, const std::string& name);

    int32_t GetDistance() const { return Distance; }
    void SetDistance(int32_t metres);
    const std::string& GetRouteName() const { return RouteName; }
    void SetRouteName(const std::string& value);
    float GetSpeed() const { return Speed; }
    void SetSpeed(float kmPerHour);
    uint8_t GetNextAction() const { return NextAction; }
    // Only 0..5 are taken.
    void SetNextAction(int action);

    // The caption: name, distance, travel time and the next action's text.
    void BuildCaption();
    // Appends points to the road's one polyline (made when the road has no
    // map data); nothing unless the map data is exactly one polyline.
    void AppendPoints(const TPoint* points, int32_t count);
    // Measures the road again when asked, rebuilds the caption and, for a
    // road directly under the trip root, the next action of the road before.
    void Recalculate(void* controller, bool recompute);
    // The road's polyline as a new block; empty without points.
    TQMOBlock GetRouteMapData();

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    void Changed();

    int32_t Distance = 0;
    std::string RouteName = "New Route";
    float Speed = 60.0f;
    uint8_t NextAction = nraNone;
};

class TB8RouteFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TB8RouteFolder)
public:
    using B8BaseQC::B8BaseQC;
    TQMOBlock GetRouteMapData();
};

class TB8RouteRoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8RouteRoot)
public:
    enum { piTravelSpeed = 3, piShowChildren, piLineWidth, piLineColor, PropertyCountOfRouteRoot };
    using B8BaseRoot::B8BaseRoot;

    int GetTravelSpeed() const { return TravelSpeed; }
    void SetTravelSpeed(int kmPerHour);
    bool GetShowChildren() const { return ShowChildren; }
    void SetShowChildren(bool value);
    int GetLineWidth() const { return LineWidth; }
    void SetLineWidth(int value);
    TColor GetLineColor() const { return LineColor; }
    void SetLineColor(TColor value);

    // Sets the next action of the road before `road` from the turn between
    // them (both directly under the root).
    static void UpdateNextAction(TB8RouteRoot* root, TB8Route* road);
    // The union of the bounds of every road's map data below the root.
    TRect GetBounds();
    // The points of every road below whose map data is one polyline.
    int32_t GetPointCount();
    TQMOBlock GetRouteMapData();

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

private:
    int16_t TravelSpeed = 75;
    bool ShowChildren = true;
    uint8_t LineWidth = 10;
    TColor LineColor = 0xFFFF;
};

// Polyline objects with at least one whole point in a road's map data (0 for
// other items), and the same summed over an item's subtree.
int32_t RouteObjectCount(TQCItem* item);
int32_t SubtreeRouteObjectCount(TQCItem* item);
// The whole points of those polylines.
int32_t RoutePointCount(TQCItem* item);
int32_t SubtreeRoutePointCount(TQCItem* item);
// One block with a polyline per road polyline of the item and its subtree,
// in tree order; empty when there is none (or more than a block can hold).
TQMOBlock BuildRouteMapData(TQCItem* item);
