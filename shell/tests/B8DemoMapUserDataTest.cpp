// The demo map with the user's GPS data and a grid of survey marks: a GPS
// track, a route and named waypoints and a text point grid of labelled
// marks drawn over central New Zealand through the product queue, where
// the projection puts them. Run under Xvfb (QT_QPA_PLATFORM=xcb) it gives
// the screenshot "demo_gps_marks.png" in the test's temporary folder.
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "display/layers/B8RenderElementGpsUMD.h"
#include "display/layers/B8RenderElementTextPointGrid.h"
#include "display/layers/tests/support/GpsBlockBuilder.h"
#include "display/layers/tests/support/TextPointGridWriter.h"
#include "display/painters/B8ControlerRenderIcon.h"
#include "display/render/B8ControlerRenderData.h"
#include "display/render/B8RenderQueue.h"
#include "display/view/QMOBaseMapper.h"
#include "foundation/base/QMapEnums.h"
#include "mapdata/coords/QSMapProjMath.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/gfx/Bitmap32.h"
#include "shell/B8ControlerIO.h"
#include "shell/B8DemoMap.h"
#include "shell/tests/support/DemoData.h"

using testsupport::kData;
using testsupport::Rgb;

namespace {

TPoint Nztm(double latitude, double longitude)
{
    TQDoublePoint g;
    EXPECT_TRUE(LatLongToTM(latitude, longitude, g.X, g.Y));
    TPoint p;
    EXPECT_TRUE(MetresToDecimetres(g.X, p.X) && MetresToDecimetres(g.Y, p.Y));
    return p;
}

// The product's locator, with the icon sheets and grid files of the test
// in a folder of its own.
class TTestFilesLocator : public TB8ControlerIO {
public:
    static std::filesystem::path Folder;
    std::string FindInKindFolder(const std::string& name, bool forSave, const std::string& kind, int depth) override
    {
        if (kind == "DCDB" || kind == "Icons")
            return (Folder / std::filesystem::path(name).filename()).string();
        return TB8ControlerIO::FindInKindFolder(name, forSave, kind, depth);
    }
};
std::filesystem::path TTestFilesLocator::Folder;

} // namespace

