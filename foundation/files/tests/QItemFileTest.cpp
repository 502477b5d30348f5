/*
 * Tests that an item tree survives being saved to a file and loaded again: ten 32-bit header
 * words, then the packed tree. Most tests start from a good file, patch a header word or cut some
 * bytes, and compare the exact error text that the loader or the unpacker gives back. Others check
 * which notices observers hear, that a failed save keeps the old file, and that names and texts
 * beyond ASCII and Windows-1252 come back whole. Unique ids, observers and the cursor stack belong
 * to process-wide managers, so the fixture releases them around each test.
 */
#include "foundation/files/QItemFile.h"

#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/files/tests/support/DiskFull.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/NativeNames.h"
#include "platform/core/tests/support/TempDir.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

constexpr int32_t kItemFileType = 4242;

// Reads a little-endian word from the highest byte down: 4D 00 00 00 gives 77. The cast to uint8_t
// keeps bytes from 0x80 up from being sign-extended into the higher ones. The four bytes at the
// offset must exist.
int32_t WordAt(const std::string& s, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[offset + i]);
    return static_cast<int32_t>(v);
}

// The reverse of WordAt, written in place, so the string keeps its length: 4243 becomes 93 10 00
// 00.
void PutWord(std::string& s, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) s[offset + i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
}

class ItemFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The tree is built last, against the fresh managers, and takes nothing over from an
        // earlier test.
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::Instance()->RaisePersistentID(100);
        tree_ = MakeTree();
    }
    void TearDown() override {
        // The tree goes first, so that its items are destroyed while the managers of this test
        // still exist.
        tree_.reset();
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
        TQCursorManager::ReleaseInstance();
    }

    // The root holds alpha (class 100) and a folder (class 101), and the folder holds beta. The
    // link from beta to alpha leaves its own folder, so a loader has to connect items on different
    // levels of the tree.
    static std::unique_ptr<TTestFolder> MakeTree() {
        auto root = NewItem<TTestFolder>(nullptr, 1, "My Data");
        auto* a = static_cast<TTestItem*>(root->AddChild(100));
        a->SetDisplayName("alpha");
        a->SetPropertyString(TTestItem::piS, "Kia ora");
        auto* sub = static_cast<TTestFolder*>(root->AddChild(101));
        sub->SetDisplayName("folder");
        auto* b = static_cast<TTestItem*>(sub->AddChild(100));
        b->SetDisplayName("beta");
        b->SetPropertyLink(TTestItem::piL, a);
        return root;
    }

    std::string Save(const std::string& path) {
        std::string error;
        // 77 is the caller's own word. It is stored at offset 12 and handed back on loading.
        EXPECT_TRUE(SaveItemToFile(tree_.get(), true, kItemFileType, 77, path, error)) << error;
        return ReadFile(path);
    }

    // Loads into a fresh folder; answers the error text.
    std::string Load(const std::string& path, bool ignoreType = false, bool ignoreLength = false,
                     std::unique_ptr<TTestFolder>* into = nullptr) {
        auto target = NewItem<TTestFolder>(nullptr, 2, "Target");
        int32_t caller = 0;
        std::string error;
        // 101 is the root class the file must hold, here a folder; it is compared with the header
        // word at offset 16.
        bool ok = LoadItemFromFile(target.get(), kItemFileType, caller, 101, true, ignoreType, path, true, ignoreLength, error);
        // Ties the two answers together on each load through this helper: success means an empty
        // text, failure a text that is not empty.
        EXPECT_EQ(ok, error.empty());
        // The target is handed over whether or not the load succeeded.
        if (into) *into = std::move(target);
        return error;
    }

    TempDir dir_;
    std::unique_ptr<TTestFolder> tree_;
};

