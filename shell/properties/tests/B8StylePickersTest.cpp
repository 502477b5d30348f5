/*
 * Drives the line, fill and texture style pickers inside a real properties view and checks what
 * their clicks write to collections, vector layers, GPS items and folders. StylePickerView ties
 * the parts together: Show sets the target and renders, Click sends a mouse press and release and
 * renders again, and the tests then read the item or the pixels of the buffer. Show comes before
 * any use of a picker's button rectangles, and folder targets also take their confirmation from
 * the scripted AnswerDialogs.
 */
#include "shell/properties/B8StylePickers.h"

#include <gtest/gtest.h>

#include <deque>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/QAppServices.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8UserQMO.h"

namespace {

class AnswerDialogs : public TQDialogService {
public:
    // Replies are used up from the front; once the queue is empty MessageBox answers No, so a
    // question that a test did not script counts as a refusal.
    std::deque<TQMsgResult> Answers;
    std::vector<std::string> Texts;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Texts.push_back(text);
        if (Answers.empty())
            return TQMsgResult::No;
        const TQMsgResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// Counts the requests to open the texture list instead of opening it, so that the clicks can be
// tested without a popup window.
class CountingTexturePicker : public B8TexturedFillStylePicker {
public:
    using B8TexturedFillStylePicker::B8TexturedFillStylePicker;
    int Opens = 0;
    void OpenTextureList() override { ++Opens; }
};

template <class Picker>
struct StylePickerView {
    TB8GuiPropertiesView view;
    AnswerDialogs dialogs;
    Picker* picker;
    QImage buffer;
    StylePickerView()
    {
        view.resize(300, 60);
        view.SetDialogService(&dialogs);
        // The raw pointer is taken before the unique_ptr is moved into the view, which owns the
        // picker from then on.
        auto p = std::make_unique<Picker>(&view);
        picker = p.get();
        view.AddPicker(std::move(p));
    }
    void Show(TQCItem* item)
    {
        view.SetTarget(item, -1);
        view.RenderTo(buffer);
    }
    void Click(QPoint pt)
    {
        view.HandleMouseDown(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        view.HandleMouseUp(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        view.RenderTo(buffer);
    }
};

// A user folder holding two styled collections.
struct FolderTree {
    std::unique_ptr<TB8UserQMOFolder> folder = NewItem<TB8UserQMOFolder>(nullptr, 1, "f");
    TQMOProxy* a;
    TQMOProxy* b;
    FolderTree()
    {
        auto oa = NewItem<TQMOProxy>(nullptr, 2, "a");
        auto ob = NewItem<TQMOProxy>(nullptr, 3, "b");
        // The pointers are taken before AdoptChild receives the items; the folder owns them
        // afterwards, so a and b are valid only while it lives.
        a = oa.get();
        b = ob.get();
        folder->AdoptChild(std::move(oa));
        folder->AdoptChild(std::move(ob));
    }
};

// QRgb is 0xAARRGGBB, so this is opaque with blue 0x80, the colour the tests look for in the
// current button.
constexpr QRgb kNavy = 0xFF000080;

} // namespace

TEST(StylePickers, LineWidthStoredPerTargetKind)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 2, "v");
    auto gps = NewItem<TB8GpsQMOProxy>(nullptr, 3, "g");
    StylePickerView<B8LineStylePicker> v;
    for (int n = 1; n <= 4; ++n) {
        v.Show(coll.get());
        v.Click(v.picker->WidthButtons()[n - 1].center());
        // Collections and GPS items store button n as n + 5, so button 3 gives 8, while a vector
        // layer stores n itself; the picker's own GetLineWidth turns the stored value back into 1
        // to 4.
        EXPECT_EQ(coll->GetLineWidth(), n + 5);
        EXPECT_EQ(v.picker->GetLineWidth(), n);
        v.Show(layer.get());
        v.Click(v.picker->WidthButtons()[n - 1].center());
        EXPECT_EQ(layer->GetLineWidth(), n);
        v.Show(gps.get());
        v.Click(v.picker->WidthButtons()[n - 1].center());
        EXPECT_EQ(gps->GetLineWidth(), n + 5);
    }
    // Read back clamped to 1..4.
    coll->SetLineWidth(20);
    v.Show(coll.get());
    EXPECT_EQ(v.picker->GetLineWidth(), 4);
    // 2 lies below the stored range of 6 to 9, so the picker reports 1; the 20 before it lies
    // above the range and gives 4.
    coll->SetLineWidth(2);
    EXPECT_EQ(v.picker->GetLineWidth(), 1);
}

TEST(StylePickers, LineStyleLowBitsAndCurrentButtonIsNavy)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    StylePickerView<B8LineStylePicker> v;
    v.Show(coll.get());
    v.Click(v.picker->StyleButtons()[3].center());
    EXPECT_EQ(coll->GetLineStyle(), 3);
    // 130 loses its high bit and is stored as 2.
    v.picker->SetLineStyle(128 + 2);
    EXPECT_EQ(coll->GetLineStyle(), 2);
    v.view.RenderTo(v.buffer);
    const QRect cur = v.picker->StyleButtons()[2];
    const QRect other = v.picker->StyleButtons()[4];
    EXPECT_EQ(v.buffer.pixel(cur.left() + 1, cur.top() + 2), kNavy);
    EXPECT_NE(v.buffer.pixel(other.left() + 1, other.top() + 2), kNavy);
    // Layout: band 16 high, buttons from 2 below it; 4 width buttons in
    // min(round(0.4 x 290) - 8, 48) = 48 pixels.
    EXPECT_EQ(v.picker->WidthButtons().front().top(), 5 + 16 + 2);
    EXPECT_EQ(v.picker->WidthButtons().back().right() - v.picker->WidthButtons().front().left() + 1, 48);
    EXPECT_EQ(v.picker->StyleButtons().front().left(), 5 + 48 + 16);
}

