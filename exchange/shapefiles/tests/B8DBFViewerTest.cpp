// The DBF viewer with a shapefile layer behind it: the record requests of
// the map menu and the Settings page, the messages of the grid and their
// effect on the map, captions, the unchanged reopen, column fitting and the
// settings saved at close.
#include <gtest/gtest.h>

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include <optional>

#include "display/layers/B8RenderElementSHPVectorLayer.h"
#include "display/layers/B8SHPLayerServices.h"
#include "display/render/B8RenderQueue.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "exchange/B8ExchangeInstall.h"
#include "exchange/shapefiles/B8ControlerDBFViewer.h"
#include "exchange/shapefiles/B8ControlerSHPConverter.h"
#include "exchange/shapefiles/B8GuiDBFViewerForm.h"
#include "exchange/shapefiles/QDbfIIIWriter.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"
#include "exchange/shapefiles/tests/support/SHPBuilder.h"
#include "exchange/shapefiles/tests/support/ShapefileTools.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/objects/QUniqueID.h"
#include "display/painters/QControlerRenderVector.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "mapdata/objects/CMapTypes.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"

using testsupport::ScratchFolder;
using testsupport::SHPBuilder;

namespace {

std::vector<testsupport::XY> Square(double e, double n, double side) {
    return {{e, n}, {e, n + side}, {e + side, n + side}, {e + side, n}, {e, n}};
}

struct Posted {
    int message;
    int32_t value;
    TRect rect{};
    TPoint point{};
};

class DBFViewer : public ::testing::Test {
protected:
    void SetUp() override {
        TB8SHPLayerServices::ReleaseInstance();
        InstallExchangeServices();
        SHPBuilder(5).Shape({Square(1748100, 5428100, 200)}).Shape({Square(1748600, 5428600, 400)}).Write(Dir / "sq.shp");
        TQDbfIIIWriter table;
        TQDbfWriterField* name = table.AddField("NAME", dfkText, 0, 40);
        TQDbfWriterField* n = table.AddField("N", dfkNumber, 0, 5);
        ASSERT_TRUE(table.Open(Dir / "sq.dbf"));
        for (int r = 1; r <= 3; ++r) {
            name->SetText("Row " + std::to_string(r) + " with a rather long text in it");
            n->SetNumber(r);
            table.WriteRecord();
        }
        ASSERT_TRUE(table.Close());
        Layer = NewItem<TB8RenderElementSHPVectorLayer>();
        Layer->SetSHPProjection(0);
        Layer->SetSHPFile(Dir / "sq.shp");
        C = TB8ControlerDBFViewer::Instance();
        C->InstallHandlers();
        TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
        bus->AddIntHandler(this, {msgDbfCenterRecord, msgDbfZoomRecord},
                           [this](void*, int32_t v) { Log.push_back({0, v}); });
        bus->AddItemHandler(this, {msgDbfRecordChanged}, [this](void*, void*, int32_t v) { Log.push_back({126, v}); });
        bus->AddPointHandler(this, {msgMapCenterOn},
                             [this](void*, const TPoint& p, int32_t) { Log.push_back({59, 0, {}, p}); });
        bus->AddRectHandler(this, {msgMapSetView},
                            [this](void*, const TRect& r, int32_t) { Log.push_back({53, 0, r}); });
    }
    void TearDown() override {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        TB8ControlerDBFViewer::ReleaseInstance();
        TB8ControlerRenderOverlay::ReleaseInstance();
        Layer.reset();
        TB8SHPLayerServices::ReleaseInstance();
        TB8ControlerSHPConverter::ReleaseInstance();
        TQUniqueIDManager::ReleaseInstance();
    }
    void Ask(int32_t value) { TB8ControlerMsg::Instance()->PostItem(nullptr, static_cast<TQCItem*>(Layer.get()), value, {msgShowLayerRecord}); }

    ScratchFolder Dir;
    std::unique_ptr<TB8RenderElementSHPVectorLayer> Layer;
    TB8ControlerDBFViewer* C = nullptr;
    std::vector<Posted> Log;
};

} // namespace

