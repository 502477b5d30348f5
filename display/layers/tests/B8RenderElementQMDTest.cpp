// The map-data file element and the temporary map-data element: a file
// drawn with the element's style, a missing, replaced or damaged file, both
// opacities through a saved queue, and an element that never draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display/layers/B8RenderElementQMD.h"
#include "display/painters/QControlerRenderVector.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QUniqueID.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8UserQMO.h"
#include "platform/gfx/Bitmap32.h"

using platform::TColor32;
using testsupport::MOBlockBuilder;

namespace {

// Checks the element that draws a map-data file in its own style, and a related element that stays
// in a queue without drawing. The fixture gives the element a red fill and no outline, and
// WriteSquare produces real files in a temporary folder. Draw prepares the element, which is when
// the named file gets read, and renders world 0 to 1000 into 100 x 100 pixels. The file tests then
// change, remove or damage files between draws, and the last two pack a queue and unpack it into a
// second one.
constexpr TColor32 kQmdGround = 0xFF102030;

class MapDataFileElement : public ::testing::Test {
protected:
    void SetUp() override
    {
        TQUniqueIDManager::ReleaseInstance();
        TQControlerRenderVectorBase::ReleaseInstance();
        TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
        // The process number keeps test programs running at the same time out of each other's
        // folder, which TearDown deletes whole.
        Dir = std::filesystem::temp_directory_path() / ("brakon-qmd-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        Element = NewItem<TB8RenderElementQMD>();
        // The files written here hold geometry without a colour, so red pixels show that the
        // element's own style was applied. Line style 5 leaves out the outline.
        Element->SetPropertyNumber(TB8RenderElementQMD::piFill, 1);
        Element->SetPropertyNumber(TB8RenderElementQMD::piFillColor, RGBColor(255, 0, 0));
        Element->SetPropertyNumber(TB8RenderElementQMD::piFillStyle, 0);
        Element->SetPropertyNumber(TB8RenderElementQMD::piLineStyle, 5);
    }
    void TearDown() override
    {
        Element.reset();
        TQControlerRenderVectorBase::ReleaseInstance();
        std::filesystem::remove_all(Dir);
        TQUniqueIDManager::ReleaseInstance();
    }
    // A map-data file of one square polygon, written by the file writer.
    std::string WriteSquare(const std::string& name, int32_t l, int32_t b, int32_t r, int32_t t)
    {
        const TQMOBlock block = MOBlockBuilder().Points(mokPolygon, {{l, b}, {r, b}, {r, t}, {l, t}}).Build();
        const std::string path = (Dir / name).string();
        std::string error;
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a string. A failed write is reported and the path
        // still goes back to the test.
        EXPECT_TRUE(ExportMapDataFile(path, block.data(), error)) << error;
        return path;
    }
    // World 0..1000 into 100 x 100 pixels.
    bool Draw()
    {
        Bitmap.SetSize(100, 100);
        Bitmap.Clear(kQmdGround);
        InitMapObjectPaintStruct(PS, &Bitmap.Canvas(), {0, 0, 100, 100}, {0, 1000, 1000, 0}, 0.1, false, &Bitmap);
        Element->EnsurePrepared(false);
        // Taken after preparing, since reading a file may change the collection. The view then has
        // the collection's own projection and its numbers need no conversion.
        PS.ViewProjection = Element->GetCollection()->GetProjection();
        return Element->RenderWith(PS, true);
    }
    // World y runs up and pixel rows run down: (300, 300) is pixel (30, 69) and (700, 700) is (70,
    // 29). Valid for 0 to 999; 1000 would fall outside the bitmap.
    TColor32 At(int32_t x, int32_t y) const { return Bitmap.Pixel(x / 10, 99 - y / 10); }

    std::filesystem::path Dir;
    std::unique_ptr<TB8RenderElementQMD> Element;
    platform::TBitmap32 Bitmap;
    TQMOPaintStruc PS;
};

} // namespace

TEST_F(MapDataFileElement, Classes)
{
    EXPECT_EQ(Element->ClassType().GetClassCode(), 21273);
    EXPECT_EQ(Element->ClassType().GetClassCaption(), "QMD Data Layer");
    EXPECT_EQ(Element->GetElementKind(), 29);
    EXPECT_EQ(Element->GetPropertyCount(), 17);
    // Index 16 is the last of the 17 properties.
    EXPECT_EQ(Element->ClassType().GetPropertyTag(16), "OPA");
    EXPECT_EQ(Element->GetPropertyString(12), "None") << "the clear pen";
    EXPECT_EQ(B8RenderElementFactoryClass(14), &TB8RenderElementQMD::StaticClass());
    EXPECT_EQ(B8RenderElementFactoryClass(13), &TB8RenderElementBMD::StaticClass());
    EXPECT_EQ(TB8RenderElementBMD::StaticClass().GetClassCode(), 21252);
    EXPECT_EQ(TB8RenderElementBMD::StaticClass().GetClassCaption(), "Temporary Map Data Layer");
}

TEST_F(MapDataFileElement, AMissingFileStillPreparesAndDrawsWhatItHeld)
{
    Element->SetQMDFile((Dir / "none.QMD").string());
    // A missing file does not fail the preparation; the empty collection shows up in what Draw
    // returns.
    EXPECT_TRUE(Element->EnsurePrepared(false));
    EXPECT_FALSE(Draw()) << "a new element holds nothing";

    Element->SetQMDFile(WriteSquare("a.QMD", 100, 100, 500, 500));
    // Setting the name does not read the file. It clears the prepared state, and the Draw below
    // does the reading.
    EXPECT_FALSE(Element->GetPrepared()) << "a new name resets the element";
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(300, 300), 0xFFFF0000u);
    EXPECT_EQ(At(700, 700), kQmdGround);

