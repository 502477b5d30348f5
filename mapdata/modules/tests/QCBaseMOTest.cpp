/*
 * Tests the block of map objects that a TQCBaseMO item owns or borrows. Blocks made by
 * MOBlockBuilder, some then patched byte by byte, go in through the set, borrow, assign, append,
 * file and tree-stream paths. The results are read back as raw bytes, through the block accessors
 * or from the item's own answers. Tests about notification call Watch on the item first, and the
 * flags then collect in the fixture's Log, which a test clears before the step it wants to judge.
 */
#include "mapdata/modules/QCBaseMO.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using testsupport::MOBlockBuilder;

namespace {

// Two objects of different kind and point count, so a test can tell them apart after a merge:
// object 1 is a polyline, object 2 a three-point polygon.
TQMOBlock TwoLines()
{
    return MOBlockBuilder()
        .Points(mokPolyline, {{0, 0}, {100, 50}})
        .Points(mokPolygon, {{10, 10}, {20, 10}, {20, 20}})
        .Build();
}

// The stretched texts are objects 1 and 3, with heights 40 and 60, and the text point between them
// is object 2. Tests rely on this order, on the differing heights and on icon 3.
TQMOBlock Texts()
{
    return MOBlockBuilder()
        .StretchedText({1000, 2000}, "Long Road", 40)
        .TextPoint({5, 5}, "Hut", 3)
        .StretchedText({3000, 4000}, "Ridge", 60)
        .Build();
}

// The process id in the name keeps test processes that run at the same time off each other's
// files. Only the path is made here; the test that writes the file also removes it.
std::string TempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() /
            ("brakon-basemo-" + std::to_string(getpid()) + "-" + name))
        .string();
}

// Opening the stream this way truncates an existing file, so a shorter second write leaves no tail
// of the first. The stream closes on return, and the file can be read at once.
void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Returns a copy, so the bytes stay comparable after the item reallocates or frees its block. No
// block gives an empty vector, so tests that must prove a block is gone check GetBlock for null
// instead.
std::vector<uint8_t> BlockBytes(const TQCBaseMO& mo)
{
    int32_t size = 0;
    const uint8_t* b = mo.GetMapData(size);
    return b ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>{};
}

// The unique-id and observer managers are process-wide singletons. They are released before and
// after each test so that ids and subscriptions from one test can't reach the next.
class CollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
    void TearDown() override
    {
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    // Only changes after this call are logged, so tests set up their starting block first when
    // that step should not count. The fixture is the subscriber, which is why UnsubscribeAll(this)
    // can undo it.
    void Watch(TQCItem* item)
    {
        TQObserverManager::Instance()->Subscribe(this, item, TQObserverHandler::Method(this, &CollectionTest::Hear),
                                                 0xFFFFFFFF, false);
    }
    void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { Log.push_back(f); }
    std::vector<TQCChangeFlags> Log;
};

} // namespace

// ---- block replacement --------------------------------------------------------

