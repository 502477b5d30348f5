// Replacing an earlier export where the file system has no hard links (FAT,
// exFAT memory sticks): the old files are moved aside, not copied, so the
// export needs no more room than the old and the new set; and second names
// that an export cut short left are removed by the next export to the name.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "exchange/shapefiles/B8SHPExport.h"
#include "exchange/shapefiles/SHPTempFile.h"
#include "exchange/shapefiles/tests/support/PolygonLayer.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "exchange/tests/support/ExchangeFiles.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/core/tests/support/FolderFiles.h"

using testsupport::ScratchFolder;

namespace {

// Whether name is "<file>.<8 hex digits><ext>", the shape of names made
// beside a file.
bool NamedBeside(const std::string& file, const std::string& name, const std::string& ext) {
    if (name.size() != file.size() + 9 + ext.size() || name.compare(0, file.size(), file) != 0 ||
        name[file.size()] != '.' || name.compare(file.size() + 9, ext.size(), ext) != 0)
        return false;
    return std::all_of(name.begin() + long(file.size()) + 1, name.begin() + long(file.size()) + 9,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int RefuseLink(const char*, const char*) {
    errno = EPERM; // what vfat answers
    return -1;
}

// While alive, hard links fail as on a file system without them.
struct NoHardLinks {
    NoHardLinks() { TSHPTempFile::MakeLink = &RefuseLink; }
    ~NoHardLinks() {
        TSHPTempFile::MakeLink = nullptr;
        TSHPTempFile::AfterEachStep = nullptr;
    }
};

int64_t BytesIn(const std::string& folder) {
    int64_t total = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file()) total += int64_t(e.file_size());
    return total;
}

// What the folder holds at each step of putting the new set in place: its
// bytes against the room the stick has, and where each earlier file is.
struct AsideWatch {
    std::string Folder;
    int64_t Room = 0, Peak = 0;
    std::map<std::string, std::string> Old;
    std::vector<std::string> Faults;
    int Steps = 0;
    static inline AsideWatch* Current = nullptr;
    static void Look() {
        AsideWatch& w = *Current;
        ++w.Steps;
        w.Peak = std::max(w.Peak, BytesIn(w.Folder));
        const auto now = testsupport::FolderFiles(w.Folder);
        // Every earlier file is under its name or under one second name of it.
        for (const auto& [name, bytes] : w.Old) {
            int found = 0;
            for (const auto& [other, held] : now)
                if ((other == name || NamedBeside(name, other, ".old")) && held == bytes) ++found;
            const auto at = now.find(name);
            if (found == 0 && at != now.end() && at->second != bytes) continue; // the new file stands
            if (found != 1) w.Faults.push_back(name + " held " + std::to_string(found) + " times at step " +
                                               std::to_string(w.Steps));
        }
    }
};

} // namespace

// The earlier export fills most of the stick: the new set fits beside it,
// a copy of the old main file does not. Without hard links the export still
// succeeds, never holds more than the old and the new set at once, and
// leaves the new files alone.
TEST(SHPAside, WithoutHardLinksTheEarlierFilesAreMovedNotCopied) {
    ScratchFolder dir;
    TB8SHPExportChoice choice;
    choice.Target = dir / "out.shp";
    std::vector<std::string> errors;
    ASSERT_EQ(WriteSHPExport(testsupport::PolygonLayer(100, 200).get(), choice, errors), 100);
    AsideWatch watch;
    watch.Folder = dir.Path;
    watch.Old = testsupport::FolderFiles(dir.Path);
    const int64_t old = BytesIn(dir.Path);

    NoHardLinks noLinks;
    // The new set, written beside the old one, is measured by a first export
    // elsewhere.
    ScratchFolder elsewhere;
    TB8SHPExportChoice measure = choice;
    measure.Target = elsewhere / "out.shp";
    const auto layer = testsupport::PolygonLayer(30, 100);
    ASSERT_EQ(WriteSHPExport(layer.get(), measure, errors), 30);
    watch.Room = old + BytesIn(elsewhere.Path);
    const auto expected = testsupport::FolderFiles(elsewhere.Path);
    // A file the new set holds byte for byte (the code page file) cannot be
    // told from its earlier self: only the others are followed.
    for (const auto& [name, bytes] : expected)
        if (auto at = watch.Old.find(name); at != watch.Old.end() && at->second == bytes) watch.Old.erase(at);

    AsideWatch::Current = &watch;
    TSHPTempFile::AfterEachStep = &AsideWatch::Look;
    EXPECT_EQ(WriteSHPExport(layer.get(), choice, errors), 30);
    TSHPTempFile::AfterEachStep = nullptr;
    AsideWatch::Current = nullptr;
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_GT(watch.Steps, 3);
    EXPECT_LE(watch.Peak, watch.Room) << "a stick with room for the old and the new set would have been full";
    EXPECT_EQ(watch.Faults, std::vector<std::string>{});
    EXPECT_EQ(testsupport::FolderFiles(dir.Path), expected);
}

namespace {

// A small file system of its own (tmpfs), where the super-user may mount one.
class SmallFileSystem {
public:
    SmallFileSystem(const std::string& folder, int64_t bytes) : Folder(folder) {
        const std::string size = "size=" + std::to_string(bytes);
        Mounted = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (Mounted) ::umount2(Folder.c_str(), MNT_DETACH);
    }
    std::string Folder;
    bool Mounted = false;
};

int64_t Pages(const std::map<std::string, std::string>& files) {
    int64_t total = 0;
    for (const auto& [name, bytes] : files) total += (int64_t(bytes.size()) + 4095) / 4096 * 4096;
    return total;
}

} // namespace

// The same on a real file system that is full but for the new set: the
// export that a copy of the old main file would make fail goes through.
TEST(SHPAside, WithoutHardLinksAnExportFitsAFullStick) {
    ScratchFolder outer;
    ScratchFolder elsewhere;
    TB8SHPExportChoice choice;
    choice.Target = elsewhere / "out.shp";
    std::vector<std::string> errors;
    const auto first = testsupport::PolygonLayer(100, 200), second = testsupport::PolygonLayer(30, 100);
    ASSERT_EQ(WriteSHPExport(first.get(), choice, errors), 100);
    const auto old = testsupport::FolderFiles(elsewhere.Path);
    std::filesystem::remove_all(elsewhere.Path);
    std::filesystem::create_directory(elsewhere.Path);
    ASSERT_EQ(WriteSHPExport(second.get(), choice, errors), 30);
    const auto expected = testsupport::FolderFiles(elsewhere.Path);

    const std::string stick = outer / "stick";
    std::filesystem::create_directory(stick);
    // Room for both sets and a little more, not for a second old main file.
    SmallFileSystem fs(stick, Pages(old) + Pages(expected) + 8 * 4096);
    if (!fs.Mounted) GTEST_SKIP() << "no small file system can be mounted here (needs the super-user)";
    for (const auto& [name, bytes] : old) testsupport::WriteFile(stick + "/" + name, bytes);
    NoHardLinks noLinks;
    choice.Target = stick + "/out.shp";
    EXPECT_EQ(WriteSHPExport(second.get(), choice, errors), 30);
    EXPECT_EQ(errors, std::vector<std::string>{});
    EXPECT_EQ(testsupport::FolderFiles(stick), expected);
}

// An export stopped between its steps (the program killed after it set the
// earlier table aside) leaves a second name "<file>.<8 hex digits>.old";
// the next export to the name removes it once its set stands. It keeps every
// other file: second names of the same shape that no stopped export left
// (the program cannot tell them from files it told the user of), files of
// another shape, of another name, a folder and a link.
TEST(SHPAside, TheNextExportRemovesSecondNamesAStoppedOneLeft) {
    ScratchFolder dir;
    TB8SHPExportChoice choice;
    choice.Target = dir / "out.shp";
    std::vector<std::string> errors;
    const auto layer = testsupport::PolygonLayer(3, 5);
    ASSERT_EQ(WriteSHPExport(layer.get(), choice, errors), 3);
    {
        NoHardLinks noLinks;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TSHPTempFile::AfterEachStep = [] { ::_exit(0); };
            WriteSHPExport(layer.get(), choice, errors);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    int stopped = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path))
        stopped += NamedBeside("out.dbf", e.path().filename().string(), ".old");
    ASSERT_EQ(stopped, 1) << "the stopped export set the earlier table aside";
    const std::vector<std::string> others = {"out.shp.0123abcd.old", "out.shx.ffffffff.old", "out.cpg.00000000.old",
                                             "out.shp.0123ABCD.old", "out.shp.old", "out.shp.0123abc.old",
                                             "out.shp.0123abcd.old.txt", "other.shp.0123abcd.old",
                                             "out.prj.0123abcd.old", "xout.shp.0123abcd.old"};
    for (const std::string& name : others) std::ofstream(dir / name) << "the user's";
    std::filesystem::create_directory(dir / "out.dbf.abcdef01.old");
    std::ofstream(dir / "elsewhere") << "the user's";
    std::filesystem::create_symlink("elsewhere", dir / "out.shx.abcdef01.old");

