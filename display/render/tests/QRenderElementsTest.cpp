#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "display/render/QRenderElements.h"
#include "display/render/tests/support/RenderTestItems.h"
#include "foundation/files/QItemFile.h"
#include "foundation/objects/QObserver.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Canvas.h"

namespace {

// Records the change flags an item reports.
struct FlagLog {
    std::vector<TQCChangeFlags> Flags;
    TQObservedItem* Item;
    explicit FlagLog(TQObservedItem* item) : Item(item)
    {
        TQObserverManager::Instance()->Subscribe(this, item, Handler(), 0xFFFFFFFF, true);
    }
    ~FlagLog() { TQObserverManager::Instance()->UnsubscribeAll(this); }
    TQObserverHandler Handler()
    {
        return TQObserverHandler([this](TQObservedItem*, TQObservedItem*, TQCChangeFlags f) { Flags.push_back(f); },
                                 "log");
    }
};

TEST(RenderElement, StartsShownInEveryScaleUnprepared)
{
    auto e = NewItem<TTestRenderElement>();
    EXPECT_TRUE(e->GetShow());
    EXPECT_EQ(e->GetShowScale(), 0.0f);
    EXPECT_EQ(e->GetHideScale(), 999999.0f);
    EXPECT_EQ(e->GetOpacity(), 255);
    EXPECT_EQ(e->GetRenderElementID(), 0);
    EXPECT_FALSE(e->GetQuickDraw());
    EXPECT_FALSE(e->GetAntiAlias());
    EXPECT_FALSE(e->GetPrepared());
    EXPECT_FALSE(e->GetPrepareResult());
    EXPECT_EQ(e->GetRecorder().GetGrowBy(), 2000);
    EXPECT_EQ(e->GetPropertyCount(), 9);
    EXPECT_FALSE(e->ClassType().UsesPersistentIDs());
}

TEST(RenderElement, SchemaTagsNamesAndTypes)
{
    auto e = NewItem<TTestRenderElement>();
    struct Row {
        int index;
        const char* tag;
        const char* name;
        uint8_t kind, sub;
    };
    const Row rows[] = {
        {2, "SHW", "Show", ptBoolean, pstYesNo},          {3, "SSC", "Show Scale", ptNumber, pstSingle},
        {4, "HSC", "Hide Scale", ptNumber, pstSingle},    {5, "QKD", "Quick Draw", ptBoolean, pstYesNo},
        {6, "OPA", "Opacity", ptNumber, pstUInt8},        {7, "REID", "Render Element ID", ptNumber, pstInt32},
        {8, "AA", "Anti-alias", ptBoolean, pstYesNo},
    };
    for (const Row& r : rows) {
        uint8_t sub = 0;
        EXPECT_EQ(e->GetPropertyTag(r.index), r.tag);
        EXPECT_EQ(e->GetPropertyName(r.index), r.name);
        EXPECT_EQ(e->GetPropertyType(r.index, sub), r.kind) << r.tag;
        EXPECT_EQ(sub, r.sub) << r.tag;
    }
    EXPECT_THROW(e->GetPropertyNumber(9), TQCException);
}

TEST(RenderElement, NumbersAreStoredAsTheirFieldsHoldThem)
{
    auto e = NewItem<TTestRenderElement>();
    e->SetPropertyNumber(TQCBaseRenderElement::piShowScale, 5.123L);
    EXPECT_EQ(e->GetShowScale(), 5.123f);
    EXPECT_EQ(e->FormatPropertyValue(TQCBaseRenderElement::piShowScale), "5.12");

    FlagLog log(e.get());
    e->SetPropertyNumber(TQCBaseRenderElement::piOpacity, 127.6L);
    EXPECT_EQ(e->GetOpacity(), 128);
    ASSERT_EQ(log.Flags.size(), 1u);
    EXPECT_EQ(log.Flags[0], cfValue);
    e->SetPropertyNumber(TQCBaseRenderElement::piOpacity, 128);
    EXPECT_EQ(log.Flags.size(), 1u) << "an unchanged value notifies nobody";

    // A byte cannot hold more than 255: kept at the ends instead of wrapping.
    e->SetPropertyNumber(TQCBaseRenderElement::piOpacity, 300);
    EXPECT_EQ(e->GetOpacity(), 255);
    e->SetPropertyNumber(TQCBaseRenderElement::piOpacity, -4);
    EXPECT_EQ(e->GetOpacity(), 0);
    e->SetPropertyNumber(TQCBaseRenderElement::piRenderElementID, 41.5L);
    EXPECT_EQ(e->GetRenderElementID(), 42);
    e->SetPropertyBoolean(TQCBaseRenderElement::piQuickDraw, true);
    EXPECT_TRUE(e->GetQuickDraw());
}

TEST(RenderElement, EnsurePreparedRunsPrepareOnceUntilReset)
{
    auto e = NewItem<TTestRenderElement>();
    e->PrepareAnswer = false;
    EXPECT_FALSE(e->EnsurePrepared(false));
    EXPECT_FALSE(e->EnsurePrepared(false));
    EXPECT_EQ(e->PrepareCalls, 1);
    e->PrepareAnswer = true;
    EXPECT_TRUE(e->EnsurePrepared(true));
    EXPECT_EQ(e->PrepareCalls, 2);
    e->Reset();
    EXPECT_FALSE(e->GetPrepared());
    EXPECT_EQ(e->ReleaseCalls, 1);
    EXPECT_TRUE(e->EnsurePrepared(false));
    EXPECT_EQ(e->PrepareCalls, 3);
}

TEST(RenderElement, ResetUnpreparesAlsoWhenReleasingFails)
{
    auto e = NewItem<TTestRenderElement>();
    e->EnsurePrepared(false);
    e->ThrowInRelease = true;
    EXPECT_THROW(e->Reset(), std::runtime_error);
    EXPECT_FALSE(e->GetPrepared());
    EXPECT_FALSE(e->GetPrepareResult());
}

TEST(RenderElement, PinIconsRecordTheirOutlineOtherIconsTheirRectangle)
{
    auto e = NewItem<TTestRenderElement>();
    int object = 0;
    e->RecordIcon({&object, 5, {100, 200, 124, 232}, irtPinAndShadow});
    e->RecordIcon({&object, 6, {0, 0, 16, 16}, irtSimpleIcon});
    TQBaseRenderElementRecorder& r = e->GetRecorder();
    ASSERT_EQ(r.GetCount(), 2);
    const TQRecordHead pin = r.ReadHead(r.GetRecord(0));
    EXPECT_EQ(pin.Kind, rkPolygonFilled);
    EXPECT_EQ(pin.Extent, (TRect{106, 200, 123, 231}));
    EXPECT_EQ(pin.Object, &object);
    EXPECT_EQ(pin.Tag, 5);
    // The shadow beside the pin's head is not the pin.
    EXPECT_EQ(r.HitTest({115, 205}, true, nullptr), 0);
    EXPECT_EQ(r.HitTest({107, 229}, true, nullptr), -1);
    EXPECT_EQ(r.ReadHead(r.GetRecord(1)).Kind, rkRect);
}

TEST(RenderFolder, PropertiesAndNotifications)
{
    auto f = NewItem<TTestRenderFolder>();
    EXPECT_EQ(f->GetPropertyCount(), 7);
    EXPECT_EQ(f->GetPropertyTag(4), "SSS");
    EXPECT_EQ(f->GetPropertyTag(5), "SSH");
    EXPECT_EQ(f->GetPropertyTag(6), "FOID");
    EXPECT_EQ(f->GetFolderID(), -1);
    EXPECT_EQ(f->GetEndShowScale(), 999999.0);
    EXPECT_EQ(TQCBaseRenderElementFolder::StaticClass().GetClassCaption(), "Render Layers Folder");
    EXPECT_EQ(TB8BaseRenderElementFolder::StaticClass().GetClassCode(), 21241);
    EXPECT_EQ(TB8BaseRenderElementFolder::StaticClass().GetClassImageIndex(), 74);

    FlagLog log(f.get());
    f->SetPropertyNumber(TQCBaseRenderElementFolder::piStartShowScale, 0.1L);
    f->SetPropertyBoolean(TQCBaseRenderElementFolder::piShow, false);
    f->SetPropertyNumber(TQCBaseRenderElementFolder::piFolderID, 7);
    f->SetPropertyNumber(TQCBaseRenderElementFolder::piFolderID, 7);
    EXPECT_EQ(log.Flags, (std::vector<TQCChangeFlags>{cfValue | cfMapObjectContent, cfValue, cfValue}));
    EXPECT_EQ(f->GetStartShowScale(), 0.1) << "held as a double";
}

TEST(RenderQueue, BusyCountNeverGoesBelowZero)
{
    TestQueue q;
    q.Queue->EndBusy();
    EXPECT_EQ(q.Queue->GetBusyCount(), 0);
    q.Queue->BeginBusy();
    q.Queue->BeginBusy();
    EXPECT_TRUE(q.Queue->IsBusy());
    q.Queue->EndBusy();
    q.Queue->EndBusy();
    q.Queue->EndBusy();
    EXPECT_EQ(q.Queue->GetBusyCount(), 0);
    EXPECT_FALSE(q.Queue->IsBusy());
}

TEST(RenderQueue, SuspendedQueueAnswersButtonFace)
{
    auto queue = NewItem<TTestRenderQueue>();
    EXPECT_TRUE(queue->IsSuspended()) << "a new queue waits for the application";
    queue->SetBackgroundColor(0x123456);
    EXPECT_EQ(queue->GetBackgroundColor(), platform::clBtnFace);
    FlagLog log(queue.get());
    queue->SetSuspended(false);
    EXPECT_EQ(log.Flags, (std::vector<TQCChangeFlags>{cfInfoText}));
    EXPECT_EQ(queue->GetBackgroundColor(), 0x123456);
    EXPECT_EQ(TB8RenderQueueBase::StaticClass().GetClassCode(), 21240);
    EXPECT_EQ(TQCRenderQueueBase::StaticClass().GetClassCaption(), "Current Map Layers");
    EXPECT_EQ(NewItem<TTestRenderQueue>()->GetStoredBackgroundColor(), 0x800000);
}

TEST(RenderQueue, ResetAllResetsEveryElementAndNotifies)
{
    TestQueue q;
    TTestRenderFolder* f = q.AddFolder();
    TTestRenderElement* a = q.AddElement(f);
    TTestRenderElement* b = q.AddElement(q.AddFolder(f));
    a->EnsurePrepared(false);
    b->EnsurePrepared(false);
    FlagLog log(q.Queue.get());
    q.Queue->ResetAll();
    EXPECT_FALSE(a->GetPrepared());
    EXPECT_FALSE(b->GetPrepared());
    EXPECT_EQ(a->ReleaseCalls + b->ReleaseCalls, 2);
    ASSERT_FALSE(log.Flags.empty());
    EXPECT_EQ(log.Flags.back(), cfValue);
}

TEST(RenderQueueHelpers, FindOrAddRenderFolder)
{
    TestQueue q;
    TTestRenderFolder* roads = q.AddFolder(nullptr, "Roads");
    q.AddFolder(nullptr, "Water");
    q.AddFolder(nullptr, "Labels");
    const TQCItemClass* cls = &TTestRenderFolder::StaticClass();

    EXPECT_EQ(FindOrAddRenderFolder(q.Queue.get(), cls, "rOADS", -1), roads) << "case is ignored";

    const std::string after = "water";
    TQCBaseRenderElementFolder* afterWater = FindOrAddRenderFolder(q.Queue.get(), cls, "Rivers", 0, &after);
    ASSERT_NE(afterWater, nullptr);
    EXPECT_EQ(afterWater->GetIndexInParent(), 2);
    EXPECT_EQ(afterWater->GetDisplayName(), "Rivers");

    TQCBaseRenderElementFolder* first = FindOrAddRenderFolder(q.Queue.get(), cls, "Base", 0);
    EXPECT_EQ(first->GetIndexInParent(), 0);
    const std::string missing = "Nowhere";
    TQCBaseRenderElementFolder* last = FindOrAddRenderFolder(q.Queue.get(), cls, "Top", 99, &missing);
    EXPECT_EQ(last->GetIndexInParent(), q.Queue->GetChildCount() - 1);
    // Not a folder class: nothing is added.
    const int count = q.Queue->GetChildCount();
    EXPECT_EQ(FindOrAddRenderFolder(q.Queue.get(), &TTestRenderElement::StaticClass(), "X", -1), nullptr);
    EXPECT_EQ(q.Queue->GetChildCount(), count);
}

TEST(RenderQueueHelpers, FindClassItemAndCollectExactClass)
{
    TestQueue q;
    TTestRenderFolder* f = q.AddFolder();
    TTestRenderElement* e = q.AddElement(f);
    EXPECT_EQ(RenderQueueFindClassItem(q.Queue.get(), &TTestRenderElement::StaticClass()), e);
    EXPECT_EQ(RenderQueueFindClassItem(q.Queue.get(), nullptr), nullptr);

    std::vector<TQCItem*> list{nullptr};
    // TTestRenderFolder descends from TB8BaseRenderElementFolder: not collected as one.
    EXPECT_EQ(RenderQueueCollectClass(q.Queue.get(), &list, &TB8BaseRenderElementFolder::StaticClass()), 0);
    q.AddFolder(f, "Inner");
    EXPECT_EQ(RenderQueueCollectClass(q.Queue.get(), &list, &TTestRenderFolder::StaticClass()), 2);
    EXPECT_EQ(list[0], f);
    EXPECT_EQ(RenderQueueCollectClass(q.Queue.get(), nullptr, &TTestRenderFolder::StaticClass()), 0);

    // A class the queue can hold but does not yet: made as its child.
    TestQueue empty;
    TQCItem* made = RenderQueueFindClassItem(empty.Queue.get(), &TTestRenderElement::StaticClass());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetParent(), empty.Queue.get());
}

