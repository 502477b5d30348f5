/*
 * Checks the binary record format that items are packed into and read back from: exact bytes, full
 * round trips, and input or values that must be refused. Tests build an item, pack it or take
 * bytes written by hand, unpack them into another item and compare fields and byte counts. A
 * record is a 12-byte header (container mark, class code, record size, entry count), then tagged
 * entries and, for a container, a child count followed by the child records. Small classes that
 * share a class code let one class read what another packed. The fixture resets the shared
 * managers around each test, and some expected IDs depend on that.
 */
#include "foundation/objects/QItemStream.h"

#include "foundation/objects/QCContainer.h"
#include "foundation/objects/QCLinkFixup.h"
#include "foundation/objects/QPack.h"
#include "foundation/objects/QUniqueID.h"
#include "platform/core/Locale.h"
#include "foundation/objects/tests/support/QCTestItems.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Bytes = std::vector<uint8_t>;

class QItemStreamTest : public ::testing::Test {
protected:
    // Starts ID numbering afresh and raises it to 1000, so the first ID handed out in a test is
    // 1001. The IDs 5 and 6 given by hand stay clear of that range.
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQUniqueIDManager::Instance()->RaisePersistentID(1000);
    }
    // The managers are shared by the whole process, so pending links, classes, IDs and
    // subscriptions left by one test would otherwise still be there in the next.
    void TearDown() override
    {
        TQCObjLinker::ReleaseInstance();
        TQClassManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
};

// Written out by hand from the record layout: a container "R" (ID 5) holding
// one plain item "A" (ID 6); property "I" is not stored.
const Bytes kSmallTree = {
    0x01, 0x00, 0x01, 0x00, 0x44, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // container, code 1, 68 bytes, 2 entries
    0x01, 0x00, 'U', 0x02, 0x00, 0x03, 0x00, 0x05, 0x00, 0x00, 0x00,         // "U" Number/3 = 5
    0x01, 0x00, 'D', 0x01, 0x00, 0x12, 0x00, 0x01, 0x00, 'R',                // "D" String/18 = "R"
    0x01, 0x00,                                                              // one child
    0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // leaf, code 0, 33 bytes, 2 entries
    0x01, 0x00, 'U', 0x02, 0x00, 0x03, 0x00, 0x06, 0x00, 0x00, 0x00,         // "U" = 6
    0x01, 0x00, 'D', 0x01, 0x00, 0x12, 0x00, 0x01, 0x00, 'A',                // "D" = "A"
};

TEST_F(QItemStreamTest, PacksASmallTreeByteForByte)
{
    // IDs and names are given explicitly because they are part of the expected bytes.
    auto root = NewItem<TQC>(nullptr, 5, "R");
    root->AdoptChild(NewItem<TQCItem>(nullptr, 6, "A"));
    int32_t entries = 0;
    // The container takes 12 header bytes, 11 for "U", 10 for "D" and 2 for the child count, which
    // makes 35. The leaf has the same header and entries but no child count, so it adds 33, and
    // the total is 68.
    EXPECT_EQ(root->GetPackedSize(false, true, entries, 0, false), 68);
    // Counts the root's own entries only; the child's two are counted in the child's own header.
    EXPECT_EQ(entries, 2);
    // Bytes the layout leaves unwritten come out as zero, whatever the buffer held.
    Bytes buffer(68, 0xAA);
    TQPackWriter out(buffer.data(), buffer.size());
    root->Pack(out, false, true, 0, false);
    // The size pass and the write pass work out the length separately, so the writer has to end
    // exactly where the size said.
    EXPECT_EQ(out.Offset(), 68u);
    EXPECT_EQ(buffer, kSmallTree);
    // The packing mark is a state of the running call and has to be gone once the call returns.
    EXPECT_FALSE(root->GetStateFlags() & isPacking);

    auto back = NewItem<TQC>(nullptr, 77, "old");
    // The two flags after the size are force-class and keep-IDs, and the last one asks for the
    // children to be read as well.
    TQUnpackResult r = UnpackItem(back.get(), kSmallTree.data(), kSmallTree.size(), false, false, nullptr, true);
    EXPECT_EQ(r.BytesRead, kSmallTree.size());
    EXPECT_TRUE(r.IsContainer);
    EXPECT_FALSE(r.Skipped);
    EXPECT_EQ(back->GetDisplayName(), "R");
    EXPECT_EQ(back->GetUniqueID(), 77); // keep-IDs off: own ID kept ...
    EXPECT_EQ(back->GetStoredID(), 5);  // ... the stream's remembered
    ASSERT_EQ(back->GetChildCount(), 1);
    EXPECT_EQ(back->GetChild(0)->GetDisplayName(), "A");
    EXPECT_EQ(back->GetChild(0)->GetStoredID(), 6);
    // The root was given 77 by hand, so this child takes the first number after the 1000 set up by
    // the fixture.
    EXPECT_EQ(back->GetChild(0)->GetUniqueID(), 1001); // a new ID
    EXPECT_FALSE(back->GetStateFlags() & isLoading);

    auto kept = NewItem<TQC>();
    // With keep-IDs on, the stored IDs become the items' own, for the root and for its child
    // alike.
    UnpackItem(kept.get(), kSmallTree.data(), kSmallTree.size(), false, true, nullptr, true);
    EXPECT_EQ(kept->GetUniqueID(), 5);
    EXPECT_EQ(kept->GetChild(0)->GetUniqueID(), 6);
}

