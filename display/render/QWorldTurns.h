#pragma once
// Where the world wraps (Web Mercator), a place east of 180 degrees has two
// sets of numbers, a world's width apart: past the wrap line, as the map's
// view gives them, or west of the world's start, as the map's layers and a
// view wholly east of the line are drawn in. The user's own data (shapes,
// icons, GPS data, markers) may come in either, so it is drawn at each whole
// turn of the world that falls where a sub-view looks: where the map shows
// it, whichever numbers it was given, and once.
struct TQMOPaintStruc;

// Calls draw(context) once without a wrap (the context's wrap half-width 0
// or less), else three times: with the sub-view's own part of the world
// (the first of two sub-views ends at the wrap line, the second draws past
// it), then that part a world's width east, then west, in pixels as the
// sub-view shows them. The context's rectangles are restored afterwards,
// also when draw raises.
void ForEachWorldTurn(TQMOPaintStruc& ps, void (*draw)(void* context), void* context);

template <class F>
void ForEachWorldTurn(TQMOPaintStruc& ps, F& draw) {
    ForEachWorldTurn(ps, [](void* c) { (*static_cast<F*>(c))(); }, &draw);
}
