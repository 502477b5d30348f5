#include "shell/actions/B8ControlerActionBase.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "display/view/B8ControlerMainMapInteractor.h"
#include "display/view/B8ControlerRuler.h"
#include "display/view/B8GuiShapeForms.h"
#include "display/view/B8ManagerMapInteraction.h"
#include "display/view/B8ManagerMapInteractionBasicExt.h"
#include "platform/gui/Menus.h"
#include "shell/sidebar/B8TypesVTV.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/base/QSError.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/coords/QControlerMapDataProjection.h"
#include "mapdata/trees/B8MapMarkers.h"
#include "mapdata/coords/tests/support/ProductProjection.h"
#include "shell/actions/tests/support/ActionKeys.h"

using testsupport::KeyText;

namespace {

// Five modes as the main window's model has them: Browsing never enabled,
// Draw only while editing.
class FakeModes : public TB8ManagerMapInteractionBase {
public:
    static inline bool drawEnabled = false;
    int32_t GetModeCount() override { return 5; }
    int32_t GetDefaultMode() override { return 2; }
    void GetModeCaption(int32_t mode, std::string& text) override
    {
        static const char* const names[] = {"Browsing", "Measure", "Select", "Route", "Draw"};
        text = names[mode];
    }
    void GetCaption(int32_t mode, int32_t, std::string& text) override
    {
        GetModeCaption(mode, text);
        text += " (full)";
    }
    uint16_t GetModeShortCut(int32_t mode) override { return mode == 0 ? 0 : uint16_t(scCtrl | ('0' + mode)); }
    bool IsModeEnabled(int32_t mode) override { return mode == 1 || mode == 2 || mode == 3 || (mode == 4 && drawEnabled); }
};

class ActionBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        holder = TB8ControlerMainMapInteractor::Instance();
        holder->SetManagerClass<FakeModes>();
        projection = ProductProjection();
        projection->CurrentProjection = mpNZTM;
        SetShapeFormsErrorBox([this](const std::string& t) { errors.push_back(t); });
        base = std::make_unique<TB8ControlerActionBase>();
        base->NowText = [] { return std::string("14/12/26 01:30:00"); };
        base->DefaultMarkerFolder = [this] { return markers.get(); };
        base->ShowError = [this](const std::string& t) { errors.push_back(t); };
        base->ExecuteCoordinateForm = [this](TB8GuiCoordinateForm& form) {
            shownCaption = form.Dialog->windowTitle().toStdString();
            startText = form.EditCoordinates->text().toStdString();
            if (!typed)
                return false;
            form.EditCoordinates->setText(QString::fromStdString(*typed));
            form.SetAddMarker(tickMarker);
            form.SetMarkerText(markerText);
            if (markerColor >= 0)
                form.ComboBoxMarkerColor->setCurrentIndex(markerColor);
            return true;
        };
        TB8ControlerMsg::Instance()->AddPointHandler(this, {msgMapCenterOn},
                                                     [this](void*, const TPoint& p, int32_t) { centred.push_back(p); });
    }
    void TearDown() override
    {
        TB8ControlerMsg::Instance()->RemoveHandlers(this);
        base.reset();
        SetShapeFormsErrorBox(nullptr);
        delete projection;
        TB8ControlerMainMapInteractor::ReleaseInstance();
    }
    void Install() { base->Install(controler, controler.Actions()); }

    TB8ControlerMainMapInteractor* holder = nullptr;
    TB8ControlerProjection* projection = nullptr;
    TQActionControler controler;
    std::unique_ptr<TB8ControlerActionBase> base;
    std::unique_ptr<TB8MapMarkerRoot> markers = NewItem<TB8MapMarkerRoot>(nullptr, -1, "Map Markers");
    std::vector<std::string> errors;
    std::vector<TPoint> centred;
    const std::string* typed = nullptr;
    bool tickMarker = false;
    std::string markerText;
    int markerColor = -1; // the colour the user picks; -1 leaves the list alone
    std::string shownCaption, startText;
};

