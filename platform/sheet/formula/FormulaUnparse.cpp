// A formula's text written back: the names the book knows in capitals, and
// how the cell shows the result (a date, a time, a number).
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

std::string FormulaInCapitals(std::string_view text) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    std::string out(text);
    if (!Tokenize(text, tokens)) return out;
    const auto upper = [&](size_t at, size_t size) {
        for (size_t i = at; i < at + size && i < out.size(); ++i)
            if (out[i] >= 'a' && out[i] <= 'z') out[i] = char(out[i] - 'a' + 'A');
    };
    for (const auto& t : tokens) switch (t.K) {
        case Token::Kind::Func:
            // Only names the book knows: an unknown one stays as typed.
            if (FindFunction(t.Text)) upper(t.At, t.Text.size());
            break;
        case Token::Kind::Ref: upper(t.R.CoordsAt, t.R.End - t.R.CoordsAt); break;
        case Token::Kind::Boolean:
        case Token::Kind::Err: upper(t.At, t.Size); break;
        case Token::Kind::Constant:
            for (const auto& [at, size] : t.Capitals) upper(at, size);
            break;
        default: break;
        }
    return out;
}

namespace {

// The function names whose result a spreadsheet shows as a date or a time.
// EDATE, EOMONTH and DATEVALUE are not among them: Calc and Excel show
// their serial numbers until the cell is given a date format.
ShownAs ShownAsOfFunction(std::string_view name) {
    static const struct {
        const char* Name;
        ShownAs As;
    } kShown[] = {
        {"DATE", ShownAs::Date},
        {"TODAY", ShownAs::Date},
        {"TIME", ShownAs::Time},
        {"NOW", ShownAs::DateTime},
    };
    for (const auto& k : kShown)
        if (name.size() == std::strlen(k.Name) && strncasecmp(name.data(), k.Name, name.size()) == 0) return k.As;
    return ShownAs::Number;
}

// Tokens [begin, end) of one expression: a date plus or minus a number stays
// a date ("=TODAY()+7"), a date minus a date is a number of days, and any
// other operator gives a number.
ShownAs ShownAsOf(const std::vector<Token>& t, size_t begin, size_t end) {
    if (begin >= end) return ShownAs::Number;
    // Split at the operators outside parentheses.
    std::vector<std::pair<size_t, size_t>> terms;
    std::vector<char> signs;
    int depth = 0;
    size_t start = begin;
    if (t[begin].K == Token::Kind::Operator) {
        if (t[begin].Text != "+") return ShownAs::Number;
        start = ++begin;
    }
    for (size_t i = begin; i < end; ++i) {
        const Token::Kind k = t[i].K;
        if (k == Token::Kind::Func || k == Token::Kind::Open) ++depth;
        else if (k == Token::Kind::Close) --depth;
        else if (depth == 0 && k != Token::Kind::Operator && k != Token::Kind::Number && k != Token::Kind::Ref &&
                 k != Token::Kind::Name)
            return ShownAs::Number;
        else if (depth == 0 && k == Token::Kind::Operator) {
            if (t[i].Text != "+" && t[i].Text != "-") return ShownAs::Number;
            terms.emplace_back(start, i);
            signs.push_back(t[i].Text[0]);
            start = i + 1;
        }
    }
    terms.emplace_back(start, end);
    const auto term = [&](size_t b, size_t e) {
        if (e - b < 2 || t[e - 1].K != Token::Kind::Close) return ShownAs::Number;
        // One call or one parenthesis spanning the whole term.
        int d = 0;
        for (size_t i = b; i < e; ++i) {
            if (t[i].K == Token::Kind::Func || t[i].K == Token::Kind::Open) ++d;
            if (t[i].K == Token::Kind::Close && --d == 0 && i + 1 != e) return ShownAs::Number;
        }
        if (t[b].K == Token::Kind::Func) return ShownAsOfFunction(t[b].Text);
        if (t[b].K == Token::Kind::Open) return ShownAsOf(t, b + 1, e - 1);
        return ShownAs::Number;
    };
    ShownAs out = term(terms[0].first, terms[0].second);
    for (size_t i = 1; i < terms.size(); ++i) {
        const ShownAs next = term(terms[i].first, terms[i].second);
        if (signs[i - 1] == '+') {
            if (out == ShownAs::Number) out = next;
            else if (next != ShownAs::Number && next != out) out = ShownAs::DateTime;
        } else if (next != ShownAs::Number) {
            out = out == ShownAs::DateTime && next == ShownAs::Time ? ShownAs::DateTime : ShownAs::Number;
        }
    }
    return out;
}

} // namespace

ShownAs FormulaShownAs(std::string_view text) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    if (!Tokenize(text, tokens) || tokens.empty()) return ShownAs::Number;
    return ShownAsOf(tokens, 0, tokens.size() - 1);  // the last is the end
}

} // namespace platform::sheet::formula
