#pragma once
// The precise hit test of a recorded text: the text is drawn in white on
// black into a scratch bitmap the size of its extent, as the element drew it
// (rotated canvas text, the bitmap's plain text output or its anti-aliased
// text renderer), and the nine pixels around the point are looked at.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

namespace platform {
class TBitmap32;
}

struct TQRecordedText {
    int32_t X = 0, Y = 0;     // anchor: the text's top-left corner
    int16_t FontHeight = 0;   // negative: character height in pixels
    uint16_t Angle = 0;       // degrees, counter-clockwise
    uint8_t Style = 0;        // bit 0 anti-aliased, bit 1 bold, bit 2 italic
    std::string FontName;
    std::string Text;
};

// The scratch bitmap only grows: to the extent's size when smaller.
bool RecordedTextHit(platform::TBitmap32& scratch, uint8_t kind, const TQRecordedText& text, const TRect& extent,
                     TPoint p);