TEST_F(DBFViewer, FollowsTheMapMenuAndTheSettingsPage) {
    Ask(-1); // hidden: nothing
    EXPECT_FALSE(C->HasViewer());
    Ask(2); // the map menu's record
    ASSERT_TRUE(C->HasViewer());
    TB8GuiDBFViewerForm* v = C->Viewer();
    EXPECT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle().toStdString(), "Brakon Data Viewer 1.01 <sq.dbf>");
    EXPECT_EQ(v->CurrentRecord(), 2);
    EXPECT_EQ(C->RecordNumber, 2);
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back().message, 126);
    EXPECT_EQ(Log.back().value, 2);
    EXPECT_EQ(v->Grid()->model()->rowCount(), 3);
    EXPECT_EQ(v->Grid()->model()->index(2, 1).data().toString().toStdString(), "3");
    // The Settings page asks with -1 while shown: the table stays, no move.
    Log.clear();
    Ask(-1);
    EXPECT_EQ(v->CurrentRecord(), 2);
    EXPECT_TRUE(Log.empty());
    // The same name in another case and with blanks: no reload.
    std::filesystem::remove(Dir / "sq.dbf");
    v->OpenFile("  " + Dir / "sq.dbf" + " ");
    EXPECT_TRUE(v->Table().IsOpen());
    // Closed: no table.
    v->OpenFile("");
    EXPECT_EQ(v->windowTitle().toStdString(), "Brakon Data Viewer 1.01 <Database source not specified>");
    EXPECT_EQ(v->CurrentRecord(), 0);
    v->PopupMenu()->aboutToShow();
    EXPECT_FALSE(v->CenterAction()->isEnabled());
}

TEST_F(DBFViewer, CentreAndZoomOnTheRecord) {
    Ask(1);
    TB8GuiDBFViewerForm* v = C->Viewer();
    v->GotoRecord(2);
    Log.clear();
    v->PopupMenu()->aboutToShow();
    ASSERT_TRUE(v->CenterAction()->isEnabled());
    v->CenterAction()->trigger();
    emit v->Grid()->doubleClicked(v->Grid()->currentIndex());
    // Record 2 is the 40 m square at (1748600, 5428600).
    auto find = [this](int message) {
        std::vector<Posted> found;
        for (const Posted& p : Log)
            if (p.message == message) found.push_back(p);
        return found;
    };
    ASSERT_EQ(Log.size(), 4u);
    const auto requests = find(0), centre = find(59), view = find(53);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].value, 1);
    EXPECT_EQ(requests[1].value, 1);
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_EQ(centre[0].point, (TPoint{17488000, 54288000}));
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].rect, (TRect{17485600, 54290400, 17490400, 54285600}));
    // A record without a shape moves nothing.
    Log.clear();
    TB8ControlerMsg::Instance()->PostInt(nullptr, 2, {msgDbfCenterRecord});
    TB8ControlerMsg::Instance()->PostInt(nullptr, 2, {msgDbfZoomRecord});
    EXPECT_EQ(Log.size(), 2u); // only the two requests themselves
}

// In the Web map the record's place is sent in the map's numbers: the
// centre where cs2cs puts the square's centre, the view round it as wide as
// cs2cs makes its 1.2 times 400 m.
TEST_F(DBFViewer, CentreAndZoomInTheWebMap) {
    REQUIRE_TOOL("cs2cs", "proj-bin");
    ProductProjection()->CurrentProjection = mpEPSG3857;
    struct Release {
        ~Release() { delete TQControlerMapDataProjection::AccessInstance(0); }
    } release;
    Ask(1);
    TB8GuiDBFViewerForm* v = C->Viewer();
    v->GotoRecord(2);
    Log.clear();
    v->PopupMenu()->aboutToShow();
    v->CenterAction()->trigger();
    emit v->Grid()->doubleClicked(v->Grid()->currentIndex());
    // Record 2: the 400 m square at (1748600, 5428600); its centre and the
    // sides of the zoomed view (240 m either side) through PROJ.
    const auto web = testsupport::Cs2cs("EPSG:2193", "EPSG:3857",
                                        {{5428800, 1748800}, {5428800, 1748560}, {5428800, 1749040}});
    ASSERT_EQ(web.size(), 3u);
    std::optional<TPoint> centre;
    std::optional<TRect> view;
    for (const Posted& p : Log) {
        if (p.message == 59) centre = p.point;
        if (p.message == 53) view = p.rect;
    }
    ASSERT_TRUE(centre && view);
    EXPECT_NEAR(centre->X, web[0].first * 10, 2);
    EXPECT_NEAR(centre->Y, web[0].second * 10, 2);
    EXPECT_NEAR((double(view->Left) + view->Right) / 2, web[0].first * 10, 2);
    EXPECT_NEAR((double(view->Top) + view->Bottom) / 2, web[0].second * 10, 2);
    EXPECT_NEAR(view->Left, web[1].first * 10, 3);
    EXPECT_NEAR(view->Right, web[2].first * 10, 3);
}

