// The backup container by its bytes, the listing's checks, restores of the
// four user trees (round trips, a damaged tree, the safeguard), automatic
// backups on fake time, and the feature's menu and timer.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTreeWidget>

#include <cstring>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <stdexcept>
#include <QPushButton>
#include "platform/gui/EventErrors.h"
#include "exchange/backup/B8BackupFile.h"
#include "exchange/backup/B8ControlerUDB.h"
#include "platform/core/CodePage.h"
#include "exchange/backup/B8GuiBackupForms.h"
#include "foundation/base/QCaptions.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/files/QItemFile.h"
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/DiskFull.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8SchemeEntries.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/NativeNames.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gui/Clock.h"
#include "platform/gui/Timer.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "exchange/tests/support/BareActions.h"

using testsupport::ReadAll;

using testsupport::BareActions;

namespace {

using Bytes = std::vector<uint8_t>;
// The fixture's GetRegistryKey hook returns this key, so tests that write settings directly and
// the controller that loads them meet in the same place.
const char* const kKey = "Software\\BackupTest\\";

// The ASSERTs leave only this helper, not the calling test. An empty vector makes an empty file
// without a Write call, which the truncation loop needs for its length of 0.
void WriteAll(const std::string& path, const Bytes& b) {
    platform::File f;
    ASSERT_TRUE(f.Open(path, platform::File::ForCreate));
    if (!b.empty()) {
        ASSERT_TRUE(f.Write(b.data(), b.size()));
    }
}
// Reads a little-endian word: the bytes 23 B7 6C 01 (hex) give 23901987. The top byte is made
// unsigned before the shift so that negative values such as -1 come out right. Nothing checks the
// range, so the vector must hold at least at + 4 bytes.
int32_t Word(const Bytes& b, size_t at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
}
// Overwrites four bytes in place, lowest first: 300 becomes 2C 01 00 00 (hex). The vector is never
// extended.
void PutWord(Bytes& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// The tree as its own data file packs it (the body after the item-file head).
Bytes Packed(TQCItem* item) {
    TQByteBuffer buffer;
    PackItemWithHeader(item, true, buffer, 0, 0, 0, true);
    // Without the 40 bytes of head the result can be compared directly with the part of a
    // container that an entry points to, and with the same tree packed at another moment.
    return Bytes(buffer.begin() + 40, buffer.end());
}

// Whole days plus the fraction of a day: 10:30 is 630 minutes, and 630 / 1440 = 0.4375.
double Day(int y, int m, int d, int hh, int mm) { return EncodeDate(y, m, d) + (hh * 60 + mm) / 1440.0; }

// The four user trees, each with a few named children.
struct Trees {
    // These display names differ from the texts the restore shows ("User Icons" here, "User Icon
    // Data" there), so the expected messages below cannot come from them.
    std::unique_ptr<TB8UserQMORoot> MapData = NewItem<TB8UserQMORoot>(nullptr, -1, "User Map Data");
    std::unique_ptr<TB8UserIconRoot> Icons = NewItem<TB8UserIconRoot>(nullptr, -1, "User Icons");
    std::unique_ptr<TB8GotoFolder> Gotos = NewItem<TB8GotoFolder>(nullptr, -1, "My Saved Locations");
    std::unique_ptr<TB8SchemeEntryFolder> Schemes = NewItem<TB8SchemeEntryFolder>(nullptr, -1, "My Map Styles");
    TQC* Top(int t) const {
        // The order has to follow the bt constants, since tests index by them. The pointers are
        // borrowed; Trees keeps ownership.
        TQC* tops[btCount] = {MapData.get(), Icons.get(), Gotos.get(), Schemes.get()};
        return tops[t];
    }
    Trees() {
        for (int t = 0; t < btCount; ++t) Fill(t, "first");
    }
    // Adds children without removing those already there, so tests that want other content call
    // ClearChildren first. The child kinds alternate by index 0, 1, 0, and a kind the top does not
    // allow is skipped.
    void Fill(int t, const std::string& stem) {
        for (int k = 0; k < 3; ++k)
            if (TQCItem* child = Top(t)->AddAllowedChildByIndex(k % 2)) child->SetDisplayName(stem + " " + std::to_string(k));
    }
};

// Each test gets its own folder, trees and controller. The dialogs and message boxes are answered
// by hooks that record their texts in Boxes and Questions, so a test can check both what was shown
// and in which order.
class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock reads the member at each call, so assigning Clock in a test moves the time for
        // whatever runs next.
        platform::SetClock([this] { return Clock; });
        C = TB8ControlerUDB::Instance();
        C->GetUserDataFolder = [this] { return Dir.Path(); };
        C->GetRegistryKey = [] { return std::string(kKey); };
        C->GetTreesHook = [this](TQCItem* trees[btCount]) {
            for (int t = 0; t < btCount; ++t) trees[t] = Present[t] ? T.Top(t) : nullptr;
        };
        C->ShowInfo = [this](const std::string& s) { Boxes.push_back("info: " + s); };
        C->ShowError = [this](const std::string& s) { Boxes.push_back("error: " + s); };
        C->ShowWarning = [this](const std::string& s) { Boxes.push_back("warning: " + s); };
        // The comma expression records the question first and then yields Answer as the user's
        // reply.
        C->AskYesNo = [this](const std::string& s) { return Questions.push_back(s), Answer; };
        // Comes after the hooks, because the settings must be read from the test's key and not
        // from the application's own.
        C->LoadSettings();
    }
    void TearDown() override {
        // The hooks capture this fixture, so the controller that holds them goes while the fixture
        // still exists. The clock is reset for the same reason.
        TB8ControlerUDB::ReleaseInstance();
        platform::SetClock(nullptr);
        SetBackupFolderSelection(nullptr);
    }
    // Creates folders and overwrites, so a test can write the same name repeatedly. The result
    // code is checked with EXPECT, so the path is returned even after a failed write.
    std::string Write(const std::string& name, std::initializer_list<int> trees, const std::string& comment = "") {
        TB8BackupOptions o;
        o.Comment = comment;
        for (int t : trees) o.Include[t] = true;
        o.CreateFolder = o.Overwrite = true;
        EXPECT_EQ(C->WriteBackup(Dir / name, o), bwOk);
        return Dir / name;
    }
    // Runs the restore command on the listed row with the boxes ticked.
    void RunRestore(int row, std::initializer_list<int> ticks) {
        C->LastFolder = Dir.Path();
        // Stands in for the modal dialog and is called once the list is filled. Returning true is
        // the answer of the restore button.
        C->ExecuteRestoreForm = [row, ticks](TB8GuiBackupRestoreForm& form) {
            // The form's constructor ticks map data and icons, so the boxes are cleared before the
            // wanted ones are set.
            for (int t = 0; t < btCount; ++t) form.Restore[t]->setChecked(false);
            for (int t : ticks) form.Restore[t]->setChecked(true);
            // A row outside the list selects nothing, which is how a test plays a user who chose
            // no backup.
            if (row >= 0 && row < form.List->topLevelItemCount()) form.List->topLevelItem(row)->setSelected(true);
            return true;
        };
        C->RestoreFromBackup();
    }

