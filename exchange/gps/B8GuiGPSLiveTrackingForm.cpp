/*
 * Runs the small live-tracking window and its settings dialog, and draws the current track over
 * the map. Positions come from the GPSBabel tracker or from a timed replay of a selected track,
 * and both sources end in HandleRecord, which decides whether a fix is rejected, merely shown,
 * appended or put in place of the last point. Showing the window hooks it to the message bus, the
 * track's observers and the map overlay; Leave undoes that on closing and destruction. Closing
 * while the tracker runs takes two passes, joined by the Closing flag. Settings live in the
 * registry between runs.
 */
#include "exchange/gps/B8GuiGPSLiveTrackingForm.h"
#include "platform/gui/QtConvert.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "display/painters/QControlerRenderVectorBase.h"
#include "display/view/B8ControlerRenderOverlay.h"
#include "exchange/gps/B8GuiGPSPointForm.h"
#include "exchange/gps/QSGPSBabelNMEATracker.h"
#include "foundation/app/B8ControlerMsg.h"
#include "foundation/app/QAppControl.h"
#include "foundation/files/QControlerIO.h"
#include "foundation/objects/QObserver.h"
#include "mapdata/coords/B8ProjectionInfo.h"
#include "mapdata/objects/CMapTypes.h"
#include "mapdata/objects/QMOWorldRect.h"
#include "mapdata/trees/B8ControlerDataAccess.h"
#include "platform/core/CodePage.h"
#include "platform/core/Registry.h"
#include "platform/gfx/Bitmap32.h"
#include "platform/gui/Clock.h"
#include "platform/gui/EventErrors.h"
#include "platform/gui/Timer.h"
#include "shell/actions/B8ControlerAction.h"

