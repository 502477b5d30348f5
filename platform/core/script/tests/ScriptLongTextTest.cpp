// Built-ins on long texts: the search is linear, every built-in reads the
// clock, and no built-in builds a text past the string limit on the way to
// refusing it. A runaway script of such calls stops within its time limit,
// near the string limit in memory.
#include "platform/core/script/ScriptInternal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string>
#include <vector>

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
    std::vector<std::string> messages;
    if (!engine.Compile(source, messages)) return messages.empty() ? "?" : messages[0];
    if (!engine.Run()) return engine.ErrorText();
    return engine.GlobalText("R");
}

} // namespace

TEST(ScriptLongText, FindTextAgreesWithAPlainSearch) {
    TLimits limits;
    detail::TExec x;
    x.Limits = &limits;
    x.Deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
    const TPosition at;
    struct Row {
        std::string Hay, Needle;
    };
    const Row rows[] = {
        {"abc", "abc"},      {"xabc", "abc"},         {"ab", "abc"},          {"aaaaaaab", "aab"},
        {"abababac", "abac"}, {"banana", "nana"},     {"banana", "anan"},     {"mississippi", "issip"},
        {"aabaabaaab", "aaab"}, {"abcabcabd", "abcabd"}, {"zzzz", "y"},       {"\xff\x80\xff", "\x80\xff"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(detail::FindText(row.Hay, row.Needle, x, at), row.Hay.find(row.Needle)) << row.Hay << " / "
                                                                                          << row.Needle;
    // Small alphabets give the periodic needles the search must get right.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        const int letters = 1 + int(random() % 3);
        auto text = [&](size_t n) {
            std::string s;
            for (size_t i = 0; i < n; ++i) s += char('a' + random() % unsigned(letters));
            return s;
        };
        const std::string hay = text(random() % 40), needle = text(1 + random() % 8);
        ASSERT_EQ(detail::FindText(hay, needle, x, at), hay.find(needle)) << hay << " / " << needle;
    }
}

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
        const auto start = std::chrono::steady_clock::now();
        const std::string result = LongTextRun("program T;\n" + decls + "\nbegin\n" + make + row.Body + "\nend.\n", limits);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        EXPECT_NE(result.find(row.Message), std::string::npos) << row.Case << ": " << result;
        EXPECT_LT(took, limits.MaxTimeMs + 1000) << row.Case;
        // A few copies of the longest text at most, not hundreds.
        if (row.Measured) {
            EXPECT_LT(PeakResidentKiB() - before, 32 * 1024) << row.Case;
        }
    }
}
