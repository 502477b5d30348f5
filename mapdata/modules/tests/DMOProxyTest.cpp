#include "mapdata/modules/DMOProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "foundation/base/QMath.h"
#include "foundation/objects/QItemStream.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/modules/DMXStream.h"
#include "mapdata/modules/DMXWriter.h"
#include "mapdata/modules/tests/support/DMOFixtures.h"
#include "mapdata/modules/tests/support/ModulesTestApp.h"

namespace {

using testsupport::DataSetSpec;
using testsupport::ModulesTestApp;
using testsupport::TempDir;

// World rectangles (y up) as Left, Bottom, Right, Top for readability.
TRect World(int32_t left, int32_t bottom, int32_t right, int32_t top) { return TRect{left, top, right, bottom}; }

std::vector<uint8_t> BlockOf(const TQCBaseMO* mo) {
    int32_t size = 0;
    const uint8_t* b = mo->GetMapData(size);
    return b ? std::vector<uint8_t>(b, b + size) : std::vector<uint8_t>{};
}

const TDMOCellTableForm kForms[] = {TDMOCellTableForm::Chin, TDMOCellTableForm::Ched, TDMOCellTableForm::ChinCodo};
const char* FormName(TDMOCellTableForm f) {
    return f == TDMOCellTableForm::Chin ? "CHIN" : f == TDMOCellTableForm::Ched ? "CHED" : "CHIN+CODO";
}

// ---- reading data sets from containers and stand-alone files ---------------------

class DataSets : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = ModulesTestApp::Install(dir_.Path());
        platform::ForceDirectories(dir_ / "user/CME");
        platform::ForceDirectories(dir_ / "user/DMD");
        controler_ = TQControlerCME::Instance();
    }
    void TearDown() override {
        layer_.reset();
        TQCompiledFileControler::ReleaseInstance();
        TQAppControl::ReleaseInstance();
    }
    // One container holding the member, opened by the controller.
    void Install(const std::string& member, const std::vector<uint8_t>& bytes, uint16_t version = kDMXSupportedVersion) {
        testsupport::WriteContainerFile(dir_ / "user/CME/TMBNNIDyn.cme", {{member, bytes}}, version);
        controler_->Clear();
        controler_->AddFile("TMBNNIDyn.cme", kDMXSupportedVersion);
        controler_->OpenAll(false);
    }
    TDMOLayerProxy* Layer(const TQStringList& names) {
        layer_ = NewItem<TDMOLayerProxy>();
        layer_->SetFileNames(names);
        return layer_.get();
    }
    TDMOProxyRoot* Root(int i = 0) { return dynamic_cast<TDMOProxyRoot*>(layer_->GetChild(i)); }

    struct Pass {
        int64_t requested = 0;
        int64_t read = 0;
        int32_t drawn = 0;
    };
    // A full pass: the cells in view are read, then the data sets to draw
    // collected; the render queue closes the streams afterwards.
    Pass FullPass(const TRect& view) { return RunPass(view, true); }
    // A quick pass collects what is loaded and reads nothing.
    Pass QuickPass(const TRect& view) { return RunPass(view, false); }
    Pass RunPass(const TRect& view, bool full) {
        const int64_t requested = GetDataStreamBytesRequested(), read = GetDataStreamBytesRead();
        Pass p;
        for (int i = 0; i < layer_->GetChildCount(); ++i) {
            auto* root = Root(i);
            if (full) {
                std::istream* stream = nullptr;
                int64_t base = 0;
                std::unique_ptr<std::istream> owned;
                if (root->OpenDataStream(stream, base, owned)) root->LoadCellsInView(view, *stream, false, false, 1.0, base);
            }
            root->CollectDrawSets(view, &list_, 1.0, p.drawn);
        }
        controler_->CloseStreams(false);
        p.requested = GetDataStreamBytesRequested() - requested;
        p.read = GetDataStreamBytesRead() - read;
        return p;
    }
    // What reading these cells takes: each record's head, then the record,
    // and in the CODO forms the cell's offset-table entry.
    static int64_t CellBytes(const std::vector<TDMOProxy*>& cells, TDMOCellTableForm form) {
        int64_t n = 0;
        for (TDMOProxy* c : cells) {
            int32_t entries = 0;
            n += 12 + c->GetPackedSize(false, false, entries, 0, false) + (form == TDMOCellTableForm::Chin ? 0 : 4);
        }
        return n;
    }
    static std::vector<TDMOProxy*> Children(TQC* ds) {
        std::vector<TDMOProxy*> out;
        for (int i = 0; i < ds->GetChildCount(); ++i) out.push_back(static_cast<TDMOProxy*>(ds->GetChild(i)));
        return out;
    }

    TempDir dir_;
    ModulesTestApp* app_ = nullptr;
    TQControlerCME* controler_ = nullptr;
    std::unique_ptr<TDMOLayerProxy> layer_;
    std::vector<TDMOProxy*> list_;
};

TEST_F(DataSets, WrittenMembersReadBackInEveryForm) {
    DataSetSpec spec;
    spec.Missing = {{1, 6}, {1, 16}};
    for (uint8_t encoding : {0, 1, 2}) {
        spec.Encoding = encoding;
        auto original = testsupport::MakeDataSet(spec);
        ASSERT_EQ(original->GetChildCount(), 14);
        for (TDMOCellTableForm form : kForms) {
            SCOPED_TRACE(std::string(FormName(form)) + " encoding " + std::to_string(encoding));
            Install("TMNI_Roads.dme", BuildDataSetMember(original.get(), form));
            Layer({"TMNI_Roads.dme"});
            ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
            TDMOProxyRoot* root = Root();
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->GetContainer().get(), controler_->GetRef(0));
            EXPECT_EQ(root->GetDrawBounds(), spec.Bounds);
            EXPECT_EQ(root->GetRowCount(), 4);
            EXPECT_EQ(root->GetRelativeMOData(), encoding);
            EXPECT_EQ(BlockOf(root), BlockOf(original.get()));
            EXPECT_EQ(root->HasLoadedBitmap(), form == TDMOCellTableForm::Ched);
            EXPECT_EQ(root->HasCellTable(), form != TDMOCellTableForm::Ched);
            EXPECT_EQ(root->GetChildOffsetDataOffset() > 0, form != TDMOCellTableForm::Chin);

            // Everything, forced: 14 cells, each equal to what was written, none twice.
            std::istream* stream = nullptr;
            int64_t base = 0;
            std::unique_ptr<std::istream> owned;
            ASSERT_TRUE(root->OpenDataStream(stream, base, owned));
            EXPECT_FALSE(owned) << "a container's stream belongs to the container";
            EXPECT_TRUE(root->LoadCellsInView(spec.Bounds, *stream, true, true, 1.0, base));
            ASSERT_EQ(root->GetChildCount(), 14);
            for (int i = 0; i < 14; ++i) {
                auto* cell = static_cast<TDMOProxy*>(root->GetChild(i));
                const int64_t number = root->GetChildCell(cell);
                EXPECT_TRUE(root->IsCellLoaded(number));
                TDMOProxy* written = nullptr;
                for (TDMOProxy* w : Children(original.get()))
                    if (original->GetChildCell(w) == number) written = w;
                ASSERT_NE(written, nullptr) << number;
                EXPECT_EQ(BlockOf(cell), BlockOf(written));
                EXPECT_EQ(cell->GetDrawBounds(), written->GetDrawBounds());
            }
            EXPECT_FALSE(root->IsCellLoaded(6));
            EXPECT_FALSE(root->LoadCellsInView(spec.Bounds, *stream, true, true, 1.0, base)) << "nothing new";
            controler_->CloseStreams(false);
        }
    }
}

