#pragma once
// The product's road network: the six road classes are the vector-module
// layers of unique layer ids 114016 (Unmetalled), 114005 (Metalled), 114009
// (One Way), 114010 (Sealed), 114011 (Urban Main) and 114004 (Highway),
// found in the shared render data (none while their module is disabled).
#include "display/painters/QControlerRoadNetwork.h"

class TB8ControlerRoadNetwork : public TQControlerRoadNetwork {
public:
    static TQControlerRoadNetwork* New() { return new TB8ControlerRoadNetwork(); }

    TDMOLayerProxy* GetClassLayer(int k) override;
    int32_t GetClassLayerID(int k) override;

protected:
    TB8ControlerRoadNetwork() = default;
};
