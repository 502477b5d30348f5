/*
 * Builds and runs the window that charts ground heights along a chosen line and marks the
 * pointer's place on the main map. A menu choice enters ComputeProfile, which gets the points
 * through a callback, fills profile_, sets note_ and redraws; PaintPanel stores the scales the
 * chart was drawn with. The pointer handlers turn pixels into metres with those scales, so a paint
 * has to come before a pointer position means anything. The model, the map, the line and the
 * message boxes are reached through replaceable function members, and the constructor supplies
 * defaults for the model and the boxes.
 */
#include "output/profile/B8Gui2DProfileFm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include "display/render/B8ControlerRenderData.h"
#include "display/view/QMOBaseMapper.h"
#include "display/view/QPaintPanel.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QCursorManager.h"
#include "output/profile/ProfileModel.h"
#include "foundation/files/QFileUtils.h"
#include "mapdata/terrain/QOptimizedDEM.h"
#include "mapdata/terrain/QRenderShading.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/QtConvert.h"

namespace {

// Index plus one is the source number handed to OnGetSourceLine and SourcePointCount, so
// reordering these titles would make a menu item chart another line.
constexpr const char* kSources[3] = {"Current Ruler Line", "Calculated Trip Route", "Selected User Line"};

} // namespace

TB82DProfileForm::TB82DProfileForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Height Profiles"));
    // A tool of the main window: it never keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    setMinimumSize(400, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menu_ = new QMenuBar(this);
    layout->setMenuBar(menu_);
    profileMenu_ = menu_->addMenu(QStringLiteral("Profile"));
    for (int s = 1; s <= 3; ++s) {
        sources_[s - 1] = profileMenu_->addAction(platform::ToQ(kSources[s - 1]));
        // s is captured by value because the handler runs long after the loop has ended.
        QObject::connect(sources_[s - 1], &QAction::triggered, this,
                         [this, s] { platform::RunReportingErrors([&] { ComputeProfile(s); }); });
    }
    // Every menu handler reports what fails instead of throwing into Qt.
    QObject::connect(profileMenu_, &QMenu::aboutToShow, this,
                     [this] { platform::RunReportingErrors([this] { UpdateProfileMenu(); }); });
    QMenu* edit = menu_->addMenu(QStringLiteral("Edit"));
    QObject::connect(edit->addAction(QStringLiteral("Copy Profile to Clipboard")), &QAction::triggered, this,
                     [this] { platform::RunReportingErrors([this] { CopyProfileToClipboard(); }); });
    QObject::connect(edit->addAction(QStringLiteral("Copy Image to Clipboard")), &QAction::triggered, this,
                     [this] { platform::RunReportingErrors([this] { CopyImageToClipboard(); }); });
    QMenu* settings = menu_->addMenu(QStringLiteral("Settings"));
    fitAction_ = settings->addAction(QStringLiteral("Fit Profile to Viewer"));
    fitAction_->setCheckable(true);
    // A click has already flipped the tick when this runs; SetFitToViewer sets it again from fit_,
    // so flag and tick cannot drift apart. setChecked does not emit triggered, so the handler is
    // not entered twice.
    QObject::connect(fitAction_, &QAction::triggered, this,
                     [this] { platform::RunReportingErrors([this] { SetFitToViewer(!fit_); }); });
    QObject::connect(menu_->addAction(QStringLiteral("Close")), &QAction::triggered, this, [this] { close(); });

    panel_ = std::make_unique<TQPaintPanel>(this);
    panel_->IndentBorderStyle = ibsSunken;
    panel_->OnPaint = [this](TQPaintPanel*) { PaintPanel(); };
    panel_->OnMouseMove = [this](platform::TControl*, platform::TShiftState, int x, int y) { PointerMoved(x, y); };
    panel_->OnMouseDown = [this](platform::TControl*, platform::TMouseButton button, platform::TShiftState, int x,
                                 int y) {
        if (button == platform::mbLeft) PointerPressed(x, y);
    };
    panel_->OnMouseUp = [this](platform::TControl*, platform::TMouseButton button, platform::TShiftState, int, int) {
        if (button == platform::mbLeft) PointerReleased();
    };
    panel_->OnPanelMouseLeave = [this](TQPaintPanel*) { PointerLeft(); };
    layout->addWidget(panel_->Widget(), 1);
    auto* bar = new QStatusBar(this);
    bar->setSizeGripEnabled(false);
    status_ = new QLabel(QStringLiteral("Ready"), bar);
    bar->addWidget(status_, 1);
    layout->addWidget(bar);
    // The panel gets 592 by 363 and the bars come on top: a 22-pixel menu and a 20-pixel status
    // bar would give a height of 405.
    resize(592, 363 + menu_->sizeHint().height() + bar->sizeHint().height());
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Looks the manager up at each call instead of keeping a pointer, so the window can be made
    // before the render data exists; a null manager is passed on in that case.
    Model = [] {
        TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
        return OpenShadingModel(data ? data->ShadingManager.get() : nullptr);
    };
    ModelFile = [] {
        TB8ControlerRenderData* data = TB8ControlerRenderData::AccessInstance(0);
        return data && data->ShadingManager ? data->ShadingManager->GetDEMFileName() : std::string();
    };
    ShowError = [this](const std::string& text) {
        QMessageBox::critical(this, QStringLiteral("Error"), platform::ToQ(text));
    };
    ShowInfo = [this](const std::string& text) {
        QMessageBox::information(this, QStringLiteral("Information"), platform::ToQ(text));
    };
    // Goes through the Model member rather than copying its present value, so a Model assigned
    // later also reaches profile_.
    AttachProfileModel(profile_, [this] { return Model ? Model() : nullptr; });
}

