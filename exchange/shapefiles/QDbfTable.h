#pragma once
// A read-only dBASE table: header and field descriptors checked against the
// file when it opens, records read on demand (a window of rows is kept, so
// a screen of rows costs one read). Text is Windows-1252 unless a ".cpg"
// beside the table names UTF-8; the values are handed out as UTF-8.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TQDbfField {
    std::string Name; // UTF-8
    char Type = 'C';
    int Width = 0;
    int Decimals = 0;
    int Offset = 0; // in the record, after the deletion flag
};

class TQDbfTable {
public:
    TQDbfTable() = default;
    ~TQDbfTable() { Close(); }
    TQDbfTable(const TQDbfTable&) = delete;
    TQDbfTable& operator=(const TQDbfTable&) = delete;

    // False with the reason in errorText when the file cannot be read or its
    // header, record length, descriptors or record count do not fit it.
    bool Open(const std::string& fileName, std::string& errorText);
    // The same checks over bytes in memory (the whole file); no records are
    // kept open.
    static bool CheckHeader(const uint8_t* bytes, size_t size, std::vector<TQDbfField>& fields,
                            int64_t& recordCount, std::string& errorText);
    void Close();
    bool IsOpen() const { return File != nullptr; }
    bool IsUtf8() const { return Utf8; }

    int64_t GetRecordCount() const { return RecordCount; }
    const std::vector<TQDbfField>& GetFields() const { return Fields; }
    // The value of a field of the 0-based record as shown: text without its
    // trailing blanks, numbers without their padding, dates "yyyy/mm/dd",
    // logicals "T", "F" or empty; the null forms (a number of asterisks, the
    // date 00000000) empty. Empty for a record or field out of range.
    std::string GetValue(int64_t record, int field);
    // Whether the record is marked deleted.
    bool IsDeleted(int64_t record);

    // Formats one raw field text as GetValue does (UTF-8 in, UTF-8 out).
    static std::string FormatValue(const TQDbfField& field, const std::string& raw);

private:
    std::FILE* File = nullptr;
    bool Utf8 = false;
    std::vector<TQDbfField> Fields;
    int64_t RecordCount = 0;
    static bool CheckHeaderOf(const uint8_t* bytes, size_t available, int64_t fileSize,
                              std::vector<TQDbfField>& fields, int64_t& recordCount, std::string& errorText);
    int HeaderLength = 0;
    int RecordLength = 0;
    // The rows kept: records [WindowFirst, WindowFirst + WindowCount).
    std::vector<uint8_t> Window;
    int64_t WindowFirst = -1;
    int64_t WindowCount = 0;

    const uint8_t* Row(int64_t record);
};
