// Link configurations: the column block and ignored-rows block byte for
// byte, merging stored blocks, shifting assignments, and the sheet's
// stored options.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "extensions/datalink/B8DataLinkCfgs.h"
#include "extensions/datalink/B8DataLinkSheetCfg.h"
#include "platform/core/CodePage.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low byte first whatever the host's byte order: 10 becomes 0A 00 00 00. The vector
// must already reach at + 4, as nothing is grown or checked.
void Put32(Bytes& b, std::size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

// One length byte, then the text without a terminator. The length must fit a byte and the text its
// field; the longest used here is 80. An empty string writes just a zero length.
void PutStr(Bytes& b, std::size_t at, const std::string& s) {
    b[at] = static_cast<uint8_t>(s.size());
    std::memcpy(b.data() + at + 1, s.data(), s.size());
}

// Copies the bytes at once, so a comparison does not depend on how long the configuration keeps
// its buffer. A null answer becomes an empty vector, which the ignored-rows test uses to see that
// there is no block.
Bytes BlockOf(TBNAbsDataLinkCfg& cfg, int index) {
    int32_t size = 0;
    const uint8_t* p = cfg.GetPropertyBinary(index, size);
    return p ? Bytes(p, p + size) : Bytes();
}

// A configuration whose one column has a long name and default text.
class TLongNamesCfg : public TBNAbsDataLinkCfg {
public:
    using TBNAbsDataLinkCfg::TBNAbsDataLinkCfg;
    int GetColumnCount() override { return 1; }
    // The number differs from the column's index 0, so the stored record shows which of the two is
    // written.
    int GetColumnNumber(int) override { return 4; }
    // 60 letters against the 50 a record keeps, and below 100 against 80, so both texts have to be
    // cut.
    std::string GetColumnName(int) override { return std::string(60, 'N'); }
    std::string GetColumnDefaultText(int) override { return std::string(100, 'T'); }
    int GetColumnDataType(int) override { return dlctReal; }
    double GetColumnDefaultNumber(int) override { return 2.5; }
    bool GetColumnDefaultBool(int) override { return true; }
    int GetColumnRole(int) override { return 9; }
};

// The same with names of letters beyond 1252, whose held form the cut
// could split.
class THeldNamesCfg : public TLongNamesCfg {
public:
    using TLongNamesCfg::TLongNamesCfg;
    // Repeats the converted text, not the UTF-8. In the held form "Ōtaki " takes 8 bytes, three of
    // them for Ō, and "日本語 " takes 13, four for each letter; nine repeats give 72 and 117 bytes,
    // past both field limits.
    static std::string Repeat(const char* utf8, int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s += platform::Utf8ToCp1252(utf8);
        return s;
    }
    std::string GetColumnName(int) override { return Repeat("Ōtaki ", 9); }
    std::string GetColumnDefaultText(int) override { return Repeat("日本語 ", 9); }
};

// The direct link is the sheet's child 1. The cast answers null if another class stands there,
// which the first test asserts against before the others use the pointer unchecked.
TBNDataLinkDirectCfg* Direct(TBNDataLinkSheetCfg& sheet) {
    return dynamic_cast<TBNDataLinkDirectCfg*>(sheet.GetChild(1));
}

} // namespace

