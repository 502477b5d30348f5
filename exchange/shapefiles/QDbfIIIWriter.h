#pragma once
// The dBASE III table writer that carries attributes beside a shapefile:
// a 32-byte header, one 32-byte descriptor per field, 0x0D, the records
// (a blank then every field's text at exactly its width) and 0x1A. Text is
// written as held (Windows-1252).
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
    // The value at exactly the field's width.
    std::string GetValueText() const;

private:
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
    // kDbfMaxRecordLength.
    TQDbfWriterField* AddField(const std::string& name, TQDbfFieldKind kind, int decimals, int width);
    TQDbfWriterField* GetField(int index) const;
    int GetFieldCount() const { return int(Fields.size()); }

    // Starts the table and writes header, descriptors and 0x0D. The table
    // is written as a work file beside the name and put in place only when
    // whole (Close, or Finish and Commit): an existing file stays as it was
    // until then.
    bool Open(const std::string& fileName);
    // One record from the fields' current values; false (and not counted)
    // when it could not be written.
    bool WriteRecord();
    // Writes 0x1A and the final record count and puts the table in place;
    // true when all went out (else the old file stays).
    bool Close();
    // The two steps of Close: Finish completes the work file (true when
    // whole), Commit renames it over the target, Discard drops it.
    bool Finish();
    bool Commit() { return Table.Commit(); }
    void Discard();
    // The finished work file, for a caller that puts it in place with others.
    TSHPTempFile& WorkFile() { return Table; }
    int32_t GetRecordCount() const { return RecordCount; }

private:
    std::vector<std::unique_ptr<TQDbfWriterField>> Fields;
    uint8_t Header[32] = {};
    std::FILE* File = nullptr;
    TSHPTempFile Table;
    int32_t RecordCount = 0;
    bool WriteFailed = false;
    std::string Row;

    void StoreCounts();
};
