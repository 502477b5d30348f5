// The builder and import dialogs: captions, the controls during a build,
// the import's files, folder, element and bus messages, and the menu items
// of the feature.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>

#include <stdexcept>
#include <string>
#include <vector>

#include "display/layers/B8RenderElementMapbook.h"
#include "display/layers/B8RenderElementRaster.h"
#include "display/layers/B8RenderElementUMD.h"
#include "display/layers/B8RenderElementUserIcons.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "exchange/images/B8ControlerCMIBuilder.h"
#include "exchange/images/B8GuiCMIForms.h"
#include "exchange/images/tests/support/GeoPhotos.h"
#include "foundation/app/B8ControlerMsg.h"
#include "platform/gui/EventErrors.h"
#include "foundation/files/QItemFile.h"
#include "shell/controllers/B8ControlerApp.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"

using namespace geophotos;

namespace {

// Fixture shared by the dialog tests. SetUp writes three small georeferenced photos into a
// temporary folder and listens on the message bus, so that a test drives a real dialog and then
// compares what arrived in Errors, Shown and Views. The bus, the file chooser and the render queue
// pointer are global state that outlives one test, so TearDown puts them back. Errors stays empty
// unless a test points a form's ShowError at it.
class CMIForms : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here returns from SetUp before any photo or handler exists. The test body is then
        // not run, but TearDown still is.
        for (const char* tool : {"gdal_translate"})
            if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
        platform::TBitmap32 pic;
        Picture(pic, 200, 150, 50);
        // Each picture is 200 pixels of 0.5 m, so 100 m wide, and each photo starts 100 m further
        // east. The left edges are 1750000, 1750100 and 1750200, and the photos touch without gap
        // or overlap.
        for (int i = 0; i < 3; ++i) {
            Place p;
            p.Left += 100 * i;
            const std::string f = Dir / ("photo" + std::to_string(i) + ".jpg");
            // The world file takes the first name the builder looks for, so photo0.jpg gets
            // photo0.jgw. A failure here is fatal and keeps the test body from running on a
            // partial set.
            ASSERT_TRUE(MakePhoto(pic, p, f, TQCMIBuilder::WorldFileNames(f)[0]));
            Photos.push_back(f);
        }
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        // The item is kept as a bare address for comparison and is not dereferenced. The lambda
        // holds the fixture's pointer, so it must be off the bus before the fixture is destroyed.
        bus->AddItemHandler(this, {msgShowInSidebar},
                            [this](void*, void* item, int32_t v) { Shown.push_back({item, v}); });
        bus->AddRectHandler(this, {msgMapSetView}, [this](void*, const TRect& r, int32_t) { Views.push_back(r); });
    }
    void TearDown() override {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        // The tests install choosers that capture their own locals by reference; one left behind
        // would refer to variables that are gone.
        SetImageFileSelection(nullptr);
        // A test that stops at a failed ASSERT skips its own reset, which would leave this
        // pointing at a queue already destroyed with the test's locals.
        TB8ControlerRenderData::Instance()->RenderQueue = nullptr;
    }
    testsupport::TempDir Dir;
    std::vector<std::string> Photos, Errors;
    std::vector<std::pair<void*, int32_t>> Shown;
    std::vector<TRect> Views;
};

} // namespace

TEST_F(CMIForms, CaptionsFollowTheSources) {
    TB8GuiBuildCMIForm build;
    TB8GuiImportAerialPhotosForm import;
    EXPECT_EQ(build.windowTitle().toStdString(), "Brakon CMI Builder 1.02 (No source files specified)");
    EXPECT_EQ(import.windowTitle().toStdString(), "Import Aerial Photos (No source files specified)");
    EXPECT_FALSE(build.BuildButton->isEnabled());
    EXPECT_FALSE(import.ImportButton->isEnabled());
    std::vector<std::string> chosen{Photos[0]};
    // The comma expression first copies the choice into the caller's list and then returns true.
    // Since `chosen` is captured by reference, assigning to it later changes what the next click
    // picks.
    SetImageFileSelection([&](std::vector<std::string>& files) { return files = chosen, true; });
    build.SourceButton->click();
    EXPECT_EQ(build.windowTitle().toStdString(), "Brakon CMI Builder 1.02 (" + Photos[0] + ")");
    EXPECT_EQ(build.SourceEdit->text().toStdString(), Photos[0]);
    // Choosing a source also fills in the target: same folder and base name, with .jpg replaced by
    // .cmi.
    EXPECT_EQ(build.TargetEdit->text().toStdString(), Dir / "photo0.cmi");
    EXPECT_TRUE(build.BuildButton->isEnabled());
    chosen = Photos;
    // The second choice replaces the first, so the caption below counts three files and not four.
    build.SourceButton->click();
    import.SourceButton->click();
    EXPECT_EQ(build.windowTitle().toStdString(), "Brakon CMI Builder 1.02 (3 source files)");
    EXPECT_EQ(import.windowTitle().toStdString(), "Import Aerial Photos (3 source files)");
    EXPECT_TRUE(import.ImportButton->isEnabled());
    // The progress display: title and message, then the caption again.
    build.ShowProgress("Building CMI...", 4, "Loading world files...");
    EXPECT_EQ(build.windowTitle().toStdString(), "Building CMI...: Loading world files...");
    EXPECT_FALSE(build.Progress->isHidden());
    // An empty title ends the progress display. The caption must then come from the current
    // sources again, not from the last message.
    build.ShowProgress("", 0, "");
    EXPECT_EQ(build.windowTitle().toStdString(), "Brakon CMI Builder 1.02 (3 source files)");
    EXPECT_TRUE(build.Progress->isHidden());
}

