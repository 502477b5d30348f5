// The user icon element drawn offscreen: its icon sheet file and the
// name kept while its file is missing, its properties, opacity 0, pins drawn last
// and hit to their own objects, and icon sizes that stay the element's.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementUserIcons.h"
#include "display/layers/tests/support/SavePicture.h"
#include "display/render/B8ControlerRenderData.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/ImageList.h"

using platform::TBitmap32;
using platform::TColor32;
using testsupport::MOBlockBuilder;

namespace {

// Draw clears the view to this colour and Untouched compares whole 32-bit pixels with it, so a
// change in alpha alone would count as drawing.
constexpr TColor32 kWhite = 0xFFFFFFFF;

// Icon files are looked for in one folder only.
class TFolderLocator : public TQControlerIO {
public:
    // Static because the maker lambda in SetUp captures nothing and passes the locator no
    // arguments; it has to be set before the first lookup.
    static std::string Folder;
    std::string FindInKindFolder(const std::string& name, bool, const std::string&, int) override
    {
        // A path that exists is used as it stands. Otherwise its directory part is dropped and the
        // file name is put under Folder, so "OnTheStick.bmp" becomes Folder + "/OnTheStick.bmp"
        // whether or not that file is there.
        if (std::filesystem::exists(name))
            return name;
        return Folder + "/" + std::filesystem::path(name).filename().string();
    }
};
std::string TFolderLocator::Folder;

// The fixture owns the trees, the element and the pin images, while shared singletons get raw
// pointers to the trees and the pins. SetUp replaces those singletons and TearDown releases them,
// so that no pointer into one test's fixture reaches the next test.
class UserIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        // The process id keeps test programs that run side by side out of each other's folder.
        Dir = std::filesystem::temp_directory_path() / ("brakon-icons-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        TFolderLocator::Folder = Dir.string();
        delete TQControlerIO::AccessInstance(0); // forgets itself
        TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TFolderLocator()); });
        // The installed sheet: a red and a green icon of 32 x 32.
        TBitmap32 sheet(64, 32);
        // Cells of 32 x 32 split the sheet into two icons, which the map data numbers from 1: icon
        // 1 is red, icon 2 green.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                sheet.SetPixel(x, y, x < 32 ? 0xFFFF0000 : 0xFF00FF00);
        // A fatal failure here ends SetUp and gtest skips the test body but still runs TearDown,
        // where resetting the empty smart pointers does nothing.
        ASSERT_TRUE(platform::SaveBitmapFile(sheet, (Dir / "BrakonUserIcons.bmp").string()));

        TB8ControlerRenderIconBase::ReleaseInstance();
        // The unchecked cast relies on the release just before it: with no instance left, the
        // renderer has to come from the New passed here.
        Renderer = static_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New));
        Renderer->SymbolList = &Pins;
        // The mask colour, magenta, occurs in neither picture, so both pins stay solid squares.
        // The order of adding makes blue symbol 1 and yellow symbol 2.
        Pins.AddMasked(*Filled(0xFF0000FF), 0xFF00FF);
        Pins.AddMasked(*Filled(0xFFFFFF00), 0xFF00FF);

        TB8ControlerRenderData::ReleaseInstance();
        IconRoot = NewItem<TB8UserIconRoot>();
        ShapesRoot = NewItem<TB8UserQMORoot>();
        TB8ControlerRenderData::Instance()->UserIconsRoot = IconRoot.get();
        TB8ControlerRenderData::Instance()->UserObjectsRoot = ShapesRoot.get();
        Element = NewItem<TB8RenderElementUserIcons>();
    }
    void TearDown() override
    {
        // The element goes before the trees because preparing it leaves it with pointers to their
        // roots.
        Element.reset();
        IconRoot.reset();
        ShapesRoot.reset();
        TB8ControlerRenderData::ReleaseInstance();
        TB8ControlerRenderIconBase::ReleaseInstance();
        // The locator answers with paths in the folder deleted next, so it must not outlive the
        // test.
        delete TQControlerIO::AccessInstance(0);
        std::filesystem::remove_all(Dir);
        TQUniqueIDManager::ReleaseInstance();
    }
    static std::unique_ptr<TBitmap32> Filled(TColor32 c)
    {
        auto b = std::make_unique<TBitmap32>(32, 32);
        b->Clear(c);
        return b;
    }
    // Hangs a new folder with one icon item under the given root. The render method is set on the
    // folder, so each call can choose pins or sheet icons for its own block. The tree owns the
    // returned item; tests use the pointer to compare it with hit results.
    TB8UserIcon* AddIcons(TQC* root, uint8_t folderMethod, const TQMOBlock& block)
    {
        auto* folder = static_cast<TB8UserIconFolder*>(root->AddChild(21130));
        folder->SetIconRenderMethod(folderMethod);
        auto* icons = static_cast<TB8UserIcon*>(folder->AddChild(21128));
        icons->SetMapData(static_cast<int32_t>(block.size()), block.data());
        // The same projection number as the view gets in Draw, which lets the tests work out
        // pixels by scaling alone.
        icons->SetProjection(2, false);
        icons->SetIconsType(irtSimpleIcon);
        icons->SetIconLabelType(iltNone);
        return icons;
    }
    // A 200 x 200 view of world (0, 2000) - (2000, 0): world (1000, 1000)
    // is pixel (100, 100).
    bool Draw()
    {
        Bitmap.SetSize(200, 200);
        Bitmap.Clear(kWhite);
        // At 0.1 pixels per world unit, x is world x / 10 and y is (2000 - world y) / 10: world
        // (1000, 1100) lands on pixel (100, 90).
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 200, 200}, {0, 2000, 2000, 0}, 0.1, false, &Bitmap);
        PS.ViewProjection = 2;
        // The result of preparing is dropped, so a false from Draw comes from RenderWith alone.
        Element->EnsurePrepared(false);
        return Element->RenderWith(PS, true);
    }
    bool Untouched() const
    {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                if (Bitmap.Pixel(x, y) != kWhite)
                    return false;
        return true;
    }

    std::filesystem::path Dir;
    TB8ControlerRenderIcon* Renderer = nullptr;
    platform::TImageList Pins{32, 32};
    std::unique_ptr<TB8UserIconRoot> IconRoot;
    std::unique_ptr<TB8UserQMORoot> ShapesRoot;
    std::unique_ptr<TB8RenderElementUserIcons> Element;
    TBitmap32 Bitmap;
    TQMOPaintStruc PS;
};