TEST_F(DataSets, CellsInViewLoadOncePerFullPassAndAgainAfterRelease) {
    for (TDMOCellTableForm form : kForms) {
        SCOPED_TRACE(FormName(form));
        Install("TMNI_Roads.dme", testsupport::MakeMember(DataSetSpec{}, form));
        Layer({"TMNI_Roads.dme"});
        ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
        TDMOProxyRoot* root = Root();

        // Wide view: the next level is not active; nothing is read, the root draws.
        const TRect wide = World(0, 0, 100000, 100000);
        Pass p = FullPass(wide);
        EXPECT_EQ(p.requested, 0);
        EXPECT_EQ(p.drawn, 1);
        EXPECT_EQ(list_[0], root);

        // Narrow view over cells 1 and 2: read once; the cells draw instead of the root.
        const TRect a = World(1000, 1000, 31000, 21000);
        p = FullPass(a);
        ASSERT_EQ(root->GetChildCount(), 2);
        EXPECT_EQ(p.requested, CellBytes(Children(root), form));
        EXPECT_GT(p.read, 0);
        EXPECT_EQ(p.drawn, 2);
        EXPECT_FALSE(root->NeedDraw);
        EXPECT_TRUE(root->Covered);
        for (int i = 0; i < 2; ++i) EXPECT_TRUE(list_[static_cast<size_t>(i)]->NeedDraw);
        // Again: nothing read. A quick pass reads nothing either.
        EXPECT_EQ(FullPass(a).requested, 0);
        p = QuickPass(a);
        EXPECT_EQ(p.requested + p.read, 0);
        EXPECT_EQ(p.drawn, 2);

        // Pan to cells 3 and 4: only those are read.
        const TRect b = World(51000, 1000, 81000, 21000);
        p = FullPass(b);
        ASSERT_EQ(root->GetChildCount(), 4);
        EXPECT_EQ(p.requested, CellBytes({static_cast<TDMOProxy*>(root->GetChild(2)),
                                          static_cast<TDMOProxy*>(root->GetChild(3))}, form));
        // A quick pass after panning back shows only what full passes loaded;
        // the cells out of view are listed but need no drawing.
        p = QuickPass(a);
        EXPECT_EQ(p.drawn, 4);
        EXPECT_EQ(std::count_if(list_.begin(), list_.begin() + p.drawn, [](TDMOProxy* d) { return d->NeedDraw; }), 2);

        // Release for view b: cells 1 and 2 go and are marked unloaded.
        std::vector<TRect> views{b};
        root->ReleaseCellsOutsideViews(&views, false, 1.0);
        ASSERT_EQ(root->GetChildCount(), 2);
        EXPECT_FALSE(root->IsCellLoaded(1));
        EXPECT_FALSE(root->IsCellLoaded(2));
        EXPECT_TRUE(root->IsCellLoaded(3));
        // Back to a: read again, the same bytes as the first time.
        const int64_t again = FullPass(a).requested;
        EXPECT_EQ(again, CellBytes({static_cast<TDMOProxy*>(root->GetChild(2)),
                                    static_cast<TDMOProxy*>(root->GetChild(3))}, form));
        // Releasing everything.
        root->ReleaseCellsOutsideViews(nullptr, true, 1.0);
        EXPECT_EQ(root->GetChildCount(), 0);
        for (int cell = 1; cell <= 16; ++cell) EXPECT_FALSE(root->IsCellLoaded(cell));
        root->ReleaseCellsOutsideViews(nullptr, false, 1.0);
    }
}

// The file stream reads the records of neighbouring cells in one call
// (whole rows together where little lies between them, else row by row):
// the cells it gives are those read one record at a time from memory, for
// views across whole rows, two columns of three rows, inside one cell and
// across four.
TEST_F(DataSets, MergedReadsGiveTheCellsThatSingleReadsGive) {
    DataSetSpec spec;
    spec.Bounds = World(0, 0, 100000, 100000);
    spec.Levels = {{8, 8, 200000, 200000}};
    spec.Lines = 8; // records of a few kilobytes, more than a read takes at a new place
    spec.Points = 60;
    const std::vector<uint8_t> member = testsupport::MakeMember(spec, TDMOCellTableForm::Chin);
    Install("TMNI_Merged.dme", member);
    // Every data set below the root in pre-order: its bounds and block.
    using Tree = std::vector<std::pair<std::vector<int32_t>, std::vector<uint8_t>>>;
    std::function<void(TQC*, Tree&)> walk = [&](TQC* ds, Tree& out) {
        for (TDMOProxy* c : Children(ds)) {
            const TRect& b = c->GetDrawBounds();
            out.push_back({{b.Left, b.Top, b.Right, b.Bottom}, BlockOf(c)});
            walk(c, out);
        }
    };
    const struct {
        TRect View;
        int Loaded; // data sets below the root
    } views[] = {
        {World(0, 25000, 100000, 60000), 8 * 3},    // whole rows: one read
        {World(25000, 25000, 49000, 60000), 2 * 3}, // two columns of three rows: a read a row
        {World(13000, 13000, 24000, 24000), 1},     // inside one cell
        {World(20000, 20000, 30000, 30000), 4},     // across four
    };
    for (const auto& v : views) {
        SCOPED_TRACE(v.View.Left);
        Layer({"TMNI_Merged.dme"});
        controler_->LoadLayerData(layer_.get(), nullptr, true);
        ASSERT_NE(Root(), nullptr);
        FullPass(v.View);
        Tree fromFile;
        walk(Root(), fromFile);
        EXPECT_EQ(static_cast<int>(fromFile.size()), v.Loaded);
        auto parent = NewItem<TDMOLayerProxy>();
        TDMXMemoryStream in(member.data(), member.size());
        auto* root = static_cast<TDMOProxy*>(ReadDataSetCell(in, parent.get(), 0, 0, 0));
        ASSERT_NE(root, nullptr);
        root->LoadCellsInView(v.View, in, false, false, 1.0, 0);
        Tree fromMemory;
        walk(root, fromMemory);
        EXPECT_EQ(fromFile, fromMemory);
    }
}