TEST_F(ActionBase, AddActionMakesNothingBeforeInstall)
{
    EXPECT_EQ(base->AddAction("Print...", -1, nullptr, scCtrl | 'P', nullptr), nullptr);
    Install();
    const int before = controler.Actions().Count();
    QAction* print = base->AddAction("Print...", 4, nullptr, scCtrl | 'P', nullptr);
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(controler.Actions().Count(), before + 1);
    EXPECT_EQ(controler.Actions().Action(before), print);
    EXPECT_TRUE(print->statusTip().isEmpty());
    EXPECT_EQ(KeyText(print), "Ctrl+P");
}

TEST_F(ActionBase, BuildsModeActionsThenTheSevenFixedOnes)
{
    Install();
    struct Row {
        const char* caption;
        const char* hint;
        const char* key;
        int image;
        bool enabled;
    };
    const Row rows[] = {
        {"Browsing", "Change Map Mode: Browsing (full)", "", 1000, false},
        {"Measure", "Change Map Mode: Measure (full)", "Ctrl+1", 1001, true},
        {"Select", "Change Map Mode: Select (full)", "Ctrl+2", 1002, true},
        {"Route", "Change Map Mode: Route (full)", "Ctrl+3", 1003, true},
        {"Draw", "Change Map Mode: Draw (full)", "Ctrl+4", 1004, false},
        {"Toggle Sidebar", "", "F5", -1, true},
        {"Previous Map View", "", "Alt+Left", 0, true},
        {"Next Map View", "", "Alt+Right", 1, true},
        {"Home Map View", "", "Home", 2, true},
        {"Jump to Map Coordinates...", "", "Ctrl+J", -1, true},
        {"Clear Ruler", "", "Ctrl+T", -1, true},
        {"Remove Last Point", "", "Ctrl+Shift+T", -1, true},
    };
    ASSERT_EQ(controler.Actions().Count(), int(std::size(rows)));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QAction* a = controler.Actions().Action(i);
        SCOPED_TRACE(rows[i].caption);
        EXPECT_EQ(a->text().toStdString(), rows[i].caption);
        EXPECT_EQ(a->statusTip().toStdString(), rows[i].hint);
        EXPECT_EQ(KeyText(a), rows[i].key);
        EXPECT_EQ(controler.Actions().ImageIndex(a), rows[i].image);
        EXPECT_EQ(a->isEnabled(), rows[i].enabled);
        if (i < 5) {
            EXPECT_EQ(a->data().toInt(), i);
        }
    }
    EXPECT_EQ(base->MapModeActions().size(), 5u);
}

TEST_F(ActionBase, ModeActionsFollowTheMode)
{
    Install();
    const auto& modes = base->MapModeActions();
    modes[1]->trigger();
    EXPECT_EQ(holder->GetMode(), 1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(modes[i]->isVisible(), i != 0) << i;
        EXPECT_EQ(modes[i]->isChecked(), i == 1) << i;
    }
    FakeModes::drawEnabled = true;
    holder->SetMode(3);
    FakeModes::drawEnabled = false;
    EXPECT_TRUE(modes[4]->isEnabled());
    EXPECT_TRUE(modes[3]->isChecked());
    EXPECT_FALSE(modes[1]->isChecked());
}

TEST_F(ActionBase, ToggleSidebarIsDisabledWithoutTheGuiController)
{
    Install();
    controler.Actions().Update(base->actToggleSidebar);
    EXPECT_FALSE(base->actToggleSidebar->isEnabled());
    bool shown = false;
    base->Gui.ToggleSidebar = [&] { shown = !shown; };
    base->Gui.SidebarShown = [&] { return shown; };
    controler.Actions().Update(base->actToggleSidebar);
    base->actToggleSidebar->trigger();
    controler.Actions().Update(base->actToggleSidebar);
    EXPECT_TRUE(base->actToggleSidebar->isEnabled());
    EXPECT_TRUE(base->actToggleSidebar->isChecked());
}

