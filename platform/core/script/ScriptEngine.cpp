/*
 * Evaluates compiled scripts by walking their syntax tree. Compile has ParseScript build a
 * TProgram, and Run gives its globals fresh values and executes the main body, handing one TExec
 * through each Eval and Exec. That TExec holds the running call's locals and references, the call
 * depth and the limits. Statements report loop and routine exits as a TFlow, while errors travel
 * as TRunError, whose fatal kind no script handler can catch. Long texts carry a memo of letter
 * positions, which has to follow each change made to the text in place.
 */
#include "platform/core/script/ScriptInternal.h"
#include "platform/core/Letters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

// The run time: values, the syntax tree's evaluation and the engine that
// compiles and runs a script.

namespace platform::script {

using namespace detail;

// The index is made on first use and owned by the memo, so values whose letters are never asked
// for pay nothing.
TLetterIndex& TLetterMemo::Make() {
    if (!index_) index_ = new TLetterIndex;
    return *index_;
}

void TLetterMemo::Drop() noexcept {
    delete index_;
    index_ = nullptr;
}

namespace detail {

// ---------------------------------------------------------------- letters of texts

namespace {

// Texts up to this size are walked from their start each time: no memo
// for them pays.
constexpr size_t kShortText = 64;

// The value's memo, made anew when it describes another text.
TLetterIndex& IndexOf(const TValue& v) {
    TLetterIndex& ix = v.Letters.Make();
    // The memo knows its text by address and size, not by content. Code that alters a text in
    // place at the same size must therefore update or forget the memo, as ReplaceLetter does.
    if (ix.Data != v.S.data() || ix.Size != v.S.size()) {
        ix = TLetterIndex();
        ix.Data = v.S.data();
        ix.Size = v.S.size();
        // A text that cannot hold longer letters has one letter per byte, so its count is known
        // without a walk.
        ix.Held = MayHoldLetters(v.S);
        if (ix.Held)
            ix.Starts.push_back(0);
        else
            ix.Count = ix.Size;
    }
    return ix;
}

// Walks towards letter `letter` from the nearest start known before it, and
// notes the starts it passes; the letter reached and its start (the text's
// end, with its letter count, when the text is shorter).
std::pair<size_t, size_t> WalkTo(TLetterIndex& ix, const std::string& s, size_t letter, TExec& x,
                                 const TPosition& pos) {
    // Starts[k] is the byte where letter k * kStride begins. IndexOf puts in entry 0, so the list
    // is not empty here. If the stride were 100, letter 250 would be walked from letter 200, or
    // from the last start noted so far.
    const size_t k = std::min(letter / TLetterIndex::kStride, ix.Starts.size() - 1);
    size_t l = k * TLetterIndex::kStride, b = ix.Starts[k];
    // The letter found last may be nearer still; a loop that reads a text letter by letter then
    // walks one letter each time.
    if (ix.Letter <= letter && ix.Letter > l) l = ix.Letter, b = ix.Byte;
    while (l < letter && b < s.size()) {
        b += platform::LetterSize(s, b);
        ++l;
        // Only the next missing start is added, so walking over known ground again adds no
        // duplicates.
        if (l % TLetterIndex::kStride == 0 && l / TLetterIndex::kStride == ix.Starts.size())
            ix.Starts.push_back(b);
        x.Walk(pos);
    }
    // Reaching the end reveals the total, which spares later calls the walk.
    if (b >= s.size()) ix.Count = l;
    return {l, b};
}

} // namespace

size_t LetterCountOf(const TValue& v, TExec& x, const TPosition& pos) {
    if (v.S.size() <= kShortText) return platform::LetterCount(v.S);
    TLetterIndex& ix = IndexOf(v);
    // No text has this many letters, so the walk runs to the end and sets Count.
    if (ix.Count == size_t(-1)) WalkTo(ix, v.S, size_t(-1), x, pos);
    return ix.Count;
}

// Takes a letter number from 0 and gives its byte, or the text's size when there is no such
// letter. A letter takes at least one byte, which is why a number not below the size can be
// answered at once.
size_t LetterStartOf(const TValue& v, size_t letter, TExec& x, const TPosition& pos) {
    if (letter >= v.S.size()) return v.S.size();
    if (v.S.size() <= kShortText) return platform::LetterOffset(v.S, letter);
    TLetterIndex& ix = IndexOf(v);
    if (!ix.Held) return letter;
    if (letter >= ix.Count) return v.S.size();
    const auto [l, b] = WalkTo(ix, v.S, letter, x, pos);
    if (l < letter) return v.S.size();
    ix.Letter = l;
    ix.Byte = b;
    return b;
}

// Writes one letter over another and repairs the memo where it can, so a loop that writes through
// a long text need not walk it from the start each time. The memo is dropped when the write
// changes how neighbouring bytes group into letters.
void ReplaceLetter(TValue& v, size_t letter, size_t at, const std::string& by) {
    TLetterIndex* ix = v.Letters.Index();
    bool known = ix && ix->Data == v.S.data() && ix->Size == v.S.size();
    // The letters before it keep their starts and those after it move with
    // it, unless a lone mark takes bytes of its neighbour into one letter:
    // the letter written, or one just before it (a held form is at most
    // five bytes), reads another size after the write.
    const size_t from = at < 4 ? 0 : at - 4;
    size_t before[4] = {};
    for (size_t p = from; p < at; ++p)
        before[p - from] = platform::LetterSize(v.S, p);
    const size_t old = platform::LetterSize(v.S, at);
    // Equal sizes are overwritten where they stand. Otherwise the tail moves and the buffer may
    // too, which is why Data and Size are noted again below.
    if (by.size() == old)
        std::copy(by.begin(), by.end(), v.S.begin() + std::ptrdiff_t(at));
    else
        v.S.replace(at, old, by);
    // The letter read back must be as long as the one written; if not, it has joined with bytes
    // after it.
    known = known && platform::LetterSize(v.S, at) == by.size();
    for (size_t p = from; known && p < at; ++p)
        known = v.S[p] != platform::kForeignLetterMark ||
                platform::LetterSize(v.S, p) == before[p - from];
    if (!known) {
        v.Letters.Forget();
        return;
    }
    ix->Data = v.S.data();
    ix->Size = v.S.size();
    if (!ix->Held) {
        if (by.size() == 1) return;
        // Until now every letter was a byte.
        ix->Held = true;
        ix->Starts.clear();
        // With one byte per letter so far, letter l starts at byte l.
        for (size_t l = 0; l <= letter; l += TLetterIndex::kStride)
            ix->Starts.push_back(l);
    } else {
        // Starts behind the written letter may have moved. With a stride of 100, a write to letter
        // 250 keeps 250 / 100 + 1 = 3 entries: 0, 100 and 200.
        ix->Starts.resize(std::min(ix->Starts.size(), letter / TLetterIndex::kStride + 1));
    }
    // Count stays valid, as one letter was exchanged for one letter.
    ix->Letter = letter;
    ix->Byte = at;
}

// ---------------------------------------------------------------- values

void TExec::Stop(const char* msg, const TPosition& pos) { throw TRunError{msg, pos, true}; }

// The false marks an error that a script's try statement may handle; Stop passes true, and the run
// ends.
void Fail(const std::string& msg, const TPosition& pos) { throw TRunError{msg, pos, false}; }

void FailMismatch(const TValue& v, const TPosition& pos) { Fail(std::string("Type mismatch: ") + KindName(v), pos); }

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

// Fits a value to a declared type or fails at pos. Conversion is strict: an Integer widens to
// Real, but a Real does not become an Integer. The mismatch helper throws, so nothing after it
// runs.
TValue Convert(const TType& t, TValue v, const TPosition& pos) {
    auto mismatch = [&]() { FailMismatch(v, pos); };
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
        // Char has no value kind of its own; it is a String of exactly one letter.
        if (v.Kind != TValue::String || !IsOneLetter(v.S)) mismatch();
        return v;
    case TType::Boolean:
        if (v.Kind != TValue::Boolean) mismatch();
        return v;
    case TType::Enum:
        // An enum value that carries no type yet is accepted and takes on the target's.
        if (v.Kind != TValue::Enum || (v.EnumType && v.EnumType != t.EnumType)) mismatch();
        v.EnumType = t.EnumType;
        return v;
    case TType::Class:
        // An object value without an object becomes plain Nil, so an empty reference has a single
        // form. A real object keeps its own class, not the declared one.
        if (v.Kind == TValue::Nil || (v.Kind == TValue::Object && !v.Obj)) return TValue();
        if (v.Kind != TValue::Object || !v.Class || !v.Class->DerivesFrom(t.ClassType)) mismatch();
        return v;
    }
    return v;
}

// A Char starts as one zero byte, because an empty text would not be a Char. Classes and untyped
// values start as Nil.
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

// Gives results from the host the type that the declaration names, since a bare object or number
// does not say it. An object's class is set without a check, so the declaration has to be right.
// An Integer is taken as an enum ordinal here, which Convert would refuse.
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
    // Fifteen significant digits, with the exponent then stripped of its plus sign and leading
    // zeros: 1e+20 becomes 1E20 and 1.5e-07 becomes 1.5E-7.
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
        // An ordinal without a name is shown as a number in brackets, such as (7).
        if (v.EnumType && v.I >= 0 && size_t(v.I) < v.EnumType->Names.size()) return v.EnumType->Names[size_t(v.I)];
        return "(" + std::to_string(v.I) + ")";
    case TValue::Object: return v.Obj ? std::string("(") + (v.Class ? v.Class->Name : "object") + ")" : "nil";
    }
    return "";
}

