/*
 * Opens a three-level elevation file and answers height queries from it. ReadLevels reads the root
 * table and has each named layer open its own table and grids, all charging one shared budget and
 * sharing parts by offset. A query picks the current layer or else the first, finds the first area
 * in table order that holds the point, and reads one cell of that area's grid. Lookups also work
 * out how far around a point the answer stays good, which the root and the point reader cache. The
 * root's cached row holds raw pointers into the layers, so Clear, Close and a new layer choice
 * must drop it.
 */
#include "mapdata/terrain/QOptimizedDEM.h"

#include "foundation/base/QMath.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

namespace {

// Built byte by byte, lowest first, so neither the alignment of p nor the byte order of the
// machine matters.
int32_t GetI32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
uint32_t GetU32(const uint8_t* p) { return static_cast<uint32_t>(GetI32(p)); }
// The cast to int16_t brings the sign back: bytes F1 D8 make 0xD8F1, 55537 unsigned, which becomes
// -9999.
int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }
// The four values fill TRect in its declared order: Left, Top, Right, Bottom.
TRect GetRect(const uint8_t* p) { return TRect{GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12)}; }

// Edges included; inlined here because every height asks it three times.
inline bool Inside(const TRect& r, TPoint p) {
    return r.Left <= p.X && p.X <= r.Right && r.Bottom <= p.Y && p.Y <= r.Top;
}

// Left lies above Right, so Inside fails for every point. Narrow can only raise Left and lower
// Right, so the rectangle stays empty through later narrowing.
constexpr TRect kNoPoints{.Left = 1, .Top = 0, .Right = 0, .Bottom = 1};

// Narrows a to the points it shares with b (both with edges included).
inline void Narrow(TRect& a, const TRect& b) {
    a.Left = std::max(a.Left, b.Left);
    a.Right = std::min(a.Right, b.Right);
    a.Bottom = std::max(a.Bottom, b.Bottom);
    a.Top = std::min(a.Top, b.Top);
}

// Shared edges count: 0..10 and 10..20 overlap at 10.
inline bool Overlap(const TRect& a, const TRect& b) {
    return a.Left <= b.Right && b.Left <= a.Right && a.Bottom <= b.Top && b.Bottom <= a.Top;
}

// The coordinates that CellAlong places in cell i of n: the first cell
// takes everything before the origin, the last everything past the end.
void CellSpan(int64_t origin, int64_t size, int32_t i, int32_t n, int32_t& low, int32_t& high) {
    // The sums are made in 64 bits because the far edge of a grid can pass the int32 range; they
    // are limited to it before they are narrowed.
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // With origin 100, size 30 and 4 cells, cell 1 spans 130..159, cell 0 everything up to 129 and
    // cell 3 everything from 190.
    low = i <= 0 ? INT32_MIN : clamp(origin + i * size);
    high = i >= n - 1 ? INT32_MAX : clamp(origin + (i + 1) * size - 1);
}

// 64 gives 6, 1 gives 0 and 48 gives -1. The loop stops at 30, the highest bit a positive int32
// can have.
int PowerOfTwoShift(int32_t n) {
    for (int s = 0; s < 31; ++s)
        if ((int32_t(1) << s) == n) return s;
    return -1;
}

__attribute__((noinline)) int32_t InterpolatedHeight(TQOptimizedDEMFileProxy* grid, TPoint point) {
    return grid->GetHeight(point, true);
}

