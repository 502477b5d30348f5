#pragma once
// The projection controller: the current rendering projection (NZTM or Web
// Mercator), the switch between them with its fixed sequence of message-bus
// posts, conversions of points, native points, rectangles and map data
// between projection codes, the extents of each projection, and the
// coordinate display system with its formatting and parsing.
#include <cstdint>
#include <string>

#include "foundation/base/QMapEnums.h"
#include "mapdata/objects/MapGeomTypes.h"
#include "mapdata/objects/QMOBlock.h"

struct TB8ProjectionInfo;
struct TQMOMapTransform;

class TQControlerMapDataProjection {
public:
    using TFactory = TQControlerMapDataProjection* (*)();

    // 0 the instance or none; 1 the instance, created through `factory`
    // (the base class when none is given) on first use; 2 forget it. The
    // owner frees the instance; destroying the registered one forgets it.
    static TQControlerMapDataProjection* AccessInstance(int request, TFactory factory = nullptr);
    static TQControlerMapDataProjection* Instance() { return AccessInstance(1); }

    TQControlerMapDataProjection() = default;
    virtual ~TQControlerMapDataProjection();

    // Answers false when a switch failed part way (the old projection then
    // stays current everywhere).
    virtual bool SetProjection(uint8_t code);
    // The second step of construction, where virtual calls reach the class.
    virtual void Create();
    virtual void RegisterMessages() {}
    virtual void UnregisterMessages() {}
    virtual uint8_t GetDefaultProjection() const { return mpUnknown; }
    virtual TRect GetProjectionExtent(int code) const;
    virtual int ConvertRect(int from, int to, TRect& result, const TRect& rect);
    virtual int ConvertPoint(int from, int to, TQDoublePoint& result, const TQDoublePoint& point);
    virtual int ConvertNativePoint(int from, int to, TPoint& result, const TPoint& point);
    virtual bool ReprojectMapData(TQMOBlock& block, int from, int to);

    uint8_t CurrentProjection = mpUnknown;
};

class TB8ControlerProjection : public TQControlerMapDataProjection {
public:
    static TQControlerMapDataProjection* New() { return new TB8ControlerProjection(); }

    bool SetProjection(uint8_t code) override;
    void Create() override;
    void RegisterMessages() override;
    void UnregisterMessages() override;
    uint8_t GetDefaultProjection() const override { return mpNZTM; }
    TRect GetProjectionExtent(int code) const override;
    int ConvertRect(int from, int to, TRect& result, const TRect& rect) override;
    int ConvertPoint(int from, int to, TQDoublePoint& result, const TQDoublePoint& point) override;
    int ConvertNativePoint(int from, int to, TPoint& result, const TPoint& point) override;
    bool ReprojectMapData(TQMOBlock& block, int from, int to) override;

    TRect GetDefaultViewRect() const;
    TRect GetMapBounds() const;
    // Where a point of projection code may lie: its extent, and in the
    // current grid everything the map can show besides (the map pans past
    // the NZTM extent to the Chatham Islands, east of E 2,100,000 m). The
    // geographic and Web Mercator extents keep their wrap at the antimeridian.
    TRect GetShownExtent(int code) const;
    // Where a typed grid text (NZTM, NZMG) may lie, in either view: NZTM
    // native, as far as the map shows in NZTM.
    TRect GetGridTextReach() const;
    int32_t GetWorldHalfWidth() const;
    std::string GetDataFilePrefix() const;
    std::string GetCoordSystemName(bool shortName) const;
    std::string FormatAngle(double degrees) const;
    // Empty when the point cannot be shown in the display system. Under a
    // comma decimal separator the two parts are joined by ";".
    std::string FormatCoordinate(TPoint native) const;
    // A point of the projection shown in display system code (grid metres,
    // or longitude -180 .. 180 and latitude), wherever that system reaches:
    // NZTM as far as its texts reach, NZGD49 over its datum shift's area,
    // NZMG within its extent; on both sides of 180 degrees.
    bool DisplayPoint(int code, TPoint native, TQDoublePoint& result) const;
    // Results of the coordinate parser: 0 unreadable, 1 outside the bounds,
    // 2 no conversion, 3 done. Takes what FormatCoordinate writes; native
    // is a point of the projection shown. Latitude and longitude texts go
    // there directly, grid texts as far as GetGridTextReach; a typed
    // latitude is southern. values: the point's WGS84 longitude and
    // latitude (X, Y).
    int ParseCoordinate(const std::string& text, TPoint& native, bool positiveLatitude) const;
    int ParseCoordinateEx(const std::string& text, TQDoublePoint& values, TPoint& native,
                          bool positiveLatitude) const;

    // A map's coordinate-transform record in step with the display system:
    // mode 1 (graticule) with the geographic hooks for a latitude/longitude
    // system, mode 0 (native grid) otherwise. The hooks look the controller
    // up when called, so the record may outlive it; the paint options stay.
    void FillMapTransform(TQMOMapTransform& transform) const;

    // Message handlers.
    void OnViewChanged(const TRect& rect);
    void OnSwitchProjection(int32_t value);
    void OnSetCoordinateDisplay(int32_t value);

    TRect LastViewRect = kEmptyRect;
    const TB8ProjectionInfo* DisplaySystem = nullptr;
    uint8_t LatLongFormat = llftDegreeMinSec;
    // Why the last switch failed; empty after a good one.
    std::string LastSwitchError;

    // The view of rect (projection from) in projection to: its centre
    // converted, on the map's side of 180 degrees, and its size at the same
    // ground metres to the pixel there. False when the centre has no place.
    bool CarryView(int from, int to, const TRect& rect, TRect& view);

private:
    void PostSwitchSteps(uint8_t code);
};