    testsupport::ScratchRegistry Registry;
    testsupport::TempDir Dir;
    Trees T;
    bool Present[btCount] = {true, true, true, true};
    // 4 March 2026, 10:30. This value reappears in the expected file names, questions and
    // automatic comments below.
    double Clock = Day(2026, 3, 4, 10, 30);
    TB8ControlerUDB* C = nullptr;
    std::vector<std::string> Boxes, Questions;
    bool Answer = true;
};

} // namespace

TEST_F(Backup, IconsOnlyContainerByItsBytes) {
    TQUniqueIDManager::Instance()->SetPersistentCounter(4711);
    // The 300 characters exceed what the head can hold; the checks below expect 255 of them.
    const std::string file = Write("icons.bmbf", {btIcons}, std::string(300, 'c'));
    const Bytes b = ReadAll(file);
    const Bytes icons = Packed(T.Icons.get());
    // 288 bytes of head plus one table entry of 12 bytes make 300, where the tree begins.
    ASSERT_EQ(b.size(), 300 + icons.size());
    EXPECT_EQ(Word(b, 0), 23901987);
    EXPECT_EQ(Word(b, 4), 0);
    EXPECT_EQ(Word(b, 8), static_cast<int32_t>(300 + icons.size()));
    double created = 0;
    // Copied instead of read through a pointer, since offset 12 is not aligned for a double. The
    // comparison can be exact because the value is stored bit for bit.
    std::memcpy(&created, b.data() + 12, 8);
    EXPECT_EQ(created, Clock);
    EXPECT_EQ(Word(b, 20), 4711);
    EXPECT_EQ(Word(b, 24), 1);
    // The comment is a length byte and 255 bytes of text: 28 + 1 + 255 = 284, where the next word
    // starts.
    EXPECT_EQ(b[28], 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 29), 255), std::string(255, 'c'));
    EXPECT_EQ(Word(b, 284), -1);
    // An entry is three words: the code of the tree's class, the size of its packed bytes and
    // their offset from the start of the file.
    EXPECT_EQ(Word(b, 288), 22001);
    EXPECT_EQ(Word(b, 292), static_cast<int32_t>(icons.size()));
    EXPECT_EQ(Word(b, 296), 300);
    EXPECT_EQ(Bytes(b.begin() + 300, b.end()), icons);
    // No work file of this name may remain once the container is in place.
    EXPECT_FALSE(platform::FileExists(file + ".$$$"));
    // All four: the entries in the written order, each tree right after the last.
    const Bytes all = ReadAll(Write("all.bmbf", {btMapData, btIcons, btGotos, btSchemes}));
    // Four entries take 48 bytes, so the first tree is expected at 336.
    int32_t at = 288 + 48;
    const int32_t codes[] = {9060, 22001, 21201, 21221};
    for (int t = 0; t < btCount; ++t) {
        EXPECT_EQ(Word(all, 288 + 12 * t), codes[t]);
        EXPECT_EQ(Word(all, 296 + 12 * t), at);
        // Adding each entry's size to the running offset gives the place where the next tree must
        // begin, so a gap or an overlap shows up in the following pass.
        at += Word(all, 292 + 12 * t);
    }
    // The last tree ends exactly at the end of the file, so nothing trails it.
    EXPECT_EQ(at, static_cast<int32_t>(all.size()));
}