// Reads a 40-byte level header and its table at offset. The magic and the
// version must match and the table must lie inside the file.
bool ReadLevel(TQDEMFile& file, int64_t offset, uint32_t magic, TQDEMLevelHeader& header,
               std::vector<TQDEMTableEntry>& entries, TQDEMOpenShare& share) {
    uint8_t h[kDEMLevelHeaderSize];
    // The charge comes before the read, so a part the budget cannot cover costs no file access.
    if (!share.Charge(kDEMLevelHeaderSize) || !file.ReadAt(offset, h, sizeof h)) return false;
    header.Magic = GetU32(h);
    header.Version = GetI32(h + 4);
    header.ProjectionCode = GetI32(h + 8);
    header.Bounds = GetRect(h + 12);
    header.Count = GetI32(h + 28);
    header.NoData = GetI16(h + 32);
    // A table without lines is refused too, so a level that opens has at least one entry.
    if (header.Magic != magic || header.Version != 0 || header.Count <= 0) return false;
    // The count is checked against the file before anything is allocated.
    const int64_t tableStart = offset + kDEMLevelHeaderSize;
    // Multiplied in 64 bits: the largest count times 32 does not fit an int32.
    const int64_t tableSize = static_cast<int64_t>(header.Count) * kDEMTableEntrySize;
    // The header was just read in full, so tableStart is at most the file size and the subtraction
    // cannot go negative.
    if (tableSize > file.Size() - tableStart || !share.Charge(tableSize)) return false;
    std::vector<uint8_t> table(static_cast<size_t>(tableSize));
    if (!file.ReadAt(tableStart, table.data(), table.size())) return false;
    entries.resize(static_cast<size_t>(header.Count));
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint8_t* e = table.data() + i * kDEMTableEntrySize;
        entries[i].Bounds = GetRect(e);
        // Read unsigned, so offsets above 2 GB stay positive when they are added to the header's
        // position.
        entries[i].Offset = GetU32(e + 16);
        entries[i].Valid = GetI32(e + 24);
    }
    return true;
}

} // namespace

// --- Cell grid --------------------------------------------------------------

void TQOptimizedDEMFileProxy::Clear() {
    TQStoredCellsDEM::Clear();
    ProjectionCode = -1;
    NoDataValue = -9999;
    OriginX = OriginY = 0;
    BlockRows = BlockColumns = RowsPerBlock = ColumnsPerBlock = 0;
    RowShift = ColumnShift = -1;
    CellReciprocal = 0;
    DataArea = 0;
    // An empty Index marks the grid as closed: IsOpen reports false and BeginRow returns a reader
    // without blocks, which reads as no-data.
    Index.clear();
    Index.shrink_to_fit();
}

