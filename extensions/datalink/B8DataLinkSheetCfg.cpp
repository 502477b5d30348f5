/*
 * Holds the link setup of one sheet and hands each column, paint and click call to the child
 * chosen by CurrentIndex, with a neutral answer when there is none. Row and cell calls go the
 * other way: children pass them up to this class, which answers from its ignored-row flags or from
 * Sheet. Setters drop values that change nothing and notify otherwise; those that affect cached
 * cells also invalidate the cache. The property methods at the end map property numbers to the
 * same setters and to the packed block of ignored rows.
 */
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "platform/core/Bytes.h"

#include <algorithm>

#include "extensions/datalink/B8DataLinkCfgs.h"
#include "foundation/base/QMapEnums.h"

namespace {

} // namespace

// The four properties stand in the order of piCurrentIndex to piBoolFormat, and the child classes
// in the order that CurrentIndex counts. Keep these in step, since the index is itself a property.
QC_DEFINE_CLASS(TBNDataLinkSheetCfg, {
    .Name = "TBNDataLinkSheetCfg",
    .Parent = &TBNAbsDataLinkCfg::StaticClass,
    .Code = 9405,
    .Caption = "Sheet Link Configuration",
    .Properties = {{"CCI", "Current Configuration Index", ptNumber, pstInt16},
                   {"IRPB", "Ignored Rows Packed Block", ptBinary, 0},
                   {"CSF", "Color String Format", ptListIndex, 1},
                   {"BSF", "Bool String Format", ptListIndex, 1}},
    .ChildClasses = std::vector<TQCClassRef>{&TBNDataLinkNoneCfg::StaticClass, &TBNDataLinkDirectCfg::StaticClass,
                                             &TBNDataLinkByIndexCfg::StaticClass},
})

TBNDataLinkSheetCfg::TBNDataLinkSheetCfg(TQC* parent, int32_t id, const std::string& name)
    : TBNAbsDataLinkCfg(parent, id, name) {}

// Null for an index without a child, for instance while the children do not exist yet; the callers
// below each test for it.
TBNAbsDataLinkCfg* TBNDataLinkSheetCfg::CurrentCfg() const {
    if (CurrentIndex < 0 || CurrentIndex >= GetChildCount()) return nullptr;
    // The children are made from the fixed class list, all configurations.
    return static_cast<TBNAbsDataLinkCfg*>(GetChild(CurrentIndex));
}

// Limits the index instead of refusing it: with three children 9 becomes 2 and -4 becomes 0. With
// no children the inner max keeps the upper limit at 0, since clamp needs limits in order.
void TBNDataLinkSheetCfg::SetCurrentConfigIndex(int index) {
    const int limited = std::clamp(index, 0, std::max(0, GetChildCount() - 1));
    if (limited == CurrentIndex) return;
    CurrentIndex = static_cast<int16_t>(limited);
    Notify(this, cfValue, true);
    // While the object is busy the invalidation is skipped, but the notification above has still
    // gone out.
    if (!IsBusy()) InvalidateDataLinkCache(citFull, kDataLinkNullRect);
}

int TBNDataLinkSheetCfg::GetLinkType() {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetLinkType() : 0;
}

// Takes the first child of the wanted type; when no child has it, the current choice stays. Types
// and child positions are separate numbers, so the type must not be used as an index.
void TBNDataLinkSheetCfg::SelectLinkType(int type) {
    for (int k = 0; k < GetChildCount(); ++k)
        if (auto* c = dynamic_cast<TBNAbsDataLinkCfg*>(GetChild(k)); c && c->GetLinkType() == type)
            return SetCurrentConfigIndex(k);
}

void TBNDataLinkSheetCfg::SetLocked(bool flag) {
    if (flag == Locked) return;
    Locked = flag;
    Notify(this, cfValue, true);
}

// Out-of-range values are ignored, not limited, and the test comes before the narrowing: 256 cast
// to a byte would turn into 0, a valid format. The three setters below work the same way.
void TBNDataLinkSheetCfg::SetCoordinateFormat(int value) {
    if (value < 0 || value > dlsfNZTM || value == CoordFormat) return;
    CoordFormat = static_cast<uint8_t>(value);
    Notify(this, cfValue, true);
}

