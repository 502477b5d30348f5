#include "mapdata/terrain/QOptimizedDEM.h"

#include "foundation/base/QMath.h"

#include <algorithm>
#include <cmath>

namespace {

int32_t GetI32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
uint32_t GetU32(const uint8_t* p) { return static_cast<uint32_t>(GetI32(p)); }
int16_t GetI16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1]) << 8); }
TRect GetRect(const uint8_t* p) { return TRect{GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12)}; }

// Edges included; inlined here because every height asks it three times.
inline bool Inside(const TRect& r, TPoint p) {
    return r.Left <= p.X && p.X <= r.Right && r.Bottom <= p.Y && p.Y <= r.Top;
}

int PowerOfTwoShift(int32_t n) {
    for (int s = 0; s < 31; ++s)
        if ((int32_t(1) << s) == n) return s;
    return -1;
}

// The truncated quotient of a difference of two int32 values: 32-bit
// division when it fits (much the faster), else 64-bit.
int64_t Quotient(int64_t difference, int32_t divisor) {
    if (difference >= INT32_MIN && difference <= INT32_MAX)
        return static_cast<int32_t>(difference) / divisor;
    return difference / divisor;
}

// Reads a 40-byte level header and its table at offset. The magic and the
// version must match and the table must lie inside the file.
bool ReadLevel(TQDEMFile& file, int64_t offset, uint32_t magic, TQDEMLevelHeader& header,
               std::vector<TQDEMTableEntry>& entries) {
    uint8_t h[kDEMLevelHeaderSize];
    if (!file.ReadAt(offset, h, sizeof h)) return false;
    header.Magic = GetU32(h);
    header.Version = GetI32(h + 4);
    header.ProjectionCode = GetI32(h + 8);
    header.Bounds = GetRect(h + 12);
    header.Count = GetI32(h + 28);
    header.NoData = GetI16(h + 32);
    if (header.Magic != magic || header.Version != 0 || header.Count <= 0) return false;
    // The count is checked against the file before anything is allocated.
    const int64_t tableStart = offset + kDEMLevelHeaderSize;
    const int64_t tableSize = static_cast<int64_t>(header.Count) * kDEMTableEntrySize;
    if (tableSize > file.Size() - tableStart) return false;
    std::vector<uint8_t> table(static_cast<size_t>(tableSize));
    if (!file.ReadAt(tableStart, table.data(), table.size())) return false;
    entries.resize(static_cast<size_t>(header.Count));
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint8_t* e = table.data() + i * kDEMTableEntrySize;
        entries[i].Bounds = GetRect(e);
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
    DataArea = 0;
    Index.clear();
    Index.shrink_to_fit();
}

bool TQOptimizedDEMFileProxy::OpenAt(TQDEMFile* file, int64_t offset) {
    Clear();
    File = file;
    uint8_t h[kDEMGridHeaderSize];
    if (!file || !file->ReadAt(offset, h, sizeof h)) return false;
    if (GetU32(h) != kDEMGridMagic || GetI32(h + 4) != 0) return false;
    const int32_t rows = GetI32(h + 36), columns = GetI32(h + 40), cellSize = GetI32(h + 44);
    const int32_t blockRows = GetI32(h + 52), blockColumns = GetI32(h + 56);
    const int32_t rowsPerBlock = GetI32(h + 60), columnsPerBlock = GetI32(h + 64);
    // Sizes must be positive and the blocks must cover the cells, so that no
    // read divides by zero and every cell finds its index line.
    if (rows <= 0 || columns <= 0 || cellSize <= 0 || blockRows <= 0 || blockColumns <= 0 ||
        rowsPerBlock <= 0 || columnsPerBlock <= 0)
        return false;
    if (static_cast<int64_t>(blockRows) * rowsPerBlock < rows ||
        static_cast<int64_t>(blockColumns) * columnsPerBlock < columns)
        return false;
    const int64_t blocks = static_cast<int64_t>(blockRows) * blockColumns;
    const int64_t indexStart = offset + kDEMGridHeaderSize;
    if (blocks > (file->Size() - indexStart) / kDEMIndexEntrySize) return false;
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
        if (b.Kind == 0) continue;
        if (b.Kind > 2) return false;
        // A block of cells must lie wholly inside the file.
        const int64_t bytes = cellsPerBlock * b.Kind;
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
    RowShift = PowerOfTwoShift(rowsPerBlock);
    ColumnShift = PowerOfTwoShift(columnsPerBlock);
    // The extent; wrapped like other rectangles read from stored data.
    Bounds.Left = OriginX;
    Bounds.Bottom = OriginY;
    Bounds.Right = static_cast<int32_t>(static_cast<uint32_t>(OriginX) +
                                        static_cast<uint32_t>(static_cast<int64_t>(cellSize) * columns));
    Bounds.Top = static_cast<int32_t>(static_cast<uint32_t>(OriginY) +
                                      static_cast<uint32_t>(static_cast<int64_t>(cellSize) * rows));
    DataArea = dataArea;
    Index = std::move(index);
    return true;
}

