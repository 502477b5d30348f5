// What a value is: TYPE, ERROR.TYPE, N, T, ISEVEN, ISODD, ISREF and
// ISFORMULA; what a cell and the program are (CELL, INFO); and the choosing
// functions IFS and SWITCH.
#include "platform/sheet/formula/FormulaFunctionFamilies.h"
#include "platform/sheet/formula/FormulaFunctionsCommon.h"

#include "platform/core/Letters.h"

#include <sys/utsname.h>

#include <cctype>
#include <cmath>
#include <string>
#include <iterator>
#include <vector>

namespace platform::sheet::formula::fn {

namespace finfo {

// ISEVEN and ISODD: the number cut toward zero; a truth value is no number
// here.
Value Parity(const Value& v, bool odd) {
    if (v.IsBoolean()) return Value::Fail(Error::Value);
    double x = 0;
    Error e{};
    if (!ToNumber(v, x, e)) return Value::Fail(e);
    const double whole = std::trunc(x);
    const bool isOdd = std::fmod(std::fabs(whole), 2) == 1;
    return Value::Boolean(isOdd == odd);
}

// Whether two values of SWITCH match: of one kind, texts in either case.
bool SameValue(const Value& a, const Value& b) {
    if (a.IsBlank() || b.IsBlank()) {
        // An empty cell matches the empty text, not 0.
        const Value& other = a.IsBlank() ? b : a;
        return other.IsBlank() || (other.IsText() && other.Text.empty());
    }
    if (a.K != b.K) return false;
    return CompareSameKind(a, b) == 0;
}

} // namespace finfo

// TYPE: 1 a number (or nothing), 2 a text, 4 a truth value, 16 an error,
// 64 an array or a range of more than one cell.
Value FnType(Context& cx, Args& args) {
    const Value a = args.Get(0);
    if (a.IsArray() || (a.IsRef() && !a.R.IsCell())) return Value::Number(64);
    const Value v = ToScalar(cx, a);
    switch (v.K) {
    case Value::Kind::Text: return Value::Number(2);
    case Value::Kind::Boolean: return Value::Number(4);
    case Value::Kind::Error: return Value::Number(16);
    default: return Value::Number(1);
    }
}

namespace finfo {

// ERROR.TYPE: the error's number; "#N/A" for a value that is none (or a
// loop's error, which the list of numbers lacks).
Value ErrorType(Context&, const Argv& a) {
    const Value& v = a.Val(0);
    if (!v.IsError()) return Value::Fail(Error::NA);
    switch (v.Err) {
    case Error::Null: return Value::Number(1);
    case Error::Div0: return Value::Number(2);
    case Error::Value: return Value::Number(3);
    case Error::Ref: return Value::Number(4);
    case Error::Name: return Value::Number(5);
    case Error::Num: return Value::Number(6);
    case Error::NA: return Value::Number(7);
    case Error::Calc: return Value::Number(14);
    case Error::Circular: break;  // a loop's error has no number in the list
    }
    return Value::Fail(Error::NA);
}

// N: a number as it is, TRUE 1, anything else 0; errors pass.
Value NumberOf(Context&, const Argv& a) {
    const Value& v = a.Val(0);
    if (v.IsError()) return v;
    if (v.IsNumber() || v.IsBoolean()) return Value::Number(v.Num);
    return Value::Number(0);
}

// T: a text as it is, anything else the empty text; errors pass.
Value TextOf(Context&, const Argv& a) {
    const Value& v = a.Val(0);
    if (v.IsError() || v.IsText()) return v;
    return Value::Str("");
}

} // namespace finfo

// ISFORMULA: whether the reference's top left cell holds a formula; an
// error passes, any other value is "#VALUE!".
Value FnIsFormula(Context& cx, Args& args) {
    const Value v = args.Get(0);
    if (!v.IsRef()) return v.IsError() ? v : Value::Fail(Error::Value);
    std::string text;
    return Value::Boolean(cx.CellFormula(v.R.Sheet, v.R.Left, v.R.Top, text));
}

// ISREF: whether the argument is a reference (an error is none).
Value FnIsRef(Context&, Args& args) { return Value::Boolean(args.Get(0).IsRef()); }

// IFS: the value beside the first condition that holds; only it is
// evaluated. None holding is "#N/A"; a condition without its value is
// refused ("#VALUE!").
Value FnIfs(Context& cx, Args& args) {
    if (args.Count() % 2) return Value::Fail(Error::Value);
    for (size_t i = 0; i + 1 < args.Count(); i += 2) {
        bool holds = false;
        Value failed;
        if (!BooleanArg(cx, args, i, false, holds, failed)) return failed;
        if (holds) return args.IsEmpty(i + 1) ? Value::Number(0) : args.Get(i + 1);
    }
    return Value::Fail(Error::NA);
}

// SWITCH: the result beside the first value equal to the first argument,
// else the default (a last argument without a pair), else "#N/A". Values
// are evaluated until one matches (an error among them is passed over);
// only the chosen result is.
Value FnSwitch(Context& cx, Args& args) {
    const Value x = ScalarArg(cx, args, 0);
    if (x.IsError()) return x;
    const size_t n = args.Count();
    for (size_t i = 1; i + 1 < n; i += 2) {
        const Value v = ScalarArg(cx, args, i);
        if (v.IsError()) continue;  // an error matches nothing
        if (finfo::SameValue(x, v)) return args.IsEmpty(i + 1) ? Value::Number(0) : args.Get(i + 1);
    }
    if (n % 2 == 0) return args.IsEmpty(n - 1) ? Value::Number(0) : args.Get(n - 1);
    return Value::Fail(Error::NA);
}

// ---- CELL and INFO -----------------------------------------------------------

namespace finfo {

std::string Lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A section of a number format code: its letters with quoted texts and
// escaped letters left out, and its bracketed parts (colours, currencies,
// elapsed times) apart.
struct FormatSection {
    std::string Plain, Brackets;
};

// The sections of a code, split at ";" outside quotes, brackets and escapes.
std::vector<FormatSection> FormatSections(const std::string& code) {
    std::vector<FormatSection> out(1);
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            const size_t end = code.find('"', i + 1);
            i = end == std::string::npos ? code.size() : end;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;  // an escaped letter, or the one whose width (or fill) is meant
        } else if (c == '[') {
            const size_t end = code.find(']', i + 1);
            out.back().Brackets += code.substr(i, end == std::string::npos ? std::string::npos : end - i + 1);
            i = end == std::string::npos ? code.size() : end;
        } else if (c == ';') {
            out.emplace_back();
        } else {
            out.back().Plain += c;
        }
    }
    return out;
}

