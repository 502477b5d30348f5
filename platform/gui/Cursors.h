#pragma once
// The screen's cursor table: cursors by number, as the old platform kept
// them. Numbers 0 and below are the system's (0 the arrow, -11 the hour
// glass); the program registers its own from 32 x 32 two-colour images.
// A control shows a number that is not registered as the arrow.
#include <array>
#include <cstdint>

#include "platform/core/Types.h"

class QWidget;

namespace platform {

struct TCursorImage {
    static constexpr int kSize = 32;
    static constexpr uint8_t Transparent = 0, Black = 1, White = 2;
    std::array<uint8_t, kSize * kSize> Pixels{};
    TPoint HotSpot{0, 0};

    uint8_t Get(int x, int y) const {
        return (x >= 0 && y >= 0 && x < kSize && y < kSize) ? Pixels[y * kSize + x] : Transparent;
    }
    void Set(int x, int y, uint8_t v) {
        if (x >= 0 && y >= 0 && x < kSize && y < kSize) Pixels[y * kSize + x] = v;
    }
};

// Replaces an earlier cursor of the same number.
void RegisterScreenCursor(int number, const TCursorImage& image);
bool IsScreenCursorRegistered(int number);
// The registered image, or none.
const TCursorImage* ScreenCursorImage(int number);
// Shows the numbered cursor over the widget.
void ApplyScreenCursor(QWidget* widget, int number);

} // namespace platform
