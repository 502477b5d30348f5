/*
 * Checks the tree of data modules: what a refresh builds and replaces, what the classes and their
 * properties declare, how a map book is located and its header read, and what survives packing or
 * a file. The fixture installs a temporary directory as the user and application folders, so a
 * test writes its books there before it refreshes the root or asks an item about its file. Counter
 * subscribes to an item and adds up its change notices, which shows when a setter stays silent.
 * Round-trip tests fill one item, pack or save it, and read the bytes into a second, new item.
 */
#include "mapdata/modules/B8Modules.h"

#include <gtest/gtest.h>

#include "foundation/objects/QItemStream.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/B8ModuleCatalogue.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/QGeoImageProxy.h"
#include "foundation/files/QItemFile.h"
#include "mapdata/modules/tests/support/ModulesTestLocator.h"
#include "platform/core/tests/support/TempDir.h"

namespace {

using testsupport::ModulesTestLocator;
using testsupport::TempDir;

// A map book's 36-byte header with its module identifier and no entries.
std::string MapBookHeader(uint32_t moduleID, uint32_t magic = 0x05B44C10u) {
    // The four bytes past the header matter: a book cut to 36 bytes is expected to be refused
    // further down, although its magic and identifier are good.
    std::string h(40, '\0');
    auto put = [&](int at, uint32_t v) {
        // Low byte first, whatever the host's byte order: the default magic 0x05B44C10 is stored
        // as 10 4C B4 05.
        for (int i = 0; i < 4; ++i) h[static_cast<size_t>(at + i)] = static_cast<char>(v >> (8 * i));
    };
    put(0, magic);
    put(28, moduleID);
    put(32, 0x80);
    return h;
}

// Count tells how many notices came and Flags holds the union of their change flags, so comparing
// Flags with one flag also proves that no other kind of change was reported.
struct Counter {
    int Count = 0;
    TQCChangeFlags Flags = 0;
    void Watch(TQObservedItem* item) {
        // The handler captures this, so a Counter must stay where it is once Watch has run; a copy
        // or a move would leave the handler updating the old object.
        TQObserverManager::Instance()->Subscribe(this, item,
                                                 TQObserverHandler(
                                                     [this](auto*, auto*, TQCChangeFlags f) {
                                                         ++Count;
                                                         Flags |= f;
                                                     },
                                                     "c"),
                                                 0xFFFFFFFF, true);
    }
    // Ends the subscription before the captured this goes stale. The tests declare the Counter
    // after the item, so it is destroyed first and the item still exists here.
    ~Counter() { TQObserverManager::Instance()->UnsubscribeAll(this); }
};

class ModulesTree : public ::testing::Test {
protected:
    void SetUp() override {
        ModulesTestLocator::Install(dir_ / "user/", dir_ / "app/");
        // Tests write their books straight into this folder, and it exists even for those that
        // write none.
        platform::ForceDirectories(dir_ / "user/MapBooks");
    }
    void TearDown() override {
        // AccessInstance is static, so what it hands out is not tied to one fixture object;
        // deleting it here keeps one test's state out of the next.
        delete TQControlerIO::AccessInstance(0);
        TQControlerIO::AccessInstance(2);
    }
    // A member, so the directory is there before SetUp and is removed only after TearDown has
    // finished.
    TempDir dir_;
};

TEST_F(ModulesTree, RefreshKeepsTheThreeFoldersAndReplacesTheirContents) {
    auto root = NewItem<TB8ModulesRoot>();
    // The TM at the start of the name ties the book to the first refresh, where the mapbook folder
    // gets its one child. The WM refresh leaves that folder empty although the file is still
    // there.
    testsupport::WriteFile(dir_ / "user/MapBooks/TMGuide.bmb", MapBookHeader(7));
    root->Refresh("TM", false);
    ASSERT_EQ(root->GetChildCount(), 3);
    // Held across the second refresh on purpose: the folder must be the same object afterwards,
    // while its children are new ones.
    TB8ModuleFolder* vector = root->GetVectorFolder();
    EXPECT_EQ(vector->GetDisplayName(), "Vector Modules");
    EXPECT_EQ(root->GetImageFolder()->GetDisplayName(), "Image Modules");
    EXPECT_EQ(root->GetMapbookFolder()->GetDisplayName(), "Mapbooks");
    ASSERT_EQ(vector->GetChildCount(), 5) << "the four catalogue modules and the demo map";
    EXPECT_EQ(vector->GetChild(4)->GetDisplayName(), "Brakon New Zealand (demo data)");
    EXPECT_EQ(root->GetImageFolder()->GetChildCount(), 6);
    EXPECT_EQ(root->GetMapbookFolder()->GetChildCount(), 1) << "Other Books";
    TQCItem* firstModule = vector->GetChild(0);
    EXPECT_EQ(firstModule->ClassType().GetClassCode(), 21282);

    root->Refresh("WM", true);
    ASSERT_EQ(root->GetChildCount(), 3);
    EXPECT_EQ(root->GetVectorFolder(), vector) << "the folders stay";
    EXPECT_EQ(vector->GetChildCount(), 5);
    EXPECT_NE(vector->GetChild(0), firstModule);
    EXPECT_EQ(root->GetMapbookFolder()->GetChildCount(), 0) << "no WM books";
}

TEST_F(ModulesTree, ClassTable) {
    // Classes are held by reference and child classes by address, because a class is identified by
    // its one StaticClass object. The order of the children counts too, as they are compared index
    // by index.
    const struct {
        const TQCItemClass& cls;
        int16_t code;
        const char* caption;
        int32_t image;
        std::vector<const TQCItemClass*> children;
    } rows[] = {
        {TB8ModulesRoot::StaticClass(), 21280, "Data Modules", 86, {&TB8ModuleFolder::StaticClass()}},
        {TB8ModuleFolder::StaticClass(), 21281, "Data Module Folder", 87,
         {&TB8ModuleFolder::StaticClass(), &TB8VectorModule::StaticClass(), &TB8ImageModule::StaticClass(),
          &TB8MapbookModule::StaticClass()}},
        {TB8VectorModule::StaticClass(), 21282, "Vector Module", 88,
         {&TDMOLayerProxy::StaticClass(), &TDMOLayerFolderProxy::StaticClass()}},
        {TB8ImageModule::StaticClass(), 21283, "Image Module", 89,
         {&TQMOGeoImageProxy::StaticClass(), &TQGeoImageProxyFolder::StaticClass()}},
        {TB8MapbookModule::StaticClass(), 21284, "Mapbook Module", 90, {}},
        {TQCMapModulesRoot::StaticClass(), 1, "Data Modules", 2, {&TQCMapModulesFolder::StaticClass()}},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.cls.GetClassCode(), r.code) << r.cls.GetClassName();
        EXPECT_EQ(r.cls.GetClassCaption(), r.caption) << r.cls.GetClassName();
        EXPECT_EQ(r.cls.GetClassImageIndex(), r.image) << r.cls.GetClassName();
        // An assertion, not an expectation: the loop below indexes GetChildClass by the expected
        // count and must not run past the real one.
        ASSERT_EQ(r.cls.GetChildClassCount(), static_cast<int>(r.children.size())) << r.cls.GetClassName();
        for (size_t i = 0; i < r.children.size(); ++i) EXPECT_EQ(r.cls.GetChildClass(static_cast<int>(i)), r.children[i]);
    }
    EXPECT_FALSE(TB8ModulesRoot::StaticClass().UsesPersistentIDs());
    EXPECT_FALSE(TB8ModuleFolder::StaticClass().UsesPersistentIDs());
    auto book = NewItem<TB8MapbookModule>();
    // Property indexes start at 0, so FNA at 6 is the last of the seven. A property inserted ahead
    // of these would shift the indexes and fail here.
    EXPECT_EQ(book->IndexOfPropertyTag("MID"), 3);
    EXPECT_EQ(book->IndexOfPropertyTag("MCO"), 4);
    EXPECT_EQ(book->IndexOfPropertyTag("FNA"), 6);
    EXPECT_EQ(book->GetPropertyCount(), 7);
    EXPECT_EQ(NewItem<TB8VectorModule>()->GetPropertyCount(), 5);
}

