// The cells copied as they were, with the sheets their formulas named
// then (the book copies and pastes them in WorkbookCopyPaste.cpp).
#include "platform/sheet/WorkbookClipboard.h"
#include "platform/sheet/WorkbookReferenceMoves.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace platform::sheet {

// Finds each named sheet by its place in Names, then by the id at the same place in SheetIds, so a
// renamed or moved sheet is still found. References without a sheet name stay as written.
std::string Clipboard::NamesNow(const std::string& input, const std::vector<std::shared_ptr<SheetData>>& Sheets) const {
    if (input.size() < 2) return input;
    const std::string_view text = std::string_view(input).substr(1);
    std::string out = "=";
    size_t at = 0;
    formula::ForEachRefToken(text, [&](const formula::RefToken& t) {
        if (!t.HasSheet) return;
        const int then = formula::FindSheet(Names, t.SheetName);
        if (then < 0) return;
        int now = -1;
        for (size_t i = 0; i < Sheets.size() && now < 0; ++i)
            if (Sheets[i]->Id == SheetIds[size_t(then)]) now = int(i);
        if (now >= 0 && Sheets[size_t(now)]->Name == Names[size_t(then)]) return;
        // Copies the text since the last replacement, then the new name with the old coordinates.
        // With Data now called Old, "=Data!B2+1" becomes "=Old!B2+1"; a deleted sheet's whole
        // reference turns into "#REF!".
        out.append(text.substr(at, t.Begin - at));
        out += now < 0 ? std::string("#REF!")
                       : SheetNameInFormula(Sheets[size_t(now)]->Name) + "!" +
                             std::string(text.substr(t.CoordsAt, t.End - t.CoordsAt));
        at = t.End;
    });
    // Nothing was replaced, so the input goes back exactly as it came.
    if (at == 0) return input;
    out.append(text.substr(at));
    return out;
}

} // namespace platform::sheet
