/*
 * Runs Pascal-like scripts through the script engine and checks what they leave behind in the
 * shape tree, the marker tree, the main view and the log. The fixture hands its two trees to the
 * singletons where the script classes look for them, wraps a test's statements in a fixed program,
 * and counts the overlay messages posted meanwhile. Most script cases are rows of one table:
 * prepare the trees, run the body, then check trees and message count. The last two tests need no
 * trees, as they call the conversion functions and an engine of their own directly.
 */
#include "extensions/scripting/B8ScriptClasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QMapEnums.h"
#include "extensions/scripting/B8ClassScriptEngine.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QCContainer.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/images/B8Registries.h"

namespace {

// Makes a child of class T under parent and gives it an ID and a name. The parent creates the
// item, so callers use the returned pointer without freeing it.
template <class T>
T* Add(TQC* parent, int32_t id, const std::string& name) {
    auto* item = dynamic_cast<T*>(parent->AddChildOfClass(&T::StaticClass()));
    item->SetObjectID(id);
    item->SetDisplayName(name);
    return item;
}

// Searches depth first below root, which is itself not tested, and answers the first item of class
// T with this ID, or nullptr. The ID alone is not enough, as a folder and a layer may share one.
template <class T>
T* Find(TQC* root, int32_t id) {
    for (int i = 0; i < root->GetChildCount(); ++i) {
        TQCItem* child = root->GetChild(i);
        // Comparing the class objects accepts exactly T, where a dynamic_cast would also accept a
        // class derived from it. The static_cast is sound because of this comparison.
        if (&child->ClassType() == &T::StaticClass() && child->GetObjectID() == id) return static_cast<T*>(child);
        if (auto* c = dynamic_cast<TQC*>(child))
            if (T* found = Find<T>(c, id)) return found;
    }
    return nullptr;
}

// Owns the two trees and counts the msgMapOverlayChanged posts. The singletons get plain pointers
// to the trees, so TearDown must take these out before the members are destroyed.
struct ScriptClasses : ::testing::Test {
    std::unique_ptr<TB8UserQMORoot> Shapes = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    std::unique_ptr<TB8MapMarkerRoot> Markers = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    int OverlayPosts = 0;

    void SetUp() override {
        TB8ControlerDataAccess::Instance()->UserObjectsRoot = Shapes.get();
        TB8ControlerRenderData::Instance()->MapMarkersRoot = Markers.get();
        // The handler is registered under this, the key by which TearDown removes it. It writes to
        // a member, so it must not outlive the fixture.
        TB8ControlerMsg::Instance()->AddNotifyHandler(this, {msgMapOverlayChanged}, [this](void*) { ++OverlayPosts; });
        // A fixed time stamp makes log lines comparable as whole strings, such as kSucceeded.
        TB8ClassScriptEngine::Instance()->TimeStamp = [] { return std::string("T"); };
    }
    void TearDown() override {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        TB8ControlerDataAccess::Instance()->UserObjectsRoot = nullptr;
        TB8ControlerRenderData::Instance()->MapMarkersRoot = nullptr;
        // Dropping the engine also drops the time stamp set above, so the next test starts from a
        // new instance.
        TB8ClassScriptEngine::ReleaseInstance();
    }
    // Runs the statements with the usual variables; answers the log.
    TQStringList Run(const std::string& body) {
        // The body goes in as one element even when it holds several lines divided by \n. All five
        // variables are declared for each script, so a body may use whichever it needs.
        TQStringList script = {"var F, G: TSCBrakonUserMapDataFolder; L, K: TSCBrakonUserMapDataLayer;",
                               "  M: TSCBrakonMapMarker;", "begin", body, "end."};
        TQStringList log;
        // The result code is not used here. Callers read the outcome from the last log line, which
        // is kSucceeded after a good run.
        TB8ClassScriptEngine::Instance()->RunScript(script, log, true);
        return log;
    }
};

const std::string kSucceeded = "T: Run succesfull.";

} // namespace