    // The file gone: the collection keeps what it held.
    std::filesystem::remove(Dir / "a.QMD");
    // Without the reset the element would still count as prepared, and Draw would prove nothing
    // about the missing file.
    Element->Reset();
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(300, 300), 0xFFFF0000u);
}

TEST_F(MapDataFileElement, ANewFileIsReadByTheNextDrawAndADamagedOneIgnored)
{
    Element->SetQMDFile(WriteSquare("a.QMD", 100, 100, 500, 500));
    EXPECT_TRUE(Draw());
    // The second square shares no ground with the first, so a bare (300, 300) shows that the new
    // file replaced the old contents and was not added to them.
    Element->SetQMDFile(WriteSquare("b.QMD", 600, 600, 900, 900));
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(300, 300), kQmdGround);
    EXPECT_EQ(At(700, 700), 0xFFFF0000u);

    // A cut block is refused; what the collection held still draws.
    std::filesystem::resize_file(Dir / "a.QMD", 40);
    // This is the first file's name again, now cut to 40 bytes. The square from b.QMD must
    // survive, so the check is at (700, 700).
    Element->SetQMDFile((Dir / "a.QMD").string());
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(700, 700), 0xFFFF0000u);
    // Bytes that are no block at all are not taken either.
    std::ofstream(Dir / "c.QMD", std::ios::binary) << "not map data";
    // The stream above is a temporary, closed at the end of its statement, so its bytes are in the
    // file before the element reads it.
    Element->SetQMDFile((Dir / "c.QMD").string());
    EXPECT_TRUE(Draw());
    EXPECT_EQ(At(700, 700), 0xFFFF0000u);
}

TEST_F(MapDataFileElement, ASavedQueueKeepsBothOpacities)
{
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    // Index 14 is this element's class in the factory, as the Classes test checks; the unchecked
    // cast relies on that.
    auto* e = static_cast<TB8RenderElementQMD*>(queue->AddChildByClassIndex(14));
    ASSERT_NE(e, nullptr);
    // The two opacities get different values, so a mix-up while saving or loading would show.
    e->SetOpacity(100);
    e->SetPropertyNumber(TB8RenderElementQMD::piCollectionOpacity, 50);
    // The file need not exist: nothing here prepares the element, and the name is compared as
    // plain text, backslashes included.
    e->SetQMDFile("C:\\Data\\roads.QMD");
    e->SetPropertyNumber(TB8RenderElementQMD::piLineWidth, 9);
    const std::vector<uint8_t> packed = PackItem(queue.get(), false, true);
    auto back = NewItem<TB8RenderQueue>(nullptr, -1, "R");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    ASSERT_EQ(back->GetChildCount(), 1);
    // A checked cast this time, because the class of the restored child is itself under test.
    auto* b = dynamic_cast<TB8RenderElementQMD*>(back->GetChild(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetOpacity(), 100);
    EXPECT_EQ(b->GetPropertyNumber(TB8RenderElementQMD::piCollectionOpacity), 50);
    EXPECT_EQ(b->GetQMDFile(), "C:\\Data\\roads.QMD");
    EXPECT_EQ(b->GetPropertyNumber(TB8RenderElementQMD::piLineWidth), 9);
}

TEST_F(MapDataFileElement, TheTemporaryElementStaysInTheQueueAndNeverDraws)
{
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Q");
    ASSERT_NE(queue->AddChildByClassIndex(13), nullptr);
    const std::vector<uint8_t> packed = PackItem(queue.get(), false, true);
    auto back = NewItem<TB8RenderQueue>(nullptr, -1, "R");
    UnpackItem(back.get(), packed.data(), packed.size(), false, false, nullptr, true);
    ASSERT_EQ(back->GetChildCount(), 1);
    auto* bmd = dynamic_cast<TB8RenderElementBMD*>(back->GetChild(0));
    ASSERT_NE(bmd, nullptr);
    EXPECT_EQ(bmd->GetElementKind(), 4);
    EXPECT_FALSE(bmd->EnsurePrepared(false));
    // The fixture's Draw works on its own element, so this one gets a small view of its own.
    platform::TBitmap32 bitmap(10, 10);
    TQMOPaintStruc ps;
    InitMapObjectPaintStruct(ps, &bitmap.Canvas(), {0, 0, 10, 10}, {0, 100, 100, 0}, 0.1, false, &bitmap);
    // Rendering is tried even though the preparation failed, and must report that nothing was
    // drawn.
    EXPECT_FALSE(bmd->RenderWith(ps, true));
}
