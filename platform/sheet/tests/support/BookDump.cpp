/*
 * Prints each sheet in index order as lines of text, so that two books can be compared as strings.
 * The stored rows only say which cells to visit; what is printed about them comes from the book's
 * own getters.
 */
#include "platform/sheet/tests/support/BookDump.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

#include <sstream>

namespace platform::sheet {

std::string DumpBook(const Workbook& book) {
    std::ostringstream out;
    out << "active " << book.ActiveSheet() << "\n";
    for (int s = 0; s < book.SheetCount(); ++s) {
        out << "sheet " << book.SheetName(s) << "\n";
        // Only the stored cells: a book may reach the sheet's far corner.
        const SheetData& sheet = detail::Sheet(book, s);
        for (const auto& [r, cells] : sheet.Rows)
            for (const auto& stored : cells) {
                const int32_t c = stored.first;
                CellStyle st = book.GetCellStyle(s, c, r);
                // A stored cell with no content and the default style is left out, so the dump
                // does not tell it from one never stored. An empty cell with, say, a fill is still
                // printed.
                if (book.GetCellKind(s, c, r) == CellKind::Empty && st == CellStyle{}) continue;
                out << CellName(c, r) << " [" << book.GetCellInput(s, c, r) << "] '" << book.GetCellText(s, c, r)
                    << "' " << st.FontName << " " << st.FontSize << " " << st.Bold << st.Italic << st.Underline << " "
                    << int(st.Align) << " " << st.Fill << " " << int(st.Edges[0]) << int(st.Edges[1])
                    << int(st.Edges[2]) << int(st.Edges[3]) << " " << st.NumberFormat << "\n";
            }
        for (const auto& m : book.Merges(s))
            out << "merge " << CellName(m.Left, m.Top) << ":" << CellName(m.Right, m.Bottom) << "\n";
    }
    return out.str();
}

} // namespace platform::sheet
