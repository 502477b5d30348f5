/*
 * Runs the animation dialog: it builds its widgets, keeps part of their values in the registry,
 * previews a fly-through as outlines on the main map, and records it as an AVI, as picture files
 * or both. Preview and recording run inside a button handler and pump events between frames; State
 * is how a click on the record button, then labelled Cancel, reaches the running loop. A recording
 * takes its rectangles from the animation controller, moves the map, copies the map's buffer into
 * a frame and passes that on. A cancelled recording deletes the picture files it wrote.
 */
#include "output/animation/B8GuiAnimationDlg.h"

#include <QApplication>
#include <exception>
#include <stdexcept>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

#include "display/view/QMOBaseMapper.h"
#include "foundation/app/QAppControl.h"
#include "foundation/app/QAppServices.h"
#include "foundation/app/QDialogs.h"
#include "foundation/app/QCursorManager.h"
#include "foundation/base/QGeom.h"
#include "foundation/base/QValueText.h"
#include "foundation/files/QRegistry.h"
#include "output/animation/B8ControlerAnimation.h"
#include "platform/core/Files.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/CanvasUtils.h"
#include "platform/gfx/JpegFile.h"
#include "platform/gfx/QSAviWriter.h"
#include "platform/gui/Clock.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/QtConvert.h"
#include "shell/gui/B8ControlerGUI.h"

namespace {

constexpr const char* kFramePath = "Animation Frame Path";
constexpr const char* kMovieName = "Animation Movie Name";
constexpr const char* kFrameRate = "Animation Movie Framerate";
// The width is kept under "Height" and the height under "Width", both ways.
constexpr const char* kWidthValue = "Animation Movie Height";
constexpr const char* kHeightValue = "Animation Movie Width";
constexpr const char* kCaption = "Brakon Animation";
constexpr TColor kOutline = 0x0000FF; // red
constexpr const char* kNothingToRecord =
    "There is nothing to record: the animation needs two or more saved locations.";
constexpr const char* kNothingCaptured = "There is nothing to record: the map gave no picture to capture.";

// Names and folders cross to and from the widgets through the program's one
// conversion, so a letter beyond Latin-1 ("Ōtaki") stays itself.
std::string Text(const QLineEdit* e) { return platform::FromQ(e->text()); }
QString Q(const std::string& s) { return platform::ToQ(s); }

// False without an app control; settings are then neither read nor written.
bool DialogsKey(std::string& key) {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (!app) return false;
    key = app->DialogsKey();
    return true;
}

int32_t ReadInt(const QLineEdit* e, int32_t fallback) {
    int32_t v = 0;
    return TryStrToInt(Text(e), v) ? v : fallback;
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// The folder part of a file name (with its delimiter), and the name part.
std::string FolderOf(const std::string& path) {
    // Searches from the end and keeps the delimiter: "a/b/c.avi" gives "a/b/", and a bare name
    // gives an empty folder.
    for (size_t i = path.size(); i > 0; --i)
        if (platform::IsPathDelimiter(path[i - 1])) return path.substr(0, i);
    return {};
}

// An empty folder stays empty, so a name joined to it stays relative.
std::string WithDelimiter(const std::string& folder) {
    if (folder.empty() || platform::IsPathDelimiter(folder.back())) return folder;
    return folder + platform::kPathDelimiter;
}

// Asks before a movie that is there is replaced, as printing asks before a
// PDF; a question that cannot be asked is answered No.
bool MayReplaceMovie(const std::string& movie) {
    const std::string text = movie + " already exists.\nDo you want to replace it?";
    TQAppControl* app = TQAppControl::AccessInstance(0);
    if (TQDialogService* dialogs = app ? app->DialogService() : nullptr)
        return dialogs->MessageBox(text, TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes;
    if (std::unique_ptr<TQDialogService> made = MakeDialogService())
        return made->MessageBox(text, TQMsgKind::Confirmation, TQMsgButtons::YesNo) == TQMsgResult::Yes;
    ShowMessage(text);
    return false;
}

// total must not be 0; the callers are inside loops that run from 1 to total. Frame 1 of 3 reads
// 33%.
std::string Progress(const char* verb, int n, int total) {
    return std::string("Brakon ") + verb + " Frame " + std::to_string(n) + " of " + std::to_string(total) + " (" +
           std::to_string(int(std::nearbyint(n * 100.0 / total))) + "% done)";
}

} // namespace

TB8GuiAnimationDialog::TB8GuiAnimationDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(kCaption));
    auto* layout = new QVBoxLayout(this);

