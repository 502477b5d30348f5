/*
 * Exercises helpers for paths, unique and cleaned file names, file times, folder listings, text
 * files, stored colour lists and the program's own path. Tests that need files build them in a
 * TempDir, mostly with WriteBytes, and compare listings through Sorted so that the order of the
 * directory does not matter. Names are held in a Windows-1252 based form and are UTF-8 on disk, so
 * the name tests check both the returned string and the file that results. The last two tests work
 * as a pair: one starts a copy of this executable, and the other runs inside that copy and reports
 * back through a file.
 */
#include "foundation/files/QFileUtils.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::TempDir;

// The ASSERT macros return from this helper only, so the calling test goes on after a failure
// here. The same holds for its use inside loops.
void WriteBytes(const std::string& path, size_t size, char fill = 'x') {
    platform::File f;
    ASSERT_TRUE(f.Open(path, platform::File::ForCreate));
    std::string data(size, fill);
    ASSERT_TRUE(f.Write(data.data(), data.size()));
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Surrounding blanks are trimmed first, and a path of blanks stays empty instead of turning into
// the root folder. A path that already ends in a backslash is not given a slash as well.
TEST(QFileUtils, PathHelpers) {
    struct Row {
        std::string in, add, remove, last;
    } rows[] = {
        {"  /data  ", "/data/", "/data", "data"},
        {"   ", "", "", ""},
        {"/data/maps/", "/data/maps/", "/data/maps", "maps"},
        {"C:\\Data\\Maps\\", "C:\\Data\\Maps\\", "C:\\Data\\Maps", "Maps"},
        {"name", "name/", "name", "name"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(AddPathDelimiter(r.in), r.add) << r.in;
        EXPECT_EQ(RemovePathDelimiter(r.in), r.remove) << r.in;
        EXPECT_EQ(LastPathPart(r.in), r.last) << r.in;
    }
    // The joined result ends in one delimiter, and an empty second part does not add another.
    EXPECT_EQ(JoinPath("/data", "maps"), "/data/maps/");
    EXPECT_EQ(JoinPath("/data/", ""), "/data/");
    EXPECT_EQ(ExtractFilePath("/a/b.c/d.txt"), "/a/b.c/");
    EXPECT_EQ(ExtractFileName("/a/b.c/d.txt"), "d.txt");
    // The dot belongs to the folder b.c, so the file d has no extension. ChangeFileExt follows the
    // same rule and appends when there is nothing to replace.
    EXPECT_EQ(ExtractFileExt("/a/b.c/d"), "");
    EXPECT_EQ(ChangeFileExt("/a/b.c/data.bmm", ".$$$"), "/a/b.c/data.$$$");
    EXPECT_EQ(ChangeFileExt("/a/b.c/data", ".$$$"), "/a/b.c/data.$$$");
    EXPECT_EQ(GetTempFolder().back(), '/');
}

TEST(QFileUtils, UniqueFileNames) {
    TempDir dir;
    WriteBytes(dir / "a0.txt", 1);
    WriteBytes(dir / "a1.txt", 1);
    // With the last argument false the name gets a number from the start, counting from 0: a0 and
    // a1 are taken, so a2 comes out. With true the plain name is tried first and numbers follow
    // only if it is taken.
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "a", "txt", false), dir / "a2.txt");
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "a", "txt", true), dir / "a.txt");
    int counter = 0;
    WriteBytes(dir / "a.txt", 1);
    EXPECT_EQ(MakeUniqueFileNameEx(dir.Path(), "a", "txt", true, counter), dir / "a2.txt");
    // The counter reports the number that was used, and -1 below says that the plain name was free
    // and needed none.
    EXPECT_EQ(counter, 2);
    counter = 0;
    EXPECT_EQ(MakeUniqueFileNameEx(dir.Path(), "b", "txt", true, counter), dir / "b.txt");
    EXPECT_EQ(counter, -1);
    // A folder that does not exist gives an empty name; it is not created.
    EXPECT_EQ(MakeUniqueFileName(dir / "missing", "a", "txt", true), "");
    // Characters a file name cannot hold are dropped; very long names are shortened.
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "a:b*c?", "txt", true), dir / "abc.txt");
    // A long name keeps its first letter, two dots and its last 244 bytes, here 243 times n and
    // the Z. With the extension that makes 251.
    std::string name = MakeUniqueFileName(dir.Path(), std::string(300, 'n') + "Z", "txt", true);
    EXPECT_EQ(ExtractFileName(name).size(), 1 + 2 + 244 + 4u);
    EXPECT_EQ(ExtractFileName(name).substr(0, 4), "n..n");
}

