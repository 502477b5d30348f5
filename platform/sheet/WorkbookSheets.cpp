// The book's sheets and their names: sheets added, deleted and renamed as
// a spreadsheet allows (formulas naming a sheet follow it, or show "#REF!"
// where it is deleted), the free "SheetN" names, and the active sheet.
#include "platform/sheet/WorkbookImpl.h"
#include "platform/sheet/formula/FormulaParse.h"

#include "platform/core/Letters.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace platform::sheet {

namespace {

bool SameSheetName(const std::string& a, const std::string& b) {
    return formula::SheetNameKey(a) == formula::SheetNameKey(b);
}

// A spreadsheet's limit on a sheet's name.
constexpr size_t kSheetNameLetters = 31;

} // namespace

// The lowest free number wins: beside Sheet1 and Sheet3 the answer is Sheet2.
std::string Workbook::Impl::FreeName() const {
    for (int n = 1;; ++n) {
        std::string name = "Sheet" + std::to_string(n);
        if (!NameTaken(name, -1)) return name;
    }
}

// `except` is the index of a sheet left out of the search; -1 matches no index, so the whole book
// is compared.
bool Workbook::Impl::NameTaken(const std::string& name, int except) const {
    for (size_t i = 0; i < Sheets.size(); ++i)
        if (int(i) != except && SameSheetName(Sheets[i]->Name, name))
            return true;
    return false;
}

int Workbook::SheetCount() const { return int(P->Sheets.size()); }

std::string Workbook::SheetName(int sheet) const {
    const SheetData* s = P->CS(sheet);
    return s ? s->Name : std::string();
}

int Workbook::AddSheet(const std::string& name) {
    UpdateScope u(*P);
    // A name that is empty or already in use is replaced by a free one, not refused.
    std::string n = name.empty() || P->NameTaken(name, -1) ? P->FreeName() : name;
    P->BookChange([&] {
        P->Sheets.push_back(std::make_shared<SheetData>());
        P->Sheets.back()->Name = n;
    });
    P->Note({WorkbookChange::SheetsChanged, int(P->Sheets.size()) - 1, {}});
    return int(P->Sheets.size()) - 1;
}

bool Workbook::DeleteSheet(int sheet) {
    // The last sheet cannot be deleted, so Active still has a sheet to point at.
    if (P->Sheets.size() <= 1 || !P->CS(sheet)) return false;
    UpdateScope u(*P);
    int oldActive = P->Active;
    P->BookChange([&] {
        // Names and formulas follow while the sheet is still in the list; after the erase, the
        // same index would mean the next sheet or none.
        if (auto names = P->Names.FollowSheet(sheet, nullptr)) P->SetNames(std::move(*names));
        FollowSheetChange(P->Sheets, sheet, nullptr);
        P->Sheets.erase(P->Sheets.begin() + sheet);
        // Active stays with its sheet when one before it goes, and steps back when it falls off
        // the end: with three sheets and the last active, deleting index 2 leaves two and Active
        // becomes 1.
        if (P->Active > sheet || P->Active >= int(P->Sheets.size())) P->Active = std::max(0, P->Active - 1);
    });
    P->Note({WorkbookChange::SheetsChanged, sheet, {}});
    // Deleting the active sheet can leave the index as it was while another sheet now stands
    // there, so comparing indexes alone would miss the switch.
    if (oldActive == sheet || P->Active != oldActive) P->Note({WorkbookChange::SheetSwitched, P->Active, {}});
    return true;
}

// Gives the first reason found, or an empty string when the name will do.
std::string Workbook::SheetNameRefusal(int sheet, const std::string& name) const {
    if (!P->CS(sheet)) return "There is no such sheet.";
    if (name.empty()) return "A sheet's name cannot be empty.";
    for (char c : name)
        if (std::strchr("[]:*?/\\", c) && c)
            return std::string("A sheet's name cannot hold the sign ") + c + ": none of [ ] : * ? / \\ may be in it.";
    if (const size_t letters = platform::LetterCount(name); letters > kSheetNameLetters)
        return "A sheet's name has at most " + std::to_string(kSheetNameLetters) + " letters; this one has " +
               std::to_string(letters) + ".";
    // The sheet itself is left out, so a rename that only changes capitals is accepted.
    for (size_t i = 0; i < P->Sheets.size(); ++i)
        if (int(i) != sheet && SameSheetName(P->Sheets[i]->Name, name))
            return "Another sheet is already called \"" + P->Sheets[i]->Name +
                   "\" (names differing only in capitals are the same name).";
    return {};
}

bool Workbook::RenameSheet(int sheet, const std::string& name, std::string* reason) {
    if (reason) reason->clear();
    if (std::string why = SheetNameRefusal(sheet, name); !why.empty()) {
        if (reason) *reason = std::move(why);
        return false;
    }
    if (P->Sheets[size_t(sheet)]->Name == name) return true;
    UpdateScope u(*P);
    P->BookChange([&] {
        if (auto names = P->Names.FollowSheet(sheet, &name)) P->SetNames(std::move(*names));
        FollowSheetChange(P->Sheets, sheet, &name);
        // The sheet is replaced by a renamed copy because the list BookChange saved shares this
        // pointer; setting Name in place would also change the name that undo brings back.
        auto copy = std::make_shared<SheetData>(*P->Sheets[size_t(sheet)]);
        copy->Name = name;
        P->Sheets[size_t(sheet)] = copy;
    });
    P->Note({WorkbookChange::SheetsChanged, sheet, {}});
    return true;
}

int Workbook::ActiveSheet() const { return P->Active; }

// Switching adds nothing to the history. Inside an open update the notice waits for the closing
// End; otherwise it is flushed at once.
void Workbook::SetActiveSheet(int sheet) {
    if (!P->CS(sheet) || sheet == P->Active) return;
    P->Active = sheet;
    if (P->Loading) return;
    P->Note({WorkbookChange::SheetSwitched, sheet, {}});
    if (!P->History.Updating()) P->Flush();
}

} // namespace platform::sheet
