/*
 * Checks that the text built-ins count, cut, search and change by letters when a text holds
 * letters that code page 1252 lacks, and that texts within 1252 keep their results. RunTyped
 * converts a UTF-8 script to the program's text, compiles and runs it, and converts the result or
 * run-time error back, so the table can be written and compared in UTF-8. Each row runs in an
 * engine of its own under the default limits.
 */
#include "platform/core/script/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/CodePage.h"

using namespace platform::script;

namespace {

// Runs a script typed in UTF-8 (as the script window and files give it, taken
// into the program's text) and answers the global R in UTF-8, or the first
// message.
std::string RunTyped(const std::string& decls, const std::string& body) {
    const std::string source = "program T;\n" + decls + "\nbegin\n" + body + "\nend.\n";
    TScriptEngine engine;
    std::vector<std::string> messages;
    // Converted before compiling, so the compiler already sees a held letter as one: in the column
    // row Ō counts once and the semicolon is at column 16.
    if (!engine.Compile(platform::Utf8ToCp1252(source), messages)) return messages.empty() ? "?" : messages[0];
    if (!engine.Run()) return platform::Cp1252ToUtf8(engine.ErrorText());
    return platform::Cp1252ToUtf8(engine.GlobalText("R"));
}

} // namespace

// A letter that 1252 lacks is one letter to every text built-in; texts of
// 1252 letters give what they always gave (the "1252" rows).
TEST(ScriptLetters, TextBuiltinsCountALetterBeyond1252AsOne) {
    struct Row {
        const char* name;
        const char* decls;
        const char* body;
        const char* expected;
    };
    const char* vi = "var R: Integer;";
    const char* vs = "var R: String;";
    // Numbers are packed so that each call shows. Length gives 5 * 100 + 2 * 10 + 5, or 525. Pos
    // gives 7, 2 and 2, or 722. Ord of a letter beyond 1252 is its code point, 257 for ā, while €
    // keeps its 1252 value 128. Å is byte C5 in 1252 and also the first UTF-8 byte of Ō, so a
    // plain byte search could find it inside Ōtaki; the row expects 0 there and 6 where Å really
    // follows. In Format, %7s pads the five letters of Ōtaki with two spaces.
    const Row rows[] = {
        {"literal kept", vs, "R := 'Whangārei ' + 'Tāmaki Makaurau';", "Whangārei Tāmaki Makaurau"},
        {"literal outside Europe", vs, "R := '日本' + 'Ωμέγα';", "日本Ωμέγα"},
        {"Length", vi, "R := Length('Ōtaki') * 100 + Length('日本') * 10 + Length('Ωμέγα');", "525"},
        {"Length 1252", vi, "R := Length('Café') * 10 + Length('€');", "41"},
        {"Copy by letters", vs, "R := Copy('Ōtaki', 1, 2) + '|' + Copy('Tāmaki', 2, 3) + '|' + Copy('Māngere Bridge', 2, 1000);",
         "Ōt|āma|āngere Bridge"},
        {"Copy past the end", vs, "R := Copy('日本', 2, 5) + '|' + Copy('日本', 3, 1) + '|';", "本||"},
        {"Copy 1252", vs, "R := Copy('Crème', 3, 2) + Copy('abc', 3, 10);", "èmc"},
        {"Pos by letters", vi, "R := Pos('rei', 'Whangārei') * 100 + Pos('ā', 'Tāmaki Makaurau') * 10 + Pos('本', '日本');", "722"},
        {"Pos finds no 1252 letter inside a held one", vi, "R := Pos('Å', 'Ōtaki') * 10 + Pos('Å', 'ŌtakiÅ');", "6"},
        {"Pos not found", vi, "R := Pos('ē', 'Ōtaki');", "0"},
        {"Pos 1252", vi, "R := Pos('è', 'Crème');", "3"},
        {"index reads a letter", "var R, S: String;", "S := 'Ōtaki Whangārei 日本'; R := S[1] + '|' + S[12] + '|' + S[18];",
         "Ō|ā|本"},
        {"index past the last letter", "var R, S: String;", "S := 'Ōtaki'; R := S[6];",
         "[Runtime Error] (4:20): Out of string range"},
        {"error column counts letters", vs, "R := 'Ōtaki' + ;", "[Error] (4:16): Expression expected but ';' found"},
        {"index writes a letter", vs, "R := 'Otaki'; R[1] := 'Ō'; R[5] := 'ī';", "Ōtakī"},
        {"index replaces a held letter", vs, "R := 'Tāmaki'; R[2] := 'a'; R[3] := 'ū';", "Taūaki"},
        {"Char holds a held letter", "var R: String; C: Char;", "C := 'ō'; R := 'T' + C + 'tara';", "Tōtara"},
        {"Ord and Chr", vi, "R := Ord('ā') * 10 + Ord(Chr(333)[1]) - Ord(Chr(333));", "2570"},
        {"Chr of a code point", vs, "R := Chr(332) + 'taki' + Chr(233);", "Ōtakié"},
        {"Ord 1252", vi, "R := Ord('é') * 1000 + Ord('€');", "233128"},
        {"Trim", vs, "R := '[' + Trim('  Ōtaki ') + ']';", "[Ōtaki]"},
        {"Format widths by letters", vs, "R := Format('[%7s][%-7s][%.2s]', ['Ōtaki', '日本', 'Ōtaki']);",
         "[  Ōtaki][日本     ][Ōt]"},
        {"Format 1252", vs, "R := Format('[%6s][%.2s]', ['Crème', 'Crème']);", "[ Crème][Cr]"},
        // The message quotes the text's first 40 bytes at most, never part of a letter.
        {"StrToInt quotes whole letters: one starts at the 40th byte", vi, "R := StrToInt('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaāx');",
         "[Runtime Error] (4:6): 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...' is not a valid integer value"},
        {"StrToInt quotes whole letters: one spans the 40th byte", vi, "R := StrToInt('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaāx');",
         "[Runtime Error] (4:6): 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...' is not a valid integer value"},
        {"compare", "var R: Boolean;", "R := ('Ōtaki' = 'Ō' + 'taki') and ('Ōtaki' <> 'Otaki');", "True"},
    };
    for (const auto& row : rows) EXPECT_EQ(RunTyped(row.decls, row.body), row.expected) << row.name;
}
