#pragma once
// The interpreter's own pieces, shared by its lexer and parser
// (ScriptParser.cpp), its host library and built-in routines
// (ScriptLibrary.cpp) and its run time (ScriptEngine.cpp). Not for hosts:
// they see ScriptEngine.h only.
#include "platform/core/Letters.h"
#include "platform/core/script/ScriptEngine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform::script {

namespace detail {

// Names are matched without regard to ASCII letter case.
std::string Upper(std::string s);

inline int64_t Wrap32(int64_t v) { return int32_t(uint32_t(uint64_t(v))); }

} // namespace detail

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

    const TMethodDecl* FindMethod(const std::string& up) const;
    const TPropDecl* FindProp(const std::string& up) const;
    bool DerivesFrom(const TClassType* other) const {
        for (auto* c = this; c; c = c->Parent)
            if (c == other) return true;
        return false;
    }
};

struct TLibrary::TImpl {
    std::deque<TEnumType> Enums;
    std::deque<TClassType> Classes;
    std::map<std::string, TType> Types; // upper-case name
    std::vector<std::pair<std::string, TType>> Globals;

    TType Lookup(const std::string& name) const;
    TClassType& Class(const std::string& name);
};

namespace detail {

// ---------------------------------------------------------------- lexer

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

std::vector<TToken> Lex(const std::string& src);
bool IsKeyword(const std::string& up);
void AddBuiltinTypes(std::map<std::string, TType>& types);

// ---------------------------------------------------------------- run time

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
    uint64_t Walked = 0; // letters stepped over, by every walk of the run
    const TLimits* Limits = nullptr;
    std::chrono::steady_clock::time_point Deadline;
    int CallDepth = 0;
    uintptr_t StackBase = 0;

    void Step(const TPosition& pos) {
        if (++Steps > Limits->MaxSteps) Stop("Step limit exceeded", pos);
        if ((Steps & 63) == 0) CheckClock(pos);
    }
    // One letter of a walk through a text: walks read the clock as they go,
    // however short each is and however many one statement makes.
    void Walk(const TPosition& pos) {
        if ((++Walked & 4095) == 0) CheckClock(pos);
    }
    // Built-ins that work through long strings read the clock themselves:
    // one such call may take longer than many statements.
    void CheckClock(const TPosition& pos) {
        if (Limits->Now() > Deadline) Stop("Time limit exceeded", pos);
    }
    // A limit: ends the run whatever the script catches.
    [[noreturn]] static void Stop(const char* msg, const TPosition& pos);
};

[[noreturn]] void Fail(const std::string& msg, const TPosition& pos);
// "Type mismatch: <kind>", the commonest run-time error.
[[noreturn]] void FailMismatch(const TValue& v, const TPosition& pos);

const char* KindName(const TValue& v);
// A value converted to a declared type (assignment, argument, result).
TValue Convert(const TType& t, TValue v, const TPosition& pos);
TValue DefaultOf(const TType& t);
// A host result typed by its declaration.
TValue TagResult(const TType& t, TValue v, const TPosition& pos);
std::string FloatText(double d);
// Whether a text may hold a letter beyond 1252 (else bytes are letters).
inline bool MayHoldLetters(const std::string& s) { return s.find(platform::kForeignLetterMark) != std::string::npos; }

