/*
 * Exercises reading, writing and managing container files: a 12-byte header, a directory of
 * 64-byte entries, then the members' bytes. A fixture gives each of its tests a temporary folder
 * and a fresh test app, and writes small containers there; the app collects the reported messages,
 * so tests can count them. The lower tests open a container directly and damage single header or
 * directory fields, while the later ones go through references and the controler, which find the
 * files by name and react to posted messages. Teardown releases the shared instances, because
 * tests expect to start with an empty controler and no earlier messages.
 */
#include "mapdata/modules/DMXCompiledFile.h"

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/DMXStream.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/modules/tests/support/ModulesTestApp.h"

namespace {

using testsupport::ModulesTestApp;
using testsupport::TempDir;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Overwrites four bytes in place, lowest byte first: 1000 (0x3E8) is stored as E8 03 00 00. The
// vector is not grown, so at + 4 must lie within it.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

class Containers : public ::testing::Test {
protected:
    // The folder must exist before a test calls Write, which saves straight into user/CME below
    // the same temporary directory the app is installed on.
    void SetUp() override {
        app_ = ModulesTestApp::Install(dir_.Path());
        platform::ForceDirectories(dir_ / "user/CME");
    }
    // The instances are shared by the whole process. One left over would carry its references or
    // subscriptions into the next test, whose counts and message lists would then be off.
    void TearDown() override {
        TQCompiledFileControler::ReleaseInstance();
        TQAppControl::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        delete TQControlerMapDataProjection::AccessInstance(0);
        delete TB8ControlerMsg::AccessInstance(0);
        TB8ControlerMsg::AccessInstance(2);
    }
    // A container of three members in the user's "CME" folder.
    std::string Write(const std::string& name, uint16_t version = kDMXSupportedVersion) {
        TDMXContainerWriter w;
        w.AddMember("TMNI_Roads.dme", Bytes("roads of the north"));
        w.AddMember("TMSI_Rivers.dme", Bytes("rivers"));
        // A member without bytes still takes a directory entry, so the directory has three entries
        // while only two members have data (18 and 6 bytes).
        w.AddMember("Empty.dme", {});
        const std::string path = dir_ / ("user/CME/" + name);
        std::string error;
        EXPECT_TRUE(w.SaveToFile(path, error, version)) << error;
        return path;
    }
    // Reads a member's raw bytes through its directory entry. Opening a container leaves the
    // stream closed, hence EnsureStream first; the index counts from 1.
    static std::string Member(TDMXCompiledFile& f, int index) {
        EXPECT_TRUE(f.EnsureStream());
        std::istream& s = *f.GetStream();
        std::string bytes(static_cast<size_t>(f.GetEntrySize(index)), '\0');
        EXPECT_TRUE(SeekStream(s, f.GetEntryOffset(index)));
        EXPECT_TRUE(ReadStreamBytes(s, bytes.data(), bytes.size()));
        return bytes;
    }