TEST_F(QItemStreamTest, ContainerWithoutChildrenWritesACountOfZero)
{
    auto root = NewItem<TQC>(nullptr, 5, "R");
    root->AdoptChild(NewItem<TQCItem>(nullptr, 6, "A"));
    // Packing without children still writes the two bytes of the child count, so the record is 33
    // + 2 = 35 bytes long.
    Bytes packed = PackItem(root.get(), false, false);
    ASSERT_EQ(packed.size(), 35u);
    // The comparison starts at byte 5 because byte 4 is the low byte of the record size, which is
    // 35 here and 68 in the full tree. From there to the end of the entries the two records agree.
    EXPECT_EQ(Bytes(packed.begin() + 5, packed.begin() + 33), Bytes(kSmallTree.begin() + 5, kSmallTree.begin() + 33));
    EXPECT_EQ(packed[4], 35);
    EXPECT_EQ(packed[33], 0);
    EXPECT_EQ(packed[34], 0);
    // Reading without children stops after the container's own entries.
    auto back = NewItem<TQC>();
    // The reader stops before the child count at offset 33, so the bytes read are fewer than the
    // record size of 68 in the header.
    EXPECT_EQ(UnpackItem(back.get(), kSmallTree.data(), kSmallTree.size(), false, false, nullptr, false).BytesRead, 33u);
    EXPECT_EQ(back->GetChildCount(), 0);
}