// CELL("format"): the format's class as a spreadsheet names it: "G"
// general (fractions and texts too), "F2" fixed, ",2" grouped, "C2"
// currency, "P2" per cent, "S2" scientific, with their decimals; "D1".."D9"
// the date and time forms Excel lists (day-month-year, day-month,
// month-year, numeric dates, numeric day and month; times with seconds
// and AM/PM, without seconds, then the same in 24 hours). "-" follows when
// negatives show in a colour, "()" when positives stand in parentheses.
std::string FormatClass(const std::string& code, bool& coloured, bool& parens) {
    const std::vector<FormatSection> sections = FormatSections(code);
    const std::string first = Lowered(sections[0].Plain);
    const std::string brackets = Lowered(sections[0].Brackets);
    coloured = false;
    if (sections.size() > 1) {
        const std::string negative = Lowered(sections[1].Brackets);
        for (const char* colour : {"[black", "[blue", "[cyan", "[green", "[magenta", "[red", "[white", "[yellow", "[color"})
            coloured = coloured || negative.find(colour) != std::string::npos;
    }
    parens = first.find('(') != std::string::npos;
    const std::string tail = std::string(coloured ? "-" : "") + (parens ? "()" : "");
    const bool elapsed = brackets.find("[h") != std::string::npos || brackets.find("[m") != std::string::npos ||
                         brackets.find("[s") != std::string::npos;
    const bool hours = first.find('h') != std::string::npos || elapsed;
    const bool seconds = first.find('s') != std::string::npos || brackets.find("[s") != std::string::npos;
    const bool ampm = first.find("am/pm") != std::string::npos || first.find("a/p") != std::string::npos;
    const bool days = first.find('d') != std::string::npos, years = first.find('y') != std::string::npos;
    const bool monthName = first.find("mmm") != std::string::npos;
    // An "m" beside hours or seconds is minutes.
    const bool months = monthName || (!hours && !seconds && first.find('m') != std::string::npos);
    if (days || years || months) {
        if (monthName) return (days && years ? "D1" : days ? "D2" : "D3") + tail;
        return (years ? "D4" : "D5") + tail;
    }
    if (hours || seconds) return (ampm ? (seconds ? "D6" : "D7") : (seconds ? "D8" : "D9")) + tail;
    if (first.empty() || first == "general" || first.find('/') != std::string::npos ||
        first.find('@') != std::string::npos || first.find_first_of("0#?") == std::string::npos)
        return "G" + tail;
    size_t decimals = 0;
    if (const size_t dot = first.find('.'); dot != std::string::npos)
        for (size_t i = dot + 1; i < first.size() && (first[i] == '0' || first[i] == '#' || first[i] == '?'); ++i)
            ++decimals;
    const std::string d = std::to_string(decimals);
    if (first.find('%') != std::string::npos) return "P" + d + tail;
    if (first.find("e+") != std::string::npos || first.find("e-") != std::string::npos) return "S" + d + tail;
    // "$", "€" (0x80 in the book's code page), "£", "¥", or a currency in brackets.
    if (first.find_first_of("$\x80\xA3\xA5") != std::string::npos || brackets.find("[$") != std::string::npos)
        return "C" + d + tail;
    if (first.find(',') != std::string::npos) return "," + d + tail;
    return "F" + d + tail;
}

