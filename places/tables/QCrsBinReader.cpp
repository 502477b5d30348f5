/*
 * Reads a binary table whose records are packed field after field and reached through tables of
 * 32-bit record offsets. Open checks the layout against the file's size, builds the field objects
 * and decodes record 1. After that ReadRecord finds a record's offset in the natural order or in
 * the selected index, measures the fields, and decodes them into the field objects, with the file
 * reads going through a cache of fixed-size windows. FindRange bisects an index by decoding the
 * key field at each probe, so SetKeyFromText must have set the key before it. The field objects
 * hold the values of the last record decoded, and belong to the reader.
 */
#include "places/tables/QCrsBinReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "foundation/base/QCaptions.h"
#include "foundation/base/QMath.h"
#include "foundation/base/QSError.h"
#include "foundation/base/QStrUtils.h"
#include "foundation/base/QValueText.h"
#include "platform/core/Files.h"
#include "platform/core/Letters.h"
#include "platform/core/Locale.h"

namespace {

// Windows start at multiples of this size, so a block number is a file offset divided by it and
// two windows never overlap.
constexpr size_t kWindowSize = 4096;
// At most this many windows (2 MB) are cached per open table.
constexpr size_t kMaxWindows = 512;
// Slack the decoding buffers grow by, so that walking a range allocates rarely.
constexpr size_t kTextSlack = 5000;
constexpr size_t kHeaderSlack = 3200;
constexpr size_t kDataSlack = 10000;
// The last day a date text is made for (31 December 9999).
constexpr double kLastDate = 2958465.0;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Puts the value together byte by byte, low byte first, so the result does not depend on the
// machine's byte order or on alignment. The casts come before the shifts because a byte of 128 or
// more shifted by 24 would not fit an int.
uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }
double GetDouble(const uint8_t* p)
{
    const uint64_t bits = static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
void Put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Capacity grows only when it is too small, and then by more than is needed: a text of 100 bytes
// in an empty buffer reserves 5100 with a slack of 5000. Growing can move the buffer, so pointers
// into it do not outlast the next decode.
template <class Buffer>
void GrowWithSlack(Buffer& buffer, size_t needed, size_t slack)
{
    if (buffer.capacity() < needed) buffer.reserve(needed + slack);
    buffer.resize(needed);
}

std::string TwoDigits(int v) { return (v >= 0 && v < 10 ? "0" : "") + std::to_string(v); }

const char* const kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string ShortDateText(int year, int month, int day)
{
    const char sep = platform::DateSeparator();
    const std::string d = TwoDigits(day), m = TwoDigits(month), y = std::to_string(year);
    switch (platform::ShortDateOrder()) {
    case platform::DateOrder::MonthDayYear: return m + sep + d + sep + y;
    case platform::DateOrder::YearMonthDay: return y + sep + m + sep + d;
    default: return d + sep + m + sep + y;
    }
}

// Takes the whole part as the day and the fraction as the time of day. A time of exactly midnight
// is left out, so 2.0 gives a bare date while 2.75 adds 18:00:00. Negative values, values past the
// last date and NaN give an empty text.
std::string DateTimeText(double value)
{
    // Written as a negated comparison so that NaN, for which every ordered comparison is false, is
    // turned away too.
    if (!(value >= 0.0) || value >= kLastDate + 1.0) return {};
    double day = std::floor(value);
    int64_t seconds = static_cast<int64_t>(std::llround((value - day) * 86400.0));
    // Rounding can reach a full day: a fraction of 0.999999 is 86399.91 seconds and rounds to
    // 86400. That is carried into the next day, as the clock would otherwise show 24:00:00.
    if (seconds >= 86400) {
        day += 1.0;
        seconds -= 86400;
    }
    int y, m, d;
    DecodeDate(day, y, m, d);
    std::string text = ShortDateText(y, m, d);
    if (seconds != 0)
        text += " " + TwoDigits(static_cast<int>(seconds / 3600)) + ":" +
                TwoDigits(static_cast<int>(seconds / 60 % 60)) + ":" + TwoDigits(static_cast<int>(seconds % 60));
    return text;
}

std::string DayNumberText(int32_t value)
{
    if (value < 0) return {};
    int y, m, d;
    DecodeDate(static_cast<double>(value), y, m, d);
    return TwoDigits(d) + " " + kShortMonths[(m - 1) % 12] + " " + std::to_string(y);
}

// Compares instead of subtracting, since the difference of two distant int32 values would
// overflow.
template <class T>
int Sign(T a, T b)
{
    return (a > b) - (a < b);
}

} // namespace

// --- Type codes ------------------------------------------------------------------

int64_t BCRSFieldSize(uint8_t fieldType)
{
    switch (fieldType) {
    case bcrsInt32:
    case bcrsInt32Alt:
    case bcrsDayNumber: return 4;
    case bcrsShortText: return 255;
    case bcrsText:
    case bcrsMemo: return 65535;
    case bcrsObjects: return std::numeric_limits<int32_t>::max();
    case bcrsDouble:
    case bcrsDateTime:
    case bcrsPoint: return 8;
    case bcrsRect: return 16;
    case bcrsInt8: return 1;
    case bcrsInt16: return 2;
    // An unknown type has no length, so the fields behind it could not be found. Inside ReadRecord
    // the exception turns into a plain false.
    default: throw EQSError("Field size not defined for BCRS type (" + std::to_string(fieldType) + ")");
    }
}

