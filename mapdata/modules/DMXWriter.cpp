/*
 * Turns trees of data sets, point lists and named byte blocks into the bytes of a container.
 * BuildGridDataSet makes a tree from a content callback, and BuildDataSetMember lays such a tree
 * out as one member: it first fixes the table sizes, then assigns offsets, then fills in the
 * tables and packs the records. That order matters, because the tables hold offsets that depend on
 * the size of every record before them. TDMXContainerWriter joins the members behind a directory.
 * Bad input throws EQSError, while a failed file write comes back as false with a text.
 */
#include "mapdata/modules/DMXWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "foundation/base/QMath.h"
#include "foundation/base/QSError.h"
#include "foundation/objects/QItemStream.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/Files.h"

namespace {

// Low byte first, whatever the machine's own order; the caller has made room for the bytes.
void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

void TDMXContainerWriter::AddMember(const std::string& name, std::vector<uint8_t> bytes) {
    // Blanks at either end are refused, not trimmed, so the stored name is exactly the one given.
    if (name.empty() || name.size() > kDMXMaxNameLength || TrimBlanks(name) != name)
        throw EQSError("Invalid container member name \"" + name + "\"");
    for (const Member& m : Members)
        if (SameTextAscii(m.Name, name)) throw EQSError("Duplicate container member name \"" + name + "\"");
    Members.push_back({name, std::move(bytes)});
}

// The layout is header, one entry per member, then the members' bytes without gaps, in the order
// they were added.
std::vector<uint8_t> TDMXContainerWriter::Build(uint16_t version) const {
    const size_t dataStart = kDMXHeaderSize + kDMXEntrySize * Members.size();
    size_t total = dataStart;
    for (const Member& m : Members) total += m.Bytes.size();
    // As the total fits in 32 bits, so do each offset and size cast below.
    if (total > UINT32_MAX) throw EQSError("Container larger than 4 GB");
    // The zero fill also supplies what is not written later, such as header bytes 2 and 3 and the
    // unused end of each name field.
    std::vector<uint8_t> out(total, 0);
    PutU16(out, 0, version);
    PutU32(out, 4, static_cast<uint32_t>(Members.size()));
    size_t offset = 0;
    for (size_t i = 0; i < Members.size(); ++i) {
        const Member& m = Members[i];
        const size_t e = kDMXHeaderSize + kDMXEntrySize * i;
        // An entry holds the name's length in byte 0, the name from byte 1, the offset at 52 and
        // the size at 56. A name longer than 51 bytes would run into the offset.
        out[e] = static_cast<uint8_t>(m.Name.size());
        std::memcpy(out.data() + e + 1, m.Name.data(), m.Name.size());
        // Offsets count from the start of the data area, not of the container: members of 10 and
        // 20 bytes get 0 and 10.
        PutU32(out, e + 52, static_cast<uint32_t>(offset));
        PutU32(out, e + 56, static_cast<uint32_t>(m.Bytes.size()));
        // An empty vector may return a null data pointer, which memcpy must not be given.
        if (!m.Bytes.empty()) std::memcpy(out.data() + dataStart + offset, m.Bytes.data(), m.Bytes.size());
        offset += m.Bytes.size();
    }
    return out;
}

bool TDMXContainerWriter::SaveToFile(const std::string& fileName, std::string& errorText,
                                     uint16_t version) const {
    return SaveDataFile(fileName, Build(version), errorText);
}

bool SaveDataFile(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& errorText) {
    errorText.clear();
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (platform::WriteFileSafely(fileName, data)) return true;
    errorText = "Cannot write " + fileName;
    return false;
}

// ---- data sets ------------------------------------------------------------------

namespace {

// One data set of the tree with its place in the member. Prepare fills in DataSet and Cells; the
// offsets follow once all sizes are known.
struct Placed {
    TDMOProxy* DataSet = nullptr;
    uint64_t Offset = 0;      // of its record, from the member's start
    uint64_t TableOffset = 0; // of its cell offset table (CODO forms)
    // Keyed by cell number, counted from 1; the map's order is also the order in which the
    // children's records are laid out.
    std::map<int64_t, TDMOProxy*> Cells;
};

// The tag takes the first two bytes, low byte first, and the rest stays zero. The size must be at
// least 2; the callers pass 4 bytes of head plus the entries.
std::vector<uint8_t> TableHead(uint16_t tag, size_t size) {
    std::vector<uint8_t> b(size, 0);
    b[0] = static_cast<uint8_t>(tag);
    b[1] = static_cast<uint8_t>(tag >> 8);
    return b;
}

// Cell numbers of the children, the tables set to their final sizes.
void Prepare(TDMOProxy* ds, TDMOCellTableForm form, std::vector<Placed>& placed) {
    Placed p;
    p.DataSet = ds;
    for (int i = 0; i < ds->GetChildCount(); ++i) {
        auto* child = dynamic_cast<TDMOProxy*>(ds->GetChild(i));
        if (!child) continue;
        const int64_t cell = GetChildCellNumber(ds, child);
        // Cell numbers start at 1, so zero or less means that the child has no cell in this grid.
        if (cell <= 0) throw EQSError("A data set lies outside its parent's grid");
        if (!p.Cells.emplace(cell, child).second) throw EQSError("Two data sets in one cell");
    }
    const int64_t cells = ds->GetCellCount();
    // Tables from an earlier build or another form are removed first, so the same tree can be
    // built again.
    ds->SetChildInfo(nullptr, 0);
    ds->SetChildExist(nullptr, 0);
    // The later passes take a value above 0 as the sign that an offset table follows the record.
    ds->SetChildOffsetDataOffset(-1);
    if (cells > 0) {
        if (form == TDMOCellTableForm::Ched) {
            // One bit per cell behind the 4 head bytes, rounded up to whole bytes: 9 cells take 4
            // + 2 = 6 bytes.
            auto bits = TableHead(kChildExistTag, 4 + static_cast<size_t>((cells + 7) / 8));
            for (const auto& [cell, child] : p.Cells) SetBufferBit(bits.data() + 4, cell, true);
            if (bits.size() < 5) bits.resize(5);
            ds->SetChildExist(bits.data(), bits.size());
        } else {
            // Four bytes per cell behind the 4 head bytes: 6 cells take 28 bytes.
            auto table = TableHead(kChildInfoTag, 4 + 4 * static_cast<size_t>(cells));
            ds->SetChildInfo(table.data(), table.size());
        }
        // A placeholder of the final width: the record's size is fixed now.
        if (form != TDMOCellTableForm::Chin) ds->SetChildOffsetDataOffset(1);
    }
    placed.push_back(p);
    // The recursion appends to placed, which can move its elements, so the loop runs over a copy
    // and not over a reference into the vector.
    const auto cellsCopy = placed.back().Cells;
    for (const auto& [cell, child] : cellsCopy) Prepare(child, form, placed);
}

void PutU32At(std::vector<uint8_t>& out, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<uint64_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

int32_t GetChildCellNumber(const TDMOProxy* parent, const TDMOProxy* child) {
    return static_cast<int32_t>(parent->GetChildCell(child));
}

// Changes the tree as well: the data sets keep the tables and offsets computed here.
std::vector<uint8_t> BuildDataSetMember(TDMOProxy* root, TDMOCellTableForm form) {
    std::vector<Placed> placed;
    Prepare(root, form, placed);
    // Records in pre-order, each data set's offset table right behind its record.
    std::map<const TDMOProxy*, size_t> index;
    uint64_t cursor = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        Placed& p = placed[i];
        // A child is placed after its parent, so its offset is looked up through this index once
        // the whole tree has been laid out.
        index[p.DataSet] = i;
        int32_t entries = 0;
        p.Offset = cursor;
        // PackItem is called with the same two flags below; the record must come out at the size
        // reserved here, or it would run into what follows.
        cursor += static_cast<uint64_t>(p.DataSet->GetPackedSize(false, false, entries, 0, false));
        if (p.DataSet->GetChildOffsetDataOffset() > 0) {
            p.TableOffset = cursor;
            cursor += 4 * static_cast<uint64_t>(p.DataSet->GetCellCount());
        }
    }
    // Makes the 32-bit casts of record offsets in the last pass lossless.
    if (cursor > UINT32_MAX) throw EQSError("Data set larger than 4 GB");
    // The final tables.
    for (Placed& p : placed) {
        TDMOProxy* ds = p.DataSet;
        if (ds->GetChildOffsetDataOffset() > 0) {
            // The data set stores this offset as a signed 32-bit number, hence the lower limit
            // than for the member as a whole.
            if (p.TableOffset > INT32_MAX) throw EQSError("Cell offset table beyond 2 GB");
            ds->SetChildOffsetDataOffset(static_cast<int32_t>(p.TableOffset));
        }
        uint32_t size = 0;
        if (const uint8_t* info = ds->GetChildInfo(size); info && size > 4) {
            std::vector<uint8_t> table(info, info + size);
            for (const auto& [cell, child] : p.Cells) {
                // The top bit marks an occupied cell, and entries of empty cells stay 0. In the
                // Chin form the low 30 bits carry the child's offset: a record at 0x120 gives
                // 0x80000120.
                uint32_t entry = 0x80000000u;
                if (form == TDMOCellTableForm::Chin) {
                    const uint64_t offset = placed[index.at(child)].Offset;
                    if (offset > 0x3FFFFFFFu) throw EQSError("Cell offset beyond the 30 bits of \"CHIN\"");
                    entry |= static_cast<uint32_t>(offset);
                }
                // The 4 head bytes make up for counting from 1, so cell 1 lies at byte 4. The
                // offset table written below has no head and uses cell - 1 instead.
                PutU32At(table, 4 * static_cast<uint64_t>(cell), entry);
            }
            ds->SetChildInfo(table.data(), table.size());
        }
    }
    // The bytes.
    std::vector<uint8_t> out(static_cast<size_t>(cursor), 0);
    for (const Placed& p : placed) {
        // Packing has to wait until the tables hold their final values, since this is where the
        // records' bytes are taken.
        const std::vector<uint8_t> record = PackItem(p.DataSet, false, false);
        std::memcpy(out.data() + p.Offset, record.data(), record.size());
        if (p.DataSet->GetChildOffsetDataOffset() > 0)
            for (const auto& [cell, child] : p.Cells)
                PutU32At(out, p.TableOffset + 4 * static_cast<uint64_t>(cell - 1),
                         static_cast<uint32_t>(placed[index.at(child)].Offset));
    }
    return out;
}

// Columns count from 1 at the left, rows from 1 at the bottom; rows and columns must not be 0.
TRect GetGridCellBounds(const TRect& bounds, uint16_t rows, uint16_t columns, int32_t column, int32_t row) {
    const int64_t w = static_cast<int64_t>(bounds.Right) - bounds.Left;
    const int64_t h = static_cast<int64_t>(bounds.Top) - bounds.Bottom;
    TRect r;
    // Multiplying before dividing gives neighbours a common edge and spreads the remainder: a
    // width of 100 in 3 columns gives 0 to 33, 33 to 66 and 66 to 100. The product is formed in 64
    // bits as it can exceed 32.
    r.Left = static_cast<int32_t>(bounds.Left + w * (column - 1) / columns);
    r.Right = static_cast<int32_t>(bounds.Left + w * column / columns);
    r.Bottom = static_cast<int32_t>(bounds.Bottom + h * (row - 1) / rows);
    r.Top = static_cast<int32_t>(bounds.Bottom + h * row / rows);
    return r;
}

namespace {

// Fills one data set and, by recursion, its children. The level is the index of the grid that ds
// itself gets; its cells are asked for as level + 1.
void FillGridLevel(TDMOProxy* ds, const TRect& bounds, const std::vector<TDMOGridLevel>& levels, int level,
                   uint8_t relativeMOData, const TDMOCellContent& content, const TQMOBlock& block) {
    ds->SetDrawBounds(bounds);
    ds->SetRelativeMOData(relativeMOData);
    if (!block.empty()) ds->SetMapData(static_cast<int32_t>(block.size()), block.data());
    // Below the last level a data set gets its block but no grid.
    if (level >= static_cast<int>(levels.size())) return;
    const TDMOGridLevel& grid = levels[static_cast<size_t>(level)];
    ds->SetGrid(grid.Rows, grid.Columns);
    ds->SetNextLayerSize(grid.NextLayerWidth, grid.NextLayerHeight);
    for (int32_t row = 1; row <= grid.Rows; ++row) {
        for (int32_t column = 1; column <= grid.Columns; ++column) {
            const TRect cell = GetGridCellBounds(bounds, grid.Rows, grid.Columns, column, row);
            TQMOBlock cellBlock = content(level + 1, cell);
            // An empty block means no child, and the cells beneath it are not asked for either.
            if (cellBlock.empty()) continue;
            auto* child = static_cast<TDMOProxy*>(ds->CreateChild(TDMOProxy::StaticClass().GetClassCode(), -1, true));
            FillGridLevel(child, cell, levels, level + 1, relativeMOData, content, cellBlock);
        }
    }
}

} // namespace

std::unique_ptr<TDMOProxyRoot> BuildGridDataSet(const TRect& bounds, const std::vector<TDMOGridLevel>& levels,
                                                uint8_t relativeMOData, const TDMOCellContent& content) {
    auto root = NewItem<TDMOProxyRoot>();
    // The root's content is asked for as level 0 with the full bounds; the root exists even when
    // that block is empty.
    FillGridLevel(root.get(), bounds, levels, 0, relativeMOData, content, content(0, bounds));
    return root;
}

// Encoding 0 writes each point whole in 8 bytes. Encoding 1 writes the first whole and then steps
// of two 16-bit numbers; encoding 2 writes the first and last whole and the steps between as two
// single bytes in units of ten. Five points take 40, 24 and 22 bytes.
std::vector<uint8_t> EncodePackedPoints(const std::vector<TPoint>& points, uint8_t encoding) {
    const size_t n = points.size();
    std::vector<uint8_t> out;
    auto whole = [&](const TPoint& p) {
        out.resize(out.size() + 8);
        WriteBlockPoint(out.data() + out.size() - 8, 0, p);
    };
    // Handles the empty list before points[0] is used. For encoding 2 it also keeps a single point
    // from being written twice, as first and as last.
    if (encoding == 0 || n == 0 || (encoding == 2 && n <= 2)) {
        for (const TPoint& p : points) whole(p);
        return out;
    }
    if (encoding != 1 && encoding != 2) throw EQSError("Unknown point encoding " + std::to_string(encoding));
    whole(points[0]);
    const size_t steps = encoding == 1 ? n : n - 1;
    for (size_t i = 1; i < steps; ++i) {
        // The difference of two 32-bit coordinates can need 33 bits.
        const int64_t dx = static_cast<int64_t>(points[i].X) - points[i - 1].X;
        const int64_t dy = static_cast<int64_t>(points[i].Y) - points[i - 1].Y;
        if (encoding == 1) {
            if (dx < INT16_MIN || dx > INT16_MAX || dy < INT16_MIN || dy > INT16_MAX)
                throw EQSError("A step too long for point encoding 1");
            for (int64_t v : {dx, dy}) {
                out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v)));
                out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
            }
        } else {
            // A step must be a multiple of ten from -1280 to 1270: 250 is stored as 25, while 255
            // is refused because rounding would shift the points after it.
            if (dx % 10 || dy % 10 || dx / 10 < INT8_MIN || dx / 10 > INT8_MAX || dy / 10 < INT8_MIN || dy / 10 > INT8_MAX)
                throw EQSError("A step point encoding 2 cannot hold");
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(dx / 10)));
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(dy / 10)));
        }
    }
    // The last point is stored whole, so the step that leads to it has no limit.
    if (encoding == 2) whole(points[n - 1]);
    return out;
}