// The system's name and release as Calc gives them ("Linux 6.8"): no more
// than a spreadsheet tells.
std::string SystemRelease() {
    struct utsname u {};
    if (uname(&u) != 0) return "Linux";
    const std::string release = u.release;
    const size_t dot = release.find('.');
    const size_t end = dot == std::string::npos ? std::string::npos : release.find_first_not_of("0123456789", dot + 1);
    return std::string(u.sysname) + " " + release.substr(0, end);
}

// The book's file, "" before it is saved.
std::string BookFile(Context& cx) {
    const BookLook* look = cx.Look();
    return look ? look->FilePath() : std::string();
}

Value TextAnswer(Context& cx, std::string s) {
    const size_t letters = LetterCount(s);
    return TextResult(cx, std::move(s), letters);
}

} // namespace finfo

// CELL: what the top-left cell of the reference (else the formula's own)
// is: "address", "col", "row", "contents", "type" ("b" blank, "l" text,
// "v" any other value), "format", "color", "parentheses", "prefix" (a
// text's alignment), "protect" (1: every cell is locked, as a new book's
// are), "width" (whole characters) and "filename" (the book's file as
// "folder/[book.xlsx]Sheet", "" before it is saved). Another info type is
// "#VALUE!"; a value that is no reference "#REF!".
Value FnCell(Context& cx, Args& args) {
    const Value kind = ScalarArg(cx, args, 0);
    if (kind.IsError()) return kind;
    if (!kind.IsText()) return Value::Fail(Error::Value);
    const std::string type = finfo::Lowered(kind.Text.Str());
    Ref at{cx.Sheet(), cx.Col(), cx.Row(), cx.Col(), cx.Row()};
    if (args.Count() > 1 && !args.IsEmpty(1)) {
        const Value r = args.Get(1);
        if (r.IsError()) return r;
        if (!r.IsRef()) return Value::Fail(Error::Ref);
        at = r.R;
    }
    if (type == "col") return Value::Number(double(at.Left) + 1);
    if (type == "row") return Value::Number(double(at.Top) + 1);
    if (type == "address") {
        const std::string sheet = at.Sheet == cx.Sheet() ? "" : freference::SheetInFormula(cx.SheetName(at.Sheet)) + "!";
        return finfo::TextAnswer(cx, sheet + "$" + freference::ColumnLetters(at.Left) + "$" + std::to_string(int64_t(at.Top) + 1));
    }
    if (type == "protect") return Value::Number(1);
    if (type == "filename") {
        const std::string path = finfo::BookFile(cx);
        if (path.empty()) return Value::Str("");
        const size_t slash = path.rfind('/');
        const size_t name = slash == std::string::npos ? 0 : slash + 1;
        return finfo::TextAnswer(cx, path.substr(0, name) + "[" + path.substr(name) + "]" + cx.SheetName(at.Sheet));
    }
    if (type == "width") {
        const BookLook* look = cx.Look();
        return Value::Number(look ? look->ColumnCharacters(at.Sheet, at.Left) : 8);
    }
    const bool shown = type == "format" || type == "color" || type == "parentheses" || type == "prefix";
    if (type != "contents" && type != "type" && !shown) return Value::Fail(Error::Value);
    const Value v = cx.CellValue(at.Sheet, at.Left, at.Top);
    if (type == "contents") return v.IsBlank() ? Value::Number(0) : v;
    if (type == "type") return Value::Str(v.IsBlank() ? "b" : v.IsText() ? "l" : "v");
    std::string code;
    int align = 0;
    if (const BookLook* look = cx.Look()) look->CellShown(at.Sheet, at.Left, at.Top, code, align);
    if (type == "prefix") {
        if (!v.IsText()) return Value::Str("");
        return Value::Str(align == 2 ? "^" : align == 3 ? "\"" : align == 4 ? "\\" : "'");
    }
    bool coloured = false, parens = false;
    std::string cls = finfo::FormatClass(code, coloured, parens);
    if (type == "color") return Value::Number(coloured ? 1 : 0);
    if (type == "parentheses") return Value::Number(parens ? 1 : 0);
    return finfo::TextAnswer(cx, std::move(cls));
}

