/*
 * Takes the product's cursors from the main map's own list.
 */
#include "shell/mainwindow/B8CursorManager.h"

#include "display/view/B8ModeCursors.h"

void TB8CursorManager::RegisterCursors() { RegisterMainMapCursors(); }
