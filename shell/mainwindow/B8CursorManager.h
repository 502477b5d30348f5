#pragma once
// The product's cursor manager: the cursors it registers are the ones the
// main map's interaction manager lists, each drawn and put into the
// screen's cursor table under the manager's number for it.
#include "foundation/app/QCursorManager.h"

class TB8CursorManager : public TQCursorManager {
public:
    static TQCursorManager* New() { return new TB8CursorManager(); }
    // Replaces the base list with the main map's.
    void RegisterCursors() override;
};
