#include "platform/core/script/ScriptEngine.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <unordered_map>

namespace platform::script {

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

int64_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

} // namespace

// ---------------------------------------------------------------- types

struct TEnumType {
    std::string Name;
    std::vector<std::string> Names;
};

struct TType {
    enum TKind : uint8_t { Any, Integer, Real, String, Char, Boolean, Enum, Class };
    TKind Kind = Any;
    const TEnumType* EnumType = nullptr;
    const TClassType* ClassType = nullptr;
};

struct TParamDecl {
    std::string Name;
    TType Type;
    bool ByRef = false;
};

struct TMethodDecl {
    std::string Name; // as declared
    std::vector<TParamDecl> Params;
    bool IsFunction = false;
    bool IsConstructor = false;
    bool IsFree = false;
    TType Result;
    TMethodFn Fn;
};

struct TPropDecl {
    std::string Name;
    TType Type;
    bool ReadOnly = false;
    TGetterFn Get;
    TSetterFn Set;
};

struct TClassType {
    std::string Name;
    const TClassType* Parent = nullptr;
    std::map<std::string, TMethodDecl> Methods; // by upper-case name
    std::map<std::string, TPropDecl> Props;
    TCreateFn Create;

    const TMethodDecl* FindMethod(const std::string& up) const {
        for (auto* c = this; c; c = c->Parent) {
            auto it = c->Methods.find(up);
            if (it != c->Methods.end()) return &it->second;
        }
        return nullptr;
    }
    const TPropDecl* FindProp(const std::string& up) const {
        for (auto* c = this; c; c = c->Parent) {
            auto it = c->Props.find(up);
            if (it != c->Props.end()) return &it->second;
        }
        return nullptr;
    }
    bool DerivesFrom(const TClassType* other) const {
        for (auto* c = this; c; c = c->Parent)
            if (c == other) return true;
        return false;
    }
};

// ---------------------------------------------------------------- lexer

