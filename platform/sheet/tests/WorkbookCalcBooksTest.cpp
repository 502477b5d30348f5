// Books LibreOffice Calc wrote, read as Calc reads them, and books we wrote
// as Calc reads them: merged cells in several rows of an .ods and an .xlsx
// (covered cells hold their places and may hold values), texts holding
// control characters; every cell checked against what Calc computed
// (tests/data/calc-*.tsv, made by scripts/calc-books.py).
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/core/tests/support/Tools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace platform::sheet;

namespace {

std::string CalcBooksData(const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/" + name; }

std::vector<std::vector<std::string>> TsvRows(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream s(line);
        std::string f;
        while (std::getline(s, f, '\t')) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

// "C4" to column 2, row 3.
void CellOf(const std::string& ref, int32_t& col, int32_t& row) {
    size_t i = 0;
    col = 0;
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + (ref[i++] - 'A' + 1);
    col -= 1;
    row = std::stoi(ref.substr(i)) - 1;
}

// "\x0C" as the character, as the table writes control characters.
std::string Unescaped(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "\\x") == 0 && i + 4 <= s.size()) {
            out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

int SheetNamed(const Workbook& b, const std::string& utf8) {
    for (int i = 0; i < b.SheetCount(); ++i)
        if (b.SheetName(i) == platform::Utf8ToCp1252(utf8)) return i;
    return -1;
}

} // namespace

TEST(WorkbookCalcBooks, MergedCellsHoldTheirPlacesAsCalcReadsThem) {
    const auto table = TsvRows(CalcBooksData("calc-merges.tsv"));
    ASSERT_GT(table.size(), 40u);
    for (const char* file : {"calc-merges.ods", "calc-merges.xlsx"}) {
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, CalcBooksData(file), error)) << file << ": " << error;
        ASSERT_EQ(b.SheetCount(), 2) << file;
        std::vector<std::vector<CellRange>> merges(2);
        size_t cells = 0;
        for (const auto& row : table) {
            ASSERT_GE(row.size(), 3u);
            const int sheet = SheetNamed(b, row[1]);
            ASSERT_GE(sheet, 0) << file << " " << row[1];
            if (row[0] == "merge") {
                const auto colon = row[2].find(':');
                CellRange r;
                CellOf(row[2].substr(0, colon), r.Left, r.Top);
                CellOf(row[2].substr(colon + 1), r.Right, r.Bottom);
                merges[size_t(sheet)].push_back(r);
                CellRange at;
                EXPECT_TRUE(b.MergeAt(sheet, r.Right, r.Bottom, at)) << file << " " << row[2];
                EXPECT_TRUE(at.Left == r.Left && at.Top == r.Top && at.Right == r.Right && at.Bottom == r.Bottom)
                    << file << " " << row[2];
                continue;
            }
            ASSERT_EQ(row.size(), 5u);
            int32_t col = 0, r = 0;
            CellOf(row[2], col, r);
            EXPECT_EQ(b.GetCellText(sheet, col, r), platform::Utf8ToCp1252(row[4])) << file << " " << row[1] << "!" << row[2];
            ++cells;
        }
        EXPECT_GT(cells, 30u);
        for (int s = 0; s < 2; ++s) EXPECT_EQ(b.Merges(s).size(), merges[size_t(s)].size()) << file << " sheet " << s;
        // The totals over merged rows follow an edit, as in Calc.
        const int budget = SheetNamed(b, "Budget");
        b.SetCellNumber(budget, 1, 2, 1.5);  // B3, the merge's value
        EXPECT_EQ(b.GetCellText(budget, 4, 2), "1200.75") << file;
        EXPECT_EQ(b.GetCellText(budget, 4, 0), "1404.96") << file;
    }
}

