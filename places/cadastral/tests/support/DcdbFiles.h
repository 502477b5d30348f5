/*
 * Builds each file as a byte string in memory from a plain struct, and leaves writing to disk as a
 * separate step. The Put helpers append little-endian numbers, and the builders take offsets from
 * the size of what has been appended so far, so the order of the appends is part of the layout.
 * Nothing is sorted or checked here: input that is out of order or too long goes into the bytes as
 * it comes or is cut to its field.
 */
#pragma once
// Writes the cadastral data files for the tests and fuzz seeds, from their
// layouts: the appellation trio "TMDcdbApp.dax/.dai/.dab", the legal file
// "TMDcdbLegal.dat" and the encumbrance file "TMDcdbTitle.enc". Header
// fields can be overridden to damage a file on purpose.
//
// Header-only, so that fuzz/ and bench/ can use it without the test library.
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace dcdbtest {

using Bytes = std::string;

// Keeps the low byte only, so a length of 300 is written as 44.
inline void Put8(Bytes& b, uint32_t v) { b.push_back(static_cast<char>(v & 0xFF)); }
inline void Put16(Bytes& b, uint32_t v) { Put8(b, v), Put8(b, v >> 8); }
// Low half first: 0x14C92889 becomes the bytes 89 28 C9 14.
inline void Put32(Bytes& b, uint32_t v) { Put16(b, v), Put16(b, v >> 16); }
// Overwrites four bytes in place and does not grow the string, so at + 4 must not exceed its size.
inline void Set32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Replaces an existing file but creates no folders; if the file cannot be opened, the write does
// nothing and the result is false. Binary mode keeps newline bytes from being translated on
// Windows.
inline bool WriteBytes(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// One parcel's appellation.
struct Appellation {
    int32_t Parcel = 0;
    uint8_t Type = 1;
    uint16_t ParcelType = 0;
    uint16_t Other1 = 0;
    uint8_t Other2 = 0;
    uint8_t ValuePosition = 0;
    // The first six lengths are stored in one byte each and the seventh in two, so only the last
    // text may be longer than 255 bytes.
    std::array<std::string, 7> Texts;
};

struct AppellationFiles {
    // Dax has 12 bytes per parcel (id, text offset, record number), Dai a 23-byte record, and Dab
    // the texts run together without separators.
    Bytes Dax, Dai, Dab;
};

// Entries in the order given (the caller sorts them).
inline AppellationFiles BuildAppellation(const std::vector<Appellation>& parcels)
{
    AppellationFiles f;
    int32_t record = 0;
    for (const Appellation& a : parcels) {
        Put32(f.Dax, static_cast<uint32_t>(a.Parcel));
        // Taken before this parcel's texts are appended, so it marks their start. If the first
        // parcel's texts total 11 bytes, the second gets offset 11.
        Put32(f.Dax, static_cast<uint32_t>(f.Dab.size()));
        // Record numbers count from 1, so record n starts at byte 23 * (n - 1) of Dai.
        Put32(f.Dax, static_cast<uint32_t>(++record));
        f.Dai += Bytes(8, 'x');
        Put8(f.Dai, a.Type);
        Put16(f.Dai, a.ParcelType);
        Put16(f.Dai, a.Other1);
        Put8(f.Dai, a.Other2);
        Put8(f.Dai, a.ValuePosition);
        for (int i = 0; i < 6; ++i) Put8(f.Dai, static_cast<uint32_t>(a.Texts[static_cast<size_t>(i)].size()));
        Put16(f.Dai, static_cast<uint32_t>(a.Texts[6].size()));
        for (const std::string& t : a.Texts) f.Dab += t;
    }
    return f;
}

// The folder needs its trailing slash, as the names are simply joined. Writing stops at the first
// failure, and files already written stay.
inline bool WriteAppellation(const std::string& folder, const AppellationFiles& f, const std::string& stem = "TMDcdbApp")
{
    return WriteBytes(folder + stem + ".dax", f.Dax) && WriteBytes(folder + stem + ".dai", f.Dai) &&
           WriteBytes(folder + stem + ".dab", f.Dab);
}

// A legal block: items of a code byte and a value.
struct LegalItem {
    uint8_t Code;
    std::string Text; // code 4: one byte, the estate-type record number
};

// Items follow each other with no length or end mark: {2, "NA1/1"} and {5, "J Smith"} make 6 + 8 =
// 14 bytes.
inline Bytes Block(const std::vector<LegalItem>& items)
{
    Bytes b;
    for (const LegalItem& i : items) {
        Put8(b, i.Code);
        b += i.Text;
    }
    return b;
}

struct LegalEntry {
    int32_t Parcel = 0;
    Bytes Block;
};

struct EstateType {
    std::string Code, Name;
};

struct LegalFile {
    std::vector<LegalEntry> Entries; // sorted by the caller
    std::vector<EstateType> Estates;
    // These sizes shape the real records. EntrySizeField and EstateSizeField change only what the
    // header says, so the two can be made to disagree.
    uint32_t EntrySize = 12;
    uint32_t EstateSize = 64;
    // Overrides of the header, for damage.
    std::optional<uint32_t> EntryCount, EstateCount, IndexOffset, BlockArea, EstateOffset, EntrySizeField,
        EstateSizeField;
    // Changes the size stated for the first entry only; its block keeps its real length.
    std::optional<uint16_t> FirstBlockSize;
};

// Preamble, header, estate-type records, index, block area.
inline Bytes BuildLegal(const LegalFile& f)
{
    Bytes estates;
    for (const EstateType& e : f.Estates) {
        Bytes r;
        Put8(r, static_cast<uint32_t>(e.Code.size()));
        r += e.Code;
        // The code has four bytes after its length byte; a longer one is cut, though the length
        // byte still gives the full size.
        r.resize(5, '\0');
        Put8(r, static_cast<uint32_t>(e.Name.size()));
        r += e.Name;
        r.resize(f.EstateSize, '\0');
        estates += r;
    }
    Bytes blocks, index;
    for (size_t i = 0; i < f.Entries.size(); ++i) {
        const LegalEntry& e = f.Entries[i];
        Bytes entry;
        Put32(entry, static_cast<uint32_t>(e.Parcel));
        // Counted from the start of the block area, not of the file.
        Put32(entry, static_cast<uint32_t>(blocks.size()));
        Put16(entry, i == 0 && f.FirstBlockSize ? *f.FirstBlockSize : static_cast<uint32_t>(e.Block.size()));
        // The fields take 10 bytes, so the usual size of 12 adds two zero bytes and a size under
        // 10 cuts into them.
        entry.resize(f.EntrySize, '\0');
        index += entry;
        blocks += e.Block;
    }
    // The header is 12 bytes of preamble and ten 32-bit fields, 52 in all. With no estates and two
    // entries of 12 bytes, the index is at 52 and the blocks at 76.
    const uint32_t estateAt = 52, indexAt = estateAt + static_cast<uint32_t>(estates.size());
    const uint32_t blockAt = indexAt + static_cast<uint32_t>(index.size());
    Bytes out = "LEGALDATA v1";
    Put32(out, f.EntryCount.value_or(static_cast<uint32_t>(f.Entries.size())));
    Put32(out, f.EstateCount.value_or(static_cast<uint32_t>(f.Estates.size())));
    Put32(out, f.IndexOffset.value_or(indexAt));
    Put32(out, 0);
    Put32(out, f.EntrySizeField.value_or(f.EntrySize));
    Put32(out, f.BlockArea.value_or(blockAt));
    Put32(out, 0);
    Put32(out, f.EstateOffset.value_or(estateAt));
    Put32(out, 0);
    Put32(out, f.EstateSizeField.value_or(f.EstateSize));
    return out + estates + index + blocks;
}

struct EncumbranceFile {
    std::vector<std::pair<int32_t, uint8_t>> Parcels; // sorted by the caller
    std::array<std::string, 16> Names;
    uint32_t Magic = 0x14C92889;
    std::optional<int32_t> Count;
    std::optional<uint32_t> NamesOffset;
};

inline Bytes BuildEncumbrance(const EncumbranceFile& f)
{
    Bytes out;
    Put32(out, f.Magic);
    out += Bytes(8, '\0');
    Put32(out, static_cast<uint32_t>(f.Count.value_or(static_cast<int32_t>(f.Parcels.size()))));
    // The header takes 24 bytes and each parcel 12, so four parcels put the names at 72. An
    // overridden Count does not move them.
    const auto namesAt = static_cast<uint32_t>(24 + 12 * f.Parcels.size());
    Put32(out, f.NamesOffset.value_or(namesAt));
    Put32(out, 0);
    for (const auto& [id, category] : f.Parcels) {
        Put32(out, static_cast<uint32_t>(id));
        Put32(out, 0xDEADBEEF);
        // The category fills the second-lowest byte: 3 gives 0xFF0003FF.
        Put32(out, 0xFF0000FFu | static_cast<uint32_t>(category) << 8);
    }
    // Every name ends with a zero byte, so sixteen terminators are written whatever the names
    // hold.
    for (const std::string& n : f.Names) out += n + '\0';
    return out;
}

} // namespace dcdbtest