TEST_F(ModulesTree, ModulePropertiesNotifyOnlyOnChange) {
    auto book = NewItem<TB8MapbookModule>();
    Counter c;
    c.Watch(book.get());
    // Each value is set twice and only the first setting may notify: six calls, three notices. The
    // file name goes once through the property and once through its own setter, so both ways must
    // share the same comparison.
    book->SetPropertyNumber(TQCMapModule::piModuleID, 12);
    book->SetPropertyNumber(TQCMapModule::piModuleID, 12);
    book->SetModuleCode(5);
    book->SetModuleCode(5);
    book->SetPropertyString(TQCMapModuleMapbook::piFileName, "a.bmb");
    book->SetFileName("a.bmb");
    EXPECT_EQ(c.Count, 3);
    EXPECT_EQ(c.Flags, cfValue);
    EXPECT_EQ(book->GetPropertyNumber(TQCMapModule::piModuleCode), 5);
    EXPECT_TRUE(book->HasModuleCode());
    // Zero stands for having no module code. This comes after the count was checked, so its own
    // notice does not disturb the 3.
    book->SetModuleCode(0);
    EXPECT_FALSE(book->HasModuleCode());
    // The module properties travel through the item stream.
    auto copy = NewItem<TB8MapbookModule>();
    const auto bytes = PackItem(book.get(), false, false);
    UnpackItem(copy.get(), bytes.data(), bytes.size(), false, false, nullptr, false);
    EXPECT_EQ(copy->GetModuleID(), 12);
    EXPECT_EQ(copy->GetFileName(), "a.bmb");
}

