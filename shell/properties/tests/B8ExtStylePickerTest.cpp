/*
 * Exercises the extended style picker inside a real properties view, drawn into an image and
 * clicked through the view's own mouse handlers. ExtStyleView joins the parts: a view, a dialog
 * service with queued answers, the picker, and a menu runner that notes captions where a menu
 * would open. Tests show a target, click a rectangle the picker reports or run a menu entry's
 * Action, then read the change from the target itself. Menus are also fetched directly where a
 * test needs the Enabled or Checked state of an entry.
 */
#include "shell/properties/B8ExtStylePicker.h"

#include <gtest/gtest.h>

#include <deque>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

namespace {

// Answers are used up in order, one for each question. An empty queue answers No, so a question
// the test did not expect refuses the change.
class QueuedAnswers : public TQDialogService {
public:
    std::deque<TQMsgResult> Queue;
    std::vector<std::string> Texts;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Texts.push_back(text);
        if (Queue.empty())
            return TQMsgResult::No;
        const TQMsgResult r = Queue.front();
        Queue.pop_front();
        return r;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// The view takes over the picker, and picker is only a pointer to it, valid as long as the view
// keeps it. The menu runner captures this, so the struct must stay where it was built.
struct ExtStyleView {
    TB8GuiPropertiesView view;
    QueuedAnswers dialogs;
    B8ExtStylePicker* picker;
    QImage buffer;
    std::vector<std::string> shownMenu;
    ExtStyleView()
    {
        view.resize(300, 60);
        view.SetDialogService(&dialogs);
        auto p = std::make_unique<B8ExtStylePicker>(&view);
        picker = p.get();
        picker->MenuRunner = [this](const TB8PickerMenu& m, QPoint) {
            shownMenu.clear();
            for (const auto& it : m)
                shownMenu.push_back(it.Caption);
        };
        view.AddPicker(std::move(p));
    }
    void Show(TQCItem* item)
    {
        // A render follows each change of target, so the rectangles and pixels a test reads belong
        // to the picker as painted for that target.
        view.SetTarget(item, -1);
        view.RenderTo(buffer);
    }
    void Click(QPoint pt)
    {
        // Press and release go to the same point, as in a plain click, and the picker is drawn
        // again to show the result.
        view.HandleMouseDown(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        view.HandleMouseUp(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        view.RenderTo(buffer);
    }
};

// Searches the top level only, not submenus, and gives null when no caption matches. The pointer
// leads into the menu passed in, so with a temporary menu it may be used only within the same
// expression.
const TB8PickerMenuItem* Find(const TB8PickerMenu& m, const std::string& caption)
{
    for (const auto& it : m)
        if (it.Caption == caption)
            return &it;
    return nullptr;
}

} // namespace

TEST(ExtStylePicker, OpacityToggleAndGradient)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    ExtStyleView v;
    v.Show(coll.get());
    v.Click(v.picker->TransparencyToggle().center());
    EXPECT_EQ(coll->GetOpacity(), 150);
    v.Click(v.picker->TransparencyToggle().center());
    EXPECT_EQ(coll->GetOpacity(), 255);
    const QRect g = v.picker->Gradient();
    // The left edge is 0 of the width and so fully opaque, 255.
    v.Click(QPoint(g.left(), g.center().y()));
    EXPECT_EQ(coll->GetOpacity(), 255);
    const int x = g.left() + g.width() / 2;
    v.Click(QPoint(x, g.center().y()));
    // Opacity falls from left to right. In a band 200 wide, a click 100 in gives 100 / 200 * 255 =
    // 127.5, which rounds to the even 128, so the opacity is 255 - 128 = 127.
    EXPECT_EQ(coll->GetOpacity(), 255 - static_cast<int>(std::nearbyint(double(x - g.left()) / g.width() * 255)));
    v.Click(v.picker->AntialiasToggle().center());
    EXPECT_TRUE(coll->GetAntialias());
}

TEST(ExtStylePicker, FolderToggleHalvesAfterConfirming)
{
    auto folder = NewItem<TB8UserQMOFolder>(nullptr, 1, "f");
    auto a = NewItem<TQMOProxy>(nullptr, 2, "a");
    TQMOProxy* pa = a.get();
    folder->AdoptChild(std::move(a));
    // A start value that is neither 255 nor 150 lets each of the two toggle results be seen.
    pa->SetOpacity(100);
    ExtStyleView v;
    v.Show(folder.get());
    const QRect t = v.picker->TransparencyToggle();
    v.dialogs.Queue = {TQMsgResult::Yes};
    // For a folder the place of the click matters: near the bottom edge it makes the children
    // opaque, near the top edge it gives them 150. One answer is queued before each click because
    // each asks again.
    v.Click(QPoint(t.center().x(), t.bottom() - 1));
    EXPECT_EQ(v.dialogs.Texts.back(), "The transparency change will be applied to all sub-items. Continue?");
    EXPECT_EQ(pa->GetOpacity(), 255);
    v.dialogs.Queue = {TQMsgResult::No};
    v.Click(QPoint(t.center().x(), t.top() + 1));
    EXPECT_EQ(pa->GetOpacity(), 255);
    v.dialogs.Queue = {TQMsgResult::Yes};
    v.Click(QPoint(t.center().x(), t.top() + 1));
    EXPECT_EQ(pa->GetOpacity(), 150);
    v.dialogs.Queue = {TQMsgResult::Yes};
    const QRect aa = v.picker->AntialiasToggle();
    v.Click(QPoint(aa.center().x(), aa.top() + 1));
    EXPECT_EQ(v.dialogs.Texts.back(), "The anti-alias change will be applied to all sub-items. Continue?");
    EXPECT_TRUE(pa->GetAntialias());
}

TEST(ExtStylePicker, ShowLevels)
{
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 1, "v");
    layer->SetShowScale(0);
    layer->SetHideScale(0.2f);
    ExtStyleView v;
    v.Show(layer.get());
    v.picker->SetMapScale(0.5);
    TB8PickerMenu m = v.picker->VisibilityMenu();
    Find(m, "Show from current zoom Level")->Action();
    // The stored scale lies 0.00001 below the map scale of 0.5. The old hide scale of 0.2 would be
    // below the new show scale, so it moves to 99999.
    EXPECT_NEAR(layer->GetShowScale(), 0.49999, 1e-6);
    EXPECT_EQ(layer->GetHideScale(), 99999.0f);
    m = v.picker->VisibilityMenu();
    EXPECT_FALSE(Find(m, "Show at all zoom Levels")->Checked);
    v.picker->SetMapScale(0.3);
    // This menu was fetched while the scale was 0.5, yet its action stores 0.29999, so the scale
    // is read when the action runs and not when the menu is built.
    Find(m, "Hide from current zoom Level")->Action(); // below the show scale: show from 0
    EXPECT_EQ(layer->GetShowScale(), 0.0f);
    EXPECT_NEAR(layer->GetHideScale(), 0.29999, 1e-6);
    Find(v.picker->VisibilityMenu(), "Show at all zoom Levels")->Action();
    EXPECT_TRUE(Find(v.picker->VisibilityMenu(), "Show at all zoom Levels")->Checked);
    const bool quick = layer->GetQuickDraw();
    Find(v.picker->VisibilityMenu(), "Show During Zooming/Panning")->Action();
    EXPECT_NE(layer->GetQuickDraw(), quick);
    v.Click(v.picker->ShowLevelButton().center());
    EXPECT_EQ(v.shownMenu.front(), "Show at all zoom Levels");
}

TEST(ExtStylePicker, FunctionsPerTarget)
{
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 1, "v");
    ExtStyleView v;
    v.Show(layer.get());
    // A target without functions still opens a menu, with a single disabled line in it.
    v.Click(v.picker->FunctionsButton().center());
    EXPECT_EQ(v.shownMenu, std::vector<std::string>{"No supported functions."});
    EXPECT_FALSE(v.picker->FunctionsMenu()[0].Enabled);

