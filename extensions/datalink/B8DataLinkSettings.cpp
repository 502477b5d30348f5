/*
 * Copies link settings between one plain value struct and the places that hold them: the
 * controller, the book options, the sheet configuration and its direct link. Load and Store mirror
 * each other field by field, so a new setting needs a line in both. The item lists give the texts
 * for the struct's index values. Store ends by invalidating the cache, after the last setting has
 * been written.
 */
#include "extensions/datalink/B8DataLinkSettings.h"

#include <algorithm>

#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"

namespace {

// Finds the first direct configuration among the sheet's children, current or not, so its settings
// can be read and written while another link type is selected. Gives null when there is none,
// which both callers check.
TBNDataLinkDirectCfg* DirectOf(TBNDataLinkSheetCfg& cfg) {
    for (int k = 0; k < cfg.GetChildCount(); ++k)
        if (auto* d = dynamic_cast<TBNDataLinkDirectCfg*>(cfg.GetChild(k))) return d;
    return nullptr;
}

} // namespace

// The position of a text in this and the following lists is the value that gets stored, so
// reordering a list changes the meaning of settings already kept. Each list is built on the first
// call and lives on, so the returned reference stays valid.
const std::vector<std::string>& DataLinkColorDisplayItems() {
    static const std::vector<std::string> items{"Text only", "Colour only", "Colour and text"};
    return items;
}
const std::vector<std::string>& DataLinkBoolDisplayItems() {
    static const std::vector<std::string> items{"Text Only", "Checkbox Only", "Checkbox and Text"};
    return items;
}
const std::vector<std::string>& DataLinkDrawTypeItems() {
    static const std::vector<std::string> items{"Icon", "Text", "Circle", "Square", "Triangle", "Diamond"};
    return items;
}
const std::vector<std::string>& DataLinkCtrlClickItems() {
    static const std::vector<std::string> items{"Highlight row for existing link/Do not add new links",
                                                "Highlight row for existing link/Link if none exists",
                                                "Always add/overwrite link at selected row"};
    return items;
}
const std::vector<std::string>& DataLinkCoordinateFormatItems() {
    static const std::vector<std::string> items{"NZMG Northing/Easting [m]", "WGD84 Latitude/Longitude",
                                                "NZGD49 Latitude/Longitude", "NZTM Northing/Easting [m]"};
    return items;
}
const std::vector<std::string>& DataLinkColorFormatItems() {
    static const std::vector<std::string> items{"Hex RGB format (e.g. #FFFFFF)",
                                                "Decimal RGB format: (e.g. 255:255:255)", "Decimal Number (e.g. 255)"};
    return items;
}
const std::vector<std::string>& DataLinkBoolFormatItems() {
    static const std::vector<std::string> items{"Yes/No", "True/False", "1/0"};
    return items;
}
const std::vector<std::string>& DataLinkLatLongFormatItems() {
    static const std::vector<std::string> items{"Degrees.Fraction (e.g. 175.5000000)",
                                                "Degrees Minutes.Fraction (e.g. 175 30.25000)",
                                                "Degrees Minutes Seconds.Fraction (e.g. 175 30 15.0000)"};
    return items;
}

void LoadDataLinkSettings(TBNDataLinkSheetCfg& cfg, const TBNDataLinkBookOptions& book,
                          const TB8ControlerDatalink& controller, TBNDataLinkSettingsValues& values) {
    values.SelectNextRow = controller.ContinuousAutoComplete;
    values.UseColorDialog = book.UseColorDialog;
    values.ColorDisplay = book.ColorDisplay;
    values.AllowBoolToggle = book.AllowBoolToggle;
    values.BoolDisplay = book.BoolDisplay;
    values.IconsFile = controller.GetIconsFile();
    TBNDataLinkDirectCfg* direct = DirectOf(cfg);
    values.DrawType = direct ? direct->GetDrawType() : 0;
    values.ShowRowNumber = direct && direct->GetDrawRowLabel();
    // Two flags make one choice: locked gives 0, unlocked gives 1, and a forced auto-complete on
    // the direct link then overrides either with 2.
    values.CtrlClick = cfg.GetLocked() ? dlccHighlightOnly : dlccLinkIfNone;
    if (direct && direct->GetForceAutoComplete()) values.CtrlClick = dlccAlwaysLink;
    values.CoordinateFormat = cfg.GetCoordinateFormat();
    values.ColorFormat = cfg.GetColorFormat();
    values.BoolFormat = cfg.GetBoolFormat();
    values.LatLongFormat = cfg.GetLatLongFormat();
}

void StoreDataLinkSettings(const TBNDataLinkSettingsValues& values, TBNDataLinkSheetCfg& cfg,
                           TBNDataLinkBookOptions& book, TB8ControlerDatalink& controller) {
    controller.ContinuousAutoComplete = values.SelectNextRow;
    book.UseColorDialog = values.UseColorDialog;
    // The book options are plain fields without a check of their own, so the limit is set here; a
    // combo box index of -1 becomes 0.
    book.ColorDisplay = std::clamp(values.ColorDisplay, 0, 2);
    book.AllowBoolToggle = values.AllowBoolToggle;
    book.BoolDisplay = std::clamp(values.BoolDisplay, 0, 2);
    if (TBNDataLinkDirectCfg* direct = DirectOf(cfg)) {
        direct->SetDrawType(values.DrawType);
        direct->SetDrawRowLabel(values.ShowRowNumber);
        // Choice 2 sets this flag and clears the lock below, choice 0 does the reverse, and choice
        // 1 clears both. Without a direct link choice 2 has nowhere to go and loads again as 1.
        direct->SetForceAutoComplete(values.CtrlClick == dlccAlwaysLink);
    }
    cfg.SetLocked(values.CtrlClick == dlccHighlightOnly);
    // The four format setters ignore a value outside their range, so the sheet then keeps its
    // former format.
    cfg.SetCoordinateFormat(values.CoordinateFormat);
    cfg.SetColorFormat(values.ColorFormat);
    cfg.SetBoolFormat(values.BoolFormat);
    cfg.SetLatLongFormat(values.LatLongFormat);
    controller.SetIconsFile(values.IconsFile);
    // The lock and format setters only notify and leave the cache alone, so cells already cached
    // are dropped here, once for all the changes.
    controller.Cache().Invalidate(citFull, kDataLinkNullRect);
}
