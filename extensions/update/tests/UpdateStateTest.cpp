// The update state file, update names, the package text with its signature,
// and the file catalogue.
#include <gtest/gtest.h>

#include <filesystem>

#include "extensions/update/B8FileVersions.h"
#include "extensions/update/B8UpdatePackages.h"
#include "extensions/update/B8UpdateSignature.h"
#include "extensions/update/B8UpdateState.h"
#include "extensions/update/tests/support/UpdateFixture.h"
#include "platform/core/Files.h"
#include "platform/core/Registry.h"

namespace fs = std::filesystem;
using namespace updatetest;

namespace {

// Splits at each '\n' and drops the newline itself, but a '\r' before it stays in the line. A
// final newline adds no empty last line, while an empty line in the middle is kept: "a\n\nb\n"
// gives "a", "" and "b". Empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

// The state file object is a process-wide singleton, and the registry file is set for the whole
// process too. The fixture therefore points both at a scratch folder for one test and undoes this
// afterwards, so that no test sees the values of the one before.
class UpdateState : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetRegistryFile(platform::NativePath(Dir / "registry.txt"));
        // Released first, so that Instance() does not hand back an object that still holds another
        // test's open file.
        TB8ControlerIniFileUpdate::ReleaseInstance();
        Ini = TB8ControlerIniFileUpdate::Instance();
    }
    // Runs before the member Dir is destroyed, so the singletons and the registry setting let go
    // of paths in the scratch folder while it still exists.
    void TearDown() override {
        TB8ControlerIniFileUpdate::ReleaseInstance();
        TB8ControlerFileVersions::ReleaseInstance();
        platform::SetRegistryFile("");
    }
    Scratch Dir;
    TB8ControlerIniFileUpdate* Ini = nullptr;
};

} // namespace