// Letters of a text value, through what the value remembers of them: a walk
// through one text continues from where the last one ended, and the
// whole-text look for the mark is made once per text.
struct TLetterIndex {
    const char* Data = nullptr;  // the text described: a text of another
    size_t Size = 0;             // place or size is described anew
    bool Held = false;           // it may hold a letter beyond 1252
    size_t Count = size_t(-1);   // its letters, once known
    size_t Letter = 0, Byte = 0; // where the last walk ended: a letter and its start
    std::vector<size_t> Starts;  // the start of every kStride-th letter, as far as walked
    static constexpr size_t kStride = 64;
};
size_t LetterCountOf(const TValue& v, TExec& x, const TPosition& pos);
// The byte offset of letter number `letter` (0-based); the text's size past its end.
size_t LetterStartOf(const TValue& v, size_t letter, TExec& x, const TPosition& pos);
// Replaces letter number `letter`, which starts at byte `at`, by one letter.
void ReplaceLetter(TValue& v, size_t letter, size_t at, const std::string& by);
// A Char is one letter: one byte, or a letter beyond 1252 in its held form.
bool IsOneLetter(const std::string& s);
// The ordinal of a one-letter text: its byte, or the code point of a held letter.
int64_t LetterOrdinal(const std::string& s);
// The letter of an ordinal: the byte below 256, the held letter above.
std::string LetterOfOrdinal(int64_t v);
std::string ValueText(const TValue& v);
bool IsTrue(const TValue& v, const TPosition& pos);
int Compare(const TValue& a, const TValue& b, const TPosition& pos, bool equalityOnly);

// ---------------------------------------------------------------- syntax tree

struct TExpr {
    TPosition Pos;
    TType Type; // what is known at compile time
    int Depth = 1;
    int8_t Writes = -1; // MayWrite's answer, once known
    virtual ~TExpr() = default;
    virtual TValue Eval(TExec& x) = 0;
    // The value for a reader that only looks at it: a variable's or a
    // constant's where it is (no copy of a long text), anything else worked
    // out into `scratch`. Valid until the next assignment.
    virtual const TValue& Peek(TExec& x, TValue& scratch) { return scratch = Eval(x); }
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
    TValue Eval(TExec&) override;
    const TValue& Peek(TExec&, TValue&) override { return V; }
};

struct TVarExpr : TExpr {
    enum TWhere : uint8_t { Global, Local, Ref } Where = Global;
    int Index = 0;
    TValue* Slot(TExec& x) override;
    TValue Eval(TExec& x) override;
    const TValue& Peek(TExec& x, TValue&) override { return *Slot(x); }
    bool IsVariable() const override { return true; }
};

// Whether working out the expression may change a variable (it calls a
// routine, a host member or Inc/Dec): an operand read before it must then be
// a copy, not the variable in place.
bool MayWrite(TExpr& e);

struct TUnaryExpr : TExpr {
    std::string Op;
    PExpr E;
    TValue Eval(TExec& x) override;
};

struct TBinaryExpr : TExpr {
    enum TOp : uint8_t { Add, Sub, Mul, Divide, IntDiv, Mod, And, Or, Xor, Shl, Shr, Eq, Ne, Lt, Gt, Le, Ge } Op;
    PExpr L, R;
    size_t MaxString = 0;
    bool LeftInPlace = false; // comparisons: R cannot change L's variable

    TValue Eval(TExec& x) override;
    TValue Apply(TValue& a, const TValue& b);
};

struct TIndexExpr : TExpr { // a string's character, 1-based
    PExpr S, Index;
    bool InPlace = false; // Index cannot change S's variable
    TValue Eval(TExec& x) override;
};

struct TArrayExpr : TExpr { // [a, b, c]: Format's arguments
    std::vector<PExpr> Items;
    std::vector<TValue> Values;
    TValue Eval(TExec&) override;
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
    THostObject* Target(TExec& x);
    TValue Eval(TExec& x) override;
};

struct TCreateExpr : TExpr { // TClass.Create
    const TClassType* Class = nullptr;
    TValue Eval(TExec&) override;
};

