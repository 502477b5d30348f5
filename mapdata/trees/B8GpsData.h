#pragma once
// GPS data: the tree of tracks, routes and waypoints (root, folders, data
// nodes). A data node holds one block of GPS fixes, the names of its
// waypoints and the drawing style of the layer; the GPS element draws it,
// and GPX, device transfer and live tracking fill it.
//
// The block ("GPSD"), little-endian: u16 tag 51, u16 0, u32 used size
// (65 + 52 x count), 4 x i32 native bounds (y up, the empty rectangle when
// none), 4 x double geographic extent (smallest longitude, smallest
// latitude, largest longitude, largest latitude), u32 count, byte data kind
// (0 none, 1 waypoints, 2 route, 3 track), byte 255, 3 reserved bytes, then
// the 52-byte fixes.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objects/B8Types.h"
#include "mapdata/objects/QMOBlock.h"

class TQCBaseMO;

// A floating field that holds no value.
inline constexpr double kGpsNoValue = -999999.0;

// One GPS fix; 52 bytes in the block.
struct TB8GpsPointRecord {
    int32_t X = 0;                  // native easting, decimetres
    int32_t Y = 0;                  // native northing, decimetres
    double Latitude = kGpsNoValue;  // degrees
    double Longitude = kGpsNoValue; // degrees
    float Altitude = static_cast<float>(kGpsNoValue);
    float Speed = static_cast<float>(kGpsNoValue);
    float Heading = static_cast<float>(kGpsNoValue);
    double Time = kGpsNoValue;      // days since 30 December 1899
    int32_t NameIndex = -1;         // into the node's waypoint names
    int32_t Icon = 1;               // symbol number
};

inline constexpr uint16_t kGpsBlockTag = 51;
inline constexpr int32_t kGpsHeaderSize = 65;
inline constexpr int32_t kGpsRecordSize = 52;
// Room made at once for a new block.
inline constexpr int32_t kGpsMinCapacityPoints = 200;

enum TB8GpsDataKind : uint8_t { gdkNone = 0, gdkWaypoints = 1, gdkRoute = 2, gdkTrack = 3 };

void WriteGpsPoint(uint8_t* p, const TB8GpsPointRecord& r);
TB8GpsPointRecord ReadGpsPoint(const uint8_t* p);

// Checks a GPS data block before it is used: the tag, the 65-byte header,
// and the used size 65 + 52 x count within the given size. Answers an empty
// text when the block is sound, else what is wrong.
std::string CheckGpsDataBlock(const uint8_t* block, size_t size);

// Today's date and time as a day number with the time as fraction.
double GpsNowDateTime();

class TB8GpsQMOProxy : public B8BaseItem {
    QC_DECLARE_CLASS(TB8GpsQMOProxy)
public:
    enum {
        piShow = 2, piStartScale, piEndScale, piLineColor, piLineWidth, piLineStyle, piFill, piFillColor,
        piFillStyle, piTextureIndex, piFillTexture, piTextureColorKey, piTextColor, piTextSize, piTextFont,
        piOpacity, piAntialias, piPointProjection, piGpsData, piWaypointNames,
        PropertyCountOfGpsProxy,
    };

    TB8GpsQMOProxy(TQC* parent, int32_t id, const std::string& name);

    // ---- the added virtual operations
    virtual void SetShow(bool value);
    virtual void SetFillTexture(const std::string& fileName);
    virtual void SetWaypointNames(const TQStringList& names);

    // ---- style
    bool GetShow() const { return Show; }
    double GetStartScale() const { return StartScale; }
    void SetStartScale(double value);
    double GetEndScale() const { return EndScale; }
    void SetEndScale(double value);
    TColor GetLineColor() const { return LineColor; }
    void SetLineColor(TColor value);
    int GetLineWidth() const { return LineWidth; }
    void SetLineWidth(int value);
    // 0..8.
    int GetLineStyle() const;
    void SetLineStyle(int value);
    bool GetFill() const { return Fill; }
    void SetFill(bool value);
    TColor GetFillColor() const { return FillColor; }
    void SetFillColor(TColor value);
    // 0..7.
    int GetFillStyle() const;
    void SetFillStyle(int value);
    int GetTextureIndex() const { return TextureIndex; }
    void SetTextureIndex(int value);
    const std::string& GetFillTexture() const { return FillTexture; }
    TColor GetTextureColorKey() const { return TextureColorKey; }
    // Limited to 0..0xFFFFFF.
    void SetTextureColorKey(int64_t value);
    TColor GetTextColor() const { return TextColor; }
    void SetTextColor(TColor value);
    int GetTextSize() const { return TextSize; }
    void SetTextSize(int value);
    const std::string& GetTextFont() const { return TextFont; }
    void SetTextFont(const std::string& value);
    int GetOpacity() const { return Opacity; }
    void SetOpacity(int value);
    bool GetAntialias() const { return Antialias; }
    void SetAntialias(bool value);
    // 0 WGS84, 1 NZGD49; anything else stored reads as 0.
    int GetPointProjection() const;
    void SetPointProjection(int value);
    const TQStringList& GetWaypointNames() const { return WaypointNames; }

