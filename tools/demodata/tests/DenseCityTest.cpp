// The dense town reads back through the program's own container and data-set
// readers with what the generator says it wrote, in both projections.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "tools/demodata/DenseCity.h"

namespace {

// What the drawn data sets of one layer hold, over a view.
struct LayerTally {
    int DataSets = 0;
    // Keyed by thickness because the drawn line carries that and not its class. Counts per class
    // therefore hold only while the classes have different thicknesses.
    std::map<int32_t, int64_t> RoadsByThickness;
    // A small polygon is counted in Polygons as well. Unnamed collects both roads and labels with
    // an empty text.
    int64_t Polygons = 0, SmallPolygons = 0, Lines = 0, Labels = 0, Unnamed = 0;
    TRect Bounds = kEmptyRect;
};

struct Town {
    std::string Folder;
    TDenseCityCounts Counts;
};

// Built once for the suite (the town is large) and removed after it.
class RemoveTown : public ::testing::Environment {
public:
    std::string Folder;
    void TearDown() override {
        // The folder stays empty when no test asked for the town or the folder could not be made,
        // and then there is nothing to remove.
        if (!Folder.empty()) std::filesystem::remove_all(Folder);
    }
};
// Registered while statics are set up, before the tests run. GoogleTest takes ownership of the
// object, so it must not be deleted here.
RemoveTown* const theCleanup = static_cast<RemoveTown*>(::testing::AddGlobalTestEnvironment(new RemoveTown));

const Town& TheTown() {
    // The lambda runs on the first call only, so both projections and all tests share one town and
    // one set of counts. The object lives until the process ends.
    static Town* town = [] {
        auto* t = new Town;
        // mkdtemp writes the folder's name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/densecity-XXXXXX";
        const char* dir = mkdtemp(pattern);
        EXPECT_NE(dir, nullptr);
        t->Folder = dir ? dir : "";
        // Handed over before the build starts, so a build that fails halfway is removed too.
        theCleanup->Folder = t->Folder;
        std::string error;
        EXPECT_TRUE(InstallDenseCity(t->Folder, 7, error, &t->Counts)) << error;
        return t;
    }();
    return *town;
}

class DenseCity : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        Prefix = GetParam() == mpNZTM ? "TM" : "WM";
        const std::string path = TheTown().Folder + "/CME/" + DemoContainerName(Prefix);
        File = std::make_unique<TDMXCompiledFile>(nullptr);
        bool reported = false;
        ASSERT_TRUE(File->OpenContainer(path, kDMXSupportedVersion, false, reported)) << path;
        ASSERT_TRUE(File->EnsureStream());
    }
    void TearDown() override { File->CloseStream(); }

    // Loads the layer's cells for a view around Wellington of the given width.
    LayerTally Read(const char* base, int32_t viewWidth) {
        // Returned empty when the entry or its root cannot be read. The EXPECT before each early
        // return has recorded the failure by then.
        LayerTally t;
        const int index = File->FindEntry(DemoLayerFileName(Prefix, "NZ_", base));
        EXPECT_GT(index, 0) << base;
        if (index <= 0) return t;
        auto layer = NewItem<TDMOLayerProxy>();
        std::istream& stream = *File->GetStream();
        const int64_t offset = File->GetEntryOffset(index);
        auto* root = dynamic_cast<TDMOProxy*>(ReadDataSetCell(stream, layer.get(), offset, 0, 0));
        EXPECT_NE(root, nullptr) << base;
        if (!root) return t;
        // The view is centred on the layer's own bounds, so its centre can differ between layers.
        // The width needs some slack to cover the block: Web Mercator stretches 20 km to about
        // 26.6 km, which still fits in 30 km.
        const TRect view = WorldRectAround(WorldRectCenter(root->GetDrawBounds()), viewWidth, viewWidth);
        root->LoadCellsInView(view, stream, false, false, 1.0, offset);
        std::vector<TDMOProxy*> sets;
        int32_t count = 0;
        root->CollectDrawSets(view, &sets, 1.0, count);
        t.DataSets = count;
        for (int32_t s = 0; s < count; ++s) {
            int32_t size = 0;
            const uint8_t* block = sets[size_t(s)]->GetMapData(size);
            EXPECT_TRUE(IsMapDataBlockValid(block, size_t(size))) << CheckMapDataBlock(block, size_t(size));
            for (int32_t i = 1; i <= GetMapObjectCount(block); ++i) {
                const uint8_t* entry = GetMapObjectEntry(block, i);
                t.Bounds = UnionWorldRects(t.Bounds, GetMapObjectBounds(entry));
                switch (GetMapObjectKind(block, i)) {
                case mokNamedThickLine: {
                    const uint8_t* data = GetMapObjectData(block, i);
                    // The data of a named thick line starts with its thickness as a 32-bit number.
                    ++t.RoadsByThickness[ReadBlockInt32(data)];
                    if (GetNamedLineName(data).empty()) ++t.Unnamed;
                    break;
                }
                case mokPolygon:
                    ++t.Polygons;
                    // Parcels and houses: four corners, under 150 m across.
                    if (GetMapObjectPointCount(block, i, 0) == 4 && WorldRectWidth(GetMapObjectBounds(entry)) < 1500 &&
                        WorldRectHeight(GetMapObjectBounds(entry)) < 1500)
                        ++t.SmallPolygons;
                    break;
                case mokPolyline: ++t.Lines; break;
                case mokTextPoint:
                    ++t.Labels;
                    if (GetMapObjectText(block, i).empty()) ++t.Unnamed;
                    break;
                // An unexpected kind fails the test, so an object cannot drop out of the tally
                // unnoticed.
                default: ADD_FAILURE() << base << ": an object of kind " << int(GetMapObjectKind(block, i));
                }
            }
        }
        return t;
    }

    std::string Prefix;
    std::unique_ptr<TDMXCompiledFile> File;
};

} // namespace

