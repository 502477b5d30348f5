#include "exchange/shapefiles/QDbfIIIWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <set>

#include "foundation/base/QCaptions.h"
#include "foundation/files/QFileUtils.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/Letters.h"
#include "platform/core/TempBeside.h"

namespace {

constexpr char kLetters[7] = {'B', 'C', 'D', 'N', 'L', 'F', 'M'};

int KindWidth(TQDbfFieldKind kind, int asked) {
    switch (kind) {
    case dfkText: return std::clamp(asked, 1, 254);
    case dfkDate: return 8;
    case dfkNumber: return std::clamp(asked, 1, 18);
    case dfkLogical: return 1;
    case dfkFloat: return std::clamp(asked, 1, 20);
    default: return 10;
    }
}

void PutUInt16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void PutUInt32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}

std::string NumberText(double value, int decimals) {
    char buf[400];
    if (!std::isfinite(value)) return std::string();
    if (decimals <= 0)
        std::snprintf(buf, sizeof buf, "%.0f", std::round(value));
    else
        std::snprintf(buf, sizeof buf, "%.*f", std::min(decimals, 15), value);
    return buf;
}

// The longest start of UTF-8 text of at most maxBytes bytes that splits no
// letter.
void CutUtf8(std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    text.resize(n);
}

// A letter beyond Windows-1252 is held behind this byte, which 1252 leaves
// undefined: a text without it is 1252 text.
bool BeyondCp1252(std::string_view text) { return text.find(platform::kForeignLetterMark) != std::string_view::npos; }

void AppendValue(std::string& records, std::string_view value) {
    records += char(value.size() & 0xFF);
    records += char(value.size() >> 8);
    records.append(value);
}

// One record's values as AppendValue put them, read from a spool file.
bool ReadValues(std::FILE* spool, size_t fieldCount, std::string& values) {
    values.clear();
    for (size_t i = 0; i < fieldCount; ++i) {
        unsigned char size[2];
        if (std::fread(size, 1, 2, spool) != 2) return false;
        const size_t n = size_t(size[0]) | size_t(size[1]) << 8;
        values.append(reinterpret_cast<const char*>(size), 2);
        values.resize(values.size() + n);
        if (n && std::fread(values.data() + values.size() - n, 1, n, spool) != n) return false;
    }
    return true;
}

// The bytes of a text in UTF-8.
size_t Utf8Size(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return platform::Cp1252ToUtf8(text).size();
    return text.size();
}

std::string_view WithoutTrailingBlanks(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    return text.substr(0, n);
}

std::string_view NextValue(const std::string& records, size_t& at) {
    const size_t size = size_t(static_cast<unsigned char>(records[at])) |
                        size_t(static_cast<unsigned char>(records[at + 1])) << 8;
    const std::string_view value(records.data() + at + 2, size);
    at += 2 + size;
    return value;
}

// A field name's control characters become '_': a name that starts with
// 0x0D would end the header for every reader, and a NUL would cut it short.
std::string ControlsAsUnderscores(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    return out;
}

// The longest start of a name of at most maxBytes bytes in the table's code
// page that splits no letter.
std::string CutName(const std::string& name, size_t maxBytes, bool utf8) {
    if (!utf8) return std::string(platform::CutToBytes(name, maxBytes));
    std::string cut = name;
    CutUtf8(cut, maxBytes);
    return cut;
}

// Readers look a field up by its name ignoring case, so names apart only in
// case are the same name.
std::string NameKey(const std::string& name, bool utf8) {
    return platform::UpperCaseLetters(utf8 ? platform::Utf8ToCp1252(name) : name);
}

} // namespace

int DbfFieldWidth(TQDbfFieldKind kind, int asked) { return KindWidth(kind, asked); }

int DbfDefaultFieldWidth(TQDbfFieldKind kind) {
    switch (kind) {
    case dfkNumber: return 18;
    case dfkFloat: return 20;
    case dfkText: return 254;
    default: return KindWidth(kind, 0);
    }
}

TQDbfWriterField::TQDbfWriterField(const std::string& name, TQDbfFieldKind kind, int decimals, int width)
    : FullName(name), Kind(kind) {
    const std::string kept = ControlsAsUnderscores(platform::CutToBytes(name, 10));
    std::memcpy(Descriptor, kept.data(), kept.size());
    Descriptor[11] = uint8_t(kLetters[kind < 7 ? kind : 0]);
    Descriptor[16] = uint8_t(KindWidth(kind, width));
    Descriptor[17] = uint8_t(std::clamp(decimals, 0, 255));
}

