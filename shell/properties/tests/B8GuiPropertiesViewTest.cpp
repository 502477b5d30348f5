/*
 * Drives the properties view and its colour pickers much as a user would: an item becomes the
 * target, the view is painted into an image, and mouse events are sent to positions read back from
 * the picker. Results are checked on the item, on the pixels, or on the texts passed to a scripted
 * dialog service. The click tests paint first, because they take their positions from the laid-out
 * picker. Item colours keep red in the low byte, so 0x0000FF is red, while image pixels follow
 * Qt's ARGB order.
 */
#include "shell/properties/B8GuiPropertiesView.h"

#include <gtest/gtest.h>

#include <deque>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"
#include "shell/properties/B8Hls240.h"

namespace {

// Replays message box answers from a queue and keeps each text, so a test can check both that a
// question was asked and what the answer led to. With an empty queue the answer is No, so an
// unplanned question is declined.
class ScriptedDialogs : public TQDialogService {
public:
    std::deque<TQMsgResult> Answers;
    std::vector<std::string> Texts;
    bool ColorOk = false;
    uint32_t ColorChoice = 0;
    int ColorRuns = 0;

    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Texts.push_back(text);
        if (Answers.empty())
            return TQMsgResult::No;
        const TQMsgResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    // Counts a run even when it is cancelled. The caller's colour is written on OK alone; after a
    // cancel the state is as it came in.
    bool ExecuteColorDialog(TQColorDialogState& st) override
    {
        ++ColorRuns;
        if (ColorOk)
            st.Color = ColorChoice;
        return ColorOk;
    }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// A view 300 wide with one colour picker 39 high on the given target.
struct Fixture {
    TB8GuiPropertiesView view;
    ScriptedDialogs dialogs;
    // Not owned: the view takes over the picker in AddPicker, so this pointer is good for as long
    // as the view keeps it.
    B8ColorPicker* picker = nullptr;
    QImage buffer;

    explicit Fixture(B8ColorPicker::TargetProperty prop = B8ColorPicker::LineColor)
    {
        view.resize(300, 60);
        view.SetDialogService(&dialogs);
        auto p = std::make_unique<B8ColorPicker>(&view);
        p->SetHeight(39);
        p->SetCaption("Line");
        p->SetTargetProperty(prop);
        picker = p.get();
        view.AddPicker(std::move(p));
    }
    // Paints at once after setting the target, so the rectangles and cells read by the tests
    // belong to this item.
    void Show(TQCItem* item)
    {
        view.SetTarget(item, -1);
        view.RenderTo(buffer);
    }
    void Click(QPoint pt)
    {
        view.HandleMouseDown(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        view.HandleMouseUp(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
    }
    QPoint CellCentre(int k) const { return picker->Cells()[k].Rect.center(); }
};

} // namespace

// The rule is half the picker height, ties rounded to even, less 1, then held between 3 and 16.
// Height 16 gives 8 - 1 = 7 and needs no clamp.
TEST(PropertiesView, BandHeightOfStylePickers)
{
    EXPECT_EQ(StyleBandHeight(39), 16); // round(19.5) = 20 - 1 = 19, clamped to 16
    EXPECT_EQ(StyleBandHeight(16), 7);
    EXPECT_EQ(StyleBandHeight(5), 3);   // round(2.5) = 2 (to even) - 1, clamped to 3
    EXPECT_EQ(StyleBandHeight(13), 5);  // round(6.5) = 6 - 1
    EXPECT_EQ(StyleBandHeight(15), 7);  // round(7.5) = 8 - 1
}

TEST(PropertiesView, DisabledWashPerPixel)
{
    // Black: (0.3 + 0.59 + 0.11) x 190 = 190; white: 190 + 31 = 221.
    EXPECT_EQ(TB8GuiPropertiesView::WashPixel(0xFF000000u), 0xFFBEBEBEu);
    // The alpha byte passes through unchanged: 0x80 stays 0x80 while each colour channel becomes
    // 221, or 0xDD.
    EXPECT_EQ(TB8GuiPropertiesView::WashPixel(0x80FFFFFFu), 0x80DDDDDDu);
    // Pure red: 0.3 x 221 + 0.59 x 190 + 0.11 x 190 = 199.3.
    EXPECT_EQ(TB8GuiPropertiesView::WashPixel(0xFFFF0000u), 0xFFC7C7C7u);
}

TEST(PropertiesView, ColourReadAndWrittenPerTargetKind)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 2, "v");
    auto gps = NewItem<TB8GpsQMOProxy>(nullptr, 3, "g");
    auto other = NewItem<TQMOUserProxyFolder>(nullptr, 4, "plain");