struct TCastExpr : TExpr { // Integer(x), TEnum(x)
    PExpr E;
    TValue Eval(TExec& x) override;
    // A text cast to a text is the text itself, read where it is.
    const TValue& Peek(TExec& x, TValue& scratch) override;
    TValue Cast(TValue v) const;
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

inline constexpr TBuiltinInfo kBuiltins[] = {
    {"INTTOSTR", TBuiltin::IntToStr, 1, 1, TType::String}, {"STRTOINT", TBuiltin::StrToInt, 1, 1, TType::Integer},
    {"FLOATTOSTR", TBuiltin::FloatToStr, 1, 1, TType::String}, {"FORMAT", TBuiltin::Format, 2, 2, TType::String},
    {"LENGTH", TBuiltin::Length, 1, 1, TType::Integer},       {"COPY", TBuiltin::Copy, 3, 3, TType::String},
    {"POS", TBuiltin::Pos, 2, 2, TType::Integer},             {"TRIM", TBuiltin::Trim, 1, 1, TType::String},
    {"ROUND", TBuiltin::Round, 1, 1, TType::Integer},         {"TRUNC", TBuiltin::Trunc, 1, 1, TType::Integer},
    {"SQRT", TBuiltin::Sqrt, 1, 1, TType::Real},              {"ORD", TBuiltin::Ord, 1, 1, TType::Integer},
    {"CHR", TBuiltin::Chr, 1, 1, TType::Char},                {"INC", TBuiltin::Inc, 1, 2, TType::Any},
    {"DEC", TBuiltin::Dec, 1, 2, TType::Any},                 {"ASSIGNED", TBuiltin::Assigned, 1, 1, TType::Boolean},
};

struct TBuiltinExpr : TExpr {
    TBuiltin Id;
    std::vector<PExpr> Args;
    size_t MaxString = 0;
    uint32_t InPlace = 0; // bit k: no later argument can change argument k's variable

    // Works out InPlace once the arguments are known.
    void Prepare();
    TValue Arg(TExec& x, size_t k, TValue::TKind kind);
    // A text argument, in place where InPlace allows.
    const TValue& Look(TExec& x, size_t k, TValue::TKind kind, TValue& scratch);
    TValue Eval(TExec& x) override;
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
    TFlow Exec(TExec& x) override;
};

struct TExprStmt : TStmt {
    PExpr E;
    TFlow Exec(TExec& x) override;
};

struct TAssignStmt : TStmt {
    PExpr Target;
    TType TargetType;
    PExpr Value;
    TFlow Exec(TExec& x) override;
};

struct TIndexAssignStmt : TStmt { // s[i] := c
    PExpr Target, Index, Value;
    TFlow Exec(TExec& x) override;
};

struct TPropAssignStmt : TStmt {
    PExpr Object;
    const TPropDecl* Prop = nullptr;
    PExpr Value;
    TFlow Exec(TExec& x) override;
};

struct TIfStmt : TStmt {
    PExpr Cond;
    PStmt Then, Else;
    TFlow Exec(TExec& x) override;
};

struct TCaseStmt : TStmt {
    PExpr Selector;
    struct TBranch {
        std::vector<std::pair<TValue, TValue>> Ranges;
        PStmt Body;
    };
    std::vector<TBranch> Branches;
    PStmt Else;
    TFlow Exec(TExec& x) override;
};

struct TForStmt : TStmt {
    PExpr Var, From, To;
    bool Down = false;
    PStmt Body;
    TFlow Exec(TExec& x) override;
};

struct TWhileStmt : TStmt {
    PExpr Cond;
    PStmt Body;
    TFlow Exec(TExec& x) override;
};

struct TRepeatStmt : TStmt {
    TCompoundStmt Body;
    PExpr Cond;
    TFlow Exec(TExec& x) override;
};

struct TJumpStmt : TStmt {
    TFlow Flow;
    TFlow Exec(TExec& x) override;
};

struct TTryStmt : TStmt {
    TCompoundStmt Body;
    std::unique_ptr<TCompoundStmt> Except, Finally;
    TFlow Exec(TExec& x) override;
};

} // namespace detail

struct TScriptEngine::TProgram {
    std::deque<TEnumType> Enums;
    std::vector<std::unique_ptr<detail::TRoutine>> Routines;
    std::vector<TType> GlobalTypes;
    std::vector<std::string> GlobalNames; // upper-case
    std::vector<std::pair<int, TType>> HostGlobals; // slot, type (bound by Run)
    std::vector<TValue> Globals;
    std::unique_ptr<detail::TCompoundStmt> Main;
};

namespace detail {

// Parses a whole script into the program; throws TCompileError.
void ParseScript(const std::string& source, const TLibrary::TImpl* lib, TScriptEngine::TProgram& prog,
                 const TLimits& limits);

} // namespace detail

} // namespace platform::script
