// The item classes of a map book's data tree and bookmark tree.
#include "places/mapbooks/B8MapbookData.h"

#include <gtest/gtest.h>

#include "foundation/base/QSError.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"

namespace {

TEST(MapbookData, ClassTable)
{
    struct Row {
        const TQCItemClass* cls;
        int16_t code;
        const char* caption;
        // An empty list means that the children are not compared in the loop; the map-objects row
        // uses this and has its own check below.
        std::vector<const TQCItemClass*> children;
        int32_t image; // -2: inherited, not checked
    };
    // Rows that share a code or image with another class ask that class for the value instead of
    // repeating a number, so the two cannot drift apart.
    const std::vector<Row> rows = {
        {&TB8MapbookData::StaticClass(), 9130, "Map Book Data",
         {&TB8MapBookUserIcons::StaticClass(), &TB8MapbookMapObjects::StaticClass()}, 116},
        {&TB8MapBookUserIcons::StaticClass(), 9135, "Icon Points", {&TB8MapBookUserIcon::StaticClass()}, -2},
        {&TB8MapBookUserIcon::StaticClass(), 9136, "Icon Point", {&TB8MapBookUserIcon::StaticClass()},
         TB8UserIcon::StaticClass().GetClassImageIndex()},
        {&TB8MapbookMapObjects::StaticClass(), TB8UserQMOFolder::StaticClass().GetClassCode(), "Map Objects",
         {}, TB8UserQMOFolder::StaticClass().GetClassImageIndex()},
        {&TB8MapbookBookmark::StaticClass(), 251, "Browse Tree Item", {&TB8MapbookBookmark::StaticClass()}, -2},
        {&TB8MapbookBookmarkFolder::StaticClass(), 250, "Browse Tree", {&TB8MapbookBookmark::StaticClass()}, -2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        EXPECT_EQ(r.cls->GetClassCode(), r.code);
        EXPECT_EQ(r.cls->GetClassCaption(), r.caption);
        if (r.image != -2) {
            EXPECT_EQ(r.cls->GetClassImageIndex(), r.image);
        }
        if (!r.children.empty()) {
            // This has to stop the test on a mismatch, because the loop below indexes the class's
            // children by the expected count.
            ASSERT_EQ(r.cls->GetChildClassCount(), static_cast<int>(r.children.size()));
            // Order counts, and the addresses are compared, so each entry must be the one static
            // class object and not merely an equal one.
            for (size_t k = 0; k < r.children.size(); ++k)
                EXPECT_EQ(r.cls->GetChildClass(static_cast<int>(k)), r.children[k]);
        }
    }
    // The map-objects folder takes the children of the user folder.
    EXPECT_EQ(TB8MapbookMapObjects::StaticClass().GetChildClassCount(),
              TB8UserQMOFolder::StaticClass().GetChildClassCount());
    EXPECT_FALSE(TB8MapbookBookmark::StaticClass().UsesPersistentIDs());

    // Capability bits: the data root is no fixed-children root to the tree.
    auto data = NewItem<TB8MapbookData>();
    auto base = NewItem<B8BasePersistentChildrenRoot>();
    // Only the difference from the base class is fixed: bit 0x40 is taken away, and 0x01 and 0x20
    // are added. The base value is read at run time, so new bits there do not break the test.
    EXPECT_EQ(data->GetCapabilities(), (base->GetCapabilities() & ~0x40u) | 0x21u);
    EXPECT_EQ(data->GetCapabilities() & 0x40u, 0u);
    auto icons = NewItem<TB8MapBookUserIcons>();
    auto plain = NewItem<TQC>();
    EXPECT_EQ(icons->GetCapabilities(), plain->GetCapabilities() | 0x21u);
    auto objects = NewItem<TB8MapbookMapObjects>();
    auto folder = NewItem<TB8UserQMOFolder>();
    EXPECT_EQ(objects->GetCapabilities(), folder->GetCapabilities() | 0x21u);
    auto marks = NewItem<TB8MapbookBookmarkFolder>();
    auto mark = NewItem<TB8MapbookBookmark>();
    // 0x121 is the 0x21 of the other root nodes plus 0x100. It is measured against the bookmark,
    // whose bits are those of a plain item.
    EXPECT_EQ(marks->GetCapabilities(), mark->GetCapabilities() | 0x121u);
    EXPECT_EQ(mark->GetCapabilities(), plain->GetCapabilities());
}

TEST(MapbookData, NewDataHasTheIconsThenTheMapObjects)
{
    auto data = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    // The two nodes come with the new item, before anything is added, and the indexed reads below
    // rely on both being there.
    ASSERT_EQ(data->GetChildCount(), 2);
    EXPECT_EQ(data->GetChild(0), data->GetUserIcons());
    EXPECT_EQ(data->GetChild(1), data->GetMapObjects());
    ASSERT_NE(data->GetUserIcons(), nullptr);
    ASSERT_NE(data->GetMapObjects(), nullptr);
    // Clearing keeps the two nodes.
    data->GetUserIcons()->AddChildOfClass(&TB8MapBookUserIcon::StaticClass());
    // The icon added just before is removed, but the node that held it survives, so the accessors
    // still find both nodes after clearing.
    data->ClearContents();
    EXPECT_EQ(data->GetChildCount(), 2);
    EXPECT_EQ(data->GetUserIcons()->GetChildCount(), 0);
}

TEST(MapbookData, PropertiesNotifyOnlyOnChange)
{
    auto icons = NewItem<TB8MapBookUserIcons>();
    auto mark = NewItem<TB8MapbookBookmark>();
    int count = 0;
    TQCChangeFlags seen = 0;
    // One handler serves both items and collects every flag it sees. Both subscriptions use the
    // address of the counter as their key, so a single call removes them later.
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { ++count, seen |= f; }, "t");
    TQObserverManager::Instance()->Subscribe(&count, icons.get(), h, 0xFFFF, true);
    TQObserverManager::Instance()->Subscribe(&count, mark.get(), h, 0xFFFF, true);

    // Index 3, the last of the four, is the property this class adds; the lower ones come from its
    // base.
    EXPECT_EQ(icons->GetPropertyCount(), 4);
    EXPECT_EQ(icons->GetPropertyTag(3), "TXC");
    EXPECT_EQ(icons->GetPropertyName(3), "Text Color");
    EXPECT_EQ(icons->ClassType().GetPropertySubType(3), pstColor);
    EXPECT_EQ(icons->GetPropertyNumber(3), 0);
    struct Step {
        long double value;
        TColor stored;
        int notifications;
    };
    // Rounds to the nearest integer (halves to even); the same value again is silent.
    for (const Step& s : {Step{0, 0, 0}, Step{0x123456, 0x123456, 1}, Step{0x123456, 0x123456, 1},
                          Step{2.5, 2, 2}, Step{1.5, 2, 2}, Step{0xFFFFFF, 0xFFFFFF, 3}}) {
        icons->SetPropertyNumber(3, s.value);
        EXPECT_EQ(icons->GetTextColor(), s.stored);
        EXPECT_EQ(count, s.notifications) << static_cast<double>(s.value);
    }
    // Flags were combined over all the steps, so equality shows that no other kind of change was
    // reported.
    EXPECT_EQ(seen, cfValue);

    // The counter is shared with the icons node, so it starts again from zero for the bookmark.
    count = 0;
    EXPECT_EQ(mark->GetPropertyCount(), 4);
    EXPECT_EQ(mark->GetPropertyTag(3), "TAGP");
    EXPECT_EQ(mark->GetPropertyName(3), "Target Page");
    EXPECT_EQ(mark->ClassType().GetPropertySubType(3), pstPlain);
    mark->SetPropertyString(3, "page2.htm");
    mark->SetPropertyString(3, "page2.htm");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(mark->GetPropertyString(3), "page2.htm");
    // The handler refers to local variables, so it must be gone from the singleton manager before
    // the test ends.
    TQObserverManager::Instance()->UnsubscribeAll(&count);

    // Index 4 is the base's to refuse.
    EXPECT_THROW(icons->GetPropertyNumber(4), EQSError);
    EXPECT_THROW(icons->SetPropertyNumber(4, 1), EQSError);
    EXPECT_THROW(mark->SetPropertyString(4, "x"), EQSError);
}

TEST(MapbookData, BookmarksTakeTransientIDs)
{
    auto folder = NewItem<TB8MapbookBookmarkFolder>(nullptr, -1, "Navigation");
    TQUniqueIDManager* ids = TQUniqueIDManager::Instance();
    // The counters are read after the folder is made, so its own ID does not enter the difference
    // checked below.
    const int64_t persistent = ids->GetPersistentCounter();
    const int64_t session = ids->GetSessionCounter();
    TQCItem* a = folder->AddChildOfClass(&TB8MapbookBookmark::StaticClass());
    // The second bookmark is nested in the first, which shows that the ID rule also holds below
    // the top level. A failed first add gives null here and stops at the assertion.
    TQCItem* b = a ? dynamic_cast<TQC*>(a)->AddChildOfClass(&TB8MapbookBookmark::StaticClass()) : nullptr;
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ids->GetPersistentCounter(), persistent);
    // Two bookmarks use up two session IDs, while the persistent counter does not move.
    EXPECT_EQ(ids->GetSessionCounter(), session + 2);
    EXPECT_NE(a->GetUniqueID(), b->GetUniqueID());
}