TEST(DenseCityPlan, HoldsWhatTheBenchesAskFor) {
    const TDenseCityCounts& c = TheTown().Counts;
    EXPECT_GE(c.RoadTotal(), 50000);
    EXPECT_LE(c.RoadTotal(), 100000);
    // Each class needs at least one road, or the comparison per class in the next test could pass
    // with 0 against 0.
    for (int k = 0; k < kDenseCityRoadClasses; ++k) EXPECT_GT(c.Roads[size_t(k)], 0) << "class " << k;
    EXPECT_EQ(c.Buildings, 20000);
    EXPECT_EQ(c.Parcels, 30000);
    EXPECT_GT(c.Contours, 500);
    EXPECT_EQ(c.Labels, 500);
}

TEST_P(DenseCity, EveryObjectReadsBackInItsLayerAtTheCityScale) {
    const TDenseCityCounts& c = TheTown().Counts;
    // A view of 30 km: every cell of the detailed level.
    const LayerTally land = Read("Land", 300000), lakes = Read("Lakes", 300000), rivers = Read("Rivers", 300000),
                     coast = Read("Coast", 300000), towns = Read("Towns", 300000);
    // The detailed level has 4 x 4 cells of 5 km. The coast runs about 15 km from the west edge,
    // so three columns of four cells hold land for certain, and the fourth may be partly or wholly
    // sea.
    EXPECT_GE(land.DataSets, 12) << "the cells with land in them";
    EXPECT_EQ(land.SmallPolygons, c.Parcels);
    EXPECT_GT(land.Polygons, c.Parcels) << "the land under the parcels";
    EXPECT_EQ(lakes.Polygons, c.Buildings);
    EXPECT_EQ(rivers.Lines, c.Contours);
    EXPECT_GT(coast.Lines, 0) << "the coast";
    EXPECT_EQ(towns.Labels, c.Labels);
    for (int k = 0; k < kDenseCityRoadClasses; ++k) {
        const LayerTally& roads = k <= 2 ? coast : rivers;
        const auto it = roads.RoadsByThickness.find(DenseCityRoadThickness(k));
        // A thickness that was not found counts as 0 roads, which then fails against the count of
        // the generator.
        EXPECT_EQ(it == roads.RoadsByThickness.end() ? 0 : it->second, c.Roads[size_t(k)]) << "class " << k;
    }
    // Three thicknesses in one layer and two in the other make 5. Two classes sharing a thickness
    // in a layer would give fewer, and a road of an unknown thickness would give more.
    EXPECT_EQ(rivers.RoadsByThickness.size() + coast.RoadsByThickness.size(), size_t(kDenseCityRoadClasses));
    for (const LayerTally* t : {&rivers, &coast, &towns}) EXPECT_EQ(t->Unnamed, 0);
    // 20 km from south to north around Wellington, the land west of a coast
    // about 5 km east of it (Web Mercator stretches it all by 1 / cos 41.3 degrees).
    const double stretch = GetParam() == mpNZTM ? 1.0 : 1.33;
    EXPECT_NEAR(WorldRectHeight(land.Bounds), 200000 * stretch, 5000 * stretch); // NZTM turns it a little
    // The west edge is 10 km from Wellington and the coast about 5 km on the other side, so the
    // land is a little over 15 km wide, less than the 20 km of the block.
    EXPECT_GT(WorldRectWidth(land.Bounds), 150000 * stretch);
    EXPECT_LT(WorldRectWidth(land.Bounds), 175000 * stretch);
    TQDoublePoint g;
    if (GetParam() == mpNZTM) {
        ASSERT_TRUE(LatLongToTM(-41.2865, 174.7762, g.X, g.Y));
    } else {
        g = {LongitudeToMercatorX(174.7762), LatitudeToMercatorY(-41.2865)};
    }
    // The projection gives metres and the bounds are decimetres, hence the factor 10. 100000 is
    // the 10 km from the centre to the edge.
    EXPECT_NEAR(land.Bounds.Left, g.X * 10 - 100000 * stretch, 3000 * stretch);
    EXPECT_NEAR(land.Bounds.Bottom, g.Y * 10 - 100000 * stretch, 3000 * stretch);
}

