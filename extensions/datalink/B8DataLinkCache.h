#pragma once
// The typed copy of the active sheet's linked columns: cell texts parsed
// once by each column's data type and the sheet's text formats, with a
// failure bit per row for columns 1 to 16. Changes only record what became
// stale; Refresh, at the start of every drawing pass, parses that part.
//
// Coordinate texts use "." as the decimal point and "," between the two
// values in every locale, so that a pair reads back as it was written; plain
// real and integer cells follow the locale's decimal separator.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "extensions/datalink/B8DataLinkTypes.h"

enum TBNDataLinkColumnKind : uint8_t { dlckNone, dlckText, dlckReal, dlckInteger, dlckBoolean, dlckPoint };

class TBNDataLinkTableCacheCol {
public:
    // A new kind empties the column.
    void SetKind(TBNDataLinkColumnKind kind);
    TBNDataLinkColumnKind GetKind() const { return Kind; }
    void Clear(bool freeBuffer);
    int32_t GetValueCount() const;
    // Keeps the first `count` values.
    void Truncate(int32_t count);

    // Row inside 0..count-1 overwrites; any other row appends. The index
    // written, -1 when the kind does not fit.
    int32_t StoreText(const std::string& value, int32_t row);
    int32_t StoreReal(double value, int32_t row); // rounded on an integer column
    int32_t StoreBool(bool value, int32_t row);
    int32_t StoreInteger(int32_t value, int32_t row);
    int32_t StorePoint(TPoint value, int32_t row);
    // Raises on a column of kind none.
    int32_t StoreDefault(int32_t row);

    // Rows outside the stored values give the default.
    std::string GetText(int32_t row) const;
    double GetReal(int32_t row) const;
    int32_t GetInteger(int32_t row) const;
    bool GetBool(int32_t row) const;
    TPoint GetPoint(int32_t row) const;
    bool IsDefault(int32_t row) const;

    float DefaultReal = -1.0f;
    bool DefaultBool = false;
    std::string DefaultText;
    int32_t DefaultInteger = 0;
    TPoint DefaultPoint = kDataLinkNullPoint;

private:
    int32_t Width() const;
    int32_t Slot(int32_t row);
    TBNDataLinkColumnKind Kind = dlckNone;
    std::vector<uint8_t> Buffer; // capacity kept in the vector
    int32_t Used = 0;
    std::vector<std::string> Texts;
};

class TBNDataLinkTableCache {
public:
    TBNDataLinkTableCache();
    ~TBNDataLinkTableCache();

    // Configuration column index + 1.
    TBNDataLinkTableCacheCol* GetColumn(int index) const;
    int GetColumnCount() const { return ColumnCount; }
    bool CellExists(int column, int32_t row) const;
    bool CellFailed(int column, int32_t row) const;
    bool CellValid(int column, int32_t row, bool allowDefault) const;
    bool ColumnHasFailures(int column) const;
    uint16_t GetRowFailures(int32_t row) const;

    void Invalidate(TBNDataLinkCacheInvalidateType kind, const TRect& rect);
    // Brings the stale parts up to date for ActiveConfig.
    void Refresh();
    bool IsPending() const { return Pending != 0; }

    // Answers whether the cell parsed, storing its value (or the default).
    bool ParseCell(TBNAbsDataLinkCfg* cfg, int column, int32_t row);
    void RefreshColumn(TBNAbsDataLinkCfg* cfg, int column, int32_t rows);
    void RefreshRow(TBNAbsDataLinkCfg* cfg, int32_t row);
    void FullRefresh(TBNAbsDataLinkCfg* cfg);

    // The configuration the cache describes, and the change callback.
    std::function<TBNAbsDataLinkCfg*()> ActiveConfig;
    std::function<void()> OnChanged;
    // Cells parsed since made (the laziness checks count them).
    int64_t ParsedCells = 0;
    // Which cells were parsed last; tests read it. Off unless set.
    bool RecordParsed = false;
    std::vector<std::pair<int, int32_t>> ParsedLog;

private:
    // What parsing a column's cells needs of the configuration, asked once.
    struct TParseContext {
        int DataType;
        int32_t SheetColumn;
        int CoordFormat;
        int LatLongFormat;
    };
    TParseContext ContextOf(TBNAbsDataLinkCfg* cfg, int column) const;
    bool ParseCellWith(TBNAbsDataLinkCfg* cfg, const TParseContext& ctx, int column, int32_t row);
    void SetFailure(int column, int32_t row, bool failed);
    void PrepareColumns(TBNAbsDataLinkCfg* cfg);
    int32_t LargestValueCount() const;
    std::vector<std::unique_ptr<TBNDataLinkTableCacheCol>> Columns;
    int ColumnCount = 0;
    std::vector<uint16_t> Failures;
    uint32_t Pending = 0;
    TRect PendingRows = kDataLinkNullRect;
    TRect PendingCols = kDataLinkNullRect;
};

// Colour texts: "#RRGGBB", "r:g:b" or one decimal value. False with the
// default when the text does not parse.
bool ParseDataLinkColor(const std::string& text, int32_t def, int32_t& color);

// Coordinate texts of the four formats, as map clicks write them; the
// native point in NZTM decimetres.
bool ParseDataLinkCoordinate(const std::string& text, int format, int latLongFormat, TPoint& native);
// "Out of bounds" -> false: the point does not convert.
bool FormatDataLinkCoordinate(TPoint native, int format, int latLongFormat, std::string& text);
