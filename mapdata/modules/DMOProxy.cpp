#include "mapdata/modules/DMOProxy.h"
#include "platform/core/Bytes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <typeinfo>
#include <utility>

#include "foundation/app/QAppControl.h"
#include "foundation/base/QMath.h"
#include "foundation/objects/QCDynamic.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QPack.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/modules/DMXStream.h"
#include "mapdata/objects/QMOWorldRect.h"

QC_DEFINE_CLASS(TDMOProxy, {
    .Name = "TDMOProxy",
    .Parent = &TQCBaseMO::StaticClass,
    .Code = 105,
    .Caption = "Dynamic Map Object",
    .ImageIndex = 18,
    .PersistentIDs = false,
    .DefaultNumber = -1.0,
    .Properties =
        {
            {"DBNT", "Draw Bounds Top", ptNumber, pstInt32},
            {"DBNL", "Draw Bounds Left", ptNumber, pstInt32},
            {"DBNR", "Draw Bounds Right", ptNumber, pstInt32},
            {"DBNB", "Draw Bounds Bottom", ptNumber, pstInt32},
            {"NLAW", "Next Layer Activate Width", ptNumber, pstInt32},
            {"NLAH", "Next Layer Activate Height", ptNumber, pstInt32},
            {"RCNT", "Row count", ptNumber, pstUInt16},
            {"CCNT", "Column count", ptNumber, pstUInt16},
            {"CHIN", "Child info", ptBinary, kChildInfoTag},
            {"RMOD", "Relative MOData", ptNumber, pstUInt8, pfReadOnly},
            {"CHED", "Child Exist Data", ptBinary, kChildExistTag},
            {"CODO", "Child Offset Data Offset", ptNumber, pstInt32, pfReadOnly},
        },
    .ChildClasses = std::vector<TQCClassRef>{&TDMOProxy::StaticClass},
})

QC_DEFINE_CLASS(TDMOProxyRoot, {.Name = "TDMOProxyRoot", .Parent = &TDMOProxy::StaticClass})

const TQCItemClass& DMOProxyRootClass() { return TDMOProxyRoot::StaticClass(); }