TEST_P(DenseCity, TheWholeBlockDrawsOnlyTheMainFeaturesFromOneDataSet) {
    // A view of 50 km: the root alone.
    const LayerTally lakes = Read("Lakes", 500000), coast = Read("Coast", 500000), towns = Read("Towns", 500000),
                     land = Read("Land", 500000);
    EXPECT_EQ(land.DataSets, 1);
    EXPECT_EQ(land.SmallPolygons, 0);
    EXPECT_EQ(lakes.Polygons, 0);
    // Class 2 belongs to the Coast layer but only to its detailed cells, so it must be missing
    // from the root.
    EXPECT_EQ(coast.RoadsByThickness.count(DenseCityRoadThickness(2)), 0u);
    // Asserted first because at() throws when the key is missing. The root must hold every road of
    // class 0, not a selection.
    ASSERT_EQ(coast.RoadsByThickness.count(DenseCityRoadThickness(0)), 1u);
    EXPECT_EQ(coast.RoadsByThickness.at(DenseCityRoadThickness(0)), TheTown().Counts.Roads[0]);
    // Suburb names are in the root and street labels are not, so the number lies strictly between
    // none and all.
    EXPECT_GT(towns.Labels, 0);
    EXPECT_LT(towns.Labels, TheTown().Counts.Labels);
}

INSTANTIATE_TEST_SUITE_P(Projections, DenseCity, ::testing::Values(mpNZTM, mpEPSG3857),
                         [](const auto& info) { return info.param == mpNZTM ? "NZTM" : "WebMercator"; });
