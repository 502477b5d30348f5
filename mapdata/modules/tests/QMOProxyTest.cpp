/*
 * Tests the map object collections: their style properties, the copy of their block in another
 * projection, texture loading, object IDs, and the functions that apply a style to a whole
 * subtree. Blocks come from MOBlockBuilder, go into a collection through SetBlock, and are
 * compared byte for byte or through the block functions. ProxyTest gives each test fresh ID and
 * observer managers and a projection controller, and records in Log the flags of notifications
 * from an item passed to Watch. Expected reprojections are made by running the reprojector
 * directly, apart from the collection's own cache.
 */
#include "mapdata/modules/QMOProxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "foundation/base/QMapEnums.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/QSQMDReprojector.h"
#include "mapdata/modules/QCVTVItemID.h"
#include "mapdata/objects/QMOBlockEdit.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using testsupport::MOBlockBuilder;

namespace {

// Wellington and Auckland in NZTM decimetres.
constexpr TPoint kWellington{17489960, 54276240};
constexpr TPoint kAuckland{17568000, 59200000};

// Gives three objects in a fixed order: a line of two points, a text point and a stretched text.
// Later tests rely on the count of 3 and on object 1 being the line.
TQMOBlock NZTMBlock()
{
    return MOBlockBuilder()
        .Points(mokPolyline, {kWellington, kAuckland})
        .TextPoint(kWellington, "Wellington")
        .StretchedText({17500000, 54300000}, "Harbour", 400)
        .Build();
}

// The block as the reprojector converts it on its own.
TQMOBlock Reprojected(TQMOBlock block, int from, int to)
{
    TQSQMDReprojector r;
    // The conversion works in place on the by-value parameter, so the caller's block stays
    // unchanged and can still be compared with the result.
    EXPECT_TRUE(r.ReprojectBlock(block.data(), block.size(), true, TQToProjection{to}, TQFromProjection{from}))
        << r.GetLastError();
    return block;
}

// Takes the length from the block itself. A null block gives an empty vector, so a comparison
// fails cleanly instead of reading through null.
std::vector<uint8_t> Bytes(const uint8_t* block)
{
    return block ? std::vector<uint8_t>(block, block + GetMapDataBlockSize(block)) : std::vector<uint8_t>{};
}

// ASSERT_TRUE inside a helper leaves the helper and not the test, so a refused block is reported
// but the calling test runs on.
void SetBlock(TQCBaseMO* mo, const TQMOBlock& b) { ASSERT_TRUE(mo->SetMapData(static_cast<int32_t>(b.size()), b.data())); }

// A collection whose data is NZTM unless told otherwise.
class TTestProxy : public TQMOProxy {
public:
    using TQMOProxy::TQMOProxy;
    // Open to change during a test, so that a projection already resolved can be told from one
    // that is asked for again; DefaultAsked counts the questions.
    uint8_t Default = mpNZTM;
    int DefaultAsked = 0;
    uint8_t GetDefaultProjection() override
    {
        ++DefaultAsked;
        return Default;
    }
};

class ProxyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both managers are singletons, so they are released before and after each test to keep
        // IDs and subscriptions from passing from one test to the next.
        TQUniqueIDManager::ReleaseInstance();
        TQObserverManager::ReleaseInstance();
        Controler = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    }
    void TearDown() override
    {
        delete Controler;
        // The texture test installs a loader that refers to a local counter, so the loader must
        // not stay in place once that test has ended.
        SetTextureBitmapLoader(nullptr);
        TQObserverManager::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    void Watch(TQCItem* item)
    {
        // The mask has all 32 bits set, so no notification is filtered out and an empty Log means
        // that none was sent.
        TQObserverManager::Instance()->Subscribe(this, item, TQObserverHandler::Method(this, &ProxyTest::Hear),
                                                 0xFFFFFFFF, false);
    }
    void Hear(TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { Log.push_back(f); }
    std::vector<TQCChangeFlags> Log;
    TQControlerMapDataProjection* Controler = nullptr;
};

} // namespace

// ---- properties ------------------------------------------------------------------