TEST(StylePickers, FolderShowsNoCurrentAndAsksFirst)
{
    FolderTree t;
    StylePickerView<B8LineStylePicker> v;
    v.Show(t.folder.get());
    for (const QRect& r : v.picker->StyleButtons())
        EXPECT_NE(v.buffer.pixel(r.left() + 1, r.top() + 2), kNavy);
    for (const QRect& r : v.picker->WidthButtons())
        EXPECT_NE(v.buffer.pixel(r.left() + 1, r.top() + 2), kNavy);
    const auto widthBefore = t.a->GetLineWidth();
    // The first click is refused, so the width must stay as it was; the same click after Yes sets
    // button 3, stored as 3 + 5 = 8, on both children.
    v.dialogs.Answers = {TQMsgResult::No};
    v.Click(v.picker->WidthButtons()[2].center());
    EXPECT_EQ(t.a->GetLineWidth(), widthBefore);
    ASSERT_EQ(v.dialogs.Texts.size(), 1u);
    EXPECT_EQ(v.dialogs.Texts[0], "The line width change will be applied to all sub-items. Continue?");
    v.dialogs.Answers = {TQMsgResult::Yes};
    v.Click(v.picker->WidthButtons()[2].center());
    EXPECT_EQ(t.a->GetLineWidth(), 8);
    EXPECT_EQ(t.b->GetLineWidth(), 8);
    v.dialogs.Answers = {TQMsgResult::Yes};
    v.Click(v.picker->StyleButtons()[1].center());
    EXPECT_EQ(v.dialogs.Texts.back(), "The line style change will be applied to all sub-items. Continue?");
    EXPECT_EQ(t.b->GetLineStyle(), 1);
}

TEST(StylePickers, FillStyleSetsFillFlag)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 2, "v");
    auto gps = NewItem<TB8GpsQMOProxy>(nullptr, 3, "g");
    StylePickerView<B8FillStylePicker> v;
    v.Show(coll.get());
    ASSERT_EQ(v.picker->StyleButtons().size(), 8u);
    v.Click(v.picker->StyleButtons()[6].center());
    EXPECT_EQ(coll->GetFillStyle(), 6);
    EXPECT_TRUE(coll->GetFill());
    v.Show(layer.get());
    v.Click(v.picker->StyleButtons()[4].center());
    EXPECT_EQ(layer->GetFillStyle(), 4);
    EXPECT_TRUE(layer->GetFill());
    v.Show(gps.get());
    gps->SetFill(false);
    v.Click(v.picker->StyleButtons()[7].center());
    EXPECT_EQ(gps->GetFillStyle(), 7);
    EXPECT_TRUE(gps->GetFill());
}

