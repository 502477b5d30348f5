#pragma once
// The read-only binary title tables (".qdb": parcels, titles, owners, place
// names). One file holds a table: a header, one descriptor per field, the
// records, the record-offset table in natural order and, per indexed field,
// the record offsets sorted by that field's value. Version 1 adds lookup
// texts: the text of each small integer value of a field.
//
// `TQCrsBinReader` opens a table and reads one record at a time by position
// in the order of the chosen index; `TQCrsBinReaderField::FindRange` finds
// the positions of that field's index whose value matches the field's key,
// by bisection (`TQBinaryLookup`). The program never writes these files.
//
// A table comes from outside: every count, length and offset in it is
// checked against the file before it is used or anything is allocated for
// it, so a damaged file is refused (or its record cannot be read), never a
// fault.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Types.h"

namespace platform {
class File;
}

class TQCrsBinReader;

// Field type codes.
enum : uint8_t {
    bcrsInt32 = 1,       // int32
    bcrsShortText = 2,   // byte length, then the text
    bcrsText = 3,        // uint16 length, then the text
    bcrsMemo = 4,        // as bcrsText
    bcrsObjects = 5,     // uint16 count, then entries of a 32-byte header and data
    bcrsInt32Alt = 6,    // as bcrsInt32
    bcrsDouble = 7,      // IEEE double
    bcrsDateTime = 8,    // IEEE double, days since 30 December 1899
    bcrsRect = 9,        // int32 left, top, right, bottom
    bcrsPoint = 10,      // int32 x, y
    bcrsInt8 = 11,       // signed byte
    bcrsInt16 = 12,      // int16
    bcrsDayNumber = 13,  // int32 days since 30 December 1899
};

constexpr uint32_t cQdbMagic = 0x17BC331F;
constexpr int cQdbHeaderSize = 32;
constexpr int cQdbDescriptorSize = 88;
constexpr int cQdbObjectHeaderSize = 32;

// The nominal width of a type code's values (255 and 65535 for the texts,
// the largest int32 for object lists); raises EQSError "Field size not
// defined for BCRS type (<code>)" for an unknown code.
int64_t BCRSFieldSize(uint8_t fieldType);
// Codes whose values are integers (IntValue).
bool IsBCRSIntegerType(uint8_t fieldType);

// The bisection a range search runs on: positions Low..High hold values in
// ascending order; OnCompare reads a position and answers the sign of its
// value minus the key (false when the position cannot be read). Execute
// finds the first and last positions whose value equals the key.
class TQBinaryLookup {
public:
    std::function<bool(int32_t position, int& sign)> OnCompare;

    int32_t Low() const { return FLow; }
    int32_t High() const { return FHigh; }
    void SetLow(int32_t value);  // stores the absolute value
    void SetHigh(int32_t value); // stores the absolute value

    // Results, -1 until found.
    int32_t First = -1;
    int32_t Last = -1;

    // True with First <= Last when a match was found.
    bool Execute();

private:
    enum TResult { lrGreater, lrEqual, lrLess, lrFailed };
    TResult Compare(int32_t position);
    TResult Probe(int32_t position); // cached within one Execute
    int32_t FLow = 0;
    int32_t FHigh = 0;
    std::vector<std::pair<int32_t, TResult>> FCache;
};

class TQCrsBinReaderField {
public:
    // Raises EQSError "TQCrsBinReaderField requires TQCrsBinReader owner."
    // without an owner.
    explicit TQCrsBinReaderField(TQCrsBinReader* owner);
    ~TQCrsBinReaderField();
    TQCrsBinReaderField(const TQCrsBinReaderField&) = delete;
    TQCrsBinReaderField& operator=(const TQCrsBinReaderField&) = delete;

    TQCrsBinReader* Owner() const { return FOwner; }

    // From the field's descriptor.
    std::string Name;
    uint8_t FieldType = 0;
    uint32_t Extra1 = 0; // kept with the field, not interpreted
    uint32_t Extra2 = 0;
    uint32_t ColumnSize = 0;
    int32_t IndexOffset = -1; // -1: no index

    // The value of the current record, by type.
    int32_t IntValue = -1;      // codes 1, 6, 11, 12, 13
    double FloatValue = -1.0;   // codes 7, 8
    std::string TextValue;      // codes 2, 3, 4
    TRect RectValue{-1, -1, -1, -1}; // code 9
    TPoint PointValue{-1, -1};  // code 10
    // Code 5: the entries of the current record. Each entry header is 32
    // bytes as stored (uint32 data length at 20) with, at 24, the offset of
    // the entry's data in EntryData.
    uint16_t EntryCount() const { return FEntryCount; }
    uint32_t EntryDataBytes() const { return FEntryDataBytes; }
    const uint8_t* EntryHeader(int index) const;
    const uint8_t* EntryData() const { return FEntryData.data(); }

    // The key of a range search.
    int32_t KeyInt = -1;
    double KeyFloat = -1.0;
    std::string KeyText;
    TRect KeyRect{-1, -1, -1, -1};
    TPoint KeyPoint{-1, -1};
    // Texts match when they begin with the key.
    bool PrefixMatch = false;

    // Version 1: entry k is the text of the integer value k.
    std::vector<std::string> LookupTexts;
    uint32_t LookupBlockSize = 0;
    uint32_t LookupBlockOffset = 0;

    bool HasIndex() const { return IndexOffset >= 0; }
    // The index held in memory (loaded by the reader's Open when asked).
    bool HasMemoryIndex() const { return !FMemoryIndex.empty(); }

