#pragma once
// The cells last copied or cut inside the book, kept as they were when
// copied (with the sheets their formulas named then), for the paste that
// writes them back. The book holds one; a paste reads it, a cut's paste
// empties it.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace platform::sheet {

class Clipboard {
public:
    // Cells of the copied range by their place in it.
    bool Valid = false, Cut = false;
    int Sheet = 0;
    CellRange Range;
    std::vector<std::tuple<int32_t, int32_t, CellData>> Cells;
    std::vector<CellRange> Merges;
    // The array formulas wholly inside the range, by their place in it.
    std::vector<CellRange> Arrays;
    // The comments of its cells, by their place in it: the text and who
    // wrote it (empty when the book does not know).
    std::vector<std::tuple<int32_t, int32_t, std::string, std::string>> Comments;
    // The book's sheets when the cells were copied: a copied formula
    // names the sheets it named then, whatever they are called now.
    formula::SheetNames Names;
    std::vector<uint64_t> SheetIds;

    // A copied formula's sheet names as the sheets it named are called in
    // `sheets` now; "#REF!" for a sheet deleted since.
    std::string NamesNow(const std::string& input, const std::vector<std::shared_ptr<SheetData>>& sheets) const;
};

} // namespace platform::sheet
