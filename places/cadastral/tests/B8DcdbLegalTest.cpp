/*
 * Checks how a parcel's appellation and legal entries are found, read and turned into text lines,
 * using small files built in a temporary folder. Tests write the built bytes whole, damaged or cut
 * short, then call the readers on their paths. An appellation takes three steps in order: the
 * index yields a record number, the record yields text lengths, and the lengths cut up the text
 * file. ReadLegalInfo needs one file and answers by code: 0 read, 1 not opened, 2 damaged, 3
 * parcel not listed, 4 entry empty.
 */
#include "places/cadastral/B8DcdbLegal.h"

#include <gtest/gtest.h>

#include <random>

#include "places/cadastral/tests/support/DcdbFiles.h"
#include "platform/core/tests/support/TempDir.h"

using namespace dcdbtest;
using testsupport::TempDir;

namespace {

TQStringList Texts(const std::vector<TQPolygonTextLine>& lines)
{
    TQStringList out;
    for (const auto& l : lines) out.push_back(l.Text);
    return out;
}

// The seven texts have fixed places: 0 identifier, 1 remark, 2 the parcel type's value, 3 the
// value for Other1, 4 and 5 two values that share Other2, 6 a free line. Hence one lot yields both
// "Block II" and "Block IV".
Appellation Lot(int32_t parcel)
{
    Appellation a;
    a.Parcel = parcel;
    a.Type = 1;
    a.ParcelType = 13; // Deposited Plan
    a.Other1 = 202;    // Lot
    a.Other2 = 36;     // Block
    a.ValuePosition = 0;
    a.Texts = {std::to_string(parcel), "", "DP 1234", "7", "II", "IV", "Extra line"};
    return a;
}

// Record numbers start at 1, which leaves 0 free to mean that the key is not listed.
int32_t Lookup(const std::string& dax, int32_t key)
{
    TB8AppellationEntry e;
    e.Parcel = key;
    return FindAppellationEntry(dax, e) ? e.Record : 0;
}

} // namespace

