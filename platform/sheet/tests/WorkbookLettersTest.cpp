// Letters beyond Windows-1252 in the workbook: typed cells and formulas,
// saved as .xlsx and read back, and every kind of file that brings texts in.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/Letters.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace platform::sheet;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace workbook_letters {

std::string P(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string U(const std::string& program) { return platform::Cp1252ToUtf8(program); }

const char* const kNames[] = {"Whangārei", "Ōtaki", "Tāmaki Makaurau", "Māngere Bridge", "日本", "Ωμέγα", "Crème"};

void WriteBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(platform::NativePath(file), std::ios::binary) << bytes;
}


TEST(WorkbookLetters, TypedCellsAndFormulasCountLetters) {
    struct Row {
        const char* input;
        const char* shown;
    };
    const Row rows[] = {
        {"Whangārei", "Whangārei"},
        {"日本 Ωμέγα", "日本 Ωμέγα"},
        {"=CONCATENATE(\"Ō\",\"taki\")", "Ōtaki"},
        {"=LEN(\"Ōtaki\")", "5"},
        {"=LEN(\"日本\")", "2"},
        {"=LEN(\"Crème\")", "5"},
        {"=LEFT(\"Tāmaki Makaurau\",2)", "Tā"},
        {"=LEN(A1)", "14"},
        {"=CONCATENATE(A1,\" \",\"Ωμέγα\")", "Māngere Bridge Ωμέγα"},
    };
    Workbook b;
    b.SetCellText(0, 0, 0, P("Māngere Bridge"));
    for (size_t i = 0; i < std::size(rows); ++i) b.SetCellText(0, 1, int32_t(i), P(rows[i].input));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(U(b.GetCellInput(0, 1, int32_t(i))), rows[i].input);
        EXPECT_EQ(U(b.GetCellText(0, 1, int32_t(i))), rows[i].shown) << rows[i].input;
    }
    // A sheet named with such letters, named by a formula on another.
    b.RenameSheet(0, P("Tāmaki"));
    const int other = b.AddSheet("Other");
    b.SetCellText(other, 0, 0, P("=CONCATENATE(LEFT('Tāmaki'!A1,2),\"|\",LEN('Tāmaki'!B1))"));
    EXPECT_EQ(U(b.GetCellText(other, 0, 0)), "Mā|9");
    // Letters new to the book, typed after the formulas were computed.
    b.SetCellText(0, 0, 0, P("Łódź"));
    EXPECT_EQ(U(b.GetCellText(0, 1, 7)), "4");
    EXPECT_EQ(U(b.GetCellText(other, 0, 0)), "Łó|9");
    // Many distinct letters beyond 1252: texts stay whole.
    std::string many;
    for (char32_t cp = 0x4E00; cp < 0x4E00 + 200; ++cp) platform::AppendLetter(many, cp);
    b.SetCellText(0, 2, 0, many);
    b.SetCellText(0, 2, 1, "=CONCATENATE(C1,A1)");
    EXPECT_EQ(b.GetCellText(0, 2, 1), many + P("Łódź"));
}

