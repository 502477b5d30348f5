/*
 * Translates workbook change events into the narrowest cache invalidation that covers them. For
 * whole columns it first shifts the active configuration's assignments, so that a later refresh
 * reads the right sheet columns.
 */
#include "extensions/datalink/B8DataLinkListener.h"

#include "extensions/datalink/B8DataLinkCache.h"

void TBNLinkSSListener::Invalidate(TBNDataLinkCacheInvalidateType kind, const TRect& rect) {
    // A cache set on the listener takes precedence over the shared one.
    if (Cache)
        Cache->Invalidate(kind, rect);
    else
        InvalidateDataLinkCache(kind, rect);
}

void TBNLinkSSListener::Handle(const TDataLinkSheetEvent& event) {
    switch (event.Kind) {
    case TDataLinkSheetEventKind::CellChanged:
        if ((IsLoading && IsLoading()) || IsLocked()) return;
        // The cache holds the active sheet only.
        if (!ActiveSheet || event.Sheet != ActiveSheet()) return;
        return Invalidate(citCellsChanged, event.Cells);
    case TDataLinkSheetEventKind::CellsCleared:
        if (event.Cleared) Invalidate(citCellsChanged, event.Cells);
        return;
    case TDataLinkSheetEventKind::CellsInsertedDeleted:
        switch (event.Mode) {
        case dlsmWholeRows:
        case dlsmShiftVertical: return Invalidate(citRowsAddedDeleted, event.Cells);
        case dlsmWholeColumns: {
            // Both ends count: columns 3 to 5 give 3, passed as +3 when inserted and -3 when
            // deleted.
            const int32_t count = event.Cells.Right - event.Cells.Left + 1;
            if (TBNAbsDataLinkCfg* cfg = ActiveConfig ? ActiveConfig() : nullptr)
                cfg->ShiftSheetColumns(event.Cells.Left, event.Inserted ? count : -count);
            // Inserted columns only move assignments, so the cached values
            // stay; deleted ones may have fed columns.
            if (event.Inserted) return Invalidate(citColsAdded, event.Cells);
            return Invalidate(citFull, kDataLinkNullRect);
        }
        // Other modes may move cells between columns, so everything is parsed again.
        default: return Invalidate(citFull, kDataLinkNullRect);
        }
    case TDataLinkSheetEventKind::ActiveSheetChanged:
        if (!IsLocked()) Invalidate(citFull, kDataLinkNullRect);
        return;
    }
}
