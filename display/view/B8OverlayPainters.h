#pragma once
// The built-in overlays the overlay controller paints: map-sheet grids, the
// trip route, search-result marks, map markers and the ruler. Each draws
// into the render context's bitmap over its current pixel and world
// rectangles.
#include <cstdint>
#include <string>

#include "platform/core/Types.h"

struct TQMOPaintStruc;
class TQC;
class TQMapGrids;
class IB8OverlayTrip;
class IB8OverlayEdit;
class TQBitMapImageGrid32;
namespace platform {
class TImageList;
}

// World (native, y up) to the context's pixels.
TPoint OverlayWorldToPixel(const TQMOPaintStruc& ps, TPoint world);
TRect OverlayWorldRectToPixels(const TQMOPaintStruc& ps, const TRect& world);

void PaintMapSheetGrids(TQMOPaintStruc& ps, TQMapGrids* grids);
// Route images: null when they did not load (legs and backdrop still show).
void PaintTripRoute(TQMOPaintStruc& ps, IB8OverlayTrip& trip, TQBitMapImageGrid32* routeImages);
void PaintSearchMarks(TQMOPaintStruc& ps, TQC* results);
void PaintMapMarkers(TQMOPaintStruc& ps, TQC* markers, const platform::TImageList& images);
// The object under edit: its points, handles, leg labels and, on screen,
// its area and length panel; keeps the editing controller's drag bounds.
// Answers the label bounds (world), empty when nothing was painted.
TRect PaintEditedObject(TQMOPaintStruc& ps, IB8OverlayEdit& edit, bool onScreen);
// The panel's figures for a block shown in the projection: its polygons'
// area (square metres) and its lines' and polygons' length (metres). In Web
// Mercator on the ground, as the sides' labels are; in NZTM the grid's.
void EditedTotals(const uint8_t* block, uint8_t projection, double& area, double& length);
// A stretched text's box on screen (pixels) and its size in pixels: below 3
// pixels only a rough box, size x length wide, size tall, round the anchor.
TRect StretchedTextBox(const TQMOPaintStruc& ps, const uint8_t* block, int32_t index, int32_t& size,
                       const std::string& fontName);
// Answers the label panel's rectangle (computed also when not on screen).
TRect PaintRulerOverlay(TQMOPaintStruc& ps, bool onScreen);
