/*
 * Implements what link configurations have in common: a binary block that describes the columns
 * and records which sheet column each is assigned to. The block is built once from the virtual
 * column getters after construction; later calls change only the sheet column numbers in it, by
 * merging a stored block, by assignment or by a shift. Row and cell calls are not answered here
 * but passed to the parent configuration. The property methods expose the block, the lock and the
 * two formats, and leave other numbers to the base class.
 */
#include "extensions/datalink/B8DataLinkTypes.h"
#include "platform/core/Bytes.h"
#include "platform/core/Letters.h"

#include <algorithm>
#include <cstring>

#include "foundation/base/QMath.h"

namespace {

void PutFloat(uint8_t* p, float f) {
    // Copies the bits, as a pointer cast would break the aliasing rules, and then writes them in a
    // fixed byte order that does not depend on the machine.
    uint32_t u;
    std::memcpy(&u, &f, 4);
    platform::PutLEInt32(p, static_cast<int32_t>(u));
}

// A length byte and at most `max` characters; the rest stays zero. The cut
// never splits a letter held beyond 1252.
void PutShortString(uint8_t* p, const std::string& s, std::size_t max) {
    // The cut text is a prefix of s, so its length is enough to copy from s itself. The field
    // needs max + 1 bytes, and max must fit the length byte.
    const std::size_t n = platform::CutToBytes(s, max).size();
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, s.data(), n);
}

// Record offsets.
constexpr int kRecNumber = 0, kRecName = 4, kRecSheet = 56, kRecType = 60, kRecDefNumber = 64, kRecDefText = 68,
              kRecDefBool = 149, kRecRole = 152;

} // namespace

// In these lists a name's position is its format value, so names may not be reordered.
const TQEnumNames& ColorStrFormatNames() {
    static const TQEnumNames names{"dlsfHexRGB", "dlsfDecRGB", "dlsfInteger"};
    return names;
}
const TQEnumNames& BooleanStrFormatNames() {
    static const TQEnumNames names{"dlsfYesNo", "dlsfTrueFalse", "dlsfOneZero"};
    return names;
}
const TQEnumNames& CoordinateStrFormatNames() {
    static const TQEnumNames names{"dlsfNE", "dlsfWGD84", "dlsfNZGD49", "dlsfNZTM"};
    return names;
}
const TQEnumNames& DrawTypeNames() {
    static const TQEnumNames names{"dldtIcon", "dldtText", "dldtCircle", "dldtSquare", "dldtTriangle", "dldtDiamond"};
    return names;
}
const TQEnumNames& LatLongFormatNames() {
    static const TQEnumNames names{"llftDegree", "llftDegreeMin", "llftDegreeMinSec"};
    return names;
}

// Type 0 and unknown types share the last text.
std::string LinkTypeName(int type) {
    switch (type) {
    case 1: return "Data Link";
    case 2: return "Index Link";
    default: return "No Link";
    }
}

std::string LinkTypeDescription(int type) {
    switch (type) {
    case 1: return "Data is Shown on the Map";
    case 2: return "Data Links to Objects by Index";
    default: return "Data is not linked to the Map";
    }
}

QC_DEFINE_CLASS(TBNAbsDataLinkCfg, {
    .Name = "TBNAbsDataLinkCfg",
    .Parent = &TQCPersistentChildren::StaticClass,
    .Code = 9401,
    .Caption = "Link Configuration",
    .PersistentIDs = false,
    .Properties = {{"RCSB", "Relevant Column Sheet Index Block", ptBinary, 0},
                   {"LOCK", "Locked", ptBoolean, pstYesNo},
                   {"XYSF", "Coordinate String Format", ptListIndex, 1},
                   {"LLFT", "LatLong Format Type", ptListIndex, 1}},
    .ChildClasses = std::vector<TQCClassRef>{},
})

TBNAbsDataLinkCfg::TBNAbsDataLinkCfg(TQC* parent, int32_t id, const std::string& name)
    : TQCPersistentChildren(parent, id, name) {}

TBNAbsDataLinkCfg::~TBNAbsDataLinkCfg() = default;