// The first letter and the digits of a value's name choose its section: F12 goes to Files and P3
// to Packages, while LastX goes to General. Fx is stored as a string rather than an integer, so it
// must turn up in neither Files nor General.
TEST_F(UpdateState, FirstStartImportsMachineWideIntegersIntoTheirSections) {
    platform::RegKey key;
    ASSERT_EQ(platform::RegCreateKey(platform::RegRoot::LocalMachine, "Software\\B\\Updates\\", key), platform::kRegOk);
    // Packs the integer as the four little-endian bytes of a REG_DWORD: 845 is 0x34D and becomes
    // 4D 03 00 00, and -2 becomes FE FF FF FF. The cast to unsigned before the shift keeps the
    // result well defined for negative values.
    auto dword = [](int32_t v) {
        std::string d(4, '\0');
        for (int i = 0; i < 4; ++i) d[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
        return d;
    };
    platform::RegSetValue(key, "F12", platform::REG_DWORD, dword(845));
    platform::RegSetValue(key, "Fx", platform::REG_SZ, "text");
    platform::RegSetValue(key, "P3", platform::REG_DWORD, dword(-2));
    platform::RegSetValue(key, "LastX", platform::REG_DWORD, dword(46000));
    const std::string file = Dir / "Updates/BrakonUpdate.ini";
    // ImportRegistryValues takes no argument and learns the key from this field, so it has to be
    // set before the import.
    Ini->RegistryKey = "Software\\B\\Updates\\";
    ASSERT_TRUE(Ini->OpenFile(file));
    Ini->ImportRegistryValues();
    Ini->SaveChanges();
    EXPECT_FALSE(Ini->Dirty());

    // Read back from the disk through a fresh instance.
    TB8ControlerIniFileUpdate::ReleaseInstance();
    TB8ControlerIniFileUpdate* again = TB8ControlerIniFileUpdate::Instance();
    ASSERT_TRUE(again->OpenFile(file));
    // The default passed to ReadInteger is -7, a number that was never stored, so an expected -7
    // means the key is missing from that section. -2 is a real stored value and must not be
    // mistaken for a miss.
    struct Row {
        const char* section;
        const char* key;
        int32_t expected;
    } rows[] = {{"Files", "F12", 845}, {"Packages", "P3", -2}, {"General", "LastX", 46000},
                {"Files", "Fx", -7},   {"General", "Fx", -7},  {"Files", "F7", -7}};
    for (const Row& r : rows) EXPECT_EQ(again->ReadInteger(r.section, r.key, -7), r.expected) << r.section << r.key;
    // The typed getters build the same names the import wrote: file 12 is F12 in Files, package 3
    // is P3 in Packages.
    EXPECT_EQ(again->GetFileVersion(12, 0), 845);
    EXPECT_EQ(again->GetPackageVersion(3, 0), -2);
}

// Text that is no number (F1) and an empty value (F2) both give the caller's default of 5, while
// blanks around a number (F3) are ignored and give 12.
TEST_F(UpdateState, ValuesRoundTripAndBadTextReadsAsTheDefault) {
    const std::string file = Dir / "a/b/BrakonUpdate.ini";
    WriteFile(file, "[Files]\nF1=abc\nF2=\nF3= 12 \n[General]\nLast Check=46001\n");
    ASSERT_TRUE(Ini->OpenFile(file));
    EXPECT_EQ(Ini->GetFileVersion(1, 5), 5);
    EXPECT_EQ(Ini->GetFileVersion(2, 5), 5);
    EXPECT_EQ(Ini->GetFileVersion(3, 5), 12);
    EXPECT_EQ(Ini->GetLastCheck(0), 46001);
    Ini->SetFileVersion(1001, 842);
    // A stored 0 is a value of its own. It is read back below with the default 7, so a getter that
    // took 0 for missing would return 7 and fail.
    Ini->SetPackageVersion(9999, 0);
    // A write with an empty section name ends up in the section "Default", which is where the
    // value is looked for after reopening.
    Ini->WriteInteger("", "Loose", 4);
    // Closing with true must put the three writes on the disk, since the checks below read them
    // after the file is opened again.
    Ini->CloseFile(true);
    ASSERT_TRUE(Ini->OpenFile(file));
    EXPECT_EQ(Ini->GetFileVersion(1001, 0), 842);
    EXPECT_EQ(Ini->GetPackageVersion(9999, 7), 0);
    EXPECT_EQ(Ini->ReadInteger("Default", "Loose", 0), 4);
    EXPECT_FALSE(Ini->OpenFile(""));
}

// The in-memory ini text: names ignore case, a repeated key or section
// keeps its first place and spelling with the last value, and lines that are
// no key are passed over.
TEST(UpdateStateIniText, ParsesAsTheStateFileIsWritten) {
    // The column "written" is what Text() gives after the parse alone: CRLF line ends, a blank
    // line after every section, and no blanks around names or values. A section without keys is
    // still written, but keys ahead of the first section and comment lines are lost.
    struct Row {
        const char* what;
        const char* text;
        const char* section;
        const char* key;
        const char* value;  // none: missing
        const char* written;
    } rows[] = {
        {"plain", "[Files]\nF1=800\n", "Files", "F1", "800", "[Files]\r\nF1=800\r\n\r\n"},
        {"case of names", "[files]\nf1=800\n", "FILES", "F1", "800", "[files]\r\nf1=800\r\n\r\n"},
        {"repeated key", "[Files]\nF1=1\nF2=2\nf1=3\n", "Files", "F1", "3", "[Files]\r\nF1=3\r\nF2=2\r\n\r\n"},
        {"repeated section", "[Files]\nF1=1\n[General]\nA=2\n[FILES]\nF2=3\n", "Files", "F2", "3",
         "[Files]\r\nF1=1\r\nF2=3\r\n\r\n[General]\r\nA=2\r\n\r\n"},
        {"key before any section", "F1=1\n[Files]\n", "Files", "F1", nullptr, "[Files]\r\n\r\n"},
        {"comment, blank key, no equals", "[Files]\n;F1=1\n=2\nF3\n", "Files", "F1", nullptr,
         "[Files]\r\n\r\n"},
        {"blanks and line ends", "  [ Files ]  \r\n  F1 =  7 \r\n", "Files", "F1", "7", "[Files]\r\nF1=7\r\n\r\n"},
        {"missing section", "[Files]\nF1=1\n", "Packages", "F1", nullptr, "[Files]\r\nF1=1\r\n\r\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TB8MemIniFile ini;
        ini.Parse(r.text);
        std::string value;
        EXPECT_EQ(ini.Read(r.section, r.key, value), r.value != nullptr);
        // The value starts out empty in each round, so a failed Read must leave it empty. The
        // conditional is needed because a std::string must not be compared with a null pointer.
        EXPECT_EQ(value, r.value ? r.value : "");
        EXPECT_EQ(ini.Text(), r.written);
    }
    // A write finds the key in any case and keeps its place.
    TB8MemIniFile ini;
    ini.Parse("[Files]\nF1=1\nF2=2\n");
    ini.Write("FILES", "f1", "9");
    // The section does not exist yet, so the write creates it after the last one.
    ini.Write("General", "Last Check", "46000");
    EXPECT_EQ(ini.Text(), "[Files]\r\nF1=9\r\nF2=2\r\n\r\n[General]\r\nLast Check=46000\r\n\r\n");
}

// A hostile state file: tens of thousands of keys and sections whose names
// differ only in their last characters still reads in one sweep.
TEST(UpdateStateIniText, AHugeFileParsesWhole) {
    constexpr int keys = 25000, sections = 25000;
    const std::string stem(64, 'k');
    // Pads the number to six digits behind 64 equal letters, so 42 ends in "000042". Names thus
    // have equal length and differ only at the end. The padding is an unsigned subtraction: a
    // number of more than six digits would wrap round to a huge length, so the counts must stay
    // below 1000001.
    auto name = [&stem](int i) {
        std::string n = std::to_string(i);
        return stem + std::string(6 - n.size(), '0') + n;
    };
    // The cast to unsigned char comes first because std::toupper is undefined for negative values
    // other than EOF.
    auto upper = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::string text = "[Files]\n";
    for (int i = 0; i < keys; ++i) text += name(i) + "=" + std::to_string(i % 977) + "\n";
    for (int i = 0; i < sections; ++i) text += "[" + name(i) + "]\nK=" + std::to_string(i) + "\n";
    TB8MemIniFile ini;
    ini.Parse(text);
    std::string value;
    int found = 0;
    // Each hit adds 1, so one comparison at the end covers all 50000 lookups. The names are asked
    // for in upper case although the file has them in lower case, which makes every lookup depend
    // on case folding.
    for (int i = 0; i < keys; ++i) found += ini.Read("FILES", upper(name(i)), value) && value == std::to_string(i % 977);
    for (int i = 0; i < sections; ++i) found += ini.Read(upper(name(i)), "k", value) && value == std::to_string(i);
    EXPECT_EQ(found, keys + sections);
    TB8MemIniFile again;
    // The text that was written must parse back to the same text, so loading and saving an
    // unchanged file does not alter it.
    again.Parse(ini.Text());
    EXPECT_EQ(again.Text(), ini.Text());
}

// Numbers are padded to four digits but never cut, so id 12345 yields a five-digit name that
// ParseUpdateName will not read back. Ids and versions must stay within 9999 for the two functions
// to be each other's inverse.
TEST(UpdateNames, BuildAndParse) {
    EXPECT_EQ(BuildUpdateFolderName(5, 842, true), "UD_0005_0842");
    EXPECT_EQ(BuildUpdateFileName(5, 842, "a.dat", false), "UF_0005_0842_a.dat");
    EXPECT_EQ(BuildUpdateFolderName(12345, 842, true), "UD_12345_0842");
    EXPECT_EQ(BuildUpdateFolderName(0, 9999, false), "UF_0000_9999");
    // A failed parse still sets both outputs. UD_0005_08x2 has a good id and a bad version, so it
    // gives 5 and -1; a name that is too short or has the wrong prefix gives -1 twice. The prefix
    // ignores case, text after the version is allowed, and the last row shows that the separator
    // between the numbers need not be an underscore.
    struct Row {
        const char* prefix;
        const char* name;
        bool ok;
        int32_t id, version;
    } rows[] = {
        {"UF", "uf_0005_0842_a.dat", true, 5, 842},
        {"UF", "UF_0005_0842", true, 5, 842},
        {"UF", "UF_0005_084", false, -1, -1},
        {"UD", "UD_00x5_0842", false, -1, -1},
        {"UD", "UD_0005_08x2", false, 5, -1},
        {"UD", "UF_0005_0842", false, -1, -1},
        {"UD", "UD_12345_0842", false, 1234, -1},  // never read back as 12345
        {"UD", "UD_9999-0000", true, 9999, 0},
    };
    for (const Row& r : rows) {
        // Both start at 0, so an expected -1 proves that the parse itself wrote it.
        int32_t id = 0, version = 0;
        EXPECT_EQ(ParseUpdateName(r.prefix, r.name, id, version), r.ok) << r.name;
        EXPECT_EQ(id, r.id) << r.name;
        EXPECT_EQ(version, r.version) << r.name;
    }
    // Refused are path separators, "..", the empty name, control characters, a leading "~", and,
    // in any case of letters, names that the updater uses itself: its BrakonUpdate files and the
    // UD_ and UF_ prefixes. A blank inside a name is fine.
    struct Safe {
        const char* name;
        bool ok;
    } names[] = {{"a.dat", true},   {"../a", false},          {"a/b", false},  {"a\\b", false}, {"..", false},
                 {"", false},       {"BrakonUpdate.INI", false}, {"brakonupdate.log", false},
                 {"BrakonUpdateInfo.dat", false}, {"ud_x", false}, {"UF_0001", false}, {"~a", false},
                 {"x\ty", false},  {"Map Book.bmb", true}};
    for (const Safe& s : names) EXPECT_EQ(IsSafeUpdateFileName(s.name), s.ok) << s.name;
    // Versions are integers in hundredths: 842 is 8.42, and 5 needs a leading zero in the fraction
    // to become 0.05.
    EXPECT_EQ(FormatUpdateVersion(842), "8.42");
    EXPECT_EQ(FormatUpdateVersion(900), "9.00");
    EXPECT_EQ(FormatUpdateVersion(5), "0.05");
}

// A block counts once its end marker is read, and the line "PackageID: " is what makes a package
// of its own. The empty block and the unclosed block with id 4 add nothing, so five blocks leave
// two packages, in the order of the text: id 3 first, then id 0.
TEST(UpdatePackageText, PartsOfTheTextSetTheirFields) {
    TB8UpdatePackages list;
    const std::string text =
        "<PackageStart>\n"
        "PackageID: 3\n"
        "PackageVersion: 1.5\n"
        "PackageAutoInstall: yes\n"
        "PackageRequiresRestart: 0\n"
        "<PackageFileStart>\n"
        "FileID: 31\n"
        "  <PackageFileEnd>\n"
        "FileSaveTarget: late.dat\n"
        "PackageDisplayname: Third\n"
        "<PackageEnd>\n"
        "<PackageStart>\n"
        "PackageDisplayname: First\n"
        "packageversion: 8.42\n"
        "<PackageFileStart>\n"
        "FileID: 11\n"
        "FileSHA256: " + std::string(64, 'A') + "\n"
        "<PackageFileEnd>\n"
        "<PackageEnd>\n"
        "<PackageStart>\n"
        "PackageDisplayname: Second\n"
        "PackageVersion:9.00\n"
        "  // PackageID: 77\n"
        "<PackageFileStart>\n"
        "FileID: 12\n"
        "FileVersion: 8.125\n"
        "FileZipEntry: UF_0012_0801_x.bmb\n"
        "FileSizeMBPacked: 0.5\n"
        "FileUnpackType: 1\n"
        "<PackageFileEnd>\n"
        "<PackageFileStart>\n"
        "<PackageFileEnd>\n"
        "<PackageEnd>\n"
        "<PackageStart>\n"
        "<PackageEnd>\n"
        "<PackageStart>\n"
        "PackageID: 4\n";  // no end: the parse ends
    ASSERT_TRUE(list.ParsePackageInfo(Lines(text)));
    // The streamed Problems[0] is evaluated only if the check fails, and then the list has at
    // least one element.
    EXPECT_TRUE(list.Problems.empty()) << list.Problems[0];
    ASSERT_EQ(list.Count(), 2);
    // No "PackageID: " in the next two blocks: one package with both blocks' files.
    const TB8UpdatePackage* first = list.Package(1);
    EXPECT_EQ(first->Id, 0);
    EXPECT_EQ(first->DisplayName, "Second");
    EXPECT_EQ(first->Version, 0);  // reset by the second block, "PackageVersion:9.00" ignored
    // The second block also holds an empty file block, which adds no file; the two counted here
    // are ids 11 and 12.
    ASSERT_EQ(first->FileCount(), 2);
    EXPECT_EQ(first->File(0)->FileId, 11);
    // The file names no version, so it takes the 8.42 its package had in the first block, before
    // the second block reset the package's version.
    EXPECT_EQ(first->File(0)->Version, 842);
    EXPECT_EQ(first->File(0)->SaveTarget, "File_0_842.dat");
    EXPECT_EQ(first->File(0)->DisplayName, "Package File 0");
    // The hash is written in capitals in the text and kept in small letters.
    EXPECT_EQ(first->File(0)->Sha256, std::string(64, 'a'));
    EXPECT_EQ(first->File(1)->Version, 812);  // 812.5 rounds half to even
    EXPECT_EQ(first->File(1)->ZipEntry(0), "UF_0012_0801_x.bmb");
    // An index past the last entry gives an empty string.
    EXPECT_EQ(first->File(1)->ZipEntry(1), "");
    // The size is given in megabytes of 1024 * 1024 bytes: 0.5 * 1048576 = 524288.
    EXPECT_EQ(first->File(1)->PackedLimit(), 524288);
    EXPECT_EQ(first->File(1)->UnpackType, 1);
    const TB8UpdatePackage* third = list.Package(0);
    EXPECT_EQ(third->Id, 3);
    // "1.5" means 1.50, hence 150 and not 15.
    EXPECT_EQ(third->Version, 150);
    EXPECT_TRUE(third->AutoInstall);
    EXPECT_FALSE(third->RequiresRestart);
    EXPECT_EQ(third->DisplayName, "Third");
    // The indented end marker closes nothing: the file takes the rest of the package.
    ASSERT_EQ(third->FileCount(), 1);
    EXPECT_EQ(third->File(0)->SaveTarget, "late.dat");
    EXPECT_EQ(list.FindPackage(3), third);
    EXPECT_EQ(list.FindPackage(4), nullptr);
}

// A refusal costs just the one package: the parse still returns true, package 9 behind it is kept,
// and one problem is recorded. The limit of 9999 holds for ids and, in hundredths, for versions,
// so 100.00 (10000) is too high.
TEST(UpdatePackageText, UnsafePackagesAreLeftOutWithAReason) {
    struct Row {
        const char* what;
        const char* lines;
    } rows[] = {
        {"package id above 9999", "PackageID: 10000\n"},
        {"version above 99.99", "PackageID: 2\nPackageVersion: 100.00\n"},
        {"file id above 9999", "PackageID: 2\n<PackageFileStart>\nFileID: 12345\n<PackageFileEnd>\n"},
        {"save target with a folder", "PackageID: 2\n<PackageFileStart>\nFileSaveTarget: ../x\n<PackageFileEnd>\n"},
        {"save target of the updater", "PackageID: 2\n<PackageFileStart>\nFileSaveTarget: BrakonUpdate.ini\n<PackageFileEnd>\n"},
        {"root name UD_", "PackageID: 2\n<PackageFileStart>\nFileMoveToUpdateRoot: 1\nFileUpdateRootName: UD_0001_0001\n<PackageFileEnd>\n"},
        {"zip entry ../x", "PackageID: 2\n<PackageFileStart>\nFileZipEntry: ../x\n<PackageFileEnd>\n"},
        {"zip entry /x", "PackageID: 2\n<PackageFileStart>\nFileZipEntry: /x\n<PackageFileEnd>\n"},
    };
    for (const Row& r : rows) {
        TB8UpdatePackages list;
        ASSERT_TRUE(list.ParsePackageInfo(Lines(std::string("<PackageStart>\n") + r.lines +
                                                "<PackageEnd>\n<PackageStart>\nPackageID: 9\n<PackageEnd>\n")));
        ASSERT_EQ(list.Count(), 1) << r.what;
        EXPECT_EQ(list.Package(0)->Id, 9) << r.what;
        ASSERT_EQ(list.Problems.size(), 1u) << r.what;
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(list.Problems[0].rfind("Error: Refused update package ", 0), 0u) << list.Problems[0];
    }
}

TEST(UpdatePackageText, OnlyTheSignedTextIsAccepted) {
    SigningKey key;
    ASSERT_TRUE(key.Made()) << "openssl could not make a key";
    const std::string body = "<PackageStart>\r\nPackageID: 1\r\n<PackageEnd>\r\n";
    const std::string signedText = key.Sign(body);
    std::string out, error;
    EXPECT_TRUE(VerifySignedText(signedText, key.PublicPem, out, error)) << error;
    EXPECT_EQ(out, body);
    std::string changed = signedText;
    // The first '1' is the package id, so the changed text is still a well-formed package with id
    // 2, and the signature alone gives it away. The index found in the body fits the signed text
    // because the signature line comes after the body.
    changed[body.find('1')] = '2';
    SigningKey other;
    struct Row {
        const char* what;
        std::string text;
        std::string key;
    } rows[] = {
        {"one byte changed", changed, key.PublicPem},
        {"no signature line", body, key.PublicPem},
        {"signature not last", signedText + "PackageID: 2\n", key.PublicPem},
        {"another key", signedText, other.PublicPem},
        {"no key", signedText, ""},
        {"damaged signature", body + "// Signature: AAAA\n", key.PublicPem},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(VerifySignedText(r.text, r.key, out, error)) << r.what;
        // The output still holds the accepted body from the check above when the first row runs,
        // so a refusal has to clear it. A caller never gets text that failed the check.
        EXPECT_EQ(out, "") << r.what;
        EXPECT_NE(error, "") << r.what;
    }
}

// Both kinds of state are worked out from what is on the disk and in the state file. Files from
// earlier steps are left in place, so each expectation also shows that the furthest stage found
// wins.
TEST_F(UpdateState, FileAndPackageStatesFollowTheFolder) {
    TB8UpdatePackages list;
    list.SetRootFolder(Dir.Path.string());
    ASSERT_TRUE(Ini->OpenFile(Dir / "BrakonUpdate.ini"));
    ASSERT_TRUE(list.ParsePackageInfo(Lines("<PackageStart>\nPackageID: 5\nPackageVersion: 8.42\n"
                                            "<PackageFileStart>\nFileID: 7\nFileSaveTarget: a.dat\n<PackageFileEnd>\n"
                                            "<PackageFileStart>\nFileID: 8\nFileUnpackType: 1\nFileZipEntry: e1\n"
                                            "FileZipEntry: d/e2\n<PackageFileEnd>\n<PackageEnd>\n")));
    TB8UpdatePackage* p = list.Package(0);
    TB8UpdatePackageFile* plain = p->File(0);
    TB8UpdatePackageFile* zip = p->File(1);
    const std::string ud = Dir / "UD_0005_0842/";
    EXPECT_EQ(p->GetState(), 0);
    fs::create_directories(ud);
    EXPECT_EQ(p->GetState(), 1);
    EXPECT_EQ(plain->GetState(), 0);
    // The name is built from the file's id 7 and version 842, which it takes from the package, and
    // then the save target. The stages on the disk are "~UD_" (1), "UD_" (2) and "UF_" (3); the
    // version in the state file gives 4.
    WriteFile(ud + "~UD_0007_0842_a.dat", "x");
    EXPECT_EQ(plain->GetState(), 1);
    WriteFile(ud + "UD_0007_0842_a.dat", "x");
    EXPECT_EQ(plain->GetState(), 2);
    WriteFile(ud + "UF_0007_0842_a.dat", "x");
    EXPECT_EQ(plain->GetState(), 3);
    Ini->SetFileVersion(7, 842);
    EXPECT_EQ(plain->GetState(), 4);
    // A zip whose entries are all there is unpacked even when the archive is gone.
    WriteFile(ud + "e1", "1");
    // One entry out of two does not count as partly unpacked; the state stays 0 until d/e2 is
    // there as well.
    EXPECT_EQ(zip->GetState(), 0);
    WriteFile(ud + "d/e2", "2");
    EXPECT_EQ(zip->GetState(), 3);
    fs::create_directories(Dir / "UF_0005_0842");
    EXPECT_EQ(p->GetState(), 2);
    // The recorded version need not be equal: 9.00 is newer than the package's 8.42, so the
    // package counts as installed.
    Ini->SetPackageVersion(5, 900);
    EXPECT_EQ(p->GetState(), 3);
}

TEST_F(UpdateState, CatalogueFindsEntriesResolvesFoldersAndKeepsTheFixedVersion) {
    LocatorScope locator(Dir.Path.string());
    ASSERT_TRUE(Ini->OpenFile(Dir / "BrakonUpdate.ini"));
    TB8ControlerFileVersions cat;
    // A new catalogue comes filled with the program's own groups, as the end of this test shows,
    // so they are cleared to leave the test's group alone.
    cat.Clear();
    TB8FileVersionsGroup* g = cat.AddGroup(123013, "Photos", 4, "HD", "", 822);
    // Catalogue ids are 10000 above the file ids used by FindEntry and the state file: entry 11001
    // is file 1001. The pointers returned here are used after further entries are added, so adding
    // must not move existing entries.
    TB8FileVersionsEntry* own = g->AddEntry(11001, "a.cmi", 0, "");
    TB8FileVersionsEntry* other = g->AddEntry(11002, "b.cmi", 3, "Sub");
    other->Version = 830;
    TB8FileVersionsEntry* fixed = g->AddEntry(10000, "brakon", 1, "");
    fixed->Version = 842;
    fixed->Fixed = 1;
    TB8FileVersionsEntry* folder = g->AddEntry(11003, "", 0, "");
    folder->IsFolder = 1;
    folder->Mask = "*.pdf";
    // File 0 belongs to entry 10000, which is fixed. Its version must stay 842 in spite of the 999
    // recorded here.
    Ini->SetFileVersion(0, 999);
    Ini->SetFileVersion(1002, 850);
    cat.LoadInstalledVersions();
    EXPECT_EQ(cat.FindEntry(1001), own);
    EXPECT_EQ(cat.FindEntry(1004), nullptr);
    // Nothing is recorded for file 1001 and the entry has no version, so the group's 822 applies.
    // For file 1002 the recorded 850 replaces the entry's 830.
    EXPECT_EQ(own->GetVersion(), 822);
    EXPECT_EQ(other->GetVersion(), 850);
    EXPECT_EQ(fixed->GetVersion(), 842);
    own->Version = 845;
    own->SaveVersion(true);
    EXPECT_EQ(Ini->GetFileVersion(1001, 0), 845);
    std::string relative, full;
    // This entry was added with 0 and no folder, so it takes the group's place, GeoImages with the
    // subfolder HD. The other entry has its own 3 and "Sub", which lead to CME/Sub/ instead.
    own->GetTargetPath(false, relative, full);
    EXPECT_EQ(relative, "GeoImages/HD/");
    EXPECT_EQ(full, Dir.Path.string() + "/App/GeoImages/HD/");
    other->GetTargetPath(true, relative, full);
    EXPECT_EQ(full, Dir.Path.string() + "/User/CME/Sub/");
    folder->ListFolderEntries(false);
    EXPECT_EQ(folder->ChildCount(), 0);
    WriteFile(Dir / "App/GeoImages/HD/t.pdf", "x");
    WriteFile(Dir / "App/GeoImages/HD/t.txt", "x");
    // The folder is listed again at each call, so the new file appears now. The mask keeps t.txt
    // out, and the child has no version of its own and falls back to the group's 822.
    folder->ListFolderEntries(false);
    ASSERT_EQ(folder->ChildCount(), 1);
    EXPECT_EQ(folder->Child(0)->FileName, "t.pdf");
    EXPECT_EQ(folder->Child(0)->GetVersion(), 822);

    // The program's own catalogue: the executables group holds only the fixed entry.
    TB8ControlerFileVersions real;
    ASSERT_EQ(real.GroupCount(), 20);
    EXPECT_EQ(real.Group(0)->EntryCount(), 1);
    EXPECT_EQ(real.Group(0)->Entry(0)->Fixed, 1);
    EXPECT_EQ(real.Group(7)->EntryCount(), 0);  // GPSBabel comes from the system
    // A group's id is 123000 plus its position, so inserting or reordering groups would change the
    // link between the two.
    for (int i = 0; i < real.GroupCount(); ++i) EXPECT_EQ(real.Group(i)->Id, 123000 + i);
}
