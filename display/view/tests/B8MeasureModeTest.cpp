// Registered select actions, Measure mode, its context menu and the holder.
#include "display/view/B8ManagerMapInteractionBasicExt.h"

#include <gtest/gtest.h>

#include "display/view/B8ModeCursors.h"
#include "display/view/tests/support/MapRig.h"
#include "platform/gui/Cursors.h"

#include <QImage>
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Menus.h"

namespace {

using Rig = MapRig<TB8ManagerMapInteractionBasicExt>;
using Names = std::vector<std::string>;

// A manager with the Select mode: five own sub-modes, then the actions.
class SelectingManager : public TB8ManagerMapInteractionBasic {
public:
    int32_t GetModeCount() override { return 3; }
    bool IsModeEnabled(int32_t mode) override { return mode >= 0 && mode <= 2; }
    int32_t GetSubModeCount(int32_t mode) override { return mode == 2 ? 5 + SelectActionCount() : 1; }
};

std::vector<std::string> Captions(platform::TPopupMenu& menu) {
    std::vector<std::string> out;
    for (int i = 0; i < menu.Items().Count(); ++i) {
        platform::TMenuItem* it = menu.Items().Items(i);
        out.push_back(it->Caption() + (it->Checked() ? " *" : "") + (it->IsOwnerDrawn() ? " [header]" : ""));
    }
    return out;
}

} // namespace

TEST(SelectActions, RegisteredActionsAreSubModesFromFiveWithTheirCaptions) {
    SelectingManager m;
    std::vector<std::string> ran;
    int a, b;
    m.RegisterSelectAction(&a, "Link Row", [&](TQMapEvent&, TQMapEventHistory&) { ran.push_back("A"); });
    m.RegisterSelectAction(&b, "Show Record", [&](TQMapEvent&, TQMapEventHistory&) { ran.push_back("B"); });
    std::string c;
    m.GetSubModeCaption(2, 5, c);
    EXPECT_EQ(c, "Link Row");
    m.GetSubModeCaption(2, 6, c);
    EXPECT_EQ(c, "Show Record");
    m.GetSubModeCaption(2, 1, c);
    EXPECT_EQ(c, "");
    m.GetSubModeCaption(2, 7, c);
    EXPECT_EQ(c, "");
    EXPECT_EQ(m.GetModeImageIndex(3), 1003);

    TQMapEvent e;
    TQMapEventHistory h;
    m.RunSelectAction(e, h); // mode 0, sub-mode 0
    m.SetMode(2);
    m.SetSubMode(6);
    m.RunSelectAction(e, h);
    EXPECT_EQ(ran, (Names{"B"}));
}

TEST(SelectActions, UnregisteringTheCurrentReturnsToTheDefaultSubMode) {
    BusLog bus;
    SelectingManager m;
    int a;
    m.RegisterSelectAction(&a, "A", {});
    m.SetMode(2);
    m.SetSubMode(5);
    bus.log.clear();
    m.UnregisterSelectActions(&a);
    EXPECT_EQ(m.GetSubMode(), 0);
    EXPECT_EQ(bus.log, (Names{"SubMode 5,0"}));
    EXPECT_EQ(m.SelectActionCount(), 0);
}

TEST(SelectActions, TheCurrentActionStaysCurrentWhenOnesBeforeItGo) {
    BusLog bus;
    SelectingManager m;
    int one, two;
    std::vector<std::string> ran;
    m.RegisterSelectAction(&one, "A", [&](TQMapEvent&, TQMapEventHistory&) { ran.push_back("A"); });
    m.RegisterSelectAction(&one, "B", [&](TQMapEvent&, TQMapEventHistory&) { ran.push_back("B"); });
    m.RegisterSelectAction(&two, "C", [&](TQMapEvent&, TQMapEventHistory&) { ran.push_back("C"); });
    m.SetMode(2);
    m.SetSubMode(7); // C
    bus.log.clear();
    m.UnregisterSelectActions(&one);
    EXPECT_EQ(m.GetSubMode(), 5);
    EXPECT_EQ(bus.log, (Names{"SubMode 7,5"}));
    TQMapEvent e;
    TQMapEventHistory h;
    m.RunSelectAction(e, h);
    EXPECT_EQ(ran, (Names{"C"}));
    // An owner with nothing registered changes nothing.
    bus.log.clear();
    m.UnregisterSelectActions(&ran);
    EXPECT_TRUE(bus.log.empty());
}

