#pragma once
// Elevation models: the base every model answers through (bounds, no-data
// height, projection, height at a native point, statistics, a summary), and
// the base of models that hold a grid of cells. Heights are metres in signed
// 16 bits; points and rectangles are native decimetres with the y axis up.
#include <cstdint>

#include "foundation/base/QGeom.h"
#include "foundation/base/QStrUtils.h"

class TQBaseDEM {
public:
    TQBaseDEM() = default;
    virtual ~TQBaseDEM() = default;
    TQBaseDEM(const TQBaseDEM&) = delete;
    TQBaseDEM& operator=(const TQBaseDEM&) = delete;

    // Where the model answers, and its extent; the base has one rectangle
    // for both (empty until set).
    virtual void GetQueryBounds(TRect& rect) const { rect = QueryBounds; }
    virtual void GetBounds(TRect& rect) const { rect = QueryBounds; }
    virtual int32_t GetNoDataValue() const { return NoDataValue; }
    virtual void SetNoDataValue(int32_t value) { NoDataValue = value; }
    virtual int32_t GetProjectionCode() const { return ProjectionCode; }
    virtual void SetProjectionCode(int32_t code) { ProjectionCode = code; }
    virtual int32_t GetHeight(TPoint point, bool interpolate) { return GetNoDataValue(); }
    // Lowest and highest height that is not no-data, and the no-data count.
    virtual bool GetStatistics(int32_t& lowest, int32_t& highest, int32_t& noDataCount) { return false; }
    virtual void DEMSummary(TQStringList& list);

protected:
    TRect QueryBounds = kEmptyRect;
    int32_t NoDataValue = -9999;
    int32_t ProjectionCode = 0;
};

// A model of rows x columns cells of one size; row 0 is the southernmost,
// column 0 the westernmost, and Bounds is the extent the cells cover.
class TQStoredCellsDEM : public TQBaseDEM {
public:
    TQStoredCellsDEM();

    void GetBounds(TRect& rect) const override { rect = Bounds; }
    virtual int32_t GetCellSize() const { return CellSize; }
    virtual int32_t GetColumns() const { return Columns; }
    virtual int32_t GetRows() const { return Rows; }
    // Callers keep column and row inside the grid.
    virtual int32_t GetCell(int32_t column, int32_t row) { return GetNoDataValue(); }
    virtual void Clear();
    virtual void AssignFrom(const TQStoredCellsDEM& other);

    // Outside the query bounds or the cells: no-data. With interpolate and
    // all four corners of the cell's square holding data, the bilinear
    // height; otherwise the truncated mean of the corners that have data.
    int32_t GetHeight(TPoint point, bool interpolate) override;
    bool GetStatistics(int32_t& lowest, int32_t& highest, int32_t& noDataCount) override;
    void DEMSummary(TQStringList& list) override;

protected:
    TRect Bounds = kEmptyRect;
    int32_t CellSize = 0;
    int32_t Columns = 0;
    int32_t Rows = 0;
};