// Each row runs on emptied trees, so IDs may repeat from row to row. The field posts is the exact
// number of overlay messages the script may cause: changes to shapes cause none in these rows,
// changes to a marker's position, colour or text cause one each.
TEST_F(ScriptClasses, ScriptsChangeTheTreesAsTheirClassesSay) {
    struct Row {
        const char* name;
        std::function<void(ScriptClasses&)> before;
        std::string body;
        std::function<void(ScriptClasses&)> check;
        int posts;
    };
    const Row rows[] = {
        {"GetFolder twice: two wrappers of one new folder named by its ID", nullptr,
         "F := BRAKONDATA.USERSHAPES.GetFolder(7); G := BRAKONDATA.USERSHAPES.GetFolder(7);\n"
         "if F <> G then F.FOLDERNAME := F.FOLDERNAME + '+' + G.FOLDERNAME;",
         [](ScriptClasses& t) {
             // One child after two GetFolder calls shows that the second call found the folder
             // made by the first. ASSERT leaves the lambda early, so the pointer below is not used
             // when the folder is missing.
             ASSERT_EQ(t.Shapes->GetChildCount(), 1);
             auto* f = Find<TB8UserQMOFolder>(t.Shapes.get(), 7);
             ASSERT_NE(f, nullptr);
             // A new folder is named by its ID, here "7". Both names are read before the
             // assignment, which gives "7+7" and shows that F and G read the same folder.
             EXPECT_EQ(f->GetDisplayName(), "7+7");
         },
         0},
        {"GetFolder finds a folder deep in the tree",
         [](ScriptClasses& t) { Add<TB8UserQMOFolder>(Add<TB8UserQMOFolder>(t.Shapes.get(), 1, "a"), 5, "deep"); },
         "BRAKONDATA.USERSHAPES.GetFolder(5).FOLDERNAME := 'found';",
         [](ScriptClasses& t) {
             // Still one child at the top: folder 5 was found below folder 1 and not made a second
             // time beside it.
             EXPECT_EQ(t.Shapes->GetChildCount(), 1);
             EXPECT_EQ(Find<TB8UserQMOFolder>(t.Shapes.get(), 5)->GetDisplayName(), "found");
         },
         0},
        {"FindLayer of an ID that only a marker has is nil, nothing made",
         [](ScriptClasses& t) { Add<TB8MapMarker>(t.Markers.get(), 5, "pin"); },
         "if BRAKONDATA.USERSHAPES.FindLayer(5) = nil then BRAKONDATA.MARKERS.FindMarker(5).MARKERTEXT := 'nil';",
         [](ScriptClasses& t) {
             // The marker's text serves as the script's answer: it becomes 'nil' if FindLayer gave
             // nil. That one text change is also the single post expected by this row.
             EXPECT_EQ(t.Shapes->GetChildCount(), 0);
             EXPECT_EQ(Find<TB8MapMarker>(t.Markers.get(), 5)->GetText(), "nil");
         },
         1},
        {"LINEWIDTH := 3 stores 8 and reads 8",
         nullptr, "L := BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(2); L.LINEWIDTH := 3; L.LAYERNAME := IntToStr(L.LINEWIDTH);",
         [](ScriptClasses& t) {
             auto* l = Find<TB8UserQMO>(t.Shapes.get(), 2);
             ASSERT_NE(l, nullptr);
             // The stored width is not the plain number put into 6..9, as 3 would then give 6. The
             // name is set from the value read back, so it shows that the getter returns the
             // stored 8 and not the 3 assigned.
             EXPECT_EQ(l->GetLineWidth(), 8);
             EXPECT_EQ(l->GetDisplayName(), "8");
             EXPECT_EQ(l->GetParent(), Find<TB8UserQMOFolder>(t.Shapes.get(), 1));
         },
         0},
        {"LINEWIDTH is clamped to 6..9", nullptr,
         "L := BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(2); K := BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(3);\n"
         "L.LINEWIDTH := 0; K.LINEWIDTH := 10;",
         [](ScriptClasses& t) {
             // 0 ends at the lower bound 6 and 10 at the upper bound 9.
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 2)->GetLineWidth(), 6);
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 3)->GetLineWidth(), 9);
         },
         0},
        {"SetLineColor reads R:G:B; a text that does not read gives -1", nullptr,
         "L := BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(2); K := BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(3);\n"
         "L.SetLineColor('255:0:0'); K.SetLineColor('red'); BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(4).SetLineColor(' 0 : 128: 255 ');",
         [](ScriptClasses& t) {
             // Red lies in the lowest byte and blue in the third: 255:0:0 gives 0x0000FF, and
             // 0:128:255 gives 0xFF8000. Blanks around the numbers do not matter.
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 2)->GetLineColor(), 0x0000FFu);
             // The -1 of an unreadable text appears as 0xFFFFFFFF when it is compared as an
             // unsigned number.
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 3)->GetLineColor(), 0xFFFFFFFFu);
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 4)->GetLineColor(), 0xFF8000u);
         },
         0},
        {"LINECOLOR reads and writes the line colour", nullptr,
         "L := BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(2); L.LINECOLOR := $123456; L.LAYERNAME := IntToStr(L.LINECOLOR);",
         [](ScriptClasses& t) {
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 2)->GetLineColor(), 0x123456u);
             // 1193046 is $123456 in decimal, so the value passes through the property unchanged
             // in both directions.
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 2)->GetDisplayName(), "1193046");
         },
         0},
        {"LINESTYLE reads ordinals past the enumeration",
         [](ScriptClasses& t) { Add<TB8UserQMO>(Add<TB8UserQMOFolder>(t.Shapes.get(), 1, "f"), 2, "l")->SetLineStyleIndex(8); },
         "L := BRAKONDATA.USERSHAPES.FindLayer(2); L.LAYERNAME := IntToStr(Ord(L.LINESTYLE));\n"
         "BRAKONDATA.USERSHAPES.GetFolder(1).GetLayer(3).LINESTYLE := psDot;",
         [](ScriptClasses& t) {
             // The style index 8 was set from C++ before the run. The script must hand it on as a
             // bare ordinal, with neither an error nor a change to a known style.
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 2)->GetDisplayName(), "8");
             EXPECT_EQ(Find<TB8UserQMO>(t.Shapes.get(), 3)->GetLineStyle(), 2);
         },
         0},
        {"SetPosition to the same point posts nothing",
         [](ScriptClasses& t) { Add<TB8MapMarker>(t.Markers.get(), 5, "pin")->SetPosition({12, 24}); },
         "M := BRAKONDATA.MARKERS.FindMarker(5); M.SetPosition(1.2, 2.4); M.MARKERCOLOR := mcBlue; M.MARKERTEXT := '';",
         [](ScriptClasses& t) { EXPECT_EQ(Find<TB8MapMarker>(t.Markers.get(), 5)->GetPosition(), (TPoint{12, 24})); },
         0},
        {"markers: a changed position, colour and text each post once",
         [](ScriptClasses& t) { Add<TB8MapMarker>(t.Markers.get(), 5, "pin")->SetPosition({12, 24}); },
         "M := BRAKONDATA.MARKERS.FindMarker(5); M.SetPosition(1.25, -2.35); M.MARKERCOLOR := mcRed; M.MARKERTEXT := 'x';\n"
         "M.MARKERNAME := M.MARKERNAME + IntToStr(Ord(M.MARKERCOLOR));",
         [](ScriptClasses& t) {
             auto* m = Find<TB8MapMarker>(t.Markers.get(), 5);
             // Script units are ten native units, and halves go to the even number: 1.25 gives
             // 12.5 and then 12, -2.35 gives -23.5 and then -24.
             EXPECT_EQ(m->GetPosition(), (TPoint{12, -24}));
             EXPECT_EQ(m->GetIconIndex(), 4);
             EXPECT_EQ(m->GetText(), "x");
             // The name ends in 4, the ordinal of mcRed, which is also the icon index checked
             // above. Renaming adds no post: the three expected come from position, colour and
             // text.
             EXPECT_EQ(m->GetDisplayName(), "pin4");
         },
         3},
        {"marker folders and markers are made with their IDs", nullptr,
         "BRAKONDATA.MARKERS.GetFolder(9).GetMarker(10).MARKERTEXT := 'hi';",
         [](ScriptClasses& t) {
             auto* f = Find<TB8MapMarkerFolder>(t.Markers.get(), 9);
             ASSERT_NE(f, nullptr);
             EXPECT_EQ(f->GetDisplayName(), "9");
             // The search starts at the folder, so it also proves that marker 10 was made inside
             // folder 9 and not beside it.
             auto* m = Find<TB8MapMarker>(f, 10);
             ASSERT_NE(m, nullptr);
             EXPECT_EQ(m->GetDisplayName(), "10");
             EXPECT_EQ(m->GetText(), "hi");
         },
         1},
        {"a layer wrapper is empty once its folder is deleted through another wrapper", nullptr,
         "F := BRAKONDATA.USERSHAPES.GetFolder(3); L := F.GetLayer(4); G := BRAKONDATA.USERSHAPES.GetFolder(3);\n"
         "G.DeleteFolder; L.LAYERNAME := 'x'; L.AddLine; L.LINEWIDTH := 2; L.DeleteLayer; F.FOLDERNAME := 'y';\n"
         "if (L.LAYERNAME = '') and (F.FOLDERNAME = '') then BRAKONDATA.USERSHAPES.GetFolder(8);",
         [](ScriptClasses& t) {
             // L and F still exist in the script after G deleted their folder. Writing to them
             // must do nothing and reading must give an empty text, without ending the run.
             EXPECT_EQ(Find<TB8UserQMOFolder>(t.Shapes.get(), 3), nullptr);
             // Folder 8 is the script's signal: it is made if both names read back as empty.
             EXPECT_NE(Find<TB8UserQMOFolder>(t.Shapes.get(), 8), nullptr);
         },
         0},
        {"Free leaves the wrapper working", nullptr,
         "F := BRAKONDATA.USERSHAPES.GetFolder(3); F.Free; F.FOLDERNAME := 'kept'; BRAKONDATA.USERSHAPES.Free;",
         [](ScriptClasses& t) { EXPECT_EQ(Find<TB8UserQMOFolder>(t.Shapes.get(), 3)->GetDisplayName(), "kept"); }, 0},
        {"a marker deleted stays deleted",
         [](ScriptClasses& t) { Add<TB8MapMarker>(t.Markers.get(), 5, "pin"); },
         "M := BRAKONDATA.MARKERS.FindMarker(5); M.DeleteMarker; M.MARKERTEXT := 'gone';",
         [](ScriptClasses& t) { EXPECT_EQ(t.Markers->GetChildCount(), 0); }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Both trees are emptied before the row prepares its own items, so that nothing from the
        // previous row can be found.
        Shapes->ClearChildren();
        Markers->ClearChildren();
        if (row.before) row.before(*this);
        // Reset after the preparation, because setting up a marker may itself post. The count then
        // covers the script alone.
        OverlayPosts = 0;
        const TQStringList log = Run(row.body);
        ASSERT_FALSE(log.empty());
        // On failure the line before the last is shown, where the engine puts its error. A good
        // run has three lines, hence the test for more than three.
        EXPECT_EQ(log.back(), kSucceeded) << (log.size() > 3 ? log[log.size() - 2] : std::string());
        row.check(*this);
        EXPECT_EQ(OverlayPosts, row.posts);
    }
}

