#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "display/view/B8ControlerRuler.h"
#include "display/view/QMOBaseMapper.h"
#include "display/view/QPaintPanel.h"
#include "foundation/base/QSError.h"
#include "mapdata/modules/tests/support/ModulesTestApp.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/tests/support/QdemTerrain.h"
#include "output/profile/ProfileChart.h"
#include "output/B8OutputInstall.h"
#include "output/profile/B8Controler2DProfile.h"
#include "output/profile/B8Gui2DProfileFm.h"
#include "platform/core/CodePage.h"
#include "platform/core/Files.h"
#include "platform/core/tests/support/TempDir.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/EventErrors.h"
#include "foundation/app/QCursorManager.h"
#include "shell/actions/B8ControlerActionBase.h"
#include "shell/actions/QActionControler.h"

namespace {

class ProfileControler : public ::testing::Test {
protected:
    void SetUp() override { TB8ControlerActionBase::AccessInstance(1)->Install(actions, actions.Actions()); }
    void TearDown() override {
        TB8Controler2DProfile::ReleaseInstance();
        TB8Controler2DProfile::TripPoints() = nullptr;
        TB8ControlerRuler::ReleaseInstance();
        TB8ControlerActionBase::ReleaseInstance();
        SetFeatureAccess(TB8Feature::Profile2D, nullptr);
    }
    QAction* FindAction(const std::string& caption) {
        for (int i = 0; i < actions.Actions().Count(); ++i)
            if (actions.Actions().Action(i)->text().toStdString() == caption) return actions.Actions().Action(i);
        return nullptr;
    }
    TQActionControler actions;
};

// A flat model: every sample at 100 m.
void FlatModel(TB82DProfileForm& w) {
    w.Profile().OnPrepareDEM = [](int32_t) { return true; };
    w.Profile().OnHeightAt = [](const TProfileSample&) { return int16_t(100); };
}

// The window over a line of 1 km east from the origin, its chart 400 x 300,
// reading its model from modelFile; its error boxes collected in errors.
void OverAKilometre(TB82DProfileForm& w, std::vector<std::string>& errors, const std::string& modelFile) {
    w.ShowError = [&errors](const std::string& e) { errors.push_back(e); };
    w.OnGetSourceLine = [](int, std::vector<TPoint>& p) {
        p = {{0, 0}, {10000, 0}};
        return true;
    };
    w.ModelFile = [modelFile] { return modelFile; };
    w.Panel()->SetSize(400, 300);
}

// A model with no height anywhere, asked one sample at a time.
void NoHeightsModel(TB82DProfileForm& w) {
    w.Profile().OnPrepareDEM = [&w](int32_t) {
        w.Profile().NoDataValue = -9999;
        return true;
    };
    w.Profile().OnHeightsAt = nullptr;
    w.Profile().OnHeightAt = [](const TProfileSample&) { return int16_t(-9999); };
}

} // namespace

TEST_F(ProfileControler, InstalledThroughItsAccessFunctionOnF7) {
    InstallOutputServices();
    ASSERT_NE(GetFeatureAccess(TB8Feature::Profile2D), nullptr);
    InstallFeatureControlers();
    TB8Controler2DProfile* controler = TB8Controler2DProfile::AccessInstance(0);
    ASSERT_NE(controler, nullptr);
    QAction* action = FindAction("2D Profile...");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut().toString(QKeySequence::PortableText).toStdString(), "F7");
    EXPECT_EQ(controler->Window(), nullptr);
    action->trigger();
    ASSERT_NE(controler->Window(), nullptr);
    EXPECT_TRUE(controler->Window()->isVisible());
    EXPECT_EQ(controler->Window()->windowTitle().toStdString(), "Height Profiles");
    action->trigger();
    EXPECT_FALSE(controler->Window()->isVisible());
    RemoveFeatureControlers();
    EXPECT_EQ(TB8Controler2DProfile::AccessInstance(0), nullptr);
    EXPECT_EQ(FindAction("2D Profile..."), nullptr);
    EXPECT_THROW(TB8Controler2DProfile::AccessInstance(3), EQSError);
}

