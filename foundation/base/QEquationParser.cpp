/*
 * Parses an arithmetic equation with brackets, named variables and functions, and evaluates it to
 * a double. Parse cuts the text into bracket groups, innermost first, and replaces each with a
 * mark "{#N}"; CompileSubExpression turns each group into tokens, and Compile orders those into
 * calculation steps. The parser owns the tokens and calculation sets, which point at each other
 * with plain pointers, so they are built and dropped together. The calls run SetEquation,
 * ResolveVariables, then Evaluate. Faults during calculation are thrown as EEPParserError, and
 * Evaluate turns them into the Error text.
 */
#include "foundation/base/QEquationParser.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/base/QValueText.h"
// Numbers bound in memory are read with the item stream's conversions
// (80-bit extended and currency among them).
#include "foundation/objects/QPack.h"

const char* const cEPErrorPrefix = "Equation error : ";

namespace {

const char* const cIllegalEquation = "Illegal equation string";
const char* const cIllegalExpression = "Illegal expression";
const char* const cUnknownVariableType = "Unknown variable type";
const char* const cUnknownReferenceType = "Unknown variable reference type";
const char* const cNoResolvingFunction = "Variable resolving function not assigned";
const char* const cNoExtendedFunction = "Unable to resolve extended function";
const char* const cUnknownValue = "Unknown variable value";
const char* const cNilPointer = "Nil variable pointer";
const char* const cUnknownPointerType = "Unknown variable pointer type";
const char* const cUnknownFunction = "Unknown function";
const char* const cUnknownOperator = "Unknown operator";
// The floating-point faults that the arithmetic checks for itself.
const char* const cZeroDivide = "Floating point division by zero";
const char* const cInvalidOp = "Invalid floating point operation";
const char* const cOverflow = "Floating point overflow";

[[noreturn]] void MathError(const char* message) { throw EEPParserError(std::string(cEPErrorPrefix) + message); }

// A result that is not a finite number is an error, as the arithmetic unit
// would have raised it.
double Checked(double value) {
    if (std::isnan(value)) MathError(cInvalidOp);
    if (std::isinf(value)) MathError(cOverflow);
    return value;
}

bool IsOperatorChar(char c) { return c == '*' || c == '+' || c == '-' || c == '/' || c == '^'; }

// Braces and '#' are missing on purpose of the group marks: a "{#N}" in the working text can then
// come only from Parse, never from the equation typed in. Lower-case letters are missing too, so
// the text must be upper-cased before this test.
bool IsAllowedChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("()*+-./:@[]^_", c) != nullptr;
}

double ReadBound(uint8_t type, const void* pointer) {
    // Indexed by the type code, giving the bytes that may be read at the pointer. There is no
    // range check here; GetValue makes it before calling.
    static const size_t sizes[] = {0, 1, 2, 4, 1, 2, 4, 4, 4, 8, 10, 8, 8, 8};
    TQPackReader in(static_cast<const uint8_t*>(pointer), sizes[type]);
    switch (type) {
    case epnShortInt: return UnpackShortInt(in);
    case epnSmallInt: return UnpackSmallInt(in);
    case epnInteger:
    case epnLongInt: return UnpackInteger(in);
    case epnByte: return UnpackByte(in);
    case epnWord: return UnpackWord(in);
    case epnCardinal: return UnpackCardinal(in);
    case epnSingle: return UnpackSingle(in);
    case epnDouble:
    case epnReal: return UnpackDouble(in);
    case epnExtended: return static_cast<double>(UnpackExtended(in));
    case epnInt64: return static_cast<double>(UnpackInt64(in));
    // Currency is held as a whole number of ten-thousandths, so a stored 12500 reads as 1.25.
    case epnCurrency: return static_cast<double>(UnpackCurrency(in) / 10000.0L);
    default: return 0;
    }
}

