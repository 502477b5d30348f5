// The formula lexer: references read with their sheets and dollar signs,
// numbers, texts, errors and array constants, as a spreadsheet types them.
#include "platform/sheet/formula/FormulaLexer.h"
#include "platform/sheet/formula/FormulaStructuredRefs.h"

#include "platform/core/Letters.h"
#include "platform/sheet/WorkbookTypes.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

namespace platform::sheet::formula::lex {


bool ReadCorner(std::string_view s, size_t i, Corner& c) {
    size_t k = i;
    bool absCol = false;
    if (k < s.size() && s[k] == '$') absCol = true, ++k;
    size_t letters = 0;
    int64_t col = 0;
    while (k < s.size() && IsColumnLetter(s[k])) {
        if (letters < 4) col = col * 26 + ((s[k] & ~0x20) - 'A' + 1);  // a letter in capitals
        ++k, ++letters;
    }
    bool absRow = false;
    if (letters > 0 && k < s.size() && s[k] == '$') absRow = true, ++k;
    if (letters == 0 && absCol) absRow = true, absCol = false;  // "$3"
    size_t digits = 0;
    int64_t row = 0;
    while (k < s.size() && IsDecimalDigit(s[k])) {
        if (digits < 9) row = row * 10 + (s[k] - '0');
        ++k, ++digits;
    }
    if (letters == 0 && digits == 0) return false;
    if (absRow && digits == 0) return false;  // "A$"
    c.HasCol = letters > 0;
    c.HasRow = digits > 0;
    c.AbsCol = absCol;
    c.AbsRow = absRow;
    c.Col = int32_t(std::min<int64_t>(col, kSheetColumns + 1)) - 1;
    c.Row = int32_t(std::min<int64_t>(row, kSheetRows + 1)) - 1;
    c.Valid = (!c.HasCol || (letters <= 3 && col >= 1 && col <= kSheetColumns)) &&
              (!c.HasRow || (row >= 1 && row <= kSheetRows));
    c.End = k;
    return true;
}

// The coordinates of a reference at i: a cell, an area, whole columns or
// whole rows; false when there is none there (or one past the sheet, which
// reads as a name).
bool ReadCoords(std::string_view s, size_t i, RefToken& t, size_t& end) {
    Corner a;
    if (!ReadCorner(s, i, a)) return false;
    size_t k = a.End;
    Corner b;
    bool pair = false;
    // "A1:A5", "A1 : A5"; not "A1:Sheet2!B2", whose far end names a sheet
    // (a range of two references).
    size_t colon = k;
    while (colon < s.size() && IsBlankChar(s[colon])) ++colon;
    if (colon < s.size() && s[colon] == ':') {
        size_t far = colon + 1;
        while (far < s.size() && IsBlankChar(s[far])) ++far;
        if (ReadCorner(s, far, b) && a.HasCol == b.HasCol && a.HasRow == b.HasRow &&
            !(b.End < s.size() && s[b.End] == '!'))
            pair = true, t.Joint = std::string(s.substr(a.End, far - a.End));
    }
    if (!pair && !(a.HasCol && a.HasRow)) return false;
    if (pair) k = b.End;
    // A reference ends where a name would not go on.
    if (k < s.size() && (IsNameChar(s[k]) || s[k] == '$' || s[k] == '(')) return false;
    if (!a.Valid || (pair && !b.Valid)) return false;
    if (!pair) b = a;
    t.S = !pair ? RefToken::Shape::Cell
          : a.HasCol && a.HasRow ? RefToken::Shape::Area
          : a.HasCol ? RefToken::Shape::Columns
                     : RefToken::Shape::Rows;
    t.Col1 = a.HasCol ? a.Col : 0;
    t.Row1 = a.HasRow ? a.Row : 0;
    t.Col2 = b.HasCol ? b.Col : kSheetColumns - 1;
    t.Row2 = b.HasRow ? b.Row : kSheetRows - 1;
    if (t.S == RefToken::Shape::Rows) t.Col1 = 0;
    if (t.S == RefToken::Shape::Columns) t.Row1 = 0;
    t.AbsCol1 = a.AbsCol, t.AbsRow1 = a.AbsRow, t.AbsCol2 = b.AbsCol, t.AbsRow2 = b.AbsRow;
    end = k;
    return true;
}


// An error literal at i ("#N/A", any case): its length, 0 for none.
size_t ReadErrorLiteral(std::string_view s, size_t i, Error& e) {
    for (const char* lit : kErrorLiterals) {
        const size_t n = std::char_traits<char>::length(lit);
        if (s.size() - i >= n && strncasecmp(s.data() + i, lit, n) == 0) {
            ParseErrorText(std::string_view(lit, n), e);
            return n;
        }
    }
    return 0;
}

// A number at i ("12", "1.5", ".5", "1E-3"); false when there are no digits.
bool ReadNumberAt(std::string_view s, size_t& i, double& out) {
    size_t k = i, digits = 0;
    while (k < s.size() && IsDecimalDigit(s[k])) ++k, ++digits;
    if (k < s.size() && s[k] == '.') {
        ++k;
        while (k < s.size() && IsDecimalDigit(s[k])) ++k, ++digits;
    }
    if (digits == 0) return false;
    if (k < s.size() && (s[k] == 'e' || s[k] == 'E')) {
        size_t j = k + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t ed = 0;
        while (j < s.size() && IsDecimalDigit(s[j])) ++j, ++ed;
        if (ed > 0) k = j;
    }
    // Rounded as strtod rounds, without a copy of the digits; past the
    // range of a double strtod gives what it gives (infinity, zero).
    const auto [end, ec] = std::from_chars(s.data() + i, s.data() + k, out);
    if (ec != std::errc() || end != s.data() + k) out = std::strtod(std::string(s.substr(i, k - i)).c_str(), nullptr);
    i = k;
    return true;
}

// A text literal at s[i] == '"' ("" a quote inside); false when it is open.
bool ReadTextLiteral(std::string_view s, size_t& i, std::string& text) {
    ++i;
    for (;;) {
        if (i >= s.size()) return false;
        if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
                text += '"';
                i += 2;
                continue;
            }
            ++i;
            return true;
        }
        text += s[i++];
    }
}