TB82DProfileForm::~TB82DProfileForm() {
    // The mark is registered on the map under this window's address, so it has to go while the
    // window still exists.
    if (markerShown_) ToggleMarker();
    // The panel's callbacks use scales_ and note_, which are declared after panel_ and would
    // otherwise be destroyed before it.
    panel_.reset();
}

std::string TB82DProfileForm::StatusText() const { return platform::FromQ(status_->text()); }

// The chart is drawn into the panel's buffer now (the pointer reads its
// scales), then shown.
void TB82DProfileForm::Redraw() {
    PaintPanel();
    panel_->Invalidate();
    panel_->Repaint();
}

// Keeps the scales of the latest paint; OverChart, PointerMoved and ToggleMarker convert with
// them, so they follow a resize or a change of fit.
void TB82DProfileForm::PaintPanel() { scales_ = PaintProfileChart(panel_->Buffer(), profile_, fit_, note_); }

std::string ProfileModelNotInstalledText(const std::string& modelFile) {
    const std::string folder = ExtractFilePath(modelFile);
    return "No elevation data is installed. The height profile reads " + ExtractFileName(modelFile) +
           " from the data folder \"DEM\"" + (folder.empty() ? std::string() : " (" + folder + ")") + ".";
}

std::string ProfileModelFailedText(const std::string& modelFile) {
    // The model's reader says only that it failed: the file's first bytes
    // tell an empty or foreign file from a damaged model.
    std::string problem = "the file cannot be opened.";
    // When the file does not open, the text set above stands as the answer.
    platform::File file;
    if (file.Open(modelFile, platform::File::ForRead)) {
        uint8_t head[4] = {};
        const int64_t read = file.Read(head, sizeof head);
        // Put together low byte first whatever the machine's own order: bytes 01 02 00 00 give
        // 513. A short read leaves zeros in head, and the length test below catches it.
        const uint32_t magic = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                               uint32_t(head[3]) << 24;
        uint8_t version[4] = {};
        // The version follows the magic directly, so it is read only after a full four bytes came
        // in.
        const bool versionRead = read == int64_t(sizeof head) && file.Read(version, sizeof version) == 4;
        const int32_t v = int32_t(uint32_t(version[0]) | uint32_t(version[1]) << 8 | uint32_t(version[2]) << 16 |
                                  uint32_t(version[3]) << 24);
        // The order of the tests matters: length and magic come before the version, which means
        // nothing in a foreign file. A file with the right magic that ends inside the version
        // falls through to "damaged".
        if (read == 0)
            problem = "the file is empty.";
        else if (read < 0)
            problem = "the file cannot be read.";
        else if (read < int64_t(sizeof head) || magic != kDEMRootMagic)
            problem = "the file is no elevation model.";
        else if (versionRead && v != 0)
            // A model of another version is sound, only not one this reader knows.
            problem = "it is an elevation model of version " + std::to_string(v) +
                      ", which this program does not read (it reads version 0).";
        else
            problem = "the file is damaged.";
    }
    const std::string folder = ExtractFilePath(modelFile);
    return "The elevation model " + ExtractFileName(modelFile) + " in the data folder \"DEM\"" +
           (folder.empty() ? std::string() : " (" + folder + ")") + " cannot be read: " + problem;
}

