#include "platform/sheet/files/XlsxSheetView.h"

#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/SheetLook.h"
#include "platform/sheet/files/ZipRepack.h"

#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>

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

bool WriteDefaultColumnWidths(const std::string& path, const std::vector<const SheetData*>& sheets, std::string& error) {
    bool any = false;
    for (const SheetData* s : sheets) any = any || s->View.DefaultColumnWidth > 0;
    if (!any) return true;
    int code = 0;
    zip_t* z = zip_open(path.c_str(), 0, &code);
    if (!z) {
        error = "cannot reopen the written file";
        return false;
    }
    std::list<std::string> parts;  // alive until the archive is closed
    const auto fail = [&](const std::string& why) {
        zip_discard(z);
        error = why;
        return false;
    };
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (sheets[i]->View.DefaultColumnWidth <= 0) continue;
        const std::string name = "xl/worksheets/sheet" + std::to_string(i + 1) + ".xml";
        const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
        zip_stat_t st;
        if (index < 0 || zip_stat_index(z, zip_uint64_t(index), 0, &st) != 0) return fail("cannot read back the written sheet " + name);
        // Room for the width, so that adding it moves the sheet's text
        // rather than copying it whole.
        std::string xml;
        xml.reserve(size_t(st.size) + 64);
        xml.resize(size_t(st.size));
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(index), 0);
        const bool read = f && zip_fread(f, xml.data(), st.size) == zip_int64_t(st.size);
        if (f) zip_fclose(f);
        if (!read) return fail("cannot read back the written sheet " + name);
        const size_t at = xml.find("<sheetFormatPr");
        if (at == std::string::npos) return fail("the written sheet " + name + " has no format");
        char width[64];
        std::snprintf(width, sizeof width, " defaultColWidth=\"%.8g\"", DefaultWidthCharacters(sheets[i]->View.DefaultColumnWidth));
        xml.insert(at + 14, width);
        parts.push_back(std::move(xml));
        zip_source_t* src = zip_source_buffer(z, parts.back().data(), parts.back().size(), 0);
        if (!src || !ReplacePacked(z, zip_uint64_t(index), src)) {
            if (src) zip_source_free(src);
            return fail("cannot rewrite the sheet " + name);
        }
    }
    if (zip_close(z) != 0) {
        error = std::string("cannot write the file: ") + zip_strerror(z);
        zip_discard(z);
        return false;
    }
    return true;
}

} // namespace platform::sheet::files
