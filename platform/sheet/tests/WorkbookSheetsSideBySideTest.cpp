// A book's sheets read side by side (their parts unpacked, looked over and
// their cells made on several threads) make the book one thread makes:
// cells, formulas, shared and inline strings, styles, names, comments,
// conditional formats, sizes and merges; and a damaged sheet, or more cells
// than the file may bring, is refused with the message reading the sheets
// in order gives.
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/formula/FormulaEngine.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::sheet;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace workbook_sheets_side_by_side {

// Sheets of the book the script writes: each its rows' XML (Python
// expressions of `n`, the sheet's number from 1) from the second sheet on,
// or given whole.
const char* const kScript = R"PY(
import sys, zipfile
d, name, packing = sys.argv[1], sys.argv[2], zipfile.ZIP_STORED if sys.argv[3] == "stored" else zipfile.ZIP_DEFLATED
rows, sheets = int(sys.argv[4]), int(sys.argv[5])
damaged = {int(k): v for k, v in (a.split("=", 1) for a in sys.argv[6:])}
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
places = ["Whangārei", "Ōtaki", "O\u0304taki", "Tāmaki"]
def cells(n):
    out = []
    for k in range(1, rows + 1):
        size = ' ht="30" customHeight="1"' if k == 2 else ''
        prev = f"'Sheet {n - 1}'!B{k}+A{k}" if n > 1 else f"A{k}*2"
        f = f'<f>{prev}</f>' if k == 1 else f'<f t="shared" si="0"/>' if n > 1 else f'<f>{prev}</f>'
        if n > 1 and k == 1: f = f'<f t="shared" ref="B1:B{rows}" si="0">{prev}</f>'
        out.append(f'<row r="{k}"{size}><c r="A{k}" s="{k % 3}"><v>{(k * 7 + n) % 23 * 0.5}</v></c>'
                   f'<c r="B{k}">{f}<v>0</v></c>'
                   f'<c r="C{k}" t="inlineStr"><is><t>{places[(k + n) % 4]} {k % 5}</t></is></c>'
                   f'<c r="D{k}" t="s"><v>{(k + n) % 3}</v></c>'
                   f'<c r="E{k}" t="b"><v>{k % 2}</v></c></row>')
    return "".join(out)
def sheet(n):
    body = damaged.get(n, cells(n))
    if body.startswith("repeat:"):
        count, text = body[7:].split(":", 1)
        body = text * int(count)
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet ' + main + '>'
            '<cols><col min="1" max="1" width="' + str(10 + n) + '" customWidth="1"/></cols><sheetData>' + body +
            '</sheetData><mergeCells count="1"><mergeCell ref="G' + str(n) + ':H' + str(n + 1) + '"/></mergeCells>'
            '<conditionalFormatting sqref="A1:A' + str(rows) + '"><cfRule type="cellIs" dxfId="' + str(n % 2) +
            '" priority="1" operator="greaterThan"><formula>' + str(n) + '</formula></cfRule></conditionalFormatting></worksheet>')
types = ''.join(f'<Override PartName="/xl/worksheets/sheet{n}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
                f'<Override PartName="/xl/comments{n}.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml"/>' for n in range(1, sheets + 1))
parts = {
 "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' + types + '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>',
 "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook ' + main + '><sheets>' + ''.join(f'<sheet name="Sheet {n}" sheetId="{n}" r:id="rId{n}"/>' for n in range(1, sheets + 1)) + '</sheets><definedNames><definedName name="Rohe">\'Sheet 1\'!$A$1:$A$4</definedName><definedName name="Ōtaki" localSheetId="1">\'Sheet 2\'!$C$2</definedName></definedNames></workbook>',
 "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + ''.join(f'<Relationship Id="rId{n}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet{n}.xml"/>' for n in range(1, sheets + 1)) + '<Relationship Id="rIdS" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rIdT" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
 "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="0.00"/></numFmts><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="14"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs><dxfs count="2"><dxf><font><b/></font></dxf><dxf><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf></dxfs></styleSheet>',
 "xl/sharedStrings.xml": '<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3"><si><t>Whangārei</t></si><si><t>O\u0304taki</t></si><si><t>Kirikiriroa</t></si></sst>',
}
for n in range(1, sheets + 1):
    parts[f"xl/worksheets/sheet{n}.xml"] = sheet(n)
    parts[f"xl/worksheets/_rels/sheet{n}.xml.rels"] = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments" Target="../comments' + str(n) + '.xml"/></Relationships>'
    parts[f"xl/comments{n}.xml"] = '<?xml version="1.0" encoding="UTF-8"?><comments xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><authors><author>a</author></authors><commentList><comment ref="C' + str(n) + '" authorId="0"><text><t>Kōrero ' + str(n) + '</t></text></comment></commentList></comments>'
