/*
 * Hands out one shared settings record, made on first call.
 */
#include "display/render/B8OverlaySettings.h"

TB8OverlaySettings& OverlaySettings() {
    static TB8OverlaySettings settings;
    return settings;
}
