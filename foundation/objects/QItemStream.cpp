/*
 * Packs items into binary records and reads them back. A record is a header, one entry per stored
 * property (tag, kind, subtype, value) and, for a container, a child count with the child records.
 * PackItem first measures with GetPackedSize, then lets Pack fill a buffer of just that size, so
 * both passes must choose the same properties and children. UnpackItem matches entries to
 * properties by tag and hands references between items to the linker as stored IDs. Nested
 * unpacking on one thread shares a depth counter, value buffers and a tag memo.
 */
#include "foundation/objects/QItemStream.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCItemUtils.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QPack.h"
#include "foundation/objects/QUniqueID.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Sets a state bit for the duration and restores it afterwards.
class StateScope {
public:
    StateScope(TQCItem* item, uint32_t bit) : Item(item), Bit(bit), WasSet(item->GetStateFlags() & bit)
    {
        Item->SetStateFlags(Item->GetStateFlags() | bit);
    }
    ~StateScope()
    {
        // If the bit was already on, an outer scope or the caller owns it, and clearing it here
        // would end that state too early.
        if (!WasSet)
            Item->SetStateFlags(Item->GetStateFlags() & ~Bit);
    }

private:
    TQCItem* Item;
    uint32_t Bit;
    bool WasSet;
};

// Limits a reader to the end of the record being read.
class BoundScope {
public:
    // The new end must not lie beyond the old one; RecordEnd checks this before either use. The
    // destructor puts the old end back also when a read throws.
    BoundScope(TQPackReader& in, const uint8_t* end) : In(in), OldEnd(in.End) { In.End = end; }
    ~BoundScope() { In.End = OldEnd; }

private:
    TQPackReader& In;
    const uint8_t* OldEnd;
};

// Containers now being unpacked inside one another on this thread. Leaves do not count, since they
// hold no child records.
thread_local int gUnpackDepth = 0;

class DepthScope {
public:
    DepthScope()
    {
        if (++gUnpackDepth > kMaxUnpackDepth) {
            // A constructor that throws gets no destructor call, so the count is taken back here.
            // Otherwise each refused stream would leave the thread's depth one too high.
            --gUnpackDepth;
            throw EQSStreamError("Item stream is damaged: items are nested too deeply");
        }
    }
    ~DepthScope() { --gUnpackDepth; }
};

// Must agree with the bytes PackValue writes and ReadNumber reads for the same subtype. A subtype
// not listed counts as a 32-bit integer in all of them.
int32_t NumberSize(uint8_t subType)
{
    switch (subType) {
    case pstInt8:
    case pstUInt8:
        return 1;
    case pstInt16:
    case pstUInt16:
        return 2;
    case pstUInt32:
    case pstSingle:
        return 4;
    case pstInt64:
    case pstDouble:
    case pstComp:
    case pstCurrency:
        return 8;
    case pstExtended:
        return 10;
    default:
        return 4;
    }
}

// Whether packing writes property i, and the size of its value.
bool Stored(TQCItem* item, int i, bool storeAll, int32_t filter, uint8_t kind, uint8_t sub)
{
    // This flag and the filter come before storeAll, so storing everything still leaves such
    // properties out.
    if (item->GetPropertyFlags(i) & pfNotStored)
        return false;
    if (filter != 0 && item->IsPropertyFiltered(i, filter))
        return false;
    if (storeAll)
        return true;
    switch (kind) {
    case ptNumber:
    case ptListIndex:
        // A number equal to the class default is left out. Reading sets nothing for a property
        // without an entry, so the item being read must already hold that default.
        return !(item->ClassType().HasDefaultNumber() &&
                 item->GetPropertyNumberDouble(i) == item->ClassType().GetDefaultNumber());
    case ptString:
        return !item->GetPropertyString(i).empty();
    case ptBoolean:
        // A boolean is not compared with a default: once past the tests above it is written,
        // whether true or false.
        return true;
    case ptLink:
        // Links held as a number or a text are written even when they lead nowhere; the other form
        // only when it points to an item.
        return sub == pstIDNumber || sub == pstLinkText || item->GetPropertyLink(i) != nullptr;
    case ptLinkType:
        return item->GetPropertyLinkType(i) != nullptr;
    case ptText:
        return !item->GetPropertyText(i).empty();
    case ptList:
        return !item->GetPropertyList(i).empty();
    case ptBinary:
        return item->GetPropertyBinarySize(i) != 0;
    default:
        return false;
    }
}