TEST_F(CMIForms, BuildDisablesTheControlsAndReportsFailures) {
    TB8GuiBuildCMIForm form;
    form.ShowError = [this](const std::string& s) { Errors.push_back(s); };
    // Without sources the build is refused before it starts, with exactly one message.
    EXPECT_FALSE(form.BuildCMI());
    EXPECT_EQ(Errors, std::vector<std::string>{"No source image files specified."});
    form.SetSources(Photos);
    form.TargetEdit->setText(QString::fromStdString(Dir / "set.cmi"));
    form.Compression->setValue(35);
    form.IncludeComposite->setChecked(true);
    std::vector<bool> during;
    // The hook runs inside BuildCMI, the one moment at which the disabled state can be seen,
    // because the controls are enabled again by the time the call returns.
    form.DuringBuild = [&] {
        // The list type is spelled out because the members are pointers to different widget
        // classes, from which a braced list cannot deduce a common type.
        for (QWidget* w : std::initializer_list<QWidget*>{form.SourceEdit, form.MaxWidth, form.MaxHeight, form.MinWidth,
                                                          form.MinHeight, form.CompositeWidth, form.SourceButton,
                                                          form.CloseButton, form.BuildButton, form.GrayScale,
                                                          form.IncludeComposite, form.Compression, form.ColorSwatch})
            during.push_back(w->isEnabled());
    };
    ASSERT_TRUE(form.BuildCMI());
    // Comparing with 13 entries, one per listed widget, also proves that the hook ran exactly
    // once: no run would leave the vector empty and two would give 26.
    EXPECT_EQ(during, std::vector<bool>(13, false));
    EXPECT_TRUE(form.BuildButton->isEnabled());
    EXPECT_TRUE(form.CloseButton->isEnabled());
    // The slider and the check box reach the builder through BuildCMI; the test sets nothing on
    // the builder itself.
    EXPECT_EQ(form.Builder().GetCompression(), 35);
    EXPECT_TRUE(form.Builder().CompositesWanted());
    EXPECT_TRUE(platform::FileExists(Dir / "set.cmi"));
    // A number edit without a number; a builder failure.
    Errors.clear();
    // Text that is no number ends in the general message, not in one that names the field.
    form.MaxWidth->setText("wide");
    EXPECT_FALSE(form.BuildCMI());
    form.MaxWidth->setText("800");
    // The maximum must be at least twice the minimum: 2 x 500 = 1000 is more than 800, so the
    // builder refuses.
    form.MinWidth->setText("500");
    EXPECT_FALSE(form.BuildCMI());
    EXPECT_EQ(Errors, (std::vector<std::string>{
                          "Build failed (Unknown fatal error)",
                          "Build failed (Mosaic maximum width should be at least twice the minimum width)"}));
}

