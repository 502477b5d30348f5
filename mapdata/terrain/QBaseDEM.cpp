/*
 * Gives elevation models their text summary and lets grid models answer height and statistics
 * queries from their cells. The grid code reads size, bounds and cells through virtual getters, so
 * a derived model can supply them without filling the fields. GetHeight turns a point into a cell
 * and combines the corners of its square. GetStatistics visits every cell, and the summary calls
 * it, so summing up a grid costs a full scan.
 */
#include "mapdata/terrain/QBaseDEM.h"

#include "foundation/base/QMath.h"
#include "foundation/base/QValueText.h"
#include "mapdata/objects/QMOWorldRect.h"

#include <cmath>

void TQBaseDEM::DEMSummary(TQStringList& list) {
    TRect query, bounds;
    GetQueryBounds(query);
    GetBounds(bounds);
    list.push_back("DEM Projection Code: " + std::to_string(GetProjectionCode()));
    list.push_back("DEM No Data Value: " + std::to_string(GetNoDataValue()));
    list.push_back("Query Bounds: " + RectToStr(query, 1, true, 0.1));
    list.push_back("Bounds: " + RectToStr(bounds, 1, true, 0.1));
    // Converted to double before subtracting, as the difference of two 32-bit edges can overflow;
    // 10000 decimetres make a kilometre.
    const double width = (static_cast<double>(bounds.Right) - bounds.Left) / 10000.0;
    const double height = (static_cast<double>(bounds.Top) - bounds.Bottom) / 10000.0;
    list.push_back("Width: " + FloatToStrDigits(3, ffFixed, 15, width) + "km");
    list.push_back("Height: " + FloatToStrDigits(3, ffFixed, 15, height) + "km");
    int32_t lowest = 0, highest = 0, noData = 0;
    if (GetStatistics(lowest, highest, noData)) {
        list.push_back("Lowest Value: " + std::to_string(lowest));
        list.push_back("Highest Value: " + std::to_string(highest));
        list.push_back("No Values: " + std::to_string(noData));
    }
}

// ---------------------------------------------------------------------------

TQStoredCellsDEM::TQStoredCellsDEM() {
    ProjectionCode = -1;
    NoDataValue = -32768;
}

// The no-data value and projection code stay; the cell size of 0 is what makes GetHeight answer
// no-data.
void TQStoredCellsDEM::Clear() {
    QueryBounds = kEmptyRect;
    Bounds = kEmptyRect;
    CellSize = 0;
    Columns = 0;
    Rows = 0;
}

// Takes over the description of the grid only; no cell heights are copied here.
void TQStoredCellsDEM::AssignFrom(const TQStoredCellsDEM& other) {
    other.GetQueryBounds(QueryBounds);
    other.GetBounds(Bounds);
    ProjectionCode = other.GetProjectionCode();
    NoDataValue = other.GetNoDataValue();
    CellSize = other.GetCellSize();
    Columns = other.GetColumns();
    Rows = other.GetRows();
}

int32_t TQStoredCellsDEM::GetHeight(TPoint point, bool interpolate) {
    const int32_t noData = GetNoDataValue();
    TRect query, bounds;
    GetQueryBounds(query);
    GetBounds(bounds);
    const int64_t size = GetCellSize();
    if (!PointInWorldRect(query, point, true) || size <= 0) return noData;
    // Integer quotients truncate toward zero as the real quotient's
    // truncation does; 64 bits keep far points from overflowing.
    const int64_t dx = static_cast<int64_t>(point.X) - bounds.Left;
    const int64_t dy = static_cast<int64_t>(point.Y) - bounds.Bottom;
    const int64_t column = dx / size, row = dy / size;
    const int32_t columns = GetColumns(), rows = GetRows();
    // A quotient turns negative only from a whole cell beyond the west or south edge: at size 10,
    // dx -5 gives 0 and dx -10 gives -1.
    if (row < 0 || row >= rows || column < 0 || column >= columns) return noData;
    const int32_t c = static_cast<int32_t>(column), r = static_cast<int32_t>(row);

    // Corners past the last column or row count as no-data, which keeps GetCell inside the grid;
    // along those edges the result is therefore a mean.
    auto corner = [&](int32_t cc, int32_t rr) { return cc < columns && rr < rows ? GetCell(cc, rr) : noData; };
    const int32_t a = corner(c, r), b = corner(c + 1, r), cu = corner(c, r + 1), d = corner(c + 1, r + 1);
    int n = 0;
    int64_t sum = 0;
    for (int32_t v : {a, b, cu, d})
        if (v != noData) {
            ++n;
            sum += v;
        }
    if (n == 0) return noData;
    if (interpolate && n == 4) {
        const double fx = static_cast<double>(dx) / size - static_cast<double>(column);
        const double fy = static_cast<double>(dy) / size - static_cast<double>(row);
        // The corners are passed going round the square, south-west, south-east, north-east,
        // north-west, not row by row.
        return RoundNearest(BilinearInterpolate(a, b, d, cu, fx, fy));
    }
    return static_cast<int32_t>(sum / n);
}

bool TQStoredCellsDEM::GetStatistics(int32_t& lowest, int32_t& highest, int32_t& noDataCount) {
    // Both start values lie outside signed 16-bit heights, so the first height found replaces
    // them; a grid of no-data alone leaves them as they are.
    lowest = 9999999;
    highest = -9999999;
    noDataCount = 0;
    const int32_t noData = GetNoDataValue();
    const int32_t rows = GetRows(), columns = GetColumns();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t v = GetCell(c, r);
            if (v == noData) {
                ++noDataCount;
                continue;
            }
            if (v < lowest) lowest = v;
            if (v > highest) highest = v;
        }
    return static_cast<int64_t>(rows) * columns > 0;
}

void TQStoredCellsDEM::DEMSummary(TQStringList& list) {
    TQBaseDEM::DEMSummary(list);
    list.push_back("Cell Size: " + std::to_string(GetCellSize()));
    list.push_back("Columns: " + std::to_string(GetColumns()));
    list.push_back("Rows: " + std::to_string(GetRows()));
}