// A name with letters that Windows-1252 lacks keeps them whole, on disk as
// their UTF-8 spelling; a long name is shortened between letters. 1252's
// own letters above 127 stay too.
TEST(QFileUtils, UniqueFileNamesKeepLettersBeyondTheCodePage) {
    TempDir dir;
    // A letter that 1252 lacks is held as the byte 0x81 followed by its UTF-8 bytes, as the row
    // with T\x81\xC4\x81maki spells out. Such a group has to be kept or dropped as a whole.
    const std::string otaki = platform::FromNativePath("\xC5\x8Ctaki"), nihon = platform::FromNativePath("\xE6\x97\xA5");
    // The kept tail is at most 244 bytes on disk, cut at a letter: 122 of the two-byte letters,
    // but 81 of the three-byte ones, as 81 * 3 = 243. A name of 245 bytes (122 * 2 + 1) stays
    // whole and one of 246 is shortened. In the fifth row the name is 1 + 3 + 242 = 246 bytes, so
    // the tail would begin at byte 2, inside the letter; the letter is dropped and 242 remain.
    const struct {
        std::string name, expected;
    } rows[] = {
        {otaki + " photos", otaki + " photos"},
        {nihon + ":" + nihon + "?", nihon + nihon},
        {"Caf\xE9 T\x81\xC4\x81maki " + nihon + " data", "Caf\xE9 T\x81\xC4\x81maki " + nihon + " data"},
        {nihon + std::string(300, 'n'), nihon + ".." + std::string(244, 'n')},
        {"a" + nihon + std::string(242, 'n'), "a.." + std::string(242, 'n')}, // the cut falls inside the letter
        // the length that counts is the name's on disk (at most 255 bytes): é is two bytes there, € three
        {std::string(300, '\xE9'), "\xE9.." + std::string(122, '\xE9')},
        {std::string(300, '\x80'), "\x80.." + std::string(81, '\x80')},
        {std::string(122, '\xE9') + "n", std::string(122, '\xE9') + "n"},
        {std::string(123, '\xFC'), "\xFC.." + std::string(122, '\xFC')},
    };
    for (const auto& r : rows) {
        const std::string made = MakeUniqueFileName(dir.Path(), r.name, "cmi", true);
        EXPECT_EQ(made, dir / (r.expected + ".cmi")) << platform::NativePath(made);
        // Creating the file shows that the system accepts the name. The second check below goes to
        // the file system directly with the UTF-8 spelling, so it does not depend on the platform
        // layer that made the file.
        WriteBytes(made, 1);
        EXPECT_TRUE(platform::FileExists(made));
        EXPECT_TRUE(std::filesystem::exists(platform::NativePath(dir.Path()) + platform::NativePath(r.expected) + ".cmi"));
    }
}