TEST_F(Backup, WriteResultCodesAndTexts) {
    // Needed by two rows below: one that may not overwrite it and one that may.
    Write("taken.bmbf", {btIcons});
    // A folder no file can be made in (as an ordinary user).
    platform::ForceDirectories(Dir / "locked/");
    // Written while the folder still accepts files; the later check needs an older container
    // inside it.
    Write("locked/taken.bmbf", {btIcons});
    ::chmod(platform::NativePath(Dir / "locked").c_str(), 0555);
    struct Row {
        std::string name;
        bool create, overwrite;
        int code;
    } rows[] = {
        {"  ", true, true, bwNoName},
        {"taken.bmbf", true, false, bwExists},
        {"missing/x.bmbf", false, true, bwNoFolder},
        {"made/deeper/x.bmbf", true, true, bwOk},
        {"locked/x.bmbf", true, true, bwCannotCreate},
        {"taken.bmbf", false, true, bwOk},
    };
    for (const Row& r : rows) {
        TB8BackupOptions o;
        o.Include[btIcons] = true;
        o.CreateFolder = r.create;
        o.Overwrite = r.overwrite;
        // Root ignores permission bits, so the locked rows have to run as an ordinary user. The
        // optional keeps that state until the end of the loop pass, past the write itself.
        std::optional<testsupport::Unprivileged> user;
        if (r.name.rfind("locked/", 0) == 0) user.emplace();
        // The blank name is passed bare, because a folder in front would turn it into a name that
        // is not blank.
        EXPECT_EQ(C->WriteBackup(r.name.find_first_not_of(' ') == std::string::npos ? r.name : Dir / r.name, o), r.code)
            << r.name;
    }
    // A write that cannot finish leaves the older container as it was.
    const Bytes taken = ReadAll(Dir / "locked/taken.bmbf");
    TB8BackupOptions all;
    for (bool& b : all.Include) b = true;
    // Overwriting is allowed here, so the refusal comes from the folder that accepts no new file
    // and not from the existing container.
    all.Overwrite = true;
    {
        testsupport::Unprivileged user;
        EXPECT_EQ(C->WriteBackup(Dir / "locked/taken.bmbf", all), bwCannotCreate);
    }
    ::chmod(platform::NativePath(Dir / "locked").c_str(), 0755);
    // Comparing the whole folder shows two things at once: the old container has its old bytes,
    // and no work file was left beside it.
    EXPECT_EQ(testsupport::FolderFiles(Dir / "locked/"),
              (std::map<std::string, std::string>{{"taken.bmbf", std::string(taken.begin(), taken.end())}}));
    // A backup asked for while one is written; an error inside the write.
    int nested = -1;
    // The controller asks for the trees in the middle of a write, so a WriteBackup called from
    // this hook always meets the outer one still running.
    C->GetTreesHook = [&](TQCItem* trees[btCount]) {
        nested = C->WriteBackup(Dir / "inner.bmbf", TB8BackupOptions{});
        for (int t = 0; t < btCount; ++t) trees[t] = T.Top(t);
    };
    Write("outer.bmbf", {btIcons});
    EXPECT_EQ(nested, bwBusy);
    // An exception from inside the write must come back as a result code and not reach the caller.
    C->GetTreesHook = [](TQCItem*[btCount]) { throw std::runtime_error("broken"); };
    TB8BackupOptions o;
    EXPECT_EQ(C->WriteBackup(Dir / "broken.bmbf", o), bwUnexpected);
    // Code 6 has no sentence of its own and falls back to the text that shows the number.
    const std::pair<int, const char*> texts[] = {
        {1, "Failed to backup data (Unknown error occurred.)"},
        {2, "Failed to backup data (Directory does not exist.)"},
        {3, "Failed to backup data (File already exists.)"},
        {4, "Failed to backup data (Unable to create file.)"},
        {6, "Failed to backup data (Unknown error condition [6])"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(TB8ControlerUDB::BackupErrorText(code), text);
}

// The user names the backup file: a file of the user's own beside it, under
// any name (such as the one the writer once used for its work file), is
// never truncated or deleted by a backup over it, made or failed.
TEST_F(Backup, TheUsersOwnFilesBesideTheBackupAreLeftAlone) {
    const std::string file = Write("mine.bmbf", {btIcons});
    testsupport::PlaceUsersOwnFilesBeside(file);
    auto expected = testsupport::FolderFiles(Dir.Path());
    // The backup itself is taken out of the comparison, since its content is meant to change; what
    // remains is the user's own files.
    expected.erase("mine.bmbf");
    Write("mine.bmbf", {btIcons, btGotos});
    TB8BackupOptions o;
    for (bool& b : o.Include) b = true;
    o.Overwrite = true;
    {
        testsupport::DiskFull full(200);
        // The disk fills up during this write, which is reported as bwUnexpected.
        EXPECT_EQ(C->WriteBackup(file, o), bwUnexpected);
    }
    auto after = testsupport::FolderFiles(Dir.Path());
    // The count of 1 proves that the backup is still there after the failed write over it.
    EXPECT_EQ(after.erase("mine.bmbf"), 1u);
    EXPECT_EQ(after, expected);
}

TEST_F(Backup, ListingRefusesBrokenContainersAndSortsNewestFirst) {
    // The three containers are written in the order old, new, mid, so neither the order of writing
    // nor its reverse could pass for sorting by date.
    Clock = Day(2026, 1, 2, 3, 4);
    Write("old.bmbf", {btIcons}, "old");
    Clock = Day(2026, 5, 6, 7, 8);
    const Bytes good = ReadAll(Write("new.bmbf", {btMapData, btGotos}, "new"));
    Clock = Day(2026, 3, 1, 0, 0);
    Write("mid.bmbf", {btSchemes});
    // A sound container under another extension; the list of three below proves that it is left
    // out.
    Write("other.txt", {btSchemes});
    const std::vector<TB8BackupFile> list = TB8ControlerUDB::ListBackups(Dir.Path());
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(DescribeBackup(list[0]), "2026/05/06 07:08 \"new\"");
    // This container has no comment, so the description ends after the time, without empty quotes.
    EXPECT_EQ(DescribeBackup(list[1]), "2026/03/01 00:00");
    EXPECT_EQ(DescribeBackup(list[2]), "2026/01/02 03:04 \"old\"");
    const bool has[btCount] = {true, false, true, false};
    for (int t = 0; t < btCount; ++t) EXPECT_EQ(list[0].Has[t], has[t]);

    // Each row spoils one word of an otherwise sound container, so each check has to refuse the
    // file on its own. A count of 1000000 entries would need 12000000 bytes of table, far more
    // than the file has.
    struct Damage {
        const char* what;
        size_t at;
        int32_t value;
    } damages[] = {{"magic", 0, 23901986}, {"word 4", 4, 1}, {"size word", 8, 0}, {"entry count", 24, 1000000}};
    for (const Damage& d : damages) {
        Bytes b = good;
        PutWord(b, d.at, d.value);
        WriteAll(Dir / "bad.bmbf", b);
        EXPECT_FALSE(TB8BackupFile(Dir / "bad.bmbf").Valid) << d.what;
    }
    // Tries every shorter length, from an empty file to one byte missing. The size word in the
    // head still names the full length, so even the last case must be refused.
    for (size_t n = 0; n < good.size(); ++n) {
        WriteAll(Dir / "bad.bmbf", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
        ASSERT_FALSE(TB8BackupFile(Dir / "bad.bmbf").Valid) << n;
    }
    EXPECT_EQ(DescribeBackup(TB8BackupFile(Dir / "bad.bmbf")), "Invalid backup");
    // The damaged file carries the right extension and is still in the folder, yet the count stays
    // at three.
    EXPECT_EQ(TB8ControlerUDB::ListBackups(Dir.Path()).size(), 3u);
}

// A large file that only carries the extension is judged by its head: its
// "entry table" is never read. A container's table is read behind its head.
TEST_F(Backup, ListingReadsOnlyTheHeadOfForeignFiles) {
    const Bytes good = ReadAll(Write("real.bmbf", {btMapData, btIcons}, "real"));
    const TB8BackupFile real(Dir / "real.bmbf");
    ASSERT_TRUE(real.Valid);
    // The head and two entries of 12 bytes: 312 bytes read, and none of the trees.
    EXPECT_EQ(real.BytesRead, 288 + 2 * 12);
    // 64 MiB, or 67108864 bytes. The largest table that fits behind the head then has 67108576 /
    // 12 = 5592381 entries, which is the count written below.
    const int64_t big = int64_t{64} << 20; // sparse: no disk used
    struct Row {
        const char* what;
        size_t at;
        int32_t value;
    } rows[] = {{"magic", 0, 0x7F454C46}, {"word 4", 4, 7}, {"size word", 8, 1234}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Bytes head(good.begin(), good.begin() + 288);
        // First the size and count are made to agree with the large file, then the row's own word
        // is spoilt. In this order the size row is not overwritten again, and each file has just
        // one fault.
        PutWord(head, 8, static_cast<int32_t>(big));
        PutWord(head, 24, static_cast<int32_t>((big - 288) / 12)); // a table as large as the file
        PutWord(head, row.at, row.value);
        WriteAll(Dir / "large.bmbf", head);
        std::filesystem::resize_file(Dir / "large.bmbf", static_cast<uintmax_t>(big));
        const TB8BackupFile file(Dir / "large.bmbf");
        EXPECT_FALSE(file.Valid);
        // Exactly the head was read, so the entry count was not acted on before the other words
        // had been checked.
        EXPECT_EQ(file.BytesRead, 288);
        int32_t counter = 0;
        EXPECT_EQ(RestoreBackupTree(Dir / "large.bmbf", T.MapData.get(), counter), brBadHead);
    }
    EXPECT_EQ(TB8ControlerUDB::ListBackups(Dir.Path()).size(), 1u);
}

TEST_F(Backup, RestoresTheFourTreesToTheirBytes) {
    // Set before the container is written, so that the counter stored in it differs clearly from
    // the 50 set later.
    TQUniqueIDManager::Instance()->SetPersistentCounter(1000000);
    Bytes before[btCount];
    for (int t = 0; t < btCount; ++t) before[t] = Packed(T.Top(t));
    Write("all.bmbf", {btMapData, btIcons, btGotos, btSchemes});
    // Filling the trees again below issues further IDs, so the value to compare with is taken
    // here.
    const int32_t counter = static_cast<int32_t>(TQUniqueIDManager::Instance()->GetPersistentCounter());
    for (int t = 0; t < btCount; ++t) {
        T.Top(t)->ClearChildren();
        T.Fill(t, "later");
        // Makes sure the trees really differ before the restore; otherwise the comparison at the
        // end would prove nothing.
        ASSERT_NE(Packed(T.Top(t)), before[t]);
    }
    TQUniqueIDManager::Instance()->SetPersistentCounter(50);
    RunRestore(0, {btMapData, btIcons, btGotos, btSchemes});
    ASSERT_EQ(Questions.size(), 1u);
    // The texts list schemes before gotos, unlike the order of the bt constants.
    EXPECT_EQ(Questions[0], "The following data will be restored from the backup (2026/03/04 10:30):\nUser Map Data\n"
                            "User Icon Data\nUser Map Schemes\nUser Gotos\n\nProceed?");
    EXPECT_EQ(Boxes, std::vector<std::string>{"info: The selected data was successfully restored from the backup file."});
    for (int t = 0; t < btCount; ++t) EXPECT_EQ(Packed(T.Top(t)), before[t]) << t;
    // The counter rises from 50 to the value in the container, so new items cannot receive an ID
    // that a restored item already has.
    EXPECT_EQ(TQUniqueIDManager::Instance()->GetPersistentCounter(), counter);
    EXPECT_TRUE(platform::FileExists(C->DefaultFolder + "B8RestoreSafeguard.bmbf"));
}

// A restore is written to the trees' own data files at once, so a crash
// right after it keeps it; a file that cannot be written is reported.
TEST_F(Backup, RestoredTreesAreSavedToTheirFilesAtOnce) {
    Bytes before[btCount];
    for (int t = 0; t < btCount; ++t) before[t] = Packed(T.Top(t));
    Write("all.bmbf", {btMapData, btIcons, btGotos, btSchemes});
    // The icons' folder is a plain file: their file cannot be written.
    WriteAll(Dir / "plain", Bytes{1});
    // Listed in the order of the bt constants. The icons' path leads through a plain file, so no
    // folder can be made for it.
    const std::string names[btCount] = {Dir / "TMBrakon.ume", Dir / "plain/Icons.uic", Dir / "Gotos.ugt",
                                        Dir / "Schemes.usc"};
    TQCFileIOManager io;
    for (int t = 0; t < btCount; ++t) {
        const std::string name = names[t];
        // Each tree is registered with a callback that supplies its file name; through this
        // registration a restore finds the file to save.
        io.Register(T.Top(t), false,
                    [name](TQCItem*, const TQFileNameOptions&, std::string& n, bool, bool&) { n = name; }, nullptr,
                    false);
    }
    // Request 0 fetches the present manager, if there is one, and 2 makes the program forget it,
    // so that 1 can put the test's own in its place. The old one is put back at the end.
    TQCFileIOManager* saved = TQCFileIOManager::AccessInstance(0);
    TQCFileIOManager::AccessInstance(2);
    // A static can be named inside the lambda without a capture.
    static TQCFileIOManager* restoreIO;
    restoreIO = &io;
    TQCFileIOManager::AccessInstance(1, [] { return restoreIO; });
    for (int t = 0; t < btCount; ++t) {
        T.Top(t)->ClearChildren();
        T.Fill(t, "later");
    }
    // Schemes stay unticked, so their file must not appear.
    RunRestore(0, {btMapData, btIcons, btGotos});
    ASSERT_EQ(Boxes.size(), 2u) << ::testing::PrintToString(Boxes);
    // Only the beginning is compared, because the reason in the brackets depends on the system.
    EXPECT_EQ(Boxes[0].rfind("warning: The following restored data could not be saved to its file:\nUser Icon Data (", 0),
              0u)
        << Boxes[0];
    // The success message still follows the warning: the trees were restored in memory, only one
    // file could not be written.
    EXPECT_EQ(Boxes[1], "info: The selected data was successfully restored from the backup file.");
    for (int t : {btMapData, btGotos}) {
        SCOPED_TRACE(t);
        ASSERT_TRUE(platform::FileExists(names[t]));
        // The file is read into a fresh item of the same class and name, so the comparison covers
        // what is on disk and not the tree in memory.
        std::unique_ptr<TQCItem> read(T.Top(t)->ClassType().CreateInstance(nullptr, -1, T.Top(t)->GetDisplayName()));
        int32_t caller = 0;
        std::string error;
        ASSERT_TRUE(LoadItemFromFile(read.get(), 0, caller, T.Top(t)->ClassType().GetClassCode(), true, true, names[t],
                                     true, false, error))
            << error;
        EXPECT_EQ(Packed(read.get()), before[t]);
    }
    EXPECT_FALSE(platform::FileExists(names[btSchemes])); // not restored: not written
    TQCFileIOManager::AccessInstance(2);
    if (saved) {
        restoreIO = saved;
        TQCFileIOManager::AccessInstance(1, [] { return restoreIO; });
    }
}

// A button of the restore dialog whose handler raises reports it through
// the program's error path; the dialog stays usable.
TEST_F(Backup, ADialogButtonThatRaisesReportsIt) {
    std::vector<std::string> reported;
    // The handler refers to a local vector and is therefore taken away again before the test ends.
    platform::SetEventErrorHandler([&reported](const std::string& m) { reported.push_back(m); });
    SetBackupFolderSelection([](std::string&) -> bool { throw std::runtime_error("no folder dialog"); });
    TB8GuiBackupRestoreForm form(nullptr);
    // click() runs the connected slot before it returns, without the dialog being shown, so the
    // report is already there at the check.
    form.Browse->click();
    platform::SetEventErrorHandler(nullptr);
    EXPECT_EQ(reported, std::vector<std::string>{"no folder dialog"});
}

TEST_F(Backup, UnavailableTreesAreListedAndLeftAlone) {
    const Bytes mapData = Packed(T.MapData.get());
    Write("mapdata.bmbf", {btMapData}, "only map data");
    T.MapData->ClearChildren();
    T.Gotos->ClearChildren();
    // Taken after the clearing: gotos are ticked but not in the container, so the empty tree must
    // stay empty and not be filled or replaced.
    const Bytes gotos = Packed(T.Gotos.get());
    RunRestore(0, {btMapData, btGotos});
    ASSERT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Questions[0], "The following data will be restored from the backup (2026/03/04 10:30 \"only map data\"):\n"
                            "User Map Data\n\nThe following data will not be restored (not available):\nUser Gotos\n\n"
                            "Proceed?");
    EXPECT_EQ(Packed(T.MapData.get()), mapData);
    EXPECT_EQ(Packed(T.Gotos.get()), gotos);
    // The refusals before the question.
    struct Row {
        int row;
        std::vector<int> ticks;
        std::string box;
    } rows[] = {
        {5, {btMapData}, "error: Please select a valid backup file from the list."},
        {0, {}, "error: Please select some data to restore."},
        {0, {btIcons, btSchemes}, "error: The selected backup file does not contain any selected data to restore."},
    };
    for (const Row& r : rows) {
        Boxes.clear();
        C->LastFolder = Dir.Path();
        C->ExecuteRestoreForm = [&r](TB8GuiBackupRestoreForm& form) {
            for (int t = 0; t < btCount; ++t) form.Restore[t]->setChecked(false);
            for (int t : r.ticks) form.Restore[t]->setChecked(true);
            if (r.row < form.List->topLevelItemCount()) form.List->topLevelItem(r.row)->setSelected(true);
            return true;
        };
        C->RestoreFromBackup();
        EXPECT_EQ(Boxes, std::vector<std::string>{r.box});
    }
    // Still the one question from the first restore: each refusal comes before the user is asked.
    EXPECT_EQ(Questions.size(), 1u);
}

TEST_F(Backup, DamagedTreeStaysAsItWasAndIsReported) {
    Bytes b = ReadAll(Write("all.bmbf", {btMapData, btIcons}));
    // The icon tree's first record announces more bytes than its entry holds.
    const int32_t offset = Word(b, 288 + 12 + 8);
    // The value is within 255 of the largest 32-bit number. Adding the tree's offset, which is at
    // least 312, would overflow a signed word.
    PutWord(b, static_cast<size_t>(offset) + kRecordSize, 0x7FFFFF00);
    WriteAll(Dir / "all.bmbf", b);
    T.MapData->ClearChildren();
    T.Icons->ClearChildren();
    T.Fill(btIcons, "kept");
    const Bytes icons = Packed(T.Icons.get());
    // Kept as a pointer, so the later check shows that the very same object survived and not an
    // equal copy.
    TQCItem* kept = T.Icons->GetChild(0);
    RunRestore(0, {btMapData, btIcons});
    EXPECT_EQ(Boxes, std::vector<std::string>{"warning: The following data was not successfully restored from the "
                                              "backup:\nUser Icon Data\nPlease try restoring from a different backup "
                                              "file."});
    EXPECT_EQ(Packed(T.Icons.get()), icons);
    EXPECT_EQ(T.Icons->GetChild(0), kept);
    // One tree that fails does not hold back the others: map data came back with its three
    // children.
    EXPECT_EQ(T.MapData->GetChildCount(), 3);
    // An entry that reaches past the end of the file is never read.
    Bytes outside = ReadAll(Dir / "all.bmbf");
    // Moves the map data entry to four bytes before the end of the file, so its unchanged size
    // reaches beyond it.
    PutWord(outside, 288 + 8, static_cast<int32_t>(outside.size()) - 4);
    WriteAll(Dir / "outside.bmbf", outside);
    const Bytes mapData = Packed(T.MapData.get());
    int32_t counter = 0;
    // The listing already shows such an entry as not available, and a direct restore refuses it as
    // well.
    EXPECT_FALSE(TB8BackupFile(Dir / "outside.bmbf").Has[btMapData]);
    EXPECT_EQ(RestoreBackupTree(Dir / "outside.bmbf", T.MapData.get(), counter), brUnpackFailed);
    EXPECT_EQ(Packed(T.MapData.get()), mapData);
    platform::DeleteFile(Dir / "outside.bmbf");
    // Codes of the tree reader.
    int32_t stored = 0;
    // 100 bytes cannot hold the head of 288, so this file fails before there is a table to look
    // at.
    WriteAll(Dir / "short.bmbf", Bytes(100, 0));
    const std::pair<std::string, int> codes[] = {{"gone.bmbf", brMissing}, {"short.bmbf", brBadHead},
                                                 {"all.bmbf", brUnpackFailed}};
    for (const auto& [name, code] : codes) EXPECT_EQ(RestoreBackupTree(Dir / name, T.Icons.get(), stored), code) << name;
    // Gotos have no entry in this container, which gives a code of its own, apart from that of a
    // damaged entry.
    EXPECT_EQ(RestoreBackupTree(Dir / "all.bmbf", T.Gotos.get(), stored), brNoEntry);
    EXPECT_EQ(RestoreBackupTree(Dir / "all.bmbf", T.MapData.get(), stored), brOk);
}

TEST_F(Backup, SafeguardOnceAndNoRestoreWithoutIt) {
    Write("all.bmbf", {btMapData, btIcons});
    // The default folder cannot be made (a file stands in the way).
    WriteAll(Dir / "blocker", Bytes{1});
    // The path leads through a plain file, so the folder cannot be created.
    C->DefaultFolder = Dir / "blocker/Backup/";
    T.MapData->ClearChildren();
    RunRestore(0, {btMapData});
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0], "error: Nothing was restored: the safety backup of the current data could not be written "
                        "(Directory does not exist.)");
    // The tree was emptied before the attempt and is still empty, although the container to
    // restore from was good.
    EXPECT_EQ(T.MapData->GetChildCount(), 0);
    C->DefaultFolder = Dir / "Backup/";
    // The failed attempt did not count as made, so the safeguard is tried again and written this
    // time.
    RunRestore(0, {btMapData});
    EXPECT_EQ(T.MapData->GetChildCount(), 3);
    const std::string safeguard = C->DefaultFolder + "B8RestoreSafeguard.bmbf";
    TB8BackupFile made(safeguard);
    EXPECT_EQ(made.Comment, "Automatic Backup before User Backup Restore");
    // All four trees are in the safeguard although only map data was chosen for the restore.
    for (bool has : made.Has) EXPECT_TRUE(has);
    // With the file deleted, a second safeguard would be noticed; the next restore must go ahead
    // without making one.
    platform::DeleteFile(safeguard);
    RunRestore(0, {btMapData});
    EXPECT_FALSE(platform::FileExists(safeguard));
    // Three runs, three questions: the first was asked too, before its safeguard failed.
    EXPECT_EQ(Questions.size(), 3u);
}

