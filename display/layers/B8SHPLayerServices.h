#pragma once
// What the shapefile layer uses of the shapefile reader, which lives in the
// exchange library above this one: the header checks, the conversion of the
// records that meet a view into a map-data block, and one record's extent.
// The exchange library installs its implementation at start-up
// (InstallExchangeServices); without it a shapefile layer fails its check.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

struct TB8ProjectionInfo;

// The refusal of a shapefile that is a whole header and nothing after it.
inline constexpr const char* kSHPNoShapesText = "The SHP file holds no shapes";

class TB8SHPLayerServices {
public:
    using TFactory = TB8SHPLayerServices* (*)();

    // 0 the instance or none; 1 the instance, created through `factory` on
    // first use (none without one); 2 forget it; any other request raises.
    static TB8SHPLayerServices* AccessInstance(int request, TFactory factory = nullptr);
    static void ReleaseInstance(); // frees the instance

    virtual ~TB8SHPLayerServices();

    // The 100-byte header: file code 9994 and, when not negative, the
    // version and twice the word length equal to the file size.
    virtual bool CheckSHPHeader(const uint8_t* header, int32_t version, int64_t fileSize) = 0;
    // The shape kind ordinal: 0 null, 1 point, 2 polyline, 3 polygon, 4
    // multipoint, 5..8 the Z kinds, 9..12 the M kinds, 13 multipatch, 14 unknown.
    virtual uint8_t GetSHPShapeKind(const uint8_t* header) = 0;
    // The header box in native coordinates through the coordinate system.
    virtual TRect GetSHPHeaderBounds(const uint8_t* header, const TB8ProjectionInfo* record) = 0;
    // Converts the records that meet the view (record -1: all of them):
    // 0 failed, 1 nothing to draw, 2 the block of ConvertedShapes holds them.
    virtual int LoadShapes(const std::string& fileName, const TRect& fileBounds, int32_t recordNumber, bool force,
                           const TB8ProjectionInfo* record, double scale, const TRect& view) = 0;
    // The block of the last LoadShapes (owned by the reader; copy it out).
    virtual const uint8_t* ConvertedShapes(size_t& size) = 0;
    // The extent of the record with the 0-based index; the empty rectangle
    // when there is none.
    virtual TRect GetShapeBounds(const std::string& fileName, int32_t recordIndex,
                                 const TB8ProjectionInfo* record) = 0;
    // Why a file whose header box lies outside the map is refused; the
    // reader names the file's own system where its ".prj" gives another.
    virtual std::string BoundsRefusal(const std::string& fileName, const uint8_t* header,
                                      const TB8ProjectionInfo* record);
};

// The valid map area of the current projection (the projection controller's
// GetMapBounds); NZTM's when no concrete projection controller exists.
TRect GetCurrentMapBounds();
// What the map shows, in native (NZTM) numbers, whichever view is current:
// where shapes read from a file may lie.
TRect GetNativeMapBounds();
