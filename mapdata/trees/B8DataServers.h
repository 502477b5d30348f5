#pragma once
// Two data roots of user map data that is not the user's own: the link root
// holds user map-object and icon trees read from other item files; the
// data-server root holds one node per data set that a map-object data
// server offers over the program's TCP request protocol, and each node
// keeps the data set it fetched as a folder of user map objects or icons.
//
// Request (20 bytes, little-endian): magic 0x0AB04D72, kind (directory
// 0x0F572FDC, data set 0x0F572FDB), packet code (0 for the directory), 0, -1.
// Directory reply (tag 0x0231FF07): magic 0x177D8C22, 0, count n, then n
// entries of packet code, stored item ID and a caption (u16 length, bytes).
// Data-set reply (tag 0x0231FF05): an item file of a user map-object folder
// (root class code 9062) or a user icon folder (21130).
//
// A reply replaces what a root or node holds only when it is valid and
// reads whole; anything else leaves the stored nodes and contents as they
// were, so that a bad connection never empties "Brakon.dsd".
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objects/B8Types.h"

class TQTCPClient;

inline constexpr int32_t kDataServerPacketMagic = 0x0AB04D72;
inline constexpr int32_t kDataServerDirectoryRequest = 0x0F572FDC;
inline constexpr int32_t kDataServerDataSetRequest = 0x0F572FDB;
inline constexpr int32_t kDataServerDirectoryMagic = 0x177D8C22;
inline constexpr int32_t kDataServerDirectoryTag = 0x0231FF07;
inline constexpr int32_t kDataServerDataSetTag = 0x0231FF05;
// The request argument every data-server request carries.
inline constexpr int32_t kDataServerRequestArgument = 0x00B8D5E5;
inline constexpr int32_t kDataServerDefaultPort = 2324;
inline constexpr int16_t kUserQMOFolderCode = 9062;
inline constexpr int16_t kUserIconFolderCode = 21130;

// The classes of the user trees these roots hold: the user map-object folder
// and icon folder (a fetched data set) and the linked user map-object and
// icon roots (a linked file). The user-tree unit names them at start-up;
// until it does, nothing of theirs can be fetched, linked or loaded.
struct TB8UserTreeClasses {
    const TQCItemClass* QMOFolder = nullptr;
    const TQCItemClass* IconFolder = nullptr;
    const TQCItemClass* LinkQMORoot = nullptr;
    const TQCItemClass* LinkIconRoot = nullptr;
};
void SetUserTreeClasses(const TB8UserTreeClasses& classes);
const TB8UserTreeClasses& GetUserTreeClasses();

// The 20-byte request packet.
std::string MakeDataServerRequest(int32_t kind, int32_t packetCode);

struct TB8DataServerEntry {
    int32_t PacketCode = 0;
    int32_t StoredID = 0;
    std::string Caption;
};
// Reads a directory payload whole; false (and no entries) when the magic,
// the zero word, the count or any caption does not fit the payload.
bool ParseDataServerDirectory(const std::string& payload, std::vector<TB8DataServerEntry>& entries);

class TB8LinkQMORoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8LinkQMORoot)
public:
    using B8BaseRoot::B8BaseRoot;
    // The linked map-object root (0) and icon root (1).
    int GetAllowedChildClassCount() const override;
    const TQCItemClass* GetAllowedChildClass(int index) const override;
    TQCItem* CreateChild(int16_t classCode, int index, bool assignID) override;
};

// Adds a linked tree read from the file; false when it did not load (the new
// child then carries the error text as its name).
bool LinkUserDataFile(TB8LinkQMORoot* linkRoot, const std::string& fileName, TQCItem*& tree);
bool LinkUserIconFile(TB8LinkQMORoot* linkRoot, const std::string& fileName, TQCItem*& tree);
bool LinkUserDataFile(TB8LinkQMORoot* linkRoot, const std::string& fileName);
bool LinkUserIconFile(TB8LinkQMORoot* linkRoot, const std::string& fileName);

class TB8DataServerQMOProxy;

class TB8DataServerQMORoot : public B8BaseRoot {
    QC_DECLARE_CLASS(TB8DataServerQMORoot)
public:
    enum { piServerName = 3, piServerPort, PropertyCountOfDataServerRoot };
    using B8BaseRoot::B8BaseRoot;

    const std::string& GetServerName() const { return ServerName; }
    void SetServerName(const std::string& value);
    int32_t GetServerPort() const { return ServerPort; }
    void SetServerPort(int32_t value);

    // Asks the server for its data sets; connection failures raise.
    void FetchDirectory();
    // The directory handler: a valid directory replaces the nodes.
    void OnDirectoryData(int32_t tag, const std::string& payload);

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    std::string ServerName;
    int32_t ServerPort = kDataServerDefaultPort;
    std::string Packet; // the last request, kept between calls
};

class TB8DataServerQMOProxy : public B8BaseQC {
    QC_DECLARE_CLASS(TB8DataServerQMOProxy)
public:
    enum { piPacketCode = 3, piServerName, piServerPort, piKeepLocalCopy, PropertyCountOfDataServerNode };
    using B8BaseQC::B8BaseQC;

    int32_t GetPacketCode() const { return PacketCode; }
    // A new code outside construction and loading drops the fetched data.
    void SetPacketCode(int32_t value);
    const std::string& GetServerName() const { return ServerName; }
    void SetServerName(const std::string& value);
    int32_t GetServerPort() const { return ServerPort; }
    void SetServerPort(int32_t value);
    bool GetKeepLocalCopy() const { return KeepLocalCopy; }
    void SetKeepLocalCopy(bool value);

    // Asks the server for this node's data set; connection failures raise.
    void FetchData();
    // The data handler: a valid data set replaces the node's contents.
    void OnDataSetData(int32_t tag, const std::string& payload);

    // The user map-object folder (0) and icon folder (1).
    int GetAllowedChildClassCount() const override;
    const TQCItemClass* GetAllowedChildClass(int index) const override;
    TQCItem* CreateChild(int16_t classCode, int index, bool assignID) override;

    bool GetPropertyBoolean(int index) override;
    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyBoolean(int index, bool value) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    int32_t PacketCode = 0;
    std::string ServerName;
    int32_t ServerPort = kDataServerDefaultPort;
    bool KeepLocalCopy = true;
};
