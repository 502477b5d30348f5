// The editing controller: the one-object buffer and its write-back byte for
// byte, the edit target's lifecycle, the operations on points, position,
// text and icons, and random edit sequences against a plain model.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "display/view/tests/support/MapRig.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "foundation/base/QValueText.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"

using testsupport::MOBlockBuilder;

namespace {

// Wellington in NZTM decimetres.
constexpr int32_t kX = 17489960, kY = 54276240;

// The bytes run seed, seed + 7, seed + 14 and so on, modulo 256, so Bytes(3, 2) is 2, 9, 16.
// Different seeds give different first bytes, which makes data that land under the wrong object
// visible in a comparison.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// Copies the bytes out, so the result can serve as the "before" picture after the collection's own
// block has been replaced or rewritten.
TQMOBlock BlockOf(const TQCBaseMO& c) { return TQMOBlock(c.GetBlock(), c.GetBlock() + c.GetMapDataSize()); }

// Fixture with a small user tree, a projection controller set to NZTM and the editing controller.
// Handlers on the message bus write what they hear into Log in order of arrival, so a test can
// compare whole message sequences; texts meant for a message box land in Messages instead. Tests
// put data into Shapes with Set, drive Ed, then read the collection's block back.
class Editing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both singletons are dropped before the tree is built, so that ids and subscriptions left
        // by an earlier test cannot reach into this one.
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        Projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
        Projection->CurrentProjection = mpNZTM;
        Root = NewItem<TB8UserQMORoot>();
        Folder = static_cast<TQC*>(Root->AddChild(9062));
        Shapes = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
        Shapes->SetProjection(mpNZTM, false);
        Ed = TB8ControlerEditing::Instance();
        auto* bus = TB8ControlerMsg::Instance();
        // The handlers are registered under this fixture's address, which is the key TearDown uses
        // to remove them again. Notify handlers log a bare word, item handlers add the integer
        // that came with the message.
        bus->AddNotifyHandler(this, {msgMapDataChanged}, [this](void*) { Log.push_back("Data"); });
        bus->AddNotifyHandler(this, {msgMapOverlayChanged}, [this](void*) { Log.push_back("Overlay"); });
        bus->AddItemHandler(this, {msgEditTargetChanged}, [this](void*, void*, int32_t v) {
            Log.push_back("Target " + std::to_string(v));
        });
        bus->AddItemHandler(this, {msgEditFinished}, [this](void*, void*, int32_t v) {
            Log.push_back("Finished " + std::to_string(v));
        });
        bus->AddItemHandler(this, {msgShowInSidebar}, [this](void*, void* item, int32_t v) {
            Log.push_back("Sidebar " + std::to_string(v));
            Shown = item;
        });
        SetShowMessageRunner([this](const std::string& t) { Messages.push_back(t); });
    }
    void TearDown() override
    {
        // The editing controller goes first, while the collection it may still have as its target
        // exists. The handlers and the message runner capture this fixture and have to be gone
        // before it is destroyed; the tree and the projection controller follow.
        TB8ControlerEditing::ReleaseInstance();
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        SetShowMessageRunner(nullptr);
        SetInputQueryRunner(nullptr);
        Root.reset();
        delete Projection;
        TQObserverManager::ReleaseInstance();
    }
    void Set(TQCBaseMO* c, const TQMOBlock& b) { c->SetMapData(static_cast<int32_t>(b.size()), b.data()); }
    // Three objects whose data are plain bytes (kind 11), with attributes.
    MOBlockBuilder Three(size_t a, size_t b, size_t c) const
    {
        // Object n is filled with seed n and has its own attribute and a 10 by 10 box that meets
        // none of the others, so a mixed-up entry shows up. Rectangles are left, top, right,
        // bottom with Y growing north: the first box has its top at kY + 10 and its bottom at kY.
        MOBlockBuilder m;
        m.Raw(mokUnknown, Bytes(a, 1), 3, {kX, kY + 10, kX + 10, kY});
        m.Raw(mokUnknown, Bytes(b, 2), 9, {kX + 20, kY + 30, kX + 30, kY + 20});
        m.Raw(mokUnknown, Bytes(c, 3), 4, {kX + 40, kY + 50, kX + 50, kY + 40});
        return m;
    }

    // Owned by the fixture: TearDown deletes whatever this points to, so a test that swaps the
    // controller must store the new one here.
    TQControlerMapDataProjection* Projection = nullptr;
    std::unique_ptr<TB8UserQMORoot> Root;
    // Folder and Shapes point into the tree under Root and are not deleted by the fixture itself;
    // they are no longer usable once Root is reset.
    TQC* Folder = nullptr;
    TB8UserQMO* Shapes = nullptr;
    TB8ControlerEditing* Ed = nullptr;
    std::vector<std::string> Log;
    std::vector<std::string> Messages;
    void* Shown = nullptr;
};

// ------------------------------------------------------------- byte level

TEST_F(Editing, OneObjectBufferIsACountOneBlockWithOffsetZero)
{
    Set(Shapes, Three(16, 24, 8).Build());
    ASSERT_EQ(Ed->StartEdit(Shapes, 2, false), 0);
    const uint8_t* b = Ed->GetBuffer();
    EXPECT_EQ(GetMapObjectCount(b), 1);
    // A 32-byte header, one 32-byte entry and the object's 24 bytes make 88. In the collection
    // this object lies behind the 16 bytes of the first one, so its offset has to be rewritten to
    // 0 when it is loaded alone.
    EXPECT_EQ(GetMapDataBlockSize(b), 32u + 32u + 24u);
    EXPECT_EQ(GetMapObjectDataOffset(GetMapObjectEntry(b, 1)), 0u);
    // The attribute sits at byte 28 of the entry, and 9 is what Three gives the second object:
    // loading carries it into the buffer.
    EXPECT_EQ(ReadBlockUInt32(GetMapObjectEntry(b, 1) + 28), 9u);
    EXPECT_EQ(GetMapDataBlockBounds(b), (TRect{kX + 20, kY + 30, kX + 30, kY + 20}));
    EXPECT_EQ(Ed->EditBounds, GetMapDataBlockBounds(b));
    EXPECT_EQ(CheckMapDataBlock(b, GetMapDataBlockSize(b)), "");
    EXPECT_EQ(TQMOBlock(GetMapObjectData(b, 1), GetMapObjectData(b, 1) + 24), Bytes(24, 2));
}

// One write-back: which object is edited, counted from 1, and the length of its data in bytes
// before and after.
struct WriteBackCase {
    const char* name;
    int32_t index;
    size_t oldLength;
    size_t newLength;
};