bool IsTrue(const TValue& v, const TPosition& pos) {
    if (v.Kind != TValue::Boolean) Fail(std::string("Boolean expected, not ") + KindName(v), pos);
    return v.I != 0;
}

int Compare(const TValue& a, const TValue& b, const TPosition& pos, bool equalityOnly) {
    auto num = [](const TValue& v) { return v.Kind == TValue::Integer || v.Kind == TValue::Real; };
    if (num(a) && num(b)) {
        // Two Integers are compared as such; a mixed pair is compared as doubles.
        if (a.Kind == TValue::Integer && b.Kind == TValue::Integer) return a.I < b.I ? -1 : a.I > b.I;
        double x = a.AsDouble(), y = b.AsDouble();
        return x < y ? -1 : x > y;
    }
    if (a.Kind == TValue::String && b.Kind == TValue::String) {
        // Texts are ordered by their bytes, not by any language's alphabet.
        int c = a.S.compare(b.S);
        return c < 0 ? -1 : c > 0;
    }
    if (a.Kind == TValue::Boolean && b.Kind == TValue::Boolean) return int(a.I) - int(b.I);
    if (a.Kind == TValue::Enum && b.Kind == TValue::Enum && (a.EnumType == b.EnumType || !a.EnumType || !b.EnumType))
        return a.I < b.I ? -1 : a.I > b.I;
    auto obj = [](const TValue& v) { return v.Kind == TValue::Nil || v.Kind == TValue::Object; };
    // Objects have identity but no order, so the 1 means only "different" and the ordering
    // operators fail below.
    if (equalityOnly && obj(a) && obj(b)) return a.Obj == b.Obj ? 0 : 1;
    Fail(std::string("Type mismatch: ") + KindName(a) + " and " + KindName(b), pos);
}