// Keys 10 and 30 are answered from the two ends, while 9 and 31 lie outside them. Key 20 lies
// between the ends and must come back as not listed, whichever middle entries the search visits.
TEST(DcdbAppellation, IndexEndsAreFoundWithoutBisectingAndGapsAreNotListed)
{
    TempDir dir;
    // The middle entries are out of order on purpose: only the ends can be
    // found without bisecting into them.
    AppellationFiles f = BuildAppellation({Lot(10), Lot(999), Lot(5), Lot(30)});
    ASSERT_TRUE(WriteAppellation(dir.Path(), f));
    const struct {
        int32_t Key, Record;
    } cases[] = {{10, 1}, {30, 4}, {9, 0}, {31, 0}, {20, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
    for (const auto& c : cases) EXPECT_EQ(Lookup(dir / "TMDcdbApp.dax", c.Key), c.Record) << c.Key;
}

TEST(DcdbAppellation, BisectionEqualsAPlainScanOnRandomSortedFiles)
{
    TempDir dir;
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        const int n = 1 + static_cast<int>(rng() % 40);
        std::vector<int32_t> ids;
        int32_t id = -50;
        // Steps of 1 to 5 keep the identifiers strictly ascending, as the bisection needs, with
        // gaps to ask for. Starting from -50 brings in negative keys: a first draw of 2 gives -47.
        for (int i = 0; i < n; ++i) ids.push_back(id += 1 + static_cast<int32_t>(rng() % 5));
        std::vector<Appellation> parcels;
        for (int32_t p : ids) parcels.push_back(Lot(p));
        ASSERT_TRUE(WriteAppellation(dir.Path(), BuildAppellation(parcels)));
        for (int32_t key = ids.front() - 2; key <= ids.back() + 2; ++key) {
            const auto at = std::find(ids.begin(), ids.end(), key);
            // Turns the zero-based position into a record number: the identifier at position 2 is
            // expected as record 3.
            const int32_t expected = at == ids.end() ? 0 : static_cast<int32_t>(at - ids.begin()) + 1;
            ASSERT_EQ(Lookup(dir / "TMDcdbApp.dax", key), expected) << "n=" << n << " key=" << key;
        }
    }
}

TEST(DcdbAppellation, RecordsAndTextsAreReadOnlyWhenTheyLieInsideTheFile)
{
    TempDir dir;
    ASSERT_TRUE(WriteAppellation(dir.Path(), BuildAppellation({Lot(1), Lot(2)})));
    TB8AppellationRecord r;
    const struct {
        int32_t Number;
        bool Ok;
    } records[] = {{1, true}, {2, true}, {3, false}, {0, false}, {-1, false}, {INT32_MAX, false}};
    for (const auto& c : records) EXPECT_EQ(ReadAppellationRecord(dir / "TMDcdbApp.dai", r, c.Number), c.Ok) << c.Number;

    // The lengths of record 2 are applied to offset 0, where lot 1's texts start. That works
    // because both identifiers have one digit, so the two lots have equal lengths; it is why text
    // 0 reads "1".
    ASSERT_TRUE(ReadAppellationRecord(dir / "TMDcdbApp.dai", r, 2));
    TB8AppellationTexts t;
    ASSERT_TRUE(ReadAppellationTexts(dir / "TMDcdbApp.dab", 0, r, t));
    EXPECT_EQ(t[0], "1");
    EXPECT_EQ(t[6], "Extra line");
    // One byte past the end, and lengths adding up to more than 4096.
    const int64_t size = platform::FileSize(dir / "TMDcdbApp.dab");
    // The lengths add up to 1 + 0 + 7 + 1 + 2 + 2 + 10 = 23, so a read at size - 23 ends exactly
    // at the file's end.
    int32_t sum = 0;
    for (int i = 0; i < 7; ++i) sum += r.Length(i);
    EXPECT_TRUE(ReadAppellationTexts(dir / "TMDcdbApp.dab", static_cast<uint32_t>(size - sum), r, t));
    EXPECT_FALSE(ReadAppellationTexts(dir / "TMDcdbApp.dab", static_cast<uint32_t>(size - sum + 1), r, t));
    // Added in 32 bits, this offset and the 23 bytes would wrap to 22, a position inside the file.
    EXPECT_FALSE(ReadAppellationTexts(dir / "TMDcdbApp.dab", UINT32_MAX, r, t));
    // The length is stored low byte first: 0x0FFF is 4095. The other six texts add 13, which makes
    // 4108.
    r.Bytes[21] = 0xFF, r.Bytes[22] = 0x0F; // text 7 of 4095 bytes
    EXPECT_FALSE(ReadAppellationTexts(dir / "TMDcdbApp.dab", 0, r, t));
    // A file that cannot be opened is "not found", not an error.
    EXPECT_FALSE(ReadAppellationRecord(dir / "missing.dai", r, 1));
    EXPECT_FALSE(ReadAppellationTexts(dir / "missing.dab", 0, r, t));
    TB8AppellationEntry e;
    EXPECT_FALSE(FindAppellationEntry(dir.Path(), e));
}

TEST(DcdbAppellation, CodeTablesAndFormatting)
{
    const struct {
        std::string (*Fn)(int);
        int Code;
        const char* Text;
    } names[] = {{AppellationTypeText, 1, "General"},    {AppellationTypeText, 3, "Other"},
                 {AppellationTypeText, 0, "Unknown"},    {AppellationTypeText, 4, "Unknown"},
                 {ParcelTypeText, 1, "Application Plan"}, {ParcelTypeText, 78, "Village Settlement"},
                 {ParcelTypeText, 0, "Unknown"},         {ParcelTypeText, 79, "Unknown"},
                 {OtherTypeText, 1, "Ancillary Building"}, {OtherTypeText, 415, "Yard"},
                 {OtherTypeText, 416, "Unknown"},        {OtherTypeText, -1, "Unknown"}};
    for (const auto& c : names) EXPECT_EQ(c.Fn(c.Code), c.Text) << c.Code;

    Appellation a = Lot(42);
    a.Texts[1] = "remark";
    AppellationFiles f = BuildAppellation({a});
    TB8AppellationRecord r;
    std::copy(f.Dai.begin(), f.Dai.end(), r.Bytes.begin());
    TQStringList lines{"stale"};
    FormatAppellation(lines, r, a.Texts);
    EXPECT_EQ(lines, (TQStringList{"LINZ Parcel ID 42: General(remark)", "Deposited Plan DP 1234", "Lot 7",
                                   "Block II", "Block IV", "Extra line"}));
    r.Bytes[14] = 2;                          // value before the name
    r.Bytes[9] = r.Bytes[10] = 0;             // ... but no parcel type
    r.Bytes[13] = 0;                          // no second other type
    TB8AppellationTexts t = a.Texts;
    // Text 4 stays filled, yet no "Block" line is expected: a value whose type is zero is left
    // out. The plan value in text 2 goes the same way.
    t[1].clear(), t[5].clear(), t[6].clear();
    FormatAppellation(lines, r, t);
    EXPECT_EQ(lines, (TQStringList{"LINZ Parcel ID 42: General", "Lot 7"}));
    // Byte 9 is the low byte of the parcel type, so 13 alone brings back "Deposited Plan". Byte 14
    // turns round this line only; "Lot 7" above kept its name first.
    r.Bytes[9] = 13;
    FormatAppellation(lines, r, t);
    EXPECT_EQ(lines[1], "DP 1234 Deposited Plan");
}

namespace {

// Entries stand in ascending order of parcel, as the search expects. Estate codes count from 1, so
// the byte 1 is "Fee Simple", while 0 and 3 fall outside the two estates. The zero byte needs
// std::string(1, ...), because a literal would end at it and give an empty string.
LegalFile SampleLegal()
{
    LegalFile f;
    f.Estates = {{"FS", "Fee Simple"}, {"LEAS", "Leasehold"}};
    f.Entries = {
        {100, Block({{2, "T1"}, {2, "T2"}, {5, "O1"}, {5, "O2"}})},
        {200, Block({{1, "Easement A"}, {2, "CT 9"}, {3, "Residential"}, {4, std::string(1, '\1')}, {4, std::string(1, '\0')},
                     {4, std::string(1, '\3')}, {9, "Odd"}, {5, "Smith"}})},
        {300, ""},
        {400, Block({{2, "Only"}})},
    };
    return f;
}

// The pointers refer to the elements of styles, so that vector must outlive the result and must
// not grow meanwhile.
std::vector<const TQPolygonTextLineObj*> Objects(const std::vector<TQPolygonTextLineObj>& styles)
{
    std::vector<const TQPolygonTextLineObj*> out;
    for (const auto& s : styles) out.push_back(&s);
    return out;
}

} // namespace

// Compact keeps the first title and the first owner and counts the rest in lines at the end; a
// single title, as in 400, gets no count. Indent puts a heading before each kind and two spaces
// before its lines. Keys 99, 101, 250 and 401 miss before, between and after the entries.
TEST(DcdbLegal, LinesByModeAndKind)
{
    TempDir dir;
    const std::string path = dir / "TMDcdbLegal.dat";
    ASSERT_TRUE(WriteBytes(path, BuildLegal(SampleLegal())));
    const struct {
        int32_t Parcel;
        bool Compact, Indent;
        int Result;
        TQStringList Lines;
    } cases[] = {
        {100, true, false, 0, {"T1", "O1", "1 more title(s)", "1 more owners(s)"}},
        {100, false, true, 0, {"Title:", "  T1", "  T2", "Owner(s):", "  O1", "  O2"}},
        {200, false, false, 0, {"Easement A", "CT 9", "Residential", "Fee Simple (FS)", "Unknown estate type",
                                "Unknown estate type", "Odd", "Smith"}},
        {200, false, true, 0, {"Easement(s):", "  Easement A", "Title:", "  CT 9", "Estate Purpose(s):",
                               "  Residential", "Estate Type:", "  Fee Simple (FS)", "  Unknown estate type",
                               "  Unknown estate type", "Unknown code:", "  Odd", "Owner(s):", "  Smith"}},
        {300, false, true, 4, {}},
        {400, true, false, 0, {"Only"}},
        {99, false, true, 3, {}},
        {101, false, true, 3, {}},
        {250, false, true, 3, {}},
        {401, false, true, 3, {}},
    };
    for (const auto& c : cases) {
        std::vector<TQPolygonTextLine> lines;
        EXPECT_EQ(ReadLegalInfo(c.Parcel, path, lines, nullptr, c.Compact, c.Indent), c.Result) << c.Parcel;
        EXPECT_EQ(Texts(lines), c.Lines) << c.Parcel << " compact " << c.Compact;
    }
    std::vector<TQPolygonTextLine> lines;
    EXPECT_EQ(ReadLegalInfo(1, dir / "none.dat", lines, nullptr, false, false), 1);
    EXPECT_EQ(ReadLegalInfo(1, dir.Path(), lines, nullptr, false, false), 1);
}

// The object list is indexed by kind minus 1, and a line takes the object's address as its style.
// All seven objects are equal in value, so only the addresses can show that the right one was
// chosen.
TEST(DcdbLegal, LineObjectsStyleLinesAndDropKindsWithout)
{
    TempDir dir;
    const std::string path = dir / "TMDcdbLegal.dat";
    ASSERT_TRUE(WriteBytes(path, BuildLegal(SampleLegal())));
    std::vector<TQPolygonTextLineObj> styles(7, TQPolygonTextLineObj(0, false, false));
    auto objects = Objects(styles);
    objects[0] = nullptr; // easements dropped
    std::vector<TQPolygonTextLine> lines;
    ASSERT_EQ(ReadLegalInfo(100, path, lines, &objects, true, false), 0);
    ASSERT_EQ(lines.size(), 4u);
    // T1 is kind 2 and O1 kind 5; the count lines have kinds of their own, 6 for titles and 7 for
    // owners.
    const int kinds[] = {2, 5, 6, 7};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].Style, objects[static_cast<size_t>(kinds[i] - 1)]) << i;
    lines.clear();
    // Unknown code 9 has no object in a list of seven: dropped too.
    ASSERT_EQ(ReadLegalInfo(200, path, lines, &objects, false, false), 0);
    EXPECT_EQ(Texts(lines), (TQStringList{"CT 9", "Residential", "Fee Simple (FS)", "Unknown estate type",
                                          "Unknown estate type", "Smith"}));
}