    auto* timeBox = new QGroupBox(QStringLiteral("Total Animation Duration"), this);
    auto* timeLayout = new QHBoxLayout(timeBox);
    RadioButtonUseFrameTime = new QRadioButton(QStringLiteral("Determined by Key Frames"), timeBox);
    RadioButtonUseFrameTime->setChecked(true);
    RadioButtonUseTotalTime = new QRadioButton(QStringLiteral("Specify (seconds)"), timeBox);
    EditTotalTimeS = new QLineEdit(QStringLiteral("20.0"), timeBox);
    timeLayout->addWidget(RadioButtonUseFrameTime);
    timeLayout->addWidget(RadioButtonUseTotalTime);
    timeLayout->addWidget(EditTotalTimeS);
    layout->addWidget(timeBox);

    auto* movieBox = new QGroupBox(QStringLiteral("Animation Video"), this);
    auto* movieLayout = new QFormLayout(movieBox);
    CheckBoxCreateAVI = new QCheckBox(QStringLiteral("Create AVI"), movieBox);
    CheckBoxCreateAVI->setChecked(true);
    movieLayout->addRow(CheckBoxCreateAVI);
    SpinEditFPS = new QSpinBox(movieBox);
    SpinEditFPS->setRange(10, 30);
    SpinEditFPS->setValue(20);
    SpinEditFPS->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The arrows change it; typing does not.
    SpinEditFPS->findChild<QLineEdit*>()->setReadOnly(true);
    movieLayout->addRow(QStringLiteral("Framerate (fps)"), SpinEditFPS);
    auto* size = new QHBoxLayout();
    EditFrameW = new QLineEdit(QStringLiteral("800"), movieBox);
    EditFrameH = new QLineEdit(QStringLiteral("600"), movieBox);
    size->addWidget(EditFrameW);
    size->addWidget(EditFrameH);
    movieLayout->addRow(QStringLiteral("Dimensions (WxH)"), size);
    auto* movieFile = new QHBoxLayout();
    EditMovieFilename = new QLineEdit(QStringLiteral("BrakonAnimation.avi"), movieBox);
    ButtonSelectMovieFile = new QPushButton(QStringLiteral("..."), movieBox);
    movieFile->addWidget(EditMovieFilename);
    movieFile->addWidget(ButtonSelectMovieFile);
    movieLayout->addRow(QStringLiteral("Filename"), movieFile);
    layout->addWidget(movieBox);

    auto* framesBox = new QGroupBox(QStringLiteral("Animation Frames"), this);
    auto* framesLayout = new QFormLayout(framesBox);
    CheckBoxSaveFrames = new QCheckBox(QStringLiteral("Save Frames"), framesBox);
    CheckBoxSaveAsBMP = new QCheckBox(QStringLiteral("Save as BMP (default JPG)"), framesBox);
    framesLayout->addRow(CheckBoxSaveFrames, CheckBoxSaveAsBMP);
    auto* framePath = new QHBoxLayout();
    EditFramesPath = new QLineEdit(framesBox);
    ButtonSelectFramePath = new QPushButton(QStringLiteral("..."), framesBox);
    framePath->addWidget(EditFramesPath);
    framePath->addWidget(ButtonSelectFramePath);
    framesLayout->addRow(QStringLiteral("Save Directory"), framePath);
    layout->addWidget(framesBox);