// Header values stay in locals until every check has passed, so a refusal leaves the cleared state
// behind, apart from File. Without a share, the grid gets a budget of its own equal to the file's
// size.
bool TQOptimizedDEMFileProxy::OpenAt(TQDEMFile* file, int64_t offset, TQDEMOpenShare* share) {
    Clear();
    File = file;
    TQDEMOpenShare own;
    if (!share) {
        own.Budget = file ? file->Size() : 0;
        share = &own;
    }
    uint8_t h[kDEMGridHeaderSize];
    if (!file || !share->Charge(kDEMGridHeaderSize) || !file->ReadAt(offset, h, sizeof h)) return false;
    if (GetU32(h) != kDEMGridMagic || GetI32(h + 4) != 0) return false;
    const int32_t rows = GetI32(h + 36), columns = GetI32(h + 40), cellSize = GetI32(h + 44);
    const int32_t blockRows = GetI32(h + 52), blockColumns = GetI32(h + 56);
    const int32_t rowsPerBlock = GetI32(h + 60), columnsPerBlock = GetI32(h + 64);
    // Sizes must be positive and the blocks must cover the cells, so that no
    // read divides by zero and every cell finds its index line.
    if (rows <= 0 || columns <= 0 || cellSize <= 0 || blockRows <= 0 || blockColumns <= 0 ||
        rowsPerBlock <= 0 || columnsPerBlock <= 0)
        return false;
    // 10 rows in blocks of 4 need 3 block rows (12 cells); 2 would cover 8, and rows 8 and 9 would
    // index past the block table.
    if (static_cast<int64_t>(blockRows) * rowsPerBlock < rows ||
        static_cast<int64_t>(blockColumns) * columnsPerBlock < columns)
        return false;
    const int64_t blocks = static_cast<int64_t>(blockRows) * blockColumns;
    const int64_t indexStart = offset + kDEMGridHeaderSize;
    // Dividing the space left, rather than multiplying blocks first, avoids overflow: the product
    // of two int32 counts may be near 2^62. The multiplication after it runs once blocks is known
    // to be small enough.
    if (blocks > (file->Size() - indexStart) / kDEMIndexEntrySize || !share->Charge(blocks * kDEMIndexEntrySize))
        return false;
    const int64_t dataArea = indexStart + blocks * kDEMIndexEntrySize;
    std::vector<uint8_t> raw(static_cast<size_t>(blocks * kDEMIndexEntrySize));
    if (!file->ReadAt(indexStart, raw.data(), raw.size())) return false;
    const int64_t cellsPerBlock = static_cast<int64_t>(rowsPerBlock) * columnsPerBlock;
    std::vector<TQDEMBlockEntry> index(static_cast<size_t>(blocks));
    for (size_t i = 0; i < index.size(); ++i) {
        const uint8_t* e = raw.data() + i * kDEMIndexEntrySize;
        TQDEMBlockEntry& b = index[i];
        b.Kind = e[0];
        b.Offset = GetU32(e + 4);
        b.Base = GetI16(e + 8);
        // A constant block takes its height from Base and its offset is not used, so the offset
        // goes unchecked.
        if (b.Kind == 0) continue;
        // Kind doubles as the number of bytes per cell in the address arithmetic, so a value above
        // 2 cannot be let through.
        if (b.Kind > 2) return false;
        // A block of cells must lie wholly inside the file.
        const int64_t bytes = cellsPerBlock * b.Kind;
        // A block of 64 by 64 cells at two bytes needs 8192 bytes. An offset past the end makes
        // the right side negative, which fails as well. This check is what lets the cell reads
        // compute addresses without testing them.
        if (bytes > file->Size() - dataArea - static_cast<int64_t>(b.Offset)) return false;
    }

    ProjectionCode = GetI32(h + 8);
    QueryBounds = GetRect(h + 12);
    OriginX = GetI32(h + 28);
    OriginY = GetI32(h + 32);
    Rows = rows;
    Columns = columns;
    CellSize = cellSize;
    NoDataValue = GetI16(h + 48);
    BlockRows = blockRows;
    BlockColumns = blockColumns;
    RowsPerBlock = rowsPerBlock;
    ColumnsPerBlock = columnsPerBlock;
    // The floor of (2^64 - 1) / size plus one equals the ceiling of 2^64 / size. For size 4 that
    // is 2^62, and distance 11 gives 11 * 2^62 >> 64 = 2. Size 1 would wrap to 0, so 0 is set
    // outright and CellAlong then uses the distance itself.
    CellReciprocal = cellSize == 1 ? 0 : UINT64_MAX / static_cast<uint32_t>(cellSize) + 1;
    // With a shift of 0 or more, BeginRow and ReadCellOnRow split cell numbers by shift and mask;
    // -1 sends them to division and remainder.
    RowShift = PowerOfTwoShift(rowsPerBlock);
    ColumnShift = PowerOfTwoShift(columnsPerBlock);
    // The extent; wrapped like other rectangles read from stored data.
    Bounds.Left = OriginX;
    Bounds.Bottom = OriginY;
    // One past the last cell: origin 100 with 4 columns of 30 gives 220, while column 3 covers
    // 190..219. The sum is unsigned because signed overflow would be undefined.
    Bounds.Right = static_cast<int32_t>(static_cast<uint32_t>(OriginX) +
                                        static_cast<uint32_t>(static_cast<int64_t>(cellSize) * columns));
    Bounds.Top = static_cast<int32_t>(static_cast<uint32_t>(OriginY) +
                                      static_cast<uint32_t>(static_cast<int64_t>(cellSize) * rows));
    DataArea = dataArea;
    Index = std::move(index);
    return true;
}

// Reached when Peek returns null. ReadAt copies Kind bytes into a local buffer, so the cell need
// not lie in one page. The caller has already counted the read.
__attribute__((noinline)) int32_t TQOptimizedDEMFileProxy::ReadCellAcrossPages(int64_t at,
                                                                                const TQDEMBlockEntry& block) {
    uint8_t v[2];
    if (!File->ReadAt(at, v, block.Kind)) return NoDataValue;
    return block.Base + (block.Kind == 1 ? static_cast<int32_t>(v[0]) : static_cast<int32_t>(GetI16(v)));
}