// AddShape and AddLine each start a new object, and AddPoint appends to the newest one. So the
// first two points belong to object 1 and the third to object 2.
TEST_F(ScriptClasses, AddPointAddsNativePointsToTheLastObject) {
    auto* folder = Add<TB8UserQMOFolder>(Shapes.get(), 1, "f");
    auto* layer = Add<TB8UserQMO>(folder, 2, "l");
    // The layer gets its projection before the script runs, so the points below are compared as
    // plain scaled script coordinates.
    layer->SetProjection(mpEPSG3857, false);
    const TQStringList log = Run("L := BRAKONDATA.USERSHAPES.FindLayer(2); L.AddShape; L.AddPoint(1.25, 2.35);\n"
                                 "L.AddPoint(-3, 4.05); L.AddLine; L.AddPoint(0.05, 0.15);");
    ASSERT_EQ(log.back(), kSucceeded);
    ASSERT_NE(layer->GetBlock(), nullptr);
    ASSERT_EQ(GetMapObjectCount(layer->GetBlock()), 2);
    // Objects are counted from 1. The points are scaled by ten with halves to even: 2.35 gives
    // 23.5 and then 24, 4.05 gives 40.5 and then 40.
    EXPECT_EQ(GetMapObjectPointList(layer->GetBlock(), 1), (std::vector<TPoint>{{12, 24}, {-30, 40}}));
    // 0.05 gives 0.5 and then 0, while 0.15 gives 1.5 and then 2.
    EXPECT_EQ(GetMapObjectPointList(layer->GetBlock(), 2), (std::vector<TPoint>{{0, 2}}));
}