    auto* buttons = new QHBoxLayout();
    ButtonPreview = new QPushButton(QStringLiteral("&Preview Frames"), this);
    ButtonAnimate = new QPushButton(QStringLiteral("&Record"), this);
    ButtonClose = new QPushButton(QStringLiteral("&Close"), this);
    buttons->addWidget(ButtonPreview);
    buttons->addStretch(1);
    buttons->addWidget(ButtonAnimate);
    buttons->addWidget(ButtonClose);
    layout->addLayout(buttons);
    resize(463, 288);

    // No exception leaves a button's handler: it is shown as the dialog's error.
    const auto guarded = [this](void (TB8GuiAnimationDialog::*click)()) {
        // The inner lambda copies this and the member pointer, since it runs long after the
        // constructor has returned.
        return [this, click] {
            try {
                (this->*click)();
            } catch (const std::exception& e) {
                Error(e.what());
            } catch (...) {
                Error("Unknown error");
            }
        };
    };
    connect(ButtonSelectFramePath, &QPushButton::clicked, this, guarded(&TB8GuiAnimationDialog::ButtonSelectFramePathClick));
    connect(ButtonSelectMovieFile, &QPushButton::clicked, this, guarded(&TB8GuiAnimationDialog::ButtonSelectMovieFileClick));
    connect(ButtonPreview, &QPushButton::clicked, this, guarded(&TB8GuiAnimationDialog::ButtonPreviewClick));
    connect(ButtonAnimate, &QPushButton::clicked, this, guarded(&TB8GuiAnimationDialog::ButtonAnimateClick));
    // reject ends in done, which saves the settings.
    connect(ButtonClose, &QPushButton::clicked, this, [this] { reject(); });

    // The map is looked up at each use, and is null while no TB8ControlerGUI is registered.
    MainMap = []() -> TQMOBaseMapper* {
        auto* gui = dynamic_cast<TB8ControlerGUI*>(TB8ControlerGUIBase::AccessInstance(0));
        return gui ? gui->GetMainMap() : nullptr;
    };
    ShowError = [this](const std::string& text) { QMessageBox::critical(this, Q(kCaption), Q(text)); };
    // Comes last because it writes to the widgets made above. When the app control exists, its
    // fallbacks replace the texts set there: 800 x 600 becomes 640 x 480 if nothing was stored.
    LoadSettings();
}

TB8GuiAnimationDialog::~TB8GuiAnimationDialog() = default;

void TB8GuiAnimationDialog::LoadSettings() {
    std::string key;
    if (!DialogsKey(key)) return;
    EditFramesPath->setText(Q(ReadRegString(HKEY_CURRENT_USER, key, kFramePath, "")));
    EditMovieFilename->setText(Q(ReadRegString(HKEY_CURRENT_USER, key, kMovieName, "BrakonAnimation.avi")));
    // A stored rate outside the spin box's range is pulled in: 60 becomes 30.
    SpinEditFPS->setValue(std::clamp(ReadRegInteger(HKEY_CURRENT_USER, key, kFrameRate, 20), 10, 30));
    EditFrameW->setText(QString::number(ReadRegInteger(HKEY_CURRENT_USER, key, kWidthValue, 640)));
    EditFrameH->setText(QString::number(ReadRegInteger(HKEY_CURRENT_USER, key, kHeightValue, 480)));
}

void TB8GuiAnimationDialog::SaveSettings() {
    std::string key;
    if (!DialogsKey(key)) return;
    WriteRegString(HKEY_CURRENT_USER, key, kFramePath, Text(EditFramesPath));
    WriteRegString(HKEY_CURRENT_USER, key, kMovieName, Text(EditMovieFilename));
    WriteRegInteger(HKEY_CURRENT_USER, key, kFrameRate, SpinEditFPS->value());
    // Text that is not a whole number is stored as the default size.
    WriteRegInteger(HKEY_CURRENT_USER, key, kWidthValue, ReadInt(EditFrameW, 640));
    WriteRegInteger(HKEY_CURRENT_USER, key, kHeightValue, ReadInt(EditFrameH, 480));
}

