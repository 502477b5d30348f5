// Workbook files judged by outside programs: openpyxl reads what we write
// and writes fixtures we read; gnumeric's ssconvert recalculates our
// formulas and converts fixtures to .ods and .csv; xlwt writes legacy .xls.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/sheet/WorkbookData.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"
#include "platform/sheet/tests/support/BookDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <unistd.h>

using namespace platform::sheet;
namespace fs = std::filesystem;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

// Debian's python with its openpyxl and xlwt, not a user's own interpreter.
const char* kPython = "/usr/bin/python3";

bool HavePythonModules() {
    return std::system((std::string(kPython) + " -c 'import openpyxl, xlwt' >/dev/null 2>&1").c_str()) == 0;
}
bool HaveSsconvert() { return std::system("command -v ssconvert >/dev/null 2>&1") == 0; }

std::string RunPython(const TempDir& dir, const std::string& script, const std::string& arg) {
    std::string path = dir / "script.py";
    std::ofstream(path) << script;
    int rc = 0;
    std::string out = RunCommand(std::string(kPython) + " " + path + " '" + arg + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
}

std::map<std::string, std::string> Lines(const std::string& text) {
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        auto sp = line.find(' ');
        if (sp != std::string::npos) m[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return m;
}

} // namespace

// Our .xlsx as openpyxl reads it: values, fonts, alignment, fill, edges and
// merges, cell by cell.
TEST(WorkbookFiles, OpenpyxlReadsOurXlsx) {
    ASSERT_TRUE(HavePythonModules()) << "python3-openpyxl and python3-xlwt are needed (scripts/install-deps.sh)";
    TempDir dir;
    Workbook b;
    b.RenameSheet(0, "Points");
    struct Row {
        int32_t col, row;
        const char* text;
        std::function<void(CellStyle&)> style;
        const char* judged;  // what openpyxl reports: value|font|size|b i u|align|fill|left top right bottom
    } rows[] = {
        {0, 0, "Name", [](CellStyle& s) { s.Bold = true; }, "Name|Arial|10.0|True False None|None|None|None None None None"},
        {1, 0, "12.5", [](CellStyle& s) { s.Italic = true; s.Align = HAlign::Right; }, "12.5|Arial|10.0|False True None|right|None|None None None None"},
        {2, 0, "caf\xE9", [](CellStyle& s) { s.Underline = true; s.Align = HAlign::Center; s.FontName = "Tahoma"; s.FontSize = 14; },
         "caf\xC3\xA9|Tahoma|14.0|False False single|center|None|None None None None"},
        {0, 1, "-3", [](CellStyle& s) { s.Fill = 0xFF8000; s.Align = HAlign::Left; }, "-3|Arial|10.0|False False None|left|FFFF8000|None None None None"},
        {1, 1, "edges", [](CellStyle& s) { s.Edges[edLeft] = esThin; s.Edges[edTop] = esThick; s.Edges[edRight] = esDouble; s.Edges[edBottom] = esThin; },
         "edges|Arial|10.0|False False None|None|None|thin thick double thin"},
        {2, 1, "=B1*2", [](CellStyle& s) { s.FontSize = 8; }, "=B1*2|Arial|8.0|False False None|None|None|None None None None"},
        {0, 3, "merged", [](CellStyle& s) { s.Bold = true; }, "merged|Arial|10.0|True False None|None|None|None None None None"},
    };
    for (const auto& r : rows) {
        b.SetCellText(0, r.col, r.row, r.text);
        b.ModifyStyle(0, {r.col, r.row, r.col, r.row}, r.style);
    }
    b.Merge(0, {0, 3, 2, 4});
    b.AddSheet("Second");
    b.SetCellText(1, 0, 0, "other sheet");
    std::string file = dir / "out.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    EXPECT_FALSE(fs::exists(file + ".$$$"));
    const char* script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print("sheets", ",".join(wb.sheetnames))
ws = wb["Points"]
for row in ws.iter_rows(min_row=1, max_row=5, max_col=3):
    for c in row:
        if c.value is None: continue
        f = c.font
        fill = c.fill.fgColor.rgb if c.fill.fill_type == "solid" else None
        b = c.border
        print(c.coordinate, "|".join(str(x) for x in [c.value, f.name, f.sz, "%s %s %s" % (f.b, f.i, f.u), c.alignment.horizontal, fill,
              " ".join(str(e.style) for e in (b.left, b.top, b.right, b.bottom))]))
print("merges", " ".join(sorted(str(m) for m in ws.merged_cells.ranges)))
print("second", wb["Second"]["A1"].value)
)PY";
    auto seen = Lines(RunPython(dir, script, file));
    EXPECT_EQ(seen["sheets"], "Points,Second");
    EXPECT_EQ(seen["merges"], "A4:C5");
    EXPECT_EQ(seen["second"], "other sheet");
    for (const auto& r : rows) EXPECT_EQ(seen[CellName(r.col, r.row)], r.judged) << CellName(r.col, r.row);
}

