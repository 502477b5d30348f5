#include "platform/gui/Dialogs.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QColorDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

#include "platform/core/CodePage.h"

namespace platform {

namespace {

using platform::ToQ;
using platform::FromQ;

} // namespace

bool RunInputQuery(const std::string& caption, const std::string& prompt, std::string& value, void* parentWidget) {
    QInputDialog dialog(static_cast<QWidget*>(parentWidget));
    dialog.setObjectName("InputQuery");
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(ToQ(caption));
    dialog.setLabelText(ToQ(prompt));
    dialog.setTextValue(ToQ(value));
    if (dialog.exec() != QDialog::Accepted) return false;
    value = FromQ(dialog.textValue());
    return true;
}

bool RunColorDialog(uint32_t& color, void* parentWidget) {
    QColorDialog dialog(QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF),
                        static_cast<QWidget*>(parentWidget));
    dialog.setObjectName("ColorDialog");
    dialog.setOption(QColorDialog::DontUseNativeDialog, true);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QColor chosen = dialog.selectedColor();
    color = static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
            static_cast<uint32_t>(chosen.blue()) << 16;
    return true;
}

void RunMessageBox(const std::string& text, void* parentWidget) {
    QMessageBox box(QMessageBox::Information, QApplication::applicationDisplayName(), ToQ(text), QMessageBox::Ok,
                    static_cast<QWidget*>(parentWidget));
    box.setObjectName("MessageBox");
    box.exec();
}

} // namespace platform