TEST(MainMapInteractor, SettersActOnlyOnAnExistingManagerAndForwardersMakeIt) {
    TB8ControlerMainMapInteractor holder;
    holder.SetManagerClass<TB8ManagerMapInteractionBasicExt>();
    holder.SetZoomControlsShown(true);
    holder.SetZoomControlTopRect({1, 2, 3, 4});
    holder.Deactivate();
    EXPECT_FALSE(holder.HasManager());
    EXPECT_EQ(holder.GetModeCount(), 2);
    EXPECT_TRUE(holder.HasManager());
    EXPECT_FALSE(holder.GetManager()->ZoomControlsShown);
    EXPECT_EQ(holder.GetManager()->ZoomInRect, (TRect{-1, -1, -1, -1}));
    holder.SetZoomControlTopRect({1, 2, 3, 4});
    EXPECT_EQ(holder.GetManager()->ZoomInRect, (TRect{1, 2, 3, 4}));
    std::string text;
    holder.GetFullModeCaption(1, 1, text);
    EXPECT_EQ(text, "Measure [Single Line]");
    holder.GetModeCaption(0, text);
    EXPECT_EQ(text, "Browsing");
    holder.GetCursorResourceName(2, text);
    EXPECT_EQ(text, "B8MODEMEASURECONT");
    EXPECT_EQ(holder.GetCursorCount(), 3);
    EXPECT_EQ(holder.GetCursorNumber(1), 12);
    EXPECT_EQ(holder.GetCurrentCursor(), 11);
    EXPECT_FALSE(holder.IsModeEnabled(2));
    EXPECT_EQ(holder.GetModeImageIndex(1), 1001);
    TB8ControlerRuler::ReleaseInstance();
}

TEST(MeasureMode, ModeChangesMoveTheRulerAndSubModeChangesClearIt) {
    Rig rig;
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    ruler->AddPoint({1, 1});
    rig.bus.log.clear();
    rig.holder->SetMode(1);
    EXPECT_TRUE(ruler->IsActive());
    EXPECT_EQ(rig.bus.Names(), (Names{"Mode", "Ruler", "Overlay"})); // no sub-mode message
    rig.manager().SetSubMode(1);
    EXPECT_EQ(ruler->GetCount(), 0);
    ruler->AddPoint({1, 1});
    rig.holder->SetMode(0);
    EXPECT_FALSE(ruler->IsActive());
    rig.manager().SetSubMode(0);
    EXPECT_EQ(ruler->GetCount(), 1); // kept outside Measure
}

TEST(MeasureMode, CtrlClickAddsPointsOnlyInContinuousLine) {
    Rig rig;
    rig.holder->SetMode(1);
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    rig.Click(0, 100, 50, Qt::ControlModifier);
    ASSERT_EQ(ruler->GetCount(), 1);
    EXPECT_EQ(ruler->GetPoint(0), rig.World(100, 50));
    EXPECT_EQ(rig.map->GetViewRect(), kRigView);
    rig.Click(0, 100, 50); // a plain click still zooms
    EXPECT_NE(rig.map->GetViewRect(), kRigView);
    rig.manager().SetSubMode(1);
    rig.Click(0, 120, 60, Qt::ControlModifier);
    EXPECT_EQ(ruler->GetCount(), 0);
}

TEST(MeasureMode, ContinuousDragAddsAPointPastFivePixels) {
    Rig rig;
    rig.holder->SetMode(1);
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    rig.Down(0, 100, 100, Qt::ControlModifier);
    rig.Move(103, 100, Qt::ControlModifier);
    EXPECT_EQ(ruler->GetCount(), 1); // the press only
    rig.Move(105, 100, Qt::ControlModifier);
    EXPECT_EQ(ruler->GetCount(), 1); // 5 pixels is not more than 5
    rig.Move(106, 100, Qt::ControlModifier);
    EXPECT_EQ(ruler->GetCount(), 2);
    rig.Up(0, 106, 100, Qt::ControlModifier);
    EXPECT_EQ(ruler->GetCount(), 2);
    EXPECT_EQ(rig.map->GetViewRect(), kRigView);
}

TEST(MeasureMode, SingleLineFollowsThePointerAndGoesAtTheButtonUp) {
    Rig rig;
    rig.holder->SetMode(1);
    rig.manager().SetSubMode(1);
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    rig.Down(0, 100, 100, Qt::ControlModifier);
    rig.Move(150, 100, Qt::ControlModifier);
    EXPECT_EQ(ruler->GetCount(), 2);
    rig.Move(200, 160, Qt::ControlModifier);
    ASSERT_EQ(ruler->GetCount(), 2);
    EXPECT_EQ(ruler->GetPoint(0), rig.World(100, 100));
    EXPECT_EQ(ruler->GetPoint(1), rig.World(200, 160));
    rig.Up(0, 200, 160, Qt::ControlModifier);
    EXPECT_EQ(ruler->GetCount(), 0);
}