namespace {

using platform::ToQ;

using platform::ToQColor;
// Packs red into the low byte, then green, then blue, and drops alpha: red 255, green 128, blue 0
// gives 0x0080FF.
TColor FromQColor(const QColor& c) {
    return static_cast<TColor>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

// These strings are the registry value names that ReadSettings and WriteSettings share. Changing
// one makes the setting fall back to its default, because the value stored under the old name is
// no longer found.
const char kIntervalValue[] = "Live-tracking Min Interval (secs)";
const char kSensitivityValue[] = "Live-tracking Recording Sensitivity (m)";
const char kStraightValue[] = "Live-tracking Straight Line Sensitivity (cm)";
const char kAutoThinValue[] = "Live-tracking Auto Thin Points";
const char kLineColorValue[] = "Live-tracking Current Track Line Color";
const char kPositionColorValue[] = "Live-tracking Current Track Pos Color";
constexpr TQCChangeFlags kTrackMask = 66;
// A replay plays four fixes a second, whatever the time between them was when they were recorded.
constexpr uint32_t kReplayMs = 250;
constexpr platform::TColor32 kBlack32 = 0xFF000000u;

// 2^30 leaves half the int range free, so the two-pixel shadow shift and the one-pixel steps
// around a dot cannot overflow.
constexpr int32_t kFarPixel = 1 << 30;

// Reading and writing both take their path from here, so they agree on the key. The fixed path
// serves when there is no application object, for example when the window is used on its own.
std::string RegistryKeyPath() {
    TQAppControl* app = TQAppControl::AccessInstance(0);
    return app ? app->RegistryKey() : std::string("Software\\Brakon\\");
}

// The images of the tool bar: 0 start, 1 follow, 2 record, 3 save, 4 clear,
// 5 settings, 6 stop, 7 following, 8 recording. Disabled looks come from Qt.
QIcon TrackingImage(int index) {
    // A new pixmap has undefined contents, so it is filled with transparency before anything is
    // drawn. The size matches the 32 x 32 icon size the constructor gives the buttons.
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor dark(40, 40, 40), off(150, 150, 150);
    // The on and off looks of follow and record share one drawing and differ just in colour. Index
    // 5 has no case of its own and is drawn by the default branch, as any unknown index would be.
    switch (index) {
    case 0:
        p.setBrush(QColor(20, 150, 40));
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygon({QPoint(9, 5), QPoint(27, 16), QPoint(9, 27)}));
        break;
    case 6:
        p.setBrush(QColor(200, 30, 30));
        p.setPen(Qt::NoPen);
        p.drawRect(8, 8, 16, 16);
        break;
    case 1:
    case 7:
        p.setPen(QPen(index == 7 ? QColor(0, 90, 200) : off, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPoint(16, 16), 9, 9);
        p.drawLine(16, 2, 16, 10);
        p.drawLine(16, 22, 16, 30);
        p.drawLine(2, 16, 10, 16);
        p.drawLine(22, 16, 30, 16);
        break;
    case 2:
    case 8:
        p.setPen(QPen(dark, 1));
        p.setBrush(index == 8 ? QColor(220, 30, 30) : off);
        p.drawEllipse(QPoint(16, 16), 10, 10);
        break;
    case 3:
        p.setPen(QPen(dark, 2));
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(6, 6, 20, 20);
        p.setBrush(Qt::white);
        p.drawRect(10, 6, 12, 8);
        break;
    case 4:
        p.setPen(QPen(QColor(190, 30, 30), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(8, 8, 24, 24);
        p.drawLine(24, 8, 8, 24);
        break;
    default:
        p.setPen(QPen(dark, 3));
        p.setBrush(QColor(200, 200, 200));
        p.drawEllipse(QPoint(16, 16), 10, 10);
        p.setBrush(Qt::white);
        p.drawEllipse(QPoint(16, 16), 4, 4);
        break;
    }
    return QIcon(pixmap);
}

// The time of day is the fractional part of a day count: 45000.25 leaves 0.25, which is 21600
// seconds and gives 06:00:00. The tiny addition keeps a whole second from being floored to the one
// before when its fraction falls just short in binary. If that carries the sum to 86400, the
// remainder by 24 turns the hour back to 00.
QString TimeText(double dateTime) {
    const double fraction = dateTime - std::floor(dateTime);
    int64_t seconds = static_cast<int64_t>(std::floor(fraction * 86400.0 + 1e-6));
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

// The panel text of a value: rounded, empty for the no-value.
QString ValueText(float value) {
    // The no-value is narrowed to float first, so that both sides are compared in the same
    // precision. Infinities and NaN are turned away here because converting them to long is
    // undefined.
    if (value == static_cast<float>(kGpsNoValue) || !std::isfinite(value)) return {};
    // Halves go to the even neighbour, as the rest of the program rounds.
    return QString::number(static_cast<long>(std::nearbyint(value)));
}

// The distance of p from the segment a-b.
double SegmentDistance(TPoint p, TPoint a, TPoint b) {
    // Projects p onto the line through a and b, limits the foot to the segment and measures from
    // there. For a (0,0), b (10,0) and p (14,3), t is 1.4, limited to 1, so the distance is taken
    // from b and is 5. When a and b coincide, t stays 0 and the result is the distance from a,
    // with no division by zero. Coordinates become double before subtracting, so far-apart points
    // cannot overflow.
    const double dx = double(b.X) - a.X, dy = double(b.Y) - a.Y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((double(p.X) - a.X) * dx + (double(p.Y) - a.Y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.X + t * dx - p.X, ey = a.Y + t * dy - p.Y;
    return std::sqrt(ex * ex + ey * ey);
}

// The label is owned by its parent widget, which deletes it; the caller still has to place it in a
// layout.
QLabel* Panel(QWidget* parent, const char* hint) {
    auto* label = new QLabel(parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(hint);
    label->setMinimumHeight(20);
    return label;
}

} // namespace

// --- settings dialog ---------------------------------------------------------------------

TB8GuiGPSLiveTrackOptionsForm::TB8GuiGPSLiveTrackOptionsForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Live-tracking Settings");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(234, 263);
    auto* layout = new QVBoxLayout(this);
    auto* recording = new QGroupBox("Recording", this);
    auto* grid = new QGridLayout(recording);
    // The range is set before the value, because a spin box limits a value to the range in force
    // and starts out with 0 to 99.
    auto spin = [recording](int low, int high, int value) {
        auto* edit = new QSpinBox(recording);
        edit->setRange(low, high);
        edit->setValue(value);
        return edit;
    };
    IntervalEdit = spin(1, 20, 4);
    SensitivityEdit = spin(1, 20, 3);
    StraightLineEdit = spin(20, 200, 50);
    grid->addWidget(new QLabel("Point Time Interval (s)", recording), 0, 0);
    grid->addWidget(IntervalEdit, 0, 1);
    grid->addWidget(new QLabel("New Point Sensitivity (m)", recording), 1, 0);
    grid->addWidget(SensitivityEdit, 1, 1);
    grid->addWidget(new QLabel("Straight Line Sensitivity (cm)", recording), 2, 0);
    grid->addWidget(StraightLineEdit, 2, 1);
    AutoThinBox = new QCheckBox("Automatically Thin Points", recording);
    AutoThinBox->setChecked(true);
    grid->addWidget(AutoThinBox, 3, 0, 1, 2);
    layout->addWidget(recording);
    auto* display = new QGroupBox("Current Track Display", this);
    auto* colours = new QGridLayout(display);
    // A plain label has no clicked signal, so the dialog watches the swatches through its event
    // filter, which tells them apart by pointer.
    auto swatch = [this, display]() {
        auto* s = new QLabel(display);
        s->setFixedSize(40, 18);
        s->setFrameStyle(QFrame::Box | QFrame::Plain);
        s->setAutoFillBackground(true);
        s->installEventFilter(this);
        return s;
    };
    LineSwatch = swatch();
    PositionSwatch = swatch();
    colours->addWidget(new QLabel("Line Color", display), 0, 0);
    colours->addWidget(LineSwatch, 0, 1);
    colours->addWidget(new QLabel("Current Position Color", display), 1, 0);
    colours->addWidget(PositionSwatch, 1, 1);
    layout->addWidget(display);
    auto* ok = new QPushButton("&OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Gives both swatches a defined colour until the caller sets the real ones. It has to follow
    // the creation of the swatches, since the setters restyle them.
    SetLineColor(0);
    SetPositionColor(0);
    // Returns false and leaves the colour untouched when the user cancels, which Qt reports as an
    // invalid colour. Being a replaceable function, it lets the dialog run without a real colour
    // picker.
    ChooseColor = [this](TColor& color) {
        const QColor chosen = QColorDialog::getColor(ToQColor(color), this);
        if (!chosen.isValid()) return false;
        color = FromQColor(chosen);
        return true;
    };
}

int TB8GuiGPSLiveTrackOptionsForm::GetInterval() const { return IntervalEdit->value(); }
// The spin box limits what it is given, so an interval of 0 from the registry shows as 1 and is
// taken over as 1 once the user accepts the dialog. The other two numeric setters behave alike
// within their own ranges.
void TB8GuiGPSLiveTrackOptionsForm::SetInterval(int seconds) { IntervalEdit->setValue(seconds); }
int TB8GuiGPSLiveTrackOptionsForm::GetSensitivity() const { return SensitivityEdit->value(); }
void TB8GuiGPSLiveTrackOptionsForm::SetSensitivity(int metres) { SensitivityEdit->setValue(metres); }
int TB8GuiGPSLiveTrackOptionsForm::GetStraightLineSensitivity() const { return StraightLineEdit->value(); }
void TB8GuiGPSLiveTrackOptionsForm::SetStraightLineSensitivity(int cm) { StraightLineEdit->setValue(cm); }
bool TB8GuiGPSLiveTrackOptionsForm::GetAutoThin() const { return AutoThinBox->isChecked(); }
void TB8GuiGPSLiveTrackOptionsForm::SetAutoThin(bool value) { AutoThinBox->setChecked(value); }

// The colour is kept in a field as well as in the style sheet, so that SwatchPressed can offer the
// exact current value to the picker.
void TB8GuiGPSLiveTrackOptionsForm::SetLineColor(TColor color) {
    lineColor_ = color;
    LineSwatch->setStyleSheet(QString("background-color: %1").arg(ToQColor(color).name()));
}

void TB8GuiGPSLiveTrackOptionsForm::SetPositionColor(TColor color) {
    positionColor_ = color;
    PositionSwatch->setStyleSheet(QString("background-color: %1").arg(ToQColor(color).name()));
}

// Takes 0 for the line colour and anything else for the position colour. The picker works on a
// copy, so a cancelled choice changes neither the field nor the swatch.
void TB8GuiGPSLiveTrackOptionsForm::SwatchPressed(int which) {
    TColor color = which == 0 ? lineColor_ : positionColor_;
    if (!ChooseColor || !ChooseColor(color)) return;
    if (which == 0)
        SetLineColor(color);
    else
        SetPositionColor(color);
}

// A handled press is consumed by returning true. The work runs inside RunReportingErrors because
// an exception must not travel out through Qt's event dispatch.
bool TB8GuiGPSLiveTrackOptionsForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && (watched == LineSwatch || watched == PositionSwatch)) {
        platform::RunReportingErrors([&] { SwatchPressed(watched == LineSwatch ? 0 : 1); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// --- the window ----------------------------------------------------------------------------

TB8GuiGPSLiveTrackingForm::TB8GuiGPSLiveTrackingForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      Tracker(std::make_unique<TQSGPSBabelNMEATracker>()),
      Track(std::make_unique<TB8GpsQMOProxy>(nullptr, 0, "Current Track")) {
    setWindowTitle("Real-time Tracking");
    // A tool window of the main window: left open, it must not keep the
    // program running once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(QFont("Tahoma", 8));
    resize(309, 147);
    // An empty rectangle means that no map view has been reported yet; HandleRecord then centres
    // on the first fix if following is on.
    ViewRect = kEmptyRect;
    Track->SetDataKind(gdkTrack);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(1);
    // Builds one tool button and binds it to a member function. The click goes through
    // RunReportingErrors, so a handler that throws does not unwind into Qt.
    auto button = [this, bar](const char* hint, bool check, void (TB8GuiGPSLiveTrackingForm::*slot)()) {
        auto* b = new QToolButton(this);
        b->setFixedSize(47, 46);
        b->setIconSize(QSize(32, 32));
        b->setToolTip(hint);
        b->setCheckable(check);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this,
                [this, slot] { platform::RunReportingErrors([&] { (this->*slot)(); }); });
        bar->addWidget(b);
        return b;
    };
    StartButton = button("Start/Stop Live-tracking", false, &TB8GuiGPSLiveTrackingForm::StartStopClicked);
    bar->addSpacing(6);
    FollowButton = button("Follow Live-tracking", true, &TB8GuiGPSLiveTrackingForm::FollowClicked);
    RecordButton = button("Record Live-tracking", true, &TB8GuiGPSLiveTrackingForm::RecordClicked);
    bar->addSpacing(6);
    SaveButton = button("Save Current Track", false, &TB8GuiGPSLiveTrackingForm::SaveClicked);
    ClearButton = button("Clear Current Track", false, &TB8GuiGPSLiveTrackingForm::ClearClicked);
    bar->addSpacing(6);
    SettingsButton = button("Live-tracking Settings...", false, &TB8GuiGPSLiveTrackingForm::SettingsClicked);
    bar->addStretch();
    layout->addLayout(bar);

    auto* lists = new QHBoxLayout;
    ProtocolList = new QComboBox(this);
    PortList = new QComboBox(this);
    lists->addWidget(ProtocolList);
    lists->addWidget(PortList, 1);
    layout->addLayout(lists);

    auto* panels = new QGridLayout;
    panels->setSpacing(2);
    // The captions and the array of panels below are matched by index, so a new panel needs its
    // entry at the same place in both.
    const char* names[] = {"Elevation", "Speed", "Bearing", "Total Points"};
    ElevationPanel = Panel(this, "Current GPS Elevation");
    SpeedPanel = Panel(this, "Current GPS Speed");
    BearingPanel = Panel(this, "Current GPS Bearing");
    PointsPanel = Panel(this, "Current GPS Track Points");
    QLabel* all[] = {ElevationPanel, SpeedPanel, BearingPanel, PointsPanel};
    for (int i = 0; i < 4; ++i) {
        panels->addWidget(new QLabel(names[i], this), 0, i, Qt::AlignHCenter);
        panels->addWidget(all[i], 1, i);
    }
    layout->addLayout(panels);
    MessagePanel = new QLabel(kLiveTrackingIdleText, this);
    MessagePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    MessagePanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A double click on the message line starts or stops a replay, and it reaches the window
    // through this filter.
    MessagePanel->installEventFilter(this);
    layout->addWidget(MessagePanel);

    TQStringList protocols;
    TQSGPSBabelNMEATracker::ListProtocols(protocols);
    // Items are added in the tracker's own order, because the list index is handed back to it as
    // the protocol number.
    for (const std::string& p : protocols) ProtocolList->addItem(ToQ(p));
    ProtocolList->setCurrentIndex(Tracker->Protocol);
    FillPorts();
    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // refilling the lists in code does not call back into these handlers.
    connect(ProtocolList, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { platform::RunReportingErrors([&] { ProtocolChanged(i); }); });
    connect(PortList, qOverload<int>(&QComboBox::activated), this,
            [this](int i) { platform::RunReportingErrors([&] { PortChanged(i); }); });

    // The callbacks hold a bare pointer to this window, which is why the destructor gets rid of
    // the tracker before the widgets and the track go.
    Tracker->OnStateChanged = [this](TQSGPSBabelNMEATracker*) { TrackerStateChanged(); };
    Tracker->OnMessage = [this](TQSGPSBabelNMEATracker*) { TrackerMessage(); };
    Tracker->OnPosition = [this](TQSGPSBabelNMEATracker*) { TrackerPosition(); };
    if (TQControlerIO* io = TQControlerIO::AccessInstance(0)) {
        std::string folder = io->GetAppDataFolder();
        if (!folder.empty()) {
            // Adds the separator if it is missing, so both "C:/Data" and "C:/Data/" lead to
            // "C:/Data/GPSBabel/". Without an IO controller or a data folder the tracker keeps the
            // folder it already has.
            if (folder.back() != '/') folder += '/';
            Tracker->SetFolder(folder + "GPSBabel/");
        }
    }

    Confirm = [this](const std::string& text) {
        return QMessageBox::question(this, windowTitle(), ToQ(text), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    ShowInfo = [this](const std::string& text) { QMessageBox::information(this, windowTitle(), ToQ(text)); };
    RunModal = [](QDialog& dialog) { return dialog.exec(); };
    // Looks the selection up at the moment of the double click. Without an action table, or with
    // no selection function set in it, the answer is null and no replay starts.
    SelectedItem = []() -> TQCItem* {
        auto* table = dynamic_cast<TB8ControlerAction*>(TB8ControlerActionBase::AccessInstance(0));
        return table && table->GetSelection ? table->GetSelection(apCurrent) : nullptr;
    };
    ReadSettings();
    // These two touch the buttons, the panels, the tracker and the track, so they can run only
    // after all of those exist.
    RefreshImages();
    RefreshPanels();
}

TB8GuiGPSLiveTrackingForm::~TB8GuiGPSLiveTrackingForm() {
    // Settings are saved first, while the members still hold them. Leave then removes the bus
    // handlers, subscriptions and paint layer that point at this window, so destroying the track
    // later cannot call back into a half-destroyed object.
    WriteSettings();
    Leave();
    ReplayTimer.reset();
    // The tracker goes first: a running GPSBabel is killed without events.
    Tracker.reset();
}

void TB8GuiGPSLiveTrackingForm::ReadSettings() {
    platform::Registry key(platform::RegRoot::CurrentUser);
    if (!key.OpenKeyReadOnly(RegistryKeyPath())) return;
    // Each number is read in its own try block, so a value of the wrong type keeps its default and
    // does not stop the others from loading. A missing value leaves the variable as it was.
    auto number = [&key](const char* name, double& value) {
        try {
            if (key.ValueExists(name)) value = key.ReadInteger(name);
        } catch (const std::exception&) {
        }
    };
    number(kIntervalValue, MinInterval);
    number(kSensitivityValue, Sensitivity);
    number(kStraightValue, StraightLineSensitivity);
    try {
        if (key.ValueExists(kAutoThinValue)) AutoThin = key.ReadBool(kAutoThinValue);
    } catch (const std::exception&) {
    }
    // Colours take a detour through double because the helper fills doubles. A double holds a
    // 32-bit integer exactly, so nothing is lost on the way.
    double line = LineColor, position = PositionColor;
    number(kLineColorValue, line);
    number(kPositionColorValue, position);
    LineColor = static_cast<TColor>(line);
    PositionColor = static_cast<TColor>(position);
}

// The key is created if it is absent, and if that fails the settings are silently not saved. The
// numbers are stored as integers with halves going to even, so an interval of 2.5 would come back
// as 2.
void TB8GuiGPSLiveTrackingForm::WriteSettings() {
    platform::Registry key(platform::RegRoot::CurrentUser);
    if (!key.OpenKey(RegistryKeyPath(), true)) return;
    key.WriteInteger(kIntervalValue, static_cast<int32_t>(std::nearbyint(MinInterval)));
    key.WriteInteger(kSensitivityValue, static_cast<int32_t>(std::nearbyint(Sensitivity)));
    key.WriteInteger(kStraightValue, static_cast<int32_t>(std::nearbyint(StraightLineSensitivity)));
    key.WriteBool(kAutoThinValue, AutoThin);
    key.WriteInteger(kLineColorValue, static_cast<int32_t>(LineColor));
    key.WriteInteger(kPositionColorValue, static_cast<int32_t>(PositionColor));
}

// The current index is set last, because clearing the list drops the selection and an index means
// nothing before the items are there.
void TB8GuiGPSLiveTrackingForm::FillPorts() {
    PortList->clear();
    for (const std::string& p : Tracker->Ports) PortList->addItem(ToQ(p));
    PortList->setCurrentIndex(Tracker->PortIndex);
}

// The tracker must change first: FillPorts reads both the port names and the chosen port back from
// it.
void TB8GuiGPSLiveTrackingForm::ProtocolChanged(int index) {
    Tracker->SetProtocol(index);
    FillPorts();
}

void TB8GuiGPSLiveTrackingForm::PortChanged(int index) { Tracker->SetPortIndex(index); }

void TB8GuiGPSLiveTrackingForm::FollowClicked() {
    // Qt has already flipped a checkable button when clicked arrives, so isChecked gives the new
    // state.
    Follow = FollowButton->isChecked();
    RefreshImages();
}

// Recording can be switched in the middle of a run. HandleRecord reads the flag at each fix, and
// with it off the position still moves while the track stays as it is.
void TB8GuiGPSLiveTrackingForm::RecordClicked() {
    RecordTrack = RecordButton->isChecked();
    RefreshImages();
}

void TB8GuiGPSLiveTrackingForm::SetMessage(const std::string& caption) { MessagePanel->setText(ToQ(caption)); }

void TB8GuiGPSLiveTrackingForm::StartStopClicked() {
    // The button is locked before the tracker is asked to change, so a second click cannot land in
    // between. TrackerStateChanged unlocks it once the new state is reported.
    StartButton->setEnabled(false);
    Tracker->SetRunning(!Tracker->IsRunning());
    // A start that could not begin (no GPSBabel) leaves the button usable.
    if (!Tracker->IsRunning()) StartButton->setEnabled(true);
    SetMessage(Tracker->IsRunning() ? " Starting live-tracking..." : " Closing live-tracking...");
    RefreshImages();
}

// This also settles whether Save and Clear may be used: neither while tracking runs nor while the
// window waits to close. It must therefore come after EnableControls(true), which would otherwise
// leave them enabled.
void TB8GuiGPSLiveTrackingForm::RefreshImages() {
    const bool running = Tracker->IsRunning();
    StartButton->setIcon(TrackingImage(running ? 6 : 0));
    FollowButton->setIcon(TrackingImage(Follow ? 7 : 1));
    RecordButton->setIcon(TrackingImage(RecordTrack ? 8 : 2));
    SaveButton->setIcon(TrackingImage(3));
    ClearButton->setIcon(TrackingImage(4));
    SettingsButton->setIcon(TrackingImage(5));
    SaveButton->setEnabled(!running && !Closing);
    ClearButton->setEnabled(!running && !Closing);
}

// The values come from the last point of the track and not from the current position, so with
// recording off they stay at the last recorded fix. An empty track, or a point that cannot be
// read, clears the three value panels.
void TB8GuiGPSLiveTrackingForm::RefreshPanels() {
    const int32_t count = Track->GetPointCount();
    PointsPanel->setText(QString::number(count));
    TB8GpsPointRecord last;
    if (count > 0 && Track->GetPoint(count - 1, last)) {
        ElevationPanel->setText(ValueText(last.Altitude));
        SpeedPanel->setText(ValueText(last.Speed));
        BearingPanel->setText(ValueText(last.Heading));
    } else {
        ElevationPanel->clear();
        SpeedPanel->clear();
        BearingPanel->clear();
    }
}

void TB8GuiGPSLiveTrackingForm::SaveClicked() {
    if (Track->GetPointCount() == 0) {
        if (ShowInfo) ShowInfo("Current track does not contain any GPS points to save");
        return;
    }
    TB8ControlerDataAccess* data = TB8ControlerDataAccess::AccessInstance(0);
    TQC* root = data ? data->GpsRoot : nullptr;
    if (!root) return;
    TQC* folder = nullptr;
    // Looks among the direct children of the GPS root and stops at the first folder with this
    // name, so repeated saves gather in one folder. Items of another class are passed over even if
    // they bear the name.
    for (int i = 0; i < root->GetChildCount() && !folder; ++i) {
        auto* child = dynamic_cast<TB8GpsQMOProxyFolder*>(root->GetChild(i));
        if (child && SameTextAscii(child->GetDisplayName(), "Live-tracking")) folder = child;
    }
    if (!folder) {
        folder = dynamic_cast<TQC*>(root->AddChildOfClass(&TB8GpsQMOProxyFolder::StaticClass()));
        if (!folder) return;
        folder->SetDisplayName("Live-tracking");
    }
    auto* node = dynamic_cast<TB8GpsQMOProxy*>(folder->AddChildOfClass(&TB8GpsQMOProxy::StaticClass()));
    if (!node) return;
    node->SetDisplayName("Track " + FormatGpsDateTime(platform::Now()));
    // GetGpsData fills in the length, so it has to be a statement of its own: within a single call
    // the order in which arguments are evaluated is not fixed. The current track is left as it is,
    // so saving twice makes two nodes.
    int32_t used = 0;
    const uint8_t* block = Track->GetGpsData(used);
    node->SetGpsData(used, block);
    TB8ControlerMsg::Instance()->PostItem(this, node, 7, {msgShowInSidebar});
}

void TB8GuiGPSLiveTrackingForm::ClearClicked() {
    // An empty track needs no question. With no Confirm function set, the answer counts as no and
    // the points stay.
    if (Track->GetPointCount() == 0) return;
    if (!Confirm || !Confirm("Are you sure you want to clear the current track")) return;
    Track->ClearPoints(false, false);
    RefreshPanels();
    TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
}

void TB8GuiGPSLiveTrackingForm::SettingsClicked() {
    // Made on first use and then kept. The dialog has both a Qt parent and a unique_ptr, which
    // works because members are destroyed before the QWidget base: the dialog takes itself off the
    // parent's child list before the parent deletes its children.
    if (!OptionsForm) OptionsForm = std::make_unique<TB8GuiGPSLiveTrackOptionsForm>(this);
    TB8GuiGPSLiveTrackOptionsForm& form = *OptionsForm;
    // The fields are filled at each opening, so edits left over from a cancelled visit do not
    // reappear. The window's own values change only after the dialog is accepted.
    form.SetInterval(static_cast<int>(std::nearbyint(MinInterval)));
    form.SetSensitivity(static_cast<int>(std::nearbyint(Sensitivity)));
    form.SetStraightLineSensitivity(static_cast<int>(std::nearbyint(StraightLineSensitivity)));
    form.SetAutoThin(AutoThin);
    form.SetLineColor(LineColor);
    form.SetPositionColor(PositionColor);
    if (!RunModal || RunModal(form) != QDialog::Accepted) return;
    MinInterval = form.GetInterval();
    Sensitivity = form.GetSensitivity();
    StraightLineSensitivity = form.GetStraightLineSensitivity();
    AutoThin = form.GetAutoThin();
    LineColor = form.GetLineColor();
    PositionColor = form.GetPositionColor();
    TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
}

// Works as a toggle: a double click during a replay ends it, otherwise the selected track starts
// from its first point. Items that are not GPS tracks, and empty tracks, are ignored.
void TB8GuiGPSLiveTrackingForm::MessageDoubleClicked() {
    if (ReplayTimer && ReplayTimer->Enabled()) {
        StopReplay();
        return;
    }
    auto* node = dynamic_cast<TB8GpsQMOProxy*>(SelectedItem ? SelectedItem() : nullptr);
    if (!node || node->GetPointCount() == 0) return;
    StopReplay();
    // The node stays in the user's tree, where it may be deleted meanwhile.
    TQObserverManager::Instance()->Subscribe(
        this, node, TQObserverHandler::Method(this, &TB8GuiGPSLiveTrackingForm::ReplaySourceChanged), cfDestroying,
        true);
    ReplaySource = node;
    ReplayIndex = 0;
    // The timer is created once and reused; later replays simply enable it again.
    if (!ReplayTimer) {
        ReplayTimer = std::make_unique<platform::TTimer>();
        ReplayTimer->SetInterval(kReplayMs);
        ReplayTimer->OnTimer = [this](platform::TTimer*) {
            platform::RunReportingErrors([&] { ReplayTick(); });
        };
    }
    ReplayTimer->SetEnabled(true);
}

// May be called when nothing is playing. It has to know the source to end the subscription, so the
// pointer is cleared last.
void TB8GuiGPSLiveTrackingForm::StopReplay() {
    if (ReplayTimer) ReplayTimer->SetEnabled(false);
    if (ReplaySource)
        if (TQObserverManager* observers = TQObserverManager::AccessInstance(0))
            observers->Unsubscribe(this, ReplaySource,
                                   TQObserverHandler::Method(this, &TB8GuiGPSLiveTrackingForm::ReplaySourceChanged));
    ReplaySource = nullptr;
}

void TB8GuiGPSLiveTrackingForm::ReplaySourceChanged(TQObservedItem*, TQObservedItem*, uint32_t flags) {
    if (!(flags & cfDestroying)) return;
    // Its subscriptions go with it: only the pointer and the timer are ours.
    if (ReplayTimer) ReplayTimer->SetEnabled(false);
    ReplaySource = nullptr;
}

void TB8GuiGPSLiveTrackingForm::ReplayTick() {
    TB8GpsPointRecord point;
    // The count is asked for again at each tick, so a track that is shortened during its replay
    // ends the replay instead of being read past its end.
    if (!ReplaySource || ReplayIndex >= ReplaySource->GetPointCount() || !ReplaySource->GetPoint(ReplayIndex, point)) {
        StopReplay();
        return;
    }
    // The index moves on before the fix is handled, so a fix that raises an error is not tried
    // again at the next tick. Replayed fixes meet the same recording rules as live ones: at 250 ms
    // a tick, a minimum interval of 4 seconds lets through at most about one in 16.
    ++ReplayIndex;
    point.Time = platform::Now();
    HandleRecord(point);
}

bool TB8GuiGPSLiveTrackingForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MessagePanel && event->type() == QEvent::MouseButtonDblClick) {
        platform::RunReportingErrors([this] { MessageDoubleClicked(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Switches all the controls alike and knows nothing of the tracker. After enabling, showEvent has
// to narrow the result again for a running tracker.
void TB8GuiGPSLiveTrackingForm::EnableControls(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{StartButton, FollowButton, RecordButton, SaveButton, ClearButton,
                                                      SettingsButton, ProtocolList, PortList})
        w->setEnabled(enabled);
}

void TB8GuiGPSLiveTrackingForm::showEvent(QShowEvent* event) {
    StopReplay();
    // Undoes the disabling left by a close that had to wait for the tracker. The lines below then
    // lock the lists again if tracking runs, and RefreshImages does the same for Save and Clear.
    EnableControls(true);
    const bool running = Tracker->IsRunning();
    ProtocolList->setEnabled(!running);
    PortList->setEnabled(!running);
    RefreshImages();
    RefreshPanels();
    TQObserverManager::Instance()->Subscribe(
        this, Track.get(), TQObserverHandler::Method(this, &TB8GuiGPSLiveTrackingForm::TrackChanged), kTrackMask,
        true);
    TB8ControlerMsg* bus = TB8ControlerMsg::Instance();
    // A window can be shown again without having been closed, so the old handlers go before the
    // new ones are added. The paint layer below is treated in the same way, or the track would be
    // painted twice.
    bus->RemoveHandlers(this);
    bus->AddRectHandler(this, TB8MsgSet{msgMapViewChanged, msgMapViewSettled},
                        [this](void*, const TRect& rect, int32_t) { ViewRect = rect; });
    TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::Instance();
    overlay->RemovePaintLayers(this);
    overlay->AddPaintLayer(this, [this](TQMOPaintStruc& ps) { PaintOverlay(ps); });
    // Setting the check state in code does not emit clicked, so FollowClicked and RecordClicked do
    // not run here.
    FollowButton->setChecked(Follow);
    RecordButton->setChecked(RecordTrack);
    if (!running) SetMessage(kLiveTrackingIdleText);
    QWidget::showEvent(event);
}

// Runs on closing and again in the destructor, so it must bear being called twice. The singletons
// are tested for null because they may already be gone when the program shuts down. The paint
// layer is removed before the redraw is requested, so that the redraw comes out without the track.
void TB8GuiGPSLiveTrackingForm::Leave() {
    if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->RemoveHandlers(this);
    if (TQObserverManager* observers = TQObserverManager::AccessInstance(0)) observers->UnsubscribeAll(this);
    if (TB8ControlerRenderOverlay* overlay = TB8ControlerRenderOverlay::AccessInstance(0)) {
        overlay->RemovePaintLayers(this);
        if (TB8ControlerMsg* bus = TB8ControlerMsg::AccessInstance(0)) bus->Post(this, {msgMapOverlayChanged});
    }
}

void TB8GuiGPSLiveTrackingForm::closeEvent(QCloseEvent* event) {
    StopReplay();
    if (Tracker->IsRunning()) {
        // Stopping GPSBabel takes a poll: the window closes when the tracker
        // reports that it stopped; another request meanwhile is ignored.
        event->ignore();
        if (Closing) return;
        // Set before Stop is called, so the flag is in place however soon the tracker reports.
        // TrackerStateChanged then sees it and calls close() again; this second pass finds the
        // tracker stopped and reaches Leave.
        Closing = true;
        EnableControls(false);
        Tracker->Stop();
        return;
    }
    Leave();
    event->accept();
}

void TB8GuiGPSLiveTrackingForm::TrackChanged(TQObservedItem*, TQObservedItem*, uint32_t) {
    RefreshPanels();
    TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
}

void TB8GuiGPSLiveTrackingForm::TrackerStateChanged() {
    const bool running = Tracker->IsRunning();
    if (Closing && !running) {
        // Reset before closing, because the window object lives on and RefreshImages would keep
        // Save and Clear disabled at the next showing.
        Closing = false;
        close();
        // Quitting the program asks every window to close first, and this
        // one held that back while tracking stopped: with the main window
        // gone, the program now ends.
        if (!isVisible()) {
            // The program quits only if at least one parentless window that counts for quitting
            // exists and none of them is visible. This window has that attribute turned off, so it
            // does not count itself.
            bool mainWindows = false, showing = false;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->testAttribute(Qt::WA_QuitOnClose) && w->isWindow() && !w->parentWidget()) {
                    mainWindows = true;
                    showing = showing || w->isVisible();
                }
            if (mainWindows && !showing) QCoreApplication::quit();
        }
        return;
    }
    if (running) {
        ProtocolList->setEnabled(false);
        PortList->setEnabled(false);
        SetMessage(" Live-tracking started");
    } else {
        // Blanks the position when tracking ends. PaintOverlay judges by the time in this record
        // whether there is a position to mark, and the message below asks for the redraw.
        CurrentPosition = TB8GpsPointRecord();
        ProtocolList->setEnabled(true);
        PortList->setEnabled(true);
        SetMessage(kLiveTrackingIdleText);
        TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
    }
    StartButton->setEnabled(true);
    RefreshPanels();
    RefreshImages();
    MessagePanel->setToolTip({});
}

void TB8GuiGPSLiveTrackingForm::TrackerMessage() {
    MessagePanel->setToolTip(ToQ(Tracker->LastMessage));
    SetMessage(" " + Tracker->LastMessage);
}

void TB8GuiGPSLiveTrackingForm::TrackerPosition() {
    // The tracker's mark of an empty field is the GPS record's no-value.
    auto value = [](double v) {
        // The comparison is made on the double, before narrowing, since a value rounded to float
        // might no longer equal the tracker's mark.
        return static_cast<float>(v == kTrackerNoValue ? kGpsNoValue : v);
    };
    HandlePosition(Tracker->GetLatitude(), Tracker->GetLongitude(), value(Tracker->GetAltitude()),
                   value(Tracker->GetSpeed()), value(Tracker->GetHeading()));
}

int TB8GuiGPSLiveTrackingForm::HandlePosition(double latitude, double longitude, float altitude, float speed,
                                              float heading) {
    TB8GpsPointRecord fix;
    fix.Latitude = latitude;
    fix.Longitude = longitude;
    fix.Altitude = altitude;
    fix.Speed = speed;
    fix.Heading = heading;
    fix.Time = platform::Now();
    return HandleRecord(fix);
}

// Takes a fix through to the track and the map and returns what was done: 0 the fix was rejected,
// 1 only the current position moved, 2 a point was appended, 3 the last point was replaced by this
// one. Just the latitude, longitude, altitude, speed and heading of the fix are used; map
// coordinates and time are worked out afresh.
int TB8GuiGPSLiveTrackingForm::HandleRecord(const TB8GpsPointRecord& fix) {
    const double now = platform::Now();
    char hint[96];
    std::snprintf(hint, sizeof hint, ": %.6f,%.6f", fix.Latitude, fix.Longitude);
    const QString hintText = TimeText(now) + hint;
    // The text is shown before the fix is checked, so the user also sees the coordinates of a fix
    // that is then rejected.
    MessagePanel->setToolTip(hintText);
    MessagePanel->setText(" " + hintText);

    TPoint native{};
    int decision = 1;
    // The finite test comes first, so the conversion is never handed a NaN or an infinity. A fix
    // that cannot be converted to map coordinates is rejected as well.
    if (!std::isfinite(fix.Latitude) || !std::isfinite(fix.Longitude) ||
        !WGS84ToBNNative(fix.Latitude, fix.Longitude, native)) {
        decision = 0;
    } else if (RecordTrack) {
        const int32_t count = Track->GetPointCount();
        TB8GpsPointRecord last, beforeLast;
        const bool haveLast = count > 0 && Track->GetPoint(count - 1, last);
        // Times are fractions of a day, in which a second has no exact value, so the gap is
        // rounded to whole milliseconds: 3.9999999 seconds counts as 4. The absolute value lets
        // recording go on after the clock has been set back. The first point of a track has
        // nothing to wait for.
        const bool timePassed =
            !haveLast || std::llround(std::abs(now - last.Time) * platform::kMSecsPerDay) / 1000.0 >= MinInterval;
        // Map units are tenths of a metre, hence the division by 10: a move of 24 by 18 units is
        // 30 units, or 3 metres, and just meets a sensitivity of 3. Both this and the time test
        // must pass.
        const bool farEnough =
            !haveLast || std::hypot(double(native.X) - last.X, double(native.Y) - last.Y) / 10.0 >= Sensitivity;
        if (timePassed && farEnough) {
            decision = 2;
            // Asks whether the last point lies close enough to the straight line from the point
            // before it to the new fix. The limit is in centimetres and becomes map units by the
            // division: 50 gives 5. With points (0,0) and (100,3) and a fix at (200,0), the last
            // point is 3 units off the line, so it is replaced by the fix. This needs two points
            // already in the track.
            if (AutoThin && count >= 2 && Track->GetPoint(count - 2, beforeLast) &&
                SegmentDistance({last.X, last.Y}, {beforeLast.X, beforeLast.Y}, native) <
                    StraightLineSensitivity / 10.0)
                decision = 3;
        }
    }
    // A rejected fix leaves here, before the current position is touched, so the marker stays
    // where the last good fix put it.
    if (decision == 0) return 0;
    TB8GpsPointRecord record;
    record.X = native.X;
    record.Y = native.Y;
    record.Latitude = fix.Latitude;
    record.Longitude = fix.Longitude;
    record.Altitude = fix.Altitude;
    record.Speed = fix.Speed;
    record.Heading = fix.Heading;
    // The time of handling is stored, and the next fix measures its minimum interval from it.
    record.Time = now;
    record.NameIndex = -1;
    record.Icon = 1;
    // Set before the track changes, so that a redraw caused by the change already finds the new
    // position.
    CurrentPosition = record;
    if (decision == 2) {
        Track->AddPoint(record, "", true);
    } else if (decision == 3) {
        // A straight run keeps only its end points.
        Track->DeletePoint(Track->GetPointCount() - 1, false);
        Track->AddPoint(record, "", true);
    }
    RefreshPanels();
    bool recentre = ViewRect == kEmptyRect;
    // Following recentres only when the fix leaves the middle 90 percent of the view, so the map
    // does not move with each fix. For a view from 0 to 1000 the centre is 500 and the limit 450:
    // a fix at 940 leaves the map alone, one at 960 recentres it. The absolute values make the
    // test independent of whether top or bottom is the larger coordinate.
    if (!recentre && Follow) {
        const double cx = (double(ViewRect.Left) + ViewRect.Right) / 2, cy = (double(ViewRect.Top) + ViewRect.Bottom) / 2;
        const double hw = std::abs(double(ViewRect.Right) - ViewRect.Left) * 0.45;
        const double hh = std::abs(double(ViewRect.Top) - ViewRect.Bottom) * 0.45;
        recentre = std::abs(native.X - cx) > hw || std::abs(native.Y - cy) > hh;
    }
    if (Follow && recentre)
        TB8ControlerMsg::Instance()->PostPoint(this, native, 0, {msgMapCenterOn});
    else
        TB8ControlerMsg::Instance()->Post(this, {msgMapOverlayChanged});
    return decision;
}

// Returns whether anything was drawn. The track is converted to pixels once, then drawn as shadow,
// line and dots, with the position marker last so that it lies on top.
bool TB8GuiGPSLiveTrackingForm::PaintOverlay(TQMOPaintStruc& ps) {
    if (!ps.TargetBitmap) return false;
    const int32_t count = Track->GetPointCount();
    // The bounds are asked for only when there are points. The track and the marker are judged
    // separately, so the marker appears even if the whole track lies outside the view, and the
    // other way round.
    const bool trackMeets = count > 0 && WorldRectsIntersect(Track->GetBounds(), ps.WorldRect);
    const TPoint position{CurrentPosition.X, CurrentPosition.Y};
    const bool positionIn =
        CurrentPosition.Time != kGpsNoValue && PointInWorldRect(ps.WorldRect, position, true);
    if (!trackMeets && !positionIn) return false;

    if (PixelBuffer.size() < static_cast<size_t>(count)) PixelBuffer.reserve(static_cast<size_t>(count) + 1000);
    PixelBuffer.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        TB8GpsPointRecord r;
        Track->GetPoint(i, r);
        // A fix far out of a close view would saturate at the int limit, and
        // the shadow's shift would then overflow: a billion pixels is off
        // every screen all the same.
        const TPoint p = WorldToPixel(TPoint{r.X, r.Y}, ps.PixelRect, ps.WorldRect, ps.Scale);
        PixelBuffer[static_cast<size_t>(i)] = TPoint{std::clamp(p.X, -kFarPixel, kFarPixel),
                                                     std::clamp(p.Y, -kFarPixel, kFarPixel)};
    }
    TQControlerRenderVectorBase* vr = TQControlerRenderVectorBase::Instance();
    // The renderer is a shared object, so its settings are saved here and put back at the end. A
    // setting newly changed in this method must be added to both places, or it leaks into whatever
    // is painted next.
    const TColor lineColor = vr->LineColor, fillColor = vr->FillColor;
    const int32_t lineWidth = vr->LineWidth;
    const uint8_t lineStyle = vr->LineStyle, fillStyle = vr->FillStyle, opacity = vr->Opacity;
    // Drawn aliased whatever an earlier painter left set (the trip's route
    // turns anti-aliasing on): the same track every paint, and the smoothed
    // dots of 100,000 fixes took many times longer.
    const bool antiAlias = vr->AntiAlias;
    vr->AntiAlias = false;
    vr->BeginPaint(ps);
    // A single point makes no line and gets no dot; it shows only through the position marker.
    if (count > 1) {
        vr->LineWidth = 4;
        vr->LineStyle = 2;
        vr->FillColor = PositionColor;
        vr->FillStyle = 0;
        // The shadow: 2 pixels right and down, black, faint; the buffer is
        // shifted there and back rather than copied at every paint.
        auto shift = [this](int32_t d) {
            for (TPoint& p : PixelBuffer) {
                p.X += d;
                p.Y += d;
            }
        };
        // Each shift needs its reverse: the coloured line and the dots below use the same buffer
        // and would otherwise sit two pixels off.
        shift(2);
        vr->LineColor = 0;
        vr->Opacity = 65;
        vr->ApplyLineStyle(-1);
        vr->DrawPolyline(PixelBuffer.data(), count);
        shift(-2);
        vr->LineColor = LineColor;
        vr->Opacity = 255;
        vr->ApplyLineStyle(-1);
        vr->DrawPolyline(PixelBuffer.data(), count);
        // Each fix: a black 3 x 3 square outline, written by rows.
        platform::TBitmap32& bitmap = *ps.TargetBitmap;
        // The stride is counted in pixels here, as it is added to a pointer to 32-bit pixels.
        const int w = bitmap.Width(), h = bitmap.Height(), stride = bitmap.Stride();
        if (platform::TColor32* bits = bitmap.Bits())
            for (const TPoint& p : PixelBuffer) {
                // Points one pixel outside the bitmap are kept, because their square still reaches
                // in: a point at x = -1 paints column 0, and one at x = w paints column w - 1.
                if (p.X < -1 || p.Y < -1 || p.X > w || p.Y > h) continue;
                for (int dy = -1; dy <= 1; ++dy) {
                    const int y = p.Y + dy;
                    if (y < 0 || y >= h) continue;
                    platform::TColor32* row = bits + static_cast<size_t>(y) * stride;
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.X + dx;
                        // The centre is left out, so the line colour shows through the square.
                        // Columns are checked one by one because a square at the edge is only
                        // partly inside, and an unchecked write would land in a neighbouring row
                        // or outside the bitmap.
                        if ((dx != 0 || dy != 0) && x >= 0 && x < w) row[x] = kBlack32;
                    }
                }
            }
    }
    if (positionIn) {
        // No clamping is needed here, since the marker is drawn only for a position inside the
        // painted world rectangle.
        const TPoint c = WorldToPixel(position, ps.PixelRect, ps.WorldRect, ps.Scale);
        // The first corner is repeated to close the outline. Around (100,50) the points are
        // (100,38), (112,50), (100,62), (88,50) and (100,38) again.
        const TPoint diamond[5] = {{c.X, c.Y - 12}, {c.X + 12, c.Y}, {c.X, c.Y + 12}, {c.X - 12, c.Y}, {c.X, c.Y - 12}};
        vr->FillColor = PositionColor;
        vr->FillStyle = 0;
        vr->LineColor = 0;
        vr->LineWidth = 2;
        vr->LineStyle = 0;
        vr->Opacity = 255;
        vr->ApplyFillStyle();
        vr->DrawPolygon(diamond, 5);
    }
    vr->LineColor = lineColor;
    vr->FillColor = fillColor;
    vr->LineWidth = lineWidth;
    vr->LineStyle = lineStyle;
    vr->FillStyle = fillStyle;
    vr->Opacity = opacity;
    vr->AntiAlias = antiAlias;
    return true;
}