TEST_F(QItemStreamTest, NumberSubTypesHaveTheirWidthsAndBytes)
{
    // Each row gives a number sub-type, the value set, the little-endian bytes expected and the
    // value read back. Integer sub-types round halves to the even neighbour: -2.5 gives -2, 300.5
    // gives 300, -1.5 gives -2 and 3.5 gives 4. Sub-type 12 stores the value times 10000, so
    // 1.2345 becomes 12345, or 0x3039, written as 39 30.
    struct Row {
        int sub;
        long double value;
        Bytes bytes;
        long double readBack;
    } rows[] = {
        {1, -2.5L, {0xFE}, -2},
        {2, 300.5L, {0x2C, 0x01}, 300},
        {3, -1.5L, {0xFE, 0xFF, 0xFF, 0xFF}, -2},
        {4, -1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {5, 255, {0xFF}, 255},
        {6, 65535, {0xFF, 0xFF}, 65535},
        {7, 4294967295.0L, {0xFF, 0xFF, 0xFF, 0xFF}, 4294967295.0L},
        {8, 1.5L, {0x00, 0x00, 0xC0, 0x3F}, 1.5L},
        {9, 1.5L, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5L},
        {10, 1.0L, {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}, 1.0L},
        {10, -0.1L, {0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0xBF}, -0.1L},
        {11, 3.5L, {4, 0, 0, 0, 0, 0, 0, 0}, 4},
        {12, 1.2345L, {0x39, 0x30, 0, 0, 0, 0, 0, 0}, 1.2345L},
        {13, 0x00FF00, {0x00, 0xFF, 0x00, 0x00}, 0x00FF00},
    };
    for (const auto& r : rows) {
        auto item = NewItem<TTestItem>(nullptr, 1, "n");
        // Sub-types count from 1 and the array from 0, so the property tagged "N1" lives in N[0].
        item->N[r.sub - 1] = r.value;
        // Store-all is on so that an entry is written whether or not the value equals the
        // property's default.
        Bytes packed = PackItem(item.get(), true, true);
        const std::string tag = "N" + std::to_string(r.sub);
        // Find the entry by scanning the record for its tag.
        auto at = std::search(packed.begin(), packed.end(), tag.begin(), tag.end(),
                              [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
        // A plain text search for "N1" also hits "N10" to "N13". The match counts only if the
        // length byte two places before the tag equals the tag's length and the kind that follows
        // the tag is Number; otherwise the search goes on one byte further.
        while (at != packed.end() && (at[-2] != tag.size() || at[tag.size()] != ptNumber))
            at = std::search(at + 1, packed.end(), tag.begin(), tag.end(),
                             [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); });
        ASSERT_NE(at, packed.end()) << tag;
        // Two bytes of kind and two of sub-type stand between the tag and the value, hence the 4.
        const auto value = at + static_cast<long>(tag.size()) + 4;
        EXPECT_EQ(Bytes(value, value + static_cast<long>(r.bytes.size())), r.bytes) << tag;
        EXPECT_EQ(at[tag.size() + 2], r.sub);
        auto back = NewItem<TTestItem>();
        UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
        // Neither 1.2345 nor -0.1 has an exact binary form, so the way through a scaled integer or
        // ten bytes may change the last bits. The other rows have to come back exactly.
        if (r.sub == 12 || r.sub == 10)
            EXPECT_NEAR(static_cast<double>(back->N[r.sub - 1]), static_cast<double>(r.readBack), 1e-12) << tag;
        else
            EXPECT_EQ(back->N[r.sub - 1], r.readBack) << tag;
    }
}

TEST_F(QItemStreamTest, ExtendedRealsConvertExactly)
{
    // Covers both zeros, values near the two ends of the 80-bit range, and infinity. 1e-4940 lies
    // below the smallest normal number of that format, about 3.4e-4932, so it needs the subnormal
    // form.
    const long double values[] = {0.0L, -0.0L, 1.0L, -2.75L, 1e-4940L, 1e4930L, 3.14159265358979323846L,
                                  std::numeric_limits<long double>::infinity()};
    for (long double v : values) {
        uint8_t bytes[10];
        ExtendedToBytes(v, bytes);
        long double back = BytesToExtended(bytes);
        EXPECT_EQ(back, v);
        // Needed besides the equality check because -0.0 compares equal to 0.0, so a lost sign
        // would go unnoticed.
        EXPECT_EQ(std::signbit(back), std::signbit(v));
        // Where long double is itself the 80-bit type, the ten bytes must equal its memory. Only
        // ten are compared since the rest of the object is padding with no defined content.
        if (sizeof(long double) >= 10 && std::numeric_limits<long double>::digits == 64) {
            EXPECT_EQ(std::memcmp(bytes, &v, 10), 0) << "matches the x87 layout";
        }
    }
    uint8_t nan[10];
    ExtendedToBytes(std::nanl(""), nan);
    // NaN is unequal to itself, so it cannot be part of the loop above and is tested with isnan.
    EXPECT_TRUE(std::isnan(BytesToExtended(nan)));
}

TEST_F(QItemStreamTest, EveryKindRoundTrips)
{
    TQCClassManager::Instance()->RegisterClass(&TTestFolder::StaticClass(), 0);
    auto root = NewItem<TTestFolder>(nullptr, 10, "root");
    auto* a = static_cast<TTestItem*>(root->AddChild(100));
    auto* b = static_cast<TTestItem*>(root->AddChild(100));
    // The byte 0xE9 is outside ASCII and, standing alone, is not valid UTF-8, so this shows that
    // string bytes pass through unchanged.
    a->S = std::string("caf\xE9", 4);
    a->B = true;
    a->L = b;
    a->LT = &TTestFolder::StaticClass();
    // The empty line in the middle must survive as an entry of its own and not be dropped or
    // joined to a neighbour.
    a->T = {"line 1", "", "line 3"};
    a->X = 7;
    // The order b, null, a makes both the direction of link resolving and the handling of a null
    // entry visible in the copy.
    a->LS = {b, nullptr, a};
    a->BIN = {0, 1, 2, 255};
    a->ID = b->GetUniqueID();
    a->LX = "by text";
    // Gives each number property a different value, so that two of them being swapped would show.
    for (int i = 0; i < 14; ++i)
        a->N[i] = i + 1;
    a->RO = 99; // not stored
    root->FS = "folder";
    root->FL = a;

    // The expectations below are those of a full pack and load: entries are restored, links are
    // resolved inside the copy, and children are created anew.
    std::unique_ptr<TQCItem> copy = root->Clone();
    auto* c = static_cast<TTestFolder*>(copy.get());
    // The copied root has no ID of its own yet and only remembers the stored 10, whereas its
    // children do get new IDs, as the checks on cb show.
    EXPECT_EQ(c->GetUniqueID(), -1);
    EXPECT_EQ(c->GetStoredID(), 10);
    ASSERT_EQ(c->GetChildCount(), 2);
    auto* ca = static_cast<TTestItem*>(c->GetChild(0));
    auto* cb = static_cast<TTestItem*>(c->GetChild(1));
    EXPECT_EQ(ca->S, a->S);
    EXPECT_TRUE(ca->B);
    EXPECT_EQ(ca->L, cb); // the copy of the target, not the source's target
    EXPECT_EQ(ca->LT, &TTestFolder::StaticClass());
    EXPECT_EQ(ca->T, a->T);
    EXPECT_EQ(ca->X, 7);
    // The list comes back in reverse, a before b, and the null keeps its place in the middle. Code
    // that relies on the order of a link list has to expect this after a load.
    EXPECT_EQ(ca->LS, (std::vector<TQCItem*>{ca, nullptr, cb})); // resolved last to first
    EXPECT_EQ(ca->BIN, a->BIN);
    EXPECT_EQ(ca->ID, cb->GetUniqueID()); // '$' link: the copied target's new ID
    EXPECT_NE(cb->GetUniqueID(), b->GetUniqueID());
    EXPECT_EQ(ca->LX, "by text");
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(ca->N[i], i + 1) << i;
    // The source had 99, so a 0 here proves that the property never entered the record.
    EXPECT_EQ(ca->RO, 0);
    EXPECT_EQ(c->FS, "folder");
    EXPECT_EQ(c->FL, ca);
    // The packed size is exact for every kind.
    Bytes packed = PackItem(root.get(), true, true);
    // Only the lengths are compared. The bytes differ at least in the root's ID, which is -1 in
    // the copy and 10 in the source.
    EXPECT_EQ(PackItem(copy.get(), true, true).size() + 0, packed.size());
}

TEST_F(QItemStreamTest, DefaultsAreLeftOutUnlessStoreAll)
{
    // The empty name is deliberate: it equals the default, so its entry is dropped when store-all
    // is off.
    auto other = NewItem<TTestOther>(nullptr, 3, "");
    int32_t entries = 0;
    other->GetPackedSize(false, true, entries, 0, false);
    EXPECT_EQ(entries, 1); // "U" only: empty name and the default number are left out
    other->GetPackedSize(true, true, entries, 0, false);
    EXPECT_EQ(entries, 3);
    // Reading a record that lacks a property leaves it as it was.
    Bytes packed = PackItem(other.get(), false, true);
    // The target starts with values that differ from the defaults. Since defaults are not written,
    // loading into an item already in use does not reset such a property.
    auto back = NewItem<TTestOther>(nullptr, 9, "keep");
    back->V = 12;
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    EXPECT_EQ(back->GetDisplayName(), "keep");
    EXPECT_EQ(back->V, 12);
}

TEST_F(QItemStreamTest, UnexpectedClassesAndUnknownTagsAreSkipped)
{
    // The class codes used here are 100 for TTestItem, 101 for TTestFolder and 102 for TTestOther.
    auto tree = NewItem<TTestFolder>(nullptr, 1, "tree");
    TQCItem* item = tree->AddChild(100);
    item->SetDisplayName("item");
    static_cast<TQC*>(tree->AddChild(101))->AddChild(100); // a nested record to skip over
    tree->AddChild(102)->SetDisplayName("other");
    Bytes packed = PackItem(tree.get(), true, true);

    // A record of another class is passed over by its size, children and all.
    auto wrong = NewItem<TTestOther>(nullptr, 4, "unchanged");
    // The byte count covers the whole record although nothing was taken from it, which lets a
    // caller go on with the next record.
    TQUnpackResult r = UnpackItem(wrong.get(), packed.data(), packed.size(), false, false, nullptr, true);
    EXPECT_TRUE(r.Skipped);
    EXPECT_EQ(r.BytesRead, packed.size());
    EXPECT_EQ(wrong->GetDisplayName(), "unchanged");

    // A container that does not allow a child's class skips that child and reads the next.
    auto plain = NewItem<TQC>();
    // Force-class makes the plain container accept the folder's entries in spite of the different
    // code. It does not widen the set of child classes the container allows, so all three children
    // are passed over.
    r = UnpackItem(plain.get(), packed.data(), packed.size(), true, false, nullptr, true);
    EXPECT_EQ(r.BytesRead, packed.size());
    EXPECT_EQ(plain->GetChildCount(), 0); // TQC allows only code 0
    EXPECT_EQ(plain->GetDisplayName(), "tree"); // "FS"/"FL" unknown to TQC, skipped

    // With force-class a leaf reads the entries it knows and skips the rest.
    Bytes leaf = PackItem(item, true, true);
    auto forced = NewItem<TTestOther>(nullptr, 4, "x");
    // The name entry is common to both classes and is taken; the leaf's remaining entries have no
    // counterpart here, yet they count towards the bytes read.
    r = UnpackItem(forced.get(), leaf.data(), leaf.size(), true, false, nullptr, true);
    EXPECT_FALSE(r.Skipped);
    EXPECT_EQ(forced->GetDisplayName(), "item");
    EXPECT_EQ(forced->V, -1);
    EXPECT_EQ(r.BytesRead, leaf.size());
}

// A record written by hand: class 100, entries "S" as Number 2.5, "B" as
// Number (a kind the Boolean cannot take), then "X" as List Index 3.
Bytes ChangedSchemaRecord()
{
    // Header of a non-container with class code 100 and three entries. The four size bytes stay
    // zero until the length is known.
    Bytes r = {0x00, 0x00, 100, 0x00, 0, 0, 0, 0, 0x03, 0x00, 0x00, 0x00};
    auto entry = [&](const char* tag, uint8_t kind, uint8_t sub, Bytes value) {
        r.push_back(static_cast<uint8_t>(std::strlen(tag)));
        r.push_back(0);
        r.insert(r.end(), tag, tag + std::strlen(tag));
        // Kind and sub-type are 16-bit little-endian fields, and the zeros are their high bytes.
        r.insert(r.end(), {kind, 0, sub, 0});
        r.insert(r.end(), value.begin(), value.end());
    };
    // These eight bytes are the double 0x4004000000000000, which is 2.5.
    entry("S", ptNumber, pstDouble, {0, 0, 0, 0, 0, 0, 0x04, 0x40});
    entry("B", ptNumber, pstInt32, {1, 0, 0, 0});
    entry("X", ptListIndex, pstUInt8, {3});
    // One byte is enough for the size: 12 for the header plus 15, 11 and 8 for the entries make
    // 46.
    r[4] = static_cast<uint8_t>(r.size());
    return r;
}

TEST_F(QItemStreamTest, StoredNumbersConvertToStringsAndOtherMismatchesAreIgnored)
{
    const Bytes record = ChangedSchemaRecord();
    // The separator is a setting outside the fixture, so it is put back right after the load,
    // before any check, and later tests see the usual point.
    platform::SetDecimalSeparator(',');
    auto item = NewItem<TTestItem>();
    TQUnpackResult r = UnpackItem(item.get(), record.data(), record.size(), false, false, nullptr, true);
    platform::SetDecimalSeparator('.');
    EXPECT_EQ(r.BytesRead, record.size());
    // The number becomes text with two decimals and the separator in force at load time, so 2.5
    // reads as "2,50".
    EXPECT_EQ(item->S, "2,50");
    // The stored number was 1, so false means that the entry was ignored and not converted. Its
    // four bytes must still be stepped over, or "X" after it would not read as 3.
    EXPECT_FALSE(item->B);
    EXPECT_EQ(item->X, 3);
}

TEST_F(QItemStreamTest, DamagedStreamsRaiseInsteadOfReadingPastTheEnd)
{
    auto root = NewItem<TTestFolder>(nullptr, 1, "root");
    auto* a = static_cast<TTestItem*>(root->AddChild(100));
    a->T = {"x", "y"};
    a->BIN = {1, 2, 3};
    Bytes packed = PackItem(root.get(), true, true);
    // Cuts the record at each possible length, from nothing up to one byte short, so the end falls
    // once inside every field.
    for (size_t n = 0; n < packed.size(); ++n) {
        Bytes cut(packed.begin(), packed.begin() + static_cast<long>(n)); // exact size: ASan sees any overrun
        auto back = NewItem<TTestFolder>();
        EXPECT_THROW(UnpackItem(back.get(), cut.data(), cut.size(), false, false, nullptr, true), EQSStreamError)
            << "prefix of " << n;
    }
    // A record size that claims more than the record holds.
    Bytes bad = kSmallTree;
    // Changes the low size byte from 68 to 240, while the buffer still holds 68 bytes.
    bad[4] = 0xF0;
    auto back = NewItem<TQC>();
    EXPECT_THROW(UnpackItem(back.get(), bad.data(), bad.size(), false, false, nullptr, true), EQSStreamError);
    // A child record that claims less than its entries take: they would run
    // past the record (though not past the buffer).
    Bytes entryOver = kSmallTree;
    // The child record starts at offset 35 and its size field 4 bytes later. With 25 instead of
    // 33, the header and "U" fit (12 + 11 = 23), but "D" would end at 33, beyond the claimed end.
    entryOver[35 + 4] = 25;
    EXPECT_THROW(UnpackItem(back.get(), entryOver.data(), entryOver.size(), false, false, nullptr, true), EQSStreamError);
}

// Two containers that share a class code: one keeps its children, the other
// does not store them (they come from elsewhere) unless forced to.
class TKeepingMid : public TQC {
    QC_DECLARE_CLASS(TKeepingMid)
public:
    using TQC::TQC;
};
// Has the same code 131 as TKeepingMid, so it accepts that class's records.
class TNotStoringMid : public TQC {
    QC_DECLARE_CLASS(TNotStoringMid)
public:
    using TQC::TQC;
    // A load then creates none of the children found in the record, unless force-children is set.
    bool StoresChildren() const override { return false; }
};
// Two root classes are needed because the root's list of child classes decides which class answers
// code 131. Data is packed through this one and read through TNotStoringRoot.
class TKeepingRoot : public TQC {
    QC_DECLARE_CLASS(TKeepingRoot)
public:
    using TQC::TQC;
};
class TNotStoringRoot : public TQC {
    QC_DECLARE_CLASS(TNotStoringRoot)
public:
    using TQC::TQC;
};
// A container that answers every record with a child of class 102.
class TSubstitutingRoot : public TQC {
    QC_DECLARE_CLASS(TSubstitutingRoot)
public:
    using TQC::TQC;
    // Ignores the class code of the record, so a record of class 100 meets a child of class 102
    // and is passed over unless force-class is set.
    TQCItem* CreateChild(int16_t, int index, bool assignID) override { return TQC::CreateChild(102, index, assignID); }
};

QC_DEFINE_CLASS(TKeepingMid, {.Name = "TKeepingMid", .Parent = &TQC::StaticClass, .Code = 131,
                              .ChildClasses = std::vector<TQCClassRef>{&TTestItem::StaticClass}})
QC_DEFINE_CLASS(TNotStoringMid, {.Name = "TNotStoringMid", .Parent = &TQC::StaticClass, .Code = 131,
                                 .ChildClasses = std::vector<TQCClassRef>{&TTestItem::StaticClass}})
QC_DEFINE_CLASS(TKeepingRoot, {.Name = "TKeepingRoot", .Parent = &TQC::StaticClass, .Code = 132,
                               .ChildClasses = std::vector<TQCClassRef>{&TKeepingMid::StaticClass}})
QC_DEFINE_CLASS(TNotStoringRoot, {.Name = "TNotStoringRoot", .Parent = &TQC::StaticClass, .Code = 132,
                                  .ChildClasses = std::vector<TQCClassRef>{&TNotStoringMid::StaticClass}})
QC_DEFINE_CLASS(TSubstitutingRoot, {.Name = "TSubstitutingRoot", .Parent = &TQC::StaticClass, .Code = 101,
                                    .ChildClasses = std::vector<TQCClassRef>{&TTestOther::StaticClass}})

TEST_F(QItemStreamTest, ChildRecordsAreReadWithTheContainersFlags)
{
    // Calls Unpack directly to be able to pass force-children, which the UnpackItem calls in these
    // tests do not set. Every case must also use up the whole stream, whether children were read
    // or skipped.
    auto unpack = [](TQCItem* item, const Bytes& data, bool forceClass, bool forceChildren) {
        TQPackReader in(data.data(), data.size());
        bool isContainer = false, skipped = false;
        item->Unpack(in, forceClass, false, nullptr, isContainer, skipped, true, forceChildren);
        EXPECT_EQ(in.Offset(), data.size());
    };
    // Force-children reaches the children of a child that does not store them.
    auto source = NewItem<TKeepingRoot>();
    static_cast<TQC*>(source->AddChild(131))->AddChild(100)->SetDisplayName("grandchild");
    const Bytes nested = PackItem(source.get(), false, true);
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "force-children" : "plain");
        auto back = NewItem<TNotStoringRoot>();
        unpack(back.get(), nested, false, force);
        ASSERT_EQ(back->GetChildCount(), 1);
        auto* mid = static_cast<TQC*>(back->GetChild(0));
        // The middle item exists either way; only its own children depend on the flag.
        ASSERT_EQ(mid->GetChildCount(), force ? 1 : 0);
        if (force) {
            EXPECT_EQ(mid->GetChild(0)->GetDisplayName(), "grandchild");
        }
    }
    // Force-class reaches a child that its container answers with another class.
    auto tree = NewItem<TTestFolder>();
    tree->AddChild(100)->SetDisplayName("leaf");
    const Bytes leafTree = PackItem(tree.get(), false, true);
    for (bool force : {false, true}) {
        SCOPED_TRACE(force ? "force-class" : "plain");
        auto back = NewItem<TSubstitutingRoot>();
        unpack(back.get(), leafTree, force, false);
        ASSERT_EQ(back->GetChildCount(), 1);
        // The child is created in both cases. Without force its record is skipped and the name
        // stays as created; with force the name "leaf" arrives.
        EXPECT_EQ(back->GetChild(0)->GetDisplayName() == "leaf", force);
    }
}

