#pragma once
// The equation parser: an arithmetic text such as "2*(X+1)^2" compiled once
// into steps and evaluated as often as asked. It knows numbers (in the
// user's decimal format), the constant PI, the operators ^ * / + -, the
// functions COS, SIN, LN, EXP, and four extended functions (SUM, AVG,
// SUMSQR, ENTCNT) whose values the owner supplies. Every other word is a
// variable that the owner binds through the resolver: to a value, to a
// number in memory, or to a function asked at every evaluation.
//
// Bracket groups become numbered sub-expressions, innermost first, each
// referred to as "{#N}" in the text that held it. Operators of one level
// group from the left (2^3^2 is 64) and a sign is allowed only at the start
// of a sub-expression (2*-3 is refused, 2*(-3) is -6).
//
// Use: SetEquation; when Parsed(), ResolveVariables, then Evaluate; when
// Evaluated() the value is good, else ErrorText() says why. Errors never
// leave SetEquation or Evaluate: every error text starts "Equation error : ".
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QSError.h"

class TEquationParser;
class TEPCalcSet;

// Raised inside an evaluation; the message is the finished error text.
class EEPParserError : public EQSError {
public:
    using EQSError::EQSError;
};

// The error texts.
extern const char* const cEPErrorPrefix;  // "Equation error : "

// Token kinds.
enum : uint8_t { epkConstant = 1, epkOperand = 2, epkOperator = 3, epkFunction = 4 };
// Operation codes of operators and functions.
enum : uint8_t {
    epoPower = 8, epoMultiply, epoDivide, epoAdd, epoSubtract,
    epfCos = 13, epfSin, epfLn, epfExp, epfSum, epfAvg, epfSumSqr, epfEntCnt,
};
// Value kinds of an operand.
enum : uint8_t {
    epvUnresolved = 2, epvValue = 3, epvLiteral = 4, epvPointer = 5, epvFunction = 6, epvReference = 7,
};
// Numeric types of a number bound in memory.
enum : uint8_t {
    epnShortInt = 1, epnSmallInt, epnInteger, epnByte, epnWord, epnLongInt, epnCardinal,
    epnSingle, epnDouble, epnExtended /* 10 bytes */, epnInt64, epnCurrency, epnReal,
};

// A value asked at every evaluation: (name, context, failed) -> value.
using TEPValueFunction = std::function<double(const std::string& name, int32_t context, bool& failed)>;

// What the resolver answers for a variable. Kind 3 binds Value, 5 binds
// NumericType and Pointer, 6 binds Function; any other kind leaves the
// variable unresolved.
struct TEPBinding {
    uint8_t Kind = 0;
    double Value = 0;
    uint8_t NumericType = 0;
    const void* Pointer = nullptr;
    TEPValueFunction Function;
};
using TEPVariableResolver = std::function<void(const std::string& name, int32_t context, TEPBinding& binding)>;
// The extended functions: (code 17..20, the argument's text, failed) -> value.
using TEPExtendedFunction = std::function<double(uint8_t code, const std::string& argument, bool& failed)>;

// Anything with a value.
class TEPAbstractItem {
public:
    virtual ~TEPAbstractItem() = default;
    virtual void SetValue(double value) = 0;
    virtual double GetValue() = 0;
    int32_t Context = -1;
};

// One token.
class TEPItem : public TEPAbstractItem {
public:
    TEPItem(const std::string& name, uint8_t kind, uint8_t code, double value = 0)
        : Name(name), Kind(kind), Code(code), Value(value) {}
    void SetValue(double value) override { Value = value; }
    double GetValue() override;

    std::string Name;
    uint8_t Kind;
    uint8_t Code;  // operation code, or the value kind of an operand
    double Value;
    int32_t SubExpression = -1;
    uint8_t NumericType = 0;
    const void* Pointer = nullptr;
    TEPValueFunction Function;
    std::string ArgumentText;  // a reference: the referenced sub-expression's text

private:
    [[noreturn]] void Fail(const char* message) const;
};

// One evaluation step: an operator or function on one or two operands, or
// a plain copy of one operand.
class TEPCalc : public TEPAbstractItem {
public:
    void SetValue(double value) override { Result = value; }
    double GetValue() override { return Result; }
    void Calculate();

    TEPCalcSet* Owner = nullptr;
    TEPItem* Operation = nullptr;
    TEPAbstractItem* Left = nullptr;
    TEPAbstractItem* Right = nullptr;
    double Result = 0;
};

// One compiled sub-expression.
class TEPCalcSet {
public:
    TEPCalcSet(TEquationParser* parser, const std::string& text) : Parser(parser), Text(text) {}
    // Builds the steps from Tokens; false when the tokens make no expression.
    bool Compile();
    void Evaluate();

    TEquationParser* Parser;
    std::vector<TEPItem*> Tokens;
    std::vector<std::unique_ptr<TEPCalc>> Steps;
    std::string Text;
    double Result = 0;
    // The argument of an extended function (or a group inside one): a name
    // for the owner, not a value, so it is not evaluated.
    bool ArgumentOnly = false;
};

class TEquationParser {
public:
    explicit TEquationParser(TEPVariableResolver resolver = nullptr);
    ~TEquationParser();
    TEquationParser(const TEquationParser&) = delete;
    TEquationParser& operator=(const TEquationParser&) = delete;

    void SetEquation(const std::string& text);
    void ResolveVariables();
    double Evaluate();
    void SetContext(int32_t context);
    void Reset();
    TEPItem* FindToken(const std::string& name) const;
    static std::string StripReferences(const std::string& text);

    const std::string& Equation() const { return EquationText; }
    bool Parsed() const { return ParsedFlag; }
    bool Evaluated() const { return EvaluatedFlag; }
    const std::string& ErrorText() const { return Error; }
    double LastValue() const { return Last; }
    int32_t Context() const { return ContextNumber; }
    const std::vector<std::string>& SubExpressionTexts() const { return SubTexts; }
    int TokenCount() const { return static_cast<int>(Tokens.size()); }
    TEPItem* Token(int index) const { return Tokens.at(static_cast<size_t>(index)).get(); }

    TEPVariableResolver Resolver;
    TEPExtendedFunction ExtendedFunction;

private:
    friend class TEPCalc;
    bool Parse(const std::string& text);
    bool CompileSubExpression(const std::string& text);

    std::string EquationText;
    bool ParsedFlag = false;
    bool EvaluatedFlag = false;
    std::string Error;
    std::vector<std::string> SubTexts;
    std::vector<std::unique_ptr<TEPItem>> Tokens;  // the first fourteen are built in
    std::vector<std::unique_ptr<TEPCalcSet>> CalcSets;
    int32_t ContextNumber = -1;
    double Last = 0;
};