// Must give exactly the bytes PackValue writes for the value, since the buffer is sized from it.
// Lengths and counts take 2 bytes, so the text lines "ab" and "" need 2 + (2 + 2) + (2 + 0) = 8.
int64_t ValueSize(TQCItem* item, int i, uint8_t kind, uint8_t sub)
{
    switch (kind) {
    case ptString: {
        std::string s = item->GetPropertyString(i);
        CheckCount16(s.size(), "a string length");
        return 2 + static_cast<int64_t>(s.size());
    }
    case ptNumber:
    case ptListIndex:
        return NumberSize(sub);
    case ptBoolean:
        return 1;
    case ptLink:
        if (sub == pstLinkText) {
            std::string s = item->GetPropertyLinkText(i);
            CheckCount16(s.size(), "a string length");
            return 2 + static_cast<int64_t>(s.size());
        }
        return 4;
    case ptLinkType:
        return 2;
    case ptText: {
        const TQStringList& lines = item->GetPropertyText(i);
        CheckCount16(lines.size(), "a line count");
        int64_t size = 2;
        for (const auto& line : lines) {
            CheckCount16(line.size(), "a line length");
            size += 2 + static_cast<int64_t>(line.size());
        }
        return size;
    }
    case ptList: {
        size_t n = item->GetPropertyList(i).size();
        CheckCount16(n, "a list count");
        // A 2-byte count, then 4 bytes per ID: three items take 2 + 4 * 3 = 14 bytes. Null entries
        // take their 4 bytes as well.
        return 2 + 4 * static_cast<int64_t>(n);
    }
    case ptBinary: {
        item->BeginPropertyBinaryAccess(i);
        int32_t size = item->GetPropertyBinarySize(i);
        item->EndPropertyBinaryAccess(i);
        // A negative size counts as empty, as in PackValue, and leaves just the 4-byte size field.
        return 4 + static_cast<int64_t>(std::max(size, 0));
    }
    default:
        return 0;
    }
}

void PackValue(TQPackWriter& out, TQCItem* item, int i, uint8_t kind, uint8_t sub)
{
    switch (kind) {
    case ptString:
        PackString(out, item->GetPropertyString(i));
        break;
    case ptNumber:
    case ptListIndex: {
        const long double v = item->GetPropertyNumber(i);
        switch (sub) {
        // The integer forms are rounded to a whole number before the cast, which by itself would
        // cut the fraction off. The floating forms below take the value unrounded.
        case pstInt8: PackShortInt(out, static_cast<int8_t>(RoundHalfEven(v))); break;
        case pstInt16: PackSmallInt(out, static_cast<int16_t>(RoundHalfEven(v))); break;
        case pstInt64: PackInt64(out, RoundHalfEven(v)); break;
        case pstUInt8: PackByte(out, static_cast<uint8_t>(RoundHalfEven(v))); break;
        case pstUInt16: PackWord(out, static_cast<uint16_t>(RoundHalfEven(v))); break;
        case pstUInt32: PackCardinal(out, static_cast<uint32_t>(RoundHalfEven(v))); break;
        case pstSingle: PackSingle(out, static_cast<float>(v)); break;
        case pstDouble: PackDouble(out, static_cast<double>(v)); break;
        case pstExtended: PackExtended(out, v); break;
        case pstComp: PackComp(out, v); break;
        case pstCurrency: PackCurrency(out, v); break;
        default: PackInteger(out, static_cast<int32_t>(RoundHalfEven(v))); break;
        }
        break;
    }
    case ptBoolean:
        PackBool(out, item->GetPropertyBoolean(i));
        break;
    case ptLink:
        if (sub == pstIDNumber) {
            PackInteger(out, static_cast<int32_t>(RoundHalfEven(item->GetPropertyNumber(i))));
        } else if (sub == pstLinkText) {
            PackString(out, item->GetPropertyLinkText(i));
        } else {
            TQCItem* target = item->GetPropertyLink(i);
            // -1 stands for no target; the reader passes over negative IDs and leaves the link as
            // it is.
            PackInteger(out, target ? target->GetUniqueID() : -1);
        }
        break;
    case ptLinkType: {
        const TQCItemClass* cls = item->GetPropertyLinkType(i);
        PackSmallInt(out, cls ? cls->GetClassCode() : int16_t(-1));
        break;
    }
    case ptText:
        PackStrings(out, item->GetPropertyText(i));
        break;
    case ptList: {
        const std::vector<TQCItem*> items = item->GetPropertyList(i);
        CheckCount16(items.size(), "a list count");
        // The count includes null entries, which are written as -1, so the other items keep their
        // places in the list.
        PackWord(out, static_cast<uint16_t>(items.size()));
        for (TQCItem* entry : items)
            PackInteger(out, entry ? entry->GetUniqueID() : -1);
        break;
    }
    case ptBinary: {
        // The data pointer is used only between the begin and end calls, so the copy has to be
        // finished before access is given up.
        item->BeginPropertyBinaryAccess(i);
        int32_t size = 0;
        const uint8_t* data = item->GetPropertyBinary(i, size);
        size = std::max(size, 0);
        PackInteger(out, size);
        // An empty value may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size > 0)
            std::memcpy(out.Take(static_cast<size_t>(size)), data, static_cast<size_t>(size));
        item->EndPropertyBinaryAccess(i);
        break;
    }
    default:
        break;
    }
}