    // ---- point store
    int32_t GetPointCount() const;
    // False when i lies outside 0..count-1.
    bool GetPoint(int32_t i, TB8GpsPointRecord& record) const;
    std::string GetWaypointName(int32_t i) const;
    int GetDataKind() const;
    void SetDataKind(int kind);
    TRect GetBounds() const;
    // The geographic extent: smallest longitude, smallest latitude, largest
    // longitude, largest latitude.
    TQDoubleRect GetGeoExtent() const;
    // Room for at least n points (200 at least); false when memory ran out.
    bool EnsureCapacity(int32_t n);
    // Answers the count after the call.
    int32_t AddPoint(const TB8GpsPointRecord& record, const std::string& name, bool notify);
    int32_t AddWaypoint(const std::string& name, const TB8GpsPointRecord& record, bool notify);
    int DeletePoint(int32_t i, bool notify);
    void ClearPoints(bool notify, bool release);
    // Takes a copy of a sound GPS data block; a damaged one changes nothing
    // and answers false.
    bool SetGpsData(int32_t size, const uint8_t* block);
    // The block and its used size (none and 0 without a block).
    const uint8_t* GetGpsData(int32_t& usedSize) const;
    int32_t GetCapacity() const { return static_cast<int32_t>(Block.size()); }
    // Adds the vertices of polygons, polylines and polypoints and the centres
    // of text points and stretched texts as fixes; answers the number added.
    int32_t AddMapData(const TQMOBlock& block);
    // A new map-data block of the points with a native position: kinds 1, 2,
    // 3 one object of that kind, 5 and 6 one text point or stretched text
    // per point. Empty (none) for any other kind, without points, or when
    // the objects would not fit a block's 16-bit count.
    TQMOBlock MakeMapData(int kind) const;
    // Appends MakeMapData(kind) to the collection; the objects appended.
    int32_t AppendToCollection(TQCBaseMO* collection, int kind) const;

    // ---- the item model
    int32_t GetImageIndex() const override;
    void GetInfoText(std::string& text) override;
    const uint8_t* GetPropertyBinary(int index, int32_t& size) override;
    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    TQStringList& GetPropertyText(int index) override;
    void SetPropertyBinary(int index, int32_t size, const uint8_t* data) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;
    void SetPropertyText(int index, const TQStringList& value) override;
    void GetPropertyListItems(int index, TQStringList& list) override;

private:
    void Changed(TQCChangeFlags flags) { Notify(this, flags, true); }
    uint8_t* Header() { return Block.data(); }
    const uint8_t* Header() const { return Block.data(); }
    uint8_t* Record(int32_t i) { return Block.data() + kGpsHeaderSize + static_cast<size_t>(i) * kGpsRecordSize; }
    const uint8_t* Record(int32_t i) const
    {
        return Block.data() + kGpsHeaderSize + static_cast<size_t>(i) * kGpsRecordSize;
    }
    void SetCount(int32_t count);
    void RecomputeBounds();

    bool Show = true;
    double StartScale = 0;
    double EndScale = 999999;
    TColor LineColor = 0x00FF00;
    uint16_t LineWidth = 7;
    uint8_t LineStyle = 2;
    bool Fill = false;
    TColor FillColor = 0xFFFFFF;
    uint8_t FillStyle = 0;
    int16_t TextureIndex = -1;
    std::string FillTexture;
    TColor TextureColorKey = 0xFF00FF;
    TColor TextColor = 0;
    int16_t TextSize = 8;
    std::string TextFont = "Arial";
    uint8_t Opacity = 255;
    bool Antialias = false;
    int16_t PointProjection = 0;
    // The block's allocation: its size is the capacity (0 without a block).
    std::vector<uint8_t> Block;
    TQStringList WaypointNames;
};

class TB8GpsQMOProxyFolder : public B8BaseQC {
    QC_DECLARE_CLASS(TB8GpsQMOProxyFolder)
public:
    enum { piShowSubitems = 3, piStartScale, piEndScale, piComment, piShortComment, PropertyCountOfGpsFolder };
    using B8BaseQC::B8BaseQC;

    bool GetShowSubitems() const { return ShowSubitems; }
    void SetShowSubitems(bool value);
    double GetStartScale() const { return StartScale; }
    void SetStartScale(double value);
    double GetEndScale() const { return EndScale; }
    void SetEndScale(double value);
    const std::string& GetComment() const { return Comment; }
    void SetComment(const std::string& value);
    const std::string& GetShortComment() const { return ShortComment; }

    void GetHint(bool flag, std::string& hint) override { hint = Comment; }
    void SetHint(bool flag, const std::string& hint) override { Comment = hint; }
    void GetInfoText(std::string& text) override { text = ShortComment; }
    void SetInfoText(const std::string& text) override;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    bool ShowSubitems = true;
    double StartScale = 0;
    double EndScale = 999999;
    std::string Comment;
    std::string ShortComment;
};

class TB8GpsQMORoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8GpsQMORoot)
public:
    enum { piLastConnectionState = 3, PropertyCountOfGpsRoot };
    using B8BaseRoot::B8BaseRoot;

    int GetLastConnectionState() const { return LastConnectionState; }
    // Limited to 0..2.
    void SetLastConnectionState(int value);

    long double GetPropertyNumber(int index) override;
    void SetPropertyNumber(int index, long double value) override;

private:
    uint8_t LastConnectionState = 0;
};

// The sum of the point counts of every GPS data node below the container.
int32_t CountGpsPoints(TQC* container);
// The first folder child named so (case ignored), else a new one.
TB8GpsQMOProxyFolder* FindOrCreateGpsFolder(TQC* container, const std::string& name);
