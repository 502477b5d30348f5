#pragma once
// Vector data sets read cell by cell (dynamic map objects). A data set is a
// map-object collection laid over a grid of cells: CCNT columns from the
// left and RCNT rows from the bottom of its draw bounds, cell numbers
// 1-based, row by row from the bottom. Each cell may have a child data set
// covering that cell at the next, finer level; children are read from the
// module's stream when the view is small enough and touches their cell, and
// freed again when no view needs them.
//
// Where the cells lie: "CHIN" holds one u32 per cell (bits 0..29 the item
// offset from the data set's base in the stream, bit 30 loaded, bit 31
// present); "CHED" holds an existence bitmap (cell N is bit N, most
// significant bit first) with a run-time loaded bitmap beside it; when
// "CODO" > 0 the stream holds at base + CODO one u32 item offset per cell.
//
// Damaged data never reaches the walks: a table that does not cover
// CCNT x RCNT cells is refused (and logged) when the data set is read; a
// cell whose record is short, of the wrong class, larger than what is left
// of the stream, or refused by the unpacking gives no child and stays
// unloaded, and so does a cell whose record is that of the data set itself
// or of one above it (a tree has no cycles); cell numbers are checked
// against the tables wherever they are used; a data set nested deeper than
// kMaxDataSetLevels loads nothing, and one load walk reads at most
// kMaxCellsPerLoad cells (a view needs a few hundred at most) and at most
// kMaxBytesPerLoad bytes of records, and takes each record once: a cell
// naming a record that another cell of the same walk took stays unloaded.
#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/modules/QCBaseMO.h"

class TDMXCompiledFileRef;
struct TDataSetRecordValues;

inline constexpr int kMaxDataSetLevels = 32;
inline constexpr int kMaxCellsPerLoad = 10000;
// The records of a view's few hundred cells come to a few megabytes; a walk
// that would read (and unpack) more is reading a damaged or hostile file.
inline constexpr int64_t kMaxBytesPerLoad = int64_t(64) << 20;

// The stream positions of the records one load walk has taken: an open
// table in one block (a walk takes up to kMaxCellsPerLoad records, and a
// node per record cost an allocation per cell).
class TCellRecordSet {
public:
    bool Contains(int64_t position) const;
    // False when the position was taken already.
    bool Insert(int64_t position);
    size_t Size() const { return Count; }

private:
    size_t Slot(int64_t position) const;
    void Grow();
    static constexpr int64_t kEmpty = INT64_MIN;
    std::vector<int64_t> Slots;
    size_t Count = 0;
};

// What one load walk may still read, and the records it has taken (by their
// position in the stream).
struct TCellLoadBudget {
    int Cells = kMaxCellsPerLoad;
    int64_t Bytes = kMaxBytesPerLoad;
    TCellRecordSet Records;
    // The record positions of the data set being read and of those above it.
    std::vector<int64_t> Above;
    // The name new cells take under a grid of each data-set class (a list:
    // a walk meets one or two classes; its entries never move once made).
    std::deque<std::pair<const TQCItemClass*, std::string>> CellNames;
    bool Spent() const { return Cells <= 0 || Bytes <= 0; }
};
inline constexpr uint16_t kChildInfoTag = 42;
inline constexpr uint16_t kChildExistTag = 46;

class TDMOProxy : public TQCBaseMO {
    QC_DECLARE_CLASS(TDMOProxy)
public:
    enum {
        piDrawBoundsTop = PropertyCountOfTQCBaseMO, // 4 "DBNT"
        piDrawBoundsLeft,                          // 5 "DBNL"
        piDrawBoundsRight,                         // 6 "DBNR"
        piDrawBoundsBottom,                        // 7 "DBNB"
        piNextLayerWidth,                          // 8 "NLAW"
        piNextLayerHeight,                         // 9 "NLAH"
        piRowCount,                                // 10 "RCNT"
        piColumnCount,                             // 11 "CCNT"
        piChildInfo,                               // 12 "CHIN"
        piRelativeMOData,                          // 13 "RMOD"
        piChildExist,                              // 14 "CHED"
        piChildOffsetDataOffset,                   // 15 "CODO"
        PropertyCountOfTDMOProxy
    };