// "1E", "2.5E", ".5E": digits (and a separator) with an exponent letter.
bool IsExponentStart(const std::string& name) {
    // At least one digit is needed, so a plain name such as "E" or "RATE" is not taken for the
    // start of a number.
    if (name.size() < 2 || name.back() != 'E') return false;
    bool digit = false;
    for (size_t k = 0; k + 1 < name.size(); ++k) {
        const char c = name[k];
        if (c >= '0' && c <= '9') digit = true;
        else if (c != '.') return false;
    }
    return digit;
}

bool IsReference(const TEPItem* t) { return t->Kind == epkOperand && t->Code == epvReference; }
bool IsOperandLike(const TEPItem* t) { return t->Kind == epkConstant || t->Kind == epkOperand; }

} // namespace

// ---- TEPItem ------------------------------------------------------------------

void TEPItem::Fail(const char* message) const {
    throw EEPParserError(std::string(cEPErrorPrefix) + message + " (" + Name + ").");
}

// Constants and literals carry their value, while pointers and functions are read anew on each
// call, so a bound variable may change between evaluations. An operand that ResolveVariables left
// unresolved reaches the default case and raises an error.
double TEPItem::GetValue() {
    if (Kind == epkConstant) return Value;
    if (Kind != epkOperand) Fail(cUnknownVariableType);
    switch (Code) {
    case epvValue:
    case epvLiteral: return Value;
    case epvPointer:
        if (!Pointer) Fail(cNilPointer);
        if (NumericType < epnShortInt || NumericType > epnReal) Fail(cUnknownPointerType);
        return ReadBound(NumericType, Pointer);
    case epvFunction: {
        if (!Function) Fail(cNoResolvingFunction);
        bool failed = false;
        const double v = Function(Name, Context, failed);
        if (failed) Fail(cUnknownValue);
        return v;
    }
    case epvReference:
        if (!Pointer) Fail(cNilPointer);
        // Points at the Result of another calculation set, which holds the current value only if
        // that set was evaluated earlier in the same pass.
        return *static_cast<const double*>(Pointer);
    default: Fail(cUnknownReferenceType);
    }
}

// ---- TEPCalc ------------------------------------------------------------------

void TEPCalc::Calculate() {
    // A step without an operation just passes on a single operand, as Compile makes for an
    // equation like "A".
    if (!Operation) {
        Result = Checked(Left->GetValue());
        return;
    }
    const std::string& name = Operation->Name;
    if (Operation->Kind == epkFunction) {
        const uint8_t code = Operation->Code;
        // The extended functions are recognised as one unbroken range of codes. They get the
        // argument's text and not its value, so Left is never evaluated for them: "sum(x.y)" hands
        // over "X.Y".
        if (code >= epfSum && code <= epfEntCnt) {
            TEquationParser* parser = Owner ? Owner->Parser : nullptr;
            if (!parser || !parser->ExtendedFunction)
                throw EEPParserError(std::string(cEPErrorPrefix) + cNoExtendedFunction + ".");
            const auto* arg = dynamic_cast<const TEPItem*>(Left);
            const std::string argument = arg ? arg->ArgumentText : std::string();
            bool failed = false;
            const double v = parser->ExtendedFunction(code, argument, failed);
            if (failed)
                throw EEPParserError(std::string(cEPErrorPrefix) + cUnknownValue + " (" + name + "(" + argument +
                                     ")).");
            Result = Checked(v);
            return;
        }
        const double x = Left->GetValue();
        switch (code) {
        case epfCos: Result = Checked(std::cos(x)); return;
        case epfSin: Result = Checked(std::sin(x)); return;
        case epfLn:
            // Tested here because log(0) gives minus infinity, which Checked would report as an
            // overflow instead of a division by zero.
            if (x == 0) MathError(cZeroDivide);
            if (x < 0) MathError(cInvalidOp);
            Result = Checked(std::log(x));
            return;
        case epfExp: Result = Checked(std::exp(x)); return;
        default: throw EEPParserError(std::string(cEPErrorPrefix) + cUnknownFunction + " " + name + ".");
        }
    }
    const double a = Left->GetValue();
    switch (Operation->Code) {
    case epoPower: {
        const double b = Right->GetValue();
        // The usual power rules: a negative base with a whole exponent and a
        // zero base are fine; what has no real value is an error.
        if (a == 0 && b < 0) MathError(cZeroDivide);
        // A negative base with a fractional exponent gives NaN, which Checked turns into the
        // invalid operation error; (-2)^3 gives -8 as usual.
        Result = Checked(std::pow(a, b));
        return;
    }
    case epoMultiply: Result = Checked(a * Right->GetValue()); return;
    case epoDivide: {
        const double b = Right->GetValue();
        // Zero divided by zero is reported as an invalid operation, any other number divided by
        // zero as a division by zero.
        if (b == 0) MathError(a == 0 || std::isnan(a) ? cInvalidOp : cZeroDivide);
        Result = Checked(a / b);
        return;
    }
    // Right is null for a leading sign, so "+A" gives A and, in the next case, "-A" gives its
    // negative.
    case epoAdd: Result = Checked(Right ? a + Right->GetValue() : a); return;
    case epoSubtract: Result = Checked(Right ? a - Right->GetValue() : -a); return;
    default: throw EEPParserError(std::string(cEPErrorPrefix) + cUnknownOperator + " " + name + ".");
    }
}

