#pragma once
// The dBASE III table writer that carries attributes beside a shapefile:
// a 32-byte header, one 32-byte descriptor per field, 0x0D, the records
// (a blank then every field's text at exactly its width) and 0x1A. A table
// of Windows-1252 text is written as held, with a ".cpg" file saying "1252".
// A table that holds any letter beyond 1252 (in a text or a field name) is
// written wholly in UTF-8 with a ".cpg" file saying "UTF-8". Other programs
// read a table by its ".cpg"; its text fields are widened to the bytes of their longest
// text, so that a text that fits its field in letters keeps every letter.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "exchange/shapefiles/SHPTempFile.h"

enum TQDbfFieldKind : uint8_t { dfkBinary = 0, dfkText = 1, dfkDate = 2, dfkNumber = 3, dfkLogical = 4, dfkFloat = 5, dfkMemo = 6 };

// The width a field of the kind gets when none is asked for.
int DbfDefaultFieldWidth(TQDbfFieldKind kind);
// The width a field of the kind gets when the width is asked for.
int DbfFieldWidth(TQDbfFieldKind kind, int asked);
// The header stores the record length (the deletion byte and every
// field's width) in 16 bits.
constexpr int32_t kDbfMaxRecordLength = 65535;

class TQDbfWriterField {
public:
    TQDbfWriterField(const std::string& name, TQDbfFieldKind kind, int decimals, int width);

    // The name as asked for, in the program's text (the table keeps its
    // first 10 bytes, made apart from the other fields' names).
    const std::string& GetFullName() const { return FullName; }
    // The text value, empty when the field has none.
    const std::string& GetText() const { return Text; }
    TQDbfFieldKind GetKind() const { return Kind; }
    int GetWidth() const { return Descriptor[16]; }
    int GetDecimals() const { return Descriptor[17]; }
    std::string GetName() const;
    const uint8_t* GetDescriptor() const { return Descriptor; }

    void SetText(const std::string& text) { Text = text, Empty = false; }
    // Numbers, and dates as day numbers since 30 December 1899.
    void SetNumber(double value) { Number = value, Empty = false; }
    void SetBoolean(bool value) { Boolean = value, Empty = false; }
    void Clear() { Empty = true; }
    bool IsEmpty() const { return Empty; }
    // The value at exactly the field's width, as a table of Windows-1252
    // text holds it.
    std::string GetValueText() const;

private:
    std::string FullName;
    uint8_t Descriptor[32] = {};
    TQDbfFieldKind Kind;
    bool Empty = true;
    double Number = 0;
    std::string Text;
    bool Boolean = false;
};

class TQDbfIIIWriter {
public:
    TQDbfIIIWriter();
    ~TQDbfIIIWriter();
    TQDbfIIIWriter(const TQDbfIIIWriter&) = delete;
    TQDbfIIIWriter& operator=(const TQDbfIIIWriter&) = delete;

    // Text, date, number, logical and float fields; the others give null,
    // and so does a field that would make a record longer than
    // kDbfMaxRecordLength, or one added once an open table has records.
    TQDbfWriterField* AddField(const std::string& name, TQDbfFieldKind kind, int decimals, int width);
    TQDbfWriterField* GetField(int index) const;
    int GetFieldCount() const { return int(Fields.size()); }

    // Starts the table: its work file beside the name. The table is put in
    // place only when whole (Close, or Finish and Commit): an existing file
    // stays as it was until then.
    bool Open(const std::string& fileName);
    // One record from the fields' current values, written out at once: into
    // the table while all its texts are 1252 text, else into a spool file
    // beside it until Finish, when the longest texts have given the widths.
    // False when no table is open (a failed write makes Finish fail).
    bool WriteRecord();
    // Writes the table and puts it in place with its code page file; true
    // when all went out (else the old files stay).
    bool Close();
    // The two steps of Close: Finish writes header, descriptors, 0x0D, the
    // records and 0x1A into the work file and prepares the ".cpg" (true
    // when whole), Commit puts both in place, Discard drops them.
    bool Finish();
    bool Commit() { return TSHPTempFile::CommitAll({&Table, &CodePage}); }
    void Discard();
    // The finished work files, for a caller that puts them in place with
    // others: the table, and its ".cpg".
    TSHPTempFile& WorkFile() { return Table; }
    TSHPTempFile& CodePageWorkFile() { return CodePage; }
    int32_t GetRecordCount() const { return RecordCount; }
    // After Finish: whether the table was written in UTF-8, and the texts
    // that did not fit their field even widened to the most a field holds
    // (254 bytes, and 65,535 for the record): per field, how many and the
    // first record (1-based) that lost letters (blanks at its end do not count).
    bool IsUtf8() const { return Utf8; }
    struct TCut {
        std::string Field;
        int32_t Count = 0;
        int32_t FirstRecord = 0;
    };
    const std::vector<TCut>& GetCuts() const { return Cuts; }
    // After Finish: the fields whose name in the table is not the one asked
    // for (cut to the 10 bytes a name takes in the table's code page, or
    // made apart from another field's, ignoring case): the name asked for
    // and the one given, in the program's text.
    struct TRenamed {
        std::string Field, Name;
    };
    const std::vector<TRenamed>& GetRenamed() const { return Renamed; }
    // After a Finish that failed: why, when the writer can say more than
    // that the table could not be written; else empty.
    const std::string& GetError() const { return Error; }
    // Tests: called by Finish before it reads the spool back.
    static inline void (*BeforeReadingSpool)(std::FILE* spool) = nullptr;

private:
    std::vector<std::unique_ptr<TQDbfWriterField>> Fields;
    uint8_t Header[32] = {};
    std::FILE* File = nullptr;
    TSHPTempFile Table, CodePage;
    int32_t RecordCount = 0;
    // Whether the first record (or Finish) has fixed the fields and written
    // the room for the header; whether a write failed on the way.
    bool Started = false, Failed = false;
    // UTF-8 since a field name or a text needed it: the records wait in the
    // spool (an unnamed file beside the table), per record and field a
    // 16-bit length and the value (a text cut to its field's width in
    // letters, in the program's text; any other value at its width).
    bool Utf8 = false;
    std::FILE* Spool = nullptr;
    // The bytes written into the spool: Finish reads back exactly these.
    uint64_t SpoolBytes = 0;
    std::string Error;
    // Per field, the asked width and the bytes of its longest text in UTF-8.
    std::vector<int> Widths;
    std::vector<size_t> Longest;
    // One record's values and its row, reused.
    std::string Values, Row;
    std::vector<TCut> Cuts;
    std::vector<TRenamed> Renamed;

    // The field names as the table holds them, in its code page: each apart
    // from every other.
    std::vector<std::string> TableNames();

    void StoreCounts(const std::vector<int>& widths);
    int32_t HeaderLength() const;
    bool Start();
    bool OpenSpool();
    // Moves the records written as 1252 rows into the spool.
    bool SwitchToUtf8();
    // Row from one record's values at the widths (1-based record, for Cuts).
    void FormatRow(const std::string& values, const std::vector<int>& widths, int32_t record);
};