// The results our .xlsx caches are of their kinds: truth values as truth
// values, errors as errors (ours a file has no name for as "#VALUE!"),
// numbers and texts as before; what openpyxl reads without computing.
TEST(WorkbookFiles, XlsxCachesTruthValuesAndErrorsAsTheirKinds) {
    ASSERT_TRUE(HavePythonModules()) << "python3-openpyxl and python3-xlwt are needed (scripts/install-deps.sh)";
    TempDir dir;
    Workbook b;
    const struct {
        const char* Cell;
        const char* Typed;
        const char* Read;  // value type, value
    } cells[] = {
        {"A1", "=1=1", "b True"},          {"B1", "=1>2", "b False"},        {"C1", "=1/0", "e #DIV/0!"},
        {"D1", "=NA()", "e #N/A"},         {"E1", "=NOSUCH(1)", "e #NAME?"}, {"F1", "=G1", "e #VALUE!"},
        {"G1", "=F1", "e #VALUE!"},        {"H1", "=\"TRUE\"", "s TRUE"},  {"I1", "=\"#N/A\"", "s #N/A"},
        {"J1", "=ISERROR(C1)", "b True"},  {"K1", "=2.5*2", "n 5"},          {"L1", "TRUE", "s TRUE"},
        {"A2", "=SUM(#REF!)", "e #REF!"}, {"B2", "=AND(1,0)", "b False"},
        {"C2", "=SUM(A3:B4 C5:D6)", "e #NULL!"}, {"D2", "=#NULL!", "e #NULL!"},
    };
    for (const auto& c : cells) b.SetCellText(0, c.Cell[0] - 'A', std::atoi(c.Cell + 1) - 1, c.Typed);
    b.AddSheet("Zwei");
    b.SetCellText(1, 3, 4, "=OR(0,1)");
    const std::string file = dir / "kinds.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    const char* script = R"PY(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
for ws in wb.worksheets:
    for row in ws.iter_rows():
        for c in row:
            if c.value is None: continue
            v = c.value
            if isinstance(v, float) and v == int(v): v = int(v)
            print(ws.title + "!" + c.coordinate, c.data_type, v)
)PY";
    auto seen = Lines(RunPython(dir, script, file));
    for (const auto& c : cells) EXPECT_EQ(seen[std::string("Sheet1!") + c.Cell], c.Read) << c.Cell << " " << c.Typed;
    EXPECT_EQ(seen["Zwei!D5"], "b True");
    // Read back by the book itself, every formula and value as written.
    Workbook again;
    ASSERT_TRUE(ImportWorkbookFile(again, file, error)) << error;
    for (const auto& c : cells) {
        const int32_t col = c.Cell[0] - 'A', row = std::atoi(c.Cell + 1) - 1;
        EXPECT_EQ(again.GetCellInput(0, col, row), b.GetCellInput(0, col, row)) << c.Cell;
        EXPECT_EQ(again.GetCellText(0, col, row), b.GetCellText(0, col, row)) << c.Cell;
    }
}

// A column of one formula filled down, its rows reading numbers of changing
// formats (a date, a percentage, money, none), so that the format each
// implies changes from row to row and back; beside it place names (Ōtaki
// composed and decomposed) and texts built from them, results the file
// marks as errors and truth values, and the sheet's default width. Saved,
// read (each column now one form its cells share) and saved again: every
// part the save changes after the writer is in the file once and packed,
// and each book read back has every cell's formula, value and shown text.
TEST(WorkbookFiles, SavedFormulaColumnKeepsEachRowsFormatAndKinds) {
    constexpr int32_t kRows = 24;
    const char* const codes[] = {"dd/mm/yyyy", "0.0%", "$#,##0.00", ""};
    const std::string places[] = {"Whangārei", "Ōtaki", "O\xCC\x84taki", "Tāmaki"};
    Workbook b;
    b.BeginUpdate();
    for (int32_t r = 0; r < kRows; ++r) {
        b.SetCellNumber(0, 0, r, 45000 + r * 0.25);
        if (*codes[r % 4]) b.ModifyStyle(0, {0, r, 0, r}, [&](CellStyle& s) { s.NumberFormat = codes[r % 4]; });
        b.SetCellText(0, 4, r, platform::Utf8ToCp1252(places[r % 4] + " " + std::to_string(r)));
    }
    b.SetCellText(0, 1, 0, "=A1+1");
    b.SetCellText(0, 2, 0, "=IF(A1>45002,1/0,A1*2)");
    b.SetCellText(0, 3, 0, "=A1>45003");
    b.SetCellText(0, 5, 0, "=E1&\" \"&TEXT(A1,\"0.00\")");
    b.EndUpdate();
    ASSERT_TRUE(b.FillCells(0, {1, 0, 3, kRows - 1}, true));
    ASSERT_TRUE(b.FillCells(0, {5, 0, 5, kRows - 1}, true));
    b.SetDefaultColumnWidth(0, 90);
    // What the book shows before the save: each format the rows imply.
    EXPECT_EQ(b.GetCellText(0, 1, 0), "16/03/2023");
    EXPECT_EQ(b.GetCellText(0, 1, 1), "4500125.00%");  // a sum: the usual percentage
    EXPECT_EQ(b.GetCellText(0, 1, 2), "$45,001.50");
    EXPECT_EQ(b.GetCellText(0, 1, 3), "45001.75");
    EXPECT_EQ(b.GetCellText(0, 1, kRows - 4), "21/03/2023");
    EXPECT_EQ(b.GetCellText(0, 2, kRows - 1), "#DIV/0!");
    EXPECT_EQ(b.GetCellText(0, 3, 0), "FALSE");
    EXPECT_EQ(b.GetCellText(0, 5, 2), platform::Utf8ToCp1252("O\xCC\x84taki 2 45000.50"));

    TempDir dir;
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, dir / "column.xlsx", error)) << error;
    Workbook shared;
    ASSERT_TRUE(ImportWorkbookFile(shared, dir / "column.xlsx", error)) << error;
    // The save wrote each implied format as the cell's own; taken off again
    // (as a file of another program has them), the formulas imply them.
    shared.ModifyStyle(0, {1, 0, 3, kRows - 1}, [](CellStyle& s) { s.NumberFormat.clear(); });
    for (int32_t c : {1, 2, 3, 5}) ASSERT_TRUE(detail::Sheet(shared, 0).Find(c, kRows - 1)->SharesForm()) << c;
    const std::string file = dir / "again.xlsx";
    ASSERT_TRUE(ExportWorkbookXlsx(shared, file, error)) << error;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<files::PackedEntry> packed;
    const auto entries = files::UnpackZip(bytes, &packed);
    ASSERT_EQ(entries.size(), packed.size());
    std::map<std::string, int> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        ++seen[entries[i].first];
        if (entries[i].first != "xl/worksheets/sheet1.xml") continue;
        EXPECT_EQ(packed[i].Method, 8u) << "deflated";
        // Both later passes' marks are in the one sheet.
        EXPECT_NE(entries[i].second.find("defaultColWidth=\""), std::string::npos);
        EXPECT_NE(entries[i].second.find(" t=\"e\""), std::string::npos);
        EXPECT_NE(entries[i].second.find(" t=\"b\""), std::string::npos);
    }
    EXPECT_EQ(seen["xl/worksheets/sheet1.xml"], 1);
    for (const auto& [name, n] : seen) EXPECT_EQ(n, 1) << name;

    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, file, error)) << error;
    for (const Workbook* read : {&shared, &back}) {
        SCOPED_TRACE(read == &shared ? "saved once" : "saved again");
        EXPECT_EQ(read->View(0).DefaultColumnWidth, b.View(0).DefaultColumnWidth);
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t c = 0; c <= 5; ++c) {
                SCOPED_TRACE(CellName(c, r));
                EXPECT_EQ(read->GetCellKind(0, c, r), b.GetCellKind(0, c, r));
                EXPECT_EQ(read->GetCellInput(0, c, r), b.GetCellInput(0, c, r));
                EXPECT_EQ(read->GetCellText(0, c, r), b.GetCellText(0, c, r));
            }
    }
}