    EXPECT_EQ(WriteSHPExport(layer.get(), choice, errors), 3);
    EXPECT_EQ(errors, std::vector<std::string>{});
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path)) {
        const std::string name = e.path().filename().string();
        // Work files of the stopped export are no second names.
        if (!NamedBeside("out.shp", name, ".$$$") && !NamedBeside("out.shx", name, ".$$$") &&
            !NamedBeside("out.dbf", name, ".$$$") && !NamedBeside("out.cpg", name, ".$$$"))
            left.push_back(name);
    }
    std::vector<std::string> want = others;
    for (const char* name : {"out.shp", "out.shx", "out.dbf", "out.cpg", "out.prj", "out.dbf.abcdef01.old", "elsewhere",
                             "out.shx.abcdef01.old"})
        want.push_back(name);
    std::sort(left.begin(), left.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
}

// An export killed while it sets an earlier file aside, between the two steps
// of that (its second name written into the export's record, and made),
// leaves nothing for good: the next export to the name removes whatever it
// left but its work files, with hard links and without, at the first file
// set aside and at a later one.
TEST(SHPAside, AnExportKilledWhileSettingAFileAsideLeavesNothingForGood) {
    const struct {
        bool links;
        int at; // at which of the export's asides it is killed (1-based)
    } rows[] = {{true, 1}, {true, 3}, {false, 1}, {false, 2}, {false, 4}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.links ? "with" : "without") + " hard links, at aside " + std::to_string(row.at));
        ScratchFolder dir;
        TB8SHPExportChoice choice;
        choice.Target = dir / "out.shp";
        std::vector<std::string> errors;
        const auto layer = testsupport::PolygonLayer(3, 5);
        ASSERT_EQ(WriteSHPExport(layer.get(), choice, errors), 3);
        static int stopAt = 0;
        stopAt = row.at;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!row.links) TSHPTempFile::MakeLink = &RefuseLink;
            TSHPTempFile::BetweenAsideSteps = [] {
                if (--stopAt == 0) ::raise(SIGSTOP);
            };
            WriteSHPExport(layer.get(), choice, errors);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
        ASSERT_TRUE(WIFSTOPPED(status)) << "the export ended before that aside";
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        EXPECT_EQ(WriteSHPExport(testsupport::PolygonLayer(2, 4).get(), choice, errors), 2);
        EXPECT_EQ(errors, std::vector<std::string>{});
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path)) {
            const std::string name = e.path().filename().string();
            if (!NamedBeside("out.shp", name, ".$$$") && !NamedBeside("out.shx", name, ".$$$") &&
                !NamedBeside("out.dbf", name, ".$$$") && !NamedBeside("out.cpg", name, ".$$$"))
                left.push_back(name);
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"out.cpg", "out.dbf", "out.prj", "out.shp", "out.shx"}));
    }
}

