#include "mapdata/coords/B8ControlerMDCalculator.h"

#include "foundation/base/QSError.h"
#include "foundation/files/QControlerIO.h"

TB8ControlerMDCalculator* TB8ControlerMDCalculator::Instance() {
    TIGRFQMagneticDeclinationCalculator* calc =
        AccessInstance(1, [] { return static_cast<TIGRFQMagneticDeclinationCalculator*>(new TB8ControlerMDCalculator); });
    auto* product = dynamic_cast<TB8ControlerMDCalculator*>(calc);
    if (!product) throw EQSError("The declination calculator was made of another class");
    return product;
}

bool TB8ControlerMDCalculator::LoadModels(const std::string& fileName, bool binary) {
    Loaded = false;
    Loaded = TIGRFQMagneticDeclinationCalculator::LoadModels(fileName, binary);
    return Loaded;
}

bool TB8ControlerMDCalculator::EnsureModelsLoaded() {
    if (Tried) return Loaded;
    Tried = true; // set first: a failure is not retried
    const std::string path = TQControlerIO::Instance()->FindFile(kModelFileName);
    return LoadModels(path, true);
}

double TB8ControlerMDCalculator::Declination(double latitude, double longitude, double year) {
    double d = cNoDeclination, i = cNoDeclination, f = cNoDeclination;
    if (!Loaded) return cNoDeclination;
    ComputeField(year, latitude, longitude, 0.0, d, i, f);
    return d;
}