TEST_F(ProfileControler, SourcesAndTheProfileMenu) {
    TB8Controler2DProfile* c = TB8Controler2DProfile::Instance();
    c->ShowProfileWindow();
    TB82DProfileForm* w = c->Window();
    std::vector<TPoint> points;
    // Nothing anywhere: every source is empty and disabled.
    w->UpdateProfileMenu();
    for (int s = 1; s <= 3; ++s) {
        EXPECT_FALSE(c->GetSourceLine(s, points)) << s;
        EXPECT_FALSE(w->SourceAction(s)->isEnabled()) << s;
    }
    EXPECT_FALSE(c->GetSourceLine(4, points));
    // A ruler of one point stays disabled; two enable it; the trip through its source.
    TB8ControlerRuler::Instance()->AddPoint({0, 0});
    w->UpdateProfileMenu();
    EXPECT_FALSE(w->SourceAction(1)->isEnabled());
    TB8ControlerRuler::Instance()->AddPoint({10000, 0});
    std::vector<TPoint> trip{{0, 0}, {500, 0}, {500, 700}};
    TB8Controler2DProfile::TripPoints() = [&](std::vector<TPoint>& p) { p = trip; return true; };
    w->UpdateProfileMenu();
    EXPECT_TRUE(w->SourceAction(1)->isEnabled());
    EXPECT_TRUE(w->SourceAction(2)->isEnabled());
    EXPECT_FALSE(w->SourceAction(3)->isEnabled());
    ASSERT_TRUE(c->GetSourceLine(2, points));
    EXPECT_EQ(points, trip);

    // The ruler's profile: one sample per panel pixel.
    std::vector<std::string> errors;
    w->ShowError = [&](const std::string& e) { errors.push_back(e); };
    FlatModel(*w);
    w->Panel()->SetSize(501, 300);
    w->ComputeProfile(1);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(w->Profile().SampleCount(), 501);
    EXPECT_EQ(w->Profile().GetDistance(501), 1000.0);
    // No line: the profile goes, and the box says why.
    w->ComputeProfile(3);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Line not suitable for profiling.");
    EXPECT_EQ(w->Profile().SampleCount(), 0);
    // No model: the model's failure.
    w->Model = [] { return nullptr; };
    w->Profile().OnPrepareDEM = nullptr;
    TB82DProfileForm fresh;
    fresh.OnGetSourceLine = [&](int s, std::vector<TPoint>& p) { return c->GetSourceLine(s, p); };
    fresh.Model = [] { return nullptr; };
    fresh.ShowError = [&](const std::string& e) { errors.push_back(e); };
    fresh.Panel()->SetSize(300, 200);
    fresh.ComputeProfile(1);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1], "Line Profile Engine DEM failed");
}

// Without the elevation model's file the window says so, in its error box
// and in the chart, naming the file and the data folder "DEM"; a file that
// is there but does not load is named with what is wrong with it.
TEST_F(ProfileControler, MissingElevationDataIsNamedInTheWindow) {
    testsupport::TempDir dir;
    const std::string file = dir / "DEM/TMBrakon.qdem";
    TB82DProfileForm w;
    std::vector<std::string> errors;
    OverAKilometre(w, errors, file);
    w.Model = [] { return nullptr; };
    // Rows of the chart's middle that hold text.
    auto textRows = [&] {
        platform::TBitmap32 b(400, 300);
        PaintProfileChart(b, w.Profile(), false, w.ChartNote());
        int rows = 0;
        for (int y = 0; y < 280; ++y) {
            bool ink = false;
            for (int x = 60; x < 390 && !ink; ++x) ink = (b.Pixel(x, y) & 0xFF) < 100 && ((b.Pixel(x, y) >> 8) & 0xFF) < 100;
            rows += ink;
        }
        return rows;
    };
    const int requestRows = textRows();

    w.ComputeProfile(1);
    const std::string expected = "No elevation data is installed. The height profile reads TMBrakon.qdem from the "
                                 "data folder \"DEM\" (" + dir / "DEM/" + ").";
    ASSERT_EQ(errors, std::vector<std::string>{expected});
    EXPECT_EQ(w.ChartNote(), expected);
    EXPECT_GT(textRows(), requestRows + 10) << "the note over several lines in place of the one-line request";

    // The file is there but does not load: the box and the chart name the
    // file, its folder and what is wrong with it.
    platform::ForceDirectories(dir / "DEM");
    const std::string named = "The elevation model TMBrakon.qdem in the data folder \"DEM\" (" + dir / "DEM/" +
                              ") cannot be read: ";
    struct Damage {
        std::string bytes;
        std::string problem;
    };
    const Damage damages[] = {
        {"", "the file is empty."},
        {"not a model", "the file is no elevation model."},
        {std::string("\x66\x73\x53\x02", 4) + std::string(60, '\0'), "the file is damaged."},
        // A sound header of another version: not called damaged.
        {std::string("\x66\x73\x53\x02\x01\0\0\0", 8) + std::string(56, '\0'),
         "it is an elevation model of version 1, which this program does not read (it reads version 0)."},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.problem);
        errors.clear();
        testsupport::WriteFile(file, d.bytes);
        w.ComputeProfile(1);
        ASSERT_EQ(errors, std::vector<std::string>{named + d.problem});
        EXPECT_EQ(w.ChartNote(), named + d.problem);
    }
    // A profile again: no box, no note.
    errors.clear();
    FlatModel(w);
    w.ComputeProfile(1);
    EXPECT_EQ(errors.size(), 0u);
    EXPECT_EQ(w.Profile().SampleCount(), 400);
    EXPECT_EQ(w.ChartNote(), "");
}