namespace {

enum class TTok : uint8_t { End, Ident, Int, Real, Str, Sym };

struct TToken {
    TTok Kind = TTok::End;
    std::string Text; // identifiers: as written; symbols; string values
    std::string Up;   // identifiers and symbols upper-case
    int64_t I = 0;
    double D = 0;
    TPosition Pos;
};

struct TCompileError {
    std::string Message;
    TPosition Pos;
};

std::vector<TToken> Lex(const std::string& src) {
    std::vector<TToken> out;
    size_t i = 0, n = src.size();
    int line = 1;
    size_t lineStart = 0;
    auto pos = [&](size_t at) { return TPosition{line, int(at - lineStart) + 1}; };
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
                TPosition p = pos(i);
                size_t j = i + 1;
                while (j < n && src[j] != '}') {
                    if (src[j] == '\n') newline(j);
                    ++j;
                }
                if (j >= n) throw TCompileError{"Unterminated comment", p};
                i = j + 1;
            } else if (c == '(' && i + 1 < n && src[i + 1] == '*') {
                TPosition p = pos(i);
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
        t.Pos = pos(i);
        if (i >= n) {
            out.push_back(t);
            return out;
        }
        char c = src[i];
        if (std::isalpha(uint8_t(c)) || c == '_') {
            size_t j = i;
            while (j < n && (std::isalnum(uint8_t(src[j])) || src[j] == '_')) ++j;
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
                    if (v > 0xFFFFFFFFull) throw TCompileError{"Integer constant too large", t.Pos};
                }
                t.Kind = TTok::Int;
                t.I = Wrap32(int64_t(v));
            } else {
                while (j < n && std::isdigit(uint8_t(src[j]))) ++j;
                if (j + 1 < n && src[j] == '.' && std::isdigit(uint8_t(src[j + 1]))) {
                    real = true;
                    ++j;
                    while (j < n && std::isdigit(uint8_t(src[j]))) ++j;
                }
                if (j < n && (src[j] == 'e' || src[j] == 'E')) {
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
                    if (text.size() > 10 || std::stoull(text) > 0xFFFFFFFFull)
                        throw TCompileError{"Integer constant too large", t.Pos};
                    t.Kind = TTok::Int;
                    t.I = Wrap32(int64_t(std::stoull(text)));
                }
            }
            i = j;
        } else if (c == '\'' || c == '#') {
            t.Kind = TTok::Str;
            while (i < n && (src[i] == '\'' || src[i] == '#')) {
                if (src[i] == '#') {
                    size_t j = i + 1;
                    uint32_t v = 0;
                    if (j < n && src[j] == '$') {
                        ++j;
                        size_t k = j;
                        while (j < n && std::isxdigit(uint8_t(src[j])) && v <= 255) {
                            char h = src[j++];
                            v = v * 16 + uint32_t(std::isdigit(uint8_t(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
                        }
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
                        if (j >= n || src[j] == '\n') throw TCompileError{"Unterminated string", pos(i)};
                        if (src[j] == '\'') {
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
            static const char* const two[] = {":=", "<=", ">=", "<>", ".."};
            t.Kind = TTok::Sym;
            for (const char* s : two)
                if (i + 1 < n && src[i] == s[0] && src[i + 1] == s[1]) t.Text = s;
            if (t.Text.empty()) {
                if (!std::strchr("+-*/=<>()[],;:.", c) || c == 0)
                    throw TCompileError{std::string("Unexpected character '") + c + "'", t.Pos};
                t.Text = std::string(1, c);
            }
            t.Up = t.Text;
            i += t.Text.size();
        }
        out.push_back(std::move(t));
    }
}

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

} // namespace

// ---------------------------------------------------------------- library

struct TLibrary::TImpl {
    std::deque<TEnumType> Enums;
    std::deque<TClassType> Classes;
    std::map<std::string, TType> Types; // upper-case name
    std::vector<std::pair<std::string, TType>> Globals;

    TType Lookup(const std::string& name) const {
        auto it = Types.find(Upper(name));
        if (it == Types.end()) throw std::logic_error("script library: unknown type " + name);
        return it->second;
    }
    TClassType& Class(const std::string& name) {
        TType t = Lookup(name);
        if (t.Kind != TType::Class) throw std::logic_error("script library: not a class " + name);
        return const_cast<TClassType&>(*t.ClassType);
    }
};

namespace {

void AddBuiltinTypes(std::map<std::string, TType>& types) {
    types["INTEGER"] = {TType::Integer};
    types["LONGINT"] = {TType::Integer};
    types["DOUBLE"] = {TType::Real};
    types["REAL"] = {TType::Real};
    types["EXTENDED"] = {TType::Real};
    types["SINGLE"] = {TType::Real};
    types["STRING"] = {TType::String};
    types["CHAR"] = {TType::Char};
    types["BOOLEAN"] = {TType::Boolean};
}

// Parses "(a, b, c)" or a type name.
TType ParseTypeText(TLibrary::TImpl& lib, const std::string& name, const std::string& text) {
    auto toks = Lex(text);
    if (toks[0].Kind == TTok::Sym && toks[0].Text == "(") {
        TEnumType& e = lib.Enums.emplace_back();
        e.Name = name;
        size_t k = 1;
        while (k < toks.size() && toks[k].Kind == TTok::Ident) {
            e.Names.push_back(toks[k].Text);
            ++k;
            if (toks[k].Text == ",") ++k;
        }
        return TType{TType::Enum, &e, nullptr};
    }
    if (toks[0].Kind != TTok::Ident) throw std::logic_error("script library: bad type " + text);
    return lib.Lookup(toks[0].Text);
}

} // namespace

TLibrary::TLibrary() : impl_(std::make_unique<TImpl>()) {
    AddBuiltinTypes(impl_->Types);
    AddClass("TObject", "");
    AddMethod("TObject", "constructor Create");
    AddMethod("TObject", "procedure Free");
}
TLibrary::~TLibrary() = default;

void TLibrary::AddType(const std::string& name, const std::string& declaration) {
    impl_->Types[Upper(name)] = ParseTypeText(*impl_, name, declaration);
}

void TLibrary::AddClass(const std::string& name, const std::string& parent) {
    TClassType& c = impl_->Classes.emplace_back();
    c.Name = name;
    if (!parent.empty()) c.Parent = &impl_->Class(parent);
    impl_->Types[Upper(name)] = TType{TType::Class, nullptr, &c};
}

void TLibrary::AddMethod(const std::string& className, const std::string& declaration) {
    TClassType& c = impl_->Class(className);
    auto toks = Lex(declaration);
    size_t k = 0;
    auto bad = [&] { return std::logic_error("script library: bad declaration " + declaration); };
    TMethodDecl m;
    if (toks[k].Up == "FUNCTION") m.IsFunction = true;
    else if (toks[k].Up == "CONSTRUCTOR") m.IsConstructor = true;
    else if (toks[k].Up != "PROCEDURE") throw bad();
    ++k;
    if (toks[k].Kind != TTok::Ident) throw bad();
    m.Name = toks[k++].Text;
    if (toks[k].Text == "(") {
        ++k;
        while (toks[k].Text != ")") {
            bool byRef = false;
            if (toks[k].Up == "VAR" || toks[k].Up == "CONST") {
                byRef = toks[k].Up == "VAR";
                ++k;
            }
            std::vector<std::string> names;
            while (toks[k].Kind == TTok::Ident) {
                names.push_back(toks[k++].Text);
                if (toks[k].Text == ",") ++k;
            }
            if (toks[k].Text != ":" || toks[k + 1].Kind != TTok::Ident) throw bad();
            TType t = impl_->Lookup(toks[k + 1].Text);
            k += 2;
            for (auto& nm : names) m.Params.push_back({nm, t, byRef});
            if (toks[k].Text == ";") ++k;
            if (toks[k].Kind == TTok::End) throw bad();
        }
        ++k;
    }
    if (m.IsFunction) {
        if (toks[k].Text != ":" || toks[k + 1].Kind != TTok::Ident) throw bad();
        m.Result = impl_->Lookup(toks[k + 1].Text);
    }
    m.IsFree = Upper(m.Name) == "FREE" && !m.IsFunction && m.Params.empty();
    if (m.IsConstructor) m.Result = TType{TType::Class, nullptr, &c};
    c.Methods[Upper(m.Name)] = std::move(m);
}

void TLibrary::AddProperty(const std::string& className, const std::string& name, const std::string& typeName,
                           bool readOnly) {
    TClassType& c = impl_->Class(className);
    TPropDecl p;
    p.Name = name;
    p.Type = impl_->Lookup(typeName);
    p.ReadOnly = readOnly;
    c.Props[Upper(name)] = std::move(p);
}

void TLibrary::AddGlobal(const std::string& name, const std::string& typeName) {
    impl_->Globals.emplace_back(name, impl_->Lookup(typeName));
}

void TLibrary::BindMethod(const std::string& className, const std::string& name, TMethodFn fn) {
    TClassType& c = impl_->Class(className);
    auto it = c.Methods.find(Upper(name));
    if (it == c.Methods.end()) throw std::logic_error("script library: no method " + className + "." + name);
    it->second.Fn = std::move(fn);
}

void TLibrary::BindProperty(const std::string& className, const std::string& name, TGetterFn get, TSetterFn set) {
    TClassType& c = impl_->Class(className);
    auto it = c.Props.find(Upper(name));
    if (it == c.Props.end()) throw std::logic_error("script library: no property " + className + "." + name);
    it->second.Get = std::move(get);
    it->second.Set = std::move(set);
}

void TLibrary::BindCreate(const std::string& className, TCreateFn fn) {
    impl_->Class(className).Create = std::move(fn);
}

// ---------------------------------------------------------------- run time

namespace {

struct TRunError {
    std::string Message;
    TPosition Pos;
    bool Fatal = false; // limits: never caught by the script
};

enum class TFlow : uint8_t { Normal, Break, Continue, Exit };

struct TExec {
    std::vector<TValue>* Globals = nullptr;
    TValue* Locals = nullptr;
    TValue** Refs = nullptr;
    uint64_t Steps = 0;
    const TLimits* Limits = nullptr;
    std::chrono::steady_clock::time_point Deadline;
    int CallDepth = 0;
    uintptr_t StackBase = 0;

    void Step(const TPosition& pos) {
        if (++Steps > Limits->MaxSteps) throw TRunError{"Step limit exceeded", pos, true};
        if ((Steps & 63) == 0 && std::chrono::steady_clock::now() > Deadline)
            throw TRunError{"Time limit exceeded", pos, true};
    }
};

[[noreturn]] void Fail(const std::string& msg, const TPosition& pos) { throw TRunError{msg, pos, false}; }

const char* KindName(const TValue& v) {
    switch (v.Kind) {
    case TValue::Nil: return "nil";
    case TValue::Integer: return "Integer";
    case TValue::Real: return "Double";
    case TValue::String: return "String";
    case TValue::Boolean: return "Boolean";
    case TValue::Enum: return v.EnumType ? v.EnumType->Name.c_str() : "enumeration";
    case TValue::Object: return v.Class ? v.Class->Name.c_str() : "object";
    }
    return "?";
}

// A value converted to a declared type (assignment, argument, result).
TValue Convert(const TType& t, TValue v, const TPosition& pos) {
    auto mismatch = [&]() { Fail(std::string("Type mismatch: ") + KindName(v), pos); };
    switch (t.Kind) {
    case TType::Any: return v;
    case TType::Integer:
        if (v.Kind != TValue::Integer) mismatch();
        v.I = Wrap32(v.I);
        return v;
    case TType::Real:
        if (v.Kind == TValue::Integer) return TValue::Float(double(v.I));
        if (v.Kind != TValue::Real) mismatch();
        return v;
    case TType::String:
        if (v.Kind != TValue::String) mismatch();
        return v;
    case TType::Char:
        if (v.Kind != TValue::String || v.S.size() != 1) mismatch();
        return v;
    case TType::Boolean:
        if (v.Kind != TValue::Boolean) mismatch();
        return v;
    case TType::Enum:
        if (v.Kind != TValue::Enum || (v.EnumType && v.EnumType != t.EnumType)) mismatch();
        v.EnumType = t.EnumType;
        return v;
    case TType::Class:
        if (v.Kind == TValue::Nil || (v.Kind == TValue::Object && !v.Obj)) return TValue();
        if (v.Kind != TValue::Object || !v.Class || !v.Class->DerivesFrom(t.ClassType)) mismatch();
        return v;
    }
    return v;
}

TValue DefaultOf(const TType& t) {
    switch (t.Kind) {
    case TType::Integer: return TValue::Int(0);
    case TType::Real: return TValue::Float(0);
    case TType::String: return TValue::Str("");
    case TType::Char: return TValue::Str(std::string(1, '\0'));
    case TType::Boolean: return TValue::Bool(false);
    case TType::Enum: {
        TValue v = TValue::Ord(0);
        v.EnumType = t.EnumType;
        return v;
    }
    default: return TValue();
    }
}

// A host result typed by its declaration.
TValue TagResult(const TType& t, TValue v, const TPosition& pos) {
    if (t.Kind == TType::Class) {
        if (v.Kind == TValue::Object && v.Obj) {
            v.Class = t.ClassType;
            return v;
        }
        return TValue();
    }
    if (t.Kind == TType::Enum && (v.Kind == TValue::Enum || v.Kind == TValue::Integer)) {
        v.Kind = TValue::Enum;
        v.EnumType = t.EnumType;
        return v;
    }
    return Convert(t, std::move(v), pos);
}

std::string FloatText(double d) {
    if (std::isnan(d)) return "NAN";
    if (std::isinf(d)) return d > 0 ? "INF" : "-INF";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    size_t e = s.find('e');
    if (e == std::string::npos) return s;
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    bool neg = !ex.empty() && ex[0] == '-';
    if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.erase(0, 1);
    while (ex.size() > 1 && ex[0] == '0') ex.erase(0, 1);
    return mant + "E" + (neg ? "-" : "") + ex;
}

std::string ValueText(const TValue& v) {
    switch (v.Kind) {
    case TValue::Nil: return "nil";
    case TValue::Integer: return std::to_string(v.I);
    case TValue::Real: return FloatText(v.D);
    case TValue::String: return v.S;
    case TValue::Boolean: return v.I ? "True" : "False";
    case TValue::Enum:
        if (v.EnumType && v.I >= 0 && size_t(v.I) < v.EnumType->Names.size()) return v.EnumType->Names[size_t(v.I)];
        return "(" + std::to_string(v.I) + ")";
    case TValue::Object: return v.Obj ? std::string("(") + (v.Class ? v.Class->Name : "object") + ")" : "nil";
    }
    return "";
}

// ---------------------------------------------------------------- syntax tree

struct TExpr {
    TPosition Pos;
    TType Type; // what is known at compile time
    int Depth = 1;
    virtual ~TExpr() = default;
    virtual TValue Eval(TExec& x) = 0;
    // Variables answer their slot (assignment, var arguments).
    virtual TValue* Slot(TExec& x) { return nullptr; }
    virtual bool IsVariable() const { return false; }
};
using PExpr = std::unique_ptr<TExpr>;

struct TStmt {
    TPosition Pos;
    virtual ~TStmt() = default;
    virtual TFlow Exec(TExec& x) = 0;
};
using PStmt = std::unique_ptr<TStmt>;

struct TConstExpr : TExpr {
    TValue V;
    TValue Eval(TExec&) override { return V; }
};

struct TVarExpr : TExpr {
    enum TWhere : uint8_t { Global, Local, Ref } Where = Global;
    int Index = 0;
    TValue* Slot(TExec& x) override {
        switch (Where) {
        case Global: return &(*x.Globals)[size_t(Index)];
        case Local: return &x.Locals[Index];
        case Ref: return x.Refs[Index];
        }
        return nullptr;
    }
    TValue Eval(TExec& x) override { return *Slot(x); }
    bool IsVariable() const override { return true; }
};

bool IsTrue(const TValue& v, const TPosition& pos) {
    if (v.Kind != TValue::Boolean) Fail(std::string("Boolean expected, not ") + KindName(v), pos);
    return v.I != 0;
}

struct TUnaryExpr : TExpr {
    std::string Op;
    PExpr E;
    TValue Eval(TExec& x) override {
        TValue v = E->Eval(x);
        if (Op == "-") {
            if (v.Kind == TValue::Integer) return TValue::Int(Wrap32(-v.I));
            if (v.Kind == TValue::Real) return TValue::Float(-v.D);
        } else if (Op == "+") {
            if (v.Kind == TValue::Integer || v.Kind == TValue::Real) return v;
        } else { // NOT
            if (v.Kind == TValue::Boolean) return TValue::Bool(!v.I);
            if (v.Kind == TValue::Integer) return TValue::Int(Wrap32(~v.I));
        }
        Fail(std::string("Type mismatch: ") + KindName(v), Pos);
    }
};

int Compare(const TValue& a, const TValue& b, const TPosition& pos, bool equalityOnly) {
    auto num = [](const TValue& v) { return v.Kind == TValue::Integer || v.Kind == TValue::Real; };
    if (num(a) && num(b)) {
        if (a.Kind == TValue::Integer && b.Kind == TValue::Integer) return a.I < b.I ? -1 : a.I > b.I;
        double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : x > y;
    }
    if (a.Kind == TValue::String && b.Kind == TValue::String) {
        int c = a.S.compare(b.S);
        return c < 0 ? -1 : c > 0;
    }
    if (a.Kind == TValue::Boolean && b.Kind == TValue::Boolean) return int(a.I) - int(b.I);
    if (a.Kind == TValue::Enum && b.Kind == TValue::Enum && (a.EnumType == b.EnumType || !a.EnumType || !b.EnumType))
        return a.I < b.I ? -1 : a.I > b.I;
    auto obj = [](const TValue& v) { return v.Kind == TValue::Nil || v.Kind == TValue::Object; };
    if (equalityOnly && obj(a) && obj(b)) return a.Obj == b.Obj ? 0 : 1;
    Fail(std::string("Type mismatch: ") + KindName(a) + " and " + KindName(b), pos);
}

struct TBinaryExpr : TExpr {
    enum TOp : uint8_t { Add, Sub, Mul, Divide, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Gt, Le, Ge } Op;
    PExpr L, R;
    size_t MaxString = 0;

    TValue Eval(TExec& x) override {
        if (Op == And || Op == Or) { // short-circuit on booleans
            TValue a = L->Eval(x);
            if (a.Kind == TValue::Boolean) {
                if (Op == And && !a.I) return a;
                if (Op == Or && a.I) return a;
                TValue b = R->Eval(x);
                if (b.Kind != TValue::Boolean) Fail(std::string("Type mismatch: ") + KindName(b), Pos);
                return b;
            }
            return Apply(a, R->Eval(x));
        }
        TValue a = L->Eval(x);
        return Apply(a, R->Eval(x));
    }

    TValue Apply(TValue& a, const TValue& b) {
        const bool ints = a.Kind == TValue::Integer && b.Kind == TValue::Integer;
        const bool nums = (a.Kind == TValue::Integer || a.Kind == TValue::Real) &&
                          (b.Kind == TValue::Integer || b.Kind == TValue::Real);
        switch (Op) {
        case Add:
            if (ints) return TValue::Int(Wrap32(a.I + b.I));
            if (nums) return TValue::Float(a.AsDouble() + b.AsDouble());
            if (a.Kind == TValue::String && b.Kind == TValue::String) {
                if (a.S.size() + b.S.size() > MaxString) Fail("String too long", Pos);
                a.S += b.S;
                return std::move(a);
            }
            break;
        case Sub:
            if (ints) return TValue::Int(Wrap32(a.I - b.I));
            if (nums) return TValue::Float(a.AsDouble() - b.AsDouble());
            break;
        case Mul:
            if (ints) return TValue::Int(Wrap32(a.I * b.I));
            if (nums) return TValue::Float(a.AsDouble() * b.AsDouble());
            break;
        case Divide:
            if (nums) {
                if (b.AsDouble() == 0) Fail("Division by zero", Pos);
                return TValue::Float(a.AsDouble() / b.AsDouble());
            }
            break;
        case IntDiv:
        case Mod:
            if (ints) {
                if (b.I == 0) Fail("Division by zero", Pos);
                return TValue::Int(Wrap32(Op == IntDiv ? a.I / b.I : a.I % b.I));
            }
            break;
        case And:
            if (ints) return TValue::Int(a.I & b.I);
            break;
        case Or:
            if (ints) return TValue::Int(a.I | b.I);
            break;
        case Xor:
            if (ints) return TValue::Int(a.I ^ b.I);
            if (a.Kind == TValue::Boolean && b.Kind == TValue::Boolean) return TValue::Bool(a.I != b.I);
            break;
        case Shl:
            if (ints) return TValue::Int(Wrap32(int64_t(uint32_t(a.I) << (b.I & 31))));
            break;
        case Shr:
            if (ints) return TValue::Int(Wrap32(int64_t(uint32_t(a.I) >> (b.I & 31))));
            break;
        case Eq: return TValue::Bool(Compare(a, b, Pos, true) == 0);
        case Ne: return TValue::Bool(Compare(a, b, Pos, true) != 0);
        case Lt: return TValue::Bool(Compare(a, b, Pos, false) < 0);
        case Gt: return TValue::Bool(Compare(a, b, Pos, false) > 0);
        case Le: return TValue::Bool(Compare(a, b, Pos, false) <= 0);
        case Ge: return TValue::Bool(Compare(a, b, Pos, false) >= 0);
        }
        Fail(std::string("Type mismatch: ") + KindName(a) + " and " + KindName(b), Pos);
    }
};

struct TIndexExpr : TExpr { // a string's character, 1-based
    PExpr S, Index;
    TValue Eval(TExec& x) override {
        TValue s = S->Eval(x);
        TValue i = Index->Eval(x);
        if (s.Kind != TValue::String || i.Kind != TValue::Integer) Fail("Type mismatch", Pos);
        if (i.I < 1 || size_t(i.I) > s.S.size()) Fail("Out of string range", Pos);
        return TValue::Str(std::string(1, s.S[size_t(i.I - 1)]));
    }
};

struct TArrayExpr : TExpr { // [a, b, c]: Format's arguments
    std::vector<PExpr> Items;
    std::vector<TValue> Values;
    TValue Eval(TExec&) override { Fail("Array constructor not allowed here", Pos); }
};

struct TRoutine;

struct TCallExpr : TExpr { // a script's own procedure or function
    TRoutine* Routine = nullptr;
    std::vector<PExpr> Args;
    TValue Eval(TExec& x) override;
};

struct TMemberExpr : TExpr { // obj.Method(args), obj.Property
    PExpr Object;
    const TMethodDecl* Method = nullptr;
    const TPropDecl* Prop = nullptr;
    std::vector<PExpr> Args;
    THostObject* Target(TExec& x) {
        TValue o = Object->Eval(x);
        if (o.Kind != TValue::Object || !o.Obj) Fail("Nil object reference", Pos);
        return o.Obj;
    }
    TValue Eval(TExec& x) override {
        THostObject* self = Target(x);
        try {
            if (Prop) {
                if (!Prop->Get) Fail("Property " + Prop->Name + " cannot be read", Pos);
                return TagResult(Prop->Type, Prop->Get(self), Pos);
            }
            if (Method->IsFree) return TValue(); // host objects belong to the host
            if (!Method->Fn) Fail("Method " + Method->Name + " is not implemented", Pos);
            std::vector<TValue> args;
            args.reserve(Args.size());
            for (size_t k = 0; k < Args.size(); ++k) args.push_back(Convert(Method->Params[k].Type, Args[k]->Eval(x), Args[k]->Pos));
            TValue r = Method->Fn(self, args);
            return Method->IsFunction ? TagResult(Method->Result, std::move(r), Pos) : TValue();
        } catch (const TScriptRaise& e) {
            Fail(e.Message, Pos);
        } catch (const std::exception& e) {
            Fail(e.what(), Pos);
        }
    }
};

struct TCreateExpr : TExpr { // TClass.Create
    const TClassType* Class = nullptr;
    TValue Eval(TExec&) override {
        for (auto* c = Class; c; c = c->Parent) {
            if (c->Create) {
                TValue v = TValue::ObjectOf(c->Create());
                if (!v.Obj) Fail("Cannot create " + Class->Name, Pos);
                v.Class = Class;
                return v;
            }
        }
        Fail("Cannot create " + Class->Name, Pos);
    }
};

struct TCastExpr : TExpr { // Integer(x), TEnum(x)
    PExpr E;
    TValue Eval(TExec& x) override {
        TValue v = E->Eval(x);
        const bool ordinal = v.Kind == TValue::Integer || v.Kind == TValue::Enum || v.Kind == TValue::Boolean ||
                             (v.Kind == TValue::String && v.S.size() == 1);
        int64_t o = v.Kind == TValue::String && v.S.size() == 1 ? uint8_t(v.S[0]) : v.I;
        switch (Type.Kind) {
        case TType::Integer:
            if (ordinal) return TValue::Int(Wrap32(o));
            break;
        case TType::Enum:
            if (ordinal) {
                TValue r = TValue::Ord(Wrap32(o));
                r.EnumType = Type.EnumType;
                return r;
            }
            break;
        case TType::Char:
            if (ordinal) return TValue::Str(std::string(1, char(o)));
            break;
        case TType::Boolean:
            if (ordinal) return TValue::Bool(o != 0);
            break;
        case TType::Real:
            if (v.Kind == TValue::Integer || v.Kind == TValue::Real) return TValue::Float(v.AsDouble());
            break;
        default: return Convert(Type, std::move(v), Pos);
        }
        Fail(std::string("Invalid type cast: ") + KindName(v), Pos);
    }
};

enum class TBuiltin : uint8_t {
    IntToStr, StrToInt, FloatToStr, Format, Length, Copy, Pos, Trim, Round, Trunc, Sqrt, Ord, Chr, Inc, Dec, Assigned
};

struct TBuiltinInfo {
    const char* Name;
    TBuiltin Id;
    int MinArgs, MaxArgs;
    TType::TKind Result;
};

const TBuiltinInfo kBuiltins[] = {
    {"INTTOSTR", TBuiltin::IntToStr, 1, 1, TType::String}, {"STRTOINT", TBuiltin::StrToInt, 1, 1, TType::Integer},
    {"FLOATTOSTR", TBuiltin::FloatToStr, 1, 1, TType::String}, {"FORMAT", TBuiltin::Format, 2, 2, TType::String},
    {"LENGTH", TBuiltin::Length, 1, 1, TType::Integer},       {"COPY", TBuiltin::Copy, 3, 3, TType::String},
    {"POS", TBuiltin::Pos, 2, 2, TType::Integer},             {"TRIM", TBuiltin::Trim, 1, 1, TType::String},
    {"ROUND", TBuiltin::Round, 1, 1, TType::Integer},         {"TRUNC", TBuiltin::Trunc, 1, 1, TType::Integer},
    {"SQRT", TBuiltin::Sqrt, 1, 1, TType::Real},              {"ORD", TBuiltin::Ord, 1, 1, TType::Integer},
    {"CHR", TBuiltin::Chr, 1, 1, TType::Char},                {"INC", TBuiltin::Inc, 1, 2, TType::Any},
    {"DEC", TBuiltin::Dec, 1, 2, TType::Any},                 {"ASSIGNED", TBuiltin::Assigned, 1, 1, TType::Boolean},
};

int64_t ToInt32Checked(double d, const TPosition& pos) {
    if (!(d > -2147483649.0 && d < 2147483648.0)) Fail("Invalid floating point operation", pos);
    return int64_t(d);
}

std::string FormatText(const std::string& fmt, const std::vector<TValue>& args, const TPosition& pos) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            continue;
        }
        std::string spec = "%";
        if (i < fmt.size() && fmt[i] == '-') spec += fmt[i++];
        int width = 0, prec = -1;
        while (i < fmt.size() && std::isdigit(uint8_t(fmt[i])) && width < 1000) width = width * 10 + (fmt[i++] - '0');
        if (i < fmt.size() && fmt[i] == '.') {
            prec = 0;
            ++i;
            while (i < fmt.size() && std::isdigit(uint8_t(fmt[i])) && prec < 100) prec = prec * 10 + (fmt[i++] - '0');
        }
        if (i >= fmt.size() || next >= args.size())
            Fail("Format '" + fmt.substr(start, i - start + 1) + "' invalid or incompatible with argument", pos);
        char conv = char(std::tolower(uint8_t(fmt[i])));
        const TValue& a = args[next++];
        if (width) spec += std::to_string(width);
        if (prec >= 0) spec += "." + std::to_string(prec);
        char buf[512];
        bool ok = true;
        if (conv == 'd' && a.Kind == TValue::Integer) {
            std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), (long long)a.I);
        } else if (conv == 'x' && a.Kind == TValue::Integer) {
            std::snprintf(buf, sizeof buf, (spec + "llX").c_str(), (long long)(uint32_t)a.I);
        } else if ((conv == 'f' || conv == 'e' || conv == 'g' || conv == 'n') &&
                   (a.Kind == TValue::Real || a.Kind == TValue::Integer)) {
            if (conv == 'n') conv = 'f';
            if (prec < 0 && conv == 'f') spec += ".2";
            std::snprintf(buf, sizeof buf, (spec + conv).c_str(), a.AsDouble());
        } else if (conv == 's' && a.Kind == TValue::String) {
            std::string s = prec >= 0 ? a.S.substr(0, size_t(prec)) : a.S;
            if (int(s.size()) < width) s = spec[1] == '-' ? s + std::string(size_t(width) - s.size(), ' ')
                                                           : std::string(size_t(width) - s.size(), ' ') + s;
            out += s;
            continue;
        } else {
            ok = false;
        }
        if (!ok) Fail("Format '" + fmt.substr(start, i - start + 1) + "' invalid or incompatible with argument", pos);
        out += buf;
    }
    return out;
}

