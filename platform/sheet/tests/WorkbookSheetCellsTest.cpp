// An .xlsx sheet's cells read by the workbook's own pass over the sheet
// (rows and cells with and without their numbers, shared strings, numbers,
// truth values, errors and formula strings, shared formulas, entities,
// formats) come out as the library reader makes them: the same book is
// also written with a comment inside each sheet's cells, which leaves the
// sheet to the library reader.
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace platform::sheet;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace workbook_sheet_cells {

// Builds small .xlsx books with a Python script and reads them back through ImportWorkbookFile, to
// hold the two ways of reading a sheet's cells against each other. Row texts go through WriteBook,
// which wraps them in a whole package; a comment ahead of the first row decides which reader takes
// the sheet. One test sets both results side by side and against written-out values, one checks
// that broken rows are refused, and one checks that equal inline texts share storage. Expected
// texts with letters beyond ASCII pass through P, because the workbook hands them out in the
// program's own form, not in UTF-8.
std::string P(const std::string& utf8) {
    return platform::Utf8ToCp1252(utf8);
}

// Row 2 and its cells carry no numbers, so their places follow from order alone: the row after 1,
// then A2, B2 and C2. Row 3 is left out and row 7 is empty, so counting rows is not enough where
// numbers are given. Styles 1 and 2 are the 0.00 and the date format of the styles part in
// WriteBook. Shared string 0 is Whangārei, 1 the decomposed Ōtaki, 2 the composed one.
const char* const kRohe = R"X(
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>12.5</v></c><c r="C1" s="1"><v>3.14159</v></c><c r="D1" t="b"><v>1</v></c><c r="E1" t="e"><v>#N/A</v></c><c r="F1" s="2"/></row>
<row><c t="s"><v>1</v></c><c><v>-0.1</v></c><c t="str"><f>A2&amp;" &#8211; "&amp;"&#x14D;"</f><v>x</v></c></row>
<row r="4" spans="1:4"><c r="A4"><v>1E+20</v></c><c r="B4"><f t="shared" ref="B4:B6" si="0">A4*2</f><v>0</v></c><c r="C4"><f>SUM(A1:B4)</f></c><c r="D4"><v></v></c></row>
<row r="5"><c r="A5"><v>7</v></c><c r="B5"><f t="shared" si="0"/><v>14</v></c><c r="C5" s="2"><v>45000</v></c></row>
<row r="6"><c r="A6" t="s"><v>2</v></c><c r="B6"><f t="shared" si="0"/></c><c r="C6"><f>IF(A5&gt;5,"&lt;big&gt;","small")</f></c></row>
<row r="7"/>
<row r="8"><c r="C8"><f>'Ōtaki'!A1&amp;" "&amp;'Ōtaki'!B1</f></c><c r="D8" t="inlineStr"><is><t>inline</t></is></c><c r="E8" t="inlineStr" s="1"><is><t xml:space="preserve">O&#x304;taki &amp; Whangārei </t></is></c><c r="F8" t="inlineStr"/></row>
<row r="9"><c r="D9" t="inlineStr"><is><t>Ōtaki</t></is></c></row>
)X";

// Shared formula index 0 is used on the first sheet too, so a reader must keep these indexes apart
// by sheet. C3 has no formula text of its own and takes B3's moved one column right: Rohe!A4/A1
// becomes Rohe!B4/B1.
const char* const kOtaki = R"X(
<row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1"><f>Rohe!B1+1</f></c></row>
<row r="3"><c r="B3"><f t="shared" ref="B3:C3" si="0">Rohe!A4/A1</f></c><c r="C3"><f t="shared" si="0"/></c></row>
)X";

