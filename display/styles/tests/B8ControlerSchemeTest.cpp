// Map styles picked by the user: legend schemes (".sch") rebuilt into
// folders of vector-module layer elements over the installed modules, saved
// queues (".rqs") by extension in any case, the scheme folders of the file
// locator, and the data elements every loaded style is given.
#include "display/styles/B8ControlerScheme.h"
#include "display/layers/B8RenderElementGpsUMD.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/layers/B8RenderElementUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/styles/QLegendCategories.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"

using testsupport::TempDir;

namespace {

// Both ends of the contour range, as unique layer ids. A contour's place on the ramp is its
// distance from the first id over the whole span, so 110075 lies at 71 / 143, near the middle.
constexpr int32_t kFirstContour = 110004, kLastContour = 110147;

// The group owns the new category; the returned pointer is borrowed, so callers can set further
// fields while the group lives. The cast is unchecked and the result is used at once, so the
// parent has to be one that accepts a category.
TQLegendCategory* AddCategory(TQC* group, int32_t layer) {
    auto* c = static_cast<TQLegendCategory*>(group->AddChildOfClass(&TQLegendCategory::StaticClass()));
    c->SetDisplayName("Layer " + std::to_string(layer));
    c->LayerID = layer;
    return c;
}

TQC* AddGroup(TQC* parent, const std::string& name) {
    auto* g = static_cast<TQC*>(parent->AddChildOfClass(&TQLegendGroup::StaticClass()));
    if (!g) { // only for groups inside groups, which a file cannot hold
        // AdoptChild takes the unique_ptr away, so the new group is read back as the last child.
        parent->AdoptChild(NewItem<TQLegendGroup>(nullptr, -1, name));
        g = static_cast<TQC*>(parent->GetChild(parent->GetChildCount() - 1));
    }
    g->SetDisplayName(name);
    return g;
}

// Categories listed 40, 10, 1004 with hidden, missing and disabled ones among them.
std::unique_ptr<TQLegendCategories> Scheme() {
    // The file order 40, 20, 30, 50, 10, 1004 differs from the order by layer ID, so a queue that
    // starts with 10 shows that the categories were sorted across groups.
    auto root = NewItem<TQLegendCategories>(nullptr, -1, "Scheme");
    TQC* roads = AddGroup(root.get(), "Roads");
    TQLegendCategory* c40 = AddCategory(roads, 40);
    c40->LineColor = 0x120000FF; // only the low 24 bits count
    c40->FillStyle = 0;
    c40->LineWidth = 3;
    c40->LineStyle = 2;
    c40->FontName = "Liberation Serif";
    c40->FontSize = 12;
    c40->FontColor = 0x7F00FF00;
    c40->ShowScale = 0.5;
    c40->HideScale = 2000.0;
    c40->Opacity = 200;
    // The directory does not exist here. The element is expected to keep the bare file name,
    // "hatch.bmp".
    c40->TextureFileName = "/somewhere/else/hatch.bmp";
    AddCategory(roads, 20)->Visible = false; // installed, hidden
    AddCategory(roads, 30);                  // not installed
    AddCategory(roads, 50);                  // its module is disabled
    TQC* water = AddGroup(root.get(), "Water");
    TQLegendCategory* c10 = AddCategory(water, 10);
    c10->LineColor = 0x00FF0000;
    c10->FillStyle = 1;
    c10->QuickDraw = true;
    TQC* relief = AddGroup(root.get(), "Relief");
    AddCategory(relief, 1004); // no ramp text: green to white
    return root;
}

// Each channel at fraction F of the way from green 0x008000 to white, truncated.
TColor GreenToWhite(double f) {
    // At F = 0.4965 red and blue are 255 * 0.4965 = 126.6, cut to 126, and green is 128 + 63.06,
    // cut to 191.
    return RGBColor(uint8_t(255 * f), uint8_t(128 + 127 * f), uint8_t(255 * f));
}

// Red sits in the low byte, so K = 0 is red, 1 green and 2 blue.
int Channel(TColor c, int k) { return int((c >> (8 * k)) & 0xFF); }

// An installed modules tree and the shared render data that finds its layers.
class SchemeTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the directory outlives the items below it.
    TempDir Dir;
    std::unique_ptr<TB8ModuleFolder> Modules = NewItem<TB8ModuleFolder>(nullptr, -1, "Vector Modules");
    std::unique_ptr<TQC> Links = NewItem<TQC>(nullptr, -1, "Links");
    std::unique_ptr<TQC> Servers = NewItem<TQC>(nullptr, -1, "Data Servers");
    std::unique_ptr<TB8RenderQueue> Queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
    // Borrowed from the singleton. TearDown releases it, except in the test that does so itself
    // and clears this pointer.
    TB8ControlerScheme* Controler = nullptr;
    // Counts the scheme messages sent by the controller itself. Messages a test posts with a null
    // sender do not count while Controler is set.
    int Posts = 0;

