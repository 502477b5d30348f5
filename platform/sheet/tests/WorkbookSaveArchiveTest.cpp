// The written archive changed in one pass: parts changed at their start,
// their end or wholly, added, or only read, each come out whole in a valid
// archive; and books whose large sheets the save changes after the writer
// read back cell for cell.
#include "platform/sheet/Workbook.h"
#include "platform/core/CodePage.h"
#include "platform/sheet/files/ArchiveWalk.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <map>
#include <string>

using namespace platform::sheet;
using testsupport::TempDir;

namespace {

uint32_t Get16(const std::string& b, size_t at) { return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8; }
uint32_t Get32(const std::string& b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

// Every entry of the archive, walked by its local headers: each unpacks to
// the size and checksum its header gives, and the directory counts them
// all. Empty (and a failure added) where any does not.
std::map<std::string, std::string> CheckedEntries(const std::string& b) {
    std::map<std::string, std::string> parts;
    size_t at = 0, count = 0;
    while (at + 30 <= b.size() && Get32(b, at) == 0x04034b50) {
        const uint32_t method = Get16(b, at + 8), crc = Get32(b, at + 14);
        const size_t packed = Get32(b, at + 18), size = Get32(b, at + 22);
        const std::string name = b.substr(at + 30, Get16(b, at + 26));
        const size_t from = at + 30 + name.size() + Get16(b, at + 28);
        if (from + packed > b.size()) {
            ADD_FAILURE() << name << ": packed past the archive's end";
            return {};
        }
        std::string text(size, '\0');
        if (method == 0) {
            text = b.substr(from, packed);
        } else {
            z_stream z{};
            inflateInit2(&z, -15);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data() + from));
            z.avail_in = uInt(packed);
            z.next_out = reinterpret_cast<Bytef*>(text.data());
            z.avail_out = uInt(size);
            const int rc = inflate(&z, Z_FINISH);
            const size_t made = z.total_out;
            inflateEnd(&z);
            if (rc != Z_STREAM_END || made != size) {
                ADD_FAILURE() << name << ": does not unpack to its size";
                return {};
            }
        }
        if (uint32_t(crc32_z(0L, reinterpret_cast<const Bytef*>(text.data()), text.size())) != crc) {
            ADD_FAILURE() << name << ": checksum differs";
            return {};
        }
        parts[name] = std::move(text);
        at = from + packed;
        ++count;
    }
    const size_t end = b.rfind("PK\x05\x06");
    if (end == std::string::npos || Get16(b, end + 10) != count || parts.size() != count) {
        ADD_FAILURE() << "the directory does not count the entries";
        return {};
    }
    return parts;
}

// A sheet's text of several megabytes (packed in pieces on several
// threads), place names composed and decomposed; sheets of other numbers
// (`salt`) have their packed blocks end at other bits of a byte.
std::string LargeSheet(int salt) {
    const char* places[] = {"Whangārei", "Ōtaki", "O\xCC\x84taki", "Whanga\xCC\x84rei"};
    std::string x = "<?xml version=\"1.0\"?><worksheet><sheetFormatPr defaultRowHeight=\"12.75\"/><sheetData>";
    for (int r = 1; r <= 40000; ++r)
        x += "<row r=\"" + std::to_string(r) + "\"><c t=\"inlineStr\"><is><t>" + places[r % 4] + " " +
             std::to_string((r * 7919 + salt) % 100003) + "</t></is></c></row>";
    return x + "</sheetData></worksheet>";
}

} // namespace

