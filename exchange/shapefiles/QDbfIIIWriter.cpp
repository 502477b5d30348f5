#include "exchange/shapefiles/QDbfIIIWriter.h"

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
    Utf8 = false;
    Cuts.clear();
    Renamed.clear();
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
    Records.clear();
    Records.shrink_to_fit();
}

bool TQDbfIIIWriter::WriteRecord() {
    if (!File) return false;
    for (const auto& f : Fields) {
        if (f->GetKind() != dfkText) {
            AppendValue(Records, f->GetValueText());
            continue;
        }
        // Cut to the field's width in letters; the bytes that takes are
        // decided in Finish, by the table's code page.
        const std::string_view text = f->IsEmpty() ? std::string_view() : std::string_view(f->GetText());
        AppendValue(Records, text.substr(0, platform::LetterOffset(text, size_t(f->GetWidth()))));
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
    const size_t fieldCount = Fields.size();
    // The code page: UTF-8 as soon as one name or text needs it.
    Utf8 = false;
    for (const auto& f : Fields) Utf8 = Utf8 || BeyondCp1252(f->GetName());
    for (size_t at = 0, i = 0; !Utf8 && at < Records.size(); i = (i + 1) % fieldCount) {
        const std::string_view value = NextValue(Records, at);
        Utf8 = Fields[i]->GetKind() == dfkText && BeyondCp1252(value);
    }
    // The widths: in UTF-8 a text field grows to the bytes of its longest
    // text, within the 254 a field and the 65,535 a record can hold.
    std::vector<int> widths;
    for (const auto& f : Fields) widths.push_back(f->GetWidth());
    if (Utf8) {
        std::vector<size_t> longest(fieldCount, 0);
        for (size_t at = 0, i = 0; at < Records.size(); i = (i + 1) % fieldCount) {
            const std::string_view value = NextValue(Records, at);
            if (Fields[i]->GetKind() == dfkText && !value.empty())
                longest[i] = std::max(longest[i], platform::Cp1252ToUtf8(value).size());
        }
        int32_t recordLength = 1;
        for (int w : widths) recordLength += w;
        for (size_t i = 0; i < fieldCount; ++i) {
            if (Fields[i]->GetKind() != dfkText) continue;
            const int32_t wanted = int32_t(std::min<size_t>(longest[i], 254));
            const int32_t grow = std::min(std::max(0, wanted - widths[i]), kDbfMaxRecordLength - recordLength);
            widths[i] += grow;
            recordLength += grow;
        }
    }
    StoreCounts(widths);
    const std::vector<std::string> names = TableNames();
    bool ok = std::fwrite(Header, 1, 32, File) == 32;
    for (size_t i = 0; i < fieldCount; ++i) {
        uint8_t descriptor[32];
        std::memcpy(descriptor, Fields[i]->GetDescriptor(), 32);
        descriptor[16] = uint8_t(widths[i]);
        std::memset(descriptor, 0, 11);
        std::memcpy(descriptor, names[i].data(), names[i].size());
        ok = ok && std::fwrite(descriptor, 1, 32, File) == 32;
    }
    ok = ok && std::fputc(0x0D, File) != EOF;
    std::string row;
    size_t at = 0;
    for (int32_t record = 1; ok && record <= RecordCount; ++record) {
        row.assign(1, ' ');
        for (size_t i = 0; i < fieldCount; ++i) {
            const std::string_view value = NextValue(Records, at);
            const size_t width = size_t(widths[i]);
            if (Fields[i]->GetKind() != dfkText || !Utf8) {
                // Kept as written: a value at its width, or 1252 text within it.
                row += value;
                row.append(width - value.size(), ' ');
                continue;
            }
            std::string text = platform::Cp1252ToUtf8(value);
            if (text.size() > width) {
                CutUtf8(text, width);
                const std::string& name = Fields[i]->GetFullName();
                auto cut = std::find_if(Cuts.begin(), Cuts.end(), [&](const TCut& c) { return c.Field == name; });
                if (cut == Cuts.end()) cut = Cuts.insert(Cuts.end(), TCut{name, 0, record});
                ++cut->Count;
            }
            row += text;
            row.append(width - text.size(), ' ');
        }
        ok = std::fwrite(row.data(), 1, row.size(), File) == row.size();
    }
    ok = ok && std::fputc(0x1A, File) != EOF;
    File = nullptr;
    Records.clear();
    Records.shrink_to_fit();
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
