/*
 * Reads the cells of a linked sheet into typed columns and answers lookups by column and row, with
 * the conversions between cell texts, colours and map coordinates. Invalidate notes what changed
 * and calls OnChanged; the parsing waits for Refresh, which asks ActiveConfig for the
 * configuration and re-reads the whole cache, some columns or some rows. ParseCellWith turns one
 * text into a stored value and reports whether the text was good, which the refresh steps keep as
 * a bit in Failures. Columns fill by appending, so rows have to be stored in ascending order for a
 * value to land at its own index.
 */
#include "extensions/datalink/B8DataLinkCache.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/app/QCursorManager.h"
#include "foundation/base/QMapEnums.h"
#include "foundation/base/QMath.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "platform/core/Locale.h"

namespace {

// Each row has one uint16_t of failure bits, column 1 in bit 0 up to column 16 in bit 15, so this
// limit and the width of that word go together.
constexpr int kFailureColumns = 16;

bool SamePoint(TPoint a, TPoint b) { return a.X == b.X && a.Y == b.Y; }

// Drops blanks and control characters at both ends. The cast to unsigned char keeps bytes above
// 127 from comparing as negative and being cut off as blanks. The result points into the caller's
// text and must not outlive it.
std::string_view TrimView(std::string_view t) {
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
    while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
    return t;
}

// A decimal number written with "." whatever the locale.
bool ParseDotNumber(std::string_view raw, double& value) {
    std::string_view t = TrimView(raw);
    // from_chars takes a leading minus but refuses a plus, so a plus is removed first.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    if (t.empty() || t[0] == '+') return false;
    double v = 0;
    // The fixed format takes no exponent: with "1e5" the reading stops at the "e", the end check
    // fails and value stays as it was.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::fixed);
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// The integer and real cells: what the platform's conversions take (the
// real with the locale's separator), read without building strings.
bool ParseCellInteger(std::string_view raw, int32_t& value) {
    std::string_view t = TrimView(raw);
    if (!t.empty() && t[0] == '+') {
        t.remove_prefix(1);
        // Without this check "+-5" would pass as -5 once its plus is gone.
        if (!t.empty() && t[0] == '-') return false;
    }
    if (t.empty()) return false;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
    // Both a number beyond 32 bits and trailing characters, as in "12a", fail here; value is
    // written on success only.
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    value = v;
    return true;
}

// Copies the text into a small buffer with the locale's separator turned into ".", then parses
// that. Where the separator is a comma, "1,5" gives 1.5 and "1.5" is refused, as the point is not
// among the accepted characters. Words such as "inf" fail in the same way.
bool ParseCellReal(const std::string& text, double& value) {
    const std::string_view t = TrimView(text);
    char buf[64];
    // A text that would not fit the buffer goes through the slower conversion, so the copy loop
    // below needs no bounds check.
    if (t.size() >= sizeof buf) return TryStrToFloat(text, value) && std::isfinite(value);
    const char sep = platform::DecimalSeparator();
    std::size_t n = 0;
    for (char c : t) {
        if (c == sep)
            buf[n++] = '.';
        else if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E')
            buf[n++] = c;
        else
            return false;
    }
    std::size_t start = 0;
    if (n > 0 && buf[0] == '+') {
        start = 1;
        if (n > 1 && (buf[1] == '+' || buf[1] == '-')) return false;
    }
    // Catches the empty text and a lone "+".
    if (start >= n) return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(buf + start, buf + n, v);
    if (ec != std::errc() || end != buf + n || !std::isfinite(v)) return false;
    value = v;
    return true;
}

// A locale-formatted number text with its separator turned into ".".
std::string ToDot(std::string s) {
    const char sep = platform::DecimalSeparator();
    if (sep != '.') std::replace(s.begin(), s.end(), sep, '.');
    return s;
}

// Coordinate texts put a comma between their two values, so a decimal comma would make the reader
// split them in the wrong place.
std::string DotFixed(double v, int decimals) { return ToDot(FloatToStrDigits(decimals, ffFixed, 15, v)); }

// One angle of a latitude/longitude text, by the format.
bool ParseAngle(std::string_view text, int latLongFormat, double& degrees) {
    // Plain degrees are read with "." directly. The formats with minutes go through StrToAngle,
    // for which the point is first turned into the locale's separator.
    if (latLongFormat != llftDegreeMin && latLongFormat != llftDegreeMinSec) return ParseDotNumber(text, degrees);
    std::string local(text);
    const char sep = platform::DecimalSeparator();
    if (sep != '.') std::replace(local.begin(), local.end(), '.', sep);
    // StrToAngle may report a bad text by an exception; here that becomes a failed cell, so that
    // one bad text does not end the refresh of the others.
    try {
        const double d = StrToAngle(local);
        if (!std::isfinite(d)) return false;
        degrees = d;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Integer decimetres of a metre value, false beyond the integer range.
bool ToDecimetres(double metres, int32_t& dm) {
    const double v = metres * 10.0;
    // Written as a negated "less than" so that NaN is refused too. 1234.56 metres become 12345.6
    // and are rounded to 12346 decimetres.
    if (!(std::fabs(v) < 2147483647.0)) return false;
    dm = RoundNearest(v);
    return true;
}

} // namespace

// ---- texts ----------------------------------------------------------------------

bool ParseDataLinkColor(const std::string& text, int32_t def, int32_t& color) {
    // Set before any parsing, so every failing return leaves the default in color and the caller
    // can store it without a check.
    color = def;
    if (!text.empty() && text[0] == '#') {
        const std::string_view hex = TrimView(std::string_view(text).substr(1));
        if (hex.size() != 6) return false;
        int32_t parts[3];
        for (int k = 0; k < 3; ++k) {
            unsigned v = 0;
            const auto [end, ec] = std::from_chars(hex.data() + 2 * k, hex.data() + 2 * k + 2, v, 16);
            // Digits that are not hexadecimal fail the cell (they were once black).
            if (ec != std::errc() || end != hex.data() + 2 * k + 2) return false;
            parts[k] = static_cast<int32_t>(v);
        }
        // Red is the lowest byte: "#FF8000" gives 255 + 128 * 256 + 0 = 33023.
        color = parts[0] + parts[1] * 256 + parts[2] * 65536;
        return true;
    }
    if (const std::size_t c1 = text.find(':'); c1 != std::string::npos) {
        // c2 counts from the character after the first colon. In "10:20:30" c1 is 2 and c2 is 2,
        // so the third part starts at 2 + 1 + 2 + 1 = 6.
        const std::size_t c2 = std::string_view(text).substr(c1 + 1).find(':');
        if (c2 == std::string::npos) return false;
        int32_t r, g, b;
        const std::string_view all(text);
        if (!ParseCellInteger(all.substr(0, c1), r) || !ParseCellInteger(all.substr(c1 + 1, c2), g) ||
            !ParseCellInteger(all.substr(c1 + 1 + c2 + 1), b))
            return false;
        // Parts outside 0 to 255 are not refused but cut to their low byte: 300 becomes 44.
        color = (r & 0xFF) + (g & 0xFF) * 256 + (b & 0xFF) * 65536;
        return true;
    }
    // A text with neither "#" nor a colon is the colour number itself, taken unchanged.
    int32_t v;
    if (!ParseCellInteger(text, v)) return false;
    color = v;
    return true;
}

// Splits at the first comma: easting then northing for the grid formats, latitude then longitude
// for the others. native is written only when the whole text is good.
bool ParseDataLinkCoordinate(const std::string& text, int format, int latLongFormat, TPoint& native) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    const std::string_view a = std::string_view(text).substr(0, comma), b = std::string_view(text).substr(comma + 1);
    switch (format) {
    case dlsfNE:
    case dlsfNZTM: {
        double e, n;
        TPoint grid;
        if (!ParseDotNumber(a, e) || !ParseDotNumber(b, n) || !ToDecimetres(e, grid.X) || !ToDecimetres(n, grid.Y))
            return false;
        // The native coordinates are NZTM decimetres, so this format needs no conversion, while
        // dlsfNE goes through NZMGToBNNative.
        if (format == dlsfNZTM) {
            native = grid;
            return true;
        }
        TPoint p;
        if (!NZMGToBNNative(grid, p)) return false;
        native = p;
        return true;
    }
    case dlsfWGD84:
    case dlsfNZGD49: {
        double lat, lon;
        if (!ParseAngle(a, latLongFormat, lat) || !ParseAngle(b, latLongFormat, lon)) return false;
        // Longitudes up to 360 either way are let through, so a place east of the 180 line can be
        // given as 185 or as -175.
        if (std::fabs(lat) > 90.0 || std::fabs(lon) > 360.0) return false;
        lat = -std::fabs(lat); // always southern
        TPoint p;
        const bool ok = format == dlsfWGD84 ? WGS84ToBNNative(lat, lon, p) : NZGD49ToBNNative(lat, lon, p);
        if (!ok) return false;
        native = p;
        return true;
    }
    default: return false;
    }
}

// The counterpart of ParseDataLinkCoordinate: the text it writes has the same order, comma and
// decimal point that the parser expects. text is left alone when the conversion fails.
bool FormatDataLinkCoordinate(TPoint native, int format, int latLongFormat, std::string& text) {
    switch (format) {
    case dlsfNE: {
        TPoint nzmg;
        if (!BNNativeToNZMG(native, nzmg)) return false;
        // Decimetres become metres with one decimal, which loses nothing: 12345 is written as
        // "1234.5".
        text = DotFixed(nzmg.X / 10.0, 1) + "," + DotFixed(nzmg.Y / 10.0, 1);
        return true;
    }
    case dlsfNZTM: text = DotFixed(native.X / 10.0, 1) + "," + DotFixed(native.Y / 10.0, 1); return true;
    case dlsfWGD84:
    case dlsfNZGD49: {
        double lat, lon;
        const bool ok = format == dlsfWGD84 ? BNNativeToWGS84(native, lat, lon) : BNNativeToNZGD49(native, lat, lon);
        if (!ok || !std::isfinite(lat) || !std::isfinite(lon)) return false;
        // Latitude unsigned (read back as southern); longitude with its sign,
        // east or west of 180 as the place lies.
        if (lon > 180.0) lon -= 360.0;
        // Seconds to three places: a click reads back to the decimetre.
        const int decimals = latLongFormat == llftDegreeMinSec ? 3 : -1;
        text = ToDot(AngleToStr(std::fabs(lat), latLongFormat, decimals)) + "," + ToDot(AngleToStr(lon, latLongFormat, decimals));
        return true;
    }
    default: return false;
    }
}

// ---- column ------------------------------------------------------------------------

int32_t TBNDataLinkTableCacheCol::Width() const {
    // Bytes one value takes in Buffer. Text lives in Texts instead and an undefined column holds
    // nothing, so both give 0, which GetValueCount tests before it divides.
    switch (Kind) {
    case dlckReal:
    case dlckInteger: return 4;
    case dlckBoolean: return 1;
    case dlckPoint: return 8;
    default: return 0;
    }
}

// Stored bytes have no meaning under another kind, so a change drops them. With the same kind the
// values stay, which is why RefreshColumn calls Clear itself.
void TBNDataLinkTableCacheCol::SetKind(TBNDataLinkColumnKind kind) {
    if (kind == Kind) return;
    Clear(false);
    Kind = kind;
}

// Without freeBuffer the memory stays allocated, so a column that is refilled at once need not
// grow again.
void TBNDataLinkTableCacheCol::Clear(bool freeBuffer) {
    Used = 0;
    Texts.clear();
    if (freeBuffer) {
        Buffer.clear();
        Buffer.shrink_to_fit();
    }
}

// The count is derived from the bytes in use, not from the buffer's size, which includes spare
// room: 24 used bytes in a point column are 3 rows.
int32_t TBNDataLinkTableCacheCol::GetValueCount() const {
    if (Kind == dlckText) return static_cast<int32_t>(Texts.size());
    const int32_t w = Width();
    return w ? Used / w : 0;
}

// Can only shorten; a count at or above the current one changes nothing. The bytes behind the new
// end remain and are overwritten by later appends.
void TBNDataLinkTableCacheCol::Truncate(int32_t count) {
    if (count < 0 || count >= GetValueCount()) return;
    if (Kind == dlckText)
        Texts.resize(static_cast<std::size_t>(count));
    else
        Used = count * Width();
}

// The byte offset of the row's value, appending a slot when the row is
// not stored yet.
int32_t TBNDataLinkTableCacheCol::Slot(int32_t row) {
    // A row past the end is not given its own index but the next free one. With 3 reals stored (12
    // bytes), row 1 gives offset 4, while row 7 gives offset 12 and becomes row 3. The caller must
    // write the slot, which may still hold old bytes.
    const int32_t w = Width();
    const int32_t count = GetValueCount();
    if (row >= 0 && row < count) return row * w;
    // Grows with room for 500 more values, so that filling a column does not resize the buffer for
    // every row.
    if (Used + w > static_cast<int32_t>(Buffer.size())) Buffer.resize(static_cast<std::size_t>(Used + 500 * w));
    Used += w;
    return Used - w;
}

// Returns the index the value landed at, or -1 when the column has another kind. A row of -1 asks
// for an append; the other Store methods follow the same rules.
int32_t TBNDataLinkTableCacheCol::StoreText(const std::string& value, int32_t row) {
    if (Kind != dlckText) return -1;
    if (row >= 0 && row < static_cast<int32_t>(Texts.size())) {
        Texts[static_cast<std::size_t>(row)] = value;
        return row;
    }
    Texts.push_back(value);
    return static_cast<int32_t>(Texts.size()) - 1;
}

int32_t TBNDataLinkTableCacheCol::StoreReal(double value, int32_t row) {
    if (Kind == dlckInteger) return StoreInteger(RoundNearest(value), row);
    if (Kind != dlckReal) return -1;
    const int32_t at = Slot(row);
    // Reals are kept in four bytes, so about seven significant digits survive.
    const float f = static_cast<float>(value);
    std::memcpy(Buffer.data() + at, &f, 4);
    return at / 4;
}

int32_t TBNDataLinkTableCacheCol::StoreBool(bool value, int32_t row) {
    if (Kind != dlckBoolean) return -1;
    const int32_t at = Slot(row);
    Buffer[static_cast<std::size_t>(at)] = value ? 1 : 0;
    return at;
}

int32_t TBNDataLinkTableCacheCol::StoreInteger(int32_t value, int32_t row) {
    if (Kind != dlckInteger) return -1;
    const int32_t at = Slot(row);
    std::memcpy(Buffer.data() + at, &value, 4);
    return at / 4;
}

int32_t TBNDataLinkTableCacheCol::StorePoint(TPoint value, int32_t row) {
    if (Kind != dlckPoint) return -1;
    const int32_t at = Slot(row);
    // X and Y lie next to each other, eight bytes per row: row 2 has X at offset 16 and Y at 20.
    std::memcpy(Buffer.data() + at, &value.X, 4);
    std::memcpy(Buffer.data() + at + 4, &value.Y, 4);
    return at / 8;
}

// Throws for a column without a kind, so the refresh steps check for dlckNone before they get
// here.
int32_t TBNDataLinkTableCacheCol::StoreDefault(int32_t row) {
    switch (Kind) {
    case dlckText: return StoreText(DefaultText, row);
    case dlckReal: return StoreReal(DefaultReal, row);
    case dlckInteger: return StoreInteger(RoundNearest(DefaultReal), row);
    case dlckBoolean: return StoreBool(DefaultBool, row);
    case dlckPoint: return StorePoint(DefaultPoint, row);
    default: throw EQSError("Unable to add default: Table cache column type undefined!");
    }
}

// A missing row and a column of another kind both give the default, as in the getters below.
// CellExists and CellValid tell such an answer from a stored value.
std::string TBNDataLinkTableCacheCol::GetText(int32_t row) const {
    if (Kind == dlckText && row >= 0 && row < static_cast<int32_t>(Texts.size()))
        return Texts[static_cast<std::size_t>(row)];
    return DefaultText;
}

double TBNDataLinkTableCacheCol::GetReal(int32_t row) const {
    if (Kind == dlckReal && row >= 0 && row < GetValueCount()) {
        float f;
        std::memcpy(&f, Buffer.data() + row * 4, 4);
        return f;
    }
    return DefaultReal;
}

int32_t TBNDataLinkTableCacheCol::GetInteger(int32_t row) const {
    if (Kind == dlckInteger && row >= 0 && row < GetValueCount()) {
        int32_t v;
        std::memcpy(&v, Buffer.data() + row * 4, 4);
        return v;
    }
    return RoundNearest(DefaultReal);
}

bool TBNDataLinkTableCacheCol::GetBool(int32_t row) const {
    if (Kind == dlckBoolean && row >= 0 && row < GetValueCount()) return Buffer[static_cast<std::size_t>(row)] != 0;
    return DefaultBool;
}

TPoint TBNDataLinkTableCacheCol::GetPoint(int32_t row) const {
    if (Kind == dlckPoint && row >= 0 && row < GetValueCount()) {
        TPoint p;
        std::memcpy(&p.X, Buffer.data() + row * 8, 4);
        std::memcpy(&p.Y, Buffer.data() + row * 8 + 4, 4);
        return p;
    }
    return DefaultPoint;
}

// Compares values, so a cell in which the default was typed counts as default as well, and so does
// a row that is not stored.
bool TBNDataLinkTableCacheCol::IsDefault(int32_t row) const {
    if (row < 0 || row >= GetValueCount()) return true;
    switch (Kind) {
    case dlckText: return GetText(row) == DefaultText;
    case dlckReal: return GetReal(row) == static_cast<double>(DefaultReal);
    case dlckInteger: return GetInteger(row) == RoundNearest(DefaultReal);
    case dlckBoolean: return GetBool(row) == DefaultBool;
    case dlckPoint: return SamePoint(GetPoint(row), DefaultPoint);
    default: return true;
    }
}

// ---- cache -------------------------------------------------------------------------

TBNDataLinkTableCache::TBNDataLinkTableCache() = default;
TBNDataLinkTableCache::~TBNDataLinkTableCache() = default;

// The index counts from 0, unlike the column numbers from 1 used elsewhere in the cache. It is
// checked against the objects held, which can be more than ColumnCount.
TBNDataLinkTableCacheCol* TBNDataLinkTableCache::GetColumn(int index) const {
    if (index < 0 || index >= static_cast<int>(Columns.size())) return nullptr;
    return Columns[static_cast<std::size_t>(index)].get();
}

bool TBNDataLinkTableCache::CellExists(int column, int32_t row) const {
    if (column < 1 || column > ColumnCount || row < 0) return false;
    return row < Columns[static_cast<std::size_t>(column - 1)]->GetValueCount();
}

bool TBNDataLinkTableCache::CellFailed(int column, int32_t row) const {
    if (column < 1 || column > kFailureColumns) return false;
    // A row word of 5 (binary 101) means that columns 1 and 3 failed.
    return (GetRowFailures(row) >> (column - 1)) & 1;
}

bool TBNDataLinkTableCache::CellValid(int column, int32_t row, bool allowDefault) const {
    return CellExists(column, row) && !CellFailed(column, row) &&
           (allowDefault || !Columns[static_cast<std::size_t>(column - 1)]->IsDefault(row));
}

bool TBNDataLinkTableCache::ColumnHasFailures(int column) const {
    if (column < 1 || column > kFailureColumns) return false;
    const uint16_t bit = static_cast<uint16_t>(1u << (column - 1));
    return std::any_of(Failures.begin(), Failures.end(), [bit](uint16_t w) { return (w & bit) != 0; });
}

// Rows past the end of Failures have no failures, so the vector need not reach down to the last
// row.
uint16_t TBNDataLinkTableCache::GetRowFailures(int32_t row) const {
    return row >= 0 && row < static_cast<int32_t>(Failures.size()) ? Failures[static_cast<std::size_t>(row)] : 0;
}

void TBNDataLinkTableCache::SetFailure(int column, int32_t row, bool failed) {
    if (column < 1 || column > kFailureColumns || row < 0) return;
    if (row >= static_cast<int32_t>(Failures.size())) {
        // Clearing a bit that was never stored needs no room. Only a real failure grows the
        // vector, with spare zero rows, so its size says nothing about the number of rows.
        if (!failed) return;
        Failures.resize(static_cast<std::size_t>(row) + 400, 0);
    }
    const uint16_t bit = static_cast<uint16_t>(1u << (column - 1));
    uint16_t& w = Failures[static_cast<std::size_t>(row)];
    w = failed ? (w | bit) : (w & ~bit);
}

void TBNDataLinkTableCache::Invalidate(TBNDataLinkCacheInvalidateType kind, const TRect& rect) {
    // A null rectangle means that the extent is unknown, so everything is read again.
    if (IsDataLinkNullRect(rect)) {
        Pending |= 1u << citFull;
    } else {
        Pending |= 1u << kind;
        // Column changes use Left and Right of their rectangle, row and cell changes Top and
        // Bottom, so the two kinds are gathered apart.
        TRect& pending = kind == citConfigColumnsChanged ? PendingCols : PendingRows;
        // A null rectangle stands for nothing gathered yet and is replaced. Otherwise both are
        // united: rows 3 to 5 and 10 to 12 become 3 to 12, so the rows between are parsed again
        // too.
        if (IsDataLinkNullRect(pending))
            pending = rect;
        else
            pending = TRect{std::min(pending.Left, rect.Left), std::min(pending.Top, rect.Top),
                            std::max(pending.Right, rect.Right), std::max(pending.Bottom, rect.Bottom)};
    }
    if (OnChanged) OnChanged();
}

// Columns without a sheet column stay empty, so the longest column tells how many rows are cached.
int32_t TBNDataLinkTableCache::LargestValueCount() const {
    int32_t n = 0;
    for (int c = 0; c < ColumnCount; ++c) n = std::max(n, Columns[static_cast<std::size_t>(c)]->GetValueCount());
    return n;
}

void TBNDataLinkTableCache::Refresh() {
    if (!Pending) return;
    // Taken over and reset before any parsing, so an Invalidate that arrives meanwhile is kept for
    // the next Refresh.
    const uint32_t pending = Pending;
    const TRect rows = PendingRows, cols = PendingCols;
    Pending = 0;
    PendingRows = PendingCols = kDataLinkNullRect;
    TBNAbsDataLinkCfg* cfg = ActiveConfig ? ActiveConfig() : nullptr;
    if (!cfg) return;
    TQCursorManager* cursors = TQCursorManager::AccessInstance(0);
    if (cursors) cursors->PushCursor(crHourGlass);
    // Puts the cursor back on each way out below, early returns and exceptions included.
    struct Restore {
        TQCursorManager* c;
        ~Restore() {
            if (c) c->PopCursor();
        }
    } restore{cursors};
    // The full pass covers whatever else was pending.
    if (pending & (1u << citFull)) return FullRefresh(cfg);
    const int32_t rowCount = cfg->GetRowCount();
    // ColumnCount is taken as it stands, since PrepareColumns runs only in the full pass.
    if (pending & (1u << citConfigColumnsChanged))
        for (int c = std::max(1, cols.Left); c <= std::min(ColumnCount, cols.Right); ++c) RefreshColumn(cfg, c, rowCount);
    constexpr uint32_t kRowKinds = 1u << citConfigRowsChanged | 1u << citRowsAddedDeleted | 1u << citCellsChanged;
    if (!(pending & kRowKinds)) return;
    const int32_t n = LargestValueCount();
    if ((pending & (1u << citRowsAddedDeleted)) && rowCount < n) {
        // Rows went: the cache ends where the sheet ends now.
        for (int c = 0; c < ColumnCount; ++c) Columns[static_cast<std::size_t>(c)]->Truncate(rowCount);
        if (static_cast<int32_t>(Failures.size()) > rowCount)
            std::fill(Failures.begin() + rowCount, Failures.end(), uint16_t(0));
    }
    // Rows inserted or typed beyond the cached ones are parsed up to the
    // sheet's current end, in order, so that every row lands at its index.
    const int32_t last = (pending & (1u << citRowsAddedDeleted)) ? rowCount - 1 : std::min(rows.Bottom, rowCount - 1);
    // Starts no later than the first uncached row. With 10 rows cached and row 11 changed in a
    // sheet of 12, rows 10 and 11 are both parsed; starting at 11 would store its value at index
    // 10.
    for (int32_t r = std::max(0, std::min(rows.Top, n)); r <= last; ++r) RefreshRow(cfg, r);
}

// Column objects are added but not removed when the count drops; ColumnCount marks how many are in
// use, and the spare ones keep their buffers for later.
void TBNDataLinkTableCache::PrepareColumns(TBNAbsDataLinkCfg* cfg) {
    const int n = std::max(0, cfg->GetColumnCount());
    while (static_cast<int>(Columns.size()) < n) Columns.push_back(std::make_unique<TBNDataLinkTableCacheCol>());
    ColumnCount = n;
}

// Rebuilds one column from row 0. It is emptied first, so each row's value is appended and the
// loop has to store exactly one value per row.
void TBNDataLinkTableCache::RefreshColumn(TBNAbsDataLinkCfg* cfg, int column, int32_t rows) {
    if (column < 1 || column > ColumnCount) return;
    TBNDataLinkTableCacheCol& col = *Columns[static_cast<std::size_t>(column - 1)];
    col.Clear(false);
    const int type = cfg->GetColumnDataType(column);
    switch (type) {
    case dlctCoordinate: col.SetKind(dlckPoint); break;
    case dlctText: col.SetKind(dlckText); break;
    case dlctBoolean: col.SetKind(dlckBoolean); break;
    case dlctColor:
    case dlctInteger:
    case dlctReserved: col.SetKind(dlckInteger); break;
    case dlctReal: col.SetKind(dlckReal); break;
    default: col.SetKind(dlckNone); break;
    }
    col.DefaultText = type == dlctText ? cfg->GetColumnDefaultText(column) : std::string();
    col.DefaultBool = type == dlctBoolean ? cfg->GetColumnDefaultBool(column) : false;
    col.DefaultReal = static_cast<float>(cfg->GetColumnDefaultNumber(column));
    col.DefaultPoint = kDataLinkNullPoint;
    const TParseContext ctx = ContextOf(cfg, column);
    // An unlinked column stays empty, and its failure bits from an earlier link are cleared.
    if (ctx.SheetColumn < 0 || col.GetKind() == dlckNone) {
        for (int32_t r = 0; r < static_cast<int32_t>(Failures.size()); ++r) SetFailure(column, r, false);
        return;
    }
    // Asked once, so that a sheet without ignored rows is spared the question for each row.
    const bool anyIgnored = cfg->GetIgnoredRowCount() > 0;
    for (int32_t r = 0; r < rows; ++r) {
        if (anyIgnored && cfg->IsRowIgnored(r)) {
            // Ignored rows still take a slot; otherwise all later values would move up by one.
            col.StoreDefault(-1);
            SetFailure(column, r, false);
        } else {
            SetFailure(column, r, !ParseCellWith(cfg, ctx, column, r));
        }
    }
}

void TBNDataLinkTableCache::RefreshRow(TBNAbsDataLinkCfg* cfg, int32_t row) {
    if (row < 0) return;
    // Clears the bits of the whole row at once, which also covers ignored rows and the columns
    // skipped below.
    if (row < static_cast<int32_t>(Failures.size())) Failures[static_cast<std::size_t>(row)] = 0;
    const bool ignored = cfg->IsRowIgnored(row);
    for (int c = 1; c <= ColumnCount; ++c) {
        TBNDataLinkTableCacheCol& col = *Columns[static_cast<std::size_t>(c - 1)];
        // An unlinked column must stay empty: a default stored here would make CellExists true for
        // it.
        if (cfg->GetColumnSheetIndex(c) < 0 || col.GetKind() == dlckNone) continue;
        if (ignored)
            col.StoreDefault(row);
        else
            SetFailure(c, row, !ParseCell(cfg, c, row));
    }
}

void TBNDataLinkTableCache::FullRefresh(TBNAbsDataLinkCfg* cfg) {
    for (auto& col : Columns) col->Clear(false);
    Failures.clear();
    ColumnCount = 0;
    // Without a sheet the cache stays at zero columns, so CellExists and CellValid are false for
    // every cell.
    if (!cfg || !cfg->HasSheet()) return;
    PrepareColumns(cfg);
    const int32_t rows = cfg->GetRowCount();
    for (int c = 1; c <= ColumnCount; ++c) RefreshColumn(cfg, c, rows);
}

// Gathers the settings that hold for a whole column, so RefreshColumn asks for them once and not
// for each cell.
TBNDataLinkTableCache::TParseContext TBNDataLinkTableCache::ContextOf(TBNAbsDataLinkCfg* cfg, int column) const {
    return TParseContext{cfg->GetColumnDataType(column), cfg->GetColumnSheetIndex(column), cfg->GetCoordinateFormat(),
                         cfg->GetLatLongFormat()};
}

bool TBNDataLinkTableCache::ParseCell(TBNAbsDataLinkCfg* cfg, int column, int32_t row) {
    if (column < 1 || column > ColumnCount) return false;
    return ParseCellWith(cfg, ContextOf(cfg, column), column, row);
}

// Stores one value on every path once the column has a kind, the default or null point when the
// text is bad, so a failed cell still holds its row's place. The result tells only whether the
// text was good.
bool TBNDataLinkTableCache::ParseCellWith(TBNAbsDataLinkCfg* cfg, const TParseContext& ctx, int column, int32_t row) {
    TBNDataLinkTableCacheCol& col = *Columns[static_cast<std::size_t>(column - 1)];
    if (col.GetKind() == dlckNone) return false;
    ++ParsedCells;
    if (RecordParsed) ParsedLog.emplace_back(column, row);
    const std::string text = ctx.SheetColumn >= 0 ? cfg->GetCellText(ctx.SheetColumn, row) : std::string();
    if (text.empty()) {
        col.StoreDefault(row);
        // An empty cell is good in a text column and a failure in the others, although the default
        // is stored either way.
        return col.GetKind() == dlckText;
    }
    const int32_t roundedDefault = RoundNearest(col.DefaultReal);
    switch (ctx.DataType) {
    case dlctCoordinate: {
        TPoint p = kDataLinkNullPoint;
        const bool ok = ParseDataLinkCoordinate(text, ctx.CoordFormat, ctx.LatLongFormat, p);
        col.StorePoint(ok ? p : kDataLinkNullPoint, row);
        return ok;
    }
    case dlctText: col.StoreText(text, row); return true;
    case dlctBoolean: {
        // Only the first character counts, in either case, and no text fails: "Yes", "true" and
        // "1" are true, while "no" and a text that begins with a blank are false.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        col.StoreBool(c == '1' || c == 'T' || c == 'Y', row);
        return true;
    }
    case dlctColor: {
        int32_t color;
        const bool ok = ParseDataLinkColor(text, roundedDefault, color);
        // color holds the default when the parsing failed, so it can be stored either way.
        col.StoreInteger(color, row);
        return ok;
    }
    case dlctReal: {
        double v;
        if (ParseCellReal(text, v)) {
            col.StoreReal(v, row);
            return true;
        }
        col.StoreReal(roundedDefault, row);
        return false;
    }
    default: { // integer and reserved
        int32_t v;
        if (ParseCellInteger(text, v)) {
            col.StoreInteger(v, row);
            return true;
        }
        col.StoreInteger(roundedDefault, row);
        return false;
    }
    }
}