// ---- TEPCalcSet ---------------------------------------------------------------

bool TEPCalcSet::Compile() {
    // Checks the token order first, then folds the list into steps. Only a sign may lead, and no
    // operator may end the list. The folding below relies on these checks, because it takes
    // neighbours without testing what they are.
    Steps.clear();
    const size_t n = Tokens.size();
    if (n == 0) return false;
    const TEPItem* first = Tokens.front();
    if (first->Kind == epkOperator && first->Code != epoAdd && first->Code != epoSubtract) return false;
    if (Tokens.back()->Kind == epkOperator) return false;
    if (n == 1 && first->Kind == epkFunction) return false;
    for (size_t i = 0; i < n; ++i) {
        const TEPItem* t = Tokens[i];
        if (t->Kind == 0) return false;
        const TEPItem* next = i + 1 < n ? Tokens[i + 1] : nullptr;
        // Two operators in a row are refused, even when the second is a sign: "2*-3" is illegal
        // and has to be written "2*(-3)".
        if (t->Kind == epkOperator && next && next->Kind == epkOperator) return false;
        if (t->Kind == epkFunction && (!next || !IsReference(next))) return false;
        // A name, number or bracket group joined to another one or to a
        // function without an operator is no expression (a second group
        // after "COS(1)" would be dropped).
        if (next && IsOperandLike(t) && (IsOperandLike(next) || next->Kind == epkFunction)) return false;
    }

    // One place in the list being folded, either a token or the step that replaced some. Token is
    // cleared for a step so that later passes take it as a finished value and never as an
    // operator.
    struct Elem {
        TEPAbstractItem* Item;
        TEPItem* Token;  // null for a step
    };
    std::vector<Elem> list;
    list.reserve(n);
    for (TEPItem* t : Tokens) list.push_back({t, t});
    // Appends a step and gives back a plain pointer to it. The pointer stays good while Steps
    // grows, since only the owning pointers move. Steps are created after the steps they use, so
    // running them in order is enough.
    auto makeStep = [&](TEPItem* op, TEPAbstractItem* left, TEPAbstractItem* right) {
        auto step = std::make_unique<TEPCalc>();
        step->Owner = this;
        step->Operation = op;
        step->Left = left;
        step->Right = right;
        TEPCalc* raw = step.get();
        Steps.push_back(std::move(step));
        return raw;
    };

    // Functions with the reference that follows them.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
        if (list[i].Token && list[i].Token->Kind == epkFunction) {
            // The step takes the function's place and the reference after it is removed: "COS",
            // "{#0}", "+", "1" becomes step, "+", "1".
            TEPCalc* step = makeStep(list[i].Token, list[i + 1].Item, nullptr);
            list[i] = {step, nullptr};
            list.erase(list.begin() + static_cast<long>(i) + 1);
        }
    }
    // Operators by precedence, each level from the left.
    const uint8_t levels[3][2] = {{epoPower, epoPower}, {epoMultiply, epoDivide}, {epoAdd, epoSubtract}};
    // For "1+2*3" the multiplication is folded first, leaving 1, "+", step, and the addition then
    // uses that step. Going from the left makes 2^3^2 equal (2^3)^2 = 64.
    for (const auto& level : levels) {
        size_t i = 0;
        while (i < list.size()) {
            TEPItem* t = list[i].Token;
            if (!t || t->Kind != epkOperator || (t->Code != level[0] && t->Code != level[1])) {
                ++i;
                continue;
            }
            if (i + 1 >= list.size()) return false;
            // Only a leading plus or minus can be met here. It is handled at the lowest level,
            // after powers and products, so "-2^2" gives -4.
            if (i == 0) {
                TEPCalc* step = makeStep(t, list[1].Item, nullptr);
                list[0] = {step, nullptr};
                list.erase(list.begin() + 1);
                i = 1;
            } else {
                TEPCalc* step = makeStep(t, list[i - 1].Item, list[i + 1].Item);
                list[i - 1] = {step, nullptr};
                // The operator and its right operand go, and i is left alone because it now stands
                // on the element after the new step.
                list.erase(list.begin() + static_cast<long>(i), list.begin() + static_cast<long>(i) + 2);
            }
        }
    }
    // A lone operand was not folded by any pass, but Evaluate needs a step to take the result
    // from.
    if (list.size() == 1 && list[0].Token) makeStep(nullptr, list[0].Item, nullptr);
    return !Steps.empty();
}