namespace {

// The second names of a file beside it.
std::vector<std::string> SecondNames(const std::string& folder, const std::string& file) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (NamedBeside(file, e.path().filename().string(), ".old")) names.push_back(e.path().filename().string());
    return names;
}

} // namespace

// An export whose earlier table could not be put back (a folder took its
// name meanwhile) tells the user where the table is kept; once the folder is
// gone, later exports to the name leave that file as it is.
TEST(SHPAside, AFileTheUserWasToldOfIsKeptByLaterExports) {
    ScratchFolder dir;
    TB8SHPExportChoice choice;
    choice.Target = dir / "out.shp";
    std::vector<std::string> errors;
    ASSERT_EQ(WriteSHPExport(testsupport::PolygonLayer(3, 5).get(), choice, errors), 3);
    const auto earlier = testsupport::ReadBytes(dir / "out.dbf");
    static std::string table;
    table = dir / "out.dbf";
    {
        NoHardLinks noLinks; // the table leaves its name for its second one
        TSHPTempFile::AfterEachStep = [] {
            if (!platform::FileExists(table) && !std::filesystem::exists(table)) std::filesystem::create_directory(table);
        };
        EXPECT_EQ(WriteSHPExport(testsupport::PolygonLayer(4, 5).get(), choice, errors), 0);
    }
    ASSERT_FALSE(errors.empty());
    const std::string told = " (the files already there were kept as ";
    const size_t at = errors.back().find(told);
    ASSERT_NE(at, std::string::npos) << errors.back();
    const std::string kept = errors.back().substr(at + told.size(), errors.back().size() - at - told.size() - 1);
    ASSERT_EQ(kept.rfind(dir.Path + "/", 0), 0u) << kept;
    ASSERT_TRUE(NamedBeside("out.dbf", kept.substr(dir.Path.size() + 1), ".old")) << kept;
    EXPECT_EQ(testsupport::ReadBytes(kept), earlier);

    std::filesystem::remove(table);
    for (int again = 0; again < 2; ++again) {
        errors.clear();
        EXPECT_EQ(WriteSHPExport(testsupport::PolygonLayer(2, 4).get(), choice, errors), 2);
        EXPECT_EQ(errors, std::vector<std::string>{});
        ASSERT_TRUE(platform::FileExists(kept)) << "export " << again + 1 << " removed the file the user was told of";
        EXPECT_EQ(testsupport::ReadBytes(kept), earlier);
    }
}

