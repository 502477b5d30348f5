#pragma once
// "Height Profiles": the chart of the ground along the ruler line, the
// planned trip or the edited line, the values under the pointer in the
// status bar, a mark on the main map where the pointer is, and the chart or
// its values copied to the clipboard.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "output/profile/ProfileChart.h"
#include "output/profile/QLineGeoProfile.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class TQMOBaseMapper;
class TQOptimizedAreasLayersDEM;
class TQPaintPanel;

class TB82DProfileForm : public QWidget {
public:
    explicit TB82DProfileForm(QWidget* parent = nullptr);
    ~TB82DProfileForm() override;

    // The line of a source (1 ruler, 2 trip, 3 edited line); false when
    // there is none.
    std::function<bool(int source, std::vector<TPoint>& points)> OnGetSourceLine;
    // The points a source has now (the "Profile" menu enables by them).
    std::function<int(int source)> SourcePointCount;
    // The elevation model (the render data's shading manager's by default),
    // the main map that shows the marker, and the message boxes.
    std::function<TQOptimizedAreasLayersDEM*()> Model;
    // The file the elevation model is read from (the shading manager's).
    std::function<std::string()> ModelFile;
    std::function<TQMOBaseMapper*()> MainMap;
    std::function<void(const std::string&)> ShowError;
    std::function<void(const std::string&)> ShowInfo;

    // A menu item of "Profile": the profile of that source, or the error box.
    void ComputeProfile(int source);
    void UpdateProfileMenu();
    void SetFitToViewer(bool fit);
    bool FitToViewer() const { return fit_; }
    void CopyProfileToClipboard();
    void CopyImageToClipboard();

    // The pointer over the panel (client pixels), a press and a release.
    void PointerMoved(int x, int y);
    void PointerPressed(int x, int y);
    void PointerReleased();
    void PointerLeft();
    // Where the marker stands on the main map (client pixels); none when hidden.
    bool MarkerShown(TPoint& at) const;

    TQLineGeoProfile& Profile() { return profile_; }
    TQPaintPanel* Panel() const { return panel_.get(); }
    QMenu* ProfileMenu() const { return profileMenu_; }
    QAction* SourceAction(int source) const { return sources_[source - 1]; }
    QAction* FitAction() const { return fitAction_; }
    std::string StatusText() const;
    // What the chart says besides the profile: empty, why it holds none
    // (the elevation data not installed and where it belongs), or that part
    // of the model cannot be read.
    const std::string& ChartNote() const { return note_; }

private:
    void PaintPanel();
    void Redraw();
    bool OverChart(int x, int y) const;
    void ToggleMarker();

    TQLineGeoProfile profile_;
    std::unique_ptr<TQPaintPanel> panel_;
    QMenuBar* menu_ = nullptr;
    QMenu* profileMenu_ = nullptr;
    QAction* sources_[3] = {};
    QAction* fitAction_ = nullptr;
    QLabel* status_ = nullptr;
    bool fit_ = false;
    TProfileChartScales scales_;
    bool tracking_ = false;
    bool markerShown_ = false;
    TPoint marker_{0, 0};
    TPoint pointer_{-1, -1};
    std::string note_;
};

// The elevation model's file is not there: what the profile window says
// instead of "Line Profile Engine DEM failed" (the file and the data folder
// "DEM" it belongs in).
std::string ProfileModelNotInstalledText(const std::string& modelFile);
// The file is there but the model does not load: the file, its folder and
// what is wrong with it (empty, no elevation model, damaged, unreadable).
std::string ProfileModelFailedText(const std::string& modelFile);
// The model loads but a part of it cannot be read: the file and its folder,
// and whether the profile has gaps where that part lies.
std::string ProfileModelPartlyReadText(const std::string& modelFile, bool gapsThere);
// A line none of whose samples falls on the model.
std::string ProfileOutsideModelText(const std::string& modelFile);
