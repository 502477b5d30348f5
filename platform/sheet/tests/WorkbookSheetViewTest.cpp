// A sheet's view (rows and columns hidden, panes frozen, the default
// column width) read from the books Calc made (calc-view.ods and .xlsx,
// scripts/calc-books.py --view) and from an .xlsx written the way Excel
// writes one, kept through editing and saving; SUBTOTAL and AGGREGATE
// leave the hidden rows out as Calc does.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace platform::sheet;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

std::string ViewData(const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/" + name; }

std::vector<std::vector<std::string>> ViewRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream s(line);
        std::string f;
        while (std::getline(s, f, '\t')) fields.push_back(f);
        fields.resize(4);
        rows.push_back(fields);
    }
    return rows;
}

using Runs = std::vector<std::pair<int32_t, int32_t>>;

// Every total of column H as Calc computed it, the book's formulas being
// those of the table.
void ExpectCalcsTotals(const Workbook& b, const std::vector<std::vector<std::string>>& table, const std::string& where) {
    size_t checked = 0;
    for (const auto& row : table) {
        if (row[0] != "total") continue;
        const int32_t r = std::stoi(row[1].substr(1)) - 1;
        double v = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 7, r, v)) << where << " " << row[2] << " shows " << b.GetCellText(0, 7, r);
        EXPECT_NEAR(v, std::stod(row[3]), 1e-9 * std::max(1.0, std::abs(v))) << where << " " << row[2];
        ++checked;
    }
    EXPECT_EQ(checked, 18u);
}

} // namespace

TEST(WorkbookSheetView, RunsOfSectionsFollowWhatIsSetAndMoved) {
    struct Case {
        const char* What;
        std::vector<std::tuple<int32_t, int32_t, bool>> Sets;
        int32_t MoveFirst, MoveCount;
        Runs Expected;
    };
    const Case cases[] = {
        {"in order, touching runs join", {{0, 0, true}, {1, 2, true}, {4, 4, true}}, 0, 0, {{0, 2}, {4, 4}}},
        {"out of order, overlapping", {{10, 12, true}, {2, 3, true}, {3, 10, true}}, 0, 0, {{2, 12}}},
        {"shown again inside a run splits it", {{2, 9, true}, {4, 5, false}}, 0, 0, {{2, 3}, {6, 9}}},
        {"shown again at both ends", {{2, 9, true}, {2, 2, false}, {9, 9, false}}, 0, 0, {{3, 8}}},
        {"rows put in above move it", {{4, 4, true}}, 0, 3, {{7, 7}}},
        {"rows put in at it move it", {{4, 4, true}}, 4, 1, {{5, 5}}},
        {"rows put in below leave it", {{4, 4, true}}, 5, 2, {{4, 4}}},
        {"rows put in inside a run are shown", {{2, 5, true}}, 4, 2, {{2, 3}, {6, 7}}},
        {"deleted above", {{4, 6, true}}, 0, -2, {{2, 4}}},
        {"deleted across its start", {{4, 6, true}}, 3, -2, {{3, 4}}},
        {"deleted whole", {{4, 6, true}}, 4, -3, {}},
        {"deleted between two runs joins them", {{1, 2, true}, {5, 6, true}}, 3, -2, {{1, 4}}},
        {"pushed past the sheet's end", {{1048574, 1048575, true}}, 0, 1, {{1048575, 1048575}}},
        {"the sheet's last row", {{1048575, 1048575, true}, {0, 0, true}}, 0, 0, {{0, 0}, {1048575, 1048575}}},
    };
    for (const Case& c : cases) {
        SectionRuns runs;
        for (const auto& [first, last, hidden] : c.Sets) runs.Set(first, last, hidden);
        if (c.MoveCount) runs.Move(c.MoveFirst, c.MoveCount, kSheetRows);
        EXPECT_EQ(runs.Runs(), c.Expected) << c.What;
        for (const auto& [first, last] : c.Expected) {
            EXPECT_TRUE(runs.Contains(first) && runs.Contains(last)) << c.What;
            EXPECT_FALSE(runs.Contains(first - 1) || runs.Contains(last + 1)) << c.What;
        }
    }
}