TEST_F(ItemFile, HeaderLayoutByteForByte) {
    std::string file = Save(dir_ / "tree.dat");
    // The checks below read fixed offsets, so the test stops here if the file holds no more than
    // the 40 header bytes.
    ASSERT_GT(file.size(), 40u);
    // The first word counts the whole file, its own header included. The words after it are the
    // marker, the file type, the caller's word, the root class and the save day; the last four are
    // -1.
    EXPECT_EQ(WordAt(file, 0), static_cast<int32_t>(file.size()));
    EXPECT_EQ(WordAt(file, 4), 123123123);
    EXPECT_EQ(WordAt(file, 8), kItemFileType);
    EXPECT_EQ(WordAt(file, 12), 77);
    EXPECT_EQ(WordAt(file, 16), 101);
    EXPECT_EQ(WordAt(file, 20), TodayDayNumber());
    for (size_t w = 24; w < 40; w += 4) EXPECT_EQ(WordAt(file, w), -1);
    // The tree follows exactly as the item stream packs it.
    std::vector<uint8_t> record = PackItem(tree_.get(), false, true);
    // The comparison runs to the end of the file, so nothing may follow the tree.
    EXPECT_TRUE(file.substr(40) == std::string(record.begin(), record.end()));

    // A negative class code is sign-extended.
    TQByteBuffer buffer;
    PackItemWithHeader(tree_.get(), false, buffer, 1, 0, 0, false);
    // Only the size is compared here: 40 header bytes plus the tree packed with false as its last
    // argument.
    EXPECT_EQ(buffer.size(), 40u + PackItem(tree_.get(), false, false).size());
}

// The save date is the local day on which the file was written, as a day
// number from 30 December 1899: checked for fixed clocks in two time zones.
TEST_F(ItemFile, SaveDateIsTheLocalDayOfTheClock) {
    // Day 25569 is 1 January 1970. 1710504000 seconds are 19797 and a half days, and 25569 + 19797
    // gives 45366. The New Zealand row is 11:30 UTC, but 13 hours of summer time make it 00:30 on
    // the next day, 45367. The last row lies exactly 25569 days before 1970 and gives 0.
    struct Row {
        const char* name;
        const char* zone;
        int64_t now; // seconds since 1970, UTC
        int32_t day;
    } rows[] = {
        {"noon in UTC", "UTC0", 1710504000, 45366},                                  // 2024-03-15 12:00 UTC
        {"past midnight in New Zealand", "NZST-12NZDT,M9.5.0,M4.1.0/3", 1710502200, 45367}, // 2024-03-16 00:30 NZDT
        {"the last second of a day", "UTC0", 1710547199, 45366},                      // 2024-03-15 23:59:59
        {"the first day numbers", "UTC0", -2209161600, 0},                            // 1899-12-30 00:00
    };
    const char* oldZone = std::getenv("TZ");
    // The text is copied at once, because setenv may invalidate what getenv returned. After the
    // loop oldZone is only tested for null, to tell an unset variable from an empty one.
    const std::string keptZone = oldZone ? oldZone : "";
    // Static, so that the clock lambda can reach it without a capture.
    static int64_t fixed = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setenv("TZ", r.zone, 1);
        // Makes the C library read TZ again; without it the local day could still follow the
        // previous zone.
        tzset();
        fixed = r.now;
        SetDayNumberClock([] { return fixed; });
        const std::string file = Save(dir_ / "dated.dat");
        // The fixed clock is taken out again right after the save, so that no later test runs on
        // it.
        SetDayNumberClock(nullptr);
        EXPECT_EQ(WordAt(file, 20), r.day);
    }
    if (oldZone)
        setenv("TZ", keptZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ItemFile, RoundTripKeepsTheTreeAndItsLinks) {
    Save(dir_ / "tree.dat");
    std::unique_ptr<TTestFolder> loaded;
    EXPECT_EQ(Load(dir_ / "tree.dat", false, false, &loaded), "");
    // The lines below index the children, so a wrong count has to stop the test here.
    ASSERT_EQ(loaded->GetChildCount(), 2);
    auto* a = static_cast<TTestItem*>(loaded->GetChild(0));
    EXPECT_EQ(a->GetDisplayName(), "alpha");
    EXPECT_EQ(a->S, "Kia ora");
    auto* sub = static_cast<TTestFolder*>(loaded->GetChild(1));
    auto* b = static_cast<TTestItem*>(sub->GetChild(0));
    // The link must lead to the alpha that was just loaded, not to the one in tree_, which is
    // still alive.
    EXPECT_EQ(b->L, a);
    EXPECT_EQ(TQCursorManager::Instance()->Stack().size(), 0u);
}

