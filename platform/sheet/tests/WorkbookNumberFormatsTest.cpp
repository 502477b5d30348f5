// Number format codes as LibreOffice Calc (New Zealand English) shows them,
// in cells, through TEXT and in the files Calc saves. The expected strings
// were recorded once from Calc by scripts/calc-judge.py (--formats and
// --format-files) into tests/data/calc-formats*.tsv.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/WorkbookFormats.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

using namespace platform::sheet;
using testsupport::TempDir;

namespace number_formats_test {

const std::string kData = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/";

std::string U(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }

// The rows of a tab-separated table, its notes (//) left out; each field
// in the workbook's Windows-1252.
std::vector<std::vector<std::string>> ReadTable(const std::string& name) {
    std::ifstream in(kData + name);
    EXPECT_TRUE(in) << name;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        std::vector<std::string> fields;
        std::stringstream ss(line);
        std::string f;
        while (std::getline(ss, f, '\t')) fields.push_back(U(f));
        if (!line.empty() && line.back() == '\t') fields.emplace_back();
        rows.push_back(std::move(fields));
    }
    return rows;
}

std::string Colour(uint32_t c) {
    if (!c) return {};
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", unsigned(c & 0xFFFFFF));
    return buf;
}

// "K12" as a column and a row from 0.
bool ParseCellName(const std::string& name, int32_t& col, int32_t& row) {
    size_t i = 0;
    col = 0;
    while (i < name.size() && name[i] >= 'A' && name[i] <= 'Z') col = col * 26 + (name[i++] - 'A' + 1);
    if (i == 0 || i == name.size()) return false;
    row = std::atoi(name.c_str() + i) - 1;
    --col;
    return row >= 0;
}

} // namespace number_formats_test

using namespace number_formats_test;

// code, value (t: a text), Calc's cell, Calc's TEXT(), Calc's colour.
TEST(WorkbookNumberFormats, CellsAndTextShowWhatCalcShows) {
    const auto rows = ReadTable("calc-formats.tsv");
    ASSERT_GT(rows.size(), 80u);
    Workbook b;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto r = rows[i];
        r.resize(5);
        const std::string& code = r[0];
        const bool text = r[1].rfind("t:", 0) == 0;
        SCOPED_TRACE(code + " of " + r[1]);
        if (text) {
            EXPECT_EQ(FormatText(r[1].substr(2), code), r[2]);
        } else {
            uint32_t colour = 1;
            EXPECT_EQ(FormatNumber(std::stod(r[1]), code, colour), r[2]);
            EXPECT_EQ(Colour(colour), r[4]);
        }
        // TEXT of the value in a cell.
        const auto row = int32_t(i);
        b.SetCellText(0, 0, row, text ? r[1].substr(2) : r[1]);
        std::string quoted;
        for (char c : code) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        b.SetCellText(0, 1, row, "=TEXT(A" + std::to_string(row + 1) + ",\"" + quoted + "\")");
        EXPECT_EQ(b.GetCellText(0, 1, row), r[3]);
    }
}

// A text cell shows through its format's text section; the number in the
// same format through its number sections.
TEST(WorkbookNumberFormats, TextCellsShowThroughTheTextSection) {
    Workbook b;
    b.SetCellText(0, 0, 0, U("Ōtaki"));
    b.SetCellText(0, 0, 1, "7");
    b.SetCellText(0, 0, 2, U("Whangārei"));
    b.ModifyStyle(0, {0, 0, 0, 2}, [](CellStyle& s) { s.NumberFormat = "0;-0;0;\"<\"@\">\""; });
    b.ModifyStyle(0, {0, 2, 0, 2}, [](CellStyle& s) { s.NumberFormat = ";;;"; });
    EXPECT_EQ(b.GetCellText(0, 0, 0), U("<Ōtaki>"));
    EXPECT_EQ(b.GetCellText(0, 0, 1), "7");
    EXPECT_EQ(b.GetCellText(0, 0, 2), "");
    EXPECT_EQ(b.GetCellInput(0, 0, 2), U("Whangārei"));
}