TEST_F(CollectionTest, BlockReplacementRule)
{
    // The offered blocks cover the ways SetMapData can decide: sound, right tag with a wrong size
    // field, wrong first byte (29 where the four-byte block has 28), and too short to be a block.
    // Four bytes clear the layer just as nil does, while the seven foreign bytes are refused and
    // leave it alone.
    const TQMOBlock sound = TwoLines();
    TQMOBlock damaged = sound;
    WriteBlockUInt32(damaged.data() + 4, static_cast<uint32_t>(damaged.size() + 8)); // size field lies
    const std::vector<uint8_t> foreign{0x1D, 0, 1, 2, 3, 4, 5};
    const std::vector<uint8_t> four{28, 0, 0, 0};

    enum Start { None, Owned, Borrowed };
    struct Case {
        const char* name;
        Start start;
        const std::vector<uint8_t>* offered; // null: nil
        bool changed;
        bool holdsOffered;     // the block now equals the offered bytes
        bool keepsOld;         // the block is still the old one
        TQCChangeFlags heard;  // what observers hear when it changed: objects came or went
    };
    // The flags follow the object count. The old block holds one object, so taking the sound block
    // goes from 1 to 2 (or from 0 to 2) and sends 74, clearing goes from 1 to 0 and sends 70, and
    // a refusal sends nothing.
    const Case cases[] = {
        {"sound block into none", None, &sound, true, true, false, 74},
        {"sound block over owned", Owned, &sound, true, true, false, 74},
        {"nil clears owned", Owned, nullptr, true, false, false, 70},
        {"4 bytes clear owned", Owned, &four, true, false, false, 70},
        {"foreign tag keeps owned", Owned, &foreign, false, false, true, 0},
        {"foreign tag into none", None, &foreign, false, false, false, 0},
        {"damaged block keeps owned", Owned, &damaged, false, false, true, 0},
        {"damaged block into none", None, &damaged, false, false, false, 0},
        {"borrowed never replaced", Borrowed, &sound, false, false, true, 0},
        {"borrowed never cleared", Borrowed, nullptr, false, false, true, 0},
    };
    TQMOBlock old = MOBlockBuilder().Points(mokPoints, {{7, 7}}).Build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mo = NewItem<TQCBaseMO>(nullptr, 1, "layer");
        // Each case lends its own copy, so a write through the borrowed pointer could not spoil
        // the old block that later cases compare with.
        TQMOBlock lent = old;
        if (c.start == Owned) {
            ASSERT_TRUE(mo->SetMapData(static_cast<int32_t>(old.size()), old.data()));
        }
        if (c.start == Borrowed)
            mo->BorrowMapData(lent.data());
        // The starting block may already have been set by now, so the log is emptied and watching
        // begins only here; what is heard below comes from the one SetMapData call under test.
        Log.clear();
        Watch(mo.get());
        const uint8_t* data = c.offered ? c.offered->data() : nullptr;
        const int32_t size = c.offered ? static_cast<int32_t>(c.offered->size()) : 0;
        EXPECT_EQ(mo->SetMapData(size, data), c.changed);
        EXPECT_EQ(Log, c.changed ? std::vector<TQCChangeFlags>{c.heard} : std::vector<TQCChangeFlags>{});
        if (c.holdsOffered) {
            EXPECT_EQ(BlockBytes(*mo), *c.offered);
        } else if (c.keepsOld) {
            EXPECT_EQ(BlockBytes(*mo), old);
        } else {
            EXPECT_EQ(mo->GetBlock(), nullptr);
        }
        if (c.start == Borrowed) {
            // A borrowed block must stay the very same memory, not just equal bytes. Its capacity
            // reads 0 because the item has no allocation of its own to grow into.
            EXPECT_EQ(mo->GetBlock(), lent.data());
            EXPECT_EQ(mo->GetCapacity(), 0u);
        }
        // Only damage leaves an error text. A foreign tag or a borrowed block is refused silently,
        // so a false result alone does not mean there is a message to show.
        EXPECT_EQ(!mo->GetMapDataError().empty(), c.offered == &damaged);
        TQObserverManager::Instance()->UnsubscribeAll(this);
    }
}

TEST_F(CollectionTest, OfferingItsOwnBlockChangesNothing)
{
    auto mo = NewItem<TQCBaseMO>();
    const TQMOBlock b = TwoLines();
    mo->SetMapData(static_cast<int32_t>(b.size()), b.data());
    Watch(mo.get());
    int32_t size = 0;
    uint8_t* own = mo->GetMapData(size);
    // The source is the item's own memory, so freeing the old block before copying would read
    // freed bytes. False here means that nothing changed, not that the data was bad.
    EXPECT_FALSE(mo->SetMapData(size, own));
    EXPECT_EQ(mo->GetBlock(), own);
    EXPECT_TRUE(Log.empty());
}

TEST_F(CollectionTest, MapDataTextAndCounts)
{
    auto mo = NewItem<TQCBaseMO>();
    EXPECT_EQ(mo->GetPropertyString(TQCBaseMO::piMapData), "[Map Data (0)]");
    EXPECT_EQ(mo->GetObjectCount(), 0);
    // Starts non-empty to show that GetInfoText overwrites the string even when there is nothing
    // to report.
    std::string info = "x";
    mo->GetInfoText(info);
    EXPECT_EQ(info, "");

    const TQMOBlock one = MOBlockBuilder().Points(mokPolyline, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}).Build();
    // 32 bytes of header, 32 for the one object entry and 4 points of 8 bytes make 96.
    ASSERT_EQ(one.size(), 96u);
    mo->SetMapData(96, one.data());
    EXPECT_EQ(mo->GetPropertyString(TQCBaseMO::piMapData), "[Map Data (96)]");
    mo->GetInfoText(info);
    EXPECT_EQ(info, "1 object");
    // Shrinking in place keeps the room: both numbers show.
    mo->ClearMapData(false, false);
    // Growing by 0 adds no room: the cleared block is its 32-byte header inside the old 96-byte
    // allocation. The text shows the capacity only when it differs from the size.
    mo->GrowMapData(0);
    EXPECT_EQ(mo->GetPropertyString(TQCBaseMO::piMapData), "[Map Data (32/96)]");

    mo->SetMapData(0, nullptr);
    const TQMOBlock two = TwoLines();
    mo->SetMapData(static_cast<int32_t>(two.size()), two.data());
    mo->GetInfoText(info);
    EXPECT_EQ(info, "2 objects");

    // A 32-byte block holds no objects whatever its count word says.
    TQMOBlock header = MOBlockBuilder().Build();
    WriteBlockUInt16(header.data() + 24, 5);
    mo->BorrowMapData(header.data());
    EXPECT_EQ(mo->GetObjectCount(), 0);
    // The header vector is destroyed before the item, being declared later, so the item must let
    // go of the pointer first.
    mo->BorrowMapData(nullptr);
}

