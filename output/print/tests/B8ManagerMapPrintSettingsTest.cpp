// The print settings page: its rows, the page geometry, the print scale and
// its prompt, and the view that shows the rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QDialogs.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/coords/tests/support/Cs2cs.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "output/print/B8GuiPrintSettingsView.h"
#include "output/print/B8ManagerMapPrintSettings.h"
#include "output/print/tests/support/RecordingPrinter.h"
#include "platform/core/Locale.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/Text.h"
#include "foundation/base/tests/support/DecimalSeparator.h"

namespace {

struct Page {
    // Declared ahead of the page: members are built in order and destroyed in reverse, so the
    // recording printer is there for the page's whole life.
    RecordingPrinter printer;
    std::unique_ptr<TB8ManagerMapPrintSettings> page = NewItem<TB8ManagerMapPrintSettings>();
    Page()
    {
        page->BuildItems();
        // At 100 percent the map takes the whole fitted size, which the rectangles expected in the
        // tests are worked out from.
        page->SetAreaPercent(100);
    }
    // Lets a test write p-> for the settings page and p. for the printer beneath it.
    TB8ManagerMapPrintSettings* operator->() { return page.get(); }
};

// The rectangles posted with msgMapSetView while the object lives.
struct SetViewSpy {
    std::vector<TRect> Posted;
    SetViewSpy()
    {
        // The spy's own address is the key the handler is registered under, and the lambda
        // captures it too, so the destructor must remove it before the object goes.
        TB8ControlerMsg::Instance()->AddRectHandler(this, {msgMapSetView},
                                                    [this](void*, const TRect& r, int32_t) { Posted.push_back(r); });
    }
    ~SetViewSpy() { TB8ControlerMsg::Instance()->RemoveHandlers(this); }
};

} // namespace

TEST(PrintSettingsPage, RowsAndTheirValues)
{
    Page p;
    // The rows' own initial states.
    EXPECT_TRUE(p->IsLandscape());
    EXPECT_TRUE(p->IsMetric());
    EXPECT_EQ(p->GetPrintQuality(), 1);
    EXPECT_EQ(p->GetPrintAreaMode(), 0);
    EXPECT_TRUE(p->GetPrintNorthSymbol());
    EXPECT_TRUE(p->GetPrintScaleBar());
    EXPECT_FALSE(p->GetPrintGrid());
    EXPECT_TRUE(p->GetPrintBorder());
    EXPECT_TRUE(p->GetPrintOverlays());
    EXPECT_TRUE(p->GetShowMapTitle());
    // With no title entered the getter gives the row's whole caption, prefix and quotes included,
    // and not an empty string.
    EXPECT_EQ(p->GetMapTitle(), "Map Title: \"\"");
    EXPECT_EQ(p->GetScaleText(), "???????");
    // Rows are looked up by caption, and some captions carry values, so finding the row also
    // checks the value it shows.
    ASSERT_NE(p->FindRow("Current Printer: None"), nullptr);
    ASSERT_NE(p->FindRow("Page Dimensions: 0x0 mm"), nullptr);

    // Choosing Draft re-applies the orientation to the printer and re-reads it.
    int printerChanged = 0, optionsChanged = 0;
    p->OnPrinterChanged = [&](TB8ManagerMapPrintSettings*) { ++printerChanged; };
    p->OnOptionsChanged = [&](TB8ManagerMapPrintSettings*) { ++optionsChanged; };
    // The printer is set against the page's landscape, so that the click on Draft has something to
    // correct; otherwise the check of the orientation below would pass without any work done.
    p.printer.IsLandscape = false;
    TQCSPDisplayItem* draft = p->FindRow("Draft");
    const TRect r{0, 0, 100, 15};
    draft->MouseUp(8, 7, r, nullptr);
    EXPECT_EQ(p->GetPrintQuality(), 0);
    EXPECT_TRUE(p.printer.IsLandscape);
    EXPECT_EQ(printerChanged, 1);
    p->FindRow("Fit Height")->MouseUp(8, 7, r, nullptr);
    EXPECT_EQ(p->GetPrintAreaMode(), 2);
    // The total over both clicks: choosing the quality is reported through OnPrinterChanged,
    // choosing the area through OnOptionsChanged.
    EXPECT_EQ(optionsChanged, 1);
    p->FindRow("Portrait")->MouseUp(8, 7, r, nullptr);
    EXPECT_FALSE(p->IsLandscape());
    EXPECT_FALSE(p.printer.IsLandscape);
    EXPECT_EQ(p->GetPrintAreaMode(), 2); // another radio group
}