TEST(RenderQueueHelpers, CopyRenderQueueCopiesTheTree)
{
    TestQueue source, target;
    TTestRenderFolder* f = source.AddFolder(nullptr, "Base");
    f->SetEndShowScale(50);
    TTestRenderElement* e = source.AddElement(f, "Coast");
    e->SetOpacity(100);
    target.AddFolder(nullptr, "Old");

    CopyRenderQueue(target.Queue.get(), source.Queue.get());
    ASSERT_EQ(target.Queue->GetChildCount(), 1);
    auto* cf = dynamic_cast<TTestRenderFolder*>(target.Queue->GetChild(0));
    ASSERT_NE(cf, nullptr);
    EXPECT_EQ(cf->GetDisplayName(), "Base");
    EXPECT_EQ(cf->GetEndShowScale(), 50.0);
    auto* ce = dynamic_cast<TTestRenderElement*>(cf->GetChild(0));
    ASSERT_NE(ce, nullptr);
    EXPECT_EQ(ce->GetOpacity(), 100);

    CopyRenderQueue(target.Queue.get(), nullptr);
    EXPECT_EQ(target.Queue->GetChildCount(), 0);
}

TEST(RenderQueueFile, RoundTripThroughAnItemFile)
{
    testsupport::TempDir dir;
    TestQueue q;
    TTestRenderFolder* f = q.AddFolder(nullptr, "Topo");
    f->SetStartShowScale(0.1);
    f->SetEndShowScale(20);
    f->SetShow(false);
    f->SetFolderID(12);
    TTestRenderElement* e = q.AddElement(f, "Contours");
    e->SetShowScale(0.25f);
    e->SetHideScale(5.123f);
    e->SetQuickDraw(true);
    e->SetOpacity(128);
    e->SetRenderElementID(-3);
    e->SetAntiAlias(true);
    e->SetShow(false);

    std::string error;
    const std::string path = dir / "Brakon.rqs";
    ASSERT_TRUE(SaveItemToFile(q.Queue.get(), true, 515, 0, path, error)) << error;

    TestQueue loaded;
    int32_t callerValue = 0;
    ASSERT_TRUE(LoadItemFromFile(loaded.Queue.get(), 515, callerValue, TTestRenderQueue::StaticClass().GetClassCode(),
                                 true, false, path, false, false, error))
        << error;
    ASSERT_EQ(loaded.Queue->GetChildCount(), 1);
    auto* lf = dynamic_cast<TTestRenderFolder*>(loaded.Queue->GetChild(0));
    ASSERT_NE(lf, nullptr);
    EXPECT_EQ(lf->GetDisplayName(), "Topo");
    EXPECT_FALSE(lf->GetShow());
    EXPECT_EQ(lf->GetFolderID(), 12);
    EXPECT_EQ(lf->GetEndShowScale(), 20.0);
    // Folder scales travel as 32-bit floats.
    EXPECT_EQ(lf->GetStartShowScale(), double(0.1f));
    EXPECT_NE(lf->GetStartShowScale(), 0.1);
    auto* le = dynamic_cast<TTestRenderElement*>(lf->GetChild(0));
    ASSERT_NE(le, nullptr);
    EXPECT_EQ(le->GetDisplayName(), "Contours");
    EXPECT_EQ(le->GetShowScale(), 0.25f);
    EXPECT_EQ(le->GetHideScale(), 5.123f);
    EXPECT_TRUE(le->GetQuickDraw());
    EXPECT_EQ(le->GetOpacity(), 128);
    EXPECT_EQ(le->GetRenderElementID(), -3);
    EXPECT_TRUE(le->GetAntiAlias());
    EXPECT_FALSE(le->GetShow());
    EXPECT_FALSE(le->GetPrepared());
}

} // namespace

