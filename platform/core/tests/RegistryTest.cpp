#include "platform/core/Files.h"
#include "platform/core/Registry.h"
#include "platform/core/tests/support/ProxyEnvironment.h"
#include "platform/core/tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace platform;

bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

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

TEST_F(RegistryStore, ABatchWritesTheFileOnceWhenItsOutermostEnds) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "Software\\Batch", key), kRegOk);
    ASSERT_EQ(RegSetValue(key, "before", REG_DWORD, std::string("\1\0\0\0", 4)), kRegOk);
    const std::string before = FileText();
    const uint64_t writes = RegistryFileWrites();
    {
        RegBatch outer;
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(RegSetValue(key, "v" + std::to_string(i), REG_SZ, std::string("x\0", 2)), kRegOk);
        RegKey created;
        ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "Software\\Batch\\Inner", created), kRegOk);
        {
            RegBatch inner;
            ASSERT_EQ(RegDeleteValue(key, "before"), kRegOk);
            EXPECT_TRUE(inner.End());  // the outer batch still holds the changes
        }
        // Nothing reached the file yet; what was set reads back from memory.
        EXPECT_EQ(RegistryFileWrites(), writes);
        EXPECT_EQ(FileText(), before);
        uint32_t kind = 0;
        std::string data;
        EXPECT_EQ(RegQueryValue(key, "v49", kind, data), kRegOk);
        EXPECT_TRUE(outer.End());
        EXPECT_TRUE(outer.End());  // once only
    }
    EXPECT_EQ(RegistryFileWrites(), writes + 1);
    Reload();
    std::vector<std::string> names;
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\Batch", false, key), kRegOk);
    RegEnumValueNames(key, names);
    EXPECT_EQ(names.size(), 50u);
    EXPECT_EQ(names.front(), "v0");
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\Batch\\Inner", false, key), kRegOk);
    // A batch without changes writes nothing.
    { RegBatch idle; }
    EXPECT_EQ(RegistryFileWrites(), writes + 1);
}

TEST_F(RegistryStore, ABatchWhoseWriteFailsKeepsItsChangesForTheNextWrite) {
    RegKey key;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "A", key), kRegOk);
    std::string folder = file_.substr(0, file_.rfind('/'));
    ::chmod(folder.c_str(), 0555);
    {
        RegBatch batch;
        EXPECT_EQ(RegSetValue(key, "kept", REG_SZ, std::string("x\0", 2)), kRegOk);
        testsupport::Unprivileged user;
        EXPECT_FALSE(batch.End());
    }
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(FileText().find("kept"), std::string::npos);
    ASSERT_EQ(RegSetValue(key, "next", REG_SZ, std::string("y\0", 2)), kRegOk);
    EXPECT_NE(FileText().find("\"kept\"=sz:"), std::string::npos);
    // Changing files writes what a batch still holds to the file it belongs to.
    {
        RegBatch batch;
        ASSERT_EQ(RegSetValue(key, "late", REG_SZ, std::string("z\0", 2)), kRegOk);
        SetRegistryFile(NativePath(dir_ / "other.txt"));
    }
    SetRegistryFile(file_);
    EXPECT_NE(FileText().find("\"late\"=sz:"), std::string::npos);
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

