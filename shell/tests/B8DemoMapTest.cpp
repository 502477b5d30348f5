// The installed demo map in a map view, offscreen: the queue made through
// the factory draws land and water where the projection puts them, cells of
// the finer levels meet without seams, a left-button drag pans the view, and
// in Web Mercator a view across the antimeridian shows the Chathams east of
// the wrap line, where the map's records hit them.
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "display/layers/B8RenderElementDMOVectorLayer.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/render/B8RenderSurface.h"
#include "foundation/files/QItemFile.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/modules/B8DemoCatalogue.h"
#include "mapdata/modules/DMOLayerProxy.h"
#include "mapdata/modules/DMOProxy.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "shell/B8DemoMap.h"
#include "shell/B8ControlerIO.h"
#include "foundation/files/QControlerIO.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/tests/support/DemoData.h"

using testsupport::kData;
using testsupport::Rgb;

namespace {

constexpr int32_t kWrap = 200375083;

TPoint Grid(int projection, double latitude, double longitude) {
    TQDoublePoint g;
    if (projection == mpNZTM) {
        EXPECT_TRUE(LatLongToTM(latitude, longitude, g.X, g.Y));
    } else {
        // East of the antimeridian in the eastern world's numbers, so that a
        // view across the wrap line can hold it.
        g = {LongitudeToMercatorX(longitude) + (longitude < 0 ? 2 * MercatorHalfWidth : 0),
             LatitudeToMercatorY(latitude)};
    }
    TPoint p;
    EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
    return p;
}

QImage Draw(TQMOBaseMapper& view) {
    return view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void Save(const QImage& img, const std::string& name) {
    img.save(QString::fromStdString(::testing::TempDir() + name));
}

void SendMouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, QPoint pos) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The draw bounds of the loaded cells of the layer that have no cells of
// their own loaded: the finest data the last pass drew.
void DrawnCells(TQCItem* item, std::vector<TRect>& out) {
    if (auto* c = dynamic_cast<TQC*>(item))
        for (int i = 0; i < c->GetChildCount(); ++i) {
            TQCItem* child = c->GetChild(i);
            if (auto* ds = dynamic_cast<TDMOProxy*>(child); ds && ds->GetChildCount() == 0 &&
                                                            dynamic_cast<TDMOProxyRoot*>(ds) == nullptr)
                out.push_back(ds->GetDrawBounds());
            DrawnCells(child, out);
        }
}

class DemoMap : public ::testing::Test {
protected:
    void Show(int projection, int width, int height) {
        Map = std::make_unique<TB8DemoMap>(kData, projection);
        ASSERT_TRUE(Map->IsInstalled());
        View = std::make_unique<TQMOBaseMapper>();
        View->SetSize(width, height);
        Map->AttachView(*View);
    }
    void TearDown() override {
        if (View && Map) Map->DetachView(*View);
        View.reset();
        Map.reset();
    }
    TPoint Pixel(TPoint world) const {
        TPoint p;
        View->WorldToPixelPoint(world, p);
        return p;
    }

    std::unique_ptr<TB8DemoMap> Map;
    std::unique_ptr<TQMOBaseMapper> View;
};

} // namespace

TEST_F(DemoMap, FitsTheCountryAndDrawsEveryLayerFromTheFactory) {
    Show(mpNZTM, 800, 600);
    const TRect country = Map->GetCountryRect();
    ASSERT_FALSE(country == kEmptyRect);
    // The main islands, from Cape Reinga to Stewart Island, lie in it.
    for (auto [lat, lon] : {std::pair{-34.43, 172.68}, std::pair{-47.29, 167.53}, std::pair{-37.69, 178.55}})
        EXPECT_TRUE(PointInWorldRect(country, Grid(mpNZTM, lat, lon), true)) << lat << " " << lon;
    const QImage img = Draw(*View);
    Save(img, "demo_country.png");
    auto* folder = static_cast<TQC*>(Map->GetQueue()->GetChild(0));
    ASSERT_EQ(folder->GetChildCount(), static_cast<int>(cB8DemoLayers.size()));
    for (int i = 0; i < folder->GetChildCount(); ++i)
        EXPECT_EQ(folder->GetChild(i)->ClassType().GetClassCode(), 21242) << "made by the factory";
    EXPECT_EQ(Map->GetSurface()->GetDrawnCount(), static_cast<int>(cB8DemoLayers.size())) << "every layer drew";
    const TPoint taupo = Pixel(Grid(mpNZTM, -38.80, 175.90));
    EXPECT_EQ(img.pixel(taupo.X, taupo.Y), Rgb(TB8DemoColors::Sea));
    const TPoint inland = Pixel(Grid(mpNZTM, -43.90, 171.00)); // Canterbury, inland
    EXPECT_EQ(img.pixel(inland.X, inland.Y), Rgb(TB8DemoColors::Land));
}

