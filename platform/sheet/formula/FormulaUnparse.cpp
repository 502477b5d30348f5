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

using formats::CodeKind;

bool IsDateOrTime(CodeKind k) {
    return k == CodeKind::Date || k == CodeKind::Time || k == CodeKind::DateTime || k == CodeKind::Duration;
}

ImpliedFormat OfKind(CodeKind k) { return {k, {}}; }

// A date or time added to or taken from another, as Calc tells the result:
// two equal times give an elapsed time, two dates days; a date or time
// beside a plain number stays what it is; a date and a time make both.
CodeKind DatesAddedOrTaken(CodeKind a, CodeKind b) {
    // An elapsed time ([h]:mm) counts as a time here, as in Calc.
    const auto norm = [](CodeKind k) {
        return k == CodeKind::Duration ? CodeKind::Time : IsDateOrTime(k) ? k : CodeKind::Number;
    };
    const CodeKind x = norm(a), y = norm(b);
    if (x == y) return x == CodeKind::Time || x == CodeKind::DateTime || x == CodeKind::Duration ? CodeKind::Duration
                                                                                                : CodeKind::Number;
    if (x == CodeKind::Number) return y;
    if (y == CodeKind::Number) return x;
    const bool date = x == CodeKind::Date || y == CodeKind::Date || x == CodeKind::DateTime || y == CodeKind::DateTime;
    return date && (x == CodeKind::Time || y == CodeKind::Time) ? CodeKind::DateTime : CodeKind::Number;
}

struct ImpliedWalk {
    const std::function<std::string(const Ref&)>& CellFormat;

    ImpliedFormat OfRef(const Ref& r) const {
        std::string code = CellFormat(r);
        const CodeKind k = formats::FormatCodeKind(code);
        return {k, std::move(code)};
    }

    ImpliedFormat Of(const Node& n, int depth) const {
        if (depth > kMaxNesting) return {};
        switch (n.K) {
        case Node::Kind::Ref: return OfRef(n.R);
        case Node::Kind::Plus: return n.Kids().empty() ? ImpliedFormat{} : Of(n.Kids()[0], depth + 1);
        case Node::Kind::Call: {
            const FunctionInfo* f = n.Fn();
            if (!f) return {};
            const std::string_view name = f->Name;
            switch (ShownAsOfFunction(name)) {
            case ShownAs::Date: return OfKind(CodeKind::Date);
            case ShownAs::Time: return OfKind(CodeKind::Time);
            case ShownAs::DateTime: return OfKind(CodeKind::DateTime);
            default: break;
            }
            // These show their result as the first cell they read shows its own.
            if ((name == "SUM" || name == "AVERAGE" || name == "MIN" || name == "MAX") && !n.Kids().empty())
                return Of(n.Kids()[0], depth + 1);
            return {};
        }
        case Node::Kind::Chain: {
            const NodeList& kids = n.Kids();
            ImpliedFormat out = Of(kids[0], depth + 1);
            for (size_t i = 1; i < kids.size(); ++i) {
                const Op op = n.OpAt(i - 1);
                const ImpliedFormat next = Of(kids[i], depth + 1);
                if (op == Op::Add || op == Op::Sub) {
                    if (out.Kind == CodeKind::Currency) continue;
                    if (next.Kind == CodeKind::Currency) {
                        out = next;
                        continue;
                    }
                    const CodeKind k = DatesAddedOrTaken(out.Kind, next.Kind);
                    const bool percent = out.Kind == CodeKind::Percent || next.Kind == CodeKind::Percent;
                    out = OfKind(k == CodeKind::Number && percent ? CodeKind::Percent : k);
                } else if (op == Op::Mul) {
                    if (out.Kind != CodeKind::Currency) out = next.Kind == CodeKind::Currency ? next : ImpliedFormat{};
                } else if (op == Op::Div) {
                    if (out.Kind != CodeKind::Currency || next.Kind == CodeKind::Currency) out = {};
                } else {
                    return {};
                }
            }
            return out;
        }
        default: return {};
        }
    }
};

} // namespace

ImpliedFormat FormulaImpliedFormat(std::string_view text, int sheet, const SheetNames& names,
                                   const std::function<std::string(const Ref&)>& cellFormat) {
    return FormulaImpliedFormat(ParseFormula(text, sheet, names), cellFormat);
}

ImpliedFormat FormulaImpliedFormat(const Parsed& p, const std::function<std::string(const Ref&)>& cellFormat) {
    if (p.Failed) return {};
    return ImpliedWalk{cellFormat}.Of(p.Root, 0);
}

ShownAs FormulaShownAs(std::string_view text) {
    TokenList list;
    std::vector<Token>& tokens = list.V;
    if (!Tokenize(text, tokens) || tokens.empty()) return ShownAs::Number;
    return ShownAsOf(tokens, 0, tokens.size() - 1);  // the last is the end
}

} // namespace platform::sheet::formula