TEST_F(ProxyTest, DefaultsSurviveSaveAndLoad)
{
    auto proxy = NewItem<TQMOProxy>(nullptr, 5, "roads");
    EXPECT_EQ(proxy->GetPropertyCount(), 24);
    // The packed item was never altered, so the bytes carry plain defaults; the second item is
    // then given other values before it is read over.
    std::vector<uint8_t> packed = PackItem(proxy.get(), false, true);
    auto back = NewItem<TQMOProxy>(nullptr, 6, "back");
    // Values unlike the defaults, so that reading them back shows.
    back->SetLineColor(1);
    back->SetFillColor(2);
    back->SetTextureColorKey(3);
    back->SetTextFont("Courier");
    back->SetTextSize(20);
    back->SetOpacity(7);
    back->SetCommentsID(9);
    back->SetShow(false);
    back->SetEndShowScale(5);
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    EXPECT_EQ(back->GetLineColor(), 0x808080u);
    EXPECT_EQ(back->GetFillColor(), 0xFFFFFFu);
    EXPECT_EQ(back->GetTextureColorKey(), 0xFF00FFu);
    EXPECT_EQ(back->GetTextFont(), "Arial");
    EXPECT_EQ(back->GetTextSize(), 8);
    EXPECT_EQ(back->GetOpacity(), 255);
    EXPECT_EQ(back->GetCommentsID(), -1);
    EXPECT_EQ(back->GetTextureIndex(), -1);
    EXPECT_TRUE(back->GetShow());
    // The subitems switch, start scale, line width, fill and antialias were not altered above, so
    // for them the test shows just that loading leaves the defaults in place.
    EXPECT_TRUE(back->GetShowSubitems());
    EXPECT_EQ(back->GetStartShowScale(), 0.0);
    EXPECT_EQ(back->GetEndShowScale(), 999999.0);
    EXPECT_EQ(back->GetLineWidth(), 1);
    EXPECT_FALSE(back->GetFill());
    EXPECT_FALSE(back->GetAntialias());
}

TEST_F(ProxyTest, EveryPropertyRoundTrips)
{
    auto proxy = NewItem<TQMOProxy>(nullptr, 5, "roads");
    const TQMOBlock b = NZTMBlock();
    SetBlock(proxy.get(), b);
    proxy->SetShowSubitems(false);
    proxy->SetStartShowScale(0.25);
    proxy->SetEndShowScale(12.5);
    // Changes the projection the data is said to be in without converting it: the block is still
    // expected to equal the NZTM bytes after loading.
    proxy->SetProjection(mpEPSG3857, false);
    proxy->SetLineWidth(3);
    proxy->SetLineStyle(4);
    proxy->SetFill(true);
    proxy->SetFillColor(0x123456);
    proxy->SetFillStyle(6);
    proxy->SetTextureIndex(11);
    proxy->SetFillTexture("C:\\Textures\\sand.bmp");
    proxy->SetTextColor(0x00FF00);
    proxy->SetAntialias(true);
    std::vector<uint8_t> packed = PackItem(proxy.get(), false, true);
    auto back = NewItem<TQMOProxy>(nullptr, 6, "back");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    // Begins at 2, so properties 0 and 1 are not compared. The tag in the trace tells which
    // property failed.
    for (int i = 2; i < proxy->GetPropertyCount(); ++i) {
        SCOPED_TRACE(proxy->GetPropertyTag(i));
        EXPECT_EQ(back->FormatPropertyValue(i), proxy->FormatPropertyValue(i));
        EXPECT_EQ(back->GetPropertyString(i), proxy->GetPropertyString(i));
    }
    EXPECT_EQ(Bytes(back->GetBlock()), b);
    // The directory given to SetFillTexture is gone, with backslashes taken as separators on every
    // platform.
    EXPECT_EQ(back->GetFillTexture(), "sand.bmp");
    EXPECT_EQ(back->GetStoredProjection(), mpEPSG3857);
}

TEST_F(ProxyTest, StyleValuesAreLimitedAsRead)
{
    auto proxy = NewItem<TQMOProxy>();
    // The typed setter and the property setter treat a large value differently. Here 130 comes
    // back as 2, which is 130 - 128; through the property, 130 and 12 are both held at 8, the
    // highest line style.
    proxy->SetLineStyle(130);
    EXPECT_EQ(proxy->GetLineStyle(), 2);
    proxy->SetPropertyNumber(TQMOProxy::piLineStyle, 130);
    EXPECT_EQ(proxy->GetLineStyle(), 8);
    EXPECT_EQ(proxy->GetPropertyNumber(TQMOProxy::piLineStyle), 8);
    proxy->SetPropertyNumber(TQMOProxy::piLineStyle, 12);
    EXPECT_EQ(proxy->GetLineStyle(), 8);
    proxy->SetLineStyle(1);
    EXPECT_EQ(proxy->GetPropertyString(TQMOProxy::piLineStyle), "Dash");

    proxy->SetFillStyleFromValue(129);
    EXPECT_EQ(proxy->GetFillStyle(), 1);
    // Out of range for fill styles, whose highest value is 7, so 9.4 ends there and reads as
    // "Diagonal Cross".
    proxy->SetPropertyNumber(TQMOProxy::piFillStyle, 9.4);
    EXPECT_EQ(proxy->GetFillStyle(), 7);
    EXPECT_EQ(proxy->GetPropertyString(TQMOProxy::piFillStyle), "Diagonal Cross");
    TQStringList list;
    proxy->GetPropertyListItems(TQMOProxy::piFillStyle, list);
    EXPECT_EQ(list.front(), "Solid");

    proxy->SetPropertyNumber(TQMOProxy::piTextureColorKey, 0x1FFFFFF);
    EXPECT_EQ(proxy->GetTextureColorKey(), 0xFFFFFFu);
    // Shows that the key is limited and not masked: the low 24 bits of -5 would be 0xFFFFFB,
    // whereas the limit gives 0.
    proxy->SetPropertyNumber(TQMOProxy::piTextureColorKey, -5);
    EXPECT_EQ(proxy->GetTextureColorKey(), 0u);
    proxy->SetPropertyNumber(TQMOProxy::piLineWidth, 2.5); // rounded, halves to even
    EXPECT_EQ(proxy->GetLineWidth(), 2);
}

