// The tree pictures of the item classes that the sidebar trees show.
#include <gtest/gtest.h>

#include <string>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementMapbook.h"
#include "display/layers/B8RenderElementQMD.h"
#include "display/layers/B8RenderElementRaster.h"
#include "display/layers/QRenderElementVectorRoads.h"
#include "mapdata/trees/B8GpsData.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/images/B8GuiDefDM.h"

// Collects the image number of each item kind, from the class, from a made item or as a plain
// number, and looks it up in the shipped tree strip. A number outside the strip ends the test; an
// almost empty cell fails only its own row.
TEST(DefDataModule, ItemsOfTheSidebarTreesHaveTheirPictures) {
    // Nodes of these items showed an empty image cell in the trees.
    TB8DefDataModule module;
    module.FindFile = [](const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/data/GUI/" + name; };
    module.LoadImages();
    // A GPS item's picture depends on its data kind, so an item is made for each kind and asked,
    // instead of the class.
    auto gps = [](int kind) {
        auto proxy = NewItem<TB8GpsQMOProxy>(nullptr, -1, "GPS");
        proxy->SetDataKind(kind);
        return proxy->GetImageIndex();
    };
    struct Row {
        const char* what;
        int image;
    } rows[] = {
        {"map marker", TB8MapMarker::StaticClass().GetClassImageIndex()},
        {"map marker folder", TB8MapMarkerFolder::StaticClass().GetClassImageIndex()},
        {"roads layer", TQRenderElementVectorRoadsLayer::StaticClass().GetClassImageIndex()},
        {"images layer", TB8RenderElementRasterCMI::StaticClass().GetClassImageIndex()},
        {"CMI file layer", TB8RenderElementCMIFile::StaticClass().GetClassImageIndex()},
        {"shading layer", 78}, // its header clashes with the item types' effect kinds
        {"effects layer", 80},
        {"QMD layer", TB8RenderElementQMD::StaticClass().GetClassImageIndex()},
        {"map book layer", TB8RenderElementMapbook::StaticClass().GetClassImageIndex()},
        {"GPS user data layer", TB8RenderElementGpsUMD::StaticClass().GetClassImageIndex()},
        {"GPS waypoints", gps(gdkWaypoints)},
        {"GPS route", gps(gdkRoute)},
        {"GPS track", gps(gdkTrack)},
        {"map book found, with a module code", 123},
        {"map book not found", 125},
    };
    for (const Row& r : rows) {
        // Adds the row's description to each failure message inside the loop.
        SCOPED_TRACE(r.what);
        const platform::TBitmap32* cell = module.QCImages.Image(r.image);
        ASSERT_NE(cell, nullptr) << r.image;
        // Counts the pixels that are not fully transparent. More than 20 are required, so an empty
        // cell with 0 fails and so does one with only a few stray pixels.
        int drawn = 0;
        for (int y = 0; y < cell->Height(); ++y)
            for (int x = 0; x < cell->Width(); ++x) drawn += (cell->Pixel(x, y) >> 24) != 0;
        EXPECT_GT(drawn, 20) << "image " << r.image;
    }
}