TEST_F(QItemStreamTest, ItemsNestedTooDeeplyAreRefused)
{
    // The depth counts folders: chain(3) is a root, a folder in it and another in that, with a
    // leaf in the innermost one.
    auto chain = [](int depth) {
        auto root = NewItem<TTestFolder>(nullptr, 1, "root");
        TQC* at = root.get();
        for (int i = 1; i < depth; ++i)
            at = static_cast<TQC*>(at->AddChild(101));
        at->AddChild(100)->SetDisplayName("deepest");
        return PackItem(root.get(), false, true);
    };
    // One tree exactly at the limit and one a single level beyond it pin down where reading is
    // refused.
    const Bytes deepest = chain(kMaxUnpackDepth), tooDeep = chain(kMaxUnpackDepth + 1);
    auto back = NewItem<TTestFolder>();
    EXPECT_NO_THROW(UnpackItem(back.get(), deepest.data(), deepest.size(), false, false, nullptr, true));
    auto refused = NewItem<TTestFolder>();
    // The message is checked as well as the type, since damaged data raises the same exception
    // type and could hide a missing depth check.
    try {
        UnpackItem(refused.get(), tooDeep.data(), tooDeep.size(), false, false, nullptr, true);
        ADD_FAILURE() << "a tree nested " << kMaxUnpackDepth + 1 << " deep was read";
    } catch (const EQSStreamError& e) {
        EXPECT_NE(std::string(e.what()).find("nested too deeply"), std::string::npos) << e.what();
    }
    // The refusal leaves no count behind: the next load reads as deep as before.
    auto again = NewItem<TTestFolder>();
    EXPECT_NO_THROW(UnpackItem(again.get(), deepest.data(), deepest.size(), false, false, nullptr, true));
}