// Every letter stays, whatever its script or spelling; what a file name
// should not hold goes: controls, invisible format and direction marks, line
// separators, slashes and the characters that look like them.
TEST(QFileUtils, FileNamesFromTextKeepLettersAndDropWhatNoNameShouldHold) {
    // Turns readable UTF-8 literals into the held form that FileNameFromText takes and returns.
    auto u = [](const std::string& utf8) { return platform::Utf8ToCp1252(utf8); };
    // Byte 0x7F is kept, unlike the controls below 32 and the C1 range. The literal ending in \x9D
    // is split before its b because a hex escape swallows every hex digit that follows, and b is
    // one. A text with nothing left gives an empty name, so callers have to expect that.
    const struct {
        std::string text, expected;
    } rows[] = {
        {u("Caf\u00E9 T\u0101maki \u65E5\u672C data"), u("Caf\u00E9 T\u0101maki \u65E5\u672C data")},
        {u("Whang\u0101rei"), u("Whang\u0101rei")},
        {u("O\u0304taki"), u("O\u0304taki")},  // a combining macron stays with its vowel
        {u("\u00FCber \u00DC \u00A0\u00D7\u20AC\u00FF"), u("\u00FCber \u00DC \u00A0\u00D7\u20AC\u00FF")},
        {u("\U0001F3E0 home \u03A9"), u("\U0001F3E0 home \u03A9")},
        // what the plain characters always gave: 32..127 without " * / : < > ? \\ |
        {"a\"b*c/d:e<f>g?h\\i|j\x01\x1F\t\x7F~", "abcdefghij\x7F~"},
        // C1 controls, as 1252's undefined bytes and as held letters
        {"a\x8D\x8F\x90\x9D" "b", "ab"},
        {u("a\u0085b\u009Fc") + "\x81\xC2\x81" + "d", "abcd"},
        // direction and other format characters
        {u("invoice\u202Efdp.exe"), "invoicefdp.exe"},
        {u("a\u200Bb\u200Cc\u200Dd\u200Ee\u200Ff\u202Ag\u202Bh\u202Ci\u202Dj"), "abcdefghij"},
        {u("a\u2066b\u2067c\u2068d\u2069e\uFEFFf\u00ADg\u2060h\u061Ci\U000E0041j"), "abcdefghij"},
        // line and paragraph separators
        {u("one\u2028two\u2029three"), "onetwothree"},
        // slashes that look like the folder separator
        {u("a\uFF0Fb\u2215c\u2044d\uFF3Ce\u29F8f\u29F9g"), "abcdefg"},
        // characters that are no characters
        {u("a\uFFFEb\uFFFFc"), "abc"},
        {u("\u202E\u2028/"), ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(FileNameFromText(r.text), r.expected) << platform::Cp1252ToUtf8(r.text);
    // ... and such a name is made on disk as its letters
    TempDir dir;
    // The direction mark and the fullwidth slash drop out before the file is made, while the two
    // accented letters stay.
    const std::string made = MakeUniqueFileName(dir.Path(), u("Caf\u00E9\u202E T\u0101maki\uFF0F"), "gpx", true);
    EXPECT_EQ(made, dir / u("Caf\u00E9 T\u0101maki.gpx"));
    WriteBytes(made, 1);
    EXPECT_TRUE(std::filesystem::exists(platform::NativePath(dir.Path()) + "Caf\u00E9 T\u0101maki.gpx"));
}

TEST(QFileUtils, DateTimesRoundTripThroughFileTimes) {
    // 2024-03-05 06:07:08 UTC as a file time.
    int64_t fileTime = 133540924280000000LL;
    // This round trip runs before the zone is set, so it passes through whatever zone the machine
    // has. Day numbers of zero or less have no file time and give 0.
    TDateTime local = FileTimeToDateTimeLocal(fileTime);
    EXPECT_EQ(DateTimeToFileTimeUTC(local), fileTime);
    EXPECT_EQ(DateTimeToFileTimeUTC(0), 0);
    EXPECT_EQ(DateTimeToFileTimeUTC(-3), 0);
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    // With the zone set to UTC the result no longer depends on the machine: 45356 whole days and
    // 22028 seconds, about 0.255 of a day. The tolerance of 1e-9 days is under a tenth of a
    // millisecond.
    EXPECT_NEAR(FileTimeToDateTimeLocal(fileTime), 45356 + (6 * 3600 + 7 * 60 + 8) / 86400.0, 1e-9);
}

TEST(QFileUtils, TimesSizesAndFindData) {
    TempDir dir;
    WriteBytes(dir / "f.bin", 10);
    // Day 25569 is 1 January 1970, so the sum is the current UTC time as a day number. Going
    // through a file time turns it into local time, which is what FileModifiedDate returns.
    TDateTime now = FileTimeToDateTimeLocal(DateTimeToFileTimeUTC(25569.0 + std::time(nullptr) / 86400.0));
    // The unit is days, so this allows two hours either way.
    EXPECT_NEAR(FileModifiedDate(dir / "f.bin"), now, 2.0 / 24);
    EXPECT_GT(FileModifiedDate(dir.Path()), 0); // a folder, with its trailing delimiter
    // A missing file gives -1 for both dates and for the size, which keeps it apart from an empty
    // file of size 0.
    EXPECT_EQ(FileModifiedDate(dir / "missing"), -1);
    EXPECT_EQ(FileCreationDate(dir / "missing"), -1);
    EXPECT_EQ(FileSizeByName(dir / "f.bin"), 10);
    EXPECT_EQ(FileSizeByName(dir / "missing"), -1);
    TQFindData data;
    ASSERT_TRUE(FindFileData(dir / "*.bin", data));
    EXPECT_EQ(data.name, "f.bin");
    EXPECT_EQ(data.size, 10);
    EXPECT_FALSE(FindFileData(dir / "*.txt", data));
}

// The depth counts folder levels with the starting folder as 1, so s1/two.txt needs 2 and
// s1/s2/three.txt needs 3. A depth of 0 sets no limit.
TEST(QFileUtils, FindFileInTreeHonoursDepth) {
    TempDir dir;
    platform::ForceDirectories(dir / "s1/s2");
    WriteBytes(dir / "s1/two.txt", 1);
    WriteBytes(dir / "s1/s2/three.txt", 1);
    struct Row {
        const char* name;
        int depth;
        bool found;
    } rows[] = {{"two.txt", 1, false}, {"two.txt", 2, true},   {"three.txt", 2, false},
                {"three.txt", 3, true}, {"three.txt", 0, true}, {"none.txt", 0, false}};
    for (const auto& r : rows) {
        std::string path;
        EXPECT_EQ(FindFileInTree(dir.Path(), r.name, path, r.depth), r.found) << r.name << r.depth;
        if (r.found) {
            EXPECT_EQ(ExtractFileName(path), r.name);
        }
    }
}

TEST(QFileUtils, ListFolder) {
    TempDir dir;
    // 1.5 times 1048576 bytes, so that the size in the listing comes out as 1.50 MB.
    WriteBytes(dir / "a.txt", 1572864);
    WriteBytes(dir / "b.txt", 0);
    WriteBytes(dir / "c.dat", 1);
    platform::ForceDirectories(dir / "S");
    platform::ForceDirectories(dir / "UD_one");
    platform::ForceDirectories(dir / "UD_two");
    WriteBytes(dir / "S/c.txt", 1);

    std::vector<std::string> files, folders;
    // This set of flags gives names without folder or extension, each followed by its size.
    EXPECT_EQ(ListFolder(dir.Path(), "*.txt", &files, false, true, false, nullptr, false, true), 2);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{"a (1.50 MB)", "b (0.00 MB)"}));

    // The search goes into subfolders and gives names relative to the start. The folder list gets
    // full paths, with a trailing delimiter, of the folders where something matched, so the two
    // UD_ folders are absent. The return value counts the files alone. The vector still holds the
    // previous listing and must be replaced, not added to.
    EXPECT_EQ(ListFolder(dir.Path(), "*.txt", &files, true, false, false, &folders, true, false), 3);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{"S/c.txt", "a.txt", "b.txt"}));
    EXPECT_EQ(Sorted(folders), (std::vector<std::string>{dir.Path(), dir / "S/"}));

    // Here the pattern is matched against folders, and their paths come without a trailing
    // delimiter.
    EXPECT_EQ(ListFolder(dir.Path(), "UD_*", &files, false, false, true, nullptr, false, false), 2);
    EXPECT_EQ(Sorted(files), (std::vector<std::string>{dir / "UD_one", dir / "UD_two"}));

    EXPECT_EQ(ListFolder(dir.Path(), "*.dat", &files, false, false, false, nullptr, false, false), 1);
    EXPECT_EQ(files, std::vector<std::string>{dir / "c.dat"});
    // A missing folder counts as having no matches, and the results of the previous call are
    // cleared.
    EXPECT_EQ(ListFolder(dir / "missing", "*", &files, true, false, false, nullptr, false, false), 0);
    EXPECT_TRUE(files.empty());
}

