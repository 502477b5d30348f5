// Formulas following the cells they name when cells move: references
// rewritten across rows and columns put in or taken out, sheets renamed or
// deleted, and cut cells pasted elsewhere.
#include "platform/sheet/WorkbookReferenceMoves.h"

#include "platform/core/CodePage.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <utility>

namespace platform::sheet {

namespace {

// Rewrites the references of a formula ("=...") on `sheet` that name
// cells of the shifted sheet; everything else stays as typed. Answers
// whether its text changed.
bool FollowShift(std::string& input, int sheet, const formula::SheetNames& names, const AxisShift& shift) {
    // A lone "=" has nothing to rewrite, and the substr(1) below needs the first character to be
    // there.
    if (input.size() < 2) return false;
    // A text that reads as no formula names no cells: it stays as typed.
    const formula::Parsed parsed = formula::ParseFormula(std::string_view(input).substr(1), sheet, names);
    // Only this kind of failure stops the rewrite; a formula that fails to parse in another way
    // still has its references followed.
    if (parsed.Failed && parsed.Err == formula::Error::Name) return false;
    struct Edit {
        size_t Begin, End;
        std::string Text;
    };
    // Edits are gathered first and spliced afterwards, because `text` is a view into `input`.
    // Their offsets count from after the "=", and the splicing relies on their coming in text
    // order.
    std::vector<Edit> edits;
    const std::string_view text = std::string_view(input).substr(1);
    formula::ForEachRefToken(text, [&](const formula::RefToken& t) {
        // A reference without a sheet means the formula's own sheet. A name no sheet has gives a
        // negative index, which matches no shifted sheet, so that reference stays as typed.
        const int target = t.HasSheet ? formula::FindSheet(names, t.SheetName) : sheet;
        if (target != shift.Sheet) return;
        formula::RefToken moved = t;
        bool gone = false;
        const bool cell = t.S == formula::RefToken::Shape::Cell;
        // Whole columns do not move with rows, nor whole rows with columns.
        if ((shift.Rows && t.S == formula::RefToken::Shape::Columns) ||
            (!shift.Rows && t.S == formula::RefToken::Shape::Rows))
            return;
        // These alias the coordinates of `moved` along the shifted axis, so writing e1 and e2
        // changes the token that is turned into text below; the other axis stays.
        int32_t& e1 = shift.Rows ? moved.Row1 : moved.Col1;
        int32_t& e2 = shift.Rows ? moved.Row2 : moved.Col2;
        if (cell) {
            // With two rows deleted at First = 4, A5 and A6 (rows 4 and 5 counted from 0) are gone
            // and A7 becomes A5. After an insert, a cell pushed beyond the last row is gone too.
            gone = !shift.Map(e1) || e1 > shift.Last();
            e2 = e1;
        } else {
            // MapSpan expects its ends in order, whichever way the range was typed. With rows 4
            // and 5 deleted, A3:A10 becomes A3:A8, and A3:A6 shrinks to A3:A4.
            int32_t lo = std::min(e1, e2), hi = std::max(e1, e2);
            // Inserted rows push a range's far end no further than the
            // sheet's last row, and its near end past it only when they
            // push all of it off.
            gone = !shift.MapSpan(lo, hi) || lo > shift.Last();
            hi = std::min(hi, shift.Last());
            // The ends go back in the order they were typed: with two rows inserted at First = 4,
            // A9:A3 becomes A11:A3.
            if (e1 <= e2)
                e1 = lo, e2 = hi;
            else
                e1 = hi, e2 = lo;
        }
        if (gone) {
            // From Begin, so that a sheet name before the coordinates goes as well; a moved
            // reference is replaced from CoordsAt and keeps its sheet name as typed.
            edits.push_back({t.Begin, t.End, "#REF!"});
            return;
        }
        if (moved.Row1 == t.Row1 && moved.Row2 == t.Row2 && moved.Col1 == t.Col1 && moved.Col2 == t.Col2) return;
        edits.push_back({t.CoordsAt, t.End, formula::RefCoordsText(moved)});
    });
    if (edits.empty()) return false;
    std::string out = "=";
    size_t at = 0;
    for (const auto& e : edits) {
        out.append(text.substr(at, e.Begin - at));
        out += e.Text;
        at = e.End;
    }
    out.append(text.substr(at));
    // Assigned last: until here `text` still points into `input`.
    input = std::move(out);
    return true;
}

// Rewrites the references of a formula ("=...") on `sheet` that name
// sheet `target` (by the names before the change): to `newName`, or
// to "#REF!" when it is null (the sheet deleted). Whether it changed.
bool FollowSheet(std::string& input, int sheet, const formula::SheetNames& names, int target,
                 const std::string* newName) {
    if (input.size() < 2) return false;
    const formula::Parsed parsed = formula::ParseFormula(std::string_view(input).substr(1), sheet, names);
    if (parsed.Failed && parsed.Err == formula::Error::Name) return false;
    const std::string_view text = std::string_view(input).substr(1);
    std::string out = "=";
    size_t at = 0;
    bool changed = false;
    // Only what is written with a sheet name can change. Renaming Costs to Q1 Plan turns
    // "=Costs!B2+1" into "='Q1 Plan'!B2+1"; deleting it gives "=#REF!+1".
    const auto follow = [&](const formula::RefToken& t) {
        if (!t.HasSheet || formula::FindSheet(names, t.SheetName) != target) return;
        out.append(text.substr(at, t.Begin - at));
        out += newName ? SheetNameInFormula(*newName) + "!" + std::string(text.substr(t.CoordsAt, t.End - t.CoordsAt))
                       : std::string("#REF!");
        at = t.End;
        changed = true;
    };
    // References and a sheet's own names alike ("Costs!Rate").
    formula::ForEachRefToken(text, follow, follow);
    if (!changed) return false;
    out.append(text.substr(at));
    input = std::move(out);
    return true;
}

} // namespace

std::string KeptFormulaText(std::string_view xml) {
    std::string out;
    for (size_t i = 0; i < xml.size(); ++i) {
        // An "&" with no ";" within nine characters is kept as a plain character. Nine is just
        // enough for the longest hexadecimal form without leading zeros, "&#x10FFFF;".
        const size_t semi = xml[i] == '&' ? xml.find(';', i) : std::string_view::npos;
        if (semi == std::string_view::npos || semi - i > 9) {
            out += xml[i];
            continue;
        }
        const std::string_view e = xml.substr(i + 1, semi - i - 1);
        uint32_t code = e == "amp" ? '&' : e == "lt" ? '<' : e == "gt" ? '>' : e == "quot" ? '"' : e == "apos" ? '\'' : 0;
        if (!code && e.size() > 1 && e[0] == '#')
            code = uint32_t(std::strtoul(std::string(e.substr(e[1] == 'x' ? 2 : 1)).c_str(), nullptr, e[1] == 'x' ? 16 : 10));
        // An unknown entity, a zero, a surrogate or a code past Unicode's end keeps its "&", and
        // the characters after it are then copied as they stand.
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            out += xml[i];
            continue;
        }
        platform::AppendUtf8(out, char32_t(code));
        // The loop's own step then passes the ";". Decoded text is not read again, so "&amp;lt;"
        // gives "&lt;" and not "<".
        i = semi;
    }
    // Converted once at the end, because `out` holds both the source's UTF-8 bytes and the decoded
    // characters as UTF-8.
    return platform::Utf8ToCp1252(out);
}

