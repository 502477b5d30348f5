/*
 * Holds the host's side of the script system and the run-time half of the built-in routines. A
 * host registers types, classes, members and globals by name on the library, then attaches its
 * callbacks with the Bind calls. Each lookup needs its target registered earlier, so parents come
 * before children and declarations before bindings. Mistakes there surface as std::logic_error,
 * while errors in a running script go through Fail with a script position. Declaration texts pass
 * through the same lexer as scripts, and names are keyed in upper case so that lookups ignore
 * case. The built-ins fetch arguments through Look or Arg, check their kinds and report to the
 * run's clock.
 */
#include "platform/core/script/ScriptInternal.h"

#include "platform/core/Letters.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>

// The host library (types, classes and their bindings) and the built-in
// routines scripts call.

namespace platform::script {

using namespace detail;

// ---------------------------------------------------------------- library

std::string detail::Upper(std::string s) {
    // Only a to z change. Bytes of 128 and above pass through untouched, so a name's length and
    // its non-ASCII letters stay as they were, whatever the locale.
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Takes a name already in upper case. The walk starts at the class itself, so a method declared in
// a child hides one of the same name in a parent; null means the whole chain has none.
const TMethodDecl* TClassType::FindMethod(const std::string& up) const {
    for (auto* c = this; c; c = c->Parent) {
        auto it = c->Methods.find(up);
        if (it != c->Methods.end()) return &it->second;
    }
    return nullptr;
}

// Same walk as FindMethod, over the properties.
const TPropDecl* TClassType::FindProp(const std::string& up) const {
    for (auto* c = this; c; c = c->Parent) {
        auto it = c->Props.find(up);
        if (it != c->Props.end()) return &it->second;
    }
    return nullptr;
}

// The result is a copy, but its enum or class pointer still leads to the one shared definition.
TType TLibrary::TImpl::Lookup(const std::string& name) const {
    auto it = Types.find(Upper(name));
    if (it == Types.end()) throw std::logic_error("script library: unknown type " + name);
    return it->second;
}

TClassType& TLibrary::TImpl::Class(const std::string& name) {
    TType t = Lookup(name);
    if (t.Kind != TType::Class) throw std::logic_error("script library: not a class " + name);
    // Types keeps pointers to const classes, while AddClass created the objects themselves as
    // non-const, so writing through the cast is defined.
    return const_cast<TClassType&>(*t.ClassType);
}

namespace detail {

// The keys must be upper case, because Lookup and the parser search with upper-cased names.
// Several names share one kind: a SINGLE is held as the same Real as a DOUBLE. The parser calls
// this too, so scripts have these types even without a library.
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

} // namespace detail

namespace {

// Parses "(a, b, c)" or a type name.
TType ParseTypeText(TLibrary::TImpl& lib, const std::string& name, const std::string& text) {
    // Lex ends its result with an End token, so toks[0] exists even for an empty text.
    auto toks = Lex(text);
    if (toks[0].Kind == TTok::Sym && toks[0].Text == "(") {
        // The returned type keeps this element's address, so Enums must not move its elements as
        // it grows.
        TEnumType& e = lib.Enums.emplace_back();
        e.Name = name;
        size_t k = 1;
        // A name's position becomes its ordinal: "(red, green)" gives red 0 and green 1. The End
        // token stops the loop when the closing bracket is absent.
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

// TObject must be registered before its methods, since AddMethod looks the class up by name.
TLibrary::TLibrary() : impl_(std::make_unique<TImpl>()) {
    AddBuiltinTypes(impl_->Types);
    AddClass("TObject", "");
    AddMethod("TObject", "constructor Create");
    AddMethod("TObject", "procedure Free");
}
TLibrary::~TLibrary() = default;

// A name registered again replaces the earlier entry.
void TLibrary::AddType(const std::string& name, const std::string& declaration) {
    impl_->Types[Upper(name)] = ParseTypeText(*impl_, name, declaration);
}

// The parent has to be registered already. An empty parent makes a root class that inherits
// nothing, not even from TObject.
void TLibrary::AddClass(const std::string& name, const std::string& parent) {
    TClassType& c = impl_->Classes.emplace_back();
    c.Name = name;
    if (!parent.empty()) c.Parent = &impl_->Class(parent);
    // The type entry stores the address of c, as do child classes through Parent, so Classes must
    // keep its elements in place.
    impl_->Types[Upper(name)] = TType{TType::Class, nullptr, &c};
}

// Reads a heading in script syntax. "function Add(a, b: Integer): Integer" becomes a function
// named Add with two Integer value parameters and an Integer result. Declaring the same name again
// on this class replaces the whole entry, including a callback bound to it.
void TLibrary::AddMethod(const std::string& className, const std::string& declaration) {
    TClassType& c = impl_->Class(className);
    auto toks = Lex(declaration);
    size_t k = 0;
    // Builds the exception and leaves the throw to the caller, so each check below stays on one
    // line.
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
                // CONST is accepted but means the same as a plain value parameter; VAR alone
                // passes by reference.
                byRef = toks[k].Up == "VAR";
                ++k;
            }
            std::vector<std::string> names;
            // The type follows the names, so they are collected first and then all get the same
            // type and passing mode.
            while (toks[k].Kind == TTok::Ident) {
                names.push_back(toks[k++].Text);
                if (toks[k].Text == ",") ++k;
            }
            if (toks[k].Text != ":" || toks[k + 1].Kind != TTok::Ident) throw bad();
            TType t = impl_->Lookup(toks[k + 1].Text);
            k += 2;
            for (auto& nm : names) m.Params.push_back({nm, t, byRef});
            if (toks[k].Text == ";") ++k;
            // Keeps the loop from running past the last token when the text ends before ")".
            if (toks[k].Kind == TTok::End) throw bad();
        }
        ++k;
    }
    if (m.IsFunction) {
        if (toks[k].Text != ":" || toks[k + 1].Kind != TTok::Ident) throw bad();
        m.Result = impl_->Lookup(toks[k + 1].Text);
    }
    // Recognised by shape: any non-function called Free, in whatever case, that takes no
    // parameters.
    m.IsFree = Upper(m.Name) == "FREE" && !m.IsFunction && m.Params.empty();
    // The result is the class that declares the constructor, not a child that inherits it.
    if (m.IsConstructor) m.Result = TType{TType::Class, nullptr, &c};
    c.Methods[Upper(m.Name)] = std::move(m);
}

// The type must be known by now. The readOnly flag is enforced when a script is parsed: an
// assignment to such a property is a compile error.
void TLibrary::AddProperty(const std::string& className, const std::string& name, const std::string& typeName,
                           bool readOnly) {
    TClassType& c = impl_->Class(className);
    TPropDecl p;
    p.Name = name;
    p.Type = impl_->Lookup(typeName);
    p.ReadOnly = readOnly;
    c.Props[Upper(name)] = std::move(p);
}

// The order of the calls matters: the parser hands out global slots in the order of this list.
void TLibrary::AddGlobal(const std::string& name, const std::string& typeName) {
    impl_->Globals.emplace_back(name, impl_->Lookup(typeName));
}

// Searches the class's own declarations and not its parents', so an inherited method is bound on
// the class that declared it.
void TLibrary::BindMethod(const std::string& className, const std::string& name, TMethodFn fn) {
    TClassType& c = impl_->Class(className);
    auto it = c.Methods.find(Upper(name));
    if (it == c.Methods.end()) throw std::logic_error("script library: no method " + className + "." + name);
    it->second.Fn = std::move(fn);
}

// Looks at the class's own properties, like BindMethod. Both accessors are replaced together, so
// passing an empty one clears what was bound before.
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

// ---------------------------------------------------------------- built-in routines

bool detail::IsOneLetter(const std::string& s) { return !s.empty() && platform::LetterSize(s, 0) == s.size(); }

// Expects a text that IsOneLetter accepts. A single byte is its own ordinal, and the cast through
// uint8_t keeps byte 0xE9 at 233 where a signed char would give a negative number.
int64_t detail::LetterOrdinal(const std::string& s) {
    return s.size() == 1 ? int64_t(uint8_t(s[0])) : int64_t(platform::LetterAt(s, 0));
}

// Values 256 to 0x10FFFF become a held letter. All others keep their low eight bits as one byte:
// 65 gives "A", 256 is already a held letter, and -1 wraps to byte 255.
std::string detail::LetterOfOrdinal(int64_t v) {
    if (v > 255 && v <= 0x10FFFF) {
        std::string r;
        platform::AppendLetter(r, char32_t(v));
        return r;
    }
    return std::string(1, char(uint8_t(v)));
}

namespace {

int64_t ToInt32Checked(double d, const TPosition& pos) {
    // Written as a negated range so that NaN, for which both comparisons are false, fails too. The
    // bounds are exclusive: -2147483648 passes and 2147483648 does not.
    if (!(d > -2147483649.0 && d < 2147483648.0)) Fail("Invalid floating point operation", pos);
    return int64_t(d);
}

// Format's text, built piece by piece: every piece is measured against the
// string limit before it is added, and the arguments are evaluated one at a
// time as the specifiers take them (then the rest, for their side effects),
// so neither the text nor the arguments outgrow the limit on the way.
std::string FormatText(const std::string& fmt, const std::function<const TValue*(TValue&)>& nextArg,
                       size_t maxString, TExec& x, const TPosition& pos) {
    std::string out;
    auto room = [&](size_t more) {
        // Testing more first keeps the subtraction from wrapping below zero. With a limit of 10
        // and 8 bytes written, 3 more fail because 8 > 7.
        if (more > maxString || out.size() > maxString - more) Fail("String too long", pos);
    };
    for (size_t i = 0; i < fmt.size(); ++i) {
        // Covers long stretches of plain text; a specifier reads the clock itself, since it may
        // step i over a multiple of 65536.
        if ((i & 0xFFFF) == 0) x.CheckClock(pos);
        if (fmt[i] != '%') {
            room(1);
            out += fmt[i];
            continue;
        }
        size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            room(1);
            out += '%';
            continue;
        }
        // The printf format is rebuilt from parsed pieces, so the script's own text is not handed
        // to snprintf as a format.
        std::string spec = "%";
        if (i < fmt.size() && fmt[i] == '-') spec += fmt[i++];
        // A precision of -1 means none was given. The width loop stops once the value reaches
        // 1000: "%12345d" reads 1234, then takes "5" as the conversion letter and fails.
        int width = 0, prec = -1;
        while (i < fmt.size() && std::isdigit(uint8_t(fmt[i])) && width < 1000) width = width * 10 + (fmt[i++] - '0');
        if (i < fmt.size() && fmt[i] == '.') {
            prec = 0;
            ++i;
            while (i < fmt.size() && std::isdigit(uint8_t(fmt[i])) && prec < 100) prec = prec * 10 + (fmt[i++] - '0');
        }
        TValue scratch;
        // A format that ends inside a specifier takes no argument and ends in the same error as
        // one with too few arguments.
        const TValue* arg = i < fmt.size() ? nextArg(scratch) : nullptr;
        if (!arg)
            Fail("Format '" + fmt.substr(start, std::min(i, fmt.size() - 1) - start + 1) +
                     "' invalid or incompatible with argument",
                 pos);
        // A format of many specifiers is as long as many calls.
        x.CheckClock(pos);
        const TValue& a = *arg;
        char conv = char(std::tolower(uint8_t(fmt[i])));
        // The width was read as a number, so a leading zero is lost: "%05d" becomes "%5lld" and
        // pads with blanks.
        if (width) spec += std::to_string(width);
        if (prec >= 0) spec += "." + std::to_string(prec);
        char buf[512];
        bool ok = true;
        if (conv == 'd' && a.Kind == TValue::Integer) {
            std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), (long long)a.I);
        } else if (conv == 'x' && a.Kind == TValue::Integer) {
            // Cut to 32 bits first, so -1 prints as FFFFFFFF and not as sixteen digits.
            std::snprintf(buf, sizeof buf, (spec + "llX").c_str(), (long long)(uint32_t)a.I);
        } else if ((conv == 'f' || conv == 'e' || conv == 'g' || conv == 'n') &&
                   (a.Kind == TValue::Real || a.Kind == TValue::Integer)) {
            if (conv == 'n') conv = 'f';
            // Without a precision, f and n show two decimals, so 1.5 gives "1.50"; e and g keep
            // the C default.
            if (prec < 0 && conv == 'f') spec += ".2";
            std::snprintf(buf, sizeof buf, (spec + conv).c_str(), a.AsDouble());
        } else if (conv == 's' && a.Kind == TValue::String) {
            // Width and precision count letters (a held letter is one), and
            // only as many as they need: the precision's, else the width's.
            const size_t need = prec >= 0 ? size_t(prec) : size_t(width);
            // For "%5.2s" and "abc", need is 2, so the walk ends with shown 2 and end 2, and pad
            // is 3: three blanks, then "ab".
            size_t shown = 0, end = 0;
            for (; shown < need && end < a.S.size(); ++shown)
                end += platform::LetterSize(a.S, end);
            const size_t len = prec >= 0 ? end : a.S.size();
            const size_t pad = shown < size_t(width) ? size_t(width) - shown : 0;
            room(len + pad);
            // When the spec is just "%", spec[1] reads the string's terminating zero, which
            // std::string permits.
            if (spec[1] != '-') out.append(pad, ' ');
            out.append(a.S, 0, len);
            if (spec[1] == '-') out.append(pad, ' ');
            // Texts are appended directly and skip buf, whose fixed size suits numbers.
            continue;
        } else {
            ok = false;
        }
        if (!ok) Fail("Format '" + fmt.substr(start, i - start + 1) + "' invalid or incompatible with argument", pos);
        const size_t n = std::strlen(buf);
        room(n);
        out.append(buf, n);
    }
    return out;
}

} // namespace