bool IsBCRSIntegerType(uint8_t fieldType)
{
    return fieldType == bcrsInt32 || fieldType == bcrsInt32Alt || fieldType == bcrsInt8 || fieldType == bcrsInt16 ||
           fieldType == bcrsDayNumber;
}

// --- Bisection -------------------------------------------------------------------

void TQBinaryLookup::SetLow(int32_t value)
{
    FLow = value == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : std::abs(value);
}

void TQBinaryLookup::SetHigh(int32_t value)
{
    FHigh = value == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : std::abs(value);
}

// The sign describes the value at the position against the key: positive means the value is
// greater and the search must go lower. A missing callback or an unreadable position is a failure,
// kept apart from the three orderings.
TQBinaryLookup::TResult TQBinaryLookup::Compare(int32_t position)
{
    int sign = 0;
    if (!OnCompare || !OnCompare(position, sign)) return lrFailed;
    return sign > 0 ? lrGreater : sign < 0 ? lrLess : lrEqual;
}

// Remembers results, failures included, because the searches for the two ends of a run can come
// back to positions already tried, and a probe may cost a record read. The list holds roughly a
// few times log2 of the range, so a linear scan is enough.
TQBinaryLookup::TResult TQBinaryLookup::Probe(int32_t position)
{
    for (const auto& [at, result] : FCache)
        if (at == position) return result;
    const TResult result = Compare(position);
    FCache.emplace_back(position, result);
    return result;
}

// Finds one match by bisection, then bisects on either side of it for the ends of the equal run.
// With limits 1 to 10 and matches at 4 to 6, the first midpoint 5 matches; 3 is less and 4 equal,
// so First is 4; 7 is greater and 6 equal, so Last is 6. The values must be in ascending order of
// the comparison. Positions are never negative, which leaves -1 free to mean no match.
bool TQBinaryLookup::Execute()
{
    First = -1;
    Last = -1;
    FCache.clear();
    if (FLow > FHigh) return false;

    // Any match first.
    int32_t match = -1;
    bool bisect = false;
    switch (Probe(FLow)) {
    case lrEqual: match = FLow; break;
    case lrLess:
        switch (Probe(FHigh)) {
        case lrGreater: bisect = true; break;
        case lrEqual: match = FHigh; break;
        default: return false;
        }
        break;
    // Either the lowest value is already greater than the key, so nothing can match, or it could
    // not be read.
    default: return false;
    }
    if (bisect) {
        int32_t lo = FLow, hi = FHigh;
        // Both limits have been probed by now, so once they are neighbours no untested position
        // lies between them and the key is absent.
        while (hi - lo >= 2 && match < 0) {
            const int32_t mid = lo + (hi - lo) / 2;
            switch (Probe(mid)) {
            case lrGreater: hi = mid; break;
            case lrLess: lo = mid; break;
            case lrEqual: match = mid; break;
            default: return false;
            }
        }
        if (match < 0) return false;
    }

    // Then the ends of the run of equal values around it.
    if (match == FLow && Compare(FHigh) == lrEqual) {
        First = FLow;
        Last = FHigh;
    } else {
        First = match;
        // Keeps lo on a smaller value and hi on an equal one, so that hi is the first match when
        // they meet.
        if (FLow < match) {
            int32_t lo = FLow, hi = match; // lo is less, hi equal
            bool sound = true;
            while (hi - lo >= 2 && sound) {
                const int32_t mid = lo + (hi - lo) / 2;
                switch (Probe(mid)) {
                case lrEqual: hi = mid; break;
                case lrLess: lo = mid; break;
                // A failed probe, or an order that contradicts the earlier ones, ends this side's
                // search. First then stays at the match itself, so the range may be too short but
                // still starts on a match.
                default: sound = false; break;
                }
            }
            if (sound) First = hi;
        }
        Last = match;
        // The mirror image: lo stays on an equal value and hi beyond the run, so lo ends as the
        // last match.
        if (match < FHigh) {
            int32_t lo = match, hi = FHigh; // lo is equal, hi greater
            bool sound = true;
            while (hi - lo >= 2 && sound) {
                const int32_t mid = lo + (hi - lo) / 2;
                switch (Probe(mid)) {
                case lrGreater: hi = mid; break;
                case lrEqual: lo = mid; break;
                default: sound = false; break;
                }
            }
            if (sound) Last = lo;
        }
    }
    return First >= 0 && First <= Last;
}

// --- Fields ----------------------------------------------------------------------

TQCrsBinReaderField::TQCrsBinReaderField(TQCrsBinReader* owner) : FOwner(owner)
{
    if (!owner) throw EQSError("TQCrsBinReaderField requires TQCrsBinReader owner.");
}

TQCrsBinReaderField::~TQCrsBinReaderField() = default;

