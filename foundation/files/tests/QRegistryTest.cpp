/*
 * Tests registry helpers of two kinds: tolerant reads, which answer a given default when a key or
 * value is missing or does not convert, and raising ones, whose error text names the key and the
 * value. Each test writes the values it needs through the helpers themselves and reads them back,
 * on a scratch registry held by the fixture. The last test checks that a reader which opens its
 * key once answers the same as the separate tolerant reads.
 */
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/ScratchRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

class QRegistry : public ::testing::Test {
protected:
    testsupport::ScratchRegistry registry_;
};

// Only registry errors are caught; an exception of another type leaves the helper and fails the
// test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const EQSRegistryError& e) {
        return e.what();
    }
    return "<no error>";
}

TEST_F(QRegistry, StripRootKeyName) {
    // The leading backslash goes as well as the root name, in its short or its long form.
    EXPECT_EQ(StripRootKeyName(HKEY_CURRENT_USER, "\\HKCU\\Software\\X"), "Software\\X");
    EXPECT_EQ(StripRootKeyName(HKEY_CURRENT_USER, "HKEY_CURRENT_USER\\Software"), "Software");
    // The match is case-sensitive: in lower case the root name is taken for an ordinary key and
    // kept.
    EXPECT_EQ(StripRootKeyName(HKEY_CURRENT_USER, "hkcu\\Software"), "hkcu\\Software");
    EXPECT_EQ(StripRootKeyName(HKEY_LOCAL_MACHINE, "\\Software\\Y"), "Software\\Y");
    // Naming a root other than the one passed in is an error, not something to strip.
    EXPECT_EQ(ErrorOf([] { StripRootKeyName(HKEY_LOCAL_MACHINE, "HKEY_CURRENT_USER\\Software"); }),
              "\"HKEY_CURRENT_USER\\Software\" does not match RootKey");
}

TEST_F(QRegistry, TolerantReadsAnswerValuesOrTheDefault) {
    const char* key = "Software\\Test";
    RegPutString(HKEY_CURRENT_USER, key, "Text42", REG_SZ, "42");
    RegPutString(HKEY_CURRENT_USER, key, "Abc", REG_SZ, "abc");
    RegPutInteger(HKEY_CURRENT_USER, key, "Seven", REG_DWORD, 7);
    // Written as REG_SZ, the number is stored as the text "-5", which the string read further down
    // returns.
    RegPutInteger(HKEY_CURRENT_USER, key, "Minus", REG_SZ, -5);
    RegPutInteger(HKEY_CURRENT_USER, key, "Big", REG_QWORD, -2);
    RegPutString(HKEY_CURRENT_USER, key, "Huge", REG_SZ, "4294967297"); // 2^32 + 1
    RegPutBool(HKEY_CURRENT_USER, key, "Yes", REG_DWORD, true);
    RegWriteValue(HKEY_CURRENT_USER, key, "TooLong", REG_BINARY, "123456789");
    // Numbers wider than 32 bits keep their low half: 4294967297 is 2^32 + 1 and gives 1. Text
    // that is no number, a missing value and 9 bytes of binary data, one more than a QWORD holds,
    // all give the default of -99.
    struct Row {
        const char* name;
        int32_t expected;
    } rows[] = {{"Text42", 42}, {"Seven", 7},  {"Minus", -5},  {"Big", -2}, {"Huge", 1},
                {"Yes", 1},     {"Abc", -99}, {"Missing", -99}, {"TooLong", -99}};
    for (const auto& r : rows) EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, key, r.name, -99), r.expected) << r.name;
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, "Software\\Nope", "Seven", 3), 3);
    EXPECT_TRUE(RegGetBool(HKEY_CURRENT_USER, key, "Yes", false));
    EXPECT_FALSE(RegGetBool(HKEY_CURRENT_USER, key, "Missing", false));
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, key, "Minus", "d"), "-5");
    // A DWORD is not turned into text; a string read of it gives the default.
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, key, "Seven", "d"), "d");
    // A path that names another root gives the default here, although StripRootKeyName raises for
    // such a path.
    EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "HKLM\\Software", "x", "d"), "d");
}

