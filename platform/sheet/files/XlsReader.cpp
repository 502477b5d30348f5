// The .xls reader: legacy Excel 97 workbooks read through libfreexl, values
// only (no formulas or styles).
#include "platform/sheet/files/XlsReader.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/FileReading.h"

#include "platform/core/Files.h"

#include <freexl.h>

#include <cmath>

namespace platform::sheet::files {

bool ImportXls(Workbook& book, const std::string& fileName, std::string& error) {
    const void* handle = nullptr;
    int rc = freexl_open(NativePath(fileName).c_str(), &handle);
    if (rc != FREEXL_OK) {
        if (handle) freexl_close(handle);
        error = "not a readable Excel 97 workbook (code " + std::to_string(rc) + ")";
        return false;
    }
    bool ok = true;
    {
        LoadScope load(book);
        unsigned int count = 0;
        freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
        size_t cells = 0;
        for (unsigned short i = 0; i < count && i < kMaxSheets && ok; ++i) {
            const char* name = nullptr;
            freexl_get_worksheet_name(handle, i, &name);
            int si = detail::LoadSheet(book, name ? FromFile(name) : std::string());
            if (freexl_select_active_worksheet(handle, i) != FREEXL_OK) continue;
            unsigned int rows = 0;
            unsigned short cols = 0;
            if (freexl_worksheet_dimensions(handle, &rows, &cols) != FREEXL_OK) continue;
            SheetData& s = detail::Sheet(book, si);
            for (unsigned int r = 0; r < rows && r < unsigned(kMaxRows) && ok; ++r)
                for (unsigned short c = 0; c < cols; ++c) {
                    FreeXL_CellValue v;
                    if (freexl_get_cell_value(handle, r, c, &v) != FREEXL_OK) continue;
                    CellData d;
                    switch (v.type) {
                    case FREEXL_CELL_INT: d.Kind = CellKind::Number, d.SetValue(v.value.int_value); break;
                    case FREEXL_CELL_DOUBLE:
                        if (std::isfinite(v.value.double_value)) d.Kind = CellKind::Number, d.SetValue(v.value.double_value);
                        break;
                    case FREEXL_CELL_TEXT:
                    case FREEXL_CELL_SST_TEXT:
                    case FREEXL_CELL_DATE:
                    case FREEXL_CELL_DATETIME:
                    case FREEXL_CELL_TIME:
                        if (v.value.text_value && *v.value.text_value)
                            d.Kind = CellKind::Text, d.SetInput(FromFile(v.value.text_value));
                        break;
                    default: break;
                    }
                    if (d.Kind == CellKind::Empty) continue;
                    if (++cells > kMaxCells) {
                        error = "too many cells";
                        ok = false;
                        break;
                    }
                    s.Get(c, int32_t(r)) = std::move(d);
                }
        }
    }
    freexl_close(handle);
    return ok;
}

} // namespace platform::sheet::files
