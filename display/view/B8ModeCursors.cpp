/*
 * Paints the map's mode cursors pixel by pixel and registers them as screen cursors under the
 * numbers the main map interactor supplies. Each picture is an arrow at the top left plus a badge
 * at the lower right that tells the mode. In the badges the order of drawing matters: the white
 * ground is laid first and the black lines are set over it.
 */
#include "display/view/B8ModeCursors.h"

#include <string>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "platform/gui/Cursors.h"

namespace {

using platform::TCursorImage;

// The arrow: 12 rows of widening black with a white outline, then the stem.
void DrawArrow(TCursorImage& c) {
    for (int y = 0; y <= 16; ++y) {
        const int w = y < 12 ? y : 12 - (y - 12) * 2;
        // Row 5, for example, gets white at 0, black at 1 to 4 and white at 5; rows 0 and 1 are
        // white only.
        if (y < 12) {
            c.Set(0, y, TCursorImage::White);
            for (int x = 1; x < w; ++x) c.Set(x, y, TCursorImage::Black);
            c.Set(w, y, TCursorImage::White);
        }
    }
    for (int x = 0; x <= 12; ++x) c.Set(x, 12, TCursorImage::White);
    // The stem runs down-right from the middle of the base.
    for (int y = 12; y <= 18; ++y) {
        // Integer division shifts the stem one pixel right every two rows: x is 5 in row 12, 6 in
        // row 14 and 8 in row 18.
        const int x = 5 + (y - 12) / 2;
        c.Set(x - 1, y, TCursorImage::White);
        c.Set(x, y, TCursorImage::Black);
        c.Set(x + 1, y, TCursorImage::Black);
        c.Set(x + 2, y, TCursorImage::White);
    }
    for (int x = 4; x <= 10; ++x) c.Set(x, 19, TCursorImage::White);
}

// Both corners are included, so equal coordinates still paint one pixel.
void Fill(TCursorImage& c, int l, int t, int r, int b, uint8_t v) {
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) c.Set(x, y, v);
}

// Four arrowheads around (cx, cy).
void DrawBrowseBadge(TCursorImage& c, int cx, int cy) {
    Fill(c, cx - 7, cy - 1, cx + 7, cy + 1, TCursorImage::White);
    Fill(c, cx - 1, cy - 7, cx + 1, cy + 7, TCursorImage::White);
    for (int i = -6; i <= 6; ++i) {
        c.Set(cx + i, cy, TCursorImage::Black);
        c.Set(cx, cy + i, TCursorImage::Black);
    }
    for (int k = 1; k <= 3; ++k) {
        // Step k paints 2k - 1 pixels, so a head widens 1, 3, 5 from its tip towards the centre.
        // With cy at 22 the upper head fills rows 16 to 18.
        for (int j = -k + 1; j <= k - 1; ++j) {
            c.Set(cx + j, cy - 7 + k, TCursorImage::Black); // up
            c.Set(cx + j, cy + 7 - k, TCursorImage::Black); // down
            c.Set(cx - 7 + k, cy + j, TCursorImage::Black); // left
            c.Set(cx + 7 - k, cy + j, TCursorImage::Black); // right
        }
    }
}

// A ruler of 14 x 5 pixels with tick marks, its top-left at (l, t).
void DrawRulerBadge(TCursorImage& c, int l, int t) {
    Fill(c, l - 1, t - 1, l + 14, t + 5, TCursorImage::White);
    for (int x = l; x <= l + 13; ++x) {
        c.Set(x, t, TCursorImage::Black);
        c.Set(x, t + 4, TCursorImage::Black);
    }
    c.Set(l, t + 1, TCursorImage::Black);
    c.Set(l, t + 2, TCursorImage::Black);
    c.Set(l, t + 3, TCursorImage::Black);
    c.Set(l + 13, t + 1, TCursorImage::Black);
    c.Set(l + 13, t + 2, TCursorImage::Black);
    c.Set(l + 13, t + 3, TCursorImage::Black);
    // With l at 14 the ticks stand at 17, 20, 23 and 26; those at 20 and 26, a multiple of 6 from
    // the left edge, are two pixels long.
    for (int x = l + 3; x < l + 13; x += 3) {
        c.Set(x, t + 1, TCursorImage::Black);
        if ((x - l) % 6 == 0) c.Set(x, t + 2, TCursorImage::Black);
    }
}

} // namespace

bool DrawMapModeCursor(const std::string& name, TCursorImage& image) {
    // The reset comes before the name is tested, so an unknown name returns false with a fresh
    // image, not the caller's old one.
    image = TCursorImage{};
    image.HotSpot = {0, 0};
    if (name == "QMODEBROWSE") {
        DrawArrow(image);
        DrawBrowseBadge(image, 22, 22);
        return true;
    }
    if (name == "B8MODEMEASURE" || name == "B8MODEMEASURECONT") {
        DrawArrow(image);
        DrawRulerBadge(image, 14, 20);
        if (name == "B8MODEMEASURECONT") {
            // The dotted line the ruler trails.
            for (int x = 14; x <= 30; x += 2) {
                image.Set(x, 28, TCursorImage::Black);
                image.Set(x + 1, 28, TCursorImage::White);
            }
        }
        return true;
    }
    return false;
}

void RegisterMainMapCursors() {
    TB8ControlerMainMapInteractor* holder = TB8ControlerMainMapInteractor::Instance();
    for (int32_t i = 0; i < holder->GetCursorCount(); ++i) {
        std::string name;
        holder->GetCursorResourceName(i, name);
        TCursorImage image;
        // A name without a drawing is skipped, and its number is not registered here.
        if (DrawMapModeCursor(name, image)) platform::RegisterScreenCursor(holder->GetCursorNumber(i), image);
    }
}