// Size of the item's header and entries; counts the entries.
int64_t OwnPartSize(TQCItem* item, bool storeAll, int32_t filter, int32_t& entryCount)
{
    // Summed in 64 bits, so that a total too large for the 32-bit size field reaches
    // CheckedRecordSize as it is and does not wrap.
    int64_t size = kRecordHeaderSize;
    entryCount = 0;
    for (int i = 0, n = item->GetPropertyCount(); i < n; ++i) {
        uint8_t sub;
        const uint8_t kind = item->GetPropertyType(i, sub);
        if (!Stored(item, i, storeAll, filter, kind, sub))
            continue;
        const std::string tag = item->GetPropertyTag(i);
        CheckCount16(tag.size(), "a tag length");
        // Tag length, tag, 4 bytes for kind and subtype, then the value. The tag "Name" with the
        // string "abc" takes 2 + 4 + 4 + (2 + 3) = 15 bytes.
        size += 2 + static_cast<int64_t>(tag.size()) + 4 + ValueSize(item, i, kind, sub);
        ++entryCount;
    }
    CheckCount16(static_cast<size_t>(entryCount), "a property count");
    return size;
}

int32_t CheckedRecordSize(int64_t size)
{
    if (size > std::numeric_limits<int32_t>::max())
        throw EQSStreamError("Item stream: a record of " + std::to_string(size) + " bytes is too large");
    return static_cast<int32_t>(size);
}

// Writes the header with the size and entry count left open, then the
// entries; FinishRecord fills both in once the record (children included)
// is written, so a tree is measured only once, by the caller that sizes the
// buffer.
uint8_t* PackOwnPart(TQPackWriter& out, TQCItem* item, bool isContainer, bool storeAll, int32_t filter,
                     int32_t& entryCount)
{
    // Kept so that FinishRecord can come back to the header and measure the whole record from
    // here.
    uint8_t* start = out.Pos;
    PackByte(out, isContainer ? 1 : 0);
    PackByte(out, 0);
    PackSmallInt(out, item->ClassType().GetClassCode());
    // The two zeros here hold the place of the size (4 bytes) and the entry count (2 bytes), the
    // six bytes FinishRecord overwrites. The word after them stays zero.
    PackInteger(out, 0);
    PackWord(out, 0);
    PackWord(out, 0);
    entryCount = 0;
    for (int i = 0, n = item->GetPropertyCount(); i < n; ++i) {
        uint8_t sub;
        const uint8_t kind = item->GetPropertyType(i, sub);
        // The same test in the same property order as OwnPartSize. A property kept by one and
        // dropped by the other would make the written length differ from the measured one.
        if (!Stored(item, i, storeAll, filter, kind, sub))
            continue;
        const std::string tag = item->GetPropertyTag(i);
        PackString(out, tag);
        PackWord(out, kind);
        PackWord(out, sub);
        PackValue(out, item, i, kind, sub);
        ++entryCount;
    }
    CheckCount16(static_cast<size_t>(entryCount), "a property count");
    return start;
}

void FinishRecord(TQPackWriter& out, uint8_t* start, int32_t entryCount)
{
    // Counts from the first header byte to the writer's cursor, so for a container it must be
    // called after the last child is written.
    const int32_t size = CheckedRecordSize(out.Pos - start);
    // A second writer over just the two open fields leaves the main cursor at the end of the
    // record, where the next sibling goes.
    TQPackWriter header(start + kRecordSize, 6);
    PackInteger(header, size);
    PackWord(header, static_cast<uint16_t>(entryCount));
}

long double ReadNumber(TQPackReader& in, uint8_t sub)
{
    switch (sub) {
    case pstInt8: return UnpackShortInt(in);
    case pstInt16: return UnpackSmallInt(in);
    case pstInt64: return static_cast<long double>(UnpackInt64(in));
    case pstUInt8: return UnpackByte(in);
    case pstUInt16: return UnpackWord(in);
    case pstUInt32: return UnpackCardinal(in);
    case pstSingle: return UnpackSingle(in);
    case pstDouble: return UnpackDouble(in);
    case pstExtended: return UnpackExtended(in);
    case pstComp: return UnpackComp(in);
    // Currency is stored as a count of ten-thousandths: a stored 12345 reads as 1.2345.
    case pstCurrency: return UnpackCurrency(in) / 10000.0L;
    default: return UnpackInteger(in);
    }
}

