// Data-link sheets: arbitrary bytes as a sheet configuration's stored column
// block (RCSB) and ignored-rows block (IRPB), and arbitrary cell texts parsed
// for every column type, coordinate format and latitude/longitude format.
// Nothing may crash or read beyond a block; assignments stay in the sheet's
// range or unassigned, parsed values read back from the cache.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "platform/core/Locale.h"

namespace {

class TOneCellSheet : public TBNLinkSheet {
public:
    std::string Text;
    std::string GetCellText(int32_t, int32_t row) override { return row == 0 ? Text : std::string(); }
    void SetCellText(int32_t, int32_t, const std::string&) override {}
    int32_t GetLastRow() override { return 1; }
    int32_t GetSelectionTopRow() override { return 0; }
    void SelectRow(int32_t) override {}
    void BeginUpdate() override {}
    void EndUpdate() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    platform::SetDecimalSeparator((data[0] & 1) ? ',' : '.');
    const int format = (data[0] >> 1) & 3;
    const int latLong = ((data[0] >> 3) & 3) % 3;
    const uint8_t* rest = data + 2;
    const int32_t restSize = static_cast<int32_t>(size - 2);

    auto sheet = NewItem<TBNDataLinkSheetCfg>();
    TOneCellSheet cells;
    sheet->SetSheet(&cells);
    sheet->SelectLinkType(data[1] % 3);
    // The same bytes as both stored blocks.
    sheet->SetPropertyBinary(TBNDataLinkSheetCfg::piIgnoredRows, restSize, rest);
    for (int k = 0; k < 3; ++k)
        if (auto* child = dynamic_cast<TBNAbsDataLinkCfg*>(sheet->GetChild(k)))
            child->SetPropertyBinary(TBNAbsDataLinkCfg::piColumnBlock, restSize, rest);
    int32_t packed = 0;
    sheet->GetPropertyBinary(TBNDataLinkSheetCfg::piIgnoredRows, packed);
    if (packed != 0 && packed != 16 + 4 * sheet->GetIgnoredRowCount())
        std::abort();

    // Every column of the direct link fed by sheet column 0.
    sheet->SelectLinkType(1);
    sheet->SetCoordinateFormat(format);
    sheet->SetLatLongFormat(latLong);
    for (int c = 1; c <= 10; ++c) sheet->SetColumnSheetIndex(c, 0);
    sheet->SetRowIgnored(0, false);
    cells.Text.assign(reinterpret_cast<const char*>(rest), static_cast<size_t>(restSize));
    TBNDataLinkTableCache cache;
    cache.FullRefresh(sheet.get());
    for (int c = 1; c <= 10; ++c) {
        if (!cache.CellExists(c, 0))
            std::abort();
        const bool failed = cache.CellFailed(c, 0);
        // A failed coordinate is the null point; a text never fails.
        const TPoint p = cache.GetColumn(0)->GetPoint(0);
        if (c == 1 && failed && (p.X != -1 || p.Y != -1))
            std::abort();
        if ((c == 2 || c == 7) && (failed || cache.GetColumn(c - 1)->GetText(0) != cells.Text))
            std::abort();
    }
    // A parsed coordinate writes and reads back near where it was.
    if (!cache.CellFailed(1, 0)) {
        const TPoint p = cache.GetColumn(0)->GetPoint(0);
        std::string text;
        TPoint back;
        if (FormatDataLinkCoordinate(p, format, latLong, text) && ParseDataLinkCoordinate(text, format, latLong, back) &&
            format == dlsfNZTM && (back.X != p.X || back.Y != p.Y))
            std::abort();
    }
    return 0;
}
