// The dBASE reader against tables written by ogr2ogr (UTF-8 with its
// ".cpg", Windows-1252 with one, Latin-1 without) and by our own writer
// (Windows-1252 with a ".cpg" saying so), compared with what ogrinfo reads; damaged headers are refused.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "platform/core/CodePage.h"
#include "exchange/tests/support/ExchangeFiles.h"

using testsupport::ScratchFolder;

using testsupport::ReadBytes;

namespace {

// What ogrinfo prints, brought to the reader's forms: null is empty, and a
// logical read as a number (1 or 0) is T or F.
std::string AsShown(const std::string& ogr, char type) {
    if (ogr == "(null)") return std::string();
    // The type test matters: a numeric column holding 1 must stay "1", while the same text in a
    // logical column becomes "T".
    if (type == 'L' && (ogr == "1" || ogr == "0")) return ogr == "1" ? "T" : "F";
    return ogr;
}

// The temporary stream is flushed and closed at the end of this statement, so a caller can open
// the file on its next line. Binary mode keeps the bytes free of newline translation.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

} // namespace

TEST(DbfTable, ValuesAndCountsEqualWhatOgrinfoReads) {
    REQUIRE_TOOL("ogr2ogr", "gdal-bin");
    ScratchFolder dir;
    {
        std::ofstream csv(dir / "rows.csv");
        // Row 2 has nothing but its id, so each of the other columns meets a null. Rows 1 and 3
        // carry letters beyond ASCII, a negative number and fractions.
        csv << "id,name,when,num,r\n1,caf\xC3\xA9 & <x>,2024/03/07,12,2.5\n2,,,,\n3,\xC3\xA9t\xC3\xA9,1999/12/31,-4,"
               "-0.125\n";
    }
    // A table of ours: logicals and a cut text.
    {
        TQDbfIIIWriter ours;
        // In Windows-1252 this text is 12 bytes, but the field holds 6.
        ours.AddField("Name", dfkText, 0, 6)->SetText("Caf\xE9 au lait");
        ours.AddField("Ok", dfkLogical, 0, 1)->SetBoolean(true);
        ours.AddField("N", dfkNumber, 0, 18)->SetNumber(123.7);
        ASSERT_TRUE(ours.Open(dir / "ours.dbf"));
        ours.WriteRecord();
        // Fields keep their values from one record to the next, so the second record differs from
        // the first only in having no value for "Ok".
        ours.GetField(1)->Clear();
        ours.WriteRecord();
        ASSERT_TRUE(ours.Close());
    }
    struct Row {
        const char* name;
        const char* encoding; // ogr2ogr's layer encoding; null: our own table
        bool utf8;
    };
    const std::vector<Row> rows = {{"utf8", "UTF-8", true}, {"cp1252", "CP1252", false},
                                   {"latin1", "", false}, {"ours", nullptr, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name is also the file's name, so "ours" has to match the table written above.
        const std::string table = dir / (std::string(row.name) + ".dbf");
        // Null means the table already exists. This test also has to come before the dereference
        // of the encoding below.
        if (row.encoding) {
            int status = 0;
            testsupport::RunTool("ogr2ogr -f 'ESRI Shapefile' '" + table + "' '" + (dir / "rows.csv") +
                                     "' -oo AUTODETECT_TYPE=YES" +
                                     (*row.encoding ? std::string(" -lco ENCODING=") + row.encoding : ""),
                                 &status);
            ASSERT_EQ(status, 0);
        }
        const auto ogr = testsupport::OgrReadAll(table);
        TQDbfTable dbf;
        std::string error;
        ASSERT_TRUE(dbf.Open(table, error)) << error;
        EXPECT_EQ(dbf.IsUtf8(), row.utf8);
        ASSERT_EQ(dbf.GetRecordCount(), int64_t(ogr.Features.size()));
        ASSERT_EQ(dbf.GetFields().size(), ogr.Fields.size());
        // Searching back from position 0 can only match at the start, so 0 means the reader's name
        // is a prefix. The ": " stops a name such as "N" from matching "Name".
        for (size_t f = 0; f < ogr.Fields.size(); ++f)
            EXPECT_EQ(ogr.Fields[f].rfind(dbf.GetFields()[f].Name + ": ", 0), 0u) << ogr.Fields[f];
        for (size_t r = 0; r < ogr.Features.size(); ++r)
            for (size_t f = 0; f < dbf.GetFields().size(); ++f)
                EXPECT_EQ(dbf.GetValue(int64_t(r), int(f)), AsShown(ogr.Features[r].Values[f], dbf.GetFields()[f].Type))
                    << "record " << r << " field " << dbf.GetFields()[f].Name;
        // One past the last record, and below one past the last field, give an empty text.
        EXPECT_EQ(dbf.GetValue(dbf.GetRecordCount(), 0), "");
        EXPECT_EQ(dbf.GetValue(0, int(dbf.GetFields().size())), "");
    }
}

TEST(DbfTable, RefusesHeadersThatDoNotFitTheFile) {
    ScratchFolder dir;
    TQDbfIIIWriter writer;
    writer.AddField("A", dfkText, 0, 3)->SetText("abc");
    writer.AddField("B", dfkNumber, 0, 4)->SetNumber(7);
    ASSERT_TRUE(writer.Open(dir / "good.dbf"));
    writer.WriteRecord(), writer.WriteRecord();
    ASSERT_TRUE(writer.Close());
    const auto good = ReadBytes(dir / "good.dbf"); // header 97, records 2 x 8, 0x1A
    struct Row {
        const char* name;
        size_t at;
        uint8_t value;
        std::string error;
    };
    // The file is 114 bytes: a 97-byte header (32 + 2 x 32 + 1), two records of 8 (1 + 3 + 4) and
    // the end mark. Numbers are little-endian, so 0x10 in byte 9 turns 97 into 4193. Three records
    // would need 97 + 24 = 121 bytes.
    const std::vector<Row> rows = {
        {"header length beyond the file", 9, 0x10, "the header length does not fit the file"},
        {"header length too short", 8, 20, "the header length does not fit the file"},
        {"header length cuts a descriptor", 8, 80, "the field descriptors do not fit the header"},
        {"no terminator", 96, 0x00, "the field descriptors do not fit the header"},
        {"record length", 10, 9, "the record length does not match the fields"},
        {"field width zero", 32 + 16, 0, "a field descriptor has no width"},
        {"record count", 4, 3, "the record count does not fit the file"},
        {"record count high byte", 7, 1, "the record count does not fit the file"},
    };
    for (const Row& row : rows) {
        // A fresh copy for each row, so exactly one byte is damaged. Some damage breaks two rules,
        // and the expected text fixes which check speaks first: a record length of 9 also needs 97
        // + 18 = 115 bytes, yet the mismatch with the fields is reported.
        auto bytes = good;
        bytes[row.at] = row.value;
        WriteBytes(dir / "bad.dbf", bytes);
        TQDbfTable dbf;
        std::string error;
        EXPECT_FALSE(dbf.Open(dir / "bad.dbf", error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
        EXPECT_FALSE(dbf.IsOpen());
    }
    // Both ends: the file without its end mark still holds every record;
    // one byte less does not.
    auto cut = good;
    // This leaves 113 bytes, exactly the header and both records. The second removal leaves 112,
    // which cuts into field B of the last record.
    cut.pop_back();
    WriteBytes(dir / "cut.dbf", cut);
    TQDbfTable dbf;
    std::string error;
    EXPECT_TRUE(dbf.Open(dir / "cut.dbf", error)) << error;
    EXPECT_EQ(dbf.GetValue(1, 1), "7");
    cut.pop_back();
    WriteBytes(dir / "cut.dbf", cut);
    EXPECT_FALSE(dbf.Open(dir / "cut.dbf", error));
    EXPECT_FALSE(dbf.Open(dir / "missing.dbf", error));
    EXPECT_FALSE(error.empty());
}
