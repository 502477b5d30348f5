// The icon renderer: where each display type puts an icon, what it draws
// there, labels, and pin symbols deferred into a draw list and drawn
// afterwards by their bottom edge.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/render/QBitMapImageGrid.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/render/tests/support/RenderTestItems.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/ImageList.h"

using platform::TBitmap32;
using platform::TColor32;
using testsupport::MOBlockBuilder;

namespace {

// The background of every view; a pixel of any other value counts as drawn, so the test images use
// other colours.
constexpr TColor32 kOpaqueWhite = 0xFFFFFFFF;

// A 200 x 200 view of the world (0, 2000) - (2000, 0) at 0.1 pixel per
// decimetre: world (1000, 1000) is pixel (100, 100).
struct IconView {
    // The paint structure is given the addresses of this bitmap and its canvas, so a view has to
    // stay where it was built.
    TBitmap32 bmp{200, 200};
    TQMOPaintStruc ps;
    IconView()
    {
        bmp.Clear(kOpaqueWhite);
        // World y grows upward and pixel y downward, hence the world's top of 2000 and bottom of
        // 0. World y 1100 lands on pixel row (2000 - 1100) * 0.1 = 90.
        InitMapObjectPaintStruct(ps, &bmp.Canvas(), {0, 0, 200, 200}, {0, 2000, 2000, 0}, 0.1, false, &bmp);
        ps.ViewProjection = 2;
    }
    // Right and bottom are exclusive, as in the expected icon rectangles; an empty rectangle
    // counts as untouched.
    bool Untouched(const TRect& r) const
    {
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x)
                if (bmp.Pixel(x, y) != kOpaqueWhite)
                    return false;
        return true;
    }
};

// A single colour per image lets one sampled pixel tell which image was drawn there.
std::unique_ptr<TBitmap32> Filled(int w, int h, TColor32 c)
{
    auto b = std::make_unique<TBitmap32>(w, h);
    b->Clear(c);
    return b;
}

// The caller owns the renderer. The cast relies on New of this class creating this very class.
std::unique_ptr<TB8ControlerRenderIcon> NewRenderer()
{
    return std::unique_ptr<TB8ControlerRenderIcon>(static_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIcon::New()));
}

TEST(IconRenderer, GeometryByDisplayType)
{
    IconView v;
    auto r = NewRenderer();
    // Deliberately not 32 x 32, so a rectangle of 24 x 36 proves that the size came from the
    // symbol list and not from IconWidth and IconHeight.
    platform::TImageList pins(24, 36);
    struct Row {
        const char* name;
        uint8_t type;
        TRect world;
        int32_t minSize, maxSize;
        bool pinList;
        TRect expected;
    };
    const TRect point{1000, 1000, 1000, 1000};
    const TRect fifty{750, 1250, 1250, 750}; // 50 x 50 pixels
    // Centred icons reach half their size to each side: 32 gives 100 - 16 = 84 to 116, and a
    // MaxSize of 20 gives 90 to 110. Pins are centred only across and end at row 100, so they
    // start at 100 - 32 = 68, or at 100 - 36 = 64 with the list. A point widened to MinSize grows
    // right and down from the point instead, to 108.
    const Row rows[] = {
        {"zoomed icon square: at most the icon size", irtZoomedIconSquare, fifty, 0, 0, false, {84, 84, 116, 116}},
        {"zoomed icon square smaller than the icon", irtZoomedIconSquare, {900, 1100, 1100, 900}, 0, 0, false, {90, 90, 110, 110}},
        {"MaxSize 20 around the centre", irtZoomedIconSquare, fifty, 0, 20, false, {90, 90, 110, 110}},
        {"zoomed square of a point, MinSize 8", irtZoomedSquare, point, 8, 0, false, {100, 100, 108, 108}},
        {"button of a point, MinSize 8", irtZoomedSquareBtn, point, 8, 0, false, {100, 100, 108, 108}},
        {"simple icon centred", irtSimpleIcon, point, 0, 0, false, {84, 84, 116, 116}},
        {"simple icon, MaxSize 20", irtSimpleIcon, point, 0, 20, false, {90, 90, 110, 110}},
        {"pin stands on the point", irtIconPin, point, 0, 0, false, {84, 68, 116, 100}},
        {"pin symbol of 32 x 32 without a list", irtPinAndShadow, point, 0, 0, false, {84, 68, 116, 100}},
        {"pin symbol of the list's size", irtPinAndShadow, point, 0, 0, true, {88, 64, 112, 100}},
        {"unknown type centred", irtUnknown, point, 0, 0, false, {84, 84, 116, 116}},
    };
    for (const Row& row : rows) {
        // One renderer serves all rows, so each row sets every option again, including clearing
        // the symbol list; otherwise a row would inherit the settings of the one before.
        r->IconWidth = r->IconHeight = 32;
        r->MinSize = row.minSize;
        r->MaxSize = row.maxSize;
        r->SymbolList = row.pinList ? &pins : nullptr;
        TRect rect;
        r->GetIconRectForType(v.ps, row.world, row.type, rect);
        EXPECT_EQ(rect, row.expected) << row.name;
        if (row.type == irtIconPin || row.type == irtPinAndShadow) {
            EXPECT_EQ(rect.Bottom, 100) << row.name << ": the point is at the bottom edge";
            EXPECT_EQ((rect.Left + rect.Right) / 2, 100) << row.name << ": ... in its middle";
        }
    }
    // The base answers the invalid rectangle.
    std::unique_ptr<TB8ControlerRenderIconBase> base(TB8ControlerRenderIconBase::New());
    TRect rect{};
    base->GetIconRectForType(v.ps, point, irtSimpleIcon, rect);
    EXPECT_EQ(rect, (TRect{-1, -1, -1, -1}));
    EXPECT_EQ(base->GetMaxIconSize(), 32);
    EXPECT_EQ(base->GetMinIconSize(), 32);
}

