#pragma once
// What the drawing library needs of the open map book and of one user
// setting, provided from above: the map-book side installs its access at
// start-up (the book's icon tree, map-object tree and icon sheet, none
// while no book is open), the settings side the source of "Large Mapbook
// Icons". Without them no book is open and the setting is on.
#include <functional>

class TQC;
class TQBitMapImageGrid;

class TB8MapbookAccess {
public:
    using TFactory = TB8MapbookAccess* (*)();
    // 0 the instance or none; 1 the instance, created through `factory` on
    // first use (none without one); 2 free it.
    static TB8MapbookAccess* AccessInstance(int request, TFactory factory = nullptr);

    virtual ~TB8MapbookAccess();
    // The open book's trees and sheet; none without an open book.
    virtual TQC* GetUserIcons() = 0;
    virtual TQC* GetMapObjects() = 0;
    virtual TQBitMapImageGrid* GetIconSheet() = 0;
};

// The setting "Large Mapbook Icons" (on unless a source says otherwise).
bool GetLargeMapbookIcons();
void SetLargeMapbookIconsSource(std::function<bool()> source);
