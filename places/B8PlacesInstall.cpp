#include "places/B8PlacesInstall.h"

#include "mapdata/trees/B8PlacesServices.h"
#include "places/cadastral/B8CadastralInstall.h"
#include "places/mapbooks/B8ControlerMapbooks.h"
#include "places/property/B8ControlerPropertyReport.h"
#include "places/routes/B8ControlerRouteSolving.h"
#include "places/routes/B8QCRouteRoot.h"
#include "places/routes/B8RouteShellHooks.h"
#include "places/tides/B8ControlerTideView.h"
#include "places/search/B8ControlerLocationNames.h"
#include "places/search/B8ControlerSearch.h"
#include "places/search/B8GuiAddressSearchFm.h"
#include "places/tides/B8QCTideData.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/mainwindow/B8GuiMainFm.h"

namespace {

class TB8PlacesServicesImpl : public TB8PlacesServices {
public:
    const TQCItemClass* GetRouteRootClass() const override { return &TB8RouteRoot::StaticClass(); }
    const TQCItemClass* GetTidePortsRootClass() const override { return &TB8TideDataPortsRoot::StaticClass(); }
    void SetTripRoot(TQCItem* root) override
    {
        TB8ControlerRouteSolving::Instance()->SetTripRoot(dynamic_cast<TB8RouteRoot*>(root));
    }
    std::vector<uint8_t> GetRouteMapData(TQCItem* item) override
    {
        if (dynamic_cast<TB8RouteRoot*>(item) || dynamic_cast<TB8RouteFolder*>(item) ||
            dynamic_cast<TB8Route*>(item))
            return BuildRouteMapData(item);
        return {};
    }
};

TB8PlacesServices* NewPlacesServices() { return new TB8PlacesServicesImpl(); }

} // namespace

void InstallPlacesServices()
{
    // A base instance made before the install gives way to this one.
    if (TB8PlacesServices* current = TB8PlacesServices::AccessInstance(0);
        current && !dynamic_cast<TB8PlacesServicesImpl*>(current))
        TB8PlacesServices::ReleaseInstance();
    TB8PlacesServices::AccessInstance(1, NewPlacesServices);
    // The route solver lives until the application controller frees it.
    AppSubsystemSteps().ReleaseRouteSolve = [] { TB8ControlerRouteSolving::ReleaseInstance(); };
    // The property report is one of the main window's feature controllers.
    SetFeatureAccess(TB8Feature::PropertyReport, &TB8ControlerPropertyReport::FeatureAccess);
    // The report and the name search both read "TMPRP.qdb": the search lets
    // go of it before every report is built.
    PropertyReportSteps().CloseSearchIndex = [] {
        if (TB8ControlerSearch* search = TB8ControlerSearch::AccessInstance(0)) search->CloseIndex();
    };
    InstallRouteShellHooks();
    // The tide viewer, before the window builds its sidebar pages.
    InstallTideViewer();
    AppSubsystemSteps().ReleaseLocationNames = [] { TB8ControlerLocationNames::ReleaseInstance(); };
    MainFormSubsystemSteps().ShowAddressSearch = [](const TRect& view) { ShowAddressSearch(view); };
    // The main page's search box and its "Previous" and "Next" commands.
    InstallSearchAccess();
    MainFormSubsystemSteps().InstallActionEffects["places.search"] = InstallSearchActionEffects;
    AppSubsystemSteps().ReleaseSearch = [] {
        UninstallSearchAccess();
        TB8ControlerSearch::ReleaseInstance();
    };
    // The map-book controller, made before the window builds its pages.
    InstallMapbooks();
    // The parcel layer's legal lines and encumbrance legend.
    InstallCadastral();
}
