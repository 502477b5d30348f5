/*
 * Tests the text style pickers, which edit the font, the size or height, the angle and, for icon
 * collections, the icon and its label, and also the parsing of typed numbers. TextPickerView hosts
 * one picker in a view, and a click on a size or angle button leads to an input box that
 * ScriptedInput answers; the picker then either stores the value in the item or reports the
 * allowed range through the ErrorLog dialog service. Answers must be queued before the click,
 * since the whole exchange runs inside it.
 */
#include "shell/properties/B8TextPickers.h"

#include <gtest/gtest.h>

#include <deque>

#include "display/layers/B8RenderElementVectorLayer.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QDialogs.h"
#include "mapdata/modules/QMOProxy.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"

using testsupport::MOBlockBuilder;

namespace {

// Records each message text and answers from the front of the queue; with nothing queued the
// answer is OK, which suits plain error messages. A folder change needs a queued Yes.
class ErrorLog : public TQDialogService {
public:
    std::vector<std::string> Texts;
    std::deque<TQMsgResult> Answers;
    TQMsgResult MessageBox(const std::string& text, TQMsgKind, TQMsgButtons) override
    {
        Texts.push_back(text);
        if (Answers.empty())
            return TQMsgResult::OK;
        const TQMsgResult r = Answers.front();
        Answers.pop_front();
        return r;
    }
    bool ExecuteColorDialog(TQColorDialogState&) override { return false; }
    bool ExecuteOpenDialog(TQOpenDialogState&) override { return false; }
};

// Answers every input box with the next scripted text and keeps the presets.
struct ScriptedInput {
    std::deque<std::string> Answers;
    std::vector<std::string> Presets, Captions;
    ScriptedInput()
    {
        // The runner is shared by the input boxes and its lambda holds this, so a ScriptedInput
        // must stay at its address while it is installed, and its destructor has to remove the
        // runner.
        SetInputQueryRunner([this](const std::string& caption, const std::string&, std::string& value) {
            Captions.push_back(caption);
            Presets.push_back(value);
            // No answer left means the box is cancelled; the caption and preset are recorded even
            // so.
            if (Answers.empty())
                return false;
            value = Answers.front();
            Answers.pop_front();
            return true;
        });
    }
    ~ScriptedInput() { SetInputQueryRunner(nullptr); }
};

template <class Picker>
struct TextPickerView {
    TB8GuiPropertiesView view;
    ErrorLog dialogs;
    Picker* picker;
    QImage buffer;
    TextPickerView()
    {
        view.resize(360, 60);
        view.SetDialogService(&dialogs);
        auto p = std::make_unique<Picker>(&view);
        picker = p.get();
        view.AddPicker(std::move(p));
    }
    void Show(TQCItem* item, int index = -1)
    {
        view.SetTarget(item, index);
        view.RenderTo(buffer);
    }
    void Click(QPoint pt)
    {
        view.HandleMouseDown(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        view.HandleMouseUp(Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        view.RenderTo(buffer);
    }
};

std::unique_ptr<TQMOProxy> StretchedTexts()
{
    auto c = NewItem<TQMOProxy>(nullptr, 1, "texts");
    // Heights are in tenths of a metre: 5 is 0.5 m and 120 is 12.0 m. The tests address the
    // objects by index from 1, so 120 belongs to object 2.
    const TQMOBlock b = MOBlockBuilder()
                            .StretchedText({1000, 1000}, "one", 5)
                            .StretchedText({3000, 3000}, "two", 120)
                            .Build();
    c->SetMapData(static_cast<int32_t>(b.size()), b.data());
    return c;
}

} // namespace

TEST(TextPickers, FontNamePerTarget)
{
    auto coll = NewItem<TQMOProxy>(nullptr, 1, "c");
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 2, "v");
    auto other = NewItem<TQMOUserProxyFolder>(nullptr, 3, "plain");
    TextPickerView<B8TextStylePicker> v;
    v.Show(other.get());
    EXPECT_EQ(v.picker->GetFontName(), "Text Font");
    v.Show(coll.get());
    v.picker->SetFontName("Verdana");
    EXPECT_EQ(coll->GetTextFont(), "Verdana");
    v.Show(layer.get());
    v.picker->SetFontName("Courier");
    EXPECT_EQ(layer->GetTextFont(), "Courier");
    EXPECT_EQ(v.picker->FontButton(), v.picker->ButtonRow(v.picker->GetPaintedRect()));

