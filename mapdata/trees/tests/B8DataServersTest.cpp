#include "mapdata/trees/B8DataServers.h"

#include <gtest/gtest.h>

#include "foundation/base/QSError.h"
#include "foundation/files/QItemFile.h"
#include "foundation/net/QTCPClient.h"
#include "mapdata/trees/tests/support/FakeDataServer.h"
#include "mapdata/trees/tests/support/TreeFiles.h"
#include "mapdata/trees/tests/support/UserTreeStandIns.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::DataServerReply;
using testsupport::FakeDataServer;
using testsupport::TStandInUserFolder;

namespace {

// Writes the low byte first on any machine, since it shifts the value instead of copying its
// memory: 12 becomes 0C 00 00 00. The cast to unsigned keeps sign bits out of the shift.
void Put32(std::string& s, int32_t v)
{
    for (int k = 0; k < 4; ++k)
        s += static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF);
}

// The payload is a 12-byte header (magic, zero, count) and then, for each entry, two 32-bit
// numbers, a 16-bit caption length and the caption. A negative count stands for the real number of
// entries; a test passes another one to make the header disagree with what follows. For kThree the
// result is 12 + 14 + 16 + 10 = 52 bytes.
std::string Directory(const std::vector<TB8DataServerEntry>& entries, int32_t count = -1)
{
    std::string s;
    Put32(s, kDataServerDirectoryMagic);
    Put32(s, 0);
    Put32(s, count < 0 ? static_cast<int32_t>(entries.size()) : count);
    for (const auto& e : entries) {
        Put32(s, e.PacketCode);
        Put32(s, e.StoredID);
        // The length goes out as two bytes, low byte first, and no terminator follows the text. An
        // empty caption therefore takes up just these two bytes.
        s += static_cast<char>(e.Caption.size() & 0xFF);
        s += static_cast<char>(e.Caption.size() >> 8);
        s += e.Caption;
    }
    return s;
}

// The third entry has no caption, which makes it the shortest one possible, ten bytes. It still
// has to become a node, and its name is then empty.
const std::vector<TB8DataServerEntry> kThree{{11, 501, "Huts"}, {12, 502, "Tracks"}, {13, 503, ""}};

// An item file of a stand-in folder of the class, with two notes below it.
std::string DataSet(const TQCItemClass& cls, const std::string& note, int32_t fileType = kAppItemFileType)
{
    std::unique_ptr<TQCItem> folder(cls.CreateInstance(nullptr, -1, "Served"));
    // The class passed in has to derive from TStandInUserFolder, because the result of the cast is
    // used at once.
    auto* f = dynamic_cast<TStandInUserFolder*>(folder.get());
    f->Note = note;
    for (const char* child : {"one", "two"}) {
        auto* c = dynamic_cast<TStandInUserFolder*>(f->AddChildOfClass(&TStandInUserFolder::StaticClass()));
        c->SetDisplayName(child);
        c->Note = child;
    }
    TQByteBuffer buffer;
    // The file type ends up in the header of the item file, so a test can ask for a file that is
    // whole in every other respect but carries a different type.
    PackItemWithHeader(folder.get(), true, buffer, fileType, 0, 0, true);
    return std::string(buffer.begin(), buffer.end());
}

std::vector<std::string> Names(TQC* c)
{
    std::vector<std::string> names;
    for (int i = 0; i < c->GetChildCount(); ++i)
        names.push_back(c->GetChild(i)->GetDisplayName());
    return names;
}

// Gives each test a root or a node that already holds contents, put there without a network. That
// is what the tests on bad replies need: they can tell contents that were kept from contents that
// were never there.
class DataServers : public ::testing::Test {
protected:
    // Built before the body of each test and destroyed after it, as gtest makes a new fixture
    // object per test.
    testsupport::StandInUserTrees trees;

    // A root that already holds the three nodes of a good directory.
    std::unique_ptr<TB8DataServerQMORoot> RootWithNodes()
    {
        auto root = NewItem<TB8DataServerQMORoot>();
        root->SetServerName("127.0.0.1");
        root->OnDirectoryData(kDataServerDirectoryTag, Directory(kThree));
        // EXPECT is used because an ASSERT returns without a value, which does not compile in a
        // function that returns the root.
        EXPECT_EQ(root->GetChildCount(), 3);
        return root;
    }