namespace {

constexpr uint32_t kCellOffsetMask = 0x3FFFFFFFu;
constexpr uint32_t kCellLoaded = 0x40000000u;
constexpr uint32_t kCellPresent = 0x80000000u;

// Truncation toward zero kept inside the 32-bit range (a damaged grid
// gives infinities and NaNs here).
int64_t SafeTrunc(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int64_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

int64_t SafeRound(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int64_t>(std::clamp(std::nearbyint(value), -2147483648.0, 2147483647.0));
}

double WorldWidth(const TRect& r) { return static_cast<double>(r.Right) - r.Left; }
double WorldHeight(const TRect& r) { return static_cast<double>(r.Top) - r.Bottom; }

// The item as a data set, or nil: the cells a grid reads are of the data
// set's own classes, told apart without a dynamic_cast.
TDMOProxy* AsDataSet(TQCItem* item) {
    if (!item) return nullptr;
    const TQCItemClass* cls = &item->ClassType();
    if (cls == &TDMOProxy::StaticClass() || cls == &TDMOProxyRoot::StaticClass()) return static_cast<TDMOProxy*>(item);
    return dynamic_cast<TDMOProxy*>(item);
}

// The bytes between the cells two rows of a view need that one read may
// take over rather than make a read call per row.
constexpr int64_t kRowGapFloor = 16 << 10;
constexpr int64_t kRowGapCeiling = 64 << 10;

bool NextLevelActive(const TDMOProxy* ds, const TRect& view, double scale) {
    return ds->GetNextLayerWidth() * scale > WorldWidth(view) || ds->GetNextLayerHeight() * scale > WorldHeight(view);
}

} // namespace

// ---- TDMOProxy: properties --------------------------------------------------

TDMOProxy::TDMOProxy(TQC* parent, int32_t id, std::string name) : TQCBaseMO(parent, id, std::move(name)) {}

TDMOProxy::~TDMOProxy() {
    if (ChildInfoSize) std::free(ChildInfo);
    if (ChildExistSize) std::free(ChildExist);
}

void TDMOProxy::SetDrawBounds(const TRect& bounds) {
    DrawBounds = bounds;
    Notify(this, cfValue, true);
}

void TDMOProxy::SetNextLayerSize(int32_t width, int32_t height) {
    NextLayerWidth = width;
    NextLayerHeight = height;
    Notify(this, cfValue, true);
}

void TDMOProxy::SetGrid(uint16_t rows, uint16_t columns) {
    RowCount = rows;
    ColumnCount = columns;
}

void TDMOProxy::SetChildOffsetDataOffset(int32_t value) { ChildOffsetDataOffset = value; }

const uint8_t* TDMOProxy::GetChildInfo(uint32_t& size) const {
    size = ChildInfo ? ChildInfoSize : 0;
    return ChildInfo;
}

const uint8_t* TDMOProxy::GetChildExist(uint32_t& size) const {
    size = ChildExist ? ChildExistSize : 0;
    return ChildExist;
}

bool TDMOProxy::SetChildInfo(const uint8_t* bytes, size_t size) {
    const bool changed = ReplaceTaggedBlock(kChildInfoTag, ChildInfo, ChildInfoSize, bytes, size, btw16);
    if (changed) ParseChildInfo();
    return changed;
}

bool TDMOProxy::SetChildExist(const uint8_t* bytes, size_t size) {
    const bool changed = ReplaceTaggedBlock(kChildExistTag, ChildExist, ChildExistSize, bytes, size, btw16);
    if (changed) ParseChildExist();
    return changed;
}

void TDMOProxy::ParseChildInfo() {
    ChildInfoCount = ChildInfo && ChildInfoSize > 3 ? (ChildInfoSize - 4) / 4 : 0;
}

void TDMOProxy::ParseChildExist() {
    if (!ChildExist || ChildExistSize <= 4) {
        ClearChildExist();
        return;
    }
    LoadedBits.assign(ChildExistSize - 4, 0);
}

void TDMOProxy::ClearChildExist() {
    if (ChildExistSize) std::free(ChildExist);
    ChildExist = nullptr;
    ChildExistSize = 0;
    LoadedBits.clear();
    ChildOffsetDataOffset = -1;
}

const uint8_t* TDMOProxy::GetPropertyBinary(int index, int32_t& size) {
    switch (index) {
    case piChildInfo: size = static_cast<int32_t>(ChildInfo ? ChildInfoSize : 0); return ChildInfo;
    case piChildExist: size = static_cast<int32_t>(ChildExist ? ChildExistSize : 0); return ChildExist;
    default: return TQCBaseMO::GetPropertyBinary(index, size);
    }
}

void TDMOProxy::SetPropertyBinary(int index, int32_t size, const uint8_t* data) {
    const size_t n = size > 0 ? static_cast<size_t>(size) : 0;
    switch (index) {
    case piChildInfo:
        if (SetChildInfo(data, n)) Notify(this, cfValue, true);
        return;
    case piChildExist:
        if (SetChildExist(data, n)) Notify(this, cfValue, true);
        return;
    default: TQCBaseMO::SetPropertyBinary(index, size, data);
    }
}

long double TDMOProxy::GetPropertyNumber(int index) {
    switch (index) {
    case piDrawBoundsTop: return DrawBounds.Top;
    case piDrawBoundsLeft: return DrawBounds.Left;
    case piDrawBoundsRight: return DrawBounds.Right;
    case piDrawBoundsBottom: return DrawBounds.Bottom;
    case piNextLayerWidth: return NextLayerWidth;
    case piNextLayerHeight: return NextLayerHeight;
    case piRowCount: return RowCount;
    case piColumnCount: return ColumnCount;
    case piRelativeMOData: return PointPacking;
    case piChildOffsetDataOffset: return ChildOffsetDataOffset;
    default: return TQCBaseMO::GetPropertyNumber(index);
    }
}

bool TDMOProxy::StoreOwnNumber(int index, int32_t v) {
    switch (index) {
    case piDrawBoundsTop: DrawBounds.Top = v; return true;
    case piDrawBoundsLeft: DrawBounds.Left = v; return true;
    case piDrawBoundsRight: DrawBounds.Right = v; return true;
    case piDrawBoundsBottom: DrawBounds.Bottom = v; return true;
    case piNextLayerWidth: NextLayerWidth = v; return true;
    case piNextLayerHeight: NextLayerHeight = v; return true;
    case piRowCount: RowCount = static_cast<uint16_t>(v); return true;
    case piColumnCount: ColumnCount = static_cast<uint16_t>(v); return true;
    case piRelativeMOData: PointPacking = static_cast<uint8_t>(v); return true;
    case piChildOffsetDataOffset: ChildOffsetDataOffset = v; return true;
    default: return false;
    }
}

bool TDMOProxy::SetOwnNumber(int index, int32_t v) {
    if (!StoreOwnNumber(index, v)) return false;
    // The draw bounds and the next level's sizes tell; the grid's counts,
    // the point packing and the offset table's place do not.
    if (index >= piDrawBoundsTop && index <= piNextLayerHeight) Notify(this, cfValue, true);
    return true;
}

void TDMOProxy::SetPropertyNumber(int index, long double value) {
    if (!SetOwnNumber(index, RoundToInt32(value))) TQCBaseMO::SetPropertyNumber(index, value);
}

void TDMOProxy::SetPropertyInteger(int index, int64_t value) {
    // A whole number rounds to itself: clamping is all RoundToInt32 does to it.
    const auto v = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    if (!SetOwnNumber(index, v)) TQCBaseMO::SetPropertyInteger(index, value);
}

// ---- cell tables --------------------------------------------------------------

bool TDMOProxy::TablesCoverGrid() const {
    const int64_t cells = GetCellCount();
    if (ChildExist && ChildExistSize > 4 && 8 * static_cast<int64_t>(ChildExistSize - 4) < cells) return false;
    if (ChildInfo && ChildInfoSize > 3 && ChildInfoCount < cells) return false;
    return HasCellTable() || HasLoadedBitmap();
}

bool TDMOProxy::IsCellInTables(int64_t cell) const {
    if (cell < 1) return false;
    if (HasLoadedBitmap()) return cell <= 8 * static_cast<int64_t>(LoadedBits.size());
    return cell <= ChildInfoCount;
}

bool TDMOProxy::CellExists(int64_t cell) const {
    if (!IsCellInTables(cell)) return false;
    if (HasLoadedBitmap()) return GetBufferBit(ChildExist + 4, cell);
    return (platform::GetLE32(ChildInfo + 4 * cell) & kCellPresent) != 0;
}

bool TDMOProxy::IsCellLoaded(int64_t cell) const {
    if (!IsCellInTables(cell)) return false;
    if (HasLoadedBitmap()) return GetBufferBit(LoadedBits.data(), cell);
    return (platform::GetLE32(ChildInfo + 4 * cell) & kCellLoaded) != 0;
}

void TDMOProxy::SetCellLoaded(int64_t cell, bool loaded) {
    if (!IsCellInTables(cell)) return;
    if (HasLoadedBitmap()) {
        SetBufferBit(LoadedBits.data(), cell, loaded);
        return;
    }
    uint8_t* entry = ChildInfo + 4 * cell;
    const uint32_t v = platform::GetLE32(entry);
    platform::PutLE32(entry, loaded ? v | kCellLoaded : v & ~kCellLoaded);
}

int64_t TDMOProxy::GetChildCell(const TDMOProxy* child) const {
    const TRect& c = child->GetDrawBounds();
    const double w = WorldWidth(c), h = WorldHeight(c);
    if (!(w > 0) || !(h > 0)) return 0;
    const int64_t column = SafeRound((static_cast<double>(c.Left) - DrawBounds.Left) / w);
    const int64_t row = SafeRound((static_cast<double>(c.Bottom) - DrawBounds.Bottom) / h);
    if (column < 0 || column >= ColumnCount || row < 0 || row >= RowCount) return 0;
    return row * ColumnCount + column + 1;
}

void TDMOProxy::ReportTableDamage(const std::string& damage) {
    if (TQAppControl* app = TQAppControl::AccessInstance(0))
        app->LogMessage(0, 0, true, "Damaged cell table refused (" + GetDisplayName() + "): " + damage);
}

void TDMOProxy::AfterLoad(bool failed) {
    TQCBaseMO::AfterLoad(failed);
    const int64_t cells = GetCellCount();
    if (ChildInfo && ChildInfoSize > 3 && ChildInfoCount < cells) {
        ReportTableDamage("\"CHIN\" holds " + std::to_string(ChildInfoCount) + " of " + std::to_string(cells) +
                          " cells");
        SetChildInfo(nullptr, 0);
    }
    if (HasLoadedBitmap() && 8 * static_cast<int64_t>(LoadedBits.size()) < cells) {
        ReportTableDamage("\"CHED\" holds " + std::to_string(8 * LoadedBits.size()) + " of " +
                          std::to_string(cells) + " cells");
        ClearChildExist();
    }
}

// ---- the walks ----------------------------------------------------------------

void GetViewCellRange(const TDMOProxy* ds, const TRect& view, int32_t& firstColumn, int32_t& lastColumn,
                      int32_t& firstRow, int32_t& lastRow) {
    const TRect& b = ds->GetDrawBounds();
    const int64_t columns = ds->GetColumnCount(), rows = ds->GetRowCount();
    const double cellWidth = WorldWidth(b) / static_cast<double>(columns);
    const double cellHeight = WorldHeight(b) / static_cast<double>(rows);
    // A damaged grid (reversed or empty bounds) is kept inside the grid.
    auto clamp = [](int64_t v, int64_t n) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, std::max<int64_t>(n, 1))); };

    int64_t c1 = 1;
    if (b.Left < view.Left) c1 = std::min(SafeTrunc((static_cast<double>(view.Left) - b.Left) / cellWidth) + 1, columns);
    c1 = clamp(c1, columns);
    int64_t c2 = std::min(SafeTrunc(WorldWidth(view) / cellWidth) + c1, columns);
    if (c2 < columns && SafeRound(c2 * cellWidth) + b.Left < view.Right) ++c2;

    int64_t r1 = 1;
    if (b.Bottom < view.Bottom) r1 = std::min(SafeTrunc((static_cast<double>(view.Bottom) - b.Bottom) / cellHeight) + 1, rows);
    r1 = clamp(r1, rows);
    int64_t r2 = std::min(SafeTrunc(WorldHeight(view) / cellHeight) + r1, rows);
    if (r2 < rows && SafeRound(r2 * cellHeight) + b.Bottom < view.Top) ++r2;

    firstColumn = static_cast<int32_t>(c1);
    lastColumn = static_cast<int32_t>(std::max<int64_t>(c2, 0));
    firstRow = static_cast<int32_t>(r1);
    lastRow = static_cast<int32_t>(std::max<int64_t>(r2, 0));
}