namespace {

// Texts holding control characters (a form feed UNICHAR(12) gives, a
// pasted vertical tab, the first and last of them) and texts that look like
// the format's own escapes ("_x0041_"), in every place an .xlsx keeps text.
struct ControlText {
    int32_t Col, Row;
    const char* Input;  // UTF-8
    const char* Shown;
    // A formula whose text constant holds one comes back in the form every
    // reader takes alike, the character given by CHAR.
    const char* Back = nullptr;
};
const ControlText kControlTexts[] = {
    {0, 0, "page\x0c" "break", "page\x0c" "break"},
    {0, 1, "_x0041_ stays, _X00e9_ too", "_x0041_ stays, _X00e9_ too"},
    {0, 2, "=\"tab\"&UNICHAR(12)&\"x\"", "tab\x0c" "x"},
    {0, 3, "\x01" "first\x1f" "last\x0b" "cr\r", "\x01" "first\x1f" "last\x0b" "cr\r"},
    {0, 4, "Whangārei\x0c" "Ōtaki", "Whangārei\x0c" "Ōtaki"},
    {0, 5, "=A2&\"_x005F_\"", "_x0041_ stays, _X00e9_ too_x005F_"},
    {0, 6, "=LEN(A1)", "10"},
    {0, 7, "=Gap", "x\x0c" "y_x0043_"},
    {0, 8, "=CODE(MID(A3,4,1))", "12"},
    {0, 9, "tab\tand\nline", "tab\tand\nline"},
    {0, 10, "=\"a\x0c\"&\"b\x01\"", "a\x0c" "b\x01", "=(\"a\"&CHAR(12)&\"\")&(\"b\"&CHAR(1)&\"\")"},
    // In an array constant no function may stand: the escape's letters, as
    // LibreOffice reads them too.
    {0, 11, "=LEN({\"a\x0c\";\"bc\"})", "8", "=LEN({\"a_x000C_\";\"bc\"})"},
};
const char* const kControlComment = "note\x0c" "here _x0042_";
const char* const kControlSheet = "Ōtaki_x0044_";

void ControlBook(Workbook& b) {
    ASSERT_TRUE(b.RenameSheet(0, platform::Utf8ToCp1252(kControlSheet)));
    ASSERT_TRUE(b.DefineName("Gap", -1, "\"x\x0c" "y_x0043_\""));
    for (const auto& t : kControlTexts) b.SetCellText(0, t.Col, t.Row, platform::Utf8ToCp1252(t.Input));
    b.SetCellComment(0, 0, 0, platform::Utf8ToCp1252(kControlComment));
}

} // namespace

// What a saved .xlsx holds is well-formed XML whatever the texts hold, and
// comes back whole: through our reader and (scripts/calc-books.py --check on
// the book kept with BRAKON_CALC_BOOKS_SAVED) through LibreOffice.
TEST(WorkbookCalcBooks, ControlCharactersComeBackFromASavedXlsx) {
    testsupport::TempDir dir;
    Workbook b;
    ControlBook(b);
    // (The array constant's text holds its escape only once saved.)
    for (const auto& t : kControlTexts)
        if (!t.Back || t.Back[1] == '(') ASSERT_EQ(b.GetCellText(0, t.Col, t.Row), platform::Utf8ToCp1252(t.Shown)) << t.Input;
    const std::string path = dir.Path() + "controls.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, path, error)) << error;
    if (const char* keep = std::getenv("BRAKON_CALC_BOOKS_SAVED"))
        std::filesystem::copy_file(path, std::string(keep) + "/controls.xlsx", std::filesystem::copy_options::overwrite_existing);
    if (testsupport::Have("xmllint") && testsupport::Have("unzip")) {
        const std::string parts = testsupport::RunTool("unzip -Z1 '" + path + "'");
        std::istringstream in(parts);
        std::string part;
        int checked = 0;
        while (std::getline(in, part)) {
            if (part.size() < 4 || (part.substr(part.size() - 4) != ".xml" && part.substr(part.size() - 4) != ".vml")) continue;
            int status = 0;
            std::string pattern;  // unzip's own wildcards taken literally
            for (char c : part) pattern += c == '[' ? std::string("[[]") : std::string(1, c);
            const std::string out = testsupport::RunCommand("unzip -p '" + path + "' '" + pattern + "' | xmllint --noout - 2>&1", &status);
            EXPECT_EQ(status, 0) << part << ": " << out;
            ++checked;
        }
        EXPECT_GE(checked, 5);
    }
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
    EXPECT_EQ(back.SheetName(0), platform::Utf8ToCp1252(kControlSheet));
    for (const auto& t : kControlTexts) {
        EXPECT_EQ(back.GetCellInput(0, t.Col, t.Row), platform::Utf8ToCp1252(t.Back ? t.Back : t.Input)) << t.Input;
        EXPECT_EQ(back.GetCellText(0, t.Col, t.Row), platform::Utf8ToCp1252(t.Shown)) << t.Input;
    }
    EXPECT_EQ(back.GetCellComment(0, 0, 0), platform::Utf8ToCp1252(kControlComment));
    ASSERT_FALSE(back.Names().empty());
    EXPECT_EQ(back.Names()[0].Formula, "(\"x\"&CHAR(12)&\"y_x0043_\")");
}

