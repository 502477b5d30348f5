// The dBASE writer puts records into its file as they come: the tables it
// writes keep the bytes they had when it kept every record until the end,
// wherever the first letter beyond Windows-1252 turns up, and the memory it
// holds does not grow with the records.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define DBF_STREAM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DBF_STREAM_ASAN 1
#endif
#endif
#ifdef DBF_STREAM_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "exchange/shapefiles/QDbfTable.h"
#include "exchange/shapefiles/tests/support/NamedLayers.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "platform/core/CodePage.h"

using testsupport::ScratchFolder;

namespace {

// The bytes the process holds allocated now, as its allocator counts them:
// AddressSanitizer's allocator in a sanitizer build, glibc's otherwise.
size_t DbfStreamAllocatedBytes() {
#ifdef DBF_STREAM_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

std::string TimesOver(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// FNV-1a of the table's bytes, the creation date (bytes 1..3) as zero.
uint64_t StreamDatelessHash(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < bytes.size(); ++i) h = (h ^ (i >= 1 && i <= 3 ? 0 : bytes[i])) * 1099511628211ull;
    return h;
}

// Values in UTF-8 joined by "|": a text, a text, a number, a logical; an
// empty value leaves the field without one.
void FillRecord(TQDbfIIIWriter& w, const std::string& record) {
    std::vector<std::string> values(1);
    for (char c : record)
        if (c == '|') values.emplace_back();
        else values.back().push_back(c);
    values.resize(size_t(w.GetFieldCount()));
    for (int i = 0; i < w.GetFieldCount(); ++i) {
        TQDbfWriterField* f = w.GetField(i);
        const std::string& v = values[size_t(i)];
        if (v.empty()) f->Clear();
        else if (f->GetKind() == dfkText) f->SetText(platform::Utf8ToCp1252(v));
        else if (f->GetKind() == dfkNumber) f->SetNumber(std::stod(v));
        else f->SetBoolean(v == "T");
    }
}

// 1252 letters beyond ASCII, blanks at the end (which count towards a
// widened field), a text cut to its field, a number wider than its field, a
// long text that fits its field in 1252 but not the 254 bytes of a UTF-8 one.
const std::string kStreamCafe = "Caf\xC3\xA9  |" + TimesOver("\xC3\xA9", 128) + "  |12|T";
const std::string kStreamCreme = "Cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e||-3|";
const std::string kStreamShort = "|short|99999|F";
const std::string kStreamMaori = "M\xC4\x81ori|\xC5\x8Ctaki  |7|T";

} // namespace

TEST(DbfStream, TablesKeepTheirBytesWhereverALetterBeyond1252Comes) {
    struct Row {
        const char* what;
        const char* firstName; // UTF-8
        std::vector<std::string> records;
        const char* codePage;
        size_t size;
        uint64_t hash; // of the bytes the writer gave when it kept every record until the end
        std::vector<TQDbfIIIWriter::TCut> cuts;
    };
    const Row rows[] = {
        {"1252 text alone", "NAME", {kStreamCafe, kStreamCreme, kStreamShort}, "1252", 588,
         2680589953678478832ull, {}},
        {"no records", "NAME", {}, "1252", 162, 7302236066980002038ull, {}},
        {"a letter beyond 1252 in the first record", "NAME",
         {kStreamMaori, kStreamCafe, kStreamCreme, kStreamShort}, "UTF-8", 1230, 16271271515983676269ull,
         {{"LONG", 1, 2}}},
        {"a letter beyond 1252 after records of 1252 text", "NAME",
         {kStreamCafe, kStreamCreme, kStreamShort, kStreamMaori, kStreamCafe, kStreamShort}, "UTF-8", 1764,
         2769347603176995752ull, {{"LONG", 2, 1}}},
        {"a letter beyond 1252 in the last record", "NAME", {kStreamCreme, kStreamShort, kStreamMaori}, "UTF-8",
         591, 9143349341337604484ull, {}},
        {"a field name beyond 1252", "W\xC4\x81hi", {kStreamCafe, kStreamCreme, kStreamShort}, "UTF-8", 963,
         16826747007968013955ull, {{"LONG", 1, 1}}},
        // 254 bytes in UTF-8 and blanks: the blanks are the field's padding.
        {"a text that loses only the blanks at its end", "NAME",
         {kStreamMaori, "|" + TimesOver("\xC3\xA9", 127) + "   |1|T"}, "UTF-8", 694, 440595417714776031ull, {}},
        {"a field name beyond 1252, no records", "W\xC4\x81hi", {}, "UTF-8", 162, 13431331574584846310ull, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder dir;
        TQDbfIIIWriter w;
        w.AddField(platform::Utf8ToCp1252(row.firstName), dfkText, 0, 6);
        w.AddField("LONG", dfkText, 0, 130);
        w.AddField("N", dfkNumber, 0, 4);
        w.AddField("OK", dfkLogical, 0, 1);
        ASSERT_TRUE(w.Open(dir / "t.dbf"));
        for (const std::string& record : row.records) {
            FillRecord(w, record);
            ASSERT_TRUE(w.WriteRecord());
        }
        ASSERT_TRUE(w.Close());
        const std::vector<uint8_t> bytes = testsupport::ReadBytes(dir / "t.dbf");
        EXPECT_EQ(bytes.size(), row.size);
        EXPECT_EQ(StreamDatelessHash(bytes), row.hash);
        EXPECT_EQ(testsupport::ReadText(dir / "t.cpg"), row.codePage);
        ASSERT_EQ(w.GetCuts().size(), row.cuts.size());
        for (size_t i = 0; i < row.cuts.size(); ++i) {
            EXPECT_EQ(w.GetCuts()[i].Field, row.cuts[i].Field);
            EXPECT_EQ(w.GetCuts()[i].Count, row.cuts[i].Count);
            EXPECT_EQ(w.GetCuts()[i].FirstRecord, row.cuts[i].FirstRecord);
        }
        // The program's reader finds every record.
        TQDbfTable dbf;
        std::string error;
        ASSERT_TRUE(dbf.Open(dir / "t.dbf", error)) << error;
        EXPECT_EQ(dbf.GetRecordCount(), int64_t(row.records.size()));
    }
}

// The records go to the disk as they come, in a table of 1252 text and in
// one that turns to UTF-8 at its first record or after many: the memory the
// process holds allocated after 6,000 records is what it held after 1,100,
// as the allocator counts it (whatever buffer holds it).
TEST(DbfStream, TheMemoryHeldForRecordsStaysTheSameAsTheyGrow) {
    struct Row {
        const char* what;
        int beyondAt; // the record with a letter beyond 1252, -1 for none
    };
    const Row rows[] = {{"1252 text alone", -1}, {"beyond 1252 from the first record", 0},
                        {"beyond 1252 after 1,000 records", 1000}};
    constexpr int kFew = 1100, kMany = 6000;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder dir;
        TQDbfIIIWriter w;
        w.AddField("NAME", dfkText, 0, 6);
        w.AddField("LONG", dfkText, 0, 130);
        w.AddField("N", dfkNumber, 0, 4);
        w.AddField("OK", dfkLogical, 0, 1);
        ASSERT_TRUE(w.Open(dir / "t.dbf"));
        size_t heldAfterFew = 0;
        for (int r = 0; r < kMany; ++r) {
            FillRecord(w, r == row.beyondAt ? kStreamMaori : kStreamCafe);
            ASSERT_TRUE(w.WriteRecord());
            if (r + 1 == kFew) heldAfterFew = DbfStreamAllocatedBytes();
        }
        EXPECT_EQ(DbfStreamAllocatedBytes(), heldAfterFew);
        ASSERT_TRUE(w.Close());
        EXPECT_EQ(testsupport::ReadText(dir / "t.cpg"), row.beyondAt < 0 ? "1252" : "UTF-8");
        TQDbfTable dbf;
        std::string error;
        ASSERT_TRUE(dbf.Open(dir / "t.dbf", error)) << error;
        ASSERT_EQ(dbf.GetRecordCount(), kMany);
        // 256 bytes in UTF-8: cut to the 254 a field holds.
        EXPECT_EQ(dbf.GetValue(kMany - 1, 1), TimesOver("\xC3\xA9", row.beyondAt < 0 ? 128 : 127));
    }
}

// The records of a UTF-8 table wait in the spool until the export finishes:
// a spool that comes back short (cut after all went out, or cut while
// records were still on their way, which leaves zeros where they were, or
// one with bytes it was never given) fails the export with a clear error and
// leaves the earlier export's files as they were: no table of empty texts.
TEST(DbfStream, ASpoolThatComesBackShortFailsTheExportAndKeepsTheEarlierTable) {
    const struct {
        const char* what;
        void (*cut)(std::FILE* spool);
    } rows[] = {
        {"cut to half once all went out",
         [](std::FILE* spool) {
             std::fflush(spool);
             struct stat st {};
             ASSERT_EQ(::fstat(::fileno(spool), &st), 0);
             ASSERT_GT(st.st_size, 8192);
             ASSERT_EQ(::ftruncate(::fileno(spool), st.st_size / 2), 0);
         }},
        {"cut to nothing with records on their way",
         [](std::FILE* spool) {
             struct stat st {};
             ASSERT_EQ(::fstat(::fileno(spool), &st), 0);
             ASSERT_GT(st.st_size, 0) << "records written before the cut";
             ASSERT_EQ(::ftruncate(::fileno(spool), 0), 0);
         }},
        {"a byte it was never given",
         [](std::FILE* spool) {
             std::fflush(spool);
             struct stat st {};
             ASSERT_EQ(::fstat(::fileno(spool), &st), 0);
             ASSERT_EQ(::pwrite(::fileno(spool), "x", 1, st.st_size), 1);
         }},
    };
    const std::vector<testsupport::NamedField> fields = {{"NAME", "C", "20"}, {"LONG", "C", "200"}};
    std::vector<std::string> values;
    for (int i = 0; i < 150; ++i)
        values.push_back(platform::Utf8ToCp1252((i % 2 ? "Whang\xC4\x81rei " : "O\xCC\x84taki ") + std::to_string(i) +
                                                "|" + TimesOver("\xC5\x8C", 100)));
    const auto layers = testsupport::NamedLayers(fields, values);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ScratchFolder dir;
        const TB8SHPExportChoice choice = testsupport::NamedFieldsChoice(dir / "out.shp", fields);
        std::vector<std::string> errors;
        ASSERT_EQ(WriteSHPExport(layers.get(), choice, errors), 150);
        ASSERT_EQ(testsupport::ReadText(dir / "out.cpg"), "UTF-8");
        std::map<std::string, std::vector<uint8_t>> earlier;
        for (const char* ext : {".shp", ".shx", ".dbf", ".cpg"})
            earlier[ext] = testsupport::ReadBytes(dir / ("out" + std::string(ext)));

        TQDbfIIIWriter::BeforeReadingSpool = row.cut;
        errors.clear();
        WriteSHPExport(layers.get(), choice, errors);
        TQDbfIIIWriter::BeforeReadingSpool = nullptr;
        EXPECT_EQ(errors, std::vector<std::string>{"Unable to write the attribute table " + dir / "out.dbf" +
                                                   ": its records, held in a work file until the table was "
                                                   "complete, could not be read back whole (the files "
                                                   "already there were kept)"});
        for (const auto& [ext, bytes] : earlier)
            EXPECT_EQ(testsupport::ReadBytes(dir / ("out" + ext)), bytes) << ext;
    }
}
