// Formulas sharing a form: a column of copies read from a file holds one
// form (the first formula's place and text), written out for each cell's
// place when the cell is shown, saved or moved.
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/formula/FormulaParse.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform::sheet {

namespace {

// A form: the first formula's column and row, then its text ("=...").
constexpr size_t kFormPlace = 2 * sizeof(int32_t);

struct FormView {
    int32_t Col = 0, Row = 0;
    std::string_view Input;
};

FormView ReadForm(std::string_view form) {
    FormView f;
    if (form.size() < kFormPlace) return f;
    std::memcpy(&f.Col, form.data(), sizeof f.Col);
    std::memcpy(&f.Row, form.data() + sizeof f.Col, sizeof f.Row);
    f.Input = form.substr(kFormPlace);
    return f;
}

// A form's formula read for its copies, kept a thread for the last few
// forms met (a row of a sheet holds a few columns of them).
const formula::FormulaCopies& CopiesOf(std::string_view input) {
    constexpr size_t kKept = 8;
    thread_local std::pair<std::string, std::unique_ptr<formula::FormulaCopies>> kept[kKept];
    thread_local size_t next = 0;
    for (auto& [text, copies] : kept)
        if (copies && text == input) return *copies;
    auto& slot = kept[next++ % kKept];
    slot.first.assign(input);
    slot.second = std::make_unique<formula::FormulaCopies>(input.substr(1));
    return *slot.second;
}

// Whether two texts are alike but for their digits: a copy down its column
// differs from its first only in the rows its references name.
bool AlikeButDigits(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (;;) {
        while (i < a.size() && digit(a[i])) ++i;
        while (j < b.size() && digit(b[j])) ++j;
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (a[i++] != b[j++]) return false;
    }
}

size_t Occurrences(std::string_view text, std::string_view what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

} // namespace

std::string CellData::InputAt(int32_t col, int32_t row) const {
    if (!SharedForm_) return Input_.Str();
    const FormView f = ReadForm(Input_.View());
    return "=" + CopiesOf(f.Input).At(col - f.Col, row - f.Row);
}

std::string_view CellData::FormulaShape() const {
    return SharedForm_ ? ReadForm(Input_.View()).Input : Input_.View();
}

namespace detail {

formula::StoredText MakeForm(int32_t col, int32_t row, std::string_view input) {
    std::string form(kFormPlace, '\0');
    std::memcpy(form.data(), &col, sizeof col);
    std::memcpy(form.data() + sizeof col, &row, sizeof row);
    form.append(input);
    return formula::StoredText(form);
}

struct FormulaForms::Column {
    std::string Input;  // the first formula met ("=...") and its row
    int32_t Row = 0;
    size_t RefErrors = 0;  // the "#REF!"s it holds
    formula::StoredText Form;  // once a copy of it came
    std::unique_ptr<formula::FormulaCopies> Copies;
};

FormulaForms::FormulaForms() = default;
FormulaForms::~FormulaForms() = default;
void FormulaForms::Clear() { Columns_.clear(); }

void FormulaForms::Put(SheetData& sheet, CellData& cell, int32_t col, int32_t row, std::string_view input) {
    std::unique_ptr<Column>& slot = Columns_[col];
    // A text holding the mark that stands for a reference below is read
    // by its own cell (the engine keys it so): never shared.
    if (slot && row > slot->Row && AlikeButDigits(input, slot->Input) && input.find('\x01') == std::string_view::npos) {
        Column& c = *slot;
        if (!c.Copies) c.Copies = std::make_unique<formula::FormulaCopies>(std::string_view(c.Input).substr(1));
        const std::string copy = c.Copies->At(0, row - c.Row);
        // A copy whose reference left the sheet ("#REF!") reads unlike the
        // first: the engine groups the copies of a form as one formula.
        if (input.size() == copy.size() + 1 && input.substr(1) == copy &&
            Occurrences(copy, "#REF!") == c.RefErrors) {
            if (c.Form.empty()) {
                c.Form = MakeForm(col, c.Row, c.Input);
                CellData* first = sheet.Find(col, c.Row);
                if (first && first->Kind == CellKind::Formula && !first->SharesForm() &&
                    first->OwnInput().View() == c.Input)
                    first->ShareForm(c.Form);
            }
            cell.ShareForm(c.Form);
            return;
        }
    }
    cell.SetInput(input);
    if (!slot) slot = std::make_unique<Column>();
    slot->Input.assign(input);
    slot->Row = row;
    slot->RefErrors = Occurrences(input, "#REF!");
    slot->Form.clear();
    slot->Copies.reset();
}

} // namespace detail

} // namespace platform::sheet