bool AllViewCellsLoaded(const TDMOProxy* ds, int32_t firstColumn, int32_t lastColumn, int32_t firstRow,
                        int32_t lastRow) {
    if (!ds->HasCellTable() && !ds->HasLoadedBitmap()) return false;
    if (lastColumn > ds->GetColumnCount() || lastRow > ds->GetRowCount()) return false;
    if (!ds->TablesCoverGrid()) return false;
    const int64_t columns = ds->GetColumnCount();
    for (int64_t r = std::max(firstRow, 1); r <= lastRow; ++r)
        for (int64_t c = std::max(firstColumn, 1); c <= lastColumn; ++c)
            if (ds->CellNeedsLoading((r - 1) * columns + c)) return false;
    return true;
}

void GetDataSetDrawState(const TDMOProxy* ds, const TRect& view, double scale, bool& needDraw, bool& covered) {
    if (!WorldRectsIntersect(view, ds->GetDrawBounds())) {
        needDraw = false;
        covered = false;
        return;
    }
    if (ds->GetChildCount() > 0 && NextLevelActive(ds, view, scale)) {
        int32_t c1, c2, r1, r2;
        GetViewCellRange(ds, view, c1, c2, r1, r2);
        if (AllViewCellsLoaded(ds, c1, c2, r1, r2)) {
            needDraw = false;
            covered = true;
            return;
        }
    }
    needDraw = true;
    covered = false;
}

bool TDMOProxy::LoadCellsInView(const TRect& view, std::istream& stream, bool force, bool all, double scale,
                                int64_t base) {
    TCellLoadBudget budget;
    // The data sets above this one, gathered once for the whole walk.
    for (TQCItem* up = GetParent(); up; up = up->GetParent())
        if (auto* ds = AsDataSet(up)) budget.Above.push_back(ds->RecordOffset);
    const bool any = LoadCells(view, stream, force, all, scale, base, 0, budget);
    if (budget.Spent())
        if (TQAppControl* app = TQAppControl::AccessInstance(0))
            app->LogMessage(0, 0, true,
                            "Cell loading cut short (" + GetDisplayName() + "): one view may read at most " +
                                std::to_string(kMaxCellsPerLoad) + " cells and " +
                                std::to_string(kMaxBytesPerLoad >> 20) + " MB.");
    return any;
}

