/*
 * Tests the clipboard controller and the copy-paste controller beneath it. One fixture drives the
 * coordinate lines with fake time and a beep recorder; the other builds small user trees and
 * copies objects and whole layers between them. Conversion between projections is compared with
 * the output of cs2cs. The last tests use a local copy-paste controller to check held items,
 * target matching and paste modes. The controllers are shared instances elsewhere, so the fixtures
 * release them after each test, and the item trees outlive that release.
 */
#include "shell/clipboard/B8ControlerClipboard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/base/QMapEnums.h"
#include "foundation/base/QSError.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gui/Beeper.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Timer.h"
#include "foundation/objects/QCCopyPasteControler.h"

namespace {

using testsupport::MOBlockBuilder;

class ClipboardLines : public ::testing::Test {
protected:
    void SetUp() override {
        // Records each beep's frequency instead of sounding it. The hook captures the fixture, so
        // TearDown has to take it off.
        platform::SetBeepHook([this](int hz, int) { beeps.push_back(hz); });
        clip = TB8ControlerClipboard::Instance();
        clip->FormatPoint = [](TPoint p) { return std::to_string(p.X) + " " + std::to_string(p.Y); };
    }
    void TearDown() override {
        TB8ControlerClipboard::ReleaseInstance();
        platform::SetBeepHook(nullptr);
    }
    platform::TFakeTimers timers;
    TB8ControlerClipboard* clip = nullptr;
    std::vector<int> beeps;
};

TEST_F(ClipboardLines, AGestureOfTwoClicksGivesOneTextOfTwoLines) {
    platform::SetClipboardText("before");
    clip->SetAutoClear(false);
    clip->SetAutoCopy(false);
    clip->CopyLocation({10, 20}, true);
    // Five seconds is well past the clearing time, yet with AutoClear off the first line must
    // still be there for the second click.
    timers.Advance(5000);
    clip->CopyLocationDetails({30, 40}, true, false, 12.5);
    EXPECT_EQ(platform::ClipboardText(), "before");
    // Switching AutoCopy on copies the lines already held; no new click is needed.
    clip->SetAutoCopy(true);
    // The height is rounded to whole metres with halves going to the even number: 12.5 gives 12m
    // here, and 7.5 gives 8m in the next test.
    EXPECT_EQ(platform::ClipboardText(), "10 20\r\n30 40,12m\r\n");
    // Switching AutoClear on starts the second at this moment, not at the last click: the lines
    // survive 999 ms and go at 1000.
    clip->SetAutoClear(true);
    // The gesture's first line beeps at 2000 Hz and its second at 100 Hz.
    EXPECT_EQ(beeps, (std::vector<int>{2000, 100}));
    timers.Advance(999);
    EXPECT_EQ(clip->GetLines().size(), 2u);
    timers.Advance(1);
    EXPECT_TRUE(clip->GetLines().empty());
    EXPECT_FALSE(clip->CopyLines());
}

TEST_F(ClipboardLines, BeepsOnlyWhenAskedAndOnAndTheTimerRestartsOnEachLine) {
    clip->SheetNameAt = [](TPoint) { return std::string("BQ31"); };
    // Silent because the caller does not allow a beep; the second line below is allowed one but is
    // silent because Beep is off.
    clip->CopyLocation({1, 2}, false);
    timers.Advance(600);
    clip->Beep = false;
    clip->CopyLocationDetails({3, 4}, true, true, 7.5);
    EXPECT_TRUE(beeps.empty());
    EXPECT_EQ(platform::ClipboardText(), "1 2\r\n3 4,8m BQ31\r\n");
    // Now at 1200 ms. Had the timer kept running from the first line, it would have cleared at
    // 1000; restarted at 600, it clears at 1600.
    timers.Advance(600);
    EXPECT_EQ(clip->GetLines().size(), 2u);
    timers.Advance(400);
    EXPECT_TRUE(clip->GetLines().empty());
}

// A user tree: shape, text and icon layers, in NZTM.
class ClipboardItems : public ::testing::Test {
protected:
    void SetUp() override {
        // Request 0 looks without creating, so this tells whether the locator was there before the
        // test and must be left alone afterwards.
        hadLocator = TQControlerIO::AccessInstance(0) != nullptr;
        clip = TB8ControlerClipboard::Instance();
        root = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
        folder = Add<TB8UserQMOFolder>(root.get(), "Walks");
        shapes = Add<TB8UserQMO>(folder, "Track");
        others = Add<TB8UserQMO>(folder, "Other");
        texts = Add<TB8UserTextQMO>(folder, "Labels");
        iconRoot = NewItem<TB8UserIconRoot>(nullptr, -1, "Icons");
        iconFolder = Add<TB8UserIconFolder>(iconRoot.get(), "Pins");
        icons = Add<TB8UserIcon>(iconFolder, "Huts");
        const TQMOBlock a = MOBlockBuilder()
                                .Points(mokPolyline, {{17000000, 59000000}, {17001000, 59001000}})
                                .Points(mokPolygon, {{17000000, 59000000}, {17000500, 59000000}, {17000000, 59000500}})
                                .Build();
        // Coordinates are tenths of a metre, so 17000000 is 1700000.0 m. The layer holds two
        // objects: index 0 is the polyline, index 1 the polygon.
        shapes->SetMapData(static_cast<int32_t>(a.size()), a.data());
        // Both layers share a projection, so a paste between them needs no conversion and the
        // points can be compared exactly.
        shapes->SetProjection(mpNZTM, false);
        others->SetProjection(mpNZTM, false);
    }
    void TearDown() override {
        TB8ControlerClipboard::ReleaseInstance();
        TQCCopyPasteControler::ReleaseInstance();
        TB8ControlerDataConversion::ReleaseInstance();
        // The reprojector's grid look-up makes the plain file locator; a
        // later test's window would keep it.
        if (!hadLocator) delete TQControlerIO::AccessInstance(0);
        // The handlers capture the fixture, so they must go before it does.
        TQObserverManager::Instance()->UnsubscribeAll(this);
    }
    bool hadLocator = false;
    template <class T>
    T* Add(TQC* parent, const std::string& name) {
        // A parent that refuses the class gives null here; the expectation then reports the name,
        // and null is returned to the caller.
        auto* item = dynamic_cast<T*>(parent->AddChildOfClass(&T::StaticClass()));
        EXPECT_NE(item, nullptr) << name;
        if (item) item->SetDisplayName(name);
        return item;
    }
    // Records the change flags the item sends.
    void Watch(TQCItem* item) {
        TQObserverManager::Instance()->Subscribe(
            this, item,
            TQObserverHandler([this](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { flags.push_back(f); }, "w"),
            0xFFFFFFFF, false);
    }

    TB8ControlerClipboard* clip = nullptr;
    std::unique_ptr<TB8UserQMORoot> root;
    std::unique_ptr<TB8UserIconRoot> iconRoot;
    TB8UserQMOFolder* folder = nullptr;
    TB8UserQMO* shapes = nullptr;
    TB8UserQMO* others = nullptr;
    TB8UserTextQMO* texts = nullptr;
    TB8UserIconFolder* iconFolder = nullptr;
    TB8UserIcon* icons = nullptr;
    std::vector<uint32_t> flags;
};

struct PasteRow {
    const char* Name;
    int Kind;             // PasteKind after the copy
    bool IntoShapes, IntoTexts, IntoIcons, IntoFolder, IntoIconFolder;
};

// Follows three copies in turn, a single object, a whole layer and an icon layer, and checks after
// each what may be pasted where.
TEST_F(ClipboardItems, CopyCanPasteAndPasteTable) {
    // A polyline object.
    ASSERT_TRUE(clip->Copy(shapes, 0));
    EXPECT_EQ(clip->PasteKind(), 1);
    // Copy counts objects from 0 but the block's entries count from 1, so the copied object 0 is
    // entry 1. The buffer is that object's data length plus 64 bytes.
    EXPECT_EQ(clip->ObjectSize(), static_cast<uint32_t>(GetMapObjectDataLength(GetMapObjectEntry(shapes->GetBlock(), 1))) + 64);
    EXPECT_TRUE(clip->CanPaste(others));
    EXPECT_FALSE(clip->CanPaste(texts));
    EXPECT_FALSE(clip->CanPaste(icons));
    EXPECT_FALSE(clip->CanPaste(folder));
    EXPECT_FALSE(clip->CanPaste(nullptr));
    // Paste makes the same check as CanPaste: a refused target gives 0, and the object stays held
    // for the next paste.
    EXPECT_EQ(clip->Paste(texts), 0);
    Watch(others);
    EXPECT_EQ(clip->Paste(others), 4);
    EXPECT_EQ(others->GetObjectCount(), 1);
    EXPECT_EQ(GetMapObjectPointList(others->GetBlock(), 1), GetMapObjectPointList(shapes->GetBlock(), 1));
    // Other changes may be sent as well, so the flag is looked for among them and not compared
    // with the whole list.
    EXPECT_NE(std::find(flags.begin(), flags.end(), 8u), flags.end());
    // Index past the objects copies nothing.
    EXPECT_FALSE(clip->Copy(shapes, 2));
    // The failed copy also drops the polyline held until now, so the kind falls from 1 to 0.
    EXPECT_EQ(clip->PasteKind(), 0);
    // Index -1 copies the collection as an item: pasted as a child.
    ASSERT_TRUE(clip->Copy(shapes, -1));
    EXPECT_EQ(clip->PasteKind(), 2);
    EXPECT_EQ(clip->PasteSource(), &TB8UserQMO::StaticClass());
    ASSERT_NE(clip->PasteItem(0), nullptr);
    // Item indexes count from 0, and one past the last held item gives null.
    EXPECT_EQ(clip->PasteItem(1), nullptr);
    EXPECT_FALSE(clip->CanPaste(iconFolder));
    ASSERT_TRUE(clip->CanPaste(folder));
    const int before = folder->GetChildCount();
    EXPECT_EQ(clip->Paste(folder), 3);
    ASSERT_EQ(folder->GetChildCount(), before + 1);
    auto* pasted = dynamic_cast<TB8UserQMO*>(folder->GetChild(before));
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetDisplayName(), "Track");
    // Both the polyline and the polygon come along with the layer.
    EXPECT_EQ(pasted->GetObjectCount(), 2);
    // A copied icon layer goes only into a user icon folder.
    ASSERT_TRUE(clip->Copy(icons, -1));
    EXPECT_TRUE(clip->CanPaste(iconFolder));
    EXPECT_FALSE(clip->CanPaste(folder));
    // An icon layer is no target for another icon layer; the copy needs the folder above it.
    EXPECT_FALSE(clip->CanPaste(icons));
    EXPECT_EQ(clip->Paste(iconFolder), 3);
    // The original "Huts" and its copy.
    EXPECT_EQ(iconFolder->GetChildCount(), 2);
}

TEST_F(ClipboardItems, HandlersComeFirstAndLeaveWithTheirOwner) {
    // Only the address serves, as the key under which the handlers are registered and later
    // removed.
    int owner = 0;
    std::vector<std::string> calls;
    TB8ClipboardHandlers h;
    h.BeforeCopy = [&](TQCItem*) { calls.push_back("before"); };
    h.Copy = [&](TQCItem*, int32_t index) {
        calls.push_back("copy " + std::to_string(index));
        // Index 7 is past the two objects in the layer, so a true result can come only from this
        // handler.
        return index == 7;
    };
    // The clipboard's own kinds end at 2 and its own paste results are 0, 3 and 4, so 9 here and 5
    // below can only be the handlers' answers.
    h.PasteKind = [] { return 9; };
    h.Paste = [](TQCItem*) { return 5; };
    h.CanPaste = [this](TQCItem* item) { return item == texts; };
    clip->RegisterHandler(&owner, h);
    EXPECT_TRUE(clip->Copy(shapes, 7));
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "copy 7"}));
    EXPECT_EQ(clip->PasteKind(), 9);
    EXPECT_TRUE(clip->CanPaste(texts));
    EXPECT_EQ(clip->Paste(texts), 5);
    clip->UnregisterHandlers(&owner);
    // The handled copy left nothing in the clipboard's own buffers, so without the handlers there
    // is nothing to paste.
    EXPECT_EQ(clip->PasteKind(), 0);
    EXPECT_FALSE(clip->CanPaste(texts));
}

