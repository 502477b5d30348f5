#pragma once
// The elevation model file (".qdem"), read-only, in three levels: the root
// (TQOptimizedAreasLayersDEM) holds a table of area layers of different
// resolution, each area layer (TQOptimizedAreasLayerDEM) a table of areas,
// and each area is a grid of cells (TQOptimizedDEMFileProxy) stored in
// blocks of one constant height, one byte or two bytes per cell. The tables
// and the cell indexes stay in memory; each cell is read from the file when
// it is asked for. All levels read through the root's one file.
//
// Every header is checked against the file before it is used: a level whose
// counts, sizes or offsets do not fit the file is cleared like one with a
// wrong magic, so a damaged file answers no-data and never reads outside
// what it holds.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/terrain/QBaseDEM.h"
#include "mapdata/terrain/QDEMFile.h"

// Magic numbers of the three levels.
constexpr uint32_t kDEMRootMagic = 0x02537366;
constexpr uint32_t kDEMAreaLayerMagic = 0x02537365;
constexpr uint32_t kDEMGridMagic = 0x02546C9C;

constexpr int kDEMLevelHeaderSize = 40;
constexpr int kDEMTableEntrySize = 32;
constexpr int kDEMGridHeaderSize = 72;
constexpr int kDEMIndexEntrySize = 12;

// The 40-byte header of the root and of an area layer.
struct TQDEMLevelHeader {
    uint32_t Magic = 0;
    int32_t Version = 0;
    int32_t ProjectionCode = 0;
    TRect Bounds = kEmptyRect;
    int32_t Count = 0;
    int16_t NoData = -9999;
};

// One 32-byte line of a level's table.
struct TQDEMTableEntry {
    TRect Bounds = kEmptyRect;
    uint32_t Offset = 0; // from the start of the header holding the table
    int32_t Valid = 0;   // cleared in memory when the sub-level cannot be opened
};

// One 12-byte line of a grid's cell index.
struct TQDEMBlockEntry {
    uint8_t Kind = 0;    // 0 constant, 1 one byte per cell, 2 two bytes per cell
    uint32_t Offset = 0; // from the start of the data area
    int16_t Base = 0;
};

class TQOptimizedDEMFileProxy;
class TQOptimizedAreasLayerDEM;

// What one opening of a file has read so far. Tables may name one offset
// many times: a grid or layer at an offset is opened once and shared by
// every line naming it. Every header, table and index read is charged to
// Budget, which starts at the file's size: the parts of a sound file lie
// side by side, so they never need more, while a file whose tables point
// into each other would otherwise have its opening grow with the product
// of its tables. A part that the budget no longer covers is not opened.
struct TQDEMOpenShare {
    int64_t Budget = 0;
    std::map<int64_t, std::shared_ptr<TQOptimizedDEMFileProxy>> Grids;   // null: did not open
    std::map<int64_t, std::shared_ptr<TQOptimizedAreasLayerDEM>> Layers; // null: did not open
    // Takes bytes from the budget; false (and nothing taken) when it cannot.
    bool Charge(int64_t bytes) {
        if (bytes < 0 || bytes > Budget) return false;
        Budget -= bytes;
        return true;
    }
};

class TQOptimizedDEMFileProxy final : public TQStoredCellsDEM {
public:
    // Reads and checks the grid header and its index at offset G of the
    // file; false (and cleared) when anything is wrong or the share's
    // budget does not cover the header and index.
    bool OpenAt(TQDEMFile* file, int64_t offset, TQDEMOpenShare* share = nullptr);
    void Clear() override;
    bool IsOpen() const { return !Index.empty(); }

    // The grid's code comes from its file.
    void SetProjectionCode(int32_t code) override {}
    int32_t GetCell(int32_t column, int32_t row) override;
    // GetCell without the virtual call, for the layer's direct read.
    int32_t ReadCell(int32_t column, int32_t row);

    // One row of cells read at many columns: the row's share of the work
    // (block row, row inside the block, the file's state) is done once.
    struct TRowReader {
        const TQDEMBlockEntry* Blocks = nullptr; // the block row's index lines; null: no data
        int64_t CellRow = 0;                     // first cell of the row inside a block
    };
    TRowReader BeginRow(int32_t row);
    // ReadCell(column, row) for a column inside the grid and the row given
    // to BeginRow.
    int32_t ReadCellOnRow(const TRowReader& reader, int32_t column);