// Cells whose records take turns between the first and the second half of
// the file: each stretch read ahead serves the cells it holds once, and a
// view reads a small multiple of the records it takes, not a stretch per
// cell; the cells are those read one record at a time from memory.
TEST_F(DataSets, RecordsTakingTurnsBetweenTwoRegionsAreNotReadAgainPerCell) {
    DataSetSpec spec;
    spec.Bounds = World(0, 0, 100000, 100000);
    spec.Levels = {{24, 24, 200000, 200000}};
    spec.Lines = 8;
    spec.Points = 60;
    std::vector<uint8_t> member = testsupport::MakeMember(spec, TDMOCellTableForm::Chin);
    // The root's cell table, laid out again: cell 2k + 1 takes the record
    // of cell k + 1, cell 2k + 2 that of cell n / 2 + k + 1.
    {
        auto parent = NewItem<TDMOLayerProxy>();
        TDMXMemoryStream in(member.data(), member.size());
        auto* root = static_cast<TDMOProxy*>(ReadDataSetCell(in, parent.get(), 0, 0, 0));
        ASSERT_NE(root, nullptr);
        uint32_t size = 0;
        const uint8_t* info = root->GetChildInfo(size);
        ASSERT_EQ(size, 4 + 4 * 24 * 24u);
        const std::vector<uint8_t> table(info, info + size);
        auto at = std::search(member.begin(), member.end(), table.begin(), table.end());
        ASSERT_NE(at, member.end());
        const size_t n = 24 * 24;
        for (size_t k = 0; k < n / 2; ++k) {
            std::memcpy(&*at + 4 + 4 * (2 * k), table.data() + 4 + 4 * k, 4);
            std::memcpy(&*at + 4 + 4 * (2 * k + 1), table.data() + 4 + 4 * (n / 2 + k), 4);
        }
    }
    Install("TMNI_Turns.dme", member);
    Layer({"TMNI_Turns.dme"});
    ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
    const TRect whole = World(0, 0, 100000, 100000);
    const Pass p = FullPass(whole);
    ASSERT_EQ(Root()->GetChildCount(), 24 * 24);
    EXPECT_EQ(p.requested, CellBytes(Children(Root()), TDMOCellTableForm::Chin));
    EXPECT_LE(p.read, 3 * p.requested) << "records of " << p.requested / (24 * 24) << " bytes";
    // The same cells as reading the records one at a time.
    auto parent = NewItem<TDMOLayerProxy>();
    TDMXMemoryStream in(member.data(), member.size());
    auto* root = static_cast<TDMOProxy*>(ReadDataSetCell(in, parent.get(), 0, 0, 0));
    ASSERT_NE(root, nullptr);
    root->LoadCellsInView(whole, in, false, false, 1.0, 0);
    ASSERT_EQ(root->GetChildCount(), 24 * 24);
    for (int i = 0; i < 24 * 24; ++i)
        ASSERT_EQ(BlockOf(static_cast<TDMOProxy*>(Root()->GetChild(i))),
                  BlockOf(static_cast<TDMOProxy*>(root->GetChild(i))))
            << i;
}

TEST_F(DataSets, ThreeLevelsLoadAndReleaseLevelByLevel) {
    DataSetSpec spec;
    spec.Levels = {{4, 4, 40000, 40000}, {5, 5, 8000, 8000}};
    Install("TMNI_Roads.dme", testsupport::MakeMember(spec, TDMOCellTableForm::Ched));
    Layer({"TMNI_Roads.dme"});
    ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
    TDMOProxyRoot* root = Root();
    // A view inside cell 1 (0..25000), wide enough for level 2 only.
    const TRect mid = World(2000, 2000, 22000, 17000);
    FullPass(mid);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0)->GetChildCount(), 0);
    // Narrow: level 3 cells in the view of cell 1's grid (5000 wide): columns 1..2, rows 1..2.
    const TRect narrow = World(1000, 1000, 7000, 6000);
    Pass p = FullPass(narrow);
    auto* level2 = static_cast<TDMOProxy*>(root->GetChild(0));
    EXPECT_EQ(level2->GetChildCount(), 4);
    EXPECT_EQ(p.drawn, 4);
    EXPECT_TRUE(level2->Covered);
    EXPECT_EQ(FullPass(narrow).requested, 0);
    // Zoomed out to the middle view: the level-2 cell draws again; what it
    // holds below stays while it is itself in view.
    std::vector<TRect> views{mid};
    root->ReleaseCellsOutsideViews(&views, false, 1.0);
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(level2->GetChildCount(), 4);
    p = QuickPass(mid);
    EXPECT_TRUE(level2->NeedDraw);
    // Panned to cell 16: cell 1 goes with everything below it.
    const TRect far = World(78000, 78000, 98000, 93000);
    FullPass(far);
    ASSERT_EQ(root->GetChildCount(), 2);
    views = {far};
    root->ReleaseCellsOutsideViews(&views, false, 1.0);
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChildCell(static_cast<TDMOProxy*>(root->GetChild(0))), 16);
    EXPECT_FALSE(root->IsCellLoaded(1));
    // Back: cell 1 and the level-3 cells in view are read again.
    FullPass(narrow);
    EXPECT_EQ(root->GetChildCount(), 2);
    EXPECT_EQ(static_cast<TDMOProxy*>(root->GetChild(1))->GetChildCount(), 4);
}

TEST_F(DataSets, NamesMatchIgnoringCaseAndBlanksAcrossContainers) {
    const auto member = testsupport::MakeMember(DataSetSpec{}, TDMOCellTableForm::Chin);
    testsupport::WriteContainerFile(dir_ / "user/CME/TMBNNIDyn.cme", {{"TMNI_Other.dme", member}});
    testsupport::WriteContainerFile(dir_ / "user/CME/TMBNSIDyn.cme", {{"TMSI_Roads.DME", member}, {"TMNI_Roads.dme", member}});
    controler_->AddFile("TMBNNIDyn.cme", kDMXSupportedVersion);
    controler_->AddFile("TMBNSIDyn.cme", kDMXSupportedVersion);
    controler_->OpenAll(false);
    Layer({" tmni_roads.dme ", "folder/TMsi_roads.dme", "TMNowhere.dme"});
    ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
    ASSERT_EQ(layer_->GetChildCount(), 2) << "a name found nowhere gives no root";
    EXPECT_EQ(Root(0)->GetContainer().get(), controler_->GetRef(1));
    EXPECT_EQ(Root(1)->GetContainer().get(), controler_->GetRef(1));
    EXPECT_NE(Root(0)->GetBaseOffset(), Root(1)->GetBaseOffset());
    // Only the given reference is searched when one is given.
    EXPECT_FALSE(controler_->LoadLayerData(layer_.get(), controler_->GetRef(0), true));
    EXPECT_EQ(layer_->GetChildCount(), 0);
    // A container of a newer version gives nothing.
    Install("TMNI_Roads.dme", member, 10001);
    Layer({"TMNI_Roads.dme"});
    EXPECT_FALSE(controler_->LoadLayerData(layer_.get(), nullptr, true));
    EXPECT_EQ(app_->Texts(0, 23).size(), 1u);
}