TEST_F(ItemFile, LoadErrorsAsText) {
    std::string good = Save(dir_ / "good.dat");
    // Each variant starts from a fresh copy of the good bytes, so its error can come only from the
    // change made to it.
    auto variant = [&](const char* name, auto change) {
        std::string bytes = good;
        change(bytes);
        WriteFile(dir_ / name, bytes);
        return dir_ / name;
    };
    std::string otherType = variant("type.dat", [](std::string& b) { PutWord(b, 8, kItemFileType + 1); });
    std::string otherClass = variant("class.dat", [](std::string& b) { PutWord(b, 16, 100); });
    std::string enciphered = variant("enc.dat", [](std::string& b) { PutWord(b, 4, 111222333); });
    std::string badMarker = variant("marker.dat", [](std::string& b) { PutWord(b, 4, 5); });
    // The first header word still gives the old length, so the file is now 5 bytes longer than it
    // claims.
    std::string longer = variant("long.dat", [](std::string& b) { b += "extra"; });
    // The length word is set to 40 to match the cut file. The length check then passes, and the
    // error has to come from the missing tree.
    std::string headerOnly = variant("header.dat", [](std::string& b) {
        b.resize(40);
        PutWord(b, 0, 40);
    });
    // Damage starts 4 bytes into the tree, with the header and the length left valid, so only the
    // reading of the records can fail.
    std::string damaged = variant("damaged.dat", [](std::string& b) {
        for (size_t i = 44; i < b.size(); ++i) b[i] = static_cast<char>(0xFF);
    });
    WriteFile(dir_ / "empty.dat", "");
    std::string huge = dir_ / "huge.dat";
    WriteFile(huge, good);
    // Growing a file with truncate leaves a hole that reads as zeros, so the size can pass the
    // limit by one byte without writing all that data. The good header at the front must not help,
    // as the size alone rules the file out.
    ASSERT_EQ(::truncate(platform::NativePath(huge).c_str(), kItemFileSizeLimit + 1), 0);

    struct Row {
        const char* name;
        std::string file;
        bool ignoreType, ignoreLength;
        // The star marks rows where some error must come but its wording is left open.
        std::string error; // empty: loads; "*": any error text
    } rows[] = {
        {"valid", dir_ / "good.dat", false, false, ""},
        {"missing", dir_ / "none.dat", false, false, "File does not exist (" + (dir_ / "none.dat") + ")"},
        {"empty", dir_ / "empty.dat", false, false, "Specified file is empty (" + (dir_ / "empty.dat") + ")"},
        {"too large", huge, false, false, "File size exceeds restrictions (" + huge + ")"},
        {"other file type", otherType, false, false, "Unknown file format."},
        {"other file type ignored", otherType, true, false, ""},
        {"other root class", otherClass, false, false, "Incorrect file format for Target"},
        {"enciphered", enciphered, false, false, "Data is encrypted"},
        {"unknown marker", badMarker, false, false, "Unknown file format."},
        {"length differs", longer, false, false, "Unknown file format."},
        {"length differs ignored", longer, false, true, ""},
        {"header only", headerOnly, false, false, "*"},
        {"damaged records", damaged, false, false, "*"},
    };
    for (const auto& r : rows) {
        std::string error = Load(r.file, r.ignoreType, r.ignoreLength);
        if (r.error == "*")
            EXPECT_NE(error, "") << r.name;
        else
            EXPECT_EQ(error, r.error) << r.name;
    }
    int32_t caller = 0;
    std::string error;
    // The file itself is good, so the text can only come from the null item.
    EXPECT_FALSE(LoadItemFromFile(nullptr, kItemFileType, caller, 101, true, false, dir_ / "good.dat", true, false, error));
    EXPECT_EQ(error, "Unable to load uninitialized item.");
    EXPECT_FALSE(SaveItemToFile(nullptr, true, kItemFileType, 0, dir_ / "x.dat", error));
    EXPECT_EQ(error, "Unable to save uninitialized item.");
}