    // The column and row of a coordinate: the truncated quotient of its
    // distance from the origin by the cell size, limited to the grid.
    int32_t ColumnAt(int32_t x) const { return CellAlong(x, OriginX, Columns); }
    int32_t RowAt(int32_t y) const { return CellAlong(y, OriginY, Rows); }
    // Every point that ColumnAt and RowAt place in this cell (edges
    // included; the outer cells reach to the ends of the coordinates).
    TRect CellExtent(int32_t column, int32_t row) const;

    int32_t GetOriginX() const { return OriginX; }
    int32_t GetOriginY() const { return OriginY; }
    int32_t GetBlockRows() const { return BlockRows; }
    int32_t GetBlockColumns() const { return BlockColumns; }
    int32_t GetRowsPerBlock() const { return RowsPerBlock; }
    int32_t GetColumnsPerBlock() const { return ColumnsPerBlock; }
    const std::vector<TQDEMBlockEntry>& GetIndex() const { return Index; }

private:
    // A negative distance truncates to cell 0 or below, so gives cell 0;
    // the distance between two int32 values fits 32 unsigned bits. The
    // quotient is a multiplication by CellReciprocal = ceil(2^64 / size),
    // exact for 32-bit operands (0 when the size is 1).
    int32_t CellAlong(int32_t value, int32_t origin, int32_t n) const {
        const int64_t distance = static_cast<int64_t>(value) - origin;
        if (distance < 0) return 0;
        const uint64_t d = static_cast<uint64_t>(distance);
        const uint64_t q =
            CellReciprocal ? static_cast<uint64_t>((static_cast<unsigned __int128>(CellReciprocal) * d) >> 64) : d;
        return q >= static_cast<uint64_t>(n) ? n - 1 : static_cast<int32_t>(q);
    }

    // A cell the page cache cannot show in one piece (a two-byte cell
    // across a page end); kept out of line, it is rare.
    int32_t ReadCellAcrossPages(int64_t at, const TQDEMBlockEntry& block);

    TQDEMFile* File = nullptr; // the root's, not owned
    uint64_t CellReciprocal = 0;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    int32_t BlockRows = 0;
    int32_t BlockColumns = 0;
    int32_t RowsPerBlock = 0;
    int32_t ColumnsPerBlock = 0;
    // Shifts standing in for the divisions when the block sizes are powers
    // of two (as they mostly are), else -1.
    int RowShift = -1;
    int ColumnShift = -1;
    int64_t DataArea = 0;
    std::vector<TQDEMBlockEntry> Index;
};

class TQDEMPointReader;

class TQOptimizedAreasLayersDEM;

class TQOptimizedAreasLayerDEM : public TQBaseDEM {
    friend class TQDEMPointReader;
    friend class TQOptimizedAreasLayersDEM;

public:
    // Reads the header and table at offset A and opens every grid; usable
    // when at least one grid opened. False (and cleared) otherwise. Lines
    // naming one grid share it; with a share, so do other layers' lines.
    bool OpenAt(TQDEMFile* file, int64_t offset, TQDEMOpenShare* share = nullptr);
    void Clear();

    // The cell of the first valid area holding the point (read directly, or
    // interpolated by the grid); the layer's no-data height elsewhere.
    int32_t GetHeight(TPoint point, bool interpolate) override;
    // GetHeight(TPoint{xs[i], y}, false) for every i, as the shading reads
    // a row of samples. Points outside [left, right] take outsideValue
    // (the root's bounds and no-data).
    void GetHeightsAlongRow(const int32_t* xs, size_t count, int32_t y, int32_t* heights, int32_t left,
                            int32_t right, int32_t outsideValue);
    void DEMSummary(TQStringList& list) override;

