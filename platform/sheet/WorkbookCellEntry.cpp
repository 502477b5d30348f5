// What a user types into a cell, as a spreadsheet takes it: the value it
// becomes, the number format it brings (or the cell's own keeps), and the
// text the cell's editor starts with, which entered again gives the same.
#include "platform/sheet/WorkbookImpl.h"
#include "platform/sheet/formats/TypedEntries.h"
#include "platform/sheet/WorkbookFormats.h"
#include "platform/sheet/formula/FormulaFaults.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <strings.h>
#include <utility>

namespace platform::sheet {

using formats::EntryFormat;
using formats::EntryKind;
using formats::ReadTypedEntry;
using formats::ThisYear;
using formats::TypedEntry;


namespace {

// The formula with the brackets it leaves open closed at its end; as it is
// when none is open, or when it ends inside a text or a quoted sheet name.
std::string WithBracketsClosed(const std::string& formula, size_t& added) {
    int64_t open = 0;
    bool inText = false, inName = false;
    for (char c : formula) {
        if (inText) {
            inText = c != '"';
        } else if (inName) {
            inName = c != '\'';
        } else if (c == '"') {
            inText = true;
        } else if (c == '\'') {
            inName = true;
        } else if (c == '(') {
            ++open;
        } else if (c == ')') {
            --open;
        }
    }
    added = inText || inName || open <= 0 ? 0 : size_t(open);
    return formula + std::string(added, ')');
}

// What a number format code shows, as far as typed entries care.
enum class FormatType { General, Number, Percent, Currency, Scientific, Fraction, Date, Time, DateTime, Text };

FormatType TypeOfFormat(const std::string& code) {
    if (code.empty() || (code.size() == 7 && strncasecmp(code.c_str(), "General", 7) == 0)) return FormatType::General;
    bool date = false, time = false, percent = false, currency = false, scientific = false, at = false,
         fraction = false;
    // Outside tags ("[$-1409]", "[Red]") and quotes: "General" is general.
    std::string bare;
    // The first section decides; quoted and escaped texts show as they are.
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = char(std::tolower(static_cast<unsigned char>(code[i])));
        if (c == ';') break;
        if (c == '"') {
            const size_t e = code.find('"', i + 1);
            if (e == std::string::npos) break;
            i = e;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (c == '[') {
            const size_t e = code.find(']', i);
            if (e == std::string::npos) break;
            const char first = char(std::tolower(static_cast<unsigned char>(i + 1 < e ? code[i + 1] : ' ')));
            if (first == 'h' || first == 'm' || first == 's') time = true;
            // "[$$-1409]" names a currency, "[$-1409]" only a locale.
            if (first == '$' && i + 2 < e && code[i + 2] != '-') currency = true;
            i = e;
        } else if (c == 'y' || c == 'd') {
            date = true;
        } else if (c == 'h' || c == 's') {
            time = true;
        } else if (c == '%') {
            percent = true;
        } else if (c == '$') {
            currency = true;
        } else if (c == 'e' && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-')) {
            scientific = true;
        } else if (c == '@') {
            at = true;
        } else if (c == '/') {
            fraction = true;
        }
        if (c != '[' && c != '"') bare += c;
    }
    if (bare == "general") return FormatType::General;
    if (date && time) return FormatType::DateTime;
    if (date) return FormatType::Date;
    if (time) return FormatType::Time;
    if (percent) return FormatType::Percent;
    if (scientific) return FormatType::Scientific;
    if (fraction) return FormatType::Fraction;
    if (currency) return FormatType::Currency;
    if (at) return FormatType::Text;
    return FormatType::Number;
}

FormatType TypeOfEntry(EntryKind k) {
    using K = EntryKind;
    switch (k) {
    case K::Percent: return FormatType::Percent;
    case K::Currency: return FormatType::Currency;
    case K::Scientific: return FormatType::Scientific;
    case K::Fraction: return FormatType::Fraction;
    case K::Date:
    case K::IsoDate: return FormatType::Date;
    case K::Time:
    case K::FineTime:
    case K::MinuteTime:
    case K::Duration: return FormatType::Time;
    case K::DateTime:
    case K::IsoDateTime:
    case K::IsoDateTTime: return FormatType::DateTime;
    default: return FormatType::Number;
    }
}

// The format a cell has after an entry, as Calc decides it: a format that
// suits the entry stays (a date typed into a date cell keeps its look, a
// number into an amount cell); otherwise only the general format and the
// plain date and time ones typed entries give are replaced, and a format
// the user chose stays.
std::string FormatAfterEntry(const std::string& current, EntryKind kind) {
    const FormatType was = TypeOfFormat(current), now = TypeOfEntry(kind);
    const FormatType plainWas = was == FormatType::General ? FormatType::Number : was;
    const bool suits = plainWas == now ||
                       (now == FormatType::Number &&
                        (was == FormatType::Percent || was == FormatType::Currency || was == FormatType::Scientific ||
                         was == FormatType::Fraction)) ||
                       ((now == FormatType::Date || now == FormatType::Time) && was == FormatType::DateTime) ||
                       (now == FormatType::DateTime && (was == FormatType::Date || was == FormatType::Time));
    if (suits) return current;
    const bool replaceable = was == FormatType::General ||
                             strcasecmp(current.c_str(), EntryFormat(EntryKind::Date).c_str()) == 0 ||
                             strcasecmp(current.c_str(), EntryFormat(EntryKind::Time).c_str()) == 0;
    return replaceable ? EntryFormat(kind) : current;
}

} // namespace

void Workbook::SetEntryNotice(std::function<void(const std::string&)> notice) { P->EntryNotice = std::move(notice); }

std::string Workbook::EntryFault(int sheet, int32_t col, int32_t row, const std::string& text) const {
    if (text.size() < 2 || text[0] != '=') return {};
    const CellData* cur = P->CS(sheet) ? P->CS(sheet)->Find(col, row) : nullptr;
    if (TypeOfFormat(P->Styles[cur ? cur->Style : 0].NumberFormat) == FormatType::Text) return {};
    size_t added = 0;
    const std::string entered = WithBracketsClosed(text, added);
    const formula::FormulaFault fault = formula::FindFormulaFault(std::string_view(entered).substr(1));
    if (fault.Kind == formula::FormulaFaultKind::None) return {};
    return fault.Why + "\n\n" + entered;
}

void Workbook::EnterCellText(int sheet, int32_t col, int32_t row, const std::string& text) {
    if (!OnSheet(col, row)) return;
    UpdateScope u(*P);
    if (!P->ReleaseArrays(sheet, {col, row, col, row})) return;
    const CellData* cur = P->S(sheet).Find(col, row);
    CellData d;
    d.Style = cur ? cur->Style : 0;
    const CellStyle style = P->Styles[d.Style];
    const bool textFormat = TypeOfFormat(style.NumberFormat) == FormatType::Text;
    TypedEntry e;
    bool truth = false;
    if (!text.empty() && text[0] == '\'') {
        // An apostrophe keeps what follows a text.
        d.Kind = text.size() > 1 ? CellKind::Text : CellKind::Empty;
        d.SetInput(text.substr(1));
    } else if (text.empty() || (text.size() > 1 && text[0] == '=' && !textFormat)) {
        size_t added = 0;
        P->PutCellText(sheet, col, row, text.empty() ? text : WithBracketsClosed(text, added));
        if (added > 0 && P->EntryNotice)
            P->EntryNotice(std::string(added == 1 ? "Closing bracket added: " : "Closing brackets added: ") +
                           GetCellInput(sheet, col, row));
        return;
    } else if (!textFormat && ReadTypedEntry(text, ThisYear(), e)) {
        d.Kind = CellKind::Number;
        d.SetValue(e.Value);
        const std::string format = FormatAfterEntry(style.NumberFormat, e.Kind);
        if (format != style.NumberFormat) {
            CellStyle changed = style;
            changed.NumberFormat = format;
            d.Style = P->StyleId(changed);
        }
    } else if (!textFormat && ParseTruthText(text, truth)) {
        // The cell's format stays: a truth value shows as its word.
        d.Kind = CellKind::Boolean;
        d.SetValue(truth ? 1 : 0);
    } else {
        d.Kind = CellKind::Text;
        d.SetInput(text);
    }
    P->WriteCell(sheet, col, row, d, true);
}

std::string Workbook::GetCellEditText(int sheet, int32_t col, int32_t row) const {
    const SheetData* s = P->CS(sheet);
    const CellData* c = s ? s->Find(col, row) : nullptr;
    if (!c) return {};
    TypedEntry e;
    if (c->Kind == CellKind::Text) {
        // A text that would be read as a number, a truth value or a formula,
        // behind an apostrophe.
        const std::string input = c->OwnInput();
        bool truth = false;
        const bool reads = ReadTypedEntry(input, ThisYear(), e) || ParseTruthText(input, truth) ||
                           (!input.empty() && (input[0] == '\'' || input[0] == '='));
        return reads ? "'" + input : input;
    }
    if (c->Kind == CellKind::Boolean) return TruthText(c->Value() != 0);
    if (c->Kind != CellKind::Number) return c->InputAt(col, row);
    const double v = c->Value();
    const std::string& format = P->Styles[c->Style].NumberFormat;
    const bool iso = strncasecmp(format.c_str(), "YYYY-MM-DD", 10) == 0;
    const bool whole = v == std::floor(v);
    std::string edit;
    const FormatType type = TypeOfFormat(format);
    switch (type) {
    case FormatType::Date:
    case FormatType::DateTime:
        // Four digits of the year; a date format's time only where there is one.
        edit = FormatNumber(v, type == FormatType::Date && whole ? (iso ? "YYYY-MM-DD" : "DD/MM/YYYY")
                                                                 : (iso ? "YYYY-MM-DD HH:MM:SS" : "DD/MM/YYYY HH:MM:SS"));
        break;
    case FormatType::Time: {
        const bool fine = std::fabs(v * 86400 - std::round(v * 86400)) > 1e-6;
        edit = FormatNumber(v, v >= 0 && v < 1 && !fine ? "HH:MM:SS" : fine ? "[HH]:MM:SS.00" : "[HH]:MM:SS");
        break;
    }
    case FormatType::Percent: edit = NumberText(v * 100) + "%"; break;
    default: return NumberText(v);
    }
    // Only a text that reads back as the same number; else the number itself.
    if (!ReadTypedEntry(edit, ThisYear(), e) || std::fabs(e.Value - v) > 1e-9 * std::max(1.0, std::fabs(v)))
        return NumberText(v);
    return edit;
}

} // namespace platform::sheet
