/*
 * Checks how variables in an equation are bound to the values of items in a tree. The fixture
 * builds the tree, and its Eval helper points the shared parser at a context item, parses the
 * text, resolves the variables and evaluates. Two tables run on it: one of names with their
 * values, one of names that must stay unbound with their exact error. The last two tests need no
 * tree; they cover the splitting of variable names and the access to the singleton.
 */
#include "foundation/objects/QCEquationParser.h"

#include <gtest/gtest.h>

#include "foundation/objects/tests/support/FixtureItems.h"

namespace {

// root (302)
//   F (300, AREA 100)
//     leaf V=2, leaf V=-1 (the default: no value), leaf V=4
//     G (300, AREA 5)
//       leaf V=6
//   E (300, AREA 7)
//     leaf V=-1
class ItemEquations : public ::testing::Test {
protected:
    // The order of adding matters, because ordinals count in pre-order: F's own leaves come before
    // G, so the 6 inside G is F's third value after 2 and 4.
    void SetUp() override {
        root = NewItem<TFxRoot>(nullptr, 1, "root");
        F = AddFolder(root.get(), 100);
        for (double v : {2.0, -1.0, 4.0}) AddLeaf(F, v);
        G = AddFolder(F, 5);
        deepLeaf = AddLeaf(G, 6);
        E = AddFolder(root.get(), 7);
        emptyLeaf = AddLeaf(E, -1);
    }
    TFxFolder* AddFolder(TQC* parent, double area) {
        auto* f = static_cast<TFxFolder*>(parent->AddChildOfClass(&TFxFolder::StaticClass()));
        f->Area = area;
        return f;
    }
    TFxLeaf* AddLeaf(TQC* parent, double v) {
        auto* l = static_cast<TFxLeaf*>(parent->AddChildOfClass(&TFxLeaf::StaticClass()));
        l->V = v;
        return l;
    }
    struct Result {
        bool ok;
        double value;
        std::string error;
    };
    // The order of the steps is fixed: the context item must be set before the variables are
    // resolved, and Evaluate must run before the success flag and the error text are read. Parsing
    // has to succeed even for unknown names, which fail only in evaluation.
    Result Eval(TQCItem* context, const std::string& text) {
        TQCEquationParser& q = *TQCEquationParser::Instance();
        q.ContextItem = context;
        q.Parser().SetEquation(text);
        EXPECT_TRUE(q.Parser().Parsed()) << text;
        q.Parser().ResolveVariables();
        const double v = q.Parser().Evaluate();
        return {q.Parser().Evaluated(), v, q.Parser().ErrorText()};
    }
    // The parser still holds a plain pointer to the last context item. TearDown runs before the
    // fixture's members are destroyed, so the parser goes before the tree does.
    void TearDown() override { TQCEquationParser::ReleaseInstance(); }