    void SetUp() override {
        testsupport::ModulesTestLocator::Install(Dir / "user/", Dir / "app/");
        auto* on = AddModule("Topographic", false);
        AddLayer(on, "Rivers", 10, 5010);
        AddLayer(on, "Roads", 40, 5040);
        AddLayer(on, "Tracks", 20, 5020);
        AddLayer(on, "Decoy", 99, 10); // unique id 10: found only by unique id
        // All three contour layers share the layer id 1004 and differ by unique id, so a single
        // category has to yield several elements.
        for (int32_t u : {kFirstContour, 110075, kLastContour}) AddLayer(on, "Contour " + std::to_string(u), 1004, u);
        auto* off = AddModule("Missing data", true);
        AddLayer(off, "Huts", 50, 5050);
        // Its unique id lies inside the contour range. If layers of disabled modules were not
        // skipped, the contour folder would hold four children instead of three.
        AddLayer(off, "Contour 110100", 1004, 110100);
        TB8ControlerRenderData* data = TB8ControlerRenderData::Instance();
        // The render data gets raw pointers; the fixture keeps ownership of the queue and the
        // three roots.
        data->RenderQueue = Queue.get();
        data->VectorModules = Modules.get();
        data->LinksRoot = Links.get();
        data->DataServersRoot = Servers.get();
        Controler = TB8ControlerScheme::Instance();
        Controler->Initialize(nullptr, Queue.get());
        // The handler captures the fixture and is registered under it as the key, which TearDown
        // uses to remove it again.
        TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgSchemeChanged}, [this](void* sender) {
            if (sender == Controler) ++Posts;
        });
    }
    // Runs before the members are destroyed, so the handler and the controllers that hold raw
    // pointers to the queue and the roots go while those still exist. The scheme controller may
    // already have been released by the test.
    void TearDown() override {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        TB8ControlerScheme::ReleaseInstance();
        TB8ControlerRenderData::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
    }

    // Modules owns the result. A module counts as disabled here through its missing data flag.
    TB8VectorModule* AddModule(const std::string& name, bool disabled) {
        Modules->AdoptChild(NewItem<TB8VectorModule>(nullptr, -1, name));
        auto* m = static_cast<TB8VectorModule*>(Modules->GetChild(Modules->GetChildCount() - 1));
        m->SetDataMissing(disabled);
        return m;
    }
    // A category names its layer by the layer id, while the element built from it reports the
    // unique id: category 10 gives an element with GetLayerID() 5010.
    static void AddLayer(TQC* module, const std::string& name, int32_t id, int32_t unique) {
        auto layer = NewItem<TDMOLayerProxy>(nullptr, -1, name);
        layer->SetLayerID(id);
        layer->SetUniqueLayerID(unique);
        module->AdoptChild(std::move(layer));
    }

    // Returns the path so that saving can be nested in the load call. A failed save is reported
    // with its error text but does not stop the test.
    std::string SaveScheme(TQLegendCategories* root, const std::string& path) {
        std::string error;
        EXPECT_TRUE(SaveLegendScheme(root, path, error)) << error;
        return path;
    }
    // A queue with one folder, as the map shows before a style is picked.
    void SeedQueue() {
        // The single child "Kept" tells afterwards whether a load replaced the queue or left it
        // alone.
        Queue->ClearChildren();
        static_cast<TQC*>(Queue->AddChildByClassIndex(0))->SetDisplayName("Kept");
    }
    TQCItem* Child(int i) { return Queue->GetChild(i); }
    // Null for an item of another class, so a test can assert the type before it reads the fields.
    static TB8RenderElementDMOVectorLayer* Layer(TQCItem* item) {
        return dynamic_cast<TB8RenderElementDMOVectorLayer*>(item);
    }
};

