// Arbitrary bytes as a binary title table (".qdb"): a flag byte, a key of up
// to 7 bytes, then the file. A damaged table is refused or its records fail
// to read, never a fault; one that opens is walked in every index order and
// searched on every indexed field, and a range found lies inside the table
// with matching values at both ends.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "places/tables/QCrsBinReader.h"

namespace {

bool Matches(const TQCrsBinReaderField& f)
{
    if (IsBCRSIntegerType(f.FieldType)) return f.IntValue == f.KeyInt;
    if (f.FieldType == bcrsShortText || f.FieldType == bcrsText || f.FieldType == bcrsMemo)
        return (f.PrefixMatch ? f.TextValue.substr(0, f.KeyText.size()) : f.TextValue) == f.KeyText;
    if (f.FieldType == bcrsDouble || f.FieldType == bcrsDateTime)
        return !(f.FloatValue < f.KeyFloat) && !(f.FloatValue > f.KeyFloat);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    const size_t keyLength = std::min<size_t>(data[1] % 8, size - 2);
    const std::string key(reinterpret_cast<const char*>(data + 2), keyLength);
    const size_t head = 2 + keyLength;
    const std::string path = fuzzsupport::WriteScratchFile("fuzz.qdb", data + head, size - head);

    TQCrsBinReader reader;
    reader.KeepOpen = (flags & 1) != 0;
    if (!reader.Open(path, (flags & 2) ? "NAME" : "")) {
        if (reader.Active() || reader.RecordCount() != 0 || reader.FieldCount() != 0) __builtin_trap();
        return 0;
    }
    const int32_t records = reader.RecordCount();
    if (records < 1 || reader.RecNo() != 1) __builtin_trap();
    volatile size_t sink = 0;
    for (int f = -1; f < reader.FieldCount(); ++f) {
        reader.SetIndexName(f < 0 ? std::string() : reader.Fields(f)->Name);
        for (int32_t p = 1; p <= records && p <= 64; ++p)
            if (reader.GoTo(p))
                for (int g = 0; g < reader.FieldCount(); ++g) sink = sink + reader.Fields(g)->AsText().size();
        if (f < 0 || !reader.Fields(f)->HasIndex()) continue;
        TQCrsBinReaderField& field = *reader.Fields(f);
        field.PrefixMatch = (flags & 4) != 0;
        field.KeyText = key;
        field.KeyInt = key.size() >= 4 ? static_cast<int32_t>(static_cast<uint8_t>(key[0]) | key[1] << 8) : keyLength;
        field.KeyFloat = keyLength;
        const std::string indexName = reader.IndexName();
        const int32_t recNo = reader.RecNo();
        int32_t first = 0, last = 0;
        if (!field.FindRange(first, last)) continue;
        if (first < 1 || last < first || last > records) __builtin_trap();
        if (reader.IndexName() != indexName || reader.RecNo() != recNo) __builtin_trap();
        // Both ends were compared equal to the key: read again in the
        // field's order, they match (also in a damaged, unsorted index).
        if (reader.FieldIndex(field.Name) != f) continue;
        reader.SetIndexName(field.Name);
        for (int32_t p : {first, last})
            if (!reader.GoTo(p) || !Matches(field)) __builtin_trap();
    }
    return 0;
}