TEST_F(Backup, AutomaticBackupsInARingOfFive) {
    TQCFileIOManager io;
    // An automatic backup looks at the modified flag of this registration, so the test drives it
    // through SetModified.
    TQCFileIOManItem* file = io.Register(T.MapData.get(), false,
        [this](TQCItem*, const TQFileNameOptions&, std::string& name, bool, bool&) { name = Dir / "TMBrakon.ume"; },
        nullptr, false);
    TQCFileIOManager* saved = TQCFileIOManager::AccessInstance(0);
    TQCFileIOManager::AccessInstance(2);
    static TQCFileIOManager* use;
    use = &io;
    TQCFileIOManager::AccessInstance(1, [] { return use; });
    C->DefaultFolder = Dir / "Auto/";
    auto ring = [this](int n) { return C->DefaultFolder + "B8AutoBackup" + std::to_string(n) + ".bmbf"; };
    // Nothing modified: nothing written.
    EXPECT_EQ(C->DoAutomaticBackup(), 7);
    EXPECT_FALSE(platform::FileExists(ring(1)));
    // Only a tree the settings leave out changed: nothing either.
    file->SetModified(true);
    // Map data is the only registered and modified tree; leaving it out means no included tree has
    // changed.
    C->Include[btMapData] = false;
    EXPECT_EQ(C->DoAutomaticBackup(), 7);
    C->Include[btMapData] = true;
    const auto base = std::filesystem::file_time_type::clock::now();
    // Slots 1 to 5 fill up first. On the sixth pass slot 1 has the oldest time (base), on the
    // seventh slot 2 (base plus one minute), and these are the ones replaced.
    const int expected[] = {1, 2, 3, 4, 5, 1, 2};
    for (int i = 0; i < 7; ++i) {
        // Needed in each pass, because the tick saves the data file after the backup and so clears
        // the flag.
        file->SetModified(true);
        C->AutomaticBackupTick();
        ASSERT_TRUE(platform::FileExists(ring(expected[i]))) << i;
        EXPECT_FALSE(file->GetModified());
        EXPECT_TRUE(platform::FileExists(Dir / "TMBrakon.ume"));
        // The one just written is the newest.
        std::filesystem::last_write_time(platform::NativePath(ring(expected[i])), base + std::chrono::minutes(i));
    }
    // Slot 1 was written twice under the same clock, so the comment names 10:30 in both cases.
    EXPECT_EQ(TB8BackupFile(ring(1)).Comment, "Automatic Backup: 4 Mar 2026, 10:30");
    // A nested automatic backup is refused.
    int nested = -1;
    C->GetTreesHook = [&](TQCItem* trees[btCount]) {
        // The condition lets only the first call start a nested backup; without it a later call of
        // the hook would start another.
        if (nested < 0) nested = C->DoAutomaticBackup();
        for (int t = 0; t < btCount; ++t) trees[t] = T.Top(t);
    };
    file->SetModified(true);
    // The outer backup still succeeds; only the nested one gets 7.
    EXPECT_EQ(C->DoAutomaticBackup(), bwOk);
    EXPECT_EQ(nested, 7);
    TQCFileIOManager::AccessInstance(2);
    if (saved) {
        use = saved;
        TQCFileIOManager::AccessInstance(1, [] { return use; });
    }
}