// Every note the window gives about the model (not installed, a header of
// another version, a damaged or empty file, a line off the model) stands in
// the box and the chart, and also in the Log, once.
TEST_F(ProfileControler, EveryModelNoteAlsoGoesToTheLog) {
    testsupport::TempDir dir;
    testsupport::ModulesTestApp* app = testsupport::ModulesTestApp::Install(dir / "app/");
    const std::string file = dir / "DEM/TMBrakon.qdem";
    const std::string named = "The elevation model TMBrakon.qdem in the data folder \"DEM\" (" + dir / "DEM/" +
                              ") cannot be read: ";
    const std::string version = std::string("\x66\x73\x53\x02", 4);
    struct Row {
        const char* name;
        const char* bytes; // nullptr: no file
        size_t size;
        bool offModel;
        std::string note;
    };
    const std::string v1 = version + std::string("\x01\0\0\0", 4) + std::string(56, '\0');
    const std::string v3 = version + std::string("\x03\0\0\0", 4) + std::string(56, '\0');
    const std::string damaged = version + std::string(60, '\0');
    const Row rows[] = {
        {"not installed", nullptr, 0, false,
         "No elevation data is installed. The height profile reads TMBrakon.qdem from the data folder \"DEM\" (" +
             dir / "DEM/" + ")."},
        {"version 1", v1.data(), v1.size(), false,
         named + "it is an elevation model of version 1, which this program does not read (it reads version 0)."},
        {"version 3", v3.data(), v3.size(), false,
         named + "it is an elevation model of version 3, which this program does not read (it reads version 0)."},
        {"damaged", damaged.data(), damaged.size(), false, named + "the file is damaged."},
        {"empty", "", 0, false, named + "the file is empty."},
        {"off the model", nullptr, 0, true,
         "The line lies outside the elevation model TMBrakon.qdem (data folder \"DEM\", " + dir / "DEM/" +
             "): there are no heights along it."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        app->ClearLogs(7, false);
        platform::DeleteTree(dir / "DEM");
        if (r.bytes) {
            platform::ForceDirectories(dir / "DEM");
            testsupport::WriteFile(file, std::string(r.bytes, r.size));
        }
        TB82DProfileForm w;
        std::vector<std::string> errors;
        OverAKilometre(w, errors, file);
        if (r.offModel) {
            NoHeightsModel(w);
        } else {
            w.Model = [] { return nullptr; };
        }
        w.SourceAction(1)->trigger();
        EXPECT_EQ(errors, std::vector<std::string>{r.note});
        EXPECT_EQ(w.ChartNote(), r.note);
        EXPECT_EQ(app->Texts(0, 0), std::vector<std::string>{r.note});
    }
    TQAppControl::ReleaseInstance();
}

// The error box names a model under a home folder spelt with a macron as
// it is spelt: the real box, opened from the "Profile" menu's item.
TEST_F(ProfileControler, TheErrorBoxSpellsTheModelsFolder) {
    testsupport::TempDir dir;
    const std::string folder = dir / platform::Utf8ToCp1252("T\xC4\x81ne/DEM/");
    TB82DProfileForm w;
    w.OnGetSourceLine = [](int, std::vector<TPoint>& p) {
        p = {{0, 0}, {10000, 0}};
        return true;
    };
    w.Model = [] { return nullptr; };
    w.ModelFile = [&] { return folder + "TMBrakon.qdem"; };
    w.Panel()->SetSize(400, 300);
    QString title, text;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    timer.start();
    w.SourceAction(1)->trigger();
    timer.stop();
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(text, QString::fromUtf8("No elevation data is installed. The height profile reads TMBrakon.qdem from the "
                                      "data folder \"DEM\" (" + platform::NativePath(folder) + ")."));
    EXPECT_TRUE(text.contains(QString::fromUtf8("/T\xC4\x81ne/DEM/")));
}

// A model cut short loads only its first parts: the profile stops where the
// rest lies. The chart says that part of the model cannot be read, naming
// the file and its folder, and so does the Log; a sound model says nothing.
TEST_F(ProfileControler, AModelReadInPartIsNamedInTheChartAndTheLog) {
    using namespace qdemtest;
    testsupport::TempDir dir;
    testsupport::ModulesTestApp* app = testsupport::ModulesTestApp::Install(dir / "app/");
    platform::ForceDirectories(dir / "DEM");
    const std::string file = dir / "DEM/TMBrakon.qdem", wholeFile = dir / "whole.qdem";
    QdemLayout layout;
    const std::vector<uint8_t> whole = BuildQdem(MakeTerrain().Model, &layout);
    // Cut where the fine layer's second area begins: the first area stays,
    // the second and the coarse layer cannot be read.
    ASSERT_TRUE(WriteBytes(file, whole.data(), size_t(layout.GridOffsets[0][1])));
    ASSERT_TRUE(WriteBytes(wholeFile, whole));
    const std::string named = "Part of the elevation model TMBrakon.qdem in the data folder \"DEM\" (" + dir / "DEM/" +
                              ") cannot be read";
    const int32_t y = kTerrainY + 4050, seam = kTerrainX + 4800;
    const struct {
        const char* name;
        const std::string* model;
        std::vector<TPoint> line;
        std::string note;
    } rows[] = {
        {"across the unread part", &file, {{kTerrainX + 100, y}, {kTerrainX + 9500, y}},
         named + ": the profile has no heights where that part lies."},
        {"in the part read", &file, {{kTerrainX + 100, y}, {seam - 200, y}}, named + "."},
        {"a sound model", &wholeFile, {{kTerrainX + 100, y}, {kTerrainX + 9500, y}}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        app->ClearLogs(7, false);
        TQOptimizedAreasLayersDEM dem;
        ASSERT_TRUE(dem.Open(*r.model));
        TB82DProfileForm w;
        std::vector<std::string> errors;
        w.ShowError = [&](const std::string& e) { errors.push_back(e); };
        w.OnGetSourceLine = [&](int, std::vector<TPoint>& p) {
            p = r.line;
            return true;
        };
        w.Model = [&] { return &dem; };
        w.ModelFile = [&] { return *r.model; };
        w.Panel()->SetSize(400, 300);
        w.ComputeProfile(1);
        EXPECT_EQ(errors, std::vector<std::string>{});
        ASSERT_EQ(w.Profile().SampleCount(), 400);
        EXPECT_EQ(w.ChartNote(), r.note);
        EXPECT_EQ(app->Texts(0, 0), r.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.note});
        // The note stands on a white ground at the chart's top; the sky,
        // ground and sea hold no white.
        platform::TBitmap32 b(400, 300);
        PaintProfileChart(b, w.Profile(), false, w.ChartNote());
        int white = 0, whiteBelow = 0;
        for (int py = 3; py < 277; ++py)
            for (int px = 55; px < 395; ++px)
                if ((b.Pixel(px, py) & 0xFFFFFF) == 0xFFFFFF) (py < 100 ? white : whiteBelow) += 1;
        if (r.note.empty())
            EXPECT_EQ(white, 0);
        else
            EXPECT_GT(white, 2000);
        EXPECT_EQ(whiteBelow, 0);
    }
    TQAppControl::ReleaseInstance();
}

// A line wholly off the model: the box and the chart say so rather than
// leaving an empty chart; a line partly on it is drawn as before.
TEST_F(ProfileControler, LineOutsideTheModelIsSaid) {
    testsupport::TempDir dir;
    const std::string file = dir / "DEM/TMBrakon.qdem";
    TB82DProfileForm w;
    std::vector<std::string> errors;
    OverAKilometre(w, errors, file);
    NoHeightsModel(w); // each pass below gives its own heights
    for (bool partly : {false, true}) {
        SCOPED_TRACE(partly);
        errors.clear();
        w.Profile().OnHeightAt = [partly](const TProfileSample& s) {
            return partly && s.X < 5000 ? int16_t(120) : int16_t(-9999);
        };
        w.ComputeProfile(1);
        if (partly) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(w.ChartNote(), "");
            EXPECT_EQ(w.Profile().SampleCount(), 400);
            continue;
        }
        const std::string expected = "The line lies outside the elevation model TMBrakon.qdem (data folder \"DEM\", " +
                                     dir / "DEM/" + "): there are no heights along it.";
        EXPECT_EQ(errors, std::vector<std::string>{expected});
        EXPECT_EQ(w.ChartNote(), expected);
        EXPECT_EQ(w.Profile().SampleCount(), 0);
    }
}