// INFO: "numfile" the book's sheets, "recalc" "Automatic", "release" the
// program's version, "system" and "osversion" the system as Calc names it,
// "directory" the book's folder ("#N/A" before it is saved); "origin" (the
// window's, which formulas do not see) and the memory types no spreadsheet
// answers now "#N/A"; another type "#VALUE!".
Value FnInfo(Context& cx, Args& args) {
    const Value kind = ScalarArg(cx, args, 0);
    if (kind.IsError()) return kind;
    if (!kind.IsText()) return Value::Fail(Error::Value);
    const std::string type = finfo::Lowered(kind.Text.Str());
    if (type == "numfile") return Value::Number(cx.SheetCount());
    if (type == "recalc") return Value::Str("Automatic");
    if (type == "release") return Value::Str(BRAKON_RELEASE);
    if (type == "system") return Value::Str("LINUX");
    if (type == "osversion") return finfo::TextAnswer(cx, finfo::SystemRelease());
    if (type == "directory") {
        const std::string path = finfo::BookFile(cx);
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return Value::Fail(Error::NA);
        return finfo::TextAnswer(cx, path.substr(0, slash + 1));
    }
    if (type == "origin" || type == "memavail" || type == "memused" || type == "totmem") return Value::Fail(Error::NA);
    return Value::Fail(Error::Value);
}

// ---- The rows ---------------------------------------------------------------

namespace {

const FunctionInfo kInfoRows[] = {
    // Computed in every calculation: a cell's format, its column's width or
    // the book's file change without a value changing.
    RawRow("CELL", 1, 2, FnCell, true),
    Row("ERROR.TYPE", 1, finfo::ErrorType, {arg::Any()}),
    RawRow("IFS", 2, 255, FnIfs),
    RawRow("INFO", 1, 1, FnInfo, true),
    Row("ISEVEN", 1, [](Context&, const Argv& a) { return finfo::Parity(a.Val(0), false); }, {arg::Any()}),
    RawRow("ISFORMULA", 1, 1, FnIsFormula),
    Row("ISODD", 1, [](Context&, const Argv& a) { return finfo::Parity(a.Val(0), true); }, {arg::Any()}),
    RawRow("ISREF", 1, 1, FnIsRef),
    RefLists(Row("N", 1, finfo::NumberOf, {arg::Any()}), 1),
    RawRow("SWITCH", 3, 255, FnSwitch),
    Row("T", 1, finfo::TextOf, {arg::Any()}),
    // TYPE sees an array or a range as one (64).
    RawRow("TYPE", 1, 1, FnType),
};

} // namespace

FunctionRows InfoRows() { return {kInfoRows, std::size(kInfoRows)}; }

} // namespace platform::sheet::formula::fn
