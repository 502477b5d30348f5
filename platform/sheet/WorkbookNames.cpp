// The workbook's plain values: style comparison and cell names. Compiled
// into the program as well as into the workbook, so that the window can
// name cells and compare styles without a call into the workbook module.
#include "platform/sheet/WorkbookTypes.h"

#include <algorithm>
#include <iterator>

namespace platform::sheet {

bool CellStyle::operator==(const CellStyle& o) const {
    return FontName == o.FontName && FontSize == o.FontSize && Bold == o.Bold && Italic == o.Italic &&
           Underline == o.Underline && Align == o.Align && Fill == o.Fill &&
           std::equal(std::begin(Edges), std::end(Edges), std::begin(o.Edges)) && NumberFormat == o.NumberFormat &&
           FontColour == o.FontColour && Wrap == o.Wrap;
}

std::string ColumnName(int32_t col) {
    std::string s;
    for (int64_t c = int64_t(col) + 1; c > 0; c = (c - 1) / 26) s.insert(s.begin(), char('A' + (c - 1) % 26));
    return s;
}

std::string CellName(int32_t col, int32_t row) { return ColumnName(col) + std::to_string(int64_t(row) + 1); }

} // namespace platform::sheet