TEST(QFileUtils, TextFiles) {
    TempDir dir;
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back("line " + std::to_string(i));
    testsupport::PlaceUsersOwnFilesBeside(dir / "t.txt");
    const auto others = testsupport::FolderFiles(dir.Path());
    EXPECT_EQ(SaveTextLines(dir / "t.txt", &lines), 0);
    // Each line is six characters plus a two-byte line end.
    EXPECT_EQ(FileSizeByName(dir / "t.txt"), 10 * 8);
    auto after = testsupport::FolderFiles(dir.Path());
    // Taking out the new file must leave the earlier listing, contents included.
    after.erase("t.txt");
    EXPECT_EQ(after, others); // the user's own files beside it, and nothing left behind
    std::vector<std::string> read;
    // The last argument caps the number of lines read. A cap above the real count is no error, and
    // the second read replaces the four lines of the first.
    EXPECT_EQ(LoadTextLines(dir / "t.txt", &read, 4), 0);
    EXPECT_EQ(read, std::vector<std::string>(lines.begin(), lines.begin() + 4));
    EXPECT_EQ(LoadTextLines(dir / "t.txt", &read, 100), 0);
    EXPECT_EQ(read, lines);

    // The calls run while the table is built, from top to bottom, so t.txt must have been saved by
    // now. A bare file name is reported as a missing path, and a null list has a code of its own
    // in both directions.
    struct Row {
        int code;
        const char* text;
    } codes[] = {{SaveTextLines("out.txt", &lines), "Specified file path does not exist"},
                 {SaveTextLines("  ", &lines), "No filename specified"},
                 {SaveTextLines(dir / "t.txt", nullptr), "Stream target not specified"},
                 {SaveTextLines(dir / "no/t.txt", &lines), "Specified file path does not exist"},
                 {LoadTextLines(dir / "none.txt", &read, 5), "File does not exist"},
                 {LoadTextLines(dir / "t.txt", nullptr, 5), "Stream target not specified"},
                 {42, "Unknown error"}};
    for (const auto& r : codes) EXPECT_EQ(TextFileErrorText(r.code), r.text);
    std::string error;
    // The wrappers turn the code into a bool and a text; a success empties the text left by the
    // failure before it.
    EXPECT_FALSE(SaveTextFile("out.txt", &lines, error));
    EXPECT_EQ(error, "Specified file path does not exist");
    EXPECT_TRUE(LoadTextFile(dir / "t.txt", &read, 2, error));
    EXPECT_EQ(error, "");
}

