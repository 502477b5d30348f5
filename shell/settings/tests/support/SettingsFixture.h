/*
 * Gives settings tests a fresh set of the singletons they touch and text records to compare. SetUp
 * prepares the map grids, the secret store and the bus handlers but makes no settings controller,
 * so a test can first write to the registry or the store and then call Build. What the controller
 * posts collects in posts, and DumpTree turns its trees into text. TearDown takes the singletons
 * down again, so that no state passes to the next test.
 */
#pragma once
// A settings controller built on a scratch registry, a plain application
// controller, a test secret store and a map-grids root of its own, with a
// recorder of every bus message the settings post.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/files/tests/support/ScratchRegistry.h"
#include "mapdata/trees/QMapGrids.h"
#include "shell/clipboard/B8ControlerAutosave.h"
#include "shell/clipboard/B8ControlerClipboard.h"
#include "shell/settings/B8ControlerSettings.h"
#include "shell/settings/B8SecretStore.h"

namespace testsupport {

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TQAppControl::Instance();
        grids = NewItem<TB8MapGrids>(nullptr, 1, "Map Grids");
        // The children come in the order Grid A, Other, Grid C, Grid D, so Grid C is the third
        // child but the second of its class. That tells a position among the children from a count
        // of grids.
        AddGrid("Grid A");
        // A child of another class keeps its position.
        grids->AdoptChild(std::unique_ptr<TQCItem>(TQMapGrid::StaticClass().CreateInstance(grids.get(), -1, "Other")));
        AddGrid("Grid C");
        AddGrid("Grid D");
        auto store = std::make_unique<TB8MemorySecretStore>();
        // The raw pointer is taken before the move, because ownership goes to InstallSecretStore.
        // It must not be used once TearDown has replaced the store.
        secrets = store.get();
        InstallSecretStore(std::move(store));
        Record();
    }
    void TearDown() override {
        // The handlers capture this fixture, so they come off the bus before anything else is
        // released.
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        TB8ControlerSettings::ReleaseInstance();
        TB8ControlerAutosave::ReleaseInstance();
        TB8ControlerClipboard::ReleaseInstance();
        InstallSecretStore(nullptr);
        delete TQControlerIO::AccessInstance(0);
        TQAppControl::ReleaseInstance();
    }
    TB8MapGrid* AddGrid(const std::string& name) {
        auto* g = static_cast<TB8MapGrid*>(grids->AddChildOfClass(&TB8MapGrid::StaticClass()));
        g->SetDisplayName(name);
        return g;
    }
    // A fresh controller with its trees built and loaded.
    TB8ControlerSettings* Build() {
        // Dropping the earlier controller makes a second Build in one test load anew from the
        // registry. The posts of the earlier one stay in the list.
        TB8ControlerSettings::ReleaseInstance();
        TB8ControlerSettings* s = TB8ControlerSettings::Instance();
        // The root has to be set before BuildTrees runs, so that the trees are built with this
        // fixture's grids in place.
        s->MapGridsRoot = grids.get();
        s->BuildTrees();
        return s;
    }
    void Record() {
        auto* bus = TB8ControlerMsg::Instance();
        // A handler receives the value but not the message number, so each message gets a handler
        // of its own that captures m by value. Value 2 for message 7 is recorded as "int 7 2".
        for (int m : {msgSetCoordinateDisplay, msgSetDistanceUnit, msgSetAreaUnit, msgSetInteractionModel,
                      msgTreeviewFontSizeChanged, msgSetBrowserMapType})
            bus->AddIntHandler(this, TB8MsgSet{m}, [this, m](void*, int32_t v) {
                posts.push_back("int " + std::to_string(m) + " " + std::to_string(v));
            });
        for (int m : {msgShowCoordGridChanged, msgShowScaleBarChanged, msgShowZoomBarChanged,
                      msgBrowserMapControlsChanged})
            bus->AddFlagHandler(this, TB8MsgSet{m}, [this, m](void*, bool f) {
                posts.push_back("flag " + std::to_string(m) + " " + std::to_string(f));
            });
        for (int m : {msgMapOverlayChanged, msgMapDataChanged})
            bus->AddNotifyHandler(this, TB8MsgSet{m},
                                  [this, m](void*) { posts.push_back("post " + std::to_string(m)); });
        bus->AddItemHandler(this, TB8MsgSet{msgBrowserMapCommand}, [this](void*, void*, int32_t v) {
            posts.push_back("item " + std::to_string(msgBrowserMapCommand) + " " + std::to_string(v));
        });
    }
    std::string Key() { return TQAppControl::Instance()->SettingsKey(); }

    // Declared first and so destroyed last: the scratch registry outlives the grids and the whole
    // of TearDown.
    ScratchRegistry registry;
    std::unique_ptr<TB8MapGrids> grids;
    TB8MemorySecretStore* secrets = nullptr;
    std::vector<std::string> posts;
};

// The tree in pre-order, one line per folder or node.
std::string DumpTree(TB8SettingTree* tree);

} // namespace testsupport