TEST_F(DBFViewer, ColumnsFitTheGrid) {
    Ask(1);
    TB8GuiDBFViewerForm* v = C->Viewer();
    v->resize(200, 200);
    v->Grid()->resizeColumnsToContents();
    const int wide = v->Grid()->columnWidth(0);
    v->FitColumns();
    EXPECT_LT(v->Grid()->columnWidth(0), wide);
    const int least = v->Grid()->horizontalHeader()->fontMetrics().horizontalAdvance("NAME") + 6;
    EXPECT_GE(v->Grid()->columnWidth(0), least);
    EXPECT_GE(v->Grid()->columnWidth(1), v->Grid()->horizontalHeader()->fontMetrics().horizontalAdvance("N") + 6);
}

// The viewer's record is drawn highlighted in the overlay's pass, the
// other records not.
TEST_F(DBFViewer, TheCurrentRecordIsHighlighted) {
    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    Layer->SetFillColor(RGBColor(255, 0, 0));
    platform::TBitmap32 bitmap;
    bitmap.SetSize(100, 100);
    bitmap.Clear(0xFF102030);
    TQMOPaintStruc ps;
    const TRect view{17480000, 54290000, 17490000, 54280000}; // 1 km, 0.01 pixel per decimetre
    InitMapObjectPaintStruct(ps, &bitmap.Canvas(), {0, 0, 100, 100}, view, 0.01, false, &bitmap);
    ps.FullPass = 1;
    Layer->EnsurePrepared(false);
    ASSERT_TRUE(Layer->RenderWith(ps, true));
    bitmap.Clear(0xFF102030);
    Ask(2);
    EXPECT_TRUE(C->PaintHighlight(ps));
    auto at = [&](double e, double n) {
        return bitmap.Pixel(int((e * 10 - view.Left) * 0.01), 99 - int((n * 10 - view.Bottom) * 0.01));
    };
    EXPECT_EQ(at(1748800, 5428800), 0xFFFF0000u);
    EXPECT_EQ(at(1748200, 5428200), 0xFF102030u);
    C->RecordNumber = 0;
    bitmap.Clear(0xFF102030);
    EXPECT_FALSE(C->PaintHighlight(ps));
    TQControlerRenderVectorBase::ReleaseInstance();
}