TEST(DcdbLegal, BisectionEqualsAPlainScanOnRandomSortedFiles)
{
    TempDir dir;
    const std::string path = dir / "TMDcdbLegal.dat";
    std::mt19937 rng(11);
    for (int round = 0; round < 30; ++round) {
        LegalFile f;
        const int n = 1 + static_cast<int>(rng() % 40);
        int32_t id = 1000;
        // Steps of 1 to 4 keep the index sorted and free of duplicates. The block needs a line in
        // it, or a hit would answer 4 instead of 0.
        for (int i = 0; i < n; ++i) f.Entries.push_back({id += 1 + static_cast<int32_t>(rng() % 4), Block({{2, "x"}})});
        ASSERT_TRUE(WriteBytes(path, BuildLegal(f)));
        for (int32_t key = f.Entries.front().Parcel - 2; key <= f.Entries.back().Parcel + 2; ++key) {
            const bool listed = std::any_of(f.Entries.begin(), f.Entries.end(), [&](auto& e) { return e.Parcel == key; });
            std::vector<TQPolygonTextLine> lines;
            ASSERT_EQ(ReadLegalInfo(key, path, lines, nullptr, false, false), listed ? 0 : 3) << "n=" << n << " key=" << key;
        }
    }
}

TEST(DcdbLegal, DamagedHeadersAreRefused)
{
    TempDir dir;
    const std::string path = dir / "TMDcdbLegal.dat";
    // The huge numbers aim at 32-bit arithmetic: 0xFFFFFFFF entries of 0x10000000 bytes need 60
    // bits, and 0xFFFFFFF0 plus 16 wraps to 0. An index without entries is valid, so it gives 3
    // and not 2.
    const struct {
        const char* What;
        void (*Damage)(LegalFile&);
        int Result;
    } cases[] = {
        {"entry size 0", [](LegalFile& f) { f.EntrySizeField = 0; }, 2},
        {"entry size 9", [](LegalFile& f) { f.EntrySizeField = 9; }, 2},
        {"entry count huge", [](LegalFile& f) { f.EntryCount = 0xFFFFFFFF; }, 2},
        {"entry count and size huge", [](LegalFile& f) { f.EntryCount = 0xFFFFFFFF, f.EntrySizeField = 0x10000000; }, 2},
        {"index offset past end", [](LegalFile& f) { f.IndexOffset = 0xFFFFFFF0; }, 2},
        {"block area past end", [](LegalFile& f) { f.BlockArea = 0x7FFFFFFF; }, 2},
        {"estate size 125", [](LegalFile& f) { f.EstateSizeField = 125; }, 2},
        {"estate count huge", [](LegalFile& f) { f.EstateCount = 0x10000000; }, 2},
        {"estate offset past end", [](LegalFile& f) { f.EstateOffset = 0xFFFFFF00; }, 2},
        {"first block too long", [](LegalFile& f) { f.FirstBlockSize = 0xFFFF; }, 2},
        {"no entries", [](LegalFile& f) { f.EntryCount = 0; }, 3},
        {"estate size 124 is fine", [](LegalFile& f) { f.EstateSize = 124; }, 0},
    };
    for (const auto& c : cases) {
        LegalFile f = SampleLegal();
        c.Damage(f);
        ASSERT_TRUE(WriteBytes(path, BuildLegal(f)));
        std::vector<TQPolygonTextLine> lines;
        EXPECT_EQ(ReadLegalInfo(100, path, lines, nullptr, false, true), c.Result) << c.What;
    }
}

