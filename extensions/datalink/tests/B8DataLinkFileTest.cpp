// The link file: its bytes, saving three sheets and loading into books of
// other sizes, and files that must leave every configuration as it was.
#include <gtest/gtest.h>

#include "platform/core/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkFile.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "extensions/datalink/tests/support/LinkCfgText.h"
#include "foundation/objects/QItemStream.h"
#include "platform/core/tests/support/NativeNames.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Cfgs = std::vector<std::unique_ptr<TBNDataLinkSheetCfg>>;

// Overwrites four bytes in place, so b must already reach at + 4. The cast to unsigned before
// shifting keeps the bit pattern of negative values: -3 is stored as FD FF FF FF.
void PutLe32(Bytes& b, std::size_t at, int32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * k));
}
// Reverses PutLe32. The bytes are joined as unsigned so that a high top byte isn't shifted into a
// sign bit: A9 C0 D8 01 gives 0x01D8C0A9, which is 30982313.
int32_t Get32(const Bytes& b, std::size_t at) {
    return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                                uint32_t(b[at + 3]) << 24);
}

// Sheet configurations that differ from each other and from a fresh one in
// every stored field: link type, assignments in two children, ignored rows,
// the four formats, the lock and the direct link's own options.
void Fill(TBNDataLinkSheetCfg& cfg, int variant) {
    // Child 1 has to be the direct link and child 2 another link configuration, since both
    // pointers are used below without a check.
    auto* direct = dynamic_cast<TBNDataLinkDirectCfg*>(cfg.GetChild(1));
    auto* index = dynamic_cast<TBNAbsDataLinkCfg*>(cfg.GetChild(2));
    cfg.SelectLinkType(variant % 3);
    direct->SetColumnSheetIndex(1, 10 + variant);
    direct->SetColumnSheetIndex(3, 7 * variant);
    // The added constants and remainders keep each value in its option's range while making
    // neighbouring variants differ. Variants 0, 1 and 2 get draw types 1, 2 and 3, and bool
    // formats 2, 0 and 1.
    direct->SetDrawType((variant + 1) % 6);
    direct->SetDrawRowLabel(variant != 1);
    direct->SetForceAutoComplete(variant == 2);
    index->SetColumnSheetIndex(1, 20 + variant);
    cfg.SetRowIgnored(2 + variant, true);
    // Variant 0 ignores rows 0 and 2, variant 1 rows 3 and 300, variant 2 rows 4 and 600. The
    // tests check some of these numbers directly, so changing the formula means changing them too.
    cfg.SetRowIgnored(300 * variant, true);
    cfg.SetColorFormat(variant % 3);
    cfg.SetBoolFormat((variant + 2) % 3);
    cfg.SetCoordinateFormat(variant % 4);
    cfg.SetLatLongFormat((variant + 1) % 3);
    cfg.SetLocked(variant != 0);
}

// A negative firstVariant leaves the configurations fresh. Otherwise sheet i gets variant
// firstVariant + i, so MakeCfgs(3, 4) yields variants 4, 5 and 6. The returned vector owns them.
Cfgs MakeCfgs(int count, int firstVariant) {
    Cfgs cfgs;
    for (int i = 0; i < count; ++i) {
        cfgs.push_back(NewItem<TBNDataLinkSheetCfg>(nullptr, -1, "LinkCfg"));
        if (firstVariant >= 0) Fill(*cfgs.back(), firstVariant + i);
    }
    return cfgs;
}

// The pointers are borrowed, so the Cfgs must outlive every use of the result.
std::vector<TBNDataLinkSheetCfg*> Ptrs(const Cfgs& cfgs) {
    std::vector<TBNDataLinkSheetCfg*> p;
    for (const auto& c : cfgs) p.push_back(c.get());
    return p;
}

// What a configuration stores, to compare two of them.
std::string Stored(TBNDataLinkSheetCfg* cfg) { return testsupport::LinkCfgText(cfg); }