TEST_F(Backup, IntervalLimitsAndTheTimerFollowsInstallAndRemove) {
    // Minutes are limited to 10 to 120 and then turned into milliseconds: 5 becomes 10 * 60000 =
    // 600000, and 500 becomes 120 * 60000 = 7200000.
    const std::pair<int, uint32_t> rows[] = {{5, 600000}, {10, 600000}, {20, 1200000}, {120, 7200000}, {500, 7200000}};
    for (const auto& [minutes, ms] : rows) {
        WriteRegInteger(HKEY_CURRENT_USER, kKey, "Automatic Backup Interval", minutes);
        C->LoadSettings();
        EXPECT_EQ(C->Timer().Interval(), ms) << minutes;
    }
    platform::TFakeTimers fake;
    TQActionControler controler;
    TB8ControlerActionBase* actions =
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<BareActions>(); });
    // The program's actions have to be in place before the feature is installed, since its
    // commands are looked up among them below.
    actions->Install(controler, controler.Actions());
    C->Install();
    EXPECT_TRUE(C->Timer().Enabled());
    EXPECT_EQ(C->Submenu()->title(), "Backups");
    std::vector<std::string> items;
    for (QAction* a : C->Submenu()->actions()) items.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    EXPECT_EQ(items, (std::vector<std::string>{"Create Backup...", "Restore From Backup...", "-", "Backup Options..."}));
    // The last value in the registry is 500, but the controller holds the limited 120. Removing
    // with saving writes the 120 over it.
    C->Remove();
    EXPECT_EQ(actions->FindByCaption("Create Backup..."), nullptr);
    EXPECT_FALSE(C->Timer().Enabled());
    EXPECT_EQ(C->Submenu(), nullptr);
    // Removing saved the settings: the interval of 120 minutes stays.
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, kKey, "Automatic Backup Interval", 0), 120);
    // Switched off, the install leaves the timer stopped.
    WriteRegBool(HKEY_CURRENT_USER, kKey, "Do Automatic Backup", false);
    C->Install();
    EXPECT_FALSE(C->Timer().Enabled());
    // Removes without saving, so the settings in the registry stay as the test wrote them.
    C->Remove(false);
    TB8ControlerActionBase::ReleaseInstance();
}

