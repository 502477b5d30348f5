#pragma once
// Layout helpers of the sidebar pages: the page's column, plain panels at
// its top or bottom, the sidebar's tree look (background colour, no bevel)
// and the action bar above a properties panel.
#include <memory>
#include <string>

#include "platform/core/Types.h"

class QAction;
class QBoxLayout;
class QWidget;
class TB8DefDataModule;
class TB8Treeview;
class TB8VTVManagerBase;
class TQDialogService;
class TQSActionbar;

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
// Where a tree's messages and questions go: its own dialog service, the
// application controller's when it has none; none without either.
TQDialogService* DialogsOf(const TB8VTVManagerBase& tree);
// The action table's action of an id; none without the product's action
// controller or such an action.
QAction* TableAction(const std::string& id);
// The application's image module; none before it is installed.
TB8DefDataModule* ProductDataModule();
// The 34-pixel action bar above a properties panel, owned by the caller:
// the action images (the module's own when one is given, else the
// application's), indexes from 20 on drawn from the module's extra action
// images (the application's module when none is given).
std::unique_ptr<TQSActionbar> NewPanelActionBar(QWidget* parent, TB8DefDataModule* module = nullptr);
// Gives a bar of map-mode actions the mode pictures. A mode action's image
// number is the mode plus 1000 until the main window moves such numbers onto
// the shared images (only when the framework has shared images), so both
// numberings find the mode's picture.
void ShowModeImages(TQSActionbar& bar, TB8DefDataModule* module);