TEST_F(ProxyTest, SettersNotifyOnlyChanges)
{
    auto proxy = NewItem<TQMOProxy>();
    Watch(proxy.get());
    struct Row {
        const char* name;
        std::function<void(TQMOProxy&)> set;
        TQCChangeFlags flags;
    };
    // Each value differs from what the new item holds, so the first call is a real change. The
    // flags 66 are 64 + 2; the texture settings and the comments ID send the 2 alone.
    const Row rows[] = {
        {"show", [](TQMOProxy& p) { p.SetShow(false); }, 66},
        {"show subitems", [](TQMOProxy& p) { p.SetShowSubitems(false); }, 66},
        {"start scale", [](TQMOProxy& p) { p.SetStartShowScale(1); }, 66},
        {"end scale", [](TQMOProxy& p) { p.SetEndShowScale(2); }, 66},
        {"line colour", [](TQMOProxy& p) { p.SetLineColor(5); }, 66},
        {"line width", [](TQMOProxy& p) { p.SetLineWidth(4); }, 66},
        {"line style", [](TQMOProxy& p) { p.SetLineStyle(3); }, 66},
        {"fill", [](TQMOProxy& p) { p.SetFill(true); }, 66},
        {"fill colour", [](TQMOProxy& p) { p.SetFillColor(1); }, 66},
        {"fill style", [](TQMOProxy& p) { p.SetFillStyle(2); }, 66},
        {"texture index", [](TQMOProxy& p) { p.SetTextureIndex(4); }, 2},
        {"fill texture", [](TQMOProxy& p) { p.SetFillTexture("/a/b.png"); }, 2},
        {"texture key", [](TQMOProxy& p) { p.SetTextureColorKey(1); }, 2},
        {"text colour", [](TQMOProxy& p) { p.SetTextColor(9); }, 66},
        {"text size", [](TQMOProxy& p) { p.SetTextSize(12); }, 66},
        {"text font", [](TQMOProxy& p) { p.SetTextFont("Tahoma"); }, 66},
        {"opacity", [](TQMOProxy& p) { p.SetOpacity(128); }, 66},
        {"antialias", [](TQMOProxy& p) { p.SetAntialias(true); }, 66},
        {"comments ID", [](TQMOProxy& p) { p.SetCommentsID(3); }, 2},
        {"projection", [](TQMOProxy& p) { p.SetProjection(mpNZMG, true); }, 66},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Log.clear();
        r.set(*proxy);
        EXPECT_EQ(Log, std::vector<TQCChangeFlags>{r.flags});
        Log.clear();
        // The same call again finds the value already set and must send nothing.
        r.set(*proxy);
        EXPECT_TRUE(Log.empty());
    }
    // The generic string setter of the texture stores as given, silently.
    Log.clear();
    proxy->SetPropertyString(TQMOProxy::piFillTexture, "dir/x.bmp");
    EXPECT_EQ(proxy->GetFillTexture(), "dir/x.bmp");
    EXPECT_TRUE(Log.empty());
}

TEST_F(ProxyTest, ProjectionProperty)
{
    auto proxy = NewItem<TTestProxy>();
    Watch(proxy.get());
    // 0 is resolved once, through the default, and kept.
    EXPECT_EQ(proxy->GetStoredProjection(), 0);
    // Reading the property is what resolves the 0; GetStoredProjection just before it returns the
    // raw value and does not.
    EXPECT_EQ(proxy->GetPropertyString(TQMOProxyBase::piMapDataProjection), "NZTM");
    EXPECT_EQ(proxy->GetStoredProjection(), mpNZTM);
    // With another default now on offer, the answer must stay NZTM and the count must stay at 1,
    // which shows that the first result was stored. Log is still empty, so resolving is silent.
    proxy->Default = mpEPSG3857;
    EXPECT_EQ(proxy->GetProjection(), mpNZTM);
    EXPECT_EQ(proxy->DefaultAsked, 1);
    EXPECT_TRUE(Log.empty());

    // Valid numbers run from 0 to 5, as in the list of names below. Values outside are ignored,
    // not moved to the nearest limit as the style numbers are, and send no notification.
    proxy->SetPropertyNumber(TQMOProxyBase::piMapDataProjection, 7);
    proxy->SetPropertyNumber(TQMOProxyBase::piMapDataProjection, -1);
    EXPECT_EQ(proxy->GetProjection(), mpNZTM);
    EXPECT_TRUE(Log.empty());
    proxy->SetPropertyNumber(TQMOProxyBase::piMapDataProjection, 5);
    EXPECT_EQ(Log, std::vector<TQCChangeFlags>{66});
    EXPECT_EQ(proxy->GetPropertyNumber(TQMOProxyBase::piMapDataProjection), 5);
    EXPECT_EQ(proxy->GetPropertyString(TQMOProxyBase::piMapDataProjection), "EPSG3857");
    TQStringList list;
    proxy->GetPropertyListItems(TQMOProxyBase::piMapDataProjection, list);
    EXPECT_EQ(list, (TQStringList{"Unknown", "NZMG", "NZTM", "WGS84", "NZGD49", "EPSG3857"}));
    EXPECT_EQ(proxy->GetPropertyString(TQMOProxyBase::piStartShowScale), "0.00");
}