TEST_F(Backup, CommandsNameTheirFilesAndKeepTheirSettings) {
    C->LastFolder = Dir / "Manual/";
    C->ExecuteBackupForm = [](TB8GuiBackupForm& form) {
        form.Comment->setText("before the trip");
        for (int t = 0; t < btCount; ++t) form.Include[t]->setChecked(t == btGotos);
        return true;
    };
    C->CreateBackup();
    // The clock has not moved, so both backups would get the same name. The second gets a 0
    // appended, 103000 becoming 1030000, and the first stays untouched.
    C->CreateBackup();
    EXPECT_EQ(Boxes, (std::vector<std::string>{"info: Data backup successfully created.",
                                               "info: Data backup successfully created."}));
    const TB8BackupFile first(Dir / "Manual/BBF_20260304_103000.bmbf");
    EXPECT_TRUE(first.Valid);
    EXPECT_EQ(first.Comment, "before the trip");
    EXPECT_TRUE(first.Has[btGotos]);
    EXPECT_FALSE(first.Has[btMapData]);
    EXPECT_TRUE(TB8BackupFile(Dir / "Manual/BBF_20260304_1030000.bmbf").Valid);
    // A folder that cannot be made.
    Boxes.clear();
    WriteAll(Dir / "file", Bytes{1});
    C->ExecuteBackupForm = [this](TB8GuiBackupForm& form) {
        // The folder would have to lie inside a plain file, so it cannot be made.
        form.Path->setText(QString::fromStdString(Dir / "file/sub"));
        return true;
    };
    C->CreateBackup();
    EXPECT_EQ(Boxes, std::vector<std::string>{"error: Failed to backup data (Directory does not exist.)"});
    // A failed backup does not change the remembered folder; the next dialog would start from the
    // last one that worked.
    EXPECT_EQ(C->LastFolder, Dir / "Manual/");
    // Options: taken over and written at once.
    C->ExecuteOptionsForm = [this](TB8GuiBackupOptionsForm& form) {
        // Nothing in this test has set an interval, so 20 is the starting value.
        EXPECT_EQ(form.Minutes->value(), 20);
        form.Minutes->setValue(45);
        form.Automatic->setChecked(false);
        form.Include[btIcons]->setChecked(false);
        form.Path->setText(QString::fromStdString(Dir / "Other"));
        return true;
    };
    C->EditBackupOptions();
    EXPECT_EQ(C->Timer().Interval(), 45u * 60000u);
    EXPECT_FALSE(C->AutoBackup);
    // The dialog gave "Other" without a delimiter; the controller adds it before keeping and
    // storing the folder.
    EXPECT_EQ(C->DefaultFolder, Dir / "Other/");
    // The registry is checked while the feature is still there, so the options are stored by the
    // command itself and not only on removal.
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, kKey, "Automatic Backup Interval", 0), 45);
    EXPECT_FALSE(RegGetBool(HKEY_CURRENT_USER, kKey, "Automatic Backup Include Icons", true));
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, kKey, "Default backup Directory", ""), Dir / "Other/");
}