TEST(MeasureMode, ContextMenuInMeasureButNotInBrowsing) {
    platform::TAction removeLast, clearRuler;
    removeLast.Caption = "Remove Last Point";
    clearRuler.Caption = "Clear Ruler";
    TB8ManagerMapInteractionBasicExt::SetRulerActionHook(
        [&](int which) { return which == 0 ? &removeLast : &clearRuler; });
    Rig rig;
    rig.Click(1, 100, 100, Qt::ControlModifier);
    EXPECT_EQ(rig.manager().GetContextMenu(), nullptr);
    rig.holder->SetMode(1);
    rig.Click(1, 100, 100, Qt::ControlModifier);
    ASSERT_NE(rig.manager().GetContextMenu(), nullptr);
    EXPECT_EQ(Captions(*rig.manager().GetContextMenu()),
              (Names{"Measure Actions [header]", "Continuous Line *", "Single Line", "-", "-", "Cancel"}));
    TB8ControlerRuler::Instance()->AddPoint({1, 1});
    TB8ControlerRuler::Instance()->AddPoint({2, 2});
    rig.Click(1, 100, 100, Qt::ControlModifier);
    EXPECT_EQ(Captions(*rig.manager().GetContextMenu()),
              (Names{"Measure Actions [header]", "Continuous Line *", "Single Line", "-", "Remove Last Point",
                     "Clear Ruler", "-", "Cancel"}));
    // Choosing a sub-mode from the menu switches to it.
    rig.manager().GetContextMenu()->Items().Items(2)->Click();
    EXPECT_EQ(rig.manager().GetSubMode(), 1);
    EXPECT_EQ(rig.map->GetViewRect(), kRigView);
    TB8ManagerMapInteractionBasicExt::SetRulerActionHook({});
}

TEST(MeasureMode, MenuHeaderDrawsNoLeadingAmpersand) {
    platform::TBitmap32 a, b;
    a.SetSize(150, 22);
    b.SetSize(150, 22);
    TB8ManagerMapInteractionBasicExt::PaintMenuHeader(a.Canvas(), {0, 0, 150, 22}, "&Measure Actions");
    TB8ManagerMapInteractionBasicExt::PaintMenuHeader(b.Canvas(), {0, 0, 150, 22}, "Measure Actions");
    EXPECT_EQ(a.Image(), b.Image());
    platform::TBitmap32 c;
    c.SetSize(150, 22);
    TB8ManagerMapInteractionBasicExt::PaintMenuHeader(c.Canvas(), {0, 0, 150, 22}, "Browsing Actions");
    EXPECT_NE(a.Image(), c.Image());
}

TEST(MeasureMode, SubmenuReusesItsFirstItemAsTheHeader) {
    TB8ManagerMapInteractionBasicExt m;
    platform::TMenuItem sub;
    platform::AddMenuItem(&sub, -1, nullptr, "Old", [](platform::TMenuItem*) {}, 0, false, 0);
    platform::AddMenuItem(&sub, -1, nullptr, "Other", {}, 0, false, 0);
    platform::TMenuItem* first = sub.Items(0);
    m.SetMode(1);
    EXPECT_TRUE(m.BuildContextMenu(&sub, false));
    EXPECT_EQ(sub.Items(0), first);
    EXPECT_EQ(first->Caption(), "Measure Actions");
    EXPECT_FALSE(static_cast<bool>(first->OnClick));
    EXPECT_EQ(sub.Items(1)->Caption(), "Continuous Line");
    TB8ControlerRuler::ReleaseInstance();
}

TEST(ModeCursors, ArrowTipAtTheHotSpotAndOneBadgePerMode) {
    platform::TCursorImage browse, measure, continuous, none;
    ASSERT_TRUE(DrawMapModeCursor("QMODEBROWSE", browse));
    ASSERT_TRUE(DrawMapModeCursor("B8MODEMEASURE", measure));
    ASSERT_TRUE(DrawMapModeCursor("B8MODEMEASURECONT", continuous));
    EXPECT_FALSE(DrawMapModeCursor("NOSUCHCURSOR", none));
    for (const platform::TCursorImage* c : {&browse, &measure, &continuous}) {
        EXPECT_EQ(c->HotSpot, (TPoint{0, 0}));
        EXPECT_NE(c->Get(0, 0), platform::TCursorImage::Transparent); // the arrow's tip
        EXPECT_EQ(c->Get(31, 0), platform::TCursorImage::Transparent);
    }
    EXPECT_NE(browse.Pixels, measure.Pixels);
    EXPECT_NE(measure.Pixels, continuous.Pixels);
    // The holder's list goes into the screen's cursor table.
    TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteractionBasicExt>();
    RegisterMainMapCursors();
    for (int n : {11, 12, 13}) EXPECT_TRUE(platform::IsScreenCursorRegistered(n)) << n;
    EXPECT_EQ(platform::ScreenCursorImage(13)->Pixels, continuous.Pixels);
    TB8ControlerMainMapInteractor::ReleaseInstance();
    TB8ControlerRuler::ReleaseInstance();
    // A picture of the three for a person to look at.
    QImage sheet(3 * 36, 36, QImage::Format_RGB32);
    sheet.fill(qRgb(128, 160, 128));
    int i = 0;
    for (const platform::TCursorImage* c : {&browse, &measure, &continuous}) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (c->Get(x, y) != platform::TCursorImage::Transparent)
                    sheet.setPixel(i * 36 + 2 + x, 2 + y, c->Get(x, y) == platform::TCursorImage::Black ? 0 : 0xFFFFFF);
        ++i;
    }
    sheet.scaled(sheet.width() * 4, sheet.height() * 4).save(QString::fromStdString(::testing::TempDir() + "brakon_mode_cursors.png"));
}
