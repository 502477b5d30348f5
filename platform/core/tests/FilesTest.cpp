/*
 * Checks the file functions and the special-folder lookup on real files, mostly inside a temporary
 * folder that a test makes for itself. Paths travel in the program's own 8-bit form, and a test
 * that goes round the file functions, to the system or to std::filesystem, converts them with
 * NativePath first. Two small helpers write and read whole files through platform::File, so most
 * tests lean on that class as well as on the function they name. A second group repeats the work
 * with names beyond Windows-1252 and compares the program's view with the raw names on disk. The
 * folder test sets environment variables for the process before its first lookup.
 */
#include "platform/core/Files.h"
#include "platform/core/SpecialFolders.h"
#include "platform/core/tests/support/PageCache.h"
#include "platform/core/tests/support/TempDir.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// The fatal assertions need a void function, and they leave only this helper: after a failed write
// the failure is recorded, but the calling test goes on.
void WriteText(const std::string& path, const std::string& text) {
    platform::File f;
    ASSERT_TRUE(f.Open(path, platform::File::ForCreate));
    ASSERT_TRUE(f.Write(text.data(), text.size()));
}

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file, read as
// "". The buffer starts as NULs and the count from Read is not looked at, so a short read shows up
// as NULs at the end of the text.
std::string ReadText(const std::string& path) {
    platform::File f;
    if (!f.Open(path, platform::File::ForRead)) return "<missing>";
    std::string out(static_cast<size_t>(f.Size()), '\0');
    f.Read(out.data(), out.size());
    return out;
}

TEST(Files, ExistenceFoldersAndSizes) {
    TempDir dir;
    std::string file = dir / "a.txt";
    WriteText(file, "12345");
    EXPECT_TRUE(platform::FileExists(file));
    EXPECT_FALSE(platform::DirectoryExists(file));
    EXPECT_TRUE(platform::DirectoryExists(dir.Path()));
    EXPECT_FALSE(platform::FileExists(dir.Path()));
    EXPECT_EQ(platform::FileSize(file), 5);
    // -1 stands for both a missing path and a folder, which leaves 0 free to mean an empty file.
    EXPECT_EQ(platform::FileSize(dir / "missing"), -1);
    EXPECT_EQ(platform::FileSize(dir.Path()), -1);

    // None of x, y and z exists yet; one call has to make all three levels.
    EXPECT_TRUE(platform::ForceDirectories(dir / "x/y/z"));
    EXPECT_TRUE(platform::DirectoryExists(dir / "x/y/z"));
    // Windows-style delimiters from stored settings reach the same folder.
    EXPECT_TRUE(platform::DirectoryExists(dir.Path() + "x\\y\\z"));
}