// "View SHP Data" on a layer, then the layer deleted in the Settings tree
// while the viewer is shown: the viewer lets go of it, and the next map
// paint (the overlay's pass), the centre and the zoom requests reach
// nothing of it.
TEST_F(DBFViewer, LetsGoOfALayerDeletedWhileShown) {
    TQControlerRenderVectorBase::ReleaseInstance();
    TQControlerRenderVectorBase::Instance(&TQControlerRenderVector::New);
    auto folder = NewItem<TB8RenderElementFolder>(nullptr, -1, "My Layers");
    auto* linked = static_cast<TB8RenderElementSHPVectorLayer*>(
        folder->AddChildOfClass(&TB8RenderElementSHPVectorLayer::StaticClass()));
    ASSERT_NE(linked, nullptr);
    linked->SetSHPProjection(0);
    linked->SetSHPFile(Dir / "sq.shp");
    linked->SetFillColor(RGBColor(255, 0, 0));
    platform::TBitmap32 bitmap;
    bitmap.SetSize(100, 100);
    TQMOPaintStruc ps;
    const TRect view{17480000, 54290000, 17490000, 54280000};
    InitMapObjectPaintStruct(ps, &bitmap.Canvas(), {0, 0, 100, 100}, view, 0.01, false, &bitmap);
    ps.FullPass = 1;
    linked->EnsurePrepared(false);
    ASSERT_TRUE(linked->RenderWith(ps, true));
    TB8ControlerMsg::Instance()->PostItem(nullptr, static_cast<TQCItem*>(linked), 2, {msgShowLayerRecord});
    ASSERT_TRUE(C->HasViewer());
    ASSERT_TRUE(C->Viewer()->isVisible());
    ASSERT_EQ(C->GetLayer(), linked);
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::AccessInstance(0);
    ASSERT_NE(overlay, nullptr);
    overlay->SetShowScaleBar(false);
    int32_t drawn = 0;
    bitmap.Clear(0xFF102030);
    overlay->Paint(ps, nullptr, true, drawn);
    EXPECT_EQ(bitmap.Pixel(80, 19), 0xFFFF0000u); // record 2 highlighted

    delete folder->GetChild(0); // the Settings tree's delete
    ASSERT_EQ(folder->GetChildCount(), 0);
    EXPECT_EQ(C->GetLayer(), nullptr);
    EXPECT_EQ(C->RecordNumber, 0);
    bitmap.Clear(0xFF102030);
    overlay->Paint(ps, nullptr, true, drawn);
    EXPECT_EQ(bitmap.Pixel(80, 19), 0xFF102030u);
    Log.clear();
    TB8ControlerMsg::Instance()->PostInt(nullptr, 1, {msgDbfCenterRecord});
    TB8ControlerMsg::Instance()->PostInt(nullptr, 1, {msgDbfZoomRecord});
    EXPECT_EQ(Log.size(), 2u); // the requests alone: no centre, no view
    // The viewer takes the next layer as before.
    Ask(1);
    EXPECT_EQ(C->GetLayer(), Layer.get());
    TQControlerRenderVectorBase::ReleaseInstance();
}

namespace {
class ViewerActions : public TB8ControlerActionBase {
protected:
    void BuildActions(TQActionList&) override {}
};
} // namespace

TEST_F(DBFViewer, ActionShowsTheViewer) {
    TQActionControler controler;
    TB8ControlerActionBase* actions =
        TB8ControlerActionBase::AccessInstance(1, [] { return std::make_unique<ViewerActions>(); });
    actions->Install(controler, controler.Actions());
    C->InstallMenu();
    QAction* action = actions->FindByCaption("SHP Data...");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::Key_F9));
    action->trigger();
    ASSERT_TRUE(C->HasViewer());
    EXPECT_TRUE(C->Viewer()->isVisible());
    EXPECT_EQ(C->Viewer()->windowTitle().toStdString(), "Brakon Data Viewer 1.01 <Database source not specified>");
    C->RemoveMenu();
    EXPECT_EQ(actions->FindByCaption("SHP Data..."), nullptr);
    TB8ControlerActionBase::ReleaseInstance();
}

// A table named and filled with letters beyond Windows-1252 (held in the
// program's form) shows them in the caption and the grid as the real letters.
TEST(DBFViewerLetters, CaptionAndGridShowTheRealLetters) {
    ScratchFolder dir;
    const char* const names[] = {"T\xC4\x81maki Makaurau", "\xE6\x97\xA5\xE6\x9C\xAC", "Caf\xC3\xA9"};
    for (const char* utf8 : names) {
        SCOPED_TRACE(utf8);
        const std::string file = dir / platform::FromNativePath(std::string(utf8) + ".dbf");
        {
            TQDbfIIIWriter table;
            table.AddField("NAME", dfkText, 0, 40)->SetText(platform::FromNativePath(std::string("Whang\xC4\x81rei ") + utf8));
            ASSERT_TRUE(table.Open(file));
            ASSERT_TRUE(table.WriteRecord());
            ASSERT_TRUE(table.Close());
        }
        TB8GuiDBFViewerForm v;
        v.OpenFile(file);
        ASSERT_TRUE(v.Table().IsOpen());
        EXPECT_EQ(v.windowTitle(), QString::fromUtf8("Brakon Data Viewer 1.01 <" + std::string(utf8) + ".dbf>"));
        EXPECT_EQ(v.Grid()->model()->index(0, 0).data().toString(),
                  QString::fromUtf8(std::string("Whang\xC4\x81rei ") + utf8));
    }
}