    // The average cell size of the opened grids; 0 without grids. Worked
    // out once when opening: a layer choice asks it of every layer.
    double GetMeanCellSize() const { return MeanCellSize; }
    const TQDEMLevelHeader& GetHeader() const { return Header; }
    const std::vector<TQDEMTableEntry>& GetEntries() const { return Entries; }
    // The grid of table entry i, null when it did not open.
    TQOptimizedDEMFileProxy* GetGrid(size_t i) const { return i < Grids.size() ? Grids[i].get() : nullptr; }
    // Table entries looked at by height queries so far.
    uint64_t GetEntryVisitCount() const { return EntryVisits; }
    // The bounds of the lines whose grid could not be read.
    const std::vector<TRect>& GetUnreadAreas() const { return Unread; }

private:
    void IndexAreas();
    // GetHeight(point, false), with same narrowed to the points around it
    // that are sure to give the same answer (emptied when none is kept).
    int32_t HeightAround(TPoint point, TRect& same);
    // GetHeight(point, false) for a point that some area holds (else false),
    // with same narrowed to the points around it on the point's cell row
    // that the same grid answers on that row.
    bool HeightOnRow(TPoint point, TRect& same, TQOptimizedDEMFileProxy*& grid, int32_t& row, int32_t& value);
    // The first area holding the point (its place in Areas), Areas.size()
    // when none does.
    size_t AreaAt(TPoint point);
    void KeepToArea(TPoint point, size_t found, TRect& same) const;

    TQDEMLevelHeader Header;
    std::vector<TQDEMTableEntry> Entries;
    std::vector<std::shared_ptr<TQOptimizedDEMFileProxy>> Grids; // parallel to Entries; may repeat
    // The valid entries a query can answer from, in table order: an entry
    // with the bounds and grid of an earlier one never answers, so it is left
    // out. Covered is their union; a point outside it looks at none.
    std::vector<uint32_t> Areas;
    TRect Covered = kEmptyRect;
    bool AnyArea = false;
    double MeanCellSize = 0;
    uint64_t EntryVisits = 0;
    std::vector<TRect> Unread;
};

class TQOptimizedAreasLayersDEM : public TQBaseDEM {
    friend class TQDEMPointReader;

public:
    TQOptimizedAreasLayersDEM();
    ~TQOptimizedAreasLayersDEM() override;

    // Opens the file and reads every level when no file is attached; the
    // file is closed again when no area layer could be opened. True when a
    // file is attached (also when it was before). Never raises.
    bool Open(const std::string& fileName);
    void Close();
    bool IsOpen() const { return File.IsOpen(); }
    bool IsLoaded() const;
    // Frees the tables and layers; the header goes back to its defaults.
    void Clear();

    // In the root bounds: the current area layer's answer (the first layer
    // when none was chosen); elsewhere the no-data height.
    // A direct read on the cell row of the last direct read that fell in an
    // area costs a column and one cell: a fill or a profile asks along rows.
    int32_t GetHeight(TPoint point, bool interpolate) override {
        const TRect& s = Last.Same;
        if (!interpolate && s.Left <= point.X && point.X <= s.Right && s.Bottom <= point.Y && point.Y <= s.Top) {
            TQOptimizedDEMFileProxy* grid = Last.Grid;
            const int32_t v = grid->ReadCellOnRow(Last.Cells, grid->ColumnAt(point.X));
            return v == grid->GetNoDataValue() ? Last.Layer->TQBaseDEM::GetNoDataValue() : v;
        }
        return LookHeight(point, interpolate);
    }
    // GetHeight(TPoint{xs[i], y}, false) for every i, with the work that a
    // row shares done once.
    void GetHeightsAlongRow(const int32_t* xs, size_t count, int32_t y, int32_t* heights);
    // The layer with the largest mean cell size not above size, or when all
    // are coarser the one closest above it (the first of equals) becomes
    // current. False when there is no layer.
    bool SelectDEMLayerByCellSize(int32_t size);
    // The largest rounded mean cell size of the layers; 1000 without layers.
    int32_t GetCoarsestCellSize() const;
    void DEMSummary(TQStringList& list) override;

    // The opened layers in table order (failed ones are left out).
    int GetLayerCount() const { return static_cast<int>(Layers.size()); }
    TQOptimizedAreasLayerDEM* GetLayer(int i) const { return Layers[static_cast<size_t>(i)].get(); }
    TQOptimizedAreasLayerDEM* GetCurrentLayer() const { return Current; }
    const TQDEMLevelHeader& GetHeader() const { return Header; }
    const std::vector<TQDEMTableEntry>& GetEntries() const { return Entries; }
    // Whether a layer or grid that a table names could not be read (a file
    // cut short, a damaged part): the model answers only from the rest.
    bool IsPartlyRead() const;
    // Whether the point lies where the layer that answers it names a grid
    // that could not be read, so that its no-data there means nothing.
    bool UnreadAt(TPoint point) const;
    // Cells read from the file so far (all grids, across openings).
    uint64_t GetCellReadCount() const { return File.CellReads; }
    // Layers looked at by layer choices so far.
    uint64_t GetLayerVisitCount() const { return LayerVisits; }

private:
    bool ReadLevels();
    int32_t LookHeight(TPoint point, bool interpolate);
    void ForgetLastRow() { Last = TLastRow{}; }