TEST(IconRenderer, DrawsImagesFramesAndRedFramesPastTheSheet)
{
    // Icon numbers count from 1 in the order of adding: 1 is blue, 2 is green, and 3 has no image.
    TQBitMapImageGrid32 sheet;
    sheet.AddImage(*Filled(32, 32, 0xFF0000FF), 0xFF00FF); // blue
    sheet.AddImage(*Filled(32, 32, 0xFF00FF00), 0xFF00FF); // green
    auto r = NewRenderer();
    // Assigning the sheet also sets the largest size from its 32 pixel images, which the next
    // check pins down.
    r->SetImageSet(&sheet);
    EXPECT_EQ(r->MaxSize, 32);
    const TRect point{1000, 1000, 1000, 1000};
    struct Row {
        const char* name;
        uint8_t type;
        int32_t icon;
        // The colour expected at the centre and on the top edge of the icon; an edge of 0 means
        // that it is not checked.
        TColor32 inside, edge;
    };
    const TColor32 red = 0xFFFF0000;
    const Row rows[] = {
        {"icon 2 drawn", irtSimpleIcon, 2, 0xFF00FF00, 0xFF00FF00},
        {"icon 3 is past the sheet: a red frame", irtSimpleIcon, 3, kOpaqueWhite, red},
        {"icon 0 is not drawn", irtSimpleIcon, 0, kOpaqueWhite, kOpaqueWhite},
        {"a frame only", irtZoomedSquare, 1, kOpaqueWhite, 0xFF00FF00},
        {"a box of the button face", irtZoomedSquareBtn, 1, platform::Color32(platform::clBtnFace), 0},
    };
    for (const Row& row : rows) {
        IconView v;
        r->DisplayType = row.type;
        r->MinSize = 32;
        TB8IconRecord rec;
        rec.FrameColor = RGBColor(0, 255, 0);
        rec.ShowLabel = false;
        // The square types get a world rectangle of 320 units, which is 32 pixels from 84 to 116.
        // Every row therefore ends in the same rectangle, whether it comes from the icon's size or
        // from the world.
        const TRect world = row.type == irtSimpleIcon ? point : TRect{840, 1160, 1160, 840};
        // The answer is true and the rectangle is filled in even for icon 0, which leaves no pixel
        // behind. So true means that the icon was placed, not that something was painted.
        EXPECT_TRUE(r->DrawIcon(v.ps, world, row.icon, "", rec)) << row.name;
        EXPECT_EQ(rec.Rect, (TRect{84, 84, 116, 116})) << row.name;
        EXPECT_EQ(v.bmp.Pixel(100, 100), row.inside) << row.name;
        if (row.edge) {
            EXPECT_EQ(v.bmp.Pixel(100, 84), row.edge) << row.name;
        }
        if (row.icon == 0) {
            EXPECT_TRUE(v.Untouched({0, 0, 200, 200})) << row.name;
        }
        SaveTestPicture(v.bmp, "icon_type" + std::to_string(row.type) + "_" + std::to_string(row.icon));
    }
    // Outside the view nothing happens.
    IconView v;
    TB8IconRecord rec;
    r->DisplayType = irtSimpleIcon;
    // World (5000, 5000) is pixel (500, -300), outside the 200 x 200 view, so neither the icon nor
    // its label may appear.
    EXPECT_FALSE(r->DrawIcon(v.ps, {5000, 5000, 5000, 5000}, 1, "x", rec));
    EXPECT_TRUE(v.Untouched({0, 0, 200, 200}));
}