TEST_F(DataSets, StandAloneFileWinsWhenAllowed) {
    DataSetSpec inContainer, standAlone;
    standAlone.Lines = 7;
    Install("TMNI_Roads.dme", testsupport::MakeMember(inContainer, TDMOCellTableForm::Chin));
    testsupport::WriteDataSetFile(dir_ / "user/DMD/TMNI_Roads.dme", testsupport::MakeMember(standAlone, TDMOCellTableForm::Ched));
    const struct {
        bool enabled;
        uint8_t allow;
        bool fromFile;
    } rows[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}};
    for (const auto& r : rows) {
        controler_->Enabled = r.enabled;
        Layer({"TMNI_Roads.dme"})->AllowLoadFromFile = r.allow;
        EXPECT_EQ(controler_->AllowFileData(layer_.get()), r.enabled && r.allow);
        ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
        TDMOProxyRoot* root = Root();
        EXPECT_EQ(!root->GetFileName().empty(), r.fromFile);
        EXPECT_EQ(root->GetContainer() == nullptr, r.fromFile);
        EXPECT_EQ(root->GetObjectCount(), r.fromFile ? 7 : 3);
        if (r.fromFile) {
            EXPECT_EQ(root->GetFileName(), dir_ / "user/DMD/TMNI_Roads.dme");
            // Its own stream, opened per pass and owned by the caller.
            std::istream* stream = nullptr;
            int64_t base = -1;
            std::unique_ptr<std::istream> owned;
            ASSERT_TRUE(root->OpenDataStream(stream, base, owned));
            EXPECT_TRUE(owned);
            EXPECT_EQ(base, 0);
            EXPECT_TRUE(root->LoadCellsInView(World(1000, 1000, 31000, 21000), *stream, false, false, 1.0, base));
            EXPECT_EQ(root->GetChildCount(), 2);
        }
    }
    controler_->Enabled = true;
}

TEST_F(DataSets, AContainerReloadLeavesRootsWithoutAStream) {
    Install("TMNI_Roads.dme", testsupport::MakeMember(DataSetSpec{}, TDMOCellTableForm::Chin));
    Layer({"TMNI_Roads.dme"});
    ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
    controler_->Clear();
    std::istream* stream = nullptr;
    int64_t base = 0;
    std::unique_ptr<std::istream> owned;
    EXPECT_FALSE(Root()->OpenDataStream(stream, base, owned));
    EXPECT_EQ(FullPass(World(1000, 1000, 31000, 21000)).requested, 0);
}

// ---- damaged data -------------------------------------------------------------

TEST_F(DataSets, TablesThatDoNotCoverTheGridAreRefusedAndReported) {
    for (TDMOCellTableForm form : {TDMOCellTableForm::Chin, TDMOCellTableForm::Ched}) {
        SCOPED_TRACE(FormName(form));
        auto original = testsupport::MakeDataSet(DataSetSpec{});
        auto member = BuildDataSetMember(original.get(), form);
        // The root claims a grid of 5 x 4 cells over tables made for 16.
        original->SetGrid(5, 4);
        const auto record = PackItem(original.get(), false, false);
        ASSERT_EQ(record.size(), static_cast<size_t>(record[4] | (record[5] << 8)));
        std::copy(record.begin(), record.end(), member.begin());
        Install("TMNI_Roads.dme", member);
        app_->ClearLogs(7, false);
        Layer({"TMNI_Roads.dme"});
        ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
        TDMOProxyRoot* root = Root();
        EXPECT_FALSE(root->HasCellTable());
        EXPECT_FALSE(root->HasLoadedBitmap());
        const auto errors = app_->Texts(0, 0);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(form == TDMOCellTableForm::Chin ? "\"CHIN\" holds 16 of 20 cells"
                                                                 : "\"CHED\" holds 16 of 20 cells"),
                  std::string::npos)
            << errors[0];
        // It draws its own data and reads nothing.
        const Pass p = FullPass(World(1000, 1000, 31000, 21000));
        EXPECT_EQ(p.requested, 0);
        EXPECT_EQ(p.drawn, 1);
    }
}