std::string TQDbfWriterField::GetName() const {
    const char* p = reinterpret_cast<const char*>(Descriptor);
    return std::string(p, strnlen(p, 11));
}

std::string TQDbfWriterField::GetValueText() const {
    const size_t width = size_t(GetWidth());
    std::string text;
    if (!Empty) {
        switch (Kind) {
        case dfkText: text = Text; break;
        case dfkDate: {
            int y = 0, m = 0, d = 0;
            DecodeDate(Number, y, m, d);
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
            text = buf;
            break;
        }
        case dfkLogical: text = Boolean ? "T" : "F"; break;
        case dfkNumber:
        case dfkFloat: text = NumberText(Number, GetDecimals()); break;
        default: break;
        }
    }
    // A letter held in several bytes goes whole or not at all.
    if (text.size() > width) text.resize(platform::CutToBytes(text, width).size());
    if (Kind == dfkText || Kind == dfkLogical) return text + std::string(width - text.size(), ' ');
    return std::string(width - text.size(), ' ') + text;
}

TQDbfIIIWriter::TQDbfIIIWriter() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Header[0] = 3;
    Header[1] = uint8_t(local.tm_year);
    Header[2] = uint8_t(local.tm_mon + 1);
    Header[3] = uint8_t(local.tm_mday);
    StoreCounts({});
}

TQDbfIIIWriter::~TQDbfIIIWriter() { Discard(); }

void TQDbfIIIWriter::StoreCounts(const std::vector<int>& widths) {
    uint32_t recordLength = 1;
    for (size_t i = 0; i < Fields.size(); ++i)
        recordLength += uint32_t(i < widths.size() ? widths[i] : Fields[i]->GetWidth());
    PutUInt32(Header + 4, uint32_t(RecordCount));
    PutUInt16(Header + 8, uint32_t(32 + 32 * Fields.size() + 1));
    PutUInt16(Header + 10, recordLength);
}

TQDbfWriterField* TQDbfIIIWriter::AddField(const std::string& name, TQDbfFieldKind kind, int decimals, int width) {
    if (kind != dfkText && kind != dfkDate && kind != dfkNumber && kind != dfkLogical && kind != dfkFloat)
        return nullptr;
    // The records written so far have the fields they had.
    if (File && Started) return nullptr;
    // The 16-bit header and record lengths bound the table.
    if (Fields.size() >= 2046) return nullptr;
    int32_t recordLength = 1 + KindWidth(kind, width);
    for (const auto& f : Fields) recordLength += f->GetWidth();
    if (recordLength > kDbfMaxRecordLength) return nullptr;
    Fields.push_back(std::make_unique<TQDbfWriterField>(name, kind, decimals, width));
    StoreCounts({});
    return Fields.back().get();
}

TQDbfWriterField* TQDbfIIIWriter::GetField(int index) const {
    return index >= 0 && index < int(Fields.size()) ? Fields[size_t(index)].get() : nullptr;
}

bool TQDbfIIIWriter::Open(const std::string& fileName) {
    Discard();
    RecordCount = 0;
    Started = false;
    Failed = false;
    Utf8 = false;
    Longest.clear();
    Cuts.clear();
    Renamed.clear();
    SpoolBytes = 0;
    Error.clear();
    StoreCounts({});
    if (!Table.Create(fileName)) return false;
    File = Table.Stream();
    return true;
}

std::vector<std::string> TQDbfIIIWriter::TableNames() {
    std::vector<std::string> names;
    std::set<std::string> asCut; // every name as cut, which a new name keeps clear of
    for (const auto& f : Fields) {
        const std::string& full = f->GetFullName();
        names.push_back(ControlsAsUnderscores(CutName(Utf8 ? platform::Cp1252ToUtf8(full) : full, 10, Utf8)));
        asCut.insert(NameKey(names.back(), Utf8));
    }
    std::set<std::string> taken;
    Renamed.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        // A name taken by an earlier field: the first "_<n>" ending, in place
        // of its last bytes, that gives a name no field has.
        for (int n = 1; !taken.insert(NameKey(names[i], Utf8)).second; ++n) {
            const std::string ending = "_" + std::to_string(n);
            const std::string name = CutName(names[i], 10 - ending.size(), Utf8) + ending;
            if (!asCut.count(NameKey(name, Utf8)) && !taken.count(NameKey(name, Utf8))) names[i] = name;
        }
        const std::string given = Utf8 ? platform::Utf8ToCp1252(names[i]) : names[i];
        if (given != Fields[i]->GetFullName()) Renamed.push_back({Fields[i]->GetFullName(), given});
    }
    return names;
}

