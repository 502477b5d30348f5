// Letters beyond Windows-1252 in dBASE attributes: a table that holds them
// written in UTF-8 with its code page file, a text that fits its field in
// letters kept whole, a longer one cut between letters, and a table of 1252
// text byte for byte as it always was, with a code page file saying 1252.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "exchange/shapefiles/tests/support/NamedLayers.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

using testsupport::ScratchFolder;

namespace {

struct DbfLetterRow {
    const char* utf8;      // the text as typed
    const char* shortUtf8; // what a field of 7 letters keeps of it
};

const DbfLetterRow kDbfLetterRows[] = {
    {"Whang\xC4\x81rei", "Whang\xC4\x81r"},
    {"\xC5\x8Ctaki", "\xC5\x8Ctaki"},
    {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
    {"T\xC4\x81maki Makaurau", "T\xC4\x81maki"}, // the cut after a blank
    {"M\xC4\x81ngere Bridge", "M\xC4\x81ngere"},
    {"Caf\xC3\xA9 au lait", "Caf\xC3\xA9 au"},     // 1252 text in a UTF-8 table
};

} // namespace

// Each text goes into a field of 7 letters and one of 40: the wide one reads
// back whole through the program's reader and through ogrinfo, the narrow
// one keeps 7 whole letters, however many bytes they take in UTF-8.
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
    EXPECT_EQ(testsupport::ReadText(dir / "letters.cpg"), "UTF-8");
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
        EXPECT_EQ(ogr.Features[i].Values, (std::vector<std::string>{rows[i].shortUtf8, rows[i].utf8}));
    }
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

namespace {

// The table's bytes as hex, the creation date (bytes 1..3) set to zero.
std::string DatelessHex(const std::vector<uint8_t>& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = i >= 1 && i <= 3 ? 0 : bytes[i];
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

const std::vector<testsupport::NamedField> k1252Fields = {
    {"NAME", "C", "14"}, {"Note", "C", "4"}, {"Sign", "C", "10"}, {"Count", "N", "0"},
    {"When", "D", "0"},  {"Ok", "L", "0"},   {"Ratio", "F", "0"},
};

// Rows of Windows-1252 text: letters of 1252 beyond ASCII, texts longer than
// their field, empty and unreadable values.
const std::vector<std::string> k1252Rows = {
    "Caf\xE9|Cr\xE8me br\xFBl\xE9" "e|\x80" "5 \x96 \xBD off|12|2024-03-07|yes|2.5",
    "Ngauranga Gorge Road|x||-3|no date|no|",
    "\xC0\xFC\xD7\xF7\xFF \x8C\x9C|\x93q\x94|\x85|7|1999-12-31|T|-0.125",
};

// The table those rows gave before texts beyond 1252 were written as UTF-8.
const char kExpected1252Table[] =
    "030000000300000001014c0000000000000000000000000000000000000000004e414d45000000000000004300000000"
    "0e0000000000000000000000000000004e6f746500000000000000430000000004000000000000000000000000000000"
    "5369676e0000000000000043000000000a000000000000000000000000000000436f756e740000000000004e00000000"
    "120000000000000000000000000000005768656e00000000000000440000000008000000000000000000000000000000"
    "4f6b0000000000000000004c0000000001000000000000000000000000000000526174696f0000000000004600000000"
    "140000000000000000000000000000000d20436166e9202020202020202020204372e86d8035209620bd206f66662020"
    "202020202020202020202020202031323230323430333037542020202020202020202020202020202020202033204e67"
    "617572616e676120476f72677820202020202020202020202020202020202020202020202020202020202d3320202020"
    "2020202046202020202020202020202020202020202020202020c0fcd7f7ff208c9c2020202020209371942085202020"
    "202020202020202020202020202020202020202020202037313939393132333154202020202020202020202020202020"
    "2020202d301a";

} // namespace

// A table of Windows-1252 text alone is written byte for byte as it always
// was, with a code page file that says so beside it, also where an earlier
// export of a UTF-8 table left one saying "UTF-8": ogrinfo reads the 1252
// letters that Latin-1 lacks (the euro, the en dash) as themselves.
TEST(DbfLetters, AWindows1252TableKeepsItsBytesAndSaysSoInACodePageFile) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    ScratchFolder dir;
    auto folder = testsupport::NamedLayers(k1252Fields, k1252Rows);
    const TB8SHPExportChoice choice = testsupport::NamedFieldsChoice(dir / "names.shp", k1252Fields);
    // The three text fields of each row as ogrinfo shows them (UTF-8).
    const std::vector<std::vector<std::string>> texts = {
        {"Caf\xC3\xA9", "Cr\xC3\xA8m", "\xE2\x82\xAC" "5 \xE2\x80\x93 \xC2\xBD off"},
        {"Ngauranga Gorg", "x", "(null)"},
        {"\xC3\x80\xC3\xBC\xC3\x97\xC3\xB7\xC3\xBF \xC5\x92\xC5\x93", "\xE2\x80\x9Cq\xE2\x80\x9D",
         "\xE2\x80\xA6"},
    };
    for (const bool earlierCpg : {false, true}) {
        SCOPED_TRACE(earlierCpg ? "a code page file from an earlier export" : "first export");
        if (earlierCpg) std::ofstream(dir / "names.cpg") << "UTF-8";
        std::vector<std::string> errors;
        EXPECT_EQ(WriteSHPExport(folder.get(), choice, errors), 3);
        EXPECT_EQ(errors, std::vector<std::string>{});
        EXPECT_EQ(DatelessHex(testsupport::ReadBytes(dir / "names.dbf")), kExpected1252Table);
        EXPECT_EQ(testsupport::ReadText(dir / "names.cpg"), "1252");
        const auto ogr = testsupport::OgrReadAll(choice.Target);
        ASSERT_EQ(ogr.Features.size(), texts.size());
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::vector<std::string>& values = ogr.Features[i].Values;
            ASSERT_GE(values.size(), 3u);
            EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + 3), texts[i]) << "row " << i + 1;
        }
    }
}