// The layout of the header comment, written by hand: the key path escaped
// as a text (doubled separators) or with plain single separators.
TEST_F(RegistryStore, AFileWrittenByHandInTheDocumentedLayoutLoads) {
    ForceDirectories(FromNativePath(file_.substr(0, file_.rfind('/'))));
    const char* layouts[] = {
        "[HKEY_CURRENT_USER\\\\Software\\\\Qorvel Software\\\\Brakon\\\\8.00\\\\Settings]\n",
        "[HKEY_CURRENT_USER\\Software\\Qorvel Software\\Brakon\\8.00\\Settings]\n",
    };
    for (const char* keyLine : layouts) {
        SCOPED_TRACE(keyLine);
        std::ofstream(file_) << "; written by hand\n"
                             << keyLine
                             << "\"351421\"=dword:00000001\n"
                                "\"Last Loaded Scheme\"=sz:\"Topo\\0\"\n"
                                "\"Data\"=binary:\"\\x01\\x02\"\n"
                                "[HKEY_CURRENT_USER\\\\Software\\\\x41\\\\\\x41]\n" // a name "x41", then "A"
                                "\"v\"=dword:00000002\n";
        Reload();
        RegKey key;
        ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\Qorvel Software\\Brakon\\8.00\\Settings", false, key),
                  kRegOk);
        uint32_t kind = 0;
        std::string data;
        ASSERT_EQ(RegQueryValue(key, "351421", kind, data), kRegOk);
        EXPECT_EQ(kind, REG_DWORD);
        EXPECT_EQ(data, std::string("\1\0\0\0", 4));
        ASSERT_EQ(RegQueryValue(key, "Last Loaded Scheme", kind, data), kRegOk);
        EXPECT_EQ(data, std::string("Topo\0", 5));
        ASSERT_EQ(RegQueryValue(key, "Data", kind, data), kRegOk);
        EXPECT_EQ(data, "\x01\x02");
        EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\x41\\A", false, key), kRegOk);

        // Written back, the keys come out in the doubled form and read the same.
        RegKey writable;
        ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "Software\\Qorvel Software\\Brakon\\8.00\\Settings", writable),
                  kRegOk);
        ASSERT_EQ(RegSetValue(writable, "Width", REG_DWORD, std::string("\7\0\0\0", 4)), kRegOk);
        EXPECT_NE(FileText().find("[HKEY_CURRENT_USER\\\\Software\\\\Qorvel Software\\\\Brakon\\\\8.00\\\\Settings]"),
                  std::string::npos);
        Reload();
        ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\Qorvel Software\\Brakon\\8.00\\Settings", false, key),
                  kRegOk);
        std::vector<std::string> names;
        RegEnumValueNames(key, names);
        EXPECT_EQ(names, (std::vector<std::string>{"351421", "Last Loaded Scheme", "Data", "Width"}));
    }
}

TEST_F(RegistryStore, AKeyOfManyValuesLoadsThemAllInOrder) {
    // A key of 100,000 values, one name given twice: the later value wins in
    // the place of the first.
    ForceDirectories(FromNativePath(file_.substr(0, file_.rfind('/'))));
    {
        std::ofstream out(file_);
        out << "[HKEY_CURRENT_USER\\\\Many]\n";
        for (int i = 0; i < 100000; ++i) out << "\"v" << i << "\"=dword:" << std::hex << i << std::dec << "\n";
        out << "\"V17\"=sz:\"again\\0\"\n";
    }
    Reload();
    RegKey key;
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "Many", false, key), kRegOk);
    std::vector<std::string> names;
    RegEnumValueNames(key, names);
    ASSERT_EQ(names.size(), 100000u);
    EXPECT_EQ(names[17], "v17");
    EXPECT_EQ(names[99999], "v99999");
    uint32_t kind = 0;
    std::string data;
    ASSERT_EQ(RegQueryValue(key, "V99998", kind, data), kRegOk);
    EXPECT_EQ(data, std::string("\x9e\x86\x01\0", 4));
    ASSERT_EQ(RegQueryValue(key, "v17", kind, data), kRegOk);
    EXPECT_EQ(kind, REG_SZ);
    EXPECT_EQ(data, std::string("again\0", 6));

    // Deleting one keeps the others found by name and in order.
    RegKey writable;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "Many", writable), kRegOk);
    ASSERT_EQ(RegDeleteValue(writable, "v5"), kRegOk);
    EXPECT_EQ(RegDeleteValue(writable, "v5"), kRegNotFound);
    ASSERT_EQ(RegQueryValue(key, "v6", kind, data), kRegOk);
    EXPECT_EQ(data, std::string("\6\0\0\0", 4));
    ASSERT_EQ(RegSetValue(writable, "V6", REG_DWORD, std::string("\1\0\0\0", 4)), kRegOk);
    RegEnumValueNames(key, names);
    ASSERT_EQ(names.size(), 99999u);
    EXPECT_EQ(names[5], "v6");
    EXPECT_EQ(names.back(), "v99999");
}