// A code of 20,000 "@" shows the text 20,000 times, joined once (each join
// copied all before it: 18 s for nine cells); a text longer than a cell
// may hold (32,767 letters) is none the code can show: the cell shows its
// text as it is, TEXT answers "#VALUE!".
TEST(WorkbookNumberFormats, ATextSectionOfManyAtSignsShowsItsTextOnce) {
    Workbook b;
    const std::string code = std::string(20'000, '@');
    b.SetCellText(0, 0, 0, U("ō"));
    b.SetCellText(0, 0, 1, "ab");
    b.SetCellText(0, 0, 2, "12");
    b.ModifyStyle(0, {0, 0, 0, 2}, [&](CellStyle& s) { s.NumberFormat = code; });
    std::string many;
    for (int i = 0; i < 20'000; ++i) many += "\xC5\x8D";
    EXPECT_EQ(b.GetCellText(0, 0, 0), U(many));
    // 40,000 letters, and a number's general form as many.
    EXPECT_EQ(b.GetCellText(0, 0, 1), "ab");
    EXPECT_EQ(b.GetCellText(0, 0, 2), "12");
    b.SetCellText(0, 1, 0, "=LEN(TEXT(\"x\",REPT(\"@\",20000)))");
    b.SetCellText(0, 1, 1, "=TEXT(\"xy\",REPT(\"@\",20000))");
    b.SetCellText(0, 1, 2, "=LEN(TEXT(\"xy\",REPT(\"@\",16383)&\"\"\"z\"\"\"))");
    EXPECT_EQ(b.GetCellText(0, 1, 0), "20000");
    EXPECT_EQ(b.GetCellText(0, 1, 1), "#VALUE!");
    EXPECT_EQ(b.GetCellText(0, 1, 2), "32767");
}

// Books Calc saved with these formats (tests/data/calc-formats.ods and
// .xlsx): each cell of column B shows what Calc shows of the file, and a
// save to .xlsx and back keeps each code and what it shows.
TEST(WorkbookNumberFormats, BooksCalcSavedShowWhatCalcShows) {
    auto rows = ReadTable("calc-formats-files.tsv");
    // Two cells whose currency style Calc writes among the file's common
    // styles and leaves out when it opens the file again: it shows them
    // with the symbol when it writes them (their paragraphs) and in its
    // .xlsx of the same book.
    for (auto& r : rows)
        if (r[0] == "ods" && (r[1] == "B6" || r[1] == "B7")) r[2] = r[1] == "B6" ? "$1,234.50" : "-$1,234.50";
    for (auto& r : rows) {
        // A currency style with no decimals, its "$" in the file: Calc
        // reads a "?" for its code and shows the bare number.
        if (r[0] == "ods" && r[3] == "?" && r[2] == "1234.5") r[2] = "$1,235";
        // "A/P" as the .xlsx writes "a/p": Excel shows the letters as
        // typed ("P"), Calc always small.
        if (r[0] == "xlsx" && r[3] == "H:MM A/P") r[2] = r[2] == "6:00 p" ? "6:00 P" : "6:00 A";
    }
    TempDir dir;
    for (const char* ext : {"ods", "xlsx"}) {
        SCOPED_TRACE(ext);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, kData + "calc-formats." + ext, error)) << error;
        const std::string back = dir / (std::string("back-") + ext + ".xlsx");
        ASSERT_TRUE(ExportWorkbookXlsx(b, back, error)) << error;
        Workbook c;
        ASSERT_TRUE(ImportWorkbookFile(c, back, error)) << error;
        size_t seen = 0;
        for (const auto& r : rows) {
            if (r[0] != ext) continue;
            ++seen;
            const int32_t row = std::stoi(r[1].substr(1)) - 1;
            SCOPED_TRACE(r[1] + " " + b.GetCellText(0, 0, row) + " " + b.GetCellStyle(0, 1, row).NumberFormat);
            EXPECT_EQ(b.GetCellText(0, 1, row), r[2]);
            EXPECT_EQ(c.GetCellText(0, 1, row), r[2]) << "written back";
            EXPECT_EQ(c.GetCellStyle(0, 1, row).NumberFormat, b.GetCellStyle(0, 1, row).NumberFormat);
        }
        EXPECT_GT(seen, 90u);
        // What the cells hold, not only how they show: negative times,
        // spaces before a text, a text a format hides; found by the label
        // beside them (column A).
        for (Workbook* book : {&b, &c}) {
            auto number = [&](const std::string& label, double want) {
                for (int32_t r = 0; r < 200; ++r) {
                    double v = 0;
                    if (book->GetCellInput(0, 0, r) == label && book->GetCellNumber(0, 1, r, v) && std::abs(v - want) < 1e-12)
                        return true;
                }
                return false;
            };
            auto text = [&](const std::string& label, const std::string& want) {
                for (int32_t r = 0; r < 200; ++r)
                    if (book->GetCellInput(0, 0, r) == label && book->GetCellInput(0, 1, r) == want) return true;
                return false;
            };
            EXPECT_TRUE(number("[h]:mm:ss", -0.25));
            EXPECT_TRUE(number("[h]:mm", -0.25));
            EXPECT_TRUE(number("[mm]:ss", -0.01));
            EXPECT_TRUE(text("spaced text", U("  Ōtaki")));
            EXPECT_TRUE(text(";;;", "abc"));
            EXPECT_TRUE(text("0;-0;0;\"<\"@\">\"", U("Ōtaki")));
        }
    }
}