TEST(DcdbLegal, EveryTruncatedPrefixIsReadSafely)
{
    TempDir dir;
    const Bytes legal = BuildLegal(SampleLegal());
    const AppellationFiles app = BuildAppellation({Lot(1), Lot(5), Lot(9)});
    for (size_t len = 0; len < legal.size(); ++len) {
        ASSERT_TRUE(WriteBytes(dir / "TMDcdbLegal.dat", legal.substr(0, len)));
        // Parcel 300 is left out, since its empty entry would answer 4. Code 1 is not admitted
        // below either: even a file of no bytes can be opened.
        for (int32_t parcel : {100, 200, 400}) {
            std::vector<TQPolygonTextLine> lines;
            const int r = ReadLegalInfo(parcel, dir / "TMDcdbLegal.dat", lines, nullptr, true, true);
            // The last entry's block is always cut short.
            EXPECT_TRUE(r == 2 || r == 3 || (r == 0 && parcel != 400)) << len << " gave " << r;
        }
    }
    // Runs to the size of the longest file. Once len passes a shorter one, substr gives all of it,
    // so the longest is also tried cut while the others are complete.
    for (size_t len = 0; len < app.Dab.size() || len < app.Dai.size() || len < app.Dax.size(); ++len) {
        ASSERT_TRUE(WriteAppellation(dir.Path(), {app.Dax.substr(0, len), app.Dai.substr(0, len), app.Dab.substr(0, len)}));
        TQStringList lines;
        // True at each length: what cannot be read is told in the lines, not by the return value.
        EXPECT_TRUE(GetParcelLegalInfo(dir / "TMDcdbApp.dab", "TMDcdbLegal.dat", 9, lines));
    }
}