// The base locator is made by whoever asks for one first; a demo map made
// after that still finds its containers through the product's locator.
TEST_F(DemoMap, FindsItsContainersWhenABaseLocatorWasMadeBefore) {
    for (int projection : {mpNZTM, mpEPSG3857}) {
        SCOPED_TRACE(projection);
        ASSERT_NE(TQControlerIO::Instance(), nullptr);
        Show(projection, 400, 300);
        EXPECT_NE(dynamic_cast<TB8ControlerIO*>(TQControlerIO::AccessInstance(0)), nullptr);
        EXPECT_FALSE(Map->GetCountryRect() == kEmptyRect);
        TearDown();
        EXPECT_EQ(TQControlerIO::AccessInstance(0), nullptr) << "the map frees the locator at its end";
    }
}

TEST_F(DemoMap, FinerCellsMeetWithoutSeams) {
    // Views of 150 km (the finest cells) and 600 km (the middle level).
    for (int32_t width : {1500000, 6000000}) {
        SCOPED_TRACE(std::to_string(width / 10000) + " km");
        Show(mpNZTM, 900, 700);
        View->SetViewRect(WorldRectAround(Grid(mpNZTM, -41.5, 174.0), width, width * 7 / 9), false, false);
        const QImage img = Draw(*View);
        Save(img, "demo_cells_" + std::to_string(width / 10000) + "km.png");
        TDMOLayerProxy* land = TB8ControlerRenderData::Instance()->FindLayerByUniqueID(cB8DemoLayers[0].UniqueID, true);
        ASSERT_NE(land, nullptr);
        std::vector<TRect> cells;
        DrawnCells(land, cells);
        ASSERT_FALSE(cells.empty()) << "finer cells were loaded";
        std::set<int> columns, rows;
        for (const TRect& c : cells) {
            for (int32_t x : {c.Left, c.Right}) columns.insert(Pixel({x, c.Bottom}).X);
            for (int32_t y : {c.Top, c.Bottom}) rows.insert(Pixel({c.Left, y}).Y);
        }
        const QRgb landColor = Rgb(TB8DemoColors::Land);
        int edgePixels = 0;
        auto check = [&](int x, int y, int dx, int dy) {
            if (x - 3 * dx < 0 || y - 3 * dy < 0 || x + 3 * dx >= img.width() || y + 3 * dy >= img.height()) return;
            // Inland on both sides of the edge: the edge itself is land too.
            for (int k = 1; k <= 3; ++k)
                if (img.pixel(x - k * dx, y - k * dy) != landColor || img.pixel(x + k * dx, y + k * dy) != landColor)
                    return;
            ++edgePixels;
            EXPECT_EQ(img.pixel(x, y), landColor) << "a seam at " << x << "," << y;
        };
        for (int x : columns)
            for (int y = 0; y < img.height(); ++y) check(x, y, 1, 0);
        for (int y : rows)
            for (int x = 0; x < img.width(); ++x) check(x, y, 0, 1);
        EXPECT_GT(edgePixels, 50) << "cell edges crossed land in the view";
        TearDown();
    }
}

TEST_F(DemoMap, LeftButtonDragPansTheView) {
    Show(mpNZTM, 600, 400);
    View->Widget()->show();
    const TRect before = View->GetViewRect();
    const double scale = View->GetScale();
    QWidget* w = View->Widget();
    SendMouse(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {300, 200});
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {320, 210});
    SendMouse(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {360, 240});
    EXPECT_TRUE(View->GetQuickDraw()) << "quick passes while dragging";
    SendMouse(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {360, 240});
    EXPECT_FALSE(View->GetQuickDraw());
    // 60 pixels right and 40 down: the map followed the pointer.
    const TRect after = View->GetViewRect();
    EXPECT_NEAR(after.Left - before.Left, -60 / scale, 1);
    EXPECT_NEAR(after.Top - before.Top, 40 / scale, 1);
    EXPECT_EQ(WorldRectWidth(after), WorldRectWidth(before));
    // The ground under the pointer is the ground it was pressed on.
    TPoint released;
    View->PixelToWorldPoint({360, 240}, released);
    EXPECT_NEAR(released.X, before.Left + 300 / scale, 2);
    EXPECT_NEAR(released.Y, before.Top - 200 / scale, 2);
}