bool TDMOProxy::LoadCells(const TRect& view, std::istream& stream, bool force, bool all, double scale, int64_t base,
                          int level, TCellLoadBudget& budget) {
    if (ColumnCount == 0 || RowCount == 0) return false;
    if (!all) {
        if (!WorldRectsIntersect(view, DrawBounds)) return false;
        if (!force && !NextLevelActive(this, view, scale)) return false;
    }
    bool any = false;
    // The walk holds the records of the data sets above the one it reads:
    // this one's while its grid and those below are read.
    budget.Above.push_back(RecordOffset);
    if (level < kMaxDataSetLevels && TablesCoverGrid()) {
        int32_t c1 = 1, c2 = ColumnCount, r1 = 1, r2 = RowCount;
        if (!all) GetViewCellRange(this, view, c1, c2, r1, r2);
        const bool offsetTable = ChildOffsetDataOffset > 0;
        std::vector<std::pair<int64_t, int64_t>> stretches;
        if (!offsetTable && r2 > r1) GetViewCellStretches(GetStreamRecordSizeHint(stream), c1, c2, r1, r2, stretches);
        size_t stretchRead = stretches.size(); // the stretch last read ahead
        // Each stretch is read ahead once: cells whose records take turns
        // between stretches would otherwise read a whole stretch per cell.
        std::vector<bool> stretchTaken(stretches.size(), false);
        // The name a new cell has until its record names it: where this
        // class answers it as every container does (the data-set classes
        // do not override it) it depends on the class alone, so it is made
        // once per walk for each class, at the first cell read (most grids
        // of a pass read none).
        const std::string* sharedName = nullptr;
        bool nameKnown = false;
        auto nameForCells = [&]() -> const std::string* {
            if (nameKnown) return sharedName;
            nameKnown = true;
            if (typeid(*this) != typeid(TDMOProxy) && typeid(*this) != typeid(TDMOProxyRoot)) return nullptr;
            const TQCItemClass* own = &ClassType();
            for (const auto& [cls, name] : budget.CellNames)
                if (cls == own) return sharedName = &name;
            if (const TQCItemClass* cls = GetAllowedChildClassCount() > 0 ? GetAllowedChildClass(0) : nullptr) {
                budget.CellNames.emplace_back(own, GetNewChildName(cls->GetClassCode()));
                sharedName = &budget.CellNames.back().second;
            }
            return sharedName;
        };
        // Room for the cells in view at once, not grown cell by cell.
        const int64_t inView = std::max<int64_t>(r2 - r1 + 1, 0) * std::max<int64_t>(c2 - c1 + 1, 0);
        Children.reserve(Children.size() + static_cast<size_t>(std::min<int64_t>(inView, std::max(budget.Cells, 0))));
        for (int64_t r = r1; r <= r2 && !budget.Spent(); ++r) {
            int64_t prefetched = 0; // the last column of the row whose record was read ahead
            for (int64_t c = c1; c <= c2 && !budget.Spent(); ++c) {
                const int64_t cell = (r - 1) * ColumnCount + c;
                if (!CellNeedsLoading(cell)) continue;
                int64_t offset = 0;
                if (offsetTable) offset = ChildOffsetDataOffset;
                else if (cell <= ChildInfoCount) offset = platform::GetLE32(ChildInfo + 4 * cell) & kCellOffsetMask;
                else continue; // no offset anywhere for it
                if (!offsetTable) {
                    // The stretch that holds this record, read in one call
                    // the first time one of its cells is read.
                    auto in = std::upper_bound(stretches.begin(), stretches.end(), std::make_pair(offset, INT64_MAX));
                    const size_t at = in == stretches.begin() ? stretches.size() : static_cast<size_t>(in - stretches.begin()) - 1;
                    const bool inStretch = at < stretches.size() && offset < stretches[at].second;
                    if (inStretch && (at == stretchRead || !stretchTaken[at])) {
                        if (at != stretchRead)
                            PrefetchStream(stream, base + stretches[at].first, stretches[at].second - stretches[at].first);
                        stretchRead = at;
                        stretchTaken[at] = true;
                        prefetched = c;
                    } else {
                        // A read elsewhere: the stretch is no longer held.
                        stretchRead = stretches.size();
                        if (c > prefetched) prefetched = PrefetchCellRun(stream, base, r, c, c2);
                    }
                }
                --budget.Cells;
                TQCItem* item =
                    ReadDataSetCell(stream, this, base, offset, offsetTable ? cell : 0, &budget, nameForCells());
                if (!item) continue;
                auto* child = AsDataSet(item);
                // A cell naming the record of this data set or of one above
                // it would make a cycle.
                if (child && std::find(budget.Above.begin(), budget.Above.end(), child->RecordOffset) != budget.Above.end()) {
                    delete item;
                    continue;
                }
                SetCellLoaded(cell, true);
                any = true;
            }
        }
    }
    for (size_t i = 0; i < Children.size() && !budget.Spent(); ++i)
        if (auto* child = AsDataSet(Children[i]))
            any = child->LoadCells(view, stream, false, all, scale, base, level + 1, budget) || any;
    budget.Above.pop_back();
    return any;
}