// ---- the reprojected copy ------------------------------------------------------------

TEST_F(ProxyTest, ReprojectedCopyInBothDirections)
{
    const TQMOBlock nztm = NZTMBlock();
    const TQMOBlock webMercator = Reprojected(nztm, rpNZTM, rpWebMercator);
    // Guards the comparisons that follow: if the conversion changed nothing, they could not tell a
    // copy from the original.
    ASSERT_NE(webMercator, nztm);

    auto tm = NewItem<TTestProxy>();
    SetBlock(tm.get(), nztm);
    const uint8_t* block = nullptr;
    // Asking for the projection the data is already in hands out the collection's own block, with
    // no copy made.
    ASSERT_TRUE(tm->GetMapDataIn(mpNZTM, block));
    EXPECT_EQ(block, tm->GetBlock());
    ASSERT_TRUE(tm->GetMapDataIn(mpEPSG3857, block));
    EXPECT_NE(block, tm->GetBlock());
    EXPECT_EQ(Bytes(block), webMercator);
    EXPECT_EQ(Bytes(tm->GetBlock()), nztm); // the own block stays as it was
    const uint8_t* again = nullptr;
    ASSERT_TRUE(tm->GetMapDataIn(mpEPSG3857, again));
    EXPECT_EQ(again, block); // made once

    auto wm = NewItem<TTestProxy>();
    // Has to be set before the projection is first asked for, because a resolved default is kept
    // from then on.
    wm->Default = mpEPSG3857;
    SetBlock(wm.get(), webMercator);
    ASSERT_TRUE(wm->GetMapDataIn(mpNZTM, block));
    EXPECT_EQ(Bytes(block), Reprojected(webMercator, rpWebMercator, rpNZTM));
    // Back where it started, to within a decimetre.
    const auto start = GetMapObjectPointList(nztm.data(), 1);
    const auto there = GetMapObjectPointList(block, 1);
    // ASSERT stops the test here if the counts differ, since the loop indexes both lists with the
    // length of the first.
    ASSERT_EQ(there.size(), start.size());
    for (size_t i = 0; i < start.size(); ++i) {
        EXPECT_LE(std::abs(there[i].X - start[i].X), 1);
        EXPECT_LE(std::abs(there[i].Y - start[i].Y), 1);
    }
}

TEST_F(ProxyTest, FailedReprojectionGivesAnEmptyCopy)
{
    auto tm = NewItem<TTestProxy>();
    // A junk address that is not null, so the check below proves that a failed call overwrites the
    // pointer with null. It is never read through.
    const uint8_t* block = reinterpret_cast<const uint8_t*>(1);
    EXPECT_FALSE(tm->GetMapDataIn(mpEPSG3857, block)); // no block at all
    EXPECT_EQ(block, nullptr);

    SetBlock(tm.get(), NZTMBlock());
    // With a block present, failure looks different: the call returns false but hands out a valid
    // block of 32 bytes with no objects, which a caller can walk as usual.
    EXPECT_FALSE(tm->GetMapDataIn(mpWGS84, block)); // geographic: not a map grid
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GetMapDataBlockSize(block), 32u);
    EXPECT_EQ(GetMapObjectCount(block), 0);
    EXPECT_EQ(GetMapDataBlockBounds(block), kEmptyRect);
    // Rectangles are given as left, top, right, bottom, with the top the larger number. Even one
    // around the origin must not meet the empty copy.
    EXPECT_FALSE(tm->IntersectsRect(TRect{-100, 100, 100, -100}, mpWGS84));
    // A later good copy for another projection reports its own success.
    EXPECT_TRUE(tm->GetMapDataIn(mpEPSG3857, block));
    EXPECT_EQ(GetMapObjectCount(block), 3);
}