// Our formulas' values against gnumeric recalculating the same file.
TEST(WorkbookFiles, FormulaValuesMatchSsconvertRecalculating) {
    ASSERT_TRUE(HaveSsconvert()) << "gnumeric's ssconvert is needed (scripts/install-deps.sh)";
    TempDir dir;
    Workbook b;
    const char* data[] = {"3", "4.5", "-2", "10", "0.125"};
    for (int i = 0; i < 5; ++i) b.SetCellText(0, 0, i, data[i]);
    // Arithmetic, comparisons and common functions.
    const char* formulas[] = {
        "=SUM(A1:A5)", "=AVERAGE(A1:A5)", "=SUM(A1:A5)-AVERAGE(A2:A4)", "=A1*A2/A5", "=INT(A2*3.3)",
        "=IF(A3<0,1,2)", "=COUNTA(A1:A5)", "=-A3+16^0.5", "=(A1+A2)^2", "=LEN(\"abcdef\")",
        "=INT(-A2)", "=A4-A1*2+A3", "=SUM(A1:A2,A4)/3", "=IF(A1>=3,A2,A4)*2", "=LEN(CONCATENATE(\"ab\",A1))",
    };
    for (int i = 0; i < int(std::size(formulas)); ++i) b.SetCellText(0, 1, i, formulas[i]);
    std::string file = dir / "f.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    int rc = 0;
    std::string out = RunCommand("ssconvert --recalc '" + file + "' '" + (dir / "f.csv") + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    std::ifstream in(dir / "f.csv");
    std::string line;
    for (int i = 0; i < int(std::size(formulas)) && std::getline(in, line); ++i) {
        std::string theirs = line.substr(line.find(',') + 1);
        if (!theirs.empty() && theirs.back() == '\r') theirs.pop_back();
        double ours = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 1, i, ours)) << formulas[i] << " " << b.GetCellText(0, 1, i);
        EXPECT_NEAR(ours, std::atof(theirs.c_str()), 1e-9) << formulas[i];
    }
}