// Taken as texts, so a snapshot made before loading stays as it was when the configurations
// change.
std::vector<std::string> StoredAll(const Cfgs& cfgs) {
    std::vector<std::string> out;
    for (const auto& c : cfgs) out.push_back(Stored(c.get()));
    return out;
}

// Gives each test its own directory, removed with its contents afterwards, so a test can list the
// directory and expect nothing but its own files.
class DataLinkFile : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/datalink-file-XXXXXX";
        // mkdtemp replaces the X characters in the buffer itself, so tmpl has to be a writable
        // array and is copied to Dir only after the call.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    void Write(const std::string& path, const Bytes& bytes) {
        // Binary mode keeps the bytes as given, and truncation matters because the tables write
        // one path again and again: a short file must not keep the tail of a longer one.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that can't be opened reads as an empty vector.
    Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Dir;
};

} // namespace

// Builds the expected file by hand from the header, the offset table and the separately packed
// records, then compares it whole before looking at single fields.
TEST_F(DataLinkFile, ThreeSheetsAreWrittenByteForByte) {
    const Cfgs saved = MakeCfgs(3, 0);
    const std::string path = Dir + "/Book.dlc";
    std::string error;
    ASSERT_TRUE(SaveLinkFile(path, Ptrs(saved), error)) << error;
    // Saving may leave no ".$$$" file behind, whether that suffix was added to the name or put in
    // place of ".dlc".
    EXPECT_FALSE(std::filesystem::exists(path + ".$$$"));
    EXPECT_FALSE(std::filesystem::exists(Dir + "/Book.$$$"));

    // A 16-byte header and one 4-byte offset per sheet: 16 + 4 * 3 = 28, where the first record
    // starts. Bytes 8 to 15 stay zero.
    Bytes expected(16 + 4 * 3, 0);
    PutLe32(expected, 0, 0x1D8C0A9);
    PutLe32(expected, 4, 3);
    for (int i = 0; i < 3; ++i) {
        // The offset has to be stored before the record is appended, because the current size is
        // where that record will begin.
        PutLe32(expected, 16 + 4 * i, static_cast<int32_t>(expected.size()));
        const Bytes record = PackItem(saved[i].get(), false, true);
        expected.insert(expected.end(), record.begin(), record.end());
    }
    const Bytes file = Read(path);
    ASSERT_EQ(file, expected);
    EXPECT_EQ(Get32(file, 0), 30982313);
    EXPECT_EQ(Get32(file, 16), 28);
    // Each record is the sheet configuration (class 9405) holding its three
    // children, its length as the item stream stores it.
    for (int i = 0; i < 3; ++i) {
        const int32_t at = Get32(file, 16 + 4 * i);
        // A record ends where the next one starts, and 20 + 4 * i is the table entry of record i +
        // 1. The last record has no such entry and ends with the file.
        const int32_t end = i < 2 ? Get32(file, 20 + 4 * i) : static_cast<int32_t>(file.size());
        EXPECT_EQ(file[static_cast<std::size_t>(at)], 1) << i;
        // The class number is in bytes 2 and 3, low byte first: 9405 is 0x24BD, stored as BD 24.
        EXPECT_EQ(file[at + 2] | file[at + 3] << 8, 9405) << i;
        // The stored length counts the record's own header as well, since it equals the full
        // distance to the end of the record.
        EXPECT_EQ(Get32(file, static_cast<std::size_t>(at) + 4), end - at) << i;
    }
    // A fresh book of no sheets writes the header alone.
    const Cfgs none;
    // Saves over the larger file from above, so this also shows that nothing of the old content
    // remains after the 16 header bytes.
    ASSERT_TRUE(SaveLinkFile(path, Ptrs(none), error)) << error;
    Bytes empty(16, 0);
    PutLe32(empty, 0, 0x1D8C0A9);
    EXPECT_EQ(Read(path), empty);
}