TEST_F(ActionBase, ViewCentreTruncatesTowardZero)
{
    struct Row {
        TRect view;
        TPoint centre;
    };
    const Row rows[] = {
        {{-1, -1, -1, -1}, {-1, -1}},
        {{0, 10, 10, 0}, {5, 5}},
        {{-5, 0, 0, -5}, {-3, -3}},   // -5 + 5/2 = -3 (2 from 2.5)
        {{-10, 3, -3, -4}, {-7, -1}}, // -10 + 7/2, -4 + 7/2
        {{0, 0, -7, -7}, {-3, -4}},   // -7/2 is -3, not -4; -7 + 7/2 is -4
    };
    Install();
    for (const Row& row : rows) {
        TB8ControlerMsg::Instance()->PostRect(nullptr, row.view, 0, {msgMapViewChanged});
        EXPECT_EQ(base->ViewCentre(), row.centre) << row.view.Left << "," << row.view.Top;
    }
}

// The commands' errors (a GPX or shapefile export that could not write its
// file) come in a box with the error icon and the whole text.
TEST_F(ActionBase, ErrorsShowTheErrorIcon)
{
    TB8ControlerActionBase plain;
    const std::string text = "Failed to write /nowhere/track.gpx: the folder does not exist";
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::string shown;
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            icon = box->icon();
            shown = box->text().toStdString();
            box->accept();
        }
    });
    timer->start();
    plain.ShowError(text);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(shown, text);
}

TEST_F(ActionBase, JumpPostsTheTypedPointAndRefusesNoCoordinate)
{
    Install();
    TB8ControlerMsg::Instance()->PostRect(nullptr, {17000000, 54000010, 17000020, 54000000}, 0, {msgMapViewSettled});
    const std::string good = "1748996.0,5427624.5";
    typed = &good;
    EXPECT_TRUE(base->JumpToMapCoordinates());
    EXPECT_EQ(shownCaption, "Jump to Map Coordinates");
    EXPECT_NE(startText.find("1700001"), std::string::npos) << startText; // starts at the view's centre
    ASSERT_EQ(centred.size(), 1u);
    EXPECT_EQ(centred[0], (TPoint{17489960, 54276245}));

    const std::string bad = "abc";
    typed = &bad;
    tickMarker = true;
    EXPECT_FALSE(base->JumpToMapCoordinates());
    EXPECT_EQ(centred.size(), 1u);
    EXPECT_EQ(markers->GetChildCount(), 0);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "The text entered is not a map coordinate.");

    typed = nullptr; // Cancel
    EXPECT_FALSE(base->JumpToMapCoordinates());
    EXPECT_EQ(centred.size(), 1u);
}

// With the map at the Chatham Islands and the coordinates shown in WGS84,
// Jump's own text takes the map to where it is, in NZTM and Web Mercator.
TEST_F(ActionBase, JumpTakesItsOwnTextAtTheChathamIslands)
{
    Install();
    projection->DisplaySystem = GetProjectionRecord(2);
    projection->LatLongFormat = llftDegreeMinSec;
    typed = &startText; // OK on what the dialog shows
    const TPoint chathams{24400000, 51300000};
    for (const uint8_t shown : {mpNZTM, mpEPSG3857}) {
        projection->CurrentProjection = mpNZTM;
        TPoint centre = chathams;
        if (shown != mpNZTM)
            ASSERT_EQ(projection->ConvertNativePoint(mpNZTM, shown, centre, chathams), 0);
        projection->CurrentProjection = shown;
        const TRect bounds = projection->GetMapBounds();
        if (centre.X < bounds.Left)
            centre.X += 2 * projection->GetWorldHalfWidth();
        ASSERT_TRUE(centre.X >= bounds.Left && centre.X <= bounds.Right) << int(shown);
        TB8ControlerMsg::Instance()->PostRect(nullptr, {centre.X - 10, centre.Y + 10, centre.X + 10, centre.Y - 10},
                                              0, {msgMapViewSettled});
        centred.clear();
        errors.clear();
        EXPECT_TRUE(base->JumpToMapCoordinates()) << int(shown);
        EXPECT_EQ(startText.substr(0, 4), "-43 ") << startText;
        EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0]);
        ASSERT_EQ(centred.size(), 1u) << int(shown);
        EXPECT_LE(std::abs(centred[0].X - centre.X), 10) << int(shown);
        EXPECT_LE(std::abs(centred[0].Y - centre.Y), 10) << int(shown);
    }
    projection->CurrentProjection = mpNZTM;
    projection->DisplaySystem = nullptr;
}