TEST(PrintSettingsPage, PrintableAndMapRectangles)
{
    Page p;
    p->PaperRect = {0, 0, 4960, 7016};
    p->OffsetX = 100;
    p->OffsetY = 200;
    // The offset is taken off both sides: 100 to 4960 - 100 = 4860 across and 200 to 7016 - 200 =
    // 6816 down.
    EXPECT_EQ(p->GetPrintableRect(p->PaperRect, false), (TRect{100, 200, 4860, 6816}));
    // On a smaller drawing of the paper the offsets shrink with it: 496 of 4960 is a tenth, so 100
    // becomes 10 and 200 becomes 20, giving 10 + 10 = 20 and 506 - 10 = 496 across.
    EXPECT_EQ(p->GetPrintableRect({10, 10, 506, 712}, false), (TRect{20, 30, 496, 692}));
    // With true the same rectangle is moved to the origin and only its size is left: 496 - 20 =
    // 476 by 692 - 30 = 662.
    EXPECT_EQ(p->GetPrintableRect({10, 10, 506, 712}, true), (TRect{0, 0, 476, 662}));

    struct Case {
        const char* what;
        TRect view; // world, y up
        int mode, percent;
        TRect expected;
    } cases[] = {
        {"Fit: a wide map fits the width", {0, 100000, 200000, 0}, 0, 100, {1, 250, 999, 749}},
        {"Fit: a tall map fits the height", {0, 200000, 100000, 0}, 0, 100, {250, 1, 749, 999}},
        {"Fit Width on a tall map", {0, 200000, 100000, 0}, 1, 100, {1, -498, 999, 1498}},
        {"Fit Height on a wide map", {0, 100000, 200000, 0}, 2, 100, {-498, 1, 1498, 999}},
        {"50 % of the fitted size, centred", {0, 100000, 200000, 0}, 0, 50, {250, 375, 749, 625}},
        {"10 %", {0, 100000, 200000, 0}, 0, 10, {450, 475, 550, 525}},
        {"empty view", {-1, -1, -1, -1}, 0, 100, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        p->SetViewRect(c.view);
        p->SetPrintAreaMode(c.mode);
        p->SetAreaPercent(c.percent);
        // One pixel is kept free at each side, so 998 of the 1000 can be used. A 2:1 map fitted to
        // the width is 998 x 499 and centred from 250 to 749. Fit Height makes the same map 998
        // high and 1996 wide, from -498 to 1498: the rectangle may run off the page and is not
        // clipped here.
        EXPECT_EQ(p->GetMapRectOnPage({0, 0, 1000, 1000}), c.expected) << c.what;
    }
    // Fit Width of a landscape map on a portrait paper: the printable width
    // less the margins, centred vertically.
    p->SetViewRect({0, 100000, 200000, 0});
    p->SetPrintAreaMode(1);
    p->SetAreaPercent(100);
    // The printable area runs from 100 to 4860 and from 200 to 6816. Less the margins the map is
    // 101 to 4859, 4758 wide, and half of that, 2379, high; round the middle at 3508 this gives
    // 2318 to 4697.
    EXPECT_EQ(p->GetMapRectOnPaper(), (TRect{101, 2318, 4859, 4697}));
    // Without a paper nothing lies on it.
    p->PaperRect = {0, 0, 0, 0};
    EXPECT_EQ(p->GetMapRectOnPaper(), (TRect{0, 0, 0, 0}));
}

TEST(PrintSettingsPage, PrintScaleKeepsTheEnteredScaleWithinOne)
{
    PinnedSeparator pinned;
    Page p;
    p->PaperRect = {0, 0, 6000, 4000};
    p->ResolutionX = p->ResolutionY = 600;
    // Fit Width ties the paper width to the page alone, so the views of different sizes below all
    // print equally wide.
    p->SetPrintAreaMode(1);
    p->SetViewRect({0, 1000, 4000, 0});
    // The map fills 5998 printer pixels: 5998 / 600 inches.
    const double paper = p->MapWidthOnPaper();
    // In decimetres, the unit of the world coordinates, so that view width over paper width is the
    // scale directly; an inch is 0.254 of them.
    EXPECT_NEAR(paper, 5998.0 / 600 * 0.254, 1e-9);
    // Stands for a scale entered earlier; the computed scales below are compared with it and it
    // does not change during the loop.
    p->StoredScale = 50000;
    struct Case {
        int64_t computed;
        int32_t shown;
        const char* text;
    } cases[] = {
        {50000, 50000, " 50,000"}, {50001, 50000, " 50,000"}, {49999, 50000, " 50,000"},
        {50002, 50002, " 50,002"}, {1234567, 1234567, " 1,234,567"},
    };
    for (const Case& c : cases) {
        // The view width that gives the wanted scale, about 2.539 decimetres for each unit of
        // scale. Rounding it to a whole decimetre moves the scale by at most about 0.2, so the
        // computed value still rounds to the intended one.
        const int32_t width = static_cast<int32_t>(std::llround(c.computed * paper));
        p->SetViewRect({0, width / 4, width, 0});
        // A scale within one of the stored 50000 is shown as 50000, so 49999 and 50001 both turn
        // into it; 50002 is two away and is shown as it is.
        EXPECT_EQ(p->GetPrintScale(), c.shown) << c.computed;
        EXPECT_EQ(p->GetScaleText(), c.text) << c.computed;
    }

    // Setting a scale asks the map for the rectangle round the centre.
    SetViewSpy spy;
    p->SetViewRect({100000, 300000, 500000, 200000});
    // The page doesn't move its own view here: it posts the rectangle it wants and leaves it to
    // the map to take it up.
    p->SetPrintScale(25000, true);
    EXPECT_EQ(p->StoredScale, 25000);
    ASSERT_EQ(spy.Posted.size(), 1u);
    const double half = paper * 25000 / 2;
    // The view's centre is 300000, 250000 and its shape 4:1, and both are kept. Half the width is
    // about 31739, so the rectangle runs from 268261 to 331739 across and from 257935 down to
    // 242065; the top is the larger y.
    const TRect expected{static_cast<int>(std::lround(300000 - half)), static_cast<int>(std::lround(250000 + half / 4)),
                         static_cast<int>(std::lround(300000 + half)), static_cast<int>(std::lround(250000 - half / 4))};
    EXPECT_EQ(spy.Posted[0], expected);
    // A refused scale neither posts a rectangle nor replaces the stored one, hence the unchanged
    // count and the 25000 checked after the loop.
    for (int32_t refused : {1, 10000000, -5}) {
        p->SetPrintScale(refused, true);
        EXPECT_EQ(spy.Posted.size(), 1u) << refused;
    }
    EXPECT_EQ(p->StoredScale, 25000);
}

// In the Web map the printed scale is the ground's: the ground across the
// view's centre (PROJ: cs2cs to latitude and longitude, geod between) over
// the map's width on paper, at the Chathams (past 180 degrees) and at
// Wellington; asking for a scale sets a view that prints it. NZTM keeps its
// grid's.
TEST(PrintSettingsPage, WebMapPrintScaleIsTheGrounds)
{
    PinnedSeparator pinned;
    TB8ControlerProjection* projection = ProductProjection();
    struct Restore {
        TB8ControlerProjection* p;
        // Deletes the projection on every way out of the test, including the early return of a
        // failed ASSERT.
        ~Restore() { delete p; }
    } restore{projection};
    Page p;
    p->PaperRect = {0, 0, 6000, 4000};
    p->ResolutionX = p->ResolutionY = 600;
    p->SetPrintAreaMode(1);
    struct Row {
        const char* place;
        double lat, lon;
    };
    for (const Row& row : {Row{"Chathams", -44.0, -176.5}, Row{"Wellington", -41.29, 174.78}}) {
        SCOPED_TRACE(row.place);
        projection->CurrentProjection = mpEPSG3857;
        // Longitudes west of the 180th meridian are carried on past it: -176.5 becomes 183.5, so
        // the view stays in one piece instead of jumping to the other edge of the world. The
        // factor 10 turns metres into decimetres.
        const double cx = (row.lon < 0 ? row.lon + 360 : row.lon) / 180 * MercatorHalfWidth * 10;
        const double cy = LatitudeToMercatorY(row.lat) * 10;
        const double width = 600000; // 60 km of Web Mercator
        p->SetViewRect({int32_t(cx - width / 2), int32_t(cy + width / 4), int32_t(cx + width / 2),
                        int32_t(cy - width / 4)});
        const double paper = p->MapWidthOnPaper(); // decimetres
        const double ground = testsupport::GroundAcrossView(false, cx, cy, width); // metres
        ASSERT_TRUE(std::isfinite(ground));
        // Ground metres times 10 are decimetres, like the paper. At 44 degrees south 60 km of Web
        // Mercator is only some 43 km of ground, so the scale is near 1:170,000, where the map's
        // own units would give about 1:236,000.
        EXPECT_NEAR(p->GetPrintScale() / (ground * 10 / paper), 1.0, 1e-4);
        // A scale asked for gives a view that prints at it.
        SetViewSpy spy;
        p->SetPrintScale(291000, true);
        ASSERT_EQ(spy.Posted.size(), 1u);
        // Does the map's part by giving the posted rectangle back to the page. The corners are
        // whole decimetres, so the scale read back may be off by a little.
        p->SetViewRect(spy.Posted[0]);
        EXPECT_NEAR(p->GetPrintScale(), 291000, 2);
    }
    projection->CurrentProjection = mpNZTM;
    p->SetViewRect({17000000, 54500000, 17600000, 54350000});
    // In NZTM no ground correction applies: the view's 600000 decimetres are divided by the paper
    // width as they stand.
    EXPECT_EQ(p->GetPrintScale(), int32_t(std::llround(600000 / p->MapWidthOnPaper())));
}

TEST(PrintSettingsPage, ScalePrompt)
{
    Page p;
    p->PaperRect = {0, 0, 6000, 4000};
    p->ResolutionX = p->ResolutionY = 600;
    p->SetViewRect({0, 100000, 400000, 0});
    std::string answer;
    std::string offered;
    // Takes the place of the input box: it notes the text offered, puts the case's entry in its
    // stead and returns true, as if the user had pressed OK.
    SetInputQueryRunner([&](const std::string& caption, const std::string& prompt, std::string& value) {
        EXPECT_EQ(caption, "Set Map Scale");
        EXPECT_EQ(prompt, "Please enter a new scale to print the map to");
        offered = value;
        value = answer;
        return true;
    });
    std::vector<std::string> messages;
    SetShowMessageRunner([&](const std::string& text) { messages.push_back(text); });
    struct Case {
        const char* entry;
        int32_t stored;
        // Both are running totals over the cases so far, not counts for one case.
        size_t posts, messages;
    } cases[] = {
        {"1:25,000", 25000, 1, 0}, {"30000", 30000, 2, 0},    {"abc", 30000, 2, 1}, {"1", 30000, 2, 1},
        {"-40000", 30000, 2, 1},   {"1:9,999,999", 9999999, 3, 1}, {"10000000", 9999999, 3, 1},
    };
    SetViewSpy spy;
    for (const Case& c : cases) {
        answer = c.entry;
        // The scale row's caption is the scale text itself, so the row is looked up by the current
        // text in each case.
        p->FindRow(p->GetScaleText())->MouseUp(5, 5, {0, 0, 80, 15}, nullptr);
        EXPECT_EQ(p->StoredScale, c.stored) << c.entry;
        EXPECT_EQ(spy.Posted.size(), c.posts) << c.entry;
        // "1:25,000" is read as 25000, without the "1:" and the comma. "abc" brings up the
        // message, but numbers out of range, 1, -40000 and 10000000, are dropped silently: the
        // total stays at 1 after them. 9999999 is still accepted.
        EXPECT_EQ(messages.size(), c.messages) << c.entry;
    }
    EXPECT_EQ(messages[0], "There was an error interpreting that scale value.");
    EXPECT_EQ(offered, p->GetScaleText());
    // Both runners refer to locals of this test, so they are taken out before those go.
    SetInputQueryRunner(nullptr);
    SetShowMessageRunner(nullptr);
}

TEST(PrintSettingsPage, ViewPaintsRowsAndPassesTheMouse)
{
    Page p;
    TB8GuiPrintSettingsView view;
    view.SetSize(220, 500);
    view.SetItems(p.page.get());
    platform::TBitmap32 canvas(220, 500);
    view.PaintItems(canvas);
    // The frame is sunken, the "Printer Settings" header is highlighted.
    EXPECT_EQ(platform::ColorFrom32(canvas.Pixel(0, 250)), platform::clBtnShadow);
    EXPECT_EQ(platform::ColorFrom32(canvas.Pixel(219, 250)), platform::clBtnHighlight);
    EXPECT_EQ(platform::ColorFrom32(canvas.Pixel(150, 12)), clSPHighlight);
    EXPECT_EQ(platform::ColorFrom32(canvas.Pixel(110, 480)), platform::clBtnFace);

    // Find the "Inches" radio by painting order: click it through the view.
    TRect inches{};
    TQCSPDisplayItem* target = p->FindRow("Inches");
    for (int y = 0; y < 500 && inches.Right == 0; ++y) {
        TRect r{};
        // The callback gets each child with the band it occupies. It returns true to go on to the
        // next child and false to stop once the band holding y has been dealt with.
        TQCSPDisplayItems::StackChildren(*p.page, view.ClientRect(), [&](TQCSPDisplayItem* item, const TRect& band) {
            if (y < band.Top || y >= band.Bottom)
                return true;
            r = band;
            // ItemAt narrows the rectangle passed in to that of the item it hits, so r then holds
            // the radio's own place, which the click below is aimed at.
            if (item->ItemAt(r, 160, y) == target)
                inches = r;
            return false;
        });
    }
    ASSERT_GT(inches.Right, 0);
    const int x = inches.Left + 8, y = (inches.Top + inches.Bottom) / 2;
    view.MouseDown(platform::mbLeft, 0, x, y);
    // The press only captures the item; the choice is made at the release, which also lets the
    // capture go.
    EXPECT_EQ(view.CapturedItem(), target);
    view.MouseUp(platform::mbLeft, 0, x, y);
    EXPECT_EQ(view.CapturedItem(), nullptr);
    EXPECT_FALSE(p->IsMetric());
    // A press on a folded header unfolds it and changes the layout.
    TQCSPDisplayItem* quality = p->FindRow("Print Quality");
    ASSERT_NE(quality, nullptr);
    // Taken before the click, both to limit the search to the first group and to measure how much
    // it grows.
    const int before = p->GetChildCount() ? p->ChildItem(0)->GetDisplayHeight() : 0;
    int headerY = -1;
    for (int yy = 0; yy < 500 && headerY < 0; ++yy) {
        TRect r = view.ClientRect();
        r.Bottom = r.Top + before;
        // The first height at which the hit test gives the header is its top edge; the click goes
        // two pixels further down to be inside it.
        if (p->ChildItem(0)->ItemAt(r, 100, yy) == quality)
            headerY = yy;
    }
    ASSERT_GE(headerY, 0);
    view.MouseDown(platform::mbLeft, 0, 100, headerY + 2);
    view.MouseUp(platform::mbLeft, 0, 100, headerY + 2);
    EXPECT_EQ(p->ChildItem(0)->GetDisplayHeight(), before + 45);
}

// In the dialog's 200-pixel column the scale button holds the widest scale
// the page accepts, and the area column still holds its radio captions.
TEST(PrintSettingsPage, ScaleButtonHoldsTheWidestScale)
{
    Page p;
    auto* area = dynamic_cast<TQCSPDisplayItemGroup*>(p->FindRow("Print Area Size"));
    ASSERT_NE(area, nullptr);
    // Rows in a folded group take no space, so hit tests could not find "Fit Height" without
    // unfolding it.
    area->SetFoldedUp(false);
    TB8GuiPrintSettingsView view;
    view.SetSize(200, 600);
    view.SetItems(p.page.get());
    // The columns each row's items take, found by hit tests along the row.
    auto span = [&](TQCSPDisplayItem* target) {
        // Starts inside out: a target that is never hit gives -1 - 1000 = -1001, which fails the
        // comparisons below instead of passing as a width.
        TRect found{1000, 0, -1, 0};
        // Every third line is enough to meet a row, while every x is tried because the width is
        // what is measured.
        for (int y = 0; y < 600; y += 3)
            for (int x = 0; x < 200; ++x)
                TQCSPDisplayItems::StackChildren(*p.page, view.ClientRect(), [&](TQCSPDisplayItem* item, const TRect& band) {
                    if (y < band.Top || y >= band.Bottom)
                        return true;
                    TRect r = band;
                    if (item->ItemAt(r, x, y) == target) {
                        found.Left = std::min(found.Left, x);
                        // One past the last pixel hit, so that right minus left is the number of
                        // pixels.
                        found.Right = std::max(found.Right, x + 1);
                    }
                    return false;
                });
        return found.Right - found.Left;
    };
    platform::TBitmap32 measure(10, 10);
    // Text is measured with the canvas's current font, so the font has to be set before any width
    // is taken.
    platform::SetupCanvasFont(measure.Canvas(), "Arial", 8, clBlack, false, false);
    // The highest scale the page accepts, with the leading space and commas that the scale text
    // has.
    const int widest = platform::CanvasTextWidth(measure.Canvas(), " 9,999,999");
    TQCSPDisplayItem* scale = p->FindRow(p->GetScaleText());
    ASSERT_NE(scale, nullptr);
    EXPECT_GE(span(scale), widest + 3); // inside the bevels
    const int radio = platform::CanvasTextWidth(measure.Canvas(), "Fit Height") + 10 + 4;
    EXPECT_GE(span(p->FindRow("Fit Height")), radio);
}
