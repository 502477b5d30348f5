#pragma once
// A small tree-walking interpreter for the Pascal-like user scripts: the
// subset those scripts use (see the README), host types, classes and
// globals registered by their declaration texts and bound by name (case
// ignored), and limits on steps, time, nesting and call depth so that no
// script hangs or exhausts the program.
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform::script {

// What the host hands to scripts as an object; the host owns it and keeps it
// alive for the whole run.
class THostObject {
public:
    virtual ~THostObject() = default;
};

struct TEnumType;
struct TClassType;
namespace detail {
struct TLetterIndex;
}

// What the engine has learnt of where the letters of a value's text start,
// so that a walk through a long text letter by letter stays linear. It
// belongs to one value's text as it is: a copy or a move of the value starts
// without it, and the engine drops it when it writes the text in place.
class TLetterMemo {
public:
    TLetterMemo() noexcept = default;
    TLetterMemo(const TLetterMemo&) noexcept {}
    TLetterMemo(TLetterMemo&& other) noexcept { other.Forget(); }
    TLetterMemo& operator=(const TLetterMemo&) noexcept {
        Forget();
        return *this;
    }
    TLetterMemo& operator=(TLetterMemo&& other) noexcept {
        Forget();
        other.Forget();
        return *this;
    }
    ~TLetterMemo() { Forget(); }
    void Forget() noexcept {
        if (index_) Drop();
    }
    detail::TLetterIndex* Index() const { return index_; }
    detail::TLetterIndex& Make();

private:
    void Drop() noexcept;
    detail::TLetterIndex* index_ = nullptr;
};

// One script value. Chars are strings of length one.
struct TValue {
    enum TKind : uint8_t { Nil, Integer, Real, String, Boolean, Enum, Object };
    TKind Kind = Nil;
    int64_t I = 0; // Integer, Boolean (0/1), Enum (the ordinal)
    double D = 0;
    std::string S;
    const TEnumType* EnumType = nullptr;
    THostObject* Obj = nullptr; // Object: nullptr is nil
    const TClassType* Class = nullptr;
    mutable TLetterMemo Letters; // of S; the engine's own

    static TValue Int(int64_t v) { TValue r; r.Kind = Integer; r.I = v; return r; }
    static TValue Float(double v) { TValue r; r.Kind = Real; r.D = v; return r; }
    static TValue Str(std::string v) { TValue r; r.Kind = String; r.S = std::move(v); return r; }
    static TValue Bool(bool v) { TValue r; r.Kind = Boolean; r.I = v ? 1 : 0; return r; }
    static TValue Ord(int64_t v) { TValue r; r.Kind = Enum; r.I = v; return r; } // enum, typed by the caller
    static TValue ObjectOf(THostObject* o) { TValue r; r.Kind = Object; r.Obj = o; return r; }
    static TValue NilValue() { return TValue(); }

    // Numbers as a double (integers and reals), ordinals as an integer.
    double AsDouble() const { return Kind == Real ? D : double(I); }
    int64_t AsInt() const { return I; }
};

// A run-time error of the host (a method that cannot do what it was asked);
// the script can catch it with try ... except.
struct TScriptRaise {
    std::string Message;
};

using TMethodFn = std::function<TValue(THostObject* self, std::vector<TValue>& args)>;
using TGetterFn = std::function<TValue(THostObject* self)>;
using TSetterFn = std::function<void(THostObject* self, const TValue& value)>;
using TCreateFn = std::function<THostObject*()>;

// The host's declarations (compile side) and implementations (run side).
// Declarations are texts in the script's own syntax: a type "(a, b, c)" or
// "integer"; a method "function FindLayer(LayerID: Integer): TLayer;".
// A declared member without an implementation fails the run when called.
class TLibrary {
public:
    TLibrary();
    ~TLibrary();
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    void AddType(const std::string& name, const std::string& declaration);
    void AddClass(const std::string& name, const std::string& parent);
    void AddMethod(const std::string& className, const std::string& declaration);
    void AddProperty(const std::string& className, const std::string& name, const std::string& typeName,
                     bool readOnly);
    void AddGlobal(const std::string& name, const std::string& typeName);

    void BindMethod(const std::string& className, const std::string& name, TMethodFn fn);
    void BindProperty(const std::string& className, const std::string& name, TGetterFn get,
                      TSetterFn set = nullptr);
    void BindCreate(const std::string& className, TCreateFn fn);

    struct TImpl;
    TImpl& Impl() const { return *impl_; }

private:
    std::unique_ptr<TImpl> impl_;
};

struct TLimits {
    uint64_t MaxSteps = 100'000'000; // statements and loop rounds
    int MaxTimeMs = 10'000;
    int MaxNesting = 200; // blocks and expression depth
    int MaxCallDepth = 200;
    size_t MaxStringLength = 16u << 20;
    // The clock MaxTimeMs is counted on; none: the steady clock. A test gives
    // its own (the thread's processor time), so a busy machine does not move it.
    std::chrono::steady_clock::time_point (*Clock)() = nullptr;
    std::chrono::steady_clock::time_point Now() const {
        return Clock ? Clock() : std::chrono::steady_clock::now();
    }
};

struct TPosition {
    int Line = 0; // 1-based; 0: none
    int Col = 0;
};

class TScriptEngine {
public:
    // The library must outlive the engine.
    explicit TScriptEngine(const TLibrary* library = nullptr);
    ~TScriptEngine();
    TScriptEngine(const TScriptEngine&) = delete;
    TScriptEngine& operator=(const TScriptEngine&) = delete;

    TLimits Limits;

    // Compiles a script; every message goes to Messages as
    // "[Error] (line:col): text". False on an error.
    bool Compile(const std::string& source, std::vector<std::string>& messages);
    // Runs the compiled script with the host's globals (by name, case
    // ignored). False on a run-time error or a limit: ErrorText() then reads
    // "[Runtime Error] (line:col): text".
    bool Run(const std::map<std::string, THostObject*>& globals = {});

    const std::string& ErrorText() const { return errorText_; }
    // Where the first error was, compile or run time.
    TPosition ErrorPosition() const { return errorPos_; }
    // A global variable of the script after its run, as text (tests, tools).
    std::string GlobalText(const std::string& name) const;

    struct TProgram;

private:
    std::unique_ptr<TLibrary> ownLibrary_; // TObject only, when the host gives none
    const TLibrary* library_;
    std::unique_ptr<TProgram> program_;
    std::string errorText_;
    TPosition errorPos_;
};

} // namespace platform::script