// Replaces the buffer of one edited object with content of another length, commits, and compares
// the whole collection with a block built from scratch. That covers the header, the entries, the
// offsets and the data together, for objects at the start, in the middle and at the end.
TEST_F(Editing, WriteBackOfOneObjectMovesTheLaterDataAndKeepsOffsetAndAttribute)
{
    const WriteBackCase cases[] = {
        {"grows by 100", 2, 20, 120},
        {"shrinks by 100", 2, 120, 20},
        {"first object grows", 1, 8, 64},
        {"last object grows", 3, 16, 116},
        {"last object shrinks to nothing", 3, 16, 0},
        {"same length", 2, 40, 40},
    };
    for (const WriteBackCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The two objects that are not edited keep 12 bytes, so a change in the total size comes
        // from the edited one alone.
        size_t len[3] = {12, 12, 12};
        len[c.index - 1] = c.oldLength;
        Set(Shapes, Three(len[0], len[1], len[2]).Build());
        const TQMOBlock before = BlockOf(*Shapes);
        // The last argument forces a load even if the target is the same as before, so the buffer
        // is taken from the data just set.
        ASSERT_EQ(Ed->StartEdit(Shapes, c.index, true), 0);
        // The edited object's new content, with an attribute the write-back
        // must not take over.
        const TRect newBounds{kX - 100, kY + 5, kX - 50, kY - 5};
        Ed->Buffer = MOBlockBuilder().Raw(mokUnknown, Bytes(c.newLength, 50), 77, newBounds).Build();
        // The buffer was swapped without going through an editing operation, so the flag that
        // marks a pending change is raised by hand. The commit has to lower it again.
        Ed->Modified = true;
        Ed->CommitEdit();
        EXPECT_FALSE(Ed->Modified);

        // The expected block has the new bytes and bounds in the edited place but the old
        // attribute: for the second object 9 stays, not the 77 put into the buffer.
        MOBlockBuilder expected;
        const uint32_t attrs[3] = {3, 9, 4};
        const TRect bounds[3] = {{kX, kY + 10, kX + 10, kY}, {kX + 20, kY + 30, kX + 30, kY + 20},
                                 {kX + 40, kY + 50, kX + 50, kY + 40}};
        for (int i = 0; i < 3; ++i) {
            if (i + 1 == c.index)
                expected.Raw(mokUnknown, Bytes(c.newLength, 50), attrs[i], newBounds);
            else
                expected.Raw(mokUnknown, Bytes(len[i], static_cast<uint8_t>(i + 1)), attrs[i], bounds[i]);
        }
        const TQMOBlock after = BlockOf(*Shapes);
        EXPECT_EQ(after, expected.Build());
        EXPECT_EQ(CheckMapDataBlock(after.data(), after.size()), "");
        // The sizes are unsigned, so both differences are taken in signed 64-bit numbers;
        // shrinking from 120 to 20 bytes then reads as -100 instead of wrapping round.
        EXPECT_EQ(int64_t(after.size()) - int64_t(before.size()), int64_t(c.newLength) - int64_t(c.oldLength));
        // The later entries' offsets moved by the difference, their bounds did not.
        for (int32_t j = c.index + 1; j <= 3; ++j) {
            EXPECT_EQ(int64_t(GetMapObjectDataOffset(GetMapObjectEntry(after.data(), j))) -
                          int64_t(GetMapObjectDataOffset(GetMapObjectEntry(before.data(), j))),
                      int64_t(c.newLength) - int64_t(c.oldLength));
            EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(after.data(), j)),
                      GetMapObjectBounds(GetMapObjectEntry(before.data(), j)));
        }
        Ed->EndEdit();
    }
}

// With index 0 the buffer holds the whole collection, and the commit replaces the block as one
// piece instead of splicing a single object.
TEST_F(Editing, WholeCollectionWriteBackReplacesTheBlock)
{
    Set(Shapes, Three(8, 8, 8).Build());
    ASSERT_EQ(Ed->StartEdit(Shapes, 0, false), 0);
    EXPECT_EQ(GetMapObjectCount(Ed->GetBuffer()), 3);
    ASSERT_TRUE(Ed->MoveBy(10, -10));
    Log.clear();
    Ed->CommitEdit();
    // The first box started as {kX, kY + 10, kX + 10, kY}; moved by 10 east and 10 south its top
    // becomes kY and its bottom kY - 10. It is read from the collection, so this shows the commit
    // and not just the buffer.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(Shapes->GetBlock(), 1)), (TRect{kX + 10, kY, kX + 20, kY - 10}));
    EXPECT_EQ(Log, (std::vector<std::string>{"Finished 0"}));
}

// ------------------------------------------------------------- lifecycle

TEST_F(Editing, TheSameTargetTwiceIsNotReloadedButRestartReloads)
{
    // StartEdit answers 0 when it has loaded the target and -1 when the target is already being
    // edited and no reload was asked for.
    Set(Shapes, Three(8, 8, 8).Build());
    EXPECT_EQ(Ed->StartEdit(Shapes, 2, false), 0);
    EXPECT_EQ(Ed->StartEdit(Shapes, 2, false), -1);
    EXPECT_EQ(Ed->StartEdit(Shapes, 2, true), 0);
    // Byte 64 is the first data byte, behind the header and the one entry. Flipping its bits turns
    // 2 into 253, so finding 2 again proves that RestartEdit read the collection afresh.
    Ed->Buffer[64] ^= 0xFF;
    Ed->RestartEdit();
    EXPECT_EQ(Ed->GetBuffer()[64], Bytes(8, 2)[0]) << "reloaded from the collection";
}

// An index outside 1 to the object count falls back to 0, the whole collection, rather than
// failing. With three objects both 4 and -1 end up as 0 and the buffer holds three objects.
TEST_F(Editing, TargetCasesTable)
{
    struct Row {
        const char* name;
        int32_t index;     // asked for
        int32_t expected;  // TargetIndex after
        int result;
        int32_t objects;   // GetEditObjectCount
    };
    const Row rows[] = {
        {"whole collection", 0, 0, 0, 3},
        {"one object", 2, 2, 0, 1},
        {"last object", 3, 3, 0, 1},
        {"index past the end is the whole collection", 4, 0, 0, 3},
        {"negative index", -1, 0, 0, 3},
    };
    Set(Shapes, Three(8, 8, 8).Build());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Log.clear();
        EXPECT_EQ(Ed->StartEdit(Shapes, r.index, true), r.result);
        EXPECT_EQ(Ed->Target, Shapes);
        EXPECT_EQ(Ed->TargetIndex, r.expected);
        EXPECT_EQ(Ed->GetEditObjectCount(), r.objects);
        // The target message comes before the repaint, and it carries the index actually taken:
        // asking for 4 reports 0. With nothing pending, the overlay alone is repainted.
        EXPECT_EQ(Log, (std::vector<std::string>{"Target " + std::to_string(r.expected), "Overlay"}));
    }
    // Nil: no target, the buffer cleared.
    EXPECT_EQ(Ed->StartEdit(nullptr, 0, false), 1);
    EXPECT_EQ(Ed->Target, nullptr);
    EXPECT_EQ(GetMapObjectCount(Ed->GetBuffer()), 0);
    // A collection without objects.
    auto* empty = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
    // A collection without objects is told apart by its own answer, 2, where no collection at all
    // answers 1. Its bounds are the empty rectangle, not those of the earlier target.
    EXPECT_EQ(Ed->StartEdit(empty, 0, false), 2);
    EXPECT_EQ(Ed->EditBounds, kEmptyRect);
}

// Switching from the first to the second line must not lose the point just appended, so the old
// object is written back on the way.
TEST_F(Editing, ANewTargetWritesTheModifiedOneBackAndAsksForARender)
{
    Set(Shapes, MOBlockBuilder()
                    .Points(mokPolyline, {{kX, kY}, {kX + 100, kY}})
                    .Points(mokPolyline, {{kX, kY + 50}, {kX + 100, kY + 50}})
                    .Build());
    Ed->StartEdit(Shapes, 1, false);
    ASSERT_TRUE(Ed->AppendPoint({kX + 200, kY}, 1));
    Log.clear();
    Ed->StartEdit(Shapes, 2, false);
    // The order matters to listeners: the old edit is reported as finished before the new target
    // is announced. Because collection data changed, the last message asks for the data to be
    // rendered, where an unmodified switch asks for the overlay.
    EXPECT_EQ(Log, (std::vector<std::string>{"Finished 1", "Target 2", "Data"}));
    EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), 1).size(), 3u);
    Log.clear();
    Ed->StartEdit(Shapes, 1, false);
    EXPECT_EQ(Log, (std::vector<std::string>{"Target 1", "Overlay"}));
}