// Several keys, each split over sections of the file, their names given
// again in other spellings and sections: every value is found by name with
// the last value given, in the order of first mention, also after some are
// deleted (the later ones move up).
TEST_F(RegistryStore, KeysSplitOverSectionsLoadAsOneEach) {
    ForceDirectories(FromNativePath(file_.substr(0, file_.rfind('/'))));
    const char* keys[] = {"A", "B\\C", "D"};
    std::map<std::string, std::vector<std::pair<std::string, uint32_t>>> model; // per key: name, value
    {
        std::ofstream out(file_, std::ios::binary);
        for (int section = 0; section < 9; ++section) {
            const int k = section % 3;
            out << "[HKEY_CURRENT_USER\\" << keys[k] << "]\r\n; a note\r\n\r\n";
            auto& values = model[keys[k]];
            for (int i = 0; i < 700 + 300 * k; ++i) {
                const int n = (i * 7 + section * 131) % (500 + 400 * k);
                std::string name = "Name " + std::to_string(n);
                if ((i + section) % 2) name[0] = 'n';
                const uint32_t value = static_cast<uint32_t>(section * 10000 + i);
                out << "\"" << name << "\"=dword:" << std::hex << value << std::dec << "\r\n";
                auto it = std::find_if(values.begin(), values.end(),
                                       [&](const auto& v) { return EqualsIgnoringCase(v.first, name); });
                if (it == values.end()) values.emplace_back(name, value);
                else it->second = value;
            }
        }
    }
    Reload();
    for (int pass = 0; pass < 2; ++pass)
        for (const char* k : keys) {
            SCOPED_TRACE(std::string(k) + (pass ? " after deleting" : ""));
            auto& values = model[k];
            RegKey key;
            ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, k, key), kRegOk);
            if (pass == 1)
                for (size_t i = 0; i < values.size(); i += 97) {
                    ASSERT_EQ(RegDeleteValue(key, values[i].first), kRegOk);
                    values[i].first.clear();
                }
            std::erase_if(values, [](const auto& v) { return v.first.empty(); });
            std::vector<std::string> names;
            RegEnumValueNames(key, names);
            ASSERT_EQ(names.size(), values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                EXPECT_EQ(names[i], values[i].first);
                std::string upper = values[i].first;
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                uint32_t kind = 0;
                std::string data;
                ASSERT_EQ(RegQueryValue(key, upper, kind, data), kRegOk) << upper;
                ASSERT_EQ(data.size(), 4u);
                uint32_t got = 0;
                std::memcpy(&got, data.data(), 4);
                EXPECT_EQ(got, values[i].second) << upper;
            }
            uint32_t kind = 0;
            std::string data;
            EXPECT_EQ(RegQueryValue(key, "Name 100000", kind, data), kRegNotFound);
        }
}

// Line ends as an editor may leave them: CR LF, none after the last line,
// blank and comment lines between; a key given twice gathers both parts.
TEST_F(RegistryStore, LineEndsAndRepeatedKeysAsEditorsLeaveThem) {
    ForceDirectories(FromNativePath(file_.substr(0, file_.rfind('/'))));
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"LF", "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:1\n\n; note\n[HKEY_CURRENT_USER\\L]\n\"x\"=dword:9\n"
               "[HKEY_CURRENT_USER\\K]\n\"B\"=sz:\"two\"\n\"A\"=dword:3\n"},
        {"CR LF", "[HKEY_CURRENT_USER\\K]\r\n\"a\"=dword:1\r\n\r\n; note\r\n[HKEY_CURRENT_USER\\L]\r\n\"x\"=dword:9\r\n"
                  "[HKEY_CURRENT_USER\\K]\r\n\"B\"=sz:\"two\"\r\n\"A\"=dword:3\r\n"},
        {"no end after the last line", "[HKEY_CURRENT_USER\\K]\n\"a\"=dword:1\n[HKEY_CURRENT_USER\\L]\n\"x\"=dword:9\n"
                                       "[HKEY_CURRENT_USER\\K]\n\"B\"=sz:\"two\"\n\"A\"=dword:3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ofstream(file_, std::ios::binary) << row.text;
        Reload();
        RegKey key;
        ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "K", false, key), kRegOk);
        std::vector<std::string> names;
        RegEnumValueNames(key, names);
        EXPECT_EQ(names, (std::vector<std::string>{"a", "B"}));
        uint32_t kind = 0;
        std::string data;
        ASSERT_EQ(RegQueryValue(key, "a", kind, data), kRegOk);
        EXPECT_EQ(data, std::string("\3\0\0\0", 4));
        ASSERT_EQ(RegQueryValue(key, "b", kind, data), kRegOk);
        EXPECT_EQ(data, "two");
        ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "L", false, key), kRegOk);
        ASSERT_EQ(RegQueryValue(key, "X", kind, data), kRegOk);
        EXPECT_EQ(data, std::string("\11\0\0\0", 4));
    }
}

