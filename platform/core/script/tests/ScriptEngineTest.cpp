/*
 * Runs small scripts through the engine and compares what comes out with an expected text, which
 * is either the final value of the global R or the first message with its line and column.
 * RunProgram takes a source through Compile, Run and GlobalText in that order and folds a failure
 * of the first two into the same string, so one table can mix results and errors. Body wraps
 * statements in a program of fixed layout, on which the expected positions depend. The later tests
 * drive the engine directly, to bind host objects through a library and to look at the compile
 * messages.
 */
#include "platform/core/script/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace platform::script;

namespace {

// Compiles and runs Source; answers the global R as text, or the first
// message (compile or run time).
std::string RunProgram(const std::string& source, const TLimits* limits = nullptr) {
    // A new engine for each program, so no globals or limits carry over from one row to the next.
    TScriptEngine engine;
    // Set before Compile, because MaxNesting already counts there: with a limit of 20, thirty open
    // parentheses end in an [Error], not in a [Runtime Error].
    if (limits) engine.Limits = *limits;
    std::vector<std::string> messages;
    // The first message alone is compared. A "?" stands for a refusal that left no message, so it
    // cannot pass for an empty result.
    if (!engine.Compile(source, messages)) return messages.empty() ? "?" : messages[0];
    if (!engine.Run()) return engine.ErrorText();
    // R is found whatever its case in the script: the row that declares it as r still reads 2.
    return engine.GlobalText("R");
}

std::string Body(const std::string& decls, const std::string& body) {
    return "program T;\n" + decls + "\nbegin\n" + body + "\nend.\n";
}

} // namespace