    // The current value as text.
    std::string AsText() const;
    // Sets the key of the field's type from a text; a text that does not
    // read leaves the key as it was. Raises EQSError "Index field type
    // error" for a type without a key.
    void SetKeyFromText(const std::string& text);
    // The first and the last position, in this field's index order, whose
    // value matches the key. The reader's current index and record stay as
    // they were; owners select this field's index (SetIndexName) before
    // they walk the range with GoTo and Next.
    bool FindRange(int32_t& first, int32_t& last);

private:
    friend class TQCrsBinReader;
    // Sign of the current value minus the key.
    int CompareKey() const;

    TQCrsBinReader* FOwner = nullptr;
    uint16_t FEntryCount = 0;
    uint32_t FEntryDataBytes = 0;
    std::vector<uint8_t> FEntryHeaders;
    std::vector<uint8_t> FEntryData;
    std::unique_ptr<TQBinaryLookup> FLookup;
    std::vector<uint32_t> FMemoryIndex;
};

class TQCrsBinReader {
public:
    TQCrsBinReader();
    ~TQCrsBinReader();
    TQCrsBinReader(const TQCrsBinReader&) = delete;
    TQCrsBinReader& operator=(const TQCrsBinReader&) = delete;

    // The open mode of the old platform; this platform always opens the
    // table read-only, whatever is set.
    uint16_t FileMode = 0;
    // Keep the file open from Open to Close (else it is opened for each read).
    bool KeepOpen = false;

    // Closes first. False (and closed) when the file is missing, cannot be
    // read, is no table of a known version or its size does not add up, or
    // its first record cannot be read. memoryIndexName names a field whose
    // index is held in memory (none when empty).
    bool Open(const std::string& fileName, const std::string& memoryIndexName = std::string());
    void Close();

    bool Active() const { return FActive; }
    const std::string& FileName() const { return FFileName; }
    int32_t Version() const { return FVersion; }

    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TQCrsBinReaderField* Fields(int index) const;
    // The first field whose name equals ignoring case; none when absent.
    TQCrsBinReaderField* FieldByName(const std::string& name) const;
    int FieldIndex(const std::string& name) const; // -1 when absent
    int32_t RecordCount() const { return FActive ? FRecordCount : 0; }

    // The index that orders the records: empty for the natural order.
    const std::string& IndexName() const { return FIndexName; }
    int IndexField() const { return FIndexField; }
    // Selects the index of the named field and re-reads the current
    // position in that order; the same name (case-sensitive) does nothing.
    bool SetIndexName(const std::string& name);

    // The current position (1-based) in the current order.
    int32_t RecNo() const { return FRecNo; }
    uint32_t RecordSize() const { return FRecordSize; }
    // Re-reads the current position in the current order.
    bool Refresh();
    // Reads the record at the position; on failure nothing changes.
    bool GoTo(int32_t position);
    bool Next();
    // Reads the record at a position of the current order, decoding every
    // field or only the given one (the others are skipped). RecNo stays.
    bool ReadRecord(int32_t position, TQCrsBinReaderField* onlyField = nullptr);

private:
    friend class TQCrsBinReaderField;
    struct TSpan {
        int64_t Start = 0;
        int64_t Length = 0;
    };

    bool OpenStream();
    void CloseStream();
    // Reads count bytes at an offset through a cache of aligned windows of
    // the file (a search and its first page touch a few hundred places all
    // over the file, and the same ones again for the next search); false
    // when they are not all in the file.
    bool Fetch(int64_t offset, size_t count, void* data);
    bool FetchU32(int64_t offset, uint32_t& value);
    struct TWindow;
    // The cached window of the file's block (read when absent); none when
    // the block cannot be read.
    const TWindow* Window(int64_t block);
    void DropWindows();
    bool RecordOffset(int32_t position, int64_t& offset);
    // The coded length of a field's value at an offset (reads its length
    // prefix and, for object lists, the entry headers).
    bool CodedLength(const TQCrsBinReaderField& field, int64_t offset, TSpan& span);
    bool DecodeField(TQCrsBinReaderField& field, const TSpan& span);
    bool DecodeRecord(int32_t position, TQCrsBinReaderField* onlyField);
    void LoadLookupTexts(TQCrsBinReaderField& field);
    void SelectIndexOf(const TQCrsBinReaderField* field);

    bool FActive = false;
    std::string FFileName;
    std::string FIndexName;
    int FIndexField = -1;
    std::unique_ptr<platform::File> FStream;
    uint8_t FHeader[cQdbHeaderSize] = {};
    int32_t FVersion = 0;
    int32_t FRecordCount = 0;
    int32_t FDataSize = 0;
    uint32_t FTableOffset = 0;
    int64_t FFileSize = 0;
    std::vector<uint8_t> FDescriptors;
    std::vector<uint8_t> FLookupDirectory;
    std::vector<std::unique_ptr<TQCrsBinReaderField>> FFields;
    int32_t FRecNo = 0;
    uint32_t FRecordSize = 0;

    std::vector<TSpan> FSpans;
    struct TWindow {
        std::vector<uint8_t> Bytes;
        int64_t Block = -1;
        size_t Length = 0;  // short at the end of the file
        uint64_t Used = 0;  // for dropping the least recently used
    };
    // Bounded by a fixed count and by the file's size; filled as used.
    std::vector<TWindow> FWindows;
    std::unordered_map<int64_t, size_t> FWindowOfBlock;
    uint64_t FWindowClock = 0;
    size_t FRecentWindows[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX}; // slots, latest first
};
