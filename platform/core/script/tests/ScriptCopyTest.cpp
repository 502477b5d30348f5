// Copies of long texts: Format's arguments that no specifier takes and casts
// to the type a value already has read it where it is, every copy of a long
// text reads the clock, and an error about a text quotes only its start.
#include "platform/core/script/ScriptEngine.h"

#include <gtest/gtest.h>

#include "platform/core/tests/support/CpuClock.h"

#include <chrono>
#include <string>

using namespace platform::script;

namespace {

struct CopyRun {
    std::string Result; // R, or the error
    long long Ms = 0;
};

CopyRun RunForCopies(const std::string& body, const TLimits& limits) {
    const std::string source = "program T;\nvar R, I: Integer; S: String;\nbegin\n"
                               "S := 'a'; for I := 1 to 24 do S := S + S;\n" + body + "\nend.\n";
    TScriptEngine engine;
    engine.Limits = limits;
    // Limits count this thread's processor time: a loaded machine moves no limit.
    engine.Limits.Clock = testsupport::ThreadClockNow;
    std::vector<std::string> messages;
    CopyRun run;
    if (!engine.Compile(source, messages)) {
        run.Result = messages.empty() ? "?" : messages[0];
        return run;
    }
    // The run alone: the time limit counts from its start.
    const auto start = testsupport::ThreadClockNow();
    run.Result = engine.Run() ? engine.GlobalText("R") : engine.ErrorText();
    run.Ms = std::chrono::duration_cast<std::chrono::milliseconds>(testsupport::ThreadClockNow() - start).count();
    return run;
}

// `term` joined by `op` `count` times as a balanced tree, so that the
// expression stays shallow however many terms it has.
std::string BalancedJoin(const std::string& term, const std::string& op, int count) {
    if (count == 1) return term;
    return "(" + BalancedJoin(term, op, count / 2) + " " + op + " " + BalancedJoin(term, op, count - count / 2) + ")";
}

std::string Repeated(const std::string& item, const std::string& between, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? between : "") + item;
    return out;
}

} // namespace

// Each on a text of 16 MiB (S): the script ends inside its time limit, with
// its result or stopped at the limit, never long after it.
TEST(ScriptCopy, ManyLooksAtALongTextEndWithinTheTimeLimit) {
    TLimits limits;
    limits.MaxTimeMs = 2000;
    limits.MaxSteps = ~0ull;
    struct Row {
        const char* Case;
        std::string Body;
        std::string Result; // found in the result or the error
    };
    const Row rows[] = {
        {"40,000 arguments no specifier takes", "R := Length(Format('', [" + Repeated("S", ", ", 40000) + "]));",
         "0"},
        {"32,768 casts compared", "if " + BalancedJoin("(String(S) = '')", "or", 32768) + " then R := 1 else R := 2;",
         "2"},
        // A specifier reads its argument where it is, and only as far as it shows it.
        {"40,000 arguments each taken by a specifier, none shown",
         "R := Length(Format('" + Repeated("%.0s", "", 40000) + "', [" + Repeated("S", ", ", 40000) + "]));", "0"},
        {"40,000 arguments each a new text, none shown",
         "R := Length(Format('" + Repeated("%.0s", "", 40000) + "', [" + Repeated("S + ''", ", ", 40000) + "]));",
         "Time limit exceeded"},
    };
    for (const Row& row : rows) {
        const CopyRun run = RunForCopies(row.Body, limits);
        EXPECT_NE(run.Result.find(row.Result), std::string::npos) << row.Case << ": " << run.Result.substr(0, 200);
        EXPECT_LT(run.Ms, limits.MaxTimeMs + 1500) << row.Case;
    }
}

// A text StrToInt cannot read is quoted by its start only: the message stays
// a line, whatever the text's length.
TEST(ScriptCopy, StrToIntQuotesOnlyTheStartOfTheText) {
    const CopyRun run = RunForCopies("R := StrToInt(S);", TLimits());
    EXPECT_NE(run.Result.find("'aaaaaaaaaaaaaaaaaaaa"), std::string::npos) << run.Result.substr(0, 200);
    EXPECT_NE(run.Result.find("...' is not a valid integer value"), std::string::npos) << run.Result.substr(0, 200);
    EXPECT_LT(run.Result.size(), 200u);
    // A short one whole.
    EXPECT_NE(RunForCopies("R := StrToInt('12x');", TLimits()).Result.find("'12x' is not a valid integer value"),
              std::string::npos);
}
