#pragma once
// The installed demo data in the source tree, and a stored colour (red in
// the low byte) as Qt's pixel value, for the tests that draw the demo map.
#include <QColor>
#include <string>

#include "platform/core/Types.h"

namespace testsupport {

inline const std::string kData = std::string(BRAKON_SOURCE_DIR) + "/data/";

inline QRgb Rgb(TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

} // namespace testsupport
