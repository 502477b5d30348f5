// What a small hostile workbook file can make the import do: the zip
// directory is checked as the reader walks it, and a sheet packed far
// beyond what real workbooks pack is refused before it is unpacked.
#include "platform/core/CodePage.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/sheet/files/FileReading.h"
#include "platform/sheet/files/FormulaDialects.h"

#include <gtest/gtest.h>

#include "platform/core/tests/support/CpuClock.h"

#include <zlib.h>

#include <chrono>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace platform::sheet;

namespace {

void BoundsPut16(std::string& o, uint32_t v) {
    o += char(v & 0xFF);
    o += char((v >> 8) & 0xFF);
}
void BoundsPut32(std::string& o, uint32_t v) {
    BoundsPut16(o, v & 0xFFFF);
    BoundsPut16(o, v >> 16);
}

struct TZipEntry {
    std::string Name, Data;
    bool Deflate = false;
    uint32_t ClaimedSize = 0; // 0: the data's own size
};

std::string Deflated(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A zip archive as the format describes it; `count` overrides the end
// record's entry count (-1: the true one).
std::string BoundsZip(const std::vector<TZipEntry>& entries, int count = -1) {
    std::string out, central;
    for (const TZipEntry& e : entries) {
        const std::string packed = e.Deflate ? Deflated(e.Data) : e.Data;
        const uint32_t crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(e.Data.data()), uInt(e.Data.size())));
        const uint32_t size = e.ClaimedSize ? e.ClaimedSize : uint32_t(e.Data.size());
        const uint32_t offset = uint32_t(out.size());
        const uint16_t method = e.Deflate ? 8 : 0;
        BoundsPut32(out, 0x04034b50);
        BoundsPut16(out, 20), BoundsPut16(out, 0), BoundsPut16(out, method), BoundsPut16(out, 0), BoundsPut16(out, 0x21);
        BoundsPut32(out, crc), BoundsPut32(out, uint32_t(packed.size())), BoundsPut32(out, size);
        BoundsPut16(out, uint32_t(e.Name.size())), BoundsPut16(out, 0);
        out += e.Name + packed;
        BoundsPut32(central, 0x02014b50);
        BoundsPut16(central, 20), BoundsPut16(central, 20), BoundsPut16(central, 0), BoundsPut16(central, method);
        BoundsPut16(central, 0), BoundsPut16(central, 0x21);
        BoundsPut32(central, crc), BoundsPut32(central, uint32_t(packed.size())), BoundsPut32(central, size);
        BoundsPut16(central, uint32_t(e.Name.size())), BoundsPut16(central, 0), BoundsPut16(central, 0);
        BoundsPut16(central, 0), BoundsPut16(central, 0), BoundsPut32(central, 0), BoundsPut32(central, offset);
        central += e.Name;
    }
    const uint32_t cd = uint32_t(out.size());
    out += central;
    const uint32_t n = count < 0 ? uint32_t(entries.size()) : uint32_t(count);
    BoundsPut32(out, 0x06054b50);
    BoundsPut16(out, 0), BoundsPut16(out, 0), BoundsPut16(out, n), BoundsPut16(out, n);
    BoundsPut32(out, uint32_t(central.size())), BoundsPut32(out, cd), BoundsPut16(out, 0);
    return out;
}

} // namespace

// The reader takes directory records while their signature repeats: an end
// record that counts fewer (or more) than it finds is refused, and so is an
// entry that claims more than a workbook can hold, found past the count.
TEST(WorkbookImportBounds, TheZipDirectoryIsCheckedAsTheReaderWalksIt) {
    const TZipEntry small{"xl/workbook.xml", "<workbook/>"};
    // 4 GB claimed, a few bytes stored: the end record says no entry at all.
    const TZipEntry claims{"xl/worksheets/sheet1.xml", "<worksheet/>", false, 0xFFFFFF00u};
    struct Row {
        const char* Case;
        std::string Bytes;
        std::string Error;
    };
    const Row rows[] = {
        {"an entry past a count of none claims 4 GB", BoundsZip({claims}, 0), "the archive unpacks too large"},
        {"a count of none over a small entry", BoundsZip({small}, 0), "damaged zip directory"},
        {"a count of two over one entry", BoundsZip({small}, 2), "damaged zip directory"},
        {"a count of one over two entries", BoundsZip({small, small}, 1), "damaged zip directory"},
    };
    for (const Row& row : rows) {
        Workbook book;
        std::string error;
        EXPECT_FALSE(ImportWorkbookBytes(book, row.Bytes, ImportFormat::Xlsx, error)) << row.Case;
        EXPECT_EQ(error, row.Error) << row.Case;
        EXPECT_GE(book.SheetCount(), 1) << row.Case;
    }
    EXPECT_LT(BoundsZip({claims}, 0).size(), 160u);
}

namespace {

// The parts of a one-sheet .xlsx whose sheet XML is `sheet`.
std::vector<TZipEntry> OneSheetEntries(const std::string& sheet) {
    const std::string ns = "http://schemas.openxmlformats.org/";
    return {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"" + ns +
             "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
             "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
             "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/"
             "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>",
         true},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + ns +
             "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
             "officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
         true},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + ns + "spreadsheetml/2006/main\" xmlns:r=\"" +
             ns + "officeDocument/2006/relationships\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                  "</sheets></workbook>",
         true},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + ns +
             "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
             "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>",
         true},
        {"xl/worksheets/sheet1.xml", sheet, true},
    };
}

// A one-sheet .xlsx of `cells` cells holding 1, a thousand a row, written
// without cell references (each cell packs to a few bits).
std::string DenseXlsx(long cells) {
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                        "spreadsheetml/2006/main\"><sheetData>";
    std::string row = "<row>";
    for (int c = 0; c < 1000; ++c) row += "<c><v>1</v></c>";
    row += "</row>";
    for (long r = 0; r < cells / 1000; ++r) sheet += row;
    sheet += "</sheetData></worksheet>";
    return BoundsZip(OneSheetEntries(sheet));
}

} // namespace