std::string KeptFormulaXml(std::string_view text) {
    std::string out;
    // Escaping byte by byte works after the conversion to UTF-8, as no byte of a multi-byte
    // character equals one of these ASCII marks.
    for (char c : platform::Cp1252ToUtf8(text)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

bool FollowShiftInRules(SheetConditions& rules, int sheet, const formula::SheetNames& names, const AxisShift& shift) {
    return FollowConditionFormulas(rules, [&](std::string& input) { return FollowShift(input, sheet, names, shift); });
}

bool FollowSheetInRules(SheetConditions& rules, int sheet, const formula::SheetNames& names, int target,
                        const std::string* newName) {
    return FollowConditionFormulas(rules, [&](std::string& input) { return FollowSheet(input, sheet, names, target, newName); });
}

bool FollowShiftInValidations(SheetValidations& validations, int sheet, const formula::SheetNames& names,
                              const AxisShift& shift) {
    return FollowValidationFormulas(validations, [&](std::string& input) { return FollowShift(input, sheet, names, shift); });
}

bool FollowShiftInText(std::string& input, int sheet, const formula::SheetNames& names, const AxisShift& shift) {
    return FollowShift(input, sheet, names, shift);
}

bool FollowSheetInText(std::string& input, int sheet, const formula::SheetNames& names, int target,
                       const std::string* newName) {
    return FollowSheet(input, sheet, names, target, newName);
}

// Conditional formats and validations of the other sheets are left to
// Workbook::Impl::FollowRulesElsewhere; here only their cells are followed.
FormulaRewrites FollowReferences(const std::vector<std::shared_ptr<SheetData>>& sheets, const AxisShift& shift,
                                 SheetData& now) {
    FormulaRewrites elsewhere;
    formula::SheetNames names;
    for (const auto& sh : sheets) names.push_back(sh->Name);
    for (auto& [r, cells] : now.Rows)
        for (auto& c : cells)
            if (c.second.Kind == CellKind::Formula) {
                // The sheet's forms were written out before its cells moved.
                std::string input = c.second.OwnInput();
                if (FollowShift(input, shift.Sheet, names, shift)) c.second.SetInput(input);
            }
    // The sheet's conditional formats' formulas too (their ranges moved
    // with the cells already).
    FollowShiftInRules(now.Conditions, shift.Sheet, names, shift);
    FollowShiftInValidations(now.Validations, shift.Sheet, names, shift);
    for (size_t i = 0; i < sheets.size(); ++i) {
        if (int(i) == shift.Sheet) continue;
        for (const auto& [r, cells] : sheets[i]->Rows)
            for (const auto& c : cells) {
                if (c.second.Kind != CellKind::Formula) continue;
                // Cells of other sheets may still share a form, so the text is asked for at the
                // cell's own place.
                std::string input = c.second.InputAt(c.first, r);
                if (!FollowShift(input, int(i), names, shift)) continue;
                // The change is made on a copy of the cell; the other sheet itself stays untouched
                // until the caller writes the rewrites.
                CellData d = c.second;
                d.SetInput(input);
                elsewhere.emplace_back(int(i), c.first, r, std::move(d));
            }
    }
    return elsewhere;
}

std::string SheetNameInFormula(const std::string& name) {
    // "1st" is quoted for its leading digit and "Q1" because it reads as a cell, while "Costs2"
    // stays bare with its five letters. An empty name comes out as two quotes.
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        plain = plain && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                          static_cast<unsigned char>(c) >= 0x80);
    size_t letters = 0;
    while (letters < name.size() && ((name[letters] >= 'A' && name[letters] <= 'Z') || (name[letters] >= 'a' && name[letters] <= 'z')))
        ++letters;
    // A cell's column has at most three letters ("Sheet1" is no cell).
    const bool looksLikeCell = letters > 0 && letters <= 3 && letters < name.size() &&
                               name.find_first_not_of("0123456789", letters) == std::string::npos;
    if (plain && !looksLikeCell) return name;
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// `to` and `after` are indexes into `names`, as `before` and `from` are. Unlike the shift and
// rename rewrites, this one goes straight to the references without parsing the formula first.
bool FollowMove(std::string& input, int before, int after, const formula::SheetNames& names, int from,
                const CellRange& range, int to, int32_t dc, int32_t dr) {
    if (input.size() < 2) return false;
    const std::string_view text = std::string_view(input).substr(1);
    std::string out = "=";
    size_t at = 0;
    bool changed = false;
    formula::ForEachRefToken(text, [&](const formula::RefToken& t) {
        const int refSheet = t.HasSheet ? formula::FindSheet(names, t.SheetName) : before;
        if (refSheet < 0) return;
        // Both corners must lie in the cut range: when A1:B2 is cut, a reference to A1:A3 keeps
        // naming the same cells.
        const bool inside = refSheet == from && range.Contains(std::min(t.Col1, t.Col2), std::min(t.Row1, t.Row2)) &&
                            range.Contains(std::max(t.Col1, t.Col2), std::max(t.Row1, t.Row2));
        const int now = inside ? to : refSheet;
        formula::RefToken m = t;
        if (inside) m.Col1 += dc, m.Col2 += dc, m.Row1 += dr, m.Row2 += dr;
        std::string coords = inside ? formula::RefCoordsText(m) : std::string(text.substr(t.CoordsAt, t.End - t.CoordsAt));
        std::string written;
        size_t from_ = t.CoordsAt;
        // A typed sheet name that is still right stays as typed, and a bare reference stays bare
        // if its cells are on the formula's new sheet. Otherwise the sheet is written out: "=B1"
        // moved from Plan to Costs without B1 becomes "=Plan!B1".
        if (t.HasSheet && now == refSheet) {
            written = coords;
        } else if (!t.HasSheet && now == after) {
            written = coords;
        } else {
            written = SheetNameInFormula(names[size_t(now)]) + "!" + coords;
            from_ = t.Begin;
        }
        // Skipped without moving `at`, so the unchanged text is copied along with the next piece.
        if (from_ == t.CoordsAt && written == text.substr(t.CoordsAt, t.End - t.CoordsAt)) return;
        out.append(text.substr(at, from_ - at));
        out += written;
        at = t.End;
        changed = true;
    });
    if (!changed) return false;
    out.append(text.substr(at));
    input = std::move(out);
    return true;
}

// Must run while the list still holds the old name and the sheet to be deleted, since references
// are matched by the names collected here.
void FollowSheetChange(std::vector<std::shared_ptr<SheetData>>& sheets, int target, const std::string* newName) {
    formula::SheetNames names;
    for (const auto& sh : sheets) names.push_back(sh->Name);
    for (size_t i = 0; i < sheets.size(); ++i) {
        // A deleted sheet's own formulas go with it; on a rename they are followed like the
        // others.
        if (!newName && int(i) == target) continue;
        std::shared_ptr<SheetData> copy;
        for (const auto& [r, cells] : sheets[i]->Rows)
            for (size_t k = 0; k < cells.size(); ++k) {
                const CellData& d = cells[k].second;
                if (d.Kind != CellKind::Formula) continue;
                std::string input = d.InputAt(cells[k].first, r);
                if (!FollowSheet(input, int(i), names, target, newName)) continue;
                // Copied at the first change only, so a sheet with nothing to follow keeps its
                // pointer.
                if (!copy) copy = std::make_shared<SheetData>(*sheets[i]);
                // The copy has the same rows and cell order as the sheet being walked, so `r` and
                // `k` find the same cell in it.
                copy->Rows.at(r)[k].second.SetInput(input);
            }
        SheetConditions rules = sheets[i]->Conditions;
        if (FollowSheetInRules(rules, int(i), names, target, newName)) {
            if (!copy) copy = std::make_shared<SheetData>(*sheets[i]);
            copy->Conditions = std::move(rules);
        }
        SheetValidations validations = sheets[i]->Validations;
        if (FollowValidationFormulas(validations, [&](std::string& input) {
                return FollowSheet(input, int(i), names, target, newName);
            })) {
            if (!copy) copy = std::make_shared<SheetData>(*sheets[i]);
            copy->Validations = std::move(validations);
        }
        // Swapped in last, because the loops above still read the old sheet through sheets[i].
        if (copy) sheets[i] = std::move(copy);
    }
}

} // namespace platform::sheet
