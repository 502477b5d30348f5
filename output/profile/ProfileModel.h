#pragma once
// The profile's two callbacks over an elevation model: readying the layer
// whose cell size suits the spacing, and the height at each sample (the
// model's no-data value off its extent, which the profile keeps as a gap).
#include <functional>

class TQLineGeoProfile;
class TQOptimizedAreasLayersDEM;
class TQRenderShadingManager;

// The model comes from the call each time a profile is made: none answers
// "not ready" and heights of 0.
void AttachProfileModel(TQLineGeoProfile& profile, std::function<TQOptimizedAreasLayersDEM*()> model);

// The model of a shading manager, opened when needed; none when the manager
// is none or its model does not load.
TQOptimizedAreasLayersDEM* OpenShadingModel(TQRenderShadingManager* manager);