TEST(WorkbookSaveArchive, PartsChangedInOnePassComeOutWhole) {
  // Packed, or stored as the writer library is made to leave its sheets.
  for (const bool stored : {false, true})
  for (const int salt : {0, 1, 2}) {
    SCOPED_TRACE(std::string(stored ? "stored, " : "packed, ") + std::to_string(salt));
    const std::string sheet = LargeSheet(salt), book = "<workbook><sheets/></workbook>";
    ASSERT_GT(sheet.size(), 2u * 1024 * 1024);
    const std::string kSheet = "xl/worksheets/sheet1.xml", kBook = "xl/workbook.xml";
    const std::string kMark = " defaultColWidth=\"10.5\"";
    const size_t kFormat = sheet.find("<sheetFormatPr") + 14;
    std::string edge;  // the start as the edit near its end left it
    struct Case {
        const char* What;
        std::function<bool(files::ArchiveEdit&)> Edit;
        std::function<void(std::map<std::string, std::string>&)> Expected;
        bool SameFile;  // nothing changed: the file as it was
    };
    const Case cases[] = {
        {"only read", [&](files::ArchiveEdit& a) { return a.Part(kSheet) && a.Start(kBook, 4); },
         [](auto&) {}, true},
        {"start read", [&](files::ArchiveEdit& a) { return a.Start(kSheet, 100) != nullptr; }, [](auto&) {}, true},
        {"start changed",
         [&](files::ArchiveEdit& a) {
             std::string* s = a.Start(kSheet, 1024);
             return s && s->size() < sheet.size() && (s->insert(kFormat, kMark), true);
         },
         [&](auto& m) { m[kSheet].insert(kFormat, kMark); }, false},
        {"start changed, then the end",
         [&](files::ArchiveEdit& a) {
             std::string* s = a.Start(kSheet, 1024);
             if (!s) return false;
             s->insert(kFormat, kMark);
             s = a.Part(kSheet);
             return s && (s->append("<!-- Ōtaki -->"), true);
         },
         [&](auto& m) { m[kSheet].insert(kFormat, kMark), m[kSheet].append("<!-- Ōtaki -->"); }, false},
        // Changed within the window the rest refers back to: packed whole.
        {"start changed near its end",
         [&](files::ArchiveEdit& a) {
             std::string* s = a.Start(kSheet, 1024);
             if (!s) return false;
             (*s)[s->size() - 10] = 'W';
             edge = *s;
             return true;
         },
         [&](auto& m) { m[kSheet] = edge + sheet.substr(edge.size()); }, false},
        {"end changed",
         [&](files::ArchiveEdit& a) {
             std::string* s = a.Part(kSheet);
             return s && (s->insert(s->size() - 12, "<c>Whanga\xCC\x84rei</c>"), true);
         },
         [&](auto& m) { m[kSheet].insert(m[kSheet].size() - 12, "<c>Whanga\xCC\x84rei</c>"); }, false},
        {"short part changed at its start",
         [&](files::ArchiveEdit& a) {
             std::string* s = a.Start(kBook, 4);
             return s && *s == book && (s->insert(10, "<definedNames/>"), true);
         },
         [&](auto& m) { m[kBook].insert(10, "<definedNames/>"); }, false},
        {"parts added and replaced",
         [&](files::ArchiveEdit& a) {
             a.Add("xl/tables/table1.xml", "<table name=\"Ōtaki\"/>");
             a.Add(kBook, "<workbook/>");
             return true;
         },
         [&](auto& m) { m["xl/tables/table1.xml"] = "<table name=\"Ōtaki\"/>", m[kBook] = "<workbook/>"; }, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::pair<std::string, std::string>> entries = {{kBook, book}, {kSheet, sheet}, {"docProps/app.xml", "<app/>"}};
        const std::vector<bool> pack(entries.size(), !stored);
        const std::string written = files::PlainZip(entries, nullptr, nullptr, nullptr, &pack);
        const std::string path = dir / "archive.zip";
        testsupport::WriteFile(path, written);
        files::ArchiveEdit a;
        std::string error;
        ASSERT_TRUE(a.Open(path, error)) << error;
        ASSERT_TRUE(c.Edit(a));
        ASSERT_TRUE(a.Save(error)) << error;
        const std::string now = testsupport::ReadFile(path);
        if (c.SameFile && !stored) EXPECT_EQ(now, written);
        std::map<std::string, std::string> expected = {{kBook, book}, {kSheet, sheet}, {"docProps/app.xml", "<app/>"}};
        c.Expected(expected);
        const auto parts = CheckedEntries(now);
        ASSERT_EQ(parts.size(), expected.size());
        // Every part but the smallest comes out packed.
        for (size_t at = 0; Get32(now, at) == 0x04034b50; at += 30 + Get16(now, at + 26) + Get16(now, at + 28) + Get32(now, at + 18))
            if (Get32(now, at + 22) > 64) EXPECT_EQ(Get16(now, at + 8), 8u) << now.substr(at + 30, Get16(now, at + 26));
        for (const auto& [name, text] : expected) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(parts.count(name));
            EXPECT_TRUE(parts.at(name) == text) << parts.at(name).size() << " bytes against " << text.size();
        }
        // And read through the program's own walk.
        const auto walked = files::UnpackZip(now);
        EXPECT_EQ(walked.size(), expected.size());
    }
  }
}