#include "platform/gfx/Bitmap32.h"

namespace {

TEST(RenderElement, LegendSampleIsTheCaptionWithAGreyShadowInsideItsRectangle)
{
    auto e = NewItem<TTestRenderElement>(nullptr, -1, "Coastline");
    platform::TBitmap32 b(80, 40);
    b.Clear(0xFFFFFFFF);
    platform::TCanvas& c = b.Canvas();
    c.Font.Size = 12;
    c.Font.Name = "Courier New";
    const TRect textRect{10, 10, 50, 30};
    e->DrawLegendSample(c, {0, 0, 8, 8}, textRect);
    EXPECT_EQ(c.Font.Name, "Arial");
    EXPECT_EQ(c.Brush.Style, platform::bsClear);
    int black = 0, grey = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) {
            const TColor p = b.PixelColor(x, y);
            if (p == clWhite) continue;
            EXPECT_TRUE(x >= textRect.Left && x < textRect.Right && y >= textRect.Top && y < textRect.Bottom)
                << "drawn outside the text rectangle at " << x << "," << y;
            black += p == clBlack;
            grey += p == RGBColor(128, 128, 128);
        }
    EXPECT_GT(black, 20);
    EXPECT_GT(grey, 5);
    EXPECT_EQ(b.PixelColor(2, 2), clWhite) << "no sample in the base";
}

} // namespace