TEST_F(ScriptClasses, ViewMoveToCentresTheMainViewKeepingItsSize) {
    TQMOBaseMapper mapper;
    // 400 by 300 has the same proportions as the view rectangle below, which is 400000 wide and
    // 300000 high.
    mapper.SetSize(400, 300);
    mapper.SetViewRect({100000, 400000, 500000, 100000}, false, false);
    // Read back from the mapper and not taken from the numbers above, so the test compares with
    // the size the mapper really holds.
    const TRect before = mapper.GetViewRect();
    TB8ControlerObjAccess::Instance()->Mapper = &mapper;
    const TQStringList log = Run("BRAKONMAP.ViewMoveTo(100000, 200000.5);");
    // Taken out before the first ASSERT: that may leave the function, and the mapper is a local
    // object that the singleton must not keep.
    TB8ControlerObjAccess::Instance()->Mapper = nullptr;
    ASSERT_EQ(log.back(), kSucceeded);
    const TRect after = mapper.GetViewRect();
    EXPECT_EQ(after.Right - after.Left, before.Right - before.Left);
    EXPECT_EQ(after.Top - after.Bottom, before.Top - before.Bottom);
    // 100000 in the script is 1000000 in native units. The tolerance of 1 leaves room for halving
    // the view's size in whole numbers, and the sum of the edges is taken in 64 bits.
    EXPECT_NEAR((int64_t(after.Left) + after.Right) / 2.0, 1000000, 1);
    EXPECT_NEAR((int64_t(after.Top) + after.Bottom) / 2.0, 2000004, 1);
}