TEST_F(DataSets, BadCellsGiveNoChildAndAreTriedAgain) {
    auto original = testsupport::MakeDataSet(DataSetSpec{});
    const auto good = BuildDataSetMember(original.get(), TDMOCellTableForm::Chin);
    // Where cell 1's record starts, from the written table.
    uint32_t size = 0;
    const uint8_t* chin = original->GetChildInfo(size);
    const uint32_t cell1 = ReadBlockUInt32(chin + 4) & 0x3FFFFFFF;
    const struct {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } rows[] = {
        {"size past the end", [&](std::vector<uint8_t>& m) { WriteBlockUInt32(m.data() + cell1 + 4, 0x7FFFFFF0); }},
        {"size below a head", [&](std::vector<uint8_t>& m) { WriteBlockUInt32(m.data() + cell1 + 4, 3); }},
        {"wrong class", [&](std::vector<uint8_t>& m) { WriteBlockUInt16(m.data() + cell1 + 2, 106); }},
        {"entries run past the record", [&](std::vector<uint8_t>& m) { WriteBlockUInt16(m.data() + cell1 + 8, 999); }},
        {"member cut inside the record", [&](std::vector<uint8_t>& m) { m.resize(cell1 + 20); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        auto member = good;
        r.damage(member);
        Install("TMNI_Roads.dme", member);
        Layer({"TMNI_Roads.dme"});
        ASSERT_TRUE(controler_->LoadLayerData(layer_.get(), nullptr, true));
        TDMOProxyRoot* root = Root();
        const TRect a = World(1000, 1000, 31000, 21000);
        FullPass(a);
        EXPECT_FALSE(root->IsCellLoaded(1));
        // Cell 2 stands behind cell 1 unless the member was cut there.
        for (int i = 0; i < root->GetChildCount(); ++i) EXPECT_EQ(root->GetChildCell(static_cast<TDMOProxy*>(root->GetChild(i))), 2);
        // Tried again on the next pass, and refused again.
        const Pass p = FullPass(a);
        EXPECT_GT(p.requested, 0);
        EXPECT_FALSE(root->IsCellLoaded(1));
    }
}

// ---- the cell grid ---------------------------------------------------------------

class Grid : public ::testing::Test {
protected:
    void SetUp() override {
        ds_ = NewItem<TDMOProxy>();
        ds_->SetDrawBounds(World(0, 0, 100000, 100000));
        ds_->SetGrid(4, 4);
    }
    std::unique_ptr<TDMOProxy> ds_;
};

TEST_F(Grid, ViewCellRange) {
    const struct {
        TRect view;
        int32_t c1, c2, r1, r2;
    } rows[] = {
        {World(-5000, -5000, 10000, 10000), 1, 1, 1, 1},    // beyond the left and bottom edges
        {World(90000, 50000, 130000, 60000), 4, 4, 3, 3},   // beyond the right edge
        {World(30000, 30000, 40000, 40000), 2, 2, 2, 2},    // inside one cell
        {World(24000, 24000, 48000, 48000), 1, 2, 1, 2},    // truncated width, then one more
        {World(-50000, -50000, 200000, 200000), 1, 4, 1, 4}, // everything
        {World(25000, 0, 50000, 10000), 2, 3, 1, 1},        // a view ending on a grid line touches the next cell
    };
    for (const auto& r : rows) {
        int32_t c1, c2, r1, r2;
        GetViewCellRange(ds_.get(), r.view, c1, c2, r1, r2);
        EXPECT_EQ((std::vector<int32_t>{c1, c2, r1, r2}), (std::vector<int32_t>{r.c1, r.c2, r.r1, r.r2}))
            << r.view.Left << "," << r.view.Bottom;
    }
    // Damaged grids stay inside the grid.
    for (const TRect& bounds : {World(0, 0, 0, 0), World(100, 100, 0, 0), World(-2147483647, -2147483647, 2147483647, 2147483647)}) {
        ds_->SetDrawBounds(bounds);
        int32_t c1, c2, r1, r2;
        GetViewCellRange(ds_.get(), World(10, 10, 50, 50), c1, c2, r1, r2);
        EXPECT_GE(c1, 1);
        EXPECT_LE(c2, 4);
        EXPECT_GE(r1, 1);
        EXPECT_LE(r2, 4);
    }
}

TEST_F(Grid, ChedCellsWithoutTheirBitAreNeverReadAndNeverBlock) {
    std::vector<uint8_t> ched = {46, 0, 0, 0, 0, 0};
    SetBufferBit(ched.data() + 4, 1, true);
    SetBufferBit(ched.data() + 4, 3, true);
    ASSERT_TRUE(ds_->SetChildExist(ched.data(), ched.size()));
    ds_->SetChildOffsetDataOffset(100);
    EXPECT_TRUE(ds_->CellNeedsLoading(1));
    EXPECT_FALSE(ds_->CellNeedsLoading(2));
    EXPECT_FALSE(AllViewCellsLoaded(ds_.get(), 1, 4, 1, 4));
    ds_->SetCellLoaded(1, true);
    ds_->SetCellLoaded(3, true);
    EXPECT_TRUE(AllViewCellsLoaded(ds_.get(), 1, 4, 1, 4)) << "absent cells do not block";
    EXPECT_FALSE(AllViewCellsLoaded(ds_.get(), 1, 5, 1, 4)) << "beyond the grid";
    // A stream of nothing: cell 2 is never asked for.
    const uint8_t none[1] = {0};
    TDMXMemoryStream stream(none, 0);
    ds_->SetCellLoaded(1, false);
    EXPECT_FALSE(ds_->LoadCellsInView(World(0, 0, 100000, 100000), stream, true, true, 1.0, 0));
    // At most 4 bytes clear the table and CODO.
    ASSERT_TRUE(ds_->SetChildExist(ched.data(), 4));
    EXPECT_FALSE(ds_->HasLoadedBitmap());
    EXPECT_EQ(ds_->GetChildOffsetDataOffset(), -1);
}

TEST_F(Grid, NextLevelAndEmptyGrids) {
    std::vector<uint8_t> chin(4 + 16 * 4, 0);
    chin[0] = 42;
    WriteBlockUInt32(chin.data() + 4, 0x80000000u | 500);
    ds_->SetChildInfo(chin.data(), chin.size());
    EXPECT_EQ(ds_->GetChildInfoCount(), 16);
    std::vector<uint8_t> bytes(600, 0);
    TDMXMemoryStream stream(bytes.data(), bytes.size());
    const TRect small = World(0, 0, 1000, 1000);
    // NLAW and NLAH at -1: never active unless forced or all.
    EXPECT_EQ(ds_->GetNextLayerWidth(), -1);
    EXPECT_FALSE(ds_->LoadCellsInView(small, stream, false, false, 1.0, 0));
    bool needDraw = false, covered = true;
    GetDataSetDrawState(ds_.get(), small, 1.0, needDraw, covered);
    EXPECT_TRUE(needDraw);
    EXPECT_FALSE(covered);
    // The record there is all zeros: of the wrong class, so nothing is made.
    EXPECT_FALSE(ds_->LoadCellsInView(small, stream, true, false, 1.0, 0));
    EXPECT_FALSE(ds_->IsCellLoaded(1));
    EXPECT_EQ(ds_->GetChildCount(), 0);
    // With a record of the right class there, a grid of no rows or columns still never loads.
    WriteBlockUInt16(bytes.data() + 502, 105);
    WriteBlockUInt32(bytes.data() + 504, 14);
    ds_->SetGrid(0, 4);
    EXPECT_FALSE(ds_->LoadCellsInView(small, stream, true, true, 1.0, 0));
    ds_->SetGrid(4, 0);
    EXPECT_FALSE(ds_->LoadCellsInView(small, stream, true, true, 1.0, 0));
    ds_->SetGrid(4, 4);
    EXPECT_TRUE(ds_->LoadCellsInView(small, stream, true, false, 1.0, 0));
    EXPECT_TRUE(ds_->IsCellLoaded(1));
    // A view outside the draw bounds neither draws nor covers.
    GetDataSetDrawState(ds_.get(), World(200000, 0, 300000, 1000), 1.0, needDraw, covered);
    EXPECT_FALSE(needDraw);
    EXPECT_FALSE(covered);
}

TEST_F(Grid, ACellRecordThatIsItsOwnAncestorIsRefused) {
    // Every cell of the record points back at the record itself.
    std::vector<uint8_t> chin(4 + 16 * 4, 0);
    chin[0] = 42;
    for (int cell = 1; cell <= 16; ++cell) WriteBlockUInt32(chin.data() + 4 * cell, 0x80000000u);
    ds_->SetChildInfo(chin.data(), chin.size());
    ds_->SetNextLayerSize(2000000000, 2000000000);
    const std::vector<uint8_t> record = PackItem(ds_.get(), false, false);
    auto parent = NewItem<TDMOLayerProxy>();
    TDMXMemoryStream stream(record.data(), record.size());
    auto* root = static_cast<TDMOProxy*>(ReadDataSetCell(stream, parent.get(), 0, 0, 0));
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->LoadCellsInView(World(0, 0, 100000, 100000), stream, true, true, 1.0, 0));
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_FALSE(root->IsCellLoaded(1));
}

TEST_F(Grid, ACellRecordOfTheDataSetTwoLevelsUpIsRefused) {
    // The root's cells name the record behind it; that record's cells name
    // the root again: the walk that reads the root's cells and then theirs
    // must know the root is above them.
    ds_->SetNextLayerSize(2000000000, 2000000000);
    auto cellsAt = [](uint32_t offset) {
        std::vector<uint8_t> chin(4 + 16 * 4, 0);
        chin[0] = 42;
        for (int cell = 1; cell <= 16; ++cell) WriteBlockUInt32(chin.data() + 4 * cell, 0x80000000u | offset);
        return chin;
    };
    ds_->SetChildInfo(cellsAt(0).data(), cellsAt(0).size());
    const uint32_t rootSize = static_cast<uint32_t>(PackItem(ds_.get(), false, false).size());
    const std::vector<uint8_t> back = PackItem(ds_.get(), false, false); // its cells name offset 0
    ds_->SetChildInfo(cellsAt(rootSize).data(), cellsAt(rootSize).size());
    std::vector<uint8_t> bytes = PackItem(ds_.get(), false, false);
    ASSERT_EQ(bytes.size(), rootSize);
    bytes.insert(bytes.end(), back.begin(), back.end());
    auto parent = NewItem<TDMOLayerProxy>();
    TDMXMemoryStream stream(bytes.data(), bytes.size());
    auto* root = static_cast<TDMOProxy*>(ReadDataSetCell(stream, parent.get(), 0, 0, 0));
    ASSERT_NE(root, nullptr);
    root->RecordOffset = 0;
    EXPECT_TRUE(root->LoadCellsInView(World(0, 0, 100000, 100000), stream, true, true, 1.0, 0));
    ASSERT_EQ(root->GetChildCount(), 1) << "sibling cells naming one record take it once";
    auto* child = static_cast<TDMOProxy*>(root->GetChild(0));
    EXPECT_EQ(child->RecordOffset, rootSize);
    EXPECT_EQ(child->GetChildCount(), 0);
    for (int cell = 1; cell <= 16; ++cell) EXPECT_FALSE(child->IsCellLoaded(cell)) << cell;
}

TEST_F(Grid, ACellIsReadWholeThenAttachedWithOneNotice) {
    ds_->SetNextLayerSize(40000, 40000);
    const std::vector<uint8_t> record = PackItem(ds_.get(), false, false);
    auto parent = NewItem<TDMOLayerProxy>();
    struct Seen {
        int Notices = 0;
        int ChildrenAtFirst = -1; // the parent's children when the first notice came
        TRect BoundsAtFirst{};
    } seen;
    TQObserverManager::Instance()->Subscribe(&seen, parent.get(), TQObserverHandler([&](auto*, auto*, auto) {
        if (seen.Notices++ == 0) {
            seen.ChildrenAtFirst = parent->GetChildCount();
            if (seen.ChildrenAtFirst > 0)
                seen.BoundsAtFirst = static_cast<TDMOProxy*>(parent->GetChild(0))->GetDrawBounds();
        }
    }, "n"), 0xFFFF, true);
    TDMXMemoryStream stream(record.data(), record.size());
    auto* cell = static_cast<TDMOProxy*>(ReadDataSetCell(stream, parent.get(), 0, 0, 0));
    TQObserverManager::Instance()->UnsubscribeAll(&seen);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetParent(), parent.get());
    EXPECT_EQ(cell->GetDepth(), parent->GetDepth() + 1);
    EXPECT_EQ(seen.Notices, 1) << "attached whole: one notice, none per property";
    EXPECT_EQ(seen.ChildrenAtFirst, 1);
    EXPECT_EQ(seen.BoundsAtFirst, ds_->GetDrawBounds()) << "nobody sees it half read";
    EXPECT_EQ(cell->GetNextLayerWidth(), 40000);
}