void TB8GuiAnimationDialog::closeEvent(QCloseEvent* event) {
    // Qt's own handler can go on to reject and so to done, which then writes the same values a
    // second time.
    SaveSettings();
    QDialog::closeEvent(event);
}

void TB8GuiAnimationDialog::done(int result) {
    // Reached from accept and reject alike, so Escape saves as well.
    SaveSettings();
    QDialog::done(result);
}

void TB8GuiAnimationDialog::ButtonSelectFramePathClick() {
    platform::FileDialogSpec spec;
    spec.Folder = true;
    spec.Title = "Select Frame Save Path";
    spec.InitialFolder = Text(EditFramesPath);
    // spec is both the request and the answer; FileName is read only after the dialog returns
    // true.
    if (platform::RunFileDialog(spec, this)) EditFramesPath->setText(Q(spec.FileName));
}

void TB8GuiAnimationDialog::ButtonSelectMovieFileClick() {
    const std::string movie = Text(EditMovieFilename);
    const std::string folder = FolderOf(movie);
    platform::FileDialogSpec spec;
    spec.Folder = true;
    spec.Title = "Select Movie Save Path";
    spec.InitialFolder = folder;
    if (!platform::RunFileDialog(spec, this)) return;
    const std::string chosen = WithDelimiter(spec.FileName);
    // Only the folder is exchanged: "a/x.avi" with "b" chosen becomes "b/x.avi".
    EditMovieFilename->setText(Q(chosen + movie.substr(folder.size())));
    if (EditFramesPath->text().trimmed().isEmpty()) EditFramesPath->setText(Q(spec.FileName));
}

void TB8GuiAnimationDialog::SetControlsEnabled(bool flag) {
    // While a preview or recording runs, these are off, so its inputs cannot change and the
    // dialog's Close button cannot end it halfway.
    for (QWidget* w : std::initializer_list<QWidget*>{
             RadioButtonUseFrameTime, RadioButtonUseTotalTime, EditTotalTimeS, CheckBoxCreateAVI, SpinEditFPS,
             EditFrameW, EditFrameH, EditMovieFilename, ButtonSelectMovieFile, CheckBoxSaveFrames, CheckBoxSaveAsBMP,
             EditFramesPath, ButtonSelectFramePath, ButtonPreview, ButtonClose})
        w->setEnabled(flag);
    // The one button left on, since it serves as Cancel during a run; this also undoes the
    // disabling done by a cancelling click.
    ButtonAnimate->setEnabled(true);
    ButtonAnimate->setText(flag ? QStringLiteral("&Record") : QStringLiteral("Cancel"));
}

bool TB8GuiAnimationDialog::TotalTime(int32_t& ms) const {
    // -1 tells Start to use the locations' own times, and it stays in place when the text does not
    // read, which the preview relies on. "20.0" gives 20000.
    ms = -1;
    if (!RadioButtonUseTotalTime->isChecked()) return true;
    double seconds = 0;
    if (!TryStrToFloat(Text(EditTotalTimeS), seconds)) return false;
    ms = int32_t(std::nearbyint(seconds * 1000));
    return true;
}

double TB8GuiAnimationDialog::MapAspect(TQMOBaseMapper& map) const {
    // World Y grows upwards, so Top less Bottom is the height: 4000 wide and 3000 high gives 0.75,
    // also the answer for a view without width.
    const TRect v = map.GetViewRect();
    const double w = double(v.Right) - v.Left;
    return w > 0 ? (double(v.Top) - v.Bottom) / w : 0.75;
}

void TB8GuiAnimationDialog::Error(const std::string& text) {
    if (ShowError) ShowError(text);
}