TEST(IconRenderer, ALabelNeedsAnIconWiderThanMinSize)
{
    auto r = NewRenderer();
    r->IconWidth = r->IconHeight = 32;
    r->DisplayType = irtSimpleIcon;
    int labels = 0;
    TRect labelRect{};
    uint8_t kind = 0;
    int32_t tag = 0;
    // The hook only records what it is told. The pixel check below the icon shows that the text is
    // still written on the canvas when a hook is set.
    r->TextHook = [&](TB8ControlerRenderIconBase&, void*, const std::string& text, const std::string& font, uint8_t style,
                      double, int32_t, const TRect& rect, uint8_t k, int32_t t) {
        ++labels;
        labelRect = rect;
        kind = k;
        tag = t;
        EXPECT_EQ(text, "Hut");
        EXPECT_EQ(font, "Arial");
        EXPECT_EQ(style, 2) << "bold";
    };
    // The icon is 32 pixels wide, so only 31 gets a label: equal is not enough. 31 comes last on
    // purpose, because MinSize keeps that value for the blank label at the end, which is then
    // refused for its text and not for its size.
    for (int32_t minSize : {32, 40, 31}) {
        IconView v;
        r->MinSize = minSize;
        TB8IconRecord rec;
        rec.Tag = 7;
        labels = 0;
        r->DrawIcon(v.ps, {1000, 1000, 1000, 1000}, 1, "Hut", rec);
        EXPECT_EQ(labels, minSize < 32 ? 1 : 0) << "MinSize " << minSize;
        // This strip starts 2 pixels below the icon's bottom edge at 116, so it holds the label's
        // pixels but none of the icon's.
        EXPECT_EQ(v.Untouched({60, 118, 140, 135}), minSize >= 32) << "MinSize " << minSize;
    }
    // These values were stored by the one call that came, the one for MinSize 31; the tag is the 7
    // set in the record.
    EXPECT_EQ(kind, 10);
    EXPECT_EQ(tag, 7);
    EXPECT_EQ(labelRect.Top, 118) << "2 pixels below the icon";
    EXPECT_EQ((labelRect.Left + labelRect.Right) / 2, 100);
    // A blank label is no label.
    IconView v;
    labels = 0;
    TB8IconRecord rec;
    r->DrawIcon(v.ps, {1000, 1000, 1000, 1000}, 1, "   ", rec);
    EXPECT_EQ(labels, 0);
}