// An array constant at s[i] == '{': numbers (with a sign), texts, truth
// values and errors, "," between columns and ";" between rows, every row as
// long as the first. False for anything else inside ("{A1}", "{1,,2}",
// "{{1}}", "{1+1}", a ragged row), and (tooLarge set) past the elements an
// array holds: such a constant costs no more than its text to refuse.
bool ReadArrayConstant(std::string_view s, size_t& i, Token& t, bool& tooLarge) {
    auto a = std::make_shared<Array>();
    int64_t cols = 0, col = 0;
    ++i;
    for (;;) {
        while (i < s.size() && IsBlankChar(s[i])) ++i;
        if (i >= s.size()) return false;
        const char c = s[i];
        Value v;
        if (c == '"') {
            std::string text;
            if (!ReadTextLiteral(s, i, text)) return false;
            v = Value::Str(std::move(text));
        } else if (c == '#') {
            Error e{};
            const size_t n = ReadErrorLiteral(s, i, e);
            if (n == 0) return false;
            t.Capitals.emplace_back(i, n);
            v = Value::Fail(e);
            i += n;
        } else if (c == '-' || c == '+' || IsDecimalDigit(c) || c == '.') {
            const bool negative = c == '-';
            if (c == '-' || c == '+') ++i;
            double d = 0;
            if (!ReadNumberAt(s, i, d)) return false;
            v = Value::Number(negative ? -d : d);
        } else {
            size_t end = i;
            while (end < s.size() && IsNameChar(s[end])) ++end;
            const std::string_view name = s.substr(i, end - i);
            if (name.size() == 4 && strncasecmp(name.data(), "TRUE", 4) == 0)
                v = Value::Boolean(true);
            else if (name.size() == 5 && strncasecmp(name.data(), "FALSE", 5) == 0)
                v = Value::Boolean(false);
            else
                return false;
            t.Capitals.emplace_back(i, name.size());
            i = end;
        }
        if (int64_t(a->Cells.size()) >= kMaxArrayCells) {
            tooLarge = true;
            return false;
        }
        a->Cells.push_back(std::move(v));
        ++col;
        while (i < s.size() && IsBlankChar(s[i])) ++i;
        if (i >= s.size()) return false;
        if (s[i] == ',') {
            ++i;
            continue;
        }
        if (s[i] != ';' && s[i] != '}') return false;
        if (cols == 0) cols = col;
        if (col != cols) return false;
        col = 0;
        if (s[i++] == '}') break;
    }
    a->Cols = int32_t(cols);
    a->Rows = int32_t(int64_t(a->Cells.size()) / cols);
    t.Arr = std::move(a);
    return true;
}

// A defined name of a sheet after its "!" at i ("Costs!Rate"): the token
// made a name with its sheet, i past it; false for none there.
bool ReadSheetsName(std::string_view s, size_t& i, Token& t) {
    size_t end = i;
    while (end < s.size() && IsNameChar(s[end])) ++end;
    if (end == i || IsDecimalDigit(s[i]) || s[i] == '.' || (end < s.size() && s[end] == '(')) return false;
    t.K = Token::Kind::Name;
    t.Text = std::string(s.substr(i, end - i));
    i = end;
    return true;
}

