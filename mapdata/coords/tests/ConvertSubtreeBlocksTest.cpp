/*
 * Checks that ConvertSubtreeBlocks rewrites the map blocks of a whole tree in place and returns
 * how many it converted. The expected bytes come from running the reprojector directly on a copy
 * of each block, so the test compares the tree walk with the plain block conversion. One tree is
 * built, converted to Web Mercator, and then reused for the calls that must change nothing.
 */
#include "mapdata/coords/B8ControlerDataConversion.h"

#include <gtest/gtest.h>

#include "foundation/base/QMapEnums.h"
#include "foundation/objects/QObserver.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using testsupport::MOBlockBuilder;

namespace {

TQMOBlock Line(TPoint a, TPoint b) { return MOBlockBuilder().Points(mokPolyline, {a, b}).Build(); }

std::vector<uint8_t> Bytes(const TQCBaseMO& mo)
{
    return std::vector<uint8_t>(mo.GetBlock(), mo.GetBlock() + mo.GetMapDataSize());
}

// Takes the block by value because ReprojectBlock works in place; the caller's original stays
// usable as input data.
TQMOBlock Converted(TQMOBlock b, int from, int to)
{
    TQSQMDReprojector r;
    EXPECT_TRUE(r.ReprojectBlock(b.data(), b.size(), true, TQToProjection{to}, TQFromProjection{from}));
    return b;
}

} // namespace

TEST(DataConversion, ConvertSubtreeBlocks)
{
    TQObserverManager::ReleaseInstance();
    auto* projections = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    TB8ControlerDataConversion* dc = TB8ControlerDataConversion::Instance();

    // root (collection) > folder > styled collection; root > collection with
    // an object the reprojection cannot take; root > empty collection.
    const TQMOBlock a = Line({17489960, 54276240}, {17500000, 54300000});
    const TQMOBlock b = Line({17568000, 59200000}, {17600000, 59210000});
    // A valid polyline precedes the raw entry, so the unchanged bytes checked below also show that
    // the block is not left half converted.
    const TQMOBlock bad = MOBlockBuilder().Points(mokPolyline, {{17489960, 54276240}}).Raw(0, {1, 2, 3, 4}).Build();
    auto root = NewItem<TQCBaseMO>(nullptr, 1, "root");
    root->SetMapData(static_cast<int32_t>(a.size()), a.data());
    auto folderOwned = NewItem<TQC>(nullptr, 2, "folder");
    // AdoptChild takes over the owning pointer, so a raw one is kept for the later checks.
    TQC* folder = folderOwned.get();
    root->AdoptChild(std::move(folderOwned));
    auto styledOwned = NewItem<TQMOProxy>(nullptr, 3, "styled");
    TQMOProxy* styled = styledOwned.get();
    folder->AdoptChild(std::move(styledOwned));
    styled->SetMapData(static_cast<int32_t>(b.size()), b.data());
    styled->SetProjection(mpNZTM, false);
    const uint8_t* copy = nullptr;
    // Makes the item cache a Web Mercator copy; without it the check for a cleared cache below
    // would prove nothing.
    ASSERT_TRUE(styled->GetMapDataIn(mpEPSG3857, copy));
    auto badOwned = NewItem<TQCBaseMO>(nullptr, 4, "bad");
    TQCBaseMO* damaged = badOwned.get();
    root->AdoptChild(std::move(badOwned));
    damaged->SetMapData(static_cast<int32_t>(bad.size()), bad.data());
    root->AdoptChild(NewItem<TQCBaseMO>(nullptr, 5, "empty"));

    // The two are root and styled: folder and empty were given no block, and the damaged one fails
    // without stopping the walk.
    EXPECT_EQ(dc->ConvertSubtreeBlocks(root.get(), mpNZTM, mpEPSG3857), 2);
    EXPECT_EQ(Bytes(*root), Converted(a, rpNZTM, rpWebMercator));
    EXPECT_EQ(Bytes(*styled), Converted(b, rpNZTM, rpWebMercator));
    EXPECT_EQ(Bytes(*damaged), bad); // left as it was
    EXPECT_EQ(styled->GetCachedProjection(), 0); // its old copy is gone

    // Equal or unsupported codes convert nothing.
    EXPECT_EQ(dc->ConvertSubtreeBlocks(root.get(), mpEPSG3857, mpEPSG3857), 0);
    EXPECT_EQ(dc->ConvertSubtreeBlocks(root.get(), mpWGS84, mpNZTM), 0);
    EXPECT_EQ(dc->ConvertSubtreeBlocks(nullptr, mpNZTM, mpEPSG3857), 0);
    EXPECT_EQ(Bytes(*root), Converted(a, rpNZTM, rpWebMercator));

    // A plain item below is passed over; a lone collection converts itself.
    EXPECT_EQ(dc->ConvertSubtreeBlocks(styled, mpEPSG3857, mpNZTM), 1);
    // Frees the tree while the projection controller and the observer manager still exist.
    root.reset();
    delete projections;
    TQObserverManager::ReleaseInstance();
}
