/*
 * Links user data trees from item files and fetches data sets from a map-object server into tree
 * nodes. A directory reply becomes one node per entry, each given the server's name and port so
 * that it can later fetch its own data set; a data-set reply becomes a folder under that node.
 * Replies are checked before the tree is touched, and the changes run inside an update or a pause
 * in notifications. The link root and the nodes share one class table, which decides the children
 * they accept, so it must be filled before linking or fetching data sets.
 */
#include "mapdata/trees/B8DataServers.h"

#include <algorithm>
#include <memory>

#include "foundation/files/QFileServices.h"
#include "foundation/files/QItemFile.h"
#include "foundation/net/QTCPClient.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8TreeUtils.h"

namespace {

TB8UserTreeClasses& Classes()
{
    // Built on first use, so start-up code in another unit can fill it whatever the order of
    // static initialisation.
    static TB8UserTreeClasses classes;
    return classes;
}

int32_t ReadLE32(const std::string& s, size_t at)
{
    // The caller must have checked that four bytes remain at `at`. Each byte goes through uint8_t
    // first, since a plain char of 0x80 or more could be sign-extended and overwrite the higher
    // bytes. The bytes 22 8C 7D 17 give 0x177D8C22.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
                                static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
                                static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

void AppendLE32(std::string& s, int32_t v)
{
    // Shifting the unsigned value keeps negative numbers well defined: -1 is written as FF FF FF
    // FF.
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k)
        s += static_cast<char>((u >> (8 * k)) & 0xFF);
}

// Of two class slots, those that are set, in order.
int CountSet(const TQCItemClass* a, const TQCItemClass* b) { return (a ? 1 : 0) + (b ? 1 : 0); }

const TQCItemClass* NthSet(const TQCItemClass* a, const TQCItemClass* b, int index)
{
    if (index < 0)
        return nullptr;
    // A set first slot uses up index 0, so the rest of the lookup counts from the second. With
    // both set, index 1 drops to 0 and gives b, while index 2 drops to 1 and gives none; with only
    // b set, index 0 gives b.
    if (a) {
        if (index == 0)
            return a;
        --index;
    }
    return index == 0 ? b : nullptr;
}

// A new item of the class, to become a child of parent (null: a free item).
// Children are made from the container's own allowed classes, never from a
// class that merely shares the code.
TQCItem* NewAllowedChild(TQC* parent, const TQCItemClass* cls, bool assignID)
{
    // Without assignID the item is created with -1 in place of an ID. Otherwise the class decides
    // whether the number is drawn from the persistent or the session sequence.
    int32_t id = -1;
    if (assignID) {
        TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
        id = cls->UsesPersistentIDs() ? ids->NextPersistentID() : ids->NextSessionID();
    }
    return cls->CreateInstance(parent, id, "New " + cls->GetClassCaption());
}

bool LinkTreeFile(TB8LinkQMORoot* linkRoot, int classIndex, const std::string& fileName, TQCItem*& tree)
{
    // Cleared first, so the caller never sees a stale pointer when an early return adds no child.
    tree = nullptr;
    if (!linkRoot)
        return false;
    const TQCItemClass* cls = linkRoot->GetAllowedChildClass(classIndex);
    if (!cls)
        return false;
    // The earlier state is remembered rather than assumed to be off, so a caller that had already
    // paused notifications finds them still paused afterwards.
    const bool wasDisabled = linkRoot->GetNotifyDisabled();
    linkRoot->SetNotifyDisabled(true);
    bool loaded = false;
    try {
        // The child joins the root before the file is read into it and stays there when loading
        // fails, so `tree` can be set although the result is false.
        tree = linkRoot->AddAllowedChildByIndex(classIndex);
        if (tree) {
            std::string error;
            int32_t caller = 0;
            // Any file-type code: the program's own data files carry that of
            // its data roots; the root class code still has to match.
            loaded = LoadItemFromFile(tree, kAppItemFileType, caller, cls->GetClassCode(), true, true, fileName,
                                      false, false, error);
            tree->SetDisplayName(loaded ? fileName : error);
        }
    } catch (...) {
        // A failed load may already have added the child, so the root is still announced as
        // changed before the exception goes on.
        linkRoot->SetNotifyDisabled(wasDisabled);
        linkRoot->Notify(linkRoot, cfLoaded, true);
        throw;
    }
    linkRoot->SetNotifyDisabled(wasDisabled);
    // One notice for the whole tree, sent after the earlier state is back, stands in for those
    // held back during the load.
    linkRoot->Notify(linkRoot, cfLoaded, true);
    return loaded;
}

} // namespace

