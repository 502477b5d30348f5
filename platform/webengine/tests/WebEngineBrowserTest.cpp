// The online map in the real browser: our page loads from the program's
// data with fixture tiles from a local lighttpd, says it has loaded, follows
// the main map's view and reports its own, gives an edited shape back into
// the user data and is drawn; a page from elsewhere never reaches the bus;
// the root user is told how to start the browser.
// Runs under a display of its own (xvfb-run or the test's Xvfb).
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <unistd.h>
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

bool WaitFor(const std::function<bool()>& done, int ms = 120000)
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

    TB8ControlerMsg::Instance()->RemoveHandlers(&messages);
    map.reset();
    TB8ControlerDataAccess::ReleaseInstance();
    objects.reset();
    delete projection;
    TQObserverManager::ReleaseInstance();
}


namespace {

// A page of someone else's that tries the bridge in every way it can: the
// channel's transport directly and through QWebChannel, at once, when
// loaded and later.
constexpr const char* kForeignPage =
    "<html><head><script src=\"qrc:///qtwebchannel/qwebchannel.js\"></script><script>"
    "function tryIt(when){try{for(var i=0;i<4;i++)qt.webChannelTransport.send(JSON.stringify("
    "{type:9,object:'brakon',property:i,value:'FOREIGN '+when}));}catch(e){}"
    "try{new QWebChannel(qt.webChannelTransport,function(c){for(var k in c.objects)"
    "c.objects[k].Msg='FOREIGN '+when;});}catch(e){}"
    "try{window.external.Msg='FOREIGN '+when;}catch(e){}}"
    "tryIt('at once');window.onload=function(){tryIt('loaded');"
    "setTimeout(function(){tryIt('later');document.title='tried';},300);};"
    "</script></head><body>foreign</body></html>";

} // namespace

// Our page's view goes on to a page of someone else's (a link followed, or
// the program's own navigation): that page may try the bridge, and nothing
// it says reaches the program; our page, loaded again, is heard again.
TEST(OnlineMapInTheBrowser, AForeignPageInTheViewIsNotHeard)
{
    testsupport::Lighttpd server; // its scratch folder holds the foreign page
    ASSERT_TRUE(server.Running()) << server.Error();
    server.WriteFile("foreign.html", kForeignPage);
    const std::string foreign = "file://" + (server.Root() / "foreign.html").string();
    const std::string ours = "file://" + std::string(BRAKON_SOURCE_DIR) + "/data/OnlineMap/onlinemap.html";
    QWidget panel;
    panel.resize(600, 400);
    new QVBoxLayout(&panel);
    panel.show();
    std::unique_ptr<platform::TWebBrowser> browser = platform::MakeWebBrowser(&panel);
    ASSERT_NE(browser, nullptr);
    panel.layout()->addWidget(browser->Widget());
    std::vector<std::string> heard;
    browser->OnPageMessage = [&](const std::string& text) { heard.push_back(text); };
    int loads = 0;
    bool lastOk = false;
    browser->OnLoadFinished = [&](bool ok) { ++loads, lastOk = ok; };
    const auto heardFromOurPage = [&] {
        return std::find(heard.begin(), heard.end(), "GLoaded") != heard.end();
    };
    const auto heardForeign = [&] {
        return std::count_if(heard.begin(), heard.end(),
                             [](const std::string& t) { return t.find("FOREIGN") != std::string::npos; });
    };
    for (const bool byTheProgram : {false, true}) {
        SCOPED_TRACE(byTheProgram ? "loaded by the program" : "followed from our page");
        heard.clear();
        browser->Navigate(ours, true);
        ASSERT_TRUE(WaitFor([&] { return heardFromOurPage(); })) << "our page was not heard";
        const int before = loads;
        if (byTheProgram)
            browser->Navigate(foreign, false);
        else
            browser->RunStatement("location.href = '" + foreign + "';");
        ASSERT_TRUE(WaitFor([&] { return loads > before && browser->Url() == foreign; }));
        EXPECT_TRUE(lastOk);
        WaitFor([] { return false; }, 1500); // its later tries
        EXPECT_EQ(heardForeign(), 0);
    }
}

// The root user gets no browser (Chromium does not run its sandbox there)
// and is told how to start it; with the variable set, the browser is made.
TEST(OnlineMapInTheBrowser, TheRootUserIsToldHowToStartTheBrowser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the root user is refused";
    unsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    platform::InstallWebEngineBrowser();
    QWidget panel;
    new QVBoxLayout(&panel);
    EXPECT_EQ(platform::MakeWebBrowser(&panel), nullptr);
    const std::string reason = platform::NoWebBrowserReason();
    auto map = std::make_unique<TB8ControlerBrowserMap>();
    map->Panel = &panel;
    map->CreateBrowser(1);
    const auto labels = panel.findChildren<QLabel*>("BrakonMapNoBrowser");
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    platform::InstallWebEngineBrowser();
    ASSERT_EQ(labels.size(), 1);
    const std::string text = labels[0]->text().toStdString();
    EXPECT_NE(text.find("does not run for the root user"), std::string::npos) << text;
    EXPECT_NE(text.find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos) << text;
    EXPECT_EQ(text.find("no web browser engine"), std::string::npos) << text;
    map.reset();
    EXPECT_EQ(platform::NoWebBrowserReason(), "");
    EXPECT_NE(platform::MakeWebBrowser(&panel), nullptr);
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