TEST(QFileUtils, EnsureAndAppend) {
    TempDir dir;
    WriteBytes(dir / "ten", 10);
    // The file is emptied only if the flag is set and the file is larger than the given size. Ten
    // bytes against 20 stay, ten against 5 stay while the flag is off, and with the flag on the
    // file drops to 0 bytes.
    EXPECT_TRUE(EnsureFileExists(dir / "ten", true, 20));
    EXPECT_EQ(FileSizeByName(dir / "ten"), 10);
    EXPECT_TRUE(EnsureFileExists(dir / "ten", false, 5));
    EXPECT_EQ(FileSizeByName(dir / "ten"), 10);
    EXPECT_TRUE(EnsureFileExists(dir / "ten", true, 5));
    EXPECT_EQ(FileSizeByName(dir / "ten"), 0);
    // A missing file is created, but a missing folder is not.
    EXPECT_TRUE(EnsureFileExists(dir / "new", false, 0));
    EXPECT_FALSE(EnsureFileExists(dir / "no/new", false, 0));

    // Without the last flag a missing file is not created and the call fails. Once the file exists
    // the flag no longer matters, and the new line goes after the old one.
    EXPECT_FALSE(AppendLineToFile(dir / "log", "a", false));
    EXPECT_TRUE(AppendLineToFile(dir / "log", "a", true));
    EXPECT_TRUE(AppendLineToFile(dir / "log", "bc", false));
    std::vector<std::string> read;
    EXPECT_EQ(LoadTextLines(dir / "log", &read, 10), 0);
    EXPECT_EQ(read, (std::vector<std::string>{"a", "bc"}));
}