// The IDs a backup holds count once its tree is restored; a tree that fails
// to restore leaves the counters as they were, even when it held the last ID.
TEST_F(Backup, AFailedRestoreLeavesTheIDCountersAsTheyWere) {
    TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
    // Both counters are shared by the whole program and are put back at the end.
    const int64_t persistentBefore = ids->GetPersistentCounter(), sessionBefore = ids->GetSessionCounter();
    // The next item created takes the highest ID that 32 bits can hold, which is the largest jump
    // a restore could cause in the counter.
    ids->SetPersistentCounter(INT32_MAX);
    TQCItem* last = T.MapData->AddAllowedChildByIndex(0);
    ASSERT_TRUE(last);
    ASSERT_EQ(last->GetUniqueID(), INT32_MAX);
    const int lastIndex = T.MapData->GetChildCount() - 1;
    // Set low again before the backup, so that a counter raised by reading the last ID stands out
    // against 5000 and 7000.
    ids->SetPersistentCounter(5000);
    ids->SetSessionCounter(7000);
    const std::string good = Write("last-id.bmbf", {btMapData});
    // The same tree with a byte more in its entry than its records fill:
    // every record is read (the last ID too) before the restore refuses it.
    Bytes longer = ReadAll(good);
    // With a single entry, offset plus size must equal the file's length. Only then does a byte
    // added at the end lie directly behind that tree.
    ASSERT_EQ(static_cast<size_t>(Word(longer, 288 + 8)) + Word(longer, 288 + 4), longer.size());
    longer.push_back(0);
    // The entry's size and the file size in the head both grow by one. If either were left, the
    // file would be refused for that instead, before its records are read.
    PutWord(longer, 288 + 4, Word(longer, 288 + 4) + 1);
    PutWord(longer, 8, static_cast<int32_t>(longer.size())); // the file's size in its head
    WriteAll(Dir / "longer.bmbf", longer);

    int32_t stored = 0;
    EXPECT_EQ(RestoreBackupTree(Dir / "longer.bmbf", T.MapData.get(), stored), brUnpackFailed);
    EXPECT_EQ(ids->GetPersistentCounter(), 5000);
    EXPECT_EQ(ids->GetSessionCounter(), 7000);
    // The same object is still in place, so the failed restore did not exchange the children.
    EXPECT_EQ(T.MapData->GetChild(lastIndex), last);
    const int32_t next = ids->NextPersistentID();
    // The counter holds the next free ID: the item gets 5000 itself.
    EXPECT_EQ(next, 5000);

    EXPECT_EQ(RestoreBackupTree(good, T.MapData.get(), stored), brOk);
    EXPECT_EQ(T.MapData->GetChild(lastIndex)->GetUniqueID(), INT32_MAX);
    // The counter moves one past the highest restored ID, to 2147483648. That no longer fits 32
    // bits, hence the 64-bit comparison.
    EXPECT_EQ(ids->GetPersistentCounter(), int64_t(INT32_MAX) + 1);
    // The items of this test go with it; the next test issues IDs again.
    ids->SetPersistentCounter(persistentBefore);
    ids->SetSessionCounter(sessionBefore);
}