int32_t TQOptimizedDEMFileProxy::ReadCell(int32_t column, int32_t row) {
    // ReadCellOnRow does not test its column, so it is tested here. BeginRow tests the row and
    // returns an empty reader for a bad one.
    if (column < 0 || column >= Columns) return NoDataValue;
    return ReadCellOnRow(BeginRow(row), column);
}

int32_t TQOptimizedDEMFileProxy::GetCell(int32_t column, int32_t row) { return ReadCell(column, row); }

// The inverse of ColumnAt and RowAt. The two must agree exactly, since cached stretches are built
// from this rectangle.
TRect TQOptimizedDEMFileProxy::CellExtent(int32_t column, int32_t row) const {
    TRect r;
    CellSpan(OriginX, CellSize, column, Columns, r.Left, r.Right);
    CellSpan(OriginY, CellSize, row, Rows, r.Bottom, r.Top);
    return r;
}

// --- Area layer -------------------------------------------------------------

void TQOptimizedAreasLayerDEM::Clear() {
    Header = TQDEMLevelHeader{};
    Header.Magic = kDEMAreaLayerMagic;
    QueryBounds = kEmptyRect;
    NoDataValue = -9999;
    ProjectionCode = 0;
    Entries.clear();
    Grids.clear();
    Areas.clear();
    Covered = kEmptyRect;
    AnyArea = false;
    MeanCellSize = 0;
    Unread.clear();
}

bool TQOptimizedAreasLayerDEM::OpenAt(TQDEMFile* file, int64_t offset, TQDEMOpenShare* share) {
    Clear();
    TQDEMOpenShare own;
    if (!share) {
        own.Budget = file ? file->Size() : 0;
        share = &own;
    }
    if (!file || !ReadLevel(*file, offset, kDEMAreaLayerMagic, Header, Entries, *share)) {
        Clear();
        return false;
    }
    QueryBounds = Header.Bounds;
    NoDataValue = Header.NoData;
    ProjectionCode = Header.ProjectionCode;
    Grids.resize(Entries.size());
    bool any = false;
    for (size_t i = 0; i < Entries.size(); ++i) {
        // Offsets in the table count from this layer's header. The sum is the position in the
        // file, so layers at 1000 and 1200 whose lines say 500 and 300 meet at one grid, at 1500.
        const int64_t at = offset + Entries[i].Offset;
        // The null entry goes in before the grid is tried and stays there on failure, so a second
        // line naming a bad grid does not read it again.
        auto [known, fresh] = share->Grids.try_emplace(at);
        if (fresh) {
            auto grid = std::make_shared<TQOptimizedDEMFileProxy>();
            if (grid->OpenAt(file, at, share)) known->second = std::move(grid);
        }
        if (known->second) {
            Grids[i] = known->second;
            any = true;
        } else {
            // The line stays in the table with a null grid, which keeps Entries and Grids
            // parallel.
            Entries[i].Valid = 0;
            Unread.push_back(Entries[i].Bounds);
        }
    }
    if (!any) {
        Clear();
        return false;
    }
    double sum = 0;
    int64_t n = 0;
    for (const auto& g : Grids)
        if (g) {
            // Counted per line, not per grid: lines with cells of 30, 30 and 90 average 50, even
            // where the first two share one grid. Lines the file marks invalid count here too,
            // though IndexAreas leaves them out.
            sum += g->GetCellSize();
            ++n;
        }
    MeanCellSize = n ? sum / double(n) : 0.0;
    IndexAreas();
    return true;
}