TEST(MapbookData, ItemStreamRoundTrips)
{
    auto data = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    data->GetUserIcons()->SetTextColor(0x3366CC);
    TQCItem* icon = data->GetUserIcons()->AddChildOfClass(&TB8MapBookUserIcon::StaticClass());
    icon->SetDisplayName("Huts");
    TQCItem* folder = data->GetMapObjects()->AddChildOfClass(&TB8UserQMOFolder::StaticClass());
    folder->SetDisplayName("Tracks");
    TQByteBuffer bytes;
    PackItemWithHeader(data.get(), true, bytes, 0, 0, 0, false);

    // The target is created with its two nodes already in place. The count is still two after
    // unpacking, so reading the stream does not add a second pair beside them.
    auto back = NewItem<TB8MapbookData>(nullptr, -1, "Map Book Data");
    // An empty text is the success result; anything else would appear in the failure output.
    EXPECT_EQ(UnpackItemWithHeader(back.get(), bytes.data(), bytes.size(), 0, true, false, true, false, true), "");
    ASSERT_EQ(back->GetChildCount(), 2);
    EXPECT_EQ(back->GetUserIcons()->GetTextColor(), 0x3366CC);
    ASSERT_EQ(back->GetUserIcons()->GetChildCount(), 1);
    EXPECT_EQ(back->GetUserIcons()->GetChild(0)->GetDisplayName(), "Huts");
    // Comparing class addresses shows that the child was rebuilt as its exact class and not as a
    // more general item.
    EXPECT_EQ(&back->GetUserIcons()->GetChild(0)->ClassType(), &TB8MapBookUserIcon::StaticClass());
    ASSERT_EQ(back->GetMapObjects()->GetChildCount(), 1);
    EXPECT_EQ(back->GetMapObjects()->GetChild(0)->GetDisplayName(), "Tracks");

    auto marks = NewItem<TB8MapbookBookmarkFolder>(nullptr, -1, "Navigation");
    // The concrete type is needed for SetTargetPage, which the pointer returned by AddChildOfClass
    // does not offer.
    auto* m = dynamic_cast<TB8MapbookBookmark*>(marks->AddChildOfClass(&TB8MapbookBookmark::StaticClass()));
    m->SetDisplayName("Second page");
    m->SetTargetPage("page2.htm");
    PackItemWithHeader(marks.get(), true, bytes, 0, 0, 0, false);
    auto marksBack = NewItem<TB8MapbookBookmarkFolder>(nullptr, -1, "Navigation");
    EXPECT_EQ(UnpackItemWithHeader(marksBack.get(), bytes.data(), bytes.size(), 0, true, false, true, false, true),
              "");
    ASSERT_EQ(marksBack->GetChildCount(), 1);
    // The page is set by its own method and read back as property 3, so this also ties the two
    // ways of access together.
    EXPECT_EQ(marksBack->GetChild(0)->GetPropertyString(3), "page2.htm");
    EXPECT_EQ(marksBack->GetChild(0)->GetDisplayName(), "Second page");
}

} // namespace
