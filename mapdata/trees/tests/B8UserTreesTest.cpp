// The user's icon tree and map-object tree: icon collections and folders,
// shape and text layers with their render methods, identifiers and field
// texts.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

using testsupport::MOBlockBuilder;

namespace {

// Fixture that starts each test with fresh identifier and observer managers and records the
// notifications of watched items. Log keeps the flags in order of arrival, so a test can compare
// the whole sequence; it is cleared between steps.
class UserTrees : public ::testing::Test {
protected:
    // Both managers are shared by the whole program, so whatever earlier tests left in them is
    // dropped before the first item is made.
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
    }
    // Runs after the test body's local items are destroyed and before the fixture itself goes, so
    // no subscription to Hear should outlive the fixture.
    void TearDown() override
    {
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    // Subscribes to all flag bits. Several items may be watched at once, but they share one Log,
    // which does not tell who sent a notice.
    void Watch(TQCItem* item)
    {
        TQObserverManager::Instance()->Subscribe(this, item, TQObserverHandler::Method(this, &UserTrees::Hear),
                                                 0xFFFFFFFF, false);
    }
    void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { Log.push_back(f); }
    std::vector<TQCChangeFlags> Log;
};

// Builds a block of n text points, each one unit further east than the last, with icon numbers
// from 1 to n. Its bounds are thus n - 1 units wide, which matters to the edge cases of the
// projection test.
TQMOBlock IconsAt(TPoint p, int n)
{
    MOBlockBuilder b;
    for (int i = 0; i < n; ++i)
        b.TextPoint({p.X + i, p.Y}, "icon", static_cast<uint16_t>(i + 1));
    return b.Build();
}

// ASSERT_TRUE leaves only this helper when the block is refused; the calling test is marked as
// failed but runs on.
void SetBlock(TQCBaseMO* mo, const TQMOBlock& b) { ASSERT_TRUE(mo->SetMapData(static_cast<int32_t>(b.size()), b.data())); }

// ---- icons ----------------------------------------------------------------------

TEST_F(UserTrees, IconSchemaAndClasses)
{
    auto icon = NewItem<TB8UserIcon>();
    EXPECT_EQ(icon->GetPropertyCount(), 16);
    const char* tags[] = {"DES", "CTG", "MEDF", "ICT", "ILT", "ILI"};
    // These six tags fill the indices 10 to 15, the last of the 16 properties.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(icon->GetPropertyTag(10 + i), tags[i]);
    EXPECT_EQ(icon->GetPropertyNumber(TQMOIconProxy::piIconsType), irtZoomedIconSquare);
    EXPECT_EQ(icon->GetPropertyString(TQMOIconProxy::piIconsType), "irtZoomedIconSquare");
    EXPECT_EQ(icon->GetPropertyNumber(TQMOIconProxy::piIconLabelType), iltLayerName);
    EXPECT_EQ(icon->ClassType().GetClassCode(), 21128);
    EXPECT_EQ(icon->ClassType().GetClassCaption(), "Icon Layer");
    EXPECT_EQ(icon->GetImageIndex(), 115);
    TQStringList list;
    icon->GetPropertyListItems(TQMOIconProxy::piIconsType, list);
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list[7], "Pin And Shadow");

    auto folder = NewItem<TB8UserIconFolder>();
    EXPECT_EQ(folder->GetPropertyCount(), 5);
    EXPECT_EQ(folder->GetPropertyTag(3), "SHWC");
    EXPECT_EQ(folder->GetPropertyTag(4), "IRM");
    EXPECT_EQ(folder->ClassType().GetClassCaption(), "Icon Folder");
    folder->GetPropertyListItems(TB8UserIconFolder::piIconRenderMethod, list);
    // The list still holds the eight names from above. The exact match shows that the call
    // replaces the contents and does not append.
    EXPECT_EQ(list, (TQStringList{"Default", "Layer Controlled", "Zoomed Icon Square", "Pin And Shadow"}));
    EXPECT_NE(folder->AddChild(21128), nullptr);
    // 21130 is the folder's own kind, so icon folders can be nested.
    EXPECT_NE(folder->AddChild(21130), nullptr);

    auto root = NewItem<TB8UserIconRoot>();
    EXPECT_EQ(root->ClassType().GetClassCode(), 22001);
    EXPECT_EQ(root->ClassType().GetClassCaption(), "Map Icons");
    EXPECT_NE(root->AddChild(21130), nullptr);
}

