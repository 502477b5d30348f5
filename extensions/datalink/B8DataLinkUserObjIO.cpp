/*
 * Turns map objects of the tree into tab-separated text lines for the sheet, and selected sheet
 * rows back into map objects. On the way in, ImportRowsFromUserObject counts the rows below an
 * item, asks the user and collects the lines; it returns them and does not touch the sheet itself.
 * On the way out, ExportRowsToUserObject checks link, target and selection, then RowsToUserObject
 * refreshes the cache and hands each selected row to the function for the target's kind. Both ways
 * GetUserObjectKind decides which path applies. Coordinates and sizes are whole tenths inside the
 * objects and decimal numbers in the sheet.
 */
#include "extensions/datalink/B8DataLinkUserObjIO.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "display/view/B8ControlerEditing.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/B8Types.h"
#include "foundation/objects/QCTraveler.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/core/Letters.h"

namespace {

// Each header must keep the field order of the lines pushed for its kind. Its words matter on the
// way back too: FindExtraColumns looks for ICON SIZE, VIEW X, ALTITUDE and the like in row 0, so a
// changed word here needs the same change in RowsToUserObject.
constexpr const char* kIconHeader = "NAME\tCOORDINATES\tICON INDEX\tICON SIZE";
constexpr const char* kSearchResultHeader = "NAME\tCOORDINATES\tTOWN";
constexpr const char* kSavedLocationHeader = "NAME\tCOORDINATES\tVIEW X\tVIEW Y\tCOMMENT";
constexpr const char* kGpsHeader = "NAME\tCOORDINATES\tICON INDEX\tALTITUDE\tSPEED\tHEADING\tTIME";

// Change flags of the targets after rows were added.
constexpr TQCChangeFlags kIconsAdded = 75, kGpsPointsAdded = 67, kSavedLocationsAdded = 8;
constexpr int16_t kSavedLocationClassCode = 21202;

// The coordinate pair as the direct link's coordinate column reads it in
// every locale.
std::string NativePairText(int64_t x, int64_t y) {
    // Tenths become one decimal: 17489123 and 59274560 give "1748912.3,5927456.0".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f,%.1f", static_cast<double>(x) / 10.0, static_cast<double>(y) / 10.0);
    return buf;
}

std::string TenthsText(double decimetres) { return FloatToStrDigits(1, ffFixed, 15, decimetres / 10.0); }

// The sums are made in 64 bits because two large int32 edges could overflow. Division truncates
// toward zero, so edges 3 and 6 give 4.
TPoint Centre(const TRect& r) {
    return TPoint{static_cast<int32_t>((int64_t(r.Left) + r.Right) / 2), static_cast<int32_t>((int64_t(r.Top) + r.Bottom) / 2)};
}

// Altitude, speed and heading: rounded; the no-value marker gives nothing.
std::string GpsNumberText(double value) {
    if (value == kGpsNoValue) return std::string();
    return std::to_string(RoundHalfEven(value));
}

// The rows hold NZTM's numbers: a layer edited in the Web map is read
// through its copy in NZTM.
const uint8_t* BlockOf(TQCItem* item) {
    // Null means no rows: the item is no collection, it is empty, or its NZTM copy could not be
    // had. Callers only read through the pointer and do not own it.
    auto* mo = dynamic_cast<TQCBaseMO*>(item);
    if (!mo || mo->GetObjectCount() <= 0) return nullptr;
    const uint8_t* block = mo->GetBlock();
    auto* proxy = dynamic_cast<TQMOProxyBase*>(mo);
    // The conversion is asked for only when the kept projection is not NZTM. If it fails the whole
    // collection is left out, since its own numbers would be wrong in the coordinate column.
    if (proxy && KeptProjectionOf(mo) != mpNZTM && !proxy->GetMapDataIn(mpNZTM, block)) return nullptr;
    return block;
}

// The limit applies to the whole list, header and earlier items included, not to this item's
// share. The count in added is carried on from the caller, not reset.
void AddCollectionRows(TQCItem* item, TQStringList& lines, int32_t limit, int32_t& added) {
    const uint8_t* block = BlockOf(item);
    if (!block) return;
    for (int32_t i = 1, n = GetMapObjectCount(block); i <= n; ++i) {
        if (static_cast<int32_t>(lines.size()) >= limit) return;
        const uint8_t* entry = GetMapObjectEntry(block, i);
        // CountUserObjectRows uses the same test; the two must agree, or the number of rows named
        // in the import question is wrong.
        if (!MapObjectHasIcon(entry)) continue;
        const TRect bounds = GetMapObjectBounds(entry);
        const TPoint c = Centre(bounds);
        // The icon size is the width of the bounds alone; a width of 1000 is written as 100.0, and
        // RowToIcon multiplies it by 10 again. The subtraction is in 64 bits against overflow.
        lines.push_back(GetMapObjectText(block, i) + "\t" + NativePairText(c.X, c.Y) + "\t" +
                        std::to_string(GetMapObjectIconNumber(entry)) + "\t" +
                        TenthsText(static_cast<double>(int64_t(bounds.Right) - bounds.Left)));
        ++added;
    }
}

// The sheet behind a configuration (a child reaches it through its parent).
TBNLinkSheet* SheetOf(TBNAbsDataLinkCfg* cfg) {
    // The nearest configuration with a sheet wins; a null configuration gives null.
    for (TBNAbsDataLinkCfg* c = cfg; c; c = c->ParentCfg())
        if (TBNLinkSheet* s = c->GetSheet()) return s;
    return nullptr;
}

// The extra columns of the way back: sheet columns whose row-0 text, in
// capitals, contains a key; each column goes to the first key it contains,
// and each key keeps the leftmost column found.
std::vector<int32_t> FindExtraColumns(TBNAbsDataLinkCfg* cfg, const TRect& selection,
                                      const std::vector<std::string>& keys) {
    std::vector<int32_t> found(keys.size(), -1);
    TBNLinkSheet* sheet = SheetOf(cfg);
    if (!sheet) return found;
    // The selection's right edge limits the search, its left edge does not. A selection reaching
    // only column 0 finds nothing, and the row functions then use their defaults.
    const int32_t last = std::min(selection.Right, sheet->GetLastColumn());
    for (int32_t col = 1; col <= last; ++col) {
        const std::string text = platform::UpperCaseLetters(cfg->GetCellText(col, 0));
        for (std::size_t k = 0; k < keys.size(); ++k)
            if (text.find(keys[k]) != std::string::npos) {
                // The break below applies even when the key already has its column. With the GPS
                // keys, a heading "SPEED HEADING" belongs to SPEED only and is never tried for
                // HEADING.
                if (found[k] < 0) found[k] = col;
                break;
            }
    }
    return found;
}

// On failure value stays untouched, so a caller can preset a default. Failure covers a column of
// -1, text that is no number, and infinities or NaN.
bool CellReal(TBNAbsDataLinkCfg* cfg, int32_t column, int32_t row, double& value) {
    if (column < 0) return false;
    double v;
    if (!TryStrToFloat(cfg->GetCellText(column, row), v) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

int32_t LimitedRound(double value, int32_t low, int32_t high) {
    // Limiting comes before rounding so that the cast cannot leave the int32 range, however large
    // the cell's number is.
    const double limited = std::clamp(value, static_cast<double>(low), static_cast<double>(high));
    return static_cast<int32_t>(RoundHalfEven(limited));
}

// What the row functions read a sheet row through. The cache is only referenced and must be
// refreshed before use; Extra holds one sheet column per key, in the order of the keys in
// RowsToUserObject, with -1 for a key not found.
struct TRowSource {
    TBNAbsDataLinkCfg* Cfg;
    TBNDataLinkTableCache& Cache;
    std::vector<int32_t> Extra;

    bool Location(int32_t row, TPoint& at) const {
        const TRect b = Cfg->GetRowBounds(row);
        if (IsDataLinkNullRect(b)) return false;
        at = Centre(b);
        return true;
    }
    std::string Caption(int32_t row) const {
        // CellExists takes the configuration column counted from 1, GetColumn an index counted
        // from 0, hence the -1.
        return Cache.CellExists(TBNDataLinkDirectCfg::dcCaption, row)
                   ? Cache.GetColumn(TBNDataLinkDirectCfg::dcCaption - 1)->GetText(row)
                   : std::string();
    }
    // Without a cell the icon argument keeps the caller's value.
    bool Icon(int32_t row, int32_t& icon) const {
        if (!Cache.CellExists(TBNDataLinkDirectCfg::dcIconIndex, row)) return false;
        icon = Cache.GetColumn(TBNDataLinkDirectCfg::dcIconIndex - 1)->GetInteger(row);
        return true;
    }
};

// Adds one text point to the collection by writing straight into its map data block. The row's
// place is checked first, so a row without one neither converts nor changes the layer.
bool RowToIcon(TQCBaseMO* collection, const TRowSource& src, int32_t row) {
    TPoint at;
    if (!src.Location(row, at)) return false;
    double size = 1000;
    CellReal(src.Cfg, src.Extra[0], row, size);
    // The sheet's size goes to tenths and is held between 50 and 100000: a cell of 2 gives 20 and
    // is raised to 50, while a missing or unreadable cell gives 10000.
    const int32_t symbol = LimitedRound(size * 10.0, 50, 100000);
    int32_t icon = 1;
    if (src.Icon(row, icon)) icon = std::clamp(icon, 1, 2000);
    const std::string caption = TrimBlanks(src.Caption(row));
    // The object's data is 12 bytes ahead of the caption plus the caption itself, so "Hut" needs
    // 15 bytes.
    const uint32_t length = static_cast<uint32_t>(caption.size()) + 12;
    // The row's place is NZTM's; a layer edited in the Web map is brought
    // into NZTM's numbers first.
    if (!KeepInNZTM(collection)) return false;

    int32_t index;
    // A collection without a block gets one that already holds a single object, which this row
    // fills as number 1; appending here would leave that first object empty.
    if (!collection->GetBlock()) {
        collection->ResetToSingleObject(mokTextPoint, true, false, 1000);
        if (!collection->GetBlock()) return false;
        index = 1;
    } else {
        // Room is made before appending, because AppendEmptyMapObject gets only the block and its
        // capacity and must find the space there. The sum is in 64 bits so that it cannot wrap.
        if (collection->GetCapacity() < uint64_t(collection->GetMapDataSize()) + caption.size() + 44 &&
            !collection->GrowMapData(1000))
            return false;
        if (!AppendEmptyMapObject(collection->GetBlock(), collection->GetCapacity(), mokTextPoint)) return false;
        index = GetMapObjectCount(collection->GetBlock());
    }
    uint8_t* block = collection->GetBlock();
    // A caption longer than the room left (over 1000 bytes) needs more.
    if (collection->GetCapacity() < uint64_t(GetMapDataBlockSize(block)) + length) {
        if (!collection->GrowMapData(length)) return false;
        // The pointer is fetched again because growing may move the block.
        block = collection->GetBlock();
    }
    // X is at offset 0, Y at 4, four constant bytes at 8 and the caption from 12 on, without a
    // terminator. A new layout must change the 12 in length as well.
    uint8_t* data = GetMapObjectData(block, index);
    WriteBlockInt32(data, at.X);
    WriteBlockInt32(data + 4, at.Y);
    const uint8_t head[4] = {4, 255, 2, 0};
    std::copy(head, head + 4, data + 8);
    std::copy(caption.begin(), caption.end(), data + 12);
    const TRect bounds = WorldRectAround(at, symbol, symbol);
    uint8_t* entry = GetMapObjectEntry(block, index);
    InitMapObjectEntry(entry, mokTextPoint, bounds, static_cast<int32_t>(length), GetMapObjectDataOffset(entry),
                       static_cast<uint32_t>(icon));
    // The block's bounds at offset 8 are widened by the new object's. The size at offset 4 is then
    // raised by the data length, so that the block covers the bytes just written.
    const TRect all = GetMapDataBlockBounds(block);
    WriteBlockRect(block + 8, UnionWorldRects(all, bounds));
    WriteBlockUInt32(block + 4, GetMapDataBlockSize(block) + length);
    // Reported only once entry, bounds and size agree with each other.
    collection->MapDataChanged();
    return true;
}

// Adds one point to the GPS node. A cell that is missing or no number leaves the record's own
// initial value in that field.
bool RowToGpsPoint(TB8GpsQMOProxy* node, const TRowSource& src, int32_t row) {
    TPoint at;
    if (!src.Location(row, at)) return false;
    TB8GpsPointRecord r;
    if (!BNNativeToWGS84(at, r.Latitude, r.Longitude)) return false;
    double v;
    if (CellReal(src.Cfg, src.Extra[0], row, v)) r.Altitude = static_cast<float>(v);
    if (CellReal(src.Cfg, src.Extra[1], row, v)) r.Speed = static_cast<float>(v);
    if (CellReal(src.Cfg, src.Extra[2], row, v)) r.Heading = static_cast<float>(v);
    if (CellReal(src.Cfg, src.Extra[3], row, v)) r.Time = v;
    int32_t icon;
    if (src.Icon(row, icon)) r.Icon = icon;
    const std::string caption = src.Caption(row);
    // Success is judged by the count having grown, so a point the node did not take is not counted
    // as added. A row with a caption becomes a waypoint, one without a plain point.
    const int32_t before = node->GetPointCount();
    const int32_t after = caption.empty() ? node->AddPoint(r, std::string(), false) : node->AddWaypoint(caption, r, false);
    return after > before;
}

bool RowToSavedLocation(TQCItem* folder, const TRowSource& src, int32_t row) {
    TPoint at;
    // The place is checked before AddChild, so a row without coordinates leaves no empty entry in
    // the folder.
    if (!src.Location(row, at)) return false;
    auto* container = dynamic_cast<TQC*>(folder);
    auto* place = container ? dynamic_cast<TB8AbsGoto*>(container->AddChild(kSavedLocationClassCode)) : nullptr;
    if (!place) return false;
    double v;
    // Views are held between 1000 and 5000000 tenths, 100 to 500000 in the sheet. Without a usable
    // VIEW X the width is 50000; without VIEW Y the height follows the width, so VIEW X 2000 alone
    // gives 20000 by 20000.
    const int32_t width = CellReal(src.Cfg, src.Extra[1], row, v) ? LimitedRound(v * 10.0, 1000, 5000000) : 50000;
    const int32_t height = CellReal(src.Cfg, src.Extra[2], row, v) ? LimitedRound(v * 10.0, 1000, 5000000) : width;
    place->SetViewWidth(width);
    place->SetViewHeight(height);
    // The view is laid around the row's point, with Y growing upward, so the top is the larger
    // value. With X 17500000 and width 50000 the left edge is 17475000, and UserObjectToRows gets
    // the same centre back.
    place->SetViewLeft(at.X - width / 2);
    place->SetViewTop(at.Y + height / 2);
    const std::string caption = src.Caption(row);
    if (!caption.empty()) place->SetDisplayName(caption);
    if (src.Extra[0] >= 0) place->SetComment(src.Cfg->GetCellText(src.Extra[0], row));
    return true;
}

// The caller's service comes first, then the application's. The result can be null; Inform then
// stays silent and an import is not carried out.
TQDialogService* DialogsOr(TQDialogService* dialogs) {
    if (dialogs) return dialogs;
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->DialogService() : nullptr;
}

void Inform(TQDialogService* dialogs, const std::string& text) {
    if (dialogs) dialogs->MessageBox(text, TQMsgKind::Information, TQMsgButtons::OK);
}

// The hourglass while rows are made.
struct TBusy {
    // The manager is looked up once, so push and pop go to the same one, and the destructor
    // restores the cursor on every way out of the scope.
    TQCursorManager* Cursors = TQCursorManager::AccessInstance(0);
    TBusy() {
        if (Cursors) Cursors->PushCursor(crHourGlass);
    }
    ~TBusy() {
        if (Cursors) Cursors->PopCursor();
    }
};

} // namespace

// The first match wins. The icon layer is tested before the general collection because only
// uokIconCollection is accepted as an export target; a general collection can only be read.
// Folders count only when they are user folders.
int GetUserObjectKind(TQCItem* item) {
    if (!item) return uokNone;
    if (dynamic_cast<TQMOIconProxy*>(item)) return uokIconCollection;
    if (dynamic_cast<TQCBaseMO*>(item)) return uokCollection;
    if (dynamic_cast<TB8AbsSearchResult*>(item)) return uokSearchResult;
    if (dynamic_cast<TB8AbsGoto*>(item)) return uokSavedLocation;
    if (dynamic_cast<TB8GpsQMOProxy*>(item)) return uokGps;
    if (auto* folder = dynamic_cast<TB8AbsGotoFolder*>(item); folder && folder->IsUserFolder())
        return uokSavedLocationFolder;
    return uokNone;
}

// Counts data rows without the header and without the item's children. For a GPS node it is an
// upper bound, as UserObjectToRows passes over points that GetPoint refuses.
int32_t CountUserObjectRows(TQCItem* item) {
    switch (GetUserObjectKind(item)) {
    case uokSearchResult:
    case uokSavedLocation: return 1;
    case uokIconCollection:
    case uokCollection: {
        const uint8_t* block = BlockOf(item);
        if (!block) return 0;
        int32_t n = 0;
        for (int32_t i = 1, count = GetMapObjectCount(block); i <= count; ++i)
            if (MapObjectHasIcon(GetMapObjectEntry(block, i))) ++n;
        return n;
    }
    case uokGps: return static_cast<TB8GpsQMOProxy*>(item)->GetPointCount();
    default: return 0;
    }
}

int32_t CountUserObjectTreeRows(TQCItem* item) {
    if (!item) return 0;
    // Summed in 64 bits and capped at the int32 maximum, so that a huge tree cannot turn into a
    // negative count.
    int64_t rows = CountUserObjectRows(item);
    for (TQCFastTraveler t(item); !t.Done; t.Next()) rows += CountUserObjectRows(t.Current);
    return static_cast<int32_t>(std::min<int64_t>(rows, INT32_MAX));
}

int32_t UserObjectToRows(TQCItem* item, TQStringList& lines, bool& header, int32_t limit) {
    const int kind = GetUserObjectKind(item);
    int32_t added = 0;
    // The first item with rows sets the only header, and the flag is shared across calls. If a
    // tree starts with icons and goes on with GPS points, the GPS rows stand under the icon
    // header. The header counts in the returned number and toward the limit.
    if (!header && CountUserObjectRows(item) > 0) {
        const char* text = kind == uokIconCollection || kind == uokCollection ? kIconHeader
                           : kind == uokSearchResult                       ? kSearchResultHeader
                           : kind == uokSavedLocation                      ? kSavedLocationHeader
                           : kind == uokGps                                ? kGpsHeader
                                                                           : nullptr;
        if (text) {
            lines.push_back(text);
            header = true;
            ++added;
        }
    }
    if (static_cast<int32_t>(lines.size()) >= limit) return added;
    switch (kind) {
    case uokIconCollection:
    case uokCollection: AddCollectionRows(item, lines, limit, added); break;
    case uokSearchResult: {
        auto* r = static_cast<TB8AbsSearchResult*>(item);
        const TPoint p = r->GetLocation();
        lines.push_back(r->GetDisplayName() + "\t" + NativePairText(p.X, p.Y) + "\t" + r->GetTown());
        ++added;
        break;
    }
    case uokSavedLocation: {
        auto* g = static_cast<TB8AbsGoto*>(item);
        const TPoint c = Centre(g->GetViewRect());
        lines.push_back(g->GetDisplayName() + "\t" + NativePairText(c.X, c.Y) + "\t" + TenthsText(g->GetViewWidth()) +
                        "\t" + TenthsText(g->GetViewHeight()) + "\t" + g->GetComment());
        ++added;
        break;
    }
    case uokGps: {
        auto* node = static_cast<TB8GpsQMOProxy*>(item);
        TB8GpsPointRecord r;
        // Like a collection's, a node's rows stop at the limit: the import
        // question names that many rows, and no more may be pasted over.
        for (int32_t i = 0, n = node->GetPointCount(); i < n && static_cast<int32_t>(lines.size()) < limit; ++i) {
            // A refused point adds no line and so uses up none of the limit.
            if (!node->GetPoint(i, r)) continue;
            const std::string time = r.Time == kGpsNoValue ? std::string() : FloatToStrDigits(8, ffFixed, 15, r.Time);
            lines.push_back(node->GetWaypointName(r.NameIndex) + "\t" + NativePairText(r.X, r.Y) + "\t" +
                            std::to_string(r.Icon) + "\t" + GpsNumberText(r.Altitude) + "\t" +
                            GpsNumberText(r.Speed) + "\t" + GpsNumberText(r.Heading) + "\t" + time);
            ++added;
        }
        break;
    }
    default: break;
    }
    return added;
}

int32_t UserObjectTreeToRows(TQCItem* item, TQStringList& lines, int32_t limit) {
    if (!item) return 0;
    bool header = false;
    int32_t added = UserObjectToRows(item, lines, header, limit);
    // The item itself was handled above; the walk ends early once the list is full.
    for (TQCFastTraveler t(item); !t.Done && static_cast<int32_t>(lines.size()) < limit; t.Next())
        added += UserObjectToRows(t.Current, lines, header, limit);
    return added;
}

// Only the ignored flag is tested here. Whether a row has a place shows later in the row
// functions, so an export can pass this count and still add nothing.
int32_t CountSelectedLinkedRows(TBNAbsDataLinkCfg* cfg) {
    TBNLinkSheet* sheet = cfg ? SheetOf(cfg) : nullptr;
    if (!sheet) return 0;
    const TRect sel = sheet->GetSelection();
    if (sel.Top < 0) return 0;
    int32_t n = 0;
    for (int32_t row = sel.Top; row <= sel.Bottom; ++row)
        if (!cfg->IsRowIgnored(row)) ++n;
    return n;
}

// Returns the number of objects made, and 0 without item, sheet or selection or for a kind that
// cannot take rows. A row that fails is passed over and the next one is tried.
int32_t RowsToUserObject(TQCItem* item, TBNAbsDataLinkCfg* cfg, TBNDataLinkTableCache& cache, bool notify) {
    TBNLinkSheet* sheet = cfg ? SheetOf(cfg) : nullptr;
    if (!item || !sheet) return 0;
    const int kind = GetUserObjectKind(item);
    const TRect sel = sheet->GetSelection();
    if (sel.Top < 0) return 0;
    std::vector<std::string> keys;
    // The order of the keys is a contract: RowToIcon, RowToGpsPoint and RowToSavedLocation address
    // Extra by these positions.
    if (kind == uokIconCollection) keys = {"ICON SIZE"};
    else if (kind == uokGps) keys = {"ALTITUDE", "SPEED", "HEADING", "TIME"};
    else if (kind == uokSavedLocationFolder) keys = {"COMMENT", "VIEW X", "VIEW Y"};
    else return 0;
    // Must come before the loop, as captions and icon numbers are read from the cache and could
    // otherwise be those of an earlier sheet state.
    cache.Refresh();
    const TRowSource src{cfg, cache, FindExtraColumns(cfg, sel, keys)};
    int32_t added = 0;
    for (int32_t row = sel.Top; row <= sel.Bottom; ++row) {
        bool done = false;
        if (kind == uokIconCollection) done = RowToIcon(static_cast<TQCBaseMO*>(item), src, row);
        else if (kind == uokGps) done = RowToGpsPoint(static_cast<TB8GpsQMOProxy*>(item), src, row);
        else done = RowToSavedLocation(item, src, row);
        if (done) ++added;
    }
    // One notification covers all rows, and none is sent when nothing was added. With notify
    // false, telling the item's observers is left to the caller.
    if (added > 0 && notify) {
        const TQCChangeFlags flags = kind == uokIconCollection ? kIconsAdded
                                     : kind == uokGps          ? kGpsPointsAdded
                                                               : kSavedLocationsAdded;
        item->Notify(item, flags, true);
    }
    return added;
}

// An empty list means there was nothing to import, the user declined, or no dialog service was
// there to ask.
TQStringList ImportRowsFromUserObject(TQCItem* item, TQDialogService* dialogs) {
    dialogs = DialogsOr(dialogs);
    int32_t count = CountUserObjectTreeRows(item);
    if (count == 0) {
        Inform(dialogs, "Currently selected item does not contain any Datalink compatible data.");
        return {};
    }
    std::string note;
    if (count >= 10000) {
        // With 12000 rows the note says 12001, header included, and count becomes 9999, so the
        // question names 10000 rows. The sum is in 64 bits because count may already be the int32
        // maximum.
        note = "- limited from " + std::to_string(int64_t(count) + 1) + " - ";
        count = 9999;
    }
    const std::string question = "The import function will overwrite " + std::to_string(count + 1) + " row(s) " +
                                 note + "starting at " +
                                 "the current selected spreadsheet cell. Do you want to continue?";
    if (!dialogs || dialogs->MessageBox(question, TQMsgKind::Confirmation, TQMsgButtons::YesNo) != TQMsgResult::Yes)
        return {};
    TBusy busy;
    TQStringList lines;
    // The extra one is the header line, which keeps the list within the number of rows the user
    // agreed to.
    UserObjectTreeToRows(item, lines, count + 1);
    return lines;
}

// Returns -1 when a check refuses the export, after telling the user why if a dialog service
// exists; otherwise the number of objects added, which may be 0.
int32_t ExportRowsToUserObject(TQCItem* item, TBNAbsDataLinkCfg* cfg, TBNDataLinkTableCache& cache,
                               TQDialogService* dialogs) {
    dialogs = DialogsOr(dialogs);
    if (!cfg || cfg->GetLinkType() == 0) {
        Inform(dialogs, "Please link the spreadsheet before exporting data.");
        return -1;
    }
    const int kind = GetUserObjectKind(item);
    if (kind != uokIconCollection && kind != uokGps && kind != uokSavedLocationFolder) {
        Inform(dialogs, "Please select a icon layer, GPS layer or Saved Locations user folder before exporting data.");
        return -1;
    }
    if (CountSelectedLinkedRows(cfg) == 0) {
        Inform(dialogs, "Please select rows with valid coordinates before exporting data.");
        return -1;
    }
    // An edit of the same collection on the map would write its old copy
    // back over the new objects: the edit is committed first and picks the
    // new objects up when it restarts.
    TB8ControlerEditing* editing = TB8ControlerEditing::AccessInstance(0);
    const bool edited = editing && item && editing->Target == item;
    if (edited) editing->CommitEdit();
    int32_t added = 0;
    {
        // The inner scope ends the hourglass before the edit is restarted.
        TBusy busy;
        added = RowsToUserObject(item, cfg, cache, true);
    }
    // Restarted even when nothing was added, because the commit above has already ended the user's
    // edit.
    if (edited) editing->RestartEdit();
    return added;
}