void TQOptimizedAreasLayerDEM::IndexAreas() {
    Areas.clear();
    AnyArea = false;
    std::set<std::tuple<int32_t, int32_t, int32_t, int32_t, const void*>> seen;
    for (size_t i = 0; i < Entries.size(); ++i) {
        const TRect& b = Entries[i].Bounds;
        // Reversed bounds hold no point, and they would also spoil the union built below.
        if (Entries[i].Valid == 0 || !Grids[i] || b.Left > b.Right || b.Bottom > b.Top) continue;
        // The grid is compared by address, which works because lines naming one offset share one
        // object.
        if (!seen.emplace(b.Left, b.Bottom, b.Right, b.Top, Grids[i].get()).second) continue;
        Areas.push_back(static_cast<uint32_t>(i));
        if (!AnyArea) {
            // The first area sets the union outright, so the empty rectangle's own coordinates do
            // not enter the minimum and maximum.
            Covered = b;
            AnyArea = true;
        } else {
            Covered.Left = std::min(Covered.Left, b.Left);
            Covered.Bottom = std::min(Covered.Bottom, b.Bottom);
            Covered.Right = std::max(Covered.Right, b.Right);
            Covered.Top = std::max(Covered.Top, b.Top);
        }
    }
}

int32_t TQOptimizedAreasLayerDEM::GetHeight(TPoint point, bool interpolate) {
    // Covered is a bounding rectangle, so a point inside it may still lie in a gap between areas
    // and reach the end of the loop.
    if (!AnyArea || !Inside(Header.Bounds, point) || !Inside(Covered, point)) return NoDataValue;
    TQOptimizedDEMFileProxy* grid = nullptr;
    for (uint32_t i : Areas) {
        ++EntryVisits;
        if (Inside(Entries[i].Bounds, point)) {
            grid = Grids[i].get();
            // The first area decides alone: if its grid has no data at the point, a later area
            // covering the same point is not asked.
            break;
        }
    }
    if (!grid) return NoDataValue;
    // The grid interpolates out of line: the direct read is the hot path.
    const int32_t value = interpolate ? InterpolatedHeight(grid, point)
                                      : grid->ReadCell(grid->ColumnAt(point.X), grid->RowAt(point.Y));
    // Grid and layer may mark missing cells with different numbers, so the grid's mark is replaced
    // by the layer's.
    return value == grid->GetNoDataValue() ? NoDataValue : value;
}

// The result is a place in Areas, not in Entries, so callers go through Areas[found] to reach the
// bounds and the grid.
size_t TQOptimizedAreasLayerDEM::AreaAt(TPoint point) {
    if (!AnyArea || !Inside(Header.Bounds, point) || !Inside(Covered, point)) return Areas.size();
    size_t found = 0;
    for (; found < Areas.size(); ++found) {
        ++EntryVisits;
        if (Inside(Entries[Areas[found]].Bounds, point)) break;
    }
    return found;
}

// Narrows same to the points of area found that lie in the layer's bounds
// and clear of every earlier area (on the side where point lies outside it).
void TQOptimizedAreasLayerDEM::KeepToArea(TPoint point, size_t found, TRect& same) const {
    Narrow(same, Header.Bounds);
    Narrow(same, Covered);
    Narrow(same, Entries[Areas[found]].Bounds);
    // An earlier area answers wherever it holds a point: keep clear of each
    // on a side where the point lies outside it.
    for (size_t k = 0; k < found; ++k) {
        const TRect& e = Entries[Areas[k]].Bounds;
        // An earlier area that does not touch the stretch cannot take points from it, so cutting
        // there would only shrink it for nothing.
        if (!Overlap(same, e)) continue;
        // With same at 0..100, an earlier area at 60..80 and the point at 50, Right becomes 59.
        // AreaAt found the point outside every earlier area, so the last branch means it lies
        // above. For the same reason the steps of one cannot overflow, and the point itself stays
        // inside.
        if (point.X < e.Left)
            same.Right = e.Left - 1;
        else if (point.X > e.Right)
            same.Left = e.Right + 1;
        else if (point.Y < e.Bottom)
            same.Top = e.Bottom - 1;
        else
            same.Bottom = e.Top + 1;
    }
}