std::string ProfileModelPartlyReadText(const std::string& modelFile, bool gapsThere) {
    const std::string folder = ExtractFilePath(modelFile);
    return "Part of the elevation model " + ExtractFileName(modelFile) + " in the data folder \"DEM\"" +
           (folder.empty() ? std::string() : " (" + folder + ")") + " cannot be read" +
           (gapsThere ? ": the profile has no heights where that part lies." : ".");
}

std::string ProfileOutsideModelText(const std::string& modelFile) {
    const std::string folder = ExtractFilePath(modelFile);
    std::string model = "the elevation model";
    // Without a file name the sentence still reads well, speaking just of "the elevation model".
    if (!modelFile.empty())
        model += " " + ExtractFileName(modelFile) + " (data folder \"DEM\"" +
                 (folder.empty() ? std::string() : ", " + folder) + ")";
    return "The line lies outside " + model + ": there are no heights along it.";
}

void TB82DProfileForm::ComputeProfile(int source) {
    TQCursorManager* cursors = TQCursorManager::Instance();
    cursors->PushCursor(crHourGlass);
    // Stands as the answer when there is no line to calculate. Calculate gets it by reference, and
    // from here on an empty text means success.
    std::string error = "Line not suitable for profiling.";
    std::vector<TPoint> points;
    try {
        if (OnGetSourceLine && OnGetSourceLine(source, points) && points.size() >= 1)
            profile_.Calculate(points.data(), int(points.size()), error, panel_->Width(), false);
        else
            profile_.Reset();
    } catch (...) {
        // The cursor comes back and no half-made profile stays.
        profile_.Reset();
        cursors->PopCursor();
        throw;
    }
    // Taken back before a message box can open, or the hourglass would stay over the box.
    cursors->PopCursor();
    note_.clear();
    // No model file, or one that does not load: say which file and what
    // is wrong with it, in the box and in the chart, rather than only that
    // the model failed.
    if (error == kProfileDEMFailed) {
        const std::string file = ModelFile ? ModelFile() : std::string();
        // With no file name known, the model's general failure text is kept and the chart gets no
        // note.
        if (!file.empty()) {
            error = platform::FileExists(file) ? ProfileModelFailedText(file) : ProfileModelNotInstalledText(file);
            note_ = error;
        }
    }
    // A model read only in part answers no-data where the rest lies: the
    // profile would stop short with no word. The chart says so.
    bool gaps = false;
    // A missing height counts as a gap only where the model reports that place unread; a sample
    // that merely lies off the model does not. The note is set even without gaps, since the model
    // is still incomplete.
    if (error.empty()) {
        TQOptimizedAreasLayersDEM* dem = Model ? Model() : nullptr;
        if (dem && dem->IsPartlyRead()) {
            for (int i = 1; i <= profile_.SampleCount() && !gaps; ++i)
                gaps = !profile_.HasHeight(i) && dem->UnreadAt(profile_.GetPoint(i));
            note_ = ProfileModelPartlyReadText(ModelFile ? ModelFile() : std::string(), gaps);
        }
    }
    // Every sample off the model: an empty chart would look like a flat
    // line or a fault; say that the line lies outside the model instead (or
    // on the part of it that cannot be read, when that is where it lies).
    int32_t low = 0, high = 0;
    if (error.empty() && profile_.SampleCount() > 1 && !profile_.HeightRange(low, high)) {
        // With no samples left, PaintProfileChart takes its empty branch and centres the note
        // instead of drawing axes.
        profile_.Reset();
        error = gaps ? note_ : ProfileOutsideModelText(ModelFile ? ModelFile() : std::string());
        note_ = error;
    }
    // Whatever the window says about the model also stays in the Log, where
    // it can be read after the box is gone.
    if (!note_.empty())
        if (TQAppControl* app = TQAppControl::AccessInstance(0)) app->LogMessage(0, 0, true, note_);
    if (!error.empty()) {
        if (ShowError) ShowError(error);
    }
    // Runs after failure too: when the source had no line, the profile is reset and note_ is
    // empty, so the chart asks the user to pick a source.
    Redraw();
}

void TB82DProfileForm::UpdateProfileMenu() {
    // One point has no length to profile, so two are needed. With SourcePointCount unset, the
    // three items are disabled.
    for (int s = 1; s <= 3; ++s) sources_[s - 1]->setEnabled(SourcePointCount && SourcePointCount(s) > 1);
}

void TB82DProfileForm::SetFitToViewer(bool fit) {
    fit_ = fit;
    fitAction_->setChecked(fit);
    Redraw();
}