// The same book saved again by LibreOffice (scripts/calc-books.py
// --controls), its escapes in small hex letters ("_x000c_"): read as Calc
// reads it (calc-controls.tsv), every cell, comment and the sheet's name.
TEST(WorkbookCalcBooks, EscapesCalcWroteAreReadAsCalcReadsThem) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, CalcBooksData("calc-controls.xlsx"), error)) << error;
    size_t checked = 0;
    for (const auto& row : TsvRows(CalcBooksData("calc-controls.tsv"))) {
        if (row[0] == "sheet") {
            EXPECT_EQ(b.SheetName(0), platform::Utf8ToCp1252(Unescaped(row[1])));
            continue;
        }
        if (row[0] != "cell" && row[0] != "comment") continue;
        ASSERT_EQ(SheetNamed(b, Unescaped(row[1])), 0) << row[1];
        int32_t col = 0, r = 0;
        CellOf(row[2], col, r);
        if (row[0] == "comment") {
            EXPECT_EQ(b.GetCellComment(0, col, r), platform::Utf8ToCp1252(Unescaped(row[3]))) << row[2];
        } else {
            ASSERT_EQ(row.size(), 5u);
            EXPECT_EQ(b.GetCellText(0, col, r), platform::Utf8ToCp1252(Unescaped(row[4]))) << row[2] << " " << row[3];
            // Calc's separators are its own; a text is as typed.
            if (row[3].empty() || row[3][0] != '=') EXPECT_EQ(b.GetCellInput(0, col, r), platform::Utf8ToCp1252(Unescaped(row[3]))) << row[2];
        }
        ++checked;
    }
    EXPECT_EQ(checked, 13u);
}

// A CSV file's fields, quoted (column A) and bare (column B), read as
// LibreOffice's import reads them in New Zealand English (calc-csv.tsv,
// made by scripts/calc-books.py --csv): a number of Calc's value, else the
// field's text. A total over them is theirs.
TEST(WorkbookCalcBooks, CsvFieldsAreReadAsCalcReadsThem) {
    Workbook b;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(b, CalcBooksData("calc-csv.csv"), error)) << error;
    size_t checked = 0;
    for (const auto& row : TsvRows(CalcBooksData("calc-csv.tsv"))) {
        ASSERT_EQ(row.size(), 5u);
        int32_t col = 0, r = 0;
        CellOf(row[0], col, r);
        const std::string where = row[0] + " [" + row[1] + "]";
        // Calc takes a number past the largest for the largest; the field
        // stays a text here, as in Excel.
        // TRUE and FALSE keep their letters: a file holds no kinds, and the
        // words the data link wrote stay its texts (Calc makes truth values).
        if (row[1] == "1e400" || row[1] == "TRUE" || row[1] == "false") {
            EXPECT_EQ(b.GetCellKind(0, col, r), CellKind::Text) << where;
            continue;
        }
        double v = 0;
        if (row[2] == "VALUE") {
            ASSERT_TRUE(b.GetCellNumber(0, col, r, v)) << where << " shows " << b.GetCellText(0, col, r);
            EXPECT_NEAR(v, std::stod(row[3]), 1e-9) << where;
        } else {
            EXPECT_EQ(b.GetCellKind(0, col, r), CellKind::Text) << where;
            EXPECT_EQ(b.GetCellText(0, col, r), platform::Utf8ToCp1252(row[4])) << where;
        }
        ++checked;
    }
    EXPECT_GT(checked, 55u);
    // The shown forms that do not hang on Calc's own choice of date format.
    EXPECT_EQ(b.GetCellText(0, 0, 2), "$1,500.25");
    EXPECT_EQ(b.GetCellText(0, 0, 6), "12.50%");
    EXPECT_EQ(b.GetCellText(0, 0, 1), "2026-12-16");
    EXPECT_EQ(b.GetCellText(0, 0, 4), "03/01/27");  // as typed into a cell
    // A sum with an amount of money in it shows as that money, as in Calc.
    b.SetCellText(0, 3, 0, "=A1+A3+A4");
    EXPECT_EQ(b.GetCellText(0, 3, 0), "$734.75");
}

