#pragma once
// An action's shortcut as text ("Ctrl+Shift+S"), the same on every desktop.
#include <QAction>
#include <QKeySequence>
#include <string>

namespace testsupport {

inline std::string KeyText(const QAction* a) { return a->shortcut().toString(QKeySequence::PortableText).toStdString(); }

} // namespace testsupport
