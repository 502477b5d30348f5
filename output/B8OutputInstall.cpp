/*
 * Registers the output features with the shell: printing, profile, animation and the browser map.
 * Animation is only stored here as a step, since its installer needs an action table to work on.
 */
#include "output/B8OutputInstall.h"

#include "output/animation/B8AnimationActions.h"
#include "output/browser/B8BrowserMapFeature.h"
#include "output/print/B8ControlerPrinting.h"
#include "output/profile/B8Controler2DProfile.h"
#include "shell/controllers/B8ControlerApp.h"
#include "shell/mainwindow/B8GuiMainFm.h"

void InstallOutputServices() {
    InstallPrintingFeature();
    InstallProfileFeature();
    // The height profile's trip source: the trip planner's points, through the shell's step.
    TB8Controler2DProfile::TripPoints() = [](std::vector<TPoint>& points) {
        // Looked up at each call; without a step the answer is false and points stays untouched.
        const auto& tripPoints = AppSubsystemSteps().GetTripPoints;
        return tripPoints && tripPoints(points);
    };
    MainFormSubsystemSteps().InstallActionEffects["output.animation"] = InstallAnimationActionEffects;
    InstallBrowserMapFeature();
}