TEST_F(Editing, AnUnknownProjectionBecomesTheRenderingProjection)
{
    auto* c = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
    Set(c, Three(8, 8, 8).Build());
    // Projection 0 marks the collection's numbers as being in no known projection. Starting an
    // edit settles it with the one the map currently uses, here NZTM, for both the collection and
    // the buffer.
    c->SetProjection(0, false);
    Ed->StartEdit(c, 0, false);
    EXPECT_EQ(c->GetStoredProjection(), mpNZTM);
    EXPECT_EQ(Ed->BufferProjection, mpNZTM);
}

// While one object is edited the buffer holds that object alone, so an addition is refused with
// false. With the whole collection as target, collection and buffer both go from 3 to 4 objects
// and have to stay in step.
TEST_F(Editing, AddingToATargetEditedAsOneObjectIsRefused)
{
    Set(Shapes, Three(8, 8, 8).Build());
    Ed->StartEdit(Shapes, 2, false);
    EXPECT_FALSE(Ed->AddObjectToTarget(mokPolygon, false));
    Ed->StartEdit(Shapes, 0, false);
    EXPECT_TRUE(Ed->AddObjectToTarget(mokPolygon, false));
    EXPECT_EQ(Shapes->GetObjectCount(), 4);
    EXPECT_EQ(GetMapObjectCount(Ed->GetBuffer()), 4);
    EXPECT_EQ(CheckMapDataBlock(Shapes->GetBlock(), Shapes->GetMapDataSize()), "");
}

// The first line has an uncommitted third point when it is deleted. After the deletion the second
// line has moved up to index 1, so writing the pending buffer back at that index would overwrite
// it; the change has to be dropped instead.
TEST_F(Editing, DeletingTheEditedObjectDropsItsChangesAndKeepsTheNext)
{
    Set(Shapes, MOBlockBuilder()
                    .Points(mokPolyline, {{kX, kY}, {kX + 100, kY}})
                    .Points(mokPolyline, {{kX, kY + 50}, {kX + 100, kY + 50}})
                    .Build());
    const std::vector<TPoint> second = GetMapObjectPointList(Shapes->GetBlock(), 2);
    Ed->StartEdit(Shapes, 1, false);
    ASSERT_TRUE(Ed->AppendPoint({kX + 300, kY}, 1));
    ASSERT_TRUE(Ed->DeleteCurrentObject());
    EXPECT_EQ(Shapes->GetObjectCount(), 1);
    EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), 1), second);
    EXPECT_EQ(Ed->Target, nullptr);
    // Shown is an untyped pointer, so the collection is converted to TQC first: a base class
    // address need not equal that of the derived object.
    EXPECT_EQ(Shown, static_cast<TQC*>(Shapes));
}

// Destroying the collection during an edit has to clear the target at once. Modified is raised so
// that there is a pending change which a careless EndEdit would try to store in freed memory.
TEST_F(Editing, ADestroyedTargetEndsTheEditWithoutWritingBack)
{
    auto* c = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
    Set(c, Three(8, 8, 8).Build());
    Ed->StartEdit(c, 1, false);
    Ed->Modified = true;
    delete c;
    EXPECT_EQ(Ed->Target, nullptr);
    EXPECT_EQ(Ed->TargetIndex, 0);
    Ed->EndEdit(); // nothing to write into
}

// Asking for the kind the object already has, or turning a line into a text point, answers false.
// Line to polygon works, and the kind is read from the collection, so the change was committed as
// well.
TEST_F(Editing, ChangingTheKindCommitsAndShowsTheObject)
{
    Set(Shapes, MOBlockBuilder().Points(mokPolyline, {{kX, kY}, {kX + 100, kY}}).Build());
    Ed->StartEdit(Shapes, 1, false);
    EXPECT_FALSE(Ed->ChangeCurrentObjectKind(mokPolyline));
    EXPECT_FALSE(Ed->ChangeCurrentObjectKind(mokTextPoint));
    EXPECT_TRUE(Ed->ChangeCurrentObjectKind(mokPolygon));
    EXPECT_EQ(GetMapObjectKind(Shapes->GetBlock(), 1), mokPolygon);
    // The sidebar value carries 1 in its upper half and 32 in its lower 16 bits, 65568 as one
    // number.
    EXPECT_EQ(Log.back(), "Sidebar " + std::to_string((1 << 16) + 32));
}

// The first call changes the state, so the pending point is written back and the overlay
// repainted. The second finds the state as asked and must send nothing.
TEST_F(Editing, SetActiveCommitsAndRepaintsOnlyOnChange)
{
    Set(Shapes, MOBlockBuilder().Points(mokPolyline, {{kX, kY}, {kX + 100, kY}}).Build());
    Ed->StartEdit(Shapes, 1, false);
    ASSERT_TRUE(Ed->AppendPoint({kX + 200, kY}, 1));
    Log.clear();
    Ed->SetActive(true);
    EXPECT_EQ(Log, (std::vector<std::string>{"Finished 1", "Overlay"}));
    Log.clear();
    Ed->SetActive(true);
    EXPECT_TRUE(Log.empty());
    EXPECT_EQ(Ed->Target, Shapes) << "the target stays";
}

// ------------------------------------------------------- write-back mends

TEST_F(Editing, AfterAProjectionSwitchTheCollectionIsStoredInTheBuffersProjection)
{
    Set(Shapes, MOBlockBuilder()
                    .Points(mokPolyline, {{kX, kY}, {kX + 1000, kY}})
                    .Points(mokPolyline, {{kX, kY + 500}, {kX + 1000, kY + 500}})
                    .Build());
    // The reference is the whole collection converted in one go. After the commit the second line,
    // which was not edited, has to match it too, because a block has one projection for all its
    // objects.
    TQMOBlock mercator = BlockOf(*Shapes);
    ASSERT_TRUE(Projection->ReprojectMapData(mercator, mpNZTM, mpEPSG3857));
    Projection->CurrentProjection = mpEPSG3857;
    ASSERT_EQ(Ed->StartEdit(Shapes, 1, false), 0);
    EXPECT_EQ(Ed->BufferProjection, mpEPSG3857);
    // The view goes back to NZTM while the edit is pending.
    Projection->CurrentProjection = mpNZTM;
    ASSERT_TRUE(Ed->MoveBy(10, 0));
    // The buffer is in Web Mercator and the map in NZTM again. Splicing the buffer's numbers into
    // the NZTM block would mix two grids, so the commit stores the entire collection in the
    // buffer's projection.
    Ed->CommitEdit();
    EXPECT_EQ(Shapes->GetStoredProjection(), mpEPSG3857);
    EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), 2), GetMapObjectPointList(mercator.data(), 2));
    std::vector<TPoint> moved = GetMapObjectPointList(mercator.data(), 1);
    // The offset of 10 was applied to the buffer and so counts in Web Mercator units; the expected
    // points are shifted after the conversion, not before it.
    for (TPoint& p : moved) p.X += 10;
    EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), 1), moved);
}

