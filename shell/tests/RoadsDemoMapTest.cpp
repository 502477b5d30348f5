// The demo map with the fixture road module installed beside it and a roads
// layer made through the factory, shown in a map view: the roads lie over
// the demo's land and water, the labelled classes carry their names inside
// the road. Run under Xvfb (QT_QPA_PLATFORM=xcb) it grabs the window from
// the screen; offscreen it grabs the widget. The picture is saved as
// "roads_demo_map.png" in the test's temporary folder.
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "display/layers/QRenderElementVectorRoads.h"
#include "display/painters/QControlerRoadNetwork.h"
#include "display/painters/tests/support/RoadModuleFixture.h"
#include "display/render/B8RenderQueue.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/modules/B8Modules.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMXCompiledFile.h"
#include "mapdata/modules/tests/support/DMOFixtures.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "platform/core/tests/support/TempDir.h"
#include "shell/B8DemoMap.h"
#include "shell/tests/support/DemoData.h"

using namespace testsupport;

using testsupport::kData;

namespace {

TEST(RoadsDemoMap, FixtureRoadsOverTheDemoMapWithLabels) {
    TempDir dir;
    std::filesystem::create_directories(dir / "CME");
    std::filesystem::copy_file(kData + "CME/TMBNDemo.cme", dir / "CME/TMBNDemo.cme");
    // The road module's container beside the demo's.
    auto layers = RoadModule::Layers();
    std::vector<std::pair<std::string, std::vector<uint8_t>>> members;
    for (FixtureLayer& l : layers) members.emplace_back(l.Member, BuildDataSetMember(l.Root.get(), TDMOCellTableForm::Chin));
    WriteContainerFile(dir / "CME/TMBNRoads.cme", members);

    auto map = std::make_unique<TB8DemoMap>(dir.Path(), mpNZTM);
    ASSERT_TRUE(map->IsInstalled());
    TQControlerCME* containers = TQControlerCME::Instance();
    containers->AddFile("TMBNRoads.cme", kDMXSupportedVersion);
    containers->OpenAll(false);
    auto module = NewItem<TB8VectorModule>(nullptr, -1, "Fixture Roads");
    for (FixtureLayer& l : layers) {
        auto layer = NewItem<TDMOLayerProxy>(nullptr, -1, l.Member);
        layer->SetFileNames({l.Member});
        layer->SetUniqueLayerID(l.UniqueID);
        layer->SetLayerID(l.UniqueID);
        layer->SetPropertyFlags(l.Flags);
        module->AdoptChild(std::move(layer));
    }
    map->GetModules()->GetVectorFolder()->AdoptChild(std::move(module));

    TB8RenderQueue* queue = map->GetQueue();
    const int index = queue->ClassType().IndexOfChildClass(&TB8RenderElementVectorRoadsLayer::StaticClass());
    auto* roads = static_cast<TB8RenderElementVectorRoadsLayer*>(queue->AddChildByClassIndex(index));
    for (int k = 4; k <= 6; ++k) roads->SetRoadShowText(k, true);
    roads->SetAntiAlias(true);

    TQMOBaseMapper view;
    view.SetSize(800, 600);
    map->AttachView(view);
    // The fixture's 400 x 300 pixel area at twice the size, with a margin.
    const TRect area = RoadModule::Area();
    view.SetViewRect(TRect{area.Left - 2000, area.Top + 1500, area.Right + 2000, area.Bottom - 1500}, false, false);
    QWidget* w = view.Widget();
    w->setWindowTitle("Roads over the demo map");
    w->show();
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    QImage img;
    if (QGuiApplication::platformName() == "xcb" && QGuiApplication::primaryScreen())
        img = QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
    if (img.isNull()) img = w->grab().toImage();
    img = img.convertToFormat(QImage::Format_RGB32);
    img.save(QString::fromStdString(::testing::TempDir() + "roads_demo_map.png"));
    map->DetachView(view);

    ASSERT_EQ(img.width(), 800);
    // The highway's label: dark glyphs on the highway's band (fixture row
    // 150, the view's middle row) around the middle of the view.
    int dark = 0;
    for (int y = 290; y <= 310; ++y)
        for (int x = 250; x <= 550; ++x) {
            const QRgb p = img.pixel(x, y);
            dark += qRed(p) < 64 && qGreen(p) < 64 && qBlue(p) < 64;
        }
    EXPECT_GT(dark, 50);
    // The highway's inner colour along its band, away from its label.
    const TColor inner = TQControlerRoadNetwork::InnerColor(0x0000FF);
    EXPECT_EQ(img.pixel(60, 300), qRgb(ColorRed(inner), ColorGreen(inner), ColorBlue(inner)));
    map.reset();
    TQControlerRoadNetwork::ReleaseInstance();
}

} // namespace