// The whole numbers among the stored number forms, read without long
// double arithmetic; false for the others (nothing read).
bool ReadWholeNumber(TQPackReader& in, uint8_t sub, int64_t& value)
{
    switch (sub) {
    case pstInt8: value = UnpackShortInt(in); return true;
    case pstInt16: value = UnpackSmallInt(in); return true;
    case pstInt64: value = UnpackInt64(in); return true;
    case pstUInt8: value = UnpackByte(in); return true;
    case pstUInt16: value = UnpackWord(in); return true;
    case pstUInt32: value = UnpackCardinal(in); return true;
    case pstSingle:
    case pstDouble:
    case pstExtended:
    case pstComp:
    // The cursor has not moved, so the caller can read the same value with ReadNumber.
    case pstCurrency: return false;
    default: value = UnpackInteger(in); return true;
    }
}

int32_t ClampToInt32(long double v)
{
    // Limited while still 64 bits wide: 3000000000 becomes 2147483647, where a plain cast would
    // turn it into a negative number.
    return static_cast<int32_t>(std::clamp<int64_t>(RoundHalfEven(v), INT32_MIN, INT32_MAX));
}

// The end of the record that starts at the reader's cursor, checked.
const uint8_t* RecordEnd(const TQPackReader& in)
{
    // Works on a copy of the reader, so the caller's cursor stays at the start of the record.
    TQPackReader peek = in;
    peek.Skip(kRecordSize);
    const int32_t size = UnpackInteger(peek);
    // The first test also rules out negative sizes, which the cast to size_t would turn into huge
    // ones. The size counts the header itself, so a record of 40 bytes with 30 remaining is
    // refused, and so is one shorter than its header.
    if (size < kRecordHeaderSize || static_cast<size_t>(size) > in.Remaining())
        throw EQSStreamError("Item stream is damaged: a record size of " + std::to_string(size) +
                             " does not fit the data");
    return in.Pos + size;
}

// Code that ran before (drawing libraries among it) may leave the upper
// halves of the wide vector registers in use. Until they are cleared, every
// plain SSE instruction waits on them, and unpacking, which is made of such
// instructions, runs at about half its speed. Clearing them costs a cycle.
inline void ClearUpperVectorState()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Asked once per process. The instruction is illegal on a processor without AVX, so the test
    // cannot be dropped.
    static const bool hasAvx = __builtin_cpu_supports("avx");
    if (hasAvx)
        asm volatile("vzeroupper" ::: "memory");
#endif
}

} // namespace

// ---- TQCItem ----------------------------------------------------------------

int32_t TQCItem::GetPackedSize(bool storeAll, bool includeChildren, int32_t& entryCount, int32_t filter, bool)
{
    StateScope packing(this, isPacking);
    // The item's own part is the whole record here: a leaf writes no child count, and
    // includeChildren makes no difference.
    return CheckedRecordSize(OwnPartSize(this, storeAll, filter, entryCount));
}

void TQCItem::Pack(TQPackWriter& out, bool storeAll, bool includeChildren, int32_t filter, bool)
{
    StateScope packing(this, isPacking);
    int32_t entries = 0;
    uint8_t* start = PackOwnPart(out, this, false, storeAll, filter, entries);
    FinishRecord(out, start, entries);
}

