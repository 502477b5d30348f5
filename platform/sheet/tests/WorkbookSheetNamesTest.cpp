// Sheet names checked as a spreadsheet checks them, a rename as one step of
// the history that formulas naming the sheet follow both ways; formulas
// stored with their function names and references in capitals.
#include "platform/core/tests/support/TempDir.h"
#include "platform/sheet/Workbook.h"

#include <gtest/gtest.h>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {
// Ōtaki and ōtaki composed, and Ōtaki with a combining macron (U+0304), in
// the program's form of letters 1252 lacks.
const std::string kOtaki = "\x81\xC5\x8Ctaki";
// A letter 1252 lacks is written as the byte 0x81 followed by its UTF-8 bytes, here C5 8D for ō.
// One such letter is therefore three bytes long, which matters wherever a length is checked.
const std::string kOtakiSmall = "\x81\xC5\x8Dtaki";
// A plain O followed by the combining macron: different bytes from kOtaki, yet the same name to
// the checks below.
const std::string kOtakiDecomposed = "O\x81\xCC\x84taki";
} // namespace

TEST(WorkbookSheetNames, RenamesAreCheckedAsASpreadsheetChecksThem) {
    // The limit of 31 counts letters, not bytes: 26 x's and Ōtaki make 31 letters in 33 bytes and
    // are allowed. The name sheet1 is allowed because a sheet doesn't clash with itself.
    struct Case {
        const char* what;
        std::string name;
        bool allowed;
        // Text the refusal must contain: the limit, the offending character or the name of the
        // sheet already there. It is empty for allowed names, which must leave no reason at all.
        const char* reasonHolds;
    } cases[] = {
        {"plain", "Data", true, ""},
        {"the same sheet in other capitals", "sheet1", true, ""},
        {"macrons", "Whang\x81\xC4\x81rei", true, ""},
        {"31 letters", std::string(31, 'x'), true, ""},
        {"31 letters with macrons", std::string(26, 'x') + kOtaki, true, ""},
        {"32 letters", std::string(32, 'x'), false, "31"},
        {"empty", "", false, "empty"},
        {"[", "a[b", false, "["},
        {"]", "a]", false, "]"},
        {":", "a:b", false, ":"},
        {"*", "*", false, "*"},
        {"?", "why?", false, "?"},
        {"/", "a/b", false, "/"},
        {"\\", "a\\b", false, "\\"},
        {"another sheet's name", kOtaki, false, kOtaki.c_str()},
        {"in small letters", kOtakiSmall, false, kOtaki.c_str()},
        {"with a combining macron", kOtakiDecomposed, false, kOtaki.c_str()},
        {"in capitals", "\x81\xC5\x8CTAKI", false, kOtaki.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Workbook b;
        b.AddSheet(kOtaki);
        // Adding the sheet may not count as something to undo, or CanUndo below couldn't show that
        // a refused rename left the history alone.
        b.ClearHistory();
        // The question asked beforehand and the rename itself must agree on each name.
        EXPECT_EQ(b.SheetNameRefusal(0, c.name).empty(), c.allowed);
        // Filled beforehand so that a successful rename is seen to empty it.
        std::string reason = "stale";
        EXPECT_EQ(b.RenameSheet(0, c.name, &reason), c.allowed);
        EXPECT_EQ(b.SheetName(0), c.allowed ? c.name : "Sheet1");
        EXPECT_EQ(b.SheetName(1), kOtaki);
        if (c.allowed) {
            EXPECT_EQ(reason, "");
        } else {
            EXPECT_NE(reason.find(c.reasonHolds), std::string::npos) << reason;
            EXPECT_FALSE(b.CanUndo());
        }
    }
}

// A new sheet given a name another sheet has, in any case or form, gets a
// name of its own instead.
TEST(WorkbookSheetNames, ANewSheetNeverTakesAnotherSheetsName) {
    Workbook b;
    ASSERT_EQ(b.SheetName(b.AddSheet(kOtaki)), kOtaki);
    // SHEET1 clashes with the Sheet1 a new book starts with, in other capitals.
    for (const std::string& name : {kOtaki, kOtakiSmall, kOtakiDecomposed, std::string("SHEET1")}) {
        const int added = b.AddSheet(name);
        EXPECT_NE(b.SheetName(added), name);
        // rfind with position 0 matches only at the start, so this asks for a name beginning with
        // Sheet.
        EXPECT_EQ(b.SheetName(added).rfind("Sheet", 0), 0u) << b.SheetName(added);
    }
}

TEST(WorkbookSheetNames, ARenameIsOneStepThatFormulasFollowBothWays) {
    Workbook b;
    const int other = b.AddSheet("Data");
    b.SetCellNumber(other, 0, 0, 21);
    b.SetCellText(0, 0, 0, "=Data!A1*2");
    // The sheet is named in small letters here, unlike its real name, and the rename must still
    // find it.
    b.SetCellText(0, 0, 1, "=SUM(data!A1:A3)+Sheet1!A1");
    b.ClearHistory();
    // The new name holds a space, so the formulas have to gain quotes around it.
    ASSERT_TRUE(b.RenameSheet(other, kOtaki + " data"));
    EXPECT_EQ(b.GetCellInput(0, 0, 0), "='" + kOtaki + " data'!A1*2");
    EXPECT_EQ(b.GetCellInput(0, 0, 1), "=SUM('" + kOtaki + " data'!A1:A3)+Sheet1!A1");
    // 21 from the renamed sheet plus 42 from A1 makes 63.
    EXPECT_EQ(b.GetCellText(0, 0, 1), "63");
    ASSERT_TRUE(b.Undo());
    // Nothing is left to undo, so the name and both formulas went back in a single step.
    EXPECT_FALSE(b.CanUndo());
    EXPECT_EQ(b.SheetName(other), "Data");
    EXPECT_EQ(b.GetCellInput(0, 0, 0), "=Data!A1*2");
    // The small letters return as typed; putting the sheet's name Data in their place would fail
    // here.
    EXPECT_EQ(b.GetCellInput(0, 0, 1), "=SUM(data!A1:A3)+Sheet1!A1");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "42");
    ASSERT_TRUE(b.Redo());
    EXPECT_EQ(b.SheetName(other), kOtaki + " data");
    EXPECT_EQ(b.GetCellText(0, 0, 0), "42");
}

