// An .ods's cells read by our own pass over content.xml: the book made is
// the one liborcus made reading the cells itself (every cell's input, shown
// text and style, the merges, the names), on the files Calc wrote and on
// small contents of every kind of cell; and what opening costs beside the
// cells, with the content held once.
#include "platform/sheet/Workbook.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/OdsCells.h"
#include "platform/sheet/tests/support/BookDump.h"
#include "platform/sheet/tests/support/ChildPeak.h"
#include "platform/core/CodePage.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace platform::sheet;
using testsupport::TempDir;

namespace workbook_ods_cells {

// What opening a file made: the book as text, or the refusal, and what
// was said of cells left out.
struct Opened {
    bool Ok = false;
    // Book stays empty when the import is refused, so two refused opens agree on it and can differ
    // only in Ok, Error or LeftOut.
    std::string Book, Error, LeftOut;
};

// Imports one file into a fresh workbook with the chosen cell reader and keeps what came of it as
// plain strings, so two runs can be compared field by field.
Opened Open(const std::string& path, bool throughOrcus) {
    // The choice of reader is a switch outside the workbook, so it has to be set before the import
    // starts.
    files::SetOdsCellsThroughOrcus(throughOrcus);
    Opened o;
    Workbook b;
    o.Ok = ImportWorkbookFile(b, path, o.Error, &o.LeftOut);
    // Put back at once, since later tests call ImportWorkbookFile directly and rely on the switch
    // being false to get our own pass.
    files::SetOdsCellsThroughOrcus(false);
    if (o.Ok) o.Book = DumpBook(b);
    return o;
}

// Takes the liborcus reading as the expected one. Two refusals with the same message count as the
// same, so this does not prove that the file opens; a caller that needs that must import it and
// check as well.
void ExpectSameBothWays(const std::string& path, const std::string& what) {
    const Opened lib = Open(path, true), own = Open(path, false);
    // Both errors go into the message, because when one way opens and the other refuses, the
    // refusal says why.
    EXPECT_EQ(own.Ok, lib.Ok) << what << ": " << own.Error << " / " << lib.Error;
    EXPECT_EQ(own.Error, lib.Error) << what;
    EXPECT_EQ(own.LeftOut, lib.LeftOut) << what;
    EXPECT_EQ(own.Book, lib.Book) << what;
}

// Every .ods Calc wrote among the fixtures, both ways.
TEST(WorkbookOdsCells, CalcFilesMakeTheBookLiborcusMade) {
    const std::string root = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet";
    size_t files = 0;
    // The iterator does not go down into subfolders: a fixture must lie directly in one of these
    // two folders to be compared.
    for (const char* dir : {"/tests/data", "/formula/tests/data"})
        for (const auto& e : std::filesystem::directory_iterator(root + dir))
            if (e.path().extension() == ".ods") {
                ExpectSameBothWays(e.path().string(), e.path().filename().string());
                ++files;
            }
    // Without a lower bound the test would pass on empty folders, having compared nothing.
    // Removing fixtures may need this number lowered.
    EXPECT_GE(files, 24u);
}

// Declared once on the root element, so each prefix used by an element or attribute in the
// snippets below must be listed here. A prefix inside a formula's text, such as msoxl:, is part of
// an attribute's value and needs no declaration for the XML to be well formed.
const char kNamespaces[] =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\"";

// Automatic styles: a bold percentage of one decimal, a centred text.
const char kStyles[] =
    "<office:automatic-styles>"
    "<number:percentage-style style:name=\"N1\"><number:number number:decimal-places=\"1\" "
    "number:min-decimal-places=\"1\" number:min-integer-digits=\"1\"/><number:text>%</number:text>"
    "</number:percentage-style>"
    "<style:style style:name=\"ce1\" style:family=\"table-cell\" style:parent-style-name=\"Default\" "
    "style:data-style-name=\"N1\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
    "<style:style style:name=\"ce2\" style:family=\"table-cell\" style:parent-style-name=\"Default\">"
    "<style:paragraph-properties fo:text-align=\"center\"/></style:style>"
    "</office:automatic-styles>";

// An .ods of `tables` (table:table elements) and what follows them in the
// spreadsheet (names, database ranges), in the scratch folder.
std::string WriteOds(const TempDir& dir, const std::string& name, const std::string& tables) {
    // The tables go in as they are, without escaping or checking, which lets the damaged cases
    // pass broken markup. The closing tags still follow it: a cell left open meets the end of the
    // spreadsheet element, and an attribute value left open runs on into these tags.
    std::string content = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content ") +
                          kNamespaces + " office:version=\"1.3\">" + kStyles +
                          "<office:body><office:spreadsheet>" + tables +
                          "</office:spreadsheet></office:body></office:document-content>";
    // The order matters: an OpenDocument package has its mimetype as the first entry. The manifest
    // then names content.xml, the one part these books have, so styles must come from kStyles
    // inside it.
    std::vector<std::pair<std::string, std::string>> entries = {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
        {"META-INF/manifest.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
         "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
         "<manifest:file-entry manifest:full-path=\"/\" "
         "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
         "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
         "</manifest:manifest>"},
        {"content.xml", std::move(content)}};
    // One flag for each entry above, in the same order: mimetype is stored as it is, as the
    // package format asks, and the other two are packed. A new entry needs a flag here too.
    const std::vector<bool> pack = {false, true, true};
    const std::string path = dir / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before its path is returned.
    std::ofstream(path, std::ios::binary) << files::PlainZip(entries, nullptr, nullptr, nullptr, &pack);
    return path;
}

// Name and rows are put in as raw XML. Rows may be empty, which gives a sheet with a column
// element and no row.
std::string Table(const std::string& name, const std::string& rows) {
    return "<table:table table:name=\"" + name + "\"><table:table-column table:number-columns-repeated=\"4\"/>" +
           rows + "</table:table>";
}

std::string Row(const std::string& cells) { return "<table:table-row>" + cells + "</table:table-row>"; }

// The text is raw XML, so a caller can pass references and child elements and must escape a plain
// ampersand itself. The attributes follow the element's name directly, so they have to begin with
// a space.
std::string Text(const std::string& p, const std::string& attrs = "") {
    return "<table:table-cell" + attrs + " office:value-type=\"string\"><text:p>" + p + "</text:p></table:table-cell>";
}

// The stored value comes in through attrs, which must begin with a space, and the paragraph holds
// the shown text. The two are independent: a caller can give a date of 2024-13-01 and the text
// "bad".
std::string Value(const std::string& type, const std::string& attrs, const std::string& shown) {
    return "<table:table-cell office:value-type=\"" + type + "\"" + attrs + "><text:p>" + shown +
           "</text:p></table:table-cell>";
}

// One content and what is expected of it. With LibraryRight false the comparison with liborcus is
// skipped, and the cells in Shown are then the whole check beyond the import succeeding. An empty
// Shown leaves the comparison as the check.
struct Case {
    const char* Name;
    std::string Tables;
    // Cells read back: sheet 0, column, row, the text shown ("" for none).
    std::vector<std::tuple<int32_t, int32_t, std::string>> Shown;
    // Whether liborcus read it as Calc does (it took a note's paragraph
    // after the cell's own for the cell's text).
    bool LibraryRight = true;
};

// Māori names, the macrons composed, decomposed and written as references.
const std::string kWhangarei = "Whang\xC4\x81rei", kOtakiDecomposed = "O\xCC\x84taki", kOtaki = "\xC5\x8Ctaki";

std::vector<Case> Cases() {
    // The percentage shows one decimal through ce1: 0.125 gives 12.5%. The time of 36 hours 15
    // minutes goes past a day, and the last date has a month 13. The second row is not read back
    // against fixed texts; there the two readers have to agree with each other.
    const std::string values =
        Row(Value("float", " office:value=\"2.5\"", "2.5") +
            Value("percentage", " office:value=\"0.125\" table:style-name=\"ce1\"", "12.5%") +
            Value("currency", " office:currency=\"NZD\" office:value=\"-3.75\"", "-$3.75") +
            Value("boolean", " office:boolean-value=\"true\"", "TRUE")) +
        Row(Value("date", " office:date-value=\"2024-02-29\"", "29/02/24") +
            Value("date", " office:date-value=\"2024-02-29T18:30:00\"", "29/02/24 18:30") +
            Value("time", " office:time-value=\"PT36H15M00S\"", "36:15:00") +
            Value("date", " office:date-value=\"2024-13-01\"", "bad"));
    // The third cell writes its macrons as a hexadecimal and a decimal reference: x14C is the
    // capital O and 257 the small a, so it must equal kOtaki and kWhangarei joined by an
    // ampersand. In the second row one word is split over spans and plain text and must come back
    // whole; after it come two paragraphs, an empty one, and a text given by the attribute alone.
    const std::string texts =
        Row(Text(kWhangarei) + Text(kOtakiDecomposed, " table:style-name=\"ce2\"") + Text("&#x14C;taki &amp; Whang&#257;rei") +
            Text("a<text:s text:c=\"3\"/>b<text:tab/>c<text:line-break/>d")) +
        Row(Text("<text:span text:style-name=\"T1\">Whang</text:span>\xC4\x81<text:span>rei</text:span>") +
            "<table:table-cell office:value-type=\"string\"><text:p>one</text:p><text:p>two</text:p></table:table-cell>" +
            "<table:table-cell office:value-type=\"string\"><text:p/></table:table-cell>" +
            "<table:table-cell office:value-type=\"string\" office:string-value=\"" + kOtaki + "\"/>");
    // Quotes and comparison signs are escaped because the formulas stand in attributes. The stored
    // results of the cells read back agree with their formulas: 4 + 6 = 10, A1 = 4 is above 3, and
    // 0.15 * 2 = 0.3. The second row writes formulas with the of: prefix, with none and with
    // msoxl:, and ends in an error value.
    const std::string formulas =
        Row(Value("float", " office:value=\"4\"", "4") + Value("float", " office:value=\"6\"", "6") +
            Value("float", " table:formula=\"of:=SUM([.A1:.B1])\" office:value=\"10\"", "10") +
            Value("string", " table:formula=\"of:=IF([.A1]&gt;3;&quot;" + kWhangarei + "&quot;;&quot;no&quot;)\"",
                  kWhangarei)) +
        Row(Value("boolean", " table:formula=\"of:=[.A1]&lt;[.B1]\" office:boolean-value=\"true\"", "TRUE") +
            Value("float", " table:formula=\"=1+2\" office:value=\"3\"", "3") +
            Value("float", " table:formula=\"msoxl:=1+2\" office:value=\"3\"", "3") +
            Value("string", " table:formula=\"of:=1/0\" office:string-value=\"#DIV/0!\" calcext:value-type=\"error\"",
                  "#DIV/0!")) +
        Row(Value("float", " table:formula=\"of:=Rate*2\" office:value=\"0.3\"", "0.3") +
            Value("float", " table:formula=\"of:=SUM(Amounts)\" office:value=\"10\"", "10"));
    // Amounts covers A1:B1, so its sum is 4 + 6 = 10, and Rate is a constant expression. These
    // follow the tables in the spreadsheet element. They all speak of Sheet1, which the case of
    // two sheets does not have, so there both readers must treat names without their sheet alike.
    const std::string names =
        "<table:named-expressions><table:named-range table:name=\"Amounts\" "
        "table:base-cell-address=\"$Sheet1.$A$1\" table:cell-range-address=\"$Sheet1.$A$1:.$B$1\"/>"
        "<table:named-expression table:name=\"Rate\" table:base-cell-address=\"$Sheet1.$A$1\" "
        "table:expression=\"of:=0.15\"/></table:named-expressions>"
        "<table:database-ranges><table:database-range table:name=\"Places\" "
        "table:target-range-address=\"Sheet1.A1:Sheet1.B2\" table:contains-header=\"true\"/>"
        "</table:database-ranges>";
    // Counting rows and columns from 0: 7 fills columns 0 to 2 and the text columns 3 and 4. The
    // repeated row fills rows 1 to 3, the 1,000 empty ones rows 4 to 1003, so the 9 lands in row
    // 1004. A repeat counted one off moves it.
    const std::string repeats =
        Row("<table:table-cell table:number-columns-repeated=\"3\" office:value-type=\"float\" office:value=\"7\">"
            "<text:p>7</text:p></table:table-cell>" +
            Text(kOtaki, " table:number-columns-repeated=\"2\" table:style-name=\"ce2\"")) +
        "<table:table-row table:number-rows-repeated=\"3\">" + Text("again") + Value("float", " office:value=\"1\"", "1") +
        "</table:table-row>" + "<table:table-row table:number-rows-repeated=\"1000\"><table:table-cell/></table:table-row>" +
        Row(Value("float", " office:value=\"9\"", "9"));
    // The merge covers A1:B2, and the covered cell B1 carries a value of its own. Covered cells
    // still take up their columns: the 8 belongs in C1, and the repeat of 2 in the second row puts
    // the 9 in C2.
    const std::string merges =
        Row("<table:table-cell table:number-columns-spanned=\"2\" table:number-rows-spanned=\"2\" "
            "office:value-type=\"string\"><text:p>" +
            kWhangarei + "</text:p></table:table-cell><table:covered-table-cell office:value-type=\"float\" "
                         "office:value=\"5\"><text:p>5</text:p></table:covered-table-cell>" +
            Value("float", " office:value=\"8\"", "8")) +
        Row("<table:covered-table-cell table:number-columns-repeated=\"2\"/>" + Value("float", " office:value=\"9\"", "9"));
    // A note before the cell's paragraph, one after it, and one in a cell with nothing else. A
    // note's paragraphs are the same element as the cell's, so the reader has to tell them apart
    // by where they stand; the third cell must show nothing.
    const std::string notes =
        Row("<table:table-cell office:value-type=\"float\" office:value=\"3\"><office:annotation><dc:creator>" +
            kOtaki + "</dc:creator><text:p>A note from " + kWhangarei +
            "</text:p></office:annotation><text:p>3</text:p></table:table-cell>" +
            "<table:table-cell office:value-type=\"string\"><text:p>" + kOtaki +
            "</text:p><office:annotation><text:p>After</text:p></office:annotation></table:table-cell>" +
            "<table:table-cell><office:annotation><text:p>Alone</text:p></office:annotation></table:table-cell>");
    // The repeat is the largest signed 32-bit number, so the row after it starts at 2147483647
    // counted from 0, and one step more would overflow a 32-bit position.
    const std::string pastTheEnd =
        "<table:table-row table:number-rows-repeated=\"2147483647\"><table:table-cell "
        "table:number-columns-repeated=\"2147483647\"/></table:table-row>" +
        Row(Value("float", " office:value=\"1\"", "1"));
    // The 4 fills the row from column A, so A1 shows it, while the 5 starts far past the last
    // column. What is said of cells left out is compared as well.
    const std::string pastTheLastColumn =
        Row("<table:table-cell table:number-columns-repeated=\"2147483647\" office:value-type=\"float\" "
            "office:value=\"4\"/>" +
            Value("float", " office:value=\"5\"", "5"));
    // The positions in Shown are of the first sheet, so a case with several tables reads back the
    // first one; the comparison of whole books covers the others.
    return {
        {"values of every type", Table("Sheet1", values),
         {{0, 0, "2.5"}, {1, 0, "12.5%"}, {3, 0, "TRUE"}}},
        {"texts", Table("Sheet1", texts),
         {{0, 0, kWhangarei}, {1, 0, kOtakiDecomposed}, {2, 0, kOtaki + " & " + kWhangarei}, {0, 1, kWhangarei}}},
        {"formulas", Table("Sheet1", formulas) + names,
         {{2, 0, "10"}, {3, 0, kWhangarei}, {0, 2, "0.3"}, {1, 2, "10"}}},
        {"repeats", Table("Sheet1", repeats), {{2, 0, "7"}, {4, 0, kOtaki}, {0, 3, "again"}, {0, 1004, "9"}}},
        {"merges and covered cells", Table("Sheet1", merges), {{0, 0, kWhangarei}, {2, 0, "8"}}},
        {"annotations", Table("Sheet1", notes), {{0, 0, "3"}, {1, 0, kOtaki}, {2, 0, ""}}, false},
        {"two sheets", Table(kWhangarei, values) + Table(kOtakiDecomposed, formulas) + names, {{0, 0, "2.5"}}},
        {"rows and columns past the sheet's end", Table("Sheet1", pastTheEnd), {}},
        {"values past the last column", Table("Sheet1", pastTheLastColumn), {{0, 0, "4"}}},
        {"a sheet with no rows", Table("Sheet1", "") + Table("Sheet2", Row(Text(kOtaki))), {}},
    };
}

// Small contents of every kind of cell, both ways; some cells read back.
TEST(WorkbookOdsCells, EveryKindOfCellMakesTheBookLiborcusMade) {
    TempDir dir;
    // Files are numbered because the cases' names hold spaces and serve as messages.
    int n = 0;
    for (const Case& c : Cases()) {
        const std::string path = WriteOds(dir, "case" + std::to_string(n++) + ".ods", c.Tables);
        if (c.LibraryRight) ExpectSameBothWays(path, c.Name);
        // Imported again by our own pass, as the switch is false here, and held against fixed
        // texts: agreeing with liborcus would not show a mistake that both readers make.
        Workbook b;
        std::string error;
        ASSERT_TRUE(ImportWorkbookFile(b, path, error)) << c.Name << ": " << error;
        // The expected texts are written in UTF-8 and the workbook gives Windows-1252, so they are
        // converted before comparing.
        for (const auto& [col, row, shown] : c.Shown)
            EXPECT_EQ(b.GetCellText(0, col, row), platform::Utf8ToCp1252(shown)) << c.Name << " " << col << "," << row;
    }
}

// A character reference naming no character is refused, saying where it
// stands, and a content cut short or with tags crossed is refused too;
// never a crash.
TEST(WorkbookOdsCells, DamagedContentsAreRefused) {
    TempDir dir;
    // The bad references are a negative number and x110000, one past the last Unicode character,
    // x10FFFF. The other cases break the XML itself; for them Said is null, since no wording is
    // fixed.
    struct Damaged {
        const char* Name;
        std::string Tables;
        const char* Said;  // in the error, or null
    } cases[] = {
        {"a negative reference", Table("Sheet1", Row(Text("a&#-1;b"))), "names no character"},
        {"a reference past the last character", Table("Sheet1", Row(Text("&#x110000;"))), "names no character"},
        {"a formula's reference", Table("Sheet1", Row(Value("float", " table:formula=\"of:=&#x110000;\"", "1"))),
         "names no character"},
        {"a cell not closed", "<table:table table:name=\"S\"><table:table-row><table:table-cell>", nullptr},
        {"tags crossed", "<table:table table:name=\"S\"><table:table-row><table:table-cell></table:table-row>"
                         "</table:table-cell></table:table>", nullptr},
        {"a tag cut short", "<table:table table:name=\"S\"><table:table-row><table:table-cell office:value=\"1",
         nullptr},
    };
    int n = 0;
    for (const Damaged& c : cases) {
        const std::string path = WriteOds(dir, "damaged" + std::to_string(n++) + ".ods", c.Tables);
        const Opened own = Open(path, false);
        EXPECT_FALSE(own.Ok) << c.Name;
        // A refusal has to say something even where the test does not fix the words.
        EXPECT_FALSE(own.Error.empty()) << c.Name;
        // Where the wording is fixed, the message must also be the same through liborcus, to the
        // last letter. Without one, the file is not opened the other way.
        if (c.Said) {
            EXPECT_NE(own.Error.find(c.Said), std::string::npos) << c.Name << ": " << own.Error;
            EXPECT_EQ(own.Error, Open(path, true).Error) << c.Name;
        }
    }
}

// Repeats written in single quotes, which the counts bounded before the
// cells are read do not meet: a row or cell repeated 2,147,483,647 times
// costs nothing past the sheet's end, what lies there is left out and said.
TEST(WorkbookOdsCells, RepeatsPastTheSheetCostNothingHoweverWritten) {
    TempDir dir;
    // LeftOut is a word expected in the message about cells left out; null means that nothing may
    // be said. A repeated cell with a style but no value counts as nothing lost, while a value
    // past the edge must be reported.
    struct Far {
        const char* Name;
        std::string Rows;
        const char* LeftOut;  // in what is said, or null
        std::string First;    // A1's text
    } cases[] = {
        {"empty rows and cells", "<table:table-row table:number-rows-repeated='2147483647'><table:table-cell "
                                 "table:number-columns-repeated='2147483647'/></table:table-row>",
         nullptr, ""},
        {"a styled cell to the last column",
         Row(Text(kOtaki) + "<table:table-cell table:number-columns-repeated='2147483647' table:style-name='ce2'/>"),
         nullptr, kOtaki},
        {"a value past the last column",
         Row(Text(kWhangarei) + "<table:table-cell table:number-columns-repeated='2147483647' "
                                "office:value-type='float' office:value='3'/>"),
         "columns", kWhangarei},
        {"a value past the last row",
         Row(Text(kOtakiDecomposed)) + "<table:table-row table:number-rows-repeated='2147483647'><table:table-cell/>"
                                       "</table:table-row>" + Row(Value("float", " office:value='1'", "1")),
         "rows", kOtakiDecomposed},
    };
    int n = 0;
    for (const Far& c : cases) {
        const std::string path = WriteOds(dir, "far" + std::to_string(n++) + ".ods", Table("Sheet1", c.Rows));
        Workbook b;
        std::string error, leftOut;
        ASSERT_TRUE(ImportWorkbookFile(b, path, error, &leftOut)) << c.Name << ": " << error;
        // A1 comes before the huge repeat in each case that has a text there, so it shows that
        // what lies inside the sheet is kept while the rest is dropped.
        EXPECT_EQ(b.GetCellText(0, 0, 0), platform::Utf8ToCp1252(c.First)) << c.Name;
        if (c.LeftOut) EXPECT_NE(leftOut.find(c.LeftOut), std::string::npos) << c.Name << ": " << leftOut;
        else EXPECT_EQ(leftOut, "") << c.Name;
    }
}

// The book of `rows` rows of two numbers and four formulas, as Calc writes
// them (the shown text of each, the type noted twice).
std::string RowsContent(int rows) {
    // The formulas store 0 or an empty text as their result, not the true one. In row 1 the sum is
    // 1 + 1 = 2 though the file says 0, so the checks on an opened book hold only if the formulas
    // are calculated.
    std::string t = "<table:table table:name=\"Sheet1\">";
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r), a = std::to_string(r), b = std::to_string(r % 97);
        // Six cells and a repeat of 16,378 empty ones make 16,384 columns, a full row. A seventh
        // cell would need the repeat lowered by one.
        t += "<table:table-row>" + Value("float", " office:value=\"" + a + "\" calcext:value-type=\"float\"", a) +
             Value("float", " office:value=\"" + b + "\" calcext:value-type=\"float\"", b) +
             Value("float", " table:formula=\"of:=[.A" + n + "]+[.B" + n + "]\" office:value=\"0\" calcext:value-type=\"float\"", "0") +
             Value("float", " table:formula=\"of:=[.C" + n + "]*2\" office:value=\"0\" calcext:value-type=\"float\"", "0") +
             Value("string", " table:formula=\"of:=IF([.D" + n + "]&gt;100;&quot;" + kWhangarei + "&quot;;&quot;" +
                                 kOtaki + "&quot;)\" office:string-value=\"\" calcext:value-type=\"string\"", "") +
             Value("float", " table:formula=\"of:=LEN([.E" + n + "])\" office:value=\"0\" calcext:value-type=\"float\"", "0") +
             "<table:table-cell table:number-columns-repeated=\"16378\"/></table:table-row>";
    }
    return t + "</table:table>";
}