// A sheet packed a thousandfold: past the pack-ratio floor it is refused
// before it is unpacked; below it, its cells stop at the budget its packed
// size allows (a quarter of a million here), not at the five million any
// file may hold.
TEST(WorkbookImportBounds, ADenselyPackedSheetIsRefusedByItsPackedSize) {
    struct Row {
        const char* Case;
        long Cells;
        std::string Error;
        int32_t MaxLastRow; // rows read before the refusal, at most
    };
    const Row rows[] = {
        {"2.5 million cells in some 78 KB", 2'500'000, "the archive is packed too densely for a workbook", -1},
        {"a million cells in some 32 KB", 1'000'000, "too many cells", 262},
        {"a thousand cells", 1'000, "", 0},
    };
    for (const Row& row : rows) {
        const std::string bytes = DenseXlsx(row.Cells);
        Workbook book;
        std::string error;
        const bool ok = ImportWorkbookBytes(book, bytes, ImportFormat::Xlsx, error);
        EXPECT_EQ(ok, row.Error.empty()) << row.Case << " (" << bytes.size() << " bytes)";
        EXPECT_EQ(error, row.Error) << row.Case;
        EXPECT_GE(book.SheetCount(), 1) << row.Case;
        EXPECT_LE(book.LastRow(0), row.MaxLastRow) << row.Case;
    }
}

// What an archive may unpack to and the cells a file may bring grow with
// the machine's memory from floors any machine holds to ceilings the
// archive's 32-bit fields and the book can take: ten sheets of 300,000 rows
// (about 500 MB unpacked, nine million cells) open on a machine of 8 GB.
TEST(WorkbookImportBounds, LimitsOfAFileGrowWithTheMemoryThere) {
    constexpr uint64_t MB = uint64_t(1) << 20, GB = uint64_t(1) << 30;
    struct Row {
        uint64_t Memory, Unpacked;
        size_t Cells;
    };
    const Row rows[] = {
        {0, 256 * MB, 5'000'000},
        {1 * GB, 256 * MB, 5'000'000},
        {2 * GB, 256 * MB, 5'368'709},
        {8 * GB, 1 * GB, 21'474'836},
        {24 * GB, 3 * GB, 40'000'000},
        {1024 * GB, 3 * GB, 40'000'000},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(files::MaxUnpackedFor(row.Memory), row.Unpacked) << row.Memory;
        EXPECT_EQ(files::MaxCellsFor(row.Memory), row.Cells) << row.Memory;
    }
    EXPECT_GE(files::MaxUnpacked(), 256 * MB);
    EXPECT_GE(files::MaxCellsInFile(), kMaxCellsRead);
}

namespace {

// A sheet whose cell A1 holds `value`, followed by `blanks` blanks.
std::string SheetOfA1(const std::string& value, size_t blanks = 0) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" +
           value + "</v></c></row></sheetData>" + std::string(blanks, ' ') + "</worksheet>";
}

// An archive holding two directories: a first one over `hidden`'s entries
// with its end record, then the last one over `shown`'s, whose end record
// is followed by `after` (its disk number and what follows).
std::string TwoDirectoryZip(const std::vector<TZipEntry>& hidden, const std::vector<TZipEntry>& shown,
                            const std::string& after) {
    std::string first = BoundsZip(hidden);
    const std::string second = BoundsZip(shown);
    // The second archive's offsets move by the first's length.
    const uint32_t base = uint32_t(first.size());
    const size_t eocd = second.size() - 22;
    const uint32_t cd = uint8_t(second[eocd + 16]) | uint8_t(second[eocd + 17]) << 8 | uint8_t(second[eocd + 18]) << 16 |
                        uint32_t(uint8_t(second[eocd + 19])) << 24;
    std::string out = first + second.substr(0, eocd);
    for (size_t at = base + cd; at + 46 <= out.size() && out.compare(at, 4, "PK\x01\x02") == 0;) {
        const uint32_t local = uint8_t(out[at + 42]) | uint8_t(out[at + 43]) << 8 | uint8_t(out[at + 44]) << 16 |
                               uint32_t(uint8_t(out[at + 45])) << 24;
        std::string moved;
        BoundsPut32(moved, local + base);
        out.replace(at + 42, 4, moved);
        at += 46 + (uint8_t(out[at + 28]) | uint8_t(out[at + 29]) << 8);
    }
    std::string end;
    BoundsPut32(end, 0x06054b50);
    end += after.substr(0, 4);
    end += second.substr(eocd + 8, 8);
    BoundsPut32(end, base + cd);
    end += second.substr(eocd + 20);
    return out + end;
}

} // namespace

// The directory that is checked is the one the workbook is read from: an
// earlier end record that a backward search can settle on (a byte after
// the last record's signature is enough) is never followed, and an entry
// whose name the directory repeats is unpacked once. What an archive
// unpacks in all is bounded by its packed size, whatever its headers claim.
TEST(WorkbookImportBounds, AnArchiveIsReadThroughTheDirectoryItsSizesWereCheckedIn) {
    const std::string noDisk("\0\0\0\0", 4), sixthDisk("\x06\0\0\0", 4);
    // A first directory claiming 4 GiB for its sheet.
    std::vector<TZipEntry> huge = OneSheetEntries(SheetOfA1("1"));
    huge.back().ClaimedSize = 0xFFFFFFFFu;
    huge.back().Deflate = false;
    // An entry whose name the directory repeats 24 times, each record over a
    // header of its own: 36 MiB of blanks in some 36 KB, the archive padded
    // (stored) to a packed size that makes 36 MiB plausible.
    std::vector<TZipEntry> repeated = OneSheetEntries(SheetOfA1("5", 36u << 20));
    for (int k = 0; k < 23; ++k) repeated.push_back({"xl/worksheets/sheet1.xml", SheetOfA1("6"), true});
    std::string pad(400 * 1024, '\0');
    for (size_t i = 0; i < pad.size(); ++i) pad[i] = char((i * 7919u) >> 3);
    repeated.push_back({"docProps/pad.bin", pad});
    // Entries whose headers claim a byte each and unpack to 4 MiB each.
    std::vector<TZipEntry> lying = OneSheetEntries(SheetOfA1("9"));
    for (int k = 0; k < 12; ++k)
        lying.push_back({"docProps/part" + std::to_string(k) + ".xml", std::string(4u << 20, ' '), true, 1});
    struct Row {
        const char* Case;
        std::string Bytes;
        std::string A1;    // read from the sheet; empty: refused
        std::string Error;
    };
    const Row rows[] = {
        {"a first directory with another sheet",
         TwoDirectoryZip(OneSheetEntries(SheetOfA1("7")), OneSheetEntries(SheetOfA1("8")), sixthDisk), "8", ""},
        {"a first directory claiming 4 GiB", TwoDirectoryZip(huge, OneSheetEntries(SheetOfA1("3")), sixthDisk), "3",
         ""},
        {"the same, an ordinary end record", TwoDirectoryZip(huge, OneSheetEntries(SheetOfA1("4")), noDisk), "4", ""},
        {"one name in 24 records", BoundsZip(repeated), "5", ""},
        {"48 MiB unpacked under headers claiming bytes", BoundsZip(lying), "",
         "the archive is packed too densely for a workbook"},
    };
    for (const Row& row : rows) {
        Workbook book;
        std::string error;
        EXPECT_EQ(ImportWorkbookBytes(book, row.Bytes, ImportFormat::Xlsx, error), row.Error.empty())
            << row.Case << " (" << row.Bytes.size() << " bytes)";
        EXPECT_EQ(error, row.Error) << row.Case;
        ASSERT_GE(book.SheetCount(), 1) << row.Case;
        EXPECT_EQ(book.GetCellText(0, 0, 0), row.A1) << row.Case;
    }
}