// Fixtures written by openpyxl (.xlsx), converted by ssconvert (.ods,
// .csv) and written by xlwt (.xls) arrive with their values; the .xlsx also
// with its styles, merges and formulas.
TEST(WorkbookFiles, FixturesOfOtherProgramsImport) {
    ASSERT_TRUE(HavePythonModules()) << "python3-openpyxl and python3-xlwt are needed";
    ASSERT_TRUE(HaveSsconvert()) << "gnumeric's ssconvert is needed";
    TempDir dir;
    const char* script = R"PY(
import sys, openpyxl, xlwt
from openpyxl.styles import Font, Alignment, PatternFill, Border, Side
d = sys.argv[1]
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
rows = [["Name", "Easting", "Northing"], ["Hut", 1750000.5, 5900000], ["Peak \u00e9", -12.25, 0.001]]
for r in rows: ws.append(r)
ws["A1"].font = Font(name="Tahoma", size=12, bold=True, italic=True, underline="single")
ws["B1"].alignment = Alignment(horizontal="center")
ws["C1"].fill = PatternFill("solid", fgColor="FF00FF00")
ws["A2"].border = Border(left=Side(style="thin"), top=Side(style="thick"), right=Side(style="double"), bottom=Side(style="medium"))
ws["D2"] = "=B2+C2"
ws["D3"] = "=SUM(B2:C3)"
ws.merge_cells("A5:B6")
ws["A5"] = "merged"
wb.create_sheet("Empty")
wb.save(d + "/fix.xlsx")
x = xlwt.Workbook()
s = x.add_sheet("Legacy")
for i, r in enumerate(rows):
    for j, v in enumerate(r): s.write(i, j, v)
x.save(d + "/fix.xls")
)PY";
    RunPython(dir, script, dir.Path());
    int rc = 0;
    std::string out = RunCommand("ssconvert '" + (dir / "fix.xlsx") + "' '" + (dir / "fix.ods") + "' 2>&1 && ssconvert '" +
                              (dir / "fix.xlsx") + "' '" + (dir / "fix.csv") + "' 2>&1",
                          &rc);
    ASSERT_EQ(rc, 0) << out;
    struct Row {
        const char* file;
        bool styles;
    } rows[] = {{"fix.xlsx", true}, {"fix.ods", false}, {"fix.csv", false}, {"fix.xls", false}};
    for (const auto& r : rows) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, dir / r.file, error)) << r.file << ": " << error;
        EXPECT_FALSE(b.IsModified()) << r.file;
        EXPECT_FALSE(b.CanUndo()) << r.file;
        EXPECT_EQ(b.GetCellText(0, 0, 0), "Name") << r.file;
        EXPECT_EQ(b.GetCellText(0, 0, 2), "Peak \xE9") << r.file;
        double v = 0;
        EXPECT_TRUE(b.GetCellNumber(0, 1, 1, v)) << r.file;
        EXPECT_EQ(v, 1750000.5) << r.file;
        EXPECT_EQ(b.GetCellText(0, 1, 2), "-12.25") << r.file;
        EXPECT_EQ(b.GetCellText(0, 2, 2), "0.001") << r.file;
        if (std::string(r.file) != "fix.xls") {
            EXPECT_EQ(b.GetCellText(0, 3, 1), "7650000.5") << r.file;
            EXPECT_EQ(b.GetCellText(0, 0, 4), "merged") << r.file;
        }
        if (!r.styles) continue;
        EXPECT_EQ(b.SheetCount(), 2);
        EXPECT_EQ(b.SheetName(0), "Data");
        EXPECT_EQ(b.SheetName(1), "Empty");
        EXPECT_EQ(b.GetCellKind(0, 3, 2), CellKind::Formula);
        EXPECT_EQ(b.GetCellInput(0, 3, 2), "=SUM(B2:C3)");
        EXPECT_EQ(b.GetCellText(0, 3, 2), "7649988.251");
        CellStyle a1 = b.GetCellStyle(0, 0, 0);
        EXPECT_EQ(a1.FontName, "Tahoma");
        EXPECT_EQ(a1.FontSize, 12);
        EXPECT_TRUE(a1.Bold && a1.Italic && a1.Underline);
        EXPECT_EQ(b.GetCellStyle(0, 1, 0).Align, HAlign::Center);
        EXPECT_EQ(b.GetCellStyle(0, 2, 0).Fill, 0x00FF00);
        CellStyle a2 = b.GetCellStyle(0, 0, 1);
        EXPECT_EQ(std::string(a2.Edges, a2.Edges + 4), std::string({char(esThin), char(esThick), char(esDouble), char(esThick)}));
        EXPECT_EQ(b.Merges(0), (std::vector<CellRange>{{0, 4, 1, 5}}));
    }
}

// A shared formula (as Excel and LibreOffice write a filled range) reaches
// every cell that shares it with its relative references moved; orcus's own
// loader names the same formulas.
TEST(WorkbookFiles, SharedFormulasReachEveryCellThatSharesThem) {
    ASSERT_TRUE(HavePythonModules()) << "python3 is needed";
    TempDir dir;
    const char* script = R"PY(
import sys, zipfile
d = sys.argv[1]
ct = '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>'
rels = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'
wb = '<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>'
wbrels = '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>'
rows = ''
for r in range(1, 4):
    f = '<f t="shared" ref="B1:C3" si="0">A1*2+$A$1</f>' if r == 1 else '<f t="shared" si="0"/>'
    g = '<f t="shared" si="0"/>'
    rows += '<row r="%d"><c r="A%d"><v>%d</v></c><c r="B%d">%s<v>0</v></c><c r="C%d">%s<v>0</v></c></row>' % (r, r, r * 10, r, f, r, g)
sheet = '<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>' + rows + '</sheetData></worksheet>'
z = zipfile.ZipFile(d + '/shared.xlsx', 'w', zipfile.ZIP_DEFLATED)
for n, t in [('[Content_Types].xml', ct), ('_rels/.rels', rels), ('xl/workbook.xml', wb), ('xl/_rels/workbook.xml.rels', wbrels), ('xl/worksheets/sheet1.xml', sheet)]:
    z.writestr(n, t)
z.close()
)PY";
    RunPython(dir, script, dir.Path());
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, dir / "shared.xlsx", error)) << error;
    struct Row {
        int32_t col, row;
        const char* input;
        const char* shown;
    } rows[] = {
        {1, 0, "=A1*2+$A$1", "30"}, {2, 0, "=B1*2+$A$1", "70"},  {1, 1, "=A2*2+$A$1", "50"},
        {2, 1, "=B2*2+$A$1", "110"}, {1, 2, "=A3*2+$A$1", "70"}, {2, 2, "=B3*2+$A$1", "150"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(b.GetCellInput(0, r.col, r.row), r.input) << CellName(r.col, r.row);
        EXPECT_EQ(b.GetCellText(0, r.col, r.row), r.shown) << CellName(r.col, r.row);
    }
}