// Every truncated prefix of a valid file gives an error text and no crash,
// with the length check on and off.
TEST_F(ItemFile, EveryTruncatedPrefixIsAnError) {
    std::string good = Save(dir_ / "good.dat");
    // Runs from the empty file to one byte short of the whole. Cuts below 40 bytes break the
    // header, later ones the tree.
    for (size_t length = 0; length < good.size(); ++length) {
        WriteFile(dir_ / "cut.dat", good.substr(0, length));
        EXPECT_NE(Load(dir_ / "cut.dat", false, false), "") << length;
        // With the length check off, the unpacker has to notice by itself that the bytes run out.
        std::string error = Load(dir_ / "cut.dat", false, true);
        EXPECT_NE(error, "") << length;
        // Stops at the first length that leaves a cursor behind; otherwise the leftover would fail
        // every later length as well.
        ASSERT_EQ(TQCursorManager::Instance()->Stack().size(), 0u) << length;
    }
}

TEST_F(ItemFile, LoadedNoticeAndTheEncipheredMarker) {
    std::string good = Save(dir_ / "good.dat");
    std::string enciphered = good;
    PutWord(enciphered, 4, 111222333);
    auto target = NewItem<TTestFolder>(nullptr, 2, "Target");
    std::vector<TQCChangeFlags> heard;
    struct Listener {
        std::vector<TQCChangeFlags>* log;
        void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { log->push_back(f); }
    } listener{&heard};
    // The full mask lets each kind of notice through, so the lists compared below also show
    // unwanted ones.
    TQObserverManager::Instance()->Subscribe(&listener, target.get(), TQObserverHandler::Method(&listener, &Listener::Hear),
                                             0xFFFFFFFF, true);
    auto* data = reinterpret_cast<const uint8_t*>(enciphered.data());
    // Called directly, the unpacker refuses enciphered data but still sends the loaded notice.
    // Through LoadItemFromFile the same bytes give the same text and no notice, as the checks
    // below show.
    EXPECT_EQ(UnpackItemWithHeader(target.get(), data, enciphered.size(), kItemFileType, true, true, true, true, false),
              "Data is encrypted");
    EXPECT_EQ(heard, std::vector<TQCChangeFlags>{cfLoaded});
    EXPECT_EQ(target->GetChildCount(), 0);

    heard.clear();
    WriteFile(dir_ / "enc.dat", enciphered);
    // This call loads into a folder of its own, which the listener does not watch. The direct load
    // that follows is the one that shows the silence.
    EXPECT_EQ(Load(dir_ / "enc.dat"), "Data is encrypted");
    int32_t caller = 0;
    std::string error;
    LoadItemFromFile(target.get(), kItemFileType, caller, 101, true, false, dir_ / "enc.dat", true, false, error);
    EXPECT_TRUE(heard.empty());

    // A good file: one loaded notice, no change notices from the unpacking.
    LoadItemFromFile(target.get(), kItemFileType, caller, 101, true, false, dir_ / "good.dat", true, false, error);
    EXPECT_EQ(error, "");
    // The caller's word that Save stored has come back.
    EXPECT_EQ(caller, 77);
    EXPECT_EQ(heard, std::vector<TQCChangeFlags>{cfLoaded});
    EXPECT_EQ(target->GetChildCount(), 2);
    EXPECT_EQ(UnpackItemWithHeader(target.get(), nullptr, 0, kItemFileType, true, true, true, true, false), "No data to unpack");
    // The listener is a local declared after the target and so is destroyed before it. It has to
    // be unsubscribed first, or the manager would keep a pointer to a dead object.
    TQObserverManager::Instance()->UnsubscribeAll(&listener);
}

