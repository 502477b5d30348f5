#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using namespace platform;

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = NativePath(dir_ / "cfg/brakon/registry.txt");
        SetRegistryFile(file_);
    }
    void TearDown() override { SetRegistryFile(NativePath(dir_ / "unused.txt")); }
    // Drops what the store holds and reads the file again.
    void Reload() { SetRegistryFile(file_); }
    std::string FileText() {
        std::ifstream in(file_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    testsupport::TempDir dir_;
    std::string file_;
};

TEST_F(RegistryStore, EveryKindSurvivesTheFile) {
    std::string odd("a\0b\"c\\d\xE9\n\x01", 10);
    struct Row {
        const char* name;
        uint32_t kind;
        std::string data;
    } rows[] = {
        {"Text", REG_SZ, std::string("Topo maps\0", 10)},
        {"Expand", REG_EXPAND_SZ, std::string("%HOME%\\x\0", 10)},
        {"Blob", REG_BINARY, odd},
        {"Empty", REG_BINARY, ""},
        {"Dword", REG_DWORD, std::string("\x2A\0\0\x80", 4)},
        {"Qword", REG_QWORD, std::string("\1\2\3\4\5\6\7\x88", 8)},
        {"ShortDword", REG_DWORD, std::string("\7", 1)},
        {"Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
        {"351421", REG_DWORD, std::string("\1\0\0\0", 4)},
        {"Odd \"name\" \xE9", 99, "x"},
    };
    RegKey key;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "Software\\Qorvel Software\\Brakon\\8.00\\Settings", key),
              kRegOk);
    for (const auto& r : rows) ASSERT_EQ(RegSetValue(key, r.name, r.kind, r.data), kRegOk) << r.name;

    Reload();
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "software\\QORVEL software\\brakon\\8.00\\settings", false, key),
              kRegOk);
    std::vector<std::string> names;
    RegEnumValueNames(key, names);
    ASSERT_EQ(names.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(names[i], rows[i].name);
        uint32_t kind = 0;
        std::string data;
        ASSERT_EQ(RegQueryValue(key, rows[i].name, kind, data), kRegOk) << rows[i].name;
        EXPECT_EQ(kind, rows[i].kind) << rows[i].name;
        EXPECT_EQ(data, rows[i].data) << rows[i].name;
    }
    EXPECT_NE(FileText().find("\"351421\"=dword:00000001"), std::string::npos);
    EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\\\Software\\\\Qorvel Software"), std::string::npos);
}

TEST_F(RegistryStore, KeysAndValuesIgnoreCaseAndKeepTheirSpelling) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "\\Software\\X\\", key), kRegOk);
    ASSERT_EQ(RegSetValue(key, "Width", REG_DWORD, std::string("\1\0\0\0", 4)), kRegOk);
    ASSERT_EQ(RegSetValue(key, "WIDTH", REG_DWORD, std::string("\2\0\0\0", 4)), kRegOk);
    std::vector<std::string> names;
    RegEnumValueNames(key, names);
    EXPECT_EQ(names, std::vector<std::string>{"Width"});
    // Parents exist; other roots do not share keys.
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, "software", false, key), kRegOk);
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, "Software\\X", false, key), kRegNotFound);
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\Y", false, key), kRegNotFound);
    // A key opened for reading refuses writes.
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\X", false, key), kRegOk);
    EXPECT_EQ(RegSetValue(key, "Width", REG_DWORD, "1234"), kRegAccessDenied);
}

TEST_F(RegistryStore, DamagedLinesAreSkipped) {
    ForceDirectories(FromNativePath(file_.substr(0, file_.rfind('/'))));
    std::ofstream(file_) << "[HKEY_CURRENT_USER\\\\A]\n"
                            "\"good\"=sz:\"yes\\0\"\n"
                            "\"bad\"=sz:\"unterminated\n"
                            "\"bad2\"=dword:zz\n"
                            "garbage\n"
                            "[HKEY_NOWHERE\\\\B]\n"
                            "\"lost\"=sz:\"x\"\n"
                            "[HKEY_CURRENT_USER\\\\A]\n"
                            "\"more\"=binary:\"\\xFF\"\n";
    Reload();
    RegKey key;
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "A", false, key), kRegOk);
    std::vector<std::string> names;
    RegEnumValueNames(key, names);
    EXPECT_EQ(names, (std::vector<std::string>{"good", "more"}));
}

TEST_F(RegistryStore, AWriteThatCannotBeSavedIsReported) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "A", key), kRegOk);
    std::string folder = file_.substr(0, file_.rfind('/'));
    ::chmod(folder.c_str(), 0555);
    {
        testsupport::Unprivileged user;
        EXPECT_EQ(RegSetValue(key, "v", REG_SZ, std::string("x\0", 2)), kRegWriteFault);
    }
    ::chmod(folder.c_str(), 0755);
}

TEST_F(RegistryStore, ShellFoldersComeFromXdgUnlessStored) {
    std::string home = NativePath(dir_ / "home");
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    const char* path = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    RegKey key;
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, path, false, key), kRegOk);
    uint32_t kind = 0;
    std::string data;
    ASSERT_EQ(RegQueryValue(key, "AppData", kind, data), kRegOk);
    EXPECT_EQ(kind, REG_SZ);
    EXPECT_EQ(data, FromNativePath(home + "/share") + '\0');
    EXPECT_EQ(RegQueryValue(key, "SendTo", kind, data), kRegNotFound);

    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, path, key), kRegOk);
    ASSERT_EQ(RegSetValue(key, "AppData", REG_SZ, std::string("/elsewhere\0", 11)), kRegOk);
    ASSERT_EQ(RegQueryValue(key, "appdata", kind, data), kRegOk);
    EXPECT_EQ(data, std::string("/elsewhere\0", 11));
}

TEST_F(RegistryStore, RegistryClassReadsTypedValues) {
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Qorvel Software\\Brakon\\8.00\\Defaults", true));
    reg.WriteString("Last Loaded Scheme", "Topo");
    reg.WriteInteger("Width", -7);
    reg.WriteBool("Maximised", true);
    reg.WriteBinary("Raw", std::string("\0\1", 2));
    reg.CloseKey();

    Registry ro;
    EXPECT_FALSE(ro.OpenKeyReadOnly("Software\\Nothing"));
    ASSERT_TRUE(ro.OpenKeyReadOnly("Software\\Qorvel Software\\Brakon\\8.00\\Defaults"));
    EXPECT_EQ(ro.ReadString("Last Loaded Scheme"), "Topo");
    EXPECT_EQ(ro.ReadInteger("Width"), -7);
    EXPECT_TRUE(ro.ReadBool("Maximised"));
    EXPECT_EQ(ro.ReadBinary("Raw"), std::string("\0\1", 2));
    EXPECT_TRUE(ro.ValueExists("width"));
    EXPECT_THROW(ro.ReadInteger("Last Loaded Scheme"), RegistryError);
    EXPECT_THROW(ro.ReadString("Missing"), RegistryError);
    EXPECT_THROW(ro.WriteString("x", "y"), RegistryError);
}

} // namespace