struct TBuiltinExpr : TExpr {
    TBuiltin Id;
    std::vector<PExpr> Args;
    size_t MaxString = 0;

    TValue Arg(TExec& x, size_t k, TValue::TKind kind) {
        TValue v = Args[k]->Eval(x);
        if (kind == TValue::Real && (v.Kind == TValue::Integer || v.Kind == TValue::Real)) return TValue::Float(v.AsDouble());
        if (v.Kind != kind) Fail(std::string("Type mismatch: ") + KindName(v), Args[k]->Pos);
        return v;
    }

    TValue Eval(TExec& x) override {
        switch (Id) {
        case TBuiltin::IntToStr: return TValue::Str(std::to_string(Arg(x, 0, TValue::Integer).I));
        case TBuiltin::StrToInt: {
            std::string s = Arg(x, 0, TValue::String).S;
            const char* p = s.c_str();
            char* end = nullptr;
            errno = 0;
            long long v = s.size() > 1 && s[0] == '$' ? std::strtoll(p + 1, &end, 16) : std::strtoll(p, &end, 10);
            if (s.empty() || std::isspace(uint8_t(s[0])) || *end || errno || v < INT32_MIN || v > INT32_MAX)
                Fail("'" + s + "' is not a valid integer value", Pos);
            return TValue::Int(v);
        }
        case TBuiltin::FloatToStr: return TValue::Str(FloatText(Arg(x, 0, TValue::Real).D));
        case TBuiltin::Format: {
            std::string fmt = Arg(x, 0, TValue::String).S;
            auto* arr = dynamic_cast<TArrayExpr*>(Args[1].get());
            std::vector<TValue> vals;
            for (auto& e : arr->Items) vals.push_back(e->Eval(x));
            std::string r = FormatText(fmt, vals, Pos);
            if (r.size() > MaxString) Fail("String too long", Pos);
            return TValue::Str(std::move(r));
        }
        case TBuiltin::Length: return TValue::Int(int64_t(Arg(x, 0, TValue::String).S.size()));
        case TBuiltin::Copy: {
            std::string s = Arg(x, 0, TValue::String).S;
            int64_t from = Arg(x, 1, TValue::Integer).I, count = Arg(x, 2, TValue::Integer).I;
            if (from < 1) from = 1;
            if (from > int64_t(s.size()) || count <= 0) return TValue::Str("");
            return TValue::Str(s.substr(size_t(from - 1), size_t(count)));
        }
        case TBuiltin::Pos: {
            std::string sub = Arg(x, 0, TValue::String).S, s = Arg(x, 1, TValue::String).S;
            if (sub.empty()) return TValue::Int(0);
            size_t p = s.find(sub);
            return TValue::Int(p == std::string::npos ? 0 : int64_t(p) + 1);
        }
        case TBuiltin::Trim: {
            std::string s = Arg(x, 0, TValue::String).S;
            size_t b = 0, e = s.size();
            while (b < e && uint8_t(s[b]) <= ' ') ++b;
            while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
            return TValue::Str(s.substr(b, e - b));
        }
        case TBuiltin::Round: return TValue::Int(ToInt32Checked(std::nearbyint(Arg(x, 0, TValue::Real).D), Pos));
        case TBuiltin::Trunc: return TValue::Int(ToInt32Checked(std::trunc(Arg(x, 0, TValue::Real).D), Pos));
        case TBuiltin::Sqrt: {
            double d = Arg(x, 0, TValue::Real).D;
            if (d < 0) Fail("Invalid floating point operation", Pos);
            return TValue::Float(std::sqrt(d));
        }
        case TBuiltin::Ord: {
            TValue v = Args[0]->Eval(x);
            if (v.Kind == TValue::Integer || v.Kind == TValue::Enum || v.Kind == TValue::Boolean) return TValue::Int(v.I);
            if (v.Kind == TValue::String && v.S.size() == 1) return TValue::Int(uint8_t(v.S[0]));
            Fail(std::string("Ordinal expected, not ") + KindName(v), Args[0]->Pos);
        }
        case TBuiltin::Chr: {
            int64_t v = Arg(x, 0, TValue::Integer).I;
            return TValue::Str(std::string(1, char(uint8_t(v))));
        }
        case TBuiltin::Inc:
        case TBuiltin::Dec: {
            TValue* slot = Args[0]->Slot(x);
            int64_t by = Args.size() > 1 ? Arg(x, 1, TValue::Integer).I : 1;
            if (Id == TBuiltin::Dec) by = -by;
            if (slot->Kind == TValue::Integer) slot->I = Wrap32(slot->I + by);
            else if (slot->Kind == TValue::Enum) slot->I = Wrap32(slot->I + by);
            else if (slot->Kind == TValue::String && slot->S.size() == 1) slot->S[0] = char(uint8_t(slot->S[0] + by));
            else Fail("Ordinal variable expected", Args[0]->Pos);
            return TValue();
        }
        case TBuiltin::Assigned: {
            TValue v = Args[0]->Eval(x);
            if (v.Kind != TValue::Object && v.Kind != TValue::Nil) Fail("Type mismatch", Args[0]->Pos);
            return TValue::Bool(v.Obj != nullptr);
        }
        }
        return TValue();
    }
};

