#pragma once
// Map grids: named sets of cells laid over the map. Each cell is a styled
// map-object collection whose block holds the cell's shape, with a title, a
// coordinate postfix and a label font size; cells can hold smaller cells.
// The overlay asks whether a view meets a grid, and the map commands find
// the cell under a point or restyle a grid.
//
// "Visible" means the item's Show is set; a cell's own bounds are those of
// its own block (its children left out).
#include <cstdint>
#include <string>

#include "mapdata/modules/QMOProxy.h"

class TQMapGridCell : public TQMOProxyBase {
    QC_DECLARE_CLASS(TQMapGridCell)
public:
    enum { piCellTitle = PropertyCountOfTQMOProxyBase, piCoordinatePostfix, piCellFontSize, PropertyCountOfMapGridCell };
    using TQMOProxyBase::TQMOProxyBase;

    const std::string& GetCellTitle() const { return CellTitle; }
    void SetCellTitle(const std::string& value);
    const std::string& GetCoordinatePostfix() const { return CoordinatePostfix; }
    void SetCoordinatePostfix(const std::string& value);
    int32_t GetCellFontSize() const { return CellFontSize; }
    void SetCellFontSize(int32_t value);

    long double GetPropertyNumber(int index) override;
    std::string GetPropertyString(int index) override;
    void SetPropertyNumber(int index, long double value) override;
    void SetPropertyString(int index, const std::string& value) override;

private:
    std::string CellTitle;
    std::string CoordinatePostfix;
    int32_t CellFontSize = 8;
};

class TQMapGrid : public TQMOProxyBase {
    QC_DECLARE_CLASS(TQMapGrid)
public:
    enum { piShowName = PropertyCountOfTQMOProxyBase, piShowTitle, PropertyCountOfMapGrid };
    using TQMOProxyBase::TQMOProxyBase;

    bool GetShowName() const { return ShowName; }
    void SetShowName(bool value);
    bool GetShowTitle() const { return ShowTitle; }
    void SetShowTitle(bool value);

    bool GetPropertyBoolean(int index) override;
    void SetPropertyBoolean(int index, bool value) override;

private:
    bool ShowName = true;
    bool ShowTitle = false;
};

class TQMapGrids : public TQCRoot {
    QC_DECLARE_CLASS(TQMapGrids)
public:
    using TQCRoot::TQCRoot;
};

// The product's classes (the ones the data manager creates), with the same
// class codes.
class TB8MapGridCell : public TQMapGridCell {
    QC_DECLARE_CLASS(TB8MapGridCell)
public:
    using TQMapGridCell::TQMapGridCell;
};

class TB8MapGrid : public TQMapGrid {
    QC_DECLARE_CLASS(TB8MapGrid)
public:
    using TQMapGrid::TQMapGrid;
};

class TB8MapGrids : public TQMapGrids {
    QC_DECLARE_CLASS(TB8MapGrids)
public:
    using TQMapGrids::TQMapGrids;
};

// Cells.
bool CellIntersectsRect(TQMapGridCell* cell, const TRect& rect);
TQMapGridCell* FindCellAt(TQMapGridCell* cell, TPoint point, bool includeHidden);
void SetCellLineColorDeep(TQMapGridCell* cell, uint32_t color);
void SetCellFontSizeDeep(TQMapGridCell* cell, int32_t size);
// Grids.
bool GridIntersectsRect(TQMapGrid* grid, const TRect& rect);
TQMapGridCell* GridFindCellAt(TQMapGrid* grid, TPoint point, bool includeHidden);
void GridSetLineColor(TQMapGrid* grid, uint32_t color);
// The size is held to 4..20.
void GridSetFontSize(TQMapGrid* grid, int32_t size);
// The root.
bool GridsIntersectRect(TQMapGrids* root, const TRect& rect);
TQMapGridCell* GridsFindCellAt(TQMapGrids* root, TPoint point, bool includeHidden);