// Loads a scheme through a real file and compares the whole queue: plain layers in the order of
// their layer ids, then the contour folder, then the GPS element. "Kept" must be gone, since a
// scheme that yields layers replaces the contents.
TEST_F(SchemeTest, LegendSchemeBuildsLayersByLayerIDThenTheContourFolder) {
    SeedQueue();
    auto scheme = Scheme();
    ASSERT_TRUE(Controler->LoadScheme(SaveScheme(scheme.get(), Dir / "Topo.sch"))) << Controler->GetErrorText();
    EXPECT_EQ(Posts, 1);
    ASSERT_EQ(Queue->GetChildCount(), 4); // 10, 40, the ramp folder, the GPS element; 20 hidden, 30 and 50 absent

    // 10: looked up by layer id, not by the decoy's unique id.
    TB8RenderElementDMOVectorLayer* rivers = Layer(Child(0));
    ASSERT_NE(rivers, nullptr);
    EXPECT_EQ(rivers->GetDisplayName(), "Rivers");
    EXPECT_EQ(rivers->GetLayerID(), 5010);
    EXPECT_FALSE(rivers->GetFill()); // fill style 1 is no fill
    EXPECT_EQ(rivers->GetFillStyle(), 1);
    EXPECT_FALSE(rivers->GetQuickDraw()); // the category's quick draw is negated
    EXPECT_EQ(rivers->GetLineColor(), 0x00FF0000u);
    // The fill takes the line colour: the category's own fill colour is still the default white,
    // which would show here if it were used.
    EXPECT_EQ(rivers->GetFillColor(), 0x00FF0000u);

    TB8RenderElementDMOVectorLayer* roads = Layer(Child(1));
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(roads->GetDisplayName(), "Roads");
    EXPECT_EQ(roads->GetLayerID(), 5040);
    EXPECT_EQ(roads->GetLineColor(), 0x0000FFu);
    EXPECT_EQ(roads->GetFillColor(), 0x0000FFu);
    EXPECT_TRUE(roads->GetFill());
    EXPECT_EQ(roads->GetFillStyle(), 0);
    EXPECT_TRUE(roads->GetQuickDraw());
    EXPECT_EQ(roads->GetLineWidth(), 3);
    EXPECT_EQ(roads->GetLineStyle(), 2);
    EXPECT_EQ(roads->GetTextFont(), "Liberation Serif");
    EXPECT_EQ(roads->GetTextSize(), 12);
    // 0x7F00FF00 without its high byte, the same cut to 24 bits as for the line colour.
    EXPECT_EQ(roads->GetTextColor(), 0x00FF00u);
    EXPECT_FLOAT_EQ(roads->GetShowScale(), 0.5f);
    EXPECT_FLOAT_EQ(roads->GetHideScale(), 2000.0f);
    EXPECT_EQ(roads->GetOpacity(), 200);
    EXPECT_FALSE(roads->GetAntiAlias());
    EXPECT_EQ(roads->GetFillTexture(), "hatch.bmp");
    // Not taken from the category, whose symbol size is 8 and symbol type 0 by default.
    EXPECT_EQ(roads->GetPointsSize(), 100);
    EXPECT_EQ(roads->GetPointsShape(), 1);

    // 1004: the installed contour layers of enabled modules, green to white along the range.
    auto* folder = dynamic_cast<TB8RenderElementFolder*>(Child(2));
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->GetDisplayName(), "Contour Lines");
    ASSERT_EQ(folder->GetChildCount(), 3);
    const int32_t ids[] = {kFirstContour, 110075, kLastContour};
    for (int i = 0; i < 3; ++i) {
        TB8RenderElementDMOVectorLayer* c = Layer(folder->GetChild(i));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetLayerID(), ids[i]);
        EXPECT_EQ(c->GetDisplayName(), "Contour " + std::to_string(ids[i]));
        // The fraction is rounded to ten-thousandths, the steps in which a ramp stores its
        // positions: 71 / 143 = 0.49650... becomes 0.4965.
        const double f = std::nearbyint(double(ids[i] - kFirstContour) / (kLastContour - kFirstContour) * 10000) / 10000;
        const TColor want = GreenToWhite(f);
        // One step of tolerance per channel, because a product that lands close to a whole number
        // may be cut to either side of it. The two ends are compared exactly below.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(Channel(c->GetLineColor(), k), Channel(want, k), 1) << ids[i];
        EXPECT_EQ(c->GetFillColor(), c->GetLineColor());
    }
    EXPECT_EQ(Layer(folder->GetChild(0))->GetLineColor(), 0x008000u);
    EXPECT_EQ(Layer(folder->GetChild(2))->GetLineColor(), 0xFFFFFFu);
    // The rebuild silences the queue's notices, so they have to be back on when it is done.
    EXPECT_FALSE(Queue->GetNotifyDisabled());
}