// ---------------------------------------------------------------- statements

struct TRoutine {
    std::string Name;
    TPosition Pos;
    std::vector<TParamDecl> Params;
    bool IsFunction = false;
    TType Result;
    int ResultSlot = -1;
    std::vector<TType> SlotTypes; // value parameters, Result, locals
    std::vector<int> ParamSlot;   // per parameter: local slot or ref index
    int RefCount = 0;
    PStmt Body;
};

struct TCompoundStmt : TStmt {
    std::vector<PStmt> Items;
    TFlow Exec(TExec& x) override {
        for (auto& s : Items) {
            TFlow f = s->Exec(x);
            if (f != TFlow::Normal) return f;
        }
        return TFlow::Normal;
    }
};

struct TExprStmt : TStmt {
    PExpr E;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        E->Eval(x);
        return TFlow::Normal;
    }
};

struct TAssignStmt : TStmt {
    PExpr Target;
    TType TargetType;
    PExpr Value;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        TValue v = Convert(TargetType, Value->Eval(x), Value->Pos);
        *Target->Slot(x) = std::move(v);
        return TFlow::Normal;
    }
};

struct TIndexAssignStmt : TStmt { // s[i] := c
    PExpr Target, Index, Value;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        TValue i = Index->Eval(x);
        TValue v = Value->Eval(x);
        TValue* s = Target->Slot(x);
        if (i.Kind != TValue::Integer || v.Kind != TValue::String || v.S.size() != 1 || s->Kind != TValue::String)
            Fail("Type mismatch", Pos);
        if (i.I < 1 || size_t(i.I) > s->S.size()) Fail("Out of string range", Pos);
        s->S[size_t(i.I - 1)] = v.S[0];
        return TFlow::Normal;
    }
};