// Calc's survey book, frozen at B2, rows 5, 40 and 41 and column C hidden:
// each total as Calc computed it, through the rows put in and taken out,
// hiding and showing (and undoing), and the book saved and read again.
TEST(WorkbookSheetView, CalcsHiddenRowsAndPanesAreKeptAndSkippedBySubtotals) {
    const auto table = ViewRows(ViewData("calc-view.tsv"));
    ASSERT_GT(table.size(), 20u);
    for (const char* file : {"calc-view.ods", "calc-view.xlsx"}) {
        SCOPED_TRACE(file);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, ViewData(file), error)) << error;
        SheetView v = b.View(0);
        EXPECT_EQ(v.HiddenRows.Runs(), (Runs{{4, 4}, {39, 40}}));
        EXPECT_EQ(v.HiddenColumns.Runs(), (Runs{{2, 2}}));
        EXPECT_EQ(v.FrozenColumns, 1);
        EXPECT_EQ(v.FrozenRows, 1);
        // Calc's default width, 2.258 cm (85.3 pixels), within the pixel
        // its width in digits (of the .xlsx) reads as.
        EXPECT_NEAR(v.DefaultColumnWidth, 85, 1);
        // Column A, 3.5 cm as the script gives it: 132 pixels in Calc, from
        // the .ods and from the .xlsx's 17.88 digits alike.
        EXPECT_EQ(b.ColumnWidth(0, 0), 132);
        ExpectCalcsTotals(b, table, "as read");
        // A row put in above the data moves the hidden rows with it; the
        // totals follow their ranges and still leave the same rows out.
        ASSERT_TRUE(b.InsertRows(0, 1, 1));
        EXPECT_EQ(b.View(0).HiddenRows.Runs(), (Runs{{5, 5}, {40, 41}}));
        double v109 = 0, v9 = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 7, 0, v109));
        EXPECT_DOUBLE_EQ(v109, 17855.25);
        b.DeleteRows(0, 1, 1);
        EXPECT_EQ(b.View(0).HiddenRows.Runs(), v.HiddenRows.Runs());
        // Row 5 shown: SUBTOTAL 109 takes it again; hidden again by undo.
        b.SetRowsHidden(0, 4, 4, false);
        double d5 = 0;
        ASSERT_TRUE(b.GetCellNumber(0, 3, 4, d5));
        ASSERT_TRUE(b.GetCellNumber(0, 7, 0, v109));
        ASSERT_TRUE(b.GetCellNumber(0, 7, 1, v9));
        EXPECT_DOUBLE_EQ(v109, 17855.25 + d5);
        EXPECT_DOUBLE_EQ(v9, 18751.5);
        ASSERT_TRUE(b.Undo());
        EXPECT_TRUE(b.RowHidden(0, 4));
        ExpectCalcsTotals(b, table, "undone");
        // Saved and read again: the view as it was.
        TempDir dir;
        ASSERT_TRUE(ExportWorkbookXlsx(b, dir.Path() + "view.xlsx", error)) << error;
        // Kept for Calc to judge (scripts/calc-books.py --check).
        if (const char* keep = std::getenv("BRAKON_CALC_BOOKS_SAVED"))
            std::filesystem::copy_file(dir.Path() + "view.xlsx", std::string(keep) + "/view-" + file + ".xlsx",
                                       std::filesystem::copy_options::overwrite_existing);
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, dir.Path() + "view.xlsx", error)) << error;
        const SheetView w = back.View(0);
        EXPECT_EQ(w.HiddenRows.Runs(), v.HiddenRows.Runs());
        EXPECT_EQ(w.HiddenColumns.Runs(), v.HiddenColumns.Runs());
        EXPECT_EQ(w.FrozenColumns, 1);
        EXPECT_EQ(w.FrozenRows, 1);
        EXPECT_EQ(w.DefaultColumnWidth, v.DefaultColumnWidth);
        EXPECT_EQ(back.ColumnWidths(0), b.ColumnWidths(0));
        ExpectCalcsTotals(back, table, "saved");
    }
}