TEST(ScriptEngine, SmallProgramsGiveTheirResultOrMessage) {
    struct Row {
        const char* name;
        std::string source;
        // R as text, or the whole message with its position; the comparison is exact, so a changed
        // wording or column fails the row.
        std::string expected;
    };
    const std::string vi = "var R: Integer;", vs = "var R: String;", vd = "var R: Double;", vb = "var R: Boolean;";
    // Several rows pack more than one rule into a number. Precedence: 10 div 3 is 3, 3 mod 2 is 1,
    // and 2 + 12 - 1 gives 13. Bit operators: 16 or 1 is 17, 3 and 6 is 2, and 17 xor 2 gives 19.
    // Rounding: 2 * 1000 + 4 * 100 - 2 * 10 - 2 gives 2378, so a half rounded away from zero would
    // show in the thousands or the tens. The finally row gives 1ff because the pass left by break
    // adds its f but no digit.
    const Row rows[] = {
        {"precedence", Body(vi, "R := 2 + 3 * 4 - 10 div 3 mod 2;"), "13"},
        {"parentheses", Body(vi, "R := (2 + 3) * 4;"), "20"},
        {"unary minus binds tighter", Body(vi, "R := -2 * -3;"), "6"},
        {"div truncates toward zero", Body(vi, "R := -7 div 2;"), "-3"},
        {"mod keeps the dividend's sign", Body(vi, "R := -7 mod 3;"), "-1"},
        {"slash gives a real", Body(vd, "R := 7 / 2;"), "3.5"},
        {"integers wrap at 32 bits", Body(vi, "R := 2147483647 + 1;"), "-2147483648"},
        {"hex literal", Body(vi, "R := $FF + $10;"), "271"},
        {"shl shr and or xor", Body(vi, "R := (1 shl 4) or (256 shr 8) xor 3 and 6;"), "19"},
        {"not on integers", Body(vi, "R := not 0;"), "-1"},
        {"relational is lowest", Body(vb, "R := 1 + 1 = 2;"), "True"},
        {"boolean and short-circuits", Body("var R: Boolean; S: String;", "S := ''; R := (Length(S) > 0) and (S[1] = 'x');"), "False"},
        {"strings with quotes and codes", Body(vs, "R := 'It''s' + #32 + 'ok'#33;"), "It's ok!"},
        {"string functions", Body(vs, "R := Copy('abcdef', 2, 3) + IntToStr(Pos('cd', 'abcdef')) + Trim('  x ') + IntToStr(Length('abc'));"), "bcd3x3"},
        {"copy past the end", Body(vs, "R := Copy('abc', 3, 10) + '|' + Copy('abc', 4, 1) + '|';"), "c||"},
        {"string index and write", Body(vs, "R := 'abc'; R[2] := 'X'; R := R + R[1];"), "aXca"},
        {"char ordinals", Body(vi, "R := Ord('A') + Ord(Chr(2));"), "67"},
        {"Format", Body(vs, "R := Format('%d|%5.2f|%s|%x|%%', [42, 3.14159, 'hi', 255]);"), "42| 3.14|hi|FF|%"},
        {"FloatToStr", Body(vs, "R := FloatToStr(2.5) + ' ' + FloatToStr(0.1) + ' ' + FloatToStr(1e20);"), "2.5 0.1 1E20"},
        {"Round ties to even, Trunc", Body(vi, "R := Round(2.5) * 1000 + Round(3.5) * 100 + Round(-2.5) * 10 + Trunc(-2.7);"), "2378"},
        {"Sqrt", Body(vd, "R := Sqrt(16) + Sqrt(2.25);"), "5.5"},
        {"StrToInt", Body(vi, "R := StrToInt('-123') + StrToInt('$10');"), "-107"},
        {"case with lists, ranges and else",
         Body("var R: String; I: Integer;",
              "R := ''; for I := 0 to 6 do case I of 0: R := R + 'z'; 1, 2: R := R + 'a'; 3..4: R := R + 'b'; else R := R + 'e'; end;"),
         "zaabbee"},
        {"case on chars", Body("var R: Integer; C: Char;", "C := 'q'; case C of 'a'..'m': R := 1; 'n'..'z': R := 2; end;"), "2"},
        {"for downto", Body("var R: String; I: Integer;", "R := ''; for I := 3 downto 1 do R := R + IntToStr(I);"), "321"},
        {"for with an empty range", Body("var R: Integer; I: Integer;", "R := 5; for I := 2 to 1 do R := 0;"), "5"},
        {"while with break and continue",
         Body("var R: Integer; I: Integer;",
              "I := 0; R := 0; while True do begin Inc(I); if I > 10 then break; if I mod 2 = 0 then continue; R := R + I; end;"),
         "25"},
        {"repeat until with continue",
         Body("var R: Integer; I: Integer;", "I := 0; R := 0; repeat Inc(I); if I = 2 then continue; R := R + I; until I >= 4;"), "8"},
        {"break leaves only the inner loop",
         Body("var R: Integer; I, J: Integer;", "R := 0; for I := 1 to 3 do for J := 1 to 10 do begin if J > I then break; Inc(R); end;"), "6"},
        {"var parameters and Result",
         Body("var R: Integer;\nprocedure Twice(var X: Integer); begin X := X * 2; end;\n"
              "function Add(A, B: Integer): Integer; begin Result := A + B; end;",
              "R := 5; Twice(R); R := Add(R, 1);"),
         "11"},
        {"function name as its result", Body("var R: Integer;\nfunction Seven: Integer; begin Seven := 7; end;", "R := Seven + Seven;"), "14"},
        {"recursion", Body("var R: Integer;\nfunction Fact(N: Integer): Integer; begin if N <= 1 then Result := 1 else Result := N * Fact(N - 1); end;", "R := Fact(10);"), "3628800"},
        {"exit leaves the routine",
         Body("var R: Integer;\nprocedure P; begin R := 1; exit; R := 2; end;", "P;"), "1"},
        {"locals are fresh on every call",
         Body("var R: Integer;\nfunction F: Integer; var L: Integer; begin L := L + 1; Result := L; end;", "R := F + F;"), "2"},
        {"const section", Body("const Base = 10; Twice = Base * 2; Name = 'n';\nvar R: String;", "R := Name + IntToStr(Twice);"), "n20"},
        {"enumeration ordinals", Body("type TFruit = (fApple, fPear, fPlum);\nvar R: Integer; F: TFruit;", "F := fPlum; R := Ord(F) * 10 + Ord(fPear);"), "21"},
        {"enumeration comparison and cast",
         Body("type TFruit = (fApple, fPear, fPlum);\nvar R: Boolean;", "R := (fApple < fPlum) and (TFruit(1) = fPear);"), "True"},
        {"try except catches a run-time error",
         Body("var R: String; I: Integer;", "R := 'a'; I := 0; try I := 5 div I; R := 'b'; except R := R + 'c'; end; R := R + 'd';"), "acd"},
        {"try finally runs on the way out",
         Body("var R: String; I: Integer;", "R := ''; for I := 1 to 3 do try if I = 2 then break; R := R + IntToStr(I); finally R := R + 'f'; end;"), "1ff"},
        {"except restores the caller's frame",
         Body("var R: Integer;\nfunction Bad(N: Integer): Integer; var L: Integer; begin L := N; Result := L div 0; end;\n"
              "procedure Outer; var K: Integer; begin K := 7; try R := Bad(3); except R := K; end; end;",
              "Outer;"),
         "7"},
        {"comments of all three kinds", Body("var R: Integer; { brace } (* paren *)", "R := 1; // line\n{ R := 2; } (* R := 3; *)"), "1"},
        {"names ignore case", Body("VAR r: INTEGER;", "R := 1; r := R + 1;"), "2"},
        {"nil and Assigned", Body("var R: Boolean; O: TObject;", "O := nil; R := not Assigned(O) and (O = nil);"), "True"},
        {"real and integer mix", Body(vd, "R := 1 + 0.5 * 3;"), "2.5"},
        // compile errors, with their position
        {"syntax error position", Body(vi, "R := 1 +;"), "[Error] (4:9): Expression expected but ';' found"},
        {"unknown identifier", Body(vi, "R := Y;"), "[Error] (4:6): Unknown identifier 'Y'"},
        {"missing semicolon", Body(vi, "R := 1\nR := 2;"), "[Error] (5:1): ';' expected but 'R' found"},
        {"missing final dot", "begin end", "[Error] (1:10): '.' expected but end of script found"},
        {"an empty script runs", " { nothing } ", ""},
        {"break outside a loop", Body(vi, "break;"), "[Error] (4:1): Break outside a loop"},
        {"unterminated string", Body(vs, "R := 'abc;"), "[Error] (4:6): Unterminated string"},
        {"var argument must be a variable", Body("var R: Integer;\nprocedure P(var X: Integer); begin end;", "P(1);"), "[Error] (5:3): Variable expected"},
        {"too many arguments", Body(vi, "R := Length('a', 'b');"), "[Error] (4:6): Too many actual parameters"},
        {"duplicate identifier", Body("var R: Integer; R: String;", ""), "[Error] (2:17): Duplicate identifier 'R'"},
        // run-time errors, with their position
        {"division by zero", Body("var R, Z: Integer;", "Z := 0;\n  R := 1 div Z;"), "[Runtime Error] (5:10): Division by zero"},
        {"type mismatch", Body("var R: Integer; S: String;", "S := 'x'; R := S;"), "[Runtime Error] (4:16): Type mismatch: String"},
        {"string index out of range", Body(vs, "R := 'ab'; R := R[3];"), "[Runtime Error] (4:17): Out of string range"},
        {"bad integer text", Body(vi, "R := StrToInt('12x');"), "[Runtime Error] (4:6): '12x' is not a valid integer value"},
        {"nil object", Body("var R: Integer; O: TObject;", "O.Free;"), "[Runtime Error] (4:3): Nil object reference"},
    };
    for (const auto& row : rows) {
        // EXPECT rather than ASSERT, so one wrong row does not hide the rest; the source is
        // printed to let a reported line and column be looked up.
        EXPECT_EQ(RunProgram(row.source), row.expected) << row.name << "\n" << row.source;
    }
}