// Later steps read the results of earlier ones, so the order of Steps is the order of calculation,
// and the last step holds the value of the whole group.
void TEPCalcSet::Evaluate() {
    for (auto& step : Steps) step->Calculate();
    Result = Steps.empty() ? 0 : Steps.back()->Result;
}

// ---- TEquationParser -----------------------------------------------------------

TEquationParser::TEquationParser(TEPVariableResolver resolver) : Resolver(std::move(resolver)) {
    // Adds the built-in tokens that stay for the parser's life. Reset keeps exactly the first 14,
    // so adding or removing one here means changing that number too. The names are upper case
    // because Parse upper-cases the text before looking them up.
    auto add = [&](const char* name, uint8_t kind, uint8_t code, double value = 0) {
        Tokens.push_back(std::make_unique<TEPItem>(name, kind, code, value));
    };
    add("PI", epkConstant, 0, 3.141592653589793);
    add("^", epkOperator, epoPower);
    add("*", epkOperator, epoMultiply);
    add("/", epkOperator, epoDivide);
    add("+", epkOperator, epoAdd);
    add("-", epkOperator, epoSubtract);
    add("COS", epkFunction, epfCos);
    add("SIN", epkFunction, epfSin);
    add("LN", epkFunction, epfLn);
    add("EXP", epkFunction, epfExp);
    add("SUM", epkFunction, epfSum);
    add("AVG", epkFunction, epfAvg);
    add("SUMSQR", epkFunction, epfSumSqr);
    add("ENTCNT", epkFunction, epfEntCnt);
}

TEquationParser::~TEquationParser() = default;

// Drops what the last equation built and keeps the built-in tokens. The context number survives,
// and Parse gives it to the new tokens.
void TEquationParser::Reset() {
    SubTexts.clear();
    CalcSets.clear();
    Tokens.resize(14);
    ParsedFlag = false;
    EvaluatedFlag = false;
    Error.clear();
    Last = 0;
}

// Names are unique in the list because this is asked before a token is made, so a variable used
// twice shares one token and is resolved once.
TEPItem* TEquationParser::FindToken(const std::string& name) const {
    for (const auto& t : Tokens)
        if (t->Name == name) return t.get();
    return nullptr;
}

// Tells Parse whether a group holds anything besides marks: "{#0}" leaves nothing, while "{#0}*C"
// leaves "*C".
std::string TEquationParser::StripReferences(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            const size_t close = text.find('}', i + 1);
            if (close == std::string::npos) break;  // an open group runs to the end
            i = close + 1;
        } else {
            out += text[i++];
        }
    }
    return out;
}

void TEquationParser::SetContext(int32_t context) {
    ContextNumber = context;
    for (auto& t : Tokens) t->Context = context;
}