TQMOBlock BuildPackedPointBlock(uint8_t kind, const std::vector<std::vector<TPoint>>& objects, uint8_t encoding) {
    if (objects.empty()) return {};
    std::vector<std::vector<uint8_t>> data;
    int64_t length = 0;
    for (const auto& points : objects) {
        // All objects are encoded before the block is made, because its size depends on the total
        // length.
        data.push_back(EncodePackedPoints(points, encoding));
        length += static_cast<int64_t>(data.back().size());
    }
    if (objects.size() > MaxMapObjectCount || length > INT32_MAX / 2) throw EQSError("Too many objects for one block");
    const int32_t count = static_cast<int32_t>(objects.size());
    TQMOBlock block(CalcMapDataBlockSize(count, static_cast<int32_t>(length)));
    InitMapDataBlockForObjects(block.data(), kEmptyRect, count, static_cast<int32_t>(length), 0);
    uint32_t offset = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto& bytes = data[static_cast<size_t>(i)];
        const auto& points = objects[static_cast<size_t>(i)];
        const TRect bounds = PointsWorldBounds(points.data(), static_cast<int32_t>(points.size()));
        // Entries are numbered from 1, and each offset counts from the start of the block's data
        // area.
        InitMapObjectEntry(GetMapObjectEntry(block.data(), i + 1), kind, bounds, static_cast<int32_t>(bytes.size()),
                           offset, 0);
        if (!bytes.empty()) std::memcpy(GetMapDataArea(block.data()) + offset, bytes.data(), bytes.size());
        offset += static_cast<uint32_t>(bytes.size());
    }
    // The block was set up with an empty rectangle; the union of the objects' bounds replaces it
    // once all entries are written.
    TRect all = kEmptyRect;
    for (int32_t i = 1; i <= count; ++i) all = UnionWorldRects(all, GetMapObjectBounds(GetMapObjectEntry(block.data(), i)));
    WriteBlockRect(block.data() + 8, all);
    return block;
}