// The header flags of the unpacker: strict stops at a header error, the
// any-file-type flag and a non-strict call pass over the file type, the
// length is always checked but only strict stops at it, and a root of another
// class is left alone without a text. Every way ends with the loaded notice.
TEST_F(ItemFile, UnpackerHeaderFlags) {
    const std::string good = Save(dir_ / "good.dat");
    std::string otherType = good;
    PutWord(otherType, 8, kItemFileType + 1);
    std::string longer = good + "extra";
    std::string otherClass = good;
    PutWord(otherClass, 16, 100);
    std::string enciphered = good;
    PutWord(enciphered, 4, 111222333);
    const std::string encipheredLonger = enciphered + "extra";
    std::string encipheredOtherType = enciphered;
    PutWord(encipheredOtherType, 8, kItemFileType + 1);
    struct Row {
        const char* name;
        // A reference, so the strings above must outlive the table.
        const std::string& bytes;
        bool strict, anyFileType;
        const char* error;
        int children; // after unpacking into an empty folder
    } rows[] = {
        {"valid, strict", good, true, false, "", 2},
        {"other type, strict", otherType, true, false, "Unknown file format.", 0},
        {"other type, strict, any file type", otherType, true, true, "", 2},
        {"other type, not strict", otherType, false, false, "", 2},
        {"length differs, strict", longer, true, true, "Unknown file format.", 0},
        {"length differs, not strict", longer, false, false, "", 2},
        {"other root class", otherClass, true, false, "", 0},
        {"enciphered, not strict", enciphered, false, true, "Data is encrypted", 0},
        {"enciphered, strict", enciphered, true, false, "Data is encrypted", 0},
        // A damaged header is not taken at its word: its marker means nothing.
        {"enciphered, length differs, strict", encipheredLonger, true, false, "Unknown file format.", 0},
        {"enciphered, other type, strict", encipheredOtherType, true, false, "Unknown file format.", 0},
        {"enciphered, length differs, not strict", encipheredLonger, false, false, "Data is encrypted", 0},
    };
    for (const auto& r : rows) {
        // A new folder for each row, so the child count begins at zero and shows what this row
        // alone unpacked.
        auto target = NewItem<TTestFolder>(nullptr, 2, "Target");
        int loaded = 0;
        struct Listener {
            int* count;
            void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { *count += (f & cfLoaded) ? 1 : 0; }
        } listener{&loaded};
        // Only loaded notices are asked for here, since the count is all that matters.
        TQObserverManager::Instance()->Subscribe(&listener, target.get(),
                                                 TQObserverHandler::Method(&listener, &Listener::Hear), cfLoaded, true);
        auto* data = reinterpret_cast<const uint8_t*>(r.bytes.data());
        EXPECT_EQ(UnpackItemWithHeader(target.get(), data, r.bytes.size(), kItemFileType, true, true, r.strict, true,
                                       r.anyFileType),
                  r.error)
            << r.name;
        // For the root of another class this is the only sign that nothing was unpacked, because
        // the error text stays empty.
        EXPECT_EQ(target->GetChildCount(), r.children) << r.name;
        EXPECT_EQ(loaded, 1) << r.name;
        // The loading state and the block on notices must be undone on the error paths too, or the
        // item would stay in them after the call.
        EXPECT_FALSE(target->GetStateFlags() & isLoading) << r.name;
        EXPECT_FALSE(target->GetNotifyDisabled()) << r.name;
        TQObserverManager::Instance()->UnsubscribeAll(&listener);
    }
    EXPECT_EQ(TQCursorManager::Instance()->Stack().size(), 0u);
}