TEST(QFileUtils, CustomColorsLiveInTheRegistry) {
    // Declared first, so it is in place for all of the saves and loads below.
    testsupport::ScratchRegistry registry;
    std::vector<std::string> colors = {"ColorA=FFFFFF", "ColorB=00FF00"};
    SaveCustomColors(colors, "Software\\Qorvel Software\\Brakon\\8.00\\Dialogs", "Map ");
    // The entry put in beforehand must disappear, as loading replaces the list. The prefix keeps
    // sets apart under one key: nothing was saved for the second one, so it loads as an empty
    // list.
    std::vector<std::string> read = {"stale"};
    LoadCustomColors(read, "Software\\Qorvel Software\\Brakon\\8.00\\Dialogs", "Map ");
    EXPECT_EQ(read, colors);
    LoadCustomColors(read, "Software\\Qorvel Software\\Brakon\\8.00\\Dialogs", "Other ");
    EXPECT_TRUE(read.empty());
}

} // namespace

namespace {

// Carries the path of the answer file to the copy. Both tests below use it, one to set it and one
// to read it.
const char* const kModulePathProbe = "BRAKON_MODULE_PATH_PROBE";

// Run by the test below in a copy of this executable: writes what the copy
// takes for its own file name. Does nothing in an ordinary run.
TEST(ModuleFilePathProbe, WritesTheProgramPath) {
    const char* out = std::getenv(kModulePathProbe);
    // Without the variable the test passes at once, which is what happens in a normal run of the
    // suite.
    if (!out) return;
    platform::File f;
    ASSERT_TRUE(f.Open(out, platform::File::ForCreate));
    const std::string path = ModuleFilePath();
    // Written without a line end, because the parent compares the whole file with the expected
    // path.
    ASSERT_TRUE(f.Write(path.data(), path.size()));
}

// An install folder longer than an old Windows path still names the program.
TEST(QFileUtils, ModuleFilePathOfAProgramInADeepFolder) {
    const std::string self = ModuleFilePath();
    ASSERT_FALSE(self.empty());
    // Beside the executable, so that a hard link can stand for it.
    const std::string base = ExtractFilePath(self) + "deep-module-" + std::to_string(::getpid());
    // Over 400 characters below the folder alone, wherever the build lives.
    const std::string folder =
        base + "/" + std::string(200, 'a') + "/" + std::string(150, 'b') + "/" + std::string(60, 'c');
    // The depth comes from several parts because a single name may have at most 255 bytes on
    // common file systems; the longest part here has 200.
    ASSERT_TRUE(platform::ForceDirectories(folder));
    const std::string copy = folder + "/" + ExtractFileName(self);
    ASSERT_GT(copy.size(), 400u);
    // Linking can fail, for instance where the file system has no hard links, and then the
    // executable is copied. A link shares its permissions with the original, so the chmod that
    // follows applies to both.
    if (::link(platform::NativePath(self).c_str(), platform::NativePath(copy).c_str()) != 0)
    {
        std::error_code ec;
        std::filesystem::copy_file(platform::NativePath(self), platform::NativePath(copy), ec);
        ASSERT_FALSE(ec) << "cannot place a copy of " << self << ": " << ec.message();
    }
    ::chmod(platform::NativePath(copy).c_str(), 0755);
    const std::string answer = base + "/answer.txt";
    // The shell sets the variable for this one command. The quotes keep paths with spaces in one
    // piece. The filter matters: without it the copy would run this test too and start a further
    // copy of itself.
    const std::string command = std::string(kModulePathProbe) + "='" + platform::NativePath(answer) + "' '" +
                                platform::NativePath(copy) +
                                "' --gtest_filter=ModuleFilePathProbe.* >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // Stays empty if the copy wrote no answer, so the comparison below fails with a readable
    // message.
    std::string written;
    {
        platform::File f;
        if (f.Open(answer, platform::File::ForRead)) {
            written.resize(static_cast<size_t>(f.Size()));
            f.Read(written.data(), written.size());
        }
    }
    // Removed before the checks, after the block above has let go of the answer file.
    platform::DeleteTree(base);
    EXPECT_EQ(status, 0);
    // The full path must match, so a name cut off at some fixed length would fail here.
    EXPECT_EQ(written, copy);
    EXPECT_EQ(ExtractFilePath(written), folder + "/");
}

} // namespace
