#include "platform/sheet/formula/FormulaFaults.h"

#include "platform/sheet/formula/FormulaFunctions.h"
#include "platform/sheet/formula/FormulaLexer.h"

#include <vector>

namespace platform::sheet::formula {

namespace {

using lex::Token;

bool IsPrefix(const Token& t) { return t.K == Token::Kind::Operator && (t.Text == "+" || t.Text == "-"); }
bool IsPostfix(const Token& t) { return t.K == Token::Kind::Operator && t.Text == "%"; }
bool IsInfix(const Token& t) { return t.K == Token::Kind::Operator && !IsPostfix(t); }

// Where an operand must come: at the start, after a bracket, a separator
// or an operator that takes one on its right.
bool WantsOperand(const Token* before) {
    return !before || before->K == Token::Kind::Open || before->K == Token::Kind::Func ||
           before->K == Token::Kind::Comma || before->K == Token::Kind::Colon || IsInfix(*before);
}

std::string Counted(int n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); }

// Each call's arguments as typed, against the counts its function takes.
FormulaFault ArgumentCounts(const std::vector<Token>& tokens) {
    struct Open {
        const Token* Call;  // null for a bracket
        size_t At;
        int Commas;
    };
    std::vector<Open> open;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        if (t.K == Token::Kind::Func || t.K == Token::Kind::Open) {
            open.push_back({t.K == Token::Kind::Func ? &t : nullptr, i, 0});
        } else if (t.K == Token::Kind::Comma && !open.empty()) {
            ++open.back().Commas;
        } else if (t.K == Token::Kind::Close && !open.empty()) {
            const Open o = open.back();
            open.pop_back();
            const FunctionInfo* f = o.Call ? FindFunction(o.Call->Text) : nullptr;
            if (!f) continue;
            const int given = i == o.At + 1 ? 0 : o.Commas + 1;
            if (given >= f->MinArgs && (f->MaxArgs == 255 || given <= f->MaxArgs)) continue;
            std::string takes = f->MinArgs == f->MaxArgs ? Counted(f->MinArgs)
                                : f->MaxArgs == 255     ? "at least " + Counted(f->MinArgs)
                                                        : std::to_string(f->MinArgs) + " to " + Counted(f->MaxArgs);
            return {FormulaFaultKind::ArgumentCount, std::string(given < f->MinArgs ? "Too few" : "Too many") +
                                                         " arguments: " + f->Name + " takes " + takes + ", " +
                                                         std::to_string(given) + " given."};
        }
    }
    return {};
}

// Why a text the parser refused cannot be read, where the tokens show it.
FormulaFault SyntaxFault(std::string_view text, const std::vector<Token>& tokens, bool readable) {
    if (!readable) {
        // The token that could not be read is the last one, left unset.
        size_t quotes = 0;
        for (char c : text) quotes += c == '"';
        if (quotes % 2) return {FormulaFaultKind::Syntax, "A text in quotation marks is not closed."};
        return {FormulaFaultKind::Syntax, "The formula holds a character or a name that cannot be read."};
    }
    int depth = 0;
    const Token* before = nullptr;
    for (const Token& t : tokens) {
        if (t.K == Token::Kind::End) break;
        if (t.K == Token::Kind::Func || t.K == Token::Kind::Open) ++depth;
        if (t.K == Token::Kind::Close && --depth < 0)
            return {FormulaFaultKind::Syntax, "A closing bracket has no opening bracket."};
        if (t.K == Token::Kind::Operator && !IsPrefix(t) && WantsOperand(before))
            return {FormulaFaultKind::Syntax, "The operator " + t.Text + " has no operand before it."};
        if ((t.K == Token::Kind::Close || t.K == Token::Kind::Comma) && before && IsInfix(*before))
            return {FormulaFaultKind::Syntax, "The operator " + before->Text + " has no operand after it."};
        before = &t;
    }
    if (before && IsInfix(*before))
        return {FormulaFaultKind::Syntax, "The operator " + before->Text + " has no operand after it."};
    return {FormulaFaultKind::Syntax, "The formula cannot be read: an operator or a separator is missing or misplaced."};
}

} // namespace

FormulaFault FindFormulaFault(std::string_view text) {
    lex::LexedFormula lexed(text);
    std::vector<Token> tokens = lexed.Tokens.V;
    const bool readable = lexed.Readable;
    // The parser judges: what it reads is no fault of syntax (names and
    // sheets unknown here read as errors of their own).
    const Parsed p = ParseFormulaTokens(lexed, 0, SheetNames{}, nullptr, 0, 0);
    if (p.Failed && p.Err == Error::Name) return SyntaxFault(text, tokens, readable);
    if (p.Failed) return {};
    return ArgumentCounts(tokens);
}

} // namespace platform::sheet::formula