// A formula counts the letters of the texts it reads, whatever other cells
// of the book hold: 130 distinct letters in a cell no text function reads,
// typed before or after the formulas, and cleared again.
TEST(WorkbookLetters, CountsDoNotDependOnLettersInUnrelatedCells) {
    struct Row {
        const char* input;
        const char* shown;
    };
    const Row rows[] = {
        {"=LEN(\"Ōtaki\")", "5"},
        {"=LEFT(\"Ōtaki\",1)", "Ō"},
        {"=LEN(\"🏠\")", "1"},
        {"=LEFT(\"🏠 home\",2)", "🏠 "},
        {"=LEN(A1)", "9"},
        {"=LEFT(A1,6)", "Whangā"},
        {"=LEN(CONCATENATE(A1,\"日本\"))", "11"},
        {"=LEFT(CONCATENATE(\"Ωμέγα\",A1),6)", "ΩμέγαW"},
    };
    std::string many;
    for (char32_t cp = 0x3041; cp < 0x3041 + 130; ++cp) platform::AppendLetter(many, cp);
    const auto check = [&](Workbook& b, const char* when, int32_t down = 0) {
        SCOPED_TRACE(when);
        for (size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(U(b.GetCellText(0, 1, int32_t(i) + down)), rows[i].shown) << rows[i].input;
    };
    for (bool manyFirst : {false, true}) {
        SCOPED_TRACE(manyFirst ? "letters typed first" : "formulas typed first");
        Workbook b;
        b.SetCellText(0, 0, 0, P("Whangārei"));
        if (manyFirst) b.SetCellText(0, 5, 40, many);
        for (size_t i = 0; i < std::size(rows); ++i) b.SetCellText(0, 1, int32_t(i), P(rows[i].input));
        if (!manyFirst) b.SetCellText(0, 5, 40, many);
        check(b, "with the letters");
        EXPECT_EQ(b.GetCellText(0, 5, 40), many);
        b.ClearCells(0, {5, 40, 5, 40});
        check(b, "cleared");
        b.Undo();
        check(b, "undone");
        // The same letters on another sheet, and in a formula of their own.
        const int other = b.AddSheet("Other");
        b.SetCellText(other, 0, 0, many);
        b.SetCellText(other, 0, 1, "=CONCATENATE(A1,\"x\")");
        check(b, "on another sheet");
        EXPECT_EQ(b.GetCellText(other, 0, 1), many + "x");
        // Rows inserted above the counts and the letters, and taken back.
        b.InsertRows(0, 0, 2);
        check(b, "moved down", 2);
        b.SetCellText(0, 0, 2, P("Ōtaki Ōtaki"));
        EXPECT_EQ(b.GetCellText(0, 1, 6), "11");
        b.Undo();
        b.Undo();
        check(b, "moved back");
    }
    // Counts over texts of many distinct letters count letters, never bytes,
    // and follow what they read.
    Workbook b;
    const auto first = [&](size_t n) { return many.substr(0, platform::LetterOffset(many, n)); };
    const std::string count = std::to_string(platform::LetterCount(many));
    b.SetCellText(0, 0, 0, many);
    b.SetCellText(0, 0, 1, first(127));
    b.SetCellText(0, 1, 0, "=LEN(A1)");
    b.SetCellText(0, 1, 1, "=LEFT(A1,129)");
    b.SetCellText(0, 1, 2, P("=LEN(\"Ōtaki\")"));
    b.SetCellText(0, 1, 3, "=LEN(A2)");
    b.SetCellText(0, 1, 4, "=LEFT(A2,126)");
    EXPECT_EQ(b.GetCellText(0, 1, 0), count);
    EXPECT_EQ(b.GetCellText(0, 1, 1), first(129));
    EXPECT_EQ(b.GetCellText(0, 1, 2), "5");
    EXPECT_EQ(b.GetCellText(0, 1, 3), "127");
    EXPECT_EQ(b.GetCellText(0, 1, 4), first(126));
    b.SetCellNumber(0, 2, 0, 3);
    b.SetCellText(0, 1, 5, "=LEFT(A2,C1)");
    EXPECT_EQ(b.GetCellText(0, 1, 5), first(3));
    b.SetCellNumber(0, 2, 0, 5);
    EXPECT_EQ(b.GetCellText(0, 1, 5), first(5));
    b.SetCellText(0, 0, 0, "plain");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "5");
    EXPECT_EQ(b.GetCellText(0, 1, 1), "plain");
    b.Undo();
    EXPECT_EQ(b.GetCellText(0, 1, 0), count);
    b.InsertRows(0, 0, 1);
    EXPECT_EQ(b.GetCellText(0, 1, 1), count);
    EXPECT_EQ(b.GetCellText(0, 1, 4), "127");
    EXPECT_EQ(b.GetCellText(0, 1, 6), first(5));
    b.SetCellNumber(0, 2, 1, 2);
    EXPECT_EQ(b.GetCellText(0, 1, 6), first(2));
}