TEST_F(CollectionTest, ClassAnswers)
{
    auto mo = NewItem<TQCBaseMO>();
    EXPECT_EQ(mo->GetPropertyCount(), 4);
    EXPECT_EQ(mo->GetPropertyTag(3), "MPD");
    EXPECT_EQ(mo->GetPropertyName(3), "Map Data");
    uint8_t sub = 0;
    EXPECT_EQ(mo->GetPropertyType(3, sub), ptBinary);
    EXPECT_EQ(sub, 28);
    EXPECT_EQ(mo->ClassType().GetClassCaption(), "Qorvel Map Object");
    ASSERT_EQ(mo->ClassType().GetChildClassCount(), 1);
    // The class allows itself as a child, which is what lets the tree tests below nest layers in
    // layers.
    EXPECT_EQ(mo->ClassType().GetChildClass(0), &TQCBaseMO::StaticClass());
    EXPECT_EQ(mo->GetActionCount(), 2);
    EXPECT_EQ(mo->GetActionCaption(0), "Import Map Data");
    EXPECT_EQ(mo->GetActionImageIndex(0), 17);
    EXPECT_EQ(mo->GetActionCaption(1), "Export Map Data");
    EXPECT_EQ(mo->GetActionImageIndex(1), 18);
    // Index 2 is the first one past the last action; it answers with an empty caption and image -1
    // instead of failing.
    EXPECT_EQ(mo->GetActionCaption(2), "");
    EXPECT_EQ(mo->GetActionImageIndex(2), -1);
}

// ---- clearing, growing, borrowing ----------------------------------------------

TEST_F(CollectionTest, ClearKeepsOrFreesTheAllocation)
{
    // The first argument asks for a notification, the second for freeing the memory. With no block
    // to clear, neither has any effect, so observers hear nothing.
    auto mo = NewItem<TQCBaseMO>();
    Watch(mo.get());
    mo->ClearMapData(true, true); // nothing without a block
    EXPECT_TRUE(Log.empty());

    const TQMOBlock b = TwoLines();
    mo->SetMapData(static_cast<int32_t>(b.size()), b.data());
    Log.clear();
    mo->ClearMapData(true, false);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{70}); // the objects went
    mo->ClearMapData(true, false);
    // Clearing an already empty block is still reported, with 66 because the count stays 0, where
    // the first clear took it from 2 to 0 and sent 70.
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{70, 66})); // none left to go
    EXPECT_EQ(mo->GetMapDataSize(), 32u);
    EXPECT_EQ(mo->GetObjectCount(), 0);
    EXPECT_EQ(mo->GetCapacity(), b.size());
    EXPECT_EQ(mo->GetBounds(false), GetMapDataBlockBounds(b.data())); // header bounds left

    Log.clear();
    mo->ClearMapData(false, true);
    EXPECT_TRUE(Log.empty());
    // Freeing drops the header too, so the bounds that survived the clear above are gone and
    // GetBounds falls back to the empty rect.
    EXPECT_EQ(mo->GetBlock(), nullptr);
    EXPECT_EQ(mo->GetCapacity(), 0u);
    EXPECT_EQ(mo->GetBounds(false), kEmptyRect);
}

// The lent memory belongs to the caller, so each operation that needs to change or enlarge the
// block has to move to an allocation of the item's own. Four items borrow the same block in turn,
// and it must come out unchanged.
TEST_F(CollectionTest, BorrowedBlockIsCopiedBeforeItGrows)
{
    TQMOBlock lent = TwoLines();
    const TQMOBlock original = lent;
    {
        auto mo = NewItem<TQCBaseMO>();
        mo->BorrowMapData(lent.data());
        uint8_t* grown = mo->GrowMapData(64);
        ASSERT_NE(grown, nullptr);
        EXPECT_NE(grown, lent.data());
        EXPECT_TRUE(mo->OwnsMapData());
        // The new capacity is built on the lent block's size, since a borrowed block's own
        // capacity counts as 0.
        EXPECT_EQ(mo->GetCapacity(), lent.size() + 64);
        EXPECT_EQ(BlockBytes(*mo), original);

        auto other = NewItem<TQCBaseMO>();
        other->BorrowMapData(lent.data());
        const TQMOBlock more = Texts();
        ASSERT_TRUE(other->AppendMapData(more.data(), false));
        EXPECT_EQ(other->GetObjectCount(), 5);

        auto third = NewItem<TQCBaseMO>();
        third->BorrowMapData(lent.data());
        third->AssignMapData(more.data(), false);
        EXPECT_EQ(BlockBytes(*third), more);
        third->ResetToSingleObject(mokPolygon, true, false, 16);
        EXPECT_TRUE(third->OwnsMapData());

        auto fourth = NewItem<TQCBaseMO>();
        fourth->BorrowMapData(lent.data());
        // On a borrowed block, the request to free only drops the pointer.
        fourth->ClearMapData(false, true);
        EXPECT_EQ(fourth->GetBlock(), nullptr);
    } // none of them may free the lent block
    EXPECT_EQ(lent, original);
}

