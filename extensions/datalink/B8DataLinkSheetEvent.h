#pragma once
// A change of the data-link workbook, as the workbook reports it to the
// link's listener (TBNLinkSSListener): what the typed cell cache and the
// column assignments must follow. Kept free of the workbook and of Qt so
// that the workbook can make these from its own notifications.
//
// Sheet columns and rows from 0; a rectangle names cells by
// (left column, top row, right column, bottom row), edges included.
#include <cstdint>

#include "platform/core/Types.h"

enum class TDataLinkSheetEventKind : uint8_t {
    CellChanged,          // one cell's data changed (Sheet, Cells.Left/Top)
    CellsCleared,         // Cells cleared; Cleared says whether anything was
    CellsInsertedDeleted, // Cells inserted (Inserted) or deleted, by Mode
    ActiveSheetChanged,   // another sheet became the active one
};

// How cells were inserted or deleted.
enum TDataLinkShiftMode : uint8_t {
    dlsmShiftSideways = 0, // cells shifted left or right inside their rows
    dlsmShiftVertical = 1, // cells shifted up or down inside their columns
    dlsmWholeColumns = 2,
    dlsmWholeRows = 3,
};

struct TDataLinkSheetEvent {
    TDataLinkSheetEventKind Kind = TDataLinkSheetEventKind::CellChanged;
    int32_t Sheet = 0; // index of the sheet the cell belongs to (CellChanged)
    TRect Cells{};
    uint8_t Mode = dlsmWholeRows;
    bool Inserted = false;
    bool Cleared = true;

    static TDataLinkSheetEvent CellChanged(int32_t sheet, int32_t column, int32_t row) {
        TDataLinkSheetEvent e;
        e.Sheet = sheet;
        e.Cells = TRect{column, row, column, row};
        return e;
    }
    static TDataLinkSheetEvent CellsCleared(const TRect& cells, bool cleared) {
        TDataLinkSheetEvent e;
        e.Kind = TDataLinkSheetEventKind::CellsCleared;
        e.Cells = cells;
        e.Cleared = cleared;
        return e;
    }
    static TDataLinkSheetEvent InsertedDeleted(const TRect& cells, uint8_t mode, bool inserted) {
        TDataLinkSheetEvent e;
        e.Kind = TDataLinkSheetEventKind::CellsInsertedDeleted;
        e.Cells = cells;
        e.Mode = mode;
        e.Inserted = inserted;
        return e;
    }
    // `count` whole rows from `row` on (the columns do not matter).
    static TDataLinkSheetEvent Rows(int32_t row, int32_t count, bool inserted) {
        return InsertedDeleted(TRect{0, row, 0, row + count - 1}, dlsmWholeRows, inserted);
    }
    // `count` whole columns from `column` on.
    static TDataLinkSheetEvent Columns(int32_t column, int32_t count, bool inserted) {
        return InsertedDeleted(TRect{column, 0, column + count - 1, 0}, dlsmWholeColumns, inserted);
    }
    static TDataLinkSheetEvent SheetSwitched() {
        TDataLinkSheetEvent e;
        e.Kind = TDataLinkSheetEventKind::ActiveSheetChanged;
        return e;
    }
};
