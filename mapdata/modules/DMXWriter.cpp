#include "mapdata/modules/DMXWriter.h"

#include <cstring>

#include "foundation/base/QSError.h"
#include "platform/core/Files.h"

namespace {

void PutU16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

} // namespace

void TDMXContainerWriter::AddMember(const std::string& name, std::vector<uint8_t> bytes) {
    if (name.empty() || name.size() > kDMXMaxNameLength || TrimBlanks(name) != name)
        throw EQSError("Invalid container member name \"" + name + "\"");
    for (const Member& m : Members)
        if (SameTextAscii(m.Name, name)) throw EQSError("Duplicate container member name \"" + name + "\"");
    Members.push_back({name, std::move(bytes)});
}

std::vector<uint8_t> TDMXContainerWriter::Build(uint16_t version) const {
    const size_t dataStart = kDMXHeaderSize + kDMXEntrySize * Members.size();
    size_t total = dataStart;
    for (const Member& m : Members) total += m.Bytes.size();
    if (total > UINT32_MAX) throw EQSError("Container larger than 4 GB");
    std::vector<uint8_t> out(total, 0);
    PutU16(out, 0, version);
    PutU32(out, 4, static_cast<uint32_t>(Members.size()));
    size_t offset = 0;
    for (size_t i = 0; i < Members.size(); ++i) {
        const Member& m = Members[i];
        const size_t e = kDMXHeaderSize + kDMXEntrySize * i;
        out[e] = static_cast<uint8_t>(m.Name.size());
        std::memcpy(out.data() + e + 1, m.Name.data(), m.Name.size());
        PutU32(out, e + 52, static_cast<uint32_t>(offset));
        PutU32(out, e + 56, static_cast<uint32_t>(m.Bytes.size()));
        if (!m.Bytes.empty()) std::memcpy(out.data() + dataStart + offset, m.Bytes.data(), m.Bytes.size());
        offset += m.Bytes.size();
    }
    return out;
}

bool TDMXContainerWriter::SaveToFile(const std::string& fileName, std::string& errorText,
                                     uint16_t version) const {
    return SaveDataFile(fileName, Build(version), errorText);
}

bool SaveDataFile(const std::string& fileName, const std::vector<uint8_t>& bytes, std::string& errorText) {
    errorText.clear();
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (platform::WriteFileSafely(fileName, data)) return true;
    errorText = "Cannot write " + fileName;
    return false;
}