// Headers lie one after another in a single buffer, in the order of the list. The pointer is good
// until the field is decoded again. Bytes 24 to 27 of a header hold where the entry's data starts
// in FEntryData, as DecodeField fills them in.
const uint8_t* TQCrsBinReaderField::EntryHeader(int index) const
{
    if (index < 0 || index >= FEntryCount) return nullptr;
    return FEntryHeaders.data() + static_cast<size_t>(index) * cQdbObjectHeaderSize;
}

std::string TQCrsBinReaderField::AsText() const
{
    switch (FieldType) {
    case bcrsInt32:
    case bcrsInt32Alt:
    case bcrsInt8:
    case bcrsInt16:
        // With lookup texts loaded, the stored integer is a zero-based number into them: 0 is the
        // first text. A number outside the list is shown as such and does not fail.
        if (!LookupTexts.empty()) {
            if (IntValue >= 0 && static_cast<size_t>(IntValue) < LookupTexts.size())
                return LookupTexts[static_cast<size_t>(IntValue)];
            return "Undefined lookup entry (" + std::to_string(IntValue) + ")";
        }
        return std::to_string(IntValue);
    case bcrsShortText:
    case bcrsText:
    case bcrsMemo: return TextValue;
    case bcrsObjects:
        return std::to_string(FEntryCount) + " objects (" + std::to_string(FEntryDataBytes) + " bytes)";
    case bcrsDouble: return FloatToStrDigits(8, ffFixed, 15, FloatValue);
    case bcrsDateTime: return DateTimeText(FloatValue);
    case bcrsRect:
        return std::to_string(RectValue.Top) + "," + std::to_string(RectValue.Left) + "," +
               std::to_string(RectValue.Bottom) + "," + std::to_string(RectValue.Right);
    case bcrsPoint: return std::to_string(PointValue.X) + "," + std::to_string(PointValue.Y);
    case bcrsDayNumber: return DayNumberText(IntValue);
    default: return "Unknown field type";
    }
}

// Parses the text by the field's own type, so the key is set in the member that CompareKey reads
// for numbers, dates and texts. Object lists and unknown types cannot serve as a key and raise an
// error.
void TQCrsBinReaderField::SetKeyFromText(const std::string& text)
{
    switch (FieldType) {
    case bcrsInt32:
    case bcrsInt32Alt:
    case bcrsInt8:
    case bcrsInt16:
    case bcrsDayNumber: TryStrToInt(text, KeyInt); break;
    case bcrsShortText:
    case bcrsText:
    // The tables hold 1252 text without macrons: a vowel with one finds its base vowel.
    case bcrsMemo: KeyText = platform::FoldMacrons(text); break;
    case bcrsDouble:
    case bcrsDateTime: TryStrToFloat(text, KeyFloat); break;
    case bcrsRect: StrToRect(text, KeyRect, false, 1.0); break;
    case bcrsPoint: {
        TPoint p;
        // The point goes through a local, so a text that does not parse leaves the earlier key in
        // place.
        if (StrToPointScaled(text, p, 1.0)) KeyPoint = p;
        break;
    }
    default: throw EQSError("Index field type error");
    }
}

// Gives the sign of the current value against the key, which is what the bisection expects. The
// index must be sorted in this same order, or the search takes the wrong half.
int TQCrsBinReaderField::CompareKey() const
{
    switch (FieldType) {
    case bcrsInt32:
    case bcrsInt32Alt:
    case bcrsInt8:
    case bcrsInt16:
    case bcrsDayNumber: return Sign(IntValue, KeyInt);
    case bcrsShortText:
    case bcrsText:
    case bcrsMemo: {
        std::string_view value(TextValue);
        // Cutting the value to the key's length makes longer values that begin with the key equal
        // to it: with the key "Stat", "Station" is compared as "Stat". A value shorter than the
        // key stays whole and sorts before it, so the prefix matches remain one unbroken run.
        if (PrefixMatch && value.size() > KeyText.size()) value = value.substr(0, KeyText.size());
        // Ordinal: std::char_traits<char> compares as unsigned bytes.
        const int c = value.compare(KeyText);
        return (c > 0) - (c < 0);
    }
    case bcrsDouble:
    case bcrsDateTime: return Sign(FloatValue, KeyFloat);
    default: return 0;
    }
}

// Gives the first and last position whose value equals the key. They are 1-based places in this
// field's own index, not in the natural order, so the caller must select that index before going
// to them. Both arguments stay untouched when nothing is found. The reader's selected index and
// KeepOpen are put back, whether or not there was a match.
bool TQCrsBinReaderField::FindRange(int32_t& first, int32_t& last)
{
    TQCrsBinReader& reader = *FOwner;
    if (!reader.Active() || reader.RecordCount() <= 0 || !HasIndex()) return false;
    const bool keepOpen = reader.KeepOpen;
    const std::string indexName = reader.IndexName();
    // Without this, ReadRecord would close the file after each probe and drop the cached windows
    // with it.
    reader.KeepOpen = true;
    reader.SelectIndexOf(this);

    if (!FLookup) FLookup = std::make_unique<TQBinaryLookup>();
    FLookup->SetLow(1);
    FLookup->SetHigh(reader.RecordCount());
    FLookup->OnCompare = [this, &reader](int32_t position, int& sign) {
        // Passing this field decodes it alone; the other fields are measured but keep their
        // values.
        if (!reader.ReadRecord(position, this)) return false;
        sign = CompareKey();
        return true;
    };
    const bool found = FLookup->Execute();
    // The callback captures a local reference, so it is cleared before the function returns.
    FLookup->OnCompare = nullptr;

    // Restored before the read below, so that this read closes the file again if the caller does
    // not keep it open.
    reader.KeepOpen = keepOpen;
    // The probes left other records' values in this field. Both branches read the current position
    // again, so the fields agree with the selected index once more; SetIndexName does so itself
    // when the name differs.
    if (reader.IndexName() != indexName)
        reader.SetIndexName(indexName);
    else
        reader.Refresh();
    if (!found) return false;
    first = FLookup->First;
    last = FLookup->Last;
    return true;
}