    // A node holding a fetched data set noted "stored".
    std::unique_ptr<TB8DataServerQMOProxy> NodeWithData()
    {
        auto node = NewItem<TB8DataServerQMOProxy>();
        node->SetServerName("127.0.0.1");
        // The packet code has to be set before the data arrives, since changing it later removes
        // the fetched folder.
        node->SetPacketCode(12);
        node->OnDataSetData(kDataServerDataSetTag, DataSet(testsupport::TStandInUserQMOFolder::StaticClass(), "stored"));
        EXPECT_EQ(node->GetChildCount(), 1);
        return node;
    }

    // Gives back the note of the only child, or a text such as "(0 children)" when there is not
    // exactly one. A failed comparison then prints what was found, and GetChild(0) is not called
    // on an empty node.
    static std::string StoredNote(TB8DataServerQMOProxy* node)
    {
        if (node->GetChildCount() != 1)
            return "(" + std::to_string(node->GetChildCount()) + " children)";
        return dynamic_cast<TStandInUserFolder*>(node->GetChild(0))->Note;
    }
};

} // namespace

// The two requests as they go on the wire, written out by hand.
TEST(DataServerRequest, TheTwentyBytesOfEachKind)
{
    // The length is passed along because the literal holds zero bytes; without it the string would
    // end at the first one, after eight bytes. The two requests differ in their second word, DC
    // against DB, and in the packet code.
    const std::string directory("\x72\x4D\xB0\x0A"   // magic
                                "\xDC\x2F\x57\x0F"   // directory
                                "\x00\x00\x00\x00"   // packet code
                                "\x00\x00\x00\x00"
                                "\xFF\xFF\xFF\xFF",
                                20);
    const std::string dataSet("\x72\x4D\xB0\x0A"     // magic
                              "\xDB\x2F\x57\x0F"     // data set
                              "\x0C\x00\x00\x00"     // packet code 12
                              "\x00\x00\x00\x00"
                              "\xFF\xFF\xFF\xFF",
                              20);
    EXPECT_EQ(MakeDataServerRequest(kDataServerDirectoryRequest, 0), directory);
    EXPECT_EQ(MakeDataServerRequest(kDataServerDataSetRequest, 12), dataSet);
}

TEST_F(DataServers, DirectoryFromTheServer)
{
    FakeDataServer server({{kDataServerDirectoryTag, Directory(kThree)}});
    auto root = NewItem<TB8DataServerQMORoot>();
    root->SetServerName("127.0.0.1");
    root->SetServerPort(server.Port());
    root->FetchDirectory();
    // The server's record is read only after Join, here and in the other tests that run a fake
    // server.
    server.Join();
    ASSERT_EQ(server.Error(), "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Type, cQTCPTaggedDataStreamQuery);
    EXPECT_EQ(requests[0].Argument, kDataServerRequestArgument);
    EXPECT_EQ(requests[0].Text, "");
    EXPECT_EQ(requests[0].Stream, std::string("\x72\x4D\xB0\x0A\xDC\x2F\x57\x0F\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF", 20));
    EXPECT_EQ(requests[0].Stream.size(), 20u);

    // The nodes stand in the order of the directory entries, and the entry without a caption is
    // not skipped.
    EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"Huts", "Tracks", ""}));
    auto* node = dynamic_cast<TB8DataServerQMOProxy*>(root->GetChild(1));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetPacketCode(), 12);
    // Name and port are not part of the directory payload: the node has them from the root that
    // fetched it.
    EXPECT_EQ(node->GetServerName(), "127.0.0.1");
    EXPECT_EQ(node->GetServerPort(), server.Port());
    EXPECT_EQ(node->GetStoredID(), 502);
    EXPECT_TRUE(node->GetKeepLocalCopy());
}