TEST_F(ModulesTree, BookFoundInTheKindFolderTakesTheFullPath) {
    const std::string path = dir_ / "user/MapBooks/TMTramps.bmb";
    testsupport::WriteFile(path, MapBookHeader(42));
    auto book = NewItem<TB8MapbookModule>();
    // A bare name without a folder, which leaves the item to look in the installed MapBooks
    // folder.
    book->SetFileName("TMTramps.bmb");
    Counter c;
    c.Watch(book.get());
    // The lookup happens in this call and stores the full path, so the file name has to be read
    // after it.
    EXPECT_TRUE(book->IsBookFound());
    EXPECT_EQ(book->GetFileName(), path);
    EXPECT_EQ(c.Count, 0) << "the resolved path replaces the name silently";
    EXPECT_FALSE(book->IsDisabled());
    // No code was ever set on this item, so 42 can only come from the identifier MapBookHeader put
    // at offset 28.
    EXPECT_EQ(book->GetModuleCode(), 42) << "from the book's header";
    EXPECT_EQ(book->GetImageIndex(), 123);
    // Deleted after the first answer: still found until the tree is rebuilt.
    platform::DeleteFile(path);
    EXPECT_TRUE(book->IsBookFound());
    EXPECT_FALSE(book->IsDisabledCached());
}

TEST_F(ModulesTree, MissingBooksAndFilesThatAreNoBooks) {
    auto missing = NewItem<TB8MapbookModule>();
    missing->SetFileName("TMNowhere.bmb");
    // Three images tell the states apart: 125 for a missing file, 123 for a book with a good
    // header, and 90, the class's own image from the class table, for a file that exists but is no
    // book.
    EXPECT_EQ(missing->GetImageIndex(), 125);
    EXPECT_TRUE(missing->IsDisabled());
    EXPECT_TRUE(missing->GetDataMissing());
    EXPECT_EQ(missing->GetModuleCode(), -1);

    // Each row fails for another reason. The text has 49 bytes, so its length is sufficient and
    // its content is at fault; the second has a full header with a foreign magic; the third lacks
    // just the last four bytes.
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"text", "not a map book at all, but longer than the header"},
        {"wrong magic", MapBookHeader(9, 0x12345678u)},
        {"36 bytes with a good header", MapBookHeader(9).substr(0, 36)},
    };
    for (const auto& r : rows) {
        const std::string path = dir_ / "user/MapBooks/TMOdd.bmb";
        testsupport::WriteFile(path, r.bytes);
        // The path is the same in every row, but a found book keeps its first answer, so each row
        // needs a new item.
        auto book = NewItem<TB8MapbookModule>();
        // A code set beforehand must not survive the failed header: the expected -1 shows that 77
        // was dropped.
        book->SetModuleCode(77);
        book->SetFileName(path);
        // Disabled depends on the file being there, not on its being a readable book.
        EXPECT_FALSE(book->IsDisabled()) << r.what;
        EXPECT_EQ(book->GetModuleCode(), -1) << r.what;
        EXPECT_EQ(book->GetImageIndex(), 90) << r.what;
    }
}