// A source that fails is reported through the program's error path; the
// menu's signal gets no exception, the busy cursor goes and no profile stays.
TEST_F(ProfileControler, FailingSourceIsReported) {
    std::vector<std::string> reported;
    platform::SetEventErrorHandler([&](const std::string& text) { reported.push_back(text); });
    TB82DProfileForm w;
    FlatModel(w);
    w.Panel()->SetSize(300, 200);
    bool fail = false;
    w.OnGetSourceLine = [&](int, std::vector<TPoint>& p) {
        if (fail) throw EQSError("ruler gone");
        p = {{0, 0}, {10000, 0}};
        return true;
    };
    w.ComputeProfile(1);
    ASSERT_EQ(w.Profile().SampleCount(), 300);
    const size_t cursors = TQCursorManager::Instance()->Stack().size();
    fail = true;
    EXPECT_NO_THROW(w.SourceAction(1)->trigger());
    EXPECT_EQ(reported, std::vector<std::string>{"ruler gone"});
    EXPECT_EQ(TQCursorManager::Instance()->Stack().size(), cursors);
    EXPECT_EQ(w.Profile().SampleCount(), 0);
    platform::SetEventErrorHandler({});
}

// The marker on the main map follows the pointer while the button is down,
// only where the point lies in the map's view, and leaves the map as it was.
TEST_F(ProfileControler, MarkerOnlyInsideTheMapView) {
    TB82DProfileForm w;
    FlatModel(w);
    w.Panel()->SetSize(592, 343);
    const std::vector<TPoint> line{{0, 0}, {10000, 0}}; // 1000 m east
    w.OnGetSourceLine = [&](int, std::vector<TPoint>& p) { p = line; return true; };
    w.ComputeProfile(1);
    ASSERT_EQ(w.Profile().SampleCount(), 592);
    TQMOBaseMapper map;
    map.SetSize(200, 100);
    map.Buffer().Clear(0xFF336699u);
    map.SetViewRect({0, 1000, 4000, -1000}, false, false); // the first 400 m of the line
    w.MainMap = [&] { return &map; };
    const TRect view = map.GetViewRect();
    ASSERT_LE(view.Left, 0);
    ASSERT_GE(view.Right, 3000);
    struct Row { int x; bool shown; };
    const int chart = 542; // chart pixels for the 1000 m
    const Row rows[] = {{kProfileChartLeft + 1, true}, {kProfileChartLeft + chart / 4, true},
                        {kProfileChartLeft + chart * 9 / 10, false}, {20, false}};
    map.SetBufferValid(true); // the filled buffer is the map picture
    // Pixels of what the control shows, and of the kept buffer, that are not the map's.
    const auto shownChanged = [&] {
        const QImage shown = map.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        int changed = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) changed += (shown.pixel(x, y) | 0xFF000000u) != 0xFF336699u;
        return changed;
    };
    const auto bufferChanged = [&] {
        int changed = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) changed += map.Buffer().Pixel(x, y) != 0xFF336699u;
        return changed;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.x);
        w.PointerPressed(r.x, 100);
        TPoint at;
        EXPECT_EQ(w.MarkerShown(at), r.shown);
        EXPECT_EQ(shownChanged() > 0, r.shown);
        EXPECT_EQ(bufferChanged(), 0);
        // A render lands while the marker is up: the marker stays over the
        // new picture, and releasing leaves nothing of it behind.
        map.Buffer().Clear(0xFF336699u);
        map.SetBufferValid(true);
        EXPECT_EQ(shownChanged() > 0, r.shown);
        w.PointerReleased();
        EXPECT_EQ(shownChanged(), 0);
        EXPECT_EQ(bufferChanged(), 0);
    }
    // The status bar reads the values under the pointer, "Ready" elsewhere.
    w.PointerMoved(kProfileChartLeft + chart / 2, 100);
    EXPECT_EQ(w.StatusText().substr(0, 6), "Span: ");
    w.PointerMoved(10, 100);
    EXPECT_EQ(w.StatusText(), "Ready");
}