TEST(DataLinkColumnBlock, TenDirectColumnsAreLaidOutFieldByField) {
    auto sheet = NewItem<TBNDataLinkSheetCfg>();
    TBNDataLinkDirectCfg* direct = Direct(*sheet);
    ASSERT_NE(direct, nullptr);
    // Assigning a single column gives one record a real sheet index while the others keep -1.
    direct->SetColumnSheetIndex(3, 7);
    struct Col {
        const char* Name;
        uint8_t Type;
        int32_t Role;
        uint32_t DefaultFloatBits;
        const char* DefaultText;
        uint8_t DefaultBool;
    };
    // Float bits: -1 0xBF800000, 65280 0x477F0000, 1 0x3F800000, 8 0x41000000,
    // 0 0, 12632256 0x4B40C0C0, 50 0x42480000.
    const Col cols[10] = {
        {"Map Coordinate", 1, 1, 0xBF800000, "Error", 0}, {"Caption", 2, 5, 0xBF800000, "", 0},
        {"Border Color", 4, 7, 0x477F0000, "Error", 0},   {"Icon Index", 5, 8, 0x3F800000, "Error", 0},
        {"Show", 3, 3, 0xBF800000, "Error", 1},           {"Font Size", 5, 9, 0x41000000, "Error", 0},
        {"Font Name", 2, 10, 0xBF800000, "", 0},          {"Font Color", 4, 11, 0x00000000, "Error", 0},
        {"Fill Color", 4, 6, 0x4B40C0C0, "Error", 0},     {"Size", 7, 4, 0x42480000, "Error", 0},
    };
    // 16 header bytes and 10 records of 156 make 1576. Starting from zeros also demands that the
    // padding and the unused ends of the text fields are stored as zeros, since the whole block is
    // compared.
    Bytes expected(1576, 0);
    Put32(expected, 0, 0x1D8D305);
    Put32(expected, 4, 10);
    for (int c = 0; c < 10; ++c) {
        // Column 3 has c = 2, so its record starts at 16 + 312 = 328 and its sheet index lies at
        // 384.
        const std::size_t r = 16 + 156 * c;
        Put32(expected, r, c + 1);
        // The name field is a length byte and 50 bytes of text, r + 4 to r + 54; one padding byte
        // then aligns the sheet index at r + 56.
        PutStr(expected, r + 4, cols[c].Name);
        // The test for 2 picks column number 3, as c counts from 0; -1, not assigned, is stored as
        // all bits set.
        Put32(expected, r + 56, c == 2 ? 7 : 0xFFFFFFFF);
        expected[r + 60] = cols[c].Type;
        Put32(expected, r + 64, cols[c].DefaultFloatBits);
        // A length byte and 80 bytes of text fill r + 68 to r + 148, so the boolean follows
        // directly at r + 149, and padding leads up to the role at r + 152.
        PutStr(expected, r + 68, cols[c].DefaultText);
        expected[r + 149] = cols[c].DefaultBool;
        Put32(expected, r + 152, static_cast<uint32_t>(cols[c].Role));
    }
    EXPECT_EQ(BlockOf(*direct, TBNAbsDataLinkCfg::piColumnBlock), expected);
    // The size asked for separately has to agree with the block itself.
    EXPECT_EQ(direct->GetPropertyBinarySize(TBNAbsDataLinkCfg::piColumnBlock), 1576);
}

TEST(DataLinkColumnBlock, NamesAndDefaultTextsAreCut) {
    auto cfg = NewItem<TLongNamesCfg>();
    const Bytes b = BlockOf(*cfg, TBNAbsDataLinkCfg::piColumnBlock);
    ASSERT_EQ(b.size(), 16u + 156u);
    Bytes expected(172, 0);
    Put32(expected, 0, 0x1D8D305);
    Put32(expected, 4, 1);
    // The single record starts right after the header at 16, so its fields lie at 16 plus the
    // offsets of the test above: name at 20, sheet index at 72, type at 76.
    Put32(expected, 16, 4);
    // The length byte says 50, the length after the cut, and not the 60 of the full name.
    PutStr(expected, 20, std::string(50, 'N'));
    Put32(expected, 72, 0xFFFFFFFF);
    expected[76] = 7;
    // 2.5 is exact in a 32-bit float, so the bits can be compared without rounding.
    Put32(expected, 80, 0x40200000); // 2.5
    // 80 letters end at byte 164, directly before the boolean at 165; a cut one byte too late
    // would overwrite it.
    PutStr(expected, 84, std::string(80, 'T'));
    expected[165] = 1;
    Put32(expected, 168, 9);
    EXPECT_EQ(b, expected);
}

TEST(DataLinkColumnBlock, ACutNeverSplitsALetterBeyond1252) {
    auto cfg = NewItem<THeldNamesCfg>();
    const Bytes b = BlockOf(*cfg, TBNAbsDataLinkCfg::piColumnBlock);
    ASSERT_EQ(b.size(), 16u + 156u);
    const std::string name = THeldNamesCfg::Repeat("Ōtaki ", 6), text = THeldNamesCfg::Repeat("日本語 ", 6);
    ASSERT_EQ(name.size(), 48u); // the seventh letter Ō would end past 50
    ASSERT_EQ(text.size(), 78u); // the next 日 would end past 80
    // The length is that of the whole letters kept, 48, and not the field's 50. A plain cut at 50
    // would have kept two of the three bytes of Ō.
    EXPECT_EQ(b[20], name.size());
    EXPECT_EQ(std::string(b.begin() + 21, b.begin() + 21 + b[20]), name);
    // Likewise 78 and not 80: the two bytes left over cannot hold the four of the next letter.
    EXPECT_EQ(b[84], text.size());
    EXPECT_EQ(std::string(b.begin() + 85, b.begin() + 85 + b[84]), text);
    // What is left of the fields stays zero.
    EXPECT_EQ(Bytes(b.begin() + 21 + 48, b.begin() + 71), Bytes(2, 0));
    EXPECT_EQ(Bytes(b.begin() + 85 + 78, b.begin() + 165), Bytes(2, 0));
}