void SetUserTreeClasses(const TB8UserTreeClasses& classes) { Classes() = classes; }

const TB8UserTreeClasses& GetUserTreeClasses() { return Classes(); }

std::string MakeDataServerRequest(int32_t kind, int32_t packetCode)
{
    // Five words of four bytes make the 20 bytes; the order is fixed by the protocol.
    std::string packet;
    AppendLE32(packet, kDataServerPacketMagic);
    AppendLE32(packet, kind);
    AppendLE32(packet, packetCode);
    AppendLE32(packet, 0);
    AppendLE32(packet, -1);
    return packet;
}

bool ParseDataServerDirectory(const std::string& payload, std::vector<TB8DataServerEntry>& entries)
{
    entries.clear();
    // The size test comes first because the three header words are read without further checks.
    if (payload.size() < 12 || ReadLE32(payload, 0) != kDataServerDirectoryMagic || ReadLE32(payload, 4) != 0)
        return false;
    // Taken as unsigned, a negative count turns into a huge one and fails the bound below. That
    // bound also limits the reserve: a payload of 32 bytes leaves 20 after the header, so at most
    // 2 entries pass.
    const auto count = static_cast<uint32_t>(ReadLE32(payload, 8));
    // Every entry takes at least 10 bytes: a count that cannot fit is garbled.
    if (count > (payload.size() - 12) / 10)
        return false;
    // Entries gather in a local list and are handed over only at the end, so a caption cut short
    // in the last entry still leaves the caller's list empty.
    std::vector<TB8DataServerEntry> read;
    read.reserve(count);
    size_t at = 12;
    for (uint32_t k = 0; k < count; ++k) {
        // `at` never passes the payload size, because each advance follows a check; the unsigned
        // subtraction therefore cannot wrap.
        if (payload.size() - at < 10)
            return false;
        TB8DataServerEntry e;
        e.PacketCode = ReadLE32(payload, at);
        e.StoredID = ReadLE32(payload, at + 4);
        // Low byte first: 05 01 means 5 + 256 = 261 caption bytes. An empty caption is accepted.
        const size_t length = static_cast<uint8_t>(payload[at + 8]) | static_cast<uint8_t>(payload[at + 9]) << 8;
        at += 10;
        if (payload.size() - at < length)
            return false;
        e.Caption = payload.substr(at, length);
        at += length;
        read.push_back(std::move(e));
    }
    entries = std::move(read);
    return true;
}

// ---- TB8LinkQMORoot -------------------------------------------------------------

QC_DEFINE_CLASS(TB8LinkQMORoot, {
    .Name = "TB8LinkQMORoot",
    .Parent = &B8BaseRoot::StaticClass,
    .Code = 9080,
    .Caption = "Linked User Data",
    .ImageIndex = 128,
    .ChildClasses = std::vector<TQCClassRef>{},
})

int TB8LinkQMORoot::GetAllowedChildClassCount() const
{
    return CountSet(Classes().LinkQMORoot, Classes().LinkIconRoot);
}

const TQCItemClass* TB8LinkQMORoot::GetAllowedChildClass(int index) const
{
    return NthSet(Classes().LinkQMORoot, Classes().LinkIconRoot, index);
}

