/*
 * Implements a tree of map grids, in which the root holds grids, grids hold cells and cells may
 * hold smaller cells, and the searches and restyling that run over it. Searches go down depth
 * first in child order and stop at the first match. The visibility of an item is tested by the
 * function that loops over it, so a function called directly doesn't ask whether its own argument
 * is shown. Restyling ignores visibility and reaches cells at any depth. Setters notify only when
 * a value changes.
 */
#include "mapdata/trees/QMapGrids.h"

#include <algorithm>

#include "mapdata/objects/QMOWorldRect.h"

namespace {

// Null when the child is of another class. The loops below either test for that or pass it to a
// function that accepts null.
TQMapGridCell* CellAt(TQC* parent, int i) { return dynamic_cast<TQMapGridCell*>(parent->GetChild(i)); }

// The false leaves the children out, so a cell that only groups smaller cells and has no shape
// gives the empty rectangle and false. The bounds are written in both cases and mean something
// only when the result is true.
bool HasOwnBounds(TQMapGridCell* cell, TRect& bounds)
{
    bounds = cell->GetBounds(false);
    return bounds != kEmptyRect;
}

} // namespace

// ---- TQMapGridCell ---------------------------------------------------------------

QC_DEFINE_CLASS(TQMapGridCell, {
    .Name = "TQMapGridCell",
    .Parent = &TQMOProxyBase::StaticClass,
    .Code = 302,
    .Caption = "Map Grid Cell",
    .Properties =
        {
            {"CLLT", "Cell Title", ptString, pstPlain},
            {"CPFX", "Coordinate Postfix", ptString, pstPlain},
            {"GFSZ", "Cell Font Size", ptNumber, pstInt32},
        },
    .ChildClasses = std::vector<TQCClassRef>{&TQMapGridCell::StaticClass},
})

void TQMapGridCell::SetCellTitle(const std::string& value)
{
    if (value == CellTitle)
        return;
    CellTitle = value;
    Notify(this, cfValue, true);
}

void TQMapGridCell::SetCoordinatePostfix(const std::string& value)
{
    if (value == CoordinatePostfix)
        return;
    CoordinatePostfix = value;
    Notify(this, cfValue, true);
}

void TQMapGridCell::SetCellFontSize(int32_t value)
{
    // The size is stored as given here; the limits of 4 and 20 are applied in GridSetFontSize.
    if (value == CellFontSize)
        return;
    CellFontSize = value;
    Notify(this, cfValue, true);
}

long double TQMapGridCell::GetPropertyNumber(int index)
{
    return index == piCellFontSize ? CellFontSize : TQMOProxyBase::GetPropertyNumber(index);
}

std::string TQMapGridCell::GetPropertyString(int index)
{
    switch (index) {
    case piCellTitle: return CellTitle;
    case piCoordinatePostfix: return CoordinatePostfix;
    default: return TQMOProxyBase::GetPropertyString(index);
    }
}

void TQMapGridCell::SetPropertyNumber(int index, long double value)
{
    // Other indexes go on with the original value, before any rounding, since the parent's
    // property may hold a fraction.
    if (index != piCellFontSize)
        return TQMOProxyBase::SetPropertyNumber(index, value);
    SetCellFontSize(RoundToInt32(value));
}

void TQMapGridCell::SetPropertyString(int index, const std::string& value)
{
    switch (index) {
    case piCellTitle: SetCellTitle(value); break;
    case piCoordinatePostfix: SetCoordinatePostfix(value); break;
    default: TQMOProxyBase::SetPropertyString(index, value);
    }
}

// ---- TQMapGrid and the root ---------------------------------------------------------

QC_DEFINE_CLASS(TQMapGrid, {
    .Name = "TQMapGrid",
    .Parent = &TQMOProxyBase::StaticClass,
    .Code = 301,
    .Caption = "Map Grid",
    .Properties = {{"TXTS", "Show Name", ptBoolean, pstYesNo}, {"TITS", "Show Title", ptBoolean, pstYesNo}},
    .ChildClasses = std::vector<TQCClassRef>{&TQMapGridCell::StaticClass},
})

void TQMapGrid::SetShowName(bool value)
{
    if (value == ShowName)
        return;
    ShowName = value;
    // Unlike the cell setters, which send cfValue alone, the two switches of a grid also report
    // changed map-object content.
    Notify(this, cfValue | cfMapObjectContent, true);
}

void TQMapGrid::SetShowTitle(bool value)
{
    if (value == ShowTitle)
        return;
    ShowTitle = value;
    Notify(this, cfValue | cfMapObjectContent, true);
}

bool TQMapGrid::GetPropertyBoolean(int index)
{
    switch (index) {
    case piShowName: return ShowName;
    case piShowTitle: return ShowTitle;
    default: return TQMOProxyBase::GetPropertyBoolean(index);
    }
}

void TQMapGrid::SetPropertyBoolean(int index, bool value)
{
    switch (index) {
    case piShowName: SetShowName(value); break;
    case piShowTitle: SetShowTitle(value); break;
    default: TQMOProxyBase::SetPropertyBoolean(index, value);
    }
}

QC_DEFINE_CLASS(TQMapGrids, {
    .Name = "TQMapGrids",
    .Parent = &TQCRoot::StaticClass,
    .Code = 300,
    .Caption = "Map Grids",
    .ChildClasses = std::vector<TQCClassRef>{&TQMapGrid::StaticClass},
})

QC_DEFINE_CLASS(TB8MapGridCell, {
    .Name = "TB8MapGridCell",
    .Parent = &TQMapGridCell::StaticClass,
    .ImageIndex = 149,
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapGridCell::StaticClass},
})