void TB82DProfileForm::CopyProfileToClipboard() {
    if (profile_.SampleCount() < 1) {
        if (ShowInfo) ShowInfo("No profile defined.");
        return;
    }
    platform::SetClipboardText(ProfileClipboardText(profile_));
    if (ShowInfo) ShowInfo("Profile values copied to the clipboard.");
}

void TB82DProfileForm::CopyImageToClipboard() {
    PaintPanel();
    // copy cuts the buffer to the panel's size and makes a deep copy, so later painting does not
    // alter what the clipboard holds.
    QApplication::clipboard()->setImage(panel_->Buffer().Image().copy(0, 0, panel_->Width(), panel_->Height()));
    if (ShowInfo) ShowInfo("Profile image copied to the clipboard.");
}

// True inside the plotting area right of the height axis and above the distance axis, once a
// profile has been painted. The bounds must match those in PaintProfileChart.
bool TB82DProfileForm::OverChart(int x, int y) const {
    return x > kProfileChartLeft && y < panel_->Height() - kProfileChartBottom && profile_.SampleCount() > 1 &&
           scales_.X > 0;
}

void TB82DProfileForm::PointerMoved(int x, int y) {
    pointer_ = {x, y};
    if (OverChart(x, y)) {
        // Whole metres from the chart's left edge: 123 pixels at 10 metres a pixel give 1230. In a
        // chart wider than its profile this can pass the line's end, and the status then shows the
        // last sample's height.
        const double d = std::nearbyint((x - kProfileChartLeft) * scales_.X);
        status_->setText(platform::ToQ(ProfileStatusText(profile_, d)));
    } else {
        status_->setText(QStringLiteral("Ready"));
    }
    if (tracking_) {
        // ToggleMarker flips the state, so the old mark is removed first and the second call draws
        // at the new place. Outside the chart or the map's view the second call draws nothing, and
        // tracking goes on.
        if (markerShown_) ToggleMarker();
        ToggleMarker();
    }
}

void TB82DProfileForm::PointerPressed(int x, int y) {
    pointer_ = {x, y};
    // A mark left standing would make the call below erase instead of draw.
    if (markerShown_) ToggleMarker();
    tracking_ = true;
    ToggleMarker();
}

void TB82DProfileForm::PointerReleased() {
    tracking_ = false;
    if (markerShown_) ToggleMarker();
}

void TB82DProfileForm::PointerLeft() {
    status_->setText(QStringLiteral("Ready"));
    // Leaving the panel ends tracking even with the button held, so coming back needs a new press.
    PointerReleased();
}

// at receives the last position even when the marker is hidden; the return value alone tells
// whether it counts.
bool TB82DProfileForm::MarkerShown(TPoint& at) const {
    at = marker_;
    return markerShown_;
}

// Draws the marker where the pointer's distance lies on the main map (when
// that is inside the view), or removes the one drawn: four thick inverting
// strokes, so drawing the same again takes it away.
void TB82DProfileForm::ToggleMarker() {
    TQMOBaseMapper* map = MainMap ? MainMap() : nullptr;
    if (!map) {
        // With no map there is nothing to erase, so the mark is simply forgotten.
        markerShown_ = false;
        return;
    }
    if (markerShown_) {
        map->ClearCanvasMark(this);
        markerShown_ = false;
        return;
    }
    if (!OverChart(pointer_.X, pointer_.Y)) return;
    // Same rounding as in PointerMoved, so the mark stands at the distance the status bar shows.
    const double d = std::nearbyint((pointer_.X - kProfileChartLeft) * scales_.X);
    const TPoint world = profile_.PointAtDistance(d);
    const TRect view = map->GetViewRect();
    // World Y grows upwards, so Top is the larger bound, unlike in pixel rectangles.
    if (world.X < view.Left || world.X > view.Right || world.Y > view.Top || world.Y < view.Bottom) return;
    TPoint at;
    map->WorldToPixelPoint(world, at);
    // Four strokes out from the point, inverting what lies under them.
    map->SetCanvasMark(this, [at](platform::TBitmap32& shown) {
        platform::TCanvas& canvas = shown.Canvas();
        // For a point at 100, 80 the strokes end at 95, 75 and 105, 75 and 105, 85 and 95, 85: a
        // diagonal cross.
        for (const TPoint corner : {TPoint{-5, -5}, TPoint{5, -5}, TPoint{5, 5}, TPoint{-5, 5}})
            platform::DrawStyledLine(canvas, clBlack, platform::psSolid, at,
                                     TPoint{at.X + corner.X, at.Y + corner.Y}, 4, platform::pmNot);
    });
    marker_ = at;
    markerShown_ = true;
}