    // Where the last direct read in an area lies: every point in Same is
    // answered by Grid's cell at its column on the row Cells was begun for,
    // Layer's no-data where the grid has none. Forgotten whenever the
    // layers, the current layer or the file change.
    struct TLastRow {
        TRect Same{.Left = 1, .Top = 0, .Right = 0, .Bottom = 1}; // holds no point
        TQOptimizedDEMFileProxy* Grid = nullptr;
        TQOptimizedAreasLayerDEM* Layer = nullptr;
        TQOptimizedDEMFileProxy::TRowReader Cells;
    };
    TLastRow Last;
    TQDEMFile File;
    TQDEMLevelHeader Header;
    std::vector<TQDEMTableEntry> Entries;
    std::vector<std::shared_ptr<TQOptimizedAreasLayerDEM>> Layers; // lines naming one layer share it
    // Each layer once, in the order of its first line: a repeat of a layer
    // never wins a choice, so the choices walk only these.
    std::vector<TQOptimizedAreasLayerDEM*> Distinct;
    TQOptimizedAreasLayerDEM* Current = nullptr;
    mutable uint64_t LayerVisits = 0;
    std::vector<TRect> Unread; // the bounds of the lines whose layer could not be read
};

// Heights of points that mostly lie close to the one before (the samples
// along a line), each answered as the model's GetHeight(point, false)
// answers it. The stretch around the last point looked up that is sure to
// answer the same (its cell, inside its area and clear of the areas before
// it) is kept, so a point falling in it costs four comparisons. Valid while
// the model and its current layer stay as they were when it was made.
class TQDEMPointReader {
public:
    explicit TQDEMPointReader(TQOptimizedAreasLayersDEM& model) : Model(&model) {}
    int32_t Height(TPoint point) {
        if (Same.Left <= point.X && point.X <= Same.Right && Same.Bottom <= point.Y && point.Y <= Same.Top)
            return Value;
        return Look(point);
    }

private:
    int32_t Look(TPoint point);

    TQOptimizedAreasLayersDEM* Model;
    TRect Same{.Left = 1, .Top = 0, .Right = 0, .Bottom = 1}; // holds no point
    int32_t Value = 0;
};

// ---- the cell reads of a row, inline for the height loops ----

inline TQOptimizedDEMFileProxy::TRowReader TQOptimizedDEMFileProxy::BeginRow(int32_t row) {
    TRowReader reader;
    if (Index.empty() || !File || !File->IsOpen() || row < 0 || row >= Rows) return reader;
    int32_t blockRow, inRow;
    if (RowShift >= 0) {
        blockRow = row >> RowShift;
        inRow = row & (RowsPerBlock - 1);
    } else {
        blockRow = row / RowsPerBlock;
        inRow = row % RowsPerBlock;
    }
    reader.Blocks = Index.data() + static_cast<size_t>(blockRow) * static_cast<size_t>(BlockColumns);
    reader.CellRow = static_cast<int64_t>(inRow) * ColumnsPerBlock;
    return reader;
}

inline int32_t TQOptimizedDEMFileProxy::ReadCellOnRow(const TRowReader& reader, int32_t column) {
    if (!reader.Blocks) return NoDataValue;
    int32_t blockColumn, inColumn;
    if (ColumnShift >= 0) {
        blockColumn = column >> ColumnShift;
        inColumn = column & (ColumnsPerBlock - 1);
    } else {
        blockColumn = column / ColumnsPerBlock;
        inColumn = column % ColumnsPerBlock;
    }
    const TQDEMBlockEntry& b = reader.Blocks[blockColumn];
    if (b.Kind == 0) return b.Base;
    const int64_t at = DataArea + b.Offset + (reader.CellRow + inColumn) * b.Kind;
    ++File->CellReads;
    const uint8_t* v = File->Peek(at, b.Kind);
    if (!v) return ReadCellAcrossPages(at, b);
    const int32_t stored = b.Kind == 1 ? v[0] : static_cast<int16_t>(uint16_t(v[0]) | uint16_t(v[1]) << 8);
    return b.Base + stored;
}