TEST_F(CMIForms, ImportAddsNumberedLayersAfterLandUse) {
    for (bool landUse : {true, false}) {
        SCOPED_TRACE(landUse);
        // A new user folder for each pass, since files left by the first pass would shift the
        // numbering expected in the second.
        testsupport::TempDir user;
        auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
        for (const char* name : {"Roads", "Land Use", "Labels"})
            if (landUse || std::string(name) != "Land Use")
                queue->AddChildOfClass(&TB8RenderElementFolder::StaticClass())->SetDisplayName(name);
        // The import finds its queue through this global pointer, which does not own it; `queue`
        // must stay alive until the pointer is cleared at the end of the pass.
        TB8ControlerRenderData::Instance()->RenderQueue = queue.get();
        TB8GuiImportAerialPhotosForm form;
        form.GetUserDataFolder = [&] { return user.Path(); };
        form.ShowError = [this](const std::string& s) { Errors.push_back(s); };
        bool disabled = false;
        form.DuringBuild = [&] {
            disabled = !form.SourceEdit->isEnabled() && !form.SourceButton->isEnabled() &&
                       !form.CancelButton->isEnabled() && !form.ImportButton->isEnabled();
        };
        form.SetSources(Photos);
        // Both lists belong to the fixture and would otherwise carry the first pass's messages
        // into the counts of the second.
        Shown.clear();
        Views.clear();
        // The repeated name tests numbering: the first file has no number and the second gets 0.
        // The third has characters unfit for a file name, so ':' and '/' are dropped from the file
        // while the layer keeps the name as typed.
        const std::string names[] = {"My Aerial Photos", "My Aerial Photos", "North: 2024/05"};
        const std::string files[] = {"My Aerial Photos.cmi", "My Aerial Photos0.cmi", "North 202405.cmi"};
        for (int i = 0; i < 3; ++i) {
            form.NameEdit->setText(QString::fromStdString(names[i]));
            ASSERT_TRUE(form.Import());
            EXPECT_TRUE(disabled);
            EXPECT_EQ(form.LastFile, user / ("GeoImages/MyCMIs/" + files[i]));
            EXPECT_TRUE(platform::FileExists(form.LastFile));
            ASSERT_NE(form.LastElement, nullptr);
            EXPECT_EQ(form.LastElement->GetDisplayName(), names[i]);
            EXPECT_EQ(form.LastElement->GetFileName(), form.LastFile);
        }
        // The three imports share one new folder, so the queue grows by one: from 3 to 4 with
        // "Land Use", from 2 to 3 without.
        ASSERT_EQ(queue->GetChildCount(), landUse ? 4 : 3);
        // Right after "Land Use", else at the end.
        TQCItem* folder = queue->GetChild(2);
        EXPECT_EQ(folder->GetDisplayName(), "Aerial Photo Layers");
        EXPECT_EQ(queue->GetChild(1)->GetDisplayName(), landUse ? "Land Use" : "Labels");
        EXPECT_EQ(folder->GetChildCount(), 3);
        ASSERT_EQ(Shown.size(), 3u);
        // The address is taken through TQCItem first, as a void pointer to a base part need not
        // equal one to the whole object.
        EXPECT_EQ(Shown[2].first, static_cast<void*>(static_cast<TQCItem*>(form.LastElement)));
        EXPECT_EQ(Shown[2].second, 7);
        // Three photos of 100 m x 75 m side by side: 300 m x 75 m, grown by half about the centre.
        ASSERT_EQ(Views.size(), 3u);
        // In tenths of a metre the set is 3000 x 750. Half of 3000 is 1500, so 750 goes on each
        // side; half of 750 is 375, so 187.5, rounded to 188, goes above and below. Top is the
        // larger number because northings grow upwards.
        EXPECT_EQ(Views[0], (TRect{17500000 - 750, 59200000 + 188, 17500000 + 3000 + 750, 59200000 - 750 - 188}));
        EXPECT_TRUE(Errors.empty());
        TB8ControlerRenderData::Instance()->RenderQueue = nullptr;
    }
}