TEST_F(Grid, ReleaseKeepsRoundedCellNumbersInsideTheTables) {
    std::vector<uint8_t> chin(4 + 16 * 4, 0);
    chin[0] = 42;
    for (int cell = 1; cell <= 16; ++cell) WriteBlockUInt32(chin.data() + 4 * cell, 0xC0000000u);
    ds_->SetChildInfo(chin.data(), chin.size());
    ds_->SetNextLayerSize(40000, 40000);
    // Children of odd shapes: zero width, far outside, at the last cell.
    const TRect shapes[] = {World(0, 0, 0, 25000), World(900000, 900000, 925000, 925000), World(75000, 75000, 100000, 100000)};
    for (const TRect& r : shapes) static_cast<TDMOProxy*>(ds_->CreateChild(105, -1, true))->SetDrawBounds(r);
    EXPECT_EQ(ds_->GetChildCell(static_cast<TDMOProxy*>(ds_->GetChild(0))), 0);
    EXPECT_EQ(ds_->GetChildCell(static_cast<TDMOProxy*>(ds_->GetChild(1))), 0);
    EXPECT_EQ(ds_->GetChildCell(static_cast<TDMOProxy*>(ds_->GetChild(2))), 16);
    std::vector<TRect> views{World(1000, 1000, 2000, 2000)};
    ds_->ReleaseCellsOutsideViews(&views, false, 1.0);
    EXPECT_EQ(ds_->GetChildCount(), 0);
    EXPECT_FALSE(ds_->IsCellLoaded(16));
    EXPECT_TRUE(ds_->IsCellLoaded(1)) << "no child, nothing changed";
}

TEST_F(Grid, CollectDrawSetsReusesTheList) {
    auto block = testsupport::SyntheticBlock(World(0, 0, 1000, 1000), 1, 3, 0);
    ds_->SetMapData(static_cast<int32_t>(block.size()), block.data());
    std::vector<TDMOProxy*> list{nullptr, nullptr, nullptr};
    int32_t count = 1;
    ds_->CollectDrawSets(World(0, 0, 1000, 1000), &list, 1.0, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1], ds_.get());
    count = 3;
    ds_->CollectDrawSets(World(0, 0, 1000, 1000), &list, 1.0, count);
    EXPECT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3], ds_.get());
    count = 0;
    ds_->CollectDrawSets(World(0, 0, 1000, 1000), nullptr, 1.0, count);
    EXPECT_EQ(count, 0);
}

// ---- properties and export ---------------------------------------------------------

