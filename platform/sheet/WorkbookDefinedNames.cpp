// The book's defined names: kept by scope (the book, or one sheet by its own
// number), found by formulas as they are read, following the cells they
// name, and recorded in the history as the whole list before and after.
#include "platform/sheet/WorkbookDefinedNames.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace platform::sheet {

// Works on names held as formula text without the "=", each tied to a sheet by that sheet's number
// and turned into a position only when asked, since positions change. The edits to a defined list
// (Defining, Removing and the Follow methods) leave the table alone and return a changed copy,
// which takes effect when handed to Replace. Load instead adds to the list and its index in place.
// The Follow methods share one path: the text becomes a formula, the reference rewriter changes
// it, and it is cut back to a name's text.
formula::SheetNames SheetNamesOf(const std::vector<std::shared_ptr<SheetData>>& sheets) {
    formula::SheetNames names;
    for (const auto& s : sheets) names.push_back(s->Name);
    return names;
}

namespace {

// A name's text of several areas ("A1:A3,B1:B3", which reads only as
// those areas in brackets) as the formula the followers below rewrite,
// and back.
bool IsAreasText(const std::string& text, int scope, const formula::SheetNames& names) {
    // Without a comma there cannot be several areas, so most texts are spared the two parses.
    if (text.find(',') == std::string::npos) return false;
    // A book's name has scope -1, which is no sheet to parse on; the first sheet stands in, as
    // only success or failure is read here.
    const int on = scope < 0 ? 0 : scope;
    // Both tests count: "SUM(A1,B1)" has a comma but reads as it stands, so it gets no brackets.
    return formula::ParseFormula(text, on, names).Failed &&
           !formula::ParseFormula(formula::AreasText(text), on, names).Failed;
}
std::string FollowedInput(const std::string& text, bool areas) {
    return "=" + (areas ? formula::AreasText(text) : text);
}
// Undoes FollowedInput: "=(A1:A3,B1:B3)" has 14 characters, and the 11 from the third on give
// "A1:A3,B1:B3". If the rewritten text no longer has the outer brackets, only the "=" goes.
std::string FollowedText(const std::string& input, bool areas) {
    if (areas && input.size() >= 3 && input[1] == '(' && input.back() == ')')
        return input.substr(2, input.size() - 3);
    return input.substr(1);
}

} // namespace

int DefinedNameTable::SheetOfId(uint64_t id) const {
    for (size_t i = 0; i < Sheets_.size(); ++i)
        if (Sheets_[i]->Id == id) return int(i);
    return -1;
}

// Names compare by their keys as sheet names do: in any case, a macron
// typed as its own mark the same as the letter that has it.
void DefinedNameTable::Reindex() {
    Index_.clear();
    Index_.reserve(List_.size());
    // One key may stand for several entries, one for each scope, so it maps to a list of
    // positions.
    for (size_t i = 0; i < List_.size(); ++i) Index_[List_[i].Key].push_back(uint32_t(i));
}

void DefinedNameTable::Replace(NameList after) {
    List_ = std::move(after);
    // The index holds positions in the old list, so it is rebuilt before anything looks a name up.
    // Pointers got from Find do not outlast this call.
    Reindex();
}

void DefinedNameTable::Clear() {
    List_.clear();
    Index_.clear();
}

const NameEntry* DefinedNameTable::Find(std::string_view name, int sheet) const {
    // 0 when the sheet is out of range; then only the book's names can match.
    const uint64_t own = sheet >= 0 && sheet < int(Sheets_.size()) ? Sheets_[size_t(sheet)]->Id : 0;
    const NameEntry* book = nullptr;
    const auto at = Index_.find(formula::SheetNameKey(name));
    if (at == Index_.end()) return nullptr;
    for (const uint32_t i : at->second) {
        const NameEntry& n = List_[i];
        if (n.FileOnly) continue;
        if (own != 0 && n.Scope == own) return &n;
        // Remembered, not returned: the sheet's own entry may stand later in the list and goes
        // first.
        if (n.Scope == 0) book = &n;
    }
    return book;
}

bool DefinedNameTable::FindName(std::string_view name, int sheet, std::string& text, int& readOn) const {
    const NameEntry* n = Find(name, sheet);
    if (!n) return false;
    text = n->Formula;
    const int scope = n->Scope ? SheetOfId(n->Scope) : -1;
    // A sheet's name is read on its own sheet, a book's name on the sheet of the formula asking.
    readOn = scope >= 0 ? scope : sheet;
    return true;
}