TEST(DemoMapUserData, GpsDataAndMarksOverTheCountry)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("brakon-demo-gps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    TB8ControlerRenderIconBase::Instance(&TB8ControlerRenderIcon::New);

    // The icon sheet: a flag and a hut, with their names.
    TQBitMapImageGrid32 sheet;
    sheet.SetCellWidth(16);
    sheet.SetCellHeight(16);
    for (platform::TColor32 c : {0xFFE00000u, 0xFF006000u}) {
        platform::TBitmap32 icon(16, 16);
        icon.Clear(c);
        sheet.AddImage(icon, 0xFF00FF);
    }
    ASSERT_TRUE(sheet.SaveToFile((dir / "Icons.imi").string()));
    std::ofstream(dir / "Icons.nam") << "Flag\r\nHut\r\n";

    // GPS data: a track up the Kapiti coast, a route over the ranges and
    // three named waypoints.
    auto gps = NewItem<TB8GpsQMORoot>();
    auto addNode = [&](int kind, const std::vector<TB8GpsPointRecord>& points, const TQStringList& names,
                       TColor line) {
        auto* node = static_cast<TB8GpsQMOProxy*>(gps->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
        const std::vector<uint8_t> block = testsupport::GpsBlock(kind, points);
        EXPECT_TRUE(node->SetGpsData(int32_t(block.size()), block.data()));
        node->SetWaypointNames(names);
        node->SetLineStyle(0);
        node->SetLineWidth(9);
        node->SetLineColor(line);
        node->SetFillColor(RGBColor(255, 200, 0));
        node->SetTextColor(RGBColor(0, 0, 0));
        return node;
    };
    std::vector<TB8GpsPointRecord> track;
    for (int i = 0; i <= 40; ++i) {
        const TPoint p = Nztm(-41.29 + i * 0.03, 174.78 + i * 0.01);
        track.push_back(testsupport::GpsFix(p.X, p.Y));
    }
    addNode(gdkTrack, track, {}, RGBColor(255, 0, 0));
    std::vector<TB8GpsPointRecord> route;
    for (auto [lat, lon] : {std::pair{-40.35, 175.61}, std::pair{-40.0, 176.1}, std::pair{-39.49, 176.91}}) {
        const TPoint p = Nztm(lat, lon);
        route.push_back(testsupport::GpsFix(p.X, p.Y, 1));
    }
    addNode(gdkRoute, route, {}, RGBColor(0, 0, 255));
    std::vector<TB8GpsPointRecord> waypoints;
    const TPoint camp = Nztm(-39.93, 175.05), hut = Nztm(-39.28, 175.56), summit = Nztm(-39.16, 175.63);
    waypoints.push_back(testsupport::GpsFix(camp.X, camp.Y, 1, 0));
    waypoints.push_back(testsupport::GpsFix(hut.X, hut.Y, 2, 1));
    waypoints.push_back(testsupport::GpsFix(summit.X, summit.Y, 1, 2));
    addNode(gdkWaypoints, waypoints, {"Camp", "Hut", "Summit"}, RGBColor(0, 0, 0));
    // Survey marks: a 4 x 3 grid of labelled marks near Taupo, in 2 x 2 cells.
    const TPoint origin = Nztm(-38.95, 175.75);
    testsupport::TextPointGridLayout layout;
    layout.OriginX = origin.X;
    layout.OriginY = origin.Y;
    layout.CellSize = 400000;
    layout.Columns = 2;
    layout.Rows = 2;
    layout.Cells.resize(4);
    int n = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            const TPoint p{origin.X + 50000 + c * 200000, origin.Y + 50000 + r * 250000};
            const int cell = (p.Y - origin.Y) / layout.CellSize * 2 + (p.X - origin.X) / layout.CellSize;
            layout.Cells[size_t(cell)].push_back({p, "SM" + std::to_string(++n)});
        }
    testsupport::WriteBytes(dir / "marks.tpg", testsupport::BuildTextPointGrid(layout));

    TB8DemoMap map(kData, mpNZTM);
    ASSERT_TRUE(map.IsInstalled());
    TB8ControlerRenderData::Instance()->GpsRoot = gps.get();
    TTestFilesLocator::Folder = dir;
    delete TQControlerIO::AccessInstance(0);
    TQControlerIO::AccessInstance(1, [] { return static_cast<TQControlerIO*>(new TTestFilesLocator()); });
    auto* gpsElement = static_cast<TB8RenderElementGpsUMD*>(map.GetQueue()->AddChildByClassIndex(18));
    gpsElement->SetIconsFile("Icons.imi");
    gpsElement->SetMinRenderSize(20);
    gpsElement->SetMaxRenderSize(20);
    auto* marks = static_cast<TB8RenderElementTextPointGrid*>(map.GetQueue()->AddChildByClassIndex(15));
    marks->SetSourceFile("marks.tpg");
    marks->SetShowScale(0);
    marks->SetTextShowScale(0);
    marks->SetMinMarkSize(7);
    marks->SetShadowType(3);
    marks->SetLineColor(RGBColor(128, 0, 128));
    marks->SetFillColor(RGBColor(255, 255, 255));
    marks->SetTextColor(RGBColor(80, 0, 80));

    TQMOBaseMapper view;
    view.SetSize(1024, 768);
    map.AttachView(view);
    view.SetViewRect(WorldRectAround(Nztm(-40.0, 175.5), 4000000, 3000000), false, false);
    const QImage img = view.Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    img.save(QString::fromStdString(::testing::TempDir() + "demo_gps_marks.png"));

    auto pixel = [&](TPoint world) {
        TPoint p;
        view.WorldToPixelPoint(world, p);
        return p;
    };
    EXPECT_TRUE(gpsElement->GetIconsLoaded());
    EXPECT_EQ(marks->GetLastError(), "");
    // The track between two of its fixes, the route's middle leg, a mark.
    const TPoint mid = pixel({(track[20].X + track[21].X) / 2, (track[20].Y + track[21].Y) / 2});
    EXPECT_EQ(img.pixel(mid.X, mid.Y), Rgb(RGBColor(255, 0, 0))) << mid.X << "," << mid.Y;
    const TPoint leg = pixel({(route[0].X + route[1].X) / 2, (route[0].Y + route[1].Y) / 2});
    EXPECT_EQ(img.pixel(leg.X, leg.Y), Rgb(RGBColor(0, 0, 255))) << leg.X << "," << leg.Y;
    const TPoint mark = pixel(layout.Cells[0][0].Position);
    EXPECT_EQ(img.pixel(mark.X, mark.Y), Rgb(RGBColor(255, 255, 255))) << "a mark's middle";
    EXPECT_EQ(img.pixel(mark.X - 3, mark.Y), Rgb(RGBColor(128, 0, 128))) << "its border";
    // The hut's icon from the sheet (the icon painter hangs small icons
    // from their point).
    const TPoint hutAt = pixel(hut);
    int green = 0;
    for (int y = hutAt.Y - 4; y < hutAt.Y + 24; ++y)
        for (int x = hutAt.X - 4; x < hutAt.X + 24; ++x)
            green += img.valid(x, y) && img.pixel(x, y) == qRgb(0, 0x60, 0) ? 1 : 0;
    EXPECT_GT(green, 100) << "the hut's icon";

    map.DetachView(view);
    TB8ControlerRenderData::Instance()->GpsRoot = nullptr;
    std::filesystem::remove_all(dir);
}