void TBNAbsDataLinkCfg::AfterConstruction() {
    // The column definitions are the most derived class's, known only now.
    if (HasColumnBlock()) BuildColumnBlock();
    TQCPersistentChildren::AfterConstruction();
}

// Writes a head with the magic and the column count, then one record per column. Calling it again
// would drop all assignments, since each record starts with sheet column -1.
void TBNAbsDataLinkCfg::BuildColumnBlock() {
    const int n = std::max(0, GetColumnCount());
    // Zeroes the whole block, so gaps between fields and the unused ends of texts have fixed
    // content.
    Block.assign(static_cast<std::size_t>(kColumnBlockHeader + kColumnRecordSize * n), 0);
    platform::PutLEInt32(Block.data(), kColumnBlockMagic);
    platform::PutLEInt32(Block.data() + 4, n);
    for (int c = 1; c <= n; ++c) {
        // Columns count from 1 and records from 0, hence c - 1 here and in the methods below.
        uint8_t* r = Block.data() + kColumnBlockHeader + kColumnRecordSize * (c - 1);
        platform::PutLEInt32(r + kRecNumber, GetColumnNumber(c));
        // The length byte and 50 characters fill offsets 4 to 54, just short of the sheet column
        // at 56. The default text below fills 68 to 148, right up to the flag at 149, so neither
        // limit can grow without moving the offsets.
        PutShortString(r + kRecName, GetColumnName(c), 50);
        platform::PutLEInt32(r + kRecSheet, -1);
        r[kRecType] = static_cast<uint8_t>(GetColumnDataType(c));
        PutFloat(r + kRecDefNumber, static_cast<float>(GetColumnDefaultNumber(c)));
        PutShortString(r + kRecDefText, GetColumnDefaultText(c), 80);
        r[kRecDefBool] = GetColumnDefaultBool(c) ? 1 : 0;
        platform::PutLEInt32(r + kRecRole, GetColumnRole(c));
    }
}

// Takes only the sheet column numbers from a stored block; names, types and defaults stay those of
// this class. Records are matched by column number and type, not by position, so a block with
// columns reordered, missing or unknown still gives what fits.
void TBNAbsDataLinkCfg::MergeColumnBlock(const uint8_t* block, int32_t size) {
    if (!HasColumnBlock() || Block.empty() || !block || size < kColumnBlockHeader || platform::GetLEInt32(block) != kColumnBlockMagic)
        return;
    const int64_t stored = std::max(0, platform::GetLEInt32(block + 4));
    // Counts whole records only: data for two and a half records gives two, whatever count the
    // block claims.
    const int64_t fits = (int64_t(size) - kColumnBlockHeader) / kColumnRecordSize;
    const int own = std::max(0, GetColumnCount());
    for (int64_t k = 0; k < std::min(stored, fits); ++k) {
        const uint8_t* r = block + kColumnBlockHeader + kColumnRecordSize * k;
        const int32_t number = platform::GetLEInt32(r + kRecNumber);
        const uint8_t type = r[kRecType];
        for (int c = 1; c <= own; ++c) {
            uint8_t* mine = Block.data() + kColumnBlockHeader + kColumnRecordSize * (c - 1);
            // The first own column that matches takes the value. If the stored block repeats a
            // column, its later record wins.
            if (platform::GetLEInt32(mine + kRecNumber) == number && mine[kRecType] == type) {
                platform::PutLEInt32(mine + kRecSheet, platform::GetLEInt32(r + kRecSheet));
                break;
            }
        }
    }
    // Sent once for an accepted block, even when no record matched.
    Notify(this, cfValue, true);
}

// Gives -1 for a column that is unassigned, out of range or without a block, so callers cannot
// tell these apart.
int32_t TBNAbsDataLinkCfg::GetColumnSheetIndex(int column) {
    if (Block.empty() || column < 1 || column > GetColumnCount()) return -1;
    return platform::GetLEInt32(Block.data() + kColumnBlockHeader + kColumnRecordSize * (column - 1) + kRecSheet);
}