// Tests the two conversions without an engine, so that a wrong rounding or colour shows here apart
// from any script.
TEST(ScriptConversions, PointsAndColours) {
    struct Row {
        double value;
        int32_t native;
    };
    // Halves go to the even number on both sides of zero: 12.5 gives 12, 23.5 gives 24, -12.5
    // gives -12. Values beyond 32 bits stop at the nearest limit and do not wrap round.
    for (const Row& r : {Row{1.25, 12}, Row{2.35, 24}, Row{-1.25, -12}, Row{0.05, 0}, Row{0.15, 2}, Row{1e12, INT32_MAX},
                         Row{-1e12, INT32_MIN}})
        EXPECT_EQ(ScriptToNative(r.value), r.native) << r.value;
    struct Colour {
        const char* text;
        int32_t colour;
    };
    // A colour needs exactly three numbers from 0 to 255. 256, a negative number, a word, and two
    // or four parts each give -1. " 1 : 2 : 3 " gives 0x030201, with the first number lowest.
    for (const Colour& c : {Colour{"255:0:0", 0xFF}, Colour{"0:0:255", 0xFF0000}, Colour{" 1 : 2 : 3 ", 0x030201},
                            Colour{"256:0:0", -1}, Colour{"red", -1}, Colour{"1:2", -1}, Colour{"1:2:3:4", -1},
                            Colour{"-1:0:0", -1}, Colour{"::", -1}, Colour{"", -1}})
        EXPECT_EQ(ScriptColorFromText(c.text), c.colour) << c.text;
}

// Compares the whole log, the result and the error position for a good run, a compile error and a
// runtime error. It uses an engine of its own, so the limit set here does not reach the shared
// instance.
TEST(ScriptEngineLog, StepsMessagesAndFailures) {
    TB8ClassScriptEngine engine;
    engine.TimeStamp = [] { return std::string("14/12/2026 09:30:00"); };
    // Low enough to end the endless loop at once, yet ample for the empty script.
    engine.Limits.MaxSteps = 1000;
    struct Row {
        const char* name;
        TQStringList script;
        int result;
        TQStringList log;
        // Holds the column in X and the line in Y, the reverse of the log text: an error logged as
        // (2:3) is expected here as {3, 2}.
        TPoint errorPos;
    };
    const std::string t = "14/12/2026 09:30:00: ";
    const Row rows[] = {
        {"an empty script", {}, 0, {t + "Compiling script.", t + "Running script.", t + "Run succesfull."}, {0, 0}},
        {"a syntax error", {"begin", "  x := ;", "end."}, 1,
         {t + "Compiling script.", "  [Error] (2:3): Unknown identifier 'x'", t + "Compiling failed."}, {3, 2}},
        {"an endless loop", {"begin", "  while True do ;", "end."}, 1,
         {t + "Compiling script.", t + "Running script.", "  [Runtime Error] (2:3): Step limit exceeded",
          t + "Run failed."},
         {3, 2}},
    };
    for (const auto& row : rows) {
        // The old line must be gone afterwards, as the third argument of RunScript asks for an
        // emptied log.
        TQStringList log = {"old"};
        // Starts at a value that no row expects, so a run without an error must really write {0,
        // 0}.
        TPoint pos{-1, -1};
        EXPECT_EQ(engine.RunScript(row.script, log, true, pos), row.result) << row.name;
        EXPECT_EQ(log, row.log) << row.name;
        EXPECT_EQ(pos, row.errorPos) << row.name;
    }
    TQStringList kept = {"old"};
    engine.RunScript({}, kept, false);
    EXPECT_EQ(kept.front(), "old");
    // With false the log is kept: the old line and the three lines of an empty run make four.
    EXPECT_EQ(kept.size(), 4u);
}