    TempDir dir_;
    ModulesTestApp* app_ = nullptr;
};

TEST_F(Containers, MembersAreFoundByNameIgnoringCaseAndBlanks) {
    const std::string path = Write("TMBNNIDyn.cme");
    TDMXCompiledFile f(nullptr);
    bool reported = false;
    ASSERT_TRUE(f.OpenContainer(path, kDMXSupportedVersion, false, reported));
    EXPECT_EQ(f.GetStream(), nullptr) << "the stream is closed after opening";
    EXPECT_EQ(f.GetEntryCount(), 3);
    // 12 header bytes plus three entries of 64 make 204, which is also where the first member's
    // data begins.
    EXPECT_EQ(f.GetDataStart(), 12 + 3 * 64);
    // Only case and surrounding blanks are forgiven: a name without its extension or with one
    // letter more is not found, and an empty or blank name matches nothing. Not found is -1, found
    // entries count from 1.
    const struct {
        const char* name;
        int index;
    } rows[] = {{"TMNI_Roads.dme", 1}, {"tmni_roads.DME", 1}, {"  TMSI_Rivers.dme\t", 2},
                {"Empty.dme", 3},      {"TMNI_Roads", -1},     {"", -1},
                {"   ", -1},           {"TMNI_Roads.dmeX", -1}};
    for (const auto& r : rows) EXPECT_EQ(f.FindEntry(r.name), r.index) << r.name;
    EXPECT_EQ(Member(f, 1), "roads of the north");
    EXPECT_EQ(Member(f, 2), "rivers");
    EXPECT_EQ(f.GetEntrySize(3), 0);
    EXPECT_EQ(f.GetEntryOffset(1), f.GetDataStart()) << "offsets are absolute";
    // With three entries, 0 and 4 are the indexes just outside the range; both give 0 instead of
    // reading beyond the directory.
    EXPECT_EQ(f.GetEntryOffset(4), 0);
    EXPECT_EQ(f.GetEntrySize(0), 0);
    f.Close();
    // Closing drops the directory as well as the stream, so earlier names and offsets are gone.
    EXPECT_EQ(f.FindEntry("TMNI_Roads.dme"), -1);
    EXPECT_EQ(f.GetEntryOffset(1), 0);
}

TEST_F(Containers, NewerVersionIsRefusedOnceWithItsVersions) {
    const std::string newer = Write("TMBNNIStd.cme", 10001);
    TDMXCompiledFile f(nullptr);
    bool reported = false;
    EXPECT_FALSE(f.OpenContainer(newer, kDMXSupportedVersion, false, reported));
    EXPECT_TRUE(reported);
    // The flag set by the first refusal is passed in again, which keeps the second one silent; the
    // message list below therefore holds a single line with the file's version before the
    // supported one.
    EXPECT_FALSE(f.OpenContainer(newer, kDMXSupportedVersion, false, reported));
    EXPECT_EQ(app_->Texts(0, 23), std::vector<std::string>{newer + " (10001/10000)"});
    EXPECT_EQ(f.FindEntry("TMNI_Roads.dme"), -1);
    // Ignoring the version opens it; version 10000 opens as it is.
    EXPECT_TRUE(f.OpenContainer(newer, kDMXSupportedVersion, true, reported));
    const std::string current = Write("TMBNSIStd.cme", 10000);
    EXPECT_TRUE(f.OpenContainer(current, kDMXSupportedVersion, false, reported));
    EXPECT_EQ(f.GetFileVersion(), 10000);
    EXPECT_EQ(app_->Texts(0, 23).size(), 1u);
}

TEST_F(Containers, DamagedNumbersAreCheckedAgainstTheFile) {
    const std::string path = Write("TMBNNIDyn.cme");
    const std::string good = testsupport::ReadFile(path);
    // Each change starts from the intact bytes, so damage from one step never adds to that of the
    // next. The file is rewritten under the same path.
    auto damaged = [&](auto change) {
        std::vector<uint8_t> b(good.begin(), good.end());
        change(b);
        testsupport::WriteFile(path, std::string(b.begin(), b.end()));
    };
    TDMXCompiledFile f(nullptr);
    bool reported = false;

    // A directory that reaches past the end of the file: not opened, nothing allocated.
    for (uint32_t count : {4u, 0x04000000u, 0xFFFFFFFFu}) {
        // The entry count stands at byte 4. Four entries would need 12 + 4 * 64 = 268 bytes, more
        // than the file has; 0x04000000 * 64 is 2^32, which wraps to 0 in 32 bits, and 0xFFFFFFFF
        // is -1 when taken as signed. A size check in narrow arithmetic would let the latter two
        // through.
        damaged([&](std::vector<uint8_t>& b) { PutU32(b, 4, count); });
        EXPECT_FALSE(f.OpenContainer(path, kDMXSupportedVersion, false, reported)) << count;
    }
    // A header cut short.
    testsupport::WriteFile(path, good.substr(0, 11));
    // Eleven bytes are one short of the header.
    EXPECT_FALSE(f.OpenContainer(path, kDMXSupportedVersion, false, reported));

    // A member that reaches past the end, and a name longer than its field:
    // those entries are not found, the others are.
    damaged([&](std::vector<uint8_t>& b) {
        // An entry holds the name length at byte 0, the name from byte 1, the offset at byte 52
        // and the size at byte 56. Member 1 starts at 204, so a size of 1000 ends far past the
        // file.
        PutU32(b, 12 + 56, 1000);         // size of member 1
        b[12 + 64] = 200;                 // name length of member 2
        PutU32(b, 12 + 128 + 52, 0xFFFFFFF0u); // offset of the empty member 3
    });
    // Damage within single entries does not refuse the container; it only hides those entries from
    // the search by name.
    ASSERT_TRUE(f.OpenContainer(path, kDMXSupportedVersion, false, reported));
    EXPECT_EQ(f.FindEntry("TMNI_Roads.dme"), -1);
    EXPECT_EQ(f.FindEntry("TMSI_Rivers.dme"), -1);
    // A size of zero does not excuse an offset outside the file.
    EXPECT_EQ(f.FindEntry("Empty.dme"), -1);
    EXPECT_EQ(f.GetEntryName(2).size(), 51u) << "a name is never read past its field";

    // An empty container is sound.
    TDMXContainerWriter none;
    std::string error;
    ASSERT_TRUE(none.SaveToFile(path, error));
    EXPECT_TRUE(f.OpenContainer(path, kDMXSupportedVersion, false, reported));
    EXPECT_EQ(f.GetEntryCount(), 0);
}

TEST_F(Containers, WriterRefusesNamesTheDirectoryCannotHold) {
    TDMXContainerWriter w;
    // 51 characters are the most that fit between the length byte and the offset at byte 52.
    w.AddMember(std::string(51, 'a'), {});
    EXPECT_THROW(w.AddMember(std::string(52, 'b'), {}), EQSError);
    EXPECT_THROW(w.AddMember(std::string(51, 'A'), {}), EQSError) << "same name in other case";
    EXPECT_THROW(w.AddMember("", {}), EQSError);
    // Lookup strips blanks around the name asked for, so a stored name with a leading blank could
    // not be matched.
    EXPECT_THROW(w.AddMember(" padded", {}), EQSError);
    // The refused calls leave the member list as it was.
    EXPECT_EQ(w.GetMemberCount(), 1);
}

TEST_F(Containers, ReferenceReportsMissingOnceAndRevalidates) {
    auto* controler = TQControlerCME::Instance();
    auto* ref = static_cast<TDMXCompiledFileRef*>(controler->AddFile("  TMBNNIDyn.cme ", kDMXSupportedVersion));
    EXPECT_EQ(ref->GetName(), "TMBNNIDyn.cme");
    EXPECT_EQ(controler->AddFile("tmbnnidyn.CME", 1), ref) << "one reference per name";
    // Both start as true so that a false afterwards shows that Open wrote it.
    bool changed = true, versionDiffers = true;
    EXPECT_FALSE(ref->Open(changed, versionDiffers, false));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(ref->Open(changed, versionDiffers, false));
    // Two failed opens, one message: a missing file is reported again only after it has been found
    // in between.
    EXPECT_EQ(app_->Texts(1, 3), std::vector<std::string>{"TMBNNIDyn.cme"});
    EXPECT_TRUE(app_->Texts(2, 2).empty());

    const std::string path = Write("TMBNNIDyn.cme");
    EXPECT_TRUE(ref->Open(changed, versionDiffers, false));
    EXPECT_FALSE(changed);
    EXPECT_EQ(ref->GetPath(), path);
    EXPECT_EQ(app_->Texts(2, 2), std::vector<std::string>{"TMBNNIDyn.cme"});
    // Still there with the same version: stays open as it is.
    EXPECT_TRUE(ref->Open(changed, versionDiffers, false));
    EXPECT_FALSE(changed);
    // The header is read again from the start wherever the stream stands.
    ASSERT_TRUE(ref->IsStreamOpen());
    // Position 40 lies inside the directory, so a header read from there would yield wrong values.
    SeekStream(*ref->GetDMXFile()->GetStream(), 40);
    EXPECT_TRUE(ref->Open(changed, versionDiffers, false));
    EXPECT_FALSE(changed);
    // Another version now (streams are closed between passes): changed, and refused.
    ref->CloseFile(false);
    Write("TMBNNIDyn.cme", 10001);
    EXPECT_FALSE(ref->Open(changed, versionDiffers, false));
    EXPECT_TRUE(changed);
    EXPECT_TRUE(versionDiffers);
    EXPECT_EQ(app_->Texts(0, 23).size(), 1u);
    // Back to a good one, then gone.
    Write("TMBNNIDyn.cme");
    EXPECT_TRUE(ref->Open(changed, versionDiffers, false));
    platform::DeleteFile(path);
    EXPECT_FALSE(ref->Open(changed, versionDiffers, false));
    // The file was open on the previous call, so its loss counts as a change, but not as a version
    // difference.
    EXPECT_TRUE(changed);
    EXPECT_FALSE(versionDiffers);
    EXPECT_EQ(ref->GetDMXFile(), nullptr);
    EXPECT_EQ(app_->Texts(1, 3).size(), 2u) << "reported again after it had been found";
}

TEST_F(Containers, DeleteIfOlderLooksAtTheHeaderVersion) {
    auto* controler = TQControlerCME::Instance();
    auto* ref = static_cast<TDMXCompiledFileRef*>(controler->AddFile("TMBNConsAreas.cme", kDMXSupportedVersion));
    const std::string path = Write("TMBNConsAreas.cme", 9000);
    ASSERT_TRUE(ref->ResolvePath());
    // The comparison is strict: a header version of 9000 is not older than 9000, but is older than
    // 9001. The version given to AddFile plays no part.
    EXPECT_FALSE(ref->DeleteIfOlder(9000));
    EXPECT_TRUE(platform::FileExists(path));
    EXPECT_TRUE(ref->DeleteIfOlder(9001));
    EXPECT_FALSE(platform::FileExists(path));
    EXPECT_EQ(ref->GetPath(), "");
    Write("TMBNConsAreas.cme", 12000);
    // Deleting cleared the path, so the newly written file has to be located again first.
    ASSERT_TRUE(ref->ResolvePath());
    EXPECT_TRUE(ref->DeleteIfOlder(0)) << "version 0 deletes whatever it holds";
}

TEST(ContainerNames, FollowTheProjection) {
    std::vector<std::string> tm, wm;
    ListCMECatalogueFiles(tm, "TM", false);
    ListCMECatalogueFiles(wm, "WM", true);
    // The second list has one name more, WMBNOStd.cme at index 4, which moves the names after it
    // back by one.
    EXPECT_EQ(tm, (std::vector<std::string>{"TMBNNIDyn.cme", "TMBNSIDyn.cme", "TMBNNIStd.cme", "TMBNSIStd.cme",
                                            "TMBNSeaBedContours.cme", "TMBNConsAreas.cme"}));
    EXPECT_EQ(wm, (std::vector<std::string>{"WMBNNIDyn.cme", "WMBNSIDyn.cme", "WMBNNIStd.cme", "WMBNSIStd.cme",
                                            "WMBNOStd.cme", "WMBNSeaBedContours.cme", "WMBNConsAreas.cme"}));
}

TEST_F(Containers, ProductControlerReloadsOnTheBusWithTheProjectionsNames) {
    // Notes each FileOpened call in order, as the name followed by its outcome, so the test can
    // see what a reload did.
    struct Recorder : TB8ControlerCME {
        std::vector<std::string> opened;
        void FileOpened(TDMXCompiledFileRef* ref, bool changed, bool isOpen, bool failed) override {
            opened.push_back(ref->GetName() + (isOpen ? " open" : " missing") + (failed ? " failed" : ""));
        }
    };
    TQControlerIO::AccessInstance(1);
    auto* projection = TQControlerMapDataProjection::Instance();
    // The cast holds only if this call creates the instance through the given factory, so nothing
    // in the test may ask for the controler earlier.
    auto* c = static_cast<Recorder*>(TQControlerCME::Instance([]() -> TQCompiledFileControler* { return new Recorder; }));
    Write("TMBNNIDyn.cme");
    platform::ForceDirectories(dir_ / "app/CME");
    // The locator's kind folder lies beside the name asked for; give it a search folder.
    TQControlerIO::Instance()->AddSearchFolder(dir_ / "user/CME/", nullptr, true);
    TB8ControlerMsg::Instance()->Post(nullptr, {msgAppShown});
    ASSERT_EQ(c->GetCount(), 7) << "six standard containers and the demo map's";
    EXPECT_EQ(c->GetRef(6)->GetName(), "TMBNDemo.cme");
    EXPECT_EQ(c->opened.front(), "TMBNNIDyn.cme open");
    // Only the first container was written, so the next one is noted as missing.
    EXPECT_EQ(c->opened[1], "TMBNSIDyn.cme missing failed");
    EXPECT_FALSE(c->GetRef(0)->IsStreamOpen() && c->GetRef(0)->GetDMXFile()->GetStream() == nullptr);

    // The new projection has to be set before the message is posted, since the reload takes its
    // file names from it.
    projection->CurrentProjection = mpEPSG3857;
    c->opened.clear();
    TB8ControlerMsg::Instance()->Post(nullptr, {msgProjectionSwitchCompiledData});
    ASSERT_EQ(c->GetCount(), 8);
    EXPECT_EQ(c->GetRef(4)->GetName(), "WMBNOStd.cme");
    EXPECT_EQ(c->GetRef(7)->GetName(), "WMBNDemo.cme");
    // One call for each of the eight references; the list was cleared before, so none stem from
    // the first load.
    EXPECT_EQ(c->opened.size(), 8u);

    c->Close();
    EXPECT_EQ(c->GetCount(), 0);
    // The same message filled the list at the start; after Close it must leave it empty.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgAppShown});
    EXPECT_EQ(c->GetCount(), 0) << "no longer subscribed";
}

} // namespace