TEST(DataLinkColumnBlock, MergingTakesOnlyMatchingRecords) {
    struct Row {
        const char* Case;
        // Works on a fresh copy of the stored block in each round, so the cases do not add up.
        std::function<void(Bytes&)> Damage;
        std::vector<int32_t> Expected; // sheet columns of direct columns 1..10 afterwards
    };
    // The stored block assigns column c to sheet column 20 + c; the target
    // starts with column 1 at sheet column 5.
    const std::vector<int32_t> all{21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    // Entry i belongs to column number i + 1. A refused block leaves the 5 of column 1 standing,
    // while an accepted one turns it into 21.
    const std::vector<int32_t> untouched{5, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // A bad record is skipped alone: column 2's record starts at 172, and with number 99 column 2
    // keeps -1 while the rest are taken. The type case changes the byte at 16 + 312 + 60 = 388, in
    // column 3's record. A bad header refuses the whole block. Where the value is too short for
    // its count, whole records decide: 16 + 468 + 100 bytes hold three and part of a fourth, and
    // the part is dropped.
    const Row rows[] = {
        {"whole block", [](Bytes&) {}, all},
        {"unknown column number", [](Bytes& b) { Put32(b, 16 + 156 * 1, 99); },
         {21, -1, 23, 24, 25, 26, 27, 28, 29, 30}},
        {"another data type", [](Bytes& b) { b[16 + 156 * 2 + 60] = 7; }, {21, 22, -1, 24, 25, 26, 27, 28, 29, 30}},
        {"shorter than the header", [](Bytes& b) { b.resize(15); }, untouched},
        {"wrong magic", [](Bytes& b) { Put32(b, 0, 0x1D8D306); }, untouched},
        {"count beyond the size", [](Bytes& b) { b.resize(16 + 156 * 3 + 100); }, {21, 22, 23, -1, -1, -1, -1, -1, -1, -1}},
        {"count beyond the size, huge", [](Bytes& b) { Put32(b, 4, 0x7FFFFFFF); b.resize(16 + 156 * 2); },
         {21, 22, -1, -1, -1, -1, -1, -1, -1, -1}},
    };
    auto source = NewItem<TBNDataLinkSheetCfg>();
    for (int c = 1; c <= 10; ++c) Direct(*source)->SetColumnSheetIndex(c, 20 + c);
    const Bytes stored = BlockOf(*Direct(*source), TBNAbsDataLinkCfg::piColumnBlock);
    for (const Row& row : rows) {
        auto target = NewItem<TBNDataLinkSheetCfg>();
        TBNDataLinkDirectCfg* d = Direct(*target);
        d->SetColumnSheetIndex(1, 5);
        Bytes b = stored;
        row.Damage(b);
        // The size passed is that of the damaged copy, so a reader going by the stored count, up
        // to 0x7FFFFFFF here, would run past the data.
        d->SetPropertyBinary(TBNAbsDataLinkCfg::piColumnBlock, static_cast<int32_t>(b.size()), b.data());
        std::vector<int32_t> got;
        for (int c = 1; c <= 10; ++c) got.push_back(d->GetColumnSheetIndex(c));
        EXPECT_EQ(got, row.Expected) << row.Case;
    }
}

TEST(DataLinkColumnBlock, ShiftingFollowsInsertedAndDeletedSheetColumns) {
    // First is the sheet column where the change starts; a negative Delta deletes that many
    // columns there, a positive one inserts them.
    struct Row {
        int32_t First, Delta;
        std::vector<int32_t> Before, After;
    };
    // Deleting two columns at 3 unlinks what pointed at 3 or 4, moves 7 to 5 and 5 to 3, and
    // leaves 2, which lies before them. Inserting two moves everything from 3 up by 2. In both, -1
    // stays -1 and is not shifted as if it were a position. The 9s show that several columns
    // sharing a sheet column move together.
    const Row rows[] = {
        {3, -2, {3, 4, 7, 2, -1, 5}, {-1, -1, 5, 2, -1, 3}},
        {3, 2, {3, 4, 7, 2, -1, 5}, {5, 6, 9, 2, -1, 7}},
        {0, -1, {0, 1, -1, 9, 9, 9}, {-1, 0, -1, 8, 8, 8}},
        {3, 0, {3, 4, 7, 2, -1, 5}, {3, 4, 7, 2, -1, 5}},
    };
    for (const Row& row : rows) {
        // A new sheet for each row, since the shift changes the assignments in place.
        auto sheet = NewItem<TBNDataLinkSheetCfg>();
        sheet->SelectLinkType(1);
        TBNDataLinkDirectCfg* d = Direct(*sheet);
        for (std::size_t c = 0; c < row.Before.size(); ++c) d->SetColumnSheetIndex(static_cast<int>(c) + 1, row.Before[c]);
        sheet->ShiftSheetColumns(row.First, row.Delta);
        std::vector<int32_t> got;
        for (std::size_t c = 0; c < row.After.size(); ++c) got.push_back(d->GetColumnSheetIndex(static_cast<int>(c) + 1));
        EXPECT_EQ(got, row.After) << row.First << " " << row.Delta;
    }
    auto sheet = NewItem<TBNDataLinkSheetCfg>();
    // Unassigned columns hold -1 themselves, so a plain comparison would find one; asking for -1
    // has to find none.
    EXPECT_EQ(sheet->FindColumnBySheetIndex(-1), -1);
    Direct(*sheet)->SetColumnSheetIndex(4, 2);
    Direct(*sheet)->SetColumnSheetIndex(6, 2);
    sheet->SelectLinkType(1);
    // Columns 4 and 6 both read sheet column 2, and the lower number is answered.
    EXPECT_EQ(sheet->FindColumnBySheetIndex(2), 4);
    // Column numbers run from 1 to 10; both neighbours outside answer -1, the same as an
    // unassigned column.
    EXPECT_EQ(sheet->GetColumnSheetIndex(0), -1);
    EXPECT_EQ(sheet->GetColumnSheetIndex(11), -1);
}

TEST(DataLinkIgnoredRows, BlockListsTheRowsAndReadsBack) {
    auto sheet = NewItem<TBNDataLinkSheetCfg>();
    // Without ignored rows there is no block at all, not a header with count 0.
    EXPECT_TRUE(BlockOf(*sheet, TBNDataLinkSheetCfg::piIgnoredRows).empty());
    // Rows are set as 7 and then 3, and 150 is set and cleared again: the block has to list them
    // in ascending order with no trace of 150.
    sheet->SetRowIgnored(7, true);
    sheet->SetRowIgnored(3, true);
    sheet->SetRowIgnored(150, true);
    sheet->SetRowIgnored(150, false);
    // 16 header bytes and two row numbers of four bytes; the header has the column block's layout
    // but a magic of its own.
    Bytes expected(24, 0);
    Put32(expected, 0, 0x1D8C42D);
    Put32(expected, 4, 2);
    Put32(expected, 16, 3);
    Put32(expected, 20, 7);
    const Bytes block = BlockOf(*sheet, TBNDataLinkSheetCfg::piIgnoredRows);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(sheet->GetIgnoredRowCount(), 2);

    struct Row {
        const char* Case;
        Bytes Value;
        std::vector<int32_t> Ignored;
    };
    Bytes shortCount = expected;
    Put32(shortCount, 4, 1000); // the count runs past the value: only what is there
    Bytes badMagic = expected;
    // Flipping one bit is enough to have the block refused, although count and rows are still
    // intact.
    badMagic[0] ^= 1;
    const Row rows[] = {
        {"stored block", expected, {3, 7}},
        {"count beyond the value", shortCount, {3, 7}},
        {"wrong magic", badMagic, {}},
        {"shorter than the header", Bytes(expected.begin(), expected.begin() + 12), {}},
    };
    for (const Row& row : rows) {
        // Loads into a new sheet, so the rows found come from the value alone and an empty result
        // means it was refused.
        auto loaded = NewItem<TBNDataLinkSheetCfg>();
        loaded->SetPropertyBinary(TBNDataLinkSheetCfg::piIgnoredRows, static_cast<int32_t>(row.Value.size()),
                                  row.Value.data());
        std::vector<int32_t> got;
        // Looks well past row 7, so rows read from beyond the value or left from the cleared 150
        // would show up.
        for (int32_t r = 0; r < 200; ++r)
            if (loaded->IsRowIgnored(r)) got.push_back(r);
        EXPECT_EQ(got, row.Ignored) << row.Case;
        // Children see the sheet's ignored rows.
        EXPECT_EQ(Direct(*loaded)->IsRowIgnored(3), !row.Ignored.empty()) << row.Case;
    }
}

TEST(DataLinkSheetCfg, StoredOptionsTakeOnlyValuesInRange) {
    auto sheet = NewItem<TBNDataLinkSheetCfg>();
    using S = TBNDataLinkSheetCfg;
    EXPECT_EQ(sheet->GetPropertyString(S::piCoordFormat), "dlsfNZTM");
    EXPECT_EQ(sheet->GetPropertyString(S::piLatLongFormat), "llftDegree");
    EXPECT_EQ(sheet->GetPropertyString(S::piColorFormat), "dlsfDecRGB");
    struct Row {
        int Index;
        long double Written;
        long double Read;
    };
    // The rows run in order on one sheet, and most refusals are seen by the value of the row
    // before staying: coordinate format 4 leaves the 1, -1 leaves the 2. 2.5 is stored as 2. The
    // current index is the exception, being brought into range instead of refused: 7 becomes 2,
    // the last child, and -3 becomes 0. Reordering the rows changes the expected values.
    const Row rows[] = {
        {S::piCoordFormat, 1, 1},  {S::piCoordFormat, 4, 1},    {S::piCoordFormat, 2.5, 2}, {S::piCoordFormat, -1, 2},
        {S::piLatLongFormat, 2, 2}, {S::piLatLongFormat, -1, 2}, {S::piLatLongFormat, 3, 2}, {S::piLatLongFormat, 0, 0},
        {S::piColorFormat, 0, 0},   {S::piColorFormat, 3, 0},    {S::piBoolFormat, 2, 2},    {S::piBoolFormat, -1, 2},
        {S::piCurrentIndex, 1, 1},  {S::piCurrentIndex, 7, 2},   {S::piCurrentIndex, -3, 0},
    };
    for (const Row& row : rows) {
        sheet->SetPropertyNumber(row.Index, row.Written);
        EXPECT_EQ(sheet->GetPropertyNumber(row.Index), row.Read) << row.Index << " " << double(row.Written);
    }
    EXPECT_EQ(sheet->GetPropertyString(S::piLatLongFormat), "llftDegree");
    sheet->SetPropertyBoolean(S::piLocked, true);
    EXPECT_TRUE(sheet->GetLocked());
    // Children keep none of the sheet's options.
    TBNDataLinkDirectCfg* d = Direct(*sheet);
    // A write to a child is dropped without an error: 1 and true go in, 0 and false are read back.
    d->SetPropertyNumber(S::piCoordFormat, 1);
    d->SetPropertyBoolean(S::piLocked, true);
    EXPECT_EQ(d->GetPropertyNumber(S::piCoordFormat), 0);
    EXPECT_FALSE(d->GetPropertyBoolean(S::piLocked));
    TQStringList items;
    sheet->GetPropertyListItems(S::piCoordFormat, items);
    // Four choices match the range tested above, where 4 is the first number refused.
    EXPECT_EQ(items.size(), 4u);
}

TEST(DataLinkSheetCfg, LinkTypesPickTheirChild) {
    auto sheet = NewItem<TBNDataLinkSheetCfg>();
    ASSERT_EQ(sheet->GetChildCount(), 3);
    EXPECT_EQ(sheet->GetPropertyCount(), 11);
    EXPECT_EQ(Direct(*sheet)->GetPropertyCount(), 10);
    struct Row {
        int Type;
        int Index;
        int Columns;
        const char* Name;
        const char* Description;
    };
    // "No Link" comes last on purpose: the loop leaves the sheet on it, and the check after the
    // loop needs that state to show that the assignment survived.
    const Row rows[] = {{1, 1, 10, "Data Link", "Data is Shown on the Map"},
                        {2, 2, 1, "Index Link", "Data Links to Objects by Index"},
                        {0, 0, 0, "No Link", "Data is not linked to the Map"}};
    // Assigned before any switching, so it has to last through all three link types.
    Direct(*sheet)->SetColumnSheetIndex(1, 4);
    for (const Row& row : rows) {
        sheet->SelectLinkType(row.Type);
        EXPECT_EQ(sheet->GetCurrentConfigIndex(), row.Index);
        EXPECT_EQ(sheet->GetLinkType(), row.Type);
        EXPECT_EQ(sheet->GetColumnCount(), row.Columns);
        EXPECT_EQ(LinkTypeName(row.Type), row.Name);
        EXPECT_EQ(LinkTypeDescription(row.Type), row.Description);
    }
    // An unknown type is named like type 0 and raises no error.
    EXPECT_EQ(LinkTypeName(9), "No Link");
    // "No Link" keeps the direct link's assignments for later.
    sheet->SelectLinkType(1);
    EXPECT_EQ(sheet->GetColumnSheetIndex(1), 4);
}