// Saved as .xlsx under such a name: the parts hold the real letters (unzip),
// and the program reads back every text and sheet name.
TEST(WorkbookLetters, XlsxSavedAndReopenedKeepsTheLetters) {
    TempDir dir;
    Workbook b;
    b.RenameSheet(0, P("Tāmaki Makaurau"));
    for (size_t i = 0; i < std::size(kNames); ++i) b.SetCellText(0, 0, int32_t(i), P(kNames[i]));
    b.SetCellText(0, 1, 0, P("=CONCATENATE(\"Ō\",\"taki\")"));
    // Names past the limit of 31, twice: the second gets a number, and neither
    // is cut inside a letter.
    const std::string longName = "ĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀ";
    b.AddSheet(P(longName));
    b.AddSheet(P(longName + "x"));
    const std::string file = dir / P("Tāmaki.xlsx");
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;

    int rc = 0;
    const std::string native = platform::NativePath(file);
    const std::string shared = RunCommand("unzip -p '" + native + "' xl/sharedStrings.xml", &rc);
    ASSERT_EQ(rc, 0) << "unzip is needed";
    for (const char* name : kNames) EXPECT_NE(shared.find(name), std::string::npos) << name;
    const std::string sheet = RunCommand("unzip -p '" + native + "' xl/worksheets/sheet1.xml", &rc);
    EXPECT_NE(sheet.find("CONCATENATE(\"Ō\",\"taki\")"), std::string::npos) << sheet;
    const std::string book = RunCommand("unzip -p '" + native + "' xl/workbook.xml", &rc);
    EXPECT_NE(book.find("name=\"Tāmaki Makaurau\""), std::string::npos) << book;
    EXPECT_EQ(RunCommand("unzip -p '" + native + "' xl/workbook.xml | xmllint --noout - 2>&1", &rc), "");
    EXPECT_EQ(rc, 0);

    Workbook read;
    ASSERT_TRUE(ImportWorkbookFile(read, file, error)) << error;
    ASSERT_EQ(read.SheetCount(), 3);
    EXPECT_EQ(U(read.SheetName(0)), "Tāmaki Makaurau");
    EXPECT_EQ(U(read.SheetName(1)), "ĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀ");
    EXPECT_EQ(U(read.SheetName(2)), "ĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀ (2)");
    for (size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(U(read.GetCellText(0, 0, int32_t(i))), kNames[i]);
    EXPECT_EQ(U(read.GetCellInput(0, 1, 0)), "=CONCATENATE(\"Ō\",\"taki\")");
    EXPECT_EQ(U(read.GetCellText(0, 1, 0)), "Ōtaki");
}

// Sheet names ending in a letter beyond ASCII keep it through .xlsx, and the
// formulas naming them compute after reopening; only a name longer than the
// format's 31 letters is cut, between letters.
TEST(WorkbookLetters, SheetNamesKeepTheirLastLetterThroughXlsx) {
    struct Row {
        const char* name;
        const char* kept;
    };
    const Row rows[] = {
        {"Café", "Café"},
        {"日本", "日本"},
        {"Ωμέγα", "Ωμέγα"},
        {"Tāmakī", "Tāmakī"},
        {"🏠", "🏠"},
        // 31 letters fit; 32 lose the last one, not a byte of it.
        {"ĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀ", "ĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀ"},
        // Cut, it meets the name above and makes room for a number.
        {"ĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀō", "ĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀĀ (2)"},
    };
    TempDir dir;
    Workbook b;
    b.RenameSheet(0, "Sums");
    for (size_t i = 0; i < std::size(rows); ++i) {
        const int sheet = b.AddSheet(P(rows[i].name));
        ASSERT_EQ(U(b.SheetName(sheet)), rows[i].name);
        b.SetCellNumber(sheet, 0, 0, double(i + 1));
        b.SetCellText(0, 0, int32_t(i), P(std::string("='") + rows[i].name + "'!A1*2"));
    }
    const std::string file = dir / "names.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    Workbook read;
    ASSERT_TRUE(ImportWorkbookFile(read, file, error)) << error;
    ASSERT_EQ(read.SheetCount(), int(std::size(rows)) + 1);
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(U(read.SheetName(int(i) + 1)), rows[i].kept);
        // The formula naming the name that was cut is left aside.
        if (i + 1 < std::size(rows)) EXPECT_EQ(read.GetCellText(0, 0, int32_t(i)), std::to_string(2 * (i + 1)));
    }
}

// Files of other programs: .xlsx with shared and with inline strings, .xls,
// CSV in UTF-8; a CSV of 1252 bytes (not UTF-8) keeps its bytes as before.
TEST(WorkbookLetters, ImportedFilesBringTheLettersIn) {
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import openpyxl, xlwt' >/dev/null 2>&1"), 0)
        << "python3-openpyxl and python3-xlwt are needed";
    TempDir dir;
    const char* script = R"PY(
import sys, zipfile, openpyxl, xlwt
d = sys.argv[1]
names = ["Whangārei", "Ōtaki", "Tāmaki Makaurau", "Māngere Bridge", "日本", "Ωμέγα", "Crème"]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Ōtaki"
for n in names: ws.append([n])
wb.save(d + "/shared.xlsx")
x = xlwt.Workbook()
s = x.add_sheet("Ōtaki")
for i, n in enumerate(names): s.write(i, 0, n)
x.save(d + "/legacy.xls")
open(d + "/utf8.csv", "w", encoding="utf-8").write("\n".join(names) + "\n")
cells = "".join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>%s</t></is></c></row>' % (i + 1, i + 1, n) for i, n in enumerate(names))
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Ōtaki" sheetId="1" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
 "xl/worksheets/sheet1.xml": '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + cells + '</sheetData></worksheet>',
}
with zipfile.ZipFile(d + "/inline.xlsx", "w", zipfile.ZIP_DEFLATED) as z:
    for k, v in parts.items(): z.writestr(k, v.encode("utf-8"))
)PY";
    std::ofstream(dir / "make.py") << script;
    int rc = 0;
    const std::string out = RunCommand("/usr/bin/python3 '" + (dir / "make.py") + "' '" + dir.Path() + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    for (const char* file : {"shared.xlsx", "inline.xlsx", "legacy.xls", "utf8.csv"}) {
        SCOPED_TRACE(file);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, dir / file, error)) << error;
        if (std::string(file) != "utf8.csv") EXPECT_EQ(U(b.SheetName(0)), "Ōtaki");
        for (size_t i = 0; i < std::size(kNames); ++i) EXPECT_EQ(U(b.GetCellText(0, 0, int32_t(i))), kNames[i]);
    }
    // A CSV in the old 8-bit code page: its bytes as they are.
    WriteBytes(dir / "old.csv", "Cr\xE8me,\x80 5\nOtaki,x\n");
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, dir / "old.csv", error)) << error;
    EXPECT_EQ(b.GetCellText(0, 0, 0), "Cr\xE8me");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "\x80 5");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "Otaki");
}

} // namespace workbook_letters