// An .xlsx openpyxl wrote arrives cell for cell: texts (shared strings,
// Māori names composed and decomposed), numbers, dates, formulas as the file
// has them (with and without letters past ASCII, long ones, a prefixed
// function), bold and formats on cells apart and on a cell holding only its
// style, rows with gaps between them. Each formula shows what the same
// formula typed into a new book shows.
TEST(WorkbookFiles, XlsxCellsArriveWhereAndAsTheFileHasThem) {
    ASSERT_TRUE(HavePythonModules()) << "python3 is needed";
    TempDir dir;
    struct Cell {
        const char* at;
        const char* py;     // the value as openpyxl is given it
        const char* input;  // as the book holds it (UTF-8 here); nullptr: a date
        const char* shown;  // nullptr: as the same input typed shows it
        bool bold;
        const char* format;
    } cells[] = {
        {"A1", "'Whang\\u0101rei'", "Whangārei", nullptr, false, ""},
        {"B1", "'=A1&\" \\u2013 \"&LEN(A1)'", "=A1&\" – \"&LEN(A1)", nullptr, false, ""},
        {"C1", "12.5", "12.5", "12.5", true, ""},
        {"A2", "'O\\u0304taki'", "O\u0304taki", nullptr, false, ""},  // kept decomposed
        {"B2", "'=IF(C1>10,\"\\u014c\"&A2,\"x\")'", "=IF(C1>10,\"Ō\"&A2,\"x\")", nullptr, true, ""},
        {"C2", "datetime.datetime(2023, 3, 16)", nullptr, "16/03/2023", false, "dd/mm/yyyy"},
        {"D3", "None", "", "", true, ""},
        {"A7", "'\\u014ctaki'", "Ōtaki", nullptr, false, ""},
        {"B7", "'=IF(C1>90,\"A\",IF(C1>80,\"B\",IF(C1>70,\"C\",IF(C1>10,\"Whang\\u0101rei\",\"D\"))))'",
         "=IF(C1>90,\"A\",IF(C1>80,\"B\",IF(C1>70,\"C\",IF(C1>10,\"Whangārei\",\"D\"))))", "Whangārei", false, "0.00"},
        {"C7", "'=_xlfn.IFNA(NA(),\"na\")'", "=IFNA(NA(),\"na\")", "na", false, ""},
        {"D7", "'=C1*2+COM'", "=C1*2+COM", nullptr, true, "0.0"},
        {"A9", "'=A7&A2'", "=A7&A2", nullptr, false, ""},
        {"B9", "-3", "-3", "-3.0", false, "0.0"},
    };
    std::string script = "import sys, datetime, openpyxl\nfrom openpyxl.styles import Font\n"
                         "wb = openpyxl.Workbook()\nws = wb.active\n";
    for (const Cell& c : cells) {
        script += std::string("c = ws['") + c.at + "']\nc.value = " + c.py + "\n";
        if (c.bold) script += "c.font = Font(bold=True)\n";
        if (*c.format) script += std::string("c.number_format = '") + c.format + "'\n";
    }
    script += "wb.save(sys.argv[1])\n";
    const std::string file = dir / "cells.xlsx";
    RunPython(dir, script, file);
    Workbook b, typed;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, file, error)) << error;
    int32_t cellsFound = 0;
    for (int32_t r = 0, rEnd = b.LastRow(0), cEnd = b.LastColumn(0); r <= rEnd; ++r)
        for (int32_t c = 0; c <= cEnd; ++c) cellsFound += b.GetCellKind(0, c, r) != CellKind::Empty;
    EXPECT_EQ(cellsFound, int32_t(std::size(cells)) - 1);  // D3 holds only its style
    for (const Cell& c : cells) {
        const int32_t col = c.at[0] - 'A', row = std::atoi(c.at + 1) - 1;
        const CellStyle style = b.GetCellStyle(0, col, row);
        EXPECT_EQ(style.Bold, c.bold) << c.at;
        EXPECT_EQ(style.NumberFormat, c.format) << c.at;
        if (c.input) {
            EXPECT_EQ(b.GetCellInput(0, col, row), platform::Utf8ToCp1252(c.input)) << c.at;
            typed.SetCellText(0, col, row, platform::Utf8ToCp1252(c.input));
            typed.ModifyStyle(0, {col, row, col, row}, [&](CellStyle& s) { s.NumberFormat = c.format; });
        }
    }
    for (const Cell& c : cells) {
        const int32_t col = c.at[0] - 'A', row = std::atoi(c.at + 1) - 1;
        const std::string want = c.shown ? platform::Utf8ToCp1252(c.shown) : typed.GetCellText(0, col, row);
        EXPECT_EQ(b.GetCellText(0, col, row), want) << c.at;
    }
}

// Shared formulas over whole columns and rows (tests/data/shared-formulas.xlsx,
// made by hand, its rows apart by whitespace as a pretty-printed file has
// them): the columns move along the row of sharing cells and stay down a
// column of them, the rows move down and stay along; absolute ends stay. The values are those LibreOffice Calc computes
// for the file.
TEST(WorkbookFiles, SharedFormulasMoveWholeColumnsAndRows) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/shared-formulas.xlsx",
                                   error))
        << error;
    const struct {
        const char* Cell;
        const char* Input;
        const char* Shown;
    } cells[] = {
        {"E1", "=SUM(A:A)", "3"},         {"F1", "=SUM(B:B)", "30"},         {"G1", "=SUM(C:C)", "300"},
        {"E2", "=SUM($A:A)+A$1", "4"},    {"F2", "=SUM($A:B)+B$1", "43"},    {"G2", "=SUM($A:C)+C$1", "433"},
        {"H1", "=SUM(A:A)", "3"},         {"H2", "=SUM(A:A)", "3"},
        {"E5", "=SUM(1:1)", "447"},       {"E6", "=SUM(2:2)", "705"},
        {"E7", "=SUM($1:2)+A1", "1153"},  {"E8", "=SUM($1:3)+A2", "1154"},
        {"E10", "=SUM(1:1)", "447"},      {"F10", "=SUM(1:1)", "447"},
    };
    for (const auto& c : cells) {
        const int32_t col = c.Cell[0] - 'A', row = std::atoi(c.Cell + 1) - 1;
        EXPECT_EQ(b.GetCellInput(0, col, row), c.Input) << c.Cell;
        EXPECT_EQ(b.GetCellText(0, col, row), c.Shown) << c.Cell;
    }
}

