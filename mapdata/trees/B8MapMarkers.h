#pragma once
// Map markers: the user's pins on the map (a position, an icon number and a
// text) in folders under the markers root, drawn over the map by the
// overlay. A marker's properties take the places of its base's object-ID
// property, so its object ID lives in memory only; the marker root shares
// the marker's class code.
#include <cstdint>
#include <string>

#include "mapdata/modules/QCVTVItemID.h"
#include "mapdata/objects/MapGeomTypes.h"

class TB8MapMarker : public TQCVTVItemID {
    QC_DECLARE_CLASS(TB8MapMarker)
public:
    enum { piMarkerX = 2, piMarkerY, piIconIndex, piText, piProjection, PropertyCountOfMapMarker };
    using TQCVTVItemID::TQCVTVItemID;

    TPoint GetPosition() const { return Position; }
    void SetPosition(TPoint value);
    int32_t GetIconIndex() const { return IconIndex; }
    void SetIconIndex(int32_t value);
    const std::string& GetText() const { return Text; }
    void SetText(const std::string& value);
    uint8_t GetProjection() const { return Projection; }
    // Codes outside 0..5 are ignored.
    void SetProjection(uint8_t value);

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    TPoint Position = kEmptyPoint;
    int32_t IconIndex = 0;
    std::string Text;
    uint8_t Projection = 2;
};

class TB8MapMarkerFolder : public TQCVTVItemFolderID {
    QC_DECLARE_CLASS(TB8MapMarkerFolder)
public:
    enum { piShowMarkers = 3, PropertyCountOfMapMarkerFolder };
    using TQCVTVItemFolderID::TQCVTVItemFolderID;

    bool GetShowMarkers() const { return ShowMarkers; }
    void SetShowMarkers(bool value);

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;

private:
    bool ShowMarkers = true;
};

class TB8MapMarkerRoot : public TQCVTVRoot {
    QC_DECLARE_CLASS(TB8MapMarkerRoot)
public:
    using TQCVTVRoot::TQCVTVRoot;
};

// A marker keeps its position in its own projection (NZTM unless its
// projection property says otherwise); the map shows it in another. These
// convert between the two, answering false when the point does not convert.
bool GetMarkerPositionIn(const TB8MapMarker& marker, uint8_t projection, TPoint& point);
// Sets the position from a point of the projection; nothing when it does not convert.
bool SetMarkerPositionFrom(TB8MapMarker& marker, uint8_t projection, TPoint point);

// Appends a marker at the point (of the projection) to a folder or the root
// and posts msgMapOverlayChanged; none when the container takes no markers
// or the point does not convert.
TB8MapMarker* AddMapMarker(TQC* container, TPoint point, uint8_t projection);
// Whether any marker of the tree (hidden folders too) lies in the world
// rectangle of the projection, edges included.
bool AnyMarkerInRect(TQC* root, const TRect& rect, uint8_t projection);