// ---------------------------------------------------------------- expressions

namespace {

// Texts past this length make a step that copies or compares them read the clock.
constexpr size_t kLongText = 65536;

bool IsLongText(const TValue& v) { return v.Kind == TValue::String && v.S.size() > kLongText; }

} // namespace

// Tells whether evaluating the expression might change a variable. Kinds not listed count as
// writing, which is the cautious answer for a new node type. The result is kept in Writes, where a
// negative value means not yet known, so the tree below is searched once.
bool MayWrite(TExpr& e) {
    if (e.Writes >= 0) return e.Writes != 0;
    bool writes = true; // calls, host members and constructors
    if (dynamic_cast<TConstExpr*>(&e) || dynamic_cast<TVarExpr*>(&e)) {
        writes = false;
    } else if (auto* u = dynamic_cast<TUnaryExpr*>(&e)) {
        writes = MayWrite(*u->E);
    } else if (auto* b = dynamic_cast<TBinaryExpr*>(&e)) {
        writes = MayWrite(*b->L) || MayWrite(*b->R);
    } else if (auto* i = dynamic_cast<TIndexExpr*>(&e)) {
        writes = MayWrite(*i->S) || MayWrite(*i->Index);
    } else if (auto* c = dynamic_cast<TCastExpr*>(&e)) {
        writes = MayWrite(*c->E);
    } else if (auto* f = dynamic_cast<TBuiltinExpr*>(&e)) {
        writes = f->Id == TBuiltin::Inc || f->Id == TBuiltin::Dec;
        for (auto& a : f->Args) writes = writes || MayWrite(*a);
    } else if (auto* a = dynamic_cast<TArrayExpr*>(&e)) {
        writes = false;
        for (auto& it : a->Items) writes = writes || MayWrite(*it);
    }
    e.Writes = writes ? 1 : 0;
    return writes;
}