// What we write we read back the same: every value, formula, style and merge.
TEST(WorkbookFiles, XlsxRoundTripKeepsTheBook) {
    TempDir dir;
    Workbook b;
    b.SetCellText(0, 0, 0, "text \x80 euro");
    b.SetCellText(0, 1, 0, "2.5");
    b.SetCellText(0, 2, 0, "=B1*4");
    b.SetCellText(0, 3, 0, "=\"x\"&A1");
    b.ModifyStyle(0, {0, 0, 3, 0}, [](CellStyle& s) {
        s.Bold = true;
        s.Fill = 0x123456;
        s.Edges[edBottom] = esDouble;
    });
    b.ModifyStyle(0, {5, 5, 5, 5}, [](CellStyle& s) { s.Edges[edLeft] = esThick; });
    // Black is a colour of its own, not "none".
    b.ModifyStyle(0, {6, 6, 6, 6}, [](CellStyle& s) {
        s.Fill = 0;
        s.FontColour = 0xFFFFFF;
    });
    b.Merge(0, {0, 2, 3, 2});
    b.AddSheet("Two words");
    b.SetCellText(1, 4, 9, "=Sheet1!B1+1");
    std::string file = dir / "round.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    Workbook c;
    ASSERT_TRUE(ImportWorkbookFile(c, file, error)) << error;
    EXPECT_EQ(DumpBook(c), DumpBook(b));
    EXPECT_EQ(c.GetCellText(1, 4, 9), "3.5");
}

// Functions newer than Excel 2007 are written with the prefix Excel and Calc
// look for (unprefixed they read as unknown names) and read back as typed;
// texts and sheet names that spell such a name keep their letters.
TEST(WorkbookFiles, NewerFunctionsCarryTheirPrefixInXlsx) {
    ASSERT_TRUE(HavePythonModules()) << "python3-openpyxl and python3-xlwt are needed (scripts/install-deps.sh)";
    TempDir dir;
    Workbook b;
    b.AddSheet("IFNA(1");
    b.SetCellText(1, 0, 0, "5");
    struct Row {
        const char* typed;
        const char* inFile;  // nullptr: as typed
        const char* shown;
    } rows[] = {
        {"=IFNA(NA(),\"x\")", "=_xlfn.IFNA(NA(),\"x\")", "x"},
        {"=IFNA(1,2)", "=_xlfn.IFNA(1,2)", "1"},
        {"=CONCAT(\"a\",IFNA(NA(),\"b\"))", "=_xlfn.CONCAT(\"a\",_xlfn.IFNA(NA(),\"b\"))", "ab"},
        {"=CONCATENATE(\"IFNA(\",\"x\")", nullptr, "IFNA(x"},
        {"=LEN(\"_xlfn.IFNA(\"\"\")&CONCAT(\"\")", "=LEN(\"_xlfn.IFNA(\"\"\")&_xlfn.CONCAT(\"\")", "12"},
        {"='IFNA(1'!A1+1", nullptr, "6"},
        {"=SUM(1,2)", nullptr, "3"},
    };
    for (int i = 0; i < int(std::size(rows)); ++i) b.SetCellText(0, 0, i, rows[i].typed);
    const std::string file = dir / "newer.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for c in ws["A"]:
    print(c.coordinate, c.value)
)PY";
    auto inFile = Lines(RunPython(dir, script, file));
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, file, error)) << error;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const Row& r = rows[i];
        EXPECT_EQ(inFile[CellName(0, i)], r.inFile ? r.inFile : r.typed) << r.typed;
        EXPECT_EQ(back.GetCellInput(0, 0, i), r.typed);
        EXPECT_EQ(back.GetCellText(0, 0, i), r.shown) << r.typed;
        EXPECT_EQ(b.GetCellText(0, 0, i), r.shown) << r.typed;
    }
}

// Files LibreOffice Calc wrote (tests/data/calc-functions.*, converted by
// soffice from one small sheet) name Excel's functions their way: "_xlfn." in .xlsx,
// "COM.MICROSOFT." in .ods, and a union of references joined by "~" in
// both. Each formula arrives as typed and computes.
TEST(WorkbookFiles, FormulasCalcWroteArriveAsTyped) {
    struct Row {
        const char* typed;
        const char* shown;
    } rows[] = {
        {"=CONCAT(\"a\",A1)", "a1"},         {"=CEILING(2.5,1)", "3"},       {"=FLOOR(2.5,1)", "2"},
        {"=IFNA(NA(),\"na\")", "na"},        {"=SUM((A1:A2,A4))", "7"},      {"=SEARCH(\"~*\",\"a*b\")", "2"},
        {"=LEN(\"_xlfn.IFNA(\")", "11"},
    };
    for (const char* ext : {"ods", "xlsx"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-functions." + ext,
                                       error))
            << ext << ": " << error;
        for (int i = 0; i < int(std::size(rows)); ++i) {
            EXPECT_EQ(b.GetCellInput(0, 1, i), rows[i].typed) << ext;
            EXPECT_EQ(b.GetCellText(0, 1, i), rows[i].shown) << ext << " " << rows[i].typed;
        }
    }
}

