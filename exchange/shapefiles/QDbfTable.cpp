/*
 * Reads a dBASE table for display, one value at a time. Open checks the header against the file's
 * real size, then settles the code page, which GetValue uses to turn bytes into UTF-8. Row is the
 * one way to record bytes: it keeps a window of consecutive rows in memory and reads the file
 * again when a record outside it is asked for. GetValue cuts a field out of that row at the offset
 * the header check computed, and FormatValue gives dates, logicals and numbers their shown form.
 */
#include "exchange/shapefiles/QDbfTable.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <string_view>

#include "foundation/files/QFileUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"

namespace {

// A miss on record 200 loads rows 192 to 319: 8 before it and 120 from it on.
constexpr int64_t kWindowRows = 128;
constexpr int64_t kWindowBack = 8;

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Strips blanks and NUL bytes from both ends; a text of nothing else comes back empty.
std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\0')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return s.substr(b, e - b);
}

// The first of the two names that opens decides, whatever it says; with neither, the table counts
// as Windows-1252.
bool CodePageIsUtf8(const std::string& tableName) {
    for (const char* ext : {".cpg", ".CPG"}) {
        std::ifstream in(platform::NativePath(ChangeFileExt(tableName, ext)));
        if (!in) continue;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Line ends and blanks may alternate at the end, so Trim runs again after each line end is
        // dropped.
        text = Trim(text.substr(0, 64));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text = Trim(text.substr(0, text.size() - 1));
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        return text == "UTF-8" || text == "UTF8" || text == "65001";
    }
    return false;
}

} // namespace

bool TQDbfTable::CheckHeader(const uint8_t* b, size_t size, std::vector<TQDbfField>& fields, int64_t& recordCount,
                             std::string& errorText) {
    return CheckHeaderOf(b, size, int64_t(size), fields, recordCount, errorText);
}

// b holds only the first available bytes, while the record count is checked against fileSize, so
// Open need not load the records. On failure fields is left empty and recordCount 0.
bool TQDbfTable::CheckHeaderOf(const uint8_t* b, size_t available, int64_t fileSize, std::vector<TQDbfField>& fields,
                               int64_t& recordCount, std::string& errorText) {
    fields.clear();
    recordCount = 0;
    if (available < 32) return errorText = "the file is too short for a table header", false;
    const int64_t count = U32(b + 4);
    const size_t headerLength = U16(b + 8);
    const int recordLength = U16(b + 10);
    if (headerLength < 33 || headerLength > available) return errorText = "the header length does not fit the file", false;
    size_t at = 32;
    // Byte 0 of a record is the deletion flag, so the first field starts at 1. Widths 10 and 5
    // give offsets 1 and 11 and end at 16, which must equal the stored record length.
    int offset = 1;
    while (at < headerLength && b[at] != 0x0D) {
        if (at + 32 > headerLength) return fields.clear(), errorText = "the field descriptors do not fit the header", false;
        TQDbfField f;
        // A name ends at its first NUL or after 11 bytes, so it need not be terminated.
        size_t n = 0;
        while (n < 11 && b[at + n] != 0) ++n;
        f.Name = std::string(reinterpret_cast<const char*>(b + at), n);
        f.Type = char(std::toupper(b[at + 11]));
        f.Width = b[at + 16];
        f.Decimals = b[at + 17];
        f.Offset = offset;
        if (f.Width < 1) return fields.clear(), errorText = "a field descriptor has no width", false;
        offset += f.Width;
        fields.push_back(std::move(f));
        at += 32;
    }
    if (at >= headerLength) return fields.clear(), errorText = "the field descriptors do not fit the header", false;
    if (fields.empty()) return errorText = "the table has no fields", false;
    // GetValue relies on this equality: with it, each field's offset plus width stays inside the
    // row.
    if (offset != recordLength)
        return fields.clear(), errorText = "the record length does not match the fields", false;
    // The product is taken in 64 bits, since a 32-bit count times a 16-bit length can pass 32
    // bits. Bytes after the last record are accepted.
    if (int64_t(headerLength) + count * recordLength > fileSize)
        return fields.clear(), errorText = "the record count does not fit the file", false;
    recordCount = count;
    return true;
}

