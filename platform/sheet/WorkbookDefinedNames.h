#pragma once
// The book's defined names: kept by scope (the book, or one sheet by its
// own number, so that sheets moved or deleted keep them apart), found by
// formulas as they are read, and following the cells they name. The list
// and its index change only together, through Replace and Load; the book
// records the list before and after each change in its history.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/WorkbookReferenceMoves.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::sheet {

struct NameEntry {
    std::string Name;
    uint64_t Scope = 0;  // the sheet's own number, 0 for the whole book
    std::string Formula;
    bool Hidden = false;  // not listed
    std::string Key;      // the name as names compare (formula::SheetNameKey)
    bool MarkedHidden = false;
    bool FileOnly = false;  // kept for its file alone: formulas do not read it
};
using NameList = std::vector<NameEntry>;

// The sheets' names in order, as formulas find sheets by them.
formula::SheetNames SheetNamesOf(const std::vector<std::shared_ptr<SheetData>>& sheets);

// The engine holds the table as the way formulas find names.
class DefinedNameTable final : public formula::NameLookup {
public:
    using SheetList = std::vector<std::shared_ptr<SheetData>>;
    explicit DefinedNameTable(const SheetList& sheets) : Sheets_(sheets) {}

    const NameList& List() const { return List_; }
    // The list becomes `after`.
    void Replace(NameList after);
    void Clear();
    // A name read from a file (no history); one the book could not define
    // is kept hidden, for the file alone.
    void Load(const DefinedName& name);

    // The entry a formula on `sheet` reads for the name (the sheet's own
    // before the book's), or null.
    const NameEntry* Find(std::string_view name, int sheet) const;
    bool FindName(std::string_view name, int sheet, std::string& text, int& readOn) const override;
    // Where the sheet of that number stands, -1 for none.
    int SheetOfId(uint64_t id) const;

    // The list with the name of the scope standing for `text` (added, or
    // its text replaced).
    NameList Defining(const std::string& name, uint64_t scope, const std::string& text, bool builtIn) const;
    // The list without the name of the scope; none when there is no such name.
    std::optional<NameList> Removing(const std::string& name, uint64_t scope) const;

    // The list as the names follow rows or columns put in or taken out;
    // none when no name changes.
    std::optional<NameList> FollowShift(const AxisShift& shift) const;
    // ... cells cut from `range` of sheet `from` and pasted (dc, dr) away
    // on sheet `to`, where they name all their cells inside it.
    std::optional<NameList> FollowMove(int from, const CellRange& range, int to, int32_t dc, int32_t dr) const;
    // ... a sheet renamed (or deleted: newName null; its own names go),
    // asked before the sheets change.
    std::optional<NameList> FollowSheet(int target, const std::string* newName) const;

private:
    void Reindex();

    const SheetList& Sheets_;
    NameList List_;
    // Where each key stands in the list, in order: a name read or found
    // costs its own letters, not a walk of every name.
    std::unordered_map<std::string, std::vector<uint32_t>> Index_;
};

} // namespace platform::sheet
