/*
 * Fills the three runner slots of the dialog seam with small lambdas that pass on to the
 * platform's input box, colour dialog and message box.
 */
#include "shell/B8GuiDialogs.h"

#include "foundation/app/QDialogs.h"
#include "platform/gui/Dialogs.h"

void InstallGuiDialogs() {
    SetInputQueryRunner([](const std::string& caption, const std::string& prompt, std::string& value) {
        return platform::RunInputQuery(caption, prompt, value);
    });
    SetColorDialogRunner([](uint32_t& color) { return platform::RunColorDialog(color); });
    SetShowMessageRunner([](const std::string& text) { platform::RunMessageBox(text); });
}