TEST_F(ModulesTree, OpenFlagShowsInTheInfoText) {
    auto book = NewItem<TB8MapbookModule>();
    Counter c;
    c.Watch(book.get());
    book->SetOpened(true);
    book->SetOpened(true);
    std::string info;
    book->GetInfoText(info);
    EXPECT_EQ(info, "Open");
    EXPECT_EQ(c.Count, 1);
    EXPECT_EQ(c.Flags, cfInfoText);
    book->SetOpened(false);
    // The same string is passed again while it still holds "Open", so GetInfoText has to clear it
    // when there is nothing to report.
    book->GetInfoText(info);
    EXPECT_EQ(info, "");
    EXPECT_EQ(c.Count, 2);
}

TEST(LayerProxy, PropertiesStreamAndBothMOHIDTagsLeaveActiveTrue) {
    auto layer = NewItem<TDMOLayerProxy>();
    EXPECT_EQ(layer->GetPropertyCount(), 11);
    EXPECT_EQ(NewItem<TDMOLayerFolderProxy>()->GetPropertyCount(), 12);
    layer->SetFileNames({"TMNI_Roads.dme", "TMSI_Roads.dme"});
    layer->SetUniqueLayerID(110000);
    layer->SetLayerID(4050);
    layer->SetPropertyFlags(0x120);
    layer->SetExtendedText("Name");
    // The two booleans get opposite values, and both come back reversed below; with equal values
    // the effect of the shared tag would show in only one of them.
    layer->SetHasBuiltInIDs(true);
    layer->SetActive(false);
    layer->SetPointsSize(55);
    layer->SetPropertyNumber(TDMOLayerProxy::piPointsShape, 3);
    // The shapes run from 0 to 4, as the list below shows, so 9 is out of range and the 3 set
    // before it, Diamond, must remain.
    layer->SetPropertyNumber(TDMOLayerProxy::piPointsShape, 9); // refused
    EXPECT_EQ(layer->GetPointsShape(), moptsDiamond);
    TQStringList shapes;
    layer->GetPropertyListItems(TDMOLayerProxy::piPointsShape, shapes);
    EXPECT_EQ(shapes, (TQStringList{"Square", "Circle", "Triangle", "Diamond", "Layer Determined"}));

    auto copy = NewItem<TDMOLayerProxy>();
    const auto bytes = PackItem(layer.get(), false, true);
    UnpackItem(copy.get(), bytes.data(), bytes.size(), false, false, nullptr, true);
    EXPECT_EQ(copy->GetFileNames(), layer->GetFileNames());
    EXPECT_EQ(copy->GetUniqueLayerID(), 110000);
    EXPECT_EQ(copy->GetLayerID(), 4050);
    EXPECT_EQ(copy->GetPropertyFlags(), 0x120);
    EXPECT_EQ(copy->GetExtendedText(), "Name");
    EXPECT_EQ(copy->GetPointsSize(), 55);
    // The source holds Diamond, so Square is the new item's own default and not a value carried
    // over.
    EXPECT_EQ(copy->GetPointsShape(), moptsSquare) << "the points shape is not stored";
    // Both booleans go out under "MOHID"; reading puts the last one (Active)
    // into the first property and leaves Active at its default.
    EXPECT_FALSE(copy->GetHasBuiltInIDs());
    EXPECT_TRUE(copy->GetActive());
}

} // namespace