// A projection controller whose conversions can be made to fail.
class FlakyProjection : public TB8ControlerProjection {
public:
    bool ReprojectMapData(TQMOBlock& block, int from, int to) override
    {
        // Fail is tested first, so a refused conversion leaves the block as it was passed in.
        return !Fail && TB8ControlerProjection::ReprojectMapData(block, from, to);
    }
    bool Fail = false;
};

TEST_F(Editing, AWriteBackThatCannotConvertWritesNothingAndKeepsTheChange)
{
    // The controller from SetUp has to go before a new one can be made by the factory. The member
    // is reassigned so that TearDown deletes the replacement, and the cast below confirms that the
    // factory's object was the one returned.
    delete Projection;
    Projection = TQControlerMapDataProjection::AccessInstance(1, [] {
        return static_cast<TQControlerMapDataProjection*>(new FlakyProjection());
    });
    auto* flaky = dynamic_cast<FlakyProjection*>(Projection);
    ASSERT_NE(flaky, nullptr);

    Set(Shapes, MOBlockBuilder()
                    .Points(mokPolyline, {{kX, kY}, {kX + 1000, kY}})
                    .Points(mokPolyline, {{kX, kY + 500}, {kX + 1000, kY + 500}})
                    .Build());
    const TQMOBlock before = BlockOf(*Shapes);
    flaky->CurrentProjection = mpEPSG3857;
    ASSERT_EQ(Ed->StartEdit(Shapes, 1, false), 0);
    ASSERT_TRUE(Ed->MoveBy(10, 0));
    // The cached copy goes (as on a projection switch) and cannot be made again.
    Shapes->ClearReprojectionCache(true);
    flaky->Fail = true;
    // The edited object is in Web Mercator and its neighbour would have to be converted to match.
    // As that fails, the commit must leave block and stored projection untouched, tell the user,
    // and keep Modified raised so that the change can still be committed later.
    Ed->CommitEdit();
    EXPECT_TRUE(Ed->Modified);
    EXPECT_EQ(BlockOf(*Shapes), before);
    EXPECT_EQ(Shapes->GetStoredProjection(), mpNZTM);
    EXPECT_EQ(Messages, (std::vector<std::string>{"Map data can only be edited in NZTM projection."}));
    // Once the conversion works again the change lands.
    flaky->Fail = false;
    // Clearing once more makes the second commit ask for a fresh conversion, so its outcome does
    // not hang on what the failed attempt left behind.
    Shapes->ClearReprojectionCache(true);
    Ed->CommitEdit();
    EXPECT_FALSE(Ed->Modified);
    EXPECT_EQ(Shapes->GetStoredProjection(), mpEPSG3857);
}

// ------------------------------------------------------------ operations

TEST_F(Editing, PointOperations)
{
    Set(Shapes, MOBlockBuilder().Raw(mokPolyline, {}).Build());
    Ed->StartEdit(Shapes, 1, false);
    // The first point goes in whatever the spacing; a closer second does not.
    EXPECT_TRUE(Ed->AppendPoint({kX, kY}, 500));
    // 100 units from the last point is less than the spacing of 500 and is refused; 1000 units is
    // accepted. Distances are measured from the last point of the line.
    EXPECT_FALSE(Ed->AppendPoint({kX + 100, kY}, 500));
    EXPECT_TRUE(Ed->AppendPoint({kX + 1000, kY}, 500));
    EXPECT_FALSE(Ed->AppendPoint({kX + 1000, kY}, 0)) << "at least one unit apart";
    EXPECT_TRUE(Ed->AppendPoint({kX + 1000, kY + 1000}, 1));
    EXPECT_EQ(Ed->GetEditPointCount(), 3);
    // A delete farther than the tolerance from every point does nothing.
    EXPECT_FALSE(Ed->DeletePointNear({kX + 500, kY + 500}, 3));
    // The click is 2 units east and 1 north of the second point, about 2.2 away and within the
    // tolerance of 3. The refused click before it was about 707 units from the three points.
    EXPECT_TRUE(Ed->DeletePointNear({kX + 1002, kY + 1}, 3));
    EXPECT_EQ(Ed->GetEditPointCount(), 2);
    // Dragging: the first call finds the point (and puts it under the
    // cursor), later ones move it; a miss finds nothing.
    int32_t index = 0;
    EXPECT_FALSE(Ed->MovePointNear({kX + 10, kY}, index, 3));
    EXPECT_EQ(index, 0);
    // An index of 0 means that no point is held yet. The click lies one unit off the first point,
    // so the index becomes 1, counted from 1, and the caller hands it back on later calls.
    EXPECT_TRUE(Ed->MovePointNear({kX + 1, kY}, index, 3));
    EXPECT_EQ(index, 1);
    // With a point already held the tolerance no longer counts: this position is some 70 units
    // away and the point still follows.
    EXPECT_TRUE(Ed->MovePointNear({kX - 50, kY - 50}, index, 3));
    EXPECT_EQ(GetMapObjectPointList(Ed->GetBuffer(), 1)[0], (TPoint{kX - 50, kY - 50}));
}

TEST_F(Editing, InsertingNearThePolygonsClosingSegmentAddsAfterTheLastPoint)
{
    Set(Shapes, MOBlockBuilder()
                    .Points(mokPolygon, {{kX, kY}, {kX + 1000, kY}, {kX + 1000, kY + 1000}, {kX, kY + 1000}})
                    .Build());
    Ed->StartEdit(Shapes, 1, false);
    // The closing segment runs from the last corner back to the first and has no pair of
    // neighbouring points in the list. A click 10 units west of it therefore belongs behind the
    // last point, while the click beside the first side goes between points 1 and 2.
    ASSERT_TRUE(Ed->InsertPoint({kX - 10, kY + 500}));
    EXPECT_EQ(GetMapObjectPointList(Ed->GetBuffer(), 1).back(), (TPoint{kX - 10, kY + 500}));
    ASSERT_TRUE(Ed->InsertPoint({kX + 500, kY - 10}));
    EXPECT_EQ(GetMapObjectPointList(Ed->GetBuffer(), 1)[1], (TPoint{kX + 500, kY - 10}));
}

