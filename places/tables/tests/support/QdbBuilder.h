#pragma once
// Writes binary title tables (".qdb", versions 0 and 1) for the tests, the
// fuzz seeds and the demo data: every field type, lookup texts, an index on
// any field (record offsets sorted by the field's value, texts by ordinal
// byte order). The layout is header, descriptors, record data, the
// record-offset table, then (version 1) the lookup directory and blocks,
// then the indexes. Header fields can be set to wrong values on purpose and
// the layout tells where each part landed, for damaging a file.
//
// Header-only, so that fuzz/ and tools/ can use it without the test library.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qdbtest {

// One value; the field's type says which member is written.
struct Cell {
    int32_t Int = 0;
    double Float = 0.0;
    std::string Text;
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0; // code 9
    int32_t X = 0, Y = 0;                             // code 10
    std::vector<std::string> Objects;                 // code 5: each entry's data

    static Cell I(int32_t v) { Cell c; c.Int = v; return c; }
    static Cell F(double v) { Cell c; c.Float = v; return c; }
    static Cell T(std::string v) { Cell c; c.Text = std::move(v); return c; }
    static Cell R(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        Cell c;
        c.Left = l, c.Top = t, c.Right = r, c.Bottom = b;
        return c;
    }
    static Cell P(int32_t x, int32_t y) { Cell c; c.X = x, c.Y = y; return c; }
    static Cell O(std::vector<std::string> entries) { Cell c; c.Objects = std::move(entries); return c; }
};

struct Field {
    Field() = default;
    Field(std::string name, uint8_t type, bool indexed = false, std::vector<std::string> lookup = {})
        : Name(std::move(name)), Type(type), Indexed(indexed), Lookup(std::move(lookup))
    {
    }
    std::string Name;
    uint8_t Type = 1;
    bool Indexed = false;
    std::vector<std::string> Lookup; // version 1 only; none when empty
    uint32_t Extra1 = 0, Extra2 = 0;
};

struct Table {
    int32_t Version = 1;
    std::vector<Field> Fields;
    std::vector<std::vector<Cell>> Records; // one cell per field
    uint32_t Magic = 0x17BC331F;
    std::optional<int32_t> VersionField;    // default: Version
    std::optional<int32_t> FieldCount;      // default: the number of fields
    std::optional<int32_t> RecordCount;     // default: the number of records
    std::optional<int32_t> DataSize;        // default: the bytes of record data
};

struct Layout {
    uint32_t DataOffset = 0;
    uint32_t TableOffset = 0;
    uint32_t DirectoryOffset = 0;
    std::vector<uint32_t> RecordOffsets;   // natural order
    std::vector<uint32_t> LookupOffsets;   // per field, 0 when none
    std::vector<int32_t> IndexOffsets;     // per field, -1 when none
    std::vector<std::vector<int>> IndexOrder; // per field: record numbers (0-based) in index order
};

namespace qdb_detail {
inline void Put16(std::string& b, uint16_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}
inline void PutDouble(std::string& b, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    Put32(b, static_cast<uint32_t>(bits));
    Put32(b, static_cast<uint32_t>(bits >> 32));
}
inline void Set32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A value as the file codes it; unknown types write nothing.
inline void PutCell(std::string& b, uint8_t type, const Cell& c)
{
    switch (type) {
    case 1:
    case 6:
    case 13: Put32(b, static_cast<uint32_t>(c.Int)); break;
    case 2: {
        const size_t n = std::min<size_t>(c.Text.size(), 255);
        b.push_back(static_cast<char>(n));
        b.append(c.Text, 0, n);
        break;
    }
    case 3:
    case 4: {
        const size_t n = std::min<size_t>(c.Text.size(), 65535);
        Put16(b, static_cast<uint16_t>(n));
        b.append(c.Text, 0, n);
        break;
    }
    case 5:
        Put16(b, static_cast<uint16_t>(c.Objects.size()));
        for (const std::string& data : c.Objects) {
            std::string header(32, '\0');
            Set32(header, 20, static_cast<uint32_t>(data.size()));
            b += header;
            b += data;
        }
        break;
    case 7:
    case 8: PutDouble(b, c.Float); break;
    case 9:
        Put32(b, static_cast<uint32_t>(c.Left));
        Put32(b, static_cast<uint32_t>(c.Top));
        Put32(b, static_cast<uint32_t>(c.Right));
        Put32(b, static_cast<uint32_t>(c.Bottom));
        break;
    case 10:
        Put32(b, static_cast<uint32_t>(c.X));
        Put32(b, static_cast<uint32_t>(c.Y));
        break;
    case 11: b.push_back(static_cast<char>(static_cast<int8_t>(c.Int))); break;
    case 12: Put16(b, static_cast<uint16_t>(static_cast<int16_t>(c.Int))); break;
    default: break;
    }
}

// Index order of a field's values (ordinal bytes for texts; stable).
inline bool CellLess(uint8_t type, const Cell& a, const Cell& b)
{
    switch (type) {
    case 1:
    case 6:
    case 13: return a.Int < b.Int;
    case 11: return static_cast<int8_t>(a.Int) < static_cast<int8_t>(b.Int);
    case 12: return static_cast<int16_t>(a.Int) < static_cast<int16_t>(b.Int);
    case 2: return std::string_view(a.Text).substr(0, 255) < std::string_view(b.Text).substr(0, 255);
    case 3:
    case 4: return a.Text < b.Text;
    case 7:
    case 8: return a.Float < b.Float;
    default: return false;
    }
}
} // namespace qdb_detail