TEST_F(QRegistry, BinaryValuesKeepAllTheirBytes) {
    // The explicit length keeps the zero byte inside the value; a plain literal would end at "ab".
    RegWriteValue(HKEY_CURRENT_USER, "Software\\Test", "Blob", REG_BINARY, std::string("ab\0c", 4));
    std::string text;
    RegReadString(HKEY_CURRENT_USER, "Software\\Test", "Blob", text, false);
    EXPECT_EQ(text, std::string("ab\0c", 4));
    RegWriteValue(HKEY_CURRENT_USER, "Software\\Test", "Multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    RegReadString(HKEY_CURRENT_USER, "Software\\Test", "Multi", text, true);
    // The stored list ends in two zeros, one for the last string and one for the list. Five bytes
    // went in and four come back, without the list's own zero.
    EXPECT_EQ(text, std::string("a\0b\0", 4));
    text = "stale";
    // The same value that was just read is refused once the last argument is false.
    EXPECT_NE(ErrorOf([&] { RegReadString(HKEY_CURRENT_USER, "Software\\Test", "Multi", text, false); }),
              "<no error>");
}

TEST_F(QRegistry, RaisingFunctionsNameKeyAndValue) {
    RegPutInteger(HKEY_CURRENT_USER, "Software\\T", "D", REG_DWORD, 1);
    std::string data = "x";
    EXPECT_EQ(ErrorOf([&] { RegReadString(HKEY_CURRENT_USER, "Software\\None", "v", data, false); }),
              "Unable to open key \"Software\\None\" for read");
    // The text held "x" before the call, so it has to be cleared even when the read raises.
    EXPECT_EQ(data, "");
    // The key exists this time and only the value is missing, which gives a different text from a
    // missing key.
    EXPECT_EQ(ErrorOf([&] { RegReadString(HKEY_CURRENT_USER, "Software\\T", "v", data, false); }),
              "Unable to open key \"Software\\T\" and access value \"v\"");
    EXPECT_EQ(ErrorOf([&] { RegReadString(HKEY_CURRENT_USER, "Software\\T", "D", data, false); }),
              "\"Software\\T\\D\" is of wrong kind or size");
    // The type is allowed here, so the refusal comes from the size: 2 is asked for and a DWORD has
    // 4 bytes.
    EXPECT_EQ(ErrorOf([&] { RegReadBinary(HKEY_CURRENT_USER, "Software\\T", "D", data, 2, {REG_DWORD}); }),
              "\"Software\\T\\D\" is of wrong kind or size");
    EXPECT_EQ(ErrorOf([&] { RegPutInteger(HKEY_CURRENT_USER, "Software\\T", "M", REG_MULTI_SZ, 1); }),
              "\"Software\\T\\M\" is of wrong kind or size");
    EXPECT_EQ(ErrorOf([&] { RegPutString(HKEY_CURRENT_USER, "Software\\T", "M", REG_DWORD, "1"); }),
              "\"Software\\T\\M\" is of wrong kind or size");
}

TEST_F(QRegistry, ExistenceListingAndWriters) {
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Qorvel Software"));
    // One call creates both missing levels of the path; 0 means success.
    EXPECT_EQ(RegCreateKeyPath(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon"), 0);
    EXPECT_TRUE(RegKeyExists(HKEY_CURRENT_USER, "Software\\Qorvel Software"));
    EXPECT_TRUE(WriteRegInteger(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", "351421", 1));
    EXPECT_TRUE(WriteRegString(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", "Name", "B"));
    EXPECT_TRUE(WriteRegBool(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", "Flag", false));
    uint32_t type = 0;
    // A path that repeats its own root name is accepted. Two lines below, a path with the wrong
    // root gives false and does not raise.
    EXPECT_TRUE(RegValueExists(HKEY_CURRENT_USER, "HKCU\\Software\\Qorvel Software\\Brakon", "351421", &type));
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_FALSE(RegValueExists(HKEY_LOCAL_MACHINE, "HKCU\\Software", "x"));
    // Value names are found without regard to case: "name" finds "Name".
    EXPECT_TRUE(RegValueExistsRO(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", "name"));
    std::vector<std::string> names;
    EXPECT_TRUE(RegListValueNames(HKEY_CURRENT_USER, "Software\\Qorvel Software\\Brakon", names));
    // The names come back as they were spelled and in the order in which they were written.
    EXPECT_EQ(names, (std::vector<std::string>{"351421", "Name", "Flag"}));
    // An existence check answers false for a missing key, but listing one raises.
    EXPECT_NE(ErrorOf([&] { RegListValueNames(HKEY_CURRENT_USER, "Software\\Missing", names); }), "<no error>");

    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Qorvel Software\\Brakon"));
    EXPECT_EQ(RegistryReadIntegerDef(reg, "351421", 5), 1);
    // The value exists but holds "B", which is no number, so the default comes back.
    EXPECT_EQ(RegistryReadIntegerDef(reg, "Name", 5), 5);
    // The default is the opposite of what was stored, so a read that fell back to it would show.
    EXPECT_FALSE(RegistryReadBoolDef(reg, "Flag", true));
    EXPECT_EQ(RegistryReadStringDef(reg, "Name", "d"), "B");
    EXPECT_EQ(RegistryReadStringDef(reg, "None", "d"), "d");
}

TEST_F(QRegistry, ShellFolders) {
    ::setenv("XDG_DATA_HOME", "/home/someone/.local/share", 1);
    // Folder 8 follows XDG_DATA_HOME, which is set just above.
    EXPECT_EQ(GetShellFolder(8, false), "/home/someone/.local/share");
    EXPECT_EQ(GetShellFolder(5, true), "");
    EXPECT_EQ(GetShellFolder(0, false), "");
    EXPECT_EQ(GetShellFolder(11, false), "");
    WriteRegString(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                   "Personal", "/docs");
    // Folder 2 comes from the registry value "Personal" written just before.
    EXPECT_EQ(GetShellFolder(2, false), "/docs");
}

} // namespace

namespace {

// A key opened once answers as the tolerant reads do, value by value.
TEST_F(QRegistry, KeyReaderAnswersAsTheTolerantReads) {
    // No expected results are written down. Each value is read through the reader and through the
    // separate function, and the two must agree, whether they convert it or fall back to the
    // default.
    const char* key = "Software\\Test\\Reader";
    WriteRegInteger(HKEY_CURRENT_USER, key, "dword", -7);
    WriteRegString(HKEY_CURRENT_USER, key, "number", "42");
    WriteRegString(HKEY_CURRENT_USER, key, "text", "abc");
    WriteRegString(HKEY_CURRENT_USER, key, "empty", "");
    RegWriteValue(HKEY_CURRENT_USER, key, "binary", REG_BINARY, std::string("\x01\x02\x00", 3));
    RegWriteValue(HKEY_CURRENT_USER, key, "long", REG_BINARY, std::string(9, '\x01'));
    const TRegKeyReader reader(HKEY_CURRENT_USER, key);
    ASSERT_TRUE(reader.Open());
    // The list takes in an empty text, binary data of 3 and of 9 bytes, and a name that was never
    // written.
    for (const char* name : {"dword", "number", "text", "empty", "binary", "long", "missing"}) {
        EXPECT_EQ(reader.GetInteger(name, 5), RegGetInteger(HKEY_CURRENT_USER, key, name, 5)) << name;
        EXPECT_EQ(reader.GetBool(name, true), RegGetBool(HKEY_CURRENT_USER, key, name, true)) << name;
        EXPECT_EQ(reader.GetString(name, "def"), RegGetString(HKEY_CURRENT_USER, key, name, "def")) << name;
    }
    const TRegKeyReader none(HKEY_CURRENT_USER, "Software\\Test\\Nowhere");
    EXPECT_FALSE(none.Open());
    // A reader whose key does not exist can still be asked and answers with the defaults.
    EXPECT_EQ(none.GetInteger("dword", 3), 3);
    EXPECT_EQ(none.GetString("text", "x"), "x");
}

} // namespace