TEST_F(SchemeTest, RampTextAndNestedGroupsAndOneLoadedNotice) {
    auto root = NewItem<TQLegendCategories>(nullptr, -1, "Scheme");
    TQC* outer = AddGroup(root.get(), "Outer");
    TQC* inner = AddGroup(outer, "Inner");
    // Pairs of position and colour: 255 is 0x0000FF at the start and 16711680 is 0xFF0000 at the
    // end. The last 7 has no colour to go with it.
    AddCategory(inner, 1004)->GradientColors = "0,255,10000,16711680,7"; // red to blue; odd item ignored
    // Listed after the inner group, yet expected first in the queue, as plain layers precede the
    // ramp folder.
    AddCategory(outer, 40);
    SeedQueue();
    std::vector<TQCChangeFlags> flags;
    TQObserverManager::Instance()->Subscribe(
        &flags, Queue.get(),
        TQObserverHandler([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { flags.push_back(f); }, "log"),
        0xFFFFFFFF, true);
    // Called directly because a file could not hold the nested groups. No GPS element is added on
    // this path, so the queue ends with two children.
    Controler->BuildFromLegend(Queue.get(), root.get());
    TQObserverManager::Instance()->UnsubscribeAll(&flags);
    // Nothing is heard while the queue is rebuilt, then "loaded" once.
    ASSERT_EQ(flags.size(), 1u);
    // The mask lets other flags accompany the loaded flag; the size check above is what proves
    // there was a single notice.
    EXPECT_EQ(flags[0] & cfLoaded, cfLoaded);
    ASSERT_EQ(Queue->GetChildCount(), 2);
    EXPECT_EQ(Layer(Child(0))->GetLayerID(), 5040);
    auto* folder = static_cast<TQC*>(Child(1));
    ASSERT_EQ(folder->GetChildCount(), 3);
    EXPECT_EQ(Layer(folder->GetChild(0))->GetLineColor(), 0x0000FFu);
    EXPECT_EQ(Layer(folder->GetChild(2))->GetLineColor(), 0xFF0000u);
}

// A scheme with nothing to show still counts as loaded and is announced. The old folder stays and
// the GPS element joins it, which makes two children.
TEST_F(SchemeTest, SchemeWithoutVisibleCategoriesLeavesTheQueue) {
    auto root = NewItem<TQLegendCategories>(nullptr, -1, "Scheme");
    AddCategory(AddGroup(root.get(), "G"), 40)->Visible = false;
    SeedQueue();
    EXPECT_TRUE(Controler->LoadScheme(SaveScheme(root.get(), Dir / "Hidden.sch")));
    EXPECT_EQ(Posts, 1);
    ASSERT_EQ(Queue->GetChildCount(), 2);
    EXPECT_EQ(Child(0)->GetDisplayName(), "Kept");
}

TEST_F(SchemeTest, ExtensionsCaseAndOtherFiles) {
    // A saved queue under a capital extension.
    SeedQueue();
    // Class index 0 of a queue is a folder. The name tells the loaded folder from the seeded one.
    auto saved = NewItem<TB8RenderQueue>(nullptr, -1, "Saved");
    static_cast<TQC*>(saved->AddChildByClassIndex(0))->SetDisplayName("From file");
    std::string error;
    ASSERT_TRUE(SaveItemToFile(saved.get(), true, 0, 0, Dir / "STYLE.RQS", error)) << error;
    ASSERT_TRUE(Controler->LoadScheme(Dir / "STYLE.RQS")) << Controler->GetErrorText();
    ASSERT_EQ(Queue->GetChildCount(), 2);
    EXPECT_EQ(Child(0)->GetDisplayName(), "From file");
    EXPECT_EQ(Posts, 1);

    auto scheme = Scheme();
    const std::string sch = SaveScheme(scheme.get(), Dir / "Topo.Sch");
    struct Case {
        std::string path;
        const char* why;
    };
    SeedQueue();
    for (const Case& c : {Case{Dir / "Topo.txt", "another extension"}, Case{Dir / "Topo", "no extension"},
                          Case{Dir / "Missing.sch", "no such file"}, Case{Dir / "Saved.sch", "a queue named .sch"}}) {
        // Both names get a copy of a valid scheme, so the extension alone is the reason for the
        // refusal.
        if (c.path == Dir / "Topo.txt" || c.path == Dir / "Topo") std::filesystem::copy_file(sch, c.path);
        // Here the extension is right and the contents are not: the legend reader is chosen by
        // name and must refuse a file whose root is a queue.
        if (c.path == Dir / "Saved.sch") std::filesystem::copy_file(Dir / "STYLE.RQS", c.path);
        EXPECT_FALSE(Controler->LoadScheme(c.path)) << c.why;
        // Still one child: a refused file neither clears the queue nor brings in the GPS element.
        ASSERT_EQ(Queue->GetChildCount(), 1) << c.why;
        EXPECT_EQ(Child(0)->GetDisplayName(), "Kept") << c.why;
    }
    // The one post is from the saved queue above; the four refused files announced nothing.
    EXPECT_EQ(Posts, 1);
    EXPECT_TRUE(Controler->LoadScheme(sch)); // ".Sch" is a legend scheme
    EXPECT_EQ(Queue->GetChildCount(), 4);
}

TEST_F(SchemeTest, BareNameFoundInTheSchemesFolder) {
    // The locator was installed with "app/" as a base folder, so a name without a directory is
    // found in the Schemes folder below it.
    platform::ForceDirectories(Dir / "app/Schemes");
    auto scheme = Scheme();
    SaveScheme(scheme.get(), Dir / "app/Schemes/Shipped Topo.sch");
    SeedQueue();
    ASSERT_TRUE(Controler->LoadScheme("Shipped Topo.sch")) << Controler->GetErrorText();
    EXPECT_EQ(Queue->GetChildCount(), 4);
}

TEST_F(SchemeTest, WithoutQueueNothingLoads) {
    auto scheme = Scheme();
    const std::string sch = SaveScheme(scheme.get(), Dir / "Topo.sch");
    // Takes the queue away from the controller. The file itself is valid, so the missing queue is
    // what makes the load fail, and no message follows.
    Controler->Initialize(nullptr, nullptr);
    EXPECT_FALSE(Controler->LoadScheme(sch));
    EXPECT_EQ(Posts, 0);
}

// Linked and served data get their elements after every load, once each,
// and only while their roots hold anything; the GPS element always.
TEST_F(SchemeTest, DataElementsAfterEveryLoad) {
    auto scheme = Scheme();
    const std::string sch = SaveScheme(scheme.get(), Dir / "Topo.sch");
    // Returns how many elements of the class the queue holds; the vector just receives them and is
    // dropped.
    const auto count = [&](const TQCItemClass& cls) {
        std::vector<TQCItem*> found;
        return RenderQueueCollectClass(Queue.get(), &found, &cls);
    };
    ASSERT_TRUE(Controler->LoadScheme(sch));
    EXPECT_EQ(count(TB8RenderElementLinkedUMD::StaticClass()), 0);
    // Layers 10 and 40 and the contour folder, then the GPS element. Both data roots are empty so
    // far.
    EXPECT_EQ(Queue->GetChildCount(), 3 + 1);
    // A plain item is enough, since what counts is that the root has a child.
    Links->AdoptChild(NewItem<TQC>(nullptr, -1, "Linked file"));
    ASSERT_TRUE(Controler->LoadScheme(sch));
    EXPECT_EQ(count(TB8RenderElementLinkedUMD::StaticClass()), 1);
    EXPECT_EQ(count(TB8RenderElementLinkedIcons::StaticClass()), 1);
    EXPECT_EQ(count(TB8RenderElementServedUMD::StaticClass()), 0);
    // Added after the last load, so the served elements can come from nothing but the messages
    // posted below.
    Servers->AdoptChild(NewItem<TQC>(nullptr, -1, "Server"));
    // Another part announcing a change: the missing ones are added, none twice.
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSchemeChanged});
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSchemeChanged});
    EXPECT_EQ(count(TB8RenderElementLinkedUMD::StaticClass()), 1);
    EXPECT_EQ(count(TB8RenderElementServedUMD::StaticClass()), 1);
    EXPECT_EQ(count(TB8RenderElementServedIcons::StaticClass()), 1);
    // Three items of the scheme, the GPS element, and the linked and served pairs of data and icon
    // elements.
    EXPECT_EQ(Queue->GetChildCount(), 3 + 1 + 4);

    // A saved queue without them gets them too.
    auto saved = NewItem<TB8RenderQueue>(nullptr, -1, "Saved");
    std::string error;
    ASSERT_TRUE(SaveItemToFile(saved.get(), true, 0, 0, Dir / "Empty.rqs", error)) << error;
    ASSERT_TRUE(Controler->LoadScheme(Dir / "Empty.rqs"));
    // The saved queue was empty, so what is here was added after the load: one GPS element and the
    // four for linked and served data.
    EXPECT_EQ(Queue->GetChildCount(), 1 + 4);
    EXPECT_EQ(count(TB8RenderElementGpsUMD::StaticClass()), 1) << "a style without one gets a GPS element";

    // Once released, the controller hears nothing more.
    const int observers = TB8ControlerMsg::Instance()->ObserverCount();
    TB8ControlerScheme::ReleaseInstance();
    // Exactly one less: the controller's own entry is gone and the fixture's handler is still
    // there.
    EXPECT_EQ(TB8ControlerMsg::Instance()->ObserverCount(), observers - 1);
    Controler = nullptr;
    // With the queue emptied, an element added by a leftover handler would show up in the count
    // below.
    Queue->ClearChildren();
    TB8ControlerMsg::Instance()->Post(nullptr, {msgSchemeChanged});
    EXPECT_EQ(Queue->GetChildCount(), 0);
}