// Writes `name` into dir: two sheets of the cells above, each either as
// they are or with a comment before its first row, packed or stored, and
// on the first sheet `more` rows from row 20 on (numbers, inline strings
// and formulas: several pieces of the sheet's text).
void WriteBook(const TempDir& dir, const std::string& name, const std::string& rohe,
               const std::string& otaki, bool comment, bool stored = false, int more = 0) {
    std::string rows = rohe;
    // Starting at 20 keeps these rows clear of the hand-written ones, which end at 9, and of the
    // merge E9:F10. Row 20 holds 5.000000, the text Whangārei 20 with a combining macron, and the
    // formula A20*2&B20; odd rows hold the composed Ōtaki. The formula's ampersand has to be
    // written as an entity, or the sheet would not be well-formed XML.
    for (int k = 20; k < 20 + more; ++k) {
        const std::string n = std::to_string(k);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + std::to_string(k * 0.25) +
                "</v></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" +
                (k % 2 ? "Ōtaki " : "Whanga\u0304rei ") + n + "</t></is></c><c r=\"C" + n +
                "\"><f>A" + n + "*2&amp;B" + n + "</f></c></row>";
    }
    // The stream is a temporary that closes at the end of its statement, so the rows are on disk
    // before Python opens them.
    std::ofstream(dir / "rohe.xml") << (comment ? "<!-- kept -->" : "") << rows;
    std::ofstream(dir / "otaki.xml") << (comment ? "<!-- kept -->" : "") << otaki;
    const std::string script = R"PY(
import sys, zipfile
d, name, packing = sys.argv[1], sys.argv[2], zipfile.ZIP_STORED if sys.argv[3] == "stored" else zipfile.ZIP_DEFLATED
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
def sheet(cells, merges=""):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet ' + main + '><dimension ref="A1:F8"/><sheetData>'
            + open(d + "/" + cells, encoding="utf-8").read() + '</sheetData>' + merges + '</worksheet>')
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook ' + main + '><sheets><sheet name="Rohe" sheetId="1" r:id="rId2"/><sheet name="Ōtaki" sheetId="2" r:id="rId1"/></sheets></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
 "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="0.00"/></numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs></styleSheet>',
 "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3"><si><t>Whangārei</t></si><si><t>O\u0304taki</t></si><si><t>Ōtaki</t></si></sst>',
 "xl/worksheets/sheet1.xml": sheet("rohe.xml", '<mergeCells count="1"><mergeCell ref="E9:F10"/></mergeCells>'),
 "xl/worksheets/sheet2.xml": sheet("otaki.xml"),
}
with zipfile.ZipFile(d + "/" + name, "w", packing) as z:
    for n, t in parts.items(): z.writestr(n, t)
)PY";
    std::ofstream(dir / "make.py") << script;
    int rc = 0;
    // Standard error is joined to the output so that a Python traceback shows up in the
    // assertion's message.
    const std::string out =
        RunCommand("/usr/bin/python3 '" + (dir / "make.py") + "' '" + dir.Path() + "' '" + name +
                       "' " + (stored ? "stored" : "packed") + " 2>&1",
                   &rc);
    // ASSERT_EQ needs a function returning void and leaves only this helper: the calling test is
    // marked failed but runs on to its import.
    ASSERT_EQ(rc, 0) << out;
}