// A second export to the same name, run while the first puts its set in
// place, leaves the first one's second names alone: the first still needs
// them to put its earlier files back. Once both are done, no second name is
// left.
TEST(SHPAside, AnotherExportPuttingItsSetInPlaceKeepsItsSecondNames) {
    ScratchFolder dir;
    static TB8SHPExportChoice choice;
    choice = TB8SHPExportChoice();
    choice.Target = dir / "out.shp";
    std::vector<std::string> errors;
    ASSERT_EQ(WriteSHPExport(testsupport::PolygonLayer(3, 5).get(), choice, errors), 3);
    static std::string folder;
    folder = dir.Path;
    static std::vector<std::string> before, after;
    static std::vector<uint8_t> asideBytes, earlier;
    before.clear(), after.clear(), asideBytes.clear();
    earlier = testsupport::ReadBytes(dir / "out.dbf");
    static bool inside = false;
    inside = false;
    TSHPTempFile::AfterEachStep = [] {
        if (inside || !before.empty()) return;
        // The first export has set its earlier table aside.
        before = SecondNames(folder, "out.dbf");
        if (before.empty()) return;
        inside = true;
        std::vector<std::string> errors;
        WriteSHPExport(testsupport::PolygonLayer(2, 4).get(), choice, errors);
        inside = false;
        after = SecondNames(folder, "out.dbf");
        if (!after.empty()) asideBytes = testsupport::ReadBytes(folder + "/" + after[0]);
    };
    const int written = WriteSHPExport(testsupport::PolygonLayer(4, 5).get(), choice, errors);
    TSHPTempFile::AfterEachStep = nullptr;
    EXPECT_EQ(written, 4);
    EXPECT_EQ(errors, std::vector<std::string>{});
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(after, before);
    EXPECT_EQ(asideBytes, earlier);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"out.cpg", "out.dbf", "out.prj", "out.shp", "out.shx"}));
}