TEST_F(ProxyTest, CopyIsDroppedWhenTheBlockChanges)
{
    auto tm = NewItem<TTestProxy>();
    SetBlock(tm.get(), NZTMBlock());
    const uint8_t* block = nullptr;
    ASSERT_TRUE(tm->GetMapDataIn(mpEPSG3857, block));
    ASSERT_EQ(tm->GetCachedProjection(), mpEPSG3857);

    struct Change {
        const char* name;
        std::function<void(TTestProxy&)> apply;
    };
    // Differs from the usual block in kind and number of points, so a stale copy could not pass
    // for the new one.
    const TQMOBlock other = MOBlockBuilder().Points(mokPolygon, {kWellington, kAuckland, {17600000, 57000000}}).Build();
    const Change changes[] = {
        {"new block", [&](TTestProxy& p) { p.SetMapData(static_cast<int32_t>(other.size()), other.data()); }},
        {"appended", [&](TTestProxy& p) { p.AppendMapData(other.data(), false); }},
        {"assigned", [&](TTestProxy& p) { p.AssignMapData(NZTMBlock().data(), false); }},
        {"text height", [&](TTestProxy& p) { p.SetStretchedTextHeight(0, 900); }},
        {"cleared in place", [&](TTestProxy& p) { p.ClearMapData(false, false); }},
        {"reset", [&](TTestProxy& p) { p.ResetToSingleObject(mokPolyline, true, false, 0); }},
        {"edited in place, content notified",
         [&](TTestProxy& p) {
             // Puts the standard block back, so that object 1 is the line whose first point is
             // moved below.
             p.AssignMapData(NZTMBlock().data(), false);
             // The assignment has just dropped the cached copy, so a new one is made here. Without
             // it the cache would be empty already, and the row would prove nothing about Notify.
             p.GetMapDataIn(mpEPSG3857, block);
             // This writes straight into the block, past the collection's own methods, so the
             // bounds kept in the block are updated by hand, the object's first and then the whole
             // block's.
             WriteBlockPoint(GetMapObjectData(p.GetBlock(), 1), 0, {17000000, 50000000});
             UpdateMapObjectBounds(p.GetBlock(), 1);
             UpdateMapDataBlockBounds(p.GetBlock());
             // Nothing else tells the collection about the direct edit; this notification has to
             // drop the copy.
             p.Notify(&p, cfMapObjectContent, true);
         }},
        {"projection", [&](TTestProxy& p) { p.SetProjection(mpNZMG, false); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        // Sets the starting point for each row again: NZTM data, at least one object and a cached
        // Web Mercator copy.
        tm->SetProjection(mpNZTM, false);
        if (tm->GetObjectCount() == 0)
            tm->AssignMapData(NZTMBlock().data(), false);
        ASSERT_TRUE(tm->GetMapDataIn(mpEPSG3857, block));
        ASSERT_EQ(tm->GetCachedProjection(), mpEPSG3857);
        c.apply(*tm);
        // A cached projection of 0 means that no copy is held.
        EXPECT_EQ(tm->GetCachedProjection(), 0);
        // The next copy is the new block, converted.
        if (tm->GetProjection() == mpNZTM && tm->GetObjectCount() > 0) {
            // Takes the bytes as they are after the change and converts them separately. Rows that
            // leave no objects or another projection do not get this far.
            TQMOBlock own(tm->GetBlock(), tm->GetBlock() + tm->GetMapDataSize());
            ASSERT_TRUE(tm->GetMapDataIn(mpEPSG3857, block));
            EXPECT_EQ(Bytes(block), Reprojected(own, rpNZTM, rpWebMercator));
        }
    }
}

TEST_F(ProxyTest, IntersectsRectInEachProjection)
{
    auto tm = NewItem<TTestProxy>();
    const TQMOBlock empty = MOBlockBuilder().Build();
    SetBlock(tm.get(), empty);
    // An empty collection meets nothing, not even a rectangle around the origin.
    EXPECT_FALSE(tm->IntersectsRect(TRect{-1000, 1000, 1000, -1000}, mpNZTM));

    SetBlock(tm.get(), NZTMBlock());
    const TRect own = GetMapDataBlockBounds(tm->GetBlock());
    EXPECT_TRUE(tm->IntersectsRect(own, mpNZTM));
    // Edges count.
    EXPECT_TRUE(tm->IntersectsRect(TRect{own.Right, own.Top + 10, own.Right + 10, own.Top}, mpNZTM));
    // One unit past the right edge no longer touches, while the rectangle before it, which starts
    // exactly on the edge, does.
    EXPECT_FALSE(tm->IntersectsRect(TRect{own.Right + 1, own.Top, own.Right + 10, own.Bottom}, mpNZTM));

    // In Web Mercator, before any copy: the converted bounds.
    TRect converted;
    // The controller's own conversion of the bounds serves as the expected area, since no
    // converted copy of the block exists yet.
    ASSERT_EQ(Controler->ConvertRect(mpNZTM, mpEPSG3857, converted, own), cpDone);
    EXPECT_TRUE(tm->IntersectsRect(converted, mpEPSG3857));
    EXPECT_FALSE(tm->IntersectsRect(own, mpEPSG3857)); // NZTM numbers are far off in Web Mercator
    // With a copy: its own bounds.
    const uint8_t* block = nullptr;
    ASSERT_TRUE(tm->GetMapDataIn(mpEPSG3857, block));
    const TRect copyBounds = GetMapDataBlockBounds(block);
    // A rectangle of no width or height on the top left corner of the copy's bounds; it meets them
    // because edges count.
    EXPECT_TRUE(tm->IntersectsRect(TRect{copyBounds.Left, copyBounds.Top, copyBounds.Left, copyBounds.Top}, mpEPSG3857));
}

// ---- user collections --------------------------------------------------------------------

namespace {

// Looks for textures in the test's own directory. An empty name gives an empty path and not the
// path of the directory itself.
class TTextureProxy : public TQMOUserProxy {
public:
    using TQMOUserProxy::TQMOUserProxy;
    std::string Folder;
    void ResolveTexturePath(const std::string& name, std::string& path) override
    {
        path = name.empty() ? std::string() : Folder + "/" + name;
    }
};

// A stand-in bitmap: the loader's answers are only compared.
std::shared_ptr<platform::TBitmap32> FakeBitmap(int tag)
{
    // The returned pointer shares ownership of the int but carries its address as a bitmap
    // pointer. It may be compared and released, never read through. Two results held at the same
    // time have different addresses, which is what the reload check needs.
    auto owner = std::make_shared<int>(tag);
    return std::shared_ptr<platform::TBitmap32>(owner, reinterpret_cast<platform::TBitmap32*>(owner.get()));
}

} // namespace

TEST_F(ProxyTest, FillTextureBitmapIsCachedAndNotRetried)
{
    // The process ID in the name keeps test runs going on side by side out of each other's files.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("brakon-tex-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    // One byte is enough, because the file only has to exist; the loader installed below never
    // opens it.
    std::ofstream(folder + "/grass.bmp") << "x";
    std::ofstream(folder + "/bad.bmp") << "x";
    int loads = 0;
    SetTextureBitmapLoader([&](const std::string& path) -> std::shared_ptr<platform::TBitmap32> {
        ++loads;
        // Stands for a file that exists but cannot be decoded, and shows that the exception does
        // not get out of GetFillTextureBitmap.
        if (path.find("bad") != std::string::npos)
            throw std::runtime_error("not a bitmap");
        return FakeBitmap(loads);
    });

    auto proxy = NewItem<TTextureProxy>();
    proxy->Folder = folder;
    // With no name set the result is null and the failure mark is set, all without calling the
    // loader.
    EXPECT_EQ(proxy->GetFillTextureBitmap(false), nullptr); // no texture named
    EXPECT_TRUE(proxy->GetTextureLoadFailed());
    EXPECT_EQ(loads, 0);

    proxy->SetFillTexture("C:\\Maps\\grass.bmp"); // a new name clears the mark
    EXPECT_FALSE(proxy->GetTextureLoadFailed());
    auto first = proxy->GetFillTextureBitmap(false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(proxy->GetFillTextureBitmap(false), first);
    EXPECT_EQ(loads, 1);
    // Passing true loads again although a bitmap is cached. The variable first still holds the old
    // one, so its address cannot be reused for the new one.
    auto reloaded = proxy->GetFillTextureBitmap(true);
    EXPECT_NE(reloaded, first);
    EXPECT_EQ(loads, 2);

    proxy->SetFillTexture("missing.bmp");
    EXPECT_EQ(proxy->GetFillTextureBitmap(false), nullptr);
    EXPECT_EQ(proxy->GetFillTextureBitmap(true), nullptr);
    EXPECT_EQ(loads, 2); // never asked for a file that is not there

    // Uses the silent string setter. The loader count going from 2 to 3 shows that a name set this
    // way is tried as well.
    proxy->SetPropertyString(TQMOProxy::piFillTexture, "bad.bmp");
    EXPECT_EQ(proxy->GetFillTextureBitmap(false), nullptr);
    EXPECT_TRUE(proxy->GetTextureLoadFailed());
    // The second request meets the failure mark and returns null without calling the loader, so
    // the count stays at 3.
    EXPECT_EQ(proxy->GetFillTextureBitmap(false), nullptr);
    EXPECT_EQ(loads, 3); // tried once

    EXPECT_EQ(proxy->ClassType().GetClassCaption(), "Shape");
    EXPECT_EQ(proxy->ClassType().GetChildClassCount(), 0);
    std::filesystem::remove_all(folder);
}

TEST_F(ProxyTest, FoldersAndObjectIDs)
{
    auto folder = NewItem<TB8MOUserProxyFolderID>();
    EXPECT_EQ(folder->ClassType().GetClassCaption(), "Shapes & Text Folder");
    EXPECT_EQ(folder->GetPropertyCount(), 7);
    EXPECT_EQ(folder->GetPropertyTag(3), "SHWC");
    EXPECT_EQ(folder->GetPropertyTag(6), "OBJID");
    EXPECT_TRUE(folder->GetShowSubitems());
    EXPECT_EQ(folder->GetEndShowScale(), 999999.0);
    Watch(folder.get());
    folder->SetPropertyNumber(TQMOUserProxyFolder::piEndShowScale, 50);
    folder->SetPropertyBoolean(TQMOUserProxyFolder::piShowSubitems, false);
    folder->SetPropertyNumber(TB8MOUserProxyFolderID::piObjectID, 12);
    folder->SetObjectID(12);
    // Four calls but three entries: the object ID was already 12 when SetObjectID repeated it.
    EXPECT_EQ(Log, (std::vector<TQCChangeFlags>{66, 66, 2}));
    EXPECT_EQ(folder->GetObjectID(), 12);

    struct Row {
        std::unique_ptr<TQCItem> item;
        int index;
        int count;
    };
    // The object ID is the last property of each class, so the index is the count less one: a
    // TB8MOUserProxyID adds it at 24, behind the 24 properties numbered 0 to 23.
    Row rows[] = {{NewItem<TQCVTVItemID>(), 2, 3},
                  {NewItem<TQCVTVItemFolderID>(), 3, 4},
                  {NewItem<TB8MOUserProxyID>(), 24, 25},
                  {NewItem<TB8MOUserProxyFolderID>(), 6, 7}};
    for (Row& r : rows) {
        SCOPED_TRACE(r.item->ClassType().GetClassName());
        EXPECT_EQ(r.item->GetPropertyCount(), r.count);
        EXPECT_EQ(r.item->GetPropertyTag(r.index), "OBJID");
        EXPECT_EQ(r.item->GetPropertyName(r.index), "Object ID");
        EXPECT_EQ(r.item->GetObjectID(), -1);
        r.item->SetPropertyNumber(r.index, 77);
        EXPECT_EQ(r.item->GetObjectID(), 77);
        std::vector<uint8_t> packed = PackItem(r.item.get(), false, false);
        // Changes the value between packing and unpacking, so the 77 read afterwards can only come
        // from the packed bytes.
        r.item->SetObjectID(1);
        UnpackItem(r.item.get(), packed.data(), packed.size(), false, false, nullptr, false);
        EXPECT_EQ(r.item->GetObjectID(), 77);
    }
}

TEST_F(ProxyTest, ApplyToSubtreeSkipsTheNodeAndOtherClasses)
{
    // root (a folder) > a (styled) > sub (base) > d (user collection)
    auto root = NewItem<TQMOUserProxyFolder>(nullptr, 1, "root");
    auto owned = NewItem<TQMOProxy>(nullptr, 2, "a");
    // The plain pointer is taken before the item is moved into its parent, which owns it from then
    // on; a, sub and d are valid as long as root is.
    TQMOProxy* a = owned.get();
    root->AdoptChild(std::move(owned));
    auto ownedSub = NewItem<TQMOProxyBase>(nullptr, 3, "base");
    TQMOProxyBase* sub = ownedSub.get();
    a->AdoptChild(std::move(ownedSub));
    auto deep = NewItem<TQMOUserProxy>(nullptr, 4, "deep");
    TQMOUserProxy* d = deep.get();
    sub->AdoptChild(std::move(deep));

    ApplyFillColorToProxies(root.get(), 0x0000FF);
    EXPECT_EQ(a->GetFillColor(), 0x0000FFu);
    // This collection lies below sub, which is a plain TQMOProxyBase, so the walk has to carry on
    // through nodes of other classes to reach it.
    EXPECT_EQ(d->GetFillColor(), 0x0000FFu);
    ApplyLineColorToProxies(root.get(), 0x010203);
    EXPECT_EQ(sub->GetLineColor(), 0x010203u); // a base collection takes the line colour
    // Style values go through the same reduction as in the typed setters: 131 - 128 = 3 here, and
    // 130 - 128 = 2 for the fill style below.
    ApplyLineStyleToProxies(root.get(), 131);
    EXPECT_EQ(d->GetLineStyle(), 3);
    ApplyFillStyleToProxies(root.get(), 130);
    EXPECT_EQ(a->GetFillStyle(), 2);
    ApplyOpacityToProxies(root.get(), 100);
    ApplyTextFontToProxies(root.get(), "Verdana");
    ApplyTextureIndexToProxies(root.get(), 5);
    ApplyAntialiasToProxies(root.get(), true);
    ApplyFillToProxies(root.get(), true);
    ApplyLineWidthToProxies(root.get(), 6);
    ApplyTextColorToProxies(root.get(), 0x444444);
    EXPECT_EQ(d->GetOpacity(), 100);
    EXPECT_EQ(d->GetTextFont(), "Verdana");
    EXPECT_EQ(d->GetTextureIndex(), 5);
    EXPECT_TRUE(d->GetAntialias());
    EXPECT_TRUE(d->GetFill());
    EXPECT_EQ(d->GetLineWidth(), 6);
    EXPECT_EQ(d->GetTextColor(), 0x444444u);

    // The node itself is not visited.
    Watch(d);
    // Called on d itself, which has no children, so there is nothing to change: the colour stays
    // as set through root and nothing is logged.
    ApplyFillColorToProxies(d, 0x00FF00);
    EXPECT_EQ(d->GetFillColor(), 0x0000FFu);
    EXPECT_TRUE(Log.empty());

    // The texts start with heights 10 and 20, both unlike the 30 applied next.
    const TQMOBlock texts = MOBlockBuilder().StretchedText({0, 0}, "A", 10).StretchedText({50, 50}, "B", 20).Build();
    SetBlock(d, texts);
    ApplyTextHeightToProxies(root.get(), 30);
    ApplyTextRotationToProxies(root.get(), 44);
    EXPECT_EQ(d->GetStretchedTextHeight(0), 30);
    EXPECT_EQ(d->GetStretchedTextRotation(0), 44);
}

// A user layer saved with a pair of numbers behind each object's points (as
// shapefile imports once left them) is repacked as it is read, assigned or
// appended to, so that its objects can be deleted; each object keeps its
// points. A layer the user does not edit keeps the bytes it was given.
TEST_F(ProxyTest, UserLayersTakeTheirObjectsOneAfterAnother)
{
    const TQMOBlock plain = NZTMBlock();
    // Copies everything ahead of the data area, that is the header and the object entries, and
    // leaves the points to be added one object at a time.
    TQMOBlock gapped(plain.begin(), plain.begin() + GetMapDataAreaStart(plain.data()));
    for (int i = 1; i <= GetMapObjectCount(plain.data()); ++i) {
        const uint8_t* e = GetMapObjectEntry(plain.data(), i);
        // The entry holds, at byte 24, where its object's data begins, counted from the start of
        // the data area. It is written before the points are added, so the current end of the
        // block is the right place: 0 for object 1, and for object 3 two pairs, or 16 bytes,
        // further than in the plain block.
        WriteBlockUInt32(GetMapObjectEntry(gapped.data(), i) + 24,
                         static_cast<uint32_t>(gapped.size() - GetMapDataAreaStart(plain.data())));
        const uint8_t* d = GetMapObjectData(plain.data(), i);
        gapped.insert(gapped.end(), d, d + GetMapObjectAbsLength(e));
        // Two 32-bit numbers, low byte first: the object's index and 1. No entry counts them as
        // part of its data, so they form a gap of 8 bytes behind each object.
        const uint8_t pair[8] = {uint8_t(i), 0, 0, 0, 1, 0, 0, 0};
        gapped.insert(gapped.end(), pair, pair + 8);
    }
    // The block's total size is stored at byte 4 and has to include the gaps, here 3 * 8 = 24
    // bytes more than before.
    WriteBlockUInt32(gapped.data() + 4, static_cast<uint32_t>(gapped.size()));
    // Both conditions matter: the block has to be valid, so that it is not simply refused, and it
    // has to have gaps, so that there is something to repack.
    ASSERT_EQ(CheckMapDataBlock(gapped.data(), gapped.size()), "");
    ASSERT_FALSE(IsMapDataLaidOutFrom(gapped.data(), 1));

    auto saved = NewItem<TQMOProxy>(nullptr, 5, "saved");
    // Saved from a TQMOProxy, which keeps the bytes it is given, so that the gaps get into the
    // packed data.
    SetBlock(saved.get(), gapped);
    const std::vector<uint8_t> file = PackItem(saved.get(), false, true);
    // Read back as each kind of layer.
    auto user = NewItem<TQMOUserProxy>(nullptr, 6, "mine");
    UnpackItem(user.get(), file.data(), file.size(), false, false, nullptr, true);
    EXPECT_EQ(Bytes(user->GetBlock()), plain);
    auto other = NewItem<TQMOProxy>(nullptr, 7, "theirs");
    UnpackItem(other.get(), file.data(), file.size(), false, false, nullptr, true);
    EXPECT_EQ(Bytes(other->GetBlock()), gapped);

    auto assigned = NewItem<TQMOUserProxy>(nullptr, 8, "assigned");
    assigned->AssignMapData(gapped.data(), true);
    EXPECT_EQ(Bytes(assigned->GetBlock()), plain);
    // Appends a block with gaps to one already repacked, so the added half has to be closed up
    // too: 3 + 3 = 6 objects one after another.
    assigned->AppendMapData(gapped.data(), true);
    const uint8_t* both = assigned->GetBlock();
    ASSERT_EQ(GetMapObjectCount(both), 6);
    EXPECT_TRUE(IsMapDataLaidOutFrom(both, 1));
    EXPECT_EQ(CheckMapDataBlock(both, GetMapDataBlockSize(both)), "");
    for (int i = 1; i <= 6; ++i) {
        // Maps both halves onto the three source objects: 1 to 3 stay as they are, 4 becomes 1 and
        // 6 becomes (6 - 1) % 3 + 1 = 3.
        const int k = (i - 1) % 3 + 1;
        // Compares the points and not the entries, because the data of the second three objects
        // begins at other offsets than in the plain block.
        const uint8_t* d = GetMapObjectData(plain.data(), k);
        EXPECT_TRUE(std::equal(d, d + GetMapObjectAbsLength(GetMapObjectEntry(plain.data(), k)),
                               GetMapObjectData(both, i)))
            << i;
    }
}
