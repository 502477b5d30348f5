/*
 * Checks that picture strips become image lists, that the page class registry answers by index,
 * and that serial ports are read from a device tree. The strip tests set a module's FindFile, call
 * LoadImages, and compare counts and single pixels of the lists; most of them write their own
 * small pictures into a temporary folder, while one reads the shipped strips and their table. Two
 * tests touch state shared by the whole process, the installed application forms and the class
 * factory instance, and put it back or delete it themselves.
 */
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>
#include <memory>

#include "foundation/base/QSError.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "shell/images/B8GuiDefDM.h"
#include "shell/images/B8Registries.h"
#include "shell/images/QCDefDataModule.h"
#include "shell/dialogs/B8AppForms.h"

namespace {

using testsupport::TempDir;

// Opaque fuchsia as alpha, red, green, blue; the alpha byte must be FF so that a later alpha of 0
// shows the keying worked.
constexpr uint32_t kFuchsia32 = 0xFFFF00FF;

// A strip of n cells of the size, each filled with its own grey, the top-left
// pixel of each fuchsia.
std::unique_ptr<platform::TBitmap32> Strip(int n, int w, int h) {
    auto strip = std::make_unique<platform::TBitmap32>();
    platform::TBitmap32& b = *strip;
    b.SetSize(n * w, h);
    // Cell i gets grey 0x101010 times i + 1, so cell 0 is 0x101010 and cell 4 is 0x505050. Up to
    // 15 cells stay pure greys; a sixteenth would carry over into the alpha byte.
    for (int i = 0; i < n; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) b.SetPixel(i * w + x, y, 0xFF000000 | (0x101010u * (i + 1)));
    // Set after the fill, which would otherwise paint over the key pixels.
    for (int i = 0; i < n; ++i) b.SetPixel(i * w, 0, kFuchsia32);
    return strip;
}

// The assertion returns from this helper only: on a failed save the calling test is marked failed
// but runs on.
void SavePng(const std::unique_ptr<platform::TBitmap32>& b, const std::string& path) { ASSERT_TRUE(b->Image().save(path.c_str(), "PNG")); }

TEST(DefDataModule, LoadsEachStripAndKeepsAListWhoseFileIsMissing) {
    TempDir dir;
    // No tree bitmap; the action bitmap and two PNG strips.
    ASSERT_TRUE(platform::SaveBitmapFile(*Strip(5, 16, 16), dir / "BrakonActionImagesV8.bmp"));
    SavePng(Strip(3, 32, 32), dir / "BrakonModeImages.png");
    SavePng(Strip(2, 59, 32), dir / "BrakonIconPinsShadow.png");
    TB8DefDataModule module;
    module.FindFile = [&](const std::string& name) { return dir / name; };
    platform::TBitmap32 designed;
    designed.SetSize(16, 16);
    designed.Clear(0xFF00FF00);
    // This picture is in the list before loading. The folder holds no tree bitmap, so LoadImages
    // must leave the list at this 1 image rather than empty it.
    module.QCImages.AddMasked(designed, 0);
    module.LoadImages();
    EXPECT_EQ(module.QCImages.Count(), 1); // as designed
    EXPECT_EQ(module.ActImages.Count(), 5);
    EXPECT_EQ(module.CXImageListModeImages.Count(), 3);
    // The strip is 118 by 32 pixels and gives 2 cells of 59, so the cell width cannot be taken
    // from the height.
    EXPECT_EQ(module.CXImageListIconPinsStdShadow.Count(), 2);
    EXPECT_EQ(module.CXImageListMapMarkers.Count(), 0);
    // Fuchsia is transparent; the rest keeps its colour.
    const platform::TBitmap32* second = module.ActImages.Image(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Pixel(0, 0) >> 24, 0u);
    // Cell 1 of the strip was filled with 0x101010 * 2.
    EXPECT_EQ(second->Pixel(5, 5), 0xFF202020u);
    // The provider's lists are the module's.
    EXPECT_EQ(module.ActionImages()->Count(), 5);
    EXPECT_EQ(module.Images()->Count(), 1);
    EXPECT_EQ(module.TreeImages()->Count(), 0);
    // Images refers to QCImages itself and not to a copy, so appending the 5 action images to the
    // 1 designed image shows up there as 6.
    module.Images()->Append(*module.ActionImages());
    EXPECT_EQ(module.QCImages.Count(), 6);
}

// An alpha picture strip keeps its transparency (the mode bar and action
// bars draw these over their gradients); a strip without alpha is keyed.
TEST(DefDataModule, AlphaStripsKeepTheirTransparency) {
    TempDir dir;
    // Two cells of 32 pixels. The first stays fully transparent, the second gets an opaque green
    // square from 8 to 23 in both directions.
    QImage clear(2 * 32, 32, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) clear.setPixel(32 + x, y, qRgba(0, 128, 0, 255));
    // Column 40 is column 8 of the second cell; the pixel lies outside the square and is half
    // transparent.
    clear.setPixel(40, 4, qRgba(255, 0, 0, 128));
    ASSERT_TRUE(clear.save(QString::fromStdString(dir / "BrakonModeImages.png"), "PNG"));
    // This format has no alpha channel, so the fuchsia background has to be keyed out by colour.
    QImage keyed(32, 32, QImage::Format_RGB888);
    keyed.fill(QColor(255, 0, 255));
    keyed.setPixel(5, 5, qRgb(0, 0, 255));
    ASSERT_TRUE(keyed.save(QString::fromStdString(dir / "BrakonMapMarkers.png"), "PNG"));
    TB8DefDataModule module;
    module.FindFile = [&](const std::string& name) { return dir / name; };
    module.LoadImages();
    ASSERT_EQ(module.CXImageListModeImages.Count(), 2);
    const platform::TBitmap32* first = module.CXImageListModeImages.Image(0);
    const platform::TBitmap32* second = module.CXImageListModeImages.Image(1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->Pixel(16, 16) >> 24, 0u);
    EXPECT_EQ(second->Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(second->Pixel(16, 16), 0xFF008000u);
    // A partial alpha must come through as it is, not rounded to 0 or 255.
    EXPECT_EQ(second->Pixel(8, 4) >> 24, 128u);
    ASSERT_EQ(module.CXImageListMapMarkers.Count(), 1);
    EXPECT_EQ(module.CXImageListMapMarkers.Image(0)->Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(module.CXImageListMapMarkers.Image(0)->Pixel(5, 5), 0xFF0000FFu);
}

// The application's lists are the framework's, with the product's images
// after them: the program's trees and action bars draw from these.
TEST(DefDataModule, FrameworkListsTakeTheProductsImages) {
    TempDir dir;
    ASSERT_TRUE(platform::SaveBitmapFile(*Strip(5, 16, 16), dir / "BrakonActionImagesV8.bmp"));
    ASSERT_TRUE(platform::SaveBitmapFile(*Strip(3, 16, 16), dir / "BrakonTreeImagesV8.bmp"));
    TB8DefDataModule product;
    product.FindFile = [&](const std::string& name) { return dir / name; };
    product.LoadImages();

    // The installed forms are shared by the process; the copy lets the test put them back once it
    // has made its module.
    const TQAppForms saved = AppForms();
    InstallQtAppForms();
    ASSERT_TRUE(AppForms().DefDataModule);
    std::unique_ptr<TQImageModule> made = AppForms().DefDataModule();
    InstallAppForms(saved);
    // The factory hands out the base type, while the checks below need the lists of the concrete
    // class.
    auto* framework = dynamic_cast<TQCDefDataModule*>(made.get());
    ASSERT_NE(framework, nullptr);
    EXPECT_EQ(framework->ActionImages()->Count(), 0); // no pictures of its own

    framework->ActionImages()->Append(*product.ActionImages());
    framework->Images()->Append(*product.Images());
    ASSERT_EQ(framework->DefQCActImages.Count(), 5);
    // Images takes the product's 3 tree pictures. Nothing is appended to the tree list, which
    // therefore stays empty.
    EXPECT_EQ(framework->DefQCImages.Count(), 3);
    EXPECT_EQ(framework->DefQCTVImages.Count(), 0);
    // The first and the last image show that the order is kept from end to end.
    for (int i : {0, 4}) {
        const platform::TBitmap32* got = framework->DefQCActImages.Image(i);
        const platform::TBitmap32* want = product.ActImages.Image(i);
        ASSERT_TRUE(got && want);
        EXPECT_EQ(got->Pixel(0, 0), want->Pixel(0, 0)) << i; // the transparent key stays transparent
        EXPECT_EQ(got->Pixel(7, 7), want->Pixel(7, 7)) << i;
    }
}

// The shipped strips hold one image per row of the table they are made from.
TEST(DefDataModule, ShippedStripsMatchTheirTable) {
    std::map<std::string, int> rows;
    std::map<std::string, std::vector<bool>> blank; // per list and row: no picture
    std::ifstream table(std::string(BRAKON_SOURCE_DIR) + "/tools/guiimages/images.tsv");
    ASSERT_TRUE(table) << "tools/guiimages/images.tsv";
    // Empty lines and lines starting with # are skipped. The list name is the text before the
    // first tab, and the text after the last tab is "blank" for a row without a picture.
    for (std::string line; std::getline(table, line);)
        if (!line.empty() && line[0] != '#') {
            const std::string list = line.substr(0, line.find('\t'));
            ++rows[list];
            blank[list].push_back(line.substr(line.rfind('\t') + 1) == "blank");
        }
    TB8DefDataModule module;
    module.FindFile = [](const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/data/GUI/" + name; };
    module.LoadImages();
    struct Row {
        const char* list;
        const platform::TImageList& images;
        int first = 0; // the strip starts at this row of its list
    } lists[] = {
        {"tree", module.QCImages},
        {"action", module.ActImages},
        {"action", module.CXImageListActionImages, 20}, // drawn for image numbers from 20 up
        {"mode", module.CXImageListModeImages},
        {"sidebar", module.CXImageListNavBarBig},
        {"sidebar", module.CXImageListNavBarSmall},
        {"marker", module.CXImageListMapMarkers},
        {"pin", module.CXImageListIconPinsStd},
        {"pin", module.CXImageListIconPinsStdShadow},
    };
    for (const Row& r : lists) {
        // Looking up an unknown list name yields 0 rows, so a misspelt name fails here.
        EXPECT_GT(rows[r.list], 0) << r.list;
        EXPECT_EQ(r.images.Count(), rows[r.list] - r.first) << r.list;
        // Each cell shows its own row: a picture where the table has one,
        // nothing where it has none.
        for (int i = 0; i < r.images.Count(); ++i) {
            const platform::TBitmap32* cell = r.images.Image(i);
            ASSERT_NE(cell, nullptr);
            bool seen = false;
            for (int y = 0; y < cell->Height() && !seen; ++y)
                for (int x = 0; x < cell->Width() && !seen; ++x) seen = (cell->Pixel(x, y) >> 24) != 0;
            // Cell i belongs to row i + first of its list: cell 0 of the second action strip is
            // compared with row 20, cell 3 with row 23.
            EXPECT_EQ(seen, !blank[r.list][static_cast<size_t>(i + r.first)]) << r.list << " cell " << i;
        }
    }
    // The keyed strips' background is transparent: the first tree image is unused.
    const platform::TBitmap32* unused = module.QCImages.Image(0);
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(unused->Pixel(8, 8) >> 24, 0u);
}

TEST(ClassFactory, ClassAtOutsideTheRangeIsNone) {
    TB8ControlerClassFactory* factory = TB8ControlerClassFactory::Instance();
    // The factory only stores the pointer, so any distinct address serves as a page class; it must
    // not be dereferenced.
    const auto* page = reinterpret_cast<const TB8PageClass*>(&factory);
    factory->RegisterClass(page);
    EXPECT_EQ(factory->ClassCount(), 1);
    EXPECT_EQ(factory->ClassAt(0), page);
    EXPECT_EQ(factory->ClassAt(-1), nullptr);
    EXPECT_EQ(factory->ClassAt(factory->ClassCount()), nullptr);
    // Request 2 makes the factory forget its instance without deleting it, which is why the test
    // keeps the pointer and deletes it at the end.
    EXPECT_EQ(TB8ControlerClassFactory::AccessInstance(2), nullptr);
    EXPECT_THROW(TB8ControlerClassFactory::AccessInstance(7), EQSError);
    delete factory;
}

TEST(ComPorts, SerialDevicesFromSysfs) {
    TempDir dir;
    namespace fs = std::filesystem;
    const fs::path tty = fs::path(dir.Path()) / "class/tty";
    const fs::path devices = fs::path(dir.Path()) / "devices";
    for (const char* d : {"platform/serial8250", "pnp0/00:01", "usb1/1-1", "usb1/1-2"}) fs::create_directories(devices / d);
    struct Entry {
        const char* name;
        const char* device; // "" none
    } entries[] = {{"tty0", ""},
                   {"ttyS0", "pnp0/00:01"},
                   {"ttyS1", "platform/serial8250"},
                   {"ttyS10", "pnp0/00:01"},
                   {"ttyS2", "pnp0/00:01"},
                   {"ttyUSB0", "usb1/1-1"},
                   {"ttyACM0", "usb1/1-2"}};
    for (const Entry& e : entries) {
        fs::create_directories(tty / e.name);
        // A tty entry counts as a device through its "device" link; tty0 gets none and must not be
        // listed.
        if (*e.device) fs::create_directory_symlink(devices / e.device, tty / e.name / "device");
    }
    std::vector<std::string> list{"old"};
    // With a count of 0 nothing is added, and without clear the old entry stays.
    EnumerateComPorts(list, 0, false, dir.Path());
    EXPECT_EQ(list, std::vector<std::string>{"old"});
    EnumerateComPorts(list, 0, true, dir.Path());
    EXPECT_TRUE(list.empty());
    EnumerateComPorts(list, 10, true, dir.Path());
    // Numbers are ordered by value, so ttyS2 comes before ttyS10, which a plain text sort would
    // swap. ttyS1 is left out because its device is the serial8250 platform entry.
    EXPECT_EQ(list, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0"}));
    EnumerateComPorts(list, 2, true, dir.Path());
    // Five ports are present, and the count cuts the list to 2.
    EXPECT_EQ(list.size(), 2u);
}

} // namespace