TEST_F(DataLinkFile, RecordsGoToTheSheetsInOrderAsFarAsBothReach) {
    struct Row {
        const char* Case;
        int Saved;
        int Loaded;
    };
    const Row rows[] = {{"three into three", 3, 3}, {"three into two", 3, 2}, {"two into three", 2, 3},
                        {"one into one", 1, 1},     {"none into two", 0, 2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        const Cfgs saved = MakeCfgs(row.Saved, 0);
        const std::string path = Dir + "/Book.dlc";
        std::string error;
        ASSERT_TRUE(SaveLinkFile(path, Ptrs(saved), error)) << error;
        // The book's sheets are those of a freshly loaded workbook; the
        // sheets beyond the records are set up so that keeping theirs shows.
        const Cfgs loaded = MakeCfgs(row.Loaded, -1);
        // Variants from 5 upwards match neither a fresh configuration nor the saved variants 0 to
        // 2. With two records and three sheets, the third sheet gets variant 7 and must still hold
        // it after loading.
        for (int i = row.Saved; i < row.Loaded; ++i) Fill(*loaded[i], 5 + i);
        const std::vector<std::string> before = StoredAll(loaded);
        ASSERT_TRUE(LoadLinkFile(path, Ptrs(loaded)));
        for (int i = 0; i < row.Loaded; ++i) {
            if (i < row.Saved)
                EXPECT_EQ(Stored(loaded[i].get()), Stored(saved[i].get())) << i;
            else
                EXPECT_EQ(Stored(loaded[i].get()), before[i]) << i;
        }
        // Comparing texts alone would miss a field that LinkCfgText leaves out, so values are also
        // read directly. The first record is variant 0: column 10 + 0, bool format (0 + 2) % 3 =
        // 2, row 2 ignored.
        if (row.Saved > 0 && row.Loaded > 0) {
            // Values read back through the configuration itself.
            TBNDataLinkSheetCfg* first = loaded[0].get();
            EXPECT_EQ(first->GetLinkType(), 0);
            EXPECT_EQ(first->GetChild(1) ? dynamic_cast<TBNAbsDataLinkCfg*>(first->GetChild(1))->GetColumnSheetIndex(1)
                                         : -2,
                      10);
            EXPECT_TRUE(first->IsRowIgnored(2));
            EXPECT_FALSE(first->IsRowIgnored(7));
            EXPECT_EQ(first->GetBoolFormat(), 2);
        }
        // The second record is variant 1: link type 1, column 3 on 7 * 1 = 7, row 300 * 1 ignored,
        // draw type (1 + 1) % 6 = 2.
        if (row.Saved > 1 && row.Loaded > 1) {
            TBNDataLinkSheetCfg* second = loaded[1].get();
            EXPECT_EQ(second->GetLinkType(), 1);
            EXPECT_EQ(second->GetColumnSheetIndex(3), 7);
            EXPECT_TRUE(second->GetLocked());
            EXPECT_TRUE(second->IsRowIgnored(300));
            EXPECT_EQ(dynamic_cast<TBNDataLinkDirectCfg*>(second->GetChild(1))->GetDrawType(), 2);
        }
    }
}

TEST_F(DataLinkFile, UnreadableFilesLeaveEveryConfigurationUnchanged) {
    const Cfgs saved = MakeCfgs(3, 0);
    const Bytes good = PackDataLinkFile(Ptrs(saved));
    struct Row {
        const char* Case;
        std::function<Bytes()> Make;
        // What LoadLinkFile must return. A sound header and table that give no usable record still
        // count as read, so two of the rows expect true although no sheet changes.
        bool Answer;
    };
    const Row rows[] = {
        {"5,000,001 bytes",
         [&] {
             Bytes b = good;
             // One byte above the largest size accepted; FiveMillionBytesAreStillRead covers the
             // other side of that limit.
             b.resize(5000001, 0);
             return b;
         },
         false},
        {"15 bytes", [&] { return Bytes(good.begin(), good.begin() + 15); }, false},
        {"empty", [] { return Bytes(); }, false},
        {"wrong magic",
         [&] {
             Bytes b = good;
             PutLe32(b, 0, 0x1D8C0AA);
             return b;
         },
         false},
        {"count beyond the file",
         [&] {
             Bytes b = good;
             // This count would need 0x40000000 bytes of offsets, far more than the file holds.
             PutLe32(b, 4, 0x10000000);
             return b;
         },
         false},
        {"count one more than the offsets that fit",
         [&] {
             // These 28 bytes have room for exactly three offsets, while the count says four.
             Bytes b(16 + 4 * 3, 0);
             PutLe32(b, 0, 0x1D8C0A9);
             PutLe32(b, 4, 4);
             return b;
         },
         false},
        {"negative count",
         [&] {
             Bytes b = good;
             PutLe32(b, 4, -3);
             return b;
         },
         false},
        // The three records all point past the end.
        {"every offset outside",
         [&] {
             Bytes b = good;
             // The offsets become size, size + 1 and size + 2, so even the nearest one starts
             // where no byte is left.
             for (int i = 0; i < 3; ++i) PutLe32(b, 16 + 4 * i, static_cast<int32_t>(b.size()) + i);
             return b;
         },
         true},
        {"header only, three offsets missing", [&] { return Bytes(good.begin(), good.begin() + 16); }, false},
        {"no records",
         [&] {
             Bytes b(good.begin(), good.begin() + 16);
             // The same 16 bytes with their count of 3 are refused in the row above; setting the
             // count to 0 makes them a complete file.
             PutLe32(b, 4, 0);
             return b;
         },
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        const std::string path = Dir + "/Bad.dlc";
        Write(path, row.Make());
        // Variants 4 to 6 differ from the saved 0 to 2, so a record that was loaded by mistake
        // would show in the comparison.
        const Cfgs book = MakeCfgs(3, 4);
        const std::vector<std::string> before = StoredAll(book);
        EXPECT_EQ(LoadLinkFile(path, Ptrs(book)), row.Answer);
        EXPECT_EQ(StoredAll(book), before);
    }
    const Cfgs book = MakeCfgs(3, 4);
    const std::vector<std::string> before = StoredAll(book);
    EXPECT_FALSE(LoadLinkFile(Dir + "/Missing.dlc", Ptrs(book)));
    EXPECT_EQ(StoredAll(book), before);
}

TEST_F(DataLinkFile, FiveMillionBytesAreStillRead) {
    const Cfgs saved = MakeCfgs(3, 0);
    Bytes b = PackDataLinkFile(Ptrs(saved));
    // The zeros follow the last record. Offsets and stored lengths mark where each record lies, so
    // the padding must neither be read as data nor cause a refusal.
    b.resize(5000000, 0);
    const std::string path = Dir + "/Large.dlc";
    Write(path, b);
    const Cfgs book = MakeCfgs(3, -1);
    ASSERT_TRUE(LoadLinkFile(path, Ptrs(book)));
    EXPECT_EQ(StoredAll(book), StoredAll(saved));
}

TEST_F(DataLinkFile, ABadRecordIsSkippedAndTheOthersRead) {
    const Cfgs saved = MakeCfgs(3, 0);
    const Bytes good = PackDataLinkFile(Ptrs(saved));
    // The offset table starts at byte 16, so entries 1 and 2 are at bytes 20 and 24.
    const int32_t second = Get32(good, 20), third = Get32(good, 24);
    struct Row {
        const char* Case;
        std::function<void(Bytes&)> Damage;
        int Skipped; // the record that must leave its sheet alone
    };
    // Most rows miss a limit by one. A record header takes 12 bytes, so 11 remaining bytes or a
    // stored length of 11 are too few. Cutting one byte hits only the last record, which runs to
    // the end of the file. Flipping the lowest class bit turns 9405 into 9404.
    const Row rows[] = {
        {"offset at the end of the file", [&](Bytes& b) { PutLe32(b, 20, static_cast<int32_t>(b.size())); }, 1},
        {"negative offset", [&](Bytes& b) { PutLe32(b, 20, -second); }, 1},
        {"offset leaves less than a record header",
         [&](Bytes& b) { PutLe32(b, 20, static_cast<int32_t>(b.size()) - 11); }, 1},
        {"file cut inside the last record", [&](Bytes& b) { b.resize(b.size() - 1); }, 2},
        {"stored length past the end",
         [&](Bytes& b) { PutLe32(b, static_cast<std::size_t>(third) + 4, static_cast<int32_t>(b.size()) - third + 1); },
         2},
        {"stored length below a header", [&](Bytes& b) { PutLe32(b, static_cast<std::size_t>(second) + 4, 11); }, 1},
        {"another class", [&](Bytes& b) { b[static_cast<std::size_t>(second) + 2] ^= 1; }, 1},
        // A child's length that runs past its parent's record.
        {"damaged child",
         [&](Bytes& b) {
             // The direct link's record (class 9402) inside the second.
             for (std::size_t at = static_cast<std::size_t>(second) + 12; at + 8 < static_cast<std::size_t>(third); ++at)
                 if (b[at] <= 1 && b[at + 1] == 0 && b[at + 2] == (9402 & 0xFF) && b[at + 3] == (9402 >> 8)) {
                     // Only the child's length changes, and the enclosing record's header stays
                     // valid. The fault therefore appears while the children are being read, and
                     // the sheet must still come out wholly unchanged, not half loaded.
                     PutLe32(b, at + 4, 0x7FFFFFF0);
                     return;
                 }
             // FAIL() returns from the enclosing function, which must return void, as this lambda
             // does. Without it, a search that found nothing would leave the record undamaged.
             FAIL() << "no child record found";
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Case);
        Bytes b = good;
        row.Damage(b);
        const std::string path = Dir + "/Part.dlc";
        Write(path, b);
        const Cfgs book = MakeCfgs(3, -1);
        const std::vector<std::string> before = StoredAll(book);
        // One bad record doesn't make the load fail; the answer stays true and the other two
        // sheets get their records.
        EXPECT_TRUE(LoadLinkFile(path, Ptrs(book)));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Stored(book[i].get()), i == row.Skipped ? before[i] : Stored(saved[i].get())) << i;
    }
}

// A project under a name beyond ASCII: the link file beside its workbook is
// made under the name's UTF-8 spelling and loads again under the program's.
TEST_F(DataLinkFile, AnAccentedNameIsWrittenInUtf8AndLoadsAgain) {
    const Cfgs saved = MakeCfgs(2, 1);
    const std::string path = Dir + "/" + testsupport::kAccentedName + ".dlc";
    std::string error;
    ASSERT_TRUE(SaveLinkFile(path, Ptrs(saved), error)) << error;
    // Comparing the whole set also proves that no second file, such as one under the program's
    // spelling, was made.
    EXPECT_EQ(testsupport::NativeNames(Dir), std::set<std::string>{testsupport::kAccentedNative + ".dlc"});
    const Cfgs book = MakeCfgs(2, -1);
    EXPECT_TRUE(LoadLinkFile(path, Ptrs(book)));
    EXPECT_EQ(StoredAll(book), StoredAll(saved));
}

// The same under names with letters beyond 1252.
TEST_F(DataLinkFile, ANameBeyond1252IsWrittenInUtf8AndLoadsAgain) {
    for (const char* utf8 : {"Tāmaki Makaurau", "Ōtaki 日本"}) {
        const Cfgs saved = MakeCfgs(2, 1);
        // The program's spelling comes from Utf8ToCp1252, yet the name on disk must be the
        // original UTF-8 again. Letters that 1252 lacks therefore have to survive the conversion
        // in a form that can be turned back.
        const std::string path = Dir + "/" + platform::Utf8ToCp1252(utf8) + ".dlc";
        std::string error;
        ASSERT_TRUE(SaveLinkFile(path, Ptrs(saved), error)) << error;
        EXPECT_EQ(testsupport::NativeNames(Dir), std::set<std::string>{std::string(utf8) + ".dlc"});
        const Cfgs book = MakeCfgs(2, -1);
        EXPECT_TRUE(LoadLinkFile(path, Ptrs(book))) << utf8;
        EXPECT_EQ(StoredAll(book), StoredAll(saved));
        // The next name expects to be alone in the directory, so this file has to go first.
        // std::remove needs the spelling on disk, which NativePath gives.
        std::remove(platform::NativePath(path).c_str());
    }
}
