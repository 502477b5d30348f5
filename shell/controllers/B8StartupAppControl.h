#pragma once
// The program's application controller until the product's own controllers
// take its place: the product's identity, the data manager of the product's
// trees and its image module; after the user's data is loaded it runs the
// one-time import of an older installation's user data.
#include "foundation/app/QCAppControl.h"

class TB8StartupAppControl : public TQCAppControl {
public:
    static TQAppControl* New() { return new TB8StartupAppControl(); }

    void GetAppInfo(TQAppInfo& info) override;
    TQCAbsManager* CreateDataManager() override;
    std::unique_ptr<TQImageModule> CreateProductDataModule() override;
    // Loads the registered files, then imports older user data once. The
    // import comes after the load: loading marks every file unchanged, and
    // an import made before it would never be saved (while its mark stops
    // any later try).
    void AfterAppShown() override;
    // Loads the images, then hands the icon renderer its pin images (pins
    // draw nothing without them).
    void PrepareForAppShow() override;
};