// Dates that follow the locale's order (written by another program, not
// Calc): each shows as Calc in New Zealand English shows it, and a save to
// .xlsx keeps that.
TEST(WorkbookNumberFormats, DatesThatFollowTheLocaleShowAsCalcShowsThem) {
    TempDir dir;
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, kData + "calc-formats-dates.ods", error)) << error;
    const std::string back = dir / "dates.xlsx";
    ASSERT_TRUE(ExportWorkbookXlsx(b, back, error)) << error;
    Workbook c;
    ASSERT_TRUE(ImportWorkbookFile(c, back, error)) << error;
    size_t seen = 0;
    for (const auto& r : ReadTable("calc-formats-files.tsv")) {
        if (r[0] != "dates.ods") continue;
        ++seen;
        const int32_t row = std::stoi(r[1].substr(1)) - 1;
        EXPECT_EQ(b.GetCellText(0, 1, row), r[2]) << r[1] << " " << b.GetCellInput(0, 0, row);
        EXPECT_EQ(c.GetCellText(0, 1, row), r[2]) << r[1] << " written back";
    }
    EXPECT_EQ(seen, 11u);
}

// A formula whose cell has no format of its own shows its number as what
// it reads implies (tests/data/calc-shown.tsv, shown by Calc): a date plus
// days a date, a sum of money money, a cell alone in that cell's format.
// Where the table gives our own answer (and why), that one. A save to
// .xlsx writes each such format, so the book shows the same after it.
// (A formula of an .xlsx whose cell stores General shows the same way, as
// Calc shows it; Excel would show General there.)
TEST(WorkbookNumberFormats, FormulaResultsShowInTheFormatTheyImply) {
    const auto rows = ReadTable("calc-shown.tsv");
    Workbook b;
    struct Shown {
        int32_t Row;
        std::string Formula, Expected;
    };
    std::vector<Shown> formulas;
    b.BeginUpdate();
    for (auto r : rows) {
        r.resize(5);
        int32_t col = 0, row = 0;
        if (r[0] != "f") ASSERT_TRUE(ParseCellName(r[1], col, row)) << r[1];
        if (r[0] == "n") {
            b.SetCellNumber(0, col, row, std::stod(r[2]));
            if (!r[3].empty()) b.ModifyStyle(0, {col, row, col, row}, [&](CellStyle& s) { s.NumberFormat = r[3]; });
        } else if (r[0] == "t" || r[0] == "c") {
            b.SetCellText(0, col, row, r[2]);
        } else {
            ASSERT_EQ(r[0], "f");
            formulas.push_back({int32_t(formulas.size()), r[1], r[3].empty() ? r[2] : r[3]});
            b.SetCellText(0, 10, formulas.back().Row, r[1]);
        }
    }
    b.EndUpdate();
    ASSERT_GT(formulas.size(), 50u);
    TempDir dir;
    const std::string file = dir / "shown.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, file, error)) << error;
    for (const Shown& f : formulas) {
        SCOPED_TRACE(f.Formula);
        EXPECT_EQ(b.GetCellText(0, 10, f.Row), f.Expected);
        EXPECT_EQ(back.GetCellText(0, 10, f.Row), f.Expected) << "after an .xlsx file";
    }
    // A linked column reads the number, not the format it is shown in.
    EXPECT_EQ(b.GetCellTextOwnFormat(0, 10, 3), "250001");
    EXPECT_EQ(b.GetCellTextOwnFormat(0, 10, 0), "46236");
    EXPECT_EQ(b.GetCellTextOwnFormat(0, 10, 4), "46206");  // =A3
    EXPECT_EQ(b.GetCellTextOwnFormat(0, 0, 2), "03/07/2026");  // a number shows in its own format
    // A format of the formula's own cell is kept, General too.
    b.ModifyStyle(0, {10, 0, 10, 0}, [](CellStyle& s) { s.NumberFormat = "0.00"; });
    EXPECT_EQ(b.GetCellText(0, 10, 0), "46236.00");
    b.ModifyStyle(0, {10, 0, 10, 0}, [](CellStyle& s) { s.NumberFormat = "General"; });
    EXPECT_EQ(b.GetCellText(0, 10, 0), "46236");
}