// --- Reader ----------------------------------------------------------------------

TQCrsBinReader::TQCrsBinReader() = default;

TQCrsBinReader::~TQCrsBinReader() { Close(); }

TQCrsBinReaderField* TQCrsBinReader::Fields(int index) const
{
    if (index < 0 || index >= FieldCount()) return nullptr;
    return FFields[static_cast<size_t>(index)].get();
}

int TQCrsBinReader::FieldIndex(const std::string& name) const
{
    for (size_t i = 0; i < FFields.size(); ++i)
        if (SameTextAscii(FFields[i]->Name, name)) return static_cast<int>(i);
    return -1;
}

// An unknown name gives index -1, which Fields turns into a null pointer.
TQCrsBinReaderField* TQCrsBinReader::FieldByName(const std::string& name) const { return Fields(FieldIndex(name)); }

// Does nothing when the file is open already. A new stream starts with an empty cache. FFileSize
// stays as Open found it, so a file that has become shorter since then shows up as a short read in
// Fetch.
bool TQCrsBinReader::OpenStream()
{
    if (FStream && FStream->IsOpen()) return true;
    FStream = std::make_unique<platform::File>();
    DropWindows();
    // Sharing modes have no meaning here: the table is only read.
    if (!FStream->Open(FFileName, platform::File::ForRead)) {
        FStream.reset();
        return false;
    }
    return true;
}

void TQCrsBinReader::CloseStream()
{
    FStream.reset();
    DropWindows();
}

void TQCrsBinReader::DropWindows()
{
    // The file may change while it is closed: nothing read before is kept.
    FWindows.clear();
    FWindowOfBlock.clear();
    // SIZE_MAX is past the end of any window list, so the slot checks in Window and Fetch treat
    // these entries as empty.
    std::fill(std::begin(FRecentWindows), std::end(FRecentWindows), SIZE_MAX);
}