// The extent of editing in the current grid is what the map can show.
TEST_F(Editing, MovingStopsAtEveryEdgeOfTheExtent)
{
    const TRect e = dynamic_cast<TB8ControlerProjection*>(Projection)->GetMapBounds();
    struct Row {
        const char* name;
        int32_t dx, dy;
        TRect expected; // of the object's bounds
    };
    const int32_t w = 1000;
    // The offsets are 5,000 km, far beyond the map. The object slides until its box touches the
    // edge and keeps its size of 1000 units; the coordinate on the other axis does not change.
    const Row rows[] = {
        {"east", 50000000, 0, {e.Right - w, kY + w, e.Right, kY}},
        {"west", -50000000, 0, {e.Left, kY + w, e.Left + w, kY}},
        {"north", 0, 50000000, {kX, e.Top, kX + w, e.Top - w}},
        {"south", 0, -50000000, {kX, e.Bottom + w, kX + w, e.Bottom}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Set(Shapes, MOBlockBuilder().Points(mokPolygon, {{kX, kY}, {kX + w, kY}, {kX + w, kY + w}}).Build());
        Ed->StartEdit(Shapes, 1, true);
        ASSERT_TRUE(Ed->MoveBy(r.dx, r.dy));
        EXPECT_EQ(GetMapDataBlockBounds(Ed->GetBuffer()), r.expected);
        // Dropping the move leaves nothing pending that the next pass could write over the data it
        // has just set.
        Ed->RevertEdit();
    }
}

// The map shows NZTM beyond its grid's extent (the Chatham Islands lie east
// of E 2,100,000 m): a point goes where it was clicked wherever the map can
// show it; only beyond the map's own bounds is it brought to their edge.
TEST_F(Editing, PointsGoWhereTheyAreClickedWhereverTheMapShows)
{
    const TRect map = dynamic_cast<TB8ControlerProjection*>(Projection)->GetMapBounds();
    const TRect grid = Projection->GetProjectionExtent(mpNZTM);
    // Without this gap between the map's edge and the grid's, the points below could not show
    // which of the two limits is applied.
    ASSERT_GT(map.Right, grid.Right);
    // Around the Chatham Islands, and at both ends of what the map shows.
    constexpr int32_t cx = 24690000, cy = 50930000;
    // A rectangle 60 km wide and 40 km high, listed from its south-west corner: south-west,
    // south-east, north-east, north-west. The order decides where an inserted point is expected.
    const TPoint around[] = {{cx - 300000, cy - 200000}, {cx + 300000, cy - 200000}, {cx + 300000, cy + 200000},
                             {cx - 300000, cy + 200000}};
    Set(Shapes, MOBlockBuilder().Raw(mokPolygon, {}).Build());
    Ed->StartEdit(Shapes, 1, false);
    for (TPoint p : around)
        EXPECT_TRUE(Ed->AppendPoint(p, 1));
    // The click lies 1 km east of the eastern side, which joins the second and third corners, so
    // the new point becomes the third in the list and the last corner the fifth.
    ASSERT_TRUE(Ed->InsertPoint({cx + 310000, cy}));
    EXPECT_EQ(GetMapObjectPointList(Ed->GetBuffer(), 1),
              (std::vector<TPoint>{around[0], around[1], {cx + 310000, cy}, around[2], around[3]}));
    int32_t index = 0;
    // One unit beside the fifth point, so this call picks it up and sets the index; the next
    // carries it 5 km further out.
    ASSERT_TRUE(Ed->MovePointNear({around[3].X + 1, around[3].Y}, index, 3));
    ASSERT_TRUE(Ed->MovePointNear({cx - 350000, cy + 250000}, index, 3));
    EXPECT_EQ(GetMapObjectPointList(Ed->GetBuffer(), 1)[4], (TPoint{cx - 350000, cy + 250000}));
    // Dragged east the object moves east, and stops at the map's edge.
    const TRect before = GetMapDataBlockBounds(Ed->GetBuffer());
    ASSERT_TRUE(Ed->MoveBy(1000, 0));
    EXPECT_EQ(GetMapDataBlockBounds(Ed->GetBuffer()).Right, before.Right + 1000);
    // The offset is cut short so that the box ends exactly on the map's right edge, where the 100
    // m move before it was applied in full.
    ASSERT_TRUE(Ed->MoveBy(50000000, 0));
    EXPECT_EQ(GetMapDataBlockBounds(Ed->GetBuffer()).Right, map.Right);
    Ed->RevertEdit();

    // Pairs of clicked and stored points. One exactly on a corner of the map stays as it is; one
    // unit beyond, both coordinates are brought back to that corner.
    const struct {
        TPoint clicked, stored;
    } edges[] = {
        {{map.Right, map.Top}, {map.Right, map.Top}},
        {{map.Left, map.Bottom}, {map.Left, map.Bottom}},
        {{map.Right + 1, map.Top + 1}, {map.Right, map.Top}},
        {{map.Left - 1, map.Bottom - 1}, {map.Left, map.Bottom}},
    };
    for (const auto& e : edges) {
        Set(Shapes, MOBlockBuilder().Raw(mokPolyline, {}).Build());
        Ed->StartEdit(Shapes, 1, false);
        ASSERT_TRUE(Ed->AppendPoint(e.clicked, 1));
        EXPECT_EQ(GetMapObjectPointList(Ed->GetBuffer(), 1), std::vector<TPoint>{e.stored})
            << e.clicked.X << " " << e.clicked.Y;
        Ed->RevertEdit();
    }
}

// In the Web map a line's vertices Ctrl+clicked, or moved, on either side of
// 180 degrees keep the longitudes clicked (PROJ's Web Mercator point, a turn
// of the world east for a place past 180, as the map's own numbers run), at
// the Chatham Islands and from Wellington's side; an object east of 180 is
// dragged further east rather than pulled back onto the meridian.
TEST_F(Editing, InTheWebMapVerticesAcross180KeepTheirLongitudes)
{
    Projection->CurrentProjection = mpEPSG3857;
    // The collection is declared to be in the map's own projection, so loading and committing need
    // no conversion and the points can be compared exactly.
    Shapes->SetProjection(mpEPSG3857, false);
    MapRig<TB8ManagerMapInteraction> rig;
    auto& manager = rig.manager();
    manager.Activate();
    // The width of the Web Mercator world in metres, about 40,075,017. Added to an easting it
    // names the same place one turn further east.
    constexpr double turn = 2 * 20037508.342789244;
    // A latitude shared by three longitudes: the first click, the second click and the place the
    // second vertex is dragged to. The rows put the 180 degree crossing at different steps.
    struct Row {
        const char* name;
        double lat, firstLon, nextLon, movedLon;
    };
    const Row rows[] = {
        {"Chathams, first east of 180", -44.0, -176.5, 179.9, -179.78278},
        {"Wellington side, first west of 180", -41.3, 179.5, -179.78278, 179.95},
        {"both west of 180, moved across", -43.0, 179.2, 179.6, -179.5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The reference positions come from PROJ's command line tool and not from the program's
        // own conversion. EPSG:4326 takes latitude before longitude, hence the order in the pairs.
        const auto ref = testsupport::RunCs2cs("EPSG:4326", "EPSG:3857",
                                               {{row.lat, row.firstLon}, {row.lat, row.nextLon}, {row.lat, row.movedLon}});
        ASSERT_EQ(ref.size(), 3u);
        // The Web map's own eastings (decimetres): past 180 a turn on east.
        auto native = [&](const std::pair<double, double>& xy) {
            // Longitude -176.5 gives an easting of about -19,647,890 m; one turn added makes it
            // about 20,427,127 m, the place of longitude 183.5. Longitudes just west of 180 are
            // positive already and stay.
            const double x = xy.first < 0 ? xy.first + turn : xy.first;
            return TPoint{int32_t(std::lround(x * 10)), int32_t(std::lround(xy.second * 10))};
        };
        const TPoint first = native(ref[0]), next = native(ref[1]), moved = native(ref[2]);
        // A view 400 km wide around the two places, 1 km a pixel.
        const TPoint mid{int32_t((int64_t(first.X) + next.X) / 2), int32_t((int64_t(first.Y) + next.Y) / 2)};
        rig.map->SetViewRect({mid.X - 2000000, mid.Y + 1500000, mid.X + 2000000, mid.Y - 1500000}, false, false);
        auto pixel = [&](TPoint p) {
            TPoint px;
            rig.map->WorldToPixelPoint(p, px);
            return px;
        };
        Set(Shapes, MOBlockBuilder().Raw(mokPolyline, {}).Build());
        Ed->StartEdit(Shapes, 1, true);
        ASSERT_EQ(Ed->BufferProjection, mpEPSG3857);
        manager.SetSubMode(1);
        for (TPoint p : {first, next}) {
            const TPoint px = pixel(p);
            rig.Click(0, px.X, px.Y, Qt::ControlModifier);
        }
        std::vector<TPoint> points = GetMapObjectPointList(Ed->GetBuffer(), 1);
        // Each where its click stood, within the pixel of the place.
        const TPoint a = pixel(first), b = pixel(next);
        // A click can express no more than a whole pixel, so the stored points are compared with
        // the world position of the clicked pixel, not with the reference itself.
        ASSERT_EQ(points, (std::vector<TPoint>{rig.World(a.X, a.Y), rig.World(b.X, b.Y)}));
        // One pixel is 1 km, or 10,000 decimetres. A vertex put on the wrong side of the world
        // would miss by some 400 million.
        EXPECT_NEAR(points[1].X, next.X, 10000);
        // The second vertex dragged across to the third place.
        int32_t index = 0;
        ASSERT_TRUE(Ed->MovePointNear({points[1].X + 1, points[1].Y}, index, 3));
        // The drag passes world coordinates directly, without a pixel between, so the vertex must
        // match the reference exactly.
        ASSERT_TRUE(Ed->MovePointNear(moved, index, 3));
        points = GetMapObjectPointList(Ed->GetBuffer(), 1);
        EXPECT_EQ(points[1], moved);
        // Dragged east as a whole: on east, past the meridian.
        const TRect before = GetMapDataBlockBounds(Ed->GetBuffer());
        ASSERT_TRUE(Ed->MoveBy(100000, 0));
        EXPECT_EQ(GetMapDataBlockBounds(Ed->GetBuffer()).Right, before.Right + 100000);
        Ed->CommitEdit();
        // The collection keeps the eastings as dragged, 10 km further east, without folding those
        // past the meridian back to negative numbers.
        EXPECT_EQ(GetMapObjectPointList(Shapes->GetBlock(), 1)[1], (TPoint{moved.X + 100000, moved.Y}));
    }
}

TEST_F(Editing, IconSizeIsAskedInMetresWithinItsRange)
{
    // The icon's box reaches 500 decimetres to each side, so it is 1000 decimetres or 100 m wide,
    // which is the number the question should propose.
    Set(Shapes, MOBlockBuilder().TextPoint({kX, kY}, "a", 5, 0, {kX - 500, kY + 500, kX + 500, kY - 500}).Build());
    Ed->StartEdit(Shapes, 1, false);
    std::string answer;
    std::string proposed;
    // Stands in for the input dialog: it records the proposed value, replaces it with the test's
    // answer and returns true as if the user had confirmed.
    SetInputQueryRunner([&](const std::string& caption, const std::string& prompt, std::string& value) {
        EXPECT_EQ(caption, "Change Icon Size");
        EXPECT_EQ(prompt, "Icon Real World Size [m]");
        proposed = value;
        value = answer;
        return true;
    });
    // One value below 10 m, one above 100 km and one that is no number. They get the same message
    // and leave the object unmodified.
    for (const char* refused : {"5", "200000", "abc"}) {
        answer = refused;
        Messages.clear();
        EXPECT_FALSE(Ed->ChangeIconSize(false)) << refused;
        EXPECT_EQ(Messages, (std::vector<std::string>{"Please specify a value between 10m and 100km."}));
        EXPECT_FALSE(Ed->Modified);
    }
    EXPECT_EQ(proposed, "100");
    answer = "250";
    // 250 m are 2500 decimetres, so the box reaches 1250 to each side of the unchanged anchor.
    // With true the result is already in the collection, which is where it is read from.
    EXPECT_TRUE(Ed->ChangeIconSize(true));
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(Shapes->GetBlock(), 1)),
              (TRect{kX - 1250, kY + 1250, kX + 1250, kY - 1250}));
}

