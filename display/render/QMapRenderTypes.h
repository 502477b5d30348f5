#pragma once
// Render enumerations used by the element properties (stored as ordinals),
// the record of a drawn icon that the icon painter hands to its element, and
// two small helpers: the captions of the icon label types and the style
// flags of recorded texts.
#include <cstdint>
#include <string>

#include "mapdata/objects/QMOIconTypes.h"
#include "mapdata/terrain/QRenderShading.h"
#include "platform/core/Types.h"

enum TQMOShadowTypes : uint8_t { mostNone, mostOutline, mostGhosting, mostDropShadow };
// The shading quality, direction and type belong to the shading manager.
enum TQShadeBlending : uint8_t { sbDraft, sbLinear };
enum TQImageStretchResampling : uint8_t { isrNearest, isrDraft, isrLinear };

// What the icon painter reports of an icon it drew.
struct TQIconDrawRecord {
    void* Object = nullptr;
    int32_t Tag = 0;
    TRect Rect{};
    uint8_t RenderType = irtUnknown;
};

// "No Label", "Layer Name", "Icon Location", "Icon Text"; "Unknown Type" otherwise.
std::string IconLabelTypeCaption(int value);

// Bit 0 anti-aliased, bit 1 bold, bit 2 italic.
constexpr uint8_t TextStyleFlags(bool antiAliased, bool bold, bool italic)
{
    return static_cast<uint8_t>((antiAliased ? 1 : 0) | (bold ? 2 : 0) | (italic ? 4 : 0));
}
