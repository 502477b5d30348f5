// Reference texts: the references of a formula's text, a reference typed
// in A1 or R1C1 form, and a reference's coordinates written back.
#include "platform/sheet/formula/FormulaParse.h"
#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaLexerNames.h"

#include "platform/core/Letters.h"
#include "platform/sheet/WorkbookTypes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace platform::sheet::formula {

// Turns reference text into tokens and back. ForEachRefToken hands over the references in a whole
// formula, ReadReferenceText reads one typed reference in either notation, and RefCoordsText
// writes a token's coordinates in A1 form. Rows are zero-based in the tokens and one-based in the
// text. Unreadable formula text gives false before a visitor is called, so a caller never acts on
// half a formula. A name with a sheet goes to the second visitor, when one is given, its span set
// to the whole name.
bool ForEachRefToken(std::string_view text, const std::function<void(const RefToken&)>& visit,
                     const std::function<void(const RefToken&)>& visitSheetsName) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    if (!Tokenize(text, tokens)) return false;
    for (auto& t : tokens) {
        if (t.K == Token::Kind::Ref) visit(t.R);
        if (t.K == Token::Kind::Name && t.R.HasSheet && visitSheetsName) {
            t.R.Begin = t.At;
            t.R.End = t.At + t.Size;
            visitSheetsName(t.R);
        }
    }
    return true;
}

namespace {

// One corner of an R1C1 reference at i: "R2C3", "R[-1]C[2]", "RC" (the
// cell's own row and column); false off the sheet or for no corner.
bool ReadR1C1Corner(std::string_view s, size_t& i, int32_t col, int32_t row, int32_t& outCol, int32_t& outRow) {
    // Reads one axis and moves i past it: a bare letter keeps the given cell's place, brackets
    // hold an offset from it, and plain digits a one-based place.
    const auto part = [&](char letter, int32_t here, int32_t size, int32_t& out) {
        if (i >= s.size() || (s[i] | 0x20) != letter) return false;
        ++i;
        int64_t at = here;
        if (i < s.size() && s[i] == '[') {
            size_t k = i + 1;
            const bool negative = k < s.size() && s[k] == '-';
            if (k < s.size() && (s[k] == '-' || s[k] == '+')) ++k;
            int64_t n = 0;
            // Nine digits at most keep n small; a tenth stands where the closing bracket must, so
            // the text is refused.
            size_t digits = 0;
            while (k < s.size() && IsDecimalDigit(s[k]) && digits < 9) n = n * 10 + (s[k++] - '0'), ++digits;
            if (digits == 0 || k >= s.size() || s[k] != ']') return false;
            // From zero-based row 4, R[-1] gives 3.
            at = here + (negative ? -n : n);
            i = k + 1;
        } else if (i < s.size() && IsDecimalDigit(s[i])) {
            int64_t n = 0;
            size_t digits = 0;
            while (i < s.size() && IsDecimalDigit(s[i]) && digits < 9) n = n * 10 + (s[i++] - '0'), ++digits;
            if (i < s.size() && IsDecimalDigit(s[i])) return false;
            // R2 becomes 1, and R0 becomes -1, which the range check below turns down.
            at = n - 1;
        }
        if (at < 0 || at >= size) return false;
        out = int32_t(at);
        return true;
    };
    return part('r', row, kSheetRows, outRow) && part('c', col, kSheetColumns, outCol);
}

} // namespace

// The given cell matters only for R1C1 text, whose offsets are resolved against it. On false, out
// may be partly filled and must not be used.
bool ReadReferenceText(std::string_view text, bool a1, int32_t col, int32_t row, RefToken& out) {
    out = RefToken{};
    if (a1) {
        TokenList list;
    std::vector<Token>& tokens = list.V;
        // No blanks around it, as a spreadsheet reads it.
        if (!Tokenize(text, tokens) || tokens.size() != 2 || tokens[0].K != Token::Kind::Ref ||
            tokens[0].R.Begin != 0 || tokens[0].R.End != text.size())
            return false;
        out = tokens[0].R;
        return true;
    }
    const std::string_view s = text;
    size_t i = 0;
    if (i < s.size() && s[i] == '\'') {
        std::string name;
        for (++i;; ++i) {
            if (i >= s.size()) return false;
            if (s[i] == '\'') {
                // A doubled quote stands for one in the name: 'It''s'!R1C1 names the sheet It's.
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    name += s[++i];
                    continue;
                }
                break;
            }
            name += s[i];
        }
        if (++i >= s.size() || s[i] != '!') return false;
        ++i;
        out.HasSheet = true;
        out.SheetName = std::move(name);
    } else if (const size_t bang = s.find('!', i); bang != std::string_view::npos) {
        for (size_t k = i; k < bang; ++k)
            if (!IsNameChar(s[k])) return false;
        if (bang == i) return false;
        out.HasSheet = true;
        out.SheetName = std::string(s.substr(i, bang - i));
        i = bang + 1;
    }
    out.CoordsAt = i;
    if (!ReadR1C1Corner(s, i, col, row, out.Col1, out.Row1)) return false;
    // A lone cell has both corners alike; an area overwrites the second below.
    out.Col2 = out.Col1, out.Row2 = out.Row1;
    out.S = RefToken::Shape::Cell;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadR1C1Corner(s, i, col, row, out.Col2, out.Row2)) return false;
        out.S = RefToken::Shape::Area;
    }
    out.End = i;
    // Text left after the reference refuses it, though out is already filled.
    return i == s.size();
}

std::string RefCoordsText(const RefToken& t) {
    // Whole rows have no column part and whole columns no row part; row 4 is written as 5.
    const auto corner = [&](int32_t col, int32_t row, bool absCol, bool absRow) {
        std::string s;
        if (t.S != RefToken::Shape::Rows) {
            if (absCol) s += '$';
            s += ColumnName(col);
        }
        if (t.S != RefToken::Shape::Columns) {
            if (absRow) s += '$';
            s += std::to_string(row + 1);
        }
        return s;
    };
    std::string out = corner(t.Col1, t.Row1, t.AbsCol1, t.AbsRow1);
    // The sheet name is not written here: callers copy the text up to CoordsAt themselves.
    if (t.S != RefToken::Shape::Cell) out += t.Joint + corner(t.Col2, t.Row2, t.AbsCol2, t.AbsRow2);
    return out;
}

} // namespace platform::sheet::formula
