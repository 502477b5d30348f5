// Arbitrary bytes as a workbook: the first byte picks .xlsx, .csv or .ods
// (its two lowest bits: 0 and 2 .xlsx, 1 .csv, 3 .ods), the rest goes to
// the import. It must answer (true, or false with a reason), leave a
// book of at least one sheet, and the book must then take edits and undo.
#include "platform/sheet/Workbook.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    using namespace platform::sheet;
    const ImportFormat format = (data[0] & 3) == 3 ? ImportFormat::Ods
                                : (data[0] & 1)      ? ImportFormat::Csv
                                                     : ImportFormat::Xlsx;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    Workbook book;
    std::string error;
    std::string leftOut;
    if (!ImportWorkbookBytes(book, bytes, format, error, &leftOut) && error.empty())
        std::abort();
    if (book.SheetCount() < 1 || book.ActiveSheet() >= book.SheetCount())
        std::abort();
    // What was read reads back, and the book still edits.
    // (The last row and column are found once a sheet: each walks its rows.)
    for (int s = 0; s < book.SheetCount(); ++s) {
        const int32_t lastRow = book.LastRow(s), lastColumn = book.LastColumn(s);
        for (int32_t r = 0; r <= lastRow && r < 50; ++r)
            for (int32_t c = 0; c <= lastColumn && c < 20; ++c)
                (void)book.GetCellText(s, c, r);
    }
    book.SetCellText(0, 0, 0, "edited");
    if (book.GetCellText(0, 0, 0) != "edited")
        std::abort();
    book.InsertRows(0, 0, 1);
    book.Undo();
    book.Undo();
    return 0;
}