// A root with a folder of simple icons and a folder of pins: the pins of
// both pin collections at three heights.
struct PinScene {
    // The raw pointers below refer to items added beneath this root and are used only while the
    // scene lives.
    std::unique_ptr<TB8UserIconRoot> Root = NewItem<TB8UserIconRoot>();
    TB8UserIcon* Icons = nullptr;
    TB8UserIcon* PinsA = nullptr;
    TB8UserIcon* PinsB = nullptr;
    platform::TImageList Symbols{32, 32};
    PinScene()
    {
        TQUniqueIDManager::ReleaseInstance();
        auto* plain = static_cast<TQC*>(Root->AddChild(21130));
        auto* pinned = static_cast<TB8UserIconFolder*>(Root->AddChild(21130));
        Icons = static_cast<TB8UserIcon*>(plain->AddChild(21128));
        PinsA = static_cast<TB8UserIcon*>(pinned->AddChild(21128));
        PinsB = static_cast<TB8UserIcon*>(pinned->AddChild(21128));
        // The pin method is set on the folder and not on its two collections; the simple type is
        // set on the collection itself. The tests thus also cover a display type that comes from
        // the parent.
        pinned->SetIconRenderMethod(ifrtPinAndShadow);
        Icons->SetIconsType(irtSimpleIcon);
        Set(Icons, MOBlockBuilder().TextPoint({1000, 1000}, "a", 1).TextPoint({1000, 1100}, "b", 1).Build());
        // A's pin stands lower (bottom at y 100) than B's (bottom at y 90)
        // and both overlap the simple icons.
        Set(PinsA, MOBlockBuilder().TextPoint({500, 500}, "far", 1).TextPoint({1000, 1000}, "low", 1).Build());
        // The last argument of TextPoint picks the picture, counted from 1: A's pins use the first
        // symbol, red, and B's the second, blue.
        Set(PinsB, MOBlockBuilder().TextPoint({1005, 1100}, "high", 2).Build());
        for (auto* c : {Icons, PinsA, PinsB}) {
            // The same projection number as the view's, so the coordinates keep the simple scale
            // used in the expected pixels.
            c->SetProjection(2, false);
            // Without labels, the sampled pixels can only come from icons.
            c->SetIconLabelType(iltNone);
        }
        Symbols.AddMasked(*Filled(32, 32, 0xFFFF0000), 0xFF00FF);
        Symbols.AddMasked(*Filled(32, 32, 0xFF0000FF), 0xFF00FF);
    }
    static void Set(TB8UserIcon* c, const TQMOBlock& b) { c->SetMapData(static_cast<int32_t>(b.size()), b.data()); }
};

TEST(IconRenderer, PinsAreDeferredAndDrawnByTheirBottomEdge)
{
    PinScene s;
    TQBitMapImageGrid32 sheet;
    // Simple icons are green from the sheet and pins red or blue from the symbol list, so a colour
    // tells which source and which pass painted a pixel.
    sheet.AddImage(*Filled(32, 32, 0xFF00FF00), 0xFF00FF);
    auto r = NewRenderer();
    r->SymbolList = &s.Symbols;
    // With both fixed flags off, the type and the label source come from the tree, not from the
    // renderer's own settings.
    r->FixedDisplayType = false;
    r->FixedLabelSource = false;
    struct Drawn {
        void* object;
        int32_t tag;
        uint8_t type;
    };
    std::vector<Drawn> drawn;
    r->IconDrawnHook = [&](TB8ControlerRenderIconBase&, const TB8IconRecord& rec) {
        drawn.push_back({rec.Object, rec.Tag, rec.DrawnType});
    };
    IconView v;
    TB8IconDrawList list;
    // The answer is 1 although the hook saw two icons, so it is not a count of icons. The three
    // pins went into the list without being drawn and without calling the hook.
    EXPECT_EQ(r->DrawIconTree(v.ps, s.Root.get(), &sheet, 0, 0, 255, false, 32, 32, &list), 1)
        << "only the simple icons drew now";
    ASSERT_EQ(list.Count(), 3);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(v.bmp.Pixel(100, 95), 0xFF00FF00u) << "no pin over the simple icon yet";
    // Before sorting, the list keeps the order of the tree: A's two pins, then B's one. The index
    // counts from 1 within each collection.
    EXPECT_EQ(list.Item(0).ObjectIndex, 1);
    EXPECT_EQ(list.Item(1).ObjectIndex, 2);
    EXPECT_EQ(list.Item(2).ObjectIndex, 1);

    // Ascending bottom edges make pins further down the screen draw later and so cover those above
    // them.
    list.SortByBottom();
    // Bottom edges 90 (B's pin), 100 (A's second) and 150 (A's first).
    EXPECT_EQ(list.Item(0).Object, s.PinsB);
    EXPECT_EQ(list.Item(1).Object, s.PinsA);
    EXPECT_EQ(list.Item(1).ObjectIndex, 2);
    EXPECT_EQ(list.Item(2).Object, s.PinsA);
    EXPECT_EQ(list.Item(2).ObjectIndex, 1);
    // Drops the two simple icons, so that only the deferred pins are compared below.
    drawn.clear();
    EXPECT_EQ(r->DrawIconList(v.ps, &list, &sheet, 0, 0, 255, false, 32, 32), 3);
    ASSERT_EQ(drawn.size(), 3u);
    // Each pin reports its own object: its collection and its index there.
    EXPECT_EQ(drawn[0].object, s.PinsB);
    EXPECT_EQ(drawn[0].tag, 1);
    EXPECT_EQ(drawn[1].object, s.PinsA);
    EXPECT_EQ(drawn[1].tag, 2);
    EXPECT_EQ(drawn[2].object, s.PinsA);
    EXPECT_EQ(drawn[2].tag, 1);
    for (const Drawn& d : drawn)
        EXPECT_EQ(d.type, irtPinAndShadow);
    // The lower pin (A's, red) lies over the higher one (B's, blue), and
    // both over the simple icons.
    EXPECT_EQ(v.bmp.Pixel(100, 95), 0xFFFF0000u);
    // A's pin covers rows 68 to 100 and B's 58 to 90, so row 60 belongs to B's alone, while row
    // 95, green before the second pass, now shows A's.
    EXPECT_EQ(v.bmp.Pixel(101, 60), 0xFF0000FFu);
    SaveTestPicture(v.bmp, "icon_pins");

    // Opacity 0 draws nothing.
    IconView w;
    TB8IconDrawList none;
    EXPECT_EQ(r->DrawIconTree(w.ps, s.Root.get(), &sheet, 0, 0, 0, false, 32, 32, &none), 0);
    // Uses the list that still holds three pins, so the 0 comes from the opacity and not from an
    // empty list.
    EXPECT_EQ(r->DrawIconList(w.ps, &list, &sheet, 0, 0, 0, false, 32, 32), 0);
    EXPECT_TRUE(w.Untouched({0, 0, 200, 200}));
}

