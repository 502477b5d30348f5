/*
 * Owns the single property report controller, which ties a menu action and a bus message to one
 * modal report window. The action ends in ShowWindow and the message in ShowForParcel, which
 * presets the parcel first. Both reuse a form made on first need and hand it to ShowModal; the
 * form itself builds the report when shown with a target. Remove undoes the registrations but
 * keeps the form, so its last type and target survive.
 */
#include "places/property/B8ControlerPropertyReport.h"

#include <QAction>
#include <QMenu>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "places/property/B8GuiPropertyReportFm.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

std::unique_ptr<TB8ControlerPropertyReport>& B8ControlerPropertyReportSingleton()
{
    static std::unique_ptr<TB8ControlerPropertyReport> instance;
    return instance;
}

} // namespace

TB8PropertyReportSteps& PropertyReportSteps()
{
    static TB8PropertyReportSteps steps;
    return steps;
}

TB8ControlerPropertyReport* TB8ControlerPropertyReport::AccessInstance(int request)
{
    auto& instance = B8ControlerPropertyReportSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerPropertyReport>();
        return instance.get();
    // Gives up ownership without deleting: the holder of the pointer must delete the object,
    // whereas ReleaseInstance destroys it.
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

void TB8ControlerPropertyReport::ReleaseInstance() { B8ControlerPropertyReportSingleton().reset(); }

TB8FeatureControler* TB8ControlerPropertyReport::FeatureAccess(int request) { return AccessInstance(request); }

TB8ControlerPropertyReport::TB8ControlerPropertyReport()
{
    ShowModal = [](TB8GuiPropertyReportForm& form) { form.exec(); };
}

// ReleaseInstance empties the singleton before this runs, but a direct delete finds it still
// pointing here; without the release at the end the object would be deleted twice.
TB8ControlerPropertyReport::~TB8ControlerPropertyReport()
{
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    RemoveActions();
    FForm.reset();
    // The main window frees a controller it forgot; forget it here too.
    if (B8ControlerPropertyReportSingleton().get() == this) B8ControlerPropertyReportSingleton().release();
}

void TB8ControlerPropertyReport::Install()
{
    InstallActions();
    TB8ControlerMsg::Instance()->AddIntHandler(this, TB8MsgSet{msgShowPropertyReport},
                                               [this](void*, int32_t value) {
                                                   platform::RunReportingErrors([&] { ShowForParcel(value); });
                                               });
}

void TB8ControlerPropertyReport::Remove()
{
    RemoveActions();
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
}

void TB8ControlerPropertyReport::InstallActions()
{
    // Dropping the old action first lets this run again without leaving a second menu entry.
    RemoveActions();
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    if (!actions) return;
    FAction = actions->AddAction("Property Report...", -1, nullptr, scCtrl | scShift | 'P',
                                 [this](QAction*) { platform::RunReportingErrors([this] { ShowWindow(); }); });
    if (!FAction) return;
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm(); main && main->ToolsMenu())
        main->ToolsMenu()->addAction(FAction);
}

void TB8ControlerPropertyReport::RemoveActions()
{
    // The action list forgets an action that is deleted; the menu loses it too.
    delete FAction;
    // Cleared so that a repeated call, as from Remove and then the destructor, deletes null, which
    // does nothing.
    FAction = nullptr;
}

TB8GuiPropertyReportForm& TB8ControlerPropertyReport::EnsureForm()
{
    if (!FForm) FForm = std::make_unique<TB8GuiPropertyReportForm>();
    return *FForm;
}

void TB8ControlerPropertyReport::ShowForParcel(int32_t parcelID)
{
    // A request that arrives while the window is open is dropped, leaving its target and page as
    // they are.
    if (FForm && FForm->isVisible()) return;
    TB8GuiPropertyReportForm& form = EnsureForm();
    // Type and target must be set before ShowModal, since the form reads them in its show event:
    // parcel 4012 becomes "LinzID" with "4012".
    form.SetReportType(true);
    form.SetTarget(std::to_string(parcelID));
    if (ShowModal) ShowModal(form);
}

void TB8ControlerPropertyReport::ShowWindow()
{
    if (FForm && FForm->isVisible()) return;
    TB8GuiPropertyReportForm& form = EnsureForm();
    if (ShowModal) ShowModal(form);
}