// Newer functions in files Calc wrote (tests/data/calc-newer.*, converted by
// soffice from calc-newer-source.xlsx, a book of Excel's names): the .ods
// gives F.DIST and F.INV the standard's FDIST and FINV, the older FDIST,
// CHIDIST... "LEGACY.", FORMULATEXT "FORMULA", others "COM.MICROSOFT."; the
// .xlsx gives "_xlfn.". Each arrives under Excel's name, computes what Calc
// cached, and is written back under the prefix Calc wrote.
TEST(WorkbookFiles, NewerFunctionsCalcWroteArriveUnderExcelsNames) {
    ASSERT_TRUE(HavePythonModules()) << "python3-openpyxl and python3-xlwt are needed (scripts/install-deps.sh)";
    struct Row {
        const char* typed;
        const char* inXlsx;  // as Calc wrote it in its .xlsx
        double calc;         // Calc's cached value (NaN: a text)
    } rows[] = {
        {"=F.DIST(1,2,3,TRUE())", "_xlfn.F.DIST(1,2,3,TRUE())", 0.53524199845511},
        {"=FDIST(1,2,3)", "FDIST(1,2,3)", 0.46475800154489},
        {"=F.INV(0.5,2,3)", "_xlfn.F.INV(0.5,2,3)", 0.881101577952299},
        {"=FINV(0.5,2,3)", "FINV(0.5,2,3)", 0.881101577952299},
        {"=CHIDIST(3,2)", "CHIDIST(3,2)", 0.22313016014843},
        {"=NORMSDIST(1)", "NORMSDIST(1)", 0.841344746068543},
        {"=CEILING.MATH(-2.5)", "_xlfn.CEILING.MATH(-2.5)", -2},
        {"=FLOOR.MATH(2.5)", "_xlfn.FLOOR.MATH(2.5)", 2},
        {"=FORMULATEXT(B1)", "_xlfn.FORMULATEXT(B1)", std::nan("")},
        {"=STDEV.S(A1:A4)", "_xlfn.STDEV.S(A1:A4)", 1.29099444873581},
        {"=NORM.S.DIST(1,TRUE())", "_xlfn.NORM.S.DIST(1,TRUE())", 0.841344746068543},
        {"=TDIST(1,3,2)", "TDIST(1,3,2)", 0.391002218955771},
        {"=AGGREGATE(9,6,A1:A4)", "_xlfn.AGGREGATE(9,6,A1:A4)", 10},
        {"=BITAND(12,10)", "_xlfn.BITAND(12,10)", 8},
        {"=ISOWEEKNUM(45646)", "_xlfn.ISOWEEKNUM(45646)", 51},
        {"=NETWORKDAYS.INTL(45646,45660,1)", "NETWORKDAYS.INTL(45646,45660,1)", 11},
        {"=CHISQ.DIST.RT(3,2)", "_xlfn.CHISQ.DIST.RT(3,2)", 0.22313016014843},
        {"=T.DIST.2T(1,3)", "_xlfn.T.DIST.2T(1,3)", 0.391002218955771},
    };
    TempDir dir;
    for (const char* ext : {"ods", "xlsx"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-newer." + ext, error))
            << ext << ": " << error;
        for (int i = 0; i < int(std::size(rows)); ++i) {
            EXPECT_EQ(b.GetCellInput(0, 1, i), rows[i].typed) << ext;
            double v = 0;
            if (std::isnan(rows[i].calc)) {
                EXPECT_EQ(b.GetCellText(0, 1, i), "=F.DIST(1,2,3,TRUE())") << ext;
                continue;
            }
            ASSERT_TRUE(b.GetCellNumber(0, 1, i, v)) << ext << " " << rows[i].typed << ": " << b.GetCellText(0, 1, i);
            EXPECT_NEAR(v, rows[i].calc, 1e-13 * std::max(1.0, std::fabs(v))) << ext << " " << rows[i].typed;
        }
        const std::string file = dir / (std::string("back-") + ext + ".xlsx");
        ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
        const char* script = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
for c in ws["B"]:
    print(c.coordinate, c.value)
)PY";
        auto inFile = Lines(RunPython(dir, script, file));
        for (int i = 0; i < int(std::size(rows)); ++i)
            EXPECT_EQ(inFile[CellName(1, i)], std::string("=") + rows[i].inXlsx) << ext;
    }
}

// Array constants, OFFSET, INDIRECT, WORKDAY and DATEDIF in files Calc wrote
// (tests/data/calc-arrays.*, converted by soffice from calc-arrays.fods):
// an .ods constant's ";" columns and "|" rows arrive as typed, "," and ";",
// and each formula computes what Calc cached for it.
TEST(WorkbookFiles, ArrayConstantsCalcWroteArriveAsTyped) {
    struct Row {
        const char* typed;
        const char* shown;
    } rows[] = {
        {"=SUM({1,2;3,4})", "10"},
        {"=INDEX({1,2;3,4},2,1)", "3"},
        {"=LOOKUP(3,{1,2,3,4},{\"a\",\"b\",\"c\",\"d\"})", "c"},
        {"=SUM(COUNTIF(A1:A4,{\"x\",\"y\"}))", "2"},
        {"=SUM(OFFSET(A1,0,0,2,1))", "3"},
        {"=INDIRECT(\"A2\")", "2"},
        {"=WORKDAY(45646,1,{45649})", "45650"},
        {"=DATEDIF(36540,45361,\"YM\")", "1"},
        {"=TEXTJOIN(\",\",1,{\"a\";\"b\"})", "a,b"},
    };
    for (const char* ext : {"ods", "xlsx"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/calc-arrays." + ext,
                                       error))
            << ext << ": " << error;
        for (int i = 0; i < int(std::size(rows)); ++i) {
            EXPECT_EQ(b.GetCellInput(0, 1, i), rows[i].typed) << ext;
            EXPECT_EQ(b.GetCellText(0, 1, i), rows[i].shown) << ext << " " << rows[i].typed;
        }
    }
}