TEST_F(QItemStreamTest, ValuesTheStreamCannotHoldAreRefused)
{
    auto item = NewItem<TTestItem>();
    // Lengths and counts are stored in 16 bits, so 65535 is the largest that fits and 65536 would
    // wrap to 0.
    item->S = std::string(65536, 'x');
    EXPECT_THROW(PackItem(item.get(), true, true), EQSStreamError);
    item->S = std::string(65535, 'x');
    EXPECT_NO_THROW(PackItem(item.get(), true, true));
    item->T.assign(65536, "");
    EXPECT_THROW(PackItem(item.get(), true, true), EQSStreamError);
    // Each oversized value is removed before the next is tried, so that a refusal can only come
    // from the one under test.
    item->T.clear();
    item->LS.assign(65536, nullptr);
    EXPECT_THROW(PackItem(item.get(), true, true), EQSStreamError);
    item->LS.clear();
    auto many = NewItem<TQC>();
    // The child count has the same 16-bit limit as strings and lists.
    for (int i = 0; i < 65536; ++i)
        many->CreateChild(0, -1, false);
    EXPECT_THROW(PackItem(many.get(), false, true), EQSStreamError);
    // An eight-byte value cannot fit in four bytes, so the writer has to raise before it runs over
    // the end.
    uint8_t small[4];
    TQPackWriter out(small, sizeof small);
    EXPECT_THROW(PackInt64(out, 1), EQSStreamError);
}

