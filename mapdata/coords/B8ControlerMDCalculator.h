#pragma once
// The product's declination calculator: its field models come from the
// shipped model file "Brakon.mdc", found through the file locator and read
// once per run as a binary model file. Without that file there is no
// magnetic bearing: the declination stays 999 and callers show grid
// bearings only.
#include <string>

#include "mapdata/coords/QIGRFDeclination.h"

class TB8ControlerMDCalculator : public TIGRFQMagneticDeclinationCalculator {
public:
    static constexpr const char* kModelFileName = "Brakon.mdc";

    // The singleton, made of this class when none exists yet. Raises
    // EQSError when a calculator of another class was made first.
    static TB8ControlerMDCalculator* Instance();

    // Remembers whether the models loaded.
    bool LoadModels(const std::string& fileName, bool binary) override;
    bool GetLoaded() const { return Loaded; }

    // The first call resolves and loads the model file; later calls answer
    // the first call's result (a missing file is not looked for again).
    bool EnsureModelsLoaded();
    // The declination in degrees at the place, at height 0, for the year (0:
    // now); 999 when no model is loaded.
    double Declination(double latitude, double longitude, double year = 0);

protected:
    TB8ControlerMDCalculator() = default;

private:
    bool Loaded = false;
    bool Tried = false;
};