// Books whose sheets the save changes after the writer library: the
// default width (the sheet's start), truth values and errors among the
// results (cells all through the sheet), on one sheet or two; each read
// back whole, every cell as saved, from an archive whose every entry
// unpacks to its checksum.
TEST(WorkbookSaveArchive, LargeSheetsChangedAfterTheWriterReadBackWhole) {
    constexpr int32_t kRows = 8000;
    const std::string places[] = {"Whangārei", "Ōtaki", "O\xCC\x84taki", "Whanga\xCC\x84rei"};
    struct Case {
        const char* What;
        int Sheets;
        bool Width, Truths;
    };
    const Case cases[] = {
        {"default width", 1, true, false},
        {"truth values and errors", 1, false, true},
        {"both", 1, true, true},
        {"two sheets, the width on the second", 2, true, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Workbook b;
        b.BeginUpdate();
        for (int s = 1; s < c.Sheets; ++s) b.AddSheet(platform::Utf8ToCp1252(places[s]));
        for (int s = 0; s < c.Sheets; ++s) {
            for (int32_t r = 0; r < kRows; ++r) {
                b.SetCellText(s, 0, r, platform::Utf8ToCp1252(places[r % 4] + " " + std::to_string(r)));
                b.SetCellNumber(s, 2, r, 45000 + r % 700);
                b.SetCellNumber(s, 3, r, (r * 37 % 1000) / 4.0);
            }
            b.SetCellText(s, 1, 0, "=C1+ROUND(D1,0)");
            if (c.Truths) b.SetCellText(s, 4, 0, "=IF(D1>200,1/0,D1>100)");
        }
        b.EndUpdate();
        for (int s = 0; s < c.Sheets; ++s) {
            ASSERT_TRUE(b.FillCells(s, {1, 0, 1, kRows - 1}, true));
            if (c.Truths) ASSERT_TRUE(b.FillCells(s, {4, 0, 4, kRows - 1}, true));
        }
        if (c.Width) b.SetDefaultColumnWidth(c.Sheets - 1, 90);
        const std::string file = dir / "large.xlsx";
        std::string error;
        ASSERT_TRUE(ExportWorkbookXlsx(b, file, error)) << error;
        const std::string bytes = testsupport::ReadFile(file);
        const auto parts = CheckedEntries(bytes);
        ASSERT_FALSE(parts.empty());
        // The sheets the library was made to store come out packed.
        for (size_t at = 0; Get32(bytes, at) == 0x04034b50;
             at += 30 + Get16(bytes, at + 26) + Get16(bytes, at + 28) + Get32(bytes, at + 18))
            EXPECT_EQ(Get16(bytes, at + 8), 8u) << bytes.substr(at + 30, Get16(bytes, at + 26));
        const std::string last = "xl/worksheets/sheet" + std::to_string(c.Sheets) + ".xml";
        ASSERT_TRUE(parts.count(last));
        EXPECT_EQ(parts.at(last).find("defaultColWidth=") != std::string::npos, c.Width);
        EXPECT_EQ(parts.at(last).find(" t=\"b\"") != std::string::npos, c.Truths);
        Workbook back;
        ASSERT_TRUE(ImportWorkbookFile(back, file, error)) << error;
        ASSERT_EQ(back.SheetCount(), c.Sheets);
        for (int s = 0; s < c.Sheets; ++s) {
            EXPECT_EQ(back.View(s).DefaultColumnWidth, b.View(s).DefaultColumnWidth);
            size_t differ = 0;
            for (int32_t r = 0; r < kRows; ++r)
                for (int32_t col = 0; col <= 4; ++col)
                    if (back.GetCellInput(s, col, r) != b.GetCellInput(s, col, r) ||
                        back.GetCellText(s, col, r) != b.GetCellText(s, col, r) ||
                        back.GetCellKind(s, col, r) != b.GetCellKind(s, col, r))
                        differ += differ < 5 ? (ADD_FAILURE() << "sheet " << s << " " << CellName(col, r), 1) : 1;
            EXPECT_EQ(differ, 0u);
            // Both ends of the sheet.
            EXPECT_EQ(platform::Cp1252ToUtf8(back.GetCellText(s, 0, 0)), places[0] + " 0");
            EXPECT_EQ(platform::Cp1252ToUtf8(back.GetCellText(s, 0, kRows - 1)),
                      places[(kRows - 1) % 4] + " " + std::to_string(kRows - 1));
        }
    }
}