with zipfile.ZipFile(d + "/" + name, "w", packing) as z:
    for k, t in parts.items(): z.writestr(k, t)
)PY";

// Writes `name` in dir: `sheets` sheets of `rows` rows each; `damaged`
// gives a sheet's (from 1) sheetData content in place of its cells
// ("3=<row r=\"0\"/>"; "2=repeat:COUNT:TEXT" for TEXT COUNT times).
void WriteBook(const TempDir& dir, const std::string& name, bool stored, int rows, int sheets,
               const std::vector<std::string>& damaged = {}) {
    std::ofstream(dir / "make.py") << kScript;
    std::string args;
    for (const std::string& d : damaged) args += " '" + d + "'";
    int rc = 0;
    const std::string out = RunCommand("/usr/bin/python3 '" + (dir / "make.py") + "' '" + dir.Path() + "' '" + name +
                                           "' " + (stored ? "stored" : "packed") + " " + std::to_string(rows) + " " +
                                           std::to_string(sheets) + args + " 2>&1",
                                       &rc);
    ASSERT_EQ(rc, 0) << out;
}

// The threads the reading and the calculation use, given back at the end.
struct Threads {
    explicit Threads(unsigned n) { formula::Engine::SetThreads(n); }
    ~Threads() { formula::Engine::SetThreads(0); }
};

// Everything the book shows of what it read, through its own readers.
std::string Describe(const Workbook& book) {
    std::ostringstream out;
    out << DumpBook(book);
    for (const DefinedName& n : book.Names()) out << "name " << n.Name << " " << n.Sheet << " " << n.Formula << "\n";
    for (int s = 0; s < book.SheetCount(); ++s) {
        for (const auto& [col, w] : book.ColumnWidths(s)) out << "width " << s << " " << col << " " << w << "\n";
        for (const auto& [row, h] : book.RowHeights(s)) out << "height " << s << " " << row << " " << h << "\n";
        for (int32_t r = 0; r <= book.LastRow(s); ++r)
            for (int32_t c = 0; c < 5; ++c) {
                if (book.HasCellComment(s, c, r)) out << "comment " << s << " " << c << "," << r << " " << book.GetCellComment(s, c, r) << "\n";
                CellStyle st;
                if (book.ConditionalStyle(s, c, r, st))
                    out << "conditional " << s << " " << c << "," << r << " " << st.Bold << " " << st.Fill << "\n";
            }
    }
    return out.str();
}

struct Read {
    bool Ok = false;
    std::string Error, Book;
};

Read ReadOn(unsigned threads, const std::string& path) {
    Threads t(threads);
    Workbook book;
    Read r;
    r.Ok = ImportWorkbookFile(book, path, r.Error);
    if (r.Ok) r.Book = Describe(book);
    return r;
}

// Packed and stored parts are cases of their own: each book read four
// times takes half a minute under the sanitizers.
class WorkbookSheetsSideBySideParts : public ::testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Each, WorkbookSheetsSideBySideParts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Stored" : "Packed");
                         });

TEST_P(WorkbookSheetsSideBySideParts, SheetsReadOnSeveralThreadsMakeTheBookOneThreadMakes) {
    TempDir dir;
    {
        const bool stored = GetParam();
        // Rows enough that each sheet's packed text is read in several pieces.
        WriteBook(dir, "book.xlsx", stored, 3000, 5);
        const Read one = ReadOn(1, dir / "book.xlsx");
        ASSERT_TRUE(one.Ok) << one.Error;
        // What the book holds at all: each sheet's cells read, inline texts
        // on every sheet, a comment and a conditional format applied.
        for (const char* seen : {"sheet Sheet 5", "E3000 [FALSE]", "='Sheet 4'!B3000+A3000", "Whang", "Kirikiriroa",
                                 "comment 4 2,4", "conditional 2 0,", "width 3 0", "height 0 1", "name Rohe -1"})
            EXPECT_NE(one.Book.find(seen), std::string::npos) << seen;
        for (unsigned threads : {2u, 3u, 8u}) {
            const Read many = ReadOn(threads, dir / "book.xlsx");
            ASSERT_TRUE(many.Ok) << many.Error;
            EXPECT_TRUE(many.Book == one.Book) << (stored ? "stored, " : "packed, ") << threads << " threads";
        }
    }
}

