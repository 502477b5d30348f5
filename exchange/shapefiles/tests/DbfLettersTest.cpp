// Letters beyond Windows-1252 in dBASE attributes: held in the program's
// form (recoverable here), cut to a field's width by whole letters, and a
// table of 1252 text byte for byte as it always was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "platform/core/CodePage.h"

using testsupport::ScratchFolder;

namespace {

struct DbfLetterRow {
    const char* utf8;      // the text as typed
    const char* shortUtf8; // what a 7-byte field keeps of it
};

const DbfLetterRow kDbfLetterRows[] = {
    {"Whang\xC4\x81rei", "Whang"},                    // the macron would need bytes 6..8
    {"\xC5\x8Ctaki", "\xC5\x8Ctaki"},                 // exactly 7 bytes held
    {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5"},     // 4 + 4 bytes held
    {"T\xC4\x81maki Makaurau", "T\xC4\x81mak"},       // the letter early, the cut in ASCII
    {"M\xC4\x81ngere Bridge", "M\xC4\x81nge"},        // 1 + 3 + 3 bytes
    {"Caf\xC3\xA9 au lait", "Caf\xC3\xA9 au"},        // 1252 text: cut by bytes as before
};

} // namespace

// Each text goes into a 7-byte and a 40-byte field: the wide one reads back
// whole through the program's reader (and through ogrinfo's bytes taken as
// the program takes them), the narrow one holds whole letters only.
TEST(DbfLetters, TextsReadBackWholeAndCutsSplitNoLetter) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    ScratchFolder dir;
    const std::string table = dir / "letters.dbf";
    const std::vector<DbfLetterRow> rows(std::begin(kDbfLetterRows), std::end(kDbfLetterRows));
    {
        TQDbfIIIWriter w;
        TQDbfWriterField* shortField = w.AddField("SHORT", dfkText, 0, 7);
        TQDbfWriterField* longField = w.AddField("LONG", dfkText, 0, 40);
        ASSERT_TRUE(w.Open(table));
        for (const auto& r : rows) {
            shortField->SetText(platform::Utf8ToCp1252(r.utf8));
            longField->SetText(platform::Utf8ToCp1252(r.utf8));
            ASSERT_TRUE(w.WriteRecord());
        }
        ASSERT_TRUE(w.Close());
    }
    TQDbfTable dbf;
    std::string error;
    ASSERT_TRUE(dbf.Open(table, error)) << error;
    ASSERT_EQ(dbf.GetRecordCount(), int64_t(rows.size()));
    const auto ogr = testsupport::OgrReadAll(table);
    ASSERT_EQ(ogr.Features.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].utf8);
        EXPECT_EQ(dbf.GetValue(int64_t(i), 0), rows[i].shortUtf8);
        EXPECT_EQ(dbf.GetValue(int64_t(i), 1), rows[i].utf8);
        ASSERT_EQ(ogr.Features[i].Values.size(), 2u);
        EXPECT_EQ(platform::Cp1252ToUtf8(ogr.Features[i].Values[0]), rows[i].shortUtf8);
        EXPECT_EQ(platform::Cp1252ToUtf8(ogr.Features[i].Values[1]), rows[i].utf8);
    }
    EXPECT_FALSE(platform::FileExists(dir / "letters.cpg")); // the table stays one of Windows-1252
}

// A record of 1252 text has the bytes it always had: 1252 letters as their
// single bytes, the cut at the field's width, blanks after.
TEST(DbfLetters, AWindows1252RecordKeepsItsBytes) {
    TQDbfIIIWriter w;
    TQDbfWriterField* f = w.AddField("NAME", dfkText, 0, 7);
    f->SetText("Caf\xE9 au lait");
    EXPECT_EQ(f->GetValueText(), "Caf\xE9 au");
    f->SetText("\x80\xE9");
    EXPECT_EQ(f->GetValueText(), "\x80\xE9     ");
    f->SetText(platform::Utf8ToCp1252("Whang\xC4\x81rei"));
    EXPECT_EQ(f->GetValueText(), "Whang  ");
}
