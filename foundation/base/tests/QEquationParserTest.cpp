/*
 * Runs equation texts through TEquationParser and checks the values, the parse and evaluation
 * states and the exact error texts. The order of calls is SetEquation, ResolveVariables, Evaluate:
 * a new equation drops the names of the one before, so they must be bound again. Failures are read
 * from Parsed, Evaluated and ErrorText, not caught as exceptions. The TEST_P cases go through
 * Solve and repeat for the decimal separators; the EquationParserSteps cases drive the parser
 * directly to look at groups, tokens and bindings.
 */
#include "foundation/base/QEquationParser.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/base/tests/support/DecimalSeparator.h"
#include "foundation/objects/QPack.h"

namespace {

const std::string kIllegal = "Equation error : Illegal equation string.";

// Parses, binds A..D to 1..4 and evaluates.
struct Outcome {
    bool Parsed = false;
    bool Evaluated = false;
    // Stays 0 when the text does not parse, because Solve then skips the evaluation.
    double Value = 0;
    std::string Error;
};

Outcome Solve(const std::string& text, TEquationParser* reuse = nullptr) {
    TEquationParser own([](const std::string& name, int32_t, TEPBinding& b) {
        static const std::map<std::string, double> vars = {{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}};
        // An unknown name leaves the binding as it came. Nothing fails at this point; Evaluate
        // later reports the unknown variable reference type. The keys are in capitals because the
        // parser turns names into capitals.
        if (auto it = vars.find(name); it != vars.end()) {
            b.Kind = epvValue;
            b.Value = it->second;
        }
    });
    TEquationParser& p = reuse ? *reuse : own;
    Outcome o;
    p.SetEquation(text);
    o.Parsed = p.Parsed();
    if (o.Parsed) {
        // Must come before Evaluate, which otherwise finds A to D unbound.
        p.ResolveVariables();
        o.Value = p.Evaluate();
    }
    o.Evaluated = p.Evaluated();
    o.Error = p.ErrorText();
    return o;
}

class EquationParser : public DecimalSeparatorTest {};
INSTANTIATE_DECIMAL_SEPARATORS(EquationParser);

// No case writes a decimal literal: those depend on the separator (below).
TEST_P(EquationParser, ValuesOfWellFormedEquations) {
    struct Case {
        const char* text;
        double value;
    };
    for (const Case& c : {
             // Powers group from the left, so 2^3^2 is 8^2 = 64 and not 2^9. A leading minus is
             // weaker than a power, so -2^2 is -4, while (-2)^2 further down is 4.
             Case{"2+3*4", 14}, {"2^3^2", 64}, {"-2^2", -4}, {"10-4-3", 3}, {"8/2/2", 2},
             {"pi*2", 6.283185307179586}, {"2 * ( 3 + 1 )", 8}, {"2*(-3)", -6}, {"COS(0)", 1},
             {"((1+2)*3)", 9}, {"-(A+B)*C", -9}, {"+D", 4}, {"A/B/B", 0.25},
             {"EXP(LN(D))", 4}, {"SIN(PI/2)", 1}, {"1E3/D", 250},
             // powers follow the usual rules
             {"(-2)^2", 4}, {"0^2", 0}, {"(-2)^3", -8}, {"D^(1/2)", 2}, {"2^(0-1)", 0.5},
             // two groups side by side and nothing else: the last one counts
             {"(A)(B)", 2}, {"((A)(B))", 2},
             // empty groups between operators or brackets are nothing
             {"(())+D", 4}, {"()-D", -4},
         }) {
        const Outcome o = Solve(c.text);
        ASSERT_TRUE(o.Parsed) << c.text << ": " << o.Error;
        EXPECT_TRUE(o.Evaluated) << c.text << ": " << o.Error;
        EXPECT_NEAR(o.Value, c.value, 1e-12) << c.text;
    }
    // The table's tolerance of 1e-12 would hide a slightly short PI; this comparison allows only a
    // few units in the last place.
    EXPECT_DOUBLE_EQ(Solve("pi*2").Value, 6.283185307179586);
}

TEST_P(EquationParser, TextsThatDoNotParse) {
    // A sign may follow a bracket but not another operator, so 2*-3 fails where 2*(-3) parses.
    // "SIN 0+" and "2 3+" fail for the operator at their end. Typed braces are refused because the
    // parser writes its own group references as {#0}.
    for (const char* text : {
             "2*-3", "(1+2", "1+2)", "1,5", "1,5+2", "", "   ", "2^", "^2", "*2", "COS", "COS+1", "SIN 0+",
             "A%B", "2#3", "{#0}", "A{B}", "\xE9", "2 3+", "1+COS",
             // a bracket group joined to a name or a number
             "(A)B", "B(A)", "2(3)", "(2)3", "(1)COS(0)", "PI(2)",
             // an empty group beside an operand, which would join its neighbours
             "2()3", "2(())3", "COS()0", "()A", "A()", "(A)()",
             // a group after a function's group, or two groups side by side in
             // an expression, where one of them would be dropped
             "COS(1)(2)", "2*(A)(B)", "((A)(B))*2",
             // digits with an exponent sign: a number the parser cannot read
             "1E-3", "1E+3", "2*1E-3", "2.5E-1", ".5E+2",
         }) {
        const Outcome o = Solve(text);
        EXPECT_FALSE(o.Parsed) << text;
        EXPECT_FALSE(o.Evaluated) << text;
        EXPECT_EQ(o.Error, kIllegal) << text;
    }
}

TEST_P(EquationParser, EvaluationErrorsAreReported) {
    struct Case {
        const char* text;
        const char* error;
    };
    // These texts all parse; the fault shows only when they are evaluated. Blanks are dropped, so
    // "COS 0" becomes the plain name COS0. LN(0) counts as a division by zero, but a logarithm or
    // a broken power of a negative number is an invalid operation.
    for (const Case& c : {
             Case{"COS 0", "Equation error : Unknown variable reference type (COS0)."},
             // a name that merely ends in E stays a name
             {"X1E-3", "Equation error : Unknown variable reference type (X1E)."},
             {"X+1", "Equation error : Unknown variable reference type (X)."},
             {"1/0", "Equation error : Floating point division by zero"},
             {"0/0", "Equation error : Invalid floating point operation"},
             {"LN(0)", "Equation error : Floating point division by zero"},
             {"LN(0-1)", "Equation error : Invalid floating point operation"},
             {"(0-8)^(1/3)", "Equation error : Invalid floating point operation"},
             {"0^(0-1)", "Equation error : Floating point division by zero"},
             {"EXP(1000)", "Equation error : Floating point overflow"},
             {"10^300*10^300", "Equation error : Floating point overflow"},
             {"SUM(A)", "Equation error : Unable to resolve extended function."},
             {"AVG(UNBOUND)", "Equation error : Unable to resolve extended function."},
         }) {
        const Outcome o = Solve(c.text);
        ASSERT_TRUE(o.Parsed) << c.text;
        EXPECT_FALSE(o.Evaluated) << c.text;
        EXPECT_EQ(o.Error, c.error) << c.text;
    }
}

TEST_P(EquationParser, LiteralsUseTheUserSeparator) {
    const Outcome dot = Solve("1.5*2");
    ASSERT_TRUE(dot.Parsed);
    // With a decimal comma, 1.5 is no number but still passes the parse as a name, so the failure
    // comes from the evaluation.
    if (CommaLocale()) {
        EXPECT_FALSE(dot.Evaluated);
        EXPECT_EQ(dot.Error, "Equation error : Unknown variable reference type (1.5).");
    } else {
        EXPECT_TRUE(dot.Evaluated);
        EXPECT_DOUBLE_EQ(dot.Value, 3);
    }
    // A comma never parses, whatever the locale.
    EXPECT_FALSE(Solve("1,5*2").Parsed);
}

TEST(EquationParserSteps, BracketsBecomeNumberedReferencesInnermostFirst) {
    TEquationParser p;
    p.SetEquation("((1+2)*3)");
    ASSERT_TRUE(p.Parsed());
    // The innermost bracket is taken out first and replaced by its index in the list: 1+2 becomes
    // {#0}, which leaves {#0}*3 as the next entry. A reference therefore points to an earlier
    // entry, whose value is known by the time it is needed.
    EXPECT_EQ(p.SubExpressionTexts(), (std::vector<std::string>{"1+2", "{#0}*3"}));
    p.SetEquation("(a+(b))*2");
    ASSERT_TRUE(p.Parsed());
    // (B) holds only a name, so it is a group of its own; ({#0}) is not.
    EXPECT_EQ(p.SubExpressionTexts(), (std::vector<std::string>{"B", "A+{#0}", "{#1}*2"}));
    EXPECT_EQ(TEquationParser::StripReferences("{#1}*{#22}+X"), "*+X");

    // An empty pair of brackets is a valid equation worth 0, unlike an empty text, which does not
    // parse.
    p.SetEquation("()");
    ASSERT_TRUE(p.Parsed());
    EXPECT_TRUE(p.SubExpressionTexts().empty());
    EXPECT_EQ(p.Evaluate(), 0);
    EXPECT_TRUE(p.Evaluated());
}

TEST(EquationParserSteps, AFailedEvaluationAnswersTheLastFinishedGroup) {
    TEquationParser p;
    p.SetEquation("(2+3)*(1/0)");
    ASSERT_TRUE(p.Parsed());
    // 2+3 finishes with 5, then 1/0 fails and the product is never formed. The 5 is returned all
    // the same, so a caller must ask Evaluated() before using the result.
    EXPECT_EQ(p.Evaluate(), 5);
    EXPECT_FALSE(p.Evaluated());
    EXPECT_EQ(p.LastValue(), 0);
}

TEST(EquationParserSteps, EvaluateWithoutAParsedEquation) {
    TEquationParser p;
    EXPECT_EQ(p.Evaluate(), 0);
    EXPECT_EQ(p.ErrorText(), "Equation error : Illegal expression.");
    // A text that failed to parse acts like no equation at all: Evaluate answers 0 and reports an
    // illegal expression.
    p.SetEquation("1+");
    EXPECT_EQ(p.Evaluate(), 0);
    EXPECT_EQ(p.ErrorText(), "Equation error : Illegal expression.");
}

TEST(EquationParserSteps, ANewEquationKeepsOnlyTheBuiltInTokens) {
    TEquationParser p;
    // The built-in tokens hold indexes 0 to 13; names from an equation are counted after them.
    ASSERT_EQ(p.TokenCount(), 14);
    EXPECT_EQ(p.Token(0)->Name, "PI");
    EXPECT_EQ(p.Token(13)->Name, "ENTCNT");
    p.SetEquation("X*Y+X");
    EXPECT_EQ(p.TokenCount(), 16);  // X and Y once each
    p.SetEquation("Z");
    EXPECT_EQ(p.TokenCount(), 15);
    EXPECT_EQ(p.FindToken("X"), nullptr);
    EXPECT_NE(p.FindToken("Z"), nullptr);
    // The search is case-sensitive and names are stored in capitals, so a caller must pass
    // capitals.
    EXPECT_EQ(p.FindToken("z"), nullptr);
}

TEST(EquationParserSteps, ExtendedFunctionsAskTheOwner) {
    TEquationParser p;
    std::vector<std::pair<int, std::string>> calls;
    p.ExtendedFunction = [&](uint8_t code, const std::string& arg, bool& failed) {
        calls.emplace_back(code, arg);
        // The flag decides the failure; the 10 returned beside it is then not used as a value.
        failed = arg == "FAIL";
        return 10.0;
    };
    p.SetEquation("sum(a + b)+avg(a)+sumsqr(a)+entcnt(a)");
    p.ResolveVariables();
    EXPECT_EQ(p.Evaluate(), 40);
    EXPECT_TRUE(p.Evaluated());
    // The functions are told apart by codes 17 to 20 and asked from left to right. The argument
    // arrives in capitals and without blanks, so "a + b" is seen as "A+B".
    EXPECT_EQ(calls, (std::vector<std::pair<int, std::string>>{{17, "A+B"}, {18, "A"}, {19, "A"}, {20, "A"}}));

    // The argument is a name for the owner: never evaluated, so unbound
    // names and groups inside it do not fail the equation.
    p.SetEquation("SUM((X)*Y)");
    EXPECT_EQ(p.Evaluate(), 10);
    EXPECT_TRUE(p.Evaluated());
    // The inner group was already replaced when the argument was taken, so the owner receives {#0}
    // in place of (X).
    EXPECT_EQ(calls.back(), (std::pair<int, std::string>{17, "{#0}*Y"}));

    p.SetEquation("SUM(FAIL)*2");
    p.Evaluate();
    EXPECT_FALSE(p.Evaluated());
    EXPECT_EQ(p.ErrorText(), "Equation error : Unknown variable value (SUM(FAIL)).");
}

TEST(EquationParserSteps, VariablesBoundToNumbersInMemory) {
    // Every numeric type, as the owner's memory holds it.
    int8_t i8 = -5;
    int16_t i16 = -300;
    int32_t i32 = -70000;
    uint8_t u8 = 200;
    uint16_t u16 = 60000;
    // Above the signed 32-bit range: read as signed, this would come out as -294967296.
    uint32_t u32 = 4000000000u;
    float f = 1.5f;
    double d = 2.25;
    // The extended type takes ten bytes in memory. The size of long double differs between
    // platforms, so ExtendedToBytes writes the bytes instead of a plain copy.
    uint8_t ext[10];
    ExtendedToBytes(-3.75L, ext);
    int64_t i64 = -5000000000LL;
    // Type 12 is a whole number of ten-thousandths, so 123456 reads as 12.3456.
    int64_t cur = 123456;  // 12.3456
    struct Var {
        uint8_t type;
        const void* p;
        double want;
    };
    const std::map<std::string, Var> vars = {
        {"V1", {1, &i8, -5}},       {"V2", {2, &i16, -300}},  {"V3", {3, &i32, -70000}},
        {"V4", {4, &u8, 200}},      {"V5", {5, &u16, 60000}}, {"V6", {6, &i32, -70000}},
        {"V7", {7, &u32, 4e9}},     {"V8", {8, &f, 1.5}},     {"V9", {9, &d, 2.25}},
        {"V10", {10, ext, -3.75}},  {"V11", {11, &i64, -5e9}}, {"V12", {12, &cur, 12.3456}},
        {"V13", {13, &d, 2.25}},
    };
    TEquationParser p([&](const std::string& name, int32_t, TEPBinding& b) {
        const Var& v = vars.at(name);
        b.Kind = epvPointer;
        b.NumericType = v.type;
        // The binding keeps the address, not the number, so the variable must live as long as the
        // parser evaluates with it.
        b.Pointer = v.p;
    });
    for (const auto& [name, v] : vars) {
        p.SetEquation(name);
        p.ResolveVariables();
        EXPECT_NEAR(p.Evaluate(), v.want, 1e-9) << name;
        EXPECT_TRUE(p.Evaluated()) << name;
    }
    // The bound number is read at every evaluation.
    p.SetEquation("V9*2");
    p.ResolveVariables();
    EXPECT_EQ(p.Evaluate(), 4.5);
    d = 10;
    // No new ResolveVariables call is made after d changes; 10 * 2 = 20 shows that the memory is
    // read again.
    EXPECT_EQ(p.Evaluate(), 20);
}

TEST(EquationParserSteps, BindingFaults) {
    struct Case {
        TEPBinding binding;
        const char* error;
    };
    static double value = 1;
    std::vector<Case> cases;
    // Type 9 is valid here, so the null pointer is the only fault. The next two cases do the
    // reverse: a good pointer with types 14 and 0, just outside the known 1 to 13.
    cases.push_back({TEPBinding{epvPointer, 0, 9, nullptr, {}}, "Equation error : Nil variable pointer (X)."});
    cases.push_back({TEPBinding{epvPointer, 0, 14, &value, {}}, "Equation error : Unknown variable pointer type (X)."});
    cases.push_back({TEPBinding{epvPointer, 0, 0, &value, {}}, "Equation error : Unknown variable pointer type (X)."});
    cases.push_back({TEPBinding{epvFunction, 0, 0, nullptr, {}},
                     "Equation error : Variable resolving function not assigned (X)."});
    cases.push_back({TEPBinding{epvFunction, 0, 0, nullptr,
                                [](const std::string&, int32_t, bool& failed) {
                                    failed = true;
                                    return 0.0;
                                }},
                     "Equation error : Unknown variable value (X)."});
    // Kind 9 is unknown, and the 5 beside it must not be taken as a value.
    cases.push_back({TEPBinding{9, 5, 0, nullptr, {}}, "Equation error : Unknown variable reference type (X)."});
    for (const Case& c : cases) {
        TEquationParser p([&](const std::string&, int32_t, TEPBinding& b) { b = c.binding; });
        p.SetEquation("X+1");
        p.ResolveVariables();
        p.Evaluate();
        EXPECT_FALSE(p.Evaluated());
        EXPECT_EQ(p.ErrorText(), c.error);
    }
}

TEST(EquationParserSteps, ValueFunctionsSeeNameAndContext) {
    std::vector<std::pair<std::string, int32_t>> seen;
    int32_t resolverContext = 0;
    TEquationParser p([&](const std::string&, int32_t context, TEPBinding& b) {
        resolverContext = context;
        b.Kind = epvFunction;
        b.Function = [&](const std::string& name, int32_t ctx, bool&) {
            seen.emplace_back(name, ctx);
            return 7.0;
        };
    });
    EXPECT_EQ(p.Context(), -1);
    // The context starts at -1 and is set before the names are resolved, because the resolver
    // receives it as well as the value function.
    p.SetContext(42);
    p.SetEquation("Q*2");
    p.ResolveVariables();
    EXPECT_EQ(resolverContext, 42);
    EXPECT_EQ(p.Evaluate(), 14);
    EXPECT_EQ(p.Evaluate(), 14);
    // Two evaluations make two calls: the function's answer is not kept from one Evaluate to the
    // next.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int32_t>>{{"Q", 42}, {"Q", 42}}));
}

TEST(EquationParserSteps, DeepNestingAndLongChains) {
    // Sizes far beyond what a user types: 500 nested brackets around 1 must still give 1, and 1
    // followed by 2000 times "+1" must give 2001.
    std::string deep = std::string(500, '(') + "1" + std::string(500, ')');
    EXPECT_EQ(Solve(deep).Value, 1);
    std::string chain = "1";
    for (int i = 0; i < 2000; ++i) chain += "+1";
    EXPECT_EQ(Solve(chain).Value, 2001);
}

} // namespace