int64_t TDMOProxy::PrefetchCellRun(std::istream& stream, int64_t base, int64_t row, int64_t first, int64_t last) {
    // Cells of a row lie one behind the other as a rule: the records of
    // neighbouring cells that need loading are read in one call. What the
    // stream holds is only ever the file's bytes, so a table that says
    // otherwise costs reads, never wrong data.
    const int64_t hint = GetStreamRecordSizeHint(stream);
    if (hint <= 0) return first;
    const int64_t maxStep = 2 * hint + 1024; // farther apart: something else lies between
    auto offsetOf = [&](int64_t column) -> int64_t {
        const int64_t cell = (row - 1) * ColumnCount + column;
        return cell >= 1 && cell <= ChildInfoCount ? platform::GetLE32(ChildInfo + 4 * cell) & kCellOffsetMask : -1;
    };
    const int64_t start = offsetOf(first);
    if (start < 0) return first;
    int64_t end = start, column = first;
    while (column < last && CellNeedsLoading((row - 1) * ColumnCount + column + 1)) {
        const int64_t next = offsetOf(column + 1);
        if (next <= end || next - end > maxStep) break;
        end = next;
        ++column;
    }
    if (column == first) return first; // one record: the stream's own fill takes it whole
    // The last record reaches to the next cell's when that follows closely,
    // else about as far as a record does.
    int64_t tail = hint + hint / 2 + 64;
    const int64_t next = column < ColumnCount ? offsetOf(column + 1) : -1;
    if (next > end && next - end <= maxStep) tail = next - end;
    PrefetchStream(stream, base + start, end - start + tail);
    return column;
}

void TDMOProxy::GetViewCellStretches(int64_t hint, int32_t c1, int32_t c2, int32_t r1, int32_t r2,
                                     std::vector<std::pair<int64_t, int64_t>>& stretches) const {
    // Rows of a grid lie one after the other: the cells a view needs in the
    // next row follow those of this row after the records it does not need.
    // Where those are few (a few records, a few pages between two rows),
    // reading over them costs less than a read call per row (a call costs
    // about as much as copying 16 KB from the page cache); where more lie
    // between (another cell's own cells), a new stretch begins, so that
    // little more is read than asked.
    stretches.clear();
    if (hint <= 0) return;
    const int64_t maxStep = 2 * hint + 1024;
    auto offsetOf = [&](int64_t cell) -> int64_t {
        return cell >= 1 && cell <= ChildInfoCount ? platform::GetLE32(ChildInfo + 4 * cell) & kCellOffsetMask : -1;
    };
    // Where the record at offset (of that cell) ends: where the next cell's
    // begins when that follows closely, else about a record on.
    auto endOf = [&](int64_t cell, int64_t offset) {
        const int64_t next = offsetOf(cell + 1);
        return next > offset && next - offset <= maxStep ? next : offset + hint + hint / 2 + 64;
    };
    std::vector<std::pair<int64_t, int64_t>> wanted; // offset, cell
    for (int64_t r = r1; r <= r2; ++r)
        for (int64_t c = c1; c <= c2; ++c) {
            const int64_t cell = (r - 1) * ColumnCount + c;
            if (cell > ChildInfoCount || !CellNeedsLoading(cell)) continue;
            wanted.emplace_back(offsetOf(cell), cell);
        }
    if (wanted.size() < 2) return;
    std::sort(wanted.begin(), wanted.end());
    const int64_t closeGap = std::clamp<int64_t>(4 * hint, kRowGapFloor, kRowGapCeiling);
    int64_t start = wanted.front().first, end = endOf(wanted.front().second, start);
    size_t records = 1;
    auto close = [&]() {
        if (records > 1) stretches.emplace_back(start, end);
    };
    for (size_t i = 1; i < wanted.size(); ++i) {
        const int64_t at = wanted[i].first;
        const int64_t to = std::max(end, endOf(wanted[i].second, at));
        if (at - end <= closeGap && to - start <= TDMXFileBuf::kMaxPrefetch) {
            end = to;
            ++records;
            continue;
        }
        close();
        start = at;
        end = endOf(wanted[i].second, at);
        records = 1;
    }
    close();
}

int64_t TDMOProxy::ReleaseCellsOutsideViews(const std::vector<TRect>* views, bool all, double scale) {
    if (!views && !all) return 0;
    bool covered = false;
    if (!all && views) {
        for (const TRect& v : *views) {
            bool needDraw = false, c = false;
            GetDataSetDrawState(this, v, scale, needDraw, c);
            if (c) {
                covered = true;
                break;
            }
        }
    }
    if (!covered) {
        if (HasLoadedBitmap()) {
            std::fill(LoadedBits.begin(), LoadedBits.end(), 0);
        } else {
            const int64_t cells = std::min(GetCellCount(), ChildInfoCount);
            for (int64_t cell = 1; cell <= cells; ++cell) SetCellLoaded(cell, false);
        }
        return ClearChildren();
    }
    int64_t freed = 0;
    for (int i = GetChildCount() - 1; i >= 0; --i) {
        if (i >= GetChildCount()) continue;
        auto* child = dynamic_cast<TDMOProxy*>(GetChild(i));
        if (!child) continue;
        bool childCovered = false, childNeeded = false;
        for (const TRect& v : *views) {
            bool needDraw = false, c = false;
            GetDataSetDrawState(child, v, scale, needDraw, c);
            childCovered = childCovered || c;
            childNeeded = childNeeded || needDraw;
        }
        if (childCovered) {
            // Its own children draw in its place: keep it, look below.
            freed += child->ReleaseCellsOutsideViews(views, false, scale);
            continue;
        }
        if (childNeeded) continue;
        const TRect data = child->GetBounds(false);
        bool inView = false;
        if (data != kEmptyRect)
            for (const TRect& v : *views) inView = inView || WorldRectsIntersect(data, v);
        if (inView) continue;
        SetCellLoaded(GetChildCell(child), false);
        delete child;
        ++freed;
    }
    return freed;
}

