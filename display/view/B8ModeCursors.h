#pragma once
// The map's mode cursors, drawn here: an arrow pointer from the top-left
// corner (its tip the hot spot) with a badge beside its foot that shows the
// mode: four arrowheads for browsing ("QMODEBROWSE"), a ruler with ticks for
// measuring ("B8MODEMEASURE"), the ruler trailing a dotted line for
// continuous measuring ("B8MODEMEASURECONT").
#include <string>

namespace platform {
struct TCursorImage;
}

// False for a name that is not one of the map's cursors.
bool DrawMapModeCursor(const std::string& resourceName, platform::TCursorImage& image);
// Registers every cursor the main map's manager lists, under its number,
// in the screen's cursor table.
void RegisterMainMapCursors();