TEST_F(DataServers, BadDirectoryRepliesKeepTheNodes)
{
    std::string truncated = Directory(kThree);
    // The last entry is ten bytes long, so cutting three takes its caption length and one byte of
    // its stored ID.
    truncated.resize(truncated.size() - 3);
    std::string captionPastEnd = Directory({{11, 1, "Huts"}});
    // Byte 20 is the low byte of the first caption length: 12 bytes of header plus two 32-bit
    // numbers. Only the four characters of "Huts" follow it.
    captionPastEnd[12 + 8] = 40; // caption length beyond the payload
    std::string wrongMagic = Directory(kThree);
    wrongMagic[0] ^= 1;
    std::string notZero = Directory(kThree);
    notZero[4] = 1;
    struct Row {
        const char* what;
        DataServerReply reply;
    } rows[] = {
        {"wrong tag", {kDataServerDataSetTag, Directory(kThree)}},
        {"empty payload", {kDataServerDirectoryTag, ""}},
        {"truncated payload", {kDataServerDirectoryTag, truncated}},
        {"caption past the end", {kDataServerDirectoryTag, captionPastEnd}},
        {"count beyond the entries", {kDataServerDirectoryTag, Directory(kThree, 4)}},
        {"huge count", {kDataServerDirectoryTag, Directory(kThree, 0x7FFFFFFF)}},
        {"wrong magic", {kDataServerDirectoryTag, wrongMagic}},
        {"second word not zero", {kDataServerDirectoryTag, notZero}},
        {"error reply", {0, "", cQTCPErrorHandlerFailed}},
    };
    // Every row starts from a new root with three nodes and its own server that has one reply to
    // give. None of these replies raises to the caller, in contrast to a refused connection.
    for (const Row& row : rows) {
        auto root = RootWithNodes();
        FakeDataServer server({row.reply});
        root->SetServerPort(server.Port());
        root->FetchDirectory();
        server.Join();
        EXPECT_EQ(server.Error(), "") << row.what;
        EXPECT_EQ(Names(root.get()), (std::vector<std::string>{"Huts", "Tracks", ""})) << row.what;
    }
}

TEST_F(DataServers, NoServerNameOrNoServer)
{
    auto root = RootWithNodes();
    root->SetServerName("");
    root->FetchDirectory(); // nothing happens
    EXPECT_EQ(root->GetChildCount(), 3);

    // A refused connection raises to the caller and keeps the nodes.
    platform::TcpListener closed;
    // Port 0 lets the system pick a free port. It is read before Close, and once the listener is
    // closed nobody answers there, so the connection is refused.
    closed.Listen("127.0.0.1", 0);
    const int port = closed.Port();
    closed.Close();
    root->SetServerName("127.0.0.1");
    root->SetServerPort(port);
    EXPECT_THROW(root->FetchDirectory(), EQSError);
    EXPECT_EQ(root->GetChildCount(), 3);
}

TEST_F(DataServers, DataSetFromTheServer)
{
    // The node already holds a folder of another class noted "stored", so the checks below tell
    // replacing from adding: one child, of the new class, noted "fresh".
    auto node = NodeWithData();
    FakeDataServer server(
        {{kDataServerDataSetTag, DataSet(testsupport::TStandInUserIconFolder::StaticClass(), "fresh")}});
    node->SetServerPort(server.Port());
    node->FetchData();
    server.Join();
    ASSERT_EQ(server.Error(), "");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Stream,
              std::string("\x72\x4D\xB0\x0A\xDB\x2F\x57\x0F\x0C\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF", 20));
    ASSERT_EQ(node->GetChildCount(), 1);
    auto* folder = dynamic_cast<testsupport::TStandInUserIconFolder*>(node->GetChild(0));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->Note, "fresh");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"one", "two"}));
    // The folder was packed as a root of its own, so its depth has to follow from the node it now
    // hangs below.
    EXPECT_EQ(folder->GetDepth(), node->GetDepth() + 1);
}