// The argument is extra room on top of the present capacity, not a new total, and the block's size
// does not change. The returned pointer replaces the old one, as growing may move the block.
TEST_F(CollectionTest, GrowKeepsContentAndAddsToCapacity)
{
    auto mo = NewItem<TQCBaseMO>();
    EXPECT_EQ(mo->GrowMapData(0), nullptr);
    const TQMOBlock b = TwoLines();
    mo->SetMapData(static_cast<int32_t>(b.size()), b.data());
    EXPECT_EQ(mo->GrowMapData(0), mo->GetBlock());
    ASSERT_NE(mo->GrowMapData(40), nullptr);
    EXPECT_EQ(mo->GetCapacity(), b.size() + 40);
    EXPECT_EQ(BlockBytes(*mo), b);
    // Room beyond what memory can give leaves everything as it was.
    EXPECT_EQ(mo->GrowMapData(0xFFFFFFF0u), nullptr);
    // In 32 bits a capacity c plus 0xFFFFFFF0 wraps to c - 16, which would pass for a smaller
    // block. The request must fail with null and leave the old allocation in use.
    EXPECT_EQ(mo->GetCapacity(), b.size() + 40);
    EXPECT_EQ(BlockBytes(*mo), b);
}

// ---- assigning and appending ------------------------------------------------------

TEST_F(CollectionTest, AssignNotifiesByCountChange)
{
    auto mo = NewItem<TQCBaseMO>();
    Watch(mo.get());
    const TQMOBlock two = TwoLines();
    const TQMOBlock three = Texts();
    mo->AssignMapData(nullptr, true);
    EXPECT_TRUE(Log.empty());
    mo->AssignMapData(two.data(), true);
    mo->AssignMapData(three.data(), true);
    mo->AssignMapData(two.data(), true);
    mo->AssignMapData(two.data(), true);
    // The counts run 0 to 2, 2 to 3, 3 to 2 and 2 to 2, giving 74, 74, 70 and 66. Equal content is
    // not detected: the last assign offers the same bytes and still notifies.
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{74, 74, 70, 66}));
    EXPECT_EQ(BlockBytes(*mo), two);
    EXPECT_GE(mo->GetCapacity(), three.size()); // the allocation is not shrunk
}

TEST_F(CollectionTest, AppendToEmptyCollectionCopies)
{
    auto mo = NewItem<TQCBaseMO>();
    Watch(mo.get());
    const TQMOBlock b = TwoLines();
    ASSERT_TRUE(mo->AppendMapData(b.data(), true));
    EXPECT_EQ(BlockBytes(*mo), b);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{74});
    // A null source is refused with false, even though the item by now has a block it could append
    // to.
    EXPECT_FALSE(mo->AppendMapData(nullptr, true));
}

TEST_F(CollectionTest, AppendPutsTheSourceObjectsBehind)
{
    const TQMOBlock a = TwoLines();
    const TQMOBlock b = Texts();
    auto mo = NewItem<TQCBaseMO>();
    mo->SetMapData(static_cast<int32_t>(a.size()), a.data());
    Watch(mo.get());
    ASSERT_TRUE(mo->AppendMapData(b.data(), true));
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{74}); // objects came

    const uint8_t* r = mo->GetBlock();
    // The merged block has one header, so the source's 32 header bytes drop out of the sum.
    ASSERT_EQ(mo->GetMapDataSize(), a.size() + b.size() - 32);
    EXPECT_EQ(CheckMapDataBlock(r, mo->GetMapDataSize()), "");
    ASSERT_EQ(mo->GetObjectCount(), 5);
    EXPECT_EQ(GetMapDataBlockBounds(r),
              UnionWorldRects(GetMapDataBlockBounds(a.data()), GetMapDataBlockBounds(b.data())));
    // Every object reads back as it was in its own block.
    for (int32_t i = 1; i <= 5; ++i) {
        // Objects 1 and 2 come from the first block, and 3 to 5 map to objects 1 to 3 of the
        // source. An entry holds the offset of its data, and that data now lies elsewhere, so
        // comparing the bytes catches an offset that was not adjusted.
        const uint8_t* src = i <= 2 ? a.data() : b.data();
        const int32_t j = i <= 2 ? i : i - 2;
        SCOPED_TRACE(i);
        EXPECT_EQ(GetMapObjectKind(r, i), GetMapObjectKind(src, j));
        EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(r, i)), GetMapObjectBounds(GetMapObjectEntry(src, j)));
        const int32_t len = GetMapObjectDataLength(GetMapObjectEntry(r, i));
        ASSERT_EQ(len, GetMapObjectDataLength(GetMapObjectEntry(src, j)));
        EXPECT_EQ(std::memcmp(GetMapObjectData(r, i), GetMapObjectData(src, j), static_cast<size_t>(len)), 0);
    }
    EXPECT_EQ(GetMapObjectText(r, 3), "Long Road");
    EXPECT_EQ(GetMapObjectEntry(r, 4)[28], 3); // the icon attribute travels with its entry
}