    for (auto prop : {B8ColorPicker::LineColor, B8ColorPicker::FillColor, B8ColorPicker::TextColor}) {
        Fixture f(prop);
        for (TQCItem* item : {static_cast<TQCItem*>(coll.get()), static_cast<TQCItem*>(layer.get()),
                              static_cast<TQCItem*>(gps.get())}) {
            f.Show(item);
            // Adding prop gives each property its own value: 0x123456 for line, 0x123457 for fill,
            // 0x123458 for text. A picker writing to the wrong property is then caught by the
            // checks after the loop.
            f.picker->SetTextColor(0x123456 + prop);
            EXPECT_EQ(f.picker->GetTextColor(), 0x123456u + prop) << prop;
        }
        // An item without colours reads as 0, ignores the write and raises no question.
        f.Show(other.get());
        EXPECT_EQ(f.picker->GetTextColor(), 0u);
        f.picker->SetTextColor(0xFF);
        EXPECT_EQ(f.picker->GetTextColor(), 0u);
        EXPECT_TRUE(f.dialogs.Texts.empty());
    }
    EXPECT_EQ(coll->GetLineColor(), 0x123456u);
    EXPECT_EQ(coll->GetFillColor(), 0x123457u);
    EXPECT_EQ(layer->GetTextColor(), 0x123458);
    EXPECT_EQ(gps->GetFillColor(), 0x123457);
}

TEST(PropertiesView, FolderAsksBeforeChangingAllCollections)
{
    auto folder = NewItem<TB8UserQMOFolder>(nullptr, 1, "f");
    auto a = NewItem<TQMOProxy>(nullptr, 2, "a");
    auto b = NewItem<TQMOProxy>(nullptr, 3, "b");
    // Taken while a and b still own the items. After the moves below the tree owns them and both
    // smart pointers are empty. b ends up under a, so the test also covers a collection below the
    // first level.
    TQMOProxy* pa = a.get();
    TQMOProxy* pb = b.get();
    pa->AdoptChild(std::move(b));
    folder->AdoptChild(std::move(a));

    Fixture f(B8ColorPicker::FillColor);
    f.Show(folder.get());
    EXPECT_FALSE(f.picker->GetSingleValue());
    const uint32_t before = pa->GetFillColor();
    // After No the collection must be unchanged, and one write must ask exactly once. Assigning
    // Answers replaces the whole queue, so the second write gets its own Yes.
    f.dialogs.Answers = {TQMsgResult::No};
    f.picker->SetTextColor(0x0000FF);
    ASSERT_EQ(f.dialogs.Texts.size(), 1u);
    EXPECT_EQ(f.dialogs.Texts[0], "The fill color change will be applied to all sub-items. Continue?");
    EXPECT_EQ(pa->GetFillColor(), before);
    f.dialogs.Answers = {TQMsgResult::Yes};
    f.picker->SetTextColor(0x0000FF);
    EXPECT_EQ(pa->GetFillColor(), 0x0000FFu);
    EXPECT_EQ(pb->GetFillColor(), 0x0000FFu);
    EXPECT_EQ(f.picker->GetTextColor(), 0u); // nothing is read from a folder
}

// A margin of 5 on both sides leaves 290 of the 300 for the picker. The grid starts at 46, 2 past
// the swatch, and 46 + 199 = 245 is where the ramp starts; the ramp's 50 columns end at the
// picker's right edge, 295.
TEST(PropertiesView, PaintedLayoutAndGrid)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    coll->SetLineColor(0x0000FF);
    Fixture f;
    f.Show(coll.get());
    ASSERT_EQ(f.buffer.size(), QSize(300, 60));
    // Picker rectangle: x 5..294, y 5..43; the swatch is 39 x 39 red.
    EXPECT_EQ(f.picker->GetPaintedRect(), QRect(5, 5, 290, 39));
    EXPECT_EQ(f.picker->SwatchRect(), QRect(5, 5, 39, 39));
    EXPECT_EQ(f.buffer.pixel(20, 20), qRgb(255, 0, 0));
    // Grid and ramp share the rest: ramp = round(0.2 x 249) = 50.
    EXPECT_EQ(f.picker->RampRect(), QRect(245, 5, 50, 39));
    EXPECT_EQ(f.picker->GridRect(), QRect(46, 5, 199, 39));
    // Cell k of 27 has hue round(k / 27 x 240).
    ASSERT_EQ(f.picker->CellCount(), 27);
    for (int k : {0, 5, 13, 26}) {
        // For k = 13 this is round(115.56) = 116, and for k = 26 it is round(231.1) = 231, so the
        // last cell stays short of 240.
        const int hue = static_cast<int>(std::nearbyint(k / 27.0 * 240));
        EXPECT_EQ(f.picker->Cells()[k].Color, b8hls::HlsToRgb(hue, 128, 128)) << k;
    }
    const uint32_t c = f.picker->Cells()[13].Color;
    EXPECT_EQ(f.buffer.pixel(f.CellCentre(13)), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    // Ramp column grey: white at the left, black at the right.
    const int right = 295;
    for (int x : {250, 270, 290}) {
        // The grey is the distance to the right edge scaled to 255: x = 250 gives 45 x 255 / 50 =
        // 229.5, which rounds to 230, and x = 290 gives 25.5, which rounds to 26.
        const int g = static_cast<int>(std::nearbyint((right - x) * 255.0 / 50));
        EXPECT_EQ(f.buffer.pixel(x, 24), qRgb(g, g, g)) << x;
    }
}

TEST(PropertiesView, ClicksApplyGreyCellAndDialogColour)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    Fixture f;
    f.Show(coll.get());
    f.Click(QPoint(270, 24));
    // x = 270 is halfway along the ramp, so the grey is round(127.5) = 128. Multiplying by
    // 0x010101 copies it into all three channels, giving 0x808080.
    const int g = static_cast<int>(std::nearbyint((295 - 270) / 50.0 * 255));
    EXPECT_EQ(coll->GetLineColor(), uint32_t(g) * 0x010101u);
    f.Click(f.CellCentre(9));
    EXPECT_EQ(coll->GetLineColor(), f.picker->Cells()[9].Color);
    // The swatch: the dialog's choice on OK, nothing on cancel.
    f.dialogs.ColorOk = false;
    f.Click(QPoint(20, 20));
    EXPECT_EQ(coll->GetLineColor(), f.picker->Cells()[9].Color);
    f.dialogs.ColorOk = true;
    f.dialogs.ColorChoice = 0x445566;
    f.Click(QPoint(20, 20));
    EXPECT_EQ(coll->GetLineColor(), 0x445566u);
    EXPECT_EQ(f.dialogs.ColorRuns, 2);
}