// Fractions in an .xlsx that files "# ?/?" and "# ??/??" under Excel's
// built-in numbers 12 and 13, naming no code (as Excel and openpyxl write
// them): the cells show what Calc shows (calc-shown.tsv, calc-formats.tsv).
TEST(WorkbookNumberFormats, FractionsOfExcelsBuiltInNumbersShowAsFractions) {
    const struct {
        double Value;
        const char* Code;
        const char* Shown;
    } cells[] = {
        {7.375, "# ?/?", "7 3/8"}, {0.125, "# ?/?", " 1/8"}, {-1.5, "# ?/?", "-1 1/2"},
        {3.14159265, "# ??/??", "3 14/99"}, {0.0625, "# ??/??", "  1/16"},
    };
    Workbook b;
    for (int32_t r = 0; r < int32_t(std::size(cells)); ++r) {
        b.SetCellNumber(0, 0, r, cells[r].Value);
        b.ModifyStyle(0, {0, r, 0, r}, [&](CellStyle& s) { s.NumberFormat = cells[r].Code; });
    }
    TempDir dir;
    const std::string file = dir / "fractions.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
    // The codes our writer names moved to the built-in numbers.
    std::ofstream(dir / "builtin.py") << R"PY(
import re, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(src) as zin, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "xl/styles.xml":
            s = data.decode("utf-8")
            for code, builtin in (("# ?/?", "12"), ("# ??/??", "13")):
                m = re.search(r'<numFmt numFmtId="(\d+)" formatCode="' + re.escape(code) + r'"\s*/>', s)
                if m:
                    s = s.replace(m.group(0), "").replace('numFmtId="%s"' % m.group(1), 'numFmtId="%s"' % builtin)
            if 'numFmtId="12"' not in s or 'numFmtId="13"' not in s:
                sys.exit("no built-in fraction numbers in " + s)
            data = s.encode("utf-8")
        zout.writestr(item, data)
)PY";
    int rc = 0;
    const std::string excel = dir / "excel.xlsx";
    const std::string out = testsupport::RunCommand("/usr/bin/python3 '" + (dir / "builtin.py") + "' '" + file + "' '" +
                                                        excel + "' 2>&1",
                                                    &rc);
    ASSERT_EQ(rc, 0) << out;
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, excel, error)) << error;
    for (int32_t r = 0; r < int32_t(std::size(cells)); ++r) {
        SCOPED_TRACE(cells[r].Code);
        EXPECT_EQ(b.GetCellText(0, 0, r), cells[r].Shown);
        EXPECT_EQ(back.GetCellText(0, 0, r), cells[r].Shown);
        EXPECT_EQ(back.GetCellStyle(0, 0, r).NumberFormat, cells[r].Code);
    }
}
