// Temporary files beside a target: never an existing file, and a safe write
// that leaves every other file of the folder as it was.
#include <gtest/gtest.h>

#include "platform/core/Files.h"
#include "platform/core/TempBeside.h"
#include "platform/core/tests/support/FolderFiles.h"
#include "platform/core/tests/support/TempDir.h"

#include <set>
#include <sys/stat.h>

using testsupport::FolderFiles;
using testsupport::TempDir;

TEST(TempBeside, NewFilesNeverTakeAnExistingName) {
    TempDir dir;
    const std::string target = dir / "map.bmm";
    testsupport::PlaceUsersOwnFilesBeside(target);
    const auto before = FolderFiles(dir.Path());
    std::set<std::string> made;
    for (int i = 0; i < 200; ++i) {
        const std::string name = platform::CreateTempFileBeside(target);
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.rfind(target + ".", 0), 0u) << name;           // beside the target
        EXPECT_EQ(name.substr(name.size() - 4), ".$$$") << name;
        EXPECT_EQ(platform::FileSize(name), 0) << name;
        EXPECT_TRUE(made.insert(name).second) << name;
        EXPECT_EQ(before.count(name.substr(dir.Path().size())), 0u) << name;
    }
    auto after = FolderFiles(dir.Path());
    for (const auto& name : made) after.erase(name.substr(dir.Path().size()));
    EXPECT_EQ(after, before);
    // Another extension, and the places where nothing can be made.
    EXPECT_EQ(platform::CreateTempFileBeside(target, ".tmp").substr(target.size() + 9), ".tmp");
    EXPECT_EQ(platform::CreateTempFileBeside(""), "");
    EXPECT_EQ(platform::CreateTempFileBeside(dir / "no/such/folder/f"), "");
    // Made like any new file: the user's umask decides, not a private mode.
    struct stat st {};
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_EQ(::stat(platform::NativePath(*made.begin()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
}

TEST(TempBeside, SafeWriteKeepsEveryOtherFileByteForByte) {
    TempDir dir;
    const std::string target = dir / "r.txt";
    testsupport::PlaceUsersOwnFilesBeside(target);
    auto expected = FolderFiles(dir.Path());
    for (const char* text : {"first", "second"}) {
        ASSERT_TRUE(platform::WriteFileSafely(target, text));
        expected["r.txt"] = text;
        EXPECT_EQ(FolderFiles(dir.Path()), expected) << text;
    }
}
