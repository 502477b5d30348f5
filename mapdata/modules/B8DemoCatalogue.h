#pragma once
// The demo map of New Zealand: a vector module built from packaged public
// data (GSHHG shorelines, lakes and rivers; GeoNames towns) by the demo-data
// tool and installed as one container per projection. This table is shared
// by the tool, which names the container's members from it, and by the
// catalogue, which lists the module's layers in the modules tree.
#include <array>
#include <cstdint>
#include <string>

#include "foundation/base/QStrUtils.h"

class TQC;
class TQCItemClass;

struct TB8DemoLayer {
    const char* Caption;
    const char* BaseName;  // member names: see DemoLayerFileNames
    int32_t UniqueID;      // "ULID", what a render element names the layer by
    int32_t LayerID;       // "LID"
    int32_t Flags;         // "CAF": 0x4 a line layer, 0x20 an area layer
};

inline constexpr int32_t cB8DemoModuleID = 5;
inline constexpr const char* cB8DemoModuleCaption = "Brakon New Zealand (demo data)";

// In drawing order: land, lakes over it, rivers, the shorelines of coast and
// lakes, and the town names on top.
inline constexpr std::array<TB8DemoLayer, 5> cB8DemoLayers{{
    {"Land", "Land", 600001, 2101, 0x20},
    {"Lakes", "Lakes", 600002, 2102, 0x20},
    {"Rivers", "Rivers", 600003, 2103, 0x4},
    {"Coastline", "Coast", 600004, 2104, 0x4},
    {"Towns", "Towns", 600005, 2105, 0},
}};

// Areas of the demo data: the main islands ("NZ_") and the Chatham Islands
// east of the antimeridian ("OE_", offshore east). Each layer has one data
// set per area, so that in Web Mercator neither data set spans the wrap line.
inline constexpr std::array<const char*, 2> cB8DemoAreas{{"NZ_", "OE_"}};

// The container of the projection whose file prefix is given ("TM", "WM").
std::string DemoContainerName(const std::string& filePrefix);
// The member names of a layer: prefix + area + "Demo" + base + ".dmx".
TQStringList DemoLayerFileNames(const std::string& filePrefix, const std::string& baseName);
std::string DemoLayerFileName(const std::string& filePrefix, const std::string& area, const std::string& baseName);

// Adds the demo module with its layers to Folder, as a ModuleClass item.
void FillDemoModule(TQC* folder, const TQCItemClass* moduleClass, const std::string& filePrefix);
