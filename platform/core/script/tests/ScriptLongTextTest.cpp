// Built-ins on long texts: the search is linear, every built-in reads the
// clock, and no built-in builds a text past the string limit on the way to
// refusing it. A runaway script of such calls stops within its time limit,
// near the string limit in memory.
#include "platform/core/script/ScriptInternal.h"

#include <gtest/gtest.h>

#include "platform/core/tests/support/CpuClock.h"

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/CodePage.h"

using namespace platform::script;

namespace {

// The resident-set peak of the process, in KiB, since the last reset.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

bool ResetResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

std::string LongTextRun(const std::string& source, const TLimits& limits) {
    TScriptEngine engine;
    engine.Limits = limits;
    // Limits count this thread's processor time: a loaded machine moves no limit.
    engine.Limits.Clock = testsupport::ThreadClockNow;
    std::vector<std::string> messages;
    if (!engine.Compile(source, messages)) return messages.empty() ? "?" : messages[0];
    if (!engine.Run()) return engine.ErrorText();
    return engine.GlobalText("R");
}

} // namespace

TEST(ScriptLongText, ARunawayScriptOfLongTextCallsStopsAtItsLimits) {
    TLimits limits;
    limits.MaxTimeMs = 500;
    limits.MaxSteps = ~0ull;
    limits.MaxStringLength = 1u << 20;
    // S: the longest text allowed, all "a"; H: its first half but one, then "b".
    const std::string decls = "var R: Integer; S, H: String;";
    const std::string make = "S := 'a'; while Length(S) < 1048576 do S := S + S; H := Copy(S, 1, 524287) + 'b';\n";
    std::string args;
    for (int i = 0; i < 400; ++i) args += i ? ", S" : "S";
    std::string specs;
    for (int i = 0; i < 400; ++i) specs += "%9999s";
    struct Row {
        const char* Case;
        std::string Body;
        std::string Message;
        // Whether the peak memory of a single call is checked (a loop's freed
        // copies may stay resident under the sanitizers' quarantine).
        bool Measured = false;
    };
    const Row rows[] = {
        {"searches for a text that almost matches everywhere", "while True do R := Pos(H, S);",
         "Time limit exceeded"},
        {"copies of the longest text", "while True do R := Length(Copy(S, 1, 1048576));", "Time limit exceeded"},
        {"joined halves", "while True do R := Length(H + H);", "Time limit exceeded"},
        {"a format far past the limit", "R := Length(Format('" + specs + "', [" + args + "]));", "String too long",
         true},
        {"wide formats refused again and again",
         "while True do try R := Length(Format('" + specs + "', [" + args + "])); except R := 0; end;",
         "Time limit exceeded"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(ResetResidentPeak());
        const long before = PeakResidentKiB();
        const auto start = testsupport::ThreadClockNow();
        const std::string result = LongTextRun("program T;\n" + decls + "\nbegin\n" + make + row.Body + "\nend.\n", limits);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::ThreadClockNow() - start).count();
        EXPECT_NE(result.find(row.Message), std::string::npos) << row.Case << ": " << result;
        EXPECT_LT(took, limits.MaxTimeMs + 1000) << row.Case;
        // A few copies of the longest text at most, not hundreds.
        if (row.Measured) {
            EXPECT_LT(PeakResidentKiB() - before, 32 * 1024) << row.Case;
        }
    }
}

namespace {

// `term` summed `count` times as a balanced tree, so that the expression
// stays shallow however many terms it has.
std::string BalancedSum(const std::string& term, int count) {
    if (count == 1) return term;
    std::string sum(1, '(');
    sum += BalancedSum(term, count / 2);
    sum += " + ";
    sum += BalancedSum(term, count - count / 2);
    sum += ')';
    return sum;
}

} // namespace

// A limit already past: the first clock read ends the run. The statement is
// the script's only one, so no step reads the clock before it ends.
TEST(ScriptLongText, EveryBuiltinOnTextsReadsTheClock) {
    TLimits past;
    past.MaxTimeMs = -1;
    const char* const calls[] = {
        "Length('abc')",           "Pos('b', 'abc')",      "Length(Copy('abc', 1, 2))",
        "Length(Trim(' a '))",     "StrToInt('12')",       "Length(Format('%d', [1]))",
        "Length(IntToStr(1))",     "Length(FloatToStr(1.5))", "Ord('a')",
        "Ord(Chr(65))",
    };
    for (const char* call : calls) {
        const std::string source = std::string("program T;\nvar R: Integer;\nbegin\nR := ") + call + ";\nend.\n";
        EXPECT_NE(LongTextRun(source, past).find("Time limit exceeded"), std::string::npos) << call;
    }
}