TEST(WorkbookSheetsSideBySide, ADamagedSheetAmongGoodOnesIsRefusedAsInOrder) {
    const struct {
        const char* What;
        std::vector<std::string> Damaged;
    } cases[] = {
        {"row zero on the last sheet", {"4=<row r=\"0\"><c r=\"A1\"><v>1</v></c></row>"}},
        {"a cell outside its row in the middle", {"2=<row r=\"3\"><c r=\"A4\"><v>1</v></c></row>"}},
        // Two damaged sheets: the first in order is told.
        {"two damaged sheets", {"2=<row r=\"1\"><c r=\"ZZZZ1\"><v>1</v></c></row>",
                                "3=<row r=\"0\"><c r=\"A1\"><v>1</v></c></row>"}},
        {"a cell not closed", {"1=<row r=\"1\"><c r=\"A1\"><v>1</v>"}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteBook(dir, "book.xlsx", false, 200, 4, c.Damaged);
        const Read one = ReadOn(1, dir / "book.xlsx");
        EXPECT_FALSE(one.Ok) << c.What;
        EXPECT_FALSE(one.Error.empty()) << c.What;
        for (unsigned threads : {2u, 4u}) {
            const Read many = ReadOn(threads, dir / "book.xlsx");
            EXPECT_EQ(many.Ok, one.Ok) << c.What;
            EXPECT_EQ(many.Error, one.Error) << c.What << ", " << threads << " threads";
        }
    }
    // The messages differ by the sheet that is damaged first.
    WriteBook(dir, "first.xlsx", false, 50, 3, {"1=<row r=\"3\"><c r=\"A4\"><v>1</v></c></row>", "3=<row r=\"0\"/>"});
    WriteBook(dir, "last.xlsx", false, 50, 3, {"3=<row r=\"0\"/>"});
    const Read first = ReadOn(4, dir / "first.xlsx"), last = ReadOn(4, dir / "last.xlsx");
    EXPECT_NE(first.Error, last.Error);
    EXPECT_EQ(first.Error, ReadOn(1, dir / "first.xlsx").Error);
}

// A sheet's packed bytes damaged among good sheets: the archive is refused
// alike whether its parts are unpacked together or in order.
TEST(WorkbookSheetsSideBySide, ADamagedPartAmongGoodOnesIsRefusedAsInOrder) {
    TempDir dir;
    WriteBook(dir, "book.xlsx", false, 3000, 4);
    std::string bytes;
    {
        std::ifstream in(dir / "book.xlsx", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const Read whole = ReadOn(4, dir / "book.xlsx");
    ASSERT_TRUE(whole.Ok) << whole.Error;
    // Bytes a way into the third sheet's packed text.
    const size_t at = bytes.find("xl/worksheets/sheet3.xml");
    ASSERT_NE(at, std::string::npos);
    for (size_t k = at + 3000; k < at + 3064; ++k) bytes[k] = char(0xFF - uint8_t(bytes[k]));
    std::ofstream(dir / "damaged.xlsx", std::ios::binary) << bytes;
    const Read one = ReadOn(1, dir / "damaged.xlsx");
    EXPECT_FALSE(one.Ok);
    EXPECT_EQ(one.Error, "damaged zip archive");
    for (unsigned threads : {2u, 4u}) {
        const Read many = ReadOn(threads, dir / "damaged.xlsx");
        EXPECT_EQ(many.Ok, one.Ok);
        EXPECT_EQ(many.Error, one.Error) << threads << " threads";
    }
}

// A small packed file may bring only so many cells: the sheets together,
// read side by side, pass that as they do one after the other (a damaged
// sheet after the cells ran out is not the one told, one before is).
TEST(WorkbookSheetsSideBySide, TooManyCellsAcrossTheSheetsAreRefusedAsInOrder) {
    // 150,000 cells that pack into a few kilobytes: one such sheet fits a
    // small file's cells, two do not.
    std::string row = "<row>";
    for (int c = 0; c < 10; ++c) row += "<c><v>1</v></c>";
    const std::string many = "repeat:15000:" + row + "</row>";
    const struct {
        const char* What;
        std::vector<std::string> Sheets;
        const char* Error;
    } cases[] = {
        {"one large sheet", {"2=" + many}, ""},
        {"two large sheets", {"2=" + many, "3=" + many}, "too many cells"},
        {"damaged after the cells ran out", {"2=" + many, "3=" + many, "4=<row r=\"0\"/>"}, "too many cells"},
        {"damaged before", {"1=<row r=\"0\"/>", "2=" + many, "3=" + many}, nullptr},
    };
    TempDir dir;
    for (const auto& c : cases) {
        WriteBook(dir, "big.xlsx", false, 100, 4, c.Sheets);
        const Read one = ReadOn(1, dir / "big.xlsx");
        if (c.Error) {
            EXPECT_EQ(one.Ok, !*c.Error) << c.What;
            EXPECT_EQ(one.Error, c.Error) << c.What;
        } else {
            EXPECT_FALSE(one.Ok) << c.What;
            EXPECT_NE(one.Error, "too many cells") << c.What;
        }
        for (unsigned threads : {2u, 4u}) {
            const Read side = ReadOn(threads, dir / "big.xlsx");
            EXPECT_EQ(side.Ok, one.Ok) << c.What;
            EXPECT_EQ(side.Error, one.Error) << c.What;
            EXPECT_TRUE(side.Book == one.Book) << c.What;
        }
    }
}

} // namespace workbook_sheets_side_by_side