    auto folder = NewItem<TB8UserQMOFolder>(nullptr, 2, "f");
    v.Show(folder.get());
    TB8PickerMenu m = v.picker->FunctionsMenu();
    ASSERT_EQ(m.size(), 1u);
    ASSERT_EQ(m[0].Submenu.size(), 3u);
    EXPECT_FALSE(m[0].Submenu[0].Enabled); // the current method: Default
    m[0].Submenu[2].Action();
    EXPECT_EQ(folder->GetRenderMethod(), 6);

    auto coll = NewItem<TQMOProxy>(nullptr, 3, "c");
    v.Show(coll.get());
    v.picker->SetObjectKind(3);
    // The menu is fetched again after each change of target or object kind, since its entries and
    // their enabled states depend on both.
    m = v.picker->FunctionsMenu();
    EXPECT_FALSE(Find(m, "Reverse Direction")->Enabled);
    EXPECT_FALSE(Find(m, "Change Shape/Line Type")->Submenu[2].Enabled);
    v.picker->SetObjectKind(5);
    EXPECT_NE(Find(v.picker->FunctionsMenu(), "Pinpoint"), nullptr);

    auto icons = NewItem<TQMOIconProxy>(nullptr, 4, "i");
    v.Show(icons.get());
    v.picker->SetObjectKind(0);
    m = v.picker->FunctionsMenu();
    EXPECT_NE(Find(m, "Set icon(s) real world size..."), nullptr);
}

TEST(ExtStylePicker, IconCollectionWashesOnlyTheBand)
{
    auto icons = NewItem<TQMOIconProxy>(nullptr, 1, "i");
    ExtStyleView v;
    // Set before Show, so the first render already paints the band as unavailable.
    v.picker->SetTransparencyAvailable(false);
    v.Show(icons.get());
    const QRect g = v.picker->Gradient();
    // The band is washed: every pixel a grey of at least 190.
    const QRgb px = v.buffer.pixel(g.left() + 3, g.top() + 3);
    EXPECT_EQ(qRed(px), qGreen(px));
    EXPECT_GE(qRed(px), 190);
    v.Click(v.picker->TransparencyToggle().center());
    EXPECT_EQ(v.view.MousePicker(), nullptr); // the band takes no clicks
    // The rest of the picker still works: the functions button opens its menu although the band is
    // washed.
    v.Click(v.picker->FunctionsButton().center());
    EXPECT_EQ(v.shownMenu.back(), "Set icon(s) real world size...");
    // A disabled picker with transparency is washed all over.
    v.picker->SetTransparencyAvailable(true);
    v.picker->SetEnabled(false);
    v.view.RenderTo(v.buffer);
    EXPECT_EQ(v.picker->DisabledArea(0), v.picker->GetPaintedRect());
}