TQCItem* TB8LinkQMORoot::CreateChild(int16_t classCode, int index, bool assignID)
{
    // The code is looked up among the classes allowed now, so a code whose class is not registered
    // yet gives no child.
    const TQCItemClass* cls = GetAllowedChildClassByCode(classCode);
    TQCItem* child = cls ? NewAllowedChild(this, cls, assignID) : nullptr;
    if (!child)
        return nullptr;
    InsertChild(child, index, true);
    return child;
}

bool LinkUserDataFile(TB8LinkQMORoot* linkRoot, const std::string& fileName, TQCItem*& tree)
{
    return LinkTreeFile(linkRoot, 0, fileName, tree);
}

bool LinkUserIconFile(TB8LinkQMORoot* linkRoot, const std::string& fileName, TQCItem*& tree)
{
    return LinkTreeFile(linkRoot, 1, fileName, tree);
}

bool LinkUserDataFile(TB8LinkQMORoot* linkRoot, const std::string& fileName)
{
    TQCItem* tree = nullptr;
    return LinkUserDataFile(linkRoot, fileName, tree);
}

bool LinkUserIconFile(TB8LinkQMORoot* linkRoot, const std::string& fileName)
{
    TQCItem* tree = nullptr;
    return LinkUserIconFile(linkRoot, fileName, tree);
}

// ---- TB8DataServerQMORoot ------------------------------------------------------------

QC_DEFINE_CLASS(TB8DataServerQMORoot, {
    .Name = "TB8DataServerQMORoot",
    .Parent = &B8BaseRoot::StaticClass,
    .Code = 9081,
    .Caption = "Map Server Data",
    .ImageIndex = 132,
    .Properties = {{"DSN", "Data Server Name", ptString, pstPlain}, {"DSP", "Data Server Port", ptNumber, pstInt32}},
    .ChildClasses = std::vector<TQCClassRef>{&TB8DataServerQMOProxy::StaticClass},
})

void TB8DataServerQMORoot::SetServerName(const std::string& value)
{
    if (value == ServerName)
        return;
    ServerName = value;
    Notify(this, cfValue, true);
}

void TB8DataServerQMORoot::SetServerPort(int32_t value)
{
    if (value == ServerPort)
        return;
    ServerPort = value;
    Notify(this, cfValue, true);
}

void TB8DataServerQMORoot::FetchDirectory()
{
    if (ServerName.empty())
        return;
    TQTCPClient client(ServerName, ServerPort);
    // The handler holds a bare pointer to this root, so the root must stay alive while the request
    // runs.
    client.OnData = [this](TQTCPClient*, int32_t tag, const std::string& payload) { OnDirectoryData(tag, payload); };
    Packet = MakeDataServerRequest(kDataServerDirectoryRequest, 0);
    client.Request(kDataServerRequestArgument, cQTCPTaggedDataStreamQuery, &Packet);
}