TEST_F(CollectionTest, AppendToItselfDoublesTheObjects)
{
    const TQMOBlock a = TwoLines();
    auto mo = NewItem<TQCBaseMO>();
    mo->SetMapData(static_cast<int32_t>(a.size()), a.data());
    // The source is the block being enlarged. If growing moves it, the old pointer goes stale, so
    // the append has to cope with the source moving along with the target.
    ASSERT_TRUE(mo->AppendMapData(mo->GetBlock(), false));
    EXPECT_EQ(mo->GetObjectCount(), 4);
    EXPECT_EQ(CheckMapDataBlock(mo->GetBlock(), mo->GetMapDataSize()), "");
    EXPECT_EQ(GetMapObjectPointList(mo->GetBlock(), 4), GetMapObjectPointList(a.data(), 2));
}

TEST_F(CollectionTest, AppendRefusesMoreThan65535Objects)
{
    // 65534 empty objects, then two more offered: refused, nothing changes.
    TQMOBlock big(32 + 32 * size_t(65534));
    // The object count is a 16-bit word in the header, hence the limit: 65534 + 2 = 65536 would
    // wrap to 0. The objects carry no data, so the block is just 32 + 32 * 65534 = 2097120 bytes.
    InitMapDataBlock(big.data(), static_cast<uint32_t>(big.size()), kEmptyRect, 65534, 0);
    for (int32_t i = 1; i <= 65534; ++i)
        InitMapObjectEntry(GetMapObjectEntry(big.data(), i), mokPoints, kEmptyRect, 0, 0, 0);
    const TQMOBlock two = TwoLines();
    const TQMOBlock one = MOBlockBuilder().Points(mokPoints, {{1, 2}}).Build();

    auto mo = NewItem<TQCBaseMO>();
    ASSERT_TRUE(mo->SetMapData(static_cast<int32_t>(big.size()), big.data()));
    Watch(mo.get());
    EXPECT_FALSE(mo->AppendMapData(two.data(), true));
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(mo->GetObjectCount(), 65534);
    EXPECT_EQ(BlockBytes(*mo), big);
    // Exactly 65535 still fits.
    EXPECT_TRUE(mo->AppendMapData(one.data(), false));
    EXPECT_EQ(mo->GetObjectCount(), 65535);
    EXPECT_EQ(CheckMapDataBlock(mo->GetBlock(), mo->GetMapDataSize()), "");
    // At 65535 even a single object is one too many.
    EXPECT_FALSE(mo->AppendMapData(one.data(), false));
    EXPECT_EQ(mo->GetObjectCount(), 65535);
}

TEST_F(CollectionTest, ResetToSingleObject)
{
    auto mo = NewItem<TQCBaseMO>();
    Watch(mo.get());
    mo->ResetToSingleObject(mokPolyline, false, true, 16);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{74}); // the one object came
    ASSERT_EQ(mo->GetMapDataSize(), 64u);
    // A header and one entry make 64 bytes, and the last argument adds 16 bytes of spare room,
    // giving 80.
    EXPECT_EQ(mo->GetCapacity(), 80u);
    EXPECT_EQ(mo->GetObjectCount(), 1);
    EXPECT_EQ(GetMapObjectKind(mo->GetBlock(), 1), mokPolyline);
    EXPECT_EQ(GetMapDataBlockBounds(mo->GetBlock()), kEmptyRect);
    EXPECT_EQ(GetMapObjectDataLength(GetMapObjectEntry(mo->GetBlock(), 1)), 0);

    Log.clear();
    const uint8_t* before = mo->GetBlock();
    // The block already is a single empty polyline, so with false as second argument the call is
    // skipped: same memory, no notification.
    mo->ResetToSingleObject(mokPolyline, false, true, 16);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(mo->GetBlock(), before);

    // True as second argument forces the rebuild even though the kind matches, which brings the
    // capacity down from 80 to exactly 64. The silence this time comes from the third argument,
    // which turns notification off.
    mo->ResetToSingleObject(mokPolyline, true, false, 0);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(mo->GetCapacity(), 64u);
    mo->ResetToSingleObject(mokPolygon, false, false, 0);
    // A different kind is reason enough to rebuild without forcing.
    EXPECT_EQ(GetMapObjectKind(mo->GetBlock(), 1), mokPolygon);
    // Over two objects, one of them went.
    const TQMOBlock two = TwoLines();
    mo->SetMapData(static_cast<int32_t>(two.size()), two.data());
    Log.clear();
    mo->ResetToSingleObject(mokPolygon, true, true, 0);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{70});
}