TValue TConstExpr::Eval(TExec&) { return V; }

// Finds the variable in the frame that runs now. For Ref the entry already points at the caller's
// variable, so writing through it changes that one.
TValue* TVarExpr::Slot(TExec& x) {
    switch (Where) {
    case Global: return &(*x.Globals)[size_t(Index)];
    case Local: return &x.Locals[Index];
    case Ref: return x.Refs[Index];
    }
    return nullptr;
}

// A copy of a long text reads the clock: a statement of many takes longer
// than many statements.
TValue TVarExpr::Eval(TExec& x) {
    const TValue& v = *Slot(x);
    if (IsLongText(v)) x.CheckClock(Pos);
    return v;
}

TValue TUnaryExpr::Eval(TExec& x) {
    TValue v = E->Eval(x);
    if (Op == "-") {
        if (v.Kind == TValue::Integer) return TValue::Int(Wrap32(-v.I));
        if (v.Kind == TValue::Real) return TValue::Float(-v.D);
    } else if (Op == "+") {
        if (v.Kind == TValue::Integer || v.Kind == TValue::Real) return v;
    } else { // NOT
        if (v.Kind == TValue::Boolean) return TValue::Bool(!v.I);
        // On an Integer NOT flips the bits: NOT 5 is -6.
        if (v.Kind == TValue::Integer) return TValue::Int(Wrap32(~v.I));
    }
    FailMismatch(v, Pos);
}

TValue TBinaryExpr::Eval(TExec& x) {
    if (Op == And || Op == Or) { // short-circuit on booleans
        TValue a = L->Eval(x);
        // Only a Boolean left side can settle the result alone. With Integers both sides are
        // evaluated and combined bit by bit, so 6 and 3 gives 2.
        if (a.Kind == TValue::Boolean) {
            if (Op == And && !a.I) return a;
            if (Op == Or && a.I) return a;
            TValue b = R->Eval(x);
            if (b.Kind != TValue::Boolean) FailMismatch(b, Pos);
            return b;
        }
        return Apply(a, R->Eval(x));
    }
    TValue scratchL, scratchR;
    // Relies on the comparison operators standing from Eq onwards in the enumeration; an
    // arithmetic operator added after Eq would end up here.
    if (Op >= Eq) { // comparisons only look at their operands
        // The left side may be looked at in place only if evaluating the right side cannot change
        // it; otherwise the comparison would see the new value. The right side comes last and can
        // be peeked at in either case.
        const TValue& a = LeftInPlace ? L->Peek(x, scratchL) : (scratchL = L->Eval(x));
        const TValue& b = R->Peek(x, scratchR);
        const int c = Compare(a, b, Pos, Op == Eq || Op == Ne);
        if (IsLongText(a) && IsLongText(b)) x.CheckClock(Pos);
        switch (Op) {
        case Eq: return TValue::Bool(c == 0);
        case Ne: return TValue::Bool(c != 0);
        case Lt: return TValue::Bool(c < 0);
        case Gt: return TValue::Bool(c > 0);
        case Le: return TValue::Bool(c <= 0);
        default: return TValue::Bool(c >= 0);
        }
    }
    // The left side is taken as a copy because Apply appends to its text and moves it out. In a
    // chain of joins the growing text is passed along this way.
    TValue a = L->Eval(x);
    TValue r = Apply(a, R->Peek(x, scratchR));
    // Joining long texts copies them: such a statement reads the clock.
    if (IsLongText(r)) x.CheckClock(Pos);
    return r;
}