void TBNDataLinkSheetCfg::SetLatLongFormat(int value) {
    if (value < 0 || value > llftDegreeMinSec || value == LatLongFormat) return;
    LatLongFormat = static_cast<uint8_t>(value);
    Notify(this, cfValue, true);
}

void TBNDataLinkSheetCfg::SetColorFormat(int value) {
    if (value < 0 || value > dlsfInteger || value == ColorFormat) return;
    ColorFormat = static_cast<uint8_t>(value);
    Notify(this, cfValue, true);
}

void TBNDataLinkSheetCfg::SetBoolFormat(int value) {
    if (value < 0 || value > dlsfOneZero || value == BoolFormat) return;
    BoolFormat = static_cast<uint8_t>(value);
    Notify(this, cfValue, true);
}

// ---- the current child's columns -------------------------------------------------------

int TBNDataLinkSheetCfg::GetColumnCount() {
    // The column calls from here on ask the current child and fall back to a fixed value: zero,
    // empty or false, or -1 where 0 would be a real answer.
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnCount() : 0;
}
// Without a child the column position itself serves as the number.
int TBNDataLinkSheetCfg::GetColumnNumber(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnNumber(column) : column;
}
std::string TBNDataLinkSheetCfg::GetColumnName(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnName(column) : std::string();
}
int TBNDataLinkSheetCfg::GetColumnDataType(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnDataType(column) : 0;
}
double TBNDataLinkSheetCfg::GetColumnDefaultNumber(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnDefaultNumber(column) : -1.0;
}
std::string TBNDataLinkSheetCfg::GetColumnDefaultText(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnDefaultText(column) : std::string();
}
bool TBNDataLinkSheetCfg::GetColumnDefaultBool(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c && c->GetColumnDefaultBool(column);
}
int32_t TBNDataLinkSheetCfg::GetColumnReserved(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnReserved(column) : 0;
}
TPoint TBNDataLinkSheetCfg::GetColumnDefaultPoint(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnDefaultPoint(column) : kDataLinkNullPoint;
}
int TBNDataLinkSheetCfg::GetColumnRole(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnRole(column) : -1;
}
int32_t TBNDataLinkSheetCfg::GetColumnSheetIndex(int column) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetColumnSheetIndex(column) : -1;
}
// Changes only the current child, so each link type keeps its own column assignments.
void TBNDataLinkSheetCfg::SetColumnSheetIndex(int column, int32_t sheetColumn) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    if (!c) return;
    c->SetColumnSheetIndex(column, sheetColumn);
    // The rectangle carries the column in its left and right edges; the rows are -1 because no
    // single row is meant. It is sent even if the child already had this number.
    if (!IsBusy()) InvalidateDataLinkCache(citConfigColumnsChanged, TRect{column, -1, column, -1});
}
// Only renumbers the current child's assignments. Nothing here notifies or invalidates, so a
// caller that needs either must do it itself.
void TBNDataLinkSheetCfg::ShiftSheetColumns(int32_t first, int32_t delta) {
    if (TBNAbsDataLinkCfg* c = CurrentCfg()) c->ShiftSheetColumns(first, delta);
}
TRect TBNDataLinkSheetCfg::GetRowBounds(int32_t row) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c ? c->GetRowBounds(row) : kDataLinkNullRect;
}
bool TBNDataLinkSheetCfg::RowHasLocation(int32_t row) {
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c && c->RowHasLocation(row);
}
void TBNDataLinkSheetCfg::PaintRows(const void* owner, TQMOPaintStruc& ps) {
    if (TBNAbsDataLinkCfg* c = CurrentCfg()) c->PaintRows(owner, ps);
}
bool TBNDataLinkSheetCfg::MapClick(int flag, int32_t x, int32_t y, int& result) {
    // Set first, so the caller reads a defined value even when the click is not handled. Only link
    // type 1, the one shown on the map, gets the click.
    result = 0;
    TBNAbsDataLinkCfg* c = CurrentCfg();
    return c && c->GetLinkType() == 1 && c->MapClick(flag, x, y, result);
}

// ---- rows and cells ----------------------------------------------------------------