TEST(RegistryProxy, TheEnvironmentProxyAsTheInternetSettingsHoldIt) {
    testsupport::ProxyEnvironment env;
    struct Row {
        const char* name;
        const char* http;
        const char* https;
        const char* proxy; // host:port, empty for none
    } rows[] = {
        {"none", nullptr, nullptr, ""},
        {"a URL", "http://proxy.example:3128/", nullptr, "proxy.example:3128"},
        {"host and port only", "proxy.example:8080", nullptr, "proxy.example:8080"},
        {"with a login", "http://me:secret@proxy.example:3128", nullptr, "proxy.example:3128"},
        {"no port: curl's", "http://proxy.example", nullptr, "proxy.example:1080"},
        {"https proxy, no port", nullptr, "https://secure.example", "secure.example:443"},
        {"http wins over https", "http://a.example:1", "http://b.example:2", "a.example:1"},
        {"only https", nullptr, "b.example:2", "b.example:2"},
        {"IPv6", "http://[::1]:3128", nullptr, "[::1]:3128"},
        {"port out of range", "http://proxy.example:70000", nullptr, ""},
        {"port not a number", "http://proxy.example:abc", nullptr, ""},
        {"blank", "   ", nullptr, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        env.Clear();
        if (r.http) env.Set("http_proxy", r.http);
        if (r.https) env.Set("https_proxy", r.https);
        EXPECT_EQ(EnvironmentProxy(), r.proxy);
    }
    env.Clear();
    env.Set("HTTP_PROXY", "upper.example:9");
    EXPECT_EQ(EnvironmentProxy(), "upper.example:9");
    env.Set("NO_PROXY", "localhost, .example.org,,127.0.0.1 ");
    EXPECT_EQ(EnvironmentProxyBypass(), "localhost;.example.org;127.0.0.1");
    env.Set("no_proxy", "*");
    EXPECT_EQ(EnvironmentProxyBypass(), "*");
}

TEST(RegistryProxy, TheLoginOfTheEnvironmentProxyIsKeptApart) {
    testsupport::ProxyEnvironment env;
    struct Row {
        const char* url;
        bool found;
        const char* user;
        const char* password;
    } rows[] = {
        {"http://user:secret@host:3128", true, "user", "secret"},
        {"http://me%40home:p%3Ass%25@[::1]:3128/", true, "me@home", "p:ss%"},
        {"http://only@host:1", true, "only", ""},
        {"http://a:b:c@host:1", true, "a", "b:c"},
        {"http://host:3128", false, "", ""},
        {"http://user:pw@host:abc", false, "", ""},  // no proxy, no login
        {"http://bad%zz:x@host", true, "bad%zz", "x"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        env.Clear();
        env.Set("http_proxy", r.url);
        std::string user = "old", password = "old";
        EXPECT_EQ(EnvironmentProxyLogin(user, password), r.found);
        EXPECT_EQ(user, r.user);
        EXPECT_EQ(password, r.password);
        // The address never carries the login.
        EXPECT_EQ(EnvironmentProxy().find('@'), std::string::npos);
    }
}

TEST_F(RegistryStore, InternetSettingsAnswerTheEnvironmentProxyUnlessStored) {
    testsupport::ProxyEnvironment env;
    const char* path = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    RegKey key;
    EXPECT_EQ(RegOpenKey(RegRoot::CurrentUser, path, false, key), kRegNotFound) << "no proxy, no key";

    env.Set("http_proxy", "http://proxy.example:3128");
    env.Set("no_proxy", "localhost,127.0.0.1");
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, path, false, key), kRegOk);
    uint32_t kind = 0;
    std::string data;
    ASSERT_EQ(RegQueryValue(key, "ProxyEnable", kind, data), kRegOk);
    EXPECT_EQ(kind, REG_DWORD);
    EXPECT_EQ(data, std::string("\1\0\0\0", 4));
    ASSERT_EQ(RegQueryValue(key, "proxyserver", kind, data), kRegOk);
    EXPECT_EQ(kind, REG_SZ);
    EXPECT_EQ(data, std::string("proxy.example:3128\0", 19));
    ASSERT_EQ(RegQueryValue(key, "ProxyOverride", kind, data), kRegOk);
    EXPECT_EQ(data, std::string("localhost;127.0.0.1\0", 20));
    EXPECT_EQ(RegQueryValue(key, "AutoConfigURL", kind, data), kRegNotFound);
    RegKey other;
    EXPECT_EQ(RegOpenKey(RegRoot::LocalMachine, path, false, other), kRegNotFound);

    // What the file holds wins, value by value.
    RegKey writable;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, path, writable), kRegOk);
    ASSERT_EQ(RegSetValue(writable, "ProxyEnable", REG_DWORD, std::string("\0\0\0\0", 4)), kRegOk);
    ASSERT_EQ(RegQueryValue(key, "ProxyEnable", kind, data), kRegOk);
    EXPECT_EQ(data, std::string("\0\0\0\0", 4));
    ASSERT_EQ(RegQueryValue(key, "ProxyServer", kind, data), kRegOk);
    EXPECT_EQ(data, std::string("proxy.example:3128\0", 19));
    std::vector<std::string> names;
    RegEnumValueNames(key, names);
    EXPECT_EQ(names, std::vector<std::string>{"ProxyEnable"}) << "only what the file holds is listed";
}

} // namespace

