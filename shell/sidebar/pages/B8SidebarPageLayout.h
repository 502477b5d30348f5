#pragma once
// Layout helpers of the map-books, help, settings, tide and log pages: the
// page's column, plain panels at its top or bottom, and the sidebar's tree
// look (background colour, no bevel).
#include "platform/core/Types.h"

class QBoxLayout;
class QWidget;
class TB8Treeview;

// The host's vertical layout without margins, made when it has none.
QBoxLayout* PageColumn(QWidget* host);
// A plain panel (no bevel, no border) of fixed height placed at the top
// (top true) or bottom of the host's column, minimum width as given.
QWidget* PagePlainPanel(QWidget* host, bool top, int height, int width);
// The background of a widget's base role.
void SetBaseColour(QWidget* widget, TColor colour);
// A tree with the sidebar's look on the host (not yet placed).
TB8Treeview* NewPageTree(QWidget* host, TColor colour);
// The settings' tree colours (defaults without a settings controller).
TColor PageTreeColour();
TColor PageTreeStaticTextColour();
