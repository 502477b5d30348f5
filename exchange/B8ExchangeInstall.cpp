/*
 * Connects the import and export features to the layers below, which know only interfaces,
 * factories and callback tables. An adapter passes shapefile requests on to free functions and to
 * the shared converter, and one install function registers that adapter, the command installers
 * and the remaining features.
 */
#include "exchange/B8ExchangeInstall.h"

#include "display/layers/B8SHPLayerServices.h"
#include "shell/mainwindow/B8GuiMainFm.h"
#include "exchange/backup/B8ControlerUDB.h"
#include "exchange/gpx/B8ControlerGPXConverter.h"
#include "exchange/images/B8ControlerCMIBuilder.h"
#include "exchange/gps/B8ControlerGPS.h"
#include "exchange/kml/B8ControlerGoogleEarth.h"
#include "exchange/shapefiles/B8ControlerDBFViewer.h"
#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/SHPHeader.h"

namespace {

// Holds no state of its own: results of a load stay in the converter singleton, which is how
// LoadShapes and ConvertedShapes work together across two calls.
class TB8SHPLayerServicesImpl : public TB8SHPLayerServices {
public:
    bool CheckSHPHeader(const uint8_t* header, int32_t version, int64_t fileSize) override {
        // The leading :: selects the free function. Without it the name would find this method and
        // call itself without end.
        return ::CheckSHPHeader(header, version, fileSize);
    }
    uint8_t GetSHPShapeKind(const uint8_t* header) override { return ::GetSHPShapeKind(header); }
    TRect GetSHPHeaderBounds(const uint8_t* header, const TB8ProjectionInfo* record) override {
        return ::GetSHPHeaderBounds(header, record);
    }
    int LoadShapes(const std::string& fileName, const TRect& fileBounds, int32_t recordNumber, bool force,
                   const TB8ProjectionInfo* record, double scale, const TRect& view) override {
        return TB8ControlerSHPConverter::Instance()->LoadShapes(fileName, fileBounds, recordNumber, force, record,
                                                                scale, view);
    }
    const uint8_t* ConvertedShapes(size_t& size) override {
        // Hands on the converter's own block and size without copying, so take them after the
        // LoadShapes call they belong to and before the next one.
        TB8ControlerSHPConverter* c = TB8ControlerSHPConverter::Instance();
        size = c->GetResultSize();
        return c->GetResultBlock();
    }
    TRect GetShapeBounds(const std::string& fileName, int32_t recordIndex, const TB8ProjectionInfo* record) override {
        // The converter fills the rectangle through a reference, and whatever it leaves there is
        // returned; no failure is reported separately.
        TRect r;
        TB8ControlerSHPConverter::Instance()->GetShapeBounds(fileName, recordIndex, r, record);
        return r;
    }
    std::string BoundsRefusal(const std::string& fileName, const uint8_t* header,
                              const TB8ProjectionInfo* record) override {
        return SHPBoundsRefusalText(fileName, header, record);
    }
};

TB8SHPLayerServices* NewSHPLayerServices() { return new TB8SHPLayerServicesImpl(); }

} // namespace

void InstallExchangeServices()
{
    // Passes the factory rather than an object, so creating the adapter is left to AccessInstance.
    TB8SHPLayerServices::AccessInstance(1, NewSHPLayerServices);
    // Only stores the step under its key; the commands are installed when the step is run with an
    // action table. The key must be unique, since a second assignment under it would replace this
    // one.
    MainFormSubsystemSteps().InstallActionEffects["exchange.gpx"] = [](TB8ControlerAction& table) {
        InstallGPXCommands(table);
    };
    SetFeatureAccess(TB8Feature::GPS, &TB8ControlerGPS::FeatureAccess);
    MainFormSubsystemSteps().InstallActionEffects["exchange.shapefiles"] = [](TB8ControlerAction& table) {
        InstallSHPCommands(table);
    };
    InstallGoogleEarthFeature();
    InstallDBFViewerFeature();
    InstallBackupFeature();
    InstallCMIBuilderFeature();
}