TEST_F(QItemStreamTest, PrimitivesAndSizes)
{
    Bytes buf(64, 0);
    TQPackWriter out(buf.data(), buf.size());
    PackString(out, "ab");
    PackStrings(out, {"c", ""});
    PackBool(out, true);
    PackCurrency(out, -1.5L);
    // In order: "ab" takes 2 + 2 bytes; the list takes 2 for its count, 3 for "c" and 2 for the
    // empty string; then 1 for the Boolean and 8 for the currency, 20 in all.
    EXPECT_EQ(out.Offset(), 2u + 2 + 2 + 3 + 2 + 1 + 8);
    EXPECT_EQ(PackedStrSize("ab"), 4);
    EXPECT_EQ(PackedStringsSize({"c", ""}), 7);
    TQPackReader in(buf.data(), out.Offset());
    EXPECT_EQ(UnpackString(in), "ab");
    // Starts with a line in it to show that reading replaces the content and does not append to
    // it.
    TQStringList lines{"old"};
    UnpackStrings(in, &lines);
    EXPECT_EQ(lines, (TQStringList{"c", ""}));
    EXPECT_TRUE(UnpackBool(in));
    // Reading gives the raw scaled integer, -1.5 times 10000, and leaves the division to the
    // caller.
    EXPECT_EQ(UnpackCurrency(in), -15000);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_THROW(UnpackByte(in), EQSStreamError);
    uint8_t two = 2;
    TQPackReader notTrue(&two, 1);
    // The byte 2 reads as false, so the test for true is not simply "not zero".
    EXPECT_FALSE(UnpackBool(notTrue));
    uint8_t dest[8];
    EXPECT_EQ(CopyChars(dest, "hello", 3), 3);
    // A count of 0 does not mean nothing: it copies the whole string, here 5 characters.
    EXPECT_EQ(CopyChars(dest, "hello", 0), 5);
}

} // namespace