// A pasted object lands in the target's projection: an object of an NZMG
// layer pasted into an NZTM one lands where cs2cs puts it.
TEST_F(ClipboardItems, ObjectFromNZMGIntoNZTMLandsWhereProjPutsIt) {
    const char* grid = "/usr/share/proj/nzgd2kgrid0005.gsb";
    // Stops with a clear message, so that a missing grid file is not mistaken for a wrong
    // conversion.
    ASSERT_TRUE(std::filesystem::exists(grid)) << grid << " (Debian package proj-data) is missing";
    TB8ControlerDataConversion::Instance()->GetReprojector().SetGridFile(grid);
    const std::vector<std::pair<double, double>> nzmg = {{2667000.0, 6482000.0}, {2700123.4, 6010456.7},
                                                         {2485000.0, 5750000.0}};
    std::vector<TPoint> line;
    // From metres to stored tenths: 2667000.0 becomes 26670000.
    for (auto [e, n] : nzmg) line.push_back({static_cast<int32_t>(e * 10), static_cast<int32_t>(n * 10)});
    auto* old = Add<TB8UserQMO>(folder, "Old");
    const TQMOBlock block = MOBlockBuilder().Points(mokPolyline, line).Build();
    old->SetMapData(static_cast<int32_t>(block.size()), block.data());
    old->SetProjection(mpNZMG, false);
    ASSERT_TRUE(clip->Copy(old, 0));
    // The projection is noted at the copy and travels with the object, so the paste knows what to
    // convert from.
    EXPECT_EQ(clip->ObjectProjection(), mpNZMG);
    ASSERT_EQ(clip->Paste(others), 4);
    const auto ref = testsupport::RunCs2cs("EPSG:27200", "EPSG:2193", nzmg); // out: N, E
    const auto got = GetMapObjectPointList(others->GetBlock(), 1);
    ASSERT_EQ(got.size(), ref.size());
    for (size_t k = 0; k < got.size(); ++k) {
        // cs2cs gives northing first, so second is the easting, which is X. The tolerance of 0.1 m
        // is one stored unit.
        EXPECT_NEAR(got[k].X / 10.0, ref[k].second, 0.1) << k;
        EXPECT_NEAR(got[k].Y / 10.0, ref[k].first, 0.1) << k;
    }
    // An object that cannot be converted is refused, and the layer keeps what it had.
    auto* web = Add<TB8UserQMO>(folder, "Web");
    web->SetMapData(static_cast<int32_t>(block.size()), block.data());
    // The same points under another projection label. The count of 1 checked below is the object
    // pasted earlier in this test.
    web->SetProjection(mpWGS84, false);
    ASSERT_TRUE(clip->Copy(web, 0));
    EXPECT_EQ(clip->Paste(others), 0);
    EXPECT_FALSE(clip->LastError().empty());
    EXPECT_EQ(others->GetObjectCount(), 1);
}

