#pragma once
// "Real-time Tracking": the small tool window that starts and stops live
// tracking, shows elevation, speed, bearing and the recorded points, lets
// the map follow the position, records a thinned current track, saves it
// into the GPS data tree, clears it, and replays a stored track. It draws
// the track and the position as an overlay layer of the map.
#include <QDialog>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base/QStrUtils.h"
#include "mapdata/trees/B8GpsData.h"
#include "platform/core/Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;
class TQCItem;
class TQObservedItem;
class TQSGPSBabelNMEATracker;
struct TQMOPaintStruc;
namespace platform {
class TTimer;
}

// "Live-tracking Settings".
class TB8GuiGPSLiveTrackOptionsForm : public QDialog {
public:
    explicit TB8GuiGPSLiveTrackOptionsForm(QWidget* parent = nullptr);

    int GetInterval() const;
    void SetInterval(int seconds);
    int GetSensitivity() const;
    void SetSensitivity(int metres);
    int GetStraightLineSensitivity() const;
    void SetStraightLineSensitivity(int centimetres);
    bool GetAutoThin() const;
    void SetAutoThin(bool value);
    TColor GetLineColor() const { return lineColor_; }
    void SetLineColor(TColor color);
    TColor GetPositionColor() const { return positionColor_; }
    void SetPositionColor(TColor color);

    // The colour dialog run when a swatch is pressed (true on OK).
    std::function<bool(TColor& color)> ChooseColor;
    // Presses a swatch: 0 the line colour, 1 the position colour.
    void SwatchPressed(int which);

    QSpinBox* IntervalEdit;
    QSpinBox* SensitivityEdit;
    QSpinBox* StraightLineEdit;
    QCheckBox* AutoThinBox;
    QLabel* LineSwatch;
    QLabel* PositionSwatch;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TColor lineColor_ = 0, positionColor_ = 0;
};

class TB8GuiGPSLiveTrackingForm : public QWidget {
public:
    explicit TB8GuiGPSLiveTrackingForm(QWidget* parent = nullptr);
    ~TB8GuiGPSLiveTrackingForm() override; // writes the settings

    std::unique_ptr<TB8GuiGPSLiveTrackOptionsForm> OptionsForm;
    std::unique_ptr<TQSGPSBabelNMEATracker> Tracker;
    bool Follow = true;
    bool RecordTrack = true;
    bool Closing = false;
    double MinInterval = 3;               // seconds
    double Sensitivity = 3;               // metres
    double StraightLineSensitivity = 50;  // centimetres
    bool AutoThin = true;
    std::unique_ptr<TB8GpsQMOProxy> Track; // "Current Track", in no tree
    TB8GpsPointRecord CurrentPosition;
    TRect ViewRect;                        // the empty rectangle until a view was posted
    std::vector<TPoint> PixelBuffer;
    TColor LineColor = 16711680;
    TColor PositionColor = 65535;
    std::unique_ptr<platform::TTimer> ReplayTimer;
    // The node being replayed; the window hears when it is deleted and lets
    // it go (the replay then ends).
    TB8GpsQMOProxy* ReplaySource = nullptr;
    int32_t ReplayIndex = 0;

    // Questions and choices; tests answer them without windows.
    std::function<bool(const std::string& text)> Confirm;
    std::function<void(const std::string& text)> ShowInfo;
    std::function<int(QDialog& dialog)> RunModal;
    std::function<TQCItem*()> SelectedItem; // the sidebar's selection

    // A received position handled: 0 not convertible, 1 moved only, 2 a
    // point added, 3 the last point replaced (a straight run thinned).
    int HandlePosition(double latitude, double longitude, float altitude, float speed, float heading);
    int HandleRecord(const TB8GpsPointRecord& fix);
    // The overlay layer's paint; true when anything was drawn.
    bool PaintOverlay(TQMOPaintStruc& ps);

    void ProtocolChanged(int index);
    void PortChanged(int index);
    void FollowClicked();
    void RecordClicked();
    void StartStopClicked();
    void SaveClicked();
    void ClearClicked();
    void SettingsClicked();
    void MessageDoubleClicked();
    void ReplayTick();
    // Stops the timer and lets the source go.
    void StopReplay();
    void RefreshPanels();
    void RefreshImages();
    void ReadSettings();
    void WriteSettings();

    QToolButton* StartButton;
    QToolButton* FollowButton;
    QToolButton* RecordButton;
    QToolButton* SaveButton;
    QToolButton* ClearButton;
    QToolButton* SettingsButton;
    QComboBox* ProtocolList;
    QComboBox* PortList;
    QLabel* ElevationPanel;
    QLabel* SpeedPanel;
    QLabel* BearingPanel;
    QLabel* PointsPanel;
    QLabel* MessagePanel;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TrackerStateChanged();
    void TrackerMessage();
    void TrackerPosition();
    void TrackChanged(TQObservedItem*, TQObservedItem*, uint32_t);
    void ReplaySourceChanged(TQObservedItem*, TQObservedItem*, uint32_t flags);
    void SetMessage(const std::string& caption);
    void FillPorts();
    void EnableControls(bool enabled);
    void Leave();
};

// The message panel's start text.
inline constexpr const char* kLiveTrackingIdleText = " Select protocol and press start to initiate tracking";
