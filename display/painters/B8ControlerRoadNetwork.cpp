/*
 * Turns road class numbers 1 to 6 into layer ids, with -1 for others, and finds a class's layer in
 * the shared render data, or null when either is lacking.
 */
#include "display/painters/B8ControlerRoadNetwork.h"

#include "display/render/B8ControlerRenderData.h"
#include "platform/gfx/Bitmap32.h"

int32_t TB8ControlerRoadNetwork::GetClassLayerID(int k) {
    static constexpr int32_t kIDs[] = {114016, 114005, 114009, 114010, 114011, 114004};
    return k >= 1 && k <= 6 ? kIDs[k - 1] : -1;
}

TDMOLayerProxy* TB8ControlerRoadNetwork::GetClassLayer(int k) {
    const int32_t id = Class(k).LayerID;
    if (id < 0) return nullptr;
    TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
    return data ? data->FindLayerByUniqueID(id, true) : nullptr;
}