// An empty layer that has no projection yet takes the pasted object's, and
// the object's points stay as they were; a layer that has objects keeps
// its own.
TEST_F(ClipboardItems, AnEmptyLayerTakesThePastedObjectsProjection) {
    const std::vector<TPoint> line = {{26670000, 64820000}, {27001234, 60104567}};
    auto* old = Add<TB8UserQMO>(folder, "Old");
    const TQMOBlock block = MOBlockBuilder().Points(mokPolyline, line).Build();
    old->SetMapData(static_cast<int32_t>(block.size()), block.data());
    old->SetProjection(mpNZMG, false);
    auto* fresh = Add<TB8UserQMO>(folder, "Fresh");
    // A stored projection of 0 means that none has been set yet.
    ASSERT_EQ(fresh->GetStoredProjection(), 0);
    ASSERT_TRUE(clip->Copy(old, 0));
    ASSERT_EQ(clip->Paste(fresh), 4);
    EXPECT_EQ(fresh->GetProjection(), mpNZMG);
    // Exact equality shows that the points were not converted on the way in.
    EXPECT_EQ(GetMapObjectPointList(fresh->GetBlock(), 1), line);
    // Pasted again: the layer now has an object and its projection.
    ASSERT_EQ(clip->Paste(fresh), 4);
    EXPECT_EQ(fresh->GetProjection(), mpNZMG);
    // The second paste is entry 2, and its points too stay as they were, since the layer's
    // projection is now the object's own.
    EXPECT_EQ(GetMapObjectPointList(fresh->GetBlock(), 2), line);
}

