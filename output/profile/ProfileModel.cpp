/*
 * Links a height profile to an elevation model through callbacks that share one model pointer.
 * Calculate first runs the preparing callback, which fetches the model and selects its layer; the
 * height callbacks then read that same model.
 */
#include "output/profile/ProfileModel.h"

#include <memory>

#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"
#include "output/profile/QLineGeoProfile.h"

void AttachProfileModel(TQLineGeoProfile& profile, std::function<TQOptimizedAreasLayersDEM*()> model) {
    // The model chosen when the profile was readied answers its heights.
    auto current = std::make_shared<TQOptimizedAreasLayersDEM*>(nullptr);
    // The callback keeps this bare address, so a copied profile would still set the original's
    // NoDataValue.
    TQLineGeoProfile* p = &profile;
    profile.OnPrepareDEM = [p, model, current](int32_t spacing) {
        TQOptimizedAreasLayersDEM* dem = model ? model() : nullptr;
        *current = dem;
        if (!dem || !dem->IsLoaded()) return false;
        dem->SelectDEMLayerByCellSize(spacing);
        // Set before heights are read, because Calculate compares each height with it to leave
        // gaps out of the surface length.
        p->NoDataValue = dem->GetNoDataValue();
        return true;
    };
    profile.OnHeightAt = [current](const TProfileSample& s) -> int16_t {
        TQOptimizedAreasLayersDEM* dem = *current;
        return dem ? int16_t(dem->GetHeight(TPoint{s.X, s.Y}, false)) : int16_t(0);
    };
    // The same heights in one pass: neighbouring samples mostly share a
    // cell, which the reader then looks up once.
    profile.OnHeightsAt = [current](TProfileSample* samples, int count) {
        TQOptimizedAreasLayersDEM* dem = *current;
        if (!dem) {
            for (int k = 0; k < count; ++k) samples[k].Height = 0;
            return;
        }
        TQDEMPointReader reader(*dem);
        for (int k = 0; k < count; ++k) samples[k].Height = int16_t(reader.Height(TPoint{samples[k].X, samples[k].Y}));
    };
}

TQOptimizedAreasLayersDEM* OpenShadingModel(TQRenderShadingManager* manager) {
    // A null manager short-circuits before OpenDEM; the nullptr given here makes OnPrepareDEM
    // answer false.
    if (!manager || !manager->OpenDEM()) return nullptr;
    return manager->GetDEM();
}