void TEquationParser::SetEquation(const std::string& text) {
    Last = 0;
    if (Parse(text)) {
        EquationText = text;
        ParsedFlag = true;
    } else {
        // Parse can fail halfway with groups already collected. Error is set after this call
        // because Reset clears it.
        Reset();
        ParsedFlag = false;
        EvaluatedFlag = false;
        Error = std::string(cEPErrorPrefix) + cIllegalEquation + ".";
    }
}

bool TEquationParser::Parse(const std::string& source) {
    Reset();
    std::string text;
    // Spaces are removed before names are formed, so "A B" is read as the single name AB.
    for (char c : source)
        if (c != ' ') text += c;
    if (text.empty()) return false;
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!IsAllowedChar(c)) return false;
    }
    // Bracket groups, innermost first.
    for (size_t close; (close = text.find(')')) != std::string::npos;) {
        // The first closing bracket paired with the nearest opening one before it encloses no
        // other brackets, so inner groups get lower numbers than the groups around them.
        const size_t open = text.rfind('(', close);
        if (open == std::string::npos) return false;
        const std::string inner = text.substr(open + 1, close - open - 1);
        // An empty group beside an operand would join its neighbours ("2()3"
        // reads 23, "COS()0" a name COS0): only an operator, a bracket or an
        // end of the text may stand next to one.
        if (inner.empty()) {
            const char before = open > 0 ? text[open - 1] : '(';
            const char after = close + 1 < text.size() ? text[close + 1] : ')';
            if (!(before == '(' || IsOperatorChar(before)) || !(after == ')' || IsOperatorChar(after)))
                return false;
        }
        // For "2*(A+B)" the group "A+B" is stored as number 0 and the text becomes "2*{#0}". A
        // group holding just a mark, as in "((A))", is replaced by that mark without a new number,
        // and an empty group disappears.
        std::string replacement = inner;
        if (!StripReferences(inner).empty()) {
            replacement = "{#" + std::to_string(SubTexts.size()) + "}";
            SubTexts.push_back(inner);
        }
        text.replace(open, close - open + 1, replacement);
    }
    if (text.find('(') != std::string::npos) return false;
    // The outer text goes last, so its set is evaluated after the groups it refers to and gives
    // the final result. When the whole equation is one bracket group, only its mark is left and
    // that group is already the last.
    if (!StripReferences(text).empty()) SubTexts.push_back(text);

    for (const std::string& sub : SubTexts)
        if (!CompileSubExpression(sub)) {
            Reset();
            return false;
        }
    for (auto& t : Tokens)
        if (t->Kind == epkOperand && t->Code == epvReference) {
            TEPCalcSet* set = CalcSets[static_cast<size_t>(t->SubExpression)].get();
            // Linking waits until the groups are compiled. The address stays good because CalcSets
            // owns its sets through pointers, so the sets themselves do not move.
            t->Pointer = &set->Result;
            t->ArgumentText = set->Text;
        }
    // Groups that only give an extended function its argument text, and
    // the groups inside them (each group is referred to once, always from
    // a later one).
    for (auto it = CalcSets.rbegin(); it != CalcSets.rend(); ++it) {
        // Goes backwards so that an outer group is marked before the groups inside it are reached.
        // In "SUM((A+B)*C)" group 1 is the argument and is marked first; group 0 is then marked
        // because group 1 refers to it.
        TEPCalcSet& set = **it;
        for (size_t i = 0; i < set.Tokens.size(); ++i) {
            const TEPItem* t = set.Tokens[i];
            if (!IsReference(t)) continue;
            const bool argument = i > 0 && set.Tokens[i - 1]->Kind == epkFunction &&
                                  set.Tokens[i - 1]->Code >= epfSum && set.Tokens[i - 1]->Code <= epfEntCnt;
            if (argument || set.ArgumentOnly) CalcSets[static_cast<size_t>(t->SubExpression)]->ArgumentOnly = true;
        }
    }
    // Tokens made during this parse do not have the stored context number yet.
    SetContext(ContextNumber);
    return true;
}