void TB8GuiAnimationDialog::ButtonPreviewClick() {
    TQMOBaseMapper* map = MainMap ? MainMap() : nullptr;
    // Reset before the map check, so a preview without a map counts 0.
    previewed_ = 0;
    if (!map) return;
    int32_t total = -1;
    TotalTime(total); // a value that does not read leaves the locations' times
    TB8ControlerAnimation* animation = TB8ControlerAnimation::Instance();
    const int32_t n = animation->Start(Folder, SpinEditFPS->value(), total, MapAspect(*map));
    SetControlsEnabled(false);
    TQCursorManager::Instance()->PushCursor(crHourGlass);
    State = stPreviewing;
    // One frame's time in days, the unit of platform::Now: 0.05 s at 20 fps.
    const double interval = 1.0 / SpinEditFPS->value() / 86400.0;
    double deadline = platform::Now();
    std::string failure;
    try {
        for (int i = 1; i <= n && State == stPreviewing; ++i) {
            const TRect r = animation->GetFrameRect(i);
            TPoint a, b;
            // A preview does not move the map's own view; each frame's corners are converted with
            // the current view and drawn as an outline.
            map->WorldToPixelPoint({r.Left, r.Top}, a);
            map->WorldToPixelPoint({r.Right, r.Bottom}, b);
            const TRect pixels{a.X, a.Y, b.X, b.Y};
            // Counted from the last deadline and not from now, so a slow frame is made up by the
            // next ones instead of delaying the whole run.
            deadline += interval;
            map->SetCanvasMark(this, [pixels](platform::TBitmap32& shown) {
                platform::DrawInvertedDotRect(shown.Canvas(), kOutline, pixels);
            });
            ++previewed_;
            setWindowTitle(Q(Progress("Playing", i, n)));
            // Runs at least once, so a frame already late still lets events, Cancel among them, be
            // handled.
            do {
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            } while (platform::Now() < deadline && State == stPreviewing);
            map->ClearCanvasMark(this);
        }
    } catch (const std::exception& e) {
        failure = e.what();
    } catch (...) {
        failure = "Unknown error";
    }
    // Needed after an exception, which skips the clearing in the loop.
    map->ClearCanvasMark(this);
    SetControlsEnabled(true);
    TQCursorManager::Instance()->PopCursor();
    setWindowTitle(Q(kCaption));
    State = stIdle;
    // Shown last, with the controls, cursor and State already restored, because the message box
    // runs an event loop of its own.
    if (!failure.empty()) Error("Error playing the animation (" + failure + ")");
}

void TB8GuiAnimationDialog::ButtonAnimateClick() {
    // The click comes from inside the running loop's event pump, so it only marks the state; the
    // loop sees it, stops and restores the button.
    if (State != stIdle) {
        State = stCancelling;
        ButtonAnimate->setText(QStringLiteral("Please Wait..."));
        ButtonAnimate->setEnabled(false);
        return;
    }
    const bool saveFrames = CheckBoxSaveFrames->isChecked(), avi = CheckBoxCreateAVI->isChecked();
    if (saveFrames && !platform::DirectoryExists(Text(EditFramesPath))) {
        Error("Please specify a valid frames save path.");
        return;
    }
    const std::string movieFolder = FolderOf(Text(EditMovieFilename));
    // A movie name without a folder is refused, so the bare default name needs a folder chosen
    // first.
    if (avi && !(movieFolder.empty() ? false : platform::DirectoryExists(movieFolder))) {
        Error("Please specify a valid movie save path.");
        return;
    }
    int32_t w = 0, h = 0, total = -1;
    if (!TryStrToInt(Text(EditFrameW), w) || !TryStrToInt(Text(EditFrameH), h)) {
        Error("Illegal input parameter(s). Please verify and try again.");
        return;
    }
    if (w < 100 || w > 2500 || h < 100 || h > 2500) {
        Error("Movie dimensions out of range. Please verify and try again.");
        return;
    }
    // The preview lets an unreadable duration pass; a recording stops on it.
    if (!TotalTime(total)) {
        Error("Illegal input parameter(s). Please verify and try again.");
        return;
    }
    // A folder that gives no frame would leave a movie of none: say so
    // before anything is asked or written.
    if ((avi || saveFrames) &&
        TB8ControlerAnimation::Instance()->Start(Folder, SpinEditFPS->value(), total, 0.75) <= 0) {
        // The last recording's frames and count are no longer this one's.
        frameFiles_.clear();
        if (writer_) writer_->Reset();
        Error(kNothingToRecord);
        return;
    }
    // No: nothing is recorded and the movie there stays as it is.
    if (avi && platform::FileExists(Text(EditMovieFilename)) && !MayReplaceMovie(Text(EditMovieFilename)))
        return;
    // Record runs Start again with the map's real aspect. The 0.75 used for the check above
    // changes only the height of the rectangles, not how many there are.
    Record();
}

