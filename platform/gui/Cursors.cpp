/*
 * Keeps a process-wide table from cursor number to the source image and the Qt cursor built from
 * it. Registering converts the image once, and applying only looks the result up. Registration
 * needs the Qt application object to exist, because the conversion creates QBitmaps.
 */
#include "platform/gui/Cursors.h"

#include <map>
#include <memory>

#include <QBitmap>
#include <QCursor>
#include <QImage>
#include <QWidget>

namespace platform {

namespace {

struct Entry {
    TCursorImage image;
    QCursor cursor;
};

std::map<int, Entry>& Table() {
    static std::map<int, Entry> table;
    return table;
}

QCursor MakeCursor(const TCursorImage& image) {
    // Qt's two-colour cursor: bitmap bit 1 is black; the mask says which pixels show.
    QImage bits(TCursorImage::kSize, TCursorImage::kSize, QImage::Format_MonoLSB);
    QImage mask(TCursorImage::kSize, TCursorImage::kSize, QImage::Format_MonoLSB);
    // A new QImage holds undefined bits and the loop only sets ones, so both must start at zero.
    bits.fill(0);
    mask.fill(0);
    for (int y = 0; y < TCursorImage::kSize; ++y)
        for (int x = 0; x < TCursorImage::kSize; ++x) {
            const uint8_t v = image.Get(x, y);
            if (v == TCursorImage::Transparent) continue;
            mask.setPixel(x, y, 1);
            // Black ends as bit 1, mask 1; white as bit 0, mask 1; transparent as 0 in both.
            if (v == TCursorImage::Black) bits.setPixel(x, y, 1);
        }
    return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), image.HotSpot.X, image.HotSpot.Y);
}

} // namespace

void RegisterScreenCursor(int number, const TCursorImage& image) {
    Entry& e = Table()[number];
    e.image = image;
    e.cursor = MakeCursor(image);
}

bool IsScreenCursorRegistered(int number) { return Table().count(number) != 0; }

// The pointer stays valid while other numbers are added, but registering the same number again
// overwrites the image it points to.
const TCursorImage* ScreenCursorImage(int number) {
    auto it = Table().find(number);
    return it == Table().end() ? nullptr : &it->second.image;
}

void ApplyScreenCursor(QWidget* widget, int number) {
    if (!widget) return;
    auto it = Table().find(number);
    // The table is asked first, so a cursor registered as -11 takes the place of the wait cursor.
    if (it != Table().end()) widget->setCursor(it->second.cursor);
    else if (number == -11) widget->setCursor(Qt::WaitCursor);
    else widget->setCursor(Qt::ArrowCursor);
}

} // namespace platform