void TBNAbsDataLinkCfg::SetColumnSheetIndex(int column, int32_t sheetColumn) {
    // The range test uses GetColumnCount, not the count in the block, so an override must not
    // report more columns than it did when the block was built.
    if (Block.empty() || column < 1 || column > GetColumnCount()) return;
    if (GetColumnSheetIndex(column) == sheetColumn) return;
    platform::PutLEInt32(Block.data() + kColumnBlockHeader + kColumnRecordSize * (column - 1) + kRecSheet, sheetColumn);
    Notify(this, cfValue, true);
}

// Follows sheet columns inserted (delta above 0) or deleted (below 0) at first. Inserting two at 3
// moves 3 to 5 and leaves 2 alone. Deleting two at 3 unassigns 3 and 4 and moves 5 to 3.
void TBNAbsDataLinkCfg::ShiftSheetColumns(int32_t first, int32_t delta) {
    if (delta == 0 || Block.empty()) return;
    for (int c = 1, n = GetColumnCount(); c <= n; ++c) {
        uint8_t* p = Block.data() + kColumnBlockHeader + kColumnRecordSize * (c - 1) + kRecSheet;
        const int32_t s = platform::GetLEInt32(p);
        // Unassigned columns stay so; a shift must not turn -1 into a real number.
        if (s < 0) continue;
        // The last deleted column is first - delta - 1, with first 3 and delta -2 giving 4. The
        // sum is taken in 64 bits so that it cannot overflow.
        if (delta < 0 && s >= first && int64_t(s) <= int64_t(first) - delta - 1)
            platform::PutLEInt32(p, -1);
        else if (s >= first)
            platform::PutLEInt32(p, static_cast<int32_t>(int64_t(s) + delta));
    }
}

int TBNAbsDataLinkCfg::FindColumnBySheetIndex(int32_t sheetColumn) {
    // Unassigned columns hold -1, so without this test a search for -1 would find one of them.
    if (sheetColumn < 0) return -1;
    // If several columns share a sheet column, the lowest one is returned.
    for (int c = 1, n = GetColumnCount(); c <= n; ++c)
        if (GetColumnSheetIndex(c) == sheetColumn) return c;
    return -1;
}

// Null when there is no parent or it is not a configuration; each method below then gives a
// neutral answer or does nothing.
TBNAbsDataLinkCfg* TBNAbsDataLinkCfg::ParentCfg() const { return dynamic_cast<TBNAbsDataLinkCfg*>(GetParent()); }

// From here to SelectRow the call climbs to the parent until a class with its own version answers.
// TBNDataLinkSheetCfg overrides them all, so the climb from its children ends there.
bool TBNAbsDataLinkCfg::IsRowIgnored(int32_t row) {
    TBNAbsDataLinkCfg* p = ParentCfg();
    return p && p->IsRowIgnored(row);
}
void TBNAbsDataLinkCfg::SetRowIgnored(int32_t row, bool flag) {
    if (TBNAbsDataLinkCfg* p = ParentCfg()) p->SetRowIgnored(row, flag);
}
int32_t TBNAbsDataLinkCfg::GetIgnoredRowCount() {
    TBNAbsDataLinkCfg* p = ParentCfg();
    return p ? p->GetIgnoredRowCount() : 0;
}
bool TBNAbsDataLinkCfg::HasSheet() {
    TBNAbsDataLinkCfg* p = ParentCfg();
    return p && p->HasSheet();
}
int32_t TBNAbsDataLinkCfg::GetRowCount() {
    TBNAbsDataLinkCfg* p = ParentCfg();
    return p ? p->GetRowCount() : 0;
}
std::string TBNAbsDataLinkCfg::GetCellText(int32_t sheetColumn, int32_t row) {
    TBNAbsDataLinkCfg* p = ParentCfg();
    return p ? p->GetCellText(sheetColumn, row) : std::string();
}
void TBNAbsDataLinkCfg::SetCellText(int32_t sheetColumn, int32_t row, const std::string& text) {
    if (TBNAbsDataLinkCfg* p = ParentCfg()) p->SetCellText(sheetColumn, row, text);
}
void TBNAbsDataLinkCfg::BeginSheetUpdate() {
    if (TBNAbsDataLinkCfg* p = ParentCfg()) p->BeginSheetUpdate();
}
void TBNAbsDataLinkCfg::EndSheetUpdate() {
    if (TBNAbsDataLinkCfg* p = ParentCfg()) p->EndSheetUpdate();
}
// Gives -1 when no parent answers, since 0 would name the first row.
int32_t TBNAbsDataLinkCfg::GetCurrentRow() {
    TBNAbsDataLinkCfg* p = ParentCfg();
    return p ? p->GetCurrentRow() : -1;
}
bool TBNAbsDataLinkCfg::SelectRow(int32_t row) {
    TBNAbsDataLinkCfg* p = ParentCfg();
    return p && p->SelectRow(row);
}