int32_t TQOptimizedAreasLayerDEM::HeightAround(TPoint point, TRect& same) {
    const size_t found = AreaAt(point);
    if (found == Areas.size()) {
        // An empty stretch makes the reader look up the next point afresh, since how far the gap
        // reaches is not worked out.
        same = kNoPoints;
        return NoDataValue;
    }
    TQOptimizedDEMFileProxy* grid = Grids[Areas[found]].get();
    const int32_t column = grid->ColumnAt(point.X), row = grid->RowAt(point.Y);
    const int32_t value = grid->ReadCell(column, row);
    Narrow(same, grid->CellExtent(column, row));
    KeepToArea(point, found, same);
    return value == grid->GetNoDataValue() ? NoDataValue : value;
}

// On false, none of the output arguments has been touched.
bool TQOptimizedAreasLayerDEM::HeightOnRow(TPoint point, TRect& same, TQOptimizedDEMFileProxy*& grid, int32_t& row,
                                           int32_t& value) {
    const size_t found = AreaAt(point);
    if (found == Areas.size()) return false;
    grid = Grids[Areas[found]].get();
    const int32_t column = grid->ColumnAt(point.X);
    row = grid->RowAt(point.Y);
    value = grid->ReadCell(column, row);
    if (value == grid->GetNoDataValue()) value = NoDataValue;
    // The whole cell row: its bottom and top, every column.
    const TRect cell = grid->CellExtent(column, row);
    // Left and Right are not cut to the cell: later reads on this row work out their own column,
    // so the stretch may run across the whole area.
    same.Bottom = std::max(same.Bottom, cell.Bottom);
    same.Top = std::min(same.Top, cell.Top);
    KeepToArea(point, found, same);
    return true;
}

// Works through the areas once for the row, then tests each x against those that remain. Points
// outside left..right take outsideValue; the others get this layer's own no-data where no area
// answers.
void TQOptimizedAreasLayerDEM::GetHeightsAlongRow(const int32_t* xs, size_t count, int32_t y, int32_t* heights,
                                                  int32_t left, int32_t right, int32_t outsideValue) {
    const int32_t noData = NoDataValue;
    const bool rowInside = AnyArea && Header.Bounds.Bottom <= y && y <= Header.Bounds.Top &&
                           Covered.Bottom <= y && y <= Covered.Top;
    // The areas that hold the row, in table order, each with its row begun.
    struct Area {
        int32_t Left, Right, NoData;
        TQOptimizedDEMFileProxy* Grid;
        TQOptimizedDEMFileProxy::TRowReader Row;
    };
    std::vector<Area> areas;
    if (rowInside)
        for (uint32_t i : Areas) {
            // Counted once per area and row here, where GetHeight counts per point.
            ++EntryVisits;
            const TRect& b = Entries[i].Bounds;
            TQOptimizedDEMFileProxy* grid = Grids[i].get();
            if (b.Bottom > y || y > b.Top) continue;
            // RowAt limits the row to the grid, so the reader comes back without blocks only if
            // the grid or file is closed. Table order is kept, because the first match below must
            // be the area GetHeight would choose.
            areas.push_back(Area{b.Left, b.Right, grid->GetNoDataValue(), grid, grid->BeginRow(grid->RowAt(y))});
        }
    const TRect& bounds = Header.Bounds;
    for (size_t k = 0; k < count; ++k) {
        const int32_t x = xs[k];
        if (x < left || x > right) {
            heights[k] = outsideValue;
            continue;
        }
        int32_t value = noData;
        if (rowInside && bounds.Left <= x && x <= bounds.Right)
            for (const Area& a : areas)
                if (a.Left <= x && x <= a.Right) {
                    TQOptimizedDEMFileProxy* grid = a.Grid;
                    // ColumnAt limits the column to the grid, which ReadCellOnRow relies on.
                    const int32_t v = grid->ReadCellOnRow(a.Row, grid->ColumnAt(x));
                    value = v == a.NoData ? noData : v;
                    break;
                }
        heights[k] = value;
    }
}