TEST_F(Editing, TheSameCoordinateLeavesTheObjectUnmodified)
{
    Set(Shapes, MOBlockBuilder().TextPoint({kX, kY}, "a", 5, 0, {kX - 500, kY + 500, kX + 500, kY - 500}).Build());
    Ed->StartEdit(Shapes, 1, false);
    TPoint answer{kX, kY};
    // The form captures the answer by reference, so changing it further down changes what the next
    // call enters. Returning true counts as confirmed, which leaves the equal coordinate as the
    // reason for the first refusal.
    Ed->CoordinateForm = [&](const std::string& caption, TPoint current, TPoint& entered) {
        EXPECT_EQ(caption, "Enter New Coordinates");
        EXPECT_EQ(current, (TPoint{kX, kY}));
        entered = answer;
        return true;
    };
    EXPECT_FALSE(Ed->EnterTextPointCoordinate(false));
    EXPECT_FALSE(Ed->Modified);
    answer = {kX + 100, kY - 100};
    // The box travels with the anchor: moved 100 east and 100 south, its left edge goes from kX -
    // 500 to kX - 400 and its bottom from kY - 500 to kY - 600.
    EXPECT_TRUE(Ed->EnterTextPointCoordinate(true));
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(Shapes->GetBlock(), 1)),
              (TRect{kX - 400, kY + 400, kX + 600, kY - 600}));
}

TEST_F(Editing, AppendingToACollectionAnswersOneAndNotifiesIt)
{
    auto* c = static_cast<TB8UserQMO*>(Folder->AddChild(9064));
    c->SetProjection(mpNZTM, false);
    // The line is the last object, and it is the one that receives the point; the text before it
    // is there to show that the block's bounds still cover both.
    Set(c, MOBlockBuilder().TextPoint({kX, kY}, "a").Points(mokPolyline, {{kX, kY}}).Build());
    std::vector<TQCChangeFlags> heard;
    // Collects the change flags it is told about, to prove that a collection changed directly,
    // without being an edit target, still informs its observers.
    struct Hearer {
        std::vector<TQCChangeFlags>* log;
        void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { log->push_back(f); }
    } hearer{&heard};
    TQObserverManager::Instance()->Subscribe(&hearer, c, TQObserverHandler::Method(&hearer, &Hearer::Hear),
                                             cfMapObjectContent, true);
    // Far outside what the map shows in NZTM: fitted into it.
    EXPECT_EQ(Ed->AppendPointToCollection(c, {kX + 100, 900000000}, 1), 1);
    // The X coordinate lies inside the map and stays; the Y of 900,000,000 is brought down to the
    // map's top edge.
    EXPECT_EQ(GetMapObjectPointList(c->GetBlock(), 2).back(),
              (TPoint{kX + 100, dynamic_cast<TB8ControlerProjection*>(Projection)->GetMapBounds().Top}));
    EXPECT_FALSE(heard.empty());
    EXPECT_EQ(CheckMapDataBlock(c->GetBlock(), c->GetMapDataSize()), "");
    // The object's and the block's bounds take the point in.
    const uint8_t* b = c->GetBlock();
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 2)), ComputeMapObjectBounds(b, 2, 0));
    EXPECT_EQ(GetMapDataBlockBounds(b), UnionWorldRects(GetMapObjectBounds(GetMapObjectEntry(b, 1)),
                                                        GetMapObjectBounds(GetMapObjectEntry(b, 2))));
    // The observer is a local object, so it must be unsubscribed before it goes out of scope, or
    // the manager would keep a handler that points at it.
    TQObserverManager::Instance()->UnsubscribeAll(&hearer);
}

