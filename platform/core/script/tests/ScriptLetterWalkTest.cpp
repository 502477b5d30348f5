// Walks through a text letter by letter: each index, Length, Copy or Pos on
// the same text continues from where the last one ended instead of counting
// from the start, and what the engine remembers of a text never outlives a
// change to it.
#include "platform/core/script/ScriptEngine.h"

#include <gtest/gtest.h>

#include "platform/core/tests/support/CpuClock.h"

#include <chrono>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"

using namespace platform::script;

namespace {

struct TTimedRun {
    std::string Result;
    long long Ms = 0;
};

// Runs a script typed in UTF-8 and answers the global R in UTF-8, or the
// first message, with the time the run took.
TTimedRun RunTyped(const std::string& decls, const std::string& body, const TLimits& limits) {
    const std::string source = "program T;\n" + decls + "\nbegin\n" + body + "\nend.\n";
    TScriptEngine engine;
    engine.Limits = limits;
    // Limits count this thread's processor time: a loaded machine moves no limit.
    engine.Limits.Clock = testsupport::ThreadClockNow;
    std::vector<std::string> messages;
    TTimedRun run;
    if (!engine.Compile(platform::Utf8ToCp1252(source), messages)) {
        run.Result = messages.empty() ? "?" : messages[0];
        return run;
    }
    const auto start = testsupport::ThreadClockNow();
    const bool ran = engine.Run();
    run.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                 testsupport::ThreadClockNow() - start)
                 .count();
    run.Result = platform::Cp1252ToUtf8(ran ? engine.GlobalText("R") : engine.ErrorText());
    return run;
}

} // namespace

// A loop over every letter of a 1 MiB text, with and without one letter
// beyond 1252 at its end, ends well inside the program's time limit.
TEST(ScriptLetterWalk, AForwardWalkOverALongTextStaysLinear) {
    TLimits limits; // the program's: 10 s, 16 MiB texts
    struct Row {
        const char* Case;
        const char* Tail;
    };
    const Row rows[] = {{"1252 letters only", ""}, {"one letter beyond 1252 at the end", "ā"}};
    for (const Row& row : rows) {
        // 2^20 "a", a "b" and the tail: the "b" is letter 1048577.
        const std::string body =
            std::string("S := 'a'; for I := 1 to 20 do S := S + S; S := S + 'b' + '") + row.Tail +
            "';\nR := 0; for I := 1 to Length(S) do if S[I] = 'b' then R := R + I;";
        const TTimedRun run = RunTyped("var R, I: Integer; S: String;", body, limits);
        EXPECT_EQ(run.Result, "1048577") << row.Case;
        EXPECT_LT(run.Ms, limits.MaxTimeMs / 2) << row.Case;
    }
}

// What the engine remembers of a text (whether it holds letters beyond 1252,
// where its letters start) is first built by reads far into it, then the
// text is changed, and the reads after the change see the new text. P is
// 210 letters "xyz" over and over: letter N is "x", "y" or "z" as N mod 3 is
// 1, 2 or 0, so a read one or two bytes off shows.
TEST(ScriptLetterWalk, ReadsAfterAChangeSeeTheNewText) {
    const std::string decls =
        "var R, S, T, P, Q, C: String; I, K: Integer;\n"
        "procedure Put(var V: String; N: Integer; C: Char); begin V[N] := C; end;";
    const std::string make = "P := ''; for I := 1 to 70 do P := P + 'xyz'; S := P;\n";
    struct Row {
        const char* Case;
        const char* Body;
        const char* Expected;
    };
    const Row rows[] = {
        {"a letter beyond 1252 written into a 1252 text",
         "R := S[150]; S[10] := 'ā'; R := R + S[150] + S[10] + S[11] + IntToStr(Length(S));",
         "zzāy210"},
        {"a 1252 letter written over one beyond",
         "S[10] := 'ā'; R := S[149]; S[10] := 'b'; R := R + S[149] + S[10] + IntToStr(Length(S)) + "
         "'|' + IntToStr(Pos('b', S));",
         "yyb210|10"},
        {"a wider letter written behind the walk",
         "S[100] := 'ā'; R := S[200]; S[50] := '日'; R := R + S[200] + S[51] + Copy(S, 49, 3);",
         "yyzx日z"},
        // Chr(129) is the mark alone: with the right bytes after it, three
        // letters become one.
        {"a lone mark that takes the letters after it",
         "R := S[150]; S[11] := 'Ä'; S[12] := Chr(129); R := R + S[150]; S[10] := Chr(129);\n"
         "R := R + S[150] + S[10] + IntToStr(Length(S));",
         "zzyā208"},
        {"a letter written after a lone mark",
         "R := S[150]; S[10] := Chr(129); S[11] := 'Ä'; R := R + S[150]; S[12] := Chr(129);\n"
         "R := R + S[150] + S[10] + IntToStr(Length(S));",
         "zzyā208"},
        {"written through a var parameter",
         "S[5] := 'ā'; R := S[150]; Put(S, 3, 'ō'); R := R + S[150] + S[3] + S[4];", "zzōx"},
        {"a letter joined in front",
         "S[10] := 'ā'; R := S[199]; S := 'ō' + S; R := R + S[199] + S[200] + IntToStr(Length(S));",
         "xzx211"},
        {"a letter joined behind",
         "R := S[209]; S := S + 'ā'; R := R + S[211] + S[209] + IntToStr(Length(S));", "yāy211"},
        {"Copy and Pos after the walk moved on",
         "S[10] := 'ā'; R := S[200]; R := R + Copy(S, 9, 3) + IntToStr(Pos('z', S)) + "
         "IntToStr(Length(S));",
         "yzāy3210"},
        {"a walk backwards",
         "S[1] := 'ā'; S[105] := '日'; R := ''; for I := Length(S) downto 1 do R := S[I] + R; if R "
         "= S then R := 'same' else R := R + ' differs';",
         "same"},
        // Reads in a scattered order against reads of fresh copies (which
        // remember nothing yet).
        {"reads in any order",
         "S[1] := 'ā'; S[105] := '日'; R := ''; T := ''; I := 1;\n"
         "for K := 1 to 1000 do begin I := (I * 37 + 11) mod 210 + 1; R := R + S[I]; T := T + "
         "String(S + '')[I]; end;\n"
         "if R = T then R := 'same' else R := R + ' differs from ' + T;",
         "same"},
        // A text of the same size in the place of one read before: a memory
        // block freed and taken again may hold it at the same address. Q is
        // P with "ā" first, T is P with "yz" more: both 212 bytes. Letter 100
        // is an "x" in each, two bytes on from the other's place.
        {"texts of the same size in turn",
         "Q := P; Q[1] := 'ā'; T := P + 'yz'; R := '';\n"
         "for K := 1 to 40 do begin if K mod 2 = 0 then begin S := Copy(Q, 1, 1000); C := T; end\n"
         "else begin S := Copy(T, 1, 1000); C := Q; end;\n"
         "R := R + S[150] + S[100]; S := Copy(C, 1, 1000); S := Copy(C, 1, 1000); R := R + S[150] "
         "+ S[100]; end;\n"
         "if R = Copy(R, 1, 2) + Copy(R, 1, 158) then R := Copy(R, 1, 4);",
         "zxzx"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(RunTyped(decls, make + row.Body, TLimits()).Result, row.Expected) << row.Case;
}
