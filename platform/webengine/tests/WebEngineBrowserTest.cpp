// The online map in the real browser: our page loads from the program's
// data with fixture tiles from a local lighttpd, says it has loaded, follows
// the main map's view and reports its own, gives an edited shape back into
// the user data and is drawn; a page from elsewhere never reaches the bus.
// Runs under a display of its own (xvfb-run or the test's Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/B8ControlerMsg.h"
#include "foundation/net/tests/support/HttpTestServers.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/objects/QMOBlock.h"
#include "mapdata/objects/tests/support/MOBlockBuilder.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "mapdata/trees/B8UserQMO.h"
#include "mapdata/trees/QMOIconProxy.h"
#include "output/browser/B8ControlerBrowserMap.h"
#include "platform/gui/WebBrowser.h"
#include "platform/webengine/WebEngineBrowser.h"

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// A 256 x 256 tile of one colour, as PNG bytes.
std::string Tile(QRgb colour)
{
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TPoint Native(double latitude, double longitude)
{
    TPoint p;
    EXPECT_TRUE(WGS84ToBNNative(latitude, longitude, p));
    return p;
}

} // namespace

TEST(OnlineMapInTheBrowser, OurPageLoadsFollowsAndGivesEditsBack)
{
    testsupport::Lighttpd server;
    ASSERT_TRUE(server.Running()) << server.Error();
    const std::string tile = Tile(qRgb(40, 160, 80));
    for (int z = 0; z <= 12; ++z)
        server.WriteFile("tiles/" + std::to_string(z) + "/all.png", tile);
    // Every tile address gives the same tile.
    server.WriteFile("evil.html",
                     "<html><head><script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script><script>"
                     "window.onload=function(){try{for(var i=0;i<8;i++)qt.webChannelTransport.send("
                     "JSON.stringify({type:9,object:'brakon',property:i,value:'EVIL'}));}catch(e){}"
                     "try{new QWebChannel(qt.webChannelTransport,function(c){"
                     "for(var k in c.objects){c.objects[k].Msg='EVIL';}});}catch(e){}"
                     "try{window.external.Msg='EVIL';}catch(e){}};</script></head><body>evil</body></html>");

    auto* projection = TQControlerMapDataProjection::AccessInstance(1, TB8ControlerProjection::New);
    projection->CurrentProjection = mpNZTM;
    auto objects = NewItem<TB8UserQMORoot>(nullptr, -1, "Shapes & Text");
    TB8ControlerDataAccess* access = TB8ControlerDataAccess::Instance();
    TB8DataAccessRoots roots;
    roots.UserObjects = objects.get();
    access->SetRoots(roots);
    TB8UserQMO* shapes = access->FindOrCreateUserObject("Shapes", "Online", false, true, true);
    shapes->SetProjection(mpNZTM, false);
    const TQMOBlock block = testsupport::MOBlockBuilder()
                                .Points(mokPolygon, {Native(-41.0, 174.0), Native(-41.2, 174.3), Native(-41.0, 174.5)})
                                .Points(mokPolyline, {Native(-41.5, 174.0), Native(-41.6, 174.1)})
                                .Build();
    shapes->SetMapData(static_cast<int32_t>(block.size()), block.data());

    std::vector<std::string> messages;
    TB8ControlerMsg::Instance()->AddTextHandler(&messages, {msgBrowserPageMessage},
                                                [&](void*, const std::string& t) { messages.push_back(t); });
    QWidget panel;
    panel.resize(800, 600);
    new QVBoxLayout(&panel);
    panel.layout()->setContentsMargins(0, 0, 0, 0);
    panel.show();
    auto map = std::make_unique<TB8ControlerBrowserMap>();
    map->Panel = &panel;
    map->PageFile = std::string(BRAKON_SOURCE_DIR) + "/data/OnlineMap/onlinemap.html";
    map->StreetTiles = "http://127.0.0.1:" + std::to_string(server.Port()) + "/tiles/{z}/all.png";
    map->ViewRect = {Native(-41.0, 174.0).X, Native(-41.0, 174.0).Y, Native(-41.5, 175.0).X, Native(-41.5, 175.0).Y};
    map->RegisterMessageHandlers();
    map->CreateBrowser(1);
    ASSERT_NE(map->Browser, nullptr);

    ASSERT_TRUE(WaitFor([&] { return map->Loaded; })) << "no GLoaded";
    // It followed the main map and says where it is now.
    ASSERT_TRUE(WaitFor([&] { return map->PageBoundsValid && map->PageZoom >= 8; }));
    EXPECT_NEAR((map->PageBounds[0] + map->PageBounds[2]) / 2, 174.5, 0.1);

    // An edited polygon comes back into the user data.
    const int32_t id = shapes->GetUniqueID();
    TB8ControlerMsg::Instance()->PostItem(nullptr, static_cast<TQC*>(shapes), 1, {msgBrowserAddMapObjectEditable});
    map->ExecScript("var e = userObjects[\"" + std::to_string(id) + ",1\"]; var ll = e.layer.getLatLngs()[0];"
                    "ll.push(L.latLng(-41.1, 174.6)); e.layer.setLatLngs([ll]); SendMsg(\"GPU#" +
                    std::to_string(id) + "#1\");");
    ASSERT_TRUE(WaitFor([&] { return !map->PendingEdits.empty(); }));
    map->ExportEditedPolygon(id, 1);
    const std::vector<TPoint> now = GetMapObjectPointList(shapes->GetBlock(), 1);
    ASSERT_EQ(now.size(), 4u);
    const TPoint added = Native(-41.1, 174.6);
    EXPECT_LE(std::abs(now[3].X - added.X), 2);
    EXPECT_LE(std::abs(now[3].Y - added.Y), 2);
    EXPECT_EQ(GetMapObjectPointList(shapes->GetBlock(), 2).size(), 2u);

    // The page is drawn: the fixture tiles' green is in it.
    QImage image;
    const bool drawn = WaitFor([&] {
        if (!map->CopyPageImage(image))
            return false;
        int green = 0;
        for (int y = 0; y < image.height(); y += 8)
            for (int x = 0; x < image.width(); x += 8)
                green += image.pixel(x, y) == qRgb(40, 160, 80);
        return green > 100;
    });
    if (const char* shot = std::getenv("BRAKON_SCREENSHOT"))
        image.save(shot);
    EXPECT_TRUE(drawn);

    // A page from elsewhere: loaded without the bridge, and whatever it
    // tries never reaches the bus.
    bool loaded = false;
    map->Browser->OnLoadFinished = [&](bool) { loaded = true; };
    const size_t before = messages.size();
    map->Browser->Navigate("http://127.0.0.1:" + std::to_string(server.Port()) + "/evil.html", false);
    ASSERT_TRUE(WaitFor([&] { return loaded; }));
    WaitFor([] { return false; }, 1500);
    for (size_t i = before; i < messages.size(); ++i)
        EXPECT_EQ(messages[i].find("EVIL"), std::string::npos);

    TB8ControlerMsg::Instance()->RemoveHandlers(&messages);
    map.reset();
    TB8ControlerDataAccess::ReleaseInstance();
    objects.reset();
    delete projection;
    TQObserverManager::ReleaseInstance();
}

int main(int argc, char** argv)
{
    // Chromium will not run its sandbox as root, which the tests run as.
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox", 0);
    platform::PrepareWebEngine();
    QApplication app(argc, argv);
    platform::InstallWebEngineBrowser();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