// Returns the cached window of a block, reading it if needed, or null when the block lies outside
// the file or gives no bytes. The pointer holds only until the next call, which may grow the list
// or reuse the slot; Fetch copies out of it at once.
const TQCrsBinReader::TWindow* TQCrsBinReader::Window(int64_t block)
{
    // Walking records takes turns between the offset table and the record
    // data: the last few windows are tried before the map.
    for (const size_t slot : FRecentWindows)
        if (slot < FWindows.size() && FWindows[slot].Block == block) {
            // The clock rises with every use, so the smallest Used marks the window that has been
            // idle longest.
            FWindows[slot].Used = ++FWindowClock;
            return &FWindows[slot];
        }
    auto remember = [this](size_t slot) {
        std::move_backward(std::begin(FRecentWindows), std::end(FRecentWindows) - 1, std::end(FRecentWindows));
        FRecentWindows[0] = slot;
    };
    if (const auto it = FWindowOfBlock.find(block); it != FWindowOfBlock.end()) {
        remember(it->second);
        FWindows[it->second].Used = ++FWindowClock;
        return &FWindows[it->second];
    }
    if (!FStream) return nullptr;
    const int64_t start = block * static_cast<int64_t>(kWindowSize);
    if (start < 0 || start >= FFileSize) return nullptr;
    // Rounded up, so a file of 4097 bytes counts two blocks. A small table thus gets no more slots
    // than it has blocks.
    const size_t blocks = static_cast<size_t>((FFileSize + static_cast<int64_t>(kWindowSize) - 1) /
                                              static_cast<int64_t>(kWindowSize));
    size_t slot = FWindows.size();
    if (slot < std::min(kMaxWindows, blocks)) {
        FWindows.emplace_back();
    } else {
        // The cache is full: the least recently used window gives up its slot. Its block must
        // leave the map, or a later lookup would return another block's bytes. FRecentWindows may
        // still name the slot, which does no harm since the block number is compared there.
        slot = 0;
        for (size_t i = 1; i < FWindows.size(); ++i)
            if (FWindows[i].Used < FWindows[slot].Used) slot = i;
        FWindowOfBlock.erase(FWindows[slot].Block);
    }
    TWindow& window = FWindows[slot];
    // Marks the slot as holding no block until bytes have arrived, so that a failed read cannot
    // pass for the block that was here before.
    window.Block = -1;
    window.Bytes.resize(kWindowSize);
    // The last block is usually shorter: in a file of 5000 bytes, block 1 starts at 4096 and has
    // 904 bytes.
    const size_t wanted = static_cast<size_t>(std::min<int64_t>(kWindowSize, FFileSize - start));
    size_t done = 0;
    while (done < wanted) {
        const int64_t got = FStream->ReadAt(start + static_cast<int64_t>(done), window.Bytes.data() + done, wanted - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    // Nothing read leaves the slot empty, so a later read tries again.
    window.Length = done;
    window.Used = ++FWindowClock;
    if (done == 0) return nullptr;
    window.Block = block;
    FWindowOfBlock[block] = slot;
    remember(slot);
    return &window;
}

// Copies bytes from any place in the file, and succeeds only if all of them are there. After a
// failure the target may be partly filled. Reading nothing succeeds even right at the end of the
// file, as an empty text in the last record requires.
bool TQCrsBinReader::Fetch(int64_t offset, size_t count, void* data)
{
    if (offset < 0 || static_cast<uint64_t>(offset) + count > static_cast<uint64_t>(FFileSize)) return false;
    if (count == 0) return true;
    auto* to = static_cast<uint8_t*>(data);
    // Most reads fall in the window read last.
    if (FRecentWindows[0] < FWindows.size()) {
        TWindow& last = FWindows[FRecentWindows[0]];
        const int64_t start = last.Block * static_cast<int64_t>(kWindowSize);
        if (last.Block >= 0 && offset >= start &&
            offset + static_cast<int64_t>(count) <= start + static_cast<int64_t>(last.Length)) {
            std::memcpy(to, last.Bytes.data() + (offset - start), count);
            last.Used = ++FWindowClock;
            return true;
        }
    }
    // These reads bypass the cache, so one long value does not push out the windows that the
    // offset tables and short fields use.
    if (count > kWindowSize) {
        // Long values are read straight into place.
        if (!FStream) return false;
        size_t done = 0;
        while (done < count) {
            const int64_t got = FStream->ReadAt(offset + static_cast<int64_t>(done), to + done, count - done);
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done == count;
    }
    // At most two windows: the value may straddle a block's end.
    while (count > 0) {
        const TWindow* window = Window(offset / static_cast<int64_t>(kWindowSize));
        if (!window) return false;
        const size_t at = static_cast<size_t>(offset % static_cast<int64_t>(kWindowSize));
        if (at >= window->Length) return false; // the file ended early
        // Four bytes at offset 4094 take two from the end of block 0 and two from the start of
        // block 1.
        const size_t n = std::min(count, window->Length - at);
        std::memcpy(to, window->Bytes.data() + at, n);
        to += n;
        offset += static_cast<int64_t>(n);
        count -= n;
    }
    return true;
}

bool TQCrsBinReader::FetchU32(int64_t offset, uint32_t& value)
{
    uint8_t b[4];
    if (!Fetch(offset, 4, b)) return false;
    value = Get32(b);
    return true;
}

// Returns the reader to its unopened state, from any stage of Open as well. The field objects are
// destroyed here, so pointers obtained from Fields or FieldByName are invalid afterwards. KeepOpen
// is the caller's setting and stays.
void TQCrsBinReader::Close()
{
    CloseStream();
    FDescriptors.clear();
    FLookupDirectory.clear();
    FFields.clear();
    FFileName.clear();
    FIndexName.clear();
    FIndexField = -1;
    FRecNo = 0;
    FRecordSize = 0;
    FRecordCount = 0;
    FDataSize = 0;
    FVersion = 0;
    FFileSize = 0;
    FActive = false;
}

// Opens a table and stands on record 1, or returns false with the reader closed; exceptions are
// turned into false too. The checks run from the header outwards, so a count is held against the
// file's size before memory is taken for it. memoryIndexName may name one indexed field whose
// offsets are then held in memory.
bool TQCrsBinReader::Open(const std::string& fileName, const std::string& memoryIndexName)
{
    Close();
    try {
        FFileName = TrimBlanks(fileName);
        if (!platform::FileExists(FFileName) || !OpenStream()) {
            Close();
            return false;
        }
        FFileSize = FStream->Size();
        if (FFileSize < cQdbHeaderSize || !Fetch(0, cQdbHeaderSize, FHeader)) {
            Close();
            return false;
        }
        const uint32_t magic = Get32(FHeader);
        FVersion = GetI32(FHeader + 4);
        const int32_t fieldCount = GetI32(FHeader + 8);
        FRecordCount = GetI32(FHeader + 12);
        FDataSize = GetI32(FHeader + 16);
        FTableOffset = Get32(FHeader + 20);
        // Negative counts are no table either.
        if (magic != cQdbMagic || FVersion < 0 || FVersion > 1 || fieldCount < 0 || FRecordCount < 0 ||
            FDataSize < 0) {
            Close();
            return false;
        }
        // Widened to 64 bits before multiplying, since a large count would overflow 32 bits and
        // slip past the size check.
        const int64_t descriptorBytes = int64_t{fieldCount} * cQdbDescriptorSize;
        if (cQdbHeaderSize + descriptorBytes > FFileSize) {
            Close();
            return false;
        }
        FDescriptors.resize(static_cast<size_t>(descriptorBytes));
        if (!Fetch(cQdbHeaderSize, FDescriptors.size(), FDescriptors.data())) {
            Close();
            return false;
        }
        // The record-offset table must lie inside the file. An index that
        // does not is no reason to refuse the table: reads through it fail
        // (a range on it finds nothing), the natural order and the other
        // indexes still serve.
        const int64_t offsetTableBytes = int64_t{FRecordCount} * 4;
        auto inside = [this](int64_t offset, int64_t bytes) { return offset >= 0 && offset + bytes <= FFileSize; };
        if (!inside(FTableOffset, offsetTableBytes)) {
            Close();
            return false;
        }
        // An index offset of zero or more means that the field has an index, which takes as much
        // room as the natural offset table.
        int indexCount = 0;
        for (int i = 0; i < fieldCount; ++i)
            if (GetI32(FDescriptors.data() + static_cast<size_t>(i) * cQdbDescriptorSize + 84) >= 0) ++indexCount;
        // Adds up the parts the file must consist of. With 3 records and one indexed field, the
        // offset tables take 12 * 2 = 24 bytes. Version 1 adds a directory of 8 bytes per field
        // and the lookup blocks whose sizes it lists.
        uint64_t expected = static_cast<uint64_t>(cQdbHeaderSize) + static_cast<uint64_t>(descriptorBytes) +
                            static_cast<uint64_t>(FDataSize) +
                            static_cast<uint64_t>(offsetTableBytes) * static_cast<uint64_t>(1 + indexCount);
        if (FVersion >= 1) {
            const int64_t directoryOffset = int64_t{FTableOffset} + offsetTableBytes;
            const int64_t directoryBytes = int64_t{fieldCount} * 8;
            if (!inside(directoryOffset, directoryBytes)) {
                Close();
                return false;
            }
            FLookupDirectory.resize(static_cast<size_t>(directoryBytes));
            if (!Fetch(directoryOffset, FLookupDirectory.size(), FLookupDirectory.data())) {
                Close();
                return false;
            }
            expected += static_cast<uint64_t>(directoryBytes);
            for (int i = 0; i < fieldCount; ++i) expected += Get32(FLookupDirectory.data() + static_cast<size_t>(i) * 8);
        }
        // The two sizes are compared in their low 32 bits only.
        if (static_cast<uint32_t>(expected) != static_cast<uint32_t>(FFileSize)) {
            Close();
            return false;
        }

        for (int i = 0; i < fieldCount; ++i) {
            const uint8_t* d = FDescriptors.data() + static_cast<size_t>(i) * cQdbDescriptorSize;
            auto field = std::make_unique<TQCrsBinReaderField>(this);
            // The name is a length byte followed by at most 67 bytes; the limit keeps a larger
            // length from running into the type code at byte 68.
            field->Name.assign(reinterpret_cast<const char*>(d + 1), std::min<size_t>(d[0], 67));
            field->FieldType = d[68];
            field->Extra1 = Get32(d + 72);
            field->Extra2 = Get32(d + 76);
            field->ColumnSize = Get32(d + 80);
            field->IndexOffset = GetI32(d + 84);
            if (FVersion >= 1) {
                field->LookupBlockSize = Get32(FLookupDirectory.data() + static_cast<size_t>(i) * 8);
                field->LookupBlockOffset = Get32(FLookupDirectory.data() + static_cast<size_t>(i) * 8 + 4);
                if (field->LookupBlockSize > 0 && field->LookupBlockOffset > 0) LoadLookupTexts(*field);
            }
            FFields.push_back(std::move(field));
        }
        // Must come before the read of record 1, as ReadRecord refuses an inactive reader.
        FActive = true;

        if (!memoryIndexName.empty())
            if (TQCrsBinReaderField* field = FieldByName(memoryIndexName); field && field->HasIndex()) {
                // An index past the end of the file fails this read and leaves none.
                std::vector<uint8_t> bytes(static_cast<size_t>(offsetTableBytes));
                // Position p of an index is the offset of the record in place p + 1 of its order.
                // With the table in memory, RecordOffset needs no file read for this index. If the
                // fetch fails, FMemoryIndex stays empty and RecordOffset goes to the file instead.
                if (Fetch(field->IndexOffset, bytes.size(), bytes.data())) {
                    field->FMemoryIndex.resize(static_cast<size_t>(FRecordCount));
                    for (int32_t p = 0; p < FRecordCount; ++p)
                        field->FMemoryIndex[static_cast<size_t>(p)] = Get32(bytes.data() + static_cast<size_t>(p) * 4);
                }
            }

        // Decoding the first record also tests that the field types and lengths make sense. A
        // table with no records fails here, so it does not open.
        if (!ReadRecord(1)) {
            Close();
            return false;
        }
        FRecNo = 1;
        // The file is then held open only during a read; ReadRecord opens it again by its name.
        if (!KeepOpen) CloseStream();
        return true;
    } catch (...) {
        Close();
        return false;
    }
}

// The block is a 16-bit count, then for each text a 16-bit length and its bytes: "No" and "Yes"
// take 2 + 4 + 5 = 11 bytes.
void TQCrsBinReader::LoadLookupTexts(TQCrsBinReaderField& field)
{
    // A block that runs past the file, or whose count or lengths run past
    // the block, gives no texts.
    const int64_t size = field.LookupBlockSize, offset = field.LookupBlockOffset;
    if (size < 2 || offset + size > FFileSize) return;
    std::vector<uint8_t> block(static_cast<size_t>(size));
    if (!Fetch(offset, block.size(), block.data())) return;
    const size_t count = Get16(block.data());
    // Each text needs at least its two length bytes, so a count too large for the block is caught
    // before memory is reserved for it.
    if (2 + count * 2 > block.size()) return;
    std::vector<std::string> texts;
    texts.reserve(count);
    size_t at = 2;
    for (size_t k = 0; k < count; ++k) {
        if (at + 2 > block.size()) return;
        const size_t length = Get16(block.data() + at);
        at += 2;
        if (at + length > block.size()) return;
        texts.emplace_back(reinterpret_cast<const char*>(block.data() + at), length);
        at += length;
    }
    // Handed over only when the whole block has been read, so a damaged one leaves no partial list
    // and AsText shows the plain number.
    field.LookupTexts = std::move(texts);
}

// Finds the field by identity and reads nothing, unlike SetIndexName. FindRange depends on that:
// the current record need not be decoded before the probes begin.
void TQCrsBinReader::SelectIndexOf(const TQCrsBinReaderField* field)
{
    FIndexName = field->Name;
    FIndexField = -1;
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].get() == field) FIndexField = static_cast<int>(i);
}

// Keeps the position and not the record: the same FRecNo now counts in the new order, so the
// fields usually change to another record. A name that matches no field selects the natural order.
// The selection stands even if the read fails.
bool TQCrsBinReader::SetIndexName(const std::string& name)
{
    if (name == FIndexName) return true;
    FIndexName = name;
    FIndexField = FieldIndex(name);
    return Refresh();
}

bool TQCrsBinReader::Refresh() { return ReadRecord(FRecNo); }

// The position moves only after a successful read, so a failed step, such as Next on the last
// record, leaves FRecNo where it was.
bool TQCrsBinReader::GoTo(int32_t position)
{
    if (!ReadRecord(position)) return false;
    FRecNo = position;
    return true;
}

bool TQCrsBinReader::Next() { return GoTo(FRecNo + 1); }

// Positions count from 1 and entries take 4 bytes, so position 3 is at byte 8 of its table. Index
// tables have the same form as the natural one and differ only in order. The caller must have
// checked the position against FRecordCount, as the lookup in the memory index does not.
bool TQCrsBinReader::RecordOffset(int32_t position, int64_t& offset)
{
    const int64_t entry = int64_t{position - 1} * 4;
    uint32_t value = 0;
    const TQCrsBinReaderField* index = Fields(FIndexField);
    if (!index || !index->HasIndex()) {
        if (!FetchU32(int64_t{FTableOffset} + entry, value)) return false;
    } else if (!index->FMemoryIndex.empty()) {
        value = index->FMemoryIndex[static_cast<size_t>(position - 1)];
    } else if (!FetchU32(int64_t{index->IndexOffset} + entry, value)) {
        return false;
    }
    offset = value;
    return true;
}

// Measures a field without decoding it. Fields carry no offsets of their own, so the start of one
// is known only from the lengths of those before it. The span includes the length prefix or count.
bool TQCrsBinReader::CodedLength(const TQCrsBinReaderField& field, int64_t offset, TSpan& span)
{
    span.Start = offset;
    uint8_t b[4];
    switch (field.FieldType) {
    case bcrsShortText:
        if (!Fetch(offset, 1, b)) return false;
        span.Length = 1 + int64_t{b[0]};
        break;
    case bcrsText:
    case bcrsMemo:
        if (!Fetch(offset, 2, b)) return false;
        span.Length = 2 + int64_t{Get16(b)};
        break;
    case bcrsObjects: {
        // The list's coded length is checked against the file and the data
        // area entry by entry, before anything is allocated for it.
        if (!Fetch(offset, 2, b)) return false;
        const int64_t count = Get16(b);
        int64_t at = offset + 2, dataBytes = 0;
        // A first test with the headers alone, which must fit even if every entry were empty.
        if (at + count * cQdbObjectHeaderSize > FFileSize) return false;
        for (int64_t k = 0; k < count; ++k) {
            uint32_t length = 0;
            if (!FetchU32(at + 20, length)) return false;
            // Byte 20 of an entry header holds the length of the data behind it. The running
            // total, headers included, may not exceed the size of the data area.
            dataBytes += length;
            at += cQdbObjectHeaderSize + int64_t{length};
            if (at > FFileSize || dataBytes + (k + 1) * cQdbObjectHeaderSize > FDataSize) return false;
        }
        span.Length = at - offset;
        break;
    }
    default:
        // Raises for an unknown type: such a record cannot be read.
        span.Length = BCRSFieldSize(field.FieldType);
        break;
    }
    return offset + span.Length <= FFileSize;
}

// Fills the member that belongs to the field's type from a span that CodedLength has measured.
// Integers of all widths end up in IntValue.
bool TQCrsBinReader::DecodeField(TQCrsBinReaderField& field, const TSpan& span)
{
    uint8_t b[16];
    switch (field.FieldType) {
    case bcrsInt32:
    case bcrsInt32Alt:
    case bcrsDayNumber:
        if (!Fetch(span.Start, 4, b)) return false;
        field.IntValue = GetI32(b);
        return true;
    case bcrsInt8:
        if (!Fetch(span.Start, 1, b)) return false;
        // The signed cast keeps negative values: a byte of 0xFF becomes -1, not 255.
        field.IntValue = static_cast<int8_t>(b[0]);
        return true;
    case bcrsInt16:
        if (!Fetch(span.Start, 2, b)) return false;
        field.IntValue = static_cast<int16_t>(Get16(b));
        return true;
    case bcrsShortText:
    case bcrsText:
    case bcrsMemo: {
        const int prefix = field.FieldType == bcrsShortText ? 1 : 2;
        // The span counts the prefix, so it is taken off again: a short text with a span of 6 has
        // 5 bytes. Zero is allowed and gives an empty text.
        const size_t length = static_cast<size_t>(span.Length - prefix);
        GrowWithSlack(field.TextValue, length, kTextSlack);
        return Fetch(span.Start + prefix, length, field.TextValue.data());
    }
    case bcrsDouble:
    case bcrsDateTime:
        if (!Fetch(span.Start, 8, b)) return false;
        field.FloatValue = GetDouble(b);
        return true;
    case bcrsRect:
        if (!Fetch(span.Start, 16, b)) return false;
        field.RectValue = TRect{GetI32(b), GetI32(b + 4), GetI32(b + 8), GetI32(b + 12)};
        return true;
    case bcrsPoint:
        if (!Fetch(span.Start, 8, b)) return false;
        field.PointValue = TPoint{GetI32(b), GetI32(b + 4)};
        return true;
    case bcrsObjects: {
        // The span was measured (and bounded) before: the sizes hold.
        if (!Fetch(span.Start, 2, b)) return false;
        const uint16_t count = Get16(b);
        // What remains of the span after the count and the headers is the data of the entries put
        // together.
        const size_t dataBytes = static_cast<size_t>(span.Length - 2 - int64_t{count} * cQdbObjectHeaderSize);
        GrowWithSlack(field.FEntryHeaders, size_t{count} * cQdbObjectHeaderSize, kHeaderSlack);
        GrowWithSlack(field.FEntryData, dataBytes, kDataSlack);
        int64_t at = span.Start + 2;
        size_t dataAt = 0;
        // In the file each header is followed by its data; here the two are parted into one buffer
        // of headers and one of data.
        for (size_t k = 0; k < count; ++k) {
            uint8_t* header = field.FEntryHeaders.data() + k * cQdbObjectHeaderSize;
            if (!Fetch(at, cQdbObjectHeaderSize, header)) return false;
            const size_t length = Get32(header + 20);
            // The length has been read anew, so it is held against the buffer before the copy.
            if (dataAt + length > dataBytes) return false;
            if (!Fetch(at + cQdbObjectHeaderSize, length, field.FEntryData.data() + dataAt)) return false;
            // Replaces four bytes of the header in memory with the start of the entry's data in
            // FEntryData. Entries of 10 and 30 bytes get 0 and 10, and the total becomes 40.
            Put32(header + 24, static_cast<uint32_t>(dataAt));
            dataAt += length;
            at += cQdbObjectHeaderSize + static_cast<int64_t>(length);
        }
        field.FEntryCount = count;
        field.FEntryDataBytes = static_cast<uint32_t>(dataAt);
        return true;
    }
    default: return false;
    }
}

// Works in two passes over the fields, and a failure in the first leaves their values as they
// were. With onlyField set, the others are still measured, because their lengths lead to it.
bool TQCrsBinReader::DecodeRecord(int32_t position, TQCrsBinReaderField* onlyField)
{
    int64_t offset = 0;
    if (!RecordOffset(position, offset)) return false;
    // Measure every field first: a record that does not fit is not read.
    FSpans.resize(FFields.size());
    int64_t at = offset;
    for (size_t i = 0; i < FFields.size(); ++i) {
        if (!CodedLength(*FFields[i], at, FSpans[i])) return false;
        at += FSpans[i].Length;
    }
    for (size_t i = 0; i < FFields.size(); ++i)
        if (!onlyField || FFields[i].get() == onlyField)
            if (!DecodeField(*FFields[i], FSpans[i])) return false;
    FRecordSize = static_cast<uint32_t>(at - offset);
    return true;
}

// Decodes the record at a position of the selected order without moving FRecNo; GoTo does that.
// Positions outside 1 to FRecordCount are refused before the file is touched.
bool TQCrsBinReader::ReadRecord(int32_t position, TQCrsBinReaderField* onlyField)
{
    if (!FActive || position < 1 || position > FRecordCount) return false;
    if (!OpenStream()) return false;
    bool ok = false;
    try {
        ok = DecodeRecord(position, onlyField);
    } catch (...) {
        // Exceptions, such as that for an unknown field type, are caught here so that the file is
        // closed below on failure as well.
        ok = false;
    }
    if (!KeepOpen) CloseStream();
    return ok;
}