void TDMOProxy::CollectDrawSets(const TRect& view, std::vector<TDMOProxy*>* list, double scale, int32_t& count) {
    GetDataSetDrawState(this, view, scale, NeedDraw, Covered);
    if (Covered) {
        for (int i = 0; i < GetChildCount(); ++i)
            if (auto* child = dynamic_cast<TDMOProxy*>(GetChild(i))) child->CollectDrawSets(view, list, scale, count);
        return;
    }
    if (!list || !GetBlock()) return;
    if (count >= 0 && static_cast<size_t>(count) < list->size()) (*list)[static_cast<size_t>(count)] = this;
    else list->push_back(this);
    ++count;
}

// ---- export of packed points ----------------------------------------------------

bool TDMOProxy::IsObjectExportable(int32_t index) {
    if (PointPacking == 0) return TQCBaseMO::IsObjectExportable(index);
    return IsMapObjectOfKinds(GetBlock(), index,
                              MOKindBit(mokPolygon) | MOKindBit(mokPolyline) | MOKindBit(mokPolypoint) |
                                  MOKindBit(mokStretchedText) | MOKindBit(mokNamedThickLine) | MOKindBit(mokPoints));
}

uint8_t TDMOProxy::GetObjectKind(int32_t index) {
    const uint8_t kind = TQCBaseMO::GetObjectKind(index);
    if (PointPacking == 0) return kind;
    if (kind == mokNamedThickLine) return mokPolyline;
    if (kind == mokPoints) return mokPolypoint;
    return kind;
}

int32_t TDMOProxy::GetObjectDataSize(int32_t index) {
    if (PointPacking == 0) return TQCBaseMO::GetObjectDataSize(index);
    const uint8_t* block = GetBlock();
    if (!block || index < 1 || index > GetObjectCount()) return 0;
    switch (GetMapObjectKind(block, index)) {
    case mokPolygon:
    case mokPolyline:
    case mokPolypoint:
    case mokNamedThickLine: return 8 * GetMapObjectPointCount(block, index, PointPacking);
    case mokStretchedText:
    case mokPoints: return TQCBaseMO::GetObjectDataSize(index);
    default: return 0;
    }
}

void TDMOProxy::GetObjectData(int32_t index, uint8_t* destination) {
    const uint8_t kind = GetBlock() ? GetMapObjectKind(GetBlock(), index) : 0;
    if (PointPacking == 0 || kind == mokStretchedText || kind == mokPoints) {
        TQCBaseMO::GetObjectData(index, destination);
        return;
    }
    const int32_t count = GetObjectDataSize(index) / 8;
    if (count <= 0) return;
    const uint8_t* data = GetMapObjectData(GetBlock(), index);
    const uint8_t* list = kind == mokNamedThickLine ? data + 8 + ReadBlockInt32(data + 4) : data;
    TPoint p{};
    for (int32_t n = 1; n <= count; ++n) {
        p = DecodePackedPoint(list, count, PointPacking, n, p);
        WriteBlockPoint(destination, n - 1, p);
    }
}

bool TDMOProxy::ExportMapDataFile(const std::string& fileName, std::string& errorText) {
    const TQMOBlock block = BuildExportBlock(0);
    return ::ExportMapDataFile(fileName, block.empty() ? nullptr : block.data(), errorText);
}

// ---- the records a walk took ------------------------------------------------------

size_t TCellRecordSet::Slot(int64_t position) const {
    uint64_t h = static_cast<uint64_t>(position) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (Slots.size() - 1);
}

bool TCellRecordSet::Contains(int64_t position) const {
    if (Slots.empty() || position == kEmpty) return false;
    for (size_t i = Slot(position);; i = (i + 1) & (Slots.size() - 1)) {
        if (Slots[i] == position) return true;
        if (Slots[i] == kEmpty) return false;
    }
}

void TCellRecordSet::Grow() {
    std::vector<int64_t> old = std::move(Slots);
    Slots.assign(old.empty() ? 256 : old.size() * 2, kEmpty);
    for (const int64_t p : old)
        if (p != kEmpty)
            for (size_t i = Slot(p);; i = (i + 1) & (Slots.size() - 1))
                if (Slots[i] == kEmpty) {
                    Slots[i] = p;
                    break;
                }
}

bool TCellRecordSet::Insert(int64_t position) {
    if (position == kEmpty) return false;
    if (2 * (Count + 1) > Slots.size()) Grow();
    for (size_t i = Slot(position);; i = (i + 1) & (Slots.size() - 1)) {
        if (Slots[i] == position) return false;
        if (Slots[i] == kEmpty) {
            Slots[i] = position;
            ++Count;
            return true;
        }
    }
}

// ---- reading one cell -------------------------------------------------------------

// Where each value of a data set's record of the usual shape begins in the
// record (nil: the record does not hold it), by property index.
struct TDataSetRecordValues {
    const uint8_t* Value[TDMOProxy::PropertyCountOfTDMOProxy] = {};
};