// The text as tokens; false when it cannot be read (tooLarge: an array
// constant past the elements an array holds).
bool Tokenize(std::string_view s, std::vector<Token>& out, bool* tooLarge) {
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsBlankChar(s[i])) ++i;
        // Built in its place: a token holds strings that a move would copy
        // field by field.
        Token& t = out.emplace_back();
        if (i >= s.size()) return true;
        const char c = s[i];
        const size_t start = i;
        if (c == '"') {
            std::string text;
            if (!ReadTextLiteral(s, i, text)) return false;
            t.K = Token::Kind::Text;
            t.Text = std::move(text);
        } else if (c == '#') {
            const size_t n = ReadErrorLiteral(s, i, t.E);
            if (n == 0) return false;
            t.K = Token::Kind::Err;
            i += n;
        } else if (c == '{') {
            bool large = false;
            if (!ReadArrayConstant(s, i, t, large)) {
                if (tooLarge) *tooLarge = large;
                return false;
            }
            t.K = Token::Kind::Constant;
        } else if (c == '\'') {
            // A quoted sheet name ('' a quote inside), then "!" and coordinates.
            std::string name;
            ++i;
            for (;;) {
                if (i >= s.size()) return false;
                if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        name += '\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                name += s[i++];
            }
            if (i >= s.size() || s[i] != '!') return false;
            size_t end = 0;
            if (!ReadCoords(s, i + 1, t.R, end)) {
                ++i;
                t.R.CoordsAt = i;
                if (!ReadSheetsName(s, i, t)) return false;
                t.R.HasSheet = true;
                t.R.SheetName = std::move(name);
                t.At = start;
                t.Size = i - start;
                continue;
            }
            t.K = Token::Kind::Ref;
            t.R.HasSheet = true;
            t.R.SheetName = std::move(name);
            t.R.CoordsAt = i + 1;
            t.R.Begin = start;
            t.R.End = end;
            i = end;
        } else if (IsDecimalDigit(c) || c == '.' || c == '$' || IsNameChar(c)) {
            size_t end = 0;
            size_t nameEnd = i;
            while (nameEnd < s.size() && IsNameChar(s[nameEnd])) ++nameEnd;
            size_t after = nameEnd;
            while (after < s.size() && IsBlankChar(s[after])) ++after;
            const bool startsName = c != '$' && !IsDecimalDigit(c) && c != '.';
            if (startsName && after < s.size() && s[after] == '(') {
                t.K = Token::Kind::Func;
                t.Text = std::string(s.substr(i, nameEnd - i));
                i = after + 1;
            } else if (startsName && nameEnd < s.size() && s[nameEnd] == '!') {
                t.R.HasSheet = true;
                t.R.SheetName = std::string(s.substr(i, nameEnd - i));
                if (ReadCoords(s, nameEnd + 1, t.R, end)) {
                    t.K = Token::Kind::Ref;
                    t.R.CoordsAt = nameEnd + 1;
                    t.R.Begin = start;
                    t.R.End = end;
                    i = end;
                } else {
                    i = nameEnd + 1;
                    t.R.CoordsAt = i;
                    if (!ReadSheetsName(s, i, t)) return false;
                }
            } else if (c != '.' && ReadCoords(s, i, t.R, end)) {
                t.K = Token::Kind::Ref;
                t.R.CoordsAt = i;
                t.R.Begin = start;
                t.R.End = end;
                i = end;
            } else if (IsDecimalDigit(c) || c == '.') {
                if (!ReadNumberAt(s, i, t.Num)) return false;
                t.K = Token::Kind::Number;
            } else if (c == '$') {
                return false;
            } else {
                const std::string_view name = s.substr(i, nameEnd - i);
                if (name.size() == 4 && strncasecmp(name.data(), "TRUE", 4) == 0) {
                    t.K = Token::Kind::Boolean;
                    t.Num = 1;
                } else if (name.size() == 5 && strncasecmp(name.data(), "FALSE", 5) == 0) {
                    t.K = Token::Kind::Boolean;
                } else {
                    t.K = Token::Kind::Name;
                    // A table's structured reference is one name with its brackets.
                    if (nameEnd < s.size() && s[nameEnd] == '[') {
                        const size_t end = StructuredRefEnd(s, nameEnd);
                        if (end == 0) return false;
                        nameEnd = end;
                    }
                    t.Text = std::string(s.substr(i, nameEnd - i));
                }
                i = nameEnd;
            }
        } else if (c == '(') {
            t.K = Token::Kind::Open, ++i;
        } else if (c == ')') {
            t.K = Token::Kind::Close, ++i;
        } else if (c == ',') {
            t.K = Token::Kind::Comma, ++i;
        } else if (c == ':') {
            t.K = Token::Kind::Colon, ++i;
        } else if (c == '<' && i + 1 < s.size() && (s[i + 1] == '=' || s[i + 1] == '>')) {
            t.K = Token::Kind::Operator, t.Text = std::string(s.substr(i, 2)), i += 2;
        } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '=') {
            t.K = Token::Kind::Operator, t.Text = ">=", i += 2;
        } else if (std::char_traits<char>::find("+-*/^&=<>%", 10, c)) {
            t.K = Token::Kind::Operator, t.Text = std::string(1, c), ++i;
        } else {
            return false;
        }
        t.At = start;
        t.Size = i - start;
    }
}

} // namespace platform::sheet::formula::lex
