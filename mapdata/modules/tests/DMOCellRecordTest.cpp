// A cell read from a stream is the same item whichever way its record is
// read: records of the shape data sets are written in take a one-pass
// reader, every other record the item stream's general one.
#include "mapdata/modules/DMOProxy.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/objects/QItemStream.h"
#include "mapdata/modules/DMXStream.h"
#include "mapdata/modules/tests/support/DMOFixtures.h"

namespace {

// One entry in its stored form. Value holds the bytes that follow the sub-type, including the
// length prefix of a string or binary, so a case can damage a length by changing the first bytes
// of Value.
struct CellRecordEntry {
    std::string Tag;
    uint16_t Kind = 0;
    uint16_t SubType = 0;
    std::vector<uint8_t> Value;
};

// Writes the lowest bytes of v, low byte first. Higher bytes are dropped, so -200 in four bytes
// becomes 38 FF FF FF.
void CellRecordPut(std::vector<uint8_t>& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

CellRecordEntry CellNumber(const std::string& tag, uint16_t subType, int64_t v) {
    CellRecordEntry e{tag, ptNumber, subType, {}};
    // Any sub-type other than the two small ones gets four bytes, so a real, which takes eight,
    // cannot be made here and is put together by hand in its case.
    CellRecordPut(e.Value, static_cast<uint64_t>(v), subType == pstUInt8 ? 1 : subType == pstUInt16 ? 2 : 4);
    return e;
}

CellRecordEntry CellString(const std::string& tag, const std::string& text) {
    CellRecordEntry e{tag, ptString, pstPlain, {}};
    // Strings carry a two-byte length, binaries a four-byte one. Changes to Value have to skip the
    // right number of bytes to reach the content.
    CellRecordPut(e.Value, text.size(), 2);
    e.Value.insert(e.Value.end(), text.begin(), text.end());
    return e;
}

CellRecordEntry CellBinary(const std::string& tag, uint16_t subType, const std::vector<uint8_t>& bytes) {
    CellRecordEntry e{tag, ptBinary, subType, {}};
    CellRecordPut(e.Value, bytes.size(), 4);
    e.Value.insert(e.Value.end(), bytes.begin(), bytes.end());
    return e;
}

// A data set's record (a container record without children) of the entries.
std::vector<uint8_t> CellRecordOf(const std::vector<CellRecordEntry>& entries, int16_t classCode = 105) {
    std::vector<uint8_t> out;
    CellRecordPut(out, 1, 1);
    CellRecordPut(out, 0, 1);
    CellRecordPut(out, static_cast<uint16_t>(classCode), 2);
    CellRecordPut(out, 0, 4); // the size, below
    CellRecordPut(out, entries.size(), 2);
    CellRecordPut(out, 0, 2);
    for (const auto& e : entries) {
        CellRecordPut(out, e.Tag.size(), 2);
        out.insert(out.end(), e.Tag.begin(), e.Tag.end());
        CellRecordPut(out, e.Kind, 2);
        CellRecordPut(out, e.SubType, 2);
        out.insert(out.end(), e.Value.begin(), e.Value.end());
    }
    CellRecordPut(out, 0, 2); // no children
    const auto size = static_cast<uint32_t>(out.size());
    // Filled in last because the size covers the whole record, header and child count included. A
    // record without entries has 12 + 2 = 14 bytes.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

// Takes the sides in the order left, bottom, right, top and puts them in TRect's order. The y axis
// points up: (100, 200, 30000, 40000) gives Top 40000 and Bottom 200.
TRect CellRecordWorld(int32_t left, int32_t bottom, int32_t right, int32_t top) { return TRect{left, top, right, bottom}; }

// A table starts with four bytes, the tag and two zeros, and the rest is filled evenly. The size
// must be at least 4.
std::vector<uint8_t> CellRecordTable(uint16_t tag, size_t size, uint8_t fill) {
    std::vector<uint8_t> t(size, fill);
    t[0] = static_cast<uint8_t>(tag);
    t[1] = static_cast<uint8_t>(tag >> 8);
    t[2] = t[3] = 0;
    return t;
}

// The entries of a cell as the data-set writer stores them, in order.
std::vector<CellRecordEntry> UsualCellEntries() {
    // The block's bottom is 200 while the DBNB entry says -200, so the value test can tell that
    // the bounds come from the entries and not from the block.
    const TQMOBlock block = testsupport::SyntheticBlock(CellRecordWorld(100, 200, 30000, 40000), 3, 5, 1);
    return {
        CellNumber("U", pstInt32, 4711),
        CellString("D", "Cell 12 of the second level"),
        CellBinary("MPD", 28, block),
        CellNumber("DBNT", pstInt32, 40000),
        CellNumber("DBNL", pstInt32, 100),
        CellNumber("DBNR", pstInt32, 30000),
        CellNumber("DBNB", pstInt32, -200),
        CellNumber("NLAW", pstInt32, 5000),
        CellNumber("NLAH", pstInt32, 6000),
        CellNumber("RCNT", pstUInt16, 2),
        CellNumber("CCNT", pstUInt16, 3),
        CellBinary("CHIN", kChildInfoTag, CellRecordTable(kChildInfoTag, 4 + 4 * 6, 0x11)),
        CellNumber("RMOD", pstUInt8, 1),
        CellNumber("CODO", pstInt32, 1234),
    };
}

// Everything a read cell holds, or nothing when no cell was read.
struct CellRecordState {
    std::string Name;
    int32_t StoredID = 0;
    TRect Bounds{};
    int32_t NextWidth = 0, NextHeight = 0;
    int Rows = 0, Columns = 0, Packing = 0;
    int32_t OffsetTable = 0;
    std::vector<uint8_t> ChildInfo, ChildExist, MapData;
    int64_t ChildInfoCount = 0;
    bool LoadedBitmap = false, OwnsMapData = false;
    std::string MapDataError;
    uint32_t Pending = 0, State = 0;
    int32_t Updates = 0;
};

CellRecordState CellRecordStateOf(TDMOProxy* ds) {
    CellRecordState s;
    s.Name = ds->GetDisplayName();
    s.StoredID = ds->GetStoredID();
    s.Bounds = ds->GetDrawBounds();
    s.NextWidth = ds->GetNextLayerWidth();
    s.NextHeight = ds->GetNextLayerHeight();
    s.Rows = ds->GetRowCount();
    s.Columns = ds->GetColumnCount();
    s.Packing = ds->GetRelativeMOData();
    s.OffsetTable = ds->GetChildOffsetDataOffset();
    uint32_t size = 0;
    // A null pointer leaves the vector empty, and size is used only when there is a table. Both
    // readers' cells pass through these getters in the same order, so a getter with an effect of
    // its own would act alike on both.
    if (const uint8_t* p = ds->GetChildInfo(size)) s.ChildInfo.assign(p, p + size);
    if (const uint8_t* p = ds->GetChildExist(size)) s.ChildExist.assign(p, p + size);
    int32_t blockSize = 0;
    if (const uint8_t* p = ds->GetMapData(blockSize)) s.MapData.assign(p, p + blockSize);
    s.ChildInfoCount = ds->GetChildInfoCount();
    s.LoadedBitmap = ds->HasLoadedBitmap();
    s.OwnsMapData = ds->OwnsMapData();
    s.MapDataError = ds->GetMapDataError();
    s.Pending = ds->GetPendingFlags();
    s.State = ds->GetStateFlags();
    s.Updates = ds->GetUpdateCount();
    return s;
}

// The cell as the reader of a grid's cells gives it.
std::optional<CellRecordState> CellReadFromStream(const std::vector<uint8_t>& record) {
    auto parent = NewItem<TDMOProxy>(nullptr, 1, "Grid");
    TDMXMemoryStream in(record.data(), record.size());
    // The cell belongs to the grid, as the parent check confirms, so it is not deleted here and
    // goes with parent. There is no try block: a bad record has to come back as null, and an
    // exception would fail the test.
    auto* cell = static_cast<TDMOProxy*>(ReadDataSetCell(in, parent.get(), 0, 0, 0));
    if (!cell) return std::nullopt;
    EXPECT_EQ(cell->GetParent(), parent.get());
    return CellRecordStateOf(cell);
}

// The same record read by the item stream into a new cell of that grid.
std::optional<CellRecordState> CellReadByItemStream(const std::vector<uint8_t>& record) {
    auto parent = NewItem<TDMOProxy>(nullptr, 1, "Grid");
    // The name is taken from a grid like the other reader's, so that a record without a name entry
    // ends with the same generated name. The cell has no parent here, hence the unique_ptr.
    std::unique_ptr<TQCItem> cell(TDMOProxy::StaticClass().CreateInstance(nullptr, 2, parent->GetNewChildName(105)));
    try {
        // The item stream refuses a record either by skipping it or by throwing; both become an
        // empty result, to be compared with the other reader's null.
        if (UnpackItem(cell.get(), record.data(), record.size(), false, false, nullptr, false).Skipped)
            return std::nullopt;
        cell->AfterLoad(false);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return CellRecordStateOf(static_cast<TDMOProxy*>(cell.get()));
}

struct CellRecordCase {
    const char* Name;
    std::vector<uint8_t> Record;
    bool Read; // whether a cell comes of it
};

std::vector<CellRecordCase> CellRecordCases() {
    std::vector<CellRecordCase> cases;
    const auto usual = UsualCellEntries();
    // Changes a copy of the usual entries and encodes it afresh, so the entry count and record
    // size stay right and the change made is the only difference.
    auto with = [&](auto change) {
        auto entries = usual;
        change(entries);
        return CellRecordOf(entries);
    };
    auto erase = [](std::vector<CellRecordEntry>& es, const std::string& tag) {
        for (size_t i = 0; i < es.size(); ++i)
            if (es[i].Tag == tag) {
                es.erase(es.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    };
    // Throws on a tag that is not there; otherwise a mistyped tag would quietly test the usual
    // record. The reference is valid only until entries are inserted or erased.
    auto find = [](std::vector<CellRecordEntry>& es, const std::string& tag) -> CellRecordEntry& {
        for (auto& e : es)
            if (e.Tag == tag) return e;
        throw std::logic_error("no entry " + tag);
    };

    cases.push_back({"usual order", CellRecordOf(usual), true});
    {
        // As the program's own writer stores a cell.
        auto ds = NewItem<TDMOProxy>(nullptr, 77, "Written cell");
        ds->SetDrawBounds(CellRecordWorld(10, 20, 30000, 40000));
        ds->SetGrid(0, 0);
        ds->SetRelativeMOData(2);
        const TQMOBlock block = testsupport::SyntheticBlock(CellRecordWorld(10, 20, 30000, 40000), 4, 6, 2);
        ds->SetMapData(static_cast<int32_t>(block.size()), block.data());
        cases.push_back({"as written", PackItem(ds.get(), false, false), true});
    }
    cases.push_back({"with a cell-existence table", with([&](auto& es) {
                         erase(es, "CHIN");
                         // With CHIN gone, index 12 is CODO, so the new table lands between RMOD
                         // and CODO.
                         es.insert(es.begin() + 12, CellBinary("CHED", kChildExistTag,
                                                               CellRecordTable(kChildExistTag, 5, 0xA0)));
                     }),
                     true});
    cases.push_back({"out of order", with([](auto& es) { std::swap(es[3], es[5]); }), true});
    cases.push_back({"map data last", with([](auto& es) {
                         auto mpd = es[2];
                         es.erase(es.begin() + 2);
                         es.push_back(mpd);
                     }),
                     true});
    // The second DBNT comes after all the others. The case does not say which value wins, only
    // that both readers must choose the same.
    cases.push_back({"an entry twice", with([](auto& es) { es.push_back(CellNumber("DBNT", pstInt32, 7)); }), true});
    cases.push_back({"an unknown entry", with([](auto& es) { es.insert(es.begin() + 4, CellNumber("XTRA", pstInt32, 5)); }),
                     true});
    cases.push_back({"an unknown entry at the end", with([](auto& es) { es.push_back(CellString("ZZZ", "note")); }),
                     true});
    cases.push_back({"unknown longer tags", with([](auto& es) {
                         // Both tags begin with a known one, DBNT and D, so a reader that compares
                         // only the start would take them for it. The later position is inserted
                         // first, so that index 5 still counts from the usual order.
                         es.insert(es.begin() + 5, CellNumber("DBNTX", pstInt32, 5));
                         es.insert(es.begin() + 1, CellString("DISPLAYNAME", "other"));
                     }),
                     true});
    cases.push_back({"a tag cut short", with([&](auto& es) { find(es, "CCNT").Tag = "CCN"; }), true});
    cases.push_back({"a tag in other letters", with([&](auto& es) { find(es, "DBNR").Tag = "dbnr"; }), true});
    cases.push_back({"the item count, which is never stored", with([](auto& es) { es.insert(es.begin() + 2, CellNumber("I", pstUInt16, 9)); }),
                     true});
    cases.push_back({"no map data", with([&](auto& es) { erase(es, "MPD"); }), true});
    cases.push_back({"no name", with([&](auto& es) { erase(es, "D"); }), true});
    cases.push_back({"no ID", with([&](auto& es) { erase(es, "U"); }), true});
    cases.push_back({"no entries", CellRecordOf({}), true});
    cases.push_back({"an empty name", with([&](auto& es) { find(es, "D") = CellString("D", ""); }), true});
    // 70000 does not fit the usual 16 bits, whose limit is 65535, so both readers must treat the
    // excess in the same way.
    cases.push_back({"a count in another width", with([&](auto& es) { find(es, "RCNT") = CellNumber("RCNT", pstInt32, 70000); }),
                     true});
    // 65000 has its top bit set in 16 bits; read as signed it would become -536, so the sub-type
    // has to decide.
    cases.push_back({"bounds in another width", with([&](auto& es) { find(es, "DBNL") = CellNumber("DBNL", pstUInt16, 65000); }),
                     true});
    // 258 is 0x102, more than the usual single byte can hold.
    cases.push_back({"packing in another width", with([&](auto& es) { find(es, "RMOD") = CellNumber("RMOD", pstInt32, 258); }),
                     true});
    cases.push_back({"a number stored as a real", with([&](auto& es) {
                         CellRecordEntry e{"NLAW", ptNumber, pstDouble, {}};
                         double v = 1234.5;
                         uint64_t bits;
                         // CellRecordPut takes an integer, so the bit pattern of the double is
                         // copied over rather than its value converted. The fraction in 1234.5
                         // makes both readers agree on rounding as well.
                         std::memcpy(&bits, &v, 8);
                         CellRecordPut(e.Value, bits, 8);
                         find(es, "NLAW") = e;
                     }),
                     true});
    cases.push_back({"a kind word with its high byte set", with([&](auto& es) { find(es, "CCNT").Kind |= 0x100; }), true});
    // The kind decides how long a value is: here four bytes of number stand where a length would
    // be. A reader going by the tag alone would take the 3 for a size and lose its place.
    cases.push_back({"a number for a binary", with([&](auto& es) { find(es, "CHIN") = CellNumber("CHIN", pstInt32, 3); }),
                     true});
    cases.push_back({"a name stored as a number", with([&](auto& es) { find(es, "D") = CellNumber("D", pstInt32, 3); }),
                     true});
    cases.push_back({"map data of another sub-type", with([&](auto& es) { find(es, "MPD").SubType = 29; }), true});
    // 12 bytes are the four at the start and room for two cells, while the grid has 2 x 3 = 6.
    cases.push_back({"a cell table too small for the grid",
                     with([&](auto& es) { find(es, "CHIN") = CellBinary("CHIN", kChildInfoTag, CellRecordTable(kChildInfoTag, 12, 1)); }),
                     true});
    cases.push_back({"damaged map data", with([&](auto& es) {
                         auto& v = find(es, "MPD").Value;
                         // The first 4 skips the length prefix, so bytes 24 and 25 of the block
                         // itself change, to 32767 read low byte first. The record's own lengths
                         // stay right, so a cell still comes of it, and the error texts are
                         // compared.
                         v[4 + 24] = 0xFF; // an object count beyond the block
                         v[4 + 25] = 0x7F;
                     }),
                     true});
    // Damaged lengths: the item stream refuses these records.
    cases.push_back({"map data longer than the record", with([&](auto& es) {
                         auto& v = find(es, "MPD").Value;
                         // Raises the stored length to at least 0x7F00, or 32512, while the bytes
                         // behind it stay as they were.
                         v[1] = 0x7F;
                     }),
                     false});
    cases.push_back({"the last entry longer than the record", with([](auto& es) {
                         es.resize(3); // the ID, the name and the map data
                         // Two more bytes would only swallow the child count and still end inside
                         // the record; the third reaches one byte past its end.
                         const uint32_t size = ReadBlockUInt32(es[2].Value.data()) + 3; // past the child count
                         WriteBlockUInt32(es[2].Value.data(), size);
                     }),
                     false});
    // Sets the sign bit of the four-byte length: 28 becomes 0x8000001C, which is negative as a
    // signed number.
    cases.push_back({"a negative binary size", with([&](auto& es) { find(es, "CHIN").Value[3] = 0x80; }), false});
    cases.push_back({"a name longer than the record", with([&](auto& es) {
                         auto& v = find(es, "D").Value;
                         v[0] = 0xFF;
                         v[1] = 0xFF;
                     }),
                     false});
    {
        auto record = CellRecordOf(usual);
        // Only the low byte of the count is changed, enough for 14 entries becoming 15. The reader
        // then takes the child count for the start of another entry and runs out of bytes.
        record[kRecordEntryCount] = static_cast<uint8_t>(usual.size() + 1); // one entry more than held
        cases.push_back({"more entries than the record holds", record, false});
    }
    {
        auto record = CellRecordOf(usual);
        // Nine bytes are the child count (2), the number (4) and three of the four bytes of kind
        // and sub-type. The size is then corrected, so the entry itself is what is too short.
        record.resize(record.size() - 9); // the last number and the child count cut off
        for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<uint8_t>(record.size() >> (8 * i));
        cases.push_back({"cut inside the last entry", record, false});
    }
    {
        auto record = CellRecordOf(usual);
        // The header alone takes 12 bytes, so a size of 11 cannot be true for any record.
        for (int i = 0; i < 4; ++i) record[4 + i] = static_cast<uint8_t>(11 >> (8 * i));
        cases.push_back({"a record size below its header", record, false});
    }
    // Everything in this record is sound except the class code, 106 instead of the data set's 105.
    cases.push_back({"another class", CellRecordOf(usual, 106), false});
    return cases;
}

TEST(DataSetCellRecord, EveryShapeReadsAsTheItemStreamReadsIt) {
    for (const auto& c : CellRecordCases()) {
        SCOPED_TRACE(c.Name);
        const std::optional<CellRecordState> fromStream = CellReadFromStream(c.Record);
        const std::optional<CellRecordState> reference = CellReadByItemStream(c.Record);
        // Each reader is held to the expected outcome, so two that wrongly agree still fail. These
        // are assertions because the optionals are dereferenced below.
        ASSERT_EQ(fromStream.has_value(), c.Read);
        ASSERT_EQ(reference.has_value(), c.Read);
        if (!c.Read) continue;
        const CellRecordState& a = *fromStream;
        const CellRecordState& b = *reference;
        // Compared field by field, so that a failure names the value that differs, along with the
        // case from the trace.
        EXPECT_EQ(a.Name, b.Name);
        EXPECT_EQ(a.StoredID, b.StoredID);
        EXPECT_EQ(a.Bounds.Left, b.Bounds.Left);
        EXPECT_EQ(a.Bounds.Top, b.Bounds.Top);
        EXPECT_EQ(a.Bounds.Right, b.Bounds.Right);
        EXPECT_EQ(a.Bounds.Bottom, b.Bounds.Bottom);
        EXPECT_EQ(a.NextWidth, b.NextWidth);
        EXPECT_EQ(a.NextHeight, b.NextHeight);
        EXPECT_EQ(a.Rows, b.Rows);
        EXPECT_EQ(a.Columns, b.Columns);
        EXPECT_EQ(a.Packing, b.Packing);
        EXPECT_EQ(a.OffsetTable, b.OffsetTable);
        EXPECT_EQ(a.ChildInfo, b.ChildInfo);
        EXPECT_EQ(a.ChildInfoCount, b.ChildInfoCount);
        EXPECT_EQ(a.ChildExist, b.ChildExist);
        EXPECT_EQ(a.LoadedBitmap, b.LoadedBitmap);
        EXPECT_EQ(a.MapData, b.MapData);
        EXPECT_EQ(a.OwnsMapData, b.OwnsMapData);
        EXPECT_EQ(a.MapDataError, b.MapDataError);
        EXPECT_EQ(a.Pending, b.Pending);
        EXPECT_EQ(a.State, b.State);
        EXPECT_EQ(a.Updates, b.Updates);
    }
}

// The usual record's values land where they belong (the comparison above
// would pass for two readers that both lost them).
TEST(DataSetCellRecord, UsualRecordHoldsItsValues) {
    const auto usual = UsualCellEntries();
    const std::optional<CellRecordState> s = CellReadFromStream(CellRecordOf(usual));
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->Name, "Cell 12 of the second level");
    EXPECT_EQ(s->StoredID, 4711);
    EXPECT_EQ(s->Bounds.Left, 100);
    EXPECT_EQ(s->Bounds.Top, 40000);
    EXPECT_EQ(s->Bounds.Right, 30000);
    EXPECT_EQ(s->Bounds.Bottom, -200);
    EXPECT_EQ(s->NextWidth, 5000);
    EXPECT_EQ(s->NextHeight, 6000);
    EXPECT_EQ(s->Rows, 2);
    EXPECT_EQ(s->Columns, 3);
    EXPECT_EQ(s->Packing, 1);
    EXPECT_EQ(s->OffsetTable, 1234);
    // The CHIN table has 4 + 4 * 6 = 28 bytes: after the first four come six cells of four bytes,
    // matching 2 rows by 3 columns.
    EXPECT_EQ(s->ChildInfoCount, 6);
    // Index 2 is the map data entry; its first four bytes are the length prefix, which is not part
    // of the block.
    EXPECT_EQ(s->MapData, std::vector<uint8_t>(usual[2].Value.begin() + 4, usual[2].Value.end()));
    EXPECT_TRUE(s->MapDataError.empty());
}

} // namespace