TEST_F(DataServers, BadDataSetRepliesKeepTheContents)
{
    const std::string good = DataSet(testsupport::TStandInUserQMOFolder::StaticClass(), "fresh");
    std::string truncated = good;
    truncated.resize(good.size() - 5);
    std::string lengthOff = good;
    // The first word of the header is the length; flipping its lowest bit puts it off by one.
    lengthOff[0] ^= 1;
    std::string damagedTree = good;
    // The tree begins at byte 40, behind the header. With both low bytes at FF the size stored for
    // its root record is at least 65535.
    damagedTree[40 + 4] = static_cast<char>(0xFF); // the root record's size
    damagedTree[40 + 5] = static_cast<char>(0xFF);
    std::string encrypted = good;
    encrypted[4] = 0x3D; // 111222333 = 0x06A11D3D
    encrypted[5] = 0x1D;
    encrypted[6] = static_cast<char>(0xA1);
    encrypted[7] = 0x06;
    struct Row {
        const char* what;
        DataServerReply reply;
    } rows[] = {
        {"wrong tag", {kDataServerDirectoryTag, good}},
        {"empty payload", {kDataServerDataSetTag, ""}},
        {"truncated item file", {kDataServerDataSetTag, truncated}},
        {"header length off", {kDataServerDataSetTag, lengthOff}},
        {"another file type", {kDataServerDataSetTag, DataSet(testsupport::TStandInUserQMOFolder::StaticClass(), "x", 5)}},
        {"another root class", {kDataServerDataSetTag, DataSet(testsupport::TStandInLinkQMORoot::StaticClass(), "x")}},
        {"damaged tree", {kDataServerDataSetTag, damagedTree}},
        {"enciphered", {kDataServerDataSetTag, encrypted}},
        {"not an item file", {kDataServerDataSetTag, std::string(100, 'x')}},
    };
    // The replies that carry a tree note it "fresh" or "x", so taking one over would show in the
    // note. A file that is whole but has another type or another root class is refused just like a
    // damaged one.
    for (const Row& row : rows) {
        auto node = NodeWithData();
        FakeDataServer server({row.reply});
        node->SetServerPort(server.Port());
        node->FetchData();
        server.Join();
        EXPECT_EQ(server.Error(), "") << row.what;
        EXPECT_EQ(StoredNote(node.get()), "stored") << row.what;
    }
}

TEST_F(DataServers, PacketCodeAndStoredTrees)
{
    testsupport::TempDir dir;
    auto root = NewItem<TB8DataServerQMORoot>();
    root->SetServerName("maps.example");
    auto* node = dynamic_cast<TB8DataServerQMOProxy*>(root->AddChildOfClass(&TB8DataServerQMOProxy::StaticClass()));
    node->SetPacketCode(12);
    node->OnDataSetData(kDataServerDataSetTag, DataSet(testsupport::TStandInUserQMOFolder::StaticClass(), "kept"));
    ASSERT_EQ(StoredNote(node), "kept");

    // Loading a stored tree with a packet code keeps the fetched folder.
    ASSERT_EQ(testsupport::SaveTree(root.get(), dir / "Brakon.dsd"), "");
    // A second root reads the file, so what is checked below can only come from the file and not
    // from the tree that was saved.
    auto loaded = NewItem<TB8DataServerQMORoot>();
    ASSERT_EQ(testsupport::LoadTree(loaded.get(), dir / "Brakon.dsd"), "");
    EXPECT_EQ(loaded->GetServerName(), "maps.example");
    ASSERT_EQ(loaded->GetChildCount(), 1);
    auto* again = dynamic_cast<TB8DataServerQMOProxy*>(loaded->GetChild(0));
    EXPECT_EQ(again->GetPacketCode(), 12);
    EXPECT_EQ(StoredNote(again), "kept");
    EXPECT_EQ(Names(dynamic_cast<TQC*>(again->GetChild(0))), (std::vector<std::string>{"one", "two"}));

    // Changing the packet code removes the fetched folder.
    again->SetPacketCode(13);
    // The folder belongs to the old code; keeping it would show the data of packet 12 under packet
    // 13.
    EXPECT_EQ(again->GetChildCount(), 0);
    // Without a packet code nothing is asked for.
    again->SetPacketCode(0);
    // The test ends here without a check: it passes as long as the call returns without raising.
    again->FetchData();
}