namespace {

// The settings file in a configuration folder named beyond Windows-1252, and
// a value whose name and text hold such letters: the file is made under the
// folder's UTF-8 spelling and gives both back whole after a reload.
TEST_F(RegistryStore, TheFileAndItsTextsKeepLettersBeyondTheCodePage) {
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = previous ? previous : "";
    const std::string config = NativePath(dir_.Path()) + "\xC5\x8Ctaki";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetRegistryFile("");
    EXPECT_EQ(RegistryFile(), config + "/brakon/registry.txt");
    const std::string name = FromNativePath("Whang\xC4\x81rei"), text = FromNativePath("T\xC4\x81maki \xE6\x97\xA5\xE6\x9C\xAC");
    RegKey key;
    ASSERT_EQ(RegCreateKey(RegRoot::CurrentUser, "Software\\Qorvel Software\\Brakon\\8.00\\" + name, key), kRegOk);
    ASSERT_EQ(RegSetValue(key, name, REG_SZ, text + '\0'), kRegOk);
    SetRegistryFile(""); // written, then read again
    std::ifstream in(config + "/brakon/registry.txt");
    EXPECT_TRUE(in.good());
    ASSERT_EQ(RegOpenKey(RegRoot::CurrentUser, "Software\\Qorvel Software\\Brakon\\8.00\\" + name, false, key), kRegOk);
    uint32_t kind = 0;
    std::string data;
    EXPECT_EQ(RegQueryValue(key, name, kind, data), kRegOk);
    EXPECT_EQ(data, text + '\0');
    if (previous) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    SetRegistryFile(file_);
}

} // namespace