TEST(Files, SizesBeyondFourGigabytes) {
    TempDir dir;
    std::string file = dir / "big.bin";
    // truncate sets the length of an existing file and creates none, so an empty file comes first.
    WriteText(file, "");
    // A sparse file: no disk space is used.
    ASSERT_EQ(::truncate(platform::NativePath(file).c_str(), 5'000'000'000LL), 0);
    // 5,000,000,000 is past 2^32 (4,294,967,296); a size cut to 32 bits would come out as
    // 705,032,704. The size by path and the size of an open file are checked separately.
    EXPECT_EQ(platform::FileSize(file), 5'000'000'000LL);
    platform::File f;
    ASSERT_TRUE(f.Open(file, platform::File::ForRead));
    EXPECT_EQ(f.Size(), 5'000'000'000LL);
}

TEST(Files, ReadAtLeavesThePositionAlone) {
    TempDir dir;
    std::string file = dir / "abc.txt";
    WriteText(file, "abcdefghij");
    platform::File f;
    ASSERT_TRUE(f.Open(file, platform::File::ForRead));
    char buf[4] = {};
    // Offset 6 of ten bytes leaves exactly four, "ghij". From offset 8 only two are left, at
    // offset 10 none: the end of the file is a count of 0, while a negative offset is an error,
    // -1.
    EXPECT_EQ(f.ReadAt(6, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "ghij");
    EXPECT_EQ(f.ReadAt(8, buf, 4), 2) << "short at the end";
    EXPECT_EQ(f.ReadAt(10, buf, 4), 0);
    EXPECT_EQ(f.ReadAt(-1, buf, 4), -1);
    EXPECT_EQ(f.SizeAtOpen(), 10);
    EXPECT_EQ(f.Read(buf, 3), 3) << "the position is still at the start";
    EXPECT_EQ(std::string(buf, 3), "abc");
    // A file of 5 GB is read beyond the 32-bit offsets.
    ASSERT_EQ(::truncate(platform::NativePath(file).c_str(), 5'000'000'010LL), 0);
    // The file grew by truncate while f stayed open. The four bytes lie within its last ten, in a
    // stretch that was never written, and such a hole reads as zeros.
    EXPECT_EQ(f.ReadAt(5'000'000'000LL, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), std::string(4, '\0'));
    // The size seen at opening stays; Size looks again.
    EXPECT_EQ(f.SizeAtOpen(), 10);
    EXPECT_EQ(f.Size(), 5'000'000'010LL);
    f.Close();
    EXPECT_EQ(f.SizeAtOpen(), -1);
}

TEST(Files, ReadOnlyAttribute) {
    TempDir dir;
    std::string file = dir / "ro.txt";
    WriteText(file, "x");
    EXPECT_FALSE(platform::IsReadOnly(file));
    ASSERT_TRUE(platform::SetReadOnly(file, true));
    EXPECT_TRUE(platform::IsReadOnly(file));
    ASSERT_TRUE(platform::SetReadOnly(file, false));
    EXPECT_FALSE(platform::IsReadOnly(file));
    // A missing file counts as not read-only, so false does not prove that the file exists.
    EXPECT_FALSE(platform::IsReadOnly(dir / "missing"));
}

TEST(Files, TimesAreWindowsFileTimes) {
    TempDir dir;
    std::string file = dir / "t.txt";
    WriteText(file, "x");
    int64_t written = 0, created = 0;
    ASSERT_TRUE(platform::FileWriteTime(file, written));
    ASSERT_TRUE(platform::FileCreationTime(file, created));
    // 2020-01-01 and 2100-01-01 in 100 ns steps since 1601.
    EXPECT_GT(written, 132223104000000000LL);
    EXPECT_LT(written, 157469184000000000LL);
    // The allowed distance is ten seconds: 10,000,000 steps of 100 ns make one second.
    EXPECT_LE(std::abs(created - written), 10LL * 10000000);
    EXPECT_FALSE(platform::FileWriteTime(dir / "missing", written));
}

TEST(Files, ListingAndMasks) {
    TempDir dir;
    WriteText(dir / "a.txt", "1");
    WriteText(dir / "B.TXT", "22");
    ASSERT_TRUE(platform::ForceDirectories(dir / "sub"));
    std::vector<platform::DirEntry> entries;
    ASSERT_TRUE(platform::ListDirectory(dir.Path(), entries));
    // Two files and one folder: the entries "." and ".." are not listed.
    ASSERT_EQ(entries.size(), 3u);
    // A folder is listed in no fixed order, so the entries are sorted before they are looked at by
    // index. The comparison goes by bytes, capitals first: B.TXT, a.txt, sub.
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(entries[0].name, "B.TXT");
    EXPECT_EQ(entries[0].size, 2);
    EXPECT_TRUE(entries[2].isDir);
    EXPECT_FALSE(platform::ListDirectory(dir / "missing", entries));

    struct Row {
        const char* name;
        const char* mask;
        bool match;
    } rows[] = {
        {"a.txt", "*.txt", true},   {"B.TXT", "*.txt", true},   {"a.txt", "*.*", true},
        {"noext", "*.*", true},     {"UD_Maps", "UD_*", true},  {"Maps", "UD_*", false},
        {"a.txt", "?.txt", true},   {"ab.txt", "?.txt", false}, {"a.txt.bak", "*.txt", false},
        {"aaab", "*ab", true},      {"x", "", false},
    };
    // Letter case is ignored, and "*.*" also takes a name without a dot. "aaab" against "*ab"
    // needs a second try: the star first has to give up on the "a" at the start and take "aa"
    // before "ab" fits. An empty mask matches nothing here, not everything.
    for (const auto& r : rows)
        EXPECT_EQ(platform::MatchesMask(r.name, r.mask), r.match) << r.name << " " << r.mask;
}

TEST(Files, FindsAPathIgnoringCase) {
    TempDir dir;
    ASSERT_TRUE(platform::ForceDirectories(dir / "Data/Maps"));
    WriteText(dir / "Data/Maps/TMBrakon.qdb", "x");
    // The result carries the spelling on disk for the folders as well as for the file name. If any
    // part has no match the answer is "", even when the folders before it were found.
    EXPECT_EQ(platform::FindPathIgnoringCase(dir / "data/MAPS/tmbrakon.QDB"),
              dir / "Data/Maps/TMBrakon.qdb");
    EXPECT_EQ(platform::FindPathIgnoringCase(dir / "Data/Maps/TMBrakon.qdb"),
              dir / "Data/Maps/TMBrakon.qdb");
    EXPECT_EQ(platform::FindPathIgnoringCase(dir / "data/maps"), dir / "Data/Maps");
    EXPECT_EQ(platform::FindPathIgnoringCase(dir / "data/other.qdb"), "");
    EXPECT_EQ(platform::FindPathIgnoringCase(""), "");
}

// The program's own file, the same on every call (it is read once).
TEST(Files, ExecutablePathIsThisProgramsFile) {
    const std::string path = platform::ExecutablePath();
    ASSERT_FALSE(path.empty());
    // canonical follows the /proc link to the file itself, so the path has to be absolute and free
    // of links to compare equal.
    EXPECT_EQ(std::filesystem::canonical("/proc/self/exe").string(), path);
    EXPECT_EQ(platform::ExecutablePath(), path);
}

TEST(Files, SafeWriteReplacesOrKeepsTheOldFile) {
    TempDir dir;
    std::string file = dir / "r.txt";
    ASSERT_TRUE(platform::WriteFileSafely(file, "first"));
    ASSERT_TRUE(platform::WriteFileSafely(file, "second"));
    EXPECT_EQ(ReadText(file), "second");
    // After a successful replacement no neighbour with the ending ".$$$" may be left in the
    // folder.
    EXPECT_FALSE(platform::FileExists(file + ".$$$"));

    // A folder that cannot be written: the old file stays as it was.
    ::chmod(platform::NativePath(dir.Path()).c_str(), 0555);
    {
        // Root is not held back by permission bits, so mode 0555 alone would not stop the write in
        // a run as root. The block ends this state before the mode is set back.
        testsupport::Unprivileged user;
        EXPECT_FALSE(platform::WriteFileSafely(file, "third"));
    }
    ::chmod(platform::NativePath(dir.Path()).c_str(), 0755);
    EXPECT_EQ(ReadText(file), "second");
}

TEST(Files, DeleteTreeAndRename) {
    TempDir dir;
    ASSERT_TRUE(platform::ForceDirectories(dir / "t/u"));
    WriteText(dir / "t/u/f", "x");
    EXPECT_TRUE(platform::DeleteTree(dir / "t"));
    EXPECT_FALSE(platform::PathExists(dir / "t"));
    WriteText(dir / "a", "A");
    WriteText(dir / "b", "B");
    // The target b exists already: a plain rename replaces it. The source is gone afterwards,
    // which is why deleting a then fails.
    EXPECT_TRUE(platform::RenameFile(dir / "a", dir / "b"));
    EXPECT_EQ(ReadText(dir / "b"), "A");
    EXPECT_FALSE(platform::DeleteFile(dir / "a"));
    // Without replacing: an existing target stays as it is, and so does the source.
    WriteText(dir / "c", "C");
    EXPECT_FALSE(platform::RenameFileNoReplace(dir / "c", dir / "b"));
    // errno has to be read straight after the refused rename, as later calls may overwrite it.
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(ReadText(dir / "b"), "A");
    EXPECT_EQ(ReadText(dir / "c"), "C");
    EXPECT_TRUE(platform::RenameFileNoReplace(dir / "c", dir / "d"));
    EXPECT_EQ(ReadText(dir / "d"), "C");
    EXPECT_FALSE(platform::FileExists(dir / "c"));
}

// A written file's cached pages go, its content stays.
TEST(Files, DropCachedPagesKeepsTheContent) {
    TempDir dir;
    if (testsupport::InMemoryFileSystem(dir.Path())) GTEST_SKIP() << "a memory file system keeps every page";
    std::string text(1 << 20, '\0');
    // The pattern repeats every 251 bytes, which does not divide a page of 4096, so neighbouring
    // pages differ and a page read back in the wrong place would show.
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 131 % 251);
    {
        platform::File f;
        ASSERT_TRUE(f.Open(dir / "big", platform::File::ForCreate));
        ASSERT_TRUE(f.Write(text.data(), text.size()));
        // Pages not yet written to disk cannot be dropped, so the data is flushed, and the file
        // closed by the end of the block, before the drop.
        ASSERT_TRUE(f.Flush());
    }
    // Without pages in the cache beforehand, the zero after the drop would prove nothing.
    ASSERT_GT(testsupport::CachedPages(dir / "big"), 0u);
    EXPECT_TRUE(platform::DropCachedPages(dir / "big"));
    EXPECT_EQ(testsupport::CachedPages(dir / "big"), 0u);
    // Reading brings the pages back into the cache, so this comes after they are counted.
    EXPECT_EQ(ReadText(dir / "big"), text);
    EXPECT_FALSE(platform::DropCachedPages(dir / "missing"));
    EXPECT_FALSE(platform::DropCachedPages(""));
}

TEST(SpecialFolders, MapToXdgFolders) {
    TempDir dir;
    std::string home = platform::NativePath(dir.Path());
    // The folder's path ends in a slash; it is taken off because the values below add their own.
    home.pop_back();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", "/opt/share:/usr/share", 1);
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_TRUE(platform::ForceDirectories(dir / "config"));
    // The value holds "$HOME" literally, and the lookup has to expand it: folder 2 then becomes
    // Dokumente under the temporary home.
    WriteText(dir / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");

    // For folder 8 the user's variant follows XDG_DATA_HOME, the common one the first entry of
    // XDG_DATA_DIRS. Folder 1 has no line in user-dirs.dirs and falls back to Desktop under the
    // home; folder 9 falls back to .local/state, as XDG_STATE_HOME is unset. A number without a
    // folder gives "".
    EXPECT_EQ(platform::SpecialFolder(8, false), dir / "data");
    EXPECT_EQ(platform::SpecialFolder(8, true), "/opt/share");
    EXPECT_EQ(platform::SpecialFolder(2, false), dir / "Dokumente");
    EXPECT_EQ(platform::SpecialFolder(1, false), dir / "Desktop");
    EXPECT_EQ(platform::SpecialFolder(9, false), dir / ".local/state");
    EXPECT_EQ(platform::SpecialFolder(5, false), "");
    EXPECT_EQ(platform::SpecialFolder(1, true), "");
    EXPECT_EQ(platform::ConfigFolder(), dir / "config");
    EXPECT_STREQ(platform::ShellFolderValueName(3, true), "CommonPictures");
    EXPECT_STREQ(platform::ShellFolderValueName(5, true), "");
}

} // namespace

namespace {

// Names beyond Windows-1252 as a dialog, the command line or a listing
// gives them (UTF-8), and a name that 1252 holds.
const char* const kLetterNames[] = {"T\xC4\x81maki Makaurau.csv", "\xC5\x8C" "taki", "\xE6\x97\xA5\xE6\x9C\xAC.gpx",
                                    "M\xC4\x81ngere Bridge.pdf", "Caf\xC3\xA9.kml"};

// Lists through std::filesystem instead of ListDirectory and converts nothing back, so a test sees
// the exact bytes on disk. Subfolders are not entered, and the set makes the order irrelevant.
std::set<std::string> RawNames(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(platform::NativePath(folder)))
        names.insert(e.path().filename().string());
    return names;
}

} // namespace

// Each name, taken in from UTF-8 and held in the program's form, creates,
// exists, lists, renames and deletes under its own UTF-8 spelling on disk.
TEST(Files, NamesBeyondTheCodePageOpenListRenameAndDelete) {
    for (const char* utf8 : kLetterNames) {
        SCOPED_TRACE(utf8);
        TempDir dir;
        const std::string name = platform::FromNativePath(utf8);
        // Everything below rests on this round trip, so a name that does not come back whole ends
        // the test here.
        ASSERT_EQ(platform::NativePath(name), utf8);
        const std::string path = dir / name;
        WriteText(path, "x");
        EXPECT_TRUE(platform::FileExists(path));
        // Comparing the whole set also shows that no second file under another spelling was
        // created.
        EXPECT_EQ(RawNames(dir.Path()), std::set<std::string>{utf8});
        std::vector<platform::DirEntry> entries;
        ASSERT_TRUE(platform::ListDirectory(dir.Path(), entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, name);
        EXPECT_EQ(ReadText(dir / entries[0].name), "x");
        EXPECT_EQ(platform::FindPathIgnoringCase(path), path);

        const std::string folder = dir / (name + " folder");
        ASSERT_TRUE(platform::ForceDirectories(folder));
        // The new path lies in the subfolder, so the rename moves the file as well as giving it a
        // new ending.
        const std::string moved = folder + "/" + name + ".bak";
        ASSERT_TRUE(platform::RenameFile(path, moved));
        EXPECT_EQ(RawNames(folder), std::set<std::string>{std::string(utf8) + ".bak"});
        EXPECT_TRUE(platform::DeleteFile(moved));
        EXPECT_FALSE(platform::FileExists(moved));
        // The folder is empty only once the moved file is deleted, so the order of these steps
        // matters.
        EXPECT_TRUE(platform::RemoveDirectory(folder));
        EXPECT_TRUE(RawNames(dir.Path()).empty());
    }
}

// A '?' of a mask stands for one letter, also one held in several bytes.
TEST(Files, AMaskQuestionMarkIsOneLetter) {
    const struct {
        const char* name;
        const char* mask;
        bool match;
    } rows[] = {
        {"T\xC4\x81maki.csv", "T?maki.csv", true}, {"\xE6\x97\xA5.gpx", "?.gpx", true},
        {"\xE6\x97\xA5\xE6\x9C\xAC.gpx", "?.gpx", false}, {"\xE6\x97\xA5\xE6\x9C\xAC.gpx", "??.gpx", true},
        {"Caf\xC3\xA9.kml", "Caf?.kml", true},   {"\xF0\x9F\x97\xBA.kml", "?.kml", true},
        {"\xC5\x8C" "taki", "*taki", true},       {"\xC5\x8C" "taki", "?taki", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(platform::MatchesMask(platform::FromNativePath(r.name), r.mask), r.match) << r.name << " " << r.mask;
}