TEST_F(DataServers, LinkingFiles)
{
    testsupport::TempDir dir;
    {
        std::unique_ptr<TQCItem> tree(testsupport::TStandInLinkQMORoot::StaticClass().CreateInstance(nullptr, -1, "x"));
        dynamic_cast<TStandInUserFolder*>(tree.get())->Note = "linked";
        ASSERT_EQ(testsupport::SaveTree(tree.get(), dir / "other.ume"), "");
        std::unique_ptr<TQCItem> icons(testsupport::TStandInLinkIconRoot::StaticClass().CreateInstance(nullptr, -1, "y"));
        ASSERT_EQ(testsupport::SaveTree(icons.get(), dir / "other.ui"), "");
    }
    auto link = NewItem<TB8LinkQMORoot>();
    int loadedNotices = 0;
    // Counts the notices that carry cfLoaded. The address of the counter also serves as the
    // subscriber's key, by which UnsubscribeAll finds it at the end, before the counter and the
    // handler go out of scope.
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) {
        loadedNotices += (f & cfLoaded) ? 1 : 0;
    }, "l");
    TQObserverManager::Instance()->Subscribe(&loadedNotices, link.get(), h, cfLoaded, true);

    TQCItem* tree = nullptr;
    ASSERT_TRUE(LinkUserDataFile(link.get(), dir / "other.ume", tree));
    ASSERT_NE(tree, nullptr);
    // A file that was linked goes by its path as caption.
    EXPECT_EQ(tree->GetDisplayName(), dir / "other.ume");
    EXPECT_EQ(dynamic_cast<TStandInUserFolder*>(tree)->Note, "linked");
    EXPECT_TRUE(LinkUserIconFile(link.get(), dir / "other.ui"));

    // An icon file through the data link fails with the reader's text as caption.
    EXPECT_FALSE(LinkUserDataFile(link.get(), dir / "other.ui", tree));
    EXPECT_EQ(tree->GetDisplayName(), "Incorrect file format for New Shapes & Text");
    EXPECT_FALSE(LinkUserDataFile(link.get(), dir / "missing.ume"));
    // Each of the four calls leaves a child and sends one notice, the two that failed included.
    EXPECT_EQ(link->GetChildCount(), 4);
    EXPECT_EQ(loadedNotices, 4);
    TQObserverManager::Instance()->UnsubscribeAll(&loadedNotices);
}

TEST_F(DataServers, LinkingTheProgramsOwnDataFiles)
{
    // The user data files (".ume", ".ui") carry the file-type code of the
    // program's data files, not that of exported items: linking one of them
    // answered "Unknown file format.". The root class still has to match.
    testsupport::TempDir dir;
    const int32_t dataFileType = 0x38424B4E;
    {
        std::unique_ptr<TQCItem> tree(testsupport::TStandInLinkQMORoot::StaticClass().CreateInstance(nullptr, -1, "x"));
        dynamic_cast<TStandInUserFolder*>(tree.get())->Note = "own";
        // The last argument replaces the file type SaveTree would write by default; apart from
        // that these files are made as in the test before.
        ASSERT_EQ(testsupport::SaveTree(tree.get(), dir / "own.ume", dataFileType), "");
        std::unique_ptr<TQCItem> icons(testsupport::TStandInLinkIconRoot::StaticClass().CreateInstance(nullptr, -1, "y"));
        ASSERT_EQ(testsupport::SaveTree(icons.get(), dir / "own.ui", dataFileType), "");
    }
    auto link = NewItem<TB8LinkQMORoot>();
    TQCItem* tree = nullptr;
    ASSERT_TRUE(LinkUserDataFile(link.get(), dir / "own.ume", tree));
    EXPECT_EQ(tree->GetDisplayName(), dir / "own.ume");
    EXPECT_EQ(dynamic_cast<TStandInUserFolder*>(tree)->Note, "own");
    EXPECT_TRUE(LinkUserIconFile(link.get(), dir / "own.ui"));
    EXPECT_FALSE(LinkUserDataFile(link.get(), dir / "own.ui", tree));
    EXPECT_EQ(tree->GetDisplayName(), "Incorrect file format for New Shapes & Text");
}

TEST(DataServerDirectory, ParsesWhole)
{
    std::vector<TB8DataServerEntry> entries;
    ASSERT_TRUE(ParseDataServerDirectory(Directory(kThree), entries));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Caption, "Huts");
    EXPECT_EQ(entries[2].StoredID, 503);
    // The vector still holds three entries here, so this also shows that parsing replaces the old
    // contents. A directory with a count of zero is valid.
    ASSERT_TRUE(ParseDataServerDirectory(Directory({}), entries));
    EXPECT_TRUE(entries.empty());
    // Eleven bytes are one short of the header.
    EXPECT_FALSE(ParseDataServerDirectory(std::string(11, '\0'), entries));
}
