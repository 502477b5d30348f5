#include "platform/sheet/tests/support/BookDump.h"

#include "platform/sheet/Workbook.h"

#include <sstream>

namespace platform::sheet {

std::string DumpBook(const Workbook& book) {
    std::ostringstream out;
    out << "active " << book.ActiveSheet() << "\n";
    for (int s = 0; s < book.SheetCount(); ++s) {
        out << "sheet " << book.SheetName(s) << "\n";
        for (int32_t r = 0; r <= book.LastRow(s); ++r)
            for (int32_t c = 0; c <= book.LastColumn(s); ++c) {
                CellStyle st = book.GetCellStyle(s, c, r);
                if (book.GetCellKind(s, c, r) == CellKind::Empty && st == CellStyle{}) continue;
                out << CellName(c, r) << " [" << book.GetCellInput(s, c, r) << "] '" << book.GetCellText(s, c, r)
                    << "' " << st.FontName << " " << st.FontSize << " " << st.Bold << st.Italic << st.Underline << " "
                    << int(st.Align) << " " << st.Fill << " " << int(st.Edges[0]) << int(st.Edges[1])
                    << int(st.Edges[2]) << int(st.Edges[3]) << "\n";
            }
        for (const auto& m : book.Merges(s))
            out << "merge " << CellName(m.Left, m.Top) << ":" << CellName(m.Right, m.Bottom) << "\n";
    }
    return out.str();
}

} // namespace platform::sheet
