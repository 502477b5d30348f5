/*
 * Turns script text into the tree that is later run, in a single forward pass over a token list.
 * Lex cuts the whole text into tokens closed by an End token, and a recursive-descent parser then
 * resolves names, works out constants and adds routines, globals and enums to the program as it
 * meets them. Names therefore have to be declared before they are used. Symbols live in a global
 * table and in a local one that is emptied around each routine. Problems are thrown as
 * TCompileError with a position, which ends the parse.
 */
#include "platform/core/script/ScriptInternal.h"
#include "platform/core/Letters.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unordered_map>

// The lexer and the parser: script text to the syntax tree the run time walks.

namespace platform::script {

using namespace detail;

// ---------------------------------------------------------------- lexer

namespace detail {

// The library also runs its type and method declarations through this. The result ends with an End
// token even for an empty text, and callers rely on that to read ahead without checking the size.
std::vector<TToken> Lex(const std::string& src) {
    std::vector<TToken> out;
    size_t i = 0, n = src.size();
    int line = 1;
    size_t lineStart = 0;
    // Columns count letters: a held letter beyond 1252 is one.
    const bool held = MayHoldLetters(src);
    // A running count, so that asking for rising positions on one line walks the line once instead
    // of once per token.
    size_t countedTo = 0, counted = 0; // letters of the line before countedTo
    auto pos = [&](size_t at) {
        if (!held) return TPosition{line, int(at - lineStart) + 1};
        // Starts over at the line's first byte when a new line has begun or an earlier place is
        // asked for.
        if (countedTo < lineStart || countedTo > at) countedTo = lineStart, counted = 0;
        while (countedTo < at) countedTo += platform::LetterSize(src, countedTo), ++counted;
        return TPosition{line, int(counted) + 1};
    };
    // Called inside comments too, so the positions after a comment of several lines stay right.
    auto newline = [&](size_t at) {
        ++line;
        lineStart = at + 1;
    };
    while (true) {
        // blanks and comments
        while (i < n) {
            char c = src[i];
            if (c == '\n') {
                newline(i);
                ++i;
            } else if (uint8_t(c) <= ' ') {
                ++i;
            } else if (c == '{') {
                // Taken before the scan, since the scan moves line and lineStart while the error
                // has to point at the opening brace.
                TPosition p = pos(i);
                size_t j = i + 1;
                // The first closing brace ends the comment; braces do not nest.
                while (j < n && src[j] != '}') {
                    if (src[j] == '\n') newline(j);
                    ++j;
                }
                if (j >= n) throw TCompileError{"Unterminated comment", p};
                i = j + 1;
            } else if (c == '(' && i + 1 < n && src[i + 1] == '*') {
                TPosition p = pos(i);
                // Starting after the star means "(*)" does not close itself.
                size_t j = i + 2;
                while (j + 1 < n && !(src[j] == '*' && src[j + 1] == ')')) {
                    if (src[j] == '\n') newline(j);
                    ++j;
                }
                if (j + 1 >= n) throw TCompileError{"Unterminated comment", p};
                i = j + 2;
            } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
                while (i < n && src[i] != '\n') ++i;
            } else {
                break;
            }
        }
        TToken t;
        // Taken after blanks and comments, so it is the place of the token itself.
        t.Pos = pos(i);
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        char c = src[i];
        if (std::isalpha(uint8_t(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(uint8_t(src[j])) || src[j] == '_')) ++j;
            // Text keeps the spelling for messages, and Up is what gets compared.
            t.Kind = TTok::Ident;
            t.Text = src.substr(i, j - i);
            t.Up = Upper(t.Text);
            i = j;
        } else if (std::isdigit(uint8_t(c)) || (c == '$' && i + 1 < n && std::isxdigit(uint8_t(src[i + 1])))) {
            size_t j = i;
            bool real = false;
            if (c == '$') {
                ++j;
                uint64_t v = 0;
                while (j < n && std::isxdigit(uint8_t(src[j]))) {
                    char h = src[j++];
                    v = v * 16 + uint64_t(std::isdigit(uint8_t(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                    // Checked at each digit: a value that passed fits 32 bits, so the next step
                    // cannot overflow the 64-bit v.
                    if (v > 0xFFFFFFFFull) throw TCompileError{"Integer constant too large", t.Pos};
                }
                t.Kind = TTok::Int;
                // $FFFFFFFF fits the check above and wraps to -1.
                t.I = Wrap32(int64_t(v));
            } else {
                while (j < n && std::isdigit(uint8_t(src[j]))) ++j;
                // The point belongs to the number only when a digit follows. In "1..5" the 1 stays
                // an integer and ".." becomes its own token, which case ranges need.
                if (j + 1 < n && src[j] == '.' && std::isdigit(uint8_t(src[j + 1]))) {
                    real = true;
                    ++j;
                    while (j < n && std::isdigit(uint8_t(src[j]))) ++j;
                }
                if (j < n && (src[j] == 'e' || src[j] == 'E')) {
                    // Looks ahead with k and commits to j only when digits follow, so "1e" gives
                    // the integer 1 and then the identifier e.
                    size_t k = j + 1;
                    if (k < n && (src[k] == '+' || src[k] == '-')) ++k;
                    if (k < n && std::isdigit(uint8_t(src[k]))) {
                        real = true;
                        j = k;
                        while (j < n && std::isdigit(uint8_t(src[j]))) ++j;
                    }
                }
                std::string text = src.substr(i, j - i);
                if (real) {
                    t.Kind = TTok::Real;
                    t.D = std::strtod(text.c_str(), nullptr);
                } else {
                    // The length test runs first because std::stoull throws on numbers beyond 64
                    // bits. Ten digits fit, and values up to 4294967295 are accepted and wrapped
                    // like the hexadecimal ones.
                    if (text.size() > 10 || std::stoull(text) > 0xFFFFFFFFull)
                        throw TCompileError{"Integer constant too large", t.Pos};
                    t.Kind = TTok::Int;
                    t.I = Wrap32(int64_t(std::stoull(text)));
                }
            }
            i = j;
        } else if (c == '\'' || c == '#') {
            t.Kind = TTok::Str;
            // Adjacent quoted parts and character codes join into one token: 'ab'#13#10 is a
            // single text of four bytes.
            while (i < n && (src[i] == '\'' || src[i] == '#')) {
                if (src[i] == '#') {
                    size_t j = i + 1;
                    uint32_t v = 0;
                    if (j < n && src[j] == '$') {
                        ++j;
                        size_t k = j;
                        // Stops once v passes 255, so a long run of digits cannot overflow it; the
                        // check after the branches then refuses the code.
                        while (j < n && std::isxdigit(uint8_t(src[j])) && v <= 255) {
                            char h = src[j++];
                            v = v * 16 + uint32_t(std::isdigit(uint8_t(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                        }
                        // An unmoved j means that no digit followed.
                        if (j == k) throw TCompileError{"Character code expected", pos(i)};
                    } else {
                        size_t k = j;
                        while (j < n && std::isdigit(uint8_t(src[j])) && v <= 255) v = v * 10 + uint32_t(src[j++] - '0');
                        if (j == k) throw TCompileError{"Character code expected", pos(i)};
                    }
                    if (v > 255) throw TCompileError{"Character code out of range", pos(i)};
                    t.Text += char(v);
                    i = j;
                } else {
                    size_t j = i + 1;
                    while (true) {
                        // A quoted part must close on its own line. The error points at its
                        // opening quote, as i has not moved yet.
                        if (j >= n || src[j] == '\n') throw TCompileError{"Unterminated string", pos(i)};
                        if (src[j] == '\'') {
                            // A doubled quote stands for one: 'it''s' holds it's.
                            if (j + 1 < n && src[j + 1] == '\'') {
                                t.Text += '\'';
                                j += 2;
                                continue;
                            }
                            break;
                        }
                        t.Text += src[j++];
                    }
                    i = j + 1;
                }
            }
        } else {
            // These are tried before single characters, so ":=" is not split into ":" and "=".
            static const char* const two[] = {":=", "<=", ">=", "<>", ".."};
            t.Kind = TTok::Sym;
            for (const char* s : two)
                if (i + 1 < n && src[i] == s[0] && src[i + 1] == s[1]) t.Text = s;
            if (t.Text.empty()) {
                // The test for zero is needed because strchr also finds the terminator of its own
                // list.
                if (!std::strchr("+-*/=<>()[],;:.", c) || c == 0)
                    throw TCompileError{std::string("Unexpected character '") + c + "'", t.Pos};
                t.Text = std::string(1, c);
            }
            // Filled for symbols too, so Is can compare words and symbols in the same way.
            t.Up = t.Text;
            i += t.Text.size();
        }
        out.push_back(std::move(t));
    }
}

// Expects upper case. BREAK, CONTINUE and EXIT are not in the list: they lex and pass ExpectIdent
// as ordinary names, and ParseStatement picks them out before it tries a plain identifier.
bool IsKeyword(const std::string& up) {
    static const char* const words[] = {
        "PROGRAM", "CONST", "TYPE",  "VAR",   "PROCEDURE", "FUNCTION", "BEGIN", "END",    "IF",
        "THEN",    "ELSE",  "CASE",  "OF",    "FOR",       "TO",       "DOWNTO", "DO",    "WHILE",
        "REPEAT",  "UNTIL", "TRY",   "EXCEPT", "FINALLY",  "DIV",      "MOD",   "AND",    "OR",
        "XOR",     "NOT",   "SHL",   "SHR",   "NIL",       "CONSTRUCTOR", "PROPERTY"};
    for (const char* w : words)
        if (up == w) return true;
    return false;
}

} // namespace detail

// ---------------------------------------------------------------- parser

namespace {

// What a name means. Kind decides which other fields count: Value and Type for a constant, Type,
// Index and Where for a variable, Routine or Builtin for something callable, and Type alone for a
// type.
struct TSymbol {
    enum TKind : uint8_t { SConst, SVar, SRoutine, SType, SBuiltin } Kind;
    TValue Value;
    TType Type;
    // The meaning depends on Where: a global slot, a slot in the routine's frame, or the number of
    // a by-reference parameter.
    int Index = 0;
    TVarExpr::TWhere Where = TVarExpr::Global;
    TRoutine* Routine = nullptr;
    const TBuiltinInfo* Builtin = nullptr;
};

// Parses one script per instance. The position only moves forward; where one token is not enough
// to decide, Peek looks ahead instead of going back.
class TParser {
public:
    TParser(std::vector<TToken> toks, const TLibrary::TImpl* lib, TScriptEngine::TProgram& prog, const TLimits& limits);

    void ParseProgram();

private:
    // --- tokens
    const TToken& Cur() const { return t_[p_]; }
    // Clamped to the last token, so looking past the end yields End.
    const TToken& Peek(size_t k = 1) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool Is(const char* up) const;
    // Stays on the End token once there, which keeps Cur valid however often this is called.
    void Next() {
        if (p_ + 1 < t_.size()) ++p_;
    }
    [[noreturn]] void Error(const std::string& msg, TPosition pos) const;
    [[noreturn]] void Error(const std::string& msg) const;
    std::string Describe(const TToken& t) const;
    // "<what> expected but <the current token> found".
    [[noreturn]] void Unexpected(const std::string& what) const;
    [[noreturn]] void UnknownIdent(const std::string& name, TPosition pos) const;
    [[noreturn]] void DuplicateIdent(const std::string& name, TPosition pos) const;
    void Expect(const char* up);
    std::string ExpectIdent();

    // --- scopes
    void AddSym(const std::string& up, TSymbol s) { globals_[up] = std::move(s); }
    void Declare(const std::string& name, TSymbol s, TPosition pos);
    const TSymbol* Find(const std::string& up) const;
    int NewGlobal(const std::string& up, const TType& type);
    void AddEnumValues(const TEnumType* e);

    // --- nesting
    struct TNest {
        // Counts how deep the recursive parse methods are, for as long as the object lives, so
        // deeply nested source ends in an error before it can exhaust the stack. A constructor
        // that throws does not run the destructor, but that error ends the parse anyway.
        TParser& P;
        explicit TNest(TParser& p) : P(p) {
            if (++P.nest_ > P.limits_.MaxNesting) P.Error("Nesting too deep");
        }
        ~TNest() { --P.nest_; }
    };
    // The node, refused with its whole tree when too deep: the tree goes
    // with the error.
    template <typename T>
    PExpr Sized(std::unique_ptr<T> e) {
        // TNest cannot see every deep tree: a long chain such as 1+1+1+1 is parsed in a loop, yet
        // each operator puts the tree one level deeper. This check on Depth bounds what later
        // recursive walks have to descend.
        if (e->Depth > limits_.MaxNesting) Error("Expression too complex", e->Pos);
        return PExpr(std::move(e));
    }

    // --- declarations
    TType ParseType();
    void ParseConsts();
    TValue ConstValue(TExpr& e);
    bool HasVariables(TExpr& e);
    void ParseTypes();

    // "a, b, c" with where each name is.
    std::vector<std::pair<std::string, TPosition>> ParseNames();
    void ParseVars(TRoutine* r);
    void ParseRoutine();

    // --- statements
    void ParseStatementList(TCompoundStmt& into, std::initializer_list<const char*> enders);
    PStmt ParseStatement();
    PStmt ParseCase();
    PStmt ParseSimpleStatement();

    // --- expressions
    PExpr VarExpr(const TSymbol& s, TPosition pos);
    std::vector<PExpr> ParseArgs(); // after '('
    PExpr ParseArray();
    void CheckArgs(const std::vector<PExpr>& args, const std::vector<TParamDecl>& params, TPosition pos);
    PExpr ParseDesignator();
    PExpr Binary(TBinaryExpr::TOp op, PExpr l, PExpr r, TPosition pos);

    // One operator of a precedence level, by its upper-case text.
    struct TOpWord {
        const char* Up;
        TBinaryExpr::TOp Op;
    };
    bool MatchOp(std::initializer_list<TOpWord> ops, TBinaryExpr::TOp& op) const;
    // A left-associative level: operands from next, joined by the ops.
    PExpr ParseLevel(std::initializer_list<TOpWord> ops, PExpr (TParser::*next)());
    PExpr ParseExpression();
    PExpr ParseSimpleExpression();
    PExpr ParseTerm();
    PExpr ParseFactor();

    std::vector<TToken> t_;
    size_t p_ = 0;
    TScriptEngine::TProgram& prog_;
    const TLimits& limits_;
    // Both are keyed by upper-case names. The local table is consulted only while inRoutine_ is
    // set.
    std::unordered_map<std::string, TSymbol> globals_, locals_;
    bool inRoutine_ = false;
    // Set only while a function's or procedure's body is parsed, not during its heading or
    // declarations.
    TRoutine* currentRoutine_ = nullptr;
    // Number of loop bodies open around the current statement. Routines are declared outside
    // statements, so a routine body starts at zero.
    int loops_ = 0;
    int nest_ = 0;
};

// Fills the global table. AddSym overwrites without complaint, so the order decides who wins: a
// host type, enum value or global replaces a built-in of the same name. A null library leaves just
// the built-in names.
TParser::TParser(std::vector<TToken> toks, const TLibrary::TImpl* lib, TScriptEngine::TProgram& prog, const TLimits& limits)
    : t_(std::move(toks)), prog_(prog), limits_(limits) {
    std::map<std::string, TType> builtinTypes;
    AddBuiltinTypes(builtinTypes);
    for (auto& [name, type] : builtinTypes) AddSym(name, TSymbol{TSymbol::SType, {}, type});
    AddSym("TRUE", TSymbol{TSymbol::SConst, TValue::Bool(true), {TType::Boolean}});
    AddSym("FALSE", TSymbol{TSymbol::SConst, TValue::Bool(false), {TType::Boolean}});
    for (auto& b : kBuiltins) {
        TSymbol s{TSymbol::SBuiltin, {}, {}};
        s.Builtin = &b;
        AddSym(b.Name, s);
    }
    if (lib) {
        for (auto& [name, type] : lib->Types) {
            AddSym(name, TSymbol{TSymbol::SType, {}, type});
            // The values of a host enum become constants in their own right, usable without naming
            // the type.
            if (type.Kind == TType::Enum) AddEnumValues(type.EnumType);
        }
        for (auto& [name, type] : lib->Globals) {
            int slot = NewGlobal(Upper(name), type);
            // Records which slot each host global received, together with its type.
            prog_.HostGlobals.emplace_back(slot, type);
        }
    }
}

// The declaration sections may come in any order and repeat, and a name is visible only after its
// declaration. Tokens after the final "." are not looked at, though Lex has already read them and
// may have refused one.
void TParser::ParseProgram() {
    if (Cur().Kind == TTok::End) { // an empty script does nothing
        prog_.Main = std::make_unique<TCompoundStmt>();
        return;
    }
    if (Is("PROGRAM")) {
        Next();
        ExpectIdent();
        Expect(";");
    }
    while (true) {
        if (Is("CONST")) ParseConsts();
        else if (Is("TYPE")) ParseTypes();
        else if (Is("VAR")) ParseVars(nullptr);
        else if (Is("PROCEDURE") || Is("FUNCTION")) ParseRoutine();
        else break;
    }
    prog_.Main = std::make_unique<TCompoundStmt>();
    prog_.Main->Pos = Cur().Pos;
    Expect("BEGIN");
    ParseStatementList(*prog_.Main, {"END"});
    Expect("END");
    Expect(".");
}

// Expects an upper-case word or a symbol. The kind test keeps a string literal from being taken
// for a word.
bool TParser::Is(const char* up) const {
    const TToken& c = Cur();
    return (c.Kind == TTok::Ident || c.Kind == TTok::Sym) && c.Up == up;
}

void TParser::Error(const std::string& msg, TPosition pos) const {
    throw TCompileError{msg, pos};
}

void TParser::Error(const std::string& msg) const {
    Error(msg, Cur().Pos);
}

std::string TParser::Describe(const TToken& t) const {
    switch (t.Kind) {
    case TTok::End: return "end of script";
    case TTok::Str: return "string";
    case TTok::Int:
    case TTok::Real: return "number";
    default: return "'" + t.Text + "'";
    }
}

void TParser::Unexpected(const std::string& what) const {
    Error(what + " expected but " + Describe(Cur()) + " found");
}

void TParser::UnknownIdent(const std::string& name, TPosition pos) const {
    Error("Unknown identifier '" + name + "'", pos);
}

void TParser::DuplicateIdent(const std::string& name, TPosition pos) const {
    Error("Duplicate identifier '" + name + "'", pos);
}

// Consumes the token or fails. Expect("THEN") at the end of the text reports "'then' expected but
// end of script found".
void TParser::Expect(const char* up) {
    if (!Is(up)) {
        std::string want = up;
        for (char& c : want) c = char(std::tolower(uint8_t(c)));
        Unexpected("'" + want + "'");
    }
    Next();
}

std::string TParser::ExpectIdent() {
    // Keywords lex as identifiers, so they have to be turned away here.
    if (Cur().Kind != TTok::Ident || IsKeyword(Cur().Up)) Unexpected("Identifier");
    std::string s = Cur().Text;
    Next();
    return s;
}

// Adds a name to the scope in force and refuses duplicates, which AddSym does not do. At program
// level a built-in routine's name may be taken over, so a script can declare its own Trim, while a
// built-in type's name may not. Inside a routine only the routine's own names can clash, so a
// local may hide any global.
void TParser::Declare(const std::string& name, TSymbol s, TPosition pos) {
    std::string up = Upper(name);
    auto& scope = inRoutine_ ? locals_ : globals_;
    auto it = scope.find(up);
    if (it != scope.end() && (inRoutine_ || it->second.Kind != TSymbol::SBuiltin))
        DuplicateIdent(name, pos);
    scope[up] = std::move(s);
}

// Locals come first, so they hide globals. Returns null for an unknown name and leaves the error
// to the caller, which knows the position.
const TSymbol* TParser::Find(const std::string& up) const {
    if (inRoutine_) {
        auto it = locals_.find(up);
        if (it != locals_.end()) return &it->second;
    }
    auto it = globals_.find(up);
    return it == globals_.end() ? nullptr : &it->second;
}

int TParser::NewGlobal(const std::string& up, const TType& type) {
    // The slot is the index in GlobalTypes and GlobalNames, so both lists have to grow together.
    // There is no duplicate check here; ParseVars makes its own before calling.
    int slot = int(prog_.GlobalTypes.size());
    prog_.GlobalTypes.push_back(type);
    prog_.GlobalNames.push_back(up);
    TSymbol s{TSymbol::SVar, {}, type};
    s.Index = slot;
    s.Where = TVarExpr::Global;
    globals_[up] = s;
    return slot;
}

void TParser::AddEnumValues(const TEnumType* e) {
    for (size_t k = 0; k < e->Names.size(); ++k) {
        // The ordinal is the position in the declaration: in (red, green, blue), blue is 2.
        TValue v = TValue::Ord(int64_t(k));
        v.EnumType = e;
        AddSym(Upper(e->Names[k]), TSymbol{TSymbol::SConst, v, {TType::Enum, e, nullptr}});
    }
}

TType TParser::ParseType() {
    TPosition pos = Cur().Pos;
    if (Is("(")) {
        // The enum's address goes into its values and types, so it has to live in the program and
        // stay where it is.
        TEnumType& e = prog_.Enums.emplace_back();
        e.Name = "enumeration";
        Next();
        while (true) {
            TPosition np = Cur().Pos;
            e.Names.push_back(ExpectIdent());
            TValue v = TValue::Ord(int64_t(e.Names.size() - 1));
            v.EnumType = &e;
            // Each value is declared as soon as it is read, in the current scope, so a repeated
            // name is caught at its own position.
            Declare(e.Names.back(), TSymbol{TSymbol::SConst, v, {TType::Enum, &e, nullptr}}, np);
            if (!Is(",")) break;
            Next();
        }
        Expect(")");
        return TType{TType::Enum, &e, nullptr};
    }
    std::string name = ExpectIdent();
    const TSymbol* s = Find(Upper(name));
    if (!s) UnknownIdent(name, pos);
    if (s->Kind != TSymbol::SType) Error("Type expected", pos);
    return s->Type;
}

void TParser::ParseConsts() {
    Next();
    while (Cur().Kind == TTok::Ident && !IsKeyword(Cur().Up)) {
        TPosition pos = Cur().Pos;
        std::string name = ExpectIdent();
        Expect("=");
        PExpr e = ParseExpression();
        // Worked out at once, so a constant may build on earlier ones. It is declared after its
        // expression and therefore cannot refer to itself.
        TValue v = ConstValue(*e);
        TType t = e->Type;
        Expect(";");
        Declare(name, TSymbol{TSymbol::SConst, v, t}, pos);
    }
}

// Runs the expression during parsing, for constants and case labels. The run context has no
// variables to offer, which is why HasVariables must have refused them before Eval is called.
TValue TParser::ConstValue(TExpr& e) {
    TExec x;
    std::vector<TValue> none;
    x.Globals = &none;
    x.Limits = &limits_;
    // Constants are worked out under the run's own time limit.
    x.Deadline = limits_.Now() + std::chrono::milliseconds(limits_.MaxTimeMs);
    if (HasVariables(e)) Error("Constant expression expected", e.Pos);
    try {
        return e.Eval(x);
    } catch (const TRunError& err) {
        // A failure while computing, such as a division by zero, becomes a compile error at the
        // place where it happened.
        Error(err.Message, err.Pos);
    }
}

// Tells whether an expression needs a running script: a variable, a call of a script routine, an
// object's member or an object's creation. Built-ins over constants are allowed, so Length('abc')
// can define a constant. A node type that is not tested here counts as constant, so a new one that
// holds operands has to be added.
bool TParser::HasVariables(TExpr& e) {
    if (e.IsVariable() || dynamic_cast<TCallExpr*>(&e) || dynamic_cast<TMemberExpr*>(&e) ||
        dynamic_cast<TCreateExpr*>(&e))
        return true;
    if (auto* u = dynamic_cast<TUnaryExpr*>(&e)) return HasVariables(*u->E);
    if (auto* b = dynamic_cast<TBinaryExpr*>(&e)) return HasVariables(*b->L) || HasVariables(*b->R);
    if (auto* c = dynamic_cast<TCastExpr*>(&e)) return HasVariables(*c->E);
    if (auto* i = dynamic_cast<TIndexExpr*>(&e)) return HasVariables(*i->S) || HasVariables(*i->Index);
    if (auto* f = dynamic_cast<TBuiltinExpr*>(&e)) {
        if (f->Id == TBuiltin::Inc || f->Id == TBuiltin::Dec) return true;
        for (auto& a : f->Args)
            if (HasVariables(*a)) return true;
    }
    if (auto* a = dynamic_cast<TArrayExpr*>(&e)) {
        for (auto& it : a->Items)
            if (HasVariables(*it)) return true;
    }
    return false;
}

void TParser::ParseTypes() {
    Next();
    while (Cur().Kind == TTok::Ident && !IsKeyword(Cur().Up)) {
        TPosition pos = Cur().Pos;
        std::string name = ExpectIdent();
        Expect("=");
        TType t = ParseType();
        if (t.Kind == TType::Enum && t.EnumType->Name == "enumeration")
            const_cast<TEnumType*>(t.EnumType)->Name = name;
        Expect(";");
        Declare(name, TSymbol{TSymbol::SType, {}, t}, pos);
    }
}

std::vector<std::pair<std::string, TPosition>> TParser::ParseNames() {
    std::vector<std::pair<std::string, TPosition>> names;
    while (true) {
        TPosition pos = Cur().Pos;
        names.emplace_back(ExpectIdent(), pos);
        if (!Is(",")) break;
        Next();
    }
    return names;
}

// With a routine the variables take slots in its frame; with null they become program globals.
void TParser::ParseVars(TRoutine* r) {
    Next();
    while (Cur().Kind == TTok::Ident && !IsKeyword(Cur().Up)) {
        std::vector<std::pair<std::string, TPosition>> names = ParseNames();
        Expect(":");
        TType t = ParseType();
        Expect(";");
        for (auto& [name, pos] : names) {
            if (r) {
                TSymbol s{TSymbol::SVar, {}, t};
                // Read before the type is appended, so it is the index the new slot is about to
                // get.
                s.Index = int(r->SlotTypes.size());
                s.Where = TVarExpr::Local;
                r->SlotTypes.push_back(t);
                Declare(name, s, pos);
            } else {
                // NewGlobal would silently replace an existing name, so the rule of Declare is
                // applied here first: built-in routines may be covered, anything else is a
                // duplicate.
                if (globals_.count(Upper(name)) && globals_[Upper(name)].Kind != TSymbol::SBuiltin)
                    DuplicateIdent(name, pos);
                NewGlobal(Upper(name), t);
            }
        }
    }
}

// Reads a whole procedure or function. Value parameters take the first frame slots, then comes the
// function's result, then the local variables. For function F(a, b: Integer): Integer with one
// local, a and b are 0 and 1, the result is 2 and the local is 3.
void TParser::ParseRoutine() {
    auto r = std::make_unique<TRoutine>();
    r->IsFunction = Is("FUNCTION");
    Next();
    r->Pos = Cur().Pos;
    r->Name = ExpectIdent();
    TRoutine* routine = r.get();
    {
        TSymbol s{TSymbol::SRoutine, {}, {}};
        s.Routine = routine;
        // Declared before the body is read, so the routine can call itself. It happens while
        // inRoutine_ is still false, which puts the name in the global table.
        Declare(r->Name, s, r->Pos);
    }
    prog_.Routines.push_back(std::move(r));
    // From here on Declare writes to the local table, which has to start out empty.
    inRoutine_ = true;
    locals_.clear();
    if (Is("(")) {
        Next();
        while (!Is(")")) {
            bool byRef = false;
            if (Is("VAR") || Is("CONST")) {
                // CONST is treated as a plain value parameter.
                byRef = Is("VAR");
                Next();
            }
            std::vector<std::pair<std::string, TPosition>> names = ParseNames();
            Expect(":");
            TType t = ParseType();
            for (auto& [name, pos] : names) {
                routine->Params.push_back({name, t, byRef});
                TSymbol s{TSymbol::SVar, {}, t};
                if (byRef) {
                    // By-reference parameters are numbered on their own and take no frame slot.
                    // For (a: Integer; var b: Integer; c: Integer), a gets slot 0, b reference 0
                    // and c slot 1, so ParamSlot is 0, 0, 1.
                    s.Index = routine->RefCount++;
                    s.Where = TVarExpr::Ref;
                } else {
                    s.Index = int(routine->SlotTypes.size());
                    s.Where = TVarExpr::Local;
                    routine->SlotTypes.push_back(t);
                }
                // Runs parallel to Params: the same index describes the same parameter in both.
                routine->ParamSlot.push_back(s.Index);
                Declare(name, s, pos);
            }
            if (!Is(";")) break;
            Next();
        }
        Expect(")");
    }
    if (routine->IsFunction) {
        Expect(":");
        routine->Result = ParseType();
        routine->ResultSlot = int(routine->SlotTypes.size());
        routine->SlotTypes.push_back(routine->Result);
        TSymbol s{TSymbol::SVar, {}, routine->Result};
        s.Index = routine->ResultSlot;
        s.Where = TVarExpr::Local;
        // Result is an ordinary local name for the result slot, so declaring a local variable
        // called Result is a duplicate.
        locals_["RESULT"] = s;
    }
    Expect(";");
    while (true) {
        if (Is("VAR")) ParseVars(routine);
        else if (Is("CONST")) ParseConsts();
        else break;
    }
    auto body = std::make_unique<TCompoundStmt>();
    body->Pos = Cur().Pos;
    Expect("BEGIN");
    currentRoutine_ = routine;
    ParseStatementList(*body, {"END"});
    currentRoutine_ = nullptr;
    Expect("END");
    Expect(";");
    routine->Body = std::move(body);
    // Back to program scope. Clearing the locals matters for the next routine, whose names may be
    // the same.
    inRoutine_ = false;
    locals_.clear();
}

// Stops at an ender without consuming it, so the caller can tell which one it was. The second
// test, before the semicolon is demanded, lets the last statement go without one.
void TParser::ParseStatementList(TCompoundStmt& into, std::initializer_list<const char*> enders) {
    auto atEnd = [&] {
        for (const char* e : enders)
            if (Is(e)) return true;
        return false;
    };
    while (true) {
        if (atEnd()) break;
        PStmt s = ParseStatement();
        // An empty statement comes back as null and is dropped, so doubled semicolons do no harm.
        if (s) into.Items.push_back(std::move(s));
        if (atEnd()) break;
        if (!Is(";")) Unexpected("';'");
        Next();
    }
}

// Returns null for an empty statement, so a branch or loop body may be null in the finished tree.
// The position of the first token is set at the end for all kinds alike.
PStmt TParser::ParseStatement() {
    TNest nest(*this);
    TPosition pos = Cur().Pos;
    PStmt s;
    if (Is("BEGIN")) {
        Next();
        auto c = std::make_unique<TCompoundStmt>();
        ParseStatementList(*c, {"END"});
        Expect("END");
        s = std::move(c);
    } else if (Is("IF")) {
        Next();
        auto st = std::make_unique<TIfStmt>();
        st->Cond = ParseExpression();
        Expect("THEN");
        // "if a then else b" leaves Then null. An ELSE is taken by the innermost IF still being
        // read, because that call sees it first.
        if (!Is("ELSE")) st->Then = ParseStatement();
        if (Is("ELSE")) {
            Next();
            st->Else = ParseStatement();
        }
        s = std::move(st);
    } else if (Is("CASE")) {
        s = ParseCase();
    } else if (Is("FOR")) {
        Next();
        auto st = std::make_unique<TForStmt>();
        TPosition vp = Cur().Pos;
        std::string name = ExpectIdent();
        const TSymbol* sym = Find(Upper(name));
        if (!sym) UnknownIdent(name, vp);
        // The type is checked here, before the bounds are parsed, so the error points at the
        // variable.
        if (sym->Kind != TSymbol::SVar || sym->Type.Kind != TType::Integer) Error("Integer variable expected", vp);
        st->Var = VarExpr(*sym, vp);
        Expect(":=");
        st->From = ParseExpression();
        if (Is("DOWNTO")) st->Down = true;
        else if (!Is("TO")) Unexpected("'to'");
        // Skips TO or DOWNTO, whichever was found.
        Next();
        st->To = ParseExpression();
        Expect("DO");
        // Raised around the body alone; Break and Continue are accepted while it is above zero.
        ++loops_;
        st->Body = ParseStatement();
        --loops_;
        s = std::move(st);
    } else if (Is("WHILE")) {
        Next();
        auto st = std::make_unique<TWhileStmt>();
        st->Cond = ParseExpression();
        Expect("DO");
        ++loops_;
        st->Body = ParseStatement();
        --loops_;
        s = std::move(st);
    } else if (Is("REPEAT")) {
        Next();
        auto st = std::make_unique<TRepeatStmt>();
        ++loops_;
        // The body is a list of its own, needing no BEGIN and END; UNTIL closes it.
        ParseStatementList(st->Body, {"UNTIL"});
        --loops_;
        Expect("UNTIL");
        st->Cond = ParseExpression();
        s = std::move(st);
    } else if (Is("TRY")) {
        Next();
        auto st = std::make_unique<TTryStmt>();
        // Either word ends the protected part, and exactly one of the two handlers follows. To
        // have both, a script nests one try in another.
        ParseStatementList(st->Body, {"EXCEPT", "FINALLY"});
        if (Is("EXCEPT")) {
            Next();
            st->Except = std::make_unique<TCompoundStmt>();
            ParseStatementList(*st->Except, {"END"});
        } else {
            Expect("FINALLY");
            st->Finally = std::make_unique<TCompoundStmt>();
            ParseStatementList(*st->Finally, {"END"});
        }
        Expect("END");
        s = std::move(st);
    } else if (Is("BREAK") || Is("CONTINUE")) {
        // Refused while parsing, so a jump without a loop to act on does not get into the tree.
        if (!loops_) Error(std::string(Is("BREAK") ? "Break" : "Continue") + " outside a loop");
        auto st = std::make_unique<TJumpStmt>();
        st->Flow = Is("BREAK") ? TFlow::Break : TFlow::Continue;
        Next();
        s = std::move(st);
    } else if (Is("EXIT")) {
        auto st = std::make_unique<TJumpStmt>();
        st->Flow = TFlow::Exit;
        Next();
        s = std::move(st);
    } else if (Is(";") || Is("END") || Is("UNTIL") || Is("EXCEPT") || Is("FINALLY") || Is("ELSE")) {
        // The token is left in place, as it belongs to whoever called: a list's separator or
        // ender, or the ELSE of an IF.
        return nullptr; // empty statement
    } else if (Cur().Kind == TTok::Ident && !IsKeyword(Cur().Up)) {
        s = ParseSimpleStatement();
    } else {
        Unexpected("Statement");
    }
    s->Pos = pos;
    return s;
}

// Labels are constants computed during parsing, and each is stored as a pair of bounds. "1..5, 9:"
// gives the pairs 1 to 5 and 9 to 9.
PStmt TParser::ParseCase() {
    Next();
    auto st = std::make_unique<TCaseStmt>();
    st->Selector = ParseExpression();
    Expect("OF");
    while (!Is("ELSE") && !Is("END")) {
        TCaseStmt::TBranch b;
        while (true) {
            PExpr lo = ParseExpression();
            TValue lv = ConstValue(*lo), hv = lv;
            if (Is("..")) {
                Next();
                PExpr hi = ParseExpression();
                hv = ConstValue(*hi);
            }
            b.Ranges.emplace_back(lv, hv);
            if (!Is(",")) break;
            Next();
        }
        Expect(":");
        b.Body = ParseStatement();
        st->Branches.push_back(std::move(b));
        // The semicolon may be missing after the last branch; without it the loop ends and ELSE or
        // END must follow.
        if (Is(";")) Next();
        else break;
    }
    if (Is("ELSE")) {
        Next();
        auto c = std::make_unique<TCompoundStmt>();
        ParseStatementList(*c, {"END"});
        st->Else = std::move(c);
    }
    Expect("END");
    return st;
}

// Tells assignments from calls by parsing the left side first and then looking at which node came
// out. Parts of that node are moved into the statement, so the node itself is spent afterwards.
PStmt TParser::ParseSimpleStatement() {
    TPosition pos = Cur().Pos;
    // assignment to the function's own name sets its result
    if (currentRoutine_ && currentRoutine_->IsFunction && Cur().Up == Upper(currentRoutine_->Name) &&
        Peek().Text == ":=") {
        // Steps over the name and the ":=". Without the ":=" the function's name is an ordinary
        // recursive call and takes the path below.
        Next();
        Next();
        auto st = std::make_unique<TAssignStmt>();
        auto v = std::make_unique<TVarExpr>();
        v->Pos = pos;
        v->Where = TVarExpr::Local;
        v->Index = currentRoutine_->ResultSlot;
        st->Target = std::move(v);
        st->TargetType = currentRoutine_->Result;
        st->Value = ParseExpression();
        return st;
    }
    PExpr target = ParseDesignator();
    if (Is(":=")) {
        Next();
        // A property is not a storage place, so the statement keeps the object and the property to
        // set instead of a target expression.
        if (auto* m = dynamic_cast<TMemberExpr*>(target.get()); m && m->Prop) {
            if (m->Prop->ReadOnly) Error("Property " + m->Prop->Name + " is read only", pos);
            auto st = std::make_unique<TPropAssignStmt>();
            st->Object = std::move(m->Object);
            st->Prop = m->Prop;
            st->Value = ParseExpression();
            return st;
        }
        // Setting one letter needs a variable holding the text; indexing anything else falls
        // through to the error below.
        if (auto* ix = dynamic_cast<TIndexExpr*>(target.get()); ix && ix->S->IsVariable()) {
            auto st = std::make_unique<TIndexAssignStmt>();
            st->Target = std::move(ix->S);
            st->Index = std::move(ix->Index);
            st->Value = ParseExpression();
            return st;
        }
        if (!target->IsVariable()) Error("Left side cannot be assigned to", pos);
        auto st = std::make_unique<TAssignStmt>();
        // Has to be read before target is moved away.
        st->TargetType = target->Type;
        st->Target = std::move(target);
        st->Value = ParseExpression();
        return st;
    }
    // Only what can have an effect may stand alone. A bare variable, constant, cast or property is
    // answered with a demand for ":=".
    const bool call = dynamic_cast<TCallExpr*>(target.get()) || dynamic_cast<TBuiltinExpr*>(target.get()) ||
                      (dynamic_cast<TMemberExpr*>(target.get()) &&
                       static_cast<TMemberExpr*>(target.get())->Method) ||
                      dynamic_cast<TCreateExpr*>(target.get());
    if (!call) Unexpected("':='");
    auto st = std::make_unique<TExprStmt>();
    st->E = std::move(target);
    return st;
}

PExpr TParser::VarExpr(const TSymbol& s, TPosition pos) {
    auto v = std::make_unique<TVarExpr>();
    v->Pos = pos;
    v->Where = s.Where;
    v->Index = s.Index;
    v->Type = s.Type;
    return v;
}

// Called with "(" as the current token, and accepts "()" as no arguments. An array is let through
// in any place here; CheckArgs and the built-in branch of ParseDesignator decide where it may
// stand.
std::vector<PExpr> TParser::ParseArgs() { // after '('
    std::vector<PExpr> args;
    Next();
    if (!Is(")")) {
        while (true) {
            args.push_back(Is("[") ? ParseArray() : ParseExpression());
            if (!Is(",")) break;
            Next();
        }
    }
    Expect(")");
    return args;
}

PExpr TParser::ParseArray() {
    auto a = std::make_unique<TArrayExpr>();
    a->Pos = Cur().Pos;
    Next();
    if (!Is("]")) {
        while (true) {
            a->Items.push_back(ParseExpression());
            // One more than the deepest item, so the limit sees through the array. Items are plain
            // expressions, so arrays do not nest directly.
            a->Depth = std::max(a->Depth, a->Items.back()->Depth + 1);
            if (!Is(",")) break;
            Next();
        }
    }
    Expect("]");
    return a;
}

// Checks the count for all parameters, and for VAR parameters also that the argument is a variable
// of the very same type. A routine writes straight into the caller's variable, so an Integer
// variable cannot be lent to a Double parameter.
void TParser::CheckArgs(const std::vector<PExpr>& args, const std::vector<TParamDecl>& params, TPosition pos) {
    if (args.size() != params.size())
        Error(args.size() < params.size() ? "Not enough actual parameters" : "Too many actual parameters", pos);
    for (size_t k = 0; k < args.size(); ++k) {
        if (dynamic_cast<TArrayExpr*>(args[k].get())) Error("Type mismatch", args[k]->Pos);
        if (params[k].ByRef && !args[k]->IsVariable()) Error("Variable expected", args[k]->Pos);
        const TType &a = args[k]->Type, &f = params[k].Type;
        // Enums and classes are compared by address: two enums with equal value names are still
        // different types.
        if (params[k].ByRef && (a.Kind != f.Kind || a.EnumType != f.EnumType || a.ClassType != f.ClassType))
            Error("Types of actual and formal var parameters must be identical", args[k]->Pos);
    }
}

// Parses a name and whatever hangs on it, as in a.B(1)[2]. The name's symbol selects the first
// node, then each selector wraps the node built so far, so the outermost node is the last
// selector.
PExpr TParser::ParseDesignator() {
    TNest nest(*this);
    TPosition pos = Cur().Pos;
    std::string name = ExpectIdent();
    const TSymbol* s = Find(Upper(name));
    if (!s) UnknownIdent(name, pos);
    PExpr e;
    switch (s->Kind) {
    case TSymbol::SConst: {
        auto c = std::make_unique<TConstExpr>();
        c->V = s->Value;
        c->Type = s->Type;
        e = std::move(c);
        break;
    }
    case TSymbol::SVar: e = VarExpr(*s, pos); break;
    case TSymbol::SRoutine: {
        auto c = std::make_unique<TCallExpr>();
        c->Routine = s->Routine;
        // The brackets are optional, so the bare name of a routine is a call with no arguments.
        if (Is("(")) c->Args = ParseArgs();
        CheckArgs(c->Args, s->Routine->Params, pos);
        c->Type = s->Routine->Result;
        for (auto& a : c->Args) c->Depth = std::max(c->Depth, a->Depth + 1);
        e = std::move(c);
        break;
    }
    case TSymbol::SBuiltin: {
        auto b = std::make_unique<TBuiltinExpr>();
        b->Id = s->Builtin->Id;
        b->MaxString = limits_.MaxStringLength;
        if (Is("(")) b->Args = ParseArgs();
        if (int(b->Args.size()) < s->Builtin->MinArgs) Error("Not enough actual parameters", pos);
        if (int(b->Args.size()) > s->Builtin->MaxArgs) Error("Too many actual parameters", pos);
        for (size_t k = 0; k < b->Args.size(); ++k) {
            const bool arrayAllowed = b->Id == TBuiltin::Format && k == 1;
            // One comparison covers both errors: an array where none belongs, and something else
            // where Format needs its array.
            if (arrayAllowed != bool(dynamic_cast<TArrayExpr*>(b->Args[k].get())))
                Error("Type mismatch", b->Args[k]->Pos);
            b->Depth = std::max(b->Depth, b->Args[k]->Depth + 1);
        }
        if ((b->Id == TBuiltin::Inc || b->Id == TBuiltin::Dec) && !b->Args[0]->IsVariable())
            Error("Variable expected", b->Args[0]->Pos);
        b->Type = TType{s->Builtin->Result};
        // Has to wait until Args is complete, because it judges each argument by those that
        // follow.
        b->Prepare();
        e = std::move(b);
        break;
    }
    case TSymbol::SType: {
        // A type name followed by "(" is a cast of exactly one expression.
        if (Is("(")) { // a cast
            Next();
            auto c = std::make_unique<TCastExpr>();
            c->E = ParseExpression();
            Expect(")");
            c->Type = s->Type;
            c->Depth = c->E->Depth + 1;
            e = std::move(c);
        } else if (s->Type.Kind == TType::Class && Is(".") && Peek().Up == "CREATE") {
            // Skips the "." and the word Create. The object's type is the class named here, not
            // the parent that may have declared the constructor.
            Next();
            Next();
            auto c = std::make_unique<TCreateExpr>();
            c->Class = s->Type.ClassType;
            c->Type = s->Type;
            e = std::move(c);
        } else {
            Error("Type identifier not allowed here", pos);
        }
        break;
    }
    }
    e->Pos = pos;
    // selectors: .member, [index]
    while (Is(".") || Is("[")) {
        // The position of the token after the ".", so member errors point at the member's name.
        TPosition sp = Peek().Pos;
        if (Is("[")) {
            Next();
            auto ix = std::make_unique<TIndexExpr>();
            ix->Pos = pos;
            ix->Index = ParseExpression();
            Expect("]");
            ix->Type = TType{TType::Char};
            // Reads e, so it has to come before e is moved into the node.
            ix->Depth = std::max(e->Depth, ix->Index->Depth) + 1;
            // If the index may write, it could change the text being indexed, so the text cannot
            // be read where it lies.
            ix->InPlace = !MayWrite(*ix->Index);
            ix->S = std::move(e);
            e = Sized(std::move(ix));
            continue;
        }
        Next();
        std::string member = ExpectIdent();
        if (e->Type.Kind != TType::Class) Error("Record, object or class type required", sp);
        auto m = std::make_unique<TMemberExpr>();
        m->Pos = sp;
        std::string up = Upper(member);
        // The whole parent chain is searched for a method before any property is tried, so an
        // inherited method wins over a property of the same name in the class itself.
        m->Method = e->Type.ClassType->FindMethod(up);
        if (!m->Method) m->Prop = e->Type.ClassType->FindProp(up);
        if (!m->Method && !m->Prop) UnknownIdent(member, sp);
        if (m->Method) {
            // Constructors are reached through the class name, in the branch for types above.
            if (m->Method->IsConstructor) Error("Constructor call on an instance", sp);
            if (Is("(")) m->Args = ParseArgs();
            CheckArgs(m->Args, m->Method->Params, sp);
            m->Type = m->Method->Result;
            for (auto& a : m->Args) m->Depth = std::max(m->Depth, a->Depth + 1);
        } else {
            m->Type = m->Prop->Type;
        }
        // Counts the object as well as the arguments, and must precede the move of e.
        m->Depth = std::max(m->Depth, e->Depth + 1);
        m->Object = std::move(e);
        e = Sized(std::move(m));
    }
    return e;
}

PExpr TParser::Binary(TBinaryExpr::TOp op, PExpr l, PExpr r, TPosition pos) {
    auto b = std::make_unique<TBinaryExpr>();
    b->Pos = pos;
    b->Op = op;
    b->MaxString = limits_.MaxStringLength;
    b->Depth = std::max(l->Depth, r->Depth) + 1;
    // Depends on the order of TOp: the comparisons must stay at Eq and after it, with the
    // arithmetic and logical operators before.
    if (op >= TBinaryExpr::Eq) b->Type = TType{TType::Boolean};
    // In s + F(x), an F that may write could change s, so the left value can be used in place only
    // if the right side writes nothing. Asked before r is moved.
    b->LeftInPlace = !MayWrite(*r);
    b->L = std::move(l);
    b->R = std::move(r);
    return Sized(std::move(b));
}

// Does not consume the operator, so callers can still take its position. When nothing matches, op
// is left as it was.
bool TParser::MatchOp(std::initializer_list<TOpWord> ops, TBinaryExpr::TOp& op) const {
    for (const TOpWord& w : ops) {
        if (Is(w.Up)) {
            op = w.Op;
            return true;
        }
    }
    return false;
}

// Each round makes the tree so far the left operand of the next one: 10 - 4 - 3 becomes (10 - 4) -
// 3, which is 3. The loop uses no recursion for the chain, so Sized in Binary is what limits its
// length.
PExpr TParser::ParseLevel(std::initializer_list<TOpWord> ops, PExpr (TParser::*next)()) {
    PExpr l = (this->*next)();
    TBinaryExpr::TOp op;
    while (MatchOp(ops, op)) {
        TPosition pos = Cur().Pos;
        Next();
        PExpr r = (this->*next)();
        l = Binary(op, std::move(l), std::move(r), pos);
    }
    return l;
}

PExpr TParser::ParseExpression() {
    TNest nest(*this);
    PExpr l = ParseSimpleExpression();
    TBinaryExpr::TOp op;
    // Takes at most one comparison. In "a = b = c" the second "=" is left over and the caller
    // reports it, unless brackets make one comparison an operand.
    if (!MatchOp({{"=", TBinaryExpr::Eq}, {"<>", TBinaryExpr::Ne}, {"<", TBinaryExpr::Lt},
                  {">", TBinaryExpr::Gt}, {"<=", TBinaryExpr::Le}, {">=", TBinaryExpr::Ge}},
                 op))
        return l;
    TPosition pos = Cur().Pos;
    Next();
    PExpr r = ParseSimpleExpression();
    return Binary(op, std::move(l), std::move(r), pos);
}

PExpr TParser::ParseSimpleExpression() {
    return ParseLevel({{"+", TBinaryExpr::Add}, {"-", TBinaryExpr::Sub}, {"OR", TBinaryExpr::Or},
                       {"XOR", TBinaryExpr::Xor}},
                      &TParser::ParseTerm);
}

// AND binds like multiplication, tighter than a comparison, so "a < b and c < d" starts out as a <
// (b and c). Scripts need brackets around each comparison.
PExpr TParser::ParseTerm() {
    return ParseLevel({{"*", TBinaryExpr::Mul}, {"/", TBinaryExpr::Divide}, {"DIV", TBinaryExpr::IntDiv},
                       {"MOD", TBinaryExpr::Mod}, {"AND", TBinaryExpr::And}, {"SHL", TBinaryExpr::Shl},
                       {"SHR", TBinaryExpr::Shr}},
                      &TParser::ParseFactor);
}

PExpr TParser::ParseFactor() {
    TNest nest(*this);
    const TToken& t = Cur();
    TPosition pos = t.Pos;
    // Builds the node and steps past the token. The tokens themselves do not change, so t still
    // refers to the same one afterwards.
    auto constant = [&](TValue v, TType::TKind kind) {
        auto c = std::make_unique<TConstExpr>();
        c->Pos = pos;
        c->V = std::move(v);
        c->Type = TType{kind};
        Next();
        return c;
    };
    switch (t.Kind) {
    case TTok::Int: return constant(TValue::Int(t.I), TType::Integer);
    case TTok::Real: return constant(TValue::Float(t.D), TType::Real);
    // 'a' is typed as Char, while 'ab' and the empty text are typed as String. The value is a text
    // in both cases.
    case TTok::Str: return constant(TValue::Str(t.Text), IsOneLetter(t.Text) ? TType::Char : TType::String);
    case TTok::End: Error("Unexpected end of script");
    default: break;
    }
    if (Is("(")) {
        Next();
        // Brackets leave no node of their own; they show only in the shape of the tree.
        PExpr e = ParseExpression();
        Expect(")");
        return e;
    }
    if (Is("NOT") || Is("-") || Is("+")) {
        auto u = std::make_unique<TUnaryExpr>();
        u->Pos = pos;
        u->Op = Cur().Up;
        Next();
        // Takes a single factor, so "-a * b" is (-a) * b and "not a = b" is (not a) = b. Repeated
        // signs recurse here, under the guard of TNest.
        u->E = ParseFactor();
        u->Type = u->E->Type;
        u->Depth = u->E->Depth + 1;
        return Sized(std::move(u));
    }
    // Typed as Any, because nil belongs to no single class.
    if (Is("NIL")) return constant(TValue(), TType::Any);
    if (t.Kind == TTok::Ident && !IsKeyword(t.Up)) return ParseDesignator();
    Unexpected("Expression");
}

} // namespace

// The text is lexed in full before parsing starts, so a bad character near the end is reported
// ahead of a syntax error near the beginning. The program is filled as parsing goes on and is left
// partly built when an error is thrown. Its nodes point at the library's classes, methods and
// properties, so the library has to outlive it.
void detail::ParseScript(const std::string& source, const TLibrary::TImpl* lib, TScriptEngine::TProgram& prog,
                         const TLimits& limits) {
    TParser parser(Lex(source), lib, prog, limits);
    parser.ParseProgram();
}

} // namespace platform::script
