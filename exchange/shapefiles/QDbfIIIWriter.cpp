#include "exchange/shapefiles/QDbfIIIWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "foundation/base/QCaptions.h"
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
    : Kind(kind) {
    const std::string_view kept = platform::CutToBytes(name, 10);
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
    StoreCounts();
}

TQDbfIIIWriter::~TQDbfIIIWriter() { Discard(); }

void TQDbfIIIWriter::StoreCounts() {
    uint32_t recordLength = 1;
    for (const auto& f : Fields) recordLength += uint32_t(f->GetWidth());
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
    StoreCounts();
    return Fields.back().get();
}

TQDbfWriterField* TQDbfIIIWriter::GetField(int index) const {
    return index >= 0 && index < int(Fields.size()) ? Fields[size_t(index)].get() : nullptr;
}

bool TQDbfIIIWriter::Open(const std::string& fileName) {
    Discard();
    RecordCount = 0;
    WriteFailed = false;
    StoreCounts();
    if (!Table.Create(fileName)) return false;
    File = Table.Stream();
    bool ok = std::fwrite(Header, 1, 32, File) == 32;
    for (const auto& f : Fields) ok = ok && std::fwrite(f->GetDescriptor(), 1, 32, File) == 32;
    ok = ok && std::fputc(0x0D, File) != EOF;
    if (!ok) Discard();
    return ok;
}

void TQDbfIIIWriter::Discard() {
    Table.Discard();
    File = nullptr;
}

bool TQDbfIIIWriter::WriteRecord() {
    if (!File) return false;
    Row.assign(1, ' ');
    for (const auto& f : Fields) Row += f->GetValueText();
    if (std::fwrite(Row.data(), 1, Row.size(), File) != Row.size()) {
        WriteFailed = true;
        return false;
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
    StoreCounts();
    bool ok = !WriteFailed && std::fputc(0x1A, File) != EOF;
    ok = std::fseek(File, 0, SEEK_SET) == 0 && std::fwrite(Header, 1, 32, File) == 32 && ok;
    File = nullptr;
    ok = Table.Finish() && ok;
    if (!ok) Table.Discard();
    return ok;
}