void TB8DataServerQMORoot::OnDirectoryData(int32_t tag, const std::string& payload)
{
    std::vector<TB8DataServerEntry> entries;
    // Tag and payload are checked before the update begins, so a rejected reply causes neither a
    // change nor a notice.
    if (tag != kDataServerDirectoryTag || !ParseDataServerDirectory(payload, entries))
        return;
    BeginUpdate();
    try {
        ClearChildren();
        for (const TB8DataServerEntry& e : entries) {
            auto* node =
                dynamic_cast<TB8DataServerQMOProxy*>(AddChildOfClass(&TB8DataServerQMOProxy::StaticClass()));
            // An entry whose node could not be made is skipped; the others are still added.
            if (!node)
                continue;
            node->SetDisplayName(e.Caption);
            node->SetPacketCode(e.PacketCode);
            // The node keeps its own copy of the address. Changing the root's name or port later
            // does not reach existing nodes until a directory is read again.
            node->SetServerPort(ServerPort);
            node->SetServerName(ServerName);
            node->SetStoredID(e.StoredID);
        }
    } catch (...) {
        // Closes the update on the failure path too; otherwise the root would stay in its updating
        // state.
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

long double TB8DataServerQMORoot::GetPropertyNumber(int index)
{
    // Property indices follow the enum, where the name is 3 and the port 4; other indices belong
    // to the base class.
    return index == piServerPort ? ServerPort : B8BaseRoot::GetPropertyNumber(index);
}

std::string TB8DataServerQMORoot::GetPropertyString(int index)
{
    return index == piServerName ? ServerName : B8BaseRoot::GetPropertyString(index);
}

void TB8DataServerQMORoot::SetPropertyNumber(int index, long double value)
{
    if (index != piServerPort)
        return B8BaseRoot::SetPropertyNumber(index, value);
    // Going through the setter keeps the comparison with the old value and the change notice.
    SetServerPort(RoundToInt32(value));
}

void TB8DataServerQMORoot::SetPropertyString(int index, const std::string& value)
{
    if (index != piServerName)
        return B8BaseRoot::SetPropertyString(index, value);
    SetServerName(value);
}

// ---- TB8DataServerQMOProxy --------------------------------------------------------------

QC_DEFINE_CLASS(TB8DataServerQMOProxy, {
    .Name = "TB8DataServerQMOProxy",
    .Parent = &B8BaseQC::StaticClass,
    .Code = 9082,
    .Caption = "Map Server Data Node",
    .ImageIndex = 133,
    .Properties =
        {
            {"DSPC", "Data Server Packet Code", ptNumber, pstInt32},
            {"DSN", "Data Server Name", ptString, pstPlain},
            {"DSP", "Data Server Port", ptNumber, pstInt32},
            {"KLC", "Keep Local Copy", ptBoolean, pstYesNo},
        },
    .ChildClasses = std::vector<TQCClassRef>{},
})

void TB8DataServerQMOProxy::SetPacketCode(int32_t value)
{
    if (value == PacketCode)
        return;
    // The children belong to the old code's data set, so they go before the new code is stored.
    // While the node is being built, loaded or destroyed they are left alone, so that setting the
    // property then does not discard them.
    if (!(StateFlags & (isConstructing | isLoading | isDestroying)))
        ClearChildren();
    PacketCode = value;
    Notify(this, cfValue, true);
}

void TB8DataServerQMOProxy::SetServerName(const std::string& value)
{
    if (value == ServerName)
        return;
    ServerName = value;
    Notify(this, cfValue, true);
}

void TB8DataServerQMOProxy::SetServerPort(int32_t value)
{
    if (value == ServerPort)
        return;
    ServerPort = value;
    Notify(this, cfValue, true);
}

void TB8DataServerQMOProxy::SetKeepLocalCopy(bool value)
{
    if (value == KeepLocalCopy)
        return;
    KeepLocalCopy = value;
    Notify(this, cfValue, true);
}

void TB8DataServerQMOProxy::FetchData()
{
    // A node starts with code 0, which names no data set, so nothing is sent until a positive code
    // is set.
    if (ServerName.empty() || PacketCode <= 0)
        return;
    TQTCPClient client(ServerName, ServerPort);
    client.OnData = [this](TQTCPClient*, int32_t tag, const std::string& payload) { OnDataSetData(tag, payload); };
    const std::string packet = MakeDataServerRequest(kDataServerDataSetRequest, PacketCode);
    client.Request(kDataServerRequestArgument, cQTCPTaggedDataStreamQuery, &packet);
}

void TB8DataServerQMOProxy::OnDataSetData(int32_t tag, const std::string& payload)
{
    if (tag != kDataServerDataSetTag || payload.empty())
        return;
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
    int32_t marker = 0, caller = 0, date = 0;
    int16_t classCode = 0;
    std::string error;
    // The header is read on its own first because its class code decides which kind of folder has
    // to be created for the unpacking.
    ReadItemFileHeader(bytes, payload.size(), kAppItemFileType, marker, caller, classCode, date, error, false, false);
    if (!error.empty() || marker != kItemFileMarker)
        return;
    const TQCItemClass* cls = nullptr;
    // Only the two folder codes go on to the lookup, and it still gives none when that class is
    // not registered. So 9062 selects the map-object folder, 21130 the icon folder, and 9081 ends
    // here.
    if (classCode == kUserQMOFolderCode || classCode == kUserIconFolderCode)
        cls = GetAllowedChildClassByCode(classCode);
    if (!cls)
        return;
    // The data set is read into a free folder first: only a folder that
    // unpacked whole takes the place of what the node holds.
    std::unique_ptr<TQCItem> folder(NewAllowedChild(nullptr, cls, true));
    if (!folder)
        return;
    error = UnpackItemWithHeader(folder.get(), bytes, payload.size(), kAppItemFileType, false, false, true, true,
                                 false);
    // Returning here frees the half-read folder through its unique_ptr, and the node's present
    // contents stay.
    if (!error.empty())
        return;
    BeginUpdate();
    try {
        // Old contents go first, so the node ends up with just the new folder, whose ownership
        // passes to the tree.
        ClearChildren();
        AdoptChild(std::move(folder));
    } catch (...) {
        EndUpdate(true);
        throw;
    }
    EndUpdate(true);
}

int TB8DataServerQMOProxy::GetAllowedChildClassCount() const
{
    return CountSet(Classes().QMOFolder, Classes().IconFolder);
}

const TQCItemClass* TB8DataServerQMOProxy::GetAllowedChildClass(int index) const
{
    // Positions count registered classes only, in step with the count above, so a loop up to that
    // count meets no null.
    return NthSet(Classes().QMOFolder, Classes().IconFolder, index);
}

TQCItem* TB8DataServerQMOProxy::CreateChild(int16_t classCode, int index, bool assignID)
{
    const TQCItemClass* cls = GetAllowedChildClassByCode(classCode);
    TQCItem* child = cls ? NewAllowedChild(this, cls, assignID) : nullptr;
    if (!child)
        return nullptr;
    InsertChild(child, index, true);
    return child;
}

bool TB8DataServerQMOProxy::GetPropertyBoolean(int index)
{
    return index == piKeepLocalCopy ? KeepLocalCopy : B8BaseQC::GetPropertyBoolean(index);
}

long double TB8DataServerQMOProxy::GetPropertyNumber(int index)
{
    switch (index) {
    case piPacketCode: return PacketCode;
    case piServerPort: return ServerPort;
    default: return B8BaseQC::GetPropertyNumber(index);
    }
}

std::string TB8DataServerQMOProxy::GetPropertyString(int index)
{
    return index == piServerName ? ServerName : B8BaseQC::GetPropertyString(index);
}

void TB8DataServerQMOProxy::SetPropertyBoolean(int index, bool value)
{
    if (index != piKeepLocalCopy)
        return B8BaseQC::SetPropertyBoolean(index, value);
    SetKeepLocalCopy(value);
}

void TB8DataServerQMOProxy::SetPropertyNumber(int index, long double value)
{
    switch (index) {
    // Takes the setter's path, so a changed code entered as a property also drops the fetched
    // data.
    case piPacketCode: SetPacketCode(RoundToInt32(value)); break;
    case piServerPort: SetServerPort(RoundToInt32(value)); break;
    default: B8BaseQC::SetPropertyNumber(index, value);
    }
}

void TB8DataServerQMOProxy::SetPropertyString(int index, const std::string& value)
{
    if (index != piServerName)
        return B8BaseQC::SetPropertyString(index, value);
    // An unchanged name sends no notice, and a changed one leaves the fetched children in place.
    SetServerName(value);
}