TEST_F(DemoMap, WebMercatorShowsTheChathamsEastOfTheWrapLine) {
    Show(mpEPSG3857, 800, 400);
    // From 168 E to 174 W: the wrap line at 180 splits the view.
    const TPoint west = Grid(mpEPSG3857, -44.0, 168.0), east = Grid(mpEPSG3857, -44.0, -174.0);
    const int32_t height = (east.X - west.X) / 2;
    View->SetViewRect(TRect{west.X, west.Y + height / 2, east.X, west.Y - height / 2}, false, false);
    ASSERT_LT(View->GetViewRect().Left, kWrap);
    ASSERT_GT(View->GetViewRect().Right, kWrap);
    const QImage img = Draw(*View);
    Save(img, "demo_webmercator_split.png");
    const TPoint wrap = Pixel({kWrap, west.Y});
    const TPoint chathams = Pixel(Grid(mpEPSG3857, -43.90, -176.50));
    const TPoint christchurch = Pixel(Grid(mpEPSG3857, -43.60, 172.40));
    EXPECT_GT(chathams.X, wrap.X) << "east of the wrap line";
    EXPECT_LT(christchurch.X, wrap.X);
    EXPECT_EQ(img.pixel(chathams.X, chathams.Y), Rgb(TB8DemoColors::Land));
    EXPECT_EQ(img.pixel(christchurch.X, christchurch.Y), Rgb(TB8DemoColors::Land));
    // The sea between them, and no Chathams west of the line.
    const TPoint sea = Pixel(Grid(mpEPSG3857, -43.90, 179.0));
    EXPECT_EQ(img.pixel(sea.X, sea.Y), Rgb(TB8DemoColors::Sea));

    // The land element's records hit the Chathams where they were drawn.
    auto* folder = static_cast<TQC*>(Map->GetQueue()->GetChild(0));
    auto* land = static_cast<TQCBaseRenderElement*>(folder->GetChild(0));
    auto* coast = static_cast<TQCBaseRenderElement*>(folder->GetChild(3));
    EXPECT_GE(land->GetRecorder().HitTest(chathams, true, nullptr), 0);
    EXPECT_GE(land->GetRecorder().HitTest(christchurch, true, nullptr), 0);
    EXPECT_LT(land->GetRecorder().HitTest(sea, true, nullptr), 0);
    // Somewhere on the Chathams' shore the coastline answers.
    bool shore = false;
    for (int dx = -40; dx <= 40 && !shore; ++dx)
        shore = coast->GetRecorder().HitTest({chathams.X + dx, chathams.Y}, true, nullptr) >= 0;
    EXPECT_TRUE(shore);
}

// The shipped map style: the demo layers, then the layers that draw what
// the user draws (without them a shape made with "Draw" never shows once
// its edit ends).
TEST(ShippedStyle, DrawsTheUsersOwnDataOverTheDemoLayers) {
    auto queue = NewItem<TB8RenderQueue>(nullptr, -1, "Current Map Layers");
    int32_t caller = 0;
    std::string error;
    ASSERT_TRUE(LoadItemFromFile(queue.get(), cB8ConfigContainerId, caller, queue->ClassType().GetClassCode(), true, false,
                                 kData + "Brakon.rqs", false, false, error))
        << error;
    std::vector<int> kinds;
    for (int i = 0; i < queue->GetChildCount(); ++i) {
        auto* element = dynamic_cast<TQCBaseRenderElement*>(queue->GetChild(i));
        kinds.push_back(element ? element->GetElementKind() : -1);
    }
    // The demo folder first, then user map data (3), user icons (2) and the open map book (7).
    EXPECT_EQ(kinds, (std::vector<int>{-1, 3, 2, 7}));
    EXPECT_EQ(static_cast<TQC*>(queue->GetChild(0))->GetChildCount(), static_cast<int>(cB8DemoLayers.size()));
}