TEST_F(UserTrees, IconSettersKeepTheirRanges)
{
    auto icon = NewItem<TB8UserIcon>();
    Watch(icon.get());
    // Valid types run from 0 to 7, matching the eight names in the list. 8 and -1 are both
    // refused, keep the old type and send nothing.
    icon->SetPropertyNumber(TQMOIconProxy::piIconsType, 8);
    EXPECT_EQ(icon->GetIconsType(), irtZoomedIconSquare);
    icon->SetPropertyNumber(TQMOIconProxy::piIconsType, -1);
    EXPECT_EQ(icon->GetIconsType(), irtZoomedIconSquare);
    EXPECT_TRUE(Log.empty());
    icon->SetPropertyNumber(TQMOIconProxy::piIconLabelType, 3);
    EXPECT_EQ(icon->GetIconLabelType(), iltIconText);
    // Label type 3 was taken above; 4 is one too many and leaves it unchanged.
    icon->SetPropertyNumber(TQMOIconProxy::piIconLabelType, 4);
    EXPECT_EQ(icon->GetIconLabelType(), iltIconText);
    // A number with a fraction becomes a whole one: 7.4 gives 7, the last valid type.
    icon->SetPropertyNumber(TQMOIconProxy::piIconsType, 7.4);
    EXPECT_EQ(icon->GetIconsType(), irtPinAndShadow);
    Log.clear();
    icon->SetPropertyNumber(TQMOIconProxy::piIconsLibraryIndex, 3);
    icon->SetPropertyString(TQMOIconProxy::piCategory, "Huts");
    icon->SetPropertyText(TQMOIconProxy::piDescription, {"A hut", "Sleeps 6"});
    icon->SetPropertyText(TQMOIconProxy::piMediaFiles, {"hut.jpg"});
    // One notice for each of the four setters, the text lists included.
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{2, 2, 2, 2}));
    EXPECT_TRUE(icon->HasDescription());
    EXPECT_TRUE(icon->HasMediaFiles());

    // Show and Show Subitems go together.
    icon->SetShow(false);
    EXPECT_FALSE(icon->GetShow());
    EXPECT_FALSE(icon->GetShowSubitems());
    // The generic property setter must keep the two flags together just as SetShow does.
    icon->SetPropertyBoolean(TQMOProxyBase::piShow, true);
    EXPECT_TRUE(icon->GetShowSubitems());

    // Renaming also redraws labels that show the name.
    Log.clear();
    icon->SetDisplayName("Huts");
    // The label type is iltIconText at this point, and the content notice is expected all the
    // same. The caption notice comes first.
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{cfCaption, cfMapObjectContent}));
    Log.clear();
    icon->SetDisplayName("Huts");
    EXPECT_TRUE(Log.empty());

    // Saved and read back through the item stream.
    std::unique_ptr<TQCItem> copy = icon->Clone();
    auto* c = dynamic_cast<TB8UserIcon*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetDescription(), (TQStringList{"A hut", "Sleeps 6"}));
    EXPECT_EQ(c->GetMediaFiles(), (TQStringList{"hut.jpg"}));
    EXPECT_EQ(c->GetCategory(), "Huts");
    EXPECT_EQ(c->GetIconsType(), irtPinAndShadow);
    EXPECT_EQ(c->GetIconLabelType(), iltIconText);
    EXPECT_EQ(c->GetIconsLibraryIndex(), 3);
}