QC_DEFINE_CLASS(TB8MapGrid, {
    .Name = "TB8MapGrid",
    .Parent = &TQMapGrid::StaticClass,
    .ImageIndex = 148,
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapGridCell::StaticClass},
})

QC_DEFINE_CLASS(TB8MapGrids, {
    .Name = "TB8MapGrids",
    .Parent = &TQMapGrids::StaticClass,
    .ImageIndex = 147,
    .ChildClasses = std::vector<TQCClassRef>{&TB8MapGrid::StaticClass},
})

// ---- look-ups ----------------------------------------------------------------------------

bool CellIntersectsRect(TQMapGridCell* cell, const TRect& rect)
{
    if (!cell)
        return false;
    TRect own;
    // Tested first, so a hit on the cell's own shape saves the walk through its children. A miss
    // decides nothing: the children are still searched, as their shapes need not lie within the
    // parent's and the parent may have none.
    if (HasOwnBounds(cell, own) && WorldRectsIntersect(own, rect))
        return true;
    // Switching off the subitems hides the children only, so this must stay below the test of the
    // cell's own shape.
    if (!cell->GetShowSubitems())
        return false;
    for (int i = 0; i < cell->GetChildCount(); ++i)
        if (TQMapGridCell* child = CellAt(cell, i); child && child->GetShow() && CellIntersectsRect(child, rect))
            return true;
    return false;
}

TQMapGridCell* FindCellAt(TQMapGridCell* cell, TPoint point, bool includeHidden)
{
    if (!cell)
        return nullptr;
    TRect own;
    // The outer cell wins: where a cell with a shape of its own also holds a smaller cell under
    // the point, the outer one is returned and the smaller is never looked at. Smaller cells are
    // found only where the shape around them misses the point or is absent.
    if (HasOwnBounds(cell, own) && PointInWorldRect(own, point, true))
        return cell;
    if (!includeHidden && !cell->GetShowSubitems())
        return nullptr;
    for (int i = 0; i < cell->GetChildCount(); ++i)
        if (TQMapGridCell* child = CellAt(cell, i); child && child->GetShow())
            if (TQMapGridCell* found = FindCellAt(child, point, includeHidden))
                return found;
    return nullptr;
}

// Colours the cell and then everything below it, shown or not. A child that isn't a cell arrives
// as null and ends that branch, together with whatever lies under it.
void SetCellLineColorDeep(TQMapGridCell* cell, uint32_t color)
{
    if (!cell)
        return;
    cell->SetLineColor(color);
    for (int i = 0; i < cell->GetChildCount(); ++i)
        SetCellLineColorDeep(CellAt(cell, i), color);
}

void SetCellFontSizeDeep(TQMapGridCell* cell, int32_t size)
{
    if (!cell)
        return;
    // Goes through the normal setter, so cells that already have this size send no notification.
    cell->SetCellFontSize(size);
    for (int i = 0; i < cell->GetChildCount(); ++i)
        SetCellFontSizeDeep(CellAt(cell, i), size);
}

bool GridIntersectsRect(TQMapGrid* grid, const TRect& rect)
{
    // Only Show Subitems is asked here. The grid's own Show is left to GridsIntersectRect, so a
    // direct call can give true for a grid that is itself hidden.
    if (!grid || !grid->GetShowSubitems())
        return false;
    for (int i = 0; i < grid->GetChildCount(); ++i)
        if (TQMapGridCell* cell = CellAt(grid, i); cell && cell->GetShow() && CellIntersectsRect(cell, rect))
            return true;
    return false;
}

TQMapGridCell* GridFindCellAt(TQMapGrid* grid, TPoint point, bool includeHidden)
{
    if (!grid)
        return nullptr;
    // Where top-level cells overlap, the one with the lower child index is returned, because the
    // search ends at the first find.
    for (int i = 0; i < grid->GetChildCount(); ++i)
        if (TQMapGridCell* cell = CellAt(grid, i); cell && (includeHidden || cell->GetShow()))
            if (TQMapGridCell* found = FindCellAt(cell, point, includeHidden))
                return found;
    return nullptr;
}

void GridSetLineColor(TQMapGrid* grid, uint32_t color)
{
    if (!grid)
        return;
    for (int i = 0; i < grid->GetChildCount(); ++i)
        SetCellLineColorDeep(CellAt(grid, i), color);
}

void GridSetFontSize(TQMapGrid* grid, int32_t size)
{
    if (!grid)
        return;
    // Held to the limits once, before the walk, so the whole grid gets one size: 2 becomes 4 and
    // 30 becomes 20.
    size = std::clamp(size, 4, 20);
    for (int i = 0; i < grid->GetChildCount(); ++i)
        SetCellFontSizeDeep(CellAt(grid, i), size);
}

bool GridsIntersectRect(TQMapGrids* root, const TRect& rect)
{
    if (!root)
        return false;
    // Children of another class and hidden grids are skipped, and the first visible grid that
    // meets the rectangle settles the answer, so later grids are not examined.
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (auto* grid = dynamic_cast<TQMapGrid*>(root->GetChild(i)); grid && grid->GetShow() &&
                                                                         GridIntersectsRect(grid, rect))
            return true;
    return false;
}

TQMapGridCell* GridsFindCellAt(TQMapGrids* root, TPoint point, bool includeHidden)
{
    if (!root)
        return nullptr;
    // With includeHidden set, a hidden grid is searched as well; without it, only grids that are
    // shown. Grids are tried in child order, so an earlier grid hides a later one at the same
    // point.
    for (int i = 0; i < root->GetChildCount(); ++i)
        if (auto* grid = dynamic_cast<TQMapGrid*>(root->GetChild(i)); grid && (includeHidden || grid->GetShow()))
            if (TQMapGridCell* found = GridFindCellAt(grid, point, includeHidden))
                return found;
    return nullptr;
}