// The repair that moves inline strings to the shared ones and gives absolute
// part names relative ones passes over each part once: tens of thousands of
// cell tags before an inline string, or of absolute targets in the
// relations, are read in the time of their bytes.
TEST(WorkbookImportBounds, TheRepairOfAnArchiveTakesTheTimeOfItsBytes) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                             "spreadsheetml/2006/main\"><sheetData>";
    const std::string inlineCell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>";
    // 40,000 empty cells, each a row of its own, before one more inline string.
    std::string cells;
    for (int k = 0; k < 40000; ++k) cells += "<row><c /></row>";
    const std::vector<TZipEntry> tags = OneSheetEntries(
        head + inlineCell + cells +
        "<row r=\"40002\"><c r=\"A40002\" t=\"inlineStr\"><is><t>last</t></is></c></row></sheetData></worksheet>");
    // The sheet named by an absolute path, after 100,000 more such targets
    // in a comment.
    std::vector<TZipEntry> targets = OneSheetEntries(head + inlineCell + "</sheetData></worksheet>");
    std::string comment = "<!--";
    for (int k = 0; k < 100000; ++k) comment += " Target=\"/xl/";
    comment += " -->";
    for (TZipEntry& e : targets)
        if (e.Name == "xl/_rels/workbook.xml.rels") {
            const size_t at = e.Data.find("Target=\"worksheets/");
            e.Data.insert(at + 8, "/xl/");
            e.Data.insert(e.Data.find("<Relationship "), comment);
        }
    struct Row {
        const char* Case;
        std::string Bytes;
        int32_t LastRow;
        std::string Last;
    };
    const Row rows[] = {
        {"40,000 cell tags and two inline strings", BoundsZip(tags), 40001, "last"},
        {"100,000 absolute targets", BoundsZip(targets), 0, "first"},
    };
    for (const Row& row : rows) {
        // Processor time of the whole process (the engine computes on a pool):
        // other work on the machine does not count.
        const auto started = testsupport::ProcessClockNow();
        Workbook book;
        std::string error;
        ASSERT_TRUE(ImportWorkbookBytes(book, row.Bytes, ImportFormat::Xlsx, error)) << row.Case << ": " << error;
        const double seconds = testsupport::CpuSeconds(started, testsupport::ProcessClockNow());
        EXPECT_EQ(book.GetCellText(0, 0, 0), "first") << row.Case;
        EXPECT_EQ(book.GetCellText(0, 0, row.LastRow), row.Last) << row.Case;
        EXPECT_LT(seconds, 8.0) << row.Case << " (" << row.Bytes.size() << " bytes)";
        EXPECT_LT(row.Bytes.size(), 8000u) << row.Case;
    }
}

namespace {

// A one-sheet .ods whose table holds `rows` (table-row elements).
std::string OdsOfRows(const std::string& rows) {
    const std::string content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "office:version=\"1.2\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"Sheet1\">" +
        rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    return BoundsZip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                      {"META-INF/manifest.xml", manifest, true},
                      {"content.xml", content, true}});
}

std::string OdsRepeatedRow(const std::string& repeat, const std::string& cells) {
    return "<table:table-row table:number-rows-repeated=\"" + repeat + "\">" + cells + "</table:table-row>";
}

} // namespace

// Writers write equal rows once with their count: every row it stands for
// holds its cells (as Calc reads them: SUM 28, COUNTA 4 below), columns
// repeated inside it too; a run of empty rows costs no cells, and a run of
// more cells than the file may hold is refused.
TEST(WorkbookImportBounds, ARepeatedOdsRowFillsEveryRowItStandsFor) {
    const std::string seven = "<table:table-cell office:value-type=\"float\" office:value=\"7\"><text:p>7</text:p>"
                              "</table:table-cell>";
    const std::string ko = "<table:table-cell office:value-type=\"string\"><text:p>k\xC5\x8D</text:p></table:table-cell>";
    const std::string twos = "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
                             "office:value=\"2\"><text:p>2</text:p></table:table-cell>";
    const std::string sum = "<table:table-cell table:formula=\"of:=[.A1]+[.C1]\" office:value-type=\"float\" "
                            "office:value=\"9\"><text:p>9</text:p></table:table-cell>";
    const std::string blank = "<table:table-cell/>";
    const std::string rows = OdsRepeatedRow("4", seven + ko + twos + sum) + OdsRepeatedRow("1000000", blank) +
                             "<table:table-row>" + seven + ko + "</table:table-row>";
    Workbook book;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(book, OdsOfRows(rows), ImportFormat::Ods, error)) << error;
    // The text as the row written once holds it.
    const std::string koHeld = book.GetCellText(0, 1, 1'000'004);
    ASSERT_EQ(koHeld.substr(0, 1), "k");
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(book.GetCellText(0, 0, r), "7") << "row " << r + 1;
        EXPECT_EQ(book.GetCellText(0, 1, r), koHeld) << "row " << r + 1;
        EXPECT_EQ(book.GetCellKind(0, 1, r), CellKind::Text) << "row " << r + 1;
        EXPECT_EQ(book.GetCellInput(0, 4, r), "=A" + std::to_string(r + 1) + "+C" + std::to_string(r + 1)) << "row " << r + 1;
        EXPECT_EQ(book.GetCellText(0, 4, r), "9") << "row " << r + 1;
        EXPECT_EQ(book.GetCellText(0, 2, r), "2") << "row " << r + 1;
        EXPECT_EQ(book.GetCellText(0, 3, r), "2") << "row " << r + 1;
    }
    EXPECT_EQ(book.GetCellKind(0, 0, 4), CellKind::Empty);
    EXPECT_EQ(book.GetCellKind(0, 5, 0), CellKind::Empty);
    // The row after the million empty ones is where it was written.
    EXPECT_EQ(book.GetCellText(0, 0, 1'000'004), "7");
    EXPECT_EQ(book.LastRow(0), 1'000'004);
    book.SetCellText(0, 6, 0, "=SUM(A1:A4)");
    book.SetCellText(0, 6, 1, "=COUNTA(B1:B4)");
    book.SetCellText(0, 6, 2, "=SUM(C1:D5)");
    EXPECT_EQ(book.GetCellText(0, 6, 0), "28");
    EXPECT_EQ(book.GetCellText(0, 6, 1), "4");
    EXPECT_EQ(book.GetCellText(0, 6, 2), "16");

    // A row of content repeated past what the file may hold is refused.
    Workbook huge;
    EXPECT_FALSE(ImportWorkbookBytes(huge, OdsOfRows(OdsRepeatedRow("1000000", seven + ko + twos)), ImportFormat::Ods,
                                     error));
    EXPECT_EQ(error, "too many cells");
}