// A layer that cannot be packed.
class UnpackableLayer : public TB8UserQMO {
public:
    using TB8UserQMO::TB8UserQMO;
    // Stands in for an item whose packing fails as soon as its size is asked for.
    int32_t GetPackedSize(bool, bool, int32_t&, int32_t, bool) override { throw EQSError("cannot pack"); }
};

// The error must not leave CopyItems, and the items on both sides of the failing one must still be
// held. Name gives the last held item, here C.
TEST(CopyPasteControler, AFailedPackSkipsItsItem) {
    auto a = NewItem<TB8UserQMO>(nullptr, -1, "A");
    auto bad = NewItem<UnpackableLayer>(nullptr, -1, "Bad");
    auto c = NewItem<TB8UserQMO>(nullptr, -1, "C");
    TQCCopyPasteControler cp;
    cp.CopyItems({a.get(), bad.get(), c.get()}, 2);
    EXPECT_EQ(cp.HeldCount(), 2);
    EXPECT_EQ(cp.Name(), "C");
}

TEST(CopyPasteControler, CanPasteByModeAndCounts) {
    auto root = NewItem<TB8UserQMORoot>(nullptr, -1, "Root");
    auto* f1 = static_cast<TQC*>(root->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
    auto* f2 = static_cast<TQC*>(root->AddChildOfClass(&TB8UserQMOFolder::StaticClass()));
    auto* a = f1->AddChildOfClass(&TB8UserQMO::StaticClass());
    auto* b = f1->AddChildOfClass(&TB8UserQMO::StaticClass());
    auto* c = f2->AddChildOfClass(&TB8UserQMO::StaticClass());
    a->SetDisplayName("A");
    b->SetDisplayName("B");
    TQCCopyPasteControler cp;
    EXPECT_EQ(cp.CanPaste({a}, 0), 0); // nothing held
    // The first item sets the class and items of another class are skipped, so A and B are held
    // and f2 is not.
    cp.CopyItems({a, f2, b}, 2);        // the folder is of another class
    EXPECT_EQ(cp.HeldCount(), 2);
    EXPECT_EQ(cp.HeldClass(), &TB8UserQMO::StaticClass());
    EXPECT_EQ(cp.Name(), "B");
    // Mode 0 pastes onto the targets themselves, mode 1 pastes the copies as their children.
    struct Row {
        std::vector<TQCItem*> Targets;
        int Mode, Expected;
    };
    const Row rows[] = {
        {{c}, 0, 0},        // two held, one target
        {{a, c}, 0, 1},     // equal counts, same class
        {{a, f1}, 0, 0},    // targets of two classes
        {{f1}, 1, 1},       // one target takes every copy as children
        {{f1, f2}, 1, 1},   // equal counts
        {{a}, 1, 0},        // a layer takes no layer children
        {{f1, f2, root.get()}, 1, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(cp.CanPaste(row.Targets, row.Mode), row.Expected);
    // With equal counts the copies are dealt out in order: A goes to f1, which grows from 2
    // children to 3, and B to f2, which grows from 1 to 2.
    EXPECT_EQ(cp.Paste({f1, f2}, 1), 3);
    EXPECT_EQ(f1->GetChildCount(), 3);
    EXPECT_EQ(f2->GetChildCount(), 2);
    EXPECT_EQ(f1->GetChild(2)->GetDisplayName(), "A");
    EXPECT_EQ(f2->GetChild(1)->GetDisplayName(), "B");
    // A new copy replaces the two held items and does not add to them.
    cp.CopyItem(a, 2);
    EXPECT_EQ(cp.HeldCount(), 1);
    EXPECT_EQ(cp.CanPaste({c}, 0), 1);
    c->SetDisplayName("C");
    // Mode 0 writes over the target: c keeps its place in the tree but takes A's name.
    EXPECT_EQ(cp.Paste({c}, 0), 1);
    EXPECT_EQ(c->GetDisplayName(), "A");
    EXPECT_EQ(cp.HeldData(1), nullptr);
    // An unknown request number is an error and not a quiet null.
    EXPECT_THROW(TQCCopyPasteControler::AccessInstance(5), std::runtime_error);
}

} // namespace
