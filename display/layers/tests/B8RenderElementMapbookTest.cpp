// The map-book element with a fake open book: the book's icons and
// collections drawn, button squares hit anywhere inside while the sidebar
// shows the map-book page, small icons with the large-icons setting off,
// books opened and closed between draws, and its properties.
#include <gtest/gtest.h>

#include <memory>

#include "display/layers/B8MapbookAccess.h"
#include "display/layers/B8RenderElementMapbook.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/QBitMapImageGrid.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gfx/Bitmap32.h"

using platform::TBitmap32;
using platform::TColor32;
using testsupport::MOBlockBuilder;

namespace {

// Exercises the map-book render element against a book built in memory, checking pixels and
// recorded shapes. The fake access object hands out the trees and icon sheet of the open book, or
// null when none is open. The fixture swaps that book and then posts the opened or closed message.
// Draw prepares the element and renders it into a cleared bitmap, after which a test samples
// pixels or looks up the icon's record. Process-wide instances are set up afresh around each test,
// so no book or setting carries over.
constexpr TColor32 kMapbookGround = 0xFFFFFFFF;

// An open book: its icon tree (one icon at the given place), its map
// objects (one filled square) and a one-icon sheet. Closing frees them all.
struct TFakeBook {
    std::unique_ptr<TB8UserIconRoot> Icons = NewItem<TB8UserIconRoot>();
    std::unique_ptr<TB8UserQMORoot> Objects = NewItem<TB8UserQMORoot>();
    TQBitMapImageGrid32 Sheet;
    TB8UserQMOFolder* ObjectFolder = nullptr;
    TFakeBook(TPoint icon, TColor32 iconColour, TColor fill)
    {
        auto* folder = static_cast<TQC*>(Icons->AddChild(21130));
        auto* icons = static_cast<TB8UserIcon*>(folder->AddChild(21128));
        const TQMOBlock block = MOBlockBuilder().TextPoint(icon, "Hut", 1).Build();
        icons->SetMapData(static_cast<int32_t>(block.size()), block.data());
        icons->SetProjection(2, false);
        icons->SetDisplayName("Huts");
        ObjectFolder = static_cast<TB8UserQMOFolder*>(Objects->AddChild(9062));
        auto* shapes = static_cast<TB8UserQMO*>(ObjectFolder->AddChild(9064));
        // In the default 0.1 view this square covers pixels 120 to 180 across and 20 to 80 down,
        // so (150, 50) is its middle.
        const TQMOBlock square =
            MOBlockBuilder().Points(mokPolygon, {{1200, 200}, {1800, 200}, {1800, 800}, {1200, 800}}).Build();
        shapes->SetMapData(static_cast<int32_t>(square.size()), square.data());
        shapes->SetProjection(2, false);
        shapes->SetFillColor(fill);
        shapes->SetFillStyle(0);
        // Line style 5 draws no outline, which leaves the fill colour alone to be sampled.
        shapes->SetLineStyle(5);
        Sheet.SetCellWidth(16);
        Sheet.SetCellHeight(16);
        TBitmap32 picture(16, 16);
        picture.Clear(iconColour);
        Sheet.AddImage(picture, 0xFF00FF);
    }
};

// The map-book side: the book that is open, if any.
class TFakeBooks : public TB8MapbookAccess {
public:
    std::unique_ptr<TFakeBook> Open;
    // The three getters lend raw pointers that the open book still owns. They dangle once Open is
    // reset or replaced, so a caller has to ask again after a book changes.
    TQC* GetUserIcons() override { return Open ? Open->Icons.get() : nullptr; }
    TQC* GetMapObjects() override { return Open ? Open->Objects.get() : nullptr; }
    TQBitMapImageGrid* GetIconSheet() override { return Open ? &Open->Sheet : nullptr; }
};

class MapbookElement : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        TB8ControlerRenderIconBase::ReleaseInstance();
        TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New);
        TB8MapbookAccess::AccessInstance(2);
        // The cast holds only if this call returns what the lambda made, so an instance left by an
        // earlier test has to be gone first; the call with 2 above comes before it for that
        // reason.
        Books = static_cast<TFakeBooks*>(
            TB8MapbookAccess::AccessInstance(1, [] { return static_cast<TB8MapbookAccess*>(new TFakeBooks); }));
        // A null source means large icons: the size test measures 15 with it and 7 with a source
        // that returns false.
        SetLargeMapbookIconsSource(nullptr);
        Element = NewItem<TB8RenderElementMapbook>();
    }
    void TearDown() override
    {
        // The element goes first, while the access object and the painters it was working with
        // still exist.
        Element.reset();
        TB8MapbookAccess::AccessInstance(2);
        SetLargeMapbookIconsSource(nullptr);
        TB8ControlerRenderIconBase::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    // The map-book side opens or closes a book and says so on the bus.
    void OpenBook(TPoint icon, TColor32 iconColour, TColor fill)
    {
        // The new book is fully built before the assignment frees the old one. The two are alive
        // together for a moment, so the new trees cannot reuse the old addresses and hide a stale
        // pointer.
        Books->Open = std::make_unique<TFakeBook>(icon, iconColour, fill);
        TB8ControlerMsg::Instance()->Post(nullptr, {msgMapbookOpened});
    }
    void CloseBook()
    {
        // Freed before the message goes out: a listener can drop its pointers to the trees but
        // must not follow them.
        Books->Open.reset();
        TB8ControlerMsg::Instance()->Post(nullptr, {msgMapbookClosed});
    }
    // A 200 x 100 view of world (0, 1000) - (2000, 0) at the scale.
    bool Draw(double scale = 0.1)
    {
        Bitmap.SetSize(200, 100);
        Bitmap.Clear(kMapbookGround);
        // The bottom left corner stays at world (0, 0) and the scale sets the reach: 0.1 shows
        // 2000 x 1000, 0.005 shows 40000 x 20000.
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 200, 100},
                                 {0, int32_t(100 / scale), int32_t(200 / scale), 0}, scale, false, &Bitmap);
        // The same projection number the fake book gives its icons and shapes, so world numbers
        // map straight to pixels.
        PS.ViewProjection = 2;
        // The result is dropped on purpose: with no book open the element still counts as
        // prepared, and a test judges by what RenderWith returns.
        Element->EnsurePrepared(false);
        return Element->RenderWith(PS, true);
    }
    TColor32 At(int x, int y) const { return Bitmap.Pixel(x, y); }
    // The first icon record's rectangle and kind.
    TQRecordHead IconRecord()
    {
        // Reads what the last Draw recorded, so a Draw has to come first. The first record of
        // either rectangle kind is taken for the icon; which of the two it is tells a plain icon
        // from a button.
        TQBaseRenderElementRecorder& rec = Element->GetRecorder();
        for (int32_t i = 0; i < rec.GetCount(); ++i) {
            const TQRecordHead h = rec.ReadHead(rec.GetRecord(i));
            if (h.Kind == rkRect || h.Kind == rkHitRect)
                return h;
        }
        return {};
    }

    // Borrowed from the access instance and not deleted here; it must not be used after TearDown's
    // call with 2.
    TFakeBooks* Books = nullptr;
    std::unique_ptr<TB8RenderElementMapbook> Element;
    TBitmap32 Bitmap;
    TQMOPaintStruc PS;
};

} // namespace