struct TPropAssignStmt : TStmt {
    PExpr Object;
    const TPropDecl* Prop = nullptr;
    PExpr Value;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        TValue o = Object->Eval(x);
        if (o.Kind != TValue::Object || !o.Obj) Fail("Nil object reference", Pos);
        TValue v = Convert(Prop->Type, Value->Eval(x), Value->Pos);
        if (!Prop->Set) Fail("Property " + Prop->Name + " cannot be written", Pos);
        try {
            Prop->Set(o.Obj, v);
        } catch (const TScriptRaise& e) {
            Fail(e.Message, Pos);
        }
        return TFlow::Normal;
    }
};

struct TIfStmt : TStmt {
    PExpr Cond;
    PStmt Then, Else;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        if (IsTrue(Cond->Eval(x), Cond->Pos)) return Then ? Then->Exec(x) : TFlow::Normal;
        return Else ? Else->Exec(x) : TFlow::Normal;
    }
};

struct TCaseStmt : TStmt {
    PExpr Selector;
    struct TBranch {
        std::vector<std::pair<TValue, TValue>> Ranges;
        PStmt Body;
    };
    std::vector<TBranch> Branches;
    PStmt Else;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        TValue v = Selector->Eval(x);
        for (auto& b : Branches)
            for (auto& [lo, hi] : b.Ranges)
                if (Compare(lo, v, Pos, false) <= 0 && Compare(v, hi, Pos, false) <= 0)
                    return b.Body ? b.Body->Exec(x) : TFlow::Normal;
        return Else ? Else->Exec(x) : TFlow::Normal;
    }
};

struct TForStmt : TStmt {
    PExpr Var, From, To;
    bool Down = false;
    PStmt Body;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        TValue a = From->Eval(x), b = To->Eval(x);
        TValue* v = Var->Slot(x);
        if (a.Kind != TValue::Integer || b.Kind != TValue::Integer || v->Kind != TValue::Integer)
            Fail("Integer loop bounds expected", Pos);
        for (int64_t i = a.I; Down ? i >= b.I : i <= b.I; Down ? --i : ++i) {
            v = Var->Slot(x);
            v->Kind = TValue::Integer;
            v->I = i;
            x.Step(Pos);
            if (Body) {
                TFlow f = Body->Exec(x);
                if (f == TFlow::Break) break;
                if (f == TFlow::Exit) return f;
            }
        }
        return TFlow::Normal;
    }
};

struct TWhileStmt : TStmt {
    PExpr Cond;
    PStmt Body;
    TFlow Exec(TExec& x) override {
        while (true) {
            x.Step(Pos);
            if (!IsTrue(Cond->Eval(x), Cond->Pos)) break;
            if (Body) {
                TFlow f = Body->Exec(x);
                if (f == TFlow::Break) break;
                if (f == TFlow::Exit) return f;
            }
        }
        return TFlow::Normal;
    }
};

struct TRepeatStmt : TStmt {
    TCompoundStmt Body;
    PExpr Cond;
    TFlow Exec(TExec& x) override {
        while (true) {
            x.Step(Pos);
            TFlow f = Body.Exec(x);
            if (f == TFlow::Break) break;
            if (f == TFlow::Exit) return f;
            if (IsTrue(Cond->Eval(x), Cond->Pos)) break;
        }
        return TFlow::Normal;
    }
};

struct TJumpStmt : TStmt {
    TFlow Flow;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        return Flow;
    }
};

struct TTryStmt : TStmt {
    TCompoundStmt Body;
    std::unique_ptr<TCompoundStmt> Except, Finally;
    TFlow Exec(TExec& x) override {
        x.Step(Pos);
        if (Finally) {
            TFlow f;
            try {
                f = Body.Exec(x);
            } catch (const TRunError& e) {
                if (e.Fatal) throw;
                Finally->Exec(x);
                throw;
            }
            TFlow g = Finally->Exec(x);
            return g != TFlow::Normal ? g : f;
        }
        const int depth = x.CallDepth;
        TValue* locals = x.Locals;
        TValue** refs = x.Refs;
        try {
            return Body.Exec(x);
        } catch (const TRunError& e) {
            if (e.Fatal) throw;
        }
        x.CallDepth = depth;
        x.Locals = locals;
        x.Refs = refs;
        return Except->Exec(x);
    }
};