// Both thumbs cover the values 40 to 210, with the high end at the left. The pointer goes far
// outside the picker, to -100 and 1000, which shows that a drag keeps the mouse and that the value
// stops at the ends.
TEST(PropertiesView, ThumbDragsMapToLightnessRange)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    Fixture f;
    f.Show(coll.get());
    const QPoint thumb = f.picker->LightnessThumbRect().center();
    f.view.HandleMouseDown(Qt::LeftButton, Qt::NoModifier, thumb.x(), thumb.y());
    f.view.HandleMouseMove(Qt::NoModifier, -100, thumb.y());
    EXPECT_EQ(f.picker->GetGridLightness(), 210);
    EXPECT_EQ(f.picker->Cells()[0].Color, b8hls::HlsToRgb(0, 210, 128)); // the grid follows at once
    f.view.HandleMouseMove(Qt::NoModifier, 1000, thumb.y());
    EXPECT_EQ(f.picker->GetGridLightness(), 40);
    const uint32_t before = coll->GetLineColor();
    f.view.HandleMouseUp(Qt::LeftButton, Qt::NoModifier, 1000, thumb.y());
    EXPECT_EQ(coll->GetLineColor(), before); // ending a drag applies nothing
    EXPECT_EQ(f.view.MousePicker(), nullptr);

    // Painted again so that the second thumb's position is read from the layout after the first
    // drag.
    f.view.RenderTo(f.buffer);
    const QPoint sat = f.picker->SaturationThumbRect().center();
    f.view.HandleMouseDown(Qt::LeftButton, Qt::NoModifier, sat.x(), sat.y());
    f.view.HandleMouseMove(Qt::NoModifier, 0, sat.y());
    f.view.HandleMouseUp(Qt::LeftButton, Qt::NoModifier, 0, sat.y());
    EXPECT_EQ(f.picker->GetGridSaturation(), 210);
    // The two values are independent: the saturation drag leaves the lightness at the 40 set
    // before.
    EXPECT_EQ(f.picker->GetGridLightness(), 40);
}