int32_t TQOptimizedDEMFileProxy::ReadCell(int32_t column, int32_t row) {
    if (Index.empty() || !File || !File->IsOpen() || column < 0 || row < 0 || column >= Columns || row >= Rows)
        return NoDataValue;
    int32_t blockRow, blockColumn, inRow, inColumn;
    if (RowShift >= 0) {
        blockRow = row >> RowShift;
        inRow = row & (RowsPerBlock - 1);
    } else {
        blockRow = row / RowsPerBlock;
        inRow = row % RowsPerBlock;
    }
    if (ColumnShift >= 0) {
        blockColumn = column >> ColumnShift;
        inColumn = column & (ColumnsPerBlock - 1);
    } else {
        blockColumn = column / ColumnsPerBlock;
        inColumn = column % ColumnsPerBlock;
    }
    const TQDEMBlockEntry& b = Index[static_cast<size_t>(blockRow) * static_cast<size_t>(BlockColumns) +
                                     static_cast<size_t>(blockColumn)];
    if (b.Kind == 0) return b.Base;
    const int64_t cell = static_cast<int64_t>(inRow) * ColumnsPerBlock + inColumn;
    const int64_t at = DataArea + b.Offset + cell * b.Kind;
    ++File->CellReads;
    const uint8_t* v = File->Peek(at, b.Kind);
    uint8_t straddling[2];
    if (!v) {
        // A two-byte cell across a page end.
        if (!File->ReadAt(at, straddling, b.Kind)) return NoDataValue;
        v = straddling;
    }
    return b.Base + (b.Kind == 1 ? static_cast<int32_t>(v[0]) : static_cast<int32_t>(GetI16(v)));
}

int32_t TQOptimizedDEMFileProxy::GetCell(int32_t column, int32_t row) { return ReadCell(column, row); }

// --- Area layer -------------------------------------------------------------

void TQOptimizedAreasLayerDEM::Clear() {
    Header = TQDEMLevelHeader{};
    Header.Magic = kDEMAreaLayerMagic;
    QueryBounds = kEmptyRect;
    NoDataValue = -9999;
    ProjectionCode = 0;
    Entries.clear();
    Grids.clear();
}

bool TQOptimizedAreasLayerDEM::OpenAt(TQDEMFile* file, int64_t offset) {
    Clear();
    if (!file || !ReadLevel(*file, offset, kDEMAreaLayerMagic, Header, Entries)) {
        Clear();
        return false;
    }
    QueryBounds = Header.Bounds;
    NoDataValue = Header.NoData;
    ProjectionCode = Header.ProjectionCode;
    Grids.resize(Entries.size());
    bool any = false;
    for (size_t i = 0; i < Entries.size(); ++i) {
        auto grid = std::make_unique<TQOptimizedDEMFileProxy>();
        if (grid->OpenAt(file, offset + Entries[i].Offset)) {
            Grids[i] = std::move(grid);
            any = true;
        } else {
            Entries[i].Valid = 0;
        }
    }
    if (!any) Clear();
    return any;
}

double TQOptimizedAreasLayerDEM::GetMeanCellSize() const {
    double sum = 0;
    int n = 0;
    for (const auto& g : Grids)
        if (g) {
            sum += g->GetCellSize();
            ++n;
        }
    return n ? sum / n : 0.0;
}