// Each script here would run on, or nest further, than its limits allow, except the recursion that
// stops exactly at the call depth. A limit must end the script with its own message and position.
TEST(ScriptEngine, LimitsEndRunawayScripts) {
    TLimits small;
    // Low enough to end an endless loop at once, yet high enough for the other rows to reach their
    // own limit first: fifty nested calls and ten doublings of a string must fit into it.
    small.MaxSteps = 10000;
    // The boundary is tested from both sides: P(0) to P(49) are 50 nested calls and leave R at 49,
    // and the call after them is refused.
    small.MaxCallDepth = 50;
    small.MaxNesting = 20;
    // A string doubled from one character passes through 512, which fits, to 1024, which does not,
    // so the error comes at the tenth doubling.
    small.MaxStringLength = 1000;
    TLimits timed;
    timed.MaxTimeMs = 50;
    // The largest count there is, so that the clock and not the step count ends the endless loop.
    timed.MaxSteps = ~0ull;
    struct Row {
        const char* name;
        std::string source;
        // Points at small or timed above, which live until the loop over the rows is done.
        const TLimits* limits;
        std::string expected;
    };
    std::string deep = "var R: Integer;\nbegin R := ";
    for (int i = 0; i < 30; ++i) deep += "(";
    deep += "1";
    for (int i = 0; i < 30; ++i) deep += ")";
    deep += "; end.";
    // Each "begin " takes six columns, so column 127 is where the 22nd begins: the outer block and
    // 20 inner ones pass, and the 21st inner one is refused.
    std::string blocks = "begin ";
    for (int i = 0; i < 30; ++i) blocks += "begin ";
    for (int i = 0; i < 30; ++i) blocks += "end; ";
    blocks += "end.";
    const Row rows[] = {
        {"endless loop hits the step limit", Body("var R: Integer;", "while True do Inc(R);"), &small,
         "[Runtime Error] (4:1): Step limit exceeded"},
        {"endless loop hits the time limit", Body("var R: Integer;", "while True do Inc(R);"), &timed,
         "[Runtime Error] (4:15): Time limit exceeded"},
        {"the step limit is not caught by except",
         Body("var R: Integer;", "try while True do R := R + 1; except R := -1; end;"), &small,
         "[Runtime Error] (4:19): Step limit exceeded"},
        {"recursion up to the call-depth limit",
         Body("var R: Integer;\nprocedure P(N: Integer); begin R := N; if N < 49 then P(N + 1); end;", "P(0);"), &small, "49"},
        {"recursion past the call-depth limit",
         Body("var R: Integer;\nprocedure P(N: Integer); begin R := N; P(N + 1); end;", "P(0);"), &small,
         "[Runtime Error] (3:40): Call depth limit exceeded"},
        {"deep parentheses", deep, &small, "[Error] (2:21): Nesting too deep"},
        {"deep blocks", blocks, &small, "[Error] (1:127): Nesting too deep"},
        {"string growth", Body("var R: String;", "R := 'x'; while True do R := R + R;"), &small,
         "[Runtime Error] (4:32): String too long"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RunProgram(row.source, row.limits), row.expected) << row.name;
    }
}