TValue TCallExpr::Eval(TExec& x) {
    TRoutine& r = *Routine;
    if (x.CallDepth >= x.Limits->MaxCallDepth) throw TRunError{"Call depth limit exceeded", Pos, true};
    // Deep recursion through long expressions: keep well inside the thread's stack.
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    if (x.StackBase > here && x.StackBase - here > (1u << 20))
        throw TRunError{"Call depth limit exceeded", Pos, true};
    std::vector<TValue> locals(r.SlotTypes.size());
    std::vector<TValue*> refs(size_t(r.RefCount));
    for (size_t k = 0; k < Args.size(); ++k) {
        const TParamDecl& p = r.Params[k];
        if (p.ByRef) {
            TValue* slot = Args[k]->Slot(x);
            refs[size_t(r.ParamSlot[k])] = slot;
        } else {
            locals[size_t(r.ParamSlot[k])] = Convert(p.Type, Args[k]->Eval(x), Args[k]->Pos);
        }
    }
    for (size_t k = 0; k < r.SlotTypes.size(); ++k)
        if (locals[k].Kind == TValue::Nil) locals[k] = DefaultOf(r.SlotTypes[k]);
    TValue* savedLocals = x.Locals;
    TValue** savedRefs = x.Refs;
    x.Locals = locals.data();
    x.Refs = refs.data();
    ++x.CallDepth;
    r.Body->Exec(x);
    --x.CallDepth;
    x.Locals = savedLocals;
    x.Refs = savedRefs;
    return r.IsFunction ? locals[size_t(r.ResultSlot)] : TValue();
}

} // namespace

// ---------------------------------------------------------------- parser

struct TScriptEngine::TProgram {
    std::deque<TEnumType> Enums;
    std::vector<std::unique_ptr<TRoutine>> Routines;
    std::vector<TType> GlobalTypes;
    std::vector<std::string> GlobalNames; // upper-case
    std::vector<std::pair<int, TType>> HostGlobals; // slot, type (bound by Run)
    std::vector<TValue> Globals;
    std::unique_ptr<TCompoundStmt> Main;
};