bool TBNDataLinkSheetCfg::IsRowIgnored(int32_t row) {
    // The flags may be shorter than the sheet: a row past their end counts as not ignored.
    return row >= 0 && row < static_cast<int32_t>(IgnoredFlags.size()) && IgnoredFlags[static_cast<std::size_t>(row)] == 1;
}

void TBNDataLinkSheetCfg::SetRowIgnored(int32_t row, bool flag) {
    // Clearing a row past the end stops here as no change, so the flags grow only when a row is
    // being ignored.
    if (row < 0 || flag == IsRowIgnored(row)) return;
    // Grows with 100 spare rows so that ignoring neighbouring rows does not resize each time: row
    // 250 on an empty list gives 350 flags, for rows 0 to 349.
    if (row >= static_cast<int32_t>(IgnoredFlags.size())) IgnoredFlags.resize(static_cast<std::size_t>(row) + 100, 0);
    IgnoredFlags[static_cast<std::size_t>(row)] = flag ? 1 : 0;
    Notify(this, cfValue, true);
    InvalidateDataLinkCache(citConfigRowsChanged, TRect{0, row, 0, row});
}

// Counts afresh through all flags on each call, so keep the result instead of calling it in a
// loop.
int32_t TBNDataLinkSheetCfg::GetIgnoredRowCount() {
    return static_cast<int32_t>(std::count(IgnoredFlags.begin(), IgnoredFlags.end(), uint8_t(1)));
}

// Rows count from 0, so the last row's index plus one is the count.
int32_t TBNDataLinkSheetCfg::GetRowCount() { return Sheet ? Sheet->GetLastRow() + 1 : 0; }

std::string TBNDataLinkSheetCfg::GetCellText(int32_t sheetColumn, int32_t row) {
    return Sheet ? Sheet->GetCellText(sheetColumn, row) : std::string();
}

void TBNDataLinkSheetCfg::SetCellText(int32_t sheetColumn, int32_t row, const std::string& text) {
    if (Sheet) Sheet->SetCellText(sheetColumn, row, text);
}

void TBNDataLinkSheetCfg::BeginSheetUpdate() {
    if (Sheet) Sheet->BeginUpdate();
}

void TBNDataLinkSheetCfg::EndSheetUpdate() {
    if (Sheet) Sheet->EndUpdate();
}

// Gives -1 without a sheet, because 0 is a real row.
int32_t TBNDataLinkSheetCfg::GetCurrentRow() { return Sheet ? Sheet->GetSelectionTopRow() : -1; }

// True says that a sheet was there to take the call, not that the row exists.
bool TBNDataLinkSheetCfg::SelectRow(int32_t row) {
    if (!Sheet) return false;
    Sheet->SelectRow(row);
    return true;
}

// Writes a 16-byte head, with the magic at 0, the count at 4 and the rest zero, then one 4-byte
// row number per ignored row in ascending order. Rows 2 and 5 give 24 bytes, with 2 at offset 16
// and 5 at offset 20.
std::vector<uint8_t> TBNDataLinkSheetCfg::PackIgnoredRows() {
    const int32_t m = GetIgnoredRowCount();
    if (m == 0) return {};
    std::vector<uint8_t> block(static_cast<std::size_t>(16 + 4 * m), 0);
    platform::PutLEInt32(block.data(), kIgnoredRowsMagic);
    platform::PutLEInt32(block.data() + 4, m);
    std::size_t at = 16;
    for (std::size_t r = 0; r < IgnoredFlags.size(); ++r)
        if (IgnoredFlags[r] == 1) {
            platform::PutLEInt32(block.data() + at, static_cast<int32_t>(r));
            at += 4;
        }
    return block;
}

