#pragma once
// TQCBaseMO: the tree item that owns one map-data block (see
// mapdata/objects/QMOBlock.h). Every vector layer, icon collection and data
// set cell is one of these or a descendant; collections nest (a child class
// is TQCBaseMO itself).
//
// The block is published as binary property 3 "Map Data" (tag "MPD",
// sub-type 28), so it is packed and unpacked with the item tree.
//
// Ownership: the block is one std::malloc allocation of Capacity bytes. The
// collection owns it exactly when the capacity is non-zero; a block with
// capacity 0 is borrowed (see BorrowMapData): it is never freed,
// reallocated or replaced here. An operation that needs more room copies a
// borrowed block into an owned one first.
//
// Replacing the block (property "MPD", SetMapData, LoadMapDataFile):
// - the same pointer changes nothing;
// - bytes that begin with the 16-bit word 28 and are at least 5 long are a
//   map-data block: they must pass CheckMapDataBlock, else they are refused
//   (the old block stays, the reason is kept in GetMapDataError and logged
//   in the application's error log); a sound block replaces an owned block
//   by a copy of exactly its bytes;
// - nil or at most 4 bytes clear an owned block;
// - bytes with another first word leave the block as it is, silently.
//
// Every operation here that changes the block calls MapDataChanged (a
// subclass drops what it derived from the block there). Code that edits the
// block in place through GetMapData calls MapDataChanged when done, and
// notifies as it sees fit.
//
// Change flags raised: 66 (map-object content + value) for a replaced,
// cleared, appended, reset or assigned block, with child added (74) when the
// object count grew and child removed (70) when it shrank, so that a tree
// with one row per object rebuilds the collection's rows; the stretched-text
// setters 64.
#include <cstdint>
#include <string>

#include "foundation/objects/QCVTV.h"
#include "mapdata/objects/QMOBlock.h"

// The tag word of a map-data block as the block replacement sees it.
inline constexpr uint32_t MapDataBlockTag = MapDataBlockMarker;

class TQDialogService;

class TQCBaseMO : public TQCVTVFolder {
    QC_DECLARE_CLASS(TQCBaseMO)
public:
    enum { piMapData = 3, PropertyCountOfTQCBaseMO = 4 };

    TQCBaseMO(TQC* parent, int32_t id, std::string name);
    ~TQCBaseMO() override;

    // ---- the block
    // The block and its total size (0 without a block).
    uint8_t* GetMapData(int32_t& size) const;
    uint8_t* GetBlock() const { return Block; }
    uint32_t GetCapacity() const { return Capacity; }
    bool OwnsMapData() const { return Capacity != 0; }
    // The header's total size; 0 without a block.
    uint32_t GetMapDataSize() const;
    // 0 when the block is at most 32 bytes, else the header's count word.
    int32_t GetObjectCount() const;
    // Block replacement (see above); notifies 66 when it changed. Answers
    // whether it changed.
    bool SetMapData(int32_t size, const uint8_t* bytes);
    // Why the last block offered was refused as damaged; empty otherwise.
    const std::string& GetMapDataError() const { return MapDataError; }
    // Lends the collection a block that someone else owns and keeps alive
    // while the collection uses it (an owned block is freed first). Nil
    // forgets the block. No notification.
    void BorrowMapData(uint8_t* block);

    // The header bounds (the empty rectangle without a block); with
    // children, united with those of every map-object collection below,
    // depth first.
    TRect GetBounds(bool withChildren) const;