// May consume a. Integers are tried before mixed numbers, and a pair that no case accepts breaks
// out to the mismatch error at the end.
TValue TBinaryExpr::Apply(TValue& a, const TValue& b) {
    const bool ints = a.Kind == TValue::Integer && b.Kind == TValue::Integer;
    const bool nums = (a.Kind == TValue::Integer || a.Kind == TValue::Real) &&
                      (b.Kind == TValue::Integer || b.Kind == TValue::Real);
    switch (Op) {
    case Add:
        if (ints) return TValue::Int(Wrap32(a.I + b.I));
        if (nums) return TValue::Float(a.AsDouble() + b.AsDouble());
        if (a.Kind == TValue::String && b.Kind == TValue::String) {
            // Checked before joining, so a text over the limit is never built.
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
        // This division gives a Real even for two Integers: 7 / 2 is 3.5.
        if (nums) {
            if (b.AsDouble() == 0) Fail("Division by zero", Pos);
            return TValue::Float(a.AsDouble() / b.AsDouble());
        }
        break;
    case IntDiv:
    case Mod:
        if (ints) {
            if (b.I == 0) Fail("Division by zero", Pos);
            // Rounds towards zero, and the remainder takes the sign of the left side: -7 gives -3
            // and -1 when divided by 2.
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
        // The count is taken modulo 32, so 1 shl 33 is 2. Shifting as unsigned keeps the sign bit
        // out of it.
        if (ints) return TValue::Int(Wrap32(int64_t(uint32_t(a.I) << (b.I & 31))));
        break;
    case Shr:
        // Zeros come in from the left even for negative numbers: -1 shr 28 is 15.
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

TValue TIndexExpr::Eval(TExec& x) {
    TValue scratch;
    // Peeking can spare a copy of the whole text for one letter, but is used only where InPlace
    // allows it.
    const TValue& s = InPlace ? S->Peek(x, scratch) : (scratch = S->Eval(x));
    TValue i = Index->Eval(x);
    if (s.Kind != TValue::String || i.Kind != TValue::Integer) Fail("Type mismatch", Pos);
    // Indexes start at 1. This bound is in bytes and only a first sieve: in a text of three
    // letters and five bytes, index 4 passes here and fails below, where letters are counted.
    if (i.I < 1 || size_t(i.I) > s.S.size()) Fail("Out of string range", Pos);
    // By letters: a held letter is one Char.
    const size_t at = LetterStartOf(s, size_t(i.I - 1), x, Pos);
    if (at >= s.S.size()) Fail("Out of string range", Pos);
    return TValue::Str(s.S.substr(at, platform::LetterSize(s.S, at)));
}

TValue TArrayExpr::Eval(TExec&) { Fail("Array constructor not allowed here", Pos); }

THostObject* TMemberExpr::Target(TExec& x) {
    TValue o = Object->Eval(x);
    if (o.Kind != TValue::Object || !o.Obj) Fail("Nil object reference", Pos);
    return o.Obj;
}

// Reads a property or calls a method of a host object. The target is evaluated before the
// arguments, and exceptions from the host become script errors at this position, where a script's
// try can handle them.
TValue TMemberExpr::Eval(TExec& x) {
    THostObject* self = Target(x);
    try {
        if (Prop) {
            if (!Prop->Get) Fail("Property " + Prop->Name + " cannot be read", Pos);
            return TagResult(Prop->Type, Prop->Get(self), Pos);
        }
        // Free does nothing, but its target has been evaluated by now, so calling it on nil still
        // fails.
        if (Method->IsFree) return TValue(); // host objects belong to the host
        if (!Method->Fn) Fail("Method " + Method->Name + " is not implemented", Pos);
        std::vector<TValue> args;
        args.reserve(Args.size());
        bool longText = false;
        for (size_t k = 0; k < Args.size(); ++k) {
            // Parameters are looked up by position, so there must be no more arguments than
            // declared parameters.
            args.push_back(Convert(Method->Params[k].Type, Args[k]->Eval(x), Args[k]->Pos));
            longText = longText || IsLongText(args.back());
        }
        if (longText) x.CheckClock(Pos);
        TValue r = Method->Fn(self, args);
        return Method->IsFunction ? TagResult(Method->Result, std::move(r), Pos) : TValue();
    } catch (const TScriptRaise& e) {
        Fail(e.Message, Pos);
    } catch (const std::exception& e) {
        Fail(e.what(), Pos);
    }
}

TValue TCreateExpr::Eval(TExec&) {
    // The nearest class up the parent chain that has a Create makes the object, which is then
    // marked with the class asked for, not with that parent.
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

TValue TCastExpr::Eval(TExec& x) { return Cast(E->Eval(x)); }

const TValue& TCastExpr::Peek(TExec& x, TValue& scratch) {
    const TValue& v = E->Peek(x, scratch);
    if (Type.Kind == TType::String && v.Kind == TValue::String) return v;
    // The value is copied before scratch is assigned, since v may itself live in scratch.
    return scratch = Cast(TValue(v));
}

// Casts between ordinals go through the number o, and a text of one letter counts as an ordinal. A
// Real does not, so casting it to Integer fails. Types not listed here follow the strict rules of
// Convert.
TValue TCastExpr::Cast(TValue v) const {
    const bool ordinal = v.Kind == TValue::Integer || v.Kind == TValue::Enum || v.Kind == TValue::Boolean ||
                         (v.Kind == TValue::String && IsOneLetter(v.S));
    int64_t o = v.Kind == TValue::String && IsOneLetter(v.S) ? LetterOrdinal(v.S) : v.I;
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
        if (ordinal) return TValue::Str(LetterOfOrdinal(o));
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

// Builds the new frame completely while the caller's is still in force, then switches, runs the
// body and switches back. Arguments name the caller's variables, so switching any earlier would
// make them read the new, empty slots.
TValue TCallExpr::Eval(TExec& x) {
    TRoutine& r = *Routine;
    if (x.CallDepth >= x.Limits->MaxCallDepth) TExec::Stop("Call depth limit exceeded", Pos);
    // Deep recursion through long expressions: keep well inside the thread's stack.
    const uintptr_t here = uintptr_t(__builtin_frame_address(0));
    // Measures how far the stack has grown since Run noted its base, on a stack that grows
    // downwards; beyond 1 MiB the script is stopped for good.
    if (x.StackBase > here && x.StackBase - here > (1u << 20)) TExec::Stop("Call depth limit exceeded", Pos);
    std::vector<TValue> locals(r.SlotTypes.size());
    std::vector<TValue*> refs(size_t(r.RefCount));
    bool longText = false;
    for (size_t k = 0; k < Args.size(); ++k) {
        const TParamDecl& p = r.Params[k];
        if (p.ByRef) {
            // The pointer stays good during the call because the vector holding the caller's
            // variable is not resized meanwhile.
            TValue* slot = Args[k]->Slot(x);
            refs[size_t(r.ParamSlot[k])] = slot;
        } else {
            TValue& local = locals[size_t(r.ParamSlot[k])];
            local = Convert(p.Type, Args[k]->Eval(x), Args[k]->Pos);
            longText = longText || IsLongText(local);
        }
    }
    // Value parameters copy their texts: a call of long ones reads the clock.
    if (longText) x.CheckClock(Pos);
    // Slots no argument has filled are still Nil and get their type's default. A nil object
    // argument stays Nil, as that is also its default.
    for (size_t k = 0; k < r.SlotTypes.size(); ++k)
        if (locals[k].Kind == TValue::Nil) locals[k] = DefaultOf(r.SlotTypes[k]);
    TValue* savedLocals = x.Locals;
    TValue** savedRefs = x.Refs;
    x.Locals = locals.data();
    x.Refs = refs.data();
    ++x.CallDepth;
    // The flow is dropped here, so an Exit ends this routine and not its caller.
    r.Body->Exec(x);
    --x.CallDepth;
    x.Locals = savedLocals;
    x.Refs = savedRefs;
    return r.IsFunction ? locals[size_t(r.ResultSlot)] : TValue();
}

// ---------------------------------------------------------------- statements

TFlow TCompoundStmt::Exec(TExec& x) {
    for (auto& s : Items) {
        TFlow f = s->Exec(x);
        // Anything but Normal skips the remaining statements and goes to the enclosing loop or
        // routine.
        if (f != TFlow::Normal) return f;
    }
    return TFlow::Normal;
}

TFlow TExprStmt::Exec(TExec& x) {
    x.Step(Pos);
    E->Eval(x);
    return TFlow::Normal;
}

TFlow TAssignStmt::Exec(TExec& x) {
    x.Step(Pos);
    // Evaluated and converted before the target is touched, so an error leaves the variable with
    // its old value.
    TValue v = Convert(TargetType, Value->Eval(x), Value->Pos);
    if (IsLongText(v)) x.CheckClock(Pos);
    *Target->Slot(x) = std::move(v);
    return TFlow::Normal;
}

TFlow TIndexAssignStmt::Exec(TExec& x) {
    x.Step(Pos);
    TValue i = Index->Eval(x);
    TValue v = Value->Eval(x);
    TValue* s = Target->Slot(x);
    if (i.Kind != TValue::Integer || v.Kind != TValue::String || !IsOneLetter(v.S) || s->Kind != TValue::String)
        Fail("Type mismatch", Pos);
    if (i.I < 1 || size_t(i.I) > s->S.size()) Fail("Out of string range", Pos);
    // The same two-step range check as in reading a letter. The new letter may take more or fewer
    // bytes than the old one, so the write is left to ReplaceLetter.
    const size_t at = LetterStartOf(*s, size_t(i.I - 1), x, Pos);
    if (at >= s->S.size()) Fail("Out of string range", Pos);
    ReplaceLetter(*s, size_t(i.I - 1), at, v.S);
    return TFlow::Normal;
}

TFlow TPropAssignStmt::Exec(TExec& x) {
    x.Step(Pos);
    TValue o = Object->Eval(x);
    if (o.Kind != TValue::Object || !o.Obj) Fail("Nil object reference", Pos);
    // The value is evaluated before the check for a setter, so its side effects happen even when
    // the property cannot be written.
    TValue v = Convert(Prop->Type, Value->Eval(x), Value->Pos);
    if (!Prop->Set) Fail("Property " + Prop->Name + " cannot be written", Pos);
    try {
        Prop->Set(o.Obj, v);
    } catch (const TScriptRaise& e) {
        Fail(e.Message, Pos);
    }
    return TFlow::Normal;
}

TFlow TIfStmt::Exec(TExec& x) {
    x.Step(Pos);
    if (IsTrue(Cond->Eval(x), Cond->Pos)) return Then ? Then->Exec(x) : TFlow::Normal;
    return Else ? Else->Exec(x) : TFlow::Normal;
}

TFlow TCaseStmt::Exec(TExec& x) {
    x.Step(Pos);
    // Ranges include both ends, and the first match in source order wins when they overlap. A
    // label that cannot be compared with the selector raises a type mismatch.
    TValue v = Selector->Eval(x);
    for (auto& b : Branches)
        for (auto& [lo, hi] : b.Ranges)
            if (Compare(lo, v, Pos, false) <= 0 && Compare(v, hi, Pos, false) <= 0)
                return b.Body ? b.Body->Exec(x) : TFlow::Normal;
    return Else ? Else->Exec(x) : TFlow::Normal;
}

TFlow TForStmt::Exec(TExec& x) {
    x.Step(Pos);
    // Both bounds are evaluated once; changing their variables in the body does not change the
    // number of turns.
    TValue a = From->Eval(x), b = To->Eval(x);
    TValue* v = Var->Slot(x);
    if (a.Kind != TValue::Integer || b.Kind != TValue::Integer || v->Kind != TValue::Integer)
        Fail("Integer loop bounds expected", Pos);
    // The 64-bit counter can step past the largest 32-bit value, so a loop up to 2147483647 ends
    // instead of wrapping round.
    for (int64_t i = a.I; Down ? i >= b.I : i <= b.I; Down ? --i : ++i) {
        // The variable is written afresh from the counter each turn, so assigning to it in the
        // body does not affect the loop.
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

TFlow TWhileStmt::Exec(TExec& x) {
    while (true) {
        // Runs on every turn, with a body or without, so an empty loop still passes through Step.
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

TFlow TRepeatStmt::Exec(TExec& x) {
    while (true) {
        x.Step(Pos);
        TFlow f = Body.Exec(x);
        if (f == TFlow::Break) break;
        if (f == TFlow::Exit) return f;
        // Flows other than Break and Exit arrive here too, so a body cut short still has its end
        // condition tested.
        if (IsTrue(Cond->Eval(x), Cond->Pos)) break;
    }
    return TFlow::Normal;
}

TFlow TJumpStmt::Exec(TExec& x) {
    x.Step(Pos);
    return Flow;
}

TFlow TTryStmt::Exec(TExec& x) {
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
        // A Break or Exit inside the Finally part replaces the flow with which the body ended.
        TFlow g = Finally->Exec(x);
        return g != TFlow::Normal ? g : f;
    }
    // An error leaves a called routine without passing the lines that restore the caller's frame.
    // These copies are put back before Except runs, which would otherwise use the slots of a call
    // that no longer exists.
    const int depth = x.CallDepth;
    TValue* locals = x.Locals;
    TValue** refs = x.Refs;
    try {
        return Body.Exec(x);
    } catch (const TRunError& e) {
        // Exceeded limits pass through, so a script cannot swallow them and carry on.
        if (e.Fatal) throw;
    }
    x.CallDepth = depth;
    x.Locals = locals;
    x.Refs = refs;
    return Except->Exec(x);
}

} // namespace detail

namespace {

std::string PosText(const TPosition& p) { return "(" + std::to_string(p.Line) + ":" + std::to_string(p.Col) + ")"; }

} // namespace

// ---------------------------------------------------------------- engine

TScriptEngine::TScriptEngine(const TLibrary* library) : library_(library) {
    // A library passed in is only borrowed and must outlive the engine; without one the engine
    // owns an empty library.
    if (!library_) {
        ownLibrary_ = std::make_unique<TLibrary>();
        library_ = ownLibrary_.get();
    }
}
TScriptEngine::~TScriptEngine() = default;

// The old program goes first, so after a failed compilation Run finds none and says so. The error
// is both kept in the engine and added to the caller's messages.
bool TScriptEngine::Compile(const std::string& source, std::vector<std::string>& messages) {
    program_.reset();
    errorText_.clear();
    errorPos_ = {};
    auto prog = std::make_unique<TProgram>();
    try {
        ParseScript(source, &library_->Impl(), *prog, Limits);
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
    // Each run starts from default values, and the values stay after it, even a failed one, for
    // GlobalText to read. The vector keeps its size during the run, so pointers from Slot hold.
    p.Globals.assign(p.GlobalTypes.size(), TValue());
    for (size_t k = 0; k < p.GlobalTypes.size(); ++k) p.Globals[k] = DefaultOf(p.GlobalTypes[k]);
    for (auto& [slot, type] : p.HostGlobals) {
        const std::string& up = p.GlobalNames[size_t(slot)];
        for (auto& [name, obj] : globals) {
            // Host names match whatever their case, since the program's names are compared in
            // upper case. A global with no matching object keeps its default, and using it as a
            // target fails as a nil reference.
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
    x.Deadline = Limits.Now() + std::chrono::milliseconds(Limits.MaxTimeMs);
    // The point from which TCallExpr measures the stack, so it must be taken on the thread that
    // runs the script.
    x.StackBase = uintptr_t(__builtin_frame_address(0));
    try {
        p.Main->Exec(x);
    } catch (const TRunError& e) {
        errorPos_ = e.Pos;
        errorText_ = "[Runtime Error] " + PosText(e.Pos) + ": " + e.Message;
        return false;
    } catch (const std::exception& e) {
        // Such an exception carries no script position, so errorPos_ stays cleared.
        errorText_ = std::string("[Runtime Error] : ") + e.what();
        return false;
    }
    return true;
}

std::string TScriptEngine::GlobalText(const std::string& name) const {
    if (!program_) return "";
    const TProgram& p = *program_;
    std::string up = Upper(name);
    // The second test matters before the first Run, when names may exist without values.
    for (size_t k = 0; k < p.GlobalNames.size(); ++k)
        if (p.GlobalNames[k] == up && k < p.Globals.size()) return ValueText(p.Globals[k]);
    return "";
}

} // namespace platform::script