// The photos go under the user's own layers (shapes, icons, the map book),
// on screen and on paper: in the shipped queue, which has no "Land Use"
// folder, directly above the demo layers; "Land Use" still counts when it
// lies below the user's layers, and never lifts the photos above them.
TEST_F(CMIForms, ImportGoesBelowTheUsersOwnLayers) {
    auto names = [](TQC* queue) {
        std::vector<std::string> out;
        for (int i = 0; i < queue->GetChildCount(); ++i) out.push_back(queue->GetChild(i)->GetDisplayName());
        return out;
    };
    // Runs one import of a single photo with a new form, so nothing carries over between calls
    // except the queue and the user folder. The returned element sits in the queue and is used
    // after the form is gone. The check is an EXPECT because an ASSERT cannot be used in a lambda
    // that returns a value.
    auto import = [this](TB8RenderQueue* queue, const std::string& user) {
        TB8ControlerRenderData::Instance()->RenderQueue = queue;
        TB8GuiImportAerialPhotosForm form;
        form.GetUserDataFolder = [&] { return user; };
        form.ShowError = [this](const std::string& s) { Errors.push_back(s); };
        form.SetSources({Photos[0]});
        EXPECT_TRUE(form.Import());
        TB8ControlerRenderData::Instance()->RenderQueue = nullptr;
        return form.LastElement;
    };
    testsupport::TempDir user;
    {
        auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
        int32_t caller = 0;
        std::string error;
        ASSERT_TRUE(LoadItemFromFile(queue.get(), cB8ConfigContainerId, caller, queue->ClassType().GetClassCode(), true,
                                     false, std::string(BRAKON_SOURCE_DIR) + "/data/Brakon.rqs", false, false, error))
            << error;
        // The expected order is built from the names as loaded, so it does not repeat the shipped
        // file's layer names here.
        std::vector<std::string> order = names(queue.get());
        ASSERT_EQ(order.size(), 4u);
        ASSERT_TRUE(dynamic_cast<TB8RenderElementUMD*>(queue->GetChild(1)));
        // The second round must find the folder made by the first and add to it, which the child
        // count of 2 below confirms.
        for (int round = 0; round < 2; ++round) {
            TB8RenderElementCMIFile* element = import(queue.get(), user.Path());
            ASSERT_NE(element, nullptr);
            EXPECT_EQ(element->GetParent(), queue->GetChild(1));
        }
        // The user map data layer was at index 1; the folder takes that place and moves it and the
        // layers after it up by one.
        order.insert(order.begin() + 1, "Aerial Photo Layers");
        EXPECT_EQ(names(queue.get()), order);
        EXPECT_EQ(static_cast<TQC*>(queue->GetChild(1))->GetChildCount(), 2);
        EXPECT_TRUE(dynamic_cast<TB8RenderElementUMD*>(queue->GetChild(2)));
        EXPECT_TRUE(dynamic_cast<TB8RenderElementUserIcons*>(queue->GetChild(3)));
        EXPECT_TRUE(dynamic_cast<TB8RenderElementMapbook*>(queue->GetChild(4)));
    }
    struct Row {
        std::vector<std::string> queue; // "U" a user map data layer; others folders
        std::vector<std::string> after;
    };
    // In the first row "Land Use" lies below "U" and the folder follows it at index 2. In the
    // second "U" comes first, so the folder goes before "U" at index 1. With neither present it
    // goes to the end.
    const std::vector<Row> rows = {
        {{"Roads", "Land Use", "U", "Labels"}, {"Roads", "Land Use", "Aerial Photo Layers", "U", "Labels"}},
        {{"Roads", "U", "Land Use"}, {"Roads", "Aerial Photo Layers", "U", "Land Use"}},
        {{"Roads", "Labels"}, {"Roads", "Labels", "Aerial Photo Layers"}},
    };
    for (const Row& row : rows) {
        auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
        for (const std::string& name : row.queue) {
            TQCItem* child = queue->AddChildOfClass(name == "U" ? &TB8RenderElementUMD::StaticClass()
                                                                : &TB8RenderElementFolder::StaticClass());
            ASSERT_NE(child, nullptr);
            child->SetDisplayName(name);
        }
        ASSERT_NE(import(queue.get(), user.Path()), nullptr);
        EXPECT_EQ(names(queue.get()), row.after);
    }
    EXPECT_TRUE(Errors.empty());
}

// A file chooser that raises: reported through the program's error path,
// the dialog stays as it was.
TEST_F(CMIForms, AFailingButtonIsReported) {
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&reported](const std::string& text) { reported.push_back(text); });
    // The return type is written out because a body that only throws would be deduced as void,
    // which does not fit a chooser returning bool.
    SetImageFileSelection([](std::vector<std::string>&) -> bool { throw std::runtime_error("no file dialog"); });
    TB8GuiBuildCMIForm build;
    TB8GuiImportAerialPhotosForm import;
    build.SourceButton->click();
    import.SourceButton->click();
    // The handler refers to the local `reported`, so it is taken out before that vector goes away.
    platform::SetEventErrorHandler({});
    EXPECT_EQ(reported, (std::vector<std::string>{"no file dialog", "no file dialog"}));
    EXPECT_TRUE(build.Sources().empty());
    EXPECT_FALSE(import.ImportButton->isEnabled());
}

TEST_F(CMIForms, FeatureMenuItemsComeAndGo) {
    // An action controller that builds no actions of its own, so the two captions looked up below
    // can only come from the feature.
    class BareActions : public TB8ControlerActionBase {
    protected:
        void BuildActions(TQActionList&) override {}
    };
    TQActionControler controler;
    TB8ControlerActionBase* actions =
        TB8ControlerActionBase::AccessInstance(1, [] { return std::unique_ptr<TB8ControlerActionBase>(new BareActions); });
    actions->Install(controler, controler.Actions());
    auto* feature = dynamic_cast<TB8ControlerCMIBuilder*>(TB8ControlerCMIBuilder::FeatureAccess(1));
    ASSERT_NE(feature, nullptr);
    // The second round shows that the items can be installed again after a removal.
    for (int round = 0; round < 2; ++round) {
        feature->Install();
        ASSERT_NE(actions->FindByCaption("Build CMI..."), nullptr);
        ASSERT_NE(actions->FindByCaption("Import Aerial Photos..."), nullptr);
        feature->Remove();
        EXPECT_EQ(actions->FindByCaption("Build CMI..."), nullptr);
        EXPECT_EQ(actions->FindByCaption("Import Aerial Photos..."), nullptr);
    }
    // Both instances would outlive this test, while `controler`, which the actions were installed
    // into, is a local.
    TB8ControlerCMIBuilder::ReleaseInstance();
    TB8ControlerActionBase::ReleaseInstance();
}
