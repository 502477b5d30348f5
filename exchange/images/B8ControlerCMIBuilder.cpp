/*
 * Keeps one controller, made on first request, that puts two entries into the Tools menu and opens
 * a modal dialog for each. Start-up registers FeatureAccess, through which the controller is
 * reached by request number. Install needs an action controller that already exists; it creates
 * the two QActions, and Remove, which the destructor also calls, deletes them. The dialogs are
 * made at the first click and then kept, so each comes up again with the sources it last had.
 */
#include "exchange/images/B8ControlerCMIBuilder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "exchange/images/B8GuiCMIForms.h"
#include "foundation/base/QSError.h"
#include "platform/gui/EventErrors.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/mainwindow/B8GuiMainFmBase.h"

namespace {

std::unique_ptr<TB8ControlerCMIBuilder>& B8ControlerCMIBuilderSingleton() {
    static std::unique_ptr<TB8ControlerCMIBuilder> instance;
    return instance;
}

} // namespace

TB8ControlerCMIBuilder* TB8ControlerCMIBuilder::AccessInstance(int request) {
    auto& instance = B8ControlerCMIBuilderSingleton();
    switch (request) {
    case 0: return instance.get();
    case 1:
        if (!instance) instance = std::make_unique<TB8ControlerCMIBuilder>();
        return instance.get();
    case 2: instance.release(); return nullptr;
    default: throw EQSError("Illegal request " + std::to_string(request) + " in AccessInstance");
    }
}

// Destroys the controller, whose destructor takes its menu entries away; a later request 1 makes a
// new one, without entries until Install runs.
void TB8ControlerCMIBuilder::ReleaseInstance() { B8ControlerCMIBuilderSingleton().reset(); }

void InstallCMIBuilderFeature() { SetFeatureAccess(TB8Feature::CMIBuilder, &TB8ControlerCMIBuilder::FeatureAccess); }

TB8ControlerCMIBuilder::TB8ControlerCMIBuilder() = default;

TB8ControlerCMIBuilder::~TB8ControlerCMIBuilder() { Remove(); }

TB8GuiBuildCMIForm& TB8ControlerCMIBuilder::BuildForm() {
    if (!Build) Build = std::make_unique<TB8GuiBuildCMIForm>(QApplication::activeWindow());
    return *Build;
}

TB8GuiImportAerialPhotosForm& TB8ControlerCMIBuilder::ImportForm() {
    if (!Import) Import = std::make_unique<TB8GuiImportAerialPhotosForm>(QApplication::activeWindow());
    return *Import;
}

void TB8ControlerCMIBuilder::Install() {
    // A second Install would otherwise overwrite both pointers and leave the old entries in the
    // menu.
    Remove();
    TB8ControlerActionBase* actions = TB8ControlerActionBase::AccessInstance(0);
    // Without an action controller nothing is added, and Actions stays null after Remove.
    if (!actions) return;
    // A failure of a dialog is reported; it never passes into the menu.
    Actions[0] = actions->AddAction("Build CMI...", -1, nullptr, 0, [this](QAction*) {
        platform::RunReportingErrors([this] { BuildForm().exec(); });
    });
    Actions[1] = actions->AddAction("Import Aerial Photos...", -1, nullptr, 0, [this](QAction*) {
        platform::RunReportingErrors([this] { ImportForm().exec(); });
    });
    if (TB8MainFormBase* main = TB8MainFormBase::MainForm(); main && main->ToolsMenu())
        for (QAction* a : Actions)
            if (a) main->ToolsMenu()->addAction(a);
}

void TB8ControlerCMIBuilder::Remove() {
    // The action list and the menu forget an action that is deleted.
    for (QAction*& a : Actions) {
        delete a;
        a = nullptr;
    }
}