TEST_F(UserTrees, UserDataTakenWithoutAProjection)
{
    // One case: where the data lies and the projection code expected for it. 2 is NZTM, 5 is Web
    // Mercator and 0 is unknown. Without a block, at is not used.
    struct Row {
        const char* name;
        bool withBlock;
        TPoint at;
        uint8_t projection;
    };
    // The projection is worked out from the coordinates alone. The limits belong to the NZTM map:
    // X 28254995 still gives 2, and 28254996, one unit further east, gives 5.
    const Row rows[] = {
        {"in the NZTM area", true, {15000000, 55000000}, 2},
        {"at easting 0", true, {0, 55000000}, 5},
        {"on the area's corner", true, {21000000, 47000000}, 2},
        // Past the grid's area the NZTM map goes on east to the Chatham
        // Islands (Waitangi by PROJ), whose Web Mercator numbers run on past
        // 180 degrees or stand a world's width west.
        {"just past the grid's area", true, {21000001, 47000000}, 2},
        {"Waitangi in NZTM", true, {24378741, 50800041}, 2},
        {"on the NZTM map's far corner", true, {28254995, 42229167}, 2},
        {"just past the NZTM map", true, {28254996, 42229167}, 5},
        {"Waitangi in Web Mercator", true, {204205142, -54582490}, 5},
        {"Waitangi in Web Mercator west of 180", true, {-196545025, -54582490}, 5},
        {"no block", false, {}, 0},
    };
    for (const Row& r : rows) {
        auto icon = NewItem<TB8UserIcon>();
        auto shapes = NewItem<TB8UserQMO>();
        if (r.withBlock) {
            // The second icon lies one unit east of the given point. In the far corner row it is
            // already past the limit, yet NZTM is expected, so the block need not lie inside as a
            // whole.
            SetBlock(icon.get(), IconsAt(r.at, 2));
            // A line from a point to itself has just that point as its bounds, so the shape layer
            // is tested at exactly the given place.
            SetBlock(shapes.get(), MOBlockBuilder().Points(mokPolyline, {r.at, r.at}).Build());
        }
        EXPECT_EQ(icon->GetProjection(), r.projection) << r.name;
        EXPECT_EQ(shapes->GetProjection(), r.projection) << r.name;
    }
    // A block of no objects has no bounds.
    auto icon = NewItem<TB8UserIcon>();
    // Here a block is present, unlike in the last row, but with no bounds to judge by the answer
    // is the same 0.
    SetBlock(icon.get(), MOBlockBuilder().Build());
    EXPECT_EQ(icon->GetProjection(), 0);
}

TEST_F(UserTrees, ObjectIdentifiersLiveOnlyWhileTheProgramRuns)
{
    auto icon = NewItem<TB8UserIcon>();
    SetBlock(icon.get(), IconsAt({0, 0}, 2));
    // The block has two objects, so number 3 does not exist and the call stores nothing, not even
    // an empty array.
    icon->SetMapObjectID(3, 7);
    EXPECT_EQ(icon->GetMapObjectIDLength(), 0);
    EXPECT_EQ(icon->GetMapObjectID(3), 0);
    // With five objects number 3 exists, and the same call now takes effect.
    SetBlock(icon.get(), IconsAt({0, 0}, 5));
    icon->SetMapObjectID(3, 7);
    // The reported length is not the object count, which is 5 here, so it must not be used as a
    // loop limit.
    EXPECT_EQ(icon->GetMapObjectIDLength(), 53);
    EXPECT_EQ(icon->GetMapObjectID(3), 7);
    // Object numbers start at 1. For an icon layer, an existing object without an identifier and a
    // number out of range (0 or 6) both give 0.
    EXPECT_EQ(icon->GetMapObjectID(2), 0);
    EXPECT_EQ(icon->GetMapObjectID(0), 0);
    EXPECT_EQ(icon->GetMapObjectID(6), 0);

    auto shapes = NewItem<TB8UserQMO>();
    SetBlock(shapes.get(), MOBlockBuilder().Points(mokPolyline, {{0, 0}}).Points(mokPolygon, {{0, 0}}).Build());
    // Shape layers answer -1 for a number out of range and 0 for an object without an identifier,
    // so a caller can tell the two apart, unlike with icons.
    EXPECT_EQ(shapes->GetMapObjectID(0), -1);
    EXPECT_EQ(shapes->GetMapObjectID(3), -1);
    EXPECT_EQ(shapes->GetMapObjectID(2), 0);
    shapes->SetMapObjectID(2, 99);
    EXPECT_EQ(shapes->GetMapObjectIDLength(), 102);
    EXPECT_EQ(shapes->GetMapObjectID(2), 99);
    // The block has two shapes; an identifier for a third is dropped and the array does not grow.
    shapes->SetMapObjectID(3, 5);
    EXPECT_EQ(shapes->GetMapObjectIDLength(), 102);

    std::unique_ptr<TQCItem> copy = shapes->Clone();
    // 0 instead of -1 also shows that the copy has its map objects: number 2 exists there but
    // carries no identifier.
    EXPECT_EQ(dynamic_cast<TB8UserQMO*>(copy.get())->GetMapObjectID(2), 0) << "identifiers are not stored";
}