namespace {
// An item whose properties 2 and 4 share the tag "OPA" (an element's own
// opacity and that of something it keeps), with "MID" between them.
class TTwinTagItem : public TQCItem {
    QC_DECLARE_CLASS(TTwinTagItem)
public:
    using TQCItem::TQCItem;
    long double Values[3] = {0, 0, 0};
    // Indices 0 and 1 belong to the base class, so index 2 maps to Values[0] and index 4 to
    // Values[2]. Anything else goes on to the base.
    long double GetPropertyNumber(int index) override
    {
        return index >= 2 && index <= 4 ? Values[index - 2] : TQCItem::GetPropertyNumber(index);
    }
    void SetPropertyNumber(int index, long double value) override
    {
        if (index >= 2 && index <= 4)
            Values[index - 2] = value;
        else
            TQCItem::SetPropertyNumber(index, value);
    }
};
QC_DEFINE_CLASS(TTwinTagItem, {.Name = "TTwinTagItem", .Parent = &TQCItem::StaticClass, .Code = 141,
                               .Properties = {{"OPA", "Opacity", ptNumber, pstInt32},
                                              {"MID", "Middle", ptNumber, pstInt32},
                                              {"OPA", "Kept Opacity", ptNumber, pstInt32}},
                               .RepeatedTagsInOrder = true})
// The same without asking: every stored value goes to the first property.
class TTwinTagFirst : public TTwinTagItem {
    // Adds no properties and keeps code 141, so it can read the very same record and differs only
    // in how repeated tags are matched.
    QC_DECLARE_CLASS(TTwinTagFirst)
public:
    using TTwinTagItem::TTwinTagItem;
};
QC_DEFINE_CLASS(TTwinTagFirst, {.Name = "TTwinTagFirst", .Parent = &TTwinTagItem::StaticClass, .Code = 141,
                                .RepeatedTagsInOrder = false})
} // namespace

