/*
 * Draws raster map elements from a small generated image file and checks the pixels, the recorded
 * areas and the prepare state. The fixture writes the file, hangs an image proxy for it into a
 * module tree and registers that tree with the shared render data, where an element finds it by
 * layer ID; the other element kind opens a file by name. Draw then takes an element through one
 * pass: begin, prepare, render, end. The controllers are process-wide, so they are released around
 * each test, and the image tree has to outlive the render data that points to it.
 */
#include <gtest/gtest.h>

#include "display/layers/B8RenderElementRaster.h"
#include "display/painters/QControlerRenderCMI.h"
#include "display/painters/tests/support/CMIFileBuilder.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"

using platform::TBitmap32;

namespace {

// The upper left corner of the image in world coordinates. World y grows upwards, so the lower
// edge is Y0 - 3000.
constexpr int32_t X0 = 1000000, Y0 = 5000000;

// One image of 400 x 300 pixels at 10 dm per pixel in two areas, with
// composites; installed as geo image 620101 of an image module.
class RasterElements : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ModulesTestLocator::Install(dir_ / "user/", dir_ / "app/");
        cmitest::NumberedSquares(source_, 400, 300, 50);
        // The fixture keeps a pointer to the bitmap, not a copy, so source_ must be filled and
        // alive when BuildCMI runs.
        fix_.Source = &source_;
        fix_.World = {X0, Y0, X0 + 4000, Y0 - 3000};
        // Two halves of 200 x 300 pixels, counted from the top left. With tiles of at most 100
        // pixels each half splits into 2 x 3.
        fix_.Areas = {{0, 0, 200, 300}, {200, 0, 400, 300}};
        fix_.MaxWidth = fix_.MaxHeight = 100;
        fix_.MinWidth = 20, fix_.MinHeight = 20;
        fix_.CompositeMaxWidth = 200;
        testsupport::WriteFile(path_, cmitest::BuildCMI(fix_));

        // Releasing first means that no controller from an earlier test is still there when New is
        // handed over.
        TQControlerRenderCMIBase::ReleaseInstance();
        TQControlerRenderCMIBase::Instance(TQControlerRenderCMI::New);
        TB8ControlerRenderData::ReleaseInstance();
        images_ = NewItem<TB8ModuleFolder>(nullptr, -1, "Image Modules");
        images_->AdoptChild(NewItem<TB8ImageModule>(nullptr, -1, "M"));
        // module and image_ are plain pointers into the tree that images_ heads, so they stay
        // usable only as long as it does.
        auto* module = static_cast<TB8ImageModule*>(images_->GetChild(0));
        image_ = static_cast<TQMOGeoImageProxy*>(module->CreateChild(21285, -1, true));
        image_->SetLayerID(620101);
        image_->SetSourceFile(path_);
        TB8ControlerRenderData::Instance()->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      images_.get());
    }
    // The render data was given a raw pointer to images_. This body runs before the members are
    // destroyed, so the pointer is dropped while the tree still exists.
    void TearDown() override {
        TB8ControlerRenderData::ReleaseInstance();
        TQControlerRenderCMIBase::ReleaseInstance();
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
    }
    // Draws the element over the whole image at the scale (one pass).
    bool Draw(TQCBaseRenderElement& e, double scale, bool fullPass = true) {
        // The scale is pixels per decimetre: 0.1 gives 400 x 300, one image pixel per screen
        // pixel, and 0.01 gives 40 x 30.
        const int w = int(4000 * scale), h = int(3000 * scale);
        target_.SetSize(w, h);
        // Every draw starts from opaque black, so nothing from the draw before can satisfy a pixel
        // check.
        target_.Clear(0xFF000000u);
        InitMapObjectPaintStruct(ps_, &target_.Canvas(), {0, 0, w, h}, fix_.World, scale, false, &target_);
        ps_.FullPass = fullPass;
        TQControlerRenderCMIBase::Instance()->BeginPass();
        e.EnsurePrepared(false);
        // An element that could not be prepared is not rendered, and the result is false; the pass
        // is still ended below.
        const bool drawn = e.GetPrepareResult() && e.RenderWith(ps_, fullPass);
        TQControlerRenderCMIBase::Instance()->EndPass();
        return drawn;
    }

    testsupport::TempDir dir_;
    std::string path_ = dir_ / "aerial.cmi";
    TBitmap32 source_, target_;
    cmitest::CMIFixture fix_;
    std::unique_ptr<TB8ModuleFolder> images_;
    TQMOGeoImageProxy* image_ = nullptr;
    TQMOPaintStruc ps_;
};

TEST_F(RasterElements, SchemaDefaultsAndFactorySlots) {
    auto e = NewItem<TB8RenderElementRasterCMI>();
    // Both classes add their own properties from index 9 on, four here and three in the file
    // element.
    EXPECT_EQ(e->GetPropertyCount(), 13);
    EXPECT_EQ(e->IndexOfPropertyTag("LID"), 9);
    EXPECT_EQ(e->IndexOfPropertyTag("SMB"), 12);
    EXPECT_EQ(e->GetElementKind(), 6);
    EXPECT_EQ(e->GetPropertyNumber(TB8RenderElementRasterCMI::piLayerID), -1);
    EXPECT_EQ(e->GetPropertyString(TB8RenderElementRasterCMI::piResampling), "Draft");
    TQStringList items;
    e->GetPropertyListItems(TB8RenderElementRasterCMI::piResampling, items);
    EXPECT_EQ(items, (TQStringList{"Nearest", "Draft", "Linear"}));
    // The list has items 0 to 2, so 3 names none and the element stays at Draft; 2 then selects
    // Linear.
    e->SetPropertyNumber(TB8RenderElementRasterCMI::piResampling, 3);
    EXPECT_EQ(e->GetResampling(), isrDraft);
    e->SetPropertyNumber(TB8RenderElementRasterCMI::piResampling, 2);
    EXPECT_EQ(e->GetResampling(), isrLinear);
    auto f = NewItem<TB8RenderElementCMIFile>();
    EXPECT_EQ(f->GetPropertyCount(), 12);
    EXPECT_EQ(f->IndexOfPropertyTag("CFN"), 9);
    EXPECT_EQ(f->GetElementKind(), 14);
    // The factory slot, the element kind and the class code are three separate numberings: this
    // class is 2, 6 and 21243.
    EXPECT_EQ(B8RenderElementFactoryClass(2), &TB8RenderElementRasterCMI::StaticClass());
    EXPECT_EQ(B8RenderElementFactoryClass(12), &TB8RenderElementCMIFile::StaticClass());
    EXPECT_EQ(TB8RenderElementRasterCMI::StaticClass().GetClassCode(), 21243);
    EXPECT_EQ(TB8RenderElementCMIFile::StaticClass().GetClassCode(), 21257);
}

