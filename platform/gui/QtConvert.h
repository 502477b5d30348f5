#pragma once
// Conversions between the program's values and Qt's: strings are
// Windows-1252 here and Unicode in Qt; a TColor holds red in its low byte.
#include "platform/core/CodePage.h"
#include "platform/core/Types.h"

#include <QColor>
#include <QString>
#include <string>

namespace platform {

inline QString ToQ(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
inline std::string FromQ(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

inline QColor ToQColor(TColor c, int alpha = 255) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, alpha); }

} // namespace platform