TEST(DataSetItem, ClassAndProperties) {
    auto ds = NewItem<TDMOProxy>();
    EXPECT_EQ(ds->ClassType().GetClassCode(), 105);
    EXPECT_EQ(ds->ClassType().GetClassCaption(), "Dynamic Map Object");
    EXPECT_EQ(ds->ClassType().GetClassImageIndex(), 18);
    EXPECT_FALSE(ds->ClassType().UsesPersistentIDs());
    EXPECT_EQ(ds->GetPropertyCount(), 16);
    EXPECT_EQ(TDMOProxyRoot::StaticClass().GetClassCode(), 105);
    EXPECT_EQ(TDMOLayerProxy::StaticClass().GetChildClass(0), &TDMOProxyRoot::StaticClass());
    const char* tags[] = {"MPD", "DBNT", "DBNL", "DBNR", "DBNB", "NLAW", "NLAH", "RCNT", "CCNT", "CHIN", "RMOD", "CHED", "CODO"};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(ds->GetPropertyTag(3 + i), tags[i]);
    EXPECT_TRUE(ds->GetPropertyFlags(TDMOProxy::piRelativeMOData) & pfReadOnly);
    EXPECT_TRUE(ds->GetPropertyFlags(TDMOProxy::piChildOffsetDataOffset) & pfReadOnly);
    for (int i = TDMOProxy::piDrawBoundsTop; i <= TDMOProxy::piNextLayerHeight; ++i) EXPECT_EQ(ds->GetPropertyNumber(i), -1);
    EXPECT_EQ(ds->GetPropertyNumber(TDMOProxy::piChildOffsetDataOffset), -1);
    // Draw bounds notify on every set; the grid never.
    int notified = 0;
    TQObserverManager::Instance()->Subscribe(&notified, ds.get(), TQObserverHandler([&](auto*, auto*, auto) { ++notified; }, "n"), 0xFFFF, true);
    ds->SetPropertyNumber(TDMOProxy::piDrawBoundsLeft, 5);
    ds->SetPropertyNumber(TDMOProxy::piDrawBoundsLeft, 5);
    ds->SetPropertyNumber(TDMOProxy::piRowCount, 3);
    EXPECT_EQ(notified, 2);
    // A table replaced under its own tag only.
    const uint8_t foreign[] = {28, 0, 0, 0, 0, 0, 0, 0};
    ds->SetPropertyBinary(TDMOProxy::piChildInfo, sizeof foreign, foreign);
    EXPECT_FALSE(ds->HasCellTable());
    EXPECT_EQ(notified, 2);
    const uint8_t table[] = {42, 0, 0, 0, 1, 0, 0, 0x80};
    ds->SetPropertyBinary(TDMOProxy::piChildInfo, sizeof table, table);
    EXPECT_EQ(ds->GetChildInfoCount(), 1);
    EXPECT_EQ(notified, 3);
    TQObserverManager::Instance()->UnsubscribeAll(&notified);
}

// Records of one class read one after another, each holding other entries
// (values left at their defaults are not stored, so an entry's place moves):
// every record reads back as it was written, whatever was read before.
TEST(DataSetItem, RecordsOfOneClassWithOtherEntriesReadBackAlike) {
    auto full = NewItem<TDMOProxy>(nullptr, 1, "Full cell");
    full->SetDrawBounds(World(10, 20, 30000, 40000));
    full->SetNextLayerSize(500, 600);
    full->SetGrid(4, 4);
    full->SetRelativeMOData(1);
    full->SetChildOffsetDataOffset(777);
    const TQMOBlock block = testsupport::SyntheticBlock(World(10, 20, 30000, 40000), 2, 4, 1);
    ASSERT_TRUE(full->SetMapData(static_cast<int32_t>(block.size()), block.data()));
    auto sparse = NewItem<TDMOProxy>(nullptr, 2, "");
    sparse->SetGrid(0, 7);
    sparse->SetPropertyNumber(TDMOProxy::piDrawBoundsRight, 99);
    auto named = NewItem<TDMOProxy>(nullptr, 3, "Only a name");
    named->SetRelativeMOData(2);
    std::vector<uint8_t> chin(4 + 4 * 4, 0);
    chin[0] = 42;
    WriteBlockUInt32(chin.data() + 8, 0x80000010u);
    named->SetChildInfo(chin.data(), chin.size());
    TDMOProxy* items[] = {full.get(), sparse.get(), named.get()};
    std::vector<uint8_t> records[3];
    for (int i = 0; i < 3; ++i) records[i] = PackItem(items[i], false, false);
    ASSERT_NE(records[0].size(), records[1].size());
    for (const int i : {0, 1, 0, 2, 1, 1, 2, 0}) {
        SCOPED_TRACE(i);
        auto cell = NewItem<TDMOProxy>(nullptr, 9, "New Dynamic Map Object");
        const TQUnpackResult result = UnpackItem(cell.get(), records[i].data(), records[i].size(), false, false, nullptr, false);
        EXPECT_FALSE(result.Skipped);
        EXPECT_LE(result.BytesRead, records[i].size());
        const TDMOProxy* w = items[i];
        EXPECT_EQ(cell->GetDisplayName(), w->GetDisplayName().empty() ? "New Dynamic Map Object" : w->GetDisplayName());
        for (int p = 4; p < TDMOProxy::PropertyCountOfTDMOProxy; ++p) {
            uint8_t sub = 0;
            if (cell->GetPropertyType(p, sub) == ptNumber)
                EXPECT_EQ(cell->GetPropertyNumber(p), items[i]->GetPropertyNumber(p)) << p;
        }
        EXPECT_EQ(BlockOf(cell.get()), BlockOf(w));
        uint32_t a = 0, b = 0;
        const uint8_t* x = cell->GetChildInfo(a);
        const uint8_t* y = w->GetChildInfo(b);
        EXPECT_EQ(std::vector<uint8_t>(x, x + a), std::vector<uint8_t>(y, y + b));
    }
}

TEST(DataSetItem, WholeNumbersStoreWhatNumbersStore) {
    // Unpacking hands whole numbers to SetPropertyInteger: every property
    // must end as SetPropertyNumber leaves it, with as many notices.
    const int64_t values[] = {0, -1, 7, 300, 70000, INT32_MAX, INT32_MIN, int64_t(INT32_MAX) + 1,
                              int64_t(INT32_MIN) - 1, INT64_MAX, INT64_MIN, 4294967295LL};
    for (int index = 0; index < TDMOProxy::PropertyCountOfTDMOProxy; ++index) {
        if (index <= 2 || index == TDMOProxy::piMapData || index == TDMOProxy::piChildInfo ||
            index == TDMOProxy::piChildExist)
            continue; // the ID (unpacked apart), the name, the child count and the blocks
        for (const int64_t v : values) {
            auto byNumber = NewItem<TDMOProxy>(), byInteger = NewItem<TDMOProxy>();
            int notices[2] = {0, 0};
            TQObserverManager::Instance()->Subscribe(&notices[0], byNumber.get(),
                TQObserverHandler([&](auto*, auto*, auto) { ++notices[0]; }, "n"), 0xFFFF, true);
            TQObserverManager::Instance()->Subscribe(&notices[1], byInteger.get(),
                TQObserverHandler([&](auto*, auto*, auto) { ++notices[1]; }, "n"), 0xFFFF, true);
            byNumber->SetPropertyNumber(index, static_cast<long double>(v));
            byInteger->SetPropertyInteger(index, v);
            TQObserverManager::Instance()->UnsubscribeAll(&notices[0]);
            TQObserverManager::Instance()->UnsubscribeAll(&notices[1]);
            EXPECT_EQ(notices[0], notices[1]) << "property " << index << ", value " << v;
            for (int i = 0; i < TDMOProxy::PropertyCountOfTDMOProxy; ++i) {
                uint8_t sub = 0;
                if (byNumber->GetPropertyType(i, sub) != ptNumber || i == 2) continue;
                EXPECT_EQ(byNumber->GetPropertyNumber(i), byInteger->GetPropertyNumber(i))
                    << "property " << i << " after setting " << index << " to " << v;
            }
        }
    }
}