// A saved queue of many folders comes over whole and in the file's order
// (they are moved from the back, so the move is linear in their number).
TEST_F(SchemeTest, SavedQueueOfManyFoldersKeepsItsOrder) {
    constexpr int kFolders = 20000;
    auto saved = NewItem<TB8RenderQueue>(nullptr, -1, "Saved");
    for (int i = 0; i < kFolders; ++i)
        static_cast<TQC*>(saved->AddChildByClassIndex(0))->SetDisplayName("F" + std::to_string(i));
    std::string error;
    ASSERT_TRUE(SaveItemToFile(saved.get(), true, 0, 0, Dir / "Many.rqs", error)) << error;
    SeedQueue();
    ASSERT_TRUE(Controler->LoadScheme(Dir / "Many.rqs"));
    // With the GPS element every style gets after them.
    ASSERT_EQ(Queue->GetChildCount(), kFolders + 1);
    // Compares the class objects by address, so a class derived from the GPS element would not
    // pass.
    EXPECT_EQ(&Child(kFolders)->ClassType(), &TB8RenderElementGpsUMD::StaticClass());
    for (int i : {0, 1, kFolders / 2, kFolders - 1}) EXPECT_EQ(Child(i)->GetDisplayName(), "F" + std::to_string(i));
    // Moved folders must also point to their new parent. The assertion ends the loop at the first
    // wrong one instead of printing thousands of failures.
    for (int i = 0; i < kFolders; ++i) ASSERT_EQ(Child(i)->GetParent(), Queue.get()) << i;
}

} // namespace