namespace {

// What a data set writes for each of its properties. Usual: the one-pass
// reader takes that entry (a value of that form the item stream would give
// to the same setter).
struct UsualEntry {
    uint64_t TagKey = 0;
    uint8_t Kind = 0, SubType = 0;
    bool Usual = false;
};

// A tag of up to seven letters as one number, its length in the top byte;
// 0 for a longer one. Tags are a few letters: one comparison per entry
// rather than a library call.
uint64_t TagKey(const uint8_t* tag, size_t length) {
    if (length > 7) return 0;
    uint64_t key = static_cast<uint64_t>(length) << 56;
    for (size_t k = 0; k < length; ++k) key |= static_cast<uint64_t>(tag[k]) << (8 * k);
    return key;
}
using UsualEntryTable = std::array<UsualEntry, TDMOProxy::PropertyCountOfTDMOProxy>;

const UsualEntryTable& UsualEntries() {
    static const UsualEntryTable table = [] {
        UsualEntryTable t{};
        const TQCItemClass& cls = TDMOProxy::StaticClass();
        for (int i = 0; i < TDMOProxy::PropertyCountOfTDMOProxy && i < cls.GetPropertyCount(); ++i) {
            UsualEntry& e = t[static_cast<size_t>(i)];
            const std::string tag = cls.GetPropertyTag(i);
            e.TagKey = TagKey(reinterpret_cast<const uint8_t*>(tag.data()), tag.size());
            e.Kind = cls.GetPropertyType(i, e.SubType);
            if (e.TagKey == 0 || (cls.GetPropertyFlags(i) & pfNotStored)) continue;
            switch (e.Kind) {
            case ptNumber:
                e.Usual = (i == 0 || i >= TDMOProxy::piDrawBoundsTop) &&
                          (e.SubType == pstInt32 || e.SubType == pstUInt16 || e.SubType == pstUInt8);
                break;
            case ptString: e.Usual = i == 1; break;
            case ptBinary:
                e.Usual = i == TQCBaseMO::piMapData || i == TDMOProxy::piChildInfo || i == TDMOProxy::piChildExist;
                break;
            default: break;
            }
        }
        return t;
    }();
    return table;
}

int32_t UsualNumber(const uint8_t* value, uint8_t subType) {
    switch (subType) {
    case pstUInt8: return value[0];
    case pstUInt16: return platform::GetLE16(value);
    default: return platform::GetLEInt32(value);
    }
}

// The record read in one pass when it is a data set's record as data sets
// are written: each entry one of the class's own, in property order, at
// most once, of the form it is written in, and every length inside the
// record. False for anything else (nothing is changed then): the item
// stream reads it, with its own checks.
bool ReadUsualRecord(const uint8_t* data, size_t size, int16_t classCode, TDataSetRecordValues& values) {
    if (size < kRecordHeaderSize) return false;
    const int32_t recordSize = platform::GetLEInt32(data + kRecordSize);
    if (recordSize < kRecordHeaderSize || static_cast<size_t>(recordSize) > size) return false;
    if (static_cast<int16_t>(platform::GetLE16(data + kRecordClassCode)) != classCode) return false;
    const UsualEntryTable& table = UsualEntries();
    const uint8_t* p = data + kRecordHeaderSize;
    const uint8_t* const end = data + recordSize;
    const uint16_t entries = platform::GetLE16(data + kRecordEntryCount);
    size_t next = 0; // the lowest property index the next entry may have
    for (uint16_t e = 0; e < entries; ++e) {
        if (end - p < 2) return false;
        const size_t tagLength = platform::GetLE16(p);
        if (static_cast<size_t>(end - p) < 2 + tagLength + 4) return false;
        // The tag is followed by its kind and sub-type words: the four
        // bytes from its start are inside the record for a short tag.
        uint64_t tag = 0;
        if (tagLength >= 1 && tagLength <= 4)
            tag = (platform::GetLE32(p + 2) & (0xFFFFFFFFu >> (8 * (4 - tagLength)))) |
                  static_cast<uint64_t>(tagLength) << 56;
        else
            tag = TagKey(p + 2, tagLength);
        const uint16_t kind = platform::GetLE16(p + 2 + tagLength);
        const uint16_t subType = platform::GetLE16(p + 4 + tagLength);
        p += 6 + tagLength;
        size_t i = next;
        while (i < table.size() && (tag == 0 || table[i].TagKey != tag)) ++i;
        if (i == table.size() || !table[i].Usual || kind != table[i].Kind || subType != table[i].SubType)
            return false;
        size_t length = 0;
        switch (table[i].Kind) {
        case ptNumber: length = subType == pstUInt8 ? 1 : subType == pstUInt16 ? 2 : 4; break;
        case ptString:
            if (end - p < 2) return false;
            length = 2 + static_cast<size_t>(platform::GetLE16(p));
            break;
        default: {
            if (end - p < 4) return false;
            const int32_t n = platform::GetLEInt32(p);
            if (n < 0) return false;
            length = 4 + static_cast<size_t>(n);
        }
        }
        if (static_cast<size_t>(end - p) < length) return false;
        values.Value[i] = p;
        p += length;
        next = i + 1;
    }
    return true;
}

} // namespace

void TDMOProxy::TakeUsualRecord(const TDataSetRecordValues& values) {
    const UsualEntryTable& table = UsualEntries();
    const uint32_t state = GetStateFlags();
    SetStateFlags(state | isLoading);
    for (int i = 0; i < PropertyCountOfTDMOProxy; ++i) {
        const uint8_t* v = values.Value[i];
        if (!v) continue;
        switch (i) {
        case 1: break; // the data set was made with this name
        case piMapData: ReplaceMapData(v + 4, platform::GetLE32(v)); break;
        case piChildInfo: SetChildInfo(v + 4, platform::GetLE32(v)); break;
        case piChildExist: SetChildExist(v + 4, platform::GetLE32(v)); break;
        default: {
            const int32_t n = UsualNumber(v, table[static_cast<size_t>(i)].SubType);
            if (i == 0) SetStoredID(n);
            else StoreOwnNumber(i, n);
        }
        }
    }
    SetStateFlags(state);
}

