#pragma once
// The settings the overlays read: grid colour, the ruler's and the edited
// object's colours and label modes. The settings controller, when it comes,
// writes them here; until then they keep the product's defaults.
#include <cstdint>

#include "platform/core/Types.h"

struct TB8OverlaySettings {
    TColor GridColor = 0x808080;
    TColor RulerLineColor = 0xFFFFFF;
    TColor RulerInfoTextColor = 0x00FFFF;
    TColor RulerShadowColor = 0;
    uint8_t RulerDistanceMode = 1; // 0 none, 1 projected line, 2 rhumb line
    uint8_t RulerAngleMode = 1;    // 0 none, 1 grid bearing, 2 magnetic bearing
    TColor EditLineColor = 0x00FF00;
    TColor EditInfoTextColor = 0x00FFFF;
    TColor EditShadowColor = 0;
    uint8_t EditDistanceMode = 1;
    uint8_t EditAngleMode = 1;
};

// The one record of the program.
TB8OverlaySettings& OverlaySettings();