namespace {

// The host's side of the script class TCounter. The bound functions cast self to this type without
// a check, so an object handed to a script as a TCounter must be one of these.
struct THostCounter : THostObject {
    int Value = 0;
    std::string Name;
};

} // namespace

// Declarations and implementations are given apart and meet by class and member name, whatever the
// case: Add is bound as "add" and VALUE as "Value". The declarations are enough to compile a
// script; the bound functions and the object behind Counter come into play when it runs.
TEST(ScriptEngine, HostClassesAreBoundByNameWithTheirDeclarations) {
    // Filled once and shared by the engines of all rows, which get its address, so it must outlive
    // them.
    TLibrary lib;
    lib.AddType("TMood", "(mdCalm, mdBusy, mdLost)");
    lib.AddType("TColor", "integer");
    lib.AddClass("TCounter", "TObject");
    // A declaration is taken with or without its closing semicolon, as this line and the next
    // show.
    lib.AddMethod("TCounter", "procedure Add(Amount: Integer)");
    // The declared Double decides what the function receives: the script passes the integer 3, and
    // the function finds it in D. With Value at 5 the answer is 5 * 3.0 / 2, or 7.5.
    lib.AddMethod("TCounter", "function Half(Scale: Double): Double;");
    lib.AddMethod("TCounter", "function Twin: TCounter;");
    // Left without a BindMethod on purpose: a script that calls it compiles, and the call itself
    // fails at run time.
    lib.AddMethod("TCounter", "procedure Unbound");
    // The last argument makes the property read only, so an assignment to it is already a compile
    // error. That message spells the name as declared here, VALUE, not as the script wrote it.
    lib.AddProperty("TCounter", "VALUE", "Integer", true);
    lib.AddProperty("TCounter", "NAME", "String", false);
    lib.AddProperty("TCounter", "MOOD", "TMood", false);
    lib.AddGlobal("COUNTER", "TCounter");
    THostCounter counter, twin;
    int mood = 0;
    lib.BindMethod("TCounter", "add", [](THostObject* self, std::vector<TValue>& args) {
        // args[0] is read without looking at the size: a call with too few arguments does not
        // compile, as the row "argument count" checks.
        static_cast<THostCounter*>(self)->Value += int(args[0].I);
        return TValue();
    });
    lib.BindMethod("TCounter", "HALF", [](THostObject* self, std::vector<TValue>& args) {
        return TValue::Float(static_cast<THostCounter*>(self)->Value * args[0].D / 2);
    });
    // Hands out the address of a local of this test, so the script never owns the object. The
    // declared result type TCounter is what lets the script go on with C.Add and C.Value.
    lib.BindMethod("TCounter", "Twin", [&](THostObject*, std::vector<TValue>&) { return TValue::ObjectOf(&twin); });
    lib.BindProperty("TCounter", "Value", [](THostObject* self) { return TValue::Int(static_cast<THostCounter*>(self)->Value); });
    lib.BindProperty(
        "TCounter", "Name", [](THostObject* self) { return TValue::Str(static_cast<THostCounter*>(self)->Name); },
        [](THostObject* self, const TValue& v) { static_cast<THostCounter*>(self)->Name = v.S; });
    // The ordinal is stored as it comes, with no check against the three names of TMood, so the 8
    // cast by the script reads back as 8.
    lib.BindProperty(
        "TCounter", "Mood", [&](THostObject*) { return TValue::Int(mood); },
        [&](THostObject*, const TValue& v) { mood = int(v.I); });

    struct Row {
        const char* name;
        std::string body;
        std::string expected;
    };
    const Row rows[] = {
        {"methods and properties", "counter.Add(3); Counter.ADD(4); R := IntToStr(COUNTER.Value);", "7"},
        {"arguments convert to the declared type", "Counter.Add(5); R := FloatToStr(Counter.Half(3));", "7.5"},
        {"property writes", "Counter.Name := 'abc'; R := Counter.Name + Counter.Twin.Name;", "abc"},
        {"enumerated properties", "Counter.Mood := mdLost; R := IntToStr(Ord(Counter.Mood));", "2"},
        {"ordinals past the enumeration read back as numbers", "Counter.Mood := TMood(8); R := IntToStr(Ord(Counter.Mood));", "8"},
        {"returned objects are typed", "C := Counter.Twin; C.Add(2); R := IntToStr(C.Value);", "2"},
        {"Free leaves host objects alone", "Counter.Free; Counter.Add(1); R := IntToStr(Counter.Value);", "1"},
        {"a declared method without implementation", "Counter.Unbound;", "[Runtime Error] (5:9): Method Unbound is not implemented"},
        {"read-only property", "Counter.Value := 1;", "[Error] (5:1): Property VALUE is read only"},
        {"unknown member", "Counter.Nothing;", "[Error] (5:9): Unknown identifier 'Nothing'"},
        {"argument count", "Counter.Add;", "[Error] (5:9): Not enough actual parameters"},
    };
    for (const auto& row : rows) {
        // Assigned in place, so the addresses held by the binding of Twin and given to Run stay
        // valid while each row starts from zero and empty names.
        counter = THostCounter();
        twin = THostCounter();
        mood = 0;
        TScriptEngine engine(&lib);
        std::vector<std::string> messages;
        std::string got;
        const std::string source = "program T;\nvar R: String; C: TCounter;\n\nbegin\n" + row.body + "\nend.";
        if (!engine.Compile(source, messages)) got = messages[0];
        else if (!engine.Run({{"Counter", &counter}})) got = engine.ErrorText();
        else got = engine.GlobalText("R");
        EXPECT_EQ(got, row.expected) << row.name;
    }
}