namespace {

// Values are read into buffers that outlive one record, so that a string or
// a list of lines costs no allocation of its own before the item's setter
// copies it. A setter that unpacks again gets buffers of its own.
struct ValueBuffers {
    std::string Text;
    TQStringList Lines;
    std::string IDs;
    bool InUse = false;
};
// One set per thread, so threads that unpack at the same time do not write into each other's
// buffers.
thread_local ValueBuffers gValueBuffers;

class ValueBuffersLease {
public:
    // The first lease on a thread borrows the shared buffers; one taken while that is alive uses
    // its own. Children of a container are read after the container's lease has ended, so they
    // borrow the shared set again.
    ValueBuffersLease() : Borrowed(!gValueBuffers.InUse)
    {
        if (Borrowed)
            gValueBuffers.InUse = true;
    }
    ~ValueBuffersLease()
    {
        // A nested lease that did not borrow must leave the mark alone, or a later one would
        // overwrite values the outer record is still using.
        if (Borrowed)
            gValueBuffers.InUse = false;
    }
    ValueBuffers& Get() { return Borrowed ? gValueBuffers : Own; }

private:
    bool Borrowed;
    ValueBuffers Own;
};

// What the entries of the last record read of a class whose schema is its
// table were found to be: a grid's cells are records of one class that
// hold the same entries as a rule, so an entry whose tag is the one at the
// same place in that record takes its answers without a search. The
// answers depend on the class and the tag alone.
struct TableTagMemo {
    struct Entry {
        std::string Tag;
        // -1 for a tag the class does not know. That answer is remembered too, so an unknown tag
        // repeated in record after record is not searched for again.
        int Index;
        bool HasDef;
        uint8_t Kind, SubType, Flags;
    };
    const TQCItemClass* Class = nullptr;
    std::vector<Entry> Entries;
};
thread_local TableTagMemo gTableTagMemo;

void ReadLines(TQPackReader& in, TQStringList& lines)
{
    const uint16_t n = UnpackWord(in);
    // Leaves exactly n lines while reusing the strings already there. Five old lines and n = 3 are
    // cut to three and overwritten; one old line and n = 3 gives one overwritten and two appended.
    if (lines.size() > n)
        lines.resize(n);
    for (uint16_t i = 0; i < n; ++i) {
        const std::string_view line = UnpackStringView(in);
        if (i < lines.size())
            lines[i].assign(line);
        else
            lines.emplace_back(line);
    }
}

} // namespace