TEST(WorkbookSheetCells, CellsReadAsTheLibraryReaderReadsThem) {
    constexpr int kMore = 20000;
    TempDir dir;
    // The reference book is written and read once; both passes of the loop below compare against
    // it.
    WriteBook(dir, "library.xlsx", kRohe, kOtaki, true, false, kMore);
    Workbook library;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(library, dir / "library.xlsx", error)) << error;
    ASSERT_EQ(library.SheetCount(), 2);
    // The last row is 20019, index 20018, and odd, so its column B reads Ōtaki 20019. This shows
    // that the reference was read to its end; otherwise two books cut short alike would compare as
    // equal.
    ASSERT_EQ(library.GetCellText(0, 1, 20 + kMore - 2),
              P("Ōtaki ") + std::to_string(20 + kMore - 1));
    // Each pass writes ours.xlsx anew and reads it into a fresh Workbook, so nothing carries over
    // from the packed book to the stored one.
    for (bool stored : {false, true}) {
        WriteBook(dir, "ours.xlsx", kRohe, kOtaki, false, stored, kMore);
        Workbook ours;
        ASSERT_TRUE(ImportWorkbookFile(ours, dir / "ours.xlsx", error)) << error;
        ASSERT_EQ(ours.SheetCount(), 2);
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(ours.SheetName(s), library.SheetName(s));
            EXPECT_EQ(ours.LastRow(s), library.LastRow(s)) << s;
            EXPECT_EQ(ours.Merges(s).size(), library.Merges(s).size()) << s;
            // Keeps a broad failure readable. The count is looked at only between rows, so a sheet
            // prints at most 11 mismatches: 4 before the last row visited and 7 within it.
            int differ = 0;
            for (int32_t r = 0; r <= library.LastRow(s) && differ < 5; ++r)
                for (int32_t c = 0; c < 7; ++c) {
                    // The three are compared apart because one can differ while another agrees:
                    // the input 45000 shows as a date, and a formula can show the same text as a
                    // plain value. Columns run to G, one past the last in use, so a stray cell
                    // there is noticed.
                    const bool same = ours.GetCellKind(s, c, r) == library.GetCellKind(s, c, r) &&
                                      ours.GetCellInput(s, c, r) == library.GetCellInput(s, c, r) &&
                                      ours.GetCellText(s, c, r) == library.GetCellText(s, c, r);
                    EXPECT_TRUE(same)
                        << (stored ? "stored " : "packed ") << s << " " << c << "," << r << ": "
                        << ours.GetCellInput(s, c, r) << " / " << library.GetCellInput(s, c, r);
                    differ += !same;
                }
        }
        // The written-out values need only the packed book, since the stored one has just been
        // held against the same reference cell by cell.
        if (stored) continue;
        // And what they are.
        struct Expect {
            int Sheet;
            const char* Cell;
            std::string Input, Shown;
        };
        // Values the file carries beside formulas are not what shows: C2 carries x and B4 carries
        // 0, yet they show the joined text and 2E+020. B6 doubles a text and so gives #VALUE!. C3
        // on the second sheet divides Rohe's B4 by its own B1, which is 12.5 + 1 = 13.5, hence
        // 2E+20 / 13.5 = 1.48E+19.
        const Expect expected[] = {
            {0, "A1", P("Whangārei"), P("Whangārei")},
            {0, "C1", "3.14159", "3.14"},
            {0, "D1", "TRUE", "TRUE"},
            {0, "E1", "", ""},
            {0, "A2", P("O\u0304taki"), P("O\u0304taki")},
            {0, "B2", "-0.1", "-0.1"},
            {0, "C2", P("=A2&\" – \"&\"ō\""), P("O\u0304taki – ō")},
            {0, "A4", "1E+20", "1E+020"},
            {0, "B4", "=A4*2", "2E+020"},
            {0, "B5", "=A5*2", "14"},
            {0, "B6", "=A6*2", "#VALUE!"},
            {0, "C5", "45000", "15/03/2023"},
            {0, "C6", "=IF(A5>5,\"<big>\",\"small\")", "<big>"},
            {0, "C8", P("='Ōtaki'!A1&\" \"&'Ōtaki'!B1"), P("Ōtaki 13.5")},
            {0, "D8", "inline", "inline"},
            {0, "E8", P("O\u0304taki & Whangārei "), P("O\u0304taki & Whangārei ")},
            {0, "F8", "", ""},
            {1, "B3", "=Rohe!A4/A1", "#VALUE!"},
            {1, "C3", "=Rohe!B4/B1", "1.48148148148148E+019"},
        };
        // "A1" to its column and row (one letter).
        const auto at = [](const char* cell) { return std::pair<int32_t, int32_t>(cell[0] - 'A', std::stoi(cell + 1) - 1); };
        for (const Expect& e : expected) {
            // Both are zero-based, as the workbook's calls take them: C5 becomes column 2, row 4.
            const auto [col, row] = at(e.Cell);
            EXPECT_EQ(ours.GetCellInput(e.Sheet, col, row), e.Input) << e.Cell;
            EXPECT_EQ(ours.GetCellText(e.Sheet, col, row), e.Shown) << e.Cell;
        }
        // The merge list stands after the cells in the sheet's XML, so this also shows that what
        // follows the cells is still read.
        EXPECT_EQ(ours.Merges(0).size(), 1u);
        // Cells of one text share its letters, whether the file shares the
        // string or writes it inline; the decomposed Ōtaki is another text.
        const auto letters = [&](int sheet, const char* cell) {
            const auto [col, row] = at(cell);
            const CellData* d = detail::Sheet(ours, sheet).Find(col, row);
            // Block stands for the storage of the cell's input, so equal addresses mean shared
            // letters and not merely equal text. A cell that isn't there gives null.
            return d ? d->OwnInput().Block() : nullptr;
        };
        const struct {
            int SheetA;
            const char* CellA;
            int SheetB;
            const char* CellB;
            bool Shared;
        } pairs[] = {
            {0, "A6", 1, "A1", true},   // one shared string on two sheets
            {0, "D9", 0, "A6", true},   // inline, shared
            {0, "A2", 0, "A6", false},  // O + macron, Ō
        };
        for (const auto& p : pairs) {
            // Without this, two missing cells would both give null and pass as shared.
            ASSERT_NE(letters(p.SheetA, p.CellA), nullptr) << p.CellA;
            EXPECT_EQ(letters(p.SheetA, p.CellA) == letters(p.SheetB, p.CellB), p.Shared) << p.CellA << " / " << p.CellB;
        }
    }
}