TEST_F(UserIcons, PropertiesAndClasses)
{
    EXPECT_EQ(Element->ClassType().GetClassCode(), 21249);
    EXPECT_EQ(Element->ClassType().GetClassCaption(), "User Icon Data Layer");
    EXPECT_EQ(Element->GetElementKind(), 2);
    EXPECT_EQ(Element->GetPropertyCount(), 14);
    // These five tags close the list: indexes 9 to 13 of the 14 properties.
    const char* tags[] = {"IFN", "ICW", "ICH", "MIRS", "MXRS"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Element->GetPropertyTag(9 + i), tags[i]);
    EXPECT_EQ(Element->GetPropertyString(9), "BrakonUserIcons.bmp");
    EXPECT_EQ(Element->GetPropertyNumber(10), 32);
    EXPECT_EQ(Element->GetPropertyNumber(11), 32);
    EXPECT_EQ(Element->GetPropertyNumber(12), 3);
    EXPECT_EQ(Element->GetPropertyNumber(13), 32);
    // A tie with an even lower neighbour tells the rounding rules apart: 4.5 gives 4 here but 5
    // when halves go up, whereas 3.5 would give 4 either way.
    Element->SetPropertyNumber(12, 4.5);
    EXPECT_EQ(Element->GetMinRenderSize(), 4) << "rounded half to even";

    std::unique_ptr<TQCItem> copy = Element->Clone();
    auto* c = dynamic_cast<TB8RenderElementUserIcons*>(copy.get());
    ASSERT_NE(c, nullptr);
    // The clone has the changed 4 and not the default 3, so the property was copied.
    EXPECT_EQ(c->GetMinRenderSize(), 4);

    auto linked = NewItem<TB8RenderElementLinkedIcons>();
    auto served = NewItem<TB8RenderElementServedIcons>();
    EXPECT_EQ(linked->GetElementKind(), 16);
    EXPECT_EQ(served->GetElementKind(), 21);
    EXPECT_EQ(linked->ClassType().GetClassCode(), 21259);
    EXPECT_EQ(served->ClassType().GetClassCode(), 21266);
    // The linked element takes its tree from LinksRoot, not UserIconsRoot; the same tree is lent
    // to it here.
    TB8ControlerRenderData::Instance()->LinksRoot = IconRoot.get();
    EXPECT_TRUE(linked->EnsurePrepared(true));
    EXPECT_EQ(linked->GetPreparedIconRoot(), IconRoot.get());
    EXPECT_EQ(linked->GetPreparedMapObjectRoot(), nullptr) << "the linked element walks no map-object tree";
    // The fixture sets no tree for the served element, and preparing it fails.
    EXPECT_FALSE(served->EnsurePrepared(true));
}