// Reads the header and the entries, not the children. On true the cursor stands after the last
// entry, where a container's child count begins. On false the class did not match, nothing was set
// on the item and the cursor is at the end of the record. isContainer tells what the record says,
// not what this item is, and is set in both cases, as is recordSize.
bool TQCItem::UnpackOwnPart(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker,
                            bool& isContainer, bool& skipped, int32_t& recordSize)
{
    const uint8_t* recordStart = in.Pos;
    const uint8_t* recordEnd = RecordEnd(in);
    recordSize = static_cast<int32_t>(recordEnd - recordStart);
    isContainer = UnpackByte(in) == 1;
    UnpackByte(in);
    const int16_t code = UnpackSmallInt(in);
    // The size was already read and checked by RecordEnd; it is read here to move the cursor on to
    // the entry count.
    UnpackInteger(in);
    const uint16_t entries = UnpackWord(in);
    UnpackWord(in);
    const TQCItemClass& cls = ClassType();
    // With forceClass a record of another class is read all the same, and its entries land
    // wherever the tags and kinds agree.
    if (code != cls.GetClassCode() && !forceClass) {
        in.Pos = recordEnd;
        skipped = true;
        return false;
    }
    skipped = false;

    // Keeps a damaged length inside an entry from reaching into the next record. It ends with this
    // method, so TQC::Unpack sets a bound of its own for the children.
    BoundScope bound(in, recordEnd);
    ValueBuffersLease lease;
    ValueBuffers& buffers = lease.Get();
    int hint = 0; // entries come in index order as a rule
    // A class whose properties share a tag and that asks for it: the n-th
    // stored value of the tag goes to the n-th property carrying it (first index, last index
    // given so far); a value beyond the last such property replaces its value.
    const bool repeated = cls.HasRepeatedTags() && cls.ReadsRepeatedTagsInOrder();
    std::vector<std::pair<int, int>> given;
    // A class whose schema is its table is read from the table directly.
    const bool fromTable = cls.AnswersFromTable();
    for (uint16_t e = 0; e < entries; ++e) {
        const std::string_view tag = UnpackStringView(in);
        const uint8_t kind = static_cast<uint8_t>(UnpackWord(in) & 0xFF);
        const uint8_t sub = static_cast<uint8_t>(UnpackWord(in) & 0xFF);
        int idx = -1;
        // Points into the memo, so it must not be used once a setter has been called below: a
        // setter that unpacks another item may clear or refill the memo.
        const TableTagMemo::Entry* known = nullptr;
        if (fromTable) {
            // Checked afresh for every entry, because a setter called for the previous one may
            // have unpacked an item of another class. The memo can then hold fewer entries than e,
            // which is the last case below.
            TableTagMemo& memo = gTableTagMemo;
            if (memo.Class != &cls) {
                memo.Class = &cls;
                memo.Entries.clear();
            }
            // The place and the tag must both agree. If a record leaves out its first entry, the
            // later ones move up by one place, miss here and are searched for.
            if (e < memo.Entries.size() && memo.Entries[e].Tag == tag) {
                known = &memo.Entries[e];
            } else {
                const int found = cls.IndexOfTableTagNear(tag, hint);
                const TQCPropertyDef* def = found >= 0 ? cls.TableDef(found) : nullptr;
                // The tag is a view of the data being read, so the memo takes a copy that outlives
                // the buffer.
                TableTagMemo::Entry entry{std::string(tag), found, def != nullptr, def ? def->Kind : uint8_t(0),
                                          def ? def->SubType : uint8_t(0), def ? cls.TableFlags(found) : uint8_t(0)};
                if (e < memo.Entries.size()) {
                    // The newest record wins, so a run of records with the same entries misses at
                    // most on its first one.
                    memo.Entries[e] = std::move(entry);
                    known = &memo.Entries[e];
                } else if (e == memo.Entries.size()) {
                    memo.Entries.push_back(std::move(entry));
                    known = &memo.Entries.back();
                } else {
                    idx = found; // out of step with the memo: answered without it
                }
            }
            if (known)
                idx = known->Index;
        } else {
            idx = cls.IndexOfPropertyTagNear(tag, hint);
        }
        if (repeated && idx >= 0) {
            // Say properties 4, 7 and 9 share a tag and the search returns 4 each time. The first
            // value goes to 4 and notes (4, 4), the second goes to 7 and notes (4, 7), the third
            // goes to 9. A fourth finds no further property and goes to 9 again.
            auto it = std::find_if(given.begin(), given.end(), [idx](const auto& g) { return g.first == idx; });
            if (it == given.end()) {
                given.emplace_back(idx, idx);
            } else {
                const int next = cls.NextIndexOfPropertyTag(it->second);
                if (next >= 0)
                    it->second = next;
                idx = it->second;
            }
        }
        uint8_t curKind = ptUnknown, curSub = 0, curFlags = 0;
        if (idx >= 0) {
            // The memo answers for the index it found, which the repeated
            // tags may have moved on.
            const bool fromMemo = known && known->Index == idx;
            // The table is asked only where the memo cannot answer: no entry was noted, or the
            // repeated tags moved the index on.
            const TQCPropertyDef* def = fromTable && !fromMemo ? cls.TableDef(idx) : nullptr;
            if (fromMemo && known->HasDef) {
                curKind = known->Kind;
                curSub = known->SubType;
                curFlags = known->Flags;
            } else if (def) {
                curKind = def->Kind;
                curSub = def->SubType;
                curFlags = cls.TableFlags(idx);
            } else {
                curKind = cls.GetPropertyType(idx, curSub);
                curFlags = cls.GetPropertyFlags(idx);
            }
            // An unknown tag leaves the hint where it was, so the search for the next entry still
            // starts after the last property found.
            hint = idx + 1;
        }
        // The stored kind must be the property's present kind, except that a number may go into a
        // property that is now a string. Even when nothing is assigned, the cases below read the
        // value, because the cursor has to reach the next entry.
        const bool assign = idx >= 0 && (curKind == kind || (curKind == ptString && kind == ptNumber)) &&
                            !(curFlags & pfNotStored);
        switch (kind) {
        case ptString: {
            const std::string_view s = UnpackStringView(in);
            if (assign) {
                buffers.Text.assign(s);
                SetPropertyString(idx, buffers.Text);
            }
            break;
        }
        case ptNumber:
        case ptListIndex: {
            // Property 0 is kept out of this path because its number is treated as the item's ID,
            // handled further down.
            if (assign && curKind != ptString && idx != 0) {
                // The common case reads straight into the call.
                int64_t whole = 0;
                if (ReadWholeNumber(in, sub, whole))
                    SetPropertyInteger(idx, whole);
                else
                    SetPropertyNumber(idx, ReadNumber(in, sub));
                break;
            }
            const long double v = ReadNumber(in, sub);
            if (!assign)
                break;
            if (curKind == ptString) {
                // The property was a number when the record was written and is a string now, so it
                // gets the number as formatted text.
                SetPropertyString(idx, FormatNumberTwoDecimals(v));
            } else {
                // The ID from the stream is noted in any case, but becomes the item's own only
                // with keepIDs.
                StoredID = ClampToInt32(v);
                if (keepIDs)
                    SetPropertyNumber(0, v);
            }
            break;
        }
        case ptBoolean: {
            const bool b = UnpackBool(in);
            if (assign)
                SetPropertyBoolean(idx, b);
            break;
        }
        case ptLink:
            if (sub == pstIDNumber) {
                const int32_t v = UnpackInteger(in);
                // For links the subtype has to agree as well: a number, a text and an item ID are
                // different forms, and one cannot be set as another.
                if (assign && curSub == sub) {
                    SetPropertyNumber(idx, v);
                    // With keepIDs off, items do not take over their stored IDs, so the number
                    // just set may no longer name the intended item. The linker therefore gets it
                    // as well.
                    if (!keepIDs && linker && v >= 0)
                        linker->AddNumericLink(this, idx, std::string(), v);
                }
            } else if (sub == pstLinkText) {
                const std::string_view s = UnpackStringView(in);
                if (assign && curSub == sub) {
                    buffers.Text.assign(s);
                    SetPropertyLinkText(idx, buffers.Text);
                }
            } else {
                const int32_t id = UnpackInteger(in);
                // The target may stand in a record not read yet, so just its ID is passed on.
                // Without a linker the link stays unset.
                if (assign && curSub == sub && linker && id >= 0)
                    linker->AddLink(this, idx, std::string(), id);
            }
            break;
        case ptLinkType: {
            const int16_t classCode = UnpackSmallInt(in);
            // A negative code, written for no class, leaves the property as it is. A code that is
            // looked up but not found sets null.
            if (assign && classCode >= 0) {
                auto* classes = static_cast<TQCClassManager*>(TQClassManager::AccessInstance(0));
                SetPropertyLinkType(idx, classes ? classes->FindClassByCode(classCode) : nullptr);
            }
            break;
        }
        case ptText:
            if (assign) {
                ReadLines(in, buffers.Lines);
                SetPropertyText(idx, buffers.Lines);
            } else {
                // The lines are passed over without being copied, which still brings the cursor to
                // the next entry.
                SkipStrings(in);
            }
            break;
        case ptList: {
            const uint16_t n = UnpackWord(in);
            std::string& ids = buffers.IDs;
            ids.clear();
            for (uint16_t k = 0; k < n; ++k) {
                // Read even when not assigned. The IDs 5, -1 and 8 become "5,-1,8", so a null
                // entry keeps its place in the text given to the linker.
                const int32_t id = UnpackInteger(in);
                if (assign) {
                    if (k)
                        ids += ',';
                    ids += std::to_string(id);
                }
            }
            if (assign && n > 0 && linker)
                linker->AddLink(this, idx, ids, -1);
            break;
        }
        case ptBinary: {
            const int32_t size = UnpackInteger(in);
            // Tested before the cast, where -1 would become the largest size_t.
            if (size < 0)
                throw EQSStreamError("Item stream is damaged: a binary value has a negative size");
            const uint8_t* data = in.Take(static_cast<size_t>(size));
            if (assign) {
                SetPropertyBinary(idx, size, data);
                // Asked after the value is set, because it is the item that finds the links in its
                // own binary data.
                if (linker && PropertyBinaryHasLinks(idx)) {
                    std::string links = GetPropertyBinaryLinks(idx);
                    if (!links.empty())
                        linker->AddBinaryLinks(this, idx, links, -1);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

void TQCItem::Unpack(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker, bool& isContainer,
                     bool& skipped, bool, bool)
{
    StateScope loading(this, isLoading);
    const uint8_t* start = in.Pos;
    int32_t recordSize = 0;
    // On a class mismatch the cursor already stands at the end of the record, so there is nothing
    // left to pass over.
    if (!UnpackOwnPart(in, forceClass, keepIDs, linker, isContainer, skipped, recordSize))
        return;
    // A leaf passes over whatever the record holds after its entries
    // (the children of a container record).
    in.Pos = start + recordSize;
}

// ---- TQC --------------------------------------------------------------------

int32_t TQC::GetPackedSize(bool storeAll, bool includeChildren, int32_t& entryCount, int32_t filter,
                           bool forceChildren)
{
    StateScope packing(this, isPacking);
    // The 2 bytes are the child count, which Pack writes even when it is zero or the children are
    // left out.
    int64_t size = OwnPartSize(this, storeAll, filter, entryCount) + 2;
    if (includeChildren && StoresChildrenFor(forceChildren)) {
        size_t stored = 0;
        for (TQCItem* child : Children) {
            // Pack leaves out the same children. Measuring one that is not written, or the
            // reverse, would make PackItem throw.
            if (!child->ClassType().IsStoredClass())
                continue;
            int32_t childEntries;
            // The child's entry count goes into a variable of its own, so the caller gets the
            // count of this container alone. Passing false makes forceChildren apply to this
            // container but not to the ones below it.
            size += child->GetPackedSize(storeAll, includeChildren, childEntries, filter, false);
            ++stored;
        }
        CheckCount16(stored, "a child count");
    }
    return CheckedRecordSize(size);
}

namespace {
thread_local int64_t gUnknownChildRecords = 0;
} // namespace

// A running total for the calling thread that is not reset here. To learn what one unpacking
// skipped, compare the values before and after it.
int64_t UnknownChildRecordsSkipped() { return gUnknownChildRecords; }

void TQC::Pack(TQPackWriter& out, bool storeAll, bool includeChildren, int32_t filter, bool forceChildren)
{
    StateScope packing(this, isPacking);
    int32_t entries = 0;
    uint8_t* start = PackOwnPart(out, this, true, storeAll, filter, entries);
    if (includeChildren && StoresChildrenFor(forceChildren)) {
        // The count stands in front of the children, so they are counted in a pass of their own
        // before the first is written.
        size_t stored = 0;
        for (TQCItem* child : Children)
            if (child->ClassType().IsStoredClass())
                ++stored;
        CheckCount16(stored, "a child count");
        PackWord(out, static_cast<uint16_t>(stored));
        for (TQCItem* child : Children)
            if (child->ClassType().IsStoredClass())
                child->Pack(out, storeAll, includeChildren, filter, false);
    } else {
        // With the children left out the count is still written, as zero, because a reader of a
        // container record expects it after the entries.
        PackWord(out, 0);
    }
    FinishRecord(out, start, entries);
}

void TQC::Unpack(TQPackReader& in, bool forceClass, bool keepIDs, TQCObjLinker* linker, bool& isContainer,
                 bool& skipped, bool includeChildren, bool forceChildren)
{
    // Container records call this method again for their children, so the depth check keeps a
    // damaged stream from using up the call stack.
    DepthScope depth;
    StateScope loading(this, isLoading);
    const uint8_t* start = in.Pos;
    int32_t recordSize = 0;
    if (!UnpackOwnPart(in, forceClass, keepIDs, linker, isContainer, skipped, recordSize))
        return;
    if (!includeChildren || !StoresChildrenFor(forceChildren))
        return;
    const uint8_t* recordEnd = start + recordSize;
    // With forceClass a container may be given a leaf's record, which has no child count to read.
    if (isContainer) {
        BoundScope bound(in, recordEnd);
        const uint16_t count = UnpackWord(in);
        // Room for every child at once, not grown step by step. A count the
        // record cannot hold (each child takes a header at least) asks for no more.
        Children.reserve(Children.size() + std::min<size_t>(count, in.Remaining() / kRecordHeaderSize));
        for (uint16_t k = 0; k < count; ++k) {
            // Found and checked before the child is created, so that a record of unknown class can
            // be stepped over by its size.
            const uint8_t* childEnd = RecordEnd(in);
            TQPackReader peek = in;
            // The class code is read ahead on a copy: the object must exist before its Unpack can
            // read the record, header included.
            peek.Skip(kRecordClassCode);
            const int16_t code = UnpackSmallInt(peek);
            TQCItem* child = CreateChild(code, -1, !keepIDs);
            // No item could be made for this code. The record is counted and passed over whole,
            // with any children inside it, and its siblings are still read.
            if (!child) {
                ++gUnknownChildRecords;
                NoteUnknownChildRecord(code);
                in.Pos = childEnd;
                continue;
            }
            // A child record is read with the container's own flags.
            bool childContainer = false, childSkipped = false;
            // The child reports into its own two flags, so the container's isContainer and skipped
            // stay as its own record set them.
            child->Unpack(in, forceClass, keepIDs, linker, childContainer, childSkipped, includeChildren,
                          forceChildren);
        }
    }
    // Passes over whatever the record holds after its last child, or after the entries of a leaf's
    // record.
    in.Pos = recordEnd;
}

// ---- whole buffers ----------------------------------------------------------

std::vector<uint8_t> PackItem(TQCItem* item, bool storeAll, bool includeChildren, int32_t filter)
{
    int32_t entries = 0;
    const int32_t size = item->GetPackedSize(storeAll, includeChildren, entries, filter, false);
    std::vector<uint8_t> buffer(static_cast<size_t>(size));
    TQPackWriter out(buffer.data(), buffer.size());
    item->Pack(out, storeAll, includeChildren, filter, false);
    // Catches a getter that answered differently in the two passes, which would leave the tail of
    // the buffer unwritten.
    if (out.Offset() != buffer.size())
        throw EQSStreamError("Item stream: the packed size of " + std::string(item->ClassType().GetClassName()) +
                             " differs from what was written");
    return buffer;
}

// The data must stay in place for the whole call, since tags and strings are read as views of it.
// BytesRead is where the cursor stopped, which can be short of size when more data follows the
// record.
TQUnpackResult UnpackItem(TQCItem* item, const uint8_t* data, size_t size, bool forceClass, bool keepIDs,
                          TQCObjLinker* linker, bool includeChildren)
{
    // Done once per buffer and not per item, as the unpacking of the whole tree runs inside this
    // call.
    ClearUpperVectorState();
    TQPackReader in(data, size);
    TQUnpackResult result;
    item->Unpack(in, forceClass, keepIDs, linker, result.IsContainer, result.Skipped, includeChildren, false);
    result.BytesRead = in.Offset();
    return result;
}