TEST(StylePickers, TextureButton)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    // Only entry 1 of the sheet is painted green, so green inside the button shows that the item's
    // texture index picks the image.
    std::vector<QImage> sheet(3, QImage(32, 32, QImage::Format_ARGB32));
    sheet[1].fill(qRgb(0, 200, 0));
    StylePickerView<CountingTexturePicker> v;
    v.picker->SetTextureSheet(&sheet);
    coll->SetFill(false);
    coll->SetTextureIndex(1);
    v.Show(coll.get());
    // Eight fill styles as in the plain fill picker, plus one for the texture, at index 8.
    ASSERT_EQ(v.picker->StyleButtons().size(), 9u);
    EXPECT_EQ(v.picker->SelectedStyle(), 8); // fill off: the texture is used
    const QRect tb = v.picker->TextureButton();
    EXPECT_EQ(v.buffer.pixel(tb.left() + 7, tb.top() + 7), qRgb(0, 200, 0));

    // Border click with a valid texture: texture fill, no list.
    coll->SetFill(true);
    // One pixel from the left edge is outside the inset that opens the list, so the click selects
    // the stored texture. Fill was switched on first, so that its going off can be seen.
    v.Click(QPoint(tb.left() + 1, tb.center().y()));
    EXPECT_FALSE(coll->GetFill());
    EXPECT_EQ(v.picker->Opens, 0);
    // Inside the inset: the list.
    v.Click(tb.center());
    EXPECT_EQ(v.picker->Opens, 1);
    // No texture yet: any click opens the list.
    coll->SetTextureIndex(-1);
    v.Click(QPoint(tb.left() + 1, tb.center().y()));
    EXPECT_EQ(v.picker->Opens, 2);
    // A chosen texture is stored and fill goes off.
    coll->SetFill(true);
    v.picker->ChooseTexture(2);
    EXPECT_EQ(coll->GetTextureIndex(), 2);
    EXPECT_FALSE(coll->GetFill());
}

TEST(StylePickers, TextureFtAndFolderChoice)
{
    auto gps = NewItem<TB8GpsQMOProxy>(nullptr, 1, "g");
    // With texture index -2 the picker writes "FT" in the button instead of a picture.
    gps->SetTextureIndex(-2);
    StylePickerView<CountingTexturePicker> v;
    v.Show(gps.get());
    // "FT" is drawn: some dark text pixels inside the button's centre.
    const QRect tb = v.picker->TextureButton();
    // Each comparison adds 0 or 1, so dark counts the pixels with a grey value under 100; the
    // loops leave out the border, whose own dark line could otherwise count.
    int dark = 0;
    for (int y = tb.top() + 3; y < tb.bottom() - 2; ++y)
        for (int x = tb.left() + 3; x < tb.right() - 2; ++x)
            dark += qGray(v.buffer.pixel(x, y)) < 100;
    EXPECT_GT(dark, 3);

    FolderTree t;
    t.a->SetFill(true);
    t.b->SetFill(true);
    StylePickerView<CountingTexturePicker> f;
    f.Show(t.folder.get());
    // One Yes is queued. A second question would be recorded in Texts and answered No.
    f.dialogs.Answers = {TQMsgResult::Yes};
    f.picker->ChooseTexture(4);
    ASSERT_EQ(f.dialogs.Texts.size(), 1u); // the fill flag follows without a second question
    EXPECT_EQ(f.dialogs.Texts[0], "The texture change will be applied to all sub-items. Continue?");
    EXPECT_EQ(t.b->GetTextureIndex(), 4);
    EXPECT_FALSE(t.a->GetFill());
    EXPECT_FALSE(t.b->GetFill());
}

TEST(StylePickers, TextureListPlacement)
{
    // Near the top: below the button, height limited by the screen.
    EXPECT_EQ(B8TexturedFillStylePicker::TextureListGeometry(QRect(300, 100, 30, 16), 1000),
              QRect(230, 116, 100, 386));
    // The list is 100 wide and ends level with the button's right edge: 300 + 30 - 100 = 230. In
    // the last check 10 + 30 - 100 = -60 is moved to 0.
    EXPECT_EQ(B8TexturedFillStylePicker::TextureListGeometry(QRect(300, 150, 30, 16), 300),
              QRect(230, 166, 100, 145));
    // Lower down: above, its bottom at the button's top.
    EXPECT_EQ(B8TexturedFillStylePicker::TextureListGeometry(QRect(300, 250, 30, 16), 1000),
              QRect(230, 5, 100, 245));
    // Kept on screen at the left.
    EXPECT_EQ(B8TexturedFillStylePicker::TextureListGeometry(QRect(10, 600, 30, 16), 1000).left(), 0);
}