TEST(DataSetItem, ACellWithoutAStoredNameTakesTheNewChildName) {
    // A cell whose record names nothing keeps the name its parent gives a
    // new child, whether the caller made that name once for many cells or
    // the cell asks for it.
    auto ds = NewItem<TDMOProxy>();
    ds->SetDisplayName("");
    ds->SetNextLayerSize(40000, 40000);
    const std::vector<uint8_t> record = PackItem(ds.get(), false, false);
    auto parent = NewItem<TDMOProxy>();
    const std::string expected = parent->GetNewChildName(105);
    EXPECT_EQ(expected, "New Dynamic Map Object");
    TDMXMemoryStream asked(record.data(), record.size());
    TQCItem* first = ReadDataSetCell(asked, parent.get(), 0, 0, 0);
    TDMXMemoryStream given(record.data(), record.size());
    TQCItem* second = ReadDataSetCell(given, parent.get(), 0, 0, 0, nullptr, &expected);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetDisplayName(), expected);
    EXPECT_EQ(second->GetDisplayName(), expected);
    EXPECT_EQ(static_cast<TDMOProxy*>(second)->GetNextLayerWidth(), 40000);
}

TEST(DataSetItem, ExportDecodesPackedPoints) {
    const std::vector<TPoint> line = {{1000, 2000}, {1010, 2030}, {990, 2100}, {5000, 7000}};
    for (uint8_t encoding : {1, 2}) {
        auto ds = NewItem<TDMOProxy>();
        ds->SetRelativeMOData(encoding);
        auto block = BuildPackedPointBlock(mokPolyline, {line, {line[0], line[1]}}, encoding);
        ASSERT_TRUE(ds->SetMapData(static_cast<int32_t>(block.size()), block.data())) << ds->GetMapDataError();
        EXPECT_EQ(ds->GetObjectDataSize(1), 32);
        const TQMOBlock out = ds->BuildExportBlock(0);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(GetMapObjectCount(out.data()), 2);
        EXPECT_EQ(GetMapObjectPointList(out.data(), 1), line);
        EXPECT_EQ(GetMapObjectPointList(out.data(), 2), (std::vector<TPoint>{line[0], line[1]}));
        EXPECT_EQ(CheckMapDataBlock(out.data(), out.size()), "");
    }
    // Encodings refuse steps they cannot hold.
    EXPECT_THROW(EncodePackedPoints({{0, 0}, {40000, 0}}, 1), EQSError);
    EXPECT_THROW(EncodePackedPoints({{0, 0}, {15, 0}, {20, 0}}, 2), EQSError);
    EXPECT_NO_THROW(EncodePackedPoints({{0, 0}, {15, 0}}, 2)) << "two points are stored whole";
    // Nothing exportable.
    TempDir dir;
    auto empty = NewItem<TDMOProxy>();
    empty->SetRelativeMOData(1);
    std::string error;
    EXPECT_FALSE(empty->ExportMapDataFile(dir / "x.QMD", error));
    EXPECT_EQ(error, "No map data to export.");
}

} // namespace

// Sixteen sibling cells all naming one record: one walk reads it for the
// first cell only, and the others stay unloaded.
TEST_F(Grid, SiblingCellsNamingOneRecordTakeItOnce) {
    auto child = NewItem<TDMOProxy>();
    child->SetDrawBounds(World(0, 0, 25000, 25000));
    const std::vector<uint8_t> childRecord = PackItem(child.get(), false, false);
    std::vector<uint8_t> chin(4 + 16 * 4, 0);
    chin[0] = 42;
    ds_->SetChildInfo(chin.data(), chin.size());
    ds_->SetNextLayerSize(2000000000, 2000000000);
    const size_t at = PackItem(ds_.get(), false, false).size();
    for (int cell = 1; cell <= 16; ++cell) WriteBlockUInt32(chin.data() + 4 * cell, 0x80000000u | uint32_t(at));
    ds_->SetChildInfo(chin.data(), chin.size());
    std::vector<uint8_t> stream = PackItem(ds_.get(), false, false);
    ASSERT_EQ(stream.size(), at);
    stream.insert(stream.end(), childRecord.begin(), childRecord.end());

    auto parent = NewItem<TDMOLayerProxy>();
    TDMXMemoryStream in(stream.data(), stream.size());
    auto* root = static_cast<TDMOProxy*>(ReadDataSetCell(in, parent.get(), 0, 0, 0));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->LoadCellsInView(World(0, 0, 100000, 100000), in, true, true, 1.0, 0));
    EXPECT_EQ(root->GetChildCount(), 1);
    EXPECT_TRUE(root->IsCellLoaded(1));
    for (int cell = 2; cell <= 16; ++cell) EXPECT_FALSE(root->IsCellLoaded(cell)) << cell;
}

// A budget pays for each record's bytes before it is read, and takes each
// record once.
TEST_F(Grid, ARecordIsReadOnlyWhenTheBudgetCoversIt) {
    const std::vector<uint8_t> record = PackItem(ds_.get(), false, false);
    const int64_t size = static_cast<int64_t>(record.size());
    auto parent = NewItem<TDMOLayerProxy>();
    TDMXMemoryStream in(record.data(), record.size());
    TCellLoadBudget budget;
    budget.Bytes = size - 1;
    EXPECT_EQ(ReadDataSetCell(in, parent.get(), 0, 0, 0, &budget), nullptr);
    EXPECT_TRUE(budget.Spent());
    budget.Bytes = size + 5;
    EXPECT_NE(ReadDataSetCell(in, parent.get(), 0, 0, 0, &budget), nullptr);
    EXPECT_EQ(budget.Bytes, 5);
    EXPECT_EQ(ReadDataSetCell(in, parent.get(), 0, 0, 0, &budget), nullptr) << "taken already";
    EXPECT_EQ(budget.Bytes, 5);
    EXPECT_EQ(parent->GetChildCount(), 1);
}

// The records a walk took: every position once, through the table's growth,
// positions that share their low or high bits included.
TEST(CellRecordSet, TakesEachPositionOnceThroughGrowth) {
    TCellRecordSet set;
    std::vector<int64_t> positions;
    for (int64_t i = 0; i < 12000; ++i) positions.push_back(i % 2 ? i * 4096 : (i << 32) + 17);
    positions.push_back(0);
    positions.push_back(-5);
    for (int64_t p : positions) EXPECT_TRUE(set.Insert(p)) << p;
    EXPECT_EQ(set.Size(), positions.size());
    for (int64_t p : positions) {
        EXPECT_TRUE(set.Contains(p)) << p;
        EXPECT_FALSE(set.Insert(p)) << p;
    }
    EXPECT_EQ(set.Size(), positions.size());
    for (int64_t p : {int64_t(1), int64_t(4095), int64_t(3) << 40, INT64_MAX}) EXPECT_FALSE(set.Contains(p)) << p;
}