namespace {

// Whether every byte belongs to a well-formed UTF-8 sequence: a stray byte
// is what a terminal shows as the replacement character.
bool WellFormedUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || (n > 1 && c < 0xC2) || i + n > text.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

} // namespace

// Names with macrons and other scripts exported as other programs read them:
// the table in UTF-8 with a ".cpg" saying so, every text that fits its
// field in letters whole ("Māngere Bridge" in a field of 14), a longer one
// cut between letters, the field name "Wāhi" too; a text that fits its field
// in letters but not in the 254 bytes a field holds is cut and named. Read
// by ogrinfo (no replacement character anywhere) and by the program's own
// reader. A later export of 1252 text alone takes the ".cpg" away again.
TEST(DbfLetters, NamesBeyond1252AreWrittenInUtf8WithACodePageFile) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    ScratchFolder dir;
    const std::string longText = Repeated("\xE6\x97\xA5", 100); // 100 letters, 300 bytes
    struct Row {
        std::string name, wahi, longValue; // UTF-8, as typed
        std::string nameRead, longRead;    // what the table holds
    };
    const std::vector<Row> rows = {
        {"M\xC4\x81ngere Bridge", "\xC5\x8Ctaki", longText, "M\xC4\x81ngere Bridge", Repeated("\xE6\x97\xA5", 84)},
        {"\xC5\x8Ctaki", "Whang\xC4\x81rei", "", "\xC5\x8Ctaki", ""},
        {"Whang\xC4\x81rei", "", "", "Whang\xC4\x81rei", ""},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC", "", "\xE6\x97\xA5\xE6\x9C\xAC", ""},
        {"Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"Whang\xC4\x81rei Heads Road", "", "", "Whang\xC4\x81rei Head", ""},
    };
    const std::vector<testsupport::NamedField> fields = {
        {"NAME", "C", "14"}, {platform::Utf8ToCp1252("W\xC4\x81hi"), "C", "10"}, {"Long", "C", "200"}, {"Count", "N", "0"}};
    std::vector<std::string> values;
    for (size_t i = 0; i < rows.size(); ++i)
        values.push_back(platform::Utf8ToCp1252(rows[i].name + "|" + rows[i].wahi + "|" + rows[i].longValue + "|" +
                                                std::to_string(i + 1)));
    auto folder = testsupport::NamedLayers(fields, values);
    TB8SHPExportChoice choice = testsupport::NamedFieldsChoice(dir / "names.shp", fields);
    std::vector<std::string> errors;
    EXPECT_EQ(WriteSHPExport(folder.get(), choice, errors), int(rows.size()));
    EXPECT_EQ(errors, std::vector<std::string>{"The attribute table " + dir / "names.dbf" +
                                               " holds at most 254 bytes of text in a field: 1 text of the field "
                                               "\"Long\" was cut to fit, the first in record 1."});
    EXPECT_EQ(testsupport::ReadText(dir / "names.cpg"), "UTF-8");

    const std::string report = testsupport::RunTool("ogrinfo -ro -al '" + choice.Target + "'");
    EXPECT_TRUE(WellFormedUtf8(report)) << report;
    EXPECT_EQ(report.find("\xEF\xBF\xBD"), std::string::npos) << report;
    EXPECT_NE(report.find("M\xC4\x81ngere Bridge"), std::string::npos) << report;
    const auto ogr = testsupport::OgrReadAll(choice.Target);
    EXPECT_EQ(ogr.Fields, (std::vector<std::string>{"NAME: String (15.0)", "W\xC4\x81hi: String (10.0)",
                                                    "Long: String (254.0)", "Count: Integer64 (18.0)"}));
    ASSERT_EQ(ogr.Features.size(), rows.size());
    TQDbfTable own;
    std::string error;
    ASSERT_TRUE(own.Open(dir / "names.dbf", error)) << error;
    EXPECT_TRUE(own.IsUtf8());
    ASSERT_EQ(own.GetFields().size(), 4u);
    EXPECT_EQ(own.GetFields()[1].Name, "W\xC4\x81hi");
    ASSERT_EQ(own.GetRecordCount(), int64_t(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        const auto null = [](const std::string& v) { return v.empty() ? std::string("(null)") : v; };
        EXPECT_EQ(ogr.Features[i].Values, (std::vector<std::string>{rows[i].nameRead, null(rows[i].wahi),
                                                                    null(rows[i].longRead), std::to_string(i + 1)}));
        EXPECT_EQ(own.GetValue(int64_t(i), 0), rows[i].nameRead);
        EXPECT_EQ(own.GetValue(int64_t(i), 1), rows[i].wahi);
        EXPECT_EQ(own.GetValue(int64_t(i), 2), rows[i].longRead);
    }
    own.Close();

    // The same name, now 1252 text alone: the code page file says so, and
    // "Café" is not read as UTF-8.
    errors.clear();
    auto plain = testsupport::NamedLayers({{"NAME", "C", "14"}}, {"Caf\xE9"});
    choice.FieldNames = {"NAME"}, choice.FieldTypes = {"C"}, choice.FieldLengths = {"14"};
    EXPECT_EQ(WriteSHPExport(plain.get(), choice, errors), 1);
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(testsupport::ReadText(dir / "names.cpg"), "1252");
    EXPECT_EQ(testsupport::OgrReadAll(choice.Target).Features.at(0).Values,
              std::vector<std::string>{"Caf\xC3\xA9"});
    ASSERT_TRUE(own.Open(dir / "names.dbf", error)) << error;
    EXPECT_FALSE(own.IsUtf8());
    EXPECT_EQ(own.GetValue(0, 0), "Caf\xC3\xA9");
}

// A field name the table cannot hold as asked (past 10 bytes once encoded,
// the same as another's but for case) gets one that stays apart from every
// other field's, and the export names each field whose name changed: in a
// UTF-8 table "Café_tot_1" and "Café_tot_2" are 11 bytes each, and their
// first 10 are the same. ogrinfo reads the names back.
TEST(DbfLetters, FieldNamesStayApartInTheTableAndAChangedOneIsNamed) {
    REQUIRE_TOOL("ogrinfo", "gdal-bin");
    struct Row {
        const char* what;
        std::vector<const char*> names; // UTF-8, as typed
        const char* values;             // UTF-8, joined by "|"
        std::vector<const char*> read;  // the names in the table, UTF-8
        std::vector<std::pair<const char*, const char*>> changed; // asked, given
        std::vector<const char*> valuesRead; // UTF-8; none: not checked
    };
    const Row rows[] = {
        {"a UTF-8 table by a name",
         {"Caf\xC3\xA9_tot_1", "Caf\xC3\xA9_tot_2", "W\xC4\x81hi"},
         "a|b|c",
         {"Caf\xC3\xA9_tot_", "Caf\xC3\xA9_to_1", "W\xC4\x81hi"},
         {{"Caf\xC3\xA9_tot_1", "Caf\xC3\xA9_tot_"}, {"Caf\xC3\xA9_tot_2", "Caf\xC3\xA9_to_1"}},
         {"a", "b", "c"}},
        {"a UTF-8 table by a value, a later field holding the first new name",
         {"Caf\xC3\xA9_tot_1", "Caf\xC3\xA9_tot_2", "Caf\xC3\xA9_to_1"},
         "\xC4\x81|b|c",
         {"Caf\xC3\xA9_tot_", "Caf\xC3\xA9_to_2", "Caf\xC3\xA9_to_1"},
         {{"Caf\xC3\xA9_tot_1", "Caf\xC3\xA9_tot_"}, {"Caf\xC3\xA9_tot_2", "Caf\xC3\xA9_to_2"}},
         {"\xC4\x81", "b", "c"}},
        // Ten letters the field editor takes, twelve bytes in the program.
        {"names of held letters", {"W\xC4\x81hi_tot_1", "W\xC4\x81hi_tot_2"}, "x|y",
         {"W\xC4\x81hi_tot_", "W\xC4\x81hi_to_1"},
         {{"W\xC4\x81hi_tot_1", "W\xC4\x81hi_tot_"}, {"W\xC4\x81hi_tot_2", "W\xC4\x81hi_to_1"}},
         {"x", "y"}},
        {"a 1252 table, names apart but for case", {"Name", "NAME", "Caf\xC3\xA9_tot_1"}, "a|b|c",
         {"Name", "NAME_1", "Caf\xC3\xA9_tot_1"}, {{"NAME", "NAME_1"}}, {}},
        {"a 1252 table, names past 10 bytes", {"Population1", "Population2"}, "1|2",
         {"Population", "Populati_1"}, {{"Population1", "Population"}, {"Population2", "Populati_1"}}, {"1", "2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder dir;
        std::vector<testsupport::NamedField> fields;
        for (const char* name : row.names) fields.push_back({platform::Utf8ToCp1252(name), "C", "10"});
        auto folder = testsupport::NamedLayers(fields, {platform::Utf8ToCp1252(row.values)});
        const TB8SHPExportChoice choice = testsupport::NamedFieldsChoice(dir / "names.shp", fields);
        std::vector<std::string> errors;
        EXPECT_EQ(WriteSHPExport(folder.get(), choice, errors), 1);
        std::vector<std::string> expected;
        for (const auto& [asked, given] : row.changed)
            expected.push_back(platform::Utf8ToCp1252(std::string("The field \"") + asked + "\" is named \"" + given +
                                                      "\" in the attribute table " + (dir / "names.dbf") +
                                                      ": a field name there takes at most 10 bytes and differs "
                                                      "from every other."));
        EXPECT_EQ(errors, expected);
        const auto ogr = testsupport::OgrReadAll(choice.Target);
        std::vector<std::string> read;
        for (const std::string& line : ogr.Fields) read.push_back(line.substr(0, line.find(": ")));
        EXPECT_EQ(read, std::vector<std::string>(row.read.begin(), row.read.end()));
        // Each field still takes the value of the collection's field it was asked for by.
        ASSERT_EQ(ogr.Features.size(), 1u);
        if (!row.valuesRead.empty())
            EXPECT_EQ(ogr.Features[0].Values, std::vector<std::string>(row.valuesRead.begin(), row.valuesRead.end()));
    }
}