NameList DefinedNameTable::Defining(const std::string& name, uint64_t scope, const std::string& text,
                                    bool builtIn) const {
    NameList after = List_;
    bool found = false;
    const std::string key = formula::SheetNameKey(name);
    for (auto& n : after)
        if (n.Scope == scope && n.Key == key) {
            // Only the text changes; the entry keeps its place, its first spelling and its flags.
            n.Formula = text;
            found = true;
        }
    // A new built-in name is both hidden and FileOnly, so Find passes over it.
    if (!found) after.push_back({name, scope, text, builtIn, formula::SheetNameKey(name), false, builtIn});
    return after;
}

std::optional<NameList> DefinedNameTable::Removing(const std::string& name, uint64_t scope) const {
    NameList after;
    const std::string key = formula::SheetNameKey(name);
    for (const auto& n : List_)
        if (!(n.Scope == scope && n.Key == key)) after.push_back(n);
    // Equal sizes mean nothing was left out.
    if (after.size() == List_.size()) return std::nullopt;
    return after;
}

std::optional<NameList> DefinedNameTable::FollowShift(const AxisShift& shift) const {
    const formula::SheetNames names = SheetNamesOf(Sheets_);
    NameList after = List_;
    bool changed = false;
    for (NameEntry& n : after) {
        const int scope = n.Scope ? SheetOfId(n.Scope) : -1;
        const bool areas = IsAreasText(n.Formula, scope, names);
        std::string input = FollowedInput(n.Formula, areas);
        // A book's name reads its references on no sheet of its own: those
        // without a sheet follow no sheet's rows.
        if (!FollowShiftInText(input, scope, names, shift)) continue;
        n.Formula = FollowedText(input, areas);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return after;
}

std::optional<NameList> DefinedNameTable::FollowMove(int from, const CellRange& range, int to, int32_t dc,
                                                     int32_t dr) const {
    const formula::SheetNames names = SheetNamesOf(Sheets_);
    NameList after = List_;
    bool changed = false;
    for (NameEntry& n : after) {
        const int scope = n.Scope ? SheetOfId(n.Scope) : -1;
        const bool areas = IsAreasText(n.Formula, scope, names);
        std::string input = FollowedInput(n.Formula, areas);
        // Qualified because the member of the same name hides the free function.
        if (!platform::sheet::FollowMove(input, scope, scope, names, from, range, to, dc, dr)) continue;
        n.Formula = FollowedText(input, areas);
        changed = true;
    }
    if (!changed) return std::nullopt;
    return after;
}

std::optional<NameList> DefinedNameTable::FollowSheet(int target, const std::string* newName) const {
    const formula::SheetNames names = SheetNamesOf(Sheets_);
    // Stays 0 for a rename. As 0 is also the book's scope, the test below checks it first, or a
    // rename would drop every book name.
    const uint64_t gone = newName ? 0 : Sheets_[size_t(target)]->Id;
    NameList after;
    bool changed = false;
    for (NameEntry n : List_) {
        if (gone && n.Scope == gone) {
            // A dropped name counts as a change even when no other text is rewritten.
            changed = true;
            continue;
        }
        const int scope = n.Scope ? SheetOfId(n.Scope) : -1;
        const bool areas = IsAreasText(n.Formula, scope, names);
        std::string input = FollowedInput(n.Formula, areas);
        if (FollowSheetInText(input, scope, names, target, newName)) {
            n.Formula = FollowedText(input, areas);
            changed = true;
        }
        after.push_back(std::move(n));
    }
    if (!changed) return std::nullopt;
    return after;
}

void DefinedNameTable::Load(const DefinedName& name) {
    if (name.Sheet >= int(Sheets_.size()) || name.Name.empty()) return;
    const uint64_t scope = name.Sheet >= 0 ? Sheets_[size_t(name.Sheet)]->Id : 0;
    std::string text = name.Formula;
    // Stored without its "=", which FollowedInput puts back.
    if (!text.empty() && text[0] == '=') text.erase(0, 1);
    const bool fileOnly = name.Name.rfind("_xlnm.", 0) == 0 || !ValidDefinedName(name.Name);
    const bool hidden = name.Hidden || name.MarkedHidden || fileOnly;
    // The key made once, the names of that key alone compared.
    std::string key = formula::SheetNameKey(name.Name);
    std::vector<uint32_t>& same = Index_[key];
    for (const uint32_t i : same) {
        NameEntry& n = List_[i];
        if (n.Scope != scope) continue;
        // A name read twice for one scope keeps one entry, with the later text.
        n.Formula = text;
        n.Hidden = hidden;
        n.MarkedHidden = name.MarkedHidden;
        return;
    }
    // Taken before the entry is added, so the list's size is the position it will have.
    same.push_back(uint32_t(List_.size()));
    List_.push_back({name.Name, scope, text, hidden, std::move(key), name.MarkedHidden, fileOnly});
}

} // namespace platform::sheet