// Splits one group into tokens and compiles it. An operator is one character; other tokens run up
// to the next operator or "{", so "COS{#0}" gives "COS" and "{#0}". A failure can leave new tokens
// in the list, which Parse removes by calling Reset.
bool TEquationParser::CompileSubExpression(const std::string& text) {
    auto set = std::make_unique<TEPCalcSet>(this, text);
    const int index = static_cast<int>(CalcSets.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t end = i + 1;
        if (!IsOperatorChar(text[i]))
            while (end < text.size() && !IsOperatorChar(text[end]) && text[end] != '{') ++end;
        const std::string name = text.substr(i, end - i);
        i = end;
        // Digits with an exponent sign ("1E-3") are a number this parser
        // cannot read, not a name "1E" and an operator.
        if (i < text.size() && (text[i] == '+' || text[i] == '-') && IsExponentStart(name)) return false;
        TEPItem* token = FindToken(name);
        if (!token) {
            auto made = std::make_unique<TEPItem>(name, epkOperand, epvUnresolved);
            double value = 0;
            if (name.size() >= 2 && name[0] == '{' && name[1] == '#') {
                // Only "{#N}" naming an earlier group: text after the brace
                // (a group joined to a name, "(A)B") is no equation.
                int n = -1;
                const char* first = name.data() + 2;
                const char* last = name.data() + name.size() - 1;
                const auto [ptr, ec] = std::from_chars(first, last, n);
                // The number must fill the text up to the brace and name a set already compiled.
                // That keeps references pointing backwards, so no group can depend on itself.
                if (name.back() != '}' || ec != std::errc() || ptr != last || first == last || n < 0 ||
                    n >= index)
                    return false;
                made->Code = epvReference;
                made->SubExpression = n;
            } else if (TryStrToFloat(name, value)) {
                // A name that is not a number keeps the unresolved code and waits for
                // ResolveVariables.
                made->Code = epvLiteral;
                made->Value = value;
            }
            token = made.get();
            Tokens.push_back(std::move(made));
        }
        set->Tokens.push_back(token);
    }
    if (!set->Compile()) return false;
    CalcSets.push_back(std::move(set));
    return true;
}

// Asks the resolver about names still unresolved, so a repeated call goes only to those it could
// not bind before. A value is copied once and stays fixed, while a pointer or function is
// consulted during each evaluation. An unknown name raises no error here, but does once a step
// needs it.
void TEquationParser::ResolveVariables() {
    if (!Resolver) return;
    for (size_t i = 0; i < Tokens.size(); ++i) {
        TEPItem* t = Tokens[i].get();
        if (t->Kind != epkOperand || t->Code != epvUnresolved) continue;
        TEPBinding b;
        Resolver(t->Name, ContextNumber, b);
        switch (b.Kind) {
        case epvValue:
            t->Value = b.Value;
            t->Code = epvValue;
            break;
        case epvPointer:
            t->NumericType = b.NumericType;
            t->Pointer = b.Pointer;
            t->Code = epvPointer;
            break;
        case epvFunction:
            t->Function = std::move(b.Function);
            t->Code = epvFunction;
            break;
        default: break;
        }
    }
}

// Reports calculation errors through Error and EvaluatedFlag instead of throwing them. On a
// failure the return value is that of the last set that finished, or 0, so callers must look at
// the flag and not at the number.
double TEquationParser::Evaluate() {
    if (!ParsedFlag) {
        Error = std::string(cEPErrorPrefix) + cIllegalExpression + ".";
        return 0;
    }
    EvaluatedFlag = false;
    double result = 0;
    try {
        for (auto& set : CalcSets) {
            // Argument groups exist only for their text. Calculating them would ask for the values
            // of names that only the extended function understands.
            if (set->ArgumentOnly) continue;
            set->Evaluate();
            result = set->Result;
        }
    } catch (const EEPParserError& e) {
        Error = e.what();
        return result;
    }
    // Reached only when the sets that were run succeeded, so a failed evaluation leaves the
    // earlier Last in place.
    Last = result;
    EvaluatedFlag = true;
    return result;
}