// Opening an .ods of 60,000 rows (a content of 60 MB) costs less than the
// same cells made in place and the content once: the reader walks the
// content where it lies. Measured: 78 MB, the cells alone 41; with the
// cells read by liborcus (its own copy of the content, a pooled copy of
// every formula, a queue of every element) 248.
TEST(WorkbookOdsCells, OpeningCostsTheContentOnceBesideTheCells) {
    if (const char* why = peak::PeaksSkewedBy()) GTEST_SKIP() << why;
    constexpr int kRows = 60000;
    TempDir dir;
    const std::string tables = RowsContent(kRows);
    // Measured on the tables alone, as the few headers and styles around them do not matter at
    // this size.
    const long contentKb = long(tables.size() / 1024);
    const std::string path = WriteOds(dir, "rows.ods", tables);
    // Joins the outcomes of three checks on the last row into one text, which the test expects to
    // be empty. For row 60000 the second number is 60000 % 97 = 54, the sum 60054 and its double
    // 120108, so the name is the one for values above 100. The formula's text is written out with
    // 60000 in it and must change together with kRows.
    const auto right = [](const Workbook& b) {
        const int32_t last = kRows - 1;
        const double c = kRows + kRows % 97;
        return peak::Check(b.GetCellText(0, 3, last) == std::to_string(int(c * 2)), "the last doubled sum") +
               peak::Check(b.GetCellText(0, 4, last) == platform::Utf8ToCp1252(c * 2 > 100 ? kWhangarei : kOtaki),
                           "the last name") +
               peak::Check(b.GetCellInput(0, 2, last) == "=A60000+B60000", "the last sum's formula");
    };
    // The yardstick: the same cells made in place with no file. Its formulas and numbers must
    // match RowsContent cell for cell, or the two peaks no longer compare. Rows count from 0 here
    // and from 1 there, hence r + 1.
    const peak::Child held = peak::RunInChild([&] {
        Workbook b;
        b.BeginLoad();
        for (int32_t r = 0; r < kRows; ++r) {
            const std::string n = std::to_string(r + 1);
            b.SetCellNumber(0, 0, r, r + 1);
            b.SetCellNumber(0, 1, r, (r + 1) % 97);
            b.SetCellText(0, 2, r, "=A" + n + "+B" + n);
            b.SetCellText(0, 3, r, "=C" + n + "*2");
            b.SetCellText(0, 4, r, "=IF(D" + n + ">100,\"" + platform::Utf8ToCp1252(kWhangarei) + "\",\"" +
                                       platform::Utf8ToCp1252(kOtaki) + "\")");
            b.SetCellText(0, 5, r, "=LEN(E" + n + ")");
        }
        b.EndLoad();
        // Checked after EndLoad, and by the same function as the opened books, so the peak
        // includes the same reading of results.
        return right(b);
    });
    const auto opened = [&](bool throughOrcus) {
        return peak::RunInChild([&] {
            // Set inside the function the child runs, so each measurement picks its own reader.
            files::SetOdsCellsThroughOrcus(throughOrcus);
            Workbook b;
            std::string error;
            // A failed import returns a text that is not empty, so it shows up in Failed instead
            // of passing as a very small peak.
            if (!ImportWorkbookFile(b, path, error)) return "opened: " + error;
            return right(b);
        });
    };
    const peak::Child own = opened(false), lib = opened(true);
    ASSERT_GE(held.PeakKb, 0);
    // A negative peak would meet the limit below without anything having been measured.
    ASSERT_GE(own.PeakKb, 0);
    EXPECT_EQ(held.Failed, "");
    EXPECT_EQ(own.Failed, "");
    EXPECT_EQ(lib.Failed, "");
    // With the measured figures the limit is about 41 + 60 = 101 MB against 78 used. A second copy
    // of the content would bring that to about 138 and fail. The peak through liborcus has no
    // limit and is there for the message.
    EXPECT_LT(own.PeakKb, held.PeakKb + contentKb)
        << "own " << own.PeakKb << " kB, cells " << held.PeakKb << " kB, content " << contentKb << " kB, liborcus "
        << lib.PeakKb << " kB";
}

} // namespace workbook_ods_cells
