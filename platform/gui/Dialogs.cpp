/*
 * Runs the modal dialogs and decides which window each belongs to. Each Run function takes the
 * caller's parent or asks DialogParent, matches the stay-on-top state before showing, then blocks
 * in exec. The two that edit a value write it back only on acceptance, so cancelling leaves the
 * caller's variable as it was. TDialogOwner objects feed DialogParent through a shared stack.
 */
#include "platform/gui/Dialogs.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <vector>

#include "platform/core/CodePage.h"

namespace platform {

namespace {

using platform::ToQ;
using platform::FromQ;

// QPointer turns null when its widget is destroyed, so an entry can outlive its window.
std::vector<QPointer<QWidget>>& Owners() {
    static std::vector<QPointer<QWidget>> owners;
    return owners;
}

QWidget* ParentOr(void* given) { return given ? static_cast<QWidget*>(given) : static_cast<QWidget*>(DialogParent()); }

} // namespace

void* DialogParent() {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    // Searched from the newest entry back; destroyed or hidden windows are passed over in favour
    // of an outer owner.
    for (auto i = Owners().rbegin(); i != Owners().rend(); ++i)
        if (*i && (*i)->isVisible()) return (*i)->window();
    return QApplication::activeWindow();
}

TDialogOwner::TDialogOwner(void* window) { Owners().emplace_back(static_cast<QWidget*>(window)); }

// Removes the last entry, whichever it is, so owners must be destroyed in the reverse order of
// their creation, as nested locals are.
TDialogOwner::~TDialogOwner() { Owners().pop_back(); }

void KeepDialogOnTop(void* dialog) {
    auto* d = static_cast<QWidget*>(dialog);
    if (!d) return;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != d && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
            // Changing a window flag hides a widget that is already showing, so this has to happen
            // before exec.
            d->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
}

bool RunInputQuery(const std::string& caption, const std::string& prompt, std::string& value, void* parentWidget) {
    QInputDialog dialog(ParentOr(parentWidget));
    dialog.setObjectName("InputQuery");
    KeepDialogOnTop(&dialog);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(ToQ(caption));
    dialog.setLabelText(ToQ(prompt));
    dialog.setTextValue(ToQ(value));
    if (dialog.exec() != QDialog::Accepted) return false;
    value = FromQ(dialog.textValue());
    return true;
}

bool RunColorDialog(uint32_t& color, void* parentWidget) {
    // Red sits in the low byte: 0x000080FF opens as red 255, green 128, blue 0.
    QColorDialog dialog(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF),
                        ParentOr(parentWidget));
    dialog.setObjectName("ColorDialog");
    KeepDialogOnTop(&dialog);
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QColor chosen = dialog.selectedColor();
    color = static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
            static_cast<uint32_t>(chosen.blue()) << 16;
    return true;
}

void RunMessageBox(const std::string& text, void* parentWidget) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), ToQ(text), QMessageBox::Ok,
                    ParentOr(parentWidget));
    box.setObjectName("MessageBox");
    KeepDialogOnTop(&box);
    box.exec();
}

} // namespace platform
