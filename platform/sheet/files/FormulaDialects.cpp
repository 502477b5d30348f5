// Formula dialects: our formulas' A1 grammar and the forms the files give
// it (OpenDocument's references and array constants, the prefixes .xlsx
// gives newer functions and Calc gives Excel's own), and a shared formula's
// text moved to each cell that shares it.
#include "platform/sheet/files/FormulaDialects.h"

#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaStructuredRefs.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <strings.h>
#include <utility>
#include <vector>

namespace platform::sheet::files {

namespace {
std::atomic<size_t> LettersRead{0};
}

size_t FormulaLettersRead() { return LettersRead.load(std::memory_order_relaxed); }

MovableFormula::MovableFormula(std::string f) : F(std::move(f)) {
    LettersRead.fetch_add(F.size(), std::memory_order_relaxed);
    Read = formula::ForEachRefToken(F, [&](const formula::RefToken& t) { Refs.push_back(t); });
}
MovableFormula::MovableFormula(MovableFormula&&) noexcept = default;
MovableFormula& MovableFormula::operator=(MovableFormula&&) noexcept = default;
MovableFormula::~MovableFormula() = default;

// References are found as the formula reader finds them: whole columns move
// along the row of sharing cells ("SUM(A:A)" in F1 is "SUM(B:B)"), whole
// rows down them, but for references over every row or column; a
// reference moved off the sheet is "#REF!".
std::string MovableFormula::MovedBy(int32_t dc, int32_t dr) const {
    struct Edit {
        size_t Begin, End;
        std::string Text;
    };
    std::vector<Edit> edits;
    if (Read)
        for (const formula::RefToken& t : Refs) {
            formula::RefToken moved = t;
            // A reference over every row ("1:1048576", "A1:A1048576") keeps
            // its rows wherever it goes, as Excel fills it; one over every
            // column its columns.
            using Shape = formula::RefToken::Shape;
            const bool allRows = t.S != Shape::Cell && t.S != Shape::Columns && std::min(t.Row1, t.Row2) == 0 &&
                                 std::max(t.Row1, t.Row2) == kSheetRows - 1;
            const bool allCols = t.S != Shape::Cell && t.S != Shape::Rows && std::min(t.Col1, t.Col2) == 0 &&
                                 std::max(t.Col1, t.Col2) == kSheetColumns - 1;
            const bool cols = t.S != Shape::Rows && !allCols, rows = t.S != Shape::Columns && !allRows;
            const auto shift = [](int32_t& at, bool absolute, bool moves, int32_t by, int32_t limit) {
                if (absolute || !moves) return true;
                const int64_t to = int64_t(at) + by;
                if (to < 0 || to >= limit) return false;
                at = int32_t(to);
                return true;
            };
            const bool inside = shift(moved.Col1, t.AbsCol1, cols, dc, kSheetColumns) &&
                                shift(moved.Col2, t.AbsCol2, cols, dc, kSheetColumns) &&
                                shift(moved.Row1, t.AbsRow1, rows, dr, kSheetRows) &&
                                shift(moved.Row2, t.AbsRow2, rows, dr, kSheetRows);
            if (!inside)
                edits.push_back({t.Begin, t.End, "#REF!"});
            else if (moved.Col1 != t.Col1 || moved.Col2 != t.Col2 || moved.Row1 != t.Row1 || moved.Row2 != t.Row2)
                edits.push_back({t.CoordsAt, t.End, formula::RefCoordsText(moved)});
        }
    if (edits.empty()) return F;
    std::string out;
    out.reserve(F.size() + 16);
    size_t at = 0;
    for (const Edit& e : edits) {
        out.append(F, at, e.Begin - at);
        out += e.Text;
        at = e.End;
    }
    out.append(F, at);
    return out;
}

// Moves the relative references of an A1 formula by (dc, dr): the way a
// shared formula's text reaches the cells that share it.
std::string ShiftFormulaReferences(const std::string& f, int32_t dc, int32_t dr) {
    return MovableFormula(f).MovedBy(dc, dr);
}

// OpenFormula ("of:=SUM([.A1:.B2];[Sheet2.C3])") to the A1 grammar; an
// array constant's columns (";") and rows ("|") as "," and ";"; the
// intersection operator ("[.A1:.B2]![.B2:.C3]") as a blank.
std::string OdfToA1(std::string f) {
    if (f.rfind("of:", 0) == 0) f.erase(0, 3);
    if (!f.empty() && f[0] == '=') f.erase(0, 1);
    std::string out;
    bool inString = false;
    int braces = 0;
    bool afterRef = false;  // the last part written a reference or a ")"
    for (size_t i = 0; i < f.size(); ++i) {
        char c = f[i];
        if (c == '"') inString = !inString;
        if (inString) {
            out += c;
            afterRef = false;
            continue;
        }
        if (c == '!' && afterRef) {
            out += ' ';
            afterRef = false;
            continue;
        }
        if (c != ' ') afterRef = c == ')';
        if (c == '[') {
            afterRef = true;
            size_t e = f.find(']', i);
            if (e == std::string::npos) e = f.size();
            std::string ref = f.substr(i + 1, e - i - 1);
            // "Sheet.A1:.B2" or ".A1"
            std::string res;
            size_t p = 0;
            while (p <= ref.size()) {
                size_t colon = ref.find(':', p);
                std::string part = ref.substr(p, colon == std::string::npos ? std::string::npos : colon - p);
                size_t dot = part.rfind('.');
                if (dot != std::string::npos) {
                    std::string sheet = part.substr(0, dot);
                    if (!sheet.empty() && sheet[0] == '$') sheet.erase(0, 1);
                    part = sheet.empty() ? part.substr(dot + 1) : sheet + "!" + part.substr(dot + 1);
                }
                res += (res.empty() ? "" : ":") + part;
                if (colon == std::string::npos) break;
                p = colon + 1;
            }
            out += res;
            i = e;
            continue;
        }
        if (c == '{') ++braces;
        if (c == '}' && braces > 0) --braces;
        out += c == ';' ? ',' : c == '|' && braces > 0 ? ';' : c;
    }
    return OdfFunctionNamesAsExcel(out);
}

namespace {

bool IsIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// Calls `rename` on every function name of a formula (a name directly
// followed by "("), outside "..." texts and '...' sheet names, and puts its
// answer in the name's place. `tilde` takes the place of "~" there.
template <typename Rename>
std::string RenameFunctions(const std::string& f, Rename rename, char tilde = '~') {
    std::string out;
    out.reserve(f.size() + 16);
    size_t i = 0;
    while (i < f.size()) {
        const char c = f[i];
        if (c == '"' || c == '\'') {
            // A doubled quote stays inside.
            size_t j = i + 1;
            while (j < f.size() && (f[j] != c || (j + 1 < f.size() && f[j + 1] == c))) j += f[j] == c ? 2 : 1;
            j = std::min(f.size(), j + 1);
            out.append(f, i, j - i);
            i = j;
            continue;
        }
        // A table's structured reference stays as it is.
        if (const size_t end = c == '[' ? formula::StructuredRefEnd(f, i) : 0; end != 0) {
            out.append(f, i, end - i);
            i = end;
            continue;
        }
        const auto nameChar = [](char x) { return IsIdentChar(x) || static_cast<unsigned char>(x) >= 0x80; };
        if (nameChar(c)) {
            size_t j = i;
            while (j < f.size() && nameChar(f[j])) ++j;
            if (j < f.size() && f[j] == '(')
                out += rename(f.substr(i, j - i));
            else
                out.append(f, i, j - i);
            i = j;
            continue;
        }
        out += c == '~' ? tilde : c;
        ++i;
    }
    return out;
}

std::string Upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// .xlsx files name the functions that Excel gained after 2007 with a prefix;
// Excel and Calc take them unprefixed as unknown names (#NAME?). Those our
// engine knows, and the few newer ones it is likeliest to gain.
const char* FuturePrefix(const std::string& name) {
    // NETWORKDAYS.INTL and WORKDAY.INTL are written plain: Calc reads only
    // that form (the prefixed one shows "#NAME?" there).
    static const std::map<std::string, const char*> kFuture = {
        {"ACOT", "_xlfn."}, {"ACOTH", "_xlfn."}, {"AGGREGATE", "_xlfn."}, {"ARABIC", "_xlfn."},
        {"BAHTTEXT", "_xlfn."}, {"BASE", "_xlfn."}, {"BETA.DIST", "_xlfn."}, {"BETA.INV", "_xlfn."}, {"BINOM.DIST", "_xlfn."},
        {"BINOM.DIST.RANGE", "_xlfn."}, {"BINOM.INV", "_xlfn."}, {"BITAND", "_xlfn."}, {"BITLSHIFT", "_xlfn."}, {"BITOR", "_xlfn."},
        {"BITRSHIFT", "_xlfn."}, {"BITXOR", "_xlfn."}, {"CEILING.MATH", "_xlfn."},
        {"CEILING.PRECISE", "_xlfn."}, {"CHISQ.DIST", "_xlfn."}, {"CHISQ.DIST.RT", "_xlfn."},
        {"CHISQ.INV", "_xlfn."}, {"CHISQ.INV.RT", "_xlfn."}, {"CHISQ.TEST", "_xlfn."},
        {"COMBINA", "_xlfn."}, {"CONCAT", "_xlfn."}, {"CONFIDENCE.NORM", "_xlfn."},
        {"CONFIDENCE.T", "_xlfn."}, {"COT", "_xlfn."}, {"COTH", "_xlfn."}, {"COVARIANCE.P", "_xlfn."},
        {"COVARIANCE.S", "_xlfn."}, {"CSC", "_xlfn."}, {"CSCH", "_xlfn."}, {"DAYS", "_xlfn."},
        {"DECIMAL", "_xlfn."}, {"ENCODEURL", "_xlfn."}, {"ERF.PRECISE", "_xlfn."}, {"ERFC.PRECISE", "_xlfn."},
        {"EXPON.DIST", "_xlfn."}, {"F.DIST", "_xlfn."}, {"F.DIST.RT", "_xlfn."}, {"F.INV", "_xlfn."},
        {"F.INV.RT", "_xlfn."}, {"F.TEST", "_xlfn."}, {"FILTER", "_xlfn._xlws."}, {"FILTERXML", "_xlfn."},
        {"FLOOR.MATH", "_xlfn."},
        {"FLOOR.PRECISE", "_xlfn."}, {"FORECAST.LINEAR", "_xlfn."}, {"FORMULATEXT", "_xlfn."},
        {"GAMMA", "_xlfn."}, {"GAMMA.DIST", "_xlfn."}, {"GAMMA.INV", "_xlfn."}, {"GAMMALN.PRECISE", "_xlfn."}, {"GAUSS", "_xlfn."},
        {"HYPGEOM.DIST", "_xlfn."}, {"IFNA", "_xlfn."}, {"IFS", "_xlfn."}, {"IMCOSH", "_xlfn."},
        {"IMCOT", "_xlfn."}, {"IMCSC", "_xlfn."}, {"IMCSCH", "_xlfn."}, {"IMSEC", "_xlfn."},
        {"IMSECH", "_xlfn."}, {"IMSINH", "_xlfn."}, {"IMTAN", "_xlfn."}, {"ISFORMULA", "_xlfn."},
        {"ISOWEEKNUM", "_xlfn."}, {"LET", "_xlfn."}, {"LOGNORM.DIST", "_xlfn."}, {"LOGNORM.INV", "_xlfn."},
        {"MAXIFS", "_xlfn."}, {"MINIFS", "_xlfn."}, {"MODE.MULT", "_xlfn."}, {"MODE.SNGL", "_xlfn."},
        {"MUNIT", "_xlfn."}, {"NEGBINOM.DIST", "_xlfn."}, {"NORM.DIST", "_xlfn."}, {"NORM.INV", "_xlfn."},
        {"NORM.S.DIST", "_xlfn."}, {"NORM.S.INV", "_xlfn."}, {"NUMBERVALUE", "_xlfn."},
        {"PDURATION", "_xlfn."}, {"PERCENTILE.EXC", "_xlfn."}, {"PERCENTILE.INC", "_xlfn."},
        {"PERCENTRANK.EXC", "_xlfn."}, {"PERCENTRANK.INC", "_xlfn."}, {"PERMUTATIONA", "_xlfn."},
        {"PHI", "_xlfn."}, {"POISSON.DIST", "_xlfn."}, {"QUARTILE.EXC", "_xlfn."},
        {"QUARTILE.INC", "_xlfn."}, {"RANK.AVG", "_xlfn."}, {"RANK.EQ", "_xlfn."}, {"RRI", "_xlfn."},
        {"SEC", "_xlfn."}, {"SECH", "_xlfn."}, {"SEQUENCE", "_xlfn."}, {"SHEET", "_xlfn."},
        {"SHEETS", "_xlfn."}, {"SKEW.P", "_xlfn."}, {"SORT", "_xlfn._xlws."}, {"SORTBY", "_xlfn."}, {"STDEV.P", "_xlfn."},
        {"STDEV.S", "_xlfn."}, {"SWITCH", "_xlfn."}, {"T.DIST", "_xlfn."}, {"T.DIST.2T", "_xlfn."},
        {"T.DIST.RT", "_xlfn."}, {"T.INV", "_xlfn."}, {"T.INV.2T", "_xlfn."}, {"T.TEST", "_xlfn."},
        {"TEXTJOIN", "_xlfn."}, {"UNICHAR", "_xlfn."}, {"UNICODE", "_xlfn."}, {"UNIQUE", "_xlfn."},
        {"VAR.P", "_xlfn."}, {"VAR.S", "_xlfn."}, {"WEIBULL.DIST", "_xlfn."}, {"XLOOKUP", "_xlfn."},
        {"XMATCH", "_xlfn."}, {"XOR", "_xlfn."}, {"Z.TEST", "_xlfn."},
    };
    auto it = kFuture.find(Upper(name));
    return it == kFuture.end() ? "" : it->second;
}

// The exponential-smoothing forecasts as Calc writes them in .xlsx: the
// additive ones under Excel's names, the multiplicative ones (Calc's own)
// under Calc's prefix; null for any other function.
const char* XlsxForecastName(const std::string& name) {
    static const std::map<std::string, const char*> kNames = {
        {"FORECAST.ETS", "_xlfn.FORECAST.ETS"},
        {"FORECAST.ETS.ADD", "_xlfn.FORECAST.ETS"},
        {"FORECAST.ETS.CONFINT", "_xlfn.FORECAST.ETS.CONFINT"},
        {"FORECAST.ETS.PI.ADD", "_xlfn.FORECAST.ETS.CONFINT"},
        {"FORECAST.ETS.SEASONALITY", "_xlfn.FORECAST.ETS.SEASONALITY"},
        {"FORECAST.ETS.STAT", "_xlfn.FORECAST.ETS.STAT"},
        {"FORECAST.ETS.STAT.ADD", "_xlfn.FORECAST.ETS.STAT"},
        {"FORECAST.ETS.MULT", "_xlfn.ORG.LIBREOFFICE.FORECAST.ETS.MULT"},
        {"FORECAST.ETS.PI.MULT", "_xlfn.ORG.LIBREOFFICE.FORECAST.ETS.PI.MULT"},
        {"FORECAST.ETS.STAT.MULT", "_xlfn.ORG.LIBREOFFICE.FORECAST.ETS.STAT.MULT"},
    };
    if (name.size() < 12 || strncasecmp(name.c_str(), "FORECAST.ETS", 12) != 0) return nullptr;
    auto it = kNames.find(Upper(name));
    return it == kNames.end() ? nullptr : it->second;
}

// Excel's names of the additive forecasts read from a file take Calc's, as
// Calc reads them (the engine knows both).
std::string CalcForecastName(std::string name) {
    const std::string upper = Upper(name);
    if (upper == "FORECAST.ETS") return "FORECAST.ETS.ADD";
    if (upper == "FORECAST.ETS.CONFINT") return "FORECAST.ETS.PI.ADD";
    if (upper == "FORECAST.ETS.STAT") return "FORECAST.ETS.STAT.ADD";
    return name;
}

} // namespace

// A formula as typed, with the prefixes .xlsx files give newer functions.
std::string FormulaForXlsx(const std::string& f) {
    return formula::StructuredRefsForXlsx(RenameFunctions(f, [](const std::string& name) {
        if (const char* forecast = XlsxForecastName(name)) return std::string(forecast);
        return FuturePrefix(name) + name;
    }));
}

// A formula read from a file, as the user types it: without the prefixes of
// newer functions in .xlsx, nor the one OpenDocument gives Excel's own
// (Calc writes Excel's CEILING, FLOOR and CONCAT as COM.MICROSOFT.CEILING...),
// nor the one it gives its own functions (ORG.LIBREOFFICE.FORECAST.ETS.MULT).
// A union of references is joined by "~" in OpenDocument, and Calc writes it
// so in .xlsx too, where the sign means nothing else: a comma, as typed.
std::string FormulaAsTyped(const std::string& f) {
    return RenameFunctions(f, [](std::string name) {
        bool prefixed = false;
        for (bool more = true; more;) {
            more = false;
            for (const char* prefix : {"_XLFN.", "_XLWS.", "COM.MICROSOFT.", "ORG.LIBREOFFICE."}) {
                const size_t n = std::strlen(prefix);
                if (name.size() > n && strncasecmp(name.c_str(), prefix, n) == 0) {
                    name.erase(0, n);
                    more = prefixed = true;
                }
            }
        }
        return prefixed ? CalcForecastName(std::move(name)) : name;
    }, ',');
}

// Whether FormulaAsTyped could change the text: a union's "~", or a prefix
// ("_xlfn.", "_xlws.", "COM.MICROSOFT.", "ORG.LIBREOFFICE.") before a function's name.
bool MayNeedRenaming(std::string_view f) {
    if (f.find_first_of("~_") != std::string_view::npos) return true;
    for (size_t dot = f.find('.'); dot != std::string_view::npos; dot = f.find('.', dot + 1))
        if (dot >= 3 && (strncasecmp(f.data() + dot - 3, "COM", 3) == 0 || strncasecmp(f.data() + dot - 3, "ORG", 3) == 0))
            return true;
    return false;
}

// OpenDocument's names for Excel's functions where they differ: Calc writes
// F.DIST and F.INV under the standard's FDIST and FINV, Excel's older
// right-tailed FDIST, CHIDIST... as LEGACY.FDIST, LEGACY.CHIDIST...,
// FORMULATEXT as FORMULA, and SKEW.P as SKEWP.
std::string OdfFunctionNamesAsExcel(const std::string& f) {
    if (f.find('(') == std::string::npos) return f;
    return RenameFunctions(f, [](std::string name) {
        const std::string upper = Upper(name);
        if (upper == "FDIST") return std::string("F.DIST");
        if (upper == "FINV") return std::string("F.INV");
        if (upper == "FORMULA") return std::string("FORMULATEXT");
        if (upper == "SKEWP") return std::string("SKEW.P");
        if (upper.rfind("LEGACY.", 0) == 0 && upper.size() > 7) return name.substr(7);
        return name;
    });
}

} // namespace platform::sheet::files