TEST_F(UserIcons, LoadsTheNamedSheetAndPostsIt)
{
    void* posted = nullptr;
    // The handler writes to a local variable by reference, so it has to be removed before the test
    // returns.
    TB8ControlerMsg::Instance()->AddItemHandler(this, {msgUserIconsLoaded},
                                                [&](void*, void* item, int32_t) { posted = item; });
    EXPECT_TRUE(Element->EnsurePrepared(true));
    EXPECT_TRUE(Element->GetSheetLoaded());
    EXPECT_EQ(Element->GetIconSheet().GetCount(), 2);
    // The item travels as void*, so the address must be compared as the grid base class; a pointer
    // to another base of the same object could differ.
    EXPECT_EQ(posted, static_cast<TQBitMapImageGrid*>(&Element->GetIconSheet()));
    TB8ControlerMsg::Instance()->RemoveHandlers(this);

    // A new cell width alone does not reload the sheet; a reset does.
    Element->SetIconWidth(16);
    EXPECT_TRUE(Element->GetPrepared());
    EXPECT_EQ(Element->GetIconSheet().GetCount(), 2);
    Element->Reset();
    EXPECT_TRUE(Element->EnsurePrepared(false));
    // The sheet is 64 pixels wide: 64 / 16 gives four cells, where 64 / 32 gave two.
    EXPECT_EQ(Element->GetIconSheet().GetCount(), 4);
}

TEST_F(UserIcons, AMissingIconsFileKeepsItsNameAndDrawsNothingUntilFound)
{
    // An icon in the middle of the view makes the blank picture below mean something: with the
    // sheet present it would be drawn.
    AddIcons(IconRoot.get(), ifrtDefault, MOBlockBuilder().TextPoint({1000, 1000}, "a", 1).Build());
    Element->SetIconsFile("OnTheStick.bmp");
    // Preparing succeeds even without the sheet, so only GetSheetLoaded tells whether icons can be
    // drawn.
    EXPECT_TRUE(Element->EnsurePrepared(true));
    EXPECT_FALSE(Element->GetSheetLoaded());
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Element->GetIconsFile(), "OnTheStick.bmp");
    EXPECT_EQ(Element->GetPropertyString(9), "OnTheStick.bmp") << "a save keeps the user's choice";

    // The drive comes back: the next prepare finds the file.
    std::filesystem::copy_file(Dir / "BrakonUserIcons.bmp", Dir / "OnTheStick.bmp");
    // Reset drops the prepared state; after it, the EnsurePrepared(false) inside Draw looks for
    // the file again.
    Element->Reset();
    EXPECT_TRUE(Draw());
    EXPECT_TRUE(Element->GetSheetLoaded());
    EXPECT_FALSE(Untouched());
}

TEST_F(UserIcons, DrawsIconsFromTheSheetAndNothingAtOpacityZero)
{
    AddIcons(IconRoot.get(), ifrtDefault, MOBlockBuilder().TextPoint({1000, 1000}, "a", 2).Build());
    EXPECT_TRUE(Draw());
    EXPECT_EQ(Bitmap.Pixel(100, 100), 0xFF00FF00u) << "icon 2 is the green one";
    Element->SetOpacity(0);
    EXPECT_FALSE(Draw());
    EXPECT_TRUE(Untouched());
    // Nothing is recorded either, so an invisible icon cannot be hit.
    EXPECT_EQ(Element->GetRecorder().GetCount(), 0);
}