TEST(PropertiesView, DisabledPickerIsWashedAndGetsNoClicks)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    coll->SetLineColor(0x000000);
    Fixture f;
    // Disabled before Show, because the wash is applied while painting. The colour starts at 0 so
    // that a click getting through would be seen: on an enabled picker the same spot gives
    // 0x808080.
    f.picker->SetEnabled(false);
    f.Show(coll.get());
    EXPECT_EQ(f.buffer.pixel(20, 20), TB8GuiPropertiesView::WashPixel(0xFF000000u));
    f.Click(QPoint(270, 24));
    EXPECT_EQ(coll->GetLineColor(), 0u);
    EXPECT_EQ(f.view.MousePicker(), nullptr);
}

TEST(PropertiesView, SameTargetTwiceDoesNotRepaint)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    Fixture f;
    // Item and index must both match for the second call to count as the same target. The index is
    // also passed on to the picker.
    f.view.SetTarget(coll.get(), 2);
    const int n = f.view.RepaintCount();
    f.view.SetTarget(coll.get(), 2);
    EXPECT_EQ(f.view.RepaintCount(), n);
    EXPECT_EQ(f.picker->GetObjectIndex(), 2);
    f.view.SetTarget(nullptr, -1);
    f.view.RenderTo(f.buffer);
    f.Click(QPoint(270, 24)); // no target: no picker takes the mouse
    EXPECT_EQ(f.view.MousePicker(), nullptr);
}

namespace {
class ScaleView : public TB8GuiPropertiesView {
public:
    // Starts at a value that is not posted in the test, so a notice that did not arrive is
    // noticed.
    double Scale = -1;
    void OnMapScale(void*, double scale) override { Scale = scale; }
};
} // namespace

TEST(PropertiesView, FollowsMapScaleOnTheBus)
{
    // Constructing the view is enough to subscribe it. The notice is delivered inside PostFloat,
    // so the scale can be checked right after the call.
    auto view = std::make_unique<ScaleView>();
    TB8ControlerMsg::Instance()->PostFloat(nullptr, 0.25, {msgMapScaleChanged});
    EXPECT_DOUBLE_EQ(view->Scale, 0.25);
    view.reset(); // unsubscribes: a later notice reaches nobody
    // No check follows: a subscription that outlived the view would make the bus call a destroyed
    // object here.
    TB8ControlerMsg::Instance()->PostFloat(nullptr, 0.5, {msgMapScaleChanged});
}