// CSV files whose lines end LF, CR LF or CR alone, with quoted fields at
// the lines' ends, line ends and stray quotes inside fields and a quote
// never closed, read as Calc reads them (calc-csv-lines.tsv, made by
// scripts/calc-books.py --csv-lines): every row and cell, the sheet named
// after the file.
TEST(WorkbookCalcBooks, CsvLinesAreReadWholeAsCalcReadsThem) {
    std::map<std::string, std::vector<std::vector<std::string>>> files;
    for (auto& row : TsvRows(CalcBooksData("calc-csv-lines.tsv"))) files[row[0]].push_back(row);
    ASSERT_EQ(files.size(), 6u);
    for (const auto& [file, rows] : files) {
        SCOPED_TRACE(file);
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, platform::Utf8ToCp1252(CalcBooksData(file)), error)) << error;
        EXPECT_EQ(b.SheetName(0), platform::Utf8ToCp1252(rows[0][1]));
        int32_t lastCol = -1, lastRow = -1;
        for (const auto& row : rows) {
            if (row.size() < 6) continue;
            int32_t col = 0, r = 0;
            CellOf(row[2], col, r);
            lastCol = std::max(lastCol, col);
            lastRow = std::max(lastRow, r);
            std::string shown = row[5];
            for (size_t at; (at = shown.find("\\n")) != std::string::npos;) shown.replace(at, 2, "\n");
            if (row[3] == "VALUE") {
                double v = 0;
                ASSERT_TRUE(b.GetCellNumber(0, col, r, v)) << row[2] << " shows " << b.GetCellText(0, col, r);
                EXPECT_NEAR(v, std::stod(row[4]), 1e-9) << row[2];
            } else {
                EXPECT_EQ(b.GetCellKind(0, col, r), CellKind::Text) << row[2];
                EXPECT_EQ(b.GetCellText(0, col, r), platform::Utf8ToCp1252(shown)) << row[2];
            }
        }
        EXPECT_EQ(b.LastRow(0), lastRow);
        EXPECT_EQ(b.LastColumn(0), lastCol);
    }
}

// Note boxes are anchored to the cells they lie over, the rows' own heights
// and the columns' own widths counted (the anchor is what readers place
// them by), however many notes the sheet holds.
TEST(WorkbookCalcBooks, NoteBoxesAreAnchoredByTheRowsOwnHeights) {
    testsupport::TempDir dir;
    Workbook b;
    for (int32_t r = 0; r < 40; r += 3) b.SetRowHeight(0, r, 40 + r);
    b.SetColumnWidth(0, 2, 200);
    b.SetColumnWidth(0, 3, 30);
    const std::pair<int32_t, int32_t> notes[] = {{0, 0}, {1, 5}, {2, 12}, {4, 30}, {0, 1000}};
    for (const auto& [c, r] : notes) b.SetCellComment(0, c, r, platform::Utf8ToCp1252("Ōtaki " + std::to_string(r)));
    const std::string path = dir.Path() + "notes.xlsx";
    std::string error;
    ASSERT_TRUE(ExportWorkbookXlsx(b, path, error)) << error;
    const std::string vml = testsupport::RunTool("unzip -p '" + path + "' xl/drawings/vmlDrawing1.vml");
    std::vector<std::string> anchors;
    for (size_t at = vml.find("<x:Anchor>"); at != std::string::npos; at = vml.find("<x:Anchor>", at + 1))
        anchors.push_back(vml.substr(at + 10, vml.find("</x:Anchor>", at) - at - 10));
    if (vml.empty()) GTEST_SKIP() << "no unzip";
    // As the writer anchored them walking every row above each note.
    const std::vector<std::string> expected = {
        "1, 15, 0, 2, 2, 79, 3, 2", "2, 15, 4, 10, 2, 143, 7, 1", "3, 15, 11, 10, 5, 51, 13, 15",
        "5, 15, 29, 10, 7, 15, 30, 67", "1, 15, 999, 10, 2, 79, 1003, 13",
    };
    EXPECT_EQ(anchors, expected);
    Workbook back;
    ASSERT_TRUE(ImportWorkbookFile(back, path, error)) << error;
    for (const auto& [c, r] : notes) EXPECT_EQ(back.GetCellComment(0, c, r), platform::Utf8ToCp1252("Ōtaki " + std::to_string(r)));
}
