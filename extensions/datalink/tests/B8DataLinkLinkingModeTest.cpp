// The data link's linking mode on the main map's interaction model: a
// Ctrl+click in the "Datalink" select action writes the row's coordinate
// and nothing else; a shape picked earlier for editing keeps its points.
#include <gtest/gtest.h>

#include "display/view/B8ControlerEditing.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "display/view/tests/support/MapRig.h"
#include "extensions/datalink/B8ControlerDatalink.h"
#include "extensions/datalink/B8DataLinkCache.h"
#include "extensions/datalink/tests/support/MapSheetColumns.h"
#include "extensions/datalink/tests/support/MemorySheet.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/modules/QCBaseMO.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"

using testsupport::TFakeDataLinkGUI;

TEST(DataLinkLinkingMode, ACtrlClickLinksTheRowAndLeavesAPickedShapeAlone) {
    TQObserverManager::ReleaseInstance();
    auto rig = std::make_unique<MapRig<TB8ManagerMapInteraction>>();
    TB8ManagerMapInteraction& m = rig->manager();
    m.Activate();
    TB8ControlerEditing* ed = TB8ControlerEditing::Instance();
    // A two-point line in the user's data, picked for editing as the My Data
    // tree picks it: the map goes to Draw.
    auto shapes = NewItem<TQCBaseMO>();
    const TQMOBlock line = testsupport::MOBlockBuilder().Points(mokPolyline, {rig->World(100, 100), rig->World(300, 100)}).Build();
    shapes->SetMapData(static_cast<int32_t>(line.size()), line.data());
    ed->StartEdit(shapes.get(), 1, false);
    ASSERT_EQ(GetMapObjectPointList(shapes->GetBlock(), 1).size(), 2u);
    ASSERT_EQ(m.GetMode(), 4);

    // The data link's window shows: its select action is registered; the
    // user chooses it (Select mode, the "Datalink" action).
    TB8ControlerDatalink::WindowFactory() = [] { return std::make_unique<TFakeDataLinkGUI>(); };
    TB8ControlerDatalink* c = TB8ControlerDatalink::Instance();
    auto* w = static_cast<TFakeDataLinkGUI*>(c->GetWindow());
    TBNDataLinkSheetCfg* cfg = w->Cfg.get();
    cfg->SelectLinkType(1);
    cfg->SetColumnSheetIndex(kPoint, kPoint - 1);
    w->Sheet.Put(kPoint - 1, 0, "");
    w->Sheet.Selected = 0;
    c->ContinuousAutoComplete = false;
    c->HandleWindowShow();
    m.SetMode(2);
    m.SetSubMode(TB8ManagerMapInteractionBase::kFirstActionSubMode);
    std::string caption;
    m.GetSubModeCaption(2, m.GetSubMode(), caption);
    ASSERT_EQ(caption, "Datalink");

    rig->Click(0, 200, 200, Qt::ControlModifier);
    EXPECT_NE(w->Sheet.GetCellText(kPoint - 1, 0), "") << "the row is linked";
    EXPECT_EQ(GetMapObjectPointList(shapes->GetBlock(), 1).size(), 2u) << "the picked shape keeps its points";
    if (ed->GetBuffer()) EXPECT_EQ(GetMapObjectPointList(ed->GetBuffer(), 1).size(), 2u);

    c->HandleWindowClose();
    TB8ControlerDatalink::ReleaseInstance();
    TB8ControlerDatalink::WindowFactory() = nullptr;
    TB8ControlerRenderOverlay::ReleaseInstance();
    TB8ControlerEditing::ReleaseInstance();
    shapes.reset();
    rig.reset();
    TQObserverManager::ReleaseInstance();
}