// ---- stretched texts ------------------------------------------------------------------

TEST_F(CollectionTest, StretchedTextHeightAndRotation)
{
    auto mo = NewItem<TQCBaseMO>();
    const TQMOBlock t = Texts();
    mo->SetMapData(static_cast<int32_t>(t.size()), t.data());
    // The pointer is kept for the whole test, which works because the height and rotation setters
    // edit the block in place.
    uint8_t* b = mo->GetBlock();
    GetMapObjectData(b, 1)[11] = 45; // 90 degrees
    GetMapObjectData(b, 3)[11] = 90; // 180 degrees

    EXPECT_EQ(mo->GetStretchedTextHeight(1), 40);
    EXPECT_EQ(mo->GetStretchedTextHeight(2), -1); // a text point
    EXPECT_EQ(mo->GetStretchedTextHeight(4), -1);
    // Index 0 stands for all stretched texts. It gives their common value, or -1 when they differ;
    // -1 also answers for another kind of object and for an index past the end.
    EXPECT_EQ(mo->GetStretchedTextHeight(0), -1); // 40 and 60
    EXPECT_EQ(mo->GetStretchedTextRotation(1), 90);
    EXPECT_EQ(mo->GetStretchedTextRotation(0), -1);

    Watch(mo.get());
    // Rotation is stored in one byte in steps of two degrees, so 181 becomes 90 and reads back as
    // 180. Setting all texts at once sends a single notification, with 64 because no object came
    // or went.
    mo->SetStretchedTextRotation(0, 181);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{64});
    EXPECT_EQ(mo->GetStretchedTextRotation(0), 180);
    Log.clear();
    // Object 3 already has 180 degrees and object 9 does not exist, so neither call changes or
    // reports anything.
    mo->SetStretchedTextRotation(3, 180);
    mo->SetStretchedTextRotation(9, 20);
    EXPECT_TRUE(Log.empty());

    mo->SetStretchedTextHeight(1, 60);
    EXPECT_EQ(mo->GetStretchedTextHeight(0), 60);
    // The box grows evenly about its middle: 2000 plus and minus 30. The text's own point, which
    // lies at that middle, stays put.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 1)), (TRect{1000, 2030, 1000, 1970}));
    EXPECT_EQ(ReadBlockPoint(GetMapObjectData(b, 1), 0), (TPoint{1000, 2000}));

    // A box that is not zero-wide is re-centred on its middle, halves
    // truncated toward zero.
    WriteBlockRect(GetMapObjectEntry(b, 3) + 4, TRect{-11, 10, 0, -5});
    Log.clear();
    // The middle is -11 / 2 = -5 across and (10 - 5) / 2 = 2 up. Half of 7 is 3, so the top is 5,
    // and the bottom is -2 to keep the full 7 between them. The box becomes zero-wide at -5 and
    // the text's point moves to the middle.
    mo->SetStretchedTextHeight(3, 7);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{64});
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 3)), (TRect{-5, 5, -5, -2}));
    EXPECT_EQ(ReadBlockPoint(GetMapObjectData(b, 3), 0), (TPoint{-5, 2}));
    EXPECT_EQ(GetMapObjectText(b, 2), "Hut"); // the text point is untouched
}

TEST_F(CollectionTest, StretchedTextWithoutDataKeepsItsNeighbours)
{
    // A stretched text of length 0 as the last object: its data address is
    // the end of the block, so only its bounds may change.
    const TQMOBlock t = MOBlockBuilder()
                            .Points(mokPolyline, {{0, 0}, {5, 5}})
                            .Raw(mokStretchedText, {}, 0, {10, 20, 10, 0})
                            .Build();
    auto mo = NewItem<TQCBaseMO>();
    ASSERT_TRUE(mo->SetMapData(static_cast<int32_t>(t.size()), t.data()));
    // Height is the distance between top and bottom of the bounds, so it can be set without data.
    // Rotation sits in byte 11 of the data, which here would lie past the block, so that call must
    // write nothing and the rotation reads as 0.
    mo->SetStretchedTextHeight(0, 4);
    mo->SetStretchedTextRotation(0, 90);
    EXPECT_EQ(mo->GetStretchedTextHeight(2), 4);
    EXPECT_EQ(mo->GetStretchedTextRotation(2), 0);
    EXPECT_EQ(GetMapObjectPointList(mo->GetBlock(), 1), GetMapObjectPointList(t.data(), 1));
}

// ---- export ------------------------------------------------------------------------------

