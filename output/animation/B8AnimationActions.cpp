/*
 * Binds the "LocationsAnimate" command to a single dialog. Both of the command's callbacks ask the
 * table for the selected user folder; the effect then hands that folder to the dialog, which is
 * built on first use and kept until it is released or the application quits.
 */
#include "output/animation/B8AnimationActions.h"

#include <memory>

#include <QCoreApplication>

#include "foundation/objects/B8Types.h"
#include "output/animation/B8GuiAnimationDlg.h"
#include "shell/actions/B8ControlerAction.h"

namespace {

std::unique_ptr<TB8GuiAnimationDialog>& Dialog() {
    static std::unique_ptr<TB8GuiAnimationDialog> dialog;
    return dialog;
}

TB8AbsGotoFolder* SelectedUserFolder(TB8ControlerAction& table) {
    // A table without GetSelection, or a selection of another class, ends as null here.
    auto* folder = dynamic_cast<TB8AbsGotoFolder*>(table.GetSelection ? table.GetSelection(apMain) : nullptr);
    return folder && folder->IsUserFolder() ? folder : nullptr;
}

} // namespace

TB8GuiAnimationDialog& AnimationDialog() {
    if (!Dialog()) {
        // A dialog made after a release connects again; the extra quit signal only resets a null
        // pointer.
        Dialog() = std::make_unique<TB8GuiAnimationDialog>();
        // A window must go before the application does.
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { ReleaseAnimationDialog(); });
    }
    return *Dialog();
}

void ReleaseAnimationDialog() { Dialog().reset(); }

std::function<void(TB8GuiAnimationDialog&)>& RunAnimationDialog() {
    static std::function<void(TB8GuiAnimationDialog&)> run = [](TB8GuiAnimationDialog& d) { d.exec(); };
    return run;
}

void InstallAnimationActionEffects(TB8ControlerAction& table) {
    // The callbacks keep this pointer, so the table must stay where it is while they can run.
    TB8ControlerAction* t = &table;
    table.Effects["LocationsAnimate"] = {
        [t] {
            TB8AbsGotoFolder* folder = SelectedUserFolder(*t);
            if (!folder) return;
            TB8GuiAnimationDialog& dialog = AnimationDialog();
            dialog.Folder = folder;
            if (RunAnimationDialog()) RunAnimationDialog()(dialog);
        },
        [t] { return SelectedUserFolder(*t) != nullptr; }};
}
