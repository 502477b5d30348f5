#pragma once
// The user's own map data as spreadsheet rows and back: search results,
// saved locations, icon and map-object collections and GPS data become
// tab-separated lines (a header line, then one line per object); selected,
// linked sheet rows become icons, GPS points or saved locations.
//
// Coordinates in the lines are the native x and y divided by 10 with one
// decimal, "." as the decimal point and "," between the two, as the direct
// link's NZTM coordinate column reads them; the other numbers use the
// user's decimal separator.
#include <cstdint>
#include <string>

#include "foundation/base/QStrUtils.h"

class TQCItem;
class TQDialogService;
class TBNAbsDataLinkCfg;
class TBNDataLinkSheetCfg;
class TBNDataLinkTableCache;

// User-object kinds, by the item's class (first match).
enum : int {
    uokNone = 0,
    uokSearchResult = 1,
    uokSavedLocation = 2,
    uokIconCollection = 3,
    uokCollection = 4,
    uokGps = 5,
    uokSavedLocationFolder = 6, // a user folder; its children give the rows
};

int GetUserObjectKind(TQCItem* item);
// The item's own rows.
int32_t CountUserObjectRows(TQCItem* item);
// The item's rows and those of its whole subtree; 0 for none.
int32_t CountUserObjectTreeRows(TQCItem* item);
// Adds the kind's header line while `header` is clear and the item has
// rows (then sets it), then the item's rows while the list holds fewer
// lines than the limit (collections and GPS nodes stop at the limit; a
// search result or saved location adds its one row). Answers the number of
// lines added.
int32_t UserObjectToRows(TQCItem* item, TQStringList& lines, bool& header, int32_t limit);
// The item, then its subtree depth first, with one header for all.
int32_t UserObjectTreeToRows(TQCItem* item, TQStringList& lines, int32_t limit);

// Rows of the sheet's selection that are not ignored.
int32_t CountSelectedLinkedRows(TBNAbsDataLinkCfg* cfg);
// The selected rows of the configuration's sheet as icons (kind 3), GPS
// points (5) or saved locations (6); rows without a location are skipped.
// With notify the item tells its observers when something was added.
// Answers the number added.
int32_t RowsToUserObject(TQCItem* item, TBNAbsDataLinkCfg* cfg, TBNDataLinkTableCache& cache, bool notify);

// The data-link window's two user-object commands, without the window.
// Questions and messages go to the dialog service (none: the application's).
//
// "From Selected User Object...": the lines to paste at the selected cell,
// the header line counted as a row; empty when the item has no rows or the
// user declined.
TQStringList ImportRowsFromUserObject(TQCItem* item, TQDialogService* dialogs = nullptr);
// "To Selected User Object...": checks the link, the item and the
// selection (one message for the first unmet condition, answering -1),
// then adds the rows, committing an edit of the item on the map first and
// restarting it afterwards. Answers the number added.
int32_t ExportRowsToUserObject(TQCItem* item, TBNAbsDataLinkCfg* cfg, TBNDataLinkTableCache& cache,
                               TQDialogService* dialogs = nullptr);