// Sets bit k when no argument after k may write, so argument k can be read where it lies. For (a,
// F(b)) with an F that may write, bit 1 is set and bit 0 is not. Needs the final Args, and
// arguments past the first 32 are simply copied.
void TBuiltinExpr::Prepare() {
    InPlace = 0;
    bool laterWrites = false;
    for (size_t k = Args.size(); k-- > 0;) {
        if (!laterWrites && k < 32) InPlace |= 1u << k;
        laterWrites = laterWrites || MayWrite(*Args[k]);
    }
}

// Without the in-place bit the value is copied to scratch, because a later argument could change
// the variable behind the reference. The result may refer to scratch, so scratch must outlive it
// and two results held together need two scratches. Kinds must match exactly here.
const TValue& TBuiltinExpr::Look(TExec& x, size_t k, TValue::TKind kind, TValue& scratch) {
    const TValue& v = (InPlace >> k) & 1 ? Args[k]->Peek(x, scratch) : (scratch = Args[k]->Eval(x));
    if (v.Kind != kind) FailMismatch(v, Args[k]->Pos);
    return v;
}

// Returns a value of its own and, unlike Look, lets an Integer stand where a Real is wanted.
TValue TBuiltinExpr::Arg(TExec& x, size_t k, TValue::TKind kind) {
    TValue v = Args[k]->Eval(x);
    if (kind == TValue::Real && (v.Kind == TValue::Integer || v.Kind == TValue::Real)) return TValue::Float(v.AsDouble());
    if (v.Kind != kind) FailMismatch(v, Args[k]->Pos);
    return v;
}