// Cut short, scribbled over, or not a workbook at all: refused with a reason,
// never a crash; the book is still usable.
TEST(WorkbookFiles, TruncatedAndGarbledFilesAreRefused) {
    TempDir dir;
    Workbook src;
    for (int r = 0; r < 50; ++r) {
        src.SetCellText(0, 0, r, "row " + std::to_string(r));
        src.SetCellText(0, 1, r, std::to_string(r * 3));
    }
    std::string file = dir / "good.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(src, file, error)) << error;
    std::string good;
    {
        std::ifstream in(file, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    // An entry whose directory claims 2 GB unpacked (a damaged size or a
    // packing bomb) is refused before anything is unpacked.
    std::string bomb = good;
    size_t dirEntry = bomb.find("PK\x01\x02");
    ASSERT_NE(dirEntry, std::string::npos);
    bomb.replace(dirEntry + 24, 4, "\xFF\xFF\xFF\x7F");
    struct Row {
        const char* name;
        std::string bytes;
        const char* ext;
    } rows[] = {
        {"entry claims 2 GB", bomb, "xlsx"},
        {"empty", "", "xlsx"},
        {"ten bytes", good.substr(0, 10), "xlsx"},
        {"half", good.substr(0, good.size() / 2), "xlsx"},
        {"all but the last byte", good.substr(0, good.size() - 1), "xlsx"},
        {"zip header then noise", good.substr(0, 30) + std::string(2000, '\x5A'), "xlsx"},
        {"text named xlsx", "just some words", "xlsx"},
        {"not a workbook", "\x89PNG\r\n\x1A\n", "png"},
        {"ole header only", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(100, '\0'), "xls"},
        {"ods named, zip half", good.substr(0, good.size() / 3), "ods"},
    };
    for (const auto& r : rows) {
        std::string path = dir / (std::string("bad.") + r.ext);
        std::ofstream(path, std::ios::binary) << r.bytes;
        Workbook b;
        b.SetCellText(0, 0, 0, "before");
        error.clear();
        EXPECT_FALSE(ImportWorkbookFile(b, path, error)) << r.name;
        EXPECT_FALSE(error.empty()) << r.name;
        EXPECT_GE(b.SheetCount(), 1) << r.name;
        b.SetCellText(0, 0, 0, "after");
        EXPECT_EQ(b.GetCellText(0, 0, 0), "after") << r.name;
    }
    // Bytes flipped inside the archive: whatever orcus makes of them, the
    // import answers and the book holds at least one sheet.
    std::mt19937 rng(7);
    for (int k = 0; k < 20; ++k) {
        std::string bytes = good;
        for (int i = 0; i < 8; ++i) bytes[rng() % bytes.size()] = char(rng());
        Workbook b;
        bool ok = ImportWorkbookBytes(b, bytes, ImportFormat::Xlsx, error);
        if (!ok) {
            EXPECT_FALSE(error.empty());
        }
        EXPECT_GE(b.SheetCount(), 1);
    }
}

// A CSV is read to its last line; what lies past the sheet's last column
// or row is left out and the import says so, as Calc does.
TEST(WorkbookFiles, CsvIsReadWholeOrWhatIsLeftOutIsSaid) {
    struct Edge {
        const char* What;
        std::string Bytes;
        const char* Said;  // the import's word on what was left out
    };
    const Edge edges[] = {
        {"a field past the last column", "a,b\r\n\"x\"" + std::string(16384, ',') + "y\r\n",
         "maximum number of columns per sheet was exceeded"},
        {"the last column's field", "a\n" + std::string(16383, ',') + "\"y\"\n", ""},
        {"a line past the last row", std::string(1048576, '\n') + "x\n", "maximum number of rows per sheet was exceeded"},
        {"the last row", std::string(1048575, '\r') + "\"x\"\r", ""},
    };
    for (const auto& row : edges) {
        SCOPED_TRACE(row.What);
        Workbook b;
        std::string error, leftOut;
        ASSERT_TRUE(ImportWorkbookBytes(b, row.Bytes, ImportFormat::Csv, error, &leftOut)) << error;
        if (*row.Said) {
            // What fits is loaded, what does not is said.
            EXPECT_NE(leftOut.find(row.Said), std::string::npos) << leftOut;
            if (row.Bytes[0] == 'a') EXPECT_EQ(b.GetCellText(0, 0, 1), "x");
        } else {
            EXPECT_EQ(leftOut, "");
            EXPECT_EQ(b.GetCellText(0, b.LastColumn(0), b.LastRow(0)), row.Bytes.back() == '\r' ? "x" : "y");
            EXPECT_EQ(b.LastRow(0), row.Bytes.back() == '\r' ? 1048575 : 1);
            EXPECT_EQ(b.LastColumn(0), row.Bytes.back() == '\r' ? 0 : 16383);
        }
    }
    // An asset register written with Windows line ends, its amounts quoted
    // in the last column: every row, and the total of them all.
    std::string csv = "Asset,Suburb,Value\r\n";
    constexpr int kRows = 50000;
    for (int r = 0; r < kRows; ++r) csv += "A" + std::to_string(r) + (r % 2 ? ",\xC5\x8Ctaki" : ",Whanga\xCC\x84rei") + ",\"15,555.63\"\r\n";
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(b, csv, ImportFormat::Csv, error)) << error;
    EXPECT_EQ(b.LastRow(0), kRows);
    EXPECT_EQ(b.SheetName(0), "Sheet1");  // bytes of no file
    EXPECT_EQ(b.GetCellText(0, 1, kRows - 1), platform::Utf8ToCp1252("Whanga\u0304rei"));
    EXPECT_EQ(b.GetCellText(0, 1, kRows), platform::Utf8ToCp1252("\u014ctaki"));
    b.SetCellText(0, 4, 0, "=SUM(C2:C50001)");
    double total = 0;
    ASSERT_TRUE(b.GetCellNumber(0, 4, 0, total));
    EXPECT_NEAR(total, 15555.63 * kRows, 1e-3);
    // Lines each opening a quote never closed: each keeps its quote.
    std::string open;
    for (int r = 0; r < 100000; ++r) open += "\"" + std::to_string(r) + ",x\n";
    ASSERT_TRUE(ImportWorkbookBytes(b, open, ImportFormat::Csv, error)) << error;
    EXPECT_EQ(b.LastRow(0), 99999);
    EXPECT_EQ(b.GetCellText(0, 0, 99999), "\"99999");
    EXPECT_EQ(b.GetCellText(0, 1, 99999), "x");
}

TEST(WorkbookFiles, ExportRefusesAFolderThatIsMissing) {
    Workbook b;
    std::string error;
    EXPECT_FALSE(ExportWorkbookXlsx(b, "/nonexistent-folder-of-brakon/x.xlsx", error));
    EXPECT_FALSE(error.empty());
}