TEST_F(Editing, DateNamesAreEnglish)
{
    // The day has no leading zero, as in "1 Jan", and the leap day checks the weekday calculation
    // across 29 February.
    EXPECT_EQ(TB8ControlerEditing::DateName(2026, 12, 12), "Sat 12 Dec 2026");
    EXPECT_EQ(TB8ControlerEditing::DateName(2024, 2, 29), "Thu 29 Feb 2024");
    EXPECT_EQ(TB8ControlerEditing::DateName(2000, 1, 1), "Sat 1 Jan 2000");
}

// Selecting for editing keeps the map's projection and says nothing: a
// styled collection is edited in the Web map as it is drawn there. Only a
// plain collection holding objects, whose numbers are NZTM's, switches the
// map to NZTM, and the user is told why.
TEST_F(Editing, BeginningAnEditKeepsTheMapsProjectionUnlessTheDataNeedsNZTM)
{
    Set(Shapes, MOBlockBuilder().Points(mokPolyline, {{kX, kY}, {kX + 1000, kY}}).Build());
    // The two plain collections belong to this test and not to the tree, so they are destroyed
    // when the test body ends, before TearDown runs.
    auto plain = NewItem<TQCBaseMO>(nullptr, -1, "Plain");
    Set(plain.get(), MOBlockBuilder().Points(mokPolyline, {{kX, kY}, {kX + 1000, kY}}).Build());
    auto empty = NewItem<TQCBaseMO>(nullptr, -1, "Empty");
    const std::string told = "Map data can only be edited in " + ProjectionToStr(mpNZTM) +
                             " projection: the map now renders in " + ProjectionToStr(mpNZTM) + ".";
    const struct {
        const char* what;
        TQCBaseMO* collection;
        int32_t index;
        uint8_t shownAfter;
        bool tells;
    } rows[] = {
        {"a folder (no collection)", nullptr, 0, mpEPSG3857, false},
        {"a styled layer", Shapes, 0, mpEPSG3857, false},
        {"an object of it", Shapes, 1, mpEPSG3857, false},
        {"an empty plain collection", empty.get(), 0, mpEPSG3857, false},
        {"a plain collection with objects", plain.get(), 1, mpNZTM, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // With no target between the rows, an edit of the same collection is loaded again and not
        // turned down as already running. The projection is then put back to the Web map, which
        // the previous row may have left.
        Ed->StartEdit(nullptr, 0, false);
        Projection->CurrentProjection = mpEPSG3857;
        Messages.clear();
        Ed->BeginEditInProjection(row.collection, row.index);
        EXPECT_EQ(Projection->CurrentProjection, row.shownAfter);
        EXPECT_EQ(Messages, row.tells ? std::vector<std::string>{told} : std::vector<std::string>{});
        EXPECT_EQ(Ed->Target, row.collection);
        if (row.collection == Shapes) {
            EXPECT_EQ(Ed->BufferProjection, mpEPSG3857);
            // The layer stays stored in NZTM while the buffer holds its Web Mercator copy. It has
            // a single object, so object 1 of the buffer is the same line whether the whole layer
            // or that object was chosen.
            TQMOBlock mercator = BlockOf(*Shapes);
            ASSERT_TRUE(Projection->ReprojectMapData(mercator, mpNZTM, mpEPSG3857));
            EXPECT_EQ(GetMapObjectPointList(Ed->GetBuffer(), 1), GetMapObjectPointList(mercator.data(), 1));
        }
    }
    // Lets go of the plain collection before it is destroyed at the end of the body, so no target
    // is left pointing at it.
    Ed->StartEdit(nullptr, 0, false);
}

// Adds what the commands that create objects depend on: the roots under which collections are
// looked up and made, and a view whose centre is where new objects are placed.
class EditingNewObjects : public Editing {
protected:
    void SetUp() override
    {
        Editing::SetUp();
        TB8DataAccessRoots roots;
        roots.UserObjects = Root.get();
        TB8ControlerDataAccess::Instance()->SetRoots(roots);
        // The view is 10,000 by 8,000 decimetres around (kX, kY), so a new object is expected
        // exactly there.
        Ed->ViewRect = {kX - 5000, kY + 4000, kX + 5000, kY - 4000};
    }
    void TearDown() override
    {
        // The data access controller was given a bare pointer to the tree, so it is released
        // before the base class destroys that tree.
        TB8ControlerDataAccess::ReleaseInstance();
        Editing::TearDown();
    }
};

// The first command finds no collection for today and makes one named after the date; the second
// must reuse it, which leaves one collection with two texts.
TEST_F(EditingNewObjects, AddTextTwiceAddsTwoObjectsToTheDayCollection)
{
    ASSERT_TRUE(Ed->NewObjectCommand(3));
    TQCBaseMO* first = Ed->Target;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetDisplayName(), TB8ControlerEditing::TodayName());
    ASSERT_TRUE(Ed->NewObjectCommand(3));
    EXPECT_EQ(Ed->Target, first);
    EXPECT_EQ(first->GetObjectCount(), 2);
    const uint8_t* b = first->GetBlock();
    EXPECT_EQ(CheckMapDataBlock(b, first->GetMapDataSize()), "");
    EXPECT_EQ(GetMapObjectKind(b, 2), mokStretchedText);
    // The data of a text begin with its anchor, X and then Y as 32-bit integers, which must be the
    // centre of the view.
    const uint8_t* data = GetMapObjectData(b, 2);
    EXPECT_EQ(ReadBlockInt32(data), kX);
    EXPECT_EQ(ReadBlockInt32(data + 4), kY);
    EXPECT_EQ(TQMOBlock(data + 8, data + 12), (TQMOBlock{4, 255, 2, 0}));
    // The box is a fortieth of the view's height, 8000 / 40 = 200 decimetres, and has no width of
    // its own.
    EXPECT_EQ(GetMapObjectBounds(GetMapObjectEntry(b, 2)), WorldRectAround({kX, kY}, 0, 8000 / 40));
}

// In the Web map a new text or icon added to a layer kept in NZTM goes where
// the user sees the view's centre: its anchor and box in NZTM's numbers.
TEST_F(EditingNewObjects, NewTextInTheWebMapLandsAtTheViewsCentreInTheLayersNumbers)
{
    Set(Shapes, MOBlockBuilder().Points(mokPolyline, {{kX, kY}, {kX + 1000, kY}}).Build());
    TPoint centre;
    ASSERT_EQ(Projection->ConvertNativePoint(mpNZTM, mpEPSG3857, centre, {kX, kY}), 0);
    Projection->CurrentProjection = mpEPSG3857;
    // The view is given in Web Mercator numbers around the converted centre, while the layer's
    // block stays in NZTM; anchor and box have to be converted on the way in.
    Ed->ViewRect = WorldRectAround(centre, 14000, 11200);
    for (const bool icon : {true, false}) {
        SCOPED_TRACE(icon ? "icon" : "text");
        ASSERT_TRUE(Ed->AddObject(Shapes, icon ? mokTextPoint : mokStretchedText, icon));
        const uint8_t* b = Shapes->GetBlock();
        const int32_t last = GetMapObjectCount(b);
        const uint8_t* data = GetMapObjectData(b, last);
        // One unit of tolerance covers the rounding of a conversion to the Web map and back.
        EXPECT_NEAR(ReadBlockInt32(data), kX, 1);
        EXPECT_NEAR(ReadBlockInt32(data + 4), kY, 1);
        const TRect bounds = GetMapObjectBounds(GetMapObjectEntry(b, last));
        EXPECT_NEAR(WorldRectCenter(bounds).X, kX, 1);
        // A Web Mercator decimetre is cos(latitude) of a ground one here.
        const double c = std::cos(41.29 * 3.14159265358979 / 180);
        // The cosine of 41.29 degrees is about 0.751. The icon's 1000 units become about 751 in
        // NZTM, and the text's 11200 / 40 = 280 about 210.
        EXPECT_NEAR(WorldRectHeight(bounds), (icon ? 1000 : 11200 / 40) * c, 8);
        EXPECT_EQ(Shapes->GetProjection(), mpNZTM);
    }
}