// Closes the table held before, even when the new one then fails to open.
bool TQDbfTable::Open(const std::string& fileName, std::string& errorText) {
    Close();
    errorText.clear();
    File = std::fopen(platform::NativePath(fileName).c_str(), "rb");
    if (!File) return errorText = "unable to open " + fileName, false;
    int64_t size = -1;
    if (std::fseek(File, 0, SEEK_END) == 0) size = std::ftell(File);
    // The header length is a 16-bit number, so 65535 bytes hold the largest header. A failed size
    // query (-1) gives an empty buffer and is refused below.
    std::vector<uint8_t> head(size_t(std::clamp<int64_t>(size, 0, 65535)));
    bool ok = size >= 0 && std::fseek(File, 0, SEEK_SET) == 0 &&
              std::fread(head.data(), 1, head.size(), File) == head.size();
    if (!ok) errorText = "unable to read " + fileName;
    ok = ok && CheckHeaderOf(head.data(), head.size(), size, Fields, RecordCount, errorText);
    if (!ok) {
        Close();
        return false;
    }
    HeaderLength = U16(head.data() + 8);
    RecordLength = U16(head.data() + 10);
    Utf8 = CodePageIsUtf8(fileName);
    if (!Utf8)
        for (TQDbfField& f : Fields) f.Name = platform::Cp1252ToUtf8(f.Name);
    return true;
}

void TQDbfTable::Close() {
    if (File) std::fclose(File);
    File = nullptr;
    Fields.clear();
    RecordCount = 0;
    Window.clear();
    WindowFirst = -1;
    WindowCount = 0;
}

// The pointer leads into Window and holds only until the next call that loads other rows, or
// Close. Null for a record out of range or a failed read.
const uint8_t* TQDbfTable::Row(int64_t record) {
    if (!File || record < 0 || record >= RecordCount) return nullptr;
    if (record < WindowFirst || record >= WindowFirst + WindowCount) {
        // A few rows before the record stay in, so that scrolling up by a
        // line or two reads nothing; the rest lie after it, where a screen
        // of rows shown from the record goes on.
        const int64_t first = std::max<int64_t>(0, record - kWindowBack);
        const int64_t count = std::min(kWindowRows, RecordCount - first);
        Window.resize(size_t(count * RecordLength));
        // The window is marked empty before its bytes are overwritten; after a failed read the
        // next call then reads again instead of serving half-filled rows.
        WindowFirst = -1;
        WindowCount = 0;
        if (std::fseek(File, long(HeaderLength + first * RecordLength), SEEK_SET) != 0 ||
            std::fread(Window.data(), 1, Window.size(), File) != Window.size())
            return nullptr;
        WindowFirst = first;
        WindowCount = count;
    }
    return Window.data() + (record - WindowFirst) * RecordLength;
}

// A record that cannot be read also counts as not deleted.
bool TQDbfTable::IsDeleted(int64_t record) {
    const uint8_t* row = Row(record);
    return row && row[0] == '*';
}

std::string TQDbfTable::GetValue(int64_t record, int field) {
    if (field < 0 || field >= int(Fields.size())) return std::string();
    const uint8_t* row = Row(record);
    if (!row) return std::string();
    const TQDbfField& f = Fields[size_t(field)];
    std::string_view bytes(reinterpret_cast<const char*>(row + f.Offset), size_t(f.Width));
    // Any type other than these four is treated as text; leading blanks are kept, unlike in
    // numbers and dates.
    if (f.Type != 'D' && f.Type != 'L' && f.Type != 'N' && f.Type != 'F') {
        // Text: its trailing blanks go before it is converted.
        size_t e = bytes.size();
        while (e > 0 && (bytes[e - 1] == ' ' || bytes[e - 1] == '\0')) --e;
        bytes = bytes.substr(0, e);
        return Utf8 ? std::string(bytes) : platform::Cp1252ToUtf8(bytes);
    }
    return FormatValue(f, Utf8 ? std::string(bytes) : platform::Cp1252ToUtf8(bytes));
}

std::string TQDbfTable::FormatValue(const TQDbfField& field, const std::string& raw) {
    switch (field.Type) {
    case 'D': {
        const std::string t = Trim(raw);
        if (t == "00000000") return std::string(); // the null date
        // A date that is not eight digits is shown as it stands, without its padding; "20240131"
        // becomes "2024/01/31".
        if (t.size() != 8 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return t;
        return t.substr(0, 4) + "/" + t.substr(4, 2) + "/" + t.substr(6, 2);
    }
    case 'L': {
        // Only the first byte counts; anything but T, Y, F or N, such as "?", gives an empty
        // value.
        const char c = raw.empty() ? ' ' : char(std::toupper(static_cast<unsigned char>(raw[0])));
        if (c == 'T' || c == 'Y') return "T";
        if (c == 'F' || c == 'N') return "F";
        return std::string();
    }
    case 'N':
    case 'F': {
        // A number of asterisks is the null number.
        const std::string t = Trim(raw);
        // An all-blank number trims to an empty text, which has no other character either, so it
        // comes out empty like "****".
        return t.find_first_not_of('*') == std::string::npos ? std::string() : t;
    }
    default: {
        size_t e = raw.size();
        while (e > 0 && (raw[e - 1] == ' ' || raw[e - 1] == '\0')) --e;
        return raw.substr(0, e);
    }
    }
}