TEST(WorkbookSheetNames, FormulasAreStoredInCapitalsAsASpreadsheetStoresThem) {
    struct Case {
        // Capitals go to known functions, references, TRUE and FALSE, and error values. Quoted
        // text and sheet names keep their letters, as does an unknown function, though the
        // reference inside it changes: nosuch(a1) becomes nosuch(A1). A formula with an unclosed
        // quote stays as typed.
        const char* typed;
        const char* stored;
    } cases[] = {
        {"=sum(b2:b6)", "=SUM(B2:B6)"},
        {"=Sum($b$2:c$3) + max(d:d)", "=SUM($B$2:C$3) + MAX(D:D)"},
        {"=if(a1>0,true,false)", "=IF(A1>0,TRUE,FALSE)"},
        {"=concatenate(\"sum(b2)\",a1)", "=CONCATENATE(\"sum(b2)\",A1)"},
        {"='my data'!a1+data!xfd1048576", "='my data'!A1+data!XFD1048576"},
        {"=iferror(1/0,#div/0!)", "=IFERROR(1/0,#DIV/0!)"},
        {"=nosuch(a1)", "=nosuch(A1)"},
        {"=sum(2:3)", "=SUM(2:3)"},
        {"=\"open", "=\"open"},
        {"=len(\"Whang\x81\xC4\x81rei\")", "=LEN(\"Whang\x81\xC4\x81rei\")"},
    };
    TempDir dir;
    Workbook b;
    b.AddSheet("my data");
    b.AddSheet("data");
    for (size_t i = 0; i < std::size(cases); ++i)
        b.SetCellText(0, 0, int32_t(i), cases[i].typed);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(b.GetCellInput(0, 0, int32_t(i)), cases[i].stored);
    // The file holds them so too (read back as written: the reader keeps a
    // formula's letters).
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir / "caps.xlsx", error)) << error;
    Workbook c;
    ASSERT_TRUE(ImportWorkbookFile(c, dir / "caps.xlsx", error)) << error;
    EXPECT_EQ(c.GetCellInput(0, 0, 0), "=SUM(B2:B6)");
    // Index 4 is the fifth case, the one with both a quoted and a plain sheet name.
    EXPECT_EQ(c.GetCellInput(0, 0, 4), "='my data'!A1+data!XFD1048576");
}
