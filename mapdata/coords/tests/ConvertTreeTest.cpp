#include "mapdata/coords/B8ControlerDataConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/NZPoints.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8Goto.h"
#include "mapdata/coords/tests/support/NzGrid.h"

using Points = std::vector<std::pair<double, double>>;
using testsupport::MOBlockBuilder;

using testsupport::RealGrid;

namespace {

TPoint Dm(double e, double n)
{
    return {static_cast<int32_t>(std::lround(e * 10)), static_cast<int32_t>(std::lround(n * 10))};
}

// A tree of collections (one nested in another) and saved locations over
// NZMG points: a plain container holding them all.
struct Tree {
    std::unique_ptr<TQC> root = NewItem<TQC>(nullptr, -1, "User data");
    std::vector<TQCBaseMO*> collections;
    std::vector<TB8Goto*> locations;
    std::vector<TPoint> points; // NZMG decimetres, in the order they were placed

    TQCBaseMO* AddCollection(TQC* parent, const std::vector<TPoint>& pts)
    {
        auto c = NewItem<TQCBaseMO>();
        const TQMOBlock block = MOBlockBuilder().Points(mokPolyline, pts).Build();
        EXPECT_TRUE(c->SetMapData(static_cast<int32_t>(block.size()), block.data()));
        TQCBaseMO* raw = c.get();
        parent->AdoptChild(std::move(c));
        collections.push_back(raw);
        return raw;
    }

    TB8Goto* AddLocation(TPoint at, uint8_t projection)
    {
        auto g = NewItem<TB8Goto>();
        g->SetCoordinateProjection(projection);
        g->SetViewLeft(at.X);
        g->SetViewTop(at.Y);
        g->SetViewWidth(20000);
        g->SetViewHeight(15000);
        TB8Goto* raw = g.get();
        root->AdoptChild(std::move(g));
        locations.push_back(raw);
        return raw;
    }

    std::vector<std::vector<uint8_t>> Blocks() const
    {
        std::vector<std::vector<uint8_t>> all;
        for (TQCBaseMO* c : collections) {
            int32_t size = 0;
            const uint8_t* b = c->GetMapData(size);
            all.emplace_back(b, b + size);
        }
        return all;
    }
};

} // namespace