// A column of 10,000 cells sharing a formula whose array constant holds
// 3,000 digits: its text is read for its references once, not at every cell
// (then 30 million letters), and each cell's text is the master's moved.
TEST(WorkbookImportBounds, ASharedFormulaIsReadOnceForAllItsCells) {
    constexpr int32_t kSharing = 10'000;
    std::string constant = "{0";
    for (int i = 1; i < 1500; ++i) constant += "," + std::to_string(i % 10);
    constant += "}";
    const std::string master = "SUM(" + constant + ",A1,$A$1)";
    std::string sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                        "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c><c r=\"B1\"><f "
                        "t=\"shared\" ref=\"B1:B" + std::to_string(kSharing) + "\" si=\"0\">" + master + "</f></c></row>";
    for (int32_t r = 2; r <= kSharing; ++r) {
        const std::string k = std::to_string(r);
        sheet += "<row r=\"" + k + "\"><c r=\"A" + k + "\"><v>" + std::to_string(r % 7) + "</v></c><c r=\"B" + k +
                 "\"><f t=\"shared\" si=\"0\"/></c></row>";
    }
    sheet += "</sheetData></worksheet>";
    Workbook book;
    std::string error;
    const size_t before = files::FormulaLettersRead();
    ASSERT_TRUE(ImportWorkbookBytes(book, BoundsZip(OneSheetEntries(sheet)), ImportFormat::Xlsx, error)) << error;
    EXPECT_LT(files::FormulaLettersRead() - before, 4 * master.size());
    for (const int32_t r : {1, 2, 4999, kSharing}) {
        const std::string k = std::to_string(r);
        EXPECT_EQ(book.GetCellInput(0, 1, r - 1), "=SUM(" + constant + ",A" + k + ",$A$1)") << "row " << r;
    }
    // The constant sums to 6,750.
    EXPECT_EQ(book.GetCellText(0, 1, 0), "6754");
    EXPECT_EQ(book.GetCellText(0, 1, 2), "6755");
}

// Column ranges as a sheet claims them (<col min max>) are clamped to the
// sheet's 16,384 columns before anything walks them, and 100,000 ranges
// over the whole sheet size each column once: the later range's width, as
// a spreadsheet reads them, in what the sheet's columns cost.
TEST(WorkbookImportBounds, ColumnRangesAreClampedToTheSheet) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                             "spreadsheetml/2006/main\"><cols>";
    const std::string tail = "</cols><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>";
    const auto col = [](const std::string& min, const std::string& max, int width) {
        return "<col min=\"" + min + "\" max=\"" + max + "\" width=\"" + std::to_string(width) + "\" customWidth=\"1\"/>";
    };
    std::string many;
    for (int k = 0; k < 100000; ++k) many += col(std::to_string(k % 16384 + 1), "16384", 10 + k % 7);
    struct Row {
        const char* Case;
        std::string Cols;
        // Columns and the width (in characters) each is given; 0: none.
        std::vector<std::pair<int32_t, int>> Widths;
    } rows[] = {
        {"one range to column 4,294,967,295", col("1", "4294967295", 20), {{0, 20}, {16383, 20}}},
        {"ranges past the sheet and huge numbers",
         col("3", "1e300", 30) + col("16384", "99999999999", 25) + col("16385", "20000", 40) + col("-5", "2", 12),
         {{0, 0}, {1, 0}, {2, 30}, {16382, 30}, {16383, 25}}},
        // The last range holding a column sizes it: column 1's is k = 98,304
        // (from column 1); the last (k = 99,999) starts at column 1,696.
        {"100,000 ranges over the sheet", many,
         {{0, 10 + 98304 % 7}, {1694, 10 + 99998 % 7}, {1695, 10 + 99999 % 7}, {16383, 10 + 99999 % 7}}},
    };
    for (const Row& row : rows) {
        Workbook book;
        std::string error;
        ASSERT_TRUE(ImportWorkbookBytes(book, BoundsZip(OneSheetEntries(head + row.Cols + tail)), ImportFormat::Xlsx, error))
            << row.Case << ": " << error;
        EXPECT_EQ(book.GetCellText(0, 0, 0), "7") << row.Case;
        Workbook plain;
        for (const auto& [c, width] : row.Widths) {
            if (width == 0) {
                EXPECT_EQ(book.ColumnWidth(0, c), plain.ColumnWidth(0, c)) << row.Case << " column " << c;
                continue;
            }
            Workbook sized;
            ASSERT_TRUE(ImportWorkbookBytes(sized, BoundsZip(OneSheetEntries(head + col("1", "1", width) + tail)), ImportFormat::Xlsx,
                                            error));
            EXPECT_EQ(book.ColumnWidth(0, c), sized.ColumnWidth(0, 0)) << row.Case << " column " << c;
            EXPECT_NE(book.ColumnWidth(0, c), plain.ColumnWidth(0, c)) << row.Case << " column " << c;
        }
    }
}

// A file of 1.7 KB whose formula and defined name each hold 12,000 "%":
// each nests as deep as 12,000 brackets would, refused as a formula too
// deep (Calc: Err:512 in both), and the rest of the book computes.
TEST(WorkbookImportBounds, ARunOfPercentSignsIsAFormulaTooDeep) {
    Workbook book;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(
        book, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/hostile-percent-run.xlsx", error))
        << error;
    EXPECT_EQ(book.GetCellText(0, 0, 0), "#CALC!");
    EXPECT_EQ(book.GetCellText(0, 1, 0), "#CALC!");
    EXPECT_EQ(book.GetCellText(0, 2, 0), "2");
    EXPECT_EQ(platform::Cp1252ToUtf8(book.GetCellText(0, 3, 0)), "Whangārei%");
}

// 20,000 names, half marked hidden, some scoped to the sheet beside a
// book's name of the same letters, one written twice in another case: each
// is read once against the names of its own key (the file opens at once),
// and formulas find each as before, by any case and a macron typed as its
// own mark.
TEST(WorkbookImportBounds, ManyDefinedNamesAreReadEachByItsKey) {
    constexpr int kNames = 20'000;
    std::string names = "<definedNames>";
    for (int i = 0; i < kNames; ++i) {
        const std::string n = "\xC5\x8Ctaki_" + std::to_string(i);  // Ōtaki_i
        names += "<definedName name=\"" + n + "\"" + (i % 2 ? " hidden=\"1\"" : "") + ">" + std::to_string(i) +
                 "</definedName>";
        if (i % 1000 == 0)
            names += "<definedName name=\"" + n + "\" localSheetId=\"0\">-" + std::to_string(i) + "</definedName>";
    }
    names += "<definedName name=\"WHANG\xC4\x80REI\">1</definedName>"
             "<definedName name=\"whang\xC4\x81rei\">2</definedName></definedNames>";
    std::vector<TZipEntry> entries = OneSheetEntries(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\"><f>\xC5\x8Ctaki_3000</f></c>"
        "<c r=\"B1\"><f>O\xCC\x84TAKI_7</f></c><c r=\"C1\"><f>whangarei</f></c><c r=\"D1\"><f>Whang\xC4\x81rei</f>"
        "</c><c r=\"E1\"><f>\xC5\x8Ctaki_19999+\xC5\x8Ctaki_1</f></c></row></sheetData></worksheet>");
    const size_t close = entries[2].Data.find("</workbook>");
    entries[2].Data.insert(close, names);
    Workbook book;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(book, BoundsZip(entries), ImportFormat::Xlsx, error)) << error;
    const std::vector<DefinedName> read = book.Names();
    ASSERT_EQ(read.size(), size_t(kNames + kNames / 1000 + 1));
    size_t hidden = 0;
    for (const DefinedName& n : read) hidden += n.Hidden ? 1 : 0;
    EXPECT_EQ(hidden, size_t(kNames / 2));
    EXPECT_EQ(book.GetCellText(0, 0, 0), "-3000");  // the sheet's own
    EXPECT_EQ(book.GetCellText(0, 1, 0), "7");
    EXPECT_EQ(book.GetCellText(0, 2, 0), "#NAME?");  // "a" is not "ā"
    EXPECT_EQ(book.GetCellText(0, 3, 0), "2");       // the later of the same key
    EXPECT_EQ(book.GetCellText(0, 4, 0), "20000");
    const int other = book.AddSheet("Other");
    book.SetCellText(other, 0, 0, platform::Utf8ToCp1252("=\xC5\x8Ctaki_3000"));  // the book's, from another sheet
    EXPECT_EQ(book.GetCellText(other, 0, 0), "3000");
}