    TDMOProxy(TQC* parent, int32_t id, std::string name);
    ~TDMOProxy() override;

    // ---- the grid
    const TRect& GetDrawBounds() const { return DrawBounds; }
    void SetDrawBounds(const TRect& bounds);
    int32_t GetNextLayerWidth() const { return NextLayerWidth; }
    int32_t GetNextLayerHeight() const { return NextLayerHeight; }
    void SetNextLayerSize(int32_t width, int32_t height);
    uint16_t GetRowCount() const { return RowCount; }
    uint16_t GetColumnCount() const { return ColumnCount; }
    void SetGrid(uint16_t rows, uint16_t columns);
    int64_t GetCellCount() const { return static_cast<int64_t>(RowCount) * ColumnCount; }
    // The collection's point packing ("RMOD").
    uint8_t GetRelativeMOData() const { return PointPacking; }
    void SetRelativeMOData(uint8_t value) { SetPointPacking(value); }
    int32_t GetChildOffsetDataOffset() const { return ChildOffsetDataOffset; }
    void SetChildOffsetDataOffset(int32_t value);

    // ---- the cell tables
    // The blocks as stored (nil without one).
    const uint8_t* GetChildInfo(uint32_t& size) const;
    const uint8_t* GetChildExist(uint32_t& size) const;
    // Block replacement under tag 42 and 46; the tables are parsed again.
    bool SetChildInfo(const uint8_t* bytes, size_t size);
    bool SetChildExist(const uint8_t* bytes, size_t size);
    bool HasCellTable() const { return ChildInfoCount > 0; }
    bool HasLoadedBitmap() const { return !LoadedBits.empty(); }
    int64_t GetChildInfoCount() const { return ChildInfoCount; }
    // Whether both tables in use cover every cell of the grid.
    bool TablesCoverGrid() const;
    bool IsCellInTables(int64_t cell) const;
    bool CellExists(int64_t cell) const;
    bool IsCellLoaded(int64_t cell) const;
    bool CellNeedsLoading(int64_t cell) const { return CellExists(cell) && !IsCellLoaded(cell); }
    void SetCellLoaded(int64_t cell, bool loaded);
    // The child's cell from its draw bounds (rounded), or 0 when it lies
    // outside the grid.
    int64_t GetChildCell(const TDMOProxy* child) const;

    // ---- run-time state
    bool NeedDraw = true;
    bool Covered = true;
    // Where the record of this data set began in its stream (-1 unknown).
    int64_t RecordOffset = -1;

    // ---- the walks
    bool LoadCellsInView(const TRect& view, std::istream& stream, bool force, bool all, double scale,
                         int64_t base);
    // The number of cells freed (with all below them): anything that kept
    // their addresses must drop them when it is not 0.
    int64_t ReleaseCellsOutsideViews(const std::vector<TRect>* views, bool all, double scale);
    void CollectDrawSets(const TRect& view, std::vector<TDMOProxy*>* list, double scale, int32_t& count);

    // ---- export of packed points
    bool IsObjectExportable(int32_t index) override;
    uint8_t GetObjectKind(int32_t index) override;
    int32_t GetObjectDataSize(int32_t index) override;
    void GetObjectData(int32_t index, uint8_t* destination) override;
    // The exportable objects with decoded points, safely written.
    bool ExportMapDataFile(const std::string& fileName, std::string& errorText) override;

    // The tables are checked against the grid once the record is read.
    void AfterLoad(bool failed) override;

    const uint8_t* GetPropertyBinary(int index, int32_t& size) override;
    void SetPropertyBinary(int index, int32_t size, const uint8_t* data) override;
    long double GetPropertyNumber(int index) override;
    // Both setters store the same values (whole numbers need no long double
    // rounding); final, so that no subclass can give them different answers.
    void SetPropertyNumber(int index, long double value) final;
    void SetPropertyInteger(int index, int64_t value) final;