TEST_F(EditingNewObjects, APredefinedRectangleIsCentredWithoutTheSidebarsHelp)
{
    // Takes the place of the form: an outline of 100 by 50 around the origin, confirmed with true.
    Ed->ShapesForm = [](TB8PredefinedShape& s) {
        s.Points = {{-50, -25}, {50, -25}, {50, 25}, {-50, 25}};
        s.Size = 1.0;
        return true;
    };
    ASSERT_TRUE(Ed->NewPredefinedShape());
    ASSERT_NE(Ed->Target, nullptr);
    EXPECT_EQ(Ed->TargetIndex, 1);
    Ed->CommitEdit();
    const uint8_t* b = Ed->Target->GetBlock();
    EXPECT_EQ(GetMapObjectKind(b, 1), mokPolygon);
    // The outline's numbers are multiplied by 10, from metres to decimetres, and its Y axis points
    // down: the corner (-50, -25) lands at (kX - 500, kY + 250), north-west of the view's centre.
    EXPECT_EQ(GetMapObjectPointList(b, 1),
              (std::vector<TPoint>{{kX - 500, kY + 250}, {kX + 500, kY + 250}, {kX + 500, kY - 250}, {kX - 500, kY - 250}}));
}

// ------------------------------------------------- random against a model

TEST_F(Editing, RandomEditSequencesMatchAPlainModel)
{
    // The seed is constant, so a failing sequence comes back on the next run with the same
    // standard library.
    std::mt19937 rng(12345);
    auto rnd = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // What the model knows of an object: its kind and its points. Bounds, offsets and lengths are
    // left to the block check.
    struct Obj {
        uint8_t kind;
        std::vector<TPoint> pts;
    };
    std::vector<Obj> model;
    MOBlockBuilder builder;
    for (int i = 0; i < 6; ++i) {
        Obj o{static_cast<uint8_t>(rnd(1, 3)), {}};
        for (int k = rnd(1, 5); k > 0; --k) o.pts.push_back({kX + rnd(0, 5000), kY + rnd(0, 5000)});
        builder.Points(o.kind, o.pts);
        model.push_back(o);
    }
    Set(Shapes, builder.Build());
    int32_t index = 0;
    // Two states are tracked: model is what the collection should hold, pending what it would hold
    // once the buffer is written back. Editing steps touch pending; commits copy it to model and
    // reverts do the opposite.
    std::vector<Obj> pending = model;
    // Compares the collection, not the buffer, with the model. A failed ASSERT leaves just this
    // lambda, which is why the loop also asks HasFailure before going on.
    auto check = [&] {
        const uint8_t* b = Shapes->GetBlock();
        ASSERT_EQ(CheckMapDataBlock(b, Shapes->GetMapDataSize()), "");
        ASSERT_EQ(GetMapObjectCount(b), model.size());
        for (size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(GetMapObjectKind(b, static_cast<int32_t>(i + 1)), model[i].kind);
            EXPECT_EQ(GetMapObjectPointList(b, static_cast<int32_t>(i + 1)), model[i].pts) << "object " << i + 1;
        }
    };
    // Reads the controller's own flag, so it must run before the call that makes the controller
    // write back and lower that flag.
    auto commit = [&] { if (Ed->Modified) model = pending; };
    for (int step = 0; step < 400 && !HasFailure(); ++step) {
        const int op = rnd(0, 9);
        if (op == 0) {
            const int32_t chosen = rnd(0, 6); // as the sidebar shows the objects now
            if (chosen == index)
                continue; // the same target is not reloaded
            commit();
            // An object left without a point is not kept: the later ones
            // move up.
            int32_t next = chosen;
            // Leaving an object whose last point was deleted removes it from the collection. If
            // object 2 goes while object 3 was chosen, the wanted object is now number 2.
            if (index > 0 && model[size_t(index - 1)].pts.empty()) {
                model.erase(model.begin() + (index - 1));
                if (next > index) --next;
            }
            if (next > int32_t(model.size())) next = 0; // past the last: the whole collection
            index = next;
            // The controller gets the number as chosen, before the correction, and has to arrive
            // at the same object by itself. A wrong correction there shows up when later edits
            // land in another object than the model's.
            Ed->StartEdit(Shapes, chosen, false);
            pending = model;
            check();
        } else if (op == 1) {
            // A commit without a change of target does not take an emptied object out of the
            // model; that belongs to the step above.
            commit();
            Ed->CommitEdit();
            check();
        } else if (op == 2) {
            Ed->RevertEdit();
            pending = model;
            check();
        } else if (op <= 5 && index > 0) {
            const TPoint p{kX + rnd(0, 5000), kY + rnd(0, 5000)};
            std::vector<TPoint>& pts = pending[index - 1].pts;
            // The spacing of 1 is measured from the last point alone, so a point equal to an
            // earlier one is accepted and the list may hold duplicates.
            const bool expect = pts.empty() || PointDistance(pts.back(), p) >= 1;
            EXPECT_EQ(Ed->AppendPoint(p, 1), expect);
            if (expect) pts.push_back(p);
        } else if (op <= 7 && index > 0 && !pending[index - 1].pts.empty()) {
            std::vector<TPoint>& pts = pending[index - 1].pts;
            const TPoint p = pts[rnd(0, static_cast<int>(pts.size()) - 1)];
            // With a tolerance of 0 the click hits its point exactly, but a duplicate would match
            // too. The first of them in the list is the one expected to go.
            size_t first = 0;
            while (pts[first] != p) ++first;
            EXPECT_TRUE(Ed->DeletePointNear(p, 0));
            pts.erase(pts.begin() + first);
        } else {
            // Also reached by append and delete steps when they have no single object or no points
            // to work on. The moves cannot meet the map's edge, which the model leaves out: 400
            // steps of at most 50 units add up to 2 km.
            const int dx = rnd(-50, 50), dy = rnd(-50, 50);
            bool any = false;
            for (size_t i = 0; i < pending.size(); ++i)
                if (index == 0 || static_cast<int32_t>(i + 1) == index)
                    for (TPoint& q : pending[i].pts) {
                        q.X += dx;
                        q.Y += dy;
                        any = true;
                    }
            const bool moved = Ed->MoveBy(dx, dy);
            // The model was moved ahead of the call, so a refusal is undone here. For an object
            // without points or an offset of zero this changes nothing.
            if (index > 0 && !moved) // no points or no offset: nothing moved
                for (TPoint& q : pending[index - 1].pts) {
                    q.X -= dx;
                    q.Y -= dy;
                }
            (void)any;
        }
    }
    // The model takes over the pending state while Modified can still be read; EndEdit then writes
    // the same change into the collection for the last comparison.
    commit();
    Ed->EndEdit();
    check();
}

} // namespace