void TQOptimizedAreasLayerDEM::DEMSummary(TQStringList& list) {
    list.push_back("TQOptimizedAreasLayerDEM.DEMSummary not implemented");
}

// --- Root -------------------------------------------------------------------

TQOptimizedAreasLayersDEM::TQOptimizedAreasLayersDEM() { Clear(); }

TQOptimizedAreasLayersDEM::~TQOptimizedAreasLayersDEM() = default;

void TQOptimizedAreasLayersDEM::Clear() {
    Header = TQDEMLevelHeader{};
    Header.Magic = kDEMRootMagic;
    QueryBounds = kEmptyRect;
    NoDataValue = -9999;
    ProjectionCode = 0;
    Entries.clear();
    Layers.clear();
    // Distinct and Current are plain pointers to layers that Layers owns, so they have to go
    // together with it.
    Distinct.clear();
    Current = nullptr;
    Unread.clear();
    ForgetLastRow();
}

bool TQOptimizedAreasLayersDEM::Open(const std::string& fileName) {
    // An attached file is kept whatever name is passed; Close must come first to switch to
    // another.
    if (File.IsOpen()) return true;
    // Reading the levels allocates memory and may throw. An exception falls through to the same
    // cleanup as a plain failure, so no half-read model remains.
    try {
        if (!File.Open(fileName)) return false;
        if (ReadLevels()) return true;
    } catch (...) {
    }
    Clear();
    File.Close();
    return false;
}

bool TQOptimizedAreasLayersDEM::ReadLevels() {
    Clear();
    TQDEMOpenShare share;
    share.Budget = File.Size();
    if (!ReadLevel(File, 0, kDEMRootMagic, Header, Entries, share)) {
        Clear();
        return false;
    }
    QueryBounds = Header.Bounds;
    NoDataValue = Header.NoData;
    ProjectionCode = Header.ProjectionCode;
    for (auto& e : Entries) {
        // The root header sits at offset 0, so a line's offset is already the position in the file
        // and can serve as the key.
        auto [known, fresh] = share.Layers.try_emplace(e.Offset);
        if (fresh) {
            auto layer = std::make_shared<TQOptimizedAreasLayerDEM>();
            if (layer->OpenAt(&File, e.Offset, &share)) known->second = std::move(layer);
        }
        if (known->second) {
            if (fresh) Distinct.push_back(known->second.get());
            // Only opened layers are added, so unlike the grids of a layer, Layers does not run
            // parallel to Entries.
            Layers.push_back(known->second);
        } else {
            e.Valid = 0;
            Unread.push_back(e.Bounds);
        }
    }
    if (Layers.empty()) {
        Clear();
        return false;
    }
    return true;
}

void TQOptimizedAreasLayersDEM::Close() {
    // The cached row was begun while the file was open. Kept, it would go on answering constant
    // blocks from memory after the close, while a fresh lookup gives no-data.
    ForgetLastRow();
    File.Close();
}

bool TQOptimizedAreasLayersDEM::IsPartlyRead() const {
    if (!Unread.empty()) return true;
    for (const TQOptimizedAreasLayerDEM* l : Distinct)
        if (!l->GetUnreadAreas().empty()) return true;
    return false;
}

// Asks the layer that would answer the point, and not the root's own list of unread layers. A
// readable area may cover the same point, so the result has meaning only beside a no-data height.
bool TQOptimizedAreasLayersDEM::UnreadAt(TPoint point) const {
    const TQOptimizedAreasLayerDEM* layer = Current ? Current : (Layers.empty() ? nullptr : Layers.front().get());
    if (!layer || !Inside(Header.Bounds, point)) return false;
    for (const TRect& r : layer->GetUnreadAreas())
        if (Inside(r, point)) return true;
    return false;
}

bool TQOptimizedAreasLayersDEM::IsLoaded() const { return File.IsOpen() && !Entries.empty() && !Layers.empty(); }

