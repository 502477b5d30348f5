/*
 * Converts between Windows-1252 strings and Qt's text by way of UTF-8; with no clipboard, setting
 * does nothing and reading gives an empty string.
 */
#include "platform/gui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/core/CodePage.h"

namespace platform {

void SetClipboardText(const std::string& text) {
    if (QClipboard* c = QGuiApplication::clipboard()) c->setText(QString::fromStdString(Cp1252ToUtf8(text)));
}

std::string ClipboardText() {
    QClipboard* c = QGuiApplication::clipboard();
    return c ? Utf8ToCp1252(c->text().toStdString()) : std::string();
}

} // namespace platform
