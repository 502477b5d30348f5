/*
 * Builds small QDB tables in memory, writes them to a temporary folder and checks what
 * TQCrsBinReader makes of them, whole or damaged. A Table of fields and cells goes through
 * BuildQdb to bytes, through Write to a path, and then to Open, which leaves the reader on record
 * 1. GoTo and Next count positions from 1 in the order of the index chosen by SetIndexName, and
 * they refresh the values of the reader's field objects. FindRange needs the key set on the field
 * first and returns positions in that field's own index. Where bytes are to be damaged, the
 * builder's Layout tells where they lie.
 */
#include "places/tables/QCrsBinReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <unistd.h>

#include "foundation/base/QSError.h"
#include "places/tables/tests/support/QdbBuilder.h"
#include "platform/core/Locale.h"
#include "platform/core/tests/support/TempDir.h"

using qdbtest::Cell;
using qdbtest::Field;
using qdbtest::Table;
using testsupport::TempDir;

namespace {

// Returns the path, ready for Open. Successive cases reuse the default name, so tables that must
// be open side by side need names of their own.
std::string Write(const TempDir& dir, const std::string& bytes, const std::string& name = "t.qdb")
{
    testsupport::WriteFile(dir / name, bytes);
    return dir / name;
}

// One text field "NAME" (indexed) with the given values, in that order.
Table TextTable(const std::vector<std::string>& values)
{
    Table t;
    // The third member asks for an index. FindRange returns false on a field that has none.
    t.Fields = {{"NAME", 3, true}};
    for (const std::string& v : values) t.Records.push_back({Cell::T(v)});
    return t;
}

// A table of every type code, two records; field 0 "ID" indexed.
Table AllTypes(int version)
{
    Table t;
    t.Version = version;
    // The type codes run from 1 to 13 in field order, so Fields[n] has type n + 1. Tests below
    // pick fields by that number, for example Fields[3] for the memo and Fields[7] for the date
    // with time.
    t.Fields = {{"ID", 1, true},     {"SHORT", 2},   {"TEXT", 3, true}, {"MEMO", 4},     {"OBJECTS", 5},
                {"KIND", 6, false, {"Road", "Track"}}, {"REAL", 7},     {"WHEN", 8},     {"SHAPE", 9},
                {"AT", 10},          {"SMALL", 11},  {"MIDDLE", 12},    {"DAY", 13}};
    t.Records.push_back({Cell::I(7), Cell::T("ab"), Cell::T("Kea"), Cell::T("memo"), Cell::O({"xyz", "1234"}),
                         Cell::I(1), Cell::F(1.5), Cell::F(45000.5), Cell::R(1, 2, 3, 4), Cell::P(-5, 6), Cell::I(-5),
                         Cell::I(-300), Cell::I(0)});
    // The edge values: empty text, an empty object list, a memo of 5000 bytes, a KIND one past its
    // two lookup texts, and dates of -1, which are shown as empty text.
    t.Records.push_back({Cell::I(3), Cell::T(""), Cell::T("Tui"), Cell::T(std::string(5000, 'm')), Cell::O({}), Cell::I(2),
                         Cell::F(-0.25), Cell::F(-1.0), Cell::R(-1, -2, -3, -4), Cell::P(0, 0), Cell::I(127),
                         Cell::I(32767), Cell::I(-1)});
    return t;
}

// The range of a field's index whose values match the key, found by a plain
// walk of the whole index.
std::optional<std::pair<int32_t, int32_t>> ScanRange(TQCrsBinReader& reader, const std::string& field)
{
    // The field object stays the same during the walk; each GoTo below changes the values it
    // holds.
    TQCrsBinReaderField* f = reader.FieldByName(field);
    std::optional<std::pair<int32_t, int32_t>> range;
    // The field's index stays selected afterwards and the reader stands on the last record, so a
    // caller that needs another order must choose it again.
    EXPECT_TRUE(reader.SetIndexName(field));
    for (int32_t p = 1; p <= reader.RecordCount(); ++p) {
        EXPECT_TRUE(reader.GoTo(p));
        bool match;
        if (f->FieldType == bcrsText) {
            // A value shorter than the key stays short after substr and so does not match: "A"
            // against the prefix "AB" compares "A" with "AB". An empty prefix matches every text.
            const std::string value = f->PrefixMatch ? f->TextValue.substr(0, f->KeyText.size()) : f->TextValue;
            match = value == f->KeyText;
        } else {
            // PrefixMatch plays no part for numbers; they match only when equal.
            match = f->IntValue == f->KeyInt;
        }
        if (!match) continue;
        // The first match sets both ends and later ones move only the upper end. In a sorted index
        // equal keys are neighbours, so this gives the whole run.
        if (!range) range = std::make_pair(p, p);
        range->second = p;
    }
    return range;
}

} // namespace