TEST_F(ActionBase, MarkersGoToTheFolderOrTheDefaultAndAreNamedAfterTheirText)
{
    Install();
    const std::string good = "1748996.0,5427624.5";
    typed = &good;
    tickMarker = true;
    TPoint point{0, 0};
    EXPECT_TRUE(base->ShowCoordinateDialog("New Map Marker", nullptr, true, true, true, point));
    ASSERT_EQ(markers->GetChildCount(), 1);
    auto* unnamed = dynamic_cast<TB8MapMarker*>(markers->GetChild(0));
    ASSERT_NE(unnamed, nullptr);
    EXPECT_EQ(unnamed->GetDisplayName(), "Added 14/12/26 01:30:00");
    EXPECT_EQ(unnamed->GetText(), "");
    EXPECT_EQ(unnamed->GetPosition(), (TPoint{17489960, 54276245}));

    auto* folder = dynamic_cast<TB8MapMarkerFolder*>(markers->AddChildOfClass(&TB8MapMarkerFolder::StaticClass()));
    ASSERT_NE(folder, nullptr);
    markerText = "Hut";
    EXPECT_TRUE(base->ShowCoordinateDialog("New Map Marker", folder, true, true, true, point));
    ASSERT_EQ(folder->GetChildCount(), 1);
    auto* hut = dynamic_cast<TB8MapMarker*>(folder->GetChild(0));
    ASSERT_NE(hut, nullptr);
    EXPECT_EQ(hut->GetDisplayName(), "Hut");
    EXPECT_EQ(hut->GetText(), "Hut");

    tickMarker = false; // OK without a marker still answers true
    EXPECT_TRUE(base->ShowCoordinateDialog("New Map Marker", folder, true, false, true, point));
    EXPECT_EQ(folder->GetChildCount(), 1);
}

// The new marker keeps the colour picked in the dialog: first, middle and
// last of the list.
TEST_F(ActionBase, NewMarkersKeepThePickedColour)
{
    Install();
    const std::string good = "1748996.0,5427624.5";
    typed = &good;
    tickMarker = true;
    for (const int colour : {5, 2, 0}) {
        markerColor = colour;
        TPoint point{0, 0};
        ASSERT_TRUE(base->ShowCoordinateDialog("New Map Marker", nullptr, true, true, true, point));
        auto* marker = dynamic_cast<TB8MapMarker*>(markers->GetChild(markers->GetChildCount() - 1));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetIconIndex(), colour);
    }
}

// The two ruler actions act on the ruler itself: the last point goes, then
// the whole line.
TEST_F(ActionBase, RulerActionsRemoveTheLastPointAndClear)
{
    Install();
    TB8ControlerRuler* ruler = TB8ControlerRuler::Instance();
    ruler->SetActive(true);
    const TPoint points[] = {{17000000, 54000000}, {17001000, 54002000}, {17003000, 54001000}};
    for (TPoint p : points)
        ruler->AddPoint(p);
    base->actRemoveLastPoint->trigger();
    ASSERT_EQ(ruler->GetCount(), 2);
    EXPECT_EQ(ruler->GetPoint(0), points[0]);
    EXPECT_EQ(ruler->GetPoint(1), points[1]);
    base->actClearRuler->trigger();
    EXPECT_EQ(ruler->GetCount(), 0);
    EXPECT_FALSE(ruler->IsShowing());
    TB8ControlerRuler::ReleaseInstance();
}