// A backup under a name beyond ASCII is made under the name's UTF-8
// spelling, listed under the program's name and restored from it.
TEST_F(Backup, AnAccentedNameIsWrittenInUtf8ListedAndRestored) {
    const Bytes before = Packed(T.MapData.get());
    const std::string file = Write(testsupport::kAccentedName + ".bmbf", {btMapData}, "caf\xE9");
    // The folder is read with the names as they are on disk, in UTF-8, while the controller was
    // given the program's own spelling.
    EXPECT_EQ(testsupport::NativeNames(Dir.Path()), std::set<std::string>{testsupport::kAccentedNative + ".bmbf"});
    const std::vector<TB8BackupFile> list = TB8ControlerUDB::ListBackups(Dir.Path());
    ASSERT_EQ(list.size(), 1u);
    // The listing translates back, so the name it returns equals the one the backup was written
    // under and can be passed on to the restore.
    EXPECT_EQ(list[0].FileName, file);
    EXPECT_EQ(DescribeBackup(list[0]), "2026/03/04 10:30 \"caf\xE9\"");
    T.MapData->ClearChildren();
    T.Fill(btMapData, "later");
    int32_t counter = 0;
    EXPECT_EQ(RestoreBackupTree(file, T.MapData.get(), counter), brOk);
    EXPECT_EQ(Packed(T.MapData.get()), before);
}

// Backups named and commented with letters beyond Windows-1252, in a folder
// so named: each file is made under its UTF-8 spelling, listed under the
// program's name with its comment, restored and deleted; a comment cut to
// the header's 255 bytes keeps whole letters.
TEST_F(Backup, NamesAndCommentsBeyondTheCodePageAreListedRestoredAndDeleted) {
    const Bytes before = Packed(T.MapData.get());
    const std::string folder = "\xC5\x8Ctaki/";
    // The last two rows test the cut at 255 bytes. After 253 letters the program's spelling of
    // U+0101 no longer fits and is dropped whole. After 254, the first e acute takes one byte in
    // Windows-1252 and fits, and the second is dropped.
    const struct {
        const char* name;
        std::string comment;
        std::string listed; // the comment as listed, UTF-8
    } rows[] = {
        {"T\xC4\x81maki Makaurau.bmbf", "Whang\xC4\x81rei", "Whang\xC4\x81rei"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.bmbf", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"M\xC4\x81ngere Bridge.bmbf", std::string(253, 'a') + "\xC4\x81", std::string(253, 'a')},
        {"Caf\xC3\xA9.bmbf", std::string(254, 'a') + "\xC3\xA9\xC3\xA9", std::string(254, 'a') + "\xC3\xA9"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Names and comments are written above in UTF-8 and converted here to the spelling the
        // program uses internally.
        const std::string file =
            Write(platform::FromNativePath(folder + r.name), {btMapData}, platform::FromNativePath(r.comment));
        EXPECT_EQ(testsupport::NativeNames(Dir / platform::FromNativePath("\xC5\x8Ctaki")), std::set<std::string>{r.name});
        const std::vector<TB8BackupFile> list =
            TB8ControlerUDB::ListBackups(Dir / platform::FromNativePath(folder));
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].FileName, file);
        // Converted back to UTF-8 for the comparison, so half a letter left by the cut would show
        // as a difference.
        EXPECT_EQ(platform::Cp1252ToUtf8(list[0].Comment), r.listed);
        T.MapData->ClearChildren();
        T.Fill(btMapData, "later");
        int32_t counter = 0;
        EXPECT_EQ(RestoreBackupTree(file, T.MapData.get(), counter), brOk);
        EXPECT_EQ(Packed(T.MapData.get()), before);
        // Deleting the file also clears the folder for the next pass, which expects to find
        // exactly one name in it.
        EXPECT_TRUE(platform::DeleteFile(file));
    }
}