// A statement of many calls, each too short to read the clock on its own
// account, on the longest texts: it stops at the time limit, not after all of
// them have run.
TEST(ScriptLongText, AStatementOfManySearchesStopsAtTheTimeLimit) {
    TLimits limits;
    limits.MaxTimeMs = 200;
    limits.MaxStringLength = 1u << 20;
    // S: 1 MiB of "a"; H: half as many "b" (the search skips S in two
    // rounds, but reads all of H first).
    const std::string source = "program T;\nvar R, I: Integer; S, H: String;\nbegin\n"
                               "S := 'a'; H := 'b'; for I := 1 to 20 do S := S + S; for I := 1 to 19 do H := H + H;\n"
                               "R := " + BalancedSum("Pos(H, S)", 1024) + ";\nend.\n";
    EXPECT_NE(LongTextRun(source, limits).find("Time limit exceeded"), std::string::npos);
}

// Built-ins that only look at a text read it where it is: thousands of calls
// on the longest text of the program's own limits end well inside its time
// limit, with their sum.
TEST(ScriptLongText, BuiltinsLookAtLongTextsInPlace) {
    const TLimits program; // 10 s, 16 MiB texts
    struct Row {
        const char* Term;
        int Each;
    };
    const Row rows[] = {
        {"(Length(S) div 4096)", 4096}, {"Pos('ab', S)", 1}, {"Pos(S, 'ab')", 0}, {"Ord(S[2])", 'b'},
        {"Ord(S = 'ab')", 0},           {"Ord(S < 'b')", 1}, {"Length(Copy(S, 3, 2))", 2},
    };
    for (const Row& row : rows) {
        const int count = 2048;
        const std::string source = "program T;\nvar R, I: Integer; S: String;\nbegin\n"
                                   "S := 'ab'; for I := 1 to 23 do S := S + S;\nR := " +
                                   BalancedSum(row.Term, count) + ";\nend.\n";
        EXPECT_EQ(LongTextRun(source, program), std::to_string(row.Each * count)) << row.Term;
    }
}

// A text read in place is still the one the script had when the argument
// was reached: a later argument that changes the variable (here to a longer
// text in front of it, so that it moves) leaves the earlier one as it was.
TEST(ScriptLongText, AnArgumentIsReadBeforeALaterOneChangesIt) {
    const std::string decls = "var R, S: String;\n"
                              "function Grow(N: Integer): Integer; begin S := 'a-longer-text-that-moves-' + S; "
                              "Result := N; end;\n"
                              "function GrowText: String; begin Grow(0); Result := 'abc'; end;\n";
    struct Row {
        const char* Body;
        const char* Expected;
    };
    const Row rows[] = {
        {"S := 'abc'; R := Copy(S, Grow(2), 2);", "bc"},
        {"S := 'abc'; R := IntToStr(Pos(S, GrowText));", "1"},
        {"S := '%d'; R := Format(S, [Grow(5)]);", "5"},
        {"S := 'abc'; if S = GrowText then R := 'same' else R := 'other';", "same"},
        {"S := 'abc'; R := S[Grow(3)];", "c"},
        {"S := 'abc'; R := IntToStr(Length(S) + Grow(0) + Length(S));", "31"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LongTextRun("program T;\n" + decls + "begin\n" + row.Body + "\nend.\n", TLimits()), row.Expected)
            << row.Body;
}

// Format walks only the letters a width or precision needs, and index terms
// continue from where the last one ended: what took seconds on texts of
// 64 KiB ends within a limit of half a second, and any walk still too long
// for it reads the clock and stops there.
TEST(ScriptLongText, FormatAndIndexTermsStopWithinTheirLimit) {
    TLimits limits;
    limits.MaxTimeMs = 500;
    limits.MaxSteps = ~0ull;
    limits.MaxStringLength = 1u << 16;
    const std::string macron = platform::Utf8ToCp1252("ā");
    std::string specs, args;
    for (int i = 0; i < 2000; ++i)
        specs += "%.0s", args += i ? ", S" : "S";
    const std::string format = "R := Length(Format('" + specs + "', [" + args + "]));";
    struct Row {
        const char* Case;
        std::string Make; // S
        std::string Body;
        const char* Expected; // the result, or the message of the limit
    };
    // 65536 "a"; 16384 "ā" (49152 bytes).
    const std::string plain = "S := 'a'; for I := 1 to 16 do S := S + S;";
    const std::string held = "S := '" + macron + "'; for I := 1 to 14 do S := S + S;";
    const Row rows[] = {
        {"precision 0 over 1252 letters", plain, format, "0"},
        {"precision 0 over held letters", held, format, "0"},
        // Letters joined into a short text: no term reads the clock but for its walk.
        {"index terms read in place", held,
         "for K := 1 to 64 do C := " + BalancedSum("S[16384]", 1000) + "; R := Length(C);", "1000"},
        {"index terms of fresh texts", held,
         "for K := 1 to 64 do C := " + BalancedSum("String(S + 'b')[16384]", 1000) +
             "; R := Length(C);",
         "Time limit exceeded"},
        {"index writes", held,
         "for K := 1 to 10000 do begin S[16384] := 'o'; S[16384] := '" + macron +
             "'; end; R := Length(S);",
         "16384"},
    };
    for (const Row& row : rows) {
        const auto start = testsupport::ThreadClockNow();
        const std::string result =
            LongTextRun("program T;\nvar R, I, K: Integer; S, C: String;\nbegin\n" + row.Make +
                            "\n" + row.Body + "\nend.\n",
                        limits);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                              testsupport::ThreadClockNow() - start)
                              .count();
        if (std::string(row.Expected) == "Time limit exceeded")
            EXPECT_NE(result.find(row.Expected), std::string::npos)
                << row.Case << ": " << result.substr(0, 200);
        else
            EXPECT_EQ(result, row.Expected) << row.Case;
        EXPECT_LT(took, limits.MaxTimeMs + 250) << row.Case;
    }
}