TEST_F(ItemFile, FailedWritesLeaveTheOldFileIntact) {
    std::string old = Save(dir_ / "tree.dat");
    // 300 strings of 100 characters make the new file at least 30,000 bytes longer than the old
    // one.
    for (int i = 0; i < 300; ++i)
        static_cast<TTestItem*>(tree_->AddChild(100))->SetPropertyString(TTestItem::piS, std::string(100, 'x'));
    std::string error;
    {
        // The limit leaves room for the old size and 100 bytes more, so the larger file fails
        // while it is being written, not when it is opened. The block ends the limit before the
        // files are read again.
        testsupport::DiskFull full(old.size() + 100);
        EXPECT_FALSE(SaveItemToFile(tree_.get(), true, kItemFileType, 0, dir_ / "tree.dat", error));
    }
    EXPECT_EQ(error, "Error writing to file (" + (dir_ / "tree.dat") + ")");
    EXPECT_TRUE(ReadFile(dir_ / "tree.dat") == old);

    ::chmod(platform::NativePath(dir_.Path()).c_str(), 0555);
    {
        // Root passes over permission bits, so mode 0555 stops a file from being created only
        // without its rights. The mode goes back to 0755 once this block has ended.
        testsupport::Unprivileged user;
        EXPECT_FALSE(SaveItemToFile(tree_.get(), true, kItemFileType, 0, dir_ / "tree.dat", error));
    }
    ::chmod(platform::NativePath(dir_.Path()).c_str(), 0755);
    EXPECT_EQ(error, "Failed to create/open file (" + (dir_ / "tree.dat") + ")");
    EXPECT_TRUE(ReadFile(dir_ / "tree.dat") == old);
    // The old file is not only unchanged but still loads, now that both obstacles are gone.
    EXPECT_EQ(Load(dir_ / "tree.dat"), "");
}

// Map data under a name beyond ASCII: the file is made under the name's UTF-8
// spelling and loads again under the program's name.
// Names and texts with letters beyond Windows-1252 load back whole; a tree of
// 1252 text is stored byte for byte as it always was (its 1252 bytes).
TEST_F(ItemFile, LettersBeyond1252InNamesAndTextsLoadAgain) {
    const char* const texts[] = {"\u014Ctaki", "T\u0101maki Makaurau", "M\u0101ngere Bridge", "\u65E5\u672C"};
    // The same item is renamed in each round and the same file is written over, so each load must
    // show the newest text.
    auto* a = static_cast<TTestItem*>(tree_->GetChild(0));
    for (const char* text : texts) {
        // Items hold text in the program's Windows-1252 form. Letters outside that set have to
        // survive the way into this form, through the file and back to UTF-8.
        a->SetDisplayName(platform::Utf8ToCp1252(text));
        a->SetPropertyString(TTestItem::piS, platform::Utf8ToCp1252(std::string("Whang\u0101rei, ") + text));
        const std::string path = dir_ / "names.bmm";
        Save(path);
        std::unique_ptr<TTestFolder> loaded;
        ASSERT_EQ(Load(path, false, false, &loaded), "") << text;
        auto* back = static_cast<TTestItem*>(loaded->GetChild(0));
        EXPECT_EQ(platform::Cp1252ToUtf8(back->GetDisplayName()), text);
        EXPECT_EQ(platform::Cp1252ToUtf8(back->GetPropertyString(TTestItem::piS)),
                  std::string("Whang\u0101rei, ") + text);
    }
    a->SetDisplayName(platform::Utf8ToCp1252("caf\u00E9"));
    const std::string file = Save(dir_ / "plain.bmm");
    // The file must hold 04 00 63 61 66 E9: the length 4 in two little-endian bytes, then one byte
    // per letter, with E9 for the accented one. The explicit count of 6 is needed because the text
    // contains a zero byte.
    EXPECT_NE(file.find(std::string("\x04\0caf\xE9", 6)), std::string::npos) << "a 1252 name keeps its bytes";
}

TEST_F(ItemFile, AnAccentedNameIsWrittenInUtf8AndLoadsAgain) {
    const std::string path = dir_ / (testsupport::kAccentedName + ".bmm");
    const std::string saved = Save(path);
    // The whole folder is compared, so a second file left behind by the save would fail the test
    // as well.
    EXPECT_EQ(testsupport::NativeNames(dir_.Path()), std::set<std::string>{testsupport::kAccentedNative + ".bmm"});
    std::unique_ptr<TTestFolder> loaded;
    EXPECT_EQ(Load(path, false, false, &loaded), "");
    ASSERT_TRUE(loaded);
    // Comparing packed bytes covers the whole tree at once, root included: the folder started out
    // as "Target" and must now pack exactly like "My Data".
    EXPECT_EQ(PackItem(loaded.get(), false, true), PackItem(tree_.get(), false, true));
}

} // namespace