// Collections and saved locations go from NZMG to NZTM as PROJ takes
// EPSG:27200 to EPSG:2193 (with the NTv2 grid), to the decimetre.
TEST(ConvertTreeVsProj, NZMGToNZTM)
{
    ASSERT_TRUE(std::filesystem::exists(RealGrid)) << RealGrid << " (Debian package proj-data) is missing";
    TB8ControlerDataConversion* dc = TB8ControlerDataConversion::Instance();
    dc->GetReprojector().SetGridFile(RealGrid);

    const Points geo = testsupport::MainlandPoints(300);
    const Points nzmg = testsupport::RunCs2cs("EPSG:4272", "EPSG:27200", geo); // out: E, N
    ASSERT_EQ(nzmg.size(), geo.size());
    Tree tree;
    std::vector<TPoint> pts;
    for (auto [e, n] : nzmg)
        pts.push_back(Dm(e, n));
    // Three collections of 100 points, the last one nested in the second,
    // and ten saved locations at the first ten points.
    tree.AddCollection(tree.root.get(), {pts.begin(), pts.begin() + 100});
    TQCBaseMO* second = tree.AddCollection(tree.root.get(), {pts.begin() + 100, pts.begin() + 200});
    tree.AddCollection(second, {pts.begin() + 200, pts.end()});
    for (int i = 0; i < 10; ++i)
        tree.AddLocation(pts[static_cast<size_t>(i)], 1);
    TB8Goto* alreadyNZTM = tree.AddLocation({17000000, 54000000}, 2);

    Points in;
    for (const TPoint& p : pts)
        in.emplace_back(p.X / 10.0, p.Y / 10.0);
    const Points ref = testsupport::RunCs2cs("EPSG:27200", "EPSG:2193", in); // out: N, E
    ASSERT_EQ(ref.size(), in.size());

    std::vector<TQCChangeFlags> seen;
    TQObserverHandler h([&](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { seen.push_back(f); }, "t");
    TQObserverManager::Instance()->Subscribe(&seen, tree.root.get(), h, 0xFFFF, true);
    EXPECT_EQ(dc->ConvertTree(tree.root.get(), mpNZMG, mpNZTM), 3 + 10);
    TQObserverManager::Instance()->UnsubscribeAll(&seen);
    ASSERT_EQ(seen.size(), 1u); // one notification at the end of the update
    EXPECT_TRUE(seen[0] & cfMapObjectContent);

    double worst = 0;
    size_t k = 0;
    for (TQCBaseMO* c : tree.collections) {
        const auto got = GetMapObjectPointList(c->GetBlock(), 1);
        for (const TPoint& p : got) {
            worst = std::max({worst, std::fabs(p.X / 10.0 - ref[k].second), std::fabs(p.Y / 10.0 - ref[k].first)});
            ++k;
        }
        EXPECT_EQ(GetMapDataBlockBounds(c->GetBlock()), GetMapObjectBounds(GetMapObjectEntry(c->GetBlock(), 1)));
    }
    ASSERT_EQ(k, pts.size());
    for (int i = 0; i < 10; ++i) {
        const TB8Goto* g = tree.locations[static_cast<size_t>(i)];
        EXPECT_EQ(g->GetCoordinateProjection(), 2);
        EXPECT_EQ(g->GetViewWidth(), 20000);
        worst = std::max({worst, std::fabs(g->GetViewLeft() / 10.0 - ref[static_cast<size_t>(i)].second),
                          std::fabs(g->GetViewTop() / 10.0 - ref[static_cast<size_t>(i)].first)});
    }
    // A location already in NZTM is not moved again.
    EXPECT_EQ(alreadyNZTM->GetViewLeft(), 17000000);
    EXPECT_EQ(alreadyNZTM->GetViewTop(), 54000000);
    std::printf("ConvertTree NZMG->NZTM worst per axis: %.4f m\n", worst);
    EXPECT_LE(worst, 0.1);
    TB8ControlerDataConversion::ReleaseInstance();
}

// A collection that cannot be converted part way through the tree leaves
// every block and every location as it was.
TEST(ConvertTree, FailurePartWayChangesNothing)
{
    TB8ControlerDataConversion* dc = TB8ControlerDataConversion::Instance();
    dc->GetReprojector().SetGridFile("");
    Tree tree;
    tree.AddCollection(tree.root.get(), {{25000000, 60000000}, {25010000, 60010000}});
    tree.AddLocation({25000000, 60000000}, 1);
    TQCBaseMO* middle = tree.AddCollection(tree.root.get(), {{26000000, 61000000}, {26010000, 61010000}});
    // East of the NZMG grid's extent: no datum to take it to.
    tree.AddCollection(middle, {{26000000, 61000000}, {39000000, 61000000}});
    tree.AddCollection(tree.root.get(), {{27000000, 62000000}});
    const auto before = tree.Blocks();

    EXPECT_EQ(dc->ConvertTree(tree.root.get(), mpNZMG, mpNZTM), 0);
    EXPECT_EQ(tree.Blocks(), before);
    EXPECT_EQ(tree.locations[0]->GetViewLeft(), 25000000);
    EXPECT_EQ(tree.locations[0]->GetCoordinateProjection(), 1);

    // The same tree without the bad collection converts whole.
    delete tree.collections[2];
    tree.collections.erase(tree.collections.begin() + 2);
    EXPECT_EQ(dc->ConvertTree(tree.root.get(), mpNZMG, mpNZTM), 4);
    EXPECT_NE(tree.Blocks()[0], before[0]);
    EXPECT_EQ(tree.locations[0]->GetCoordinateProjection(), 2);

    // Unsupported or equal codes convert nothing.
    const auto now = tree.Blocks();
    EXPECT_EQ(dc->ConvertTree(tree.root.get(), mpNZTM, mpNZTM), 0);
    EXPECT_EQ(dc->ConvertTree(tree.root.get(), mpWGS84, mpNZTM), 0);
    EXPECT_EQ(tree.Blocks(), now);
    TB8ControlerDataConversion::ReleaseInstance();
}