inline std::string BuildQdb(const Table& t, Layout* layoutOut = nullptr)
{
    using namespace qdb_detail;
    Layout layout;
    const size_t f = t.Fields.size(), r = t.Records.size();
    std::string out(32, '\0');
    for (const Field& field : t.Fields) {
        std::string d(88, '\0');
        const size_t n = std::min<size_t>(field.Name.size(), 67);
        d[0] = static_cast<char>(n);
        d.replace(1, n, field.Name, 0, n);
        d[68] = static_cast<char>(field.Type);
        Set32(d, 72, field.Extra1);
        Set32(d, 76, field.Extra2);
        out += d;
    }
    // Records, with each field's column size.
    layout.DataOffset = static_cast<uint32_t>(out.size());
    std::vector<uint32_t> columnSizes(f, 0);
    for (const auto& record : t.Records) {
        layout.RecordOffsets.push_back(static_cast<uint32_t>(out.size()));
        for (size_t i = 0; i < f; ++i) {
            const size_t before = out.size();
            PutCell(out, t.Fields[i].Type, i < record.size() ? record[i] : Cell{});
            columnSizes[i] += static_cast<uint32_t>(out.size() - before);
        }
    }
    const uint32_t dataSize = static_cast<uint32_t>(out.size() - layout.DataOffset);
    layout.TableOffset = static_cast<uint32_t>(out.size());
    for (uint32_t offset : layout.RecordOffsets) Put32(out, offset);
    // Version 1: the lookup directory right behind the record-offset table.
    layout.LookupOffsets.assign(f, 0);
    if (t.Version >= 1) {
        layout.DirectoryOffset = static_cast<uint32_t>(out.size());
        out.append(f * 8, '\0');
        for (size_t i = 0; i < f; ++i) {
            if (t.Fields[i].Lookup.empty()) continue;
            const size_t start = out.size();
            Put16(out, static_cast<uint16_t>(t.Fields[i].Lookup.size()));
            for (const std::string& text : t.Fields[i].Lookup) {
                Put16(out, static_cast<uint16_t>(text.size()));
                out += text;
            }
            layout.LookupOffsets[i] = static_cast<uint32_t>(start);
            Set32(out, layout.DirectoryOffset + i * 8, static_cast<uint32_t>(out.size() - start));
            Set32(out, layout.DirectoryOffset + i * 8 + 4, static_cast<uint32_t>(start));
        }
    }
    // Indexes: the record offsets sorted by the field's value.
    layout.IndexOffsets.assign(f, -1);
    layout.IndexOrder.assign(f, {});
    for (size_t i = 0; i < f; ++i) {
        if (!t.Fields[i].Indexed) continue;
        std::vector<int> order(r);
        std::iota(order.begin(), order.end(), 0);
        const uint8_t type = t.Fields[i].Type;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const Cell none{};
            const Cell& ca = i < t.Records[a].size() ? t.Records[a][i] : none;
            const Cell& cb = i < t.Records[b].size() ? t.Records[b][i] : none;
            return CellLess(type, ca, cb);
        });
        layout.IndexOffsets[i] = static_cast<int32_t>(out.size());
        for (int rec : order) Put32(out, layout.RecordOffsets[static_cast<size_t>(rec)]);
        layout.IndexOrder[i] = std::move(order);
    }
    for (size_t i = 0; i < f; ++i) {
        const size_t d = 32 + i * 88;
        Set32(out, d + 80, columnSizes[i]);
        Set32(out, d + 84, static_cast<uint32_t>(layout.IndexOffsets[i]));
    }
    Set32(out, 0, t.Magic);
    Set32(out, 4, static_cast<uint32_t>(t.VersionField.value_or(t.Version)));
    Set32(out, 8, static_cast<uint32_t>(t.FieldCount.value_or(static_cast<int32_t>(f))));
    Set32(out, 12, static_cast<uint32_t>(t.RecordCount.value_or(static_cast<int32_t>(r))));
    Set32(out, 16, static_cast<uint32_t>(t.DataSize.value_or(static_cast<int32_t>(dataSize))));
    Set32(out, 20, layout.TableOffset);
    if (layoutOut) *layoutOut = std::move(layout);
    return out;
}

inline bool WriteQdb(const std::string& path, const Table& t, Layout* layout = nullptr)
{
    const std::string bytes = BuildQdb(t, layout);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace qdbtest