int32_t TQOptimizedAreasLayersDEM::LookHeight(TPoint point, bool interpolate) {
    if (!Inside(Header.Bounds, point)) return NoDataValue;
    TQOptimizedAreasLayerDEM* layer = Current ? Current : (Layers.empty() ? nullptr : Layers.front().get());
    if (!layer) return NoDataValue;
    // The layer class is known: no virtual call on this path.
    if (interpolate) return layer->TQOptimizedAreasLayerDEM::GetHeight(point, true);
    TLastRow last;
    // Starting from the root's bounds keeps the stretch inside them, which lets the cached path in
    // GetHeight skip the bounds test.
    last.Same = Header.Bounds;
    int32_t row = 0, value = 0;
    // A miss returns before Last is replaced, so the row cached earlier stays in use.
    if (!layer->HeightOnRow(point, last.Same, last.Grid, row, value)) return layer->GetNoDataValue();
    last.Layer = layer;
    last.Cells = last.Grid->BeginRow(row);
    Last = last;
    return value;
}

void TQOptimizedAreasLayersDEM::GetHeightsAlongRow(const int32_t* xs, size_t count, int32_t y, int32_t* heights) {
    TQOptimizedAreasLayerDEM* layer = Current ? Current : (Layers.empty() ? nullptr : Layers.front().get());
    if (!layer || y < Header.Bounds.Bottom || y > Header.Bounds.Top) {
        std::fill(heights, heights + count, NoDataValue);
        return;
    }
    // The root's bounds and no-data go along, so a point outside the root gets the root's mark and
    // a gap inside it the layer's, as with GetHeight.
    layer->GetHeightsAlongRow(xs, count, y, heights, Header.Bounds.Left, Header.Bounds.Right, NoDataValue);
}

int32_t TQDEMPointReader::Look(TPoint point) {
    TQOptimizedAreasLayersDEM& m = *Model;
    TQOptimizedAreasLayerDEM* layer = m.Current ? m.Current : (m.Layers.empty() ? nullptr : m.Layers.front().get());
    if (!layer || !Inside(m.Header.Bounds, point)) {
        // Value keeps its old number here; that does no harm, as an empty Same stops Height from
        // returning it.
        Same = kNoPoints;
        return m.NoDataValue;
    }
    Same = m.Header.Bounds;
    Value = layer->HeightAround(point, Same);
    return Value;
}

bool TQOptimizedAreasLayersDEM::SelectDEMLayerByCellSize(int32_t size) {
    if (Distinct.empty()) return false;
    auto mean = [](const TQOptimizedAreasLayerDEM* l) { return RoundNearest64(l->GetMeanCellSize()); };
    TQOptimizedAreasLayerDEM* current = Distinct.front();
    int64_t cm = mean(current);
    ++LayerVisits;
    for (size_t i = 1; i < Distinct.size() && cm != size; ++i) {
        TQOptimizedAreasLayerDEM* layer = Distinct[i];
        ++LayerVisits;
        const int64_t m = mean(layer);
        // From above size, any mean at or below it wins, or else one closer to it; from below,
        // only a larger mean that still fits. With means 90, 30 and 10, size 50 ends at 30 and
        // size 5 at 10. Strict comparisons keep the first of equals.
        const bool take = cm < size ? (m > cm && m <= size) : (m <= size || m - size < cm - size);
        if (take) {
            current = layer;
            cm = m;
        }
    }
    Current = current;
    // The cached row belongs to the layer chosen before and would go on answering for it.
    ForgetLastRow();
    return true;
}

int32_t TQOptimizedAreasLayersDEM::GetCoarsestCellSize() const {
    if (Layers.empty()) return 1000;
    int64_t best = 0;
    bool first = true;
    // Repeated layers cannot change a maximum, so walking the distinct ones is enough.
    for (const TQOptimizedAreasLayerDEM* l : Distinct) {
        ++LayerVisits;
        const int64_t m = RoundNearest64(l->GetMeanCellSize());
        if (first || m > best) best = m;
        first = false;
    }
    return static_cast<int32_t>(best);
}

void TQOptimizedAreasLayersDEM::DEMSummary(TQStringList& list) {
    list.push_back("TQOptimizedAreasLayersDEM.DEMSummary not implemented");
}
