#pragma once
// The link settings dialog's values and where they live: the controller
// (select the next row after linking, the icons file), the workbook's four
// display options, the active sheet's configuration (formats, lock) and its
// direct link (draw type, row numbers, forced auto-complete). The dialog
// moves them into its controls with Load and back with Store.
#include <string>
#include <vector>

class TB8ControlerDatalink;
class TBNDataLinkSheetCfg;

// The workbook's display options.
struct TBNDataLinkBookOptions {
    bool UseColorDialog = true;  // a double click on a colour cell opens the colour dialog
    bool AllowBoolToggle = true; // a double click toggles a yes/no cell
    int ColorDisplay = 1;        // 0 text only, 1 colour only, 2 colour and text
    int BoolDisplay = 1;         // 0 text only, 1 check box only, 2 check box and text
};

// Ctrl-Left Click behaviour items.
enum : int { dlccHighlightOnly = 0, dlccLinkIfNone = 1, dlccAlwaysLink = 2 };

struct TBNDataLinkSettingsValues {
    // Tab "Workbook".
    bool SelectNextRow = true;
    bool UseColorDialog = true;
    int ColorDisplay = 1;
    bool AllowBoolToggle = true;
    int BoolDisplay = 1;
    int DrawType = 0;
    bool ShowRowNumber = false;
    std::string IconsFile;
    // Tab "Sheet".
    int CtrlClick = dlccLinkIfNone;
    int CoordinateFormat = 3;
    int ColorFormat = 1;
    int BoolFormat = 0;
    int LatLongFormat = 0;
};

// The combo boxes' items, in index order.
const std::vector<std::string>& DataLinkColorDisplayItems();
const std::vector<std::string>& DataLinkBoolDisplayItems();
const std::vector<std::string>& DataLinkDrawTypeItems();
const std::vector<std::string>& DataLinkCtrlClickItems();
const std::vector<std::string>& DataLinkCoordinateFormatItems();
const std::vector<std::string>& DataLinkColorFormatItems();
const std::vector<std::string>& DataLinkBoolFormatItems();
const std::vector<std::string>& DataLinkLatLongFormatItems();

void LoadDataLinkSettings(TBNDataLinkSheetCfg& cfg, const TBNDataLinkBookOptions& book,
                          const TB8ControlerDatalink& controller, TBNDataLinkSettingsValues& values);
// Stores the values; an icons file that does not load is not taken. The
// whole cache is then invalidated.
void StoreDataLinkSettings(const TBNDataLinkSettingsValues& values, TBNDataLinkSheetCfg& cfg,
                           TBNDataLinkBookOptions& book, TB8ControlerDatalink& controller);