// An array formula over a whole sheet, in a sheet the reader's own walk
// does not take (it holds an inline text): refused by its range in a
// sentence, before the reader makes room for a result in each of its
// seventeen billion cells; a book with one of a thousand cells opens.
TEST(WorkbookImportBounds, AnArrayFormulaOverAWholeSheetIsRefusedInASentence) {
    const auto book = [](const std::string& ref, const std::string& formula) {
        return BoundsZip(OneSheetEntries(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
            "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"" + ref + "\">" +
            formula + "</f></c><c r=\"B1\" t=\"inlineStr\"><is><t>\xC5\x8Ctaki</t></is></c></row></sheetData>"
            "</worksheet>"));
    };
    Workbook whole;
    std::string error;
    EXPECT_FALSE(ImportWorkbookBytes(whole, book("A1:XFD1048576", "1"), ImportFormat::Xlsx, error));
    EXPECT_EQ(error, "an array formula over A1:XFD1048576 spans more cells than 1048576, the most an array may hold");
    Workbook column;
    ASSERT_TRUE(ImportWorkbookBytes(column, book("A1:A1000", "ROW(C1:C1000)"), ImportFormat::Xlsx, error))
        << error;
    EXPECT_EQ(platform::Cp1252ToUtf8(column.GetCellText(0, 1, 0)), "\u014Ctaki");
}

namespace {

// A one-sheet .xlsx whose sheet is named `sheetName` (as written in the
// workbook part) and whose A1 holds the shared string `shared`.
std::string XlsxWithSharedString(const std::string& sheetName, const std::string& shared) {
    std::vector<TZipEntry> entries = OneSheetEntries(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>2</v></c>"
        "</row></sheetData></worksheet>");
    for (TZipEntry& e : entries) {
        if (e.Name == "xl/workbook.xml") e.Data.replace(e.Data.find("Sheet1"), 6, sheetName);
        if (e.Name == "xl/_rels/workbook.xml.rels")
            e.Data.insert(e.Data.find("</Relationships>"),
                          "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                          "relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>");
    }
    entries.push_back({"xl/sharedStrings.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"http://schemas.openxmlformats.org/"
                       "spreadsheetml/2006/main\" count=\"1\" uniqueCount=\"1\"><si><t>" +
                           shared + "</t></si></sst>",
                       true});
    return BoundsZip(entries);
}

std::string OdsTextCell(const std::string& text) {
    return "<table:table-cell office:value-type=\"string\"><text:p>" + text + "</text:p></table:table-cell>";
}

std::string OdsNumberCell(const std::string& v) {
    return "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" + v +
           "</text:p></table:table-cell>";
}

} // namespace

// A numeric character reference that names no character stopped liborcus
// on an assertion (the whole program with it): the file is refused with
// the part and the place, as Calc refuses it ("Format error discovered in
// the file in sub-document content.xml at 1,408"), wherever the reference
// stands; references to characters read as those characters.
TEST(WorkbookImportBounds, ACharacterReferenceToNoCharacterRefusesTheFile) {
    struct Case {
        const char* Reference;
        const char* Shown;  // in the message; nullptr: the file opens
    };
    const Case cases[] = {
        {"&#-1;", "&#-1;"},
        {"&#x110000;", "&#x110000;"},
        {"&#xZZ;", "&#xZZ;"},
        {"&#x;", "&#x;"},
        {"&#99999999999;", "&#99999999999;"},
        {"&#0;", "&#0;"},
        {"&#xD800;", "&#xD800;"},
        {"&#65 ", "&#65"},  // no semicolon
        {"&#;", "&#;"},
        {"&#65;", nullptr},
        {"&#x10FFFF;", nullptr},
        {"&#x14D;", nullptr},  // ō
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Reference);
        const std::string ref = c.Reference;
        // In an .ods cell's text, and in an attribute (a formula's string).
        const std::string inText = OdsOfRows("<table:table-row>" + OdsTextCell("a" + ref + "b") + "</table:table-row>");
        const std::string inAttribute = OdsOfRows(
            "<table:table-row><table:table-cell table:formula=\"of:=&quot;a" + ref +
            "&quot;\" office:value-type=\"string\"><text:p>x</text:p></table:table-cell></table:table-row>");
        // In an .xlsx's shared string, and in its sheet's name.
        const std::string inStrings = XlsxWithSharedString("Sheet1", "a" + ref + "b");
        const std::string inWorkbook = XlsxWithSharedString("S" + ref, "ok");
        const std::pair<const std::string*, const char*> files[] = {
            {&inText, "content.xml"}, {&inAttribute, "content.xml"}, {&inStrings, "xl/sharedStrings.xml"},
            {&inWorkbook, "xl/workbook.xml"}};
        for (const auto& [file, part] : files) {
            SCOPED_TRACE(part);
            const ImportFormat format = part == std::string("content.xml") ? ImportFormat::Ods : ImportFormat::Xlsx;
            Workbook book;
            book.SetCellText(0, 0, 0, "before");
            std::string error;
            const bool read = ImportWorkbookBytes(book, *file, format, error);
            if (!c.Shown) {
                EXPECT_TRUE(read) << error;
                continue;
            }
            ASSERT_FALSE(read);
            EXPECT_EQ(error.rfind(std::string("format error in ") + part + " at line 1, column ", 0), 0u) << error;
            EXPECT_NE(error.find(std::string(": the character reference \"") + c.Shown + "\" names no character"),
                      std::string::npos)
                << error;
        }
    }
    // The texts the references name.
    Workbook book;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(book, XlsxWithSharedString("Sheet1", "&#x14C;taki &#65;"), ImportFormat::Xlsx, error))
        << error;
    EXPECT_EQ(platform::Cp1252ToUtf8(book.GetCellText(0, 0, 0)), "\u014Ctaki A");
    ASSERT_TRUE(ImportWorkbookBytes(book, OdsOfRows("<table:table-row>" + OdsTextCell("Whang&#x101;rei") + "</table:table-row>"),
                                    ImportFormat::Ods, error))
        << error;
    EXPECT_EQ(platform::Cp1252ToUtf8(book.GetCellText(0, 0, 0)), "Whang\u0101rei");
}

