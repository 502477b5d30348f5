// The product's projection controller as the shared instance. A test that ran
// before in the same process may have left a plain controller there (the
// first caller of Instance() makes one); it is replaced.
#pragma once

#include "mapdata/coords/QControlerMapDataProjection.h"

inline TB8ControlerProjection* ProductProjection() {
    TQControlerMapDataProjection* current = TQControlerMapDataProjection::AccessInstance(0);
    if (current && !dynamic_cast<TB8ControlerProjection*>(current)) delete current; // clears the slot
    return static_cast<TB8ControlerProjection*>(
        TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New));
}