TEST_F(CollectionTest, BuildExportBlockTakesExportableKinds)
{
    auto mo = NewItem<TQCBaseMO>();
    const TQMOBlock onlyTextPoints = MOBlockBuilder().TextPoint({1, 1}, "A").TextPoint({2, 2}, "B").Build();
    mo->SetMapData(static_cast<int32_t>(onlyTextPoints.size()), onlyTextPoints.data());
    // With nothing exportable the result is an empty vector, not a 32-byte block without objects.
    EXPECT_TRUE(mo->BuildExportBlock(0).empty());

    const TQMOBlock mixed = MOBlockBuilder()
                                .TextPoint({1, 1}, "A")
                                .Points(mokPolyline, {{0, 0}, {30, 40}})
                                .Ellipse({0, 10, 10, 0})
                                .StretchedText({100, 100}, "S", 10)
                                .Points(mokPoints, {{7, 7}})
                                .Points(mokPolygon, {{-5, -5}, {5, -5}, {0, 5}})
                                .Build();
    mo->SetMapData(static_cast<int32_t>(mixed.size()), mixed.data());
    const TQMOBlock all = mo->BuildExportBlock(0);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(CheckMapDataBlock(all.data(), all.size()), "");
    // Of the six objects, 2, 4 and 6 are taken and renumbered 1 to 3 in their old order; the text
    // point, the ellipse and the points object are left out.
    ASSERT_EQ(GetMapObjectCount(all.data()), 3);
    EXPECT_EQ(GetMapObjectKind(all.data(), 1), mokPolyline);
    EXPECT_EQ(GetMapObjectKind(all.data(), 2), mokStretchedText);
    EXPECT_EQ(GetMapObjectKind(all.data(), 3), mokPolygon);
    EXPECT_EQ(GetMapObjectText(all.data(), 2), "S");
    EXPECT_EQ(GetMapObjectPointList(all.data(), 3), GetMapObjectPointList(mixed.data(), 6));
    // The stretched text of height 10 at (100, 100) reaches up to 105 and sets the top and right
    // edges; the polygon sets the left and bottom ones.
    EXPECT_EQ(GetMapDataBlockBounds(all.data()), (TRect{-5, 105, 100, -5}));

    // The index counts the layer's own objects, not the exportable ones: 2 is the polyline,
    // although it comes first in the full export.
    const TQMOBlock second = mo->BuildExportBlock(2);
    ASSERT_EQ(GetMapObjectCount(second.data()), 1);
    EXPECT_EQ(GetMapObjectPointList(second.data(), 1), GetMapObjectPointList(mixed.data(), 2));
    EXPECT_TRUE(mo->BuildExportBlock(3).empty());  // an ellipse
    EXPECT_TRUE(mo->BuildExportBlock(99).empty());
}