// ---- properties ---------------------------------------------------------------

const uint8_t* TBNAbsDataLinkCfg::GetPropertyBinary(int index, int32_t& size) {
    if (index == piColumnBlock) {
        size = ColumnBlockSize();
        return ColumnBlock();
    }
    return TQCPersistentChildren::GetPropertyBinary(index, size);
}

int32_t TBNAbsDataLinkCfg::GetPropertyBinarySize(int index) {
    if (index == piColumnBlock) return ColumnBlockSize();
    return TQCPersistentChildren::GetPropertyBinarySize(index);
}

void TBNAbsDataLinkCfg::SetPropertyBinary(int index, int32_t size, const uint8_t* data) {
    // Data and size change places between the two calls.
    if (index == piColumnBlock) return MergeColumnBlock(data, size);
    TQCPersistentChildren::SetPropertyBinary(index, size, data);
}

bool TBNAbsDataLinkCfg::GetPropertyBoolean(int index) {
    // Goes through the virtual getter, so a derived class that keeps its own flag answers here.
    if (index == piLocked) return GetLocked();
    return TQCPersistentChildren::GetPropertyBoolean(index);
}

void TBNAbsDataLinkCfg::SetPropertyBoolean(int index, bool value) {
    if (index == piLocked) return SetLocked(value);
    TQCPersistentChildren::SetPropertyBoolean(index, value);
}

long double TBNAbsDataLinkCfg::GetPropertyNumber(int index) {
    switch (index) {
    case piCoordFormat: return GetCoordinateFormat();
    case piLatLongFormat: return GetLatLongFormat();
    default: return TQCPersistentChildren::GetPropertyNumber(index);
    }
}

void TBNAbsDataLinkCfg::SetPropertyNumber(int index, long double value) {
    // Both formats are handled entirely here: a value out of range is dropped and not passed on to
    // the base class.
    if (index == piCoordFormat || index == piLatLongFormat) {
        const int64_t v = RoundHalfEven(value);
        // The range is tested on the 64-bit value, before the cast could cut a large number down
        // to a valid one.
        if (index == piCoordFormat && v >= 0 && v <= dlsfNZTM) SetCoordinateFormat(static_cast<int>(v));
        if (index == piLatLongFormat && v >= 0 && v <= 2) SetLatLongFormat(static_cast<int>(v));
        return;
    }
    TQCPersistentChildren::SetPropertyNumber(index, value);
}

std::string TBNAbsDataLinkCfg::GetPropertyString(int index) {
    switch (index) {
    // The getter is virtual and an override may return anything, so the index is limited to the
    // four names.
    case piCoordFormat: return CoordinateStrFormatNames().at(std::clamp(GetCoordinateFormat(), 0, 3));
    case piLatLongFormat: return LatLongFormatNames().at(std::clamp(GetLatLongFormat(), 0, 2));
    default: return TQCPersistentChildren::GetPropertyString(index);
    }
}

void TBNAbsDataLinkCfg::GetPropertyListItems(int index, TQStringList& list) {
    switch (index) {
    // The upper bounds, 3 here and 2 below, are the last positions in the lists and must follow
    // when a name is added.
    case piCoordFormat: return FillEnumCaptions(list, CoordinateStrFormatNames(), 0, 3, true, 4);
    case piLatLongFormat: return FillEnumCaptions(list, LatLongFormatNames(), 0, 2, true, 4);
    default: return TQCPersistentChildren::GetPropertyListItems(index, list);
    }
}