int32_t TQOptimizedAreasLayerDEM::GetHeight(TPoint point, bool interpolate) {
    if (Entries.empty() || !Inside(Header.Bounds, point)) return NoDataValue;
    TQOptimizedDEMFileProxy* grid = nullptr;
    for (size_t i = 0; i < Entries.size(); ++i)
        if (Entries[i].Valid != 0 && Grids[i] && Inside(Entries[i].Bounds, point)) {
            grid = Grids[i].get();
            break;
        }
    if (!grid) return NoDataValue;
    int32_t value;
    if (interpolate) {
        value = grid->GetHeight(point, true);
    } else {
        const int32_t size = grid->GetCellSize();
        const int64_t row = Quotient(static_cast<int64_t>(point.Y) - grid->GetOriginY(), size);
        const int64_t column = Quotient(static_cast<int64_t>(point.X) - grid->GetOriginX(), size);
        value = grid->ReadCell(static_cast<int32_t>(std::clamp<int64_t>(column, 0, grid->GetColumns() - 1)),
                              static_cast<int32_t>(std::clamp<int64_t>(row, 0, grid->GetRows() - 1)));
    }
    return value == grid->GetNoDataValue() ? NoDataValue : value;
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
    Current = nullptr;
}

bool TQOptimizedAreasLayersDEM::Open(const std::string& fileName) {
    if (File.IsOpen()) return true;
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
    if (!ReadLevel(File, 0, kDEMRootMagic, Header, Entries)) {
        Clear();
        return false;
    }
    QueryBounds = Header.Bounds;
    NoDataValue = Header.NoData;
    ProjectionCode = Header.ProjectionCode;
    for (auto& e : Entries) {
        auto layer = std::make_unique<TQOptimizedAreasLayerDEM>();
        if (layer->OpenAt(&File, e.Offset))
            Layers.push_back(std::move(layer));
        else
            e.Valid = 0;
    }
    if (Layers.empty()) {
        Clear();
        return false;
    }
    return true;
}

void TQOptimizedAreasLayersDEM::Close() { File.Close(); }

bool TQOptimizedAreasLayersDEM::IsLoaded() const { return File.IsOpen() && !Entries.empty() && !Layers.empty(); }

int32_t TQOptimizedAreasLayersDEM::GetHeight(TPoint point, bool interpolate) {
    if (!Inside(Header.Bounds, point)) return NoDataValue;
    TQOptimizedAreasLayerDEM* layer = Current ? Current : (Layers.empty() ? nullptr : Layers.front().get());
    // The layer class is known: no virtual call on this path.
    return layer ? layer->TQOptimizedAreasLayerDEM::GetHeight(point, interpolate) : NoDataValue;
}

bool TQOptimizedAreasLayersDEM::SelectDEMLayerByCellSize(int32_t size) {
    if (Layers.empty()) return false;
    auto mean = [](const TQOptimizedAreasLayerDEM* l) { return RoundNearest64(l->GetMeanCellSize()); };
    TQOptimizedAreasLayerDEM* current = Layers.front().get();
    int64_t cm = mean(current);
    for (size_t i = 1; i < Layers.size() && cm != size; ++i) {
        TQOptimizedAreasLayerDEM* layer = Layers[i].get();
        const int64_t m = mean(layer);
        const bool take = cm < size ? (m > cm && m <= size) : (m <= size || m - size < cm - size);
        if (take) {
            current = layer;
            cm = m;
        }
    }
    Current = current;
    return true;
}

int32_t TQOptimizedAreasLayersDEM::GetCoarsestCellSize() const {
    if (Layers.empty()) return 1000;
    int64_t best = 0;
    bool first = true;
    for (const auto& l : Layers) {
        const int64_t m = RoundNearest64(l->GetMeanCellSize());
        if (first || m > best) best = m;
        first = false;
    }
    return static_cast<int32_t>(best);
}

void TQOptimizedAreasLayersDEM::DEMSummary(TQStringList& list) {
    list.push_back("TQOptimizedAreasLayersDEM.DEMSummary not implemented");
}