// Reads the layout of PackIgnoredRows. A block that is missing, too short for the head or without
// the magic changes nothing; the rows of a good one are added to the flags already set.
void TBNDataLinkSheetCfg::UnpackIgnoredRows(const uint8_t* data, int32_t size) {
    if (!data || size < 16 || platform::GetLEInt32(data) != kIgnoredRowsMagic) return;
    const int64_t count = std::max(0, platform::GetLEInt32(data + 4));
    // The stored count is not relied on: a 24-byte block that claims 1000 rows yields (24 - 16) /
    // 4 = 2. The size test above keeps this from going negative.
    const int64_t fits = (int64_t(size) - 16) / 4;
    for (int64_t k = 0; k < std::min(count, fits); ++k) {
        const int32_t row = platform::GetLEInt32(data + 16 + 4 * k);
        // A row number beyond any sheet would only cost memory.
        if (row < 0 || row > (1 << 24)) continue;
        if (row >= static_cast<int32_t>(IgnoredFlags.size())) IgnoredFlags.resize(static_cast<std::size_t>(row) + 100, 0);
        IgnoredFlags[static_cast<std::size_t>(row)] = 1;
    }
    // One notification covers the whole block, where SetRowIgnored would send one for each row.
    Notify(this, cfValue, true);
}

// ---- properties ---------------------------------------------------------------------

const uint8_t* TBNDataLinkSheetCfg::GetPropertyBinary(int index, int32_t& size) {
    if (index == piIgnoredRows) {
        // The packed bytes are kept in a member so that the returned pointer outlives this call.
        // The next read of the property replaces them, so callers must not hold on to it.
        PackBuffer = PackIgnoredRows();
        size = static_cast<int32_t>(PackBuffer.size());
        return PackBuffer.empty() ? nullptr : PackBuffer.data();
    }
    return TBNAbsDataLinkCfg::GetPropertyBinary(index, size);
}

int32_t TBNDataLinkSheetCfg::GetPropertyBinarySize(int index) {
    // Works out the size without packing; the formula must match PackIgnoredRows.
    if (index == piIgnoredRows) return GetIgnoredRowCount() ? 16 + 4 * GetIgnoredRowCount() : 0;
    return TBNAbsDataLinkCfg::GetPropertyBinarySize(index);
}

void TBNDataLinkSheetCfg::SetPropertyBinary(int index, int32_t size, const uint8_t* data) {
    // The two methods take data and size in opposite order.
    if (index == piIgnoredRows) return UnpackIgnoredRows(data, size);
    TBNAbsDataLinkCfg::SetPropertyBinary(index, size, data);
}

long double TBNDataLinkSheetCfg::GetPropertyNumber(int index) {
    switch (index) {
    case piCurrentIndex: return CurrentIndex;
    case piColorFormat: return ColorFormat;
    case piBoolFormat: return BoolFormat;
    default: return TBNAbsDataLinkCfg::GetPropertyNumber(index);
    }
}

void TBNDataLinkSheetCfg::SetPropertyNumber(int index, long double value) {
    const int64_t v = RoundHalfEven(value);
    // Limits the number before it is narrowed to int, so that a huge value cannot wrap into a
    // valid one. 5000000000 becomes 1000, which the format setters ignore and the index setter
    // limits to the last child.
    const int small = static_cast<int>(std::clamp<int64_t>(v, -1000, 1000));
    switch (index) {
    case piCurrentIndex: return SetCurrentConfigIndex(small);
    case piColorFormat: return SetColorFormat(small);
    case piBoolFormat: return SetBoolFormat(small);
    // The base gets the unrounded value, as its properties may need the fraction.
    default: return TBNAbsDataLinkCfg::SetPropertyNumber(index, value);
    }
}

std::string TBNDataLinkSheetCfg::GetPropertyString(int index) {
    switch (index) {
    // The setters hold both formats between 0 and the last name, so these lookups need no limit of
    // their own.
    case piColorFormat: return ColorStrFormatNames().at(ColorFormat);
    case piBoolFormat: return BooleanStrFormatNames().at(BoolFormat);
    default: return TBNAbsDataLinkCfg::GetPropertyString(index);
    }
}

void TBNDataLinkSheetCfg::GetPropertyListItems(int index, TQStringList& list) {
    switch (index) {
    case piColorFormat: return FillEnumCaptions(list, ColorStrFormatNames(), 0, 2, true, 4);
    case piBoolFormat: return FillEnumCaptions(list, BooleanStrFormatNames(), 0, 2, true, 4);
    default: return TBNAbsDataLinkCfg::GetPropertyListItems(index, list);
    }
}
