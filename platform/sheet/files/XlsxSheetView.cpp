#include "platform/sheet/files/XlsxSheetView.h"

#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/SheetLook.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::sheet::files {

double DefaultWidthCharacters(int pixels) {
    const CellStyle plain;
    return ColumnCharacters(pixels, DigitPixels(plain.FontName, plain.FontSize));
}

int WriteSheetView(lxw_worksheet* ws, const SheetData& s) {
    const SheetView& v = s.View;
    const CellStyle plain;
    const double digit = DigitPixels(plain.FontName, plain.FontSize);
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    // A hidden column keeps its own width for when it is shown again; one
    // without is written at the writer's default, which it marks as no
    // width of its own (the sheet's default then gives it one).
    const double usual = LXW_DEF_COL_WIDTH;
    for (const auto& [first, last] : v.HiddenColumns.Runs()) {
        int32_t from = first;
        auto own = s.ColumnWidths.lower_bound(first);
        while (from <= last) {
            const bool sized = own != s.ColumnWidths.end() && own->first == from;
            const int32_t to = sized ? from : own != s.ColumnWidths.end() && own->first <= last ? own->first - 1 : last;
            const double width = sized ? ColumnCharacters(own->second, digit) : usual;
            if (const lxw_error rc = worksheet_set_column_opt(ws, lxw_col_t(from), lxw_col_t(to), width, nullptr, &hidden);
                rc != LXW_NO_ERROR)
                return rc;
            if (sized) ++own;
            from = to + 1;
        }
    }
    for (const auto& [first, last] : v.HiddenRows.Runs())
        for (int32_t r = first; r <= last; ++r) {
            const auto own = s.RowHeights.find(r);
            const double points = own != s.RowHeights.end() ? own->second * 0.75 : ws->default_row_height;
            if (const lxw_error rc = worksheet_set_row_opt(ws, lxw_row_t(r), points, nullptr, &hidden); rc != LXW_NO_ERROR)
                return rc;
        }
    if (v.FrozenColumns > 0 || v.FrozenRows > 0) worksheet_freeze_panes(ws, lxw_row_t(v.FrozenRows), lxw_col_t(v.FrozenColumns));
    return LXW_NO_ERROR;
}

bool WriteDefaultColumnWidths(ArchiveEdit& archive, const std::vector<const SheetData*>& sheets, std::string& error) {
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i]->View.DefaultColumnWidth <= 0) continue;
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        // The format comes before the columns and the cells: a large sheet
        // is unpacked (and packed again) only as far as its start.
        std::string* xml = archive.Start(name, 16 * 1024);
        size_t at = xml ? xml->find("<sheetFormatPr") : std::string::npos;
        if (xml && at == std::string::npos && (xml = archive.Part(name))) at = xml->find("<sheetFormatPr");
        if (!xml) {
            error = "cannot read back the written sheet " + name;
            return false;
        }
        if (at == std::string::npos) {
            error = "the written sheet " + name + " has no format";
            return false;
        }
        char width[64];
        std::snprintf(width, sizeof width, " defaultColWidth=\"%.8g\"", DefaultWidthCharacters(sheets[i]->View.DefaultColumnWidth));
        xml->insert(at + 14, width);
    }
    return true;
}

} // namespace platform::sheet::files