TEST_F(ModulesTree, TheDemoModuleListsItsLayersInBothAreasOfTheProjection) {
    auto root = NewItem<TB8ModulesRoot>();
    for (const char* prefix : {"TM", "WM"}) {
        root->Refresh(prefix, std::string(prefix) == "WM");
        // Fetched again in each pass, because a refresh replaces the modules and a pointer from
        // the pass before would be stale. Index 4 follows the four catalogue modules.
        auto* demo = static_cast<TB8VectorModule*>(root->GetVectorFolder()->GetChild(4));
        EXPECT_EQ(demo->GetModuleID(), cB8DemoModuleID);
        ASSERT_EQ(demo->GetChildCount(), static_cast<int>(cB8DemoLayers.size()));
        for (size_t i = 0; i < cB8DemoLayers.size(); ++i) {
            auto* layer = static_cast<TDMOLayerProxy*>(demo->GetChild(static_cast<int>(i)));
            EXPECT_EQ(layer->GetUniqueLayerID(), cB8DemoLayers[i].UniqueID);
            EXPECT_EQ(layer->GetDisplayName(), cB8DemoLayers[i].Caption);
            const std::string base = cB8DemoLayers[i].BaseName;
            // One file for each area, NZ first: a layer with base name X gives TMNZ_DemoX.dmx and
            // TMOE_DemoX.dmx, and the same pair starting with WM in the second pass.
            EXPECT_EQ(layer->GetFileNames(),
                      (TQStringList{std::string(prefix) + "NZ_Demo" + base + ".dmx", std::string(prefix) + "OE_Demo" + base + ".dmx"}));
        }
    }
}

// The geo-image classes have codes of their own that no other class uses, so
// an image module holding both is created by code and read back from a file.
TEST_F(ModulesTree, GeoImageItemsRoundTripThroughAnItemFile) {
    EXPECT_EQ(TQMOGeoImageProxy::StaticClass().GetClassCode(), 21285);
    EXPECT_EQ(TQGeoImageProxyFolder::StaticClass().GetClassCode(), 21286);
    auto module = NewItem<TB8ImageModule>();
    // Children are created and loaded by class code, so the module must map each code to the right
    // class before the rest can work.
    EXPECT_EQ(module->GetAllowedChildClassByCode(21285), &TQMOGeoImageProxy::StaticClass());
    EXPECT_EQ(module->GetAllowedChildClassByCode(21286), &TQGeoImageProxyFolder::StaticClass());
    auto* image = static_cast<TQMOGeoImageProxy*>(module->CreateChild(21285, -1, true));
    ASSERT_NE(image, nullptr);
    image->SetDisplayName("Harbour");
    image->SetLayerID(620101);
    image->SetSourceFile("/data/harbour.cmi");
    image->SetGrayscale(true);
    image->SetOptions(3);
    auto* folder = static_cast<TQGeoImageProxyFolder*>(module->CreateChild(21286, -1, true));
    ASSERT_NE(folder, nullptr);
    folder->SetDisplayName("Islands");
    folder->SetShow(false);
    // An image inside the folder makes the file hold two levels, so the reader has to recreate
    // nested children as well.
    auto* inner = static_cast<TQMOGeoImageProxy*>(folder->CreateChild(21285, -1, true));
    inner->SetLayerID(7);

    std::string error;
    ASSERT_TRUE(SaveItemToFile(module.get(), true, 0, 0, dir_ / "images.qcf", error)) << error;
    auto loaded = NewItem<TB8ImageModule>();
    int32_t caller = 0;
    // 21283 is the image module's class code, the class of the item that was saved.
    ASSERT_TRUE(LoadItemFromFile(loaded.get(), 0, caller, 21283, true, true, dir_ / "images.qcf", false, false, error))
        << error;
    ASSERT_EQ(loaded->GetChildCount(), 2);
    // The dynamic cast proves that the reader created the real class from its stored code, which a
    // static cast would take on faith.
    auto* img = dynamic_cast<TQMOGeoImageProxy*>(loaded->GetChild(0));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->GetDisplayName(), "Harbour");
    EXPECT_EQ(img->GetLayerID(), 620101);
    EXPECT_EQ(img->GetSourceFile(), "/data/harbour.cmi");
    EXPECT_EQ(img->GetBareFileName(), "harbour.cmi");
    EXPECT_TRUE(img->GetGrayscale());
    EXPECT_EQ(img->GetOptions(), 3);
    auto* f = dynamic_cast<TQGeoImageProxyFolder*>(loaded->GetChild(1));
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(f->GetShow());
    ASSERT_EQ(f->GetChildCount(), 1);
    auto* in = dynamic_cast<TQMOGeoImageProxy*>(f->GetChild(0));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->GetLayerID(), 7);
}