namespace {

struct TSymbol {
    enum TKind : uint8_t { SConst, SVar, SRoutine, SType, SBuiltin } Kind;
    TValue Value;
    TType Type;
    int Index = 0;
    TVarExpr::TWhere Where = TVarExpr::Global;
    TRoutine* Routine = nullptr;
    const TBuiltinInfo* Builtin = nullptr;
};

class TParser {
public:
    TParser(std::vector<TToken> toks, const TLibrary::TImpl* lib, TScriptEngine::TProgram& prog, const TLimits& limits)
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
                if (type.Kind == TType::Enum) AddEnumValues(type.EnumType);
            }
            for (auto& [name, type] : lib->Globals) {
                int slot = NewGlobal(Upper(name), type);
                prog_.HostGlobals.emplace_back(slot, type);
            }
        }
    }

    void ParseProgram() {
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

private:
    // --- tokens
    const TToken& Cur() const { return t_[p_]; }
    const TToken& Peek(size_t k = 1) const { return t_[std::min(p_ + k, t_.size() - 1)]; }
    bool Is(const char* up) const {
        const TToken& c = Cur();
        return (c.Kind == TTok::Ident || c.Kind == TTok::Sym) && c.Up == up;
    }
    void Next() {
        if (p_ + 1 < t_.size()) ++p_;
    }
    [[noreturn]] void Error(const std::string& msg, TPosition pos) { throw TCompileError{msg, pos}; }
    [[noreturn]] void Error(const std::string& msg) { Error(msg, Cur().Pos); }
    std::string Describe(const TToken& t) const {
        switch (t.Kind) {
        case TTok::End: return "end of script";
        case TTok::Str: return "string";
        case TTok::Int:
        case TTok::Real: return "number";
        default: return "'" + t.Text + "'";
        }
    }
    void Expect(const char* up) {
        if (!Is(up)) {
            std::string want = up;
            for (char& c : want) c = char(std::tolower(uint8_t(c)));
            Error("'" + want + "' expected but " + Describe(Cur()) + " found");
        }
        Next();
    }
    std::string ExpectIdent() {
        if (Cur().Kind != TTok::Ident || IsKeyword(Cur().Up)) Error("Identifier expected but " + Describe(Cur()) + " found");
        std::string s = Cur().Text;
        Next();
        return s;
    }

    // --- scopes
    void AddSym(const std::string& up, TSymbol s) { globals_[up] = std::move(s); }
    void Declare(const std::string& name, TSymbol s, TPosition pos) {
        std::string up = Upper(name);
        auto& scope = inRoutine_ ? locals_ : globals_;
        auto it = scope.find(up);
        if (it != scope.end() && (inRoutine_ || it->second.Kind != TSymbol::SBuiltin))
            Error("Duplicate identifier '" + name + "'", pos);
        scope[up] = std::move(s);
    }
    const TSymbol* Find(const std::string& up) const {
        if (inRoutine_) {
            auto it = locals_.find(up);
            if (it != locals_.end()) return &it->second;
        }
        auto it = globals_.find(up);
        return it == globals_.end() ? nullptr : &it->second;
    }
    int NewGlobal(const std::string& up, const TType& type) {
        int slot = int(prog_.GlobalTypes.size());
        prog_.GlobalTypes.push_back(type);
        prog_.GlobalNames.push_back(up);
        TSymbol s{TSymbol::SVar, {}, type};
        s.Index = slot;
        s.Where = TVarExpr::Global;
        globals_[up] = s;
        return slot;
    }
    void AddEnumValues(const TEnumType* e) {
        for (size_t k = 0; k < e->Names.size(); ++k) {
            TValue v = TValue::Ord(int64_t(k));
            v.EnumType = e;
            AddSym(Upper(e->Names[k]), TSymbol{TSymbol::SConst, v, {TType::Enum, e, nullptr}});
        }
    }

    // --- nesting
    struct TNest {
        TParser& P;
        explicit TNest(TParser& p) : P(p) {
            if (++P.nest_ > P.limits_.MaxNesting) P.Error("Nesting too deep");
        }
        ~TNest() { --P.nest_; }
    };
    template <typename T>
    T* Sized(T* e) {
        if (e->Depth > limits_.MaxNesting) Error("Expression too complex", e->Pos);
        return e;
    }

    // --- declarations
    TType ParseType() {
        TPosition pos = Cur().Pos;
        if (Is("(")) {
            TEnumType& e = prog_.Enums.emplace_back();
            e.Name = "enumeration";
            Next();
            while (true) {
                TPosition np = Cur().Pos;
                e.Names.push_back(ExpectIdent());
                TValue v = TValue::Ord(int64_t(e.Names.size() - 1));
                v.EnumType = &e;
                Declare(e.Names.back(), TSymbol{TSymbol::SConst, v, {TType::Enum, &e, nullptr}}, np);
                if (!Is(",")) break;
                Next();
            }
            Expect(")");
            return TType{TType::Enum, &e, nullptr};
        }
        std::string name = ExpectIdent();
        const TSymbol* s = Find(Upper(name));
        if (!s) Error("Unknown identifier '" + name + "'", pos);
        if (s->Kind != TSymbol::SType) Error("Type expected", pos);
        return s->Type;
    }

    void ParseConsts() {
        Next();
        while (Cur().Kind == TTok::Ident && !IsKeyword(Cur().Up)) {
            TPosition pos = Cur().Pos;
            std::string name = ExpectIdent();
            Expect("=");
            PExpr e = ParseExpression();
            TValue v = ConstValue(*e);
            TType t = e->Type;
            Expect(";");
            Declare(name, TSymbol{TSymbol::SConst, v, t}, pos);
        }
    }

    TValue ConstValue(TExpr& e) {
        TExec x;
        std::vector<TValue> none;
        x.Globals = &none;
        x.Limits = &limits_;
        x.Deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
        if (HasVariables(e)) Error("Constant expression expected", e.Pos);
        try {
            return e.Eval(x);
        } catch (const TRunError& err) {
            Error(err.Message, err.Pos);
        }
    }
    bool HasVariables(TExpr& e) {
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

    void ParseTypes() {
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

    void ParseVars(TRoutine* r) {
        Next();
        while (Cur().Kind == TTok::Ident && !IsKeyword(Cur().Up)) {
            std::vector<std::pair<std::string, TPosition>> names;
            while (true) {
                TPosition pos = Cur().Pos;
                names.emplace_back(ExpectIdent(), pos);
                if (!Is(",")) break;
                Next();
            }
            Expect(":");
            TType t = ParseType();
            Expect(";");
            for (auto& [name, pos] : names) {
                if (r) {
                    TSymbol s{TSymbol::SVar, {}, t};
                    s.Index = int(r->SlotTypes.size());
                    s.Where = TVarExpr::Local;
                    r->SlotTypes.push_back(t);
                    Declare(name, s, pos);
                } else {
                    if (globals_.count(Upper(name)) && globals_[Upper(name)].Kind != TSymbol::SBuiltin)
                        Error("Duplicate identifier '" + name + "'", pos);
                    NewGlobal(Upper(name), t);
                }
            }
        }
    }

    void ParseRoutine() {
        auto r = std::make_unique<TRoutine>();
        r->IsFunction = Is("FUNCTION");
        Next();
        r->Pos = Cur().Pos;
        r->Name = ExpectIdent();
        TRoutine* routine = r.get();
        {
            TSymbol s{TSymbol::SRoutine, {}, {}};
            s.Routine = routine;
            Declare(r->Name, s, r->Pos);
        }
        prog_.Routines.push_back(std::move(r));
        inRoutine_ = true;
        locals_.clear();
        if (Is("(")) {
            Next();
            while (!Is(")")) {
                bool byRef = false;
                if (Is("VAR") || Is("CONST")) {
                    byRef = Is("VAR");
                    Next();
                }
                std::vector<std::pair<std::string, TPosition>> names;
                while (true) {
                    TPosition pos = Cur().Pos;
                    names.emplace_back(ExpectIdent(), pos);
                    if (!Is(",")) break;
                    Next();
                }
                Expect(":");
                TType t = ParseType();
                for (auto& [name, pos] : names) {
                    routine->Params.push_back({name, t, byRef});
                    TSymbol s{TSymbol::SVar, {}, t};
                    if (byRef) {
                        s.Index = routine->RefCount++;
                        s.Where = TVarExpr::Ref;
                    } else {
                        s.Index = int(routine->SlotTypes.size());
                        s.Where = TVarExpr::Local;
                        routine->SlotTypes.push_back(t);
                    }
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
        inRoutine_ = false;
        locals_.clear();
    }

    // --- statements
    void ParseStatementList(TCompoundStmt& into, std::initializer_list<const char*> enders) {
        auto atEnd = [&] {
            for (const char* e : enders)
                if (Is(e)) return true;
            return false;
        };
        while (true) {
            if (atEnd()) break;
            PStmt s = ParseStatement();
            if (s) into.Items.push_back(std::move(s));
            if (atEnd()) break;
            if (!Is(";")) Error("';' expected but " + Describe(Cur()) + " found");
            Next();
        }
    }

    PStmt ParseStatement() {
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
            if (!sym) Error("Unknown identifier '" + name + "'", vp);
            if (sym->Kind != TSymbol::SVar || sym->Type.Kind != TType::Integer) Error("Integer variable expected", vp);
            st->Var = VarExpr(*sym, vp);
            Expect(":=");
            st->From = ParseExpression();
            if (Is("DOWNTO")) st->Down = true;
            else if (!Is("TO")) Error("'to' expected but " + Describe(Cur()) + " found");
            Next();
            st->To = ParseExpression();
            Expect("DO");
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
            ParseStatementList(st->Body, {"UNTIL"});
            --loops_;
            Expect("UNTIL");
            st->Cond = ParseExpression();
            s = std::move(st);
        } else if (Is("TRY")) {
            Next();
            auto st = std::make_unique<TTryStmt>();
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
            return nullptr; // empty statement
        } else if (Cur().Kind == TTok::Ident && !IsKeyword(Cur().Up)) {
            s = ParseSimpleStatement();
        } else {
            Error("Statement expected but " + Describe(Cur()) + " found");
        }
        s->Pos = pos;
        return s;
    }

    PStmt ParseCase() {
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

    PStmt ParseSimpleStatement() {
        TPosition pos = Cur().Pos;
        // assignment to the function's own name sets its result
        if (currentRoutine_ && currentRoutine_->IsFunction && Cur().Up == Upper(currentRoutine_->Name) &&
            Peek().Text == ":=") {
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
            if (auto* m = dynamic_cast<TMemberExpr*>(target.get()); m && m->Prop) {
                if (m->Prop->ReadOnly) Error("Property " + m->Prop->Name + " is read only", pos);
                auto st = std::make_unique<TPropAssignStmt>();
                st->Object = std::move(m->Object);
                st->Prop = m->Prop;
                st->Value = ParseExpression();
                return st;
            }
            if (auto* ix = dynamic_cast<TIndexExpr*>(target.get()); ix && ix->S->IsVariable()) {
                auto st = std::make_unique<TIndexAssignStmt>();
                st->Target = std::move(ix->S);
                st->Index = std::move(ix->Index);
                st->Value = ParseExpression();
                return st;
            }
            if (!target->IsVariable()) Error("Left side cannot be assigned to", pos);
            auto st = std::make_unique<TAssignStmt>();
            st->TargetType = target->Type;
            st->Target = std::move(target);
            st->Value = ParseExpression();
            return st;
        }
        const bool call = dynamic_cast<TCallExpr*>(target.get()) || dynamic_cast<TBuiltinExpr*>(target.get()) ||
                          (dynamic_cast<TMemberExpr*>(target.get()) &&
                           static_cast<TMemberExpr*>(target.get())->Method) ||
                          dynamic_cast<TCreateExpr*>(target.get());
        if (!call) Error("':=' expected but " + Describe(Cur()) + " found");
        auto st = std::make_unique<TExprStmt>();
        st->E = std::move(target);
        return st;
    }

    // --- expressions
    PExpr VarExpr(const TSymbol& s, TPosition pos) {
        auto v = std::make_unique<TVarExpr>();
        v->Pos = pos;
        v->Where = s.Where;
        v->Index = s.Index;
        v->Type = s.Type;
        return v;
    }

    std::vector<PExpr> ParseArgs() { // after '('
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

    PExpr ParseArray() {
        auto a = std::make_unique<TArrayExpr>();
        a->Pos = Cur().Pos;
        Next();
        if (!Is("]")) {
            while (true) {
                a->Items.push_back(ParseExpression());
                a->Depth = std::max(a->Depth, a->Items.back()->Depth + 1);
                if (!Is(",")) break;
                Next();
            }
        }
        Expect("]");
        return a;
    }

    void CheckArgs(const std::vector<PExpr>& args, const std::vector<TParamDecl>& params, TPosition pos) {
        if (args.size() != params.size())
            Error(args.size() < params.size() ? "Not enough actual parameters" : "Too many actual parameters", pos);
        for (size_t k = 0; k < args.size(); ++k) {
            if (dynamic_cast<TArrayExpr*>(args[k].get())) Error("Type mismatch", args[k]->Pos);
            if (params[k].ByRef && !args[k]->IsVariable()) Error("Variable expected", args[k]->Pos);
            const TType &a = args[k]->Type, &f = params[k].Type;
            if (params[k].ByRef && (a.Kind != f.Kind || a.EnumType != f.EnumType || a.ClassType != f.ClassType))
                Error("Types of actual and formal var parameters must be identical", args[k]->Pos);
        }
    }

    PExpr ParseDesignator() {
        TNest nest(*this);
        TPosition pos = Cur().Pos;
        std::string name = ExpectIdent();
        const TSymbol* s = Find(Upper(name));
        if (!s) Error("Unknown identifier '" + name + "'", pos);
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
                if (arrayAllowed != bool(dynamic_cast<TArrayExpr*>(b->Args[k].get())))
                    Error("Type mismatch", b->Args[k]->Pos);
                b->Depth = std::max(b->Depth, b->Args[k]->Depth + 1);
            }
            if ((b->Id == TBuiltin::Inc || b->Id == TBuiltin::Dec) && !b->Args[0]->IsVariable())
                Error("Variable expected", b->Args[0]->Pos);
            b->Type = TType{s->Builtin->Result};
            e = std::move(b);
            break;
        }
        case TSymbol::SType: {
            if (Is("(")) { // a cast
                Next();
                auto c = std::make_unique<TCastExpr>();
                c->E = ParseExpression();
                Expect(")");
                c->Type = s->Type;
                c->Depth = c->E->Depth + 1;
                e = std::move(c);
            } else if (s->Type.Kind == TType::Class && Is(".") && Peek().Up == "CREATE") {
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
            TPosition sp = Peek().Pos;
            if (Is("[")) {
                Next();
                auto ix = std::make_unique<TIndexExpr>();
                ix->Pos = pos;
                ix->Index = ParseExpression();
                Expect("]");
                ix->Type = TType{TType::Char};
                ix->Depth = std::max(e->Depth, ix->Index->Depth) + 1;
                ix->S = std::move(e);
                e = PExpr(Sized(ix.release()));
                continue;
            }
            Next();
            std::string member = ExpectIdent();
            if (e->Type.Kind != TType::Class) Error("Record, object or class type required", sp);
            auto m = std::make_unique<TMemberExpr>();
            m->Pos = sp;
            std::string up = Upper(member);
            m->Method = e->Type.ClassType->FindMethod(up);
            if (!m->Method) m->Prop = e->Type.ClassType->FindProp(up);
            if (!m->Method && !m->Prop) Error("Unknown identifier '" + member + "'", sp);
            if (m->Method) {
                if (m->Method->IsConstructor) Error("Constructor call on an instance", sp);
                if (Is("(")) m->Args = ParseArgs();
                CheckArgs(m->Args, m->Method->Params, sp);
                m->Type = m->Method->Result;
                for (auto& a : m->Args) m->Depth = std::max(m->Depth, a->Depth + 1);
            } else {
                m->Type = m->Prop->Type;
            }
            m->Depth = std::max(m->Depth, e->Depth + 1);
            m->Object = std::move(e);
            e = PExpr(Sized(m.release()));
        }
        return e;
    }

    PExpr Binary(TBinaryExpr::TOp op, PExpr l, PExpr r, TPosition pos) {
        auto b = std::make_unique<TBinaryExpr>();
        b->Pos = pos;
        b->Op = op;
        b->MaxString = limits_.MaxStringLength;
        b->Depth = std::max(l->Depth, r->Depth) + 1;
        if (op >= TBinaryExpr::Eq) b->Type = TType{TType::Boolean};
        b->L = std::move(l);
        b->R = std::move(r);
        return PExpr(Sized(b.release()));
    }

    PExpr ParseExpression() {
        TNest nest(*this);
        PExpr l = ParseSimpleExpression();
        static const std::pair<const char*, TBinaryExpr::TOp> ops[] = {
            {"=", TBinaryExpr::Eq}, {"<>", TBinaryExpr::Ne}, {"<", TBinaryExpr::Lt},
            {">", TBinaryExpr::Gt}, {"<=", TBinaryExpr::Le}, {">=", TBinaryExpr::Ge}};
        for (auto& [sym, op] : ops) {
            if (Cur().Kind == TTok::Sym && Cur().Text == sym) {
                TPosition pos = Cur().Pos;
                Next();
                PExpr r = ParseSimpleExpression();
                return Binary(op, std::move(l), std::move(r), pos);
            }
        }
        return l;
    }

    PExpr ParseSimpleExpression() {
        PExpr l = ParseTerm();
        while (true) {
            TBinaryExpr::TOp op;
            if (Is("+")) op = TBinaryExpr::Add;
            else if (Is("-")) op = TBinaryExpr::Sub;
            else if (Is("OR")) op = TBinaryExpr::Or;
            else if (Is("XOR")) op = TBinaryExpr::Xor;
            else return l;
            TPosition pos = Cur().Pos;
            Next();
            PExpr r = ParseTerm();
            l = Binary(op, std::move(l), std::move(r), pos);
        }
    }

    PExpr ParseTerm() {
        PExpr l = ParseFactor();
        while (true) {
            TBinaryExpr::TOp op;
            if (Is("*")) op = TBinaryExpr::Mul;
            else if (Is("/")) op = TBinaryExpr::Divide;
            else if (Is("DIV")) op = TBinaryExpr::IntDiv;
            else if (Is("MOD")) op = TBinaryExpr::Mod;
            else if (Is("AND")) op = TBinaryExpr::And;
            else if (Is("SHL")) op = TBinaryExpr::Shl;
            else if (Is("SHR")) op = TBinaryExpr::Shr;
            else return l;
            TPosition pos = Cur().Pos;
            Next();
            PExpr r = ParseFactor();
            l = Binary(op, std::move(l), std::move(r), pos);
        }
    }

    PExpr ParseFactor() {
        TNest nest(*this);
        const TToken& t = Cur();
        TPosition pos = t.Pos;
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
        case TTok::Str: return constant(TValue::Str(t.Text), t.Text.size() == 1 ? TType::Char : TType::String);
        case TTok::End: Error("Unexpected end of script");
        default: break;
        }
        if (Is("(")) {
            Next();
            PExpr e = ParseExpression();
            Expect(")");
            return e;
        }
        if (Is("NOT") || Is("-") || Is("+")) {
            auto u = std::make_unique<TUnaryExpr>();
            u->Pos = pos;
            u->Op = Cur().Up;
            Next();
            u->E = ParseFactor();
            u->Type = u->E->Type;
            u->Depth = u->E->Depth + 1;
            return PExpr(Sized(u.release()));
        }
        if (Is("NIL")) return constant(TValue(), TType::Any);
        if (t.Kind == TTok::Ident && !IsKeyword(t.Up)) return ParseDesignator();
        Error("Expression expected but " + Describe(t) + " found");
    }

    std::vector<TToken> t_;
    size_t p_ = 0;
    TScriptEngine::TProgram& prog_;
    const TLimits& limits_;
    std::unordered_map<std::string, TSymbol> globals_, locals_;
    bool inRoutine_ = false;
    TRoutine* currentRoutine_ = nullptr;
    int loops_ = 0;
    int nest_ = 0;
};

std::string PosText(const TPosition& p) { return "(" + std::to_string(p.Line) + ":" + std::to_string(p.Col) + ")"; }

} // namespace

// ---------------------------------------------------------------- engine

TScriptEngine::TScriptEngine(const TLibrary* library) : library_(library) {
    if (!library_) {
        ownLibrary_ = std::make_unique<TLibrary>();
        library_ = ownLibrary_.get();
    }
}
TScriptEngine::~TScriptEngine() = default;

bool TScriptEngine::Compile(const std::string& source, std::vector<std::string>& messages) {
    program_.reset();
    errorText_.clear();
    errorPos_ = {};
    auto prog = std::make_unique<TProgram>();
    try {
        TParser parser(Lex(source), &library_->Impl(), *prog, Limits);
        parser.ParseProgram();
    } catch (const TCompileError& e) {
        errorPos_ = e.Pos;
        errorText_ = "[Error] " + PosText(e.Pos) + ": " + e.Message;
        messages.push_back(errorText_);
        return false;
    }
    program_ = std::move(prog);
    return true;
}

bool TScriptEngine::Run(const std::map<std::string, THostObject*>& globals) {
    errorText_.clear();
    errorPos_ = {};
    if (!program_) {
        errorText_ = "[Runtime Error] : No compiled script";
        return false;
    }
    TProgram& p = *program_;
    p.Globals.assign(p.GlobalTypes.size(), TValue());
    for (size_t k = 0; k < p.GlobalTypes.size(); ++k) p.Globals[k] = DefaultOf(p.GlobalTypes[k]);
    for (auto& [slot, type] : p.HostGlobals) {
        const std::string& up = p.GlobalNames[size_t(slot)];
        for (auto& [name, obj] : globals) {
            if (Upper(name) == up && type.Kind == TType::Class && obj) {
                TValue v = TValue::ObjectOf(obj);
                v.Class = type.ClassType;
                p.Globals[size_t(slot)] = v;
            }
        }
    }
    TExec x;
    x.Globals = &p.Globals;
    x.Limits = &Limits;
    x.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Limits.MaxTimeMs);
    x.StackBase = uintptr_t(__builtin_frame_address(0));
    try {
        p.Main->Exec(x);
    } catch (const TRunError& e) {
        errorPos_ = e.Pos;
        errorText_ = "[Runtime Error] " + PosText(e.Pos) + ": " + e.Message;
        return false;
    } catch (const std::exception& e) {
        errorText_ = std::string("[Runtime Error] : ") + e.what();
        return false;
    }
    return true;
}

std::string TScriptEngine::GlobalText(const std::string& name) const {
    if (!program_) return "";
    const TProgram& p = *program_;
    std::string up = Upper(name);
    for (size_t k = 0; k < p.GlobalNames.size(); ++k)
        if (p.GlobalNames[k] == up && k < p.Globals.size()) return ValueText(p.Globals[k]);
    return "";
}

} // namespace platform::script