namespace {

struct THostLink : THostObject {};

// Puts between before each piece but the first: "1" three times with " + " gives "1 + 1 + 1". A
// count of 0 gives an empty text.
std::string Repeated(const std::string& piece, int count, const std::string& between = "") {
    std::string s;
    for (int i = 0; i < count; ++i) s += (i ? between : "") + piece;
    return s;
}

} // namespace

// Every kind of node that can grow an expression past the limit refuses it
// whole: the tree built so far is released with the error (the sanitizer
// build's leak check ends this program otherwise).
TEST(ScriptEngine, AnExpressionTooComplexIsRefusedWhole) {
    TLibrary lib;
    lib.AddClass("TLink", "TObject");
    // Declared but not bound, which is enough because these scripts are compiled and never run. A
    // result of its own class lets .Next follow .Next without end.
    lib.AddMethod("TLink", "function Next: TLink;");
    struct Row {
        const char* name;
        std::string statement;
    };
    // None of these chains is nested in the source as parentheses or blocks would be; it is the
    // expression that grows with each operator, index or member. The sign row sums just 20 terms
    // and sets the minus on top of them.
    const Row rows[] = {
        {"operators", "R := " + Repeated("1", 25, " + ") + ";"},
        {"a sign before a deep operand", "R := -(" + Repeated("1", 20, " + ") + ");"},
        {"characters of characters", "S := S" + Repeated("[1]", 25) + ";"},
        {"members of members", "L := L" + Repeated(".Next", 25) + ";"},
    };
    for (const Row& row : rows) {
        TScriptEngine engine(&lib);
        engine.Limits.MaxNesting = 20;
        std::vector<std::string> messages;
        EXPECT_FALSE(engine.Compile("program T;\nvar R: Integer; S: String; L: TLink;\nbegin\n" + row.statement +
                                        "\nend.\n",
                                    messages))
            << row.name;
        // ASSERT, because the next line reads messages[0]. The refusal must also be the single
        // message, with no further errors following from it.
        ASSERT_EQ(messages.size(), 1u) << row.name;
        EXPECT_NE(messages[0].find("Expression too complex"), std::string::npos) << row.name << ": " << messages[0];
    }
}