void TB8GuiAnimationDialog::Record() {
    TQMOBaseMapper* map = MainMap ? MainMap() : nullptr;
    if (!map) return;
    const bool saveFrames = CheckBoxSaveFrames->isChecked(), avi = CheckBoxCreateAVI->isChecked();
    const bool bmp = CheckBoxSaveAsBMP->isChecked();
    const int32_t w = ReadInt(EditFrameW, 640), h = ReadInt(EditFrameH, 480);
    int32_t total = -1;
    TotalTime(total);
    SetControlsEnabled(false);
    TQCursorManager::Instance()->PushCursor(crHourGlass);
    TB8ControlerAnimation* animation = TB8ControlerAnimation::Instance();
    const int32_t n = animation->Start(Folder, SpinEditFPS->value(), total, MapAspect(*map));
    State = stRecording;
    // The list must hold this run's files only, because a discarded run deletes every file in it.
    frameFiles_.clear();
    std::string failure;
    if (avi) {
        if (!writer_) writer_ = std::make_unique<platform::TQSAviWriter>();
        writer_->Width = w;
        writer_->Height = h;
        writer_->FrameRate = SpinEditFPS->value();
        // On failure the state keeps the loop below from starting, and the clean-up after it still
        // runs.
        if (!writer_->OpenMovie(Text(EditMovieFilename))) {
            State = stMovieFailed;
            failure = writer_->LastError();
        }
    }
    const std::string folder = WithDelimiter(Text(EditFramesPath));
    // Read once, so that the frames of one recording share a time stamp and differ only in their
    // number.
    const double started = platform::Now();
    platform::TBitmap32 frame;
    // A frame that raises ends the recording as a failed one: what was
    // written goes, the dialog is usable again and the user is told.
    std::string raised;
    int captured = 0;
    try {
    for (int i = 1; i <= n && State == stRecording; ++i) {
        setWindowTitle(Q(Progress("Animating", i, n)));
        map->SetViewRect(animation->GetFrameRect(i), true, false);
        // The order matters: set the view, let the map paint it, then copy the map's buffer in
        // CaptureFrame.
        map->Repaint();
        if (CaptureFrame(*map, frame, w, h)) {
            // Frames without a usable buffer are passed over and not counted, while i goes on, so
            // file numbers can have gaps.
            ++captured;
            // A frame the movie did not take ends the recording: a shorter
            // movie must not pass for the whole one.
            if (avi && !writer_->AddFrame(frame)) {
                failure = writer_->LastError();
                State = stMovieFailed;
                break;
            }
            if (saveFrames) {
                const std::string file = FrameFileName(folder, started, i, bmp);
                if (bmp)
                    platform::SaveBitmapFile(frame, file);
                else
                    platform::SaveBitmapAsJpeg(frame, platform::TPixelFormat::pf24bit, file, 75);
                // Only files that are really there are listed, as this list is what a discard
                // removes.
                if (platform::FileExists(file)) frameFiles_.push_back(file);
            }
        }
        // Cancel arrives here. On the last frame it still discards the recording, because State is
        // read again after the loop.
        QApplication::processEvents();
        if (OnFrameRecorded) OnFrameRecorded(i);
    }
    } catch (const std::exception& e) {
        raised = e.what();
    } catch (...) {
        raised = "Unknown error";
    }
    // Also covers a cancelled run that then raised: it is reported as failed, not passed over in
    // silence.
    if (!raised.empty()) State = stMovieFailed;
    // Not one frame captured: no movie of 0 frames is left, and the user
    // is told why nothing was written.
    const bool empty = captured == 0 && State == stRecording;
    const bool discard = State == stCancelling || State == stMovieFailed || empty;
    // A movie that would not open comes here too and is reset.
    if (avi && writer_) {
        if (discard)
            writer_->Reset(); // its unfinished file goes; an older movie of the name stays
        else if (!writer_->CloseMovie())
            failure = writer_->LastError(), State = stMovieFailed;
    }
    if (discard) {
        for (const std::string& file : frameFiles_) platform::DeleteFile(file);
        frameFiles_.clear();
    }
    setWindowTitle(Q(kCaption));
    TQCursorManager::Instance()->PopCursor();
    SetControlsEnabled(true);
    // Tested first, since an exception also sets stMovieFailed and would otherwise be reported as
    // an AVI error with no text.
    if (!raised.empty())
        Error("Error recording the animation (" + raised + ")");
    else if (empty)
        Error(n > 0 ? kNothingCaptured : kNothingToRecord);
    else if (State == stMovieFailed)
        Error("Error recording AVI (" + failure + ")");
    // Only now, because the choice of message above depends on State.
    State = stIdle;
}