TEST_F(MapbookElement, ClassAndProperties)
{
    EXPECT_EQ(Element->ClassType().GetClassCode(), 21250);
    EXPECT_EQ(Element->ClassType().GetClassCaption(), "Mapbook Data Layer");
    EXPECT_EQ(Element->GetElementKind(), 7);
    EXPECT_EQ(Element->GetPropertyCount(), 11);
    EXPECT_TRUE(Element->GetQuickDraw());
    EXPECT_EQ(B8RenderElementFactoryClass(10), &TB8RenderElementMapbook::StaticClass());
    EXPECT_EQ(Element->GetPropertyString(9), "irtZoomedIconSquare");
    EXPECT_EQ(Element->GetPropertyString(10), "iltLayerName");
    TQStringList items;
    Element->GetPropertyListItems(9, items);
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[2], "Zoomed Icon Square");
    // The list has eight entries, 0 to 7, so these values lie just outside either end. Both leave
    // type 2, which is also the starting type, so the loop does not tell a refused value from a
    // fall back to the default.
    for (long double bad : {-1.0L, 8.0L}) {
        Element->SetPropertyNumber(9, bad);
        EXPECT_EQ(Element->GetIconsType(), 2) << double(bad);
    }
    // 4 is past the end and the type reads 1 afterwards, while 3 below is accepted.
    Element->SetPropertyNumber(10, 4);
    EXPECT_EQ(Element->GetIconTextType(), 1);
    Element->SetPropertyNumber(10, 3);
    EXPECT_EQ(Element->GetPropertyString(10), "iltIconText");
}

