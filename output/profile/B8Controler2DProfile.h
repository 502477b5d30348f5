#pragma once
// The elevation-profile feature: the command "2D Profile..." (F7) at the end
// of the Tools menu shows or hides the "Height Profiles" window, whose
// sources are the ruler line, the planned trip and the edited line.
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Types.h"
#include "shell/controllers/B8ControlerExport.h"

class QAction;
class TB82DProfileForm;

class TB8Controler2DProfile : public TB8FeatureControler {
public:
    // 0 the instance or none, 1 made on first use, 2 forget it; any other
    // request raises EQSError.
    static TB8Controler2DProfile* AccessInstance(int request);
    static TB8Controler2DProfile* Instance() { return AccessInstance(1); }
    static void ReleaseInstance();

    TB8Controler2DProfile();
    ~TB8Controler2DProfile() override;

    void Install() override { InstallActions(); }
    void Remove() override { RemoveActions(); }
    void InstallActions();
    void RemoveActions();
    // Makes the window on first use, then hides it when showing, else shows it.
    void ShowProfileWindow();

    // 1 the ruler line, 2 the planned trip, 3 the edited line; false (no
    // points) for an empty line or any other source.
    bool GetSourceLine(int source, std::vector<TPoint>& points) const;
    int SourcePointCount(int source) const;

    TB82DProfileForm* Window() const { return window_.get(); }
    QAction* Action() const { return action_; }

    // The planned trip's points (the trip planner lives beside this library;
    // the program's start-up connects it). None: no trip.
    static std::function<bool(std::vector<TPoint>& points)>& TripPoints();

private:
    std::unique_ptr<TB82DProfileForm> window_;
    QAction* action_ = nullptr;
};

// Sets the feature's access function (at start-up, before the main window).
void InstallProfileFeature();
