#pragma once
// Reader of text point grid files: very many labelled points (survey marks
// and the like) kept by square cells, so that a view reads only the cells it
// meets. The file starts with a 65-byte header (magic, origin, covered
// rectangle, cell size, columns and rows, the width of its length fields and
// the compact flag), then one 32-bit file offset per cell (0 for an empty
// cell), row by row from the bottom. A cell's data is a 32-bit record count
// and its records: the record's size (a length field), its position (two
// unsigned 16-bit offsets from the cell's left and bottom in compact files,
// else two signed 32-bit coordinates), its text (a length field and the
// characters). A cell reaches to the next non-empty cell's offset, the last
// to the end of the file.
//
// The file is untrusted: a table that does not fit the file is a format
// error, a cell outside the file or running backwards is empty, and a record
// that does not hold its own fields or runs past its cell ends the cell.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Types.h"

inline constexpr uint32_t kTextPointGridMagic = 0x02BDE354;
inline constexpr int32_t kTextPointGridHeaderSize = 65;

class TQTextPointGridFileReader {
public:
    TQTextPointGridFileReader() = default;
    ~TQTextPointGridFileReader();
    TQTextPointGridFileReader(const TQTextPointGridFileReader&) = delete;
    TQTextPointGridFileReader& operator=(const TQTextPointGridFileReader&) = delete;

    // Closes first; true when open. The error text is empty on success, else
    // "Unable to locate file: ", "Invalid file format: " or "Error opening
    // source file: " and the name.
    bool Open(const std::string& fileName, std::string& error);
    // Drops every cached cell and the table.
    void Close();

    bool IsOpen() const { return Opened; }
    const std::string& GetFileName() const { return FileName; }
    int32_t GetCellSize() const { return CellSize; }
    TRect GetBounds() const { return Bounds; }
    int32_t GetColumns() const { return Columns; }
    int32_t GetRows() const { return Rows; }
    int64_t GetCellCount() const { return static_cast<int64_t>(Cells.size()); }
    // 1, 2 or 4.
    uint8_t GetLengthWidth() const { return LengthWidth; }
    bool GetCompact() const { return Compact; }

    // The world rectangle of cell (column, row), both from 1.
    TRect GetCellRect(int32_t column, int32_t row) const;
    // The cells a view needs: Left and Right the first and last column,
    // Bottom and Top the first and last row; (-1, -1, -1, -1) and false when
    // none. With load, the cells of the range not yet cached are read.
    bool GetCellRange(const TRect& view, TRect& range, bool load);
    // The cached data of a cell after its count; null when the cell is empty
    // or not read.
    const uint8_t* GetCellData(int32_t column, int32_t row, uint32_t& count, uint32_t& size) const;
    // The stored size of a cell's data (its count included); 0 when empty.
    int64_t GetCellDataSize(int32_t column, int32_t row) const;

    // Bytes read from cells since the reader was made (for checks that a
    // pass read nothing).
    int64_t GetCellBytesRead() const { return CellBytesRead; }

private:
    struct TCell {
        int64_t Offset = 0;
        int64_t Size = 0;
        std::unique_ptr<uint8_t[]> Data;
    };
    const TCell* CellAt(int32_t column, int32_t row) const;

    std::string FileName;
    bool Opened = false;
    int32_t OriginX = 0;
    int32_t OriginY = 0;
    TRect Bounds{0, 0, 0, 0};
    int32_t CellSize = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
    uint8_t LengthWidth = 4;
    bool Compact = false;
    std::vector<TCell> Cells;
    int64_t CellBytesRead = 0;
};

// One point of a cell: its world position and its text.
struct TQTextGridPoint {
    TPoint Position{0, 0};
    std::string_view Text;
};

// Walks the records of one cached cell; a record that does not hold its own
// fields or runs past the cell ends the walk.
class TQTextPointGridRecords {
public:
    TQTextPointGridRecords(const uint8_t* data, uint32_t size, uint32_t count, uint8_t lengthWidth, bool compact,
                           const TRect& cellRect);
    // The next record; false at the end.
    bool Next(TQTextGridPoint& point);

private:
    const uint8_t* Data;
    uint32_t Size;
    uint32_t Remaining;
    uint32_t At = 0;
    uint8_t Width;
    bool Compact;
    int32_t Left;
    int32_t Bottom;
};