TQCItem* ReadDataSetCell(std::istream& stream, TQC* parent, int64_t base, int64_t offset, int64_t cell,
                         TCellLoadBudget* budget, const std::string* childName) {
    if (!parent || parent->GetAllowedChildClassCount() < 1) return nullptr;
    const TQCItemClass* childClass = parent->GetAllowedChildClass(0);
    if (!childClass) return nullptr;
    const int64_t streamSize = GetStreamSize(stream);
    int64_t position = base + offset;
    if (cell >= 1) {
        uint8_t entry[4];
        if (!SeekStream(stream, base + std::llabs(offset) + 4 * (cell - 1)) || !ReadStreamBytes(stream, entry, 4))
            return nullptr;
        position = base + platform::GetLE32(entry);
    }
    uint8_t head[kRecordHeaderSize];
    if (!SeekStream(stream, position) || !ReadStreamBytes(stream, head, sizeof head)) return nullptr;
    const int16_t code = static_cast<int16_t>(head[kRecordClassCode] | (head[kRecordClassCode + 1] << 8));
    if (code != childClass->GetClassCode()) return nullptr;
    // The item must fit in what is left of the stream before any of it is
    // allocated.
    const uint32_t size = platform::GetLE32(head + kRecordSize);
    if (size < kRecordHeaderSize || (streamSize >= 0 && static_cast<int64_t>(size) > streamSize - position))
        return nullptr;
    if (budget) {
        // Sibling cells naming one record would each read and unpack it.
        if (budget->Records.Contains(position)) return nullptr;
        if (static_cast<int64_t>(size) > budget->Bytes) {
            budget->Bytes = 0;
            return nullptr;
        }
        budget->Bytes -= size;
        budget->Records.Insert(position);
    }
    HintStreamRecordSize(stream, size);
    if (!SeekStream(stream, position)) return nullptr;
    // The record is unpacked where the stream's buffer holds it when it
    // does (the stream is not touched until the item is read), else from a
    // copy.
    std::unique_ptr<uint8_t[]> buffer;
    const uint8_t* record = PeekStreamBytes(stream, size);
    if (!record && static_cast<int64_t>(size) <= TDMXFileBuf::kMaxPrefetch) {
        // Brought into the stream's buffer whole with one read, rather than
        // copied out piece by piece into a block of its own.
        PrefetchStream(stream, position, size);
        record = PeekStreamBytes(stream, size);
        if (!record && !SeekStream(stream, position)) return nullptr;
    }
    if (!record) {
        buffer.reset(new (std::nothrow) uint8_t[size]);
        if (!buffer || !ReadStreamBytes(stream, buffer.get(), size)) return nullptr;
        record = buffer.get();
    }

    // The cell is made and unpacked on its own, outside the tree, so that
    // nobody sees it half read and its setters have nobody to tell; then it
    // is attached whole, with one notice.
    std::unique_ptr<TQCItem> child;
    try {
        TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
        const int32_t id = childClass->UsesPersistentIDs() ? ids->NextPersistentID() : ids->NextSessionID();
        // A data set's record as data sets write it is read in one pass,
        // straight into the new cell, which takes the record's own name when
        // it is made; any other record goes to the item stream.
        TDataSetRecordValues usual;
        const bool oneRead =
            childClass == &TDMOProxy::StaticClass() && ReadUsualRecord(record, size, code, usual);
        std::string name = oneRead && usual.Value[1]
                               ? std::string(reinterpret_cast<const char*>(usual.Value[1] + 2),
                                             platform::GetLE16(usual.Value[1]))
                               : childName ? *childName : parent->GetNewChildName(code);
        child.reset(childClass->CreateInstance(nullptr, id, std::move(name)));
        if (!child) return nullptr;
        const TQCItem& made = *child;
        auto* cell = oneRead && typeid(made) == typeid(TDMOProxy) ? static_cast<TDMOProxy*>(child.get()) : nullptr;
        if (cell && !cell->GetObserverItem() && !cell->GetParent() && cell->GetUpdateCount() == 0 &&
            cell->GetPendingFlags() == 0) {
            cell->TakeUsualRecord(usual);
        } else {
            const TQUnpackResult result = UnpackItem(child.get(), record, size, false, false, nullptr, false);
            if (result.Skipped) return nullptr;
        }
        if (auto* ds = AsDataSet(child.get())) ds->RecordOffset = position;
        child->AfterLoad(false);
        // What a child made in the tree takes from its parent.
        if (parent->GetNotifyDisabled())
            child->SetNotifyDisabled(true);
        else
            child->SetUpdateCount(parent->GetUpdateCount());
    } catch (const std::exception&) {
        return nullptr;
    }
    TQCItem* attached = child.release();
    parent->InsertChild(attached, -1, true);
    return attached;
}

// ---- TDMOProxyRoot --------------------------------------------------------------

void TDMOProxyRoot::SetContainer(const std::shared_ptr<TDMXCompiledFileRef>& ref, int64_t base) {
    Container = ref;
    BaseOffset = base;
}

bool TDMOProxyRoot::OpenDataStream(std::istream*& stream, int64_t& base, std::unique_ptr<std::istream>& owned) {
    stream = nullptr;
    base = 0;
    owned.reset();
    if (!FileName.empty()) {
        auto file = std::make_unique<TDMXFileStream>();
        if (!file->Open(FileName)) return false;
        stream = file.get();
        owned = std::move(file);
        return true;
    }
    const std::shared_ptr<TDMXCompiledFileRef> ref = Container.lock();
    if (!ref || !ref->GetDMXFile() || !ref->GetDMXFile()->EnsureStream()) return false;
    stream = ref->GetDMXFile()->GetStream();
    base = BaseOffset;
    return stream != nullptr;
}