TEST_F(UserTrees, IconRenderMethodsComeDownTheFolders)
{
    auto root = NewItem<TB8UserIconRoot>();
    auto* top = dynamic_cast<TB8UserIconFolder*>(root->AddChild(21130));
    auto* inner = dynamic_cast<TB8UserIconFolder*>(top->AddChild(21130));
    ASSERT_TRUE(top && inner);
    // Neither folder has a method of its own, so the search up the tree ends with the default.
    EXPECT_EQ(GetEffectiveIconRenderMethod(inner), ifrtDefault);
    top->SetPropertyNumber(TB8UserIconFolder::piIconRenderMethod, 3);
    // inner still holds the default, which means it takes the method of the folder above it.
    EXPECT_EQ(GetEffectiveIconRenderMethod(inner), ifrtPinAndShadow);
    EXPECT_EQ(GetEffectiveIconRenderMethod(top), ifrtPinAndShadow);
    inner->SetIconRenderMethod(ifrtLayerControlled);
    // A folder's own method wins over the one from above.
    EXPECT_EQ(GetEffectiveIconRenderMethod(inner), ifrtLayerControlled);
    // Valid methods run from 0 to 3, matching the four names in the list; 4 is refused and the old
    // one stays.
    inner->SetIconRenderMethod(4);
    EXPECT_EQ(inner->GetIconRenderMethod(), ifrtLayerControlled);
    EXPECT_EQ(inner->GetPropertyString(TB8UserIconFolder::piIconRenderMethod), "Layer Controlled");
    // A null folder is allowed and gives the default.
    EXPECT_EQ(GetEffectiveIconRenderMethod(nullptr), ifrtDefault);
}

// ---- shapes and texts ---------------------------------------------------------

TEST_F(UserTrees, MapObjectTreeSchemaAndClasses)
{
    auto root = NewItem<TB8UserQMORoot>();
    EXPECT_EQ(root->GetPropertyCount(), 4);
    EXPECT_EQ(root->GetPropertyTag(3), "QFC");
    EXPECT_EQ(root->ClassType().GetClassCaption(), "Shapes & Text");
    EXPECT_EQ(root->ClassType().GetClassCode(), 9060);
    // The root takes icon folders beside map-object folders.
    auto* folder = dynamic_cast<TB8UserQMOFolder*>(root->AddChild(9062));
    EXPECT_NE(folder, nullptr);
    EXPECT_NE(dynamic_cast<TB8UserIconFolder*>(root->AddChild(21130)), nullptr);
    EXPECT_EQ(folder->GetPropertyCount(), 8);
    EXPECT_EQ(folder->GetPropertyTag(7), "MDRM");
    EXPECT_EQ(folder->ClassType().GetClassCaption(), "Shapes & Text Folder");
    TQStringList list;
    folder->GetPropertyListItems(TB8UserQMOFolder::piRenderMethod, list);
    // Nine names stand for the methods 0 to 8, which is why 9 is refused in the render method test
    // below.
    ASSERT_EQ(list.size(), 9u);
    EXPECT_EQ(list[6], "Buffered Seq Pos Polygon Holes");
    auto* shapes = dynamic_cast<TB8UserQMO*>(folder->AddChild(9064));
    auto* texts = dynamic_cast<TB8UserTextQMO*>(folder->AddChild(9066));
    // The casts give null for a child of another class, so both pointers are checked before use.
    ASSERT_TRUE(shapes && texts);
    EXPECT_EQ(shapes->GetPropertyCount(), 27);
    EXPECT_EQ(shapes->GetPropertyTag(25), "UFD");
    EXPECT_EQ(shapes->GetPropertySubType(25), pstFileName);
    EXPECT_EQ(shapes->GetPropertyTag(26), "UFV");
    EXPECT_EQ(shapes->GetPropertySubType(26), pstFont);
    EXPECT_EQ(shapes->ClassType().GetClassCaption(), "Shape Layer");
    EXPECT_EQ(texts->ClassType().GetClassCaption(), "Text Layer");
    EXPECT_EQ(texts->GetImageIndex(), 109);
}