// Opening is all or nothing: a table that is refused leaves the reader inactive, at record 0 and
// without fields.
TEST(QCrsBinReader, OpensOnlyWholeTablesOfAKnownVersion)
{
    TempDir dir;
    const std::string good = qdbtest::BuildQdb(AllTypes(1));
    struct Case {
        const char* What;
        std::string Bytes;
        bool Opens;
    };
    std::vector<Case> cases = {
        {"as written", good, true},
        {"version 0", qdbtest::BuildQdb(AllTypes(0)), true},
        {"one byte more", good + '\0', false},
        {"one byte less", good.substr(0, good.size() - 1), false},
        {"header only", good.substr(0, 32), false},
        {"empty file", "", false},
    };
    Table t = AllTypes(1);
    t.Magic = 0x17BC3320;
    cases.push_back({"other magic", qdbtest::BuildQdb(t), false});
    t = AllTypes(1);
    t.VersionField = 2;
    cases.push_back({"version 2", qdbtest::BuildQdb(t), false});
    // The table still carries the change made for version 2; only the version field is replaced.
    t.VersionField = -1;
    cases.push_back({"version -1", qdbtest::BuildQdb(t), false});
    t = AllTypes(1);
    qdbtest::Layout layout;
    // Built once only to learn the offsets. The true data size is TableOffset - DataOffset, and
    // the table is built again below with one more.
    qdbtest::BuildQdb(t, &layout);
    t.DataSize = static_cast<int32_t>(layout.TableOffset - layout.DataOffset + 1); // the size no longer adds up
    cases.push_back({"data size one more", qdbtest::BuildQdb(t), false});
    t = AllTypes(1);
    t.Fields[3].Type = 14; // a record with an unknown type cannot be read
    cases.push_back({"unknown type", qdbtest::BuildQdb(t), false});
    t = AllTypes(1);
    // A table without records is refused although its structure is whole, since Open has to end on
    // record 1.
    t.Records.clear();
    cases.push_back({"no records", qdbtest::BuildQdb(t), false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TQCrsBinReader reader;
        EXPECT_EQ(reader.Open(Write(dir, c.Bytes)), c.Opens);
        EXPECT_EQ(reader.Active(), c.Opens);
        // A fresh reader is used for each case, so the zeros come from the refused Open and not
        // from an earlier table.
        EXPECT_EQ(reader.RecNo(), c.Opens ? 1 : 0);
        EXPECT_EQ(reader.FieldCount(), c.Opens ? 13 : 0);
    }
    TQCrsBinReader reader;
    EXPECT_FALSE(reader.Open(dir / "missing.qdb"));
}

TEST(QCrsBinReader, ValuesAsText)
{
    // The expected date texts are day first with slashes, so both settings are fixed here instead
    // of being left to the machine.
    platform::SetDateSeparator('/');
    platform::SetShortDateOrder(platform::DateOrder::DayMonthYear);
    TempDir dir;
    TQCrsBinReader v0, v1;
    // Both readers stay open through the whole test, hence the two file names.
    ASSERT_TRUE(v0.Open(Write(dir, qdbtest::BuildQdb(AllTypes(0)), "v0.qdb")));
    ASSERT_TRUE(v1.Open(Write(dir, qdbtest::BuildQdb(AllTypes(1)), "v1.qdb")));
    ASSERT_TRUE(v0.GoTo(2));
    ASSERT_TRUE(v1.GoTo(2)); // the object list of record 2 is empty after a full one
    struct Row {
        TQCrsBinReader* Reader;
        int Position;
        const char* Field;
        const char* Text;
    };
    // Day numbers count from 30 Dec 1899, so DAY 0 shows that date and 45000.5 is noon on 15 March
    // 2023. A rectangle's text swaps the numbers within each pair: 1, 2, 3, 4 becomes "2,1,4,3".
    // Field names are found in any letter case, as "short" shows.
    const Row rows[] = {
        {&v1, 1, "ID", "7"},
        {&v1, 1, "short", "ab"},
        {&v1, 1, "TEXT", "Kea"},
        {&v1, 1, "MEMO", "memo"},
        {&v1, 1, "OBJECTS", "2 objects (7 bytes)"},
        {&v1, 1, "KIND", "Track"},
        {&v1, 1, "REAL", "1.50000000"},
        {&v1, 1, "WHEN", "15/03/2023 12:00:00"},
        {&v1, 1, "SHAPE", "2,1,4,3"},
        {&v1, 1, "AT", "-5,6"},
        {&v1, 1, "SMALL", "-5"},
        {&v1, 1, "MIDDLE", "-300"},
        {&v1, 1, "DAY", "30 Dec 1899"},
        {&v1, 2, "SHORT", ""},
        {&v1, 2, "OBJECTS", "0 objects (0 bytes)"},
        {&v1, 2, "KIND", "Undefined lookup entry (2)"}, // one past the last text
        {&v1, 2, "REAL", "-0.25000000"},
        {&v1, 2, "WHEN", ""},
        {&v1, 2, "SHAPE", "-2,-1,-4,-3"},
        {&v1, 2, "SMALL", "127"},
        {&v1, 2, "MIDDLE", "32767"},
        {&v1, 2, "DAY", ""},
        {&v0, 2, "KIND", "2"}, // version 0: no lookup texts
        {&v0, 2, "OBJECTS", "0 objects (0 bytes)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Field);
        // AsText speaks of the current record, so the move has to come before the field is read.
        ASSERT_TRUE(row.Reader->GoTo(row.Position));
        ASSERT_NE(row.Reader->FieldByName(row.Field), nullptr);
        EXPECT_EQ(row.Reader->FieldByName(row.Field)->AsText(), row.Text);
    }
    // A text longer than the reader's window.
    ASSERT_TRUE(v1.GoTo(2));
    EXPECT_EQ(v1.FieldByName("MEMO")->TextValue, std::string(5000, 'm'));
    // The object entries: headers as stored with the data offset at 24.
    ASSERT_TRUE(v1.GoTo(1));
    const TQCrsBinReaderField* objects = v1.FieldByName("OBJECTS");
    ASSERT_EQ(objects->EntryCount(), 2);
    // Byte 20 of an entry header starts its length and byte 24 its offset in the joined data. The
    // second entry, "1234", is 4 bytes long and begins after the 3 bytes of "xyz".
    EXPECT_EQ(objects->EntryHeader(1)[20], 4);
    EXPECT_EQ(objects->EntryHeader(1)[24], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(objects->EntryData()), 7), "xyz1234");
    EXPECT_EQ(objects->EntryHeader(2), nullptr);
    // Thirteen fields have the numbers 0 to 12, so 13 is the first that gives null.
    EXPECT_EQ(v1.Fields(13), nullptr);
    EXPECT_EQ(v1.FieldIndex("none"), -1);
}

// Expected positions refer to the sorted index and not to the file order. The values B, ABD, AB,
// ABC sort as AB, ABC, ABD, B, so the prefix AB covers 1 to 3 and the exact key B is at 4.
TEST(QCrsBinReader, FindsRanges)
{
    TempDir dir;
    struct Case {
        const char* What;
        std::vector<std::string> Values; // in file order
        std::string Key;
        bool Prefix;
        int32_t First, Last; // -1: nothing
    };
    const std::vector<std::string> abc = {"B", "ABD", "AB", "ABC"};
    // Order goes by unsigned byte values. "MZ Bay" comes before "Mc" because Z (0x5A) is below c
    // (0x63), and the byte 0xC0 sorts after "zoo" but before 0xE9.
    const Case cases[] = {
        {"prefix AB", abc, "AB", true, 1, 3},
        {"exact AB", abc, "AB", false, 1, 1},
        {"exact B", abc, "B", false, 4, 4},
        {"prefix ABD", abc, "ABD", true, 3, 3},
        {"below the first", abc, "AA", true, -1, -1},
        {"above the last", abc, "C", false, -1, -1},
        {"between", abc, "ABCD", false, -1, -1},
        {"all equal", {"Kea", "Kea", "Kea", "Kea", "Kea"}, "Kea", false, 1, 5},
        {"all equal by prefix", {"Kea", "Kea", "Kea"}, "K", true, 1, 3},
        {"one record that differs", {"Kea"}, "Tui", false, -1, -1},
        {"one record that matches", {"Kea"}, "Kea", false, 1, 1},
        {"ordinal case", {"MZ Bay", "McKenzie", "Mc"}, "Mc", true, 2, 3},
        {"empty prefix", {"b", "a", ""}, "", true, 1, 3},
        {"upper bytes", {"\xE9t\xE9", "zoo", "\xC0"}, "\xC0", false, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TQCrsBinReader reader;
        ASSERT_TRUE(reader.Open(Write(dir, qdbtest::BuildQdb(TextTable(c.Values)))));
        TQCrsBinReaderField* name = reader.FieldByName("NAME");
        name->KeyText = c.Key;
        name->PrefixMatch = c.Prefix;
        int32_t first = -1, last = -1;
        // Positions start at 1, so a First of -1 marks a case in which the search must return
        // false.
        EXPECT_EQ(name->FindRange(first, last), c.First > 0);
        if (c.First > 0) {
            EXPECT_EQ(first, c.First);
            EXPECT_EQ(last, c.Last);
        }
    }
}

// A search on one field may read through another index than the selected one, yet afterwards the
// index, position, field values and KeepOpen must be as before.
TEST(QCrsBinReader, RangeSearchKeepsTheCurrentIndexAndRecord)
{
    TempDir dir;
    Table t;
    t.Fields = {{"A", 1, true}, {"B", 3, true}};
    const int a[] = {5, 1, 4, 2, 3};
    const char* b[] = {"e", "d", "c", "b", "a"};
    for (int i = 0; i < 5; ++i) t.Records.push_back({Cell::I(a[i]), Cell::T(b[i])});
    for (bool keepOpen : {true, false}) {
        TQCrsBinReader reader;
        reader.KeepOpen = keepOpen;
        ASSERT_TRUE(reader.Open(Write(dir, qdbtest::BuildQdb(t))));
        ASSERT_TRUE(reader.SetIndexName("B"));
        // Sorted by B the records run a, b, c, d, e with A = 3, 2, 4, 1, 5, so position 2 holds
        // "b" and 2.
        ASSERT_TRUE(reader.GoTo(2)); // "b": A = 2
        TQCrsBinReaderField* fa = reader.FieldByName("A");
        fa->KeyInt = 4;
        int32_t first = 0, last = 0;
        ASSERT_TRUE(fa->FindRange(first, last));
        // Sorted by A the values are 1 to 5, so the key 4 is found at position 4. In the selected
        // index B the same record is at position 3.
        EXPECT_EQ(first, 4);
        EXPECT_EQ(last, 4);
        EXPECT_EQ(reader.IndexName(), "B");
        EXPECT_EQ(reader.IndexField(), 1);
        EXPECT_EQ(reader.RecNo(), 2);
        EXPECT_EQ(fa->IntValue, 2);
        EXPECT_EQ(reader.FieldByName("B")->TextValue, "b");
        EXPECT_EQ(reader.KeepOpen, keepOpen);
        // Walking the range in the searched field's order.
        ASSERT_TRUE(reader.SetIndexName("A"));
        ASSERT_TRUE(reader.GoTo(first));
        EXPECT_EQ(reader.FieldByName("B")->TextValue, "c");
        EXPECT_TRUE(reader.Next());
        EXPECT_EQ(fa->IntValue, 5);
        EXPECT_FALSE(reader.Next()); // past the end: nothing changes
        EXPECT_EQ(reader.RecNo(), 5);
        EXPECT_EQ(fa->IntValue, 5);
    }
    Table plain = t;
    plain.Fields[0].Indexed = false;
    TQCrsBinReader reader;
    ASSERT_TRUE(reader.Open(Write(dir, qdbtest::BuildQdb(plain))));
    int32_t first = 0, last = 0;
    reader.FieldByName("A")->KeyInt = 4;
    EXPECT_FALSE(reader.FieldByName("A")->FindRange(first, last));
    EXPECT_TRUE(reader.SetIndexName("A")); // no index: the natural order
    EXPECT_EQ(reader.FieldByName("A")->IntValue, 5);
}

// A key that was never set is -1 in each number, and text that cannot be converted leaves the key
// as it was. The fields are shared by the rows, so the order of the rows matters.
TEST(QCrsBinReader, KeysFromText)
{
    TempDir dir;
    platform::SetDecimalSeparator('.');
    TQCrsBinReader reader;
    ASSERT_TRUE(reader.Open(Write(dir, qdbtest::BuildQdb(AllTypes(1)))));
    struct Row {
        const char* Field;
        const char* Text;
        int32_t Int;
        double Float;
        TRect Rect;
        TPoint Point;
    };
    const TRect noRect{-1, -1, -1, -1};
    const TPoint noPoint{-1, -1};
    // "13a" follows "12" on the same field and must leave 12 in place. Rectangle keys take the
    // swapped order that AsText writes, and point keys are rounded to the nearest integer: 1.6
    // gives 2 and -2.4 gives -2.
    const Row rows[] = {
        {"ID", "12", 12, -1.0, noRect, noPoint},
        {"ID", "13a", 12, -1.0, noRect, noPoint}, // no integer: the key stays
        {"ID", "-2147483648", INT32_MIN, -1.0, noRect, noPoint},
        {"SMALL", "x", -1, -1.0, noRect, noPoint},
        {"DAY", "45000", 45000, -1.0, noRect, noPoint},
        {"REAL", "2.5", -1, 2.5, noRect, noPoint},
        {"REAL", "2,5", -1, 2.5, noRect, noPoint},
        {"WHEN", "45000.25", -1, 45000.25, noRect, noPoint},
        {"SHAPE", "1,2,3,4", -1, -1.0, TRect{2, 1, 4, 3}, noPoint},
        {"AT", "1.6,-2.4", -1, -1.0, noRect, TPoint{2, -2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.Field) + " " + row.Text);
        TQCrsBinReaderField* f = reader.FieldByName(row.Field);
        f->SetKeyFromText(row.Text);
        // All four keys are compared, so a conversion that also changed a key of another kind
        // would show up.
        EXPECT_EQ(f->KeyInt, row.Int);
        EXPECT_EQ(f->KeyFloat, row.Float);
        EXPECT_EQ(f->KeyRect, row.Rect);
        EXPECT_EQ(f->KeyPoint, row.Point);
    }
    reader.FieldByName("TEXT")->SetKeyFromText("Ke");
    EXPECT_EQ(reader.FieldByName("TEXT")->KeyText, "Ke");
    // An object list has no key form, so the call must throw. ADD_FAILURE is reached only if it
    // returns.
    try {
        reader.FieldByName("OBJECTS")->SetKeyFromText("1");
        ADD_FAILURE() << "no exception";
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Index field type error");
    }
    try {
        BCRSFieldSize(14);
        ADD_FAILURE() << "no exception";
    } catch (const EQSError& e) {
        EXPECT_STREQ(e.what(), "Field size not defined for BCRS type (14)");
    }
    EXPECT_EQ(BCRSFieldSize(bcrsShortText), 255);
    EXPECT_EQ(BCRSFieldSize(bcrsMemo), 65535);
    EXPECT_EQ(BCRSFieldSize(bcrsObjects), INT32_MAX);
    EXPECT_EQ(BCRSFieldSize(bcrsRect), 16);
    EXPECT_THROW(TQCrsBinReaderField(nullptr), EQSError);
}

// The range search against a plain walk of the index, on random tables:
// integers and texts with many duplicates, exact and prefix keys, the index
// in memory or read from the file.
TEST(QCrsBinReader, FindRangeEqualsAPlainScan)
{
    TempDir dir;
    // The fixed seed gives the same tables on every run, so a failing round and key can be
    // repeated.
    std::mt19937 random(4711);
    // Gives 0 to n - 1, so n must be at least 1.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Few letters and at most three per word make duplicates and shared prefixes common. The byte
    // 0xE9 shows whether bytes above 0x7F are ordered as unsigned.
    const std::string letters = "ABab\xE9";
    auto word = [&] {
        std::string w;
        for (int n = pick(4); n > 0; --n) w += letters[static_cast<size_t>(pick(static_cast<int>(letters.size())))];
        return w;
    };
    int searches = 0, found = 0;
    for (int round = 0; round < 300; ++round) {
        Table t;
        t.Version = round % 2;
        t.Fields = {{"NUM", static_cast<uint8_t>(round % 3 == 0 ? 11 : 1), true}, {"NAME", 3, true}, {"PAD", 2}};
        const int records = 1 + pick(round % 10 == 0 ? 700 : 25); // some beyond the reader's window
        const int spread = 1 + pick(12);
        for (int r = 0; r < records; ++r)
            t.Records.push_back({Cell::I(pick(spread) - spread / 2), Cell::T(word()), Cell::T(word())});
        TQCrsBinReader reader;
        reader.KeepOpen = round % 4 != 1;
        // The index held in memory takes turns between NAME, NUM (given in lower case) and none,
        // which covers both ways of reading offsets.
        const std::string memory = round % 3 == 2 ? "NAME" : round % 3 == 1 ? "num" : "";
        ASSERT_TRUE(reader.Open(Write(dir, qdbtest::BuildQdb(t)), memory));
        for (int k = 0; k < 10; ++k) {
            const bool text = k % 2 == 1;
            TQCrsBinReaderField* f = reader.FieldByName(text ? "NAME" : "NUM");
            // The keys reach one past the values at both ends. With a spread of 12 the values lie
            // in -6 to 5 and the keys in -7 to 6.
            f->KeyInt = pick(spread + 2) - spread / 2 - 1;
            f->KeyText = word();
            f->PrefixMatch = pick(2) == 1;
            int32_t first = -1, last = -1;
            // The scan of the previous key left its field's index selected. Going back to the
            // natural order makes FindRange work without that help.
            ASSERT_TRUE(reader.SetIndexName(""));
            const bool hit = f->FindRange(first, last);
            const auto expected = ScanRange(reader, f->Name);
            ++searches;
            // This has to stop the test on a difference, because the lines below read the expected
            // range, which is empty when the scan found nothing.
            ASSERT_EQ(hit, expected.has_value()) << "round " << round << " key " << k;
            if (!hit) continue;
            ++found;
            EXPECT_EQ(first, expected->first) << "round " << round << " key " << k;
            EXPECT_EQ(last, expected->second) << "round " << round << " key " << k;
        }
    }
    EXPECT_EQ(searches, 3000);
    // Guards against a run in which nearly all keys miss and hardly any bounds are compared.
    EXPECT_GT(found, 1000);
}

// Lists and texts are measured against the file before anything is
// allocated; lookup blocks that run past themselves give no texts.
TEST(QCrsBinReader, DamagedValuesAreRefused)
{
    TempDir dir;
    Table t;
    // Many lookup texts: a list may run past the record data and stay inside the file.
    std::vector<std::string> kinds = {"Road", "Track"};
    kinds.resize(62, "0123456789");
    t.Fields = {{"ID", 1, true}, {"OBJECTS", 5}, {"KIND", 1, false, kinds}};
    // Each ID equals its position in the file, so the value read and RecNo can be checked against
    // each other.
    t.Records = {{Cell::I(1), Cell::O({"ab"}), Cell::I(1)}, {Cell::I(2), Cell::O({"cd"}), Cell::I(0)}};
    qdbtest::Layout layout;
    const std::string good = qdbtest::BuildQdb(t, &layout);
    const size_t second = layout.RecordOffsets[1];
    struct Case {
        const char* What;
        size_t At;
        uint32_t Value;
        int Width;
        bool Opens;
        bool SecondReads;
        const char* Kind;
    };
    // The block starts with a two-byte count, followed by a two-byte length and the bytes of each
    // text. Skipping 2 + 2 + 4 passes the count and "Road" and reaches the length of "Track".
    const size_t block = layout.LookupOffsets[2];
    // In record 2 the ID takes 4 bytes and the entry count 2, so + 20 reaches the length in the
    // first entry header. A count of 0x40000000 records needs 2^32 bytes of offsets, which would
    // wrap to 0 in 32 bits. Damage to record 1 makes Open fail, since Open reads it, while damage
    // to record 2 shows only in GoTo(2).
    const Case cases[] = {
        {"as written", 0, 0x17BC331F, 4, true, true, "Track"},
        {"entry length past the file", second + 4 + 2 + 20, 0xFFFFFFF0u, 4, true, false, "Track"},
        {"entry length past the data", second + 4 + 2 + 20, 200, 4, true, false, "Track"},
        {"entry count past the file", second + 4, 0xFFFF, 2, true, false, "Track"},
        {"record offset past the file", layout.TableOffset + 4, static_cast<uint32_t>(good.size() - 3), 4, true,
         false, "Track"},
        {"lookup count past its block", block, 63, 2, true, true, "1"},
        {"lookup length past its block", block + 2 + 2 + 4, 60, 2, true, true, "1"},
        {"first record past the file", layout.TableOffset, 0x7FFFFFFF, 4, false, false, ""},
        {"field count past the file", 8, 0x7FFFFFFF, 4, false, false, ""},
        {"record count past the file", 12, 0x40000000, 4, false, false, ""},
        {"index past the file", 32 + 84, static_cast<uint32_t>(good.size() - 4), 4, true, true, "Track"},
        {"negative field count", 8, 0xFFFFFFFFu, 4, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::string bytes = good;
        // Writes the lowest Width bytes, low byte first. The first case writes the value that is
        // already there and so leaves the table whole.
        for (int i = 0; i < c.Width; ++i) bytes[c.At + i] = static_cast<char>(c.Value >> (8 * i));
        TQCrsBinReader reader;
        ASSERT_EQ(reader.Open(Write(dir, bytes)), c.Opens);
        if (!c.Opens) continue;
        EXPECT_EQ(reader.GoTo(2), c.SecondReads);
        // A failed read leaves the position and the first record's values.
        EXPECT_EQ(reader.RecNo(), c.SecondReads ? 2 : 1);
        EXPECT_EQ(reader.FieldByName("ID")->IntValue, c.SecondReads ? 2 : 1);
        ASSERT_TRUE(reader.GoTo(1));
        // Without usable lookup texts a KIND is shown as its number, here 1 instead of "Track".
        EXPECT_EQ(reader.FieldByName("KIND")->AsText(), c.Kind);
    }
}

// Truncated and randomly damaged tables: each opens or is refused, and what
// opens is walked and searched in every order, never a fault.
TEST(QCrsBinReader, DamagedFilesNeverFault)
{
    TempDir dir;
    Table t = AllTypes(1);
    t.Fields[1].Indexed = true;
    t.Fields[7].Indexed = true;
    t.Records[1][3] = Cell::T("memo"); // small: many damaged copies
    // Brings the table to eight records. Adding a copy of the vector's own element is allowed even
    // when the vector has to grow.
    for (int i = 0; i < 6; ++i) t.Records.push_back(t.Records[static_cast<size_t>(i % 2)]);
    const std::string good = qdbtest::BuildQdb(t);
    // Lengths 0 to 63 are tried one by one, then every eleventh, and singly again once a step
    // lands within the last seven bytes.
    for (size_t n = 0; n < good.size(); n += n < 64 || n + 8 > good.size() ? 1 : 11) {
        TQCrsBinReader reader;
        EXPECT_FALSE(reader.Open(Write(dir, good.substr(0, n)))) << n;
    }
    std::mt19937 random(99);
    int opened = 0;
    for (int round = 0; round < 250; ++round) {
        std::string bytes = good;
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n) {
            const size_t at = random() % bytes.size();
            // About a third of the damaged bytes become 0xFF, which makes counts, lengths and
            // offsets huge or negative more often than even chance would.
            bytes[at] = static_cast<char>(random() % 3 == 0 ? 0xFF : random());
        }
        TQCrsBinReader reader;
        reader.KeepOpen = true;
        // Being refused is a valid outcome; only tables that open go on to the walk.
        if (!reader.Open(Write(dir, bytes), round % 2 ? "TEXT" : "")) continue;
        ++opened;
        // The value -1 stands for the natural order, followed by the order of each field in turn.
        for (int f = -1; f < reader.FieldCount(); ++f) {
            reader.SetIndexName(f < 0 ? "" : reader.Fields(f)->Name);
            for (int32_t p = 1; p <= reader.RecordCount() && p < 50; ++p)
                if (reader.GoTo(p))
                    for (int g = 0; g < reader.FieldCount(); ++g) reader.Fields(g)->AsText();
            if (f >= 0 && reader.Fields(f)->HasIndex()) {
                int32_t first, last;
                reader.Fields(f)->PrefixMatch = true;
                reader.Fields(f)->FindRange(first, last);
            }
        }
    }
    // Ensures that enough damaged tables get past Open for the walks and searches to mean
    // something.
    EXPECT_GT(opened, 100);
}

// An index that lies past the end of the file keeps the table open: the
// natural order and the other index serve, the damaged index finds nothing,
// with or without its offsets held in memory.
TEST(QCrsBinReader, AnIndexPastTheFileLeavesTheRestReadable)
{
    TempDir dir;
    Table t;
    t.Fields = {{"ID", 1, true}, {"NAME", 3, true}};
    const char* names[] = {"Tui", "Kea", "Ruru", "Kaka"};
    for (int i = 0; i < 4; ++i) t.Records.push_back({Cell::I(10 + i), Cell::T(names[i])});
    qdbtest::Layout layout;
    std::string bytes = qdbtest::BuildQdb(t, &layout);
    struct Case {
        const char* What;
        uint32_t IndexOffset;
    };
    // Four records need 16 bytes of offsets. With the index starting 8 bytes before the end,
    // positions 1 and 2 are still inside the file and 3 and 4 are not.
    const Case cases[] = {
        {"starts past the end", static_cast<uint32_t>(bytes.size() + 100)},
        {"runs past the end", static_cast<uint32_t>(bytes.size() - 8)},
    };
    for (const Case& c : cases)
        for (const char* memoryIndex : {"", "ID", "NAME"}) {
            SCOPED_TRACE(std::string(c.What) + ", memory index " + memoryIndex);
            std::string damaged = bytes;
            // The header takes 32 bytes and the first field's description follows; its index
            // offset is at byte 84. The index of NAME is left alone.
            qdbtest::qdb_detail::Set32(damaged, 32 + 84, c.IndexOffset); // the index of "ID"
            TQCrsBinReader reader;
            reader.KeepOpen = true;
            ASSERT_TRUE(reader.Open(Write(dir, damaged), memoryIndex));
            EXPECT_EQ(reader.RecordCount(), 4);
            for (int32_t p = 1; p <= 4; ++p) {
                ASSERT_TRUE(reader.GoTo(p));
                EXPECT_EQ(reader.FieldByName("ID")->IntValue, 9 + p);
                EXPECT_EQ(reader.FieldByName("NAME")->TextValue, names[p - 1]);
            }
            TQCrsBinReaderField* id = reader.FieldByName("ID");
            // The value 11 does exist, in record 2, so finding nothing can only come from the
            // damaged index.
            id->KeyInt = 11;
            int32_t first = -1, last = -1;
            EXPECT_FALSE(id->FindRange(first, last));
            TQCrsBinReaderField* name = reader.FieldByName("NAME");
            name->KeyText = "K";
            name->PrefixMatch = true;
            // The names sort as Kaka, Kea, Ruru, Tui, so the prefix K covers positions 1 and 2.
            ASSERT_TRUE(name->FindRange(first, last));
            EXPECT_EQ(first, 1);
            EXPECT_EQ(last, 2);
            ASSERT_TRUE(reader.SetIndexName("NAME"));
            ASSERT_TRUE(reader.GoTo(first));
            EXPECT_EQ(name->TextValue, "Kaka");
            ASSERT_TRUE(reader.Next());
            EXPECT_EQ(name->TextValue, "Kea");
            // Reads through the damaged index past the end fail and change nothing.
            reader.SetIndexName("ID");
            // Taken after the switch of index, so that the comparison below judges the failed GoTo
            // alone.
            const std::string before = name->TextValue;
            EXPECT_FALSE(reader.GoTo(4));
            EXPECT_EQ(reader.RecNo(), 2);
            EXPECT_EQ(name->TextValue, before);
        }
}

// A table many times larger than what the reader keeps of it, with values
// of every length that straddle the reader's blocks: walked in the file's
// order and in an index that jumps all over the file, again and again, and
// searched, every value is the one written.
TEST(QCrsBinReader, LargeTablesReadTheSameInAnyOrder)
{
    TempDir dir;
    constexpr int32_t kBigRecords = 3001; // prime: the step below visits every number
    Table t;
    t.Fields = {{"NUM", 1, true}, {"NAME", 3, true}, {"CODE", 2}};
    std::vector<std::string> nameOfNum(kBigRecords);
    for (int32_t i = 0; i < kBigRecords; ++i) {
        // Spreads the numbers 0 to 3000 over the file, each used once, so following the NUM index
        // jumps about. Record 1, for instance, gets 1237.
        const int32_t num = static_cast<int32_t>((int64_t{i} * 1237) % kBigRecords);
        std::string name = std::string(1, static_cast<char>('A' + i % 23)) + std::to_string(i) + ":";
        // Lengths vary by up to 2599 filler bytes. Record 1 becomes "B1:" followed by 7919 % 2600
        // = 119 times "b".
        name.resize(name.size() + static_cast<size_t>((i * 7919) % 2600), static_cast<char>('a' + i % 26));
        // Keyed by NUM, because that value identifies the record in whatever order it is reached.
        nameOfNum[static_cast<size_t>(num)] = name;
        t.Records.push_back({Cell::I(num), Cell::T(name), Cell::T(std::to_string(num % 97))});
    }
    const std::string path = Write(dir, qdbtest::BuildQdb(t), "big.qdb");
    TQCrsBinReader reader;
    reader.KeepOpen = true;
    ASSERT_TRUE(reader.Open(path));
    TQCrsBinReaderField* num = reader.FieldByName("NUM");
    TQCrsBinReaderField* name = reader.FieldByName("NAME");
    TQCrsBinReaderField* code = reader.FieldByName("CODE");
    int read = 0;
    for (int pass = 0; pass < 2; ++pass)
        for (const char* index : {"", "NUM", "NAME"}) {
            SCOPED_TRACE(std::string("index ") + index);
            ASSERT_TRUE(reader.SetIndexName(index));
            std::string previous;
            for (int32_t p = 1; p <= kBigRecords; ++p) {
                ASSERT_TRUE(reader.GoTo(p)) << p;
                ASSERT_GE(num->IntValue, 0);
                ASSERT_LT(num->IntValue, kBigRecords);
                ASSERT_EQ(name->TextValue, nameOfNum[static_cast<size_t>(num->IntValue)]) << p;
                ASSERT_EQ(code->TextValue, std::to_string(num->IntValue % 97)) << p;
                // The numbers 0 to 3000 occur once each, so in their own index position p must
                // hold p - 1.
                if (std::string(index) == "NUM") ASSERT_EQ(num->IntValue, p - 1);
                if (std::string(index) == "NAME") ASSERT_LE(previous, name->TextValue);
                previous = name->TextValue;
                ++read;
            }
        }
    EXPECT_EQ(read, 6 * kBigRecords);
    // The letter follows from the record number modulo 23. "K29" finds names such as "K2908:",
    // while "C3000" finds nothing, because 3000 % 23 is 10 and that name starts with K.
    for (const char* key : {"B1", "K29", "W", "C3000"}) {
        SCOPED_TRACE(key);
        name->KeyText = key;
        name->PrefixMatch = true;
        int32_t first = -1, last = -1;
        const bool hit = name->FindRange(first, last);
        const auto expected = ScanRange(reader, "NAME");
        ASSERT_EQ(hit, expected.has_value());
        if (hit) {
            EXPECT_EQ(first, expected->first);
            EXPECT_EQ(last, expected->second);
        }
    }
}

// A table cut short while it is open: the records past the new end are
// refused (never a fault) and the current record stays.
TEST(QCrsBinReader, ATableCutShortWhileOpenRefusesWhatIsGone)
{
    TempDir dir;
    Table t;
    t.Fields = {{"ID", 1, true}, {"NAME", 3}};
    for (int32_t i = 0; i < 400; ++i) t.Records.push_back({Cell::I(i), Cell::T(std::string(100, 'a' + i % 26))});
    qdbtest::Layout layout;
    const std::string bytes = qdbtest::BuildQdb(t, &layout);
    const std::string path = Write(dir, bytes, "cut.qdb");
    for (const bool keepOpen : {true, false}) {
        SCOPED_TRACE(keepOpen ? "kept open" : "opened per read");
        // The previous turn cut the file, so the whole table is written again before it is opened.
        Write(dir, bytes, "cut.qdb");
        TQCrsBinReader reader;
        reader.KeepOpen = keepOpen;
        ASSERT_TRUE(reader.Open(path));
        // Cut in the middle of the records: the offset tables are gone too.
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(layout.RecordOffsets[200])), 0);
        EXPECT_FALSE(reader.GoTo(300));
        // RecordOffsets counts from 0 and positions from 1, so the cut at entry 200 makes position
        // 201 the first record that is gone.
        EXPECT_FALSE(reader.GoTo(201));
        EXPECT_EQ(reader.RecNo(), 1);
        // Record 1 has ID 0; another value here would mean that a refused read had touched the
        // fields.
        EXPECT_EQ(reader.FieldByName("ID")->IntValue, 0);
    }
}
