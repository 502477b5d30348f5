// The data-link feature controller: its command, the window it makes once,
// the select action and overlay layer that live while the window is shown,
// and the icon sheet.
#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <cstdlib>
#include <filesystem>

#include "display/render/QBitMapImageGrid.h"
#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ManagerMapInteractionBasic.h"
#include "extensions/B8ExtensionsInstall.h"
#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/tests/support/MemorySheet.h"
#include "foundation/base/QSError.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"

using testsupport::TFakeDataLinkGUI;

namespace {

// Each test gets a fake window, a fresh action controller and a map manager, and drives the
// controller through its command, its window or its own methods. The helpers read the
// registrations from the map interactor and the overlay controller, not from the controller under
// test, so a hook left behind shows up in the counts. These objects are process-wide singletons,
// so what a test leaves behind would reach the next one.
class DatalinkControler : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static and outlives a test; without the reset the check for exactly one
        // window would depend on the test order.
        TFakeDataLinkGUI::Made = 0;
        TB8ControlerDatalink::WindowFactory() = [] { return std::make_unique<TFakeDataLinkGUI>(); };
        TB8ControlerActionBase::AccessInstance(1)->Install(actions, actions.Actions());
        TB8ControlerMainMapInteractor::Instance()->SetManagerClass<TB8ManagerMapInteractionBasic>();
    }
    void TearDown() override {
        // The controller goes first, while the action, interactor and overlay controllers that
        // hold its registrations still exist.
        TB8ControlerDatalink::ReleaseInstance();
        TB8ControlerDatalink::WindowFactory() = nullptr;
        // The access table is global too: an entry left in it would let a later
        // InstallFeatureControlers bring the feature up again.
        for (int f = 0; f < static_cast<int>(TB8Feature::Count); ++f) SetFeatureAccess(static_cast<TB8Feature>(f), nullptr);
        TB8ControlerActionBase::ReleaseInstance();
        TB8ControlerMainMapInteractor::ReleaseInstance();
        TB8ControlerRenderOverlay::ReleaseInstance();
    }
    // Answers a count instead of found or not found, so that registering the action twice gives 2
    // and fails the checks for 1.
    int SelectActions() {
        TB8ManagerMapInteractionBase* m = TB8ControlerMainMapInteractor::Instance()->GetManager();
        int n = 0;
        for (int32_t i = 0; i < m->SelectActionCount(); ++i)
            if (m->SelectAction(i).Caption == "Datalink") ++n;
        return n;
    }
    int PaintLayers() {
        // No overlay controller counts as no layers. The number covers all layers, so the checks
        // rely on the tests adding no others.
        TB8ControlerRenderOverlay* o = TB8ControlerRenderOverlay::AccessInstance(0);
        return o ? o->GetLayerCount() : 0;
    }
    TQActionControler actions;
};

} // namespace

TEST_F(DatalinkControler, InstalledThroughItsAccessFunctionOnF8) {
    InstallExtensionsServices();
    // Checks the library-wide installation first; the table is then emptied so that
    // InstallFeatureControlers below brings up this feature alone.
    ASSERT_EQ(GetFeatureAccess(TB8Feature::Datalink), &TB8ControlerDatalink::FeatureAccess);
    // Only this feature is installed here; the library's others have tests of their own.
    for (int f = 0; f < static_cast<int>(TB8Feature::Count); ++f) SetFeatureAccess(static_cast<TB8Feature>(f), nullptr);
    InstallDatalinkFeature();
    InstallFeatureControlers();
    TB8ControlerDatalink* c = TB8ControlerDatalink::AccessInstance(0);
    ASSERT_NE(c, nullptr);
    QAction* action = TB8ControlerActionBase::AccessInstance(0)->FindByCaption("Data Link...");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F8));
    // Installing makes the command only; the window waits for the first trigger.
    EXPECT_EQ(c->WindowIfMade(), nullptr);
    action->trigger();
    action->trigger();
    EXPECT_EQ(TFakeDataLinkGUI::Made, 1);
    auto* w = static_cast<TFakeDataLinkGUI*>(c->WindowIfMade());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Shown);
    EXPECT_EQ(w->SettingsLoaded, 1);
    EXPECT_EQ(w->Project, "New Workbook");
    EXPECT_EQ(SelectActions(), 1);
    EXPECT_EQ(PaintLayers(), 1);
    // Removal while the window is still shown has to take the command, the select action and the
    // layer along with the controller.
    RemoveFeatureControlers();
    EXPECT_EQ(TB8ControlerDatalink::AccessInstance(0), nullptr);
    EXPECT_EQ(TB8ControlerActionBase::AccessInstance(0)->FindByCaption("Data Link..."), nullptr);
    EXPECT_EQ(SelectActions(), 0);
    EXPECT_EQ(PaintLayers(), 0);
    // 0 asks for the existing instance; a request number the function does not know, such as 3,
    // raises an error.
    EXPECT_THROW(TB8ControlerDatalink::AccessInstance(3), EQSError);
}