TEST_F(UserTrees, RenderMethodsComeDownTheFolders)
{
    auto root = NewItem<TB8UserQMORoot>();
    auto* a = dynamic_cast<TB8UserQMOFolder*>(root->AddChild(9062));
    auto* b = dynamic_cast<TB8UserQMOFolder*>(a->AddChild(9062));
    auto* c = dynamic_cast<TB8UserQMOFolder*>(b->AddChild(9062));
    ASSERT_TRUE(a && b && c);
    // With nothing set in any folder the effective method is drmNormal, although a folder itself
    // holds drmDefault. Icon folders differ here: their search ends with ifrtDefault.
    for (auto* f : {a, b, c})
        EXPECT_EQ(GetEffectiveRenderMethod(f), drmNormal);
    // Set at the top alone, the method reaches the two folders below, which still hold the
    // default.
    a->SetPropertyNumber(TB8UserQMOFolder::piRenderMethod, drmGhost);
    for (auto* f : {a, b, c})
        EXPECT_EQ(GetEffectiveRenderMethod(f), drmGhost);
    // The nearest folder with a method of its own decides: c now follows b, while a keeps its own
    // because the search goes only upwards.
    b->SetRenderMethod(drmTriangulateHoles);
    EXPECT_EQ(GetEffectiveRenderMethod(c), drmTriangulateHoles);
    EXPECT_EQ(GetEffectiveRenderMethod(a), drmGhost);

    Watch(c);
    // Out of range, so the stored method stays at the default and no notice is sent.
    c->SetPropertyNumber(TB8UserQMOFolder::piRenderMethod, 9);
    EXPECT_EQ(c->GetRenderMethod(), drmDefault);
    EXPECT_TRUE(Log.empty());
    c->SetRenderMethod(drmNone);
    // A single notice with the bits 64 and 2 set together, where many other setters in these tests
    // send 2 alone.
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{66}));
    EXPECT_EQ(c->GetPropertyString(TB8UserQMOFolder::piRenderMethod), "None");
}

TEST_F(UserTrees, FieldTextsAndQuickConfigurations)
{
    auto root = NewItem<TB8UserQMORoot>();
    auto* folder = root->AddChild(9062);
    // The static_cast is unchecked and relies on class code 9062 being a container that can take
    // children.
    auto* shapes = dynamic_cast<TB8UserQMO*>(static_cast<TQC*>(folder)->AddChild(9064));
    ASSERT_NE(shapes, nullptr);
    Watch(shapes);
    shapes->SetPropertyString(TB8UserQMO::piUserFieldDefs, "Survey|A%a%C%5");
    EXPECT_TRUE(Log.empty()) << "the generic setter stores the field set silently";
    // Differs from the stored text in its last digit, so it sends a notice. The same text again on
    // the next line does not.
    shapes->SetUserFieldDefs("Survey|A%a%C%6");
    shapes->SetUserFieldDefs("Survey|A%a%C%6");
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{2}));
    Log.clear();
    shapes->SetPropertyString(TB8UserQMO::piUserFieldValues, "x|y");
    shapes->SetUserFieldValues("x|y");
    shapes->SetUserFieldValues("x|z");
    // For the field values the generic setter does notify, unlike for the field set. The repeated
    // "x|y" is silent and "x|z" is a change, which makes two notices.
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{66, 66}));

    // The shape layer stays watched too, so the single entry expected below also shows that
    // changing the root's list sends no notice from the layer.
    Watch(root.get());
    Log.clear();
    root->SetPropertyText(TB8UserQMORoot::piQuickFieldConfigurations, {"Survey|A%a%C%5", "B%b%N%3"});
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{2}));

    // Cloning the root takes the whole tree along, so the layer two levels down can be checked in
    // the copy.
    std::unique_ptr<TQCItem> copy = root->Clone();
    auto* r = dynamic_cast<TB8UserQMORoot*>(copy.get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetQuickFieldConfigurations(), (TQStringList{"Survey|A%a%C%5", "B%b%N%3"}));
    auto* s = dynamic_cast<TB8UserQMO*>(static_cast<TQC*>(r->GetChild(0))->GetChild(0));
    ASSERT_NE(s, nullptr);
    // The last text set is the one kept, ending in 6, and not the one stored silently before it.
    EXPECT_EQ(s->GetUserFieldDefs(), "Survey|A%a%C%6");
    EXPECT_EQ(s->GetUserFieldValues(), "x|z");
}

} // namespace
