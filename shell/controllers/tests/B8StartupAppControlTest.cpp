/*
 * Takes the start-up controller through a real start against a scratch registry and a temporary
 * home folder. The one test follows the order the program needs: tree classes and display services
 * before the controller is made, renderers before the controllers are initialised, images before
 * the user data step. It checks the state between the steps, then releases the singletons by hand,
 * since they would otherwise carry over into other tests.
 */
#include "shell/controllers/B8StartupAppControl.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "display/painters/B8ControlerRenderIcon.h"
#include "display/painters/B8PaintersInstall.h"
#include "display/painters/QControlerRenderVectorBase.h"
#include "display/render/B8DisplayInstall.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/styles/B8ControlerScheme.h"
#include "foundation/app/QCAbsManager.h"
#include "foundation/app/QProcessGate.h"
#include "foundation/files/QFileIOManager.h"
#include "foundation/files/QRegistry.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "mapdata/coords/B8ControlerDataConversion.h"
#include "foundation/files/QControlerIO.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8DataServers.h"
#include "mapdata/trees/B8DisplayServices.h"
#include "mapdata/trees/B8Manager.h"
#include "mapdata/trees/B8PlacesServices.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/images/B8GuiDefDM.h"

// The data manager is made with the controller, registers the product's
// trees and starts with the controllers; the import runs once, after the
// load.
TEST(StartupAppControl, DataManagerAndImportInStartupOrder) {
    // The registry and the folder are destroyed at the end of the scope, after the explicit
    // releases below, so the controller can still use both while it is freed.
    testsupport::ScratchRegistry registry;
    testsupport::TempDir dir;
    ::setenv("HOME", (dir / "home").c_str(), 1);
    // The tree classes are set for the whole process; the earlier set is kept here and put back in
    // the last line.
    const TB8UserTreeClasses previous = GetUserTreeClasses();
    InstallUserTreeClasses();
    InstallDisplayServices();
    auto* app = static_cast<TB8StartupAppControl*>(TQAppControl::Instance(&TB8StartupAppControl::New));
    ASSERT_NE(dynamic_cast<TB8Manager*>(app->DataManager()), nullptr);
    // Already true before InitControlers: the trees are registered while the controller is being
    // made.
    EXPECT_GT(app->ContainerCount(), 0);
    EXPECT_NE(dynamic_cast<TB8DefDataModule*>(app->ProductModule()), nullptr);
    EXPECT_EQ(app->AppTitle(), "Brakon 8.42");
    InstallRenderers();
    app->InitControlers();
    // The pins of the icon renderer come from the product's images.
    auto* images = dynamic_cast<TB8DefDataModule*>(app->ProductModule());
    // Must be set before PrepareForAppShow, which loads the images. It points the lookup at the
    // source tree, as the temporary home holds no image files.
    images->FindFile = [](const std::string& name) { return std::string(BRAKON_SOURCE_DIR) + "/data/GUI/" + name; };
    app->PrepareForAppShow();
    auto* icons = dynamic_cast<TB8ControlerRenderIcon*>(TB8ControlerRenderIconBase::AccessInstance(0));
    ASSERT_NE(icons, nullptr);
    EXPECT_EQ(icons->SymbolList, &images->CXImageListIconPinsStd);
    EXPECT_GT(icons->SymbolList->Count(), 0);
    EXPECT_EQ(icons->SymbolBaseList, &images->CXImageListIconPinsStdShadow);
    // Request 0 makes nothing, so the scheme controller must already have been made by the steps
    // above.
    EXPECT_NE(TB8ControlerScheme::AccessInstance(0), nullptr);
    const std::string key = app->RegistryKey();
    // The -1 is the default for a missing value, so this shows that no import was marked before
    // AfterAppShown. Afterwards the same query gives 1.
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, key, "User Data Reprojected", -1), -1);
    app->AfterAppShown();
    // Nothing to import here: the mark says so, and it is not tried again.
    EXPECT_EQ(RegGetInteger(HKEY_CURRENT_USER, key, "User Data Reprojected", -1), 1);
    // The application goes first, while the singletons it works with still exist.
    TQAppControl::ReleaseInstance();
    TB8ControlerDataConversion::ReleaseInstance();
    TB8ControlerDataAccess::ReleaseInstance();
    TB8ControlerScheme::ReleaseInstance();
    TB8ControlerRenderIconBase::ReleaseInstance();
    TQControlerRenderVectorBase::ReleaseInstance();
    TB8ControlerRenderData::ReleaseInstance();
    TB8DisplayServices::ReleaseInstance();
    TB8PlacesServices::ReleaseInstance();
    // Deleted directly through the lookup. If there is none, deleting null does nothing.
    delete TQControlerIO::AccessInstance(0);
    SetUserTreeClasses(previous);
}