// A damaged sheet is refused as the library reader refuses it.
TEST(WorkbookSheetCells, DamagedRowsAndCellsAreRefusedBothWays) {
    // Rows count from 1, a cell's address must name the row it stands in, and columns end at XFD,
    // which ZZZZ lies far beyond.
    const std::pair<const char*, const char*> damaged[] = {
        {"row zero", R"X(<row r="0"><c r="A1"><v>1</v></c></row>)X"},
        {"a cell outside its row", R"X(<row r="3"><c r="A4"><v>1</v></c></row>)X"},
        {"a cell address past the sheet", R"X(<row r="1"><c r="ZZZZ1"><v>1</v></c></row>)X"},
    };
    for (const auto& [what, rows] : damaged)
        for (bool comment : {false, true}) {
            TempDir dir;
            // The second sheet is sound, so the refusal comes from the first sheet's rows, and one
            // bad sheet is enough to fail the whole import.
            WriteBook(dir, "book.xlsx", rows, kOtaki, comment);
            Workbook b;
            std::string error;
            EXPECT_FALSE(ImportWorkbookFile(b, dir / "book.xlsx", error))
                << what << (comment ? " (library)" : "");
            // A refusal must also give a reason, whichever reader made it.
            EXPECT_FALSE(error.empty()) << what;
        }
}

// Texts written inline, many of them distinct (more than the reader's
// table of texts met starts with room for, so it grows while they come),
// each met again further down: every cell of one text shares its letters,
// cells of two texts never do, and each reads back as written; by our pass
// and by the library reader alike. An empty text between them reads empty
// by both (the library reader showed the text before it there).
TEST(WorkbookSheetCells, ManyInlineTextsShareLettersAcrossTheTableGrowing) {
    // Three rounds of the same texts: rows 1 to 300 bring each text for the first time, and rows
    // 301 to 900 repeat them.
    constexpr int kTexts = 300, kRows = 3 * kTexts;
    // Row k's text: one of kTexts, the precomposed and the decomposed
    // Ōtaki counted as two.
    const auto text = [](int k) {
        // Numbers t = 2j and 2j + 1 give the same j after the name, so each such pair differs only
        // in how Ō is written. Row 1 and row 301 both have t = 1 and read Ōtaki 0 in the composed
        // form.
        const int t = k % kTexts;
        return std::string(t % 2 ? "Ōtaki " : "O\u0304taki ") + std::to_string(t / 2);
    };
    std::string rows;
    for (int k = 1; k <= kRows; ++k) {
        const std::string n = std::to_string(k);
        // Column B holds an empty inline text in each row, between one filled text and the next.
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"inlineStr\"><is><t>" + text(k) +
                "</t></is></c><c r=\"B" + n + "\" t=\"inlineStr\"><is><t></t></is></c></row>";
    }
    for (bool comment : {false, true}) {
        TempDir dir;
        WriteBook(dir, "texts.xlsx", rows, kOtaki, comment);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, dir / "texts.xlsx", error)) << error;
        const SheetData& sheet = detail::Sheet(b, 0);
        // One slot per text, holding the storage address seen where that text first came up.
        std::vector<const void*> first(kTexts, nullptr);
        for (int k = 1; k <= kRows; ++k) {
            ASSERT_EQ(b.GetCellInput(0, 0, k - 1), P(text(k))) << k << (comment ? " (library)" : "");
            EXPECT_EQ(b.GetCellInput(0, 1, k - 1), "") << k << (comment ? " (library)" : "");
            const CellData* d = sheet.Find(0, k - 1);
            ASSERT_NE(d, nullptr) << k;
            // A reference, so that the assignment below fills the slot itself. Later rows with the
            // same text are then held to that first address.
            const void*& seen = first[size_t(k % kTexts)];
            if (!seen) seen = d->OwnInput().Block();
            EXPECT_EQ(d->OwnInput().Block(), seen) << k << (comment ? " (library)" : "");
        }
        // Sorting brings equal addresses together, so finding no equal neighbours proves that all
        // 300 differ. Slots left null would count as equal and fail as well.
        std::sort(first.begin(), first.end());
        EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end()) << (comment ? "library" : "ours");
    }
}

} // namespace workbook_sheet_cells
