#pragma once
// Writers of the two search files the program only reads: the place file
// "TMBrakon.loc" and the road-address index "TMBrakonRoadAdresses.dat".
// Header-only, so that tests, fuzz seeds and the demo-data tool share them.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace searchfiles {

inline void PutU16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}
inline void PutI32(std::string& out, int32_t v)
{
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out += char((u >> (8 * i)) & 0xFF);
}
inline void SetI32(std::string& out, size_t at, int32_t v)
{
    const auto u = uint32_t(v);
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = char((u >> (8 * i)) & 0xFF);
}

// ---- "TMBrakon.loc"
struct LocPlace {
    int32_t X = 0, Y = 0;
    int Kind = 0;
    std::string Name;
    // Set to point the record elsewhere in the name block (-1: the name's own).
    int32_t NameOffset = -1;
    int NameLength = -1;
};

struct LocFile {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0; // y up
    int32_t Rows = 0, Columns = 0;
    std::array<int32_t, 8> Weights{0, 20000, 4000, 1000, 1000, 500, 200, 100};
    std::array<int32_t, 8> Reaches{0, 150000, 100000, 50000, 40000, 20000, 10000, 10000};
    std::vector<LocPlace> Places;
    uint32_t Magic = 0x376D1EF7;
    uint32_t Zero = 0;
    // When set, written in place of the true sizes.
    std::optional<int32_t> PlaceBytes, NameBytes;

    // The header alone (108 bytes), with the sizes the body will have.
    std::string Header() const
    {
        std::string names;
        for (const LocPlace& p : Places) names += p.Name;
        std::string out;
        PutI32(out, int32_t(Magic));
        PutI32(out, int32_t(Zero));
        PutI32(out, 0);
        for (int32_t v : {Left, Top, Right, Bottom, Rows, Columns}) PutI32(out, v);
        PutI32(out, PlaceBytes ? *PlaceBytes : int32_t(Places.size() * 16));
        PutI32(out, NameBytes ? *NameBytes : int32_t(names.size()));
        for (int32_t w : Weights) PutI32(out, w);
        for (int32_t r : Reaches) PutI32(out, r);
        return out;
    }

    std::string Bytes() const
    {
        std::string out = Header();
        std::string names;
        for (const LocPlace& p : Places) {
            const int32_t offset = p.NameOffset >= 0 ? p.NameOffset : int32_t(names.size());
            const int length = p.NameLength >= 0 ? p.NameLength : int(p.Name.size());
            names += p.Name;
            PutI32(out, p.X);
            PutI32(out, p.Y);
            out += char(uint8_t(p.Kind));
            out += char(uint8_t(length));
            out += std::string(2, '\0');
            PutI32(out, offset);
        }
        return out + names;
    }
};

// ---- "TMBrakonRoadAdresses.dat"
struct RoadNumber {
    uint16_t A = 0, B = 0;
    int32_t X = 0, Y = 0;
};

struct Road {
    std::string Name;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0; // y up
    int32_t X = 0, Y = 0;                             // the point named after a place
    std::vector<RoadNumber> Numbers;
    // When set, written in place of the true values.
    int32_t NameOffset = -1, NameLength = -1;
    int32_t First = -1, Last = -1;
};

struct AddressFile {
    std::vector<Road> Roads; // written in the order given (sort them first)
    uint32_t Magic = 0x00919CD8;
    uint32_t Zero = 0;

    std::string Bytes() const
    {
        const size_t n = Roads.size();
        std::string names;
        std::vector<int32_t> nameAt;
        for (const Road& r : Roads) {
            nameAt.push_back(int32_t(28 + n * 48 + names.size()));
            names += r.Name;
        }
        const size_t numbersAt = 28 + n * 48 + names.size();
        std::string out;
        PutI32(out, int32_t(Magic));
        PutI32(out, int32_t(Zero));
        PutI32(out, int32_t(n));
        PutI32(out, 0);
        PutI32(out, 0);
        PutI32(out, int32_t(numbersAt));
        PutI32(out, 0);
        int32_t next = 1;
        std::string numbers;
        for (size_t i = 0; i < n; ++i) {
            const Road& r = Roads[i];
            for (int32_t v : {r.Left, r.Top, r.Right, r.Bottom, r.X, r.Y, 0, 0}) PutI32(out, v);
            PutI32(out, r.NameOffset >= 0 ? r.NameOffset : nameAt[i]);
            PutI32(out, r.NameLength >= 0 ? r.NameLength : int32_t(r.Name.size()));
            const int32_t first = r.Numbers.empty() ? 0 : next;
            const int32_t last = r.Numbers.empty() ? 0 : next + int32_t(r.Numbers.size()) - 1;
            PutI32(out, r.First >= 0 ? r.First : first);
            PutI32(out, r.Last >= 0 ? r.Last : last);
            for (const RoadNumber& k : r.Numbers) {
                PutU16(numbers, k.A);
                PutU16(numbers, k.B);
                PutI32(numbers, k.X);
                PutI32(numbers, k.Y);
            }
            next += int32_t(r.Numbers.size());
        }
        return out + names + numbers;
    }
};

// The order of the index: names compared with a to z upper-cased, byte by byte.
inline std::string IndexKey(const std::string& name)
{
    std::string key = name;
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return key;
}
inline void SortRoads(std::vector<Road>& roads)
{
    std::stable_sort(roads.begin(), roads.end(), [](const Road& a, const Road& b) {
        const std::string ka = IndexKey(a.Name), kb = IndexKey(b.Name);
        return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end(),
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); });
    });
}

} // namespace searchfiles