TEST_F(UserIcons, PinsComeLastLowerOverHigherAndHitTheirOwnObjects)
{
    // Simple icons in the icon tree, pins in both trees.
    AddIcons(IconRoot.get(), ifrtDefault,
             MOBlockBuilder().TextPoint({1000, 1000}, "a", 1).TextPoint({1000, 1100}, "b", 1).Build());
    TB8UserIcon* pinsA =
        AddIcons(IconRoot.get(), ifrtPinAndShadow, MOBlockBuilder().TextPoint({1000, 1000}, "low", 1).Build());
    TB8UserIcon* pinsB =
        AddIcons(ShapesRoot.get(), ifrtPinAndShadow, MOBlockBuilder().TextPoint({1005, 1100}, "high", 2).Build());
    AddIcons(ShapesRoot.get(), ifrtDefault, MOBlockBuilder().TextPoint({1000, 1200}, "c", 2).Build());
    EXPECT_TRUE(Draw());
    SaveTestPicture(Bitmap, "user_icons_pins");
    // Five objects are in view but the draw list holds two: the pins are collected there, the
    // three simple icons are not.
    EXPECT_EQ(Element->GetDrawList().Count(), 2);
    // A's pin (symbol 1, blue) stands lower and lies over B's (symbol 2,
    // yellow); both lie over every simple icon.
    EXPECT_EQ(Bitmap.Pixel(100, 95), 0xFF0000FFu);
    EXPECT_EQ(Bitmap.Pixel(101, 60), 0xFFFFFF00u);
    TQBaseRenderElementRecorder& rec = Element->GetRecorder();
    const int32_t a = rec.HitTest({100, 80}, true, nullptr);
    const int32_t b = rec.HitTest({100, 62}, true, nullptr);
    // HitTest answers a record index, negative for a miss, so it must be checked before GetRecord
    // uses it.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(rec.ReadHead(rec.GetRecord(a)).Object, pinsA);
    EXPECT_EQ(rec.ReadHead(rec.GetRecord(a)).Tag, 1);
    EXPECT_EQ(rec.ReadHead(rec.GetRecord(b)).Object, pinsB);
    // B's tag is 1 although its symbol is 2: the tag is the object's number within its own block,
    // not its picture.
    EXPECT_EQ(rec.ReadHead(rec.GetRecord(b)).Tag, 1);
}

TEST_F(UserIcons, IconsKeepTheElementsSizesFromPassToPass)
{
    // World rectangles of 60 pixels: drawn at most MaxRenderSize wide.
    AddIcons(IconRoot.get(), ifrtZoomedIconSquare,
             MOBlockBuilder().TextPoint({1000, 1000}, "a", 1, 0, {700, 1300, 1300, 700}).Build());
    TRect drawn{};
    Renderer->IconDrawnHook = nullptr;
    // Pass 1 leaves 8 in the shared renderer and the other passes leave 0. The width stays 32 only
    // if the element puts its own limits in place on every draw.
    for (int pass = 0; pass < 3; ++pass) {
        // Other users of the shared renderer leave their sizes behind.
        Renderer->SetMinIconSize(pass == 1 ? 8 : 0);
        Renderer->SetMaxIconSize(pass == 1 ? 8 : 0);
        EXPECT_TRUE(Draw());
        TQBaseRenderElementRecorder& rec = Element->GetRecorder();
        ASSERT_GE(rec.GetCount(), 1);
        drawn = rec.ReadHead(rec.GetRecord(0)).Extent;
        EXPECT_EQ(drawn.Right - drawn.Left, 32) << "pass " << pass;
        EXPECT_EQ(drawn.Bottom - drawn.Top, 32) << "pass " << pass;
    }
    // The new limit takes effect on the next draw without a Reset: the same 60-pixel rectangle now
    // gives 20 instead of 32.
    Element->SetMaxRenderSize(20);
    Draw();
    TQBaseRenderElementRecorder& rec = Element->GetRecorder();
    drawn = rec.ReadHead(rec.GetRecord(0)).Extent;
    EXPECT_EQ(drawn.Right - drawn.Left, 20);
}

} // namespace