// A marker made while the map shows Web Mercator is kept in NZTM on the same
// ground as one made while it shows NZTM.
TEST_F(ActionBase, NewMarkersAreKeptInNZTMWhicheverProjectionIsShown)
{
    Install();
    const std::string wellington = "1748996.0,5427624.5";
    typed = &wellington;
    tickMarker = true;
    for (const uint8_t shown : {mpNZTM, mpEPSG3857}) {
        SCOPED_TRACE(int(shown));
        projection->CurrentProjection = shown;
        TPoint point{0, 0};
        ASSERT_TRUE(base->ShowCoordinateDialog("New Map Marker", nullptr, true, true, true, point));
        auto* marker = dynamic_cast<TB8MapMarker*>(markers->GetChild(markers->GetChildCount() - 1));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->GetProjection(), mpNZTM);
        EXPECT_NEAR(marker->GetPosition().X, 17489960, 2);
        EXPECT_NEAR(marker->GetPosition().Y, 54276245, 2);
    }
    EXPECT_EQ(markers->GetChildCount(), 2);
    projection->CurrentProjection = mpNZTM;
}

TEST_F(ActionBase, FillsTheMapAndSidebarHooksAndTakesThemAway)
{
    Install();
    // The sidebar finds actions by caption and runs their rules.
    ASSERT_TRUE(TB8VTVActionList::ActionLookup());
    EXPECT_EQ(TB8VTVActionList::ActionLookup()("Clear Ruler"), base->actClearRuler);
    EXPECT_EQ(TB8VTVActionList::ActionLookup()("No Such Command"), nullptr);
    bool shown = true;
    base->Gui.ToggleSidebar = [] {};
    base->Gui.SidebarShown = [&] { return shown; };
    TB8VTVActionList::ActionUpdater()(base->actToggleSidebar);
    EXPECT_TRUE(base->actToggleSidebar->isChecked());

    // The map's menus get platform actions that run the real ones, but only
    // while they are enabled.
    TB8MainInteractionServices& map = TB8MainInteractionServices::Get();
    ASSERT_TRUE(map.FindAction);
    platform::TAction* toggle = map.FindAction("Toggle Sidebar");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->Caption, "Toggle Sidebar");
    EXPECT_EQ(map.FindAction("Toggle Sidebar"), toggle); // made once
    int toggles = 0;
    base->Gui.ToggleSidebar = [&] { ++toggles; };
    toggle->Execute();
    EXPECT_EQ(toggles, 1);
    base->Gui.ToggleSidebar = nullptr; // now disabled: the menu action does nothing
    toggle->Execute();
    EXPECT_EQ(toggles, 1);

    // A marker added by the map's gesture goes to the selected marker folder.
    auto* folder = dynamic_cast<TB8MapMarkerFolder*>(markers->AddChildOfClass(&TB8MapMarkerFolder::StaticClass()));
    base->Gui.MainTreeSelection = [&]() -> TQC* { return folder; };
    const std::string good = "1748996.0,5427624.5";
    typed = &good;
    tickMarker = true;
    ASSERT_TRUE(map.AddMapMarkerAt);
    map.AddMapMarkerAt(nullptr, {17000000, 54000000}, 2);
    EXPECT_EQ(shownCaption, "New Map Marker");
    EXPECT_EQ(folder->GetChildCount(), 1);

    base.reset();
    EXPECT_FALSE(TB8VTVActionList::ActionLookup());
    EXPECT_FALSE(TB8VTVActionList::ActionUpdater());
    EXPECT_FALSE(TB8MainInteractionServices::Get().AddMapMarkerAt);
    EXPECT_FALSE(TB8MainInteractionServices::Get().FindAction);
}

TEST(ActionBaseAccess, IllegalRequestRaises)
{
    EXPECT_THROW(TB8ControlerActionBase::AccessInstance(3), EQSError);
    EXPECT_EQ(TB8ControlerActionBase::AccessInstance(0), nullptr);
}

} // namespace