// Built-ins read their text arguments in place (no copy of a long text for a
// look at it), and every one that works with texts reads the clock once a
// call: a statement of thousands of calls on long texts stops at the time
// limit, not after the last of them.
TValue TBuiltinExpr::Eval(TExec& x) {
    // Declared outside the switch so that references from Look last until the case returns.
    TValue scratch, scratch2;
    switch (Id) {
    case TBuiltin::IntToStr: {
        const int64_t v = Arg(x, 0, TValue::Integer).I;
        x.CheckClock(Pos);
        return TValue::Str(std::to_string(v));
    }
    case TBuiltin::StrToInt: {
        const std::string& s = Look(x, 0, TValue::String, scratch).S;
        x.CheckClock(Pos);
        const char* p = s.c_str();
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it, so an old error would otherwise
        // reject a good number.
        errno = 0;
        // "$1F" is read from its second character in base 16 and gives 31. A lone "$" goes the
        // decimal way and fails at *end.
        long long v = s.size() > 1 && s[0] == '$' ? std::strtoll(p + 1, &end, 16) : std::strtoll(p, &end, 10);
        if (s.empty() || std::isspace(uint8_t(s[0])) || *end || errno || v < INT32_MIN || v > INT32_MAX)
            // Only the text's start: the message is shown as one line.
            Fail("'" + (s.size() > 40 ? std::string(platform::CutToBytes(s, 40)) + "..." : s) +
                     "' is not a valid integer value",
                 Pos);
        return TValue::Int(v);
    }
    case TBuiltin::FloatToStr: {
        const double v = Arg(x, 0, TValue::Real).D;
        x.CheckClock(Pos);
        return TValue::Str(FloatText(v));
    }
    case TBuiltin::Format: {
        const std::string& fmt = Look(x, 0, TValue::String, scratch).S;
        // The parser refuses anything but an array constructor as Format's second argument, so the
        // cast finds one.
        auto* arr = dynamic_cast<TArrayExpr*>(Args[1].get());
        size_t next = 0;
        // Each argument is only looked at, and done with before the next is
        // worked out: a variable's text is read where it is.
        std::string r = FormatText(
            fmt,
            [&](TValue& scratch) -> const TValue* {
                // Null tells FormatText that the arguments have run out, and it reports the
                // specifier that wanted one. The counter is shared with the loop below, which
                // carries on where the specifiers stopped.
                if (next >= arr->Items.size()) return nullptr;
                return &arr->Items[next++]->Peek(x, scratch);
            },
            MaxString, x, Pos);
        // The arguments no specifier took still run, one at a time, but
        // are only looked at: a variable's text is not copied.
        for (TValue unused; next < arr->Items.size(); ++next) arr->Items[next]->Peek(x, unused);
        x.CheckClock(Pos);
        return TValue::Str(std::move(r));
    }
    case TBuiltin::Length: {
        const size_t n = LetterCountOf(Look(x, 0, TValue::String, scratch), x, Pos);
        x.CheckClock(Pos);
        return TValue::Int(int64_t(n));
    }
    case TBuiltin::Copy: {
        const TValue& v = Look(x, 0, TValue::String, scratch);
        const std::string& s = v.S;
        int64_t from = Arg(x, 1, TValue::Integer).I, count = Arg(x, 2, TValue::Integer).I;
        x.CheckClock(Pos);
        // A start below 1 moves to 1 without shortening the count: Copy('abc', 0, 2) gives "ab".
        if (from < 1) from = 1;
        // A text has no more letters than bytes, so a start past the byte count is past the last
        // letter as well. It also bounds from, which keeps the sum below from overflowing.
        if (from > int64_t(s.size()) || count <= 0) return TValue::Str("");
        // By letters: a held letter is one, and is never split.
        const size_t b = LetterStartOf(v, size_t(from - 1), x, Pos);
        // A count of at least the byte length reaches the end without a walk. For Copy('hello', 2,
        // 3) the letters from index 1 up to 4 are taken, giving "ell".
        const size_t e = count >= int64_t(s.size())
                             ? s.size()
                             : LetterStartOf(v, size_t(from - 1 + count), x, Pos);
        return TValue::Str(s.substr(b, e - b));
    }
    case TBuiltin::Pos: {
        const std::string& sub = Look(x, 0, TValue::String, scratch).S;
        const std::string& s = Look(x, 1, TValue::String, scratch2).S;
        x.CheckClock(Pos);
        if (sub.empty()) return TValue::Int(0);
        // A held letter's inner bytes may look like 1252 letters: only a
        // place where a letter starts counts, and the place is in letters.
        struct TClock {
            TExec& X;
            const TPosition& At;
        } clock{x, Pos};
        size_t letters = 0;
        // The callback is a plain function pointer, so the lambda captures nothing and gets the
        // run and position through clock.
        const size_t hit = platform::FindAtLetter(s, sub, &letters, [](void* c) {
            auto& k = *static_cast<TClock*>(c);
            k.X.CheckClock(k.At);
        }, &clock);
        return TValue::Int(hit == std::string::npos ? 0 : int64_t(letters) + 1);
    }
    case TBuiltin::Trim: {
        const std::string& s = Look(x, 0, TValue::String, scratch).S;
        x.CheckClock(Pos);
        // Bytes up to the blank go, tabs and line ends included. The e > b test stops the second
        // loop on an all-blank text, which gives an empty result.
        size_t b = 0, e = s.size();
        while (b < e && uint8_t(s[b]) <= ' ') ++b;
        while (e > b && uint8_t(s[e - 1]) <= ' ') --e;
        return TValue::Str(s.substr(b, e - b));
    }
    // Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4. The range is checked after rounding.
    case TBuiltin::Round: return TValue::Int(ToInt32Checked(std::nearbyint(Arg(x, 0, TValue::Real).D), Pos));
    case TBuiltin::Trunc: return TValue::Int(ToInt32Checked(std::trunc(Arg(x, 0, TValue::Real).D), Pos));
    case TBuiltin::Sqrt: {
        double d = Arg(x, 0, TValue::Real).D;
        if (d < 0) Fail("Invalid floating point operation", Pos);
        return TValue::Float(std::sqrt(d));
    }
    case TBuiltin::Ord: {
        // Read with Peek and not Look, because several kinds are acceptable.
        const TValue& v = Args[0]->Peek(x, scratch);
        x.CheckClock(Pos);
        if (v.Kind == TValue::Integer || v.Kind == TValue::Enum || v.Kind == TValue::Boolean) return TValue::Int(v.I);
        if (v.Kind == TValue::String && IsOneLetter(v.S)) return TValue::Int(LetterOrdinal(v.S));
        Fail(std::string("Ordinal expected, not ") + KindName(v), Args[0]->Pos);
    }
    case TBuiltin::Chr: {
        int64_t v = Arg(x, 0, TValue::Integer).I;
        x.CheckClock(Pos);
        return TValue::Str(LetterOfOrdinal(v));
    }
    case TBuiltin::Inc:
    case TBuiltin::Dec: {
        TValue* slot = Args[0]->Slot(x);
        int64_t by = Args.size() > 1 ? Arg(x, 1, TValue::Integer).I : 1;
        if (Id == TBuiltin::Dec) by = -by;
        if (slot->Kind == TValue::Integer) slot->I = Wrap32(slot->I + by);
        else if (slot->Kind == TValue::Enum) slot->I = Wrap32(slot->I + by);
        else if (slot->Kind == TValue::String && slot->S.size() == 1) {
            // Byte arithmetic wraps, so adding 1 to character 255 gives 0.
            slot->S[0] = char(uint8_t(slot->S[0] + by));
            // The text was changed in place, so what Letters remembers of the old one no longer
            // holds.
            slot->Letters.Forget();
        } else
            Fail("Ordinal variable expected", Args[0]->Pos);
        return TValue();
    }
    case TBuiltin::Assigned: {
        const TValue& v = Args[0]->Peek(x, scratch);
        if (v.Kind != TValue::Object && v.Kind != TValue::Nil) Fail("Type mismatch", Args[0]->Pos);
        return TValue::Bool(v.Obj != nullptr);
    }
    }
    return TValue();
}

} // namespace platform::script
