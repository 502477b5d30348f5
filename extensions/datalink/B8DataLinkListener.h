#pragma once
// The workbook's change listener: tells the typed cell cache which cells,
// rows or columns became stale, and moves the active configuration's column
// assignments when whole columns are inserted or deleted. The workbook
// calls Handle after its own handling of each change.
#include <cstdint>
#include <functional>

#include "extensions/datalink/B8DataLinkSheetEvent.h"
#include "extensions/datalink/B8DataLinkTypes.h"

class TBNDataLinkTableCache;

class TBNLinkSSListener {
public:
    void Handle(const TDataLinkSheetEvent& event);

    // While locked, cell edits and sheet switches are not passed on (the
    // window's own bulk writes invalidate once themselves).
    void Lock() { ++LockCount; }
    void Unlock() {
        if (LockCount > 0) --LockCount;
    }
    bool IsLocked() const { return LockCount > 0; }

    // The book: its active sheet's index, whether it is loading, and the
    // active sheet's configuration (none without an active sheet).
    std::function<int32_t()> ActiveSheet;
    std::function<bool()> IsLoading;
    std::function<TBNAbsDataLinkCfg*()> ActiveConfig;
    // The cache told; none: the data-link controller's.
    TBNDataLinkTableCache* Cache = nullptr;

private:
    void Invalidate(TBNDataLinkCacheInvalidateType kind, const TRect& rect);
    int LockCount = 0;
};