TEST_F(DatalinkControler, TheMapHooksLiveWhileTheWindowIsShown) {
    TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
    c->InstallActions();
    c->ShowWindow();
    auto* w = static_cast<TFakeDataLinkGUI*>(c->WindowIfMade());
    ASSERT_NE(w, nullptr);
    w->Cfg->SelectLinkType(1);
    // Direct column 1 is the map coordinate, so a click writes its point into sheet column 0 of
    // the selected row.
    w->Cfg->SetColumnSheetIndex(1, 0);
    w->Sheet.Rows = 3;
    w->Sheet.Selected = 0;
    EXPECT_EQ(SelectActions(), 1);
    EXPECT_EQ(PaintLayers(), 1);
    c->ShowWindow(); // shown again: nothing registered twice
    EXPECT_EQ(SelectActions(), 1);
    EXPECT_EQ(PaintLayers(), 1);
    w->Close();
    EXPECT_EQ(SelectActions(), 0);
    EXPECT_EQ(PaintLayers(), 0);
    // Shown directly, not through ShowWindow: the hooks follow the window's own show and close.
    w->Show();
    EXPECT_EQ(SelectActions(), 1);
    // A click through the registered action reaches the sheet only while shown.
    EXPECT_TRUE(c->HandleMapClickAt({17500000, 59200000}));
    // Native units are tenths: 17500000 / 10 is written as 1750000.0, x before y.
    EXPECT_EQ(w->Sheet.GetCellText(0, 0), "1750000.0,5920000.0");
    // The write moved the selection from row 0 to row 1, so a series of clicks fills successive
    // rows.
    EXPECT_EQ(w->Sheet.Selected, 1);
    w->HasCfg = false; // no active sheet: clicks are ignored
    EXPECT_FALSE(c->HandleMapClickAt({17500000, 59200000}));
    // Row 1 is the selected row, so a click wrongly accepted would have left its text here.
    EXPECT_EQ(w->Sheet.GetCellText(0, 1), "");
    w->HasCfg = true;
    c->Remove();
    // Remove drops the window, so w would dangle; it is cleared in the same statement that checks
    // the controller's own pointer.
    EXPECT_EQ(w = nullptr, c->WindowIfMade());
    EXPECT_EQ(SelectActions(), 0);
    EXPECT_EQ(PaintLayers(), 0);
    EXPECT_EQ(c->Action, nullptr);
    // The controller object outlives Remove, and a click that still reaches it must be refused
    // without a window.
    EXPECT_FALSE(c->HandleMapClickAt({17500000, 59200000}));
}

TEST_F(DatalinkControler, ShowRowOnMapNeedsALocatedRow) {
    TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
    // No window has been made yet, which answers false instead of failing.
    EXPECT_FALSE(c->ShowRowOnMap(0));
    auto* w = static_cast<TFakeDataLinkGUI*>(c->GetWindow());
    w->Cfg->SelectLinkType(1);
    w->Cfg->SetColumnSheetIndex(1, 0);
    w->Sheet.Put(0, 0, "1750000,5920000");
    w->Sheet.Put(0, 1, "nowhere");
    // Refresh works only on pending changes, so the cells put in by hand are first announced as a
    // full change.
    c->Cache().Invalidate(citFull, kDataLinkNullRect);
    c->Cache().Refresh();
    EXPECT_TRUE(c->ShowRowOnMap(0));
    // Row 1 has a text that is no coordinate, and row 2 lies beyond the filled rows.
    EXPECT_FALSE(c->ShowRowOnMap(1));
    EXPECT_FALSE(c->ShowRowOnMap(2));
    // The coordinate in row 0 is still readable; being ignored is enough to take its location
    // away.
    w->Cfg->SetRowIgnored(0, true);
    c->Cache().Refresh();
    EXPECT_FALSE(c->ShowRowOnMap(0));
}

TEST_F(DatalinkControler, TheSameIconsFileIsNotReadAgain) {
    char tmpl[] = "/tmp/datalink-icons-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a string literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    // 64 x 32 pixels make two 32-pixel icons side by side; the count of 2 below tells this file
    // from the 96-pixel one with three.
    platform::TBitmap32 sheet(64, 32);
    sheet.Clear(platform::Color32(RGBColor(0, 200, 0)));
    ASSERT_TRUE(platform::SaveBitmapFile(sheet, dir + "/Mine.bmp"));
    // The same name in capitals holds three icons: it is never read.
    platform::TBitmap32 other(96, 32);
    other.Clear(platform::Color32(RGBColor(0, 0, 200)));
    // The two names are separate files only on a file system that tells case apart; elsewhere this
    // save would overwrite the first sheet.
    ASSERT_TRUE(platform::SaveBitmapFile(other, dir + "/MINE.BMP"));
    TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
    // Loads are compared with this starting value, as the default icons may already have been
    // counted.
    const int before = c->IconLoads;
    // A file that cannot be loaded leaves the current name in place.
    EXPECT_FALSE(c->SetIconsFile(dir + "/Missing.bmp"));
    EXPECT_EQ(c->GetIconsFile(), TB8ControlerDatalink::kDefaultIconsFile);
    EXPECT_TRUE(c->SetIconsFile(dir + "/Mine.bmp"));
    EXPECT_EQ(c->Icons().GetCount(), 2);
    const int loads = c->IconLoads;
    // Names are compared without regard to case, so this counts as the file already loaded: false,
    // no new load, and still two icons.
    EXPECT_FALSE(c->SetIconsFile(dir + "/MINE.BMP"));
    EXPECT_EQ(c->IconLoads, loads);
    EXPECT_EQ(c->IconLoads, before + 1);
    EXPECT_EQ(c->Icons().GetCount(), 2);
    std::filesystem::remove_all(dir);
}
