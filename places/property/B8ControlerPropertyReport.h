#pragma once
// The property report feature: "Property Report..." (Ctrl+Shift+P) in the
// main window's Tools menu, and the report window opened on a parcel when
// the map or the legal window asks for its report on the bus.
#include <functional>
#include <memory>

#include "shell/controllers/B8ControlerExport.h"

class QAction;
class TB8GuiPropertyReportForm;

// What the report needs of the name search: both read the owners' table,
// so the search closes its reader before every report is built. The name
// search sets it when it is installed; empty does nothing.
struct TB8PropertyReportSteps {
    std::function<void()> CloseSearchIndex;
};
TB8PropertyReportSteps& PropertyReportSteps();

class TB8ControlerPropertyReport : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget; others raise
    // EQSError "Illegal request %d in AccessInstance".
    static TB8ControlerPropertyReport* AccessInstance(int request);
    static TB8ControlerPropertyReport* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();
    // The feature's access function for the main window.
    static TB8FeatureControler* FeatureAccess(int request);

    TB8ControlerPropertyReport();
    ~TB8ControlerPropertyReport() override;

    // Adds the action and its menu item and follows msgShowPropertyReport.
    void Install() override;
    void Remove() override;
    void InstallActions();
    void RemoveActions();

    // The report of a parcel (a LINZ identifier) in the window.
    void ShowForParcel(int32_t parcelID);
    // "Property Report...": the window with its last type and target.
    void ShowWindow();

    TB8GuiPropertyReportForm* Form() const { return FForm.get(); }
    QAction* Action() const { return FAction; }
    // Shows the window modally (which builds the report); tests replace it.
    std::function<void(TB8GuiPropertyReportForm&)> ShowModal;

private:
    TB8GuiPropertyReportForm& EnsureForm();
    std::unique_ptr<TB8GuiPropertyReportForm> FForm;
    QAction* FAction = nullptr;
};