// A cell, empty or covered, repeated 2,147,483,647 times (or a row as
// often) had liborcus walk every column (row) it claims: the counts are
// cut to the sheet's end, and the cells after them are where the file
// puts them (Calc opens these at once).
TEST(WorkbookImportBounds, ARepeatCountIsCutToTheSheet) {
    struct Case {
        const char* Name;
        std::string Rows;
        int32_t Col, Row;  // where the 7 lands (-1: nowhere, the sheet's end passed)
    };
    const std::string seven = OdsNumberCell("7");
    const Case cases[] = {
        {"an empty cell", "<table:table-row><table:table-cell table:number-columns-repeated=\"2147483647\"/>"
                          "</table:table-row><table:table-row>" + seven + "</table:table-row>", 0, 1},
        {"a covered cell", "<table:table-row><table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"float\" "
                           "office:value=\"7\"><text:p>7</text:p></table:table-cell><table:covered-table-cell "
                           "table:number-columns-repeated=\"2147483647\"/></table:table-row>", 0, 0},
        {"one short of it", "<table:table-row>" + seven + "<table:table-cell table:number-columns-repeated=\"2147483646\"/>"
                            "</table:table-row>", 0, 0},
        {"a count of 20 digits", "<table:table-row><table:table-cell table:number-columns-repeated=\"99999999999999999999\"/>"
                                 "</table:table-row><table:table-row><table:table-cell/>" + seven + "</table:table-row>", 1, 1},
        {"an empty row", "<table:table-row table:number-rows-repeated=\"2147483647\"><table:table-cell/></table:table-row>"
                         "<table:table-row>" + seven + "</table:table-row>", -1, -1},
        {"rows to the last", "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell/></table:table-row>"
                             "<table:table-row>" + seven + "</table:table-row>", 0, 1048575},
        {"cells to the last", "<table:table-row><table:table-cell table:number-columns-repeated=\"16383\"/>" + seven +
                                  "</table:table-row>", 16383, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Workbook book;
        std::string error;
        ASSERT_TRUE(ImportWorkbookBytes(book, OdsOfRows(c.Rows), ImportFormat::Ods, error)) << error;
        if (c.Col < 0) {
            EXPECT_EQ(book.LastRow(0), -1);
            continue;
        }
        EXPECT_EQ(book.GetCellText(0, c.Col, c.Row), "7");
        EXPECT_EQ(book.LastRow(0), c.Row);
        EXPECT_EQ(book.LastColumn(0), c.Col);
    }
}

// A row of two merges written once and repeated 100,000 times (a 1 KB
// file), and 200,000 merges of an .xlsx: each merge is checked against
// those it may overlap, not against every earlier one. Of merges that
// overlap the higher one is kept, and of two starting on the same row the
// one the file gives first.
TEST(WorkbookImportBounds, ManyMergesAreCheckedAgainstTheirNeighboursOnly) {
    Workbook book;
    std::string error;
    const std::string pair = "<table:table-cell table:number-columns-spanned=\"2\"/><table:covered-table-cell/>";
    ASSERT_TRUE(ImportWorkbookBytes(book, OdsOfRows(OdsRepeatedRow("100000", pair + pair) + "<table:table-row>" +
                                                    OdsNumberCell("1") + "</table:table-row>"),
                                    ImportFormat::Ods, error))
        << error;
    std::vector<CellRange> merges = book.Merges(0);
    ASSERT_EQ(merges.size(), 200'000u);
    EXPECT_EQ(merges.front(), (CellRange{0, 0, 1, 0}));
    EXPECT_EQ(merges.back(), (CellRange{2, 99'999, 3, 99'999}));
    EXPECT_EQ(book.GetCellText(0, 0, 100'000), "1");

    std::string cells;
    for (int r = 1; r <= 100'000; ++r)
        cells += "<mergeCell ref=\"A" + std::to_string(r) + ":B" + std::to_string(r) + "\"/><mergeCell ref=\"C" +
                 std::to_string(r) + ":D" + std::to_string(r) + "\"/>";
    // Overlapping ones, after: each loses to a merge above it or given before it.
    cells += "<mergeCell ref=\"B5:C6\"/><mergeCell ref=\"F1:G3\"/><mergeCell ref=\"G3:H4\"/><mergeCell ref=\"F7:G7\"/>"
             "<mergeCell ref=\"E6:F8\"/><mergeCell ref=\"J2:J9\"/><mergeCell ref=\"I1:K3\"/>";
    const std::string sheet =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
        "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><mergeCells>" +
        cells + "</mergeCells></worksheet>";
    Workbook xlsx;
    ASSERT_TRUE(ImportWorkbookBytes(xlsx, BoundsZip(OneSheetEntries(sheet)), ImportFormat::Xlsx, error)) << error;
    merges = xlsx.Merges(0);
    ASSERT_EQ(merges.size(), 200'003u);
    // B5:C6 loses to A5:B5; G3:H4 to F1:G3 above it; F7:G7 to E6:F8 above
    // it, though given first; J2:J9 to I1:K3 above it, given after it.
    EXPECT_EQ(std::vector<CellRange>(merges.end() - 3, merges.end()),
              (std::vector<CellRange>{{5, 0, 6, 2}, {4, 5, 5, 7}, {8, 0, 10, 2}}));
}

// What a file holds past the sheet's last column or row was refused with
// the whole file: as Calc, what fits is read, and the rest said in Calc's
// words (the book's own import and the data-link window's show them).
TEST(WorkbookImportBounds, WhatLiesPastTheSheetsEndIsLeftOutAndSaid) {
    const std::string columns =
        "The data could not be loaded completely because the maximum number of columns per sheet was exceeded.";
    const std::string rows =
        "The data could not be loaded completely because the maximum number of rows per sheet was exceeded.";
    std::string error, leftOut;
    // The fixture: 1 in A1 and B1, 2 and 3 past XFD.
    Workbook ods;
    ASSERT_TRUE(ImportWorkbookFile(ods, std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/hostile-past-last-column.ods",
                                   error, &leftOut))
        << error;
    EXPECT_EQ(leftOut, columns);
    EXPECT_EQ(ods.GetCellText(0, 0, 0), "1");
    EXPECT_EQ(ods.GetCellText(0, 1, 0), "1");
    EXPECT_EQ(ods.LastColumn(0), 1);
    // A row past the last one, and empty cells past XFD (nothing left out).
    Workbook below;
    ASSERT_TRUE(ImportWorkbookBytes(below, OdsOfRows(OdsRepeatedRow("1048576", "<table:table-cell/>") +
                                                     "<table:table-row>" + OdsNumberCell("5") + "</table:table-row>"),
                                    ImportFormat::Ods, error, &leftOut))
        << error;
    EXPECT_EQ(leftOut, rows);
    Workbook empties;
    ASSERT_TRUE(ImportWorkbookBytes(empties, OdsOfRows("<table:table-row>" + OdsNumberCell("5") +
                                                       "<table:table-cell table:number-columns-repeated=\"16383\"/>"
                                                       "<table:table-cell/><table:table-cell/></table:table-row>"),
                                    ImportFormat::Ods, error, &leftOut))
        << error;
    EXPECT_EQ(leftOut, "");
    EXPECT_EQ(empties.GetCellText(0, 0, 0), "5");

    // A CSV line of 16,385 fields, then a formula over the first row's cells.
    std::string csv;
    for (int c = 0; c < 16'385; ++c) csv += (c ? "," : "") + std::to_string(c + 1);
    csv += "\n\"=SUM(A1:XFD1)\",\xC5\x8Ctaki\n";
    Workbook wide;
    ASSERT_TRUE(ImportWorkbookBytes(wide, csv, ImportFormat::Csv, error, &leftOut)) << error;
    EXPECT_EQ(leftOut, columns);
    EXPECT_EQ(wide.GetCellText(0, 16'383, 0), "16384");
    EXPECT_EQ(wide.LastColumn(0), 16'383);
    EXPECT_EQ(wide.GetCellText(0, 0, 1), "134225920");  // 1 + ... + 16,384
    // A file that fits says nothing.
    Workbook fits;
    ASSERT_TRUE(ImportWorkbookBytes(fits, "1,2\n3,4\n", ImportFormat::Csv, error, &leftOut)) << error;
    EXPECT_EQ(leftOut, "");
}

// Calc ends every row with one empty cell standing for the columns left to
// the sheet's edge; the reader passes over it rather than walk thousands
// of columns a row. What the rows hold stays where it was written: an
// empty run before a value, a covered cell, a repeated value or a styled
// empty run at a row's end, a run of empty rows.
TEST(WorkbookImportBounds, TheEmptyColumnsToARowsEndAreNotWalked) {
    const auto value = [](int v) {
        return "<table:table-cell office:value-type=\"float\" office:value=\"" + std::to_string(v) + "\"><text:p>" +
               std::to_string(v) + "</text:p></table:table-cell>";
    };
    const auto empty = [](int n) { return "<table:table-cell table:number-columns-repeated=\"" + std::to_string(n) + "\"/>"; };
    const std::string ota = "<table:table-cell office:value-type=\"string\"><text:p>\xC5\x8Ctaki</text:p></table:table-cell>";
    std::string rows;
    for (int r = 0; r < 2000; ++r) rows += "<table:table-row>" + value(r) + ota + empty(16382) + "</table:table-row>";
    rows += "<table:table-row>" + empty(3) + value(5) + empty(16380) + "</table:table-row>";
    rows += "<table:table-row>" + value(6) + "<table:covered-table-cell table:number-columns-repeated=\"2\"/>" +
            value(7) + "</table:table-row>";
    rows += "<table:table-row>" + value(8) +
            "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" office:value=\"2\">"
            "<text:p>2</text:p></table:table-cell></table:table-row>";
    rows += "<table:table-row>" + value(9) + "<table:table-cell table:style-name=\"ce1\" "
            "table:number-columns-repeated=\"16383\"/></table:table-row>";
    rows += OdsRepeatedRow("1000000", empty(16384)) + "<table:table-row>" + value(10) + empty(16383) + "</table:table-row>";
    Workbook book;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(book, OdsOfRows(rows), ImportFormat::Ods, error)) << error;
    for (int32_t r : {0, 1, 1999}) {
        EXPECT_EQ(book.GetCellText(0, 0, r), std::to_string(r));
        EXPECT_EQ(platform::Cp1252ToUtf8(book.GetCellText(0, 1, r)), "\u014Ctaki");
        EXPECT_EQ(book.GetCellKind(0, 2, r), CellKind::Empty);
    }
    EXPECT_EQ(book.GetCellKind(0, 0, 2000), CellKind::Empty);
    EXPECT_EQ(book.GetCellText(0, 3, 2000), "5");
    EXPECT_EQ(book.GetCellText(0, 0, 2001), "6");
    EXPECT_EQ(book.GetCellText(0, 3, 2001), "7");
    EXPECT_EQ(book.GetCellText(0, 2, 2002), "2");
    EXPECT_EQ(book.GetCellText(0, 0, 2003), "9");
    EXPECT_EQ(book.GetCellText(0, 0, 1'002'004), "10");
    EXPECT_EQ(book.LastRow(0), 1'002'004);
}

namespace {

// "B12" as (column, row), 0-based.
std::pair<int32_t, int32_t> CellOfName(const std::string& name) {
    int32_t col = 0;
    size_t i = 0;
    for (; i < name.size() && name[i] >= 'A' && name[i] <= 'Z'; ++i) col = col * 26 + (name[i] - 'A' + 1);
    return {col - 1, std::stoi(name.substr(i)) - 1};
}

} // namespace

// Formulas whose answers were unclear, in a file as Excel writes them
// (platform/sheet/tests/data/hostile-answers.xlsx, scripts/hostile-files.py),
// answered as LibreOffice Calc computes them (hostile-answers.tsv beside it,
// scripts/calc-books.py --answers): intersections of seventy and of 600
// ranges, a name of two areas meeting a column, a row or neither; shared
// formulas over whole columns and rows filled down and across, each copy
// as Excel fills it (the sheet "Filled" writes them out; Calc's own reading
// of the shared ones answers #REF! past the sheet's end).
TEST(WorkbookImportBounds, UnclearAnswersAreCalcsAnswers) {
    const std::string data = std::string(BRAKON_SOURCE_DIR) + "/platform/sheet/tests/data/hostile-answers";
    Workbook book;
    std::string error;
    ASSERT_TRUE(ImportWorkbookFile(book, data + ".xlsx", error)) << error;
    ASSERT_EQ(book.SheetCount(), 3);
    // Where we answer as Excel does: nothing met is #NULL! (Calc #REF!); a
    // column meeting a name after it as before it (Calc cannot read it).
    const std::map<std::string, std::string> excel = {{"A4", "#NULL!"}, {"A7", "14"}, {"A11", "#NULL!"}};
    std::ifstream in(data + ".tsv");
    ASSERT_TRUE(in) << data;
    std::map<std::string, std::string> answers, filled;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (f.size() != 5 || f[0] != "cell") continue;
        (f[1] == "Answers" ? answers : f[1] == "Filled" ? filled : answers)[f[1] == "Data" ? "" : f[2]] = f[4];
    }
    answers.erase("");
    ASSERT_EQ(answers.size(), 34u);
    for (const auto& [name, calc] : answers) {
        const auto [col, row] = CellOfName(name);
        const std::string shown = book.GetCellText(1, col, row);
        if (const auto it = filled.find(name); it != filled.end()) {
            EXPECT_EQ(book.GetCellInput(1, col, row), book.GetCellInput(2, col, row)) << name;
            EXPECT_EQ(shown, it->second) << name;
        } else if (const auto ours = excel.find(name); ours != excel.end()) {
            EXPECT_EQ(shown, ours->second) << name << " (Calc " << calc << ")";
        } else {
            EXPECT_EQ(shown, calc) << name;
        }
    }
}

// A part packed again for the reader (an .ods's content) comes back letter
// for letter; one that would not shrink is stored, and so is every part of
// an archive that would look packed beyond what workbooks pack (read
// through the checked walk again, it would be refused).
TEST(WorkbookImportBounds, APartPackedAgainComesBackAsItWasAndNeverLooksLikeATrick) {
    std::string rows;  // Calc's rows, texts with macrons composed and decomposed
    for (int i = 0; i < 2000; ++i)
        rows += "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
                std::string(i % 2 ? "Whang\xC4\x81rei " : "O\xCC\x84taki ") + std::to_string(i) +
                "</text:p></table:table-cell></table:table-row>";
    std::string noise(65536, '\0');
    uint32_t x = 2463534242u;
    for (char& c : noise) x ^= x << 13, x ^= x >> 17, x ^= x << 5, c = char(x);
    // 40 MB of one letter: past the floor, far denser than a hundredfold.
    const std::string dense(40u * 1024 * 1024, 'a');
    struct Case {
        const char* What;
        std::vector<std::string> Parts;
        std::vector<bool> Pack;
        std::vector<uint32_t> Methods;  // as the archive holds each part
    };
    const std::vector<Case> cases = {
        {"rows packed", {rows, "mimetype"}, {true, false}, {8, 0}},
        {"not asked", {rows}, {false}, {0}},
        {"noise stored", {noise, rows}, {true, true}, {0, 8}},
        {"empty stored", {"", rows}, {true, true}, {0, 8}},
        {"too dense: all stored", {dense, rows}, {true, true}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::pair<std::string, std::string>> entries;
        for (size_t i = 0; i < c.Parts.size(); ++i) entries.emplace_back("part" + std::to_string(i), c.Parts[i]);
        const std::string zip = files::PlainZip(entries, nullptr, nullptr, nullptr, &c.Pack);
        std::vector<files::PackedEntry> packed;
        const auto back = files::UnpackZip(zip, &packed);
        ASSERT_EQ(back.size(), c.Parts.size());
        ASSERT_EQ(packed.size(), c.Parts.size());
        for (size_t i = 0; i < c.Parts.size(); ++i) {
            EXPECT_EQ(back[i].first, "part" + std::to_string(i));
            EXPECT_TRUE(back[i].second == c.Parts[i]) << i;
            EXPECT_EQ(packed[i].Method, c.Methods[i]) << i;
        }
    }
}

// The reader is given no shown text of a cell whose value stands beside it,
// nor LibreOffice's second note of its type (it would queue every one of
// them): each kind of value still arrives whole, and what a cell holds
// besides (a string's paragraph, a comment, a paragraph of runs) stays.
TEST(WorkbookImportBounds, OdsValuesArriveWithoutTheirShownTexts) {
    const auto cell = [](const std::string& attrs, const std::string& inner) {
        return "<table:table-cell " + attrs + ">" + inner + "</table:table-cell>";
    };
    const std::string row =
        cell("office:value-type=\"float\" office:value=\"1234.5\" calcext:value-type=\"float\"", "<text:p>1,234.50</text:p>") +
        cell("office:value-type=\"percentage\" office:value=\"0.25\"", "<text:p>25%</text:p>") +
        cell("office:value-type=\"currency\" office:currency=\"NZD\" office:value=\"3.5\"", "<text:p>$3.50</text:p>") +
        cell("office:value-type=\"date\" office:date-value=\"2024-02-29\"", "<text:p>29/02/24</text:p>") +
        cell("office:value-type=\"time\" office:time-value=\"PT06H30M00S\"", "<text:p>06:30</text:p>") +
        cell("office:value-type=\"boolean\" office:boolean-value=\"true\"", "<text:p>TRUE</text:p>") +
        cell("office:value-type=\"string\" calcext:value-type=\"string\"", "<text:p>\xC5\x8Ctaki &amp; Whang\xC4\x81rei O\xCC\x84</text:p>") +
        cell("office:value-type=\"float\" office:value=\"7\"",
             "<office:annotation><text:p>Whang\xC4\x81rei</text:p></office:annotation><text:p>7</text:p>") +
        cell("office:value-type=\"float\" office:value=\"8\"", "<text:p><text:span>8</text:span></text:p>") +
        cell("table:formula=\"of:=[.A1]*2\" office:value-type=\"float\" office:value=\"2469\"", "<text:p>2469</text:p>");
    Workbook book;
    std::string error;
    ASSERT_TRUE(ImportWorkbookBytes(book, OdsOfRows("<table:table-row>" + row + "</table:table-row>"), ImportFormat::Ods,
                                    error))
        << error;
    const struct {
        int32_t Col;
        double Value;
    } numbers[] = {{0, 1234.5}, {1, 0.25}, {2, 3.5}, {3, 45351}, {4, 0.27083333333333331}, {5, 1}, {7, 7}, {8, 8}, {9, 2469}};
    for (const auto& n : numbers) {
        double v = -1;
        EXPECT_TRUE(book.GetCellNumber(0, n.Col, 0, v)) << "column " << n.Col;
        EXPECT_NEAR(v, n.Value, 1e-12) << "column " << n.Col;
    }
    EXPECT_EQ(book.GetCellKind(0, 6, 0), CellKind::Text);
    EXPECT_EQ(platform::Cp1252ToUtf8(book.GetCellText(0, 6, 0)), "\u014Ctaki & Whang\u0101rei O\u0304");
    EXPECT_EQ(platform::Cp1252ToUtf8(book.GetCellComment(0, 7, 0)), "Whang\u0101rei");
    EXPECT_EQ(book.GetCellInput(0, 9, 0), "=A1*2");
}
