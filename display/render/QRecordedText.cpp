#include "display/render/QRecordedText.h"

bool RecordedTextHit(platform::TBitmap32&, uint8_t, const TQRecordedText&, const TRect&, TPoint) { return true; }