// A walk through the letters of a text reads the clock as it goes: with the
// limit already past, a read or a write far into a text of held letters
// stops the run. The text is built by a few joins of less than 64 KiB, which
// read no clock of their own.
TEST(ScriptLongText, ALongWalkThroughLettersReadsTheClock) {
    TLimits past;
    past.MaxTimeMs = -1;
    const std::string make =
        "S := '" + platform::Utf8ToCp1252("ā") + "'; for I := 1 to 14 do S := S + S;\n";
    const char* const statements[] = {"C := S[16384];", "S[16384] := 'a';",
                                      "C := String(S + 'b')[16000];"};
    for (const char* statement : statements) {
        const std::string source =
            "program T;\nvar R, I: Integer; S, C: String;\nbegin\n" + make + statement + "\nend.\n";
        EXPECT_NE(LongTextRun(source, past).find("Time limit exceeded"), std::string::npos)
            << statement;
    }
}

// A search goes on past a false hit inside a held letter without starting
// afresh: a needle that matches inside every held letter of a long text, and
// nowhere a letter starts, is answered well inside a limit of half a second.
TEST(ScriptLongText, ASearchPastFalseHitsInsideHeldLettersEndsWithinItsLimit) {
    TLimits limits;
    limits.MaxTimeMs = 500;
    // S: 65536 x "ā" (the bytes 81 C4 81); N: 16384 x the bytes C4 81 81.
    const std::string make = "S := '" + platform::Utf8ToCp1252("ā") +
                             "'; for I := 1 to 16 do S := S + S;\n"
                             "N := Chr(196) + Chr(129) + Chr(129); for I := 1 to 14 do N := N + N;\n";
    struct Row {
        const char* Body;
        const char* Expected;
    };
    const Row rows[] = {
        {"R := Pos(N, S);", "0"},
        {"R := Pos(N, S + N);", "65537"},
        {"R := Pos(N, 'x' + N + S);", "2"},
    };
    for (const Row& row : rows) {
        const auto start = testsupport::ThreadClockNow();
        const std::string result = LongTextRun(
            "program T;\nvar R, I: Integer; S, N: String;\nbegin\n" + make + row.Body + "\nend.\n", limits);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::ThreadClockNow() - start).count();
        EXPECT_EQ(result, row.Expected) << row.Body;
        EXPECT_LT(took, limits.MaxTimeMs + 250) << row.Body;
    }
}