// The text is an appellation part, an empty line and a legal part, and each part reports its own
// failure without stopping the other. The legal file is given as a bare name and found in the
// folder of the appellation path. Parcel 200 has no appellation, so its text starts with the empty
// line.
TEST(DcdbLegal, ParcelLegalInfoText)
{
    TempDir dir;
    ASSERT_TRUE(WriteBytes(dir / "TMDcdbLegal.dat", BuildLegal(SampleLegal())));
    const std::string app = dir / "TMDcdbApp.dab";
    TQStringList lines;
    GetParcelLegalInfo(app, "TMDcdbLegal.dat", 100, lines);
    EXPECT_EQ(lines, (TQStringList{"Unable to locate appellation data files.", "", "Title:", "  T1", "  T2",
                                   "Owner(s):", "  O1", "  O2"}));

    ASSERT_TRUE(WriteAppellation(dir.Path(), BuildAppellation({Lot(100), Lot(300)})));
    const struct {
        int32_t Parcel;
        TQStringList Lines;
    } cases[] = {
        {100, {"LINZ Parcel ID 100: General", "Deposited Plan DP 1234", "Lot 7", "Block II", "Block IV", "Extra line",
               "", "Title:", "  T1", "  T2", "Owner(s):", "  O1", "  O2"}},
        {300, {"LINZ Parcel ID 300: General", "Deposited Plan DP 1234", "Lot 7", "Block II", "Block IV", "Extra line",
               "", "Legal information entry does not contain any data."}},
        {200, {"", "Easement(s):", "  Easement A", "Title:", "  CT 9", "Estate Purpose(s):", "  Residential",
               "Estate Type:", "  Fee Simple (FS)", "  Unknown estate type", "  Unknown estate type", "Unknown code:",
               "  Odd", "Owner(s):", "  Smith"}},
        {7, {"", "No additional legal information available."}},
    };
    for (const auto& c : cases) {
        lines.clear();
        GetParcelLegalInfo(app, "TMDcdbLegal.dat", c.Parcel, lines);
        EXPECT_EQ(lines, c.Lines) << c.Parcel;
    }
    // Texts past the end of ".dab".
    platform::DeleteFile(dir / "TMDcdbLegal.dat");
    // Lot 300 was built last, so its texts end the file. Losing one byte leaves its index entry
    // and record readable but not its texts.
    Bytes dab = testsupport::ReadFile(app);
    testsupport::WriteFile(app, dab.substr(0, dab.size() - 1));
    lines.clear();
    GetParcelLegalInfo(app, "TMDcdbLegal.dat", 300, lines);
    EXPECT_EQ(lines, (TQStringList{"No additional appellation information available.", "",
                                   "Unable to locate legal data file."}));
}