    auto folder = NewItem<TB8UserQMOFolder>(nullptr, 4, "f");
    auto inner = NewItem<TQMOProxy>(nullptr, 5, "in");
    TQMOProxy* in = inner.get();
    folder->AdoptChild(std::move(inner));
    v.Show(folder.get());
    v.dialogs.Answers = {TQMsgResult::Yes};
    v.picker->SetFontName("Tahoma");
    EXPECT_EQ(v.dialogs.Texts.back(), "The text font change will be applied to all sub-items. Continue?");
    EXPECT_EQ(in->GetTextFont(), "Tahoma");
    // The font list opens below a button near the top, as wide as it.
    EXPECT_EQ(B8TextStylePicker::FontListGeometry(QRect(10, 100, 80, 16), 800), QRect(10, 116, 80, 160));
    // With its top at 161 the button gets the list above it: it starts at 5 and ends at 5 + 156 =
    // 161, where the button begins.
    EXPECT_EQ(B8TextStylePicker::FontListGeometry(QRect(10, 161, 80, 16), 800), QRect(10, 5, 80, 156));
}

TEST(TextPickers, FontSizeOfLayerRefusesWordsAndRange)
{
    auto layer = NewItem<TB8RenderElementVectorLayer>(nullptr, 2, "v");
    layer->SetTextSize(9);
    TextPickerView<B8TextStyleSizePicker> v;
    v.Show(layer.get());
    EXPECT_EQ(v.picker->SizeCaption(), "Font Size");
    ScriptedInput input;
    struct Case {
        const char* answer;
        int expected;
        bool error;
    };
    // The limits 2 and 128 are themselves allowed, blanks around the number are ignored and 12.5
    // is refused because the size is whole. The refused answers come first, so the starting size
    // of 9 must survive them all.
    const Case cases[] = {{"abc", 9, true}, {"1", 9, true}, {"129", 9, true}, {"12.5", 9, true},
                          {"2", 2, false},  {" 128 ", 128, false}, {"12", 12, false}};
    for (const Case& c : cases) {
        // Cleared so that the count below belongs to this answer alone.
        v.dialogs.Texts.clear();
        input.Answers = {c.answer};
        v.Click(v.picker->SizeButton().center());
        EXPECT_EQ(layer->GetTextSize(), c.expected) << c.answer;
        EXPECT_EQ(v.dialogs.Texts.size(), c.error ? 1u : 0u) << c.answer;
        if (c.error) {
            EXPECT_EQ(v.dialogs.Texts[0], "Please enter a value between 2-128");
        }
    }
    EXPECT_EQ(input.Captions.front(), "Change Text Size");
    EXPECT_EQ(input.Presets.front(), "9");
}

TEST(TextPickers, TextHeightInMetres)
{
    auto texts = StretchedTexts();
    TextPickerView<B8TextStyleSizePicker> v;
    v.Show(texts.get(), 2);
    EXPECT_EQ(v.picker->SizeCaption(), "Text Height: 12.0m");
    ScriptedInput input;
    input.Answers = {"0.5"};
    v.Click(v.picker->SizeButton().center());
    EXPECT_EQ(v.dialogs.Texts.back(), "Please enter a value between 1-20000m");
    EXPECT_EQ(texts->GetStretchedTextHeight(2), 120);
    // 20000 m is the upper limit and is stored as 200000 tenths; 20000.1 is over it and changes
    // nothing.
    input.Answers = {"20000"};
    v.Click(v.picker->SizeButton().center());
    EXPECT_EQ(texts->GetStretchedTextHeight(2), 200000);
    EXPECT_EQ(texts->GetStretchedTextHeight(1), 5); // only the object at the index
    input.Answers = {"20000.1"};
    v.Click(v.picker->SizeButton().center());
    EXPECT_EQ(texts->GetStretchedTextHeight(2), 200000);
    EXPECT_EQ(input.Captions.back(), "Change Text Height");
    EXPECT_EQ(input.Presets.front(), "12.0");
    // A height below 1 m shows as 1.0 in the box.
    v.Show(texts.get(), 1);
    // The stored 5 tenths would be 0.5 m, under the accepted minimum, so the preset is raised to
    // 1.0.
    input.Answers = {"x"};
    v.Click(v.picker->SizeButton().center());
    EXPECT_EQ(input.Presets.back(), "1.0");
    EXPECT_EQ(v.dialogs.Texts.back(), "Please enter a value between 1-20000m");
}

TEST(TextPickers, AngleRange)
{
    auto texts = StretchedTexts();
    TextPickerView<B8TextStyleSizeRotationPicker> v;
    v.Show(texts.get(), 1);
    ScriptedInput input;
    struct Case {
        const char* answer;
        bool accepted;
    };
    const Case cases[] = {{"360", true}, {"361", false}, {"-1", false}, {"89.6", true}, {"ten", false}};
    // Read from the object because a refused answer must leave its current angle; each accepted
    // answer then moves the expectation on.
    int expected = texts->GetStretchedTextRotation(1);
    for (const Case& c : cases) {
        v.dialogs.Texts.clear();
        input.Answers = {c.answer};
        v.Click(v.picker->AngleButton().center());
        if (c.accepted) {
            // The angle is kept in whole degrees, so 89.6 is stored as 90, which the caption shows
            // at the end.
            expected = static_cast<int>(std::llround(std::stod(c.answer)));
        } else {
            EXPECT_EQ(v.dialogs.Texts, std::vector<std::string>{"Please enter a value between 0-360"}) << c.answer;
        }
        EXPECT_EQ(texts->GetStretchedTextRotation(1), expected) << c.answer;
    }
    EXPECT_EQ(input.Captions.front(), "Change Text Angle");
    EXPECT_EQ(v.picker->AngleCaption(), "Text Angle: 90\u00BA");
    // Three buttons across the row.
    EXPECT_LT(v.picker->FontButton().right(), v.picker->SizeButton().left());
    EXPECT_LT(v.picker->SizeButton().right(), v.picker->AngleButton().left());
}

TEST(TextPickers, IconCollectionChoices)
{
    auto icons = NewItem<TQMOIconProxy>(nullptr, 1, "icons");
    const TQMOBlock b = MOBlockBuilder()
                            .TextPoint({100, 100}, "a", 3)
                            .TextPoint({200, 200}, "b", 4)
                            .TextPoint({300, 300}, "c", 5)
                            .Build();
    icons->SetMapData(static_cast<int32_t>(b.size()), b.data());
    TextPickerView<B8TextStyleSizeRotationPicker> v;
    // A start value that is no icon index, so offered shows whether the chooser ran.
    int offered = -99;
    // The chooser works with list positions from 0 and the map data with icon numbers from 1: icon
    // 4 is offered as 3, and the chosen 6 is stored as 7.
    v.picker->IconChooser = [&](platform::TImageList*, int& index) {
        offered = index;
        index = 6;
        return true;
    };
    // Replaces the label menu; its result becomes the collection's label type when the size button
    // is clicked.
    v.picker->LabelChooser = [](int, QPoint) { return 3; };
    v.Show(icons.get(), 2);
    EXPECT_EQ(v.picker->GetCaption(), "Icon");
    EXPECT_TRUE(v.picker->AngleButton().isEmpty()); // no angle for icons
    v.Click(v.picker->FontButton().center());
    EXPECT_EQ(offered, 3); // object 2's icon 4, less one
    int32_t size = 0;
    const uint8_t* block = icons->GetMapData(size);
    EXPECT_EQ(GetMapObjectIconNumber(GetMapObjectEntry(block, 2)), 7);
    EXPECT_EQ(GetMapObjectIconNumber(GetMapObjectEntry(block, 1)), 3);
    // Object index 0: every object.
    v.Show(icons.get(), 0);
    v.Click(v.picker->FontButton().center());
    // The block is fetched again after the click, because the edit may have replaced the data the
    // old pointer refers to.
    block = icons->GetMapData(size);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(GetMapObjectIconNumber(GetMapObjectEntry(block, i)), 7) << i;
    v.Click(v.picker->SizeButton().center());
    EXPECT_EQ(icons->GetIconLabelType(), 3);
    // The colour band edits the line colour.
    v.picker->SetTextColor(0x00AA00);
    EXPECT_EQ(icons->GetLineColor(), 0x00AA00u);

    auto coll = NewItem<TQMOProxy>(nullptr, 2, "c");
    v.Show(coll.get());
    EXPECT_EQ(v.picker->GetCaption(), "Text");
}

TEST(TextPickers, NumberParsing)
{
    long long w = 0;
    double d = 0;
    EXPECT_TRUE(ParseWholeNumber(" 12 ", w));
    EXPECT_EQ(w, 12);
    EXPECT_FALSE(ParseWholeNumber("12a", w));
    EXPECT_FALSE(ParseWholeNumber("", w));
    // Too large for a long long: overflow counts as a failed parse instead of being cut to the
    // limit.
    EXPECT_FALSE(ParseWholeNumber("99999999999999999999999", w));
    EXPECT_TRUE(ParseDecimalNumber("-0.5", d));
    EXPECT_DOUBLE_EQ(d, -0.5);
    EXPECT_FALSE(ParseDecimalNumber("1e", d));
    // strtod accepts nan; here it has to be refused, since a comparison with a range limit would
    // be false for it on either side.
    EXPECT_FALSE(ParseDecimalNumber("nan", d));
}
