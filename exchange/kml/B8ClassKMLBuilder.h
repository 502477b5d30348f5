#pragma once
// Builds KML 2.0 documents for Google Earth, line by line, into a list the
// caller owns: a ruler or route line, a folder of point placemarks, or a
// tree of user map data. The list holds UTF-8; names and descriptions
// (Windows-1252, as the program holds them) are converted and their XML
// characters escaped.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/base/QMapEnums.h"
#include "foundation/base/QStrUtils.h"
#include "platform/core/Types.h"

class TQCItem;

class TB8ClassKMLBuilder {
public:
    void SetOutput(TQStringList* lines) { Lines = lines; }

    std::string Name;
    std::string Description;
    uint32_t LineColor = 0; // red in the low byte
    uint8_t LineAlpha = 255;
    double LineWidth = 1.0;
    uint32_t FillColor = 0xFFFFFF;
    uint8_t FillAlpha = 255;
    bool Extrude = false;
    double Height = 20.0; // metres above ground
    bool Tessellate = true;
    // The projection whose numbers the points handed in are (TQSMapProjections:
    // NZTM or Web Mercator); a tree's collections are read each in its own.
    int PointsProjection = mpNZTM;

    void WriteHeader(bool withPlacemark);
    void WriteStyle();
    void WriteAltitude();
    void WritePointPlacemark(TPoint point, const std::string& name);
    // A point geometry for each point (a points object); false for none.
    bool WritePoints(const TPoint* points, int32_t count);
    bool WriteLineString(const TPoint* points, int32_t count);
    bool WritePolygon(const TPoint* points, int32_t count);
    void WriteFooter(bool withPlacemark);

    bool BuildLineDocument(const TPoint* points, int32_t count);
    bool BuildPointsDocument(const TPoint* points, int32_t count, const TQStringList& names);
    // Mode 0 polygons and polylines, 1 text points, 2 stretched texts; the
    // number of geometries written.
    int BuildTreeDocument(TQCItem* item, int mode, double alphaFactor);

    // Eight upper-case hex digits: alpha, blue, green, red.
    static std::string ColorText(uint32_t color, uint8_t alpha);
    // 255 - round(T / 100 * 255), held to 1..255.
    static uint8_t TransparencyToAlpha(double percent);
    // Windows-1252 text as escaped UTF-8 for an element's content.
    static std::string XmlText(const std::string& text);
    // Only the letters A-Z and a-z.
    static std::string LettersOnly(const std::string& text);

private:
    TQStringList* Lines = nullptr;

    void Add(std::string line);
    bool CoordinateLine(TPoint point, std::string& line) const;
    int WriteFolder(TQCItem* item, int mode, double alphaFactor);
    int WriteObjects(const uint8_t* block, int mode);
};