TEST_F(CollectionTest, MapDataFilesRoundTrip)
{
    const std::string path = TempPath("round.QMD");
    auto mo = NewItem<TQCBaseMO>();
    std::string error;
    // Having no block at all is an error here, unlike the empty collection at the end of the test,
    // which has a header to write.
    EXPECT_FALSE(mo->ExportMapDataFile(path, error));
    EXPECT_EQ(error, "No map data to export.");

    const TQMOBlock b = Texts();
    mo->SetMapData(static_cast<int32_t>(b.size()), b.data());
    ASSERT_TRUE(mo->ExportMapDataFile(path, error)) << error;

    auto back = NewItem<TQCBaseMO>();
    Watch(back.get());
    EXPECT_TRUE(back->LoadMapDataFile(path, true, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(BlockBytes(*back), b);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{74}); // its objects came

    // A section of a larger file.
    std::vector<uint8_t> framed(10, 0xAA);
    framed.insert(framed.end(), b.begin(), b.end());
    WriteAll(path, framed);
    auto section = NewItem<TQCBaseMO>();
    // The last two arguments give the section's offset and length, so the 10 filler bytes in front
    // are skipped.
    EXPECT_TRUE(section->LoadMapDataFile(path, false, error, 10, static_cast<uint32_t>(b.size())));
    EXPECT_EQ(BlockBytes(*section), b);

    // A foreign file changes nothing and says nothing; a damaged one says why.
    WriteAll(path, {'P', 'K', 3, 4, 0, 0, 0});
    Log.clear();
    EXPECT_FALSE(back->LoadMapDataFile(path, true, error));
    // A caller has to tell the cases apart by the text: false with an empty error means the file
    // isn't map data, false with a message means it is damaged.
    EXPECT_EQ(error, "");
    EXPECT_EQ(BlockBytes(*back), b);
    TQMOBlock damaged = b;
    WriteBlockUInt32(GetMapObjectEntry(damaged.data(), 2) + 24, 5000); // data offset outside
    WriteAll(path, damaged);
    EXPECT_FALSE(back->LoadMapDataFile(path, true, error));
    EXPECT_NE(error.find("Damaged map data block"), std::string::npos) << error;
    EXPECT_EQ(BlockBytes(*back), b);
    EXPECT_TRUE(Log.empty());

    // An empty collection exports a 32-byte file and imports as empty.
    const TQMOBlock empty = MOBlockBuilder().Build();
    mo->SetMapData(32, empty.data());
    ASSERT_TRUE(mo->ExportMapDataFile(path, error));
    EXPECT_EQ(std::filesystem::file_size(path), 32u);
    // The layer held three objects until now. A 32-byte file is a valid block, so the import
    // succeeds and replaces them with none.
    EXPECT_TRUE(back->LoadMapDataFile(path, false, error));
    EXPECT_EQ(back->GetObjectCount(), 0);
    std::filesystem::remove(path);
}

// ---- in the tree -----------------------------------------------------------------------------

TEST_F(CollectionTest, BoundsWithChildren)
{
    auto root = NewItem<TQCBaseMO>(nullptr, 1, "root");
    EXPECT_EQ(root->GetBounds(true), kEmptyRect);
    auto* child = static_cast<TQCBaseMO*>(root->AddChildOfClass(&TQCBaseMO::StaticClass()));
    auto* grandchild = static_cast<TQCBaseMO*>(child->AddChildOfClass(&TQCBaseMO::StaticClass()));
    const TQMOBlock a = MOBlockBuilder().Points(mokPolyline, {{0, 0}, {10, 10}}).Build();
    const TQMOBlock c = MOBlockBuilder().Points(mokPolyline, {{-50, 5}, {-40, 200}}).Build();
    // The child in between gets no block. It must add nothing to the union, yet the walk has to go
    // on through it to the grandchild.
    root->SetMapData(static_cast<int32_t>(a.size()), a.data());
    grandchild->SetMapData(static_cast<int32_t>(c.size()), c.data());
    EXPECT_EQ(root->GetBounds(false), (TRect{0, 10, 10, 0}));
    // Left and top come from the grandchild (-50 and 200), right and bottom from the root (10 and
    // 0); top is the larger y.
    EXPECT_EQ(root->GetBounds(true), (TRect{-50, 200, 10, 0}));
    EXPECT_EQ(child->GetBounds(true), (TRect{-50, 200, -40, 5}));
}

TEST_F(CollectionTest, BlockTravelsWithTheItemTree)
{
    auto root = NewItem<TQCBaseMO>(nullptr, 1, "root");
    auto* child = static_cast<TQCBaseMO*>(root->AddChildOfClass(&TQCBaseMO::StaticClass()));
    child->SetDisplayName("child");
    const TQMOBlock a = TwoLines();
    const TQMOBlock c = Texts();
    root->SetMapData(static_cast<int32_t>(a.size()), a.data());
    child->SetMapData(static_cast<int32_t>(c.size()), c.data());
    std::vector<uint8_t> packed = PackItem(root.get(), false, true);

    auto back = NewItem<TQCBaseMO>(nullptr, 1, "back");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    EXPECT_EQ(BlockBytes(*back), a);
    ASSERT_EQ(back->GetChildCount(), 1);
    auto* backChild = dynamic_cast<TQCBaseMO*>(back->GetChild(0));
    ASSERT_NE(backChild, nullptr);
    EXPECT_EQ(BlockBytes(*backChild), c);

    // A damaged child block in the stream is refused and reported; the rest
    // of the tree loads.
    auto at = std::search(packed.begin(), packed.end(), c.begin(), c.end());
    ASSERT_NE(at, packed.end());
    WriteBlockUInt16(&*at + 24, 9); // nine objects claimed
    auto damaged = NewItem<TQCBaseMO>(nullptr, 1, "damaged");
    UnpackItem(damaged.get(), packed.data(), packed.size(), false, false, nullptr, true);
    EXPECT_EQ(BlockBytes(*damaged), a);
    ASSERT_EQ(damaged->GetChildCount(), 1);
    auto* damagedChild = static_cast<TQCBaseMO*>(damaged->GetChild(0));
    EXPECT_EQ(damagedChild->GetDisplayName(), "child");
    // Nine entries need 32 + 9 * 32 = 320 bytes, more than the block has. The child keeps its
    // place and name in the tree but has no block, and the reason is left on the child itself.
    EXPECT_EQ(damagedChild->GetBlock(), nullptr);
    EXPECT_NE(damagedChild->GetMapDataError().find("object count 9 exceeds the block"), std::string::npos)
        << damagedChild->GetMapDataError();
}

TEST_F(CollectionTest, CloneCopiesTheBlock)
{
    auto mo = NewItem<TQCBaseMO>(nullptr, 1, "layer");
    const TQMOBlock a = TwoLines();
    mo->SetMapData(static_cast<int32_t>(a.size()), a.data());
    std::unique_ptr<TQCItem> copy = mo->Clone();
    auto* c = dynamic_cast<TQCBaseMO*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(BlockBytes(*c), a);
    // Equal bytes at a different address: the copy has its own memory, so changing or freeing one
    // block leaves the other alone.
    EXPECT_NE(c->GetBlock(), mo->GetBlock());
}