bool TB8GuiAnimationDialog::CaptureFrame(TQMOBaseMapper& map, platform::TBitmap32& frame, int width, int height) {
    // False means no picture was taken and leaves frame as it was, so the caller must not use it.
    if (!map.BufferValid() || map.Buffer().Empty() || width < 1 || height < 1) return false;
    const TRect client{0, 0, map.Width(), map.Height()};
    const TRect part = FitRectAspect(TRect{0, 0, width, height}, client, 0, false, false);
    if (part.Right <= part.Left || part.Bottom <= part.Top) return false;
    frame.SetSize(width, height);
    // The painter ends with this function, so the frame is complete before the caller hands it on.
    QPainter p(&frame.Image());
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Stretches part over the whole frame, so each picture has exactly the size given to the movie
    // writer.
    p.drawImage(QRect(0, 0, width, height), map.Buffer().Image(),
                QRect(part.Left, part.Top, part.Right - part.Left, part.Bottom - part.Top));
    return true;
}

std::string TB8GuiAnimationDialog::FrameFileName(const std::string& folder, double now, int n, bool bmp) {
    // The local date-time as days since 30 December 1899.
    const double secondsTotal = std::floor(now * 86400.0 + 0.5);
    // The time was rounded to whole seconds before the split, so date and clock agree. For 45292.5
    // this gives 45292 days and 43200 seconds, noon.
    int64_t days = int64_t(std::floor(secondsTotal / 86400.0));
    int64_t secs = int64_t(secondsTotal) - days * 86400;
    // Civil date from a day count (days from 1970-01-01).
    int64_t z = days - 25569 + 719468;
    // An era is 400 years, 146097 days, counted in years that begin on 1 March, so that a leap day
    // comes last. The z - 146096 makes the division round down for days before the first era. Day
    // 45292 gives z = 739191, era 5, doe 8706, yoe 23 and doy 306.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March as 0. Here doy 306 gives mp 10, which is January, day 1.
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the year that began the March before, so they take one more:
    // 23 + 2000 + 1 = 2024.
    const int y = int(yoe + era * 400 + (m <= 2));
    // Two-digit year, month, day, hour, minute and second: the example reads 240101120000, and
    // frame 7 as a JPEG becomes TAR240101120000_7.jpg.
    const std::string stamp = Two(y % 100) + Two(m) + Two(d) + Two(int(secs / 3600)) + Two(int(secs / 60 % 60)) +
                              Two(int(secs % 60));
    return WithDelimiter(folder) + "TAR" + stamp + "_" + std::to_string(n) + (bmp ? ".bmp" : ".jpg");
}