void TQDbfIIIWriter::Discard() {
    Table.Discard();
    CodePage.Discard();
    File = nullptr;
    if (Spool) std::fclose(Spool);
    Spool = nullptr;
    Values = std::string();
    Row = std::string();
}

int32_t TQDbfIIIWriter::HeaderLength() const { return int32_t(32 + 32 * Fields.size() + 1); }

bool TQDbfIIIWriter::Start() {
    Started = true;
    Longest.assign(Fields.size(), 0);
    Widths.clear();
    for (const auto& f : Fields) Widths.push_back(f->GetWidth());
    for (const auto& f : Fields) Utf8 = Utf8 || BeyondCp1252(f->GetName());
    if (Utf8) return OpenSpool();
    // Room for the header and descriptors, written by Finish once the
    // record count is known.
    const std::string room(size_t(HeaderLength()), '\0');
    return std::fwrite(room.data(), 1, room.size(), File) == room.size();
}

bool TQDbfIIIWriter::OpenSpool() {
    // Beside the table, where the room for it is; gone from the folder at
    // once, so that nothing is left behind whatever stops the program.
    int fd = -1;
    const std::string name = platform::MakeNameBeside(Table.GetTarget(), ".$$$", [&fd](const std::string& candidate) {
        fd = ::open(platform::NativePath(candidate).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd >= 0;
    });
    if (name.empty()) return false;
    platform::DeleteFile(name);
    Spool = ::fdopen(fd, "w+b");
    if (!Spool) ::close(fd);
    return Spool != nullptr;
}

bool TQDbfIIIWriter::SwitchToUtf8() {
    Utf8 = true;
    if (!OpenSpool() || std::fflush(File) != 0) return false;
    // The records written so far, read back into the spool: their texts
    // are 1252 text within their fields, the blanks after them the field's.
    std::FILE* in = std::fopen(platform::NativePath(Table.GetTempName()).c_str(), "rb");
    if (!in) return false;
    bool ok = std::fseek(in, HeaderLength(), SEEK_SET) == 0;
    // Row and Values hold the record being written.
    std::string row, values;
    for (int32_t record = 0; ok && record < RecordCount; ++record) {
        row.resize(size_t(Header[10]) | size_t(Header[11]) << 8);
        ok = std::fread(row.data(), 1, row.size(), in) == row.size();
        values.clear();
        size_t at = 1;
        for (size_t i = 0; ok && i < Fields.size(); ++i) {
            const std::string_view value(row.data() + at, size_t(Widths[i]));
            at += value.size();
            AppendValue(values, Fields[i]->GetKind() == dfkText ? WithoutTrailingBlanks(value) : value);
        }
        ok = ok && std::fwrite(values.data(), 1, values.size(), Spool) == values.size();
        SpoolBytes += values.size();
    }
    std::fclose(in);
    return ok && ::ftruncate(::fileno(File), 0) == 0 && std::fseek(File, 0, SEEK_SET) == 0;
}

void TQDbfIIIWriter::FormatRow(const std::string& values, const std::vector<int>& widths, int32_t record) {
    Row.assign(1, ' ');
    size_t at = 0;
    for (size_t i = 0; i < Fields.size(); ++i) {
        const std::string_view value = NextValue(values, at);
        const size_t width = size_t(widths[i]);
        if (Fields[i]->GetKind() != dfkText || !Utf8) {
            // Kept as written: a value at its width, or 1252 text within it.
            Row += value;
            Row.append(width - value.size(), ' ');
            continue;
        }
        // Blanks at a text's end are the field's padding: a text that loses
        // no more than those is not cut.
        std::string text = platform::Cp1252ToUtf8(WithoutTrailingBlanks(value));
        if (text.size() > width) {
            CutUtf8(text, width);
            const std::string& name = Fields[i]->GetFullName();
            auto cut = std::find_if(Cuts.begin(), Cuts.end(), [&](const TCut& c) { return c.Field == name; });
            if (cut == Cuts.end()) cut = Cuts.insert(Cuts.end(), TCut{name, 0, record});
            ++cut->Count;
        }
        Row += text;
        Row.append(width - text.size(), ' ');
    }
}

bool TQDbfIIIWriter::WriteRecord() {
    if (!File) return false;
    if (!Started && !Start()) Failed = true;
    Values.clear();
    bool beyond = false;
    for (size_t i = 0; i < Fields.size(); ++i) {
        const TQDbfWriterField& f = *Fields[i];
        if (f.GetKind() != dfkText) {
            AppendValue(Values, f.GetValueText());
            continue;
        }
        // Cut to the field's width in letters; the bytes that takes follow
        // from the table's code page.
        std::string_view text = f.IsEmpty() ? std::string_view() : std::string_view(f.GetText());
        text = text.substr(0, platform::LetterOffset(text, size_t(f.GetWidth())));
        beyond = beyond || BeyondCp1252(text);
        if (!text.empty()) Longest[i] = std::max(Longest[i], Utf8Size(text));
        AppendValue(Values, text);
    }
    // The first text beyond 1252 makes the whole table UTF-8: from then on
    // the records wait in the spool for the widths the longest texts give.
    if (!Utf8 && beyond && !SwitchToUtf8()) Failed = true;
    if (!Failed) {
        if (Utf8) {
            Failed = std::fwrite(Values.data(), 1, Values.size(), Spool) != Values.size();
            SpoolBytes += Values.size();
        } else {
            FormatRow(Values, Widths, RecordCount + 1);
            Failed = std::fwrite(Row.data(), 1, Row.size(), File) != Row.size();
        }
    }
    ++RecordCount;
    return true;
}

bool TQDbfIIIWriter::Close() {
    if (Finish() && Commit()) return true;
    Discard();
    return false;
}

bool TQDbfIIIWriter::Finish() {
    if (!File) return false;
    if (!Started && !Start()) Failed = true;
    const size_t fieldCount = Fields.size();
    // The widths: in UTF-8 a text field grows to the bytes of its longest
    // text, within the 254 a field and the 65,535 a record can hold.
    std::vector<int> widths;
    for (const auto& f : Fields) widths.push_back(f->GetWidth());
    if (Utf8) {
        int32_t recordLength = 1;
        for (int w : widths) recordLength += w;
        for (size_t i = 0; i < fieldCount; ++i) {
            if (Fields[i]->GetKind() != dfkText) continue;
            const int32_t wanted = int32_t(std::min<size_t>(Longest[i], 254));
            const int32_t grow = std::min(std::max(0, wanted - widths[i]), kDbfMaxRecordLength - recordLength);
            widths[i] += grow;
            recordLength += grow;
        }
    }
    StoreCounts(widths);
    const std::vector<std::string> names = TableNames();
    bool ok = !Failed && std::fseek(File, 0, SEEK_SET) == 0 && std::fwrite(Header, 1, 32, File) == 32;
    for (size_t i = 0; i < fieldCount; ++i) {
        uint8_t descriptor[32];
        std::memcpy(descriptor, Fields[i]->GetDescriptor(), 32);
        descriptor[16] = uint8_t(widths[i]);
        std::memset(descriptor, 0, 11);
        std::memcpy(descriptor, names[i].data(), names[i].size());
        ok = ok && std::fwrite(descriptor, 1, 32, File) == 32;
    }
    ok = ok && std::fputc(0x0D, File) != EOF;
    if (Utf8) {
        if (BeforeReadingSpool) BeforeReadingSpool(Spool);
        ok = ok && std::fflush(Spool) == 0 && std::fseek(Spool, 0, SEEK_SET) == 0;
        // Every byte written into the spool comes back, and nothing more: a
        // record not read whole is never made a row, and a spool cut or
        // holed on the way (its records empty) fails the table.
        bool whole = true;
        for (int32_t record = 1; ok && record <= RecordCount; ++record) {
            if (!ReadValues(Spool, fieldCount, Values)) {
                whole = ok = false;
                break;
            }
            FormatRow(Values, widths, record);
            ok = std::fwrite(Row.data(), 1, Row.size(), File) == Row.size();
        }
        if (ok) {
            const long at = std::ftell(Spool);
            whole = ok = at >= 0 && uint64_t(at) == SpoolBytes && std::fgetc(Spool) == EOF;
        }
        if (!whole)
            Error = "its records, held in a work file until the table was complete, could not be read back whole";
    } else {
        ok = ok && std::fseek(File, 0, SEEK_END) == 0;
    }
    ok = ok && std::fputc(0x1A, File) != EOF;
    File = nullptr;
    if (Spool) std::fclose(Spool);
    Spool = nullptr;
    ok = Table.Finish() && ok;
    // The code page file, which other programs read the table's text by:
    // "UTF-8", or "1252" (a table without one is read as Latin-1 or raw
    // bytes, and one an earlier table left would say "UTF-8").
    if (ok) {
        ok = CodePage.Create(ChangeFileExt(Table.GetTarget(), ".cpg")) &&
             std::fputs(Utf8 ? "UTF-8" : "1252", CodePage.Stream()) != EOF;
        ok = CodePage.Finish() && ok;
    }
    if (!ok) Discard();
    return ok;
}