TEST_F(QItemStreamTest, RepeatedTagsFillTheirPropertiesInOrder)
{
    EXPECT_TRUE(TTwinTagItem::StaticClass().HasRepeatedTags());
    EXPECT_FALSE(TQCItem::StaticClass().HasRepeatedTags());
    // Goes from one property to the next with the same tag: 2 leads to 4, and 4 ends the chain.
    // Index 3 has a tag of its own, so it has no successor.
    EXPECT_EQ(TTwinTagItem::StaticClass().NextIndexOfPropertyTag(2), 4);
    EXPECT_EQ(TTwinTagItem::StaticClass().NextIndexOfPropertyTag(4), -1);
    EXPECT_EQ(TTwinTagItem::StaticClass().NextIndexOfPropertyTag(3), -1);

    auto item = NewItem<TTwinTagItem>(nullptr, 1, "T");
    // Three different values, so a value that lands in the wrong property can be told apart.
    item->Values[0] = 200;
    item->Values[1] = 7;
    item->Values[2] = 90;
    const Bytes packed = PackItem(item.get(), true, false);
    auto back = NewItem<TTwinTagItem>(nullptr, 2, "B");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, false);
    EXPECT_EQ(back->Values[0], 200);
    EXPECT_EQ(back->Values[1], 7);
    EXPECT_EQ(back->Values[2], 90) << "the second stored value reaches the second property";

    // The record read again into the same item: each value goes to its own
    // property once more, not on to the next.
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, false);
    EXPECT_EQ(back->Values[0], 200);
    EXPECT_EQ(back->Values[2], 90);

    // A class that does not ask reads as it always has.
    auto first = NewItem<TTwinTagFirst>(nullptr, 3, "F");
    EXPECT_FALSE(TTwinTagFirst::StaticClass().ReadsRepeatedTagsInOrder());
    UnpackItem(first.get(), packed.data(), packed.size(), true, false, nullptr, false);
    EXPECT_EQ(first->Values[0], 90) << "the later value replaces the earlier";
    // Still at its initial value, because both stored "OPA" entries, 200 and then 90, went to the
    // first property.
    EXPECT_EQ(first->Values[2], 0);
}