    // Nothing without a block. With free: an owned block is freed, a
    // borrowed one forgotten. Without: count 0 and total size 32, the header
    // bounds left. Notify raises 66 (70 when objects went).
    void ClearMapData(bool notify, bool free);
    // Room for `extra` more bytes behind the capacity, content kept. 0
    // answers the block as it is. Nil when the memory cannot be had (block
    // and capacity then stay as they were).
    uint8_t* GrowMapData(uint32_t extra);
    // A copy of the source block (its total size). Nothing for nil. With
    // notify: 74 when the object count grew, 70 when it shrank, else 66.
    void AssignMapData(const uint8_t* source, bool notify);
    // Appends the source's objects behind the collection's own (without a
    // block: AssignMapData). Refuses, changing nothing and answering false,
    // when the result would hold more than 65535 objects or 4 GB, or when
    // the memory cannot be had. Nil answers false. Notify raises 74 when
    // objects came, else 66.
    bool AppendMapData(const uint8_t* source, bool notify);
    // Gives an owned copy of the block whose objects' data follow each other
    // without gaps (PackMapData) when they do not: what the editing
    // operations need. True when the block is laid out so afterwards (also
    // without a block); false when the memory cannot be had.
    bool LayOutMapData();
    // Whether every block this collection takes (assigned, appended, loaded)
    // is laid out so at once: the collections the user edits.
    virtual bool KeepsMapDataLaidOut() const { return false; }
    // Unless forced, nothing when the first object already has the kind.
    // Else a new block of one object of the kind (empty bounds, length 0)
    // with `reserve` bytes of room behind it for the data the caller writes
    // next. Notify raises 66 (74 or 70 when the count changed).
    void ResetToSingleObject(uint8_t kind, bool force, bool notify, uint32_t reserve);

    // ---- stretched texts (kind 6): index >= 1 one object, <= 0 all
    int32_t GetStretchedTextHeight(int32_t index) const;
    void SetStretchedTextHeight(int32_t index, int32_t height);
    int32_t GetStretchedTextRotation(int32_t index) const;
    void SetStretchedTextRotation(int32_t index, int32_t angle);

    // ---- export
    // A plain block of the exportable objects (first >= 1: that object
    // alone; < 1: all); empty when none is exportable.
    TQMOBlock BuildExportBlock(int32_t first);
    virtual bool IsObjectExportable(int32_t index);
    virtual uint8_t GetObjectKind(int32_t index);
    virtual int32_t GetObjectDataSize(int32_t index);
    virtual void GetObjectData(int32_t index, uint8_t* destination);
    // Writes the block safely; "No map data to export." without one.
    virtual bool ExportMapDataFile(const std::string& fileName, std::string& errorText);
    // Reads a map-data file (whole: offset and size 0; else that section)
    // and offers it as the new block. Answers whether the block changed.
    // A foreign file changes nothing and says nothing; a damaged one is
    // refused with an error text.
    bool LoadMapDataFile(const std::string& fileName, bool notify, std::string& errorText,
                         uint32_t offset = 0, uint32_t size = 0);

    // Called after every change of the block made here.
    virtual void MapDataChanged() {}

    // How the points of the block's lines and shapes are packed: 0 plain,
    // 1 16-bit steps, 2 8-bit steps in tens (a data set's "RMOD"). Whoever
    // draws or reads the block decodes its points by it.
    uint8_t GetPointPacking() const { return PointPacking; }
    void SetPointPacking(uint8_t mode) { PointPacking = mode; }

    // ---- tree view and item commands
    void GetInfoText(std::string& text) override;
    int GetActionCount() const override { return 2; }
    int32_t GetActionImageIndex(int index) const override;
    std::string GetActionCaption(int index) const override;
    // Runs item command `index` with the given dialogs: 0 imports a map-data
    // file chosen by the user, 1 exports the block. False for any other index
    // and when nothing was imported or exported.
    bool ExecuteAction(int index, TQDialogService& dialogs);

    // ---- properties
    const uint8_t* GetPropertyBinary(int index, int32_t& size) override;
    void SetPropertyBinary(int index, int32_t size, const uint8_t* data) override;
    std::string GetPropertyString(int index) override;

protected:
    // Block replacement without notification; answers whether it changed.
    bool ReplaceMapData(const uint8_t* bytes, size_t size);
    // At least `needed` bytes of owned room, content kept; false when the
    // memory cannot be had.
    bool EnsureOwnedCapacity(uint32_t needed);
    void ReportMapDataDamage(const std::string& damage);

    uint8_t* Block = nullptr;
    uint32_t Capacity = 0;
    std::string MapDataError;
    uint8_t PointPacking = 0;
};