TEST_F(MapbookElement, ABookOpenedAfterAFailedPrepareShows)
{
    EXPECT_FALSE(Draw()) << "no book open";
    // The element counts as prepared although it found no book, so that flag alone must not keep
    // the next Draw from looking again.
    EXPECT_TRUE(Element->GetPrepared());
    OpenBook({500, 500}, 0xFF00FF00, RGBColor(255, 0, 0));
    EXPECT_TRUE(Draw());
    SaveTestPicture(Bitmap, "mapbook");
    // World (500, 500) is pixel (50, 50) in this view; the sample lies 7 pixels right of and below
    // that point, inside the icon.
    EXPECT_EQ(At(57, 57), 0xFF00FF00u) << "the book's icon from its sheet";
    EXPECT_EQ(At(150, 50), 0xFFFF0000u) << "the book's collection";
}

TEST_F(MapbookElement, BooksOpenedAndClosedBetweenDraws)
{
    OpenBook({500, 500}, 0xFF00FF00, RGBColor(255, 0, 0));
    EXPECT_TRUE(Draw());
    CloseBook(); // the trees are gone: the element must not reach them
    EXPECT_FALSE(Draw());
    EXPECT_EQ(At(150, 50), kMapbookGround);
    // A new place and new colours, so anything left from the first book would show. World (300,
    // 300) is pixel (30, 70), and the sample is again 7 pixels right and down.
    OpenBook({300, 300}, 0xFF0000FF, RGBColor(0, 0, 255));
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(37, 77), 0xFF0000FFu) << "the other book's icon";
    EXPECT_EQ(At(150, 50), 0xFF0000FFu) << "the other book's collection";
    // Opening another book over an open one: freed and replaced in one go.
    OpenBook({500, 500}, 0xFF00FF00, RGBColor(255, 0, 0));
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(150, 50), 0xFFFF0000u);
}

TEST_F(MapbookElement, TheMapbookPageDrawsButtonsHitAnywhereInside)
{
    OpenBook({500, 500}, 0xFF00FF00, RGBColor(255, 0, 0));
    Draw();
    EXPECT_EQ(IconRecord().Kind, rkRect);
    TB8ControlerMsg::Instance()->PostInt(nullptr, 3, {msgSidebarPageChanged});
    // Checked before any draw: the message by itself switches the type, and page 1 below sets the
    // override back to 0.
    EXPECT_EQ(Element->GetIconsTypeOverride(), irtZoomedIconSquareBtn);
    Draw();
    const TQRecordHead button = IconRecord();
    EXPECT_EQ(button.Kind, rkHitRect);
    TQBaseRenderElementRecorder& rec = Element->GetRecorder();
    // Its corner hits too, not only the image.
    EXPECT_GE(rec.HitTest({button.Extent.Left + 1, button.Extent.Top + 1}, false, nullptr), 0);
    TB8ControlerMsg::Instance()->PostInt(nullptr, 1, {msgSidebarPageChanged});
    EXPECT_EQ(Element->GetIconsTypeOverride(), 0);
    Draw();
    EXPECT_EQ(IconRecord().Kind, rkRect);
}

TEST_F(MapbookElement, SmallIconsWithTheLargeIconsSettingOff)
{
    OpenBook({500, 500}, 0xFF00FF00, RGBColor(255, 0, 0));
    // At 0.005 pixels per decimetre the icon's 1000 dm shrink to nothing:
    // the minimum size holds.
    Draw(0.005);
    // 1000 dm at 0.005 would be 5 pixels, less than both the 15 expected here and the 7 expected
    // below.
    EXPECT_EQ(IconRecord().Extent.Right - IconRecord().Extent.Left, 15);
    // No message follows this change, so the next Draw has to pick up the setting by itself.
    SetLargeMapbookIconsSource([] { return false; });
    Draw(0.005);
    EXPECT_EQ(IconRecord().Extent.Right - IconRecord().Extent.Left, 7);
}

TEST_F(MapbookElement, AHiddenFolderHidesItsCollections)
{
    OpenBook({500, 500}, 0xFF00FF00, RGBColor(255, 0, 0));
    Books->Open->ObjectFolder->SetShowSubitems(false);
    // The icons hang in a tree of their own and make Draw return true, so the pixel below is what
    // proves the square is hidden.
    EXPECT_TRUE(Draw()) << "the icon still draws";
    EXPECT_EQ(At(150, 50), kMapbookGround);
}
