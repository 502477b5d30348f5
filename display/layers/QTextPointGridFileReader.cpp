/*
 * Reads labelled points from a file divided into a grid of cells, fetching a cell's bytes only
 * when a view needs them. Open checks the header and turns the offset table into a position and
 * size per cell. GetCellRange then maps a view to columns and rows and, if asked, loads their
 * bytes; GetCellData hands these out, and TQTextPointGridRecords steps through them. Pointers and
 * texts handed out refer to the loaded cells, so they end with Close, with the next Open or with
 * the reader.
 */
#include "display/layers/QTextPointGridFileReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "platform/core/Files.h"

namespace {

// Built byte by byte, lowest first, so it works at unaligned addresses and on hosts of either byte
// order.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t LengthField(const uint8_t* p, uint8_t width)
{
    switch (width) {
    case 1: return p[0];
    case 2: return U16(p);
    default: return U32(p);
    }
}

bool ReadAt(std::ifstream& in, int64_t offset, uint8_t* into, int64_t size)
{
    // A short read leaves the stream failed, and seeking would then fail as well; clearing first
    // lets one stream go on to the next cell.
    in.clear();
    in.seekg(offset);
    if (!in)
        return false;
    in.read(reinterpret_cast<char*>(into), size);
    return in.gcount() == size;
}

// The last cell of a range: the view edge's cell, one further when the edge
// lies more than one decimetre into it.
int64_t LastCell(double e, int32_t cellSize)
{
    // 1.0 / cellSize is one unit as a part of a cell. Cells count from 1, so an edge 3.5 cells
    // from the origin lies in cell 4; with cellSize 1000 an edge at 3.0005 stays at 3.
    if (e - std::trunc(e) > 1.0 / cellSize)
        e += 1.0;
    return static_cast<int64_t>(std::trunc(e));
}

int64_t Clamped(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

TQTextPointGridFileReader::~TQTextPointGridFileReader() { Close(); }

// Frees the loaded cells with the table. CellBytesRead is left alone and goes on counting across
// files.
void TQTextPointGridFileReader::Close()
{
    Cells.clear();
    Cells.shrink_to_fit();
    FileName.clear();
    Opened = false;
    Columns = 0;
    Rows = 0;
    CellSize = 0;
}

bool TQTextPointGridFileReader::Open(const std::string& fileName, std::string& error)
{
    // Closing first means that a failed Open leaves the reader closed, not still on the previous
    // file.
    Close();
    error.clear();
    if (fileName.empty() || !platform::FileExists(fileName)) {
        error = "Unable to locate file: " + fileName;
        return false;
    }
    try {
        std::ifstream in(platform::NativePath(fileName), std::ios::binary);
        if (!in)
            throw std::runtime_error("open");
        in.seekg(0, std::ios::end);
        const int64_t fileSize = static_cast<int64_t>(in.tellg());
        uint8_t h[kTextPointGridHeaderSize];
        const bool header = fileSize >= kTextPointGridHeaderSize && ReadAt(in, 0, h, kTextPointGridHeaderSize) &&
                            U32(h) == kTextPointGridMagic;
        const int32_t columns = header ? I32(h + 52) : 0;
        const int32_t rows = header ? I32(h + 56) : 0;
        // Counted in 64 bits: the table must lie inside the file.
        const int64_t cellCount = int64_t(columns) * int64_t(rows);
        // The signs are tested one by one because two negative counts give a positive product.
        // Dividing the file's size, not multiplying cellCount by 4, keeps the test from
        // overflowing.
        if (!header || columns < 0 || rows < 0 ||
            cellCount > (fileSize - kTextPointGridHeaderSize) / 4) {
            error = "Invalid file format: " + fileName;
            return false;
        }
        std::vector<uint8_t> table(static_cast<size_t>(cellCount) * 4);
        if (!table.empty() && !ReadAt(in, kTextPointGridHeaderSize, table.data(), int64_t(table.size()))) {
            error = "Invalid file format: " + fileName;
            return false;
        }
        OriginX = I32(h + 8);
        OriginY = I32(h + 20);
        Bounds = TRect{I32(h + 24), I32(h + 28), I32(h + 32), I32(h + 36)};
        CellSize = I32(h + 44);
        Columns = columns;
        Rows = rows;
        const uint32_t width = U32(h + 60);
        LengthWidth = width == 1 || width == 2 ? static_cast<uint8_t>(width) : 4;
        Compact = h[64] == 1;

        Cells.resize(static_cast<size_t>(cellCount));
        for (size_t i = 0; i < Cells.size(); ++i) {
            // Read as unsigned, so offsets past 2 GiB stay positive. A stored 0 marks an empty
            // cell, and the + 4 below asks for room for the cell's record count.
            const int64_t offset = U32(table.data() + 4 * i);
            // A cell outside the file is empty.
            Cells[i].Offset = offset + 4 <= fileSize ? offset : 0;
        }
        // A cell reaches the next non-empty cell (the last one the end of the
        // file); one that would run backwards is empty.
        int64_t end = fileSize;
        // Walks backwards so that the start of the following cell is known. In a file of 1000
        // bytes the offsets 600, 0, 800 give sizes 200, 0, 200. An offset of 900 ahead of one at
        // 800 would give -100, so that cell is emptied and end stays at 800.
        for (size_t i = Cells.size(); i-- > 0;) {
            TCell& c = Cells[i];
            if (c.Offset == 0)
                continue;
            c.Size = end - c.Offset;
            if (c.Size < 4) {
                c.Size = 0;
                c.Offset = 0;
            } else {
                end = c.Offset;
            }
        }
        FileName = fileName;
        Opened = true;
        return true;
    } catch (const std::exception&) {
        Close();
        error = "Error opening source file: " + fileName;
        return false;
    }
}

TRect TQTextPointGridFileReader::GetCellRect(int32_t column, int32_t row) const
{
    // Columns and rows count from 1: with origin 1000 and cell size 500, column 3 spans 2000 to
    // 2500. The sums are made in 64 bits and then held to 32.
    const int64_t left = int64_t(OriginX) + int64_t(column - 1) * CellSize;
    const int64_t bottom = int64_t(OriginY) + int64_t(row - 1) * CellSize;
    auto c = [](int64_t v) { return static_cast<int32_t>(Clamped(v, INT32_MIN, INT32_MAX)); };
    return TRect{c(left), c(bottom + CellSize), c(left + CellSize), c(bottom)};
}

const TQTextPointGridFileReader::TCell* TQTextPointGridFileReader::CellAt(int32_t column, int32_t row) const
{
    if (column < 1 || row < 1 || column > Columns || row > Rows)
        return nullptr;
    // Row by row: in a grid of 10 columns, column 2 of row 3 is element 21.
    const size_t i = static_cast<size_t>(int64_t(row - 1) * Columns + (column - 1));
    return i < Cells.size() ? &Cells[i] : nullptr;
}

bool TQTextPointGridFileReader::GetCellRange(const TRect& view, TRect& range, bool load)
{
    range = TRect{-1, -1, -1, -1};
    if (!Opened || CellSize <= 0 || Columns < 1 || Rows < 1)
        return false;
    // Both rectangles y up; the covered one as stored may run either way.
    const TRect covered{std::min(Bounds.Left, Bounds.Right), std::max(Bounds.Top, Bounds.Bottom),
                        std::max(Bounds.Left, Bounds.Right), std::min(Bounds.Top, Bounds.Bottom)};
    // Touching edges count as overlap; a view wholly outside leaves range at -1 and returns false.
    if (view.Right < covered.Left || view.Left > covered.Right || view.Top < covered.Bottom ||
        view.Bottom > covered.Top)
        return false;
    const double cs = CellSize;
    const int64_t firstCol = Clamped(int64_t(std::trunc((double(view.Left) - OriginX) / cs)), 1, Columns);
    // The first column is the lower limit, so the range holds at least one cell even for a view of
    // no width.
    const int64_t lastCol = Clamped(LastCell((double(view.Right) - OriginX) / cs, CellSize), firstCol, Columns);
    const int64_t firstRow = Clamped(int64_t(std::trunc((double(view.Bottom) - OriginY) / cs)), 1, Rows);
    const int64_t lastRow = Clamped(LastCell((double(view.Top) - OriginY) / cs, CellSize), firstRow, Rows);
    // With y up, Top holds the last row and Bottom the first, so loop from Bottom to Top.
    range = TRect{int32_t(firstCol), int32_t(lastRow), int32_t(lastCol), int32_t(firstRow)};
    if (load) {
        std::ifstream in;
        for (int64_t r = firstRow; r <= lastRow; ++r)
            for (int64_t c = firstCol; c <= lastCol; ++c) {
                TCell& cell = Cells[static_cast<size_t>((r - 1) * Columns + (c - 1))];
                // Cells already loaded are kept, so panning back over them reads nothing. The file
                // is opened below at the first cell that needs it.
                if (cell.Data || cell.Size <= 0)
                    continue;
                if (!in.is_open()) {
                    in.open(platform::NativePath(FileName), std::ios::binary);
                    // The range is still valid when the file cannot be reopened; the cells not
                    // loaded simply give null from GetCellData.
                    if (!in)
                        return true;
                }
                auto data = std::make_unique<uint8_t[]>(static_cast<size_t>(cell.Size));
                // Data is set only after a complete read, so a failed cell stays unloaded and is
                // tried again on the next call.
                if (ReadAt(in, cell.Offset, data.get(), cell.Size)) {
                    cell.Data = std::move(data);
                    CellBytesRead += cell.Size;
                }
            }
    }
    return true;
}

const uint8_t* TQTextPointGridFileReader::GetCellData(int32_t column, int32_t row, uint32_t& count,
                                                       uint32_t& size) const
{
    count = 0;
    size = 0;
    const TCell* cell = CellAt(column, row);
    if (!cell || !cell->Data)
        return nullptr;
    // The count comes straight from the file and is not checked here; Next stops when the bytes
    // run out before it does.
    count = U32(cell->Data.get());
    // Cells are bounded by the file; a file past 4 GiB is cut at that.
    size = static_cast<uint32_t>(std::min<int64_t>(cell->Size - 4, UINT32_MAX));
    return cell->Data.get() + 4;
}

// Known from the table without loading, and 4 more than GetCellData's size because the count is
// included.
int64_t TQTextPointGridFileReader::GetCellDataSize(int32_t column, int32_t row) const
{
    const TCell* cell = CellAt(column, row);
    return cell ? cell->Size : 0;
}

// ---- records ----------------------------------------------------------------------------

TQTextPointGridRecords::TQTextPointGridRecords(const uint8_t* data, uint32_t size, uint32_t count,
                                               uint8_t lengthWidth, bool compact, const TRect& cellRect)
    : Data(data), Size(data ? size : 0), Remaining(count), Width(lengthWidth), Compact(compact),
      Left(cellRect.Left), Bottom(cellRect.Bottom)
{
}

bool TQTextPointGridRecords::Next(TQTextGridPoint& point)
{
    if (Remaining == 0)
        return false;
    const uint32_t position = Compact ? 4 : 8;
    // A record is its size, the position, the text length, then the text. With two-byte lengths
    // and compact positions the fixed part is 2 + 4 + 2 = 8 bytes.
    const uint32_t fixed = Width + position + Width;
    // Cannot wrap, because At advances only by sizes already checked against what is left.
    const uint32_t left = Size - At;
    if (left < fixed) {
        Remaining = 0;
        return false;
    }
    const uint8_t* p = Data + At;
    const uint32_t recordSize = LengthField(p, Width);
    const uint32_t textLength = LengthField(p + Width + position, Width);
    // The record must hold its own fields and lie inside the cell.
    if (recordSize < fixed || recordSize > left || textLength > recordSize - fixed) {
        // Clearing Remaining makes the stop final: later calls return false too.
        Remaining = 0;
        return false;
    }
    // Compact positions are unsigned 16-bit offsets from the cell's left bottom corner, so they
    // reach at most 65535 units from it.
    if (Compact)
        point.Position = TPoint{static_cast<int32_t>(int64_t(Left) + U16(p + Width)),
                                static_cast<int32_t>(int64_t(Bottom) + U16(p + Width + 2))};
    else
        point.Position = TPoint{I32(p + Width), I32(p + Width + 4)};
    // A view into the cell's bytes, not a copy and without a closing zero.
    point.Text = std::string_view(reinterpret_cast<const char*>(p + fixed), textLength);
    // Steps by the stored size, so extra bytes after the text are skipped.
    At += recordSize;
    --Remaining;
    return true;
}