    // The fixture owns only the root; the pointers below lead into its tree and end with it.
    std::unique_ptr<TFxRoot> root;
    TFxFolder *F = nullptr, *G = nullptr, *E = nullptr;
    TFxLeaf *deepLeaf = nullptr, *emptyLeaf = nullptr;
};

TEST_F(ItemEquations, ValuesFromTheContextItemItsAncestorsAndItsChildren) {
    struct Case {
        TQCItem* context;
        const char* text;
        double value;
    };
    // Ordinal 0 stands for all matching items. Below F the values 2, 4 and 6 count, giving the sum
    // 12, the average 4, the squares 4 + 16 + 36 = 56 and the count 3. In the third row V is 6 and
    // F's area 100, hence 106. The last row is (100 + 5 + 7) / 3.
    const Case cases[] = {
        {F, "@AREA*2", 200},                      // the context item's own property
        {deepLeaf, "300:@AREA", 5},               // nearest ancestor of class 300
        {deepLeaf, "@V+302:300[1]@AREA", 106},    // first folder below the root
        {F, "301[1]@V", 2},                       // children in pre-order, defaults skipped
        {F, "301[2]@V", 4},
        {F, "301[3]@V", 6},                       // inside the subfolder too
        {F, "SUM(301[0]@V)", 12},
        {F, "AVG(301[0]@V)", 4},
        {F, "SUMSQR(301[0]@V)", 56},
        {F, "ENTCNT(301[0]@V)", 3},
        {root.get(), "SUM(300[0]@AREA)/ENTCNT(300[0]@AREA)", 112.0 / 3},
    };
    for (const Case& c : cases) {
        const Result r = Eval(c.context, c.text);
        EXPECT_TRUE(r.ok) << c.text << ": " << r.error;
        EXPECT_NEAR(r.value, c.value, 1e-12) << c.text;
    }
}

TEST_F(ItemEquations, UnknownValuesStayUnbound) {
    struct Case {
        TQCItem* context;
        const char* text;
        const char* error;
    };
    // A single reference that finds nothing fails with "reference type", an aggregate with
    // "variable value". Counting nothing is an error as well and does not give 0.
    const Case cases[] = {
        // the property holds its class's default number
        {emptyLeaf, "@V", "Equation error : Unknown variable reference type (@V)."},
        // an ordinal beyond the contributing items
        {F, "301[4]@V", "Equation error : Unknown variable reference type (301[4]@V)."},
        // no ancestor of that class
        {deepLeaf, "999:@AREA", "Equation error : Unknown variable reference type (999:@AREA)."},
        // a child class below a leaf: no reference item
        {deepLeaf, "301[1]@V", "Equation error : Unknown variable reference type (301[1]@V)."},
        // no such property, a text property, a tag with nothing after the mark
        {F, "@NOPE", "Equation error : Unknown variable reference type (@NOPE)."},
        {F, "@D", "Equation error : Unknown variable reference type (@D)."},
        {F, "X", "Equation error : Unknown variable reference type (X)."},
        // nothing below contributes
        {E, "SUM(301[0]@V)", "Equation error : Unknown variable value (SUM(301[0]@V))."},
        {F, "ENTCNT(AREA)", "Equation error : Unknown variable value (ENTCNT(AREA))."},
    };
    for (const Case& c : cases) {
        const Result r = Eval(c.context, c.text);
        EXPECT_FALSE(r.ok) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
    }
    // Without a context item nothing is bound.
    EXPECT_FALSE(Eval(nullptr, "@AREA").ok);
}

TEST(ItemVariableNames, Parts) {
    struct Case {
        const char* name;
        bool ok;
        int32_t ancestor, cls, ordinal;
        const char* tag;
    };
    // A part left out is reported as -1. One character after the ancestor or the bracket serves as
    // the mark and is dropped, whether @, # or X. A bare "@V" is refused here, although the
    // evaluation above accepts it as the context item's own property.
    for (const Case& c : {
             Case{"100:@A", true, 100, -1, -1, "A"}, {"5[2]XTAG", true, -1, 5, 2, "TAG"},
             {"1:2[3]#Q", true, 1, 2, 3, "Q"}, {"@V", false, -1, -1, -1, ""}, {"A:@V", false, -1, -1, -1, ""},
             {"5[@V", false, -1, -1, -1, ""}, {"5[]@V", false, -1, -1, -1, ""}, {"[1]@V", false, -1, -1, -1, ""},
             {"100:", false, -1, -1, -1, ""}, {"100:@", false, -1, -1, -1, ""},
         }) {
        // Starting from 0 makes sure that a -1 was really written by the call.
        int32_t a = 0, k = 0, o = 0;
        std::string tag;
        ASSERT_EQ(ParseItemVariable(c.name, a, k, o, tag), c.ok) << c.name;
        // For a refused name the outputs are not checked, so the values in those rows carry no
        // meaning.
        if (!c.ok) continue;
        EXPECT_EQ(a, c.ancestor) << c.name;
        EXPECT_EQ(k, c.cls) << c.name;
        EXPECT_EQ(o, c.ordinal) << c.name;
        EXPECT_EQ(tag, c.tag) << c.name;
    }
}

TEST(ItemEquationSingleton, AccessRequests) {
    // Request 0 only looks, 1 creates the parser and an unknown number throws. The null expected
    // here relies on earlier tests having released theirs.
    EXPECT_EQ(TQCEquationParser::AccessInstance(0), nullptr);
    TQCEquationParser* p = TQCEquationParser::AccessInstance(1);
    EXPECT_EQ(TQCEquationParser::Instance(), p);
    EXPECT_THROW(TQCEquationParser::AccessInstance(7), EQSError);
    TQCEquationParser::ReleaseInstance();
    EXPECT_EQ(TQCEquationParser::AccessInstance(0), nullptr);
}

} // namespace
