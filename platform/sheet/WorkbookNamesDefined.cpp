// The book defining, removing and reading its names (DefinedNameTable
// holds them), each change recorded in its history.
#include "platform/sheet/WorkbookImpl.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform::sheet {

// Changes the defined names by swapping whole lists: DefineName and DeleteName check their input,
// let the name table work out the new list, and pass it to SetNames, which puts it in place. A
// refused change therefore leaves both the names and the history as they were. Names and NameRange
// only read. A scope is stored as a sheet's Id, with 0 for the whole book, while callers give a
// sheet's index, with -1 for the whole book.
void Workbook::Impl::SetNames(NameList after) {
    // Recorded before Replace, while the table still holds the old list and `after` has not been
    // moved from.
    if (!Loading) History.Add(BookHistory::OfNames(Names.List(), after));
    Names.Replace(std::move(after));
    Engine.Invalidate();
    RuleTrees.clear();
    // ConditionalStyle and RuleValue compare this counter with the one they stored, so raising it
    // makes them drop answers worked out with the old names.
    ++LookChanges;
}

std::vector<DefinedName> Workbook::Names() const {
    std::vector<DefinedName> out;
    for (const auto& n : P->Names.List())
        out.push_back({n.Name, n.Scope ? P->Names.SheetOfId(n.Scope) : -1, n.Formula, n.Hidden, n.MarkedHidden});
    return out;
}

bool Workbook::DefineName(const std::string& name, int sheet, const std::string& formula, std::string* reason) {
    const auto refuse = [reason](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (reason) reason->clear();
    // Names with this prefix skip the spelling check and may keep a text that does not parse,
    // though not an empty one.
    const bool builtIn = name.rfind("_xlnm.", 0) == 0;
    if (!builtIn && !ValidDefinedName(name))
        return refuse("\"" + name + "\" cannot be a name: a name starts with a letter or \"_\", holds only letters, "
                      "digits, \"_\" and \".\", and is no cell such as A1 or R1C1.");
    if (sheet < -1 || sheet >= int(P->Sheets.size())) return refuse("There is no such sheet.");
    std::string text = formula;
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    const formula::SheetNames sheets = SheetNamesOf(P->Sheets);
    // A name for the whole book has no sheet of its own, so its text is read as if on the first.
    formula::Parsed parsed = formula::ParseFormula(text, sheet < 0 ? 0 : sheet, sheets);
    // Several areas, as a name of them is saved: read as in brackets.
    if (parsed.Failed && text.find(',') != std::string::npos)
        parsed = formula::ParseFormula(formula::AreasText(text), sheet < 0 ? 0 : sheet, sheets);
    if (text.empty() || (parsed.Failed && !builtIn))
        return refuse("\"" + formula + "\" is no formula or reference a name can stand for.");
    const uint64_t scope = sheet < 0 ? 0 : P->Sheets[size_t(sheet)]->Id;
    NameList after = P->Names.Defining(name, scope, text, builtIn);
    UpdateScope u(*P);
    P->SetNames(std::move(after));
    return true;
}

bool Workbook::DeleteName(const std::string& name, int sheet) {
    if (sheet < -1 || sheet >= int(P->Sheets.size())) return false;
    const uint64_t scope = sheet < 0 ? 0 : P->Sheets[size_t(sheet)]->Id;
    std::optional<NameList> after = P->Names.Removing(name, scope);
    if (!after) return false;
    UpdateScope u(*P);
    P->SetNames(std::move(*after));
    return true;
}

bool Workbook::NameRange(int sheet, const std::string& name, int& target, CellRange& range) const {
    const NameEntry* n = P->Names.Find(name, sheet);
    if (!n) return false;
    const int scope = n->Scope ? P->Names.SheetOfId(n->Scope) : -1;
    formula::RefToken t;
    if (!formula::ReadReferenceText(n->Formula, true, 0, 0, t)) return false;
    // A sheet written in the reference wins over the name's scope, and the scope over the sheet
    // asked from. On a false answer `target` may already be -1.
    target = scope >= 0 ? scope : sheet;
    if (t.HasSheet) target = formula::FindSheet(SheetNamesOf(P->Sheets), t.SheetName);
    if (target < 0) return false;
    // Corners are put in order: C5:A2 comes out as A2:C5.
    range = {std::min(t.Col1, t.Col2), std::min(t.Row1, t.Row2), std::max(t.Col1, t.Col2), std::max(t.Row1, t.Row2)};
    return true;
}

} // namespace platform::sheet