TEST(IconRenderer, DeferredPinsHitTheirOwnObjects)
{
    PinScene s;
    auto r = NewRenderer();
    r->SymbolList = &s.Symbols;
    r->FixedDisplayType = false;
    auto element = NewItem<TTestRenderElement>();
    // Passes each drawn icon on to the element's recorder, in the order of drawing, which is what
    // the hit test searches.
    r->IconDrawnHook = [&](TB8ControlerRenderIconBase&, const TB8IconRecord& rec) {
        element->RecordIcon(TQIconDrawRecord{rec.Object, rec.Tag, rec.Rect, rec.DrawnType});
    };
    IconView v;
    TB8IconDrawList list;
    r->DrawIconTree(v.ps, s.Root.get(), nullptr, 0, 0, 255, false, 32, 32, &list);
    list.SortByBottom();
    r->DrawIconList(v.ps, &list, nullptr, 0, 0, 255, false, 32, 32);
    TQBaseRenderElementRecorder& rec = element->GetRecorder();
    // A's second pin stands at (100, 100), its body around (100, 80); B's
    // at (100, 90), its body around (100, 60) above A's.
    struct Probe {
        TPoint at;
        void* object;
        int32_t tag;
    };
    // The first point lies in both A's pin (rows 68 to 100) and B's (58 to 90), and the one drawn
    // last has to win. The second lies only in B's. The third lies in A's first pin, which stands
    // at (50, 150) and covers rows 118 to 150.
    const Probe probes[] = {{{100, 80}, s.PinsA, 2}, {{100, 62}, s.PinsB, 1}, {{50, 130}, s.PinsA, 1}};
    for (const Probe& p : probes) {
        const int32_t hit = rec.HitTest(p.at, true, nullptr);
        // Stops the test on a miss, because a negative index must not be used to fetch a record.
        ASSERT_GE(hit, 0) << p.at.X << "," << p.at.Y;
        const TQRecordHead head = rec.ReadHead(rec.GetRecord(hit));
        EXPECT_EQ(head.Object, p.object) << p.at.X << "," << p.at.Y;
        EXPECT_EQ(head.Tag, p.tag) << p.at.X << "," << p.at.Y;
    }
}

} // namespace