TEST_F(RasterElements, UnknownAndChangedLayerIDs) {
    auto e = NewItem<TB8RenderElementRasterCMI>();
    e->SetLayerID(5);
    EXPECT_FALSE(Draw(*e, 0.1));
    EXPECT_FALSE(e->GetPrepareResult());
    e->SetLayerID(620101); // resets: looked up again at the next draw
    EXPECT_FALSE(e->GetPrepared());
    EXPECT_TRUE(Draw(*e, 0.1));
    // The element refers to the proxy in the module tree itself, not to a copy.
    EXPECT_EQ(e->GetItem(), image_);
}

TEST_F(RasterElements, RecordsTilesOrAreasOnlyInFullPasses) {
    auto e = NewItem<TB8RenderElementRasterCMI>();
    e->SetLayerID(620101);
    // Tiles at 1:1: both areas' 2 x 3 tiles, tagged by their place in the pass's list.
    ASSERT_TRUE(Draw(*e, 0.1));
    TQBaseRenderElementRecorder& rec = e->GetRecorder();
    // Two areas of 2 x 3 tiles make 12 records.
    EXPECT_EQ(rec.GetCount(), 12);
    // A composite (the whole image 40 pixels wide): the two areas, tags 1 and 2, grown by a pixel.
    ASSERT_TRUE(Draw(*e, 0.01));
    ASSERT_EQ(rec.GetCount(), 2);
    // A quick pass records nothing.
    ASSERT_TRUE(Draw(*e, 0.1, false));
    // Zero also shows that the two records of the draw before were cleared.
    EXPECT_EQ(rec.GetCount(), 0);
}

TEST_F(RasterElements, MosaicBordersFrameTiles) {
    auto e = NewItem<TB8RenderElementRasterCMI>();
    e->SetLayerID(620101);
    e->SetShowBorders(true);
    ASSERT_TRUE(Draw(*e, 0.1));
    // (50, 0) is halfway along the top edge of the first tile, which spans columns 0 to 99. The
    // mask drops the alpha byte before comparing.
    EXPECT_EQ(target_.Pixel(50, 0) & 0xFFFFFFu, 0xFF0000u);
    e->SetShowBorders(false);
    ASSERT_TRUE(Draw(*e, 0.1));
    EXPECT_NE(target_.Pixel(50, 0) & 0xFFFFFFu, 0xFF0000u);
}

TEST_F(RasterElements, FileElementFindsMovedFilesAndRefusesOthers) {
    // The stored full path is gone; a file of that name in a GeoImages folder serves.
    platform::ForceDirectories(dir_ / "user/GeoImages");
    // The copy has to be made before path_ is deleted, as it is read from there.
    testsupport::WriteFile(dir_ / "user/GeoImages/aerial.cmi", testsupport::ReadFile(path_));
    platform::DeleteFile(path_);
    auto f = NewItem<TB8RenderElementCMIFile>();
    f->SetFileName(path_);
    EXPECT_TRUE(Draw(*f, 0.1));
    ASSERT_NE(f->GetItem(), nullptr);
    EXPECT_EQ(f->GetItem()->GetSourceFile(), dir_ / "user/GeoImages/aerial.cmi");

    // Grey at the next pass.
    const uint32_t colour = target_.Pixel(60, 10);
    // The pixel must have colour to begin with, or the equal channels below would prove nothing
    // about SetGrayscale.
    EXPECT_NE((colour >> 16) & 0xFF, colour & 0xFF);
    f->SetGrayscale(true);
    EXPECT_TRUE(Draw(*f, 0.1));
    const uint32_t grey = target_.Pixel(60, 10);
    EXPECT_EQ((grey >> 16) & 0xFF, grey & 0xFF);

    // Not a compiled image file: unprepared, and not tried again until reset.
    testsupport::WriteFile(dir_ / "bad.cmi", std::string(200, 'x'));
    f->SetFileName(dir_ / "bad.cmi");
    EXPECT_FALSE(Draw(*f, 0.1));
    // The failed attempt counts as prepared, with no item. That flag is what stops later draws
    // from opening the file again.
    EXPECT_TRUE(f->GetPrepared());
    EXPECT_EQ(f->GetItem(), nullptr);
    // The file is now a good one, so the next refusal can come only from the remembered failure,
    // until Reset clears it.
    testsupport::WriteFile(dir_ / "bad.cmi", testsupport::ReadFile(dir_ / "user/GeoImages/aerial.cmi"));
    EXPECT_FALSE(Draw(*f, 0.1)) << "not tried again";
    f->Reset();
    EXPECT_TRUE(Draw(*f, 0.1));
}

} // namespace