// An .xlsx as Excel writes one: hidden rows and columns (a run of columns,
// one with a width of its own), frozen panes, the default width given as
// base digits or as a whole width.
TEST(WorkbookSheetView, ExcelsHiddenRowsColumnsPanesAndDefaultWidthAreRead) {
    TempDir dir;
    const std::string script = R"PY(
import sys, zipfile
d = sys.argv[1]
main = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
def book(name, fmt):
    rows = "".join('<row r="%d"%s><c r="A%d"><v>%d</v></c><c r="B%d"><v>%d</v></c></row>' % (r, ' hidden="1"' if r in (3, 4, 9) else "", r, r, r, r * 10) for r in range(1, 11))
    rows += '<row r="11"><c r="A11"><f>SUBTOTAL(109,A1:A10)</f></c><c r="B11"><f>AGGREGATE(9,5,B1:B10)</f></c><c r="C11"><f>SUBTOTAL(9,A1:A10)</f></c></row>'
    sheet = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet ' + main + '><sheetViews><sheetView tabSelected="1" workbookViewId="0">'
             '<pane xSplit="2" ySplit="3" topLeftCell="C4" activePane="bottomRight" state="frozen"/></sheetView></sheetViews>' + fmt +
             '<cols><col min="4" max="6" width="9.140625" hidden="1"/><col min="7" max="7" width="20.7109375" customWidth="1" hidden="1"/></cols>'
             '<sheetData>' + rows + '</sheetData></worksheet>')
    parts = {
     "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
     "_rels/.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
     "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8"?><workbook ' + main + '><sheets><sheet name="Whang\u0101rei" sheetId="1" r:id="rId1"/></sheets></workbook>',
     "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
     "xl/styles.xml": '<?xml version="1.0" encoding="UTF-8"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts><fills count="1"><fill><patternFill patternType="none"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs></styleSheet>',
     "xl/worksheets/sheet1.xml": sheet,
    }
    with zipfile.ZipFile(d + "/" + name, "w", zipfile.ZIP_DEFLATED) as z:
        for k, v in parts.items(): z.writestr(k, v.encode("utf-8"))
book("base.xlsx", '<sheetFormatPr baseColWidth="10" defaultRowHeight="15"/>')
book("whole.xlsx", '<sheetFormatPr defaultColWidth="11.42578125" defaultRowHeight="15"/>')
book("none.xlsx", '<sheetFormatPr defaultRowHeight="15"/>')
)PY";
    std::ofstream(dir / "make.py") << script;
    int rc = 0;
    const std::string out = RunCommand("/usr/bin/python3 '" + (dir / "make.py") + "' '" + dir.Path() + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    // Excel's widths in pixels at 96 dpi: 10 digits of Calibri 11 and
    // their padding, 75 pixels made a whole number of 8, 80; 11.43 widths,
    // 85 pixels.
    const std::pair<const char*, int32_t> files[] = {{"base.xlsx", 80}, {"whole.xlsx", 85}, {"none.xlsx", 0}};
    for (const auto& [file, width] : files) {
        SCOPED_TRACE(file);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, dir / file, error)) << error;
        const SheetView v = b.View(0);
        EXPECT_EQ(v.HiddenRows.Runs(), (Runs{{2, 3}, {8, 8}}));
        EXPECT_EQ(v.HiddenColumns.Runs(), (Runs{{3, 6}}));
        EXPECT_EQ(v.FrozenColumns, 2);
        EXPECT_EQ(v.FrozenRows, 3);
        EXPECT_EQ(v.DefaultColumnWidth, width);
        // 55 less rows 3, 4 and 9; 550 less 30, 40 and 90.
        EXPECT_EQ(b.GetCellText(0, 0, 10), "39");
        EXPECT_EQ(b.GetCellText(0, 1, 10), "390");
        EXPECT_EQ(b.GetCellText(0, 2, 10), "55");
        // Column G's own width is kept for when it is shown.
        EXPECT_GT(b.ColumnWidth(0, 6), 140);
    }
}