    // Takes the values of a record of the usual shape (see ReadDataSetCell)
    // into a new data set that nobody observes and that was made with the
    // record's name: the same setters as the item stream, without their
    // change notices, which have nobody to reach.
    void TakeUsualRecord(const TDataSetRecordValues& values);

protected:
    bool LoadCells(const TRect& view, std::istream& stream, bool force, bool all, double scale, int64_t base,
                   int level, TCellLoadBudget& budget);
    // Reads ahead the records of the cells first.. of the row that need
    // loading and lie one behind the other (with "CHIN" offsets); the last
    // column of that run.
    int64_t PrefetchCellRun(std::istream& stream, int64_t base, int64_t row, int64_t first, int64_t last);
    // The stretches of the file (offsets from the base, start and end) that
    // hold the records of several cells of the view close together (rows
    // apart, few records between): each is read in one call when its first
    // cell is read.
    void GetViewCellStretches(int64_t hint, int32_t c1, int32_t c2, int32_t r1, int32_t r2,
                              std::vector<std::pair<int64_t, int64_t>>& stretches) const;
    void ParseChildInfo();
    void ParseChildExist();
    void ClearChildExist();
    void ReportTableDamage(const std::string& damage);
    // The grid's own numbers; false for an index that is not one of them.
    bool SetOwnNumber(int index, int32_t value);
    // The same without the change notice.
    bool StoreOwnNumber(int index, int32_t value);

    TRect DrawBounds{-1, -1, -1, -1};
    int32_t NextLayerWidth = -1;
    int32_t NextLayerHeight = -1;
    uint16_t RowCount = 0;
    uint16_t ColumnCount = 0;
    int32_t ChildOffsetDataOffset = -1;
    uint8_t* ChildInfo = nullptr; // malloc'd, owned when its size is non-zero
    uint32_t ChildInfoSize = 0;
    int64_t ChildInfoCount = 0;
    uint8_t* ChildExist = nullptr;
    uint32_t ChildExistSize = 0;
    std::vector<uint8_t> LoadedBits;
};

// The top data set of one data-set file or container member.
class TDMOProxyRoot : public TDMOProxy {
    QC_DECLARE_CLASS(TDMOProxyRoot)
public:
    using TDMOProxy::TDMOProxy;

    // Read from a stand-alone file: its path.
    const std::string& GetFileName() const { return FileName; }
    void SetFileName(const std::string& fileName) { FileName = fileName; }
    // Read from a container member: the container (held weakly: a reload of
    // the containers leaves the data set without a stream, never with a
    // freed one) and the member's absolute offset.
    void SetContainer(const std::shared_ptr<TDMXCompiledFileRef>& ref, int64_t base);
    std::shared_ptr<TDMXCompiledFileRef> GetContainer() const { return Container.lock(); }
    int64_t GetBaseOffset() const { return BaseOffset; }

    // The stream to read cells from: a stand-alone file opened here (owned
    // is then set and the caller frees it) or the container's stream.
    bool OpenDataStream(std::istream*& stream, int64_t& base, std::unique_ptr<std::istream>& owned);

private:
    std::string FileName;
    std::weak_ptr<TDMXCompiledFileRef> Container;
    int64_t BaseOffset = 0;
};

// Reads one packed data set and appends it to the parent; nil when nothing
// could be read. Cell < 1: the record at base + offset; else the record
// whose offset (from base) stands at base + |offset| + 4 x (cell - 1).
// With a budget, a record it has taken already or that its bytes do not
// cover is not read (a record past the bytes spends them). A child name
// given is the one the parent's GetNewChildName would answer, made once
// for many cells.
TQCItem* ReadDataSetCell(std::istream& stream, TQC* parent, int64_t base, int64_t offset, int64_t cell,
                         TCellLoadBudget* budget = nullptr, const std::string* childName = nullptr);

// The view's cell range (columns from the left, rows from the bottom).
void GetViewCellRange(const TDMOProxy* dataSet, const TRect& view, int32_t& firstColumn, int32_t& lastColumn,
                      int32_t& firstRow, int32_t& lastRow);
bool AllViewCellsLoaded(const TDMOProxy* dataSet, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                        int32_t lastRow);
void GetDataSetDrawState(const TDMOProxy* dataSet, const TRect& view, double scale, bool& needDraw,
                         bool& covered);
